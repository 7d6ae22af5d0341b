// Tests of the bit layout services: chunky/planar splitting against a bit-by-bit reference
// and back, line stretching, bit runs, pixel fills and dot balancing between two planes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/test_env.h"

namespace {

class Layout : public qf_test::env_test {};

typedef std::vector<unsigned char> bytes;

// Bit i of a line, most significant bit of byte 0 first.
int get_bit(const bytes &line, long i)
{
    return (line[i >> 3] >> (7 - (i & 7))) & 1;
}

void set_bit(bytes &line, long i, int v)
{
    unsigned char m = (unsigned char)(0x80 >> (i & 7));
    if (v)
        line[i >> 3] |= m;
    else
        line[i >> 3] &= (unsigned char)~m;
}

// The chunky layout written out bit by bit: a pixel holds planes x bits bits, packed most
// significant first; plane j takes bits j*bits .. j*bits+bits-1 counted from its low end.
// The input is padded with 0 bytes to a whole number of plane bytes.
std::vector<bytes> reference_split(int planes, int bits, const bytes &in)
{
    size_t plane_bytes = (in.size() + planes - 1) / planes;
    bytes padded(in);
    padded.resize(plane_bytes * planes, 0);
    std::vector<bytes> out(planes, bytes(plane_bytes, 0));
    int pixel_bits = planes * bits;
    long pixels = (long)padded.size() * 8 / pixel_bits;
    for (long p = 0; p < pixels; p++)
        for (int j = 0; j < planes; j++)
            for (int b = 0; b < bits; b++) {
                // bit b of group j, counted from the low end, sits pixel_bits-1-(j*bits+b)
                // places after the start of the pixel
                long src = p * pixel_bits + pixel_bits - 1 - (j * bits + b);
                long dst = p * bits + bits - 1 - b;
                set_bit(out[j], dst, get_bit(padded, src));
            }
    return out;
}

// The reverse of reference_split.
bytes reference_join(int planes, int bits, const std::vector<bytes> &in)
{
    bytes out(in[0].size() * planes, 0);
    int pixel_bits = planes * bits;
    long pixels = (long)out.size() * 8 / pixel_bits;
    for (long p = 0; p < pixels; p++)
        for (int j = 0; j < planes; j++)
            for (int b = 0; b < bits; b++)
                set_bit(out, p * pixel_bits + pixel_bits - 1 - (j * bits + b),
                        get_bit(in[j], p * bits + bits - 1 - b));
    return out;
}

bytes random_bytes(std::mt19937 &rng, size_t n)
{
    bytes b(n);
    for (auto &x : b)
        x = (unsigned char)rng();
    return b;
}

const unsigned char sentinel = 0xA5;

// Runs chunky2planar into plane buffers that carry sentinel bytes behind their length.
std::vector<bytes> split(int planes, int bits, const bytes &in, size_t plane_bytes)
{
    std::vector<bytes> out(planes > 0 && planes <= 8 ? planes : 8,
                           bytes(plane_bytes + 4, sentinel));
    std::vector<unsigned char *> ptrs;
    for (auto &p : out)
        ptrs.push_back(p.data());
    g_support->chunky2planar(planes, bits, (int)in.size(), in.data(), ptrs.data());
    return out;
}

struct layout_case {
    int planes, bits;
};
const layout_case all_layouts[] = {{2, 1}, {2, 2}, {2, 4}, {4, 1}, {4, 2}, {8, 1}, {8, 2}};

TEST_F(Layout, SplitMatchesBitReferenceAndJoinsBack)
{
    std::mt19937 rng(1108);
    const int lengths[] = {1, 2, 3, 5, 7, 8, 9, 13, 31, 97, 1001};
    for (const layout_case &c : all_layouts) {
        for (int n : lengths) {
            SCOPED_TRACE("planes " + std::to_string(c.planes) + " bits " +
                         std::to_string(c.bits) + " n " + std::to_string(n));
            bytes in = random_bytes(rng, (size_t)n);
            size_t plane_bytes = ((size_t)n + c.planes - 1) / c.planes;
            std::vector<bytes> want = reference_split(c.planes, c.bits, in);
            std::vector<bytes> got = split(c.planes, c.bits, in, plane_bytes);
            for (int j = 0; j < c.planes; j++) {
                EXPECT_EQ(bytes(got[j].begin(), got[j].begin() + plane_bytes), want[j])
                    << "plane " << j;
                EXPECT_EQ(got[j][plane_bytes], sentinel) << "written past plane " << j;
                got[j].resize(plane_bytes);
            }
            bytes back = reference_join(c.planes, c.bits, got);
            bytes padded(in);
            padded.resize(back.size(), 0);
            EXPECT_EQ(back, padded);
        }
    }
    EXPECT_EQ(env_->log().find("ERROR"), std::string::npos);
}

TEST_F(Layout, PlanarToChunkyReversesOneBitSplits)
{
    std::mt19937 rng(42);
    for (int planes : {2, 4}) {
        for (int n : {1, 3, 4, 11, 257}) {
            SCOPED_TRACE("planes " + std::to_string(planes) + " n " + std::to_string(n));
            bytes in = random_bytes(rng, (size_t)n);
            size_t plane_bytes = ((size_t)n + planes - 1) / planes;
            std::vector<bytes> got = split(planes, 1, in, plane_bytes);
            std::vector<const unsigned char *> ptrs;
            for (auto &p : got)
                ptrs.push_back(p.data());
            bytes back(plane_bytes * planes + 2, sentinel);
            g_support->planar2chunky(planes, (int)plane_bytes, ptrs.data(), back.data());
            bytes padded(in);
            padded.resize(plane_bytes * planes, 0);
            EXPECT_EQ(bytes(back.begin(), back.end() - 2), padded);
            EXPECT_EQ(back[back.size() - 2], sentinel);
        }
    }
    unsigned char p0 = 0x12, p1 = 0x34, dst[8] = {0};
    const unsigned char *planes3[3] = {&p0, &p1, &p0};
    g_support->planar2chunky(3, 1, planes3, dst);
    EXPECT_NE(env_->log().find("support::planar2chunky: bitdepth 3 not supported"),
              std::string::npos);
    EXPECT_EQ(dst[0], 0);
}

// The worked cases of the layout rules, the reading of the 8-plane layouts, the two-plane
// fall-back for an unknown depth and the refused combinations.
TEST_F(Layout, SplitEdgeCases)
{
    struct edge_case {
        const char *what;
        int planes, bits;
        bytes in;
        std::vector<bytes> planes_out;  // empty: refused, planes unwritten
        const char *message;            // expected error, or nullptr
    };
    const edge_case cases[] = {
        {"two planes of 1 bit", 2, 1, {0xC0, 0x00}, {{0x80}, {0x80}}, nullptr},
        {"two planes of 2 bits, odd length", 2, 2, {0x1B}, {{0x70}, {0x20}}, nullptr},
        {"two planes of 4 bits", 2, 4, {0xAB, 0xCD}, {{0xBD}, {0xAC}}, nullptr},
        {"four planes of 2 bits", 4, 2, {0xE4, 0x00, 0x00, 0x00},
         {{0x00}, {0x40}, {0x80}, {0xC0}}, nullptr},
        {"four planes of 1 bit", 4, 1, {0x8F, 0, 0, 0}, {{0x40}, {0x40}, {0x40}, {0xC0}},
         nullptr},
        // Eight planes of 1 bit: one pixel per byte, plane j takes bit j of every byte.
        {"eight planes of 1 bit", 8, 1, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
         {{0x80}, {0x40}, {0x20}, {0x10}, {0x08}, {0x04}, {0x02}, {0x01}}, nullptr},
        {"eight planes of 1 bit, short group", 8, 1, {0xFF, 0x0F, 0xF0},
         {{0xC0}, {0xC0}, {0xC0}, {0xC0}, {0xA0}, {0xA0}, {0xA0}, {0xA0}}, nullptr},
        // Eight planes of 2 bits: one 16-bit big-endian pixel per byte pair.
        {"eight planes of 2 bits", 8, 2, {0xC0, 0x03, 0, 0, 0, 0, 0x00, 0x40},
         {{0xC0}, {0x00}, {0x00}, {0x01}, {0x00}, {0x00}, {0x00}, {0xC0}}, nullptr},
        {"two planes, unknown depth converts as 4 bits", 2, 3, {0xAB, 0xCD},
         {{0xBD}, {0xAC}}, "support::chunky2planar: 3 bits not supported"},
        {"three planes", 3, 1, {0xFF, 0xFF, 0xFF}, {},
         "support::chunky2planar: 3 planes not supported"},
        {"four planes of 4 bits", 4, 4, {0xFF, 0xFF, 0xFF, 0xFF}, {},
         "support::chunky2planar: 4 bits not supported"},
        {"eight planes of 3 bits", 8, 3, bytes(8, 0xFF), {},
         "support::chunky2planar: 3 bits not supported"},
    };
    for (const edge_case &c : cases) {
        SCOPED_TRACE(c.what);
        env_->clear_log();
        std::vector<bytes> got = split(c.planes, c.bits, c.in, 1);
        if (c.planes_out.empty()) {
            for (const bytes &p : got)
                EXPECT_EQ(p, bytes(5, sentinel));
        } else {
            for (size_t j = 0; j < c.planes_out.size(); j++) {
                EXPECT_EQ(got[j][0], c.planes_out[j][0]) << "plane " << j;
                EXPECT_EQ(got[j][1], sentinel);
            }
        }
        std::string log = env_->log();
        if (c.message)
            EXPECT_NE(log.find(std::string("ERROR:\n") + c.message), std::string::npos) << log;
        else
            EXPECT_EQ(log, "");
    }
}

// The bit-order tables are built on first use; threads that meet on a fresh object all
// see whole tables.
TEST_F(Layout, FirstUseFromSeveralThreads)
{
    std::mt19937 rng(7);
    bytes in = random_bytes(rng, 64);
    std::vector<std::vector<bytes>> want;
    for (const layout_case &c : all_layouts)
        want.push_back(reference_split(c.planes, c.bits, in));
    delete g_support;
    g_support = new support();
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; round++)
                for (size_t l = 0; l < want.size(); l++) {
                    const layout_case &c = all_layouts[(l + t) % want.size()];
                    std::vector<bytes> got = split(c.planes, c.bits, in, 64 / c.planes);
                    for (int j = 0; j < c.planes; j++)
                        if (!std::equal(want[(l + t) % want.size()][j].begin(),
                                        want[(l + t) % want.size()][j].end(), got[j].begin()))
                            failures[t]++;
                }
        });
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < 8; t++)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST_F(Layout, ScaleArraySpreadsCopies)
{
    struct scale_case {
        int n, m;
        std::vector<int16_t> table;
    };
    const scale_case cases[] = {
        {3, 4, {0, 0, 1}},
        {4, 2, {-1, 0, -1, 0}},
        {1, 5, {4}},
        {5, 5, {0, 0, 0, 0, 0}},
    };
    for (const scale_case &c : cases) {
        int16_t *t = g_support->build_scale_array(c.n, c.m);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::vector<int16_t>(t, t + c.n), c.table) << c.n << " to " << c.m;
        g_support->free_scale_array(t);
    }
    // Any ratio: the copies add up to m and differ by at most one between pixels.
    std::mt19937 rng(3);
    for (int k = 0; k < 200; k++) {
        int n = 1 + (int)(rng() % 300), m = (int)(rng() % 900);
        int16_t *t = g_support->build_scale_array(n, m);
        ASSERT_NE(t, nullptr);
        long sum = 0;
        for (int i = 0; i < n; i++) {
            int copies = t[i] + 1;
            sum += copies;
            EXPECT_GE(copies, m / n);
            EXPECT_LE(copies, (m + n - 1) / n);
        }
        EXPECT_EQ(sum, m) << n << " to " << m;
        g_support->free_scale_array(t);
    }
    EXPECT_EQ(g_support->live_blocks(), 0);
}

