// Tests of the Epson command stream: the remote-mode job header and document end, the model
// commands, the page header forms by level and resolution, long feeds, the exit and abort
// sequences, empty and duplex pages, the weave sequences and the failures of a page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "epson_decoder.h"
#include "printer_stream_fixture.h"
#include "printers/epson_class.h"
#include "support/support.h"

namespace qf_test {
namespace {

// Four bytes, lowest first, as the long feed commands carry them: 792 is 0x318 and gives 18 03 00
// 00. The braces build the string from a list of characters, so its zero bytes count.
std::string le32s(uint32_t v)
{
    return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF), (char)((v >> 16) & 0xFF),
                       (char)(v >> 24)};
}

// Takes ints so that zeros and values above 127 can be written without casts; the string keeps its
// zeros because it grows byte by byte.
std::string bytes(std::initializer_list<int> v)
{
    std::string s;
    for (int b : v)
        s += (char)b;
    return s;
}

// The data of the first ESC ( command with this letter ("-" when there is none).
std::string command(const epson_stream &s, char letter)
{
    // Later commands with the same letter are ignored, so a page header check sees the first one
    // even when the stream repeats it.
    for (const epson_command &c : s.commands)
        if (c.letter == (uint8_t)letter)
            return c.data;
    // Differs from an empty string, which would mean a command that was sent without data.
    return "-";
}

// A small four-channel page that the tests vary. Table tests call TearDown and SetUp themselves
// before each case, so SetUp must restore every value a case may have changed, and a case sets its
// own values after it.
class EpsonStream : public printer_stream_test<epson_class> {
protected:
    void SetUp() override
    {
        printer_stream_test<epson_class>::SetUp();
        std::strcpy(doc.module, "Epson");
        std::strcpy(doc.id, "PS6C");
        // Level 19 without a feature number, so the model commands that come with 1000 are off by
        // default.
        doc.driver_param[0] = 19;
        page.color_mode = 2;
        page.printer_dpi_x = page.dither_dpi_x = 720;
        page.printer_dpi_y = page.dither_dpi_y = 720;
        // 32 pixels of 1 bit are the 4 bytes per channel that dots() supplies; change both
        // together.
        page.printer_width = 32;
        page.width = 2000;
        page.height = 2000;
        page.margin_left = page.margin_right = page.margin_top = page.margin_bottom = 100;
        page.min_margin_left = page.min_margin_right = 100;
        page.min_margin_top = page.min_margin_bottom = 100;
        // 16 nozzles at 180 per inch leave 720 / 180 = 4 lines between neighbours, the spacing
        // that the weave tests count on.
        page.cartridge_param[0] = page.cartridge_param[2] = 16;
        page.cartridge_param[1] = page.cartridge_param[3] = 180;
        page.mode_param[0] = 16;
        page.mode_param[1] = 0x11;
        page.mode_param[2] = 1;
        channels.numchannels = 4;
        // The ids are not in rising order here, so a mix-up of channel position and colour id can
        // show.
        static const uint8_t ids[4] = {4, 6, 5, 7};
        for (int c = 0; c < 4; c++) {
            channels.channel[c].id = ids[c];
            channels.channel[c].bits = 1;
            channels.channel[c].planes = 1;
            channels.channel[c].levels = 1;
        }
    }

    // A few lines of dots in every channel.
    std::vector<std::vector<std::string>> dots(int count = 40)
    {
        // Indexed by line and then by channel. 0x5A has dots on and off, and a count of 0 gives a
        // page with no lines.
        return std::vector<std::vector<std::string>>(
            (size_t)count, std::vector<std::string>(4, std::string(4, '\x5A')));
    }
};

