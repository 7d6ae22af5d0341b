// Tests of the printer profiles dialog on a real store: its texts from the locale file and
// without it, the process's codec left alone, the profile list and the data table of every kind
// of profile with the buttons it enables, a black-only printer, a printer without utility
// pages, the tab order and the manual topics.
#include "composer/dialogs/profiles_fixture.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCodec>

#include <algorithm>
#include <chrono>
#include <thread>

#include "dialogs/config_strings.h"
#include "dialogs/new_profile_wizard.h"
#include "dialogs/profile_charts.h"
#include "prefs/configfile_class.h"
#include "support/support.h"
#include "ui_addColorSpace.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "system/os_class.h"

namespace {

using qf_test::modal_script;

// The rows of a table as "label=value" lines.
std::vector<std::string> table_rows(QTableWidget *t)
{
    std::vector<std::string> rows;
    for (int r = 0; r < t->rowCount(); r++) {
        std::string line;
        for (int c = 0; c < t->columnCount(); c++) {
            // A cell without an item gives "-", so it can be told from a cell whose item has an
            // empty text.
            QTableWidgetItem *item = t->item(r, c);
            line += (c ? "=" : "") + (item ? item->text().toStdString() : std::string("-"));
        }
        rows.push_back(line);
    }
    return rows;
}

// Adds a readout of the profile buttons to the common fixture. The fixtures for an empty profile
// list and for a black-only printer derive from it, so their tests can call buttons() as well.
class profiles_dialog_test : public qf_test::profiles_test {
protected:
    // Which of the profile buttons are enabled (E), visible (V): "delete:EV rename:EV ...".
    std::string buttons()
    {
        std::string out;
        // Each name must start with "button_profiles_", because only the part after that prefix
        // goes into the result. The order here is the order of the expected strings in the tests.
        for (const char *name : {"button_profiles_delete", "button_profiles_rename",
                                 "button_profiles_print", "button_profiles_import",
                                 "button_profiles_verify", "button_profiles_export"}) {
            QPushButton *b = child<QPushButton>(name);
            // The prefix is 16 characters long, so name + 16 turns "button_profiles_delete" into
            // "delete". Visibility is asked relative to the dialog, so a button counts as visible
            // when it would show with the dialog, even if the dialog itself is hidden.
            out += std::string(out.empty() ? "" : " ") + (name + 16) + ":" +
                   (b->isEnabled() ? "E" : "-") + (b->isVisibleTo(dialog_.get()) ? "V" : "-");
        }
        return out;
    }
};

TEST_F(profiles_dialog_test, texts_from_the_locale_file_and_without_it)
{
    // Taken before the dialog is opened, so that the comparison below covers everything its init
    // does.
    QTextCodec *before = QTextCodec::codecForLocale();
    modal_script script;
    ProfilePrefs &d = open_dialog();
    ASSERT_EQ(0, init_result_);
    // The dialog converts for itself: the process's codec stays.
    EXPECT_EQ(before, QTextCodec::codecForLocale());
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.isModal());
    EXPECT_EQ("YY Profile", d.windowTitle().toStdString());
    auto *tabs = child<QTabWidget>("tabProfiles");
    EXPECT_EQ("Druckerprofile", tabs->tabText(0).toStdString());
    EXPECT_EQ("Farbräume", tabs->tabText(1).toStdString());
    EXPECT_EQ(0, tabs->currentIndex());
    EXPECT_EQ("Profil wählen:", child<QLabel>("label_profiles_choose")->text().toStdString());
    EXPECT_EQ("Neues Profil", child<QPushButton>("button_profiles_new")->text().toStdString());
    EXPECT_EQ("Handbuch öffnen", child<QPushButton>("button_profiles_help")->toolTip().toStdString());
    EXPECT_EQ("Drucker: Test TIFF",
              child<QLabel>("label_profiles_printername")->text().toStdString());
    EXPECT_EQ("Print Color Chart", child<QPushButton>("button_profiles_print")->text().toStdString());
    EXPECT_TRUE(script.boxes.empty());

