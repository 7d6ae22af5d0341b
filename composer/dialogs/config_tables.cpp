// The binding tables of the driver settings dialog, and the mappings between widget values and
// item values that their rows define.
#include "dialogs/config_tables.h"

#include "editor/editor_units.h"

// Holds one constant table per kind of widget, each closed by an end row, with the lookups and
// arithmetic that run on them. A lookup turns a tag or slider index into a row number, which is
// what the mapping functions take. Presets also keep combo, check and spin values under the row
// number, and slider positions under the slider index, so the order of rows matters outside these
// tables. A slider position becomes an item value through one offset and factor, and a label
// number through another pair.
#define OPT(j) {page_options, 185 + j, "*morv" #j, 4600 + j, "comboOpt" #j}

// OPT(j) builds a row from one number: OPT(7) gives item 192, key "*morv7", tag 4607 and widget
// "comboOpt7". The 21 OPT rows take places 11 to 31. Loops over this table stop at the item
// config_no_item, not at a tag, so a combo row without an item of its own would cut the table
// short there.
const config_combo_row config_combo_table[config_combo_rows + 1] = {
    {page_main, 39, "*morvCartridgeType", 4507, "comboCartridge"},
    {page_main, 41, "*morvMediaType", 4501, "comboMediatype"},
    {page_main, 42, "*morvResolution", 4502, "comboQuality"},
    {page_main, 43, "PageSize", 4654, nullptr},
    {page_colour, 99, "*morvIntent", 4504, "comboIntent"},
    {page_colour, 38, "*morvColorModel", 4505, "comboColormode"},
    {page_main, 73, "*morvDithering", 4506, "comboDithering"},
    {page_colour, 95, "*morvColorspace", 4503, "comboColorspace"},
    {page_colour, 96, "*morvCMYKspace", 4508, "comboCMYKspace"},
    {page_options, 257, "*morvScreenInkDropsize", 4529, "comboDropsize"},
    {page_options, 72, "*morvRollWidth", 4510, "comboRollWidth"},
    OPT(0), OPT(1), OPT(2), OPT(3), OPT(4), OPT(5), OPT(6), OPT(7), OPT(8), OPT(9), OPT(10),
    OPT(11), OPT(12), OPT(13), OPT(14), OPT(15), OPT(16), OPT(17), OPT(18), OPT(19), OPT(20),
    {page_screen, 221, "*morvScreenHalftone", 4552, "comboScreenHalftone"},
    {page_screen, 234, "*morvScreenShape", 4528, "comboScreenShape"},
    {page_dtf, 266, "*morvDTFMaskMode", 4559, "comboDTFMaskMode"},
    {page_main, 61, "*morvFeed", 4651, nullptr},
    {page_main, 63, "*morvTray", 4652, nullptr},
    {page_main, 64, "*morvDuplex", 4653, nullptr},
    {0, config_no_item, nullptr, 0, nullptr},
};

// MB(3) gives item 244, tag 4723 and widget "checkMb3". Seven rows stand before MB(0), so the ten
// MB rows take places 7 to 16, and boxes 10 and 11 take 17 and 18. That puts the first halftone
// preset box at row 19. The preset code addresses that row and the first three by number, so a row
// inserted above them means changing its constants too.
#define MB(j) {page_screen, "morvMultiBlack" #j, 241 + j, "checkMb" #j, 4720 + j}
// DTF(0) to DTF(9) give items 269 to 278 and tags 4740 to 4749, at rows 23 to 32.
#define DTF(j) {page_dtf, "morvDTFCartridge" #j, 269 + j, "checkDTF" #j, 4740 + j}

// The multi-black boxes 10 and 11 edit the flags of inks 11 and 12. White ink is kept for ten
// ink channels only: the DTF boxes 10 and 11 edit nothing (their preset keys still hold 0).
const config_check_row config_check_table[config_check_rows + 1] = {
    {page_ink_levels, "morvNoPrint", config_no_item, nullptr, 4705},
    {page_colour_adjust, "morvColorGamma", config_no_item, nullptr, 4707},
    {page_main, "morvPreview", config_no_item, "checkPreview", 4706},
    {page_main, "morvMirror", 68, "checkMirror", 4760},
    {page_main, "morvCollateCopies", 67, "checkCollate", 4761},
    {page_screen, "morvScreenmode", 220, "checkScreenMode", 4710},
    {page_screen, "morvMultiBlack", 222, "checkMultiBlack", 4711},
    MB(0), MB(1), MB(2), MB(3), MB(4), MB(5), MB(6), MB(7), MB(8), MB(9),
    {page_screen, "morvMultiBlack10", 251, "checkMb10", 4730},
    {page_screen, "morvMultiBlack11", 252, "checkMb11", 4731},
    {page_screen, "morvScreenHalftonePreset", config_no_item, "checkSK", 4732},
    {page_screen, nullptr, config_no_item, "checkSC", 4733},
    {page_screen, nullptr, config_no_item, "checkSM", 4734},
    {page_screen, nullptr, config_no_item, "checkSY", 4735},
    DTF(0), DTF(1), DTF(2), DTF(3), DTF(4), DTF(5), DTF(6), DTF(7), DTF(8), DTF(9),
    {page_dtf, "morvDTFCartridge10", config_no_item, "checkDTF10", 4750},
    {page_dtf, "morvDTFCartridge11", config_no_item, "checkDTF11", 4751},
    {page_dtf, "morvDTFWhiteOnTop", 267, "checkDTF_WhiteOnTop", 4752},
    {page_options, "morvAutorotate", 71, "checkAutorotate", 4762},
    {0, nullptr, 0, nullptr, 0},
};

