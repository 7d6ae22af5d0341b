// renderobject_class: the interface of a render object, which produces the lines of one
// source document (a raster image, a PDF page) at the size, crop and rotation a renderer sets.
#ifndef QF_JOB_RENDEROBJECT_CLASS_H
#define QF_JOB_RENDEROBJECT_CLASS_H

#include <cstdint>

#include "job/pixmap_header.h"

class renderobject_class {
public:
    // Output modes of set_output_mode.
    enum { mode_bw = 0, mode_grey = 1, mode_rgb = 2, mode_cmyk = 3 };

    virtual ~renderobject_class() {}
    // The document path; 0.
    virtual int set_filename(const char *path) { return 0; }
    // Default input profile names (RGB, CMYK) for documents without their own; 0.
    virtual int set_input_profiles(const char *rgb, const char *cmyk) { return 0; }
    // Output profile names (RGB, CMYK); 0.
    virtual int set_output_profiles(const char *rgb, const char *cmyk) { return 0; }
    // Output mode (mode_*), 16-bit flag, colour management flag; 0 or -999.
    virtual int set_output_mode(int mode, int sixteen_bit, int manage) { return 0; }
    // The next output line, or none on a failure.
    virtual unsigned char *get_scanline() { return nullptr; }
    // Opens the document: 0 or a failure code.
    virtual int open_image() { return 0; }
    virtual int close() { return 0; }
    // Moves to a page (0-based): 0 or a failure code.
    virtual int go_to_page(int page) { return 0; }
    // Starts drawing the open page's first lines on threads of its own, ahead of the first
    // get_scanline, where the object draws that way (nothing otherwise); 0 or a failure code,
    // which the first get_scanline then meets again.
    virtual int draw_ahead() { return 0; }
    // The object's header.
    virtual pixmap_header *get_info() { return nullptr; }
    // Lines delivered (since the destination rectangle was set, or since the page opened).
    virtual int get_count() { return 0; }
    // Pages of the opened document, or -1 while they are not known.
    virtual int get_page_count() const { return -1; }
    // Full source size in thousandths of an inch; 0.
    virtual int set_original_size(int64_t width, int64_t height) { return 0; }
    // The size of the open page as it is meant to be shown, in thousandths of an inch: 0; 2
    // when only its proportions are known (any multiple of the size will do); 1 when the
    // object does not know it.
    virtual int get_natural_size(double *width, double *height) { return 1; }
    // Output pixels of the whole source along its own axes, and the rotation; 0 or a failure.
    virtual int set_dest_size(int width, int height, int rotation) { return 0; }
    // The visible part in those pixels: 0 or a failure code.
    virtual int set_dest_rect(int x, int y, int width, int height) { return 0; }
    // The description and kind of the document's profile, optionally copied into copy_path
    // (a file the caller created): 0 found, 1 none, -5 not opened, -4 the text does not fit.
    virtual int get_profile_info(const char *path, char *buf, int size, int *kind,
                                 const char *copy_path)
    {
        return 1;
    }
};

#endif
