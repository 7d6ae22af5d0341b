// The colour match table of a page from its match section: a colour grid, measured patch
// samples, or the name of an ICC printer profile.
#include "driverdata/qffile_class.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "driverdata/ink_channels.h"
#include "driverdata/qffile_reading.h"
#include "settings/ini_class.h"
#include "support/support.h"

using namespace qffile_reading;

namespace {

const char profile_section[] = "Color_Profile";

// Characters of one patch (7 device bytes, 9 values of 4 digits) and of one M0Data entry.
const size_t patch_digits = 50;
// Nine bytes of two digits each: 9 * 2 = 18.
const size_t m0_digits = 18;

// Reads count hexadecimal digits of text as a number; false when one is not a digit.
bool hex_value(const char *text, int count, uint32_t *value)
{
    // Holds up to 8 digits; the callers ask for 2 or 4. The result is written only after the last
    // digit proved valid.
    uint32_t v = 0;
    for (int i = 0; i < count; i++) {
        char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        // Each digit moves the earlier ones up by four bits: "1f" gives 1, then 16 + 15 = 31.
        v = (v << 4) | (uint32_t)d;
    }
    *value = v;
    return true;
}

// One patch text into a record: false for a wrong length or digit.
bool read_patch(const char *text, patch_record *patch)
{
    // The fixed length is what keeps the offsets below inside the text.
    if (std::strlen(text) != patch_digits)
        return false;
    // Decoded into a local record first, so a bad digit halfway leaves the caller's record
    // unchanged.
    patch_record p{};
    uint32_t v;
    for (int i = 0; i < 7; i++) {
        if (!hex_value(text + 2 * i, 2, &v))
            return false;
        p.device[i] = (uint8_t)v;
    }
    for (int i = 0; i < 9; i++) {
        // The values start after the 7 * 2 = 14 device digits; the last one covers positions 46 to
        // 49.
        if (!hex_value(text + 14 + 4 * i, 4, &v))
            return false;
        // Going through uint16_t keeps the 16 bits as they are, so "ffff" becomes -1.
        p.values[i] = (int16_t)(uint16_t)v;
    }
    // A null record means the text is checked but not kept. The two parts are copied one by one so
    // that the m0 bytes stay untouched.
    if (patch) {
        std::memcpy(patch->device, p.device, sizeof(p.device));
        std::memcpy(patch->values, p.values, sizeof(p.values));
    }
    return true;
}

// One M0Data text into a record's m0 bytes: false for a wrong length or digit.
bool read_m0(const char *text, patch_record *patch)
{
    if (std::strlen(text) != m0_digits)
        return false;
    uint8_t m0[9];
    uint32_t v;
    for (int i = 0; i < 9; i++) {
        if (!hex_value(text + 2 * i, 2, &v))
            return false;
        m0[i] = (uint8_t)v;
    }
    if (patch)
        std::memcpy(patch->m0, m0, sizeof(m0));
    return true;
}

// An optional number of a section as a 16-bit value, with its default and the log line
// written when the item is missing.
int16_t default_number(ini_class *c, const char *item, int16_t def, const char *missing)
{
    // The text in missing must hold one %d, which takes the default.
    int32_t value;
    if (opt_number(c, item, &value) == 0)
        return (int16_t)value;
    g_os->printlog(missing, def);
    return def;
}

} // namespace

