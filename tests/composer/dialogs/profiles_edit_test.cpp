// Tests of the printer profiles dialog's changes on a real store: the import question built from
// a file's description, loading colour data (a real ICC profile, profile data files, files it
// refuses), rename and delete with their dialogs, the failures of the store shown with their
// codes, and the ICC soft-proof export read back by Argyll and Little CMS.
#include "composer/dialogs/profiles_fixture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <cstdio>

#include "calibration/writeicc.h"
#include "common/cupsd_harness.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "prefs/profile_files.h"
#include "support/result_codes.h"
#include "system/os_class.h"

namespace {

using qf_test::modal_script;

// A real RGB profile from Argyll's reference profiles.
const char argyll_srgb[] = "/usr/share/color/argyll/ref/sRGB.icm";

// A description with the given texts set.
profile_description description(std::initializer_list<std::pair<int, const char *>> texts)
{
    // Clearing the whole structure first makes the texts a test leaves out empty strings, so a
    // missing date or paper class is empty rather than leftover memory.
    profile_description d;
    std::memset(&d, 0, sizeof(d));
    // Each pair is a slot number and its text. snprintf cuts a text that is too long to its slot
    // and still ends it with a zero byte.
    for (const auto &t : texts)
        std::snprintf(d.text[t.first], sizeof(d.text[t.first]), "%s", t.second);
    return d;
}

// Presses a button of a dialog's button box.
void press(QDialog *d, QDialogButtonBox::StandardButton which)
{
    // The box is found by its object name, so a form dialog answered through this helper needs one
    // called "buttonBox". A failed ASSERT leaves this helper only, not the test that called it.
    auto *box = d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_NE(nullptr, box);
    box->button(which)->click();
}

// Helpers for the tests that change profiles. They work on the fixture's open dialog and store, so
// open_dialog() has to run before choose() and combo_names(); file() and data_file() need just the
// test environment.
class profiles_edit_test : public qf_test::profiles_test {
protected:
    // Selects the profile of that name in the dialog's list, as the user does.
    void choose(const char *name)
    {
        auto *combo = child<QComboBox>("ComboProfiles");
        // findText gives -1 for a name that is not listed. The ASSERT stops there, so the
        // selection is not changed to an invalid index.
        const int index = combo->findText(QString::fromUtf8(name));
        ASSERT_GE(index, 0) << name;
        combo->setCurrentIndex(index);
        // setCurrentIndex emits currentIndexChanged but not activated, which Qt keeps for a choice
        // made by the user. The signal is therefore sent by hand, to reach code that reacts to a
        // user's choice.
        emit combo->activated(index);
    }
    std::vector<std::string> combo_names()
    {
        auto *combo = child<QComboBox>("ComboProfiles");
        std::vector<std::string> names;
        for (int i = 0; i < combo->count(); i++)
            names.push_back(combo->itemText(i).toStdString());
        return names;
    }
    std::string file(const std::string &name, const std::string &text)
    {
        // A failed write is recorded as a test failure, but the path is returned all the same, so
        // callers can use the helper inside an initializer list.
        EXPECT_TRUE(qf_test::write_file(env_->path(name), text));
        return env_->path(name);
    }
    // A profile data file of the driver's own format with every key; printer as given.
    std::string data_file(const std::string &name, const std::string &printer,
                          const std::string &more = "")
    {
        // The printer is a parameter because the import question compares it with the
        // configuration's driver. The text in more follows the last key, so it can add keys to the
        // same section or open a new one.
        return file(name, "[Tintwell_Profile]\n[Velvet 300]\nPrinter=\"" + printer +
                              "\"\nUser=\"carl\"\nPaperclass=\"matte\"\nPaper=\"Velvet\"\n"
                              "PaperMfg=\"Hahn\"\nInk=\"Pigment\"\nInkMfg=\"InkCo\"\n"
                              "ProfileMaxInk=240\n" + more);
    }
    // State bits of the profile selected in the store. The tests look at bit 2, clear for "Bare"
    // (Profilestate 0) and set once colour data is loaded, and at bit 4, which is set as well
    // after an ICC file was loaded.
    int flags() { return store->get_item_value(QFI_PAPERSTATE); }
};

// Calls importQuestion() directly with descriptions built by hand, so no file is read and no
// window opens. The result code picks the form of the question, the description fills in the
// texts.
TEST_F(profiles_edit_test, the_import_question_for_each_kind_of_description)
{
    ProfilePrefs &d = open_dialog();
    // The selected profile's identifier and the configuration's driver decide the warnings.
    const std::string id = store->get_itemval_text(QFI_PAPERORDERNUMBER, store->get_item_value(QFI_PAPER));
    const std::string driver = store->get_item_text(QFI_DRIVER);
    const std::string settings =
        "\nProfile settings:\n   Driver: " + driver +
        "\n   User: carl\n   Paper class: matte\n   Paper: Velvet\n   Paper manufacturer: Hahn\n"
        "   Ink: Pigment\n   Ink manufacturer: InkCo\n";
    const std::string other_settings =
        "\nProfile settings:\n   Driver: Other_Printer\n   User: carl\n   Paper class: matte\n"
        "   Paper: Velvet\n   Paper manufacturer: Hahn\n   Ink: Pigment\n   Ink manufacturer: InkCo\n";
    const std::string notice = "Notice:\nSelected profile may not work properly with this printer !\n"
                               "It was designed for a different  model.";
    const std::string ask = "\nLoad color data into profile?";
    // The slot numbers decide where a text shows up in the question. Slots 2 and 4 to 9 feed the
    // settings block, while 5, 15, 16, 17 and 19 give the values in the list of differing
    // parameters.
    auto common = [](const char *printer) {
        return description({{0, "Velvet 300"}, {2, printer}, {4, "carl"}, {5, "matte"},
                            {6, "Velvet"}, {7, "Hahn"}, {8, "Pigment"}, {9, "InkCo"},
                            {15, "Photo inks"}, {16, "Fine / 1440"}, {17, "240"}, {19, "001"}});
    };
    profile_description same = common(driver.c_str());
    profile_description other = common("Other_Printer");
    profile_description mismatched = same;
    // Slot 18 names the differing parameters, one character each. Read against the expected text
    // below, Q gives Quality, P Paper class, I Ink limit, C Cartridge and 3 HQ mode. D adds no
    // line, and X is reported as an unknown feature.
    std::snprintf(mismatched.text[18], 80, "%s", "DQPIC3X");
    profile_description mismatched_other = other;
    // Two differing parameters together with a foreign driver: the expected question shows the
    // driver notice and leaves the parameter list out.
    std::snprintf(mismatched_other.text[18], 80, "%s", "QP");
    // The name holds markup on purpose. The question must carry it unchanged, as plain characters.
    profile_description icc = description({{13, "Display <b>P3</b>"},
                                            {14, "Copyright Example"},
                                            {11, "2024-05-06 07:08"}});
    // The settings block is expected for QF_OK alone; an incomplete profile gets the identifier
    // warning instead. The rows hold pointers to the descriptions above, which therefore have to
    // outlive the loop.
    const struct {
        const char *what;
        int r;
        const profile_description *d;
        std::string question;
    } cases[] = {
        {"plain ICC profile", QF_PLAIN_ICC_PROFILE, &icc,
         "Add Profile\n\nInternal name: Display <b>P3</b>\nCopyright: Copyright Example\n"
         "Date: 2024-05-06 07:08\n" + ask},
        {"complete, same driver", QF_OK, &same, "Add Profile\n\nID: Velvet 300\n" + settings + ask},
        {"complete, other driver", QF_OK, &other,
         "Add Profile\n\nID: Velvet 300\n" + notice + " (Other_Printer)\n" + other_settings + ask},
        {"incomplete, other id", QF_INCOMPLETE_PROFILE, &same,
         "Add Profile\n\nID: Velvet 300\nWarning: profile id does not match with this profile\n" +
             ask},
        {"incomplete, parameters differ", QF_INCOMPLETE_PROFILE, &mismatched,
         "Add Profile\n\nID: Velvet 300\nWarning: profile id does not match with this profile\n"
         "\nParameters that do not match with base profile settings:\n   Quality:Fine / 1440\n"
         "   Paper class:matte\n   Ink limit:240\n   Cartridge:Photo inks\n   HQ mode:001\n"
         "   unknown feature: X:\nThese parameters will be adjusted in the base profile.\n" + ask},
        {"incomplete, other driver", QF_INCOMPLETE_PROFILE, &mismatched_other,
         "Add Profile\n\nID: Velvet 300\nWarning: profile id does not match with this profile\n" +
             notice + " (Other_Printer)\n" + ask},
    };
    // The incomplete cases expect the identifier warning, which depends on the selected profile
    // having another identifier than the descriptions. If the two were equal, those cases would
    // fail for a misleading reason.
    ASSERT_NE("Velvet 300", id);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.question, d.importQuestion(c.r, *c.d));
    }
    // The identifier of the selected profile: no warning.
    profile_description own = same;
    // With the identifier equal, the driver the same and slot 18 empty, nothing is left to warn
    // about, so just the ID line and the question remain.
    std::snprintf(own.text[0], 80, "%s", id.c_str());
    EXPECT_EQ("Add Profile\n\nID: " + id + "\n" + ask, d.importQuestion(QF_INCOMPLETE_PROFILE, own));
}

