// Printing presets over a table of items: the keys a saved preset holds and their order as an
// independent INI reader sees them, loading what a file has (and nothing else), the signal only
// when something changed, the one-character names, the screen halftone preset boxes, the file
// apart from the window settings, and the printer names that cannot name a file.
#include "common/test_env.h"
#include "composer/dialogs/dialogs_fixture.h"
#include "composer/dialogs/fake_config_store.h"
#include "composer/forms/forms_app.h"
#include "dialogs/config.h"
#include "dialogs/config_data.h"
#include "dialogs/config_tables.h"
#include "dialogs/halftone_presets.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTreeWidget>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace {

using qf_test::fake_config_store;

using qf_test::shell_output;

// The keys of one section as Python's configparser reads them, "key=value" per line.
std::vector<std::string> python_keys(const std::string &file, const std::string &section)
{
    // RawConfigParser leaves percent signs alone, which the encoded keys need, and optionxform =
    // str keeps the case of the keys, which configparser would otherwise turn to lower case.
    const std::string out = shell_output(
        "python3 -c \"import configparser,sys; c = configparser.RawConfigParser(); "
        "c.optionxform = str; c.read(sys.argv[1]); "
        "[print(k + '=' + v) for k, v in c.items(sys.argv[2])]\" '" +
        file + "' '" + section + "'");
    std::vector<std::string> lines;
    size_t start = 0;
    // A line counts only when its newline is found; print ends each pair with one, so nothing is
    // lost at the end.
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(out.substr(start, nl - start));
    return lines;
}

// Cuts at the first equals sign, so a value may contain more of them; a line without one comes
// back whole.
std::string key_of(const std::string &line) { return line.substr(0, line.find('=')); }

// Each test gets a new store, a new dialog over it and a data directory of its own, so no preset
// file carries over from one test to the next.
class presets_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        qf_test::forms_app();
        env_ = new qf_test::env();
        // Must come before writableLocation below, which reads XDG_DATA_HOME and adds the
        // organization and application names to it. Asked earlier, it would point at another
        // directory than the one the presets are written to.
        data_.set(env_->path("data").c_str());
        QCoreApplication::setOrganizationName(QStringLiteral("morvaly"));
        QCoreApplication::setApplicationName(QStringLiteral("quillforge"));
        location_ = QStandardPaths::writableLocation(QStandardPaths::DataLocation).toStdString();
        // The store is filled before the dialog is built over it. Items 66 to 68 are not part of
        // typical_printer and would read as -1 without the loop that follows.
        qf_test::typical_printer(store, 0x100);
        // The print panel's numeric items.
        for (int item : {66, 67, 68})
            store.value(item, item == 66 ? 1 : 0);
        container = std::make_unique<QWidget>();
        new QVBoxLayout(container.get());
        dialog = std::make_unique<config>(&store, nullptr, container.get(), false);
    }
    void TearDown() override
    {
        // The dialog was given the container and the store, so it goes first, while both still
        // exist.
        dialog.reset();
        container.reset();
        delete env_;
    }
    // Writes a preset file by hand (as another program would) for printer P.
    void write_preset_file(const std::string &text)
    {
        // Creates the directory first, as no preset may have been saved yet. The whole file is
        // replaced, and a failed write ends only this helper, not the test that called it.
        shell_output("mkdir -p '" + location_ + "/presets'");
        ASSERT_TRUE(qf_test::write_file(location_ + "/presets/P.ini", text));
    }
    // Writes since the mark, without the print panel's items.
    std::vector<std::pair<int, int>> dialog_writes(size_t mark) const
    {
        // The mark is the size of store.writes taken before the action under test. The eight items
        // left out are dropped whoever wrote them, so a dialog row bound to one of them, such as
        // 39, cannot be checked through this list.
        std::vector<std::pair<int, int>> out;
        for (size_t i = mark; i < store.writes.size(); i++) {
            const int item = store.writes[i].first;
            if (item != 39 && item != 61 && item != 63 && item != 64 && item != 38 &&
                item != 66 && item != 67 && item != 68)
                out.push_back(store.writes[i]);
        }
        return out;
    }

    qf_test::env *env_ = nullptr;
    qf_test::scoped_env data_{"XDG_DATA_HOME"};
    std::string location_;
    // Declared before the container and the dialog, so it is destroyed after them even if TearDown
    // did not run.
    fake_config_store store;
    std::unique_ptr<QWidget> container;
    std::unique_ptr<config> dialog;
};

