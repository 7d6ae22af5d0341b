// The line flags and input modes the raw-ink charts and the screen pages hand the driver, as a
// recording driver receives them on a small whole page.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "calibration/chart_fixture.h"
#include "support/result_codes.h"

namespace {

int page_step_ok(pdrive_class *, void *, int)
{
    return QF_OK;
}

class ChartFlagsTest : public chart_test::ChartTest {
protected:
    // A letter page at 20 dpi (170 x 220 pixels) with K, C, M, Y channels.
    void make()
    {
        make_engine(8500, 11000, 4);
        pageinfo &p = driver_->pageinfo_rec;
        p.dither_dpi_x = p.dither_dpi_y = 20;
        p.image_width = 170;
        p.image_height = p.raster_height = 220;
        for (int c = 0; c < 4; c++)
            driver_->page_channels.channel[c].id = uint8_t(4 + c);
        engine_->set_page_sink(page_step_ok, nullptr);
    }
    void TearDown() override
    {
        reset();
        chart_test::ChartTest::TearDown();
    }
    void reset()
    {
        delete engine_;
        if (driver_)
            driver_->end_access();
        delete driver_;
        engine_ = nullptr;
        driver_ = nullptr;
        rec_ = chart_test::recorder();
    }
    // The flags of every raw line, together.
    uint32_t raw_flags() const
    {
        uint32_t flags = 0;
        for (const chart_test::request &q : rec_.requests)
            if (q.command & TARGET_FLAG_RAW)
                flags |= q.command & (TARGET_FLAG_DITHER | TARGET_FLAG_CURVE);
        return flags;
    }
};

// Test variants pass their values through the channel curves (0x2000), the drop-size ramps of
// "calib" switch the dither (0x4000), the measurement variants use neither.
TEST_F(ChartFlagsTest, RawChartsFlagTheirLinesAndSetTheirInputMode)
{
    struct flag_case {
        const char *command;
        uint32_t flags;
        int input_mode;
    };
    const flag_case cases[] = {
        {"linear", 0, 81},
        {"prelinear", 0, 81},
        {"lintest", TARGET_FLAG_CURVE, 65},
        {"prelintest", TARGET_FLAG_CURVE, 65},
        {"calib", TARGET_FLAG_DITHER, 65},
        {"hplinear", 0, 81},
        {"hplintest", TARGET_FLAG_CURVE, 65},
        {"hplinear9180", 0, 81},
        {"hplintest9180", TARGET_FLAG_CURVE, 65},
        {"lingrey", TARGET_FLAG_CURVE, 65},
    };
    for (const flag_case &c : cases) {
        SCOPED_TRACE(c.command);
        reset();
        make();
        chart_info info;
        std::memset(&info, 0, sizeof(info));
        ASSERT_EQ(engine_->print_page(c.command, &info), QF_OK) << env_->log();
        EXPECT_EQ(driver_->get_cmyk_input(), c.input_mode);
        EXPECT_EQ(raw_flags(), c.flags);
        int raw = 0;
        for (const chart_test::request &q : rec_.requests)
            raw += (q.command & TARGET_FLAG_RAW) != 0;
        EXPECT_GT(raw, 0);
    }
}

// The screen pages send ink lines without raw values, in input mode 129.
TEST_F(ChartFlagsTest, ScreenPagesSendInkLinesInInputMode129)
{
    std::filesystem::create_directories(env_->path("share/dump"));
    for (const char *name : {"screen-brightness-test.pcx", "screen-calibration-test.pcx", "screen-density-test.pcx"})
        ASSERT_TRUE(qf_test::write_file(env_->path(std::string("share/dump/") + name),
                                        qf_test::read_file(std::string(QF_TEST_DATA_DIR) + "/share/dump/" + name)));
    for (const char *command : {"screenbrightness", "screencalibration", "screeninkvolume"}) {
        SCOPED_TRACE(command);
        reset();
        make();
        ASSERT_EQ(engine_->print_page(command, nullptr), QF_OK) << env_->log();
        EXPECT_EQ(driver_->get_cmyk_input(), 129);
        int ink = 0;
        for (const chart_test::request &q : rec_.requests) {
            EXPECT_EQ(q.command & TARGET_FLAG_RAW, 0u);
            ink += (q.command & 0xFF) == TARGET_FORMAT_INK;
        }
        EXPECT_GT(ink, 100);
    }
}

} // namespace