    // A loaded file without the sections: the form's texts and the table's defaults, both
    // logged.
    const std::string bare = env_->path("bare.loc");
    // The file is valid and can be loaded, but it has neither of the two sections the dialog looks
    // up. This is a different case from having no file loaded, which comes last in this test.
    ASSERT_TRUE(qf_test::write_file(bare, "[quillforge_locale]\nLanguage=zz\n"));
    localefile_class without;
    ASSERT_EQ(0, without.open_path(bare.c_str()));
    // The log is emptied first, so the two messages looked for below can only come from this
    // opening.
    env_->clear_log();
    open_dialog(&without);
    EXPECT_EQ("Tintwell Profiles", dialog_->windowTitle().toStdString());
    // Looked up again, as the earlier pointer was taken from the dialog opened before this one.
    tabs = child<QTabWidget>("tabProfiles");
    EXPECT_EQ("Printer Profiles", tabs->tabText(0).toStdString());
    EXPECT_EQ("Color Spaces", tabs->tabText(1).toStdString());
    EXPECT_EQ("Choose Profile:", child<QLabel>("label_profiles_choose")->text().toStdString());
    EXPECT_EQ("Printer: Test TIFF",
              child<QLabel>("label_profiles_printername")->text().toStdString());
    EXPECT_NE(std::string::npos, env_->log().find("locale section 'profile_widgets' not found"))
        << env_->log();
    EXPECT_NE(std::string::npos, env_->log().find("locale section 'xqfconfig_strings' not found"));
    without.close();
    // No file loaded at all: every lookup gives its default, the tabs the two tab names.
    localefile_class none;
    // With a file that lacks the sections the title was "Tintwell Profiles", the form's own text.
    // Here it is "Tintwell profiles", the default passed to the lookup. The small letter is what
    // tells the two paths apart, while "Color Spaces" is the same in both.
    open_dialog(&none);
    EXPECT_EQ("Tintwell profiles", dialog_->windowTitle().toStdString());
    tabs = child<QTabWidget>("tabProfiles");
    EXPECT_EQ("Printer profiles", tabs->tabText(0).toStdString());
    EXPECT_EQ("Color Spaces", tabs->tabText(1).toStdString());
    // The string table is shared and not part of the dialog. After the first opening filled it
    // from a German file, this shows that a later opening puts the defaults back.
    EXPECT_EQ("Profile name:", config_strings.get(149));
}

// A printer whose configuration name holds markup characters and is too long for the label.
class profiles_named_printer : public qf_test::profiles_test {
protected:
    void SetUp() override
    {
        // Set before the base SetUp runs, so that the printer it prepares already has this name.
        config_name_ = "Lab <b>A</b> & co, a very long name of forty and more characters";
        profiles_test::SetUp();
    }
};

TEST_F(profiles_named_printer, shows_the_configuration_name_as_text)
{
    open_dialog();
    const std::string label = child<QLabel>("label_profiles_printername")->text().toStdString();
    // The name is cut to 40 characters first, which ends at the "f" of "forty", and escaped
    // afterwards. The other order would count "&lt;" as four characters, cut the name much earlier
    // and could split an entity. Escaped, the tags appear as letters and do not make the "A" bold.
    EXPECT_EQ("Drucker: Lab &lt;b&gt;A&lt;/b&gt; &amp; co, a very long name of f", label);
}

