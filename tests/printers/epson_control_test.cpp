// Epson control commands against a fake printer: the remote-mode frames by command level, the
// nozzle check and cleaning commands, the ink replies through the port and over an IEEE
// 1284.4 channel (also truncated and hostile ones), the test page lines, both alignments step
// by step and the cartridge exchange with a printer that stays busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "printers/control_fixture.h"
#include "printers/epson_class.h"
#include "printers/printer_stream_fixture.h"
#include "support/support.h"
#include "support/version_text.h"

namespace qf_test {
namespace {

// Builds the expected bytes from a list of ints, so that zero bytes stay in the string, which a
// plain literal would end at. Each value is cut to its low byte.
std::string b(std::initializer_list<int> list)
{
    std::string s;
    for (int v : list)
        s += char(v);
    return s;
}

// Five raw bytes and two text lines of 12 and 10 characters make 27 bytes, the length the channel
// tests cut from the front of the output.
const std::string entry_1284 = b({0x00, 0x00, 0x00, 0x1B, 0x01}) + "@EJL 1284.4\n@EJL     \n";
const std::string enter = b({0x1B, '(', 'R', 0x08, 0x00, 0x00}) + "REMOTE1";
// Remote commands share one layout: two letters, a two-byte length with the low byte first, then
// that many parameter bytes. Here the length 04 00 is followed by four zeros.
const std::string job_start = b({'J', 'S', 0x04, 0x00, 0x00, 0x00, 0x00, 0x00});
const std::string leave = b({0x1B, 0x00, 0x00, 0x00});
// The closing frame of levels 19 and 3019 enters remote mode a second time, because the page
// before it was already closed with leave and a form feed.
const std::string leave_19 = enter + b({'L', 'D', 0x00, 0x00, 'J', 'E', 0x01, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00});
const std::string sv = b({'S', 'V', 0x00, 0x00});

// The length 5 covers a zero, p1, p2, the value and the suffix. Negative values go out in two's
// complement: -6 becomes the byte FA.
std::string dd(int p1, int p2, int value, int suffix = 2)
{
    return b({'D', 'D', 0x05, 0x00, 0x00, p1, p2, value & 0xFF, suffix});
}
// Like dd but without a suffix, so the length is 4.
std::string da(int p1, int p2, int value)
{
    return b({'D', 'A', 0x04, 0x00, 0x00, p1, p2, value & 0xFF});
}

// Opens sessions on Epson models. start() may be called repeatedly in one test: prepare() first
// ends the session before it and clears the records.
class EpsonControlTest : public control_test<epson_class> {
protected:
    // driver_param0 carries the command level the tests vary. The parameters must be filled in
    // between prepare(), which zeroes ctrl, and begin(), which hands ctrl to the printer.
    void start(const char *model, int type, std::initializer_list<int> params, int driver_param0 = 6)
    {
        prepare("Epson", model, type);
        support::safe_strncpy(doc.driver, "Epson_PhotoStudio_6C", sizeof doc.driver);
        doc.driver_param[0] = driver_param0;
        int i = 0;
        for (int p : params)
            ctrl.param[i++] = p;
        begin(the_port);
    }
    // Called by begin() before the session opens. The 3 matches the three busy replies after which
    // the "busy for ever" exchange case expects a timeout, and the 0 keeps the tests from waiting.
    void configure(timed_printer<epson_class> *p) override { p->set_exchange_wait(3, 0); }

    port_class *the_port = nullptr;  // another port than the fake printer's, when set
};

// The same nozzle check at four levels. 18 and 19 are the two sides of the limit where the entry
// string, the job start and the second closing frame appear; 3019 must give the same bytes as 19.
TEST_F(EpsonControlTest, RemoteFramesByCommandLevel)
{
    // The sizes are pinned first, so a byte lost from a constant shows here and not as a long
    // mismatch in the cases: 27 + 13 + 8 = 48.
    ASSERT_EQ(enter.size(), 13u);
    ASSERT_EQ((entry_1284 + enter + job_start).size(), 48u);
    ASSERT_EQ(leave_19.size(), 26u);
    struct c {
        int level;
        std::string stream;
    } cases[] = {
        {6, enter + b({'N', 'C', 0x02, 0x00, 0x00, 0x01}) + leave + "\x0c"},
        {18, enter + b({'N', 'C', 0x02, 0x00, 0x00, 0x01}) + leave + "\x0c"},
        {19, entry_1284 + enter + job_start + b({'N', 'C', 0x02, 0x00, 0x00, 0x01}) + leave + "\x0c" + leave_19},
        {3019, entry_1284 + enter + job_start + b({'N', 'C', 0x02, 0x00, 0x00, 0x01}) + leave + "\x0c" + leave_19},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.level);
        start("PS6C", 2, {1}, k.level);
        EXPECT_EQ(run(), QF_OK);
        // sent() hands over only what was written since its last call, so each comparison covers
        // one run.
        EXPECT_EQ(fake.sent(), k.stream);
        EXPECT_EQ(at(QF_CTRL_FINISHED), 1);
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 3);
    }
}

