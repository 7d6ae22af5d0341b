// Tests of the ordered dither from a supplied pattern (threshold forms, complementary black,
// narrow and growing patterns) and of one-bit bitmap lines printed into every channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/dither_fixture.h"

namespace {

using qf_test::code_at;
using qf_test::make_channel;
using qf_test::make_method;
using qf_test::make_set;

// Checks the dots a ditherer prints, by comparing decoded codes, raw bytes and line lengths with
// values worked out by hand. Each test sets up one page through begin with its channel set and
// method. The ordered tests then supply a threshold pattern and send 16-bit ink lines interleaved
// by channel, while the bitmap tests send one-bit lines and supply no pattern. In ordered mode
// channel 0 uses the complement of the threshold, so the multi-channel tests look at it separately
// or read the later channels. The ditherer keeps pattern and line phase between calls, so the
// order of calls within a test matters.
class DitherOrdered : public qf_test::env_test {};

// The smallest ink that prints a dot at pixel 0 of a one-bit channel c with a pattern of
// width 1 (the threshold, plus one).
int first_dot(qf_test::ditherer &d, int c, int n)
{
    // All other channels stay at ink 0; only entry c changes during the search.
    std::vector<uint16_t> line((size_t)n, 0);
    // Binary search over 0 to 32768, which relies on a dot staying on once the ink has passed the
    // threshold. The upper end lies one above full ink, so a result of 32768 means that even 32767
    // prints nothing.
    int lo = 0, hi = 32768;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        line[c] = (uint16_t)(mid > 32767 ? 32767 : mid);
        const ditheredline *out = d->dither_line(line.data(), 1, 0);
        if (mid <= 32767 && code_at(*out, c, 0))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

TEST_F(DitherOrdered, PatternThresholdsOfBothFormsAndComplementaryChannelZero)
{
    // The rows cover both pattern forms. In the 16-bit rows the threshold equals the value, except
    // that 32767 becomes 32766, so full ink still prints at the highest entry. In the 8-bit rows
    // the result depends on the maximum too: value 0 gives 255 at maximum 63 but 0 at maximum 256.
    struct {
        int sixteen, value, maximum, threshold;
    } cases[] = {
        {0, 0, 63, 255},      {0, 63, 63, 32510},      {0, 31, 63, 16127},
        {0, 255, 256, 32512}, {0, 0, 256, 0},          {1, 32767, 32767, 32766},
        {1, 0, 32767, 0},     {1, 16384, 32767, 16384},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.maximum));
        qf_test::ditherer d;
        ASSERT_EQ(0, d.begin(make_set({make_channel(4, 1, 1, {0, 100}),
                                       make_channel(5, 1, 1, {0, 100})}),
                             make_method(720, 720, 720, 720, 1, 0), 8));
        uint8_t p8 = (uint8_t)c.value;
        uint16_t p16 = (uint16_t)c.value;
        // The pointer type selects the 8-bit or the 16-bit overload; width 1 and offset 0 make the
        // single entry apply to every pixel.
        ASSERT_EQ(0, c.sixteen ? d->set_regular_dither_info(&p16, 1, 0, c.maximum)
                               : d->set_regular_dither_info(&p8, 1, 0, c.maximum));
        // a dot where the threshold lies below the ink; channel 0 uses 32767 - threshold
        EXPECT_EQ(c.threshold + 1, first_dot(d, 1, 2));
        // Example: threshold 16384 gives 16383 here, so channel 0 first prints at 16384 and
        // channel 1 at 16385. Threshold 0 gives 32767, which no ink exceeds, so the search must
        // end at 32768.
        int t0 = 32767 - c.threshold;
        EXPECT_EQ(t0 + 1 > 32767 ? 32768 : t0 + 1, first_dot(d, 0, 2));
    }
}