TEST_F(profiles_dialog_test, profile_list_and_data_of_each_kind_of_profile)
{
    modal_script script;
    ProfilePrefs &d = open_dialog();
    auto *combo = child<QComboBox>("ComboProfiles");
    // Only the user profiles, the choice index as data.
    std::vector<std::string> names;
    for (int i = 0; i < combo->count(); i++)
        names.push_back(combo->itemText(i).toStdString());
    EXPECT_EQ(std::vector<std::string>({"Gloss", "Shop <b>ICC</b>", "Proof", "Bare", "Copy done",
                                        "Copy open"}),
              names);
    EXPECT_EQ(1000, store->get_item_id(QFI_PAPER));
    // The entry's data is the index among the choices of QFI_PAPER, not the id. The id of the same
    // profile is 1000, so the two numbers must not be mixed up.
    EXPECT_EQ(store->get_item_value(QFI_PAPER), combo->currentData().toInt());
    // The quality names are read from the store, so the expected rows do not depend on how the
    // printer description words them.
    const std::string quality1 = store->get_itemval_key(QFI_QUALITY, 1);
    const std::string quality2 = store->get_itemval_key(QFI_QUALITY, 2);
    const std::string quality0 = store->get_itemval_key(QFI_QUALITY, 0);
    // An empty key would let the row "Quality=" pass without a quality being shown.
    ASSERT_FALSE(quality1.empty());
    // This label ends in a colon of its own, and the "=" is the separator that table_rows() puts
    // between the columns.
    const std::string head = "Profilname:=";
    // A profile with its own data gives 13 rows. A copy of another paper gives 7, as it has no
    // rows for paper class, ink limit, manufacturers, paper and ink. Export is enabled only for
    // the three profiles that have colour data. Print is enabled for "Bare" too, since printing a
    // chart is how its missing data is obtained, but not for copies.
    const struct {
        const char *name;
        std::vector<std::string> rows;
        // In the form buttons() returns: "print:-V" is a visible but disabled button, "verify:E-"
        // an enabled but hidden one.
        const char *buttons;
    } cases[] = {
        {"Gloss",
         {head + "Gloss", "Status=vollständig", "Cartridge=RGB image", "Quality=" + quality1,
          "Paper class=glossy", "Ink limit=250", "Color data=Morvaly profile (universal)",
          "Driver=Image_TIFF", "User=ann", "Paper manufacturer=Mill", "Paper=Gloss 260",
          "Ink manufacturer=InkCo", "Ink=Dye"},
         "delete:EV rename:EV print:EV import:EV verify:E- export:EV"},
        {"Shop <b>ICC</b>",
         {head + "Shop <b>ICC</b>", "Status=vollständig", "Cartridge=RGB image",
          "Quality=" + quality1, "Paper class=glossy", "Ink limit=250",
          "Color data=ICC-File (Shop <i>RGB</i>)", "Driver=Image_TIFF", "User=ann",
          "Paper manufacturer=Mill", "Paper=Shop paper", "Ink manufacturer=InkCo", "Ink=Dye"},
         "delete:EV rename:EV print:EV import:EV verify:E- export:EV"},
        {"Proof",
         {head + "Proof", "Status=vollständig", "Cartridge=RGB image", "Quality=" + quality1,
          "Paper class=glossy", "Ink limit=250", "Color data=Morvaly profile (proof/corvex)",
          "Driver=Image_TIFF", "User=ann", "Paper manufacturer=Mill", "Paper=Proof paper",
          "Ink manufacturer=InkCo", "Ink=Dye"},
         "delete:EV rename:EV print:EV import:EV verify:E- export:EV"},
        {"Bare",
         {head + "Bare", "Status=incomplete - needs color chart data", "Cartridge=RGB image",
          "Quality=" + quality1, "Paper class=glossy", "Ink limit=250",
          "Color data=not available", "Driver=Image_TIFF", "User=ann", "Paper manufacturer=Mill",
          "Paper=Bare paper", "Ink manufacturer=InkCo", "Ink=Dye"},
         "delete:EV rename:EV print:EV import:EV verify:E- export:E-"},
        {"Copy done",
         {head + "Copy done", "Status=vollständig", "Cartridge=RGB image", "Quality=" + quality2,
          "Color data=copy of paper 'glossy'", "Driver=Image_TIFF", "User=bob"},
         "delete:EV rename:EV print:-V import:EV verify:E- export:E-"},
        {"Copy open",
         {head + "Copy open", "Status=unknown", "Cartridge=RGB image", "Quality=" + quality0,
          "Color data=copy of paper 'glossy'", "Driver=Image_TIFF", "User=bob"},
         "delete:EV rename:EV print:-V import:EV verify:E- export:E-"},
    };
    auto *table = child<QTableWidget>("table_profiledata");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int index = combo->findText(QString::fromUtf8(c.name));
        // findText gives -1 for a missing name, and setting that index would clear the selection,
        // so the test stops here.
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        // Qt emits activated only when the user picks an entry, not for setCurrentIndex, so the
        // test emits it to run the dialog's handler.
        emit combo->activated(index);
        // Picking a profile also selects it in the store, where the other actions of the dialog
        // find it.
        EXPECT_EQ(combo->itemData(index).toInt(), store->get_item_value(QFI_PAPER));
        EXPECT_EQ(c.rows, table_rows(table));
        EXPECT_EQ(c.buttons, buttons());
        EXPECT_EQ("Profile data:", table->horizontalHeaderItem(0)->text().toStdString());
        EXPECT_FALSE(table->verticalHeader()->isVisibleTo(&d));
        EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
        EXPECT_EQ(QAbstractItemView::NoSelection, table->selectionMode());
        EXPECT_TRUE(table->alternatingRowColors());
    }
    // A built-in paper: its name and type only.
    d.showProfileData(0);
    // Choice 0 is not in the combo box, so it is shown by a direct call. The table must shrink to
    // these two rows, with none left from "Copy open", the last case of the loop.
    EXPECT_EQ(std::vector<std::string>({head + store->get_itemval_text(QFI_PAPER, 0),
                                        "Type=Tintwell built in profile"}),
              table_rows(table));
    // showProfileData() does more than fill the table: it also makes the paper it shows the
    // selected one in the store.
    EXPECT_EQ(0, store->get_item_id(QFI_PAPER));
    EXPECT_TRUE(script.boxes.empty());
}

