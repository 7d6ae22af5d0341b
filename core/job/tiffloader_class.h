// tiffloader_class: hands out any window of a TIFF image through libtiff, line by line in the
// orientation of the output (rows, or columns for turned images, optionally reversed), with
// alpha composited onto white and colours converted by Little CMS to the job's output profile.
#ifndef QF_JOB_TIFFLOADER_CLASS_H
#define QF_JOB_TIFFLOADER_CLASS_H

#include <cstdint>

#include "job/pixmap_header.h"
#include "system/os_class.h"

class tiffloader_class {
public:
    // Kinds of profile get_profile_info reports.
    enum { profile_rgb = 2, profile_cmyk = 3 };
    // Most chunks (tiles or strips) kept for one window.
    static const int max_chunks = 4096;
    // Most bytes of one decoded chunk, of the chunks kept for a window, and of one allocation
    // inside libtiff: an image whose header claims more is refused before anything is read.
    static const int64_t max_chunk_bytes = 256LL << 20;
    static const int64_t max_window_bytes = 1LL << 30;

    tiffloader_class();
    ~tiffloader_class();

    void set_path(const char *path);
    // Default input profiles (names in the profile directory or paths) for images without one.
    void set_input_profiles(const char *rgb, const char *cmyk);
    // Output profiles of the job.
    void set_output_profiles(const char *rgb, const char *cmyk);
    // Output CMYK (else RGB), 16-bit output flag, colour management on.
    void set_mode(int output_cmyk, int output_16bit, int manage);
    // Chooses the image (TIFF directory, from 0) that the next open reads.
    void set_directory(int n);
    // The next open reads a compressed file instead of mapping it (one of several loaders of
    // an image).
    void set_read_not_map(int read) { read_not_map_ = read; }
    // The images in the open file; 0 when none is open.
    int directory_count() const;
    // Opens the image: 0, -5 when it cannot be opened, -999 for a sample layout the loader
    // does not take (logged).
    int open();
    pixmap_header *get_header() { return &header_; }
    // The image's Orientation tag (1 to 8; 1 when it has none or another value).
    int get_orientation() const { return orientation_; }
    // True when the image states its resolution (header x_resolution, y_resolution in dpi).
    bool has_resolution() const { return has_resolution_; }
    // Chooses the window (image pixels) and the orientation: with swap each line is an image
    // column, with reverse its pixels come last to first. 0, or 1 when the window leaves the
    // image (the file is then closed); -4 without memory.
    int set_window(int left, int top, int width, int height, int swap, int reverse);
    // Line a of the window as 4 16-bit samples a pixel (pad, red, green, blue, or cyan,
    // magenta, yellow, black); none when a chunk cannot be read.
    const uint16_t *get_line16(int a);
    // The assembled line of a, 8 bits a sample (16-bit samples reduced to their high byte).
    const unsigned char *get_line8(int a);
    // Frees the transform, the buffers and the file; 0.
    int close();
    // The description of an image's embedded profile (or, for a CMYK image without one, of
    // the default CMYK input profile) into buf (size bytes) and its kind; with copy_path the
    // profile is also written into that file, which the caller has created. 0, 1 when the
    // image has no usable profile, -4 when the text does not fit, -5 when the image cannot be
    // opened, -9 when the copy cannot be written.
    int get_profile_info(const char *image_path, char *buf, int size, int *kind,
                         const char *copy_path);

    // The number of lines of the window and the pixels of each line.
    int get_line_count() const { return line_count_; }
    int get_line_length() const { return line_length_; }
    // 1 when a colour transform is in use.
    int has_transform() const { return transform_ != nullptr; }

private:
    void setup_transform();
    // The Orientation and resolution tags of the open image (a TIFF handle).
    void read_placement(void *tif);
    void create_transform();
    void *open_named_profile(const char *name);
    int load_chunks(int c);
    int assemble_line(int a);
    // The assembled line of n pixels through the transform into out16_.
    void transform_line(int n);
    // The most runs of equal pixels a line of n pixels is transformed by (more go as pixels).
    static int most_runs(int n) { return n / 2; }
    template <class T> void copy_run(const unsigned char *src, int64_t step, int count, T *dst);
    template <class T> void finish_line(T *line);
    void free_window();

    char path_[QF_PATH_MAX];
    pixmap_header header_;
    char input_rgb_[QF_PATH_MAX], input_cmyk_[QF_PATH_MAX];
    char output_rgb_[QF_PATH_MAX], output_cmyk_[QF_PATH_MAX];
    void *tif_;  // TIFF handle
    int win_x_, win_y_, win_w_, win_h_, swap_, reverse_;
    int64_t cached_first_, cached_end_;
    int orientation_ = 1;
    bool has_resolution_ = false;
    int samples_, channels_, output_cmyk_flag_, output_16_, associated_alpha_, manage_;
    int tiled_, cmyk_input_, input_16_, has_alpha_, min_is_white_;
    int chunk_width_, chunk_height_, first_chunk_, last_chunk_, kept_chunks_;
    int64_t chunk_size_, chunk_row_bytes_, pixel_bytes_;
    // 12-bit samples: the bytes of a stored (packed) chunk row; the chunk is widened to 16-bit
    // samples after reading. 0 for other depths.
    int64_t packed_row_bytes_ = 0;
    // Widens the first rows of a chunk read with 12-bit samples to 16-bit host-order samples.
    void widen_12_bit(unsigned char *chunk, int64_t rows) const;
    int line_count_, line_length_;
    void *assembled_;
    unsigned char *out8_;
    uint16_t *out16_;
    // With a transform: a line's runs of equal pixels (transform_line)
    unsigned char *run_block_;
    unsigned char *run_pixels_;     // each run's pixel, as assembled
    uint16_t *run_colours_;         // and as transformed
    int *run_starts_;
    unsigned char **chunks_;
    int64_t *chunk_rows_;  // rows each kept chunk returned
    unsigned char *profile_copy_;
    uint32_t profile_length_;
    void *transform_;  // 16-bit Little CMS transform
    int directory_;    // image of the file read by open
    int rgba_;         // chunks read through the RGBA interface
    int read_not_map_ = 0;
};

#endif