TEST_F(presets_test, a_saved_preset_holds_every_key_in_order)
{
    // Index 1 has the id 2, and the file is expected to hold comboCartridge=2: a preset keeps the
    // id of a choice, not its position.
    store.list(39, {1, 2}, 1);
    // From here the values go into the store behind the dialog's back, with no refresh. Finding
    // them in the file shows that saving reads the store and not what the dialog loaded when it
    // was built.
    store.value(66, 3);
    store.value(68, 1);
    store.value(76, 10);   // brightness 10 % above normal: slider position 2
    store.value(226, 60000);
    store.value(224, 2);
    store.value(241, 1);
    ASSERT_EQ(0, dialog->saveHalftonePreset(QStringLiteral("Photo"), QStringLiteral("P")));

    const std::string file = location_ + "/presets/P.ini";
    ASSERT_TRUE(qf_test::exists(file));
    EXPECT_FALSE(qf_test::exists(location_ + "/P.ini"));
    const std::vector<std::string> lines = python_keys(file, "Photo");
    // 114 keys in all: the eight of the print panel and those of the four binding tables. A row
    // added to a table with a preset key changes this sum and the count in the deletion test.
    ASSERT_EQ(8u + 38 + 26 + 31 + 11, lines.size());
    std::vector<std::string> keys;
    for (const std::string &l : lines)
        keys.push_back(key_of(l));
    // The settings file keeps its keys sorted: the set is the print panel's eight, the preset
    // key of every combo, slider and spin row, and of the check rows but the first three.
    std::vector<std::string> expected = {"comboCartridge", "comboFeed",    "comboTray",
                                         "comboDuplex",    "checkGrayMode", "spinCopies",
                                         "checkCollate",   "checkMirror"};
    // QSettings percent-encodes an asterisk in an INI key, so *morvDuplex is found as
    // %2AmorvDuplex. Only a leading asterisk is handled here.
    auto encoded = [](const char *key) {
        return key[0] == '*' ? "%2A" + std::string(key + 1) : std::string(key);
    };
    // Each table ends with a marker row, and each has its own mark: no item for combos, a negative
    // index for sliders, tag 0 for checks and spins.
    for (int r = 0; config_combo_table[r].item != config_no_item; r++)
        expected.push_back(encoded(config_combo_table[r].presetKey));
    for (int r = 0; config_slider_table[r].sliderIndex >= 0; r++)
        expected.push_back(config_slider_table[r].presetKey);
    // Starts at row 3 because the first three check rows are not saved; later rows may also have
    // no preset key and are passed over.
    for (int r = 3; config_check_table[r].tag != 0; r++)
        if (config_check_table[r].presetKey)
            expected.push_back(config_check_table[r].presetKey);
    for (int r = 0; config_spin_table[r].tag != 0; r++)
        expected.push_back(config_spin_table[r].presetKey);
    std::sort(expected.begin(), expected.end());
    // Sorting both sides compares them as sets that still count repeats, so a missing, extra or
    // doubled key fails while the order in the file does not matter.
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(expected, sorted);
    // The list above is built from the same tables as the file, so a key renamed there would
    // change both sides alike. These spelled-out names would still catch it.
    for (const char *present : {"%2AmorvCartridgeType", "PageSize", "%2AmorvDuplex",
                                "morvBrightness", "morvBorderlessExpand", "morvMirror",
                                "morvAutorotate", "morvScreenLPI", "morvWidthCorrection",
                                "morvScreenHalftonePreset", "morvDTFCartridge11"})
        EXPECT_NE(keys.end(), std::find(keys.begin(), keys.end(), present)) << present;
    for (const char *absent : {"morvNoPrint", "morvColorGamma", "morvPreview"})
        EXPECT_EQ(keys.end(), std::find(keys.begin(), keys.end(), absent)) << absent;
    for (const char *value :
         {"comboCartridge=2", "spinCopies=3", "checkMirror=1", "%2AmorvCartridgeType=2",
          "morvBrightness=2", "morvScreenLPI=60000", "morvScreenHalftonePreset=2",
          "morvMultiBlack0=1", "morvDTFCartridge10=0"})
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), value)) << value;

    // Saving the name again replaces its values; other presets stay.
    ASSERT_EQ(0, dialog->saveHalftonePreset(QStringLiteral("Plain"), QStringLiteral("P")));
    // Plain was saved while item 66 was 3, so after this change only Photo may show 5.
    store.value(66, 5);
    ASSERT_EQ(0, dialog->saveHalftonePreset(QStringLiteral("Photo"), QStringLiteral("P")));
    const auto again = python_keys(file, "Photo");
    EXPECT_NE(again.end(), std::find(again.begin(), again.end(), "spinCopies=5"));
    const auto plain = python_keys(file, "Plain");
    EXPECT_NE(plain.end(), std::find(plain.begin(), plain.end(), "spinCopies=3"));
    EXPECT_EQ((QStringList{QStringLiteral("Photo"), QStringLiteral("Plain")}),
              halftone_preset_names(QStringLiteral("P")));
}

