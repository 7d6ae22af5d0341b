// frame_reader: the one reader of framed messages, shared by the filter's answer reader and
// the user daemon; headers and payload chunks read with poll so that silence can end a wait.
#include "job/frame_reader.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace filter {

// Turns a byte stream into tagged frames: next_frame takes a header, then the payload is drawn
// through next_chunk, on which read_text, skip and skip_logged are built. They share remaining_,
// the count of payload bytes still in the stream. A header can be read only where that count is 0,
// so next_frame drains the old payload first. The chunk buffer is reused by every next_chunk call,
// so a caller must use or copy a piece before asking for more.
frame_reader::frame_reader(int fd, size_t chunk_size, int timeout_ms)
    : fd_(fd), timeout_ms_(timeout_ms), chunk_size_(chunk_size ? chunk_size : 1),
      buffer_(nullptr), length_(0), remaining_(0)
{
    std::memset(tag_, 0, sizeof(tag_));
    // A size beyond 32 bits would be cut short by the cast, so no buffer is made and status
    // reports -4.
    if (chunk_size_ <= UINT32_MAX)
        buffer_ = static_cast<unsigned char *>(
            g_support->memalloc((uint32_t)chunk_size_, "frame_reader(chunk)"));
}

frame_reader::~frame_reader()
{
    if (buffer_)
        g_support->memfree(buffer_);
}

bool frame_reader::is(const char *tag4) const
{
    return std::memcmp(tag_, tag4, 4) == 0;
}

int frame_reader::read_exact(unsigned char *p, size_t n)
{
    size_t got = 0;
    while (got < n) {
        if (timeout_ms_ >= 0) {
            struct pollfd pfd = {fd_, POLLIN, 0};
            // The time-out covers one wait, not the whole read: it starts afresh after each piece
            // that arrives and after an interrupted poll.
            int r = poll(&pfd, 1, timeout_ms_);
            if (r < 0 && errno == EINTR)
                continue;
            if (r == 0)
                return QF_TIMEOUT;
            if (r < 0)
                return QF_READ_FAILED;
        }
        ssize_t r = read(fd_, p + got, n - got);
        if (r < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (r < 0)
            return QF_READ_FAILED;
        if (r == 0)
            return got == 0 ? 0 : QF_READ_FAILED;
        got += (size_t)r;
    }
    return 1;
}

int frame_reader::next_frame()
{
    if (!buffer_)
        return QF_NO_MEMORY;
    int r = skip();
    if (r != QF_OK)
        return r;
    unsigned char header[frame_header_size];
    r = read_exact(header, sizeof(header));
    if (r != 1) {
        // With the frame cleared, next_chunk returns 0 and the previous tag no longer matches.
        length_ = remaining_ = 0;
        std::memset(tag_, 0, sizeof(tag_));
        return r;
    }
    std::memcpy(tag_, header, 4);
    tag_[4] = 0;
    // Bytes 00 00 01 02 give 256 + 2 = 258. The casts come before the shifts so that a top byte of
    // 0x80 or more stays unsigned.
    length_ = (uint32_t)header[4] << 24 | (uint32_t)header[5] << 16 |
              (uint32_t)header[6] << 8 | (uint32_t)header[7];
    remaining_ = length_;
    return 1;
}

int frame_reader::next_chunk(const unsigned char **data)
{
    if (!buffer_)
        return QF_NO_MEMORY;
    if (remaining_ == 0)
        return 0;
    // The cap keeps the next header out of the buffer: with 5000 bytes left and chunks of 4096,
    // want is 4096, then 904 once those are read.
    size_t want = remaining_ < chunk_size_ ? remaining_ : chunk_size_;
    // Whatever part of the chunk is there is handed over: a chunk never waits for more bytes
    // than the peer has sent.
    for (;;) {
        if (timeout_ms_ >= 0) {
            struct pollfd pfd = {fd_, POLLIN, 0};
            int p = poll(&pfd, 1, timeout_ms_);
            if (p < 0 && errno == EINTR)
                continue;
            // remaining_ is left alone, so a later call can go on with the same payload.
            if (p == 0)
                return QF_TIMEOUT;
            if (p < 0)
                return QF_READ_FAILED;
        }
        ssize_t r = read(fd_, buffer_, want);
        if (r < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (r <= 0) {
            // The payload can never be completed: nothing more belongs to this frame.
            remaining_ = 0;
            return QF_READ_FAILED;
        }
        remaining_ -= (uint32_t)r;
        *data = buffer_;
        return (int)r;
    }
}

int frame_reader::read_text(char *buf, size_t size)
{
    size_t used = 0;
    bool ended = size == 0;
    if (size)
        buf[0] = 0;
    const unsigned char *p;
    int n;
    while ((n = next_chunk(&p)) > 0) {
        // Reading goes on after the text has ended, so that the whole payload leaves the stream.
        if (ended)
            continue;
        const void *nul = std::memchr(p, 0, (size_t)n);
        size_t take = nul ? (size_t)(static_cast<const unsigned char *>(nul) - p) : (size_t)n;
        // With size 8 and the payload "printer1", take falls from 8 to 7 and buf holds "printer".
        if (take > size - 1 - used)
            take = size - 1 - used;
        std::memcpy(buf + used, p, take);
        used += take;
        buf[used] = 0;
        if (nul || used == size - 1)
            ended = true;
    }
    return n;
}

int frame_reader::skip()
{
    const unsigned char *p;
    int n;
    while ((n = next_chunk(&p)) > 0) {
    }
    return n;
}

int frame_reader::skip_logged()
{
    const unsigned char *p;
    int n;
    while ((n = next_chunk(&p)) > 0) {
        const void *nul = std::memchr(p, 0, (size_t)n);
        // The chunk has no terminator of its own, so without a NUL its byte count bounds the text.
        size_t text = nul ? (size_t)(static_cast<const unsigned char *>(nul) - p) : (size_t)n;
        std::string line = std::string("command '") + tag_ + "' string '" +
                           std::string(reinterpret_cast<const char *>(p), text) + "'";
        g_os->printlog_text(line.c_str());
    }
    return n;
}

} // namespace filter
