// HP printers: job frames, page set-up and raster configurations as golden bytes, PJL values
// made safe, and pages rebuilt by the PCL test decoder.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "printers/hp_fixture.h"
#include "printers/pcl_decoder.h"
#include "printers/pjl_job_lines.h"

namespace qf_test {
namespace {

bool contains(const std::string &s, const std::string &part)
{
    // The search goes by length, not by terminator, so commands with zero bytes inside them match
    // in full. It ignores position, so order within the stream goes unchecked.
    return s.find(part) != std::string::npos;
}

// Text followed by bytes given as numbers.
std::string bin(const std::string &text, std::initializer_list<int> bytes)
{
    // The text arrives from a literal and ends at its first zero, so zero bytes have to come
    // through the number list. Numbers also keep a hex escape from swallowing a following hex
    // digit.
    std::string s = text;
    for (int b : bytes)
        s.push_back(char(b));
    return s;
}

class hp_class_test : public hp_test {};

TEST_F(hp_class_test, JobStartAndEndPerProtocolAndLevel)
{
    struct frame_case {
        const char *id;
        int protocol, level;
        // No page is printed, so start and end meet directly and the whole stream can be compared.
        // For D500 at level 39 that is 512 zeros followed by ESC E, 514 bytes in all. The literals
        // are split before E because it is a hex digit and would otherwise extend the escape.
        std::string start;     // what follows the 512 zero bytes (protocol 0) or begins
        std::string end;       // the job's last bytes
    } cases[] = {
        {"D500", 0, 39, "", "\x1b" "E"},
        {"D500", 0, 45, "\x1b" "E\x1b%-12345X@PJL ENTER LANGUAGE=PCLSLEEK\n", "\x1b" "E\x1b%-12345X"},
        {"D500", 0, 50, "\x1b" "E\x1b%-12345X@PJL ENTER LANGUAGE=PCL3GUI\n", "\x1b" "E\x1b%-12345X"},
        {"B9180", 0, 50,
         "\x1b" "E\x1b%-12345X@PJL JOB NAME = \"Morvaly printer driver printing\" \n"
         "@PJL SET MINIMIZEBOTTOMMARGIN = ON \n@PJL ENTER LANGUAGE = PCL3GUI \n",
         "\x1b" "E\x1b%-12345X@PJL EOJ \n"},
        {"LJ", 1, 140,
         "\x1b" "E\x1b%-12345X@PJL JOB\n@PJL SET JOBNAME = \"Report\"\n"
         "@PJL SET USERNAME = \"alice\"\n\x1b" "E\x1b%-12345X@PJL ENTER LANGUAGE=PCL\n",
         "\x1b" "E\x1b%-12345X@PJL EOJ\n\x1b%-12345X"},
        {"LJ", 1, 100, "", "\x1b" "E"},
        {"Z9", 2, 0, "", "\x1b" "E\x1b%-12345X"},
        {"T120", 2, 0, "", "\x1b" "E\x1b%-12345X@PJL EOJ \n"},
    };
    for (const frame_case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.protocol) + "/" +
                     std::to_string(c.level));
        out.clear();
        support::safe_strncpy(doc.id, c.id, sizeof(doc.id));
        doc.driver_param[0] = c.protocol;
        doc.driver_param[1] = c.level;
        delete printer;
        // The pointer is cleared because each case changes the id, protocol and level; start_job
        // has to leave a live printer here again, as end_document is called through it next.
        printer = nullptr;
        ASSERT_EQ(start_job(), 0);
        ASSERT_EQ(printer->end_document(), 0);
        port->flush_pass(0);
        // The zeros need the counted constructor, since a literal would end at the first one.
        std::string expect = (c.protocol == 0 ? std::string(512, '\0') : "") + c.start + c.end;
        EXPECT_EQ(out, expect);
    }
}

