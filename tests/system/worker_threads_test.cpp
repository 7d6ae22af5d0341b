// Tests of the print path's thread count: the processors of the CPU mask, the control group's
// processor quota (v2 and v1 trees written here), and the environment's override.
#include <sched.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/test_env.h"
#include "system/worker_threads.h"

namespace {

// The calling thread's CPU mask narrowed for a while, and given back at the end of its life.
class narrowed_mask {
public:
    narrowed_mask() { ok_ = sched_getaffinity(0, sizeof old_, &old_) == 0; }
    ~narrowed_mask()
    {
        if (ok_)
            sched_setaffinity(0, sizeof old_, &old_);
    }
    // The first n processors of the mask the thread had; false when it had fewer.
    bool keep(int n)
    {
        if (!ok_ || CPU_COUNT(&old_) < n)
            return false;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < n; cpu++)
            if (CPU_ISSET(cpu, &old_)) {
                CPU_SET(cpu, &set);
                kept++;
            }
        return sched_setaffinity(0, sizeof set, &set) == 0;
    }

private:
    cpu_set_t old_;
    bool ok_ = false;
};

TEST(WorkerThreads, AreTheProcessorsOfTheCpuMask)
{
    qf_test::scoped_env threads(QF_THREADS_VARIABLE, nullptr);
    for (int n : {1, 2, 3}) {
        narrowed_mask mask;
        if (!mask.keep(n))
            GTEST_SKIP() << "fewer than " << n << " processors here";
        // as under taskset -c with n processors
        EXPECT_EQ(usable_processor_count(), n);
        EXPECT_EQ(worker_thread_count(), n);
    }
}

TEST(WorkerThreads, TheEnvironmentOverridesTheMask)
{
    narrowed_mask mask;
    ASSERT_TRUE(mask.keep(1));
    qf_test::scoped_env threads(QF_THREADS_VARIABLE, "5");
    EXPECT_EQ(worker_thread_count(), 5);
    threads.set("none");
    EXPECT_EQ(worker_thread_count(), 1);
}

// The documents of the process share the band threads: together never more than the thread
// count, each given what is left, and what one gives back goes to the next.
TEST(WorkerThreads, BandThreadsAreSharedByTheDocuments)
{
    qf_test::scoped_env threads(QF_THREADS_VARIABLE, "4");
    EXPECT_EQ(reserve_band_threads(3), 3);
    EXPECT_EQ(reserve_band_threads(3), 1);
    EXPECT_EQ(reserve_band_threads(2), 0);
    release_band_threads(3);
    EXPECT_EQ(reserve_band_threads(5), 3);
    release_band_threads(4);
    EXPECT_EQ(reserve_band_threads(4), 4);
    // the least a document is given, whatever the others hold
    EXPECT_EQ(reserve_band_threads(3, 2), 2);
    EXPECT_EQ(reserve_band_threads(1, 2), 1);
    release_band_threads(7);
    EXPECT_EQ(reserve_band_threads(6, 2), 4);
    release_band_threads(4);
    EXPECT_EQ(reserve_band_threads(0), 0);
}

// A control group tree: files relative to the root, and the process's /proc/self/cgroup text.
struct cgroup_case {
    const char *name;
    const char *self;
    std::vector<std::pair<std::string, std::string>> files;
    int quota;
};

TEST(WorkerThreads, ControlGroupQuotaInWholeProcessors)
{
    const std::vector<cgroup_case> cases = {
        {"v2 one and a half", "0::/job/print\n", {{"job/print/cpu.max", "150000 100000\n"}}, 2},
        {"v2 two exactly", "0::/job\n", {{"job/cpu.max", "200000 100000\n"}}, 2},
        {"v2 no limit", "0::/job\n", {{"job/cpu.max", "max 100000\n"}}, 0},
        {"v2 parent smaller",
         "0::/a/b\n",
         {{"a/cpu.max", "100000 100000\n"}, {"a/b/cpu.max", "400000 100000\n"}},
         1},
        {"v2 at the root", "0::/\n", {{"cpu.max", "300000 100000\n"}}, 3},
        {"v2 on the unified mount", "0::/g\n", {{"unified/g/cpu.max", "50000 100000\n"}}, 1},
        {"v1 cpu,cpuacct",
         "4:memory:/x\n3:cpu,cpuacct:/g\n0::/\n",
         {{"cpu,cpuacct/g/cpu.cfs_quota_us", "250000\n"},
          {"cpu,cpuacct/g/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1 no limit",
         "1:cpu:/\n",
         {{"cpu/cpu.cfs_quota_us", "-1\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
         0},
        {"v1 and v2 both, the smaller",
         "1:cpu:/g\n0::/g\n",
         {{"cpu/g/cpu.cfs_quota_us", "800000\n"},
          {"cpu/g/cpu.cfs_period_us", "100000\n"},
          {"g/cpu.max", "400000 100000\n"}},
         4},
        {"no files", "0::/none\n", {}, 0},
        {"a path out of the tree", "0::/../up\n", {{"cpu.max", "100000 100000\n"}}, 0},
    };
    for (const cgroup_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = qf_test::make_temp_dir("qfcgroup");
        for (const auto &f : c.files) {
            std::string dir = root;
            std::string::size_type from = 0, cut;
            while ((cut = f.first.find('/', from)) != std::string::npos) {
                dir = root + "/" + f.first.substr(0, cut);
                mkdir(dir.c_str(), 0700);
                from = cut + 1;
            }
            ASSERT_TRUE(qf_test::write_file(root + "/" + f.first, f.second));
        }
        ASSERT_TRUE(qf_test::write_file(root + "/self", c.self));
        EXPECT_EQ(cgroup_processor_quota(root.c_str(), (root + "/self").c_str()), c.quota);
        qf_test::remove_tree(root);
    }
}

} // namespace
