// The synthetic printer of the colour engine tests. Model, per band of 10 nm from 400 to 700 nm:
// each ink has a Gaussian absorption band (black a flat one); the printed cover of an amount t
// is t + 0.2 t (1 - t) (dot gain); the reflectance follows Yule-Nielsen with n = 1.5 over the
// inks as independent layers: R^(1/n) = P^(1/n) x prod(1 - a + a T^(1/n)), T = 10^-density.
// The brightener emits in the blue under the ultraviolet part of the light, 0.02 + 0.05 x
// (T - 5000) / 3000 of the paper, hidden by the ink cover. XYZ come from an analytic fit of the
// CIE 1931 observer and a black body of the colour temperature.
#include "synthetic_printer.h"

#include <cmath>
#include <cstdio>

namespace qf_test {

namespace {

// Computes colours from ink amounts by summing over 31 bands, (700 - 400) / 10 + 1, which is also
// the array size in the class. The constructor fills the paper and density tables, and after that
// they are only read. All colours go through measure: measure_total adds the brightener to its
// result, and patch calls it for three light temperatures and packs the numbers into a record.
// From such records patch_set builds the sample list, which section turns into text.
const int bands = 31;

double lambda(int i)
{
    return 400.0 + 10.0 * i;
}

// Piecewise Gaussian of the analytic observer fit.
double lobe(double x, double mu, double s1, double s2)
{
    // The width is s1 below the peak and s2 above it; at mu both sides give 1, so the curve has no
    // step.
    double t = (x - mu) / (x < mu ? s1 : s2);
    return std::exp(-0.5 * t * t);
}

void observer(double l, double *xyz)
{
    // The x curve has a second peak in the blue and a small part subtracted near 501 nm.
    xyz[0] = 1.056 * lobe(l, 599.8, 37.9, 31.0) + 0.362 * lobe(l, 442.0, 16.0, 26.7) -
             0.065 * lobe(l, 501.1, 20.4, 26.2);
    xyz[1] = 0.821 * lobe(l, 568.8, 46.9, 40.5) + 0.286 * lobe(l, 530.9, 16.3, 31.1);
    xyz[2] = 1.217 * lobe(l, 437.0, 11.8, 36.0) + 0.681 * lobe(l, 459.0, 26.0, 13.8);
}

double black_body(double l, int kelvin)
{
    const double c2 = 1.4388e7;  // nm K
    // Planck's law without its constant factors. Only the shape over the bands matters, because
    // measure divides by a sum that has the same factor.
    return 1.0 / (std::pow(l / 560.0, 5) * (std::exp(c2 / (l * kelvin)) - 1));
}

double gaussian(double l, double mu, double w)
{
    double t = (l - mu) / w;
    return std::exp(-0.5 * t * t);
}

int clamp_int(double v, int lo, int hi)
{
    // Rounds before limiting, so 254.6 becomes 255 and 255.4 stays within a byte.
    int r = (int)std::lround(v);
    return r < lo ? lo : r > hi ? hi : r;
}

} // namespace

synthetic_printer::synthetic_printer()
{
    for (int i = 0; i < bands; i++) {
        double l = lambda(i);
        // Rises in a line from 0.86 at 400 nm to 0.90 at 700 nm, a slightly warm white.
        paper_[i] = 0.86 + 0.04 * (l - 400) / 300;
        double c = 0.06 + 1.45 * gaussian(l, 625, 55);
        double m = 0.05 + 1.35 * gaussian(l, 535, 42);
        double y = 0.03 + 1.15 * gaussian(l, 440, 38);
        double k = 1.55 - 0.15 * (l - 400) / 300;
        density_[SP_K][i] = k;
        density_[SP_C][i] = c;
        density_[SP_M][i] = m;
        density_[SP_Y][i] = y;
        // The light inks have the spectrum of their full ink at a fixed share of its density. At
        // 625 nm cyan has 1.51 and light cyan about 0.50.
        density_[SP_LC][i] = 0.33 * c;
        density_[SP_LM][i] = 0.33 * m;
        density_[SP_LK][i] = 0.45 * k;
        density_[SP_LLK][i] = 0.2 * k;
    }
}

void synthetic_printer::measure(const double *inks, int kelvin, double *xyz,
                                double *brightener) const
{
    const double n = 1.5;
    double cover[SP_INKS];
    // The share of the brightener that still shows. An ink at full cover leaves 0.15 of it, two
    // such inks 0.0225.
    double hidden = 1;
    for (int k = 0; k < SP_INKS; k++) {
        double t = inks[k] < 0 ? 0 : inks[k] > 1 ? 1 : inks[k];
        // Dot gain is largest in the middle and zero at both ends: 0.5 prints as 0.55, while 0 and
        // 1 stay as they are.
        cover[k] = t + 0.2 * t * (1 - t);
        hidden *= 1 - 0.85 * cover[k];
    }
    double sum[3] = {0, 0, 0}, glow[3] = {0, 0, 0}, norm = 0;
    // Grows with the temperature of the light: 0.02 at 5000 K, 0.045 at 6500 K and 0.07 at 8000 K.
    const double uv = 0.02 + 0.05 * (kelvin - 5000) / 3000.0;
    for (int i = 0; i < bands; i++) {
        double l = lambda(i), s = black_body(l, kelvin), o[3];
        observer(l, o);
        double r = std::pow(paper_[i], 1 / n);
        // Works on the n-th root of the reflectance. An ink with cover 0 multiplies by 1. At full
        // cover and density 1.5 the factor is 10^-1, and the power n below turns it into 10^-1.5,
        // the ink's own transmission.
        for (int k = 0; k < SP_INKS; k++)
            r *= 1 - cover[k] + cover[k] * std::pow(10.0, -density_[k][i] / n);
        r = std::pow(r, n);
        // The glow is centred on 445 nm and does not depend on the paper table, so it is summed
        // apart from the reflected light.
        double emit = uv * gaussian(l, 445, 18) * hidden;
        for (int c = 0; c < 3; c++) {
            sum[c] += s * r * o[c];
            glow[c] += s * emit * o[c];
        }
        // Sums the light weighted with the y curve, which is what a perfect reflector would give;
        // dividing by it puts that reflector at Y = 100.
        norm += s * o[1];
    }
    for (int c = 0; c < 3; c++) {
        xyz[c] = 100 * sum[c] / norm;
        if (brightener)
            brightener[c] = 100 * glow[c] / norm;
    }
}

void synthetic_printer::measure_total(const double *inks, int kelvin, double *xyz) const
{
    double glow[3];
    measure(inks, kelvin, xyz, glow);
    for (int c = 0; c < 3; c++)
        xyz[c] += glow[c];
}

patch_record synthetic_printer::patch(const int *inks, int set_marker) const
{
    patch_record p{};
    // Light black and light light black stay at 0, since a patch carries only the first six inks.
    double amounts[SP_INKS] = {0};
    for (int i = 0; i < 6; i++) {
        p.device[i] = (uint8_t)inks[i];
        amounts[i] = inks[i] / 255.0;
    }
    p.device[6] = (uint8_t)set_marker;
    const int temps[3] = {5000, 6500, 8000};
    for (int t = 0; t < 3; t++) {
        double xyz[3], glow[3];
        measure(amounts, temps[t], xyz, glow);
        for (int c = 0; c < 3; c++) {
            // Three values per temperature, stored in tenths: Y = 88.4 at 6500 K becomes 884 at
            // index 4.
            p.values[t * 3 + c] = (int16_t)clamp_int(10 * xyz[c], 0, 32767);
            // One byte in tenths, so a glow above 25.5 is cut off there.
            p.m0[t * 3 + c] = (uint8_t)clamp_int(10 * glow[c], 0, 255);
        }
    }
    return p;
}

std::vector<patch_record> synthetic_printer::patch_set(bool light_inks) const
{
    std::vector<patch_record> out;
    auto add = [&](int k, int c, int m, int y, int lc, int lm) {
        const int inks[6] = {k, c, m, y, lc, lm};
        out.push_back(patch(inks));
    };
    // The last level is 255, as 256 would not fit the byte of a patch. The cube gives 729 patches,
    // the first of them the bare paper.
    const int nine[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    for (int c : nine)
        for (int m : nine)
            for (int y : nine)
                add(0, c, m, y, 0, 0);
    // Starts at 1 because level 0 of each ramp would repeat the paper white.
    for (int i = 1; i < 9; i++) {
        add(nine[i], 0, 0, 0, 0, 0);
        if (light_inks) {
            add(0, 0, 0, 0, nine[i], 0);
            add(0, 0, 0, 0, 0, nine[i]);
        }
    }
    const int five[5] = {0, 64, 128, 192, 255};
    // Black without colour is already in the ramp, so the CMY origin is skipped: 4 x 124 = 496
    // patches. Without light inks the whole set has 729 + 8 + 496 = 1233.
    for (int k : {64, 128, 192, 255})
        for (int c : five)
            for (int m : five)
                for (int y : five)
                    if (c || m || y)
                        add(k, c, m, y, 0, 0);
    if (light_inks) {
        // Of the 25 x 27 combinations, the 27 without light ink are in the cube and the 8 with a
        // single light ink alone are in the ramps. Leaving them out gives 640 patches without
        // duplicates, and 1889 for the whole set.
        const int three[3] = {0, 128, 255};
        for (int lc : five)
            for (int lm : five)
                for (int c : three)
                    for (int m : three)
                        for (int y : three)
                            if ((lc || lm) && !(lc && !lm && !c && !m && !y) &&
                                !(lm && !lc && !c && !m && !y))
                                add(0, c, m, y, lc, lm);
    }
    return out;
}

void synthetic_printer::patch_table_defaults(matchtable &m)
{
    m.kind = QF_TABLE_PATCHES;
    m.default_black_add = 50;
    m.default_bright_ink = 100;
    m.default_black_start = 75;
    m.default_max_ink = 300;
    m.tac_limit = 300;
    m.tac_limit2 = 0;
    m.profile_datafile_version = 1;
    const uint8_t slots[6] = {4, 5, 6, 7, 8, 9};  // K, C, M, Y, light cyan, light magenta
    for (int i = 0; i < 6; i++)
        m.channel_colors[i] = slots[i];
}

std::string synthetic_printer::section(const std::string &name,
                                       const std::vector<patch_record> &patches)
{
    std::string s = "[" + name + "]\nNumdata=" + std::to_string(patches.size()) + "\n";
    const size_t per_line = 4;
    // The longest text is a patch of 7 x 2 + 9 x 4 = 50 digits, which fits with its end mark.
    char text[64];
    for (size_t i = 0; i < patches.size(); i += per_line) {
        // Lines are numbered from 0 with four patches each: ten patches give Data0 and Data1 with
        // four and Data2 with two.
        s += "Data" + std::to_string(i / per_line) + "=";
        for (size_t j = i; j < i + per_line && j < patches.size(); j++) {
            const patch_record &p = patches[j];
            int n = 0;
            for (int d = 0; d < 7; d++)
                n += std::snprintf(text + n, sizeof(text) - n, "%02X", p.device[d]);
            // The cast to uint16_t keeps a negative value at four digits; sign-extended to int it
            // would print eight.
            for (int v = 0; v < 9; v++)
                n += std::snprintf(text + n, sizeof(text) - n, "%04X", (uint16_t)p.values[v]);
            s += (j > i ? "," : "") + std::string(text);
        }
        s += "\n";
    }
    // A second pass, because the brightener lines follow after all Data lines. The grouping is the
    // same, so M0Data<n> belongs to the patches of Data<n>.
    for (size_t i = 0; i < patches.size(); i += per_line) {
        s += "M0Data" + std::to_string(i / per_line) + "=";
        for (size_t j = i; j < i + per_line && j < patches.size(); j++) {
            int n = 0;
            for (int v = 0; v < 9; v++)
                n += std::snprintf(text + n, sizeof(text) - n, "%02X", patches[j].m0[v]);
            s += (j > i ? "," : "") + std::string(text);
        }
        s += "\n";
    }
    return s;
}

} // namespace qf_test
