// Tests of the new profile wizard on a real store and printer utility: its pages and buttons,
// the check of the names, the summary, the ink limit entries, the first page of a printer
// driven by the system's driver, the cartridge, paper class and quality chain, the profile
// created or not created, and the ink limit test row through the command runner.
#include "composer/dialogs/dialogs_control_fixture.h"
#include "composer/dialogs/modal_answers.h"
#include "composer/dialogs/profile_host_standin.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "dialogs/new_profile_wizard.h"
#include "prefs/pref_items.h"
#include "prefs/configfile_class.h"
#include "prefs/prefs_class.h"
#include "support/support.h"
#include "support/result_codes.h"
#include "system/os_class.h"

namespace {

using qf_test::modal_answers;

class new_profile_wizard_test : public qf_test::dialogs_control_test {
protected:
    // A driver for printers driven by the system's own driver, described like the image
    // printer.
    void prepare_share() override
    {
        // Has to come first: the lines below read printers.lst and the image printer's description
        // from the share it prepares.
        qf_test::dialogs_control_test::prepare_share();
        const std::string printers = env_->path("share/printers/");
        // The new section is appended to the list, so the printers already in it stay available.
        ASSERT_TRUE(qf_test::write_file(printers + "printers.lst",
                                        qf_test::read_file(printers + "printers.lst") +
                                            "\n[Universal_Windows]\nNumber=99\n"));
        ASSERT_TRUE(qf_test::write_file(printers + "Universal_Windows.qfp",
                                        qf_test::read_file(printers + "Image_TIFF.qfp")));
    }
    void SetUp() override
    {
        // A fatal failure in the base's SetUp returns from that function alone, so it is tested
        // here before its store and environment are used.
        qf_test::dialogs_control_test::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(qf_test::install_test_locale(env_));
        // The locale file is opened before the host gets its address and the wizard is built,
        // because the wizard takes its texts from it.
        ASSERT_EQ(0, xx.open("xx", 0));
        host = std::make_unique<qf_test::profile_host_standin>(store, &xx, &ctl_);
        wizard = std::make_unique<new_profile_wizard>(host.get());
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the wizard was given the host, and the host
        // the locale file and the base's control.
        wizard.reset();
        host.reset();
        xx.close();
        qf_test::dialogs_control_test::TearDown();
    }
    // Runs the wizard with the steps done inside its modal run, while the answers close the
    // boxes it opens: the result of run.
    int run(const std::function<void(QDialog *)> &steps, modal_answers *answers = nullptr)
    {
        modal_answers own;
        (void)(answers ? *answers : own);
        // A zero timer fires once an event loop runs, which here is the modal loop of
        // wizard->run() below. That is why the dialog can be expected to be visible already.
        QTimer::singleShot(0, [&] {
            QDialog *d = wizard->dialog();
            ASSERT_NE(nullptr, d);
            ASSERT_TRUE(d->isVisible());
            steps(d);
            // The steps may have closed it already.
            if (d->isVisible())
                d->reject();
        });
        // Returns after the dialog has closed, so the local variables the queued steps refer to
        // are still alive while they run.
        return wizard->run();
    }
    // Makes a profile named name with the wizard, its entries filled and both pages passed:
    // the result of run.
    int create_profile(const char *name)
    {
        // The first Next leads from page 0 to page 1, the second passes the check of the names and
        // reaches the summary, where OK creates the profile.
        return run([&](QDialog *d) {
            fill_entries(d);
            // Set after fill_entries, which would put its own profile name over this one.
            child<QLineEdit>(d, "entry_color_profilename")->setText(name);
            press(d, "button_color_continue");
            press(d, "button_color_continue");
            press(d, "button_color_ok");
        });
    }
    template <class T> static T *child(QDialog *d, const char *name)
    {
        // The search goes through all descendants, so a widget is found by its object name
        // whichever page it sits on.
        T *w = d->findChild<T *>(name);
        EXPECT_NE(nullptr, w) << name;
        return w;
    }
    // A click on a disabled button does nothing, so a test can press one to show that the page
    // stays.
    static void press(QDialog *d, const char *name) { child<QPushButton>(d, name)->click(); }
    // The entry named by skip is left empty; with nullptr all six are filled. Names and texts
    // belong together by index.
    static void fill_entries(QDialog *d, const char *skip = nullptr)
    {
        const char *names[] = {"entry_color_profilename", "entry_color_user",
                               "entry_color_manufacturer", "entry_color_product",
                               "entry_color_inkmanufacturer", "entry_color_inkproduct"};
        const char *texts[] = {"Fine Art Matte", "Ada", "Papierwerk", "Matte 230",
                               "Inkworks", "Pigment K3"};
        for (int i = 0; i < 6; i++)
            child<QLineEdit>(d, names[i])->setText(skip && !std::strcmp(skip, names[i]) ? ""
                                                                                        : texts[i]);
    }
    static int stacked_page(QDialog *d)
    {
        // The page the form really displays, which tests compare with the number the wizard keeps
        // in current_page.
        return child<QStackedWidget>(d, "stacked_newprofile")->currentIndex();
    }
    // The buttons as bits: 1 OK shown, 2 Cancel shown, 4 Back enabled, 8 Next shown.
    static int buttons(QDialog *d)
    {
        // isVisibleTo asks whether the button would show if the dialog did, so the bits do not
        // depend on the dialog's own visibility. The first page gives 2 + 8 = 10, the second 2 + 4
        // + 8 = 14 and the summary 1 + 2 + 4 = 7.
        return (child<QPushButton>(d, "button_color_ok")->isVisibleTo(d) ? 1 : 0) |
               (child<QPushButton>(d, "button_color_cancel")->isVisibleTo(d) ? 2 : 0) |
               (child<QPushButton>(d, "button_color_back")->isEnabled() ? 4 : 0) |
               (child<QPushButton>(d, "button_color_continue")->isVisibleTo(d) ? 8 : 0);
    }
    static std::string label(QDialog *d, const char *name)
    {
        return child<QLabel>(d, name)->text().toStdString();
    }