TEST_F(profiles_dialog_test, the_list_keeps_the_selected_profile)
{
    ProfilePrefs &d = open_dialog();
    auto *combo = child<QComboBox>("ComboProfiles");
    const int index = combo->findText(QStringLiteral("Bare"));
    combo->setCurrentIndex(index);
    // Makes "Bare" the store's selected paper, which is what fillCombo() goes by below.
    emit combo->activated(index);
    const int bare = store->get_item_value(QFI_PAPER);
    // Fills the list anew. The entry to select is found through the store's paper, so the user's
    // choice survives a refill.
    d.fillCombo(combo, ProfilePrefs::kind_user_profiles);
    EXPECT_EQ("Bare", combo->currentText().toStdString());
    EXPECT_EQ(bare, combo->currentData().toInt());
    // The ids follow the list from 1000 on: Gloss 1000, Shop 1001, Proof 1002 and Bare 1003.
    EXPECT_EQ(1003, store->get_item_id(QFI_PAPER));
    // A built-in paper selected: the first user profile instead, and the store follows.
    store->set_item_id(QFI_PAPER, 0);
    d.fillCombo(combo, ProfilePrefs::kind_user_profiles);
    EXPECT_EQ("Gloss", combo->currentText().toStdString());
    EXPECT_EQ(1000, store->get_item_id(QFI_PAPER));
    // The data table was refreshed by fillCombo() itself, as no activated signal was emitted after
    // the refill.
    EXPECT_EQ("Profilname:=Gloss", table_rows(child<QTableWidget>("table_profiledata"))[0]);
}

class profiles_without_user_profiles : public profiles_dialog_test {
protected:
    void SetUp() override
    {
        // Only the header of the list, with no profile and no colour space. It has to be set
        // before the base SetUp.
        profile_list_ = "[Quillforge_Profile_List]\n";
        profiles_dialog_test::SetUp();
    }
};

TEST_F(profiles_without_user_profiles, leave_the_buttons_off)
{
    modal_script script;
    open_dialog();
    EXPECT_EQ(0, child<QComboBox>("ComboProfiles")->count());
    EXPECT_EQ(0, child<QTableWidget>("table_profiledata")->rowCount());
    // With nothing to act on, even import is disabled. Verify and export are hidden as well.
    EXPECT_EQ("delete:-V rename:-V print:-V import:-V verify:-- export:--", buttons());
    EXPECT_EQ(0, child<QTableWidget>("table_colorSpaces")->rowCount());
    EXPECT_TRUE(script.boxes.empty());
}

