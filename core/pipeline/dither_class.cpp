// The ditherer's object, page set-up and line flow: channel records, buffers, the colour
// channels at half resolution and the choice between error diffusion and ordered dither.
#include "pipeline/dither_class.h"

#include <cstring>
#include <new>

#include "support/fork_join_pool.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"
#include "system/worker_threads.h"

// Null pointers and empty blocks are what end_page takes for "nothing to free". It runs at the
// start of begin_page and in the destructor, so it must also work on an object that never had a
// page.
dither_class::dither_class()
{
    std::memset(&out_, 0, sizeof(out_));
    input_ = nullptr;
    black_ = colour_ = prev_black_ = prev_colour_ = span{0, 0};
    pattern_ = nullptr;
    pattern_raw_ = nullptr;
    pattern_offset_ = pattern_width_ = pattern_capacity_ = 0;
    std::memset(bitmap_mask_, 0, sizeof(bitmap_mask_));
    line_phase_ = 0;
    left_offset_ = width_ = error_line_size_ = 0;
    numchannels_ = 0;
    std::memset(&info_, 0, sizeof(info_));
    std::memset(&method_, 0, sizeof(method_));
    for (int c = 0; c < QF_MAX_INK_CHANNELS; c++) {
        expand_[c] = nullptr;
        baselevelrest_[c] = nullptr;
        nextlevel_[c] = nullptr;
        diff_[c] = nullptr;
        levelnum_[c] = nullptr;
        alt_levelnum_[c] = nullptr;
        for (int l = 0; l < 3; l++)
            error_[c][l] = nullptr;
        for (int p = 0; p < 8; p++)
            out_block_[c][p] = aligned_block{nullptr, nullptr};
        triangle_[c] = 0;
        triangle_up_[c] = 1;
    }
    dir_black_ = dir_colour_ = 0;
    table_switch_ = 0;
    for (auto &b : temp_block_)
        b = aligned_block{nullptr, nullptr};
    temp_plane_ = temp_plane_2_ = temp_plane_3_ = nullptr;
    for (auto &b : code_block_)
        b = aligned_block{nullptr, nullptr};
    for (auto &l : code_line_)
        l = nullptr;
    lane_block_ = aligned_block{nullptr, nullptr};
    lane_codes_ = nullptr;
    lane_pair_ = nullptr;
    lane_line_block_ = aligned_block{nullptr, nullptr};
    lane_line_ = nullptr;
    lane_errors_current_ = channels_stale_ = 0;
    // The wide walk starts switched on; start_walk_pool still asks wide_walk_available before it
    // makes helpers for it.
    wide_walk_ = 1;
    halve_x_ = halve_y_ = parity_ = odd_start_ = 0;
    first_line_ = 1;
    skip_colours_ = 0;
    had_prev_ = 0;
    for (auto &b : interp_block_)
        b = aligned_block{nullptr, nullptr};
    interpolation_buffer_ = interpolation_buffer2_ = nullptr;
    steps_ = nullptr;
    steps_block_ = aligned_block{nullptr, nullptr};
    too_long_logged_ = 0;
    in_page_ = 0;
    random_ = 0;
    forecast_ = nullptr;
    walk_pool_ = nullptr;
    walk_helpers_wanted_ = walk_helpers_from_job;
    walk_pieces_ = 1;
    walk_block_ = aligned_block{nullptr, nullptr};
    piece_codes_ = piece_marks_ = piece_starts_ = piece_from_start_ = nullptr;
    piece_mark_count_ = 0;
    run_in_scratch_ = lane_line_next_ = nullptr;
    run_in_ = run_in_pixels;
    walks_repeated_ = 0;
}

dither_class::~dither_class()
{
    // end_page frees the page's buffers but leaves the helper threads running for the next page,
    // so the destructor has to end the pool itself.
    end_page();
    end_walk_pool();
}