TEST_F(EpsonStream, RemoteModeHeaderOnTheFirstPageAndDocumentEnd)
{
    doc.driver_param[0] = 1020;   // level 20, model commands
    page.paper_param[0] = 11;
    page.paper_param[1] = 3;
    // Two pages, yet two remote blocks: the job header goes out before the first page and is not
    // repeated for the second.
    ASSERT_EQ(print(dots(), 2), 0) << env_->log();
    epson_stream s = decode_epson(out);
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.remote.size(), 2u);
    // The decoder gives the two letters followed by the data and leaves out the length. The 11 and
    // 3 are the paper_param values set above.
    const std::vector<std::string> header = {
        bytes({'J', 'S', 0, 0, 0, 0}),  bytes({'S', 'N', 0, 0, 11}), bytes({'S', 'N', 0, 1, 3}),
        bytes({'S', 'N', 0, 2, 0}),     bytes({'F', 'P', 0, 0, 0}),
    };
    EXPECT_EQ(s.remote[0], header);
    const std::vector<std::string> end = {"LD", bytes({'J', 'E', 0})};
    EXPECT_EQ(s.remote[1], end);
    EXPECT_EQ(s.form_feeds, 2);
    // remote mode is left before the page header and after the document end
    EXPECT_EQ(out.substr(out.size() - 4), bytes({0x1B, 0, 0, 0}));
}

TEST_F(EpsonStream, ModelCommandsOfTheJobHeader)
{
    struct model_case {
        const char *model;
        int level;
        bool borderless;
        // Here the bytes are raw, with a two-byte length after the letters: S N 3 0 announces the
        // three bytes 0 2 1.
        std::string bytes;
    } cases[] = {
        {"R800", 20, false,
         bytes({0x53, 0x4E, 0x54, 0x00, 0x00, 0x0A, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                0x01, 0x01, 0x00, 0x01, 0x01, 0x9D, 0x07})},
        {"R800", 20, true,
         bytes({0x53, 0x4E, 0x54, 0x00, 0x00, 0x0A, 0x1B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                0x01, 0x03, 0x00, 0x01, 0x01, 0x9D, 0x07})},
        {"STC660", 20, false,
         bytes({0x50, 0x4D, 0x02, 0x00, 0x00, 0x00, 0x53, 0x4E, 0x03, 0x00, 0x00, 0x00, 0x00,
                0x45, 0x58, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x53, 0x54, 0x02,
                0x00, 0x00, 0x01})},
        {"STP810", 20, true, bytes({'S', 'N', 3, 0, 0, 9, 1})},
        {"PRO3800", 20, true, bytes({'U', 'S', 3, 0, 0, 0, 2})},
        {"PRO4900", 20, false, bytes({'U', 'S', 3, 0, 0, 0, 1})},
        {"GENERIC", 21, false,
         bytes({'S', 'N', 1, 0, 0, 'M', 'I', 4, 0, 0, 1, 11, 0, 'D', 'P', 2, 0, 0, 0, 'U', 'S',
                3, 0, 0, 0, 1, 'U', 'S', 3, 0, 0, 1, 0, 'U', 'S', 3, 0, 0, 2, 0})},
        {"GENERIC", 20, true, bytes({'S', 'N', 3, 0, 0, 2, 1})},
    };
    for (const model_case &c : cases) {
        SCOPED_TRACE(c.model);
        // Also ends the state of the fixture's own SetUp in the first round, so the first case
        // runs like the others.
        TearDown();
        SetUp();
        std::strcpy(doc.id, c.model);
        // The thousand switches the model commands on: level 20 becomes 1020.
        doc.driver_param[0] = 1000 + c.level;
        page.paper_param[0] = 11;
        if (c.borderless)
            page.margin_left = page.margin_right = page.margin_top = page.margin_bottom = 0;
        page.cartridge_param[0] = page.cartridge_param[2] = 40;
        // One line without channel data, enough to get a page and with it the job header.
        ASSERT_EQ(print(std::vector<std::vector<std::string>>(1)), 0) << env_->log();
        const size_t remote = out.find("REMOTE1"), found = out.find(c.bytes);
        ASSERT_NE(remote, std::string::npos);
        // The command must lie between the start of remote mode and its exit. A missing command
        // gives npos, which passes this check but fails the next, so no separate test is needed.
        // The exit is searched from the remote start on, so equal bytes before it do not count.
        EXPECT_GT(found, remote);
        EXPECT_LT(found, out.find(bytes({0x1B, 0, 0, 0}), remote));
    }
}

