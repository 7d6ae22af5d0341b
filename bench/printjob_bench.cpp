// Speed of the composer's print job on the bundled A4 photo PDF with the image-file printer:
// the first base-level page from the received job, the soft proof of a photo buffer beside a
// precomputed Little CMS transform, and the display conversion of cached pages by both rules.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <lcms2.h>
#include <string>
#include <vector>

#include "bench_layer.h"
#include "job/qffilter_args.h"
#include "sources/printjob.h"
#include "sources/printjobSource.h"
#include "sources/qfpreview_class.h"

namespace {

const int photo_w = 4000, photo_h = 3000;

std::string build_path(const char *name) { return std::string(QF_BENCH_BUILD_DIR) + name; }

// The system layer on the build tree's share directory and one offscreen Qt application
// (page sources are widgets), kept for the program.
bool start()
{
    static QApplication *app = nullptr;
    if (!start_data_layer(build_path("/runtime/share")))
        return false;
    if (!app) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "qf-bench-printjob";
        static char *argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    return true;
}

// The received job: the photo on A4 for the image-file printer, printed into a file.
struct photo_job {
    std::string photo = build_path("/runtime/share/samples/photo.pdf");
    std::string ppd = build_path("/data/ppd/Image_TIFF.ppd");
    std::string out = "/dev/null";
    qffilter_args args;
    photo_job()
    {
        std::memset(&args, 0, sizeof args);
        args.printer = "Image_TIFF";
        args.jobname = "bench";
        args.user = "bench";
        args.ppdfile = ppd.c_str();
        args.psfile = photo.c_str();
        args.options = "PageSize=A4";
        args.output_mode = QFOUT_FILE;
        args.output_file = out.c_str();
        args.outsocket = -1;
        args.jobid = 1;
        args.copies = 1;
    }
};

// The time from the start to the first complete page taken from the source.
struct first_preview {
    printjobSource *source = nullptr;
    std::chrono::steady_clock::time_point start;
    double seconds = -1;
    static int32_t call(int32_t, int32_t percent, void *user, void *record)
    {
        first_preview *f = static_cast<first_preview *>(user);
        if (!record || percent != 100)
            return 0;
        void *bitmap = f->source->get_preview(record);
        if (bitmap && f->seconds < 0)
            f->seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - f->start).count();
        f->source->free_preview(bitmap);
        return 0;
    }
};

// A photo-like BGRA buffer: smooth gradients with a little grain, so that neighbours differ.
std::vector<unsigned char> photo_buffer()
{
    std::vector<unsigned char> px((size_t)photo_w * photo_h * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < photo_h; y++)
        for (int x = 0; x < photo_w; x++) {
            seed = seed * 1103515245u + 12345u;
            const int grain = (int)((seed >> 16) & 7) - 3;
            unsigned char *p = &px[((size_t)y * photo_w + x) * 4];
            p[0] = (unsigned char)std::min(255, std::max(0, x * 255 / photo_w + grain));
            p[1] = (unsigned char)std::min(255, std::max(0, y * 255 / photo_h + grain));
            p[2] = (unsigned char)std::min(255, std::max(0, (x + y) * 255 / (photo_w + photo_h) + grain));
            p[3] = 0;
        }
    return px;
}

double mpix_per_s(double seconds) { return (double)photo_w * photo_h / 1e6 / seconds; }

template <class F> double seconds_of(F f)
{
    auto t = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void printjob_first_preview(benchmark::State &state)
{
    if (!start()) {
        state.SkipWithError("no system layer");
        return;
    }
    photo_job job;
    double total = 0;
    for (auto _ : state) {
        first_preview f;
        f.start = std::chrono::steady_clock::now();
        printjob pj;
        if (pj.init_from_job(&job.args) != 0) {
            state.SkipWithError("the job did not start");
            break;
        }
        printjobSource source(&pj);
        f.source = &source;
        if (source.render_all_pages(false, first_preview::call, &f) != 0 || f.seconds < 0) {
            state.SkipWithError("the base pass failed");
            break;
        }
        state.SetIterationTime(f.seconds);
        total += f.seconds;
    }
    if (state.iterations() > 0)
        state.counters["job_first_preview_ms"] = 1000 * total / (double)state.iterations();
}
BENCHMARK(printjob_first_preview)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void printjob_softproof(benchmark::State &state)
{
    if (!start()) {
        state.SkipWithError("no system layer");
        return;
    }
    photo_job job;
    printjob pj;
    if (pj.init_from_job(&job.args) != 0) {
        state.SkipWithError("the job did not start");
        return;
    }
    pj.setup_softproof(1, 0, 0, 1);
    std::vector<unsigned char> src = photo_buffer(), dst(src.size());

    // The same kind of work by Little CMS: one precomputed 8-bit transform of the pixels.
    char profile[QF_PATH_MAX];
    g_os->get_profile_path(profile, "eciRGB_v2.icc");
    cmsHPROFILE in = cmsOpenProfileFromFile(profile, "r"), display = cmsCreate_sRGBProfile();
    cmsHTRANSFORM lcms = in ? cmsCreateTransform(in, TYPE_BGRA_8, display, TYPE_BGRA_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, 0)
                            : nullptr;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        double s = seconds_of([&] { pj.softproof_convert(photo_w, photo_h, src.data(), dst.data(), 0); });
        state.SetIterationTime(s);
        ours += s;
        if (lcms)
            theirs += seconds_of([&] { cmsDoTransform(lcms, src.data(), dst.data(), photo_w * photo_h); });
        benchmark::DoNotOptimize(dst.data());
    }
    const double n = (double)state.iterations();
    if (n > 0) {
        state.counters["softproof_MPix_s"] = mpix_per_s(ours / n);
        if (lcms)
            state.counters["lcms_MPix_s"] = mpix_per_s(theirs / n);
    }
    if (lcms)
        cmsDeleteTransform(lcms);
    if (in)
        cmsCloseProfile(in);
    cmsCloseProfile(display);
}
BENCHMARK(printjob_softproof)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void printjob_convert_preview(benchmark::State &state)
{
    if (!start()) {
        state.SkipWithError("no system layer");
        return;
    }
    // The renderer rule: the job's cache with its CMYK soft-proof renderer; the plain rule: a
    // cache without soft proof.
    photo_job job;
    printjob pj;
    if (pj.init_from_job(&job.args) != 0) {
        state.SkipWithError("the job did not start");
        return;
    }
    pj.setup_softproof(1, 0, 0, 1);
    qfpreview_class plain;
    if (plain.init() != 0) {
        state.SkipWithError("no plain cache");
        return;
    }
    std::vector<unsigned char> src = photo_buffer(), dst(src.size());
    double plain_s = 0, renderer_s = 0;
    for (auto _ : state) {
        double s = seconds_of([&] { pj.get_cache()->convert_preview(src.data(), dst.data(), (int64_t)photo_w * photo_h); });
        renderer_s += s;
        double p = seconds_of([&] { plain.convert_preview(src.data(), dst.data(), (int64_t)photo_w * photo_h); });
        plain_s += p;
        state.SetIterationTime(s + p);
        benchmark::DoNotOptimize(dst.data());
    }
    const double n = (double)state.iterations();
    if (n > 0) {
        state.counters["convert_preview_plain_MPix_s"] = mpix_per_s(plain_s / n);
        state.counters["convert_preview_renderer_MPix_s"] = mpix_per_s(renderer_s / n);
    }
    plain.release();
}
BENCHMARK(printjob_convert_preview)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
