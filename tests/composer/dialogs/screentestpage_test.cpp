// Tests of the screen-printing test page dialog on a real store: the page flow of both tests,
// the texts from the locale file, the items each widget writes and the stored values it shows,
// the ink boxes named by cartridge colour, the manual topics, and the print with its film
// question, progress window and success, failure and cancel messages.
#include "composer/dialogs/dialogs_control_fixture.h"
#include "composer/dialogs/modal_answers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/config.h"
#include "dialogs/locale_widget_text.h"
#include "dialogs/myIOCommand.h"
#include "dialogs/screentestpage_class.h"
#include "dialogs/show_screen_test_page.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "system/os_class.h"

namespace {

using qf_test::modal_answers;

// Drives the dialog through its child widgets, found by object name, and compares what they show
// with the items of a shared store, so a change made in a widget can be read back at once through
// item(). A dialog is built, given the store, the texts and a test kind by init(), and then
// clicked through pages 0 to 2. Kind 0 is the ink saturation test and kind 1 the calibration test.
// Prints run on command threads, so tests that hand the dialog a command wait for those threads
// before the variables it captured go away.
class screentestpage_test : public qf_test::dialogs_control_test {
protected:
    void SetUp() override
    {
        // The base class provides env_ and store. A fatal failure in its SetUp leaves that
        // function alone, so it has to be checked here before either is used.
        qf_test::dialogs_control_test::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(qf_test::install_test_locale(env_));
        ASSERT_EQ(0, xx.open("xx", 0));
    }
    void TearDown() override
    {
        // Closed before the base class takes its environment down, in the reverse order of SetUp.
        xx.close();
        qf_test::dialogs_control_test::TearDown();
    }
    template <class T> T *child(screentestpage_class &d, const char *name)
    {
        // A fatal assertion needs a function returning void, so a widget that isn't found is
        // reported by its name with EXPECT and the null pointer is returned.
        T *w = d.findChild<T *>(name);
        EXPECT_NE(nullptr, w) << name;
        return w;
    }
    // Visible on its own page once the dialog shows.
    bool shown(screentestpage_class &d, const char *name)
    {
        // isVisibleTo() tells whether a widget would show if the given ancestor did, so this works
        // on a dialog that hasn't been shown. The current page covers the widgets in the stack,
        // the dialog those outside it. A widget on another page fails both, because the stack
        // hides that page.
        auto *stack = child<QStackedWidget>(d, "stack_screentestpage_dialog");
        QWidget *w = child<QWidget>(d, name);
        return w->isVisibleTo(stack->currentWidget()) || w->isVisibleTo(&d);
    }
    int item(int id) { return store->get_item_value(id); }
    localefile_class xx;
};

TEST_F(screentestpage_test, page_flow_of_both_tests)
{
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        screentestpage_class d;
        // init() opens on page 1, since the kind passed in already answers the question asked on
        // page 0.
        d.init(store, &xx, kind);
        EXPECT_EQ("XX Siebdruck-Testseite", d.windowTitle().toStdString());
        EXPECT_EQ(1, d.current_page());
        EXPECT_EQ(1, child<QStackedWidget>(d, "stack_screentestpage_dialog")->currentIndex());
        EXPECT_EQ(kind ? "Testseite - Kalibrierung" : "Testseite - Tintensättigung",
                  child<QLabel>(d, "label_screentestpage_headline")->text().toStdString());
        EXPECT_TRUE(child<QRadioButton>(d, kind ? "rb_spt_calibration" : "rb_spt_inksaturation")
                        ->isChecked());
        EXPECT_EQ(kind == 1, shown(d, "cb_spt_inksaturation"));
        EXPECT_EQ(kind == 1, shown(d, "label_spt_inksaturation"));
        EXPECT_TRUE(shown(d, "button_spt_back") && shown(d, "button_spt_continue"));
        EXPECT_FALSE(shown(d, "button_spt_ok"));
        // These two pointers serve for the whole walk: the same buttons move between the pages,
        // and the dialog hides them where they don't apply.
        auto *next = child<QPushButton>(d, "button_spt_continue");
        auto *back = child<QPushButton>(d, "button_spt_back");
        next->click();
        EXPECT_EQ(2, d.current_page());
        EXPECT_EQ(kind == 0, shown(d, "cb_spt_maxink"));
        EXPECT_EQ(kind == 1, shown(d, "cb_spt_complpi"));
        EXPECT_FALSE(shown(d, "button_spt_continue"));
        EXPECT_TRUE(shown(d, "button_spt_ok") && shown(d, "button_spt_back"));
        // Being hidden doesn't stop click() from working, so this checks that page 2 is the upper
        // end even when the button is pressed again.
        next->click();
        EXPECT_EQ(2, d.current_page());
        // Two steps from page 2 lead to page 0; the third click further down checks that page 0 is
        // the lower end.
        back->click();
        back->click();
        EXPECT_EQ(0, d.current_page());
        EXPECT_FALSE(shown(d, "button_spt_back"));
        EXPECT_FALSE(shown(d, "button_spt_ok"));
        back->click();
        EXPECT_EQ(0, d.current_page());
        // The other test chosen on the first page.
        child<QRadioButton>(d, kind ? "rb_spt_inksaturation" : "rb_spt_calibration")->click();
        // 1 - kind is the other test: 0 becomes 1 and 1 becomes 0.
        EXPECT_EQ(1 - kind, d.test_kind());
        next->click();
        // Page 1 now follows the newly chosen test: a dialog opened with kind 0 has become the
        // calibration test and offers the saturation, one opened with kind 1 no longer does.
        EXPECT_EQ(kind == 0, shown(d, "cb_spt_inksaturation"));
    }
}