// Each refused file must give exactly one warning box and no question, and leave both the profile
// list and the remembered directory as they were.
TEST_F(profiles_edit_test, files_the_import_refuses)
{
    // An ICC profile of a built-in paper, meant for soft-proofing only.
    const std::string proof = env_->path("proof.icc");
    {
        // The export works on the store's selected paper, so paper id 0 is selected for it and the
        // earlier choice is put back afterwards. Without that, the dialog would open on the
        // built-in paper.
        const int paper = store->get_item_value(QFI_PAPER);
        store->set_item_id(QFI_PAPER, 0);
        writeicc w;
        w.init(store, nullptr);
        ASSERT_EQ(QF_OK, w.export_profile(proof.c_str())) << env_->log();
        w.exit();
        store->set_item_value(QFI_PAPER, paper);
    }
    // The script has to exist before a button is clicked. The click does not return while a
    // message box is open, and the script's timer answers the box from inside that wait.
    modal_script script;
    open_dialog();
    choose("Gloss");
    // The raw text of profiles.lst. Comparing it later shows that nothing was written, which a
    // look at the combo box alone would not prove.
    const std::string before = profile_list();
    // Two different results, 1 and QF_NOT_ICC_PROFILE, lead to the same warning text, so the code
    // is checked separately from the text.
    const struct {
        const char *what;
        std::string path;
        int r;
        const char *warning;
    } cases[] = {
        {"missing file", env_->path("missing.icc"), QF_NOT_OPENED,
         "Error: the selected file could not be opened"},
        {"soft-proof profile", proof, QF_INTERNAL_PROFILE,
         "Error: Selected profile is only for softproof, not for printing"},
        {"own data lacking keys", file("own.profile", "[Quillforge_Profile]\n[Mine]\nUser=\"x\"\n"), 1,
         "Error: the selected file is not a valid color profile"},
        {"not a profile", file("notes.txt", "just some words\n"), QF_NOT_ICC_PROFILE,
         "Error: the selected file is not a valid color profile"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        profile_description d;
        // Asking the store first pins the result the dialog is about to meet. If a file were
        // classified differently, the test would stop here and not at a confusing message text.
        ASSERT_EQ(c.r, store->profile_info(c.path.c_str(), &d));
        // The recorded boxes add up over the whole test, so they are cleared for the count of one
        // to mean this case.
        script.boxes.clear();
        // The file chooser takes one path from this list per request, so every import needs a new
        // entry.
        files_ = {c.path};
        child<QPushButton>("button_profiles_import")->click();
        ASSERT_EQ(1u, script.boxes.size());
        EXPECT_EQ(QMessageBox::Warning, script.boxes[0].icon);
        EXPECT_EQ(c.warning, script.boxes[0].text);
        EXPECT_EQ(before, profile_list());
        // The directory stays where it was: the home directory.
        char home[QF_PATH_MAX];
        g_os->get_home_dir(home);
        EXPECT_EQ(home, dialog_->last_profile_directory().toStdString());
    }
    // The file dialog of the import.
    ASSERT_FALSE(asked_.empty());
    EXPECT_EQ(PROFILE_FILE_IMPORT, asked_[0].kind);
    EXPECT_EQ("Open file with profile data", asked_[0].caption);
    EXPECT_EQ("Profile Files (*.icc *.profile *.*)", asked_[0].filter);
    // No file chosen: nothing happens.
    script.boxes.clear();
    // Each case has used up its path, so the list is empty and the chooser returns an empty name,
    // just as a cancelled file dialog would.
    child<QPushButton>("button_profiles_import")->click();
    EXPECT_TRUE(script.boxes.empty());
}

// Follows the path from a file on disk through profile_info() to the question shown. Each question
// is answered with Cancel, so the cases do not affect each other and the list must stay unchanged.
TEST_F(profiles_edit_test, files_the_import_accepts_ask_their_question)
{
    const std::string driver = store->get_item_text(QFI_DRIVER);
    const std::string settings = "\nProfile settings:\n   Driver: " + driver +
                                 "\n   User: carl\n   Paper class: matte\n   Paper: Velvet\n"
                                 "   Paper manufacturer: Hahn\n   Ink: Pigment\n"
                                 "   Ink manufacturer: InkCo\n";
    const std::string ask = "\nLoad color data into profile?";
    // Profile data of the driver's format without the ink limit: incomplete.
    const std::string incomplete =
        file("incomplete.profile", "[Tintwell_Profile]\n[Velvet 300]\nPrinter=\"" + driver +
                                       "\"\nUser=\"carl\"\n");
    const struct {
        const char *what;
        std::string path;
        int r;
        std::string question;
    } cases[] = {
        {"complete profile data", data_file("velvet.profile", driver), QF_OK,
         "Add Profile\n\nID: Velvet 300\n" + settings + ask},
        {"incomplete profile data", incomplete, QF_INCOMPLETE_PROFILE,
         "Add Profile\n\nID: Velvet 300\nWarning: profile id does not match with this profile\n" + ask},
    };
    modal_script script;
    open_dialog();
    choose("Gloss");
    const std::string before = profile_list();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        profile_description d;
        ASSERT_EQ(c.r, store->profile_info(c.path.c_str(), &d));
        script.boxes.clear();
        // The script removes an answer when it uses it, and an empty list means Ok. Without this
        // line in each round, the second case would load the data.
        script.answers = {QMessageBox::Cancel};
        files_ = {c.path};
        child<QPushButton>("button_profiles_import")->click();
        ASSERT_EQ(1u, script.boxes.size());
        EXPECT_EQ(QMessageBox::Question, script.boxes[0].icon);
        EXPECT_EQ(c.question, script.boxes[0].text);
        EXPECT_EQ(before, profile_list());
    }
}

