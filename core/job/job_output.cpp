// Print output targets of the job engine: standard output, a file, a raw job in a print queue,
// or a socket carrying the printer data as framed messages (BRAW, DATA, ERAW).
#include "job/qffilter_class.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/support.h"
#include "system/cancel_class.h"
#include "system/replace_file.h"

namespace filter {

// Waits until fd takes data or the job is cancelled: true when it takes data. A reader that
// stopped reading (a stalled printer, a pipe nobody empties) never holds a cancelled job.
static bool wait_writable(int fd)
{
    for (;;) {
        if (cancel_class::requested())
            return false;
        struct pollfd fds[2] = {{fd, POLLOUT, 0}, {cancel_class::wake_fd(), POLLIN, 0}};
        int r = poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || fds[0].revents || !cancel_class::requested())
            return true;
    }
}

// Sends all n bytes, going on after short sends and interrupted calls; false on failure or
// cancel.
static bool send_all(int fd, const unsigned char *p, size_t n)
{
    while (n > 0) {
        if (!wait_writable(fd))
            return false;
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

int write_pipe_command(int socket_fd, const char *tag, const void *payload, uint32_t length)
{
    unsigned char header[8];
    std::memcpy(header, tag, 4);
    header[4] = (unsigned char)(length >> 24);
    header[5] = (unsigned char)(length >> 16);
    header[6] = (unsigned char)(length >> 8);
    header[7] = (unsigned char)length;
    char line[96];
    std::snprintf(line, sizeof(line), "filter::write_pipe_command: writing command '%.4s' len=%u",
                  tag, length);
    g_os->printlog_text(line);
    if (!send_all(socket_fd, header, sizeof(header))) {
        g_os->printlog("write_pipe_command: write pipe header failed. errno=%d", errno);
        return QF_WRITE_FAILED;
    }
    if (payload && length > 0 &&
        !send_all(socket_fd, static_cast<const unsigned char *>(payload), length)) {
        g_os->printlog("filter::write_pipe_command: WriteFile to pipe data failed. errno=%d\n",
                       errno);
        return QF_WRITE_FAILED;
    }
    return QF_OK;
}

} // namespace filter

int qffilter_null_output(const void *, int, void *)
{
    return QF_OK;
}

int qffilter_write_file(const void *data, int length, void *context)
{
    FILE *stream = static_cast<FILE *>(context);
    if (!stream || length <= 0)
        return QF_OK;
    const int fd = fileno(stream);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || S_ISREG(st.st_mode))
        return std::fwrite(data, 1, (size_t)length, stream) == (size_t)length ? QF_OK
                                                                              : QF_WRITE_FAILED;
    // A pipe or device may stop taking data: pieces that fit once it has room, so that a
    // cancel ends the wait instead of a write that never returns.
    if (std::fflush(stream) != 0)
        return QF_WRITE_FAILED;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    size_t n = (size_t)length;
    while (n > 0) {
        if (!filter::wait_writable(fd))
            return QF_WRITE_FAILED;
        ssize_t w = ::write(fd, p, n < PIPE_BUF ? n : PIPE_BUF);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return QF_WRITE_FAILED;
        p += w;
        n -= (size_t)w;
    }
    return QF_OK;
}

int qffilter_write_new_file(const void *data, int length, void *context)
{
    replace_file_class *file = static_cast<replace_file_class *>(context);
    if (!file || length <= 0)
        return QF_OK;
    return file->write(data, (size_t)length) == QF_OK ? QF_OK : QF_WRITE_FAILED;
}

int qffilter_write_socket(const void *data, int length, void *context)
{
    const int *fd = static_cast<const int *>(context);
    if (!fd)
        return QF_OK;
    return filter::write_pipe_command(*fd, "DATA", data, length > 0 ? (uint32_t)length : 0);
}

int qffilter_write_queue(const void *data, int length, void *)
{
    // The print server takes no more data of this job: the job has failed.
    return g_os->write_print_job(data, length) == 0 ? QF_OK : QF_WRITE_FAILED;
}

