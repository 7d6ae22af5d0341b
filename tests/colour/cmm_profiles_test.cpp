// Tests of the engine's profile readers: RGB and printer ICC profiles, the CMYK input grid from
// an ICC profile or a ".lab" side file (checked against Little CMS), and the old-format tables.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "colour_table_fixture.h"
#include "common/test_env.h"
#include "icc_builder.h"
#include "lcms_oracle.h"

namespace {

using qf_test::colour_table;
using qf_test::make_engine;

// An absolute system path, so CmykGridFromIccMatchesLittleCms depends on Ghostscript's CMYK
// profile being installed there.
const char *const gs_cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Writes a ".lab" side file: 9^4 records of L, a, b bytes from the last grid index down to 0.
std::string side_file(const std::function<void(int k, int c, int m, int y, unsigned char *)> &f,
                      size_t length = 19683)
{
    // The index is 729 k + 81 c + 9 m + y with levels 0 to 8, so the file starts with index 6560,
    // all inks full, and ends with index 0, the bare paper.
    std::string out;
    for (int i = 6560; i >= 0; i--) {
        unsigned char rec[3];
        f(i / 729, i / 81 % 9, i / 9 % 9, i % 9, rec);
        out.append((const char *)rec, 3);
    }
    // 3 bytes * 6561 records make 19683. A shorter length cuts into the paper record at the end, a
    // longer one appends zero bytes.
    out.resize(length, '\0');
    return out;
}

// A printer model whose paper is the D50 white, so relative colorimetric keeps the paper.
void press(const double *d, double *lab)
{
    // d holds C, M, Y, K from 0 to 1. No ink gives exactly 100, 0, 0, and all inks full give 5,
    // 15, 35, so L stays positive over the whole range.
    lab[0] = 100 - 30 * d[0] - 25 * d[1] - 10 * d[2] - 30 * d[3];
    lab[1] = -30 * d[0] + 50 * d[1] - 5 * d[2];
    lab[2] = -20 * d[0] - 5 * d[1] + 60 * d[2];
}
// Supplies the Lab to device direction for save_lut_profile and is only a rough separation, not
// the inverse of press: white comes back as 0.15, 0.5, 0.5, 0. The tests that use this profile
// compare device to Lab only.
void press_inverse(const double *lab, double *d)
{
    d[0] = 0.85 - 0.7 * lab[0] / 100 + lab[1] / 1000;
    d[1] = 0.5 + lab[1] / 300;
    d[2] = 0.5 + lab[2] / 300;
    d[3] = 0.2 * (1 - lab[0] / 100);
}

// The engine's CMYK grid and the one from lcms_grid() both hold three Lab doubles per point, with
// K as the slowest index and Y as the fastest. compare() relies on this and pairs them by
// position; changing the loop order in one place breaks the comparisons.
class Profiles : public qf_test::engine_test {
protected:
    // Returns an engine ready for the profile readers. Tests change fields such as cmyk_space or
    // no_patches between this call and the read, and release the tables themselves.
    std::unique_ptr<cmm_class> engine(int intent = 1)
    {
        auto e = make_engine();
        EXPECT_EQ(e->setup_anyrgb(5, 12, 0), 0);
        // 14641 = 11^4 points, set before the allocation so that the work tables are made for this
        // grid size.
        e->grid_points = 14641;
        EXPECT_EQ(e->alloc_work_tables(), 0);
        e->intent = intent;
        e->cmyk_space = 0;
        e->no_patches = 1;
        e->profile_mode = 0;
        e->neutral_output = 0;
        e->lightness_exponent = 1;
        return e;
    }
    std::string profiles_path(const char *name)
    {
        char buf[4096];
        g_os->get_profile_path(buf, name);
        return buf;
    }
    // Writes below the test environment's own directory and returns the full path. The name
    // share/profiles/euro.lab puts the data where read_kcmy_profile(nullptr) looks for cmyk space
    // 0.
    std::string write(const std::string &name, const std::string &data)
    {
        std::string path = env_->path(name);
        EXPECT_TRUE(qf_test::write_file(path, data));
        return path;
    }
    // Mean and largest colour difference between the engine's grid and Lab triples.
    static void compare(const double *grid, const std::vector<double> &lab, double *mean,
                        double *worst)
    {
        // cmsDeltaE is the plain Euclidean distance in Lab. Both inputs must hold 3 *
        // KPROFILE_SIZE values, as no length is checked here.
        double sum = 0;
        *worst = 0;
        for (int i = 0; i < KPROFILE_SIZE; i++) {
            cmsCIELab a = {grid[3 * i], grid[3 * i + 1], grid[3 * i + 2]};
            cmsCIELab b = {lab[3 * i], lab[3 * i + 1], lab[3 * i + 2]};
            double e = cmsDeltaE(&a, &b);
            sum += e;
            *worst = std::fmax(*worst, e);
        }
        *mean = sum / KPROFILE_SIZE;
    }
    // Lab of every point of the 11^4 grid through Little CMS at an intent.
    static std::vector<double> lcms_grid(const std::string &path, int intent)
    {
        std::vector<double> device, xyz(3 * KPROFILE_SIZE), lab(3 * KPROFILE_SIZE);
        for (int k = 0; k <= 10; k++)
            for (int c = 0; c <= 10; c++)
                for (int m = 0; m <= 10; m++)
                    for (int y = 0; y <= 10; y++) {
                        // The loops run K, C, M, Y to follow the engine's index, but each point is
                        // pushed as C, M, Y, K, the channel order of an ICC CMYK profile.
                        device.push_back(c / 10.0);
                        device.push_back(m / 10.0);
                        device.push_back(y / 10.0);
                        device.push_back(k / 10.0);
                    }
        EXPECT_TRUE(lcms_oracle::device_to_xyz(path, 4, intent, device.data(), xyz.data(),
                                               KPROFILE_SIZE));
        for (int i = 0; i < KPROFILE_SIZE; i++) {
            cmsCIEXYZ x = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
            cmsCIELab l;
            // The profile connection space is relative to D50, so D50 is the reference white here
            // for both intents.
            cmsXYZ2Lab(cmsD50_XYZ(), &l, &x);
            lab[3 * i] = l.L;
            lab[3 * i + 1] = l.a;
            lab[3 * i + 2] = l.b;
        }
        return lab;
    }
};

TEST_F(Profiles, SideFileRecordsAndLength)
{
    // Distinct records: L byte from K and C, a from M, b from Y.
    auto f = [](int k, int c, int m, int y, unsigned char *rec) {
        // L is stored as 255 for 100, a and b with an offset of 128. At level 8 the bytes are 31,
        // 208 and 32, so no value wraps around.
        rec[0] = (unsigned char)(255 - 20 * k - 8 * c);
        rec[1] = (unsigned char)(128 + 10 * m);
        rec[2] = (unsigned char)(128 - 12 * y);
    };
    struct row {
        // One missing byte makes the read fail with -5, while extra bytes are ignored. A cmyk
        // space outside the known ones is logged and replaced by 0, so euro.lab is still read and
        // the result is 0.
        size_t length;
        int cmyk_space;
        int result;
        const char *log;
    } rows[] = {
        {19683, 0, 0, nullptr},
        {19700, 0, 0, nullptr},  // read to its first 19683 bytes
        {19682, 0, -5, "cmm::read_kcmy_profile: unexpected end of profile"},
        {19683, 7, 0, "cmm::read_kcmy_profile: cmyk space 7 replaced by 0"},
        {19683, -1, 0, "replaced by 0"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.length);
        write("share/profiles/euro.lab", side_file(f, r.length));
        auto e = engine(5);
        e->cmyk_space = r.cmyk_space;
        env_->clear_log();
        EXPECT_EQ(e->read_kcmy_profile(nullptr), r.result);
        if (r.log) {
            EXPECT_NE(env_->log().find(r.log), std::string::npos) << env_->log();
        }
        if (r.result == 0) {
            EXPECT_EQ(e->cmyk_space, 0);
            // Grid point K 10, C 10, M 10, Y 10 is the file's first record (index 6560).
            const double *last = e->kcmy_profile + 3 * (KPROFILE_SIZE - 1);
            // Level 8 of every ink gives the bytes 31, 208 and 32, which decode to L 12.16, a 80
            // and b -96.
            EXPECT_NEAR(last[0], (255 - 160 - 64) * 100.0 / 255, 1e-9);
            EXPECT_NEAR(last[1], 80, 1e-9);
            EXPECT_NEAR(last[2], -96, 1e-9);
            // Paper: the file's last record; intent 5 keeps it as it is.
            EXPECT_NEAR(e->kcmy_profile[0], 100, 1e-9);
            // Between the side file's levels (K 5 of 10 is level 4 of 8): interpolated.
            const double *mid = e->kcmy_profile + 3 * (5 * 1331);
            // 1331 = 11^3 is the distance between two K levels in the grid, so this is K 5 with no
            // other ink; the expected L is 175 * 100 / 255 = 68.6.
            EXPECT_NEAR(mid[0], (255 - 80) * 100.0 / 255, 1.0);
        }
        e->free_work_tables();
    }
    // euro.lab from the loop is still on disk, so the -5 also shows that a missing file for a
    // valid cmyk space doesn't fall back on another one.
    auto e = engine(5);
    e->cmyk_space = 1;  // swop.lab is not there
    EXPECT_EQ(e->read_kcmy_profile(nullptr), -5);
    e->free_work_tables();
}

TEST_F(Profiles, PaperWhiteRescaledExceptAbsolute)
{
    // Paper L 90 a 2 b -3 in the side file.
    auto f = [](int k, int c, int m, int y, unsigned char *rec) {
        // The ink sum runs from 0 to 32 levels. Full ink has the bytes 37, 122 and 135, an L of
        // about 14.5, so the black of the file is clearly above 0 before any rescaling.
        int ink = k + c + m + y;
        rec[0] = (unsigned char)(229 - 6 * ink);
        rec[1] = (unsigned char)(130 - ink / 4);
        rec[2] = (unsigned char)(125 + ink / 3);
    };
    write("share/profiles/euro.lab", side_file(f));
    // The three intents cover the three cases: 5 leaves both ends alone, 1 moves paper to 100 and
    // black to 0, and 6 moves the paper only.
    for (int intent : {5, 1, 6}) {
        SCOPED_TRACE(intent);
        auto e = engine(intent);
        e->no_patches = 0;  // measured patches: intent 6 keeps black at 0
        ASSERT_EQ(e->read_kcmy_profile(nullptr), 0);
        const double *paper = e->kcmy_profile;
        if (intent == 5) {
            EXPECT_NEAR(paper[0], 229 * 100.0 / 255, 1e-9);
            EXPECT_NEAR(paper[1], 2, 1e-9);
        } else {
            EXPECT_NEAR(paper[0], 100, 1e-6);
            EXPECT_NEAR(paper[1], 0, 1e-6);
            EXPECT_NEAR(paper[2], 0, 1e-6);
        }
        const double *black = e->kcmy_profile + 3 * (KPROFILE_SIZE - 1);
        if (intent == 1) {
            EXPECT_NEAR(black[0], 0, 1e-6);  // black rescaled to 0 as well
        }
        if (intent == 6) {
            // The limit of 1 tells an untouched black, about L 14.5 in the file, from one that was
            // scaled to 0.
            EXPECT_GT(black[0], 1);
        }
        e->free_work_tables();
    }
    // A file whose full inks are lighter than its paper: the rescaling is skipped and logged.
    auto inverted = [](int k, int c, int m, int y, unsigned char *rec) {
        // Paper has the L byte 20 and full ink 20 + 6 * 32 = 212, so the scale runs the wrong way
        // round.
        rec[0] = (unsigned char)(20 + 6 * (k + c + m + y));
        rec[1] = rec[2] = 128;
    };
    write("share/profiles/euro.lab", side_file(inverted));
    auto e = engine(1);
    env_->clear_log();
    // Skipping the rescaling isn't an error: the read returns 0 and the paper keeps its L of 7.84.
    ASSERT_EQ(e->read_kcmy_profile(nullptr), 0);
    EXPECT_NE(env_->log().find("no rescaling"), std::string::npos);
    EXPECT_NEAR(e->kcmy_profile[0], 20 * 100.0 / 255, 1e-9);
    e->free_work_tables();
}

TEST_F(Profiles, CmykGridFromIccMatchesLittleCms)
{
    std::string lcms_cmyk = env_->path("press.icc");
    ASSERT_TRUE(lcms_oracle::save_lut_profile(lcms_cmyk, 4, 9, 2.1, press, press_inverse));
    for (const std::string &path : {std::string(gs_cmyk), lcms_cmyk}) {
        struct row {
            // Engine intent 5 is matched with absolute and 6 with relative colorimetric, which
            // maps white but not black. Intent 1 has no partner here because it also moves black
            // to 0.
            int engine_intent, lcms_intent;
        } rows[] = {{5, INTENT_ABSOLUTE_COLORIMETRIC}, {6, INTENT_RELATIVE_COLORIMETRIC}};
        for (const auto &r : rows) {
            auto e = engine(r.engine_intent);
            e->no_patches = 0;  // with patches: intent 6 keeps black at 0
            ASSERT_EQ(e->read_kcmy_profile(path.c_str()), 0);
            double mean, worst;
            compare(e->kcmy_profile, lcms_grid(path, r.lcms_intent), &mean, &worst);
            std::printf("%s intent %d: mean dE %.3f, max %.3f over 11^4 points\n", path.c_str(),
                        r.engine_intent, mean, worst);
            // The limit applies to the mean over all grid points; the largest difference is only
            // printed.
            EXPECT_LE(mean, 0.5) << path << " " << r.engine_intent;
            e->free_work_tables();
        }
    }
}

TEST_F(Profiles, SideFileFromTheProfileAgreesWithTheIccBranch)
{
    std::string path = env_->path("press.icc");
    ASSERT_TRUE(lcms_oracle::save_lut_profile(path, 4, 9, 2.1, press, press_inverse));
    // The side file holds the profile's absolute Lab at levels 0, 12.5, ... 100 percent.
    std::vector<double> device;
    // Uses the index of side_file(), so record i can be looked up directly: i = 729 is K level 1
    // and becomes the device colour 0, 0, 0, 0.125.
    for (int i = 0; i < 6561; i++) {
        device.push_back((i / 81 % 9) / 8.0);
        device.push_back((i / 9 % 9) / 8.0);
        device.push_back((i % 9) / 8.0);
        device.push_back((i / 729) / 8.0);
    }
    std::vector<double> xyz(3 * 6561);
    ASSERT_TRUE(lcms_oracle::device_to_xyz(path, 4, INTENT_ABSOLUTE_COLORIMETRIC, device.data(),
                                           xyz.data(), 6561));
    auto f = [&](int k, int c, int m, int y, unsigned char *rec) {
        int i = k * 729 + c * 81 + m * 9 + y;
        cmsCIEXYZ x = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
        cmsCIELab l;
        cmsXYZ2Lab(cmsD50_XYZ(), &l, &x);
        // Rounds and clamps before the cast, since converting a double outside the range of
        // unsigned char is undefined.
        auto byte = [](double v) { return (unsigned char)std::lround(std::fmin(255, std::fmax(0, v))); };
        rec[0] = byte(l.L * 255 / 100);
        rec[1] = byte(l.a + 128);
        rec[2] = byte(l.b + 128);
    };
    write("share/profiles/euro.lab", side_file(f));
    auto from_file = engine(5), from_icc = engine(5);
    ASSERT_EQ(from_file->read_kcmy_profile(nullptr), 0);
    ASSERT_EQ(from_icc->read_kcmy_profile(path.c_str()), 0);
    std::vector<double> icc_lab(from_icc->kcmy_profile, from_icc->kcmy_profile + 3 * KPROFILE_SIZE);
    double mean, worst;
    compare(from_file->kcmy_profile, icc_lab, &mean, &worst);
    std::printf("side file against the ICC branch: mean dE %.3f, max %.3f\n", mean, worst);
    // Wider than the 0.5 allowed against Little CMS: the side file holds whole bytes, about 0.39
    // in L and 1 in a and b per step, and its 9 levels are interpolated to 11.
    EXPECT_LE(mean, 1.5);
    from_file->free_work_tables();
    from_icc->free_work_tables();
}

TEST_F(Profiles, ProfileKindsAndFailurePaths)
{
    std::string rgb = write("rgb.icc", icc_test::matrix_profile().build());
    icc_test::profile grey_profile = icc_test::matrix_profile();
    // Only the colour space differs from the valid RGB profile, so the refusal further down comes
    // from this field and not from damaged data.
    grey_profile.colour_space = "GRAY";
    std::string grey = write("grey.icc", grey_profile.build());
    std::string missing = env_->path("none.icc");
    // read_kcmy_profile with an RGB profile logs and goes on with the side file.
    auto e = engine(5);
    env_->clear_log();
    // The -5 comes from the missing side file that is tried next; why the ICC profile was refused
    // shows only in the log.
    EXPECT_EQ(e->read_kcmy_profile(rgb.c_str()), -5);  // no euro.lab in this test
    EXPECT_NE(env_->log().find("cmm_class::read_kcmy_profile: no cmyk profile"), std::string::npos);
    EXPECT_EQ(e->read_kcmy_profile(missing.c_str()), -5);
    EXPECT_NE(env_->log().find("cmm_class::read_kcmy_profile: icc file open not successful"),
              std::string::npos);
    // A null path succeeds without opening anything, so the result alone doesn't tell whether a
    // profile is loaded; the pointer checks below do. The printer side accepts an RGB profile too.
    struct row {
        const char *path;
        int rgb_result, printer_result;
        const char *rgb_log;
    } rows[] = {
        {nullptr, 0, 0, nullptr},
        {rgb.c_str(), 0, 0, nullptr},
        {grey.c_str(), -5, -5, "cmm_class::open_rgb_profile: no rgb profile"},
        {missing.c_str(), -5, -5, "cmm_class::open_rgb_profile: icc file open not successful:"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.path ? r.path : "null");
        env_->clear_log();
        EXPECT_EQ(e->open_rgb_profile(r.path), r.rgb_result);
        if (r.rgb_log) {
            EXPECT_NE(env_->log().find(r.rgb_log), std::string::npos);
        }
        EXPECT_EQ(e->rgb_profile != nullptr, r.path && r.rgb_result == 0);
        EXPECT_EQ(e->open_printer_profile(r.path), r.printer_result);
        EXPECT_EQ(e->printer_profile != nullptr, r.path && r.printer_result == 0);
        EXPECT_EQ(e->printer_profile_absolute != nullptr, r.path && r.printer_result == 0);
        if (r.printer_result) {
            EXPECT_EQ(e->profile_black[1], 0);
        }
        e->close_rgb_profile();
        e->close_printer_profiles();
        // The engine is reused for every row, so after both close calls the count must be back at
        // the work tables, also after a failed open. The 7 has to change when alloc_work_tables
        // gets another block.
        EXPECT_EQ(g_support->live_blocks(), 7);  // the work tables only
    }
    e->free_work_tables();
}

TEST_F(Profiles, PrinterProfileBlack)
{
    // A CMYK profile whose perceptual B2A table is the colorimetric one (shared offset) and
    // that has no saturation pair.
    icc_test::profile p = icc_test::identity_lut_profile(4, 2);
    p.colour_space = "CMYK";
    icc_test::mft_layout a;
    a.inputs = 4;
    // Lightness falls mainly with K: half C and full K give 1 - 0.05 - 0.5 = 0.45, well above
    // zero, so a black that was found can be told from one left at 0.
    a.clut = icc_test::make_grid(4, 3, 2, [](const double *x, double *v) {
        v[0] = 1 - 0.5 * x[3] - 0.1 * x[0];
        v[1] = v[2] = 0.5;
    });
    p.tags[2].data = icc_test::mft_tag(a);
    p.add("A2B1", p.tags[2].data).share("B2A1", "B2A0");
    std::string path = write("printer.icc", p.build());
    // black says whether profile_black is filled in, exponent whether the lightness exponent is
    // changed with it. Intent 7 is the row where the two differ.
    struct row {
        int intent;
        bool black;
        bool exponent;
    } rows[] = {
        {7, true, false},   // always, without the lightness exponent
        {1, false, false},  // the perceptual table is the colorimetric one
        {4, true, true},    // no saturation pair of its own: the table in use is not shared
        {5, false, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.intent);
        auto e = engine(r.intent);
        e->lightness_exponent = 1;
        ASSERT_EQ(e->open_printer_profile(path.c_str()), 0);
        // The expected black is the colour of half C, M and Y with full K, read through the
        // absolute profile.
        double xyz[3], in[4] = {0.5, 0.5, 0.5, 1.0};
        e->printer_profile_absolute->device_to_pcs(in, xyz);
        ASSERT_GT(xyz[1], 0.1);
        // device_to_pcs returns Y on a scale where white is 1 and profile_black uses 100, hence
        // the factor. The exponent takes the unscaled value: a Y of 0.15 would make it 1.15.
        EXPECT_NEAR(e->profile_black[1], r.black ? 100 * xyz[1] : 0, 1e-9);
        EXPECT_NEAR(e->lightness_exponent, r.exponent ? 1 + xyz[1] : 1, 1e-12);
        // No close_printer_profiles() here: freeing the work tables must close both printer
        // profiles as well.
        e->free_work_tables();
        EXPECT_EQ(e->printer_profile, nullptr);
        EXPECT_EQ(e->printer_profile_absolute, nullptr);
    }
}

TEST_F(Profiles, XyzToRgbThroughAnRgbProfile)
{
    // An lcms RGB matrix profile with gamma 2.2 curves, saved as version 2.
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve *g = cmsBuildGamma(nullptr, 2.2);
    // The three channels share one curve object, which is why it is freed just once below.
    cmsToneCurve *curves[3] = {g, g, g};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsSetProfileVersion(h, 2.1);
    std::string path = env_->path("gamma.icc");
    ASSERT_TRUE(cmsSaveProfileToFile(h, path.c_str()));
    cmsCloseProfile(h);
    cmsFreeToneCurve(g);
    auto e = engine(1);
    ASSERT_EQ(e->open_rgb_profile(path.c_str()), 0);
    std::vector<double> xyz;
    for (double y : {0.05, 0.2, 0.5, 0.8})
        for (double x : {0.3, 0.6}) {
            // The X to Y ratio of 0.3 is below the 0.30 / 0.60 = 0.5 of the green primary, so half
            // of the eight colours lie outside the gamut and bring the range checks below into
            // play.
            xyz.push_back(x * y);
            xyz.push_back(y);
            xyz.push_back(0.6 * y);
        }
    int n = (int)xyz.size() / 3;
    std::vector<double> ref(3 * n);
    ASSERT_TRUE(lcms_oracle::xyz_to_device(path, 3, INTENT_RELATIVE_COLORIMETRIC, xyz.data(),
                                           ref.data(), n));
    for (int i = 0; i < n; i++) {
        double rgb[3];
        // Little CMS works with Y and device values up to 1, the engine with Y up to 100 and RGB
        // up to 255, so both sides are scaled before they are compared.
        e->xyz_to_rgb(rgb, 100 * xyz[3 * i], 100 * xyz[3 * i + 1], 100 * xyz[3 * i + 2], 0);
        for (int c = 0; c < 3; c++) {
            // A reference of exactly 0 or 1 may be a clipped value, which says nothing about what
            // the engine should return there.
            if (ref[3 * i + c] > 0 && ref[3 * i + c] < 1) {
                EXPECT_NEAR(rgb[c] / 255, ref[3 * i + c], 1e-3) << i << " " << c;
            }
        }
        // And back.
        double back[3];
        e->rgb_to_xyz(back, rgb[0], rgb[1], rgb[2], 0);
        // The way back is checked only when all three channels are inside the range, because one
        // clipped channel is enough to change the colour.
        if (ref[3 * i] > 0 && ref[3 * i] < 1 && ref[3 * i + 1] > 0 && ref[3 * i + 1] < 1 &&
            ref[3 * i + 2] > 0 && ref[3 * i + 2] < 1) {
            EXPECT_NEAR(back[1], 100 * xyz[3 * i + 1], 0.05);
        }
    }
    e->free_work_tables();
    EXPECT_EQ(e->rgb_profile, nullptr);
}

TEST_F(Profiles, OldFormatTables)
{
    auto e = engine(1);
    colour_table t(6, 4);
    unsigned char out[QF_MAX_INK_CHANNELS];
    // Without old-format tables: the complements.
    t.table.kind = QF_TABLE_PATCHES;
    // Inputs are limited to 0 to 255 before the complement is taken: 300 gives 0, 100 gives 155
    // and -5 gives 255.
    e->old_table_lookup(&t.table, out, 300, 100, -5);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 155);
    EXPECT_EQ(out[2], 255);
    // 17^3 tables over the complemented grid, linear in the cells: channel 0 rises with C',
    // channel 1 with M', channel 2 with Y'; the others constant. An R, G, B table holds the
    // file's own values (the inks are their complements); the reader has already turned every
    // other format's values into inks.
    t.table.kind = QF_TABLE_GRID;
    for (int format : {1, 2, 4}) {
        SCOPED_TRACE(format);
        // Format 1 stores complements, so an ink of 240 is written as 15. The lookup must return
        // the same inks for all three formats.
        const int flip = format == 1 ? 255 : 0;
        auto stored = [flip](int ink) { return (int16_t)(flip ? flip - ink : ink); };
        t.table.channelformat = (uint16_t)format;
        for (int ci = 0; ci < 17; ci++)
            for (int mi = 0; mi < 17; mi++)
                for (int yi = 0; yi < 17; yi++) {
                    int i = ci * 289 + mi * 17 + yi;
                    t.table.data[0][i] = stored(15 * ci);
                    t.table.data[1][i] = stored(15 * mi);
                    t.table.data[2][i] = stored(15 * yi);
                    for (int c = 3; c < 6; c++)
                        t.table.data[c][i] = stored(20 * c);
                }
        // R 0, G 255, B 128 become C' 255, M' 0 and Y' 127. Y' lies at 127 * 16 / 255 = 7.97
        // cells, and 15 per cell gives about 119.5; the tolerance of 1 covers the conversion to a
        // whole number.
        e->old_table_lookup(&t.table, out, 0, 255, 128);
        EXPECT_EQ(out[0], 240);  // C' 255: the last cell, 15 x 16
        EXPECT_EQ(out[1], 0);
        EXPECT_NEAR(out[2], 15 * 127 * 16 / 255.0, 1);
        EXPECT_EQ(out[3], 60);
        EXPECT_EQ(out[5], 100);
    }
    // The conversion into records by format: constant tables give known inks x 10.
    auto fill_constant = [&t](int format) {
        // Channel c gets the ink 10 * (c + 1), a different value for each, so a channel that ends
        // up in the wrong record field shows at once.
        for (int i = 0; i < 17 * 17 * 17; i++)
            for (int c = 0; c < 6; c++)
                t.table.data[c][i] = (int16_t)(format == 1 ? 255 - 10 * (c + 1) : 10 * (c + 1));
    };
    // With CMYK input the record colours come from this grid, and a light constant colour keeps
    // them above 0 for the check below.
    for (int i = 0; i < KPROFILE_SIZE * 3; i += 3) {
        e->kcmy_profile[i] = 60;
        e->kcmy_profile[i + 1] = e->kcmy_profile[i + 2] = 5;
    }
    e->cmyk_input = 1;
    struct row {
        // Formats 1 and 2 put the first three channels into C, M, Y and leave K at 0, even with
        // six channels in the table. Format 3 starts with K, and format 4 adds the two light inks.
        // The last three rows pair a format with a channel count that is refused.
        int format, numchannels, result;
        int ink[6];  // K C M Y lc lm
    } rows[] = {
        {1, 3, 0, {0, 100, 200, 300, 0, 0}},      {2, 6, 0, {0, 100, 200, 300, 0, 0}},
        {3, 4, 0, {100, 200, 300, 400, 0, 0}},    {4, 6, 0, {100, 200, 300, 400, 500, 600}},
        {4, 5, -999, {0, 0, 0, 0, 0, 0}},         {13, 9, -999, {0, 0, 0, 0, 0, 0}},
        {3, 3, -999, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.format);
        t.table.channelformat = (uint16_t)r.format;
        t.table.numchannels = (uint16_t)r.numchannels;
        fill_constant(r.format);
        // Clears the records so that inks left by the previous format can't satisfy the checks of
        // this one.
        for (int i = 0; i < KPROFILE_SIZE; i++)
            e->profile[i] = multichannel_ink{};
        env_->clear_log();
        EXPECT_EQ(e->adjust_old_profile(&t.table), r.result);
        if (r.result) {
            EXPECT_NE(env_->log().find("cmm::adjust_old_profile: channelformat not supported"),
                      std::string::npos);
            continue;
        }
        for (int i : {0, 777, KPROFILE_SIZE - 1}) {
            for (int k = 0; k < 6; k++)
                EXPECT_EQ(e->profile[i].ink[k], r.ink[k]) << i << " " << k;
            EXPECT_GT(e->profile[i].colour[0], 0);
        }
    }
    e->free_work_tables();
}

