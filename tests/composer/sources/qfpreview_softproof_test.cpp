// Tests of the preview cache's soft proof: the table sets built from a preview table (the
// plain inversion, printed CIELAB shown through Little CMS's gamma-2.2 display, a four-colour
// grid), the conversion of image pixels and of cached pages, and the profiles.
#include <lcms2.h>

#include <cmath>

#include "colour/cmm_class.h"
#include "job/raster_fixture.h"
#include "job/rendercmm_class.h"
#include "sources/qfpreview_class.h"
#include "support/support.h"

namespace {

// A preview table over a CMY grid of g points (or KCMY with four), whose printed colour of
// each grid point comes from lab(k, c, m, y) with levels 0..255.
struct grid_table {
    std::vector<int16_t> curves[3];
    color_table_export rec;
    grid_table(int g, bool kcmy, std::function<void(int, int, int, int, double *)> lab)
    {
        std::memset(&rec, 0, sizeof rec);
        rec.cmyk_input = kcmy;
        rec.points = (uint16_t)g;
        const int g3 = g * g * g, n = kcmy ? g3 * g : g3;
        rec.grid_points = n;
        rec.entries = 14641;
        rec.lab_preview_valid = 1;
        for (auto &c : curves)
            c.resize((size_t)n);
        for (int e = 0; e < n; e++) {
            int s = e % g3;
            double v[3];
            lab(e / g3 * 255 / (g - 1), s / (g * g) * 255 / (g - 1), s / g % g * 255 / (g - 1),
                s % g * 255 / (g - 1), v);
            for (int c = 0; c < 3; c++)
                curves[c][(size_t)e] = (int16_t)std::lround(v[c] * 100.0);
        }
        for (int c = 0; c < 3; c++)
            rec.lab_preview[c] = curves[c].data();
        for (int i = 0; i < 256; i++)
            rec.tone[i] = (uint8_t)i;
    }
};

// A printed colour that darkens and tints with the inks, within the display's gamut.
void printed(int k, int c, int m, int y, double *lab)
{
    lab[0] = 95.0 - 0.1 * (c + m + y) - 0.15 * k;
    lab[1] = 0.08 * (m - c) + 1.0;
    lab[2] = 0.08 * (y - m) - 2.0;
}

// Little CMS: CIELAB (D50) to a display of sRGB primaries and tone curve, 8 bits.
class lab_display {
public:
    lab_display()
    {
        cmsCIExyY white;
        white = {0.3127, 0.3290, 1.0};
        cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        // The colour engine's display gamma 2.2 is the sRGB tone curve (nominally 2.2).
        const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        cmsToneCurve *gamma = cmsBuildParametricToneCurve(nullptr, 4, srgb);
        cmsToneCurve *curves[3] = {gamma, gamma, gamma};
        display_ = cmsCreateRGBProfile(&white, &primaries, curves);
        cmsFreeToneCurve(gamma);
        lab_ = cmsCreateLab4Profile(nullptr);
        transform_ = cmsCreateTransform(lab_, TYPE_Lab_DBL, display_, TYPE_RGB_8,
                                        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    }
    ~lab_display()
    {
        cmsDeleteTransform(transform_);
        cmsCloseProfile(lab_);
        cmsCloseProfile(display_);
    }
    void convert(const double *lab, unsigned char *rgb) const
    {
        cmsCIELab v = {lab[0], lab[1], lab[2]};
        cmsDoTransform(transform_, &v, rgb, 1);
    }

private:
    cmsHPROFILE display_, lab_;
    cmsHTRANSFORM transform_;
};

class softproof_test : public qf_test::raster_test {
protected:
    void SetUp() override
    {
        raster_test::SetUp();
        cache_.reset(new qfpreview_class());
        ASSERT_EQ(0, cache_->init());
    }
    void TearDown() override
    {
        cache_.reset();
        raster_test::TearDown();
    }
    // One BGRA pixel through the image conversion.
    std::vector<int> image_pixel(int b, int g, int r, int second = 0)
    {
        unsigned char in[4] = {(unsigned char)b, (unsigned char)g, (unsigned char)r, 9}, out[4];
        cache_->softproof_convert_buffer(in, out, 1, second);
        return {out[0], out[1], out[2], out[3]};
    }
    std::unique_ptr<qfpreview_class> cache_;
};

TEST_F(softproof_test, EdgeCasesOfThePlainTables)
{
    grid_table rgb(17, false, printed);
    grid_table kcmy(11, true, printed);
    struct edge_case {
        const char *what;
        std::function<void(grid_table &, grid_table &)> run;
    } cases[] = {
        {"mode 0 with an identity tone curve keeps pure red",
         [&](grid_table &t, grid_table &) {
             cache_->init_softproof(&t.rec);
             EXPECT_EQ((std::vector<int>{0, 0, 255, 9}), image_pixel(0, 0, 255));
         }},
        {"white shows the value at no ink whatever the tone curve's first entry",
         [&](grid_table &t, grid_table &) {
             t.rec.tone[0] = 200;
             cache_->init_softproof(&t.rec);
             cache_->build_softproof_tables(1, 0, 0, 3);
             const unsigned char *r = cache_->get_softproof_table(0, 0),
                                 *g = cache_->get_softproof_table(0, 1),
                                 *b = cache_->get_softproof_table(0, 2);
             EXPECT_EQ((std::vector<int>{b[0], g[0], r[0], 9}), image_pixel(255, 255, 255));
             EXPECT_EQ(3, cache_->get_softproof_state());
         }},
        {"a cached CMYK pixel of full black with a fourth byte of 1 is black by the plain rule",
         [&](grid_table &, grid_table &) {
             unsigned char in[4] = {255, 0, 0, 1}, out[4];
             cache_->convert_preview(in, out, 1);
             EXPECT_EQ((std::vector<int>{0, 0, 0, 255}),
                       (std::vector<int>{out[0], out[1], out[2], out[3]}));
         }},
        {"a grey-only printer weighs green 5, red 2 and blue 1",
         [&](grid_table &t, grid_table &) {
             t.rec.grey = 1;
             cache_->init_softproof(&t.rec);
             // Cyan ink only (red 0): 255 - 2 x 255 / 8.
             EXPECT_EQ((std::vector<int>{192, 192, 192, 9}), image_pixel(255, 255, 0));
             // Magenta and yellow ink (blue and green 0): 255 - (255 + 5 x 255) / 8.
             EXPECT_EQ((std::vector<int>{64, 64, 64, 9}), image_pixel(0, 0, 255));
             EXPECT_EQ((std::vector<int>{0, 0, 0, 9}), image_pixel(0, 0, 0));
         }},
        {"mode 0 on a four-colour grid adds black to each ink",
         [&](grid_table &, grid_table &f) {
             cache_->init_softproof(&f.rec);
             const int e = ((5 * 11 + 3) * 11 + 0) * 11 + 10;   // K 127, C 76, M 0, Y 255
             EXPECT_EQ(255 - 203, cache_->get_softproof_table(0, 0)[e]);
             EXPECT_EQ(255 - 127, cache_->get_softproof_table(0, 1)[e]);
             EXPECT_EQ(0, cache_->get_softproof_table(0, 2)[e]);
             EXPECT_EQ(0, cache_->get_softproof_table(1, 0)[e]);   // the second set stays
         }},
    };
    for (const edge_case &c : cases) {
        SCOPED_TRACE(c.what);
        grid_table t = rgb;
        for (int i = 0; i < 3; i++)
            t.rec.lab_preview[i] = t.curves[i].data();
        c.run(t, kcmy);
        cache_->free_softproof();
        cache_->set_preview_table(nullptr);
    }
}

TEST_F(softproof_test, PrintedColoursShowAsLittleCmsDisplaysThem)
{
    lab_display lcms;
    struct grid_case {
        const char *what;
        int g;
        bool kcmy;
    } cases[] = {{"CMY grid", 17, false}, {"KCMY grid", 11, true}};
    for (const grid_case &c : cases) {
        SCOPED_TRACE(c.what);
        grid_table t(c.g, c.kcmy, printed);
        ASSERT_NE(-4, cache_->init_softproof(&t.rec));
        // No paper-white and black-point scaling: the tables are the printed colours' display.
        cache_->build_softproof_tables(1, 1, 1, 7);
        const int g3 = c.g * c.g * c.g;
        int worst = 0;
        for (int e = 0; e < t.rec.grid_points; e++) {
            double lab[3] = {t.curves[0][(size_t)e] / 100.0, t.curves[1][(size_t)e] / 100.0,
                             t.curves[2][(size_t)e] / 100.0};
            unsigned char expected[3];
            lcms.convert(lab, expected);
            for (int ch = 0; ch < 3; ch++) {
                worst = std::max(worst, std::abs(cache_->get_softproof_table(0, ch)[e] -
                                                 expected[ch]));
                // Without an RGB profile the second set is the first; above K 0 it repeats
                // the entry's K=0 counterpart.
                EXPECT_EQ(cache_->get_softproof_table(0, ch)[e % g3],
                          cache_->get_softproof_table(1, ch)[e]);
            }
        }
        EXPECT_LE(worst, 1);
        cache_->free_softproof();
        cache_->set_preview_table(nullptr);
    }
}

TEST_F(softproof_test, TheSecondSetShowsRgbThroughTheJobsProfileAsTransiccDoes)
{
    ASSERT_TRUE(qf_test::install_test_profiles(work("share/profiles")));
    const int g = 17;
    grid_table t(g, false, printed);
    ASSERT_EQ(0, cache_->init_softproof(&t.rec));
    ASSERT_EQ(0, cache_->set_printjob_rgb_profile("eciRGB_v2.icc"));
    cache_->build_softproof_tables(1, 1, 1, 3);
    // Grid points (cyan, magenta, yellow indices) of saturated, mixed and pale colours.
    const int spots[][3] = {{0, 0, 0}, {16, 0, 0}, {0, 16, 0}, {0, 0, 16}, {16, 16, 0},
                            {4, 9, 13}, {12, 3, 7}, {8, 8, 8}, {2, 1, 0}, {15, 14, 16}};
    std::string in;
    for (const auto &s : spots)
        in += std::to_string(255 - s[0] * 255 / (g - 1)) + " " +
              std::to_string(255 - s[1] * 255 / (g - 1)) + " " +
              std::to_string(255 - s[2] * 255 / (g - 1)) + "\n";
    ASSERT_TRUE(qf_test::write_file(work("rgb.txt"), in));
    // The job's RGB colour on the sRGB display, by Little CMS's own calculator.
    ASSERT_EQ(0, sh("transicc -t1 -i share/profiles/eciRGB_v2.icc -o '*sRGB' < rgb.txt > srgb.txt"
                    " 2>/dev/null"));
    const std::string out = qf_test::read_file(work("srgb.txt"));
    lab_display lcms;
    size_t pos = 0;
    for (const auto &s : spots) {
        SCOPED_TRACE(testing::Message() << s[0] << " " << s[1] << " " << s[2]);
        double rgb[3];
        ASSERT_NE(std::string::npos, pos = out.find("R=", pos));
        ASSERT_EQ(3, std::sscanf(out.c_str() + pos, "R=%lf G=%lf B=%lf", &rgb[0], &rgb[1], &rgb[2]));
        pos += 2;
        // That display colour printed: its inks' CIELAB (the grid is linear in the inks), shown.
        int ink[3];
        for (int c = 0; c < 3; c++)
            ink[c] = 255 - (int)std::lround(std::min(255.0, std::max(0.0, rgb[c])));
        double lab[3];
        printed(0, ink[0], ink[1], ink[2], lab);
        unsigned char expected[3];
        lcms.convert(lab, expected);
        const int e = (s[0] * g + s[1]) * g + s[2];
        for (int ch = 0; ch < 3; ch++)
            EXPECT_NEAR(expected[ch], cache_->get_softproof_table(1, ch)[e], 2) << ch;
    }
    cache_->free_softproof();
    cache_->set_preview_table(nullptr);
}

TEST_F(softproof_test, ScalingKeepsPaperWhiteAndAFullBlack)
{
    grid_table t(17, false, printed);
    cache_->init_softproof(&t.rec);
    cache_->build_softproof_tables(1, 0, 0, 1);
    // Paper shows as display white.
    for (int ch = 0; ch < 3; ch++)
        EXPECT_GE(cache_->get_softproof_table(0, ch)[0], 254) << ch;
    // Mode, flags and id are kept for a rebuild from a new table.
    grid_table darker(17, false, [](int k, int c, int m, int y, double *lab) {
        printed(k, c, m, y, lab);
        lab[0] -= 10.0;
    });
    unsigned char mid_before = cache_->get_softproof_table(0, 1)[2456];
    cache_->reinit_softproof_tables(&darker.rec, 2);
    EXPECT_EQ(2, cache_->get_softproof_state());
    EXPECT_GE(cache_->get_softproof_table(0, 0)[0], 254);
    EXPECT_NE(mid_before, cache_->get_softproof_table(0, 1)[2456]);
    // A table that is not valid changes nothing but the stored id.
    darker.rec.lab_preview_valid = 0;
    unsigned char mid = cache_->get_softproof_table(0, 1)[2456];
    cache_->reinit_softproof_tables(&darker.rec, 5);
    EXPECT_EQ(5, cache_->get_softproof_state());
    EXPECT_EQ(mid, cache_->get_softproof_table(0, 1)[2456]);
    cache_->free_softproof();
    cache_->set_preview_table(nullptr);
}

TEST_F(softproof_test, ProfilesAndTheRendererRoute)
{
    ASSERT_TRUE(qf_test::install_test_profiles(work("share/profiles")));
    grid_table t(17, false, printed);
    ASSERT_EQ(0, cache_->init_softproof(&t.rec));
    // An RGB profile that cannot be opened leaves the second set like the first.
    EXPECT_NE(0, cache_->set_printjob_rgb_profile("missing.icc"));
    cache_->build_softproof_tables(1, 0, 0, 1);
    for (int e = 0; e < t.rec.grid_points; e += 97)
        EXPECT_EQ(cache_->get_softproof_table(0, 1)[e], cache_->get_softproof_table(1, 1)[e]);
    // With the job's RGB profile the second set differs somewhere.
    ASSERT_EQ(0, cache_->set_printjob_rgb_profile("eciRGB_v2.icc"));
    cache_->build_softproof_tables(1, 0, 0, 1);
    int differ = 0;
    for (int e = 0; e < t.rec.grid_points; e++)
        differ += cache_->get_softproof_table(0, 1)[e] != cache_->get_softproof_table(1, 1)[e];
    EXPECT_GT(differ, 0);

    // A missing CMYK profile falls back to the default; cached pages then go through the
    // renderer, its (255, R, G, B) shown as (B, G, R, 255).
    EXPECT_EQ(0, cache_->build_cmyk_rgb_tables("no-such-cmyk.icc"));
    rendercmm_class same;
    ASSERT_EQ(0, same.initialize_cmm(nullptr));
    const unsigned char raw[8] = {30, 120, 200, 0, 40, 10, 90, 1};
    unsigned char shown[8], expected[8];
    same.softproof_rgb_line(raw, expected, 2);
    same.free_tables();
    cache_->convert_preview(raw, shown, 2);
    for (int p = 0; p < 2; p++) {
        EXPECT_EQ(expected[p * 4 + 3], shown[p * 4 + 0]);
        EXPECT_EQ(expected[p * 4 + 2], shown[p * 4 + 1]);
        EXPECT_EQ(expected[p * 4 + 1], shown[p * 4 + 2]);
        EXPECT_EQ(255, shown[p * 4 + 3]);
    }
    cache_->free_softproof();
    cache_->set_preview_table(nullptr);
}

} // namespace
