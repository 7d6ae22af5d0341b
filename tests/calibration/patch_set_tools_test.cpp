// The patch-set tools in a temporary working directory: set sizes, duplicate and heavy patch
// removal with the row count, the sort rules and order, and the patch list file.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "calibration/cmmtarget.h"
#include "common/test_env.h"
#include "support/result_codes.h"

namespace {

class PatchSetToolsTest : public qf_test::env_test {
protected:
    void SetUp() override
    {
        qf_test::env_test::SetUp();
        engine_ = new cmmtarget(nullptr, nullptr);
        ASSERT_EQ(engine_->alloc(), QF_OK);
        dir_ = qf_test::make_temp_dir("patchset");
        ASSERT_TRUE(getcwd(cwd_, sizeof(cwd_)));
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(cwd_), 0);
        delete engine_;
        qf_test::env_test::TearDown();
    }
    void set(const std::vector<std::array<int, 8>> &rows)   // K C M Y c m extra marker
    {
        for (size_t i = 0; i < rows.size(); i++) {
            target_patch &p = engine_->patches[i];
            std::memset(&p, 0, sizeof(p));
            for (int k = 0; k < 7; k++)
                p.inks[k] = uint8_t(rows[i][size_t(k)]);
            p.marker = rows[i][7];
        }
        engine_->patch_count = int(rows.size());
    }
    static target_patch patch(int k, int c, int m, int y)
    {
        target_patch p;
        std::memset(&p, 0, sizeof(p));
        p.inks[0] = uint8_t(k);
        p.inks[1] = uint8_t(c);
        p.inks[2] = uint8_t(m);
        p.inks[3] = uint8_t(y);
        return p;
    }
    cmmtarget *engine_ = nullptr;
    std::string dir_;
    char cwd_[4096] = {};
};

