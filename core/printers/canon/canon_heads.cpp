// Canon head buffers: one ring of compressed lines per head, held back by the head's nozzle
// offset, sent line by line (ESC ( A) or in multi-raster packages (ESC ( F), and the page end.
#include "printers/canon/canon_class.h"

#include <cstdlib>
#include <cstring>

#include "printers/canon/canon_models.h"
#include "printers/canon/canon_packing.h"
#include "printers/canon/canon_weave.h"
#include "support/malloc_ff.h"
#include "support/support.h"
#include "system/os_class.h"

using namespace canon_model;

// Head letters by colour id, from "KYMCkymcRGBWHDBX".
static const uint8_t colour_letter[CANON_COLOURS] = {
    'R', 'G', 'B', 'W', 'K', 'C', 'M', 'Y', 'c', 'm', 'y', 'k', 'H', 'D', 0, 0, 'X', 'B', 0, 0};

// Colours in the order their heads are sent line by line.
static const uint8_t send_order[] = {4, 7, 6, 5, 11, 10, 9, 8, 0, 1, 2, 3, 12, 13, 17, 16};

static const uint8_t esc_paren[2] = {0x1B, '('};

// The letter of a head by its colour and the model's letter changes.
static uint8_t head_letter(const canon_info &info, const char *model, int colour, int head)
{
    // This also catches CANON_NO_INK, which would index far past the letter table.
    if (colour >= CANON_COLOURS)
        return 0;
    uint8_t letter = colour_letter[colour];
    if (info.split_flag[colour]) {
        static const char from[] = "KYMC", to[] = "kymc";
        // strchr finds the terminator when asked for a zero character, so colours without a letter
        // are kept out of the search.
        const char *p = letter ? strchr(from, letter) : nullptr;
        if (p)
            letter = (uint8_t)to[p - from];
    }
    // Once any rule row names this model, the general rows, those without a model list, no longer
    // apply to it.
    bool own_rows = false;
    for (const letter_rule *r = letter_rules; r->pairs; r++)
        if (r->models && in(model, r->models))
            own_rows = true;
    for (const letter_rule *r = letter_rules; r->pairs; r++) {
        if (r->models ? !in(model, r->models) : own_rows)
            continue;
        bool ok;
        switch (r->condition) {
        case BLACK_MODE_1: ok = info.black_mode == 1; break;
        case BLACK_MODE_NOT_1: ok = info.black_mode != 1; break;
        case BLACK_MODE_1_NOT_FIRST: ok = info.black_mode == 1 && head > 0; break;
        case SUBSPLIT_2: ok = info.subsplit_mode == 2; break;
        case SUBSPLIT_10: ok = info.subsplit_mode == 10; break;
        case VARIANT_2: ok = info.esc_t_variant == 2; break;
        default: ok = true; break;
        }
        if (!ok)
            continue;
        // The pairs string holds old and new letters in turn. The first hit returns at once, so a
        // letter is changed at most one time; a row that lacks the letter lets the search go on to
        // later rows.
        for (const char *p = r->pairs; p[0] && p[1]; p += 2)
            if ((uint8_t)p[0] == letter)
                return (uint8_t)p[1];
    }
    return letter;
}

void canon_class::free_head_buffers()
{
    // Works on a half-built set as well, since each pointer is tested first. The head records come
    // from malloc_ff and go back through free, their line memory through g_support; the two must
    // not be mixed. Pointers are cleared, so a second call finds nothing to release.
    for (canon_head *&h : heads) {
        if (!h)
            continue;
        if (h->lines)
            g_support->memfree(h->lines);
        if (h->lengths)
            g_support->memfree(h->lengths);
        free(h);
        h = nullptr;
    }
    // Clearing pack_table matters beyond the memory: pack_line takes a null table as the sign that
    // lines stay unpacked.
    for (uint8_t **b : {&pack_buffer, &pack_table, &merge_buffer, &split_buffer[0],
                        &split_buffer[1], &split_buffer[2], &split_buffer[3]})
        if (*b) {
            g_support->memfree(*b);
            *b = nullptr;
        }
    head_count = 0;
}

