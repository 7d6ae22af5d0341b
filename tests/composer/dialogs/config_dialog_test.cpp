// The driver settings dialog over a table of items: the categories and option rows a printer
// gets, the value mappings of sliders, spin boxes and the four preset boxes, the ink boxes, the
// change signals, a full load and store, the panel rules and the wheel over the tree.
#include "composer/dialogs/fake_config_store.h"
#include "composer/forms/forms_app.h"
#include "dialogs/config.h"
#include "dialogs/config_data.h"
#include "editor/editor_units.h"
#include "ui_config.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpacerItem>
#include <QTest>
#include <QSpontaneKeyEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

using qf_test::fake_config_store;

// The dialog over a store, hosted by a container as the main window hosts it.
struct hosted {
    // Declared first because widgets need an application before they are made; the dialog is
    // declared last and so is destroyed before its container.
    QApplication &app = qf_test::forms_app();
    QWidget container;
    std::unique_ptr<config> dialog;
    explicit hosted(fake_config_store &store, bool document_mode = false)
    {
        // A layout made with a parent installs itself there and belongs to it, so the pointer need
        // not be kept.
        new QVBoxLayout(&container);
        dialog = std::make_unique<config>(&store, nullptr, &container, document_mode);
    }
    // Searches below the tree, where the dialog hangs its pages, and gives null when either the
    // name or the widget type does not match.
    template <class T> T *find(const char *name) const
    {
        return dialog->tree()->findChild<T *>(QLatin1String(name));
    }
    // Reads the category names from the header buttons, which are item widgets and not item texts.
    // A row without a header gives "?", so the list still has one entry for each category.
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        QTreeWidget *tree = dialog->tree();
        for (int i = 0; i < tree->topLevelItemCount(); i++) {
            QWidget *header = tree->itemWidget(tree->topLevelItem(i), 0);
            auto *button = header ? header->findChild<QPushButton *>() : nullptr;
            out.push_back(button ? button->text().toStdString() : "?");
        }
        return out;
    }
};

// Tests the widget's own hidden flag. isVisible() would be false for everything here as long as
// the container is not shown. A widget that is not itself hidden counts as shown even inside a
// hidden parent.
bool shown(const QWidget *w) { return w && !w->isHidden(); }

// Bit 0x100 of the features adds "Screen Printing" and the length correction, 0x200 adds "DTF",
// and 0x300 adds both in that order. "Options" stays last in each case.
TEST(config_categories, follow_the_screen_printing_and_dtf_flags)
{
    const struct {
        int features;
        std::vector<std::string> titles;
        bool length_correction;
    } cases[] = {
        {0, {"Main", "Color", "Color Balance", "Color Correction", "Ink", "Options"}, false},
        {0x100,
         {"Main", "Color", "Color Balance", "Color Correction", "Ink", "Screen Printing",
          "Options"},
         true},
        {0x200, {"Main", "Color", "Color Balance", "Color Correction", "Ink", "DTF", "Options"},
         false},
        {0x300,
         {"Main", "Color", "Color Balance", "Color Correction", "Ink", "Screen Printing", "DTF",
          "Options"},
         true},
    };
    for (const auto &c : cases) {
        fake_config_store store;
        qf_test::typical_printer(store, c.features);
        hosted h(store);
        EXPECT_EQ(c.titles, h.titles()) << c.features;
        EXPECT_EQ(c.length_correction, shown(h.dialog->form()->frameLengthCorrection)) << c.features;
        // Every page hangs in the tree, under its category, none in the dialog any more.
        EXPECT_EQ(h.dialog->tree(), h.dialog->form()->tileMain1->parentWidget()->parentWidget());
        // The first two categories start open and the third closed, whatever the features are.
        EXPECT_TRUE(h.dialog->categoryItem(0)->isExpanded());
        EXPECT_TRUE(h.dialog->categoryItem(1)->isExpanded());
        EXPECT_FALSE(h.dialog->categoryItem(2)->isExpanded());
    }
}

