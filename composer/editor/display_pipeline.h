// How a picture's patches reach the screen: straight, in grey for monochrome printing, or
// through the print job's soft proof, each followed by the screen transform where one is set.
#ifndef QF_EDITOR_DISPLAY_PIPELINE_H
#define QF_EDITOR_DISPLAY_PIPELINE_H

#include <cstdint>

enum display_path : int32_t { display_direct = 0, display_grey = 1, display_softproof = 2 };

// The path for the source set's monochrome flag, soft-proof switch and grey value and the
// printer's colour mode choice (-1 when unknown): straight when all three are 0; grey when
// the soft proof is off, the colour mode is one of the grey modes 0 and 1, or a grey value is
// set; soft-proofed otherwise.
display_path choose_display_path(int32_t monochrome, int32_t softproofSwitch, int32_t greyValue,
                                 int32_t colourModeId);

// Grey display of width x height 4-byte blue, green, red pixels, step bytes per line: each
// pixel's first three bytes become 0.07 blue + 0.71 green + 0.21 red; the fourth stays.
void grey_display_pixels(unsigned char *pixels, int32_t width, int32_t height, int32_t step);

#endif
