// The source set and the preview cache shared by the window and the reader workers, driven
// from plain threads with the real locks and no Qt event loop (so that ThreadSanitizer sees
// only our code): the window appends images, records and flips tile requests, changes the
// soft proof and the paper while workers decide refinements, answer reports and take copies;
// the print monitor cancels while progress is reported; a high-level render announces its
// pages while a refinement reads the cache, and the stop flag ends the render.
#include <atomic>
#include <thread>

#include "composer/sources/preview_fixture.h"
#include "composer/sources/qt_app.h"
#include "editor/document.h"
#include "editor/image.h"
#include "editor/page.h"
#include "sources/imageSource.h"
#include "sources/worker.h"

namespace {

using qf_test::preview_test;

TEST(reader_shared, WindowAndWorkersShareTheSourceSet)
{
    document doc;
    doc.append_image(new image());
    std::atomic<bool> done{false};
    std::atomic<int> decisions{0}, answers{0}, cancelled{0};

    // The window: images, tile requests, flips, soft proof, paper and merged tiles.
    std::thread window([&] {
        page first;
        first.width = 850;
        first.height = 1100;
        for (int i = 0; i < 3000; ++i) {
            if (i % 50 == 0 && doc.images.size() < 40)
                doc.append_image(new image());
            const int32_t n = doc.images.size();   // only the window appends
            doc.record_tile_request(i % n, i % preview_max_tiles, 60 + i % 200);
            if (i % 40 == 0)
                qDeleteAll(doc.flip_tile_lists());
            if (i % 30 == 0)
                doc.set_softproof(i % 60 == 0, 2 + i / 30);
            if (i % 70 == 0) {
                document_paper p = doc.paper_copy();
                p.paper.width = 8500 + i;
                p.borderlessExpand = i % 5;
                doc.set_paper(p);
                doc.set_first_sheet(&first);
            }
            if (i % 25 == 0) {
                image *refined = new image();
                refined->index = i % n;
                refined->tileCount = 4;
                refined->pixWidth = i;
                doc.merge_refined(refined);
            }
            if (i % 10 == 0) {
                std::lock_guard<std::mutex> g(doc.lock);
                doc.images[i % n]->tiles[i % 4].requestedDpi = 60 + i % 300;
            }
        }
        done = true;
    });
    // The refine worker: decisions against the requests and the tiles, dropped requests.
    std::thread refiner([&] {
        worker w(nullptr, nullptr, &doc);
        w.mode = reader_mode_refine;
        // At least a few rounds, however the threads are scheduled.
        while (decisions.load() < 100 || !done.load()) {
            for (int t = 0; t < 4; ++t)
                w.refine_tile(0, decisions % 40, t, 120, 0);
            ++decisions;
        }
    });
    // The high-resolution worker: page reports, copies of the paper, the print's bookkeeping.
    std::thread reader([&] {
        worker w(nullptr, nullptr, &doc);
        w.mode = reader_mode_hires;
        for (int i = 0; i < 100 || !done.load(); ++i) {
            page_word_parts p{0, 0};
            answers += w.delivery_answer(0x8000 | (i % 9), i % 2 ? 100 : 40, &p) == 2;
            job_paper j = job_paper_from(doc.paper_copy());
            (void)j;
            doc.set_print_job(answers, QStringLiteral("status"));
            doc.set_print_phase(print_phase_started);
            (void)doc.print_phase();
        }
    });
    // The print monitor cancels while the refine worker reports progress.
    std::thread printer([&] {
        worker w(nullptr, nullptr, &doc);
        std::thread monitor([&] {
            while (!done.load())
                w.abort = 1;
        });
        for (int i = 0; i < 100 || !done.load(); ++i)
            cancelled += worker::print_progress_callback(1, 50, 100, &w) < 0;
        monitor.join();
    });
    window.join();
    refiner.join();
    reader.join();
    printer.join();
    EXPECT_GT(decisions.load(), 0);
    EXPECT_GT(answers.load(), 0);
    for (image *img : doc.images)
        delete img;
}

// The print job's source over a preview cache: the cache's records handed to page callbacks.
class cache_source : public imageSource {
public:
    explicit cache_source(qfpreview_class *cache) : cache_(cache) {}
    int32_t render_all_pages(bool high, page_callback callback, void *user) override
    {
        forward f{callback, user};
        const preview_geometry &g = cache_->get_geometry();
        return cache_->create_all_previews(high ? g.resolutions[g.level_count - 1] : g.resolutions[0],
                                           forward::call, &f);
    }
    int32_t render_tile(int32_t page, int32_t tile, int32_t resolution, page_callback callback,
                        void *user) override
    {
        forward f{callback, user};
        return cache_->create_preview(page, tile, resolution, forward::call, &f);
    }
    int32_t page_count() override { return cache_->get_page_count(); }

private:
    struct forward {
        page_callback callback;
        void *user;
        static int32_t call(int32_t page, int32_t progress, void *user, preview_page_record *r)
        {
            forward *f = static_cast<forward *>(user);
            return f->callback(page, progress, f->user, r);
        }
    };
    qfpreview_class *cache_;
};

TEST_F(preview_test, HighLevelsAreAnnouncedWhileARefinementReadsTheCacheUntilStopped)
{
    qf_test::qt_app();
    doc_.pages = 6;
    qfpreview_class &q = make_cache(3000, 3000);
    const preview_geometry g = q.get_geometry();
    ASSERT_GE(g.level_count, 2);
    document set;
    set.havePrintJob = true;
    set.jobPageInfo = g;
    cache_source source(&q);
    set.sources[0] = &source;

    worker hires(nullptr, nullptr, &set);
    hires.mode = reader_mode_hires;
    std::atomic<int> announced{0};
    QObject::connect(&hires, &worker::workerNewHiresPageReady, [&](int, int) { ++announced; });
    worker refine(nullptr, nullptr, &set);
    refine.mode = reader_mode_refine;
    // The refinement of page 1 reads the cache; reports for other pages stop its render.
    refine.refinePage = 1;
    refine.refineSource = page_source_printjob;
    refine.refineSourcePage = 1;

    std::thread base([&] { EXPECT_EQ(6, hires.read_source(page_source_printjob, false, false)); });
    base.join();
    std::thread high([&] { hires.read_source(page_source_printjob, true, false); });
    std::thread tiles([&] {
        for (int p = 0; p < 6; ++p)
            source.render_tile(p, 0, g.resolutions[1],
                               [](int32_t w, int32_t pc, void *u, void *) -> int32_t {
                                   page_word_parts parts{0, 0};
                                   const int32_t a =
                                       static_cast<worker *>(u)->delivery_answer(w, pc, &parts);
                                   return a == 2 ? 0 : a;
                               },
                               &refine);
    });
    tiles.join();
    // Closing: the render stops at its next report.
    hires.stop = 1;
    high.join();
    EXPECT_GT(announced.load(), 0);
    set.sources[0] = nullptr;
}

} // namespace