int canon_class::alloc_head_buffers()
{
    free_head_buffers();
    head_count = 0;
    // Bytes of one uncompressed row, rounded up: 2 bits at 1001 pixels are 2002 bits, which need
    // 251 bytes.
    int raw = (info.bits_per_pixel * info.line_pixels + 7) / 8;
    // Slots are larger than the raw row because PackBits makes data longer when it holds no runs.
    head_line_bytes = byterun1_bound(raw);
    // With soft weaving the value already in max_delay stays as a lower limit, and the loop below
    // can only raise it.
    if (!info.soft_weaving)
        max_delay = 0;

    for (int i = 0; i < info.channel_count && i < CANON_MAX_HEADS; i++) {
        canon_head *h = (canon_head *)malloc_ff(sizeof(canon_head));
        if (!h) {
            g_os->printerror("canon::alloc_head_buffers: no memory");
            return QF_NO_MEMORY;
        }
        // Both pointers are cleared before the head enters heads, so that after a failure further
        // down free_head_buffers meets either null or a real block.
        h->lines = nullptr;
        h->lengths = nullptr;
        heads[i] = h;
        h->colour = channel_set.channel[i].id;
        if (h->colour != CANON_NO_INK)
            head_count++;
        h->letter = head_letter(info, doc_info.id, h->colour, i);
        int delay = 0;
        if (h->colour != CANON_NO_INK && h->colour < CANON_COLOURS && info.offset_mode) {
            // Scales the nozzle offset from its own resolution to raster rows, rounding down: an
            // offset of 100 at 600 dpi becomes 200 rows at yres 1200. The product is formed in 64
            // bits, and a resolution of 0 counts as 1.
            delay = (int)((int64_t)info.head_delay[h->colour] * info.yres /
                          (info.delay_dpi ? info.delay_dpi : 1));
            if (delay > CANON_MAX_DELAY) {
                g_os->printerror("canon::alloc_head_buffers: wrong color i=%d color=%d "
                                 "delay=%d MAX_DELAY=%d",
                                 i, h->colour, delay, CANON_MAX_DELAY);
                return QF_FAILED;
            }
            if (delay > max_delay)
                max_delay = delay;
        }
        // Writing starts delay slots ahead of reading and both move one slot per row, so a row is
        // sent delay rows after it was added. With delay 2 there are three slots: the first row
        // goes to slot 2, and the feeds read slots 0, 1 and 2, sending it on the third. With delay
        // 0 a row is sent in the feed that follows its own add.
        h->slots = (int16_t)(delay + 1);
        h->write_slot = (int16_t)delay;
        h->read_slot = 0;
        h->lines = (uint8_t *)g_support->memalloc((uint32_t)h->slots * head_line_bytes,
                                                  "canon_c::alloc_h(headbuffer)");
        h->lengths = (int32_t *)g_support->memalloc((uint32_t)h->slots * sizeof(int32_t),
                                                    "canon_c::alloc_h(headbuffer)");
        if (!h->lines || !h->lengths) {
            g_os->printerror("canon::alloc_head_buffers: no memory");
            return QF_NO_MEMORY;
        }
        // Length 0 marks an empty slot, so the first feeds of a delayed head send nothing and its
        // uninitialised line memory is not read.
        memset(h->lengths, 0, (size_t)h->slots * sizeof(int32_t));
    }
    // The first head of each colour in sending order, found once for the page.
    for (size_t k = 0; k < sizeof send_order; k++) {
        send_heads[k] = -1;
        for (int i = 0; i < info.channel_count && i < CANON_MAX_HEADS; i++)
            if (heads[i] && heads[i]->colour == send_order[k]) {
                send_heads[k] = (int8_t)i;
                break;
            }
    }
    if (info.bjc8200_mode || info.expand_mode) {
        pack_buffer = (uint8_t *)g_support->memalloc(head_line_bytes,
                                                     "canon_c::alloc_compress(buffer)");
        // One block holds both tables, the five table directly behind the three table; pack_line
        // uses the same offset.
        pack_table = (uint8_t *)g_support->memalloc(
            canon_packing::three_table_size + canon_packing::five_table_size,
            "canon_c::alloc_compress(table)");
        if (!pack_buffer || !pack_table)
            return QF_NO_MEMORY;
        canon_packing::fill_three_table(pack_table, !info.bjc8200_mode && info.expand_mode == 3);
        canon_packing::fill_five_table(pack_table + canon_packing::three_table_size);
    }
    // Buffers 0 and 1 take the two planes of a split channel; 2 and 3 take the further division of
    // the bright plane in driver_print_line.
    if (info.split_colours) {
        static const char *const owners[4] = {"canon_c::alloc_h(split0)", "canon_c::alloc_h(split1)",
                                              "canon_c::alloc_h(split2)", "canon_c::alloc_h(split3)"};
        for (int k = 0; k < 4; k++)
            if (!(split_buffer[k] = (uint8_t *)g_support->memalloc(head_line_bytes, owners[k]))) {
                g_os->printerror("canon::alloc_head_buffers: no memory");
                return QF_NO_MEMORY;
            }
    }
    if (info.bjc7000_photo &&
        !(merge_buffer = (uint8_t *)g_support->memalloc(head_line_bytes,
                                                        "canon_c::alloc_h(merge)")))
        return QF_NO_MEMORY;
    return QF_OK;
}