// Imports the same file twice, first cancelled and then accepted, so that the differences between
// the two runs come from the answer alone.
TEST_F(profiles_edit_test, an_icc_profile_is_loaded_on_ok_and_nothing_changes_on_cancel)
{
    modal_script script;
    open_dialog();
    choose("Bare");
    // "Bare" starts without colour data. This makes the check after the accepted import
    // meaningful, because the bit must change there.
    ASSERT_EQ(0, flags() & 2);
    const std::string before = profile_list();
    profile_description d;
    ASSERT_EQ(QF_PLAIN_ICC_PROFILE, store->profile_info(argyll_srgb, &d));
    const std::string question =
        "Add Profile\n\nInternal name: sRGB IEC61966-2.1 (Equivalent to www.srgb.com 1998 HP "
        "profile)\nCopyright: " + std::string(d.text[14]) + "\nDate: " + d.text[11] +
        "\n\nLoad color data into profile?";
    ASSERT_NE("", std::string(d.text[14]));

    script.answers = {QMessageBox::Cancel};
    files_ = {argyll_srgb};
    child<QPushButton>("button_profiles_import")->click();
    ASSERT_EQ(1u, script.boxes.size());
    EXPECT_EQ(QMessageBox::Question, script.boxes[0].icon);
    EXPECT_EQ(question, script.boxes[0].text);
    EXPECT_EQ(before, profile_list());
    EXPECT_EQ(0, flags() & 2);
    // Cancelling the question still remembers the directory, unlike a refused file, which leaves
    // it at the home directory.
    EXPECT_EQ("/usr/share/color/argyll/ref/", dialog_->last_profile_directory().toStdString());

    script.boxes.clear();
    // No answer is set this time: the Cancel above has been used up, so the script presses Ok.
    files_ = {argyll_srgb};
    child<QPushButton>("button_profiles_import")->click();
    // One box means the question was not followed by an error box, so the loading succeeded.
    ASSERT_EQ(1u, script.boxes.size()) << script.boxes.back().text << env_->log();
    EXPECT_EQ(question, script.boxes[0].text);
    EXPECT_EQ("Bare", child<QComboBox>("ComboProfiles")->currentText().toStdString());
    // Masking with 6 looks at both bits together: 0 before the import, 2 + 4 = 6 after it. The
    // fixture gives its ready-made ICC profile the same state, 6.
    EXPECT_EQ(2 | 4, flags() & 6);
    EXPECT_NE(before, profile_list());
    // The table shows the new colour data, the export is offered.
    auto *table = child<QTableWidget>("table_profiledata");
    // The row's position is left open; it is enough that some row has a value starting with
    // "ICC-File (".
    bool icc_row = false;
    for (int r = 0; r < table->rowCount(); r++)
        icc_row = icc_row || table->item(r, 1)->text().startsWith(QLatin1String("ICC-File ("));
    EXPECT_TRUE(icc_row);
    EXPECT_TRUE(child<QPushButton>("button_profiles_export")->isVisibleTo(dialog_.get()));
    // The first directory asked was the home directory, the next one the file's.
    ASSERT_EQ(2u, asked_.size());
    EXPECT_EQ("/usr/share/color/argyll/ref/", asked_[1].start);
}

