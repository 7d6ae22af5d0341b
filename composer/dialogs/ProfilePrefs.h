// The printer profiles dialog: the user paper profiles of one printer configuration with their
// data, and the colour spaces installed for the driver.
#ifndef QF_COMPOSER_DIALOGS_PROFILEPREFS_H
#define QF_COMPOSER_DIALOGS_PROFILEPREFS_H

#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "calibration/control.h"
#include "dialogs/profile_dialog_host.h"

class QComboBox;
class QLineEdit;
class Ui_ProfilePrefs;
class new_profile_wizard;
class profile_charts;
class localefile_class;
class prefs_class;
struct profile_description;

// What a file dialog of the profiles dialog asks for.
enum profile_file_kind {
    PROFILE_FILE_IMPORT = 0,      // open: profile data for the current profile
    PROFILE_FILE_EXPORT = 1,      // save: the ICC soft-proof profile
    PROFILE_FILE_COLORSPACE = 2   // open: an ICC file to install as colour space
};

// Asks for a file: the chosen path, or an empty string when the user chose none.
typedef std::function<QString(QWidget *parent, int kind, const QString &caption,
                              const QString &start, const QString &filter)>
    profile_file_chooser;

// One row of the profile data table: the text number of its label, the label's English
// default and the item that gives the value (0 for none; 291 to 294 are computed).
struct profile_data_row {
    int32_t text;
    const char *label;
    int32_t item;
};

class ProfilePrefs : public QDialog, public profile_dialog_host {
    Q_OBJECT

public:
    // The computed rows of the profile data table.
    enum { row_status = 291, row_cartridge = 292, row_linearization = 293, row_color_data = 294 };
    // The rows of the profile data table, ended by the row with text 172.
    static const profile_data_row profile_data_rows[];

    // Builds the dialog hidden.
    explicit ProfilePrefs(QWidget *parent = nullptr);
    // Releases the forms and its share of the printer utility (closed with its last user); the
    // store and the locale file stay.
    ~ProfilePrefs() override;

    // Fills the dialog for configuration config of the store, with the texts of the opened
    // locale file, and shows it non-modal: 0, or -1 when the printer utility cannot be
    // created (nothing is shown then).
    int init(prefs_class *prefs, int config, localefile_class *locale);

    // Fills a combo box with the choices of the kind's item (kind 0: the user profiles, and
    // shows the selected one's data).
    void fillCombo(QComboBox *box, int kind) override;
    // Shows the data of paper profile choice (-1: none) and sets the buttons; 1.
    int showProfileData(int choice) override;
    // Index of the first utility page with that id, or -1.
    int findUtilityPage(int page_id) override;
    // The same; a warning when the printer has no utility pages at all.
    int findChartPage(int page_id) override;
    // Rebuilds the colour space table from the store.
    void fillColorSpaces();
    // The question the import asks for a described file (r is profile_info's result).
    std::string importQuestion(int r, const profile_description &d);

    // How the dialog asks for files (tests); the Qt file dialogs by default.
    void set_file_chooser(profile_file_chooser chooser) { choose_file_ = std::move(chooser); }
    const QString &last_profile_directory() const { return last_profile_dir; }
    const QDir &colorspace_directory() const { return colorspace_dir; }
    control *utility() { return control_.get(); }
    // The new profile wizard, once it has run (tests).
    new_profile_wizard *wizard() const { return wizard_.get(); }
    // The profile charts, once Print color chart was pressed (tests).
    profile_charts *charts() const { return charts_.get(); }

    // ---- what the dialogs it opens use ----
    QWidget *profile_dialog() override { return this; }
    prefs_class *profile_prefs() override { return prefs; }
    localefile_class *profile_locale() override { return locale; }
    std::shared_ptr<control> profile_control() override { return control_; }
    utility_request *profile_request() override { return &request; }
    void fillProfileCombo() override;
    int shownProfileChoice() override;

private slots:
    void on_button_profiles_exit_clicked();
    void on_button_profiles_new_clicked();
    void on_button_profiles_print_clicked();
    void on_ComboProfiles_activated(int index);
    void on_button_profiles_import_clicked();
    void on_button_colorspace_add_clicked();
    void on_button_colorspace_remove_clicked();
    void on_button_profiles_delete_clicked();
    void on_button_profiles_rename_clicked();
    void on_button_profiles_export_clicked();
    void on_button_profiles_verify_clicked();
    void on_tabProfiles_currentChanged(int tabidx);
    void on_button_profiles_help_clicked();

private:
    // Fills the colour spaces and the profiles, checks for colour cartridges and shows the
    // dialog.
    void showProfiles();
    // Appends a row of label and value, both plain text.
    void addDataRow(const QString &label, const QString &value);
    // A modal message box titled "Tintwell" with plain text: the button pressed.
    int message(QMessageBox::Icon icon, const QString &text,
                QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    // A critical box for a failed store operation, with its code.
    void storeFailed(const char *operation, int code);
    // A file from the chooser.
    QString chooseFile(int kind, const QString &caption, const QString &start,
                       const QString &filter);
    // Text n of the numbered table.
    static QString text(int n, const char *def = nullptr);

    Ui_ProfilePrefs *form;
    prefs_class *prefs;
    std::shared_ptr<control> control_;
    utility_request request;
    localefile_class *locale;
    QDir colorspace_dir;
    QString last_profile_dir;
    bool colour_printer;
    profile_file_chooser choose_file_;
    std::unique_ptr<new_profile_wizard> wizard_;
    std::unique_ptr<profile_charts> charts_;
};

#endif
