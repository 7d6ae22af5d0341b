// preview_render_source: render_class behind the preview cache's renderer interface, and the
// table of pixel orders that its routes deliver.
#include "sources/preview_render_source.h"

#include <new>

namespace {

// The pixel order of each route and pair of render formats (source, output).
struct route_order {
    int renderobject, source_format, output_format, order;
};
const route_order route_orders[] = {
    // Ghostscript: RGB pixels with the pad first; RGB moved down into the mixed format;
    // the mixed format as gsmorv writes it; the mixed format soft-proofed into RGB.
    {0, 3, 3, preview_order_pad_rgb},
    {0, 3, 7, preview_order_rgb_pad},
    {0, 7, 7, preview_order_cache},
    {0, 7, 3, preview_order_pad_rgb},
    // Render objects (PDF pages, images): RGB pixels with the pad first, or turned round into
    // the mixed format.
    {1, 3, 3, preview_order_pad_rgb},
    {1, 3, 7, preview_order_cache},
};

} // namespace

int preview_render_source::order_of_route(int renderobject, int source_format, int output_format)
{
    for (const route_order &r : route_orders)
        if (r.renderobject == (renderobject ? 1 : 0) && r.source_format == source_format &&
            r.output_format == output_format)
            return r.order;
    return preview_order_unknown;
}

preview_renderer *preview_render_source::make(void *)
{
    return new (std::nothrow) preview_render_source();
}

int preview_render_source::open_doc(const preview_render_settings &s, preview_progress, void *)
{
    render_.set_filename(s.document);
    render_options &o = render_.options;
    o.source_format = o.output_format = s.format;
    o.first_page = 0;
    o.last_page = -1;
    o.x_resolution = o.y_resolution = s.resolution;
    o.raster_width = s.raster_width;
    o.raster_height = s.raster_height;
    o.source_width = s.page_width;
    o.source_height = s.page_height;
    o.rgb_input_profile = s.rgb_profile;
    o.cmyk_input_profile = s.cmyk_profile;
    // The renderer's own callback reads a document stream; progress is told by the cache.
    return render_.open_doc();
}

int preview_render_source::open_page()
{
    return render_.open_page();
}

const pixmap_header *preview_render_source::get_info()
{
    return render_.get_info();
}

int preview_render_source::line_order() const
{
    return order_of_route(render_.uses_renderobject(), render_.options.source_format,
                          render_.options.output_format);
}

const unsigned char *preview_render_source::get_scanline()
{
    return render_.get_scanline();
}

int preview_render_source::close_pixmap()
{
    return render_.close_pixmap();
}

int preview_render_source::close()
{
    return render_.close();
}
