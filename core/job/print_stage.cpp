// print_stage: a ring of chunks of composed lines between the page loop and the printing
// thread; one lock per chunk, none per line. The thread prints the chunks strictly in order
// and stops printing a page at its first failing line; the screened lines go on to the
// output thread.
#include "job/print_stage.h"

#include <cstring>

#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

print_stage::print_stage(int threaded)
    : threaded_(threaded ? 1 : 0), pdrive_(nullptr), command_(0), width_(0), palette_(nullptr),
      line_bytes_(0), lines_per_chunk_(0), thread_(0), queue_capacity_(0), filling_(0), head_(0),
      queued_(0), printing_(0), stopping_(0), failure_(0), failed_(0), bytes_sent_(0)
{
    std::memset(chunks_, 0, sizeof chunks_);
}

print_stage::~print_stage()
{
    finish();
}

int print_stage::alloc_queue(int line_bytes)
{
    int lines = chunk_bytes / (line_bytes > 0 ? line_bytes : 1);
    if (lines < 1)
        lines = 1;
    if (lines > chunk_lines)
        lines = chunk_lines;
    int64_t need = (int64_t)lines * line_bytes;
    if (need > queue_capacity_) {
        free_queue();
        for (chunk &c : chunks_) {
            c.lines = (uint8_t *)g_support->memalloc((uint32_t)need, "print_stage: line queue");
            if (!c.lines) {
                free_queue();
                return QF_NO_MEMORY;
            }
        }
        queue_capacity_ = (int)need;
    }
    lines_per_chunk_ = lines;
    return QF_OK;
}

void print_stage::free_queue()
{
    for (chunk &c : chunks_) {
        if (c.lines)
            g_support->memfree(c.lines);
        c.lines = nullptr;
        c.count = 0;
    }
    queue_capacity_ = 0;
}

int print_stage::driver_lines::put_line(ditheredline *line)
{
    return pdrive->printer_line(line);
}

int print_stage::driver_lines::put_empty_line()
{
    return pdrive->printer_empty_line();
}

int64_t print_stage::driver_bytes_sent(void *pdrive)
{
    return (int64_t) static_cast<pdrive_class *>(pdrive)->get_bytes_sent();
}

int print_stage::begin_page(pdrive_class *pdrive, int line_bytes, uint32_t command,
                            uint32_t width, const uint8_t *palette)
{
    pdrive_ = pdrive;
    line_bytes_ = line_bytes;
    command_ = command;
    width_ = width;
    palette_ = palette;
    failure_ = 0;
    failed_.store(0);
    bytes_sent_.store(pdrive ? pdrive->get_bytes_sent() : 0, std::memory_order_relaxed);
    if (!threaded_)
        return QF_OK;
    // the thread is idle between pages: the queue may change under no lock
    if (alloc_queue(line_bytes) != QF_OK)
        return QF_NO_MEMORY;
    head_ = queued_ = 0;
    filling_ = 0;
    chunks_[0].count = 0;
    if (!thread_) {
        stopping_ = 0;
        thread_ = g_os->createthread(run, this);
        if (!thread_) {
            g_os->printerror("print_stage::begin_page: the printing thread could not be started");
            return QF_NO_MEMORY;
        }
    }
    if (pdrive) {
        driver_lines_.pdrive = pdrive;
        if (output_.begin_page(&driver_lines_, driver_bytes_sent, pdrive) != QF_OK)
            return QF_NO_MEMORY;
        pdrive->line_output = &output_;
    }
    return QF_OK;
}

int print_stage::print_lines(const uint8_t *lines, int count)
{
    for (int i = 0; i < count; i++) {
        pdrive_->command = command_;
        pdrive_->width = pdrive_->out_width = width_;
        pdrive_->request_word = 1;
        pdrive_->data = lines + (int64_t)i * line_bytes_;
        pdrive_->x = 0;
        pdrive_->repeat = 1;
        pdrive_->palette = palette_;
        int r = pdrive_->send_data();
        if (r != QF_OK) {
            g_os->printlog("qffilter::print_job: pdrive->senddata() failed");
            return r;
        }
    }
    return QF_OK;
}

int print_stage::send_line(const uint8_t *line)
{
    if (!threaded_) {
        if (failure_ == QF_OK)
            failure_ = print_lines(line, 1);
        bytes_sent_.store(pdrive_->get_bytes_sent(), std::memory_order_relaxed);
        return failure_;
    }
    int failed = failed_.load(std::memory_order_acquire);
    if (failed != QF_OK)
        return failed;
    chunk &c = chunks_[filling_];
    std::memcpy(c.lines + (int64_t)c.count * line_bytes_, line, (size_t)line_bytes_);
    if (++c.count == lines_per_chunk_)
        hand_over();
    return failed_.load(std::memory_order_acquire);
}

void print_stage::hand_over()
{
    std::unique_lock<std::mutex> hold(lock_);
    queued_++;
    wake_.notify_one();
    done_.wait(hold, [this] { return queued_ < chunk_count; });
    filling_ = (head_ + queued_) % chunk_count;
    chunks_[filling_].count = 0;
}

void *print_stage::run(void *arg)
{
    static_cast<print_stage *>(arg)->work();
    return nullptr;
}

void print_stage::work()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return stopping_ || queued_ > 0; });
        if (queued_ == 0 && stopping_)
            return;
        chunk &c = chunks_[head_];
        printing_ = 1;
        const int skip = failure_ != QF_OK;
        hold.unlock();
        // after a failure the page's remaining lines are dropped
        int r = skip ? QF_OK : print_lines(c.lines, c.count);
        int64_t sent = output_.bytes_sent();
        hold.lock();
        bytes_sent_.store(sent, std::memory_order_relaxed);
        if (r != QF_OK && failure_ == QF_OK) {
            failure_ = r;
            failed_.store(r, std::memory_order_release);
        }
        head_ = (head_ + 1) % chunk_count;
        queued_--;
        printing_ = 0;
        done_.notify_all();
    }
}

int print_stage::end_page()
{
    if (!threaded_)
        return failure_;
    if (!thread_)
        return failure_;
    if (chunks_[filling_].count > 0)
        hand_over();
    {
        std::unique_lock<std::mutex> hold(lock_);
        done_.wait(hold, [this] { return queued_ == 0; });
    }
    // the printing thread is idle: the output thread's lines end the page, then the driver
    // prints on the page loop's thread again
    int r = output_.end_page();
    if (pdrive_)
        pdrive_->line_output = nullptr;
    bytes_sent_.store(output_.bytes_sent(), std::memory_order_relaxed);
    return failure_ != QF_OK ? failure_ : r;
}

void print_stage::discard()
{
    if (!threaded_ || !thread_)
        return;
    std::unique_lock<std::mutex> hold(lock_);
    // the chunk in print stays at the head until it is done; the others go
    queued_ = printing_ ? 1 : 0;
    done_.wait(hold, [this] { return queued_ == 0; });
    filling_ = head_;
    chunks_[filling_].count = 0;
    hold.unlock();
    output_.discard();
}

void print_stage::finish()
{
    if (thread_) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = 1;
            wake_.notify_one();
        }
        g_os->waitforthread(thread_);
        thread_ = 0;
    }
    output_.finish();
    free_queue();
}
