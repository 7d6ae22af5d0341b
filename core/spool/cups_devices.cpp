// cups_class: the device list of the store, from the server's CUPS-Get-Devices, from the URI
// list file of the setup program, or from the server's backends run directly.
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "spool/cups_class.h"
#include "prefs/prefs_class.h"
#include "settings/ini_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"
#include "system/shell_quote.h"

namespace {

// The server list stops at 255 devices.
const int max_server_devices = 255;
// Backends the probe runs, and how many names it keeps at most.
const char *const probed_backends[] = {"usb", "usbtb", "qfu", "snmp"};
// Only the names in probed_backends are stored, and a directory holds each name once, so at most
// four of these slots are used.
const int max_backends = 64;
// Longest backend output line that is read; longer lines are skipped to their end.
const size_t max_backend_line = 1023;

// A bounded copy into a row field of size bytes (at most 127 characters for 128).
void copy_field(char *field, size_t size, const char *text)
{
    // A null text, such as ippGetString gives for an attribute that is not a string, leaves the
    // field empty.
    support::safe_strncpy(field, text ? text : "", size);
}

// Appends " (<scheme>)" to a row's model text.
void append_scheme(prefs_device &row, const char *scheme)
{
    // The size given to each call is that of the whole field, not the room left in it. "Model X"
    // with the scheme "usb" becomes "Model X (usb)".
    support::safe_strncat(row.model_scheme, " (", sizeof(row.model_scheme));
    support::safe_strncat(row.model_scheme, scheme, sizeof(row.model_scheme));
    support::safe_strncat(row.model_scheme, ")", sizeof(row.model_scheme));
}

} // namespace

// Walks the answer's flat attribute list once, collecting one device at a time in a local row and
// copying it to the store's array when its group ends. The store's device count changes only after
// the whole walk, so a failure before that leaves it alone here.
int cups_class::enum_printers()
{
    prefs_device *rows = prefs->device_array();
    if (!rows)
        return QF_OK;
    if (!connection) {
        g_os->printerror("cups::enum_printers: can't connect to CUPS server");
        return QF_NO_SERVER;
    }
    ipp_t *request = new_request(IPP_OP_CUPS_GET_DEVICES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 "ipp://localhost/printers/");
    // cupsDoRequest frees the request whatever the outcome, so only the answer has to be deleted
    // below.
    ipp_t *answer = cupsDoRequest(connection, request, "/");
    // IPP success codes run from 0 up to this one, so anything greater is a failure. A missing
    // answer is treated the same way, and ippDelete accepts a null pointer.
    if (!answer || ippGetStatusCode(answer) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        ippDelete(answer);
        g_os->printerror("cups::enum_printers: cups-get-devices failed");
        return prefs->can_write_config() ? QF_NOT_FOUND : read_uri_list();
    }
    int count = 0;
    prefs_device row;
    std::memset(&row, 0, sizeof(row));
    char scheme[128] = "";
    for (ipp_attribute_t *a = ippFirstAttribute(answer);; a = ippNextAttribute(answer)) {
        // libcups separates groups by an attribute without a name, and returns null after the last
        // one. No separator need follow the last device, so the null pass must also store the
        // pending row before the loop ends.
        bool end = !a || !ippGetName(a);
        if (end) {
            // The row is still empty when the group that just ended was not a device, as with the
            // operation attributes at the start of the answer.
            if (row.uri[0] || row.model_scheme[0]) {
                if (support::strnicmp(row.model_scheme, "Unknown", 7) != 0 &&
                    count < max_server_devices) {
                    // The scheme is appended only now because device-uri may come after
                    // device-make-and-model, whose copy would overwrite it.
                    append_scheme(row, scheme);
                    rows[count++] = row;
                }
            }
            std::memset(&row, 0, sizeof(row));
            scheme[0] = 0;
            if (!a || count >= max_server_devices)
                break;
            continue;
        }
        // Skips the answer's own attributes, such as charset and language, which describe no
        // device.
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER)
            continue;
        const char *name = ippGetName(a);
        const char *value = ippGetString(a, 0, nullptr);
        if (!std::strcmp(name, "device-info")) {
            copy_field(row.info, sizeof(row.info), value);
        } else if (!std::strcmp(name, "device-make-and-model")) {
            copy_field(row.model_scheme, sizeof(row.model_scheme), value);
            copy_field(row.display_name, sizeof(row.display_name), value);
        } else if (!std::strcmp(name, "device-uri")) {
            copy_field(row.uri, sizeof(row.uri), value);
            const char *colon = value ? std::strchr(value, ':') : nullptr;
            size_t n = colon ? (size_t)(colon - value) : 0;
            if (n >= sizeof(scheme))
                n = sizeof(scheme) - 1;
            if (n)
                std::memcpy(scheme, value, n);
            scheme[n] = 0;
        }
    }
    ippDelete(answer);
    prefs->set_num_devices(count);
    return QF_OK;
}

