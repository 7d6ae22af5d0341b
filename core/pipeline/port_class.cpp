// The output port: per-pass write caches in front of a stream, an own file or a callback,
// and the timed writes and reads of device replies.
#include "pipeline/port_class.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "support/support.h"
#include "system/os_class.h"

// Sends output through one 16384-byte cache per pass to a caller's stream, a file the port
// creates, or a callback. An open call sets up pass 0 and has to come before begin_multipass() and
// write(). write() collects bytes and flush_pass() empties a cache; both hand data on through
// write_through(), which picks the destination. Timed device writes go around the cache but empty
// it first, and timed reads prefer the descriptor from set_fd() to the stream of pass 0. close()
// flushes before it closes the streams, and the destructor runs it.
port_class::port_class()
    : info_file(nullptr), fd(-1), passes(0), owns_files(0), callback_mode(0), discarding(false),
      write_callback(nullptr), user_data(nullptr)
{
    for (int i = 0; i < max_passes; i++) {
        stream[i] = nullptr;
        cache[i] = nullptr;
        cache_fill[i] = 0;
        bytes_written[i] = 0;
    }
}

port_class::~port_class()
{
    // The result is dropped here, so a caller that must know whether the last bytes went out calls
    // close() itself first.
    close();
    info_close();
}

// Creates an output file of the current directory for a port given no stream; never through
// a link planted in its place.
static FILE *open_own_file(const char *name)
{
    int f = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (f < 0)
        return nullptr;
    FILE *s = fdopen(f, "wb");
    // A failed fdopen() does not take over the descriptor, which would leak if it were not closed
    // here.
    if (!s)
        ::close(f);
    return s;
}

int port_class::alloc_cache(int pass)
{
    // A buffer left from an earlier open is reused. Resetting its fill count drops what it still
    // held, so unflushed bytes have to be written out before the pass is opened again.
    if (!cache[pass])
        cache[pass] = static_cast<uint8_t *>(g_support->memalloc(cache_size, "port_c::alloc_c(cache)"));
    cache_fill[pass] = 0;
    if (!cache[pass]) {
        g_os->printerror("port_class::alloc_cache: out of memory");
        return QF_NO_MEMORY;
    }
    return QF_OK;
}

int port_class::open(FILE *s)
{
    if (!s) {
        s = open_own_file("out.prn");
        // Makes close() shut the stream later; a stream handed in stays open for its owner.
        if (s)
            owns_files = 1;
    }
    if (!s) {
        g_os->printerror("port_class::open could not open file");
        return QF_OPEN_FAILED;
    }
    stream[0] = s;
    callback_mode = 0;
    discarding = false;
    passes = 1;
    bytes_written[0] = 0;
    return alloc_cache(0);
}

int port_class::open_callback(port_write_callback callback, void *data)
{
    write_callback = callback;
    user_data = data;
    callback_mode = 1;
    discarding = false;
    passes = 1;
    // Without a stream, pass_stream(0) gives nullptr and read_idstring() fails in callback mode.
    stream[0] = nullptr;
    bytes_written[0] = 0;
    return alloc_cache(0);
}

// Leaves pass 0 as the open call set it up. When a later pass fails, the files and caches made so
// far stay in their slots until close(), which walks all max_passes slots and not just the open
// ones.
int port_class::begin_multipass(int n)
{
    if (n < 2 || n > max_passes) {
        g_os->printerror("port_class::begin_multipass wrong pass number");
        return QF_FAILED;
    }
    passes = n;
    for (int i = 1; i < n; i++) {
        char name[32];
        std::snprintf(name, sizeof(name), "out%d.prn", i);
        // A file still open from an earlier call is kept and written on; only its byte count
        // starts again at 0.
        if (!stream[i]) {
            stream[i] = open_own_file(name);
            if (!stream[i]) {
                g_os->printerror("port_class::begin_multipass could not open file");
                return QF_OPEN_FAILED;
            }
        }
        bytes_written[i] = 0;
        int r = alloc_cache(i);
        if (r != QF_OK)
            return r;
    }
    return QF_OK;
}

