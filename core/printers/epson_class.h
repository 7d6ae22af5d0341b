// The printer command generator of Epson inkjet printers: the job record shared by its
// parts, the document start and the page set-up that turns the description's values into
// the head geometry, the nozzle table, the units, margins and feeds.
#ifndef QF_PRINTERS_EPSON_CLASS_H
#define QF_PRINTERS_EPSON_CLASS_H

#include <cstdint>

#include "pipeline/printer_class.h"

class ieee_class;

// Entries of the nozzle table and colour ids with a row offset.
#define QF_EPSON_MAX_NOZZLES 3200
#define QF_EPSON_COLOR_IDS 40

// The head as the description gives it: nozzles and spacings (rows per inch) of a column.
struct epson_head_simple {
    uint16_t black_nozzles;
    uint16_t black_spacing;
    uint16_t nozzles_per_color;
    uint16_t color_spacing;
};

// The head in use on a page.
struct epson_head {
    uint16_t head_pitch;
    uint16_t nozzle_spacing_dpi;
    uint16_t color_nozzles;
    uint16_t color_spacing;
    uint16_t black_nozzles;
    uint16_t black_spacing;
    uint16_t nozzles_per_column;
    uint16_t y_cover;
    uint16_t total_nozzles;
};

// One nozzle: the colour it prints, its head row, its index in its column and the column's
// length.
struct epson_nozzle {
    uint8_t color;
    uint8_t spare;
    uint16_t row;
    uint16_t index;
    uint16_t column;
};

// The job record of the Epson generator, filled at document start and at every page.
struct epson_info {
    uint16_t command_level;
    uint16_t feature_set;
    uint16_t duplex_flag;
    uint32_t page_count;
    uint32_t model_flags;
    uint16_t num_channels;
    uint16_t bits_per_pixel;
    uint16_t esc_k;
    uint16_t unidirectional;
    uint16_t high_speed;
    uint16_t weave_mode;
    uint16_t x_passes;
    uint16_t dot_size;
    uint16_t esc_m;
    uint16_t media_param;
    uint16_t black_select;
    uint16_t escpr_paper;
    uint16_t remote_value1;
    uint16_t remote_value2;
    uint16_t remote_value3;
    uint16_t escpr_media;
    uint32_t grey_photo;
    uint16_t nozzle_use;
    uint16_t single_head;
    uint16_t escpr_setting;
    uint16_t reserve_nozzle;
    uint32_t split_flag;
    uint16_t split_planes[20];
    uint16_t split_target[20];
    uint32_t dtf_mode;
    uint16_t dtf_nozzle_offset;
    uint16_t dtf_offset[QF_EPSON_COLOR_IDS];
    uint32_t hold_first;
    uint8_t escpr;
    uint8_t escpr_resolution;
    uint16_t escpr_bytes_per_pixel;
    int32_t line_pixels;
    int32_t escpr_x;
    int32_t escpr_y;
    uint16_t unit_x;
    uint16_t unit_y;
    uint16_t res150;
    uint16_t y_pixel_units;
    uint16_t y_double;
    int32_t top_feed;
    int32_t top_margin;
    int32_t bottom_margin;
    int32_t top_offset;
    int32_t printable_lines;
    int32_t left_margin;
    int32_t top_margin_cmd;
    int32_t page_width_units;
    int32_t page_length_units;
    int32_t max_height;
    uint16_t borderless_page;
    uint16_t borderless_bottom;
    uint16_t feed_mode2;
    uint16_t extra_inch;
    uint16_t feed_mode_value;
    uint16_t top_nozzles_first;
    uint16_t top_nozzles_last;
    uint16_t bottom_nozzles_first;
    uint16_t bottom_nozzles_last;
    uint16_t no_builddown;
    uint16_t nonstandard_layout;
    uint16_t twin_heads;
    uint16_t multi_black;
    uint16_t multi_black_rows;
    uint16_t color_interleave;
    int16_t color_offset[QF_EPSON_COLOR_IDS];
    int16_t color_max_offset;
    uint16_t pitch_factor;
};

// Steps of one weave sequence.
#define QF_EPSON_MAX_STEPS 128

// The weave of a page: the passes over each line, the feed sequences and the state of the
// head placement, rebuilt at every page start.
struct epson_weave {
    uint16_t unit_pixels;
    uint16_t nozzle_spacing;
    uint16_t package;
    uint16_t x_pass_count;
    uint16_t pass_divisor;
    uint16_t total_passes;
    uint16_t x_dpi_per_pass;
    uint16_t nozzle_spacing_copy;
    uint16_t num_headbuffers;
    uint16_t single_feed;
    uint16_t group_size;
    uint16_t cycle_length;
    const char *weave_string;
    uint16_t feed_regular[QF_EPSON_MAX_STEPS];
    uint16_t feed_minimum[QF_EPSON_MAX_STEPS];
    uint16_t feed_buildup[QF_EPSON_MAX_STEPS];
    uint16_t feed_builddown[QF_EPSON_MAX_STEPS];
    uint32_t feed_total;
    uint32_t feed_minimum_total;
    uint32_t feed_buildup_total;
    uint32_t feed_builddown_total;
    uint16_t modulo_sequence[QF_EPSON_MAX_STEPS];
    uint16_t pass_sequence[QF_EPSON_MAX_STEPS];
    uint16_t buildup_steps;
    uint16_t builddown_steps;
    int32_t borderless_buildup;
    int32_t borderless_builddown;
    int32_t y_builddown;
    int32_t line_y;
    int32_t y_nexthead;
    uint16_t step;
    int32_t last_head_top;
    uint16_t feed_carry;
    uint16_t group_count;
    uint16_t group_printed;
    int32_t group[16];
    uint32_t line_bytes;
    // The top of the page's first head position; whether lines above the head's reach there
    // were dropped on this page (logged once).
    int32_t first_top;
    uint16_t above_reach_dropped;
};