int dither_class::walk_helpers_for(int threads)
{
    // None below four threads (two or three are busy with the bands and the walk as one
    // walk). A helper more costs its run-in forecasts and its waits between the lines: below
    // eight threads a second one, below ten a third, takes more of the processors the bands
    // need than it saves the walk.
    static const struct {
        int threads;
        int helpers;
    } steps[] = {{4, 1}, {8, 2}, {10, 3}};
    // The last step reached wins, so the table must stay in ascending order of threads: 9 threads
    // pass the steps for 4 and 8 and get 2 helpers, 3 threads pass none and get 0.
    int helpers = 0;
    for (const auto &step : steps)
        if (threads >= step.threads)
            helpers = step.helpers;
    return helpers;
}

// Called by begin_page once error_line_size_ is known, as the buffer sizes follow from it. Going
// without helpers is a normal result, QF_OK with walk_pieces_ at 1; only a failed allocation of
// walk_block_ is reported as an error.
int dither_class::start_walk_pool()
{
    // A wanted count other than walk_helpers_from_job overrides the thread table, 0 included,
    // which then ends a pool left from an earlier page.
    const int helpers = walk_helpers_wanted_ != walk_helpers_from_job
                            ? walk_helpers_wanted_
                            : walk_helpers_for(worker_thread_count());
    walk_pieces_ = 1;
    walks_repeated_ = 0;
    if (helpers <= 0 || !wide_walk_available()) {
        end_walk_pool();
        return QF_OK;
    }
    // A pool that already has the right number of helpers is kept from page to page; one with
    // another number is ended here so that the next statement makes a new one.
    if (walk_pool_ && walk_pool_->helpers() != helpers)
        end_walk_pool();
    if (!walk_pool_ && (walk_pool_ = new (std::nothrow) fork_join_pool()) != nullptr)
        walk_pool_->start(helpers);
    // without helpers the line is walked as one
    if (!walk_pool_ || walk_pool_->helpers() < 1) {
        end_walk_pool();
        return QF_OK;
    }
    // The calling thread walks a piece too, hence one more than the helpers. The count comes from
    // the pool itself and not from the number asked for.
    const int pieces = walk_pool_->helpers() + 1;
    // Sizes for one piece: 512 pixels of eight one-byte codes make 4096 bytes, and the run-in
    // takes 514 * 16 = 8224 bytes, rounded up to 8256. Both are multiples of 64, as are the 128
    // bytes of a walk state, so each part cut from the block below starts on a 64-byte boundary.
    const uint32_t codes = lane_chunk * 8;
    const uint32_t run_in = run_in_bytes;
    // For a width of 1000 the error line has 2016 bytes, thus 1008 entries, and the mark count
    // below becomes 1008 / 512 + 2 = 3.
    const uint32_t entries = (uint32_t)error_line_size_ / (uint32_t)sizeof(int16_t);
    const uint32_t line = entries * 8 * (uint32_t)sizeof(int16_t);
    // a piece of the widest line covers its chunks, the first and last maybe in part
    const int mark_count = (int)(entries / lane_chunk) + 2;
    const uint32_t marks = (uint32_t)mark_count * lane_state_bytes;
    // Two bytes a piece, one for each direction, rounded up to 64 so that the error line behind
    // them stays aligned: 4 pieces need 8 bytes and take 64.
    const uint32_t choices = ((uint32_t)pieces * 2 + 63) & ~63u;
    if (alloc_block(walk_block_,
                    (uint32_t)pieces * (codes + run_in + marks + 2 * lane_state_bytes) + choices +
                        line,
                    "dither_c::begin_p(walk_pieces)") != QF_OK)
        return QF_NO_MEMORY;
    // The parts are cut off in a fixed order: codes, run-ins, marks, start states, choices, error
    // line. A part added or resized here must change in the allocation's sum as well, or the last
    // part runs past the block.
    uint8_t *p = walk_block_.data;
    piece_codes_ = p;
    p += (size_t)pieces * codes;
    run_in_scratch_ = reinterpret_cast<int16_t *>(p);
    p += (size_t)pieces * run_in;
    piece_marks_ = p;
    piece_mark_count_ = mark_count;
    p += (size_t)pieces * marks;
    // no line walked yet: the run-ins start from rest
    piece_starts_ = p;
    std::memset(piece_starts_, 0, (size_t)pieces * 2 * lane_state_bytes);
    p += (size_t)pieces * 2 * lane_state_bytes;
    piece_from_start_ = p;
    std::memset(piece_from_start_, 0, choices);
    p += choices;
    // The pointer is moved to pixel 0, so the four lead entries are reached with negative indexes.
    // Four entries of eight 16-bit lanes are 64 bytes, which keeps pixel 0 aligned too.
    lane_line_next_ = reinterpret_cast<int16_t *>(p) + error_line_lead * 8;
    // Set last: while anything above fails, walk_pieces_ stays 1 and does not promise buffers that
    // were not made.
    walk_pieces_ = pieces;
    return QF_OK;
}

