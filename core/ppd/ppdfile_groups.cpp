// ppdfile_class: the driver's own adjustment options of a PPD file: mirror and duplex
// adjustment, the colour and printer-setting groups, screen printing and DTF printing. Most of
// them are numeric ranges, written by one generator from the range table.
#include <cstring>

#include "ppd/ppdfile_class.h"
#include "driverdata/qffile_class.h"
#include "prefs/prefs_class.h"
#include "support/support.h"

namespace {

// Where the current value of a range option comes from.
enum range_source {
    FROM_ITEM,          // the item's value (0 without a configuration, unless the row says)
    // A stored 6500 gives 65, and the remainder is dropped. The row's fixed value is already in
    // the divided unit.
    FROM_ITEM_HUNDRED,  // the item's value / 100
    FIXED,              // the row's fixed value
    SCREEN_LPI,         // the description's screen ruling / 1000
    // Counts tenths. ScreenLPI moves in steps of 2, which are 20 tenths, so the modulo leaves just
    // what that option dropped: 53700 gives 537, and 537 modulo 20 is 17, shown as 1.7 beside a
    // main value of 52. A different step for ScreenLPI needs a different modulo here.
    SCREEN_LPI_REST,    // (screen ruling / 100) modulo 20
    SCREEN_ANGLE,       // the description's screen angle / 1000
    // Does the same for ScreenAngle, whose step of 5 is 50 tenths: 22500 gives 225 and a rest of
    // 25, shown as 2.5 beside a main value of 20.
    SCREEN_ANGLE_REST   // (screen angle / 100) modulo 50
};

// One range option: values low/middle/high, label numbers low/middle/high, the label keys
// (section "lists", nullptr for none), the choice counts below and above the middle (-1: the
// same), the label text around the number, the decimals (numbers divided by divisor), where the
// current value comes from, and whether the default is the largest choice not above it.
struct range_option {
    // Lookup key for write_range. The PPD keyword is this name with "morv" in front, so a rename
    // changes the option's keyword as well.
    const char *name;
    // low < middle < high must hold. Each half has its own step, so middle need not lie halfway:
    // ScreenLPI runs from 10 over 50 to 150.
    int32_t low, middle, high;
    // The numbers shown to the user, spread evenly between the same three points as the values.
    // Shadows maps -50, 0, 50 to 50, 100, 200, so -10 is shown as 90% and 10 as 120%.
    int32_t label_low, label_middle, label_high;
    const char *key_low, *key_middle, *key_high;
    // Each count includes both ends of its half, so the middle is counted twice and the option
    // gets lower + upper - 1 choices: 6 and 6 make 11. A count of 1 could lead to a division by
    // zero in write_range_option.
    int32_t lower_count, upper_count;
    const char *prefix, *suffix;
    // With divisor 0 the label number is printed as it is. The rows that ask for decimals have a
    // divisor as well.
    int32_t decimals, divisor;
    range_source source;
    int32_t item;       // FROM_ITEM, FROM_ITEM_HUNDRED
    int32_t fixed;      // FIXED, and the value without a configuration for FROM_ITEM*
    bool truncate;
};

// Rows are found by name, so their order here is free. The order in the PPD comes from the
// write_range calls in write_adjustment_groups and write_screen_groups, and a new row needs such a
// call to appear at all.
const range_option range_options[] = {
    {"Shadows", -50, 0, 50, 50, 100, 200, "low", "default", "high", 6, -1, "", "%", 0, 0,
     FROM_ITEM, QFI_SHADOWS, 0, false},
    {"Brightness", -50, 0, 50, 50, 100, 200, "dark", "default", "bright", 11, -1, "", "%", 0, 0,
     FROM_ITEM, QFI_BRIGHTNESS, 0, false},
    {"Contrast", -50, 0, 50, 50, 100, 200, "low", "default", "high", 11, -1, "", "%", 0, 0,
     FROM_ITEM, QFI_CONTRAST, 0, false},
    {"Intensity", -50, 0, 50, 50, 100, 200, "low", "default", "high", 11, -1, "", "%", 0, 0,
     FROM_ITEM, QFI_INKVOLUME, 0, false},
    {"AdjustY", -50, 0, 50, 50, 100, 200, "low", "default", "high", 11, -1, "", "%", 0, 0,
     FROM_ITEM, QFI_ADJUSTY, 0, false},
    {"AdjustM", -50, 0, 50, 50, 100, 200, "low", "default", "high", 11, -1, "", "%", 0, 0,
     FROM_ITEM, QFI_ADJUSTM, 0, false},
    {"AdjustC", -50, 0, 50, 50, 100, 200, "low", "default", "high", 11, -1, "", "%", 0, 0,
     FROM_ITEM, QFI_ADJUSTC, 0, false},
    {"AdjustK", -50, 0, 50, 50, 100, 200, "low", "default", "high", 11, -1, "", "%", 0, 0,
     FROM_ITEM, QFI_ADJUSTK, 0, false},
    {"RefLight", 50, 65, 80, 50, 65, 80, "DTP Standard", "sRGB Default", "", 4, -1, "D", "", 0, 0,
     FROM_ITEM_HUNDRED, QFI_REFLIGHT, 65, false},
    {"GreyToneA", -50, 0, 50, 50, 100, 150, "green", "neutral", "red", 11, -1, "", "", 0, 0,
     FROM_ITEM, QFI_GREYTONEA, 0, false},
    {"GreyToneB", -50, 0, 50, 50, 100, 150, "blue", "neutral", "yellow", 11, -1, "", "", 0, 0,
     FROM_ITEM, QFI_GREYTONEB, 0, false},
    {"Gamut", -50, 0, 50, 50, 100, 200, "min_color_saturation", "default", "max_color_saturation",
     6, -1, "", "%", 0, 0, FROM_ITEM, QFI_GAMUT, 0, false},
    {"UCR", -50, 0, 50, 0, 50, 100, "min_black_usage", "default", "max_black_usage", 6, -1, "",
     "%", 0, 0, FROM_ITEM, QFI_UCR, 0, false},
    {"TAC", -50, 0, 50, 200, 300, 400, "min", "default", "max", 6, -1, "", "%", 0, 0, FROM_ITEM,
     QFI_TAC, 0, false},
    {"BrightC", -50, 0, 50, 0, 50, 100, "min", "default", "max", 6, -1, "", "%", 0, 0, FROM_ITEM,
     QFI_BRIGHTC, 0, false},
    {"BrightM", -50, 0, 50, 0, 50, 100, "min", "default", "max", 6, -1, "", "%", 0, 0, FROM_ITEM,
     QFI_BRIGHTM, 0, false},
    {"BorderlessExpand", 0, 2, 4, 0, 2, 4, "min", "default", "max", 3, -1, "", "%", 0, 0,
     FROM_ITEM, QFI_BORDERLESSEXPAND, 2, false},
    {"ScreenInksaturation", 100, 200, 400, 100, 200, 400, "min", "default", "max", 11, -1, "",
     "%", 0, 0, FIXED, 0, 200, false},
    {"ScreenLPI", 10, 50, 150, 10, 50, 150, nullptr, nullptr, nullptr, 21, 51, "", "", 0, 0,
     SCREEN_LPI, 0, 0, true},
    {"ScreenLPI2", 0, 10, 19, 0, 10, 19, nullptr, nullptr, nullptr, 11, 10, "", "", 1, 10,
     SCREEN_LPI_REST, 0, 0, false},
    {"ScreenAngle", 0, 90, 180, 0, 90, 180, nullptr, nullptr, nullptr, 19, -1, "", "", 0, 0,
     SCREEN_ANGLE, 0, 0, true},
    {"ScreenAngle2", 0, 25, 49, 0, 25, 49, nullptr, nullptr, nullptr, 26, 25, "", "", 1, 10,
     SCREEN_ANGLE_REST, 0, 0, false},
    {"ScreenPrintWidthCorrection", -20, 0, 20, -20, 0, 20, "min", "default", "max", 21, 21, "",
     "%", 2, 20, FIXED, 0, 0, false},
    {"ScreenPrintLengthCorrection", -20, 0, 20, -20, 0, 20, "min", "default", "max", 21, 21, "",
     "%", 2, 20, FIXED, 0, 0, false},
    {"DTFWhiteIntensity", 50, 100, 150, 50, 100, 150, "min", "default", "max", 11, -1, "", "%", 0,
     0, FIXED, 0, 100, false},
    {"DTFBlackIntensity", 20, 60, 100, 20, 60, 100, "min", "default", "max", 9, -1, "", "%", 0, 0,
     FIXED, 0, 60, false},
    {"DTFChoke", -20, 0, 20, -20, 0, 20, "min", "default", "max", 21, 21, "", "mm", 1, 10, FIXED,
     0, 0, false},
    {"DTFThreshold", 225, 240, 255, 225, 240, 255, "min", "", "default", 16, -1, "", "", 0, 0,
     FIXED, 0, 255, false},
};

// A choice of a fixed list option: its number and its label key.
struct fixed_choice {
    int32_t value;
    // May be nullptr only in a list written with number_label set, where the bare number then
    // serves as the label.
    const char *key;
};

// Written with number_label 0, so each row needs a key. The rows appear in the PPD in this order.
const fixed_choice screen_modes[] = {
    {0, "Off"},
    {1, "Single Black"},
    {2, "All Black"},
    {3, "Single Black (pre-halftoned)"},
    {4, "All Black (pre-halftoned)"},
    {5, "Single Black (no halftone)"},
    {6, "All Black (no halftone)"},
};

// Dot shapes 0 to 7; the named ones carry their name after the number.
const fixed_choice screen_shapes[] = {
    {0, "round"}, {1, nullptr}, {2, nullptr}, {3, "elliptical"},
    {4, nullptr}, {5, nullptr}, {6, "line"},  {7, "stochastic"},
};

const fixed_choice drop_sizes[] = {{1, "small"}, {2, "medium"}, {3, "large"}};

const fixed_choice mask_modes[] = {
    {0, "alpha_auto"}, {1, "alpha_white"}, {2, "auto_auto"}, {3, "white_objects"},
    {4, "white_page"},
};

// The number of cartridges the screen and white-ink options can name.
const int cartridge_options = 16;

// A label number: prefix, the number (divided by divisor with decimals places, rounded half
// away from zero, without the locale's decimal separator) and suffix.
void format_number(char *out, size_t size, const range_option &r, int32_t number)
{
    // A divisor without decimals would divide toward zero instead of rounding; no row of the table
    // combines the two.
    if (r.divisor == 0 || r.decimals == 0) {
        int32_t whole = r.divisor ? number / r.divisor : number;
        std::snprintf(out, size, "%s%d%s", r.prefix, whole, r.suffix);
        return;
    }
    // Integer arithmetic, with scale 100 for two decimals. ScreenPrintWidthCorrection has divisor
    // 20, so -7 becomes 700, then (1400 + 20) / 40 = 35, printed as -0.35%.
    int64_t scale = 1;
    for (int i = 0; i < r.decimals; i++)
        scale *= 10;
    int64_t scaled = (int64_t)number * scale;
    // C++ division cuts toward zero, so the rounding works on the absolute value and the sign is
    // kept aside.
    bool negative = scaled < 0;
    if (negative)
        scaled = -scaled;
    int64_t v = (scaled * 2 + r.divisor) / (2 * (int64_t)r.divisor);
    // The sign is printed on its own because v / scale is 0 for a number such as -0.35 and would
    // lose it. A number rounded to zero gets no minus. The padding keeps leading zeros, so a
    // remainder of 5 at scale 100 prints as 05.
    std::snprintf(out, size, "%s%s%lld.%0*lld%s", r.prefix, negative && v ? "-" : "",
                  (long long)(v / scale), (int)r.decimals, (long long)(v % scale), r.suffix);
}

} // namespace

