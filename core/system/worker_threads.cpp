// The print path's thread count: the processors the process may use (CPU mask and control
// group quota) unless the environment says otherwise.
#include "system/worker_threads.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The first line of a small file, without its line end; false when it cannot be read.
bool read_line(const std::string &path, char *buf, int size)
{
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    bool ok = std::fgets(buf, size, f) != nullptr;
    std::fclose(f);
    if (ok)
        buf[std::strcspn(buf, "\n")] = 0;
    return ok;
}

// Whole processors of quota microseconds in each period (rounded up); 0 for none.
int processors_of(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    long long n = (quota + period - 1) / period;
    return n > qf_max_worker_threads ? qf_max_worker_threads : (int)n;
}

// The quota of one control group directory: v2 "cpu.max" ("max 100000" or "150000 100000"),
// else v1 cpu.cfs_quota_us (-1 for none) over cpu.cfs_period_us; 0 for none.
int group_quota(const std::string &dir)
{
    char line[128];
    if (read_line(dir + "/cpu.max", line, sizeof line)) {
        long long quota = 0, period = 0;
        if (std::sscanf(line, "%lld %lld", &quota, &period) == 2)
            return processors_of(quota, period);
        return 0;
    }
    char period_line[128];
    if (read_line(dir + "/cpu.cfs_quota_us", line, sizeof line) &&
        read_line(dir + "/cpu.cfs_period_us", period_line, sizeof period_line))
        return processors_of(std::atoll(line), std::atoll(period_line));
    return 0;
}

// The smallest quota of the group at path under base and of each of its parents; 0 for none.
int path_quota(const std::string &base, std::string path)
{
    int least = 0;
    for (;;) {
        int n = group_quota(base + path);
        if (n > 0 && (least == 0 || n < least))
            least = n;
        if (path.empty() || path == "/")
            return least;
        std::string::size_type cut = path.find_last_of('/');
        path = cut == std::string::npos || cut == 0 ? std::string() : path.substr(0, cut);
    }
}

// Band threads reserved by the documents of the process.
std::atomic<int> band_threads_in_use{0};

} // namespace

int reserve_band_threads(int wanted, int least)
{
    const int limit = worker_thread_count();
    if (least > wanted)
        least = wanted;
    int in_use = band_threads_in_use.load();
    for (;;) {
        int granted = limit - in_use < wanted ? limit - in_use : wanted;
        if (granted < least)
            granted = least;
        if (granted <= 0)
            return 0;
        if (band_threads_in_use.compare_exchange_weak(in_use, in_use + granted))
            return granted;
    }
}

void release_band_threads(int count)
{
    if (count > 0)
        band_threads_in_use.fetch_sub(count);
}

int cgroup_processor_quota(const char *root, const char *cgroup_file)
{
    FILE *f = std::fopen(cgroup_file, "r");
    if (!f)
        return 0;
    const std::string base = root;
    int least = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\n")] = 0;
        // "hierarchy:controllers:path": "0::/path" for v2, "4:cpu,cpuacct:/path" for v1
        char *first = std::strchr(line, ':');
        char *second = first ? std::strchr(first + 1, ':') : nullptr;
        if (!second)
            continue;
        *second = 0;
        const std::string controllers = first + 1, path = second + 1;
        if (path.find("/..") != std::string::npos)
            continue;
        int n = 0;
        if (controllers.empty()) {
            n = path_quota(base, path);
            if (n == 0)
                n = path_quota(base + "/unified", path);
        } else {
            // the v1 hierarchy that holds the cpu controller, mounted under its own name
            const std::string list = "," + controllers + ",";
            if (list.find(",cpu,") == std::string::npos)
                continue;
            n = path_quota(base + "/" + controllers, path);
            if (n == 0)
                n = path_quota(base + "/cpu", path);
        }
        if (n > 0 && (least == 0 || n < least))
            least = n;
    }
    std::fclose(f);
    return least;
}

int usable_processor_count()
{
    long n = 0;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0)
        n = CPU_COUNT(&mask);
    if (n < 1)
        n = sysconf(_SC_NPROCESSORS_ONLN);
    int quota = cgroup_processor_quota("/sys/fs/cgroup", "/proc/self/cgroup");
    if (quota > 0 && quota < n)
        n = quota;
    return n < 1 ? 1 : n > qf_max_worker_threads ? qf_max_worker_threads : (int)n;
}

int worker_thread_count()
{
    long n = 0;
    const char *v = std::getenv(QF_THREADS_VARIABLE);
    if (v && *v) {
        char *end = nullptr;
        n = std::strtol(v, &end, 10);
        if (end == v || *end)
            n = 0;
    }
    if (n <= 0)
        n = usable_processor_count();
    if (n < 1)
        n = 1;
    return n > qf_max_worker_threads ? qf_max_worker_threads : (int)n;
}
