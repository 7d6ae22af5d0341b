// Tests of the print job and its page source: the answers without a job or cache, a
// composer started without configuration, the render formats of the colour models, EPS
// converted into a new PDF, and the page source's levels rendered through the print job.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "composer/sources/qt_app.h"
#include "composer/sources/synthetic_renderer.h"
#include "job/qffilter_args.h"
#include "prefs/prefs_class.h"
#include "sources/printjob.h"
#include "sources/printjobSource.h"
#include "spool/spoolsystem_class.h"

namespace {

// Resolutions of the complete pages handed to a page callback.
struct delivered {
    std::vector<int32_t> resolutions;
    // Static, so that it can be passed as a plain function pointer; the delivered object comes
    // back through user. Reports below 100 percent or without a record add nothing, and user is
    // not touched then.
    static int32_t call(int32_t, int32_t percent, void *user, void *record)
    {
        if (record && percent == 100)
            static_cast<delivered *>(user)->resolutions.push_back(
                static_cast<preview_page_record *>(record)->resolution);
        return 0;
    }
};

// The private environment, a spool system without print server and the offscreen Qt.
class printjob_test : public qf_test::env_test {
protected:
    static spoolsystem_class *no_spool(int) { return new spoolsystem_class(); }
    void SetUp() override
    {
        env_test::SetUp();
        ASSERT_EQ("", qf_test::copy_bundled_share(env_));
        // The factory belongs to the class and not to one test, so it is set before a test creates
        // its job and taken back in TearDown.
        spoolsystem_class::set_factory(no_spool);
        qf_test::qt_app();
    }
    void TearDown() override
    {
        spoolsystem_class::set_factory(nullptr);
        env_test::TearDown();
    }
};

// The printjob is constructed but never initialised. Counts and rendering then answer -1, pointers
// are null and the profile path is an empty string. A page source without a job differs: it acts
// as an empty document, so rendering succeeds with 0 and delivers no page.
TEST_F(printjob_test, WithoutEngineOrCacheEveryAnswerIsEmpty)
{
    printjob job;
    EXPECT_EQ(-1, job.get_page_count());
    EXPECT_EQ(0, job.get_colour_warning());
    EXPECT_EQ(nullptr, job.get_page_info());
    EXPECT_EQ(nullptr, job.get_preview(nullptr));
    EXPECT_EQ(nullptr, job.get_job_options());
    EXPECT_EQ(-1, job.create_all_previews(30, nullptr, nullptr));
    EXPECT_EQ(-1, job.create_preview(0, 0, 30, nullptr, nullptr));
    EXPECT_STREQ("", job.get_cmyk_profile_path());
    EXPECT_STREQ("ERROR:\nPrint job failed", printjob::get_error_text());

    printjobSource source(nullptr);
    // The null user pointer works only because no complete page is delivered; delivered::call
    // would otherwise write through it.
    EXPECT_EQ(0, source.render_all_pages(false, delivered::call, nullptr));
    EXPECT_EQ(0, source.page_count());
    EXPECT_EQ(nullptr, source.get_preview(nullptr));
    EXPECT_EQ(nullptr, source.get_geometry(0));
}

TEST_F(printjob_test, WithoutConfigurationThePrefsStartStopsAtOnce)
{
    prefs_class *store = prefs_class::create();
    ASSERT_NE(nullptr, store);
    ASSERT_EQ(0, store->open(1, 0, 0));
    // The precondition of the test: the newly opened store holds no configuration.
    ASSERT_EQ(0, store->get_num_configs());
    {
        // The inner block destroys the job before the store it was initialised from is closed and
        // destroyed.
        printjob job;
        EXPECT_EQ(QF_NO_CONFIG, job.init_from_prefs(store));
        // No preview page size: the source shows no print-job pages.
        ASSERT_NE(nullptr, job.get_page_info());
        EXPECT_EQ(0, job.get_page_info()->level_count);
    }
    store->close();
    prefs_class::destroy(store);
}

// Each row gives a model with its format at 8 and at 16 bits. GREY changes from 1 to 2 with the
// depth, BW stays 0 at both, and GREYPHOTO gets the same formats as RGB, not those of GREY.
TEST_F(printjob_test, RenderFormatsOfTheColourModels)
{
    struct format_case {
        const char *model;
        int format8, format16;
    } cases[] = {{"BW", 0, 0}, {"GREY", 1, 2}, {"CMYK", 5, 6}, {"RGB", 3, 4}, {"GREYPHOTO", 3, 4}};
    for (const format_case &c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(c.format8, qffilter_render_format(c.model, 8));
        EXPECT_EQ(c.format16, qffilter_render_format(c.model, 16));
    }
}

TEST_F(printjob_test, EpsBecomesANewPdfOfItsBoundingBox)
{
    qf_test::scoped_env path{"PATH"};
    // The shell started by popen below looks for mutool along this path.
    path.set(qf_test::gsmorv_search_path().c_str());
    const std::string eps = env_->path("drawing.eps"), pdf = env_->path("drawing.pdf");
    // The rectangle covers 10 to 190 by 10 to 90, leaving a margin inside the 200 by 100 bounding
    // box. A page cut to the drawing would therefore not show the size expected below.
    ASSERT_TRUE(qf_test::write_file(eps, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n"
                                         "0 0 1 setrgbcolor 10 10 180 80 rectfill showpage\n"));
    ASSERT_EQ(0, printjob::convert_eps_to_pdf(eps.c_str(), pdf.c_str()));
    struct stat st;
    ASSERT_EQ(0, stat(pdf.c_str(), &st));
    // Only the owner may read or write the result; the mask removes the file type bits from
    // st_mode.
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    std::string info;
    // If popen fails, info stays empty and the search for the page box reports it.
    if (FILE *p = popen(("mutool info '" + pdf + "' 2>&1").c_str(), "r")) {
        char buf[512];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            info.append(buf, n);
        pclose(p);
    }
    EXPECT_NE(std::string::npos, info.find("[ 0 0 200 100 ]")) << info;
    // A destination that exists already (a link someone placed there) is never written.
    const std::string target = env_->path("victim.txt"), link = env_->path("link.pdf");
    ASSERT_TRUE(qf_test::write_file(target, "keep"));
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    EXPECT_EQ(QF_EXISTS, printjob::convert_eps_to_pdf(eps.c_str(), link.c_str()));
    // The refusal alone is not enough: the file behind the link must still hold its old text.
    EXPECT_EQ("keep", qf_test::read_file(target));
    // The same holds for a regular file, here the PDF made by the first conversion.
    EXPECT_EQ(QF_EXISTS, printjob::convert_eps_to_pdf(eps.c_str(), pdf.c_str()));
}

TEST_F(printjob_test, TheSourceRendersTheBaseOrTheHighestLevel)
{
    prefs_class *store = prefs_class::create();
    ASSERT_NE(nullptr, store);
    ASSERT_EQ(0, store->open(1, 0, 0));
    // Declared outside the block because the cache receives its address and must not outlive it.
    qf_test::synthetic_document doc;
    {
        printjob job;
        // QF_NO_CONFIG is the expected start here. The job still has a cache, which the test then
        // sets up by hand with the synthetic renderer.
        ASSERT_EQ(QF_NO_CONFIG, job.init_from_prefs(store));
        qfpreview_class *cache = job.get_cache();
        ASSERT_EQ(0, cache->init());
        cache->set_renderer_factory(qf_test::make_synthetic, &doc);
        cache->set_document_path(env_->path("job.ps").c_str());
        // A4 in thousandths of an inch, 8.268 by 11.693.
        ASSERT_EQ(0, cache->set_page_size(8268, 11693));
        printjobSource source(&job);
        // Compares addresses: the source hands out the cache's own geometry, even for index 3 of a
        // document with two pages.
        ASSERT_EQ(&cache->get_geometry(), source.get_geometry(3));
        // Four levels, each twice the resolution of the one before, from 30 up to 240.
        ASSERT_EQ((std::vector<int32_t>{30, 60, 120, 240}),
                  std::vector<int32_t>(source.get_geometry(0)->resolutions,
                                       source.get_geometry(0)->resolutions + 4));
        delivered base, high;
        EXPECT_EQ(0, source.render_all_pages(false, delivered::call, &base));
        // Two pages at the base level give one complete record each, both at 30.
        EXPECT_EQ((std::vector<int32_t>{30, 30}), base.resolutions);
        EXPECT_EQ(2, source.page_count());
        EXPECT_EQ(0, source.render_all_pages(true, delivered::call, &high));
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(high.resolutions.empty());
        for (int32_t r : high.resolutions)
            EXPECT_EQ(240, r);
    }
    store->close();
    prefs_class::destroy(store);
}

} // namespace
