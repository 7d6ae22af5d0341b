// os_event: the event and lock object of the system layer (one layout for both): a flag used
// by events only, a mutex and a condition variable.
#ifndef QF_SYSTEM_OS_EVENT_H
#define QF_SYSTEM_OS_EVENT_H

#include <cstdint>
#include <pthread.h>

struct os_event {
    int32_t flag;          // events: set by os_class::signal_event, cleared by wait_event
    pthread_mutex_t mutex;
    pthread_cond_t cond;   // waits measure their time on the monotonic clock
};

#endif