// Builds table_ from the match section. A positive "Format" leads to get_patchsample_table;
// otherwise a colour grid is read. It needs match_ and page_.match_name as the curve loading left
// them. *out is set only on success and points into this object, so the next call replaces its
// contents.
int qffile_class::get_colormatch_table(matchtable **out)
{
    ini_class *m = match_;
    if (!m)
        return QF_FAILED;
    // Must come before the memset, which would wipe the pointers to the old blocks.
    free_colormatch_tables();
    std::memset(&table_, 0, sizeof(table_));
    table_.profile_datafile_version = 1;
    table_.default_bright_ink = 100;
    table_.default_max_ink = 300;
    table_.default_black_start = 75;
    table_.default_black_add = 50;
    m->set_name("qffile_class::get_colormatch_table");
    // Same order of search as in select_match_section. The section stays selected, and the item
    // reads here, in read_grid and in get_patchsample_table depend on it.
    int result = m->select_section(page_.match_name);
    if (result != QF_OK)
        result = m->select_section(profile_section);
    if (result != QF_OK) {
        g_os->printerror("qffile_class::get_colormatch_table: matchsection not found");
        return result;
    }
    if (m->select_item("Channels") != 0) {
        g_os->printerror("qffile_class::get_colormatch_table: item 'channels' not found");
        return QF_NOT_FOUND;
    }
    int32_t inks[QF_MAX_INK_CHANNELS];
    int entries = 0;
    for (const char *v = m->first_param(); v && entries < QF_MAX_INK_CHANNELS;
         v = m->next_param()) {
        int32_t ink = ink_channels::ink_of_entry(v);
        // An unknown entry is replaced by white so that table_format sees a valid ink in its
        // place.
        inks[entries++] = ink < 0 ? ink_channels::white : ink;
    }
    int32_t format, count, order[QF_MAX_INK_CHANNELS];
    if (ink_channels::table_format(inks, entries, &format, &count, order) != 0) {
        g_os->printerror("qffile_class::get_colormatch_table: unknown table channelformat");
        return QF_FAILED;
    }
    table_.numchannels = (uint16_t)count;
    table_.channelformat = (uint16_t)format;
    for (int i = 0; i < count; i++)
        table_.channel_colors[i] = (uint8_t)order[i];
    // Each of the first `count` entries feeds the table channel of its ink. An entry whose
    // ink is not one of the table's channels has no table: its values are skipped.
    int32_t entry_pos[QF_MAX_INK_CHANNELS];
    // Entries follow the order of the file, table channels that of table_format. If the entries
    // are black, cyan and the order is cyan, black, entry_pos becomes 1, 0. The first matching
    // channel is taken.
    for (int e = 0; e < count; e++) {
        entry_pos[e] = -1;
        for (int k = 0; k < count && entry_pos[e] < 0; k++)
            if (order[k] == inks[e])
                entry_pos[e] = k;
        if (entry_pos[e] < 0)
            g_os->printlog("qffile_class::get_colormatch_table: channel entry %d has no table",
                           e);
    }
    table_.grey_profile = 0;
    table_.tac_limit = 300;
    int32_t patch_format;
    // The ink set is already stored in table_ at this point, and the patch reader builds on it.
    if (opt_number(m, "Format", &patch_format) == 0 && patch_format > 0)
        return get_patchsample_table(out);

    int32_t size;
    if (m->select_item("TableSize") != 0) {
        g_os->printerror("qffile_class::get_colormatch_table: item 'tablesize' not found");
        return QF_NOT_FOUND;
    }
    if (m->first_number(&size) != 0) {
        g_os->printerror("qffile_class::get_colormatch_table: param 'tablesize' not found");
        return QF_NOT_FOUND;
    }
    // The grid stands for positions of the 17-step grid: it cannot have more points.
    if (size > QF_TABLE_MAX_GRID) {
        g_os->printerror("qffile_class::get_colormatch_table: tablesize %d out of range", size);
        return QF_FAILED;
    }
    // A size below 2 is no error: the call succeeds with a table of kind none. This also keeps
    // size - 1 from being 0 in the division further down.
    if (size < 2) {
        table_.kind = QF_TABLE_NONE;
        if (out)
            *out = &table_;
        return QF_OK;
    }
    table_.tablesize[0] = table_.tablesize[1] = table_.tablesize[2] = (uint16_t)size;

    int32_t levels[QF_TABLE_MAX_GRID];
    int n = opt_numbers(m, "Levels", levels, QF_TABLE_MAX_GRID);
    if (n < 0) {
        // A size of 5 gives a step of 16 / 4 = 4 and marks the positions 0, 4, 8, 12 and 16.
        const int step = 16 / (size - 1);
        for (int pos = 0; pos <= 16; pos += step)
            table_.levels[pos] = 1;
    } else {
        int set = 0;
        for (int i = 0; i < n; i++) {
            if (levels[i] < 0 || levels[i] > 16) {
                g_os->printerror("qffile_class::get_colormatch_table: levels out of range");
                return QF_FAILED;
            }
            // A position listed twice is counted once, so that set is the number of different
            // positions.
            if (!table_.levels[levels[i]]) {
                table_.levels[levels[i]] = 1;
                set++;
            }
        }
        // The marks must match the grid size and include both ends: for size 3, the list 0 8 16
        // passes, while 0 8 8 gives just two positions and fails.
        if (set != size || !table_.levels[0] || !table_.levels[16]) {
            g_os->printerror("qffile_class::get_colormatch_table: levels not complete");
            return QF_FAILED;
        }
    }

    // A size of 17 gives 4913 points, or 9826 bytes for each channel.
    const uint32_t points = (uint32_t)size * size * size;
    for (int i = 0; i < count; i++) {
        table_.data[i] = static_cast<int16_t *>(
            g_support->memalloc(points * sizeof(int16_t), "qffile::get_colorm(table)"));
        // Blocks already allocated stay in table_.data and are freed by the next
        // free_colormatch_tables; the same holds if read_grid fails.
        if (!table_.data[i]) {
            g_os->printerror("qffile_class::get_colormatch_table: out of memory");
            return QF_NO_MEMORY;
        }
        std::memset(table_.data[i], 0, points * sizeof(int16_t));
    }
    result = read_grid(entry_pos, count);
    if (result != QF_OK)
        return result;
    table_.kind = QF_TABLE_GRID;
    if (out)
        *out = &table_;
    return QF_OK;
}

