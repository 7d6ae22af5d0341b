// The binding tables of the driver settings dialog: one table per kind of widget (combo boxes,
// check boxes, sliders, spin boxes), each row naming the widget, its preference item, its tag
// and its preset key, with the page groups it belongs to.
#ifndef QF_COMPOSER_DIALOGS_CONFIG_TABLES_H
#define QF_COMPOSER_DIALOGS_CONFIG_TABLES_H

#include <cstdint>

// Page groups of a row.
enum config_page : int32_t {
    page_main = 0x1,
    page_colour = 0x2,
    page_colour_adjust = 0x4,
    page_ink_levels = 0x8,
    page_bright_inks = 0x10,
    page_ink_limits = 0x20,
    page_options = 0x40,
    page_screen = 0x80,
    page_dtf = 0x100,
    page_all = 0x1FF
};

// The item of rows that have no item of their own, and the item that ends the combo table.
constexpr int32_t config_no_item = 291;

constexpr int config_combo_rows = 38;
constexpr int config_check_rows = 37;
constexpr int config_slider_rows = 26;
constexpr int config_spin_rows = 11;

struct config_combo_row {
    int32_t pageMask;
    int32_t item;
    const char *presetKey;
    int32_t tag;
    const char *objectName; // null: the form has no such widget
};

struct config_check_row {
    int32_t pageMask;
    const char *presetKey; // null: kept by the row before it
    int32_t item;          // config_no_item: no item of its own
    const char *objectName;
    int32_t tag;
};

struct config_slider_row {
    int32_t pageMask;
    int32_t sliderIndex;
    int32_t item;
    const char *presetKey;
    const char *objectName;
    int32_t halveNegativeDisplay;
    int32_t minimum, maximum; // slider positions
    int32_t itemOffset, itemFactor, displayOffset;
    float displayScale;
    const char *displayFormat;
};

struct config_spin_row {
    int32_t pageMask;
    const char *presetKey;
    int32_t item;
    const char *objectName; // null: the form has no such widget
    int64_t tag;
    int32_t divisor;
};

// The tables, each followed by its end row (combo: item 291; check and spin: tag 0; slider:
// index -1).
extern const config_combo_row config_combo_table[config_combo_rows + 1];
extern const config_check_row config_check_table[config_check_rows + 1];
extern const config_slider_row config_slider_table[config_slider_rows + 1];
extern const config_spin_row config_spin_table[config_spin_rows + 1];

// Rows by tag (or slider index); -1 when no row has it.
int config_combo_by_tag(int64_t tag);
int config_check_by_tag(int64_t tag);
int config_spin_by_tag(int64_t tag);
int config_slider_by_index(int index);

// Item value of slider row r at position p, and the position an item value loads as.
int32_t config_slider_value(int r, int32_t position);
int32_t config_slider_position(int r, int32_t value);
// The value label's number for slider row r at position p (before its format).
int32_t config_slider_display(int r, int32_t position);

// Item value of a spin box showing value (rounded to nearest) for spin row r.
int32_t config_spin_item(int r, double value);

#endif
