// The ditherer of a job: turns converted lines of up to 12 ink channels into the dot codes of
// the dithered line, by error diffusion, an ordered threshold pattern or from one-bit lines.
#ifndef QF_PIPELINE_DITHER_CLASS_H
#define QF_PIPELINE_DITHER_CLASS_H

#include <cstdint>

#include "pipeline/job_records.h"
#include "support/newmem_class.h"

class fork_join_pool;

// How a page is screened: resolutions and the method switches.
struct dither_method {
    int32_t dither_dpi_x;
    int32_t dither_dpi_y;
    int32_t color_dpi_x;        // printer colour resolution: half the dither one halves colours
    int32_t color_dpi_y;
    int32_t ordered;            // 1: ordered dither from the installed pattern
    int32_t pair;               // 1: cyan and magenta diffused as a coupled pair
    int32_t spare[4];
};

// Page channel information: the channel set as the ditherer keeps it.
struct dither_channels {
    uint16_t numchannels;
    uint16_t orgchannels;
    uint16_t spare;
    channelinfo channel[QF_MAX_INK_CHANNELS];
};

class dither_class : public newmem_class {
public:
    // Bytes of each error line beyond two per pixel (guard entries on both sides).
    static const int error_line_extra = 16;
    // The error line entries in front of pixel 0.
    static const int error_line_lead = 4;

    dither_class();
    ~dither_class();

    // Copies the page's channel set, removes the smallest drop levels below min_drop_size
    // and hands the records to the dithered line; 0.
    int set_channelinfo(const channelset *channels, int min_drop_size);
    // Copies the screening method and sets the half-resolution switches; 0.
    int set_dithermethod(const dither_method *method);
    // Allocates the page's buffers for lines of width pixels and builds the tables; 0 or -4.
    int begin_page(int left_offset, int width);
    // Frees everything begin_page allocated and the ordered pattern.
    void end_page();

    // Screens one converted line (interleaved 15-bit ink amounts of every channel, pixel x
    // at line[x * channels]) over count pixels from start; the dithered line of the result.
    ditheredline *dither_line(const uint16_t *line, int count, int start);
    // An empty line: toggles the vertical parity and forgets the previous line's geometry.
    void skip_line();
    // Not 0: every positive ink prints the top level (the alternative level table).
    void set_table_switch(int value) { table_switch_ = value ? 1 : 0; }
    // Installs the ordered threshold pattern: width values of 0..maximum, used from position
    // (pixel + offset) modulo width; 0, -999 for a width of 0, -4 without memory.
    int set_regular_dither_info(const uint8_t *pattern, int width, int offset, int maximum);
    int set_regular_dither_info(const uint16_t *pattern, int width, int offset, int maximum);
    // Prints a one-bit line (pixel x at bit x, most significant bit first) into every channel
    // by its share of black; with invert set, clear bits are the dots.
    ditheredline *dither_bitmap_line(const uint8_t *bits, int count, int start, int invert);
    // Bi-level error diffusion of one channel at 1 bit per pixel with the smallest drop a.
    void diffuse_line_bilevel(int channel, int a);

    // Diagnostics: channel 0's diffusion shares and its level tables as text files; 0 or -5.
    int write_diff_table(const char *path) const;
    int write_level_tables(const char *path) const;

    // The dithered line of the last call.
    ditheredline *line() { return &out_; }
    // The page's channel records after the level adjustment.
    const dither_channels &channels() const { return info_; }
    // Table access for checks and the diagnostics (nullptr outside a page).
    const uint32_t *levelnum_table(int ch, int alternative) const
    {
        return alternative ? alt_levelnum_[ch] : levelnum_[ch];
    }
    const uint32_t *diff_table(int ch) const { return diff_[ch]; }
    const uint32_t *baselevelrest_table(int ch) const { return baselevelrest_[ch]; }
    const uint8_t *nextlevel_table(int ch) const { return nextlevel_[ch]; }
    const uint32_t *bitmap_masks(int ch) const { return bitmap_mask_[ch]; }
    // The channel's error line (from entry -error_line_lead), brought up to date first.
    const int16_t *error_line(int ch)
    {
        errors_to_channels();
        return error_[ch][0];
    }
    const uint16_t *pattern() const { return pattern_; }
    int pattern_capacity() const { return pattern_capacity_; }
    // The generator state of the diffusion's noise (runs on across lines and pages).
    uint32_t random_state() const { return random_; }
    void set_random_state(uint32_t state) { random_ = state; }
    int black_direction() const { return dir_black_; }
    int colour_direction() const { return dir_colour_; }
    // Whether this processor runs the wide walk (all channels of a line side by side); the
    // walk is used when available unless switched off here. Both walks print the same.
    static int wide_walk_available();
    void set_wide_walk(int on) { wide_walk_ = on ? 1 : 0; }
    // The wide walk's coupled-pair addends 0x7F00 - W * 127 of count ink pairs (v1, v2) with
    // the smaller of their pair weights w (count a multiple of 8); 0 without the wide walk.
    static int wide_pair_addends(const int32_t *v1, const int32_t *v2, const int32_t *w,
                                 int count, int32_t *out);

