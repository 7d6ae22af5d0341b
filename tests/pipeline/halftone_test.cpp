// Tests of the halftone screens: cell geometry edge cases, spot thresholds against a plain
// rendering of their steps, the walk of lines through both tiles, refused cells, stochastic
// tiles against a plain rendering of their build, and the reuse of kept builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "pipeline/halftone.h"
#include "pipeline/halftone_store.h"

namespace {

// A fresh environment with accurate screens switched on or off.
class screens_env : public ::testing::Test {
protected:
    // Overwrites env_ without freeing the old environment, so a caller that switches modes must
    // delete it first.
    void start(int accurate)
    {
        env_ = new qf_test::env("QF_ACCURATESCREENS=" + std::to_string(accurate) + "\n");
    }
    void SetUp() override { start(1); }
    void TearDown() override { delete env_; }
    qf_test::env *env_ = nullptr;
};

class Halftone : public screens_env {};

// The first row holds the inputs and the second the expected results. Frequency and angle are in
// thousandths: 60000 is 60 lines per inch and 45000 is 45 degrees.
struct geometry_case {
    int accurate, xres, yres, lpi, angle;
    int wa, ha, wb, hb, divisor, angle_switch;
};

TEST_F(Halftone, CellGeometryEdgeCases)
{
    // 360 dpi over 60 lines per inch gives a cell of 6 pixels. At 720 dpi the accurate mode builds
    // 96 by 96 pixels with divisor 8, which is still 96 / 8 = 12 pixels a cell, the size the other
    // mode gives directly. Unequal resolutions give unequal sides, 12 by 6.
    const geometry_case cases[] = {
        {1, 360, 360, 60000, 0, 6, 6, 0, 0, 1, 0},
        {1, 720, 720, 60000, 0, 96, 96, 0, 0, 8, 0},
        {0, 720, 720, 60000, 0, 12, 12, 0, 0, 1, 0},
        {1, 360, 360, 60000, 45000, 4, 4, 4, 4, 1, 0},
        {1, 360, 360, 60000, 135000, 4, 4, 4, 4, 1, 1},
        {1, 360, 360, 60000, 200000, 6, 6, 2, 2, 1, 0},
        {1, 720, 360, 60000, 0, 12, 6, 0, 0, 1, 0},
    };
    for (const geometry_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.xres) + " dpi angle " + std::to_string(c.angle) +
                     " accurate " + std::to_string(c.accurate));
        // The setting is handed over when the environment is made, so each case needs a new one.
        delete env_;
        start(c.accurate);
        int wa, ha, wb, hb, d, sw;
        halftone::compute_parameters(c.xres, c.yres, c.lpi, c.angle, &wa, &ha, &wb, &hb, &d, &sw);
        EXPECT_EQ(c.wa, wa);
        EXPECT_EQ(c.ha, ha);
        EXPECT_EQ(c.wb, wb);
        EXPECT_EQ(c.hb, hb);
        EXPECT_EQ(c.divisor, d);
        EXPECT_EQ(c.angle_switch, sw);
        EXPECT_NE(std::string::npos, env_->log().find("halftone::compute_parameters: upper x=" +
                                                      std::to_string(wa)));
    }
}

