// The colour table object: its page storage, the grid copied from the colour match file with
// its missing points filled, the job's colour adjustments, the DTF white ink, the preview
// export and the grid diagnostics.
#include "pipeline/table_class.h"

#include <cstdio>
#include <cstring>

#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// The stored index of RGB grid point (r, g, b): RGB grids are kept reversed.
inline int rgb_index(int r, int g, int b)
{
    // The offset runs from 0 at (0, 0, 0) to 16 * 289 + 16 * 17 + 16 = 4912 at (16, 16, 16), and
    // the subtraction turns that order round.
    return QF_RGB_TABLE_ENTRIES - 1 - (r * 289 + g * 17 + b);
}

// Takes the pointer by reference and clears the member itself, so free_storage can run repeatedly
// without freeing a block twice.
template <typename T> void free_ptr(T *&p)
{
    if (p)
        g_support->memfree(p);
    p = nullptr;
}

} // namespace

// The storage pointers must be null from the start: alloc_storage and set_table begin with
// free_storage, which would pass leftover values to memfree.
table_class::table_class()
{
    std::memset(&table_, 0, sizeof(table_));
    std::memset(&export_, 0, sizeof(export_));
    curves_ = nullptr;
    ink_switches_on_ = 0;
    for (auto &w : weight_)
        w = nullptr;
    black_threshold_ = 0;
    userbrightness_ = usersaturation_ = nullptr;
    for (int c = 0; c < QF_MAX_INK_CHANNELS; c++)
        gamma_table_[c] = photoinklevel_table_[c] = ucr_table_[c] = nullptr;
    flags_ = 0;
    direct_white_ = 0;
    grid_channels_ = 0;
    pixel_grid_ = nullptr;
    grid_position_ = nullptr;
    pixel_grid_stride_ = 8;
    pixel_grid_channels_ = 0;
    straight_channels_ = 0;
    separation_ = nullptr;
    separation_four_ = nullptr;
    kind_on_entry_ = 0;
    span_logged_ = 0;
    unsupported_logged_ = 0;
    storage_ = 0;
    // default_adjustments leaves the remaining fields alone, settings among them, so the record is
    // zeroed first.
    std::memset(&adjust_, 0, sizeof(adjust_));
    set_default_adjustments();
}

table_class::~table_class()
{
    free_storage();
}

// Writes the listed fields and nothing else; a caller that needs a defined record clears it
// beforehand, as neutral_adjustments does. The red, green and blue weights add up to 100.
void table_class::default_adjustments(color_adjustments *a)
{
    a->correction = 1;
    a->black_point = a->contrast_factor = a->brightness_factor = 100;
    a->gamut_factor = a->ink_factor = a->shadow_factor = 100;
    a->y_factor = a->m_factor = a->c_factor = a->k_factor = 100;
    a->grey_weight = 50;
    a->red_weight = 30;
    a->green_weight = 59;
    a->blue_weight = 11;
    a->reserved_a = 0;
    a->flag_a = a->flag_b = a->flag_c = a->flag_d = 1;
    a->multi_saturation = a->multi_gamma = 100;
}

color_adjustments table_class::neutral_adjustments()
{
    color_adjustments a;
    std::memset(&a, 0, sizeof(a));
    default_adjustments(&a);
    return a;
}

color_adjustments table_class::unmatched_adjustments()
{
    color_adjustments a = neutral_adjustments();
    a.correction = 0;
    // Intent 0 would make set_color_adjustments mark the table as QF_TABLE_NO_DATA.
    a.settings.intent = 1;
    return a;
}

void table_class::set_default_adjustments()
{
    default_adjustments(&adjust_);
    ink_switches_on_ = 0;
}

