// Canon soft-weaving passes: the paper feed, the sweeps of the packet heads ("i320" and the
// "ip1500"-type heads) with their column blocks, and the raster rows of the "S200".
#include <algorithm>
#include <cstring>

#include "printers/canon/canon_class.h"
#include "printers/canon/canon_packets.h"
#include "printers/canon/canon_weave.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Weave channels of a colour sweep in sending order, by head.
const int i320_colours[] = {3, 2, 1};
// The order matters twice: weave_sweeps_ip1500 hands it to weave_sweep, which sends the runs of
// every block in this sequence.
const int ip1500_colours[] = {2, 1, 3};
const int ip2200_colours[] = {3, 2, 1};
const int black_only[] = {0};

// Bits are stored with the leftmost dot in the top bit of each byte, so p = 10 reads bit 5 of byte
// 1. A null row or a column outside the line reads as blank, which lets weave_sweep probe columns
// left and right of the line without checks of its own.
inline int pixel(const uint8_t *row, int p, int width)
{
    if (!row || p < 0 || p >= width)
        return 0;
    return (row[p >> 3] >> (7 - (p & 7))) & 1;
}

// The column offset of a channel's nozzle (odd or even) on the head.
inline int column_offset(const canon_weave &w, int channel, int nozzle)
{
    // The first index picks the table by head: 0 for the i320, 1 for the ip1500 and 2 for the
    // rest. Odd nozzles use entry 0 and even ones entry 1, and the offset is halved when x300 is
    // set.
    int table = w.head == WEAVE_I320 ? 0 : w.head == WEAVE_IP1500 ? 1 : 2;
    int o = canon_column_offsets[table][channel][(nozzle & 1) ? 0 : 1];
    return w.x300 ? o / 2 : o;
}

// The columns of a channel's dots in the current pass; false when it has none.
bool dot_columns(const canon_weave &w, int channel, int nozzles, int s, int limit, int *first,
                 int *last)
{
    // A dot at p belongs to sweep column p - o, the inverse of the c + offset lookup in
    // weave_sweep; a dot at 100 with offset 20 gives column 80. The two must change together.
    // *first and *last are written only when a dot is found, so callers may read them only after a
    // true result.
    bool found = false;
    const int width = w.line_width, bytes = (width + 7) / 8;
    for (int j = 0; j < nozzles; j++) {
        const uint8_t *row = w.nozzle_row(j, channel);
        if (!row)
            continue;
        int o = column_offset(w, channel, j);
        for (int b = 0; b < bytes; b++) {
            if (!row[b])
                continue;
            for (int k = 0; k < 8; k++) {
                int p = b * 8 + k;
                // The last byte may hold padding bits beyond the line width; without the width
                // test they would count as dots and widen the sweep.
                if (p >= width || !((row[b] >> (7 - k)) & 1))
                    continue;
                int c = p - o;
                // Columns before s or from limit on do not stretch the sweep. Because c is at
                // least s, the divisions by 16 in weave_sweep work on non-negative distances.
                if (c < s || c >= limit)
                    continue;
                if (!found || c < *first)
                    *first = c;
                if (!found || c > *last)
                    *last = c;
                found = true;
            }
        }
    }
    return found;
}

// Low byte first, and only the low 16 bits are kept. Negative values go out in two's complement,
// so -4 becomes FC FF.
void le16(uint8_t *p, int v)
{
    p[0] = (uint8_t)(v & 0xFF);
    p[1] = (uint8_t)((v >> 8) & 0xFF);
}

} // namespace

