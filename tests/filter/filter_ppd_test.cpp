// The bundled PPDs name our filter entry for the print system's PDF and PostScript, as the PPD
// writer does, and still pass cupstestppd.
#include <gtest/gtest.h>

#include <string>

#include "common/cupsd_harness.h"
#include "common/test_env.h"

namespace qf_test {
namespace {

TEST(filter_ppd, BundledPpdsNameTheFilterEntry)
{
    for (const char *name : {"Image_TIFF.ppd", "Epson_PhotoStudio_6C.ppd"}) {
        SCOPED_TRACE(name);
        std::string path = std::string(QF_BUILD_DIR) + "/data/ppd/" + name;
        std::string ppd = read_file(path);
        for (const char *line :
             {"*cupsFilter2:    \"application/vnd.cups-pdf application/vnd.cups-raw 0 "
              "anytoquillforge\"\n",
              "*cupsFilter2:    \"application/vnd.cups-postscript application/vnd.cups-raw 10 "
              "anytoquillforge\"\n"})
            EXPECT_NE(ppd.find(line), std::string::npos) << line;
        std::string report;
        // The filter programs are checked where they are installed, not here.
        EXPECT_EQ(run_program({"cupstestppd", "-I", "filters", path}, &report), 0) << report;
    }
}

} // namespace
} // namespace qf_test
