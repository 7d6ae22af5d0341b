// quillforge-nogui under hostile input and faults: TIFF headers that claim huge rasters within
// a memory limit, pages larger than any paper, job file names that Ghostscript would read as
// devices, closed standard output, the file-size limit and a full disk, SIGTERM at three
// points of a slow job, a looping job's time limit and kill -9, output files replaced only by
// a good print, log texts that stay one line, and an ordinary user printing with the bundled
// configuration.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "job/raster_fixture.h"

namespace qf_test {
namespace {

const std::string nogui = std::string(QF_BUILD_DIR) + "/programs/nogui/quillforge-nogui";
const std::string ppd_dir = std::string(QF_BUILD_DIR) + "/data/ppd";
const std::string tiff_ppd = ppd_dir + "/Image_TIFF.ppd";
const std::string epson_ppd = ppd_dir + "/Epson_PhotoStudio_6C.ppd";
const std::string laser_ppd = ppd_dir + "/Quill_ColorLaser_CL600.ppd";
const char *const small_page = "--options=PageSize=Custom.2x2in Resolution=150x150dpi";

// Appends a little-endian number of n bytes.
void put_le(std::string &s, uint64_t v, int n)
{
    for (int i = 0; i < n; i++)
        s += (char)((v >> (8 * i)) & 0xFF);
}

// A grey TIFF of one image whose header claims width x height pixels in strips of rows lines,
// every strip pointing at the same data; byte_count (when not 0) is the size each strip
// claims instead of the data's.
std::string claimed_tiff(uint32_t width, uint32_t height, uint32_t rows, uint16_t compression,
                         const std::string &data, uint32_t byte_count = 0)
{
    uint64_t strips = ((uint64_t)height + rows - 1) / rows;
    const int entries = 9;
    uint32_t data_at = 8 + 2 + entries * 12 + 4;
    uint32_t offsets_at = data_at + (uint32_t)data.size();
    uint32_t counts_at = offsets_at + (uint32_t)(strips * 4);
    std::string s = "II*";
    s += '\0';
    put_le(s, 8, 4);
    put_le(s, entries, 2);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put_le(s, tag, 2);
        put_le(s, type, 2);
        put_le(s, count, 4);
        put_le(s, value, 4);
    };
    const uint16_t SHORT = 3, LONG = 4;
    entry(256, LONG, 1, width);
    entry(257, LONG, 1, height);
    entry(258, SHORT, 1, 8);
    entry(259, SHORT, 1, compression);
    entry(262, SHORT, 1, 1);
    entry(273, LONG, (uint32_t)strips, strips == 1 ? data_at : offsets_at);
    entry(277, SHORT, 1, 1);
    entry(278, LONG, 1, rows);
    uint32_t count = byte_count ? byte_count : (uint32_t)data.size();
    entry(279, LONG, (uint32_t)strips, strips == 1 ? count : counts_at);
    put_le(s, 0, 4);
    s += data;
    if (strips > 1) {
        for (uint64_t i = 0; i < strips; i++)
            put_le(s, data_at, 4);
        for (uint64_t i = 0; i < strips; i++)
            put_le(s, count, 4);
    }
    return s;
}

// The ids of the processes below pid (children, grandchildren...), from /proc.
std::vector<int> descendants(int pid)
{
    std::vector<std::pair<int, int>> parents;  // (pid, ppid)
    DIR *d = opendir("/proc");
    if (!d)
        return {};
    while (struct dirent *e = readdir(d)) {
        int p = std::atoi(e->d_name);
        if (p <= 0)
            continue;
        std::string stat = read_file("/proc/" + std::to_string(p) + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2)
            parents.emplace_back(p, ppid);
    }
    closedir(d);
    std::vector<int> found = {pid};
    for (size_t i = 0; i < found.size(); i++)
        for (const auto &pp : parents)
            if (pp.second == found[i])
                found.push_back(pp.first);
    found.erase(found.begin());
    return found;
}

// true when a process still runs (a zombie has ended).
bool running(int pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' &&
           stat[close + 2] != 'X';
}

// The command name of a process.
std::string process_name(int pid)
{
    std::string comm = read_file("/proc/" + std::to_string(pid) + "/comm");
    while (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}

// Waits up to seconds for a condition, checking every 20 ms.
bool wait_for(double seconds, const std::function<bool()> &ready)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ready();
}

// Counts the non-overlapping occurrences of what in text.
int count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        n++;
    return n;
}

