// rendercmm_class: the CMYK-to-RGB grid (11 points an axis) and the RGB-to-CMYK grid (17
// points an axis), filled through the working space of the colour engine and the CMYK
// profile's device and PCS conversions, and the one-pixel-cached line conversions.
#include "job/rendercmm_class.h"
#include "support/result_codes.h"

#include <cstring>
#include <lcms2.h>

#include "colour/cmm_class.h"
#include "support/support.h"
#include "system/os_class.h"

// Working space of the soft proof: sRGB (table 5) at its own white and gamma.
static const int proof_space = 5;
static const char *const default_cmyk_profile = "ISOcoated_v2_eci.icc";

// Every pointer starts null because initialize_cmm calls free_tables first, and that releases
// whatever is not null. The destructor releases nothing, so the owner has to call free_tables
// before the object goes.
rendercmm_class::rendercmm_class() : ready_(0), cmm_(nullptr), profile_(nullptr)
{
    for (auto &t : cmyk_rgb_)
        t = nullptr;
    for (auto &t : rgb_cmyk_)
        t = nullptr;
}

// Rounds to the nearest whole number by adding 0.5 before the cast cuts the fraction: 127.5 gives
// 128 and 127.4 gives 127.
static unsigned char to_byte(double v)
{
    // Values outside 0..255 (the working space and the profile can leave it) are clamped:
    // a negative value would wrap to a light colour.
    double r = v + 0.5;
    return r <= 0 ? 0 : r >= 255 ? 255 : (unsigned char)r;
}

// May be called again for another profile: what the last build left is released first, and ready_
// turns 1 only after both grids are filled. After a failure no tables remain, so the line
// conversions copy their pixels unchanged.
int rendercmm_class::initialize_cmm(const char *path)
{
    free_tables();
    cmm_ = new cmm_class();
    if (!cmm_) {
        g_os->printerror("rendercmm_class::initialize_cmm: could not allocate classes");
        return QF_NO_MEMORY;
    }
    cmm_->setup_anyrgb(proof_space, 12, 0);
    cmsHPROFILE p = path && path[0] ? cmsOpenProfileFromFile(path, "r") : nullptr;
    if (!p) {
        char fallback[QF_PATH_MAX];
        g_os->get_profile_path(fallback, default_cmyk_profile);
        p = cmsOpenProfileFromFile(fallback, "r");
    }
    // The default profile stands in only for a path that is empty or does not open. A file that
    // opens but is not a CMYK profile ends here, and it is closed by hand because profile_ does
    // not hold it yet.
    if (!p || cmsGetColorSpace(p) != cmsSigCmykData) {
        if (p)
            cmsCloseProfile(p);
        g_os->printerror("rendercmm_class::initialize_cmm: could not open CMYK softproof profile");
        free_tables();
        return QF_NOT_OPENED;
    }
    // From here on free_tables closes the profile, so the failure paths below must not close p as
    // well.
    profile_ = p;
    // One byte per grid point and channel: 11^4 = 14641 bytes for a CMYK table and 17^3 = 4913 for
    // an RGB table.
    const int n4 = cmyk_grid * cmyk_grid * cmyk_grid * cmyk_grid, n3 = rgb_grid * rgb_grid * rgb_grid;
    bool ok = true;
    // The allocation stands left of "&& ok", so it runs even after an earlier one failed, and a
    // later success cannot hide that failure.
    for (auto &t : cmyk_rgb_)
        ok = (t = (unsigned char *)g_support->memalloc(n4, "rendercmm: cmyk table")) && ok;
    for (auto &t : rgb_cmyk_)
        ok = (t = (unsigned char *)g_support->memalloc(n3, "rendercmm: rgb table")) && ok;
    if (!ok) {
        g_os->printerror("rendercmm_class::initialize_cmm: could not allocate lookup tables");
        free_tables();
        return QF_NO_MEMORY;
    }
    // The profile's B2A (PCS to device) and A2B (device to PCS) directions, perceptual.
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM to_device = cmsCreateTransform(xyz, TYPE_XYZ_DBL, p, TYPE_CMYK_DBL, INTENT_PERCEPTUAL, 0);
    cmsHTRANSFORM to_pcs = cmsCreateTransform(p, TYPE_CMYK_DBL, xyz, TYPE_XYZ_DBL, INTENT_PERCEPTUAL, 0);
    // A Little CMS transform does not need its profiles once it is created, so the XYZ profile can
    // go before the transforms are used.
    cmsCloseProfile(xyz);
    if (!to_device || !to_pcs) {
        if (to_device)
            cmsDeleteTransform(to_device);
        if (to_pcs)
            cmsDeleteTransform(to_pcs);
        g_os->printerror("rendercmm_class::initialize_cmm: could not open CMYK softproof profile");
        free_tables();
        return QF_NOT_OPENED;
    }
    // Blue runs fastest, so i equals (r * 17 + g) * 17 + b, the index rgb_point computes. Changing
    // the nesting here would break that lookup and the interpolation.
    for (int r = 0, i = 0; r < rgb_grid; r++)
        for (int g = 0; g < rgb_grid; g++)
            for (int b = 0; b < rgb_grid; b++, i++) {
                double xyz_v[3], cmyk[4];
                cmm_->rgb_to_xyz(xyz_v, 255.0 * r / 16, 255.0 * g / 16, 255.0 * b / 16, 0);
                // The colour engine counts XYZ up to about 100, while Little CMS takes doubles
                // with white at about 1.
                cmsCIEXYZ in = {xyz_v[0] / 100, xyz_v[1] / 100, xyz_v[2] / 100};
                cmsDoTransform(to_device, &in, cmyk, 1);
                // Little CMS gives ink in percent; 50 percent becomes 127.5 and is stored as 128.
                for (int k = 0; k < 4; k++)
                    rgb_cmyk_[k][i] = to_byte(255 * cmyk[k] / 100);
            }
    // Black runs fastest here, matching the index in cmyk_point. The 11 points of an axis are 10
    // percent apart, from 0 to 100.
    for (int c = 0, i = 0; c < cmyk_grid; c++)
        for (int m = 0; m < cmyk_grid; m++)
            for (int y = 0; y < cmyk_grid; y++)
                for (int k = 0; k < cmyk_grid; k++, i++) {
                    double dev[4] = {c * 10.0, m * 10.0, y * 10.0, k * 10.0};
                    cmsCIEXYZ out;
                    cmsDoTransform(to_pcs, dev, &out, 1);
                    double rgb[3];
                    cmm_->xyz_to_rgb(rgb, 100 * out.X, 100 * out.Y, 100 * out.Z, 0);
                    for (int ch = 0; ch < 3; ch++)
                        cmyk_rgb_[ch][i] = to_byte(rgb[ch]);
                }
    cmsDeleteTransform(to_device);
    cmsDeleteTransform(to_pcs);
    ready_ = 1;
    return 0;
}