    // Declared before host and wizard, so it is destroyed after both of them.
    localefile_class xx;
    std::unique_ptr<qf_test::profile_host_standin> host;
    std::unique_ptr<new_profile_wizard> wizard;
};

TEST_F(new_profile_wizard_test, pages_and_their_buttons)
{
    run([&](QDialog *d) {
        // Every run starts at the first page, whichever page the form makes current.
        EXPECT_EQ(0, stacked_page(d));
        EXPECT_EQ(0, wizard->current_page());
        EXPECT_EQ(10, buttons(d));
        // Numbers above 2 show the summary page and -1 the first page, in both cases with OK,
        // Cancel and Next hidden and Back disabled. The -1 follows 9, so it really has to move
        // from page 2 to page 0.
        const struct {
            int n, page, buttons;
        } cases[] = {{0, 0, 10}, {1, 1, 14}, {2, 2, 7}, {3, 2, 0}, {9, 2, 0}, {-1, 0, 0}};
        for (const auto &c : cases) {
            wizard->showWizardPage(c.n);
            EXPECT_EQ(c.page, stacked_page(d)) << c.n;
            EXPECT_EQ(c.buttons, buttons(d)) << c.n;
        }
        // The last case left the buttons hidden; page 0 is shown again so that Next can be used
        // below.
        wizard->showWizardPage(0);
        // Back on the first page stays there; Next and Back move by one.
        press(d, "button_color_back");
        EXPECT_EQ(0, wizard->current_page());
        press(d, "button_color_continue");
        EXPECT_EQ(1, wizard->current_page());
        EXPECT_EQ(14, buttons(d));
        press(d, "button_color_back");
        EXPECT_EQ(0, wizard->current_page());
        EXPECT_EQ(10, buttons(d));
        // Only the step to the summary is checked.
        for (int n : {-1, 0, 1, 3})
            EXPECT_TRUE(wizard->checkWizardPage(n)) << n;
    });
}

// The wizard's texts from its locale section, once, when it is first built; without the
// section the form's texts stay.
TEST_F(new_profile_wizard_test, texts_from_the_locale_file)
{
    // The second run uses the same wizard again, and the texts set at its construction must still
    // be there.
    for (int i = 0; i < 2; i++)
        run([&](QDialog *d) {
            EXPECT_EQ("Tintwell Printer Profiles", d->windowTitle().toStdString());
            EXPECT_EQ("Hilfe", child<QPushButton>(d, "button_color_help")->text().toStdString());
            EXPECT_EQ("Drucken", child<QPushButton>(d, "button_color_ok")->text().toStdString());
            EXPECT_EQ("Back", child<QPushButton>(d, "button_color_back")->text().toStdString());
        });
    // The bundled English file has no section for the wizard.
    localefile_class none;
    // Result 0 means that the file itself opens, so what follows depends on the missing section
    // and not on a missing file.
    ASSERT_EQ(0, none.open("en", 0));
    qf_test::profile_host_standin bare(store, &none, &ctl_);
    new_profile_wizard plain(&bare);
    // The run helper drives the fixture's wizard, so this second one gets its own queued steps.
    // They end with reject, as its run would otherwise not return.
    QTimer::singleShot(0, [&] {
        QDialog *d = plain.dialog();
        EXPECT_EQ("Dialog", d->windowTitle().toStdString());
        EXPECT_EQ("Help", child<QPushButton>(d, "button_color_help")->text().toStdString());
        d->reject();
    });
    EXPECT_EQ(0, plain.run());
    // The missing section leaves a line in the log, although the dialog works with the form's
    // texts.
    EXPECT_NE(std::string::npos, env_->log().find("locale section 'profiles2_widgets' not found"));
    none.close();
}

TEST_F(new_profile_wizard_test, help_opens_the_manual_at_the_wizards_topic)
{
    // Installed before the help button is pressed, so that the opened address is recorded.
    ASSERT_TRUE(qf_test::install_recording_browser(env_));
    run([&](QDialog *d) { press(d, "button_color_help"); });
    // The address carries the page twice, as query and as fragment. The line end in the expected
    // text keeps a longer number such as 300 from matching.
    const std::string log = qf_test::recorded_browser_lines(env_, 1);
    // Topic 23: page 30 of the English manual.
    EXPECT_NE(std::string::npos, log.find("Quillforge_Manual.pdf?page=30#page=30\n")) << log;
}

TEST_F(new_profile_wizard_test, an_empty_entry_keeps_the_second_page)
{
    // The object name of the entry left empty, and the field name the message has to show for it.
    const struct {
        const char *empty;
        const char *named;
    } cases[] = {{"entry_color_product", "Paper product name"},
                 {"entry_color_profilename", "New profile name"},
                 {"entry_color_inkproduct", "Ink product name"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.empty);
        // A new answerer for each case, so its list of boxes starts empty and the count of one
        // below belongs to this case.
        modal_answers answers;
        run([&](QDialog *d) {
            // The empty entry does not stop the first Next, which leads to page 1. The second Next
            // is refused with the warning, and both the wizard's number and the displayed page
            // stay at 1.
            fill_entries(d, c.empty);
            press(d, "button_color_continue");
            press(d, "button_color_continue");
            EXPECT_EQ(1, wizard->current_page());
            EXPECT_EQ(1, stacked_page(d));
        }, &answers);
        ASSERT_EQ(1u, answers.boxes.size());
        EXPECT_EQ(QMessageBox::Warning, answers.boxes[0].icon);
        EXPECT_EQ("Tintwell", answers.boxes[0].title);
        EXPECT_EQ(std::string("Error:\nNo data has been entered in field: '") + c.named + "'",
                  answers.boxes[0].text);
        // Cancel is the only button. The answerer finds no OK button on such a box and falls back
        // to one the box has.
        EXPECT_EQ(std::vector<std::string>{"Cancel"}, answers.boxes[0].buttons);
    }
}

TEST_F(new_profile_wizard_test, summary_of_both_pages)
{
    // Differs from the entry chosen below, so the summary has to show the choice in the box, 175,
    // and not this stored 250.
    store->set_item_value(QFI_PROFILEMAXINK, 250);
    run([&](QDialog *d) {
        // The entries start at 100 and rise by 25, so index 3 is 100 + 3 * 25 = 175.
        child<QComboBox>(d, "combo_inklimit")->setCurrentIndex(3);
        fill_entries(d);
        press(d, "button_color_continue");
        press(d, "button_color_continue");
        ASSERT_EQ(2, wizard->current_page());
        // Caption label, its text and the value expected beside it. The rows with nullptr depend
        // on the printer's lists and are compared with the combo boxes further down.
        const char *rows[][3] = {
            {"label_18", "New profile name:", "Fine Art Matte"},
            {"label_20", "User name:", "Ada"},
            {"label_21", "Paper manufacturer:", "Papierwerk"},
            {"label_22", "Paper product name:", "Matte 230"},
            {"label_23", "Ink manufacturer:", "Inkworks"},
            {"label_24", "Ink product name:", "Pigment K3"},
            {"label_25", "Ink saturation limit:", "175"},
            {"label_26", "Cartridge:", nullptr},
            {"label_27", "Paper class:", nullptr},
            {"label_28", "Quality:", nullptr},
        };
        // The value labels in the order of the rows above. The numbering is not regular: label_18
        // goes with label_19, but label_20 with label_29.
        const char *values[] = {"label_19", "label_29", "label_30", "label_31", "label_32",
                                "label_33", "label_34", "label_35", "label_36", "label_37"};
        for (int i = 0; i < 10; i++) {
            EXPECT_EQ(rows[i][1], label(d, rows[i][0])) << i;
            if (rows[i][2]) {
                EXPECT_EQ(rows[i][2], label(d, values[i])) << i;
            }
        }
        EXPECT_EQ(child<QComboBox>(d, "combo_cartridge")->currentText().toStdString(),
                  label(d, "label_35"));
        EXPECT_EQ(child<QComboBox>(d, "combo_paperclass")->currentText().toStdString(),
                  label(d, "label_36"));
        EXPECT_EQ(child<QComboBox>(d, "combo_quality")->currentText().toStdString(),
                  label(d, "label_37"));
    });
}

TEST_F(new_profile_wizard_test, ink_limit_entries)
{
    // Both lists run from 100 to 300. Steps of 25 give 200 / 25 + 1 = 9 entries, and the system
    // driver's steps of 10 give 21. The selected entry is the highest one not above the stored
    // value, so 190 selects 175 in the first list and 195 selects 190 in the second. Values
    // outside the range select the nearest end: 90 gives 100 and 350 gives 300.
    const struct {
        int system_driver, stored;
        int count;
        const char *current;
    } cases[] = {{0, 190, 9, "175"}, {0, 90, 9, "100"},  {0, 350, 9, "300"}, {0, 100, 9, "100"},
                 {0, 300, 9, "300"}, {1, 190, 21, "190"}, {1, 195, 21, "190"}, {1, 20, 21, "100"},
                 {1, 999, 21, "300"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.system_driver) + " " + std::to_string(c.stored));
        // The loop does not switch back to the first printer, so the rows of the system's driver
        // have to stay at the end of the table.
        if (c.system_driver)
            make_system_driver_printer();
        store->set_item_value(QFI_PROFILEMAXINK, c.stored);
        run([&](QDialog *d) {
            auto *box = child<QComboBox>(d, "combo_inklimit");
            ASSERT_EQ(c.count, box->count());
            EXPECT_EQ("100", box->itemText(0).toStdString());
            // The second entry tells the two step widths apart.
            EXPECT_EQ(c.system_driver ? "110" : "125", box->itemText(1).toStdString());
            EXPECT_EQ("300", box->itemText(c.count - 1).toStdString());
            EXPECT_EQ(c.current, box->currentText().toStdString());
        });
    }
}

