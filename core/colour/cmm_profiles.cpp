// Profile readers of the colour engine: the RGB and printer ICC profiles, the CMYK input grid
// from an ICC profile or a ".lab" side file, and the old-format ink tables of older data.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colour/cmm_class.h"
#include "support/result_codes.h"
#include "colour/cmm_numeric.h"
#include "colour/icc.h"
#include "colour/cmm_grid_threads.h"
#include "support/malloc_ff.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Bytes of a side file: 9^4 records of L, a, b.
const int side_records = 6561;

// An icc object in a 0xFF block; nullptr without memory.
icc *new_profile()
{
    // The object is built by placement new in a malloc block, so it has to be released through
    // drop_profile and not by delete.
    void *block = malloc_ff(sizeof(icc));
    return block ? new (block) icc() : nullptr;
}

// Closes, destroys and frees a profile object; the pointer is cleared.
void drop_profile(icc *&p)
{
    // Null is accepted, which lets the callers clean up after only one of two allocations
    // succeeded.
    if (!p)
        return;
    p->close();
    p->~icc();
    std::free(p);
    p = nullptr;
}

void log_error_path(const char *text, const char *path)
{
    g_os->printerror(text);
    g_os->printlog_text(path);
}

// ICC colour space signatures have four characters padded with blanks, so the blank in "RGB " is
// part of the comparison.
bool space_is(const icc *p, const char *space)
{
    return std::strcmp(p->colour_space, space) == 0;
}

// Eleven steps per ink with y varying fastest. Index 0 is bare paper and 10, 10, 10, 10 gives
// 14640, the last record; read_kcmy_profile relies on both ends for its white and black.
inline int kcmy_index(int k, int c, int m, int y)
{
    return k * 1331 + c * 121 + m * 11 + y;
}

} // namespace

// A null path keeps the current profile and reports success. Otherwise the old profile is closed
// first, so after a failure no RGB profile is open.
int cmm_class::open_rgb_profile(const char *path)
{
    if (!path)
        return 0;
    close_rgb_profile();
    rgb_profile = new_profile();
    if (!rgb_profile)
        return QF_NO_MEMORY;
    int r = rgb_profile->open(path, 3);
    if (r != 0) {
        log_error_path("cmm_class::open_rgb_profile: icc file open not successful:", path);
        drop_profile(rgb_profile);
        return r;
    }
    // Only an RGB profile replaces the working space: a grey or Lab profile would be
    // evaluated as if it were RGB.
    if (!space_is(rgb_profile, "RGB ")) {
        g_os->printerror("cmm_class::open_rgb_profile: no rgb profile");
        drop_profile(rgb_profile);
        return QF_NOT_OPENED;
    }
    return 0;
}

int cmm_class::close_rgb_profile()
{
    drop_profile(rgb_profile);
    return 0;
}