class profiles_black_printer : public profiles_dialog_test {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which prepares the printer.
        black_only_ = true;
        profiles_dialog_test::SetUp();
    }
};

TEST_F(profiles_black_printer, shows_the_colour_spaces_and_then_the_warning)
{
    // Read before the dialog opens, so the last check can show that init leaves the cartridge
    // selection as it was.
    const int cartridge = store->get_item_value(QFI_CARTRIDGE);
    modal_script script;
    open_dialog();
    // The box comes while init runs; the dialog is shown by then.
    ASSERT_EQ(1u, script.boxes.size());
    EXPECT_EQ(QMessageBox::Warning, script.boxes[0].icon);
    EXPECT_EQ("Tintwell", script.boxes[0].title);
    EXPECT_EQ("The selected printer is only a black&white printer. Color profiling does only "
              "work with color printers.",
              script.boxes[0].text);
    auto *tabs = child<QTabWidget>("tabProfiles");
    // The page of the printer profiles is disabled, and the dialog turns to the colour spaces at
    // index 1, which do not depend on the printer having colour.
    EXPECT_FALSE(child<QWidget>("tab1")->isEnabled());
    EXPECT_EQ(1, tabs->currentIndex());
    EXPECT_EQ(cartridge, store->get_item_value(QFI_CARTRIDGE));
}

TEST_F(profiles_black_printer, warns_only_once_the_dialog_is_visible)
{
    // The dialog is built by hand here, because the script needs its pointer before init runs. It
    // is a child of parent_ and also held by dialog_, so it has to be deleted before the parent.
    parent_.reset(new QWidget());
    dialog_.reset(new ProfilePrefs(parent_.get()));
    // Given the dialog, the script notes for each box whether the dialog was visible at that
    // moment.
    modal_script script(dialog_.get());
    ASSERT_EQ(0, dialog_->init(store, 0, &yy));
    ASSERT_EQ(1u, script.boxes.size());
    EXPECT_TRUE(script.boxes[0].dialog_visible);
}

TEST_F(profiles_dialog_test, a_printer_without_utility_pages_prints_no_chart)
{
    modal_script script;
    ProfilePrefs &d = open_dialog();
    EXPECT_TRUE(child<QPushButton>("button_profiles_print")->isEnabled());
    // The printer has a page for 103 but none for 107, so both results of the search are seen
    // before the pages are taken away.
    EXPECT_GE(d.findChartPage(103), 0);
    EXPECT_EQ(-1, d.findUtilityPage(107));
    // Without pages: the warning, and no page, so nothing to print.
    d.utility()->test_page_count = 0;
    d.utility()->chart_count = 0;
    // Both counts have to be zero for the page count to become zero.
    ASSERT_EQ(0, d.utility()->get_page_count());
    // The search itself raises the warning, so this call accounts for the first box.
    EXPECT_EQ(-1, d.findChartPage(103));
    ASSERT_EQ(1u, script.boxes.size());
    EXPECT_EQ("choose_control: no controls available", script.boxes[0].text);
    d.showProfileData(store->get_item_value(QFI_PAPER));
    EXPECT_FALSE(child<QPushButton>("button_profiles_print")->isEnabled());
    // showProfileData() searches for the chart page again to decide about the print button, which
    // brings the second box.
    EXPECT_EQ(2u, script.boxes.size());
}

TEST_F(profiles_dialog_test, boxes_show_names_from_files_as_plain_text)
{
    modal_script script;
    // The question is answered with Cancel, so the profile is not deleted.
    script.answers = {QMessageBox::Cancel};
    open_dialog();
    auto *combo = child<QComboBox>("ComboProfiles");
    const int index = combo->findText(QStringLiteral("Shop <b>ICC</b>"));
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    child<QPushButton>("button_profiles_delete")->click();
    ASSERT_EQ(1u, script.boxes.size());
    EXPECT_EQ("Profil 'Shop <b>ICC</b>' löschen?", script.boxes[0].text);
    // The name stands unescaped in the text, so the box must use plain text. With automatic
    // detection Qt could take the tags for formatting.
    EXPECT_EQ(Qt::PlainText, script.boxes[0].format);
}

