// Job options: precedence of the PPD defaults, the job file's comments and the option strings,
// and the records they fill, on the bundled office inkjet description.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "pipeline/halftone.h"
#include "ppd/ppdfile_class.h"

namespace qf_test {
namespace {

// The smallest PPD the cases need: it names the driver, without which init_options() fails, and
// sets dithering and page size to values that a case can see being overridden.
const char *const base_ppd =
    "*PPD-Adobe: \"4.3\"\n"
    "*DefaultmorvPrinterDriver: HP_InkDesk_D500\n"
    "*morvPrinterDriver HP_InkDesk_D500/InkDesk D500: \"\"\n"
    "*DefaultmorvDithering: OrderedFine\n"
    "*DefaultPageSize: A4\n";

// One row gives the text of each option source and a check of the records; an empty string means
// that the source adds nothing.
struct option_case {
    const char *name;
    std::string ppd_extra;     // lines after the base PPD
    std::string job_file;      // PostScript job file, empty for none
    const char *options;
    const char *additional;
    std::function<void(qffilter_class *)> check;
};

class job_options_test : public engine_test {};

TEST_F(job_options_test, OptionsFillTheRecordsByPrecedence)
{
    // The X is character 256 of a line that starts as a comment. A reader taking the line in
    // pieces of 255 could treat the rest as a new line and find the colour model in it; the case
    // expects mode 2, where Gray would give 1.
    std::string long_line = "*%" + std::string(253, 'x') + "X*DefaultColorModel: Gray\n";
    const option_case cases[] = {
        {"ppd default", "", "", "", "",
         [](qffilter_class *f) {
             // OrderedFine is 1, ErrorDiffusion 0 and OrderedCoarse 2, so the value tells which
             // source won in the cases that follow.
             EXPECT_EQ(f->get_pageinfo()->dithering, 1);
             EXPECT_EQ(f->get_pageinfo()->size_number, 1);
             EXPECT_STREQ(f->get_docinfo()->driver, "HP_InkDesk_D500");
         }},
        {"job file beats ppd", "", "%!PS\n<</morvDithering (ErrorDiffusion)>>setpagedevice\n", "",
         "", [](qffilter_class *f) { EXPECT_EQ(f->get_pageinfo()->dithering, 0); }},
        {"option string beats job file", "",
         "%!PS\n<</morvDithering (ErrorDiffusion)>>setpagedevice\n", "Dithering=OrderedCoarse",
         "", [](qffilter_class *f) { EXPECT_EQ(f->get_pageinfo()->dithering, 2); }},
        {"comments after EndSetup are not read", "",
         "%!PS\n%%EndSetup\n<</morvDithering (ErrorDiffusion)>>setpagedevice\n", "", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_pageinfo()->dithering, 1); }},
        {"resolution with variant digit", "", "", "Resolution=1441x720dpi", "",
         [](qffilter_class *f) {
             // The last digit of 1441 is the variant and is taken off the resolution: 1440 dpi,
             // variant 1.
             const pageinfo *p = f->get_pageinfo();
             EXPECT_EQ(p->app_dpi_x, 1440);
             EXPECT_EQ(p->app_dpi_y, 720);
             EXPECT_EQ(p->resolution_variant, 1);
             EXPECT_EQ(p->quality_by_resolution, 1);
         }},
        {"resolution with variant field", "", "", "Resolution=600x600x2dpi", "",
         [](qffilter_class *f) {
             // Here the variant is a third field, so 600 stays as it is.
             EXPECT_EQ(f->get_pageinfo()->app_dpi_x, 600);
             EXPECT_EQ(f->get_pageinfo()->resolution_variant, 2);
         }},
        {"resolution with variant suffix", "", "", "Resolution=300x300dpi_3", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_pageinfo()->resolution_variant, 3); }},
        {"resolution that overflows is no resolution", "", "",
         "Resolution=99999999999x600dpi", "",
         [](qffilter_class *f) {
             // 99999999999 does not fit in 32 bits. The whole option is dropped, not cut down, and
             // the quality stays at its default.
             EXPECT_EQ(f->get_pageinfo()->quality_by_resolution, 0);
             EXPECT_EQ(f->get_pageinfo()->quality_id, 1);
         }},
        {"screen frequency and angle pairs", "", "",
         "morvScreenLPI=60 morvScreenLPI2=25 morvScreenAngleCyan=15 morvScreenAngleCyan2=75", "",
         [](qffilter_class *f) {
             // Values are in thousandths, and the second option of a pair adds a fraction to the
             // first: 60 becomes 60500 and 15 becomes 17500. An option without an ink name fills
             // entry 0 and Cyan fills entry 1; the entries not named keep 50000 and 45000.
             EXPECT_EQ(f->get_pageinfo()->lpi[0], 60500);
             EXPECT_EQ(f->get_pageinfo()->lpi[1], 50000);
             EXPECT_EQ(f->get_pageinfo()->angle[0], 45000);
             EXPECT_EQ(f->get_pageinfo()->angle[1], 17500);
         }},
        {"cartridge mask without options", "", "", "", "",
         [](qffilter_class *f) {
             // Bits 0 to 19 belong to the cartridge options and start cleared, while the upper
             // twelve bits are set from the beginning.
             EXPECT_EQ(f->get_pageinfo()->halftone_cartridge, 0xFFF00000u);
             EXPECT_EQ(f->get_pageinfo()->dtf_cartridge, 0xFFF00000u);
         }},
        {"cartridge mask bits", "", "", "morvScreenCartridge0=1 morvScreenCartridge19=2", "",
         [](qffilter_class *f) {
             // Bit 0 comes from Cartridge0 and bit 19 from Cartridge19; both 1 and 2 as option
             // values set the halftone bit.
             EXPECT_EQ(f->get_pageinfo()->halftone_cartridge, 0xFFF80001u);
         }},
        {"custom size in inches", "", "", "PageSize=Custom.8.5x11in", "",
         [](qffilter_class *f) {
             const pageinfo *p = f->get_pageinfo();
             // Size number 0 together with keep_size marks a size given by its measures instead of
             // one from the printer's list.
             EXPECT_EQ(p->size_number, 0);
             EXPECT_EQ(p->keep_size, 1);
             // Measures are stored in thousandths of an inch, so 8.5 inch is 8500.
             EXPECT_EQ(p->width, 8500);
             EXPECT_EQ(p->height, 11000);
             EXPECT_EQ(p->margin_bottom, 500);
         }},
        {"custom size in points", "", "", "PageSize=Custom.612x792", "",
         [](qffilter_class *f) {
             // Without a unit the numbers are points, 72 to the inch: 612 / 72 = 8.5 and 792 / 72
             // = 11.
             EXPECT_EQ(f->get_pageinfo()->width, 8500);
             EXPECT_EQ(f->get_pageinfo()->height, 11000);
         }},
        {"custom size in centimetres", "", "", "PageSize=Custom.21x29.7cm", "",
         [](qffilter_class *f) {
             // 21 / 2.54 is 8.2677 inch, rounded to 8268; 29.7 / 2.54 is 11.6929, rounded to
             // 11693.
             EXPECT_EQ(f->get_pageinfo()->width, 8268);
             EXPECT_EQ(f->get_pageinfo()->height, 11693);
         }},
        {"custom size in millimetres", "", "", "PageSize=Custom.210x297mm", "",
         [](qffilter_class *f) {
             EXPECT_EQ(f->get_pageinfo()->width, 8268);
             EXPECT_EQ(f->get_pageinfo()->height, 11693);
         }},
        {"empty custom size keeps the named size", "", "", "PageSize=Custom.0x297mm", "",
         [](qffilter_class *f) {
             // A zero side makes the custom size void, and the A4 of the PPD, size 1, remains.
             EXPECT_EQ(f->get_pageinfo()->keep_size, 0);
             EXPECT_EQ(f->get_pageinfo()->size_number, 1);
         }},
        {"custom page size option", "", "", "CustomPageSize=5000x7000", "",
         [](qffilter_class *f) {
             // This option is already in thousandths of an inch, so its numbers are taken over
             // unchanged.
             EXPECT_EQ(f->get_pageinfo()->size_number, 0);
             EXPECT_EQ(f->get_pageinfo()->width, 5000);
         }},
        {"custom page size above the limit is ignored", "", "", "CustomPageSize=10000001x7000",
         "", [](qffilter_class *f) { EXPECT_EQ(f->get_pageinfo()->keep_size, 0); }},
        {"ppd custom paper dimension", "*PaperDimension Custom: \"612 792\"\n", "", "", "",
         [](qffilter_class *f) {
             // The dimension of the PPD is in points and takes effect although the PPD's default
             // size is A4.
             EXPECT_EQ(f->get_pageinfo()->width, 8500);
             EXPECT_EQ(f->get_pageinfo()->height, 11000);
         }},
        {"a user size is not the custom size", "*PaperDimension Custom1000/Panorama: \"576 1728\"\n",
         "", "PageSize=A4", "",
         [](qffilter_class *f) {
             // Custom1000 merely begins with the word Custom. Matching by prefix would replace A4
             // with 8 x 24 inch.
             EXPECT_EQ(f->get_pageinfo()->size_number, 1);
             EXPECT_EQ(f->get_pageinfo()->keep_size, 0);
         }},
        {"single quotes", "", "", "PageSize='Legal'", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_pageinfo()->size_number, 3); }},
        {"double quotes", "", "", "PageSize=\"Legal\"", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_pageinfo()->size_number, 3); }},
        {"collate that is no number", "", "", "collate=yes", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_collate(), 1); }},
        {"nocollate alone", "", "%!PS\n%%TintwellSetting: *Collate 1\n", "nocollate", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_collate(), 1); }},
        {"nocollate without a collate option", "", "", "nocollate", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_collate(), 0); }},
        {"copies from the job file", "", "%!PS\n%%TintwellSetting: *Copies 4\n", "", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_copies(), 4); }},
        // a TIFF's bytes are image data, whatever they happen to spell
        {"little-endian TIFF data is no comment", "",
         std::string("II*\0\n%%TintwellSetting: *Copies 4\n", 34), "", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_copies(), 1); }},
        {"big-endian TIFF data is no comment", "",
         std::string("MM\0*\n%%TintwellSetting: *Copies 4\n", 34), "", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_copies(), 1); }},
        {"additional options beat the command line", "", "", "copies=3", "copies=5",
         [](qffilter_class *f) { EXPECT_EQ(f->get_copies(), 5); }},
        {"later word of the same name wins", "", "", "copies=3 copies=2", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_copies(), 2); }},
        {"cartridge by second name", "", "", "InkType=Blackonly", "",
         [](qffilter_class *f) {
             EXPECT_EQ(f->get_pageinfo()->cartridge_id, 1);
             EXPECT_EQ(f->get_pageinfo()->cartridge_color, 0);
         }},
        {"paper by name", "", "", "MediaType=HPAdvancedPhotoPaper", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_pageinfo()->paper_id, 2); }},
        {"duplex then sides", "", "", "Duplex=DuplexNoTumble sides=two-sided-short-edge", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_docinfo()->duplex, 2); }},
        {"colour model keyword", "", "", "ColorModel=Gray", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_pageinfo()->color_mode, 1); }},
        {"screen mode 2 prints the mixed mode", "", "", "morvScreenmode=2", "",
         [](qffilter_class *f) {
             // The option number is not the stored value: screen mode 2 becomes halftone 1 with
             // colour mode 7.
             EXPECT_EQ(f->get_pageinfo()->halftone, 1);
             EXPECT_EQ(f->get_pageinfo()->color_mode, 7);
         }},
        {"screen mode 5 uses the second halftone", "", "", "morvScreenmode=5", "",
         [](qffilter_class *f) {
             EXPECT_EQ(f->get_pageinfo()->halftone, 2);
             EXPECT_EQ(f->get_pageinfo()->color_mode, 0);
         }},
        {"settings letters", "", "", "morvSettingA=2 morvSettingT=7", "",
         [](qffilter_class *f) {
             // The letter gives the index counted from A, so T is entry 19.
             EXPECT_EQ(f->get_pageinfo()->setting_choice[0], 2);
             EXPECT_EQ(f->get_pageinfo()->setting_choice[19], 7);
         }},
        {"rest of an over-long line is dropped", long_line, "", "", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_pageinfo()->color_mode, 2); }},
        {"number option that overflows takes its default", "", "",
         "morvBorderlessExpand=4294967298", "",
         [](qffilter_class *f) { EXPECT_EQ(f->get_color_options()->borderless_expand, 2); }},
    };
    for (const option_case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one engine; without this call records and options of the previous case
        // would carry over. The identity, files and option strings must then be set before
        // init_options() reads them.
        engine->free_job();
        engine->set_job_identity(12, "Report", "alice", "office", "0003", 1);
        engine->set_ppd_file(write("job.ppd", std::string(base_ppd) + c.ppd_extra).c_str());
        // The empty path is passed on purpose, as otherwise the job file of an earlier case would
        // still be set.
        engine->set_input_file(c.job_file.empty() ? ""
                                                  : write("job.ps", c.job_file).c_str());
        engine->set_options(c.options);
        engine->set_additional_options(c.additional);
        // A failure ends the whole test, since the check would read records that were never
        // filled.
        ASSERT_EQ(init_options(), 0);
        c.check(engine);
    }
}