// Opens the same file twice, once with the rendering intent in use and once as absolute
// colorimetric for measuring the black. Both stay open together or neither does. A null path only
// clears profile_black and keeps the open profiles.
int cmm_class::open_printer_profile(const char *path)
{
    profile_black[0] = profile_black[1] = profile_black[2] = 0;
    if (!path)
        return 0;
    close_printer_profiles();
    printer_profile = new_profile();
    printer_profile_absolute = new_profile();
    if (!printer_profile || !printer_profile_absolute) {
        close_printer_profiles();
        return QF_NO_MEMORY;
    }
    // Translates to the ICC numbers: 4 becomes saturation (2), 6 and 7 relative colorimetric (1),
    // 5 absolute (3), and the rest perceptual (0).
    int icc_intent = intent == 4 ? 2 : (intent == 6 || intent == 7) ? 1 : intent == 5 ? 3 : 0;
    int r = printer_profile->open(path, icc_intent);
    if (r == 0)
        r = printer_profile_absolute->open(path, 3);
    if (r == 0 && !space_is(printer_profile, "RGB ") && !space_is(printer_profile, "CMYK"))
        r = QF_NOT_OPENED;
    if (r != 0) {
        log_error_path("cmm_class::open_printer_profile: icc file open not successful:", path);
        close_printer_profiles();
        return r;
    }
    // "Has its perceptual (saturation) table": that intent's table is not the colorimetric one.
    bool black_from_profile =
        intent == 7 || (intent >= 1 && intent <= 3 && !printer_profile->shares_colorimetric_table(0)) ||
        (intent == 4 && !printer_profile->shares_colorimetric_table(2));
    // The black point is the absolute colour of the darkest device value used here: half C, M and
    // Y under full K, or RGB zero. Without this step profile_black stays at the zeros set on entry
    // and lightness_exponent keeps its earlier value.
    if (black_from_profile) {
        double xyz[3];
        if (space_is(printer_profile_absolute, "CMYK")) {
            double black[4] = {0.5, 0.5, 0.5, 1.0};
            printer_profile_absolute->device_to_pcs(black, xyz);
        } else {
            double black[3] = {0, 0, 0};
            printer_profile_absolute->rgb_to_pcs(black, xyz);
        }
        for (int i = 0; i < 3; i++)
            profile_black[i] = xyz[i] * 100;
        // xyz[1] is still on the scale where white is about 1, so a black of Y=0.01 gives an
        // exponent of 1.01.
        if (intent != 7)
            lightness_exponent = 1 + xyz[1];
    }
    return 0;
}

int cmm_class::close_printer_profiles()
{
    drop_profile(printer_profile);
    drop_profile(printer_profile_absolute);
    return 0;
}

