// chunk_ring: the producer fills one chunk while the ring's thread consumes the ones handed
// over, oldest first; after a chunk fails, the page's remaining chunks are dropped unread.
#include "job/chunk_ring.h"

#include <cstdio>
#include <cstring>

#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

// Moves byte chunks from one producer to a consuming thread through a circular array. The queued_
// chunks from head_ on belong to the ring's threads, and filling_ lies just behind them and
// belongs to the producer, which is why records are added without the lock. begin_page() resets
// the ring and starts missing threads, add_record() hands full chunks over, and drain() or
// discard() must empty the ring before the next begin_page(). With an early pass, a chunk reaches
// target_ only once prepared_ is set for it. lock_ guards the indexes and flags the threads share.
chunk_ring::chunk_ring(consumer *target, const char *name, consumer *early, int early_threads,
                       int chunks)
    : target_(target), early_(early), name_(name),
      count_(chunks < 2 ? 2 : chunks > most_chunks ? most_chunks : chunks),
      early_count_(!early ? 0 : early_threads < 1 ? 1 : early_threads > most_early ? most_early : early_threads),
      thread_(0), taken_(0), early_busy_(0), filling_(0), head_(0), queued_(0), consuming_(0),
      stopping_(0), dropping_(0), failure_(0), failed_(0), bytes_sent_(0)
{
    std::memset(early_threads_, 0, sizeof early_threads_);
    std::memset(prepared_, 0, sizeof prepared_);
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
        // A capacity of 0 makes the next reserve() allocate again, and the null data keeps a
        // second call from freeing the block twice.
        c = chunk{};
    }
}

