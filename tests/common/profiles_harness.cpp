// The opener of the printer profiles dialog, kept with the tests (no window of the composer opens
// it): starts the system layer and a preferences store, builds the dialog with a parent and
// calls init with the store, a configuration number and the locale file of a language.
//
//   qf-profiles-harness [configuration [language]] [--press=<button>]...
//
// The user is played by a script: the buttons named by --press are clicked in turn once the
// dialog shows; every message box is written to standard output ("box: title|text") and
// answered with its first button of Ok, Yes or the default (QF_HARNESS_ANSWER "cancel": Cancel);
// a form dialog is written ("dialog: title") and rejected. When the script is done, the dialog
// is described ("profiles: title|tab texts|current tab|profiles|colour spaces") and closed with
// its Close button, which ends the program. Exit status: 0, 2 when the store does not open,
// 3 when init fails.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "dialogs/ProfilePrefs.h"
#include "prefs/prefs_class.h"
#include "settings/localefile_class.h"
#include "spool/spoolsystem_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// The print system of the harness: the back end's base, which does nothing. The dialog reads
// and writes the store's files only.
spoolsystem_class *no_print_server(int)
{
    return new spoolsystem_class();
}

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

bool answer_cancel()
{
    const char *v = std::getenv("QF_HARNESS_ANSWER");
    return v && std::strcmp(v, "cancel") == 0;
}

// Answers the modal window on top, if any: true when there was one.
bool answer_modal()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal->property("answered").toBool())
        return modal != nullptr;
    modal->setProperty("answered", true);
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        say(QStringLiteral("box: %1|%2").arg(box->windowTitle(), box->text()));
        QAbstractButton *button = answer_cancel() ? box->button(QMessageBox::Cancel) : nullptr;
        if (!button)
            button = box->button(QMessageBox::Ok);
        if (!button)
            button = box->defaultButton();
        if (button)
            button->click();
        else
            box->reject();
    } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
        say(QStringLiteral("dialog: %1").arg(dialog->windowTitle()));
        dialog->reject();
    }
    return true;
}

// The dialog's state in one line.
void describe(ProfilePrefs *d)
{
    auto *tabs = d->findChild<QTabWidget *>(QStringLiteral("tabProfiles"));
    auto *combo = d->findChild<QComboBox *>(QStringLiteral("ComboProfiles"));
    auto *spaces = d->findChild<QTableWidget *>(QStringLiteral("table_colorSpaces"));
    QStringList profiles, colorspaces;
    for (int i = 0; i < combo->count(); i++)
        profiles << combo->itemText(i);
    for (int r = 0; r < spaces->rowCount(); r++)
        colorspaces << spaces->item(r, 0)->text() + QLatin1Char(' ') + spaces->item(r, 1)->text();
    say(QStringLiteral("profiles: %1|%2,%3|%4|%5|%6")
            .arg(d->windowTitle(), tabs->tabText(0), tabs->tabText(1))
            .arg(tabs->currentIndex())
            .arg(profiles.join(QLatin1Char(',')), colorspaces.join(QLatin1Char(','))));
}

} // namespace

int main(int argc, char **argv)
{
    g_os = new os_class(QF_LOG_COMPOSER);
    g_support = new support();
    g_os->init();
    QApplication app(argc, argv);
    int config = 0;
    std::string language = g_os->get_language();
    std::deque<QString> presses;
    int positional = 0;
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "--press=", 8) == 0)
            presses.push_back(QString::fromUtf8(argv[i] + 8));
        else if (positional++ == 0)
            config = std::atoi(argv[i]);
        else
            language = argv[i];
    }

    int status = 0;
    spoolsystem_class::set_factory(no_print_server);
    prefs_class *store = prefs_class::create();
    const int opened = store ? store->open(0, 0, 1) : QF_NO_MEMORY;
    if (opened != 0) {
        say(QStringLiteral("store: not opened (%1)").arg(opened));
        status = 2;
    } else {
        localefile_class locale;
        locale.open(language.c_str(), 0);
        QWidget parent;
        auto *dialog = new ProfilePrefs(&parent);
        // init shows the dialog and may ask a question on the way: the script runs meanwhile.
        QTimer script;
        QObject::connect(&script, &QTimer::timeout, [&] {
            if (answer_modal() || !dialog->isVisible())
                return;
            if (!presses.empty()) {
                const QString name = presses.front();
                presses.pop_front();
                say(QStringLiteral("press: %1").arg(name));
                // Clicked from the event loop: the script keeps running while the click's
                // boxes and dialogs are open.
                if (auto *b = dialog->findChild<QPushButton *>(name))
                    QTimer::singleShot(0, b, &QPushButton::click);
                return;
            }
            describe(dialog);
            dialog->findChild<QPushButton *>(QStringLiteral("button_profiles_exit"))->click();
        });
        QObject::connect(dialog, &QDialog::finished, &app, &QApplication::quit);
        script.start(20);
        if (dialog->init(store, config, &locale) != 0) {
            say(QStringLiteral("init: failed"));
            status = 3;
        } else {
            app.exec();
        }
        delete dialog;
        locale.close();
    }
    if (store) {
        store->close();
        prefs_class::destroy(store);
    }
    delete g_support;
    delete g_os;
    g_support = nullptr;
    g_os = nullptr;
    return status;
}
