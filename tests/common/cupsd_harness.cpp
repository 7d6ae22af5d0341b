// The private CUPS scheduler of the tests. Queues print through a small capture back end of
// the tests' own, because the scheduler's file: device writes nothing for raw queues.
#include "common/cupsd_harness.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cups/cups.h>

#include "common/test_env.h"

namespace qf_test {

// Builds a throwaway CUPS installation in a temporary directory, runs cupsd on it as a child
// process and sends print jobs through it. start writes the tree and both configuration files,
// forks the scheduler, waits for its socket and only then redirects libcups; stop undoes this in
// reverse and deletes the tree. The port, program directory, data directory and filter variables
// count only if given before start, which writes them into the configuration. Queue calls run the
// CUPS command line tools through run_program, while the job queries are IPP requests made inside
// this process to whatever server libcups currently points at.
int run_program(const std::vector<std::string> &argv, std::string *out)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        // Standard output goes to the pipe first and is replaced by /dev/null when the caller
        // wants no output. The parent then reads end of file early and simply waits for the exit.
        dup2(fds[1], 1);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            if (!out)
                dup2(devnull, 1);
        }
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers inherited from the test process, which
        // would otherwise run or be flushed twice. A program that cannot be executed therefore
        // yields 127, not -1.
        _exit(127);
    }
    // The parent's write end has to be closed before reading: while any copy is open the pipe
    // never reports end of file and the loop below would hang.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR))
        if (n > 0 && out)
            out->append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal has no exit status and gives -1, like a failed pipe or fork.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static void sleep_ms(int ms)
{
    // Whole seconds and the rest are split because tv_nsec must stay below one second: 1500 ms
    // becomes 1 s and 500000000 ns.
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

sockaddr_un unix_address(const std::string &path)
{
    struct sockaddr_un sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sun_family = AF_UNIX;
    // Copying one byte less than the field holds leaves the last zero of the memset in place, so
    // the path is always terminated.
    std::strncpy(sa.sun_path, path.c_str(), sizeof(sa.sun_path) - 1);
    return sa;
}

void cups_server_redirect::point_at(const std::string &server)
{
    // Only the first redirection saves the old test server. Pointing at a second server without a
    // restore between still returns to the original one, not to the first redirection.
    if (!pointed_)
        previous_test_server_ = test_server();
    server_.set(server.c_str());
    set_test_server(server);
    pointed_ = true;
    // libcups keeps the server it read first: make it read the variable again.
    cupsSetServer(nullptr);
}

void cups_server_redirect::restore()
{
    // Makes a repeated restore harmless: stop calls it and the destructor of the member calls it
    // again.
    if (!pointed_)
        return;
    server_.restore();
    set_test_server(previous_test_server_);
    pointed_ = false;
    cupsSetServer(nullptr);
}

static bool socket_answers(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct sockaddr_un sa = unix_address(path);
    // A successful connect is enough, no request is sent: it shows that a process is listening on
    // the socket, not merely that the file exists.
    bool ok = connect(fd, (struct sockaddr *)&sa, sizeof(sa)) == 0;
    close(fd);
    return ok;
}

cupsd_harness::cupsd_harness() : pid_(-1)
{
}

cupsd_harness::~cupsd_harness()
{
    stop();
}

void cupsd_harness::listen_on_loopback()
{
    // A port the kernel has just handed out is free for the scheduler to take.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    // The port in the address is still 0, which asks the kernel to choose one; getsockname then
    // reads the choice. If any step fails loopback_port_ stays 0 and start writes no TCP Listen
    // line.
    if (fd >= 0 && bind(fd, (struct sockaddr *)&a, sizeof(a)) == 0 &&
        getsockname(fd, (struct sockaddr *)&a, &length) == 0)
        loopback_port_ = ntohs(a.sin_port);
    if (fd >= 0)
        close(fd);
}

void cupsd_harness::set_filter_env(const std::string &name, const std::string &value)
{
    filter_env_.emplace_back(name, value);
}

// The SetEnv lines of the scheduler's file settings (its server settings ignore them).
std::string cupsd_harness::filter_env_lines() const
{
    std::string lines = "SetEnv ASAN_OPTIONS log_path=" + dir_ +
                        "/san/asan:detect_leaks=1:abort_on_error=1\n"
                        "SetEnv UBSAN_OPTIONS log_path=" + dir_ +
                        "/san/ubsan:print_stacktrace=1:halt_on_error=1\n";
    for (const auto &e : filter_env_)
        lines += "SetEnv " + e.first + " " + e.second + "\n";
    return lines;
}

std::string cupsd_harness::sanitizer_reports() const
{
    // Has to be called before stop, which deletes the reports with the tree and clears dir_.
    std::string all;
    if (DIR *d = opendir((dir_ + "/san").c_str())) {
        while (struct dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                all += read_file(dir_ + "/san/" + e->d_name);
        closedir(d);
    }
    return all;
}

bool cupsd_harness::start()
{
    if (access("/usr/sbin/cupsd", X_OK) != 0) {
        why_ = "cupsd is not installed";
        return false;
    }
    if (geteuid() != 0) {
        why_ = "the private scheduler needs root to run its back ends";
        return false;
    }
    dir_ = make_temp_dir("qfcupsd");
    if (dir_.empty()) {
        why_ = "no temporary directory";
        return false;
    }
    // The scheduler drops to the lp user for some work: the tree must be reachable.
    chmod(dir_.c_str(), 0755);
    const char *dirs[] = {"cache", "state", "spool", "log", "ppd", "bin"};
    for (const char *d : dirs)
        mkdir((dir_ + "/" + d).c_str(), 0755);
    // The scheduler's programs: its own tree's, or a directory given (an installation's),
    // completed with the system's filters and helpers and the capture back end.
    const std::string bin = server_bin_.empty() ? dir_ + "/bin" : server_bin_;
    mkdir((bin + "/backend").c_str(), 0755);
    mkdir((dir_ + "/tmp").c_str(), 01777);
    // The mode given to mkdir is reduced by the umask; chmod sets the exact bits, so that programs
    // running as another user can write here.
    chmod((dir_ + "/tmp").c_str(), 01777);
    mkdir((dir_ + "/out").c_str(), 0777);
    chmod((dir_ + "/out").c_str(), 0777);
    // The filter directory of the tree: Debian's filters and the build's anytoquillforge.
    mkdir((bin + "/filter").c_str(), 0755);
    if (DIR *d = opendir("/usr/lib/cups/filter")) {
        while (struct dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                symlink((std::string("/usr/lib/cups/filter/") + e->d_name).c_str(),
                        (bin + "/filter/" + e->d_name).c_str());
        closedir(d);
    }
    symlink(QF_BUILD_DIR "/programs/filter/anytoquillforge",
            (bin + "/filter/anytoquillforge").c_str());
    // The sanitizers of the programs the scheduler runs (as lp) report into the tree.
    mkdir((dir_ + "/san").c_str(), 01777);
    chmod((dir_ + "/san").c_str(), 01777);
    const char *links[] = {"daemon", "notifier", "cgi-bin", "monitor", "driver"};
    for (const char *l : links) {
        std::string target = std::string("/usr/lib/cups/") + l;
        if (access(target.c_str(), F_OK) == 0)
            symlink(target.c_str(), (bin + "/" + l).c_str());
    }
    // Without arguments the script answers the scheduler's device discovery. With six it reads the
    // job from the named file, otherwise from standard input. The data is collected in a .part
    // file, copied to the per-job name and renamed last, so the plain name never shows a
    // half-written job. For queue q and job 7 the results are q.prn.7 and q.prn.
    std::string backend = bin + "/backend/qfcapture";
    write_file(backend,
               "#!/bin/sh\n"
               "# Test back end: stores the job's data in the file named by the device URI.\n"
               "if [ $# -eq 0 ]; then echo 'direct qfcapture \"Unknown\" \"Capture\"'; exit 0; fi\n"
               "out=\"${DEVICE_URI#qfcapture:}\"\n"
               "if [ $# -ge 6 ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
               "cp \"$out.part\" \"$out.$1\"\n"
               "mv \"$out.part\" \"$out\"\n");
    // Mode 0700 makes the scheduler run the back end as root.
    chmod(backend.c_str(), 0700);

    socket_ = dir_ + "/cups.sock";
    // Job history must be preserved and MaxJobs 0 lifts the limit on kept jobs: final_state and
    // newest_job look up jobs that have already finished.
    write_file(dir_ + "/cupsd.conf",
               "LogLevel warn\n"
               "Listen " + socket_ + "\n" +
               (loopback_port_ ? "Listen 127.0.0.1:" + std::to_string(loopback_port_) + "\n" : "") +
               "Browsing Off\n"
               "WebInterface No\n"
               "DefaultAuthType None\n"
               "MaxJobs 0\n"
               "PreserveJobHistory Yes\n"
               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
               "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
               // Job names and user names stay visible to every client, so that tests can
               // read back what a job carries.
               "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
               "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    // The DataDir line is written only when a directory was given; without it the scheduler uses
    // its built-in default.
    write_file(dir_ + "/cups-files.conf",
               "FileDevice Yes\n"
               "ServerRoot " + dir_ + "\n"
               "ServerBin " + bin + "\n" +
               (data_dir_.empty() ? std::string() : "DataDir " + data_dir_ + "\n") +
               "CacheDir " + dir_ + "/cache\n"
               "StateDir " + dir_ + "/state\n"
               "RequestRoot " + dir_ + "/spool\n"
               "TempDir " + dir_ + "/tmp\n"
               "AccessLog " + dir_ + "/log/access_log\n"
               "ErrorLog " + dir_ + "/log/error_log\n"
               "PageLog " + dir_ + "/log/page_log\n"
               "SystemGroup root\n" + filter_env_lines());

    pid_ = fork();
    if (pid_ < 0) {
        why_ = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
        }
        std::string c = dir_ + "/cupsd.conf", s = dir_ + "/cups-files.conf";
        // With -f cupsd stays in the foreground, so pid_ is the scheduler itself and can be waited
        // for and signalled.
        execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", c.c_str(), "-s", s.c_str(), (char *)nullptr);
        _exit(127);
    }
    // Up to 200 tries 50 ms apart, about ten seconds. A scheduler that exits early is noticed by
    // waitpid, and its error log is copied into why_ before the tree can go away.
    for (int i = 0; i < 200; i++) {
        if (socket_answers(socket_))
            break;
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The process is already reaped; resetting the id keeps stop from signalling a number
            // that may since belong to another process.
            pid_ = -1;
            why_ = "cupsd ended at start: " + read_file(dir_ + "/log/error_log");
            return false;
        }
        sleep_ms(50);
    }
    if (!socket_answers(socket_)) {
        why_ = "cupsd does not answer";
        stop();
        return false;
    }
    // Client settings and the destinations that root saves (lpoptions) live under the
    // server root: keep them in the private tree, never in /etc/cups.
    serverroot_.set(dir_.c_str());
    // The variable reaches the commands started from here, while ippSetPort changes the default in
    // this process.
    if (loopback_port_) {
        ipp_port_.set(std::to_string(loopback_port_).c_str());
        ippSetPort(loopback_port_);
    }
    server_.point_at(socket_);
    return true;
}

void cupsd_harness::stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        // SIGTERM gets about five seconds (100 waits of 50 ms) for an orderly end; after that
        // SIGKILL is sent and the wait blocks until the process is reaped.
        for (int i = 0; i < 100; i++) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            sleep_ms(50);
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        server_.restore();
        serverroot_.restore();
        if (loopback_port_) {
            ipp_port_.restore();
            ippSetPort(0);   // read from the environment again
        }
    }
    // Outside the block above, because a start that failed early leaves a directory but no
    // process. When there is one, the tree goes only after the scheduler has ended, since it works
    // in these directories.
    if (!dir_.empty()) {
        remove_tree(dir_);
        dir_.clear();
    }
}

