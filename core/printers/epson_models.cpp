// The Epson model tables: model groups, the head layouts of heads whose colours sit at
// different rows or that have twin and multi-row heads, and the borderless nozzle ranges.
// Rows are tried in order; the first whose models and condition match applies.
#include <cstring>

#include "printers/epson_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// A null pointer ends the list, so the sixteen slots hold at most fifteen names. The second group
// already fills them; another name there needs a larger array, because is_model_in reads on until
// it meets the null.
struct model_group {
    const char *models[16];
    uint32_t bits;
};

// Bit 0x4 selects the s_group4 layout, the general borderless row with that bit and a colour code
// for seven channels; bit 0x1 brings the R200 group into the DX4250 borderless row. A name in two
// groups would take the bits of the earlier one.
const model_group groups[] = {
    {{"R200", "R220", "RX600", nullptr}, 0x1 | 0x2},
    {{"R800", "R1800", "R1900", "R2400", "R3000", "P600", "P700", "P800", "PX700W", "XP15000",
      "XP510", "D700", "ET8550", "L8050", "XP800", nullptr},
     0x2 | 0x4},
    {{"DX4250", "BX610", "RX640", "RX560", "R285", "STP1400", nullptr}, 0x2},
};

// Conditions of a layout row (y is the vertical resolution, v the row's value).
enum layout_condition {
    c_always,
    c_colour,             // esc_k 2
    c_weave_colour,       // a weave nibble and colour
    c_weave_colour_not_y, // the same, y not v
    c_weave_y_above,      // a weave nibble and y above v
    c_weave_colour_above, // a weave nibble, colour and y above v
    c_single_y_above,     // y above v and no single-head setting
    c_weave_colour_or_y   // a weave nibble, and colour or y above v
};

// Steps of rows that do more than set offsets.
enum layout_step {
    s_none,
    s_xp800,
    s_xp510,
    s_refuse,
    s_reserve,        // the offsets, and the first nozzle left out on two of the models
    s_twin_t3100,
    s_wf76,
    s_wp4525_quad,
    s_wp4525_dual,
    s_group4
};

// A row is picked by its model list or, when models[0] is null, by model_bits. Offsets count in
// rows after the pitch is multiplied: with a pitch of 2, an offset of 1 is half the original
// nozzle distance.
struct layout_row {
    const char *models[6];
    uint32_t model_bits;       // instead of models: any model of these group bits
    layout_condition condition;
    int value;
    int interleave;
    int pitch;
    int16_t offsets[18];       // colour id and offset pairs, -1 ends
    int max_offset;
    const char *log_text;
    layout_step step;
};