// Nozzle check is type 2 and ends with a form feed; cleaning is type 3 and does not. Models with a
// prepared file send its content in place of commands.
TEST_F(EpsonControlTest, NozzleCheckAndCleaningCommands)
{
    dump("d700nozzle");
    dump("sx110clean");
    // The model decides what a parameter becomes. Cleaning with 2 reaches D700 as CH 2 but PS6C as
    // CH 0, and cleaning with 1 is sent to PS6C as the NC command. The model "d700" must find its
    // file in lower case too, as SX110 finds sx110clean.
    struct c {
        const char *model;
        int type, param;
        std::string stream;
        int next;
    } cases[] = {
        {"PS6C", 2, 0, enter + b({'N', 'C', 0x02, 0x00, 0x00, 0x00}) + leave + "\x0c", 3},
        {"d700", 2, 1, "<d700nozzle>", 3},
        {"PS6C", 3, 1, enter + b({'N', 'C', 0x02, 0x00, 0x00, 0x01}) + leave, 2},
        {"PS6C", 3, 0, enter + b({'C', 'H', 0x02, 0x00, 0x00, 0x00}) + leave, 2},
        {"PS6C", 3, 2, enter + b({'C', 'H', 0x02, 0x00, 0x00, 0x00}) + leave, 2},
        {"D700", 3, 2, enter + b({'C', 'H', 0x02, 0x00, 0x00, 0x02}) + leave, 2},
        {"SX110", 3, 1, "<sx110clean>", 2},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(std::string(k.model) + " " + std::to_string(k.type) + "/" + std::to_string(k.param));
        start(k.model, k.type, {k.param});
        EXPECT_EQ(run(), QF_OK);
        EXPECT_EQ(fake.sent(), k.stream);
        EXPECT_EQ(at(QF_CTRL_FINISHED), 1);
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), k.next);
    }
    // Types without a sequence for this model must be refused before a single byte goes to the
    // printer.
    for (int type : {4, 7, 11, 0}) {
        start("PS6C", type, {0});
        EXPECT_EQ(run(), QF_NO_SEQUENCE);
        EXPECT_EQ(fake.sent(), "");
    }
}

// A reply with status fields: "@B", filler up to byte 7 "2", filler to byte 12, the fields.
std::string field_reply(const std::string &fields)
{
    // The explicit length 4 keeps the two zero bytes. With the eight characters before them the
    // fields start at byte 12.
    return "@BDC ST2" + std::string("\r\n\0\0", 4) + fields;
}
// An ink field of entries {colour code, type, level}.
std::string ink_field(std::initializer_list<std::pair<int, int>> inks, int entry_size = 3, int extra = 0)
{
    // The data begins with the entry size. One ink {1, 50} gives 03 01 0B 32, and with the field
    // code and length in front 0F 04 03 01 0B 32.
    std::string data(1, char(entry_size));
    for (const auto &i : inks) {
        data += char(i.first);
        data += char(0x0B);
        data += char(i.second);
        // Sizes above 3 are padded with zeros. The test for smaller sizes matters: 2 - 3 turned
        // into a size_t would be a huge length and the string constructor would throw.
        data += std::string(size_t(entry_size > 3 ? entry_size - 3 : 0), '\0');
    }
    // extra makes the length claim more than is there: with 40, a field holding 4 bytes says 44.
    return b({0x0F, int(data.size()) + extra}) + data;
}