// Ramps of 17 levels (C, M, Y, CMY, then K), one white patch, then the grid of the type.
TEST_F(PatchSetToolsTest, SetSizes)
{
    struct {
        int type, ramps, grid;
        const char *log;
    } cases[] = {{3, 4 * 17, 512, "581 total"}, {4, 5 * 17, 343 + 192 + 27, "648 total"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(engine_->generate_patch_set(c.type), QF_OK);
        EXPECT_EQ(engine_->patch_count, c.ramps + 1 + c.grid);
        EXPECT_NE(env_->log().find(c.log), std::string::npos);
        const target_patch *p = engine_->patches;
        EXPECT_EQ(p[16].inks[1], 255);                    // end of the cyan ramp
        EXPECT_EQ(p[3 * 17 + 5].inks[3], 80);             // CMY together
        EXPECT_EQ(p[3 * 17 + 5].inks[1], 80);
        const target_patch &first_grid = p[c.ramps + 1];
        EXPECT_EQ(first_grid.inks[1] + first_grid.inks[2] + first_grid.inks[3], 0);
        const target_patch &last = p[engine_->patch_count - 1];
        EXPECT_EQ(last.inks[1], c.type == 3 ? 255 : 160);
        if (c.type == 4) {
            EXPECT_EQ(p[4 * 17 + 16].inks[0], 255);       // end of the black ramp
            EXPECT_EQ(p[c.ramps + 1 + 343].inks[0], 64);  // the first grid with black
        }
    }
}

// Repeats dropped (marker cleared when the flags differ), more than 768 ink dropped (with the
// extra value above 8), rows of 26 rounded up.
TEST_F(PatchSetToolsTest, DuplicatesAndHeavyPatches)
{
    std::vector<std::array<int, 8>> rows = {
        {0, 10, 0, 0, 0, 0, 0, 1},   {0, 10, 0, 0, 0, 0, 1, 0},     // repeat, other extra value
        {0, 20, 0, 0, 0, 0, 0, 1},   {0, 20, 0, 0, 0, 0, 0, 1},     // repeat with the same marker
        {255, 255, 255, 3, 0, 0, 0, 0},                             // 768: kept
        {255, 255, 255, 4, 0, 0, 0, 0},                             // 769: dropped
        {255, 255, 250, 0, 0, 0, 9, 0},                             // 760 + 9: dropped
        {255, 255, 249, 0, 0, 0, 8, 0},                             // 759 (8 not added): kept
    };
    for (int i = 0; i < 20; i++)
        rows.push_back({0, 0, i + 100, 0, 0, 0, 0, 0});
    set(rows);
    engine_->remove_duplicate_patches();
    ASSERT_EQ(engine_->patch_count, 24);
    EXPECT_EQ(engine_->patch_rows, 1);
    const target_patch *p = engine_->patches;
    EXPECT_EQ(p[0].marker, 0);
    EXPECT_EQ(p[1].marker, 1);
    EXPECT_EQ(p[2].inks[3], 3);
    EXPECT_EQ(p[3].inks[6], 8);
    EXPECT_EQ(p[4].inks[2], 100);
    EXPECT_NE(env_->log().find("removing k=255 c=255 m=255 y=4 k2=0 c2=0 m2=0"), std::string::npos);
    EXPECT_NE(env_->log().find("removing k=255 c=255 m=250 y=0 k2=9"), std::string::npos);

    for (int extra : {3, 1})
        rows.push_back({0, 0, 0, 200, 0, 0, 0, extra});   // 27th distinct, then one more
    rows.push_back({0, 0, 0, 201, 0, 0, 0, 0});
    set(rows);
    engine_->remove_duplicate_patches();
    EXPECT_EQ(engine_->patch_count, 26);
    EXPECT_EQ(engine_->patch_rows, 1);
    rows.push_back({0, 0, 0, 202, 0, 0, 0, 0});
    set(rows);
    engine_->remove_duplicate_patches();
    EXPECT_EQ(engine_->patch_count, 27);
    EXPECT_EQ(engine_->patch_rows, 2);
}

TEST_F(PatchSetToolsTest, CompareRules)
{
    struct {
        target_patch a, b;
        int mode, result;
    } cases[] = {
        {patch(0, 0, 0, 0), patch(255, 0, 0, 0), 0, -1000},       // white first
        {patch(0, 0, 0, 0), patch(128, 0, 0, 0), 0, -501},
        {patch(0, 255, 0, 0), patch(0, 0, 255, 0), 1, 1090},      // cyan 205.4, magenta 314.5
        {patch(0, 255, 0, 0), patch(0, 0, 0, 255), 1, -1454},     // yellow 60
        {patch(0, 255, 0, 0), patch(0, 0, 255, 0), 2, -2509},     // turned by 240 degrees
        {patch(0, 0, 0, 255), patch(0, 0, 0, 0), 2, -600},        // a grey counts as 120
    };
    for (const auto &c : cases)
        EXPECT_EQ(cmmtarget::compare_patches(c.a, c.b, c.mode), c.result) << c.mode << " " << c.result;
}

// Padded to whole rows with white L* 100 patches; every patch kept; the brightest half, sorted
// by hue, on the even places of the first half, the exchanged rows in place.
TEST_F(PatchSetToolsTest, SortKeepsEveryPatchInRows)
{
    ASSERT_EQ(engine_->generate_patch_set(3), QF_OK);
    engine_->remove_duplicate_patches();
    const int count = engine_->patch_count, rows = engine_->patch_rows;
    std::vector<std::array<uint8_t, 7>> before;
    for (int i = 0; i < count; i++)
        before.push_back({engine_->patches[i].inks[0], engine_->patches[i].inks[1], engine_->patches[i].inks[2],
                          engine_->patches[i].inks[3], engine_->patches[i].inks[4], engine_->patches[i].inks[5],
                          engine_->patches[i].inks[6]});
    engine_->sort_patches();
    const int total = rows * 26;
    ASSERT_EQ(engine_->patch_count, total);
    std::vector<std::array<uint8_t, 7>> after;
    int padded = 0;
    for (int i = 0; i < total; i++) {
        const target_patch &p = engine_->patches[i];
        if (p.L == 100.0) {
            padded++;
            continue;
        }
        after.push_back({p.inks[0], p.inks[1], p.inks[2], p.inks[3], p.inks[4], p.inks[5], p.inks[6]});
    }
    EXPECT_EQ(padded, total - count);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
    // Row 0's even places come from the brightest half, in falling hue.
    const int half = total / 2;
    for (int i = 2; i < 26; i += 2) {
        EXPECT_GE(cmmtarget::compare_patches(engine_->patches[i], engine_->patches[i - 2], 1), 0) << i;
        EXPECT_LE(cmmtarget::compare_patches(engine_->patches[i], engine_->patches[half], 0), 0) << i;
    }
}

TEST_F(PatchSetToolsTest, PatchListFile)
{
    set({{10, 20, 30, 40, 50, 60, 1, 0}, {255, 255, 0, 0, 0, 0, 0, 0}});
    engine_->remove_duplicate_patches();
    ASSERT_EQ(engine_->write_patch_list(), QF_OK);
    std::ifstream in("patches.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[0], "{ 10,20,30,40, 50,60,  200,185,205, 1 },");
    EXPECT_EQ(lines[1], "{ 255,255,0,0, 0,0,  0,0,0, 0 },");
    EXPECT_EQ(lines[25], "{ 0,0,0,0, 0,0,  255,255,255, 0 },");

    // A working directory where the file cannot be made: -5 and nothing written.
    ASSERT_EQ(std::remove("patches.txt"), 0);
    ASSERT_EQ(mkdir("patches.txt", 0700), 0);
    EXPECT_EQ(engine_->write_patch_list(), QF_NOT_OPENED);
    struct stat st;
    ASSERT_EQ(stat("patches.txt", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Evaluation patches from Ghostscript's CMYK profile as "../../icc/isocoated.icc": every
// line's CMYK, run back through Little CMS, lies within 1.5 delta E of the Lab values that
// truncate to its stored ones.
TEST_F(PatchSetToolsTest, EvaluationPatchesAgainstLittleCms)
{
    const char *source = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    // Missing profile: -5 and no file.
    ASSERT_EQ(mkdir("w", 0700), 0);
    ASSERT_EQ(mkdir("w/x", 0700), 0);
    ASSERT_EQ(chdir("w/x"), 0);
    EXPECT_EQ(engine_->evaluation_patches(), QF_NOT_OPENED);
    EXPECT_NE(access("lab.txt", F_OK), 0);
    EXPECT_NE(env_->log().find("icc file open not successful"), std::string::npos);

    ASSERT_EQ(mkdir("../../icc", 0700), 0);
    {
        std::ifstream in(source, std::ios::binary);
        ASSERT_TRUE(in.good());
        std::ofstream out("../../icc/isocoated.icc", std::ios::binary);
        out << in.rdbuf();
    }
    ASSERT_EQ(engine_->evaluation_patches(), QF_OK);
    cmsHPROFILE cmyk = cmsOpenProfileFromFile(source, "r");
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    ASSERT_TRUE(cmyk && lab);
    cmsHTRANSFORM t = cmsCreateTransform(cmyk, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL, INTENT_ABSOLUTE_COLORIMETRIC, 0);
    ASSERT_TRUE(t);
    std::ifstream in("lab.txt");
    int lines = 0, markers = 0, worst_line = -1;
    double worst = 0;
    for (std::string l; std::getline(in, l); lines++) {
        int c, m, y, k, z0, z1, r, g, b, marker, L, A, B;
        ASSERT_EQ(std::sscanf(l.c_str(), "{ %d,%d,%d,%d, %d,%d,  %d,%d,%d,  %d, %d,%d,%d },", &c, &m, &y, &k, &z0,
                              &z1, &r, &g, &b, &marker, &L, &A, &B), 13) << l;
        markers += marker;
        double in4[4] = {c * 100.0 / 255, m * 100.0 / 255, y * 100.0 / 255, k * 100.0 / 255};
        cmsCIELab out;
        cmsDoTransform(t, in4, &out, 1);
        // Distance to the values that truncate to the stored ones.
        auto off = [](double x, int s) {
            const double lo = s > 0 ? s : s - 1.0, hi = s < 0 ? s : s + 1.0;
            return x < lo ? lo - x : (x > hi ? x - hi : 0.0);
        };
        const double dl = off(out.L, L), da = off(out.a, A), db = off(out.b, B);
        const double d = std::sqrt(dl * dl + da * da + db * db);
        if (d > worst) {
            worst = d;
            worst_line = lines;
        }
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(cmyk);
    cmsCloseProfile(lab);
    EXPECT_GT(lines, 50);
    EXPECT_EQ(lines, engine_->patch_count);
    EXPECT_EQ(markers, 8);
    EXPECT_LE(worst, 1.5) << "line " << worst_line;
    EXPECT_NE(env_->log().find("cmmtarget_class::evaluation_patches: "), std::string::npos);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
}

} // namespace
