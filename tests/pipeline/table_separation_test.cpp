// Tests of the channel separation: every channel layout against the table formats, the grid
// corners, the RGB grid against Little CMS evaluating the same grid, and the four-colour
// interpolation on multilinear grids.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <string>

#include "pipeline/table_fixture.h"

namespace {

using qf_test::colour_table;
using qf_test::neutral_curves;

class TableSeparation : public qf_test::env_test {};

// Gives the number of ink grids that prepare allocates and fills for a table format. A format
// without a case of its own counts as four channels, so a new format with another count needs its
// case here or its grids come out wrong in number.
int channels_of(int table_format)
{
    switch (table_format) {
    case 1:
    case 2:
        return 3;
    case 3:
        return 4;
    case 4:
        return 6;
    case 13:
        return 8;
    case 14:
        return 7;
    case 16:
    case 25:
        return 5;
    case 22:
        return 9;
    default:
        return 4;
    }
}

// A table whose curves are x * 8 and whose grid is the given function, whatever the colour
// engine did with it.
void prepare(colour_table &t, int table_format, int curve_format, uint32_t flags,
             int (*value)(int, int, int, int))
{
    int n = channels_of(table_format);
    t.grid(n, table_format, value);
    // All 12 curves are set up whatever the layout, so a test can switch to a wider layout later.
    // The build has to come first: ramp_curves and the loop below replace what it leaves in the
    // curves and the grid.
    t.build(flags, neutral_curves(12, curve_format, 5));
    t.ramp_curves(8);
    // Writes straight into the stored grid, where the first argument varies fastest: entry 0 is
    // (0, 0, 0) and entry 4912 is (16, 16, 16). Entry 4913 wraps back to (0, 0, 0), so the pattern
    // repeats over the larger four-colour grid.
    for (int c = 0; c < n; c++)
        for (int i = 0; i < QF_TABLE_ENTRIES; i++)
            t->table().data[c][i] = (int16_t)value(i % 17, (i / 17) % 17, i / 289 % 17, c);
}

// Stays between 547 and 3547, so the grid values are never negative and, times 8, reach at most
// 28376, below the 32760 that the layout test allows.
int smooth(int r, int g, int b, int c)
{
    return (int)(2047 + 1500 * std::sin(0.2 * r + 0.31 * g * (c + 1)) * std::cos(0.17 * b - c));
}

TEST_F(TableSeparation, EveryLayoutAgainstTheTableFormats)
{
    const int table_formats[] = {1, 3, 4, 13, 14, 16, 22, 25};
    const int pixels[][4] = {{0, 0, 0, 0},          {4095, 4095, 4095, 4095},
                             {0, 1000, 2000, 3000}, {1, 4095, 0, 2048},
                             {4095, 300, 3800, 1200}};
    for (int tf : table_formats)
        for (uint32_t input : {0u, 1u}) {
            colour_table t;
            prepare(t, tf, 3, input, smooth);
            for (int cf = 2; cf <= 32; cf++) {
                SCOPED_TRACE("table " + std::to_string(tf) + " curves " + std::to_string(cf) +
                             (input ? " four-colour" : " RGB"));
                // Only the layout number changes between rounds; the grid and the curves stay.
                // choose_separation must run again after the edit, since the separation was picked
                // for the previous layout.
                t.curves().channelformat = (int16_t)cf;
                t->choose_separation();
                for (auto &p : pixels) {
                    uint16_t out[12];
                    // A layout may leave some of the 12 outputs unwritten; zeroing them keeps
                    // stack garbage out of the range check.
                    for (auto &o : out)
                        o = 0;
                    t->convert_rgb_channels(p[0], p[1], p[2], p[3], out);
                    // the curves are x * 8: every output lies on their range
                    for (int i = 0; i < 12; i++)
                        ASSERT_LE(out[i], 4095 * 8) << i;
                }
            }
        }
    // KCMYkcmy layouts are refused with their message
    EXPECT_NE(std::string::npos,
              env_->log().find("table_class::convert_rgb_channels: KCMYkcmy not supported"));
}

TEST_F(TableSeparation, UnknownLayoutWritesNothing)
{
    colour_table t;
    // Layout 40 lies outside the 2 to 32 swept above. The log is cleared after the set-up, so the
    // message counted below has to come from the 50 conversions.
    prepare(t, 3, 40, 0, smooth);
    env_->clear_log();
    uint16_t out[12];
    for (auto &o : out)
        o = 0xABC;
    for (int i = 0; i < 50; i++)
        t->convert_rgb_channels(0, 100 + i, 200, 300, out);
    for (auto o : out)
        EXPECT_EQ(0xABC, o);
    // One message for the page, not one for every pixel.
    const std::string log = env_->log();
    const std::string message = "table_class::convert_rgb_channels: unknown channelformat";
    size_t first = log.find(message);
    ASSERT_NE(std::string::npos, first);
    EXPECT_EQ(std::string::npos, log.find(message, first + 1));
}

// Gives each corner and channel its own value: 100 + c at the white corner and 3524 + c at the far
// one, which the curves turn into 800 + 8c and 28192 + 8c.
int corners(int r, int g, int b, int c)
{
    return 100 + r * 200 + g * 13 + b + c;
}

TEST_F(TableSeparation, GridCornersAndComponentScaling)
{
    // RGB white reaches the white corner (stored first), black the far one; 8-bit and 16-bit
    // input scale to the same 12 bits
    colour_table t;
    prepare(t, 3, 3, 0, corners);
    uint16_t out[12] = {0};
    const uint8_t white8[4] = {0, 255, 255, 255};
    const uint16_t white16[4] = {0, 65535, 65535, 65535};
    t->convert(white8, out);
    for (int c = 0; c < 4; c++)
        EXPECT_EQ(corners(0, 0, 0, c) * 8, out[c]) << c;
    uint16_t out16[12] = {0};
    t->convert(white16, out16);
    for (int c = 0; c < 4; c++)
        EXPECT_EQ(out[c], out16[c]);
    t->convert_rgb_channels(0, 0, 0, 0, out);
    for (int c = 0; c < 4; c++)
        EXPECT_EQ(corners(16, 16, 16, c) * 8, out[c]) << c;

    // four-colour 4095 reads the last grid point with fraction 0
    colour_table k;
    prepare(k, 3, 3, 1, corners);
    // Entry 14640 is the last of 11 * 11 * 11 * 11. The repeating pattern from prepare is replaced
    // there by values that tell this point from its neighbours, so blending with any of them would
    // show.
    for (int c = 0; c < 4; c++)
        k->table().data[c][14640] = (int16_t)(1000 + c);
    k->convert_rgb_channels(4095, 4095, 4095, 4095, out);
    for (int c = 0; c < 4; c++)
        EXPECT_EQ((1000 + c) * 8, out[c]) << c;
}

TEST_F(TableSeparation, GreyCurvesInkOnlyTheChannelsThatHaveThem)
{
    // Grey curves on black and cyan only: every pixel takes its grey level's inks from them,
    // and the channels without grey values print no ink, whatever the pixel's colour.
    colour_table t;
    t.grid(6, 4, corners);
    channelcurves cv = neutral_curves(6, 4, 5);
    cv.has_grey = 1;
    // Entry 0 of each list stays 0 from neutral_curves. Black thus rises from 0 to 65535, while
    // cyan's three values go 0, 30000, 0 and peak in the middle.
    cv.channel[0].num_grey = 2;
    cv.channel[0].grey[1] = 65535;
    cv.channel[1].num_grey = 3;
    cv.channel[1].grey[1] = 30000;
    ASSERT_EQ(0, t.build(0, cv));
    static const struct {
        const char *name;
        uint8_t px[4];
    } pixels[] = {
        {"white", {0, 255, 255, 255}}, {"red", {0, 255, 0, 0}},   {"green", {0, 0, 255, 0}},
        {"grey", {0, 128, 128, 128}},  {"black", {0, 0, 0, 0}},
    };
    // Indexed like pixels: the checks after the loop take 0 as white, 3 as grey and 4 as black, so
    // the order of that list matters.
    uint16_t black[5], cyan[5];
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(pixels[i].name);
        uint16_t out[12];
        // Presets every output to 0x5555, so a 0 found below was really written by convert.
        std::memset(out, 0x55, sizeof(out));
        t->convert(pixels[i].px, out);
        for (int c = 2; c < 6; c++)
            EXPECT_EQ(0, out[c]) << c;
        black[i] = out[0];
        cyan[i] = out[1];
    }
    EXPECT_EQ(0, black[0]);
    EXPECT_EQ(0, cyan[0]);
    EXPECT_GT(black[4], 32000);
    EXPECT_EQ(0, cyan[4]);  // its grey values return to 0 at full grey
    EXPECT_GT(black[3], 0);
    EXPECT_LT(black[3], black[4]);
    EXPECT_GT(cyan[3], 0);
}

