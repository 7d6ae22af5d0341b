// A short readable summary of a completed page record and its channel set (size, margins,
// resolutions, paper, mode, ink channels), for demos and diagnostics.
#include "driverdata/page_summary.h"

#include <cstdio>

#include "driverdata/ink_channels.h"
#include "support/text_out.h"

// Prints a completed page record as labelled lines of text, followed by the ink channels when a
// channel set is given. Lines for offset and scale, weave and settings appear only when they hold
// something to report. Text gathers in one text_out over the caller's buffer, and its cut field is
// the result.
int page_summary(const pageinfo *p, const channelset *channels, char *buf, size_t size)
{
    if (!buf || size == 0)
        return 1;
    buf[0] = 0;
    // The buffer is already an empty string here, so a null page returns 1 with readable contents.
    if (!p)
        return 1;
    text_out out{buf, size, 0, 0};
    out.add("Page size: %s, %d x %d%s\n", p->size_name, p->width, p->height,
            p->borderless ? " (borderless)" : "");
    out.add("Margins: left %d, right %d, top %d, bottom %d (minimum %d, %d, %d, %d)\n",
            p->margin_left, p->margin_right, p->margin_top, p->margin_bottom,
            p->min_margin_left, p->min_margin_right, p->min_margin_top, p->min_margin_bottom);
    // Zero offsets with both scales at 10000 print no line.
    if (p->offset_left || p->offset_top || p->scale_x != 10000 || p->scale_y != 10000)
        out.add("Offset: %d, %d; scale %d, %d\n", p->offset_left, p->offset_top, p->scale_x,
                p->scale_y);
    out.add("Feed: %s; tray: %s\n", p->feed_name, p->tray_name);
    out.add("Cartridge: %s (colour match file %s)\n", p->cartridge_name, p->match_table);
    out.add("Paper: %s (section %d, match %s)\n", p->paper_name, p->paper_number, p->match);
    // A zero exact_mode_match adds ", nearest" after the quality number.
    out.add("Mode: %s, %s (quality %d%s), curves %s\n", p->mode_name, p->mode_description,
            p->quality_id, p->exact_mode_match ? "" : ", nearest", p->curves);
    out.add("Resolution: application %dx%d, printer %dx%d, dither %dx%d dpi\n", p->app_dpi_x,
            p->app_dpi_y, p->printer_dpi_x, p->printer_dpi_y, p->dither_dpi_x,
            p->dither_dpi_y);
    if (p->weave[0])
        out.add("Weave: %s\n", p->weave);
    // The letter comes from the slot, not from a running count: slot 2 prints as C even when slots
    // 0 and 1 are empty.
    for (int i = 0; i < QF_PAGE_SETTINGS; i++)
        if (p->setting_name[i][0])
            out.add("Setting %c: %s = %s\n", 'A' + i, p->setting_name[i], p->choice_name[i]);
    if (channels) {
        out.add("Channels (%d):", channels->numchannels);
        // The second bound keeps the loop within QF_MAX_INK_CHANNELS, though the heading prints
        // numchannels as stored.
        for (int i = 0; i < channels->numchannels && i < QF_MAX_INK_CHANNELS; i++) {
            const channelinfo &c = channels->channel[i];
            out.add("%s%s", i ? ", " : " ", ink_channels::name(c.id));
            // The second name appears only when the channel prints as a different id.
            if (c.print_channel != c.id)
                out.add(" as %s", ink_channels::name(c.print_channel));
            out.add(" (%d bit, %d levels)", c.bits, c.levels);
        }
        out.add("\n");
    }
    return out.cut;
}