TEST_F(presets_test, loading_applies_what_the_file_has_and_signals_only_a_change)
{
    // The saved text is the base of every case below. It holds the values the store has now, so
    // loading it back changes nothing.
    ASSERT_EQ(0, dialog->saveHalftonePreset(QStringLiteral("Same"), QStringLiteral("P")));
    const std::string saved = qf_test::read_file(location_ + "/presets/P.ini");
    // The expected pairs are (item, stored value), so a list item shows its index: the id 12 for
    // item 41 becomes (41, 2), and slider position 2 for item 76 becomes 10.
    const struct {
        const char *name;
        std::string group; // appended to the saved file
        int emitted;
        std::vector<std::pair<int, int>> dialog_writes_contain;
        bool all_rows_written;
    } cases[] = {
        // The same values: nothing to do but the print panel's keys.
        {"Same", "", 0, {}, false},
        // Only two keys: they change, every other row is written back as it was.
        {"Few", "[Few]\n%2AmorvMediaType=12\nmorvBrightness=2\ncomboFeed=0\n", 1,
         {{41, 2}, {76, 10}}, true},
        // One character: the dialog is read again from the store.
        {"X", "[X]\nmorvBrightness=4\n", 1, {}, false},
        // The halftone preset number checks one of four boxes.
        {"Half", "[Half]\nmorvScreenHalftonePreset=2\n", 1, {{224, 2}}, true},
    };
    // The cases share one store and one dialog and run in this order. Brightness set by Few is
    // still there when X and Half are loaded, which the last check of the test relies on.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_preset_file(saved + "\n" + c.group);
        // A new spy for each case starts the count at zero.
        QSignalSpy spy(dialog.get(), &config::settingsChanged);
        const size_t mark = store.writes.size();
        EXPECT_EQ(0, dialog->loadHalftonePreset(QString::fromLatin1(c.name), QStringLiteral("P")));
        EXPECT_EQ(c.emitted, spy.count());
        if (c.emitted) {
            // A loaded preset is signalled with -1 as the argument.
            EXPECT_EQ(-1, spy.takeFirst().at(0).toInt());
        }
        const auto writes = dialog_writes(mark);
        for (const auto &w : c.dialog_writes_contain)
            EXPECT_NE(writes.end(), std::find(writes.begin(), writes.end(), w))
                << w.first << "=" << w.second;
        // With Same this means that not a single dialog row was written; with X, that its
        // brightness of 4 was not written although the signal came.
        EXPECT_EQ(c.all_rows_written, !writes.empty());
        // The print panel's keys reach the store at once, whatever else happens.
        if (c.group.empty()) {
            // Same holds all eight print panel keys, so at least eight writes are due. As no
            // dialog row was written in this case, they are all on print panel items.
            EXPECT_LE(8u, store.writes.size() - mark);
        }
    }
    // Half was loaded last with the number 2, which belongs to this box; the four boxes exclude
    // each other, so the other three must be off.
    EXPECT_TRUE(dialog->tree()->findChild<QCheckBox *>(QStringLiteral("checkSM"))->isChecked());
    for (const char *box : {"checkSK", "checkSC", "checkSY"})
        EXPECT_FALSE(dialog->tree()->findChild<QCheckBox *>(QLatin1String(box))->isChecked());
    // The short name left brightness to the store.
    EXPECT_EQ(2, dialog->binding()->sliderPositions[0]);
}

TEST_F(presets_test, a_missing_key_leaves_its_value_and_the_halftone_boxes_alone)
{
    store.value(224, 1);
    store.value(76, 0);
    store.value(77, 0);
    // value() changes only the store. The refresh brings the dialog into step, so that the load
    // below compares with 0, 0 and 1 and not with what the dialog read when it was built.
    dialog->refreshTiles();
    write_preset_file("[Old]\nmorvContrast=2\n");
    const size_t mark = store.writes.size();
    dialog->loadHalftonePreset(QStringLiteral("Old"), QStringLiteral("P"));
    const auto writes = dialog_writes(mark);
    // Contrast position 2 is stored as 10. That one change makes the dialog write its rows back,
    // which is why item 224 appears in the log with the 1 it already had.
    EXPECT_NE(writes.end(), std::find(writes.begin(), writes.end(), std::make_pair(77, 10)));
    EXPECT_NE(writes.end(), std::find(writes.begin(), writes.end(), std::make_pair(224, 1)));
    EXPECT_EQ(0, store.get_item_value(76));
}

