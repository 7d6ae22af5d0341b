// Tests of the section scanners on generated descriptions: list capacities, required items
// and their messages, defaults of optional items, section names in any case.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "driverdata/description_fixture.h"

namespace {

using qf_test::description_test;
using qf_test::minimal_description;

// Scans generated printer descriptions and shared list files, then checks the result code, the log
// text and the filled record. Each test starts from the fixture's minimal description, adds or
// replaces some text, writes it under this one printer name and runs open_and_scan. Reader, record
// and log belong to the fixture and carry over between the rounds of a table, so a round clears
// the log before its scan and closes the description after its checks. The name also stands
// literally in the Printer= items of the generated list sections, so both must change together.
const char gen[] = "Gen_Printer";

// n numbered sections made by one pattern, with "%d" standing for the number.
std::string repeat(int from, int to, const std::string &pattern)
{
    std::string out;
    // The range is half open: repeat(1, 10, p) makes nine sections numbered 1 to 9, and the result
    // is empty when to is not above from.
    for (int i = from; i < to; i++) {
        std::string s = pattern;
        // The search starts over from the front after each replacement, so a pattern may hold
        // several "%d" and all get the same number. It ends because the digits put in can't form a
        // new "%d".
        for (size_t at; (at = s.find("%d")) != std::string::npos;)
            s.replace(at, 2, std::to_string(i));
        out += s;
    }
    return out;
}

std::string screen_sections(int n)
{
    // MissingRequiredItemsStopTheScan cuts the text "LPI=50000\n" out of this pattern, so that
    // line has to stay as it is spelled here.
    return "[Tintwell_Screen_List]\n" +
           repeat(1000, 1000 + n,
                  "[Screen%d]\nName=S%d\nPrinter=Gen_Printer\nCartridgeID=0\nPaperID=0\n"
                  "QualityID=0\nInksaturation=100\nLPI=50000\nAngle=0\nShape=1\n"
                  "Multiblack=0\nHalftoneMode=1\nMinInkdropsize=0\nWidthCorrection=10000\n"
                  "LengthCorrection=10000\n");
}

// One list of the record: how to make a description (and a list file) with n entries, and
// how many entries the list holds after the scan.
struct capacity_case {
    const char *what;
    // Serves both as the number of entries to generate and as the count expected after the scan,
    // so it must equal the scanner's own limit.
    int capacity;
    // Searched for as a substring of the log, and must be absent when the list is exactly full.
    const char *message;
    // Reads the count from the record, so it has to be called while the scanned description is
    // still open.
    std::function<int(const printer_description *)> held;
    // Takes the total the list should be offered, not the number of sections to add. Entries that
    // the minimal description or the scanner supplies are subtracted in the ranges.
    std::function<std::string(int)> description;
    const char *list = nullptr;  // list file filled by list_text, or none
    // Has to be set whenever list is set, since calling an empty std::function throws.
    std::function<std::string(int)> list_text = nullptr;
};

// Entries past a list's capacity are ignored with one log line naming the list; the scan
// still succeeds and the list holds exactly its capacity.
TEST_F(description_test, EntriesBeyondACapacityAreIgnored)
{
    // The start of each range allows for entries that exist already. Cartridges run from 1 to n -
    // 1 because the minimal description has one of its own: for n = 10 that is nine added and ten
    // in all. Page sizes add n - 2 since two are there before, and duplex modes, controls and
    // paper classes start at 0 because none are.
    const capacity_case cases[] = {
        {"cartridges", 10, "qffile_class::scan_cartridges: more than 10 cartridges",
         [](const printer_description *d) { return d->cartridge_count; },
         [](int n) { return minimal_description("Canon", repeat(1, n, "[Cartridge%d]\nName=C\nMatchtable=M\nColor=1\n")); }},
        {"papers", 100, "qffile_class::scan_papers: more than 100 papers",
         [](const printer_description *d) { return d->paper_count; },
         [](int n) { return minimal_description("Canon", repeat(1, n, "[Paper%d]\nName=P%d\nMatch=m\n")); }},
        {"modes", 80, "qffile_class::scan_modes: more than 80 print modes",
         [](const printer_description *d) { return d->mode_count; },
         [](int n) { return minimal_description("Canon", repeat(1, n, "[Mode0_X_%d]\nQuality=%d\nName=M\nDescription=D\nApplicationDPI=300,300\nPrinterDPI=300,300\nCurves=c\n")); }},
        {"page sizes", 80, "qffile_class::scan_pagesizes: more than 80 page sizes",
         [](const printer_description *d) { return d->pagesize_count; },
         [](int n) { return minimal_description("Canon", repeat(2, n, "[Size%d]\nName=S%d\nSize=4000,6000\nMargins=0,0,0,0\n")); }},
        {"user page sizes", 80, "qffile_class::scan_pagesizes: more than 80 page sizes",
         [](const printer_description *d) { return d->pagesize_count; },
         [](int) { return minimal_description("Canon"); }, "pagesizes.lst",
         [](int n) { return "[Quillforge_Pagesize_list]\n" + repeat(1000, 1000 + n - 2, "[Size%d]\nName=U\nPrinter=Gen_Printer\nSize=4000,6000\nMargins=10,10,10,10\n"); }},
        {"feeds", 10, "qffile_class::scan_feeds: more than 10 feeds",
         [](const printer_description *d) { return d->feed_count; },
         [](int n) { return minimal_description("Canon", repeat(1, n, "[Feed%d]\nName=F\n")); }},
        {"trays", 10, "qffile_class::scan_trays: more than 10 trays",
         [](const printer_description *d) { return d->tray_count; },
         [](int n) { return minimal_description("Canon", repeat(1, n, "[Tray%d]\nName=T\n")); }},
        {"duplex modes", 10, "qffile_class::scan_duplex: more than 10 duplex modes",
         [](const printer_description *d) { return d->duplex_count; },
         [](int n) { return minimal_description("Canon", repeat(0, n, "[Duplex%d]\nName=D\n")); }},
        {"controls", 20, "qffile_class::scan_control: more than 20 controls",
         [](const printer_description *d) { return d->control_count; },
         [](int n) { return minimal_description("Canon", repeat(0, n, "[Control%d]\nType=CLEAN\nName=C\n")); }},
        {"paper classes", 100, "qffile_class::scan_paperclass: more than 100 paper classes",
         [](const printer_description *d) { return d->paperclass_count; },
         [](int n) { return minimal_description("Canon", repeat(0, n, "[Paperclass%d]\nIDName=c%d\nName=N\nBase=0\n")); }},
        {"settings", 20, "qffile_class::scan_settings: more than 20 settings",
         [](const printer_description *d) { return d->setting_count; },
         // An Epson description has the made-up print direction besides its own letters.
         [](int n) {
             std::string s;
             // Settings are told apart by a letter, not a number, so repeat can't make them. For n
             // = 20 this gives 19 sections, A to S, and the made-up setting fills the list; n = 23
             // gives A to V. An n above 27 would run past Z.
             for (int i = 0; i < n - 1; i++)
                 s += std::string("[Setting") + (char)('A' + i) + "]\nName=S\nChoice0=0,x\n";
             return minimal_description("Epson", s);
         }},
        {"choices", 20, "qffile_class::scan_settings: more than 20 choices",
         [](const printer_description *d) { return d->settings[0].choice_count; },
         [](int n) { return minimal_description("Canon", "[SettingA]\nName=S\n" + repeat(0, n, "Choice%d=%d,c\n")); }},
        {"screens", 20, "qffile_class::scan_screens: more than 20 screens",
         [](const printer_description *d) { return d->screen_count; },
         [](int) { return minimal_description("Canon"); }, "screens.lst", screen_sections},
        {"colour spaces", 20, "qffile_class::scan_colorspaces: more than 20 RGB colour spaces",
         [](const printer_description *d) { return d->rgb_count; },
         [](int) { return minimal_description("Canon"); }, "profiles.lst",
         [](int n) { return "[Quillforge_Profile_List]\n" + repeat(1000, 1000 + n - 2, "[RGB%d]\nName=R\nFile=f\nICCdescription=d\n"); }},
    };
    for (const capacity_case &c : cases) {
        // The first size fills the list exactly and must log nothing. The second goes three over,
        // because with a single extra entry one line per ignored entry would look the same as one
        // line per list.
        for (int n : {c.capacity, c.capacity + 3}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(n));
            write_description(gen, c.description(n));
            if (c.list)
                write_list(c.list, c.list_text(n));
            // The user page size case expects the same message as the page size case before it, so
            // a line left from that overflow would fail the check at exact capacity.
            env_->clear_log();
            EXPECT_EQ(open_and_scan(gen), 0) << env_->log();
            EXPECT_EQ(c.held(record), c.capacity);
            std::string log = env_->log();
            size_t first = log.find(c.message);
            if (n == c.capacity) {
                EXPECT_EQ(first, std::string::npos) << log;
            } else {
                // Has to end the test on failure: npos + 1 wraps to 0, and the search below would
                // then find nothing and pass.
                ASSERT_NE(first, std::string::npos) << log;
                EXPECT_EQ(log.find(c.message, first + 1), std::string::npos) << log;
            }
            reader->close_description_file();
        }
        // A list left behind would be scanned again with the descriptions of the later cases.
        if (c.list)
            remove_list(c.list);
    }
}