TEST_F(EpsonStream, PageHeaderFormsByLevelAndResolution)
{
    struct header_case {
        const char *name;
        const char *model;
        int level, x_dpi, y_dpi, spacing_dpi, weave;
        // At level 18, U is the single byte 3600 / 720 = 5. From level 19 on it holds three
        // divisors and a base, low byte first: 2, 2, 1 and 0x05A0 = 1440 mean 720, 720 and 1440
        // units per inch. D has the base, then the nozzle step and the dot step: 1440 / 90 = 16,
        // and 2 for 1440 dpi laid down in two passes. A "-" means the command must be absent.
        std::string U, D, i, m;
    } cases[] = {
        {"level 18", "PS6C", 18, 720, 720, 180, 0x11, bytes({5}), "-", bytes({0}), "-"},
        {"1440 x 720, two passes", "PS6C", 19, 1440, 720, 90, 0x21, bytes({2, 2, 1, 0xA0, 0x05}),
         bytes({0xA0, 0x05, 16, 2}), bytes({0}), "-"},
        {"2880 x 1440", "PS6C", 19, 2880, 1440, 180, 0x11, bytes({4, 4, 1, 0x40, 0x0B}),
         bytes({0x40, 0x0B, 16, 1}), bytes({0}), "-"},
        {"600 dpi", "PS6C", 19, 600, 600, 150, 0x11, bytes({1, 1, 1, 0xB0, 0x04}),
         bytes({0xB0, 0x04, 8, 2}), bytes({0}), "-"},
        {"no weave", "PS6C", 19, 720, 720, 180, 1, bytes({2, 2, 2, 0xA0, 0x05}),
         bytes({0xA0, 0x05, 2, 2}), bytes({1}), "-"},
        {"weave 2", "PS6C", 19, 720, 720, 180, 2, bytes({2, 2, 2, 0xA0, 0x05}),
         bytes({0xA0, 0x05, 2, 2}), bytes({6}), "-"},
        {"three-byte weave", "PRO4900", 19, 720, 720, 180, 2, bytes({2, 2, 2, 0xA0, 0x05}),
         bytes({0xA0, 0x05, 2, 2}), bytes({1, 10, 0}), "-"},
        {"level 21", "PS6C", 21, 720, 720, 180, 0x11, bytes({2, 2, 2, 0xA0, 0x05}),
         bytes({0xA0, 0x05, 8, 2}), bytes({0}), bytes({3})},
        {"T3100", "T3100", 19, 720, 720, 180, 0x11, bytes({2, 2, 2, 0xA0, 0x05}),
         bytes({0xA0, 0x05, 8, 2}), bytes({0}), bytes({3, 0, 0, 0})},
    };
    for (const header_case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::strcpy(doc.id, c.model);
        doc.driver_param[0] = c.level;
        page.printer_dpi_x = page.dither_dpi_x = c.x_dpi;
        page.printer_dpi_y = page.dither_dpi_y = c.y_dpi;
        // The spacing decides the third number of D, but just with a weave of 16 and up: the cases
        // with weave 1 and 2 expect 1440 / 720 = 2 instead of 1440 / 180 = 8.
        page.cartridge_param[1] = page.cartridge_param[3] = c.spacing_dpi;
        page.mode_param[1] = c.weave;
        // Set in every case but expected in the ESC ( m column for level 21 and for the T3100
        // alone, which proves that the other headers leave it out.
        page.mode_param[3] = 3;
        ASSERT_EQ(print(dots()), 0) << env_->log();
        epson_stream s = decode_epson(out);
        ASSERT_EQ(s.error, "");
        EXPECT_EQ(command(s, 'U'), c.U);
        EXPECT_EQ(command(s, 'D'), c.D);
        EXPECT_EQ(command(s, 'i'), c.i);
        EXPECT_EQ(command(s, 'm'), c.m);
        // These three do not depend on level, model or resolution: K carries the colour value 2
        // and e the 16 from mode_param [0].
        EXPECT_EQ(command(s, 'G'), bytes({1}));
        EXPECT_EQ(command(s, 'K'), bytes({0, 2}));
        EXPECT_EQ(command(s, 'e'), bytes({0, 16}));
    }
}

