// PPD writer: small descriptions written by the tests show the rules of the header, labels,
// page sizes, resolutions and constraints, the oem texts, and the failures of a write.
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "driverdata/printer_description.h"
#include "ppd/ppd_test_util.h"
#include "ppd/ppdfile_class.h"
#include "support/support.h"

namespace {

using qf_test::line_with;
using qf_test::lines_with;
using qf_test::base_description;
using qf_test::one_paper;
using qf_test::two_sizes;
using qf_test::one_mode;

// A print mode section of the given name and resolution.
std::string mode(const std::string &section, int quality, int x, int y)
{
    // The text starts with a newline and ends with one, so results can be joined with + and
    // appended to any description. Section names follow Mode<cartridge>_<paper class>_<number>:
    // Mode0_1_0 belongs to cartridge 0 and paper class 1. Both DPI keys get the same pair, so
    // mode("Mode0_0_1", 1, 720, 360) asks for 720,360 in each.
    return "\n[" + section + "]\nQuality=" + std::to_string(quality) + "\nName=M" + section +
           "\nDescription=D" + section + "\nApplicationDPI=" + std::to_string(x) + "," +
           std::to_string(y) + "\nPrinterDPI=" + std::to_string(x) + "," + std::to_string(y) +
           "\nCurves=k\n";
}

// Writes PPDs straight from a driver name, without a store or configuration. A test installs a
// description with describe, calls write, then checks the returned text or hands path to
// cupstestppd or libcups.
class ppd_cases : public ::testing::Test {
protected:
    // SetUp and TearDown form a pair that a test may also run by hand to start again with a fresh
    // environment, as the label test does. Whatever SetUp creates has to be freed in TearDown, or
    // that second round leaks it.
    void SetUp() override
    {
        env_ = new qf_test::env();
        // A fatal failure here makes gtest skip the test body but still run TearDown; writer is
        // then null, which delete accepts.
        ASSERT_EQ("", qf_test::copy_bundled_share(env_));
        writer = new ppdfile_class();
        ASSERT_NE(nullptr, writer);
    }
    void TearDown() override
    {
        delete writer;
        delete env_;
    }
    // Installs a description of that name made of the base sections and extra.
    void describe(const std::string &name, const std::string &extra)
    {
        // The .qfp file alone is enough for write_driver_ppd to find the driver by name;
        // printers.lst is left as it is. The ASSERT ends only this helper on failure, not the
        // calling test.
        ASSERT_TRUE(qf_test::write_file(env_->path("share/printers/" + name + ".qfp"),
                                        std::string(base_description) + extra));
    }
    // Writes the PPD of a driver and returns its text ("" when the write failed).
    std::string write(const std::string &driver, int raster = 0)
    {
        // Kept in the member so that the test can open the same file again later. Each call for
        // another driver replaces it, and after a loop it names the last file written.
        path = env_->path(driver + ".ppd");
        int r = writer->write_driver_ppd(driver.c_str(), path.c_str(), raster);
        // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand
        // in a function returning a string.
        EXPECT_EQ(0, r) << env_->log();
        return r == 0 ? qf_test::read_file(path) : "";
    }