TEST_F(DitherOrdered, PatternWidthZeroIsRefused)
{
    qf_test::ditherer d;
    ASSERT_EQ(0, d.begin(make_set({make_channel(4, 1, 1, {0, 100})}),
                         make_method(720, 720, 720, 720, 1, 0), 8));
    // The value and maximum are valid in themselves, so only the width of 0 can cause the refusal,
    // which has to show both in the return code and in the log.
    uint8_t p = 0;
    EXPECT_EQ(-999, d->set_regular_dither_info(&p, 0, 0, 63));
    EXPECT_NE(std::string::npos,
              env_->log().find("dither_class::set_regular_dither_info: width of 0 set"));
}

TEST_F(DitherOrdered, PatternRunsFromStartPlusOffsetAndWraps)
{
    // pattern 0, 63, 0, 63, 63 at maximum 63: ink in the middle prints where the value is 0
    const int width = 40;
    qf_test::ditherer d;
    ASSERT_EQ(0, d.begin(make_set({make_channel(4, 1, 1, {0, 100}),
                                   make_channel(5, 1, 1, {0, 100})}),
                         make_method(720, 720, 720, 720, 1, 0), width));
    const uint8_t pattern[] = {0, 63, 0, 63, 63};
    ASSERT_EQ(0, d->set_regular_dither_info(pattern, 5, -7, 63));
    std::vector<uint16_t> line = qf_test::flat_line(width, {16000, 16000});
    // 23 pixels from pixel 3 on end before pixel 26. The line length counts from pixel 0, so it is
    // 26 bits rounded up to 4 bytes, not the 3 bytes that 23 pixels would need.
    const ditheredline *out = d->dither_line(line.data(), 23, 3);
    EXPECT_EQ((uint32_t)(26 + 7) / 8, out->channel[1].len);
    for (int x = 0; x < 26; x++) {
        // The remainder of a negative number is negative in C++, hence the second step: pixel 3
        // gives -4, then 1, so it uses the value 63. Ink 16000 lies below that threshold on
        // channel 1 but above its complement on channel 0, so each pixel from 3 on prints on
        // exactly one of the two channels.
        int p = ((x - 7) % 5 + 5) % 5;
        int low = pattern[p] == 0;
        EXPECT_EQ(x >= 3 && low ? 1 : 0, code_at(*out, 1, x)) << x;
        EXPECT_EQ(x >= 3 && !low ? 1 : 0, code_at(*out, 0, x)) << "channel 0 pixel " << x;
    }
}

TEST_F(DitherOrdered, MultiLevelAndTwoPlaneChannels)
{
    // 0/40/70/100 with a pattern of width 1 at the middle: ink between two levels prints
    // the upper level when it lies more than half the way there (8000 is 61 % of the way
    // to the 40 % drop, 17000 40 % of the way from it to the 70 % drop)
    const int width = 16;
    qf_test::ditherer d;
    ASSERT_EQ(0, d.begin(make_set({make_channel(4, 2, 1, {0, 40, 70, 100}),
                                   make_channel(5, 2, 1, {0, 40, 70, 100}),
                                   make_channel(6, 1, 2, {0, 40, 70, 100})}),
                         make_method(720, 720, 720, 720, 1, 0), width));
    uint16_t mid = 16384;
    ASSERT_EQ(0, d->set_regular_dither_info(&mid, 1, 0, 32767));
    // Ink is judged by its share of 32767: 18500 is about 56.5 %, which is 55 % of the way from
    // the 40 % to the 70 % drop, so it takes code 2.
    struct {
        int ink, code;
    } cases[] = {{0, 0}, {3000, 0}, {8000, 1}, {17000, 1}, {18500, 2}, {32767, 3}};
    for (auto &c : cases) {
        std::vector<uint16_t> line = qf_test::flat_line(width, {c.ink, c.ink, c.ink});
        const ditheredline *out = d->dither_line(line.data(), 11, 5);
        for (int x = 0; x < width; x++) {
            int want = x >= 5 ? c.code : 0;
            ASSERT_EQ(want, code_at(*out, 1, x)) << c.ink << " pixel " << x;
            ASSERT_EQ(want, code_at(*out, 2, x)) << c.ink << " two planes, pixel " << x;
        }
        // Start 5 plus 11 pixels makes 16 pixels: 32 bits packed at two bits each, or 16 bits in
        // each of the two planes.
        EXPECT_EQ(4u, out->channel[1].len);
        EXPECT_EQ(2u, out->channel[2].plane_len[0]);
        EXPECT_EQ(2u, out->channel[2].plane_len[1]);
    }
}

