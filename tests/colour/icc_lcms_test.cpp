// The ICC reader and evaluation checked against Little CMS on profiles it made and on the
// profiles Debian ships: header, white point, texts, private tag and converted colours.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "colour/icc.h"
#include "common/test_env.h"
#include "icc_builder.h"
#include "lcms_oracle.h"
#include "support/malloc_ff.h"
#include "support/result_codes.h"

using icc_test::icc_holder;

namespace {

// The names of the shipped profiles are appended directly, so the trailing slash is needed. Tests
// using this folder fail rather than skip when a profile is absent, because opening it is
// asserted.
const char *const gs_dir = "/usr/share/color/icc/ghostscript/";

// Unpacks a signature from its high byte down, so 0x52474220 gives "RGB " with its trailing space.
// The padding must stay, since the reader's strings are compared with all four characters.
std::string sig_text(cmsUInt32Number s)
{
    char t[5] = {(char)(s >> 24), (char)(s >> 16), (char)(s >> 8), (char)s, 0};
    return t;
}

// A smooth printer: Lab from device values, and a rough inverse for the B2A table. Little CMS
// interpolates Lab-input tables trilinearly, so the inverses are affine in Lab and stay inside
// 0..1 over the whole Lab range: every cell is linear for both interpolations.
void rgb_model(const double *d, double *lab)
{
    // Device black gives Lab 8, 0, 0 and full device values give 94, 10, -8. The product and
    // square terms make this model curved, unlike the CMYK one below.
    lab[0] = 8 + 90 * (0.3 * d[0] + 0.6 * d[1] + 0.1 * d[2]) - 4 * d[0] * d[1];
    lab[1] = 60 * (d[0] - d[1]) + 10 * d[2] * d[2];
    lab[2] = 50 * (d[1] - d[2]) - 8 * d[0] * d[2];
}
void rgb_inverse(const double *lab, double *d)
{
    // With L in 0..100 and a, b within 128 of zero, each channel stays between about 0.015 and
    // 0.985, so nothing is clipped. This does not undo rgb_model exactly, and need not: both
    // libraries read the same table and are compared with each other, never with the starting
    // colour.
    d[0] = 0.1 + 0.8 * lab[0] / 100 + lab[1] / 1500;
    d[1] = 0.1 + 0.8 * lab[0] / 100 - lab[2] / 1500;
    d[2] = 0.9 - 0.8 * lab[0] / 100 + lab[2] / 1500;
}
// Affine in the device values: linear inside every grid cell, for trilinear and tetrahedral.
void cmyk_model(const double *d, double *lab)
{
    // L runs from 95 with no ink to 5 with all four at full, so it cannot leave the Lab range.
    lab[0] = 95 - 30 * d[0] - 25 * d[1] - 10 * d[2] - 25 * d[3];
    lab[1] = -30 * d[0] + 50 * d[1] - 5 * d[2];
    lab[2] = -20 * d[0] - 5 * d[1] + 60 * d[2];
}
void cmyk_inverse(const double *lab, double *d)
{
    // The first channel stays within about 0.02..0.98, the next two within 0.07..0.93 and the
    // fourth within 0..0.2 over the Lab range.
    d[0] = 0.85 - 0.7 * lab[0] / 100 + lab[1] / 1000;
    d[1] = 0.5 + lab[1] / 300;
    d[2] = 0.5 + lab[2] / 300;
    d[3] = 0.2 * (1 - lab[0] / 100);
}

class IccLcms : public qf_test::env_test {
protected:
    // Builds the profile that the name stands for in the test's own folder and returns its path. A
    // name asked for twice is written again with the same arguments, so rows may share one.
    std::string make(const char *name)
    {
        std::string path = env_->path(name);
        // Stays false for a name outside the chain below, so a misspelt name fails the expectation
        // instead of handing back a path to nothing.
        bool ok = false;
        std::string n = name;
        if (n == "srgb4.icc")
            ok = lcms_oracle::save_srgb(path, 4.3);
        else if (n == "srgb2.icc")
            ok = lcms_oracle::save_srgb(path, 2.1);
        else if (n == "rgb2.icc")
            ok = lcms_oracle::save_lut_profile(path, 3, 17, 2.1, rgb_model, rgb_inverse);
        else if (n == "rgb4.icc")
            ok = lcms_oracle::save_lut_profile(path, 3, 9, 4.3, rgb_model, rgb_inverse);
        else if (n == "cmyk2.icc")
            ok = lcms_oracle::save_lut_profile(path, 4, 9, 2.1, cmyk_model, cmyk_inverse);
        else if (n == "cmyk4.icc")
            ok = lcms_oracle::save_lut_profile(path, 4, 5, 4.3, cmyk_model, cmyk_inverse);
        EXPECT_TRUE(ok) << name;
        return path;
    }
};

TEST_F(IccLcms, HeaderWhitePointTextsAndPrivateTagMatch)
{
    std::vector<std::string> paths = {make("srgb4.icc"), make("srgb2.icc"), make("cmyk2.icc"),
                                      make("cmyk4.icc")};
    // lcms's sRGB with a raw private tag.
    std::string morv = env_->path("morv.icc");
    {
        cmsHPROFILE h = cmsCreate_sRGBProfile();
        // The array includes the literal's closing zero: 4 type bytes, 4 zeros, "twel", then "
        // payload" and the zero make 21 bytes. The reader should therefore report a length of 9.
        static const unsigned char raw[] = "ui08\0\0\0\0twel payload";
        // The number is the four characters "morv" as a big-endian signature.
        ASSERT_TRUE(cmsWriteRawTag(h, (cmsTagSignature)0x6D6F7276, raw, sizeof(raw)));
        ASSERT_TRUE(cmsSaveProfileToFile(h, morv.c_str()));
        cmsCloseProfile(h);
    }
    paths.push_back(morv);
    const char *gs[] = {"srgb.icc", "default_cmyk.icc", "default_rgb.icc", "ps_cmyk.icc",
                        "a98.icc", "esrgb.icc", "rommrgb.icc"};
    for (const char *g : gs)
        paths.push_back(std::string(gs_dir) + g);
    for (const auto &path : paths) {
        SCOPED_TRACE(path);
        cmsHPROFILE ref = cmsOpenProfileFromFile(path.c_str(), "r");
        ASSERT_NE(ref, nullptr);
        icc_holder h;
        ASSERT_EQ(h->open(path.c_str(), 0), QF_OK);
        EXPECT_EQ(h->colour_space, sig_text(cmsGetColorSpace(ref)));
        EXPECT_EQ(h->pcs, sig_text(cmsGetPCS(ref)));
        EXPECT_EQ(h->version, cmsGetEncodedICCversion(ref));
        // The returned structure belongs to the Little CMS handle, so it must not be freed here
        // and is valid until cmsCloseProfile at the end of the loop body.
        const cmsCIEXYZ *wp = (const cmsCIEXYZ *)cmsReadTag(ref, cmsSigMediaWhitePointTag);
        ASSERT_NE(wp, nullptr);
        EXPECT_NEAR(h->white_point[0], wp->X, 1e-4);
        EXPECT_NEAR(h->white_point[1], wp->Y, 1e-4);
        EXPECT_NEAR(h->white_point[2], wp->Z, 1e-4);
        char text[1024];
        cmsGetProfileInfoASCII(ref, cmsInfoDescription, "en", "US", text, sizeof(text));
        EXPECT_STREQ(h->description, text);
        // A null buffer of size 0 asks for the tag's size, and the result is 0 when the profile
        // has no such tag.
        cmsInt32Number raw_size = cmsReadRawTag(ref, (cmsTagSignature)0x6D6F7276, nullptr, 0);
        uint32_t length = 0;
        const unsigned char *data = nullptr;
        char name[5];
        // Twelve bytes are the 8-byte type header and the 4-byte name, so there must be more than
        // that for any payload to exist.
        if (raw_size > 12) {
            std::vector<unsigned char> raw(raw_size);
            cmsReadRawTag(ref, (cmsTagSignature)0x6D6F7276, raw.data(), raw_size);
            ASSERT_EQ(h->get_morv_tag(&length, &data, name), QF_OK);
            // The reader's length leaves out those 12 bytes, and its data pointer starts after
            // them, hence the same shift on the raw copy below.
            EXPECT_EQ(length + 12, (uint32_t)raw_size);
            EXPECT_EQ(std::string((const char *)data, length),
                      std::string((const char *)raw.data() + 12, length));
            EXPECT_EQ(h->has_twel_tag(), 1);
        } else {
            EXPECT_EQ(h->get_morv_tag(&length, &data, name), QF_NOT_FOUND);
        }
        cmsCloseProfile(ref);
    }
}

// Device values on a regular grid of n steps per channel.
std::vector<double> device_grid(int channels, int n)
{
    // Counts k in base n with the first channel as the lowest digit, so that channel varies
    // fastest. With 3 channels and n = 5, k = 7 has digits 2, 1, 0 and gives 0.5, 0.25, 0. n must
    // be at least 2, because the step is 1 / (n - 1).
    std::vector<double> v;
    int total = 1;
    for (int i = 0; i < channels; i++)
        total *= n;
    for (int k = 0; k < total; k++) {
        int rest = k;
        for (int i = 0; i < channels; i++) {
            v.push_back((rest % n) / (double)(n - 1));
            rest /= n;
        }
    }
    return v;
}

TEST_F(IccLcms, DeviceToXyzMatchesLittleCms)
{
    struct row {
        std::string path;
        int channels;
        int intent;
        double tolerance;
    } rows[] = {
        // Relative colorimetric: Little CMS scales the black point of perceptual conversions
        // that involve a version 4 profile. Both fall back to the A2B0 table.
        {make("srgb4.icc"), 3, 1, 1e-3},
        {make("srgb2.icc"), 3, 1, 1e-3},
        {std::string(gs_dir) + "srgb.icc", 3, 1, 1e-3},
        {make("rgb2.icc"), 3, 1, 1e-3},
        {make("rgb4.icc"), 3, 1, 1e-3},
        {make("cmyk2.icc"), 4, 1, 1e-3},
        {make("cmyk4.icc"), 4, 1, 1e-3},
        {make("cmyk2.icc"), 4, 3, 1e-3},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.path + " intent " + std::to_string(r.intent));
        // Four channels take 6 steps, or 1296 points, and three take 9, or 729, which keeps the
        // CMYK rows from growing too large.
        std::vector<double> in = device_grid(r.channels, r.channels == 4 ? 6 : 9);
        int count = (int)in.size() / r.channels;
        std::vector<double> ref(3 * count);
        ASSERT_TRUE(lcms_oracle::device_to_xyz(r.path, r.channels, r.intent, in.data(),
                                               ref.data(), count));
        icc_holder h;
        ASSERT_EQ(h->open(r.path.c_str(), r.intent), QF_OK);
        double worst = 0;
        for (int k = 0; k < count; k++) {
            // The unused fourth value is zeroed for three-channel rows.
            double d[4] = {0, 0, 0, 0}, xyz[3];
            for (int c = 0; c < r.channels; c++)
                d[c] = in[k * r.channels + c];
            // Three-channel profiles go through the RGB entry point, whether they hold curves or
            // tables, and CMYK goes through the general one.
            if (r.channels == 3)
                h->rgb_to_pcs(d, xyz);
            else
                h->device_to_pcs(d, xyz);
            for (int c = 0; c < 3; c++)
                worst = std::fmax(worst, std::fabs(xyz[c] - ref[3 * k + c]));
        }
        EXPECT_LT(worst, r.tolerance);
    }
}

