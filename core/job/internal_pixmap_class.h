// internal_pixmap_class: the interface of one raster image reader (TIFF, PCX, BMP, PNM/PAM,
// CUPS raster), opened on a byte input and read line by line.
#ifndef QF_JOB_INTERNAL_PIXMAP_CLASS_H
#define QF_JOB_INTERNAL_PIXMAP_CLASS_H

#include <cstdint>

#include "job/internal_pixmap.h"
#include "job/pixmap_header.h"

class internal_pixmap_class {
public:
    // Clears every header field after bits_per_pixel.
    internal_pixmap_class();
    virtual ~internal_pixmap_class() {}

    // Opens the image at the current position of the input: 0, 1 (not this format or not
    // supported), -4 (no memory) or -10 (the input ended).
    virtual int open(internal_pixmap *input);
    // Frees the reader's buffers and leaves the input just after the image.
    virtual void close() {}
    // The reader's header, or none.
    virtual pixmap_header *get_info() { return nullptr; }
    // Reads the next line into dst (at least bytes_per_line bytes): 0, or 1 on a failure.
    virtual int get_scanline(int unused, unsigned char *dst);
    // The palette (4 bytes an entry: 0, red, green, blue): 0, or -999 without one.
    virtual int get_palette(unsigned char **palette);
    // A record of the reader's own (the CUPS raster page header), else none.
    virtual void *get_extra() { return nullptr; }

protected:
    // Fills the start of the header: name, valid 1, size, delivered bits and line bytes.
    void set_header(const char *name, int width, int height, int bits, int bytes_per_line);
    // Hands out the reader's palette block: 0, or -999 when it has none.
    int own_palette(unsigned char **palette);
    // Frees a tagged block (none is fine) and forgets it.
    static void free_block(unsigned char *&block);

    pixmap_header header_;
    internal_pixmap *input_;
    unsigned char *color_map_;  // 256 palette entries, when the image has a palette
};

// Reads a reader's input through a buffer refilled in pieces of one file line, and gives the
// bytes it read ahead back to the input when the image ends.
class raster_input_buffer {
public:
    raster_input_buffer();
    // A buffer of size bytes (owner names the tagged block); 0 or -4.
    int init(internal_pixmap *input, int size, const char *owner, const char *fail_message);
    // Frees the buffer.
    void release();

    // The next byte, or -1 when the input has ended.
    int next_byte()
    {
        if (pos_ == fill_ && refill() <= 0)
            return -1;
        return buf_[pos_++];
    }
    // Copies n bytes into dst; the count copied (less only at the end of the input).
    int read(unsigned char *dst, int n);
    // Gives the buffered bytes from skip bytes after the read position back to the input, or,
    // when fewer are buffered, reads and drops the missing bytes; 0, or -1 on a failure.
    int give_back(int skip);
    int reached_end() const { return short_reads_ > 0 && pos_ == fill_; }

private:
    int refill();

    internal_pixmap *input_;
    unsigned char *buf_;
    int size_;
    int fill_;
    int pos_;
    int short_reads_;
    const char *fail_message_;
};

#endif