// Here the file passes profile_info() with QF_OK but attaching it fails, so the error can appear
// only after the user has agreed to the question.
TEST_F(profiles_edit_test, profile_data_the_store_cannot_attach_is_reported_with_its_code)
{
    modal_script script;
    open_dialog();
    choose("Bare");
    const std::string path = data_file("velvet.profile", store->get_item_text(QFI_DRIVER));
    profile_description d;
    ASSERT_EQ(QF_OK, store->profile_info(path.c_str(), &d));
    // The store is called directly to learn its error code, and the dialog must then report the
    // same number. This keeps the code out of the test, but relies on the second attempt failing
    // like the first.
    const int result = store->profile_set_datafile(path.c_str());
    ASSERT_NE(QF_OK, result);
    files_ = {path};
    child<QPushButton>("button_profiles_import")->click();
    ASSERT_EQ(2u, script.boxes.size());
    EXPECT_EQ(QMessageBox::Question, script.boxes[0].icon);
    // Position 0 means the text starts with this passage; the rest of the question is covered by
    // other tests.
    EXPECT_EQ(0u, script.boxes[0].text.find("Add Profile\n\nID: Velvet 300\n\nProfile settings:\n"));
    EXPECT_EQ(QMessageBox::Critical, script.boxes[1].icon);
    EXPECT_EQ("Error: loading the colour data failed (error code " + std::to_string(result) + ").",
              script.boxes[1].text);
    // The list shows what the store holds.
    EXPECT_EQ("Bare", child<QComboBox>("ComboProfiles")->currentText().toStdString());
    EXPECT_EQ(0, flags() & 2);
}