// Reads the grid lines "r0g0", "r0g1" and so on. A line runs through the blue steps and holds one
// number per channel entry at each step, so it needs size * entries numbers. A missing line or
// number ends the read with 1.
int qffile_class::read_grid(const int32_t *entry_pos, int entries)
{
    ini_class *m = match_;
    const int size = table_.tablesize[0];
    const bool rgb = table_.channelformat == 1;
    int clamped = 0; // grid entries outside 0..255
    for (int r = 0; r < size; r++) {
        for (int g = 0; g < size; g++) {
            char item[32];
            std::snprintf(item, sizeof(item), "r%dg%d", r, g);
            if (m->select_item(item) != 0) {
                g_os->printerror("qffile_class::get_colormatch_table: missing table line");
                return 1;
            }
            bool first = true;
            for (int b = 0; b < size; b++) {
                // Blue runs fastest: with size 5, the point r 1, g 2, b 3 lies at (1 * 5 + 2) * 5
                // + 3 = 38.
                const int index = (r * size + g) * size + b;
                for (int e = 0; e < entries; e++) {
                    int32_t value;
                    // The first number of a line needs first_number, the following ones
                    // next_number.
                    int missing = first ? m->first_number(&value) : m->next_number(&value);
                    first = false;
                    if (missing) {
                        g_os->printerror("qffile_class::get_colormatch_table: missing table "
                                         "entry");
                        return 1;
                    }
                    // Clamped before it is stored, because 255 - value would otherwise leave the
                    // range 0 to 255.
                    if (value < 0 || value > 255) {
                        value = value < 0 ? 0 : 255;
                        clamped++;
                    }
                    // The number of an entry without a table has been read by now, which keeps the
                    // later entries in step. Format 1 is stored as it stands and other formats are
                    // inverted, so that 200 becomes 55.
                    if (entry_pos[e] >= 0)
                        table_.data[entry_pos[e]][index] = (int16_t)(rgb ? value : 255 - value);
                }
            }
        }
    }
    if (clamped)
        g_os->printlog("qffile_class::get_colormatch_table: %d entries out of 0..255 clamped",
                       clamped);
    return QF_OK;
}