TEST_F(Layout, ScaleBitmapRepeatsPixels)
{
    // 1011 halved keeps the second and fourth pixel: 01.
    int16_t *half = g_support->build_scale_array(4, 2);
    unsigned char in = 0xB0, out[2] = {sentinel, sentinel};
    g_support->scale_bitmap(&in, 4, out, 2, half);
    EXPECT_EQ(out[0], 0x40);
    EXPECT_EQ(out[1], sentinel);
    EXPECT_EQ(env_->log(), "");

    // A wrong expected length is a fatal log line with both counts.
    g_support->scale_bitmap(&in, 4, out, 3, half);
    EXPECT_NE(env_->log().find("FATAL ERROR:\npdriver_class::scale_bitmap: wrong length "
                               "should be 3 was 2"),
              std::string::npos)
        << env_->log();
    g_support->free_scale_array(half);

    // Random lines and ratios against a pixel-by-pixel expansion.
    std::mt19937 rng(5);
    for (int k = 0; k < 100; k++) {
        int n = 1 + (int)(rng() % 200), m = 1 + (int)(rng() % 700);
        bytes src = random_bytes(rng, (size_t)(n + 7) / 8);
        int16_t *t = g_support->build_scale_array(n, m);
        bytes want((size_t)(m + 7) / 8, 0);
        long o = 0;
        for (int i = 0; i < n; i++)
            for (int r = 0; r <= t[i]; r++)
                set_bit(want, o++, get_bit(src, i));
        bytes got(want.size() + 1, sentinel);
        env_->clear_log();
        g_support->scale_bitmap(src.data(), n, got.data(), m, t);
        EXPECT_EQ(bytes(got.begin(), got.end() - 1), want) << n << " to " << m;
        EXPECT_EQ(got.back(), sentinel);
        EXPECT_EQ(env_->log(), "");
        g_support->free_scale_array(t);
    }

    // A table that produces more than the caller's line holds writes no byte past it.
    int16_t *twice = g_support->build_scale_array(8, 16);
    unsigned char full = 0xFF, line[3] = {0, sentinel, sentinel};
    env_->clear_log();
    g_support->scale_bitmap(&full, 8, line, 8, twice);
    EXPECT_EQ(line[0], 0xFF);
    EXPECT_EQ(line[1], sentinel);
    EXPECT_NE(env_->log().find("wrong length should be 8 was 16"), std::string::npos);
    g_support->free_scale_array(twice);
}