#define END_OFFSETS -1
// The order carries meaning. XP800 and XP510 have model bit 0x4, but their c_always rows come
// first and keep them from the s_group4 row at the end. At 600 dpi both WP4525 conditions hold, so
// the quad row must stand before the dual one; at 300 dpi the first fails and the dual row
// applies.
const layout_row layouts[] = {
    {{"STC480", nullptr}, 0, c_colour, 0, 1, 1, {4, 16, 5, 0, 6, 16, 7, 32, END_OFFSETS}, 32,
     "stc480 nonstandard head layout", s_none},
    {{"XP800", nullptr}, 0, c_always, 0, 0, 1, {END_OFFSETS}, 0, nullptr, s_xp800},
    {{"XP510", nullptr}, 0, c_always, 0, 0, 1, {END_OFFSETS}, 0, nullptr, s_xp510},
    {{"STC300", nullptr}, 0, c_colour, 0, 0, 1, {END_OFFSETS}, 0,
     "stc300 nonstandard head layout not yet supported", s_refuse},
    {{"C70", "C82", "D120", "XP305", "B1100", nullptr}, 0, c_colour, 0, 1, 1,
     {4, 120, 5, 120, 6, 60, 7, 0, END_OFFSETS}, 120, "c70 nonstandard head layout", s_reserve},
    {{"C64", nullptr}, 0, c_colour, 0, 1, 1, {4, 60, 5, 60, 6, 30, 7, 0, END_OFFSETS}, 60,
     "c64 nonstandard head layout", s_none},
    {{"SX110", nullptr}, 0, c_colour, 0, 1, 1, {4, 60, 5, 60, 6, 30, 7, 0, END_OFFSETS}, 60,
     "sx110 nonstandard head layout", s_none},
    {{"SX420", nullptr}, 0, c_colour, 0, 1, 1, {4, 86, 5, 86, 6, 43, 7, 0, END_OFFSETS}, 86,
     "sx420 nonstandard head layout", s_none},
    {{"ET3700", "ET14100", nullptr}, 0, c_weave_colour, 0, 1, 1,
     {4, 272, 5, 272, 6, 136, 7, 0, END_OFFSETS}, 272, "et3700 nonstandard head layout", s_none},
    {{"T3100", "WFC5890", nullptr}, 0, c_single_y_above, 300, 0, 2,
     {4, 0, 5, 0, 6, 0, 7, 0, 21, 1, 24, 1, 25, 1, 26, 1, END_OFFSETS}, 1,
     "sc-t3100 wfc5890 twin heads", s_twin_t3100},
    {{"WF7610", "WF7710", nullptr}, 0, c_weave_colour_or_y, 300, 1, 1, {END_OFFSETS}, 0, nullptr,
     s_wf76},
    {{"STP950", nullptr}, 0, c_weave_colour, 0, 0, 2, {4, 1, END_OFFSETS}, 1,
     "stp950 nonstandard head layout", s_none},
    {{"STP2100", nullptr}, 0, c_weave_colour, 0, 0, 2, {8, 1, 9, 1, 11, 1, END_OFFSETS}, 1,
     "stp2100 nonstandard head layout", s_none},
    {{"RX640", "RX560", "R285", "STP1400", nullptr}, 0, c_weave_colour_not_y, 90, 0, 2,
     {4, 1, 5, 1, 9, 1, END_OFFSETS}, 1, "stp1400 nonstandard head layout", s_none},
    {{"WP4525", nullptr}, 0, c_weave_y_above, 300, 0, 4,
     {4, 1, 7, 2, 21, 3, 22, 0, 23, 2, END_OFFSETS}, 4, "wp4525 nonstandard head layout",
     s_wp4525_quad},
    {{"WP4525", nullptr}, 0, c_weave_y_above, 150, 0, 2,
     {4, 99, 7, 1, 21, 99, 22, 0, 23, 1, END_OFFSETS}, 2, "wp4525 nonstandard head layout",
     s_wp4525_dual},
    {{"DX4250", nullptr}, 0, c_weave_colour_not_y, 120, 0, 3, {4, 2, 6, 1, 7, 2, END_OFFSETS}, 2,
     "dx4250 nonstandard head layout", s_none},
    {{"BX610", nullptr}, 0, c_weave_colour_not_y, 120, 0, 3, {6, 1, 7, 1, END_OFFSETS}, 1,
     "bx610 nonstandard head layout", s_none},
    {{nullptr}, 0x4, c_weave_colour_above, 359, 0, 2, {END_OFFSETS}, 1, nullptr, s_group4},
};

// The borderless nozzle ranges: top first and last, bottom first and last.
struct borderless_row {
    const char *models[5];
    // Unlike in a layout row, these bits add to the names: either is enough for the row to apply.
    uint32_t model_bits;
    uint16_t range[4];
};