// Fills the 11-step KCMY grid with Lab, from the ICC profile if it opens and is CMYK, otherwise
// from the side file. Then, except for intent 5, it stretches the values between paper white and
// black. An unusable ICC file is therefore logged but not returned as an error.
int cmm_class::read_kcmy_profile(const char *path)
{
    bool filled = false;
    if (path) {
        icc *p = new_profile();
        if (!p)
            return QF_NO_MEMORY;
        if (p->open(path, 3) != 0) {
            g_os->printerror("cmm_class::read_kcmy_profile: icc file open not successful\n");
        } else if (!space_is(p, "CMYK")) {
            g_os->printerror("cmm_class::read_kcmy_profile: no cmyk profile");
        } else {
            for (int k = 0; k <= 10; k++)
                for (int c = 0; c <= 10; c++)
                    for (int m = 0; m <= 10; m++)
                        for (int y = 0; y <= 10; y++) {
                            // The profile takes its channels as c, m, y, k from 0 to 1, while the
                            // grid index puts k first.
                            double in[4] = {c / 10.0, m / 10.0, y / 10.0, k / 10.0}, xyz[3];
                            p->device_to_pcs(in, xyz);
                            xyz_to_lab(kcmy_profile + 3 * kcmy_index(k, c, m, y), 100 * xyz[0],
                                       100 * xyz[1], 100 * xyz[2]);
                        }
            filled = true;
        }
        drop_profile(p);
    }
    // An unknown space is replaced in the member itself, so later users of cmyk_space see 0 as
    // well.
    if (!filled) {
        // The side file is named from the three names only.
        if (!cmyk_space_name(cmyk_space)) {
            g_os->printerror("cmm::read_kcmy_profile: cmyk space %d replaced by 0", cmyk_space);
            cmyk_space = 0;
        }
        char name[16], file[4096];
        std::snprintf(name, sizeof(name), "%s.lab", cmyk_space_name(cmyk_space));
        g_os->get_profile_path(file, name);
        FILE *f = std::fopen(file, "rb");
        if (!f)
            return QF_NOT_OPENED;
        unsigned char *tables[3];
        // All three allocations are tried before the check; the cleanup loop below skips those
        // that failed.
        for (auto &t : tables)
            t = (unsigned char *)g_support->memalloc(side_records, "cmm::read_kcmy_profile: l_table");
        int r = 0;
        if (!tables[0] || !tables[1] || !tables[2]) {
            r = QF_NO_MEMORY;
        } else {
            // The file holds the records from the last grid index (all inks full) down to 0.
            for (int i = side_records - 1; i >= 0; i--) {
                unsigned char rec[3];
                // A short file ends the loop but still passes through the cleanup. The grid is
                // written only after a complete read, so it stays unchanged in that case.
                if (std::fread(rec, 1, 3, f) != 3) {
                    g_os->printerror("cmm::read_kcmy_profile: unexpected end of profile");
                    r = QF_NOT_OPENED;
                    break;
                }
                tables[0][i] = rec[0];
                tables[1][i] = rec[1];
                tables[2][i] = rec[2];
            }
        }
        if (r == 0) {
            for (int k = 0; k <= 10; k++)
                for (int c = 0; c <= 10; c++)
                    for (int m = 0; m <= 10; m++)
                        for (int y = 0; y <= 10; y++) {
                            double *lab = kcmy_profile + 3 * kcmy_index(k, c, m, y);
                            int v[3];
                            // Resamples the side file's 9 steps per ink to the 11 steps of the
                            // grid, one table each for L, a and b.
                            for (int j = 0; j < 3; j++)
                                v[j] = support::interpolate_lut4(k, c, m, y, 10, tables[j], 9);
                            // L spans the whole byte and a and b are offset by 128, so the bytes
                            // 255, 128, 128 mean L=100, a=0, b=0.
                            lab[0] = v[0] * 100.0 / 255;
                            lab[1] = v[1] - 128;
                            lab[2] = v[2] - 128;
                        }
        }
        for (auto &t : tables) {
            if (t)
                g_support->memfree(t);
        }
        std::fclose(f);
        if (r != 0)
            return r;
    }
    // Intent 5 is the absolute one and keeps the paper colour, so its values are not rescaled.
    if (intent == 5)
        return 0;
    double w[3], b[3];
    const double *first = kcmy_profile, *last = kcmy_profile + 3 * (KPROFILE_SIZE - 1);
    lab_to_xyz(w, first[0], first[1], first[2]);
    lab_to_xyz(b, last[0], last[1], last[2]);
    // "Has measured patches": the patches are loaded after this step, so no_patches tells.
    if (intent == 6 && (no_patches == 0 || profile_mode != 0))
        b[0] = b[1] = b[2] = 0;
    // The differences are divisors below. If one is not positive the Lab values stay unscaled and
    // the call still succeeds.
    if (w[0] - b[0] <= 0 || w[1] - b[1] <= 0 || w[2] - b[2] <= 0) {
        g_os->printerror("cmm::read_kcmy_profile: white not above black, no rescaling");
        return 0;
    }
    const double d50[3] = {96.422, 100.0, 82.521};
    // Maps the paper to D50 and the black to zero, separately for X, Y and Z. With a white Y of 80
    // and a black Y of 2, a Y of 41 becomes (41 - 2) * 100 / 78 = 50.
    for (int i = 0; i < KPROFILE_SIZE; i++) {
        double *lab = kcmy_profile + 3 * i, xyz[3];
        lab_to_xyz(xyz, lab[0], lab[1], lab[2]);
        for (int j = 0; j < 3; j++)
            xyz[j] = (xyz[j] - b[j]) * d50[j] / (w[j] - b[j]);
        xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
    }
    return 0;
}

