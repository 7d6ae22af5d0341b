// The streamed copy: every byte of blocks of any length and alignment arrives, and nothing
// around the destination is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/stream_copy.h"

TEST(stream_copy_test, EveryByteOfAnyBlockArrives)
{
    struct copy_case {
        size_t dst_offset, src_offset, bytes;
    };
    // below and at the plain-copy limit, whole and partial 16- and 64-byte steps, a line
    const copy_case cases[] = {
        {0, 0, 0},       {3, 5, 1},     {0, 0, 255},    {1, 0, 256},   {15, 7, 257},
        {0, 0, 4096},    {9, 2, 4109},  {16, 16, 1000}, {5, 11, 96000}, {7, 0, 100003},
    };
    const size_t guard = 64;
    for (const copy_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes to offset " << c.dst_offset
                                        << " from offset " << c.src_offset);
        std::vector<unsigned char> src(c.src_offset + c.bytes);
        for (size_t i = 0; i < src.size(); i++)
            src[i] = (unsigned char)(i * 131 + 7);
        std::vector<unsigned char> dst(guard + c.dst_offset + c.bytes + guard, 0xA5);
        unsigned char *to = dst.data() + guard + c.dst_offset;
        stream_copy(to, src.data() + c.src_offset, c.bytes);
        for (size_t i = 0; i < c.bytes; i++)
            ASSERT_EQ(to[i], src[c.src_offset + i]) << "byte " << i;
        for (size_t i = 0; i < guard + c.dst_offset; i++)
            ASSERT_EQ(dst[i], 0xA5) << "written before the block at " << i;
        for (size_t i = guard + c.dst_offset + c.bytes; i < dst.size(); i++)
            ASSERT_EQ(dst[i], 0xA5) << "written after the block at " << i;
    }
}