// Has an external command fill a temporary file, then reads that file as an ini text with numbered
// keys. The device count is set only when the section and its Num item are found; otherwise it
// stays as it was.
int cups_class::read_uri_list()
{
    prefs_device *rows = prefs->device_array();
    if (!rows)
        return QF_OK;
    // The setup program rewrites a file created exclusively here; one it leaves alone keeps
    // its [Empty] section and is refused below. The file is removed after reading.
    char path[QF_PATH_MAX];
    int fd = -1;
    if (g_os->create_temp_file(path, nullptr, &fd) != QF_OK || fd < 0) {
        g_os->printlog("uri_list->open_file() failed");
        return QF_OK;
    }
    static const char empty[] = "[Empty]\n";
    // The terminating zero is left out, so a complete write is 8 bytes.
    bool written = ::write(fd, empty, sizeof(empty) - 1) == (ssize_t)(sizeof(empty) - 1);
    ::close(fd);
    if (written) {
        char command[QF_SHELL_LINE_MAX] = "qfsetup --listuri ";
        // The path is quoted to stay one shell word. If it cannot be appended, the command is not
        // run, and the file still holding [Empty] fails the section test below.
        if (shell_quote_append(command, sizeof(command), path) == 0)
            g_os->call_save_callback(command);
    }
    ini_class list;
    list.set_name("cups::read_uri_list");
    if (!written || list.open(path) != 0) {
        g_os->printlog("uri_list->open_file() failed");
    } else if (list.select_section("QUILLFORGE_URI_LIST") != 0) {
        g_os->printlog("uri_list has wrong header");
    } else {
        int32_t num = 0;
        if (list.select_item("Num") == 0 && list.first_param()) {
            num = (int32_t)std::atol(list.first_param());
            if (num < 0 || num > QF_MAX_DEVICES) {
                g_os->printlog("cups::read_uri_list: Num %d out of range", num);
                // num bounds the writes into rows below, so it is brought into range: -3 becomes
                // 0, and anything above QF_MAX_DEVICES becomes that limit.
                num = num < 0 ? 0 : QF_MAX_DEVICES;
            }
            // Maps each key pattern to a row field by offset and size, so one loop fills all four.
            // Numbering starts at 0: row 0 is read from Info0, Model0, Class0 and URI0.
            struct field {
                const char *key;
                size_t offset, size;
            } fields[] = {
                {"Info%d", offsetof(prefs_device, info), sizeof(prefs_device::info)},
                {"Model%d", offsetof(prefs_device, model_scheme), sizeof(prefs_device::model_scheme)},
                {"Class%d", offsetof(prefs_device, display_name), sizeof(prefs_device::display_name)},
                {"URI%d", offsetof(prefs_device, uri), sizeof(prefs_device::uri)},
            };
            for (int i = 0; i < num; i++) {
                for (const field &f : fields) {
                    char key[32];
                    std::snprintf(key, sizeof(key), f.key, i);
                    if (list.select_item(key) == 0 && list.first_param())
                        copy_field((char *)&rows[i] + f.offset, f.size, list.first_param());
                }
            }
            prefs->set_num_devices(num);
        }
    }
    list.close();
    unlink(path);
    return QF_OK;
}

