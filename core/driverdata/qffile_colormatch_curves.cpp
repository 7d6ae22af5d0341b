// The colour match curves and the screening channels of a page: the ink set of the print
// mode, its curves, limits, levels and linearisation, and the paper's match section values.
#include "driverdata/qffile_class.h"

#include <cstdio>
#include <cstring>

#include "driverdata/ink_channels.h"
#include "driverdata/qffile_reading.h"
#include "settings/ini_class.h"
#include "support/support.h"

using namespace qffile_reading;

namespace {

const char linearization_section[] = "Linearization";
const char profile_section[] = "Color_Profile";

// Reads up to max numbers of an item of the current section: the count, -1 when the item
// is missing.
int read_list(ini_class *c, const char *item, int32_t *values, int max)
{
    return opt_numbers(c, item, values, max);
}

// The name of a per-channel item: prefix and the channel's code ("Gamma_k2").
void channel_item(char *buf, size_t size, const char *prefix, int32_t id)
{
    std::snprintf(buf, size, "%s%s", prefix, ink_channels::code(id));
}

// Number of levels a channel's dots can take: 1 shifted left by the larger of its bits and
// planes, at most 256.
int level_limit(const channelinfo &ch)
{
    // Bits 2 and planes 1 give 1 << 2 = 4 levels. A shift of 8 or more stops at 256, which is also
    // the size of the value buffer in apply_levels.
    int shift = ch.bits > ch.planes ? ch.bits : ch.planes;
    return shift >= 8 ? 256 : 1 << shift;
}

// Copies a measured list into a channel's list and count (at most 50 values).
void set_list(int16_t *list, int16_t *count, const int32_t *values, int n)
{
    // There is no bounds check here: the callers read with QF_CURVE_POINTS as the maximum, so n
    // fits the list. A shorter list leaves older values standing behind the new count, so readers
    // have to go by the count.
    for (int i = 0; i < n; i++)
        list[i] = (int16_t)values[i];
    *count = (int16_t)n;
}

// The value lists of a channel's curves: item name, flag, and where they go.
struct list_kind {
    // The member pointers let the mode-wide and the per-channel reader run over the same table.
    // The item name is used bare for the whole mode, and with "_" and the channel's code for one
    // channel.
    const char *item;
    int32_t flag;
    int16_t channelcurve::*count;
    int16_t (channelcurve::*list)[QF_CURVE_POINTS];
};

const list_kind list_kinds[] = {
    {"Density", QF_CURVE_DENSITY, &channelcurve::density_count, &channelcurve::density},
    {"LValues", QF_CURVE_LVALUES, &channelcurve::lvalue_count, &channelcurve::lvalues},
    {"HValues", QF_CURVE_HVALUES, &channelcurve::hvalue_count, &channelcurve::hvalues},
};

// The single values of a channel's curves.
struct value_kind {
    const char *item;
    int16_t channelcurve::*field;
};

const value_kind value_kinds[] = {
    {"Max", &channelcurve::max},     {"Saturation", &channelcurve::saturation},
    {"Level", &channelcurve::level}, {"Up", &channelcurve::up},
    {"Hold", &channelcurve::hold},   {"Down", &channelcurve::down},
};

// The screening values of a channel.
struct dither_kind {
    const char *item;
    uint8_t channelinfo::*field;
};

// Bits and planes feed level_limit, so a reader has to go through this table before it asks for a
// limit.
const dither_kind dither_kinds[] = {
    {"Bits", &channelinfo::bits},
    {"PassMode", &channelinfo::zpass_code},
    {"Planes", &channelinfo::planes},
};

// Applies "Levels" (drop sizes) or "Levelnumbers" (level values) to the channels from first
// to last - 1, for the L levels of limit: each level takes the value at its position or the
// last value given.
void apply_levels(ini_class *c, const char *item, bool numbers, channelinfo *channels,
                  int first, int last, int limit)
{
    // Large enough for any limit, since level_limit stops at 256.
    int32_t values[256];
    int n = read_list(c, item, values, limit);
    // A missing or empty item leaves the levels as they were, so defaults or mode-wide values stay
    // in force.
    if (n <= 0)
        return;
    // A byte holds at most 255 levels; eight-bit dots give 256.
    int count = n;
    // The count is stored in a byte, where 256 would wrap to 0. Level values do not touch the
    // count, so they need no cut.
    if (!numbers && count > 255) {
        g_os->printlog("qffile::load_colormatch_curves: level count %d cut to 255", count);
        count = 255;
    }
    for (int ch = first; ch < last; ch++) {
        channelinfo &info = channels[ch];
        for (int j = 0; j < limit; j++) {
            // With a limit of 4 and the values 10 and 20, the levels become 10, 20, 20, 20.
            uint8_t v = (uint8_t)values[j < n ? j : n - 1];
            if (numbers)
                info.level_value[j] = v;
            else
                channel_drop_size(info, j) = v;
        }
        // The stored count is the number of values given, not the limit: two values under a limit
        // of 4 fill four drop sizes but set levels to 2.
        if (!numbers)
            info.levels = (uint8_t)count;
    }
}

} // namespace

