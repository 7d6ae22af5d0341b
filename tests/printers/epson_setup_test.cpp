// Tests of the Epson generator's document start and page set-up: the document start bytes
// by command level, the init-string values, heads and nozzle tables of plain and twin-head
// models, units, margins and borderless pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "pipeline/port_class.h"
#include "printers/epson_class.h"

namespace {

// The tests fill the generator's own records through epson_probe, call setup_printer_info directly
// and compare the head, nozzle and info records it leaves; just the tests that need begin_document
// open a port. The fixture adds nothing to env_test, whose env_ holds the log that many cases
// search.
class EpsonSetup : public qf_test::env_test {};

// The generator with its records open to the test, created in a 0xFF block.
class epson_probe : public epson_class {
public:
    // The accessors return references, so a test writes straight into the records that
    // setup_printer_info reads, without going through begin_page.
    docinfo &doc() { return doc_info; }
    pageinfo &page() { return page_info; }
    channelset &channels() { return channel_set; }
    int document_start() { return driver_document_start(); }
};

// Owns one heap-allocated generator and frees it at the end of the scope, so a table case that
// declares its own probe starts with nothing left over from the case before.
struct probe {
    epson_probe *e = new epson_probe;
    ~probe() { delete e; }
    epson_probe *operator->() { return e; }
};

// Port callback: the user pointer is the string given to open_callback, and returning 0 tells the
// port that the write succeeded.
int collect(const void *data, uint32_t length, void *user, int)
{
    // Appends by length and not as a C string, because the document start contains NUL bytes.
    static_cast<std::string *>(user)->append(static_cast<const char *>(data), length);
    return 0;
}

// Starts a document of the probe's docinfo into a port that keeps the bytes.
struct document {
    // The port's callback appends here, so the string must live until the port is closed. It does,
    // since members are destroyed after the destructor body has run.
    std::string bytes;
    port_class *port = new port_class;
    explicit document(epson_probe &e)
    {
        port->open_callback(collect, &bytes);
        // A copy is passed, so begin_document is not handed a pointer to the generator's own
        // record.
        docinfo doc = e.doc();
        // EXPECT and not ASSERT: a fatal gtest assertion returns from the function with a value,
        // which a constructor cannot do.
        EXPECT_EQ(0, e.begin_document(port, &doc));
    }
    ~document()
    {
        port->close();
        delete port;
    }
};

// A colour page at x by y dpi with four channels K, C, M, Y of 2 bits, microweave, colour
// columns of 180 nozzles at 120 rows per inch.
void colour_page(epson_probe &e, const char *model, int x, int y)
{
    // Clearing the three records first lets a test call this again on the same probe: settings,
    // margins and ids of the previous case do not leak into the next one.
    std::memset(&e.doc(), 0, sizeof(docinfo));
    std::memset(&e.page(), 0, sizeof(pageinfo));
    std::memset(&e.channels(), 0, sizeof(channelset));
    std::strcpy(e.doc().id, model);
    // The parameter packs a feature number and the command level as features * 1000 + level, so 21
    // is level 21 with no features and 4021 would be level 21 with feature set 4.
    e.doc().driver_param[0] = 21;
    pageinfo &p = e.page();
    p.color_mode = 2;
    p.printer_width = 11900;
    // Page sizes and margins are in thousandths of an inch: 120 is 0.12 inch, or 86 units at 720
    // per inch.
    p.width = 8268;
    p.height = 11693;
    p.margin_left = p.margin_right = p.margin_top = p.margin_bottom = 120;
    p.min_margin_left = p.min_margin_right = p.min_margin_top = p.min_margin_bottom = 120;
    p.printer_dpi_x = x;
    p.printer_dpi_y = y;
    // Two pairs of nozzle count and rows per inch, kept equal here. A zero in the second value or
    // too large a count in the first makes the set-up fail, as RefusedValues shows.
    p.cartridge_param[0] = 180;
    p.cartridge_param[1] = 120;
    p.cartridge_param[2] = 180;
    p.cartridge_param[3] = 120;
    // This value comes back as info().dot_size and as the last number of the logged init string.
    p.mode_param[0] = 16;
    p.mode_param[1] = 0x14;   // microweave, one x pass
    p.mode_param[2] = 1;
    channelset &s = e.channels();
    // These ids, not the channel positions, appear in the nozzle table and index color_offset.
    const uint8_t ids[4] = {4, 5, 6, 7};
    for (int c = 0; c < 4; c++) {
        s.channel[c].id = ids[c];
        s.channel[c].bits = 2;
        s.channel[c].planes = 1;
        s.channel[c].levels = 4;
    }
    s.numchannels = s.orgchannels = 4;
}

TEST_F(EpsonSetup, DocumentStartByCommandLevel)
{
    struct {
        int level;
        // Strings with NUL bytes need their length spelled out: three NULs, ESC and 01, then 12
        // and 10 characters of EJL text give the 27. Both levels end in the same two resets.
        std::string bytes;
    } cases[] = {
        {18, std::string(640, '\0') + "\x1b@\x1b@"},
        {19, std::string("\0\0\0\x1b\x01@EJL 1284.4\n@EJL     \n", 27) + "\x1b@\x1b@"},
    };
    for (auto &c : cases) {
        probe p;
        std::string out;
        port_class *port = new port_class;
        ASSERT_EQ(0, port->open_callback(collect, &out));
        docinfo doc;
        std::memset(&doc, 0, sizeof(doc));
        std::strcpy(doc.id, "R800");
        // Level 18 becomes 4018, which must come apart again as feature set 4 and command level 18
        // in the checks below.
        doc.driver_param[0] = c.level + 4000;
        ASSERT_EQ(0, p->begin_document(port, &doc));
        // The port is closed before the comparison, so bytes it might still hold are counted too.
        port->close();
        delete port;
        EXPECT_EQ(c.bytes, out) << c.level;
        EXPECT_EQ(4, p->info().feature_set);
        EXPECT_NE(std::string::npos, env_->log().find("command level=" + std::to_string(c.level)));
    }
}

TEST_F(EpsonSetup, PlainHeadAndInitValues)
{
    probe p;
    colour_page(*p.e, "GENERIC", 1440, 720);
    ASSERT_EQ(0, p->setup_printer_info());
    const epson_info &i = p->info();
    EXPECT_EQ(2, i.esc_k);
    EXPECT_EQ(0, i.unidirectional);   // bit 0 of mode_param [2] set: bidirectional
    EXPECT_EQ(16, i.dot_size);
    EXPECT_EQ(1, i.x_passes);
    const epson_head &h = p->head();
    EXPECT_EQ(180, h.nozzles_per_column);
    // Four channels of 180 nozzles, one block per channel in channel order: entry 180 opens the
    // second channel and entry 719 is row 179 of the fourth.
    EXPECT_EQ(720, h.total_nozzles);
    EXPECT_EQ(120, h.head_pitch);
    const epson_nozzle *z = p->nozzles();
    EXPECT_EQ(4, z[0].color);
    EXPECT_EQ(5, z[180].color);
    EXPECT_EQ(7, z[719].color);
    EXPECT_EQ(179, z[719].row);
    EXPECT_EQ(1440, i.unit_x);
    EXPECT_EQ(720, i.unit_y);
    EXPECT_EQ(1, i.y_pixel_units);
    // The same values as the fields above in the order they are logged; ESC ( m shows 0 because
    // colour_page leaves mode_param [3] cleared.
    EXPECT_NE(std::string::npos,
              env_->log().find("Epson init string: ESC ( K 2 ESC U 0 ESC ( m 0 ESC ( e 16"));

    // below weave mode 16: one nozzle per colour at the vertical resolution
    p->page().mode_param[1] = 0x04;
    // The second set-up on the same probe must replace the head completely: 180 nozzles per column
    // shrink to 1 and the total from 720 to 4.
    ASSERT_EQ(0, p->setup_printer_info());
    EXPECT_EQ(1, p->head().nozzles_per_column);
    EXPECT_EQ(720, p->head().head_pitch);
    EXPECT_EQ(4, p->head().total_nozzles);
}

TEST_F(EpsonSetup, BlackOnlyAndPrintDirection)
{
    probe p;
    colour_page(*p.e, "GENERIC", 720, 720);
    // Colour mode 0 asks for black only, but with id 11 in the first channel there is no black ink
    // to print with. The set-up then keeps the colour value 2 for esc_k and logs the change.
    p->page().color_mode = 0;
    p->channels().channel[0].id = 11;   // a grey first channel
    ASSERT_EQ(0, p->setup_printer_info());
    EXPECT_EQ(2, p->info().esc_k);
    EXPECT_NE(std::string::npos, env_->log().find("no black available => 3c mixblack mode"));

    // A setting of -1 means the entry is left out. colour_page asks for bidirectional printing
    // each time, so the row {1, -1, 1} shows that halftone 1 alone turns it off, {1, 2, 0} that
    // setting 2 brings it back, and {0, 1, 1} that setting 1 turns it off without the halftone.
    struct {
        int halftone, setting, unidirectional;
    } cases[] = {{1, 2, 0}, {1, 0, 1}, {1, -1, 1}, {0, 1, 1}, {0, -1, 0}};
    for (auto &c : cases) {
        colour_page(*p.e, "GENERIC", 720, 720);
        p->page().halftone = c.halftone;
        if (c.setting >= 0) {
            // A setting is a pair: the first number marks it as present and the second carries its
            // value.
            p->page().setting_value[3][0] = 1;
            p->page().setting_value[3][1] = c.setting;
        }
        ASSERT_EQ(0, p->setup_printer_info());
        EXPECT_EQ(c.unidirectional, p->info().unidirectional)
            << "halftone " << c.halftone << " setting " << c.setting;
    }
}

TEST_F(EpsonSetup, TwinHeadsDoubleTheNozzleTable)
{
    probe p;
    colour_page(*p.e, "T3100", 720, 360);
    // With this pair the model runs on one head, so the table stays at 4 x 180 = 720 entries. The
    // colour_page call further down clears the pair and lets the twin head appear.
    p->page().setting_value[0][0] = 15;
    p->page().setting_value[0][1] = 1;
    ASSERT_EQ(0, p->setup_printer_info());
    EXPECT_EQ(720, p->head().total_nozzles);
    EXPECT_EQ(0, p->info().twin_heads);

    colour_page(*p.e, "T3100", 720, 360);
    ASSERT_EQ(0, p->setup_printer_info());
    const epson_head &h = p->head();
    EXPECT_EQ(1440, h.total_nozzles);
    EXPECT_EQ(1, p->info().twin_heads);
    EXPECT_EQ(2, p->info().pitch_factor);
    // The rows of both heads interleave: 120 rows per inch doubled by pitch_factor 2 give 240.
    EXPECT_EQ(240, h.head_pitch);
    // The second head repeats the four channels under ids of its own, in the same order as 4, 5,
    // 6, 7 in the first 720 entries.
    const uint8_t second[4] = {21, 24, 25, 26};
    for (int g = 0; g < 4; g++) {
        EXPECT_EQ(second[g], p->nozzles()[720 + g * 180].color);
        // every row doubled, the second head one row down
        EXPECT_EQ(2 * 5 + 1, p->nozzles()[720 + g * 180 + 5].row);
    }
    EXPECT_EQ(10, p->nozzles()[5].row);
    EXPECT_NE(std::string::npos, env_->log().find("number of nozzles increased from 720 to 1440"));
}

TEST_F(EpsonSetup, LayoutRowsByModel)
{
    struct {
        const char *model;
        int y;
        // Row offsets for ids 4 to 7, then the largest of them, the row step between neighbouring
        // nozzles and the interleave flag. R800 and DX4250 appear at two resolutions, because
        // their offsets and wider step vanish at the lower one.
        int k, c, m, yel, max, pitch, interleave;
    } cases[] = {
        {"STC480", 720, 16, 0, 16, 32, 32, 1, 1},
        {"C64", 720, 60, 60, 30, 0, 60, 1, 1},
        {"R2400", 720, 0, 1, 0, 1, 1, 2, 0},
        {"R800", 720, 1, 0, 1, 0, 1, 2, 0},
        {"R800", 180, 0, 0, 0, 0, 0, 1, 0},
        {"DX4250", 720, 2, 0, 1, 2, 2, 3, 0},
        {"DX4250", 120, 0, 0, 0, 0, 0, 1, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.model) + " at " + std::to_string(c.y));
        probe p;
        colour_page(*p.e, c.model, 1440, c.y);
        ASSERT_EQ(0, p->setup_printer_info());
        const epson_info &i = p->info();
        EXPECT_EQ(c.k, i.color_offset[4]);
        EXPECT_EQ(c.c, i.color_offset[5]);
        EXPECT_EQ(c.m, i.color_offset[6]);
        EXPECT_EQ(c.yel, i.color_offset[7]);
        EXPECT_EQ(c.max, i.color_max_offset);
        EXPECT_EQ(c.pitch, i.pitch_factor);
        EXPECT_EQ(c.interleave, i.color_interleave);
        // the rows moved by their colour's offset, the cover by the largest one
        EXPECT_EQ(c.pitch * 3 + c.m, p->nozzles()[2 * 180 + 3].row);
        // For DX4250 at 720 this is 180 * 3 + 2 = 542 rows; nozzle 3 of the third channel sits at
        // row 3 * 3 + 1 = 10.
        EXPECT_EQ(180 * c.pitch + c.max, p->head().y_cover);
    }
    // The same page values pass for GENERIC at 720 x 720, so the refusal comes from the model
    // name.
    probe refused;
    colour_page(*refused.e, "STC300", 720, 720);
    EXPECT_EQ(-999, refused->setup_printer_info());
}