// Leaves walk_block_ alone, which belongs to the page and is freed by end_page. Without a pool the
// delete does nothing.
void dither_class::end_walk_pool()
{
    delete walk_pool_;
    walk_pool_ = nullptr;
    walk_pieces_ = 1;
}

// Asks for 64 bytes more than needed and rounds the address up to a multiple of 64, so size bytes
// still fit behind it: a raw address ending in 0x10 gives data ending in 0x40. The raw pointer is
// kept because it is the one to free. A block still held in b would be lost, so it must be empty
// on entry.
int dither_class::alloc_block(aligned_block &b, uint32_t size, const char *owner)
{
    b.raw = g_support->memalloc(size + 64, owner);
    if (!b.raw) {
        b.data = nullptr;
        return QF_NO_MEMORY;
    }
    uintptr_t p = reinterpret_cast<uintptr_t>(b.raw);
    b.data = reinterpret_cast<uint8_t *>((p + 63) & ~(uintptr_t)63);
    return QF_OK;
}

// Both pointers are cleared, so freeing the same block twice, or one never allocated, does
// nothing.
void dither_class::free_block(aligned_block &b)
{
    if (b.raw)
        g_support->memfree(b.raw);
    b.raw = nullptr;
    b.data = nullptr;
}

// Must come before begin_page, which sizes its buffers by the channel count and builds its tables
// after the levels were adjusted here.
int dither_class::set_channelinfo(const channelset *channels, int min_drop_size)
{
    info_.numchannels = channels->numchannels;
    info_.orgchannels = channels->orgchannels;
    info_.spare = 0;
    std::memcpy(info_.channel, channels->channel, sizeof(info_.channel));
    // The working count is cut to the size of the per-channel arrays, while info_.numchannels
    // keeps the number it was given.
    numchannels_ = info_.numchannels > QF_MAX_INK_CHANNELS ? QF_MAX_INK_CHANNELS
                                                            : info_.numchannels;
    if (min_drop_size > 1) {
        g_os->printlog("dither_class::set_channelinfo: min ink drop size = %d", min_drop_size);
        for (int c = 0; c < numchannels_; c++) {
            channelinfo &ch = info_.channel[c];
            int levels = ch.levels;
            int remove;
            // With 4 levels and a minimum of 2, one level is removed and 3 remain. With a minimum
            // of 3, the second branch removes two, leaving nothing printed and the largest drop. A
            // channel of two levels has a single drop and is left as it is.
            if (min_drop_size < levels - 1)
                remove = min_drop_size - 1;
            else if (levels >= 3)
                remove = levels - 2;
            else
                continue;
            g_os->printlog("adjusting channel %d from %d to %d levels", c, levels,
                           levels - remove);
            // Level 0 stays in place. Each entry is read from a higher index than it is written
            // to, so copying upwards within the same arrays loses nothing.
            for (int k = 1; k <= levels - remove - 1; k++) {
                channel_drop_size(ch, k) = channel_drop_size(ch, k + remove);
                ch.level_value[k] = ch.level_value[k + remove];
            }
            ch.levels = (uint8_t)(levels - remove);
        }
    }
    out_.count = (uint16_t)numchannels_;
    out_.header[0] = out_.header[1] = out_.header[2] = 0;
    for (int c = 0; c < numchannels_; c++)
        out_.channel[c].info = info_.channel[c];
    return QF_OK;
}

int dither_class::set_dithermethod(const dither_method *method)
{
    method_ = *method;
    // Only an exact half switches halving on: colour 600 with dither 1200 does, 600 with 600 or
    // 300 with 1200 does not. begin_page allocates the interpolation buffers by these switches, so
    // the method has to be set before the page begins.
    halve_x_ = method_.color_dpi_x * 2 == method_.dither_dpi_x;
    halve_y_ = method_.color_dpi_y * 2 == method_.dither_dpi_y;
    return QF_OK;
}

