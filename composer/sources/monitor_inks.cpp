// The inks the print monitor's level bars know, and their look-ups by id, colour and key.
#include "sources/monitor_inks.h"

#include <QtGlobal>
#include <cstring>

// Two constant tables joined by colour id, with linear searches over them. A key such as "Ink_M2"
// becomes an ink id, the id leads to a row with the bar's colour, and that row's colour_id leads
// to the tooltip's English name. Results point into static storage, so they are not freed, and a
// miss must be checked for. The searches compare the stored ids, so row order does not matter to
// them, but MONITOR_INK_COUNT must match the rows: one left out would be zero-filled, with a null
// short_name that strcmp cannot take.
const monitor_ink monitor_inks[MONITOR_INK_COUNT] = {
    {0, "K", 0, 0x0000, 0x0000, 0x0000},   {1, "KP", 1, 0x0000, 0x0000, 0x0000},
    {2, "K3", 2, 0x8888, 0x8888, 0x8888},  {3, "Y", 3, 0xFFFF, 0xFFFF, 0x0000},
    {4, "M", 4, 0xFFFF, 0x0000, 0xFFFF},   {5, "C", 5, 0x0000, 0xFFFF, 0xFFFF},
    {6, "M2", 6, 0xFFFF, 0xBBBB, 0xFFFF},  {7, "C2", 7, 0xBBBB, 0xFFFF, 0xFFFF},
    {8, "Y2", 8, 0xFFFF, 0xFFFF, 0x8888},  {9, "R", 9, 0xFFFF, 0x0000, 0x0000},
    {10, "B", 10, 0x0000, 0x0000, 0xFFFF}, {11, "G", 11, 0x0000, 0xFFFF, 0x0000},
    {12, "O", 12, 0xFFFF, 0xFFFF, 0xFFFF}, {13, "K4", 13, 0xCCCC, 0xCCCC, 0xCCCC},
    {14, "OR", 14, 0xFFFF, 0x9999, 0x0000}, {15, "V", 15, 0x8888, 0x0000, 0xDDDD},
    {16, "KR", 16, 0x0000, 0x0000, 0x0000}, {17, "KM", 17, 0x0000, 0x0000, 0x0000},
    {18, "KG", 18, 0x0000, 0x0000, 0x0000},
};

// QT_TRANSLATE_NOOP only marks the names for extraction. The table keeps the English text, and the
// translation in "inkframe" has to be looked up when a name is shown.
const ink_colour ink_colours[MONITOR_INK_COUNT] = {
    {0, "col_Black", QT_TRANSLATE_NOOP("inkframe", "Black")},
    {1, "col_PhotoBlack", QT_TRANSLATE_NOOP("inkframe", "Photo Black")},
    {2, "col_Grey", QT_TRANSLATE_NOOP("inkframe", "Grey")},
    {3, "col_Yellow", QT_TRANSLATE_NOOP("inkframe", "Yellow")},
    {4, "col_Magenta", QT_TRANSLATE_NOOP("inkframe", "Magenta")},
    {5, "col_Cyan", QT_TRANSLATE_NOOP("inkframe", "Cyan")},
    {6, "col_Magenta2", QT_TRANSLATE_NOOP("inkframe", "Light Magenta")},
    {7, "col_Cyan2", QT_TRANSLATE_NOOP("inkframe", "Light Cyan")},
    {8, "col_Yellow2", QT_TRANSLATE_NOOP("inkframe", "Light Yellow")},
    {9, "col_Red", QT_TRANSLATE_NOOP("inkframe", "Red")},
    {10, "col_Blue", QT_TRANSLATE_NOOP("inkframe", "Blue")},
    {11, "col_Green", QT_TRANSLATE_NOOP("inkframe", "Green")},
    {12, "col_Optimizer", QT_TRANSLATE_NOOP("inkframe", "Optimizer")},
    {13, "col_LightGrey", QT_TRANSLATE_NOOP("inkframe", "Light Grey")},
    {14, "col_Orange", QT_TRANSLATE_NOOP("inkframe", "Orange")},
    {15, "col_Violet", QT_TRANSLATE_NOOP("inkframe", "Violet")},
    {16, "col_PigmentBlack", QT_TRANSLATE_NOOP("inkframe", "Pigment Black")},
    {17, "col_MatteBlack", QT_TRANSLATE_NOOP("inkframe", "Matte Black")},
    {18, "col_GlossyBlack", QT_TRANSLATE_NOOP("inkframe", "Glossy Black")},
};

const monitor_ink *monitor_ink_by_id(int32_t id)
{
    for (const monitor_ink &ink : monitor_inks)
        if (ink.id == id)
            return &ink;
    return nullptr;
}

const char *ink_colour_name(int32_t colour_id)
{
    for (const ink_colour &colour : ink_colours)
        if (colour.colour_id == colour_id)
            return colour.name;
    return nullptr;
}

int32_t ink_id_from_name(const char *text)
{
    // sizeof counts the closing null, so sizeof(prefix) - 1 is 4 and "Ink_C2" leaves "C2", which
    // gives id 7. The names are compared whole and by case, so "Ink_K" finds only row 0.
    static const char prefix[] = "Ink_";
    if (!text || std::strncmp(text, prefix, sizeof(prefix) - 1) != 0)
        return -1;
    const char *name = text + sizeof(prefix) - 1;
    for (const monitor_ink &ink : monitor_inks)
        if (std::strcmp(ink.short_name, name) == 0)
            return ink.id;
    return -1;
}
