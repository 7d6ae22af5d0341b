// Client of the printer-status daemon on the local host: numbered TCP connections, fixed-size
// binary requests and replies with the printer's status texts and ink levels.
#ifndef QF_COMPOSER_SOURCES_STATUS_CLIENT_H
#define QF_COMPOSER_SOURCES_STATUS_CLIENT_H

#include <cstddef>
#include <cstdint>

// Results of the status client: 0 or more is success (open gives the handle).
enum status_result : int {
    STATUS_OK = 0,
    STATUS_IO_FAILED = -1,        // request not written, reply short, failed or late
    STATUS_CLOSED = -2,           // the daemon closed the connection (the reply read got no data)
    STATUS_NO_CONNECTION = -1001, // the connection to the daemon could not be made
    STATUS_OPEN_FAILED = -1002,   // no socket, or the open request or its reply failed
    STATUS_NO_HANDLE = -1003,     // all handles are in use
    STATUS_BAD_HANDLE = -1004,    // not a handle between 0 and 127, or not open
    STATUS_UNKNOWN_HOST = -1005   // the host name does not resolve
};

// Commands of a request.
enum status_command : int32_t {
    STATUS_CMD_OPEN = 1,
    STATUS_CMD_CLOSE = 2,
    STATUS_CMD_STATUS = 3,
    STATUS_CMD_PRINTER_STATUS = 4
};

#define STATUS_MAX_HANDLES 128
#define STATUS_PRINTER_FIELD 64
#define STATUS_INK_ENTRIES 16
#define STATUS_DEFAULT_PORT 5552
// Longest wait for a connection to be made and for one whole reply, in milliseconds.
#define STATUS_CONNECT_TIMEOUT_MS 250
#define STATUS_REPLY_TIMEOUT_MS 500

// A request as it goes over the connection (native byte order: the daemon runs on this host).
struct status_request {
    int32_t command;
    char printer[STATUS_PRINTER_FIELD];   // queue name, NUL-filled; empty for no or a too long name
};

// The reply to open and status.
struct status_open_reply {
    int32_t status;
    int32_t error;   // negative: an error the daemon reports
    uint8_t reserved[404];
};

// One ink of a printer status: a negative id ends the list.
struct status_ink {
    int32_t id;      // 0 to 18: an ink of the monitor's ink table
    int32_t level;   // tenths of a percent, 0 to 1000
};

// The reply to printer status.
struct printer_status_reply {
    int32_t result;   // 0: the rest of the record is valid
    uint8_t reserved1[28];
    status_ink inks[STATUS_INK_ENTRIES];
    uint8_t reserved2[12];
    char status_text[128];        // UTF-8
    char alt_status_text[128];    // shown in place of the status text when not empty
    char detail_text[128];        // shown after the status text when not empty
    char override_text[516];      // shown alone when not empty
};

static_assert(sizeof(status_request) == 68, "status request is 68 bytes");
static_assert(offsetof(status_request, printer) == 4, "printer field at 4");
static_assert(sizeof(status_open_reply) == 412, "open reply is 412 bytes");
static_assert(offsetof(status_open_reply, error) == 4, "error word at 4");
static_assert(sizeof(printer_status_reply) == 1072, "printer status reply is 1072 bytes");
static_assert(offsetof(printer_status_reply, inks) == 32, "inks at 32");
static_assert(offsetof(printer_status_reply, status_text) == 172, "status text at 172");
static_assert(offsetof(printer_status_reply, alt_status_text) == 300, "alternative text at 300");
static_assert(offsetof(printer_status_reply, detail_text) == 428, "detail text at 428");
static_assert(offsetof(printer_status_reply, override_text) == 556, "overriding text at 556");

// What the client reads from the system configuration file; it uses only the daemon port.
struct status_config {
    char language[3];
    char share_dir[96];
    char var_dir[96];
    char doc_dir[96];
    char daemon_group[32];
    char browser[64];
    int32_t daemon_port;
    int32_t daemon_server;
    int32_t usb_debug_level;
    int32_t usb_mode;
};

// Opens a connection for the queue printer (may be null) to the daemon on this host.
int status_open_local(const char *printer);
// Opens a connection for the queue printer (may be null) to the daemon on host: the handle,
// or STATUS_NO_CONNECTION, STATUS_OPEN_FAILED, STATUS_NO_HANDLE, STATUS_UNKNOWN_HOST.
int status_open(const char *printer, const char *host);
// Tells the daemon goodbye, closes the connection and frees the handle: 0 or STATUS_BAD_HANDLE.
int status_close(int handle);
// Reads the printer's status (inks and texts) into *reply: 0, STATUS_IO_FAILED,
// STATUS_CLOSED or STATUS_BAD_HANDLE.
int status_get_printer_status(int handle, printer_status_reply *reply);
// Asks for the daemon's status: its error word when negative, else its status word; or
// STATUS_IO_FAILED, STATUS_CLOSED, STATUS_BAD_HANDLE.
int status_get_status(int handle);
// Fills *config from the system configuration file: 1 when it was read, 0 when it could not
// be opened (the defaults stay).
int status_read_config(status_config *config);

#endif