// Packs a line for its head when the head's format is a packed one; returns the packed length
// with *out pointing at it, or the length unchanged with *out at the data.
int canon_class::pack_line(const canon_head *h, const uint8_t *data, int length,
                           const uint8_t **out)
{
    *out = data;
    if (!pack_table)
        return length;
    // In this mode the colour and its format entries play no part; each line goes through
    // pack_three.
    if (info.bjc8200_mode) {
        *out = pack_buffer;
        return canon_packing::pack_three(pack_table, data, length, pack_buffer);
    }
    int c = h->colour;
    if (c >= CANON_COLOURS)
        return length;
    // A split black is packed by the format entries of grey, not by its own.
    if (c == CANON_BLACK && info.split_flag[CANON_BLACK])
        c = CANON_GREY;
    if (!info.format_flags[c])
        return length;
    int bits = info.format_bits[c], levels = info.format_levels[c];
    int n;
    if (bits == 2 && levels == 3)
        n = canon_packing::pack_five(pack_table + canon_packing::three_table_size, data, length,
                                     pack_buffer);
    else if (bits == 4 && (levels == 5 || levels == 6))
        n = canon_packing::pack_three(pack_table, data, length, pack_buffer);
    else {
        // Other combinations of bits and levels are logged and go on to compression unpacked.
        g_os->printlog("canon::head_addline: unknown compression");
        return length;
    }
    *out = pack_buffer;
    return n;
}

int canon_class::head_addline(int index, const uint8_t *data, int length)
{
    canon_head *h = heads[index];
    if (!h)
        return QF_OK;
    // A null line, or one of which trim_zeros leaves nothing, is stored as length 0, and the feed
    // sends no bytes for it.
    int n = data ? trim_zeros(length, data) : 0;
    int32_t &slot_length = h->lengths[h->write_slot];
    if (n <= 0) {
        slot_length = 0;
    } else {
        // Checked before packing, because the pack buffer and the slot are both sized from this
        // row length.
        if (n > (info.bits_per_pixel * info.line_pixels + 7) / 8) {
            g_os->printerror("canon::head_addline: data too long");
            return QF_FAILED;
        }
        const uint8_t *packed;
        n = pack_line(h, data, n, &packed);
        uint8_t *slot = h->lines + (size_t)h->write_slot * head_line_bytes;
        int c = byterun1compress(n, packed, slot);
        if (c > head_line_bytes) {
            g_os->printerror("canon::head_addline: data too long");
            return QF_FAILED;
        }
        slot_length = c;
    }
    // The ring moves on for empty lines too. The delay holds only if each head gets exactly one
    // line per feed, which is why the print methods fill up the heads without data.
    h->write_slot = (int16_t)((h->write_slot + 1) % h->slots);
    return QF_OK;
}

