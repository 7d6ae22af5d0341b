// The daemon's job socket: who listens at its path, the listening socket itself, and the peer
// check at accept (the socket is open to every local user, so the credentials are what decides).
#include "daemon_listener.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

// The unix address of path; false when the path does not fit.
static bool make_address(const char *path, sockaddr_un *addr)
{
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    size_t n = std::strlen(path);
    if (n == 0 || n >= sizeof(addr->sun_path))
        return false;
    std::memcpy(addr->sun_path, path, n);
    return true;
}

// The peer's credentials of a connected unix socket; false when they cannot be read.
static bool peer_credentials(int fd, struct ucred *cred)
{
    socklen_t len = sizeof(*cred);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, cred, &len) == 0 && len == sizeof(*cred);
}

listener_state probe_listener(const char *path, int *peer_uid)
{
    *peer_uid = -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return listener_no_socket;
    sockaddr_un addr;
    listener_state state = listener_none;
    if (make_address(path, &addr) && connect(fd, (sockaddr *)&addr, sizeof(addr)) == 0) {
        struct ucred cred;
        if (peer_credentials(fd, &cred)) {
            *peer_uid = (int)cred.uid;
            state = cred.uid == geteuid() ? listener_own : listener_foreign;
        } else {
            state = listener_foreign;
        }
    }
    close(fd);
    return state;
}

int open_listener(const char *path, int *fd)
{
    *fd = -1;
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        g_os->printerror("Monitor: socket creation 2 failed");
        return QF_NOT_OPENED;
    }
    sockaddr_un addr;
    bool fits = make_address(path, &addr);
    if (fits)
        unlink(path);
    if (!fits || bind(s, (sockaddr *)&addr, sizeof(addr)) != 0) {
        g_os->printerror("Monitor: socket bind failed");
        close(s);
        return QF_WRITE_FAILED;
    }
    // Everyone may connect (the print system's filters run as another user); accept_connection
    // decides by the peer's credentials.
    chmod(path, 0666);
    if (listen(s, 5) != 0) {
        g_os->printerror("Monitor: socket listen failed");
        close(s);
        return QF_WRITE_FAILED;
    }
    *fd = s;
    return QF_OK;
}

gid_t daemon_peer_group()
{
    const char *name = g_os->get_daemon_group();
    if (!name || !*name)
        return (gid_t)-1;
    struct group grp, *found = nullptr;
    char buf[4096];
    if (getgrnam_r(name, &grp, buf, sizeof(buf), &found) != 0 || !found)
        return (gid_t)-1;
    return found->gr_gid;
}

bool peer_allowed(int fd, gid_t gid, int *uid)
{
    *uid = -1;
    struct ucred cred;
    if (!peer_credentials(fd, &cred))
        return false;
    *uid = (int)cred.uid;
    return cred.uid == geteuid() || cred.uid == 0 || (gid != (gid_t)-1 && cred.gid == gid);
}

int accept_connection(int listen_fd, gid_t gid)
{
    for (;;) {
        int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Interrupted, aborted by the client, or out of descriptors: try again a little
            // later instead of spinning on the same failure.
            g_os->sleep_ms(100);
            continue;
        }
        int uid = -1;
        if (peer_allowed(fd, gid, &uid))
            return fd;
        g_os->printlog("Monitor: refused connection of uid %d", uid);
        close(fd);
    }
}
