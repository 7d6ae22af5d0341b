// SELPHY photo printers: the page header, the three planes decoded back, sharpening, lines
// past the bitmap, and the status waits against a scripted printer on a socket pair.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "common/test_env.h"
#include "pipeline/port_class.h"
#include "printers/selphy/selphy_class.h"

namespace qf_test {
namespace {

// The scripted printer: one 12-byte status block (or a short piece) is handed out after
// every sleep of the generator; the clock moves by the time slept.
struct fake_printer {
    // Stays -1 until attach_printer opens the pair, and tells TearDown whether there is something
    // to close.
    int fd = -1;                        // the printer's end of the socket pair
    std::vector<std::string> script;    // replies, the first one at the page start
    size_t next = 0;
    // Simulated milliseconds, moved on by fake_sleep alone, so a wait of minutes costs the test no
    // real time.
    uint64_t clock = 0;
    int sleeps = 0;
    std::vector<std::string> errors;

    // An empty reply uses up its turn without writing, and once the script has run out the printer
    // stays silent. Both count as behaviour of the printer, not as a failure of the test.
    void send_next()
    {
        if (next < script.size()) {
            const std::string &s = script[next++];
            if (!s.empty() && write(fd, s.data(), s.size()) != (ssize_t)s.size())
                ADD_FAILURE() << "fake printer could not write";
        }
    }
};
// The seam's functions carry no user pointer, so they reach the current test's printer through
// this global. It is set in SetUp and cleared in TearDown.
fake_printer *fake = nullptr;

// Builds a 12-byte status block in which byte 0 is the state, byte 2 the error code and byte 6 an
// extra value that the paper-out case varies; the rest stay zero.
std::string status(int state, int error, int byte6)
{
    std::string s(12, '\0');
    s[0] = (char)state;
    s[2] = (char)error;
    s[6] = (char)byte6;
    return s;
}
const std::string ready = status(1, 0, 0x11);

// The clock moves before the reply is written, so when the generator wakes it finds both the later
// time and the next answer.
void fake_sleep(int ms)
{
    fake->sleeps++;
    fake->clock += (uint64_t)ms;
    fake->send_next();
}
uint64_t fake_now()
{
    return fake->clock;
}
void fake_error(const char *text)
{
    fake->errors.push_back(text);
}
const selphy_seam test_seam = {fake_sleep, fake_now, fake_error};

int collect(const void *data, uint32_t length, void *user, int)
{
    static_cast<std::string *>(user)->append(static_cast<const char *>(data), length);
    return 0;
}

class selphy_test : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        out.clear();
        // A fresh object drops script, clock, sleeps and errors, which matters because some tests
        // run SetUp more than once.
        printer_peer = fake_printer();
        host_fd = -1;
        fake = &printer_peer;
        // Installed after fake points at the printer_peer object, as the seam's functions
        // dereference it without a check.
        selphy_class::set_seam(&test_seam);
        printer = new selphy_class();
        printer->status_timeout_ms = 20;
        port = new port_class();
        ASSERT_EQ(port->open_callback(collect, &out), 0);
        memset(&doc, 0, sizeof doc);
        memset(&page, 0, sizeof page);
        memset(&channels, 0, sizeof channels);
        strcpy(doc.module, "SELPHY");
        page.printer_dpi_x = page.printer_dpi_y = 300;
        page.dither_dpi_x = page.dither_dpi_y = 300;
        // 16 x 8 pixels at 300 dpi make three planes of 128 bytes, so a complete job is 32 + 384 =
        // 416 bytes unless a test changes the size.
        page.printer_width = 16;
        page.printer_height = 8;
        page.size_param[0] = 1;
        channels.numchannels = 3;
        for (int c = 0; c < 3; c++) {
            channels.channel[c].id = (uint8_t)c;
            channels.channel[c].bits = 8;
        }
    }
    // Tests call this in mid-run and the framework calls it once more at the end, so pointers are
    // nulled and descriptors set to -1 as they are released. The seam is removed after the printer
    // that uses it has been deleted.
    void TearDown() override
    {
        delete printer;
        printer = nullptr;
        if (port)
            port->close();
        delete port;
        port = nullptr;
        if (printer_peer.fd >= 0)
            close(printer_peer.fd);
        if (host_fd >= 0)
            close(host_fd);
        printer_peer.fd = host_fd = -1;
        selphy_class::set_seam(nullptr);
        fake = nullptr;
        env_test::TearDown();
    }
    // Gives the port a device descriptor on which the scripted printer answers.
    void attach_printer(const std::vector<std::string> &script)
    {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        host_fd = sv[0];
        printer_peer.fd = sv[1];
        printer_peer.script = script;
        port->set_fd(host_fd);
        // Later replies follow a sleep, so the first one has to be waiting in the socket before
        // the page begins.
        printer_peer.send_next();
    }
    // One page of lines (per line its three channel texts).
    int print_page(const std::vector<std::vector<std::string>> &lines,
                   const std::string &before_end = "")
    {
        // Stops at the first non-zero result and returns it, so a case can expect an error such as
        // QF_TIMEOUT from whichever step reports it.
        int rc = printer->begin_document(port, &doc);
        if (rc == 0)
            rc = printer->begin_page(&page, &channels);
        for (const auto &l : lines) {
            if (rc != 0)
                break;
            // The line points straight into the caller's strings without copying, so those must
            // stay alive until print_line returns. Each entry of lines must hold three strings.
            ditheredline d;
            memset(&d, 0, sizeof d);
            d.count = 3;
            for (int c = 0; c < 3; c++) {
                d.channel[c].len = (uint32_t)l[c].size();
                d.channel[c].data = (uint8_t *)l[c].data();
            }
            rc = printer->print_line(&d);
        }
        // Written directly and not through the script, so these replies are in the socket when
        // end_page starts, without a sleep in between. The text may be non-empty only after
        // attach_printer, since the descriptor is -1 before.
        if (!before_end.empty() &&
            write(printer_peer.fd, before_end.data(), before_end.size()) != (ssize_t)before_end.size())
            ADD_FAILURE() << "could not queue the page end's status";
        if (rc == 0)
            rc = printer->end_page();
        if (rc == 0)
            rc = printer->end_document();
        return rc;
    }