// Writes one table row as a complete option: fetch the current value, snap it to a choice the
// option really has, then write the default and the choices from low to high. The snap is needed
// because a PPD default must name one of the listed choices. row must be a valid index into
// range_options, which write_range sees to.
void ppdfile_class::write_range_option(int row)
{
    const range_option &r = range_options[row];
    const printer_description &d = *desc_;
    char keyword[64];
    std::snprintf(keyword, sizeof(keyword), "morv%s", r.name);
    int32_t current = r.fixed;
    switch (r.source) {
    // Without a configuration the row's fixed value, set above, stays in force, for example 2 for
    // BorderlessExpand.
    case FROM_ITEM:
        if (prefs_)
            current = prefs_->get_item_value(r.item);
        break;
    case FROM_ITEM_HUNDRED:
        if (prefs_)
            current = prefs_->get_item_value(r.item) / 100;
        break;
    case FIXED:
        break;
    case SCREEN_LPI:
        current = d.screen_lpi / 1000;
        break;
    case SCREEN_LPI_REST:
        current = (d.screen_lpi / 100) % 20;
        break;
    case SCREEN_ANGLE:
        current = d.screen_angle / 1000;
        break;
    case SCREEN_ANGLE_REST:
        current = (d.screen_angle / 100) % 50;
        break;
    }
    int32_t lower = r.lower_count;
    int32_t upper = r.upper_count < 0 ? lower : r.upper_count;
    // The half is chosen first because the steps can differ: ScreenInksaturation has 10 below 200
    // and 20 from there on. Rounding example: -23 in Shadows has base -50 and step 10, (27 + 5) /
    // 10 is 3, so the default is -20. Truncating example: 53 in ScreenLPI has base 50 and step 2,
    // 3 / 2 is 1, so the default is 52.
    int32_t base = current < r.middle ? r.low : r.middle;
    // The choices below are computed by multiplying first, the default by this step. Both agree
    // because each half of each row divides evenly by its count - 1, and a new row must keep to
    // that. A span of 50 with a count of 7 would not: the step of 8 leads to 24 where the choice
    // is 25.
    int32_t step = current < r.middle ? (r.middle - r.low) / (lower - 1)
                                      : (r.high - r.middle) / (upper - 1);
    // The ruling and angle options take the largest choice not above the value, so that the
    // second option, which carries the rest, adds up to the value again.
    int32_t def = r.truncate ? base + step * ((current - base) / step)
                             : base + step * ((current - base + step / 2) / step);
    // A value outside the range is carried on in steps and brought back here: -80 in Shadows snaps
    // to -70 and ends as -50, and 60 ends as 50.
    if (def < r.low)
        def = r.low;
    if (def > r.high)
        def = r.high;

    char label[QF_PPD_TEXT];
    option_label(label, keyword);
    open_ui(keyword, label, 15);
    put("*Default%s: %d\n", keyword, def);
    char number[48];
    char key_label[QF_PPD_TEXT];
    struct end_choice {
        int32_t value, label;
        const char *key;
    } ends[3] = {{r.low, r.label_low, r.key_low},
                 {r.middle, r.label_middle, r.key_middle},
                 {r.high, r.label_high, r.key_high}};
    // Each pass writes one of the three fixed points and then the choices up to the next one. The
    // list thus comes out in rising order, and middle is written once although both halves count
    // it.
    for (int part = 0; part < 3; part++) {
        const end_choice &e = ends[part];
        format_number(number, sizeof(number), r, e.label);
        if (e.key) {
            text_into(key_label, e.key, 1, "lists", nullptr);
            // The code part builds a PostScript dictionary and pops it at once, so the operand
            // stack stays as it was. The option's name and value merely stand there as text.
            put("*%s %d/%s %s: \"<</%s(%d)>>pop\"\n", keyword, e.value, number, key_label,
                keyword, e.value);
        } else {
            put("*%s %d/%s: \"<</%s(%d)>>pop\"\n", keyword, e.value, number, keyword, e.value);
        }
        // The high end has no successor; going on would read past the end of ends.
        if (part == 2)
            break;
        // The values between this end and the next.
        const end_choice &next = ends[part + 1];
        int32_t count = part == 0 ? lower : upper;
        // The count includes both ends, so count - 2 choices lie between, and none for a count of
        // 2. In the upper half of Brightness, with count 11, i = 3 gives the value 50 * 3 / 10 =
        // 15 and the label 100 + 100 * 3 / 10 = 130.
        for (int32_t i = 1; i <= count - 2; i++) {
            int32_t value = e.value + (next.value - e.value) * i / (count - 1);
            format_number(number, sizeof(number), r, e.label + (next.label - e.label) * i / (count - 1));
            put("*%s %d/%s: \"<</%s(%d)>>pop\"\n", keyword, value, number, keyword, value);
        }
    }
    put("*CloseUI: *%s\n\n", keyword);
}

