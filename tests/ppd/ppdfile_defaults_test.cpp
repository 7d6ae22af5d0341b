// Tests of applying option values from outside the store: the "Defaults" table with its rules,
// the option text splitter, and PostScript jobs, some of them written by libcups itself.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <cups/cups.h>
#include <cups/ppd.h>

#include "ppd/ppd_fixture.h"
#include "ppd/ppdfile_class.h"
#include "prefs/pref_items.h"
#include "settings/ini_class.h"
#include "settings/inifile.h"

using qf_test::ppd_store_test;

namespace {

// A list of pairs keeps the order in which the options are written, which a map would not. The
// driver test needs this, since its MediaType has to come after PrinterDriver.
typedef std::vector<std::pair<std::string, std::string>> options;
// The first number is the item, the second its expected or starting value: a choice index for
// items with choices, such as QFI_PAPER, and the plain number for items such as QFI_BRIGHTNESS.
typedef std::vector<std::pair<int, int>> items;

// A settings file with the section "Defaults" holding the options.
struct defaults_file {
    ini_class ini;
    // An empty list still creates the section, which the splitter test relies on. Another section
    // name gives a file without "Defaults".
    explicit defaults_file(const options &opts, const char *section = "Defaults")
    {
        ini.new_file();
        ini.add_section(section);
        for (auto &o : opts) {
            // add_string names no item, so its text belongs to the item added just before; the two
            // calls must stay in this order.
            ini.add_item(o.first.c_str());
            ini.add_string(o.second.c_str());
        }
    }
    // Closing is tied to the scope of the object, so the file stays open while the reader works on
    // &ini and is closed even when an ASSERT leaves the test early.
    ~defaults_file() { ini.close(); }
};

class ppd_defaults : public ppd_store_test {
protected:
    int apply(const options &opts)
    {
        defaults_file file(opts);
        return reader.apply_defaults(store, &file.ini);
    }
    // One reader serves every row of a table; only the store is renewed between rows.
    ppdfile_class reader;
};

struct apply_case {
    const char *what;
    items before;   // values set first
    options given;  // the section "Defaults"
    items expected; // values afterwards
};

// Some numbers are scaled on their way into the store: RefLight 70 becomes 7000 (times 100) and
// ScreenPrintWidthCorrection -4 becomes -20 (times 5). Two-part values are added up in
// thousandths: ScreenLPI 45 with ScreenLPI2 5 gives 45 * 1000 + 5 * 100 = 45500. In that same row
// the cyan ruling and the three angles, which the section leaves out, go to 50000, 15000, 75000
// and 0 instead of keeping the values set before.
TEST_F(ppd_defaults, TableOfOptionsReachesTheItems)
{
    // Two modes share 720 x 720, so the text carries the variant: 721x720dpi, 720x720x1dpi and
    // 720x720dpi_1 give index 2, plain 720x720dpi the first one at index 1. The result without a
    // match depends on the option: an unknown resolution or cartridge, or text that is no number,
    // leaves the item alone; an unknown page size gives index 1 and an unknown colour model 0.
    // Rows of the first kind set a value beforehand, so that an item left alone can be told from
    // one that was reset.
    const apply_case cases[] = {
        // choose by text, with the second name
        {"cartridge", {}, {{"CartridgeType", "MatteBlack"}}, {{QFI_CARTRIDGE, 1}}},
        {"ink type", {}, {{"InkType", "MatteBlack"}}, {{QFI_CARTRIDGE, 1}}},
        {"cartridge wins", {}, {{"CartridgeType", "PhotoBlack"}, {"InkType", "MatteBlack"}},
         {{QFI_CARTRIDGE, 0}}},
        {"no such cartridge", {{QFI_CARTRIDGE, 1}}, {{"CartridgeType", "Cyan"}}, {{QFI_CARTRIDGE, 1}}},
        {"paper", {}, {{"MediaType", "GlossyPhotoPaper"}}, {{QFI_PAPER, 1}}},
        {"paper by id", {}, {{"MediaType", "Custom1"}}, {{QFI_PAPER, 1}}},
        {"feed", {}, {{"InputSlot", "RearFeed"}}, {{QFI_FEED, 1}}},
        {"tray", {}, {{"OutputBin", "RearTray"}}, {{QFI_TRAY, 1}}},
        // page sizes: keyword form, suffixes, fallback to choice 1, by id, custom size
        {"size", {}, {{"PageSize", "Letter"}}, {{QFI_PAGESIZE, 2}}},
        {"size suffix", {}, {{"PageSize", "4x6_1"}}, {{QFI_PAGESIZE, 3}}},
        {"size dollar", {}, {{"PageSize", "Letter$2"}}, {{QFI_PAGESIZE, 2}}},
        {"media", {}, {{"media", "4x6"}}, {{QFI_PAGESIZE, 3}}},
        {"unknown size", {{QFI_PAGESIZE, 3}}, {{"PageSize", "Tabloid"}}, {{QFI_PAGESIZE, 1}}},
        {"size by id", {}, {{"PageSize", "Custom2"}}, {{QFI_PAGESIZE, 2}}},
        {"custom size", {}, {{"CustomPageSize", "5000x7000"}},
         {{QFI_PAGESIZE, 0}, {QFI_PAGEWIDTH, 5000}, {QFI_PAGEHEIGHT, 7000}}},
        {"bad custom size", {}, {{"CustomPageSize", "5000"}}, {{QFI_PAGESIZE, 1}}},
        // resolutions: two modes of 720 x 720, the variant in four spellings
        {"first 720 mode", {{QFI_QUALITY, 3}}, {{"Resolution", "720x720dpi"}}, {{QFI_QUALITY, 1}}},
        {"second 720 mode", {}, {{"Resolution", "721x720dpi"}}, {{QFI_QUALITY, 2}}},
        {"variant form", {}, {{"Resolution", "720x720x1dpi"}}, {{QFI_QUALITY, 2}}},
        {"suffix form", {}, {{"Resolution", "720x720dpi_1"}}, {{QFI_QUALITY, 2}}},
        {"wide mode", {}, {{"Resolution", "1440x720dpi"}}, {{QFI_QUALITY, 3}}},
        {"no such mode", {{QFI_QUALITY, 3}}, {{"Resolution", "2880x1440dpi"}}, {{QFI_QUALITY, 3}}},
        {"third 720 mode", {{QFI_QUALITY, 3}}, {{"Resolution", "722x720dpi"}}, {{QFI_QUALITY, 3}}},
        {"not a resolution", {{QFI_QUALITY, 0}}, {{"Resolution", "fine"}}, {{QFI_QUALITY, 0}}},
        // id keywords
        {"sides", {}, {{"sides", "two-sided-short-edge"}}, {{QFI_DUPLEX, 2}}},
        {"duplex", {}, {{"Duplex", "DuplexNoTumble"}}, {{QFI_DUPLEX, 1}}},
        {"colour model", {}, {{"ColorModel", "Gray"}}, {{QFI_COLORMODE, 1}}},
        {"colour model without choice", {}, {{"ColorModel", "RGB64"}}, {{QFI_COLORMODE, 0}}},
        {"dithering", {}, {{"Dithering", "OrderedCoarse"}}, {{QFI_DITHERING, 2}}},
        {"preview number", {}, {{"Preview", "2"}}, {{QFI_PREVIEW, 2}}},
        {"preview keyword", {}, {{"Preview", "preview-off"}}, {{QFI_PREVIEW, 0}}},
        {"advanced duplex", {}, {{"DuplexAdvanced", "manual-reverse"}}, {{QFI_DUPLEXADVANCED, 2}}},
        {"intent", {}, {{"Intent", "SATURATION_1"}}, {{QFI_INTENT, 4}}},
        {"intent is plain text", {}, {{"Intent", "saturation-1"}}, {{QFI_INTENT, 1}}},
        // numbers, scaled, second names, not numbers, out of range
        {"brightness", {}, {{"Brightness", "10"}}, {{QFI_BRIGHTNESS, 10}}},
        {"number prefix", {}, {{"Brightness", "12abc"}}, {{QFI_BRIGHTNESS, 12}}},
        {"not a number", {{QFI_BRIGHTNESS, 3}}, {{"Brightness", "abc"}}, {{QFI_BRIGHTNESS, 3}}},
        {"too long a number", {{QFI_BRIGHTNESS, 3}}, {{"Brightness", "99999999999999"}},
         {{QFI_BRIGHTNESS, 3}}},
        {"empty value", {{QFI_BRIGHTNESS, 3}}, {{"Brightness", ""}}, {{QFI_BRIGHTNESS, 3}}},
        {"reference light", {}, {{"RefLight", "70"}}, {{QFI_REFLIGHT, 7000}}},
        {"adjust", {}, {{"AdjustC", "5"}, {"ColorC", "7"}}, {{QFI_ADJUSTC, 5}}},
        {"colour adjust", {}, {{"ColorC", "7"}}, {{QFI_ADJUSTC, 7}}},
        {"copies", {}, {{"copies", "3"}}, {{QFI_COPIES, 3}}},
        {"width correction", {}, {{"ScreenPrintWidthCorrection", "-4"}}, {{QFI_WIDTHCORRECTION, -20}}},
        {"pretty print", {}, {{"prettyprint", "TRUE"}}, {{QFI_PRETTYPRINT, 1}}},
        {"pretty print yes", {{QFI_PRETTYPRINT, 1}}, {{"prettyprint", "yes"}}, {{QFI_PRETTYPRINT, 0}}},
        // screens: two-part values and the values of missing options
        {"screen ruling", {{QFI_SCREENLPIC, 60000}, {QFI_SCREENANGLEC, 1000},
                           {QFI_SCREENANGLEM, 1000}, {QFI_SCREENANGLEY, 1000},
                           {QFI_SCREENHALFTONEPRESET, 2}},
         {{"ScreenLPI", "45"}, {"ScreenLPI2", "5"}},
         {{QFI_SCREENLPIK, 45500}, {QFI_SCREENLPIC, 50000}, {QFI_SCREENANGLEC, 15000},
          {QFI_SCREENANGLEM, 75000}, {QFI_SCREENANGLEY, 0}, {QFI_SCREENHALFTONEPRESET, 0}}},
        {"screen angle", {}, {{"ScreenAngleMagenta", "30"}, {"ScreenAngleMagenta2", "5"}},
         {{QFI_SCREENANGLEM, 30500}}},
        {"separation", {{QFI_SCREENSEPARATION_0, 1}}, {{"ScreenSeparation", "3"}},
         {{QFI_SCREENSEPARATION_0, 0}, {QFI_SCREENSEPARATION_1, 0}, {QFI_SCREENSEPARATION_2, 1},
          {QFI_SCREENSEPARATION_3, 0}}},
        {"separation off", {{QFI_SCREENSEPARATION_1, 1}}, {{"ScreenSeparation", "0"}},
         {{QFI_SCREENSEPARATION_1, 0}}},
        {"screen cartridge", {}, {{"ScreenCartridge1", "0"}}, {{QFI_SCREENALLBLACK_1, 0}}},
        // roll: autorotation off keeps the roll width
        {"autorotate off", {{QFI_AUTOROTATE, 1}, {QFI_ROLLWIDTH, 5000}},
         {{"AutorotateOnRoll", "0"}}, {{QFI_AUTOROTATE, 0}, {QFI_ROLLWIDTH, 5000}}},
        {"autorotate on", {}, {{"AutorotateOnRoll", "8000"}},
         {{QFI_AUTOROTATE, 1}, {QFI_ROLLWIDTH, 8000}}},
        // names are compared without case; unknown options change nothing
        {"case of names", {}, {{"brightNESS", "-7"}}, {{QFI_BRIGHTNESS, -7}}},
        {"unknown option", {{QFI_BRIGHTNESS, 4}}, {{"Sharpness", "9"}}, {{QFI_BRIGHTNESS, 4}}},
    };
    for (const apply_case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new configuration per row keeps the values of one row out of the next. A failure here
        // ends the whole test, because ASSERT returns from the function.
        ASSERT_EQ(0, new_photo_config());
        for (auto &b : c.before)
            store->set_item_value(b.first, b.second);
        // 0 is expected for rejected values and unknown options too, so only the store shows what
        // was applied.
        EXPECT_EQ(0, apply(c.given));
        for (auto &e : c.expected)
            EXPECT_EQ(e.second, store->get_item_value(e.first)) << "item " << e.first;
    }
}

// The texts here are valid numbers outside the range of their items: copies 0 ends as 1, collate 2
// and BorderlessExpand 5 end as 0. Text that is no number behaves differently and keeps the
// previous value, as the table above shows.
TEST_F(ppd_defaults, OutOfRangeValuesAreReplacedByTheStore)
{
    ASSERT_EQ(0, new_photo_config());
    // All five options go in with one call, so a value that is replaced must not stop the ones
    // after it.
    EXPECT_EQ(0, apply({{"copies", "0"}, {"collate", "2"}, {"BorderlessExpand", "5"},
                        {"DuplexAdjust", "-2"}, {"Preview", "77"}}));
    EXPECT_EQ(1, store->get_item_value(QFI_COPIES));
    EXPECT_EQ(0, store->get_item_value(QFI_COLLATE));
    EXPECT_EQ(0, store->get_item_value(QFI_BORDERLESSEXPAND));
    EXPECT_EQ(0, store->get_item_value(QFI_DUPLEXADJUST));
    // An id without a choice selects choice 0.
    EXPECT_EQ(0, store->get_item_value(QFI_PREVIEW));
}

// The letter in the option name comes from the description, but the value lands in QFI_SETTING_A
// because the setting is the first in the list; the two letters need not agree.
TEST_F(ppd_defaults, PrinterSettingsByLetter)
{
    ASSERT_EQ(0, new_photo_config());
    const printer_description *d = store->get_description_record();
    // settings[0] is read below, so the description must hold at least one setting.
    ASSERT_GT(d->setting_count, 0);
    // The last choice must not be index 0, or the final check could pass on an item that still
    // stands at its first choice.
    int last = store->get_item_count(QFI_SETTING_A) - 1;
    ASSERT_GT(last, 0);
    char name[16];
    // letter_index counts from 0: 0 gives "SettingA", 2 gives "SettingC".
    snprintf(name, sizeof(name), "Setting%c", 'A' + d->settings[0].letter_index);
    // The option carries the id of the choice while the store holds its index, so the reader has
    // to turn one into the other.
    EXPECT_EQ(0, apply({{name, std::to_string(store->get_itemval_id(QFI_SETTING_A, last))}}));
    EXPECT_EQ(last, store->get_item_value(QFI_SETTING_A));
}

TEST_F(ppd_defaults, DriverOptionChangesOnlyToAnotherDriver)
{
    ASSERT_EQ(0, new_photo_config());
    // A value other than the default of 0 marks the configuration; it would be lost if naming the
    // current driver started the settings afresh.
    store->set_item_value(QFI_BRIGHTNESS, 9);
    // The PPD names the driver in its keyword form.
    EXPECT_EQ(0, apply({{"PrinterDriver", "Test-Photo"}}));
    EXPECT_EQ(9, store->get_item_value(QFI_BRIGHTNESS));
    EXPECT_EQ(driver, store->get_item_value(QFI_DRIVER));
    // A name that is no driver's keyword changes nothing.
    EXPECT_EQ(0, apply({{"PrinterDriver", "No-Such-Printer"}}));
    EXPECT_EQ(driver, store->get_item_value(QFI_DRIVER));

    // Another driver: its description is loaded and the options after it apply to it.
    int hp = choice_of(QFI_DRIVER, "HP_InkDesk_D500");
    ASSERT_GE(hp, 0);
    // PrinterDriver has to come first, so that MediaType is looked up among the papers of the new
    // driver. The option text is the paper's name without its blanks.
    EXPECT_EQ(0, apply({{"PrinterDriver", "HP-InkDesk-D500"}, {"MediaType", "HPAdvancedPhotoPaper"}}));
    EXPECT_EQ(hp, store->get_item_value(QFI_DRIVER));
    EXPECT_STREQ("HP Advanced Photo Paper",
                 store->get_itemval_name(QFI_PAPER, store->get_item_value(QFI_PAPER), 0));
}

// A missing section gives -999, unlike a section whose options are all ignored, which gives 0. The
// cyan ruling must stay at 60000 here, although the table above shows it going to 50000 when a
// section names other screen options only.
TEST_F(ppd_defaults, WithoutSectionNothingChanges)
{
    ASSERT_EQ(0, new_photo_config());
    store->set_item_value(QFI_SCREENLPIC, 60000);
    defaults_file file({{"Brightness", "10"}}, "Other");
    EXPECT_EQ(-999, reader.apply_defaults(store, &file.ini));
    EXPECT_EQ(0, store->get_item_value(QFI_BRIGHTNESS));
    EXPECT_EQ(60000, store->get_item_value(QFI_SCREENLPIC));
}

// parse_option cuts one option out of a text and stores it in the section "Defaults". Blanks,
// opening brackets, colons and equals signs between name and value are skipped, so "Brightness
// ((==  -10" gives -10 with its sign. The value ends at a closing bracket, a slash or the line
// end. "Name=" counts as an option with an empty value, "Name" alone does not.
TEST_F(ppd_defaults, OptionTextsAreSplit)
{
    struct split_case {
        const char *text;
        int result;
        const char *name;
        const char *value;
    } cases[] = {
        {"Dithering(OrderedFine)", 0, "Dithering", "OrderedFine"},
        {"Dithering: OrderedFine/Fine dots", 0, "Dithering", "OrderedFine"},
        {"Dithering(OrderedFine)>>pop <</MediaWeight 1>>setpagedevice", 0, "Dithering",
         "OrderedFine"},
        {"Resolution(721x720dpi)>>pop", 0, "Resolution", "721x720dpi"},
        {"Brightness  ((==  -10\r\n", 0, "Brightness", "-10"},
        {"Name=", 0, "Name", ""},
        {"Name", -999, nullptr, nullptr},
        {"", -999, nullptr, nullptr},
    };
    for (const split_case &c : cases) {
        SCOPED_TRACE(c.text);
        defaults_file file({});
        // parse_option takes a writable buffer, so each row works on a copy instead of the string
        // literal.
        std::string text = c.text;
        // Without this, the message logged for an earlier row could satisfy the check below.
        env_->clear_log();
        EXPECT_EQ(c.result, reader.parse_option(&text[0], &file.ini));
        inisection *section = file.ini.get_file()->find_section("Defaults");
        ASSERT_NE(nullptr, section);
        if (!c.name) {
            EXPECT_EQ(nullptr, section->first_item);
            EXPECT_NE(std::string::npos,
                      env_->log().find("qffilter_class::parse_option: no value given"));
            continue;
        }
        iniitem *item = section->find_item(c.name);
        ASSERT_NE(nullptr, item);
        ASSERT_NE(nullptr, item->first_param);
        EXPECT_STREQ(c.value, item->first_param->text);
    }
}

// The job mixes the forms an option line may take: the prefix morv or quillforge, upper case,
// blanks in front, a carriage return at the end. The line without a value is passed over and
// reading goes on after it. The setup also ends at %%endsetup in lower case.
TEST_F(ppd_defaults, PostScriptSetupIsReadUpToItsEnd)
{
    ASSERT_EQ(0, new_photo_config());
    std::string path = env_->path("job.ps");
    ASSERT_TRUE(qf_test::write_file(path,
        "%!PS-Adobe-3.0\n"
        "%%BeginProlog\n%%EndProlog\n"
        "%%BeginSetup\n"
        "[{\n%%BeginFeature: *morvDithering OrderedFine\n"
        "<</morvDithering(OrderedFine)>>pop <</MediaWeight 1>>setpagedevice\n"
        "%%EndFeature\n} stopped cleartomark\n"
        "   \t<</quillforgeBrightness(12)>>pop\r\n"
        "<</MORVContrast(5)>>pop\n"
        "<</morvNoValue\n"
        "%%TintwellSetting: *Copies 3\n"
        "%%TintwellSetting: *Collate 1\n"
        "%%TintwellSetting: *Orientation 2\n"
        "%%endsetup\n"
        "<</morvMirror(1)>>pop\n"
        "showpage\n"));
    env_->clear_log();
    EXPECT_EQ(0, reader.read_ps_file(store, path.c_str()));
    EXPECT_EQ(1, store->get_item_value(QFI_DITHERING));
    EXPECT_EQ(12, store->get_item_value(QFI_BRIGHTNESS));
    EXPECT_EQ(5, store->get_item_value(QFI_CONTRAST));
    // Options after the end of the setup are not read; the reported values are not applied.
    EXPECT_EQ(0, store->get_item_value(QFI_MIRROR));
    EXPECT_EQ(1, store->get_item_value(QFI_COPIES));
    std::string log = env_->log();
    EXPECT_NE(std::string::npos, log.find("ppdfile_class::read_ps_file: setting Copies to 3\n"));
    EXPECT_NE(std::string::npos, log.find("ppdfile_class::read_ps_file: setting Collate to 1\n"));
    EXPECT_NE(std::string::npos,
              log.find("ppdfile_class::read_ps_file: setting dmOrientation to 2\n"));

    // A file that is not there has a result of its own, -5, apart from the -999 for a missing
    // section.
    EXPECT_EQ(-5, reader.read_ps_file(store, env_->path("missing.ps").c_str()));
}

// The setup code that CUPS itself writes into a job for the marked options of a PPD.
std::string cups_setup_code(const std::string &ppd_path, const char *marked)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ppd_file_t *ppd = ppdOpenFile(ppd_path.c_str());
    // The caller notices the empty text because its search for "%%BeginFeature:" then fails.
    if (!ppd)
        return "";
    // The defaults are marked first and the given options over them, so the job also names a
    // choice for options the caller leaves out. The row with no marked options depends on this.
    ppdMarkDefaults(ppd);
    cups_option_t *opts = nullptr;
    int n = cupsParseOptions(marked, 0, &opts);
    cupsMarkOptions(ppd, n, opts);
    // The marks are kept in ppd, so the option list can be freed before the code is emitted.
    cupsFreeOptions(n, opts);
    // The returned text is allocated with malloc and may be null; it is copied into a string
    // before it is freed.
    char *code = ppdEmitString(ppd, PPD_ORDER_ANY, 0);
    std::string text = code ? code : "";
    free(code);
    ppdClose(ppd);
#pragma GCC diagnostic pop
    return text;
}