// After the halving flag come the position range, then item offset and factor, then display offset
// and scale. The reference light runs over positions 0 to 6: position 3 stores 5000 + 3 * 500 =
// 6500 and shows 50 + 3 * 5 as "D65". The two pairs are independent: position 5 of morvTAC stores
// 50 but shows 400%.
const config_slider_row config_slider_table[config_slider_rows + 1] = {
    {page_main, 0, 76, "morvBrightness", "scrollBrightness", 1, -10, 10, 0, 5, 100, 10, "%d%%"},
    {page_main, 1, 77, "morvContrast", "scrollContrast", 1, -10, 10, 0, 5, 100, 10, "%d%%"},
    {page_colour, 2, 102, "morvRefLight", "scrollReflight", 0, 0, 6, 5000, 500, 50, 5, "D%d"},
    {page_colour, 3, 81, "morvGamut", "scrollGamut", 1, -5, 5, 0, 10, 100, 20, "%d%%"},
    {page_colour, 4, 79, "morvShadows", "scrollShadows", 1, -5, 5, 0, 10, 100, 20, "%d%%"},
    {page_colour, 5, 100, "morvGreyToneA", "scrollGreytoneA", 0, -10, 10, 0, 5, 0, 5, "%+d"},
    {page_colour, 6, 101, "morvGreyToneB", "scrollGreytoneB", 0, -10, 10, 0, 5, 0, 5, "%+d"},
    {page_bright_inks, 7, 93, "morvUCR", "scrollUCR", 0, -5, 5, 0, 10, 50, 10, "%d%%"},
    {page_bright_inks, 8, 91, "morvBrightC", "scrollBrightC", 0, -5, 5, 0, 10, 50, 10, "%d%%"},
    {page_bright_inks, 9, 92, "morvBrightM", "scrollBrightM", 0, -5, 5, 0, 10, 50, 10, "%d%%"},
    {page_bright_inks, 10, 94, "morvTAC", "scrollTAC", 0, -5, 5, 0, 10, 300, 20, "%d%%"},
    {page_main, 11, 78, "morvIntensity", "scrollIntensity", 1, -10, 10, 0, 5, 100, 10, "%d%%"},
    {page_ink_limits, 12, 90, "morvInklimitK", "scrollInklimitK", 1, -5, 5, 0, 10, 100, 20, "%d%%"},
    {page_ink_limits, 13, 89, "morvInklimitC", "scrollInklimitC", 1, -5, 5, 0, 10, 100, 20, "%d%%"},
    {page_ink_limits, 14, 88, "morvInklimitM", "scrollInklimitM", 1, -5, 5, 0, 10, 100, 20, "%d%%"},
    {page_ink_limits, 15, 87, "morvInklimitY", "scrollInklimitY", 1, -5, 5, 0, 10, 100, 20, "%d%%"},
    {page_colour_adjust, 16, 85, "morvColorK", "scrollAdjustK", 0, -10, 10, 0, 5, 0, 5, "%d%%"},
    {page_colour_adjust, 17, 84, "morvColorC", "scrollAdjustC", 0, -10, 10, 0, 5, 0, 5, "%d%%"},
    {page_colour_adjust, 18, 83, "morvColorM", "scrollAdjustM", 0, -10, 10, 0, 5, 0, 5, "%d%%"},
    {page_colour_adjust, 19, 82, "morvColorY", "scrollAdjustY", 0, -10, 10, 0, 5, 0, 5, "%d%%"},
    {page_colour_adjust, 20, 223, "morvScreenInksaturation", "scrollScreenSaturation", 1, -10, 10,
     200, 20, 200, 20, "%d%%"},
    {page_dtf, 21, 262, "morvDTFWhiteIntensity", "scrollWhiteIntensity", 0, 0, 10, 50, 10, 50, 10,
     "%d%%"},
    {page_dtf, 22, 263, "morvDTFBlackIntensity", "scrollWhiteIntensityDark", 0, 0, 8, 20, 10, 20,
     10, "%d%%"},
    {page_dtf, 23, 265, "morvDTFThreshold", "scrollDTFThreshold", 0, 0, 30, 225, 1, 225, 1, "%d"},
    {page_dtf, 24, 264, "morvDTFChoke", "scrollDTFChoke", 0, -20, 20, 0, 1, 0, 1, "%d"},
    {page_main, 25, 47, "morvBorderlessExpand", "scrollBorderless", 0, 0, 4, 0, 1, 0, 1, "%d%%"},
    {0, -1, 0, nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, nullptr},
};

