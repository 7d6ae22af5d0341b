// The choice of a picture's display path and its grey display.
#include "editor/display_pipeline.h"

// Picks one of three display paths by testing flags in order, and turns pixels grey in place for
// the grey path.
display_path choose_display_path(int32_t monochrome, int32_t softproofSwitch, int32_t greyValue,
                                 int32_t colourModeId)
{
    if (monochrome == 0 && softproofSwitch == 0 && greyValue == 0)
        return display_direct;
    if (softproofSwitch == 0 || colourModeId == 0 || colourModeId == 1 || greyValue != 0)
        return display_grey;
    return display_softproof;
}

void grey_display_pixels(unsigned char *pixels, int32_t width, int32_t height, int32_t step)
{
    for (int32_t y = 0; y < height; ++y) {
        unsigned char *p = pixels + static_cast<int64_t>(y) * step;
        for (int32_t x = 0; x < width; ++x, p += 4) {
            // The weights add up to 0.99 and the cast truncates, so white (255, 255, 255) gives
            // 252.45 and is stored as 252.
            const auto g = static_cast<unsigned char>(0.07 * p[0] + 0.71 * p[1] + 0.21 * p[2]);
            p[0] = p[1] = p[2] = g;
        }
    }
}