// Linear search by name. A name without a row writes nothing and gives no message, so a misspelt
// call just drops the option from the PPD.
void ppdfile_class::write_range(const char *name)
{
    for (size_t i = 0; i < sizeof(range_options) / sizeof(range_options[0]); i++)
        if (std::strcmp(range_options[i].name, name) == 0) {
            write_range_option((int)i);
            return;
        }
}

// Writes a two-way option with 0 listed before 1; section is handed on to the lookup of both
// choice labels. def goes out unchecked, unlike in write_list_option, so it has to be 0 or 1 to
// match a choice.
void ppdfile_class::write_onoff(const char *keyword, int32_t def, const char *off_key,
                                const char *on_key, const char *section)
{
    char label[QF_PPD_TEXT];
    option_label(label, keyword);
    open_ui(keyword, label, 15);
    put("*Default%s: %d\n", keyword, def);
    put("*%s 0/%s: \"<</%s(0)>>pop\"\n", keyword, ppd_text(off_key, 1, section, nullptr), keyword);
    put("*%s 1/%s: \"<</%s(1)>>pop\"\n", keyword, ppd_text(on_key, 1, section, nullptr), keyword);
    close_ui(keyword);
    put("\n");
}

// Writes an option from a fixed_choice array. That type is local to this file, so the list comes
// in as a void pointer and is cast back: a caller must pass such an array with its true length,
// which must be at least 1.
void ppdfile_class::write_list_option(const char *keyword, int32_t def, const void *choices,
                                      int count, int number_label, int empty_line)
{
    const fixed_choice *list = (const fixed_choice *)choices;
    int def_ok = 0;
    for (int i = 0; i < count; i++)
        def_ok |= list[i].value == def;
    // A default that is not in the list is replaced by the first entry, so a screen mode of 9
    // would become 0.
    if (!def_ok)
        def = list[0].value;
    char label[QF_PPD_TEXT];
    option_label(label, keyword);
    open_ui(keyword, label, 15);
    put("*Default%s: %d\n", keyword, def);
    for (int i = 0; i < count; i++) {
        const fixed_choice &c = list[i];
        // Three label forms are possible: the key's text alone, the number followed by the key's
        // text, or the bare number, as for dot shape 1.
        if (!number_label)
            put("*%s %d/%s: \"<</%s(%d)>>pop\"\n", keyword, c.value,
                ppd_text(c.key, 1, "ppdoption", nullptr), keyword, c.value);
        else if (c.key)
            put("*%s %d/%d %s: \"<</%s(%d)>>pop\"\n", keyword, c.value, c.value,
                ppd_text(c.key, 1, "ppdoption", nullptr), keyword, c.value);
        else
            put("*%s %d/%d: \"<</%s(%d)>>pop\"\n", keyword, c.value, c.value, keyword, c.value);
    }
    close_ui(keyword);
    if (empty_line)
        put("\n");
}