// Fills the channel count, format, colours and light flags of curves_ from the print mode's
// section, then applies the optional DTF and rename items. On success the cursor is left in the
// section page_.curves, and read_mode_items relies on that because it selects no section itself.
int qffile_class::read_channel_format()
{
    ini_class *cm = colormatch_;
    if (cm->select_section(page_.curves) != 0) {
        g_os->printerror("qffile::load_colormatch_curves: printmode section not found");
        g_os->printlog_text(page_.curves);
        return QF_NOT_FOUND;
    }
    if (cm->select_item("Channels") != 0) {
        g_os->printerror("qffile::load_colormatch_curves: channels item not found");
        return QF_NOT_FOUND;
    }
    int32_t inks[QF_MAX_INK_CHANNELS];
    int n = 0;
    bool black = false;
    // Entries beyond QF_MAX_INK_CHANNELS are ignored, which keeps inks within its bounds.
    for (const char *v = cm->first_param(); v && n < QF_MAX_INK_CHANNELS; v = cm->next_param()) {
        // An unknown entry is logged but still takes its place in the list with its negative
        // value, so curves_format decides whether the ink set as a whole is accepted.
        int32_t ink = ink_channels::ink_of_entry(v);
        if (ink < 0)
            g_os->printlog("qffile::load_colormatch_curves: illegal color specified");
        black = black || ink == ink_channels::black;
        inks[n++] = ink;
    }
    int32_t format, order[QF_MAX_INK_CHANNELS];
    uint32_t light;
    // curves_format returns the channel order too, so the position of an ink in the item need not
    // be its channel index. From here on, index i means order[i].
    if (ink_channels::curves_format(inks, n, &format, order, &light) != 0) {
        g_os->printerror("qffile::load_colormatch_curves: unknown channelformat");
        return QF_FAILED;
    }
    curves_.numchannels = (uint16_t)n;
    curves_.channelformat = (int16_t)format;
    for (int i = 0; i < n; i++) {
        channelcurve &ch = curves_.channel[i];
        ch.color = (uint8_t)order[i];
        ch.print_channel = ch.color;
        // Bit i of the mask belongs to channel i: a mask of 0x30 marks channels 4 and 5 as light.
        ch.light = (light >> i) & 1;
        ch.dtf = 0;
    }

    // The DTF item overrides what curves_format found: a listed channel loses its light mark and
    // gets the DTF mark, and the channel format is replaced. dtf_given is set even if no listed
    // code matches a channel.
    if (cm->select_item("Dtf_Channels") == 0) {
        curves_.dtf_given = 1;
        channels_.dtf = 1;
        bool dtf_black = false;
        for (const char *v = cm->first_param(); v; v = cm->next_param()) {
            int32_t id = ink_channels::id_of_code(v);
            // Noted before the search, so black counts as listed here whether or not the mode has
            // such a channel.
            dtf_black = dtf_black || id == ink_channels::black;
            bool found = false;
            for (int i = 0; i < n; i++) {
                if (curves_.channel[i].color == id) {
                    curves_.channel[i].light = 0;
                    curves_.channel[i].dtf = 1;
                    found = true;
                }
            }
            if (!found)
                g_os->printlog("qffile::load_colormatch_curves: Dtf_Channel not found for "
                               "color=%d",
                               id);
        }
        // With black among the mode's inks the format is 28 if the DTF list names black and 3 if
        // it does not; without black it is 2.
        curves_.channelformat = black ? (dtf_black ? 28 : 3) : 2;
    }

    // The item is a list of pairs, old code then new code. A last code without a partner has no
    // effect.
    if (cm->select_item("Channel_Rename") == 0) {
        const char *from = nullptr;
        for (const char *v = cm->first_param(); v; v = cm->next_param()) {
            if (!from) {
                // The pointer is kept while the next parameter is fetched and is decoded after
                // that, so the cursor must keep earlier parameter text readable.
                from = v;
                continue;
            }
            int32_t a = ink_channels::id_of_code(from), b = ink_channels::id_of_code(v);
            from = nullptr;
            bool found = false;
            for (int i = 0; i < n; i++) {
                // The search goes by color, which renaming leaves alone; only print_channel
                // changes. The pairs "A B" and "B A" therefore swap two channels instead of
                // undoing each other.
                if (curves_.channel[i].color == a) {
                    curves_.channel[i].print_channel = (uint8_t)b;
                    found = true;
                }
            }
            if (!found)
                g_os->printlog("qffile::load_colormatch_curves: Dtf_Name not found for "
                               "color=%d",
                               a);
        }
    }
    return QF_OK;
}