    selphy_class *printer = nullptr;
    port_class *port = nullptr;
    fake_printer printer_peer;
    int host_fd = -1;
    std::string out;
    docinfo doc;
    pageinfo page;
    channelset channels;
};

// Gives lower-case pairs with a space between them and none at the end, so a mismatch in a header
// reads byte by byte. The unsigned char keeps bytes above 7f at two digits.
std::string hexs(const std::string &b)
{
    std::string h;
    char x[4];
    for (unsigned char c : b) {
        snprintf(x, sizeof x, "%02x ", c);
        h += x;
    }
    if (!h.empty())
        h.pop_back();
    return h;
}

TEST_F(selphy_test, page_header)
{
    // Sizes above 255 show the byte order: 1200 is 0x04b0 and stands as b0 04 00 00 at offset 24,
    // 1800 is 0x0708 and stands as 08 07 00 00 at offset 28.
    page.printer_width = 1200;
    page.printer_height = 1800;
    ASSERT_EQ(print_page({}), 0);
    ASSERT_GE(out.size(), 32u);
    EXPECT_EQ(hexs(out.substr(0, 32)), "0f 00 00 40 00 00 00 00 00 00 00 00 00 00 01 00 01 00 01 "
                                       "00 00 00 00 01 b0 04 00 00 08 07 00 00");
    // A page with no lines printed still sends three full planes of one byte per pixel.
    EXPECT_EQ(out.size(), 32u + 3u * 1200 * 1800);
}

