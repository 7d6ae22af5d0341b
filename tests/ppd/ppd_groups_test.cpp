// PPD writer: the colour, printer-setting, screen-printing and DTF groups with their range
// options, and the print-command option text of a configuration.
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

#include <cups/cups.h>
#include <map>
#include <string>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "ppd/ppd_test_util.h"
#include "ppd/ppdfile_class.h"
#include "prefs/prefs_class.h"
#include "settings/ini_class.h"
#include "spool/cups_class.h"
#include "spool/spoolsystem_class.h"

namespace {

using qf_test::line_with;

// Writes PPD files for bundled printers, for altered or made-up descriptions and for a stored
// configuration, then checks single lines and counts in the text. The write helpers leave the name
// of the file just written in path, and expect_valid checks that file, so it has to follow a write
// and sees the latest one. Defaults are steered in two ways: through [Default] lines of a
// description, or through item values set in the store. One test goes the whole circle and reads
// the default lines back into a new store.
class ppd_groups : public qf_test::ppd_store_writer {
protected:
    // A copy of the bundled six-ink description under another name, with extra lines after
    // its [Default] and [Paper0] headers, known to the printer list.
    void photo_copy(const std::string &name, const std::string &defaults,
                    const std::string &paper = "")
    {
        // Both headers must be in the bundled text with the newline right behind them: for a
        // missing one find gives npos and replace throws std::out_of_range.
        std::string text =
            qf_test::read_file(env_->path("share/printers/Epson_PhotoStudio_6C.qfp"));
        // 10 and 9 are the lengths of the two headers with their newline. The header is put back
        // with the extra lines behind it, so these stand ahead of the section's own lines.
        text.replace(text.find("[Default]\n"), 10, "[Default]\n" + defaults);
        text.replace(text.find("[Paper0]\n"), 9, "[Paper0]\n" + paper);
        add_printer(name, text);
    }
    std::string write_driver(const std::string &driver)
    {
        path = env_->path(driver + ".ppd");
        // EXPECT and not ASSERT, since a gtest ASSERT can't be used in a function that returns a
        // value. After a failure the text is still read and returned, and the environment's log is
        // in the message.
        EXPECT_EQ(0, writer->write_driver_ppd(driver.c_str(), path.c_str(), 0)) << env_->log();
        return qf_test::read_file(path);
    }
    std::string write_config()
    {
        // The name is the same on each call, so a second configuration replaces the first one's
        // file.
        path = env_->path("config.ppd");
        EXPECT_EQ(0, writer->write_config_ppd(store, path.c_str(), 0)) << env_->log();
        return qf_test::read_file(path);
    }
    void expect_valid()
    {
        std::string report;
        // Two readers have to accept the file: the cupstestppd check, whose report is shown on
        // failure, and libcups' own parser, which gives null for a file it can't load.
        EXPECT_EQ(0, qf_test::cupstestppd(path, &report)) << report;
        ppd_file_t *ppd = ppdOpenFile(path.c_str());
        EXPECT_NE(nullptr, ppd);
        if (ppd)
            ppdClose(ppd);
    }