TEST_F(Layout, CopyBitsAtAnyOffset)
{
    unsigned char ones[2] = {0xFF, 0xFF}, zero[2] = {0, 0};
    support::copy_bits(ones, 3, zero, 6, 5);
    EXPECT_EQ(zero[0], 0x03);
    EXPECT_EQ(zero[1], 0xE0);

    std::mt19937 rng(11);
    for (int src_off = 0; src_off < 16; src_off++)
        for (int dst_off = 0; dst_off < 16; dst_off++)
            for (int count = 0; count <= 24; count++) {
                // The source holds exactly the bytes up to its last copied bit, on the
                // heap, so a read past it is caught by the address sanitizer.
                size_t src_len = (size_t)(src_off + count + 7) / 8;
                std::vector<unsigned char> src(src_len ? src_len : 1);
                for (auto &x : src)
                    x = (unsigned char)rng();
                bytes dst = random_bytes(rng, 6);
                bytes want(dst);
                for (int i = 0; i < count; i++)
                    set_bit(want, dst_off + i, get_bit(src, src_off + i));
                support::copy_bits(src.data(), src_off, dst.data(), dst_off, count);
                ASSERT_EQ(dst, want) << "from " << src_off << " to " << dst_off << " count "
                                     << count;
            }
}

TEST_F(Layout, FillPixels)
{
    bytes dst(14, sentinel);
    support::fill_pixels(dst.data(), 1, 2, 3, 4, 3);
    EXPECT_EQ(dst, (bytes{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, sentinel, sentinel}));
}

