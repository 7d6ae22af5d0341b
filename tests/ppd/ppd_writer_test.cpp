// PPD writer: the files written for the bundled printers, checked with cupstestppd and libcups,
// the header, labels and page sizes, and the failures of a write.
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "ppd/ppd_test_util.h"
#include "ppd/ppdfile_class.h"
#include "support/support.h"

namespace {

using qf_test::line_with;
using qf_test::lines_with;

// A test environment with the bundled driver data, in the language given, and a writer.
class ppd_writer : public ::testing::Test {
protected:
    void start(const char *language)
    {
        language_.set(language);
        env_ = new qf_test::env();
        ASSERT_EQ("", qf_test::copy_bundled_share(env_));
        writer = new ppdfile_class();
        ASSERT_NE(nullptr, writer);
    }
    void SetUp() override { start("en"); }
    void TearDown() override
    {
        delete writer;
        delete env_;
    }
    // Writes the PPD of a driver to a file of the environment and returns its path.
    std::string write(const char *driver, int raster = 0, int *result = nullptr)
    {
        std::string path = env_->path(std::string(driver) + ".ppd");
        int r = writer->write_driver_ppd(driver, path.c_str(), raster);
        if (result)
            *result = r;
        else
            EXPECT_EQ(0, r) << driver << "\n" << env_->log();
        return path;
    }

    qf_test::scoped_env language_{"LANGUAGE"};
    qf_test::env *env_ = nullptr;
    ppdfile_class *writer = nullptr;
};

const char *const bundled[] = {"Image_File", "Epson_PhotoStudio_6C", "HP_InkDesk_D500",
                               "HP_LaserDesk_M100", "Acme_LabJet_L2"};

// Every option's default is one of its choices, and the defaults conflict with nothing.
void check_with_libcups(const std::string &path, const char *driver)
{
    ppd_file_t *ppd = ppdOpenFile(path.c_str());
    ASSERT_NE(nullptr, ppd) << driver << ": " << ppdErrorString(ppdLastError(nullptr));
    ppdMarkDefaults(ppd);
    EXPECT_EQ(0, ppdConflicts(ppd)) << driver;
    for (int g = 0; g < ppd->num_groups; g++) {
        ppd_group_t *group = &ppd->groups[g];
        for (int o = 0; o < group->num_options; o++) {
            ppd_option_t *option = &group->options[o];
            EXPECT_NE(nullptr, ppdFindChoice(option, option->defchoice))
                << driver << " " << option->keyword << " default " << option->defchoice;
        }
    }
    ppd_attr_t *nick = ppdFindAttr(ppd, "NickName", nullptr);
    ASSERT_NE(nullptr, nick);
    EXPECT_EQ(std::string(driver) + " Quillforge", nick->value);
    ppdClose(ppd);
}

TEST_F(ppd_writer, BundledPrintersPassCupstestppdAndOpenWithLibcups)
{
    for (const char *language : {"en", "de"}) {
        TearDown();
        start(language);
        for (const char *driver : bundled) {
            for (int raster : {0, 1}) {
                SCOPED_TRACE(std::string(driver) + " " + language + " raster " +
                             std::to_string(raster));
                std::string path = write(driver, raster);
                std::string report;
                EXPECT_EQ(0, qf_test::cupstestppd(path, &report)) << report;
                check_with_libcups(path, driver);
                char name[128];
                ASSERT_EQ(0, ppdfile_class::read_driver_name(path.c_str(), name, sizeof(name)));
                EXPECT_STREQ(driver, name);
            }
        }
    }
}

// A description with the most page sizes it may hold (80) has every one of them in its PPD.
TEST_F(ppd_writer, AFullListOfPageSizesIsWrittenWhole)
{
    const std::string qfp = env_->path("share/printers/Image_TIFF.qfp");
    std::string text = qf_test::read_file(qfp);
    ASSERT_NE(text.find("[Size2]"), std::string::npos);
    // Sizes 0 (custom), 1 (A4) and 2 (Letter) are there; 3 to 79 are added.
    for (int n = 3; n < QF_DESC_MAX_PAGESIZES; n++)
        text += "\n[Size" + std::to_string(n) + "]\nName=Card " + std::to_string(n) +
                "\nSize=" + std::to_string(3000 + 10 * n) + ",5000\nMargins=0,0,0,0\n"
                "Param=0,0,0,0\n";
    ASSERT_TRUE(qf_test::write_file(qfp, text));
    std::string path = write("Image_TIFF");
    std::string ppd = qf_test::read_file(path);
    int sizes = 0;
    for (size_t at = ppd.find("\n*PageSize "); at != std::string::npos;
         at = ppd.find("\n*PageSize ", at + 1))
        sizes++;
    EXPECT_EQ(sizes, QF_DESC_MAX_PAGESIZES - 1);  // all but the custom size
    EXPECT_NE(ppd.find("*PageSize Card79/"), std::string::npos);
    std::string report;
    EXPECT_EQ(0, qf_test::cupstestppd(path, &report)) << report;
}

} // namespace

#pragma GCC diagnostic pop