// The dots of a 64 x 64 ramp through one screen at 360 dpi, 40 lines per inch.
std::vector<uint16_t> screen_dots(int angle)
{
    halftone h;
    EXPECT_EQ(h.init(360, 360, 40000, angle, 1, 4095, 4095), QF_OK) << angle;
    // The ramp runs from 0 to 63 x 64 = 4032, just below the 4095 the screen is set up with.
    std::vector<uint16_t> in(64), out;
    for (int x = 0; x < 64; x++)
        in[(size_t)x] = (uint16_t)(x * 64);
    std::vector<uint16_t> line(64);
    for (int y = 0; y < 64; y++) {
        // No row number is passed, so the screen itself must move on from line to line; the same
        // ramp therefore gives a two-dimensional pattern, and the order of the calls matters.
        h.screen_line(in.data(), line.data(), 64, 1);
        out.insert(out.end(), line.begin(), line.end());
    }
    h.free_tiles();
    return out;
}

// A screen angle option outside 0..360 degrees screens as the angle it turns to.
TEST_F(job_options_test, ScreenAnglesTurnIntoOneTurn)
{
    // Whole turns are taken off or added: -123 + 360 is 237, and 398 - 360 is 38. For 2000000000
    // the remainder is 200, which must be taken before scaling to thousandths, as the scaled
    // number would not fit in 32 bits. The second option supplies tenths, so 359 and 9 make
    // 359900.
    struct angle_case {
        const char *options;
        int32_t reduced;   // degrees x 1000
    } cases[] = {
        {"morvScreenAngle=-123", 237000}, {"morvScreenAngle=0", 0},
        {"morvScreenAngle=359 morvScreenAngle2=9", 359900}, {"morvScreenAngle=360", 0},
        {"morvScreenAngle=398", 38000},   {"morvScreenAngle=400", 40000},
        {"morvScreenAngle=2000000000", 200000},
    };
    for (const angle_case &c : cases) {
        SCOPED_TRACE(c.options);
        engine->free_job();
        engine->set_job_identity(12, "Report", "alice", "office", "0003", 1);
        engine->set_ppd_file(write("job.ppd", base_ppd).c_str());
        engine->set_input_file("");
        engine->set_options(c.options);
        engine->set_additional_options("");
        ASSERT_EQ(init_options(), 0);
        const int32_t angle = engine->get_pageinfo()->angle[0];
        EXPECT_EQ(angle, c.reduced);
        // Beyond the stored number, this shows that the halftone accepts the angle, because
        // screen_dots() also checks the result of init().
        EXPECT_EQ(screen_dots(angle), screen_dots(c.reduced));
    }
}

