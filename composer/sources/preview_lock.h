// held: one of the system layer's locks, held for one scope.
#ifndef QF_SOURCES_PREVIEW_LOCK_H
#define QF_SOURCES_PREVIEW_LOCK_H

#include "system/os_class.h"
#include "system/os_event.h"

class held {
public:
    explicit held(os_event *lock) : lock_(lock) { g_os->lock(lock_); }
    ~held() { g_os->unlock(lock_); }
    held(const held &) = delete;
    held &operator=(const held &) = delete;

private:
    os_event *lock_;
};

#endif