// Writes the colour spaces of the description as choices keyed by their id. With all set to 0 the
// option stays but shrinks to its default choice; morvColorspace is written so when PPD_COLOUR is
// off. An empty list writes no option.
void ppdfile_class::write_colour_spaces(const char *keyword, const desc_colorspace *spaces,
                                        int count, int32_t def, int all)
{
    if (count <= 0)
        return;
    if (count > QF_DESC_MAX_COLORSPACES)
        count = QF_DESC_MAX_COLORSPACES;
    // Holds an index rather than an id, so a repeated id still leaves a single choice when all is
    // 0. The search stops at the first match.
    int found = -1;
    for (int i = 0; i < count && found < 0; i++)
        if (spaces[i].id == def)
            found = i;
    if (found < 0) {
        // The default must be a choice: the first colour space stands in.
        found = 0;
        def = spaces[0].id;
    }
    char label[QF_PPD_TEXT];
    option_label(label, keyword);
    open_ui(keyword, label, 15);
    put("*Default%s: %d\n", keyword, def);
    for (int i = 0; i < count; i++) {
        if (!all && i != found)
            continue;
        put("*%s %d/%s: \"<</%s(%d)>>pop\"\n", keyword, spaces[i].id,
            ppd_text(spaces[i].name, 1, "colorspace", nullptr), keyword, spaces[i].id);
    }
    close_ui(keyword);
    put("\n");
}

