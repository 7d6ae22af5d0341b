// Canon page start: the page set-up, the head buffers, the job header on the first page and
// the ESC ( page header (resolution, raster format, print mode, page format, media, heads).
#include "printers/canon/canon_class.h"

#include <cctype>
#include <cstring>

#include "printers/canon/canon_models.h"
#include "system/os_class.h"

using namespace canon_model;

// Entry of a per-channel raster format list: a colour id, or one of these.
static const uint8_t E_EMPTY = 100, E_BLACK_OR_EMPTY = 101, E_LIGHTYELLOW_OR_NONE = 102,
                     E_TAIL = 103, E_END = 104;

// Fixed entry lists of ESC ( t by raster-format length and model.
struct raster_list {
    int length;                     // 0: above 29 (the model sets decide)
    const char *model;              // nullptr: any model of that length
    // add_list stops only at E_END or E_TAIL, so a row can hold at most 15 entries and its end
    // marker.
    uint8_t entries[16];
};
// Each row holds exactly (length - 3) / 3 entries, for example 4 at length 15 and 12 at length 39.
// Lengths 36 and 39 are tied to a model, so other models of length 36 go on to the model sets.
static const raster_list raster_lists[] = {
    {15, nullptr, {CANON_CYAN, CANON_MAGENTA, CANON_YELLOW, CANON_BLACK, E_END}},
    {24, nullptr, {CANON_BLACK, CANON_CYAN, CANON_MAGENTA, CANON_YELLOW, CANON_LIGHTCYAN,
                   CANON_LIGHTMAGENTA, CANON_LIGHTYELLOW, E_END}},
    {27, nullptr, {CANON_CYAN, CANON_MAGENTA, CANON_YELLOW, CANON_LIGHTCYAN,
                   CANON_LIGHTMAGENTA, CANON_BLACK, CANON_GREY, CANON_LIGHTGREY, E_END}},
    {36, "Pro10", {CANON_CYAN, CANON_MAGENTA, CANON_YELLOW, CANON_BLACK, CANON_LIGHTCYAN,
                   CANON_LIGHTMAGENTA, CANON_RED, CANON_GREY, CANON_LIGHTGREY, CANON_WHITE,
                   CANON_OPTIMIZER, E_END}},
    {39, "Pro1", {CANON_CYAN, CANON_MAGENTA, CANON_YELLOW, CANON_BLUE, CANON_LIGHTCYAN,
                  CANON_LIGHTMAGENTA, CANON_RED, CANON_BLACK, CANON_GREY, CANON_LIGHTGREY,
                  CANON_LIGHTLIGHTGREY, CANON_WHITE, E_END}},
};
// Lists of the lengths above 29.
static const uint8_t mp990_list[] = {E_BLACK_OR_EMPTY, CANON_CYAN, CANON_LIGHTCYAN,
                                     CANON_MAGENTA, CANON_LIGHTMAGENTA, CANON_YELLOW,
                                     CANON_LIGHTYELLOW, CANON_GREY, E_EMPTY, CANON_LIGHTGREY,
                                     E_EMPTY, E_TAIL};
static const uint8_t ts8100_list[] = {E_BLACK_OR_EMPTY, CANON_CYAN, CANON_LIGHTCYAN, E_EMPTY,
                                      CANON_MAGENTA, CANON_LIGHTMAGENTA, E_EMPTY, CANON_YELLOW,
                                      CANON_LIGHTYELLOW, CANON_GREY, E_EMPTY, CANON_LIGHTBLUE,
                                      E_EMPTY, E_EMPTY, E_END};
// Both variant lists have 13 entries, which is what length 42 holds.
static const uint8_t variant1_list[] = {CANON_CYAN, CANON_MAGENTA, CANON_YELLOW, E_EMPTY,
                                        E_EMPTY, E_EMPTY, E_EMPTY, CANON_BLACK,
                                        CANON_LIGHTCYAN, CANON_LIGHTMAGENTA, E_EMPTY, E_EMPTY,
                                        E_EMPTY, E_END};
static const uint8_t variant2_list[] = {E_EMPTY, E_EMPTY, E_EMPTY, E_EMPTY, CANON_CYAN,
                                        CANON_MAGENTA, CANON_YELLOW, E_EMPTY, E_EMPTY, E_EMPTY,
                                        CANON_BLACK, CANON_LIGHTCYAN, CANON_LIGHTMAGENTA,
                                        E_END};