TEST_F(hp_class_test, ExitAndAbortSequences)
{
    ASSERT_EQ(start_job(), 0);
    int tail = 0;
    uint8_t buf[32] = {};
    // The 15 bytes are 5 for ESC *rbC, 1 for the form feed and 9 for ESC %-12345X; tail reports
    // the length of that last part.
    EXPECT_EQ(printer->get_exit_sequence(buf, sizeof(buf), &tail), 15);
    EXPECT_EQ(tail, 9);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 15), "\x1b*rbC\x0c\x1b%-12345X");
    uint8_t *abort = nullptr;
    int len = 0;
    ASSERT_EQ(printer->get_abort_sequence(&abort, &len), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(abort), size_t(len)),
              "\x1b%-12345X@PJL EOJ\n\x1b%-12345X");
    // The printer allocates the abort sequence and the caller owns it, so it goes back through the
    // same support object.
    g_support->memfree(abort);
    // F23: no memory for the sequence is a failure, not success with nothing.
    g_support->set_alloc_refusal([](uint32_t, const char *owner) {
        // Refusal is chosen by owner name, so other allocations still go through and the failure
        // can only come from this one call.
        return std::string(owner) == "hp::driver_get_abort_sequence";
    });
    // Cleared after the free, so that the null check below shows the failed call handed out no
    // buffer.
    abort = nullptr;
    EXPECT_EQ(printer->get_abort_sequence(&abort, &len), -4);
    EXPECT_EQ(abort, nullptr);
    g_support->set_alloc_refusal(nullptr);
    printer->end_document();
}

TEST_F(hp_class_test, PageSetUpCommands)
{
    struct setup_case {
        const char *name;
        std::function<void(hp_test *)> prepare;
        // Byte values are big-endian. The screened configuration has 26 bytes, 2 + 4 x 6: each
        // component gives 600 dpi twice (0x0258), then its levels, 4 for the first and 3 for the
        // others. The custom size sends 0x1361 = 4961 and 0x1b68 = 7016, which is 210 x 297 mm at
        // 600 dpi.
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"screened raster configuration", [](hp_test *) {},
         {bin("\x1b*g26W", {2, 4, 2, 0x58, 2, 0x58, 0, 4, 2, 0x58, 2, 0x58, 0, 3, 2, 0x58, 2,
                             0x58, 0, 3, 2, 0x58, 2, 0x58, 0, 3}),
          "\x1b*r64S", "\x1b*r1A\x1b*b2M\x1b*b0Y", "\x1b&l26A", "\x1b&l-2H"},
         {"\x1b*o5W\x0e\x05"}},
        {"custom size", [](hp_test *t) { t->page.size_param[0] = 101; },
         {bin("\x1b*o5W", {0x0e, 0x05, 0x00, 0x13, 0x61}), bin("\x1b*o5W", {0x0e, 0x06, 0x00, 0x1b, 0x68})},
         {}},
        {"borderless",
         [](hp_test *t) {
             t->page.margin_left = t->page.margin_right = t->page.margin_top = t->page.margin_bottom = 0;
         },
         {bin("\x1b*o5W", {0x0e, 0x02, 0x00, 0x00, 0x26}), bin("\x1b*o5W", {0x0e, 0x01, 0x00, 0x00, 0x24})},
         {}},
        {"CMYK contone",
         [](hp_test *t) {
             t->page.cartridge_param[1] = 4;
             // The cartridge value and the channel count change together: 4 with four channels
             // yields the CMYK configuration, 1 with three channels the RGB one.
             t->screened(4, 1);
         },
         {bin("\x1b*g12W", {6, 0x0e, 0, 1, 2, 0x58, 2, 0x58, 0x0f, 1, 0x20, 1})},
         {"\x1b*b2M"}},
        {"RGB contone",
         [](hp_test *t) {
             t->page.cartridge_param[1] = 1;
             t->screened(3, 1);
         },
         {bin("\x1b*o5W", {0x0b, 1, 0, 0, 0}),
          bin("\x1b*g12W", {6, 7, 0, 1, 2, 0x58, 2, 0x58, 0x0a, 1, 0x20, 1})},
         {}},
        {"large format HP-GL/2 preamble",
         [](hp_test *t) {
             t->doc.driver_param[0] = 2;
             // Protocol 2 alone does not settle the language: this id expects HPGL2, while Z9
             // under the same protocol expects PCL3GUI.
             support::safe_strncpy(t->doc.id, "HP4000", sizeof(t->doc.id));
         },
         {"@PJL SET MEDIASOURCE = AUTOSELECT\n", "@PJL SET RESOLUTION=600\n",
          "@PJL ENTER LANGUAGE=HPGL2\n\x1b" "E\x1b%0BBP 5,1;IN;PS 14,108;TR 0;\x1b%0A\x1b*v1N\x1b*v1O\x1b&a1N",
          "\x1b*rC\x1b%0BPG;"},
         {"@PJL ENTER LANGUAGE=PCL3GUI"}},
        {"large format RGB contone",
         [](hp_test *t) {
             t->doc.driver_param[0] = 2;
             support::safe_strncpy(t->doc.id, "Z9", sizeof(t->doc.id));
             t->page.cartridge_param[1] = 1;
             // Feed value 11 has to come out as ROLL1, and the 1 in the next parameter as the
             // cutter being on.
             t->page.feed_param[0] = 11;
             t->page.feed_param[1] = 1;
             t->screened(3, 1);
         },
         {"@PJL SET MEDIASOURCE = ROLL1\n", "@PJL SET CUTTER = ON\n",
          bin("\x1b*g12W", {6, 0x1f, 0, 1, 2, 0x58, 2, 0x58, 0x0a, 1, 0x20, 1}),
          "@PJL ENTER LANGUAGE=PCL3GUI\n"},
         {}},
    };
    for (const setup_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cases write straight into the shared doc and page, so the defaults must return before
        // prepare runs; otherwise zero margins, for one, would carry over into the next case.
        reset();
        c.prepare(this);
        ASSERT_EQ(print_job({}), 0) << env_->log();
        for (const std::string &p : c.present)
            EXPECT_TRUE(contains(out, p)) << testing::PrintToString(p);
        for (const std::string &a : c.absent)
            EXPECT_FALSE(contains(out, a)) << testing::PrintToString(a);
    }
}

