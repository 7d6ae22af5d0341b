// Canon inkjet printers (module "Canon"): BJL and IJ XML job commands, the ESC ( page header,
// one delayed head buffer per ink, level packing, PackBits and multi-raster packages.
#ifndef QF_PRINTERS_CANON_CANON_CLASS_H
#define QF_PRINTERS_CANON_CANON_CLASS_H

#include <cstdint>

#include "pipeline/printer_class.h"

// Colour ids of the ink channels as the Canon generator names them.
enum canon_colour : uint8_t {
    CANON_RED = 0, CANON_GREEN, CANON_BLUE, CANON_WHITE, CANON_BLACK, CANON_CYAN,
    CANON_MAGENTA, CANON_YELLOW, CANON_LIGHTCYAN, CANON_LIGHTMAGENTA, CANON_LIGHTYELLOW,
    CANON_GREY, CANON_LIGHTGREY, CANON_LIGHTLIGHTGREY, CANON_ORANGE, CANON_EMPTY,
    CANON_OPTIMIZER, CANON_LIGHTBLUE, CANON_PHOTOBLACK, CANON_MATTEBLACK,
    CANON_COLOURS,
    CANON_NO_INK = 255
};

// Largest nozzle offset of a head in raster rows.
#define CANON_MAX_DELAY 337
// Heads of one page.
#define CANON_MAX_HEADS 12

// One print head: a ring of compressed lines that holds its rows back by its nozzle offset.
struct canon_head {
    uint8_t colour;         // colour id (255: no ink, the head is skipped)
    uint8_t letter;         // raster letter of ESC ( A and ESC ( L
    int16_t slots;          // line slots: delay + 1
    int16_t write_slot;     // slot of the next added line
    int16_t read_slot;      // slot of the next line sent
    uint8_t *lines;         // slots x head_line_bytes
    int32_t *lengths;       // compressed length of each slot, 0 for an empty line
};

// The Canon page state, rebuilt at every page start from the job's records.
struct canon_info {
    // copied at document start
    uint16_t print_mode_base;
    uint16_t model_level;
    uint16_t duplex_code;
    int32_t page_counter;
    // per page
    uint16_t xres, yres;
    uint16_t line_pixels;
    uint16_t bits_per_pixel;
    uint16_t channel_count;
    uint16_t esc_c_length;
    uint8_t esc_c[3];
    uint8_t esc_c_extra[4];
    uint16_t esc_t_length;
    uint8_t esc_t[3];
    uint16_t esc_t_variant;
    uint16_t esc_l_length;
    uint8_t esc_l[2];
    int32_t long_page_format;
    int32_t no_margins;
    int32_t black_mode;
    uint16_t format_length, format_width, format_extra;
    uint16_t format_unit;
    int32_t format_offsets[8];
    int32_t multi_raster;
    int32_t package_size;
    int32_t offset_mode;
    uint16_t delay_dpi;
    uint16_t head_delay[CANON_COLOURS];
    int32_t soft_weaving;
    int32_t bjc8200_mode;
    int32_t bjc7000_photo;
    int32_t photo_black_used;
    int32_t photo_black_mode;
    int32_t black_omitted;
    int32_t split_colours;
    uint16_t subsplit_mode;
    int32_t expand_mode;
    int32_t black_fill;             // black fill-in still allowed (a split rule may stop it)
    uint8_t format_flags[CANON_COLOURS];
    uint8_t format_bits[CANON_COLOURS];
    uint16_t format_levels[CANON_COLOURS];
    uint8_t split_type[CANON_COLOURS];
    uint8_t subsplit_type[CANON_COLOURS];
    int32_t split_flag[CANON_COLOURS];
    uint8_t bright_channel[CANON_COLOURS];
    uint8_t brighter_channel[CANON_COLOURS];
};

class canon_weave;

class canon_class : public printer_class {
public:
    canon_class();
    ~canon_class() override;

protected:
    int driver_document_start() override;
    int driver_document_end() override;
    int driver_get_exit_sequence(uint8_t *buffer, int size, int *tail_length) override;
    int driver_page_start() override;
    int driver_page_end() override;
    int driver_print_line() override;
    int driver_print_empty_line() override;
    int driver_control(control_record *record, int length) override;

private:
    friend class canon_weave;

    // ---- page set-up and header ----
    int setup_printer_info();
    void apply_channel_rules();
    void compute_page_format();
    int write_page_header();
    int write_raster_format();
    void set_format(int colour, int bits, int levels);
    void copy_format(int to, int from);
    void rewrite_channel(int channel, int colour, int bits, int levels);
    bool model_is(const char *const *models) const;
    bool model_is(const char *model) const;

    // ---- job commands ----
    int send_job_header();
    void bjl_start();
    void bjl_clock_block();
    void bjl_settings_block();
    int xml_print_job_start();
    void xml_print_job_end();
    // The two fixed documents that open a job of model levels 5 to 8.
    void fixed_job_start();

    // ---- maintenance commands ----
    int ensure_control_buffer();
    // Job start of a maintenance job (XML above level 8, the fixed texts at 5 to 8).
    void maintenance_job_start();
    // Job start of a device job; above level 8 its configuration stays open.
    void device_job_start();
    // The BJL maintenance header; the caller writes its lines and the BJL end.
    void maintenance_header();
    // The job end of the service type (closing an open operation first) and a direct send.
    int maintenance_job_end(const char *servicetype, bool operation_open);
    int send_prepared(const char *name);
    int get_ink_quantity();
    int clean();
    int nozzle_check();
    int change_part(bool head);
    int set_alignment();

    // ---- soft weaving ----
    int init_weaving();
    void free_weaving();
    int weave_page_start();
    int weave_print_line(bool empty);
    int weave_page_end();
    int weave_step();
    int weave_feed();
    int weave_sweeps_i320();
    int weave_sweeps_ip1500();
    int weave_rows_s200();
    int weave_sweep(int first, int last, bool black_sweep, const int *channels, int count,
                    bool small_drops);
    int sweep_start() const;

    // ---- head buffers ----
    int alloc_head_buffers();
    void free_head_buffers();
    int head_addline(int head, const uint8_t *data, int length);
    int head_feed();
    int head_feed_lines();
    int head_feed_packages();
    int send_skip(int32_t rows);
    int pack_line(const canon_head *h, const uint8_t *data, int length, const uint8_t **out);
    int add_channel_line(int channel, const uint8_t *data, int length);
    int head_of_channel(int channel) const;

    canon_info info;
    canon_head *heads[CANON_MAX_HEADS];
    int8_t send_heads[16];          // head of each colour in line-by-line sending order, -1: none
    int32_t head_count;
    int32_t max_delay;
    int32_t head_line_bytes;
    uint8_t *pack_buffer;           // packed line before compression
    uint8_t *pack_table;            // 1912 bytes, indices 0 to 0x777
    uint8_t *split_buffer[4];
    uint8_t *merge_buffer;          // dark channel with its light partner (photo mode)
    int32_t pending_skip;           // raster rows owed to the printer
    int32_t weave_line;
    int32_t feed_pos;               // soft weaving: feed units given since the page start
    int32_t sweep_reverse;
    int32_t small_drop;             // small-drop flag of the last pass
    uint8_t *sweep_raw;             // column bytes of one run
    uint8_t *sweep_out;             // the compressed runs of one block
    int32_t sweep_raw_size, sweep_out_size;
    int16_t extra_black_channel;
    int16_t page_numchannels;       // channels of the page before the channel rules
    canon_weave *weave;
};

#endif