// The generator from state 0, as the dot balancing advances it once per call.
uint32_t next_state(uint32_t s)
{
    return s * 214013u + 2531011u;
}

// With a share of 1, a line of pixels set only in B moves its first pixel to A exactly at
// index start + 100, which makes the start of the error term visible.
TEST_F(Layout, ExchangeStartsInMinus50To49)
{
    uint32_t state = 0;
    int seen_low = 0, seen_high = 0;
    for (int call = 0; call < 400; call++) {
        state = next_state(state);
        int want = (int)((state >> 16) & 0x7FFF) % 100 - 50;
        bytes a(25, 0), b(25, 0xFF);
        g_support->exchange_bits(1, 1, 25, a.data(), b.data());
        long first = -1;
        for (long i = 0; i < 200 && first < 0; i++)
            if (get_bit(a, i))
                first = i;
        ASSERT_EQ(first - 100, want) << "call " << call;
        seen_low += want < -40;
        seen_high += want > 40;
    }
    EXPECT_GT(seen_low, 0);
    EXPECT_GT(seen_high, 0);
}

struct plane_counts {
    long both_kept = 0, single = 0, in_a = 0, moved_ab = 0, moved_ba = 0, damaged = 0;
};

// Compares two planes before and after balancing, pixel by pixel.
plane_counts compare_planes(int bits, const bytes &a0, const bytes &b0, const bytes &a1,
                            const bytes &b1)
{
    plane_counts c;
    long pixels = (long)a0.size() * 8 / bits;
    auto pixel = [bits](const bytes &line, long p) {
        int v = 0;
        for (int i = 0; i < bits; i++)
            v = v << 1 | get_bit(line, p * bits + i);
        return v;
    };
    for (long p = 0; p < pixels; p++) {
        int pa = pixel(a0, p), pb = pixel(b0, p), qa = pixel(a1, p), qb = pixel(b1, p);
        if (pa && pb) {
            c.damaged += !(qa == pa && qb == pb);
        } else if (pa || pb) {
            int v = pa | pb;
            c.single++;
            if (qa == v && qb == 0)
                c.in_a++;
            else if (!(qb == v && qa == 0))
                c.damaged++;
            c.moved_ab += pa && qb;
            c.moved_ba += pb && qa;
        } else {
            c.damaged += qa || qb;
        }
    }
    for (long bit = pixels * bits; bit < (long)a0.size() * 8; bit++)
        c.damaged += get_bit(a0, bit) != get_bit(a1, bit) || get_bit(b0, bit) != get_bit(b1, bit);
    return c;
}

