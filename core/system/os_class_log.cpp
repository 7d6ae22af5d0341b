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

void os_class::printfatal_text(const char *text)
{
    note_error(text);
    if (!fatal_enabled_ || !error_enabled_ || !log_enabled_ || !text)
        return;
    char buf[log_buffer_size];
    std::strcpy(buf, "FATAL ERROR:\n");
    support::safe_strncat(buf, text, log_buffer_size - 1);
    support::safe_strncat(buf, "\n", sizeof(buf));
    writelogfile(buf);
}

void os_class::printlog_text(const char *text)
{
    if (!log_enabled_ || !text)
        return;
    char buf[log_buffer_size];
    support::safe_strncpy(buf, text, log_buffer_size - 1);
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
    support::safe_strncat(buf, text, log_buffer_size - 1);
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
    get_logfile_path(log_path_);
    if (cut_pending_) {
        truncate_logfile(log_path_, log_keep_bytes);
        cut_pending_ = 0;
    }
    int fd = open(log_path_, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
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