TEST(config_categories, option_rows_follow_the_printer_settings_and_no_room_for_none)
{
    // The form has 21 rows, numbered 0 to 20, so 25 settings fill 21 of them. The frame's height
    // follows the number of settings: 38 for each less 5, so 1 gives 33, 3 gives 109 and 25 gives
    // 945, while no settings give 0.
    const struct {
        int settings, rows, height;
    } cases[] = {{0, 0, 0}, {1, 1, 33}, {3, 3, 109}, {25, 21, 945}};
    for (const auto &c : cases) {
        fake_config_store store;
        qf_test::typical_printer(store, 0);
        std::vector<int> ids;
        for (int j = 0; j < c.settings; j++)
            ids.push_back(j);
        // The list must be in the store before the dialog is made, because the rows are set up
        // while it is constructed. Each entry's text is the prefix and its id, as in "Setting 2".
        store.list(184, ids, 0, "Setting ");
        hosted h(store);
        int rows = 0;
        for (int j = 0; j <= 20; j++) {
            auto *label = h.find<QLabel>(("label_Opt" + std::to_string(j)).c_str());
            auto *box = h.find<QComboBox>(("comboOpt" + std::to_string(j)).c_str());
            ASSERT_TRUE(label && box) << j;
            // A label and its box must appear or vanish together; the row is counted by its label
            // alone.
            EXPECT_EQ(shown(label), shown(box)) << j;
            if (shown(label)) {
                rows++;
                EXPECT_EQ("Setting " + std::to_string(j), label->text().toStdString());
            }
        }
        EXPECT_EQ(c.rows, rows) << c.settings;
        EXPECT_EQ(c.height, h.find<QFrame>("frameOptions")->maximumHeight()) << c.settings;
    }
}

TEST(config_binding, sliders_map_positions_to_items_and_labels)
{
    // Each slider has its own scale. Brightness stores 5 for a step, so -10 gives -50, while its
    // label runs from half to double. The reference light adds 500 a step to 5000 and shows the
    // hundreds, so 3 gives 6500 and "D65". Saturation stores 10 a step on the lower half, where -5
    // gives 150, but reaches 400 at 10.
    const struct {
        const char *slider;
        int item, position, value;
        const char *label;
    } cases[] = {
        {"scrollBrightness", 76, -10, -50, "50%"},
        {"scrollBrightness", 76, 0, 0, "100%"},
        {"scrollBrightness", 76, 10, 50, "200%"},
        {"scrollScreenSaturation", 223, -10, 100, "100%"},
        {"scrollScreenSaturation", 223, -5, 150, "150%"},
        {"scrollScreenSaturation", 223, 10, 400, "400%"},
        {"scrollReflight", 102, 0, 5000, "D50"},
        {"scrollReflight", 102, 3, 6500, "D65"},
        {"scrollReflight", 102, 6, 8000, "D80"},
        {"scrollGreytoneA", 100, -2, -10, "-10"},
        {"scrollGreytoneA", 100, 3, 15, "+15"},
        {"scrollDTFThreshold", 265, 30, 255, "255"},
        {"scrollTAC", 94, -5, -50, "200%"},
    };
    fake_config_store store;
    qf_test::typical_printer(store, 0x300);
    store.value(46, 1);
    hosted h(store);
    for (const auto &c : cases) {
        auto *slider = h.find<QSlider>(c.slider);
        ASSERT_NE(nullptr, slider) << c.slider;
        slider->setValue(c.position == slider->value() ? c.position : c.position);
        EXPECT_EQ(c.value, store.get_item_value(c.item)) << c.slider << " " << c.position;
        // The label's name is the slider's with "scroll" replaced by "sctext": scrollTAC shows its
        // value in sctextTAC.
        const QString label = QStringLiteral("sctext") + QString::fromLatin1(c.slider).mid(6);
        EXPECT_EQ(c.label, h.find<QLabel>(label.toLatin1().constData())->text().toStdString())
            << c.slider << " " << c.position;
    }
}

TEST(config_binding, loading_puts_values_on_the_slider_grid_and_writes_the_grid_value_back)
{
    // Brightness moves in steps of 5, so a stored 7 loads as position 1 and comes back as 5; -7
    // gives -1 and -5 in the same way, towards zero. The saturation values already lie on the grid
    // and stay as they are.
    const struct {
        int item, value, position, written;
        const char *slider;
    } cases[] = {
        {76, 7, 1, 5, "scrollBrightness"},
        {76, -7, -1, -5, "scrollBrightness"},
        {223, 100, -10, 100, "scrollScreenSaturation"},
        {223, 300, 5, 300, "scrollScreenSaturation"},
    };
    for (const auto &c : cases) {
        fake_config_store store;
        qf_test::typical_printer(store, 0x100);
        // Set before the dialog exists, because construction does the loading. The written value
        // below appears without any action on the slider.
        store.value(c.item, c.value);
        hosted h(store);
        EXPECT_EQ(c.position, h.find<QSlider>(c.slider)->value()) << c.item << "=" << c.value;
        EXPECT_EQ(c.written, store.get_item_value(c.item)) << c.item << "=" << c.value;
    }
}