TEST_F(Layout, ExchangeKeepsPixelsAndHonoursShare)
{
    std::mt19937 rng(1088);
    for (int bits : {1, 2, 3, 4, 8}) {
        for (int share : {0, 25, 50, 75, 100}) {
            SCOPED_TRACE("bits " + std::to_string(bits) + " share " + std::to_string(share));
            // Overlapping random planes: nothing is lost, duplicated or changed in value.
            for (int round = 0; round < 20; round++) {
                bytes a0 = random_bytes(rng, 37), b0 = random_bytes(rng, 37);
                bytes a1(a0), b1(b0);
                g_support->exchange_bits(bits, share, 37, a1.data(), b1.data());
                plane_counts c = compare_planes(bits, a0, b0, a1, b1);
                EXPECT_EQ(c.damaged, 0);
                if (share == 100) {
                    EXPECT_EQ(c.moved_ab, 0);
                }
                if (share == 0) {
                    EXPECT_EQ(c.moved_ba, 0);
                }
            }
            // A long line of pixels in one plane or the other: about share percent end in A.
            int count = 4000;
            long pixels = (long)count * 8 / bits;
            bytes a0(count, 0), b0(count, 0);
            for (long p = 0; p < pixels; p++) {
                int v = 1 + (int)(rng() % ((1u << bits) - 1));
                bytes &plane = rng() & 1 ? a0 : b0;
                for (int i = 0; i < bits; i++)
                    set_bit(plane, p * bits + i, (v >> (bits - 1 - i)) & 1);
            }
            bytes a1(a0), b1(b0);
            g_support->exchange_bits(bits, share, count, a1.data(), b1.data());
            plane_counts c = compare_planes(bits, a0, b0, a1, b1);
            EXPECT_EQ(c.damaged, 0);
            EXPECT_NEAR(100.0 * c.in_a / c.single, share, 1.0);
        }
    }
}

// The dots that the balancing moves between two planes are part of the printer streams: the
// planes after a fixed series of calls (pixel sizes, shares in and past 0..100, sparse, dense
// and one-sided planes) stay the same.
TEST_F(Layout, ExchangeOutputIsPinned)
{
    std::mt19937 rng(3301);
    uint64_t h = 1469598103934665603ull;
    auto fnv = [&h](const bytes &v) {
        for (unsigned char c : v)
            h = (h ^ c) * 1099511628211ull;
    };
    for (int round = 0; round < 400; round++) {
        static const int sizes[] = {1, 2, 4, 8, 3};
        static const int shares[] = {-30, 0, 5, 37, 50, 99, 100, 130, 260};
        const int bits = sizes[round % 5];
        const int share = shares[(round / 5) % 9];
        const int count = 1 + (int)(rng() % 200);
        const int kind = (round / 45) % 4;
        bytes a(count, 0), b(count, 0);
        for (int i = 0; i < count; i++) {
            // sparse, dense, only in A, only in B
            unsigned pa = rng(), pb = rng();
            a[i] = (unsigned char)(kind == 0 ? (pa % 5 ? 0 : pa >> 8) : kind == 3 ? 0 : pa >> 8);
            b[i] = (unsigned char)(kind == 0 ? (pb % 5 ? 0 : pb >> 8) : kind == 2 ? 0 : pb >> 8);
            if (kind == 1 && rng() % 3 == 0)
                a[i] = b[i] = 0;
        }
        g_support->exchange_bits(bits, share, count, a.data(), b.data());
        fnv(a);
        fnv(b);
    }
    EXPECT_EQ(h, 6507323320570544184ull);
    // long lines with dots in one plane and few in the other, as an overlap of two passes
    for (int round = 0; round < 60; round++) {
        const int bits = round % 3 == 0 ? 1 : round % 3 == 1 ? 2 : 4;
        const int share = (int)(rng() % 101);
        const int count = 500 + (int)(rng() % 3000);
        bytes a(count, 0), b(count, 0);
        for (int i = 0; i < count; i++) {
            unsigned r = rng();
            a[i] = (unsigned char)(r % 7 ? r >> 8 : 0);
            b[i] = (unsigned char)(r % 53 == 0 ? r >> 16 : 0);
        }
        g_support->exchange_bits(bits, share, count, a.data(), b.data());
        fnv(a);
        fnv(b);
    }
    EXPECT_EQ(h, 5924957794891198039ull);
}

