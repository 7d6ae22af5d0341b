// Waiting for an object to go with the event loop running as in the composer: the deferred
// deletions a window's owner asks for happen only when the loop that asked has gone on.
#ifndef QF_TEST_COMPOSER_EVENT_LOOP_WAIT_H
#define QF_TEST_COMPOSER_EVENT_LOOP_WAIT_H

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace qf_test {

// True once object is gone, within limit_ms of a plain event loop; nothing here serves
// posted events or deletions itself.
template <class T> bool gone_in_event_loop(const QPointer<T> &object, int limit_ms = 30000)
{
    QEventLoop loop;
    QTimer look, limit;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (object.isNull())
            loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    look.start(50);
    limit.start(limit_ms);
    loop.exec();
    return object.isNull();
}

} // namespace qf_test

#endif
