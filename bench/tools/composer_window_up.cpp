// quillforge-composer for the start benchmark: the real start, which writes the milliseconds
// from QF_BENCH_T0 (CLOCK_MONOTONIC nanoseconds taken before the process was started) to the
// first expose of its window on standard output, then closes the window.
#include "mainwindow/composer_start.h"

#include <QApplication>
#include <QMainWindow>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

bool exposed = false;

// Notes the first expose of a window.
class expose_watch : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!exposed && event->type() == QEvent::Expose && qobject_cast<QWindow *>(watched)) {
            exposed = true;
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            const char *t0 = std::getenv("QF_BENCH_T0");
            long long start = t0 ? std::atoll(t0) : 0;
            long long ns = (long long)now.tv_sec * 1000000000LL + now.tv_nsec - start;
            std::printf("%.3f\n", ns / 1e6);
            std::fflush(stdout);
        }
        return false;
    }
};

void close_when_up()
{
    if (!exposed || QThread::currentThread()->loopLevel() != 1)
        return;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            w->close();
}

void start_watch()
{
    QCoreApplication::instance()->installEventFilter(new expose_watch());
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, close_when_up);
    timer->start(5);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start_watch)

int main(int argc, char **argv)
{
    return composer_main(argc, argv);
}
