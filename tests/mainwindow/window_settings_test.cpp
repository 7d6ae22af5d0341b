// The window settings file: every key and group written by the composer as an independent INI
// reader sees it and read back by the next composer, a file written by another program, the
// screen profile slots that never hold labels or directories, the built-in layout presets
// kept for widths of 0 or less, the default unit of the locale, and a full disk.
#include "mainwindow/main_fixture.h"

#include "composer/dialogs/modal_answer.h"
#include "editor/FigureEditor.h"
#include "editor/QDRuler.h"
#include "editor/editor_units.h"
#include "mainwindow/layout_presets.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <cstdio>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qf_test::main_test;

using qf_test::shell_output;

// Shared ground for the window settings tests. The layout presets and the measure unit are globals
// that outlive a window, so the tests set them to known values before a window reads the file;
// otherwise a value left from earlier could pass for one that was loaded.
class window_settings_test : public main_test {
protected:
    void SetUp() override
    {
        main_test::SetUp();
        reset_layout_presets();
        // Both names are part of the path that the round trip test expects, so they are set before
        // windowSettingsPath() is asked.
        QCoreApplication::setOrganizationName(QStringLiteral("morvaly"));
        QCoreApplication::setApplicationName(QStringLiteral("quillforge"));
        file_ = Main::windowSettingsPath().toStdString();
        dir_ = file_.substr(0, file_.rfind('/'));
        // The directory has to exist before a window does, because some tests write the settings
        // file first or mount a file system there.
        shell_output("mkdir -p '" + dir_ + "'");
    }
    void TearDown() override
    {
        reset_layout_presets();
        main_test::TearDown();
    }
    // The settings file, and its directory without the trailing slash.
    std::string file_, dir_;
};

TEST_F(window_settings_test, every_key_and_group_round_trips)
{
    EXPECT_EQ(env_->path("home/.local/share/morvaly/quillforge/settings.ini"), file_);
    Main &m = make_main();
    m.form().actionInch->trigger();
    // Percent and hash signs in printer names test the escaping, since these names serve both as a
    // value and as keys of the preset and media size groups.
    m.setLastPrinter(QStringLiteral("Office%1"));
    m.setLastCustomSize(8268, 11693);
    m.setLastFilePath(QStringLiteral("/pictures/a.tif"));
    // The empty middle slot has to keep its place: if it were dropped, index 2 would no longer
    // point at three.icm.
    const QStringList kept = {QStringLiteral("/p/one.icc"), QString(), QStringLiteral("/p/three.icm")};
    m.setScreenProfiles(kept, 2, QStringLiteral("/p"));
    // Each number differs by preset and the two flags follow different patterns: 0 has both, 1
    // neither, 2 crop alone and 3 rotate alone. A mixed up group or a swapped flag therefore
    // shows.
    for (int n = 0; n < layout_preset_count; n++)
        layoutPresets[n] = {1000 + n, 2000 + n, 10 * n, n % 2 == 0, n % 3 == 0,
                            QStringLiteral("preset %1").arg(n)};
    m.setActivePreset(QStringLiteral("Office%1"), QStringLiteral("Photo"));
    m.setActivePreset(QStringLiteral("Lab#2"), QStringLiteral("Fine Art"));
    m.setLastMediaSize(QStringLiteral("Lab#2"), QStringLiteral("A4"));
    m.pageEditor()->setRulersVisible(false);
    m.form().dockWidget_Settings->hide();
    for (QAction *a : m.mainWindow().findChildren<QAction *>())
        if (a->text() == QLatin1String("White &background") && a->isChecked())
            a->trigger();
    ASSERT_EQ(0, m.saveWindowSettings());
    // Taken while the first window still exists and after the dock was hidden, as that is the
    // layout the next window has to restore.
    const QByteArray split1 = m.form().splitter->saveState();

    // Python's configparser reads the file and its groups.
    const std::string groups = shell_output(
        "python3 -c \"import configparser,sys; c = configparser.RawConfigParser(); "
        "c.optionxform = str; c.read(sys.argv[1]); "
        "print(' '.join(c.sections())); print(c['activePresets']['Office%251'], '|', "
        "c['activePresets']['Lab%232'], '|', c['lastMediaSize']['Lab%232'], '|', "
        "c['fpresetA']['margins'], '|', c['General']['measure'], '|', "
        "c['General']['lastPrinter'])\" '" + file_ + "'");
    // RawConfigParser does not interpret percent signs, so keys appear as stored: Office%1 becomes
    // Office%251 and Lab#2 becomes Lab%232, while the value of lastPrinter stays Office%1. The
    // last preset, n = 7, is stored as fpresetA, hence its margins of 10 * 7 = 70.
    EXPECT_EQ("General activePresets fpreset0 fpreset1 fpreset2 fpreset3 fpreset4 fpreset5 "
              "fpreset6 fpresetA lastMediaSize\nPhoto | Fine Art | A4 | 70 | inch | Office%1\n",
              groups);

    // Presets and unit go back to values that differ from the saved ones, so what the second
    // window shows must come from the file.
    reset_layout_presets();
    drop_main();
    unitFactor = unit_factor_cm;
    Main &back = make_main();
    EXPECT_TRUE(back.form().actionInch->isChecked());
    EXPECT_EQ(unit_factor_inch, unitFactor);
    // The measure boxes' unit and the rulers' corner name it from the start.
    EXPECT_EQ("inch", back.form().label_unit->text().toStdString());
    EXPECT_EQ("inch", back.pageEditor()->cornerLabel->text().toStdString());
    EXPECT_EQ("Office%1", back.lastPrinterName().toStdString());
    EXPECT_EQ(8268, back.lastCustomWidth());
    EXPECT_EQ(11693, back.lastCustomHeight());
    EXPECT_EQ("/pictures/a.tif", back.lastFileDirectory().toStdString());
    EXPECT_EQ(kept, back.screenProfileEntries());
    EXPECT_EQ(2, back.screenProfileIndex());
    EXPECT_EQ("/p", back.screenProfileDirectory().toStdString());
    for (int n = 0; n < layout_preset_count; n++) {
        const layoutPreset &p = layoutPresets[n];
        EXPECT_EQ(1000 + n, p.width);
        EXPECT_EQ(2000 + n, p.height);
        EXPECT_EQ(10 * n, p.margins);
        EXPECT_EQ(n % 2 == 0, p.crop);
        EXPECT_EQ(n % 3 == 0, p.rotate);
        EXPECT_EQ(QStringLiteral("preset %1").arg(n), p.name);
    }
    EXPECT_EQ("Photo", back.activePresetMap().value(QStringLiteral("Office%1")).toStdString());
    EXPECT_EQ("Fine Art", back.activePresetMap().value(QStringLiteral("Lab#2")).toStdString());
    EXPECT_EQ("A4", back.lastMediaSizeMap().value(QStringLiteral("Lab#2")).toStdString());
    EXPECT_TRUE(back.pageEditor()->horizontalRuler->isHidden());
    EXPECT_TRUE(back.form().dockWidget_Settings->isHidden());
    // The button text has to follow the restored dock state, though nobody clicked it in this
    // window.
    EXPECT_EQ("Show Print Settings", back.form().but_showSettings->text().toStdString());
    EXPECT_EQ(split1, back.form().splitter->saveState());
}

