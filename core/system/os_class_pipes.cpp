// Named pipes and device files of the system layer: records opened by path with non-blocking or
// blocking access, reads and writes that tell "nothing yet" from "end", and own FIFOs.
#include "system/os_class.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/malloc_ff.h"
#include "support/support.h"
#include "system/os_pipe.h"

// FIFO names tried before create_pipe gives up.
static const int pipe_attempts = 1000;

static os_pipe *alloc_pipe(const char *path, char mode, int blocking)
{
    void *mem = malloc_ff(sizeof(os_pipe));
    if (!mem)
        return nullptr;
    os_pipe *p = new (mem) os_pipe;
    p->access_mode = mode;
    p->blocking = blocking ? 1 : 0;
    p->descriptor = -1;
    p->is_stderr = std::strcmp(path, "/dev/fd/2") == 0 ? 1 : 0;
    p->delete_on_close = 0;
    support::safe_strncpy(p->path, path, sizeof(p->path));
    return p;
}

os_pipe *os_class::new_pipe(const char *path, char mode, int blocking)
{
    return path ? alloc_pipe(path, mode, blocking) : nullptr;
}

os_pipe *os_class::create_pipe(char mode, int blocking)
{
    char name[QF_PATH_MAX];
    for (int i = 0; i < pipe_attempts; i++) {
        make_temp_pipe_name(name);
        // mkfifo is exclusive: an existing name, link or not, is a clash.
        if (mkfifo(name, 0600) == 0) {
            os_pipe *p = alloc_pipe(name, mode, blocking);
            if (!p) {
                unlink(name);
                return nullptr;
            }
            p->delete_on_close = 1;
            return p;
        }
        if (errno != EEXIST)
            break;
    }
    printlog("os::create_pipe: mkfifo failed");
    return nullptr;
}

int os_class::create_temp_pipe(os_pipe *p)
{
    if (!p)
        return QF_NOT_OPENED;
    int fd;
    if (p->is_stderr) {
        // The process's own standard error: a duplicate, its file status left as it is.
        fd = fcntl(2, F_DUPFD_CLOEXEC, 3);
    } else {
        int flags = p->access_mode == 'r' ? O_RDONLY : p->access_mode == 'w' ? O_WRONLY : O_RDWR;
        flags |= O_CLOEXEC;
        if (!p->blocking)
            flags |= O_NONBLOCK;
        if (p->delete_on_close)
            flags |= O_NOFOLLOW; // our own FIFO in the shared temporary directory
        do {
            fd = open(p->path, flags);
        } while (fd < 0 && errno == EINTR && !p->blocking);
    }
    if (fd < 0) {
        printlog("os::create_temp_pipe: open failed");
        return QF_NOT_OPENED;
    }
    p->descriptor = fd;
    return QF_OK;
}

int os_class::pipe_read(os_pipe *p, void *buf, int size)
{
    if (!p || p->descriptor < 0 || size <= 0)
        return -1;
    ssize_t n = read(p->descriptor, buf, (size_t)size);
    if (n > 0)
        return (int)n;
    if (n == 0)
        return -1;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

int os_class::pipe_write(os_pipe *p, const void *data, int size)
{
    if (!p || p->descriptor < 0 || size <= 0)
        return -1;
    ssize_t n = write(p->descriptor, data, (size_t)size);
    if (n > 0)
        return (int)n;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    return -1;
}

int os_class::pipe_wait(os_pipe *p, int ms)
{
    if (!p || p->descriptor < 0)
        return QF_WAIT_FAILED;
    struct pollfd pfd;
    pfd.fd = p->descriptor;
    pfd.events = POLLIN;
    pfd.revents = 0;
    int r = poll(&pfd, 1, ms < 0 ? 0 : ms);
    if (r > 0)
        return QF_OK;
    if (r == 0)
        return QF_TIMEOUT;
    return QF_WAIT_FAILED;
}

void os_class::pipe_sync(os_pipe *p)
{
    if (p && p->descriptor >= 0)
        (void)fsync(p->descriptor);
}

void os_class::pipe_close(os_pipe *p)
{
    if (!p)
        return;
    if (p->descriptor >= 0)
        close(p->descriptor);
    if (p->delete_on_close)
        unlink(p->path);
    p->~os_pipe();
    free(p);
}