// P800, D700 and XP15000 carry bit 0x4 as well, so their own rows must stand before the general
// 0x4 row, which would otherwise take them.
const borderless_row borderless[] = {
    {{"STP950", "STP2100", nullptr}, 0, {0, 21, 57, 78}},
    {{"RX640", "RX560", "R285", "STP1400", nullptr}, 0, {0, 21, 68, 89}},
    {{"P800", nullptr}, 0, {142, 179, 142, 179}},
    {{"D700", nullptr}, 0, {22, 179, 0, 179}},
    {{"XP15000", nullptr}, 0, {0, 23, 156, 178}},
    {{nullptr}, 0x4, {0, 23, 156, 179}},
    {{"DX4250", nullptr}, 0x1, {0, 19, 70, 89}},
    {{"BX610", nullptr}, 0, {0, 19, 109, 127}},
    {{"C82", "D120", nullptr}, 0, {0, 44, 0, 44}},
    {{"XP305", "B1100", nullptr}, 0, {1, 32, 3, 34}},
    {{"C64", nullptr}, 0, {0, 11, 0, 11}},
    {{"SX110", nullptr}, 0, {1, 11, 1, 11}},
    {{"SX420", nullptr}, 0, {1, 17, 1, 17}},
    {{"WF7610", "WF7710", "ET3700", "ET14100", nullptr}, 0, {1, 50, 1, 50}},
};

// Sub-rows of the group with bit 0x4: offsets by model, black type by the black select.
struct group4_row {
    const char *models[5];
    int16_t offsets[14];
    const char *log_text;
    int black_rule;   // 0 none, 1 P700, 2 R1900, 3 ET8550, 4 the R800 family
};

// The row with a null first name takes whatever model is left, so it must stay last. As the tables
// stand, that is the R800 and R1800; a model added to the 0x4 group without a sub-row of its own
// would get their offsets.
const group4_row group4[] = {
    {{"R2400", "R3000", "P800", "P600", nullptr}, {5, 1, 7, 1, 9, 1, 11, 1, END_OFFSETS},
     "r2400 nonstandard head layout", 0},
    {{"P700", nullptr}, {5, 1, 2, 1, 9, 1, 11, 1, END_OFFSETS}, "p700 nonstandard head layout", 1},
    {{"R1900", nullptr}, {5, 1, 6, 1, 0, 1, END_OFFSETS}, "r1900 nonstandard head layout", 2},
    {{"PX700W", nullptr}, {7, 1, 8, 1, 9, 1, END_OFFSETS}, "px700w nonstandard head layout", 0},
    {{"L8050", nullptr}, {7, 1, 8, 1, 9, 1, END_OFFSETS}, "l8050 nonstandard head layout numchannels=%d",
     0},
    {{"ET8550", nullptr}, {6, 1, 9, 1, 12, 1, END_OFFSETS},
     "et8550 nonstandard head layout numchannels=%d", 3},
    {{"XP15000", nullptr}, {4, 1, 6, 1, 0, 1, 9, 1, END_OFFSETS}, "xp15000 nonstandard head layout",
     0},
    {{"D700", nullptr}, {4, 1, 5, 1, 6, 1, END_OFFSETS}, "surelab d700 nonstandard head layout", 0},
    {{nullptr}, {4, 1, 6, 1, 0, 1, 3, 1, END_OFFSETS}, "r800/1800 nonstandard head layout", 4},
};

// Counts entries, not pairs: {4, 16, 5, 0, 6, 16, 7, 32, -1} gives 8. Steps of two look at the ids
// alone, so the end mark must stand where an id would.
int offset_count(const int16_t *o, int max)
{
    int n = 0;
    while (n < max && o[n] >= 0)
        n += 2;
    return n;
}

// The text is the format string itself. The value appears where the text holds a %d; texts without
// one ignore it.
void log_layout(const char *text, int value = 0)
{
    g_os->printlog_nolf("epson::setup_printer_info: ");
    g_os->printlog(text, value);
}

} // namespace

bool epson_class::is_model(const char *name) const
{
    return support::stricmp(doc_info.id, name) == 0;
}

