// Speed of qffilter's two main routes: a 256 MiB raw container passed from one pipe to another
// (beside dd bs=4096 on the same pipes), and a direct print of the bundled A4 photo at 150 dpi
// to the image-file printer (beside quillforge-nogui printing it alone).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string build_dir = QF_BENCH_BUILD_DIR;
// 268,435,456 bytes, an exact multiple of the 64 KiB block, so feed_container's loop makes 4096
// writes.
const size_t container_bytes = 256u << 20;

// A system configuration like the build's, whose program directory holds quillforge-nogui.
std::string bench_config()
{
    // Built on the first call and reused afterwards, so all runs share one directory and one
    // configuration.
    static std::string path;
    if (!path.empty())
        return path;
    char templ[] = "/tmp/qfbench_filter_XXXXXX";
    std::string dir = mkdtemp(templ) ? templ : "/tmp";
    std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0755);
    if (symlink((build_dir + "/programs/nogui/quillforge-nogui").c_str(),
                (bin + "/quillforge-nogui").c_str()) != 0)
        std::perror("symlink");
    std::ifstream in(build_dir + "/data/system.cfg");
    std::ostringstream out;
    std::string line;
    // The build's own QFPATH_BIN line is dropped and one naming the new directory is added at the
    // end; the other lines pass through unchanged. Lines shorter than the 11-character key simply
    // compare unequal.
    while (std::getline(in, line))
        if (line.compare(0, 11, "QFPATH_BIN=") != 0)
            out << line << "\n";
    out << "QFPATH_BIN=" << bin << "\n";
    path = dir + "/system.cfg";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path) << out.str();
    return path;
}

// Runs argv with standard input fed by feed (on a thread) and standard output read and
// dropped: the wall time in seconds, or -1 when the program failed.
double run_piped(std::vector<std::string> words, void (*feed)(int fd))
{
    // in carries data to the program's standard input, out brings its standard output back.
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return -1;
    std::vector<char *> argv;
    // argv points into words, which is a by-value copy and stays alive until the function returns.
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    // Fetched before the clock starts, so that the file work of the first call is not timed.
    std::string config = bench_config();
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        // The child has to give up its copy of the write end, or it would never see end of file on
        // its own input.
        close(in[1]);
        close(out[0]);
        close(out[1]);
        std::freopen("/dev/null", "w", stderr);
        // Set in the child only, leaving the benchmark's environment as it was.
        setenv("QUILLFORGE_SYSTEM_CONFIG", config.c_str(), 1);
        execvp(argv[0], argv.data());
        // Reached only when exec fails. _exit skips the exit handlers and stdio buffers inherited
        // from the parent, and the nonzero status turns into -1 below.
        _exit(127);
    }
    close(in[0]);
    // While the parent held this end open, the read loop below would not get end of file after the
    // program exits.
    close(out[1]);
    // Feeding and reading must overlap. A pipe holds little, so writing all the input first would
    // stall both sides once the program's output pipe filled up. Without a feed function the input
    // is closed at once and the program reads an empty stream.
    std::thread feeder([&] {
        if (feed)
            feed(in[1]);
        close(in[1]);
    });
    static char sink[1 << 16];
    while (read(out[0], sink, sizeof(sink)) > 0) {
    }
    close(out[0]);
    feeder.join();
    int status = 0;
    waitpid(pid, &status, 0);
    // Taken after waitpid, so the time covers process start, the transfer and the exit.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// Writes the container: the marker and 256 MiB of printer data, in 64 KiB writes.
void feed_container(int fd)
{
    static char block[1 << 16];
    std::memset(block, 'R', sizeof(block));
    // The array has 25 bytes with its terminating zero; only the 24 characters are written.
    const char marker[] = ":TINTWELL-RAW-CONTAINER:";
    if (write(fd, marker, 24) != 24)
        return;
    for (size_t done = 0; done < container_bytes; done += sizeof(block))
        if (write(fd, block, sizeof(block)) != (ssize_t)sizeof(block))
            return;
}

// Writes the bundled photo PDF.
void feed_photo(int fd)
{
    std::ifstream f(build_dir + "/runtime/share/samples/photo.pdf", std::ios::binary);
    std::string pdf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t done = 0;
    // A write may accept only part of the data, so done advances by what was taken. An error ends
    // the feed early, and the caller then closes the pipe.
    while (done < pdf.size()) {
        ssize_t n = write(fd, pdf.data() + done, pdf.size() - done);
        if (n <= 0)
            return;
        done += (size_t)n;
    }
}

void report_rate(benchmark::State &state, const char *name, double seconds, int runs)
{
    // Decimal megabytes per second, with the marker's 24 bytes left out: three runs in 0.6 s give
    // about 1342.
    if (seconds > 0 && runs > 0)
        state.counters[name] = (double)container_bytes * runs / seconds / 1e6;
    else
        state.SkipWithError("the program failed");
}

void BM_RawContainerThroughFilter(benchmark::State &state)
{
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        double s = run_piped({build_dir + "/programs/filter/qffilter", "-v0", "-", "-"},
                             feed_container);
        if (s < 0)
            break;
        total += s;
        runs++;
    }
    report_rate(state, "raw_MBps", total, runs);
}

void BM_RawContainerThroughDd(benchmark::State &state)
{
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        // dd gets the same input over the same kind of pipes, so its rate shows what the pipes and
        // a plain copy cost by themselves.
        double s = run_piped({"dd", "bs=4096", "status=none"}, feed_container);
        if (s < 0)
            break;
        total += s;
        runs++;
    }
    report_rate(state, "dd_MBps", total, runs);
}

// The direct route's cost over the renderer alone: A4 at 150 dpi, image-file printer.
void BM_DirectPrintOverhead(benchmark::State &state)
{
    std::string ppd = build_dir + "/data/ppd/Image_TIFF.ppd";
    std::string options = "PageSize=A4 Resolution=150x150dpi";
    std::string photo = build_dir + "/runtime/share/samples/photo.pdf";
    double filter_total = 0, nogui_total = 0;
    int runs = 0;
    for (auto _ : state) {
        // The renderer alone reads the photo from its path, while the filter run below receives it
        // on standard input. Both run in each round, so a slow spell of the machine tends to touch
        // both.
        double nogui = run_piped({build_dir + "/programs/nogui/quillforge-nogui", "--nogui",
                                  "--ppdfile=" + ppd, "--psfile=" + photo,
                                  "--options=" + options, "--stdout"},
                                 nullptr);
        double filter = run_piped({build_dir + "/programs/filter/qffilter", "--ppdfile=" + ppd,
                                   "--queue=bench", "--username=bench", "--options=" + options,
                                   "-v0", "-", "-"},
                                  feed_photo);
        if (nogui < 0 || filter < 0) {
            state.SkipWithError("the program failed");
            return;
        }
        nogui_total += nogui;
        filter_total += filter;
        runs++;
    }
    if (runs) {
        state.counters["nogui_ms"] = nogui_total / runs * 1e3;
        // The difference of the averages: totals of 2.5 s and 2.0 s over five runs give 100 ms.
        state.counters["direct_overhead_ms"] = (filter_total - nogui_total) / runs * 1e3;
    }
}

} // namespace

BENCHMARK(BM_RawContainerThroughFilter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawContainerThroughDd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DirectPrintOverhead)->Unit(benchmark::kMillisecond)->Iterations(5);