// Applies the items that hold for the whole print mode to each channel. It runs after the defaults
// are set, so that a missing item keeps its default, and before read_channel_items, whose values
// for single channels win.
void qffile_class::read_mode_items()
{
    ini_class *cm = colormatch_;
    const int n = curves_.numchannels;
    int32_t value;
    if (opt_number(cm, "Gamma", &value) == 0) {
        for (int i = 0; i < n; i++) {
            curves_.channel[i].gamma = (int16_t)value;
            // The flag records that a gamma was given, even if its value equals the default of
            // 100.
            curves_.channel[i].curve_flags |= QF_CURVE_GAMMA;
        }
    }
    int32_t values[QF_CURVE_POINTS];
    for (const list_kind &kind : list_kinds) {
        int count = read_list(cm, kind.item, values, QF_CURVE_POINTS);
        // A missing list leaves both the count and the flag alone; a count of 0 is taken over and
        // sets the flag.
        if (count < 0)
            continue;
        for (int i = 0; i < n; i++) {
            channelcurve &ch = curves_.channel[i];
            set_list(ch.*kind.list, &(ch.*kind.count), values, count);
            ch.curve_flags |= kind.flag;
        }
    }
    for (const value_kind &kind : value_kinds)
        if (opt_number(cm, kind.item, &value) == 0)
            for (int i = 0; i < n; i++)
                curves_.channel[i].*kind.field = (int16_t)value;
    for (const dither_kind &kind : dither_kinds)
        if (opt_number(cm, kind.item, &value) == 0)
            for (int i = 0; i < n; i++)
                channels_.channel[i].*kind.field = (uint8_t)value;
    // At this point the channels share the same bits and planes, from the defaults or the loop
    // above, so channel 0 can speak for them all.
    const int limit = level_limit(channels_.channel[0]);
    apply_levels(cm, "Levels", false, channels_.channel, 0, n, limit);
    apply_levels(cm, "Levelnumbers", true, channels_.channel, 0, n, limit);
}

