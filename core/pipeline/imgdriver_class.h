// The printer family "Image": pages written as image files (multi-page TIFF, PPM, raw RGB or
// the framed "ZEVEVED_PRINTER" format) for other programs to take the driver's output.
#ifndef QF_PIPELINE_IMGDRIVER_CLASS_H
#define QF_PIPELINE_IMGDRIVER_CLASS_H

#include <cstdint>

#include "pipeline/printer_class.h"
#include "pipeline/tiff_strip_packer.h"

struct tiff;

class imgdriver_class : public printer_class {
public:
    imgdriver_class();
    ~imgdriver_class() override;

protected:
    int driver_control(control_record *record, int length) override { return QF_NO_SEQUENCE; }
    int driver_document_start() override;
    int driver_document_end() override;
    int driver_page_start() override;
    int driver_page_end() override;
    int driver_print_line() override;
    int driver_print_empty_line() override;
    int driver_get_abort_sequence(uint8_t **buffer, int *length) override { return QF_NO_SEQUENCE; }

private:
    // Output format values of the "Output format" setting (setting kind 1).
    enum { format_tiff = 0, format_ppm = 1, format_raw = 2 };
    static const int32_t setting_kind_format = 1;
    // The page's output format setting: 0 TIFF, 1 PPM, 2 raw, or -1 when it has none.
    int setting_format() const;
    int check_channels();
    int start_tiff_page();
    int write_tiff_line(const uint8_t *line);
    int write_margin_lines(int lines);
    // A PPM or raw line in line_buffer: the left margin and a white image part (returned);
    // then the right margin and the write to the port.
    uint8_t *begin_rgb_line();
    int end_rgb_line();
    int finish_tiff();
    // Writes the strips of the TIFF page held (QF_WRITE_FAILED when one cannot be written).
    int end_tiff_strips();
    void discard_tiff();
    void free_page_buffers();

    int32_t resolution_x;
    int32_t resolution_y;
    int32_t page_width_px;
    int32_t page_height_px;
    int32_t left_px;
    int32_t top_px;
    int32_t image_width;
    int32_t image_height;
    int32_t sample_bits;
    int32_t raw_output;
    int32_t tiff_mode;
    int32_t frame_mode;
    int32_t page_index;
    int32_t row;
    uint8_t *rgb_buffer;
    uint8_t *line_buffer;
    int32_t bytes_per_color;
    struct tiff *tiff_handle;
    int tiff_fd;               // our own descriptor of the temporary TIFF, for the copy
    char tiff_path[QF_PATH_MAX];
    int32_t cmyk_tiff;
    int32_t tiff_written;
    int32_t tiff_failed;
    tiff_strip_packer tiff_strips;
    char text[256];
};

#endif
