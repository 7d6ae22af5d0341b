// Tests of the start of a generation: the two-segment mapping of the settings, every settings
// row at its bounds, the limits, the ink set per channel count, the spaces, intent and
// daylight with their log line, and job values outside their tables.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "colour_table_fixture.h"
#include "common/test_env.h"

namespace {

using qf_test::make_engine;

// Checks how setup_generation() turns the user's settings and the driver's table header into
// engine fields and log text. A case writes s_ and, where needed, t_, then calls run(), which puts
// the channel count and format into the table, starts a new engine and hands it back so its fields
// can be read. s_ and t_ live through a whole test, so a case that needs neutral settings must
// call reset() first. reset() leaves profile_3c and channel_max as they are, so changes to those
// last until the end of the test.
class Settings : public qf_test::engine_test {
protected:
    // gtest builds a new fixture object for each TEST_F, so s_ and t_ start fresh per test; within
    // a test, clearing them is up to the test.
    void SetUp() override
    {
        qf_test::engine_test::SetUp();
        reset();
    }
    // Neutral settings and a table with the driver data's defaults.
    void reset()
    {
        // Zero is the middle of the -50..50 scale, so clearing the struct makes the adjustments
        // neutral and the profile path empty. The three fields set next are the ones given another
        // value. memset needs colour_settings to stay a plain struct.
        std::memset(&s_, 0, sizeof(s_));
        s_.intent = 1;
        s_.colorspace = 5;
        // The unit is 100 K, so 65 means 6500 K.
        s_.ref_light = 65;
        t_.table.default_black_add = 50;
        t_.table.default_bright_ink = 100;
        t_.table.default_black_start = 75;
        t_.table.default_max_ink = 300;
        t_.table.tac_limit = 300;
        t_.table.profile_datafile_version = 1;
    }
    // A wrong return code is recorded with EXPECT, not ASSERT, so the engine is handed back in
    // either case and the caller's own checks still run. Callers that expect a refusal pass the
    // code as the third argument.
    std::unique_ptr<cmm_class> run(int channels, int format, int expect = 0)
    {
        t_.table.numchannels = (uint16_t)channels;
        t_.table.channelformat = (uint16_t)format;
        auto e = make_engine();
        EXPECT_EQ(e->setup_generation(&t_.table, &s_), expect);
        return e;
    }
    colour_settings s_;
    // The count and format given here are placeholders for construction, since run() overwrites
    // both before each setup.
    qf_test::colour_table t_{6, 4};
};

// The function is static, so the mapping is tested alone, without an engine or a table. The cases
// cover both bounds, the middle, points inside each segment and one step outside.
TEST_F(Settings, MapAdjustment)
{
    // The setting v runs over b, c, d (low, middle, high) and the result over e, f, g at those
    // points, with a separate straight line on each side of the middle. For v = -49 on 60/100/120
    // the exact value is 60 + 40 x 1 / 50 = 60.8, which rounds to 61. For v = 57 on 50/65/80 it is
    // 5000 + 1500 x 7 / 15 = 5700.
    struct row {
        int v, b, c, d, e, f, g, result;
    } cases[] = {
        {-50, -50, 0, 50, 60, 100, 120, 60},   // the low bound gives the low value exactly
        {-49, -50, 0, 50, 60, 100, 120, 61},
        {-25, -50, 0, 50, 60, 100, 120, 80},
        {0, -50, 0, 50, 60, 100, 120, 100},
        {25, -50, 0, 50, 60, 100, 120, 110},
        {50, -50, 0, 50, 60, 100, 120, 120},
        {-51, -50, 0, 50, 60, 100, 120, 100},  // outside the bounds: the middle
        {51, -50, 0, 50, 60, 100, 120, 100},
        {-25, -50, 0, 50, -10, 0, 10, -4},     // truncated toward zero
        {50, -50, 0, 50, 100, 75, 0, 0},
        {50, 50, 65, 80, 5000, 6500, 8000, 5000},
        {57, 50, 65, 80, 5000, 6500, 8000, 5700},
        {65, 50, 65, 80, 5000, 6500, 8000, 6500},
        {80, 50, 65, 80, 5000, 6500, 8000, 8000},
        {49, 50, 65, 80, 5000, 6500, 8000, 6500},
        {81, 50, 65, 80, 5000, 6500, 8000, 6500},
    };
    for (const row &c : cases)
        EXPECT_EQ(cmm_class::map_adjustment(c.v, c.b, c.c, c.d, c.e, c.f, c.g), c.result)
            << c.v << " on " << c.e << "/" << c.f << "/" << c.g;
}

// Each row writes one setting and reads one engine field, so a setting that feeds two fields, such
// as bright_c or ucr, has a row for each of them.
TEST_F(Settings, EverySettingsRow)
{
    using setter = std::function<void(colour_settings &, int)>;
    using getter = std::function<double(const cmm_class &)>;
    // The getter returns double so that integer fields and fractions such as chroma_factor share
    // one table. Percentages are rounded before they are scaled to 255: magenta at -25 lies
    // between 65 and 100 %, 82.5 becomes 83 %, and 255 x 83 / 100 = 211.65 gives 212. The UCR row
    // falls as the setting rises, and its high end shows the floor of 60 instead of 0.
    struct row {
        const char *name;
        setter set;
        getter get;
        double at_low, at_mid, at_high, at_minus25;
    } rows[] = {
        {"black", [](colour_settings &s, int v) { s.inklimit_k = v; },
         [](const cmm_class &e) { return e.ucr_add; }, 0, 128, 168, 64},
        {"cyan", [](colour_settings &s, int v) { s.inklimit_c = v; },
         [](const cmm_class &e) { return e.cyan_max; }, 153, 255, 255, 204},
        {"magenta", [](colour_settings &s, int v) { s.inklimit_m = v; },
         [](const cmm_class &e) { return e.magenta_max; }, 166, 255, 255, 212},
        {"yellow", [](colour_settings &s, int v) { s.inklimit_y = v; },
         [](const cmm_class &e) { return e.yellow_max; }, 128, 255, 255, 191},
        {"light cyan", [](colour_settings &s, int v) { s.bright_c = v; },
         [](const cmm_class &e) { return e.light_cyan_max; }, 3, 255, 255, 130},
        {"light magenta", [](colour_settings &s, int v) { s.bright_m = v; },
         [](const cmm_class &e) { return e.light_magenta_max; }, 3, 255, 255, 130},
        {"light cyan switch", [](colour_settings &s, int v) { s.bright_c = v; },
         [](const cmm_class &e) { return e.light_cyan_switch; }, 0, 100, 150, 26},
        {"light magenta switch", [](colour_settings &s, int v) { s.bright_m = v; },
         [](const cmm_class &e) { return e.light_magenta_switch; }, 0, 100, 150, 26},
        {"TAC", [](colour_settings &s, int v) { s.tac = v; },
         [](const cmm_class &e) { return e.max_ink; }, 510, 765, 1020, 638},
        {"UCR", [](colour_settings &s, int v) { s.ucr = v; },
         [](const cmm_class &e) { return e.ucr_up; }, 255, 191, 60, 224},
        {"profile switch", [](colour_settings &s, int v) { s.ucr = v; },
         [](const cmm_class &e) { return e.multi_profile_switch; }, 200, 150, 0, 175},
        {"black switch", [](colour_settings &s, int v) { s.inklimit_k = v; },
         [](const cmm_class &e) { return e.black_switch; }, 50, 150, 200, 100},
        {"light cyan second switch", [](colour_settings &s, int v) { s.bright_c = v; },
         [](const cmm_class &e) { return e.multi_c2_switch; }, 0, 100, 100, 50},
        {"light magenta second switch", [](colour_settings &s, int v) { s.bright_m = v; },
         [](const cmm_class &e) { return e.multi_m2_switch; }, 0, 100, 100, 50},
        {"shadow adjust", [](colour_settings &s, int v) { s.shadows = v; },
         [](const cmm_class &e) { return e.shadow_adjust; }, 25, 100, 400, 63},
        {"shadow minimum", [](colour_settings &s, int v) { s.shadows = v; },
         [](const cmm_class &e) { return e.shadow_min; }, 10, 5, 0.5, 7.5},
        {"shadow maximum", [](colour_settings &s, int v) { s.shadows = v; },
         [](const cmm_class &e) { return e.shadow_max; }, 75, 50, 75, 63},
        {"grey a", [](colour_settings &s, int v) { s.grey_tone_a = v; },
         [](const cmm_class &e) { return e.grey_a; }, -9, 0, 10, -4},
        // (25 - 10 x 50) / 50 truncates to -9: the half added for rounding works against a
        // negative low value.
        {"grey b", [](colour_settings &s, int v) { s.grey_tone_b = v; },
         [](const cmm_class &e) { return e.grey_b; }, -9, 0, 10, -4},
        {"gamut", [](colour_settings &s, int v) { s.gamut = v; },
         [](const cmm_class &e) { return e.chroma_factor; }, 0.6, 1.0, 1.2, 0.8},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // The order must match expect[] below: low bound, middle, high bound, then the point
        // halfway down the lower segment.
        const int values[4] = {-50, 0, 50, -25};
        const double expect[4] = {r.at_low, r.at_mid, r.at_high, r.at_minus25};
        for (int i = 0; i < 4; i++) {
            // Without this the setting of the previous row would stay in s_ and act on the field
            // under test.
            reset();
            r.set(s_, values[i]);
            auto e = run(6, 4);  // K, C, M, Y, light cyan, light magenta
            // The tolerance is for the fields held as fractions, such as 0.6 or 7.5; for the
            // integer fields it amounts to equality.
            EXPECT_NEAR(r.get(*e), expect[i], 1e-9) << "setting " << values[i];
            // None of the settings in the table may move the lightness exponent, the shadow
            // settings included.
            EXPECT_EQ(e->lightness_exponent, 1.0);
        }
    }
}

// Covers what changes a limit besides its own setting: the common adjustment, the UCR floor, the
// channel count, the ink saving intent and the table's channel maxima.
TEST_F(Settings, LimitsAndInkSets)
{
    // The common ink adjustment adds to cyan: 30 + 30 is past 50 and falls back to 100 %.
    s_.inklimit = 30;
    s_.inklimit_c = 30;
    EXPECT_EQ(run(4, 4)->cyan_max, 255);
    // A UCR setting mapping below 60 gives 60; three channels give 255 whatever it is.
    reset();
    // 40 lies four fifths of the way from 75 % down to 0, which gives 15 %, and 255 x 15 / 100 is
    // about 38, below the floor of 60.
    s_.ucr = 40;
    EXPECT_EQ(run(4, 4)->ucr_up, 60);
    // With three channels there is no black and no light ink, so both are switched off although
    // the settings would allow them.
    auto three = run(3, 3);
    EXPECT_EQ(three->ucr_up, 255);
    EXPECT_EQ(three->use_black, 0);
    EXPECT_EQ(three->light_cyan_max, 0);
    // Perceptual ink saving with four channels: 75, 85 and 65 % at setting 0.
    reset();
    s_.intent = 3;
    auto save = run(4, 4);
    EXPECT_EQ(save->cyan_max, 191);
    EXPECT_EQ(save->magenta_max, 217);
    EXPECT_EQ(save->yellow_max, 166);
    EXPECT_EQ(save->ucr_up, 140);  // 75 - 20 = 55 %
    // Channel maxima from the table's per-mille values.
    reset();
    // Index 1 is cyan, as black comes first. 255 x 500 / 1000 = 127.5 rounds to 128. reset() does
    // not restore this value, so the case has to stay last in the test.
    t_.table.channel_max[1] = 500;
    EXPECT_EQ(run(4, 4)->cyan_max, 128);
}

// The channel count alone does not decide the ink set: six channels give light cyan and magenta
// with format 4 but two greys with format 29. The format alone does not either, as 13 means light
// inks at seven channels and multichannel mode at nine.
TEST_F(Settings, InkSetPerChannelCount)
{
    struct row {
        int channels, format;
        int multichannel, light, grey, light_grey, brighter, photoblue;
        // A null pointer means that no multichannel line may appear in the log. In the table,
        // use_light_inks is 1 just where multichannel mode is off, even for KCMYcmg, which has
        // light cyan and magenta.
        const char *log;
    } cases[] = {
        {4, 4, 0, 0, 0, 0, 0, 0, nullptr},
        {5, 16, 1, 0, 0, 1, 0, 0, "multichannel_mode=TRUE (KCMYg)"},
        {5, 25, 1, 0, 0, 0, 0, 1, "multichannel_mode=TRUE (KCMYb)"},
        {6, 29, 1, 0, 1, 1, 0, 0, "3K, multichannel_mode=TRUE"},
        {6, 4, 0, 1, 0, 0, 0, 0, nullptr},
        {7, 30, 1, 0, 1, 1, 1, 0, "4K, multichannel_mode=TRUE"},
        {7, 14, 1, 0, 0, 1, 0, 0, "multichannel_mode=TRUE (KCMYcmg)"},
        {7, 13, 0, 1, 0, 0, 0, 0, nullptr},
        {8, 8, 1, 0, 1, 1, 0, 0, "cmm::generate_memory_profile: multichannel_mode=TRUE"},
        {9, 13, 1, 0, 1, 1, 1, 0, "4K, multichannel_mode=TRUE"},
    };
    for (const row &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, format " << c.format);
        reset();
        // The log would otherwise still hold the lines of earlier rows, and both the search for a
        // text and the check for its absence would read those.
        env_->clear_log();
        auto e = run(c.channels, c.format);
        EXPECT_EQ(e->multichannel_mode, c.multichannel);
        EXPECT_EQ(e->use_light_inks, c.light);
        EXPECT_EQ(e->has_grey, c.grey);
        EXPECT_EQ(e->has_light_grey, c.light_grey);
        EXPECT_EQ(e->have_brighter_grey, c.brighter);
        EXPECT_EQ(e->photoblue, c.photoblue);
        const std::string log = env_->log();
        if (c.log)
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("multichannel_mode=TRUE"), std::string::npos) << log;
        EXPECT_NE(log.find("multi_profile_switch="), std::string::npos);
    }
    // The counts next to the supported range of 3 to 9.
    for (int channels : {2, 10}) {
        reset();
        env_->clear_log();
        run(channels, 4, -999);
        EXPECT_NE(env_->log().find("cmm_class::generate_memory_profile: " +
                                   std::to_string(channels) + " channels not supported"),
                  std::string::npos);
        // The engine returned by run() was discarded in its own statement, so it is already
        // destroyed here and the count shows whether the refused setup left a block behind.
        EXPECT_EQ(g_support->live_blocks(), 0);
    }
}