TEST_F(EpsonSetup, UnitsByResolutionAndFeatures)
{
    struct {
        // In every row the vertical resolution equals unit_y / ypu, doubled when ydouble is set:
        // 360 is 720 / 2, and 1440 without features is 720 * 2. Features 4 and 0x20 raise unit_y
        // itself, so no doubling is needed.
        int x, y, features, unit_x, unit_y, ypu, ydouble;
    } cases[] = {
        {720, 720, 0, 720, 720, 1, 0},     {1440, 720, 0, 1440, 720, 1, 0},
        {1440, 1440, 4, 2880, 1440, 1, 0}, {1440, 1440, 0, 1440, 720, 1, 1},
        {2880, 1440, 0, 2880, 720, 1, 1},  {720, 360, 0, 720, 720, 2, 0},
        {600, 600, 0, 1200, 1200, 2, 0},   {2400, 2400, 0, 2400, 1200, 1, 1},
        {2880, 2880, 0x20, 2880, 2880, 1, 0},
    };
    for (auto &c : cases) {
        probe p;
        colour_page(*p.e, "GENERIC", c.x, c.y);
        p->doc().driver_param[0] = 21 + 1000 * c.features;
        // The feature number is taken from the docinfo at document start, so the document must be
        // open before the set-up. Declared after the probe, it is destroyed first and closes its
        // port while the generator still exists.
        document d(*p.e);
        ASSERT_EQ(0, p->setup_printer_info()) << c.x << "x" << c.y;
        EXPECT_EQ(c.unit_x, p->info().unit_x) << c.x << "x" << c.y;
        EXPECT_EQ(c.unit_y, p->info().unit_y) << c.x << "x" << c.y;
        EXPECT_EQ(c.ypu, p->info().y_pixel_units) << c.x << "x" << c.y;
        EXPECT_EQ(c.ydouble, p->info().y_double) << c.x << "x" << c.y;
    }
}

