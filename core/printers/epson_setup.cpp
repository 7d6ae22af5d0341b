// The Epson generator's document start and page set-up: command level and features, the
// init-string values, the head and nozzle table, split channels, units, margins and feeds.
#include <cstring>

#include "printers/epson_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"
#include "system/worker_threads.h"

namespace {

// A length in 1/1000 inch in units per inch, rounded.
int32_t scale(int64_t v, int64_t units)
{
    // The added 500 rounds to nearest for lengths of zero or more: 125 at 720 units per inch gives
    // 90500 / 1000 = 90. The 64-bit product keeps long pages at high resolutions from overflowing
    // before the division.
    return (int32_t)((v * units + 500) / 1000);
}

// Models on which setup_printer_info gives a 4-bit cyan or magenta channel a second channel. New
// names go before the closing nullptr, here and in the two lists below.
const char *const split_models[] = {"XP510", "XP800", "ET8550", "L8050", "XP15000", nullptr};
// Models whose top offset setup_margins forces to 0 when remote_value3 is 513.
const char *const no_top_offset_models[] = {"PX700W", "XP15000", "XP510", "ET8550",
                                            "L8050",  "XP800",   "P700",  nullptr};
// Models with interleaved colours whose borderless top feed shrinks by 100/1000 inch instead of
// growing by 200/1000.
const char *const interleave_short_top[] = {"WF7610", "WF7710", "ET3700", "ET14100", "SX110",
                                            "SX420",  "D120",   "XP305",  nullptr};

// Prints the prefix without a line end, then the message, so both land on one log line. Formats
// may use at most five values, all of them int.
void log_setup(const char *format, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0)
{
    g_os->printlog_nolf("epson::setup_printer_info: ");
    g_os->printlog(format, a, b, c, d, e);
}

} // namespace

// Puts every table and pointer set here into a known state before a document starts. The memset
// calls rely on those structures being plain data; a member with its own constructor would be
// overwritten.
epson_class::epson_class()
{
    std::memset(&info_, 0, sizeof(info_));
    std::memset(&head_simple_, 0, sizeof(head_simple_));
    std::memset(&head_, 0, sizeof(head_));
    std::memset(nozzle_, 0, sizeof(nozzle_));
    for (auto &p : pass_plane_)
        p = nullptr;
    split_plane_[0] = split_plane_[1] = nullptr;
    overlap_buffer_ = nullptr;
    escpr_line_ = nullptr;
    escpr_compressed_ = nullptr;
    std::memset(&weave_, 0, sizeof(weave_));
    headbuffer_ = nullptr;
    line_list_ = nullptr;
    // Every byte becomes 0xFF rather than 0, so an entry nobody has filled does not read as slot
    // 0.
    std::memset(nozzle_slot_, 0xFF, sizeof(nozzle_slot_));
    nozzle_first_ = nullptr;
    nozzle_rows_ = 0;
    pass_buffer_bytes_ = 0;
    exchange_tries_ = 60;
    exchange_pause_ms_ = 1000;
    // rows_from_job makes driver_document_start derive the helper count from the worker threads;
    // another value is taken as it stands. Until then row_helpers_ holds -1.
    row_helpers_wanted_ = rows_from_job;
    row_helpers_ = -1;
    row_pool_ = nullptr;
    packed_rows_ = nullptr;
    packed_row_bytes_ = 0;
    packed_length_ = nullptr;
    row_exchange_ = nullptr;
    row_work_ = nullptr;
    exchange_last_ = nullptr;
}