std::string cupsd_harness::job_attributes(int job_id)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[256];
    snprintf(uri, sizeof(uri), "ipp://localhost/jobs/%d", job_id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    // cupsDoRequest frees the request, so only the answer is deleted below. Without an answer the
    // loop has nothing to visit and the result is empty.
    ipp_t *answer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/");
    std::string out;
    for (ipp_attribute_t *a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
        // Attributes without a name are separators between groups.
        if (!ippGetName(a))
            continue;
        char value[2048];
        ippAttributeString(a, value, sizeof(value));
        // For text this picks the first value alone. Numbers and enums have no string, so the
        // formatted value is used, which turns a job-state of 9 into "completed".
        const char *text = ippGetString(a, 0, nullptr);
        out += std::string(ippGetName(a)) + "=" + (text ? text : value) + "\n";
    }
    ippDelete(answer);
    return out;
}

std::string cupsd_harness::final_state(int job_id, int timeout)
{
    std::string state;
    for (int i = 0; i < timeout * 20; i++) {
        std::string attrs = job_attributes(job_id);
        size_t p = attrs.find("job-state=");
        // 10 is the length of "job-state=". In "job-state=completed" at position 0 the newline is
        // at 19, so 19 - 0 - 10 = 9 characters are taken. The equals sign keeps job-state-reasons
        // from matching.
        state = p == std::string::npos ? "" : attrs.substr(p + 10, attrs.find('\n', p) - p - 10);
        // An empty state, as after a failed request, counts as not finished and is asked for
        // again; with 20 rounds of 50 ms a second, timeout is in seconds.
        if (!state.empty() && state != "pending" && state != "processing")
            break;
        sleep_ms(50);
    }
    return state;
}

