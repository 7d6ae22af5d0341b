// quillforge-composer for the page view benchmark: the real start with the job arguments on
// the one-queue print system, which writes the milliseconds from QF_BENCH_T0 (CLOCK_MONOTONIC
// nanoseconds taken before the process was started) to the end of the first paint of a sheet
// with its page's preview on standard output, then ends the process.
#include "demo_queue.h"
#include "editor/ImageItem.h"
#include "editor/image.h"
#include "mainwindow/composer_start.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

bool painted = false;

// Whether the view's scene holds a picture with its preview.
bool shows_preview(const QGraphicsView *view)
{
    const QGraphicsScene *scene = view ? view->scene() : nullptr;
    if (!scene)
        return false;
    for (const QGraphicsItem *item : scene->items()) {
        const image *img = item->type() == ImageItem::Type ? static_cast<const ImageItem *>(item)->img : nullptr;
        if (img && img->pixmap && !img->pixmap->isNull())
            return true;
    }
    return false;
}

// Tells the time once the paint under way has ended, and ends the process.
void report()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char *t0 = std::getenv("QF_BENCH_T0");
    const long long start = t0 ? std::atoll(t0) : 0;
    const long long ns = (long long)now.tv_sec * 1000000000LL + now.tv_nsec - start;
    std::printf("%.3f\n", ns / 1e6);
    std::fflush(stdout);
    _exit(0);
}

// Notes the first paint of a page view that shows a preview.
class paint_watch : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!painted && event->type() == QEvent::Paint) {
            auto *view = qobject_cast<QGraphicsView *>(watched->parent());
            if (view && view->viewport() == watched && shows_preview(view)) {
                painted = true;
                QTimer::singleShot(0, report);
            }
        }
        return false;
    }
};

void start_watch()
{
    QCoreApplication::instance()->installEventFilter(new paint_watch());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start_watch)

int main(int argc, char **argv)
{
    spoolsystem_class::set_factory(demo_queue_spool::make);
    return composer_main(argc, argv);
}