// Unpacks the driver parameters, then sends a lead-in chosen by command level, followed by a
// reset. A failed allocation or write is returned at once, so the caller must not go on after
// anything but QF_OK.
int epson_class::driver_document_start()
{
    // One parameter carries two numbers: 4021 gives command level 21 and feature set 4. The
    // feature set is later tested bit by bit, in setup_printer_info and setup_units.
    info_.command_level = (uint16_t)(doc_info.driver_param[0] % 1000);
    info_.feature_set = (uint16_t)(doc_info.driver_param[0] / 1000);
    info_.duplex_flag = (uint16_t)doc_info.duplex_param[0];
    g_os->printlog("command level=%d feature set=%d duplex=%d", info_.command_level,
                   info_.feature_set, info_.duplex_flag);
    info_.page_count = 0;
    row_helpers_ = row_helpers_wanted_ != rows_from_job ? row_helpers_wanted_
                                                         : row_helpers_for(worker_thread_count());
    // The largest block queued here is 640 bytes, so 1024 is enough for each write; a bigger
    // buffer is left alone.
    if (buffer_capacity < 1024 && alloc_buffer(1024) != QF_OK)
        return QF_NO_MEMORY;
    // Levels up to 18 get 640 zero bytes, written out on their own before the reset. Higher levels
    // get the 27-byte packet instead, which leaves in the same write as the reset.
    if (info_.command_level <= 18) {
        uint8_t *zero = static_cast<uint8_t *>(
            g_support->memalloc(640, "epson::driver_document_start(zerobuf)"));
        if (!zero)
            return QF_NO_MEMORY;
        std::memset(zero, 0, 640);
        buffers(zero, 640);
        g_support->memfree(zero);
        // a failed write of the zero block ends the document like any other write
        int rc = write_buffer(0);
        if (rc != QF_OK)
            return rc;
    } else {
        // The packet starts with zero bytes, so it has to be sent by its length and not as a C
        // string.
        static const uint8_t ejl[27] = {0x00, 0x00, 0x00, 0x1B, 0x01, '@', 'E', 'J', 'L',
                                        ' ',  '1',  '2',  '8',  '4',  '.', '4', 0x0A, '@',
                                        'E',  'J',  'L',  ' ',  ' ',  ' ', ' ', ' ',  0x0A};
        buffers(ejl, 27);
    }
    // ESC @ twice, sent after either lead-in.
    static const uint8_t reset[4] = {0x1B, 0x40, 0x1B, 0x40};
    buffers(reset, 4);
    return write_buffer(0);
}

// Fills the flat nozzle table channel by channel, n entries each: with 180 nozzles per colour,
// entry 180 is the first nozzle of channel 1. It reads info_.num_channels and esc_k, so it must
// run after channels are split and the nozzle counts are final.
int epson_class::generate_head_struct(const epson_head_simple &simple)
{
    head_.color_nozzles = simple.nozzles_per_color;
    head_.color_spacing = simple.color_spacing;
    head_.black_nozzles = simple.black_nozzles;
    head_.black_spacing = simple.black_spacing;
    int total;
    // With esc_k 1 only the black column counts, so total is a single column however many channels
    // there are.
    if (info_.esc_k == 1) {
        head_.nozzles_per_column = simple.black_nozzles;
        total = simple.black_nozzles;
        head_.head_pitch = simple.black_spacing;
    } else {
        head_.nozzles_per_column = simple.nozzles_per_color;
        total = simple.nozzles_per_color * info_.num_channels;
        head_.head_pitch = simple.color_spacing;
    }
    head_.nozzle_spacing_dpi = head_.head_pitch;
    // Starts as one column's height; setup_printer_info adds the largest colour offset when the
    // layout is not standard.
    head_.y_cover = head_.nozzles_per_column;
    // Checked before the first write to nozzle_, because the loop below is bounded by total and
    // not by the table's size.
    if (total > QF_EPSON_MAX_NOZZLES) {
        g_os->printerror("epson::generate_head_struct: too many nozzles");
        return QF_FAILED;
    }
    head_.total_nozzles = 0;
    const int n = head_.nozzles_per_column;
    // The second condition ends the loop after the first channel in black mode, where total equals
    // n.
    for (int c = 0; c < info_.num_channels && head_.total_nozzles + n <= total; c++)
        for (int j = 0; j < n; j++) {
            epson_nozzle &z = nozzle_[head_.total_nozzles++];
            z.color = channel_set.channel[c].id;
            z.spare = 0;
            // Row and index start out equal. setup_printer_info later shifts only row by the
            // colour's offset, while index keeps the place within the column.
            z.row = (uint16_t)j;
            z.index = (uint16_t)j;
            z.column = (uint16_t)n;
        }
    return QF_OK;
}