// The spot thresholds of a geometry, written out step by step; the number of equal values
// whose order the stable sort kept.
int plain_spot(int wA, int hA, int wB, int hB, int D, int sw, int shape, int max_in,
                std::vector<int> &a, std::vector<int> &b)
{
    // V and U span the lattice of cells. When tile A is the narrower one the tiles trade places
    // and the second pair turns negative, which keeps V1 the larger width.
    int V1 = wA, U1 = hA, V2 = wB, U2 = hB;
    if (wA < wB) {
        V1 = wB;
        U1 = hB;
        V2 = -wA;
        U2 = -hA;
    }
    // The wider tile gets weight 1 and the other its share of that width, so cells of 6 and 2 give
    // p = 1 and q = 1/3.
    double p = wA < wB ? (double)wA / wB : 1, q = wA < wB ? 1 : (double)wB / wA;
    // Two terms are mixed by shape: the distance from the centre and the distance along one
    // direction, which sw mirrors. Shape 0 leaves 18 * (u * u + v * v), a round spot; shape 6
    // leaves 6 * r * r, which is constant along lines.
    auto spot = [&](int x, int y) {
        double u = (double)x / (wA + wB), v = (double)y / (hA + hB);
        double r = sw ? p * u - q * v : q * u + p * v;
        return (18 - 3 * shape) * (u * u + v * v) + shape * r * r;
    };
    struct pt {
        double value;
        int tile, index;
    };
    std::vector<pt> pts;
    for (int t = 0; t < 2; t++)
        for (int y = 0; y < (t ? hB : hA); y++)
            for (int x = 0; x < (t ? wB : wA); x++) {
                // Tile B lies below tile A, so its rows start at hA. The factor D spreads the tile
                // over D cells each way.
                int X = x * D, Y = (t ? y + hA : y) * D;
                double m1 = 1e300, m2 = 1e300;
                // The range reaches a whole tile's worth of cells beyond either side, so a pixel
                // near an edge also finds centres that lie outside the tile.
                for (int i = -D; i <= 2 * D; i++)
                    for (int j = -D; j <= 2 * D; j++) {
                        // Moves the pixel by whole lattice steps; m1 keeps the value for the best
                        // centre of the first kind and m2 for the best one offset by half a cell.
                        int px = X - i * V2 - j * V1, py = Y - i * U1 + j * U2;
                        m1 = std::min(m1, spot(px - V1 / 2, py - (hA + hB) / 2));
                        m2 = std::min(m2, spot(px + (V1 + V2) / 2 - V1 / 2,
                                               py - (U2 - U1) / 2 - (hA + hB) / 2));
                    }
                double G = (double)(wA + wB) * (hA + hB);
                // Pixels much nearer to an offset centre get G - m2, so among them the nearest
                // ranks last. Dots therefore grow from one kind of centre and the gaps close
                // towards the other.
                pts.push_back({m1 > 2 * m2 ? G - m2 : m1, t, y * (t ? wB : wA) + x});
            }
    std::stable_sort(pts.begin(), pts.end(),
                     [](const pt &l, const pt &r) { return l.value < r.value; });
    // No threshold is negative, so a pixel that received no rank would show up as -1 in the
    // comparison.
    a.assign((size_t)wA * hA, -1);
    b.assign((size_t)wB * hB, -1);
    int N = (int)pts.size(), ties = 0;
    // Ranks are spread evenly over the input range with rounding. For 36 pixels and a maximum of
    // 32767, rank 0 gives 0, rank 1 gives 910 and rank 35 gives 31857, so the top threshold stays
    // below the maximum.
    for (int k = 0; k < N; k++) {
        (pts[k].tile ? b : a)[pts[k].index] = (int)((N / 2 + (long long)k * max_in) / N);
        ties += k > 0 && pts[k].value == pts[k - 1].value;
    }
    return ties;
}