FILE *port_class::pass_stream(int pass) const
{
    return pass >= 0 && pass < max_passes ? stream[pass] : nullptr;
}

int port_class::write_through(int pass, const void *data, uint32_t length)
{
    // The pass number plays no part here: in callback mode the bytes of different passes reach the
    // same callback.
    if (callback_mode)
        return write_callback ? write_callback(data, length, user_data, 0) : QF_WRITE_FAILED;
    FILE *s = stream[pass];
    if (!s)
        return QF_WRITE_FAILED;
    // The bytes leave the process at once, as an unbuffered stream would write them.
    if (std::fwrite(data, 1, length, s) != length || std::fflush(s) != 0)
        return QF_WRITE_FAILED;
    return QF_OK;
}

int port_class::write(int pass, const void *data, uint32_t length)
{
    if (pass < 0 || pass >= passes || pass >= max_passes || !cache[pass]) {
        g_os->printerror("port_class::write wrong pass number");
        return QF_FAILED;
    }
    // Counted before the bytes go anywhere, so a failure further down does not take them off the
    // total.
    bytes_written[pass] += length;
    int r = QF_OK;
    // Flushes only when the block does not fit. With 16000 bytes cached, 384 more fill the cache
    // to exactly 16384 and stay there, while 385 force a flush and are then stored at the start.
    if (uint64_t(cache_fill[pass]) + length >= cache_size + 1)
        r = flush_pass(pass);
    // The cache is empty after a flush even if that failed, so a block that fits is still stored
    // while r reports the failure. A block above 16384 bytes skips the cache, but only after a
    // good flush, which keeps the order.
    if (uint64_t(cache_fill[pass]) + length <= cache_size) {
        if (length)
            std::memcpy(cache[pass] + cache_fill[pass], data, length);
        cache_fill[pass] += length;
    } else if (r == QF_OK) {
        r = write_through(pass, data, length);
    }
    return r;
}

int port_class::flush_pass(int pass)
{
    if (pass < 0 || pass >= max_passes || !cache[pass] || cache_fill[pass] == 0)
        return QF_OK;
    uint32_t n = cache_fill[pass];
    // Emptied before the write, so bytes of a failed write are not sent again by the next flush or
    // by close().
    cache_fill[pass] = 0;
    return write_through(pass, cache[pass], n);
}

int port_class::close()
{
    int result = QF_OK;
    // Caches go first because flushing needs the streams that the second loop closes. A failure is
    // remembered but does not stop the loop, so the remaining caches are still flushed and freed.
    for (int i = 0; i < max_passes; i++) {
        if (cache[i]) {
            int r = flush_pass(i);
            if (result == QF_OK)
                result = r;
            g_support->memfree(cache[i]);
            cache[i] = nullptr;
        }
        cache_fill[i] = 0;
    }
    for (int i = 0; i < max_passes; i++) {
        // Pass 0 was handed in unless the port created "out.prn"; passes from 1 are its own.
        if (stream[i] && (i > 0 || owns_files) && !callback_mode) {
            if (std::fclose(stream[i]) != 0 && result == QF_OK)
                result = QF_WRITE_FAILED;
        }
        stream[i] = nullptr;
    }
    owns_files = 0;
    passes = 0;
    return result;
}

uint64_t port_class::pass_bytes(int pass)
{
    if (pass < 0 || pass >= passes) {
        g_os->printerror("port_class::write wrong pass number");
        return 0;
    }
    return bytes_written[pass];
}

