// Tests of the PDF source as the reader threads use it: a document's pages delivered as
// thumbnails on white paper (against pdftoppm), the page range and the callback's answer, the
// sizes of its pictures, and a tile at the highest level against mutool.
#include <QFileInfo>
#include <QImage>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "common/test_env.h"
#include "composer/sources/qt_app.h"
#include "job/raster_fixture.h"
#include "sources/PDFSource.h"

namespace {

// Page 1: A4 with a red block; 2: 4 x 6 inch with a grey disc; 3: A4 with a blue block.
const char *const pages_ps = R"(%!PS
<< /PageSize [595.28 841.89] >> setpagedevice
1 0 0 setrgbcolor 100 200 300 400 rectfill showpage
<< /PageSize [288 432] >> setpagedevice
0.3 setgray 144 216 moveto 144 216 100 0 360 arc fill showpage
<< /PageSize [595.28 841.89] >> setpagedevice
0 0 1 setrgbcolor 50 50 200 200 rectfill showpage
)";

// What the page callback was handed: page words and copies of the pictures.
struct delivery {
    std::vector<int32_t> words;
    std::vector<QImage> images;
    std::vector<int32_t> modes;
    int32_t answer_at = -1;   // the delivery whose answer is 2
    static int32_t call(int32_t word, int32_t percent, void *user, void *record)
    {
        delivery *d = static_cast<delivery *>(user);
        const source_bitmap *b = static_cast<const source_bitmap *>(record);
        if (percent != 100 || !b || !b->image)
            return 0;
        d->words.push_back(word);
        d->images.push_back(b->image->copy());
        d->modes.push_back(b->mode_flags);
        return (int32_t)d->words.size() - 1 == d->answer_at ? 2 : 0;
    }
};

class pdf_source_test : public qf_test::raster_test {
protected:
    void SetUp() override
    {
        raster_test::SetUp();
        qf_test::qt_app();
        cache_ = work("cache");
        mkdir(cache_.c_str(), 0700);
        qf_test::write_file(work("pages.ps"), pages_ps);
        ASSERT_EQ(sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=pages.pdf "
                     "pages.ps"),
                  0);
        source_.reset(new PDFSource(nullptr, cache_.c_str()));
        EXPECT_EQ(source_->render_all_pages(false, delivery::call, &seen_), 1);
    }
    void TearDown() override
    {
        source_.reset();
        raster_test::TearDown();
    }

    int open_pages(int mode = 0)
    {
        return source_->slot_open_document(QString::fromStdString(work("pages.pdf")), nullptr,
                                           nullptr, mode, &doc_, nullptr);
    }

    std::string cache_;
    std::unique_ptr<PDFSource> source_;
    pdf_document *doc_ = nullptr;
    delivery seen_;
};

TEST_F(pdf_source_test, PagesArriveAsThumbnailsOnWhitePaper)
{
    ASSERT_EQ(open_pages(), 0) << env_->log();
    doc_->option_flags = 4;
    // firstPage 0 starts at the first page; a lastPage past the count stops at the last.
    ASSERT_EQ(source_->slot_read_pdf_document(1, 0, 99), 0);
    ASSERT_EQ(seen_.words.size(), 3u);
    EXPECT_EQ(source_->page_count(), 0);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen_.words[(size_t)i], i | 0x10000);
        EXPECT_EQ(seen_.modes[(size_t)i] & 4, 4);
        const source_image *image = source_->image_at(i);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->document, doc_);
    }
    // The A4 page: 300 dpi doubled at the highest level.
    const source_image *a4 = source_->image_at(0);
    EXPECT_EQ(a4->full_width, 4960);
    EXPECT_EQ(a4->full_height, 7014);
    EXPECT_NEAR(a4->native_physical_width, 826.8, 0.05);
    EXPECT_NEAR(a4->native_physical_height, 1169.3, 0.05);
    // Each thumbnail against pdftoppm scaled to the same size: paper white where nothing is
    // drawn, the page's colours elsewhere.
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const QImage &t = seen_.images[(size_t)i];
        ASSERT_FALSE(t.isNull());
        ASSERT_EQ(sh("pdftoppm -f " + std::to_string(i + 1) + " -l " + std::to_string(i + 1) +
                     " -scale-to-x " + std::to_string(t.width()) + " -scale-to-y " +
                     std::to_string(t.height()) + " -singlefile -png pages.pdf ref"),
                  0);
        QImage ref(QString::fromStdString(work("ref.png")));
        ASSERT_EQ(ref.size(), t.size());
        int64_t total = 0, far = 0;
        for (int y = 0; y < t.height(); y++)
            for (int x = 0; x < t.width(); x++) {
                const QRgb a = t.pixel(x, y), b = ref.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                total += d;
                far += d > 64;
            }
        const int64_t pixels = (int64_t)t.width() * t.height();
        EXPECT_LT(total / pixels, 3);
        EXPECT_LT(far * 100, pixels);   // only edges differ much
        EXPECT_EQ(qRed(t.pixel(0, 0)), 255);
        EXPECT_EQ(qGreen(t.pixel(0, 0)), 255);
        EXPECT_EQ(qBlue(t.pixel(0, 0)), 255);
    }
}