TEST_F(Settings, ThreeColourGridMode)
{
    // Bit 1 turns the mode on. Bit 8 is passed on and comes back in grey_mode_bits without the 1.
    t_.table.profile_3c = 1 | 8;
    env_->clear_log();
    auto e = run(4, 4);
    EXPECT_EQ(e->multi3c_mode, 1);
    EXPECT_EQ(e->multi3c_k_grey, 1);
    EXPECT_EQ(e->grey_mode_bits, 8);
    EXPECT_EQ(e->lin_mode, 3);
    // Black generation is off in this mode although the table has four channels.
    EXPECT_EQ(e->use_black, 0);
    EXPECT_EQ(e->grid_size, 33);
    // 33 x 33 x 33 points. The preview below has 17 x 17 x 17 = 4913.
    EXPECT_EQ(e->grid_points, 35937);
    EXPECT_NE(env_->log().find("multi3c_k_grey=1 lin_mode set to density"), std::string::npos);
    EXPECT_NE(env_->log().find("cmm::generate_memory_profile: multi3c_mode=TRUE"),
              std::string::npos);
    // The screen preview keeps the 17-point grid.
    s_.preview = 1;
    auto p = run(4, 4);
    EXPECT_EQ(p->grid_size, 17);
    EXPECT_EQ(p->grid_points, 4913);
    EXPECT_EQ(p->multi3c_table, 0);
}