TEST_F(TableSeparation, MixBlackAndThreeChannelBlackGeneration)
{
    colour_table t;
    // A constant grid takes interpolation out of the result: black is 3000 and each colour 2000 at
    // any pixel. Black's 24000 must move into the colours and leave output 0 empty.
    prepare(t, 3, 3, QF_TABLE_MIX_BLACK, [](int, int, int, int c) { return c == 0 ? 3000 : 2000; });
    uint16_t out[12] = {0};
    t->convert_rgb_channels(0, 1000, 1000, 1000, out);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(32767, out[1]);   // 3000 * 8 + 2000 * 8 saturates

    colour_table u;
    // Three equal inks of 1500 go to a layout with black. The expected black is read from
    // ucr_table(0), and each colour is 12000 less its own ucr_table entry; colours start at output
    // 1 because black takes output 0.
    prepare(u, 1, 3, 0, [](int, int, int, int) { return 1500; });
    u->convert_rgb_channels(0, 700, 700, 700, out);
    EXPECT_EQ(u->ucr_table(0)[1500], out[0]);
    for (int c = 1; c <= 3; c++)
        EXPECT_EQ((uint16_t)(1500 * 8 - u->ucr_table(c)[1500]), out[c]) << c;
}

TEST_F(TableSeparation, RgbGridAgreesWithLittleCms)
{
    colour_table t;
    prepare(t, 2, 2, 0, smooth);
    // With a step of 1 the curves pass grid values through unchanged, so the outputs compare
    // directly with the reference on the 12-bit scale.
    t.ramp_curves(1);
    const table_class &tab = t.get();
    std::vector<cmsUInt16Number> grid(QF_RGB_TABLE_ENTRIES * 3);
    for (int i = 0; i < QF_RGB_TABLE_ENTRIES; i++)
        for (int c = 0; c < 3; c++) {
            int v = tab.table().data[c][i];
            grid[i * 3 + c] = (cmsUInt16Number)((v < 0 ? 0 : v) * 65535 / 4095);
        }
    cmsContext ctx = cmsCreateContext(nullptr, nullptr);
    cmsPipeline *pipe = cmsPipelineAlloc(ctx, 3, 3);
    cmsStage *clut = cmsStageAllocCLut16bit(ctx, 17, 3, 3, grid.data());
    ASSERT_NE(nullptr, clut);
    cmsPipelineInsertStage(pipe, cmsAT_END, clut);
    int worst = 0;
    unsigned seed = 17;
    for (int n = 0; n < 3000; n++) {
        int x[3];
        cmsUInt16Number in[3], res[3];
        for (int i = 0; i < 3; i++) {
            // A fixed seed makes each run test the same pixels. The shift drops the low bits,
            // which repeat quickly in this kind of generator.
            seed = seed * 1103515245u + 12345u;
            x[i] = (int)((seed >> 8) % 4096);
            // The reference needs the same input as the grid lookup: the brightness table is
            // applied first, then the value is inverted because the stored grid starts at white.
            // An input of 4095 maps to 4095 there and so to grid position 0.
            in[i] = (cmsUInt16Number)((4095 - tab.userbrightness_table()[x[i]]) * 65535 / 4095);
        }
        cmsPipelineEval16(in, res, pipe);
        uint16_t out[12] = {0};
        t->convert_rgb_channels(0, x[0], x[1], x[2], out);
        for (int c = 0; c < 3; c++) {
            int ref = (res[c] * 4095 + 32767) / 65535;
            int d = std::abs(ref - out[c]);
            worst = std::max(worst, d);
        }
    }
    // The pipeline owns the inserted stage and frees it too, so clut needs no call of its own; the
    // context goes last because both were allocated in it.
    cmsPipelineFree(pipe);
    cmsDeleteContext(ctx);
    EXPECT_LE(worst, 2);
}

