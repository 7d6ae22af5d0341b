// Speed of the whole job path: quillforge-nogui prints the bundled one-page A4 PDF photo to
// the Epson photo printer at 1440 x 720 dpi (plain paper: the glossy paper's finest mode is
// 2880 x 1440) into a file, on one thread and on all cores in turns. Reports the wall time a
// page, the child's processor time and peak resident size, the threads and the speed-up; the
// same for the printer's default paper (glossy) in that finest mode. The same page as a TIFF
// image at the printer's resolution and printable size (made from the PDF by Ghostscript, as
// the PDF is made from the photo's PostScript) is printed on all cores.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_epson_job.h"
#include "system/worker_threads.h"

namespace {

const std::string build_dir = QF_BENCH_BUILD_DIR;
const std::string output = build_dir + "/bench/job_bench.prn";

// Less printer data than this holds no page of raster lines (an A4 photo at 1440 x 720 dpi
// is tens of megabytes; job commands alone are a few hundred bytes).
const long min_raster_bytes = 1L << 20;

struct job_run {
    double seconds = 0, cpu_seconds = 0;
    long peak_kib = 0;
    long bytes = 0;
};

// Runs the job of the document (the PDF photo when empty) once with the thread count and job
// options given (the photo job's when empty); its exit status.
int run_job(int threads, job_run *run, const std::string &document = "",
            const std::string &options = "")
{
    std::remove(output.c_str());
    auto t0 = std::chrono::steady_clock::now();
    struct rusage usage = {};
    const int status = run_epson_photo_job(output, threads, &usage, document, options);
    if (status < 0)
        return -1;
    run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run->peak_kib = usage.ru_maxrss;
    run->cpu_seconds = (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                       (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    struct stat st = {};
    run->bytes = stat(output.c_str(), &st) == 0 ? (long)st.st_size : 0;
    // the print file is 150 MB: measured, it goes
    std::remove(output.c_str());
    return status;
}

// The thread count of all cores: the environment's QUILLFORGE_THREADS when set, else the
// processors the benchmark may use (those of taskset's mask), as the print path counts them.
int all_cores()
{
    const char *v = std::getenv("QUILLFORGE_THREADS");
    int n = v ? std::atoi(v) : 0;
    if (n < 1)
        n = usable_processor_count();
    return n < 1 ? 1 : n;
}

// The PDF photo with the job options given on one thread and on all cores in turns, its
// figures in counters named from prefix.
void photo_job_speedup(benchmark::State &state, const std::string &options,
                       const std::string &prefix)
{
    const int threads = all_cores();
    // [0] one thread, [1] all cores
    double total[2] = {0, 0}, cpu[2] = {0, 0};
    long peak[2] = {0, 0};
    int runs = 0;
    for (auto _ : state) {
        // one thread and all cores in turns, so that a change of the machine's load falls on both
        for (int k = 0; k < 2; k++) {
            job_run run;
            if (run_job(k ? threads : 1, &run, "", options) != 0) {
                state.SkipWithError("quillforge-nogui failed");
                return;
            }
            if (run.bytes < min_raster_bytes) {
                std::fprintf(stderr, "qf-bench-job: the job wrote %ld bytes, no page of raster data\n",
                             run.bytes);
                state.SkipWithError("the printer data holds no raster lines");
                return;
            }
            total[k] += run.seconds;
            cpu[k] += run.cpu_seconds;
            if (run.peak_kib > peak[k])
                peak[k] = run.peak_kib;
        }
        runs++;
    }
    if (!runs)
        return;
    state.counters[prefix + "job_threads"] = threads;
    state.counters[prefix + "job_s_per_page"] = total[1] / runs;
    state.counters[prefix + "job_peak_MiB"] = (double)peak[1] / 1024.0;
    state.counters[prefix + "job_threads_single"] = 1;
    state.counters[prefix + "job_s_per_page_single"] = total[0] / runs;
    state.counters[prefix + "job_peak_MiB_single"] = (double)peak[0] / 1024.0;
    state.counters[prefix + "job_speedup"] = total[1] > 0 ? total[0] / total[1] : 0;
    // The wall time depends on the machine's load; the child's processor time less so.
    state.counters[prefix + "job_cpu_s_per_page"] = cpu[1] / runs;
    state.counters[prefix + "job_cpu_s_per_page_single"] = cpu[0] / runs;
}

void BM_JobPdfPhotoToEpson1440(benchmark::State &state)
{
    photo_job_speedup(state, epson_photo_options(), "");
}
BENCHMARK(BM_JobPdfPhotoToEpson1440)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

// The printer's default paper (glossy photo paper) in its finest mode, 2880 x 1440 dpi: the
// widest lines of the printer and inks that rest over long stretches of them.
void BM_JobPdfPhotoToEpsonGlossy2880(benchmark::State &state)
{
    photo_job_speedup(state, "Resolution=1440x1440dpi", "glossy_");
}
BENCHMARK(BM_JobPdfPhotoToEpsonGlossy2880)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The printable area of the printer's A4 page in points ("*ImageableArea A4/..." of its PPD):
// false when the PPD has none.
bool a4_printable_points(double *width, double *height)
{
    std::ifstream ppd(epson_photo_ppd());
    std::string line;
    while (std::getline(ppd, line)) {
        double x1, y1, x2, y2;
        static const std::string key = "*ImageableArea A4/";
        if (line.compare(0, key.size(), key) == 0) {
            const size_t quote = line.find('"');
            if (quote != std::string::npos &&
                std::sscanf(line.c_str() + quote + 1, "%lf %lf %lf %lf", &x1, &y1, &x2, &y2) == 4) {
                *width = x2 - x1;
                *height = y2 - y1;
                return true;
            }
        }
    }
    return false;
}

// The photo page as an LZW TIFF of the printable area at 1440 x 720 dpi (the size the job
// places it at, so that it is printed without a resample): true when Ghostscript made it.
bool make_photo_tiff(const std::string &path)
{
    double w = 0, h = 0;
    if (!a4_printable_points(&w, &h))
        return false;
    const std::string pdf = build_dir + "/runtime/share/samples/photo.pdf";
    std::vector<std::string> args = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                     "-sDEVICE=tiff24nc", "-r1440x720",
                                     "-dDEVICEWIDTHPOINTS=" + std::to_string(w),
                                     "-dDEVICEHEIGHTPOINTS=" + std::to_string(h), "-dFIXEDMEDIA",
                                     "-dPDFFitPage", "-sCompression=lzw", "-sOutputFile=" + path,
                                     pdf};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_JobTiffPhotoToEpson1440(benchmark::State &state)
{
    const std::string tiff = build_dir + "/bench/job_bench_photo.tif";
    if (!make_photo_tiff(tiff)) {
        state.SkipWithError("Ghostscript did not make the TIFF page");
        return;
    }
    const int threads = all_cores();
    double total = 0;
    long peak = 0;
    int runs = 0;
    for (auto _ : state) {
        job_run run;
        if (run_job(threads, &run, tiff) != 0 || run.bytes < min_raster_bytes) {
            state.SkipWithError("quillforge-nogui did not print the TIFF page");
            break;
        }
        total += run.seconds;
        if (run.peak_kib > peak)
            peak = run.peak_kib;
        runs++;
    }
    std::remove(tiff.c_str());
    if (!runs)
        return;
    state.counters["tiff_job_threads"] = threads;
    state.counters["tiff_job_s_per_page"] = total / runs;
    state.counters["tiff_job_peak_MiB"] = (double)peak / 1024.0;
}
BENCHMARK(BM_JobTiffPhotoToEpson1440)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace
