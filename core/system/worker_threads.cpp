// The print path's thread count: the processors online unless the environment says otherwise.
#include "system/worker_threads.h"

#include <cstdlib>
#include <unistd.h>

int worker_thread_count()
{
    long n = 0;
    const char *v = std::getenv(QF_THREADS_VARIABLE);
    if (v && *v) {
        char *end = nullptr;
        n = std::strtol(v, &end, 10);
        if (end == v || *end)
            n = 0;
    }
    if (n <= 0)
        n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1)
        n = 1;
    return n > qf_max_worker_threads ? qf_max_worker_threads : (int)n;
}