// Owed raster rows (or packages) as ESC ( e commands of at most 0x7FFF each.
int canon_class::send_skip(int32_t rows)
{
    // A count of zero or less sends nothing. 40000 rows go out as 32767 and then 7233. The
    // command's length field is low byte first, but the count itself is high byte first.
    while (rows > 0) {
        int n = rows > 0x7FFF ? 0x7FFF : rows;
        uint8_t cmd[7] = {0x1B, '(', 'e', 2, 0, (uint8_t)(n >> 8), (uint8_t)(n & 0xFF)};
        int rc = write_pass(0, cmd, sizeof cmd);
        if (rc != QF_OK)
            return rc;
        rows -= n;
    }
    return QF_OK;
}

int canon_class::head_feed_lines()
{
    for (int8_t index : send_heads) {
        if (index < 0)
            continue;
        canon_head *h = heads[index];
        int32_t len = h->lengths[h->read_slot];
        // Blank rows cost no output: they only raise pending_skip, which is paid when some head
        // next has data.
        if (len > 0) {
            if (len + 1 > 0xFFFF) {
                g_os->printerror("canon::head_feed: line of %d bytes too long", len);
                return QF_FAILED;
            }
            int rc = send_skip(pending_skip);
            if (rc != QF_OK)
                return rc;
            // Cleared after the first head with data, so the other heads of this row print at the
            // same position.
            pending_skip = 0;
            // The length counts the letter as well as the data: 300 compressed bytes give 301,
            // sent as 0x2D 0x01. The check above keeps it within two bytes.
            uint8_t cmd[6] = {0x1B, '(', 'A', (uint8_t)((len + 1) & 0xFF),
                              (uint8_t)((len + 1) >> 8), h->letter};
            static const uint8_t cr = 0x0D;
            if ((rc = write_pass(0, cmd, sizeof cmd)) != QF_OK ||
                (rc = write_pass(0, h->lines + (size_t)h->read_slot * head_line_bytes, len)) !=
                    QF_OK ||
                (rc = write_pass(0, &cr, 1)) != QF_OK)
                return rc;
            // driver_page_end keeps feeding without adding lines, so a ring shorter than the
            // longest one comes round again. An uncleared length would print its rows a second
            // time.
            h->lengths[h->read_slot] = 0;
        }
        h->read_slot = (int16_t)((h->read_slot + 1) % h->slots);
    }
    // The row just handled moves the position on by one, whether or not it held data.
    pending_skip++;
    return QF_OK;
}

