// internal_pixmap: the byte input of the raster readers, over a file or a read callback, with
// a push-back buffer so that a reader can look ahead and give bytes back without seeking.
#ifndef QF_JOB_INTERNAL_PIXMAP_H
#define QF_JOB_INTERNAL_PIXMAP_H

#include <cstdint>
#include <cstdio>

// Delivers up to length bytes into dst: the count (0 when none are ready yet), or a negative
// number at the end of the data.
typedef int (*pixmap_read_callback)(void *dst, int length, void *user);

struct internal_pixmap {
    pixmap_read_callback callback;
    void *user;
    int callback_input;       // 1 when the bytes come from the callback
    int end;                  // the callback has reported the end
    FILE *file;               // file input
    unsigned char *pushback;  // bytes given back, read before the source
    int pushback_pos;         // next pushed-back byte
    int pushback_left;        // pushed-back bytes not yet read
    int pushback_size;        // size of the push-back buffer
    // Synchronisation word of the CUPS raster stream on this input (0 before its first page).
    uint32_t raster_sync;

    // Reads from a file / from a callback; the end flag is cleared.
    void set_file(FILE *f);
    void set_callback(pixmap_read_callback cb, void *user_data);
    // Bytes read into dst (dropped when dst is null): pushed-back bytes first, then the
    // source until length is reached or the source ends.
    int read(void *dst, int length);
    // 1 when no pushed-back byte remains and the source has ended.
    int at_end() const;
    // The next byte 0..255, or -1 at the end.
    int read_byte();
    // Reads up to and including a newline, stores the line without it (characters beyond
    // size - 1 are dropped, buf always terminated); the characters stored, -1 at the end.
    int read_line(char *buf, int size);
    // Puts count bytes back in front of the input (ahead of bytes still pushed back);
    // 0, or -1 when no buffer could be had.
    int filerewind(const unsigned char *bytes, int count);
    // Frees the push-back buffer.
    void release();
};

#endif
