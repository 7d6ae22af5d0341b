// The preflight: colour mode, render format and profiles chosen for the page composer, with
// the composer's preferences store and without it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine_fixture.h"
#include "job/pagerender_class.h"
#include "prefs/prefs_class.h"

namespace qf_test {
namespace {

// Runs the engine's preflight over a table of jobs and checks the render format, profiles and
// colour mode that it leaves in the composer, the page record and the job settings. Each case gets
// a new engine, with or without the preferences store, and initialises its options. It may then
// change the page record before a composer with one page goes to preflight. The check reads the
// results before free_job ends the case.
class preflight_test : public window_engine_test {};

TEST_F(preflight_test, BranchesOfThePreflight)
{
    // The prepare function runs after init_options, so its values are not overwritten by the
    // options; it is null where the options alone set up the case. The check function runs after
    // preflight.
    struct preflight_case {
        const char *name;
        bool window;
        const char *options;
        std::function<void(qffilter_class *)> prepare;
        std::function<void(qffilter_class *, pagerender_class &)> check;
    } cases[] = {
        {"without the window's store", false, "", nullptr,
         [](qffilter_class *f, pagerender_class &c) {
             EXPECT_STREQ(c.get_cmyk_input_profile(), "");
             EXPECT_EQ(c.get_plain_rgb_source(), f->get_negative());
             EXPECT_EQ(c.get_page(0).format, 3);
         }},
        {"DTF paper without colour matching", true, "morvColorBits=16",
         [](qffilter_class *f) {
             f->get_pageinfo()->dtf_paper = 1;
             f->get_pageinfo()->color_mode = 4;
             f->get_pageinfo()->use_profile_quality = 1;
         },
         [](qffilter_class *f, pagerender_class &c) {
             // The mode was set to 4 just before, so the 2 read here is preflight's own change.
             EXPECT_EQ(f->get_pageinfo()->color_mode, 2);
             EXPECT_EQ(c.get_page(0).format, 4);
             EXPECT_EQ(c.get_color_management(), 0);
             EXPECT_STREQ(c.get_rgb_output_profile(), "eciRGB_v2.icc");
         }},
        {"screen printing renders grey", true, "morvScreenmode=3", nullptr,
         [](qffilter_class *f, pagerender_class &c) {
             EXPECT_EQ(c.get_page(0).format, 1);
             EXPECT_EQ(c.get_eps_black_white(), 1);
             EXPECT_STREQ(f->get_settings_record()->rgb_profile, "srgb.icc");
             EXPECT_STREQ(c.get_rgb_output_profile(), "srgb.icc");
             EXPECT_EQ(f->get_settings_record()->screen_cmyk_switched, 0);
         }},
        {"colour job without documents keeps the proof profiles", true, "ColorModel=RGB", nullptr,
         [](qffilter_class *f, pagerender_class &c) {
             EXPECT_EQ(c.get_page(0).format, 3);
             EXPECT_STREQ(f->get_settings_record()->rgb_profile, "eciRGB_v2.icc");
             EXPECT_STREQ(f->get_settings_record()->cmyk_profile, "eciCMYK_v2.icc");
         }},
        {"grey job renders into sRGB", true, "ColorModel=Gray", nullptr,
         [](qffilter_class *f, pagerender_class &c) {
             EXPECT_STREQ(f->get_settings_record()->rgb_profile, "srgb.icc");
             EXPECT_STREQ(c.get_rgb_output_profile(), "srgb.icc");
         }},
        {"black cartridge renders into sRGB", true, "ColorModel=RGB InkType=Blackonly", nullptr,
         [](qffilter_class *f, pagerender_class &) {
             EXPECT_STREQ(f->get_settings_record()->rgb_profile, "srgb.icc");
         }},
    };
    for (const preflight_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case keeps options, profiles and a store set earlier from reaching
        // the next one; the job identity must therefore be set again.
        delete engine;
        engine = new qffilter_class();
        engine->set_job_identity(12, "Report", "alice", "InkDesk-D500-Quillforge", "0003", 1);
        if (c.window)
            engine->set_window_prefs(store);
        engine->set_options((std::string("PrinterDriver=HP_InkDesk_D500 ") + c.options).c_str());
        ASSERT_EQ(init_options(), 0);
        if (c.prepare)
            c.prepare(engine);
        pagerender_class composer;
        // The page is added with format 3. The cases that expect 1 or 4 thus show that preflight
        // rewrites the format of a page already in the composer.
        ASSERT_GE(composer.add_page(0, 0, 0, 0, 8268, 11693, 300, 300, 3), 0);
        EXPECT_EQ(engine->preflight(&composer), 0);
        c.check(engine, composer);
        engine->free_job();
    }
}

} // namespace
} // namespace qf_test