// The cases build on each other in one open dialog: the first entry goes from "Gloss" to "Satin
// Pro", stays so for an empty name and a cancel, and then becomes "Proof.1" because "Proof" is
// taken. Changing their order changes the expected names.
TEST_F(profiles_edit_test, rename)
{
    const struct {
        const char *what;
        const char *entered;  // nullptr: the dialog is cancelled
        std::vector<std::string> names;
    } cases[] = {
        {"accepted", "Satin Pro", {"Satin Pro", "Shop <b>ICC</b>", "Proof", "Bare", "Copy done", "Copy open"}},
        {"empty name", "", {"Satin Pro", "Shop <b>ICC</b>", "Proof", "Bare", "Copy done", "Copy open"}},
        {"cancelled", nullptr, {"Satin Pro", "Shop <b>ICC</b>", "Proof", "Bare", "Copy done", "Copy open"}},
        {"a name in use", "Proof", {"Proof.1", "Shop <b>ICC</b>", "Proof", "Bare", "Copy done", "Copy open"}},
    };
    modal_script script;
    open_dialog();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The first entry is looked up by its present name, since an earlier case may have renamed
        // it.
        choose(child<QComboBox>("ComboProfiles")->itemText(0).toUtf8().constData());
        const std::string shown = child<QComboBox>("ComboProfiles")->currentText().toStdString();
        std::string title, group, label, proposed;
        bool add_hidden = false;
        // The function runs while the rename dialog is open and stores what it sees in the
        // variables above. The checks come after the click, when the dialog is closed.
        script.on_dialog = [&](QDialog *d) {
            title = d->windowTitle().toStdString();
            group = d->findChild<QGroupBox *>("groupBox_rename_profile")->title().toStdString();
            label = d->findChild<QLabel *>("text_rename_profile")->text().toStdString();
            // isVisibleTo tells whether the group would show with its dialog, regardless of
            // whether the dialog itself is on the screen.
            add_hidden = !d->findChild<QGroupBox *>("groupBox_add_colorspace")->isVisibleTo(d);
            auto *entry = d->findChild<QLineEdit *>("entry_profilename");
            proposed = entry->text().toStdString();
            if (!c.entered) {
                press(d, QDialogButtonBox::Cancel);
                return;
            }
            entry->setText(QString::fromUtf8(c.entered));
            press(d, QDialogButtonBox::Ok);
        };
        const std::string before = profile_list();
        child<QPushButton>("button_profiles_rename")->click();
        EXPECT_EQ(1, script.dialogs);
        // Set back so that the count of one holds for the next case too.
        script.dialogs = 0;
        EXPECT_EQ("YY Umbenennen", title);
        EXPECT_EQ("Rename Profile", group);
        EXPECT_EQ("Enter new profile name:", label);
        EXPECT_TRUE(add_hidden);
        EXPECT_EQ(shown, proposed);
        EXPECT_EQ(c.names, combo_names());
        if (c.entered && c.entered[0]) {
            // The entry keeps its number 1000 and gets the new name. The closing quote is left out
            // of the search, so this proves how the name starts; the combo box check above covers
            // the full name.
            EXPECT_NE(std::string::npos, profile_list().find("[Profile1000]\nName=\"" + c.names[0]))
                << profile_list();
        } else {
            EXPECT_EQ(before, profile_list());
        }
        // Neither an empty name nor one in use leads to a message: the first is ignored, the
        // second gets a suffix.
        EXPECT_TRUE(script.boxes.empty());
    }
}

