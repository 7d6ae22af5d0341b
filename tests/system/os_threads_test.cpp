// Tests of the threads, events, locks and the alarm timer of the system layer; written to be
// clean under ThreadSanitizer (every shared value is guarded or handed over by a join).
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <cstdint>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "common/test_env.h"
#include "system/os_event.h"

namespace {

using os_threads = qf_test::env_test;

long elapsed_ms(std::chrono::steady_clock::time_point since)
{
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - since)
        .count();
}

void *return_argument(void *arg)
{
    return arg;
}

// Counter guarded by an os lock.
struct guarded_count {
    os_event *lock;
    int value;
};

void *count_up(void *arg)
{
    guarded_count *g = static_cast<guarded_count *>(arg);
    for (int i = 0; i < 20000; i++) {
        g_os->lock(g->lock);
        g->value++;
        g_os->unlock(g->lock);
    }
    return nullptr;
}

// Two threads that hand a turn back and forth through two events.
struct ping_pong {
    os_event *ping;
    os_event *pong;
    int rounds;
    int seen; // written by each side only while the other one waits for its event
};

void *pong_side(void *arg)
{
    ping_pong *p = static_cast<ping_pong *>(arg);
    for (int i = 0; i < p->rounds; i++) {
        if (g_os->wait_event(p->ping, 0) != 1)
            return (void *)(intptr_t)-1;
        p->seen++;
        g_os->signal_event(p->pong);
    }
    return (void *)(intptr_t)p->seen;
}

struct cancel_probe {
    std::atomic<int> *ended;
    ~cancel_probe() { ended->store(1); }
};

void *sleep_forever(void *arg)
{
    cancel_probe probe{static_cast<std::atomic<int> *>(arg)};
    for (;;)
        pause(); // a cancellation point
    return nullptr;
}

struct watchdog {
    pthread_t target;
    os_event *done;
    int kicked; // written by the watchdog before the join, read after it
};

void *watch(void *arg)
{
    watchdog *w = static_cast<watchdog *>(arg);
    if (g_os->wait_event(w->done, 60000) == 0) {
        w->kicked = 1;
        pthread_kill(w->target, SIGALRM);
        g_os->wait_event(w->done, 0);
    }
    return nullptr;
}

} // namespace

TEST_F(os_threads, ThreadsReturnTheirResult)
{
    uint64_t handles[4];
    for (int i = 0; i < 4; i++) {
        handles[i] = g_os->createthread(return_argument, (void *)(intptr_t)(100 + i));
        ASSERT_NE(handles[i], 0u);
    }
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(g_os->waitforthread(handles[i]), 100 + i);
    EXPECT_EQ(g_os->createthread(nullptr, nullptr), 0u);
    EXPECT_EQ(g_os->waitforthread(0), 0);
}

// A thread that runs as a batch thread changes its own class alone: the thread that started
// it (the page's line threads, for a band thread) keeps the normal one.
TEST_F(os_threads, BatchClassIsTheCallingThreadsAlone)
{
    struct classes {
        int result = -1;
        int inside = -1;
        static void *run(void *arg)
        {
            auto *c = static_cast<classes *>(arg);
            c->result = g_os->run_as_batch_thread();
            c->inside = sched_getscheduler(0);
            return nullptr;
        }
    } c;
    const int before = sched_getscheduler(0);
    if (before == SCHED_BATCH)
        GTEST_SKIP() << "the tests run as batch threads already";
    uint64_t t = g_os->createthread(classes::run, &c);
    ASSERT_NE(t, 0u);
    g_os->waitforthread(t);
    ASSERT_EQ(c.result, QF_OK);
    EXPECT_EQ(c.inside, SCHED_BATCH);
    EXPECT_EQ(sched_getscheduler(0), before);
}

TEST_F(os_threads, CancelledThreadEnds)
{
    std::atomic<int> ended(0);
    uint64_t t = g_os->createthread(sleep_forever, &ended);
    ASSERT_NE(t, 0u);
    g_os->cancelthread(t);
    for (int i = 0; i < 6000 && !ended.load(); i++)
        usleep(10000);
    EXPECT_EQ(ended.load(), 1);
}

