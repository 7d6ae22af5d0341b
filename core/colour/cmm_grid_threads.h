// The items of one colour grid worked out on the print path's threads: each item writes only
// its own records and reads the engine's settings, so the grid is the same on every count.
#ifndef QF_COLOUR_CMM_GRID_THREADS_H
#define QF_COLOUR_CMM_GRID_THREADS_H

#include <cstdint>

#include "support/fork_join_pool.h"
#include "system/worker_threads.h"

// Does fill(i) for every i of 0 .. count - 1 on up to worker_thread_count() threads, the
// caller's among them, and returns when all are done. The pool's helpers are started at the
// first grid and serve the engine's later grids as well.
template <class Fill> void fill_on_threads(fork_join_pool &pool, int count, const Fill &fill)
{
    const int threads = worker_thread_count();
    const int wanted = (threads < count ? threads : count) - 1;
    if (wanted > pool.helpers())
        pool.start(wanted);
    pool.run(count, [](void *context, int i) { (*static_cast<const Fill *>(context))(i); },
             const_cast<Fill *>(&fill));
}

// Does point(i) for every i of 0 .. points - 1, in parts runs of consecutive points, on the
// threads as fill_on_threads does.
template <class Point>
void fill_points_on_threads(fork_join_pool &pool, int points, int parts, const Point &point)
{
    fill_on_threads(pool, parts, [&](int p) {
        const int end = (int)((int64_t)(p + 1) * points / parts);
        for (int i = (int)((int64_t)p * points / parts); i < end; i++)
            point(i);
    });
}

#endif