TEST_F(job_options_test, DriverNameMustNameADescription)
{
    // Two failures are told apart: -999 when no usable driver name is found, which includes names
    // with path parts from either the options or the job file, and -5 when the name is well formed
    // but has no description. Hyphens in a name are accepted in place of underscores.
    struct driver_case {
        const char *ppd;
        const char *job_file;
        const char *options;
        int result;
    } cases[] = {
        {"", "", "", -999},
        {"", "", "PrinterDriver=HP-InkDesk-D500", 0},
        {"", "", "PrinterDriver=../printers/HP_InkDesk_D500", -999},
        {"", "", "PrinterDriver=..", -999},
        {"", "%!PS\n<</morvPrinterDriver (../../x)>>setpagedevice\n", "", -999},
        {"*DefaultmorvPrinterDriver: Not_A_Printer\n", "", "", -5},
    };
    for (const driver_case &c : cases) {
        SCOPED_TRACE(c.options);
        engine->free_job();
        // An empty text means no PPD at all, which differs from a PPD file without content.
        engine->set_ppd_file(*c.ppd ? write("job.ppd", c.ppd).c_str() : "");
        engine->set_input_file(*c.job_file ? write("job.ps", c.job_file).c_str() : "");
        engine->set_options(c.options);
        // Every case must log its own message; one left over from the case before would satisfy
        // the search below.
        env_->clear_log();
        EXPECT_EQ(init_options(), c.result);
        if (c.result == -999) {
            EXPECT_NE(env_->log().find("could not determine printer driver"), std::string::npos);
        }
    }
    // The last case failed with -5, yet its driver name is in the record, so the name is stored
    // before the description is looked up.
    EXPECT_STREQ(engine->get_docinfo()->driver, "Not_A_Printer");
}