// A printer driven by the system's own driver: the panel of that driver, no quality and no
// ink limit row, and Next stays disabled, so the wizard cannot leave its first page.
TEST_F(new_profile_wizard_test, system_driver_printer_stays_on_the_first_page)
{
    // Chosen before run, because the dialog arranges its first page for the printer that is
    // current then.
    make_system_driver_printer();
    run([&](QDialog *d) {
        const struct {
            const char *name;
            bool shown;
        } widgets[] = {{"frame_gdi", true},           {"button_winprinter_settings", true},
                       {"label_color_quality", false}, {"combo_quality", false},
                       {"button_color_inklimit", false}, {"combo_pagesize", false},
                       {"combo_inputfeed", false},    {"combo_icmmethod", false},
                       {"combo_borderless", false},   {"combo_cartridge", false},
                       {"combo_paperclass", true},    {"combo_inklimit", true}};
        for (const auto &w : widgets)
            EXPECT_EQ(w.shown, child<QWidget>(d, w.name)->isVisibleTo(d)) << w.name;
        EXPECT_FALSE(child<QPushButton>(d, "button_color_continue")->isEnabled());
        // Neither press may change the page: the first belongs to the driver's panel, and the
        // second meets a disabled button.
        press(d, "button_winprinter_settings");
        press(d, "button_color_continue");
        EXPECT_EQ(0, wizard->current_page());
        EXPECT_EQ(0, stacked_page(d));
        // The system driver's colour management starts at "None".
        EXPECT_EQ(1, store->get_item_value(QFI_AUXVALUE));
    });
}

