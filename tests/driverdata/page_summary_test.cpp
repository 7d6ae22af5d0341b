// Tests of the readable summary of a completed page: the lines of one bundled Epson job and
// the cut of a buffer that is too small.
#include <gtest/gtest.h>

#include <string>

#include "driverdata/job_fixture.h"
#include "driverdata/page_summary.h"

namespace {

using qf_test::job_test;

// Completes a page of a bundled printer, opens its colour match data and checks the text that
// page_summary builds from the page and its channels. The channels are fetched after the colour
// match data is open, because they are derived from it. The expected pieces are searched one by
// one, so their order in the summary is not checked.
TEST_F(job_test, SummaryOfAnEpsonPage)
{
    ASSERT_EQ(reader->open_description_file("Epson_PhotoStudio_6C", 0), 0);
    ASSERT_EQ(reader->complete_docinfo(&doc), 0);
    auto p = page({4, 0, 0, 1, 1, 1});  // borderless A4, matte black, glossy, normal
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0) << env_->log();
    ASSERT_EQ(reader->open_page_colormatch(), 0) << env_->log();
    channelset *channels = nullptr;
    reader->get_dither_info(&channels);
    char text[2048];
    ASSERT_EQ(page_summary(reader->get_pageinfo(), channels, text, sizeof(text)), 0);
    const std::string s = text;
    const char *expected[] = {
        "Page size: A4 (borderless), 8508 x 11993 (borderless)\n",
        "Margins: left 0, right 0, top 0, bottom 0 (minimum 0, 0, 0, 0)\n",
        "Offset: 120, 100; scale 10000, 10000\n",
        "Cartridge: Matte Black (colour match file PS6C_MK)\n",
        "Paper: Premium Glossy Photo Paper (section 1, match glossy)\n",
        "Mode: Normal, Normal quality (quality 1), curves mk_720\n",
        "Resolution: application 720x720, printer 720x720, dither 720x720 dpi\n",
        "Setting A: Print Direction = Default\n",
        "Channels (6): Black as Matte Black (2 bit, 4 levels), Cyan (2 bit, 4 levels)",
    };
    for (const char *line : expected)
        EXPECT_NE(s.find(line), std::string::npos) << line << "\n" << s;

    // A buffer of 40 bytes holds 39 characters and the terminator; the cut text fills it
    // completely and the result becomes 1.
    char small[40];
    EXPECT_EQ(page_summary(reader->get_pageinfo(), channels, small, sizeof(small)), 1);
    EXPECT_EQ(std::string(small).size(), sizeof(small) - 1);
    // Without a page the result is also 1, and the text left from the call before must be replaced
    // by an empty string.
    EXPECT_EQ(page_summary(nullptr, nullptr, small, sizeof(small)), 1);
    EXPECT_STREQ(small, "");
}

} // namespace