// Every page size a bundled printer's PPD offers is one of its sizes; a size it does not list
// is refused with a message instead of printing on the default size.
TEST_F(job_options_test, PageSizesThePrinterDoesNotListAreRefused)
{
    // The PPDs are generated from the printer descriptions, so the sizes offered and the sizes
    // accepted are tested against each other.
    ppdfile_class writer;
    int printers = 0;
    for (const auto &e : std::filesystem::directory_iterator(std::string(QF_TEST_DATA_DIR) +
                                                             "/share/printers")) {
        if (e.path().extension() != ".qfp")
            continue;
        // The file name without its extension serves as the driver name.
        const std::string driver = e.path().stem().string();
        SCOPED_TRACE(driver);
        const std::string ppd = env_->path(driver + ".ppd");
        ASSERT_EQ(writer.write_driver_ppd(driver.c_str(), ppd.c_str(), 0), 0) << env_->log();
        printers++;
        std::istringstream lines(read_file(ppd));
        std::string line;
        int sizes = 0;
        while (std::getline(lines, line)) {
            // The trailing space limits the match to the size entries themselves; the
            // DefaultPageSize line does not begin this way.
            if (line.rfind("*PageSize ", 0) != 0)
                continue;
            // The keyword starts after the 10 characters of the prefix and ends at the slash or
            // colon: in "*PageSize A4/A4:" the slash is at 12, which leaves the 2 characters of
            // A4.
            const std::string keyword = line.substr(10, line.find_first_of("/:") - 10);
            SCOPED_TRACE(keyword);
            sizes++;
            engine->free_job();
            engine->set_ppd_file(ppd.c_str());
            engine->set_input_file("");
            engine->set_options(("PageSize=" + keyword).c_str());
            env_->clear_log();
            EXPECT_EQ(init_options(), 0) << env_->log();
            // A successful result is not enough: the name must be filled in, which shows that a
            // size was really picked.
            EXPECT_NE(engine->get_pageinfo()->size_name[0], 0);
        }
        // A PPD without size lines would skip the inner loop and pass without having tested
        // anything.
        EXPECT_GT(sizes, 0);
        engine->free_job();
        // free_job() is followed by setting the PPD again, so the refusal is tested with the same
        // description as the accepted sizes.
        engine->set_ppd_file(ppd.c_str());
        engine->set_options("PageSize=B0");
        env_->clear_log();
        EXPECT_EQ(init_options(), QF_FAILED);
        EXPECT_NE(env_->log().find("page size \"B0\" is not one of the printer's sizes"),
                  std::string::npos);
    }
    // Guards against a wrong or empty directory, where the loop would check nothing; further
    // printers may be added freely.
    EXPECT_GE(printers, 13);
}