TEST_F(EpsonSetup, BorderlessPagesAndDuplexBottomMargins)
{
    probe p;
    colour_page(*p.e, "GENERIC", 1440, 720);
    ASSERT_EQ(0, p->setup_printer_info());
    // A copy and not a reference: info() returns the live record, which the second set-up
    // overwrites with the borderless values.
    epson_info margins = p->info();
    colour_page(*p.e, "GENERIC", 1440, 720);
    pageinfo &pg = p->page();
    // Just the wanted margins go to zero; the minimum margins stay at 120, so it is the former
    // that make the page borderless.
    pg.margin_left = pg.margin_right = pg.margin_top = pg.margin_bottom = 0;
    ASSERT_EQ(0, p->setup_printer_info());
    const epson_info &b = p->info();
    EXPECT_EQ(0, margins.borderless_page);
    EXPECT_EQ(1, b.borderless_page);
    // The page starts 0.1 inch outside the sheet: -144500 / 1000 truncates to -144 units at 1440
    // per inch, and the top margin to -72 at 720.
    EXPECT_EQ((1440 * -100 - 500) / 1000, b.left_margin);
    EXPECT_EQ((720 * -100 - 500) / 1000, b.top_margin_cmd);
    // The borderless length is 216 units shorter and the width 144 units, both counted at 720 per
    // inch.
    EXPECT_EQ(margins.page_length_units - (300 * 720 + 500) / 1000, b.page_length_units);
    EXPECT_EQ(margins.page_width_units - (200 * 720 + 500) / 1000, b.page_width_units);
    EXPECT_EQ(0, margins.bottom_nozzles_last);
    EXPECT_EQ(4, b.top_nozzles_last);
    EXPECT_EQ(29, b.bottom_nozzles_first);

    // B510: the duplex front page takes the second bottom margin, the back the minimum
    colour_page(*p.e, "B510", 1440, 720);
    p->doc().duplex_param[0] = 1;
    document d(*p.e);
    // Set after colour_page, which would have cleared it.
    p->page().margin_bottom2 = 500;
    ASSERT_EQ(0, p->setup_printer_info());
    int front = p->info().bottom_margin;
    // bottom_margin is a position counted from the top of the page and not a size: 500 thousandths
    // put it 360500 / 1000 = 360 units above the page end.
    EXPECT_EQ(p->info().page_length_units - (500 * 720 + 500) / 1000, front);
}

TEST_F(EpsonSetup, RefusedValues)
{
    probe p;
    // Each refusal starts from a fresh colour_page, so a single bad value explains it and the
    // previous refusal has no influence.
    colour_page(*p.e, "GENERIC", 1440, 0);
    EXPECT_EQ(-999, p->setup_printer_info());
    EXPECT_NE(std::string::npos, env_->log().find("epson::setup_printer_info: zero resolution"));
    colour_page(*p.e, "GENERIC", 1440, 720);
    p->page().cartridge_param[1] = 0;
    EXPECT_EQ(-999, p->setup_printer_info());
    colour_page(*p.e, "GENERIC", 1440, 720);
    // 3600 nozzles are over the limit of the table, while the 1440 of a twin head still fit.
    p->page().cartridge_param[0] = 900;   // 4 x 900 nozzles
    EXPECT_EQ(-999, p->setup_printer_info());
    EXPECT_NE(std::string::npos, env_->log().find("epson::generate_head_struct: too many nozzles"));
}

} // namespace