// Overrides the mode-wide values with those of single channels. Curve lists come from lin and
// lin_section, which may be a measured linearisation, while the other items come from the print
// mode's section. A list missing in lin keeps the mode-wide one.
void qffile_class::read_channel_items(ini_class *lin, const char *lin_section)
{
    ini_class *cm = colormatch_;
    char item[64];
    int32_t value, values[QF_CURVE_POINTS];
    for (int i = 0; i < curves_.numchannels; i++) {
        channelcurve &ch = curves_.channel[i];
        channelinfo &info = channels_.channel[i];
        // cm, lin and match_ can be one and the same cursor, so the section must be selected again
        // whenever the source changes. For the first channel this also undoes the caller's look
        // into the linearisation section.
        cm->select_section(page_.curves);
        channel_item(item, sizeof(item), "Gamma_", ch.color);
        if (opt_number(cm, item, &value) == 0) {
            ch.gamma = (int16_t)value;
            ch.curve_flags |= QF_CURVE_GAMMA;
        }
        for (const value_kind &kind : value_kinds) {
            char prefix[32];
            std::snprintf(prefix, sizeof(prefix), "%s_", kind.item);
            // Built in two steps: "Max" becomes "Max_", and the channel's code follows, as in
            // "Max_k2".
            channel_item(item, sizeof(item), prefix, ch.color);
            if (opt_number(cm, item, &value) == 0)
                ch.*kind.field = (int16_t)value;
        }
        for (const dither_kind &kind : dither_kinds) {
            char prefix[32];
            std::snprintf(prefix, sizeof(prefix), "%s_", kind.item);
            channel_item(item, sizeof(item), prefix, ch.color);
            if (opt_number(cm, item, &value) == 0)
                info.*kind.field = (uint8_t)value;
        }
        lin->select_section(lin_section);
        for (const list_kind &kind : list_kinds) {
            char prefix[32];
            std::snprintf(prefix, sizeof(prefix), "%s_", kind.item);
            channel_item(item, sizeof(item), prefix, ch.color);
            int count = read_list(lin, item, values, QF_CURVE_POINTS);
            if (count < 0)
                continue;
            set_list(ch.*kind.list, &(ch.*kind.count), values, count);
            ch.curve_flags |= kind.flag;
        }
        // If lin is the same cursor as cm, it now stands in lin_section, and the level items below
        // would be looked up there without this.
        cm->select_section(page_.curves);
        // Worked out anew because the channel may have bits or planes of its own: 3 bits here
        // allow 8 levels, even if the mode's value allowed 2.
        const int limit = level_limit(info);
        channel_item(item, sizeof(item), "Levels_", ch.color);
        apply_levels(cm, item, false, channels_.channel, i, i + 1, limit);
        channel_item(item, sizeof(item), "Levelnumbers_", ch.color);
        apply_levels(cm, item, true, channels_.channel, i, i + 1, limit);
    }
}

// Leaves match_ standing in the section that read_match_items will read, and returns 0, or 1 if
// there is none. On the duplicate path it also redirects match_ and page_.match_name, which later
// affects get_colormatch_table as well.
int qffile_class::select_match_section()
{
    ini_class *m = match_;
    if (m->select_section(page_.match_name) == 0)
        return 0;
    if (m->select_section(profile_section) != 0) {
        log_with_text("qffile::load_colormatch_curves: matchsection not found: ",
                      page_.match_name);
        return 1;
    }
    // Starts at 0, so a profile without this item takes the plain path below.
    int32_t state = 0;
    opt_number(m, "Profilestate", &state);
    // Only the bit of value 8 counts: states 8 and 9 mark a duplicate, state 7 does not.
    if (!(state & 8)) {
        g_os->printlog("qffile::load_colormatch_curves: reading profile info from external "
                       "morvaly profile");
        return 0;
    }
    // A duplicate of a description paper: its data lies in the colour match file.
    g_os->printlog("qffile::load_colormatch_curves: duplicate mode - read linearization from "
                   "external file");
    // match_ does not own its cursor, so nothing is lost here: profile_ stays open until
    // close_color_profile.
    match_ = colormatch_;
    // The new name has to be stored in the page, because get_colormatch_table looks up its section
    // by the same field.
    support::safe_strncpy(page_.match_name, page_.match, sizeof(page_.match_name));
    if (match_->select_section(page_.match_name) != 0) {
        log_with_text("qffile::load_colormatch_curves: matchsection not found: ",
                      page_.match_name);
        return 1;
    }
    return 0;
}

