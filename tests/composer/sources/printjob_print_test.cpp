// The print job of a received job: engine and cache from the job arguments, the preview
// cache's page size from the job, and a layout XML printed into the job's TIFF file (read by
// libtiff's tiffinfo); a layout that fails prints nothing and keeps its XML file.
#include <sys/stat.h>
#include <tiffio.h>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "composer/sources/qt_app.h"
#include "job/job_settings.h"
#include "job/raster_fixture.h"
#include "sources/printjob.h"
#include "sources/printjobSource.h"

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

// True when the first page of the TIFF file has a red pixel at x, y (from the top).
bool red_at(const std::string &path, int x, int y)
{
    TIFF *t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return false;
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> px((size_t)w * h);
    bool red = false;
    if (x >= 0 && y >= 0 && (uint32_t)x < w && (uint32_t)y < h &&
        TIFFReadRGBAImageOriented(t, w, h, px.data(), ORIENTATION_TOPLEFT, 0)) {
        uint32_t p = px[(size_t)y * w + x];
        red = TIFFGetR(p) > 200 && TIFFGetG(p) < 60 && TIFFGetB(p) < 60;
    }
    TIFFClose(t);
    return red;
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
        path_.set(qf_test::gsmorv_search_path().c_str());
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

// Complete pages handed to a page callback.
struct delivered_pages {
    int count = 0;
    static int32_t call(int32_t, int32_t percent, void *user, void *record)
    {
        if (record && percent == 100)
            static_cast<delivered_pages *>(user)->count++;
        return 0;
    }
};

TEST_F(printjob_print_test, EveryJobKindPreviewsAndPrintsIntoTheJobsFile)
{
    // The same 2 x 2 inch page as PostScript (Ghostscript child), as PDF (the PDF layer) and
    // as EPS (Ghostscript child, the figure on the page).
    ASSERT_EQ(0, sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=job.pdf job.ps"));
    ASSERT_TRUE(qf_test::write_file(work("job.eps"),
                                    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 144 144\n"
                                    "1 0 0 setrgbcolor 20 30 50 60 rectfill showpage\n"));
    for (const char *kind : {"ps", "pdf", "eps"}) {
        SCOPED_TRACE(kind);
        job_ = work(std::string("job.") + kind);
        out_ = work(std::string("out-") + kind + ".tif");
        args_.psfile = job_.c_str();
        args_.output_file = out_.c_str();
        printjob job;
        ASSERT_EQ(0, job.init_from_job(&args_)) << env_->log();
        ASSERT_NE(nullptr, job.get_job_options());
        // The preview cache takes the job's page size: 2 inches at 30 dpi at the base level.
        ASSERT_NE(nullptr, job.get_page_info());
        EXPECT_EQ(30, job.get_page_info()->resolutions[0]);
        printjobSource source(&job);
        delivered_pages base;
        EXPECT_EQ(0, source.render_all_pages(false, delivered_pages::call, &base)) << env_->log();
        EXPECT_EQ(1, base.count);
        EXPECT_EQ(1, source.page_count());

        int jobid = -1;
        ASSERT_EQ(0, job.print_setup_job(&args_, &jobid));
        const std::string xml = work("layout.xml");
        ASSERT_TRUE(qf_test::write_file(xml, one_page_xml()));
        int r = job.print_layout(xml.c_str(), nullptr, nullptr);
        EXPECT_TRUE(r == 0 || r == QF_NO_MORE_PAGES) << r;
        EXPECT_FALSE(exists(xml));
        ASSERT_TRUE(exists(out_));
        const std::string info_cmd = "tiffinfo '" + out_ + "' > tiffinfo.txt 2>&1";
        EXPECT_EQ(0, sh(info_cmd));
        const std::string info = qf_test::read_file(work("tiffinfo.txt"));
        EXPECT_NE(std::string::npos, info.find("Image Width: 300 Image Length: 300")) << info;
        // The red box is on the printed page, where the job has it.
        EXPECT_TRUE(red_at(out_, 94, 175)) << env_->log();
        EXPECT_FALSE(red_at(out_, 10, 10));
    }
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