// The old tables' records and the stored table's previews are worked out on the print path's
// threads: every thread count gives the records and the table of one thread, for RGB and CMYK
// input.
TEST_F(Profiles, OldFormatProfileIsTheSameOnEveryThreadCount)
{
    colour_table t(6, 4);
    t.table.kind = QF_TABLE_GRID;
    t.table.channelformat = 4;
    t.table.numchannels = 6;
    // The steps differ from channel to channel and wrap at 256, so entries that are swapped or
    // worked out from the wrong index change the result.
    for (int i = 0; i < 17 * 17 * 17; i++)
        for (int c = 0; c < 6; c++)
            t.table.data[c][i] = (int16_t)((i * (c + 3) + 7 * c) % 256);
    const char *old_threads = std::getenv("QUILLFORGE_THREADS");
    // Copied because the pointer from getenv may no longer be valid after setenv.
    const std::string kept = old_threads ? old_threads : "";
    for (int cmyk : {0, 1}) {
        SCOPED_TRACE(cmyk);
        std::vector<multichannel_ink> first;
        std::vector<int16_t> first_table;
        // RGB input uses the 17^3 = 4913 entries of the table, CMYK input the whole 11^4 grid.
        const int entries = cmyk ? KPROFILE_SIZE : 4913;
        for (const char *threads : {"1", "3", "8"}) {
            SCOPED_TRACE(threads);
            // Set before the engine is built, so that everything done with it runs under this
            // thread count.
            setenv("QUILLFORGE_THREADS", threads, 1);
            auto e = engine(3);
            e->cmyk_input = cmyk;
            for (int i = 0; i < KPROFILE_SIZE * 3; i += 3) {
                // Gives L from 0 to 100, a from -20 to 20 and b from -26 to 26. The three periods
                // differ, so neighbouring points have different colours.
                e->kcmy_profile[i] = 100.0 * (i % 97) / 96;
                e->kcmy_profile[i + 1] = (i % 41) - 20;
                e->kcmy_profile[i + 2] = (i % 53) - 26;
            }
            // The records are compared byte by byte over the full array, so entries a run doesn't
            // write must start out equal.
            for (int i = 0; i < KPROFILE_SIZE; i++)
                e->profile[i] = multichannel_ink{};
            ASSERT_EQ(e->adjust_old_profile(&t.table), 0);
            std::vector<multichannel_ink> records(e->profile, e->profile + KPROFILE_SIZE);
            colour_table stored(6, 4);
            ASSERT_EQ(e->store_memory_profile(&stored.table), 0);
            std::vector<int16_t> table;
            for (int c = 0; c < 6; c++)
                table.insert(table.end(), stored.table.data[c], stored.table.data[c] + entries);
            for (int c = 0; c < 3; c++)
                table.insert(table.end(), stored.table.lab_preview[c],
                             stored.table.lab_preview[c] + entries);
            // The run with one thread comes first and becomes the reference for 3 and 8 threads.
            if (first.empty()) {
                first = records;
                first_table = table;
            } else {
                EXPECT_EQ(0, std::memcmp(first.data(), records.data(),
                                         sizeof(multichannel_ink) * KPROFILE_SIZE));
                EXPECT_EQ(first_table, table);
            }
            e->free_work_tables();
        }
    }
    // The old pointer is used only to tell a variable that was set from one that wasn't; the value
    // itself comes from the copy.
    if (old_threads)
        setenv("QUILLFORGE_THREADS", kept.c_str(), 1);
    else
        unsetenv("QUILLFORGE_THREADS");
}

}  // namespace