// Starts from a clean state, so it can be called again for the next page. On failure it returns at
// once and leaves the blocks already obtained in their members, where the next free_storage finds
// them. The blocks are not cleared here, and photoinklevel_table_ is not allocated, which P()
// answers with 0.
int table_class::alloc_storage()
{
    free_storage();
    storage_ = 1;
    // every channel slot gets a grid and grey storage: the curves may name more channels
    // than the grid, and the generation may widen the grid to the curves' count
    for (int c = 0; c < QF_MAX_INK_CHANNELS; c++) {
        table_.data[c] = static_cast<int16_t *>(
            g_support->memalloc(2 * QF_TABLE_ENTRIES, "table_class::alloc_storage(table.data)"));
        if (!table_.data[c])
            return QF_NO_MEMORY;
        // 130 bytes are 65 values of 16 bits.
        table_.grey_data[c] = static_cast<int16_t *>(
            g_support->memalloc(130, "table_class::alloc_storage(table.grey_data)"));
        if (!table_.grey_data[c])
            return QF_NO_MEMORY;
        // 8192 bytes are 4096 entries of 16 bits, one for each 12-bit value; the gamma, ucr and
        // user tables have the same size.
        table_.grey_table[c] = static_cast<uint16_t *>(
            g_support->memalloc(8192, "table_class::alloc_storage(table.grey_table)"));
        if (!table_.grey_table[c])
            return QF_NO_MEMORY;
    }
    for (int i = 0; i < 3; i++) {
        table_.lab_preview[i] = static_cast<int16_t *>(g_support->memalloc(
            2 * QF_TABLE_ENTRIES, "table_class::alloc_storage(table.lab_preview)"));
        if (!table_.lab_preview[i])
            return QF_NO_MEMORY;
    }
    for (int c = 0; c < QF_MAX_INK_CHANNELS; c++) {
        gamma_table_[c] = static_cast<uint16_t *>(
            g_support->memalloc(8192, "table_class::alloc_storage(gamma_table)"));
        if (!gamma_table_[c])
            return QF_NO_MEMORY;
        ucr_table_[c] = static_cast<uint16_t *>(
            g_support->memalloc(8192, "table_class::alloc_storage(ucr_table)"));
        if (!ucr_table_[c])
            return QF_NO_MEMORY;
    }
    // Pointers to the members let one loop allocate the five tables with the same failure check.
    uint16_t **user[5] = {&userbrightness_, &usersaturation_, &weight_[0], &weight_[1],
                          &weight_[2]};
    static const char *const names[5] = {
        "table_c::alloc_s(userbrightness_table)", "table_c::alloc_s(usersaturation_table)",
        "table_c::alloc_s(weightred_table)", "table_c::alloc_s(weightgreen_table)",
        "table_c::alloc_s(weightblue_table)"};
    for (int i = 0; i < 5; i++) {
        *user[i] = static_cast<uint16_t *>(g_support->memalloc(8192, names[i]));
        if (!*user[i])
            return QF_NO_MEMORY;
    }
    pixel_grid_ = static_cast<int16_t *>(g_support->memalloc(
        (uint32_t)pixel_grid_bytes(), "table_class::alloc_storage(pixel_grid)"));
    // One entry for each 12-bit value, followed by 256 for the 8-bit ones, four bytes each.
    grid_position_ = static_cast<int32_t *>(
        g_support->memalloc(4 * (4096 + 256), "table_class::alloc_storage(grid_position)"));
    if (!pixel_grid_ || !grid_position_)
        return QF_NO_MEMORY;
    return QF_OK;
}

void table_class::free_storage()
{
    for (auto &p : table_.lab_preview)
        free_ptr(p);
    for (int c = 0; c < QF_MAX_INK_CHANNELS; c++) {
        free_ptr(table_.data[c]);
        free_ptr(table_.grey_data[c]);
        free_ptr(table_.grey_table[c]);
        free_ptr(gamma_table_[c]);
        free_ptr(ucr_table_[c]);
        free_ptr(photoinklevel_table_[c]);
    }
    free_ptr(userbrightness_);
    free_ptr(usersaturation_);
    for (auto &w : weight_)
        free_ptr(w);
    free_ptr(pixel_grid_);
    free_ptr(grid_position_);
    // The copy's channel count falls with its buffer, so the pixel path cannot take a freed copy
    // for a prepared one.
    pixel_grid_channels_ = 0;
    storage_ = 0;
}

