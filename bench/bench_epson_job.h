// The photo job of the job benchmarks: quillforge-nogui prints the bundled one-page A4 PDF
// photo (or another document of the page) to the six-ink Epson printer at 1440 x 720 dpi
// (plain paper) into a file, as a child process with a thread count of its own (needs
// QF_BENCH_BUILD_DIR).
#ifndef QF_BENCH_BENCH_EPSON_JOB_H
#define QF_BENCH_BENCH_EPSON_JOB_H

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The PPD file of the job's printer.
inline std::string epson_photo_ppd()
{
    return std::string(QF_BENCH_BUILD_DIR) + "/data/ppd/Epson_PhotoStudio_6C.ppd";
}

// The job's options: 1440 x 720 dpi on plain paper.
inline const char *epson_photo_options()
{
    return "Resolution=1440x720dpi MediaType=PlainPaper";
}

// Starts the job of the document (the bundled PDF photo when empty) with the job options
// given (epson_photo_options() when empty) into the file output with
// QUILLFORGE_THREADS=threads, its error output to /dev/null, and waits for it; the child's
// resource use in *usage. Returns its exit status, -1 when it did not start or end normally.
inline int run_epson_photo_job(const std::string &output, int threads, struct rusage *usage,
                               const std::string &document = "",
                               const std::string &job_options = "")
{
    const std::string build_dir = QF_BENCH_BUILD_DIR;
    std::string program = build_dir + "/programs/nogui/quillforge-nogui";
    std::string ppd = "--ppdfile=" + epson_photo_ppd();
    std::string pdf = "--psfile=" +
                      (document.empty() ? build_dir + "/runtime/share/samples/photo.pdf" : document);
    std::string out = "--output=" + output;
    std::string options =
        "--options=" + (job_options.empty() ? std::string(epson_photo_options()) : job_options);
    std::string nogui = "--nogui";
    std::vector<char *> argv = {&program[0], &nogui[0], &ppd[0], &pdf[0], &options[0],
                                &out[0], nullptr};
    std::string config = build_dir + "/data/system.cfg";
    std::string count = std::to_string(threads);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("QUILLFORGE_SYSTEM_CONFIG", config.c_str(), 1);
        setenv("QUILLFORGE_THREADS", count.c_str(), 1);
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || wait4(pid, &status, 0, usage) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif
