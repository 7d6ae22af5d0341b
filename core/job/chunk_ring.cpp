// chunk_ring: the producer fills one chunk while the ring's thread consumes the ones handed
// over, oldest first; after a chunk fails, the page's remaining chunks are dropped unread.
#include "job/chunk_ring.h"

#include <cstdio>
#include <cstring>

#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

chunk_ring::chunk_ring(consumer *target, const char *name, consumer *early)
    : target_(target), early_(early), name_(name), thread_(0), early_thread_(0), prepared_(0),
      early_busy_(0), filling_(0), head_(0), queued_(0), consuming_(0), stopping_(0), failure_(0),
      failed_(0), bytes_sent_(0)
{
    std::memset(chunks_, 0, sizeof chunks_);
}

chunk_ring::~chunk_ring()
{
    finish();
}

void chunk_ring::free_chunks()
{
    for (chunk &c : chunks_) {
        if (c.data)
            g_support->memfree(c.data);
        c = chunk{};
    }
}

int chunk_ring::reserve(int64_t bytes)
{
    for (const chunk &c : chunks_)
        if (c.capacity < bytes) {
            free_chunks();
            break;
        }
    for (chunk &c : chunks_) {
        if (c.capacity >= bytes)
            continue;
        if (bytes > (int64_t)0x7FFFFFFF ||
            !(c.data = (uint8_t *)g_support->memalloc((uint32_t)bytes, name_))) {
            free_chunks();
            return QF_NO_MEMORY;
        }
        c.capacity = bytes;
    }
    return QF_OK;
}

int chunk_ring::grow_filling(int64_t bytes)
{
    chunk &c = chunks_[filling_];
    if (bytes > (int64_t)0x7FFFFFFF)
        return QF_NO_MEMORY;
    uint8_t *grown = (uint8_t *)g_support->memalloc((uint32_t)bytes, name_);
    if (!grown)
        return QF_NO_MEMORY;
    if (c.data)
        g_support->memfree(c.data);
    c.data = grown;
    c.capacity = bytes;
    c.used = 0;
    c.count = 0;
    return QF_OK;
}

uint8_t *chunk_ring::add_record(int64_t bytes, int most, int64_t least)
{
    chunk *c = &chunks_[filling_];
    if (c->count > 0 && (c->count >= most || c->used + bytes > c->capacity)) {
        hand_over();
        c = &chunks_[filling_];
    }
    if (c->used + bytes > c->capacity && grow_filling(bytes > least ? bytes : least) != QF_OK)
        return nullptr;
    uint8_t *at = c->data + c->used;
    c->used += bytes;
    c->count++;
    return at;
}

int chunk_ring::begin_page(int64_t sent)
{
    {
        // the thread is idle between pages, but may wake to look at the ring
        std::lock_guard<std::mutex> hold(lock_);
        failure_ = 0;
        failed_.store(0);
        bytes_sent_.store(sent, std::memory_order_relaxed);
        head_ = queued_ = filling_ = prepared_ = 0;
        early_busy_ = 0;
        for (chunk &c : chunks_) {
            c.used = 0;
            c.count = 0;
        }
    }
    if (!thread_) {
        stopping_ = 0;
        thread_ = g_os->createthread(run, this);
        if (thread_ && early_) {
            early_thread_ = g_os->createthread(run_early, this);
            if (!early_thread_)
                finish();
        }
        if (!thread_) {
            char message[160];
            std::snprintf(message, sizeof message, "%s: the thread could not be started", name_);
            g_os->printerror_text(message);
            return QF_NO_MEMORY;
        }
    }
    return QF_OK;
}

void chunk_ring::hand_over()
{
    std::unique_lock<std::mutex> hold(lock_);
    queued_++;
    if (early_)
        wake_early_.notify_one();
    else
        wake_.notify_one();
    done_.wait(hold, [this] { return queued_ < chunk_count; });
    filling_ = (head_ + queued_) % chunk_count;
    chunks_[filling_].used = 0;
    chunks_[filling_].count = 0;
}

void chunk_ring::fail(int result)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (failure_ == QF_OK) {
        failure_ = result;
        failed_.store(result, std::memory_order_release);
    }
}

void *chunk_ring::run(void *arg)
{
    static_cast<chunk_ring *>(arg)->work();
    return nullptr;
}

void *chunk_ring::run_early(void *arg)
{
    static_cast<chunk_ring *>(arg)->work_early();
    return nullptr;
}

void chunk_ring::work_early()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_early_.wait(hold, [this] { return stopping_ || prepared_ < queued_; });
        if (prepared_ >= queued_ && stopping_)
            return;
        const chunk &c = chunks_[(head_ + prepared_) % chunk_count];
        const int skip = failure_ != QF_OK;
        early_busy_ = 1;
        hold.unlock();
        int64_t sent = 0;
        if (!skip)
            early_->consume(c, &sent);
        hold.lock();
        early_busy_ = 0;
        prepared_++;
        wake_.notify_one();
        done_.notify_all();
    }
}

void chunk_ring::work()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        // with an early pass, a chunk is ready once that pass is done with it
        wake_.wait(hold, [this] {
            return (early_ ? prepared_ : queued_) > 0 || (stopping_ && queued_ == 0);
        });
        if (queued_ == 0 && stopping_)
            return;
        const chunk &c = chunks_[head_];
        consuming_ = 1;
        const int skip = failure_ != QF_OK;
        hold.unlock();
        // after a failure the page's remaining chunks are dropped
        int64_t sent = bytes_sent_.load(std::memory_order_relaxed);
        int r = skip ? QF_OK : target_->consume(c, &sent);
        hold.lock();
        bytes_sent_.store(sent, std::memory_order_relaxed);
        if (r != QF_OK && failure_ == QF_OK) {
            failure_ = r;
            failed_.store(r, std::memory_order_release);
        }
        head_ = (head_ + 1) % chunk_count;
        queued_--;
        if (early_)
            prepared_--;
        consuming_ = 0;
        done_.notify_all();
    }
}

int chunk_ring::drain()
{
    if (!thread_)
        return failure_;
    if (chunks_[filling_].count > 0)
        hand_over();
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [this] { return queued_ == 0; });
    return failure_;
}

void chunk_ring::discard()
{
    if (!thread_)
        return;
    std::unique_lock<std::mutex> hold(lock_);
    // the chunk in the consumer's hands stays at the head until it is done; the others go,
    // once the early pass holds none of them
    done_.wait(hold, [this] { return !early_busy_; });
    queued_ = consuming_ ? 1 : 0;
    if (prepared_ > queued_)
        prepared_ = queued_;
    done_.wait(hold, [this] { return queued_ == 0; });
    filling_ = head_;
    chunks_[filling_].used = 0;
    chunks_[filling_].count = 0;
}

int chunk_ring::pending()
{
    std::lock_guard<std::mutex> hold(lock_);
    return queued_;
}

void chunk_ring::finish()
{
    if (thread_) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = 1;
            wake_.notify_one();
            wake_early_.notify_one();
        }
        g_os->waitforthread(thread_);
        thread_ = 0;
    }
    if (early_thread_) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = 1;
            wake_early_.notify_one();
        }
        g_os->waitforthread(early_thread_);
        early_thread_ = 0;
    }
    free_chunks();
}
