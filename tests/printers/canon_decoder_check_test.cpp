// The Canon test decoder checked on another driver's Canon output: Gutenprint's CUPS filter
// prints a Ghostscript CUPS raster page of two rectangles; every byte must decode and the
// dots of every head must fall on the rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "common/cupsd_harness.h"
#include "common/test_env.h"
#include "printers/canon_decoder.h"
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

// A dot position of one head.
struct dot {
    int x, y;
};

// The dots of each head (K, C, M, Y) and the resolution, from a decoded stream.
struct printed_page {
    int xdpi = 0, ydpi = 0;
    std::vector<dot> dots[4];
    std::string error;
};

// Entries of the raster format command per ink, in its order: bits | flags, two level bytes.
printed_page dots_of(const canon_stream &s)
{
    printed_page p;
    int bits[4] = {1, 1, 1, 1};
    bool packed[4] = {};
    for (const canon_command &c : s.commands) {
        const std::string &d = c.data;
        if (c.letter == 'd' && d.size() >= 4) {
            p.ydpi = ((uint8_t)d[0] << 8) | (uint8_t)d[1];
            p.xdpi = ((uint8_t)d[2] << 8) | (uint8_t)d[3];
        } else if (c.letter == 't' && d.size() == 3) {
            std::fill(bits, bits + 4, (uint8_t)d[0] & 0x1F);
        } else if (c.letter == 't' && d.size() >= 15) {
            // Cyan, magenta, yellow, black.
            static const int ink_of_entry[4] = {1, 2, 3, 0};
            for (int e = 0; e < 4; e++) {
                uint8_t b = (uint8_t)d[3 + 3 * e];
                bits[ink_of_entry[e]] = b & 0x1F;
                packed[ink_of_entry[e]] = (b & 0x20) != 0;
            }
        }
    }
    const std::string letters = "KCMY";
    for (const auto &head : s.rows) {
        size_t ink = letters.find((char)head.first);
        if (ink == std::string::npos) {
            p.error = std::string("rows of an unknown head ") + (char)head.first;
            return p;
        }
        int b = bits[ink];
        if (b != 1 && !(b == 2 && packed[ink])) {
            p.error = "head " + letters.substr(ink, 1) + " has a format of " + std::to_string(b) +
                      " bits the check does not read";
            return p;
        }
        for (const auto &row : head.second) {
            std::string line = b == 1 ? row.second
                                      : unpack_five(row.second, (int)(row.second.size() * 10 + 7) / 8);
            int per_byte = 8 / b;
            for (size_t i = 0; i < line.size(); i++)
                for (int k = 0; k < per_byte; k++) {
                    int v = ((uint8_t)line[i] >> (8 - b * (k + 1))) & ((1 << b) - 1);
                    if (v)
                        p.dots[ink].push_back({(int)i * per_byte + k, row.first});
                }
        }
    }
    return p;
}

class canon_decoder_check : public env_test {};

