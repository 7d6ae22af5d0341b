// Operations of the colour matching engine outside a table generation: completion of a 9x9x9
// patch table, a best match among the patches, upkeep of the patch list from samples, a CMY
// search by shrinking cubes, stable tables by level search, the minimum-colour helpers, a
// measure of the black ramp, a linearisation file reader and a dump of the patch list.
#include <climits>
#include <cstring>

#include "colour/cmm_class.h"
#include "colour/cmm_numeric.h"
#include "driverdata/qffile_class.h"
#include "settings/ini_class.h"
#include "system/os_class.h"

namespace {

const int levels9[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};

bool valid(const multichannel_ink &r)
{
    return r.flags[0] == 1;
}

int index9(int c, int m, int y)
{
    // Cyan varies slowest and yellow fastest: position (4, 0, 8) is 4 * 81 + 8 = 332.
    return (c * 9 + m) * 9 + y;
}

// The position of an ink value among the nine levels, or -1 off them.
int level_of(int v)
{
    for (int i = 0; i < 9; i++)
        if (levels9[i] == v)
            return i;
    return -1;
}

// Squared distance, enough for comparing; the differences are widened to 64 bits before they are
// squared.
int64_t distance(const int32_t *a, const int32_t *b)
{
    int64_t d = 0;
    for (int i = 0; i < 3; i++) {
        int64_t e = (int64_t)a[i] - b[i];
        d += e * e;
    }
    return d;
}

// A completed record: the inks of its position, the given colour, valid.
void complete(multichannel_ink &r, int c, int m, int y, const double *colour)
{
    r = multichannel_ink{};
    r.flags[0] = 1;
    r.ink[CMM_INK_C] = levels9[c];
    r.ink[CMM_INK_M] = levels9[m];
    r.ink[CMM_INK_Y] = levels9[y];
    // The cast cuts toward zero, so half is added away from zero first: -2.6 becomes -3.1 and then
    // -3.
    for (int i = 0; i < 3; i++)
        r.colour[i] = (int32_t)(colour[i] < 0 ? colour[i] - 0.5 : colour[i] + 0.5);
}

} // namespace

// Works in place and returns the number of entries added by both passes. An entry with no filled
// neighbour after the first pass stays missing, so the table may still have gaps.
int cmm_class::missing_patches(multichannel_ink *table)
{
    int filled = 0;
    // 4x4x4: the cells of every second level; a cell with all eight corners measured gives
    // its missing entries the trilinear colour of the corners.
    for (int c0 = 0; c0 < 8; c0 += 2)
        for (int m0 = 0; m0 < 8; m0 += 2)
            for (int y0 = 0; y0 < 8; y0 += 2) {
                const multichannel_ink *corner[8];
                bool all = true;
                for (int n = 0; n < 8; n++) {
                    // Bit 2 of n picks the upper C, bit 1 the upper M and bit 0 the upper Y, so n
                    // = 5 is upper C, lower M, upper Y.
                    corner[n] = &table[index9(c0 + (n >> 2 & 1) * 2, m0 + (n >> 1 & 1) * 2,
                                              y0 + (n & 1) * 2)];
                    all = all && valid(*corner[n]);
                }
                if (!all)
                    continue;
                for (int dc = 0; dc <= 2; dc++)
                    for (int dm = 0; dm <= 2; dm++)
                        for (int dy = 0; dy <= 2; dy++) {
                            multichannel_ink &r = table[index9(c0 + dc, m0 + dm, y0 + dy)];
                            // The corners are skipped here as well, so this pass never creates a
                            // corner for a later cell and its results rest on the entries that
                            // were filled at the start.
                            if (valid(r))
                                continue;
                            double colour[3] = {0, 0, 0};
                            for (int n = 0; n < 8; n++) {
                                // Each factor is 0 to 2 and the eight weights add up to 1. At
                                // offset (1, 0, 2) the two corners with lower M and upper Y get 1
                                // * 2 * 2 / 8 = 0.5 each, the others 0.
                                double w = ((n >> 2 & 1) ? dc : 2 - dc) * ((n >> 1 & 1) ? dm : 2 - dm) *
                                           ((n & 1) ? dy : 2 - dy) / 8.0;
                                for (int i = 0; i < 3; i++)
                                    colour[i] += w * corner[n]->colour[i];
                            }
                            complete(r, c0 + dc, m0 + dm, y0 + dy, colour);
                            filled++;
                        }
            }
    // 3x3x3: an entry still missing takes the mean colour of the measured or completed
    // entries around it (as they were before this pass).
    unsigned char before[CMM_STABLE_SIZE];
    // The snapshot keeps entries filled by this pass from feeding later ones, so the result does
    // not depend on the scan order and spreads by one position only.
    for (int i = 0; i < CMM_STABLE_SIZE; i++)
        before[i] = valid(table[i]) ? 1 : 0;
    for (int c = 0; c < 9; c++)
        for (int m = 0; m < 9; m++)
            for (int y = 0; y < 9; y++) {
                if (before[index9(c, m, y)])
                    continue;
                double colour[3] = {0, 0, 0};
                int n = 0;
                for (int dc = -1; dc <= 1; dc++)
                    for (int dm = -1; dm <= 1; dm++)
                        for (int dy = -1; dy <= 1; dy++) {
                            const int cc = c + dc, mm = m + dm, yy = y + dy;
                            if (cc < 0 || cc > 8 || mm < 0 || mm > 8 || yy < 0 || yy > 8 ||
                                !before[index9(cc, mm, yy)])
                                continue;
                            for (int i = 0; i < 3; i++)
                                colour[i] += table[index9(cc, mm, yy)].colour[i];
                            n++;
                        }
                if (n == 0)
                    continue;
                for (double &v : colour)
                    v /= n;
                complete(table[index9(c, m, y)], c, m, y, colour);
                filled++;
            }
    return filled;
}

