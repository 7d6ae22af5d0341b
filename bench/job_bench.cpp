// Speed of the whole job path: quillforge-nogui prints the bundled one-page A4 PDF photo to
// the Epson photo printer at 1440 x 720 dpi into a file. Reports the wall time a page, the
// child's processor time and its peak resident size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string build_dir = QF_BENCH_BUILD_DIR;
const std::string data_dir = QF_BENCH_DATA_DIR;

// Runs the program once; its exit status, the wall time, the child's processor time and its
// peak resident size in KiB.
int run_job(double *seconds, double *cpu_seconds, long *peak_kib)
{
    std::string program = build_dir + "/programs/nogui/quillforge-nogui";
    std::string ppd = "--ppdfile=" + data_dir + "/ppd/Epson_PhotoStudio_6C.ppd";
    std::string pdf = "--psfile=" + build_dir + "/runtime/share/samples/photo.pdf";
    std::string out = "--output=" + build_dir + "/bench/job_bench.prn";
    std::string options = "--options=Resolution=1440x720dpi";
    std::string nogui = "--nogui";
    std::vector<char *> argv = {&program[0], &nogui[0], &ppd[0], &pdf[0], &options[0],
                                &out[0], nullptr};
    std::string config = build_dir + "/data/system.cfg";
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        setenv("QUILLFORGE_SYSTEM_CONFIG", config.c_str(), 1);
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return -1;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    *peak_kib = usage.ru_maxrss;
    *cpu_seconds = (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                   (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_JobPdfPhotoToEpson1440(benchmark::State &state)
{
    double total = 0, cpu = 0;
    long peak = 0;
    int runs = 0;
    for (auto _ : state) {
        double seconds = 0, cpu_seconds = 0;
        long kib = 0;
        if (run_job(&seconds, &cpu_seconds, &kib) != 0) {
            state.SkipWithError("quillforge-nogui failed");
            return;
        }
        total += seconds;
        cpu += cpu_seconds;
        if (kib > peak)
            peak = kib;
        runs++;
    }
    state.counters["job_s_per_page"] = runs ? total / runs : 0;
    state.counters["job_peak_MiB"] = (double)peak / 1024.0;
    // The wall time depends on the machine's load; the child's processor time less so.
    state.counters["job_cpu_s_per_page"] = runs ? cpu / runs : 0;
}
BENCHMARK(BM_JobPdfPhotoToEpson1440)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace
