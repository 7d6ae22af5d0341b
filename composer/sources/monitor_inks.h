// The inks the print monitor's level bars know: short name, colour and the name shown in a
// bar's tooltip, by ink id and colour id.
#ifndef QF_COMPOSER_SOURCES_MONITOR_INKS_H
#define QF_COMPOSER_SOURCES_MONITOR_INKS_H

#include <cstdint>

// One ink of a printer: the id the printer-status daemon reports, with its colour.
struct monitor_ink {
    int32_t id;
    const char *short_name;   // follows "Ink_" in an ink's key
    int32_t colour_id;        // row of ink_colours
    uint16_t red, green, blue; // 16 bits per channel; a bar paints the high bytes
};

// One colour of the tooltips: the key and the English name (translated in "inkframe").
struct ink_colour {
    int32_t colour_id;
    const char *key;
    const char *name;
};

#define MONITOR_INK_COUNT 19

extern const monitor_ink monitor_inks[MONITOR_INK_COUNT];
extern const ink_colour ink_colours[MONITOR_INK_COUNT];

// The row of monitor_inks for an ink id, or none.
const monitor_ink *monitor_ink_by_id(int32_t id);
// The English name of a colour id, or none.
const char *ink_colour_name(int32_t colour_id);
// The ink id whose short name follows "Ink_" in text: -1 for no text, text that does not
// begin with "Ink_", or a name no ink has.
int32_t ink_id_from_name(const char *text);

#endif