TEST_F(screentestpage_test, form_texts_without_translations)
{
    // No file is opened, so lookups find nothing and the widgets must keep the texts of the form.
    localefile_class none;
    screentestpage_class d;
    d.init(store, &none, 1);
    EXPECT_EQ("Tintwell - Screen Printing Test Page", d.windowTitle().toStdString());
    EXPECT_EQ("Screen Testpage - Calibration",
              child<QLabel>(d, "label_screentestpage_headline")->text().toStdString());
    EXPECT_EQ("Test Page Type", child<QGroupBox>(d, "frame_spt_type")->title().toStdString());
    EXPECT_EQ("Help", child<QPushButton>(d, "button_spt_help")->text().toStdString());
    // With the test language: the translated texts and tool tips, the rest from the form.
    screentestpage_class t;
    // The test language covers part of the keys, so translated and untranslated labels stand side
    // by side: "Raster" comes from the file, "Angle" and "Back" from the form.
    t.init(store, &xx, 0);
    EXPECT_EQ("Art der Testseite", child<QGroupBox>(t, "frame_spt_type")->title().toStdString());
    EXPECT_EQ("Raster", child<QLabel>(t, "label_spt_lpi")->text().toStdString());
    EXPECT_EQ("Angle", child<QLabel>(t, "label_spt_angle")->text().toStdString());
    EXPECT_EQ("Sättigung prüfen",
              child<QRadioButton>(t, "rb_spt_inksaturation")->toolTip().toStdString());
    EXPECT_EQ("Hilfe", child<QPushButton>(t, "button_spt_help")->text().toStdString());
    EXPECT_EQ("Drucken", child<QPushButton>(t, "button_spt_ok")->text().toStdString());
    EXPECT_EQ("Back", child<QPushButton>(t, "button_spt_back")->text().toStdString());
    // The bundled German texts.
    localefile_class de;
    ASSERT_EQ(0, de.open("de", 0));
    screentestpage_class g;
    g.init(store, &de, 1);
    EXPECT_EQ("Tintwell - Siebdruck-Testseite", g.windowTitle().toStdString());
    EXPECT_EQ("Siebdruck-Testseite - Kalibrierung",
              child<QLabel>(g, "label_screentestpage_headline")->text().toStdString());
    EXPECT_EQ("Zurück", child<QPushButton>(g, "button_spt_back")->text().toStdString());
    const std::string done =
        setup_string(&de, "message_screenbrightness_completed", "").toStdString();
    // Position 0 means that the message starts with these words; a match further in would fail.
    EXPECT_EQ(0u, done.find("Suchen Sie den Abschnitt, in dem")) << done;
    // The searched text holds a real line break, so this also checks that the message arrives with
    // its lines split.
    EXPECT_NE(std::string::npos,
              setup_string(&de, "message_screeninkvolume_completed", "").toStdString().find(
                  "gedruckt.\nTrocknet"));
    de.close();
}

