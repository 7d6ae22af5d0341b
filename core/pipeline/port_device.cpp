// The output port's device side: opening a printer device by path or "usb://" URI without
// creating files, reading its IEEE 1284 device id, and matching maker and model of the URI.
#include "pipeline/port_class.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "support/support.h"
#include "system/os_class.h"

static int kernel_ioctl(int fd, unsigned long request, void *arg)
{
    return ioctl(fd, request, arg);
}

static const port_device_seam kernel_seam = {"/dev/usb/lp%d", "/dev/usblp%d", kernel_ioctl};
static const port_device_seam *device_seam = &kernel_seam;

void port_class::set_device_seam(const port_device_seam *seam)
{
    // Only the pointer is kept, so the seam has to stay alive until another one replaces it.
    device_seam = seam ? seam : &kernel_seam;
}

int port_class::read_idstring(char *buffer, int size, int timeout_ms)
{
    (void)timeout_ms;
    if (size > 0)
        buffer[0] = 0;
    FILE *s = stream[0];
    unsigned char reply[device_id_size];
    std::memset(reply, 0, sizeof(reply));
    if (!s || device_seam->ioctl_fn(fileno(s), device_id_request, reply) < 0) {
        g_os->printerror("port::read_idstring: error doing ioctl:");
        g_os->printlog_text(std::strerror(errno));
        return 0;
    }
    // The length counts its own two bytes; a length below 2 is an empty id.
    int length = (reply[0] << 8) | reply[1];
    // Reply bytes 0x00 0x40 give a length of 64, thus 62 bytes of text. The cap of 1023 keeps the
    // copy below inside reply, whatever length the device claims.
    if (length > device_id_size - 1)
        length = device_id_size - 1;
    int text = length - 2;
    if (text < 0)
        text = 0;
    // Leaves room for the terminating zero. A size of 0 makes text -1, and the function returns
    // without touching buffer.
    if (text > size - 1)
        text = size - 1;
    if (text < 0)
        return 0;
    std::memcpy(buffer, reply + 2, size_t(text));
    buffer[text] = 0;
    // Shorter than text when the id itself contains a zero byte.
    return int(std::strlen(buffer));
}

// Opens an existing device (or file) for reading and writing; never creates or truncates.
static FILE *open_existing(const char *path)
{
    int f = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (f < 0)
        return nullptr;
    FILE *s = fdopen(f, "r+b");
    if (!s)
        ::close(f);
    return s;
}

// Copies the text from s up to (not including) one of the stop characters or the end.
static const char *copy_until(char *dst, size_t size, const char *s, const char *stops)
{
    size_t n = 0;
    while (*s && !std::strchr(stops, *s)) {
        // Text that does not fit is cut, but s still runs on to the stop character, so the caller
        // goes on parsing at the right place.
        if (n + 1 < size)
            dst[n++] = *s;
        s++;
    }
    dst[n] = 0;
    return s;
}

int port_uri_matches_id(const char *uri, const char *device_id)
{
    // The URI with every "%20" read as a blank.
    char plain[QF_PATH_MAX];
    size_t n = 0;
    for (const char *p = uri; *p && n + 1 < sizeof(plain); p++) {
        if (p[0] == '%' && p[1] == '2' && p[2] == '0') {
            plain[n++] = ' ';
            // Together with the loop's own step this skips all three characters.
            p += 2;
        } else {
            plain[n++] = *p;
        }
    }
    plain[n] = 0;
    if (std::strncmp(plain, "usb://", 6) != 0)
        return 0;
    char uri_maker[QF_PATH_MAX], uri_model[QF_PATH_MAX];
    const char *rest = copy_until(uri_maker, sizeof(uri_maker), plain + 6, "/?");
    // A URI without a slash uses its one name as both maker and model.
    if (*rest == '/')
        copy_until(uri_model, sizeof(uri_model), rest + 1, "?");
    else
        support::safe_strncpy(uri_model, uri_maker, sizeof(uri_model));

    const char *des = std::strstr(device_id, "DES:");
    if (des)
        des += 4;
    else if ((des = std::strstr(device_id, "DESCRIPTION:")) != nullptr)
        des += 12;
    else
        des = "";
    char dev_maker[QF_PATH_MAX], dev_model[QF_PATH_MAX];
    rest = copy_until(dev_maker, sizeof(dev_maker), des, " ;");
    if (*rest == ' ')
        copy_until(dev_model, sizeof(dev_model), rest + 1, ";");
    else
        dev_model[0] = 0;
    if (support::stricmp(dev_maker, "Hewlett-Packard") == 0)
        support::safe_strncpy(dev_maker, "HP", sizeof(dev_maker));
    return support::stricmp(uri_maker, dev_maker) == 0 && support::stricmp(uri_model, dev_model) == 0;
}

// Needs a port that is not in use, as the search replaces its pass 0 and closes it again. The
// caller owns the returned stream and passes it to open() to print.
FILE *port_class::open_device(const char *uri)
{
    char copy[QF_PATH_MAX];
    support::safe_strncpy(copy, uri ? uri : "", sizeof(copy));
    if (std::strncmp(copy, "usb://", 6) != 0)
        return open_existing(copy);
    for (int i = 0; i < 16; i++) {
        char device[QF_PATH_MAX];
        // Index 0 to 7 takes the first pattern, 8 to 15 the second with 8 subtracted: 9 gives
        // "/dev/usblp1" by default.
        const char *pattern = i < 8 ? device_seam->lp_pattern : device_seam->usblp_pattern;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(device, sizeof(device), pattern, i < 8 ? i : i - 8);
#pragma GCC diagnostic pop
        FILE *s = open_existing(device);
        if (!s)
            continue;
        char id[device_id_size];
        bool match = false;
        if (open(s) == QF_OK && read_idstring(id, sizeof(id)) > 0)
            match = port_uri_matches_id(copy, id) != 0;
        // Frees the cache and forgets the stream but leaves s open, since it was handed in; it is
        // returned or closed below.
        close();
        if (match)
            return s;
        std::fclose(s);
    }
    return nullptr;
}
