// render_options: the settings of one renderer (source and output render formats, pages,
// size, resolution, rotation and crops of the source, the render object's profiles) and the
// bookkeeping fields the page composer keeps in it.
#ifndef QF_JOB_RENDER_OPTIONS_H
#define QF_JOB_RENDER_OPTIONS_H

#include <cstdint>

// Document types of a renderer.
enum render_document_type {
    render_doc_unknown = 0,  // the job's own document: PostScript, or found out from its bytes
    render_doc_pdf = 1,
    render_doc_image = 2,
    render_doc_eps = 3
};

struct render_options {
    int source_format = 0;       // render format of the source (selects the raster depth)
    int output_format = 0;       // render format of the lines handed out
    int first_page = 0;          // 0-based
    int last_page = 0;           // -1 for an open end
    int64_t source_width = 0;    // cropped source, 1/1000 inch
    int64_t source_height = 0;
    double x_resolution = 75;
    double y_resolution = 75;
    int rotation = 0;            // 0, 90, 180, 270
    int crop_left = 0, crop_right = 0, crop_top = 0, crop_bottom = 0;  // 1/1000 inch
    int raster_width = 0, raster_height = 0;
    // Page composer bookkeeping.
    int crop_left_pixels = 0, crop_top_pixels = 0;
    int render_id = 0, doc_id = 0, object_count = 0;
    int last_object_page = -1, last_object_scanline = -1;
    unsigned char is_open = 0, open_failed = 0, finished = 0;
    unsigned char use_renderobject = 0;
    int document_type = render_doc_unknown;
    int color_management = 1;
    const char *rgb_input_profile = nullptr, *cmyk_input_profile = nullptr;
    const char *rgb_output_profile = nullptr, *cmyk_output_profile = nullptr;
    unsigned char eps_flag = 0;
    int natural_scaling = 0;     // images at this percent of their own size, 0 fitted
};

#endif