TEST_F(hp_class_test, DuplexBackPagesRepeatNoMediaCommands)
{
    doc.duplex_param[0] = 1;
    page.feed_param[0] = 4;
    ASSERT_EQ(print_job({}, 3), 0);
    // Front pages 1 and 3 select feed, duplex and size; page 2 does not.
    size_t first = out.find("\x1b*rbC\x0c");
    // Each page closes with this sequence, so the text between the first two is page 2. If the
    // first search fails, npos + 1 wraps to 0 and this search fails too, so the one assertion
    // covers both.
    size_t second = out.find("\x1b*rbC\x0c", first + 1);
    ASSERT_NE(second, std::string::npos);
    std::string back = out.substr(first, second - first);
    for (const char *cmd : {"\x1b&l4H", "\x1b&l1S", "\x1b&l26A"}) {
        EXPECT_FALSE(contains(back, cmd)) << cmd;
        // The remainder holds page 3, a front again. Finding the commands there shows that they
        // are left out for the back page, not merely sent once per job.
        EXPECT_TRUE(contains(out.substr(second), cmd)) << cmd;
    }
    // Three sides: the last sheet's blank back before the reset.
    EXPECT_TRUE(contains(out, "\x1b&l-2H\x0c\x1b" "E\x1b%-12345X"));
}

TEST_F(hp_class_test, PageStartRefusesUnsendableChannelSets)
{
    struct refusal_case {
        const char *name;
        std::function<void(hp_test *)> prepare;
    } cases[] = {
        {"colour above black", [](hp_test *t) { t->page.color_dpi_x = 1200; t->page.color_dpi_y = 600; }},
        {"nine rows per head", [](hp_test *t) {
             // 2700 printer rows over 300 colour rows gives the nine of the case name.
             t->page.printer_dpi_y = 2700;
             t->page.color_dpi_x = 600;
             t->page.color_dpi_y = 300;
             t->page.dither_dpi_y = 2700;
         }},
        {"channel without order place", [](hp_test *t) { t->channels.channel[2].id = 0; }},
    };
    for (const refusal_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.prepare(this);
        // The job itself must start, which pins the refusal to the page start.
        ASSERT_EQ(start_job(), 0);
        // Emptied after the job start, so the entry found below was logged by start_page.
        env_->clear_log();
        EXPECT_EQ(start_page(), -999);
        EXPECT_NE(env_->log().find("hp::driver_page_start"), std::string::npos);
    }
}