// The list must end with a null pointer. An empty list matches no model, which is why callers
// whose rows can apply without names test the first entry themselves.
bool epson_class::is_model_in(const char *const *names) const
{
    for (; *names; names++)
        if (is_model(*names))
            return true;
    return false;
}

// Must run before apply_head_layout, borderless_ranges and color_code, which read these flags. A
// model in no group gets 0 and fits none of the rows chosen by bits.
void epson_class::set_model_flags()
{
    info_.model_flags = 0;
    for (const model_group &g : groups)
        if (is_model_in(g.models)) {
            info_.model_flags = g.bits;
            return;
        }
}

// The new column gets rows 0, 1, 2 and so on in unstretched nozzle steps. It must therefore be
// appended before multiply_pitch; added afterwards, it would keep those rows beside columns at 0,
// 2, 4. When the table has no room, nothing is changed and QF_FAILED is returned.
int epson_class::append_group(uint8_t id)
{
    int n = head_.nozzles_per_column;
    if (head_.total_nozzles + n > QF_EPSON_MAX_NOZZLES) {
        g_os->printerror("epson::setup_printer_info: too many nozzles");
        return QF_FAILED;
    }
    for (int j = 0; j < n; j++) {
        epson_nozzle &z = nozzle_[head_.total_nozzles + j];
        z.color = id;
        z.spare = 0;
        z.row = (uint16_t)j;
        z.index = (uint16_t)j;
        z.column = (uint16_t)n;
    }
    head_.total_nozzles = (uint16_t)(head_.total_nozzles + n);
    return QF_OK;
}

// With factor 2, rows 0, 1, 2 become 0, 2, 4, which makes room for a colour offset of 1. The index
// of a nozzle keeps its place in the column. pitch_factor stores the last factor and not a
// product, so a layout may call this at most once.
void epson_class::multiply_pitch(int factor)
{
    head_.head_pitch = (uint16_t)(head_.head_pitch * factor);
    head_.y_cover = (uint16_t)(head_.y_cover * factor);
    for (int i = 0; i < head_.total_nozzles; i++)
        nozzle_[i].row = (uint16_t)(nozzle_[i].row * factor);
    info_.pitch_factor = (uint16_t)factor;
}

// Colours the pairs do not name keep their offsets, so a later call can refine an earlier one, as
// the WF7610 and WF7710 step does. Ids at or above QF_EPSON_COLOR_IDS are passed over.
void epson_class::set_offsets(const int16_t *pairs, int count)
{
    for (int i = 0; i + 1 < count && pairs[i] >= 0; i += 2)
        if (pairs[i] < QF_EPSON_COLOR_IDS)
            info_.color_offset[pairs[i]] = pairs[i + 1];
}

// Room for the whole batch is checked before the first column goes in, so a refusal leaves the
// nozzle table as it was. Four ids at 180 nozzles each take a head from 720 to 1440; the log text
// receives both totals.
int epson_class::grow_nozzles(const uint8_t *ids, int count, const char *log_text)
{
    int before = head_.total_nozzles;
    if (before + count * head_.nozzles_per_column > QF_EPSON_MAX_NOZZLES) {
        g_os->printerror("epson::setup_printer_info: too many nozzles");
        return QF_FAILED;
    }
    for (int i = 0; i < count; i++)
        if (append_group(ids[i]))
            return QF_FAILED;
    if (log_text) {
        g_os->printlog_nolf("epson::setup_printer_info: ");
        g_os->printlog(log_text, before, head_.total_nozzles);
    }
    return QF_OK;
}