// Feeds the paper to the pass: units of 1/1200 inch by the weave's feed ratio.
int canon_class::weave_feed()
{
    canon_weave &w = *weave;
    // The target is an absolute position and the feed is its distance from feed_pos, so the
    // rounding of one pass does not add up over the page. The product is taken in 64 bits to keep
    // long pages from overflowing.
    int64_t target = (int64_t)w.units * (w.pass_y + max_delay) / w.unit_rows;
    int64_t feed = target - feed_pos;
    if (feed < 0)
        feed = 0;
    // The feed travels in two bytes. Since feed_pos advances only by what was sent, a distance cut
    // off here is still owed and goes out with the next pass.
    if (feed > 0xFFFF)
        feed = 0xFFFF;
    zwriter z{this, doc_info.driver_param[2] & 0xFFFF, w.head != WEAVE_IP2200};
    switch (w.head) {
    case WEAVE_S200: {
        // This command takes the feed high byte first, while the 'n' packets below take the low
        // byte first.
        uint8_t cmd[9] = {0x1B, '(', 'e', 4, 0, 0, 0, (uint8_t)(feed >> 8), (uint8_t)feed};
        z.raw(cmd, sizeof cmd);
        feed_pos += (int32_t)feed;
        break;
    }
    case WEAVE_I320:
        z.packet('n', 2, {(int)(feed & 0xFF), (int)(feed >> 8), 0x01});
        feed_pos += (int32_t)feed;
        break;
    default:
        // These heads get even feeds only. A distance of 7 is sent as 6 and the odd unit stays in
        // the difference to feed_pos, so the next pass picks it up; below 2 no packet is sent.
        if (feed >= 2) {
            feed &= ~(int64_t)1;
            z.packet('n', 2, {(int)(feed & 0xFF), (int)(feed >> 8), 0x00});
            feed_pos += (int32_t)feed;
        }
        break;
    }
    return z.rc;
}