namespace {

TEST_F(Profiles, BundledSideFiles)
{
    // The position in this list is the cmyk_space that makes the engine read that file.
    const char *names[3] = {"euro.lab", "swop.lab", "toyo.lab"};
    for (int space = 0; space < 3; space++) {
        SCOPED_TRACE(names[space]);
        std::string data = qf_test::read_file(std::string(QF_TEST_DATA_DIR) + "/share/profiles/" +
                                              names[space]);
        ASSERT_EQ(data.size(), 19683u);
        write(std::string("share/profiles/") + names[space], data);
        // Intent 5 keeps the paper of the file, so the check is L above 90 and not the 100 a
        // rescaled paper would have.
        auto e = engine(5);
        e->cmyk_space = space;
        ASSERT_EQ(e->read_kcmy_profile(nullptr), 0);
        EXPECT_GT(e->kcmy_profile[0], 90);                        // paper
        EXPECT_LT(e->kcmy_profile[3 * (KPROFILE_SIZE - 1)], 20);  // all inks full
        // 121 = 11^2 is one C step, so 121 * 10 is full cyan without other inks, and + 1 picks a
        // from its Lab triple.
        EXPECT_LT(e->kcmy_profile[3 * 121 * 10 + 1], -20);        // full cyan: negative a
        e->free_work_tables();
    }
}

}  // namespace