// Intents are handled as numbers, but the PPD carries their names from intent_name as keywords.
// Without PPD_COLOUR the range is the current intent alone; with it, 0 to 7 on a colour printer
// and 0 to 1 otherwise.
void ppdfile_class::write_intent()
{
    const printer_description &d = *desc_;
    int32_t def = prefs_ ? prefs_->get_item_value(QFI_INTENT) : 1;
    int32_t first = def, last = def;
    if (flags_[PPD_COLOUR]) {
        first = 0;
        last = d.colour_printer ? 7 : 1;
    }
    // A configured intent can lie outside the range: 4 becomes 1 when PPD_COLOUR is set but the
    // printer is not a colour printer.
    if (def < first || def > last)
        def = 1 <= last ? 1 : first;
    char label[QF_PPD_TEXT];
    option_label(label, "morvIntent");
    open_ui("morvIntent", label, 15);
    put("*DefaultmorvIntent: %s\n", qffile_class::intent_name(def));
    for (int32_t i = first; i <= last; i++) {
        const char *keyword = qffile_class::intent_name(i);
        // A number without a name would give a choice without a keyword, so it is left out.
        if (!*keyword)
            continue;
        put("*morvIntent %s/%s: \"<</morvIntent(%s)>>pop\"\n", keyword,
            ppd_text(keyword, 1, "intent", nullptr), keyword);
    }
    close_ui("morvIntent");
    put("\n");
}