// The bundled French and Spanish texts: every key of the German sections the dialogs read,
// and the dialog built with them.
TEST_F(screentestpage_test, bundled_french_and_spanish_texts)
{
    // German is the reference: its keys decide what the other languages must have, so a key added
    // there without a translation fails here.
    localefile_class de;
    ASSERT_EQ(0, de.open("de", 0));
    const struct {
        const char *language;
        const char *title, *headline, *back, *insert;
    } rows[] = {
        {"fr", "Tintwell - Page de test s\u00e9rigraphie",
         "Page de test s\u00e9rigraphie - \u00c9talonnage", "Pr\u00e9c\u00e9dent",
         "Veuillez ins\u00e9rer"},
        {"es", "Tintwell - P\u00e1gina de prueba de serigraf\u00eda",
         "P\u00e1gina de prueba de serigraf\u00eda - Calibraci\u00f3n", "Atr\u00e1s",
         "Introduzca en la impresora"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.language);
        localefile_class texts;
        ASSERT_EQ(0, texts.open(row.language, 0));
        for (const char *section :
             {"qfcfg_screentestpage", "qfcfg_profiles2_widgets", "xqfsetup_strings"}) {
            // first_item(), next_item() and get_text() take no section name and work on the one
            // selected last, so both files have to be moved to the same section first.
            ASSERT_EQ(0, de.select_section(section)) << section;
            ASSERT_EQ(0, texts.select_section(section)) << section;
            std::vector<std::string> keys;
            for (const char *key = de.first_item(); key; key = de.next_item())
                keys.push_back(key);
            EXPECT_FALSE(keys.empty()) << section;
            for (const std::string &key : keys) {
                // The nullptr default keeps a missing key apart from a found one, and the check of
                // the first character also rejects a text that is present but empty.
                const char *text = texts.get_text(key.c_str(), nullptr);
                EXPECT_TRUE(text && *text) << section << " / " << key;
            }
        }
        screentestpage_class d;
        d.init(store, &texts, 1);
        EXPECT_EQ(row.title, d.windowTitle().toStdString());
        EXPECT_EQ(row.headline,
                  child<QLabel>(d, "label_screentestpage_headline")->text().toStdString());
        EXPECT_EQ(row.back, child<QPushButton>(d, "button_spt_back")->text().toStdString());
        const std::string insert = setup_string(&texts, "message_insert_film", "").toStdString();
        EXPECT_EQ(0u, insert.find(row.insert)) << insert;
        texts.close();
    }
    de.close();
}

