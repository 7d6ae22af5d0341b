// The built-in 6 x 10 font of the chart pages: 16 x 16 glyphs for the codes 0 to 255 in one
// bitmap of 160 rows of 96 bytes, 0 ink and 1 background; made at build time from the text
// rows in data/fonts.
#ifndef QF_CALIBRATION_TARGET_FONT_H
#define QF_CALIBRATION_TARGET_FONT_H

#include <cstdint>

#define TARGET_GLYPH_WIDTH 6
#define TARGET_GLYPH_HEIGHT 10
#define TARGET_FONT_ROW (16 * TARGET_GLYPH_WIDTH)
#define TARGET_FONT_BYTES (16 * TARGET_GLYPH_HEIGHT * TARGET_FONT_ROW)

extern const uint8_t target_font_6x10[TARGET_FONT_BYTES];

#endif
