// The start of quillforge-composer: arguments, the print path without a window, or the
// window with the job or an empty document; the exit status for the user daemon.
#include "mainwindow/composer_start.h"

#include "editor/myCanvas.h"
#include "forms/forms_resources.h"
#include "mainwindow/Main.h"
#include "mainwindow/myApplication.h"
#include "mainwindow/translation_setup.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/result_codes.h"
#include "system/os_class.h"

#include <QMessageBox>
#include <cstring>

namespace {

// Shows the failed opening of a job file.
void report_failed_job(Main &m, int r)
{
    QMessageBox box(QMessageBox::Critical,
                    QCoreApplication::translate("Main", "Quillforge - Printing Error"),
                    QString(), QMessageBox::Ok, &m.mainWindow());
    box.setInformativeText(failed_job_text(r, m.getPrintJobError(r)));
    // The text names the job's queue: shown as it is, never as markup.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box.exec();
}

// The configuration whose queue name is queue, selected in the store: true when found.
bool select_named_printer(const char *queue)
{
    prefs_class *p = g_composer_prefs;
    if (!p || !queue || !queue[0])
        return false;
    for (int n = 0; n < p->get_num_configs(); n++) {
        p->select_config(n);
        const char *name = p->get_item_strval(QFI_SHORT);
        if (name && std::strcmp(name, queue) == 0)
            return true;
    }
    return false;
}

} // namespace

int composer_failure_status(int r)
{
    // A result whose low eight bits are 0 would read as success.
    return (r & 0xff) ? r : 1;
}

QString failed_job_text(int r, const QString &error)
{
    return QCoreApplication::translate("Main", "Printing failed - Error=%1\n%2")
        .arg(r, 4, 10, QLatin1Char('0'))
        .arg(error);
}

int runComposer(int argc, char **argv, myApplication &app, qffilter_args &args)
{
    install_composer_translations(app, QString::fromLatin1(g_os->get_language()));
    myCanvas scene;
    Main *m = new Main(&scene, &args);
    scene.setSceneRect(0, 0, 1900, 3040);
    scene.setBackgroundBrush(Qt::white);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, m, &Main::lastWinClosed);
    app.setQuitOnLastWindowClosed(false);
    for (int n = 0; n < 3; n++)
        QCoreApplication::processEvents();

    if (args.jobid == -1) {
        app.exec();
        delete m;
        return 0;
    }

    const bool job_file = !args.no_job_file;
    int r = m->initPrintjobClass(!job_file, job_file);
    if (r != QF_OK) {
        if (job_file)
            report_failed_job(*m, r);
        delete m;
        return composer_failure_status(r);
    }
    if (!job_file) {
        bool found = select_named_printer(args.printer);
        int selected = m->selectPrinter(true, found);
        for (int n = 1; n < argc; n++)
            if (argv[n][0] != '-')
                m->loadFile(QString::fromLocal8Bit(argv[n]));
        if (selected < 0) {
            delete m;
            return composer_failure_status(QF_ABORTED);
        }
    }
    m->initMainClass();
    app.exec();
    // The loop's own code only says whether anything was printed; a failed print is what the
    // daemon must hear of.
    const int status = m->printExitStatus();
    delete m;
    return status;
}

int composer_main(int argc, char **argv)
{
    qffilter_args args;
    qffilter_default_args(&args, "0007", "Composer", "");

    int r = qffilter_init(argc, argv, &args);
    if (r != QF_OK)
        return r;
    if (!args.user || !args.user[0])
        args.user = g_os->get_user_name();

    int status = 0;
    if (args.gui) {
        // Qt reads its scaling settings when the application object is made.
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
        // Nothing of the window draws with OpenGL: on an X server the system's OpenGL driver
        // stays unloaded unless the user asks for it (it only costs time at the start, and it
        // keeps memory until exit that it unloads before the sanitizer's leak check can trace
        // it).
        if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "none");
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
        QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
        qf_forms_init_resources();
        auto *app = new myApplication(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Composer"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
        QCoreApplication::setOrganizationName(QStringLiteral("Morvaly"));
        status = runComposer(argc, argv, *app, args);
        delete app;
    } else {
        r = qffilter_print(&args);
        status = (r == QF_OK || r == QF_NO_MORE_PAGES) ? 0 : 1;
    }
    qffilter_exit();
    return status;
}
