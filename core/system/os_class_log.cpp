// The log of the system layer: three switches, the line, error and fatal entries, the
// per-program log file cut once per process, and the stream or standard error fall-backs.
#include "system/os_class.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/support.h"
#include "system/write_all.h"

int os_class::set_logfile(FILE *stream)
{
    std::lock_guard<std::mutex> hold(log_lock_);
    if (stream)
        setvbuf(stream, nullptr, _IONBF, 0);
    log_stream_ = stream;
    stream_set_ = stream ? 1 : 0;
    return 0;
}

void os_class::get_logfile_path(char *buf) const
{
    support::safe_strncpy(buf, log_dir_, QF_PATH_MAX);
    append_path(buf, "quillforge");
    append_path(buf, log_name_);
}

int os_class::create_log_side_file(const char *stem, const char *suffix, char *path) const
{
    char dir[QF_PATH_MAX];
    support::safe_strncpy(dir, log_dir_, sizeof(dir));
    append_path(dir, "quillforge");
    for (int n = 0; n < 1000; n++) {
        char name[64];
        std::snprintf(name, sizeof(name), "%.24s%d%.24s", stem, n, suffix ? suffix : "");
        support::safe_strncpy(path, dir, QF_PATH_MAX);
        append_path(path, name);
        int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    path[0] = 0;
    return -1;
}

// Opens (creating when absent) a log file candidate: true when it is a plain file of this
// process's user, so that no user appends to another user's log. A private candidate (a log
// of one user's own) is made readable by that user alone, also when it was there before.
static bool own_log_file(const char *path, bool private_file)
{
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                  private_file ? 0600 : 0644);
    if (fd < 0)
        return false;
    struct stat st;
    bool own = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    if (own && private_file && (st.st_mode & 077) != 0 && fchmod(fd, st.st_mode & 0700) != 0)
        own = false;
    close(fd);
    return own;
}

void os_class::choose_logfile()
{
    char shared[QF_PATH_MAX];
    get_logfile_path(shared);
    log_private_ = 0;
    if (own_log_file(shared, false)) {
        support::safe_strncpy(log_path_, shared, QF_PATH_MAX);
        return;
    }
    // Beside it, a file of this user's own.
    char name[QF_PATH_MAX];
    support::safe_strncpy(name, log_name_, sizeof(name));
    char *dot = std::strrchr(name, '.');
    if (dot)
        *dot = 0;
    const char *slash = std::strrchr(shared, '/');
    int dir_length = slash ? (int)(slash - shared) : 0;
    char candidate[QF_PATH_MAX];
    int n = std::snprintf(candidate, sizeof(candidate), "%.*s/%s-%s.log", dir_length, shared, name,
                          user_name_);
    if (user_name_[0] && !std::strchr(user_name_, '/') && n > 0 && n < (int)sizeof(candidate) &&
        own_log_file(candidate, true)) {
        support::safe_strncpy(log_path_, candidate, QF_PATH_MAX);
        log_private_ = 1;
        return;
    }
    // Else, when the log directory is there but not this user's to write, in the temporary
    // directory when that is private to this user.
    struct stat st;
    char dir[QF_PATH_MAX];
    std::snprintf(dir, sizeof(dir), "%.*s", dir_length, shared);
    if (stat(dir, &st) == 0 && lstat(temp_dir_, &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == geteuid() && (st.st_mode & 077) == 0) {
        support::safe_strncpy(candidate, temp_dir_, sizeof(candidate));
        append_path(candidate, log_name_);
        if (own_log_file(candidate, true)) {
            support::safe_strncpy(log_path_, candidate, QF_PATH_MAX);
            log_private_ = 1;
            return;
        }
    }
    log_path_[0] = 0;
}

// Expands a format with five integers; the caller's format comes from the program itself.
static void expand(char *buf, size_t size, const char *format, int a, int b, int c, int d, int e)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::snprintf(buf, size, format ? format : "", a, b, c, d, e);
#pragma GCC diagnostic pop
    if (n < 0)
        buf[0] = 0;
}

void os_class::printlog(const char *format, int a, int b, int c, int d, int e)
{
    if (!log_enabled_)
        return;
    char buf[log_buffer_size];
    expand(buf, log_buffer_size - 2, format, a, b, c, d, e);
    support::safe_strncat(buf, "\n", sizeof(buf));
    writelogfile(buf);
}

void os_class::printlog_nolf(const char *format, int a, int b, int c, int d, int e)
{
    if (!log_enabled_)
        return;
    char buf[log_buffer_size];
    expand(buf, log_buffer_size - 1, format, a, b, c, d, e);
    writelogfile(buf);
}

void os_class::printerrorfile(const char *format, int a, int b, int c, int d, int e)
{
    char buf[log_buffer_size];
    std::strcpy(buf, "ERROR:\n");
    expand(buf + 7, log_buffer_size - 8, format, a, b, c, d, e);
    support::safe_strncat(buf, "\n", sizeof(buf));
    writelogfile(buf);
}

void os_class::note_error(const char *message)
{
    std::lock_guard<std::mutex> hold(log_lock_);
    if (!first_error_[0] && message)
        support::safe_strncpy(first_error_, message, sizeof(first_error_));
}