// The item holds the shown number times the divisor as an integer, so an angle of 22.5 is kept as
// 22500 and a width correction of 1.25 as 125.
const config_spin_row config_spin_table[config_spin_rows + 1] = {
    {page_screen, "morvScreenLPI", 226, "spinLPIK", 4800, 1000},
    {page_screen, "morvScreenLPICyan", 227, "spinLPIC", 4801, 1000},
    {page_screen, "morvScreenLPIMagenta", 228, "spinLPIM", 4802, 1000},
    {page_screen, "morvScreenLPIYellow", 229, "spinLPIY", 4803, 1000},
    {page_screen, "morvScreenAngle", 230, "spinAngleK", 4804, 1000},
    {page_screen, "morvScreenAngleCyan", 231, "spinAngleC", 4805, 1000},
    {page_screen, "morvScreenAngleMagenta", 232, "spinAngleM", 4806, 1000},
    {page_screen, "morvScreenAngleYellow", 233, "spinAngleY", 4807, 1000},
    {page_main, "morvCopies", 66, nullptr, 4810, 1},
    {page_options, "morvHeightCorrection", 218, "spinHeightCorrection", 4811, 100},
    {page_options, "morvWidthCorrection", 217, "spinWidthCorrection", 4812, 100},
    {0, nullptr, 0, nullptr, 0, 1},
};

// Gives the row number, so tag 4507 gives 0 and 4601 gives 12. Row tags are widened to 64 bits for
// the comparison, so a larger tag is not cut down to a false match.
int config_combo_by_tag(int64_t tag)
{
    if (tag == 0)
        return -1;
    for (int r = 0; config_combo_table[r].item != config_no_item; r++)
        if (config_combo_table[r].tag == tag)
            return r;
    return -1;
}

int config_check_by_tag(int64_t tag)
{
    // Zero marks the end row and so can name no widget.
    if (tag == 0)
        return -1;
    for (int r = 0; config_check_table[r].tag != 0; r++)
        if (config_check_table[r].tag == tag)
            return r;
    return -1;
}

int config_spin_by_tag(int64_t tag)
{
    if (tag == 0)
        return -1;
    for (int r = 0; config_spin_table[r].tag != 0; r++)
        if (config_spin_table[r].tag == tag)
            return r;
    return -1;
}

// Slider indexes equal row numbers at present, but the search does not rely on it. An index of -1
// gives -1, because the loop stops at the end row before comparing.
int config_slider_by_index(int index)
{
    for (int r = 0; config_slider_table[r].sliderIndex != -1; r++)
        if (config_slider_table[r].sliderIndex == index)
            return r;
    return -1;
}

// The screen saturation counts its lower half at half steps.
static bool halves_below_offset(const config_slider_row &row) { return row.sliderIndex == 20; }

// r must be a real row: the -1 of a failed lookup would index before the table. The same holds for
// the other mapping functions.
int32_t config_slider_value(int r, int32_t position)
{
    const config_slider_row &row = config_slider_table[r];
    int32_t product = position * row.itemFactor;
    // Saturation position -10 gives -200, halved to -100, and with the offset 100; position 10
    // gives 400. With a factor of 20 the product is even, so halving loses nothing.
    if (halves_below_offset(row) && product < 0)
        product >>= 1;
    return product + row.itemOffset;
}

// Undoes config_slider_value, doubling the lower half again before dividing: saturation 100 gives
// -100, then -200, then position -10. The result is not limited to the row's minimum and maximum.
int32_t config_slider_position(int r, int32_t value)
{
    const config_slider_row &row = config_slider_table[r];
    int32_t d = value - row.itemOffset;
    if (halves_below_offset(row) && d < 0)
        d *= 2;
    // Division drops the remainder towards zero, so a brightness of 7 loads as position 1, which
    // stands for 5.
    return row.itemFactor ? d / row.itemFactor : 0;
}

int32_t config_slider_display(int r, int32_t position)
{
    const config_slider_row &row = config_slider_table[r];
    int32_t x = static_cast<int32_t>(static_cast<float>(position) * row.displayScale);
    // Halving only below zero lets brightness labels run from 50% at position -10 (100 - 50) to
    // 200% at position 10, with 100% in the middle.
    if (row.halveNegativeDisplay && x < 0)
        x >>= 1;
    return x + row.displayOffset;
}

int32_t config_spin_item(int r, double value)
{
    // Rounding matters because the product can fall just under a whole number: 0.29 * 100 is
    // slightly less than 29 in floating point, and cutting it off would store 28.
    return round_length(value * config_spin_table[r].divisor);
}