// Writes one switch per cartridge, each enabled by default. The keyword is numbered by position,
// not by channel id, while the label carries the channel name: the third id of the screen list
// becomes morvScreenCartridge2. Reordering the ids therefore changes what a keyword refers to.
void ppdfile_class::write_cartridge_switches(const char *prefix, const char *label_key,
                                             const int32_t *ids, int count)
{
    // Entries past the sixteenth get no switch, so the keyword numbers stay within 0 to 15.
    if (count > cartridge_options)
        count = cartridge_options;
    for (int i = 0; i < count; i++) {
        char keyword[64];
        std::snprintf(keyword, sizeof(keyword), "%s%d", prefix, i);
        char label[2 * QF_PPD_TEXT];
        char name_label[QF_PPD_TEXT];
        option_label(name_label, label_key);
        std::snprintf(label, sizeof(label), "%s %s", name_label, qffile_class::channel_name(ids[i]));
        // Limits the joined label to 63 bytes, however long its two parts are.
        label[63] = 0;
        open_ui(keyword, label, 15);
        put("*Default%s: %d\n", keyword, 1);
        put("*%s 1/%s: \"<</%s(1)>>pop\"\n", keyword, ppd_text("Enabled", 1, "ppdoption", nullptr),
            keyword);
        put("*%s 0/%s: \"<</%s(0)>>pop\"\n", keyword, ppd_text("Disabled", 1, "ppdoption", nullptr),
            keyword);
        close_ui(keyword);
        put("\n");
    }
}

// Writes mirror and duplex adjustment ahead of the three groups. Each group is closed under its
// own name before the next one opens, whatever the flags say, so ColorAdvanced can come out empty.
// label is shared and must be refilled before each OpenGroup line.
void ppdfile_class::write_adjustment_groups()
{
    const printer_description &d = *desc_;
    char label[QF_PPD_TEXT];
    write_onoff("morvMirror", prefs_ ? prefs_->get_item_value(QFI_MIRROR) : 0, "Off", "On",
                "setting");
    write_onoff("morvDuplexAdjust", prefs_ ? prefs_->get_item_value(QFI_DUPLEXADJUST) : 0,
                "original_position", "shift_position", "duplexadjust");

    option_label(label, "Color");
    put("*OpenGroup: Color/%s\n\n", label);
    // Without a configuration the ids 5 and, for CMYK, 0 are looked for; write_colour_spaces falls
    // back to the first entry if the description lacks them.
    write_colour_spaces("morvColorspace", d.rgb, d.rgb_count,
                        prefs_ ? prefs_->get_item_id(QFI_COLORSPACE) : 5, flags_[PPD_COLOUR]);
    if (flags_[PPD_COLOUR])
        write_colour_spaces("morvCMYKspace", d.cmyk, d.cmyk_count,
                            prefs_ ? prefs_->get_item_id(QFI_CMYKSPACE) : 0, 1);
    write_intent();
    if (flags_[PPD_COLOUR]) {
        write_range("Shadows");
        put("\n");
    }
    if (flags_[PPD_BRIGHTNESS]) {
        write_range("Brightness");
        write_range("Contrast");
        write_range("Intensity");
    }
    put("\n*CloseGroup: Color\n\n");

    option_label(label, "ColorAdvanced");
    put("*OpenGroup: ColorAdvanced/%s\n\n", label);
    if (flags_[PPD_INK_ADJUST]) {
        for (const char *name : {"AdjustY", "AdjustM", "AdjustC", "AdjustK"})
            write_range(name);
        put("\n");
    }
    if (flags_[PPD_COLOUR])
        for (const char *name : {"RefLight", "GreyToneA", "GreyToneB", "Gamut"})
            write_range(name);
    if (flags_[PPD_INK])
        for (const char *name : {"UCR", "TAC", "BrightC", "BrightM"})
            write_range(name);
    put("*CloseGroup: ColorAdvanced\n\n");

    option_label(label, "PrinterSettings");
    put("*OpenGroup: PrinterSettings/%s\n\n", label);
    write_duplex_advanced();
    write_range("BorderlessExpand");
    put("\n");
    if (flags_[PPD_SETTINGS])
        write_settings();
    put("*CloseGroup: PrinterSettings\n\n");
}

