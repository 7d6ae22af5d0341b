// A DTF page through the page loop: the choke holds lines while it shapes the white channel,
// and the page keeps every line where it was sent, empty lines included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/page_fixture.h"

namespace {

using page_test::PageTest;

class DtfPageTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // The image description's 150 dpi mode prints its cyan channel as the DTF white.
        const std::string match = env_->path("share/colors/IMG.qfm");
        ASSERT_TRUE(qf_test::write_file(match, qf_test::read_file(match) +
                                                   "\n[image_dtf]\nChannels=C,M,Y\nGamma=100\nBits=8\n"
                                                   "Dtf_Channels=C\n"));
        const std::string descr = env_->path("share/printers/Image_TIFF.qfp");
        std::string d = qf_test::read_file(descr);
        const size_t at = d.find("Curves=image_150");
        ASSERT_NE(at, std::string::npos);
        d.replace(at, 16, "Curves=image_dtf");
        ASSERT_TRUE(qf_test::write_file(descr, d));
    }
    // One page of 40 x 30 pixels: two blocks of dark lines with empty lines around them.
    std::string page(int choke)
    {
        out_.clear();
        widths_.clear();
        EXPECT_EQ(start("Image_TIFF"), QF_OK);
        p_->pageinfo_rec.choke = choke;
        p_->pageinfo_rec.dtf_mask_mode = 4;   // white under every inked pixel
        EXPECT_EQ(open_page(1, 267, 200), QF_OK) << env_->log();
        std::string dark;
        for (int i = 0; i < 20; i++)
            dark += std::string("\x00\x28\x3c\x50", 4);
        EXPECT_EQ(send(5, nullptr, 0, 0, 6), QF_OK);
        EXPECT_EQ(send(1, dark.data(), 20, 20, 8, 10), QF_OK);
        EXPECT_EQ(send(5, nullptr, 0, 0, 4), QF_OK);
        EXPECT_EQ(send(1, dark.data(), 20, 20, 6, 10), QF_OK);
        EXPECT_EQ(p_->end_page(), QF_OK);
        EXPECT_EQ(finish(), QF_OK);
        auto pages = tiff_pages();
        EXPECT_EQ(pages.size(), 1u);
        return pages.empty() ? std::string() : pages[0];
    }
};

TEST_F(DtfPageTest, ChokeShapesOnlyTheWhiteChannel)
{
    const std::string plain = page(0);
    ASSERT_EQ(plain.size(), size_t(40 * 30 * 3));
    for (int choke : {-10, 10}) {
        SCOPED_TRACE(choke);
        const std::string shaped = page(choke);
        ASSERT_EQ(shaped.size(), plain.size());
        EXPECT_NE(env_->log().find("Choke="), std::string::npos);
        int changed = 0;
        for (size_t i = 0; i < plain.size(); i++) {
            if (i % 3 == 0)
                changed += plain[i] != shaped[i];
            else
                ASSERT_EQ(plain[i], shaped[i]) << "pixel " << i / 3;   // magenta and yellow stay
        }
        EXPECT_GT(changed, 0);
        // The white spreads past the blocks (and so reaches lines the page left empty) or
        // shrinks inside them.
        auto white_at = [&](const std::string &pg, int y, int x) { return uint8_t(pg[size_t((y * 40 + x) * 3)]) != 255; };
        EXPECT_FALSE(white_at(plain, 5, 20));
        EXPECT_TRUE(white_at(plain, 6, 10));
        EXPECT_EQ(white_at(shaped, 5, 20), choke > 0);
        EXPECT_EQ(white_at(shaped, 6, 10), choke > 0);
    }
}

} // namespace
