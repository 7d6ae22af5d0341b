// frame_reader: reads framed messages (four tag letters, a 32-bit big-endian payload length,
// the payload) from a socket or pipe, handing each payload over in chunks of a fixed size.
#ifndef QF_JOB_FRAME_READER_H
#define QF_JOB_FRAME_READER_H

#include <cstddef>
#include <cstdint>

namespace filter {

// Size of a frame header: four tag letters and the payload length.
constexpr int frame_header_size = 8;
// Chunk sizes of the two readers of the system: the daemon and the filter's answer reader.
constexpr size_t daemon_chunk_size = 65536;
constexpr size_t filter_chunk_size = 4096;

// Use:
//     filter::frame_reader reader(fd, filter::daemon_chunk_size);
//     while (reader.next_frame() == 1) {
//         if (reader.is("DATA")) {
//             const unsigned char *p;
//             int n;
//             while ((n = reader.next_chunk(&p)) > 0)
//                 append(p, n);
//         } else if (reader.is("PNAM")) {
//             reader.read_text(name, sizeof(name));
//         } else {
//             reader.skip_logged();
//         }
//     }
// The reader never allocates by a frame's length: a payload of any length (one with the
// highest bit set is just long) comes in chunks of at most the chunk size, held in the one
// buffer made at construction. A payload not read to its end is dropped by next_frame.
class frame_reader {
public:
    // Reads from fd (not owned, not closed) in chunks of at most chunk_size bytes. A read
    // that waits longer than timeout_ms milliseconds for data gives up (-1: waits for ever).
    frame_reader(int fd, size_t chunk_size, int timeout_ms = -1);
    ~frame_reader();

    // 0 when the chunk buffer was made, -4 when it could not be allocated (every read then
    // fails with -4).
    int status() const { return buffer_ ? 0 : -4; }

    // Drops what is left of the current payload and reads the next header. 1 a header was
    // read (tag, length); 0 the connection ended between two frames; -10 it ended inside a
    // header or a read failed; -2 nothing came within the time-out.
    int next_frame();
    // The current frame's tag: its four letters and a terminating NUL.
    const char *tag() const { return tag_; }
    // True when the current frame's tag is the given four letters.
    bool is(const char *tag4) const;
    // Payload length of the current frame and the part of it not read yet.
    uint32_t length() const { return length_; }
    uint32_t remaining() const { return remaining_; }

    // The next piece of the current payload: its size (1 .. chunk size), *data pointing into
    // the reader's buffer until the next call; 0 when the payload is complete; -10 when the
    // connection ended or a read failed inside the payload; -2 on a time-out.
    int next_chunk(const unsigned char **data);
    // Reads the rest of the payload as a text: buf gets the bytes up to the first NUL
    // received (at most size - 1 of them, always terminated); the rest is dropped. 0, or the
    // failure of next_chunk (what arrived before it stays in buf).
    int read_text(char *buf, size_t size);
    // Reads the rest of the payload and drops it: 0 or the failure of next_chunk.
    int skip();
    // Reads the rest of the payload, logging each chunk as the line
    // "command '<tag>' string '<text up to the first NUL>'": 0 or the failure of next_chunk.
    int skip_logged();

private:
    frame_reader(const frame_reader &) = delete;
    frame_reader &operator=(const frame_reader &) = delete;

    // Reads exactly n bytes into p: 1 all read, 0 the connection ended before the first
    // byte, -10 it ended later or failed, -2 time-out.
    int read_exact(unsigned char *p, size_t n);

    int fd_;
    int timeout_ms_;
    size_t chunk_size_;
    unsigned char *buffer_;
    char tag_[5];
    uint32_t length_;
    uint32_t remaining_;
};

} // namespace filter

#endif