void os_class::get_first_error(char *buf, size_t size)
{
    std::lock_guard<std::mutex> hold(log_lock_);
    support::safe_strncpy(buf, first_error_, size);
}

void os_class::clear_first_error()
{
    std::lock_guard<std::mutex> hold(log_lock_);
    first_error_[0] = 0;
}

void os_class::printerror(const char *format, int a, int b, int c, int d, int e)
{
    bool noted;
    {
        std::lock_guard<std::mutex> hold(log_lock_);
        noted = first_error_[0] != 0;
    }
    if (!noted) {
        char buf[sizeof(first_error_)];
        expand(buf, sizeof(buf) - 1, format, a, b, c, d, e);
        note_error(buf);
    }
    if (!error_enabled_ || !log_enabled_)
        return;
    printerrorfile(format, a, b, c, d, e);
}

void os_class::printfatal(const char *format, int a, int b, int c, int d, int e)
{
    if (!fatal_enabled_ || !log_enabled_)
        return;
    writelogfile("FATAL ");
    printerror(format, a, b, c, d, e);
}

// Appends text to buf (size bytes, already holding a text) with every control character
// written as an escape (\n, \r, \t or \xHH), so that a text from outside the program (a job
// name, an option, a child's messages) stays one line of the log and cannot forge another.
// A character whose escape does not fit ends the copy.
static void append_escaped(char *buf, size_t size, const char *text)
{
    size_t used = std::strlen(buf);
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        char esc[5];
        const char *piece = esc;
        size_t n;
        if (*p == '\n')
            piece = "\\n", n = 2;
        else if (*p == '\r')
            piece = "\\r", n = 2;
        else if (*p == '\t')
            piece = "\\t", n = 2;
        else if (*p < 0x20 || *p == 0x7F)
            n = (size_t)std::snprintf(esc, sizeof esc, "\\x%02X", *p);
        else
            esc[0] = (char)*p, n = 1;
        if (used + n >= size)
            break;
        std::memcpy(buf + used, piece, n);
        used += n;
    }
    buf[used] = 0;
}

void os_class::printfatal_text(const char *text)
{
    note_error(text);
    if (!fatal_enabled_ || !error_enabled_ || !log_enabled_ || !text)
        return;
    char buf[log_buffer_size];
    std::strcpy(buf, "FATAL ERROR:\n");
    append_escaped(buf, log_buffer_size - 1, text);
    support::safe_strncat(buf, "\n", sizeof(buf));
    writelogfile(buf);
}

void os_class::printlog_text(const char *text)
{
    if (!log_enabled_ || !text)
        return;
    char buf[log_buffer_size];
    buf[0] = 0;
    append_escaped(buf, log_buffer_size - 1, text);
    support::safe_strncat(buf, "\n", sizeof(buf));
    writelogfile(buf);
}

void os_class::printerror_text(const char *text)
{
    note_error(text);
    if (!error_enabled_ || !log_enabled_ || !text)
        return;
    char buf[log_buffer_size];
    std::strcpy(buf, "ERROR:\n");
    append_escaped(buf, log_buffer_size - 1, text);
    support::safe_strncat(buf, "\n", sizeof(buf));
    writelogfile(buf);
}

void os_class::writelogfile(const char *text)
{
    if (!log_enabled_ || !text)
        return;
    if (g_support)
        g_support->check_stack("os_class::printlogfile");
    size_t n = std::strlen(text);
    std::lock_guard<std::mutex> hold(log_lock_);
    if (stream_set_ && log_stream_) {
        std::fwrite(text, 1, n, log_stream_);
        return;
    }
    if (cut_pending_) {
        choose_logfile();
        if (log_path_[0])
            truncate_logfile(log_path_, log_keep_bytes);
        cut_pending_ = 0;
    }
    int fd = log_path_[0] ? open(log_path_, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                                 log_private_ ? 0600 : 0644)
                          : -1;
    if (fd < 0) {
        std::fwrite(text, 1, n, stderr);
        return;
    }
    // One write call for the whole line where possible, so that lines of several processes
    // appending to one file stay whole.
    if (write_all(fd, text, n) != 0)
        std::fwrite(text, 1, n, stderr);
    close(fd);
}

int os_class::truncate_logfile(const char *path, long keep)
{
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QF_NOT_OPENED;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return QF_NOT_OPENED;
    }
    if (st.st_size <= keep) {
        close(fd);
        return QF_OK;
    }
    char *buf = (char *)std::malloc((size_t)keep);
    if (!buf) {
        close(fd);
        return QF_NO_MEMORY;
    }
    size_t got = 0;
    off_t start = st.st_size - keep;
    while (got < (size_t)keep) {
        ssize_t r = pread(fd, buf + got, (size_t)keep - got, start + (off_t)got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += (size_t)r;
    }
    close(fd);
    int result = 0;
    fd = open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        result = QF_WRITE_FAILED;
    } else {
        if (write_all(fd, buf, got) != 0)
            result = QF_WRITE_FAILED;
        if (close(fd) != 0)
            result = QF_WRITE_FAILED;
    }
    std::free(buf);
    return result;
}
