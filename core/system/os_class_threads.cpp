// Threads, events, locks and the alarm timer of the system layer, over POSIX threads and
// signals. Event waits are measured on the monotonic clock, so a clock change does not matter.
#include "system/os_class.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/time.h>
#include <type_traits>

#include "support/malloc_ff.h"
#include "system/os_event.h"

static_assert(std::is_integral<pthread_t>::value && sizeof(pthread_t) <= sizeof(uint64_t),
              "thread handles are kept as 64-bit integers");

namespace {

// Heaps of the C library's allocator at the most once the process starts threads: the print
// path's threads (the band threads above all) share them, where each would keep a heap of its
// own holding on to the memory it freed (some twenty megabytes at fifteen threads). Where the
// environment sets the allocator up (MALLOC_ARENA_MAX, GLIBC_TUNABLES), nothing is changed.
const int shared_heaps = 4;
// Blocks up to this size come from those heaps and are used again once freed: MuPDF draws each
// band into buffers of one and two megabytes that it frees after the band. Left to itself, the
// allocator maps them afresh until a block at least as large happens to be freed, and every
// band then costs a thousand page faults.
const int heap_block_most = 8 << 20;
// Free memory at the top of a heap that the heap keeps for the next band instead of giving it
// back to the system.
const int heap_top_kept = 32 << 20;

void limit_heaps()
{
    if (std::getenv("MALLOC_ARENA_MAX") || std::getenv("GLIBC_TUNABLES"))
        return;
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, shared_heaps);
#endif
    mallopt(M_MMAP_THRESHOLD, heap_block_most);
    mallopt(M_TRIM_THRESHOLD, heap_top_kept);
}

} // namespace

uint64_t os_class::createthread(void *(*start)(void *), void *arg)
{
    static std::once_flag heaps_limited;
    std::call_once(heaps_limited, limit_heaps);
    pthread_t t;
    if (!start || pthread_create(&t, nullptr, start, arg) != 0)
        return 0;
    return (uint64_t)t;
}

int os_class::run_as_batch_thread()
{
#if defined(SCHED_BATCH)
    // Linux applies a policy set for pid 0 to the calling thread only
    struct sched_param normal = {};
    return sched_setscheduler(0, SCHED_BATCH, &normal) == 0 ? QF_OK : QF_FAILED;
#else
    return QF_FAILED;
#endif
}

void os_class::cancelthread(uint64_t handle)
{
    if (!handle)
        return;
    pthread_t t = (pthread_t)handle;
    pthread_cancel(t);
    pthread_detach(t);
}

int os_class::waitforthread(uint64_t handle)
{
    if (!handle)
        return 0;
    void *result = nullptr;
    if (pthread_join((pthread_t)handle, &result) != 0)
        return 0;
    if (result == PTHREAD_CANCELED)
        return 0;
    return (int)(intptr_t)result;
}

// A new event or lock object; nullptr when memory or the mutex or condition cannot be made.
static os_event *make_event()
{
    void *mem = malloc_ff(sizeof(os_event));
    if (!mem)
        return nullptr;
    os_event *ev = new (mem) os_event;
    ev->flag = 0;
    pthread_condattr_t attr;
    if (pthread_mutex_init(&ev->mutex, nullptr) != 0) {
        free(mem);
        return nullptr;
    }
    if (pthread_condattr_init(&attr) != 0) {
        pthread_mutex_destroy(&ev->mutex);
        free(mem);
        return nullptr;
    }
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    int r = pthread_cond_init(&ev->cond, &attr);
    pthread_condattr_destroy(&attr);
    if (r != 0) {
        pthread_mutex_destroy(&ev->mutex);
        free(mem);
        return nullptr;
    }
    return ev;
}

static void free_event(os_event *ev)
{
    if (!ev)
        return;
    pthread_cond_destroy(&ev->cond);
    pthread_mutex_destroy(&ev->mutex);
    ev->~os_event();
    free(ev);
}

os_event *os_class::create_event()
{
    return make_event();
}

void os_class::signal_event(os_event *ev)
{
    if (!ev)
        return;
    pthread_mutex_lock(&ev->mutex);
    ev->flag = 1;
    pthread_cond_signal(&ev->cond);
    pthread_mutex_unlock(&ev->mutex);
}

int os_class::wait_event(os_event *ev, int ms)
{
    if (!ev)
        return 0;
    int result = 0;
    pthread_mutex_lock(&ev->mutex);
    for (;;) {
        if (ev->flag) {
            result = 1;
            break;
        }
        if (ms <= 0) {
            pthread_cond_wait(&ev->cond, &ev->mutex);
            continue;
        }
        // Each wake-up without the flag waits the full time again from now.
        struct timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += ms / 1000;
        deadline.tv_nsec += (long)(ms % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        if (pthread_cond_timedwait(&ev->cond, &ev->mutex, &deadline) == ETIMEDOUT) {
            result = ev->flag ? 1 : 0;
            break;
        }
    }
    ev->flag = 0;
    pthread_mutex_unlock(&ev->mutex);
    return result;
}

void os_class::delete_event(os_event *ev)
{
    free_event(ev);
}

os_event *os_class::create_lock()
{
    return make_event();
}

void os_class::lock(os_event *lk)
{
    if (lk)
        pthread_mutex_lock(&lk->mutex);
}

void os_class::unlock(os_event *lk)
{
    if (lk)
        pthread_mutex_unlock(&lk->mutex);
}

void os_class::delete_lock(os_event *lk)
{
    free_event(lk);
}

// The alarm only has to interrupt a blocking call; the handler does nothing.
extern "C" void os_alarm_handler(int)
{
}

int os_class::set_alarm_ms(int ms)
{
    struct itimerval t;
    std::memset(&t, 0, sizeof(t));
    if (ms > 0) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof(sa));
        sa.sa_handler = os_alarm_handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0; // no SA_RESTART: the blocking call returns with EINTR
        if (sigaction(SIGALRM, &sa, nullptr) != 0)
            return QF_FAILED;
        t.it_value.tv_sec = ms / 1000;
        t.it_value.tv_usec = (ms % 1000) * 1000;
    }
    return setitimer(ITIMER_REAL, &t, nullptr) == 0 ? QF_OK : QF_FAILED;
}
