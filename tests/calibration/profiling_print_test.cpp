// Profiling charts printed by real drivers: the image-file printer's four-channel TIFF read
// back with libtiff (patch values and the chart-number column), and the six-channel Epson
// printer's stream decoded into dots per channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "calibration/chart_printers.h"
#include "calibration/cmmtarget.h"
#include "calibration/profile_tables.h"
#include "pipeline/page_fixture.h"
#include "printers/epson_decoder.h"
#include "printers/epson_head_sim.h"
#include "printers/pcl_decoder.h"
#include "support/result_codes.h"

namespace {

// TIFF samples are C, M, Y, K: channel c is sample (c + 3) % 4.
int sample_of(int channel)
{
    return (channel + 3) % 4;
}

const int chart_greys[4] = {0, 32, 96, 255};

struct tiff_page {
    int width = 0, height = 0, samples = 0;
    std::string data;
    int at(int x, int y, int s) const { return uint8_t(data[size_t((y * width + x) * samples + s)]); }
};

class ProfilingPrintTest : public page_test::PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // The image printer at 72 dpi with K, C, M, Y channels.
        ASSERT_TRUE(chart_printers::add_image_curves(*env_, chart_printers::kcmy_curves));
        ASSERT_TRUE(chart_printers::add_image_printer(*env_, "Chart_kcmy_72", 72, "chart_kcmy"));
        std::memset(&info_, 0, sizeof(info_));
    }
    // Prints the chart of command on a page of width x height (1/1000 inch).
    tiff_page print(const char *command, int width, int height)
    {
        tiff_page img;
        out_.clear();
        widths_.clear();
        EXPECT_EQ(start("Chart_kcmy_72"), QF_OK) << env_->log();
        setup_page(1, width, height);
        cmmtarget *engine = new cmmtarget(p_, nullptr);
        EXPECT_EQ(engine->print_page(command, &info_), QF_OK) << env_->log();
        channels_ = p_->page_channels.numchannels;
        ink_set_ = p_->page_channels.channelformat;
        delete engine;
        EXPECT_EQ(finish(), QF_OK);
        auto pages = tiff_pages();
        if (pages.size() != 1 || widths_.empty())
            return img;
        img.width = widths_[0];
        img.data = pages[0];
        img.height = int(int64_t(height) * 72 / 1000);
        img.samples = img.height && img.width ? int(img.data.size() / size_t(img.width * img.height)) : 0;
        return img;
    }
    // What the driver prints for each raw value 0..255 of each channel, set up as the charts
    // set up their pages: per channel the 256 sample values; a fifth row holds the black
    // samples of the chart number's grey levels 0, 32, 96 and 255.
    std::vector<std::vector<int>> raw_transfer()
    {
        out_.clear();
        widths_.clear();
        std::vector<std::vector<int>> transfer(5, std::vector<int>(256, -1));
        EXPECT_EQ(start("Chart_kcmy_72"), QF_OK) << env_->log();
        setup_page(1, 8000, 2200);
        p_->set_cmyk_input(65);
        p_->set_table_override(250);
        EXPECT_EQ(p_->begin_page(), QF_OK) << env_->log();
        cmmtarget *engine = new cmmtarget(p_, nullptr);
        engine->ink_direct = 1;
        for (int c = 0; c < 4; c++)
            for (int v = 1; v < 256; v++)
                engine->add_rect((v % 64) * 120, (c * 4 + v / 64) * 120, 100, 100, 6, c, v, 0, 0);
        for (int g = 0; g < 4; g++)
            engine->add_rect(g * 120, 16 * 120, 100, 100, 2, 0, 0, 0, chart_greys[g]);
        EXPECT_EQ(engine->output_page(), QF_OK);
        EXPECT_EQ(p_->end_page(), QF_OK);
        delete engine;
        EXPECT_EQ(finish(), QF_OK);
        auto pages = tiff_pages();
        if (pages.size() != 1 || widths_.empty())
            return transfer;
        const int width = widths_[0];
        for (int g = 0; g < 4; g++)
            transfer[4][size_t(g)] = uint8_t(pages[0][size_t((((16 * 120 + 50) * 72 / 1000) * width + (g * 120 + 50) * 72 / 1000) * 4 +
                                                           sample_of(0))]);
        for (int c = 0; c < 4; c++) {
            transfer[size_t(c)][0] = 0;
            for (int v = 1; v < 256; v++) {
                const int x = ((v % 64) * 120 + 50) * 72 / 1000, y = ((c * 4 + v / 64) * 120 + 50) * 72 / 1000;
                transfer[size_t(c)][size_t(v)] = uint8_t(pages[0][size_t((y * width + x) * 4 + sample_of(c))]);
            }
        }
        return transfer;
    }
    chart_info info_;
    int channels_ = 0, ink_set_ = 0;
};