// Paper classes follow the cartridge and qualities the paper class; the items follow every
// combo box at once.
TEST_F(new_profile_wizard_test, combo_boxes_set_their_items_and_refill)
{
    run([&](QDialog *d) {
        auto *cartridges = child<QComboBox>(d, "combo_cartridge");
        // The box lists the store's cartridges one to one, so an index in the box is also the
        // item's value in the store.
        ASSERT_EQ(store->get_item_count(QFI_CARTRIDGE), cartridges->count());
        ASSERT_GT(cartridges->count(), 1);
        EXPECT_TRUE(cartridges->isVisibleTo(d));
        for (int i = 0; i < cartridges->count(); i++)
            EXPECT_EQ(store->get_itemval_text(QFI_CARTRIDGE, i), cartridges->itemText(i).toStdString());
        // Drops the records made while the dialog was being filled, so that what follows shows the
        // refills of the next choice alone.
        host->fills.clear();
        // Setting the index in code does not send activated, which Qt keeps for a choice by the
        // user, so the test sends the signal itself.
        cartridges->setCurrentIndex(2);
        emit cartridges->activated(2);
        EXPECT_EQ(2, store->get_item_value(QFI_CARTRIDGE));
        // Compared as a whole list: the paper classes are refilled once, and no other fill is
        // recorded.
        EXPECT_EQ(std::vector<std::string>{"combo_paperclass:2"}, host->fills);
        // Back to the image cartridge, whose paper classes have qualities.
        emit cartridges->activated(0);
        // The box itself was not moved from index 2, so the value 0 comes from the index carried
        // by the signal.
        EXPECT_EQ(0, store->get_item_value(QFI_CARTRIDGE));
        host->fills.clear();
        auto *classes = child<QComboBox>(d, "combo_paperclass");
        // The class already selected is chosen again; even that refills the qualities.
        const int paper_class = classes->currentIndex();
        emit classes->activated(paper_class);
        EXPECT_EQ(paper_class, store->get_item_value(QFI_PROFILEPAPER));
        EXPECT_EQ(std::vector<std::string>{"combo_quality:4"}, host->fills);
        auto *qualities = child<QComboBox>(d, "combo_quality");
        ASSERT_GT(qualities->count(), 1);
        // A quality is shown with its key in parentheses, unlike a cartridge, which is shown by
        // its text alone.
        const std::string entry = std::string(store->get_itemval_text(QFI_QUALITY, 1)) + " (" +
                                  store->get_itemval_key(QFI_QUALITY, 1) + ")";
        EXPECT_EQ(entry, qualities->itemText(1).toStdString());
        host->fills.clear();
        // Nothing depends on these two items, so choosing one sets its value without a refill. The
        // empty list of fills at the end covers both.
        const struct {
            const char *combo;
            int item;
        } others[] = {{"combo_quality", QFI_QUALITY}, {"combo_inputfeed", QFI_FEED}};
        for (const auto &o : others) {
            emit child<QComboBox>(d, o.combo)->activated(1);
            EXPECT_EQ(1, store->get_item_value(o.item)) << o.combo;
        }
        // A negative selection changes nothing.
        emit child<QComboBox>(d, "combo_inputfeed")->activated(-1);
        // Still the 1 set by the loop above; -1 is how a combo box reports that nothing is
        // selected.
        EXPECT_EQ(1, store->get_item_value(QFI_FEED));
        EXPECT_TRUE(host->fills.empty());
    });
}