// The log lines that tell why a job failed, for a failure message: those naming a failure,
// an error or a limit, at most 30.
std::string reasons(const std::string &log)
{
    std::string out;
    int lines = 0;
    size_t at = 0;
    while (at < log.size() && lines < 30) {
        size_t end = log.find('\n', at);
        std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? log.size() : end + 1;
        for (const char *w : {"fail", "error", "limit", "cancel", "refus", "abort"})
            if (line.find(w) != std::string::npos) {
                out += line.substr(0, 200) + "\n";
                lines++;
                break;
            }
    }
    return out;
}

// What a child gets besides its words.
struct child_setup {
    std::string config;               // system configuration (the test's own by default)
    std::string cwd;                  // working directory (unchanged by default)
    std::vector<std::pair<std::string, std::string>> env;
    int stdout_fd = -1;               // standard output (else a file of the work directory)
    bool close_stdout = false;        // standard output closed instead
    rlim_t file_size_limit = 0;       // RLIMIT_FSIZE in bytes (0: unchanged)
    bool as_nobody = false;
    bool limit_memory = false;        // an allocation limit of about a gigabyte
};

class hostile_job_test : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        ASSERT_TRUE(copy_bundled_share(env_).empty());
        ASSERT_TRUE(install_test_profiles(env_->path("share/profiles")));
    }
    void TearDown() override
    {
        for (int pid : started_)
            if (pid > 0 && kill(pid, 0) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        env_test::TearDown();
    }

    std::string work(const std::string &name) { return env_->path(name); }
    std::string child_log() { return read_file(work("log/quillforge/quillforge_composer.log")); }

    // Starts quillforge-nogui with the words: its process id.
    int start(std::vector<std::string> words, const child_setup &setup = child_setup())
    {
        words.insert(words.begin(), nogui);
        std::vector<std::string> all;
        if (setup.as_nobody)
            all = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        all.insert(all.end(), words.begin(), words.end());
        std::vector<char *> argv;
        for (std::string &w : all)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        std::string out = work("run.out"), err = work("run.err");
        std::string config = setup.config.empty() ? work("system.cfg") : setup.config;
        std::string path = std::string(QF_BUILD_DIR) + "/programs/gsmorv:" + std::getenv("PATH");
        pid_t pid = fork();
        if (pid == 0) {
            int o = setup.stdout_fd >= 0 ? setup.stdout_fd : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            int i = open("/dev/null", O_RDONLY);
            if (o < 0 || e < 0 || i < 0)
                _exit(126);
            dup2(i, 0);
            dup2(o, 1);
            dup2(e, 2);
            if (setup.close_stdout)
                close(1);
            if (setup.file_size_limit) {
                struct rlimit r = {setup.file_size_limit, setup.file_size_limit};
                setrlimit(RLIMIT_FSIZE, &r);
            }
            if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0)
                _exit(126);
            setenv(QF_SYSTEM_CONFIG_ENV, config.c_str(), 1);
            setenv("PATH", path.c_str(), 1);
            for (const auto &v : setup.env)
                setenv(v.first.c_str(), v.second.c_str(), 1);
            if (setup.limit_memory) {
#if defined(__SANITIZE_ADDRESS__)
                // The sanitizer reserves a huge address space: its own limits instead.
                setenv("ASAN_OPTIONS",
                       "detect_leaks=0:abort_on_error=1:allocator_may_return_null=0:"
                       "max_allocation_size_mb=1100:hard_rss_limit_mb=2000",
                       1);
#else
                struct rlimit r = {3ull << 30, 3ull << 30};
                setrlimit(RLIMIT_AS, &r);
#endif
            }
            execvp(argv[0], argv.data());
            _exit(127);
        }
        started_.push_back(pid);
        return pid;
    }
    // Waits for a started child: its exit code, 128 + the signal that ended it, or -1 when it
    // did not end within the time (it is then killed).
    int finish(int pid, double seconds = 600)
    {
        int status = 0;
        bool ended = wait_for(seconds, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int run(const std::vector<std::string> &words, const child_setup &setup = child_setup())
    {
        return finish(start(words, setup));
    }
    // The temporary files whose names carry the process id pid.
    std::vector<std::string> temp_files_of(int pid, const std::string &dir = "")
    {
        std::vector<std::string> names;
        std::string prefix = "qf" + std::to_string(pid) + "_";
        DIR *d = opendir((dir.empty() ? work("temp") : dir).c_str());
        if (!d)
            return names;
        while (struct dirent *e = readdir(d))
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
                names.push_back(e->d_name);
        closedir(d);
        return names;
    }
    // A TIFF of w x h pixels of one grey.
    std::string grey_tiff(const std::string &name, int w, int h)
    {
        std::string pixels((size_t)w * h, '\x60');
        std::string path = work(name);
        write_file(path, claimed_tiff((uint32_t)w, (uint32_t)h, (uint32_t)h, 1, pixels));
        return path;
    }

    std::vector<int> started_;
};

TEST_F(hostile_job_test, TiffsClaimingHugeRastersAreRefusedWithinBoundedMemory)
{
    // Small files whose headers claim rasters of gigabytes: each job ends with a failure and
    // a reason in the log, within a memory limit of about a gigabyte, and prints nothing.
    std::string deflate_bytes = std::string("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10);
    struct tiff_case {
        const char *what;
        uint32_t width;
        std::string file;
        const char *log;
    } cases[] = {
        {"8947768 x 64000 in strips of one line", 8947768,
         claimed_tiff(8947768, 64000, 1, 8, deflate_bytes), "image wider than the raster limits"},
        {"2000000000 x 1", 2000000000u, claimed_tiff(2000000000u, 1, 1, 8, deflate_bytes),
         "image wider than the raster limits"},
        {"1 x 2000000000 in one strip", 1,
         claimed_tiff(1, 2000000000u, 2000000000u, 8, deflate_bytes),
         "strip or tile larger than the raster limits"},
        {"strip byte counts past the end of the file", 64,
         claimed_tiff(64, 64, 64, 8, deflate_bytes, 0x7FFFFFF0u), "tiff"},
    };
    for (const tiff_case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(work("hostile.tif"), c.file);
        // libtiff itself reads the header as claimed.
        TIFF *t = TIFFOpen(work("hostile.tif").c_str(), "r");
        ASSERT_NE(t, nullptr);
        uint32_t width = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
        TIFFClose(t);
        EXPECT_EQ(width, c.width);
        std::remove(work("out.tif").c_str());
        std::remove(work("log/quillforge/quillforge_composer.log").c_str());
        child_setup setup;
        setup.limit_memory = true;
        int status = run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + work("hostile.tif"),
                          small_page, "--output=" + work("out.tif")},
                         setup);
        std::string log = child_log();
        EXPECT_EQ(status, 1) << reasons(log);
        EXPECT_FALSE(exists(work("out.tif")));
        EXPECT_NE(log.find(c.log), std::string::npos) << reasons(log);
    }
}