int cupsd_harness::newest_job(const std::string &name)
{
    std::string out;
    cups_command({"lpstat", "-W", "all", "-o", name}, &out);
    int id = 0;
    const std::string prefix = name + "-";
    for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1))
        if (at == 0 || out[at - 1] == '\n')
            id = std::max(id, std::atoi(out.c_str() + at + prefix.size()));
    return id;
}

int cupsd_harness::cups_command(const std::vector<std::string> &argv, std::string *out)
{
    std::vector<std::string> args = argv;
    // Every CUPS command takes -h server; it keeps the command off any other scheduler.
    args.insert(args.begin() + 1, {"-h", socket_});
    return run_program(args, out);
}

std::string cupsd_harness::output_path(const std::string &name) const
{
    return dir_ + "/out/" + name + ".prn";
}

std::string cupsd_harness::job_output_path(const std::string &name, int job_id) const
{
    return output_path(name) + "." + std::to_string(job_id);
}

bool cupsd_harness::add_queue(const std::string &name, const std::string &ppd)
{
    // The place of -E matters: after -p it enables the queue and lets it accept jobs, before it
    // would ask for encryption.
    std::vector<std::string> args = {"lpadmin", "-p", name, "-E", "-v",
                                     "qfcapture:" + output_path(name)};
    if (!ppd.empty()) {
        args.push_back("-P");
        args.push_back(ppd);
    }
    return cups_command(args) == 0;
}

bool cupsd_harness::wait_idle(const std::string &name, int timeout)
{
    for (int i = 0; i < timeout * 10; i++) {
        std::string out;
        // Both conditions are needed, as a failing lpstat may print nothing too. The string is new
        // in each round because run_program appends to it.
        if (cups_command({"lpstat", "-o", name}, &out) == 0 && out.empty())
            return true;
        sleep_ms(100);
    }
    return false;
}

} // namespace qf_test
