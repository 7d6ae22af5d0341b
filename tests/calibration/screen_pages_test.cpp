// The screen-printing test pages through the recording seams: their page steps, input mode,
// image and label elements, the ink-volume steps, test images that cannot be used, and the
// line screening's bands, tone curves, screen choice and pixel rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "calibration/cmmtarget.h"
#include "common/test_env.h"
#include "pipeline/halftone.h"
#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"

namespace {

struct element {
    int x, y, width, height, shape, value, image_width, image_height;
    char character;
    std::vector<uint8_t> image;
};

struct recording {
    cmmtarget *engine = nullptr;
    std::vector<int> steps;
    std::vector<element> page;
    int input_mode = -1;
    int brightness_mode = -1;
    bool two_screens = false;
    bool taken = false;
};

int take_elements(pdrive_class *d, void *context)
{
    recording *r = static_cast<recording *>(context);
    if (r->taken)
        return 0;
    r->taken = true;
    r->input_mode = d->get_cmyk_input();
    r->brightness_mode = r->engine->brightness_mode;
    r->two_screens = r->engine->halftone1 && r->engine->halftone2;
    for (const target_element *e = r->engine->elements; e; e = e->next) {
        element out{e->x, e->y, e->width, e->height, e->shape, e->image_value, e->image_width,
                    e->image_height, char(e->character), {}};
        if (e->image)
            out.image.assign(e->image, e->image + size_t(e->image_width) * size_t(e->image_height));
        r->page.push_back(out);
    }
    std::reverse(r->page.begin(), r->page.end());
    return 0;
}

int record_step(pdrive_class *, void *context, int step)
{
    static_cast<recording *>(context)->steps.push_back(step);
    return QF_OK;
}

// A PCX header (128 bytes) of one plane of the given bits, uncompressed.
std::string pcx_header(int bits, int width, int height)
{
    std::string h(128, '\0');
    h[0] = 10;
    h[1] = 5;
    h[2] = 0;
    h[3] = char(bits);
    h[8] = char((width - 1) & 0xFF);
    h[9] = char((width - 1) >> 8);
    h[10] = char((height - 1) & 0xFF);
    h[11] = char((height - 1) >> 8);
    const int stride = (width * bits + 15) / 16 * 2;
    h[65] = 1;
    h[66] = char(stride & 0xFF);
    h[67] = char(stride >> 8);
    h[68] = 2;
    return h;
}

class ScreenPagesTest : public qf_test::env_test {
protected:
    void SetUp() override
    {
        qf_test::env_test::SetUp();
        // The bundled test images in the test's own share directory.
        std::filesystem::create_directories(env_->path("share/dump"));
        for (const char *name : {"screen-brightness-test.pcx", "screen-calibration-test.pcx",
                                 "screen-density-test.pcx"})
            ASSERT_TRUE(qf_test::write_file(env_->path(std::string("share/dump/") + name),
                                            qf_test::read_file(std::string(QF_TEST_DATA_DIR) + "/share/dump/" + name)));
        driver_ = new pdrive_class();
        driver_->init();
        pageinfo &p = driver_->pageinfo_rec;
        p.width = 8500;
        p.height = 11000;
        p.margin_left = p.margin_right = p.margin_top = p.margin_bottom = 0;
        p.dither_dpi_x = p.dither_dpi_y = 100;
        p.image_width = 16;
        p.image_height = p.raster_height = 2;
        p.color_mode = 2;
        driver_->page_channels.numchannels = 1;
        engine_ = new cmmtarget(driver_, nullptr);
        rec_.engine = engine_;
        engine_->set_line_sink(take_elements, &rec_);
        engine_->set_page_sink(record_step, &rec_);
    }
    void TearDown() override
    {
        delete engine_;
        // The page's colour adjustments are released with the access (no driver page ends).
        driver_->end_access();
        delete driver_;
        qf_test::env_test::TearDown();
    }
    std::vector<element> of_shape(int shape) const
    {
        std::vector<element> out;
        for (const element &e : rec_.page)
            if (e.shape == shape)
                out.push_back(e);
        return out;
    }
    pdrive_class *driver_ = nullptr;
    cmmtarget *engine_ = nullptr;
    recording rec_;
};

// Each page: complete, begin and end its page with input mode 129 and colour mode 7, the strip
// at the top and its image where the page puts it; the screens are gone afterwards.
TEST_F(ScreenPagesTest, PagesPlaceTheirTestImage)
{
    struct page_case {
        const char *command;
        int x, y, width, height, image_width, image_height, brightness, two_screens;
    };
    const page_case cases[] = {
        {"screenbrightness", 0, 300, 7423, 10130, 742, 1013, 1, 1},
        {"ScreenCalibration", 0, 300, 7530, 8613, 753, 861, 0, 1},
    };
    for (const page_case &c : cases) {
        SCOPED_TRACE(c.command);
        rec_ = recording();
        rec_.engine = engine_;
        driver_->pageinfo_rec.color_mode = 2;
        ASSERT_EQ(engine_->print_page(c.command, nullptr), QF_OK) << env_->log();
        EXPECT_EQ(rec_.steps, (std::vector<int>{TARGET_COMPLETE_PAGEINFO, TARGET_BEGIN_PAGE, TARGET_END_PAGE}));
        EXPECT_EQ(rec_.input_mode, 129);
        EXPECT_EQ(driver_->pageinfo_rec.color_mode, 7);
        EXPECT_EQ(rec_.brightness_mode, c.brightness);
        EXPECT_EQ(rec_.two_screens, bool(c.two_screens));
        const std::vector<element> images = of_shape(TARGET_IMAGE);
        ASSERT_EQ(images.size(), 1u);
        // Placed on a 100 dpi page.
        EXPECT_EQ(images[0].x, c.x / 10);
        EXPECT_EQ(images[0].y, c.y / 10);
        EXPECT_EQ(images[0].width, c.width / 10);
        EXPECT_EQ(images[0].height, c.height / 10);
        EXPECT_EQ(images[0].image_width, c.image_width);
        EXPECT_EQ(images[0].image_height, c.image_height);
        EXPECT_EQ(images[0].value, 255);
        EXPECT_FALSE(of_shape(TARGET_CHARACTER).empty());
        EXPECT_EQ(engine_->halftone1, nullptr);
        EXPECT_EQ(engine_->halftone2, nullptr);
        EXPECT_EQ(engine_->curve_table, nullptr);
        EXPECT_EQ(engine_->brightness_mode, 0);
    }
    // Black and white stays black and white.
    rec_ = recording();
    rec_.engine = engine_;
    driver_->pageinfo_rec.color_mode = 0;
    ASSERT_EQ(engine_->print_page("screenbrightness", nullptr), QF_OK);
    EXPECT_EQ(driver_->pageinfo_rec.color_mode, 0);
}

// The ink-volume page's steps by maximum ink: a label and an image of value (p x 255 + 200) /
// 400 each, even steps on the left, odd ones on the right, two a row 1.5 inch apart.
TEST_F(ScreenPagesTest, InkVolumeStepsByMaximumInk)
{
    struct steps_case {
        int max_ink;
        std::vector<int> steps;
    };
    const std::vector<int> other = {100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200};
    const steps_case cases[] = {
        {300, {100, 110, 120, 130, 140, 150, 160, 180, 200, 220, 240, 260, 280, 300}},
        {400, {100, 120, 140, 160, 180, 200, 220, 240, 260, 280, 300, 320, 360, 400}},
        {250, other},
        {200, other},
        {0, other},
    };
    for (const steps_case &c : cases) {
        SCOPED_TRACE(c.max_ink);
        rec_ = recording();
        rec_.engine = engine_;
        driver_->pageinfo_rec.chart_ink_limit = c.max_ink;
        const int *steps = nullptr;
        const int count = cmmtarget::inkvolume_steps(c.max_ink, &steps);
        EXPECT_EQ(std::vector<int>(steps, steps + count), c.steps);

        ASSERT_EQ(engine_->print_page("screeninkvolume", nullptr), QF_OK) << env_->log();
        EXPECT_EQ(rec_.input_mode, 129);
        EXPECT_FALSE(rec_.two_screens);
        EXPECT_EQ(rec_.brightness_mode, 0);
        const std::vector<element> images = of_shape(TARGET_IMAGE);
        ASSERT_EQ(images.size(), c.steps.size());
        // The label characters below the strip (y of 310 and more).
        std::vector<element> label_chars;
        for (const element &e : of_shape(TARGET_CHARACTER))
            if (e.y >= 31)
                label_chars.push_back(e);
        std::string labels;
        for (const element &e : label_chars)
            labels += e.character;
        std::string want;
        for (size_t d = 0; d < c.steps.size(); d++) {
            SCOPED_TRACE(d);
            const int v = (c.steps[d] * 255 + 200) / 400;
            const int right = int(d % 2), row = int(d / 2) * 1500;
            EXPECT_EQ(images[d].x, right ? 400 : 0);
            EXPECT_EQ(images[d].y, (row + 300) / 10);
            EXPECT_EQ(images[d].width, 400);
            EXPECT_EQ(images[d].height, 126);
            EXPECT_EQ(images[d].value, v);
            want += std::to_string(c.steps[d]) + "%";
        }
        EXPECT_EQ(labels, want);
        ASSERT_FALSE(label_chars.empty());
        EXPECT_EQ(label_chars[0].x, 15);
        EXPECT_EQ(label_chars[0].y, 31);
        EXPECT_EQ(label_chars[0].height, 20);
    }
}

// A test image that is missing, unreadable, of another depth or too large to hold: the page
// returns the image's code with its log line before the page begins, and prints nothing.
TEST_F(ScreenPagesTest, UnusableTestImagesPrintNothing)
{
    struct image_case {
        const char *what;
        std::string data;            // empty: no file
        int result;
        const char *log;
    };
    std::string one_bit = pcx_header(1, 16, 2) + std::string(4, '\xff');
    std::string huge = pcx_header(8, 9000, 9000);
    const image_case cases[] = {
        {"missing", "", QF_NOT_OPENED, "cmmtarget::print_image: could not open file '"},
        {"not an image", std::string(64, 'x'), QF_NOT_OPENED, "cmmtarget::print_image: could not open image '"},
        {"one bit", one_bit, QF_FAILED, "cmmtarget::print_image: image bit per pixel is 1, not 8"},
        {"81 M pixels", huge, QF_FAILED, "cmmtarget::print_image: image of 9000 x 9000 pixels refused"},
    };
    const std::string path = env_->path("share/dump/screen-calibration-test.pcx");
    for (const image_case &c : cases) {
        SCOPED_TRACE(c.what);
        rec_ = recording();
        rec_.engine = engine_;
        env_->clear_log();
        std::remove(path.c_str());
        if (!c.data.empty()) {
            ASSERT_TRUE(qf_test::write_file(path, c.data));
        }
        EXPECT_EQ(engine_->print_page("screencalibration", nullptr), c.result);
        EXPECT_NE(env_->log().find(c.log), std::string::npos) << env_->log();
        if (c.result == QF_NOT_OPENED) {
            EXPECT_NE(env_->log().find(path + "'"), std::string::npos);
        }
        EXPECT_EQ(rec_.steps, std::vector<int>{TARGET_COMPLETE_PAGEINFO});
        EXPECT_FALSE(rec_.taken);
        EXPECT_EQ(engine_->elements, nullptr);
        EXPECT_EQ(engine_->halftone1, nullptr);
    }
}

// An image shorter than its header says keeps white rows at the bottom.
TEST_F(ScreenPagesTest, ShortImageKeepsWhiteRows)
{
    std::string data = pcx_header(8, 4, 4);
    data += std::string("\x10\x20\x30\x40\x50\x60\x70\x80", 8);   // two of four rows
    ASSERT_TRUE(qf_test::write_file(env_->path("share/dump/short.pcx"), data));
    ASSERT_EQ(engine_->print_image(10, 20, "short.pcx", 400, 400, 77), QF_OK) << env_->log();
    const target_element *e = engine_->elements;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->shape, TARGET_IMAGE);
    EXPECT_EQ(e->image_value, 77);
    ASSERT_EQ(e->image_width, 4);
    ASSERT_EQ(e->image_height, 4);
    const std::vector<uint8_t> pixels(e->image, e->image + 16);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 255, 255, 255,
                                            255, 255, 255, 255, 255}));
    engine_->free_elements();
}

