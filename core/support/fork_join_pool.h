// fork_join_pool: a few helper threads that share the items of one piece of work with the
// thread that hands it over, which returns when every item is done; at most one wake and one
// wait a piece, no lock and no allocation an item.
#ifndef QF_SUPPORT_FORK_JOIN_POOL_H
#define QF_SUPPORT_FORK_JOIN_POOL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class fork_join_pool {
public:
    // Helper threads of a pool at the most.
    static constexpr int most_helpers = 16;

    // What is done with item `item` of a piece (items run in any order, on any thread).
    typedef void (*item_work)(void *context, int item);

    fork_join_pool();
    // Ends the helpers.
    ~fork_join_pool();

    // Starts up to helpers threads (0 .. most_helpers) beside those running: how many run
    // then. A helper that cannot be started leaves the pool smaller (the caller works anyway).
    int start(int helpers);
    // Does work(context, i) for every i of 0 .. count - 1 on the calling thread and the
    // helpers, and returns when every item is done. One piece at a time.
    void run(int count, item_work work, void *context);
    // Ends the helpers (the pool then runs its pieces on the calling thread alone).
    void finish();
    // The helpers running.
    int helpers() const { return helper_count_; }

private:
    // Microseconds the caller waits for the last items before it sleeps until they are done,
    // and a helper for the next piece before it sleeps until one is handed over.
    static constexpr int most_spin_us = 100;

    static void *helper_main(void *arg);
    void help();
    // Claims items of the piece `piece` one at a time and does them, until none is left.
    void take_items(uint32_t piece, item_work work, void *context, int count);

    std::mutex lock_;
    std::condition_variable wake_;   // the helpers: a piece is handed over, or the end
    std::condition_variable done_;   // the caller: the piece's last item is done
    uint64_t threads_[most_helpers];
    int helper_count_;
    int stopping_;                   // under lock_
    int sleeping_;                   // helpers asleep on wake_, under lock_
    // the piece handed over, under lock_
    uint32_t piece_;
    item_work work_;
    void *context_;
    int count_;
    // the piece's number (high half) and its next item not claimed (low half)
    std::atomic<uint64_t> next_;
    std::atomic<int> done_items_;
};

#endif