TEST_F(Halftone, SpotThresholdsFollowTheirSteps)
{
    struct {
        int xres, lpi, angle, shape;
    } cases[] = {{360, 60000, 0, 0}, {360, 60000, 45000, 0}, {360, 60000, 135000, 3},
                 {360, 60000, 200000, 6}, {720, 60000, 0, 2}, {300, 50000, 30000, 4}};
    for (auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.xres) + " angle " + std::to_string(c.angle) + " shape " +
                     std::to_string(c.shape));
        halftone h;
        ASSERT_EQ(0, h.init(c.xres, c.xres, c.lpi, c.angle, c.shape, 32767, 32767));
        // the plain steps sort stably, so equal spot values keep tile A before tile B, row by
        // row; the symmetric cells have such ties
        std::vector<int> a, b;
        // The geometry is read back from the screen itself, so this test checks the thresholds
        // alone; the cell sizes have their own test.
        int ties = plain_spot(h.tile_a_width(), h.tile_a_height(), h.tile_b_width(),
                              h.tile_b_height(), h.divisor(), h.angle_switch(), c.shape, 32767,
                              a, b);
        // Makes sure that these cases do contain equal values, since otherwise the order of ties
        // would go untested.
        if (c.angle % 45000 == 0) {
            EXPECT_GT(ties, 0);
        }
        std::vector<int> all;
        for (size_t i = 0; i < a.size(); i++) {
            ASSERT_EQ(a[i], h.tile_a()[i]) << "tile A " << i;
            all.push_back(h.tile_a()[i]);
        }
        for (size_t i = 0; i < b.size(); i++) {
            ASSERT_EQ(b[i], h.tile_b()[i]) << "tile B " << i;
            all.push_back(h.tile_b()[i]);
        }
        // every rank once, all within the maximum
        std::sort(all.begin(), all.end());
        int N = (int)all.size();
        for (int k = 0; k < N; k++)
            ASSERT_EQ((int)((N / 2 + (long long)k * 32767) / N), all[k]);
        h.free_tiles();
    }
}

TEST_F(Halftone, LinesWalkEveryTilePixelEqually)
{
    struct {
        int xres, lpi, angle;
    } cases[] = {{360, 60000, 0}, {360, 60000, 45000}, {360, 60000, 200000},
                 {300, 50000, 30000}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.angle);
        halftone h;
        ASSERT_EQ(0, h.init(c.xres, c.xres, c.lpi, c.angle, 1, 32767, 30000));
        // The pixels of both tiles together: 36 for the plain cell, 4 * 4 + 4 * 4 = 32 at 45
        // degrees and 36 + 4 = 40 at 200 degrees.
        int N = h.tile_a_width() * h.tile_a_height() + h.tile_b_width() * h.tile_b_height();
        const int ink = 12345;
        // A pixel prints when its threshold is strictly below the ink. In the plain cell rank 13
        // has 11833 and rank 14 has 12743, so 14 pixels print at 12345 and the whole walk must
        // give 14 * 36 = 504 dots.
        int below = 0;
        for (int i = 0; i < h.tile_a_width() * h.tile_a_height(); i++)
            below += h.tile_a()[i] < ink;
        for (int i = 0; i < h.tile_b_width() * h.tile_b_height(); i++)
            below += h.tile_b()[i] < ink;
        // over N lines of N pixels every tile pixel is met N times
        std::vector<uint16_t> in((size_t)N * 2, ink), out((size_t)N * 2, 7);
        long dots = 0;
        for (int y = 0; y < N; y++) {
            // Starting at element 1 with a stride of 2 plays the second of two interleaved
            // channels; the last element touched is 2 * N - 1, the end of the buffer.
            h.screen_line(in.data() + 1, out.data() + 1, N, 2);
            for (int x = 0; x < N; x++) {
                ASSERT_TRUE(out[x * 2 + 1] == 30000 || out[x * 2 + 1] == 0);
                dots += out[x * 2 + 1] == 30000;
                ASSERT_EQ(7, out[x * 2]) << "the stride leaves other channels alone";
            }
        }
        EXPECT_EQ((long)below * N, dots);
        if (c.angle == 0) {
            // a plain cell repeats along lines and down the page; a skipped line moves on
            h.skip_line();
            h.screen_line(in.data(), out.data(), 12, 1);
            // N lines were drawn and one was skipped, so the next is line N + 1 counted from zero:
            // 37 % 6 = 1. If skipping did not advance the screen, row 0 would come out instead.
            int row = (N + 1) % h.tile_a_height();
            for (int x = 0; x < 12; x++)
                EXPECT_EQ(h.tile_a()[row * 6 + x % 6] < ink ? 30000 : 0, out[x]) << x;
        }
        h.free_tiles();
    }
}

// Angles outside one turn give the tiles and dots of the angle they turn to.
TEST_F(Halftone, AnglesAreTakenWithinOneTurn)
{
    // Each pair is a raw angle and its equal within 0 to 360 degrees, such as -123 + 360 = 237.
    // The 359900 pair is already in range and must stay as it is, not be rounded up to a full
    // turn.
    const int pairs[][2] = {{-123000, 237000}, {398000, 38000}, {400000, 40000},
                            {360000, 0},       {-360000, 0},    {720000 + 135000, 135000},
                            {359900, 359900},  {-1, 359999}};
    // Inks from 0 to 28200 in steps of 600 over 48 lines cross many thresholds, so the comparison
    // covers tile contents and the walk, not just the sizes.
    auto dots = [](halftone &h) {
        std::vector<uint16_t> in(48), line(48), all;
        for (int x = 0; x < 48; x++)
            in[(size_t)x] = (uint16_t)(x * 600);
        for (int y = 0; y < 48; y++) {
            h.screen_line(in.data(), line.data(), 48, 1);
            all.insert(all.end(), line.begin(), line.end());
        }
        return all;
    };
    for (const auto &p : pairs) {
        SCOPED_TRACE(p[0]);
        halftone raw, reduced;
        ASSERT_EQ(0, raw.init(360, 360, 60000, p[0], 1, 32767, 30000));
        ASSERT_EQ(0, reduced.init(360, 360, 60000, p[1], 1, 32767, 30000));
        EXPECT_GT(raw.tile_a_width(), 0);
        // Tile A must have pixels at any of these angles, while tile B may be empty, as it is at 0
        // degrees.
        EXPECT_GT(raw.tile_a_height(), 0);
        EXPECT_GE(raw.tile_b_width(), 0);
        EXPECT_GE(raw.tile_b_height(), 0);
        EXPECT_EQ(raw.tile_a_width(), reduced.tile_a_width());
        EXPECT_EQ(raw.tile_a_height(), reduced.tile_a_height());
        EXPECT_EQ(raw.tile_b_width(), reduced.tile_b_width());
        EXPECT_EQ(raw.tile_b_height(), reduced.tile_b_height());
        EXPECT_EQ(dots(raw), dots(reduced));
        raw.free_tiles();
        reduced.free_tiles();
    }
}

TEST_F(Halftone, UnusableCellsAreRefused)
{
    halftone h;
    EXPECT_EQ(-999, h.init(720, 720, 0, 45000, 1, 32767, 32767));
    EXPECT_NE(std::string::npos, env_->log().find("halftone::init: screen frequency 0"));
    EXPECT_EQ(-999, h.init(720, 720, -5000, 45000, 1, 32767, 32767));
    // The log is emptied between refusals so that a message from an earlier one cannot satisfy a
    // later search.
    env_->clear_log();
    // 0.001 lines per inch: a cell of 720000 pixels a side
    EXPECT_EQ(-999, h.init(720, 720, 1, 45000, 1, 32767, 32767));
    EXPECT_NE(std::string::npos, env_->log().find("halftone::init: screen cell too large"));
    // The refused calls must leave no tile behind in the object.
    EXPECT_EQ(nullptr, h.tile_a());
    env_->clear_log();
    // a stochastic mask larger than the tile
    std::vector<uint16_t> a(64), b(64);
    EXPECT_EQ(-999, halftone::compute_stochastic_parameters(720, 720, 100000, 8, 8, 1, 1, 32767,
                                                            a.data(), b.data()));
    EXPECT_NE(std::string::npos, env_->log().find("maskwidth 19 > tilewidth 8"));
}

