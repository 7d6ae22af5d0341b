// The job hand-off sender of the filter: daemon connection with its peer check and the frame
// sequences of preview and raw-container jobs.
#include "job/handoff_sender.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "job/daemon_socket.h"
#include "job/filter_class.h"
#include "job/qffilter_class.h"
#include "support/support.h"

namespace cupsfilter {

// The uid of a login name, or false when the password database has none.
static bool user_uid(const char *user, uid_t *uid)
{
    struct passwd pw, *found = nullptr;
    char buf[4096];
    // An unknown name can come back as return value 0 with found left null, so both are tested. An
    // entry too big for buf also counts as not found.
    if (getpwnam_r(user, &pw, buf, sizeof(buf), &found) != 0 || !found)
        return false;
    *uid = found->pw_uid;
    return true;
}

// True when the connected socket at path belongs to the user's daemon: the path is a socket
// (not a file or link planted there) and the peer process runs as the user or as root.
static bool peer_is_users(int fd, const char *path, const char *user)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link fails here even when it leads to a socket.
    if (lstat(path, &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    struct ucred cred;
    socklen_t len = sizeof(cred);
    // The kernel supplies these credentials, so the answer does not depend on anything the peer
    // sends.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    uid_t uid;
    // Root is accepted before the password lookup, so this case also holds for a user name the
    // database lacks.
    if (cred.uid == 0)
        return true;
    return user_uid(user, &uid) && cred.uid == uid;
}

int connect_to_monitor(filter_class *job)
{
    char path[QF_PATH_MAX];
    int r = filter::daemon_socket_path(job->user, path, sizeof(path));
    std::string line = std::string("connect_to_monitor: the socket path is ") + path;
    g_os->printlog_text(line.c_str());
    if (r != QF_OK) {
        g_os->printerror("connect_to_monitor: connect to socket failed");
        return QF_NOT_OPENED;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        g_os->printerror("connect_to_monitor: create socket failed");
        return QF_NOT_FOUND;
    }
    struct sockaddr_un sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sun_family = AF_UNIX;
    // The path must fit sun_path together with its terminator, which the + 1 copies.
    std::memcpy(sa.sun_path, path, std::strlen(path) + 1);
    int c;
    while ((c = connect(fd, (struct sockaddr *)&sa, sizeof(sa))) != 0 && errno == EINTR) {
    }
    if (c != 0) {
        close(fd);
        g_os->printerror("connect_to_monitor: connect to socket failed");
        return QF_NOT_OPENED;
    }
    // Peer credentials exist only on a connected socket, so the check follows connect; it comes
    // before job->socket is set, so no job frame can go to a refused peer.
    if (!peer_is_users(fd, path, job->user)) {
        close(fd);
        g_os->printerror("connect_to_monitor: the socket is not the daemon of the job's user");
        return QF_NOT_OPENED;
    }
    // Set only on full success: the failure paths above close their own descriptor and leave the
    // field as it was.
    job->socket = fd;
    return QF_OK;
}

void close_monitor_socket(filter_class *job)
{
    if (job->socket >= 0)
        close(job->socket);
    // The reset makes a second call harmless; without it, a descriptor number reused elsewhere
    // could be closed.
    job->socket = -1;
}

// A text frame: the characters and their NUL.
static int send_text(int socket, const char *tag, const char *text)
{
    // The NUL counts in the length, so "7" goes out as 2 bytes and an empty text as 1, never as an
    // empty payload.
    return filter::write_pipe_command(socket, tag, text, (uint32_t)std::strlen(text) + 1);
}

// The marker payload: one NUL byte.
static int send_marker(int socket, const char *tag)
{
    static const char nul = 0;
    return filter::write_pipe_command(socket, tag, &nul, 1);
}

int send_ppd_message(int socket, const char *path)
{
    char *ppd = nullptr;
    uint32_t length = 0;
    // On failure the reader hands over no block, so there is nothing to free on this return.
    int r = filter_class::send_ppd_file(path, &ppd, &length);
    if (r != QF_OK)
        return r;
    // The length leaves out the NUL added by the reader, so the frame carries just the file's
    // bytes.
    r = filter::write_pipe_command(socket, "PPDF", ppd, length);
    g_support->memfree(ppd);
    return r;
}

int send_job_header(filter_class *job)
{
    char copies[16];
    std::snprintf(copies, sizeof(copies), "%d", (int)job->copies);
    const int s = job->socket;
    // BJOB has an empty payload, unlike the markers EJOB and STAM, which carry one NUL byte.
    int r = filter::write_pipe_command(s, "BJOB", nullptr, 0);
    const struct {
        const char *tag;
        const char *text;
    } texts[] = {{"PNAM", job->printer}, {"QUEU", job->queue},         {"ONAM", job->queue},
                 {"JNAM", job->title},   {"UNAM", job->user},          {"COPY", copies},
                 {"JOPT", job->options.c_str()}, {"JOID", job->jobid}};
    // The table's order is the order of the frames. After a failure the remaining turns send
    // nothing, so r keeps the first error.
    for (const auto &t : texts)
        if (r == QF_OK)
            r = send_text(s, t.tag, t.text);
    // The PPD is read only now, so an unreadable file fails the header after the text frames have
    // already gone out.
    if (r == QF_OK)
        r = send_ppd_message(s, job->ppdfile);
    return r;
}

int send_data_message(filter_class *job, const void *data, uint32_t length)
{
    return filter::write_pipe_command(job->socket, "DATA", data, length);
}

int send_end_of_job(filter_class *job)
{
    return send_marker(job->socket, "EJOB");
}

// Unlike send_job_header, this sends no BJOB, copies, options or PPD; the driver name goes out
// instead.
int send_raw_header(filter_class *job)
{
    const struct {
        const char *tag;
        const char *text;
    } texts[] = {{"PNAM", job->printer}, {"QUEU", job->queue}, {"DRIV", job->driver},
                 {"JNAM", job->title},   {"UNAM", job->user},  {"JOID", job->jobid}};
    int r = QF_OK;
    for (const auto &t : texts)
        if (r == QF_OK)
            r = send_text(job->socket, t.tag, t.text);
    // STAM closes the header and is sent only when every text frame before it succeeded.
    if (r == QF_OK)
        r = send_marker(job->socket, "STAM");
    return r;
}

} // namespace cupsfilter