// Picks the first form that applies: the weave text, a single byte, three bytes, or one entry per
// channel. It only appends to the buffer, which driver_page_start sends later.
int canon_class::write_raster_format()
{
    const int length = info.esc_t_length;
    const uint8_t *esc_t = info.esc_t;
    static const uint8_t lead[2] = {0x1B, '('};

    auto command = [&](int len) {
        buffers(lead, 2);
        put_byte('t');
        put_byte((uint8_t)(len & 0xFF));
        put_byte((uint8_t)(len >> 8));
    };

    // A weave text replaces the raster format whatever its length. Each group is three characters
    // including the separator, so "0A,1F," gives the bytes 0x0A and 0x1F and a command length of 3
    // + 2 = 5. Characters left over after the last full group are ignored.
    if (page_info.weave[0]) {
        int n = (int)strnlen(page_info.weave, sizeof page_info.weave);
        int groups = n / 3;
        command(groups + 3);
        buffers(esc_t, 3);
        for (int g = 0; g < groups; g++) {
            const char *s = page_info.weave + 3 * g;
            unsigned v = 0;
            for (int k = 0; k < 2 && isxdigit((unsigned char)s[k]); k++)
                v = v * 16 + (unsigned)(isdigit((unsigned char)s[k]) ? s[k] - '0'
                                                                     : (tolower(s[k]) - 'a' + 10));
            put_byte((uint8_t)v);
        }
        return QF_OK;
    }
    if (length == 1) {
        // Values 0 and 1 write no command at all.
        if (esc_t[0] >= 2) {
            command(1);
            put_byte(esc_t[0]);
        }
        return QF_OK;
    }
    if (length == 3) {
        command(3);
        buffers(esc_t, 3);
        return QF_OK;
    }

    // Per-channel entries.
    uint8_t list[64];
    int count = 0;
    auto add = [&](int e) {
        if (count < (int)sizeof list)
            list[count++] = (uint8_t)e;
    };
    auto add_list = [&](const uint8_t *l) {
        for (; *l != E_END && *l != E_TAIL; l++)
            add(*l);
    };
    // Entries beyond the 11 that length 36 holds: 2 at length 42, 19 at length 93. It is negative
    // for length 30, where the loops that use it do not run.
    const int N = (length - 36) / 3;
    bool listed = false;
    for (const raster_list &r : raster_lists)
        if (r.length == length && (!r.model || model_is(r.model))) {
            add_list(r.entries);
            listed = true;
            break;
        }
    if (!listed) {
        // Such a length is logged and the command left out, yet the result is QF_OK, so the rest
        // of the page header still follows.
        if (length <= 29) {
            g_os->printerror("canon::driver_page_start: wrong esc ( t length");
            return QF_OK;
        }
        if (model_is(raster_t_models)) {
            if (model_is("TS8100")) {
                add_list(ts8100_list);
            } else {
                add_list(mp990_list);
                // The list has 11 entries of its own, and N empty ones fill it up to the length,
                // 30 in all at length 93.
                for (int i = 0; i < N; i++)
                    add(E_EMPTY);
            }
        } else if (info.esc_t_variant == 1) {
            add_list(variant1_list);
        } else if (info.esc_t_variant == 2) {
            add_list(variant2_list);
        } else {
            // These models lose the light yellow entry and get an empty one after the colours
            // instead. The count stays the same, 11 at length 36 and above, but grey and the
            // colours after it move up one place.
            bool eight = model_is(no_lightyellow_models);
            static const uint8_t head[] = {CANON_CYAN, CANON_MAGENTA, CANON_YELLOW,
                                           E_BLACK_OR_EMPTY, CANON_LIGHTCYAN,
                                           CANON_LIGHTMAGENTA, E_LIGHTYELLOW_OR_NONE,
                                           CANON_GREY, CANON_RED};
            for (uint8_t e : head)
                if (!(e == E_LIGHTYELLOW_OR_NONE && eight))
                    add(e == E_LIGHTYELLOW_OR_NONE ? (int)CANON_LIGHTYELLOW : (int)e);
            // Length 30 has room for 9 entries only, so green and the one after it are added just
            // for longer formats.
            if (length > 35) {
                add(CANON_GREEN);
                add(model_is("Pro9500") ? CANON_LIGHTGREY : CANON_BLUE);
            }
            if (eight)
                add(E_EMPTY);
            if (length > 41)
                for (int i = 0; i < N; i++) {
                    // Subsplit mode 10 marks the extra entries as white except the eighth and
                    // ninth. Any other non-zero mode marks only the first one.
                    if (info.subsplit_mode == 10)
                        add(i == 7 || i == 8 ? (int)E_EMPTY : (int)CANON_WHITE);
                    else if (info.subsplit_mode != 0 && i == 0)
                        add(CANON_WHITE);
                    else if (i == 2 && model_is("MP980"))
                        add(CANON_LIGHTGREY);
                    else
                        add(E_EMPTY);
                }
        }
    }

    // The data holds exactly length bytes: missing entries are empty, extra ones dropped.
    int entries = (length - 3) / 3;
    command(length);
    buffers(esc_t, 3);
    for (int i = 0; i < entries; i++) {
        // The list may be shorter or longer than the command, whose length was already sent, so
        // the loop runs by entries and not by count.
        int e = i < count ? list[i] : E_EMPTY;
        if (e == E_BLACK_OR_EMPTY)
            e = info.black_omitted ? (int)E_EMPTY : (int)CANON_BLACK;
        // Catches E_EMPTY as well as any id outside the colour arrays. This works only while
        // CANON_COLOURS is not above 100, the value of E_EMPTY.
        if (e >= CANON_COLOURS) {
            put_byte(0);
            put_byte(0);
            put_byte(0);
        } else {
            put_byte((uint8_t)(info.format_bits[e] | info.format_flags[e]));
            put_byte((uint8_t)(info.format_levels[e] >> 8));
            put_byte((uint8_t)(info.format_levels[e] & 0xFF));
        }
    }
    // Runs only for a length that is no multiple of three; a length of 44 would hold 13 entries
    // and 2 zero bytes.
    for (int i = 3 + 3 * entries; i < length; i++)
        put_byte(0);
    return QF_OK;
}