// Gives a channel either one buffer in data or one for each plane in plane_data, and the unused
// form is left null. A width of 1001 at 2 bits takes 126 * 2 = 252 bytes. On failure the blocks
// already made stay in place for begin_page to free through end_page.
int dither_class::alloc_d()
{
    int bytes = ((width_ + 7) >> 3);
    for (int c = 0; c < numchannels_; c++) {
        const channelinfo &ch = info_.channel[c];
        uint32_t size = (uint32_t)bytes * (ch.bits ? ch.bits : 1);
        channelline &l = out_.channel[c];
        if (ch.planes > 1) {
            // A channel has eight output blocks, so planes beyond the eighth get no buffer;
            // finish_channel applies the same limit.
            int planes = ch.planes > 8 ? 8 : ch.planes;
            for (int p = 0; p < planes; p++) {
                if (alloc_block(out_block_[c][p], size + 8,
                                "dither_c::alloc_d(dither_channels_planes)"))
                    return QF_NO_MEMORY;
                l.plane_data[p] = out_block_[c][p].data;
                l.plane_len[p] = size;
            }
            l.data = nullptr;
            l.len = 0;
        } else {
            if (alloc_block(out_block_[c][0], size + 8, "dither_c::alloc_d(dither_channels)"))
                return QF_NO_MEMORY;
            l.data = out_block_[c][0].data;
            l.len = size;
        }
    }
    return QF_OK;
}