// The same button is pressed twice, first answered with Cancel and then with the script's default
// Ok.
TEST_F(profiles_edit_test, delete_asks_and_removes_the_profile)
{
    modal_script script;
    open_dialog();
    choose("Bare");
    const std::string before = profile_list();
    script.answers = {QMessageBox::Cancel};
    child<QPushButton>("button_profiles_delete")->click();
    ASSERT_EQ(1u, script.boxes.size());
    EXPECT_EQ(QMessageBox::Warning, script.boxes[0].icon);
    EXPECT_EQ("Profil 'Bare' löschen?", script.boxes[0].text);
    EXPECT_EQ(before, profile_list());

    child<QPushButton>("button_profiles_delete")->click();
    // The boxes were not cleared, so two means one question per click and no error box after the
    // second.
    ASSERT_EQ(2u, script.boxes.size());
    EXPECT_EQ(std::string::npos, profile_list().find("[Profile1003]")) << profile_list();
    // The entry before the deleted one must survive with its number, so a removal that cuts too
    // much of the file is noticed.
    EXPECT_NE(std::string::npos, profile_list().find("[Profile1002]"));
    EXPECT_EQ(std::vector<std::string>({"Gloss", "Shop <b>ICC</b>", "Proof", "Copy done", "Copy open"}),
              combo_names());
}