void qffilter_class::set_output(int mode, const char *queue, const char *file, int socket_fd)
{
    output_mode_ = mode;
    output_queue_ = queue ? queue : "";
    output_file_ = file ? file : "";
    socket_ = socket_fd;
    support::safe_strncpy(settings_.output_queue, output_queue_.c_str(), QF_PATH_MAX);
}

int qffilter_class::set_output_from_config()
{
    if (!prefs_)
        return QF_FAILED;
    const char *redirect = prefs_->get_item_strval(QFI_REDIRECTQUEUE);
    const char *shortname = prefs_->get_item_strval(QFI_SHORT);
    if (!shortname)
        shortname = "";
    output_mode_ = QFOUT_PRINTER;
    output_queue_ = redirect && *redirect ? redirect : shortname;
    support::safe_strncpy(settings_.output_queue, output_queue_.c_str(), QF_PATH_MAX);
    support::safe_strncpy(settings_.printer_name, output_queue_.c_str(), QF_PATH_MAX);
    set_queue_text(shortname);
    support::safe_strncpy(settings_.queue_name, shortname, QF_PATH_MAX);
    return QF_OK;
}

int qffilter_class::open_printer(int *jobid)
{
    if (jobid)
        *jobid = -1;
    switch (output_mode_) {
    case QFOUT_STDOUT:
        out_stream_ = stdout;
        info_job_ = -1;
        return QF_OK;
    case QFOUT_SOCKET:
    case QFOUT_SOCKET_OR_PRINTER: {
        static const unsigned char nul = 0;
        if (filter::write_pipe_command(socket_, "BRAW", &nul, 1) == 0) {
            socket_open_ = 1;
            if (jobid)
                *jobid = jobid_;
            info_job_ = jobid_;
            return QF_OK;
        }
        // Only a socket that was given together with an output queue falls back to it.
        if (output_mode_ == QFOUT_SOCKET) {
            g_os->printerror("qffilter::open_printer: socket not available, no output queue");
            return QF_NOT_OPENED;
        }
        g_os->printlog("qffilter::open_printer: socket not available, fallback to QFOUT_PRINTER");
        output_mode_ = QFOUT_PRINTER;
        break;
    }
    case QFOUT_FILE:
        if (open_output_file() != QF_OK) {
            g_os->printerror("qffilter::open_printer: could not open output file");
            g_os->printlog_text(output_file_.c_str());
            return QF_NOT_OPENED;
        }
        info_job_ = -1;
        return QF_OK;
    case QFOUT_PRINTER:
        break;
    default:
        info_job_ = -1;
        return QF_OK;
    }

    g_os->printlog_nolf("qffilter::open_printer: os->open_print_job queue=");
    g_os->printlog_text(output_queue_.c_str());
    int id = 0;
    queue_job_ = g_os->open_print_job(output_queue_.c_str(), jobname_.c_str(), &id);
    if (queue_job_ == 0) {
        g_os->printfatal("qffilter_class::open_printer: could not open printer queue");
        g_os->printlog_text(output_queue_.c_str());
        return g_os->print_server_missing() ? QF_NO_SERVER : QF_NOT_OPENED;
    }
    if (jobid)
        *jobid = id;
    info_job_ = id;
    return QF_OK;
}