// Expects the channel set and the method to be set. Every allocation is tried only while failed is
// 0, and a failure at any point goes through end_page, so the object is left without a page
// instead of with half of one.
int dither_class::begin_page(int left_offset, int width)
{
    end_page();
    if (width < 0)
        width = 0;
    left_offset_ = left_offset;
    width_ = width;
    // In bytes: a width of 1000 gives 2016, which is 1008 entries of 16 bits, four before pixel 0
    // and four after the last pixel.
    error_line_size_ = 2 * width + error_line_extra;
    int n = numchannels_;
    int failed = 0;
    for (int c = 0; c < n && !failed; c++) {
        // error lines without alignment slack: the allocator's guard zones sit right
        // against both ends, so a step outside the line shows at its release
        for (int l = 0; l < 3 && !failed; l++) {
            error_[c][l] = static_cast<int16_t *>(
                g_support->memalloc((uint32_t)error_line_size_, "dither_c::begin_p(dither_buffer)"));
            failed = !error_[c][l];
        }
        if (failed)
            break;
        // 1024 bytes hold 256 entries of 32 bits and 8192 hold 2048; nextlevel_ has 2048 entries
        // of one byte.
        diff_[c] = static_cast<uint32_t *>(g_support->memalloc(1024, "dither_c::begin_p(diff_table)"));
        levelnum_[c] = static_cast<uint32_t *>(
            g_support->memalloc(8192, "dither_c::begin_p(levelnum_table)"));
        alt_levelnum_[c] = static_cast<uint32_t *>(
            g_support->memalloc(8192, "dither_c::begin_p(levelnum_table)"));
        baselevelrest_[c] = static_cast<uint32_t *>(
            g_support->memalloc(8192, "dither_c::begin_p(baselevelrest_table)"));
        nextlevel_[c] = static_cast<uint8_t *>(
            g_support->memalloc(2048, "dither_c::begin_p(nextlevel_table)"));
        failed = !diff_[c] || !levelnum_[c] || !alt_levelnum_[c] || !baselevelrest_[c] ||
                 !nextlevel_[c];
    }
    // One 16-bit value for each channel of each pixel: 1000 pixels of 4 channels take 8000 bytes.
    // Without channels the size is worked out as for one.
    uint32_t interp = (uint32_t)width * 2 * (uint32_t)(n ? n : 1);
    if (!failed && halve_x_)
        failed = alloc_block(interp_block_[0], interp, "dither_c::begin_p(interpolation_buffer)");
    if (!failed && halve_y_) {
        // the vertical path also averages into the first buffer
        if (!interp_block_[0].raw)
            failed = alloc_block(interp_block_[0], interp,
                                 "dither_c::begin_p(interpolation_buffer)");
        if (!failed)
            failed = alloc_block(interp_block_[1], interp,
                                 "dither_c::begin_p(interpolation_buffer2)");
    }
    interpolation_buffer_ = reinterpret_cast<uint16_t *>(interp_block_[0].data);
    interpolation_buffer2_ = reinterpret_cast<uint16_t *>(interp_block_[1].data);
    if (!failed)
        failed = alloc_d() != QF_OK;
    if (!failed)
        failed = alloc_block(steps_block_, (uint32_t)(sizeof(level_steps) * 2 * (n ? n : 1)),
                             "dither_c::begin_p(level_steps)");
    // steps() picks entry 2 * ch + table_switch_, so channel 3 owns entries 6 and 7.
    steps_ = reinterpret_cast<level_steps *>(steps_block_.data);
    for (int c = 0; c < n && !failed; c++) {
        expand_[c] = static_cast<uint32_t *>(
            g_support->memalloc(1024, "dither_c::begin_p(fastdither_expand)"));
        failed = !expand_[c];
    }
    static const char *const temp_names[3] = {"dither_c::begin_p(temp_plane)",
                                               "dither_c::begin_p(temp_plane_2)",
                                               "dither_c::begin_p(temp_plane_3)"};
    for (int t = 0; t < 3 && !failed; t++)
        failed = alloc_block(temp_block_[t], (uint32_t)width + 1 + 8, temp_names[t]);
    temp_plane_ = temp_block_[0].data;
    temp_plane_2_ = temp_block_[1].data;
    temp_plane_3_ = temp_block_[2].data;
    for (int t = 0; t < 4 && !failed; t++)
        failed = alloc_block(code_block_[t], (uint32_t)width + 8, "dither_c::begin_p(code_line)");
    for (int t = 0; t < 4; t++)
        code_line_[t] = code_block_[t].data;
    if (!failed)
        failed = alloc_block(lane_block_, lane_chunk * 8 + lane_chunk * (uint32_t)sizeof(int32_t),
                             "dither_c::begin_p(lane_buffers)");
    if (!failed) {
        lane_codes_ = lane_block_.data;
        // The pair sums follow the 4096 bytes of codes, which keeps them on a 64-byte boundary.
        lane_pair_ = reinterpret_cast<int32_t *>(lane_codes_ + lane_chunk * 8);
    }
    // the entries of an error line, eight lanes each
    const uint32_t entries = (uint32_t)error_line_size_ / (uint32_t)sizeof(int16_t);
    if (!failed)
        failed = alloc_block(lane_line_block_, entries * 8 * (uint32_t)sizeof(int16_t),
                             "dither_c::begin_p(lane_error_line)");
    if (!failed)
        lane_line_ = reinterpret_cast<int16_t *>(lane_line_block_.data) + error_line_lead * 8;
    lane_errors_current_ = channels_stale_ = 0;
    if (!failed)
        failed = start_walk_pool() != QF_OK;
    if (failed) {
        end_page();
        return QF_NO_MEMORY;
    }
    // The line state starts afresh with each page, but random_ is left out on purpose of this
    // list's effect: the noise goes on from where the last page stopped.
    line_phase_ = 0;
    dir_black_ = dir_colour_ = 0;
    parity_ = 0;
    prev_black_ = prev_colour_ = span{0, 0};
    had_prev_ = 0;
    first_line_ = 1;
    too_long_logged_ = 0;
    for (int c = 0; c < n; c++) {
        // Gives channels 0 to 11 different starting values within 1 to 13: 1, 3, 5, 7, 9, 11, 13
        // for the first seven, then 2, 4, 6, 8, 10.
        triangle_[c] = (2 * c) % 13 + 1;
        triangle_up_[c] = 1;
    }
    build_tables();
    for (int c = 0; c < n; c++)
        out_.channel[c].info = info_.channel[c];
    // Set only when buffers and tables are ready; until then dither_line returns without touching
    // them.
    in_page_ = 1;
    return QF_OK;
}

