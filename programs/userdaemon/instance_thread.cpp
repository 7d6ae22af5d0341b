// The thread that serves one connection of the daemon. A job runs only when it arrived whole
// (EJOB after at least one DATA frame, every byte written to its files); its files exist while
// the composer or the fallback renders from them and are removed afterwards.
#include "instance_thread.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "composer_start.h"
#include "instance_job.h"
#include "job/frame_reader.h"
#include "job_files.h"
#include "support/result_codes.h"
#include "system/os_class.h"

const instance_settings default_instance_settings = {10000, 2500, 800, 1800 * 1000};

namespace {

int64_t now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Waits up to ms for the client to close its end (anything it still sends is dropped), then
// shuts the connection down: a renderer's announcement of raw data on it fails at once instead
// of filling a socket buffer nobody reads, and the renderer prints into its queue instead.
void wait_for_client_close(int fd, int ms)
{
    int64_t deadline = now_ms() + ms;
    for (;;) {
        int64_t left = deadline - now_ms();
        if (left <= 0) {
            g_os->printlog("InstanceThread: client still connected after %d ms, shutting down", ms);
            break;
        }
        struct pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, (int)left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            continue;
        char drop[4096];
        ssize_t n = read(fd, drop, sizeof(drop));
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            break;
    }
    shutdown(fd, SHUT_RDWR);
}

// Closes a job file; false when the close reports a failed write.
bool close_job_file(int *fd)
{
    if (*fd < 0)
        return true;
    int r = close(*fd);
    *fd = -1;
    return r == 0 || errno == EINTR;
}

// Runs the composer and, when it started but failed, quillforge-nogui in its place.
void render_job(const instance_job &job, const char *ppd_path, const char *data_path, int fd)
{
    int pid = 0, result = 0;
    if (run_renderer(composer_arguments(job, false, ppd_path, data_path, fd), fd, &pid,
                     &result) != QF_OK)
        return;
    if (result == 0)
        return;
    g_os->printlog("InstanceThread: cmdproc->execute failed, retry with nogui");
    if (run_renderer(composer_arguments(job, true, ppd_path, data_path, fd), fd, &pid,
                     &result) != QF_OK)
        return;
    if (result != 0)
        g_os->printlog("InstanceThread: cmdproc->execute failed'");
}

} // namespace

void *InstanceThread(void *record)
{
    instance_args *args = static_cast<instance_args *>(record);
    if (!args || args->socket < 1) {
        g_os->printerror("instance_thread: invalid socket argument");
        delete args;
        return nullptr;
    }
    const int fd = args->socket;
    const instance_settings &settings = args->settings ? *args->settings : default_instance_settings;
    char data_path[QF_PATH_MAX] = "";
    char ppd_path[QF_PATH_MAX] = "";
    instance_job job;

    // The reader holds the receive buffer.
    filter::frame_reader reader(fd, filter::daemon_chunk_size);
    if (reader.status() != QF_OK) {
        g_os->printerror("InstanceThread: could not alloc thread buffers");
    } else {
        g_os->printlog("InstanceThread: created, receiving and processing messages");
        job.data_fd = create_job_file(args->number, ".ps", data_path);
        if (job.data_fd < 0) {
            g_os->printlog_nolf("InstanceThread: could not open temp PS file ");
            g_os->printlog_text(data_path);
            data_path[0] = 0;
        } else {
            job.ppd_fd = create_job_file(args->number, ".ppd", ppd_path);
            if (job.ppd_fd < 0) {
                g_os->printlog_nolf("InstanceThread: could not open temp PPD file ");
                g_os->printlog_text(ppd_path);
                ppd_path[0] = 0;
            }
        }
    }

    if (job.data_fd >= 0 && job.ppd_fd >= 0) {
        receive_job(reader, fd, job, settings);
        bool closed = close_job_file(&job.data_fd);
        closed = close_job_file(&job.ppd_fd) && closed;
        if (!closed) {
            g_os->printerror("InstanceThread: closing the job files failed");
            job.write_failed = true;
        }
        if (!job.data_received) {
            g_os->printlog("InstanceThread: no data received");
        } else if (!job.ended || job.write_failed) {
            g_os->printerror("InstanceThread: incomplete job, not printed");
        } else {
            wait_for_client_close(fd, settings.close_wait_ms);
            render_job(job, ppd_path, data_path, fd);
        }
    }

    close_job_file(&job.data_fd);
    close_job_file(&job.ppd_fd);
    close(fd);
    if (ppd_path[0])
        g_os->delete_file(ppd_path);
    if (data_path[0])
        g_os->delete_file(data_path);
    delete args;
    g_os->printlog("InstanceThread: exitting.");
    return nullptr;
}