// The weave text carries the raster format in groups of two hexadecimal digits and a
// separator; a group that is no hexadecimal byte is refused.
static bool weave_text_valid(const char *weave, size_t size)
{
    int n = (int)strnlen(weave, size);
    // Checking the first character of a group is enough, since write_raster_format stops at the
    // first non-digit and takes one digit as a full value. An empty text passes.
    for (int g = 0; g < n / 3; g++)
        if (!isxdigit((unsigned char)weave[3 * g]))
            return false;
    return true;
}

int canon_class::write_page_header()
{
    static const uint8_t lead[2] = {0x1B, '('};
    // The length goes low byte first, while be16 and be32 write their values high byte first:
    // length 46 becomes 2E 00, but 600 dpi becomes 02 58. The length must equal the number of
    // bytes put after it.
    auto command = [&](uint8_t letter, int len) {
        buffers(lead, 2);
        put_byte(letter);
        put_byte((uint8_t)(len & 0xFF));
        put_byte((uint8_t)((len >> 8) & 0xFF));
    };
    auto be16 = [&](int v) {
        put_byte((uint8_t)((v >> 8) & 0xFF));
        put_byte((uint8_t)(v & 0xFF));
    };
    auto be32 = [&](int32_t v) {
        uint32_t u = (uint32_t)v;
        put_byte((uint8_t)(u >> 24));
        put_byte((uint8_t)(u >> 16));
        put_byte((uint8_t)(u >> 8));
        put_byte((uint8_t)u);
    };

    command('b', 1);
    put_byte(0x01);
    if (info.duplex_code != 0 && info.page_counter == 0) {
        static const uint8_t duplex[9] = {0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
        command('$', 9);
        buffers(duplex, 9);
    }
    command('q', 1);
    // The counter starts at 0 and the printed number at 1. The byte wraps, so counter 255 gives 0.
    put_byte((uint8_t)((info.page_counter & 0xFF) + 1));
    command('d', 4);
    be16(info.yres);
    be16(info.xres);
    int rc = write_raster_format();
    if (rc != QF_OK)
        return rc;
    command('c', info.esc_c_length);
    // Three bytes come from esc_c and up to four from esc_c_extra. The command announces
    // esc_c_length, so that must not be above 7.
    for (int i = 0; i < info.esc_c_length && i < 7; i++)
        put_byte(i < 3 ? info.esc_c[i] : info.esc_c_extra[i - 3]);

    if (info.no_margins || info.model_level > 2 || page_info.size_param[2] != 0) {
        // The 46 bytes are four 16-bit values, one 32-bit zero, the 16-bit unit and the offsets: 8
        // + 4 + 2 + 32. format_offsets therefore has to hold eight values.
        command('p', 46);
        bool zero = model_is("Pro9500") && info.no_margins;
        be16(zero ? 0 : info.format_length);
        be16(0);
        be16(zero ? 0 : info.format_width);
        be16(zero ? 0 : info.format_extra);
        be32(0);
        be16(info.format_unit);
        for (int32_t o : info.format_offsets)
            be32(o);
    } else if (info.long_page_format) {
        command('p', 8);
        be16(info.format_length);
        be16(0);
        be16(info.format_width);
        be16(info.format_extra);
    } else {
        // The short form has one byte for each value, so anything above 255 would be cut;
        // long_page_format selects the two-byte form above.
        command('g', 4);
        put_byte((uint8_t)(info.format_length & 0xFF));
        put_byte(0x01);
        put_byte((uint8_t)(info.format_width & 0xFF));
        put_byte((uint8_t)(info.format_extra & 0xFF));
    }

    if (info.model_level > 2) {
        // Two bytes are written in any case and zeros fill the rest, so esc_l_length has to be at
        // least 2.
        command('l', info.esc_l_length);
        put_byte(info.esc_l[0]);
        put_byte(info.esc_l[1]);
        for (int i = 2; i < info.esc_l_length; i++)
            put_byte(0);
    } else {
        command('l', 2);
        put_byte(info.esc_l[0]);
        put_byte(info.esc_l[1]);
        if (info.page_counter == 0) {
            command('r', 1);
            put_byte(0x61);
        }
    }
    if (info.model_level > 5) {
        command('v', 1);
        put_byte(model_is("MB5300") || model_is("MB5400") ? 3 : 0);
        if (model_is("Pro100") || model_is("Pro10") || model_is("Pro1")) {
            command('m', 1);
            put_byte(0x00);
        }
    }
    command('I', 1);
    put_byte((uint8_t)info.multi_raster);
    if (info.multi_raster) {
        command('J', 1);
        put_byte((uint8_t)info.package_size);
        int n = 0;
        // The number of letters is needed before the letters themselves, hence two passes. Both
        // must skip the same heads, empty slots and those without ink, or the announced length
        // would be wrong.
        for (int i = 0; i < info.channel_count && i < CANON_MAX_HEADS; i++)
            if (heads[i] && heads[i]->colour != CANON_NO_INK)
                n++;
        command('L', n);
        for (int i = 0; i < info.channel_count && i < CANON_MAX_HEADS; i++)
            if (heads[i] && heads[i]->colour != CANON_NO_INK)
                put_byte(heads[i]->letter);
    }
    return QF_OK;
}

// The steps build on each other: setup_printer_info fills the info that the header and the later
// steps read, and the job header goes out before the transfer of the first page begins. Any step
// that fails ends the page start with its code.
int canon_class::driver_page_start()
{
    // Done before any set-up, because write_raster_format reads the text without reporting a bad
    // group.
    if (!weave_text_valid(page_info.weave, sizeof page_info.weave)) {
        g_os->printerror("canon::driver_page_start: weave text is no list of hexadecimal bytes");
        return QF_FAILED;
    }
    int rc = setup_printer_info();
    if (rc != QF_OK)
        return rc;
    if ((rc = alloc_head_buffers()) != QF_OK)
        return rc;
    if (info.page_counter == 0 && (rc = send_job_header()) != QF_OK)
        return rc;
    pending_skip = 0;
    weave_line = 0;
    // Without soft weaving the position starts max_delay before zero, so max_delay must be set by
    // the steps above.
    feed_pos = info.soft_weaving ? 0 : -max_delay;
    sweep_reverse = 0;
    small_drop = 0;

    if ((rc = begin_transfer()) != QF_OK)
        return rc;
    // A buffer of 1024 bytes or more is kept as it is.
    if (buffer_capacity < 1024 && (rc = alloc_buffer(4096)) != QF_OK)
        return rc;
    reset_buffer();
    if ((rc = write_page_header()) != QF_OK)
        return rc;
    // The whole header has been collected in the buffer until now. It must leave before
    // weave_page_start, which adds its own page start for the soft-weaving models except S200.
    if ((rc = write_buffer(0)) != QF_OK)
        return rc;
    if (info.soft_weaving && !model_is("S200") && (rc = weave_page_start()) != QF_OK)
        return rc;
    return end_transfer();
}