// May be called at any time and more than once, as each pointer is cleared after its memory is
// freed. The channel records, the method and the walk pool outlast it.
void dither_class::end_page()
{
    for (int c = 0; c < QF_MAX_INK_CHANNELS; c++) {
        for (int p = 0; p < 8; p++) {
            free_block(out_block_[c][p]);
            out_.channel[c].plane_data[p] = nullptr;
            out_.channel[c].plane_len[p] = 0;
        }
        out_.channel[c].data = nullptr;
        out_.channel[c].len = 0;
        for (int l = 0; l < 3; l++) {
            if (error_[c][l])
                g_support->memfree(error_[c][l]);
            error_[c][l] = nullptr;
        }
        uint32_t **tables[5] = {&diff_[c], &levelnum_[c], &alt_levelnum_[c], &baselevelrest_[c],
                                &expand_[c]};
        for (uint32_t **t : tables) {
            if (*t)
                g_support->memfree(*t);
            *t = nullptr;
        }
        if (nextlevel_[c])
            g_support->memfree(nextlevel_[c]);
        nextlevel_[c] = nullptr;
    }
    // begin_page comes through here first, so an ordered pattern has to be installed after
    // begin_page; one installed earlier is gone.
    if (pattern_raw_)
        g_support->memfree(pattern_raw_);
    pattern_raw_ = nullptr;
    pattern_ = nullptr;
    pattern_width_ = pattern_capacity_ = 0;
    for (auto &b : temp_block_)
        free_block(b);
    temp_plane_ = temp_plane_2_ = temp_plane_3_ = nullptr;
    for (auto &b : code_block_)
        free_block(b);
    for (auto &l : code_line_)
        l = nullptr;
    free_block(lane_block_);
    lane_codes_ = nullptr;
    lane_pair_ = nullptr;
    free_block(lane_line_block_);
    lane_line_ = nullptr;
    lane_errors_current_ = channels_stale_ = 0;
    free_block(walk_block_);
    piece_codes_ = piece_marks_ = piece_starts_ = piece_from_start_ = nullptr;
    piece_mark_count_ = 0;
    run_in_scratch_ = lane_line_next_ = nullptr;
    walk_pieces_ = 1;
    for (auto &b : interp_block_)
        free_block(b);
    interpolation_buffer_ = interpolation_buffer2_ = nullptr;
    free_block(steps_block_);
    steps_ = nullptr;
    in_page_ = 0;
}

void dither_class::clip_line(int *count, int *start, const char *message)
{
    if (*count < 0)
        *count = 0;
    // A start outside the line empties it and is moved to the nearer edge, and the pixels that
    // would reach inside are not kept: start -5 with count 20 becomes start 0, count 0.
    if (*start < 0 || *start > width_) {
        *start = *start < 0 ? 0 : width_;
        *count = 0;
    } else if (*start + *count <= width_) {
        return;
    }
    // With a width of 1000, start 900 and count 200 are cut to a count of 100.
    if (*start + *count > width_)
        *count = width_ - *start;
    // logged once per page: a page loop that keeps sending over-long lines repeats it per line
    if (!too_long_logged_)
        g_os->printerror(message);
    too_long_logged_ = 1;
}

// Colour geometry at half the horizontal resolution.
void dither_class::halve_colour_span()
{
    // Pixels 5 to 8 (start 5, count 4) become colour pixels 2 to 4: start 2, count (1 + 4 + 1) >>
    // 1 = 3. The lost low bit of the start is kept in odd_start_, from which average_horizontally
    // finds pixel 5 again.
    odd_start_ = colour_.start & 1;
    int start = colour_.start;
    colour_.start = start >> 1;
    colour_.count = ((start & 1) + colour_.count + 1) >> 1;
}