// Breaks the list file after the dialog has read it. The store then still has its profiles in
// memory but cannot write the change.
TEST_F(profiles_edit_test, failures_of_the_store_are_shown_with_their_codes)
{
    modal_script script;
    open_dialog();
    choose("Bare");
    // The list gone: the store cannot remove the entry.
    ASSERT_EQ(0, std::remove((profiles_dir_ + "/profiles.lst").c_str()));
    child<QPushButton>("button_profiles_delete")->click();
    // The first box is the delete question, answered with Ok by default; the second is the
    // failure.
    ASSERT_EQ(2u, script.boxes.size());
    EXPECT_EQ(QMessageBox::Critical, script.boxes[1].icon);
    EXPECT_EQ("Error: removing the profile failed (error code 1).", script.boxes[1].text);
    // The list is what the store holds: the profiles it read before.
    EXPECT_EQ(6u, combo_names().size());

    // A list that is a directory cannot be rewritten.
    ASSERT_EQ(0, mkdir((profiles_dir_ + "/profiles.lst").c_str(), 0700));
    script.boxes.clear();
    script.on_dialog = [](QDialog *d) {
        d->findChild<QLineEdit *>("entry_profilename")->setText(QStringLiteral("Renamed"));
        press(d, QDialogButtonBox::Ok);
    };
    child<QPushButton>("button_profiles_rename")->click();
    // The rename form is a plain dialog and is not recorded among the boxes, so the single box is
    // the error message.
    ASSERT_EQ(1u, script.boxes.size());
    EXPECT_EQ(QMessageBox::Critical, script.boxes[0].icon);
    // The text is compared up to the minus sign: the code must be negative, but its value is left
    // open.
    EXPECT_EQ(0u, script.boxes[0].text.find("Error: renaming the profile failed (error code -"))
        << script.boxes[0].text;
}

