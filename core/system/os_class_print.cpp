// Raw print jobs and print commands of the system layer: printer data streamed into a CUPS
// queue as a raw job, finished files handed to lp, and the LPD short queue-state request.
#include "system/os_class.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "spool/cups_raw_job.h"
#include "support/support.h"
#include "system/shell_quote.h"

// Time limits of the LPD state request.
static const int lpd_connect_ms = 5000;
static const int lpd_read_ms = 3000;

int os_class::open_print_job(const char *queue, const char *title, int *job_id,
                              const char *format)
{
    return cups::create_raw_job(queue, title, job_id, format);
}

int os_class::print_server_missing() const
{
    return cups::raw_job_no_server();
}

void os_class::page_open_hook()
{
}

int os_class::write_print_job(const void *data, int length)
{
    return cups::write_raw_data(data, length);
}

int os_class::close_print_job(const char *queue)
{
    return cups::finish_raw_job(queue);
}

int os_class::cancel_print_job(const char *queue)
{
    return cups::cancel_raw_job(queue);
}

int os_class::print_file_to_queue(const char *queue, const char *title, const char *path, int raw)
{
    if (!queue)
        queue = "";
    if (!title)
        title = "";
    if (!path)
        path = "";
    // Every value is one argument of its own; "--" ends the options, so a path that begins
    // with "-" is still taken as the file.
    const char *argv[10];
    int n = 0;
    argv[n++] = "lp";
    argv[n++] = "-t";
    argv[n++] = title;
    if (raw) {
        argv[n++] = "-o";
        argv[n++] = "raw";
    }
    argv[n++] = "-d";
    argv[n++] = queue;
    argv[n++] = "--";
    argv[n++] = path;
    argv[n] = nullptr;

    // The logged line shows each value as one quoted shell word, as lp receives it.
    size_t cap = 64;
    for (int i = 0; i < n; i++)
        cap += 4 * std::strlen(argv[i]) + 3;
    char *line = static_cast<char *>(g_support->memalloc((uint32_t)cap, "os::print_file_to_queue(line)"));
    if (line) {
        line[0] = '\0';
        for (int i = 0; i < n; i++) {
            if (i > 0)
                shell_text_append(line, cap, " ");
            if (argv[i] == title || argv[i] == queue || argv[i] == path)
                shell_quote_append(line, cap, argv[i]);
            else
                shell_text_append(line, cap, argv[i]);
        }
        printlog_text(line);
        g_support->memfree(line);
    }
    int code = run_command(argv);
    if (code == 0)
        return QF_OK;
    printerror("os::print_file_to_queue: lp failed with %d", code);
    return QF_FAILED;
}

// Connects a socket to one address within the time limit: 0, -2 time-out, -12 refused.
static int connect_within(int fd, const struct sockaddr *addr, socklen_t len, int ms)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return QF_NO_SERVER;
    if (connect(fd, addr, len) != 0) {
        if (errno != EINPROGRESS)
            return QF_NO_SERVER;
        struct pollfd p = {fd, POLLOUT, 0};
        int r;
        do {
            r = poll(&p, 1, ms);
        } while (r < 0 && errno == EINTR);
        if (r == 0)
            return QF_TIMEOUT;
        int err = 0;
        socklen_t errlen = sizeof(err);
        if (r < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errlen) != 0 || err != 0)
            return QF_NO_SERVER;
    }
    return QF_OK;
}

int os_class::query_lpd_queue(const char *host, const char *port, const char *queue,
                              char *peer_name, char *answer, int answer_size)
{
    if (peer_name)
        peer_name[0] = '\0';
    if (answer && answer_size > 0)
        answer[0] = '\0';
    if (!host || !host[0] || !port || !port[0] || !queue)
        return QF_FAILED;
    // The queue name ends the request line: a control character in it would end the line
    // early and start another command.
    for (const unsigned char *q = reinterpret_cast<const unsigned char *>(queue); *q; q++) {
        if (*q < ' ' || *q == 0x7f) {
            printlog_nolf("os::query_lpd_queue: refused queue name ");
            printlog_text(queue);
            return QF_FAILED;
        }
    }

    struct addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *list = nullptr;
    if (getaddrinfo(host, port, &hints, &list) != 0 || !list)
        return QF_NO_SERVER;
    int fd = -1;
    int result = QF_NO_SERVER;
    for (struct addrinfo *a = list; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        result = connect_within(fd, a->ai_addr, a->ai_addrlen, lpd_connect_ms);
        if (result == QF_OK) {
            if (peer_name) {
                char name[NI_MAXHOST];
                if (getnameinfo(a->ai_addr, a->ai_addrlen, name, sizeof(name), nullptr, 0, 0) == 0)
                    support::safe_strncpy(peer_name, name, QF_PATH_MAX);
            }
            break;
        }
        close(fd);
        fd = -1;
    }
    freeaddrinfo(list);
    if (fd < 0)
        return result;

    result = 0;
    if (std::strcmp(port, "515") == 0) {
        // Short queue state: octet 3, the queue name, a line feed.
        size_t qlen = std::strlen(queue);
        size_t len = qlen + 2;
        char *request = static_cast<char *>(g_support->memalloc((uint32_t)len, "os::query_lpd_queue(request)"));
        if (!request) {
            close(fd);
            return QF_NO_MEMORY;
        }
        request[0] = '\3';
        std::memcpy(request + 1, queue, qlen);
        request[len - 1] = '\n';
        size_t sent = 0;
        while (sent < len) {
            ssize_t w = send(fd, request + sent, len - sent, MSG_NOSIGNAL);
            if (w < 0 && (errno == EINTR || errno == EAGAIN)) {
                struct pollfd p = {fd, POLLOUT, 0};
                if (poll(&p, 1, lpd_read_ms) <= 0 && errno != EINTR)
                    break;
                continue;
            }
            if (w <= 0)
                break;
            sent += (size_t)w;
        }
        g_support->memfree(request);
        if (sent < len) {
            close(fd);
            return QF_FAILED;
        }
        // The answer runs until the server closes the connection, the buffer is full, or
        // nothing more arrives within the time limit.
        int got = 0;
        int room = answer && answer_size > 0 ? answer_size - 1 : 0;
        char sink[256];
        for (;;) {
            struct pollfd p = {fd, POLLIN, 0};
            int r = poll(&p, 1, lpd_read_ms);
            if (r < 0 && errno == EINTR)
                continue;
            if (r == 0) {
                if (got == 0)
                    result = QF_TIMEOUT;
                break;
            }
            if (r < 0) {
                result = QF_FAILED;
                break;
            }
            ssize_t n;
            if (got < room)
                n = recv(fd, answer + got, (size_t)(room - got), 0);
            else
                n = recv(fd, sink, sizeof(sink), 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                break;
            if (got < room)
                got += (int)n;
        }
        if (answer && answer_size > 0)
            answer[got] = '\0';
    }
    close(fd);
    return result;
}
