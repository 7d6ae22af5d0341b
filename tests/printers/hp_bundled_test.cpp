// The bundled HP printers print a page through the page loop with their own colour data, and
// their rows carry what the raster configuration of the stream declares.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "pipeline/pdrive_class.h"
#include "pipeline/table_class.h"
#include "printers/pcl_decoder.h"
#include "support/support.h"

namespace qf_test {
namespace {

int collect(const void *data, uint32_t length, void *user, int)
{
    static_cast<std::string *>(user)->append(static_cast<const char *>(data), length);
    return 0;
}

// What the page loop was asked for and what it made of it.
struct hp_page {
    const char *driver;
    int cartridge, paper, quality;
    int raster_width, raster_height;
    std::string job;
};

// Prints a 1 x 1 inch page whose left half is red and right half white.
void print_half_red(env *e, hp_page *page)
{
    pdrive_class *p = new pdrive_class();
    p->init();
    support::safe_strncpy(p->docinfo_rec.driver, page->driver, sizeof(p->docinfo_rec.driver));
    p->docinfo_rec.pages = 1;
    ASSERT_EQ(p->begin_access_callback(collect, &page->job), 0) << e->log();
    ASSERT_EQ(p->begin_document(), 0) << e->log();
    pageinfo &pg = p->pageinfo_rec;
    pg.page = 1;
    pg.cartridge_id = page->cartridge;
    pg.paper_id = page->paper;
    pg.quality_id = page->quality;
    pg.color_mode = 2;
    pg.keep_size = 1;
    pg.width = 1000;
    pg.height = 1000;
    pg.margin_left = pg.margin_right = pg.margin_top = 125;
    pg.margin_bottom = 500;
    color_adjustments adjust = table_class::unmatched_adjustments();
    ASSERT_EQ(p->set_color_adjustments(&adjust), 0);
    ASSERT_EQ(p->begin_page(), 0) << e->log();
    const int width = page->raster_width = pg.raster_width;
    page->raster_height = pg.raster_height;
    std::string line;
    for (int x = 0; x < width; x++)
        line += x < width / 2 ? std::string("\xff\0\0", 3) : std::string("\xff\xff\xff", 3);
    p->command = 0;
    p->data = (const uint8_t *)line.data();
    p->width = p->out_width = (uint32_t)width;
    p->repeat = (uint32_t)pg.raster_height;
    p->x = 0;
    ASSERT_EQ(p->send_data(), 0) << e->log();
    EXPECT_EQ(p->end_page(), 0) << e->log();
    EXPECT_EQ(p->end_document(), 0);
    EXPECT_EQ(p->end_access(), 0);
    delete p;
}

int be16(const std::string &s, size_t at)
{
    return ((uint8_t)s[at] << 8) | (uint8_t)s[at + 1];
}

TEST(hp_bundled, RollPrinterSendsTheContonePixelsItsConfigurationDeclares)
{
    env e;
    ASSERT_EQ(copy_bundled_share(&e), "");
    for (int quality : {0, 1}) {
        SCOPED_TRACE(quality);
        hp_page page{"HP_DesignRoll_R44", 0, 0, quality, 0, 0, ""};
        print_half_red(&e, &page);
        ASSERT_GT(page.raster_width, 100);
        // One RGB contone component of 32 bits a pixel in method 10 rows.
        pcl_stream s = decode_pcl(page.job, 3, 10);
        ASSERT_EQ(s.error, "");
        ASSERT_EQ(s.pages.size(), 1u);
        const pcl_page &p = s.pages[0];
        ASSERT_EQ(p.configs.size(), 1u);
        const std::string &cfg = p.configs[0];
        ASSERT_EQ(cfg.size(), 12u);
        EXPECT_EQ(cfg.substr(0, 4), std::string("\x06\x1f\x00\x01", 4));
        EXPECT_EQ(be16(cfg, 4), 600);
        EXPECT_EQ(cfg.substr(8, 4), std::string("\x0a\x01\x20\x01", 4));
        EXPECT_EQ(p.width, page.raster_width);
        ASSERT_EQ((int)p.rows.size(), page.raster_height);
        // Every row is the whole line: red on the left, white on the right.
        const int w = page.raster_width;
        int worst = 0;
        for (const auto &row : p.rows) {
            ASSERT_EQ(row.size(), 1u);
            ASSERT_EQ(row[0].size(), (size_t)w * 3);
            for (int x = 0; x < w; x++) {
                if (std::abs(x - w / 2) <= 2)
                    continue;
                const int want[3] = {255, x < w / 2 ? 0 : 255, x < w / 2 ? 0 : 255};
                for (int k = 0; k < 3; k++)
                    worst = std::max(worst, std::abs((uint8_t)row[0][(size_t)x * 3 + k] - want[k]));
            }
        }
        EXPECT_LE(worst, 8);
    }
}

TEST(hp_bundled, InkjetBestModeSendsTwoBitDotsAsTwoPlanes)
{
    env e;
    ASSERT_EQ(copy_bundled_share(&e), "");
    // Best on photo paper: two-bit dots at 1200 dpi.
    hp_page page{"HP_InkDesk_D500", 0, 2, 2, 0, 0, ""};
    print_half_red(&e, &page);
    const int w = page.raster_width;
    ASSERT_GT(w, 100);
    pcl_stream s = decode_pcl(page.job);
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.pages.size(), 1u);
    const pcl_page &p = s.pages[0];
    EXPECT_EQ(p.width, w);
    // The configuration: four components, each with more than two levels (two planes).
    ASSERT_EQ(p.configs.size(), 1u);
    const std::string &cfg = p.configs[0];
    ASSERT_EQ(cfg.size(), 26u);
    EXPECT_EQ(cfg[0], 2);
    ASSERT_EQ(cfg[1], 4);
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(be16(cfg, 2 + (size_t)c * 6), 1200);
        EXPECT_GT(be16(cfg, 6 + (size_t)c * 6), 2) << "component " << c;
    }
    // Each sent row holds two planes of the line's width per ink; red is magenta and yellow
    // dots on the left half only.
    long left_dots = 0, right_dots = 0;
    int sent = 0;
    for (const auto &row : p.rows) {
        if (row.empty())
            continue;
        sent++;
        ASSERT_EQ(row.size(), 8u);
        for (size_t plane = 4; plane < 8; plane++) {
            ASSERT_LE(row[plane].size(), (size_t)(w + 7) / 8);
            for (size_t b = 0; b < row[plane].size(); b++)
                for (int bit = 0; bit < 8; bit++)
                    if (((uint8_t)row[plane][b] >> (7 - bit)) & 1) {
                        int x = (int)b * 8 + bit;
                        (x < w / 2 ? left_dots : right_dots) += x < w / 2 || x > w / 2 + 2;
                    }
        }
    }
    EXPECT_GT(sent, page.raster_height / 2);
    EXPECT_GT(left_dots, (long)w / 2 * sent / 2);
    EXPECT_EQ(right_dots, 0);
}

} // namespace
} // namespace qf_test