// The line screening on its own, at 1000 dpi (a line number is its position in 1/1000 inch):
// screen 1 makes every inked pixel a dot, screen 2 one dot a cell, so the dot count shows which
// screen a line used; the curve's gamma shows the band.
class ScreenLineTest : public qf_test::env_test {
protected:
    void SetUp() override
    {
        qf_test::env_test::SetUp();
        driver_ = new pdrive_class();
        driver_->init();
        pageinfo &p = driver_->pageinfo_rec;
        p.dither_dpi_x = p.dither_dpi_y = 1000;
        p.image_width = width;
        driver_->page_channels.numchannels = 1;
        engine_ = new cmmtarget(driver_, nullptr);
        engine_->halftone1 = new halftone();
        ASSERT_EQ(engine_->halftone1->init(1000, 1000, 50000, 0, 3, 0, 255), QF_OK);
        ASSERT_EQ(engine_->alloc_buffers(), QF_OK);
    }
    void TearDown() override
    {
        delete engine_;   // frees its screens
        delete driver_;
        qf_test::env_test::TearDown();
    }
    void second_screen()
    {
        engine_->halftone2 = new halftone();
        ASSERT_EQ(engine_->halftone2->init(1000, 1000, 50000, 0, 3, 65535, 255), QF_OK);
    }
    void fill(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
    {
        for (int i = 0; i < width; i++) {
            uint8_t *px = engine_->scan_buffer + i * 4;
            px[0] = a;
            px[1] = b;
            px[2] = c;
            px[3] = d;
        }
    }
    // Screens line y of a line of inked image pixels; the number of dots.
    int dots(int y)
    {
        fill(200, 0, 0, 255);
        engine_->screen_line(y);
        int n = 0;
        for (int i = 0; i < width; i++)
            n += engine_->scan_buffer[i * 4] == 255;
        return n;
    }
    static constexpr int width = 200;
    pdrive_class *driver_ = nullptr;
    cmmtarget *engine_ = nullptr;
};

TEST_F(ScreenLineTest, BrightnessBandsAndReferenceStrips)
{
    second_screen();
    engine_->curve_table = static_cast<uint16_t *>(g_support->memalloc(2 * TARGET_CURVE_ENTRIES, "test curve"));
    engine_->brightness_mode = 1;
    struct band_case {
        int y, gamma, second;
    };
    // Gamma 100 screens without a curve: the last curve stays.
    const band_case cases[] = {
        {0, 60, 0},      {2, 60, 0},      {3, 70, 0},      {702, 70, 0},   {703, 70, 0},
        {1016, 70, 0},   {1017, 80, 1},   {1330, 80, 1},   {1331, 70, 0},  {1401, 70, 0},
        {1402, 80, 0},   {2101, 80, 0},   {2202, 90, 0},   {2902, 90, 0},  {3117, 80, 1},
        {3200, 80, 1},   {3500, 80, 0},   {3502, 110, 0},  {9801, 190, 0}, {10000, 200, 0},
    };
    for (const band_case &c : cases) {
        SCOPED_TRACE(c.y);
        const int n = dots(c.y);
        EXPECT_EQ(engine_->curve_gamma, c.gamma);
        if (c.second)
            EXPECT_LT(n, width / 4);
        else
            EXPECT_EQ(n, width);
    }
    // The curve of a gamma: its ends and middle as the formula gives them.
    for (int gamma : {70, 80, 150}) {
        SCOPED_TRACE(gamma);
        dots(gamma == 70 ? 800 : gamma == 80 ? 1500 : 6400);
        ASSERT_EQ(engine_->curve_gamma, gamma);
        for (int i : {0, 1, 64, 128, 200, 254, 255}) {
            const double t = i / 255.0;
            const int want = int(std::floor((std::pow(t, gamma / 100.0) + 1 - std::pow(1 - t, 100.0 / gamma)) * 127.5 + 0.5));
            EXPECT_EQ(engine_->curve_table[i], want) << i;
        }
    }
    // Within one band the curve is not built again; the next band builds its own.
    dots(6400);
    engine_->curve_table[200] = 7;
    fill(200, 0, 0, 255);
    engine_->screen_line(6401);
    EXPECT_EQ(engine_->curve_table[200], 7);
    dots(7100);
    EXPECT_EQ(engine_->curve_gamma, 160);
    EXPECT_NE(engine_->curve_table[200], 7);
}

// The other pages: the second screen in stripes below 0.3 inch (more than 630 into each 1470),
// the first screen everywhere without a second one.
TEST_F(ScreenLineTest, CalibrationStripesAndOneScreenPages)
{
    struct stripe_case {
        int y, second;
    };
    const stripe_case cases[] = {{0, 0}, {300, 0}, {930, 0}, {931, 1}, {1769, 1}, {1770, 0}, {2400, 0}, {2401, 1}};
    for (const stripe_case &c : cases)
        EXPECT_EQ(dots(c.y), width) << c.y;
    second_screen();
    for (const stripe_case &c : cases) {
        if (c.second)
            EXPECT_LT(dots(c.y), width / 4) << c.y;
        else
            EXPECT_EQ(dots(c.y), width) << c.y;
    }
}

// Pixel rules after screening: image pixels become their value or nothing; pixels without a
// fourth component become a quarter of the dot; the other components are cleared.
TEST_F(ScreenLineTest, PixelsBecomeDotsOrNothing)
{
    struct pixel_case {
        uint8_t in[4], out[4];
    };
    const pixel_case cases[] = {
        {{200, 9, 9, 77}, {77, 0, 0, 0}},
        {{0, 9, 9, 77}, {0, 0, 0, 0}},
        {{200, 9, 9, 0}, {63, 0, 0, 0}},
        {{0, 9, 9, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const pixel_case &c : cases) {
        fill(c.in[0], c.in[1], c.in[2], c.in[3]);
        engine_->screen_line(0);
        for (int i = 0; i < width; i++)
            ASSERT_EQ(std::vector<uint8_t>(engine_->scan_buffer + i * 4, engine_->scan_buffer + i * 4 + 4),
                      std::vector<uint8_t>(c.out, c.out + 4))
                << int(c.in[0]) << " " << int(c.in[3]) << " pixel " << i;
    }
}

} // namespace