namespace {

TEST_F(Profiles, ReferencePatchLists)
{
    auto e = engine(1);
    colour_table t(6, 4);
    for (int i = 0; i < 17 * 17 * 17; i++)
        for (int c = 0; c < 6; c++)
            t.table.data[c][i] = (int16_t)(10 * (c + 1));  // the reader's inks
    for (int row = 0; row < CMM_REFERENCE_ROWS; row++) {
        for (int i = 0; i < 17; i++)
            e->reference_patches[row][i] = 0;
        for (int i = 0; i < 6; i++)
            e->reference_patches[row][i] = row + i;
        // Columns 9 to 11 hold XYZ in tenths: row 31 has 431, 420, 350 and stands for 43.1, 42,
        // 35. The columns 0 to 5 hold the inks.
        e->reference_patches[row][9] = 400 + row;
        e->reference_patches[row][10] = 420;
        e->reference_patches[row][11] = 350;
    }
    e->store_reference_patches(&t.table);
    EXPECT_EQ(t.table.kind, QF_TABLE_PATCHES);  // restored
    EXPECT_EQ(t.table.num_measured, 32);
    EXPECT_EQ(t.table.num_old_measured, 32);
    for (int row : {0, 31}) {
        double lab[3], xyz[3], rgb[3];
        e->xyz_to_lab(lab, (400 + row) / 10.0, 42, 35);
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(t.table.measured[row].ink[i], row + i);
            // The old tables are used although the record's kind is not a grid.
            EXPECT_EQ(t.table.old_measured[row].ink[i], 10 * (i + 1));
            EXPECT_EQ(e->old_reference_channels[row][i], 10 * (i + 1));
        }
        for (int i = 0; i < 3; i++) {
            // The stored Lab values are cut off toward zero and not rounded, so the expected
            // values use the same cast.
            EXPECT_EQ(t.table.measured[row].lab[i], (int16_t)lab[i]);
            EXPECT_EQ(t.table.old_measured[row].lab[i], (int16_t)lab[i]);
        }
        // The RGB values are worked out from the Lab in full precision; starting from the
        // truncated integers could give another result.
        e->lab_to_xyz(xyz, lab[0], lab[1], lab[2]);
        e->xyz_to_rgb(rgb, xyz[0], xyz[1], xyz[2], 0);
        EXPECT_EQ(t.table.old_measured[row].rgb[1], (int16_t)rgb[1]);
    }
    // The patch report form of log_patch_lab: no label, a result record (only while
    // debug_print is set).
    multichannel_ink rec = {};
    int16_t logrgb[3];
    e->xyz_to_logrgb10(logrgb, 40, 42, 35);
    for (int i = 0; i < 3; i++)
        rec.colour[i] = logrgb[i];
    // The code -1 is a marker: it must survive the call made with debug_print 0 and be replaced by
    // the last argument, 3, in the second call.
    cmm_lab_result result = {-1, {0, 0, 0}};
    e->debug_print = 0;
    e->log_patch_lab(nullptr, &rec, &result, 3);
    EXPECT_EQ(result.code, -1);
    e->debug_print = 1;
    e->log_patch_lab(nullptr, &rec, &result, 3);
    EXPECT_EQ(result.code, 3);
    double lab[3];
    e->record_lab(&rec, lab);
    EXPECT_EQ(result.lab[0], (int16_t)lab[0]);
    // Y 42 gives L = 116 * 0.749 - 16 = 70.9. The tolerance covers the rounding of the log RGB
    // values to integers.
    EXPECT_NEAR(lab[0], 70.9, 1.0);
    e->free_work_tables();
}

}  // namespace
