// The chart font made from its text rows: the table's size and values, empty space glyphs,
// ink in every other glyph, and printable ASCII glyphs that can be told apart.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "calibration/target_font.h"

namespace {

std::string glyph(int code)
{
    std::string g;
    for (int row = 0; row < TARGET_GLYPH_HEIGHT; row++)
        for (int col = 0; col < TARGET_GLYPH_WIDTH; col++)
            g += char('0' + target_font_6x10[((code / 16) * TARGET_GLYPH_HEIGHT + row) * TARGET_FONT_ROW +
                                              (code % 16) * TARGET_GLYPH_WIDTH + col]);
    return g;
}

TEST(TargetFont, GlyphsAsTheChartsNeedThem)
{
    static_assert(sizeof(target_font_6x10) == 15360, "16 x 16 glyphs of 6 x 10 bytes");
    for (uint8_t v : target_font_6x10)
        ASSERT_LE(v, 1);
    const std::string empty(TARGET_GLYPH_WIDTH * TARGET_GLYPH_HEIGHT, '1');
    for (int code = 0; code < 256; code++) {
        if (code == 32 || code == 160)
            EXPECT_EQ(glyph(code), empty) << code;
        else
            EXPECT_NE(glyph(code).find('0'), std::string::npos) << "no ink in glyph " << code;
    }
    std::set<std::string> seen;
    for (int code = 32; code < 127; code++)
        EXPECT_TRUE(seen.insert(glyph(code)).second) << "glyph " << code << " repeats another";
}

} // namespace
