// Canon page set-up: the page's records become the Canon page state (print mode, raster
// format, split heads, media, page format and head delays).
#include "printers/canon/canon_class.h"

#include <algorithm>
#include <cstring>

#include "printers/canon/canon_models.h"
#include "printers/canon/canon_weave.h"
#include "support/support.h"
#include "system/os_class.h"

using namespace canon_model;

// Tests the document's model name against a whole list; the rule tables below use this form,
// single quirks the one after it.
bool canon_class::model_is(const char *const *models) const
{
    return in(doc_info.id, models);
}

// The comparison ignores case, so "ip4200" and "iP4200" are the same model.
bool canon_class::model_is(const char *model) const
{
    return support::stricmp(doc_info.id, model) == 0;
}

// The raster format of colour c as ESC ( t sends it.
void canon_class::set_format(int colour, int bits, int levels)
{
    // The flags are left alone, unlike in copy_format, so callers that need them cleared must do
    // it themselves.
    info.format_bits[colour] = (uint8_t)bits;
    info.format_levels[colour] = (uint16_t)levels;
}

void canon_class::copy_format(int to, int from)
{
    info.format_bits[to] = info.format_bits[from];
    info.format_levels[to] = info.format_levels[from];
    info.format_flags[to] = info.format_flags[from];
}

// A channel record of the page's channel set taken over by another head.
void canon_class::rewrite_channel(int channel, int colour, int bits, int levels)
{
    // Partner channels can lie outside the record array; such a call is dropped and only the
    // colour's format entry changes.
    if (channel < 0 || channel >= QF_MAX_INK_CHANNELS)
        return;
    channelinfo &c = channel_set.channel[channel];
    c.id = (uint8_t)colour;
    c.bits = (uint8_t)bits;
    c.levels = (uint8_t)levels;
    c.planes = 1;
}

static int clamp16(int64_t v)
{
    // Negative sizes, such as margins larger than the page, become 0, and large ones stop at 65535
    // instead of wrapping in the 16-bit fields.
    return (int)std::min<int64_t>(std::max<int64_t>(v, 0), 0xFFFF);
}

static int32_t clamp32(int64_t v)
{
    return (int32_t)std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX);
}

