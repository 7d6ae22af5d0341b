// Page delivery by the composer's reader threads, offscreen, to the tests' stand-in window
// controller: the time from the received A4 photo job to its first page, base-level pages per
// second of a 20-page PostScript job, and one sharper tile asked for until it arrives.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench_layer.h"
#include "composer/sources/sink_main.h"
#include "editor/image.h"
#include "job/qffilter_args.h"
#include "sources/InputThread.h"
#include "sources/PDFSource.h"
#include "sources/gfxFileSource.h"
#include "sources/printjob.h"
#include "sources/printjobSource.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The name is appended as it stands, so callers begin it with a slash.
std::string build_path(const char *name) { return std::string(QF_BENCH_BUILD_DIR) + name; }

// Upper limit handed to each wait_for, ten minutes in milliseconds; a benchmark whose wait comes
// back false ends with an error instead of hanging.
constexpr int wait_ms = 600000;

// The system layer on the build tree's share directory, the driver's Ghostscript front end on
// the path and one offscreen Qt application, kept for the program.
bool start()
{
    static QApplication *app = nullptr;
    static std::string path;
    if (!start_data_layer(build_path("/runtime/share")))
        return false;
    // Runs on the first successful call only. A second pass would put the Ghostscript directory on
    // PATH again and build a second QApplication, where Qt allows one.
    if (!app) {
        const char *old = std::getenv("PATH");
        path = build_path("/programs/gsmorv") + ":" + (old ? old : "/usr/bin:/bin");
        setenv("PATH", path.c_str(), 1);
        // Must be set before the QApplication is constructed, because Qt chooses its platform
        // plugin there.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps references to argc and argv, so both have to live as long as the
        // application; hence static storage rather than locals.
        static int argc = 1;
        static char name[] = "qf-bench-delivery";
        static char *argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    return true;
}

double ms_since(clock_type::time_point t)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

// A received job for the image-file printer, with the composer's source set, sources and
// reader threads around it.
struct composer_session {
    // These strings own the characters that args points to through c_str(). Reassigning one after
    // the constructor would leave a dangling pointer in args, which doc.jobArgs refers to as well.
    std::string job_path, ppd = build_path("/data/ppd/Image_TIFF.ppd"), options, cache;
    qffilter_args args;
    printjob job;
    document doc;
    std::unique_ptr<Main> sink;
    std::vector<std::unique_ptr<InputThread>> threads;

    composer_session(const std::string &path, const char *opts) : job_path(path), options(opts)
    {
        // Fields not set below stay zero or null.
        std::memset(&args, 0, sizeof args);
        args.printer = "Image_TIFF";
        args.jobname = "bench";
        args.user = "bench";
        args.ppdfile = ppd.c_str();
        args.psfile = job_path.c_str();
        args.options = options.c_str();
        args.output_mode = QFOUT_FILE;
        args.output_file = "/dev/null";
        // Set explicitly, because the zero left by memset is itself a valid descriptor number.
        args.outsocket = -1;
        args.jobid = 1;
        args.copies = 1;
        char dir[] = "/tmp/qfdeliveryXXXXXX";
        cache = mkdtemp(dir) ? dir : "/tmp";
    }
    ~composer_session()
    {
        // All threads are asked to stop before the first is destroyed, so they can wind down
        // together. They hold pointers to doc and job, so they go before the sink, the sources and
        // the job.
        for (auto &t : threads)
            t->request_stop();
        threads.clear();
        sink.reset();
        // The loop takes each slot by reference to null it in doc itself, which outlives this body
        // and would otherwise keep dangling pointers. The sources go before job.cleanup() because
        // two of them were built on &job.
        for (imageSource *&s : doc.sources) {
            delete s;
            s = nullptr;
        }
        job.cleanup();
        std::string cmd = "rm -rf '" + cache + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", cache.c_str());
    }
    // Opens the job and starts the threads of the modes: false when the job does not open.
    bool open(std::initializer_list<int32_t> modes)
    {
        // Zero means success here. After a false return no sink or thread exists, so callers test
        // open() first in an || chain and touch s.sink only when it succeeded.
        if (job.init_from_job(&args) != 0 || !job.get_page_info())
            return false;
        const preview_geometry *g = job.get_page_info();
        doc.havePrintJob = true;
        doc.jobArgs = &args;
        doc.jobPageInfo = *g;
        document_paper p;
        // The last resolution serves as the scale for width and height: 1500 pixels at 150 dpi
        // give 10000, thousandths of an inch. At least one level is needed for the index to be
        // valid.
        const int32_t top = g->resolutions[g->level_count - 1];
        p.paper.width = p.paper.extra[0] = g->width * 1000 / top;
        p.paper.height = p.paper.extra[1] = g->height * 1000 / top;
        doc.set_paper(p);
        // doc holds these as raw pointers; the destructor above deletes them.
        doc.sources[0] = new printjobSource(&job);
        doc.sources[1] = new gfxFileSource(cache.c_str());
        doc.sources[2] = new PDFSource(&job, cache.c_str());
        sink.reset(new Main(&doc));
        for (int32_t m : modes)
            threads.emplace_back(new InputThread(&doc, &job, m));
        // The first mode in the list must be the job reader, since threads[0] is passed as such
        // without a check. Of the rest, refine goes to one pointer and anything else to hires;
        // with {job, refine} hires stays null.
        InputThread *hires = nullptr, *refine = nullptr;
        for (size_t i = 1; i < threads.size(); ++i)
            (threads[i]->get_mode() == reader_mode_refine ? refine : hires) = threads[i].get();
        // Connected before any thread starts, so that a page delivered at once is not missed.
        sink->connect_threads(threads[0].get(), hires, refine);
        for (auto &t : threads)
            t->start();
        return true;
    }
    // Returns a borrowed pointer that the session still owns, or null when open() was not given
    // that mode.
    InputThread *thread(int32_t mode)
    {
        for (auto &t : threads)
            if (t->get_mode() == mode)
                return t.get();
        return nullptr;
    }
};

const std::string photo = build_path("/runtime/share/samples/photo.pdf");

void delivery_first_page(benchmark::State &state)
{
    if (!start()) {
        state.SkipWithError("no system layer");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        // The clock starts before the session exists, so its set-up, the opening of the job and
        // the start of the threads all count. Teardown runs at the end of the round, after the
        // time has been taken.
        const clock_type::time_point t = clock_type::now();
        composer_session s(photo, "PageSize=A4");
        if (!s.open({reader_mode_job, reader_mode_hires, reader_mode_refine}) ||
            !Main::wait_for([&] { return !s.sink->pages.isEmpty(); }, wait_ms)) {
            state.SkipWithError("no page arrived");
            break;
        }
        const double ms = ms_since(t);
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    if (state.iterations() > 0)
        state.counters["arrival_to_first_page_ms"] = total / (double)state.iterations();
}
// With manual time the reported figure is what SetIterationTime was given, so teardown stays out
// of it.
BENCHMARK(delivery_first_page)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void delivery_pages(benchmark::State &state)
{
    if (!start()) {
        state.SkipWithError("no system layer");
        return;
    }
    // Twenty one-inch pages of bars.
    char dir[] = "/tmp/qfdeliverypsXXXXXX";
    const std::string work = mkdtemp(dir) ? dir : "/tmp";
    const std::string ps_path = work + "/twenty.ps";
    // 72 points are one inch, matching the 1x1in custom size in the job options below.
    std::string ps = "%!PS\n<< /PageSize [72 72] >> setpagedevice\n";
    // Red rises from 0 to 0.95 and the bar widens from 4 to 61 points, so no two pages are alike.
    for (int i = 0; i < 20; ++i)
        ps += std::to_string(i / 20.0) + " 0.5 0 setrgbcolor 0 0 " + std::to_string(4 + 3 * i) +
              " 72 rectfill showpage\n";
    if (FILE *f = std::fopen(ps_path.c_str(), "w")) {
        std::fputs(ps.c_str(), f);
        std::fclose(f);
    }
    double seconds = 0;
    int pages = 0;
    for (auto _ : state) {
        const clock_type::time_point t = clock_type::now();
        composer_session s(ps_path, "PageSize=Custom.1x1in Resolution=150x150dpi");
        // The emptiness test guards the index and also keeps "no pages yet" from passing as
        // complete. The wait ends when the number of pages received equals the count in the first
        // entry of all_pages.
        if (!s.open({reader_mode_job}) ||
            !Main::wait_for([&] { return !s.sink->all_pages.empty() && s.sink->pages.size() ==
                                                                           s.sink->all_pages[0].first; },
                            wait_ms)) {
            state.SkipWithError("the job's pages did not arrive");
            break;
        }
        const double ms = ms_since(t);
        state.SetIterationTime(ms / 1000);
        seconds += ms / 1000;
        pages += s.sink->pages.size();
    }
    // Stays out when no round finished, which would divide by zero.
    if (seconds > 0)
        state.counters["pages_per_s"] = pages / seconds;
    std::string cmd = "rm -rf '" + work + "'";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", work.c_str());
}
BENCHMARK(delivery_pages)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void delivery_refine_tile(benchmark::State &state)
{
    if (!start()) {
        state.SkipWithError("no system layer");
        return;
    }
    // One session serves all rounds and is opened outside the timing. The first page must be there
    // before the loop, which works on images[0].
    composer_session s(photo, "PageSize=A4");
    if (!s.open({reader_mode_job, reader_mode_refine}) ||
        !Main::wait_for([&] { return !s.sink->pages.isEmpty(); }, wait_ms)) {
        state.SkipWithError("no page arrived");
        return;
    }
    // The level nearest 240 dpi.
    const preview_geometry &g = s.doc.jobPageInfo;
    // Falls back to the last level when none reaches 240. Otherwise the first level after the base
    // that does is taken: 75, 150, 300, 600 gives 300, while 75, 150 gives 150.
    int32_t dpi = g.resolutions[g.level_count - 1];
    for (int l = 1; l < g.level_count; ++l)
        if (g.resolutions[l] >= 240) {
            dpi = g.resolutions[l];
            break;
        }
    InputThread *refine = s.thread(reader_mode_refine);
    double total = 0;
    int tile = 0;
    for (auto _ : state) {
        // Counted before the request, so that only an arrival after it ends the wait.
        const size_t before = s.sink->arrivals.size();
        // The tile is taken back to the base level, so that every round renders it again.
        {
            // The inner block drops the lock before the request is made; held through the wait, it
            // would block any thread that needs doc.lock to deliver the tile.
            std::lock_guard<std::mutex> hold(s.doc.lock);
            s.doc.images[0]->release_level(tile, true);
        }
        const clock_type::time_point t = clock_type::now();
        s.doc.record_tile_request(0, tile, dpi);
        refine->refine_tile(0, tile, dpi, 0);
        if (!Main::wait_for([&] { return s.sink->arrivals.size() > before; }, wait_ms)) {
            state.SkipWithError("no tile arrived");
            break;
        }
        const double ms = ms_since(t);
        state.SetIterationTime(ms / 1000);
        total += ms;
        // Moves on to another tile each round: with four tiles, five rounds take 0, 1, 2, 3, 0.
        // The lower bound of 1 avoids a modulo by zero.
        tile = (tile + 1) % std::max(1, g.tile_count);
    }
    if (state.iterations() > 0) {
        state.counters["refine_tile_ms"] = total / (double)state.iterations();
        state.counters["tile_dpi"] = dpi;
    }
}
BENCHMARK(delivery_refine_tile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