// Sends a block of package_size rows per head as soon as one head has data due, taking the rows
// that follow from the rings ahead of their turn. Between packages pending_skip is the distance
// from the end of the last package plus package_size - 1, so it does not mean the same as in
// head_feed_lines.
int canon_class::head_feed_packages()
{
    const int P = info.package_size;
    bool any = false;
    // Only the row now due can open a package; rows waiting further on in the rings do not.
    for (int i = 0; i < info.channel_count && i < CANON_MAX_HEADS; i++)
        if (heads[i] && heads[i]->colour != CANON_NO_INK && heads[i]->lengths[heads[i]->read_slot])
            any = true;
    if (any) {
        // Turns the count into rows since the last package. With P = 8 and a count of 20 this
        // gives 13: one whole package is skipped and the present row becomes row 5 of the next,
        // with the two rows after it in places 6 and 7.
        pending_skip = pending_skip - P + 1;
        // A row that lies inside a package already sent makes the distance negative. It is logged,
        // and the row then opens the next package at its first place.
        if (pending_skip < 0) {
            g_os->printlog("canon::head_feed: negative head pos=%d", pending_skip);
            pending_skip = 0;
        }
        // The command counts whole packages here, not rows.
        int rc = send_skip(pending_skip / P);
        if (rc != QF_OK)
            return rc;
        pending_skip %= P;
        const int e = pending_skip;
        const bool zero_byte = model_is(package_zero_models);
        const bool n_command = model_is(package_n_models);
        static const uint8_t row_end = 0x80, zero = 0x00;
        for (int i = 0; i < info.channel_count && i < CANON_MAX_HEADS; i++) {
            canon_head *h = heads[i];
            if (!h || h->colour == CANON_NO_INK)
                continue;
            int64_t d = 0;
            // The header carries the size before the data, so this loop must count exactly what
            // the writing loop below sends: the compressed bytes, one end mark per row and, on
            // some models, a leading zero byte.
            for (int row = 0; row < P; row++) {
                int32_t len = 0;
                // Rows before e and rows beyond the ring are blank and count only their marks.
                if (row >= e && row - e < h->slots)
                    len = h->lengths[(row - e + h->read_slot) % h->slots];
                d += len + 1 + (zero_byte ? 1 : 0);
            }
            if (n_command) {
                // This form has a four-byte length, low byte first, that includes the letter F.
                // The other form has only two bytes, hence its check against 0xFFFF.
                uint32_t v = (uint32_t)(d + 1);
                uint8_t cmd[8] = {0x1B, '(', 'N', (uint8_t)v, (uint8_t)(v >> 8),
                                  (uint8_t)(v >> 16), (uint8_t)(v >> 24), 'F'};
                rc = write_pass(0, cmd, sizeof cmd);
            } else {
                if (d > 0xFFFF) {
                    g_os->printerror("canon::head_feed: package of %d bytes too long", (int)d);
                    return QF_FAILED;
                }
                uint8_t cmd[5] = {0x1B, '(', 'F', (uint8_t)(d & 0xFF), (uint8_t)(d >> 8)};
                rc = write_pass(0, cmd, sizeof cmd);
            }
            if (rc != QF_OK)
                return rc;
            for (int row = 0; row < P; row++) {
                if (zero_byte && (rc = write_pass(0, &zero, 1)) != QF_OK)
                    return rc;
                if (row >= e && row - e < h->slots) {
                    int slot = (row - e + h->read_slot) % h->slots;
                    int32_t len = h->lengths[slot];
                    if (len > 0 &&
                        (rc = write_pass(0, h->lines + (size_t)slot * head_line_bytes, len)) !=
                            QF_OK)
                        return rc;
                    // These rows were sent ahead of time, and the zero keeps them from opening
                    // another package when read_slot reaches them.
                    h->lengths[slot] = 0;
                }
                if ((rc = write_pass(0, &row_end, 1)) != QF_OK)
                    return rc;
            }
        }
        // Cancels the increment at the end, so the count stays at e for this row. With P = 8 and e
        // = 2 the package reaches five rows past the present one; on the sixth row the count is 7,
        // and 7 - 8 + 1 = 0 places it directly at the start of the next package.
        pending_skip--;
    }
    // Heads without ink move as well, since head_addline advances their write side on each row.
    for (int i = 0; i < info.channel_count && i < CANON_MAX_HEADS; i++)
        if (heads[i])
            heads[i]->read_slot = (int16_t)((heads[i]->read_slot + 1) % heads[i]->slots);
    pending_skip++;
    return QF_OK;
}

int canon_class::head_feed()
{
    return info.multi_raster ? head_feed_packages() : head_feed_lines();
}