TEST_F(EpsonStream, LongFeedsAreSplitIntoSteps)
{
    // one nozzle and no weave: the only dot sits 48 inches down the page
    page.height = 50000;
    // Any weave below 16 reduces the head to one nozzle per colour, so the paper moves exactly to
    // the line being printed.
    page.mode_param[1] = 0;
    page.printer_dpi_x = page.dither_dpi_x = 360;
    page.printer_dpi_y = page.dither_dpi_y = 360;
    // 17280 lines at 360 dpi are 48 inches; all but the last are empty vectors and so blank.
    std::vector<std::vector<std::string>> lines(17280);
    lines.back() = std::vector<std::string>(4, std::string(4, '\x80'));
    ASSERT_EQ(print(lines), 0) << env_->log();
    epson_stream s = decode_epson(out);
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.feeds.size(), 2u);
    // The largest step is 32767. The dot lies at 17279 * 2 = 34558 units plus the top feed, which
    // is more than one step can cover.
    EXPECT_EQ(s.feeds[0], 0x7FFF);
    // Lines count from 0, so the last is 17279; a line at 360 dpi is two units of 1/720 inch.
    EXPECT_EQ(s.feeds[0] + s.feeds[1], (int64_t)(17279 + printer->info().top_feed) * 2);
    // One block for each of the four channels, all from the single line with dots.
    ASSERT_EQ(s.blocks.size(), 4u);
    EXPECT_EQ(s.blocks[0].data[0], std::string(4, '\x80'));
}

TEST_F(EpsonStream, EmptyPagesAndOddDuplexDocuments)
{
    struct page_case {
        const char *name;
        int duplex, pages, lines;
        // An odd count with duplex gets a blank back page: 1 page gives 2 form feeds and 3 give 4,
        // while 2 stay 2.
        int form_feeds;
    } cases[] = {
        {"empty page", 0, 1, 0, 1},
        {"odd duplex document", 1, 1, 40, 2},
        {"even duplex document", 1, 2, 40, 2},
        {"odd duplex document of empty pages", 1, 3, 0, 4},
    };
    for (const page_case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        doc.duplex_param[0] = c.duplex;
        ASSERT_EQ(print(dots(c.lines), c.pages), 0) << env_->log();
        epson_stream s = decode_epson(out);
        ASSERT_EQ(s.error, "");
        EXPECT_EQ(s.form_feeds, c.form_feeds);
        // The length 6 keeps the trailing NUL of the command's byte count. The feed is 792 units:
        // 72 for the 0.1 inch top margin at 720 per inch, and 720 for the inch.
        const std::string tail = std::string("\r\x1b(v\x04\x00", 6) + le32s(72 + 720) + "\r\r\x0c\x1b@";
        // a page without passes (and the blank back page) feeds the top feed and an inch
        if (c.lines == 0 || c.form_feeds > c.pages) {
            EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
        }
    }
}