TEST_F(hostile_job_test, PagesLargerThanThePrintersPaperAreRefusedWithTheReason)
{
    // Custom sizes far beyond every paper the printer takes: each job is refused with the
    // reason on standard error before anything is made for the page, within the memory limit,
    // and prints nothing. The roll printer takes long pages, but none wider than its roll.
    std::string page = grey_tiff("page.tif", 16, 16);
    struct size_case {
        const char *printer;
        const char *size;
    } cases[] = {
        {"HP_InkDesk_D510", "PageSize=Custom.612611x792"},
        {"HP_InkDesk_D500", "PageSize=Custom.792x612611"},
        {"HP_LaserDesk_M100", "PageSize=Custom.612611x612611"},
        {"Quill_PageStudio_PS800", "CustomPageSize=9999999x9999999"},
        {"Epson_PhotoStudio_6C", "CustomPageSize=9999999x9999999"},
        {"HP_DesignRoll_R44", "PageSize=Custom.45x45in"},
    };
    for (const size_case &c : cases) {
        SCOPED_TRACE(std::string(c.printer) + " " + c.size);
        std::remove(work("out.prn").c_str());
        child_setup setup;
        setup.limit_memory = true;
        int status = run({"--nogui", "--ppdfile=" + ppd_dir + "/" + c.printer + ".ppd", "--psfile=" + page,
                          std::string("--options=") + c.size + " Resolution=300x300dpi",
                          "--output=" + work("out.prn")},
                         setup);
        std::string err = read_file(work("run.err"));
        EXPECT_EQ(status, 1) << err.substr(0, 2000) << reasons(child_log());
        EXPECT_NE(err.find("quillforge-nogui: custom page size "), std::string::npos) << err.substr(0, 2000);
        EXPECT_NE(err.find("refused: larger than the printer's largest paper"), std::string::npos);
        EXPECT_FALSE(exists(work("out.prn")));
    }
}