TEST_F(window_settings_test, a_file_written_by_another_program_loads)
{
    // A real directory, so that the third profile entry in the script names something that exists
    // but is no file.
    const std::string profile_dir = env_->path("profiles");
    mkdir(profile_dir.c_str(), 0755);
    const std::string script =
        "import configparser,sys\n"
        "c = configparser.RawConfigParser(); c.optionxform = str\n"
        "c['General'] = {'measure': 'metre', 'lastPrinter': 'Q', 'activeScreenICCIndex': '1',\n"
        "  'screenICCEntries': '/a.icc, (empty), " + profile_dir + ", /d.icc, /e.icc'}\n"
        "c['fpreset1'] = {'width': '2000', 'height': '3000', 'margins': '5', 'crop': 'false',\n"
        "  'rotate': 'true', 'name': 'Custom'}\n"
        "c['fpreset3'] = {'width': '-5', 'name': 'gone'}\n"
        "c['fpreset5'] = {'width': '0'}\n"
        "c['activePresets'] = {'Lab%232': 'Fine', 'Q': 'Draft'}\n"
        "c['lastMediaSize'] = {'Q': 'Letter'}\n"
        "c.write(open(sys.argv[1], 'w'))\n";
    ASSERT_TRUE(qf_test::write_file(env_->path("w.py"), script));
    // Error output is merged in, so an empty result shows that the script ran without complaint.
    ASSERT_EQ("", shell_output("python3 '" + env_->path("w.py") + "' '" + file_ + "' 2>&1"));

    // Starts from the opposite unit: the unknown measure 'metre' has to set centimetres, not leave
    // the factor as it was.
    unitFactor = unit_factor_inch;
    Main &m = make_main();
    EXPECT_TRUE(m.form().actionCM->isChecked());
    EXPECT_EQ(unit_factor_cm, unitFactor);
    EXPECT_EQ("cm", m.form().label_unit->text().toStdString());
    EXPECT_EQ("cm", m.pageEditor()->cornerLabel->text().toStdString());
    EXPECT_EQ("Q", m.lastPrinterName().toStdString());
    // The index stays 1 even though that slot held a label and is now empty. Entries four and five
    // do not move up into the emptied slots.
    EXPECT_EQ(1, m.screenProfileIndex());
    // Labels and directories are no profile paths; three slots at most.
    EXPECT_EQ((QStringList{QStringLiteral("/a.icc"), QString(), QString()}),
              m.screenProfileEntries());
    // Preset 1 comes from the file. Presets 3 and 5 have widths of -5 and 0 there, so their
    // built-in values stay, and the name 'gone' is ignored too. Presets 2, 6 and 7 have no group
    // in the file.
    const struct {
        int n;
        int width;
        const char *name;
    } presets[] = {
        {1, 2000, "Custom"}, {2, 3938, "10 x 15 cm"}, {3, 4000, "4 x 6 in"},
        {5, 1000, "empty"},  {6, 0, "empty"},         {7, 3, "empty"},
    };
    for (const auto &p : presets) {
        SCOPED_TRACE(p.n);
        EXPECT_EQ(p.width, layoutPresets[p.n].width);
        EXPECT_EQ(p.name, layoutPresets[p.n].name.toStdString());
    }
    EXPECT_TRUE(layoutPresets[1].rotate);
    EXPECT_FALSE(layoutPresets[1].crop);
    // The key is unescaped on reading: Lab%232 in the file is found as Lab#2.
    EXPECT_EQ("Fine", m.activePresetMap().value(QStringLiteral("Lab#2")).toStdString());
    EXPECT_EQ("Letter", m.lastMediaSizeMap().value(QStringLiteral("Q")).toStdString());

    // What is saved keeps three slots, never the label or the directory.
    m.setScreenProfiles({QStringLiteral("/a.icc"), QStringLiteral("(empty)"),
                         QString::fromStdString(profile_dir), QStringLiteral("/x.icc")},
                        0, QString());
    ASSERT_EQ(0, m.saveWindowSettings());
    // Three slots joined by a comma and a blank give '/a.icc, , ', of which configparser strips
    // the final blank. The fourth path is cut off.
    EXPECT_EQ("/a.icc, ,\n",
              shell_output("python3 -c \"import configparser,sys; c = configparser.RawConfigParser(); "
                           "c.read(sys.argv[1]); print(c['General']['screenICCEntries'])\" '" + file_ + "'"));
}