TEST_F(EpsonStream, WeaveSequences)
{
    // four lines between nozzles: the head positions modulo 4 go 3, 1, 2, 0
    ASSERT_EQ(printer->begin_document(port, &doc), 0);
    ASSERT_EQ(printer->begin_page(&page, &channels), 0) << env_->log();
    // Refers to the printer's own record, so the checks at the end of this test see the values of
    // the last begin_page, not those of the first.
    const epson_weave &w = printer->weave();
    EXPECT_EQ(std::vector<int>(w.modulo_sequence, w.modulo_sequence + 4),
              (std::vector<int>{3, 1, 2, 0}));
    EXPECT_EQ(w.cycle_length, 4);
    EXPECT_EQ(printer->end_page(), 0);

    // 180 nozzles of 1/90 inch at 720 dpi: 159 used, 90 with the half-head setting
    struct use_case {
        int nozzle_use, used;
    } uses[] = {{0, 159}, {1, 126}, {2, 90}};
    // 720 / 90 = 8 lines lie between nozzles, so a full cycle feeds 8 lines per nozzle used: 8 *
    // 159 = 1272, or 8 * 90 = 720 for the half head. All pages run inside the one open document.
    for (const use_case &u : uses) {
        page.cartridge_param[0] = page.cartridge_param[2] = 180;
        page.cartridge_param[1] = page.cartridge_param[3] = 90;
        page.setting_value[0][0] = 10;
        page.setting_value[0][1] = u.nozzle_use;
        ASSERT_EQ(printer->begin_page(&page, &channels), 0) << env_->log();
        EXPECT_EQ(printer->weave().feed_total, 8u * u.used) << u.nozzle_use;
        EXPECT_EQ(printer->end_page(), 0);
    }

    // single feed: steps of one line, the last closing the cycle at the whole head
    page.setting_value[0][0] = 0;
    page.cartridge_param[0] = page.cartridge_param[2] = 16;
    page.cartridge_param[1] = page.cartridge_param[3] = 180;
    page.mode_param[1] = 0x10;
    // Three steps of one line fill the gaps between nozzles, then 61 moves on: 1 + 1 + 1 + 61 =
    // 64, which is 16 nozzles times 4 lines.
    ASSERT_EQ(printer->begin_page(&page, &channels), 0) << env_->log();
    EXPECT_EQ(std::vector<int>(w.feed_regular, w.feed_regular + 4),
              (std::vector<int>{1, 1, 1, 61}));
    EXPECT_EQ(w.group_size, 4);
    EXPECT_EQ(printer->end_page(), 0);
    EXPECT_EQ(printer->end_document(), 0);
}

TEST_F(EpsonStream, WeaveStringsAreCheckedBeforeUse)
{
    // A string has one group of four characters per step: two digits of feed, a letter for the
    // head position modulo 4 with A as 0, and the pass. 05B0 01C0 01D0 05A0 reaches 5, 6, 7 and
    // 12, modulo 4 that is 1, 2, 3, 0 or B, C, D, A, and 12 is the logged y. Ending in B
    // contradicts the 0, C1 names a second pass this page does not have, and four times 04A0 never
    // leaves position 0.
    struct string_case {
        const char *weave;
        const char *message;
    } cases[] = {
        {"05B001C001D005A0", "weave string used, y=12"},
        {"05B001C001D0", "wrong weave string length"},
        {"05B001C001D005A", "wrong weave string length"},
        {"05Z001C001D005A0", "wrong modulo"},
        {"05B001C001D005B0", "wrong weave feed or modulo"},
        {"05B001C101D005A0", "wrong pass"},
        {"04A004A004A004A0", "incomplete weave"},
    };
    for (const string_case &c : cases) {
        SCOPED_TRACE(c.weave);
        TearDown();
        SetUp();
        std::strcpy(page.weave, c.weave);
        // A refused string does not fail the page: print still returns 0, and the log alone tells
        // what happened.
        ASSERT_EQ(print(dots()), 0) << env_->log();
        EXPECT_NE(env_->log().find(c.message), std::string::npos) << env_->log();
        // 17 is the length of "weave string used", so the y value behind it is not compared. The
        // check below also makes sure that a refused string is not reported as used.
        const bool used = std::strncmp(c.message, "weave string used", 17) == 0;
        EXPECT_EQ(env_->log().find("weave string used") != std::string::npos, used);
        if (used) {
            EXPECT_EQ(std::vector<int>(printer->weave().feed_regular,
                                       printer->weave().feed_regular + 4),
                      (std::vector<int>{5, 1, 1, 5}));
        }
    }
    // a string far past its 511 characters is refused by its length, not read further
    TearDown();
    SetUp();
    // Fills the whole array, so there is no terminator within it.
    std::memset(page.weave, '1', sizeof(page.weave));
    ASSERT_EQ(print(dots()), 0) << env_->log();
    EXPECT_NE(env_->log().find("wrong weave string length"), std::string::npos);
}