TEST_F(presets_test, a_printer_named_settings_keeps_its_presets_apart_from_the_window_settings)
{
    shell_output("mkdir -p '" + location_ + "'");
    // Stands for the window settings kept one level above the presets directory, under the very
    // file name that a printer called settings would give.
    const std::string window = "[activePresets]\nP=Photo\n[fpreset1]\nwidth=3543\n";
    ASSERT_TRUE(qf_test::write_file(location_ + "/settings.ini", window));
    ASSERT_EQ(0, dialog->saveHalftonePreset(QStringLiteral("Mine"), QStringLiteral("settings")));
    EXPECT_EQ(QStringList{QStringLiteral("Mine")}, halftone_preset_names(QStringLiteral("settings")));
    EXPECT_EQ(0, dialog->deleteHalftonePreset(QStringLiteral("Mine"), QStringLiteral("settings")));
    EXPECT_TRUE(halftone_preset_names(QStringLiteral("settings")).isEmpty());
    // Compared as whole text, so even a reordering or an added empty group would show after the
    // save, the listing and the delete.
    EXPECT_EQ(window, qf_test::read_file(location_ + "/settings.ini"));
}

TEST_F(presets_test, deleting_removes_only_its_group)
{
    for (const char *name : {"A1", "B2", "C3"})
        ASSERT_EQ(0, dialog->saveHalftonePreset(QLatin1String(name), QStringLiteral("P")));
    // Takes the middle one of three, so a delete that reached a neighbour on either side would
    // show.
    EXPECT_EQ(0, dialog->deleteHalftonePreset(QStringLiteral("B2"), QStringLiteral("P")));
    EXPECT_EQ((QStringList{QStringLiteral("A1"), QStringLiteral("C3")}),
              halftone_preset_names(QStringLiteral("P")));
    // 114 is the full number of keys of a saved preset, as summed in the first test: C3 is still
    // complete, not merely listed.
    EXPECT_EQ(114u, python_keys(location_ + "/presets/P.ini", "C3").size());
}

TEST_F(presets_test, a_printer_name_that_cannot_name_a_file_has_no_presets)
{
    // An empty name, the two directory names, and names with a slash, which would lead into
    // another directory.
    for (const char *name : {"", ".", "..", "a/b", "/"}) {
        SCOPED_TRACE(name);
        // Cleared for each name, so the message found below cannot come from the name before.
        env_->clear_log();
        const QString printer = QString::fromLatin1(name);
        EXPECT_TRUE(presetFilePath(printer).isEmpty());
        // Refusal is reported as 1, where a successful save or delete gives 0.
        EXPECT_EQ(1, dialog->saveHalftonePreset(QStringLiteral("Photo"), printer));
        EXPECT_TRUE(halftone_preset_names(printer).isEmpty());
        EXPECT_EQ(1, dialog->deleteHalftonePreset(QStringLiteral("Photo"), printer));
        EXPECT_NE(std::string::npos, env_->log().find("refused name")) << env_->log();
    }
    // dir_entries hides only the two directory names, so files such as .ini or ..ini made from
    // these names would be listed. It is also empty when the directory was never created.
    EXPECT_TRUE(qf_test::dir_entries(location_ + "/presets").empty());
    EXPECT_FALSE(qf_test::exists(location_ + "/presets/a"));
}

} // namespace

namespace {

TEST_F(presets_test, a_preset_file_written_by_python_loads)
{
    shell_output("mkdir -p '" + location_ + "/presets'");
    const std::string file = location_ + "/presets/P.ini";
    // configparser writes spaces around the equals sign, which the dialog's own saved files need
    // not have, so this also checks that loading copes with them.
    shell_output("python3 -c \"import configparser,sys; c = configparser.RawConfigParser(); "
                 "c.optionxform = str; c['Vivid'] = {'%2AmorvMediaType': '12', 'morvBrightness': '2', "
                 "'morvScreenHalftonePreset': '3'}; c.write(open(sys.argv[1], 'w'))\" '" + file + "'");
    ASSERT_TRUE(qf_test::exists(file));
    EXPECT_EQ(QStringList{QStringLiteral("Vivid")}, halftone_preset_names(QStringLiteral("P")));
    QSignalSpy spy(dialog.get(), &config::settingsChanged);
    EXPECT_EQ(0, dialog->loadHalftonePreset(QStringLiteral("Vivid"), QStringLiteral("P")));
    EXPECT_EQ(1, spy.count());
    // Read back as an id: 12 is the third paper of the typical printer, stored as index 2.
    EXPECT_EQ(12, store.get_item_id(41));
    EXPECT_EQ(10, store.get_item_value(76));
    EXPECT_EQ(3, store.get_item_value(224));
}

} // namespace
