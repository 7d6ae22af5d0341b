// The layout presets of the layout wizard: eight entries that live for the whole program (the
// values last used on the size page, five presets with buttons, a sixth without, and the
// thumbnail page), the built-in contents they start from, and the rule for preset names.
#ifndef QF_COMPOSER_MAINWINDOW_LAYOUT_PRESETS_H
#define QF_COMPOSER_MAINWINDOW_LAYOUT_PRESETS_H

#include <QString>
#include <cstdint>

class QObject;
class QValidator;

// One layout preset; lengths in 1/1000 inch.
struct layoutPreset {
    int32_t width = 0;     // picture width; the columns in the thumbnail entry
    int32_t height = 0;
    int32_t margins = 0;   // margin around the picture
    bool crop = false;     // "crop to fit"; in the thumbnail entry: the size page was shown last
    bool rotate = false;   // "rotate to fit"
    QString name;          // shown on the preset's button; empty: the button keeps its text
};

// Entries of the table.
constexpr int layout_preset_count = 8;
constexpr int layout_preset_last_size = 0;    // the values last used on the size page
constexpr int layout_preset_thumbnails = 7;   // the thumbnail page

// The table the wizard and the window settings work on.
extern layoutPreset layoutPresets[layout_preset_count];

// The built-in contents of entry n (0 to 7).
layoutPreset builtin_layout_preset(int n);
// Puts the built-in contents back into every entry.
void reset_layout_presets();

// The characters a preset name may hold.
extern const char preset_name_pattern[];
// A validator that admits only names of those characters, owned by parent.
QValidator *make_preset_name_validator(QObject *parent);

#endif
