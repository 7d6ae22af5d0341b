// What the page loop reports while a page is open: the colour table for the preview and the
// chart pages, and two diagnostics (the grey axis and a scaled pattern).
#include "pipeline/pdrive_class.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "driverdata/printer_description.h"
#include "driverdata/qffile_class.h"
#include "pipeline/table_class.h"
#include "support/support.h"
#include "system/os_class.h"

// The input profile is requested from the reader before the table is exported, when both
// adjustments and reader exist. Its result is not checked, so the export goes ahead either way.
// Without a table the result is null.
color_table_export *pdrive_class::get_color_table()
{
    if (!table)
        return nullptr;
    if (adjustments && reader)
        reader->get_input_profile(1, adjustments->settings.cmykspace, adjustments->settings.profile_path);
    return table->get_color_table();
}

// The count is cleared first, so a caller without a table gets null together with zero entries.
const matchtable_reference *pdrive_class::get_table_info(int *count)
{
    *count = 0;
    return table ? table->get_measured_patches(count) : nullptr;
}

const matchtable_reference *pdrive_class::get_old_table_info(int *count)
{
    *count = 0;
    return table ? table->get_old_measured_patches(count) : nullptr;
}

const channelcurves *pdrive_class::get_curves() const
{
    return table ? table->curves() : nullptr;
}

// Combines the flags of the open page's paper with those of its print quality, taking the first
// entry with a matching id in each list. A missing reader, lack of memory or a failed scan adds no
// flags, so 0 can mean either no flags or no data.
int32_t pdrive_class::get_paper_mode_flags()
{
    if (!reader)
        return 0;
    printer_description *d = static_cast<printer_description *>(
        g_support->memalloc(sizeof(printer_description), "pdrive::get_paper_mode_flags"));
    if (!d)
        return 0;
    std::memset(d, 0, sizeof(*d));
    const pageinfo &p = pageinfo_rec;
    int32_t flags = 0;
    if (reader->scan_papers(p.cartridge_id, d, 0, nullptr) == QF_OK) {
        for (int i = 0; i < d->paper_count; i++)
            if (d->papers[i].id == p.paper_id) {
                flags |= d->papers[i].flags;
                break;
            }
    }
    // The second scan uses the same description, which is fine because the paper's flags have
    // already been taken. It runs even if the paper was not found.
    if (reader->scan_modes(p.cartridge_id, p.paper_id, d, 0) == QF_OK) {
        for (int i = 0; i < d->mode_count; i++)
            if (d->modes[i].quality_id == p.quality_id) {
                flags |= d->modes[i].flags;
                break;
            }
    }
    g_support->memfree(d);
    return flags;
}

// Sends 256 levels through the open page's table and writes one row of channel values per level,
// under a heading row. It needs an open page and a table, and reports failure otherwise.
int pdrive_class::dump_grey_axis()
{
    if (!page_open || !table)
        return QF_FAILED;
    char path[QF_PATH_MAX];
    const int fd = g_os->create_log_side_file("grey_axis", ".cvs", path);
    FILE *f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!f) {
        if (fd >= 0)
            ::close(fd);
        g_os->printerror("pdrive::dump_grey_axis: can't create file");
        return QF_NOT_OPENED;
    }
    // Bounds the columns to the size of the out array below.
    const int n = numchannels < QF_MAX_INK_CHANNELS ? numchannels : QF_MAX_INK_CHANNELS;
    for (int c = 0; c < n; c++)
        std::fprintf(f, "Color%d,", c);
    std::fputc('\n', f);
    for (int level = 0; level < 256; level++) {
        // For four-colour input the level is black; else a grey of that value.
        const uint8_t g = uint8_t(level);
        // Level 128 becomes 128, 0, 0, 0 for four-colour input and 0, 128, 128, 128 otherwise.
        const uint8_t in[4] = {uint8_t(cmyk_input ? g : 0), uint8_t(cmyk_input ? 0 : g), uint8_t(cmyk_input ? 0 : g),
                               uint8_t(cmyk_input ? 0 : g)};
        uint16_t out[QF_MAX_INK_CHANNELS];
        std::memset(out, 0, sizeof(out));
        table->convert(in, out);
        for (int c = 0; c < n; c++)
            std::fprintf(f, "%d,", out[c]);
        std::fputc('\n', f);
    }
    // The error state has to be read before fclose releases the stream. The result of fclose
    // counts as well, since buffered rows may fail only then.
    const int failed = std::ferror(f);
    if (std::fclose(f) != 0 || failed) {
        g_os->printerror("pdrive::dump_grey_axis: write failed");
        return QF_WRITE_FAILED;
    }
    g_os->printlog("pdrive::dump_grey_axis: written");
    g_os->printlog_text(path);
    return QF_OK;
}

// Enlarges an 8 x 8 pattern to 16 x 16 in a new 256 byte block, which passes to the caller; null
// means no memory.
uint8_t *pdrive_class::scale_pattern(const uint8_t *pattern, int x_flag, int y_flag)
{
    uint8_t *out = static_cast<uint8_t *>(g_support->memalloc(256, "pdrive::scale_pattern: scaled_dither_pattern"));
    if (!out)
        return nullptr;
    // Sub-cell k of a cell: k = 2 * row + column in the cell, the flags mirror the columns
    // (x_flag) and the rows (y_flag) of each cell.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            const int v = pattern[y * 8 + x];
            for (int k = 0; k < 4; k++) {
                int sx = k & 1, sy = k >> 1;
                if (x_flag)
                    sx ^= 1;
                if (y_flag)
                    sy ^= 1;
                // Cell value v is split into the four steps 4v to 4v + 3. Pattern values 0 to 63
                // thus give thresholds from 1 (383 / 257) to 254 (65408 / 257), leaving out both 0
                // and 255. With x_flag, step 1 lands in the left column instead of the right.
                out[(2 * y + sy) * 16 + 2 * x + sx] = uint8_t(((k + 4 * v) * 255 + 383) / 257);
            }
        }
    return out;
}