TEST_F(new_profile_wizard_test, ok_creates_the_profile)
{
    // Counted before the run. Indices start at 0, so this count is also the index the new profile
    // gets at the end of the list.
    const int papers = store->get_item_count(QFI_PAPER);
    const int result = run([&](QDialog *d) {
        // Index 4 is 100 + 4 * 25 = 200, the limit expected in the new profile below.
        child<QComboBox>(d, "combo_inklimit")->setCurrentIndex(4);
        fill_entries(d);
        press(d, "button_color_continue");
        press(d, "button_color_continue");
        press(d, "button_color_ok");
    });
    // 1 stands for a created profile, 0 for a cancelled run, and other values are the store's
    // error codes.
    EXPECT_EQ(1, result) << env_->log();
    ASSERT_EQ(papers + 1, store->get_item_count(QFI_PAPER));
    EXPECT_EQ(papers, store->get_item_value(QFI_PAPER));
    EXPECT_STREQ("Fine Art Matte", store->get_item_text(QFI_PAPER));
    EXPECT_GE(store->get_item_id(QFI_PAPER), 1000);
    // The new profile with its ink limit and texts, in the profile list too.
    EXPECT_EQ(200, store->get_item_value(QFI_PAPERMAXINK));
    // The texts are looked up in the list file; the item numbers serve to label a failure.
    const struct {
        int item;
        const char *text;
    } texts[] = {{QFI_PAPERUSERNAME, "Ada"},   {QFI_PAPERMAKER, "Papierwerk"},
                 {QFI_PAPERNAME, "Matte 230"}, {QFI_PAPERINKMAKER, "Inkworks"},
                 {QFI_PAPERINKNAME, "Pigment K3"}};
    // Read from the disk, so the texts are shown to have been written and not just kept in memory.
    const std::string list = qf_test::read_file(store->get_profiles_list_path(0));
    for (const auto &t : texts)
        EXPECT_NE(std::string::npos, list.find(t.text)) << t.item << "\n" << list;
    EXPECT_NE(std::string::npos, list.find("Fine Art Matte")) << list;
    // The profiles dialog shows it.
    ASSERT_FALSE(host->shown.empty());
    EXPECT_EQ(papers, host->shown.back());
    EXPECT_EQ(papers, host->shownProfileChoice());
}