TEST_F(TableSeparation, FourColourGridReproducesMultilinearFunctions)
{
    colour_table t;
    prepare(t, 3, 3, 1, smooth);
    t.ramp_curves(1);
    // Linear in each variable while the others are held, so blending the 16 corners of a cell
    // reproduces it exactly, product terms included. Only the rounding of grid points and outputs
    // remains, which the tolerance of 2.5 covers.
    auto f = [](double k, double c, double m, double y, int ch) {
        return 100 + 37 * k + 23 * c + 11 * m + 5 * y + 2.0 * k * c + 1.0 * m * y * (ch + 1) +
               0.5 * k * c * m;
    };
    for (int ch = 0; ch < 4; ch++)
        for (int i = 0; i < QF_TABLE_ENTRIES; i++)
            t->table().data[ch][i] =
                (int16_t)std::lround(f(i / 1331, i / 121 % 11, i / 11 % 11, i % 11, ch));
    unsigned seed = 5;
    for (int n = 0; n < 2000; n++) {
        int x[4];
        double pos[4];
        for (int i = 0; i < 4; i++) {
            seed = seed * 1103515245u + 12345u;
            // The remainder by 4095 keeps 4095 itself out: the position formula would give 9.998
            // for it, but the conversion reads the last point, 10, exactly. Inside the range the
            // formula holds, for example 2048 * 160 / 65536 = 5.
            x[i] = (int)((seed >> 8) % 4095);
            pos[i] = x[i] * 160 / 65536.0;
        }
        uint16_t out[12] = {0};
        t->convert_rgb_channels(x[0], x[1], x[2], x[3], out);
        for (int ch = 0; ch < 4; ch++)
            ASSERT_NEAR(f(pos[0], pos[1], pos[2], pos[3], ch), out[ch], 2.5)
                << x[0] << " " << x[1] << " " << x[2] << " " << x[3];
    }
}

} // namespace