// A full-page chart on the four-channel image printer: at each patch centre every channel
// holds what the driver prints for the separated raw value of the patch, and the
// chart-number column decodes back to the order number.
TEST_F(ProfilingPrintTest, FullPageChartCarriesSeparatedPatchesAndChartNumber)
{
    struct order_case {
        const char *order;
        int number;
    };
    const std::vector<std::vector<int>> transfer = raw_transfer();
    ASSERT_EQ(transfer[3][255] > 200, true) << env_->log();
    for (const order_case &oc : {order_case{"AB-12", 120000}, {"", 0}}) {
        SCOPED_TRACE(oc.order);
        std::memset(&info_, 0, sizeof(info_));
        std::strcpy(info_.order_number, oc.order);
        const tiff_page img = print("qfprofile", 8500, 11000);
        ASSERT_EQ(img.samples, 4) << env_->log();
        ASSERT_EQ(channels_, 4);
        EXPECT_EQ(info_.ink_limit, 250);

        // The same separation on a stand-in of the page's channel set.
        const profile_patch_table *t = find_profile_table(ink_set_ == 13 ? "8" : "4");
        ASSERT_NE(t, nullptr);
        cmmtarget reference(nullptr, nullptr);
        channelset set;
        std::memset(&set, 0, sizeof(set));
        set.numchannels = 4;
        set.channelformat = uint16_t(ink_set_);
        int main_inks = 4;
        reference.setup_separation(set, nullptr, 250, &main_inks);
        const int n = t->per_column, columns = (t->count + n - 1) / n;
        int checked = 0;
        for (int j = 0; j < columns; j++)
            for (int i = 0; i < n; i++) {
                const int index = j * n + i;
                if (index >= t->count)
                    break;
                multichannel_ink ink;
                std::memset(&ink, 0, sizeof(ink));
                for (int k = 0; k < 6; k++)
                    ink.ink[k] = t->rows[index][k];
                ink.ink[CMM_INK_LK] = t->rows[index][PROFILE_EXTRA];
                int32_t out[TARGET_SEPARATION_CHANNELS];
                reference.separate_patch(&ink, t->rows[index][PROFILE_EXTRA], 250, main_inks, out);
                const int x = (500 + 236 * j + 118) * 72 / 1000, y = (2247 + 236 * i + 118) * 72 / 1000;
                for (int c = 0; c < 4; c++) {
                    const int want = transfer[size_t(c)][size_t(cmmtarget::clip_ink(out[c]))];
                    EXPECT_EQ(img.at(x, y, sample_of(c)), want)
                        << "column " << j << " patch " << i << " channel " << c;
                }
                checked++;
            }
        EXPECT_EQ(checked, t->count);

        // Chart number: the even positions up to 22 are grey on black (K) only, in the
        // driver's black for the grey levels 0, 32, 96 and 255.
        const int greys[4] = {transfer[4][0], transfer[4][1], transfer[4][2], transfer[4][3]};
        EXPECT_LT(greys[0], greys[1]);
        EXPECT_LT(greys[1], greys[2]);
        EXPECT_LT(greys[2], greys[3]);
        const int xc = (500 + 236 * columns + 118) * 72 / 1000;
        auto grey_at = [&](int position) {
            const int y = (2247 + 236 * position + 118) * 72 / 1000;
            const int k = img.at(xc, y, sample_of(0));
            int best = 0;
            for (int v = 1; v < 4; v++)
                if (std::abs(greys[v] - k) < std::abs(greys[best] - k))
                    best = v;
            EXPECT_EQ(greys[best], k) << "position " << position;
            for (int c = 1; c < 4; c++)
                EXPECT_EQ(img.at(xc, y, sample_of(c)), 0) << "position " << position;
            return best;
        };
        int decoded = 0;
        for (int k = 0; k < 11; k++)
            decoded |= grey_at(22 - 2 * k) << (2 * k);
        EXPECT_EQ(decoded, oc.number);
        EXPECT_EQ(grey_at(0), 2);   // 96
        // The ink wedge at the odd positions: full black at the last position.
        EXPECT_GE(img.at(xc, (2247 + 236 * (n - 1) + 118) * 72 / 1000, sample_of(0)), 250);
    }
}

