// Canon soft weaving: the head tables, the cyclic scan-line buffer and the choice of the next
// black or colour pass, with the set-up and the line and page flow of the generator.
#include "printers/canon/canon_weave.h"

#include <cstring>

#include "printers/canon/canon_class.h"
#include "support/support.h"
#include "system/os_class.h"

// In each row sweep_rows equals the larger of nozzles + black_start and colour_nozzles + the
// highest channel_start, as in max(320 + 80, 192 + 192) = 400. Keep this when changing a row:
// init_weaving derives the head's starting distance from the nozzle values but the steps at page
// end from sweep_rows.
const canon_weave_model canon_weave_models[] = {
    {"i320", WEAVE_I320, 0, 320, 0, 128, {176, 16, 16, 16}, 320},
    {"ip1500", WEAVE_IP1500, 1, 96, 0, 96, {0, 0, 0, 0}, 96},
    {"ip1500", WEAVE_IP1500, 0, 320, 0, 128, {176, 16, 16, 16}, 320},
    {"ip2200", WEAVE_IP2200, 1, 96, 0, 96, {0, 0, 0, 0}, 96},
    {"ip2200", WEAVE_IP2200, 0, 320, 80, 192, {192, 0, 0, 0}, 400},
    {"S200", WEAVE_S200, 0, 64, 96, 24, {96, 0, 32, 64}, 160},
    {nullptr, WEAVE_I320, 0, 0, 0, 0, {0, 0, 0, 0}, 0},
};

// Units over rows turns raster rows into 1/1200 inch: at 1800 dpi 3 rows feed 2 units. The row
// with yres 0 ends the search, and its 0 passes mark the resolution as unsupported.
const canon_weave_feed canon_packet_feeds[] = {
    {300, 1, 4, 1}, {600, 1, 2, 1}, {1200, 2, 1, 1}, {1800, 3, 2, 3}, {2400, 4, 1, 2},
    {3600, 6, 1, 3}, {4800, 8, 1, 4}, {6000, 10, 1, 5}, {0, 0, 0, 0},
};
// Here 720 dpi feeds one unit a row and 1440 dpi one unit per two rows, so a unit is 1/720 inch.
// The last row serves any other resolution.
const canon_weave_feed canon_s200_feeds[] = {
    {720, 2, 1, 1}, {1440, 4, 1, 2}, {0, 1, 2, 1},
};

// Indexed by canon_weave_head; WEAVE_S200 has no row and must not be used as an index.
const int16_t canon_column_offsets[3][CANON_WEAVE_CHANNELS][2] = {
    {{0, 8}, {241, 247}, {274, 279}, {209, 214}},   // i320 (odd, even)
    {{0, 0}, {240, 240}, {272, 272}, {208, 208}},   // ip1500
    {{0, 0}, {-880, -880}, {-848, -848}, {-816, -816}},   // ip2200
};

canon_weave::canon_weave()
    : records(nullptr), record_data(nullptr), nozzle_data(nullptr), nozzle_used(nullptr),
      row_bytes(0), max_nozzles(0)
{
}

// Each pointer starts as null, so this also cleans up after alloc_buffers has failed partway.
canon_weave::~canon_weave()
{
    for (void *p : {(void *)records, (void *)record_data, (void *)nozzle_data,
                    (void *)nozzle_used})
        if (p)
            g_support->memfree(p);
}

// Needs line_width, both nozzle counts and scan_buffers to be set. The row data stays uncleared:
// send_line fills each row completely, and nozzle_used tells which nozzle rows are valid.
int canon_weave::alloc_buffers()
{
    row_bytes = (line_width + 7) / 8;
    max_nozzles = nozzles > colour_nozzles ? nozzles : colour_nozzles;
    records = (canon_scan_record *)g_support->memalloc(
        (uint32_t)(scan_buffers * sizeof(canon_scan_record)), "weave::records");
    record_data = (uint8_t *)g_support->memalloc(
        (uint32_t)scan_buffers * CANON_WEAVE_CHANNELS * row_bytes, "weave::scan_buffers");
    nozzle_data = (uint8_t *)g_support->memalloc(
        (uint32_t)max_nozzles * CANON_WEAVE_CHANNELS * row_bytes, "weave::nozzle_buffers");
    nozzle_used = (uint8_t *)g_support->memalloc((uint32_t)max_nozzles * CANON_WEAVE_CHANNELS,
                                                 "weave::nozzle_buffers");
    if (!records || !record_data || !nozzle_data || !nozzle_used)
        return QF_NO_MEMORY;
    memset(records, 0, scan_buffers * sizeof(canon_scan_record));
    memset(nozzle_used, 0, (size_t)max_nozzles * CANON_WEAVE_CHANNELS);
    return QF_OK;
}

