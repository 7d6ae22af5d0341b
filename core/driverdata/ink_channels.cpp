// The ink channel vocabulary of the driver: channel ids with their codes and names, the ink
// letters of a "Channels" list, and the channel formats (ink sets) of print modes and tables.
#include "driverdata/ink_channels.h"

#include <cctype>

#include "support/support.h"

namespace ink_channels {

namespace {

// Translates between ink channel ids, codes and names, and picks the channel format that suits a
// list of inks. ink_of_entry turns one list entry into an id, and arrays of such ids are what
// curves_format and table_format take. Both walk a constant table from the top with all_present
// and copy out the first row that fits, so row order is part of the logic. The print mode search
// wants an exact entry count, while the table search accepts a set of counts and can settle for
// fewer channels than there are inks.
struct channel_row {
    const char *code;
    const char *name;
};

// The position of a row is its channel id, so the rows must keep the order of the enum: light_cyan
// is 8 and row 8 is "c2". A new id needs its row at the same place and a larger id_count.
const channel_row channels[id_count] = {
    {"r", "Red"},           {"g", "Green"},         {"b", "Blue"},
    {"w", "White"},         {"k", "Black"},         {"c", "Cyan"},
    {"m", "Magenta"},       {"y", "Yellow"},        {"c2", "LightCyan"},
    {"m2", "LightMagenta"}, {"y2", "LightYellow"},  {"k2", "Grey"},
    {"k3", "LightGrey"},    {"k4", "LightLightGrey"}, {"o", "Orange"},
    {"-", "Empty"},         {"x", "Optimizer"},     {"b2", "LightBlue"},
    {"k1", "Photo Black"},  {"k0", "Matte Black"},
};

// Ids written short in the format tables below.
const int32_t K = black, C = cyan, M = magenta, Y = yellow, K2 = grey, K3 = light_grey,
              K4 = light_light_grey, C2 = light_cyan, M2 = light_magenta, Y2 = light_yellow,
              R = red, G = green, B = blue, B2 = light_blue, W = white, O = orange,
              X = optimizer;

// One row of the print mode formats: the inks required and the channel order, with the
// light inks marked.
struct curves_row {
    int32_t format;
    // Must equal the caller's entry count; it is also the number of channels copied from order.
    int n;
    int32_t inks[12];     // required inks, -1 ends the list
    // Output order, which may differ from the order in inks: format 8 requires C2, M2, K2 but puts
    // K2 before C2 and M2.
    int32_t order[12];
    uint32_t light;       // bit i: channel i is a light ink
};

// The light mask refers to positions in order, not to channel ids. In format 8, 0x70 sets bits 4,
// 5 and 6, which are K2, C2 and M2. Reordering a row's channels means recomputing its mask.
const curves_row curves_rows[] = {
    {0, 1, {K, -1}, {K}, 0},
    {2, 3, {C, M, Y, -1}, {C, M, Y}, 0},
    {3, 4, {K, C, M, Y, -1}, {K, C, M, Y}, 0},
    {16, 5, {K, C, M, Y, K3, -1}, {K, C, M, Y, K3}, 0x10},
    {25, 5, {K, C, M, Y, B2, -1}, {K, C, M, Y, B2}, 0x10},
    {26, 6, {K, C, M, Y, K3, R, -1}, {K, C, M, Y, K3, R}, 0x10},
    {29, 6, {K, C, M, Y, K2, K3, -1}, {K, C, M, Y, K2, K3}, 0x30},
    {30, 7, {K, C, M, Y, K2, K3, K4, -1}, {K, C, M, Y, K2, K3, K4}, 0x70},
    {11, 6, {K, C, M, Y, R, B, -1}, {K, C, M, Y, R, B}, 0},
    {12, 7, {K, C, M, Y, R, B, W, -1}, {K, C, M, Y, R, B, W}, 0},
    {17, 6, {K, C, M, Y, R, O, -1}, {K, C, M, Y, R, O}, 0},
    {18, 7, {K, C, M, Y, R, O, W, -1}, {K, C, M, Y, R, O, W}, 0},
    {8, 7, {K, C, M, Y, C2, M2, K2, -1}, {K, C, M, Y, K2, C2, M2}, 0x70},
    {14, 7, {K, C, M, Y, C2, M2, K3, -1}, {K, C, M, Y, C2, M2, K3}, 0x70},
    {13, 8, {K, C, M, Y, C2, M2, K2, K3, -1}, {K, C, M, Y, K2, C2, M2, K3}, 0xF0},
    {22, 9, {K, C, M, Y, C2, M2, K2, K3, K4, -1}, {K, C, M, Y, K2, C2, M2, K3, K4}, 0x1F0},
    {27, 9, {K, C, M, Y, C2, M2, K2, K3, B, -1}, {K, C, M, Y, K2, C2, M2, K3, B}, 0xF0},
    {31, 9, {K, C, M, Y, C2, M2, K3, O, G, -1}, {K, C, M, Y, C2, M2, K3, O, G}, 0x70},
    {32, 10, {K, C, M, Y, C2, M2, K3, O, G, B, -1}, {K, C, M, Y, C2, M2, K3, O, G, B}, 0x70},
    {19, 10, {K, C, M, Y, C2, M2, K2, K3, O, G, -1}, {K, C, M, Y, K2, C2, M2, K3, O, G}, 0xF0},
    {6, 8, {K, C, M, Y, C2, M2, K2, Y2, -1}, {K, C, M, Y, K2, C2, M2, Y2}, 0xF0},
    {4, 6, {K, C, M, Y, C2, M2, -1}, {K, C, M, Y, C2, M2}, 0x30},
    {5, 7, {K, C, M, Y, C2, M2, Y2, -1}, {K, C, M, Y, C2, M2, Y2}, 0x70},
    {9, 7, {K, C, M, Y, C2, M2, R, -1}, {K, C, M, Y, C2, M2, R}, 0x30},
    {10, 8, {K, C, M, Y, C2, M2, R, G, -1}, {K, C, M, Y, C2, M2, R, G}, 0x30},
    {15, 9, {K, C, M, Y, C2, M2, K3, R, G, -1}, {K, C, M, Y, C2, M2, K3, R, G}, 0x70},
    {20, 9, {K, C, M, Y, C2, M2, K3, R, W, -1}, {K, C, M, Y, C2, M2, K3, R, W}, 0x70},
    {21, 10, {K, C, M, Y, C2, M2, K3, R, W, X, -1}, {K, C, M, Y, C2, M2, K3, R, W, X}, 0x70},
    {23, 11, {K, C, M, Y, C2, M2, K3, K4, R, W, -1},
     {K, C, M, Y, K2, C2, M2, K3, K4, R, W}, 0x1F0},
    {24, 12, {K, C, M, Y, C2, M2, K3, K4, R, W, X, -1},
     {K, C, M, Y, K2, C2, M2, K3, K4, R, W, X}, 0x1F0},
};

// One row of the colour match table formats: the entry counts it takes (bit n), the inks
// required, inks that must be absent, and the table channels.
struct table_row {
    // A set of accepted entry counts, so one row can serve several list lengths.
    uint32_t counts;
    int32_t inks[10];     // -1 ends the list
    int32_t absent;       // -1 none
    int32_t format;
    int count;
    int32_t order[9];
};

constexpr uint32_t n_bit(int n) { return 1u << n; }
// Sets the bits a to b, both included: n_range(9, 12) is 0x1E00. An empty range gives 0.
constexpr uint32_t n_range(int a, int b) { return a > b ? 0 : n_bit(a) | n_range(a + 1, b); }

// Narrow rows stand before the broad ones at the end, which would otherwise take their lists.
// Eight inks K, C, M, Y, C2, M2, K3, R fit no narrow row and fall to format 4 with six channels;
// K, C, M, Y, R, B falls to format 3 with four.
const table_row table_rows[] = {
    {n_bit(1), {K, -1}, -1, 0, 1, {K}},
    {n_bit(3), {R, G, B, -1}, -1, 1, 3, {R, G, B}},
    {n_bit(3), {C, M, Y, -1}, -1, 2, 3, {C, M, Y}},
    {n_bit(4), {K, C, M, Y, -1}, -1, 3, 4, {K, C, M, Y}},
    {n_bit(5), {K, C, M, Y, K3, -1}, -1, 16, 5, {K, C, M, Y, K3}},
    {n_bit(5), {K, C, M, Y, B2, -1}, -1, 25, 5, {K, C, M, Y, B2}},
    {n_bit(6), {K, C, M, Y, R, K3, -1}, -1, 16, 5, {K, C, M, Y, K3}},
    {n_bit(6), {K, C, M, Y, K2, K3, -1}, -1, 29, 6, {K, C, M, Y, K2, K3}},
    {n_bit(6), {K, C, M, Y, C2, M2, -1}, -1, 4, 6, {K, C, M, Y, C2, M2}},
    {n_bit(7), {K, C, M, Y, K2, K3, K4, -1}, -1, 30, 7, {K, C, M, Y, K2, K3, K4}},
    {n_bit(7), {K, C, M, Y, C2, M2, Y2, -1}, -1, 5, 7, {K, C, M, Y, C2, M2, Y2}},
    {n_bit(7), {K, C, M, Y, C2, M2, K2, -1}, -1, 8, 7, {K, C, M, Y, K2, C2, M2}},
    {n_bit(7) | n_bit(9) | n_bit(10), {K, C, M, Y, C2, M2, K3, -1}, K2, 14, 7,
     {K, C, M, Y, C2, M2, K3}},
    {n_range(9, 12), {K, C, M, Y, C2, M2, K2, K3, K4, -1}, -1, 22, 9,
     {K, C, M, Y, K2, C2, M2, K3, K4}},
    {n_bit(8) | n_bit(10), {K, C, M, Y, C2, M2, K2, K3, -1}, -1, 13, 8,
     {K, C, M, Y, K2, C2, M2, K3}},
    {n_range(7, 12), {K, C, M, Y, C2, M2, -1}, -1, 4, 6, {K, C, M, Y, C2, M2}},
    {n_range(5, 12), {K, C, M, Y, -1}, -1, 3, 4, {K, C, M, Y}},
};

// True when every ink of the list (ended by -1) is among the n inks.
bool all_present(const int32_t *required, int max, const int32_t *inks, int n)
{
    // Stops at -1 or after max entries, so a list without an end mark works when max is its
    // length. Extra inks are ignored, and an empty list counts as present.
    for (int i = 0; i < max && required[i] >= 0; i++) {
        bool found = false;
        for (int j = 0; j < n && !found; j++)
            found = inks[j] == required[i];
        if (!found)
            return false;
    }
    return true;
}

} // namespace

const char *name(int32_t id)
{
    // The range check lets callers pass -1, the result of ink_of_entry for an unknown entry.
    return id >= 0 && id < id_count ? channels[id].name : "Unknown";
}

const char *code(int32_t id)
{
    return id >= 0 && id < id_count ? channels[id].code : "";
}

int32_t id_of_code(const char *text)
{
    // White is also the answer for null and unknown codes, so a caller cannot tell those from a
    // real "w".
    if (!text)
        return white;
    for (int32_t id = 0; id < id_count; id++)
        if (support::stricmp(text, channels[id].code) == 0)
            return id;
    return white;
}

int32_t ink_of_entry(const char *entry)
{
    if (!entry || !entry[0])
        return -1;
    // The cast keeps toupper defined for characters with a negative char value.
    char first = (char)std::toupper((unsigned char)entry[0]);
    char second = entry[1];
    // entry[2] is read only when entry[1] is not the terminator, so a one-letter entry is never
    // read past its end.
    if (second && entry[2])
        return -1;
    // The letters with the light variants they allow.
    static const struct {
        char letter;
        int32_t plain, light2, light3, light4;
    } letters[] = {
        {'B', blue, light_blue, -1, -1},  {'C', cyan, light_cyan, -1, -1},
        {'G', green, -1, -1, -1},         {'K', black, grey, light_grey, light_light_grey},
        {'M', magenta, light_magenta, -1, -1}, {'O', orange, -1, -1, -1},
        {'R', red, -1, -1, -1},           {'W', white, -1, -1, -1},
        {'X', optimizer, -1, -1, -1},     {'Y', yellow, light_yellow, -1, -1},
    };
    // "k2" gives grey (11), while "C3" gives -1 because cyan has no third variant. "K1" also gives
    // -1 here, although id_of_code knows that code.
    for (const auto &l : letters) {
        if (l.letter != first)
            continue;
        switch (second) {
        case 0: return l.plain;
        case '2': return l.light2;
        case '3': return l.light3;
        case '4': return l.light4;
        default: return -1;
        }
    }
    return -1;
}

int curves_format(const int32_t *inks, int n, int32_t *format, int32_t order[12],
                  uint32_t *light_mask)
{
    for (const curves_row &row : curves_rows) {
        // Four inks K, C, M, Y give format 3; the same four with a fifth entry that completes no
        // five-ink row fail, as there is no fallback here.
        if (row.n != n || !all_present(row.inks, 12, inks, n))
            continue;
        *format = row.format;
        for (int i = 0; i < n; i++)
            order[i] = row.order[i];
        *light_mask = row.light;
        return QF_OK;
    }
    // The outputs are untouched on failure.
    return QF_FAILED;
}

int table_format(const int32_t *inks, int n, int32_t *format, int32_t *count,
                 int32_t order[12])
{
    // Keeps the shift in n_bit within its defined range. A count of 0 passes but fits no row.
    if (n < 0 || n > 12)
        return QF_FAILED;
    for (const table_row &row : table_rows) {
        if (!(row.counts & n_bit(n)) || !all_present(row.inks, 10, inks, n))
            continue;
        // The test for -1 must come first: all_present would see -1 as an empty list, return true
        // and drop the row. With K2 present, format 14 is skipped so that 22 or 13 can match.
        if (row.absent >= 0 && all_present(&row.absent, 1, inks, n))
            continue;
        *format = row.format;
        *count = row.count;
        // count can be less than n, so callers must use *count, not their own n, to read order.
        for (int i = 0; i < row.count; i++)
            order[i] = row.order[i];
        return QF_OK;
    }
    return QF_FAILED;
}

} // namespace ink_channels
