// quillforge-composer as a test runs it: the real start-up and window, with the user played
// by a script. Every message box is written to standard output ("box: title|text|details")
// and answered (QF_HARNESS_ANSWER "cancel" presses Cancel, anything else the default
// button); a printer choice is accepted (QF_HARNESS_DIALOG "cancel": rejected); once the
// window's event loop runs, the window is described ("window: title|job label|menus") and closed
// like the user's close button (QF_HARNESS_CLOSE "no": left open).
#include "mainwindow/composer_start.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool env_is(const char *name, const char *value)
{
    const char *v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void play_user()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        say(QStringLiteral("box: %1|%2|%3").arg(box->windowTitle(), box->text(),
                                                  box->informativeText()));
        QAbstractButton *button = env_is("QF_HARNESS_ANSWER", "cancel")
                                      ? box->button(QMessageBox::Cancel)
                                      : static_cast<QAbstractButton *>(box->defaultButton());
        if (!button)
            button = box->button(QMessageBox::Ok);
        if (button)
            button->click();
        else
            box->reject();
        return;
    }
    if (auto *dialog = qobject_cast<QDialog *>(modal)) {
        say(QStringLiteral("dialog: %1").arg(dialog->objectName()));
        if (env_is("QF_HARNESS_DIALOG", "cancel"))
            dialog->reject();
        else
            dialog->accept();
        return;
    }
    if (modal || QThread::currentThread()->loopLevel() != 1 || env_is("QF_HARNESS_CLOSE", "no"))
        return;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<QMainWindow *>(w);
        if (!window || !window->isVisible())
            continue;
        auto *label = window->findChild<QLabel *>(QStringLiteral("label_jobname"));
        QStringList menus;
        for (QAction *a : window->menuBar()->actions())
            menus.append(a->text());
        say(QStringLiteral("window: %1|%2|%3").arg(window->windowTitle(),
                                                     label ? label->text() : QString(),
                                                     menus.join(QLatin1Char(','))));
        window->close();
        return;
    }
}

// Starts the user's script with the application object.
void start_script()
{
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, play_user);
    timer->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start_script)

int main(int argc, char **argv)
{
    return composer_main(argc, argv);
}
