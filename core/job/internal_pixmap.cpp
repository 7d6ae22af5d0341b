// The byte input of the raster readers: a file or a callback, behind a push-back buffer that
// lets readers give back what they read ahead, so that pipes work like files.
#include "job/internal_pixmap.h"

#include <cstring>

#include "support/support.h"
#include "system/os_class.h"

// Serves bytes to the raster readers from a file or a callback, with bytes that were given back
// coming first. The setters choose the source and clear the end flag but leave the push-back
// buffer alone, so bytes still waiting there are delivered before the new source is touched. read
// drains that buffer and then turns to the source; read_byte and read_line are built on read, and
// filerewind refills the buffer.
void internal_pixmap::set_file(FILE *f)
{
    file = f;
    callback = nullptr;
    user = nullptr;
    callback_input = 0;
    end = 0;
}

void internal_pixmap::set_callback(pixmap_read_callback cb, void *user_data)
{
    file = nullptr;
    callback = cb;
    user = user_data;
    callback_input = 1;
    end = 0;
}

// Reads from the source only (no push-back), into dst.
static int read_source(internal_pixmap *in, unsigned char *dst, int length)
{
    if (!in->callback_input) {
        if (!in->file)
            return 0;
        return (int)std::fread(dst, 1, (size_t)length, in->file);
    }
    int got = 0;
    // A callback that returns 0 is asked again at once, so this loop waits for data. Only a
    // negative count sets end, and no further callback is made until a setter clears it.
    while (got < length && !in->end) {
        int n = in->callback(dst + got, length - got, in->user);
        if (n < 0) {
            in->end = 1;
            break;
        }
        got += n > length - got ? length - got : n;
    }
    return got;
}

int internal_pixmap::read(void *dst, int length)
{
    unsigned char *out = (unsigned char *)dst;
    int got = 0;
    if (length <= 0)
        return 0;
    if (pushback_left > 0) {
        int n = pushback_left < length ? pushback_left : length;
        if (out)
            std::memcpy(out, pushback + pushback_pos, (size_t)n);
        pushback_pos += n;
        pushback_left -= n;
        got = n;
    }
    if (got == length)
        return got;
    if (out)
        return got + read_source(this, out + got, length - got);
    // Dropped bytes go through a small buffer of our own.
    unsigned char scratch[4096];
    while (got < length) {
        int want = length - got < (int)sizeof scratch ? length - got : (int)sizeof scratch;
        int n = read_source(this, scratch, want);
        got += n;
        if (n < want)
            break;
    }
    return got;
}

int internal_pixmap::at_end() const
{
    if (pushback_left > 0)
        return 0;
    // Neither flag looks ahead: the end shows only after a read has run into it, so 0 does not
    // promise another byte.
    if (callback_input)
        return end;
    return !file || std::feof(file);
}

int internal_pixmap::read_byte()
{
    unsigned char b;
    if (read(&b, 1) != 1)
        return -1;
    return b;
}

int internal_pixmap::read_line(char *buf, int size)
{
    int stored = 0;
    int any = 0;
    for (;;) {
        int c = read_byte();
        if (c < 0)
            break;
        any = 1;
        if (c == '\n')
            break;
        if (stored < size - 1)
            buf[stored++] = (char)c;
    }
    if (size > 0)
        buf[stored] = 0;
    // An empty line gives 0 and the end of the data -1; a last line without a newline still counts
    // as a line.
    return any ? stored : -1;
}

int internal_pixmap::filerewind(const unsigned char *bytes, int count)
{
    if (count <= 0)
        return 0;
    int total = pushback_left + count;
    unsigned char *fresh =
        (unsigned char *)g_support->memalloc((uint32_t)total, "internal_pixmap::filerewind: rewind_buffer");
    if (!fresh) {
        g_os->printerror("internal_picmap::filerewind: out of mem");
        return -1;
    }
    // With 3 bytes unread and 2 given back, the new buffer holds 5, the returned ones at 0 and 1.
    // The old buffer is freed only after both copies.
    std::memcpy(fresh, bytes, (size_t)count);
    if (pushback_left > 0)
        std::memcpy(fresh + count, pushback + pushback_pos, (size_t)pushback_left);
    if (pushback)
        g_support->memfree(pushback);
    pushback = fresh;
    pushback_pos = 0;
    pushback_left = total;
    pushback_size = total;
    return 0;
}

void internal_pixmap::release()
{
    if (pushback)
        g_support->memfree(pushback);
    pushback = nullptr;
    pushback_pos = 0;
    pushback_left = 0;
    pushback_size = 0;
}
