// The information stream writer of the output port: "META" records for the monitor program,
// written unbuffered so that a reader sees each record at once.
#include "pipeline/port_class.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/os_class.h"

int port_class::info_open(const char *path)
{
    info_close();
    // An earlier stream at the path hands on its byte 15.
    uint8_t kept = 0;
    int old = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (old >= 0) {
        uint8_t head[16];
        if (::read(old, head, sizeof(head)) == ssize_t(sizeof(head)) && std::memcmp(head, "METAMORV", 8) == 0)
            kept = head[15];
        ::close(old);
    }
    // The monitor (the desktop user) only reads the stream; only its writer may change it.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        // The stream is optional: a job whose stream directory is missing prints without it.
        g_os->printlog("port::info_open: could not create file");
        g_os->printlog_text(path);
        return QF_NOT_OPENED;
    }
    if (fchmod(fd, 0644) != 0 || !(info_file = fdopen(fd, "wb"))) {
        ::close(fd);
        return QF_NOT_OPENED;
    }
    setvbuf(info_file, nullptr, _IONBF, 0);
    int r = info_tag("MORV", 8);
    if (r == QF_OK)
        r = info_u32(1);
    if (r == QF_OK)
        r = info_u32(kept);
    return r;
}

int port_class::info_write(const void *data, uint32_t length)
{
    if (!info_file)
        return QF_WRITE_FAILED;
    return std::fwrite(data, 1, length, info_file) == length ? QF_OK : QF_WRITE_FAILED;
}

int port_class::info_tag(const char *tag, uint32_t length)
{
    char fixed[4] = {' ', ' ', ' ', ' '};
    size_t n = std::strlen(tag);
    if (n != 4)
        g_os->printerror("port::info_tag: wrong length");
    std::memcpy(fixed, tag, n < 4 ? n : 4);
    int r = info_write("META", 4);
    if (r == QF_OK)
        r = info_write(fixed, 4);
    return r == QF_OK ? info_u32(length) : r;
}

int port_class::info_u32(uint32_t v)
{
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return info_write(b, 4);
}

int port_class::info_u64(uint64_t v)
{
    int r = info_u32(uint32_t(v >> 32));
    return r == QF_OK ? info_u32(uint32_t(v)) : r;
}

int port_class::info_u16(uint16_t v)
{
    uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    return info_write(b, 2);
}

int port_class::info_byte(uint8_t v)
{
    return info_write(&v, 1);
}

int port_class::info_string(const char *text)
{
    return info_write(text, uint32_t(std::strlen(text) + 1));
}

int port_class::info_fixed(const char *text)
{
    char fixed[4] = {' ', ' ', ' ', ' '};
    size_t n = std::strlen(text);
    std::memcpy(fixed, text, n < 4 ? n : 4);
    return info_write(fixed, 4);
}

int port_class::info_flush()
{
    return info_file && std::fflush(info_file) == 0 ? QF_OK : QF_WRITE_FAILED;
}

void port_class::info_close()
{
    if (info_file)
        std::fclose(info_file);
    info_file = nullptr;
}
