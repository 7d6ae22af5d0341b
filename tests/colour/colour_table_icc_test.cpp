// The colour table of a paper described by a printer ICC profile, checked against Little CMS:
// each point's colour (and so its preview) is the target sent to the printer through the
// profile at the job's intent and read back at absolute colorimetric, which Little CMS
// computes independently from the same profile.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "colour_table_fixture.h"
#include "common/test_env.h"
#include "lcms_oracle.h"
#include "synthetic_printer.h"

namespace {

using qf_test::make_engine;

// Lab (D50) of XYZ with Y = 1.
cmsCIELab lab_of(const double *xyz)
{
    cmsCIEXYZ x = {xyz[0], xyz[1], xyz[2]};
    cmsCIELab l;
    cmsXYZ2Lab(cmsD50_XYZ(), &l, &x);
    return l;
}

// The printer: the synthetic printer's dark inks (device C, M, Y, K, 0..1) as Lab, and a
// rough smooth inverse (any will do: both sides evaluate the same tables).
void printer_at(const double *d, double scale, double black_scale, double *lab)
{
    static const qf_test::synthetic_printer printer;
    double amounts[qf_test::SP_INKS] = {0}, xyz[3];
    amounts[qf_test::SP_C] = d[0] * scale;
    amounts[qf_test::SP_M] = d[1] * scale;
    amounts[qf_test::SP_Y] = d[2] * scale;
    amounts[qf_test::SP_K] = d[3] * black_scale;
    printer.measure(amounts, 5000, xyz);
    const double unit_xyz[3] = {xyz[0] / 100, xyz[1] / 100, xyz[2] / 100};
    const cmsCIELab l = lab_of(unit_xyz);
    lab[0] = l.L;
    lab[1] = l.a;
    lab[2] = l.b;
}

void printer_lab(const double *d, double *lab)
{
    printer_at(d, 1.0, 1.0, lab);
}

double unit(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

void printer_device(const double *lab, double *d)
{
    const double l = unit((95 - lab[0]) / 85);
    d[0] = unit(0.7 * l - lab[1] / 200 - lab[2] / 400);
    d[1] = unit(0.7 * l + lab[1] / 150);
    d[2] = unit(0.7 * l + lab[2] / 120);
    d[3] = unit(1.5 * (l - 0.5));
}

// The job's CMYK space: a gamut a little inside the printer's.
void source_lab(const double *d, double *lab)
{
    printer_at(d, 0.85, 0.7, lab);
}

void no_inverse(const double *, double *d)
{
    for (int i = 0; i < 4; i++)
        d[i] = 0;
}

class ColourTableIcc : public qf_test::engine_test {
protected:
    void SetUp() override
    {
        qf_test::engine_test::SetUp();
        printer_path_ = env_->path("printer.icc");
        source_path_ = env_->path("source.icc");
        ASSERT_TRUE(
            lcms_oracle::save_lut_profile(printer_path_, 4, 17, 2.1, printer_lab, printer_device));
        ASSERT_TRUE(lcms_oracle::save_lut_profile(source_path_, 4, 11, 2.1, source_lab, no_inverse));
        t_.table.kind = QF_TABLE_ICC;
        t_.table.profile_datafile_version = 1;
        std::snprintf(t_.table.icc_file, sizeof(t_.table.icc_file), "%s", printer_path_.c_str());
        std::memset(&s_, 0, sizeof(s_));
        s_.colorspace = 5;
        s_.ref_light = 50;
        s_.mode = 2;
    }
    // The round trip of the targets (XYZ, Y = 1) through the printer profile at the ICC
    // intent and back at absolute colorimetric, as Lab.
    std::vector<cmsCIELab> round_trip(const std::vector<double> &xyz, int icc_intent)
    {
        const int n = (int)xyz.size() / 3;
        std::vector<double> device(4 * n), back(3 * n);
        EXPECT_TRUE(
            lcms_oracle::xyz_to_device(printer_path_, 4, icc_intent, xyz.data(), device.data(), n));
        EXPECT_TRUE(lcms_oracle::device_to_xyz(printer_path_, 4, INTENT_ABSOLUTE_COLORIMETRIC,
                                               device.data(), back.data(), n));
        std::vector<cmsCIELab> out;
        for (int i = 0; i < n; i++)
            out.push_back(lab_of(&back[3 * i]));
        return out;
    }
    // Compares the table's preview at the given entries with the expected Lab values.
    void compare(const char *name, const std::vector<int> &entries,
                 const std::vector<cmsCIELab> &want)
    {
        double sum = 0, worst = 0;
        for (size_t i = 0; i < entries.size(); i++) {
            const int e = entries[i];
            cmsCIELab got = {t_.table.lab_preview[0][e] / 100.0, t_.table.lab_preview[1][e] / 100.0,
                             t_.table.lab_preview[2][e] / 100.0};
            const double d = cmsDeltaE(&got, &want[i]);
            sum += d;
            worst = std::max(worst, d);
        }
        const double mean = sum / entries.size();
        std::printf("%s: mean dE %.3f, max %.3f over %zu points\n", name, mean, worst,
                    entries.size());
        EXPECT_LE(mean, 0.5);
        EXPECT_LE(worst, 2.0);
    }
    int generate()
    {
        auto e = make_engine();
        env_->clear_log();
        int r = e->generate_memory_profile(&t_.table, &s_);
        EXPECT_EQ(g_support->live_blocks(), 0);
        EXPECT_NE(env_->log().find("print_color_chart_mode=0"), std::string::npos);
        return r;
    }
    std::string printer_path_, source_path_;
    qf_test::colour_table t_{4, 3};
    colour_settings s_;
};

TEST_F(ColourTableIcc, CmykInputPointsAreTheProfileRoundTrip)
{
    // Every grid point's target is the source profile's colour; intents 0 (perceptual table)
    // and 5 (absolute) carry no black point compensation.
    std::vector<double> device;
    std::vector<int> entries;
    for (int i = 0; i < QF_TABLE_ENTRIES; i += 7) {
        const int k = i / 1331, c = i / 121 % 11, m = i / 11 % 11, y = i % 11;
        for (int v : {c, m, y, k})
            device.push_back(v / 10.0);
        entries.push_back(i);
    }
    const int n = (int)entries.size();
    std::vector<double> target(3 * n);
    ASSERT_TRUE(lcms_oracle::device_to_xyz(source_path_, 4, INTENT_ABSOLUTE_COLORIMETRIC,
                                           device.data(), target.data(), n));
    t_.table.cmyk_input = 1;
    s_.use_profile = 1;
    std::snprintf(s_.profile_path, sizeof(s_.profile_path), "%s", source_path_.c_str());
    const struct {
        int intent, icc_intent;
        const char *name;
    } rows[] = {{5, INTENT_ABSOLUTE_COLORIMETRIC, "CMYK input, intent 5"},
                {0, INTENT_PERCEPTUAL, "CMYK input, intent 0"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.intent);
        s_.intent = (int16_t)r.intent;
        t_.table.lab_preview_valid = 0;
        ASSERT_EQ(generate(), 0);
        EXPECT_EQ(t_.table.lab_preview_valid, 1);
        // At intent 0 the source is first scaled between its own white and black.
        std::vector<double> xyz = target;
        if (r.intent == 0) {
            const double white[4] = {0, 0, 0, 0}, black[4] = {1, 1, 1, 1};
            double w[3], b[3];
            ASSERT_TRUE(lcms_oracle::device_to_xyz(source_path_, 4, INTENT_ABSOLUTE_COLORIMETRIC,
                                                   white, w, 1));
            ASSERT_TRUE(lcms_oracle::device_to_xyz(source_path_, 4, INTENT_ABSOLUTE_COLORIMETRIC,
                                                   black, b, 1));
            const double d50[3] = {cmsD50_XYZ()->X, cmsD50_XYZ()->Y, cmsD50_XYZ()->Z};
            for (size_t i = 0; i < xyz.size(); i++)
                xyz[i] = (xyz[i] - b[i % 3]) * d50[i % 3] / (w[i % 3] - b[i % 3]);
        }
        compare(r.name, entries, round_trip(xyz, r.icc_intent));
    }
}

TEST_F(ColourTableIcc, RgbInputPointsAreTheProfileRoundTrip)
{
    // sRGB input at intent 5: the identity mapping; the targets by the engine's own sRGB (the
    // input side is not what is checked here). The table is smoothed after the fill, colours
    // too, by the mean of each point's 3x3x3 neighbourhood: the expected colours are the round
    // trips averaged the same way (in Lab, the engine averages its own colour form), over the points
    // two layers inside the grid.
    auto conv = make_engine();
    std::vector<double> xyz;
    for (int i = 0; i < QF_RGB_TABLE_ENTRIES; i++) {
        double v[3];
        conv->rgb_to_xyz(v, (255 * (i / 289) + 8) / 16, (255 * (i / 17 % 17) + 8) / 16,
                         (255 * (i % 17) + 8) / 16, 0);
        for (double x : v)
            xyz.push_back(x / 100);
    }
    const std::vector<cmsCIELab> trip = round_trip(xyz, INTENT_ABSOLUTE_COLORIMETRIC);
    std::vector<int> entries;
    std::vector<cmsCIELab> want;
    for (int ri = 2; ri < 15; ri++)
        for (int gi = 2; gi < 15; gi++)
            for (int bi = 2; bi < 15; bi++) {
                cmsCIELab mean = {0, 0, 0};
                for (int n = 0; n < 27; n++) {
                    const cmsCIELab &l =
                        trip[(ri + n / 9 - 1) * 289 + (gi + n / 3 % 3 - 1) * 17 + bi + n % 3 - 1];
                    mean.L += l.L / 27;
                    mean.a += l.a / 27;
                    mean.b += l.b / 27;
                }
                want.push_back(mean);
                entries.push_back(4912 - (ri * 289 + gi * 17 + bi));
            }
    s_.intent = 5;
    ASSERT_EQ(generate(), 0);
    EXPECT_EQ(t_.table.lab_preview_valid, 1);
    compare("RGB input, intent 5", entries, want);
}

} // namespace