// Copies the file's record but not its ownership: the grid values go into storage of this object.
// The old storage must be freed before the assignment to table_, which overwrites the pointers to
// it. Curves are not built here; set_curves does that.
int table_class::set_table(const matchtable *file_table, uint32_t flags)
{
    free_storage();
    table_ = *file_table;
    flags_ = flags;
    table_.lab_preview_valid = 0;
    // The copied pointers still refer to the file's data. They are cleared before alloc_storage,
    // whose free_storage call would otherwise free memory this object does not own.
    for (int c = 0; c < QF_MAX_INK_CHANNELS; c++) {
        table_.data[c] = nullptr;
        table_.grey_data[c] = nullptr;
        table_.grey_table[c] = nullptr;
    }
    for (auto &p : table_.lab_preview)
        p = nullptr;
    table_.gamma_tables = nullptr;
    separation_ = nullptr;
    span_logged_ = 0;
    unsupported_logged_ = 0;
    // The loops below index the channel arrays by this count.
    if (table_.numchannels > QF_MAX_INK_CHANNELS)
        table_.numchannels = QF_MAX_INK_CHANNELS;
    if (alloc_storage() != QF_OK)
        return QF_NO_MEMORY;
    // New blocks hold undefined values; clearing them gives channels without file data, and grids
    // that are not loaded, a defined 0.
    for (int c = 0; c < QF_MAX_INK_CHANNELS; c++)
        std::memset(table_.data[c], 0, 2 * QF_TABLE_ENTRIES);
    // Without a grid, or when printing a profile target, channel format 1 is used; the target also
    // switches correction off.
    if (table_.kind == QF_TABLE_NONE || (flags & QF_TABLE_PROFILE_TARGET)) {
        table_.channelformat = 1;
        if (flags & QF_TABLE_PROFILE_TARGET)
            adjust_.correction = 0;
        return QF_OK;
    }
    // These kinds carry no grid to copy, so the cleared one stays.
    if (table_.kind == QF_TABLE_PATCHES || table_.kind == QF_TABLE_ICC ||
        table_.kind == QF_TABLE_NO_DATA)
        return QF_OK;
    // the file's grid holds the marked positions only, in r, g, b order
    int marked = 0;
    for (int p = 0; p < QF_TABLE_MAX_GRID; p++)
        marked += file_table->levels[p] != 0;
    // Nine marked levels mean 9 * 9 * 9 = 729 values a channel. A table size below that would let
    // the copy read past the file's data; a first size of 0 skips the test.
    long file_entries = (long)marked * marked * marked;
    if (file_table->tablesize[0] && file_entries > (long)file_table->tablesize[0] *
                                                       file_table->tablesize[1] *
                                                       file_table->tablesize[2]) {
        g_os->printerror("table_class::set_table: grid levels do not match the table size");
        return QF_FAILED;
    }
    for (int c = 0; c < table_.numchannels; c++) {
        const int16_t *src = file_table->data[c];
        if (!src)
            continue;
        // k advances on marked points alone: the source is packed, while the destination is the
        // full 17-step grid with gaps.
        long k = 0;
        for (int r = 0; r < QF_TABLE_MAX_GRID; r++)
            for (int g = 0; g < QF_TABLE_MAX_GRID; g++)
                for (int b = 0; b < QF_TABLE_MAX_GRID; b++)
                    if (table_.levels[r] && table_.levels[g] && table_.levels[b])
                        table_.data[c][rgb_index(r, g, b)] = src[k++];
    }
    fill_missing_nodes();
    return QF_OK;
}