// The stochastic build written out step by step: a full scan for each choice.
std::vector<uint16_t> plain_stochastic(int xres, int yres, int freq, int tw, int th, int xf,
                                       int yf, int maximum)
{
    int mw, mh;
    double sigma, hole;
    // The mask size, sigma and hole come from the code under test, so the comparison covers the
    // build of the tile and not the choice of these values.
    halftone::stochastic_mask(xres, yres, freq, &mw, &mh, &sigma, &hole);
    double aspect = (double)xres / yres;
    int n = tw * th;
    std::vector<double> black(n), white(n), mask((size_t)mw * mh);
    // Small noise of at most 0.001 breaks ties against mask weights of up to 1. The two draws per
    // pixel, black before white, must come in the order the tested build uses, or the two random
    // sequences drift apart.
    for (int i = 0; i < n; i++) {
        black[i] = std::rand() * 0.001 / 2147483647;
        white[i] = std::rand() * 0.001 / 2147483647;
    }
    for (int i = 0; i < mh; i++)
        for (int j = 0; j < mw; j++) {
            double dy = i - mh / 2, dx = j - mw / 2;
            // Distances are measured in pixels of the coarser direction: at 600 by 300 the aspect
            // is 2 and dx is halved, at 300 by 600 dy is halved.
            if (aspect > 1)
                dx /= aspect;
            else
                dy *= aspect;
            double e = dx * dx + dy * dy;
            double w = std::exp(-e / (2 * sigma * sigma));
            // A hole near 1 clears a rectangle instead of a disc, corners included: 3 by 3 pixels
            // at equal resolutions, 5 wide and 3 high at aspect 2. A hole of 0 leaves the weights
            // whole.
            if (hole >= 0.7 && hole <= 1.3) {
                if (std::fabs(dx) <= 1 && std::fabs(dy) <= 1)
                    w = 0;
            } else if (hole != 0 && e < hole * hole) {
                w = 0;
            }
            mask[(size_t)i * mw + j] = w;
        }
    auto largest = [n](const std::vector<double> &m) {
        int at = -1;
        // The start lies just above the -999999.9 given to used pixels, so they are never picked
        // again. The strict comparison keeps the first of equal values.
        double best = -999999.0;
        for (int i = 0; i < n; i++)
            if (m[i] > best) {
                best = m[i];
                at = i;
            }
        return at;
    };
    auto subtract = [&](std::vector<double> &m, int at) {
        for (int i = 0; i < mh; i++)
            for (int j = 0; j < mw; j++) {
                // Wraps around the tile edges so that repeated tiles join without a seam. The
                // added th is needed because % keeps the sign in C++: in a tile 16 wide, column 0
                // with offset -3 becomes -3, then 13.
                int r = ((at / tw + i - mh / 2) % th + th) % th;
                int c = ((at % tw + j - mw / 2) % tw + tw) % tw;
                m[(size_t)r * tw + c] -= mask[(size_t)i * mw + j];
            }
    };
    std::vector<int> order(n, 0);
    // Ranks are handed out from both ends towards the middle: with n = 256 the first round gives 0
    // and 255, the last 127 and 128. This fills the tile for an even n, which the sizes used below
    // have.
    for (int i = 0; i < n / 2; i++) {
        int ib = largest(black);
        order[ib] = i;
        // Marked in both maps before the white choice, or one pixel could receive two ranks.
        black[ib] = white[ib] = -999999.9;
        int iw = largest(white);
        order[iw] = n - 1 - i;
        black[iw] = white[iw] = -999999.9;
        // Each map is lowered only around its own choice, which pushes later low ranks away from
        // earlier ones and does the same separately for high ranks.
        subtract(black, ib);
        subtract(white, iw);
    }
    // Each ranked pixel becomes a block of xf by yf pixels, so 16 by 12 with factors 2 and 3 fills
    // 32 by 36. The threshold still divides by n, the number of ranks and not of output pixels.
    std::vector<uint16_t> tile((size_t)n * xf * yf);
    for (int y = 0; y < th * yf; y++)
        for (int x = 0; x < tw * xf; x++)
            tile[(size_t)y * tw * xf + x] =
                (uint16_t)((n / 2 + (long long)maximum * order[(y / yf) * tw + x / xf]) / n);
    return tile;
}