// Ink levels come back either as binary status fields or as hexadecimal text after "IQ:". Both end
// up in words 69 to 80. The query starts with the 1284.4 entry string even at level 6, where the
// nozzle check goes without it.
TEST_F(EpsonControlTest, InkRepliesThroughThePort)
{
    const std::string query = entry_1284 + enter + b({'I', 'Q', 0x01, 0x00, 0x01});
    ASSERT_EQ(query.size(), 45u);
    std::string sixteen_plus;
    {
        // Seventeen entries, of which the last must be ignored. Repeated colours overwrite, so
        // code 1 ends at 110, its second level 11 times ten; code 5 ends at 140 from the
        // fourteenth entry, and 990 would show that the seventeenth was read.
        std::initializer_list<std::pair<int, int>> many = {{1, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6},
                                                           {10, 7}, {12, 8}, {13, 9}, {14, 10}, {1, 11},
                                                           {3, 12}, {4, 13}, {5, 14}, {6, 15}, {7, 16}, {5, 99}};
        sixteen_plus = field_reply(b({0x01, 0x01, 0x00}) + ink_field(many));
    }
    // The word an ink lands in depends on the colour code, and for code 10 on the rest of the
    // reply: it takes word 69 if no black is reported, but word 76 when code 1 or 11 has come
    // before it. Text levels are placed by their number and the model, so the same eight digit
    // pairs give PS6C and PRO4800 different words.
    struct c {
        const char *name;
        const char *model;
        std::string reply;
        int result;
        // Levels are stored times ten, and -1 marks an ink that was not reported. The text "64" is
        // hexadecimal for 100 and becomes 1000.
        int levels[12];            // words 69 to 80
    } cases[] = {
        {"status fields", "PS6C", field_reply(b({0x10, 0x02, 0x01, 0x02}) + ink_field({{1, 50}, {3, 40}, {4, 30}, {5, 20}})),
         QF_OK, {500, 400, 300, 200, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"photo black takes black", "PS6C", field_reply(ink_field({{10, 70}, {3, 40}, {13, 5}, {15, 6}})),
         QF_OK, {700, 400, -1, -1, -1, -1, -1, -1, -1, -1, 50, 60}},
        {"codes 11 and 12", "PS6C", field_reply(ink_field({{11, 9}, {12, 8}, {10, 7}, {14, 1}})),
         QF_OK, {90, -1, -1, -1, -1, -1, -1, 70, 80, -1, -1, 10}},
        {"wider entries", "PS6C", field_reply(ink_field({{6, 11}, {7, 12}}, 5)), QF_OK,
         {-1, -1, -1, -1, 110, 120, -1, -1, -1, -1, -1, -1}},
        {"at most sixteen entries", "PS6C", sixteen_plus, QF_OK, {110, 120, 130, 140, 150, 160, -1, 70, 80, -1, 90, 100}},
        {"field past the reply", "PS6C", field_reply(ink_field({{1, 50}}, 3, 40)), QF_OK,
         {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"entry size below three", "PS6C", field_reply(ink_field({{1, 50}}, 2)), QF_OK,
         {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"no ink field", "PS6C", field_reply(b({0x01, 0x02, 0x00, 0x00})), QF_OK, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"three levels", "PS6C", "@BDC IQ:645032;\r\n", QF_OK, {-1, 1000, 800, 500, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"eight levels", "PS6C", "@BDC IQ:0102030405060708", QF_OK, {40, 30, 20, 10, -1, -1, -1, 50, 60, -1, 70, 80}},
        {"eight levels of the PRO models", "PRO4800", "@BDC IQ:0102030405060708", QF_OK,
         {10, 20, 30, 40, 60, 70, -1, 50, -1, -1, -1, 80}},
        {"five levels", "PS6C", "@BDC IQ:0A0b0C0D0E", QF_OK, {100, 110, 120, 130, 140, -1, -1, -1, -1, -1, -1, -1}},
        {"levels end at a NUL", "PS6C", std::string("@BDC IQ:64\0" "5050505050", 21), QF_OK,
         {1000, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"no digits", "PS6C", "@BDC IQ:zz;;;;;;;;", QF_NO_DATA, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"no levels", "PS6C", "@BDC NOTHING HERE FOR YOU", QF_NO_DATA, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"cut in a level", "PS6C", "@BDC          IQ:6", QF_NO_DATA, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        // Bytes a case left unread, for example behind a malformed field, must not be taken as the
        // reply of the next case.
        fake.drop_unread();
        start(k.model, 1, {});
        fake.script(k.reply);
        EXPECT_EQ(run(), k.result);
        EXPECT_EQ(at(QF_CTRL_FINISHED), 1);
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 6);
        for (int i = 0; i < 12; i++)
            EXPECT_EQ(at(69 + i), k.levels[i]) << "word " << 69 + i;
        // One query and an orderly leave are expected whatever the reply holds; a bad reply leads
        // to no second query.
        EXPECT_EQ(fake.sent(), query + leave);
    }

    // A printer that does not answer: the status switch is tried, then -2 and next action 5.
    fake.drop_unread();
    // Nothing is scripted here, so the reads run into the 100 limit set by begin(). Silence gives
    // next action 5, while a reply without usable levels gave 6 above.
    start("PS6C", 1, {});
    EXPECT_EQ(run(), QF_NO_DATA);
    EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 5);
    EXPECT_EQ(fake.sent(), query + b({'S', 'T', 0x02, 0x00, 0x00, 0x11}) + b({'S', 'T', 0x02, 0x00, 0x00, 0x10}) + leave);
    EXPECT_NE(env_->log().find("epson::get_ink_quantity: no input data"), std::string::npos);
}

// Level 8006 sends the same ink request in packets on channel 2, where level 6 used the plain
// stream.
TEST_F(EpsonControlTest, InkRepliesOverTheChannel)
{
    // Levels 25 and 75 for codes 1 and 5 must arrive as 250 in word 69 and 750 in word 72, by the
    // same rules as a reply read straight from the port.
    const bytes_t reply = bytes_of(field_reply(ink_field({{1, 25}, {5, 75}})));
    fake.script(cat({hello_packet(), init_reply(), open_reply(2), credit_request_reply(2, 4),
                     packet(2, reply, 0, 1), close_reply(2), exit_reply()}));
    start("PS6C", 1, {}, 8006);
    EXPECT_EQ(run(), QF_OK) << env_->log();
    EXPECT_EQ(at(69), 250);
    EXPECT_EQ(at(72), 750);
    std::string out = fake.sent();
    EXPECT_EQ(out.substr(0, 27), entry_1284);
    // On the channel commands are in lower case with the same two-byte length. The explicit size 5
    // keeps the zero inside the string.
    EXPECT_NE(out.find(std::string("st\x01\x00\x01", 5)), std::string::npos);
    EXPECT_NE(env_->log().find("epson::get_ink_quantity: using 1284.4 mode"), std::string::npos);

    // A printer that never enters packet mode: init fails with its code.
    fake.drop_unread();
    start("PS6C", 1, {}, 8006);
    EXPECT_EQ(run(), QF_TIMEOUT);
    EXPECT_NE(env_->log().find("epson::get_ink_quantity: ieee->init returned -2"), std::string::npos);
}

// Output function of the collecting port; user is the string that gathers the bytes, so it has to
// outlive the port.
int collect(const void *data, uint32_t length, void *user, int)
{
    static_cast<std::string *>(user)->append(static_cast<const char *>(data), length);
    return 0;
}

// The page is collected in memory and taken apart line by line: colour bars, two parts of 300
// lines each, a part that steps through the colours, and the nozzle check at the end.
TEST_F(EpsonControlTest, TestPageLines)
{
    // Header of one uncompressed raster row. Its last two bytes, 40 0B, are the width 0x0B40 =
    // 2880 dots, which makes the 360 data bytes used below.
    const std::string raster = b({0x0D, 0x1B, '.', 0x00, 0x0A, 0x0A, 0x01, 0x40, 0x0B});
    // Parameter 0 behaves like 4 colours. Bars stop at 6, and the colour order stops at its 21
    // entries even when 30 are asked for.
    struct c {
        int colours;               // param 0
        int bars;                  // colour bars per line
        bool wide;                 // ESC ( r form
        int order_entries;         // colours of the order used in the last part
    } cases[] = {{0, 4, false, 4}, {4, 4, false, 4}, {6, 6, true, 6}, {8, 6, true, 8}, {30, 6, true, 21}};
    // Colour codes in printing order. Those from the fifth on include values above FF, which need
    // the two-byte wide form.
    const int codes[21] = {0x00, 0x01, 0x02, 0x04, 0x100, 0x101, 0x102, 0x104, 0x07, 0x0A, 0x0B,
                           0x08, 0x09, 0x30, 0x30, 0x40, 0x80, 0xC0, 0x41, 0x42, 0x44};
    for (const c &k : cases) {
        SCOPED_TRACE(k.colours);
        std::string out;
        port_class *collecting = new port_class();
        ASSERT_EQ(collecting->open_callback(collect, &out), QF_OK);
        the_port = collecting;
        env_->clear_log();
        start("PS6C", 5, {k.colours});
        ASSERT_EQ(run(), QF_OK);
        // The session must end while its port still exists. the_port is cleared below for the same
        // reason: the next start() would otherwise open on a deleted port.
        stop();
        collecting->close();
        delete collecting;
        the_port = nullptr;

        std::string header = std::string("\x1b@Testpage for Epson_PhotoStudio_6C ") + qf_version_text();
        // The header is cut at 32 bytes. The reset takes 2 and "Testpage for " 13, which leaves 17
        // for "Epson_PhotoStudio"; the rest of the driver name and the version fall away.
        header.resize(32, ' ');
        ASSERT_GT(out.size(), 36u);
        EXPECT_EQ(out.substr(0, 36), header + "\r\n\r\n");
        // Every line: its colour, the raster header and 360 bytes, nothing past them.
        std::vector<int> colours;
        std::vector<std::string> lines;
        // This local hides the fixture's at() inside the loop body, so record words cannot be read
        // here.
        size_t at = 0;
        while ((at = out.find(raster, at)) != std::string::npos) {
            size_t start = at;
            int code;
            if (k.wide) {
                // Seven bytes stand before the raster header: five of the command, then the
                // colour's high and low byte. 01 00 is read as 0x100.
                ASSERT_EQ(out.substr(start - 7, 5), b({0x1B, '(', 'r', 0x02, 0x00}));
                code = (uint8_t(out[start - 2]) << 8) | uint8_t(out[start - 1]);
            } else {
                ASSERT_EQ(out.substr(start - 3, 2), "\x1br");
                code = uint8_t(out[start - 1]);
            }
            colours.push_back(code);
            lines.push_back(out.substr(at + raster.size(), 360));
            // The search goes on behind the 360 data bytes, so image data can never be mistaken
            // for a header.
            at += raster.size() + 360;
        }
        // Each of the 300 bar rows is sent once per colour, and three more parts have 300 lines
        // each: 4 bars give 1200 + 900 = 2100 lines.
        ASSERT_EQ(int(lines.size()), 300 * k.bars + 900);
        for (int i = 0; i < k.bars; i++) {
            EXPECT_EQ(colours[size_t(i)], codes[i]);
            const std::string &l = lines[size_t(i)];
            // Bar i fills 30 bytes from byte 60 * i, so the third covers bytes 120 to 149. The
            // count after it proves that the rest of the line is empty.
            EXPECT_EQ(l.substr(size_t(60 * i), 30), std::string(30, '\xff'));
            EXPECT_EQ(std::count(l.begin(), l.end(), '\xff'), 30);
        }
        // The first line behind the bars has one dot in every eighth byte: 45 dots, 64 apart.
        std::string thin(360, '\0');
        for (int x = 0; x < 360; x += 8)
            thin[size_t(x)] = 1;
        size_t last = size_t(300 * k.bars + 600);
        EXPECT_EQ(lines[size_t(300 * k.bars)], thin);
        for (int y = 0; y < 300; y++)
            ASSERT_EQ(colours[last + size_t(y)], codes[(y / 40) % k.order_entries]) << y;
        EXPECT_NE(out.find("\x1b@\r\nBidirectional\r\n"), std::string::npos);
        EXPECT_NE(out.find("\x1b@\r\nUnidirectional\r\n"), std::string::npos);
        // The nozzle check ends the page.
        std::string tail = "\x1b@\r\nNozzle check pattern\r\n" + enter + b({'N', 'C', 0x02, 0x00, 0x00, k.colours}) + leave + "\x0c";
        // The nozzle check carries the colour parameter as it was given, 30 included, although
        // bars and order are limited.
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
        EXPECT_EQ(env_->log().find("bars of colours 7 and up left out") != std::string::npos, k.colours > 6);
    }
}

// Alignment alternates between a run that prints patterns and a run that sends the values chosen
// for them. The number of patterns and the range of choices come from the command's parameters.
TEST_F(EpsonControlTest, AlignmentWithoutTable)
{
    for (const char *f : {"r200align", "r200align2", "sc64align", "sc64align2", "r1900align"})
        dump(f);
    // PS6C sends the choices as they are with DA. The others look them up first: choice 1 becomes
    // -6, 2 becomes -4, 5 becomes 0, 7 becomes 2 and 9 becomes 6. One choice may set several
    // registers: the first of R285 goes to four. Models with finished1 at 0 need a second pattern
    // and a second round of values.
    struct c {
        const char *model;
        int patterns;
        int values[4];
        std::string step0, step1;
        int finished1, next1;
        std::string step2, step3;
    } cases[] = {
        {"PS6C", 3, {1, 5, 9},
         enter + b({'D', 'T', 0x03, 0x00, 0x00, 0, 0}) + b({'D', 'T', 0x03, 0x00, 0x00, 1, 0}) +
             b({'D', 'T', 0x03, 0x00, 0x00, 2, 0}) + leave + "\x0c",
         enter + da(0, 0, 1) + da(1, 0, 5) + da(2, 0, 9) + sv + b({'D', 'C', 0x02, 0x00, 0x00, 0}) +
             b({'D', 'C', 0x02, 0x00, 0x00, 1}) + b({'D', 'C', 0x02, 0x00, 0x00, 2}) + leave + "\x0c",
         1, 4, "", ""},
        {"R285", 2, {1, 9},
         enter + b({'D', 'T', 0x03, 0x00, 0x00, 1, 1}) + b({'D', 'T', 0x03, 0x00, 0x00, 2, 1}) + leave + "\x0c",
         enter + dd(1, 1, -6) + dd(2, 1, -6) + dd(6, 1, -6) + dd(6, 0, -6) + dd(3, 1, 6) + dd(7, 1, 6) + sv +
             b({'D', 'C', 0x02, 0x00, 0x00, 0}) + b({'D', 'C', 0x02, 0x00, 0x00, 1}) + leave + "\x0c",
         1, 4, "", ""},
        {"R200", 2, {2, 8}, "<r200align>",
         enter + dd(1, 0, -4) + dd(17, 0, -4) + dd(2, 0, 4) + dd(18, 0, 4) + sv + leave + "\x0c", 0, 0,
         "<r200align2>", enter + dd(1, 1, -4) + dd(17, 1, -4) + dd(2, 1, 4) + dd(18, 1, 4) + sv + leave + "\x0c"},
        {"C64", 1, {7}, "<sc64align>", enter + dd(1, 0, 2) + sv + leave + "\x0c", 0, 0, "<sc64align2>",
         enter + dd(1, 1, 2) + sv + leave + "\x0c"},
        {"R1900", 1, {5}, "<r1900align>",
         enter + dd(1, 1, 0) + dd(1, 2, 0) + dd(1, 3, 0) + dd(4, 1, 0) + dd(4, 2, 0) + dd(4, 3, 0) + sv +
             b({'D', 'C', 0x02, 0x00, 0x00, 0}) + leave + "\x0c",
         1, 4, "", ""},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.model);
        start(k.model, 6, {k.patterns, 1, 9});
        ASSERT_EQ(run(), QF_OK);
        EXPECT_EQ(fake.sent(), k.step0);
        EXPECT_EQ(at(QF_CTRL_FINISHED), 0);
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 1);
        EXPECT_EQ(at(QF_CTRL_COUNT), k.patterns);
        // The printing run describes each pattern in the record: its number from word 21, the
        // lowest choice from 37 and the highest from 53. The test then answers as the user would,
        // in the words from 1.
        for (int i = 0; i < k.patterns; i++) {
            EXPECT_EQ(at(21 + i), i + 1);
            EXPECT_EQ(at(37 + i), 1);
            EXPECT_EQ(at(53 + i), 9);
            at(1 + i) = k.values[i];
        }
        ASSERT_EQ(run(), QF_OK);
        EXPECT_EQ(fake.sent(), k.step1);
        EXPECT_EQ(at(QF_CTRL_FINISHED), k.finished1);
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), k.next1);
        EXPECT_EQ(at(QF_CTRL_STEP), 2);
        if (k.finished1)
            continue;
        // The choices are not entered again: the printing run leaves words 1 and up alone, so the
        // last step sends the same values to the second set of registers.
        ASSERT_EQ(run(), QF_OK);
        EXPECT_EQ(fake.sent(), k.step2);
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 1);
        ASSERT_EQ(run(), QF_OK);
        EXPECT_EQ(fake.sent(), k.step3);
        EXPECT_EQ(at(QF_CTRL_FINISHED), 1);
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 4);
        EXPECT_EQ(at(QF_CTRL_STEP), 4);
    }
    // Choices outside T's table and pattern counts beyond the record are refused.
    for (int v : {-1, 10, 0x7FFFFFFF}) {
        start("RX640", 6, {1, 1, 9});
        ASSERT_EQ(run(), QF_OK);
        // Drops the pattern output, so that the check below sees only the refused run. Remote mode
        // is still entered and left, with no value or SV between.
        fake.sent();
        at(1) = v;
        EXPECT_EQ(run(), QF_FAILED);
        EXPECT_EQ(fake.sent(), enter + leave);
    }
    // The record's blocks at 21, 37 and 53 are 16 words apart, so a seventeenth pattern would run
    // into the next block. It must be refused before anything is printed.
    start("PS6C", 6, {17, 1, 9});
    EXPECT_EQ(run(), QF_FAILED);
    EXPECT_EQ(fake.sent(), "");
}