TEST_F(pdf_source_test, PageRangeDocumentIdsAndTheCallbacksAnswer)
{
    ASSERT_EQ(open_pages(), 0);
    struct range_case {
        int doc, first, last, answer_at;
        int result;
        size_t delivered;
    } cases[] = {
        {0, 1, 3, -1, -1, 0},   // no document 0
        {2, 1, 3, -1, -1, 0},   // nor 2
        {1, 2, 2, -1, 0, 1},    // page 2 alone
        {1, 1, 3, 1, 2, 2},     // an answer of 2 ends the reading after the second page
    };
    for (const range_case &c : cases) {
        SCOPED_TRACE(&c - cases);
        seen_ = delivery();
        seen_.answer_at = c.answer_at;
        EXPECT_EQ(source_->slot_read_pdf_document(c.doc, c.first, c.last), c.result);
        EXPECT_EQ(seen_.words.size(), c.delivered);
    }
}

TEST_F(pdf_source_test, ATileAtTheHighestLevelMatchesMutool)
{
    ASSERT_EQ(open_pages(), 0);
    ASSERT_EQ(source_->slot_read_pdf_document(1, 2, 2), 0);
    const source_image *image = source_->image_at(0);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->full_width, 2400);   // 4 inch at 600 dpi
    const preview_geometry *g = source_->get_geometry(0);
    ASSERT_NE(g, nullptr);
    const int32_t top = g->resolutions[g->level_count - 1];
    // The thumbnail kept the document's rasterizer; a tile releases it.
    EXPECT_NE(doc_->rasterizer, nullptr);
    seen_ = delivery();
    ASSERT_EQ(source_->render_tile(0, 0, top, delivery::call, &seen_), 0);
    EXPECT_EQ(doc_->rasterizer, nullptr);
    ASSERT_EQ(seen_.images.size(), 1u);
    const QImage &tile = seen_.images[0];
    ASSERT_EQ(tile.width(), 2400);
    ASSERT_EQ(sh("mutool draw -q -c rgb -o m.ppm -w 2400 pages.pdf 2 2>/dev/null"), 0);
    QImage ref(QString::fromStdString(work("m.ppm")));
    ASSERT_GE(ref.height(), tile.height());
    int worst = 0;
    for (int y = 0; y < tile.height(); y += 7)
        for (int x = 0; x < tile.width(); x++) {
            const QRgb a = tile.pixel(x, y), b = ref.pixel(x, y);
            ASSERT_EQ(qAlpha(a), 255);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 3);
}

TEST_F(pdf_source_test, AConvertedEpsShowsTheNameItWasAddedUnder)
{
    ASSERT_TRUE(qf_test::write_file(work("Logo.EPS"), "%!PS-Adobe-3.0 EPSF-3.0\n"
                                                      "%%BoundingBox: 0 0 144 72\n"
                                                      "0 0 1 setrgbcolor 10 10 100 50 rectfill\n"));
    const char *old = std::getenv("PATH");
    qf_test::scoped_env path{"PATH"};
    path.set((std::string(QF_BUILD_DIR) + "/programs/gsmorv:" + (old ? old : "/usr/bin:/bin")).c_str());
    pdf_document *doc = nullptr;
    ASSERT_EQ(source_->slot_open_document(QString::fromStdString(work("Logo.EPS")), nullptr, nullptr,
                                          2, &doc, nullptr),
              0)
        << env_->log();
    EXPECT_EQ(QFileInfo(doc->path).fileName().toStdString(), "Logo_000.pdf");
    EXPECT_EQ(QFileInfo(doc->path).absolutePath().toStdString(), cache_);
    EXPECT_EQ(doc->display_name.toStdString(), "Logo.EPS");
    ASSERT_EQ(source_->slot_read_pdf_document(doc->document_id, 1, 1), 0);
    ASSERT_EQ(seen_.words.size(), 1u);
}

} // namespace