TEST_F(screentestpage_test, stored_values_and_ink_boxes)
{
    // Ruling and angle are stored in thousandths: 150000 must show as 150.0 and 22500 as 22.5.
    store->set_item_value(QFI_SCREENLPIK, 150000);
    store->set_item_value(QFI_SCREENANGLEK, 22500);
    store->set_item_value(QFI_SCREENINKSATURATION, 170);
    store->set_item_value(QFI_SCREENMULTIBLACK, 0);
    // The sixteen flags are consecutive items counted from 0, while the boxes are counted from 1.
    // Setting k == 2 therefore marks the third ink, which is check_spt_mb3.
    for (int k = 0; k < 16; k++)
        store->set_item_value(QFI_SCREENALLBLACK_0 + k, k == 2);
    store->set_item_value(QFI_SCREENENABLED, 0);
    screentestpage_class d;
    d.init(store, &xx, 1);
    // Opening switches screen printing on and sets the comparison ruling.
    EXPECT_EQ(1, item(QFI_SCREENENABLED));
    // This is a different item from QFI_SCREENLPIK, which holds the ruling set above and must
    // still show 150.0.
    EXPECT_EQ(16000, item(QFI_SCREENLPI));
    EXPECT_DOUBLE_EQ(150.0, child<QDoubleSpinBox>(d, "spin_spt_lpi")->value());
    EXPECT_DOUBLE_EQ(22.5, child<QDoubleSpinBox>(d, "spin_spt_angle")->value());
    EXPECT_EQ("170%", child<QComboBox>(d, "cb_spt_inksaturation")->currentText().toStdString());
    EXPECT_EQ(31, child<QComboBox>(d, "cb_spt_inksaturation")->count());
    // Compared with the store's own count, so the check holds for whatever number of papers the
    // test printer has.
    EXPECT_EQ(store->get_item_count(QFI_PAPER), child<QComboBox>(d, "cb_spt_mediatype")->count());
    EXPECT_EQ(8, child<QComboBox>(d, "cb_spt_shape")->count());
    // Inks R, C, M, Y and one of a colour the table lacks, which keeps its form text.
    ASSERT_EQ(5, store->get_item_count(QFI_SCREENALLBLACK));
    const char *labels[] = {"R", "C", "M", "Y", "05"};
    // The form has twelve boxes for a printer with five inks, so boxes 6 to 12 must be hidden.
    // With multi-black off the first five are disabled too, yet box 3 still shows its stored tick.
    for (int k = 1; k <= 12; k++) {
        const std::string name = "check_spt_mb" + std::to_string(k);
        auto *box = child<QCheckBox>(d, name.c_str());
        EXPECT_EQ(k <= 5, shown(d, name.c_str())) << k;
        EXPECT_FALSE(box->isEnabled()) << k;
        EXPECT_EQ(k == 3, box->isChecked()) << k;
        if (k <= 5) {
            EXPECT_EQ(labels[k - 1], box->text().toStdString()) << k;
        }
    }
    // Multi-black on enables the boxes of the printer's inks only.
    child<QCheckBox>(d, "check_spt_multiblack")->setChecked(true);
    EXPECT_EQ(1, item(QFI_SCREENMULTIBLACK));
    EXPECT_TRUE(child<QCheckBox>(d, "check_spt_mb5")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(d, "check_spt_mb6")->isEnabled());

    // Saturations beyond the list select nothing or the first entry, the item unchanged.
    for (int stored : {450, 80}) {
        store->set_item_value(QFI_SCREENINKSATURATION, stored);
        screentestpage_class e;
        e.init(store, &xx, 1);
        // 450 lies above the list and gives index -1; 80 lies below it and gives index 0. In
        // neither case may init() write the selection back, or opening the dialog would change the
        // user's setting.
        EXPECT_EQ(stored == 450 ? -1 : 0, child<QComboBox>(e, "cb_spt_inksaturation")->currentIndex());
        EXPECT_EQ(stored, item(QFI_SCREENINKSATURATION));
    }
}