// The second head of a twin-head printer: one appended column per colour of the page.
int epson_class::append_twin_groups(const char *three_colour_log, const char *growth_log)
{
    int black = 0;
    for (int i = 0; i < channel_set.numchannels && i < QF_MAX_INK_CHANNELS; i++)
        black |= channel_set.channel[i].id == 4;
    // The appended ids pair with those of the first head: 21 with 4, 24 with 7, 25 with 6 and 26
    // with 5. In the WF7710 twin offsets the two of a pair are one row apart, and their base
    // colour codes differ by 0x40.
    static const uint8_t with_black[4] = {21, 24, 25, 26}, without[3] = {24, 25, 26},
                         black_only[1] = {21};
    if (info_.esc_k == 1)
        return grow_nozzles(black_only, 1, growth_log);
    if (!black) {
        log_layout(three_colour_log);
        return grow_nozzles(without, 3, growth_log);
    }
    return grow_nozzles(with_black, 4, growth_log);
}

// A row whose model fits but whose condition fails does not end the search; that is how the WP4525
// gets from its first row to its second. With no match the head keeps its plain layout and the
// result is QF_OK. Resolution, esc_k, weave_mode, single_head and the model flags must be settled
// beforehand.
int epson_class::apply_head_layout()
{
    const int y = page_info.printer_dpi_y;
    const int colour = info_.esc_k == 2;
    // Just the low four bits count: a weave_mode of 16 is no weave, 18 is.
    const int weave = (info_.weave_mode & 15) != 0;
    for (const layout_row &row : layouts) {
        bool model = row.models[0] ? is_model_in(row.models)
                                   : (info_.model_flags & row.model_bits) != 0;
        if (!model)
            continue;
        bool cond = false;
        switch (row.condition) {
        case c_always:
            cond = true;
            break;
        case c_colour:
            cond = colour;
            break;
        case c_weave_colour:
            cond = weave && colour;
            break;
        case c_weave_colour_not_y:
            cond = weave && colour && y != row.value;
            break;
        case c_weave_y_above:
            cond = weave && y > row.value;
            break;
        case c_weave_colour_above:
            cond = weave && colour && y > row.value;
            break;
        case c_single_y_above:
            cond = y > row.value && info_.single_head == 0;
            break;
        case c_weave_colour_or_y:
            cond = weave && (colour || y > row.value);
            break;
        }
        if (!cond)
            continue;
        // The first match is final: if its step fails, the failure is returned and no later row is
        // tried.
        return apply_layout_row(&row);
    }
    return QF_OK;
}