TEST_F(Settings, SpacesIntentAndDaylight)
{
    struct row {
        // The last two rows lie outside 50..80 and fall back to the middle, 6500 K.
        int ref_light, kelvin;
    } lights[] = {{50, 5000}, {65, 6500}, {80, 8000}, {45, 6500}, {90, 6500}};
    for (const row &c : lights) {
        s_.ref_light = c.ref_light;
        auto e = run(4, 4);
        EXPECT_EQ(e->daylight, c.kelvin);
        double w[3];
        // The expected white comes from the same static function at the expected temperature, so
        // the two doubles can be compared exactly.
        cmm_class::daylight_white(w, c.kelvin);
        EXPECT_EQ(e->daylight_white_xyz[2], w[2]);
    }
    reset();
    s_.shadows = 0;
    env_->clear_log();
    auto e = run(4, 4);
    // The shadow minimum is logged in tenths: 50/10 is the 5 that the field holds at setting 0.
    EXPECT_NE(env_->log().find("shadow: 0 => adjust 100 min 50/10 max 50; grey: a=0 b=0; "
                               "colorspace=SRGB; cmykspace=0; intent=perceptual; M0; "
                               "daylight = 6500K"),
              std::string::npos)
        << env_->log();
    EXPECT_NE(env_->log().find("limit k=0; y=0; m=0; c=0; ucr=0; gamut=0; tac=0; "),
              std::string::npos);
    EXPECT_EQ(e->lab_search, 0);
    // Intent 1 gives lightness weight 20; intent 6 further down gives 15.
    EXPECT_EQ(e->lightness_weight, 20);
    // Job values outside their tables are logged and replaced: the working space stays sRGB,
    // the CMYK space becomes 0, the intent is logged by number.
    reset();
    // The three values are wrong at the same time, which shows that one replacement does not stop
    // the others and that setup still returns 0.
    s_.colorspace = 12;
    s_.cmykspace = 7;
    s_.intent = 9;
    env_->clear_log();
    auto bad = run(4, 4);
    EXPECT_EQ(bad->rgb_space, 5);
    EXPECT_EQ(bad->cmyk_space, 0);
    EXPECT_NE(env_->log().find("colorspace=12 (unknown, SRGB kept)"), std::string::npos);
    EXPECT_NE(env_->log().find("cmykspace 7 unknown, 0 taken"), std::string::npos);
    EXPECT_NE(env_->log().find("intent=9; "), std::string::npos);
    // A given profile is logged by its path and the CMYK space is 0.
    reset();
    s_.use_profile = 1;
    // A value other than 0, so that the 0 expected below shows the profile overriding the choice
    // and not just the default.
    s_.cmykspace = 2;
    std::strcpy(s_.profile_path, "/tmp/some.icc");
    s_.intent = 6;
    // Mode 1 selects measurement condition M1; the neutral 0 was logged as M0 above.
    s_.mode = 1;
    env_->clear_log();
    auto given = run(4, 4);
    EXPECT_EQ(given->cmyk_space, 0);
    EXPECT_EQ(given->lightness_weight, 15);
    EXPECT_EQ(given->measurement_condition, 1);
    EXPECT_NE(env_->log().find("colorspace=/tmp/some.icc; intent=colori-relative; M1; "),
              std::string::npos)
        << env_->log();
}

} // namespace