TEST_F(IccLcms, XyzToDeviceMatchesLittleCms)
{
    struct row {
        std::string path;
        int channels;
        double tolerance;
    } rows[] = {
        // Curve tables are inverted with the position divided by n, not n - 1.
        {make("srgb2.icc"), 3, 1e-3 + 1.0 / 4096},
        {make("srgb4.icc"), 3, 1e-3 + 1.0 / 256},
        {make("rgb2.icc"), 3, 1e-3},
        {make("cmyk2.icc"), 4, 1e-3},
        {make("cmyk4.icc"), 4, 1e-3},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.path);
        // XYZ of device colours inside the gamut.
        std::vector<double> in = device_grid(r.channels == 4 ? 4 : 3, 5);
        int count = (int)in.size() / (r.channels == 4 ? 4 : 3);
        std::vector<double> xyz(3 * count);
        // Little CMS supplies the XYZ input for both sides, so an error in the reader's forward
        // direction cannot cancel one in the inverse tested here.
        ASSERT_TRUE(lcms_oracle::device_to_xyz(r.path, r.channels, 1, in.data(), xyz.data(),
                                               count));
        std::vector<double> ref(r.channels * count);
        ASSERT_TRUE(lcms_oracle::xyz_to_device(r.path, r.channels, 1, xyz.data(), ref.data(),
                                               count));
        icc_holder h;
        ASSERT_EQ(h->open(r.path.c_str(), 1), QF_OK);
        double worst = 0;
        for (int k = 0; k < count; k++) {
            // Room for four channels; RGB rows fill and compare the first three.
            double out[4];
            if (r.channels == 3)
                h->pcs_to_rgb(&xyz[3 * k], out);
            else
                h->pcs_to_device(&xyz[3 * k], out);
            for (int c = 0; c < r.channels; c++)
                worst = std::fmax(worst, std::fabs(out[c] - ref[r.channels * k + c]));
        }
        EXPECT_LT(worst, r.tolerance);
    }
}

