// cupsfilter::print_file: reads a job in 4096-byte blocks and passes it on by the route its
// first block decides (raw pass-through, hand-off to the daemon, or a direct print).
#include "print_file.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "answer_reader.h"
#include "filter_abort.h"
#include "filter_output.h"
#include "job/filter_class.h"
#include "job/handoff_sender.h"
#include "job/raw_container.h"
#include "pipeline/com.h"
#include "renderer_child.h"
#include "support/support.h"
#include "system/os_class.h"
#include "system/write_all.h"

namespace cupsfilter {

namespace {

const size_t block_size = 4096;
// Failed reads in a row after which the input counts as unreadable.
const int read_attempts = 5;

// Reads into buf (size bytes) until at least want bytes are there or the input ends: 0 with
// the count in *have, or -10 for an input that keeps failing.
int read_block(int fd, unsigned char *buf, size_t size, size_t want, size_t *have)
{
    *have = 0;
    int failures = 0;
    while (*have < want) {
        ssize_t n = read(fd, buf + *have, size - *have);
        if (n > 0) {
            *have += (size_t)n;
            failures = 0;
            continue;
        }
        if (n == 0)
            return QF_OK;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN) {
            struct pollfd pfd = {fd, POLLIN, 0};
            poll(&pfd, 1, -1);
            continue;
        }
        if (++failures >= read_attempts) {
            std::string cause = std::string("could not read the job data: ") + std::strerror(errno);
            set_failure_cause(cause.c_str());
            g_os->printerror("print_file: could not read the job data");
            return QF_READ_FAILED;
        }
        g_os->sleep_ms(10);
    }
    return QF_OK;
}

// The raw route: the data after the marker go to the output; a peer listening on the user's
// socket gets the job's header and may answer once the data are out.
int route_raw(int in, filter_class *job, unsigned char *buf, size_t have, int timeout_s)
{
    g_os->printlog("print file: detected raw data");
    job->raw = 1;
    bool exchange = false;
    if (connect_to_monitor(job) == QF_OK) {
        if (send_raw_header(job) != QF_OK)
            close_monitor_socket(job);
        else
            exchange = true;
    }
    int result = QF_OK;
    size_t skip = filter::raw_marker_length;
    for (;;) {
        if (have > skip && write_output(job, buf + skip, have - skip) != QF_OK) {
            g_os->printlog("print_file: could not send data to port backend");
            result = QF_WRITE_FAILED;
            break;
        }
        skip = 0;
        int r = read_block(in, buf, block_size, 1, &have);
        if (r != QF_OK) {
            result = r;
            break;
        }
        if (have == 0)
            break;
    }
    if (exchange) {
        send_stop_raw(job, timeout_s);
        close_monitor_socket(job);
    }
    // The answers' data count as the job's too.
    if (result == QF_OK && failure_cause()[0])
        result = QF_WRITE_FAILED;
    return result;
}

// Abandons a hand-off before its end: without EJOB the daemon drops what it received.
void drop_handoff(filter_class *job, bool *handoff)
{
    if (*handoff)
        close_monitor_socket(job);
    *handoff = false;
}

// Ends a copy that cannot be used: closed, deleted, the failure kept as the job's cause.
int drop_copy(int *copy_fd, const char *what)
{
    std::string cause = std::string(what) + ": " + std::strerror(errno);
    set_failure_cause(cause.c_str());
    if (*copy_fd >= 0)
        close(*copy_fd);
    *copy_fd = -1;
    abort_remove_copy();
    return QF_WRITE_FAILED;
}

// A direct print of the job's input name: the renderer's result.
int render(filter_class *job)
{
    int r = start_filter_process(job);
    if (r == QF_OK)
        r = end_filter_process(job);
    return r;
}

// PostScript and PDF: a hand-off to the daemon when preview is on and the daemon answers,
// else (and whenever the hand-off fails before its end) a direct print. Job data from
// standard input are copied to a private temporary file on either route, so that a direct
// print always reads the whole job.
int route_document(int in, filter_class *job, unsigned char *buf, size_t have)
{
    g_os->printlog(have >= 4 && std::memcmp(buf, "%PDF", 4) == 0
                       ? "print file: detected PDF data"
                       : "print file: detected Postscript data");
    bool handoff = false;
    if (!job->no_preview && connect_to_monitor(job) == QF_OK)
        handoff = true;
    if (!handoff) {
        g_os->printlog("activiating no_preview_mode");
        job->no_preview = 1;
    }
    const bool from_stdin = std::strcmp(job->input_name, "-") == 0;
    int copy_fd = -1;
    char copy[QF_PATH_MAX] = "";
    if (from_stdin) {
        if (g_os->create_temp_file(copy, ".ps", &copy_fd) != QF_OK) {
            g_os->printerror("could not open temporary file for writing");
            drop_handoff(job, &handoff);
            return drop_copy(&copy_fd, "could not create the temporary copy of the job");
        }
        abort_set_copy(copy);
        std::string line = std::string("cupsfilter::print_file: copying from stdin to ") + copy;
        g_os->printlog_text(line.c_str());
    }
    if (handoff && send_job_header(job) != QF_OK) {
        g_os->printlog("print_file: could not send job header");
        drop_handoff(job, &handoff);
    }
    // A named input is read by the renderer itself.
    while (handoff || copy_fd >= 0) {
        if (handoff && send_data_message(job, buf, (uint32_t)have) != QF_OK) {
            g_os->printlog("print_file: could not send data packet");
            drop_handoff(job, &handoff);
            if (copy_fd < 0)
                break;
        }
        if (copy_fd >= 0 && write_all(copy_fd, buf, have) != 0) {
            g_os->printlog("cupsfilter::print_file: could not write to temporary file");
            drop_handoff(job, &handoff);
            return drop_copy(&copy_fd, "could not write the temporary copy of the job");
        }
        int r = read_block(in, buf, block_size, 1, &have);
        if (r != QF_OK) {
            drop_handoff(job, &handoff);
            if (copy_fd >= 0)
                close(copy_fd);
            abort_remove_copy();
            return r;
        }
        if (have == 0)
            break;
    }
    if (handoff) {
        int r = send_end_of_job(job);
        close_monitor_socket(job);
        if (r == QF_OK) {
            job->handed_off = 1;
            if (copy_fd >= 0)
                close(copy_fd);
            abort_remove_copy();
            return QF_OK;
        }
        g_os->printlog("print_file: could not send the end of the job; printing directly");
        job->no_preview = 1;
    }
    job->no_preview = 1;
    if (copy_fd >= 0) {
        int c = close(copy_fd);
        copy_fd = -1;
        if (c != 0)
            return drop_copy(&copy_fd, "could not write the temporary copy of the job");
        support::safe_strncpy(job->input_name, copy, sizeof(job->input_name));
    }
    int r = render(job);
    abort_remove_copy();
    return r;
}

} // namespace

int print_file(int in, filter_class *job, int answer_timeout_s)
{
    // The dialog server raises the monitor of the job's queue; nobody waits for it.
    {
        com dialog;
        if (dialog.set_name(job->user) == 0)
            dialog.raise(job->queue);
    }
    unsigned char *buf =
        static_cast<unsigned char *>(g_support->memalloc(block_size, "print_file buffer"));
    if (!buf) {
        set_failure_cause("out of memory");
        return QF_NO_MEMORY;
    }
    // The marker test needs its 24 bytes, however the input comes in.
    size_t have = 0;
    int result = read_block(in, buf, block_size, filter::raw_marker_length, &have);
    if (result == QF_OK && have == 0) {
        g_os->printlog("print_data: no data received");
        // The print system's filters before this one hand on nothing for a document without
        // pages.
        set_failure_cause("no job data: the document is empty or has no pages");
    } else if (result == QF_OK && filter::has_raw_marker(buf, have))
        result = route_raw(in, job, buf, have, answer_timeout_s);
    else if (result == QF_OK)
        result = route_document(in, job, buf, have);
    g_support->memfree(buf);
    return result;
}

} // namespace cupsfilter
