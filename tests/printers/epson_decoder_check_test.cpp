// The Epson test decoder and simulated head checked on other drivers' output: Gutenprint's
// CUPS filter prints a Ghostscript CUPS raster page of two rectangles for a six-ink ESC/P2
// model at 1440 x 720 dpi, and the ESC/P-R filter an A4 page of two rectangles; every byte
// must decode and the dots or RGB pixels must fall on the rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "common/cupsd_harness.h"
#include "common/test_env.h"
#include "printers/epson_decoder.h"
#include "printers/epson_head_sim.h"
#include "printers/driver_check.h"

namespace qf_test {
namespace {

// A rectangle in points from the top left corner of the page.
struct rect {
    double x, y, w, h;
};

// The A7 page (210 x 297 pt): a cyan bar at the top and a black column below it.
const rect cyan_bar = {24, 40, 72, 48};
const rect black_column = {100, 140, 48, 100};
const char *shape_page = "%!PS\n"
                         "<< /PageSize [210 297] >> setpagedevice\n"
                         "0 1 1 setrgbcolor 24 209 72 48 rectfill\n"
                         "0 setgray 100 57 48 100 rectfill\n"
                         "showpage\n";

class epson_decoder_check : public env_test {};

TEST_F(epson_decoder_check, DotsOfAGutenprintEpsonPageFallOnTheShapes)
{
    std::string driver = first_match("/usr/lib/cups/driver/gutenprint.*");
    std::string filter = first_match("/usr/lib/cups/filter/rastertogutenprint.*");
    if (driver.empty() || filter.empty())
        GTEST_SKIP() << "printer-driver-gutenprint is not installed (scripts/install-deps.sh "
                        "installs it): no other ESC/P2 driver output to check the decoder on";
    std::string ps = env_->path("shape.ps"), raster = env_->path("page.ras");
    ASSERT_TRUE(write_file(ps, shape_page));
    // the raster of the description's photo quality: 1440 x 720 dpi, its row feed 7
    if (run_quiet({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=cups", "-r1440x720",
                   "-dcupsRowFeed=7", "-dcupsColorSpace=1", "-dcupsBitsPerColor=8",
                   "-sOutputFile=" + raster, ps}) != 0)
        GTEST_SKIP() << "Ghostscript with its cups device is not installed";

    // A six-ink photo model (K, C, M, Y, light cyan, light magenta).
    std::string ppd_text, stream;
    ASSERT_EQ(run_program({driver, "cat",
                           driver.substr(driver.rfind('/') + 1) + "://escp2-r300/expert"},
                          &ppd_text),
              0);
    std::string ppd = env_->path("r300.ppd");
    ASSERT_TRUE(write_file(ppd, ppd_text));
    ASSERT_EQ(run_quiet({"env", "PPD=" + ppd, filter, "1", "user", "shape", "1",
                         "PageSize=A7 StpiShrinkOutput=Crop", raster},
                        &stream),
              0);

    epson_stream s = decode_epson(stream);
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(s.form_feeds, 1);
    EXPECT_EQ(s.remote.size(), 2u);
    ASSERT_FALSE(s.blocks.empty());
    // the finest horizontal position (ESC ( U: base / H) is the raster the head lands on
    int x_dpi = 0;
    for (const epson_command &c : s.commands)
        if (c.letter == 'U' && c.data.size() == 5)
            x_dpi = ((uint8_t)c.data[3] | (uint8_t)c.data[4] << 8) / (uint8_t)c.data[2];
    ASSERT_EQ(x_dpi, 1440);
    const int y_dpi = 720;
    epson_printed p = epson_simulate(s, 0, x_dpi, y_dpi, 4 * x_dpi);
    ASSERT_EQ(p.error, "");

    // Offsets of the printable area from the top left corner of the cyan dots.
    int min_x = INT_MAX, min_y = INT_MAX;
    for (const auto &d : p.dots)
        if (d.first.first == 5)
            for (size_t x = 0; x < d.second.size(); x++)
                if (d.second[x]) {
                    min_x = std::min(min_x, (int)x);
                    min_y = std::min(min_y, d.first.second);
                }
    ASSERT_NE(min_x, INT_MAX) << "no cyan dots";
    const int off_x = (int)(cyan_bar.x * x_dpi / 72) - min_x;
    const int off_y = (int)(cyan_bar.y * y_dpi / 72) - min_y;
    // two pixels of the raster
    const int tol_x = 2, tol_y = 2;
    auto inside = [&](const rect &r, int x, int y, int gx, int gy) {
        x += off_x;
        y += off_y;
        return x >= (int)(r.x * x_dpi / 72) - gx && x < (int)((r.x + r.w) * x_dpi / 72) + gx &&
               y >= (int)(r.y * y_dpi / 72) - gy && y < (int)((r.y + r.h) * y_dpi / 72) + gy;
    };
    // K on the column; cyan and light cyan on the bar; nothing else printed
    std::map<int, long> stray, dots;
    std::vector<char> black_hit;
    const int bw = (int)(black_column.w * x_dpi / 72) - 2 * tol_x;
    const int bh = (int)(black_column.h * y_dpi / 72) - 2 * tol_y;
    black_hit.assign((size_t)bw * bh, 0);
    for (const auto &d : p.dots) {
        const int id = d.first.first, y = d.first.second;
        for (size_t xi = 0; xi < d.second.size(); xi++) {
            if (!d.second[xi])
                continue;
            const int x = (int)xi;
            dots[id]++;
            const bool ok = id == 4 ? inside(black_column, x, y, tol_x, tol_y)
                                    : (id == 5 || id == 8) && inside(cyan_bar, x, y, tol_x, tol_y);
            if (!ok)
                stray[id]++;
            if (id == 4) {
                int bx = x + off_x - (int)(black_column.x * x_dpi / 72) - tol_x;
                int by = y + off_y - (int)(black_column.y * y_dpi / 72) - tol_y;
                if (bx >= 0 && bx < bw && by >= 0 && by < bh)
                    black_hit[(size_t)by * bw + bx] = 1;
            }
        }
    }
    for (const auto &st : stray)
        EXPECT_EQ(st.second, 0) << "colour " << st.first << ": dots off the shapes";
    EXPECT_GT(dots[4], 0);
    EXPECT_GT(dots[5], 0);
    long covered = std::count(black_hit.begin(), black_hit.end(), 1);
    EXPECT_GE(covered * 10, (long)black_hit.size() * 9) << covered << " of " << black_hit.size();
}

uint32_t be32(const std::string &s, size_t p)
{
    return (uint32_t)(uint8_t)s[p] << 24 | (uint32_t)(uint8_t)s[p + 1] << 16 |
           (uint32_t)(uint8_t)s[p + 2] << 8 | (uint8_t)s[p + 3];
}

TEST_F(epson_decoder_check, PixelsOfAnEscprPageFallOnTheShapes)
{
    std::string driver = first_match("/usr/lib/cups/driver/escpr");
    std::string filter = first_match("/usr/lib/cups/filter/epson-escpr-wrapper");
    if (driver.empty() || filter.empty())
        GTEST_SKIP() << "printer-driver-escpr is not installed (scripts/install-deps.sh "
                        "installs it): no other ESC/P-R driver output to check the decoder on";
    // A4 at 360 dpi: a cyan bar and a black column, in points from the top left corner
    const rect bar = {72, 70, 144, 72}, column = {288, 298, 72, 144};
    const char *page = "%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
                       "0 1 1 setrgbcolor 72 700 144 72 rectfill\n"
                       "0 setgray 288 400 72 144 rectfill\nshowpage\n";
    std::string ps = env_->path("a4.ps"), raster = env_->path("a4.ras");
    ASSERT_TRUE(write_file(ps, page));
    if (run_quiet({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=cups", "-r360",
                   "-dcupsColorSpace=1", "-dcupsBitsPerColor=8", "-sOutputFile=" + raster, ps}) !=
        0)
        GTEST_SKIP() << "Ghostscript with its cups device is not installed";
    std::string list, ppd_text, stream;
    ASSERT_EQ(run_program({driver, "list"}, &list), 0);
    const size_t q = list.find('"');
    ASSERT_NE(q, std::string::npos);
    const std::string uri = list.substr(q + 1, list.find('"', q + 1) - q - 1);
    ASSERT_EQ(run_program({driver, "cat", uri}, &ppd_text), 0);
    // the filter finds the queue's description by its program name under the server root
    const std::string root = env_->path("serverroot");
    ASSERT_EQ(run_program({"mkdir", "-p", root + "/ppd"}), 0);
    ASSERT_TRUE(write_file(root + "/ppd/shape.ppd", ppd_text));
    ASSERT_EQ(run_quiet({"env", "CUPS_SERVERROOT=" + root, "PPD=" + root + "/ppd/shape.ppd",
                         "bash", "-c", "exec -a shape \"$@\"", "bash", filter, "1", "user",
                         "shape", "1", "", raster},
                        &stream),
              0);

    epson_stream s = decode_epson(stream);
    ASSERT_EQ(s.error, "");
    EXPECT_TRUE(s.escpr);
    EXPECT_EQ(s.pages, 1);
    // setj: paper width and length, margins, printable width and length (the page is fitted
    // into the printable area)
    const escpr_command *setj = nullptr;
    for (const escpr_command &c : s.escpr_commands)
        if (c.name == "setj")
            setj = &c;
    ASSERT_NE(setj, nullptr);
    ASSERT_GE(setj->data.size(), 20u);
    const double sx = (double)be32(setj->data, 12) / be32(setj->data, 0);
    const double sy = (double)be32(setj->data, 16) / be32(setj->data, 4);
    auto px = [&](double pt, double scale) { return (int)(pt * 360 / 72 * scale); };
    int min_x = INT_MAX, min_y = INT_MAX;
    for (const auto &l : s.rgb)
        for (size_t x = 0; 3 * x + 2 < l.second.size(); x++)
            if ((uint8_t)l.second[3 * x] < 60 && (uint8_t)l.second[3 * x + 1] > 200) {
                min_x = std::min(min_x, (int)x);
                min_y = std::min(min_y, l.first);
            }
    ASSERT_NE(min_x, INT_MAX) << "no cyan pixels";
    const int off_x = px(bar.x, sx) - min_x, off_y = px(bar.y, sy) - min_y;
    const int tol = 4;
    auto inside = [&](const rect &r, int x, int y) {
        x += off_x;
        y += off_y;
        return x >= px(r.x, sx) - tol && x < px(r.x + r.w, sx) + tol && y >= px(r.y, sy) - tol &&
               y < px(r.y + r.h, sy) + tol;
    };
    long cyan = 0, black = 0, stray = 0;
    for (const auto &l : s.rgb)
        for (size_t x = 0; 3 * x + 2 < l.second.size(); x++) {
            const int r = (uint8_t)l.second[3 * x], g = (uint8_t)l.second[3 * x + 1],
                      b = (uint8_t)l.second[3 * x + 2];
            if (r > 240 && g > 240 && b > 240)
                continue;
            if (r < 60 && g > 200 && b > 200 && inside(bar, (int)x, l.first))
                cyan++;
            else if (r < 60 && g < 60 && b < 60 && inside(column, (int)x, l.first))
                black++;
            else
                stray++;
        }
    EXPECT_EQ(stray, 0);
    // both shapes are filled (the fitted areas less the edge tolerance)
    EXPECT_GE(cyan, (long)(px(bar.w, sx) - 2 * tol) * (px(bar.h, sy) - 2 * tol));
    EXPECT_GE(black, (long)(px(column.w, sx) - 2 * tol) * (px(column.h, sy) - 2 * tol));
}

} // namespace
} // namespace qf_test