TEST(config_binding, spin_boxes_store_rounded_item_units_and_report_each_change)
{
    // The corrections are stored in hundredths and the screen values in thousandths. 0.29 and 0.57
    // are chosen because, times 100, they come out just below 29 and 57 in binary floating point,
    // so cutting off the fraction would store 28 and 56.
    const struct {
        const char *spin;
        int item;
        double shown;
        int stored;
    } cases[] = {
        {"spinHeightCorrection", 218, 0.29, 29},  {"spinHeightCorrection", 218, 0.57, 57},
        {"spinWidthCorrection", 217, -0.29, -29}, {"spinLPIK", 226, 65.3, 65300},
        {"spinAngleY", 233, 7.5, 7500},
    };
    fake_config_store store;
    qf_test::typical_printer(store, 0x100);
    hosted h(store);
    // Connected after the dialog is made, so signals from the first load are not counted.
    QSignalSpy changed(h.dialog.get(), &config::settingsChanged);
    for (const auto &c : cases) {
        changed.clear();
        h.find<QDoubleSpinBox>(c.spin)->setValue(c.shown);
        EXPECT_EQ(c.stored, store.get_item_value(c.item)) << c.spin << " " << c.shown;
        // Must hold before the next line, which takes the first recorded signal. One edit gives
        // exactly one signal, carrying the item's number.
        ASSERT_EQ(1, changed.count()) << c.spin;
        EXPECT_EQ(c.item, changed.at(0).at(0).toInt());
    }
    // The screen boxes take the items' ranges; the corrections keep the form's.
    EXPECT_DOUBLE_EQ(10.0, h.find<QDoubleSpinBox>("spinLPIC")->minimum());
    // The item counts in thousandths, so the limits show up here in the box's own units, after
    // scaling.
    EXPECT_DOUBLE_EQ(150.0, h.find<QDoubleSpinBox>("spinLPIC")->maximum());
    EXPECT_DOUBLE_EQ(180.0, h.find<QDoubleSpinBox>("spinAngleM")->maximum());
    EXPECT_DOUBLE_EQ(1.0, h.find<QDoubleSpinBox>("spinWidthCorrection")->maximum());
}

TEST(config_binding, the_four_preset_boxes_are_one_choice_of_item_224)
{
    fake_config_store store;
    qf_test::typical_printer(store, 0x100);
    store.value(224, 3);
    // Item 220 is the screen printing switch. It is turned on because click() has no effect on a
    // disabled box.
    store.value(220, 1);
    hosted h(store);
    const char *boxes[] = {"checkSK", "checkSC", "checkSM", "checkSY"};
    // One digit for each box in the order K, C, M, Y, so preset 3 reads "0001" and preset 1 reads
    // "0100". Any string with two ones would mean the boxes no longer exclude each other.
    auto states = [&] {
        std::string s;
        for (const char *b : boxes)
            s += h.find<QCheckBox>(b)->isChecked() ? '1' : '0';
        return s;
    };
    EXPECT_EQ("0001", states());
    h.find<QCheckBox>("checkSC")->click();
    EXPECT_EQ(1, store.get_item_value(224));
    EXPECT_EQ("0100", states());
    // Clicking the checked box again leaves it checked.
    h.find<QCheckBox>("checkSC")->click();
    EXPECT_EQ("0100", states());
    EXPECT_EQ(1, store.get_item_value(224));
    // An out-of-range preset on a re-read keeps the boxes as they were; a valid one moves them.
    for (const auto &c : {std::make_pair(7, "0100"), std::make_pair(-1, "0100"),
                          std::make_pair(0, "1000")}) {
        // Changes the store behind the dialog's back; the boxes learn of it only through
        // refreshTiles(). The order of the values matters: 7 and -1 must leave the "0100" of the
        // clicks above, and only then does 0 move the mark to the first box.
        store.value(224, c.first);
        h.dialog->refreshTiles();
        EXPECT_EQ(c.second, states()) << c.first;
    }
}

