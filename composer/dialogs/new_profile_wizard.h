// The new profile wizard of the printer profiles dialog: three pages that choose the base
// settings and ink limit of a new user paper profile (with an ink limit test row), take its
// names, and show them for a check before the profile is created.
#ifndef QF_COMPOSER_DIALOGS_NEW_PROFILE_WIZARD_H
#define QF_COMPOSER_DIALOGS_NEW_PROFILE_WIZARD_H

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

#include "dialogs/MyCommandThread.h"
#include "dialogs/profile_dialog_host.h"

class QDialog;
class QLineEdit;
class Ui_newProfileDialog;

class new_profile_wizard : public QObject {
    Q_OBJECT

public:
    // Pages of the wizard.
    enum { wizard_pages = 3, wizard_entry_count = 6 };
    // Button bits of wizard_page_flags.
    enum { show_ok = 1, show_cancel = 2, enable_back = 4, show_continue = 8 };
    // One byte per page: which buttons it shows.
    static const uint8_t wizard_page_flags[wizard_pages];
    // What a result box of the wizard is told; the box itself by default.
    typedef std::function<void(int icon, const QString &text)> result_shown;

    explicit new_profile_wizard(profile_dialog_host *host);
    // A dialog with the wizard's form as its design gives it, nothing else set; the caller
    // owns it (its form record is deleted with it).
    static QDialog *new_form(QWidget *parent);
    ~new_profile_wizard() override;

    // Runs the wizard modally (the dialog built at the first use, kept and reused) and
    // creates the profile when it is accepted: 1 created, 0 rejected, or the store's failure
    // (shown in a box, the profile shown before selected again).
    int run();
    // Shows page n with its buttons; outside 0 to 2 the nearest page with every button
    // hidden or disabled.
    void showWizardPage(int n);
    // Checks before page n is shown: false keeps the wizard on its page.
    bool checkWizardPage(int n);

    // The dialog and its form, built at the first run (tests; none before).
    QDialog *dialog() const { return wizard; }
    int current_page() const { return wizard_page; }
    // The step between the ink limit entries: 10 for a system-driver printer, else 25.
    int ink_limit_step() const;
    // How the ink limit test row runs its utility page (tests); control::printer_control by
    // default.
    void set_command(command_call call) { call_ = std::move(call); }

public slots:
    // Next, Back, OK and Cancel, told apart by the sender's name.
    void on_but_pressed();
    // The seven combo boxes of the first page, told apart by the sender's name.
    void on_combo_currentIndexChanged(int selection);
    // Prints the ink limit test row.
    void on_but_printinklimit_clicked();
    // Opens the manual at the wizard's topic.
    void on_button_color_help_clicked();
    // The system driver's settings: no action.
    void on_but_winprintersettings_clicked();

private:
    // Builds the dialog with its form, texts and connections.
    void build();
    // Fills the first page for this run.
    void fill_first_page();
    // Creates the accepted profile: 1, or the failing step's code.
    int create_profile();
    bool system_driver() const;
    // A modal box over the wizard titled "Tintwell": the button pressed.
    int message(int icon, const QString &text, int buttons);

    profile_dialog_host *host;
    QPointer<QDialog> wizard;
    Ui_newProfileDialog *form;
    QLineEdit *wizard_entries[wizard_entry_count];
    int32_t wizard_page;
    command_call call_;
};

#endif