TEST_F(EpsonStream, MinimumFeeds)
{
    // compute_min_feed is static and needs no document. In every row the feed and the spacing have
    // no common factor, such as 3 and 8, 4 and 9 or 3 and 10.
    struct feed_case {
        int total, passes, spacing, feed;
    } cases[] = {{100, 8, 8, 3}, {10, 4, 12, 1}, {6, 6, 16, 1}, {100, 10, 9, 4}, {30, 2, 10, 3}};
    for (const feed_case &c : cases)
        EXPECT_EQ(epson_class::compute_min_feed(c.total, c.passes, c.spacing), c.feed)
            << c.total << " " << c.passes << " " << c.spacing;
}

TEST_F(EpsonStream, RefusedWeaves)
{
    struct refused_case {
        const char *name;
        int y_dpi, spacing_dpi, weave;
        const char *message;
    } cases[] = {
        {"18 lines between nozzles", 720, 40, 0x11, "wrong nozzle spacing"},
        {"spacing not dividing the resolution", 720, 200, 0x11, "wrong nozzle spacing"},
    };
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        page.printer_dpi_y = page.dither_dpi_y = c.y_dpi;
        page.cartridge_param[1] = page.cartridge_param[3] = c.spacing_dpi;
        page.mode_param[1] = c.weave;
        ASSERT_EQ(printer->begin_document(port, &doc), 0);
        // Counted after begin_document, so blocks of the document itself do not matter. No
        // end_page follows the refusal: begin_page has to release what it took before it returns.
        const int before = g_support->live_blocks();
        EXPECT_EQ(printer->begin_page(&page, &channels), -999);
        EXPECT_NE(env_->log().find(c.message), std::string::npos) << env_->log();
        EXPECT_EQ(g_support->live_blocks(), before);
    }
}

// A line part that no head buffer takes fails the page instead of vanishing: two horizontal
// passes and no top feed leave the first line's second pass without a buffer.
TEST_F(EpsonStream, LinePartsWithoutAHeadBufferFailThePage)
{
    page.printer_dpi_x = page.dither_dpi_x = 1440;
    // The high digit is the number of horizontal passes, so 0x21 asks for two where the fixture's
    // 0x11 asks for one.
    page.mode_param[1] = 0x21;
    doc.driver_param[1] = 100;   // the top offset equals the top margin
    EXPECT_EQ(print(dots()), -999);
    EXPECT_NE(env_->log().find("no head buffer for line 0 colour 4 pass 0"), std::string::npos)
        << env_->log();
}

// Port callback that counts the bytes and fails every call once `fail_at` bytes were passed.
struct failing_port {
    // Compared with "greater than", so a call that ends exactly at this count still succeeds.
    long fail_at;
    long written = 0;
};

int fail_after(const void *, uint32_t length, void *user, int)
{
    failing_port &f = *static_cast<failing_port *>(user);
    // Added before the test, so the bytes of a failing call count as well. The sum never falls,
    // which makes every call after the first failure fail too.
    f.written += (long)length;
    return f.written > f.fail_at ? QF_WRITE_FAILED : 0;
}

