// The table of cartridge (ink) colours: the colour id of an ink channel with its short code, its
// picture name and its display name; shared by the PPD writer and the composer's dialogs.
#ifndef QF_PREFS_CARTRIDGE_COLORS_H
#define QF_PREFS_CARTRIDGE_COLORS_H

#include <cstdint>

struct cartridge_color {
    int32_t id;
    const char *code;
    const char *icon; // the picture ":/img/<icon>.png" of the composer
    const char *name;
};

// Id of the row that ends the table.
constexpr int32_t cartridge_color_end = 32767;

// The rows in id order, ended by the row of id 32767 (code "X", "Last Color"). Codes and
// pictures repeat where printer descriptions already rely on them ("G" for green and grey).
extern const cartridge_color cartridge_colors[];

// The row of a colour id, null when the table has none (the end row is never found).
const cartridge_color *find_cartridge_color(int32_t id);

#endif