TEST(config_binding, multi_black_boxes_edit_their_own_inks_and_dtf_boxes_past_ten_nothing)
{
    // The multi-black boxes on a plain paper, the white-ink boxes on a DTF medium (each tile
    // is locked on the other).
    const struct {
        // The number in a box's name is its distance from the first item of its group: checkMb0
        // edits 241 and checkMb11 edits 252, while checkDTF0 edits 269 and checkDTF9 edits 278.
        int dtf_paper;
        const char *box;
        int item;
    } cases[] = {{0, "checkMb0", 241},  {0, "checkMb9", 250},  {0, "checkMb10", 251},
                 {0, "checkMb11", 252}, {1, "checkDTF0", 269}, {1, "checkDTF9", 278}};
    for (const auto &c : cases) {
        fake_config_store store;
        qf_test::typical_printer(store, 0x300);
        // Fourteen inks are more than either group has boxes, so the number of inks never hides a
        // box that this test clicks.
        std::vector<int> inks(14, 4);
        store.list(240, inks);
        store.list(268, inks);
        store.value(220, 1);
        store.value(222, 1);
        store.value(261, c.dtf_paper);
        hosted h(store);
        auto *box = h.find<QCheckBox>(c.box);
        ASSERT_TRUE(shown(box)) << c.box;
        // Checks the whole chain of parents up to the tree, since a locked tile disables its boxes
        // too and click() would then do nothing.
        ASSERT_TRUE(box->isEnabledTo(h.dialog->tree())) << c.box;
        // Loading writes to the store as well, so the record is emptied to leave only what the
        // click causes.
        store.writes.clear();
        box->click();
        ASSERT_FALSE(store.writes.empty()) << c.box;
        // Only the first write is fixed to the box's own item; others may follow it.
        EXPECT_EQ(c.item, store.writes.front().first) << c.box;
        EXPECT_EQ(1, store.get_item_value(c.item)) << c.box;
        if (c.dtf_paper)
            for (const char *name : {"checkDTF10", "checkDTF11"}) {
                auto *unused = h.find<QCheckBox>(name);
                EXPECT_FALSE(shown(unused)) << name;
                store.writes.clear();
                // click() works on a hidden box as long as it is enabled, so this shows that the
                // two spare boxes write to no item.
                unused->click();
                EXPECT_TRUE(store.writes.empty()) << name;
            }
    }
}

TEST(config_binding, ink_boxes_follow_the_cartridge_channels)
{
    // There are twelve boxes, so fourteen inks show twelve. The text of the first box is the code
    // of the first ink in the list: ink 4 gives "BK" and ink 10 gives "Y2".
    const struct {
        std::vector<int> inks;
        int shown;
        const char *first_code;
    } cases[] = {{{4, 5, 6, 7}, 4, "BK"},
                 {std::vector<int>(14, 18), 12, "PB"},
                 {{10, 11}, 2, "Y2"}};
    for (const auto &c : cases) {
        fake_config_store store;
        qf_test::typical_printer(store, 0x100);
        store.list(240, c.inks);
        hosted h(store);
        int count = 0;
        for (int i = 0; i < 12; i++)
            count += shown(h.find<QCheckBox>(("checkMb" + std::to_string(i)).c_str()));
        EXPECT_EQ(c.shown, count);
        auto *first = h.find<QCheckBox>("checkMb0");
        EXPECT_EQ(c.first_code, first->text().toStdString());
        EXPECT_FALSE(first->icon().isNull());
    }
    // An ink the colour table lacks leaves its box as the form made it.
    fake_config_store store;
    qf_test::typical_printer(store, 0x100);
    // Ink 99 is unknown and 5 is cyan. The second box must still get its own code and name, so an
    // unknown ink neither ends the filling nor shifts the inks behind it.
    store.list(240, {99, 5});
    hosted h(store);
    EXPECT_EQ("PBk", h.find<QCheckBox>("checkMb0")->text().toStdString());
    EXPECT_EQ("Black", h.find<QCheckBox>("checkMb0")->toolTip().toStdString());
    EXPECT_EQ("C", h.find<QCheckBox>("checkMb1")->text().toStdString());
    EXPECT_EQ("Cyan", h.find<QCheckBox>("checkMb1")->toolTip().toStdString());
}