// Halves the spacing from pass to pass: h = 8, 4, 2 gives d = 4, 2, 1, and each pass interpolates
// between points settled before it. Points whose coordinates are all 0, 8 or 16 are not filled by
// any pass, so the file has to supply them.
void table_class::fill_missing_nodes()
{
    const uint8_t *lv = table_.levels;
    auto missing = [lv](int r, int g, int b) { return !lv[r] || !lv[g] || !lv[b]; };
    for (int h = 8; h >= 2; h /= 2) {
        const int d = h / 2;
        for (int c = 0; c < table_.numchannels; c++) {
            int16_t *t = table_.data[c];
            auto at = [t](int r, int g, int b) -> int { return t[rgb_index(r, g, b)]; };
            for (int r = 0; r <= 16; r += d)
                for (int g = 0; g <= 16; g += d)
                    for (int b = 0; b <= 16; b += d) {
                        // An odd multiple of d lies between two coarser positions: at d = 4, 12 is
                        // odd (3) and 8 is even (2). Neighbours are reached by moving along the
                        // odd axes, so they are even on every axis and the order within a pass
                        // does not matter.
                        int odd[3] = {(r / d) & 1, (g / d) & 1, (b / d) & 1};
                        int n = odd[0] + odd[1] + odd[2];
                        // Even points belong to a coarser pass, and measured points keep their
                        // file values.
                        if (n == 0 || !missing(r, g, b))
                            continue;
                        int v;
                        if (n == 1) {
                            int dr = odd[0] ? d : 0, dg = odd[1] ? d : 0, db = odd[2] ? d : 0;
                            // The added 1 rounds halves up: 100 and 103 give 204 >> 1 = 102.
                            v = (at(r - dr, g - dg, b - db) + at(r + dr, g + dg, b + db) + 1) >> 1;
                        } else if (n == 2) {
                            // the two odd axes span the face
                            int p[3] = {r, g, b};
                            int ax[2], k = 0;
                            for (int i = 0; i < 3; i++)
                                if (odd[i])
                                    ax[k++] = i;
                            auto nb = [&](int s0, int s1) {
                                int q[3] = {p[0], p[1], p[2]};
                                q[ax[0]] += s0 * d;
                                q[ax[1]] += s1 * d;
                                return at(q[0], q[1], q[2]);
                            };
                            // With equal coordinates on the odd axes the point lies on the face's
                            // diagonal, and just the two ends of that diagonal count: (4, 4, 0)
                            // comes from (0, 0, 0) and (8, 8, 0). Elsewhere the four corners are
                            // averaged.
                            if (p[ax[0]] == p[ax[1]])
                                v = (nb(-1, -1) + nb(1, 1) + 1) >> 1;
                            else
                                v = (nb(-1, -1) + nb(-1, 1) + nb(1, -1) + nb(1, 1) + 2) >> 2;
                        } else if (r == g && g == b) {
                            // A point on the grey axis is taken from its two grey neighbours, so
                            // the coloured corners of the cube cannot tint it.
                            v = (at(r - d, g - d, b - d) + at(r + d, g + d, b + d) + 1) >> 1;
                        } else {
                            int sum = 0;
                            for (int i = -1; i <= 1; i += 2)
                                for (int j = -1; j <= 1; j += 2)
                                    for (int k = -1; k <= 1; k += 2)
                                        sum += at(r + i * d, g + j * d, b + k * d);
                            // Mean of the eight cube corners, with 4 added for rounding.
                            v = (sum + 4) >> 3;
                        }
                        t[rgb_index(r, g, b)] = (int16_t)v;
                    }
        }
    }
}

// Depends on the table that set_table stored: its kind decides whether correction may stay on, and
// the rules below can change both kind and channel format.
void table_class::set_color_adjustments(const color_adjustments *adjust)
{
    adjust_ = *adjust;
    if (table_.kind < 1 || table_.kind > 4)
        adjust_.correction = 0;
    // This comes after the test of the kind, so intent 0 changes the kind without switching
    // correction off here.
    if (adjust_.settings.intent == 0)
        table_.kind = QF_TABLE_NO_DATA;
    if (adjust_.correction == 0) {
        table_.channelformat = 1;
        adjust_.reserved_a = 1;
        adjust_.ucr_override = 75;
    }
    // A job with all four switches off is treated as one with all four on. ink_switches_on_ is
    // therefore 1 when one to three are off, and 0 otherwise.
    if (!adjust_.flag_a && !adjust_.flag_b && !adjust_.flag_c && !adjust_.flag_d)
        adjust_.flag_a = adjust_.flag_b = adjust_.flag_c = adjust_.flag_d = 1;
    ink_switches_on_ = !adjust_.flag_a || !adjust_.flag_b || !adjust_.flag_c || !adjust_.flag_d;
}