// One sweep of a packet head: header, nozzle settings and the column blocks of its channels.
int canon_class::weave_sweep(int first, int last, bool black_sweep, const int *channels,
                             int count, bool small_drops)
{
    canon_weave &w = *weave;
    zwriter z{this, doc_info.driver_param[2] & 0xFFFF, w.head != WEAVE_IP2200};
    const bool i320 = w.head == WEAVE_I320;
    const bool black_pass = w.pass_black != 0;
    const int X = w.x300 ? 0 : 1;
    const int N = black_pass ? w.nozzles : w.colour_nozzles;
    const int s = sweep_start();

    bool reverse = sweep_reverse != 0;
    // High values of the third print mode byte force the i320 to sweep forward, from 2 up for
    // black and from 3 up for colour. The direction flag below still flips, so it counts sweeps
    // and not real reversals.
    if (i320 && ((black_sweep && info.esc_c[2] > 1) || (!black_sweep && info.esc_c[2] > 2)))
        reverse = false;
    sweep_reverse = !sweep_reverse;

    // Columns and blocks.
    int start, end, block_cols;
    if (i320) {
        start = first;
        end = last;
        block_cols = 256;
    } else {
        // The range is widened on a grid of 16 columns counted from s. With first - s = 100 and
        // last - s = 200 the start is 96 - 32 = 64 and the end 192 + 31 = 223, both from s. That
        // makes 160 columns, a multiple of 16, and two blocks.
        start = s + ((first - s) / 16) * 16 - 32;
        end = s + ((last - s) / 16) * 16 + 31;
        block_cols = 128;
    }
    const int columns = end - start + 1;
    const int blocks = (columns + block_cols - 1) / block_cols;
    bool colour_in_sweep = false;
    for (int k = 0; k < count; k++)
        if (channels[k] != 0)
            colour_in_sweep = true;

    uint8_t o[12];
    int n = 0;
    if (i320) {
        // A reverse sweep swaps the two ends and shifts both by 7 columns, because the first word
        // is where the sweep begins.
        le16(o, reverse ? last - s + 7 : first - s);
        le16(o + 2, reverse ? first - s + 7 : last - s);
        n = 4;
        if (black_sweep) {
            o[n++] = (uint8_t)X;
            o[n++] = 0;
            o[n++] = black_pass ? 1 : 2;
            o[n++] = 0;
        } else {
            o[n++] = (uint8_t)X;
            o[n++] = 1;
            o[n++] = 0;
            o[n++] = (uint8_t)(X + 1);
        }
        o[n++] = (uint8_t)blocks;
    } else {
        // With the start at 64 and the end at 223 from s and x300 off, a forward sweep sends 64
        // and 247 and a reverse one 263 and 80. The extra distances depend on direction and
        // resolution.
        le16(o, reverse ? end - s + (w.x300 ? 20 : 40) : start - s);
        le16(o + 2, reverse ? start - s + (w.x300 ? -4 : 16) : end - s + 24);
        n = 4;
        o[n++] = (uint8_t)X;
        o[n++] = colour_in_sweep ? 1 : 0;
        o[n++] = w.fine_drop ? 4 : 2;
        o[n++] = w.fine_drop ? 4 : 2;
        // The number has to match the 's' packets sent by the block loop below, so both are taken
        // from the same blocks value.
        o[n++] = (uint8_t)blocks;
        o[n++] = colour_in_sweep && small_drops ? 1 : 0;
    }
    z.packet('o', 1, o, n);

    // Nozzle settings.
    const bool bl = w.borderless != 0;
    if (i320) {
        if (black_sweep) {
            int a = black_pass ? 0 : 11, b = black_pass ? 10 : 4;
            z.packet('p', 1, {0x10, a, b});
            z.packet('p', 1, {0x20, a, b});
        } else {
            for (int i = 0; i < 3; i++) {
                z.packet('p', 1, {0x13 - i, 0, 4});
                z.packet('p', 1, {0x23 - i, 0, 4});
            }
        }
    } else {
        // An ip1500 sweep can carry colour and black together, so the two groups of settings are
        // tested separately and both may be sent.
        bool has_black = false;
        for (int k = 0; k < count; k++)
            if (channels[k] == 0)
                has_black = true;
        if (colour_in_sweep) {
            if (w.head == WEAVE_IP1500) {
                static const int groups[] = {0x12, 0x22, 0x13, 0x23, 0x11, 0x21};
                for (int g : groups)
                    z.packet('p', 1, {g, bl ? 2 : 0, bl ? 3 : 4});
            } else {
                for (int i = 0; i < 3; i++)
                    z.packet('p', 1, {small_drops ? 0x21 + i : 0x11 + i, 0, bl ? 6 : 12});
            }
        }
        if (has_black) {
            int a, b;
            if (w.head == WEAVE_IP1500) {
                a = bl ? 3 : black_pass ? 0 : 11;
                b = bl ? 3 : black_pass ? 10 : 4;
            } else {
                a = bl ? 0 : black_pass ? 0 : 7;
                b = bl ? 3 : black_pass ? 10 : 6;
            }
            z.packet('p', 1, {0x10, a, b});
            z.packet('p', 1, {0x20, a, b});
        }
    }

    // Column blocks.
    for (int blk = 0; blk < blocks && z.rc == QF_OK; blk++) {
        int cols = std::min(block_cols, columns - blk * block_cols);
        // The extra column pushes the group count of the last block up by one. A last block of 32
        // columns becomes 33, and (33 + 15) / 16 gives 3 groups instead of 2, so one more group of
        // 16 columns follows the range.
        if (!i320 && blk == blocks - 1)
            cols += 1;
        // A reverse sweep starts at the end column and steps down, so blocks and the columns
        // inside them go out in the order of travel.
        int c0 = reverse ? end - blk * block_cols : start + blk * block_cols;
        int step = reverse ? -1 : 1;
        int out_len = 0;
        for (int k = 0; k < count; k++) {
            int ch = channels[k];
            // Runs: odd nozzles then even ones; the ip1500-type heads swap them for black, and
            // for colour unless the pass uses small drops; the ip2200 colour has one run.
            int run_kind[2] = {1, 0};          // 1 odd, 0 even, 2 all
            int runs = 2;
            if (!i320) {
                if (ch == 0 || !small_drops) {
                    run_kind[0] = 0;
                    run_kind[1] = 1;
                }
                if (w.head == WEAVE_IP2200 && ch != 0) {
                    run_kind[0] = 2;
                    runs = 1;
                }
            }
            for (int r = 0; r < runs; r++) {
                int kind = run_kind[r];
                int raw = 0;
                int jn0 = kind == 1 ? 1 : 0, jstep = kind == 2 ? 1 : 2;
                int run_nozzles = 0;
                for (int j = jn0; j < N; j += jstep)
                    run_nozzles++;
                if (i320) {
                    // The i320 layout goes column by column: each column takes one bit per nozzle
                    // of the run, rounded up to bytes, so 12 nozzles need 2. The first nozzle is
                    // the lowest bit, and the ninth is bit 0 of the second byte.
                    int per_col = (run_nozzles + 7) / 8;
                    for (int ci = 0; ci < cols; ci++) {
                        int c = c0 + step * ci;
                        uint8_t *col = sweep_raw + raw;
                        memset(col, 0, per_col);
                        int k2 = 0;
                        for (int j = jn0; j < N; j += jstep, k2++) {
                            const uint8_t *row = w.nozzle_row(j, ch);
                            if (pixel(row, c + column_offset(w, ch, j), w.line_width))
                                col[k2 >> 3] |= (uint8_t)(1 << (k2 & 7));
                        }
                        raw += per_col;
                    }
                } else {
                    // The other heads get 16 columns of one nozzle as two bytes, then the next
                    // nozzle. A nozzle without a row still writes two zero bytes, since the
                    // position in the block is all that tells nozzles apart.
                    int groups = (cols + 15) / 16;
                    for (int gi = 0; gi < groups; gi++) {
                        int cg = c0 + step * 16 * gi;
                        for (int j = jn0; j < N; j += jstep) {
                            const uint8_t *row = w.nozzle_row(j, ch);
                            int o2 = column_offset(w, ch, j);
                            uint8_t b[2] = {0, 0};
                            for (int k2 = 0; k2 < 16 && row; k2++) {
                                int c = cg + step * k2;
                                // Byte order follows the travel, but the bits are mirrored in
                                // reverse, so the leftmost column of each byte sits in its top bit
                                // in both directions.
                                if (pixel(row, c + o2, w.line_width))
                                    b[k2 >> 3] |= (uint8_t)(reverse ? 1 << (k2 & 7)
                                                                    : 0x80 >> (k2 & 7));
                            }
                            sweep_raw[raw++] = b[0];
                            sweep_raw[raw++] = b[1];
                        }
                    }
                }
                if (raw > sweep_raw_size ||
                    out_len + byterun1_bound(raw) + 3 > sweep_out_size) {
                    g_os->printerror("canon::head_feed_i320: sweep block too large");
                    return QF_FAILED;
                }
                out_len += byterun1compress(raw, sweep_raw, sweep_out + out_len);
                if (w.head == WEAVE_IP1500) {
                    sweep_out[out_len++] = 0xE2;
                    sweep_out[out_len++] = 0x00;
                }
                sweep_out[out_len++] = 0x80;
            }
        }
        // The packet length has to fit 16 bits, with 8 bytes kept in reserve.
        if (out_len + 8 > 0xFFFF) {
            g_os->printerror("canon::head_feed_i320: sweep block too large");
            return QF_FAILED;
        }
        z.packet('s', 2, sweep_out, out_len);
    }
    return z.rc;
}