TEST(config_binding, changes_report_their_items)
{
    fake_config_store store;
    qf_test::typical_printer(store, 0x100);
    hosted h(store);
    QSignalSpy changed(h.dialog.get(), &config::settingsChanged);
    // Sets the index and then emits activated by hand, because Qt sends that signal only for a
    // choice made by the user, not for setCurrentIndex().
    auto pick = [&](const char *name, int index) {
        auto *box = h.find<QComboBox>(name);
        box->setCurrentIndex(index);
        emit box->activated(index);
    };
    // Returns the items reported since the last call and empties the spy, so each check below sees
    // only its own step.
    auto items = [&] {
        std::vector<int> out;
        for (const auto &args : changed)
            out.push_back(args.at(0).toInt());
        changed.clear();
        return out;
    };
    pick("comboQuality", 1);
    EXPECT_EQ(1, store.get_item_value(42));
    EXPECT_EQ(std::vector<int>{42}, items());
    pick("comboColormode", 2);
    EXPECT_EQ(std::vector<int>{38}, items());
    // Picking the entry that is already chosen reports nothing, although activated is emitted
    // again.
    pick("comboColormode", 2);
    EXPECT_EQ(std::vector<int>{}, items());
    pick("comboMediatype", 2);
    EXPECT_EQ(std::vector<int>{41}, items());
    EXPECT_EQ(2, store.get_item_value(41));
    h.find<QCheckBox>("checkScreenMode")->click();
    EXPECT_EQ(std::vector<int>{220}, items());
    EXPECT_EQ(1, store.get_item_value(220));
    // A re-read reports a single -1 in place of an item number, however many widgets it refreshes.
    h.dialog->refreshTiles();
    EXPECT_EQ(std::vector<int>{-1}, items());
}

TEST(config_binding, a_load_then_a_store_leaves_the_store_unchanged)
{
    fake_config_store store;
    qf_test::typical_printer(store, 0x300);
    // The brightness lies on the slider's grid of 5. A value off the grid would already be changed
    // by the load.
    store.value(76, 10);
    store.value(224, 2);
    store.value(220, 1);
    store.value(241, 1);
    store.value(218, 29);
    hosted h(store);
    // Taken after the dialog has loaded, so the comparison covers the store step alone and not
    // what loading wrote back.
    const auto before = store.items;
    // Writes the state of the widgets back to the store, the opposite direction to the load done
    // during construction.
    syncWithPrefs(h.dialog->binding(), sync_store);
    for (const auto &it : before) {
        EXPECT_EQ(it.second.value, store.items[it.first].value) << "item " << it.first;
    }
}

TEST(config_panels, colour_space_widgets_by_model_and_document_mode)
{
    // Item 38 holds the colour model. Model 2 shows the CMYK box in both modes. Model 1 shows the
    // automatic frame normally and the full list in document mode, so exactly one of the three is
    // visible in each case.
    const struct {
        int model;
        bool document;
        bool cmyk, list, automatic;
    } cases[] = {
        {1, false, false, false, true},
        {1, true, false, true, false},
        {2, false, true, false, false},
        {2, true, true, false, false},
    };
    for (const auto &c : cases) {
        fake_config_store store;
        qf_test::typical_printer(store, 0);
        store.value(38, c.model);
        hosted h(store, c.document);
        EXPECT_EQ(c.cmyk, shown(h.find<QComboBox>("comboCMYKspace"))) << c.model << c.document;
        EXPECT_EQ(c.list, shown(h.find<QComboBox>("comboColorspace"))) << c.model << c.document;
        EXPECT_EQ(c.automatic, shown(h.find<QFrame>("frameColspaceAuto"))) << c.model << c.document;
    }
    fake_config_store store;
    qf_test::typical_printer(store, 0);
    hosted h(store, false);
    // Switching a dialog that already exists must give the same widgets as passing the mode to its
    // constructor.
    h.dialog->setDocumentMode(true);
    EXPECT_TRUE(shown(h.find<QComboBox>("comboColorspace")));
    EXPECT_FALSE(shown(h.find<QFrame>("frameColspaceAuto")));
}