TEST_F(screentestpage_test, widgets_write_their_items)
{
    screentestpage_class d;
    d.init(store, &xx, 1);
    // The steps run in this order on one dialog and build on each other. Qt signals a change only
    // when the value differs, so "ink 2 not" has an effect because the step before it ticked the
    // box. "next page" checks that turning the page leaves the comparison ruling at 16000 before
    // the next two steps change it.
    const struct {
        const char *what;
        std::function<void()> change;
        int item;
        // The expected value is in the units of the item: 133.3 becomes 133300 and 45.5 becomes
        // 45500. Numbers such as 7.3 have no exact binary form, so the conversion has to round;
        // cutting off could end one below 7300.
        int value;
    } steps[] = {
        {"media", [&] { child<QComboBox>(d, "cb_spt_mediatype")->setCurrentIndex(1); }, QFI_PAPER, 1},
        {"quality", [&] { child<QComboBox>(d, "cb_spt_printquality")->setCurrentIndex(3); },
         QFI_QUALITY, 3},
        {"saturation", [&] { child<QComboBox>(d, "cb_spt_inksaturation")->setCurrentIndex(5); },
         QFI_SCREENINKSATURATION, 150},
        {"shape", [&] { child<QComboBox>(d, "cb_spt_shape")->setCurrentIndex(2); }, QFI_SCREENSHAPE, 2},
        {"lpi", [&] { child<QDoubleSpinBox>(d, "spin_spt_lpi")->setValue(133.3); }, QFI_SCREENLPIK,
         133300},
        {"angle", [&] { child<QDoubleSpinBox>(d, "spin_spt_angle")->setValue(45.5); },
         QFI_SCREENANGLEK, 45500},
        {"angle rounded", [&] { child<QDoubleSpinBox>(d, "spin_spt_angle")->setValue(7.3); },
         QFI_SCREENANGLEK, 7300},
        {"multi-black", [&] { child<QCheckBox>(d, "check_spt_multiblack")->setChecked(true); },
         QFI_SCREENMULTIBLACK, 1},
        {"ink 2 all black", [&] { child<QCheckBox>(d, "check_spt_mb2")->setChecked(true); },
         QFI_SCREENALLBLACK_0 + 1, 1},
        {"ink 2 not", [&] { child<QCheckBox>(d, "check_spt_mb2")->setChecked(false); },
         QFI_SCREENALLBLACK_0 + 1, 0},
        {"next page", [&] { child<QPushButton>(d, "button_spt_continue")->click(); }, QFI_SCREENLPI,
         16000},
        {"comparison 10", [&] { child<QComboBox>(d, "cb_spt_complpi")->setCurrentIndex(0); },
         QFI_SCREENLPI, 10000},
        {"comparison 40", [&] { child<QComboBox>(d, "cb_spt_complpi")->setCurrentIndex(8); },
         QFI_SCREENLPI, 40000},
        {"paper source", [&] { child<QComboBox>(d, "cb_spt_papersource")->setCurrentIndex(1); },
         QFI_FEED, 1},
    };
    for (const auto &s : steps) {
        // The item is read straight after the change with no event loop in between, so the widgets
        // must write to the store at once.
        s.change();
        EXPECT_EQ(s.value, item(s.item)) << s.what;
    }
    // A media change rebuilt the page with the stored quality selected again.
    child<QPushButton>(d, "button_spt_back")->click();
    EXPECT_EQ(3, child<QComboBox>(d, "cb_spt_printquality")->currentIndex());
    EXPECT_EQ(1, child<QComboBox>(d, "cb_spt_mediatype")->currentIndex());
}