// Exports a profile with measured data and has two independent programs read the result, so
// iccdump and transicc must be installed.
TEST_F(profiles_edit_test, export_writes_a_profile_that_argyll_and_little_cms_read)
{
    modal_script script;
    open_dialog();
    choose("Gloss");
    const std::string out = env_->path("gloss.icc");
    files_ = {out};
    child<QPushButton>("button_profiles_export")->click();
    EXPECT_TRUE(script.boxes.empty()) << script.boxes[0].text;
    ASSERT_EQ(1u, asked_.size());
    EXPECT_EQ(PROFILE_FILE_EXPORT, asked_[0].kind);
    EXPECT_EQ("Export ICC softproof profile", asked_[0].caption);
    char home[QF_PATH_MAX];
    g_os->get_home_dir(home);
    // The proposed file name has underscores where the description inside the profile has a space
    // and a slash: "Mill/Gloss 260" becomes "Mill_Gloss 260". A slash kept in the name would be
    // taken for a directory.
    EXPECT_EQ(std::string(home) + "/Image_TIFF_Mill_Gloss 260", asked_[0].start);
    EXPECT_EQ("Profiles (*.icc)", asked_[0].filter);
    EXPECT_EQ(env_->root(), dialog_->last_profile_directory().toStdString());

    std::string dump;
    ASSERT_EQ(0, qf_test::run_program({"iccdump", "-v3", out}, &dump));
    // These are pieces of iccdump's output including its padding, so the double spaces matter.
    for (const char *line : {"Device Class = Output", "Color Space  = RGB", "Conn. Space  = Lab",
                             "'desc'", "'A2B0'", "'B2A0'", "Quillforge Image_TIFF Mill/Gloss 260"})
        EXPECT_NE(std::string::npos, dump.find(line)) << line << "\n" << dump;
    // Little CMS converts patches through it: paper white is light, device black is dark.
    const std::string patches = file("patches.txt", "255 255 255\n0 0 0\n");
    std::string lab;
    // The paths are passed as the shell's $0 and $1 and quoted there, so spaces or quotes in them
    // cannot break the command. The shell is needed for the input redirection.
    ASSERT_EQ(0, qf_test::run_program({"sh", "-c", "transicc -n -i\"$0\" -o*Lab < \"$1\"", out, patches},
                                      &lab))
        << lab;
    // The L* of each converted patch: the lines of three numbers after the program's banner.
    std::vector<double> L;
    size_t at = 0;
    while (at < lab.size()) {
        const size_t end = lab.find('\n', at);
        // A last line without a newline has no end position; it is taken up to the end of the
        // text, and the step below then ends the loop.
        const std::string line = lab.substr(at, end == std::string::npos ? std::string::npos : end - at);
        double l, a, b;
        char rest;
        // The extra %c catches text after the numbers. "97.1 0.2 -1.3" gives 3 and is taken, "97.1
        // 0.2 -1.3 x" gives 4 and is skipped, and a line that starts with a word gives 0.
        if (std::sscanf(line.c_str(), "%lf %lf %lf %c", &l, &a, &b, &rest) == 3)
            L.push_back(l);
        at = end == std::string::npos ? lab.size() : end + 1;
    }
    // Exactly two values are required, so the two reads below stay in range and an extra line of
    // numbers is noticed.
    ASSERT_EQ(2u, L.size()) << lab;
    const double L1 = L[0], L2 = L[1];
    // The results follow the order of the patches, white first. The limits are wide because they
    // check that light and dark are the right way round, not the exact colours.
    EXPECT_GT(L1, 90.0) << lab;
    EXPECT_LT(L2, 40.0) << lab;
}

// Uses "Proof", whose data file in the fixture has a patch line but no Numdata. The failure must
// show in the message and the log with the same code.
TEST_F(profiles_edit_test, a_failed_export_is_reported_and_leaves_no_file)
{
    modal_script script;
    open_dialog();
    choose("Proof");
    const std::string out = env_->path("proof.icc");
    files_ = {out};
    child<QPushButton>("button_profiles_export")->click();
    ASSERT_EQ(1u, script.boxes.size());
    EXPECT_EQ(QMessageBox::Critical, script.boxes[0].icon);
    EXPECT_EQ("Error: the ICC profile could not be written to '" + out + "' (error code -999).",
              script.boxes[0].text);
    // A failed export must not leave a partly written file that could be mistaken for a usable
    // profile.
    EXPECT_FALSE(qf_test::exists(out));
    EXPECT_NE(std::string::npos, env_->log().find("ICC export to " + out + " failed (-999)"));
    // No name chosen: nothing is written and nothing shown.
    script.boxes.clear();
    // The one path was used by the first export, so the chooser now returns an empty name.
    child<QPushButton>("button_profiles_export")->click();
    EXPECT_TRUE(script.boxes.empty());
}

} // namespace
