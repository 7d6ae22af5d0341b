// The ink channel vocabulary of the driver: channel ids with their codes and names, the ink
// letters of a "Channels" list, and the channel formats (ink sets) of print modes and tables.
#ifndef QF_DRIVERDATA_INK_CHANNELS_H
#define QF_DRIVERDATA_INK_CHANNELS_H

#include <cstdint>

namespace ink_channels {

// Channel ids.
enum : int32_t {
    red = 0, green = 1, blue = 2, white = 3, black = 4, cyan = 5, magenta = 6, yellow = 7,
    light_cyan = 8, light_magenta = 9, light_yellow = 10, grey = 11, light_grey = 12,
    light_light_grey = 13, orange = 14, empty = 15, optimizer = 16, light_blue = 17,
    photo_black = 18, matte_black = 19,
};

// Number of channel ids (0 to 19).
const int id_count = 20;

// The name of a channel id ("Unknown" outside the table).
const char *name(int32_t id);

// The code of a channel id as used in item names ("k", "c2", ...; "" outside the table).
const char *code(int32_t id);

// The channel id of a code, ignoring case: a letter, a letter and "2", or "k0", "k1", "k3",
// "k4"; anything else gives white (3).
int32_t id_of_code(const char *code);

// The channel id of one entry of a "Channels" list (B, C, G, K, M, O, R, W, X, Y, with "2"
// after B, C, K, M, Y for the light variant and "3" or "4" after K), or -1 for an entry that
// names no ink.
int32_t ink_of_entry(const char *entry);

// A print mode's channel format from the inks of its "Channels" list: the first row whose
// inks are all present and whose entry count is n gives the format, the channel order and
// the light marks. 0 with *format, order[0..n-1] and *light_mask (bit i: channel i is a light
// ink) set; -999 when no row fits.
int curves_format(const int32_t *inks, int n, int32_t *format, int32_t order[12],
                  uint32_t *light_mask);

// A colour match table's channel format from the inks of its "Channels" list: 0 with
// *format, *count and order[0..count-1] set; -999 when no row fits.
int table_format(const int32_t *inks, int n, int32_t *format, int32_t *count,
                 int32_t order[12]);

} // namespace ink_channels

#endif