// The head of a channel position, or -1.
int canon_class::head_of_channel(int channel) const
{
    return channel >= 0 && channel < CANON_MAX_HEADS && heads[channel] ? channel : -1;
}

int canon_class::add_channel_line(int channel, const uint8_t *data, int length)
{
    int h = head_of_channel(channel);
    // A channel without a head is no error; its line is dropped.
    return h < 0 ? QF_OK : head_addline(h, data, length);
}

// Gives each head its line for this row first, merging or splitting channels where the page asks
// for it, and only then feeds one row. The order matters: a head with delay 0 is read from the
// very slot that was just written.
int canon_class::driver_print_line()
{
    if (info.soft_weaving)
        return weave_print_line(false);
    const ditheredline *line = current_line;
    // With split colours or an extra black channel the line is read by the page's own channel
    // count from before the channel rules, not by the number of heads.
    int channels = (info.split_colours || extra_black_channel) ? page_numchannels
                                                               : info.channel_count;
    if (channels > line->count)
        channels = line->count;
    bool fed[CANON_MAX_HEADS] = {};
    static const uint8_t light_of[][2] = {{CANON_BLACK, CANON_GREY},
                                          {CANON_CYAN, CANON_LIGHTCYAN},
                                          {CANON_MAGENTA, CANON_LIGHTMAGENTA},
                                          {CANON_YELLOW, CANON_LIGHTYELLOW}};
    for (int i = 0; i < channels && i < CANON_MAX_HEADS; i++) {
        const channelline &cl = line->channel[i];
        const uint8_t *data = cl.data;
        int len = (int)cl.len;
        int c = channel_set.channel[i].id;
        if (info.bjc7000_photo && merge_buffer && data) {
            // A dark channel also prints the dots of its light partner.
            for (const auto &pair : light_of) {
                if (pair[0] != c)
                    continue;
                for (int j = 0; j < line->count; j++)
                    if (line->channel[j].info.id == pair[1] && line->channel[j].data) {
                        // The merge works on a copy, so the dithered line stays as it was. Dots
                        // are joined bit by bit: 0x81 in black and 0x10 in grey give 0x91. A
                        // shorter light line leaves the rest of the dark one unchanged.
                        int n = len < head_line_bytes ? len : head_line_bytes;
                        memcpy(merge_buffer, data, n);
                        int m = (int)line->channel[j].len < n ? (int)line->channel[j].len : n;
                        for (int k = 0; k < m; k++)
                            merge_buffer[k] |= line->channel[j].data[k];
                        data = merge_buffer;
                        len = n;
                        break;
                    }
            }
        }
        int rc;
        if (c < CANON_COLOURS && info.split_type[c] && data && split_buffer[0]) {
            // Each plane takes half of the input, so this limit keeps both within their split
            // buffers.
            if (len > 2 * head_line_bytes)
                len = 2 * head_line_bytes;
            int half = (len + 1) / 2;
            uint8_t *planes[2] = {split_buffer[0], split_buffer[1]};
            g_support->chunky2planar(2, info.split_type[c], len, data, planes);
            // Plane 1 stays on the channel's own head; plane 0 goes to its bright partner, or is
            // divided over two heads.
            if ((rc = add_channel_line(i, planes[1], half)) != QF_OK)
                return rc;
            fed[i] = true;
            int bright = info.bright_channel[c];
            if (info.subsplit_type[c]) {
                int brighter = info.brighter_channel[c];
                uint8_t *a = split_buffer[2], *b = split_buffer[3];
                // The loop only sets bits, so both targets must start blank.
                memset(a, 0, half);
                memset(b, 0, half);
                int turn = 0;
                for (int px = 0; px < half * 4; px++) {
                    // The leftmost pixel sits in the two high bits of a byte.
                    int shift = 6 - 2 * (px & 3);
                    int v = (planes[0][px >> 2] >> shift) & 3;
                    // A full pixel prints on both heads. Values 1 and 2 go to one head in turn,
                    // beginning with a on each row, where 1 stays 1 and 2 becomes 3. The byte
                    // 0x6D, pixels 1, 2, 3, 1, gives 0x4D in a and 0x3C in b.
                    if (v == 3) {
                        a[px >> 2] |= (uint8_t)(3 << shift);
                        b[px >> 2] |= (uint8_t)(3 << shift);
                    } else if (v) {
                        uint8_t *to = (turn++ & 1) ? b : a;
                        to[px >> 2] |= (uint8_t)((v == 1 ? 1 : 3) << shift);
                    }
                }
                if ((rc = add_channel_line(brighter, a, half)) != QF_OK ||
                    (rc = add_channel_line(bright, b, half)) != QF_OK)
                    return rc;
                // Channel numbers past the last head are ignored by add_channel_line and must not
                // index fed either.
                if (brighter < CANON_MAX_HEADS)
                    fed[brighter] = true;
            } else if ((rc = add_channel_line(bright, planes[0], half)) != QF_OK) {
                return rc;
            }
            if (bright < CANON_MAX_HEADS)
                fed[bright] = true;
        } else {
            if ((rc = add_channel_line(i, data, len)) != QF_OK)
                return rc;
            fed[i] = true;
        }
    }
    // Heads that got no line of their own take an empty one, so every ring moves on.
    for (int i = 0; i < info.channel_count && i < CANON_MAX_HEADS; i++)
        if (heads[i] && !fed[i])
            head_addline(i, nullptr, 0);
    int rc = begin_transfer();
    if (rc != QF_OK)
        return rc;
    rc = head_feed();
    // The transfer is closed before rc is returned, so a failed feed does not leave it open.
    end_transfer();
    return rc;
}