// Translates the page, channel and cartridge settings into info_ and the head tables. The order
// matters: channel count, split channels, halved nozzle counts, nozzle table, layout offsets,
// units, then margins, each step reading what earlier ones stored. Returns QF_FAILED on settings
// that cannot be printed, leaving info_ partly filled.
int epson_class::setup_printer_info()
{
    const pageinfo &p = page_info;
    set_model_flags();
    info_.line_pixels = p.printer_width;
    // The clamp keeps later indexing of channel_set.channel within QF_MAX_INK_CHANNELS, the same
    // limit the channel split checks.
    int channels = channel_set.numchannels > QF_MAX_INK_CHANNELS ? QF_MAX_INK_CHANNELS
                                                                 : channel_set.numchannels;
    info_.num_channels = (uint16_t)channels;
    log_setup("number of channels: %d", channels);
    int bits = 0;
    for (int c = 0; c < channels; c++) {
        if (channel_set.channel[c].bits > bits)
            bits = channel_set.channel[c].bits;
        // The weave takes each channel's line whole; a line split into planes would print
        // nothing at all.
        if (channel_set.channel[c].planes > 1) {
            g_os->printerror("epson::setup_printer_info: channel %d comes in %d planes, the "
                             "printer takes one", c, channel_set.channel[c].planes);
            return QF_FAILED;
        }
    }
    info_.bits_per_pixel = (uint16_t)bits;
    log_setup("bits per pixel: %d", bits);

    if (p.color_mode >= 2) {
        info_.esc_k = 2;
    } else {
        // Black-only mode needs the first channel to be id 4; otherwise the page goes out in
        // colour mode, and the head table is built from the colour nozzles.
        info_.esc_k = 1;
        if (channels > 0 && channel_set.channel[0].id != 4) {
            info_.esc_k = 2;
            log_setup("no black available => 3c mixblack mode");
        }
    }
    info_.media_param = (uint16_t)p.paper_param[0];
    info_.black_select = (uint16_t)p.paper_param[3];
    info_.escpr_media = (uint16_t)p.paper_param[3];
    info_.escpr_paper = (uint16_t)p.size_param[0];
    // A value tied to the paper size wins over the one tied to the paper type; 0 means not given.
    info_.remote_value1 = (uint16_t)(p.size_param[0] ? p.size_param[0] : p.paper_param[0]);
    if (info_.command_level >= 21)
        info_.remote_value2 = (uint16_t)p.paper_param[4];
    else
        info_.remote_value2 = (uint16_t)(p.size_param[1] ? p.size_param[1] : p.paper_param[1]);
    // The last nonzero value wins: size over paper over feed. With feed 1, paper 0 and size 513
    // the result is 513, which setup_margins tests for.
    int rv3 = p.feed_param[2];
    if (p.paper_param[2])
        rv3 = p.paper_param[2];
    if (p.size_param[2])
        rv3 = p.size_param[2];
    info_.remote_value3 = (uint16_t)rv3;
    info_.weave_mode = (uint16_t)p.mode_param[1];
    // The passes sit in bits 4 to 7: mode 0x25 gives 2 passes. A mode below 16 has none there and
    // counts as 1.
    info_.x_passes = (uint16_t)((p.mode_param[1] >> 4) & 15);
    if (info_.x_passes == 0)
        info_.x_passes = 1;
    info_.dot_size = (uint16_t)p.mode_param[0];
    info_.esc_m = (uint16_t)p.mode_param[3];
    // Bit 0 set means both directions, bit 2 high speed: 5 gives unidirectional 0 and high_speed
    // 1, while 0 gives 1 and 0.
    info_.unidirectional = (uint16_t)((p.mode_param[2] & 1) == 0);
    info_.high_speed = (uint16_t)((p.mode_param[2] >> 2) & 1);
    info_.no_builddown = (uint16_t)((info_.feature_set & 0x10) != 0);
    // Cleared first because the settings loop below writes them only when the page carries the
    // matching type.
    info_.nozzle_use = info_.single_head = info_.escpr_setting = 0;
    info_.grey_photo = 0;
    if (p.color_mode == 5 && p.grey_photo_in_printer) {
        info_.grey_photo = 1;
        info_.escpr_media = 7;
    }
    // Settings apply in order, so a later entry of the same type overrides an earlier one. For
    // type 1, 0 keeps the direction from the mode, 1 forces one direction and other values allow
    // both.
    int last_direction = 0;
    for (int i = 0; i < QF_PAGE_SETTINGS; i++) {
        int type = p.setting_value[i][0], value = p.setting_value[i][1];
        switch (type) {
        case 1:
            last_direction = value;
            if (value != 0)
                info_.unidirectional = (uint16_t)(value == 1);
            break;
        case 10:
            info_.nozzle_use = (uint16_t)value;
            break;
        // The alternative esc_m value is used only if the mode supplies one; a 0 there keeps
        // mode_param[3].
        case 11:
            if (value != 0 && p.mode_param[4] != 0)
                info_.esc_m = (uint16_t)p.mode_param[4];
            break;
        case 14:
            info_.escpr_setting = (uint16_t)value;
            break;
        case 15:
            info_.single_head = (uint16_t)value;
            break;
        default:
            break;
        }
    }
    // Halftone pages print in one direction unless a setting chose a direction explicitly.
    if (p.halftone && last_direction == 0)
        info_.unidirectional = 1;
    g_os->printlog("Epson init string: ESC ( K %d ESC U %d ESC ( m %d ESC ( e %d", info_.esc_k,
                   info_.unidirectional, info_.esc_m, info_.dot_size);
    // Must come before setup_units, which divides by the vertical resolution.
    if (p.printer_dpi_x == 0 || p.printer_dpi_y == 0) {
        g_os->printerror("epson::setup_printer_info: zero resolution");
        return QF_FAILED;
    }

    head_simple_.black_nozzles = (uint16_t)p.cartridge_param[2];
    head_simple_.black_spacing = (uint16_t)p.cartridge_param[3];
    head_simple_.nozzles_per_color = (uint16_t)p.cartridge_param[0];
    head_simple_.color_spacing = (uint16_t)p.cartridge_param[1];
    // Weave modes below 16 treat the head as one nozzle per colour, spaced at the vertical
    // resolution, so that one nozzle row matches one raster line.
    if (info_.weave_mode < 16) {
        head_simple_.black_nozzles = head_simple_.nozzles_per_color = 1;
        head_simple_.black_spacing = head_simple_.color_spacing = (uint16_t)p.printer_dpi_y;
    }
    log_setup("color nozzles:%d color spacing:%d black nozzles:%d black spacing:%d",
              head_simple_.nozzles_per_color, head_simple_.color_spacing,
              head_simple_.black_nozzles, head_simple_.black_spacing);
    // spacings divide the feeds and the weave
    if (head_simple_.color_spacing == 0 || head_simple_.black_spacing == 0) {
        g_os->printerror("epson::setup_printer_info: nozzle spacing of 0");
        return QF_FAILED;
    }
    // Leaving black-only mode here makes generate_head_struct use the colour nozzle count instead
    // of the black one, so this has to precede it.
    if (is_model("STC480") && info_.esc_k == 1 && info_.dot_size == 16) {
        info_.esc_k = 2;
        log_setup("stc480 reducing nozzle number");
    }

    info_.reserve_nozzle = 0;
    info_.split_flag = 0;
    std::memset(info_.split_planes, 0, sizeof(info_.split_planes));
    if (is_model("SX110") || is_model("SX420")) {
        info_.reserve_nozzle = 1;
    } else if (is_model_in(split_models) && info_.esc_k == 2) {
        // Runs over the original count, not info_.num_channels, so the channels appended inside
        // the loop are not themselves examined.
        for (int c = 0; c < channels; c++) {
            channelinfo &ch = channel_set.channel[c];
            if (ch.bits != 4)
                continue;
            uint8_t target = ch.id == 5 ? 8 : ch.id == 6 ? 9 : 0;
            if (!target || info_.num_channels >= QF_MAX_INK_CHANNELS) {
                // only cyan and magenta have a partner for their second plane
                log_setup("4-bit channel %d of colour %d not split", c, ch.id);
                continue;
            }
            if (ch.id == 5)
                log_setup("xp800 split pixel mode");
            // The partner is a copy of the channel with its own id, depth and levels, placed after
            // the last used entry. With four channels, the first split lands at index 4 and
            // num_channels becomes 5. channel_set.numchannels is left alone here, so later loops
            // must use info_.num_channels.
            channelinfo &add = channel_set.channel[info_.num_channels];
            add = ch;
            add.id = target;
            add.bits = 3;
            add.planes = 1;
            add.levels = 4;
            info_.split_planes[ch.id] = 2;
            // Both split tables are indexed by colour id, whereas the stored target is a position
            // in channel_set.channel.
            info_.split_target[ch.id] = info_.num_channels;
            info_.split_flag = 1;
            g_os->printlog_nolf("epson_info.num_channels was %d ", info_.num_channels);
            info_.num_channels++;
            g_os->printlog("now %d ", info_.num_channels);
            info_.bits_per_pixel = 2;
        }
    }

    info_.dtf_mode = channel_set.dtf;
    // A single nozzle cannot be halved: half would be 0 and the head table empty.
    if (head_simple_.nozzles_per_color == 1)
        info_.dtf_mode = 0;
    // Divides each column between two groups of channels. For an odd count the offset takes the
    // larger part: 181 nozzles give 90 per group and an offset of 91, leaving the middle nozzle
    // unused.
    if (info_.dtf_mode) {
        int half = head_simple_.nozzles_per_color / 2;
        info_.dtf_nozzle_offset = (uint16_t)(head_simple_.nozzles_per_color - half);
        head_simple_.nozzles_per_color = head_simple_.black_nozzles = (uint16_t)half;
    }
    int rc = generate_head_struct(head_simple_);
    if (rc != QF_OK)
        return rc;

    // These defaults must be in place before apply_head_layout, since the steps after it read the
    // flags, offsets and pitch factor.
    info_.nonstandard_layout = info_.twin_heads = info_.multi_black = 0;
    info_.color_interleave = 0;
    info_.color_max_offset = 0;
    info_.hold_first = is_model("ET3700") || is_model("ET14100");
    info_.pitch_factor = 1;
    std::memset(info_.color_offset, 0, sizeof(info_.color_offset));
    rc = apply_head_layout();
    if (rc != QF_OK)
        return rc;

    if (info_.dtf_mode) {
        for (int c = 0; c < info_.num_channels; c++) {
            const channelinfo &ch = channel_set.channel[c];
            // Colour ids index the offset arrays, so larger ids are skipped.
            if (ch.id >= QF_EPSON_COLOR_IDS)
                continue;
            info_.dtf_offset[ch.id] = 0;
            if (!info_.nonstandard_layout)
                info_.color_offset[ch.id] = 0;
            // Channels whose dtf flag differs from dtf_on_top move to the second half of the
            // column. With 180 nozzles and pitch factor 1, they take rows 90 to 179 and the others
            // keep 0 to 89.
            if (ch.dtf != p.dtf_on_top) {
                info_.color_offset[ch.id] =
                    (int16_t)(info_.color_offset[ch.id] + info_.pitch_factor * info_.dtf_nozzle_offset);
                info_.dtf_offset[ch.id] = info_.dtf_nozzle_offset;
            }
        }
        // Set only after the loop, which still needs the old value to tell whether the colour
        // offsets came from a layout.
        info_.nonstandard_layout = 1;
        info_.color_max_offset =
            (int16_t)(info_.color_max_offset + info_.pitch_factor * info_.dtf_nozzle_offset);
        log_setup("dtf_mode dtf_nozzle_offset=%d head_simple.nozzles_per_color=%d",
                  info_.dtf_nozzle_offset, head_simple_.nozzles_per_color);
    }
    if (info_.nonstandard_layout) {
        // Moves the table rows by the final colour offsets, and y_cover grows by the largest one
        // so that it still spans all shifted rows: 90 nozzles with an offset of 90 cover 180.
        for (int i = 0; i < head_.total_nozzles; i++)
            if (nozzle_[i].color < QF_EPSON_COLOR_IDS)
                nozzle_[i].row = (uint16_t)(nozzle_[i].row + info_.color_offset[nozzle_[i].color]);
        head_.y_cover = (uint16_t)(head_.y_cover + info_.color_max_offset);
        log_setup("color_interleave head.y_cover=%d epson_info.color_max_offset=%d", head_.y_cover,
                  info_.color_max_offset);
    }
    setup_units();
    // The integer divisions in setup_units give 0 for a resolution finer than the chosen unit,
    // such as 2880 without feature bit 0x4 or 0x20 (720 / 2880). setup_margins divides by this
    // value, so the page is refused first.
    if (info_.y_pixel_units == 0) {
        g_os->printerror("epson::setup_printer_info: vertical resolution %d has no raster unit",
                         p.printer_dpi_y);
        return QF_FAILED;
    }
    rc = setup_margins();
    if (rc != QF_OK)
        return rc;
    g_os->printlog("epson_info.top_feed=%d epson_info.top_margin=%d epson_info.bottom_margin=%d "
                   "epson_info.unit_y=%d epson_info.y_pixel_units=%d",
                   info_.top_feed, info_.top_margin, info_.bottom_margin, info_.unit_y,
                   info_.y_pixel_units);
    g_os->printlog("esc(C %x esc(c %x %x", info_.page_length_units, info_.top_margin,
                   info_.bottom_margin);
    return QF_OK;
}