// First column searched for dots of a sweep.
int canon_class::sweep_start() const
{
    const canon_weave &w = *weave;
    int s;
    // The result is usually negative, as nozzle offsets can place dots left of the line. For the
    // i320 a format_extra of 20 gives -200 - 406 = -606, or -303 with x300. Since format_extra and
    // the left margin come from the page set-up, that has to run first.
    if (w.head == WEAVE_I320)
        s = -(10 * info.format_extra) - 406;
    else
        s = (w.head == WEAVE_IP1500 ? -272 : 0) - (int)((int64_t)page_info.min_margin_left * 6 / 10) -
            114 + (w.borderless ? 46 : 0);
    return w.x300 ? s / 2 : s;
}

int canon_class::weave_sweeps_i320()
{
    canon_weave &w = *weave;
    int rc = weave_feed();
    if (rc != QF_OK)
        return rc;
    // A black pass uses the full nozzle count, any other pass the colour count, and weave_sweep
    // picks N by the same test. Different choices would let the column search and the blocks see
    // different rows.
    const int N = w.pass_black ? w.nozzles : w.colour_nozzles;
    const int s = sweep_start(), limit = w.line_width + 300;
    int bf = 0, bl = 0, cf = 0, cl = 0;
    bool black = dot_columns(w, 0, N, s, limit, &bf, &bl);
    bool colour = false;
    for (int ch : i320_colours) {
        int f, l;
        if (dot_columns(w, ch, N, s, limit, &f, &l)) {
            cf = colour ? std::min(cf, f) : f;
            cl = colour ? std::max(cl, l) : l;
            colour = true;
        }
    }
    // A colour pass without dots in either group is an error, while a black pass without dots is
    // accepted and leaves just the feed already sent.
    if (!w.pass_black && !black && !colour) {
        g_os->printerror("canon::head_feed_i320: empty sweep");
        return QF_FAILED;
    }
    if (black && (rc = weave_sweep(bf, bl, true, black_only, 1, false)) != QF_OK)
        return rc;
    if (!w.pass_black && colour) {
        if (black) {
            zwriter z{this, doc_info.driver_param[2] & 0xFFFF, true};
            // The colour sweep follows on the same paper position. weave_feed sends an 'n' packet
            // before the first i320 sweep, even for a zero feed, and this zero feed gives the
            // second sweep one as well.
            z.packet('n', 2, {0x00, 0x00, 0x01});
            if (z.rc != QF_OK)
                return z.rc;
        }
        rc = weave_sweep(cf, cl, false, i320_colours, 3, false);
    }
    return rc;
}

