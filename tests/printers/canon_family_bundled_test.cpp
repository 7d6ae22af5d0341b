// The bundled Canon-family printers: each description completes a job's records through the
// driver data reader, its module builds the family's printer object, and a small page prints.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/page_colour_data.h"
#include "common/store_fixture.h"
#include "common/test_env.h"
#include "driverdata/qffile_class.h"
#include "pipeline/port_class.h"
#include "pipeline/printer_modules.h"
#include "pipeline/table_class.h"
#include "printers/canonl/garo_class.h"

namespace qf_test {
namespace {

// Takes bundled descriptions through the data reader and prints a small contone page with the
// printer object their module creates, the port's callback appending the stream to a string. The
// reader is asked for the job record, then the page record, then the colour match and the
// channels, and the printer gets these records only once they are complete. A second test loads
// the same kind of data into a colour table and compares converted black and white with the two
// ends of each channel's curve.
int collect(const void *data, uint32_t length, void *user, int)
{
    static_cast<std::string *>(user)->append(static_cast<const char *>(data), length);
    return 0;
}

struct bundled_case {
    const char *description;
    int32_t quality;
    const char *module;
    int bits;               // bits of the contone channels
    const char *starts;     // first bytes of the stream
    size_t starts_len;
};

TEST_F(env_test, bundled_canon_family_printers_print_a_page)
{
    ASSERT_EQ(copy_bundled_share(env_), "");
    const bundled_case cases[] = {
        {"Canon_PhotoCard_1", 0, "SELPHY", 8, "\x0f\x00\x00\x40", 4},
        {"Canon_PhotoCard_1", 1, "SELPHY", 16, "\x0f\x00\x00\x40", 4},
        {"Canon_PhotoCard_1", 2, "SELPHY", 8, "\x0f\x00\x00\x40", 4},
        {"Canon_PosterJet_L2", 0, "CanonL", 8, "<?xml", 5},
        {"Canon_PosterJet_L2", 1, "CanonL", 16, "<?xml", 5},
    };
    for (const bundled_case &c : cases) {
        SCOPED_TRACE(std::string(c.description) + " quality " + std::to_string(c.quality));
        std::unique_ptr<qffile_class> reader(new qffile_class());
        ASSERT_EQ(reader->open_description_file(c.description, 0), 0) << env_->log();
        docinfo doc;
        memset(&doc, 0, sizeof doc);
        ASSERT_EQ(reader->complete_docinfo(&doc), 0) << env_->log();
        EXPECT_STREQ(doc.module, c.module);
        pageinfo page;
        memset(&page, 0, sizeof page);
        page.size_number = 1;
        page.quality_id = c.quality;
        page.color_mode = 2;
        ASSERT_EQ(reader->complete_pageinfo(&page), 0) << env_->log();
        ASSERT_EQ(reader->open_page_colormatch(), 0) << env_->log();
        channelset *set = nullptr;
        ASSERT_EQ(reader->get_dither_info(&set), 0);
        ASSERT_EQ(set->numchannels, 3);
        EXPECT_EQ(set->channel[0].bits, c.bits);
        // The set is copied by value, so begin_page gets a pointer to the test's own record and
        // not to the one the reader handed out.
        channelset channels = *set;

        const printer_module *m = find_printer_module(doc.module);
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->create, nullptr);
        std::unique_ptr<printer_class> printer(m->create());
        ASSERT_NE(printer, nullptr);
        std::string out;
        port_class *port = new port_class();
        ASSERT_EQ(port->open_callback(collect, &out), 0);
        page.dither_dpi_x = page.printer_dpi_x;
        page.dither_dpi_y = page.printer_dpi_y;
        // The completed page is cut down to 32 dots by 8 rows; the line length and the print_line
        // loop below have to agree with these two numbers.
        page.printer_width = 32;
        page.printer_height = 8;
        // 32 samples take 32 bytes at 8 bits and 64 bytes at 16. Since each byte is 0x40, a 16-bit
        // sample is 0x4040 in either byte order.
        std::string line((size_t)(32 * c.bits / 8), '\x40');
        ditheredline d;
        memset(&d, 0, sizeof d);
        d.count = 3;
        // The three channels point at one shared buffer, so line must stay unchanged until the
        // last print_line.
        for (int ch = 0; ch < 3; ch++) {
            d.channel[ch].len = (uint32_t)line.size();
            d.channel[ch].data = (uint8_t *)line.data();
        }
        ASSERT_EQ(printer->begin_document(port, &doc), 0);
        ASSERT_EQ(printer->begin_page(&page, &channels), 0) << env_->log();
        for (int y = 0; y < 8; y++)
            ASSERT_EQ(printer->print_line(&d), 0);
        ASSERT_EQ(printer->end_page(), 0) << env_->log();
        ASSERT_EQ(printer->end_document(), 0);
        EXPECT_EQ(port->close(), 0);
        delete port;
        // The expected bytes may hold zeros, so their length is stored beside them; as a plain C
        // string 0f 00 00 40 would end after its first byte.
        EXPECT_EQ(out.substr(0, c.starts_len), std::string(c.starts, c.starts_len));
        EXPECT_GT(out.size(), 96u);
    }
}

TEST_F(env_test, bundled_contone_printers_print_rgb_black_at_full_coverage)
{
    // These ink sets have no black ink: RGB black is all of C, M and Y, white none of them.
    ASSERT_EQ(copy_bundled_share(env_), "");
    const struct {
        const char *description;
        int32_t quality;
    } cases[] = {{"Canon_PhotoCard_1", 0}, {"Canon_PhotoCard_1", 2}, {"Canon_PosterJet_L2", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.description) + " quality " + std::to_string(c.quality));
        std::unique_ptr<qffile_class> reader(new qffile_class());
        pageinfo page;
        memset(&page, 0, sizeof page);
        page.size_number = 1;
        page.quality_id = c.quality;
        page.color_mode = 2;
        matchtable *match = nullptr;
        channelcurves *curves = nullptr;
        ASSERT_EQ(read_page_colour_data(reader.get(), c.description, &page, &match, &curves), 0)
            << env_->log();
        std::unique_ptr<table_class> table(new table_class());
        ASSERT_EQ(table->set_table(match, 0), 0) << env_->log();
        ASSERT_EQ(table->set_curves(curves), 0) << env_->log();
        ASSERT_EQ(table->get_numchannels(), 3);
        // Matched through the colour engine, the grid holds inks: RGB black is the top of
        // each channel's curve (full C, M and Y), white its low end (within 1 %).
        const uint8_t black[4] = {0, 0, 0, 0}, white[4] = {0, 255, 255, 255};
        uint16_t dark[12] = {0}, light[12] = {0};
        // Byte 0 is zero in both inputs; black and white differ in bytes 1 to 3 only.
        table->convert(black, dark);
        table->convert(white, light);
        for (int ch = 0; ch < 3; ch++) {
            const uint16_t *curve = table->get_gamma_tables()[ch];
            // A flat curve would satisfy both bounds below with the same value for black and
            // white, so the ends must first lie more than 1000 apart.
            ASSERT_GT(curve[4095], curve[0] + 1000) << ch;
            // Integer arithmetic rounds down: for a top of 65535 black must reach 64879, and white
            // may lie at most 655 above the low end.
            EXPECT_GE(dark[ch], curve[4095] * 99 / 100) << ch;
            EXPECT_LE(light[ch], curve[0] + curve[4095] / 100) << ch;
        }
        // The table is ended before the reader closes the colour match through which its match
        // table and curves were read.
        table->end_page();
        reader->close_colormatch();
    }
}

} // namespace
} // namespace qf_test
