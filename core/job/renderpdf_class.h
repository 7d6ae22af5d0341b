// renderpdf_class: the render object of PDF documents. It imports one page at a time through
// the PDF layer, has it painted in bands of 512 K pixels with the job's colour management, and
// hands the band's lines out in black and white, grey, RGB or CMYK. With more than one thread
// the bands of a page are drawn ahead by a pool of threads and handed out in order.
#ifndef QF_JOB_RENDERPDF_CLASS_H
#define QF_JOB_RENDERPDF_CLASS_H

#include <cstdint>

#include "job/pdf_band_pool.h"
#include "job/pdf_layer.h"
#include "job/renderfile_class.h"
#include "support/stopwatch_class.h"
#include "system/os_class.h"

class renderpdf_class : public renderfile_class {
public:
    // Pixels of a band (its lines are band_bytes / line length). Small enough that a page has
    // bands for as many drawing threads as there are processors, within the job's memory (each
    // thread also keeps the drawing scratch of one band); the same at every thread count, so
    // that the page's pixels do not depend on it.
    static const int band_bytes = 524288;
    // Bytes of the band buffers of the band threads of one document: fewer bands are drawn
    // at a time where more would not fit (at least one ahead of the one read).
    static const int64_t pool_bytes = (int64_t)48 << 20;
    // The size of a band (line length times lines, as band_bytes) for the objects made after
    // this call (0: band_bytes again), so that tests can draw small pages in several bands.
    static void set_band_bytes(int bytes);

    renderpdf_class();
    ~renderpdf_class() override;

    int set_output_mode(int mode, int sixteen_bit, int manage) override;
    int open_image() override;
    int set_original_size(int64_t width, int64_t height) override;
    int set_dest_size(int width, int height, int rotation) override;
    int set_dest_rect(int x, int y, int width, int height) override;
    int go_to_page(int page) override;
    int draw_ahead() override;
    unsigned char *get_scanline() override;
    pixmap_header *get_info() override { return &header_; }
    int get_count() override { return delivered_; }
    int close() override;
    int get_profile_info(const char *path, char *buf, int size, int *kind,
                         const char *copy_path) override;

    int get_page_count() const override { return pdf_ ? page_count_ : -1; }
    int get_band_height() const { return band_height_; }
    int get_line_length() const { return line_length_; }
    int get_line_count() const { return line_count_; }
    // Threads drawing the bands of the page (0 while the bands are drawn as lines are taken).
    int get_band_threads() const { return pool_.threads(); }
    // The matrix of the page's bands (a, b, c, d, x, y) as the last band used it.
    const double *get_matrix() const { return image_.matrix; }

private:
    int open_document();
    int setup_color_profiles();
    int alloc_band();
    int alloc_own_band();
    void free_band();
    // Draws or fetches the band of the next line (the band held does not have it).
    int fill_buffer_scanlines();
    // Whether the band held has the next line.
    bool band_holds_next() const
    {
        return band_first_ >= 0 && delivered_ >= band_first_ &&
               delivered_ < band_first_ + band_height_;
    }
    int fill_from_pool();
    // Starts the pool's threads (one thread draws when they cannot start) and hands them the
    // page's bands: 0 or a failure code.
    int begin_pool_page();
    // The band matrix's translation for the band beginning at line first.
    void set_band_translation(pdf_raster_image *image, int first) const;
    static int paint_band(void *owner, pdf_band_context *context, pdf_rasterizer *ras, int band);

    int64_t original_w_, original_h_;
    int dest_w_, dest_h_;
    int oriented_w_, oriented_h_, x0_, y0_, line_length_, line_count_;
    // The visible rectangle along the page's own axes, and its corner turned as the lines are
    // taken; x0_, y0_ add the place of a page fitted into it.
    int vis_x_ = 0, vis_y_ = 0, vis_w_ = 0, vis_h_ = 0, rect_x0_ = 0, rect_y0_ = 0;
    int rotation_, sixteen_, mode_, manage_, pixel_format_, pixel_bytes_;
    int page_count_;
    int band_width_, band_height_, band_line_, band_first_;
    unsigned char *band_;       // the band held: the own buffer or one of the pool's
    unsigned char *own_band_;
    int threads_;               // the pool's size for this document
    int bands_;                 // bands of a page
    int pool_page_;             // the pool draws the current page (-1: its bands failed)
    pdf_band_pool pool_;
    int reserved_ = 0;          // band threads reserved for the pool
    unsigned char *output_;
    int delivered_, band_row_;
    int premultiplied_;   // the band held is MuPDF's premultiplied red, green, blue, alpha
    pixmap_header header_;
    pdf_instance *pdf_;
    void *page_;
    pdf_rasterizer *rasterizer_;
    pdf_raster_image image_;
    int band_size_;             // bytes of a band of this object
    stopwatch_class watch_;
};

#endif