// Steps 10 to 16 of the set-up: the per-channel raster format and how channels are divided
// over heads, for models that take a format per channel.
void canon_class::apply_channel_rules()
{
    // The row that ends the table is used as the default: its length and log text apply when no
    // listed model matches, so it must be filled in.
    const esc_t_row *row = esc_t_lengths;
    while (row->models && !model_is(row->models))
        row++;
    info.esc_t_length = row->length;
    g_os->printlog(row->log);

    // Fill-in starts enabled, and any one channel that meets a rule against it turns it off for
    // the page.
    info.black_fill = 1;
    int n = channel_set.numchannels;
    for (int i = 0; i < n && i < QF_MAX_INK_CHANNELS; i++) {
        channelinfo &ch = channel_set.channel[i];
        // The values are copied first because rewrite_channel may change records during the loop.
        // A record rewritten at a higher index below n is met later in its new form.
        int c = ch.id, b = ch.bits, L = ch.levels;
        if (c >= CANON_COLOURS)
            continue;
        set_format(c, b, L);
        info.format_flags[c] = 0;
        partner p = partner_of(c);

        // The first matching rule wins, so specific rows must stand before general ones. Negative
        // bits and zero limits or resolution match anything. Reaching the end of the table gives
        // action 0 in the switch.
        const channel_rule *r = split_rules;
        for (; r->models; r++) {
            if (!model_is(r->models))
                continue;
            if (r->bits >= 0 && r->bits != b)
                continue;
            if (r->min_levels && L < r->min_levels)
                continue;
            if (r->max_levels && L > r->max_levels)
                continue;
            if (r->xres && info.xres != r->xres)
                continue;
            break;
        }
        switch (r->models ? r->action : 0) {
        case SPLIT_1BIT:
            // The colour and its bright partner each get a raster of 1 bit and 2 levels, and the
            // partner's channel record is rewritten to match, so that formats and records agree.
            info.split_colours = 1;
            info.split_type[c] = 1;
            info.bright_channel[c] = p.bright_channel;
            set_format(c, 1, 2);
            set_format(p.bright_colour, 1, 2);
            rewrite_channel(p.bright_channel, p.bright_colour, 1, 2);
            break;
        case SPLIT_2BIT:
            info.split_colours = 1;
            info.split_type[c] = 2;
            info.bright_channel[c] = p.bright_channel;
            set_format(c, 2, 4);
            set_format(p.bright_colour, 2, 4);
            rewrite_channel(p.bright_channel, p.bright_colour, 2, 4);
            // With 7 or more levels these two models divide the colour once more, onto a third,
            // brighter channel. Exactly 8 levels select mode 10 and omit black; 7, or more than 8,
            // select mode 2.
            if ((model_is("iP4200") || model_is("iP4300")) && L >= 7) {
                g_os->printlog("canon::setup_printer_info: subsplit channel %d brightchannel %d "
                               "brighterchannel %d", i, p.bright_channel, p.brighter_channel);
                g_os->printlog("canon::setup_printer_info: subsplit color %d brightcolor %d "
                               "brightercolor %d", c, p.bright_colour, p.brighter_colour);
                if (L == 8) {
                    info.subsplit_mode = 10;
                    info.black_omitted = 1;
                } else {
                    info.subsplit_mode = 2;
                }
                info.subsplit_type[c] = 2;
                info.brighter_channel[c] = p.brighter_channel;
                set_format(p.brighter_colour, 2, 4);
                rewrite_channel(p.brighter_channel, p.brighter_colour, 2, 4);
            }
            break;
        case SPLIT_8TO4: {
            // Both halves stay at 4 bits in either case; only the level count changes, from 4 to
            // 14 for the two G models.
            int levels = 4;
            if (model_is("G3000") || model_is("G6000")) {
                g_os->printlog("canon::setup_printer_info: G3000 split");
                levels = 14;
            }
            info.split_colours = 1;
            info.split_type[c] = 4;
            info.bright_channel[c] = p.bright_channel;
            set_format(c, 4, levels);
            set_format(p.bright_colour, 4, levels);
            rewrite_channel(p.bright_channel, p.bright_colour, 4, levels);
            if (model_is("MP170") || model_is("MX300") || model_is("G3000") ||
                model_is("G6000"))
                info.black_fill = 0;
            break;
        }
        case FLAG_8BIT_I450:
            // Unlike the splits, this sets only the flag and two format entries of 8 bits and 9
            // levels. The channel records and split_colours stay untouched.
            info.split_flag[c] = 1;
            set_format(c, 8, 9);
            set_format(p.bright_colour, 8, 9);
            break;
        case FLAG_MOVE: {
            // The raster moves entirely to the bright colour and the own entry is emptied. An
            // 8-bit channel gives 8 bits and 9 levels there, any other depth 2 bits and 3 levels.
            int nb = b == 8 ? 8 : 2;
            info.split_flag[c] = 1;
            set_format(c, 0, 0);
            set_format(p.bright_colour, nb, nb + 1);
            info.black_fill = 0;
            break;
        }
        default:
            if (model_is(fill_off_models))
                info.black_fill = 0;
            // There is no break here, so if several rows match, the last one decides expand_mode.
            // The limits are plain comparisons too: a zero maximum is not open-ended as in
            // split_rules.
            for (const channel_rule *f = format_rules; f->models; f++) {
                if (!model_is(f->models) || f->bits != b || L < f->min_levels ||
                    L > f->max_levels)
                    continue;
                if (f->action == FORMAT_EXPAND2)
                    g_os->printlog("canon::setup_printer_info: setting info to 2 bit 3 levels "
                                   "for color=%d", c);
                info.format_flags[c] = 0x20;
                info.expand_mode = f->action == FORMAT_EXPAND1 ? 1
                                   : f->action == FORMAT_EXPAND3 ? 3 : 2;
            }
            break;
        }
    }

    // black fill-in
    if (info.black_fill && info.format_bits[CANON_BLACK] == 0) {
        if (model_is(level_ink_models)) {
            g_os->printlog("canon::setup_printer_info: setting black info to 2 bit 3 levels");
            set_format(CANON_BLACK, 2, 3);
        } else {
            g_os->printlog("canon::setup_printer_info: setting black info to 1 bit 2 levels");
            set_format(CANON_BLACK, 1, 2);
        }
    }

    // grey entry and photo black
    if ((model_is("MX7600") && info.format_bits[CANON_GREY] == 0) ||
        (info.xres >= 301 && model_is(grey_entry_models))) {
        // Cyan is the starting value and the yellow depth may replace it below; models in neither
        // yellow list keep the cyan copy.
        copy_format(CANON_GREY, CANON_CYAN);
        int ybits = info.format_bits[CANON_YELLOW];
        if (model_is(grey_yellow_models)) {
            if (ybits > 1)
                copy_format(CANON_GREY, CANON_YELLOW);
        } else if (model_is(grey_yellow3_models)) {
            // For this list a 1-bit yellow empties the grey entry, except on the TS8100, which
            // keeps the cyan copy. A 2-bit yellow gives 2 bits and 3 levels, and any other depth
            // copies yellow as it is.
            if (ybits == 1) {
                if (!model_is("TS8100")) {
                    set_format(CANON_GREY, 0, 0);
                    info.format_flags[CANON_GREY] = 0;
                }
            } else if (ybits == 2) {
                set_format(CANON_GREY, 2, 3);
                info.format_flags[CANON_GREY] = 0;
            } else {
                copy_format(CANON_GREY, CANON_YELLOW);
            }
        }
        // Black mode 2 uses photo black only on pages without margins, and mode 1 is left to the
        // later step that moves black to grey. In the other modes a black deeper than 1 bit is
        // reduced to 1 bit and photo black is switched on.
        if (info.black_mode == 2) {
            if (info.no_margins) {
                info.photo_black_used = 1;
                info.photo_black_mode = 1;
            }
        } else if (info.black_mode != 1 && info.format_bits[CANON_BLACK] > 1 &&
                   !model_is("MX7600")) {
            info.photo_black_used = 1;
            info.photo_black_mode = 1;
            info.format_flags[CANON_BLACK] = 0;
            g_os->printlog("canon::setup_printer_info: setting black info to 1 bit 2 levels (2)");
            set_format(CANON_BLACK, 1, 2);
        }
    }

    // black channels of the professional models
    int appended = -1;
    // The Pro10 and Pro1 repeat the black format under a second colour, grey or blue, if black has
    // more than 1 bit. The appended variable remembers that colour so one step below can add the
    // channel record for either model.
    if (model_is("Pro10")) {
        info.format_flags[CANON_GREY] = info.format_flags[CANON_BLACK];
        if (info.format_bits[CANON_BLACK] > 1) {
            set_format(CANON_GREY, info.format_bits[CANON_BLACK],
                       info.format_levels[CANON_BLACK]);
            appended = CANON_GREY;
            g_os->printlog("canon::setup_printer_info: pro10 blackchannels");
            if (info.black_mode == 1)
                info.photo_black_mode = 1;
        }
    } else if (model_is("Pro1")) {
        info.format_flags[CANON_BLUE] = info.format_flags[CANON_BLACK];
        if (info.format_bits[CANON_BLACK] < 2) {
            // Setting the mode here makes the test on black_mode further down take effect, so this
            // has to stay ahead of it.
            info.black_mode = 1;
        } else {
            set_format(CANON_BLUE, info.format_bits[CANON_BLACK],
                       info.format_levels[CANON_BLACK]);
            appended = CANON_BLUE;
        }
    }
    if (appended >= 0 && info.channel_count < QF_MAX_INK_CHANNELS &&
        channel_set.numchannels > 0) {
        // The new record goes right behind the page's channels and takes its depth and levels from
        // the first record. The count is raised only afterwards, since it serves as the index
        // here.
        rewrite_channel(info.channel_count, appended, channel_set.channel[0].bits,
                        channel_set.channel[0].levels);
        info.channel_count++;
        extra_black_channel = 1;
    }
    // Black's format moves to the grey entry and black is emptied, or kept at 1 bit and 2 levels
    // on the MP970. The copy must come first, or the format would be lost.
    if (model_is("iP6600") || info.black_mode == 1) {
        info.photo_black_mode = 1;
        copy_format(CANON_GREY, CANON_BLACK);
        info.format_flags[CANON_BLACK] = 0;
        if (model_is("MP970"))
            set_format(CANON_BLACK, 1, 2);
        else
            set_format(CANON_BLACK, 0, 0);
    }

    // Has to follow the move to grey, which may just have emptied black; these two models must not
    // be left without a black entry.
    if ((model_is("S500") || model_is("MX7600")) && info.format_bits[CANON_BLACK] == 0)
        set_format(CANON_BLACK, 1, 2);
    if (model_is("iP6220")) {
        g_os->printlog("canon::setup_printer_info: iP6220 mode");
        info.photo_black_mode = 1;
        // Replaces the length taken from the table at the start, so it belongs after that lookup.
        info.esc_t_length = 42;
        info.esc_t_variant = (info.format_bits[CANON_BLACK] == 8 || info.xres > 1199) ? 2 : 1;
    }
    if (info.split_colours) {
        g_os->printlog("canon::setup_printer_info: s600 split colors");
        // The count is set to 8 outright, replacing any earlier value including a channel appended
        // above.
        info.channel_count = 8;
    }
}