int epson_class::apply_layout_row(const void *row_ptr)
{
    const layout_row &row = *static_cast<const layout_row *>(row_ptr);
    const int y = page_info.printer_dpi_y;
    const int colour = info_.esc_k == 2;
    // Serves the rows that need little beyond their table values. A pitch of 0 or 1 leaves the
    // nozzle rows and pitch_factor alone. multiply_pitch does not scale offsets, so the table must
    // give them in stretched rows.
    auto simple = [&]() {
        info_.nonstandard_layout = 1;
        if (row.interleave)
            info_.color_interleave = 1;
        if (row.pitch > 1)
            multiply_pitch(row.pitch);
        set_offsets(row.offsets, offset_count(row.offsets, 18));
        info_.color_max_offset = (int16_t)row.max_offset;
        if (row.log_text)
            log_layout(row.log_text);
    };
    switch (row.step) {
    case s_none:
        simple();
        return QF_OK;
    case s_reserve:
        simple();
        if (is_model("XP305") || is_model("B1100"))
            info_.reserve_nozzle = 1;
        return QF_OK;
    case s_refuse:
        log_layout(row.log_text);
        return QF_FAILED;
    case s_xp800:
    case s_xp510: {
        // Set ahead of the resolution tests, so that pages which keep the plain layout get their
        // black type too.
        channel_set.black_type = (uint8_t)(info_.black_select == 2 ? 1 : 2);
        if (row.step == s_xp510) {
            if (colour && y > 180) {
                info_.nonstandard_layout = 1;
                multiply_pitch(2);
                const int16_t o[] = {5, 0, 6, 1, 4, (int16_t)(info_.black_select != 2 ? 1 : 0),
                                     7, 0, 8, 0, 9, 1};
                set_offsets(o, 12);
                info_.color_max_offset = 1;
                log_layout("xp510 nonstandard head layout");
            }
            return QF_OK;
        }
        if (colour && y > 360) {
            info_.nonstandard_layout = 1;
            multiply_pitch(4);
            const int16_t o[] = {5, 0, 6, 3, 7, 1, 4, (int16_t)(info_.black_select == 2 ? 2 : 3),
                                 8, 0, 9, 3};
            set_offsets(o, 12);
            info_.color_max_offset = 3;
            log_layout("xp800 nonstandard head layout");
        }
        // This cannot follow the colour case above, where esc_k is 2, so the pitch is multiplied
        // once. Id 21 is added first and stretched with the rest: both black columns then have
        // rows 0, 2, 4, and the offsets 1 and 0 set them one row apart.
        if (info_.esc_k == 1 && info_.black_select == 2 && y > 180) {
            info_.nonstandard_layout = 1;
            info_.twin_heads = 1;
            const int16_t o[] = {4, 1, 21, 0};
            set_offsets(o, 4);
            info_.color_max_offset = 1;
            log_layout("XP800 twin black heads");
            static const uint8_t id21[1] = {21};
            if (grow_nozzles(id21, 1, "XP800 number of nozzles increased from %d to %d"))
                return QF_FAILED;
            multiply_pitch(2);
        }
        return QF_OK;
    }
    case s_twin_t3100:
        info_.nonstandard_layout = 1;
        info_.twin_heads = 1;
        log_layout(row.log_text);
        if (append_twin_groups("sc-t3100 wfc5890 3c mode", "number of nozzles increased from %d to %d"))
            return QF_FAILED;
        multiply_pitch(2);
        set_offsets(row.offsets, offset_count(row.offsets, 18));
        info_.color_max_offset = 1;
        return QF_OK;
    // Works in two stages: offsets for one head first, then, above 300 dpi and with a margin,
    // twin-head offsets on a doubled pitch that replace them. On the WF7710, id 6 goes from 136 to
    // 272 and its partner 25 gets 273, one row further.
    case s_wf76: {
        const int wf7710 = is_model("WF7710");
        info_.nonstandard_layout = 1;
        info_.color_interleave = 1;
        if (colour && wf7710) {
            const int16_t o[] = {4, 272, 5, 272, 6, 136};
            set_offsets(o, 6);
            info_.color_max_offset = 272;
            log_layout("wf7710 nonstandard head layout nozzles=%d", head_.total_nozzles);
        } else if (colour) {
            const int16_t o[] = {4, 0, 5, 273, 6, 136};
            set_offsets(o, 6);
            info_.color_max_offset = 273;
            log_layout("wf7610 nonstandard head layout nozzles=%d", head_.total_nozzles);
        } else {
            const int16_t o[] = {5, 272, 6, 136};
            set_offsets(o, 4);
            info_.color_max_offset = 0;
        }
        const pageinfo &p = page_info;
        // One non-zero margin is enough. A page with all four at zero keeps the first stage even
        // above 300 dpi.
        if (y > 300 && (p.margin_left || p.margin_right || p.margin_top || p.margin_bottom)) {
            info_.twin_heads = 1;
            if (append_twin_groups("wf7610 3c mode", "wf7610 number of nozzles increased from %d to %d"))
                return QF_FAILED;
            multiply_pitch(2);
            if (colour && wf7710) {
                const int16_t o[] = {4, 544, 5, 544, 6, 272, 7, 0, 21, 545, 24, 1, 25, 273, 26, 545};
                set_offsets(o, 16);
                info_.color_max_offset = 545;
                log_layout("wf7710 twin heads");
            } else if (colour) {
                const int16_t o[] = {4, 0, 5, 546, 6, 272, 21, 1, 24, 1, 25, 273, 26, 547};
                set_offsets(o, 14);
                info_.color_max_offset = 547;
                log_layout("wf7610 twin heads");
            } else {
                const int16_t o[] = {4, 0, 21, 1};
                set_offsets(o, 4);
                info_.color_max_offset = 1;
            }
        }
        return QF_OK;
    }
    case s_wp4525_quad:
    case s_wp4525_dual: {
        info_.nonstandard_layout = 1;
        // The extra black columns come with media_param 0 alone; other media still get the pitch
        // and offsets below.
        if (info_.media_param == 0) {
            const int quad = row.step == s_wp4525_quad;
            info_.multi_black = 1;
            info_.multi_black_rows = (uint16_t)(quad ? 4 : 2);
            if (quad)
                log_layout("wp4525 quad black nozzles");
            static const uint8_t three[3] = {21, 22, 23}, two[2] = {22, 23};
            if (grow_nozzles(quad ? three : two, quad ? 3 : 2,
                             "wp4525 number of nozzles increased from %d to %d"))
                return QF_FAILED;
        }
        multiply_pitch(row.pitch);
        set_offsets(row.offsets, offset_count(row.offsets, 18));
        info_.color_max_offset = (int16_t)row.max_offset;
        log_layout(row.log_text);
        return QF_OK;
    }
    case s_group4: {
        info_.nonstandard_layout = 1;
        multiply_pitch(2);
        info_.color_max_offset = 1;
        const int seven = channel_set.numchannels == 7;
        for (const group4_row &g : group4) {
            if (g.models[0] && !is_model_in(g.models))
                continue;
            // The table's offsets go in before the black rule, which may replace the one for id 4:
            // the last row sets it to 1 and seven channels turn it back to 0.
            set_offsets(g.offsets, offset_count(g.offsets, 14));
            switch (g.black_rule) {
            case 1:
                info_.color_offset[4] = (int16_t)(info_.black_select == 2 ? 1 : 0);
                channel_set.black_type = (uint8_t)(info_.black_select == 2 ? 3 : 2);
                break;
            case 2:
                if (seven)
                    info_.color_offset[4] = 1;
                channel_set.black_type = (uint8_t)(seven ? 4 : 3);
                break;
            case 3: {
                // Selection 2 or 3 gives id 4 offset 0 and id 11 offset 1; 4 gives them 1 and 0; 5
                // first gives 1 and 1, then clears both. Other values leave both at 1.
                int sel = info_.black_select;
                channel_set.black_type = (uint8_t)(sel == 2 ? 1 : 2);
                info_.color_offset[4] = (int16_t)(sel == 2 || sel == 3 ? 0 : 1);
                info_.color_offset[11] = (int16_t)(sel == 4 ? 0 : 1);
                if (sel == 5)
                    info_.color_offset[4] = info_.color_offset[11] = 0;
                break;
            }
            case 4:
                if (seven)
                    info_.color_offset[4] = 0;
                channel_set.black_type = (uint8_t)(seven ? 4 : 3);
                break;
            default:
                break;
            }
            log_layout(g.log_text, channel_set.numchannels);
            // This leaves the loop over the sub-rows. Without it the last row, which fits every
            // model, would overwrite the offsets just set.
            break;
        }
        return QF_OK;
    }
    }
    return QF_OK;
}

// The first matching row wins, and a model in no row gets 0 to 4 at the top and 29 to 33 at the
// bottom.
void epson_class::borderless_ranges()
{
    static const uint16_t others[4] = {0, 4, 29, 33};
    const uint16_t *r = others;
    for (const borderless_row &b : borderless) {
        bool model = (b.models[0] && is_model_in(b.models)) ||
                     (b.model_bits && (info_.model_flags & b.model_bits));
        if (model) {
            r = b.range;
            break;
        }
    }
    info_.top_nozzles_first = r[0];
    info_.top_nozzles_last = r[1];
    info_.bottom_nozzles_first = r[2];
    info_.bottom_nozzles_last = r[3];
}
