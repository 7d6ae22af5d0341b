// The three reader threads with real renders, received by the stand-in window controller: the
// bundled photo PDF as a print job (base pages, higher levels announced, a refined tile, a
// print into the job's TIFF file), a composer without a job that loads a TIFF and a PDF
// document, and a PostScript job of twenty pages through the driver's Ghostscript front end,
// every page in before the end of the pages, and job pages on the paper the document holds
// when they are made.
// Every pixmap that arrives equals its source's own read-back.
#include <QImage>
#include <QPixmap>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <tiffio.h>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "composer/sources/image_fixture.h"
#include "composer/sources/qt_app.h"
#include "composer/sources/sink_main.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "job/raster_fixture.h"
#include "sources/InputThread.h"
#include "sources/PDFSource.h"
#include "sources/gfxFileSource.h"
#include "sources/printjob.h"
#include "sources/printjobSource.h"
#include "support/result_codes.h"

namespace {

const std::string tiff_ppd = std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd";
const std::string photo_pdf = std::string(QF_BUILD_DIR) + "/runtime/share/samples/photo.pdf";

// Generous bounds: the threads are waited for, never timed.
constexpr int wait_ms = 180000;

// A page or tile of the print job's cache read back in the calling thread.
struct read_back {
    explicit read_back(printjob *j) : job(j) {}
    printjob *job;
    std::vector<unsigned char> pixels;
    int32_t width = 0, rows = 0;
    static int32_t call(int32_t, int32_t percent, void *user, preview_page_record *record)
    {
        read_back *r = static_cast<read_back *>(user);
        if (!record || percent != 100)
            return 0;
        preview_bitmap *b = r->job->get_preview(record);
        if (!b)
            return 1;
        r->width = b->width;
        r->rows = b->is_tile ? b->tile_height : b->height;
        for (int32_t y = 0; y < r->rows; ++y)
            r->pixels.insert(r->pixels.end(), b->display + (size_t)y * b->bpl,
                             b->display + (size_t)y * b->bpl + (size_t)b->width * 4);
        r->job->free_preview(b);
        return 1;
    }
};

// Whether an image holds exactly the pixels (blue, green, red, alpha per pixel).
::testing::AssertionResult same_pixels(const QImage &image, const std::vector<unsigned char> &px,
                                       int32_t width, int32_t rows)
{
    const QImage a = image.convertToFormat(QImage::Format_ARGB32);
    if (a.width() != width || a.height() != rows)
        return ::testing::AssertionFailure() << "size " << a.width() << "x" << a.height()
                                             << " against " << width << "x" << rows;
    for (int32_t y = 0; y < rows; ++y)
        if (std::memcmp(a.constScanLine(y), &px[(size_t)y * width * 4], (size_t)width * 4) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_image(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size())
        return ::testing::AssertionFailure() << "size " << x.width() << "x" << x.height()
                                             << " against " << y.width() << "x" << y.height();
    for (int r = 0; r < x.height(); ++r)
        if (std::memcmp(x.constScanLine(r), y.constScanLine(r), (size_t)x.width() * 4) != 0)
            return ::testing::AssertionFailure() << "row " << r << " differs";
    return ::testing::AssertionSuccess();
}

class reader_threads_test : public qf_test::raster_test {
protected:
    void SetUp() override
    {
        raster_test::SetUp();
        ASSERT_EQ("", qf_test::copy_bundled_share(env_));
        qf_test::qt_app();
        path_.set(qf_test::gsmorv_search_path().c_str());
        ASSERT_TRUE(qf_test::install_test_profiles(work("share/profiles")));
        cache_dir_ = work("preview");
        ASSERT_EQ(0, sh("mkdir -p preview"));
        std::memset(&args_, 0, sizeof args_);
        out_ = work("out.tif");
        args_.printer = "Image_TIFF";
        args_.jobname = "reader test";
        args_.user = "alice";
        args_.ppdfile = tiff_ppd.c_str();
        args_.options = "PageSize=A4 Resolution=150x150dpi";
        args_.output_file = out_.c_str();
        args_.output_mode = QFOUT_FILE;
        args_.outsocket = -1;
        args_.jobid = 7;
        args_.copies = 1;
    }
    void TearDown() override
    {
        threads_.clear();   // stop, end and join every thread before the sources go
        sink_.reset();
        for (imageSource *&s : doc_.sources) {
            delete s;
            s = nullptr;
        }
        job_.reset();
        raster_test::TearDown();
    }

    // The received job, its page geometry and paper in the source set, and the three sources.
    void open_job(const std::string &path)
    {
        job_path_ = path;
        args_.psfile = job_path_.c_str();
        job_.reset(new printjob());
        ASSERT_EQ(0, job_->init_from_job(&args_)) << env_->log();
        const preview_geometry *g = job_->get_page_info();
        ASSERT_NE(nullptr, g);
        ASSERT_GE(g->level_count, 2);
        doc_.havePrintJob = true;
        doc_.jobArgs = &args_;
        doc_.jobPageInfo = *g;
        document_paper p;
        const int32_t top = g->resolutions[g->level_count - 1];
        p.paper.width = p.paper.extra[0] = g->width * 1000 / top;
        p.paper.height = p.paper.extra[1] = g->height * 1000 / top;
        doc_.set_paper(p);
        make_sources();
    }
    void make_sources()
    {
        doc_.sources[0] = new printjobSource(job_.get());
        doc_.sources[1] = new gfxFileSource(cache_dir_.c_str());
        doc_.sources[2] = new PDFSource(job_.get(), cache_dir_.c_str());
    }
    // Creates, connects and starts threads of the modes, in that order; made runs between
    // the threads' making and their start.
    void start(std::initializer_list<int32_t> modes, const std::function<void()> &made = nullptr)
    {
        sink_.reset(new Main(&doc_));
        for (int32_t m : modes)
            threads_.emplace_back(new InputThread(&doc_, job_.get(), m));
        InputThread *input = threads_[0]->get_mode() != reader_mode_refine ? threads_[0].get() : nullptr;
        InputThread *hires = nullptr, *refine = nullptr;
        for (size_t i = 1; i < threads_.size(); ++i)
            (threads_[i]->get_mode() == reader_mode_refine ? refine : hires) = threads_[i].get();
        sink_->connect_threads(input, hires, refine);
        // The job reader's end, seen in its own thread before the GUI thread takes any of
        // what it sent.
        if (input)
            QObject::connect(input, &InputThread::allPagesReceived, input, [this](int, int) {
                std::lock_guard<std::mutex> hold(reader_lock_);
                reader_ended_ = true;
                reader_end_.notify_all();
            }, Qt::DirectConnection);
        if (made)
            made();
        for (auto &t : threads_)
            t->start();
    }
    // Waits, without taking the GUI thread's events, until the job reader has read its
    // last page.
    bool reader_ended()
    {
        std::unique_lock<std::mutex> hold(reader_lock_);
        return reader_end_.wait_for(hold, std::chrono::milliseconds(wait_ms), [this] { return reader_ended_; });
    }
    InputThread *thread(int32_t mode)
    {
        for (auto &t : threads_)
            if (t->get_mode() == mode)
                return t.get();
        return nullptr;
    }
    // Waits until a thread's start work is done (its event loop runs).
    bool started(InputThread *t)
    {
        std::atomic<bool> running{false};
        QMetaObject::invokeMethod(t->get_worker(), [&] { running = true; }, Qt::QueuedConnection);
        return Main::wait_for([&] { return running.load(); }, wait_ms);
    }
    const page *page_of(int source, int n)
    {
        for (const page *p : sink_->pages)
            if (p->elements[0]->img->kind == source && n-- == 0)
                return p;
        return nullptr;
    }

    qf_test::scoped_env path_{"PATH"};
    qffilter_args args_;
    std::string out_, job_path_, cache_dir_;
    document doc_;
    std::unique_ptr<printjob> job_;
    std::unique_ptr<Main> sink_;
    std::vector<std::unique_ptr<InputThread>> threads_;
    std::mutex reader_lock_;
    std::condition_variable reader_end_;
    bool reader_ended_ = false;
};

TEST_F(reader_threads_test, PhotoJobArrivesRefinesAndPrints)
{
    open_job(photo_pdf);
    start({reader_mode_job, reader_mode_hires, reader_mode_refine});
    ASSERT_TRUE(Main::wait_for([&] { return !sink_->all_pages.empty(); }, wait_ms)) << env_->log();
    ASSERT_TRUE(Main::wait_for([&] { return sink_->pages.size() == 1; }, wait_ms));
    EXPECT_EQ(1, sink_->all_pages[0].first);
    ASSERT_EQ(1u, sink_->arrivals.size());
    EXPECT_EQ(0, sink_->arrivals[0].i);
    EXPECT_EQ(0, sink_->arrivals[0].refine);
    EXPECT_EQ(image_kind_job, sink_->arrivals[0].source);
    EXPECT_EQ(0, sink_->arrivals[0].index);

    // The page shows the cache's base level read back.
    const preview_geometry &g = doc_.jobPageInfo;
    image *img = doc_.images[0];
    ASSERT_NE(nullptr, img->pixmap);
    read_back base(job_.get());
    ASSERT_EQ(0, job_->create_preview(0, -1, g.resolutions[0], read_back::call, &base));
    EXPECT_TRUE(same_pixels(img->pixmap->toImage(), base.pixels, base.width, base.rows));
    const page_element *e = sink_->pages[0]->elements[0];
    EXPECT_NEAR(doc_.paper.width / 10.0, e->width, 1e-9);
    EXPECT_NEAR(doc_.paper.height / 10.0, e->height, 1e-9);

    // The higher levels are announced page by page and never delivered.
    ASSERT_TRUE(Main::wait_for([&] { return !sink_->hires_pages.empty(); }, wait_ms));
    EXPECT_EQ(std::make_pair(0, 0), sink_->hires_pages[0]);

    // A sharper tile asked for through the refine thread arrives as an image of its own and is
    // merged into the page's image.
    const int32_t r1 = g.resolutions[1];
    doc_.record_tile_request(0, 0, r1);
    thread(reader_mode_refine)->refine_tile(0, 0, r1, 0);
    ASSERT_TRUE(Main::wait_for([&] { return sink_->arrivals.size() == 2; }, wait_ms));
    EXPECT_EQ(1, sink_->arrivals[1].refine);
    EXPECT_EQ(0, sink_->arrivals[1].i);
    EXPECT_EQ(0, sink_->arrivals[1].index);
    ASSERT_NE(nullptr, img->tiles[0].pixmap);
    EXPECT_EQ(r1, img->tiles[0].dpi);
    read_back tile(job_.get());
    ASSERT_EQ(0, job_->create_preview(0, 0, r1, read_back::call, &tile));
    EXPECT_TRUE(same_pixels(img->tiles[0].pixmap->toImage(), tile.pixels, tile.width, tile.rows));
    // The same request again finds the tile sharp enough: nothing arrives, the request drops.
    {
        std::lock_guard<std::mutex> hold(doc_.lock);
        img->tiles[0].requestedDpi = r1;
    }
    thread(reader_mode_refine)->refine_tile(0, 0, r1, 0);
    ASSERT_TRUE(Main::wait_for([&] { return doc_.tile_state(0, 0).requestedDpi == 1; }, wait_ms));
    EXPECT_EQ(2u, sink_->arrivals.size());

    // Printing in the refine thread: (0, job id) once the output is open, then (result, -1).
    const std::string xml = work("layout.xml");
    ASSERT_TRUE(qf_test::write_file(
        xml, "<?xml version=\"1.0\"?>\n<dokument version=\"1.0\">\n<Page>\n"
             "<PaperDimensions><width>826.8</width><height>1169.3</height><top>0</top>"
             "<left>0</left><right>0</right><bottom>0</bottom></PaperDimensions>\n"
             "<PageElement><SourcePage>0</SourcePage><ImageDimensions><Basewidth>826.8</Basewidth>"
             "<Baseheight>1169.3</Baseheight><Width>826.8</Width><Height>1169.3</Height>"
             "<XPos>0</XPos><YPos>0</YPos><Rotation>0</Rotation></ImageDimensions></PageElement>\n"
             "</Page>\n</dokument>\n"));
    std::snprintf(qffilter_layout_xml_path, sizeof qffilter_layout_xml_path, "%s", xml.c_str());
    ASSERT_TRUE(invoke_queued(thread(reader_mode_refine)->get_worker(), "print_job"));
    ASSERT_TRUE(Main::wait_for([&] { return sink_->finished.size() == 2; }, wait_ms)) << env_->log();
    EXPECT_EQ(0, sink_->finished[0].first);
    EXPECT_EQ(-1, sink_->finished[1].second);
    EXPECT_TRUE(sink_->finished[1].first == 0 || sink_->finished[1].first == QF_NO_MORE_PAGES)
        << sink_->finished[1].first << "\n" << env_->log();
    // The print's phase tells the two reports apart, also for a file output (job id -1 in both).
    EXPECT_EQ(print_phase_finished, doc_.print_phase());
    ASSERT_EQ(2u, sink_->finished_phase.size());
    EXPECT_EQ(print_phase_finished, sink_->finished_phase[1]);
    TIFF *t = TIFFOpen(out_.c_str(), "r");
    ASSERT_NE(nullptr, t) << env_->log();
    uint32_t w = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFClose(t);
    EXPECT_EQ(1240u, w);   // A4 at 150 dpi
}

TEST_F(reader_threads_test, WithoutAJobFilesAndPdfPagesArriveAndNoJobEnds)
{
    // The paper the user chose: A4.
    document_paper p;
    p.paper.width = p.paper.extra[0] = 8268;
    p.paper.height = p.paper.extra[1] = 11693;
    doc_.set_paper(p);
    make_sources();
    start({reader_mode_hires, reader_mode_refine});
    ASSERT_TRUE(started(threads_[0].get()));
    ASSERT_TRUE(started(threads_[1].get()));
    InputThread *refine = thread(reader_mode_refine);

    // CUPS's sample picture made into a TIFF by netpbm.
    std::string ppm, tif;
    ASSERT_EQ(0, qf_test::run({"pngtopnm", "/usr/share/cups/doc-root/images/sample-image.png"}, &ppm));
    ASSERT_TRUE(qf_test::write_file(work("sample.ppm"), ppm));
    ASSERT_EQ(0, qf_test::run({"pnmtotiff", work("sample.ppm")}, &tif));
    ASSERT_TRUE(qf_test::write_file(work("sample.tif"), tif));
    ASSERT_TRUE(invoke_queued(refine->get_worker(), "slot_loadExternalImage",
                              Q_ARG(QString, QString::fromStdString(work("sample.tif"))), Q_ARG(int, 0)));
    ASSERT_TRUE(Main::wait_for([&] { return sink_->pages.size() == 1; }, wait_ms)) << env_->log();
    EXPECT_EQ(image_kind_file, sink_->arrivals[0].source);
    EXPECT_EQ(0, sink_->arrivals[0].i);
    ASSERT_TRUE(Main::wait_for([&] { return !sink_->hires_pages.empty(); }, wait_ms));
    EXPECT_EQ(std::make_pair(1, 0), sink_->hires_pages[0]);
    gfxFileSource *files = static_cast<gfxFileSource *>(doc_.sources[1]);
    source_bitmap *b = nullptr;
    ASSERT_EQ(0, files->read_tile(0, 0, 0, &b));
    EXPECT_TRUE(same_image(sink_->pages[0]->elements[0]->img->pixmap->toImage(), *b->image));
    gfxFileSource::free_bitmap(b);
    EXPECT_FALSE(sink_->pages[0]->elements[0]->img->sourceName.isEmpty());

    // A PDF document: its options are asked for, then its pages are read.
    ASSERT_TRUE(invoke_queued(refine->get_worker(), "slot_loadExternalImage",
                              Q_ARG(QString, QString::fromStdString(photo_pdf)),
                              Q_ARG(int, load_flag_pdf)));
    ASSERT_TRUE(Main::wait_for([&] { return sink_->pages.size() == 2; }, wait_ms)) << env_->log();
    ASSERT_EQ(1u, sink_->pdf_requests.size());
    const page *pdf_page = page_of(image_kind_pdf, 0);
    ASSERT_NE(nullptr, pdf_page);
    const image *pdf_img = pdf_page->elements[0]->img;
    EXPECT_EQ(1, pdf_img->docId);
    PDFSource *pdfs = static_cast<PDFSource *>(doc_.sources[2]);
    ASSERT_EQ(0, pdfs->read_tile(pdf_img->sourcePage, 0, 0, &b));
    EXPECT_TRUE(same_image(pdf_img->pixmap->toImage(), *b->image));
    gfxFileSource::free_bitmap(b);

    // A file no reader reads, and a PDF that is not there.
    ASSERT_TRUE(qf_test::write_file(work("junk.xyz"), "not a picture"));
    invoke_queued(refine->get_worker(), "slot_loadExternalImage",
                  Q_ARG(QString, QString::fromStdString(work("junk.xyz"))), Q_ARG(int, 0));
    invoke_queued(refine->get_worker(), "slot_loadExternalImage",
                  Q_ARG(QString, QString::fromStdString(work("none.pdf"))), Q_ARG(int, load_flag_pdf));
    const QString junk = QString::fromStdString(work("junk.xyz"));
    const QString none = QString::fromStdString(work("none.pdf"));
    bool junk_seen = false, pdf_seen = false;
    auto both = [&] {
        for (const auto &err : sink_->errors) {
            junk_seen |= err.second ==
                         "Could not load image:'" + junk + "'\nError: Image file format is not supported";
            pdf_seen |= err.second.startsWith("Could not load pdf document:'" + none + "'\nError: ");
        }
        return junk_seen && pdf_seen;
    };
    EXPECT_TRUE(Main::wait_for(both, wait_ms));
    QString all;
    for (const auto &err : sink_->errors) {
        EXPECT_EQ(QString("Quillforge"), err.first);
        all += err.second + "\n";
    }
    EXPECT_TRUE(junk_seen) << all.toStdString();
    EXPECT_TRUE(pdf_seen) << all.toStdString();
    // Without a job nothing reports the end of a job.
    EXPECT_TRUE(sink_->all_pages.empty());
}

TEST_F(reader_threads_test, TwentyPostScriptPagesArriveInOrder)
{
    std::string ps = "%!PS\n<< /PageSize [72 72] >> setpagedevice\n";
    for (int i = 0; i < 20; ++i)
        ps += std::to_string(i / 20.0) + " 0 0 setrgbcolor 0 0 " + std::to_string(4 + 3 * i) +
              " 72 rectfill showpage\n";
    ASSERT_TRUE(qf_test::write_file(work("twenty.ps"), ps));
    args_.options = "PageSize=Custom.1x1in Resolution=150x150dpi";
    open_job(work("twenty.ps"));
    start({reader_mode_job});
    // Every page the reader sent is in before the end of the pages is: the window offers
    // Print and the relayouts at that end.
    ASSERT_TRUE(reader_ended()) << env_->log();
    ASSERT_TRUE(Main::wait_for([&] { return !sink_->all_pages.empty(); }, wait_ms)) << env_->log();
    EXPECT_EQ(20, sink_->all_pages[0].first);
    EXPECT_EQ(20, sink_->pages_at_end[0]);
    ASSERT_TRUE(Main::wait_for([&] { return sink_->pages.size() == 20; }, wait_ms));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i, sink_->arrivals[i].i);
        const image *img = doc_.images[i];
        EXPECT_EQ(i, img->sourcePage);
        EXPECT_EQ(i, img->index);
        read_back r(job_.get());
        ASSERT_EQ(0, job_->create_preview(i, -1, doc_.jobPageInfo.resolutions[0], read_back::call, &r));
        EXPECT_TRUE(same_pixels(img->pixmap->toImage(), r.pixels, r.width, r.rows));
    }
    // The bars grow from page to page: the pages are not mixed up.
    const QImage first = doc_.images[0]->pixmap->toImage(), last = doc_.images[19]->pixmap->toImage();
    EXPECT_NE(first.pixel(first.width() / 2, first.height() / 2),
              last.pixel(last.width() / 2, last.height() / 2));
}