    // What the wide walk draws from the noise generator over a line depends on the line's
    // inks alone: worked out ahead, on another thread than the walk's, it leaves the walk
    // only the errors to carry. The noise of pixel start + i is at noise[8 * i] (a lane a
    // channel), the coupled pair's addends at sums[i].
    struct lane_forecast {
        const uint16_t *line;       // the line it was made for
        int start, count, dir, table_switch;
        uint32_t random_before;     // the generator state it starts from
        uint32_t random_after;      // and the state the line leaves
        uint32_t rnd[8];            // each lane's state at the line's start
        uint16_t *noise;            // nullptr: the walk draws the noise itself
        int32_t *sums;              // nullptr too: the walk works out the addends itself
    };
    // Bytes of noise and addends a forecast of count pixels needs, and of addends alone.
    static int64_t forecast_bytes(int count);
    static int64_t forecast_sums_bytes(int count);
    // Fills f but its noise and sums for the line as the wide walk takes it from generator
    // state r in direction dir: 1, or 0 when the walk would not take such a line. Then
    // draw_forecast fills the noise and sums (pointing into forecast_bytes(count) bytes); a
    // forecast with sums and no noise gets its sums here (forecast_sums_bytes(count)).
    // Both read only what the page's set-up left, so they may run beside the screening of
    // other lines. span_values: the line's values from pixel start on where the caller still
    // has them at hand (the same values; nullptr: they are read from line).
    int forecast_line(const uint16_t *line, int start, int count, int dir, int table_switch,
                      uint32_t r, lane_forecast *f, const uint16_t *span_values = nullptr) const;
    void draw_forecast(lane_forecast *f) const;
    // The forecast the next dither_line takes when it fits that line (nullptr: none).
    void set_forecast(const lane_forecast *f) { forecast_ = f; }

    // A line with a forecast is walked in pieces by this thread and helper threads at once:
    // each piece after the first starts from the state a short run-in over the pixels before
    // it leaves, and is walked again from the true state if that differs, so the dots are
    // those of one walk. The helpers of the pages begun from now on (0: one walk, as below
    // four threads); walk_helpers_from_job: as many as walk_helpers_for the job's threads.
    static const int walk_helpers_from_job = -1;
    void set_walk_helpers(int helpers) { walk_helpers_wanted_ = helpers; }
    static int walk_helpers_for(int threads);
    // Pieces whose run-in did not reach the true state (walked twice) since the page began.
    int64_t walks_repeated() const { return walks_repeated_; }
    // The pixels of a piece's run-in (a test seam: shorter ones miss the state more often).
    void set_run_in(int pixels)
    {
        run_in_ = pixels < 1 ? 1 : pixels > run_in_most ? run_in_most : pixels;
    }

    // Bits of one dot code before a split into planes: the larger of bits and planes.
    static int code_bits(const channelinfo &c)
    {
        int b = c.bits > c.planes ? c.bits : c.planes;
        return b < 1 ? 1 : b;
    }
    // An 8-bit or 16-bit channel of two levels: contone values instead of dot codes.
    static int is_contone(const channelinfo &c)
    {
        return c.levels == 2 && (c.bits == 8 || c.bits == 16);
    }

private:
    // Pixels of a line a channel group covers.
    struct span {
        int count;
        int start;
    };
    // A buffer of the tagged allocator aligned to 64 bytes.
    struct aligned_block {
        void *raw;
        uint8_t *data;
    };
    // The diffusion's look-ups of one channel and level table, built at page start: the code
    // and value (times 257) a sum m prints at level[level_lead + ((m - 1) >> 8)], nothing for
    // m <= 0 (sums stay within +-98304, inside the table), and the noise amplitude and pair
    // weight of an input v at [v >> 8] (and both in lane_entry, amplitude | weight << 16, for
    // the wide walk's gathers). The same levels as steps for the vector walks: a sum m
    // prints base plus step_add[k] for every k with m > step_at[k] (step_count of them, -1
    // when there are more than max_steps; unused entries never step).
    static const int level_lead = 384;
    static const int max_steps = 8;
    struct level_steps {
        uint32_t level[2 * level_lead];
        uint8_t amplitude[256];
        uint8_t weight[256];
        uint32_t lane_entry[256];
        int32_t step_at[max_steps];
        uint32_t step_add[max_steps];
        uint32_t base;
        int step_count;
    };