TEST_F(window_settings_test, a_full_disk_keeps_the_old_file_and_says_so_once)
{
    // The user check comes first, so a mount is tried by root alone. The tmpfs covers the settings
    // directory, which is why the old file is written after it.
    if (geteuid() != 0 || mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "a small tmpfs needs root (CI runs as root)";
    const std::string old = "[General]\nmeasure=inch\nlastPrinter=Q\n";
    ASSERT_TRUE(qf_test::write_file(file_, old));
    Main &m = make_main();
    // A path of 64 KiB cannot fit into the 16 KiB file system, so the save has to fail while
    // writing.
    m.setLastFilePath(QString(64 * 1024, QLatin1Char('p')));
    // The error box is modal and would block the save until someone answers it; the answerer also
    // counts the dialogs.
    qf_test::modal_answerer answerer([](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w))
            box->button(QMessageBox::Ok)->click();
    });
    const int r = m.saveWindowSettings();
    // Read before the unmount, because the contents of a tmpfs are lost with it.
    const std::string after = qf_test::read_file(file_);
    umount(dir_.c_str());
    EXPECT_EQ(QF_WRITE_FAILED, r);
    EXPECT_EQ(old, after);
    EXPECT_EQ(1, answerer.count());
}

// Run under LC_ALL=de_DE.UTF-8 and en_US.UTF-8 by their own test entries.
TEST_F(window_settings_test, the_first_run_takes_the_unit_of_the_locale)
{
    std::string locale;
    // The usual order of precedence for locale variables; one that is set but empty counts as
    // unset, and the search goes on.
    for (const char *name : {"LC_ALL", "LC_MEASUREMENT", "LANG"})
        if (const char *v = getenv(name); v && *v) {
            locale = v;
            break;
        }
    Main &m = make_main();
    // A prefix test, so en_US.UTF-8 gives inch. With de_DE.UTF-8, or with none of the variables
    // set, centimetres are expected.
    const bool inch = locale.rfind("en_US", 0) == 0;
    EXPECT_EQ(inch, m.form().actionInch->isChecked()) << locale;
    EXPECT_EQ(inch ? unit_factor_inch : unit_factor_cm, unitFactor);
    EXPECT_EQ(inch ? "inch" : "cm", m.form().label_unit->text().toStdString());
    EXPECT_EQ(inch ? "inch" : "cm", m.pageEditor()->cornerLabel->text().toStdString());
}

} // namespace