// The test's maximum ink shares its item with the printer's saturation setting.
TEST_F(screentestpage_test, maximum_ink_replaces_the_saturation)
{
    store->set_item_value(QFI_SCREENINKSATURATION, 120);
    screentestpage_class d;
    d.init(store, &xx, 0);
    child<QPushButton>(d, "button_spt_continue")->click();
    // Showing page 2 selects the first entry without writing it, which is why the item still holds
    // 120. Picking entry 1 is what stores 300.
    EXPECT_EQ(0, child<QComboBox>(d, "cb_spt_maxink")->currentIndex());
    EXPECT_EQ(120, item(QFI_SCREENINKSATURATION));
    child<QComboBox>(d, "cb_spt_maxink")->setCurrentIndex(1);
    EXPECT_EQ(300, item(QFI_SCREENINKSATURATION));
    // Switched to the calibration test, the saturation choice shows the value it opened with.
    child<QPushButton>(d, "button_spt_back")->click();
    // Two clicks on back lead from page 2 to page 0, where the test can be switched.
    child<QPushButton>(d, "button_spt_back")->click();
    child<QRadioButton>(d, "rb_spt_calibration")->click();
    child<QPushButton>(d, "button_spt_continue")->click();
    // The 120 can't be read from the 300 that the maximum ink choice wrote a moment ago; the
    // dialog has to remember the saturation from before it.
    EXPECT_EQ("120%", child<QComboBox>(d, "cb_spt_inksaturation")->currentText().toStdString());
}

TEST_F(screentestpage_test, the_maximum_ink_is_the_tests_own_and_leaves_the_saturation)
{
    // However the dialog ends, the printer keeps its saturation (or the one chosen for the
    // calibration test); the test page prints with the maximum.
    int during_print = -1;
    const struct {
        const char *what;
        std::function<void(screentestpage_class &)> end;
        int chosen;   // index of a saturation chosen for the calibration test first, -1 none
        int after;
    } cases[] = {
        {"cancelled", [this](screentestpage_class &d) { child<QPushButton>(d, "button_spt_cancel")->click(); },
         -1, 200},
        {"closed", [](screentestpage_class &d) { d.close(); }, -1, 200},
        {"printed",
         [&](screentestpage_class &d) {
             // Stands in for the printer utility and reads the item while the print is under way,
             // the moment at which the maximum has to be in force.
             d.set_command([&](control *, unsigned, utility_request *) {
                 during_print = item(QFI_SCREENINKSATURATION);
                 return int(QF_OK);
             });
             // Has to exist before the click, because the film question and the closing message
             // are modal and would otherwise wait for a user.
             modal_answers answers;
             answers.question_answer = QMessageBox::Ok;
             child<QPushButton>(d, "button_spt_ok")->click();
             // The command refers to variables of this test, so its thread must have ended before
             // they are gone.
             EXPECT_EQ(0, MyCommandThread::wait_for_command_threads(5000));
         },
         -1, 200},
        {"a saturation chosen, then cancelled",
         [this](screentestpage_class &d) { child<QPushButton>(d, "button_spt_cancel")->click(); },
         5, 150},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        store->set_item_value(QFI_SCREENINKSATURATION, 200);
        screentestpage_class d;
        // A saturation can be chosen on page 1 of the calibration test, so such a case opens with
        // kind 1 and the others with kind 0.
        d.init(store, &xx, c.chosen >= 0 ? 1 : 0);
        if (c.chosen >= 0) {
            // Entry 5 stands for 150. The dialog then goes back to page 0, changes to the ink
            // saturation test and returns to page 1, so both kinds of case reach the next click on
            // the same page. Cancelling must then leave 150, not the 200 stored at the start.
            child<QComboBox>(d, "cb_spt_inksaturation")->setCurrentIndex(c.chosen);
            child<QPushButton>(d, "button_spt_back")->click();
            child<QRadioButton>(d, "rb_spt_inksaturation")->click();
            child<QPushButton>(d, "button_spt_continue")->click();
        }
        child<QPushButton>(d, "button_spt_continue")->click();
        // Shown so that isVisible() being false after the end proves that the dialog closed.
        d.show();
        child<QComboBox>(d, "cb_spt_maxink")->setCurrentIndex(1);
        // Without the 300 in place first, finding the old saturation afterwards would prove
        // nothing.
        ASSERT_EQ(300, item(QFI_SCREENINKSATURATION));
        c.end(d);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(c.after, item(QFI_SCREENINKSATURATION));
    }
    // Together with the 200 expected after the print, this shows that the saturation is put back
    // after the command has run and not before.
    EXPECT_EQ(300, during_print);
}

