// Test environment: private directories, a generated system configuration and the process's
// system layer started from it. Nothing outside the private directory is touched.
#include "common/test_env.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <cups/cups.h>

namespace qf_test {

// The exit status is dropped, so a command that fails after printing looks the same to the caller
// as one that succeeded.
std::string shell_output(const std::string &command)
{
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[512];
        size_t n;
        // Each piece is appended by its byte count, so zero bytes in the output survive.
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string gsmorv_search_path()
{
    const char *old = std::getenv("PATH");
    return std::string(QF_BUILD_DIR) + "/programs/gsmorv:" + (old ? old : "/usr/bin:/bin");
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file and an empty one both give "", so callers that care must ask exists() as
    // well.
    if (!in)
        return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool write_file(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(data.data(), (std::streamsize)data.size());
    return (bool)out;
}

bool exists(const std::string &path)
{
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
    // existing.
    return lstat(path.c_str(), &st) == 0;
}

static int remove_entry(const char *p, const struct stat *, int, struct FTW *)
{
    // remove() takes files and empty directories alike; a nonzero result ends the walk at that
    // entry.
    return remove(p);
}

void remove_tree(const std::string &path)
{
    // FTW_DEPTH visits the contents before their directory, which must be empty to be removed, and
    // FTW_PHYS keeps the walk from following links out of the tree. The empty path is what
    // make_temp_dir returns on failure.
    if (!path.empty())
        nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string make_temp_dir(const char *tag)
{
    const char *base = getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset: the tag "qftest" then gives
    // "/tmp/qftest_XXXXXX".
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + tag + "_XXXXXX";
    std::string buf = templ;
    // mkdtemp replaces the X characters in place, so the buffer holds the real name afterwards.
    if (!mkdtemp(&buf[0]))
        return "";
    return buf;
}

void scoped_env::set(const char *value)
{
    // Only the first set records the old value. With the variable unset at first, set("a"),
    // set("b") and restore() leave it unset again, not at "a".
    if (!changed_) {
        const char *old = getenv(name_.c_str());
        // Remembered apart from the text, because a variable that was set to "" must come back as
        // "" and not be removed.
        had_ = old != nullptr;
        if (old)
            old_ = old;
        changed_ = true;
    }
    if (value)
        setenv(name_.c_str(), value, 1);
    else
        unsetenv(name_.c_str());
}

void scoped_env::restore()
{
    if (!changed_)
        return;
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
    // A second restore, such as the destructor's after an explicit one, does nothing, and a later
    // set records the value afresh.
    changed_ = false;
}

void start_layer(const std::string &config_path, const std::string &home, const char *log_name,
                 FILE *log_stream)
{
    g_os = new os_class(log_name);
    g_support = new support();
    g_os->set_home_override(home.c_str());
    if (log_stream)
        g_os->set_logfile(log_stream);
    // Comes last, so the home directory and the log stream are already in place when the layer
    // starts.
    g_os->init(config_path.c_str());
}

// Takes the objects down in the reverse order of start_layer and clears both pointers, so that a
// new layer can be started.
void stop_layer()
{
    delete g_support;
    g_support = nullptr;
    delete g_os;
    g_os = nullptr;
}

static std::string &test_server_value()
{
    // Local to the function, so it is constructed at first use, even when that comes from another
    // file's static initialiser.
    static std::string server;
    return server;
}

void set_test_server(const std::string &server)
{
    test_server_value() = server;
}

const std::string &test_server()
{
    return test_server_value();
}

env::env(const std::string &extra_config, const char *log_name, bool capture_log)
    : log_stream_(nullptr)
{
    root_ = make_temp_dir();
    // Parents stand before their children, since mkdir makes one level at a time.
    const char *dirs[] = {"share", "share/oem", "share/profiles", "config", "log",
                          "log/quillforge", "var", "socket", "temp", "home", "bin", "filters"};
    for (const char *d : dirs)
        mkdir(path(d).c_str(), 0700);
    std::string cfg = "QFPATH_SHARE=" + path("share") + "\n" +
                      "QFPATH_CONFIG=" + path("config") + "\n" +
                      "QFPATH_LOG=" + path("log") + "\n" +
                      "QFPATH_VAR=" + path("var") + "\n" +
                      "QFPATH_SOCKET=" + path("socket") + "\n" +
                      "QFPATH_TEMP=" + path("temp") + "\n" +
                      "QFPATH_BIN=" + path("bin") + "\n" +
                      "QFPATH_FILTERS=" + path("filters") + "\n" + extra_config;
    write_file(path("system.cfg"), cfg);

    // No test may reach a system-wide print server: unless a test scheduler is running,
    // libcups is pointed at a socket where nothing listens.
    cups_server_.set(test_server().empty() ? path("no-print-server.sock").c_str()
                                           : test_server().c_str());
    // Null makes libcups forget a server chosen earlier and work out its default again, now from
    // the CUPS_SERVER just set.
    cupsSetServer(nullptr);

    if (capture_log)
        log_stream_ = tmpfile();
    start_layer(path("system.cfg"), path("home"), log_name, log_stream_);
    g_os->set_use_language(1);
}

env::~env()
{
    // Restored by hand before the reset below, because the member's own destructor runs only after
    // this body, too late for libcups to see the old value.
    cups_server_.restore();
    cupsSetServer(nullptr);
    // The layer logs to the stream, so it ends before the stream is closed; the directory goes
    // last.
    stop_layer();
    if (log_stream_)
        fclose(log_stream_);
    remove_tree(root_);
}

std::string env::log()
{
    if (!log_stream_)
        return "";
    fflush(log_stream_);
    long end = ftell(log_stream_);
    std::string s((size_t)(end > 0 ? end : 0), '\0');
    rewind(log_stream_);
    size_t n = s.empty() ? 0 : fread(&s[0], 1, s.size(), log_stream_);
    s.resize(n);
    // Reading moved the shared position. It goes back to the end so that the next log line is
    // appended.
    fseek(log_stream_, 0, SEEK_END);
    return s;
}

void env::clear_log()
{
    if (!log_stream_)
        return;
    fflush(log_stream_);
    // Without the rewind the next write would land at the old offset and leave a gap of zero bytes
    // before it.
    if (ftruncate(fileno(log_stream_), 0) == 0)
        rewind(log_stream_);
}

} // namespace qf_test