    int alloc_block(aligned_block &b, uint32_t size, const char *owner);
    void free_block(aligned_block &b);
    int alloc_d();
    int prepare_pattern(int width, int offset);
    void build_tables();
    void build_levelnum(int ch);
    void build_diff_table(int ch);
    void build_level_split(int ch);
    void build_bitmap_masks(int ch);
    void build_level_steps(int ch);
    // Cuts a line to the width (and a start outside it to nothing), logging it once a page.
    void clip_line(int *count, int *start, const char *message);
    int install_pattern(const uint8_t *p8, const uint16_t *p16, int width, int offset,
                        int maximum);

    void halve_colour_span();
    void average_horizontally();
    void prepare_halving(const uint16_t *line);

    void reseed_error_lines(int ch, span now, span before, int had_before);
    void diffuse_page_line();
    int walk_one(int ch, int quarter);
    // The diffusion walks of one line: one channel, or the coupled pair (codes a byte a
    // pixel into the code lines, then packed).
    int start_walk(int ch, span g, int dir, uint8_t *out, int bits);
    void diffuse_channel(int ch, span g, int dir, uint8_t *out, int bits, int a);
    // Four single channels walked side by side (one vector lane each) from their own
    // generator states; 0 when the processor or the channels' levels do not allow it.
    int diffuse_four(const int *ch, span g, int dir, const uint32_t *rnd, int quarter);
    // The number of generator draws (inked pixels) of every channel over the span g.
    void count_inked(span g, int *counts) const { count_inked(input_, g, counts); }
    void count_inked(const uint16_t *in, span g, int *counts) const
    {
        count_inked_span(g.count > 0 ? in + (size_t)g.start * (size_t)numchannels_ : in, g.count,
                         counts);
    }
    // The same of count pixels from p (the span's first pixel) on.
    void count_inked_span(const uint16_t *p, int count, int *counts) const;
    // The generator state after k further draws from state r.
    static uint32_t jump_generator(uint32_t r, uint32_t k);
    // Packs the b-bit codes of pixels start..end - 1, codes[(x - first) * stride] each, at
    // their pixel positions (whole bytes, clear outside the span, for b dividing 8; other
    // widths added into cleared bytes).
    static void pack_codes(uint8_t *out, const uint8_t *codes, int stride, int first, int b,
                           int start, int end);
    // Packs the codes of pixels a..b - 1 of one chunk of the wide walk (eight bytes a pixel
    // from pixel a) into the channels' lines: groups of sixteen two-bit codes at a time.
    static void pack_chunk(uint8_t *const *out, const int *bits, const int *two_bit,
                           int any_two_bit, int n, int a, int b, const uint8_t *codes);
    // All channels of the line walked side by side, one vector lane each, the pair included;
    // 0 when the processor or the line's channels do not allow it.
    int diffuse_lanes(int quarter);
    int setup_lanes(void *setup, const uint16_t *in, span g, int dir, int ts, int quarter,
                    int *most_steps) const;
    // Entries of an error line, error_line_lead of them before pixel 0.
    int error_entries() const { return error_line_size_ / (int)sizeof(int16_t); }
    // The channels' error lines brought up to the lanes' (before they are read).
    void errors_to_channels();
    // Before the channels' error lines change outside the wide walk: brought up to date, and
    // the lanes' no longer hold the errors.
    void channels_change()
    {
        errors_to_channels();
        lane_errors_current_ = 0;
    }
    // span_values: the span's values from its first pixel on, nullptr: from in.
    uint32_t lane_starts(const uint16_t *in, span g, int pair, uint32_t r, uint32_t *rnd,
                         const uint16_t *span_values = nullptr) const;
    // The pixels the wide walk handles at a time (its buffers hold one such chunk).
    static const int lane_chunk = 512;
    // The line in pieces of whole chunks on the walk helpers; 0 when it is walked as one.
    // (walk: the line's walk as dither_lanes.cpp describes it, its last state left there).
    int diffuse_pieces(void *walk);
    int start_walk_pool();
    void end_walk_pool();
    // The run-in before a piece (pixels), its longest setting.
    static const int run_in_pixels = 128;
    static const int run_in_most = lane_chunk;
    // Bytes of a piece's run-in buffer: the entries of the longest run-in and one pixel on
    // either side, eight lanes a pixel, in whole 64-byte steps.
    static const uint32_t run_in_bytes = ((run_in_most + 2) * 8 * sizeof(int16_t) + 63) & ~63u;
    // The wide walk's running state between its chunks: four vectors of eight lanes.
    static const uint32_t lane_state_bytes = 4 * 8 * sizeof(int32_t);
    void diffuse_pair(int ch1, int ch2, span g, int dir, uint8_t *out1, uint8_t *out2,
                      int bits1, int bits2, int a1, int a2);
    const level_steps &steps(int ch) const { return steps_[2 * ch + table_switch_]; }
    const uint32_t *levels(int ch) const { return steps(ch).level + level_lead; }
    void ordered_page_line();
    void ordered_channel(int ch, span g);
    int contone_channel(int ch, span g);
    void finish_channel(int ch, span g, const uint8_t *chunky, int b);
    uint8_t *channel_output(int ch, int pair_second);
    void clear_channel(int ch);