int canon_weave::send_line(int32_t y, int tag, const uint8_t *const data[CANON_WEAVE_CHANNELS],
                           const int length[CANON_WEAVE_CHANNELS])
{
    if (fill + 1 > scan_buffers) {
        g_os->printerror("weave::send_line: cyclic buffer overflow");
        return QF_FAILED;
    }
    canon_scan_record &r = records[next];
    r.y = y;
    r.in_use = 1;
    r.tag = (uint8_t)tag;
    r.all_empty = 1;
    for (int i = 0; i < CANON_WEAVE_CHANNELS; i++) {
        uint8_t *row = record_data + ((size_t)next * CANON_WEAVE_CHANNELS + i) * row_bytes;
        int n = data[i] ? length[i] : 0;
        if (n > line_bytes[i])
            n = line_bytes[i];
        if (n > 0)
            memcpy(row, data[i], n);
        // The slot may hold an older line, and take_rows copies all row_bytes, so the tail has to
        // be zeroed.
        if (n < row_bytes)
            memset(row + n, 0, row_bytes - n);
        // present means not yet handled by a pass, and is set for an empty channel too; pending
        // asks for both flags.
        r.present[i] = 1;
        r.empty[i] = n <= 0;
        if (n > 0)
            r.all_empty = 0;
    }
    next = (next + 1) % scan_buffers;
    fill++;
    return QF_OK;
}

// The range test stands for a search because buffered rows are consecutive, starting at the oldest
// record's y.
bool canon_weave::available(int32_t r) const
{
    if (fill == 0)
        return false;
    int32_t b = records[oldest].y;
    return r >= b && r < b + fill;
}

// Valid only for a row that available accepts. With 640 records, oldest at 630 holding row 1000,
// row 1015 is in record (15 + 630) % 640 = 5.
canon_scan_record *canon_weave::record(int32_t r)
{
    int32_t b = records[oldest].y;
    return &records[(r - b + oldest) % scan_buffers];
}

bool canon_weave::pending(int32_t r, int i)
{
    if (!available(r))
        return false;
    canon_scan_record *rec = record(r);
    return rec->present[i] && !rec->empty[i];
}

// The pointer refers to the current pass and its contents change with the next one. nozzle_used is
// checked because nozzle_data keeps bytes of earlier passes.
const uint8_t *canon_weave::nozzle_row(int j, int i) const
{
    if (j < 0 || j >= max_nozzles || !nozzle_used[j * CANON_WEAVE_CHANNELS + i])
        return nullptr;
    return nozzle_data + ((size_t)j * CANON_WEAVE_CHANNELS + i) * row_bytes;
}

// The lowering of a pass's nozzle count by its distance from the last pass.
int canon_weave::lower_by_position(int e, int count)
{
    int k = head_pos - last_pass_pos;
    // A longer feed since the last pass shortens this one: with 2 passes, e = 320 and k = 400 the
    // result is 320 - 80 / 2 = 280. With one pass the two conditions exclude each other.
    if (k >= passes + e && passes * (e - 1) + 1 >= k) {
        e -= (k - e) / passes;
    } else if (k == 1) {
        // Passes at adjacent positions get shorter in steps, which staggers their ends. With 4
        // passes and 320 nozzles m is 80, so a pass of 320 is followed by 240, 160 and 80.
        int m = (count + passes / 2) / passes;
        if (m < e && m < last_pass_nozzles)
            e = (e < last_pass_nozzles ? e : last_pass_nozzles) - m;
    }
    return e;
}