// Each pointer is cleared after its release, so a second call finds nothing to do. initialize_cmm
// relies on this both at its start and when it fails half way.
void rendercmm_class::free_tables()
{
    if (profile_)
        cmsCloseProfile((cmsHPROFILE)profile_);
    profile_ = nullptr;
    delete cmm_;
    cmm_ = nullptr;
    for (auto &t : cmyk_rgb_) {
        if (t)
            g_support->memfree(t);
        t = nullptr;
    }
    for (auto &t : rgb_cmyk_) {
        if (t)
            g_support->memfree(t);
        t = nullptr;
    }
    ready_ = 0;
}

// Reads the tables without testing ready_, so the caller must have done that. Inputs are 0 to 255
// and are interpolated between the 11 grid points of each axis.
void rendercmm_class::rgb_from_cmyk(int c, int m, int y, int k, unsigned char *out) const
{
    for (int ch = 0; ch < 3; ch++)
        out[ch] = (unsigned char)support::interpolate_lut4(c, m, y, k, 255, cmyk_rgb_[ch], cmyk_grid);
}

void rendercmm_class::cmyk_from_rgb(int r, int g, int b, unsigned char *out) const
{
    for (int ch = 0; ch < 4; ch++)
        out[ch] = (unsigned char)support::interpolate_lut3(r, g, b, 255, rgb_cmyk_[ch], rgb_grid);
}

// The coordinates are grid indices from 0 to 10, not ink values, and are not checked. Point (1, 2,
// 3, 4) lies at ((1 * 11 + 2) * 11 + 3) * 11 + 4 = 1610.
void rendercmm_class::cmyk_point(int c, int m, int y, int k, unsigned char *rgb) const
{
    int i = ((c * cmyk_grid + m) * cmyk_grid + y) * cmyk_grid + k;
    for (int ch = 0; ch < 3; ch++)
        rgb[ch] = ready_ ? cmyk_rgb_[ch][i] : 0;
}