TEST_F(selphy_test, planes_decode_back)
{
    // 8-bit samples at 300 dpi: 255 stays 255 and 0 stays 0 at every matrix position.
    std::vector<std::vector<std::string>> lines;
    // The middle channel differs from its neighbours, so planes that were interleaved or swapped
    // would fail the three comparisons.
    for (int y = 0; y < 8; y++)
        lines.push_back({std::string(16, '\xff'), std::string(16, '\0'), std::string(16, '\xff')});
    ASSERT_EQ(print_page(lines), 0);
    ASSERT_EQ(out.size(), 32u + 3 * 16 * 8);
    EXPECT_EQ(out.substr(32, 128), std::string(128, '\xff'));
    EXPECT_EQ(out.substr(32 + 128, 128), std::string(128, '\0'));
    EXPECT_EQ(out.substr(32 + 256, 128), std::string(128, '\xff'));

    // 16-bit samples of 0x8000 give 128 everywhere.
    TearDown();
    // Restarts with a new printer and an empty out, so the offsets below count from the start of
    // the second job.
    SetUp();
    for (int c = 0; c < 3; c++)
        channels.channel[c].bits = 16;
    std::string half;
    for (int px = 0; px < 16; px++) {
        // Copied in the machine's own byte order, two bytes per pixel and 32 per row; 0x8000
        // reduced to eight bits is 128.
        uint16_t v = 0x8000;
        half.append((const char *)&v, 2);
    }
    lines.assign(8, {half, half, half});
    ASSERT_EQ(print_page(lines), 0);
    EXPECT_EQ(out.substr(32), std::string(3 * 128, '\x80'));

    // 600 x 600 dpi: 2 x 2 blocks sum up, the header carries the halved size.
    TearDown();
    SetUp();
    // Twice the resolution on the same 16 x 8 input halves both sides, leaving 8 x 4 pixels and
    // planes of 32 bytes.
    page.printer_dpi_x = page.printer_dpi_y = 600;
    page.dither_dpi_x = page.dither_dpi_y = 600;
    lines.assign(8, {std::string(16, '\xff'), std::string(16, '\x7f'), std::string(16, '\0')});
    ASSERT_EQ(print_page(lines), 0);
    EXPECT_EQ(hexs(out.substr(24, 8)), "08 00 00 00 04 00 00 00");
    ASSERT_EQ(out.size(), 32u + 3 * 8 * 4);
    EXPECT_EQ(out.substr(32, 32), std::string(32, '\xff'));
    for (int i = 0; i < 32; i++) {
        // The second plane starts at 32 + 32 = 64. Four samples of 127 average to 127, and one
        // level either way is allowed for the matrix.
        int v = (uint8_t)out[64 + i];
        EXPECT_GE(v, 126);
        EXPECT_LE(v, 128);
    }
}

TEST_F(selphy_test, sharpening)
{
    // A bright pixel inside a dark field is raised, the edges stay unchanged.
    page.setting_value[0][0] = 1;
    page.setting_value[0][2] = 16;
    std::vector<std::vector<std::string>> lines(8, {std::string(16, '\x40'), std::string(16, '\x40'),
                                                    std::string(16, '\x40')});
    // Only channel 0 gets the bright pixel, in row 4 and column 8, well inside the field. The
    // second plane stays flat and serves as the reference.
    lines[4][0][8] = '\x80';
    ASSERT_EQ(print_page(lines), 0);
    std::string plane0 = out.substr(32, 128);
    std::string flat = out.substr(32 + 128, 128);     // no sharpening effect on a flat field
    // Index 4 * 16 + 8 is the bright pixel; it has to rise by more than 16 above its input of 128,
    // so a mere rounding difference does not pass.
    EXPECT_GT((uint8_t)plane0[4 * 16 + 8], 0x80 + 16);
    EXPECT_EQ(plane0[0], flat[0]);
    for (int i = 0; i < 128; i++)
        EXPECT_NEAR((uint8_t)flat[i], 0x40, 1);
}