// Chooses the units per inch for positions and how many vertical units one raster row takes. Where
// rows are finer than the unit, y_pixel_units stays 1 and y_double marks two rows per unit.
void epson_class::setup_units()
{
    const int X = page_info.printer_dpi_x, Y = page_info.printer_dpi_y;
    const int f4 = (info_.feature_set & 0x4) != 0, f20 = (info_.feature_set & 0x20) != 0;
    // Separates the 300/600/1200 family from the 360/720/1440 one: 600 divides by 150, 720 leaves
    // 120. One matching axis is enough.
    info_.res150 = (uint16_t)(X % 150 == 0 || Y % 150 == 0);
    info_.escpr_resolution = 0;
    // Above level 21 the units are simply the resolution, one per row, and none of the choices
    // below apply.
    info_.escpr = info_.command_level > 21;
    info_.escpr_bytes_per_pixel = 3;
    info_.y_double = 0;
    if (info_.escpr) {
        info_.unit_x = (uint16_t)X;
        info_.unit_y = (uint16_t)Y;
        info_.y_pixel_units = 1;
        info_.escpr_resolution = X == 600 ? 3 : X == 720 ? 1 : X == 300 ? 2 : 0;
        return;
    }
    // The 1200 family uses at least 1200 units; the other uses 720, 1440 or the resolution itself
    // from 2880 up. 1440 x 1440 with feature bit 0x4 is raised to 2880.
    if (info_.res150)
        info_.unit_x = (uint16_t)(X >= 2400 ? X : 1200);
    else if (X >= 2880)
        info_.unit_x = (uint16_t)X;
    else if (X != 1440)
        info_.unit_x = 720;
    else
        info_.unit_x = (uint16_t)(X == 1440 && Y == 1440 && f4 ? 2880 : 1440);
    // Tested before the 150 family, which 2400 also belongs to: 1200 / 2400 would give 0 there.
    if (Y == 2400) {
        info_.unit_y = 1200;
        info_.y_pixel_units = 1;
        info_.y_double = 1;
    } else if (info_.res150) {
        info_.unit_y = 1200;
        // 300 dpi gives 4 units per row, 600 gives 2.
        info_.y_pixel_units = (uint16_t)(1200 / Y);
    } else if (Y == 1440) {
        if (f4) {
            info_.unit_y = 1440;
            info_.y_pixel_units = 1;
        } else {
            info_.unit_y = 720;
            info_.y_pixel_units = 1;
            info_.y_double = 1;
        }
    } else if (Y == 2880 && (f20 || f4)) {
        // Bit 0x20 wins over 0x4: it allows true 2880 units, while 0x4 alone gives 1440 units with
        // two rows each.
        info_.unit_y = (uint16_t)(f20 ? 2880 : 1440);
        info_.y_pixel_units = 1;
        info_.y_double = (uint16_t)!f20;
    } else {
        info_.unit_y = 720;
        info_.y_pixel_units = (uint16_t)(720 / Y);
    }
}