// A port that fails at a chosen byte, in the lines or in the page end's last passes: the
// failure reaches the caller and the page end frees every buffer of the page.
TEST_F(EpsonStream, FailedWritesFreeThePage)
{
    // 512 pixels are 64 bytes per channel, and 600 lines of 4 channels make 153600 bytes.
    // Neighbouring bytes of a line differ by 13, so there are no runs to shorten.
    page.printer_width = 512;
    page.cartridge_param[0] = page.cartridge_param[2] = 64;
    // dots that PackBits cannot shorten, about 150 KB in all
    std::vector<std::vector<std::string>> lines(600, std::vector<std::string>(4));
    for (size_t i = 0; i < lines.size(); i++)
        for (int c = 0; c < 4; c++)
            for (int k = 0; k < 64; k++)
                lines[i][(size_t)c] += (char)(i * 31 + (size_t)c * 7 + (size_t)k * 13);
    // returns the first failure; *before_end the bytes passed before the page end
    auto run = [&](long fail_at, long *before_end) {
        // Lives in this call, so the port that points to it has to be closed and deleted before
        // the lambda returns.
        failing_port f{fail_at};
        port_class *p = new port_class();
        EXPECT_EQ(p->open_callback(fail_after, &f), 0);
        int rc = printer->begin_document(p, &doc);
        // Taken with the document open and no page begun; the count after end_page must come back
        // to it whether or not the page failed.
        const int blocks = g_support->live_blocks();
        if (rc == 0)
            rc = printer->begin_page(&page, &channels);
        // Stops at the first failed line; rc then keeps that error while the calls below still
        // run.
        for (size_t i = 0; rc == 0 && i < lines.size(); i++) {
            ditheredline d;
            memset(&d, 0, sizeof d);
            d.count = 4;
            for (int c = 0; c < 4; c++) {
                d.channel[c].info = channels.channel[c];
                d.channel[c].len = 64;
                // Points into the test's lines and copies nothing.
                d.channel[c].data = (uint8_t *)lines[i][(size_t)c].data();
            }
            rc = printer->print_line(&d);
        }
        if (before_end)
            *before_end = f.written;
        // Called even when begin_page or print_line has failed, because the page end is what frees
        // the page's buffers.
        int end = printer->end_page();
        EXPECT_EQ(g_support->live_blocks(), blocks);
        if (rc == 0)
            rc = end;
        int doc_end = printer->end_document();
        int closed = p->close();
        delete p;
        // The earliest error wins: begin, page or line first, then page end, document end and port
        // close.
        return rc ? rc : doc_end ? doc_end : closed;
    };
    long before_end = 0;
    // The first run has a limit far above the output, so it succeeds and measures where the page
    // end starts. The failing runs place their limits by that number.
    ASSERT_EQ(run(1L << 30, &before_end), 0);
    ASSERT_GT(before_end, 0);
    // 40 lies shortly after the 31 bytes of the level 19 document start and 20000 among the lines.
    // The last three fall in the page end, which therefore has to write more than 30000 bytes
    // itself. All runs share one printer, so it must be usable again after each failure.
    for (long at : {40L, 20000L, before_end, before_end + 8000, before_end + 30000}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(run(at, nullptr), QF_WRITE_FAILED);
    }
}

TEST_F(EpsonStream, ExitAndAbortSequences)
{
    uint8_t exit[8] = {0};
    // Starts at -1, so the 0 checked below must have been written by the printer.
    int tail = -1;
    // Without a buffer the call returns the length needed; the second call, with room for exactly
    // 4 bytes, fills it.
    EXPECT_EQ(printer->get_exit_sequence(nullptr, 0, &tail), 4);
    EXPECT_EQ(printer->get_exit_sequence(exit, 4, &tail), 4);
    EXPECT_EQ(tail, 0);
    EXPECT_EQ(std::string((char *)exit, 4), "\r\x0c\x1b@");
    uint8_t *abort = nullptr;
    int length = 0;
    ASSERT_EQ(printer->get_abort_sequence(&abort, &length), 0);
    EXPECT_EQ(std::string((char *)abort, (size_t)length),
              std::string("\0\0\0\x1b\x01@EJL 1284.4\n@EJL     \n\x1b@\x1b@", 31));
    // The printer allocates the abort sequence through g_support and the caller frees it. Its 31
    // bytes are those of a level 19 document start, and neither sequence needs an open document.
    g_support->memfree(abort);
}

} // namespace
} // namespace qf_test
