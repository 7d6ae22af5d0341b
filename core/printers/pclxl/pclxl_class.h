// pclxl_class: the printer object of module "PCLXL". Each page is one PCL XL 3.0 raster image
// of 1-bit, grey or RGB rows in delta-row ReadImage blocks, inside a PJL job.
#ifndef QF_PRINTERS_PCLXL_PCLXL_CLASS_H
#define QF_PRINTERS_PCLXL_PCLXL_CLASS_H

#include <cstdint>

#include "pipeline/printer_class.h"
#include "printers/pdl_page_geometry.h"

class pclxl_class : public printer_class {
public:
    // Rows of one ReadImage block at most.
    static const int block_rows = 32;

    pclxl_class();
    ~pclxl_class() override;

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
    void write_job_header();
    void ubyte(int v, int attribute);
    void uint16(int v, int attribute);
    void uint16_xy(int x, int y, int attribute);
    void text_array(const char *text, int attribute);
    void op(uint8_t code) { put_byte(code); }
    int add_row();
    int flush_block();

    int32_t page_count;
    int32_t duplex_value;
    int32_t media_size;
    int32_t media_source;
    int32_t media_destination;
    int32_t color;
    int32_t economode;
    int32_t depth8;
    int32_t color_treatment;
    int32_t bits;
    int32_t copies;
    int32_t resolution;
    pdl_page_geometry geometry;
    int32_t line_bytes;
    int32_t row_bound;
    int32_t block_size;
    int32_t rows_received;
    int32_t seed_valid;
    int32_t block_start;
    int32_t block_count;
    int32_t block_bytes;
    int32_t session_open;
    uint8_t *line_buffer;
    uint8_t *seed_buffer;
    uint8_t *block_buffer;
};

#endif