int qffilter_class::close_printer(int job_result)
{
    int result = QF_OK;
    switch (output_mode_) {
    case QFOUT_STDOUT:
        if (out_stream_ && std::fflush(out_stream_) != 0)
            result = QF_WRITE_FAILED;
        break;
    case QFOUT_FILE:
        if (out_file_) {
            // Only a good print replaces the file; a failed or cancelled one leaves it as it
            // was (or absent) and its partial data nowhere.
            if (job_result < 0) {
                g_os->printlog_nolf("qffilter::close_printer: output file left as it was ");
                g_os->printlog_text(output_file_.c_str());
                out_file_->discard();
            } else if (out_file_->commit() != QF_OK) {
                result = QF_WRITE_FAILED;
            }
            delete out_file_;
            out_file_ = nullptr;
        } else if (out_stream_ && std::fclose(out_stream_) != 0) {
            result = QF_WRITE_FAILED;
        }
        break;
    case QFOUT_SOCKET:
    case QFOUT_SOCKET_OR_PRINTER: {
        static const unsigned char nul = 0;
        if (socket_open_)
            result = filter::write_pipe_command(socket_, "ERAW", &nul, 1);
        socket_open_ = 0;
        break;
    }
    default:
        if (queue_job_ != 0) {
            int status = g_os->close_print_job(output_queue_.c_str());
            // IPP status codes below 0x0100 are the successful ones.
            if (status < 0 || status >= 0x100) {
                g_os->printerror("qffilter::close_printer: the print server refused the job "
                                 "(status 0x%x)",
                                 status);
                result = QF_WRITE_FAILED;
            }
        }
        break;
    }
    if (result != 0)
        g_os->printerror("qffilter::close_printer: closing the output failed (%d)", result);
    out_stream_ = nullptr;
    queue_job_ = 0;
    return result;
}

int qffilter_class::cancel_printer()
{
    if (queue_job_ == 0)
        return close_printer(QF_FAILED);
    int status = g_os->cancel_print_job(output_queue_.c_str());
    g_os->printlog("qffilter::cancel_printer: job %d cancelled (status 0x%x)", info_job_, status);
    queue_job_ = 0;
    out_stream_ = nullptr;
    // IPP status codes below 0x0100 are the successful ones.
    return status >= 0 && status < 0x100 ? QF_OK : QF_WRITE_FAILED;
}

int qffilter_class::open_output_file()
{
    const char *path = output_file_.c_str();
    struct stat lst, st;
    int present = lstat(path, &lst) == 0;
    // A link of this user or of the administrator is followed; one that another user put in
    // place (in a shared directory such as /tmp) is replaced by the new file, never written
    // through.
    int link = present && S_ISLNK(lst.st_mode);
    int follow = link && (lst.st_uid == geteuid() || lst.st_uid == 0);
    if (link && !follow) {
        g_os->printlog_nolf("qffilter::open_printer: replacing a link of another user ");
        g_os->printlog_text(path);
    }
    if (present && (!link || follow) && stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        // A device, a pipe or a socket takes the data as it comes: nothing is created there.
        if (S_ISDIR(st.st_mode))
            return QF_NOT_OPENED;
        int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return QF_NOT_OPENED;
        out_stream_ = fdopen(fd, "wb");
        if (!out_stream_) {
            close(fd);
            return QF_NOT_OPENED;
        }
        return QF_OK;
    }
    // A regular file (or none yet): a new file beside it, renamed over it after a good print.
    delete out_file_;
    out_file_ = new (std::nothrow) replace_file_class();
    if (!out_file_ || out_file_->open(path, -1, follow || !link) != QF_OK) {
        delete out_file_;
        out_file_ = nullptr;
        return QF_NOT_OPENED;
    }
    out_stream_ = out_file_->stream();
    return QF_OK;
}

void qffilter_class::get_output_callback(int preview, int (**callback)(const void *, int, void *),
                                         void **context)
{
    if (preview) {
        *callback = qffilter_null_output;
        *context = nullptr;
    } else if (output_mode_ == QFOUT_PRINTER) {
        *callback = qffilter_write_queue;
        *context = nullptr;
    } else if (output_mode_ == QFOUT_SOCKET || output_mode_ == QFOUT_SOCKET_OR_PRINTER) {
        *callback = qffilter_write_socket;
        *context = &socket_;
    } else if (out_file_) {
        // a new file, written out by the system while the job goes on
        *callback = qffilter_write_new_file;
        *context = out_file_;
    } else {
        *callback = qffilter_write_file;
        *context = out_stream_;
    }
}
