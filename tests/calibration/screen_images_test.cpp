// The screen pages' bundled test images read by netpbm's pcxtoppm and by our own PCX reader:
// 8-bit grey, the sizes and aspect the pages place them at, the same pixels; and PCX images of
// other depths written by ppmtopcx refused by the pages' image reader with their depth.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "calibration/cmmtarget.h"
#include "common/test_env.h"
#include "job/pixmap_class.h"
#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"

namespace {

class ScreenImagesTest : public qf_test::env_test {
protected:
    int sh(const std::string &command)
    {
        const std::string line = "cd '" + env_->root() + "' && " + command;
        return std::system(line.c_str());
    }
};

// A binary PPM: its size and the bytes after the header; false when it is not one.
bool parse_ppm(const std::string &ppm, int *width, int *height, std::string *pixels)
{
    int maxval = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", width, height, &maxval, &used) != 3 || maxval != 255)
        return false;
    *pixels = ppm.substr(size_t(used) + 1);
    return pixels->size() == size_t(*width) * size_t(*height) * 3;
}

TEST_F(ScreenImagesTest, BundledImagesReadAlikeByNetpbmAndOurReader)
{
    struct image_case {
        const char *name;
        int width, height;
        double aspect;   // width / height of the place the page gives it
    };
    const image_case cases[] = {
        {"screen-brightness-test.pcx", 742, 1013, 7423.0 / 10130},
        {"screen-calibration-test.pcx", 753, 861, 7530.0 / 8613},
        {"screen-density-test.pcx", 400, 126, 4000.0 / 1260},
    };
    for (const image_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(QF_TEST_DATA_DIR) + "/share/dump/" + c.name;
        ASSERT_EQ(sh("pcxtoppm '" + path + "' > out.ppm 2>/dev/null"), 0);
        int w = 0, h = 0;
        std::string rgb;
        ASSERT_TRUE(parse_ppm(qf_test::read_file(env_->path("out.ppm")), &w, &h, &rgb));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_NEAR(double(w) / h, c.aspect, 0.005 * c.aspect);

        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        pixmap_class reader;
        ASSERT_EQ(reader.open_input_file(f), QF_OK);
        ASSERT_EQ(reader.open(), QF_OK);
        const pixmap_header *info = reader.get_info();
        EXPECT_EQ(info->bits_per_pixel, 8);
        ASSERT_EQ(info->width, w);
        ASSERT_EQ(info->height, h);
        int differ = 0, grey = 1;
        for (int y = 0; y < h; y++) {
            const unsigned char *line = reader.get_scanline(0);
            ASSERT_NE(line, nullptr) << y;
            for (int x = 0; x < w; x++) {
                const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 3;
                grey &= rgb[at] == rgb[at + 1] && rgb[at] == rgb[at + 2];
                differ += uint8_t(rgb[at]) != line[x];
            }
        }
        EXPECT_EQ(differ, 0);
        EXPECT_TRUE(grey);
        reader.close();
        reader.release_input();
        std::fclose(f);
    }
}

TEST_F(ScreenImagesTest, OtherDepthsAreRefusedWithTheirDepth)
{
    std::filesystem::create_directories(env_->path("share/dump"));
    struct depth_case {
        const char *command;
        const char *message;
    };
    const depth_case cases[] = {
        {"pbmmake -g 16 8 | ppmtopcx > share/dump/t.pcx 2>/dev/null", "image bit per pixel is 1, not 8"},
        {"ppmmake rgb:40/80/c0 16 8 | ppmtopcx -24bit > share/dump/t.pcx 2>/dev/null",
         "image bit per pixel is 32, not 8"},
    };
    pdrive_class driver;
    driver.init();
    cmmtarget engine(&driver, nullptr);
    for (const depth_case &c : cases) {
        SCOPED_TRACE(c.command);
        env_->clear_log();
        ASSERT_EQ(sh(c.command), 0);
        EXPECT_EQ(engine.print_image(0, 0, "t.pcx", 1000, 500, 255), QF_FAILED);
        EXPECT_NE(env_->log().find(c.message), std::string::npos) << env_->log();
        EXPECT_EQ(engine.elements, nullptr);
    }
}

} // namespace
