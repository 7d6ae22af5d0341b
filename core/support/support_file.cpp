// Whole-file loading into one tagged block, line reading from a stream, and the serializer
// of key/value texts into the PHP serialize form.
#include "support/support.h"

#include <cstring>

#include "system/os_class.h"

// Reads the whole of an open stream into a new block of size + 1 bytes, terminated behind
// the last byte read, and stores that count when asked. A stream whose size cannot be taken
// (a pipe) is refused like a failed allocation. The caller releases the block with memfree.
char *support::load_file_into_buffer(FILE *stream, long *length)
{
    if (!stream) {
        if (g_os)
            g_os->printerror("support::load_file_into_buffer: could not open input file:");
        return nullptr;
    }

    long size = -1;
    if (fseek(stream, 0, SEEK_END) == 0)
        size = ftell(stream);
    char *buffer = nullptr;
    if (size >= 0 && (unsigned long)size < 0xFFFFFFFFul) {
        rewind(stream);
        buffer = static_cast<char *>(memalloc((uint32_t)size + 1,
                                              "support::load_file_into_buffer(buffer)"));
    }
    if (!buffer) {
        if (g_os)
            g_os->printerror("support::load_file_into_buffer: could not alloc input buffer");
        return nullptr;
    }

    size_t got = size > 0 ? fread(buffer, 1, (size_t)size, stream) : 0;
    buffer[got] = '\0';
    if (length)
        *length = (long)got;
    return buffer;
}

// Reads characters until the end of the stream, a CR or a LF (not stored). Once n - 1
// characters are stored, the next character read ends the line and is dropped. The buffer
// is always terminated; nullptr when the stream was already at its end.
char *support::get_line(char *buf, int n, FILE *stream)
{
    if (n <= 0)
        return nullptr;

    int stored = 0;
    int c = EOF;
    for (;;) {
        c = getc(stream);
        if (c == EOF || c == '\r' || c == '\n' || stored >= n - 1)
            break;
        buf[stored++] = (char)c;
    }
    buf[stored] = '\0';
    if (c == EOF && stored == 0)
        return nullptr;
    return buf;
}

// Writes "a:<count>:{", then s:<length>:"<text>"; for each key and each value, then "}".
// -999 when the output does not fit in size bytes (the text is then cut and terminated).
int support::php_serialize(const char *const *keys, const char *const *values, int count,
                           char *out, size_t size)
{
    if (size == 0)
        return QF_FAILED;
    out[0] = '\0';
    size_t used = 0;
    int need = snprintf(out, size, "a:%d:{", count);
    if (need < 0 || (size_t)need >= size)
        return QF_FAILED;
    used = (size_t)need;

    for (int i = 0; i < count; i++) {
        const char *pair[2] = {keys[i], values[i]};
        for (const char *text : pair) {
            need = snprintf(out + used, size - used, "s:%d:\"%s\";", (int)strlen(text), text);
            if (need < 0 || (size_t)need >= size - used)
                return QF_FAILED;
            used += (size_t)need;
        }
    }
    if (used + 1 >= size)
        return QF_FAILED;
    out[used] = '}';
    out[used + 1] = '\0';
    return QF_OK;
}
