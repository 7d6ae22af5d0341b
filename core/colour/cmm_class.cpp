// The colour matching engine object: construction in a 0xFF block, the tables of RGB working
// spaces, white points and intents, and the choice of the working space.
#include "colour/cmm_class.h"
#include "support/result_codes.h"

#include <cstdlib>

#include "support/malloc_ff.h"
#include "system/os_class.h"

namespace {

// Holds the constant tables of RGB working spaces, white points and intent names, and builds the
// engine object with a default working space. setup_anyrgb takes a space row and a white point row
// through the range-checked lookups and combines them into the two matrices kept in the object,
// with D50 as the XYZ side of both. The constructor runs it first and then clears the pointers and
// sets the starting modes. A row's position must equal its id, because the lookups index by
// position and setup_anyrgb rejects a row whose id differs.
const rgbmatrix_struct rgb_spaces[9] = {
    {0, "APPLE", 5, 1.8,
     {0.449695, 0.244634, 0.0251829, 0.316251, 0.672034, 0.141184, 0.18452, 0.0833318, 0.922602},
     {2.95176, -1.0851, 0.0854804, -1.28951, 1.99084, -0.269456, -0.47388, 0.0372023, 1.09113}},
    {1, "CIE", 8, 2.2,
     {0.488718, 0.176204, 0, 0.31068, 0.812985, 0.0102048, 0.200602, 0.0108109, 0.989795},
     {2.37067, -0.513885, 0.00529818, -0.90004, 1.4253, -0.0146949, -0.470634, 0.0885814,
      1.0094}},
    {2, "NTSC1953", 2, 2.2,
     {0.606734, 0.298839, 0, 0.173564, 0.586811, 0.0661196, 0.200112, 0.11435, 1.11491},
     {1.91049, -0.98431, 0.0583744, -0.532592, 1.99845, -0.118518, -0.288284, -0.028298,
      0.898611}},
    {3, "PAL", 5, 2.2,
     {0.430587, 0.222021, 0.0201837, 0.341545, 0.706645, 0.129551, 0.178336, 0.0713342,
      0.939234},
     {3.06313, -0.969258, 0.0678674, -1.39328, 1.87599, -0.228821, -0.475788, 0.0415557,
      1.06919}},
    {4, "SMPTEC", 5, 2.2,
     {0.393555, 0.212395, 0.0187407, 0.365253, 0.701049, 0.111932, 0.191659, 0.0865558,
      0.958297},
     {3.5057, -1.06906, 0.0563117, -1.73964, 1.97781, -0.196994, -0.544011, 0.035172,
      1.05005}},
    {5, "SRGB", 5, 2.2,
     {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505},
     {3.241, -0.9692, 0.0556, -1.5374, 1.876, -0.204, -0.4986, 0.0416, 1.057}},
    {6, "WIDE", 3, 2.2,
     {0.716105, 0.258187, 0, 0.10093, 0.724938, 0.0517813, 0.147186, 0.0168748, 0.773429},
     {1.46281, -0.521793, 0.0349342, -0.184062, 1.44724, -0.0968931, -0.274361, 0.0677228,
      1.28841}},
    {7, "ECI", 3, 1.8,
     {0.650269, 0.320282, 0, 0.17804, 0.60205, 0.067825, 0.13588, 0.077667, 0.75708},
     {1.782536, -0.95937, 0.085949, -0.496836, 1.947811, -0.174501, -0.268958, -0.027635,
      1.323339}},
    // The primaries of row 7 with gamma 2.2 and the D65 white.
    {8, "ECI", 5, 2.2,
     {0.650269, 0.320282, 0, 0.17804, 0.60205, 0.067825, 0.13588, 0.077667, 0.75708},
     {1.782536, -0.95937, 0.085949, -0.496836, 1.947811, -0.174501, -0.268958, -0.027635,
      1.323339}},
};

// A, B, C, D50, D55, D65, D75, a bluish white, equal energy, F2, F7, F11.
const whitepoint_struct white_points[12] = {
    {0, {109.85, 100, 35.585}},  {1, {99.07, 100, 85.2}},     {2, {98.074, 100, 118.232}},
    {3, {96.422, 100, 82.521}},  {4, {95.682, 100, 92.149}},  {5, {95.047, 100, 108.883}},
    {6, {94.972, 100, 122.638}}, {7, {95.1, 100, 128.5}},     {8, {99.99, 100, 99.94}},
    {9, {99.187, 100, 67.395}},  {10, {95.044, 100, 108.755}}, {11, {100.966, 100, 64.37}},
};

const char *const intent_names[8] = {
    "no-correction", "perceptual",      "percept-wide",    "percept-inksave",
    "saturation",    "colori-absolute", "colori-relative", "colori-relative-bpc",
};

// Same values as white point row 3, so choosing that white makes the adaptation an identity apart
// from rounding.
const double d50_white[3] = {96.422, 100, 82.521};

} // namespace

