// The PCL test decoder checked on another program's PCL: netpbm's pbmtolj writes a PBM page
// with methods 0, 2 and 3; every byte must decode and the page must come back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/cupsd_harness.h"
#include "common/test_env.h"
#include "printers/pcl_decoder.h"

namespace qf_test {
namespace {

class pcl_decoder_check : public env_test {};

TEST_F(pcl_decoder_check, RebuildsPagesOfPbmtolj)
{
    const int width = 203, height = 40, bytes = (width + 7) / 8;
    std::mt19937 rng(5);
    std::vector<std::string> rows;
    for (int y = 0; y < height; y++) {
        std::string row(size_t(bytes), '\0');
        for (int x = 0; x < width; x++) {
            // Bands of blank, sparse, dense and repeated rows, so every method gets used.
            int kind = y / 10;
            bool on = kind == 0 ? false : kind == 1 ? rng() % 20 == 0 : kind == 2 ? rng() % 2 == 0
                                                                                : (x / 8) % 3 == 0;
            if (on)
                row[size_t(x / 8)] = char(row[size_t(x / 8)] | (0x80 >> (x % 8)));
        }
        rows.push_back(row);
    }
    std::string pbm = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    for (const std::string &r : rows)
        pbm += r;
    std::string path = env_->path("page.pbm");
    ASSERT_TRUE(write_file(path, pbm));
    for (const char *flag : {"-packbits", "-delta", "-compress"}) {
        SCOPED_TRACE(flag);
        std::string pcl;
        int status = run_program({"pbmtolj", flag, path}, &pcl);
        if (status < 0)
            GTEST_SKIP() << "pbmtolj (netpbm) is not installed";
        ASSERT_EQ(status, 0);
        pcl_stream s = decode_pcl(pcl);
        ASSERT_EQ(s.error, "");
        ASSERT_EQ(s.pages.size(), 1u);
        const pcl_page &p = s.pages[0];
        // pbmtolj leaves trailing blank rows out.
        ASSERT_LE(p.rows.size(), rows.size());
        for (size_t y = 0; y < rows.size(); y++) {
            std::string got = y < p.rows.size() && !p.rows[y].empty() ? p.rows[y][0] : "";
            got.resize(size_t(bytes), '\0');
            EXPECT_EQ(got, rows[y]) << "row " << y;
        }
    }
}

} // namespace
} // namespace qf_test