void table_class::clear_channels(uint16_t *out) const
{
    // Without curves the count is 0 and nothing is written.
    int n = get_numchannels();
    if (n > QF_MAX_INK_CHANNELS)
        n = QF_MAX_INK_CHANNELS;
    for (int i = 0; i < n; i++)
        out[i] = 0;
}

// Needs curves_, the weight tables and the gamma tables in place, and first no higher than 4095,
// since the result indexes a gamma table. The mask mode turns first into an amount, the brightness
// rule scales it, and the DTF channels get it through their curves.
void table_class::convert_white(uint16_t first, uint16_t red, uint16_t green, uint16_t blue,
                                uint16_t *out) const
{
    const channelcurves &cv = *curves_;
    uint32_t a = first;
    const int sum = red + green + blue;
    auto threshold = [&]() -> uint32_t {
        // The threshold is on a 0 to 255 scale: 255 * 4095 / 85 = 12285, the sum of three full
        // components. At 240 the limit is 11562, so pure white gets no white ink.
        return sum < cv.white_threshold * 4095 / 85 ? 4095u : 0u;
    };
    // Leaves 0 and 4095 as they are and steepens the rest: up to 1024 gives 0, 2048 stays 2048,
    // and 3072 or more gives 4095.
    auto mode1 = [](uint32_t x) -> uint32_t {
        if (x >= 1 && x <= 4094)
            return x <= 1024 ? 0 : (2 * (x - 1024) > 4095 ? 4095 : 2 * (x - 1024));
        return x;
    };
    switch (cv.dtf_mask_mode) {
    case 0:
        // Mode 0 puts just a full mask value to the threshold test, while mode 2 does so for any
        // value above 0. The test yields 0 or 4095, which mode1 passes unchanged.
        if (a == 4095)
            a = threshold();
        a = mode1(a);
        break;
    case 1:
        a = mode1(a);
        break;
    case 2:
        if (a)
            a = threshold();
        a = mode1(a);
        break;
    case 3:
        if (a)
            a = 4095;
        break;
    case 4:
        a = 4095;
        break;
    default:
        break;
    }
    // A zero white_bright skips the scaling, which divides by it. With white_dark 50 and
    // white_bright 100, a full amount becomes 2047 at y = 0 and stays 4095 at y = 4095; the cap
    // covers a white_dark above white_bright.
    if (cv.white_bright) {
        uint32_t y = (uint32_t)weight_[0][red] + weight_[1][green] + weight_[2][blue];
        if (y > 4095)
            y = 4095;
        uint32_t v = ((4095 - y) * (uint32_t)cv.white_dark + (uint32_t)cv.white_bright * y) /
                     (uint32_t)cv.white_bright * a / 4095;
        a = v > 4095 ? 4095 : v;
    }
    int n = cv.numchannels > QF_MAX_INK_CHANNELS ? QF_MAX_INK_CHANNELS : cv.numchannels;
    for (int i = 0; i < n; i++)
        if (cv.channel[i].dtf)
            out[i] = gamma_table_[i][a];
}

// Reads the brightness table from its inverted end and inverts the result, so k = 0 looks up entry
// 4095 and k = 255 entry 0. With an identity table, k = 128 reads entry 2039, gives 2056 and
// returns to 128.
void table_class::build_preview_curve()
{
    for (int k = 0; k < 256; k++) {
        int v = 4095 - userbrightness_[4095 - (4095 * k + 127) / 255];
        // The ink factor can lower the curve but not raise it; 100 and above change nothing.
        if (adjust_.ink_factor < 100)
            v = v * adjust_.ink_factor / 100;
        export_.tone[k] = (uint8_t)((v * 255 + 2047) / 4095);
    }
}

