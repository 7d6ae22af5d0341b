// The printer profiles dialog's changes to a profile: rename, delete, loading colour data from
// a file (with the question that describes the file) and the ICC soft-proof export.
#include "dialogs/ProfilePrefs.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>

#include <cstdio>

#include "calibration/writeicc.h"
#include "dialogs/config_strings.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "prefs/profile_files.h"
#include "settings/localefile_class.h"
#include "support/result_codes.h"
#include "system/os_class.h"
#include "ui_ProfilePrefs.h"
#include "ui_addColorSpace.h"

namespace {

// The texts of a profile description that the import question shows.
enum description_text {
    // The values are indexes into the text array of profile_description, so they cannot be
    // renumbered. 1, 3, 10 and 12 are absent because the question does not print them.
    desc_identifier = 0,
    desc_driver = 2,
    desc_user = 4,
    desc_paper_class = 5,
    desc_paper = 6,
    desc_paper_maker = 7,
    desc_ink = 8,
    desc_ink_maker = 9,
    desc_created = 11,
    desc_description = 13,
    desc_copyright = 14,
    desc_cartridge = 15,
    desc_quality = 16,
    desc_ink_limit = 17,
    desc_mismatches = 18,
    desc_hq_mode = 19
};

// The parameter letters of a description and what each line shows.
struct mismatch_row {
    char letter;
    int text;   // label text, 0 for a letter without a line
    int field;  // the description text of its value
};
const mismatch_row mismatch_rows[] = {
    {'D', 0, 0},
    {'P', 84, desc_paper_class},
    {'Q', 96, desc_quality},
    {'I', 97, desc_ink_limit},
    {'3', 98, desc_hq_mode},
    {'C', 83, desc_cartridge},
};

// The settings block's rows: label text and description text.
const int settings_rows[][2] = {
    {102, desc_driver}, {103, desc_user},  {84, desc_paper_class}, {104, desc_paper},
    {105, desc_paper_maker}, {106, desc_ink}, {107, desc_ink_maker},
};

// Steps of the export's progress.
const int export_started = 10;
// The bar jumps from 10 to 90 because the export is a single call with no setValue() during it.
const int export_written = 90;
const int export_done = 100;

std::string table_text(int n)
{
    return config_strings.get(n);
}

// printf into a string, the way the question's lines are built.
template <class... A> std::string format(const char *pattern, A... args)
{
    // Longer output is cut at 1023 characters and still terminated. The arguments go through C
    // varargs, so strings must be passed as const char pointers. A c_str() of a temporary is fine,
    // since it lives until the calling statement ends.
    char line[1024];
    std::snprintf(line, sizeof(line), pattern, args...);
    return line;
}

// The user's home directory, as the system layer knows it.
QString home_dir()
{
    char dir[QF_PATH_MAX];
    g_os->get_home_dir(dir);
    return QFile::decodeName(dir);
}

// The path of a file as the store takes it.
QByteArray store_path(const QString &path)
{
    return QFile::encodeName(QDir::toNativeSeparators(path));
}

} // namespace