TEST_F(hostile_job_test, ClosedStandardOutputFailsAtOnce)
{
    // Printer data for standard output that is closed: the job fails with the reason and leaves
    // nothing behind. Printing into a file with standard output closed still works.
    std::string page = grey_tiff("page.tif", 16, 16);
    child_setup setup;
    setup.close_stdout = true;
    int pid = start({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + page, small_page, "--stdout"}, setup);
    EXPECT_EQ(finish(pid, 120), 1) << reasons(child_log());
    EXPECT_NE(read_file(work("run.err")).find("quillforge-nogui: standard output is closed"), std::string::npos)
        << read_file(work("run.err")).substr(0, 2000);
    EXPECT_TRUE(temp_files_of(pid).empty());
    EXPECT_EQ(run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + page, small_page,
                   "--output=" + work("out.tif")},
                  setup),
              0)
        << read_file(work("run.err")).substr(0, 2000);
    EXPECT_EQ(read_file(work("out.tif")).substr(0, 2), "II");
}

TEST_F(hostile_job_test, FileSizeLimitAndFullDiskFailTheJobWithTheReason)
{
    // The printer data do not fit: past the file-size limit, or onto a full device. The job
    // ends with exit 1 and the reason, an old output file stays as it was, and no temporary
    // file of the job is left. The page is a TIFF of noise, read as it is: a PostScript page
    // would first be rendered into a file of its own, which the limit stops before any
    // printer data are written.
    std::string noise(600 * 850, '\0');
    uint32_t seed = 12345;
    for (char &c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = (char)(seed >> 23);
    }
    write_file(work("noise.tif"), claimed_tiff(600, 850, 850, 1, noise));
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    struct fault_case {
        const char *what;
        std::vector<std::string> output;
        rlim_t limit;
        int stdout_fd;
        const char *reason;
    } cases[] = {
        {"file-size limit", {"--output=" + work("out.tif")}, 256 * 1024, -1, "File too large"},
        {"full disk", {"--stdout"}, 0, full, "No space left on device"},
    };
    for (const fault_case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(work("out.tif"), "old contents");
        std::remove(work("log/quillforge/quillforge_composer.log").c_str());
        child_setup setup;
        setup.file_size_limit = c.limit;
        setup.stdout_fd = c.stdout_fd;
        std::vector<std::string> words = {"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + work("noise.tif"),
                                          "--options=PageSize=A4 Resolution=300x300dpi"};
        words.insert(words.end(), c.output.begin(), c.output.end());
        int pid = start(words, setup);
        EXPECT_EQ(finish(pid, 300), 1) << reasons(child_log());
        std::string err = read_file(work("run.err"));
        size_t said = err.find("quillforge-nogui: ");
        ASSERT_NE(said, std::string::npos) << err.substr(0, 2000);
        EXPECT_NE(err.find(c.reason, said), std::string::npos) << err.substr(0, 2000);
        EXPECT_EQ(read_file(work("out.tif")), "old contents");
        EXPECT_TRUE(temp_files_of(pid).empty());
    }
    close(full);
}

TEST_F(hostile_job_test, JobFileNamesAreNeverGhostscriptDevices)
{
    // Relative job file names that Ghostscript would take for its standard input, an option or
    // a device print the file of that name. A name that begins "%pipe%" is refused by
    // Ghostscript's safe mode even as a path: that job fails. None runs anything.
    std::string page = "%!PS\n0.2 setgray 20 20 100 100 rectfill showpage\n";
    const struct {
        const char *name;
        int status;
    } cases[] = {{"%pipe%touch pwned;cat job.ps", 1}, {"%stdin", 0}, {"-", 0}, {"-dNOSAFER", 0}};
    write_file(work("job.ps"), page);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(work(c.name), page);
        std::remove(work("out.tif").c_str());
        child_setup setup;
        setup.cwd = work("");
        EXPECT_EQ(run({"--nogui", "--ppdfile=" + tiff_ppd, std::string("--psfile=") + c.name,
                       small_page, "--output=" + work("out.tif")},
                      setup),
                  c.status)
            << reasons(child_log());
        EXPECT_EQ(exists(work("out.tif")), c.status == 0);
        EXPECT_FALSE(exists(work("pwned")));
    }
}