// Complements the clamped RGB into CMY and interpolates each channel in its table of 17 steps per
// axis. For a kind other than 1 only the three complements are written and the rest of out stays
// as the caller left it.
void cmm_class::old_table_lookup(const matchtable *t, unsigned char *out, int r, int g, int b) const
{
    int v[3] = {r, g, b};
    for (int &x : v) {
        x = x < 0 ? 0 : x > 255 ? 255 : x;
        x = 255 - x;
    }
    if (t->kind != 1) {
        for (int i = 0; i < 3; i++)
            out[i] = (unsigned char)v[i];
        return;
    }
    int cell[3], next[3], frac[3];
    for (int i = 0; i < 3; i++) {
        // Sixteen cells in 16.16 fixed point: 128 gives 526344, which is cell 8 with fraction
        // 2056. The value 255 lands exactly on cell 16, so the next index has to be held at 16 to
        // stay inside the table.
        int fx = v[i] * 1048576 / 255;
        cell[i] = fx >> 16;
        frac[i] = fx & 0xFFFF;
        next[i] = cell[i] + 1 > 16 ? 16 : cell[i] + 1;
    }
    int channels = t->numchannels < QF_MAX_INK_CHANNELS ? t->numchannels : QF_MAX_INK_CHANNELS;
    for (int ch = 0; ch < channels; ch++) {
        const int16_t *table = t->data[ch];
        if (!table) {
            out[ch] = 255;
            continue;
        }
        auto at = [table](int c, int m, int y) { return (int)table[c * 289 + m * 17 + y]; };
        // Adding 32768 rounds to the nearest value: from 100 to 200 at fraction 32768 the result
        // is 150.
        auto lerp = [](int a, int z, int f) { return a + (((z - a) * f + 32768) >> 16); };
        int c0[2] = {cell[0], next[0]}, m0[2] = {cell[1], next[1]};
        int along_m[2];
        // Four interpolations along y, two along m and the last along c reduce the eight cell
        // corners to one value.
        for (int ci = 0; ci < 2; ci++) {
            int along_y[2];
            for (int mi = 0; mi < 2; mi++)
                along_y[mi] = lerp(at(c0[ci], m0[mi], cell[2]), at(c0[ci], m0[mi], next[2]),
                                   frac[2]);
            along_m[ci] = lerp(along_y[0], along_y[1], frac[1]);
        }
        // The reader keeps an R, G, B table's own values but complements every other
        // format's values into inks: only the former are turned into inks here.
        int value = lerp(along_m[0], along_m[1], frac[0]);
        if (t->channelformat == 1)
            value = 255 - value;
        out[ch] = (unsigned char)(value < 0 ? 0 : value > 255 ? 255 : value);
    }
}

// Refills the profile grid with inks looked up in the old table, over the KCMY grid for CMYK input
// or over 17 steps of RGB otherwise. An unsupported format, or a table with fewer channels than
// its format needs, is refused before a record is changed.
int cmm_class::adjust_old_profile(matchtable *t)
{
    int format = t->channelformat;
    int needed = (format == 1 || format == 2) ? 3 : format == 3 ? 4 : format == 4 ? 6 : 0;
    if (needed == 0 || t->numchannels < needed) {
        g_os->printerror("cmm::adjust_old_profile: channelformat not supported");
        return QF_FAILED;
    }
    // Ink slots of the old tables' channels by format.
    static const int cmy_slots[3] = {CMM_INK_C, CMM_INK_M, CMM_INK_Y};
    static const int kcmy_slots[6] = {CMM_INK_K, CMM_INK_C, CMM_INK_M, CMM_INK_Y, CMM_INK_LC,
                                      CMM_INK_LM};
    // Format 3 uses the first four entries of the longer list and format 4 uses six.
    const int *slots = needed == 3 ? cmy_slots : kcmy_slots;
    // Called from several threads at once: the scratch arrays are local and only profile[index] is
    // written, so each index must belong to one part.
    auto fill = [&](int index, const double *xyz, double gamma) {
        double srgb[3];
        xyz_to_srgb(srgb, xyz[0], xyz[1], xyz[2], gamma);
        unsigned char bytes[QF_MAX_INK_CHANNELS];
        old_table_lookup(t, bytes, cmm_int(srgb[0]), cmm_int(srgb[1]), cmm_int(srgb[2]));
        multichannel_ink &rec = profile[index];
        int16_t colour[3];
        xyz_to_logrgb10(colour, xyz[0], xyz[1], xyz[2]);
        for (int i = 0; i < 3; i++)
            rec.colour[i] = colour[i];
        for (int i = 0; i < 9; i++)
            rec.ink[i] = 0;
        // Table bytes become tenths, so full ink 255 is stored as 2550. Slots outside the format
        // keep the zero set just before.
        for (int i = 0; i < needed; i++)
            rec.ink[slots[i]] = bytes[i] * 10;
    };
    if (cmyk_input) {
        // 11 parts of 1331 points
        fill_points_on_threads(grid_pool, KPROFILE_SIZE, 11, [&](int i) {
            double lab[3] = {kcmy_profile[3 * i], kcmy_profile[3 * i + 1],
                             kcmy_profile[3 * i + 2]};
            // Stretches lightness so that 15 becomes 0 and 100 stays 100; 57.5 becomes 50. Darker
            // values are held at 0.
            if (intent != 5) {
                lab[0] = (lab[0] - 15) / 0.85;
                if (lab[0] < 0)
                    lab[0] = 0;
            }
            if (neutral_output)
                lab[1] = lab[2] = 0;
            double xyz[3];
            lab_to_xyz(xyz, lab[0], lab[1], lab[2]);
            fill(i, xyz, 2.2);
        });
        return 0;
    }
    // one plane of red a part
    fill_on_threads(grid_pool, 17, [&](int r) {
        for (int g = 0; g <= 16; g++)
            for (int b = 0; b <= 16; b++) {
                double xyz[3], lab[3];
                // Integer steps reach both ends exactly: step 8 gives 127 and step 16 gives 255.
                rgb_to_xyz(xyz, r * 255 / 16, g * 255 / 16, b * 255 / 16, 0);
                xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
                map_lab(lab, lab[0], lab[1], lab[2]);
                lab_to_xyz(xyz, lab[0], lab[1], lab[2]);
                // Red varies slowest, so each thread part writes its own block of 289 records, up
                // to index 4912.
                fill(r * 289 + g * 17 + b, xyz, 1.8);
            }
    });
    return 0;
}