std::string ProfilePrefs::importQuestion(int r, const profile_description &d)
{
    std::string q = format("%s\n", table_text(88).c_str());
    if (r == QF_PLAIN_ICC_PROFILE) {
        q += format("\n%s: %.100s\n", table_text(89).c_str(), d.text[desc_description]);
        q += format("%s: %.100s\n", table_text(90).c_str(), d.text[desc_copyright]);
        q += format("%s: %.100s\n", table_text(91).c_str(), d.text[desc_created]);
    } else {
        q += format("\n%s: %.100s\n", table_text(92).c_str(), d.text[desc_identifier]);
        const int choice = prefs->get_item_value(QFI_PAPER);
        const char *id = prefs->get_itemval_text(QFI_PAPERORDERNUMBER, choice);
        // The extra line needs both an incomplete result and a differing identifier. A null order
        // number is compared as an empty string.
        if (r == QF_INCOMPLETE_PROFILE && std::string(d.text[desc_identifier]) != (id ? id : ""))
            q += format("%s\n", table_text(93).c_str());
        // Built ahead of the driver test because both QF_OK branches append it.
        std::string settings = format("\n%s:\n", table_text(101).c_str());
        for (const auto &row : settings_rows)
            settings += format("   %s: %s\n", table_text(row[0]).c_str(), d.text[row[1]]);
        const char *driver = prefs->get_item_text(QFI_DRIVER);
        // A differing driver gets its own line and takes the place of the mismatch list: an
        // incomplete profile for another driver shows no letters at all.
        if (std::string(d.text[desc_driver]) != (driver ? driver : "")) {
            q += format("%s (%s)\n", table_text(94).c_str(), d.text[desc_driver]);
            if (r == QF_OK)
                q += settings;
        } else if (r == QF_OK) {
            q += settings;
        } else if (d.text[desc_mismatches][0]) {
            q += format("\n%s:\n", table_text(95).c_str());
            // Each letter gives at most one line. For "DPX", D has a row with text 0 and prints
            // nothing, P prints text 84 with the paper class, and X has no row, so text 99 is
            // printed with the letter itself.
            for (const char *letter = d.text[desc_mismatches]; *letter; letter++) {
                const mismatch_row *found = nullptr;
                for (const mismatch_row &row : mismatch_rows)
                    if (row.letter == *letter)
                        found = &row;
                if (found && found->text == 0)
                    continue;
                if (found)
                    q += format("   %s:%s\n", table_text(found->text).c_str(), d.text[found->field]);
                else
                    q += format("   %s:%s\n",
                                format("%.50s: %c", table_text(99).c_str(), *letter).c_str(), "");
            }
            q += format("%s\n", table_text(100).c_str());
        }
    }
    q += format("\n%.50s", table_text(108).c_str());
    return q;
}