TEST_F(hostile_job_test, SigtermEndsTheJobAtEachStage)
{
    // A job cancelled as the print system cancels it ends soon with exit code 1, one log line,
    // no process left of it, no temporary file of it, and an existing output file unchanged.
    write_file(work("forever.ps"), "%!PS\n{} loop\n");
    std::string big = grey_tiff("big.tif", 64, 64);
    struct stage_case {
        const char *stage;
        std::vector<std::string> words;
        bool to_pipe;                         // standard output into a pipe nobody reads
        std::function<bool(int pid, int pipe_fd)> reached;
    } cases[] = {
        {"rendering",
         {"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + work("forever.ps"), small_page,
          "--output=" + work("out.prn")},
         false,
         [](int pid, int) {
             for (int p : descendants(pid))
                 if (process_name(p) == "gs")
                     return true;
             return false;
         }},
        {"screening",
         {"--nogui", "--ppdfile=" + epson_ppd, "--psfile=" + big,
          "--options=PageSize=A4 Resolution=2880x1440dpi", "--output=" + work("out.prn")},
         false,
         [this](int, int) { return child_log().find("delayed page open") != std::string::npos; }},
        {"writing",
         {"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + big,
          "--options=PageSize=A4 Resolution=300x300dpi", "--stdout"},
         true,
         [](int, int fd) {
             int queued = 0;
             return ioctl(fd, FIONREAD, &queued) == 0 && queued >= fcntl(fd, F_GETPIPE_SZ);
         }},
        // The laser's data leave from the printing stage's output thread: the pipe stops
        // taking them there, not on the page loop's thread.
        {"writing from the output thread",
         {"--nogui", "--ppdfile=" + laser_ppd, "--psfile=" + big, "--options=PageSize=A4",
          "--stdout"},
         true,
         [last = -1, same = 0](int, int fd) mutable {
             // half the pipe or more, and nothing more for 25 looks in a row
             int queued = 0;
             if (ioctl(fd, FIONREAD, &queued) != 0)
                 return false;
             same = queued == last && queued >= fcntl(fd, F_GETPIPE_SZ) / 2 ? same + 1 : 0;
             last = queued;
             return same >= 25;
         }},
    };
    for (const stage_case &c : cases) {
        SCOPED_TRACE(c.stage);
        write_file(work("out.prn"), "old contents");
        std::remove(work("log/quillforge/quillforge_composer.log").c_str());
        int fds[2] = {-1, -1};
        child_setup setup;
        if (c.to_pipe) {
            ASSERT_EQ(pipe(fds), 0);
            setup.stdout_fd = fds[1];
        }
        int pid = start(c.words, setup);
        if (fds[1] >= 0)
            close(fds[1]);
        ASSERT_TRUE(wait_for(120, [&] { return c.reached(pid, fds[0]); }))
            << "running " << running(pid) << ", queued " << [&] {
                   int queued = -1;
                   if (fds[0] >= 0)
                       ioctl(fds[0], FIONREAD, &queued);
                   return queued;
               }() << ", log:\n" << reasons(child_log());
        std::vector<int> below = descendants(pid);
        auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        int status = finish(pid, 60);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        if (fds[0] >= 0)
            close(fds[0]);
        EXPECT_EQ(status, 1);
        // Seconds, not a measured bound: only a job that waits for nothing ends at all.
        EXPECT_LT(seconds, 30.0);
        for (int p : below)
            EXPECT_FALSE(running(p)) << p << " " << process_name(p);
        EXPECT_TRUE(temp_files_of(pid).empty());
        EXPECT_EQ(read_file(work("out.prn")), "old contents");
        std::string log = child_log();
        EXPECT_EQ(count_of(log, "job cancelled by signal 15"), 1) << reasons(log);
        // The cancel is the reason given, not what it broke off.
        std::string err = read_file(work("run.err"));
        EXPECT_NE(err.find("quillforge-nogui: job cancelled by signal 15\n"), std::string::npos) << err;
    }
}