TEST_F(reader_threads_test, JobPagesTakeThePaperTheDocumentHoldsWhenTheyAreMade)
{
    ASSERT_TRUE(qf_test::write_file(work("two.ps"), "%!PS\n<< /PageSize [72 72] >> setpagedevice\n"
                                                    "0 0 72 72 rectfill showpage\n0 0 36 72 rectfill showpage\n"));
    args_.options = "PageSize=Custom.1x1in Resolution=150x150dpi";
    open_job(work("two.ps"));
    // The window changes the paper after its readers were made: 4 x 6 in with the page's
    // object of 3 x 3 in at (0.5, 1) in.
    document_paper changed = doc_.paper_copy();
    changed.paper.width = 4000;
    changed.paper.height = 6000;
    changed.paper.extra[0] = changed.paper.extra[1] = 3000;
    changed.paper.extra[2] = 500;
    changed.paper.extra[3] = 1000;
    start({reader_mode_job}, [&] { doc_.set_paper(changed); });
    ASSERT_TRUE(Main::wait_for([&] { return sink_->pages.size() == 2; }, wait_ms)) << env_->log();
    for (const page *sheet : sink_->pages) {
        EXPECT_DOUBLE_EQ(400, sheet->width);
        EXPECT_DOUBLE_EQ(600, sheet->height);
        const page_element *e = sheet->elements[0];
        EXPECT_DOUBLE_EQ(300, e->width);
        EXPECT_DOUBLE_EQ(300, e->height);
        EXPECT_DOUBLE_EQ(50, e->x);
        EXPECT_DOUBLE_EQ(100, e->y);
    }
}

} // namespace