// Cancel, or the window closed, leaves the list and selects the profile shown before.
TEST_F(new_profile_wizard_test, cancel_reselects_the_shown_profile)
{
    // Two user profiles made by the wizard, the first of them shown.
    for (const char *name : {"First", "Second"}) {
        ASSERT_EQ(1, create_profile(name)) << env_->log();
    }
    // The two new profiles are the last two papers, so count - 2 is "First". Restoring it differs
    // from simply selecting the last paper.
    store->set_item_value(QFI_PAPER, store->get_item_count(QFI_PAPER) - 2);
    host->fillProfileCombo();
    ASSERT_EQ(2, host->profiles->count());
    const int papers = store->get_item_count(QFI_PAPER);
    // Taken once before the loop: both ways out have to lead back to this index.
    const int shown = host->shownProfileChoice();
    for (const char *how : {"button_color_cancel", "close"}) {
        // Moves the selection away from the shown profile, since otherwise a wizard that restores
        // nothing would pass too.
        store->set_item_value(QFI_PAPER, 0);
        const int result = run([&](QDialog *d) {
            fill_entries(d);
            // After close the dialog is no longer visible, so the run helper does not reject it a
            // second time.
            if (std::strcmp(how, "close") == 0)
                d->close();
            else
                press(d, how);
        });
        EXPECT_EQ(0, result) << how;
        EXPECT_EQ(papers, store->get_item_count(QFI_PAPER)) << how;
        EXPECT_EQ(shown, store->get_item_value(QFI_PAPER)) << how;
    }
}

