// The printer command generator of Epson inkjet printers: the job record shared by its
// parts, the document start and the page set-up that turns the description's values into
// the head geometry, the nozzle table, the units, margins and feeds.
#ifndef QF_PRINTERS_EPSON_CLASS_H
#define QF_PRINTERS_EPSON_CLASS_H

#include <cstdint>

#include "pipeline/printer_class.h"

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

class epson_class : public printer_class {
public:
    epson_class();
    ~epson_class() override {}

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

    // A model name matches the description's model id (without regard to case).
    bool is_model(const char *name) const;
    // The model id is one of a list ending with nullptr.
    bool is_model_in(const char *const *names) const;

protected:
    int driver_document_start() override;
    int driver_page_start() override;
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

    epson_info info_;
    epson_head_simple head_simple_;
    epson_head head_;
    epson_nozzle nozzle_[QF_EPSON_MAX_NOZZLES];
    // buffers of the weave and the ESC/P-R output (none until the page output allocates them)
    uint8_t *pass_plane_[8];
    uint8_t *split_plane_[2];
    uint8_t *overlap_buffer_;
    uint8_t *escpr_line_;
    uint8_t *escpr_compressed_;
};

#endif