// For these models the driver's own table gives the count, the range and the registers, so the
// count parameter is 0.
TEST_F(EpsonControlTest, AlignmentWithTables)
{
    for (const char *f : {"xp510align1", "xp510align2", "xp510align3", "l8050align1", "l8050align2"})
        dump(f);
    start("XP510", 6, {0});
    ASSERT_EQ(run(), QF_OK);
    EXPECT_EQ(fake.sent(), "<xp510align1>");
    EXPECT_EQ(at(QF_CTRL_FINISHED), 0);
    EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 1);
    EXPECT_EQ(at(QF_CTRL_COUNT), 5);
    for (int s = 0; s < 5; s++) {
        EXPECT_EQ(at(21 + s), s + 1);
        EXPECT_EQ(at(37 + s), 1);
        EXPECT_EQ(at(53 + s), 7);
    }
    // With the values of G the choices 1, 7, 4, 3, 5 mean -4, 4, 0, -1, 1. The second goes to
    // three registers, which is why five choices make seven DD commands.
    const int choice[5] = {1, 7, 4, 3, 5};   // G: -4 -2 -1 0 1 2 4
    for (int s = 0; s < 5; s++)
        at(1 + s) = choice[s];
    ASSERT_EQ(run(), QF_OK);
    EXPECT_EQ(fake.sent(), enter + dd(0x01, 0x00, -4) + dd(0x0c, 0x01, 4) + dd(0x02, 0x01, 4) + dd(0x02, 0x00, 4) +
                               dd(0x04, 0x01, 0) + dd(0x01, 0x01, -1) + dd(0x03, 0x01, 1) + sv + leave + "\x0c");
    // Not finished, with next action 0 where the pattern runs gave 1: the next run prints a new
    // pattern without waiting for choices.
    EXPECT_EQ(at(QF_CTRL_STEP), 8);
    EXPECT_EQ(at(QF_CTRL_FINISHED), 0);
    EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 0);
    ASSERT_EQ(run(), QF_OK);
    EXPECT_EQ(fake.sent(), "<xp510align2>");
    EXPECT_EQ(at(QF_CTRL_COUNT), 1);
    at(1) = 2;                                 // E: -3 -2 -1 0 1 2 3
    ASSERT_EQ(run(), QF_OK);
    EXPECT_EQ(fake.sent(), enter + dd(0x80, 0x00, -2) + sv + leave + "\x0c");
    ASSERT_EQ(run(), QF_OK);
    EXPECT_EQ(fake.sent(), "<xp510align3>");
    at(1) = 7;
    ASSERT_EQ(run(), QF_OK);
    EXPECT_EQ(fake.sent(), enter + dd(0x80, 0x01, 3) + sv + leave + "\x0c");
    EXPECT_EQ(at(QF_CTRL_FINISHED), 1);
    EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 6);
    // A run after the last step must succeed and send nothing.
    EXPECT_EQ(run(), QF_OK);                   // the end of the table
    EXPECT_EQ(fake.sent(), "");

    // An added pattern: its choice adds to the index of the next record.
    start("L8050", 6, {0});
    ASSERT_EQ(run(), QF_OK);
    EXPECT_EQ(fake.sent(), "<l8050align1>");
    EXPECT_EQ(at(QF_CTRL_COUNT), 2);
    EXPECT_EQ(at(53), 6);
    at(1) = 2;
    at(2) = 3;
    ASSERT_EQ(run(), QF_OK);
    // Choices 2 and 3 go out as one DA with their sum 5, not as two commands.
    EXPECT_EQ(fake.sent(), enter + da(0xd0, 0x00, 5) + sv + leave + "\x0c");

    // Count and choices lie in a record the caller can change between two runs, so both are
    // checked again when values are sent. With the count lowered to 1, the second slot has index 1
    // and is refused although its choice 4 is valid.
    struct bad {
        const char *name;
        int count;                 // word 20
        int choice;
        const char *log;
    } cases[] = {
        {"slot beyond the count", 1, 4, "epson::set_alignment_new: wrong align struct 1 >= 1"},
        {"choice below the table", 5, 0, "outside its table"},
        {"choice past the table", 5, 8, "outside its table"},
        {"huge choice", 5, 0x7FFFFFFF, "outside its table"},
    };
    for (const bad &k : cases) {
        SCOPED_TRACE(k.name);
        env_->clear_log();
        start("XP510", 6, {0});
        ASSERT_EQ(run(), QF_OK);
        fake.sent();
        // Choice 4 is valid in all five slots, so only the changed second slot or the count can
        // cause the failure.
        for (int s = 0; s < 5; s++)
            at(1 + s) = 4;
        at(2) = k.choice;
        at(QF_CTRL_COUNT) = k.count;
        EXPECT_EQ(run(), QF_FAILED);
        EXPECT_NE(env_->log().find(k.log), std::string::npos);
        std::string out = fake.sent();
        // Without SV the refused values are not saved.
        EXPECT_EQ(out.find("SV"), std::string::npos);
    }
    // A missing pattern file is returned; no table-free commands are tried instead.
    start("WF100", 6, {0});
    EXPECT_EQ(run(), QF_NOT_OPENED);
    EXPECT_EQ(fake.sent(), "");
}