// A profile list that cannot be written: the failure is shown with its step and code, and
// the profile shown before stays selected instead of the last paper of the list.
TEST_F(new_profile_wizard_test, a_profile_not_created_is_reported)
{
    // Gives the profiles dialog a profile to show, which the failed run then has to select again.
    ASSERT_EQ(1, create_profile("Kept"));
    const int shown = host->shownProfileChoice();
    ASSERT_GE(shown, 0);
    // The list's place is taken by a directory.
    const std::string list = store->get_profiles_list_path(1);
    // The file has to go before mkdir can take its name. A directory cannot be opened for writing
    // by any user, whereas file permissions would not stop a test run as root.
    ASSERT_EQ(0, unlink(list.c_str()));
    ASSERT_EQ(0, mkdir(list.c_str(), 0700));
    store->set_item_value(QFI_PAPER, 0);
    modal_answers answers;
    int result = 0;
    {
        // Unlike the run helper, these steps do not reject the dialog at the end, so run returns
        // here because the failed creation closes the wizard itself.
        QTimer::singleShot(0, [&] {
            QDialog *d = wizard->dialog();
            fill_entries(d);
            press(d, "button_color_continue");
            press(d, "button_color_continue");
            press(d, "button_color_ok");
        });
        result = wizard->run();
    }
    // Neither 1 nor 0: a failure can be told from both a created profile and a cancelled run.
    EXPECT_NE(1, result);
    EXPECT_NE(0, result);
    EXPECT_EQ(shown, store->get_item_value(QFI_PAPER));
    EXPECT_EQ(shown, host->shownProfileChoice());
    ASSERT_EQ(1u, answers.boxes.size());
    EXPECT_EQ(QMessageBox::Critical, answers.boxes[0].icon);
    // The number in the message has to be the very code that run returned, and write_profile is
    // the step that failed.
    EXPECT_EQ("Error: the new profile could not be created (write_profile: " +
                  std::to_string(result) + ")",
              answers.boxes[0].text);
    rmdir(list.c_str());
}

// A printer with 100 papers takes no further one: the wizard says so with the store's code.
TEST_F(new_profile_wizard_test, a_full_paper_list_is_reported)
{
    // This profile serves as the pattern for the copies below.
    ASSERT_EQ(1, create_profile("Kept"));
    // The list entry copied under further ids until the printer has 100 papers.
    const std::string path = store->get_profiles_list_path(0);
    const std::string list = qf_test::read_file(path);
    const size_t at = list.find("[Profile");
    ASSERT_NE(std::string::npos, at) << list;
    const size_t id_end = list.find(']', at);
    // "[Profile" has 8 characters, so the number starts at at + 8, and atoi stops at the closing
    // bracket.
    const int id = std::atoi(list.c_str() + at + 8);
    const std::string body = list.substr(id_end + 1);
    std::string more;
    // Adds as many copies as are missing from 100. With 97 papers i runs from 1 to 3, giving the
    // ids id + 1 to id + 3.
    for (int i = 1; store->get_item_count(QFI_PAPER) + i <= 100; i++)
        more += "\n[Profile" + std::to_string(id + i) + "]" + body;
    ASSERT_TRUE(qf_test::write_file(path, list + more));
    // The configuration is selected again so that the store takes in the extended list; the count
    // of 100 confirms it.
    ASSERT_EQ(0, store->select_config(0)) << env_->log();
    ASSERT_EQ(100, store->get_item_count(QFI_PAPER)) << env_->log();
    // The host's combo box is filled again before its choice is read, as the store's papers have
    // changed.
    host->fillProfileCombo();
    const int shown = host->shownProfileChoice();
    ASSERT_GE(shown, 0);
    modal_answers answers;
    const int result = run([&](QDialog *d) {
        fill_entries(d);
        press(d, "button_color_continue");
        press(d, "button_color_continue");
        press(d, "button_color_ok");
    }, &answers);
    // The message below shows the same code as the number -4.
    EXPECT_EQ(QF_NO_MEMORY, result);
    EXPECT_EQ(100, store->get_item_count(QFI_PAPER));
    EXPECT_EQ(shown, store->get_item_value(QFI_PAPER));
    ASSERT_EQ(1u, answers.boxes.size());
    // Here the creation already fails while adding the paper, where the unwritable list of the
    // test before fails at write_profile.
    EXPECT_EQ("Error: the new profile could not be created (add_paper: -4)", answers.boxes[0].text);
}