int canon_class::weave_sweeps_ip1500()
{
    canon_weave &w = *weave;
    int rc = weave_feed();
    if (rc != QF_OK)
        return rc;
    // Setting 1 selects small drops for each pass and setting 2 follows the pass tag. Other
    // settings leave small_drop as it was.
    if (w.drop_setting == 1)
        small_drop = 1;
    else if (w.drop_setting == 2)
        small_drop = w.pass_tag ? 1 : 0;
    const int N = w.pass_black ? w.nozzles : w.colour_nozzles;
    const int s = sweep_start(), limit = w.line_width + 1000;
    int bf = 0, bl = 0, cf = 0, cl = 0;
    bool black = dot_columns(w, 0, N, s, limit, &bf, &bl);
    if (w.pass_black)
        return black ? weave_sweep(bf, bl, true, black_only, 1, false) : QF_OK;
    const int *order = w.head == WEAVE_IP1500 ? ip1500_colours : ip2200_colours;
    bool colour = false;
    for (int k = 0; k < 3; k++) {
        int f, l;
        if (dot_columns(w, order[k], N, s, limit, &f, &l)) {
            cf = colour ? std::min(cf, f) : f;
            cl = colour ? std::max(cl, l) : l;
            colour = true;
        }
    }
    if (!black && !colour) {
        g_os->printerror("canon::head_feed_i320: empty sweep");
        return QF_FAILED;
    }
    if (w.head == WEAVE_IP1500) {
        if (black && small_drop) {
            g_os->printerror("canon::head_print_ip1500: can't print small color drops & black "
                             "ink in one pass");
            return QF_OK;
        }
        // Black is placed last so that a count of 3 leaves it out. If it has dots, the count is 4
        // and the range is the union of the black and colour ranges, so one sweep covers both.
        int channels[4] = {order[0], order[1], order[2], 0};
        int f = colour ? cf : bf, l = colour ? cl : bl;
        if (black && colour) {
            f = std::min(cf, bf);
            l = std::max(cl, bl);
        }
        return weave_sweep(f, l, false, channels, black ? 4 : 3, small_drop != 0);
    }
    // The ip2200 type prints colour and black in separate sweeps, colour first, with no feed
    // packet between them. Each call flips the direction flag, so the two normally run in opposite
    // directions.
    if (colour && (rc = weave_sweep(cf, cl, false, order, 3, small_drop != 0)) != QF_OK)
        return rc;
    if (black)
        rc = weave_sweep(bf, bl, true, black_only, 1, false);
    return rc;
}