static int64_t now_ms()
{
    struct timespec t;
    // The monotonic clock keeps a deadline right when the system time is changed during a write.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Writes to a device descriptor until every byte is out or the time limit has passed: the
// alarm ends a blocked write, and a write cut short goes on with the time left.
static bool write_with_deadline(int fd, const void *data, uint32_t length, int timeout_ms)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    int64_t deadline = now_ms() + timeout_ms;
    while (length > 0) {
        int64_t left = deadline - now_ms();
        // Also keeps 0 from reaching the alarm call below, where it turns the alarm off.
        if (left <= 0)
            return false;
        g_os->set_alarm_ms(int(left));
        ssize_t n = ::write(fd, p, length);
        // Saved at once, because turning the alarm off may change errno and the EINTR test below
        // depends on it.
        int err = errno;
        g_os->set_alarm_ms(0);
        // If 600 of 1000 bytes went out, the loop goes on with the other 400. An interrupted write
        // returns to the deadline test; other errors end the call.
        if (n > 0) {
            p += n;
            length -= uint32_t(n);
        } else if (n == 0 || err != EINTR) {
            return false;
        }
    }
    return true;
}

// Reports QF_TIMEOUT for any failure, not just an elapsed limit. errno is cleared at the start so
// that the message names no reason left over from an earlier call.
int port_class::write_timeout(const void *data, uint32_t length, int timeout_ms)
{
    // Bytes still cached for pass 0 go first, so printer data never come out of order.
    errno = 0;
    int r = flush_pass(0);
    bool ok = r == QF_OK;
    if (ok && callback_mode) {
        ok = write_callback && write_callback(data, length, user_data, timeout_ms) == 0;
    } else if (ok) {
        // With a limit the stream is flushed and then bypassed, since the deadline has to be
        // checked around each single write() on the descriptor.
        FILE *s = stream[0];
        if (!s)
            ok = false;
        else if (timeout_ms <= 0)
            ok = std::fwrite(data, 1, length, s) == length && std::fflush(s) == 0;
        else
            ok = std::fflush(s) == 0 && write_with_deadline(fileno(s), data, length, timeout_ms);
        if (s && !ok)
            clearerr(s);
    }
    if (!ok) {
        // The system's reason (a full disk, the file-size limit) names the cause.
        const int cause = errno;
        char line[200];
        std::snprintf(line, sizeof line, "port_class::write_timeout: write failed (timeout=%d)%s%s",
                      timeout_ms, cause ? ": " : "", cause ? std::strerror(cause) : "");
        g_os->printerror_text(line);
        return QF_TIMEOUT;
    }
    return QF_OK;
}

int port_class::read_timeout(void *buffer, int length, int timeout_ms)
{
    if (length <= 0)
        return 0;
    // poll() bounds the wait and read() takes what has arrived, which may be less than length. A
    // timeout and a read error both give 0.
    if (fd >= 0) {
        struct pollfd p;
        p.fd = fd;
        p.events = POLLIN;
        p.revents = 0;
        if (poll(&p, 1, timeout_ms) <= 0)
            return 0;
        ssize_t n = ::read(fd, buffer, size_t(length));
        return n > 0 ? int(n) : 0;
    }
    if (callback_mode) {
        g_os->printerror("port_class::read_timeout: not supported for callback (timeout=%d errno=%d)",
                         timeout_ms, errno);
        return 0;
    }
    FILE *s = stream[0];
    // Each of the two attempts waits 100 ms and then reads under its own alarm, so a limit of 3000
    // can take about 6200 ms in all.
    for (int attempt = 0; s && attempt < 2; attempt++) {
        g_os->sleep_ms(100);
        g_os->set_alarm_ms(timeout_ms);
        size_t n = std::fread(buffer, 1, size_t(length), s);
        g_os->set_alarm_ms(0);
        // An end-of-file or error mark left on the stream could make the next fread() stop at
        // once.
        clearerr(s);
        if (n > 0)
            return int(n);
    }
    g_os->printlog("port_class::read_timeout: nothing read (timeout=%d errno=%d)", timeout_ms, errno);
    return 0;
}
