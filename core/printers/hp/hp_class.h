// hp_class: the printer object of module "HP". PJL jobs with PCL3GUI, PCL or large-format
// (HP-GL/2, PCL3GUI) page set-up, and PCL raster rows with blank-row skipping.
#ifndef QF_PRINTERS_HP_CLASS_H
#define QF_PRINTERS_HP_CLASS_H

#include <cstdint>

#include "pipeline/printer_class.h"

// Collects the compressed planes of one channel for one output row.
struct hp_head {
    uint8_t id;                 // channel id
    int16_t rows;               // raster rows per output row
    int16_t planes;             // bit planes per row
    int16_t row_offset;         // lines skipped before row 0 is filled
    int16_t lines;              // lines since the last output row
    uint8_t *data[8][8];        // per row and plane one compressed plane row
    uint32_t length[8][8];      // compressed bytes of each row and plane; 0 empty
    uint32_t capacity;          // bytes of each plane buffer
};

// True when a model id is one of a null-ended list of model names (case ignored).
bool hp_model_in(const char *id, const char *const *set);

// The PJL keyword of a setting value (media source, quality, switches, ...).
const char *hp_pjl_value(int kind, int value);

class hp_class : public printer_class {
public:
    hp_class();
    ~hp_class() override;

    // Method 10 (24-bit RGB replacement delta row) and method 15 (pixels of `bytes` bytes):
    // the row against the seed row into out; the seed becomes the row. Bytes written.
    static int compress_method10(int pixels, uint8_t *seed, const uint8_t *row, uint8_t *out);
    static int compress_method15(int pixels, int bytes, uint8_t *seed, const uint8_t *row,
                                 uint8_t *out);
    // The weekday name of the job start comment for a weekday 0 (Sunday) to 6.
    static const char *weekday_name(int wday);
    // Worst-case output of both methods for a row of that many bytes.
    static int method_bound(int bytes) { return bytes + bytes / 2 + 64; }

protected:
    int driver_control(control_record *record, int length) override;
    int driver_document_start() override;
    int driver_document_end() override;
    int driver_get_exit_sequence(uint8_t *buffer, int size, int *tail_length) override;
    int driver_page_start() override;
    int driver_page_end() override;
    int driver_print_line() override;
    int driver_print_empty_line() override;
    int driver_get_abort_sequence(uint8_t **buffer, int *length) override;

private:
    // ---- page set-up ----
    int setup_printer_info();
    int dedeziri_init();
    int check_page();
    void setup_page();
    int write_label_header();
    void setup_large_format();
    void raster_configuration_format2();
    // Formats one command line into the command buffer (numbers as C-locale decimals).
    void cmd(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Appends a value of 1/1000 units as "%.3f" would, without the locale.
    void put_milli(int64_t thousandths);
    void put16(int v);
    void put24(int v);
    bool model(const char *name) const;

    // ---- maintenance commands ----
    // Ink levels from the "VSTATUS:" field of the device id: 0 or -2.
    int ink_query();
    // One step of the head alignment (pattern, then the chosen values).
    int align_step();

    // ---- raster ----
    int alloc_head_buffers();
    void free_head_buffers();
    int head_addline(hp_head *head, const channelline *line);
    int row_step();
    int send_row();
    int contone_line(const ditheredline *line);
    int raw_pixel_line(const ditheredline *line);
    int add_line(const ditheredline *line);

    // job
    int16_t protocol;
    int16_t pcl_level;
    int16_t duplex_value;
    int16_t copies;
    int32_t page_count;
    uint8_t *scratch;

    // printer classification
    int16_t num_channels;
    int16_t vip_bytes;
    int16_t contone_mode;
    int16_t contone;
    int16_t contone_type;
    int16_t few_channels;
    int16_t economode;
    int16_t gloss;
    int16_t print_area;
    int16_t extra_passes;
    int16_t setting_kind4;
    int16_t margins;
    int16_t compression;
    int16_t mono_config;
    int16_t render_mode;
    int16_t quality;
    int16_t source;
    int16_t mediadest;
    int16_t size;
    int16_t medium;
    int16_t paper_option;
    int16_t print_mode;
    int16_t mode_option;
    int16_t cutter;
    int32_t pixel_width;
    int32_t line_width;
    int16_t black_dpi_x, black_dpi_y;
    int16_t color_dpi_x, color_dpi_y;
    int16_t x_ratio, y_ratio;
    int32_t color_width;
    int16_t unit;
    int16_t components;
    int16_t black_planes, color_planes;
    int16_t black_levels, color_levels;
    int16_t added_black;
    int32_t top_offset;
    int32_t width_720, height_720;
    int32_t custom_width, custom_length;
    int32_t width_100, length_100;
    int16_t borderless;
    int32_t bleed_1, bleed_2;
    const uint8_t *order;
    int16_t photo;
    // labels
    int32_t first_row;
    int32_t leading_rows;
    int16_t spitting;
    int32_t spitting_rows;

    // raster state
    hp_head *heads[QF_MAX_INK_CHANNELS];
    int head_count;
    uint8_t *contone_out;
    uint8_t *contone_pixels;
    uint8_t *contone_seed;
    int32_t row_counter;
    int32_t blank_rows;
    int32_t seed_valid;
    // raw-pixel output
    uint8_t *raw_buffer;
    int32_t raw_width, raw_height;
    int16_t raw_cmyk;
    int16_t raw_header;
};

#endif