TEST_F(os_threads, LockKeepsCountsExact)
{
    guarded_count g;
    g.lock = g_os->create_lock();
    ASSERT_NE(g.lock, nullptr);
    g.value = 0;
    uint64_t t[4];
    for (auto &h : t)
        h = g_os->createthread(count_up, &g);
    for (auto h : t)
        g_os->waitforthread(h);
    EXPECT_EQ(g.value, 4 * 20000);
    g_os->delete_lock(g.lock);
}

TEST_F(os_threads, SignalBeforeWaitIsKeptAndClearedByTheWait)
{
    os_event *ev = g_os->create_event();
    ASSERT_NE(ev, nullptr);
    g_os->signal_event(ev);
    EXPECT_EQ(g_os->wait_event(ev, 60000), 1); // at once, long before the limit
    EXPECT_EQ(ev->flag, 0);
    EXPECT_EQ(g_os->wait_event(ev, 10), 0);
    g_os->delete_event(ev);
}

TEST_F(os_threads, WaitTimesOutNoEarlierThanAsked)
{
    os_event *ev = g_os->create_event();
    ASSERT_NE(ev, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(g_os->wait_event(ev, 50), 0);
    EXPECT_GE(elapsed_ms(start), 49);
    // A limit with whole seconds and a remainder.
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(g_os->wait_event(ev, 1020), 0);
    EXPECT_GE(elapsed_ms(start), 1019);
    g_os->delete_event(ev);
}

TEST_F(os_threads, EventsHandTurnsBetweenThreads)
{
    ping_pong p;
    p.ping = g_os->create_event();
    p.pong = g_os->create_event();
    p.rounds = 500;
    p.seen = 0;
    uint64_t t = g_os->createthread(pong_side, &p);
    ASSERT_NE(t, 0u);
    int ok = 1;
    for (int i = 0; i < p.rounds && ok; i++) {
        g_os->signal_event(p.ping);
        ok = g_os->wait_event(p.pong, 0);
    }
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(g_os->waitforthread(t), 500);
    g_os->delete_event(p.ping);
    g_os->delete_event(p.pong);
}

TEST_F(os_threads, AlarmInterruptsABlockingRead)
{
    // A watchdog (with every signal blocked, so the alarm goes to this thread) ends the read
    // after a generous minute if the alarm never comes, and says so.
    watchdog w;
    w.target = pthread_self();
    w.done = g_os->create_event();
    w.kicked = 0;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    uint64_t t = g_os->createthread(watch, &w);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_NE(t, 0u);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(g_os->set_alarm_ms(500), 0);
    struct sigaction sa;
    ASSERT_EQ(sigaction(SIGALRM, nullptr, &sa), 0);
    EXPECT_EQ(sa.sa_flags & SA_RESTART, 0); // the blocking call is not resumed
    EXPECT_NE(sa.sa_handler, SIG_DFL);
    char c;
    errno = 0;
    ssize_t n = read(fds[0], &c, 1); // nobody writes: only a signal ends it
    int err = errno;
    g_os->signal_event(w.done);
    g_os->waitforthread(t);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(err, EINTR);
    EXPECT_EQ(w.kicked, 0);
    g_os->delete_event(w.done);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(os_threads, AlarmCanBeCancelled)
{
    struct itimerval t;
    ASSERT_EQ(g_os->set_alarm_ms(10500), 0);
    ASSERT_EQ(getitimer(ITIMER_REAL, &t), 0);
    EXPECT_TRUE(t.it_value.tv_sec > 0 || t.it_value.tv_usec > 0);
    EXPECT_EQ(t.it_interval.tv_sec, 0); // one shot
    EXPECT_EQ(t.it_interval.tv_usec, 0);
    ASSERT_EQ(g_os->set_alarm_ms(0), 0);
    ASSERT_EQ(getitimer(ITIMER_REAL, &t), 0);
    EXPECT_EQ(t.it_value.tv_sec, 0);
    EXPECT_EQ(t.it_value.tv_usec, 0);
}