// A CD chart on the same printer: the disc's rows hold the CD table's patches (white ones
// empty), the first patch in the last row.
TEST_F(ProfilingPrintTest, CdChartOnTheImagePrinter)
{
    const tiff_page img = print("cdprofile", 5000, 5000);
    ASSERT_EQ(img.samples, 4) << env_->log();
    // First patch (0, 0, 255, 160): magenta and yellow, no cyan.
    const int x = (180 + 921 + 153) * 72 / 1000, y = (320 + 15 * 255 + 127) * 72 / 1000;
    EXPECT_GE(img.at(x, y, sample_of(2)), 200);
    EXPECT_GE(img.at(x, y, sample_of(3)), 100);
    EXPECT_EQ(img.at(x, y, sample_of(1)), 0);
    // The centre hole stays empty.
    const int cx = (180 + 921 + 4 * 307) * 72 / 1000, cy = (320 + 7 * 255 + 127) * 72 / 1000;
    for (int s = 0; s < 4; s++)
        EXPECT_EQ(img.at(cx, cy, s), 0) << s;
}

} // namespace

namespace {

class ProfilingEpsonTest : public page_test::PageTest {
protected:
    // Prints the CD chart on a page 5 in wide and height high (1/1000 inch) and checks it.
    void cd_chart_on_epson(int height);
};

// The CD chart on the six-channel Epson printer at its lowest resolution, decoded and replayed
// on a simulated head: inside each patch every channel has dots exactly when the separated
// value of that channel is not 0, more for larger values; white patches have none. On a
// 5 x 5 in page the lowest patch rows sit where the head moves in small feeds to the page end.
TEST_F(ProfilingEpsonTest, CdChartDotsFollowTheSeparation)
{
    for (int height : {8000, 5000}) {
        SCOPED_TRACE(height);
        TearDown();
        SetUp();
        out_.clear();
        cd_chart_on_epson(height);
        if (HasFatalFailure())
            return;
    }
}

void ProfilingEpsonTest::cd_chart_on_epson(int height)
{
    ASSERT_EQ(start("Epson_PhotoStudio_6C"), QF_OK) << env_->log();
    setup_page(1, 5000, height);
    chart_info info;
    std::memset(&info, 0, sizeof(info));
    std::unique_ptr<cmmtarget> engine(new cmmtarget(p_, nullptr));
    ASSERT_EQ(engine->print_page("cdprofile", &info), QF_OK) << env_->log();
    const channelset set = p_->page_channels;
    const int dpi_x = p_->pageinfo_rec.printer_dpi_x, dpi_y = p_->pageinfo_rec.printer_dpi_y;
    ASSERT_EQ(finish(), QF_OK);
    ASSERT_EQ(set.numchannels, 6);
    ASSERT_EQ(dpi_x, 360);
    ASSERT_EQ(dpi_y, 360);
    qf_test::epson_stream s = qf_test::decode_epson(out_);
    ASSERT_EQ(s.error, "");
    const int pixels = 5000 * dpi_x / 1000;
    qf_test::epson_printed printed = qf_test::epson_simulate(s, 0, dpi_x, dpi_y, pixels);
    ASSERT_EQ(printed.error, "");
    // The first patch row (y 320) is the first raster line with dots.
    int top = 1 << 30;
    for (const auto &d : printed.dots)
        top = std::min(top, d.first.second);
    EXPECT_EQ(top, 320 * dpi_y / 1000);

    const profile_patch_table *t = find_profile_table("C");
    ASSERT_NE(t, nullptr);
    // Per channel the separated value and the dots inside each patch (inset by 4 pixels).
    std::vector<std::vector<std::pair<int, int>>> by_channel(6);
    int white = 0;
    for (int f = 0; f < 16; f++)
        for (int j = 0; j < 8; j++) {
            const int index = (15 - f) * 8 + j;
            multichannel_ink ink;
            std::memset(&ink, 0, sizeof(ink));
            for (int k = 0; k < 6; k++)
                ink.ink[k] = t->rows[index][k];
            ink.ink[CMM_INK_LK] = t->rows[index][PROFILE_EXTRA];
            int32_t out[TARGET_SEPARATION_CHANNELS];
            engine->separate_patch(&ink, t->rows[index][PROFILE_EXTRA], info.ink_limit, 6, out);
            const int offset = f < 4 || f > 11 ? 921 : (f >= 6 && f <= 9 ? (j <= 3 ? 0 : 1842) : (j < 4 ? 153 : 1688));
            const int x0 = (180 + offset + j * 307) * dpi_x / 1000 + 4, x1 = (180 + offset + j * 307 + 307) * dpi_x / 1000 - 4;
            const int y0 = (320 + f * 255) * dpi_y / 1000 + 4, y1 = (320 + f * 255 + 255) * dpi_y / 1000 - 4;
            int all = 0;
            for (int c = 0; c < 6; c++) {
                int dots = 0;
                for (int y = y0; y < y1; y++) {
                    auto it = printed.dots.find({set.channel[c].id, y});
                    if (it == printed.dots.end())
                        continue;
                    for (int x = x0; x < x1 && x < int(it->second.size()); x++)
                        dots += it->second[size_t(x)] != 0;
                }
                const int v = cmmtarget::clip_ink(out[c]);
                by_channel[size_t(c)].push_back({v, dots});
                EXPECT_EQ(dots > 0, v > 0) << "row " << f << " patch " << j << " channel " << c << " value " << v
                                           << " dots " << dots;
                all += dots;
            }
            if (t->rows[index][0] + t->rows[index][1] + t->rows[index][2] + t->rows[index][3] == 0) {
                white++;
                EXPECT_EQ(all, 0) << "white patch " << index;
            }
        }
    EXPECT_EQ(white, 4);
    // More ink, more dots: any two patches a quarter of the range apart keep their order.
    int light_inks = 0;
    for (int c = 0; c < 6; c++) {
        const auto &v = by_channel[size_t(c)];
        for (const auto &a : v) {
            light_inks += c >= 4 && a.first > 0;
            for (const auto &b : v)
                if (a.first >= b.first + 64) {
                    EXPECT_GT(a.second, b.second) << "channel " << c << ": " << a.first << " vs " << b.first;
                }
        }
    }
    EXPECT_GT(light_inks, 0);
}

} // namespace

