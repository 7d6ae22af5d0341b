// postscript_class: the printer object of module "Postscript". Each page is one colorimage of
// the page raster in a DSC 3.0 document inside a PJL job, PackBits rows in ASCII85.
#ifndef QF_PRINTERS_POSTSCRIPT_POSTSCRIPT_CLASS_H
#define QF_PRINTERS_POSTSCRIPT_POSTSCRIPT_CLASS_H

#include <cstdint>

#include "pipeline/printer_class.h"
#include "printers/pdl_page_geometry.h"

class postscript_class : public printer_class {
public:
    postscript_class();
    ~postscript_class() override;

    // ASCII85 of n bytes into out ("z" for zero groups, a line feed before a group once 64
    // characters stand on the line), then "~>" and a line feed: the characters written.
    static int ascii85_block(const uint8_t *in, int n, char *out);
    static int ascii85_bound(int n) { return n / 4 * 5 + n / 50 + 16; }

protected:
    int driver_control(control_record *record, int length) override { return QF_NO_SEQUENCE; }
    int driver_document_start() override;
    int driver_document_end() override;
    int driver_page_start() override;
    int driver_page_end() override;
    int driver_print_line() override;
    int driver_print_empty_line() override;

private:
    int setup_printer_info();
    void free_buffers();
    void write_header();
    void cmd(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // A number of 1/1200 inch as points with two decimals, independent of the locale.
    void put_points(int64_t units);
    int send_component(const uint8_t *row);
    bool model_estudio() const;

    int32_t page_count;
    int32_t duplex_value;
    int32_t color;
    int32_t cmyk;
    int32_t economode;
    int32_t depth8;
    int32_t bits;
    int32_t copies;
    int32_t resolution;
    pdl_page_geometry geometry;
    int32_t line_bytes;
    int32_t rle_bound;
    int32_t rows;
    int32_t header_written;
    uint8_t *rle_buffer;
    char *a85_buffer;
    uint8_t *line_buffer;
};

#endif
