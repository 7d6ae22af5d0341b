// image_band_reader: a thread of the reader makes batch after batch of bands on a fork-join
// pool into two buffers in turn; batch b is made once the line reader has reached batch b - 1,
// so the buffer it goes to is no longer read.
#include "job/image_band_reader.h"

#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

image_band_reader::image_band_reader()
    : buffers_{nullptr, nullptr}, batch_ready_{-1, -1}, batch_result_{0, 0}, line_bytes_(0),
      line_count_(0), makers_(0), batch_lines_(0), reading_(0), stopping_(0),
      thread_(0), make_(nullptr), owner_(nullptr), item_batch_(0), item_results_{}
{
}

image_band_reader::~image_band_reader()
{
    stop();
}

int image_band_reader::start(int makers, int64_t line_bytes, int line_count, make_fn make,
                             void *owner)
{
    stop();
    if (makers > most_makers)
        makers = most_makers;
    if (makers < 1 || line_bytes < 1 || line_count < 1 || !make)
        return QF_FAILED;
    line_bytes_ = line_bytes;
    line_count_ = line_count;
    make_ = make;
    owner_ = owner;
    // a batch has a band for each thread that runs
    makers_ = 1 + pool_.start(makers - 1);
    batch_lines_ = makers_ * band_lines;
    const int64_t bytes = line_bytes * batch_lines_;
    if (bytes > 0xFFFFFFFFLL)
        return QF_NO_MEMORY;
    for (unsigned char *&b : buffers_) {
        b = (unsigned char *)g_support->memalloc((uint32_t)bytes, "renderimage: band lines");
        if (!b) {
            stop();
            return QF_NO_MEMORY;
        }
    }
    batch_ready_[0] = batch_ready_[1] = -1;
    reading_ = 0;
    stopping_ = 0;
    thread_ = g_os->createthread(run_batches, this);
    if (!thread_) {
        stop();
        return QF_NO_MEMORY;
    }
    return QF_OK;
}

void *image_band_reader::run_batches(void *arg)
{
    static_cast<image_band_reader *>(arg)->produce();
    return nullptr;
}

void image_band_reader::make_band(void *context, int item)
{
    image_band_reader *r = static_cast<image_band_reader *>(context);
    const int first = r->item_batch_ * r->batch_lines_ + item * band_lines;
    int count = r->line_count_ - first;
    if (count > band_lines)
        count = band_lines;
    r->item_results_[item] = QF_OK;
    if (count > 0)
        r->item_results_[item] =
            r->make_(r->owner_, item, first, count,
                     r->buffers_[r->item_batch_ % 2] + (int64_t)item * band_lines * r->line_bytes_);
}

void image_band_reader::produce()
{
    const int batches = (line_count_ + batch_lines_ - 1) / batch_lines_;
    for (int b = 0; b < batches; b++) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            // the buffer of batch b held batch b - 2: made over once the reader is past it
            changed_.wait(hold, [this, b] { return stopping_ || reading_ >= b - 1; });
            if (stopping_)
                return;
        }
        item_batch_ = b;
        pool_.run(makers_, make_band, this);
        int result = QF_OK;
        for (int i = 0; i < makers_; i++)
            if (result == QF_OK)
                result = item_results_[i];
        std::lock_guard<std::mutex> hold(lock_);
        batch_ready_[b % 2] = b;
        batch_result_[b % 2] = result;
        changed_.notify_all();
    }
}

const unsigned char *image_band_reader::line(int n)
{
    if (!thread_ || n < 0 || n >= line_count_)
        return nullptr;
    const int b = n / batch_lines_;
    std::unique_lock<std::mutex> hold(lock_);
    if (b < reading_)
        return nullptr;
    if (b != reading_) {
        reading_ = b;
        changed_.notify_all();
    }
    changed_.wait(hold, [this, b] { return batch_ready_[b % 2] == b; });
    if (batch_result_[b % 2] != QF_OK)
        return nullptr;
    return buffers_[b % 2] + (int64_t)(n - b * batch_lines_) * line_bytes_;
}

void image_band_reader::stop()
{
    if (thread_) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = 1;
            changed_.notify_all();
        }
        g_os->waitforthread(thread_);
        thread_ = 0;
    }
    pool_.finish();
    for (unsigned char *&b : buffers_) {
        if (b)
            g_support->memfree(b);
        b = nullptr;
    }
    makers_ = 0;
}
