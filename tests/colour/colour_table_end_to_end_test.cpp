// End-to-end test of the colour table generation: the synthetic six-ink printer's patches go
// into the colour match file of a six-ink printer, read by the driver data reader; the table
// is generated with settings whose mapping is the identity, evaluated as the pipeline will (trilinear over the grid, ink = value x maximum /
// 1606) and printed by the synthetic printer; the printed colours are compared with the
// targets by CIEDE2000.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "colour_table_fixture.h"
#include "driverdata/qffile_class.h"
#include "common/page_colour_data.h"
#include "common/store_fixture.h"
#include "common/test_env.h"
#include "lcms_oracle.h"
#include "synthetic_printer.h"

namespace {

using qf_test::make_engine;

class ColourTableEndToEnd : public qf_test::engine_test {
protected:
    // The synthetic printer's patches written as the fine art paper (measured patches) of the
    // bundled six-ink printer's matte-black colour match file and read by the driver data
    // reader for a job's page (the printer's ink limit, 300 %, with them); the record goes into
    // the table with the colour table's storage.
    void prepare(int method)
    {
        ASSERT_EQ(qf_test::copy_bundled_share(env_), "");
        const std::string file = env_->path("share/colors/PS6C_MK.qfm");
        std::string text = qf_test::read_file(file), out;
        bool in_paper = false;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            const std::string line = text.substr(at, end - at);
            at = end;
            if (!line.empty() && line[0] == '[') {
                if (in_paper)
                    out += "ProfileMaxInk=300,0\n" +
                           qf_test::synthetic_printer::section("x", printer_.patch_set(true))
                               .substr(4) + "\n";
                in_paper = line.rfind("[fineart]", 0) == 0;
            }
            if (in_paper && (line.rfind("Numdata=", 0) == 0 || line.rfind("Data", 0) == 0 ||
                             line.rfind("M0Data", 0) == 0 || line.rfind("ProfileMaxInk=", 0) == 0))
                continue;
            out += line;
        }
        ASSERT_FALSE(in_paper);
        ASSERT_TRUE(qf_test::write_file(file, out));
        reader_ = new qffile_class();
        pageinfo page;
        std::memset(&page, 0, sizeof(page));
        page.size_number = 1;
        page.cartridge_id = 1;
        page.paper_id = 3;
        page.quality_id = 1;
        page.color_mode = 2;
        matchtable *match = nullptr;
        ASSERT_EQ(qf_test::read_page_colour_data(reader_, "Epson_PhotoStudio_6C", &page, &match), 0)
            << env_->log();
        ASSERT_EQ(match->kind, QF_TABLE_PATCHES);
        ASSERT_EQ(match->patch_count, printer_.patch_set(true).size());
        // The record as the colour table holds it: the reader's fields, its own storage.
        matchtable storage = t_.table;
        t_.table = *match;
        for (int c = 0; c < QF_MAX_INK_CHANNELS; c++) {
            t_.table.data[c] = storage.data[c];
            t_.table.grey_data[c] = storage.grey_data[c];
            t_.table.channel_max[c] = storage.channel_max[c];
        }
        for (int i = 0; i < 3; i++)
            t_.table.lab_preview[i] = storage.lab_preview[i];
        t_.table.lab_preview_valid = 0;
        std::memset(&s_, 0, sizeof(s_));
        s_.engine_correction = (int16_t)method;
        s_.intent = 5;      // absolute colorimetric
        s_.ref_light = 50;  // D50
        s_.mode = 2;        // no brightener part
        s_.colorspace = 5;
    }
    void TearDown() override
    {
        if (reader_) {
            reader_->close_colormatch();
            reader_->close();
            delete reader_;
        }
        qf_test::engine_test::TearDown();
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
        report(name, d, mean_limit, p95_limit);
    }
    // The CMYK inks of a CMYK value (0..1 each) through the generated table, linear between
    // the 11^4 grid points along each axis.
    void cmyk_table_inks(const double *cmyk, double *amounts)
    {
        // Table axes in index order K, C, M, Y.
        const double v[4] = {cmyk[3], cmyk[0], cmyk[1], cmyk[2]};
        double x[4];
        int i0[4];
        for (int a = 0; a < 4; a++) {
            x[a] = v[a] * 10;
            i0[a] = std::min(9, (int)x[a]);
            x[a] -= i0[a];
        }
        static const int stride[4] = {1331, 121, 11, 1};
        for (int ch = 0; ch < 6; ch++) {
            double sum = 0;
            for (int corner = 0; corner < 16; corner++) {
                int index = 0;
                double w = 1;
                for (int a = 0; a < 4; a++) {
                    int hi = (corner >> a) & 1;
                    index += (i0[a] + hi) * stride[a];
                    w *= hi ? x[a] : 1 - x[a];
                }
                sum += w * t_.table.data[ch][index];
            }
            amounts[ch] = sum * 1000 / 1606 / 2550;
        }
    }
    // Prints the figures of a case and checks them against its limits.
    static void report(const char *name, std::vector<double> &d, double mean_limit,
                       double p95_limit)
    {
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
    qffile_class *reader_ = nullptr;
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

TEST_F(ColourTableEndToEnd, cmyk_model)
{
    // The job's CMYK space is a profile Little CMS made from the printer's four dark inks, so
    // every CMYK value is printable; targets are what Little CMS reads from it.
    prepare(0);
    auto conv = make_engine();
    const qf_test::synthetic_printer &printer = printer_;
    lcms_oracle::device_model source = [&](const double *cmyk, double *lab) {
        double amounts[qf_test::SP_INKS] = {0}, xyz[3];
        amounts[qf_test::SP_C] = cmyk[0];
        amounts[qf_test::SP_M] = cmyk[1];
        amounts[qf_test::SP_Y] = cmyk[2];
        amounts[qf_test::SP_K] = cmyk[3];
        printer.measure(amounts, 5000, xyz);
        conv->xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
    };
    lcms_oracle::device_model none = [](const double *, double *device) {
        for (int i = 0; i < 4; i++)
            device[i] = 0;
    };
    const std::string path = env_->path("cmyk_source.icc");
    ASSERT_TRUE(lcms_oracle::save_lut_profile(path, 4, 11, 2.1, source, none));
    t_.table.cmyk_input = 1;
    s_.use_profile = 1;
    std::snprintf(s_.profile_path, sizeof(s_.profile_path), "%s", path.c_str());
    auto e = make_engine();
    env_->clear_log();
    ASSERT_EQ(e->generate_memory_profile(&t_.table, &s_), 0);
    EXPECT_EQ(t_.table.lab_preview_valid, 1);
    EXPECT_NE(env_->log().find("polyfit mode=0 channels=5 terms=70"), std::string::npos);
    // Random inks within the limit, as CMYK input values.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> ink(0, 200);
    std::vector<double> cmyk;
    while (cmyk.size() < 4 * 1000) {
        int v[4], total = 0;
        for (int &x : v) {
            x = ink(rng);
            total += x;
        }
        if (v[3] > 60)
            v[3] = 0;
        if (total > 600)
            continue;
        for (int x : v)
            cmyk.push_back(x / 255.0);
    }
    const int n = (int)cmyk.size() / 4;
    std::vector<double> target(3 * n);
    ASSERT_TRUE(lcms_oracle::device_to_xyz(path, 4, INTENT_ABSOLUTE_COLORIMETRIC, cmyk.data(),
                                           target.data(), n));
    std::vector<double> d;
    for (int i = 0; i < n; i++) {
        cmsCIEXYZ xyz = {target[3 * i], target[3 * i + 1], target[3 * i + 2]};
        cmsCIELab want, got;
        cmsXYZ2Lab(cmsD50_XYZ(), &want, &xyz);
        double amounts[qf_test::SP_INKS] = {0}, pxyz[3], plab[3];
        cmyk_table_inks(&cmyk[4 * i], amounts);
        printer_.measure(amounts, 5000, pxyz);
        conv->xyz_to_lab(plab, pxyz[0], pxyz[1], pxyz[2]);
        got = {plab[0], plab[1], plab[2]};
        d.push_back(cmsCIE2000DeltaE(&want, &got, 1, 1, 1));
    }
    report("cmyk_model", d, 1.0, 3.0);
}

} // namespace