// Options go out through libcups and come back through read_ps_file, so the names and spellings of
// the PPD have to suit both. Resolution=721x720dpi must return as quality index 2 and
// morvIntent=saturation_1 as intent 4.
TEST_F(ppd_defaults, JobWrittenByCupsIsReadBack)
{
    std::string ppd = std::string(QF_TEST_SOURCE_DIR) + "/ppd/data/test-photo.ppd";
    struct round_trip {
        const char *marked;
        items expected;
    } cases[] = {
        {"InkType=MatteBlack MediaType=GlossyPhotoPaper Resolution=721x720dpi "
         "InputSlot=RearFeed OutputBin=RearTray Duplex=DuplexTumble ColorModel=Gray "
         "morvDithering=OrderedCoarse morvBrightness=10 morvIntent=saturation_1 morvMirror=1",
         {{QFI_CARTRIDGE, 1}, {QFI_PAPER, 1}, {QFI_QUALITY, 2}, {QFI_FEED, 1}, {QFI_TRAY, 1},
          {QFI_DUPLEX, 2}, {QFI_COLORMODE, 1}, {QFI_DITHERING, 2}, {QFI_BRIGHTNESS, 10},
          {QFI_INTENT, 4}, {QFI_MIRROR, 1}}},
        // The PPD's own defaults.
        {"",
         {{QFI_CARTRIDGE, 0}, {QFI_PAPER, 0}, {QFI_QUALITY, 1}, {QFI_FEED, 0}, {QFI_TRAY, 0},
          {QFI_DUPLEX, 0}, {QFI_COLORMODE, 3}, {QFI_DITHERING, 0}, {QFI_BRIGHTNESS, 0},
          {QFI_INTENT, 1}, {QFI_MIRROR, 0}}},
        {"Resolution=1440x720dpi morvBrightness=-10 Duplex=DuplexNoTumble",
         {{QFI_QUALITY, 3}, {QFI_BRIGHTNESS, -10}, {QFI_DUPLEX, 1}}},
    };
    for (const round_trip &c : cases) {
        SCOPED_TRACE(c.marked);
        std::string code = cups_setup_code(ppd, c.marked);
        // Stops at a job with an empty setup, from which there would be nothing to read back.
        ASSERT_NE(std::string::npos, code.find("%%BeginFeature:")) << code;
        ASSERT_EQ(0, new_photo_config());
        // Start away from the values the job names.
        store->set_item_value(QFI_QUALITY, 0);
        // In the row without marked options the defaults of the PPD must replace these: quality
        // goes from 0 to 1, brightness from 3 to 0 and duplex from 2 to 0.
        store->set_item_value(QFI_BRIGHTNESS, 3);
        store->set_item_value(QFI_DUPLEX, 2);
        std::string path = env_->path("cups-job.ps");
        // Options after the end of the setup are not read, so the emitted code has to stand before
        // %%EndSetup.
        ASSERT_TRUE(qf_test::write_file(path, "%!PS-Adobe-3.0\n%%BeginSetup\n" + code +
                                                  "%%EndSetup\n%%Page: 1 1\nshowpage\n"));
        EXPECT_EQ(0, reader.read_ps_file(store, path.c_str()));
        for (auto &e : c.expected)
            EXPECT_EQ(e.second, store->get_item_value(e.first)) << "item " << e.first << "\n" << code;
    }
}

} // namespace
