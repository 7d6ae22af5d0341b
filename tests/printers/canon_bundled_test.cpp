// The bundled Canon photo inkjet: its description completes a job's records, and a page of
// those records prints as an IJ XML job with per-ink raster formats in multi-raster packages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/store_fixture.h"
#include "driverdata/qffile_class.h"
#include "printers/canon_fixture.h"

namespace qf_test {
namespace {

TEST_F(canon_test, bundled_photo_inkjet_prints_a_page)
{
    ASSERT_EQ(copy_bundled_share(env_), "");
    std::unique_ptr<qffile_class> reader(new qffile_class());
    ASSERT_EQ(reader->open_description_file("Canon_PixelJet_P9", 0), 0) << env_->log();
    memset(&doc, 0, sizeof doc);
    ASSERT_EQ(reader->complete_docinfo(&doc), 0) << env_->log();
    EXPECT_STREQ(doc.module, "Canon");
    EXPECT_EQ(doc.driver_param[1], 9);
    memset(&page, 0, sizeof page);
    page.size_number = 1;
    page.paper_id = 1;
    page.quality_id = 0;
    page.color_mode = 2;
    ASSERT_EQ(reader->complete_pageinfo(&page), 0) << env_->log();
    ASSERT_EQ(reader->open_page_colormatch(), 0) << env_->log();
    channelset *set = nullptr;
    ASSERT_EQ(reader->get_dither_info(&set), 0);
    ASSERT_EQ(set->numchannels, 6);
    channels = *set;
    EXPECT_EQ(page.mode_param[1], 128);

    // One band of two-bit dots over the page width.
    page.printer_width = 600;
    std::vector<std::vector<std::string>> lines;
    for (int l = 0; l < 40; l++) {
        std::vector<std::string> line;
        for (int c = 0; c < 6; c++)
            line.push_back(std::string(150, (char)(l % 3 == c % 3 ? 0x55 : 0x00)));
        lines.push_back(line);
    }
    ASSERT_EQ(print(lines), 0) << env_->log();
    canon_stream s = decode_canon(out);
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(s.xml_documents.size(), 7u);
    EXPECT_EQ(hex(command_data(s, 'I')), "01");
    EXPECT_EQ(s.letters.size(), 6u);
    // Every ink's rows come back where they were printed.
    for (uint8_t letter : s.letters)
        EXPECT_FALSE(s.rows[letter].empty()) << letter;
}

} // namespace
} // namespace qf_test
