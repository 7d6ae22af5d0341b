// The hot-folder watcher: one joinable thread of the daemon polls its inotify descriptor and a
// stop eventfd. A file created, written or moved into the folder starts quillforge-composer
// when none runs. A restart signals the eventfd and joins the old thread, which has closed its
// descriptors by then; the composer is started detached, so that nothing but its own short-lived
// starter is ever reaped here and the connection threads keep their children's exit codes.
#include "hotfolder_watcher.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "hotfolder_settings.h"
#include "support/result_codes.h"
#include "system/find_process.h"
#include "system/os_class.h"

namespace userdaemon {

static_assert(hotfolder_watch_mask ==
                  (IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE),
              "watch mask");
static_assert(hotfolder_trigger_mask == (IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE),
              "trigger mask");

namespace {

const char composer_program[] = "quillforge-composer";

// The running watcher of the process: its thread and the eventfd that stops it.
struct watcher_thread {
    std::mutex lock;
    pthread_t thread;
    int stop_fd = -1;
    bool running = false;
};

watcher_thread &the_watcher()
{
    static watcher_thread w;
    return w;
}

// Logs "Monitor: hot folder: " + what + ": " + the system's error text.
void log_system_error(const std::string &what, int error)
{
    g_os->printerror_text(("Monitor: hot folder: " + what + ": " + std::strerror(error)).c_str());
}

// True once fd is readable, waiting at most ms milliseconds (-1: no limit).
bool readable(int fd, int ms)
{
    struct pollfd p = {fd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & POLLIN);
}

} // namespace

int count_hotfolder_triggers(const char *buf, size_t length)
{
    int triggers = 0;
    size_t at = 0;
    while (length - at >= sizeof(struct inotify_event)) {
        struct inotify_event ev;
        std::memcpy(&ev, buf + at, sizeof(ev));
        size_t size = sizeof(ev) + ev.len;
        if (ev.len > length - at - sizeof(ev))
            break;
        const char *name = buf + at + sizeof(ev);
        if (ev.mask & IN_Q_OVERFLOW)
            triggers++;
        else if (ev.len > 0 && name[0] && (ev.mask & hotfolder_trigger_mask) &&
                 !(ev.mask & IN_ISDIR))
            triggers++;
        at += size;
    }
    return triggers;
}

int start_composer(const char *program, int stop_fd)
{
    g_os->printlog_text(("Monitor: hot folder: starting " + std::string(program)).c_str());
    const char *const argv[] = {program, nullptr};
    if (os_class::start_process(argv, nullptr, 1, nullptr) != QF_OK) {
        g_os->printerror_text(
            ("Monitor: hot folder: " + std::string(program) + " could not be started").c_str());
        return QF_OK;
    }
    for (int i = 0; i < 30; i++) {
        if (readable(stop_fd, 1000))
            return QF_OK;
        int pid = find_process(program);
        if (pid >= 0) {
            g_os->printlog_text(("Monitor: hot folder: " + std::string(program) + " runs as pid " +
                                 std::to_string(pid))
                                    .c_str());
            return QF_OK;
        }
    }
    g_os->printerror_text(
        ("Monitor: hot folder: " + std::string(program) + " did not show up").c_str());
    return QF_OK;
}

int hotfolder_watcher(int stop_fd)
{
    char path[QF_PATH_MAX];
    if (get_hotfolder_dir(path) != QF_OK)
        return QF_NOT_FOUND;
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        log_system_error("inotify_init", errno);
        return QF_NOT_FOUND;
    }
    int wd = inotify_add_watch(fd, path, hotfolder_watch_mask);
    if (wd < 0) {
        log_system_error(std::string("inotify_add_watch ") + path, errno);
        close(fd);
        return QF_NOT_FOUND;
    }
    g_os->printlog_text(("Monitor: watching hot folder " + std::string(path)).c_str());

    alignas(struct inotify_event) char buf[hotfolder_event_buffer];
    struct pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    for (;;) {
        fds[0].revents = fds[1].revents = 0;
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            log_system_error("poll", errno);
            break;
        }
        if (fds[1].revents & POLLIN) {
            g_os->printlog_text(("Monitor: stopped watching hot folder " + std::string(path))
                                    .c_str());
            break;
        }
        if (!(fds[0].revents & (POLLIN | POLLERR | POLLHUP)))
            continue;
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            log_system_error("read", n < 0 ? errno : EIO);
            break;
        }
        // The events of one read belong together: one check for a composer serves them all,
        // and events that queue during a start are seen afterwards, once it runs.
        if (count_hotfolder_triggers(buf, (size_t)n) > 0 && find_process(composer_program) < 0)
            start_composer(composer_program, stop_fd);
    }
    inotify_rm_watch(fd, wd);
    close(fd);
    return 0;
}

void *hotfolder_thread_main(void *stop_fd)
{
    hotfolder_watcher((int)(intptr_t)stop_fd);
    return nullptr;
}

int start_hotfolder_watcher()
{
    watcher_thread &w = the_watcher();
    std::lock_guard<std::mutex> hold(w.lock);
    if (w.running)
        return QF_OK;
    int stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd < 0) {
        log_system_error("eventfd", errno);
        return QF_NOT_FOUND;
    }
    int r = pthread_create(&w.thread, nullptr, hotfolder_thread_main, (void *)(intptr_t)stop_fd);
    if (r != 0) {
        log_system_error("no watcher thread", r);
        close(stop_fd);
        return QF_NOT_FOUND;
    }
    w.stop_fd = stop_fd;
    w.running = true;
    return QF_OK;
}

void stop_hotfolder_watcher()
{
    watcher_thread &w = the_watcher();
    std::lock_guard<std::mutex> hold(w.lock);
    if (!w.running)
        return;
    const uint64_t one = 1;
    if (write(w.stop_fd, &one, sizeof(one)) != (ssize_t)sizeof(one))
        log_system_error("stopping the watcher", errno);
    pthread_join(w.thread, nullptr);
    close(w.stop_fd);
    w.stop_fd = -1;
    w.running = false;
}

int restart_hotfolder_watcher()
{
    stop_hotfolder_watcher();
    return start_hotfolder_watcher();
}

} // namespace userdaemon