int chunk_ring::reserve(int64_t bytes)
{
    // One chunk that is too small releases all of them first, so old and new blocks are not held
    // side by side.
    for (int i = 0; i < count_; i++)
        if (chunks_[i].capacity < bytes) {
            free_chunks();
            break;
        }
    for (int i = 0; i < count_; i++) {
        chunk &c = chunks_[i];
        if (c.capacity >= bytes)
            continue;
        // The allocator takes a 32-bit size, so larger requests are refused before the cast could
        // cut them short.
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
    // The new block is allocated before the old one goes, so a failure leaves the chunk as it was.
    // The contents are not copied, so this is for a chunk without records.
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
    // An empty chunk is not handed over even when the record exceeds it; it grows instead. With
    // capacity 100, least 120 and a record of 150 bytes, it grows to 150.
    if (c->count > 0 && (c->count >= most || c->used + bytes > c->capacity)) {
        hand_over();
        c = &chunks_[filling_];
    }
    if (c->used + bytes > c->capacity && grow_filling(bytes > least ? bytes : least) != QF_OK)
        return nullptr;
    // The caller writes the record after this returns. That is in time, because the chunk stays
    // the producer's until a later add_record(), hand_over() or drain() passes it on.
    uint8_t *at = c->data + c->used;
    c->used += bytes;
    c->count++;
    return at;
}

int chunk_ring::begin_page(int64_t sent)
{
    {
        // the threads are idle between pages, but may wake to look at the ring
        std::lock_guard<std::mutex> hold(lock_);
        failure_ = 0;
        failed_.store(0);
        bytes_sent_.store(sent, std::memory_order_relaxed);
        head_ = queued_ = filling_ = taken_ = 0;
        early_busy_ = dropping_ = 0;
        std::memset(prepared_, 0, sizeof prepared_);
        for (chunk &c : chunks_) {
            c.used = 0;
            c.count = 0;
        }
    }
    if (!thread_) {
        // No thread runs at this point, so no lock is needed. A value left from an earlier
        // finish() would end the new threads at once.
        stopping_ = 0;
        thread_ = g_os->createthread(run, this);
        // If an early thread cannot be started, finish() joins the ones already running and clears
        // thread_, which ends this loop and leads to the message below. It also frees the chunks.
        for (int i = 0; thread_ && i < early_count_; i++) {
            early_threads_[i] = g_os->createthread(run_early, this);
            if (!early_threads_[i])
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
    prepared_[filling_] = 0;
    queued_++;
    // Only the early pass can use a fresh chunk when there is one; it wakes the consuming thread
    // itself once the chunk is prepared.
    if (early_)
        wake_early_.notify_one();
    else
        wake_.notify_one();
    done_.wait(hold, [this] { return queued_ < count_; });
    // The slot behind the queued ones is free: with head_ 2, queued_ 3 and 4 chunks, slots 2, 3
    // and 0 are queued and 1 is filled next. Consuming a chunk raises head_ and lowers queued_, so
    // this slot stays right.
    filling_ = (head_ + queued_) % count_;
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
        wake_early_.wait(hold, [this] { return stopping_ || (!dropping_ && taken_ < queued_); });
        // Chunks still queued at the end are prepared first, since the consuming thread waits for
        // each of them before it stops.
        if (stopping_ && (dropping_ || taken_ >= queued_))
            return;
        // the next chunk not taken; another early thread may finish a later one first
        const int at = (head_ + taken_) % count_;
        taken_++;
        const chunk &c = chunks_[at];
        // After a failure the chunk is skipped but still marked as prepared, or the consuming
        // thread would never get past it.
        const int skip = failure_ != QF_OK;
        early_busy_++;
        hold.unlock();
        int64_t sent = 0;
        if (!skip)
            early_->consume(c, &sent);
        hold.lock();
        early_busy_--;
        prepared_[at] = 1;
        wake_.notify_one();
        // discard() waits on done_ for early_busy_ to reach 0.
        done_.notify_all();
    }
}

void chunk_ring::work()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        // with an early pass, the oldest chunk is ready once that pass is done with it
        wake_.wait(hold, [this] {
            return (!dropping_ && queued_ > 0 && (!early_ || prepared_[head_])) ||
                   (stopping_ && queued_ == 0);
        });
        if (queued_ == 0 && stopping_)
            return;
        const chunk &c = chunks_[head_];
        // Tells discard() to leave the head chunk queued while it is read without the lock.
        consuming_ = 1;
        const int skip = failure_ != QF_OK;
        hold.unlock();
        // after a failure the page's remaining chunks are dropped
        int64_t sent = bytes_sent_.load(std::memory_order_relaxed);
        // sent starts at the present figure, so a skipped chunk stores it back unchanged.
        int r = skip ? QF_OK : target_->consume(c, &sent);
        hold.lock();
        bytes_sent_.store(sent, std::memory_order_relaxed);
        if (r != QF_OK && failure_ == QF_OK) {
            failure_ = r;
            failed_.store(r, std::memory_order_release);
        }
        // The slot comes round again, and a stale mark would let its next chunk be consumed before
        // the early pass.
        prepared_[head_] = 0;
        head_ = (head_ + 1) % count_;
        queued_--;
        // taken_ counts from head_, which has just moved on by one.
        if (early_)
            taken_--;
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
    // once the early pass holds none of them (meanwhile neither takes a new one)
    dropping_ = 1;
    done_.wait(hold, [this] { return !early_busy_; });
    // With three chunks queued and the first in hand, queued_ drops from 3 to 1; the thread then
    // brings it to 0 itself. taken_ is cut to match, so it never counts dropped chunks.
    queued_ = consuming_ ? 1 : 0;
    if (taken_ > queued_)
        taken_ = queued_;
    for (int i = 0; i < count_; i++)
        if (!queued_ || i != head_)
            prepared_[i] = 0;
    done_.wait(hold, [this] { return queued_ == 0; });
    dropping_ = 0;
    // head_ has moved past the chunk that was in hand, so filling goes on from there with nothing
    // queued.
    filling_ = head_;
    chunks_[filling_].used = 0;
    chunks_[filling_].count = 0;
}

int chunk_ring::pending()
{
    std::lock_guard<std::mutex> hold(lock_);
    return queued_;
}

void chunk_ring::join_early()
{
    int any = 0;
    for (int i = 0; i < early_count_; i++)
        any |= early_threads_[i] != 0;
    if (!any)
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = 1;
        wake_early_.notify_all();
    }
    for (int i = 0; i < early_count_; i++)
        if (early_threads_[i]) {
            g_os->waitforthread(early_threads_[i]);
            early_threads_[i] = 0;
        }
}

void chunk_ring::finish()
{
    if (thread_) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = 1;
            wake_.notify_one();
            wake_early_.notify_all();
        }
        // The thread leaves only when queued_ is 0, so chunks handed over are still consumed; the
        // one being filled is not. Memory is freed after both joins because the threads read the
        // chunks without the lock.
        g_os->waitforthread(thread_);
        thread_ = 0;
    }
    join_early();
    free_chunks();
}
