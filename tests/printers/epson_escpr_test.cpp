// Tests of Epson ESC/P-R pages: the page settings, RGB lines rebuilt from the stream at 8 and
// 16 bits, run and raw lines, duplex documents and fields that do not fit their 16 bits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "epson_decoder.h"
#include "printer_stream_fixture.h"
#include "printers/epson_class.h"

namespace qf_test {
namespace {

using lines_t = std::vector<std::vector<std::string>>;

// Prints made-up RGB lines through epson_class and decodes the stream again to compare command
// order, page settings and pixels with the input. SetUp() describes a small 8-bit page of three
// channels, and each test changes only what it needs before calling print(). Samples are ink
// amounts, so the expected RGB is the inverted input. A test that prints twice runs TearDown() and
// SetUp() in between, which puts back the default settings, so its changes must be made again
// afterwards.
std::string be16s(int v)
{
    return std::string{(char)((v >> 8) & 0xFF), (char)(v & 0xFF)};
}

// Built from two halves, high one first: 648 becomes 00 00 02 88.
std::string be32s(int v)
{
    return be16s(v >> 16) + be16s(v & 0xFFFF);
}

// The same 16-bit samples for the three channels of a line.
std::vector<std::string> line16(const std::vector<uint16_t> &samples)
{
    std::string d(samples.size() * 2, '\0');
    std::memcpy(&d[0], samples.data(), d.size());
    return {d, d, d};
}

class EpsonEscpr : public printer_stream_test<epson_class> {
protected:
    void SetUp() override
    {
        printer_stream_test<epson_class>::SetUp();
        std::strcpy(doc.module, "Epson");
        std::strcpy(doc.id, "ET2800");
        doc.driver_param[0] = 22;
        page.color_mode = 2;
        page.printer_dpi_x = page.dither_dpi_x = 360;
        page.printer_dpi_y = page.dither_dpi_y = 360;
        // Pixels in a line, so 8-bit test lines hold 300 bytes a channel.
        page.printer_width = 300;
        // Page sizes and margins are in thousandths of an inch: 2000 is 720 dots at 360 dpi, and a
        // margin of 100 is 36. The height less both margins gives 1800 * 360 / 1000 = 648 lines.
        page.width = 2000;
        page.height = 2000;
        page.margin_left = page.margin_right = page.margin_top = page.margin_bottom = 100;
        page.min_margin_left = page.min_margin_right = 100;
        page.min_margin_top = page.min_margin_bottom = 100;
        page.cartridge_param[0] = page.cartridge_param[2] = 1;
        page.cartridge_param[1] = page.cartridge_param[3] = 360;
        page.paper_param[0] = 11;
        page.size_param[0] = 4;
        channels.numchannels = 3;
        for (int c = 0; c < 3; c++) {
            channels.channel[c].id = (uint8_t)(5 + c);
            channels.channel[c].bits = 8;
            channels.channel[c].planes = 1;
        }
    }
    // Must follow SetUp(), which sets the channels to 8 bits.
    void sixteen()
    {
        for (int c = 0; c < 3; c++)
            channels.channel[c].bits = 16;
    }
    std::vector<std::string> names(const epson_stream &s)
    {
        std::vector<std::string> n;
        for (const escpr_command &c : s.escpr_commands)
            n.push_back(c.name);
        return n;
    }
};

TEST_F(EpsonEscpr, PageSettingsAndDocumentEnd)
{
    ASSERT_EQ(print({{std::string(300, 'a'), std::string(300, 'b'), std::string(300, 'c')}}), 0)
        << env_->log();
    epson_stream s = decode_epson(out);
    ASSERT_EQ(s.error, "");
    EXPECT_TRUE(s.escpr);
    const std::vector<std::string> order = {"setq", "setm", "chku", "setj", "sttp",
                                            "setq", "dsnd", "endp", "endj"};
    EXPECT_EQ(names(s), order);
    EXPECT_EQ(s.escpr_commands[0].data, std::string("\x0b\0\0\0\0\0\0\0\0", 9));
    EXPECT_EQ(s.escpr_commands[1].data, std::string("\x04\0\0\x63\0\0\0", 7));
    EXPECT_EQ(s.escpr_commands[2].data, std::string("\x01\0", 2));
    // page 2000 x 2000 at 360 dpi, margins 0.1 inch, 300 pixels, 648 lines
    EXPECT_EQ(s.escpr_commands[3].data, be32s(720) + be32s(720) + be16s(36) + be16s(36) +
                                            be32s(300) + be32s(648) + std::string("\0\1", 2));
    EXPECT_EQ(s.escpr_commands[5].data, std::string("\0\0\x06\0\xdc\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(s.escpr_commands[7].data, std::string("\0", 1));
    // Each channel comes back inverted: 'a' is 97, so red is 158.
    EXPECT_EQ(s.rgb[0], std::string(300 * 3, '\0').replace(0, 900, [] {
        std::string p;
        for (int i = 0; i < 300; i++)
            p += std::string{(char)(255 - 'a'), (char)(255 - 'b'), (char)(255 - 'c')};
        return p;
    }()));
    // the remote-mode document end follows the job end
    EXPECT_EQ(s.remote.back(), (std::vector<std::string>{"LD", std::string("JE\0", 3)}));
}

TEST_F(EpsonEscpr, LinesComeBackFromTheStream)
{
    // 8 bits: runs, literals and blank lines; every line equals the inverted input
    lines_t lines;
    for (int l = 0; l < 24; l++) {
        if (l % 5 == 4) {
            lines.push_back({});
            continue;
        }
        std::vector<std::string> line(3, std::string(300, '\0'));
        // Each line has three parts: 100 equal pixels for a long run, 100 changing ones for
        // literals, then groups of equal pixels about three long, which switch often between the
        // two.
        for (int x = 0; x < 300; x++)
            for (int c = 0; c < 3; c++)
                line[(size_t)c][(size_t)x] =
                    (char)(x < 100 ? 40 * c + l : x < 200 ? (x * 7 + c * 13 + l) & 0xFF : (x / 3) & 0xFF);
        lines.push_back(line);
    }
    ASSERT_EQ(print(lines), 0) << env_->log();
    epson_stream s = decode_epson(out);
    ASSERT_EQ(s.error, "");
    for (size_t l = 0; l < lines.size(); l++) {
        SCOPED_TRACE(l);
        if (lines[l].empty()) {
            // A blank line must send no dsnd at all. count() is used because the [] operator would
            // add the missing line to the map.
            EXPECT_EQ(s.rgb.count((int)l), 0u);
            continue;
        }
        std::string want;
        for (int x = 0; x < 300; x++)
            for (int c = 0; c < 3; c++)
                want += (char)(255 - (uint8_t)lines[l][(size_t)c][(size_t)x]);
        EXPECT_EQ(s.rgb[(int)l], want);
    }

    // 16 bits: within the step of the 8 x 8 matrix
    TearDown();
    SetUp();
    sixteen();
    std::vector<uint16_t> samples(300);
    // The ramp ends at 299 * 218 + 7 = 65189, so it covers nearly the whole range without
    // wrapping.
    for (int x = 0; x < 300; x++)
        samples[(size_t)x] = (uint16_t)(x * 218 + 7);
    ASSERT_EQ(print({line16(samples), line16(samples)}), 0) << env_->log();
    s = decode_epson(out);
    ASSERT_EQ(s.error, "");
    for (int l = 0; l < 2; l++)
        for (int x = 0; x < 300; x++) {
            const int got = (uint8_t)s.rgb[l][(size_t)(3 * x)];
            const int exact = 255 - samples[(size_t)x] / 256;
            // Dithering to 8 bits may add one step of ink: sample 21807 at x 100 gives 255 - 85 =
            // 170, and 169 is accepted too.
            EXPECT_TRUE(got == exact || got == exact - 1) << l << "," << x << ": " << got;
        }
}

TEST_F(EpsonEscpr, RunAndRawLines)
{
    // a 16-bit line of 0 becomes white runs of 129 pixels; distinct pixels go raw
    sixteen();
    std::vector<uint16_t> varied(300);
    // Even pixels start from 1000 and odd ones from 40000, so neighbours stay far apart even after
    // dithering and no run can form.
    for (int x = 0; x < 300; x++)
        varied[(size_t)x] = (uint16_t)((x % 2 ? 40000 : 1000) + x * 8);
    ASSERT_EQ(print({line16(std::vector<uint16_t>(300, 0)), line16(varied)}), 0) << env_->log();
    epson_stream s = decode_epson(out);
    ASSERT_EQ(s.error, "");
    std::vector<const escpr_command *> dsnd;
    for (const escpr_command &c : s.escpr_commands)
        if (c.name == "dsnd")
            dsnd.push_back(&c);
    ASSERT_EQ(dsnd.size(), 2u);
    EXPECT_EQ(dsnd[0]->data, be16s(0) + be16s(0) + std::string("\x01", 1) + be16s(12));
    // The data starts 11 bytes after the name begins: four for the name and seven for the dsnd
    // header. It is read from the raw output because the decoder keeps only the header.
    const size_t at = out.find("dsnd");
    // Header 0x80 is a run of 129 pixels and 0xd7, which is -41, a run of 42: 129 + 129 + 42 =
    // 300. Three groups of four bytes make the length 12 checked above.
    EXPECT_EQ(out.substr(at + 11, 12), std::string("\x80\xff\xff\xff\x80\xff\xff\xff\xd7\xff\xff\xff"));
    EXPECT_EQ(s.rgb[0], std::string(900, '\xff'));
    EXPECT_EQ(dsnd[1]->data, be16s(0) + be16s(1) + std::string("\0", 1) + be16s(900));
}

TEST_F(EpsonEscpr, OddDuplexDocumentsGetABlankBackPage)
{
    doc.duplex_param[0] = 1;
    ASSERT_EQ(print({{std::string(300, 'a'), std::string(300, 'b'), std::string(300, 'c')}}, 3),
              0)
        << env_->log();
    epson_stream s = decode_epson(out);
    ASSERT_EQ(s.error, "");
    // Pages are counted at their end commands, so the blank back must be sent as a full page of
    // its own.
    EXPECT_EQ(s.pages, 4);
}

TEST_F(EpsonEscpr, FieldsPastSixteenBitsFailTheLine)
{
    // a raw line longer than 65535 bytes
    page.printer_width = 22000;
    // 22000 pixels at 360 dpi take about 61111 thousandths of an inch, so the line fits between
    // the margins and only its byte count is too large.
    page.width = 62000;
    std::string varied(22000, '\0');
    // The top bit flips from pixel to pixel, so there are no runs to shorten the line, and 22000 *
    // 3 = 66000 bytes do not fit the length field.
    for (int x = 0; x < 22000; x++)
        varied[(size_t)x] = (char)(x % 2 ? x & 0x7F : 0x80 | (x & 0x7F));
    EXPECT_EQ(print({{varied, varied, varied}}), -999);
    EXPECT_NE(env_->log().find("past 16 bits"), std::string::npos) << env_->log();

    // a line below line 65535
    TearDown();
    SetUp();
    // Leaves room for (200000 - 200) * 360 / 1000 = 71928 lines, so the line under test still lies
    // on the page.
    page.height = 200000;
    // The empty lines take numbers 0 to 65535, which makes the printed one 65536, the first that
    // 16 bits cannot hold.
    lines_t lines(65536);
    lines.push_back({std::string(300, 'a'), std::string(300, 'b'), std::string(300, 'c')});
    EXPECT_EQ(print(lines), -999);
    EXPECT_NE(env_->log().find("past 16 bits"), std::string::npos);
}

} // namespace
} // namespace qf_test
