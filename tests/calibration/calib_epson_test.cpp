// The "calib" chart on the six-channel Epson printer at its lowest resolution (with two-bit dots
// of three drop sizes), decoded and replayed on a simulated head: each channel's row of
// drop-size levels prints, patch by patch, the drop sizes of the levels it names, from the
// smallest to the largest.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "calibration/cmmtarget.h"
#include "pipeline/page_fixture.h"
#include "printers/epson_decoder.h"
#include "printers/epson_head_sim.h"
#include "support/result_codes.h"

namespace {

class CalibEpsonTest : public page_test::PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // The draft mode's one-bit dots become the three drop sizes of the finer modes.
        const std::string path = env_->path("share/colors/PS6C_PK.qfm");
        std::string d = qf_test::read_file(path);
        const size_t mode = d.find("[pk_360]");
        const size_t bits = d.find("Bits=1\n", mode);
        ASSERT_NE(mode, std::string::npos);
        ASSERT_NE(bits, std::string::npos);
        d.replace(bits, 7, "Bits=2\nLevels=0,40,70,100\n");
        ASSERT_TRUE(qf_test::write_file(path, d));
    }
    // Prints the chart on an 8 in wide page of the height (1/1000 inch) and checks its rows.
    void level_rows_print_their_drop_sizes(int height);
};

// The chart on a page with room to spare below it, and on one whose foot comes soon after the
// last row (the head's last passes then reach no line still to come for a while).
TEST_F(CalibEpsonTest, LevelRowsPrintTheirDropSizes)
{
    for (int height : {6000, 4000}) {
        SCOPED_TRACE("page height " + std::to_string(height));
        out_.clear();
        level_rows_print_their_drop_sizes(height);
        if (HasFatalFailure())
            return;
    }
}

void CalibEpsonTest::level_rows_print_their_drop_sizes(int height)
{
    ASSERT_EQ(start("Epson_PhotoStudio_6C"), QF_OK) << env_->log();
    setup_page(1, 8000, height);
    std::unique_ptr<cmmtarget> engine(new cmmtarget(p_, nullptr));
    ASSERT_EQ(engine->print_page("calib", nullptr), QF_OK) << env_->log();
    const channelset set = p_->page_channels;
    const int dpi_x = p_->pageinfo_rec.printer_dpi_x, dpi_y = p_->pageinfo_rec.printer_dpi_y;
    ASSERT_EQ(finish(), QF_OK);
    ASSERT_EQ(dpi_x, 360);
    qf_test::epson_stream s = qf_test::decode_epson(out_);
    ASSERT_EQ(s.error, "");
    qf_test::epson_printed printed = qf_test::epson_simulate(s, 0, dpi_x, dpi_y, 8000 * dpi_x / 1000);
    ASSERT_EQ(printed.error, "");

    int rows = 0, y = 300;
    for (int c = 0; c < set.numchannels; c++) {
        y += 260;
        const int levels = set.channel[c].levels;
        if (levels < 3 || levels > 16)
            continue;
        SCOPED_TRACE("channel " + std::to_string(c));
        rows++;
        // Per patch the drop size printed most inside it (inset by 3 pixels).
        std::vector<int> drops;
        for (int j = 0; j < 16; j++) {
            std::map<int, int> count;
            const int x0 = (835 + 400 * j) * dpi_x / 1000 + 3, x1 = (835 + 400 * j + 365) * dpi_x / 1000 - 3;
            const int y0 = y * dpi_y / 1000 + 3, y1 = (y + 250) * dpi_y / 1000 - 3;
            for (int line = y0; line < y1; line++) {
                auto it = printed.dots.find({set.channel[c].id, line});
                if (it == printed.dots.end())
                    continue;
                for (int x = x0; x < x1 && x < int(it->second.size()); x++)
                    if (it->second[size_t(x)])
                        count[it->second[size_t(x)]]++;
            }
            int best = 0, most = 0;
            for (const auto &k : count)
                if (k.second > most) {
                    best = k.first;
                    most = k.second;
                }
            drops.push_back(best);
        }
        // Level 0 prints nothing; the sizes then rise with the level and reach the largest.
        std::set<int> sizes;
        for (int j = 0; j < 16; j++) {
            const int level = j * levels / 16;
            if (level == 0) {
                EXPECT_EQ(drops[size_t(j)], 0) << j;
            } else {
                EXPECT_GT(drops[size_t(j)], 0) << j;
            }
            if (j > 0) {
                EXPECT_GE(drops[size_t(j)], drops[size_t(j - 1)]) << j;
            }
            sizes.insert(drops[size_t(j)]);
        }
        EXPECT_EQ(int(sizes.size()), levels) << "drop sizes of the row";
        y += 260;
    }
    EXPECT_GT(rows, 0);
}

} // namespace