// Offers the duplex adjustments of the description under their names. The first entry is the
// default, and a configured id replaces it only when it is in the list. A description without
// entries gets no option.
void ppdfile_class::write_duplex_advanced()
{
    const printer_description &d = *desc_;
    int count = d.duplex_adjust_count < QF_DESC_MAX_DUPLEX_ADJUST ? d.duplex_adjust_count
                                                                  : QF_DESC_MAX_DUPLEX_ADJUST;
    if (count <= 0)
        return;
    int32_t def = d.duplex_adjust[0].id;
    if (prefs_) {
        int32_t wanted = prefs_->get_item_id(QFI_DUPLEXADVANCED);
        for (int i = 0; i < count; i++)
            if (d.duplex_adjust[i].id == wanted)
                def = wanted;
    }
    char label[QF_PPD_TEXT];
    option_label(label, "morvDuplexadvanced");
    open_ui("morvDuplexadvanced", label, 15);
    put("*DefaultmorvDuplexadvanced: %s\n", qffile_class::duplex_adjust_name(def));
    for (int i = 0; i < count; i++) {
        const char *keyword = qffile_class::duplex_adjust_name(d.duplex_adjust[i].id);
        if (!*keyword)
            continue;
        put("*morvDuplexadvanced %s/%s: \"<</morvDuplexadvanced(%s)>>pop\"\n", keyword,
            ppd_text(keyword, 1, "duplex", nullptr), keyword);
    }
    close_ui("morvDuplexadvanced");
    put("\n");
}

// Writes the printer's own settings, with names and choice texts taken from the description. The
// default is the first choice unless the configured value is among the choices.
void ppdfile_class::write_settings()
{
    const printer_description &d = *desc_;
    int count = d.setting_count < QF_DESC_MAX_SETTINGS ? d.setting_count : QF_DESC_MAX_SETTINGS;
    for (int s = 0; s < count; s++) {
        const desc_setting &setting = d.settings[s];
        int choices = setting.choice_count < QF_DESC_MAX_CHOICES ? setting.choice_count
                                                                 : QF_DESC_MAX_CHOICES;
        // The index must give a letter within the allowed settings, and choices[0] below needs at
        // least one choice. A setting that fails either test is skipped, and the loop goes on with
        // the next.
        if (setting.letter_index < 0 || setting.letter_index >= QF_DESC_MAX_SETTINGS ||
            choices <= 0)
            continue;
        // Index 0 gives morvSettingA, index 2 gives morvSettingC.
        char letter = (char)('A' + setting.letter_index);
        int32_t def = setting.choices[0].value;
        if (prefs_) {
            int32_t wanted = prefs_->get_item_id(QFI_SETTING_A + s);
            for (int c = 0; c < choices; c++)
                if (setting.choices[c].value == wanted)
                    def = wanted;
        }
        char keyword[32];
        std::snprintf(keyword, sizeof(keyword), "morvSetting%c", letter);
        char label[QF_PPD_TEXT];
        text_into(label, setting.name, 1, "setting", nullptr);
        open_ui(keyword, label, 15);
        put("*Default%s: %d\n", keyword, def);
        for (int c = 0; c < choices; c++)
            put("*%s %d/%s: \"<</%s(%d)>>pop\"\n", keyword, setting.choices[c].value,
                ppd_text(setting.choices[c].text, 1, "setting", nullptr), keyword,
                setting.choices[c].value);
        close_ui(keyword);
        put("\n");
    }
}