int canon_class::weave_rows_s200()
{
    canon_weave &w = *weave;
    int rc = weave_feed();
    if (rc != QF_OK)
        return rc;
    bool reverse = sweep_reverse != 0;
    // A black pass is held to forward from value 2 of the print mode byte, a colour pass from
    // value 1. As in weave_sweep, the flag flips regardless.
    if ((w.pass_black && info.esc_c[2] > 1) || (!w.pass_black && info.esc_c[2] != 0))
        reverse = false;
    sweep_reverse = !sweep_reverse;
    zwriter z{this, 0, false};
    uint8_t r[8] = {0x1B, '(', 'r', 3, 0, 'c', (uint8_t)(reverse ? 0x81 : 0x01), 0x00};
    z.raw(r, sizeof r);
    static const uint8_t feed1[7] = {0x1B, '(', 'e', 2, 0, 0x00, 0x01};
    static const char letters[CANON_WEAVE_CHANNELS] = {'D', 'Y', 'M', 'C'};
    const int N = w.pass_black ? w.nozzles : w.colour_nozzles;
    const int bytes = (w.line_width + 7) / 8;
    for (int j = 0; j < N && z.rc == QF_OK; j++) {
        // The one-unit feed goes between nozzle rows and not before the first, as weave_feed has
        // already set the position. These feeds are not added to feed_pos.
        if (j > 0)
            z.raw(feed1, sizeof feed1);
        for (int i = 0; i < CANON_WEAVE_CHANNELS; i++) {
            if (w.pass_black && i > 0)
                break;
            const uint8_t *row = w.nozzle_row(j, i);
            int n = row ? trim_zeros(bytes, row) : 0;
            int len = n > 0 ? byterun1compress(n, row, sweep_out) : 0;
            // The length counts the channel letter as well as the data, low byte first: 300
            // compressed bytes give 301, sent as 2D 01. An empty row still sends the command with
            // length 1, so the sequence of channels stays complete.
            uint8_t cmd[6] = {0x1B, '(', 'A', (uint8_t)((len + 1) & 0xFF),
                              (uint8_t)((len + 1) >> 8),
                              (uint8_t)(w.pass_black ? 'K' : letters[i])};
            z.raw(cmd, sizeof cmd);
            if (len > 0)
                z.raw(sweep_out, (uint32_t)len);
            // The carriage return brings each channel back to the start of the line, so the
            // colours of one nozzle row print over each other.
            static const uint8_t cr = 0x0D;
            z.raw(&cr, 1);
        }
    }
    return z.rc;
}

int canon_class::weave_step()
{
    // Zero or a negative result goes straight back to the caller before a transfer is opened.
    int made = weave->get_head();
    if (made <= 0)
        return made;
    int rc = begin_transfer();
    if (rc != QF_OK)
        return rc;
    switch (weave->head) {
    case WEAVE_S200: rc = weave_rows_s200(); break;
    case WEAVE_I320: rc = weave_sweeps_i320(); break;
    default: rc = weave_sweeps_ip1500(); break;
    }
    // The transfer is closed even when the pass failed, and the error of the pass is what the
    // caller gets. Only a failed begin_transfer leaves without this call.
    end_transfer();
    return rc;
}