// The returned record is a member that the next call refills, and its lab_preview pointers lend
// this object's storage, so they end with free_storage. Without storage the tone curve keeps its
// previous contents.
color_table_export *table_class::get_color_table()
{
    export_.cmyk_input = table_.cmyk_input;
    export_.grey = export_.grey_photo = export_.negative = export_.cmyk_job = 0;
    int four = (flags_ & QF_TABLE_INPUT_MASK) == 1;
    export_.points = (uint16_t)(four ? 11 : 17);
    export_.grid_points = four ? QF_TABLE_ENTRIES : QF_RGB_TABLE_ENTRIES;
    export_.entries = QF_TABLE_ENTRIES;
    export_.lab_preview_valid = table_.lab_preview_valid;
    for (int i = 0; i < 3; i++)
        export_.lab_preview[i] = table_.lab_preview[i];
    if (userbrightness_)
        build_preview_curve();
    return &export_;
}

// Rewrites the grid in place, so a second call would apply the saturation curve on top of the
// first. The entries are stored as 4095 minus the amount and are inverted on reading and writing.
void table_class::adjust_saturation()
{
    if (table_.kind != QF_TABLE_GRID || adjust_.correction == 0 || !usersaturation_)
        return;
    // In formats 1 and 2 the three colours begin at channel 0; otherwise channel 0 is the black
    // that is handled at the end of the loop.
    const int three = table_.channelformat == 1 || table_.channelformat == 2;
    const int first = three ? 0 : 1;
    if (table_.numchannels < first + 3)
        return;
    const uint16_t *sat = usersaturation_;
    for (int p = 0; p < QF_RGB_TABLE_ENTRIES; p++) {
        int c[3];
        for (int i = 0; i < 3; i++)
            c[i] = 4095 - table_.data[first + i][p];
        // g is the part common to all three colours. For amounts 3000, 2000, 1000 with sat[1000] =
        // 1200 and sat[0] = 0, the remainders 2000, 1000, 0 become 2200, 1200, 0 and g drops to
        // 800, giving 3000, 2000, 800: the weakest colour shrinks and the stronger ones hold.
        int g = c[0] < c[1] ? c[0] : c[1];
        g = g < c[2] ? g : c[2];
        int mx = c[0] > c[1] ? c[0] : c[1];
        mx = mx > c[2] ? mx : c[2];
        for (int &x : c)
            x -= g;
        int h = g < mx ? g : mx;
        int s = sat[clamp12(h)] - h;
        for (int &x : c)
            x = x < g ? sat[clamp12(x)] : x + s;
        g -= s;
        for (int i = 0; i < 3; i++) {
            int v = c[i] + (g > 0 ? g : 0);
            table_.data[first + i][p] = (int16_t)(4095 - (v > 4095 ? 4095 : v));
        }
        if (!three) {
            int k = 4095 - table_.data[0][p];
            // A negative g means the colours had too little in common to give up, so the shortfall
            // comes off black, down to 0: g = -50 turns 300 into 250.
            table_.data[0][p] = (int16_t)(g >= 0 ? 4095 - k : 4095 - (k + g > 0 ? k + g : 0));
        }
    }
}

int table_class::write_grid(const char *path, int points) const
{
    // The lower limit on points also keeps the step's division from a zero divisor.
    if (!table_.data[0] || points < 2 || points > 17)
        return QF_FAILED;
    FILE *f = std::fopen(path, "w");
    if (!f)
        return QF_NOT_OPENED;
    // 17 points give step 1, 9 give step 2 and 5 give step 4. ok gathers the result of each write,
    // so the loops run on after a failure and the file is still closed.
    int step = 16 / (points - 1), ok = 1;
    for (int r = 0; r <= 16; r += step) {
        for (int g = 0; g <= 16; g += step) {
            ok &= std::fprintf(f, "r%dg%d= ", r, g) > 0;
            for (int b = 0; b <= 16; b += step) {
                int idx = r * 289 + g * 17 + b;
                for (int c = 0; c < table_.numchannels; c++)
                    ok &= std::fprintf(f, "%d,", table_.data[c][idx]) > 0;
                ok &= std::fputc(' ', f) != EOF;
            }
            ok &= std::fputc('\n', f) != EOF;
        }
        ok &= std::fputc('\n', f) != EOF;
    }
    // Buffered output may fail as late as the close, so its result counts too.
    ok &= std::fclose(f) == 0;
    return ok ? QF_OK : QF_WRITE_FAILED;
}
