// Speed of the hot folder: the time from the close of a file written into the watched folder to
// the first instruction of the composer that the watcher starts (a stand-in that only records
// when it began). Each round starts a fresh watcher, so that no composer is running.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_layer.h"
#include "hotfolder_watcher.h"

namespace {

double mono_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e9 + (double)ts.tv_nsec;
}

std::string read_all(const std::string &path)
{
    std::string s;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

// Polls pred every millisecond for at most 10 s.
template <class F> bool within_10s(F pred)
{
    for (int i = 0; i < 10000; i++) {
        if (pred())
            return true;
        usleep(1000);
    }
    return false;
}

void BM_HotfolderStart(benchmark::State &state)
{
    if (!start_data_layer()) {
        state.SkipWithError("no layer");
        return;
    }
    char templ[] = "/tmp/qfbench_hot_XXXXXX";
    if (!mkdtemp(templ)) {
        state.SkipWithError("no directory");
        return;
    }
    const std::string dir = templ, folder = dir + "/hot", record = dir + "/record";
    const std::string log = dir + "/daemon.log", program = dir + "/quillforge-composer";
    std::string code = read_all(QF_BENCH_STANDIN);
    FILE *p = std::fopen(program.c_str(), "w");
    bool copied = p && std::fwrite(code.data(), 1, code.size(), p) == code.size();
    if (p)
        std::fclose(p);
    // A copy, not a link: the watcher finds the composer by its executable's path.
    if (!copied || chmod(program.c_str(), 0755) != 0) {
        state.SkipWithError("no stand-in");
        return;
    }
    setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
    setenv("QF_STANDIN_RECORD", record.c_str(), 1);
    g_os->set_global_setting("Hotfolder", "hot");
    g_os->set_user_setting("HotfolderDir", folder.c_str());
    FILE *log_stream = std::fopen(log.c_str(), "a");
    g_os->set_logfile(log_stream);
    g_os->set_log_enabled(1);

    double total_ms = 0;
    int n = 0;
    for (auto _ : state) {
        unlink(record.c_str());
        size_t mark = read_all(log).size();
        userdaemon::start_hotfolder_watcher();
        if (!within_10s([&] { return read_all(log).find("watching", mark) != std::string::npos; })) {
            state.SkipWithError("the watcher does not watch");
            break;
        }
        std::string file = folder + "/page" + std::to_string(n++) + ".pdf";
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || write(fd, "%PDF-1.4\n", 9) != 9) {
            state.SkipWithError("no file");
            break;
        }
        double t0 = mono_ns();
        close(fd);
        double started = 0;
        bool seen = within_10s([&] {
            std::string r = read_all(record);
            if (r.compare(0, 6, "start ") != 0)
                return false;
            started = std::atof(r.c_str() + 6);
            return true;
        });
        userdaemon::stop_hotfolder_watcher();
        if (!seen) {
            state.SkipWithError("no composer start (another composer of the user running?)");
            break;
        }
        total_ms += (started - t0) / 1e6;
    }
    g_os->set_log_enabled(0);
    g_os->set_logfile(nullptr);
    std::fclose(log_stream);
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    if (n > 0)
        state.counters["hotfolder_start_ms"] = total_ms / n;
}

BENCHMARK(BM_HotfolderStart)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