TEST(config_panels, media_profile_class_enables_ink_controls_and_warns_on_a_paper_without_data)
{
    // Class 6 enables everything. Class 4 keeps the black control but locks both bright ink
    // sliders, hides the magenta pane and changes the caption to cover the bright inks together.
    // Class 2 has no colour data and locks all the controls checked here.
    const struct {
        int profile_class;
        bool ucr, bright_c, bright_m, pane, complete;
        const char *caption;
    } cases[] = {
        {6, true, true, true, true, true, "Bright Cyan\nUsage"},
        {4, true, false, false, false, true, "Bright Inks\nUsage"},
        {2, false, false, false, false, false, "Bright Inks\nUsage"},
    };
    for (const auto &c : cases) {
        fake_config_store store;
        qf_test::typical_printer(store, 0);
        store.value(174, c.profile_class);
        hosted h(store);
        EXPECT_EQ(c.ucr, h.find<QSlider>("scrollUCR")->isEnabled()) << c.profile_class;
        EXPECT_EQ(c.bright_c, h.find<QSlider>("scrollBrightC")->isEnabled()) << c.profile_class;
        EXPECT_EQ(c.bright_m, h.find<QSlider>("scrollBrightM")->isEnabled()) << c.profile_class;
        EXPECT_EQ(c.pane, shown(h.find<QFrame>("brightMagentaPane"))) << c.profile_class;
        EXPECT_EQ(c.pane, shown(h.find<QLabel>("label_brightM"))) << c.profile_class;
        EXPECT_EQ(c.caption, h.find<QLabel>("brightInks")->text().toStdString());
        for (const char *name : {"comboQuality", "comboIntent", "comboCartridge"})
            EXPECT_EQ(c.complete, h.find<QComboBox>(name)->isEnabled()) << name;
        for (const char *name : {"scrollBrightness", "scrollGamut", "scrollReflight",
                                 "scrollGreytoneB", "scrollTAC"})
            EXPECT_EQ(c.complete, h.find<QSlider>(name)->isEnabled()) << name;
    }
    // Choosing a paper without colour data warns once; reaching it through the quality does not.
    fake_config_store store;
    qf_test::typical_printer(store, 0);
    hosted h(store);
    // Set only after the dialog has loaded an ordinary profile, so the dialog first meets the
    // incomplete one in the media choice below.
    store.value(174, 2);
    int warnings = 0;
    std::string text, informative;
    // Runs on each timer tick, does nothing while no message box is open, and otherwise notes its
    // texts and closes it. Without the accept() the test would hang in the modal box.
    auto answer = [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            warnings++;
            text = box->text().toStdString();
            informative = box->informativeText().toStdString();
            EXPECT_EQ(1, box->buttons().size());
            box->accept();
        }
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, answer);
    // The box blocks inside the emit below, but its own event loop still runs timers, so the
    // answer can come from there.
    timer.start(20);
    auto *media = h.find<QComboBox>("comboMediatype");
    media->setCurrentIndex(1);
    emit media->activated(1);
    auto *quality = h.find<QComboBox>("comboQuality");
    quality->setCurrentIndex(1);
    // The profile still has no colour data at this point. A warning from here would also be closed
    // by the timer and would raise the count to 2.
    emit quality->activated(1);
    timer.stop();
    EXPECT_EQ(1, warnings);
    EXPECT_EQ("Attention:", text);
    EXPECT_EQ("You have chosen an incomplete media profile without color data!\nThis profile "
              "should only be used for printing color charts!",
              informative);
    EXPECT_FALSE(h.find<QComboBox>("comboIntent")->isEnabled());
}

TEST(config_panels, screen_printing_locks_the_colour_tiles_and_the_last_shape_takes_no_angles)
{
    // Screen printing locks the colour tiles on a plain paper, but not on a DTF paper, as the
    // second row shows. The multi-black switch alone decides its frame and the spacer: height 40
    // when it is off, 1 when it is on.
    const struct {
        int screen, dtf_paper, multiblack;
        bool tiles, frame_multiblack;
        int spacer;
    } cases[] = {
        {1, 0, 0, false, false, 40},
        {1, 1, 0, true, false, 40},
        {0, 0, 1, true, true, 1},
        {1, 0, 1, false, true, 1},
    };
    for (const auto &c : cases) {
        fake_config_store store;
        qf_test::typical_printer(store, 0x100);
        store.value(220, c.screen);
        store.value(261, c.dtf_paper);
        store.value(222, c.multiblack);
        hosted h(store);
        for (const char *tile : {"tileColor1", "tileInk_Ctrl", "tileInkPlus", "tileBalance"})
            EXPECT_EQ(c.tiles, h.find<QWidget>(tile)->isEnabled()) << tile << " " << c.screen;
        EXPECT_EQ(c.frame_multiblack, shown(h.find<QFrame>("frameMultiblack")));
        // The spacer is a layout item and not a widget, so it is read through the binding; find()
        // could not reach it.
        EXPECT_EQ(c.spacer, h.dialog->binding()->screenPrintSpacer->sizeHint().height());
        // Asked relative to the tile, so a lock on the tile itself does not count and only the
        // frame's own switch is tested.
        EXPECT_EQ(c.screen != 0, h.find<QFrame>("frameScreenPrinting")
                                     ->isEnabledTo(h.find<QWidget>("tileScreenPrint")));
        // With feature 0x100 alone, index 5 is "Screen Printing", after the five categories that
        // each printer has. It is open only while screen printing is on.
        EXPECT_EQ(c.screen != 0, h.dialog->categoryItem(5)->isExpanded());
    }
    fake_config_store store;
    qf_test::typical_printer(store, 0x100);
    hosted h(store);
    // Used as the upper limit in the checks below, so the angles and the halftone frame are judged
    // by their own state even when the whole frame is disabled.
    QWidget *screen = h.find<QWidget>("frameScreenPrinting");
    auto *shape = h.find<QComboBox>("comboScreenShape");
    // Shape 3 comes first and last, to show that the angles are locked, released by other shapes
    // and then locked again.
    for (int k : {3, 2, 0, 3}) {
        shape->setCurrentIndex(k);
        emit shape->activated(k);
        for (const char *angle : {"spinAngleK", "spinAngleC", "spinAngleM", "spinAngleY"})
            EXPECT_EQ(k != 3, h.find<QDoubleSpinBox>(angle)->isEnabledTo(screen)) << angle << k;
    }
    auto *halftone = h.find<QComboBox>("comboScreenHalftone");
    halftone->setCurrentIndex(1);
    emit halftone->activated(1);
    // Halftone entry 1 needs no further halftone settings, so their frame is disabled.
    EXPECT_FALSE(h.find<QFrame>("frameHalftone")->isEnabledTo(screen));
}

TEST(config_panels, printer_lists_decide_roll_width_drop_size_and_borderless)
{
    // One roll width is enough to show its frame, but the drop size needs a real choice: {1, 2, 3}
    // shows the frame and {1} hides it. Borderless printing stays visible and is only disabled
    // when item 46 is 0.
    const struct {
        std::vector<int> rolls, drops;
        int borderless;
    } cases[] = {{{8270}, {1, 2, 3}, 1}, {{}, {1}, 0}};
    for (const auto &c : cases) {
        fake_config_store store;
        qf_test::typical_printer(store, 0);
        store.list(212, c.rolls);
        store.list(257, c.drops);
        store.value(46, c.borderless);
        hosted h(store);
        EXPECT_EQ(!c.rolls.empty(), shown(h.find<QFrame>("frameRollWidth")));
        EXPECT_EQ(c.drops.size() > 1, shown(h.find<QFrame>("frame_Dropsize")));
        EXPECT_EQ(c.borderless != 0, h.find<QSlider>("scrollBorderless")->isEnabled());
    }
}

// The main window has a cartridge box of its own beside the tree: the dialog binds only its own.
TEST(config_tree, searches_stay_in_the_dialog_and_only_its_widgets_carry_tags)
{
    // This test builds its window without the hosted helper, so it must make sure of the
    // application itself before the first widget.
    qf_test::forms_app();
    fake_config_store store;
    qf_test::typical_printer(store, 0x300);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *panel_box = new QComboBox(&window);
    // A decoy with the same object name as the dialog's own box and a "qfi" property. A search
    // that started from the window and not from the tree could find it first.
    panel_box->setObjectName(QStringLiteral("comboCartridge"));
    panel_box->addItem(QStringLiteral("panel"));
    panel_box->setProperty("qfi", 39);
    layout->addWidget(panel_box);
    auto *frameTrees = new QWidget(&window);
    new QVBoxLayout(frameTrees);
    layout->addWidget(frameTrees);
    config dialog(&store, nullptr, frameTrees, false);
    // Still only the "panel" entry, so the dialog has not filled the foreign box; the missing tag,
    // read as 0, shows that it was not bound either.
    EXPECT_EQ(1, panel_box->count());
    EXPECT_EQ(0, readTag(panel_box));
    QComboBox *own = dialog.form()->comboCartridge;
    EXPECT_EQ(4507, readTag(own));
    EXPECT_EQ(2, own->count());
    EXPECT_EQ(frameTrees, dialog.tree()->parentWidget());
    // Goes through the whole window, decoy included: each widget that carries a "Tag" property
    // must lie below the dialog's tree.
    for (QWidget *w : window.findChildren<QWidget *>())
        if (w->property("Tag").isValid()) {
            EXPECT_TRUE(dialog.tree()->isAncestorOf(w)) << w->objectName().toStdString();
        }
}