TEST_F(canon_decoder_check, DotsOfGutenprintCanonPagesFallOnTheShapes)
{
    std::string driver = first_match("/usr/lib/cups/driver/gutenprint.*");
    std::string filter = first_match("/usr/lib/cups/filter/rastertogutenprint.*");
    if (driver.empty() || filter.empty())
        GTEST_SKIP() << "printer-driver-gutenprint is not installed (scripts/install-deps.sh "
                        "installs it): no other Canon driver output to check the decoder on";
    std::string ps = env_->path("shape.ps"), raster = env_->path("page.ras");
    ASSERT_TRUE(write_file(ps, shape_page));
    int status = run_quiet({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=cups",
                            "-r150", "-dcupsColorSpace=1", "-dcupsBitsPerColor=8",
                            "-sOutputFile=" + raster, ps});
    if (status != 0)
        GTEST_SKIP() << "Ghostscript with its cups device is not installed";

    // Gutenprint's names of a line-by-line model and of two multi-raster models, with their
    // heads in the order K C M Y and C M Y K.
    const char *models[] = {"bjc-3000", "bjc-s600", "bjc-PIXMA-iP4500"};
    for (const char *model : models) {
        SCOPED_TRACE(model);
        std::string ppd_text, stream;
        ASSERT_EQ(run_program({driver, "cat",
                               driver.substr(driver.rfind('/') + 1) + "://" + model +
                                   "/expert"},
                              &ppd_text),
                  0);
        std::string ppd = env_->path(std::string(model) + ".ppd");
        ASSERT_TRUE(write_file(ppd, ppd_text));
        ASSERT_EQ(run_quiet({"env", "PPD=" + ppd, filter, "1", "user", "shape", "1",
                             "PageSize=A7 StpiShrinkOutput=Crop", raster},
                            &stream),
                  0);

        canon_stream s = decode_canon(stream);
        ASSERT_EQ(s.error, "");
        EXPECT_EQ(s.pages, 1);
        EXPECT_EQ(s.form_feeds, 1);
        printed_page p = dots_of(s);
        ASSERT_EQ(p.error, "");
        ASSERT_GT(p.xdpi, 0);
        ASSERT_GT(p.ydpi, 0);

        // The page sits on the paper shifted by the printer's left margin: the offset comes
        // from the top left corner of all dots, where the cyan bar starts.
        int min_x = INT_MAX, min_y = INT_MAX;
        for (const auto &head : p.dots)
            for (const dot &d : head) {
                min_x = std::min(min_x, d.x);
                min_y = std::min(min_y, d.y);
            }
        ASSERT_NE(min_x, INT_MAX) << "no dots printed";
        int off_x = (int)(cyan_bar.x * p.xdpi / 72) - min_x;
        int off_y = (int)(cyan_bar.y * p.ydpi / 72) - min_y;
        // Three pixels of the 150 dpi page: the edge pixels Ghostscript fills, the filter's
        // scaling to the printer's resolution and the offset's own error.
        int tol_x = (3 * p.xdpi + 149) / 150, tol_y = (3 * p.ydpi + 149) / 150;
        // Rows count from the top of the paper; columns from the printable area, at most a
        // sixth of an inch in.
        EXPECT_LE(std::abs(off_y), tol_y);
        EXPECT_GE(off_x, -tol_x);
        EXPECT_LE(off_x, p.xdpi / 6);
        auto inside = [&](const rect &r, const dot &d, int grow_x, int grow_y) {
            int x = d.x + off_x, y = d.y + off_y;
            return x >= (int)(r.x * p.xdpi / 72) - grow_x &&
                   x < (int)((r.x + r.w) * p.xdpi / 72) + grow_x &&
                   y >= (int)(r.y * p.ydpi / 72) - grow_y &&
                   y < (int)((r.y + r.h) * p.ydpi / 72) + grow_y;
        };
        const char letters[] = "KCMY";
        for (int ink = 0; ink < 4; ink++) {
            int stray = 0;
            for (const dot &d : p.dots[ink])
                if (!inside(cyan_bar, d, tol_x, tol_y) && !inside(black_column, d, tol_x, tol_y))
                    stray++;
            EXPECT_EQ(stray, 0) << letters[ink] << " dots off the shapes";
        }
        // Black covers its column and cyan its bar, away from the edges.
        struct cover {
            int ink;
            rect r;
        } covers[] = {{0, black_column}, {1, cyan_bar}};
        for (const cover &cv : covers) {
            int w = (int)(cv.r.w * p.xdpi / 72) - 2 * tol_x;
            int h = (int)(cv.r.h * p.ydpi / 72) - 2 * tol_y;
            std::vector<char> hit((size_t)w * h, 0);
            int x0 = (int)(cv.r.x * p.xdpi / 72) + tol_x, y0 = (int)(cv.r.y * p.ydpi / 72) + tol_y;
            for (const dot &d : p.dots[cv.ink]) {
                int x = d.x + off_x - x0, y = d.y + off_y - y0;
                if (x >= 0 && x < w && y >= 0 && y < h)
                    hit[(size_t)y * w + x] = 1;
            }
            long n = std::count(hit.begin(), hit.end(), 1);
            EXPECT_GE(n * 10, (long)hit.size() * 9)
                << letters[cv.ink] << " covers " << n << " of " << hit.size();
        }
    }
}

} // namespace
} // namespace qf_test