    qf_test::env *env_ = nullptr;
    ppdfile_class *writer = nullptr;
    std::string path;
};

// The driver name is split at its first underscore: the part before it, in capitals, becomes the
// maker and the rest the product. Epson_EcoTank gives EPSON and EcoTank. A name without an
// underscore, such as canon, serves as both, in capitals. ModelName keeps the case and turns
// underscores into hyphens.
TEST_F(ppd_cases, HeaderNamesMakerAndProductFromTheDriverName)
{
    struct row {
        const char *driver, *manufacturer, *product, *model;
    } rows[] = {
        {"Epson_EcoTank", "\"EPSON Quillforge\"", "\"(EcoTank Quillforge 1.0)\"",
         "\"Epson-EcoTank Quillforge\""},
        {"canon", "\"CANON Quillforge\"", "\"(CANON Quillforge 1.0)\"", "\"canon Quillforge\""},
        {"Acme_Label_Printer_With_A_Very_Long_Name", "\"ACME Quillforge\"",
         "\"(Label_Printer_With_A_Very_Long_Name Quillforge 1.0)\"",
         "\"Acme-Label-Printer-With-A-Very-Long-Name Quillforge\""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.driver);
        describe(r.driver, std::string(one_paper) + two_sizes + one_mode);
        std::string text = write(r.driver);
        EXPECT_EQ(std::string("*Manufacturer:  ") + r.manufacturer,
                  line_with(text, "*Manufacturer:"));
        EXPECT_EQ(std::string("*Product:       ") + r.product, line_with(text, "*Product:"));
        EXPECT_EQ(std::string("*ModelName:      ") + r.model, line_with(text, "*ModelName:"));
        // ShortNickName holds at most 31 characters; NickName the whole name.
        std::string short_name = std::string(r.driver).substr(0, 31);
        // Only the third row is long enough to be cut: its first 31 characters are
        // Acme_Label_Printer_With_A_Very_, ending in the underscore.
        EXPECT_EQ("*ShortNickName: \"" + short_name + "\"", line_with(text, "*ShortNickName:"));
        EXPECT_EQ(std::string("*NickName:      \"") + r.driver + " Quillforge\"",
                  line_with(text, "*NickName:"));
        EXPECT_EQ("*FileVersion:   \"1.0\"", line_with(text, "*FileVersion:"));
        EXPECT_EQ("*LanguageVersion: English", line_with(text, "*LanguageVersion:"));
        std::string report;
        EXPECT_EQ(0, qf_test::cupstestppd(path, &report)) << report;
    }
    // The fonts and the end line close every file.
    std::string text = qf_test::read_file(path);
    // The trailing space in the prefix matters: it counts lines whose keyword is exactly *Font.
    // The text comes from the last row's file, since path still points there.
    EXPECT_EQ(35u, lines_with(text, "*Font ").size());
    EXPECT_EQ("*Font Symbol: Special \"(001.007S)\" Special ROM", line_with(text, "*Font Symbol:"));
    EXPECT_EQ("*Font ZapfDingbats: Special \"(001.004S)\" Standard ROM",
              line_with(text, "*Font ZapfDingbats:"));
    // The closing line is 19 characters long including its newline, so the comparison also proves
    // that nothing follows it.
    EXPECT_EQ("*% end of ppd file\n", text.substr(text.size() - 19));
}

// Characters with a meaning in PPD syntax, and control characters, come out as hexadecimal codes
// in angle brackets: ':' is 3a and a tab is 09. The angle brackets themselves must be escaped too,
// or a literal <x> would read as a code.
TEST_F(ppd_cases, LabelsAreConvertedAndEscaped)
{
    struct row {
        const char *text, *label;
    } rows[] = {
        {"a:b", "a<3a>b"},
        {"tab\there", "tab<09>here"},
        {"<x>", "<3c>x<3e>"},
        {"\xc3\xa4rger", "\xe4rger"},  // UTF-8 a-umlaut becomes ISO-8859-1
        {"plain", "plain"},
    };
    // ppd_text works with the writer's locale converter during a write; mode 2 (no
    // conversion) and mode 0 need none.
    for (const row &r : rows) {
        // The row starting with byte C3 needs the converter that exists during a write, so it is
        // passed over here. The German file below covers that conversion.
        if (r.text[0] != '\xc3') {
            EXPECT_STREQ(r.label, writer->ppd_text("name", 2, nullptr, r.text)) << r.text;
        }
    }
    // An empty text falls back to the name given as first argument.
    EXPECT_STREQ("name", writer->ppd_text("name", 2, nullptr, ""));
    // With no text at all the name itself is reduced to a keyword: the US- prefix, the space and
    // the parentheses go, while the dot and digits stay.
    EXPECT_STREQ("Letter8.5x11", writer->ppd_text("US-Letter (8.5x11)", 0, nullptr, nullptr));
    // A long label is cut before the 255th output character, an escape kept whole.
    std::string colons(300, ':');
    std::string cut = writer->ppd_text("name", 2, nullptr, colons.c_str());
    // Each colon grows to four characters. After 63 of them the output holds 252, still under 255,
    // so one more escape is begun and finished, giving 256. Plain letters add one character at a
    // time and stop at exactly 255.
    EXPECT_EQ(256u, cut.size());
    EXPECT_EQ("<3a>", cut.substr(cut.size() - 4));
    std::string letters(300, 'x');
    EXPECT_EQ(255u, std::string(writer->ppd_text("name", 2, nullptr, letters.c_str())).size());

    // In a written file the locale texts of the system language are converted: the German
    // texts of the mono laser hold an umlaut, a ':' and a tab.
    TearDown();
    qf_test::scoped_env language("LANGUAGE", "de");
    // The environment and the writer are built anew so that both start with LANGUAGE already set
    // to de. gtest's own TearDown later frees this second pair.
    SetUp();
    std::string text = write("HP_LaserDesk_M100");
    EXPECT_EQ("*LanguageVersion: German", line_with(text, "*LanguageVersion:"));
    EXPECT_EQ("*OpenUI *Resolution/Druckqualit\xe4t: PickOne", line_with(text, "*OpenUI *Resolution"));
    EXPECT_NE("", line_with(text, "*Resolution 600x600dpi/1 - Sparmodus<3a> weniger Toner:"));
    // The literal is split after \xfc because the following b and e are hexadecimal digits and
    // would otherwise be read as part of the escape.
    EXPECT_NE("", line_with(text, "*MediaType HeavyPaper_0/Schweres Papier<09>(\xfc" "ber 120 g):"));
    // A name without a translation is its own label.
    EXPECT_NE("", line_with(text, "*MediaType TransparencyFilm_0/Folie:"));
}

// Description sizes are in thousandths of an inch and PPD sizes in points, so a value is
// multiplied by 0.072: 8268 becomes 595.30 and 11693 becomes 841.90. The sections below each
// exercise one rule: custom range, plain size, near duplicate, scaling, scaling in one direction
// only, and a CD.
TEST_F(ppd_cases, PageSizesInPointsScaledAndKeptApart)
{
    describe("Sizes", std::string(one_paper) + one_mode + R"(
[Size0]
Name=Custom
MinSize=1000,2000
Size=8500,14000
Margins=100,300,0,140
Param=0,0,0,0

[Size1]
Name=A4
Size=8268,11693
Margins=140,1,0,0
Param=0,0,0,0

[Size2]
Name=Near A4
Size=8270,11690
Margins=10,10,10,10
Param=0,0,0,0

[Size3]
Name=Half
Size=4000,5000
Margins=100,100,100,100
Scale=5000,5000
Param=0,0,0,0

[Size4]
Name=Unscaled
Size=4000,5000
Margins=100,100,100,100
Scale=10000,5000
Param=0,0,0,0

[Size5]
Name=CD
Size=4724,4724
Margins=0,0,0,0
CDMask=4724,1575
Param=0,0,0,0
)");
    std::string text = write("Sizes", 0);
    EXPECT_EQ("*PaperDimension A4/A4: \"595.30 841.90\"", line_with(text, "*PaperDimension A4/"));
    // Within 69 thousandths in both directions: the later size moves 70 past the smaller.
    EXPECT_EQ("*PaperDimension NearA4/Near A4: \"600.34 841.68\"",
              line_with(text, "*PaperDimension NearA4/"));
    // Scale counts in ten-thousandths, and the size is divided by it: 4000 at 5000 becomes 8000,
    // or 576 points. The Unscaled size has the same dimensions but a first factor of 10000, and
    // there neither direction is changed.
    EXPECT_EQ("*PaperDimension Half/Half: \"576.00 720.00\"", line_with(text, "*PaperDimension Half/"));
    EXPECT_EQ("*PaperDimension Unscaled/Unscaled: \"288.00 360.00\"",
              line_with(text, "*PaperDimension Unscaled/"));
    // 140 is 10.08 points, 1 is 0.07, 0 is 0.00.
    EXPECT_EQ("*ImageableArea A4/A4: \"10.08 0.00 595.22 841.90\"",
              line_with(text, "*ImageableArea A4/"));
    // The custom size is never a choice; a CD size (second mask value set) is left out.
    EXPECT_EQ("", line_with(text, "*PageSize Custom/"));
    // Both checks expect an empty string, which a failed write would give as well; the exact
    // matches around them show that the file was really written.
    EXPECT_EQ("", line_with(text, "*PageSize CD/"));
    EXPECT_EQ("*PageSize A4/A4: \"<</morvPageSize(A4)>>pop <</PageSize[595.30 841.90]/ImagingBBox "
              "null>>setpagedevice\"",
              line_with(text, "*PageSize A4/"));
    // The custom size: width reduced by the margin difference, the description's own values.
    EXPECT_EQ("*MaxMediaWidth: \"597.60\"", line_with(text, "*MaxMediaWidth:"));
    // The custom margins 100,300,0,140 are left, right, top and bottom, while HWMargins lists
    // left, bottom, right, top. The right margin is written as 7.20, the same as the left, and the
    // 200 by which it is larger is taken off the width instead: 8500 - 200 = 8300, or 597.60
    // points.
    EXPECT_EQ("*HWMargins: 7.20 10.08 7.20 0.00", line_with(text, "*HWMargins:"));
    EXPECT_EQ("*ParamCustomPageSize Width: 1 points 72.00 597.60",
              line_with(text, "*ParamCustomPageSize Width:"));
    // Height is not reduced: MinSize 2000 and Size 14000 give 144 and 1008 points directly.
    EXPECT_EQ("*ParamCustomPageSize Height: 2 points 144.00 1008.00",
              line_with(text, "*ParamCustomPageSize Height:"));

    // The third argument of write_driver_ppd changes the page size code: with 1 it gains
    // cupsRowCount 1, which the file written with 0 does not have.
    text = write("Sizes", 1);
    EXPECT_NE("", line_with(text, "*PageSize A4/A4: \"<</morvPageSize(A4)>>pop <</PageSize[595.30 "
                                  "841.90]/ImagingBBox null/cupsRowCount 1>>setpagedevice\""));
    ppd_file_t *ppd = ppdOpenFile(path.c_str());
    ASSERT_NE(nullptr, ppd);
    ppd_size_t *a4 = ppdPageSize(ppd, "A4");
    ASSERT_NE(nullptr, a4);
    EXPECT_NEAR(595.30, a4->width, 0.001);
    EXPECT_NEAR(841.90, a4->length, 0.001);
    // libcups sets variable_sizes when it accepts the custom size entries, so this shows that they
    // parse and not merely that their lines are present.
    EXPECT_EQ(1, ppd->variable_sizes);
    ppdClose(ppd);
}

// Size0 has a MinSize and is the custom size, which is not offered as a PageSize choice. A default
// pointing at it therefore has to be written as the word Custom, since no keyword of the list
// would match.
TEST_F(ppd_cases, ADefaultSizeThatIsNoChoiceBecomesCustom)
{
    std::string sizes = two_sizes;
    describe("CustomDefault", std::string(one_paper) + one_mode + two_sizes);
    std::string desc = qf_test::read_file(env_->path("share/printers/CustomDefault.qfp"));
    size_t at = desc.find("Pagesize=1");
    // Both strings are 10 characters long, so only the digit changes. The base description sets
    // Pagesize=1, and the altered file must be stored again before write reads it.
    desc.replace(at, 10, "Pagesize=0");
    ASSERT_TRUE(qf_test::write_file(env_->path("share/printers/CustomDefault.qfp"), desc));
    std::string text = write("CustomDefault");
    EXPECT_EQ("*DefaultPageSize: Custom", line_with(text, "*DefaultPageSize:"));
    std::string report;
    EXPECT_EQ(0, qf_test::cupstestppd(path, &report)) << report;
}

// The Resolution choices of a written file, in order.
std::vector<std::string> resolution_keywords(const std::string &text)
{
    // The prefix "*Resolution " is 12 characters long, so the keyword runs from there to the slash
    // before the label: "*Resolution 360x720dpi/..." gives 360x720dpi. File order is kept because
    // the tests compare it.
    std::vector<std::string> keywords;
    for (const std::string &line : lines_with(text, "*Resolution "))
        keywords.push_back(line.substr(12, line.find('/') - 12));
    return keywords;
}

// PPD keywords must be unique within an option, so a repeated resolution has its first number
// raised by one until it differs: 360x360dpi, 361x360dpi, 362x360dpi.
TEST_F(ppd_cases, ResolutionsFromThePrintModes)
{
    // The last two rows show how order arises. 720x360 goes before 360x720, which is finer
    // vertically. A further 360x720 then goes before 720x360, which is finer horizontally, so it
    // comes first in the list. The older 360x720, now last, meets a keyword already taken and
    // becomes 361x720dpi.
    struct row {
        const char *what;
        std::string modes;
        std::vector<std::string> keywords;
    } rows[] = {
        {"three modes of one resolution, same ink and paper: numbered",
         mode("Mode0_0_0", 0, 360, 360) + mode("Mode0_0_1", 1, 360, 360) +
             mode("Mode0_0_2", 2, 360, 360),
         {"360x360dpi", "361x360dpi", "362x360dpi"}},
        {"the same resolution for another paper shares the entry",
         mode("Mode0_0_0", 0, 360, 360) + mode("Mode0_1_0", 0, 360, 360),
         {"360x360dpi"}},
        {"a finer resolution in either direction goes behind",
         mode("Mode0_0_0", 0, 360, 720) + mode("Mode0_0_1", 1, 720, 360),
         {"720x360dpi", "360x720dpi"}},
        {"equal resolutions apart from each other are still numbered apart",
         mode("Mode0_0_0", 0, 360, 720) + mode("Mode0_0_1", 1, 720, 360) +
             mode("Mode0_0_2", 2, 360, 720),
         {"360x720dpi", "720x360dpi", "361x720dpi"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Paper1 is present in each row so that the mode of paper class 1 in the second row has a
        // paper to belong to.
        describe("Modes", std::string(one_paper) + "\n[Paper1]\nName=Photo\nMatch=photo\n" +
                              two_sizes + r.modes);
        std::string text = write("Modes");
        EXPECT_EQ(r.keywords, resolution_keywords(text));
        std::string report;
        // -W constraints makes cupstestppd report constraint errors as warnings; errors of other
        // kinds still give a nonzero status.
        EXPECT_EQ(0, qf_test::cupstestppd(path, &report, {"-W", "constraints"})) << report;
    }
}

TEST_F(ppd_cases, IdsOutsideTheFlagTablesAndASeventeenthResolutionAreSkipped)
{
    // Cartridge 9, paper class 95 and paper 70, and eighteen resolutions: none is written
    // past the entry tables (ASan watches), each is logged, and the file stays valid.
    std::string extra = std::string(one_paper) + two_sizes +
                        "\n[Cartridge9]\nName=Spot\nMatchtable=none\nColor=1\n" +
                        "\n[Paper70]\nName=Disc\nMatch=cd\n" + mode("Mode9_X_0", 0, 300, 300) +
                        mode("Mode0_95_0", 0, 300, 300);
    // The resolutions run from 100 to 270 in steps of 10. Sixteen fit, so the list must end at 250
    // and lose 260 and 270.
    for (int i = 0; i < 18; i++)
        extra += mode("Mode0_X_" + std::to_string(i), i, 100 + 10 * i, 100 + 10 * i);
    describe("Crowded", extra);
    uint64_t before_size = 0;
    int before = g_support->live_blocks(&before_size);
    std::string text = write("Crowded");
    // The count was taken just before the write, so skipped entries must not leave memory behind
    // either.
    EXPECT_EQ(before, g_support->live_blocks());
    std::vector<std::string> keywords = resolution_keywords(text);
    ASSERT_EQ(16u, keywords.size());
    EXPECT_EQ("100x100dpi", keywords[0]);
    // This also shows that the two 300x300 modes with ids out of range took no entry: being the
    // finest, one of them would stand last here.
    EXPECT_EQ("250x250dpi", keywords[15]);
    std::string log = env_->log();
    EXPECT_NE(std::string::npos, log.find("cartridge id 9 out of range")) << log;
    EXPECT_NE(std::string::npos, log.find("paper class 95 out of range")) << log;
    EXPECT_NE(std::string::npos, log.find("more than 16 resolutions")) << log;
    EXPECT_NE(std::string::npos, log.find("paper 70 has class 70 out of range")) << log;
    std::string report;
    EXPECT_EQ(0, qf_test::cupstestppd(path, &report, {"-W", "constraints"})) << report;
}

// The rows come in pairs that change one choice, so a conflict can be traced to it: the finest
// resolution fails on plain paper and passes on glossy, and the matte ink fails at 360 but passes
// at 720. The user paper Custom1000_6 is accepted with the finest resolution, like the glossy one.
TEST_F(ppd_cases, ConstraintsForbidWhatNoModeOffers)
{
    // Bundled six-ink printer: its finest resolution only for glossy paper and the photo
    // black cartridge; the matte black cartridge has no draft mode.
    std::string text = write("Epson_PhotoStudio_6C");
    ppd_file_t *ppd = ppdOpenFile(path.c_str());
    ASSERT_NE(nullptr, ppd);
    struct row {
        const char *media, *ink, *resolution;
        bool conflict;
    } rows[] = {
        {"PlainPaper_0", "PhotoBlack_1", "1440x1440dpi", true},
        {"PremiumGlossyPhotoPaper_0", "PhotoBlack_1", "1440x1440dpi", false},
        {"PremiumGlossyPhotoPaper_0", "MatteBlack_1", "1440x1440dpi", true},
        {"PlainPaper_0", "MatteBlack_1", "360x360dpi", true},
        {"PlainPaper_0", "MatteBlack_1", "720x720dpi", false},
        {"Custom1000_6", "PhotoBlack_1", "1440x1440dpi", false},
    };
    for (const row &r : rows) {
        // Marks stay in the ppd_file_t between rows, so the defaults are set again first. Without
        // this an earlier choice could cause or hide a conflict.
        ppdMarkDefaults(ppd);
        ppdMarkOption(ppd, "MediaType", r.media);
        ppdMarkOption(ppd, "InkType", r.ink);
        ppdMarkOption(ppd, "Resolution", r.resolution);
        EXPECT_EQ(r.conflict, ppdConflicts(ppd) > 0) << r.media << " " << r.ink << " "
                                                     << r.resolution;
    }
    ppdClose(ppd);
}

// A mode text beginning with oem, in either case, gives GUI mode 2, keeps its text as the name and
// takes the features from the flag letters: RC sets entries 0 and 3, and Rr ends with R off. For
// other texts the flags are ignored: simple mode switches off Y and I, advanced mode has
// everything on.
TEST_F(ppd_cases, FeatureFlagsFromTheGuiTexts)
{
    struct row {
        const char *mode, *flags;
        int gui_mode;
        const char *name;
        int expected[PPD_FEATURES];  // R B D C Y I P S W
    } rows[] = {
        {"oemAcme", "RC", 2, "oemAcme", {1, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"OEMx", "Rr", 2, "OEMx", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"oem", "", 2, "oem", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"oem", "RBDCYIPSW", 2, "oem", {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"Default", "RC", 0, "simple", {1, 1, 1, 1, 0, 0, 1, 1, 1}},
        {"Default", "RC", 1, "advanced", {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    printer_description *d = new printer_description();
    // Zeroing the structure lets the test fill in just the fields that the called method needs;
    // the text fields then point at the row's literals.
    std::memset(d, 0, sizeof(*d));
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.mode) + " " + r.flags);
        d->gui_mode = r.mode;
        d->gui_flags = r.flags;
        // The configuration's GUI mode (0 simple, 1 advanced) counts unless the
        // description is an oem one.
        writer->set_features(d, r.gui_mode == 2 ? 1 : r.gui_mode);
        // The oem rows pass 1 to set_features and must still report 2, which proves that the
        // description overrides the configuration.
        EXPECT_EQ(r.gui_mode, writer->get_gui_mode());
        EXPECT_STREQ(r.name, writer->get_gui_mode_name());
        for (int f = 0; f < PPD_FEATURES; f++)
            EXPECT_EQ(r.expected[f], writer->get_feature(f)) << "flag " << f;
    }
    delete d;
}

// Codes are joined with commas in channel order and repeats are kept: ids 1 and 11 both give G, so
// the text starts G,G.
TEST_F(ppd_cases, CartridgeColoursFromTheInkChannels)
{
    struct row {
        std::vector<int32_t> ids;
        const char *text;
    } rows[] = {
        {{4, 5, 6, 7}, "BK,C,M,Y"},
        {{4, 5, 6, 7, 25}, "BK,C,M,Y,X"},
        {{1, 11, 19, 3}, "G,G,MK,W"},
        {{}, ""},
    };
    printer_description *d = new printer_description();
    std::memset(d, 0, sizeof(*d));
    for (const row &r : rows) {
        // channel_count alone limits what is read. Ids from earlier rows remain in the array, so
        // the empty row also checks that they are ignored.
        d->channel_count = (int32_t)r.ids.size();
        for (size_t i = 0; i < r.ids.size(); i++)
            d->channel_ids[i] = r.ids[i];
        writer->build_cartridge_colours(d);
        EXPECT_STREQ(r.text, writer->get_cartridge_colours());
    }
    // Twenty three-letter codes are kept to 63 characters.
    d->channel_count = QF_DESC_MAX_CHANNELS;
    for (int i = 0; i < QF_DESC_MAX_CHANNELS; i++)
        d->channel_ids[i] = 17;
    writer->build_cartridge_colours(d);
    // Uncut, the text would have 20 * 3 letters and 19 commas, 79 characters. Sixteen codes with
    // fifteen commas make exactly 63.
    EXPECT_EQ(63u, std::strlen(writer->get_cartridge_colours()));
    delete d;
}

// A PPD choice needs a keyword without spaces or special characters. Texts that do not qualify get
// the fixed keyword Value, with the real text in the label and the code.
TEST_F(ppd_cases, OemTextsThatAreNoKeywordsKeepTheFileReadable)
{
    describe("Oem", std::string(one_paper) + two_sizes + one_mode + R"(
[GUI]
Mode=oem Special
Flags=RC
Label=
Icon=my (icon)\.png
Inkfactor=0.5
Inkunit=EUR
)");
    std::string text = write("Oem");
    EXPECT_EQ("*DefaultmorvGuiMode: Value", line_with(text, "*DefaultmorvGuiMode:"));
    EXPECT_EQ("*morvGuiMode Value/oem Special: \"<</morvGuiMode(oem Special)>>pop\"",
              line_with(text, "*morvGuiMode "));
    // An empty label still gets a choice, with nothing after the slash and between the
    // parentheses.
    EXPECT_EQ("*morvGuiLabel Value/: \"<</morvGuiLabel()>>pop\"", line_with(text, "*morvGuiLabel "));
    // RC is a valid keyword, so it is used directly and needs no separate label.
    EXPECT_EQ("*morvGuiFlags RC: \"<</morvGuiFlags(RC)>>pop\"", line_with(text, "*morvGuiFlags "));
    // The label keeps the icon text as it is, but inside the PostScript string parentheses and
    // backslashes need a backslash before them, or the string could end early. The file therefore
    // holds \(icon\)\\.png, which this C++ literal doubles once more.
    EXPECT_EQ("*morvGuiIcon Value/-my (icon)\\.png: \"<</morvGuiIcon(-my \\(icon\\)\\\\.png)>>pop\"",
              line_with(text, "*morvGuiIcon "));
    std::string report;
    EXPECT_EQ(0, qf_test::cupstestppd(path, &report)) << report;
    ppd_file_t *ppd = ppdOpenFile(path.c_str());
    ASSERT_NE(nullptr, ppd);
    ppdClose(ppd);
}

TEST_F(ppd_cases, FailuresLeaveNoFileAndFreeEverything)
{
    describe("Plain", std::string(one_paper) + two_sizes + one_mode);
    // Taken after the fixture and the description are in place, so each later comparison measures
    // just the writes.
    int before = g_support->live_blocks();
    // An unknown driver, a description that cannot be scanned, an output path that cannot
    // be opened.
    std::string missing = env_->path("nodir/x.ppd");
    // The return values tell the failures apart in part: an unknown driver gives -5, while an
    // unusable description and an output path that cannot be opened both give 1.
    EXPECT_EQ(-5, writer->write_driver_ppd("No_Such_Printer", env_->path("a.ppd").c_str(), 0));
    EXPECT_FALSE(qf_test::exists(env_->path("a.ppd")));
    // The file has the title line but none of the sections, so it is found and then fails in the
    // scan.
    ASSERT_TRUE(qf_test::write_file(env_->path("share/printers/Broken.qfp"),
                                    "[quillforge_printer_description]\n"));
    EXPECT_EQ(1, writer->write_driver_ppd("Broken", env_->path("b.ppd").c_str(), 0));
    EXPECT_FALSE(qf_test::exists(env_->path("b.ppd")));
    EXPECT_EQ(1, writer->write_driver_ppd("Plain", missing.c_str(), 0));
    EXPECT_FALSE(qf_test::exists(missing));
    EXPECT_NE(std::string::npos, env_->log().find("couldn't open output file"));
    EXPECT_EQ(before, g_support->live_blocks());

    // An old PPD is replaced whole, with no temporary file left beside it.
    std::string old_path = env_->path("out/old.ppd");
    // A directory of its own lets the entry count below see nothing but the result of this write.
    mkdir(env_->path("out").c_str(), 0700);
    ASSERT_TRUE(qf_test::write_file(old_path, "old contents"));
    EXPECT_EQ(0, writer->write_driver_ppd("Plain", old_path.c_str(), 0));
    // Finding the PPD header at offset 0 shows that the new text starts the file instead of
    // following the old contents.
    EXPECT_EQ(0u, qf_test::read_file(old_path).find("*PPD-Adobe: \"4.3\""));
    int entries = 0;
    DIR *dir = opendir(env_->path("out").c_str());
    ASSERT_NE(nullptr, dir);
    // Names starting with a dot are not counted, which leaves out the . and .. entries that
    // readdir returns.
    for (dirent *e = readdir(dir); e; e = readdir(dir))
        entries += e->d_name[0] != '.';
    closedir(dir);
    EXPECT_EQ(1, entries);
    EXPECT_EQ(before, g_support->live_blocks());

    // Without a locale file the write ends before the description is opened.
    qf_test::remove_tree(env_->path("share/locale"));
    // The first call of this test used the same unknown driver, so old messages must go before the
    // log is searched for the absence of "file not found".
    env_->clear_log();
    // The same driver gave -5 earlier. Getting -999 now shows that the locale is loaded first and
    // that its failure ends the write.
    EXPECT_EQ(-999, writer->write_driver_ppd("No_Such_Printer", env_->path("c.ppd").c_str(), 0));
    std::string log = env_->log();
    EXPECT_NE(std::string::npos, log.find("could not open locale")) << log;
    EXPECT_EQ(std::string::npos, log.find("file not found")) << log;
    EXPECT_FALSE(qf_test::exists(env_->path("c.ppd")));
    EXPECT_EQ(before, g_support->live_blocks());
}

} // namespace

#pragma GCC diagnostic pop