TEST_F(hostile_job_test, LoopingPostScriptEndsAtTheTimeLimit)
{
    // A PostScript job that never ends, before its first page or after it, ends once
    // Ghostscript has delivered nothing for the configured time: exit 1 with the reason, no
    // process and no temporary file left of it, no output.
    write_file(work("limited.cfg"), read_file(work("system.cfg")) + "QF_GSTIMEOUT=2\n");
    const struct {
        const char *what, *ps;
    } cases[] = {
        {"before the first page", "%!PS\n{} loop\n"},
        {"after the first page", "%!PS\n0.5 setgray 10 10 100 100 rectfill showpage\n{} loop\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(work("forever.ps"), c.ps);
        std::remove(work("out.tif").c_str());
        child_setup setup;
        setup.config = work("limited.cfg");
        int pid = start({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + work("forever.ps"), small_page,
                         "--output=" + work("out.tif")},
                        setup);
        std::vector<int> below;
        wait_for(60, [&] {
            below = descendants(pid);
            return !below.empty();
        });
        EXPECT_EQ(finish(pid, 120), 1) << reasons(child_log());
        std::string err = read_file(work("run.err"));
        EXPECT_NE(err.find("quillforge-nogui: render_class: ghostscript delivered no page data for 2 s"),
                  std::string::npos)
            << err.substr(0, 2000);
        for (int p : below)
            EXPECT_TRUE(wait_for(10, [&] { return !running(p); })) << p << " " << process_name(p);
        EXPECT_TRUE(temp_files_of(pid).empty());
        EXPECT_FALSE(exists(work("out.tif")));
    }
}

TEST_F(hostile_job_test, KilledJobLeavesNoChildAndItsFilesGoAtTheNextStart)
{
    // kill -9: Ghostscript and gsmorv end with the job; the job's temporary files stay until
    // the next job starts, which removes them.
    write_file(work("forever.ps"), "%!PS\n{} loop\n");
    int pid = start({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + work("forever.ps"), small_page,
                     "--output=" + work("out.tif")});
    std::vector<int> below;
    ASSERT_TRUE(wait_for(300, [&] {
        below = descendants(pid);
        for (int p : below)
            if (process_name(p) == "gs")
                return true;
        return false;
    }));
    ASSERT_FALSE(temp_files_of(pid).empty());
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_EQ(finish(pid, 60), 128 + SIGKILL);
    for (int p : below)
        EXPECT_TRUE(wait_for(30, [&] { return !running(p); })) << p << " " << process_name(p);
    EXPECT_FALSE(temp_files_of(pid).empty());
    // A stale file of a process that still runs (this one) stays.
    write_file(work("temp/qf" + std::to_string(getpid()) + "_0.tmp"), "mine");
    EXPECT_EQ(run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + work("missing.ps"),
                   "--output=" + work("out.tif")}),
              1);
    EXPECT_TRUE(temp_files_of(pid).empty());
    EXPECT_TRUE(exists(work("temp/qf" + std::to_string(getpid()) + "_0.tmp")));
}

