// fork_join_pool: the caller publishes a piece under the lock and wakes the helpers; every
// thread then claims the piece's items from one counter, and the caller waits for the last.
// A helper that wakes late finds the counter on another piece and claims nothing of it. The
// caller waits for the helpers' last items on the processor a little before it sleeps, and a
// helper for the next piece; the caller wakes only helpers that went to sleep.
#include "support/fork_join_pool.h"

#include <chrono>

#include "system/os_class.h"

namespace {

// Waits up to microseconds on the processor until done() holds.
template <class Condition> void wait_on_processor(int microseconds, Condition done)
{
    if (done())
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    for (;;) {
        for (int i = 0; i < 32; i++) {
            if (done())
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            __asm__ __volatile__("yield");
#endif
        }
        if (std::chrono::steady_clock::now() >= until)
            return;
    }
}

} // namespace

fork_join_pool::fork_join_pool()
    : threads_{}, helper_count_(0), stopping_(0), sleeping_(0), piece_(0), work_(nullptr),
      context_(nullptr), count_(0), next_(0), done_items_(0)
{
}

fork_join_pool::~fork_join_pool()
{
    finish();
}

void *fork_join_pool::helper_main(void *arg)
{
    static_cast<fork_join_pool *>(arg)->help();
    return nullptr;
}

int fork_join_pool::start(int helpers)
{
    if (helpers > most_helpers)
        helpers = most_helpers;
    while (helper_count_ < helpers) {
        const uint64_t t = g_os->createthread(helper_main, this);
        if (!t) {
            g_os->printlog("fork_join_pool: a helper could not be started (%d run)",
                           helper_count_);
            break;
        }
        threads_[helper_count_++] = t;
    }
    return helper_count_;
}

void fork_join_pool::help()
{
    uint32_t seen = 0;
    for (;;) {
        uint32_t piece;
        item_work work;
        void *context;
        int count;
        // pieces that follow each other closely (a line's walk after the line before) are
        // taken without a sleep and a wake between them
        wait_on_processor(most_spin_us, [&] {
            return (uint32_t)(next_.load(std::memory_order_relaxed) >> 32) != seen;
        });
        {
            std::unique_lock<std::mutex> hold(lock_);
            if (!stopping_ && piece_ == seen) {
                sleeping_++;
                wake_.wait(hold, [&] { return stopping_ || piece_ != seen; });
                sleeping_--;
            }
            if (stopping_)
                return;
            piece = seen = piece_;
            work = work_;
            context = context_;
            count = count_;
        }
        take_items(piece, work, context, count);
    }
}

void fork_join_pool::take_items(uint32_t piece, item_work work, void *context, int count)
{
    uint64_t s = next_.load(std::memory_order_acquire);
    for (;;) {
        if ((uint32_t)(s >> 32) != piece || (int)(uint32_t)s >= count)
            return;
        if (!next_.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel,
                                         std::memory_order_acquire))
            continue;
        work(context, (int)(uint32_t)s);
        if (done_items_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
            // the caller may be waiting for this one
            std::lock_guard<std::mutex> hold(lock_);
            done_.notify_one();
        }
        s = next_.load(std::memory_order_acquire);
    }
}

void fork_join_pool::run(int count, item_work work, void *context)
{
    if (count <= 0)
        return;
    if (!helper_count_ || count == 1) {
        for (int i = 0; i < count; i++)
            work(context, i);
        return;
    }
    uint32_t piece;
    int sleeping;
    {
        std::lock_guard<std::mutex> hold(lock_);
        piece = ++piece_;
        work_ = work;
        context_ = context;
        count_ = count;
        done_items_.store(0, std::memory_order_relaxed);
        next_.store((uint64_t)piece << 32, std::memory_order_release);
        sleeping = sleeping_;
    }
    // helpers still waiting on the processor see the counter's new piece themselves
    if (sleeping)
        wake_.notify_all();
    take_items(piece, work, context, count);
    // woken from its sleep, a thread may take longer to run again than the helpers' last
    // items take: the caller waits for them on the processor first
    wait_on_processor(most_spin_us,
                      [&] { return done_items_.load(std::memory_order_acquire) >= count; });
    if (done_items_.load(std::memory_order_acquire) < count) {
        std::unique_lock<std::mutex> hold(lock_);
        done_.wait(hold, [&] { return done_items_.load(std::memory_order_acquire) >= count; });
    }
}

void fork_join_pool::finish()
{
    if (!helper_count_)
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = 1;
    }
    wake_.notify_all();
    for (int i = 0; i < helper_count_; i++) {
        g_os->waitforthread(threads_[i]);
        threads_[i] = 0;
    }
    helper_count_ = 0;
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = 0;
}