void rendercmm_class::rgb_point(int r, int g, int b, unsigned char *cmyk) const
{
    // The last point (16, 16, 16) lies at (16 * 17 + 16) * 17 + 16 = 4912, the end of the table.
    int i = (r * rgb_grid + g) * rgb_grid + b;
    for (int ch = 0; ch < 4; ch++)
        cmyk[ch] = ready_ ? rgb_cmyk_[ch][i] : 0;
}

void rendercmm_class::softproof_rgb_line(const unsigned char *src, unsigned char *dst, int count)
{
    if (!ready_) {
        std::memmove(dst, src, (size_t)count * 4);
        return;
    }
    // Paper white and pure black are converted once up front, so text on white, which switches
    // between the two, does not keep emptying the one-pixel cache.
    unsigned char white[3], black[3], last[3] = {0, 0, 0};
    rgb_from_cmyk(0, 0, 0, 0, white);
    rgb_from_cmyk(0, 0, 0, 255, black);
    uint32_t last_pixel = 0xFFFFFFFF;
    for (int i = 0; i < count; i++, src += 4, dst += 4) {
        // All four bytes are read before any is written, which lets src and dst be the same line.
        unsigned char b0 = src[0], b1 = src[1], b2 = src[2], b3 = src[3];
        // Byte 3 tells the two kinds of pixel apart: 0 marks an RGB pixel stored as blue, green,
        // red, and anything else a CMYK pixel stored as black, cyan, magenta, yellow.
        if (b3 == 0) {
            dst[0] = 255;
            dst[1] = b2;
            dst[2] = b1;
            dst[3] = b0;
            continue;
        }
        // Since 0 in byte 3 means RGB, a CMYK pixel without yellow carries 1 there. Bytes (0, 0,
        // 0, 1) therefore give key 0, which is paper white.
        int y = b3 == 1 ? 0 : b3;
        uint32_t key = (uint32_t)b0 << 24 | (uint32_t)b1 << 16 | (uint32_t)b2 << 8 | (uint32_t)y;
        const unsigned char *rgb;
        if (key == 0)
            rgb = white;
        else if (key == 0xFF000000u)
            rgb = black;
        else {
            if (key != last_pixel) {
                rgb_from_cmyk(b1, b2, y, b0, last);
                last_pixel = key;
            }
            rgb = last;
        }
        dst[0] = 255;
        dst[1] = rgb[0];
        dst[2] = rgb[1];
        dst[3] = rgb[2];
    }
}

void rendercmm_class::softproof_cmyk_line(const unsigned char *src, unsigned char *dst, int count)
{
    if (!ready_) {
        std::memmove(dst, src, (size_t)count * 4);
        return;
    }
    unsigned char white[4], black[4], last[4] = {0, 0, 0, 0};
    cmyk_from_rgb(255, 255, 255, white);
    cmyk_from_rgb(0, 0, 0, black);
    // The keys below have 24 bits, so this start value matches no pixel and the first one that is
    // neither white nor black gets converted.
    uint32_t last_pixel = 0xFFFFFFFF;
    for (int i = 0; i < count; i++, src += 4, dst += 4) {
        unsigned char b0 = src[0], b1 = src[1], b2 = src[2], b3 = src[3];
        // A CMYK pixel already has the output's order of black, cyan, magenta, yellow; only the
        // marker 1 has to become yellow 0 again.
        if (b3 != 0) {
            dst[0] = b0;
            dst[1] = b1;
            dst[2] = b2;
            dst[3] = b3 == 1 ? 0 : b3;
            continue;
        }
        uint32_t key = (uint32_t)b2 << 16 | (uint32_t)b1 << 8 | b0;
        const unsigned char *cmyk;
        if (key == 0xFFFFFF)
            cmyk = white;
        else if (key == 0)
            cmyk = black;
        else {
            if (key != last_pixel) {
                cmyk_from_rgb(b2, b1, b0, last);
                last_pixel = key;
            }
            cmyk = last;
        }
        // cmyk_from_rgb puts black last, while the output line has it first.
        dst[0] = cmyk[3];
        dst[1] = cmyk[0];
        dst[2] = cmyk[1];
        dst[3] = cmyk[2];
    }
}
