// Canon large-format and professional photo printers (module "CanonL"): IJ XML operations
// carrying the page as PWG raster (generation 2) or as a PCL-style raster stream.
#ifndef QF_PRINTERS_CANONL_GARO_CLASS_H
#define QF_PRINTERS_CANONL_GARO_CLASS_H

#include <cstdint>

#include "pipeline/printer_class.h"

// The large-format page state, set at every page start.
struct garo_info {
    int32_t generation;
    int32_t job_id;
    int32_t paper_code;
    int32_t print_quality;
    int32_t input_bin;
    int32_t duplex_flag;
    uint8_t colour;
    uint8_t mono;
    int32_t colour_intent;
    int32_t tone_x, tone_y;
    uint8_t rgb_contone_mode;
    uint8_t bits_per_colour;
    uint8_t bits_per_pixel, colours, bytes_per_pixel;
    uint8_t cmyk;
    uint8_t custom_size;
    uint8_t no_margins;
    int32_t resolution;
    int32_t paper_width, paper_height, area_left, area_top, image_width, image_height;
    int32_t raster_width, raster_height;
    // Generation 2: the PWG page covers the whole sheet, the raster at pwg_left, pwg_top.
    int32_t pwg_width, pwg_height, pwg_left, pwg_top;
    // Generation 2 borderless: the raster's pixels and lines left out on each side so that
    // the page holds no more than the size its header declares; the raster pixels and lines
    // the page keeps.
    int32_t crop_left, crop_top, pwg_columns, pwg_lines;
    int32_t line_bytes;
    int64_t page_bytes;
    // page settings by type
    int32_t paper_gap, paper_size_detection, clear_coat, mismatch_mode, drying_pages;
    int32_t paper_vacuum, head_way, drying_scans, banner, roll_top_margin, paper_save;
    int32_t cut_speed, print_purpose, cutting_type;
};

class garo_class : public printer_class {
public:
    garo_class();
    ~garo_class() override;

    // Size of the PWG page header.
    static const int pwg_header_size = 1796;
    // A length in 1/100 mm rounded to points, as the PWG header gives page sizes.
    static int32_t to_points(int64_t hmm)
    {
        return (int32_t)((hmm * 72 + (hmm >= 0 ? 1270 : -1270)) / 2540);
    }
    // The pixels at dpi of a length in 1/100 mm, through the points the header declares.
    static int64_t pwg_page_pixels(int64_t hmm, int64_t dpi)
    {
        return (int64_t)to_points(hmm) * dpi / 72;
    }

protected:
    int driver_control(control_record *record, int length) override;
    int driver_document_start() override;
    int driver_document_end() override;
    int driver_page_start() override;
    int driver_page_end() override;
    int driver_print_line() override;
    int driver_print_empty_line() override;

private:
    int setup_printer_info();
    void free_page_buffers();
    bool model_is(const char *model) const;
    int job_key(char out[9]) const;
    int send_job_start();
    int send_page_configuration();
    int send_data(const void *data, int64_t length, bool more);

    // generation 2
    int initialize_pwg_header();
    int pwg_print_line(const channelline *line, int count);
    // A line of the PWG page: kept as the held line or written; white lines of the margins.
    int pwg_add_line(const uint8_t *line);
    int pwg_white_lines(int count);
    int flush_pwg_line();
    int write_pwg_buffer();
    int pwg_page_end();
    void drop_temp_file();

    // other generations
    int pcl_page_start();
    int pcl_print_line(const channelline *line, int count);
    // Bytes of one colour's plane in the PCL-style compression buffers: room for the longest
    // plane (two bytes a pixel and the 12-bit packing) run-length or delta-row coded.
    int32_t plane_stride() const
    {
        int32_t n = info.raster_width * 2 + 8;
        int32_t a = byterun1_bound(n), b = deltarow_bound(n);
        return a > b ? a : b;
    }
    int pcl_flush_blank_rows();
    int pcl_send_buffer(bool more);
    int pcl_page_end();

    garo_info info;
    int32_t page_counter;
    int32_t lines_done;
    uint8_t *seed_buffer;
    uint8_t *compressed;
    int32_t compressed_size, compressed_len;
    uint8_t *byterun_buffer;
    uint8_t *delta_buffer;
    uint8_t *line_buffer;
    uint8_t *plane_seed;            // previous line's planes (delta row seeds)
    uint8_t *pwg_header;
    int temp_fd;
    char temp_path[260];
    int32_t held_repeat;            // repeats of the held line, -1 for none
    int32_t blank_rows;
    int32_t seed_valid;
    int32_t pcl_method;
};

#endif
