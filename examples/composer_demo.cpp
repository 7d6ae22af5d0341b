// Demo of printing from the composer: opens the bundled photo as the user daemon hands a job
// over (Image_TIFF, printed into a file), saves a picture of the window and presses Print + Exit.
#include "demo_queue.h"
#include "mainwindow/composer_start.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const std::string build_dir = QF_DEMO_BUILD_DIR;
const std::string tiff_path = build_dir + "/demo-composer-Image_TIFF.tif";
const std::string png_path = build_dir + "/demo-composer-window.png";

// What the demo's user did and saw.
struct demo_state {
    enum { waiting_for_page, printing, done } step = waiting_for_page;
    QElapsedTimer clock;
    bool failed = false;
};

demo_state &state()
{
    static demo_state s;
    return s;
}

void fail(const QString &why)
{
    std::fprintf(stderr, "composer demo: %s\n", why.toUtf8().constData());
    state().failed = true;
    state().step = demo_state::done;
    QCoreApplication::exit(1);
}

// True when the page view shows the photo: a part of its pixels is clearly coloured (the
// empty view is white and grey).
bool photo_shown(QMainWindow *window)
{
    auto *view = window->findChild<QGraphicsView *>();
    if (!view)
        return false;
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    long coloured = 0;
    for (int y = 0; y < shot.height(); y++) {
        const QRgb *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); x++) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            if (std::max({r, g, b}) - std::min({r, g, b}) > 40)
                coloured++;
        }
    }
    return coloured > (long)shot.width() * shot.height() / 20;
}

QMainWindow *composer_window()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<QMainWindow *>(w))
            if (window->isVisible())
                return window;
    return nullptr;
}

// One look at the screen, as often as the timer runs.
void play_user()
{
    demo_state &s = state();
    if (s.step == demo_state::done)
        return;
    if (s.clock.elapsed() > 300000) {
        fail(QStringLiteral("the composer did not show and print the photo within five minutes"));
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        const QString text = box->text() + QLatin1Char(' ') + box->informativeText();
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        fail(QStringLiteral("the composer said: ") + text);
        return;
    }
    if (s.step == demo_state::waiting_for_page) {
        QMainWindow *window = composer_window();
        auto *print_exit = window ? window->findChild<QAction *>(QStringLiteral("actionPrintExit")) : nullptr;
        if (!print_exit || !print_exit->isEnabled() || !photo_shown(window))
            return;
        if (!window->grab().save(QString::fromStdString(png_path))) {
            fail(QStringLiteral("could not save the picture of the window"));
            return;
        }
        auto *toolbar = window->findChild<QToolBar *>(QStringLiteral("toolBar"));
        QWidget *button = toolbar ? toolbar->widgetForAction(print_exit) : nullptr;
        if (!button) {
            fail(QStringLiteral("the toolbar has no Print + Exit button"));
            return;
        }
        s.step = demo_state::printing;
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    // The monitor's Close is offered once the photo is printed into the file.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *monitor = qobject_cast<QDialog *>(w);
        if (!monitor || monitor->objectName() != QLatin1String("printmonitor") || !monitor->isVisible())
            continue;
        auto *close = monitor->findChild<QPushButton *>(QStringLiteral("but_close"));
        if (close && close->isEnabled()) {
            s.step = demo_state::done;
            QTest::mouseClick(close, Qt::LeftButton);
        }
    }
}

void start_user()
{
    state().clock.start();
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, play_user);
    timer->start(100);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start_user)

// The size of a file, -1 when it is not there.
static long long file_size(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

int main()
{
    // The window on Qt's offscreen platform; its settings and caches in the build tree.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string home = build_dir + "/demo-composer-home";
    mkdir(home.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        setenv(var, home.c_str(), 1);
    spoolsystem_class::set_factory(demo_queue_spool::make);
    std::remove(tiff_path.c_str());
    std::remove(png_path.c_str());

    // The arguments the user daemon gives the composer for a received job, printed into a
    // file instead of back to the print system.
    std::vector<std::string> words = {
        "quillforge-composer",
        "--printer=Image_TIFF",
        "--queue=0000",
        "--jobname=demo-composer photo",
        "--jobid=1",
        std::string("--user=") + (std::getenv("USER") ? std::getenv("USER") : "demo"),
        "--ppdfile=" + build_dir + "/data/ppd/Image_TIFF.ppd",
        "--psfile=" + build_dir + "/runtime/share/samples/photo.pdf",
        "--options=PageSize=A4",
        "--copies=1",
        "--output=" + tiff_path,
    };
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const int status = composer_main((int)words.size(), argv.data());
    if (status != 0 || state().failed) {
        std::fprintf(stderr, "composer demo: the composer ended with %d\n", status);
        return 1;
    }
    int missing = 0;
    for (const std::string &path : {tiff_path, png_path}) {
        const long long size = file_size(path);
        if (size > 0)
            std::printf("wrote %s (%lld bytes)\n", path.c_str(), size);
        else
            missing = 1;
    }
    if (missing)
        std::fprintf(stderr, "composer demo: the print or the picture is missing\n");
    return missing;
}