// Records what the old table would print for a Lab colour: the colour is converted to RGB, looked
// up, and the inks are kept both in the table's row and in old_reference_channels.
void cmm_class::store_old_reference(matchtable *t, int row, double l, double a, double b)
{
    double xyz[3], rgb[3];
    lab_to_xyz(xyz, l, a, b);
    xyz_to_rgb(rgb, xyz[0], xyz[1], xyz[2], 0);
    unsigned char bytes[QF_MAX_INK_CHANNELS];
    // The lookup writes only as many channels as the table has, while six are copied below, so the
    // remainder must read as zero.
    std::memset(bytes, 0, sizeof(bytes));
    old_table_lookup(t, bytes, cmm_int(rgb[0]), cmm_int(rgb[1]), cmm_int(rgb[2]));
    matchtable_reference &ref = t->old_measured[row];
    for (int i = 0; i < 6; i++) {
        ref.ink[i] = bytes[i];
        old_reference_channels[row][i] = bytes[i];
    }
    ref.lab[0] = cmm_int16(l);
    ref.lab[1] = cmm_int16(a);
    ref.lab[2] = cmm_int16(b);
    for (int i = 0; i < 3; i++)
        ref.rgb[i] = cmm_int16(rgb[i]);
}

void cmm_class::store_reference_patches(matchtable *t)
{
    // Kind 1 is forced for the loop because the lookup otherwise returns plain complements instead
    // of interpolating. The caller's kind is put back at the end, so an early exit added in
    // between would have to restore it too.
    int16_t kind = t->kind;
    t->kind = 1;
    for (int row = 0; row < CMM_REFERENCE_ROWS; row++) {
        const int32_t *p = reference_patches[row];
        double lab[3];
        // Columns 9 to 11 hold XYZ in tenths, so 1000 stands for 100.0; columns 0 to 5 are the
        // inks.
        xyz_to_lab(lab, p[9] / 10.0, p[10] / 10.0, p[11] / 10.0);
        matchtable_reference &ref = t->measured[row];
        for (int i = 0; i < 6; i++)
            ref.ink[i] = (uint8_t)p[i];
        for (int i = 0; i < 3; i++)
            ref.lab[i] = cmm_int16(lab[i]);
        // The unrounded Lab is passed on, and the same row number keeps the measured and
        // old_measured entries in step.
        store_old_reference(t, row, lab[0], lab[1], lab[2]);
    }
    t->num_measured = CMM_REFERENCE_ROWS;
    t->num_old_measured = CMM_REFERENCE_ROWS;
    t->kind = kind;
}
