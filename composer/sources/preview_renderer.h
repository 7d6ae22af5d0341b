// preview_renderer: what the preview cache needs of a renderer (the job engine's render_class
// behind preview_render_source, or a stand-in): a document opened at one resolution and format,
// its pages line by line, and the pixel order in which its lines arrive.
#ifndef QF_SOURCES_PREVIEW_RENDERER_H
#define QF_SOURCES_PREVIEW_RENDERER_H

#include <cstdint>

#include "job/pixmap_header.h"

// Pixel orders of a renderer's 4-byte lines.
enum preview_line_order {
    preview_order_cache = 0,    // (B, G, R, 0) RGB and (K, C, M, Y not 0) CMYK: the cache's own
    preview_order_pad_rgb = 1,  // (pad, R, G, B)
    preview_order_rgb_pad = 2,  // (R, G, B, pad)
    preview_order_unknown = -1
};

// What a render asks for.
struct preview_render_settings {
    const char *document = nullptr;
    int resolution = 30;           // dpi in both directions
    int format = 7;                // render format: 3 RGB, 7 RGB and CMYK, 8 bit
    int raster_width = 0, raster_height = 0;
    int64_t page_width = 0, page_height = 0;   // 1/1000 inch
    const char *rgb_profile = nullptr, *cmyk_profile = nullptr;
};

// Told by a renderer as it goes; answers 0 when the render is to stop, else 1.
typedef int (*preview_progress)(void *context);

class preview_renderer {
public:
    virtual ~preview_renderer() {}
    // Opens the document: 0 or the failure code (-5 no such file).
    virtual int open_doc(const preview_render_settings &settings, preview_progress progress,
                         void *context) = 0;
    // Opens the next page: 0, or non-zero when there is none or it fails.
    virtual int open_page() = 0;
    // The current page's header (size, bits a pixel, object counts); none without a page.
    virtual const pixmap_header *get_info() = 0;
    // The order of the current page's lines (preview_line_order).
    virtual int line_order() const = 0;
    // The next line of the page; none on a failure or when told to stop.
    virtual const unsigned char *get_scanline() = 0;
    // Closes the current page.
    virtual int close_pixmap() = 0;
    // Ends the renderer: 0 or its failure.
    virtual int close() = 0;
};

// Makes the renderer of one render (context as given with it); none when it cannot be made.
typedef preview_renderer *(*preview_renderer_factory)(void *context);

#endif