    std::string path;
};

TEST_F(ppd_groups, RangeOptionsFromTheTable)
{
    std::string text = write_driver("Epson_PhotoStudio_6C");
    // Without a configuration: 0, RefLight 65, BorderlessExpand 2.
    EXPECT_EQ("*DefaultmorvShadows: 0", line_with(text, "*DefaultmorvShadows:"));
    EXPECT_EQ("*DefaultmorvRefLight: 65", line_with(text, "*DefaultmorvRefLight:"));
    EXPECT_EQ("*DefaultmorvBorderlessExpand: 2", line_with(text, "*DefaultmorvBorderlessExpand:"));
    // The label differs from the number in the code. Shadows -10 reads 90% and 20 reads 140%:
    // below zero a step counts once, above zero twice. A width correction of 20 reads 1.00%, so
    // one step is 0.05%.
    struct row {
        const char *line;
    } rows[] = {
        {"*morvShadows -50/50% low: \"<</morvShadows(-50)>>pop\""},
        {"*morvShadows -10/90%: \"<</morvShadows(-10)>>pop\""},
        {"*morvShadows 0/100% normal: \"<</morvShadows(0)>>pop\""},
        {"*morvShadows 20/140%: \"<</morvShadows(20)>>pop\""},
        {"*morvBrightness 5/110%: \"<</morvBrightness(5)>>pop\""},
        {"*morvRefLight 80/D80 : \"<</morvRefLight(80)>>pop\""},
        {"*morvRefLight 55/D55: \"<</morvRefLight(55)>>pop\""},
        {"*morvGreyToneA 50/150 red: \"<</morvGreyToneA(50)>>pop\""},
        {"*morvTAC -50/200% min: \"<</morvTAC(-50)>>pop\""},
        {"*morvBorderlessExpand 1/1%: \"<</morvBorderlessExpand(1)>>pop\""},
        {"*morvScreenLPI 12/12: \"<</morvScreenLPI(12)>>pop\""},
        {"*morvScreenLPI 148/148: \"<</morvScreenLPI(148)>>pop\""},
        {"*morvScreenLPI2 15/1.5: \"<</morvScreenLPI2(15)>>pop\""},
        {"*morvScreenLPI2 19/1.9: \"<</morvScreenLPI2(19)>>pop\""},
        {"*morvScreenAngle2 49/4.9: \"<</morvScreenAngle2(49)>>pop\""},
        {"*morvScreenPrintWidthCorrection -1/-0.05%: \"<</morvScreenPrintWidthCorrection(-1)>>pop\""},
        {"*morvScreenPrintWidthCorrection 20/1.00% max: "
         "\"<</morvScreenPrintWidthCorrection(20)>>pop\""},
        {"*morvScreenInksaturation 120/120%: \"<</morvScreenInksaturation(120)>>pop\""},
    };
    // The newline added to the row pins the end of the line, so a choice with more text behind its
    // code doesn't match.
    for (const row &r : rows)
        EXPECT_NE(std::string::npos, text.find(std::string(r.line) + "\n")) << r.line;
    // Every ruling from 10 to 150 in steps of 2, each once; every threshold from 225 to 255.
    EXPECT_EQ(71u, qf_test::lines_with(text, "*morvScreenLPI ").size());
    expect_valid();
}

TEST_F(ppd_groups, DefaultsFollowTheConfiguration)
{
    open_store();
    new_config("Epson_PhotoStudio_6C");
    // The default is the offered choice nearest to the stored value. Shadows go in steps of 10, so
    // 7 gives 10 and 4 gives 0; brightness goes in steps of 5, so 3 gives 5 and -2 gives 0. The
    // light is stored a hundred times larger: 6200 is 62, which is nearer to 60 than to 65.
    struct row {
        int item, value;
        const char *line;
    } rows[] = {
        {QFI_SHADOWS, 7, "*DefaultmorvShadows: 10"},
        {QFI_SHADOWS, -7, "*DefaultmorvShadows: -10"},
        {QFI_SHADOWS, 4, "*DefaultmorvShadows: 0"},
        {QFI_BRIGHTNESS, 3, "*DefaultmorvBrightness: 5"},
        {QFI_BRIGHTNESS, -2, "*DefaultmorvBrightness: 0"},
        {QFI_REFLIGHT, 6500, "*DefaultmorvRefLight: 65"},
        {QFI_REFLIGHT, 6200, "*DefaultmorvRefLight: 60"},
        {QFI_MIRROR, 1, "*DefaultmorvMirror: 1"},
        {QFI_INTENT, 5, "*DefaultmorvIntent: colorimetric-absolute_1"},
    };
    // The rows share one configuration, so values set by earlier rows are still there when a later
    // one is written.
    for (const row &r : rows) {
        ASSERT_EQ(0, store->set_item_value(r.item, r.value));
        std::string text = write_config();
        // The keyword up to and including the colon, such as "*DefaultmorvShadows:". Looking the
        // line up by it lets a failure show the value that was really written.
        std::string prefix = std::string(r.line).substr(0, std::string(r.line).find(':') + 1);
        EXPECT_EQ(r.line, line_with(text, prefix));
    }
    // Runs after the loop, so it checks the file of the last row.
    expect_valid();
}

TEST_F(ppd_groups, ScreenRulingAndAngleReadBackToTheirValues)
{
    // A value is split into a coarse choice and a rest in tenths. A ruling of 45500 is 45.5: the
    // even number 44 and 1.5, written 15. An angle of 48000 is 48: the multiple of five 45 and
    // 3.0, written 30. The last row has the largest rests, 19 and 49.
    struct row {
        int32_t lpi, angle;
        const char *lpi_line, *lpi2_line, *angle_line, *angle2_line;
    } rows[] = {
        {45500, 48000, "*DefaultmorvScreenLPI: 44", "*DefaultmorvScreenLPI2: 15",
         "*DefaultmorvScreenAngle: 45", "*DefaultmorvScreenAngle2: 30"},
        {50000, 45000, "*DefaultmorvScreenLPI: 50", "*DefaultmorvScreenLPI2: 0",
         "*DefaultmorvScreenAngle: 45", "*DefaultmorvScreenAngle2: 0"},
        {149900, 179900, "*DefaultmorvScreenLPI: 148", "*DefaultmorvScreenLPI2: 19",
         "*DefaultmorvScreenAngle: 175", "*DefaultmorvScreenAngle2: 49"},
    };
    int n = 0;
    for (const row &r : rows) {
        std::string name = "Screen_Test" + std::to_string(n++);
        // The values go in as [Default] lines, because write_driver_ppd is given no store to take
        // them from.
        photo_copy(name, "ScreenLPI=" + std::to_string(r.lpi) + "\nScreenAngle=" +
                             std::to_string(r.angle) + "\n");
        std::string text = write_driver(name);
        EXPECT_EQ(r.lpi_line, line_with(text, "*DefaultmorvScreenLPI:"));
        EXPECT_EQ(r.lpi2_line, line_with(text, "*DefaultmorvScreenLPI2:"));
        EXPECT_EQ(r.angle_line, line_with(text, "*DefaultmorvScreenAngle:"));
        EXPECT_EQ(r.angle2_line, line_with(text, "*DefaultmorvScreenAngle2:"));

        // The option reader takes number x 1000 + second x 100 back into the store (a new
        // store, so that it knows the new printer).
        if (store) {
            // The first round has no store yet; later rounds close and destroy theirs here. The
            // pointer is cleared so that nothing uses the destroyed store.
            store->close();
            prefs_class::destroy(store);
            store = nullptr;
        }
        open_store();
        new_config(name.c_str());
        // An ini held for this round carries the defaults from the PPD text to the store:
        // read_default_lines fills it and apply_defaults takes the values from it. The section is
        // added before the lines are read.
        ini_class ini;
        ASSERT_EQ(0, ini.new_file());
        ASSERT_EQ(0, ini.add_section(ppdfile_class::defaults_section));
        ASSERT_EQ(0, cups_class::read_default_lines(text.c_str(), &ini));
        ASSERT_EQ(0, writer->apply_defaults(store, &ini));
        ini.close();
        // The way back has to be exact, not just near: 148 x 1000 + 19 x 100 = 149900 and 175 x
        // 1000 + 49 x 100 = 179900.
        EXPECT_EQ(r.lpi, store->get_item_value(QFI_SCREENLPIK));
        EXPECT_EQ(r.angle, store->get_item_value(QFI_SCREENANGLEK));
    }
}

TEST_F(ppd_groups, FeatureFlagsGateTheGroups)
{
    // Each letter with a column of its own is tried alone, between a row without flags and a row
    // with all of them. C switches two columns, shadows and cmyk, and also the number of colour
    // spaces. R and D occur in the last row only and have no column.
    struct row {
        const char *flags;
        bool shadows, brightness, adjust, ucr, setting, screen, dtf, cmyk;
        size_t colorspaces;
    } rows[] = {
        {"", false, false, false, false, false, false, false, false, 1},
        {"C", true, false, false, false, false, false, false, true, 2},
        {"B", false, true, false, false, false, false, false, false, 1},
        {"Y", false, false, true, false, false, false, false, false, 1},
        {"I", false, false, false, true, false, false, false, false, 1},
        {"P", false, false, false, false, true, false, false, false, 1},
        {"S", false, false, false, false, false, true, false, false, 1},
        {"W", false, false, false, false, false, false, true, false, 1},
        {"RBDCYIPSW", true, true, true, true, true, true, true, true, 2},
    };
    int n = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.flags);
        std::string name = "Oem" + std::to_string(n++);
        std::string gui = std::string("\n[GUI]\nMode=oemTest\nFlags=") + r.flags +
                          "\nLabel=Test\nIcon=t.png\nInkfactor=1\nInkunit=EUR\n";
        // The description holds what the groups need in each round: a DTF paper, colour spaces and
        // a setting with two choices. What differs between rounds is the flags, so a missing group
        // is due to them. DTF=1 comes right behind the paper text so that it belongs to that
        // paper.
        std::string extra = std::string(qf_test::one_paper) + "DTF=1\n" + qf_test::two_sizes +
                            qf_test::one_mode + gui +
                            "\n[RGB0]\nName=sRGB\nFile=srgb\n[RGB2]\nName=AdobeRGB\nFile=argb\n"
                            "\n[SettingA]\nName=Dry time\nChoice0=0,Off\nChoice1=1,Long\n";
        std::string desc = qf_test::base_description + extra;
        // Has to be done before the file is written. The first Color=0 of the text is the one
        // replaced.
        desc.replace(desc.find("Color=0"), 7, "Color=1");
        // The file is written directly and no entry is added to the printer list; write_driver
        // gets along with the name alone.
        ASSERT_TRUE(qf_test::write_file(env_->path("share/printers/" + name + ".qfp"), desc));
        std::string text = write_driver(name);
        // Comparing two bools checks both directions: a group that appears without its flag fails
        // just like one that is missing. The slash ends the keyword, so a longer option name
        // doesn't count.
        EXPECT_EQ(r.shadows, text.find("*OpenUI *morvShadows/") != std::string::npos);
        EXPECT_EQ(r.shadows, text.find("*OpenUI *morvRefLight/") != std::string::npos);
        EXPECT_EQ(r.brightness, text.find("*OpenUI *morvBrightness/") != std::string::npos);
        EXPECT_EQ(r.adjust, text.find("*OpenUI *morvAdjustY/") != std::string::npos);
        EXPECT_EQ(r.ucr, text.find("*OpenUI *morvUCR/") != std::string::npos);
        EXPECT_EQ(r.setting, text.find("*OpenUI *morvSettingA/") != std::string::npos);
        EXPECT_EQ(r.screen, text.find("*OpenGroup: Screenprinting/") != std::string::npos);
        EXPECT_EQ(r.dtf, text.find("*OpenGroup: DTFPrinting/") != std::string::npos);
        EXPECT_EQ(r.cmyk, text.find("*OpenUI *morvCMYKspace/") != std::string::npos);
        // Without the colour flag only the default colour space is offered.
        size_t spaces = qf_test::lines_with(text, "*morvColorspace ").size();
        // The column means one or more than one: a row with 2 also passes when three spaces are
        // offered.
        if (r.colorspaces == 1)
            EXPECT_EQ(1u, spaces);
        else
            EXPECT_LT(1u, spaces);
        // Options every file has.
        EXPECT_NE("", line_with(text, "*OpenUI *morvMirror/"));
        EXPECT_NE("", line_with(text, "*OpenUI *morvBorderlessExpand/"));
        EXPECT_NE("", line_with(text, "*OpenUI *morvIntent/"));
        expect_valid();
    }
}