TEST_F(hostile_job_test, OutputFileIsReplacedOnlyByAGoodPrint)
{
    std::string good = grey_tiff("good.tif", 16, 16);
    write_file(work("broken.ps"), "%!PS\n/nosuchoperator load\nshowpage\n");
    write_file(work("victim"), "victim");
    struct output_case {
        const char *what;
        std::string job;
        int status;
        std::function<void(const std::string &out)> prepare;
        std::function<void(const std::string &out)> check;
    } cases[] = {
        {"a failing job leaves the old file", work("broken.ps"), 1,
         [](const std::string &out) { write_file(out, "old"); },
         [](const std::string &out) { EXPECT_EQ(read_file(out), "old"); }},
        {"a good job replaces it and keeps its mode", good, 0,
         [](const std::string &out) {
             write_file(out, "old");
             chmod(out.c_str(), 0640);
         },
         [](const std::string &out) {
             EXPECT_EQ(read_file(out).substr(0, 2), "II");
             struct stat st;
             ASSERT_EQ(stat(out.c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 0777, 0640u);
         }},
        {"a link of this user is followed", good, 0,
         [this](const std::string &out) {
             write_file(work("target"), "old");
             ASSERT_EQ(symlink(work("target").c_str(), out.c_str()), 0);
         },
         [this](const std::string &out) {
             struct stat st;
             ASSERT_EQ(lstat(out.c_str(), &st), 0);
             EXPECT_TRUE(S_ISLNK(st.st_mode));
             EXPECT_EQ(read_file(work("target")).substr(0, 2), "II");
         }},
        {"a link planted by another user is replaced", good, 0,
         [this](const std::string &out) {
             ASSERT_EQ(symlink(work("victim").c_str(), out.c_str()), 0);
             struct passwd *nobody = getpwnam("nobody");
             if (geteuid() != 0 || !nobody || lchown(out.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
                 GTEST_SKIP() << "needs root and the user nobody";
         },
         [this](const std::string &out) {
             struct stat st;
             ASSERT_EQ(lstat(out.c_str(), &st), 0);
             EXPECT_TRUE(S_ISREG(st.st_mode));
             EXPECT_EQ(read_file(out).substr(0, 2), "II");
             EXPECT_EQ(read_file(work("victim")), "victim");
         }},
    };
    for (const output_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = work("out.tif");
        std::remove(out.c_str());
        c.prepare(out);
        if (IsSkipped())
            return;
        EXPECT_EQ(run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + c.job, small_page, "--output=" + out}),
                  c.status)
            << read_file(work("run.err")).substr(0, 2000);
        c.check(out);
        // No new file of the job is left beside the output.
        DIR *d = opendir(work("").c_str());
        ASSERT_NE(d, nullptr);
        while (struct dirent *e = readdir(d))
            EXPECT_NE(std::string(e->d_name).rfind("out.tif.", 0), 0u) << e->d_name;
        closedir(d);
    }
}

TEST_F(hostile_job_test, JobTextsStayOneLogLine)
{
    EXPECT_EQ(run({"--nogui", "--jobname=Report\nERROR:\nforged line", "--user=ann\r\x1b[2J",
                   "--ppdfile=" + tiff_ppd, "--psfile=" + work("missing.ps"), "--output=" + work("out.tif")}),
              1);
    std::string log = child_log();
    EXPECT_NE(log.find("--jobname=Report\\nERROR:\\nforged line'"), std::string::npos) << log.substr(0, 2000);
    EXPECT_NE(log.find("--user=ann\\r\\x1B[2J'"), std::string::npos);
    EXPECT_EQ(log.find("\nforged line"), std::string::npos);
}

TEST_F(hostile_job_test, OrdinaryUserPrintsWithTheBundledConfiguration)
{
    // As nobody, with the configuration the build bundles: its temporary and log directories
    // are the administrator's, so the job works in a directory of nobody's own and logs into
    // nobody's own file; the administrator's log is not touched.
    struct passwd *nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root, setpriv and the user nobody";
    std::string shared = make_temp_dir("qfnobody");
    chmod(shared.c_str(), 01777);
    std::string probe = "setpriv --reuid=nobody --regid=nogroup --clear-groups test -x '" + nogui + "'";
    if (std::system(probe.c_str()) != 0) {
        remove_tree(shared);
        GTEST_SKIP() << "the build tree is not readable by nobody";
    }
    std::string runtime = std::string(QF_BUILD_DIR) + "/runtime";
    std::string admin_log = runtime + "/log/quillforge/quillforge_composer.log";
    std::string admin_before = read_file(admin_log);
    std::string out = shared + "/out.tif";
    child_setup setup;
    setup.config = std::string(QF_BUILD_DIR) + "/data/system.cfg";
    setup.as_nobody = true;
    setup.env = {{"TMPDIR", shared}, {"HOME", shared}};
    int status = run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + runtime + "/share/samples/photo.pdf",
                      small_page, "--output=" + out},
                     setup);
    std::string err = read_file(work("run.err"));
    EXPECT_EQ(status, 0) << err.substr(0, 3000);
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(read_file(out).substr(0, 2), "II");
    // The log is nobody's own file, not standard error and not the administrator's log.
    std::string own_log = shared + "/quillforge-" + std::to_string(nobody->pw_uid) + "/quillforge_composer.log";
    ASSERT_EQ(stat(own_log.c_str(), &st), 0) << err.substr(0, 3000);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(read_file(own_log).find("Report at qffilter_exit"), std::string::npos);
    EXPECT_EQ(err.find("argument 0"), std::string::npos) << err.substr(0, 2000);
    EXPECT_EQ(read_file(admin_log), admin_before);
    remove_tree(shared);
}

} // namespace
} // namespace qf_test