TEST_F(job_options_test, MissingPpdLeavesTheOtherSources)
{
    engine->set_ppd_file(env_->path("missing.ppd").c_str());
    // With no PPD to name the driver, the option string has to do it.
    engine->set_options("PrinterDriver=HP_InkDesk_D500 Dithering=OrderedCoarse");
    ASSERT_EQ(init_options(), 0);
    EXPECT_EQ(engine->get_pageinfo()->dithering, 2);
    // The section is still created when the file cannot be read; it just holds no items, so
    // selecting it succeeds.
    ASSERT_EQ(engine->get_option_store()->select_section("PPD"), 0);
    EXPECT_EQ(engine->get_option_store()->first_item(), nullptr);
}

TEST_F(job_options_test, CustomSizeTexts)
{
    // A comma works as the decimal sign too. Refused are a missing side, a zero side, a number too
    // long to convert, and 10001 inch, which would be 10001000 thousandths and so above the limit
    // of 10000000.
    struct size_case {
        const char *text;
        int result;
        int32_t width, height;
    } cases[] = {
        {"8.5x11in", 0, 8500, 11000},   {"612x792", 0, 8500, 11000},
        {"21x29.7cm", 0, 8268, 11693},  {"210x297mm", 0, 8268, 11693},
        {"21,0x29,7cm", 0, 8268, 11693}, {"100x", 1, 0, 0},
        {"x100", 1, 0, 0},              {"0x100in", 1, 0, 0},
        {"10001x10in", 1, 0, 0},        {"99999999999999999999x1in", 1, 0, 0},
    };
    for (const size_case &c : cases) {
        SCOPED_TRACE(c.text);
        int32_t w = 0, h = 0;
        EXPECT_EQ(qffilter_class::parse_custom_pagesize(c.text, &w, &h), c.result);
        // On failure only the result counts; the width and height are not looked at.
        if (c.result == 0) {
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
    }
}

TEST_F(job_options_test, ColourAdjustmentsFromOptions)
{
    // Factors are percentages with 100 as neutral, and the options are offsets whose scale differs
    // from one to the next: brightness 10 gives 120, while contrast -50 gives 50.
    struct adjust_case {
        const char *options;
        std::function<void(const color_adjustments &)> check;
    } cases[] = {
        {"morvContrast=-50",
         [](const color_adjustments &a) {
             EXPECT_EQ(a.contrast_factor, 50);
             EXPECT_EQ(a.black_point, 125);
         }},
        {"morvContrast=300", [](const color_adjustments &a) { EXPECT_EQ(a.contrast_factor, 500); }},
        {"morvBrightness=10",
         [](const color_adjustments &a) { EXPECT_EQ(a.brightness_factor, 120); }},
        {"morvBrightness=10 morvGamma=90",
         [](const color_adjustments &a) { EXPECT_EQ(a.brightness_factor, 240); }},
        {"morvAdjustY=-5 morvColorM=5",
         [](const color_adjustments &a) {
             // The sign is reversed for the inks: -5 on Y raises its factor to 110, and 5 on M
             // lowers its factor to 95.
             EXPECT_EQ(a.y_factor, 110);
             EXPECT_EQ(a.m_factor, 95);
         }},
        {"morvColorGamma=0 morvAdjustY=-5",
         [](const color_adjustments &a) {
             // Colour gamma 0 switches the ink adjustment off, so the factor stays neutral and
             // even the stored setting reads 0 instead of -5.
             EXPECT_EQ(a.y_factor, 100);
             EXPECT_EQ(a.settings.adjust_y, 0);
         }},
        {"morvIntensity=20", [](const color_adjustments &a) { EXPECT_EQ(a.ink_factor, 120); }},
        {"morvScreenmode=1 morvScreenInksaturation=70",
         [](const color_adjustments &a) { EXPECT_EQ(a.ink_factor, 70); }},
        {"morvIntent=none_0 morvContrast=40 morvColorspace=3",
         [](const color_adjustments &a) {
             // This intent overrides other options: the contrast stays at 100 in spite of the 40
             // asked for, and colour space 3 ends up as 7.
             EXPECT_EQ(a.correction, 2);
             EXPECT_EQ(a.contrast_factor, 100);
             EXPECT_EQ(a.settings.colorspace, 7);
             EXPECT_EQ(a.settings.ref_light, 50);
         }},
    };
    for (const adjust_case &c : cases) {
        SCOPED_TRACE(c.options);
        engine->free_job();
        // No case sets a PPD, so the driver name is put in front of each option string;
        // init_options() would otherwise have no printer to work with.
        engine->set_options((std::string("PrinterDriver=HP_InkDesk_D500 ") + c.options).c_str());
        ASSERT_EQ(init_options(), 0);
        // The check gets a reference to the engine's own record, so it has to finish before the
        // next free_job().
        c.check(*engine->get_color_adjustments());
    }
}

} // namespace
} // namespace qf_test
