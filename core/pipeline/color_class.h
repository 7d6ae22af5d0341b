// The line colour converter of a job: whole scanlines of four-component pixels into the ink
// amounts of every printer channel through the page's colour table, with short-cuts and
// caches, the line's inked extent, the page's ink sums and width scaling.
#ifndef QF_PIPELINE_COLOR_CLASS_H
#define QF_PIPELINE_COLOR_CLASS_H

#include <cstdint>
#include <utility>

#include "pipeline/table_class.h"
#include "support/newmem_class.h"

// What the page loop reads after each converted line.
struct color_line_info {
    int32_t empty;    // all pixels white
    int32_t plain;    // all pixels white or black
    int32_t start;    // first inked pixel
    int32_t length;   // pixels from the first to the last inked one
};

class color_class : public newmem_class {
public:
    // Slots of each colour cache.
    static const int cache_slots = 4999;

    color_class();
    ~color_class();

    // Attaches the page's colour table; 0.
    int set_table(const table_class *table);
    // Allocates the line buffers and caches for lines of up to width pixels; 0 or -4.
    int begin_page(int left_offset, int width);
    // Logs the ink report and frees the caches and line buffers.
    void end_page();
    // Recomputes the white and black outputs and empties both caches.
    void reset_cache();

    // One line of count pixels (four components each) into the output line.
    const uint16_t *convert_line(const uint16_t *pixels, int count);
    const uint16_t *convert_line(const uint8_t *pixels, int count);
    const uint16_t *convert_pixels(const void *pixels, int count, int sixteen);
    // A line of in_count pixels converted to out_count pixels by a repeat list (per input
    // pixel its extra copies, negative to drop it).
    const uint16_t *convert_line_scaled(const void *pixels, int in_count, int out_count,
                                        const int16_t *repeat, int sixteen);
    // Widens the converted line into the scaled line; scale_up returns it.
    void scale_up_line(int in_count, int out_count, const int16_t *repeat);
    const uint16_t *scale_up(int in_count, int out_count, const int16_t *repeat);
    const color_line_info &get_line_info() const { return info_; }
    // Counts the dots of a one-bit line into channel 0's ink sum.
    void count_dots(const uint8_t *bits, int count);
    // Word 1: pixels converted; word 3 + i: coverage of channel i in 1/1000 of full ink.
    void get_ink_usage(uint32_t *words) const;

    int channels() const { return channels_; }
    uint32_t coverage(int ch) const;
    // Page counters (64-bit: a large-format page passes 2^32 pixels).
    uint64_t pixels() const { return pixels_; }
    uint64_t white_pixels() const { return white_total_; }
    uint64_t black_pixels() const { return black_total_; }
    uint64_t repeats() const { return repeats_; }
    uint64_t hits() const { return hits_; }
    uint64_t misses() const { return misses_; }
    int32_t ink_sum(int ch) const { return ink_sum_[ch]; }
    int32_t ink_overflows(int ch) const { return ink_overflow_[ch]; }

private:
    template <typename pixel_t, typename key_t, int n>
    const uint16_t *convert_any(const pixel_t *px, int count);
    template <typename pixel_t, typename key_t, int... n>
    const uint16_t *convert_by_channels(const pixel_t *px, int count,
                                        std::integer_sequence<int, n...>);
    // Adds a line's ink of the n channels to the page's sums.
    void add_ink(const uint64_t *line_sums, int n);
    void finish_line(int count);
    void free_cache();

    int left_offset_;
    int line_width_;
    int buffer_size_;
    uint16_t *color_buffer_;
    uint16_t *scaled_buffer_;
    const table_class *table_;
    int channels_;
    uint32_t *cacheindex_;
    uint16_t *cachechannels_;
    uint64_t *cacheindex_16_;
    uint16_t *cachechannels_16_;
    uint16_t white_values_[QF_MAX_INK_CHANNELS];
    uint16_t black_values_[QF_MAX_INK_CHANNELS];
    int white_, black_, leading_, trailing_;
    color_line_info info_;
    uint64_t pixels_, white_total_, black_total_, repeats_, hits_, misses_;
    int32_t ink_sum_[QF_MAX_INK_CHANNELS];
    int32_t ink_overflow_[QF_MAX_INK_CHANNELS];
    uint8_t input_kind_;
    uint8_t dtf_mode_;
    int32_t overlay_;
    uint8_t *bits_in_byte_;
};

#endif