namespace {

// The HP Z measurement charts on the printers that print them, with and without borders: the
// chart's markers begin at the top of the printable part, so on a borderless sheet its first
// raster line holds ink. Each stream reads back with its family's decoder, the ink beginning
// on the first line of the printable part.
struct hpz_case {
    const char *driver;
    int size;           // the description's page size: 1 A4 or A1, 4 and 5 borderless
    const char *chart;
    bool epson;         // read back as ESC/P2, else as PCL contone rows
};

const hpz_case hpz_cases[] = {
    {"HP_DesignRoll_R44", 1, "hpzprofile", false},
    {"HP_DesignRoll_R44", 1, "hpzeval", false},
    {"Epson_PhotoStudio_8R", 1, "hpzprofile", true},
    {"Epson_PhotoStudio_8R", 4, "hpzprofile", true},
    {"Epson_PhotoStudio_8R", 4, "hpzeval", true},
    {"Epson_PhotoStudio_8R", 5, "hpzprofile", true},
    {"Epson_PhotoStudio_6C", 4, "hpzeval", true},
};

void PrintTo(const hpz_case &c, std::ostream *os)
{
    *os << c.driver << " size " << c.size << " " << c.chart;
}

class HpzChartTest : public page_test::PageTest, public ::testing::WithParamInterface<hpz_case> {};

TEST_P(HpzChartTest, ChartPrintsFromItsFirstLine)
{
    const hpz_case &c = GetParam();
    ASSERT_EQ(start(c.driver), QF_OK) << env_->log();
    pageinfo &pg = p_->pageinfo_rec;
    pg.color_mode = 2;
    pg.quality_id = 0;
    pg.size_number = c.size;
    ASSERT_EQ(p_->complete_pageinfo(), QF_OK) << env_->log();
    const int dpi_x = pg.printer_dpi_x, dpi_y = pg.printer_dpi_y, width = pg.printer_width;
    // The Epson replay counts lines from the paper's edge, the PCL rows from the printable part.
    const int first_line = c.epson ? (int)((int64_t)pg.margin_top * dpi_y / 1000) : 0;
    chart_info info;
    std::memset(&info, 0, sizeof(info));
    std::unique_ptr<cmmtarget> engine(new cmmtarget(p_, nullptr));
    ASSERT_EQ(engine->print_page(c.chart, &info), QF_OK) << env_->log();
    engine.reset();
    ASSERT_EQ(finish(), QF_OK) << env_->log();
    int top = -1, last = -1;
    if (c.epson) {
        qf_test::epson_stream s = qf_test::decode_epson(out_);
        ASSERT_EQ(s.error, "");
        qf_test::epson_printed printed = qf_test::epson_simulate(s, 0, dpi_x, dpi_y, width);
        ASSERT_EQ(printed.error, "");
        for (const auto &d : printed.dots)
            if (top < 0 || d.first.second < top)
                top = d.first.second;
        last = printed.max_line;
    } else {
        qf_test::pcl_stream s = qf_test::decode_pcl(out_, 3, 10);
        ASSERT_EQ(s.error, "");
        ASSERT_EQ(s.pages.size(), 1u);
        const auto &rows = s.pages[0].rows;
        for (size_t y = 0; y < rows.size(); y++)
            if (!rows[y].empty() && rows[y][0].find_first_not_of('\xff') != std::string::npos) {
                if (top < 0)
                    top = (int)y;
                last = (int)y;
            }
    }
    EXPECT_NEAR(top, first_line, 1);
    // The chart's patches run down the page, not a strip at its top.
    EXPECT_GT(last, 2 * dpi_y);
}

std::string hpz_case_name(const ::testing::TestParamInfo<hpz_case> &info)
{
    return std::string(info.param.driver) + "_size" + std::to_string(info.param.size) + "_" +
           info.param.chart;
}

INSTANTIATE_TEST_SUITE_P(Bundled, HpzChartTest, ::testing::ValuesIn(hpz_cases), hpz_case_name);

} // namespace
