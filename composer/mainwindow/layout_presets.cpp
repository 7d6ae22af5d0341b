// The layout preset table with its built-in contents, and the validator of preset names.
#include "mainwindow/layout_presets.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

// The built-in table: 9 x 13 cm, 10 x 15 cm, 4 x 6 in and 5 x 7 in with their buttons, a
// square inch, an empty sixth entry, and three thumbnail columns with a quarter-inch margin.
struct builtin_row {
    int32_t width, height, margins;
    bool crop, rotate;
    const char *name;
};
const builtin_row builtin_rows[layout_preset_count] = {
    {3543, 5118, 0, false, false, ""},
    {3543, 5118, 0, true, true, "9 x 13 cm"},
    {3938, 5907, 0, true, true, "10 x 15 cm"},
    {4000, 6000, 0, true, true, "4 x 6 in"},
    {5000, 7000, 0, true, true, "5 x 7 in"},
    {1000, 1000, 0, false, false, ""},
    {0, 0, 0, false, false, ""},
    {3, 0, 250, true, false, ""},
};

} // namespace

layoutPreset layoutPresets[layout_preset_count] = {
    builtin_layout_preset(0), builtin_layout_preset(1), builtin_layout_preset(2),
    builtin_layout_preset(3), builtin_layout_preset(4), builtin_layout_preset(5),
    builtin_layout_preset(6), builtin_layout_preset(7),
};

layoutPreset builtin_layout_preset(int n)
{
    layoutPreset p;
    if (n < 0 || n >= layout_preset_count)
        return p;
    const builtin_row &r = builtin_rows[n];
    p.width = r.width;
    p.height = r.height;
    p.margins = r.margins;
    p.crop = r.crop;
    p.rotate = r.rotate;
    p.name = QString::fromLatin1(r.name);
    return p;
}

void reset_layout_presets()
{
    for (int n = 0; n < layout_preset_count; n++)
        layoutPresets[n] = builtin_layout_preset(n);
}

const char preset_name_pattern[] = u8"[A-Za-z0-9_\\-üöäÜÖÄß .]+";

QValidator *make_preset_name_validator(QObject *parent)
{
    return new QRegularExpressionValidator(QRegularExpression(QString::fromUtf8(preset_name_pattern)),
                                           parent);
}