// The balancing of 1-bit or 2-bit pixels walked one pixel at a time from the start error: each
// pixel set in one plane only adds to the error (A: 100 - share, B: -share) and moves when the
// error passes +-100; a pixel set in both resets it.
void walk_pixels(int bits, int share, int error, bytes &a, bytes &b)
{
    for (size_t i = 0; i < a.size(); i++)
        for (int shift = 8 - bits; shift >= 0; shift -= bits) {
            const unsigned m = ((1u << bits) - 1) << shift, pa = a[i] & m, pb = b[i] & m;
            if (pa && pb) {
                error = 0;
            } else if (pa) {
                error += 100 - share;
                if (error > 100) {
                    error -= 100;
                    a[i] = (unsigned char)(a[i] & ~m);
                    b[i] = (unsigned char)(b[i] | pa);
                }
            } else if (pb) {
                error -= share;
                if (error < -100) {
                    error += 100;
                    b[i] = (unsigned char)(b[i] & ~m);
                    a[i] = (unsigned char)(a[i] | pb);
                }
            }
        }
}

// Lines of an overlap whose partner line is empty or nearly so are balanced many pixels at a
// time; the dots of 1-bit and 2-bit pixels must be those of the walk pixel by pixel, from the
// first to the last byte, on every path of the processor.
TEST_F(Layout, ExchangeOfSmallPixelsIsThePixelWalk)
{
    struct line_case {
        const char *name;
        int count;
        int a_empty_in, b_dotted_in;   // one byte in n is empty in A / dotted in B (0: none)
        bool full;                     // A's dotted bytes hold four dots
    };
    static const line_case cases[] = {
        {"full A, B empty", 1445, 0, 0, true},
        {"random A, B empty", 1445, 9, 0, false},
        {"sparse A, B empty", 999, 2, 0, false},
        {"one block", 8, 0, 0, true},
        {"shorter than a block", 7, 0, 0, false},
        {"random A, a few B", 1203, 7, 53, false},
        {"random A, B every few bytes", 301, 9, 5, false},
        {"both planes random", 260, 0, 1, false},
        {"two blocks of sixteen and a half", 40, 0, 0, true},
        {"long random A, B rare", 4000, 5, 300, false},
    };
    static const int shares[] = {0, 1, 37, 50, 99, 100, -30, 130};
    std::mt19937 rng(4604);
    uint32_t state = 0;
    // every path the processor has: the pixel walk, SSE2, AVX2
    const int widest = g_support->set_balance_path(support::balance_avx2);
    for (int bits : {1, 2})
    for (int path = support::balance_walk; path <= widest; path++)
    for (const line_case &c : cases)
        for (int share : shares) {
            ASSERT_EQ(g_support->set_balance_path(path), path);
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bits) + " bits, share " +
                         std::to_string(share) + ", path " + std::to_string(path));
            bytes a(c.count, 0), b(c.count, 0);
            for (int i = 0; i < c.count; i++) {
                const unsigned r = rng();
                if (!c.a_empty_in || r % c.a_empty_in)
                    a[i] = c.full ? 0xFF : (unsigned char)(r >> 8);
                if (c.b_dotted_in && (r >> 16) % c.b_dotted_in == 0)
                    b[i] = (unsigned char)(r >> 24);
            }
            state = next_state(state);
            bytes want_a(a), want_b(b);
            walk_pixels(bits, share, (int)((state >> 16) & 0x7FFF) % 100 - 50, want_a, want_b);
            g_support->exchange_bits(bits, share, c.count, a.data(), b.data());
            EXPECT_EQ(a, want_a);
            EXPECT_EQ(b, want_b);
        }
    g_support->set_balance_path(widest);
}

} // namespace