int canon_class::driver_print_empty_line()
{
    if (info.soft_weaving)
        return weave_print_line(true);
    // An empty row still needs a line in each ring and a feed, because rows held back from earlier
    // lines may be due now.
    for (int i = 0; i < info.channel_count && i < CANON_MAX_HEADS; i++)
        if (heads[i])
            head_addline(i, nullptr, 0);
    int rc = begin_transfer();
    if (rc != QF_OK)
        return rc;
    rc = head_feed();
    end_transfer();
    return rc;
}

int canon_class::driver_page_end()
{
    int rc = QF_OK;
    if (info.soft_weaving) {
        rc = weave_page_end();
    } else {
        if ((rc = begin_transfer()) != QF_OK)
            return rc;
        // After the last row a head still holds as many rows as its delay, so max_delay more feeds
        // empty the longest ring. Blank rows left in pending_skip are not sent.
        for (int i = 0; i < max_delay && rc == QF_OK; i++)
            rc = head_feed();
        end_transfer();
    }
    if (rc == QF_OK && (rc = begin_transfer()) == QF_OK) {
        // The closing commands take at most 23 bytes, 9 for the S200 and 14 for the tail.
        if (buffer_capacity < 64)
            rc = alloc_buffer(4096);
        reset_buffer();
        if (info.soft_weaving && model_is("S200")) {
            static const uint8_t e4[] = {0x1B, '(', 'e', 4, 0, 0, 0, 0, 0};
            buffers(e4, sizeof e4);
        }
        // A skip with count 1, a form feed, and then the ESC ( b command with the value 0.
        static const uint8_t tail[] = {0x1B, '(', 'e', 2, 0, 0x00, 0x01, 0x0C,
                                       0x1B, '(', 'b', 1, 0, 0x00};
        buffers(tail, sizeof tail);
        if (rc == QF_OK)
            rc = write_buffer(0);
        end_transfer();
    }
    // Errors in the feeds or in the tail are only carried in rc, so the page memory is released
    // and the page counted after them too.
    free_weaving();
    free_head_buffers();
    info.page_counter++;
    return rc;
}