// A shipped profile's table is not affine by construction as the generated CMYK ones are, so the
// two libraries are judged by colour difference here instead of by a tight XYZ tolerance.
TEST_F(IccLcms, GhostscriptCmykWithinHalfDeltaE)
{
    std::string path = std::string(gs_dir) + "default_cmyk.icc";
    // Seven steps on four channels give 2401 points.
    std::vector<double> in = device_grid(4, 7);
    int count = (int)in.size() / 4;
    std::vector<double> ref(3 * count);
    ASSERT_TRUE(lcms_oracle::device_to_xyz(path, 4, 1, in.data(), ref.data(), count));
    icc_holder h;
    ASSERT_EQ(h->open(path.c_str(), 1), QF_OK);
    // Confirms that the profile was taken as four-channel before &in[4 * k] is passed on as a
    // device colour.
    ASSERT_EQ(h->four_channel, 1);
    double worst = 0, sum = 0;
    for (int k = 0; k < count; k++) {
        double xyz[3];
        h->device_to_pcs(&in[4 * k], xyz);
        double e = lcms_oracle::delta_e(xyz, &ref[3 * k]);
        worst = std::fmax(worst, e);
        sum += e;
    }
    // The mean is printed for information; the test itself judges the maximum.
    std::printf("default_cmyk.icc over %d points: mean dE %.4f, max dE %.4f\n", count,
                sum / count, worst);
    EXPECT_LT(worst, 0.5);
}

}  // namespace
