// End-to-end test of the colour table generation: the synthetic six-ink printer's patches go
// into a colour match table, the table is generated with settings whose mapping is the
// identity, evaluated as the pipeline will (trilinear over the grid, ink = value x maximum /
// 1606) and printed by the synthetic printer; the printed colours are compared with the
// targets by CIEDE2000.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "colour_table_fixture.h"
#include "common/test_env.h"
#include "synthetic_printer.h"

namespace {

using qf_test::make_engine;

class ColourTableEndToEnd : public qf_test::engine_test {
protected:
    void prepare(int method)
    {
        t_.set_patches(printer_.patch_set(true));
        qf_test::synthetic_printer::patch_table_defaults(t_.table);
        std::memset(&s_, 0, sizeof(s_));
        s_.engine_correction = (int16_t)method;
        s_.intent = 5;      // absolute colorimetric
        s_.ref_light = 50;  // D50
        s_.mode = 2;        // no brightener part
        s_.colorspace = 5;
    }
    // The inks of an RGB value through the generated table, trilinear between the grid points.
    void table_inks(const double *rgb, double *amounts)
    {
        double x[3];
        int i0[3];
        for (int a = 0; a < 3; a++) {
            x[a] = rgb[a] * 16 / 255;
            i0[a] = std::min(15, (int)x[a]);
            x[a] -= i0[a];
        }
        for (int ch = 0; ch < 6; ch++) {
            double v = 0;
            for (int corner = 0; corner < 8; corner++) {
                int idx[3];
                double w = 1;
                for (int a = 0; a < 3; a++) {
                    int hi = (corner >> a) & 1;
                    idx[a] = i0[a] + hi;
                    w *= hi ? x[a] : 1 - x[a];
                }
                int profile_index = idx[0] * 289 + idx[1] * 17 + idx[2];
                v += w * t_.table.data[ch][4912 - profile_index];
            }
            amounts[ch] = v * 1000 / 1606 / 2550;
        }
    }
    void measure(const char *name, double mean_limit, double p95_limit)
    {
        auto e = make_engine();
        ASSERT_EQ(e->generate_memory_profile(&t_.table, &s_), 0);
        EXPECT_EQ(t_.table.lab_preview_valid, 1);
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> ink(0, 200);
        std::vector<double> d;
        auto conv = make_engine();
        while (d.size() < 1000) {
            double amounts[qf_test::SP_INKS] = {0};
            int total = 0;
            for (int k = 0; k < 6; k++) {
                int v = ink(rng);
                if (k == qf_test::SP_K && v > 60)
                    v = 0;
                amounts[k] = v / 255.0;
                total += v;
            }
            if (total > 600)
                continue;
            double xyz[3], rgb[3], lab[3];
            printer_.measure(amounts, 5000, xyz);
            conv->xyz_to_rgb(rgb, xyz[0], xyz[1], xyz[2], 0);
            if (rgb[0] < 1 || rgb[1] < 1 || rgb[2] < 1 || rgb[0] > 254 || rgb[1] > 254 ||
                rgb[2] > 254)
                continue;
            conv->xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
            double got[qf_test::SP_INKS] = {0}, pxyz[3], plab[3];
            table_inks(rgb, got);
            printer_.measure(got, 5000, pxyz);
            conv->xyz_to_lab(plab, pxyz[0], pxyz[1], pxyz[2]);
            cmsCIELab a = {lab[0], lab[1], lab[2]}, b = {plab[0], plab[1], plab[2]};
            d.push_back(cmsCIE2000DeltaE(&a, &b, 1, 1, 1));
        }
        std::sort(d.begin(), d.end());
        double mean = 0;
        for (double v : d)
            mean += v;
        mean /= d.size();
        double p95 = d[d.size() * 95 / 100];
        std::printf("ColourTableEndToEnd %s: mean_dE00=%.3f p95_dE00=%.3f n=%zu\n", name, mean, p95,
                    d.size());
        EXPECT_LE(mean, mean_limit);
        EXPECT_LE(p95, p95_limit);
    }
    qf_test::synthetic_printer printer_;
    qf_test::colour_table t_{6, 4};
    colour_settings s_;
};

TEST_F(ColourTableEndToEnd, rgb_model)
{
    prepare(0);
    measure("rgb_model", 1.0, 3.0);
}

TEST_F(ColourTableEndToEnd, rgb_patch)
{
    prepare(2);
    measure("rgb_patch", 1.0, 3.0);
}

} // namespace