// Fills the page-wide and per-channel values from the section chosen by select_match_section;
// calling it without that step would read whatever section the cursor stands in.
void qffile_class::read_match_items()
{
    ini_class *m = match_;
    curves_.ucr_up = curves_.ucr_hold = curves_.ucr_down = curves_.ucr_add = 0;
    curves_.gamma = curves_.saturation = 100;
    int32_t value;
    if (opt_number(m, "Ucr_Add", &value) == 0)
        curves_.ucr_add = (int16_t)value;
    // Ucr_Up has to be read before the two items that follow, since it sets their defaults. Ucr_Up
    // 40 alone gives up 40, hold 40 and down 100; with Ucr_Hold 60 it gives 40, 60 and 100.
    if (opt_number(m, "Ucr_Up", &value) == 0) {
        curves_.ucr_up = curves_.ucr_hold = (int16_t)value;
        curves_.ucr_down = 100;
    }
    if (opt_number(m, "Ucr_Hold", &value) == 0)
        curves_.ucr_hold = (int16_t)value;
    if (opt_number(m, "Ucr_Down", &value) == 0)
        curves_.ucr_down = (int16_t)value;
    if (opt_number(m, "Gamma", &value) == 0)
        curves_.gamma = (int16_t)value;
    if (opt_number(m, "Saturation", &value) == 0)
        curves_.saturation = (int16_t)value;
    curves_.rgb_profile_gamma = (int16_t)page_.rgb_profile_gamma;
    curves_.paper_gamma = (int16_t)page_.gamma;
    curves_.screen_gamma = (int16_t)page_.screen_gamma;
    curves_.grey_photo_in_printer = page_.grey_photo_in_printer;
    curves_.paper_saturation = (int16_t)page_.saturation;
    curves_.has_grey = 0;

    // The ranges and grey tables of each channel.
    static const struct {
        const char *prefix;
        int32_t (channelcurve::*range)[2];
    } ranges[] = {
        {"DRange_", &channelcurve::density_range},
        {"LRange_", &channelcurve::lvalue_range},
        {"HRange_", &channelcurve::hvalue_range},
    };
    char item[64];
    int32_t values[QF_GREY_POINTS];
    for (int i = 0; i < curves_.numchannels; i++) {
        channelcurve &ch = curves_.channel[i];
        for (const auto &r : ranges) {
            channel_item(item, sizeof(item), r.prefix, ch.color);
            // Cleared for each range, so a missing item gives 0 to 0 and nothing carries over from
            // the previous channel.
            int32_t pair[2] = {0, 0};
            read_list(m, item, pair, 2);
            (ch.*r.range)[0] = pair[0];
            (ch.*r.range)[1] = pair[1];
        }
        channel_item(item, sizeof(item), "Grey_", ch.color);
        int count = read_list(m, item, values, QF_GREY_POINTS);
        // One channel with a grey item is enough to set has_grey. Channels without one keep
        // num_grey at 0, so users of the tables must check each channel's count.
        if (count >= 0) {
            for (int k = 0; k < count; k++)
                ch.grey[k] = (uint16_t)values[k];
            ch.num_grey = (int16_t)count;
            curves_.has_grey = 1;
        }
    }
}

