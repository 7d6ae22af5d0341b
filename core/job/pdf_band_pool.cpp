// pdf_band_pool: band k of a page goes to buffer k modulo the ring size; a worker starts it
// once the reader has moved past band k - ring size, and the reader waits for it in order.
#include "job/pdf_band_pool.h"

#include <cstring>

#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

pdf_band_pool::pdf_band_pool()
    : slots_(nullptr), slot_count_(0), thread_count_(0), slots_wanted_(0), growing_(0),
      width_(0), height_(0), line_bytes_(0),
      paint_(nullptr), owner_(nullptr), stopping_(0), page_open_(0), bands_(0), next_(0),
      reading_(0), drawing_(0)
{
    std::memset(workers_, 0, sizeof workers_);
}

pdf_band_pool::~pdf_band_pool()
{
    stop();
}

int pdf_band_pool::start(pdf_instance *pdf, int threads, int slots, int width, int height,
                         int line_bytes, int format, paint_fn paint, void *owner)
{
    stop();
    if (threads > qf_max_worker_threads)
        threads = qf_max_worker_threads;
    if (threads < 1 || slots < 1 || !pdf || !paint)
        return QF_FAILED;
    width_ = width;
    height_ = height;
    line_bytes_ = line_bytes;
    paint_ = paint;
    owner_ = owner;
    stopping_ = page_open_ = 0;
    bands_ = next_ = reading_ = drawing_ = 0;
    slots_ = (slot *)g_support->memalloc((uint32_t)(sizeof(slot) * slots), "renderpdf band_slots");
    if (!slots_)
        return QF_NO_MEMORY;
    std::memset(slots_, 0, sizeof(slot) * slots);
    // The first buffer is made here; the workers make the others while the first band is
    // drawn (a buffer is tens of megabytes to write), so that the first band starts sooner.
    slots_[0].buffer = new_buffer();
    if (!slots_[0].buffer) {
        release();
        return QF_NO_MEMORY;
    }
    slots_[0].band = -1;
    slots_[0].state = slot_free;
    slot_count_ = 1;
    slots_wanted_ = slots;
    growing_ = 0;
    for (int i = 0; i < threads; i++) {
        worker &w = workers_[thread_count_];
        w.pool = this;
        w.context = pdfNewBandContext(pdf);
        w.ras = w.context ? rasCreateRasterizer(pdf, slots_[0].buffer, width, height, line_bytes,
                                                format)
                          : nullptr;
        if (w.ras)
            rasAcceptPremultiplied(w.ras, 1);
        w.thread = w.ras ? g_os->createthread(run_worker, &w) : 0;
        if (!w.thread) {
            rasDeleteRasterizer(w.ras);
            pdfDeleteBandContext(w.context);
            w = worker{};
            break;
        }
        thread_count_++;
    }
    if (thread_count_ < 1) {
        release();
        return QF_NO_MEMORY;
    }
    return QF_OK;
}

void *pdf_band_pool::run_worker(void *arg)
{
    worker *w = static_cast<worker *>(arg);
    // the bands are drawn ahead of the page's lines: a worker that wakes leaves the
    // processor to the colour, screening and walk threads the page waits for
    g_os->run_as_batch_thread();
    w->pool->work(w);
    return nullptr;
}

unsigned char *pdf_band_pool::new_buffer() const
{
    return (unsigned char *)g_support->memalloc((uint32_t)((int64_t)line_bytes_ * height_),
                                                "renderpdf band_pixmap");
}

void pdf_band_pool::work(worker *w)
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        auto may_draw = [this] {
            return page_open_ && next_ < bands_ && next_ < reading_ + slot_count_;
        };
        auto may_grow = [this] { return page_open_ && slot_count_ + growing_ < slots_wanted_; };
        wake_workers_.wait(hold, [&] { return stopping_ || may_draw() || may_grow(); });
        if (stopping_)
            return;
        if (!may_draw()) {
            // No band to draw yet: make one more buffer. It joins the ring only while every
            // band handed out so far lies below the ring's size, so that each band keeps its
            // buffer (band % slots) when the ring grows; otherwise the ring stays as it is.
            growing_++;
            hold.unlock();
            unsigned char *buffer = new_buffer();
            hold.lock();
            growing_--;
            if (buffer && next_ <= slot_count_ && slot_count_ < slots_wanted_) {
                slot &s = slots_[slot_count_++];
                s.buffer = buffer;
                s.band = -1;
                s.state = slot_free;
                wake_workers_.notify_all();
                band_ready_.notify_all();
            } else {
                if (buffer)
                    g_support->memfree(buffer);
                slots_wanted_ = slot_count_ + growing_;
            }
            continue;
        }
        const int band = next_++;
        slot &s = slots_[band % slot_count_];
        s.band = band;
        s.state = slot_drawing;
        drawing_++;
        // cleared under the lock, so that a stop set by end_page is never lost
        pdfStopBand(w->context, 0);
        hold.unlock();
        rasAttachImageBuffer(w->ras, s.buffer, width_, height_, line_bytes_);
        int result = paint_(owner_, w->context, w->ras, band);
        int premultiplied = rasIsPremultiplied(w->ras);
        hold.lock();
        s.result = result;
        s.premultiplied = premultiplied;
        s.state = slot_done;
        drawing_--;
        band_ready_.notify_all();
    }
}

void pdf_band_pool::begin_page(int bands)
{
    std::lock_guard<std::mutex> hold(lock_);
    bands_ = bands;
    next_ = reading_ = 0;
    for (int i = 0; i < slot_count_; i++) {
        slots_[i].band = -1;
        slots_[i].state = slot_free;
    }
    page_open_ = 1;
    wake_workers_.notify_all();
}

int pdf_band_pool::get_band(int band, unsigned char **buffer, int *premultiplied)
{
    std::unique_lock<std::mutex> hold(lock_);
    if (!page_open_ || !thread_count_ || band < reading_)
        return 0;
    // a band past the page's count (more lines asked than it has) is drawn all the same
    if (band >= bands_)
        bands_ = band + 1;
    reading_ = band;
    wake_workers_.notify_all();
    // the ring may grow while the band is awaited: its buffer is looked up on every wake
    band_ready_.wait(hold, [this, band] {
        const slot &s = slots_[band % slot_count_];
        return s.band == band && s.state == slot_done;
    });
    const slot &s = slots_[band % slot_count_];
    *buffer = s.buffer;
    *premultiplied = s.premultiplied;
    return s.result;
}

void pdf_band_pool::end_page()
{
    std::unique_lock<std::mutex> hold(lock_);
    page_open_ = 0;
    for (int i = 0; i < thread_count_; i++)
        pdfStopBand(workers_[i].context, 1);
    band_ready_.wait(hold, [this] { return drawing_ == 0; });
}

void pdf_band_pool::stop()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = 1;
        page_open_ = 0;
        for (int i = 0; i < thread_count_; i++)
            pdfStopBand(workers_[i].context, 1);
        wake_workers_.notify_all();
    }
    for (int i = 0; i < thread_count_; i++)
        g_os->waitforthread(workers_[i].thread);
    release();
}

void pdf_band_pool::release()
{
    for (int i = 0; i < thread_count_; i++) {
        rasDeleteRasterizer(workers_[i].ras);
        pdfDeleteBandContext(workers_[i].context);
        workers_[i] = worker{};
    }
    thread_count_ = 0;
    if (slots_) {
        for (int i = 0; i < slot_count_; i++)
            if (slots_[i].buffer)
                g_support->memfree(slots_[i].buffer);
        g_support->memfree(slots_);
    }
    slots_ = nullptr;
    slot_count_ = 0;
}