TEST_F(ppd_groups, MonochromeIntentsAndDropSizes)
{
    std::string text = write_driver("HP_LaserDesk_M100");
    // The count and the two names together fix the whole list: nothing besides none_0 and
    // perception_0 is offered.
    EXPECT_EQ(2u, qf_test::lines_with(text, "*morvIntent ").size());
    EXPECT_NE("", line_with(text, "*morvIntent none_0/"));
    EXPECT_NE("", line_with(text, "*morvIntent perception_0/"));
    // Two drop sizes (one bit per dot): no drop size option; the six-ink printer has three.
    EXPECT_EQ("", line_with(text, "*OpenUI *morvScreenInkdropSize"));
    text = write_driver("Epson_PhotoStudio_6C");
    EXPECT_EQ(3u, qf_test::lines_with(text, "*morvScreenInkdropSize ").size());
    EXPECT_EQ(8u, qf_test::lines_with(text, "*morvIntent ").size());
}

TEST_F(ppd_groups, FullFeaturePrinterPassesCupstestppd)
{
    // A colour printer with a DTF paper: screen printing and DTF printing are both written.
    photo_copy("Full_Feature", "", "DTF=1\n");
    // The groups and defaults must be the same for both raster values. Both rounds write the same
    // path, so the validity check has to stay inside the loop.
    for (int raster : {0, 1}) {
        path = env_->path("full.ppd");
        ASSERT_EQ(0, writer->write_driver_ppd("Full_Feature", path.c_str(), raster));
        std::string text = qf_test::read_file(path);
        EXPECT_NE("", line_with(text, "*OpenGroup: DTFPrinting/"));
        EXPECT_NE("", line_with(text, "*OpenGroup: Screenprinting/"));
        EXPECT_EQ("*DefaultmorvDTFWhiteOnTop: 1", line_with(text, "*DefaultmorvDTFWhiteOnTop:"));
        EXPECT_EQ("*DefaultmorvDTFThreshold: 255", line_with(text, "*DefaultmorvDTFThreshold:"));
        // The choke is counted in tenths of a millimetre: -5 is labelled -0.5mm, while the code
        // keeps the plain -5.
        EXPECT_EQ("*morvDTFChoke -5/-0.5mm: \"<</morvDTFChoke(-5)>>pop\"",
                  line_with(text, "*morvDTFChoke -5/"));
        expect_valid();
    }
}

} // namespace

#pragma GCC diagnostic pop
