// The cleared pixels of every render format: the format's clear value in each byte, the pad
// sample of the RGB formats 0, and nothing written past the bytes given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "job/render_formats.h"

namespace {

// What a cleared line of the format holds: each pixel's bytes, one at a time.
std::vector<unsigned char> expected_clear(const render_format_row &f, int bytes)
{
    std::vector<unsigned char> line((size_t)bytes, (unsigned char)f.clear);
    const int pixel = f.bits / 8;
    if (f.pad_clear && pixel > 0)
        for (int i = 0; i + pixel <= bytes; i += pixel)
            for (int k = 0; k < (f.sixteen_bit ? 2 : 1); k++)
                line[(size_t)(i + k)] = 0;
    return line;
}

TEST(render_formats_test, ClearedPixelsOfEveryFormat)
{
    // whole lines, a single pixel and a part of a pixel at the end
    const int lengths[] = {0, 1, 4, 8, 7, 4 * 1001, 8 * 1001 + 5};
    for (int format = 0; format <= RENDER_FORMAT_RGBCMYK16 + 1; format++) {
        const render_format_row &f = render_format_info(format);
        for (int bytes : lengths) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", " << bytes << " bytes");
            std::vector<unsigned char> line((size_t)bytes + 16, 0x5A);
            clear_render_pixels(line.data(), bytes, f);
            const std::vector<unsigned char> want = expected_clear(f, bytes);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), line.begin()));
            for (size_t i = (size_t)bytes; i < line.size(); i++)
                ASSERT_EQ(line[i], 0x5A) << "written past the line at " << i;
        }
    }
    // the RGB formats keep their pad samples at 0 and the colour white
    const unsigned char rgb8[4] = {0, 255, 255, 255};
    unsigned char px[4];
    clear_render_pixels(px, 4, render_format_info(RENDER_FORMAT_RGB8));
    EXPECT_EQ(0, std::memcmp(px, rgb8, 4));
    const unsigned char rgb16[8] = {0, 0, 255, 255, 255, 255, 255, 255};
    unsigned char px16[8];
    clear_render_pixels(px16, 8, render_format_info(RENDER_FORMAT_RGB16));
    EXPECT_EQ(0, std::memcmp(px16, rgb16, 8));
}

} // namespace