// Steps 19 and 20: the page format head and its eight offsets.
void canon_class::compute_page_format()
{
    const pageinfo &p = page_info;
    int64_t W = p.width, H = p.height;
    int64_t l = p.min_margin_left, r = p.min_margin_right;
    int64_t t = p.min_margin_top, b = p.min_margin_bottom;
    // Sizes are in thousandths and 500 is added to round to nearest. A height of 11000 with
    // margins of 118 and 197 leaves 10685, which gives 641 with the long format and 107 with the
    // short one.
    int64_t k = info.long_page_format ? 60 : 10;
    info.format_length = (uint16_t)clamp16(((H - t - b) * k + 500) / 1000);
    info.format_width = (uint16_t)clamp16(((W - l - r) * k + 500) / 1000);
    info.format_extra = (uint16_t)p.size_param[1];

    // Zero in the low 16 bits falls back to 600, so the scale used for the offsets is never zero.
    info.format_unit = (p.size_param[2] & 0xFFFF) ? (uint16_t)p.size_param[2] : 600;
    // The offsets are computed whenever the 46-byte page format sends them (a borderless
    // page of a low model level included, which would otherwise send stale values).
    if (!(p.size_param[2] != 0 || info.model_level > 2 || info.no_margins))
        return;
    int64_t U = info.format_unit;
    int64_t w = (W * U + 500) / 1000, h = (H * U + 500) / 1000;
    int32_t *o = info.format_offsets;
    if (info.no_margins) {
        // The sign of the rounding term follows the value, because division truncates towards
        // zero. At 600 units, -46800 - 500 gives -47, where adding 500 would give -46.
        o[0] = o[1] = clamp32((-78 * U - 500) / 1000);
        o[2] = clamp32(w);
        o[3] = clamp32(h);
        o[6] = clamp32((U * (W - 196) + 500) / 1000);
        o[7] = clamp32((U * (H - 276) + 500) / 1000);
    } else {
        int64_t left = (U * l + 500) / 1000, top = (U * t + 500) / 1000;
        o[0] = clamp32(left);
        o[1] = clamp32(top);
        // Width and margins are rounded one by one and then subtracted. At 600 units a width of
        // 8500 and side margins of 134 give 5100 - 80 - 80 = 4940.
        o[2] = clamp32(w - left - (U * r + 500) / 1000);
        o[3] = clamp32(h - top - (U * b + 500) / 1000);
        o[6] = clamp32(w);
        o[7] = clamp32(h);
        if (model_is("Pro9500") || model_is("Pro10")) {
            // Small pages are raised to minimum values on these two models. Only pages with
            // margins get here, and format_width has no such limit.
            info.format_length = std::max<uint16_t>(info.format_length, 283);
            o[2] = std::max(o[2], 1966);
            o[3] = std::max(o[3], 2834);
            o[6] = std::max(o[6], 2126);
            o[7] = std::max(o[7], 3023);
        }
    }
    o[4] = o[5] = 0;
}