TEST_F(Halftone, StochasticTilesEqualThePlainBuild)
{
    struct {
        int xres, yres, freq, tw, th, xf, yf;
    } cases[] = {
        {300, 300, 0, 16, 16, 1, 1},       {600, 300, 0, 32, 16, 1, 1},
        {300, 600, 0, 16, 24, 1, 1},       {300, 300, 100000, 16, 16, 1, 1},
        {400, 400, 50000, 32, 32, 1, 1},   {300, 300, 0, 16, 12, 2, 3},
    };
    const unsigned seeds[] = {1, 99, 4242};
    for (auto &c : cases) {
        for (unsigned seed : seeds) {
            SCOPED_TRACE(std::to_string(c.xres) + "x" + std::to_string(c.yres) + " freq " +
                         std::to_string(c.freq) + " seed " + std::to_string(seed));
            g_os->seed_random(seed);
            std::vector<uint16_t> want =
                plain_stochastic(c.xres, c.yres, c.freq, c.tw, c.th, c.xf, c.yf, 32767);
            // Seeded again with the same value so that the tested build draws the same numbers as
            // the plain one.
            g_os->seed_random(seed);
            std::vector<uint16_t> a(want.size()), b(want.size());
            ASSERT_EQ(0, halftone::compute_stochastic_parameters(c.xres, c.yres, c.freq, c.tw,
                                                                 c.th, c.xf, c.yf, 32767,
                                                                 a.data(), b.data()));
            EXPECT_EQ(want, a);
            // Both output tiles receive the same matrix.
            EXPECT_EQ(want, b);
        }
    }
}

TEST_F(Halftone, StochasticScreenAndKeptBuilds)
{
    halftone_store store;
    g_os->seed_random(5);
    const uint16_t *m1 = nullptr, *m2 = nullptr, *m3 = nullptr;
    ASSERT_EQ(0, store.stochastic_matrix(720, 360, 0, 32767, 64, 64, &m1));
    // A copy, so that the contents can be compared after the store has built a second matrix.
    std::vector<uint16_t> first(m1, m1 + 64 * 64);
    // equal inputs: the kept matrix, and nothing drawn from the generator
    g_os->seed_random(6);
    // The first number after seed 6. If the second request drew anything from the generator, the
    // number read after it would differ.
    int expected = std::rand();
    g_os->seed_random(6);
    ASSERT_EQ(0, store.stochastic_matrix(720, 360, 0, 32767, 64, 64, &m2));
    EXPECT_EQ(m1, m2);
    EXPECT_EQ(expected, std::rand());
    EXPECT_EQ(1, store.count());
    // a changed input builds again
    ASSERT_EQ(0, store.stochastic_matrix(720, 720, 0, 32767, 64, 64, &m3));
    EXPECT_NE(m1, m3);
    EXPECT_EQ(2, store.count());
    // The earlier pointer must stay valid, with its contents unchanged, when another build is
    // added.
    EXPECT_EQ(first, std::vector<uint16_t>(m1, m1 + 64 * 64));

    // shape-7 screens of a channel come from the store as copies
    halftone s1, s2;
    ASSERT_EQ(0, store.stochastic_screen(720, 720, 0, 32767, 20000, &s1));
    EXPECT_EQ(256, s1.tile_a_width());
    EXPECT_EQ(256, s1.tile_b_height());
    g_os->seed_random(6);
    // The generator still stands at seed 6 with nothing drawn, so the same check shows that this
    // screen was not built anew.
    ASSERT_EQ(0, store.stochastic_screen(720, 720, 0, 32767, 20000, &s2));
    EXPECT_EQ(expected, std::rand());
    // Separate buffers with equal contents: each screen can free its own tiles without touching
    // the other or the store.
    EXPECT_NE(s1.tile_a(), s2.tile_a());
    EXPECT_TRUE(std::equal(s1.tile_a(), s1.tile_a() + 256 * 256, s2.tile_a()));
    // Ink at half of 32767 should print about 150 of the 300 pixels; the limits of 100 and 200
    // leave room for the random pattern.
    std::vector<uint16_t> in(300, 16384), out(300);
    s1.screen_line(in.data(), out.data(), 300, 1);
    long dots = std::count(out.begin(), out.end(), 20000);
    EXPECT_GT(dots, 100);
    EXPECT_LT(dots, 200);
    s1.free_tiles();
    s2.free_tiles();
    store.clear();
    EXPECT_EQ(0, store.count());
}

} // namespace