TEST_F(screentestpage_test, help_opens_the_manual_at_the_tests_topic)
{
    ASSERT_TRUE(qf_test::install_recording_browser(env_));
    // The wait at the end of the loop asks for one line after the first kind and two after the
    // second. The first browser has therefore written its line before the second starts, which the
    // check of their order relies on.
    for (int kind : {0, 1}) {
        screentestpage_class d;
        d.init(store, &xx, kind);
        child<QPushButton>(d, "button_spt_help")->click();
        // The browser runs in the background: its line arrives when it has run.
        qf_test::recorded_browser_lines(env_, size_t(kind + 1));
    }
    const std::string log = qf_test::read_file(env_->path("browser.log"));
    // Topics 27 and 28: pages 77 and 79 of the English manual.
    EXPECT_NE(std::string::npos, log.find("Quillforge_Manual.pdf?page=77#page=77\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Quillforge_Manual.pdf?page=79#page=79\n")) << log;
    EXPECT_LT(log.find("page=77"), log.find("page=79"));
}

TEST_F(screentestpage_test, ok_prints_and_reports)
{
    // Both are atomic because the commands use them on another thread while the test reads or sets
    // them.
    std::atomic<bool> release{false};
    std::atomic<int> calls{0};
    const struct {
        const char *what;
        QMessageBox::StandardButton film;
        command_call call; // nullptr: the real utility with the chart tool's stand-in
        bool cancel;
        int runs;
        QMessageBox::Icon icon;
        const char *text;
        int result; // of the dialog: 1 closed after the print, -1 still open
    } cases[] = {
        {"film refused", QMessageBox::Cancel, nullptr, false, 0, QMessageBox::Question,
         "Film einlegen", -1},
        {"printed by the chart tool", QMessageBox::Ok, nullptr, false, 1, QMessageBox::Information,
         "Sättigungsseite gedruckt", 1},
        {"failed", QMessageBox::Ok,
         [&](control *, unsigned, utility_request *) {
             calls++;
             return int(QF_FAILED);
         },
         false, 1, QMessageBox::Critical, "Error: process execution failed", -1},
        {"cancelled", QMessageBox::Ok,
         [&](control *, unsigned, utility_request *) {
             calls++;
             // Holds the print open until the test lets it go, so it can't finish before the
             // progress window has been cancelled.
             while (!release.load())
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             return int(QF_OK);
         },
         true, 1, QMessageBox::Critical, "Error: procedure was cancelled", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the output of the case before, which could otherwise pass for a print of this
        // one.
        unlink(env_->path("lp.data").c_str());
        // The commands in the table share these two variables, so they start afresh for each case.
        calls = 0;
        release = false;
        screentestpage_class d;
        d.init(store, &xx, 0);
        if (c.call)
            d.set_command(c.call);
        d.findChild<QPushButton *>("button_spt_continue")->click();
        d.show();
        modal_answers answers;
        answers.question_answer = c.film;
        answers.cancel_progress = c.cancel;
        // QDialog uses 1 for accepted and 0 for rejected. Starting from -1 shows whether the
        // dialog was ended at all: it must still be -1 after a refusal, a failure or a cancelled
        // print.
        d.setResult(-1);
        d.findChild<QPushButton *>("button_spt_ok")->click();
        // In the cancelled case the click returns while the command is still waiting; this lets it
        // end.
        release = true;
        // Fatal, since front() and back() need at least one box.
        ASSERT_FALSE(answers.boxes.empty());
        EXPECT_EQ(QMessageBox::Question, answers.boxes.front().icon);
        // For a refused film the question is both the first and the last box; in the other cases a
        // message about the result follows it.
        EXPECT_EQ(c.icon, answers.boxes.back().icon);
        EXPECT_EQ(c.text, answers.boxes.back().text);
        EXPECT_EQ(c.runs, answers.progress_windows);
        EXPECT_EQ(c.result, d.result());
        EXPECT_EQ(c.result == 1, !d.isVisible());
        EXPECT_EQ(2, d.current_page());
        if (c.call) {
            EXPECT_EQ(c.runs, calls.load());
        } else {
            // The real utility has no call counter, so the chart found in lp.data stands for the
            // run. After a refusal there must be no such chart.
            EXPECT_EQ(c.runs == 1, qf_test::read_file(env_->path("lp.data")) ==
                                       "chart of the stand-in\n");
        }
        // A command still running here would see release set back to false by the next case and go
        // on waiting, and it would use variables that are gone after the last one.
        EXPECT_EQ(0, MyCommandThread::wait_for_command_threads(5000));
    }
}

TEST_F(screentestpage_test, opened_from_the_settings_dialog)
{
    // Cancel on the first tick of the modal run; the settings stay and the caller refreshes.
    store->set_item_value(QFI_SCREENENABLED, 0);
    int refreshed = 0;
    QTimer closer;
    // The call below returns only when the dialog has closed, so the click must come from a timer
    // running inside its event loop. The cast gives null while no test page dialog is active, and
    // such ticks do nothing.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *d = qobject_cast<screentestpage_class *>(QApplication::activeModalWidget()))
            d->findChild<QPushButton *>("button_spt_cancel")->click();
    });
    closer.start(5);
    EXPECT_EQ(0, show_screen_test_page(store, 1, [&] { refreshed++; }));
    EXPECT_EQ(1, refreshed);
    EXPECT_EQ(1, item(QFI_SCREENENABLED));
    EXPECT_EQ(16000, item(QFI_SCREENLPI));
    // The settings dialog's two buttons open it for each test, and it shows the settings the
    // test page dialog left.
    QWidget container;
    new QVBoxLayout(&container);
    config settings(store, nullptr, &container, false);
    QSignalSpy changes(&settings, &config::settingsChanged);
    int opened[2] = {0, 0};
    // Takes the first handler off but leaves the timer running. With both connected, the first
    // could close a dialog before the second had counted it.
    QObject::disconnect(&closer, nullptr, nullptr, nullptr);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<screentestpage_class *>(QApplication::activeModalWidget())) {
            opened[d->test_kind()]++;
            d->findChild<QPushButton *>("button_spt_cancel")->click();
        }
    });
    const char *buttons[] = {"but_TesterPage", "but_Adjust_DotGain"};
    for (const char *name : buttons) {
        store->set_item_value(QFI_SCREENENABLED, 0);
        changes.clear();
        auto *button = settings.findChild<QPushButton *>(name);
        // The button may sit below the settings object or in the container it was given, so both
        // are searched.
        if (!button)
            button = container.findChild<QPushButton *>(name);
        ASSERT_NE(nullptr, button) << name;
        button->click();
        EXPECT_EQ(1, item(QFI_SCREENENABLED)) << name;
        // Fatal, because last() needs at least one recorded signal.
        ASSERT_FALSE(changes.isEmpty()) << name;
        EXPECT_EQ(-1, changes.last().at(0).toInt()) << name;
    }
    // Each test was opened exactly once by the two clicks, so the buttons can't both lead to the
    // same test.
    EXPECT_EQ(1, opened[0]);
    EXPECT_EQ(1, opened[1]);

    // Without the locale file of the composer's language no dialog opens.
    unlink(env_->path("share/locale/quillforge_en.loc").c_str());
    // The refresh callback must not run when nothing was opened, so the count stays at the 1 from
    // the first call.
    EXPECT_EQ(QF_NOT_OPENED, show_screen_test_page(store, 0, [&] { refreshed++; }));
    EXPECT_EQ(1, refreshed);
}

} // namespace
