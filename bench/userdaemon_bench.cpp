// Speed of the daemon's job hand-off: a 64 MiB job sent as the filter sends it (4096-byte DATA
// frames) through a unix socket into the daemon's job file, beside a plain copy of 4096-byte
// pieces through the same kind of socket into a file; and the time from EJOB to the first
// instruction of the started renderer (a stand-in that only records when it began).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_layer.h"
#include "instance_thread.h"
#include "job/qffilter_class.h"
#include "system/write_all.h"

namespace {

constexpr size_t job_bytes = 64u << 20;
constexpr size_t piece = 4096;

double mono_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e9 + (double)ts.tv_nsec;
}

// The layer, and a search path whose quillforge-composer is the stand-in.
std::string set_up()
{
    static std::string dir;
    if (!dir.empty())
        return dir;
    if (!start_data_layer())
        return "";
    char templ[] = "/tmp/qfbench_daemon_XXXXXX";
    dir = mkdtemp(templ) ? templ : "/tmp";
    std::string link = dir + "/quillforge-composer";
    if (symlink(QF_BENCH_STANDIN, link.c_str()) != 0)
        return "";
    setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
    return dir;
}

// The start time the stand-in recorded last, in nanoseconds; 0 when there is none.
double standin_start(const std::string &record)
{
    FILE *f = std::fopen(record.c_str(), "r");
    if (!f)
        return 0;
    char line[256];
    double start = 0;
    while (std::fgets(line, sizeof(line), f))
        if (std::strncmp(line, "start ", 6) == 0)
            start = std::atof(line + 6);
    std::fclose(f);
    return start;
}

void BM_HandoffIntoDaemonFile(benchmark::State &state)
{
    std::string dir = set_up();
    if (dir.empty()) {
        state.SkipWithError("no layer");
        return;
    }
    std::string record = dir + "/record";
    setenv("QF_STANDIN_RECORD", record.c_str(), 1);
    static const instance_settings settings = {10000, 100, 100, 100};
    std::vector<unsigned char> data(piece, 'd');
    static const unsigned char nul = 0;
    double seconds = 0, start_ms = 0;
    for (auto _ : state) {
        unlink(record.c_str());
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            state.SkipWithError("socketpair");
            return;
        }
        std::thread daemon(InstanceThread, new instance_args{fds[0], 0, &settings});
        double t0 = mono_ns();
        filter::write_pipe_command(fds[1], "BJOB", nullptr, 0);
        filter::write_pipe_command(fds[1], "PPDF", "*PPD-Adobe: \"4.3\"\n", 18);
        for (size_t sent = 0; sent < job_bytes; sent += piece)
            filter::write_pipe_command(fds[1], "DATA", data.data(), piece);
        filter::write_pipe_command(fds[1], "EJOB", &nul, 1);
        double t_ejob = mono_ns();
        close(fds[1]);
        daemon.join();
        seconds += (t_ejob - t0) / 1e9;
        start_ms += (standin_start(record) - t_ejob) / 1e6;
    }
    state.counters["handoff_MBps"] = (double)job_bytes * (double)state.iterations() / seconds / 1e6;
    state.counters["handoff_start_ms"] = start_ms / (double)state.iterations();
}

void BM_PlainCopyThroughSocket(benchmark::State &state)
{
    std::string dir = set_up();
    if (dir.empty()) {
        state.SkipWithError("no layer");
        return;
    }
    std::string out = dir + "/copy.out";
    std::vector<unsigned char> data(piece, 'c');
    double seconds = 0;
    for (auto _ : state) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            state.SkipWithError("socketpair");
            return;
        }
        std::thread reader([&] {
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            unsigned char buf[piece];
            ssize_t n;
            while ((n = read(fds[0], buf, sizeof(buf))) > 0)
                write_all(fd, buf, (size_t)n);
            close(fd);
        });
        double t0 = mono_ns();
        for (size_t sent = 0; sent < job_bytes; sent += piece)
            write_all(fds[1], data.data(), piece);
        close(fds[1]);
        reader.join();
        seconds += (mono_ns() - t0) / 1e9;
        close(fds[0]);
    }
    unlink(out.c_str());
    state.counters["copy_MBps"] = (double)job_bytes * (double)state.iterations() / seconds / 1e6;
}

BENCHMARK(BM_HandoffIntoDaemonFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainCopyThroughSocket)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
