// The table of cartridge (ink) colours.
#include "prefs/cartridge_colors.h"

const cartridge_color cartridge_colors[] = {
    {0, "R", "red", "Red"},
    {1, "G", "green", "Green"},
    {2, "BLU", "blue", "Blue"},
    {3, "W", "white", "White"},
    {4, "BK", "black", "Black"},
    {5, "C", "cyan", "Cyan"},
    {6, "M", "magenta", "Magenta"},
    {7, "Y", "yellow", "Yellow"},
    {8, "C2", "cyan2", "Light Cyan"},
    {9, "M2", "magenta2", "Light Magenta"},
    {10, "Y2", "yellow", "Light Yellow"},
    {11, "G", "grey", "Grey"},
    {12, "G2", "grey2", "Light Grey"},
    {13, "G3", "grey3", "Very Light Grey"},
    {14, "O", "orange", "Orange"},
    {15, "E", "empty", "Empty"},
    {16, "CR", "white", "Chroma"},
    {17, "BL2", "blue2", "Light Blue"},
    {18, "PB", "black", "Photo Black"},
    {19, "MK", "black", "Matte Black"},
    {cartridge_color_end, "X", "xxx", "Last Color"},
};

const cartridge_color *find_cartridge_color(int32_t id)
{
    for (const cartridge_color *row = cartridge_colors; row->id != cartridge_color_end; row++)
        if (row->id == id)
            return row;
    return nullptr;
}