// Returns the index in the patch list. When it is negative, out is left as it was, so the caller
// must test the result before using the record.
int cmm_class::best_match_new(const multichannel_ink *target, multichannel_ink *out, int limit) const
{
    const int i = nearest_lab_limited(patch, patch_count, target, limit, -1);
    if (i >= 0)
        *out = patch[i];
    return i;
}

// Compares all seven ink values exactly and returns the first match in list order, or -1; inks
// must hold seven entries.
int cmm_class::find_patch(const int *inks) const
{
    for (int i = 0; i < patch_count; i++) {
        bool same = true;
        for (int k = 0; k < 7 && same; k++)
            same = patch[i].ink[k] == inks[k];
        if (same)
            return i;
    }
    return -1;
}

int cmm_class::patch_table_build(const patch_record *samples, int count)
{
    patch_count = 0;
    return patch_table_extend(samples, count);
}

// Adds only ink sets the list lacks and returns their number. The lookup runs on the growing list,
// so a set that occurs twice in samples is added once, with its first colour; patch_table_replace
// changes a stored colour.
int cmm_class::patch_table_extend(const patch_record *samples, int count)
{
    int added = 0;
    for (int s = 0; s < count; s++) {
        int inks[7];
        for (int k = 0; k < 7; k++)
            inks[k] = samples[s].device[k];
        if (find_patch(inks) >= 0)
            continue;
        if (patch_count >= MAX_CMM_PATCHES) {
            g_os->printlog("cmm::patch_table_extend: patch table full at %d", MAX_CMM_PATCHES);
            break;
        }
        multichannel_ink &p = patch[patch_count++];
        p = multichannel_ink{};
        p.flags[0] = p.flags[1] = 1;
        for (int k = 0; k < 7; k++)
            p.ink[k] = inks[k];
        sample_colour(samples[s], p.colour);
        added++;
    }
    return added;
}

// Overwrites the colour only, keeping inks, flags and place in the list. An unknown ink set
// changes nothing and gives -1.
int cmm_class::patch_table_replace(const patch_record *sample)
{
    int inks[7];
    for (int k = 0; k < 7; k++)
        inks[k] = sample->device[k];
    const int i = find_patch(inks);
    if (i >= 0)
        sample_colour(*sample, patch[i].colour);
    return i;
}

int cmm_class::patch_table_remove(const int *inks)
{
    const int i = find_patch(inks);
    if (i < 0)
        return -1;
    // Closing the gap keeps the order but lowers each later index by one, so an index held from
    // before the call may name another patch. With five patches and i = 3, one record moves.
    std::memmove(&patch[i], &patch[i + 1], (size_t)(patch_count - i - 1) * sizeof(patch[0]));
    patch_count--;
    return 0;
}

// Takes the wanted colour from target and at the end replaces the whole record by the best point
// tried. Each round tests 27 points of a cube around the best point so far, with the half-width
// going 1275, 637, 318 and so on down to 1: 11 rounds, 297 conversions.
void cmm_class::search_cmy_cubes(multichannel_ink *target)
{
    int centre[3] = {1275, 1275, 1275};
    multichannel_ink best = *target;
    int64_t best_d = INT64_MAX;
    for (int half = 1275; half > 0; half /= 2) {
        // centre moves as soon as a better point turns up; this copy keeps all 27 points of the
        // round on the same cube.
        const int from[3] = {centre[0], centre[1], centre[2]};
        for (int n = 0; n < 27; n++) {
            int v[3];
            const int step[3] = {n / 9 - 1, n / 3 % 3 - 1, n % 3 - 1};
            for (int a = 0; a < 3; a++) {
                v[a] = from[a] + step[a] * half;
                v[a] = v[a] < 0 ? 0 : v[a] > 2550 ? 2550 : v[a];
            }
            multichannel_ink r{};
            r.flags[0] = 1;
            r.ink[CMM_INK_C] = v[0];
            r.ink[CMM_INK_M] = v[1];
            r.ink[CMM_INK_Y] = v[2];
            ink_to_lab(&r);
            const int64_t d = distance(r.colour, target->colour);
            if (d < best_d) {
                best_d = d;
                best = r;
                for (int a = 0; a < 3; a++)
                    centre[a] = v[a];
            }
        }
    }
    *target = best;
}