// The packets of a printer that takes commands on channel 2 and answers each.
bytes_t exchange_script(std::initializer_list<const char *> replies)
{
    // The packets stand in the order the driver reads them: entering packet mode, opening channel
    // 2, credit, the replies, then closing the channel and leaving.
    bytes_t s = cat({hello_packet(), init_reply(), open_reply(2), credit_request_reply(2, 60)});
    for (const char *r : replies)
        s = cat({s, packet(2, bytes_of(r), 0, 1)});
    return cat({s, close_reply(2), exit_reply()});
}

// Step 0 moves the cartridge to the exchange position and step 1 brings it home. After an xi
// command the position is polled: FF in either case means busy, 01 the exchange position and 00
// home.
TEST_F(EpsonControlTest, CartridgeExchange)
{
    // The step advances only on success, so a failed move can be run again from the same step.
    // Option 8 changes the value sent for the return from 80 to FF.
    struct c {
        const char *name;
        int step;
        int option;                              // word 19
        std::initializer_list<const char *> replies;
        int result;
        int next;
        const char *xi;                          // the xi value byte sent
        int step_after;
    } cases[] = {
        {"to the exchange position", 0, 0, {"xi:OK", "cx:FF", "CX:ff", "cx:01"}, QF_OK, 8, "\x03", 1},
        {"not in exchange position", 0, 0, {"xi:OK", "cx:02"}, QF_FAILED, 8, "\x03", 0},
        {"busy for ever", 0, 0, {"xi:OK", "cx:FF", "cx:FF", "cx:FF"}, QF_TIMEOUT, 5, "\x03", 0},
        {"back home", 1, 0, {"xi:OK", "cx:FF", "cx:00", "ei:OK"}, QF_OK, 6, "\x80", 2},
        {"back home, second return", 1, 8, {"xi:OK", "cx:00", "ei:OK"}, QF_OK, 6, "\xff", 2},
        {"not home", 1, 0, {"xi:OK", "cx:01"}, QF_FAILED, 6, "\x80", 1},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        fake.drop_unread();
        env_->clear_log();
        start("PS6C", 12, {3}, 6);
        // These words are set after start(), because prepare() zeroes the record.
        at(QF_CTRL_STEP) = k.step;
        at(19) = k.option;
        fake.script(exchange_script(k.replies));
        EXPECT_EQ(run(), k.result) << env_->log();
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), k.next);
        EXPECT_EQ(at(QF_CTRL_STEP), k.step_after);
        std::string out = fake.sent();
        EXPECT_EQ(out.substr(0, 27), entry_1284);
        EXPECT_NE(out.find(std::string("xi\x01\x00", 4) + k.xi), std::string::npos);
        // The ei command ends the exchange, and is expected only once the cartridge is reported
        // home.
        EXPECT_EQ(out.find(std::string("ei\x01\x00\x00", 5)) != std::string::npos, k.step == 1 && k.result == QF_OK);
        // The channel is closed and packet mode left on every path.
        const bytes_t exit_request = packet(0, {0x08}, 1);
        EXPECT_NE(out.find(std::string(exit_request.begin(), exit_request.end())), std::string::npos);
    }
    // The log is cleared for each case, so this looks at the last one; "not home" has to stay at
    // the end of the table.
    EXPECT_NE(env_->log().find("epson::change_cartridge: cartridge not in home position"), std::string::npos);
}

} // namespace
} // namespace qf_test