TEST_F(selphy_test, lines_past_the_bitmap_are_cut)
{
    // Four lines and 24 bytes per row too many: print_line must accept them with 0 and drop the
    // excess, as an error would end print_page early. The size of the job stays that of 16 x 8
    // pixels.
    std::vector<std::vector<std::string>> lines(12, {std::string(40, '\x10'), std::string(40, '\x10'),
                                                     std::string(40, '\x10')});
    ASSERT_EQ(print_page(lines), 0);
    EXPECT_EQ(out.size(), 32u + 3 * 16 * 8);
}

struct wait_case {
    const char *name;
    std::vector<std::string> script;    // the first reply is there at the page start
    std::string before_end;             // replies queued before the page end
    int result;
    std::vector<std::string> errors;
};

TEST_F(selphy_test, status_waits_end)
{
    const std::string jam = status(3, 11, 0x11), empty = status(3, 6, 0x11);
    // An error repeated in consecutive replies is reported once, as with the two empty-cassette
    // blocks. The prefix case is four text characters and eight zero bytes, one 12-byte block,
    // before the ready one. Silence and a three-byte reply both let the page through with 0; an
    // endless stream of not-ready blocks ends in QF_TIMEOUT.
    const wait_case cases[] = {
        {"not ready then ready", {status(2, 0, 0x11), ready}, "", 0, {}},
        {"cassette empty once", {empty, empty, ready}, "", 0, {"ERROR: Ink cassette empty\n"}},
        {"paper jam at the start", {jam, ready}, "", 0, {"ERROR: Paper jam\n"}},
        {"paper jam at the end", {ready, ready}, jam + jam, 0, {"ERROR: paper jam\n"}},
        {"byte 6 of 0x01: paper out", {status(3, 1, 0x01), ready}, "", 0, {"ERROR: Paper out\n"}},
        {"prefix 4d61", {std::string("4d61") + std::string(8, '\0') + ready}, "", 0, {}},
        {"never ready", std::vector<std::string>(400, status(2, 0, 0x11)), "", QF_TIMEOUT, {}},
        {"the page is never taken", {ready, ready}, std::string(ready), 0, {}},
        {"never answers", {}, "", 0, {}},
        {"short replies", {"abc"}, "", 0, {}},
    };
    for (const wait_case &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp, so the order is tear down, then set up; each case
        // thus starts with its own socket, clock and list of errors.
        TearDown();
        SetUp();
        // Set after SetUp because the printer object is new for each case; it limits the
        // never-ready wait to 60000 simulated milliseconds.
        printer->ready_limit_ms = 60000;
        attach_printer(c.script);
        int rc = print_page({}, c.before_end);
        EXPECT_EQ(rc, c.result);
        EXPECT_EQ(printer_peer.errors, c.errors);
        // Bounds the total wait in simulated time, so a case that passes only after endless
        // polling still fails.
        EXPECT_LE(printer_peer.clock, 200000u);
    }
}

TEST_F(selphy_test, file_port_sends_at_once)
{
    ASSERT_EQ(print_page({}), 0);
    // No descriptor was attached, so there is no one to ask for a status and the job must go out
    // without a single wait.
    EXPECT_EQ(printer_peer.sleeps, 0);
    EXPECT_EQ(out.size(), 32u + 3 * 16 * 8);
}

TEST_F(selphy_test, no_control_and_no_sequences)
{
    control_record r;
    memset(&r, 0, sizeof r);
    EXPECT_EQ(printer->control(&r, 1), QF_NO_SEQUENCE);
    uint8_t *seq = nullptr;
    // tail starts at 5 so that the final check proves get_exit_sequence stored a 0 and did not
    // just leave it alone.
    int len = 0, tail = 5;
    EXPECT_EQ(printer->get_abort_sequence(&seq, &len), QF_NO_SEQUENCE);
    EXPECT_EQ(printer->get_exit_sequence(nullptr, 0, &tail), 0);
    EXPECT_EQ(tail, 0);
}

} // namespace
} // namespace qf_test