// Reads the patch form of the table: settings first, then either an ICC profile name or the
// measured patches. It expects the section to be selected and table_ to be cleared, as
// get_colormatch_table does before it calls this.
int qffile_class::get_patchsample_table(matchtable **out)
{
    ini_class *m = match_;
    if (!m)
        return QF_FAILED;
    m->set_name("qffile_class::get_patchsample_table");
    const char *name = opt_text(m, "Name");
    if (name)
        log_with_text("qffile::get_patchsample_table: paper=", name);
    int32_t v[2];
    int n = opt_numbers(m, "ProfileMaxInk", v, 2);
    // n is -1 for a missing item, so both tests fail and the limits become 300 and 0.
    table_.tac_limit = (uint16_t)(n >= 1 ? v[0] : 300);
    table_.tac_limit2 = (uint16_t)(n >= 2 ? v[1] : 0);
    int32_t value = 0;
    table_.profile_3c = (int16_t)(opt_number(m, "Profile3C", &value) == 0 ? value : 0);
    table_.multichannel_mode = opt_number(m, "ProfileHint", &value) == 0 ? value : 0;
    table_.profile_datafile_version =
        (int16_t)(opt_number(m, "DatafileVersion", &value) == 0 ? value : 1);
    table_.default_max_ink = default_number(
        m, "DefaultMaxInk", 300, "table::get_patchsample_struct: default_max_ink set to default %d");
    table_.default_bright_ink =
        default_number(m, "DefaultBrightInk", 100,
                       "table::get_patchsample_struct: default_bright_ink set to default %d");
    table_.default_black_start =
        default_number(m, "DefaultBlackStart", 75,
                       "table::get_patchsample_struct: default_black_start set to default %d");
    table_.default_black_add =
        default_number(m, "DefaultBlackAdd", 50,
                       "table::get_patchsample_struct: default_black_add set to default %d");

    // A profile name that is not empty ends the call in this block; grey lists and patches are
    // then not read.
    const char *icc = opt_text(m, "ICCfilename");
    if (icc && icc[0]) {
        table_.kind = QF_TABLE_ICC;
        table_.patch_count = 0;
        log_with_text("qffile::get_patchsample_table: table.type=icc file=", icc);
        // The profile's name becomes a file name.
        if (g_os->check_name_component(icc, "qffile_class::get_patchsample_table") != 0)
            return QF_NOT_OPENED;
        char dir[QF_PATH_MAX];
        int found = -1;
        // With the OEM flag, a readable file in the colours directory comes first; otherwise the
        // profiles directory is used. For that second path only the name is built, so QF_OK does
        // not tell that the file exists.
        if (oem_flag_) {
            get_colors_dir(dir);
            if (build_path(dir, nullptr, icc, ".qfd") == 0 && access(path_, R_OK) == 0)
                found = 0;
        }
        if (found != 0) {
            g_os->get_profiles_dir(dir);
            found = build_path(dir, nullptr, icc, ".qfd");
        }
        if (found != 0)
            return QF_NOT_OPENED;
        // path_ is a shared buffer that the file opening methods overwrite, so the table needs its
        // own copy.
        support::safe_strncpy(table_.icc_file, path_, sizeof(table_.icc_file));
        if (out)
            *out = &table_;
        return QF_OK;
    }

    if (opt_number(m, "Greyprofile", &value) == 0)
        table_.grey_profile = value;
    if (table_.grey_profile) {
        int32_t list[QF_CURVE_POINTS];
        n = opt_numbers(m, "LValues_Grey", list, QF_CURVE_POINTS);
        // A missing list gives -1, which is stored as 0; the copy loop below then does not run.
        table_.grey_lvalue_count = (int16_t)(n > 0 ? n : 0);
        for (int i = 0; i < n; i++)
            table_.grey_lvalues[i] = (int16_t)list[i];
        n = opt_numbers(m, "Density_Grey", list, QF_CURVE_POINTS);
        table_.grey_density_count = (int16_t)(n > 0 ? n : 0);
        for (int i = 0; i < n; i++)
            table_.grey_density[i] = (int16_t)list[i];
        // The grey profile stays on if one of the two lists has at least two points. Counts of 1
        // and 0 switch it off, 0 and 2 keep it.
        if (table_.grey_lvalue_count < 2 && table_.grey_density_count < 2)
            table_.grey_profile = 0;
    }

    // No patches is a valid outcome: the call succeeds, and the caller has to look at kind.
    if (m->select_item("Numdata") != 0) {
        g_os->printlog("qffile_class::get_patchsample_table: item 'numdata' not found");
        table_.kind = QF_TABLE_NO_DATA;
        table_.patch_count = 0;
        table_.icc_file[0] = 0;
        if (out)
            *out = &table_;
        return QF_OK;
    }
    int32_t count;
    if (m->first_number(&count) != 0) {
        g_os->printerror("qffile_class::get_colormatch_table: param 'numdata' not found");
        return QF_NOT_FOUND;
    }
    // The count sizes the patch array: it must fit the record's 16-bit count.
    if (count < 1 || count > 65535) {
        g_os->printerror("qffile_class::get_patchsample_table: numdata %d out of range", count);
        return QF_FAILED;
    }
    // Set before the lines are read, since read_patch_lines takes its target from this count.
    table_.patch_count = (uint16_t)count;
    table_.patches = static_cast<patch_record *>(
        g_support->memalloc((uint32_t)count * sizeof(patch_record), "qffile::get_patchsamp(patch)"));
    if (!table_.patches) {
        g_os->printerror("qffile::get_patchsample_table: out of memory");
        // Keeps the count from promising records that do not exist.
        table_.patch_count = 0;
        return QF_NO_MEMORY;
    }
    // Records without M0Data keep zero m0 bytes.
    std::memset(table_.patches, 0, (size_t)count * sizeof(patch_record));
    int result = read_patch_lines("Data", 0);
    if (result != QF_OK)
        return result;
    // M0Data is optional as a whole, but once its first line exists the lines must cover the full
    // patch count.
    if (m->select_item("M0Data0") == 0) {
        g_os->printlog("qffile_class::get_patchsample_table: reading M0Data table lines");
        result = read_patch_lines("M0Data", 1);
        if (result != QF_OK)
            return result;
    }
    table_.kind = QF_TABLE_PATCHES;
    if (out)
        *out = &table_;
    return QF_OK;
}