// The file is only described at first. The colour data is loaded once the user has confirmed the
// question built from that description, and the combo box and the data table are refreshed last.
void ProfilePrefs::on_button_profiles_import_clicked()
{
    if (last_profile_dir.isEmpty())
        last_profile_dir = home_dir();
    const QString path = chooseFile(PROFILE_FILE_IMPORT, text(167), last_profile_dir,
                                    tr("Profile Files (*.icc *.profile *.*)"));
    if (path.isEmpty())
        return;
    profile_description d;
    const int r = prefs->profile_info(store_path(path).constData(), &d);
    // Unlike the colour space slot, this one lets an incomplete profile through: importQuestion()
    // lists what differs and the user decides.
    if (r != QF_OK && r != QF_PLAIN_ICC_PROFILE && r != QF_INCOMPLETE_PROFILE) {
        message(QMessageBox::Warning, r == QF_NOT_OPENED         ? text(126)
                                      : r == QF_INTERNAL_PROFILE ? text(129)
                                                                 : text(127));
        return;
    }
    // The slash is kept, so "/a/b.icc" gives "/a/". A path without a slash gives an empty string,
    // and the next import or export then starts in the home directory.
    last_profile_dir = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString question = QString::fromUtf8(importQuestion(r, d).c_str());
    if (message(QMessageBox::Question, question, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    const int result = prefs->profile_set_datafile(store_path(path).constData());
    if (result != QF_OK)
        storeFailed("loading the colour data", result);
    prefs->set_item_value(QFI_PAPER, prefs->get_item_value(QFI_PAPER));
    fillCombo(form->ComboProfiles, kind_user_profiles);
    // An empty combo box returns an invalid variant, which toInt() would turn into choice 0.
    // Passing -1 shows no profile instead.
    const QVariant current = form->ComboProfiles->currentData();
    showProfileData(current.isValid() ? current.toInt() : -1);
}

void ProfilePrefs::on_button_profiles_rename_clicked()
{
    const QString name = form->ComboProfiles->currentText();
    QDialog dialog(this);
    Ui_addColorSpace rename;
    rename.setupUi(&dialog);
    // select_section() returns 0 when the section was found. Otherwise only a log line is written
    // and the dialog still opens.
    if (locale && locale->select_section("qfcfg_profiles2_widgets") == 0)
        dialog.setWindowTitle(QString::fromUtf8(
            locale->get_text("window_color", "Tintwell Printer Profiles")));
    else
        g_os->printerror("locale section 'profiles2_widgets' not found");
    rename.groupBox_rename_profile->setTitle(text(87));
    rename.text_rename_profile->setText(text(86));
    rename.entry_profilename->setText(name);
    rename.groupBox_add_colorspace->hide();
    dialog.resize(300, 30);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString entered = rename.entry_profilename->text();
    // An empty name ends the rename without a message and before the store is touched.
    if (entered.isEmpty())
        return;
    prefs->set_item_value(QFI_PAPER, prefs->get_item_value(QFI_PAPER));
    prefs->set_item_strval(QFI_PAPER, entered.toUtf8().constData());
    // update_profile() takes no arguments, so the choice and the new name have to be in the store
    // before this call.
    const int result = prefs->update_profile();
    if (result != QF_OK)
        storeFailed("renaming the profile", result);
    fillCombo(form->ComboProfiles, kind_user_profiles);
}

void ProfilePrefs::on_button_profiles_delete_clicked()
{
    // The item data is the profile's index in the store's paper list, not its id. remove_profile()
    // needs the id, so get_itemval_id() translates it below.
    const int choice = form->ComboProfiles->currentData().toInt();
    const QString name = form->ComboProfiles->currentText();
    if (message(QMessageBox::Warning, text(133).arg(name),
                QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    const int result = prefs->remove_profile(prefs->get_itemval_id(QFI_PAPER, choice),
                                             prefs->get_item_strval(QFI_SHORT));
    if (result != QF_OK)
        storeFailed("removing the profile", result);
    fillCombo(form->ComboProfiles, kind_user_profiles);
}

void ProfilePrefs::on_button_profiles_export_clicked()
{
    if (last_profile_dir.isEmpty())
        last_profile_dir = home_dir();
    const int choice = prefs->get_item_value(QFI_PAPER);
    // One arg() call with all three strings replaces the markers in a single pass, so a "%1"
    // inside a paper name is not replaced again. Driver "d", maker "m" and paper "p" give "d_m_p".
    const QString proposal =
        QStringLiteral("%1_%2_%3")
            .arg(QString::fromUtf8(prefs->get_item_text(QFI_DRIVER)),
                 QString::fromUtf8(prefs->get_itemval_text(QFI_PAPERMAKER, choice)),
                 QString::fromUtf8(prefs->get_itemval_text(QFI_PAPERNAME, choice)));
    const QString path = chooseFile(PROFILE_FILE_EXPORT, text(168),
                                    QDir(last_profile_dir).filePath(proposal),
                                    tr("Profiles (*.icc)"));
    if (path.isEmpty())
        return;
    // Stored without a trailing slash, unlike in the import. QDir::filePath() above accepts both
    // forms.
    last_profile_dir = QFileInfo(path).absolutePath();

    QProgressDialog progress(tr("Saving ICC profile..."), tr("Abort"), 0,
                             100, this);
    progress.setWindowModality(Qt::WindowModal);
    // Without this QProgressDialog would wait for its default of four seconds before showing
    // itself. As the dialog is modal, setValue() also processes events, which lets the window
    // paint before the blocking export.
    progress.setMinimumDuration(0);
    progress.setValue(0);
    writeicc writer;
    writer.init(prefs, nullptr);
    progress.setValue(export_started);
    const int result = writer.export_profile(store_path(path).constData());
    progress.setValue(export_written);
    // Runs whether or not the export succeeded; result is looked at only after the writer has
    // ended and the progress window is closed.
    writer.exit();
    progress.setValue(export_done);
    progress.close();
    if (result != QF_OK) {
        char line[QF_PATH_MAX + 64];
        std::snprintf(line, sizeof(line), "ProfilePrefs: ICC export to %s failed (%d)",
                      store_path(path).constData(), result);
        g_os->printerror_text(line);
        message(QMessageBox::Critical,
                tr("Error: the ICC profile could not be written to '%1' (error code %2).")
                    .arg(path)
                    .arg(result));
    }
}
