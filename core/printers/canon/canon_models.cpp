// Model tables of the Canon generator, in the order in which they match: raster-format
// lengths, channel rules, head-letter changes and the model sets of the page rules.
#include "printers/canon/canon_models.h"

#include "printers/canon/canon_class.h"
#include "support/support.h"

namespace canon_model {

// Walks the set up to its closing nullptr, so a set without that end would be read past its last
// id. A null set counts as empty and gives false, which means a table row whose nullptr stands for
// any model has to be recognised before this is called.
bool in(const char *id, const char *const *set)
{
    for (; set && *set; set++)
        if (support::stricmp(id, *set) == 0)
            return true;
    return false;
}

// Pro10 shares length 36 with the others here but has its own row in raster_lists, so its entries
// differ although the length is the same.
static canon_models t36_models = {"i9950", "Pro9000", "Pro9500", "Pro10", "iP100", nullptr};
static canon_models t42_models = {"MP170", "MX300", "MG2100", "MG2400", "iP5300", "iP4500",
                                  "iP4600", "TR8500", "MX7600", nullptr};
static canon_models t60_models = {"iP6600", "MP970", nullptr};
static canon_models t51_models = {"MP980", nullptr};
static canon_models t93_models = {"MP990", nullptr};
static canon_models t93b_models = {"MG7700", nullptr};
static canon_models t36b_models = {"TS8000", nullptr};
static canon_models t45_models = {"TS8100", nullptr};
static canon_models t24_models = {"G3000", "G6000", nullptr};
static canon_models t27_models = {"Pro100", nullptr};
static canon_models t39_models = {"Pro1", nullptr};
static canon_models t15_models = {"MB5300", "MB5400", nullptr};
static canon_models t69_models = {"iP4200", "iP3300", "iP4300", nullptr};

// The lengths are all multiples of three, because write_raster_format sends 3 leading bytes and
// then 3 bytes for each entry: 36 gives (36 - 3) / 3 = 11 entries. A length up to 29 also needs a
// row in raster_lists, or no raster format is written. The nullptr row must stay last, as it takes
// any id that reaches it.
const esc_t_row esc_t_lengths[] = {
    {t36_models, 36, "canon::setup_printer_info: i9950/iP100 mode"},
    {t42_models, 42, "canon::setup_printer_info: MP170/MX300/MG2100/iP4500/iP4600/iP5300 mode"},
    {t60_models, 60, "canon::setup_printer_info: iP6600/MP970 mode"},
    {t51_models, 51, "canon::setup_printer_info: MP980 mode"},
    {t93_models, 93, "canon::setup_printer_info: MP990 mode"},
    {t93b_models, 93, "canon::setup_printer_info: MG7700 mode"},
    {t36b_models, 36, "canon::setup_printer_info: TS8000 mode"},
    {t45_models, 45, "canon::setup_printer_info: TS8100 mode"},
    {t24_models, 24, "canon::setup_printer_info: G3000 mode"},
    {t27_models, 27, "canon::setup_printer_info: Pro100 mode"},
    {t39_models, 39, "canon::setup_printer_info: Pro1 mode"},
    {t15_models, 15, "canon::setup_printer_info: MB5400 mode"},
    {t69_models, 69, "canon::setup_printer_info: iP3300/4200/4300 mode"},
    {nullptr, 30, "canon::setup_printer_info: S600/800 mode"},
};

static canon_models split1_models = {"S600", "i850", "iP3300", nullptr};
static canon_models split2_models = {"S600", "i850", "i865", "iP4200", "iP3300", "iP4300",
                                     nullptr};
static canon_models split2b_models = {"iP5300", "iP4500", nullptr};
// i450, ip2000, MP170 and MX300 come back in the sets below, which pick up their 8-bit channels
// that do not have exactly 7 levels. G3000 and G6000 have no such second row.
static canon_models split4_models = {"i450", "ip2000", "MP170", "MX300", "G3000", "G6000",
                                     nullptr};
static canon_models i450_models = {"i450", nullptr};
static canon_models move8_models = {"ip2000", "MP170", "MX300", nullptr};
static canon_models move_models = {"MP170", "MX300", nullptr};

// Order decides where sets overlap. A 4-bit S600 channel with 5 levels stops at the first row and
// becomes two 1-bit heads, while with any other level count it reaches the second row and becomes
// two 2-bit heads. The last row asks for 0 bits instead of -1, so it is no catch-all like the one
// in esc_t_lengths.
const channel_rule split_rules[] = {
    {split1_models, -1, 5, 5, 0, SPLIT_1BIT},
    {split2_models, 4, 0, 0, 0, SPLIT_2BIT},
    {split2b_models, 4, 7, 0, 0, SPLIT_2BIT},
    {split4_models, 8, 7, 7, 0, SPLIT_8TO4},
    {i450_models, 8, 0, 0, 0, FLAG_8BIT_I450},
    {move8_models, 8, 0, 0, 0, FLAG_MOVE},
    {move_models, -1, 0, 0, 1200, FLAG_MOVE},
    {nullptr, 0, 0, 0, 0, SPLIT_1BIT},
};

static canon_models s800_models = {"S800", nullptr};
static canon_models expand3_models = {"i950", "i965", "i990", "i9950", "Pro9000", "Pro100",
                                      "Pro9500", "Pro10", "Pro1", nullptr};
static canon_models expand2_models = {"S600", "i850", "i865", "iP4200", "iP3300", "iP4300",
                                      "iP5300", "iP4500", "iP4600", "MP980", "MP990", "iP100",
                                      "MX7600", "MB5300", nullptr};

// No model stands in two of these sets, so the order of the rows is free here. Each row wants an
// exact level count, as that is what lets the pixels share a byte: 6 * 6 * 6 = 216 and 3 to the
// power of 5 = 243 both stay below 256.
const channel_rule format_rules[] = {
    {s800_models, 4, 5, 5, 0, FORMAT_EXPAND1},
    {expand3_models, 4, 6, 6, 0, FORMAT_EXPAND3},
    {expand2_models, 2, 3, 3, 0, FORMAT_EXPAND2},
    {nullptr, 0, 0, 0, 0, SPLIT_1BIT},
};

// Values follow the field order of partner: bright channel and colour, then brighter channel and
// colour. Yellow names a brighter colour with channel 0, so one field of a pair does not tell
// whether the other is zero.
partner partner_of(int colour)
{
    switch (colour) {
    case CANON_CYAN: return {4, CANON_LIGHTCYAN, 6, CANON_BLUE};
    case CANON_MAGENTA: return {5, CANON_LIGHTMAGENTA, 7, CANON_WHITE};
    case CANON_YELLOW: return {6, CANON_LIGHTYELLOW, 0, CANON_RED};
    default: return {0, 0, 0, 0};
    }
}

static canon_models pro10_models = {"Pro10", nullptr};
static canon_models pro100_models = {"Pro100", nullptr};
static canon_models pro1_models = {"Pro1", nullptr};
static canon_models mp170_models = {"MP170", "MX300", "G3000", "G6000", nullptr};
static canon_models ts8100_models = {"TS8100", nullptr};

// A letter is changed once and not followed further: with "kDDLWP" k becomes D, although D itself
// becomes L. Rows with null models occur before the end, so the null pairs mark the last row. The
// literal of the VARIANT_2 row is split before "c" because c is a hexadecimal digit and would
// otherwise be read as part of the escape \xEB.
const letter_rule letter_rules[] = {
    {pro10_models, ANY, "WPXQ"},
    {pro10_models, BLACK_MODE_1_NOT_FIRST, "kK"},
    {pro100_models, ANY, "KkkHHL"},
    {pro1_models, ANY, "kDDLWP"},
    {pro1_models, BLACK_MODE_1, "KkBK"},
    {pro1_models, BLACK_MODE_NOT_1, "Bk"},
    {nullptr, SUBSPLIT_2, "B\xA3W\xAD"},
    {nullptr, SUBSPLIT_10, "B#W-"},
    {mp170_models, ANY, "c\xC3m\xCDy\xD9"},
    {ts8100_models, ANY, "HB"},
    {nullptr, VARIANT_2, "C\xC3M\xCDY\xD9k\xEB" "c\xE3m\xED"},
    {nullptr, ANY, nullptr},
};

// These sets are const and carry no static, so they are visible to other sources only because the
// header declares them extern first.
canon_models package8_models = {"MX300", "MG2100", "MP170", nullptr};
canon_models offset1440_models = {"BJC3000", "BJC6000", nullptr};
canon_models offset_i450_models = {"i450", "ip2000", nullptr};
canon_models softweave_models = {"S200", "i320", "ip1500", "ip2200", nullptr};
canon_models fill_off_models = {"MX300", "MG2100", "G3000", "G6000", nullptr};
canon_models grey_entry_models = {"i865", "iP4200", "iP4300", "iP5300", "iP4500", "iP4600",
                                  "TR8500", "MP980", "MP990", "MG7700", "TS8000", "TS8100",
                                  nullptr};
canon_models grey_yellow_models = {"iP5300", "iP4500", "iP4600", "TR8500", "MP980", "MP990",
                                   "MX7600", nullptr};
canon_models grey_yellow3_models = {"MG7700", "TS8000", "TS8100", nullptr};
canon_models no_lightyellow_models = {"iP5300", "iP4500", "iP6600", "MP970", "iP4600",
                                      "TR8500", "MP980", "MX7600", nullptr};
canon_models raster_t_models = {"MP990", "MG7700", "TS8000", "TS8100", nullptr};
canon_models pro_black_models = {"Pro9500", "Pro10", "Pro1", nullptr};
canon_models package_zero_models = {"MG7700", "TS8000", "TS8100", "TR8500", "MB5400", "G6000",
                                    nullptr};
canon_models package_n_models = {"Pro100", "Pro10", "Pro1", nullptr};
canon_models level_ink_models = {"MG2400", nullptr};

} // namespace canon_model