// Keeps patches whose K, LC and LM equal the arguments exactly and returns how many positions were
// filled. Gaps stay zeroed, which is the state missing_patches recognises as missing.
int cmm_class::stable_by_levels(multichannel_ink *table, int k, int light_cyan, int light_magenta) const
{
    for (int i = 0; i < CMM_STABLE_SIZE; i++)
        table[i] = multichannel_ink{};
    int found = 0;
    for (int i = 0; i < patch_count; i++) {
        const multichannel_ink &p = patch[i];
        if (p.ink[CMM_INK_K] != k || p.ink[CMM_INK_LC] != light_cyan ||
            p.ink[CMM_INK_LM] != light_magenta)
            continue;
        const int c = level_of(p.ink[CMM_INK_C]), m = level_of(p.ink[CMM_INK_M]),
                  y = level_of(p.ink[CMM_INK_Y]);
        // Inks off the nine levels are dropped, not rounded, and the first patch in the list wins
        // a position.
        if (c < 0 || m < 0 || y < 0 || valid(table[index9(c, m, y)]))
            continue;
        table[index9(c, m, y)] = p;
        table[index9(c, m, y)].flags[0] = 1;
        found++;
    }
    return found;
}

int32_t cmm_class::min_colour(const multichannel_ink *r)
{
    int32_t v = r->colour[0];
    for (int i = 1; i < 3; i++)
        v = r->colour[i] < v ? r->colour[i] : v;
    return v;
}

// Gives -1 for an empty list; on a tie the earliest patch wins.
int cmm_class::min_colour_patch() const
{
    int best = -1;
    int32_t lowest = INT32_MAX;
    for (int i = 0; i < patch_count; i++) {
        const int32_t v = min_colour(&patch[i]);
        if (v < lowest) {
            lowest = v;
            best = i;
        }
    }
    return best;
}

int cmm_class::measure_black_ramp()
{
    int n = 0;
    for (int i = 0; i < patch_count; i++) {
        const int32_t *ink = patch[i].ink;
        // Only patches with K alone pass, so paper white is left out too.
        if (ink[CMM_INK_K] == 0 || ink[CMM_INK_C] || ink[CMM_INK_M] || ink[CMM_INK_Y] ||
            ink[CMM_INK_LC] || ink[CMM_INK_LM])
            continue;
        double lab[3];
        record_lab(&patch[i], lab);
        g_os->printlog("cmm::measure_black_ramp: k=%d l=%d a=%d b=%d", ink[CMM_INK_K],
                       cmm_int(lab[0] * 10), cmm_int(lab[1] * 10), cmm_int(lab[2] * 10));
        n++;
    }
    return n;
}

// A failed open returns its own code and leaves lin untouched; otherwise the result is that of the
// reader.
int cmm_class::read_linearization_file(const char *path, linearization_record *lin)
{
    ini_class cursor;
    int r = cursor.open(path);
    if (r != 0) {
        g_os->printerror("cmm::read_linearization_file: cannot open the file");
        return r;
    }
    qffile_class *reader = new qffile_class();
    r = reader ? reader->read_linearization(&cursor, lin, 1) : QF_NO_MEMORY;
    // The reader was given a pointer to the cursor, so it goes before the cursor is closed; r
    // carries its result past both steps.
    delete reader;
    cursor.close();
    return r;
}

void cmm_class::dump_patches()
{
    for (int i = 0; i < patch_count; i++) {
        const int32_t *ink = patch[i].ink;
        g_os->printlog_nolf("cmm::dump_patches: %d: K%d C%d M%d Y%d ", i, ink[CMM_INK_K],
                            ink[CMM_INK_C], ink[CMM_INK_M], ink[CMM_INK_Y]);
        g_os->printlog("c%d m%d: %d %d %d", ink[CMM_INK_LC], ink[CMM_INK_LM], patch[i].colour[0],
                       patch[i].colour[1], patch[i].colour[2]);
    }
}