int canon_class::setup_printer_info()
{
    const pageinfo &p = page_info;
    canon_info &ci = info;
    int n = channel_set.numchannels;
    // The count is limited before it is used as a loop bound over the channel records.
    if (n > QF_MAX_INK_CHANNELS)
        n = QF_MAX_INK_CHANNELS;
    // Keeps the page's own channel number, while info.channel_count may later be changed by model
    // quirks, splits or an appended black.
    page_numchannels = (int16_t)n;
    extra_black_channel = 0;

    // 1-2: resolution and multi-raster
    ci.xres = (uint16_t)p.printer_dpi_x;
    ci.yres = (uint16_t)p.printer_dpi_y;
    ci.line_pixels = (uint16_t)p.printer_width;
    ci.channel_count = (uint16_t)n;
    g_os->printlog("canon::setup_printer_info: number of channels: %d", n);
    g_os->printlog("canon_info.model_level=%d", ci.model_level);
    ci.multi_raster = 0;
    ci.package_size = 1;
    if (ci.model_level > 3) {
        g_os->printlog("canon::setup_printer_info: multi raster mode");
        ci.multi_raster = 1;
        ci.package_size = 8;
        // Above 1199 dpi vertically the package is 16 rows; from 600 dpi it is 16 as well, except
        // for models listed with 8.
        if (ci.yres > 1199 || (ci.yres > 599 && !model_is(package8_models)))
            ci.package_size = 16;
        // The mode parameter holds two numbers: the hundreds are the package size and the last two
        // digits go to esc_t[2] further down. A value of 1602 means 16 rows and 2.
        if (p.mode_param[3] > 99)
            ci.package_size = p.mode_param[3] / 100;
    }

    // 3: bit depth; records past the page's channels are absent
    ci.bits_per_pixel = 0;
    for (int i = 0; i < n; i++)
        ci.bits_per_pixel = std::max<uint16_t>(ci.bits_per_pixel, channel_set.channel[i].bits);
    // Must run before the channel rules, because rewrite_channel may put split or appended colours
    // into these same records.
    for (int i = n; i < QF_MAX_INK_CHANNELS; i++)
        channel_set.channel[i].id = CANON_NO_INK;
    g_os->printlog("canon::setup_printer_info: bits per pixel: %d", ci.bits_per_pixel);

    // 4: model quirks
    ci.bjc8200_mode = ci.bjc7000_photo = 0;
    if (model_is("BJC8200") && ci.bits_per_pixel == 4) {
        g_os->printlog("canon::setup_printer_info: BJC8200 mode");
        ci.bjc8200_mode = 1;
    }
    if (model_is("BJC7000") && n > 4) {
        g_os->printlog("canon::setup_printer_info: BJC7000 photo mode");
        ci.bjc7000_photo = 1;
        ci.channel_count = 4;
    }

    // 5-6: head offsets and soft weaving
    ci.offset_mode = 0;
    ci.soft_weaving = 0;
    // Starts at 1 and not 0, so the value stays usable as a divisor when no delay applies.
    ci.delay_dpi = 1;
    memset(ci.head_delay, 0, sizeof(ci.head_delay));
    if (model_is(offset1440_models) && ci.xres > 720) {
        g_os->printlog("canon::setup_printer_info: 1440dpi offset mode");
        ci.offset_mode = 1;
        ci.delay_dpi = 720;
        ci.head_delay[CANON_CYAN] = 112;
        ci.head_delay[CANON_MAGENTA] = 224;
        ci.head_delay[CANON_YELLOW] = 336;
    }
    // The offset mode and soft weaving exclude each other: a model in both lists gets the offsets
    // if bit 2 of the parameter is set, and weaving otherwise.
    if (model_is(offset_i450_models) && (p.mode_param[2] & 4)) {
        g_os->printlog("canon::setup_printer_info: i450 offset mode");
        ci.offset_mode = 1;
        ci.delay_dpi = 600;
        static const uint8_t delayed[] = {CANON_CYAN, CANON_MAGENTA, CANON_YELLOW,
                                          CANON_LIGHTCYAN, CANON_LIGHTMAGENTA,
                                          CANON_LIGHTYELLOW};
        for (uint8_t c : delayed)
            ci.head_delay[c] = 160;
    } else if (model_is(softweave_models)) {
        ci.soft_weaving = 1;
        // If this fails, the set-up stops here, so the print mode, raster format and media fields
        // below have not been set for this page.
        int rc = init_weaving();
        if (rc != QF_OK)
            return rc;
    }
    if (ci.package_size > 1) {
        g_os->printlog("canon::setup_printer_info: multiraster package size=%d",
                       ci.package_size);
        // Runs last among the delay settings, so a package overrides both the delays of the
        // colours in the test and the delay resolution. Every such colour waits package size minus
        // one rows, 15 for a package of 16.
        ci.offset_mode = 1;
        for (int c = 0; c < CANON_COLOURS; c++)
            if (c <= CANON_LIGHTLIGHTGREY || c == CANON_OPTIMIZER || c == CANON_LIGHTBLUE)
                ci.head_delay[c] = (uint16_t)(ci.package_size - 1);
        ci.delay_dpi = ci.yres ? ci.yres : 1;
    }

    // 7: print mode
    ci.esc_c[0] = (uint8_t)(ci.print_mode_base * 16);
    if (ci.print_mode_base == 1) {
        ci.esc_c_length = model_is("BJC620") ? 3 : 2;
        ci.esc_t_length = 3;
        ci.long_page_format = 0;
        // Mode base 1 packs paper and quality into one byte: paper 3 and quality 2 give 0x32. The
        // other modes send them as separate bytes, so the third byte, which also limits reverse
        // sweeps in the weave passes, is 0 here.
        ci.esc_c[1] = (uint8_t)((p.paper_param[0] << 4) | p.mode_param[0]);
        ci.esc_c[2] = 0;
    } else {
        ci.esc_c_length = 3;
        ci.esc_t_length = 3;
        // The flag selects both the page format command and its scale, 60 instead of 10, in
        // compute_page_format.
        ci.long_page_format = 1;
        ci.esc_c[1] = (uint8_t)p.paper_param[0];
        ci.esc_c[2] = (uint8_t)p.mode_param[0];
    }
    if (model_is("S200")) {
        ci.esc_c_length = 6;
        ci.esc_c_extra[0] = 0x10;
        ci.esc_c_extra[1] = 0x80;
        ci.esc_c_extra[2] = 0x80;
    }

    // 8: raster format
    ci.esc_t_variant = 0;
    ci.esc_t[0] = (uint8_t)p.mode_param[1];
    ci.esc_t[1] = (uint8_t)p.mode_param[2];
    ci.esc_t[2] = (uint8_t)(p.mode_param[3] % 100);
    // The tables are cleared for each page because the channel rules fill only the colours they
    // meet. When the rules are skipped, the entries stay at zero instead of keeping those of the
    // previous page.
    memset(ci.format_flags, 0, sizeof(ci.format_flags));
    memset(ci.format_bits, 0, sizeof(ci.format_bits));
    memset(ci.format_levels, 0, sizeof(ci.format_levels));
    memset(ci.split_type, 0, sizeof(ci.split_type));
    memset(ci.subsplit_type, 0, sizeof(ci.subsplit_type));
    memset(ci.split_flag, 0, sizeof(ci.split_flag));
    memset(ci.bright_channel, 0, sizeof(ci.bright_channel));
    memset(ci.brighter_channel, 0, sizeof(ci.brighter_channel));
    ci.photo_black_used = ci.photo_black_mode = ci.black_omitted = 0;
    ci.subsplit_mode = 0;
    ci.split_colours = 0;
    ci.expand_mode = 0;
    ci.black_mode = p.paper_param[3];
    // The top margin is not part of the test, so a page with only a top margin counts as
    // borderless. It must be known before the channel rules and the page format, which both read
    // it.
    ci.no_margins = p.min_margin_left == 0 && p.min_margin_right == 0 &&
                    p.min_margin_bottom == 0;

    // 9-16: per-channel raster format
    if (ci.model_level != 0 && p.mode_param[1] == 128)
        apply_channel_rules();

    // 17
    if (ci.photo_black_used)
        g_os->printlog("canon::setup_printer_info: i865 photo black used");

    // 18: media
    ci.esc_l_length = ci.model_level < 3 ? 2 : 3;
    // A nonzero page parameter replaces the length chosen by model level.
    if (p.feed_param[3] != 0)
        ci.esc_l_length = (uint16_t)p.feed_param[3];
    // The paper's own media value has priority and the feed's value is the fallback when it is
    // zero. The high four bits carry the print mode base.
    ci.esc_l[0] = (uint8_t)((ci.print_mode_base << 4) |
                            (p.paper_param[2] ? p.paper_param[2] : p.feed_param[0]));
    ci.esc_l[1] = (uint8_t)(p.size_param[0] ? p.size_param[0] : p.paper_param[1]);
    g_os->printlog_nolf("Canon init string: esc(c %x %x %x esc(J %x ", ci.esc_c[0],
                        ci.esc_c[1], ci.esc_c[2], ci.package_size);
    // The extra bytes start at position 3 of the command, hence the shifted index; a length of 6
    // logs three of them.
    for (int i = 3; i < ci.esc_c_length && i < 7; i++)
        g_os->printlog_nolf(" %x", ci.esc_c_extra[i - 3]);
    g_os->printlog("");
    g_os->printlog(" esc(t %x %x %x esc(l %x %x", ci.esc_t[0], ci.esc_t[1], ci.esc_t[2],
                   ci.esc_l[0], ci.esc_l[1]);

    // 19-20: page format
    compute_page_format();
    g_os->printlog(ci.long_page_format ? " esc(p %x %x %x %x\n" : " esc(g %x %x %x %x\n",
                   ci.format_length, ci.long_page_format ? 0 : 1, ci.format_width,
                   ci.format_extra);

    // 21-22: black type and the borderless pages of some models
    uint8_t black_type;
    // The professional models choose 3 or 4 by black mode, the others 1 or 2 by photo black mode.
    // The channel rules may change both modes, so this comes after them.
    if (model_is(pro_black_models))
        black_type = ci.black_mode != 0 ? 4 : 3;
    else
        black_type = ci.photo_black_mode ? 2 : 1;
    if (ci.no_margins) {
        if (model_is("MP170") || model_is("MX300")) {
            ci.black_omitted = 1;
        } else if ((model_is("Pro1") || model_is("Pro10")) && ci.black_mode != 1) {
            black_type = 4;
            // Set after the channel rules have run, so the black mode does not trigger their move
            // of black to grey. The log lines above still show the media bytes from before this
            // change.
            ci.black_mode = 1;
            ci.esc_c[1] = 10;
            ci.esc_l[1] = 16;
            if (model_is("Pro10"))
                ci.photo_black_mode = 1;
        } else if (model_is("Pro9500") && ci.black_mode != 1 && ci.esc_c[1] != 0) {
            black_type = 4;
            ci.esc_c[1] = 11;
            ci.esc_l[1] = 17;
            ci.photo_black_mode = 1;
            // Makes the same move of black to grey that the channel rules make for black mode 1,
            // but leaves black_mode itself alone. Copy first, then clear.
            copy_format(CANON_GREY, CANON_BLACK);
            set_format(CANON_BLACK, 0, 0);
            ci.format_flags[CANON_BLACK] = 0;
        }
    }
    // Stored last, since the borderless cases above may have raised the type to 4.
    channel_set.black_type = black_type;
    return QF_OK;
}
