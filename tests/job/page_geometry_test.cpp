// Page geometry of the job settings: borderless, disc, scaled and plain page sizes of the
// printer description adjust the layout area, the image area and the scales.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine_fixture.h"

namespace qf_test {
namespace {

class page_geometry_test : public engine_test {
protected:
    void SetUp() override
    {
        engine_test::SetUp();
        // The options and the description are changed only after both calls have succeeded, since
        // the lines below write through the pointers the engine returns.
        ASSERT_EQ(engine->build_option_store(), 0);
        ASSERT_EQ(engine->alloc_job_options(), 0);
        engine->get_color_options()->borderless_expand = 2;
        printer_description *d = engine->get_description();
        // Dropping the existing entries leaves just those a test adds, so no size of the
        // description can match by chance.
        d->pagesize_count = 0;
        d->overprint[0] = 100;
        d->overprint[1] = 100;
        d->overprint[2] = 120;
        d->overprint[3] = 130;
    }
    void add_size(int32_t id, int32_t type, int32_t scale, int32_t offset_x = 0)
    {
        printer_description *d = engine->get_description();
        desc_pagesize &e = d->pagesizes[d->pagesize_count++];
        // Clears the slot first, as it may still hold an entry of an earlier case; fields not set
        // below are then 0.
        std::memset(&e, 0, sizeof(e));
        e.id = id;
        e.type = type;
        e.scale_x = e.scale_y = scale;
        e.offset_x = offset_x;
    }
    // The settings as fill_job_settings leaves them for an A4 page with 125 margins.
    void a4_settings(int32_t size)
    {
        engine->get_pageinfo()->size_number = size;
        job_settings *s = engine->get_job_settings();
        // Lengths are thousandths of an inch. The margins take 2 x 125 = 250 off each side,
        // leaving 8018 x 11443, and the centre is half the page, 11693 / 2 rounding down to 5846.
        // A scale of 1000 means unscaled.
        s->page_width = 8268;
        s->page_height = 11693;
        s->print_width = s->area_width = s->image_width = 8268 - 250;
        s->print_height = s->area_height = s->image_height = 11693 - 250;
        s->image_x = s->image_y = s->area_x = s->area_y = 0;
        s->center_x = 4134;
        s->center_y = 5846;
        s->scale_x = s->scale_y = 1000;
    }
};

TEST_F(page_geometry_test, PageSizeTypesSetTheAreas)
{
    struct geometry_case {
        const char *name;
        int32_t id, type, scale, offset_x;
        std::function<void(const job_settings &)> check;
    } cases[] = {
        {"borderless", 5, 1, 10000, 0,
         [](const job_settings &s) {
             // The overprint values replace the margins: 8268 - 100 - 100 = 8068 and 11693 - 120 -
             // 130 = 11443.
             EXPECT_EQ(s.print_width, 8068);
             EXPECT_EQ(s.area_width, 8068);
             EXPECT_EQ(s.print_height, 11443);
             EXPECT_EQ(s.area_x, 100);
             EXPECT_EQ(s.area_y, 120);
             // Enlarged by the expansion 2 (scale 1020) and centred.
             EXPECT_EQ(s.image_width, 8229);
             // 11443 * 1020 / 1000 is 11671 after truncation. The offsets are half the growth:
             // (1000 - 1020) * 8068 / 2000 gives -80, cut towards zero.
             EXPECT_EQ(s.image_height, 11671);
             EXPECT_EQ(s.image_x, -80);
             EXPECT_EQ(s.image_y, -114);
             EXPECT_EQ(s.scale_x, 1000);
         }},
        {"borderless user size takes its own scale", 1005, 1, 10500, 30,
         [](const job_settings &s) {
             // The entry's 10500 becomes 1050 and replaces the expansion's 1020. The width is
             // 8471, and the entry's offset joins the centring: 30 - 201 = -171.
             EXPECT_EQ(s.image_width, 8068 * 1050 / 1000);
             EXPECT_EQ(s.image_x, 30 + (1000 - 1050) * 8068 / 2000);
         }},
        {"disc", 7, 2, 10000, 50,
         [](const job_settings &s) {
             // The area starts 2755 left of and above the centre, at 1379 and 3091. The entry's
             // offset of 50 does not reach image_x.
             EXPECT_EQ(s.area_x, 4134 - 2755);
             EXPECT_EQ(s.area_y, 5846 - 2755);
             EXPECT_EQ(s.image_x, 0);
             EXPECT_EQ(s.area_width, 8018);
         }},
        {"scaled", 3, 0, 5000, 0,
         [](const job_settings &s) {
             // A scale of 5000 is half size, so the area doubles to 16036 x 22886 to fill the same
             // paper, and scale_x still reads 1000.
             EXPECT_EQ(s.area_width, 8018 * 2);
             EXPECT_EQ(s.area_height, 11443 * 2);
             EXPECT_EQ(s.scale_x, 1000);
         }},
        {"plain", 1, 0, 10000, 40,
         [](const job_settings &s) {
             EXPECT_EQ(s.area_width, 8018);
             EXPECT_EQ(s.image_x, 40);
         }},
        {"scale that rounds to nothing is unscaled", 2, 0, 4, 0,
         [](const job_settings &s) { EXPECT_EQ(s.area_width, 8018); }},
    };
    for (const geometry_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty table. The entry 99 goes in first with a scale that would
        // halve the area, so taking the first entry instead of the matching id would show up.
        engine->get_description()->pagesize_count = 0;
        add_size(99, 0, 20000);
        add_size(c.id, c.type, c.scale, c.offset_x);
        // Restores the settings as well, because setup_custom_page changed them in the previous
        // case.
        a4_settings(c.id);
        ASSERT_EQ(engine->setup_custom_page(), 0);
        c.check(*engine->get_job_settings());
    }
}

TEST_F(page_geometry_test, SizeWithoutEntryKeepsTheGeometry)
{
    add_size(1, 0, 20000);
    a4_settings(4);
    // Clearing the log makes sure the message found below comes from this call.
    env_->clear_log();
    EXPECT_EQ(engine->setup_custom_page(), -999);
    EXPECT_NE(env_->log().find("no pagesize description found"), std::string::npos);
    // The only entry has another id and a scale of 20000; applied by mistake, it would have turned
    // 8018 into 4009.
    EXPECT_EQ(engine->get_job_settings()->area_width, 8018);
    EXPECT_EQ(engine->get_job_settings()->scale_x, 1000);
}

} // namespace
} // namespace qf_test