// A wheel turn over a combo box in the tree scrolls the tree and picks nothing.
TEST(config_tree, a_wheel_over_a_combo_box_scrolls_the_tree)
{
    fake_config_store store;
    qf_test::typical_printer(store, 0x300);
    hosted h(store);
    // Small enough that the open categories do not fit, which gives the scroll bar a range.
    // Showing the container and processing events lets the layout settle before sizes are read.
    h.container.resize(300, 300);
    h.container.show();
    QApplication::processEvents();
    auto *box = h.find<QComboBox>("comboQuality");
    auto *slider = h.find<QSlider>("scrollBrightness");
    QScrollBar *bar = h.dialog->tree()->verticalScrollBar();
    // Without room to scroll, the checks below would fail for a reason that has nothing to do with
    // the wheel.
    ASSERT_GT(bar->maximum(), 0);
    const int index = box->currentIndex();
    const int position = slider->value();
    for (QWidget *w : {static_cast<QWidget *>(box), static_cast<QWidget *>(slider)}) {
        // Taken again for each widget, since the first turn has already moved the bar.
        const int before = bar->value();
        const QPoint at(w->width() / 2, w->height() / 2);
        // An angle of -120 is one notch of a common wheel towards the user, which scrolls down and
        // so raises the bar's value.
        QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As the window system delivers it: only such a wheel event travels to the parents.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // (sendEvent would clear the flag again).
        qApp->notify(w, &wheel);
        EXPECT_GT(bar->value(), before) << w->objectName().toStdString();
    }
    // Checked after both turns: the wheel over the box and the slider must have left their values
    // alone, as a change would edit the driver settings unnoticed.
    EXPECT_EQ(index, box->currentIndex());
    EXPECT_EQ(position, slider->value());
}

// The category headers in a light and a dark palette, and their arrows drawn from the SVG
// pictures (blank without Qt's SVG plugin).
TEST(config_tree, headers_are_grey_by_theme_and_their_arrows_are_drawn)
{
    QApplication &app = qf_test::forms_app();
    // Kept because the palette belongs to the whole application and later tests share it; it is
    // set back at the end.
    const QPalette original = app.palette();
    const struct {
        QColor window, text, header;
    } cases[] = {{QColor(240, 240, 240), QColor(0, 0, 0), QColor(200, 200, 200)},
                 {QColor(40, 40, 40), QColor(230, 230, 230), QColor(120, 120, 120)}};
    for (const auto &c : cases) {
        // Starts from the original each time, so the dark case inherits nothing from the light
        // one.
        QPalette p = original;
        p.setColor(QPalette::Window, c.window);
        p.setColor(QPalette::WindowText, c.text);
        // Set before the dialog is made, so the headers are built under the palette being tested.
        QApplication::setPalette(p);
        fake_config_store store;
        qf_test::typical_printer(store, 0);
        hosted h(store);
        h.container.resize(320, 600);
        h.container.show();
        QApplication::processEvents();
        QTreeWidget *tree = h.dialog->tree();
        // Category 0 starts open and category 2 closed, so both forms of the arrow are looked at.
        for (int n : {0, 2}) {
            QWidget *header = tree->itemWidget(tree->topLevelItem(n), 0);
            auto *button = header->findChild<QPushButton *>();
            ASSERT_NE(nullptr, button);
            const QImage image = button->grab().toImage();
            // On a scaled screen the grabbed picture has more pixels than the button has units, so
            // each position is multiplied by this ratio before a pixel is read.
            const qreal ratio = image.devicePixelRatio();
            // Right of the text, away from the arrow: the header colour.
            const QColor far = image.pixelColor(int((button->width() - 4) * ratio),
                                                int(button->height() / 2 * ratio));
            EXPECT_EQ(c.header, far) << n;
            // The arrow: a square of side height - 10 at (5, 5); its middle is the arrow's
            // dark fill.
            const int side = button->height() - 10;
            // Guards the arithmetic below: a button too low for an arrow would have its middle
            // pixel read from somewhere else.
            ASSERT_GT(side, 4);
            const QColor arrow =
                image.pixelColor(int((5 + side / 2) * ratio), int((5 + side / 2) * ratio));
            // The header greys have a lightness of 200 and 120, both above the limit of 100, so an
            // arrow that was not drawn leaves the header colour here and fails in either theme.
            EXPECT_LT(arrow.lightness(), 100) << n << " expanded " << button->height();
        }
    }
    QApplication::setPalette(original);
}

} // namespace