// A shared user list past its capacity never stops another list or the scan of a printer:
// a full RGB list still lets the CMYK spaces behind it in.
TEST_F(description_test, AFullRgbListLeavesTheCmykList)
{
    write_description(gen, minimal_description("Canon"));
    // Numbers 1000 to 1024 make 25 RGB sections, more than the 20 that fit, and the CMYK section
    // comes after them. It is reached only if the scan goes on past the ignored entries.
    write_list("profiles.lst", "[Quillforge_Profile_List]\n" +
                                   repeat(1000, 1025, "[RGB%d]\nName=R\nFile=f\nICCdescription=d\n") +
                                   "[CMYK2000]\nName=C\nFile=c\nICCdescription=d\n");
    EXPECT_EQ(open_and_scan(gen), 0) << env_->log();
    EXPECT_EQ(record->rgb_count, 20);
    // Three CMYK spaces are there before the list file's own, so the new one lands at index 3. The
    // count must hold before that index is read.
    ASSERT_EQ(record->cmyk_count, 4);
    EXPECT_EQ(record->cmyk[3].id, 2000);
    remove_list("profiles.lst");
}

// Damages one spot of a complete description per case and expects the scan to return the given
// code and log the given message. Since the rest stays intact, the failure can be tied to that one
// change.
TEST_F(description_test, MissingRequiredItemsStopTheScan)
{
    struct required_case {
        // Only the first occurrence is replaced, so some texts include the next section's heading
        // to pick the right place: "Margins=100,100,100,100\n[Feed0]" means the page size directly
        // before the feeds.
        const char *from;  // text of the minimal description replaced ...
        const char *to;    // ... by this one
        // The scan's return code: 1 for a missing or illegal item, but -999 for a paper class
        // without its base number or keyword.
        int result;
        // Must match the scanner's spelling, including the case of the item name, which differs
        // between scanners ('Name' and 'name').
        const char *log;
    } cases[] = {
        {"[Driver]", "[Drivers]", 1, "qffile_class::scan_defaults: section 'Driver' not found"},
        {"Module=Canon\n", "", 1, "qffile_class::scan_defaults: item 'Module' not found"},
        {"Dithering=0\n", "", 1, "qffile_class::scan_defaults: item 'Dithering' not found"},
        {"Matchtable=GEN\n", "", 1, "qffile_class::scan_cartridges: item 'Matchtable' not found"},
        {"Name=A4\n", "", 1, "qffile_class::scan_pagesizes: item 'name' not found"},
        {"Size=8268,11693", "Size=8268", 1, "qffile_class::scan_pagesizes: param 'size/height' not found"},
        {"Size=8268,11693", "Sizes=1", 1, "qffile_class::scan_pagesizes: item 'size' not found"},
        {"Margins=100,100,100,100\n[Feed0]", "Margins=100,100\n[Feed0]", 1,
         "qffile_class::scan_pagesizes: param 'margins/top' not found"},
        {"[Size1]\n", "[Size1]\nMinSize=400\n", 1, "qffile_class::scan_pagesizes: param 'minsize/height' not found"},
        {"[Size1]\n", "[Size1]\nScale=9000\n", 1, "qffile_class::scan_pagesizes: param 'scale/y' not found"},
        {"[Size1]\n", "[Size1]\nCDMask=1500\n", 1, "qffile_class::scan_pagesizes: param 'cdmask_outer' not found"},
        {"[Feed0]\nName=Tray", "[Feed0]\nFeedid=T", 1, "qffile_class::scan_feeds: item 'name' not found"},
        {"[Tray0]\nName=Out", "[Tray0]\nX=1", 1, "qffile_class::scan_trays: item 'name' not found"},
        {"[Tray0]", "[Duplex1]\nParam=1\n[Tray0]", 1, "qffile_class::scan_duplex: item 'name' not found"},
        {"[Tray0]", "[Control0]\nType=PURGE\nName=P\n[Tray0]", 1, "qffile_class::scan_control: param 'type' not legal"},
        {"[Tray0]", "[Control0]\nName=P\n[Tray0]", 1, "qffile_class::scan_control: item 'Type' not found"},
        {"[Tray0]", "[GUI]\nMode=Default\n[Tray0]", 1, "qffile_class::scan_gui: item 'Flags' not found"},
        {"[Tray0]", "[SettingC]\nChoice0=1,x\n[Tray0]", 1, "qffile_class::scan_settings: item 'Name' not found"},
        {"[Tray0]", "[Paperclass0]\nIDName=plain\nName=Plain\n[Tray0]", -999,
         "qffile::scan_paperclass: no base paper number for paper class 0"},
        {"[Tray0]", "[Paperclass0]\nBase=0\nName=Plain\n[Tray0]", -999,
         "qffile::scan_paperclass: no base paper name for paper class 0"},
    };
    for (const required_case &c : cases) {
        SCOPED_TRACE(c.log);
        std::string text = minimal_description();
        size_t at = text.find(c.from);
        // Stops the test if the fixture's text has changed and no longer holds the part to damage;
        // replace would throw on npos.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(c.from).size(), c.to);
        write_description(gen, text);
        env_->clear_log();
        EXPECT_EQ(open_and_scan(gen), c.result);
        EXPECT_NE(env_->log().find(c.log), std::string::npos) << env_->log();
        reader->close_description_file();
    }
    // A screen of this printer without its ruling.
    std::string screens = screen_sections(1);
    // The 10 is the length of the whole line with its newline, so the item disappears without
    // leaving an empty line.
    screens.replace(screens.find("LPI=50000\n"), 10, "");
    write_list("screens.lst", screens);
    // The description is intact here, so the failure has to come from the list file.
    write_description(gen, minimal_description());
    EXPECT_EQ(open_and_scan(gen), 1);
    EXPECT_NE(env_->log().find("qffile_class::scan_screens: item 'LPI' not found"),
              std::string::npos);
}