// One head pass in preparation: where it sits, the lines it may print and one line buffer
// per nozzle of the nozzle table.
struct epson_headbuffer {
    uint16_t state;       // 2 build-up or regular, 4 build-down, 5 past the build-down
    int16_t pass;         // horizontal pass, -1 while none is assigned
    int32_t top;          // raster line of head row 0
    int32_t first_line;
    int32_t last_line;
    uint8_t *line[QF_EPSON_MAX_NOZZLES];
    uint32_t length[QF_EPSON_MAX_NOZZLES];
};

class buffer_list;
class fork_join_pool;

// A balancing of two pass rows found in order and done later: the other pass's row, the share,
// the bytes and the phase drawn for it (no bytes: none).
struct epson_row_exchange {
    uint8_t *other;
    int32_t share;
    int32_t count;
    int32_t error;
};

class epson_class : public printer_class {
public:
    epson_class();
    ~epson_class() override;

    // Page set-up from the records of the printer object; 0 or -999.
    int setup_printer_info();
    // The head and nozzle table of one column layout; 0 or -999.
    int generate_head_struct(const epson_head_simple &simple);
    // The model group bits of the model id.
    void set_model_flags();

    const epson_info &info() const { return info_; }
    const epson_head &head() const { return head_; }
    const epson_head_simple &head_simple() const { return head_simple_; }
    const epson_nozzle *nozzles() const { return nozzle_; }
    const epson_weave &weave() const { return weave_; }

    // ---- microweave ----
    // The weave of the page from the set-up; 0 or -999.
    int calculate_weave_parameters();
    // One feed sequence: type 0 regular, 1 minimum, 2 borderless top, 3 borderless bottom.
    int calculate_weave_parameters_sub(int type, int min_feed);
    // The feed of the minimum sequence that fits a short nozzle range.
    static int compute_min_feed(int total_feed, int total_passes, int nozzle_spacing);

    // Tries and the pause between them while the printer reports its cartridge busy.
    void set_exchange_wait(int tries, int pause_ms)
    {
        exchange_tries_ = tries;
        exchange_pause_ms_ = pause_ms;
    }
    // The colour code of entry i of the pass colour order (without the model overrides); the
    // code of the last entry past its end.
    static int colour_order_code(int entry);

    // A model name matches the description's model id (without regard to case).
    bool is_model(const char *name) const;
    // The model id is one of a list ending with nullptr.
    bool is_model_in(const char *const *names) const;

    // The helper threads that balance and compress the rows of a head pass beside the
    // generator's thread, instead of those the job's thread count gives (read at the document
    // start; tests): -1 none and no pool, the rows one after another as they are written;
    // rows_from_job the job's again.
    static const int rows_from_job = -2;
    void set_row_helpers(int helpers) { row_helpers_wanted_ = helpers; }
    // Helpers of the pass rows at a job thread count: none up to two threads.
    static int row_helpers_for(int threads);
    // Bytes that one compressed pass row of lines of line_bytes takes at the most, its zero
    // runs to the pass width included.
    static uint32_t packed_row_bytes(uint32_t line_bytes);

protected:
    int driver_document_start() override;
    int driver_document_end() override;
    int driver_page_start() override;
    int driver_page_end() override;
    int driver_print_line() override;
    int driver_print_empty_line() override;
    int driver_get_exit_sequence(uint8_t *buffer, int size, int *tail_length) override;
    int driver_get_abort_sequence(uint8_t **buffer, int *length) override;
    int driver_control(control_record *record, int length) override;

private:
    // Steps of the head-layout table (a row with more than offsets names its step).
    int append_group(uint8_t id);
    void multiply_pitch(int factor);
    void set_offsets(const int16_t *pairs, int count);
    int grow_nozzles(const uint8_t *ids, int count, const char *log_text);
    int append_twin_groups(const char *three_colour_log, const char *growth_log);
    int apply_head_layout();
    int apply_layout_row(const void *row);
    void setup_units();
    int setup_margins();
    void borderless_ranges();

    // control commands
    int init_remote();
    int exit_remote(bool with_form_feed);
    int get_ink_quantity(bool use_1284);
    int store_ink_levels(const uint8_t *reply, int length);
    int nozzle_check();
    int clean();
    int print_testpage();
    int set_alignment_new();
    int set_alignment();
    int align_commands(int i, int32_t v, uint8_t (*out)[3], bool *da);
    int change_cartridge();
    int exchange_reply(ieee_class *ieee, const uint8_t *command, int length, char *reply);