TEST_F(DitherOrdered, WiderPatternLaterInThePageGrowsTheBufferOnce)
{
    const int width = 300;
    qf_test::ditherer d;
    ASSERT_EQ(0, d.begin(make_set({make_channel(4, 1, 1, {0, 100})}),
                         make_method(720, 720, 720, 720, 1, 0), width));
    // The parentheses matter: four entries of value 10, where braces would make a vector of the
    // two entries 4 and 10.
    std::vector<uint8_t> narrow(4, 10), wide(256);
    for (int i = 0; i < 256; i++)
        wide[i] = (uint8_t)i;
    ASSERT_EQ(0, d->set_regular_dither_info(narrow.data(), 4, 0, 63));
    EXPECT_EQ(4, d->pattern_capacity());
    std::vector<uint16_t> line(width, 20000);
    d->dither_line(line.data(), width, 0);
    ASSERT_EQ(0, d->set_regular_dither_info(wide.data(), 256, 3, 256));
    // Taken after the one growth from 4 to 256 entries. The loop below switches between both
    // widths and moves the offset, and the pointer has to stay the same, so a narrower pattern
    // must not shrink or replace the buffer.
    const uint16_t *grown = d->pattern();
    EXPECT_EQ(256, d->pattern_capacity());
    for (int y = 0; y < 8; y++) {
        ASSERT_EQ(0, d->set_regular_dither_info(y & 1 ? narrow.data() : wide.data(),
                                                y & 1 ? 4 : 256, y, 256));
        EXPECT_EQ(grown, d->pattern());
        d->dither_line(line.data(), width, 0);
    }
    d->end_page();
    // Checked after end_page so that a message logged while the page's buffers are released is
    // caught as well.
    EXPECT_EQ(std::string::npos, env_->log().find("memfree:"));
}

TEST_F(DitherOrdered, BitmapMasksFollowBlackShareAndLinePhase)
{
    // 50 % black: a dot where the phase's matrix value is below 127; 100 % everywhere
    const int width = 32;
    channelinfo k50 = make_channel(4, 1, 1, {0, 100});
    k50.black_percent = 50;
    channelinfo k100 = make_channel(5, 1, 1, {0, 100});
    k100.black_percent = 100;
    // Its black share stays 0 from make_channel, so a bitmap line must leave this channel with
    // length 0.
    channelinfo none = make_channel(6, 1, 1, {0, 100});
    channelinfo planes = make_channel(7, 1, 2, {0, 33, 66, 100});
    planes.black_percent = 50;
    channelinfo two = make_channel(8, 2, 1, {0, 33, 66, 100});
    two.black_percent = 50;
    qf_test::ditherer d;
    ASSERT_EQ(0, d.begin(make_set({k50, k100, none, planes, two}),
                         make_method(720, 720, 720, 720, 0, 0), width));
    std::vector<uint8_t> ones(width / 8, 0xFF);
    // First output byte of the 50 % channel for three successive lines. The input is the same each
    // time, so the phase comes from the ditherer's own line count; another bitmap call before or
    // inside the loop would shift the expected values.
    const uint8_t phase_k50[3] = {0xA8, 0x55, 0xAA};
    for (int phase = 0; phase < 3; phase++) {
        SCOPED_TRACE(phase);
        const ditheredline *out = d->dither_bitmap_line(ones.data(), width, 0, 0);
        ASSERT_EQ(4u, out->channel[0].len);
        EXPECT_EQ(phase_k50[phase], out->channel[0].data[0]);
        EXPECT_EQ(0xFF, out->channel[1].data[3]);
        EXPECT_EQ(0u, out->channel[2].len);
        if (phase == 0) {
            // two planes regrouped: codes 2,1,2,1,... give bit 0 and bit 1 planes
            EXPECT_EQ(0x55, out->channel[3].plane_data[0][0]);
            EXPECT_EQ(0xAA, out->channel[3].plane_data[1][0]);
            EXPECT_EQ(4u, out->channel[3].plane_len[1]);
            // two bits: the same codes packed two bits a pixel
            ASSERT_EQ(8u, out->channel[4].len);
            // Codes 2 and 1 alternate between the 66 % and 33 % drops, which averages to about the
            // 50 % asked for.
            for (int x = 0; x < 8; x++)
                EXPECT_EQ(x & 1 ? 1 : 2, code_at(*out, 4, x)) << x;
        }
    }
}

