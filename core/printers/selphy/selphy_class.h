// SELPHY dye-sublimation photo printers (module "SELPHY"): the page is collected as a bitmap of
// three 16-bit components and sent as three 8-bit planes between bounded status waits.
#ifndef QF_PRINTERS_SELPHY_SELPHY_CLASS_H
#define QF_PRINTERS_SELPHY_SELPHY_CLASS_H

#include <cstdint>

#include "pipeline/printer_class.h"

// Sleep, clock and the print system's error stream of the SELPHY waits; tests replace them.
struct selphy_seam {
    void (*sleep_ms)(int ms);
    uint64_t (*now_ms)();
    void (*error_line)(const char *text);     // "ERROR: ..." lines for the print system
};

// Status flags of the printer.
enum selphy_flags {
    SELPHY_PAPER_OUT = 1,
    SELPHY_NO_CASSETTE = 2,
    SELPHY_CASSETTE_EMPTY = 4,
    SELPHY_PAPER_JAM = 8
};

class selphy_class : public printer_class {
public:
    selphy_class();
    ~selphy_class() override;

    // Replaces the sleep, clock and error stream (nullptr restores the real ones).
    static void set_seam(const selphy_seam *seam);

    // Reads the printer's 12-byte status: 0 with state (0 to 3) and flags, 1 when the port
    // cannot deliver replies, -10 for a short reply. With once unset the newest queued
    // status is decoded.
    int get_status(int *state, int *flags, int once);

    // Limits of the waits in milliseconds (the printer may take long, never for ever).
    int32_t ready_limit_ms;         // before a page: until the printer is ready
    int32_t take_limit_ms;          // after a page: while the printer takes it
    int32_t finish_limit_ms;        // after a page: until the printer is ready again
    int32_t poll_sleep_ms;          // between status polls while not ready
    int32_t take_sleep_ms;          // between polls while the printer takes the page
    int32_t status_timeout_ms;      // time limit of one status read

protected:
    int driver_control(control_record *record, int length) override;
    int driver_page_start() override;
    int driver_page_end() override;
    int driver_print_line() override;
    int driver_print_empty_line() override;

private:
    int setup_printer_info();
    int dump_image();
    // Polls until the printer is ready or the limit passes: 0, -2 at the limit; texts are
    // the four error lines (jam, cassette missing, cassette empty, paper out); retries is
    // how many short replies are tried again at once.
    int wait_ready(const char *const texts[4], int retries, int32_t limit_ms, const char *what);
    void free_bitmap();

    uint8_t size_code;
    uint8_t sample_bits;
    int32_t dpi_x, dpi_y;
    int32_t halve;
    uint8_t sharpen;
    int32_t max_value;
    uint32_t bitmap_width, bitmap_height;
    uint32_t left_offset, top_offset;
    uint32_t bitmap_size;
    uint32_t row_stride;
    uint16_t *bitmap;
    uint32_t line_count;
};

#endif