// Writes two independent groups, each as a whole or not at all. Their defaults come from the
// description, the range table or constants; only morvDTFWhiteOnTop asks the configuration.
void ppdfile_class::write_screen_groups()
{
    const printer_description &d = *desc_;
    char label[QF_PPD_TEXT];
    if (flags_[PPD_SCREEN]) {
        option_label(label, "Screenprinting");
        put("*OpenGroup: Screenprinting/%s\n\n", label);
        write_list_option("morvScreenmode", d.screen_mode, screen_modes,
                          (int)(sizeof(screen_modes) / sizeof(screen_modes[0])), 0, 1);
        for (const char *name :
             {"ScreenInksaturation", "ScreenLPI", "ScreenLPI2", "ScreenAngle", "ScreenAngle2"})
            write_range(name);
        write_list_option("morvScreenShape", d.screen_shape, screen_shapes,
                          (int)(sizeof(screen_shapes) / sizeof(screen_shapes[0])), 1, 1);
        int channels = d.channel_count < QF_DESC_MAX_CHANNELS ? d.channel_count
                                                              : QF_DESC_MAX_CHANNELS;
        write_cartridge_switches("morvScreenCartridge", "Allblack Cartridge", d.channel_ids,
                                 channels);
        // The option reader knows the drop size as "ScreenInkdropSize".
        if (d.max_ink_levels > 2)
            write_list_option("morvScreenInkdropSize", 1, drop_sizes,
                              (int)(sizeof(drop_sizes) / sizeof(drop_sizes[0])), 1, 0);
        write_range("ScreenPrintWidthCorrection");
        write_range("ScreenPrintLengthCorrection");
        put("*CloseGroup: Screenprinting\n\n");
    }
    // The flag alone does not bring the group: the description must have dtf set too.
    if (flags_[PPD_DTF] && d.dtf) {
        option_label(label, "DTFPrinting");
        put("*OpenGroup: DTFPrinting/%s\n\n", label);
        write_range("DTFWhiteIntensity");
        write_range("DTFBlackIntensity");
        write_range("DTFChoke");
        write_list_option("morvDTFMaskMode", 0, mask_modes,
                          (int)(sizeof(mask_modes) / sizeof(mask_modes[0])), 0, 1);
        // Here the default is the upper end: 255 lies in the half that starts at 240 with step 1,
        // and so stays 255.
        write_range("DTFThreshold");
        int whites = d.dtf_channel_count < QF_DESC_MAX_CHANNELS ? d.dtf_channel_count
                                                                : QF_DESC_MAX_CHANNELS;
        write_cartridge_switches("morvDTFWhiteCartridge", "morvDTFWhiteCartridge",
                                 d.dtf_channel_ids, whites);
        int32_t on_top = prefs_ ? prefs_->get_item_value(QFI_DTFWHITEONTOP) : 1;
        char on_label[QF_PPD_TEXT];
        option_label(on_label, "morvDTFWhiteOnTop");
        open_ui("morvDTFWhiteOnTop", on_label, 15);
        // Any nonzero value counts as 1, so the default matches one of the two choices below.
        put("*DefaultmorvDTFWhiteOnTop: %d\n", on_top ? 1 : 0);
        put("*morvDTFWhiteOnTop 1/%s: \"<</morvDTFWhiteOnTop(1)>>pop\"\n",
            ppd_text("On", 1, "setting", nullptr));
        put("*morvDTFWhiteOnTop 0/%s: \"<</morvDTFWhiteOnTop(0)>>pop\"\n",
            ppd_text("Off", 1, "setting", nullptr));
        close_ui("morvDTFWhiteOnTop");
        put("\n");
        put("*CloseGroup: DTFPrinting\n\n");
    }
}