// Being noexcept, a null result here makes the new expression yield nullptr without running the
// constructor.
void *cmm_class::operator new(std::size_t size) noexcept
{
    return malloc_ff(size);
}

void cmm_class::operator delete(void *block) noexcept
{
    std::free(block);
}

cmm_class::cmm_class()
{
    // Space 5 with its own white (12) and own gamma (0) resolves to white point 5 and gamma 2.2.
    setup_anyrgb(5, 12, 0);
    // In a block filled with 0xFF an unset pointer is not null, so each one has to be cleared
    // before any code tests it.
    patchdata = nullptr;
    patch = nullptr;
    profile = nullptr;
    grey_profile = nullptr;
    kcmy_profile = nullptr;
    rgb_profile = nullptr;
    printer_profile = nullptr;
    printer_profile_absolute = nullptr;
    cmytable = nullptr;
    cmy_colours = nullptr;
    cmy_guess = 0;
    stable_block = nullptr;
    for (auto &s : stable)
        s = nullptr;
    for (auto &t : old_tables)
        t = nullptr;
    logrgb_reserved = 6.0;
    ipol_weights_complete = 0;
    for (auto &m : model) {
        m.terms = 0;
        m.coef[0] = m.coef[1] = m.coef[2] = nullptr;
    }
    multichannel_mode = 0;
    no_cmy_black_patch = 1;
    black_point_search = 0;
    use_black_point = 0;
    profile_mode = 0;
    ink_curve_exponent = 1.5;
    ink_curve = 0;
    debug_print = 1;
    multi3c_table = 0;
    // The two values belong together: 17 * 17 * 17 = 4913.
    grid_size = 17;
    grid_points = 4913;
    flat_lightness_logged = 0;
}

cmm_class::~cmm_class() {}

const rgbmatrix_struct *cmm_class::rgb_space_row(int space)
{
    return space >= 0 && space < 9 ? &rgb_spaces[space] : nullptr;
}

const whitepoint_struct *cmm_class::white_point_row(int white)
{
    return white >= 0 && white < 12 ? &white_points[white] : nullptr;
}

const char *cmm_class::intent_name(int n)
{
    return n >= 0 && n < 8 ? intent_names[n] : nullptr;
}

int cmm_class::setup_anyrgb(int space, int white, double gamma)
{
    // The request is stored before it is checked, so a failed call leaves the new space, white and
    // gamma in the fields beside the previous matrices.
    rgb_space = space;
    rgb_gamma = gamma;
    rgb_white_point = white;
    const rgbmatrix_struct *row = rgb_space_row(space);
    if (!row || row->id != space) {
        g_os->printerror("cmm::setup_anyrgb: wrong rgbmatrix_struct %d", space);
        return QF_FAILED;
    }
    // Only the local value is resolved; rgb_white_point keeps 12, whereas rgb_gamma below receives
    // the row's actual gamma.
    if (white == 12)
        white = row->white_point;
    if (gamma == 0)
        rgb_gamma = row->gamma;
    const whitepoint_struct *wp = white_point_row(white);
    if (!wp || wp->id != white) {
        g_os->printerror("cmm::setup_anyrgb: wrong whitepoint_struct");
        return QF_FAILED;
    }
    double to_white[9], to_d50[9];
    bradford_matrix(to_white, d50_white, wp->xyz);
    bradford_matrix(to_d50, wp->xyz, d50_white);
    // With row vectors the left factor applies first: D50 XYZ is adapted to the chosen white, then
    // converted to RGB. The reverse matrix below converts first and adapts last. For space 5, RGB
    // (1, 1, 1) gives X = 0.4124 + 0.3576 + 0.1805 = 0.9505, the X of white point 5 over 100,
    // which to_d50 then moves to about 0.964. An explicit white changes only this adaptation, not
    // the row's own matrix.
    matrix_multiply(xyz_to_rgb_matrix, to_white, row->xyz_to_rgb);
    matrix_multiply(rgb_to_xyz_matrix, row->rgb_to_xyz, to_d50);
    return 0;
}