int qffile_class::read_patch_lines(const char *prefix, int m0)
{
    ini_class *m = match_;
    const int count = table_.patch_count;
    int seen = 0;
    for (int line = 0; seen < count; line++) {
        char item[32];
        std::snprintf(item, sizeof(item), "%s%d", prefix, line);
        int result = m->select_item(item);
        // A missing line ends the loop, which otherwise has no upper bound on the line number.
        if (result != QF_OK) {
            g_os->printerror(m0 ? "qffile_class::get_patchsample_table: missing M0Data table "
                                  "line"
                                : "qffile_class::get_patchsample_table: missing table line");
            return result;
        }
        for (const char *v = m->first_param(); v; v = m->next_param(), seen++) {
            // Surplus texts on the last line get a null record: in the example with 12 texts for
            // 10 patches, the last two are still checked, and a malformed one fails the read, but
            // nothing is written past the array.
            patch_record *patch = seen < count ? &table_.patches[seen] : nullptr;
            if (!(m0 ? read_m0(v, patch) : read_patch(v, patch))) {
                g_os->printerror(m0 ? "qffile_class::get_patchsample_table: missing M0Data "
                                      "table data"
                                    : "qffile_class::get_patchsample_table: missing table data");
                return QF_FAILED;
            }
        }
    }
    return QF_OK;
}
