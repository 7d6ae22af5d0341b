// Client of the printer-status daemon: the connection table, requests and replies bounded in
// time, and the daemon's settings read from the system configuration file.
#include "sources/status_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/support.h"
#include "system/os_class.h"

namespace {

// Process-wide state; the client is used from the GUI thread only.
bool g_started = false;
int g_sockets[STATUS_MAX_HANDLES];
status_config g_config;
status_request g_request;
status_open_reply g_open_reply;

using clock_type = std::chrono::steady_clock;

// Milliseconds left until deadline (0 once it has passed).
int ms_left(clock_type::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
    return left.count() > 0 ? (int)left.count() : 0;
}

// Waits for events on fd until deadline: true when they came.
bool wait_for(int fd, short events, clock_type::time_point deadline)
{
    for (;;) {
        pollfd p = {fd, events, 0};
        int n = poll(&p, 1, ms_left(deadline));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// Stores the command and writes the whole request: 0, or STATUS_IO_FAILED.
int status_send_request(int fd, int32_t command)
{
    g_request.command = command;
    const char *at = (const char *)&g_request;
    size_t left = sizeof(g_request);
    auto deadline = clock_type::now() + std::chrono::milliseconds(STATUS_REPLY_TIMEOUT_MS);
    while (left > 0) {
        ssize_t n = send(fd, at, left, MSG_NOSIGNAL);
        if (n > 0) {
            at += n;
            left -= (size_t)n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for(fd, POLLOUT, deadline))
                return STATUS_IO_FAILED;
        } else {
            return STATUS_IO_FAILED;
        }
    }
    return STATUS_OK;
}

// Reads one whole reply of size bytes into buffer (zero-filled first), in as many pieces as
// it comes, for at most the reply time: 0; STATUS_CLOSED when the daemon closed the
// connection before sending anything; STATUS_IO_FAILED for a short, failed or late reply.
int status_read_reply(int fd, void *buffer, size_t size)
{
    std::memset(buffer, 0, size);
    char *at = (char *)buffer;
    size_t got = 0;
    auto deadline = clock_type::now() + std::chrono::milliseconds(STATUS_REPLY_TIMEOUT_MS);
    while (got < size) {
        if (!wait_for(fd, POLLIN, deadline))
            return STATUS_IO_FAILED;
        ssize_t n = recv(fd, at + got, size - got, 0);
        if (n > 0)
            got += (size_t)n;
        else if (n == 0)
            return got == 0 ? STATUS_CLOSED : STATUS_IO_FAILED;
        else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return STATUS_IO_FAILED;
    }
    return STATUS_OK;
}

// A reply that did not come whole leaves the connection unusable (a late reply would be
// taken as the answer to the next request): it is shut down, the handle stays until closed.
int finish_reply(int fd, int result)
{
    if (result != STATUS_OK)
        shutdown(fd, SHUT_RDWR);
    return result;
}

// The IPv4 address of host at port (its low 16 bits): 0, or STATUS_UNKNOWN_HOST.
int status_make_address(sockaddr_in *address, const char *host, int32_t port)
{
    std::memset(address, 0, sizeof(*address));
    address->sin_family = AF_INET;
    address->sin_port = htons((uint16_t)(port & 0xFFFF));
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (!host || getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
        std::fprintf(stderr, "Unknown host %s.\n", host ? host : "");
        return STATUS_UNKNOWN_HOST;
    }
    address->sin_addr = ((sockaddr_in *)found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return STATUS_OK;
}

// Connects fd (non-blocking from here on) to address within the connect time: true when made.
bool connect_bounded(int fd, const sockaddr_in &address)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    if (connect(fd, (const sockaddr *)&address, sizeof(address)) == 0)
        return true;
    if (errno != EINPROGRESS && errno != EINTR)
        return false;
    auto deadline = clock_type::now() + std::chrono::milliseconds(STATUS_CONNECT_TIMEOUT_MS);
    if (!wait_for(fd, POLLOUT, deadline))
        return false;
    int error = 0;
    socklen_t length = sizeof(error);
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// The socket of an open handle, or -1.
int socket_of(int handle)
{
    if (!g_started || handle < 0 || handle >= STATUS_MAX_HANDLES)
        return -1;
    return g_sockets[handle];
}

// Trims space characters (not tabs) at both ends of text, working on a copy of at most 255
// characters.
void trim_spaces(char *text)
{
    char copy[256];
    support::safe_strncpy(copy, text, sizeof(copy));
    const char *start = copy;
    while (*start == ' ')
        start++;
    size_t length = std::strlen(start);
    while (length > 0 && start[length - 1] == ' ')
        length--;
    std::memmove(text, start, length);
    text[length] = 0;
}

// The keys of the system configuration file the client reads, with where each value goes.
enum config_kind { config_text, config_number };
struct config_key {
    const char *key;
    config_kind kind;
    size_t offset;
    size_t size;       // text: the field's size
    int32_t not_number; // number: the value of a value that is not a number
};
const config_key config_keys[] = {
    {"QF_LANGUAGE", config_text, offsetof(status_config, language), sizeof(status_config::language), 0},
    {"QFPATH_SHARE", config_text, offsetof(status_config, share_dir), sizeof(status_config::share_dir), 0},
    {"QFPATH_VAR", config_text, offsetof(status_config, var_dir), sizeof(status_config::var_dir), 0},
    {"QFPATH_DOC", config_text, offsetof(status_config, doc_dir), sizeof(status_config::doc_dir), 0},
    {"QFDAEMON_GROUP", config_text, offsetof(status_config, daemon_group),
     sizeof(status_config::daemon_group), 0},
    {"QFBIN_BROWSER", config_text, offsetof(status_config, browser), sizeof(status_config::browser), 0},
    {"QFDAEMON_PORT", config_number, offsetof(status_config, daemon_port), 0, STATUS_DEFAULT_PORT},
    {"QFDAEMON_SERVER", config_number, offsetof(status_config, daemon_server), 0, 1},
    {"QUSB_DEBUG", config_number, offsetof(status_config, usb_debug_level), 0, -1},
    {"USB_MODE", config_number, offsetof(status_config, usb_mode), 0, 1},
};

void set_defaults(status_config *c)
{
    std::memset(c, 0, sizeof(*c));
    support::safe_strncpy(c->language, "en", sizeof(c->language));
    support::safe_strncpy(c->share_dir, "/usr/share/quillforge", sizeof(c->share_dir));
    support::safe_strncpy(c->var_dir, "/var/log", sizeof(c->var_dir));
    support::safe_strncpy(c->doc_dir, "/usr/share/quillforge/doc", sizeof(c->doc_dir));
    support::safe_strncpy(c->daemon_group, "lp", sizeof(c->daemon_group));
    support::safe_strncpy(c->browser, "firefox", sizeof(c->browser));
    c->daemon_port = STATUS_DEFAULT_PORT;
    c->daemon_server = -1;
    c->usb_debug_level = -1;
    c->usb_mode = 1;
}

// Takes one "key = value" line into c.
void read_config_line(status_config *c, char *line)
{
    char *eq = std::strchr(line, '=');
    if (!eq)
        return;
    *eq = 0;
    char key[256], value[256];
    support::safe_strncpy(key, line, sizeof(key));
    support::safe_strncpy(value, eq + 1, sizeof(value));
    trim_spaces(key);
    trim_spaces(value);
    for (const config_key &k : config_keys) {
        if (std::strcmp(key, k.key) != 0)
            continue;
        char *field = (char *)c + k.offset;
        if (k.kind == config_text) {
            support::safe_strncpy(field, value, k.size);
        } else {
            char *end = nullptr;
            errno = 0;
            long n = std::strtol(value, &end, 10);
            int32_t v = (end == value || errno == ERANGE || n < INT32_MIN || n > INT32_MAX)
                            ? k.not_number
                            : (int32_t)n;
            std::memcpy(field, &v, sizeof(v));
        }
        return;
    }
}

// The system configuration file the system layer reads.
const char *system_config_path()
{
    const char *path = std::getenv(QF_SYSTEM_CONFIG_ENV);
    return path && *path ? path : QF_SYSTEM_CONFIG_DEFAULT;
}

} // namespace

int status_read_config(status_config *config)
{
    set_defaults(config);
    FILE *f = std::fopen(system_config_path(), "r");
    if (!f)
        return 0;
    char line[1024];
    while (std::fgets(line, sizeof(line), f)) {
        size_t n = std::strlen(line);
        if (n > 0 && line[n - 1] == '\n')
            line[n - 1] = 0;
        read_config_line(config, line);
    }
    std::fclose(f);
    return 1;
}

int status_open_local(const char *printer)
{
    return status_open(printer, "127.0.0.1");
}

int status_open(const char *printer, const char *host)
{
    if (!g_started) {
        status_read_config(&g_config);
        for (int &fd : g_sockets)
            fd = -1;
        g_started = true;
    }
    int handle = 0;
    while (handle < STATUS_MAX_HANDLES && g_sockets[handle] >= 0)
        handle++;
    if (handle == STATUS_MAX_HANDLES)
        return STATUS_NO_HANDLE;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return STATUS_OPEN_FAILED;
    sockaddr_in address;
    if (status_make_address(&address, host, g_config.daemon_port) != STATUS_OK) {
        close(fd);
        return STATUS_UNKNOWN_HOST;
    }
    if (!connect_bounded(fd, address)) {
        close(fd);
        return STATUS_NO_CONNECTION;
    }
    // The whole field is cleared on every open: no byte of an earlier name goes out again.
    std::memset(g_request.printer, 0, sizeof(g_request.printer));
    if (printer && std::strlen(printer) < sizeof(g_request.printer))
        std::memcpy(g_request.printer, printer, std::strlen(printer));
    if (status_send_request(fd, STATUS_CMD_OPEN) != STATUS_OK ||
        status_read_reply(fd, &g_open_reply, sizeof(g_open_reply)) != STATUS_OK) {
        close(fd);
        return STATUS_OPEN_FAILED;
    }
    g_sockets[handle] = fd;
    return handle;
}

int status_close(int handle)
{
    int fd = socket_of(handle);
    if (fd < 0)
        return STATUS_BAD_HANDLE;
    status_send_request(fd, STATUS_CMD_CLOSE);   // a goodbye; the daemon may be gone
    close(fd);
    g_sockets[handle] = -1;
    return STATUS_OK;
}

int status_get_printer_status(int handle, printer_status_reply *reply)
{
    int fd = socket_of(handle);
    if (fd < 0)
        return STATUS_BAD_HANDLE;
    if (status_send_request(fd, STATUS_CMD_PRINTER_STATUS) != STATUS_OK)
        return STATUS_IO_FAILED;
    return finish_reply(fd, status_read_reply(fd, reply, sizeof(*reply)));
}

int status_get_status(int handle)
{
    int fd = socket_of(handle);
    if (fd < 0)
        return STATUS_BAD_HANDLE;
    if (status_send_request(fd, STATUS_CMD_STATUS) != STATUS_OK)
        return STATUS_IO_FAILED;
    int r = finish_reply(fd, status_read_reply(fd, &g_open_reply, sizeof(g_open_reply)));
    if (r != STATUS_OK)
        return r;
    return g_open_reply.error < 0 ? g_open_reply.error : g_open_reply.status;
}