    // microweave (head and pass buffers, line intake, pass scheduling)
    int alloc_head_buffers();
    int alloc_pass_buffers();
    void free_pass_buffers();
    void free_head_buffers();
    void next_head_position(epson_headbuffer *b);
    int add_line(int channel, const uint8_t *data, int length);
    int head_addpass(int channel, int pass, const uint8_t *data, int length);
    // The head buffer and nozzle of a line part, the head caught up with the line first when
    // no buffer reaches it; -999 (no buffer or nozzle) or -4 (no line buffer) when none.
    int find_head_buffer(int line, int colour, int pass, epson_headbuffer **buffer, int *nozzle);
    // true for a line of the colour, at the top of a borderless page, above every line its
    // nozzles or every horizontal pass can reach on this page.
    bool above_head_reach(int line, int colour) const;
    // The head buffer that takes a line part of a colour and pass, or none (no log line).
    epson_headbuffer *pick_head_buffer(int line, int colour, int pass);
    // Prints and places anew the buffers that no line will reach again while the head lags
    // behind the page's lines, until one takes the line part (*buffer, else null); 0 or the
    // first failure.
    int catch_up_head(int line, int colour, int pass, epson_headbuffer **buffer);
    // The (colour, head row) index of the nozzle table; 0 or -4.
    int build_nozzle_index();
    // The first nozzle table entry of a colour at a head row; -1 when there is none.
    int first_nozzle(int colour, int row) const;
    int print_ready_passes();
    // One run of the pass scheduler over the buffers complete up to line done_line; counts
    // the buffers placed anew into *placed.
    int schedule_passes(int32_t done_line, int *placed);
    int flush_passes();
    // Balances the rows of the buffer with those of the later passes over the same lines;
    // with later given, only the lines are made ready and the phases drawn, in order, and
    // row i's balancing left in later[i].
    void exchange_overlap(epson_headbuffer *a, epson_row_exchange *later);
    void colour_shift(int colour, int line, int *shift, int *max_shift) const;
    int virtual_colour(int colour, int line) const;

    // page and band output
    void put_remote_header();
    void put_model_command();
    void put_black_ink();
    void put_escp_header();
    int put_escpr_settings();
    int print_headbuffer(epson_headbuffer *b);
    // Row i of the buffer in PackBits with zero runs up to width into out: its bytes.
    int pack_row(const epson_headbuffer *b, int i, uint32_t width, uint8_t *out) const;
    // The balancings left by exchange_overlap and the compression of every row of the buffer
    // that holds dots, on the row pool, into the page's packed rows.
    void pack_rows(epson_headbuffer *b, uint32_t width);
    // The buffer and width of a pack_rows.
    struct pack_job {
        epson_class *generator;
        epson_headbuffer *buffer;
        uint32_t width;
    };
    // One row of pack_rows (a pool item).
    static void pack_pool_row(void *context, int item);
    int alloc_row_buffers();
    void free_row_buffers();
    // The row pool of the job with its page buffers, when the job has helpers for it (else,
    // or without memory, none); the pool and its threads end with the document.
    void start_row_pool();
    void end_row_pool();
    int send_pass_group(int last);
    int put_feed(int32_t units);
    int escpr_line(const ditheredline *line);
    int color_code(int id) const;
    void free_page_buffers();

    epson_weave weave_;
    epson_headbuffer *headbuffer_;
    buffer_list *line_list_;
    uint32_t pass_buffer_bytes_;
    epson_info info_;
    epson_head_simple head_simple_;
    epson_head head_;
    epson_nozzle nozzle_[QF_EPSON_MAX_NOZZLES];
    // per (colour, head row) the first nozzle table entry, built at page start: the colours'
    // slots (0xFF: no nozzle), then slots x nozzle_rows_ entries (-1: none)
    uint8_t nozzle_slot_[QF_EPSON_COLOR_IDS];
    int16_t *nozzle_first_;
    int32_t nozzle_rows_;
    // buffers of the weave and the ESC/P-R output (none until the page output allocates them)
    uint8_t *pass_plane_[8];
    uint8_t *split_plane_[2];
    uint8_t *overlap_buffer_;
    uint8_t *escpr_line_;
    uint8_t *escpr_compressed_;
    int32_t exchange_tries_;
    int32_t exchange_pause_ms_;
    // the pass rows' pool (none at one thread) and its page buffers: per nozzle the packed
    // row and its bytes, the balancing left for it, and the rows of the pass in work; per
    // head buffer the last row balanced with it
    int32_t row_helpers_wanted_;
    int32_t row_helpers_;
    fork_join_pool *row_pool_;
    uint8_t *packed_rows_;
    uint32_t packed_row_bytes_;
    int32_t *packed_length_;
    epson_row_exchange *row_exchange_;
    int32_t *row_work_;
    int32_t *exchange_last_;
};

#endif
