// Model tables of the Canon generator: the model sets of the page rules, the raster-format
// lengths, the channel rules and the head-letter changes, in the order in which they match.
#ifndef QF_PRINTERS_CANON_CANON_MODELS_H
#define QF_PRINTERS_CANON_CANON_MODELS_H

#include <cstdint>

// A model set: model ids, the list ends with nullptr.
typedef const char *const canon_models[];

namespace canon_model {

// True when id equals one of the set's models, without regard to case.
bool in(const char *id, const char *const *set);

// The raster-format length of the per-channel format: first row whose models hold the id.
struct esc_t_row {
    const char *const *models;      // nullptr: any model (the last row)
    uint16_t length;
    const char *log;
};
extern const esc_t_row esc_t_lengths[];

// Channel rules: the first row that matches the model and the channel's bits and levels
// decides how the channel is divided over heads or how its format is marked.
enum rule_action {
    SPLIT_1BIT = 1,      // two 1-bit heads
    SPLIT_2BIT,          // two 2-bit heads, a third on the sub-split models
    SPLIT_8TO4,          // an 8-bit channel on two 4-bit heads
    FLAG_8BIT_I450,      // 8 bits, 9 levels on both colours
    FLAG_MOVE,           // the colour moves to its bright colour
    FORMAT_EXPAND1,      // packed three per byte, five levels
    FORMAT_EXPAND3,      // packed three per byte, six levels
    FORMAT_EXPAND2       // packed five per byte, three levels
};
struct channel_rule {
    const char *const *models;
    int bits;            // -1: any
    int min_levels;      // levels at least (0: any)
    int max_levels;      // levels at most (0: any)
    int xres;            // only at this x resolution (0: any)
    rule_action action;
};
extern const channel_rule split_rules[];
extern const channel_rule format_rules[];

// Light-ink partners of the colour inks.
struct partner {
    uint8_t bright_channel, bright_colour, brighter_channel, brighter_colour;
};
// The partners of a colour id (all zero for colours without light inks).
partner partner_of(int colour);

// Head-letter changes: the first row whose model and condition match and whose pairs
// hold the letter gives the new letter.
enum letter_condition {
    ANY = 0,
    BLACK_MODE_1,           // black_mode 1
    BLACK_MODE_NOT_1,       // any other black_mode
    BLACK_MODE_1_NOT_FIRST, // black_mode 1, every head but the first
    SUBSPLIT_2,             // subsplit mode 2, models without a row of their own
    SUBSPLIT_10,            // subsplit mode 10, likewise
    VARIANT_2               // raster-format variant 2, likewise
};
struct letter_rule {
    const char *const *models;      // nullptr: the models that have no rows of their own
    letter_condition condition;
    const char *pairs;              // from, to, from, to, ...
};
extern const letter_rule letter_rules[];

// Model sets named by the page rules.
extern canon_models package8_models;        // multi-raster 8 rows at 600 dpi
extern canon_models offset1440_models;
extern canon_models offset_i450_models;
extern canon_models softweave_models;
extern canon_models fill_off_models;        // black fill-in off in the format rules
extern canon_models grey_entry_models;      // grey entry and photo black from 301 dpi
extern canon_models grey_yellow_models;     // grey takes yellow's format
extern canon_models grey_yellow3_models;    // grey by yellow's bits
extern canon_models no_lightyellow_models;  // no light yellow entry in ESC ( t
extern canon_models raster_t_models;        // per-channel list of the MP990 family
extern canon_models pro_black_models;       // black_type 3/4
extern canon_models package_zero_models;    // a zero byte before each package row
extern canon_models package_n_models;       // ESC ( N packages
extern canon_models level_ink_models;       // black fill-in with 2 bits (MG2400)

} // namespace canon_model

#endif