TEST_F(hp_class_test, HostileTitlesStayInsideTheirPjlValues)
{
    // The titles try line breaks, quotes, an exit sequence, an embedded zero, DEL, a long run and
    // UTF-8 text. The one with the zero needs its length of 9 spelled out, or it would end at
    // "nul".
    const std::string titles[] = {
        "Report\r\n@PJL SET COPIES=99\r\n",
        "a \"quoted\" title",
        "x\x1b%-12345X@PJL ENTER LANGUAGE=POSTSCRIPT\n",
        std::string("nul\0after", 9),
        "del\x7f here",
        std::string(63, 'T'),
        "Gr\xc3\xbc\xc3\x9f" "e",
    };
    struct form_case {
        const char *name;
        std::function<std::string(hp_class_test *)> job;
        size_t lines;   // PJL lines of the header
        // Both counts are fixed per form whatever the title, so a title that broke out of its
        // value with a line feed or ESC %-12345X would change them.
        int uels;
    } forms[] = {
        {"office PJL job", [](hp_class_test *t) {
             t->doc.driver_param[0] = 1;
             t->doc.driver_param[1] = 140;
             t->out.clear();
             t->print_job({});
             return t->out;
         }, 6, 5},
        {"label job header", [](hp_class_test *t) {
             support::safe_strncpy(t->doc.id, "SPRINT", sizeof(t->doc.id));
             t->out.clear();
             t->print_job({});
             return t->out;
         }, 8, 2},
        {"large format", [](hp_class_test *t) {
             t->doc.driver_param[0] = 2;
             support::safe_strncpy(t->doc.id, "Z9", sizeof(t->doc.id));
             t->out.clear();
             t->print_job({});
             return t->out;
         }, 18, 2},
        {"shared job lines", [](hp_class_test *t) {
             char buf[2048];
             // A result of zero or less becomes an empty string, which then fails the line count
             // instead of reading an unfilled buffer.
             int n = pjl_job_lines(buf, sizeof(buf), t->doc, t->page, 1, 600);
             return std::string(buf, n > 0 ? size_t(n) : 0) + "@PJL ENTER LANGUAGE=PCLXL\n";
         }, 8, 1},
    };
    for (const form_case &f : forms) {
        for (const std::string &title : titles) {
            SCOPED_TRACE(std::string(f.name) + ": " + testing::PrintToString(title));
            reset();
            std::memset(doc.job_name, 0, sizeof(doc.job_name));
            // Copied by length so that the bytes after an embedded zero reach the field too; the
            // user name below stops at that zero. Capping at one less than the field size keeps
            // the final zero from the memset.
            std::memcpy(doc.job_name, title.data(), std::min(title.size(), sizeof(doc.job_name) - 1));
            support::safe_strncpy(doc.user_name, title.c_str(), sizeof(doc.user_name));
            std::string stream = f.job(this);
            pcl_stream s = decode_pcl(stream);
            EXPECT_EQ(s.error, "");
            EXPECT_EQ(s.uels, f.uels);
            ASSERT_EQ(s.pjl.size(), f.lines) << testing::PrintToString(s.pjl);
            for (const std::string &line : s.pjl) {
                EXPECT_EQ(line.compare(0, 5, "@PJL "), 0) << line;
                // Read as unsigned, since UTF-8 bytes such as 0xc3 would be negative in a signed
                // char and fail the comparison.
                for (unsigned char ch : line)
                    EXPECT_GE(ch, 0x20) << line;
            }
            // Each quoted value has its two quotes only.
            for (const std::string &line : s.pjl)
                if (contains(line, "NAME") && !contains(line, "Morvaly")) {
                    // The title with quotes of its own would give four here if it were passed
                    // through unchanged.
                    size_t q = std::count(line.begin(), line.end(), '"');
                    EXPECT_EQ(q, 2u) << line;
                }
        }
    }
}

} // namespace
} // namespace qf_test
