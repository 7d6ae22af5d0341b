// Separation of chart patches into the printer's channels: the split set-up from the curves'
// spans, the rule of each ink set with values that show each branch, the flag channels and
// the white channels of DTF printing, with the real colour matching object.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calibration/cmmtarget.h"
#include "common/test_env.h"
#include "pipeline/colour_records.h"
#include "pipeline/job_records.h"

namespace {

class PatchSeparationTest : public qf_test::env_test {
protected:
    void SetUp() override
    {
        qf_test::env_test::SetUp();
        engine_ = new cmmtarget(nullptr, nullptr);
        std::memset(&set_, 0, sizeof(set_));
        std::memset(&curves_, 0, sizeof(curves_));
    }
    void TearDown() override
    {
        delete engine_;
        qf_test::env_test::TearDown();
    }
    // Sets up the separation for n channels of ink set s; the main-ink count it leaves.
    int setup(int n, int s, const channelcurves *curves = nullptr, int limit = 300)
    {
        set_.numchannels = uint16_t(n);
        set_.channelformat = uint16_t(s);
        int main_inks = n;
        engine_->setup_separation(set_, curves, limit, &main_inks);
        return main_inks;
    }
    // The channel values of a patch K, C, M, Y, c, m with its extra value.
    std::vector<int> separate(std::vector<int> patch, int extra, int main_inks, int channels,
                              int limit = 300)
    {
        multichannel_ink ink;
        std::memset(&ink, 0, sizeof(ink));
        for (size_t i = 0; i < patch.size(); i++)
            ink.ink[i] = patch[i];
        ink.ink[CMM_INK_LK] = extra;
        int32_t out[TARGET_SEPARATION_CHANNELS];
        engine_->separate_patch(&ink, extra, limit, main_inks, out);
        return std::vector<int>(out, out + channels);
    }
    // A channel of the curves with its colour code and a density span (first minus last).
    void curve(int i, int code, int span)
    {
        channelcurve &c = curves_.channel[i];
        c.color = uint8_t(code);
        c.density_count = 2;
        c.density[0] = int16_t(span);
        c.density[1] = 0;
        curves_.numchannels = uint16_t(i + 1);
    }
    cmmtarget *engine_ = nullptr;
    channelset set_;
    channelcurves curves_;
};

// One row per rule (and per branch of a rule), without curves: the split then moves nothing,
// so the values follow from the rule alone. Limit 300 % leaves these patches as they are.
TEST_F(PatchSeparationTest, EachInkSetFollowsItsRule)
{
    struct row {
        int channels, ink_set, extra;
        std::vector<int> patch;   // K C M Y c m
        std::vector<int> out;
    };
    const row rows[] = {
        // light black and grey straight from the record (the extra value sits in light black)
        {6, 29, 1, {10, 20, 30, 40}, {10, 20, 30, 40, 1, 0}},
        {7, 30, 1, {10, 20, 30, 40}, {10, 20, 30, 40, 1, 0, 0}},
        // six channels of an ink set without a rule of its own: the light inks of the patch
        {6, 99, 0, {10, 20, 30, 40, 50, 60}, {10, 20, 30, 40, 50, 60}},
        // grey and red
        {6, 26, 0, {0, 20, 100, 80}, {0, 20, 78, 58, 0, 44}},
        // orange; orange or green
        {7, 9, 0, {0, 10, 100, 120, 20, 0}, {0, 10, 80, 80, 20, 0, 60}},
        {8, 10, 0, {0, 10, 100, 120, 20, 0}, {0, 10, 80, 80, 20, 0, 60, 0}},
        {8, 10, 0, {0, 100, 10, 120}, {0, 75, 10, 70, 0, 0, 0, 75}},
        {9, 15, 0, {5, 100, 10, 120}, {5, 75, 10, 70, 0, 0, 0, 0, 75}},
        {9, 15, 0, {0, 10, 100, 120}, {0, 10, 75, 70, 0, 0, 0, 75, 0}},
        // red with the white flag channels
        {9, 20, 0, {0, 20, 100, 120}, {0, 20, 30, 50, 0, 0, 0, 80, 1}},
        {10, 21, 0, {0, 20, 100, 120}, {0, 20, 30, 50, 0, 0, 0, 80, 1, 1}},
        {11, 23, 0, {0, 20, 100, 120}, {0, 20, 30, 50, 0, 0, 0, 0, 0, 80, 1}},
        {12, 24, 0, {0, 20, 100, 120}, {0, 20, 30, 50, 0, 0, 0, 0, 0, 80, 1, 1}},
        // blue
        {9, 27, 0, {0, 100, 80, 20}, {0, 93, 65, 20, 0, 0, 0, 0, 60}},
        // orange and green doubled
        {9, 31, 0, {0, 10, 100, 120}, {0, 10, 75, 95, 0, 0, 0, 100, 0}},
        {9, 31, 0, {0, 100, 10, 120}, {0, 75, 10, 95, 0, 0, 0, 0, 100}},
        {10, 32, 0, {0, 10, 100, 120}, {0, 10, 75, 95, 0, 0, 0, 100, 0, 0}},
        {10, 19, 0, {0, 10, 100, 120}, {0, 10, 75, 95, 0, 0, 0, 0, 100, 0}},
        // red and blue: none at C = M = Y = 200, red, blue, and the flag channel of set 12
        {6, 11, 0, {0, 200, 200, 200}, {0, 200, 200, 200, 0, 0}},
        {6, 11, 0, {0, 0, 100, 200}, {0, 0, 66, 183, 34, 0}},
        {6, 11, 0, {0, 200, 100, 0}, {0, 183, 66, 0, 0, 34}},
        {7, 12, 0, {0, 0, 100, 200}, {0, 0, 66, 183, 34, 0, 1}},
        // red and orange, and the flag channel of set 18
        {6, 17, 0, {0, 0, 100, 200}, {0, 0, 13, 94, 18, 150}},
        {7, 18, 0, {0, 0, 100, 200}, {0, 0, 13, 94, 18, 150, 1}},
        // light black from black in its three ranges (and both sides of the middle one)
        {7, 8, 0, {40, 10, 20, 30, 30, 40}, {0, 10, 20, 30, 60, 30, 40}},
        {7, 8, 0, {70, 10, 20, 30, 30, 40}, {10, 10, 20, 30, 92, 30, 40}},
        {7, 8, 0, {100, 10, 20, 30, 30, 40}, {60, 10, 20, 30, 75, 30, 40}},
        {7, 8, 0, {200, 10, 20, 30, 30, 40}, {200, 10, 20, 30, 0, 30, 40}},
        // the split families that only place the split inks
        {8, 13, 0, {10, 20, 30, 40}, {10, 20, 30, 40, 0, 0, 0, 0}},
        {7, 14, 0, {10, 20, 30, 40}, {10, 20, 30, 40, 0, 0, 0}},
        {5, 16, 0, {10, 20, 30, 40}, {10, 20, 30, 40, 0}},
        {5, 25, 0, {10, 20, 30, 40}, {10, 20, 30, 40, 0}},
        // no rule: the main inks only; three channels take C, M, Y
        {4, 0, 0, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {3, 0, 0, {10, 20, 30, 40}, {20, 30, 40}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.channels << " channels, ink set " << r.ink_set
                                        << ", patch " << testing::PrintToString(r.patch));
        const int main_inks = setup(r.channels, r.ink_set);
        std::vector<int> expected = r.out;
        expected.resize(TARGET_SEPARATION_CHANNELS, 0);
        EXPECT_EQ(separate(r.patch, r.extra, main_inks, TARGET_SEPARATION_CHANNELS), expected);
    }
    EXPECT_NE(env_->log().find("y=40 b2=0"), std::string::npos) << env_->log();
}

// The mode line and the main-ink count of the ink sets that have one; others keep the count
// and log nothing.
TEST_F(PatchSeparationTest, ModeTableSetsTheMainInkCount)
{
    struct row {
        int channels, ink_set;
        const char *name;
        int main_inks;
    };
    const row rows[] = {
        {5, 16, "KCMYg", 5},       {6, 11, "KCMYRB", 4},       {6, 26, "KCMYgR", 5},
        {7, 8, "KCMYkcm", 6},      {9, 27, "KCMYkcmgB", 9},    {10, 19, "KCMYkcmgOG", 8},
        {12, 24, "KCMYkcmghRWX", 9}, {6, 13, nullptr, 6},      {4, 0, nullptr, 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.channels << "/" << r.ink_set);
        const size_t before = env_->log().size();
        EXPECT_EQ(setup(r.channels, r.ink_set), r.main_inks);
        const std::string logged = env_->log().substr(before);
        if (r.name)
            EXPECT_NE(logged.find(std::string("cmmtarget::print_profile_quillforge: ") + r.name +
                                  " mode"),
                      std::string::npos)
                << logged;
        else
            EXPECT_EQ(logged.find(" mode"), std::string::npos) << logged;
    }
}

// Three channels with six main inks: black on every channel, a third of the light inks on
// cyan and magenta.
TEST_F(PatchSeparationTest, ThreeChannelsTakeBlackAndLightInks)
{
    setup(3, 0);
    EXPECT_EQ(separate({10, 20, 30, 40, 30, 60}, 0, 6, 4), (std::vector<int>{40, 60, 50, 0}));
    EXPECT_EQ(separate({10, 20, 30, 40, 30, 60}, 0, 4, 4), (std::vector<int>{30, 40, 50, 0}));
}

// The split's factors from the spans of the curves, as the colour matching object logs them:
// ratios of present channels, 0 for a missing channel or a zero divisor span, photo blue in
// place of the light inks only with a span.
TEST_F(PatchSeparationTest, SplitFactorsComeFromTheCurveSpans)
{
    struct channel {
        int code, span;
    };
    struct row {
        const char *what;
        int linmode;
        std::vector<channel> channels;
        const char *logged;
    };
    const row rows[] = {
        {"light inks and light black", 3,
         {{4, 200}, {5, 150}, {6, 120}, {7, 90}, {8, 75}, {9, 40}, {11, 100}},
         "c2fac=200 m2fac=300 kfac=100 photoblue=0 k2fac=200 k3fac=0 k4fac=0 multi_max_ink=768"},
        {"no light cyan, light magenta without span", 4,
         {{4, 200}, {5, 150}, {6, 120}, {7, 90}, {9, 0}},
         "c2fac=0 m2fac=0 kfac=100 photoblue=0 k2fac=0 k3fac=0 k4fac=0"},
        {"photo blue with a span", 3,
         {{4, 200}, {5, 150}, {6, 120}, {7, 90}, {8, 75}, {9, 40}, {17, 50}},
         "c2fac=300 m2fac=240 kfac=100 photoblue=6 "},
        {"photo blue without span", 3,
         {{4, 200}, {5, 150}, {6, 120}, {7, 90}, {8, 75}, {9, 40}, {17, 0}},
         "c2fac=200 m2fac=300 kfac=100 photoblue=0 "},
        {"blacks 12 and 13 without light black", 3,
         {{4, 200}, {5, 150}, {6, 120}, {7, 90}, {12, 50}, {13, 25}},
         "k2fac=0 k3fac=400 k4fac=200"},
        {"black 12 after a light black", 3,
         {{4, 200}, {5, 150}, {6, 120}, {7, 90}, {11, 100}, {12, 40}},
         "k2fac=200 k3fac=250 k4fac=0"},
        {"no black channel", 3, {{5, 150}, {6, 120}, {7, 90}, {8, 75}},
         "c2fac=160 m2fac=0 kfac=0 "},
        {"gamma linearisation: no spans", 1,
         {{4, 200}, {5, 150}, {6, 120}, {7, 90}, {8, 75}, {9, 40}},
         "c2fac=0 m2fac=0 kfac=100 "},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::memset(&curves_, 0, sizeof(curves_));
        curves_.linmode = r.linmode;
        for (size_t i = 0; i < r.channels.size(); i++)
            curve(int(i), r.channels[i].code, r.channels[i].span);
        const size_t before = env_->log().size();
        setup(9, 15, &curves_);
        const std::string logged = env_->log().substr(before);
        EXPECT_NE(logged.find(r.logged), std::string::npos) << logged;
    }
    // Lab linearisation takes the spans of the L values.
    std::memset(&curves_, 0, sizeof(curves_));
    curves_.linmode = 2;
    for (int i = 0; i < 5; i++) {
        curves_.channel[i].color = uint8_t(4 + i);
        curves_.channel[i].lvalue_count = 3;
        curves_.channel[i].lvalues[0] = int16_t(i == 4 ? 30 : 90);
        curves_.channel[i].lvalues[2] = 0;
    }
    curves_.numchannels = 5;
    const size_t before = env_->log().size();
    setup(5, 16, &curves_);
    EXPECT_NE(env_->log().substr(before).find("c2fac=300 "), std::string::npos) << env_->log();
    // Without curves the split moves nothing.
    const size_t again = env_->log().size();
    setup(5, 16, nullptr);
    EXPECT_NE(env_->log().substr(again).find("c2fac=0 m2fac=0 kfac=0 photoblue=0 k2fac=0 k3fac=0 k4fac=0"),
              std::string::npos)
        << env_->log();
}

// The split runs only for the ink sets that use it, or for every ink set in HQ mode.
TEST_F(PatchSeparationTest, SplitIsSetUpForItsInkSetsOrInHqMode)
{
    struct row {
        int channels, ink_set, hq_mode;
        bool split;
    };
    const row rows[] = {
        {9, 15, 0, true}, {6, 29, 0, true}, {12, 24, 0, true},
        {6, 11, 0, false}, {4, 0, 0, false}, {4, 0, 2, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.channels << "/" << r.ink_set << " hq " << r.hq_mode);
        engine_->hq_mode = r.hq_mode;
        const size_t before = env_->log().size();
        setup(r.channels, r.ink_set);
        const std::string logged = env_->log().substr(before);
        EXPECT_EQ(logged.find("init_cmyk2multichannel:") != std::string::npos, r.split) << logged;
        EXPECT_EQ(logged.find("cmmtarget::print_profile_quillforge: HQ mode 2") != std::string::npos,
                  r.hq_mode == 2)
            << logged;
    }
}

// Light inks come from the split only for patches whose extra value allows them, and land on
// the channel of the ink set's light cyan.
TEST_F(PatchSeparationTest, SplitLightInksFollowTheExtraValue)
{
    const int codes[7] = {4, 5, 6, 7, 8, 9, 11};
    const int spans[7] = {200, 150, 120, 90, 75, 60, 100};
    curves_.linmode = 3;
    for (int i = 0; i < 7; i++)
        curve(i, codes[i], spans[i]);
    const int main_inks = setup(7, 14, &curves_);   // K C M Y c m g, light cyan factor 200
    const std::vector<int> light = separate({0, 100, 0, 0}, 1, main_inks, 7);
    EXPECT_EQ(light[1], 0);
    EXPECT_EQ(light[4], 200);
    const std::vector<int> dark = separate({0, 100, 0, 0}, 0, main_inks, 7);
    EXPECT_EQ(dark[1], 100);
    EXPECT_EQ(dark[4], 0);
}

// DTF printing: every white channel of the curves is full whatever the patch, and only with
// the curves' DTF flag.
TEST_F(PatchSeparationTest, DtfWhiteChannelsAreFull)
{
    for (int i = 0; i < 5; i++)
        curve(i, i == 4 ? 3 : 4 + i, 0);
    curves_.channel[4].dtf = 1;
    curves_.dtf_given = 1;
    setup(5, 3, &curves_);
    EXPECT_EQ(separate({10, 20, 30, 40}, 0, 5, 5), (std::vector<int>{10, 20, 30, 40, 255}));
    EXPECT_EQ(separate({0, 0, 0, 0}, 1, 5, 5), (std::vector<int>{0, 0, 0, 0, 255}));
    curves_.dtf_given = 0;
    setup(5, 3, &curves_);
    EXPECT_EQ(separate({10, 20, 30, 40}, 0, 5, 5), (std::vector<int>{10, 20, 30, 40, 0}));
}

// Without HQ mode the patch is limited to the total ink first; values drawn are kept in 0..255.
TEST_F(PatchSeparationTest, LimitingAndClipping)
{
    setup(4, 0);
    const std::vector<int> out = separate({255, 255, 255, 255}, 0, 4, 4, 200);
    int total = 0;
    for (int v : out)
        total += v;
    EXPECT_LE(total, 512);
    EXPECT_EQ(out[0], 255);
    struct clip {
        int32_t in, out;
    };
    for (const clip &c : {clip{-40, 0}, {-1, 0}, {0, 0}, {128, 128}, {255, 255}, {256, 255}, {70000, 255}})
        EXPECT_EQ(cmmtarget::clip_ink(c.in), c.out) << c.in;
}

} // namespace