// Builds curves_ and channels_ for the current page in a fixed order: ink set, defaults, mode-wide
// items, single-channel items, match section, and last the colour kind and the choice of black
// alone. Later steps overwrite earlier ones. Both cursors must be open, and after an error the two
// structures may be partly filled.
int qffile_class::load_colormatch_curves()
{
    if (!colormatch_ || !match_)
        return QF_FAILED;
    // Clears what an earlier page left behind. It must come before read_channel_format, which
    // already writes into both structures.
    std::memset(&curves_, 0, sizeof(curves_));
    std::memset(&channels_, 0, sizeof(channels_));
    colormatch_->set_name("qffile::load_colormatch_curves");
    int result = read_channel_format();
    if (result != QF_OK)
        return result;

    const int n = curves_.numchannels;
    curves_.linclass = support::stricmp(doc_.id, "HP130") == 0   ? 1
                       : support::stricmp(doc_.id, "B9180") == 0 ? 2
                                                                 : 0;
    // orgchannels keeps this count even if numchannels drops to 1 at the end.
    channels_.numchannels = channels_.orgchannels = (uint16_t)n;
    // Copied before the steps below may change curves_.channelformat to 7 or 0; those changes are
    // not carried over to channels_.
    channels_.channelformat = (uint16_t)curves_.channelformat;
    for (int i = 0; i < n; i++) {
        channelcurve &ch = curves_.channel[i];
        ch.gamma = ch.max = ch.saturation = 100;
        ch.level = ch.up = ch.hold = 50;
        ch.down = 100;
        ch.curve_flags = 0;
        channelinfo &info = channels_.channel[i];
        info.id = ch.color;
        info.print_channel = ch.print_channel;
        // One bit and one plane give 1 << 1 = 2 levels, matching the count and the two drop sizes
        // set next.
        info.bits = info.planes = 1;
        info.levels = 2;
        info.drop_size0 = 0;
        info.drop_size[0] = 100;
        // Each level stands for its own number until a "Levelnumbers" item says otherwise.
        for (int j = 0; j < 256; j++)
            info.level_value[j] = (uint8_t)j;
        info.zpass_code = 0;
        info.dtf = (uint8_t)ch.dtf;
    }
    read_mode_items();

    // Linearisation measured for this cartridge and quality replaces the mode's curves.
    ini_class *lin = colormatch_;
    const char *lin_section = page_.curves;
    int32_t cartridge, quality;
    // The measurement is used only if the section exists and both ids equal the page's. A missing
    // id counts as no match, and the mode's own section stays the source.
    if (match_->select_section(linearization_section) == 0 &&
        opt_number(match_, "Cartridge", &cartridge) == 0 &&
        opt_number(match_, "Quality", &quality) == 0 && cartridge == page_.cartridge_id &&
        quality == page_.quality_id) {
        lin = match_;
        lin_section = linearization_section;
        g_os->printlog("qffile::load_colormatch_curves: reading linearization data from "
                       "external morvaly profile");
    }
    read_channel_items(lin, lin_section);

    // Light inks at full strength are second inks of the same colour.
    if (curves_.channelformat == 5 && curves_.channel[4].level == 100 &&
        curves_.channel[5].level == 100 && curves_.channel[6].level == 100) {
        // Decided after read_channel_items because a channel may have its own level. If one of the
        // three stays at the default of 50, the format remains 5 and the light marks stay.
        curves_.channelformat = 7;
        for (int i = 4; i < 7; i++)
            curves_.channel[i].light = 0;
    }

    result = select_match_section();
    if (result != QF_OK)
        return result;
    read_match_items();

    curves_.kind = (int16_t)page_.color_mode;
    // These adjustments must come before the test for black alone below, which depends on kind
    // being under 2.
    if (curves_.kind == 5 && page_.grey_photo_in_printer)
        curves_.kind = 1;
    if (curves_.kind >= 2 && curves_.channelformat == 0)
        curves_.kind = 1;
    curves_.halftone_test = (int16_t)page_.halftone;
    curves_.kind7_channel_mask = (int32_t)page_.halftone_cartridge;
    curves_.single_channel_source = page_.separations;
    curves_.direct = page_.simulation;
    curves_.dtf_channel_mask = (int32_t)page_.dtf_cartridge;
    curves_.white_bright = page_.dtf_white_on_white;
    curves_.white_dark = page_.dtf_white_on_black;
    curves_.white_threshold = page_.dtf_threshold;
    curves_.dtf_mask_mode = page_.dtf_mask_mode;

    // A black and white or grey page prints with black alone, unless the page size or a
    // borderless paper asks for the colour inks to mix into black.
    const bool all_zero = page_.margin_left == 0 && page_.margin_right == 0 &&
                          page_.margin_top == 0 && page_.margin_bottom == 0;
    // The page size's wish to mix counts by itself; the paper's wish counts only when the four
    // margins are 0.
    const bool mix = page_.size_mix_black || (page_.paper_mix_black && all_zero);
    if (curves_.kind < 2 && curves_.channel[0].color == ink_channels::black && !mix) {
        // The data of the other channels stays in the arrays; just the counts and the curve format
        // say that black is used alone.
        channels_.numchannels = 1;
        curves_.numchannels = 1;
        curves_.channelformat = 0;
    }
    return QF_OK;
}
