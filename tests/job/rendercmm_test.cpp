// Tests of the soft-proof converter: the pixel rules of mixed lines, the copy without tables,
// grid points near transicc, and grid entries kept within 0..255.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "job/raster_fixture.h"
#include "job/rendercmm_class.h"

using qf_test::raster_test;

TEST_F(raster_test, SoftproofPixelRules)
{
    rendercmm_class cmm;
    // Without tables both conversions copy.
    unsigned char line[8] = {1, 2, 3, 4, 10, 20, 30, 0}, out[8];
    cmm.softproof_rgb_line(line, out, 2);
    EXPECT_EQ(std::string((char *)out, 8), std::string((char *)line, 8));
    cmm.softproof_cmyk_line(line, out, 2);
    EXPECT_EQ(std::string((char *)out, 8), std::string((char *)line, 8));

    // Neither the given profile nor the default one: the open failure, nothing built.
    EXPECT_EQ(cmm.initialize_cmm(work("missing.icc").c_str()), -5);
    EXPECT_NE(env_->log().find("could not open CMYK softproof profile"), std::string::npos);
    EXPECT_EQ(cmm.is_ready(), 0);

    ASSERT_TRUE(qf_test::install_test_profiles(work("share/profiles")));
    // No path: the default CMYK profile of the profile directory.
    ASSERT_EQ(cmm.initialize_cmm(nullptr), 0);
    unsigned char rgb[4] = {10, 20, 30, 0};
    cmm.softproof_rgb_line(rgb, rgb, 1);
    EXPECT_EQ(std::string((char *)rgb, 4), std::string("\xFF\x1E\x14\x0A", 4));
    unsigned char cmyk[8] = {40, 50, 60, 1, 40, 50, 60, 70};
    cmm.softproof_cmyk_line(cmyk, cmyk, 2);
    EXPECT_EQ(std::string((char *)cmyk, 8), std::string("\x28\x32\x3C\x00\x28\x32\x3C\x46", 8));
    // RGB white takes the white grid point as it is.
    unsigned char white[4] = {255, 255, 255, 0}, point[4];
    cmm.softproof_cmyk_line(white, white, 1);
    cmm.rgb_point(16, 16, 16, point);
    EXPECT_EQ(white[0], point[3]);
    EXPECT_EQ(white[1], point[0]);
    EXPECT_EQ(white[2], point[1]);
    EXPECT_EQ(white[3], point[2]);
    // A CMYK pixel with yellow stored as 1 is CMYK (0, 0, 0, 0): the paper white.
    unsigned char paper[8] = {0, 0, 0, 1, 0, 0, 0, 1};
    cmm.softproof_rgb_line(paper, paper, 2);
    unsigned char w3[3];
    cmm.cmyk_point(0, 0, 0, 0, w3);
    EXPECT_EQ(std::string((char *)paper + 1, 3), std::string((char *)w3, 3));
    EXPECT_EQ(std::string((char *)paper + 5, 3), std::string((char *)w3, 3));
    cmm.free_tables();
    EXPECT_EQ(cmm.is_ready(), 0);
}

TEST_F(raster_test, SoftproofGridNearTransicc)
{
    ASSERT_TRUE(qf_test::install_test_profiles(work("share/profiles")));
    rendercmm_class cmm;
    ASSERT_EQ(cmm.initialize_cmm(work("share/profiles/eciCMYK_v2.icc").c_str()), 0);
    const int points[][4] = {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}, {0, 0, 10, 0}, {0, 0, 0, 10},
                             {5, 5, 5, 0}, {3, 7, 2, 4}, {10, 10, 0, 0}};
    std::string input;
    for (const auto &p : points)
        input += std::to_string(p[0] * 10) + " " + std::to_string(p[1] * 10) + " " +
                 std::to_string(p[2] * 10) + " " + std::to_string(p[3] * 10) + "\n";
    qf_test::write_file(work("in.txt"), input);
    ASSERT_EQ(sh("transicc -t0 -n -i share/profiles/eciCMYK_v2.icc -o '*sRGB' < in.txt > out.txt 2>/dev/null"), 0);
    std::istringstream ref(qf_test::read_file(work("out.txt")));
    std::string word;
    // Skip the banner: the numbers follow.
    std::vector<double> values;
    while (ref >> word) {
        char *end = nullptr;
        double v = std::strtod(word.c_str(), &end);
        if (end && *end == 0)
            values.push_back(v);
    }
    ASSERT_EQ(values.size(), 3 * (sizeof points / sizeof points[0]));
    for (size_t i = 0; i < sizeof points / sizeof points[0]; i++) {
        unsigned char rgb[3];
        cmm.cmyk_point(points[i][0], points[i][1], points[i][2], points[i][3], rgb);
        for (int k = 0; k < 3; k++) {
            // Our working space is sRGB's primaries at gamma 2.2 adapted to D50: near, not equal.
            // Values below 0 (full cyan's red) stay 0 in the grid, never wrapping to light.
            double expect = values[3 * i + k] < 0 ? 0 : values[3 * i + k] > 255 ? 255 : values[3 * i + k];
            EXPECT_NEAR(rgb[k], expect, 24) << "point " << i << " channel " << k;
        }
    }
    cmm.free_tables();
}
