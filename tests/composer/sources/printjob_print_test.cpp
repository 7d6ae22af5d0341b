// The print job of a received job: engine and cache from the job arguments, the preview
// cache's page size from the job, and a layout XML printed into the job's TIFF file (read by
// libtiff's tiffinfo); a layout that fails prints nothing and keeps its XML file.
#include <sys/stat.h>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "composer/sources/qt_app.h"
#include "job/job_settings.h"
#include "job/raster_fixture.h"
#include "sources/printjob.h"

namespace {

const std::string tiff_ppd = std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd";

// One 2 x 2 inch page (1/100 inch) filled by source page 0.
std::string one_page_xml()
{
    return "<?xml version=\"1.0\"?>\n<dokument version=\"1.0\">\n<Page>\n"
           "<PaperDimensions><width>200</width><height>200</height><top>0</top><left>0</left>"
           "<right>0</right><bottom>0</bottom></PaperDimensions>\n"
           "<PageElement><SourcePage>0</SourcePage><ImageDimensions><Basewidth>200</Basewidth>"
           "<Baseheight>200</Baseheight><Width>200</Width><Height>200</Height><XPos>0</XPos>"
           "<YPos>0</YPos><Rotation>0</Rotation></ImageDimensions></PageElement>\n"
           "</Page>\n</dokument>\n";
}

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class printjob_print_test : public qf_test::raster_test {
protected:
    void SetUp() override
    {
        raster_test::SetUp();
        ASSERT_EQ("", qf_test::copy_bundled_share(env_));
        qf_test::qt_app();
        const char *old = std::getenv("PATH");
        path_.set((std::string(QF_BUILD_DIR) + "/programs/gsmorv:" + (old ? old : "/usr/bin:/bin")).c_str());
        ASSERT_TRUE(qf_test::install_test_profiles(work("share/profiles")));
        ASSERT_TRUE(qf_test::write_file(work("job.ps"),
                                        "%!PS\n<< /PageSize [144 144] >> setpagedevice\n"
                                        "1 0 0 setrgbcolor 20 30 50 60 rectfill showpage\n"));
        std::memset(&args_, 0, sizeof args_);
        job_ = work("job.ps");
        out_ = work("out.tif");
        args_.printer = "Image_TIFF";
        args_.jobname = "composer test";
        args_.user = "alice";
        args_.ppdfile = tiff_ppd.c_str();
        args_.psfile = job_.c_str();
        args_.options = "PageSize=Custom.2x2in Resolution=150x150dpi";
        args_.output_file = out_.c_str();
        args_.output_mode = QFOUT_FILE;
        args_.outsocket = -1;
        args_.jobid = 5;
        args_.copies = 1;
    }
    qf_test::scoped_env path_{"PATH"};
    qffilter_args args_;
    std::string job_, out_;
};

TEST_F(printjob_print_test, ALayoutPrintsIntoTheJobsFile)
{
    printjob job;
    ASSERT_EQ(0, job.init_from_job(&args_)) << env_->log();
    ASSERT_NE(nullptr, job.get_job_options());
    // The preview cache takes the job's page size: 2 inches at 30 dpi at the base level.
    ASSERT_NE(nullptr, job.get_page_info());
    EXPECT_EQ(30, job.get_page_info()->resolutions[0]);
    int jobid = -1;
    ASSERT_EQ(0, job.print_setup_job(&args_, &jobid));
    const std::string xml = work("layout.xml");
    ASSERT_TRUE(qf_test::write_file(xml, one_page_xml()));
    int r = job.print_layout(xml.c_str(), nullptr, nullptr);
    EXPECT_TRUE(r == 0 || r == QF_NO_MORE_PAGES) << r;
    EXPECT_FALSE(exists(xml));
    ASSERT_TRUE(exists(out_));
    EXPECT_EQ(0, sh("tiffinfo out.tif > tiffinfo.txt 2>&1"));
    EXPECT_NE(std::string::npos, qf_test::read_file(work("tiffinfo.txt")).find("Image Width: 300"))
        << qf_test::read_file(work("tiffinfo.txt"));
}

TEST_F(printjob_print_test, AFailedLayoutPrintsNothingAndKeepsItsXml)
{
    printjob job;
    ASSERT_EQ(0, job.init_from_job(&args_));
    int jobid = -1;
    ASSERT_EQ(0, job.print_setup_job(&args_, &jobid));
    const std::string xml = work("layout.xml");
    ASSERT_TRUE(qf_test::write_file(xml, "<dokument><Page></dokument>"));
    EXPECT_EQ(QF_NOT_OPENED, job.print_layout(xml.c_str(), nullptr, nullptr));
    EXPECT_TRUE(exists(xml));
    EXPECT_FALSE(exists(out_));
}

TEST_F(printjob_print_test, AJobThatCannotStartIsAGeneralFailure)
{
    args_.ppdfile = "/nonexistent/none.ppd";
    args_.psfile = "/nonexistent/none.ps";
    printjob job;
    EXPECT_EQ(QF_FAILED, job.init_from_job(&args_));
}

} // namespace