// Averages each colour channel's pixel pairs of the interpolation buffer, written compactly
// at the colour positions (the black channel keeps its full resolution).
void dither_class::average_horizontally()
{
    // Works in place: the target index is never above the source index, so no pixel is overwritten
    // before it was read.
    const int n = numchannels_;
    if (colour_.count <= 0)
        return;
    // the source span of the colours is the (widened) black span before halving
    const int start = 2 * colour_.start + odd_start_, end = black_.start + black_.count;
    uint16_t *buf = interpolation_buffer_;
    for (int c = 0; c < n; c++) {
        if (info_.channel[c].id == 4)
            continue;
        int x = start, ci = colour_.start;
        uint16_t *p = buf + c;
        // The left partner of an odd first pixel lies outside the span and counts as no ink, so
        // the pixel's value is halved with rounding. For pixels 5 to 8, pixel 5 goes alone, 6 and
        // 7 together, and 8 alone in the last step.
        if (x & 1) {
            p[ci * n] = (uint16_t)((p[x * n] + 1) >> 1);
            x++;
            ci++;
        }
        for (; x + 1 < end; x += 2, ci++)
            p[ci * n] = (uint16_t)((p[x * n] + p[(x + 1) * n] + 1) >> 1);
        if (x < end)
            p[ci * n] = (uint16_t)((p[x * n] + 1) >> 1);
    }
}

// Chooses what the walks read as input_ and settles the black and colour spans. With vertical
// halving, lines work in pairs by parity_: the first is stored and prints without colours, the
// second prints the colours of both averaged. Needs black_ and colour_ set to the clipped span.
void dither_class::prepare_halving(const uint16_t *line)
{
    const int n = numchannels_;
    const size_t px = sizeof(uint16_t) * (size_t)n;
    if (halve_y_) {
        if (parity_) {
            if (first_line_)
                std::memset(interpolation_buffer2_, 0, px * (size_t)width_);
            // The whole width is cleared because the averaging may run over a wider span than this
            // line's, and pixels outside its own span must count as no ink.
            std::memset(interpolation_buffer_, 0, px * (size_t)width_);
            if (black_.count > 0)
                std::memcpy(interpolation_buffer_ + (size_t)black_.start * n,
                            line + (size_t)black_.start * n, px * (size_t)black_.count);
            // The span grows to cover both lines of the pair: 100 to 199 before and 150 to 299 now
            // give start 100, count 200. If this line is empty, the earlier line's span is taken
            // as it is.
            if (!first_line_ && prev_black_.count > 0) {
                int s = black_.start < prev_black_.start ? black_.start : prev_black_.start;
                int e1 = black_.start + black_.count, e2 = prev_black_.start + prev_black_.count;
                if (black_.count <= 0) {
                    s = prev_black_.start;
                    e1 = e2;
                }
                black_.start = s;
                black_.count = (e1 > e2 ? e1 : e2) - s;
            }
            colour_ = black_;
            int end = colour_.start + colour_.count;
            for (int x = colour_.start; x < end; x++) {
                uint16_t *a = interpolation_buffer_ + (size_t)x * n;
                const uint16_t *b = interpolation_buffer2_ + (size_t)x * n;
                for (int c = 0; c < n; c++)
                    if (info_.channel[c].id != 4)
                        a[c] = (uint16_t)((a[c] + b[c] + 1) >> 1);
            }
            // Horizontal halving has to come after the vertical one, since it packs the colours
            // together and they would no longer line up with the full-resolution pixels of the
            // second buffer.
            if (halve_x_) {
                halve_colour_span();
                average_horizontally();
            }
            input_ = interpolation_buffer_;
        } else {
            // The colours wait in the second buffer for the next line, while black is screened
            // now, straight from the caller's line.
            skip_colours_ = 1;
            std::memset(interpolation_buffer2_, 0, px * (size_t)width_);
            if (black_.count > 0)
                std::memcpy(interpolation_buffer2_ + (size_t)black_.start * n,
                            line + (size_t)black_.start * n, px * (size_t)black_.count);
            input_ = line;
        }
        return;
    }
    if (halve_x_) {
        // Copied first because the averaging writes into its own source, and the caller's line
        // must not change. The rest of the buffer needs no clearing here, as only pixels of the
        // span are read.
        if (black_.count > 0)
            std::memcpy(interpolation_buffer_ + (size_t)black_.start * n,
                        line + (size_t)black_.start * n, px * (size_t)black_.count);
        halve_colour_span();
        average_horizontally();
        input_ = interpolation_buffer_;
        return;
    }
    input_ = line;
}