// Works out page size, margins and top feed in the units from setup_units, then adjusts them for
// feed mode 2 and borderless pages. Margins are in vertical units, but top_feed, printable_lines
// and max_height are in raster rows.
int epson_class::setup_margins()
{
    const pageinfo &p = page_info;
    const int Y = p.printer_dpi_y;
    const int uy = info_.unit_y, ux = info_.unit_x;
    // Units become rows by dividing by ypu and multiplying by twice: 72 units of 720 are 36 rows
    // at 360 dpi, and 144 rows at 1440 dpi with y_double.
    const int ypu = info_.y_pixel_units, twice = info_.y_double ? 2 : 1;
    info_.page_width_units = scale(p.width, uy);
    info_.page_length_units = scale(p.height, uy);
    // A nonzero driver_param[2] is an upward offset and replaces driver_param[1]: 50 there gives
    // -50.
    int64_t t = doc_info.driver_param[2] ? -(int64_t)doc_info.driver_param[2]
                                         : (int64_t)doc_info.driver_param[1];
    if (info_.dtf_mode) {
        // Uses the full column from the cartridge, not the halved count: 180 nozzles at a spacing
        // of 180 reach 1000/1000 inch, so t becomes at most -1000.
        int64_t d = -((int64_t)p.cartridge_param[0] * 1000 / head_simple_.color_spacing);
        if (d < t)
            t = d;
    }
    if (info_.remote_value3 == 513 && is_model_in(no_top_offset_models))
        t = 0;
    info_.escpr_x = info_.escpr_y = 0;
    info_.top_offset = scale(t, uy);
    info_.top_margin = info_.top_margin_cmd = scale(p.min_margin_top, uy);
    info_.left_margin = scale(p.min_margin_left, ux);
    int64_t b = p.min_margin_bottom;
    if (info_.duplex_flag && info_.page_count % 2 == 0) {
        info_.no_builddown = 0;
        if (is_model("B510") || is_model("WFC5890"))
            b = p.margin_bottom2;
    }
    info_.printable_lines = (int32_t)(((int64_t)p.height - p.min_margin_top - b) * Y / 1000);
    // A position from the top of the page, not a distance from its bottom: 11000 high with a
    // margin of 125 at 720 units gives 7920 - 90 = 7830.
    info_.bottom_margin = info_.page_length_units - scale(b, uy);
    info_.top_feed = 0;
    const int feed2 = p.feed_param[0] == 2;
    // Moves the gap between top offset and top margin out of the margin and into rows of feed.
    // With a margin of 90, offset 0 and 2 units per row, top_feed is 45 and top_margin 0.
    if (info_.weave_mode >= 16 && !(feed2 && !is_model("T3100"))) {
        info_.top_feed = (info_.top_margin - info_.top_offset) / ypu * twice;
        info_.top_margin = info_.top_offset;
    }
    info_.max_height = info_.top_feed + info_.printable_lines;
    info_.borderless_page = info_.borderless_bottom = info_.feed_mode2 = info_.extra_inch = 0;
    info_.feed_mode_value = 0;
    info_.top_nozzles_first = info_.top_nozzles_last = 0;
    info_.bottom_nozzles_first = info_.bottom_nozzles_last = 0;
    if (feed2) {
        info_.feed_mode2 = 1;
        info_.feed_mode_value = (uint16_t)p.feed_param[1];
        if (p.margin_left == 0 && p.margin_right == 0) {
            info_.bottom_margin -= info_.top_margin;
            info_.borderless_bottom = 1;
        }
        if (p.feed_param[3] == 1) {
            info_.extra_inch = 1;
            // Replaces the feed with the height of the colour offset in rows: 90 at a spacing of
            // 180 is half an inch, 360 rows at 720 dpi. max_height must then be recomputed, and
            // adding uy lengthens the page by one inch.
            info_.top_feed = (int32_t)((int64_t)info_.color_max_offset * Y / head_simple_.color_spacing);
            info_.max_height = info_.top_feed + info_.printable_lines;
            info_.page_length_units += uy;
            info_.bottom_margin += uy;
        }
        // Only ESC/P-R pages go on to the borderless adjustments in feed mode 2.
        if (!info_.escpr)
            return QF_OK;
    }
    if (p.margin_left || p.margin_right || p.margin_top || p.margin_bottom)
        return QF_OK;
    // a borderless page
    info_.borderless_page = info_.borderless_bottom = 1;
    // Places the edge 100/1000 inch outside the paper. Division truncates toward zero, so a
    // negative value rounds by subtracting 500: -72500 / 1000 = -72 at 720 units.
    info_.left_margin = (ux * -100 - 500) / 1000;
    info_.top_margin_cmd = (uy * -100 - 500) / 1000;
    // Turns 1/1000 inch into raster rows: s(200) at 720 units and 2 units per row is 144 / 2 = 72.
    auto s = [&](int n) { return scale(n, uy) / ypu * twice; };
    const int bit2 = (info_.model_flags & 0x2) != 0;
    if (!info_.color_interleave) {
        if (info_.top_offset < 0) {
            info_.top_feed -= is_model("D700") ? s(100) : bit2 ? s(100) : s(200);
            info_.bottom_margin -= info_.top_margin;
        } else if (!bit2 && !is_model("PRO3800")) {
            if (info_.weave_mode < 16) {
                info_.top_feed = -scale(200, uy) / ypu * twice;
            } else {
                // The raster begins with the top overprint: its first line lies that far
                // above the paper's edge, as on the models below.
                info_.top_feed = 0;
                info_.top_margin = (uy * -100 - 500) / 1000;
                // Subtracting the negative margin moves the bottom limit down: a top margin of -72
                // adds 72 units.
                info_.bottom_margin -= info_.top_margin;
            }
        } else {
            info_.top_feed = 0;
            info_.top_margin = (uy * -100 - 500) / 1000;
            info_.bottom_margin -= info_.top_margin;
        }
    } else {
        if (is_model("B1100"))
            info_.top_feed -= s(50);
        else if (is_model_in(interleave_short_top))
            info_.top_feed -= s(100);
        else
            info_.top_feed += s(200);
        // Recomputed because top_feed has just changed, with a further 250/1000 inch of rows.
        info_.max_height = info_.top_feed + info_.printable_lines + s(250);
    }
    if (is_model("D700")) {
        info_.page_length_units -= scale(200, uy);
        info_.page_width_units -= scale(100, uy);
    } else {
        // In this case the page length stays untrimmed and the top margin command is 0, but the
        // width is still reduced below.
        if (feed2 && info_.escpr) {
            info_.escpr_paper = 99;
            info_.top_margin_cmd = 0;
        } else {
            info_.page_length_units -= scale(300, uy);
        }
        info_.page_width_units -= scale(200, uy);
    }
    // Reached only by borderless pages; the earlier returns leave the nozzle ranges at the zeros
    // set above.
    borderless_ranges();
    return QF_OK;
}