TEST_F(DitherOrdered, BitmapStartInversionAndContone)
{
    const int width = 24;
    channelinfo k = make_channel(4, 1, 1, {0, 100});
    k.black_percent = 100;
    channelinfo c8 = make_channel(5, 8, 1, {0, 100});
    c8.black_percent = 40;
    qf_test::ditherer d;
    ASSERT_EQ(0, d.begin(make_set({k, c8}), make_method(720, 720, 720, 720, 0, 0), width));
    std::vector<uint8_t> bits = {0xFF, 0x0F, 0xF0};
    // from pixel 5 on: the five bits before it stay clear, the rest follows the input
    const ditheredline *out = d->dither_bitmap_line(bits.data(), 14, 5, 0);
    ASSERT_EQ(3u, out->channel[0].len);
    EXPECT_EQ(0x07, out->channel[0].data[0]);
    EXPECT_EQ(0x0F, out->channel[0].data[1]);
    EXPECT_EQ(0xE0, out->channel[0].data[2]);
    ASSERT_EQ(19u, out->channel[1].len);
    for (int x = 0; x < 19; x++) {
        int bit = (bits[x >> 3] >> (7 - (x & 7))) & 1;
        // A contone channel holds one byte per pixel, the black share scaled to 255 and rounded:
        // (10200 + 50) / 100 = 102.
        EXPECT_EQ(x >= 5 && bit ? (40 * 255 + 50) / 100 : 0, out->channel[1].data[x]) << x;
    }
    // inverted: dots where the input bits are 0, still only from pixel 5 to 18
    out = d->dither_bitmap_line(bits.data(), 14, 5, 1);
    EXPECT_EQ(0x00, out->channel[0].data[0]);
    EXPECT_EQ(0xF0, out->channel[0].data[1]);
    // Inverting 0xF0 sets pixels 20 to 23, but they lie beyond the end of the run and must stay
    // clear.
    EXPECT_EQ(0x00, out->channel[0].data[2]);
}

TEST_F(DitherOrdered, BitmapPrintsBlackOnlyWhenColoursRunAtAnotherResolution)
{
    const int width = 16;
    channelinfo k = make_channel(4, 1, 1, {0, 100});
    k.black_percent = 100;
    channelinfo c = make_channel(5, 1, 1, {0, 100});
    c.black_percent = 100;
    std::vector<uint8_t> ones(2, 0xFF);
    // Each pass needs its own ditherer and page, since the resolutions are handed over in begin.
    // With colour at 360 against 720, channel 1 stays empty although its black share is 100.
    for (int halved = 0; halved < 2; halved++) {
        qf_test::ditherer d;
        ASSERT_EQ(0, d.begin(make_set({k, c}),
                             make_method(720, 720, halved ? 360 : 720, 720, 0, 0), width));
        const ditheredline *out = d->dither_bitmap_line(ones.data(), width, 0, 0);
        EXPECT_EQ(2u, out->channel[0].len);
        EXPECT_EQ(halved ? 0u : 2u, out->channel[1].len) << halved;
    }
}

} // namespace