TEST_F(profiles_dialog_test, tab_order)
{
    open_dialog();
    // Only these nine are compared. Other widgets may stand between them without failing the test.
    const std::vector<std::string> chain = {
        "tabProfiles", "ComboProfiles", "button_profiles_new", "table_profiledata",
        "table_colorSpaces", "button_colorspace_remove", "button_colorspace_add",
        "button_profiles_help", "button_profiles_exit"};
    QWidget *first = child<QWidget>("tabProfiles");
    std::vector<std::string> built;
    QWidget *w = first;
    // The focus chain is a ring, so the walk ends when it is back at its start. The limit of 100
    // names ends it if it never gets there.
    do {
        const QString name = w->objectName();
        // Leaves out widgets that cannot take the focus, unnamed ones, and Qt's internal children,
        // whose names begin with "qt_".
        if (w->focusPolicy() != Qt::NoFocus && !name.isEmpty() &&
            !name.startsWith(QLatin1String("qt_")))
            built.push_back(name.toStdString());
        w = w->nextInFocusChain();
    } while (w && w != first && built.size() < 100);
    // The listed widgets follow each other in that order; the others keep their places.
    std::vector<std::string> listed;
    for (const std::string &name : built)
        if (std::find(chain.begin(), chain.end(), name) != chain.end())
            listed.push_back(name);
    // Equal only if all nine were met, each once and in this order.
    EXPECT_EQ(chain, listed);

    // The rename and colour space dialog's form: its entries, then its buttons.
    QDialog form;
    Ui_addColorSpace ui;
    ui.setupUi(&form);
    std::vector<QWidget *> focusable;
    w = ui.entry_colorspace_name;
    do {
        if (w->focusPolicy() != Qt::NoFocus)
            focusable.push_back(w);
        w = w->nextInFocusChain();
    } while (w && w != ui.entry_colorspace_name && focusable.size() < 10);
    // Guards the access to index 2 below. Index 0 is the colour space entry the walk starts from.
    ASSERT_GE(focusable.size(), 3u);
    EXPECT_EQ(ui.entry_profilename, focusable[1]);
    // Which button comes first in the box depends on the platform's style, so any button of the
    // box is accepted.
    EXPECT_TRUE(ui.buttonBox->isAncestorOf(focusable[2])) << focusable[2]->objectName().toStdString();
}

TEST_F(profiles_dialog_test, new_profile_opens_the_wizard_built_once)
{
    modal_script script;
    ProfilePrefs &d = open_dialog();
    const std::string before = profile_list();
    // The wizard does not exist until the button is first clicked.
    EXPECT_EQ(nullptr, d.wizard());
    child<QPushButton>("button_profiles_new")->click();
    ASSERT_NE(nullptr, d.wizard());
    QDialog *first = d.wizard()->dialog();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(&d, first->parentWidget());
    child<QPushButton>("button_profiles_new")->click();
    EXPECT_EQ(first, d.wizard()->dialog());
    // Both clicks ran the dialog, though it was built only once.
    EXPECT_EQ(2, script.dialogs);
    // Cancelled: nothing created, the profile shown before still shown.
    EXPECT_EQ(before, profile_list());
    EXPECT_EQ("Gloss", child<QComboBox>("ComboProfiles")->currentText().toStdString());
}