// Copies the rows of the pass into the nozzle buffers and clears their present flags.
void canon_weave::take_rows(int e, bool black)
{
    memset(nozzle_used, 0, (size_t)max_nozzles * CANON_WEAVE_CHANNELS);
    int last_tag = 0;
    for (int i = 0; i < CANON_WEAVE_CHANNELS; i++) {
        if (black && i > 0)
            break;
        // Neighbouring nozzles are `passes` rows apart; the rows between them are left to passes
        // at other head positions.
        for (int j = 0; j < e && j < max_nozzles; j++) {
            int32_t r = black ? head_pos + passes * (black_start + j)
                              : head_pos + passes * (j + channel_start[i]);
            if (!available(r))
                continue;
            canon_scan_record *rec = record(r);
            if (rec->y != r)
                continue;
            bool take = rec->present[i] && !rec->empty[i] && (!black || !rec->all_empty);
            if (take) {
                size_t idx = (size_t)(rec - records);
                memcpy(nozzle_data + ((size_t)j * CANON_WEAVE_CHANNELS + i) * row_bytes,
                       record_data + (idx * CANON_WEAVE_CHANNELS + i) * row_bytes, row_bytes);
                nozzle_used[j * CANON_WEAVE_CHANNELS + i] = 1;
                last_tag = rec->tag;
            }
            // Cleared for empty rows as well, so that no later pass handles this channel of the
            // row again.
            rec->present[i] = 0;
        }
    }
    pass_tag = last_tag;
}

// Makes at most one pass per call, trying black first and colour only if no black pass came about.
// It then frees finished rows and moves the head down one row; pass_y keeps the position of the
// pass. A failed row check returns before the head moves.
int canon_weave::get_head()
{
    int made = 0;
    if (fill > 0) {
        // Every available row must sit where the buffer says.
        int32_t b = records[oldest].y;
        for (int32_t k = 0; k < fill; k++)
            if (records[(oldest + k) % scan_buffers].y != b + k) {
                g_os->printerror("weave::get_head:: incorrect y offset");
                return QF_FAILED;
            }
        int32_t black_row = head_pos + passes * black_start;
        if (available(black_row) && record(black_row)->present[0] &&
            !record(black_row)->all_empty) {
            int e = nozzles;
            // Black stops at the first nozzle whose matching colour rows still have ink, leaving
            // that part to a colour pass, which prints black along with it. For WEAVE_I320 with
            // one pass, nozzle 200 checks row head_pos + 200 + 16 - 176 = head_pos + 40.
            for (int j = 0; j < nozzles && e == nozzles; j++)
                for (int i = 1; i < CANON_WEAVE_CHANNELS; i++)
                    if (pending(head_pos + passes * (j + channel_start[i] + black_start -
                                                     channel_start[0]),
                                i)) {
                        e = j;
                        break;
                    }
            if (e > 0) {
                e = lower_by_position(e, nozzles);
                if (e > 0) {
                    take_rows(e, true);
                    pass_black = 1;
                    pass_nozzles = e;
                    made = 1;
                }
            }
        }
        if (!made) {
            bool start = false, colour = false;
            for (int i = 0; i < CANON_WEAVE_CHANNELS; i++)
                if (pending(head_pos + passes * channel_start[i], i))
                    start = true;
            for (int i = 1; i < CANON_WEAVE_CHANNELS && !colour; i++)
                for (int j = 0; j < colour_nozzles && !colour; j++)
                    if (pending(head_pos + passes * (j + channel_start[i]), i))
                        colour = true;
            // A first nozzle of some channel must have ink waiting, and so must a nozzle of
            // yellow, magenta or cyan; black alone does not start a colour pass.
            if (start && colour) {
                int e = lower_by_position(colour_nozzles, colour_nozzles);
                if (e > 0) {
                    take_rows(e, false);
                    pass_black = 0;
                    pass_nozzles = e;
                    made = 1;
                }
            }
        }
        if (made) {
            pass_y = head_pos;
            prior_pass_pos = last_pass_pos;
            last_pass_pos = head_pos;
            last_pass_nozzles = (int16_t)pass_nozzles;
        }
        // Rows the nozzles have passed can no longer be printed by them.
        canon_scan_record &o = records[oldest];
        // Only the oldest record is tested, since records are released from that end.
        if (head_pos + passes * black_start >= b)
            o.present[0] = 0;
        for (int i = 1; i < CANON_WEAVE_CHANNELS; i++)
            if (head_pos + passes * channel_start[i] >= b)
                o.present[i] = 0;
        // Stops at the first row that still has ink to print, even if later rows are finished,
        // which keeps the buffer consecutive. Blank rows at the front go at once.
        while (fill > 0) {
            canon_scan_record &r = records[oldest];
            bool any = false;
            for (int i = 0; i < CANON_WEAVE_CHANNELS; i++)
                if (r.present[i] && !r.empty[i])
                    any = true;
            if (any)
                break;
            r.in_use = 0;
            oldest = (oldest + 1) % scan_buffers;
            fill--;
        }
    }
    // The head also advances while the buffer is empty, so its position keeps in step with the
    // calls.
    head_pos++;
    return made;
}
