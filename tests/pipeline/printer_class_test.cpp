// Printer base class: the brackets around the family hooks, the command buffer, and dithered
// lines split over z passes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "pipeline/printer_class.h"
#include "support/support.h"

namespace {

// A printer family that records every hook call and the channel bytes of each printed line.
class recording_printer : public printer_class {
public:
    // The hooks append here in the order they run, so a test can compare the whole sequence of a
    // bracket with one expected list.
    std::vector<std::string> calls;
    std::vector<std::vector<std::string>> lines;   // per printed line, per channel its bytes
    // Takes the value of even_pass at each printed or blank line, so its entries match the passes
    // in order.
    std::vector<int> even;
    // What the three hooks hand back to the base class. A test overwrites one of them to see how
    // the base class passes on a family's failure.
    int page_start_result = QF_OK, page_end_result = QF_OK, line_result = QF_OK;
    bool used_temp_line = false;

    using printer_class::buffer_capacity;

protected:
    int driver_control_start() override { return note("control_start"); }
    int driver_control(control_record *r, int n) override
    {
        // Puts the argument into the caller's record, so a test can tell that control() handed on
        // both its record and its number: control(&rec, 9) leaves 9 there.
        r->value[QF_CTRL_FINISHED] = n;
        return note("control");
    }
    int driver_control_end() override { return note("control_end"); }
    int driver_document_start() override { return note("document_start"); }
    int driver_document_end() override { return note("document_end"); }
    int driver_page_start() override
    {
        // Changes the base class's own channel set rather than the caller's. PageBracketResults
        // expects 7 and 3 in the set it gave to begin_page, so begin_page has to copy the set back
        // after this hook.
        channel_set.black_type = 7;
        channel_set.rgb_mode = 3;
        note("page_start");
        return page_start_result;
    }
    int driver_page_end() override
    {
        note("page_end");
        return page_end_result;
    }
    int driver_print_line() override
    {
        note("line");
        std::vector<std::string> ch;
        for (int c = 0; c < current_line->count; c++) {
            const channelline &l = current_line->channel[c];
            // The explicit length keeps zero bytes, which an empty pass consists of. Plane 0 is
            // enough because the helpers below give every channel a single plane. The bytes are
            // copied, so a later pass cannot change what was recorded.
            ch.emplace_back(reinterpret_cast<const char *>(l.plane_data[0]), l.plane_len[0]);
        }
        lines.push_back(ch);
        even.push_back(even_pass);
        return line_result;
    }
    int driver_print_empty_line() override
    {
        even.push_back(even_pass);
        return note("empty");
    }

private:
    int note(const char *what)
    {
        calls.emplace_back(what);
        return QF_OK;
    }
};

// Objects only through 0xFF blocks, as the page loop makes them.
struct printer_holder {
    recording_printer *p = new recording_printer();
    // Runs on every way out of a test, including the early return of a failed ASSERT.
    ~printer_holder() { delete p; }
};

int discard(const void *, uint32_t, void *user, int)
{
    // The result is the port's error code: a null user pointer reports success, while a pointer to
    // an int makes the callback return that int, such as the -9 in PageBracketResults.
    return user ? *static_cast<int *>(user) : 0;
}

// A page record with the given resolutions and raster width (other fields zero).
pageinfo page(int printer_x, int printer_y, int dither_x, int dither_y, int width = 64)
{
    pageinfo p;
    // Clearing the whole record first means the base class sees zero, not leftover stack contents,
    // in each field that is not set below.
    std::memset(&p, 0, sizeof(p));
    p.printer_dpi_x = printer_x;
    p.printer_dpi_y = printer_y;
    p.dither_dpi_x = dither_x;
    p.dither_dpi_y = dither_y;
    p.printer_width = width;
    return p;
}

channelset channels(int count, int zpass_code)
{
    channelset s;
    std::memset(&s, 0, sizeof(s));
    s.numchannels = uint16_t(count);
    // Channels differ in their id alone, counting up from 4; all of them get 8 bits, one plane and
    // the same z-pass code. Differences between channels in the output therefore come from their
    // position or their data.
    for (int c = 0; c < count; c++) {
        s.channel[c].id = uint8_t(4 + c);
        s.channel[c].bits = 8;
        s.channel[c].planes = 1;
        s.channel[c].zpass_code = uint8_t(zpass_code);
    }
    return s;
}

// A dithered line whose channels carry the given dot codes (one byte a pixel).
struct line_holder {
    // The channel pointers in line refer to the vectors in data, so the holder must outlive the
    // print_line call. A copied holder would still point into the vectors of the first one.
    ditheredline line;
    std::vector<std::vector<uint8_t>> data;
    explicit line_holder(const std::vector<std::vector<uint8_t>> &codes) : data(codes)
    {
        std::memset(&line, 0, sizeof(line));
        line.count = uint16_t(codes.size());
        for (size_t c = 0; c < codes.size(); c++) {
            line.channel[c].info.bits = 8;
            line.channel[c].info.planes = 1;
            // With 8 bits and one plane a pixel takes one byte, so the byte count is also the
            // pixel count. Channels of one line may differ in length.
            line.channel[c].len = uint32_t(data[c].size());
            line.channel[c].data = data[c].data();
        }
    }
};

// Builds the string byte by byte, because a literal would end at the first zero byte when
// converted. Values above 127, such as 0xCF, are narrowed to char just as the recorded plane bytes
// are.
std::string bytes(std::initializer_list<int> v)
{
    std::string s;
    for (int b : v)
        s += char(b);
    return s;
}

class PrinterTest : public qf_test::env_test {
protected:
    void SetUp() override
    {
        qf_test::env_test::SetUp();
        // The default port accepts all data and drops it, so tests that look at hook calls need no
        // output of their own.
        ASSERT_EQ(port_->open_callback(discard, nullptr), QF_OK);
        std::memset(&doc_, 0, sizeof(doc_));
    }
    void TearDown() override
    {
        // Tests install a refusal and leave it in place. Clearing it here also covers a test that
        // ended early, and it happens before the port and the environment are taken down.
        g_support->set_alloc_refusal(nullptr);
        delete port_;
        qf_test::env_test::TearDown();
    }
    // GoogleTest builds a new fixture object for each test, so no port state carries over between
    // tests.
    port_class *port_ = new port_class();
    docinfo doc_;
};

// Runs both brackets in order, first with memory and then without. The successful half shows that
// begin_document leaves a command buffer of command_buffer_size bytes.
TEST_F(PrinterTest, BracketsCallTheirHooksAndNeedTheCommandBuffer)
{
    printer_holder h;
    controlinfo ctrl;
    std::memset(&ctrl, 0, sizeof(ctrl));
    control_record rec;
    std::memset(&rec, 0, sizeof(rec));
    EXPECT_EQ(h.p->begin_control(port_, &doc_, &ctrl), QF_OK);
    EXPECT_EQ(h.p->control(&rec, 9), QF_OK);
    EXPECT_EQ(rec.value[QF_CTRL_FINISHED], 9);
    EXPECT_EQ(h.p->end_control(), QF_OK);
    EXPECT_EQ(h.p->begin_document(port_, &doc_), QF_OK);
    EXPECT_EQ(h.p->buffer_capacity, printer_class::command_buffer_size);
    EXPECT_EQ(h.p->end_document(), QF_OK);
    EXPECT_EQ(h.p->calls, (std::vector<std::string>{"control_start", "control", "control_end",
                                                     "document_start", "document_end"}));

    // Without memory for the command buffer neither bracket calls its hook.
    g_support->set_alloc_refusal([](uint32_t, const char *owner) {
        // Returning true refuses the allocation. Matching the owner string hits the command buffer
        // alone and lets other allocations through, so the failure has one known cause.
        return std::strcmp(owner, "printer_c::alloc_b(command_buffer)") == 0;
    });
    // The hooks of the first half must be dropped, or the check for an empty list below would
    // fail.
    h.p->calls.clear();
    EXPECT_EQ(h.p->begin_control(port_, &doc_, &ctrl), QF_NO_MEMORY);
    EXPECT_EQ(h.p->begin_document(port_, &doc_), QF_NO_MEMORY);
    EXPECT_TRUE(h.p->calls.empty());
}

// The base class is created directly here, since its defaults are what a family without own
// sequences inherits. tail starts at 5 so that the 0 checked afterwards must have been written by
// the call.
TEST_F(PrinterTest, BaseSequencesAreEmpty)
{
    printer_holder h;
    printer_class *base = new printer_class();
    uint8_t *buf = nullptr;
    int len = 5, tail = 5;
    EXPECT_EQ(base->get_abort_sequence(&buf, &len), QF_NO_SEQUENCE);
    EXPECT_EQ(base->get_exit_sequence(nullptr, 0, &tail), 0);
    EXPECT_EQ(tail, 0);
    delete base;
}

// Follows one command buffer through growth, two kinds of overrun and recovery. This port collects
// its bytes in out, so the last comparison shows exactly which buffer contents were sent.
TEST_F(PrinterTest, CommandBufferRefusesOverruns)
{
    std::string out;
    port_class *p = new port_class();
    ASSERT_EQ(p->open_callback([](const void *d, uint32_t n, void *u, int) {
        static_cast<std::string *>(u)->append(static_cast<const char *>(d), n);
        return 0;
    }, &out), QF_OK);
    printer_holder h;
    ASSERT_EQ(h.p->begin_document(p, &doc_), QF_OK);
    ASSERT_EQ(h.p->alloc_buffer(4), QF_OK);            // a large enough buffer is kept
    EXPECT_EQ(h.p->buffer_capacity, printer_class::command_buffer_size);
    // A request above the present capacity grows the buffer to exactly the size asked for; the
    // overrun checks below count on 4096.
    ASSERT_EQ(h.p->alloc_buffer(4096), QF_OK);
    EXPECT_EQ(h.p->buffer_capacity, 4096);
    // The literal is split because E is a hex digit and would otherwise become part of the escape.
    // The text is two bytes, and the '!' makes three.
    h.p->buffer_text("\x1b" "E");
    h.p->put_byte('!');
    EXPECT_EQ(h.p->buffer_length(), 3);
    EXPECT_EQ(h.p->write_buffer(0), QF_OK);
    EXPECT_EQ(h.p->buffer_length(), 0);

    // One byte more than the capacity. buffers() refuses the block as a whole, so the length stays
    // 0, yet the overrun is remembered and makes the next write_buffer fail although nothing is
    // pending.
    std::string big(4097, 'x');
    h.p->buffers(big.data(), int(big.size()));
    EXPECT_EQ(h.p->buffer_length(), 0);
    EXPECT_NE(env_->log().find("printer::buffers: buffer overrun"), std::string::npos);
    EXPECT_EQ(h.p->write_buffer(0), QF_FAILED);

    // put_byte refuses byte by byte: the first 4096 are stored and the last four are dropped. The
    // full buffer is then not sent, because a truncated command stream must not reach the printer.
    for (int i = 0; i < 4100; i++)
        h.p->put_byte('y');
    EXPECT_EQ(h.p->buffer_length(), 4096);
    EXPECT_NE(env_->log().find("printer::put_byte: buffer overrun"), std::string::npos);
    EXPECT_EQ(h.p->write_buffer_direct(), QF_FAILED);
    EXPECT_NE(env_->log().find("printer::write_buffer: buffer overrun"), std::string::npos);

    // The failed write has emptied the buffer and cleared the overrun, so this byte goes out
    // alone. No x or y from the refused contents appears in out.
    h.p->put_byte('z');
    EXPECT_EQ(h.p->write_buffer_direct(), QF_OK);
    EXPECT_EQ(h.p->end_document(), QF_OK);
    EXPECT_EQ(p->close(), QF_OK);
    EXPECT_EQ(out, "\x1b" "E!z");
    delete p;
}

// end_page has two sources of failure, the family's hook and the port. The table covers their
// combinations: with hook result -4 and port result -9 the hook's -4 wins, and the port's code
// shows when the hook succeeds.
TEST_F(PrinterTest, PageBracketResults)
{
    int fail = -9;
    port_class *failing = new port_class();
    ASSERT_EQ(failing->open_callback(discard, &fail), QF_OK);
    struct c {
        int page_end, port_fails, result;
    } cases[] = {{QF_OK, 0, QF_OK}, {-9, 0, -9}, {QF_OK, 1, -9}, {-4, 1, -4}};
    for (const c &k : cases) {
        printer_holder h;
        port_class *p = k.port_fails ? failing : port_;
        ASSERT_EQ(h.p->begin_document(p, &doc_), QF_OK);
        pageinfo pg = page(300, 300, 300, 300);
        channelset cs = channels(1, 0);
        EXPECT_EQ(h.p->begin_page(&pg, &cs), QF_OK);
        EXPECT_EQ(cs.black_type, 7);
        EXPECT_EQ(cs.rgb_mode, 3);
        // Gives the port something to deliver. The write succeeds even on the failing port, so its
        // -9 comes to light in end_page.
        EXPECT_EQ(p->write(0, "x", 1), QF_OK);
        h.p->page_end_result = k.page_end;
        EXPECT_EQ(h.p->end_page(), k.result);
        h.p->end_document();
    }
    // Each holder is gone at the end of its loop pass, so no printer still refers to this port.
    delete failing;
}

// Equal printer and dither resolutions give factors of 1 in both directions, so the dithered bytes
// reach the hook unchanged even though the channels have z-pass code 1.
TEST_F(PrinterTest, LinesWithoutZPassesCarryTheirPlanes)
{
    printer_holder h;
    ASSERT_EQ(h.p->begin_document(port_, &doc_), QF_OK);
    pageinfo pg = page(600, 600, 600, 600);
    channelset cs = channels(2, 1);
    ASSERT_EQ(h.p->begin_page(&pg, &cs), QF_OK);
    line_holder l({{1, 2, 3}, {4}});
    EXPECT_EQ(h.p->print_line(&l.line), QF_OK);
    ASSERT_EQ(h.p->lines.size(), 1u);
    EXPECT_EQ(h.p->lines[0], (std::vector<std::string>{bytes({1, 2, 3}), bytes({4})}));
    EXPECT_EQ(h.p->print_empty_line(), QF_OK);
    EXPECT_EQ(h.p->end_page(), QF_OK);
}

// One z-pass split: resolutions, the channel code, the source codes of one line, and the
// bytes each y pass gets per channel.
struct zcase {
    const char *name;
    // The factors are printer over dither resolution: 600 over 300 in y means two passes per line.
    // The code is given to every channel.
    int printer_x, printer_y, dither_x, dither_y, code;
    std::vector<std::vector<uint8_t>> codes;
    std::vector<std::vector<std::string>> passes;   // per pass, per channel
};

TEST_F(PrinterTest, ZPassSplits)
{
    // Output bits run from the high bit down. With code 1, pixels {2, 1, 1, 0} give 1010 (0xA0) in
    // pass 0 and 1100 (0xC0) in pass 1: the 2 prints twice, and the 1s take turns by position.
    // Code 4 takes two bits per output pixel: 64 becomes 11, 8 becomes 10 and 1 becomes 01, so 73
    // yields 0xC0, 0x80 and 0x40 over three passes.
    const zcase cases[] = {
        // The x factor spreads every source pixel over two output pixels, so the line fills
        // the width it is sized for (codes 1 and 2 as code 4).
        {"x factor 2: one pass, lines twice as long in bits", 600, 300, 300, 300, 1,
         {{1, 0, 1, 1}}, {{bytes({0xCF})}}},
        {"code 2 x factor 2: the start pass moves per output pixel", 600, 600, 300, 300, 2,
         {{0x11, 0x01}}, {{bytes({0xF0})}, {bytes({0xC0})}}},
        {"code 1 value 2 in both passes, value 1 in the start pass", 300, 600, 300, 300, 1,
         {{2, 1, 1, 0}}, {{bytes({0xA0})}, {bytes({0xC0})}}},
        {"code 1 start pass moves per channel", 300, 900, 300, 300, 1,
         {{1}, {1}},
         {{bytes({0x80}), bytes({0x00})}, {bytes({0x00}), bytes({0x00})}, {bytes({0x00}), bytes({0x80})}}},
        {"code 2 low nibble even, high nibble odd passes", 300, 600, 300, 300, 2,
         {{0x11, 0x01, 0x10, 0x00}}, {{bytes({0xC0})}, {bytes({0xA0})}}},
        {"code 4 large, medium, small over three passes", 300, 900, 300, 300, 4,
         {{64 + 8 + 1}}, {{bytes({0xC0})}, {bytes({0x80})}, {bytes({0x40})}}},
        {"code 4 x factor 2 spreads each pixel", 600, 600, 300, 300, 4,
         {{64, 1}}, {{bytes({0xC4})}, {bytes({0x31})}}},
        {"partial last byte", 300, 600, 300, 300, 1,
         {{2, 0, 0, 0, 0, 0, 0, 0, 2}}, {{bytes({0x80, 0x80})}, {bytes({0x80, 0x80})}}},
        {"unknown code gives empty passes", 300, 600, 300, 300, 0,
         {{3, 3}}, {{bytes({0})}, {bytes({0})}}},
    };
    for (const zcase &k : cases) {
        SCOPED_TRACE(k.name);
        // A new printer per case, so its recorded lines start empty and can be compared as a
        // whole.
        printer_holder h;
        ASSERT_EQ(h.p->begin_document(port_, &doc_), QF_OK);
        pageinfo pg = page(k.printer_x, k.printer_y, k.dither_x, k.dither_y);
        channelset cs = channels(int(k.codes.size()), k.code);
        ASSERT_EQ(h.p->begin_page(&pg, &cs), QF_OK);
        line_holder l(k.codes);
        // One call runs the line hook once per y pass, each time with that pass's bits.
        EXPECT_EQ(h.p->print_line(&l.line), QF_OK);
        EXPECT_EQ(h.p->lines, k.passes);
        // even_pass is compared as an int, so it has to be exactly 1 in passes 0, 2 and so on, and
        // 0 in the others.
        std::vector<int> even;
        for (size_t p = 0; p < k.passes.size(); p++)
            even.push_back(p % 2 == 0);
        EXPECT_EQ(h.p->even, even);
        EXPECT_EQ(h.p->end_page(), QF_OK);
        EXPECT_EQ(h.p->end_document(), QF_OK);
    }
}

TEST_F(PrinterTest, ZFactorsOutOfRange)
{
    // A dither resolution above the printer's prints every line and blank line once.
    printer_holder h;
    ASSERT_EQ(h.p->begin_document(port_, &doc_), QF_OK);
    // 300 over 600 is 0 in integer division. begin_page accepts this, and each line is then
    // printed in a single pass.
    pageinfo pg = page(300, 300, 600, 600);
    channelset cs = channels(1, 1);
    ASSERT_EQ(h.p->begin_page(&pg, &cs), QF_OK);
    line_holder l({{1, 2}});
    EXPECT_EQ(h.p->print_line(&l.line), QF_OK);
    EXPECT_EQ(h.p->print_empty_line(), QF_OK);
    EXPECT_EQ(h.p->print_empty_line(), QF_OK);
    EXPECT_EQ(h.p->calls, (std::vector<std::string>{"document_start", "page_start", "line", "empty", "empty"}));
    EXPECT_EQ(h.p->end_page(), QF_OK);
    std::string log = env_->log();
    size_t first = log.find("z factors 0 x 0 below 1");
    ASSERT_NE(first, std::string::npos);
    // A second search from just after the first hit: the message is logged once, not again for
    // every line.
    EXPECT_EQ(log.find("z factors", first + 1), std::string::npos);

    // More y passes than the pass buffer table holds.
    pg = page(300, 300 * 17, 300, 300);
    // 5100 over 300 is 17 passes, one too many; 4800 over 300 is 16, the largest count accepted.
    // The refused call needs no end_page before the next begin_page.
    EXPECT_EQ(h.p->begin_page(&pg, &cs), QF_FAILED);
    pg = page(300, 300 * 16, 300, 300);
    ASSERT_EQ(h.p->begin_page(&pg, &cs), QF_OK);
    // Removes the page_start entry, so the count below consists of the blank line's 16 hook calls.
    h.p->calls.clear();
    EXPECT_EQ(h.p->print_empty_line(), QF_OK);
    EXPECT_EQ(h.p->calls.size(), 16u);
    EXPECT_EQ(h.p->end_page(), QF_OK);
    h.p->end_document();
}

TEST_F(PrinterTest, ZPassBuffersAreFreedWhenAllocationFails)
{
    printer_holder h;
    ASSERT_EQ(h.p->begin_document(port_, &doc_), QF_OK);
    // Counted after begin_document, so the command buffer is part of the base figure and any
    // difference comes from begin_page.
    int before = g_support->live_blocks();
    g_support->set_alloc_refusal([](uint32_t, const char *owner) {
        return std::strcmp(owner, "printer::alloc_temp_ditherchannels(passbuffer)") == 0;
    });
    pageinfo pg = page(300, 600, 300, 300);
    channelset cs = channels(3, 1);
    EXPECT_EQ(h.p->begin_page(&pg, &cs), QF_NO_MEMORY);
    EXPECT_NE(env_->log().find("printer_class::begin_page: could not alloc tempchannels"), std::string::npos);
    EXPECT_EQ(g_support->live_blocks(), before);
    // The one entry is document_start: the pass buffers are allocated before the page_start hook,
    // so a failure leaves the family without an opened page.
    EXPECT_TRUE(h.p->calls.size() == 1);
}

} // namespace