TEST_F(profiles_dialog_test, print_color_chart_opens_the_chart_dialog_of_the_shown_profile)
{
    modal_script script;
    std::vector<std::string> met;
    // Notes which dialog came up, its parent and its headline, then rejects it. Without the reject
    // the modal dialog would keep click() from returning.
    script.on_dialog = [&met](QDialog *d) {
        auto *headline = d->findChild<QLabel *>("text_printchart_headline");
        met.push_back(d->objectName().toStdString() + " parent=" +
                      (d->parentWidget() ? d->parentWidget()->objectName().toStdString() : "-") +
                      " " + (headline ? headline->text().toStdString() : "-"));
        d->reject();
    };
    ProfilePrefs &d = open_dialog();
    const std::string before = profile_list();
    EXPECT_EQ(nullptr, d.charts());
    auto *combo = child<QComboBox>("ComboProfiles");
    // "Gloss" comes twice, so going back to it shows that the headline follows the current profile
    // and does not keep the one before.
    const struct {
        const char *profile;
        // The "<" after the closing quote belongs to the headline's markup, so the whole name must
        // end there.
        const char *shown;
    } cases[] = {
        {"Gloss", "'Gloss'<"},
        {"Bare", "'Bare'<"},
        {"Gloss", "'Gloss'<"},
    };
    profile_charts *first = nullptr;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.profile);
        const int index = combo->findText(QString::fromUtf8(c.profile));
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        // Cleared for each round, so met[0] is the dialog of this click.
        met.clear();
        child<QPushButton>("button_profiles_print")->click();
        ASSERT_NE(nullptr, d.charts());
        if (!first)
            first = d.charts();
        // The chart object is made at the first click and used again for later profiles.
        EXPECT_EQ(first, d.charts());
        ASSERT_EQ(1u, met.size());
        // Position 0 means that the recorded line starts with this text, which fixes both the
        // dialog and its parent.
        EXPECT_EQ(0u, met[0].find("printChart parent=" + d.objectName().toStdString() + " "))
            << met[0];
        EXPECT_NE(std::string::npos, met[0].find(c.shown)) << met[0];
    }
    // Cancelled: no box, nothing written.
    EXPECT_EQ(0u, script.boxes.size());
    EXPECT_EQ(before, profile_list());
}

TEST_F(profiles_dialog_test, verify_shows_for_a_printer_driven_by_the_systems_driver)
{
    // The configuration driven by the system's driver, described by the image printer's
    // description (the other tests show the verify button hidden).
    make_system_driver_printer();
    open_dialog();
    // The condition the test rests on. If the store did not report the redirected description, the
    // visible button would prove nothing.
    ASSERT_EQ(1, store->get_item_value(QFI_DESCRIPTIONREDIRECTED));
    auto *verify = child<QPushButton>("button_profiles_verify");
    EXPECT_TRUE(verify->isVisibleTo(dialog_.get()));
    EXPECT_TRUE(verify->isEnabled());
    // Its slot does nothing.
    const std::string before = profile_list();
    verify->click();
    EXPECT_EQ(before, profile_list());
}

TEST_F(profiles_dialog_test, close_hides_and_keeps_the_dialog)
{
    ProfilePrefs &d = open_dialog();
    ASSERT_TRUE(d.isVisible());
    child<QPushButton>("button_profiles_exit")->click();
    // The dialog is hidden but not deleted, so the reference d can still be used here.
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(QDialog::Rejected, d.result());
}

TEST_F(profiles_dialog_test, help_opens_the_manual_at_the_tabs_topic)
{
    ASSERT_TRUE(qf_test::install_recording_browser(env_));
    open_dialog();
    auto *tabs = child<QTabWidget>("tabProfiles");
    for (int tab : {0, 1}) {
        tabs->setCurrentIndex(tab);
        child<QPushButton>("button_profiles_help")->click();
        // Waits for one line after the first click and two after the second, before the tab
        // changes. This keeps the lines in the order of the clicks.
        qf_test::recorded_browser_lines(env_, size_t(tab + 1));
    }
    const std::string log = qf_test::read_file(env_->path("browser.log"));
    // Topics 20 and 21: pages 26 and 33 of the English manual.
    EXPECT_NE(std::string::npos, log.find("Quillforge_Manual.pdf?page=26#page=26\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Quillforge_Manual.pdf?page=33#page=33\n")) << log;
    // Tab 0 was asked first, so its page must come first in the log.
    EXPECT_LT(log.find("page=26"), log.find("page=33"));
}

} // namespace
