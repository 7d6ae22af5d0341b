// renderimage_class: the render object of raster images. It reads a window of a TIFF image
// through the TIFF image loader, turned as the page needs it, and scales it to the output size
// with a separable six-tap cubic convolution filter widened into boxes for strong reductions;
// an image shown at its own size goes through without the filter (the same pixels). With more
// than one thread the lines are made ahead in bands by copies of the object on the print
// path's threads, each band the lines the object would make itself.
#ifndef QF_JOB_RENDERIMAGE_CLASS_H
#define QF_JOB_RENDERIMAGE_CLASS_H

#include <cstdint>

#include "job/image_band_reader.h"
#include "job/renderfile_class.h"
#include "job/tiffloader_class.h"
#include "support/stopwatch_class.h"
#include "system/os_class.h"

class renderimage_class : public renderfile_class {
public:
    // Kernel taps, taps before the centre, and the largest reduction factor.
    static const int taps = 6;
    static const int taps_before = 2;
    static const int max_factor = 10;
    // Most bytes of the line buffers of one image (ring, weights and lines together).
    static const int64_t max_buffer_bytes = 1LL << 30;

    renderimage_class();
    ~renderimage_class() override;

    int set_output_mode(int mode, int sixteen_bit, int manage) override;
    int open_image() override;
    // The image as shown (its Orientation applied) at its resolution; 2 for an image that
    // does not state one (its pixels taken as square).
    int get_natural_size(double *width, double *height) override;
    // Sizes and rectangles are along the image's axes as shown; the image's Orientation is
    // added to the rotation.
    int set_dest_size(int width, int height, int rotation) override;
    int set_dest_rect(int x, int y, int width, int height) override;
    // Moves to the page'th image of the file (from 0), placed as the first; QF_NOT_FOUND past
    // the last image (so a cycle over a job's pages ends).
    int go_to_page(int page) override;
    unsigned char *get_scanline() override;
    pixmap_header *get_info() override { return &header_; }
    int get_count() override { return delivered_; }
    int close() override;
    int get_profile_info(const char *path, char *buf, int size, int *kind,
                         const char *copy_path) override;

    // The reduction factor for a source extent shown on a destination extent (1..10).
    static int reduction_factor(int64_t source, int64_t dest);
    // The 6 f weights (16.16) of a source position for the factor f.
    static void compute_weights(double position, int f, int32_t *weights);
    // Output line length and count (after set_dest_rect).
    int get_line_length() const { return line_length_; }
    int get_line_count() const { return line_count_; }
    // 1 when the lines go through the filter, 0 when the image is shown pixel for pixel at
    // its own size and each line is the loader's line converted (after set_dest_rect).
    int is_resampled() const { return !direct_; }
    // Tests: objects set up after this call filter every image (1) or only those that need it
    // (0, the default).
    static void set_resample_always(int always);
    // Threads making the lines ahead (0 while the object makes each line as it is asked for).
    int get_band_threads() const { return bands_.makers(); }

private:
    // The next line made by the object itself.
    unsigned char *make_line();
    // Sets the object up to make output line `line` next, as if every line before it had
    // been made.
    void seek_line(int line);
    // Starts the band threads, when the job has threads and the image lines for them.
    void start_bands();
    // Stops them, counting the copies' filter and loader times in.
    void stop_bands();
    // A copy of this object, opened and sized alike, that makes bands only: 0 or a failure.
    int set_up_maker(renderimage_class *maker) const;
    // Sets up the first makers band makers of makers_ side by side: 0, or the first failure.
    int set_up_makers(int makers) const;
    static void set_up_one_maker(void *context, int maker);
    static int make_band_lines(void *owner, int maker, int first, int count, unsigned char *lines);
    // Bytes of an output line.
    int64_t output_line_bytes() const;

    int alloc_buffers();
    void free_buffers();
    void build_tables(double exponent);
    void horizontal_weights();
    // The source line position (in loader lines of the window) of output line `line`.
    double source_position(int line) const;
    int fill_ring();
    int load_source_line();
    void store_ring_line();
    void filter_vertical();
    void filter_horizontal();
    // The output line from four 14-bit samples a pixel, each as level(sample).
    template <class Level> void convert_output(const uint16_t *h, Level level);

    int dest_w_, dest_h_;
    int src_l_, src_m_, src_o_, src_q_;
    int64_t sx_, dx_, sy_, dy_;
    int fx_, fy_;
    int line_length_, line_count_;
    int64_t ox_, oy_, x0_, y0_;
    int loader_length_, loader_lines_;
    int rotation_, mode_, sixteen_, manage_, channels_;
    // Output pixel i is source pixel i of loader line i (no filter).
    int direct_ = 0;
    // The loader line of output line 0 (it moves by loader_step_).
    int first_loader_line_ = 0;
    // The band threads: not tried yet for the rectangle set, and the copies that make bands.
    int bands_tried_ = 0;
    int band_maker_ = 0;   // this object is such a copy
    image_band_reader bands_;
    int reserved_ = 0;     // band threads reserved for the copies
    renderimage_class *makers_[image_band_reader::most_makers] = {};
    // The stored image is shown mirrored left to right (first), then turned counter-clockwise
    // by turn_ degrees, as its Orientation tag says.
    int turn_ = 0;
    bool mirror_ = false;
    pixmap_header header_;
    tiffloader_class *loader_;
    int page_;                          // image of the file being read
    int rect_x_, rect_y_, rect_w_, rect_h_; // the window last set, for the next pages
    int size_w_ = 0, size_h_ = 0, size_rotation_ = 0; // the size last set, for the next pages
    // ring state
    int loaded_, ring_slot_, next_loader_line_, loader_step_, delivered_;
    const uint16_t *current_line_;
    int ring_lines_;          // 6 fy
    int ext_length_;          // extended line: 2 fx + 1 + loader line + 6 fx
    uint16_t *ring_;          // ring_lines_ extended lines, 4 samples a pixel
    uint16_t *vertical_;      // one extended line
    uint16_t *horizontal_;    // one output line, 4 samples a pixel
    int32_t *column_weights_; // 6 fx a column
    int32_t *column_steps_;
    int32_t *row_weights_;    // 6 fy
    unsigned char *output_;
    uint16_t *lin_table_;     // 65536 entries, 0..16383
    uint16_t *out_table_;     // 16384 entries
    uint16_t *lum_tables_;    // three tables of 16384 entries
    stopwatch_class total_watch_, filter_watch_, loader_watch_;
};

#endif
