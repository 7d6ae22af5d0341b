// pixmap_class: the front end of the raster readers. It detects the format of the next image
// of a stream from 16 bytes, opens the matching reader and hands out lines of a window.
#ifndef QF_JOB_PIXMAP_CLASS_H
#define QF_JOB_PIXMAP_CLASS_H

#include <cstdint>
#include <cstdio>

#include "job/internal_pixmap.h"
#include "job/internal_pixmap_class.h"
#include "job/pixmap_header.h"

class pixmap_class {
public:
    pixmap_class();
    ~pixmap_class() {}

    // Creates the input over an open file / a read callback: 0, or -4.
    int open_input_file(FILE *file);
    int open_input_callback(pixmap_read_callback callback, void *user);
    // Opens the next image of the input: 0, -10 at the end of the input, 1 for an unknown
    // format, the reader's failure, or -4.
    int open();
    // The open image's header (none before open).
    pixmap_header *get_info() { return reader_ ? &header_ : nullptr; }
    // Restricts the lines handed out to a window of the image (bounded to the image).
    void set_window(int x, int y, int width, int height);
    // The next line of the window, or none past its end or on a read failure.
    unsigned char *get_scanline(int unused);
    int get_palette(unsigned char **palette);
    void *get_extra();
    // Reads and drops the rest of the image, so that the input stands after it, and closes
    // the reader; 0.
    int close();
    // Frees the input (after the last image of the stream).
    void release_input();

private:
    int make_input();
    internal_pixmap_class *detect(const unsigned char *b);

    internal_pixmap *input_;
    internal_pixmap_class *reader_;
    pixmap_header header_;
    int window_x_, window_y_, window_width_, window_height_;
    int lines_read_;
    int opened_;
    unsigned char *line_buffer_;
    unsigned char *bitshift_buffer_;
    int raster_continues_;
    int raster_version_;
};

#endif