// Checks what the record holds for items the description leaves out, and that section names, item
// names and the control type are matched without regard to case.
TEST_F(description_test, OptionalItemsTakeTheirDefaultsAndNamesIgnoreCase)
{
    // Sections in other cases, a number with a leading zero, and names that only look like
    // numbered sections.
    std::string text = minimal_description("Canon", "[PAPER01]\nNAME=Second\nmatch=m2\n"
                                                    "[Paper1b]\nName=Ignored\nMatch=x\n"
                                                    "[cartridge3]\nname=Black\nMATCHTABLE=K\ncolor=0\n"
                                                    "[control4]\ntype=Clean\nName=C\nParam=5,6\n");
    text.replace(text.find("[Driver]"), 8, "[driver]");
    write_description(gen, text);
    // The checks below read the record, which means something only after a successful scan.
    ASSERT_EQ(open_and_scan(gen), 0) << env_->log();
    const printer_description *d = record;
    EXPECT_EQ(d->printer_number, 7);
    EXPECT_EQ(d->gdi_driver, 0);
    EXPECT_EQ(d->public_devmode_len, 0);
    const int32_t optional[] = {d->profile_3c,     d->profile_max_ink, d->profile_icc_mode,
                                d->rotate_page,    d->def_customborderless, d->force_mirror,
                                d->screen_mode,    d->screen_lpi,      d->screen_angle,
                                d->screen_shape,   d->custom_pagesize};
    // Paired by position with the array above: index 1 is profile_max_ink with 250, index 7 is
    // screen_lpi with 50000. A new item needs its place in both arrays and a higher bound in the
    // loop.
    const int32_t defaults[] = {0, 250, 2, 0, 1, 0, 0, 50000, 45000, 3, 1};
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(optional[i], defaults[i]) << i;
    EXPECT_EQ(d->overprint[1], 118);  // the Canon family values
    EXPECT_EQ(d->overprint[3], 198);
    ASSERT_EQ(d->cartridge_count, 2);
    // The id is the number in the section name, not the position: [cartridge3] is the second entry
    // and keeps id 3.
    EXPECT_EQ(d->cartridges[1].id, 3);
    EXPECT_STREQ(d->cartridges[1].matchtable, "K");
    // The minimal description's paper and [PAPER01] make two. [Paper1b] is not counted, as its
    // number is followed by a letter.
    ASSERT_EQ(d->paper_count, 2);
    EXPECT_STREQ(d->papers[1].name, "Second");
    EXPECT_EQ(d->papers[1].param, 0);
    EXPECT_EQ(d->papers[1].devmode_flag, 0);
    EXPECT_EQ(d->papers[1].profile_state, 2);
    ASSERT_EQ(d->control_count, 1);
    // The value was written "Clean" here and "CLEAN" in the capacity cases; both are accepted,
    // while an unknown word such as PURGE stops the scan.
    EXPECT_EQ(d->controls[0].type, 3);
    EXPECT_EQ(d->controls[0].param[1], 6);
    // Param=5,6 gives two values, and the one left out reads as 0.
    EXPECT_EQ(d->controls[0].param[2], 0);
    EXPECT_EQ(d->controls[0].pages, 0);
    EXPECT_EQ(d->controls[0].bidi, 0);
    // Sizes: the range size's defaults; later sizes take its minimum and its size as maximum.
    EXPECT_EQ(d->pagesizes[0].min_width, 350);
    EXPECT_EQ(d->pagesizes[1].min_height, 350);
    EXPECT_EQ(d->pagesizes[1].max_width, 8500);
    EXPECT_EQ(d->pagesizes[1].max_height, 14000);
    EXPECT_EQ(d->pagesizes[1].scale_y, 10000);
    EXPECT_EQ(d->pagesizes[1].wnumber, 257);
    // An absent display name is a null pointer, not an empty string, so code using it has to test
    // for null.
    EXPECT_EQ(d->pagesizes[1].display_name, nullptr);
    EXPECT_EQ(d->feeds[0].devmode_id, 0);
    // One paper class when the description has none.
    ASSERT_EQ(d->paperclass_count, 1);
    EXPECT_STREQ(d->paperclasses[0].keyword, "plain");
    EXPECT_EQ(d->paperclasses[0].base_paper, 0);
    // A Canon description without setting sections has no settings, unlike an Epson one. The
    // choices case relies on this when it reads its own setting at index 0.
    EXPECT_EQ(d->setting_count, 0);
}

} // namespace