// Runs each wanted backend found in the directory without arguments, which makes a CUPS backend
// list its devices, one per line: class, URI, quoted model, quoted info. They run one after
// another, in directory order rather than table order.
int cups_class::probe_backends()
{
    prefs_device *rows = prefs->device_array();
    if (!rows)
        return QF_OK;
    const char *dir_path = g_os->get_cups_backend_dir();
    DIR *dir = opendir(dir_path);
    char names[max_backends][32];
    int kept = 0;
    if (dir) {
        for (dirent *e = readdir(dir); e && kept < max_backends; e = readdir(dir)) {
            if (!std::isalpha((unsigned char)e->d_name[0]) || !std::strcmp(e->d_name, "qfb"))
                continue;
            for (const char *wanted : probed_backends)
                if (!std::strcmp(e->d_name, wanted))
                    support::safe_strncpy(names[kept++], e->d_name, sizeof(names[0]));
        }
        closedir(dir);
    }
    int count = 0;
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (int b = 0; b < kept && count < QF_MAX_DEVICES; b++) {
        char program[QF_PATH_MAX];
        // A back end whose path does not fit is left out rather than run under a cut name.
        if (std::snprintf(program, sizeof(program), "%s/%s", dir_path, names[b]) >=
            (int)sizeof(program))
            continue;
        int pipe_fds[2];
        if (pipe2(pipe_fds, O_CLOEXEC) != 0)
            continue;
        // Standard error goes to /dev/null (never a closed descriptor the child could reuse).
        os_class::child_io io = {-1, pipe_fds[1], null_fd, nullptr};
        const char *argv[] = {program, nullptr};
        int pid = 0;
        // The parent's write end is closed right after the start, since fgets would never see the
        // end of the output while it stayed open.
        int started = os_class::start_process(argv, &io, 0, &pid);
        ::close(pipe_fds[1]);
        if (started != QF_OK) {
            ::close(pipe_fds[0]);
            continue;
        }
        // On success the stream owns the descriptor and fclose closes it; on failure it must be
        // closed directly.
        FILE *in = fdopen(pipe_fds[0], "r");
        if (!in) {
            ::close(pipe_fds[0]);
        } else {
            // Room for 1023 characters, the newline and the terminating zero.
            char line[max_backend_line + 2];
            while (std::fgets(line, sizeof(line), in)) {
                size_t len = std::strlen(line);
                // A last line that ends without a newline is still accepted, because the end of
                // the file has then been reached.
                if (len && line[len - 1] != '\n' && !std::feof(in)) {
                    // Too long: the rest of the line is read and dropped.
                    int c;
                    while ((c = std::fgetc(in)) != EOF && c != '\n' && c != 0) {
                    }
                    continue;
                }
                if (len && line[len - 1] == '\n')
                    line[--len] = 0;
                // Reading goes on when the list is full, so the backend can finish writing instead
                // of blocking on a full pipe or failing on a closed one.
                if (count >= QF_MAX_DEVICES)
                    continue;
                const char *p = line;
                if (!std::strncmp(p, "direct ", 7))
                    p += 7;
                else if (!std::strncmp(p, "network ", 8))
                    p += 8;
                else
                    continue;
                while (*p == ' ')
                    p++;
                char uri[129] = "";
                size_t n = 0;
                // Characters beyond 128 are dropped, but p still moves to the end of the URI so
                // that the quote search starts behind it.
                for (; *p && *p != ' '; p++)
                    if (n + 1 < sizeof(uri))
                        uri[n++] = *p;
                uri[n] = 0;
                char quoted[2][128] = {"", ""};
                // For the rest "A B" "A B on USB", quoted[0] becomes A B (the model) and quoted[1]
                // A B on USB (the info). Moving p past the closing quote lets the second pass find
                // the second text; a missing one stays empty.
                for (int q = 0; q < 2; q++) {
                    const char *open = std::strchr(p, '"');
                    if (!open)
                        break;
                    const char *close = std::strchr(open + 1, '"');
                    if (!close)
                        break;
                    size_t m = (size_t)(close - open - 1);
                    if (m >= sizeof(quoted[q]))
                        m = sizeof(quoted[q]) - 1;
                    std::memcpy(quoted[q], open + 1, m);
                    quoted[q][m] = 0;
                    p = close + 1;
                }
                // Compares the whole text, while enum_printers drops every model that merely
                // begins with "Unknown". Testing before count++ means a dropped device takes no
                // row.
                if (support::stricmp(quoted[0], "Unknown") == 0)
                    continue;
                prefs_device &row = rows[count++];
                std::memset(&row, 0, sizeof(row));
                copy_field(row.info, sizeof(row.info), quoted[1]);
                copy_field(row.model_scheme, sizeof(row.model_scheme), quoted[0]);
                // Uses the backend's name, not the URI's scheme; the two can differ, as snmp
                // reports devices under the URIs of other backends.
                append_scheme(row, names[b]);
                copy_field(row.uri, sizeof(row.uri), uri);
            }
            std::fclose(in);
        }
        int exit_code = 0;
        // Collects the ended child so it does not remain a zombie. The exit code is not examined:
        // rows already read are kept even if the backend failed.
        os_class::wait_process(pid, &exit_code);
    }
    if (null_fd >= 0)
        ::close(null_fd);
    prefs->set_num_devices(count);
    return QF_OK;
}