    ditheredline out_;
    const uint16_t *input_;
    span black_;
    span colour_;
    span prev_black_;
    span prev_colour_;

    uint16_t *pattern_;
    void *pattern_raw_;
    int pattern_offset_;
    int pattern_width_;
    int pattern_capacity_;

    uint32_t bitmap_mask_[QF_MAX_INK_CHANNELS][8];
    uint32_t *expand_[QF_MAX_INK_CHANNELS];
    int line_phase_;

    int left_offset_;
    int width_;
    int error_line_size_;

    int numchannels_;
    dither_channels info_;
    dither_method method_;

    uint32_t *baselevelrest_[QF_MAX_INK_CHANNELS];
    uint8_t *nextlevel_[QF_MAX_INK_CHANNELS];
    int16_t *error_[QF_MAX_INK_CHANNELS][3];
    int dir_black_;
    int dir_colour_;
    int triangle_[QF_MAX_INK_CHANNELS];
    int triangle_up_[QF_MAX_INK_CHANNELS];

    uint32_t *diff_[QF_MAX_INK_CHANNELS];
    uint32_t *levelnum_[QF_MAX_INK_CHANNELS];
    uint32_t *alt_levelnum_[QF_MAX_INK_CHANNELS];
    level_steps *steps_;   // two a channel: the level table and the alternative one
    aligned_block steps_block_;
    int table_switch_;

    aligned_block temp_block_[3];
    aligned_block code_block_[4];
    uint8_t *code_line_[4];     // the codes of up to four walks, a byte a pixel
    aligned_block lane_block_;  // the wide walk's chunk: codes, eight lanes a pixel, and pair
    uint8_t *lane_codes_;       // sums, one a pixel
    int32_t *lane_pair_;
    // The error lines of all channels, eight lanes a pixel from entry -error_line_lead on,
    // which the wide walk reads and writes in place line after line (a line walked in pieces
    // reads them and writes lane_line_next_, which then takes their place): they hold the
    // errors while lane_errors_current_; the channels' lines lag behind them while
    // channels_stale_.
    aligned_block lane_line_block_;
    int16_t *lane_line_;        // pixel 0
    int lane_errors_current_;
    int channels_stale_;
    int wide_walk_;
    uint8_t *temp_plane_;
    uint8_t *temp_plane_2_;
    uint8_t *temp_plane_3_;

    int halve_x_;
    int halve_y_;
    int parity_;
    int odd_start_;
    int first_line_;
    int skip_colours_;
    int had_prev_;
    aligned_block interp_block_[2];
    uint16_t *interpolation_buffer_;
    uint16_t *interpolation_buffer2_;
    aligned_block out_block_[QF_MAX_INK_CHANNELS][8];
    int too_long_logged_;
    int in_page_;

    uint32_t random_;
    const lane_forecast *forecast_;

    // the walk helpers and their buffers, made at page start: a chunk's codes, the run-in's
    // scratch entries and the walk's state after each of its chunks, a piece each; the state
    // each piece started from on the last line walked in either direction and whether its
    // run-in starts from there; and the error line the pieces write
    fork_join_pool *walk_pool_;
    int walk_helpers_wanted_;
    int walk_pieces_;
    aligned_block walk_block_;
    uint8_t *piece_codes_;
    int16_t *run_in_scratch_;
    uint8_t *piece_marks_;
    int piece_mark_count_;      // chunks a piece at the most
    uint8_t *piece_starts_;     // [direction][piece]
    uint8_t *piece_from_start_; // [direction][piece]
    int16_t *lane_line_next_;   // pixel 0
    int run_in_;
    int64_t walks_repeated_;
};

#endif