// The result is the object's own record, overwritten by the next line, so it has to be used before
// the next call. Parity and the previous spans change only after the screening, which still needs
// the old ones.
ditheredline *dither_class::dither_line(const uint16_t *line, int count, int start)
{
    if (!in_page_)
        return &out_;
    clip_line(&count, &start, "dither_class::dither_line: line too long");
    odd_start_ = 0;
    skip_colours_ = 0;
    black_ = span{count, start};
    colour_ = black_;
    prepare_halving(line);
    if (method_.ordered)
        ordered_page_line();
    else
        diffuse_page_line();
    parity_ ^= 1;
    prev_black_ = black_;
    // When the colours were held back, prev_colour_ keeps the span of the last line that did
    // screen them.
    if (!skip_colours_)
        prev_colour_ = colour_;
    had_prev_ = 1;
    first_line_ = 0;
    return &out_;
}

// The parity changes as for a printed line, so the pairs of vertical halving stay in step with the
// page. With first_line_ set, a following second line of a pair is averaged with a blank one.
void dither_class::skip_line()
{
    parity_ ^= 1;
    prev_black_ = prev_colour_ = span{0, 0};
    had_prev_ = 0;
    first_line_ = 1;
}

void dither_class::clear_channel(int ch)
{
    channelline &l = out_.channel[ch];
    l.len = 0;
    for (int p = 0; p < 8; p++)
        l.plane_len[p] = 0;
}

// Codes for several planes go first to a temporary buffer that finish_channel splits. The second
// channel of a pair has its own, so that the two do not overwrite each other.
uint8_t *dither_class::channel_output(int ch, int pair_second)
{
    if (info_.channel[ch].planes > 1)
        return pair_second ? temp_plane_3_ : temp_plane_2_;
    return out_.channel[ch].data;
}

// Sets the lengths of a channel after its codes were written (b bits a pixel), splitting
// the chunky codes of a several-plane channel into its planes.
void dither_class::finish_channel(int ch, span g, const uint8_t *chunky, int b)
{
    channelline &l = out_.channel[ch];
    const channelinfo &info = info_.channel[ch];
    int end = g.start + g.count;
    // Lengths count from pixel 0 and not from the span's start: at 2 bits a span ending at pixel
    // 201 gives (402 + 7) >> 3 = 51 bytes.
    uint32_t bytes = (uint32_t)((b * end + 7) >> 3);
    if (info.planes > 1) {
        int planes = info.planes > 8 ? 8 : info.planes;
        // With as many code bits as planes, each plane takes one bit of the code; otherwise each
        // takes b / planes bits, such as 2 for a 4-bit code on 2 planes.
        if (b == planes)
            g_support->chunky2planar_1bit(planes, (int)bytes, chunky, l.plane_data);
        else
            g_support->chunky2planar(planes, b / planes, (int)bytes, chunky, l.plane_data);
        for (int p = 0; p < planes; p++)
            l.plane_len[p] = (uint32_t)((end + 7) >> 3);
        l.len = 0;
    } else {
        l.len = bytes;
    }
}

// Contone output of an 8-bit or 16-bit two-level channel; 1 when the channel is one.
int dither_class::contone_channel(int ch, span g)
{
    const channelinfo &info = info_.channel[ch];
    if (!is_contone(info))
        return 0;
    channelline &l = out_.channel[ch];
    const int n = numchannels_;
    const uint16_t *in = input_ + ch;
    int end = g.start + g.count;
    if (info.bits == 8) {
        uint8_t *out = l.data;
        // The output begins at pixel 0, so the pixels before the span are cleared, or they would
        // still show an earlier line. Dropping 7 bits then brings the 15-bit amounts to 8 bits:
        // 16384 becomes 128 and 32767 becomes 255.
        std::memset(out, 0, (size_t)g.start);
        for (int x = g.start; x < end; x++)
            out[x] = (uint8_t)(in[(size_t)x * n] >> 7);
        l.len = (uint32_t)end;
    } else {
        uint16_t *out = reinterpret_cast<uint16_t *>(l.data);
        std::memset(out, 0, (size_t)g.start * 2);
        // Doubling stretches the 15-bit amounts over 16 bits: 32767 becomes 65534.
        for (int x = g.start; x < end; x++)
            out[x] = (uint16_t)(in[(size_t)x * n] * 2);
        l.len = (uint32_t)end * 2;
    }
    return 1;
}
