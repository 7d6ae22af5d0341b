// preview_render_source: the job engine's renderer (render_class) as the preview cache's
// renderer, with the pixel order of each of its routes (Ghostscript child, render object).
#ifndef QF_SOURCES_PREVIEW_RENDER_SOURCE_H
#define QF_SOURCES_PREVIEW_RENDER_SOURCE_H

#include "job/render_class.h"
#include "sources/preview_renderer.h"

class preview_render_source : public preview_renderer {
public:
    // Sets the renderer up from the settings and opens the document: 0 or its failure.
    int open_doc(const preview_render_settings &settings, preview_progress progress,
                 void *context) override;
    int open_page() override;
    const pixmap_header *get_info() override;
    // The order of the route the document took with the formats it was given.
    int line_order() const override;
    const unsigned char *get_scanline() override;
    int close_pixmap() override;
    int close() override;

    // The order of lines that a route (render object or not) gives for a source and an output
    // render format; preview_order_unknown for a pairing no route delivers.
    static int order_of_route(int renderobject, int source_format, int output_format);
    // The factory of the cache's default renderer.
    static preview_renderer *make(void *context);

private:
    render_class render_;
};

#endif