TEST_F(new_profile_wizard_test, ink_limit_test_row)
{
    // Shared between the command's thread, which waits for it in the cancelled case, and the
    // steps, which set it. Hence atomic.
    std::atomic<bool> release{false};
    int request_type = 0;
    unsigned request_page = 0;
    // One row for each outcome. The runs count the progress windows, which a refused question does
    // not open. A null text means that no second box follows the question.
    const struct {
        const char *what;
        QMessageBox::StandardButton answer;
        command_call call; // nullptr: the real utility with the chart tool's stand-in
        bool cancel;
        int runs;
        QMessageBox::Icon icon;
        const char *text;
    } cases[] = {
        {"refused", QMessageBox::Cancel, nullptr, false, 0, QMessageBox::Question, nullptr},
        {"printed by the chart tool", QMessageBox::Ok, nullptr, false, 1, QMessageBox::Information,
         "Ink limit row is being printed.\nLook for the box with the highest number where the text "
         "can be read clearly\nand the ink is dry within 2 minutes.\nThe page can be reused for the "
         "color profile later."},
        {"failed", QMessageBox::Ok,
         [&](control *, unsigned page, utility_request *r) {
             request_type = r->type;
             request_page = page;
             return int(QF_FAILED);
         },
         false, 1, QMessageBox::Critical, "Error: process execution failed"},
        {"cancelled", QMessageBox::Ok,
         [&](control *, unsigned, utility_request *) {
             // Keeps the command running until the steps set release, which happens after the
             // press has returned. The window is therefore cancelled while the command is still at
             // work.
             while (!release.load())
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             return int(QF_OK);
         },
         true, 1, QMessageBox::Critical, "Vorgang abgebrochen"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the output of an earlier row, which would otherwise count as printed in this
        // one.
        unlink(env_->path("lp.data").c_str());
        release = false;
        // 100 differs from the 150 chosen below, so it can be seen whether the run stored its
        // limit.
        store->set_item_value(QFI_PROFILEMAXINK, 100);
        wizard->set_command(c.call);
        modal_answers answers;
        answers.question_answer = c.answer;
        answers.cancel_progress = c.cancel;
        run([&](QDialog *d) {
            // Set in code without the activated signal, so the quality reaches the store when the
            // test row is requested.
            child<QComboBox>(d, "combo_quality")->setCurrentIndex(1);
            // Index 2 is 100 + 2 * 25 = 150.
            child<QComboBox>(d, "combo_inklimit")->setCurrentIndex(2);
            // Returns after the question, the progress window and the result box are closed, as
            // these are modal too.
            press(d, "button_color_inklimit");
            release = true;
            // The wizard stays open on its first page.
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(0, wizard->current_page());
        }, &answers);
        ASSERT_FALSE(answers.boxes.empty());
        // Built from the store after the run. The wizard has stored the chosen quality by then,
        // even when the question was refused.
        const std::string question =
            std::string("Ink Limit Test Page:\nPlease check if settings are correct:\nMedium='") +
            store->get_item_text(QFI_PROFILEPAPER) + "'\nQuality='" +
            store->get_item_text(QFI_QUALITY) + " (" + store->get_item_key(QFI_QUALITY) +
            ")'\nPlease insert paper into the printer.";
        EXPECT_EQ(question, answers.boxes.front().text);
        EXPECT_EQ(1, store->get_item_value(QFI_QUALITY));
        EXPECT_EQ(c.runs, answers.progress_windows);
        // A refused question leaves the 100 set above; the other rows store 150, also when the
        // command fails or is cancelled.
        EXPECT_EQ(c.runs ? 150 : 100, store->get_item_value(QFI_PROFILEMAXINK));
        if (c.text) {
            ASSERT_EQ(2u, answers.boxes.size());
            EXPECT_EQ(c.icon, answers.boxes.back().icon);
            EXPECT_EQ(c.text, answers.boxes.back().text);
        } else {
            EXPECT_EQ(1u, answers.boxes.size());
        }
        // The rows with a command of their own do not use the chart tool, so the output file is
        // checked for the real utility alone: present after printing, absent after the refusal.
        if (!c.call) {
            EXPECT_EQ(c.runs == 1, qf_test::read_file(env_->path("lp.data")) ==
                                       "chart of the stand-in\n");
        }
        // Waits for the command's thread before the next row resets release, and before the local
        // variables its function refers to go out of scope.
        EXPECT_EQ(0, MyCommandThread::wait_for_command_threads(5000));
    }
    // The request names the ink limit page, run at its place in the page list.
    EXPECT_EQ(101, request_type);
    // Both values were stored by the row "failed", whose command records the request before it
    // returns its error.
    EXPECT_EQ(unsigned(host->findChartPage(101)), request_page);
}

} // namespace
