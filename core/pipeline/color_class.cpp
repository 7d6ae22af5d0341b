// The line colour converter: white, black and run short-cuts, two direct-mapped caches,
// the line's inked extent, ink sums with their overflow counters, and width scaling.
#include "pipeline/color_class.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Turns lines of four-component pixels into channels_ ink values a pixel through table_, gathering
// ink statistics on the way. set_table comes before begin_page, which sizes the buffers and caches
// by the channel count. Each line then runs through a convert_any instance chosen by sample size
// and channel count, which fills color_buffer_ and, through finish_line and add_ink, info_ and the
// page sums. Widening repeats converted pixels into scaled_buffer_, while narrowing drops source
// pixels before conversion. coverage divides by pixels_, so ink usage must be read before end_page
// clears that count.
template <typename T> void release(T *&p)
{
    if (p)
        g_support->memfree(p);
    p = nullptr;
}

// Bytes past the last cache slot: the line's ink reads eight values from any slot.
const uint32_t slot_tail = 16;

// The ink of one line per channel, summed from each pixel's n output values.
template <int n, bool lanes = (n <= 8)> struct line_ink {
    uint64_t sums[n];
    line_ink()
    {
        for (int c = 0; c < n; c++)
            sums[c] = 0;
    }
    void add(const uint16_t *values)
    {
        for (int c = 0; c < n; c++)
            sums[c] += values[c];
    }
    // count pixels of the same values
    void add_times(const uint16_t *values, int count)
    {
        for (int c = 0; c < n; c++)
            sums[c] += (uint64_t)values[c] * (uint64_t)count;
    }
    const uint64_t *result() { return sums; }
};

#if defined(__SSE2__)
// Up to eight channels in 32-bit lanes, moved into the 64-bit sums before they could
// overflow; reads eight values at each pixel (values past the n-th are not counted).
template <int n> struct line_ink<n, true> {
    // low holds channels 0 to 3 and high channels 4 to 7; pending counts the pixels added since
    // the lanes were last emptied.
    __m128i low, high;
    int pending;
    uint64_t sums[8];
    line_ink() : low(_mm_setzero_si128()), high(_mm_setzero_si128()), pending(0)
    {
        for (uint64_t &s : sums)
            s = 0;
    }
    void add(const uint16_t *values)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(values));
        low = _mm_add_epi32(low, _mm_unpacklo_epi16(v, _mm_setzero_si128()));
        high = _mm_add_epi32(high, _mm_unpackhi_epi16(v, _mm_setzero_si128()));
        // 65536 pixels of at most 65535 add up to 4294901760, which still fits 32 bits; one more
        // full pixel could wrap a lane.
        if (++pending == 65536)
            move();
    }
    // count pixels of the same values, straight into the wide sums
    void add_times(const uint16_t *values, int count)
    {
        for (int c = 0; c < n; c++)
            sums[c] += (uint64_t)values[c] * (uint64_t)count;
    }
    void move()
    {
        alignas(16) uint32_t lane[8];
        _mm_store_si128(reinterpret_cast<__m128i *>(lane), low);
        _mm_store_si128(reinterpret_cast<__m128i *>(lane + 4), high);
        for (int c = 0; c < 8; c++)
            sums[c] += lane[c];
        low = high = _mm_setzero_si128();
        pending = 0;
    }
    // The lanes still hold the pixels since the last move, so they are emptied first; without that
    // the end of the line would be missing from the sums.
    const uint64_t *result()
    {
        move();
        return sums;
    }
};
#endif

// A pixel's key: its four components side by side, under mask.
template <typename pixel_t, typename key_t> inline key_t pixel_key(const pixel_t *p, key_t mask)
{
    // The first component takes the lowest bits: the 8-bit pixel 1, 2, 3, 4 gives 0x04030201, and
    // a mask that clears the low byte makes the key ignore the 1.
    const int bits = 8 * (int)sizeof(pixel_t);
    return ((key_t)p[0] | (key_t)p[1] << bits | (key_t)p[2] << (2 * bits) |
            (key_t)p[3] << (3 * bits)) &
           mask;
}

// How many of the count pixels from p have the key (their components under mask), counted
// up to the first that has another.
template <typename pixel_t, typename key_t>
int same_pixels(const pixel_t *p, int count, key_t key, key_t mask)
{
    int k = 0;
#if defined(__SSE2__)
    // a key fills a quarter or a half of a vector: sixteen bytes of pixels at a time
    constexpr int per = 16 / (4 * (int)sizeof(pixel_t));
    key_t keys[per], masks[per];
    for (int j = 0; j < per; j++) {
        keys[j] = key;
        masks[j] = mask;
    }
    __m128i want, under;
    std::memcpy(&want, keys, sizeof want);
    std::memcpy(&under, masks, sizeof under);
    // A step compares four 8-bit or two 16-bit pixels and is taken when they all lie within count,
    // so nothing past the line is read. A step with a mismatch is not counted; the loop below
    // finds the exact pixel in it.
    for (; k + per <= count; k += per) {
        const __m128i v = _mm_and_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 4 * k)), under);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, want)) != 0xFFFF)
            break;
    }
#endif
    for (; k < count && pixel_key(p + 4 * k, mask) == key; k++) {
    }
    return k;
}

// Writes the n values of one pixel count times from out on, four pixels a step.
template <int n> void repeat_values(uint16_t *out, const uint16_t *values, int count)
{
    // A block of four copies lets the main loop use one copy of fixed size: a run of 10 takes two
    // blocks and two single pixels.
    uint16_t four[4 * n];
    for (int j = 0; j < 4; j++)
        std::memcpy(four + j * n, values, sizeof(uint16_t) * n);
    int k = 0;
    for (; k + 4 <= count; k += 4)
        std::memcpy(out + (size_t)k * n, four, sizeof four);
    for (; k < count; k++)
        std::memcpy(out + (size_t)k * n, values, sizeof(uint16_t) * n);
}

} // namespace

color_class::color_class()
    : left_offset_(0), line_width_(0), buffer_size_(0), color_buffer_(nullptr),
      scaled_buffer_(nullptr), table_(nullptr), channels_(4), cacheindex_(nullptr),
      cachechannels_(nullptr), cacheindex_16_(nullptr), cachechannels_16_(nullptr), white_(0),
      black_(0), leading_(0), trailing_(0), pixels_(0), white_total_(0), black_total_(0),
      repeats_(0), hits_(0), misses_(0), input_kind_(0), dtf_mode_(0), overlay_(0),
      bits_in_byte_(nullptr)
{
    std::memset(white_values_, 0, sizeof(white_values_));
    std::memset(black_values_, 0, sizeof(black_values_));
    std::memset(&info_, 0, sizeof(info_));
    std::memset(ink_sum_, 0, sizeof(ink_sum_));
    std::memset(ink_overflow_, 0, sizeof(ink_overflow_));
}

color_class::~color_class()
{
    free_cache();
    release(color_buffer_);
    release(scaled_buffer_);
}

int color_class::set_table(const table_class *table)
{
    // The table is borrowed: the pointer is kept and this class does not free it, so it must
    // outlive the conversions.
    table_ = table;
    input_kind_ = (uint8_t)(table->get_flags() & QF_TABLE_INPUT_MASK);
    channels_ = table->get_numchannels();
    // The count is held within 1 to QF_MAX_INK_CHANNELS because it picks the converter by index
    // and sets the size of a cache slot.
    if (channels_ > QF_MAX_INK_CHANNELS)
        channels_ = QF_MAX_INK_CHANNELS;
    if (channels_ < 1)
        channels_ = 1;
    overlay_ = (int32_t)(table->get_flags() & QF_TABLE_OVERLAY_MASK);
    dtf_mode_ = (uint8_t)(table->get_dtf_mode() != 0);
    // These two table settings override the overlay bits of the flags; finish_line then reports
    // the full line width and never an empty line.
    if (table->get_white_mode() == 4 || table->is_overlay_match())
        overlay_ = 0x30000;
    return QF_OK;
}

int color_class::begin_page(int left_offset, int width)
{
    // Frees what an earlier page left, so begin_page may be called again without leaking its
    // buffers.
    end_page();
    left_offset_ = left_offset;
    line_width_ = width < 0 ? 0 : width;
    // At least four values a pixel, even with fewer channels: scaled_buffer_ also holds
    // four-component source pixels when a line is narrowed, and those take 8 bytes each at 16
    // bits.
    int n = channels_ > 4 ? channels_ : 4;
    buffer_size_ = n * line_width_ * 2;
    color_buffer_ = static_cast<uint16_t *>(
        g_support->memalloc((uint32_t)buffer_size_ + 8, "coloc_c::begin_p(color_buffer)"));
    scaled_buffer_ = static_cast<uint16_t *>(
        g_support->memalloc((uint32_t)buffer_size_ + 8, "coloc_c::begin_p(scaled_buffer)"));
    // A failure here or at the caches leaves the blocks that were obtained in their members;
    // end_page or the destructor frees them.
    if (!color_buffer_ || !scaled_buffer_)
        return QF_NO_MEMORY;
    // the caches
    pixels_ = white_total_ = black_total_ = repeats_ = hits_ = misses_ = 0;
    std::memset(ink_sum_, 0, sizeof(ink_sum_));
    std::memset(ink_overflow_, 0, sizeof(ink_overflow_));
    // Both caches have the same slot count but their own keys, 32 bits for 8-bit pixels and 64
    // bits for 16-bit ones, so the two line types do not evict each other.
    uint32_t slots = (uint32_t)cache_slots;
    cachechannels_ = static_cast<uint16_t *>(g_support->memalloc(
        slots * 2 * (uint32_t)channels_ + slot_tail, "color_c::alloc_c(cachechannels)"));
    cacheindex_ =
        static_cast<uint32_t *>(g_support->memalloc(slots * 4, "color_c::alloc_c(cacheindex)"));
    cachechannels_16_ = static_cast<uint16_t *>(g_support->memalloc(
        slots * 2 * (uint32_t)channels_ + slot_tail, "color_c::alloc_c(cachechannels_16)"));
    cacheindex_16_ = static_cast<uint64_t *>(
        g_support->memalloc(slots * 8, "color_c::alloc_c(cacheindex_16)"));
    if (!cachechannels_ || !cacheindex_ || !cachechannels_16_ || !cacheindex_16_)
        return QF_NO_MEMORY;
    reset_cache();
    return QF_OK;
}

// Works out the values of the white and black short-cuts from the current table and empties both
// caches. It must run again when the table's conversion changes, since cached colours would
// otherwise stay in use.
void color_class::reset_cache()
{
    uint16_t out[QF_MAX_INK_CHANNELS];
    const uint8_t zero[4] = {0, 0, 0, 0}, k[4] = {255, 0, 0, 0}, white[4] = {0, 255, 255, 255};
    std::memset(out, 0, sizeof(out));
    if (table_)
        table_->convert(input_kind_ ? k : zero, out);
    // Black is the first component at full with the rest at zero when input_kind_ is set, and all
    // zero otherwise.
    std::memcpy(black_values_, out, sizeof(out));
    std::memset(out, 0, sizeof(out));
    if (table_)
        table_->convert(input_kind_ ? zero : white, out);
    // Outside DTF mode white prints no ink, whatever the table returned for it.
    if (!dtf_mode_)
        std::memset(out, 0, sizeof(out));
    std::memcpy(white_values_, out, sizeof(out));
    // Zero can mark a free slot because key 0 does not reach the lookup: it is white for four-ink
    // input and black for RGB, and both are caught earlier in convert_any.
    if (cacheindex_)
        std::memset(cacheindex_, 0, sizeof(uint32_t) * cache_slots);
    if (cacheindex_16_)
        std::memset(cacheindex_16_, 0, sizeof(uint64_t) * cache_slots);
}

void color_class::free_cache()
{
    // Same limit as in coverage, which reports 0 for fewer pixels, so short pages log nothing.
    if (pixels_ >= 1000) {
        uint64_t total = 0;
        for (int c = 0; c < channels_; c++) {
            g_os->printlog("Color %d sum: %d", c, (int)coverage(c));
            total += coverage(c);
        }
        g_os->printlog("total sum: %d", (int)total);
    }
    release(cacheindex_);
    release(cachechannels_);
    release(cacheindex_16_);
    release(cachechannels_16_);
    release(bits_in_byte_);
}

void color_class::end_page()
{
    free_cache();
    release(color_buffer_);
    release(scaled_buffer_);
    // With the count at zero, a second end_page, such as the one begin_page makes, does not log
    // the same sums again.
    pixels_ = 0;
}

// Adds one line's sums to the page's two-part totals, where the full value is ink_overflow_ * 2^31
// + ink_sum_. A sum of 0x7FFFFFFF plus 1 becomes overflow 1 and sum 0.
void color_class::add_ink(const uint64_t *line_sums, int n)
{
    for (int c = 0; c < n; c++) {
        // kept below 2^31: each pass over it counts in the overflow counter
        uint64_t total = ((uint64_t)(uint32_t)ink_overflow_[c] << 31) + (uint32_t)ink_sum_[c] +
                         line_sums[c];
        ink_overflow_[c] = (int32_t)(uint32_t)(total >> 31);
        ink_sum_[c] = (int32_t)(total & 0x7FFFFFFFu);
    }
}

void color_class::finish_line(int count)
{
    pixels_ += (uint64_t)count;
    white_total_ += (uint64_t)white_;
    black_total_ += (uint64_t)black_;
    // trailing_ is one more than the white pixels after the last ink, and 0 when the line had no
    // ink. Setting it to 1 makes the length below come out as 0 for an all-white line.
    if (trailing_ == 0)
        trailing_ = 1;
    info_.start = leading_;
    // Ten pixels with 2 white in front and 3 behind have leading_ 2 and trailing_ 4, so the extent
    // starts at 2 and is 10 - 2 - 4 + 1 = 5 long.
    info_.length = count - leading_ - trailing_ + 1;
    if (info_.length <= 0) {
        info_.length = 0;
        info_.start = 0;
    }
    info_.empty = white_ == count;
    info_.plain = white_ + black_ == count;
    // An overlay rules out the plain short-cut; two of its modes also need the whole width, and
    // 0x30000 needs the line even when it is white.
    if (overlay_) {
        info_.plain = 0;
        if (overlay_ == 0x20000 || overlay_ == 0x30000) {
            info_.start = 0;
            info_.length = count;
        }
        if (overlay_ == 0x30000)
            info_.empty = 0;
    }
}

// Converts count pixels in one pass. Each pixel is tried as a run, as white, as black, as a repeat
// of the one before and as a cached colour, in that order, and the table is asked when none fits.
// n must equal channels_, because cache slots and output pixels are both n values apart.
template <typename pixel_t, typename key_t, int n>
const uint16_t *color_class::convert_any(const pixel_t *px, int count)
{
    const int bits = 8 * (int)sizeof(pixel_t);
    const key_t max = (key_t)((1u << bits) - 1);
    const int four = input_kind_ != 0;
    // a pixel's key: its components, for RGB input without the first (the white-ink value)
    const key_t mask = (dtf_mode_ || four) ? ~(key_t)0 : ~max;
    // For 8-bit RGB this is 0xFFFFFF00: the first component must be 0, or be masked out, for a
    // pixel to count as white.
    const key_t white_key = four ? 0 : (max << bits | max << (2 * bits) | max << (3 * bits));
    const key_t black_key = four ? max : 0;
    key_t *index = sizeof(pixel_t) == 1 ? reinterpret_cast<key_t *>(cacheindex_)
                                        : reinterpret_cast<key_t *>(cacheindex_16_);
    uint16_t *slots = sizeof(pixel_t) == 1 ? cachechannels_ : cachechannels_16_;
    // the line's ink per channel, added to the page's sums at its end
    line_ink<n> ink;
    int white = 0, black = 0, leading = 0, trailing = 0;
    uint64_t repeats = 0, hits = 0, misses = 0;
    uint16_t *out = color_buffer_;
    // 8-bit RGB through a straight layout: new colours skip the general conversion's steps
    const bool straight = sizeof(pixel_t) == 1 && table_->straight_rgb8();
    // Starting as if a white pixel came before lets a white margin go down the run path from the
    // first pixel.
    key_t prev = white_key;
    const uint16_t *prev_values = white_values_;
    for (int i = 0; i < count; i++, px += 4, out += n) {
        const key_t key = pixel_key(px, mask);
        // The next pixel is checked too, so a lone repeat stays on the path below. A coloured
        // stretch takes that path for its first pixel, which sets prev and prev_values for the
        // run.
        if (key == prev && i + 1 < count && pixel_key(px + 4, mask) == key) {
            // a run like the pixel before: its values repeat, the run's end found by a scan (its
            // counters as the lone pixel's below, kept apart so that path stays as short)
            const int run = 2 + same_pixels(px + 8, count - i - 2, key, mask);
            if (key == white_key) {
                // White before any ink belongs to the leading margin; after ink it lengthens the
                // trailing one, which the next inked pixel sets back to 1.
                white += run;
                if (trailing)
                    trailing += run;
                else
                    leading += run;
            } else {
                trailing = 1;
                if (key == black_key)
                    black += run;
                else
                    repeats += (uint64_t)run;
            }
            ink.add_times(prev_values, run);
            repeat_values<n>(out, prev_values, run);
            // The loop header adds the last step itself: a run of 5 found at i = 10 moves i to 14,
            // and the loop goes on at 15. px and out must move by the same number of pixels.
            i += run - 1;
            px += 4 * (run - 1);
            out += (size_t)n * (run - 1);
            continue;
        }
        const uint16_t *values;
        if (key == white_key) {
            white++;
            if (trailing)
                trailing++;
            else
                leading++;
            values = white_values_;
        } else {
            trailing = 1;
            if (key == black_key) {
                black++;
                values = black_values_;
            } else if (key == prev) {
                repeats++;
                values = prev_values;
            } else {
                // Each key has exactly one slot, so two colours with the same remainder replace
                // each other there.
                uint32_t slot = (uint32_t)(key % (key_t)cache_slots);
                uint16_t *sv = slots + (size_t)slot * n;
                if (index[slot] == key) {
                    hits++;
                } else {
                    misses++;
                    // The slot is overwritten in place. prev_values may point into it, which does
                    // no harm because this pixel becomes the new prev before those values are read
                    // again.
                    index[slot] = key;
                    // a layout leaves some outputs unwritten: they must not keep the slot's
                    // older colour
                    for (int c = 0; c < n; c++)
                        sv[c] = 0;
                    if constexpr (sizeof(pixel_t) == 1) {
                        if (straight)
                            table_->convert_straight8(px, sv);
                        else
                            table_->convert(px, sv);
                    } else {
                        table_->convert(px, sv);
                    }
                }
                values = sv;
            }
        }
        ink.add(values);
        std::memcpy(out, values, sizeof(uint16_t) * n);
        prev = key;
        prev_values = values;
    }
    // finish_line reads these members for the line's extent and flags, so they are set before it
    // is called.
    white_ = white;
    black_ = black;
    leading_ = leading;
    trailing_ = trailing;
    repeats_ += repeats;
    hits_ += hits;
    misses_ += misses;
    add_ink(ink.result(), n);
    finish_line(count);
    return color_buffer_;
}

// Bridges the run-time channel count to the compile-time n of convert_any. Entry 0 of the array is
// the one-channel converter, so 4 channels use entry 3; set_table keeps the index in range.
template <typename pixel_t, typename key_t, int... n>
const uint16_t *color_class::convert_by_channels(const pixel_t *px, int count,
                                                 std::integer_sequence<int, n...>)
{
    // one converter per channel count, so the per-pixel channel loops have a fixed length
    typedef const uint16_t *(color_class::*converter)(const pixel_t *, int);
    static const converter by_count[] = {&color_class::convert_any<pixel_t, key_t, n + 1>...};
    const converter convert = by_count[channels_ - 1];
    return (this->*convert)(px, count);
}

const uint16_t *color_class::convert_line(const uint16_t *pixels, int count)
{
    // The output buffers were sized for line_width_ pixels in begin_page, so the excess is cut off
    // after the message.
    if (count > line_width_) {
        g_os->printerror("color_class::convert_line: line too long");
        count = line_width_;
    }
    if (count < 0)
        count = 0;
    return convert_by_channels<uint16_t, uint64_t>(
        pixels, count, std::make_integer_sequence<int, QF_MAX_INK_CHANNELS>());
}

const uint16_t *color_class::convert_line(const uint8_t *pixels, int count)
{
    // The cut applies to any channel count, though the message is printed for four channels alone.
    if (count > line_width_) {
        if (channels_ == 4)
            g_os->printerror("color_class::convert_line: line too long");
        count = line_width_;
    }
    if (count < 0)
        count = 0;
    return convert_by_channels<uint8_t, uint32_t>(
        pixels, count, std::make_integer_sequence<int, QF_MAX_INK_CHANNELS>());
}

const uint16_t *color_class::convert_pixels(const void *pixels, int count, int sixteen)
{
    return sixteen ? convert_line(static_cast<const uint16_t *>(pixels), count)
                   : convert_line(static_cast<const uint8_t *>(pixels), count);
}

// Spreads the converted line in color_buffer_ over scaled_buffer_. An entry gives the extra copies
// of its pixel: 1, 0, 2 turn three pixels into 2 + 1 + 3 = 6, and -1 drops a pixel.
void color_class::scale_up_line(int in_count, int out_count, const int16_t *repeat)
{
    const int n = channels_;
    int written = 0;
    // The pixels that fit the buffer; the copying stops there even if the repeats ask for more.
    const int room = buffer_size_ / (2 * n);
    for (int i = 0; i < in_count; i++) {
        int copies = repeat[i] + 1;
        for (int k = 0; k < copies && written < room; k++, written++)
            std::memcpy(scaled_buffer_ + (size_t)written * n, color_buffer_ + (size_t)i * n,
                        sizeof(uint16_t) * (size_t)n);
    }
    // A wrong total is reported but not corrected: the line still goes out as far as it was
    // written.
    if (written != out_count)
        g_os->printerror(n == 4 ? "color_class::scale_up_line: wrong scaling (4 channels)"
                                : "color_class::scale_up_line: wrong scaling (any channels)");
}

// For a line that has been converted already. Unlike convert_line_scaled it leaves info_ in
// unscaled pixels.
const uint16_t *color_class::scale_up(int in_count, int out_count, const int16_t *repeat)
{
    scale_up_line(in_count, out_count, repeat);
    return scaled_buffer_;
}

const uint16_t *color_class::convert_line_scaled(const void *pixels, int in_count,
                                                 int out_count, const int16_t *repeat,
                                                 int sixteen)
{
    // Widening converts first, so each source pixel is looked up and counted once however often it
    // is repeated.
    if (in_count < out_count) {
        convert_pixels(pixels, in_count, sixteen);
        scale_up_line(in_count, out_count, repeat);
        if (in_count > 0) {
            int64_t s = info_.start, l = info_.length;
            // The start is rounded down and the end up, so no inked pixel falls outside. From 100
            // to 150 pixels, start 5 and length 3 become start 7 (from 7.5) and end 12, so length
            // 5. The 64-bit products keep wide lines from overflowing.
            int64_t ns = (int64_t)out_count * s / in_count;
            info_.length = (int32_t)(((int64_t)out_count * (s + l) + in_count - 1) / in_count - ns);
            info_.start = (int32_t)ns;
        }
        return scaled_buffer_;
    }
    // Narrowing keeps the source pixels whose entry is not negative and converts just those, so
    // extent and ink count are already in output pixels. The result is in color_buffer_ here, not
    // in scaled_buffer_.
    if (in_count > out_count) {
        const size_t px = sixteen ? 8 : 4;
        const uint8_t *in = static_cast<const uint8_t *>(pixels);
        uint8_t *dst = reinterpret_cast<uint8_t *>(scaled_buffer_);
        // Counted in source pixels of 4 or 8 bytes, not in output channels, since the buffer holds
        // unconverted pixels at this point.
        const int room = buffer_size_ / (int)px;
        int copied = 0;
        for (int i = 0; i < in_count; i++)
            if (repeat[i] >= 0 && copied < room)
                std::memcpy(dst + px * (size_t)copied++, in + px * (size_t)i, px);
        if (copied != out_count)
            g_os->printerror("color_class::convert_line_scaled: wrong scaling (case downscaling)");
        // the pixels move into the colour buffer's source: convert from a copy of them
        return convert_pixels(scaled_buffer_, out_count < copied ? out_count : copied, sixteen);
    }
    return convert_pixels(pixels, in_count, sixteen);
}

// Counts the ink of a one-bit line into channel 0, each set bit as 32767. The table of bit counts
// is built at the first call and lasts until free_cache; without memory for it the line is not
// counted at all.
void color_class::count_dots(const uint8_t *bits, int count)
{
    if (!bits_in_byte_) {
        bits_in_byte_ = static_cast<uint8_t *>(g_support->memalloc(256, "color: bits_in_byte table"));
        if (!bits_in_byte_)
            return;
        for (int b = 0; b < 256; b++) {
            int n = 0;
            for (int k = 0; k < 8; k++)
                n += (b >> k) & 1;
            bits_in_byte_[b] = (uint8_t)n;
        }
    }
    pixels_ += (uint64_t)(count < 0 ? 0 : count);
    for (int i = 0; i < count / 8; i++) {
        uint32_t s = (uint32_t)ink_sum_[0] + (uint32_t)bits_in_byte_[bits[i]] * 32767u;
        // The sum was below 2^31 and a byte adds at most 8 * 32767 = 262136, so 32 bits do not
        // wrap and one carry is enough. This is the same split that add_ink keeps.
        if (s & 0x80000000u) {
            ink_overflow_[0]++;
            s -= 0x80000000u;
        }
        ink_sum_[0] = (int32_t)s;
    }
}

// The channel's average ink in thousandths, where 32768 in every pixel gives 1000. For example,
// 8000 pixels with 4000 dots from count_dots sum to 131068000, which is 3999 after the shift, and
// 3999 / 8 gives 499.
uint32_t color_class::coverage(int ch) const
{
    // Also keeps the divisor pixels_ / 1000 from being zero.
    if (pixels_ < 1000)
        return 0;
    // One overflow stands for 2^31, which is 65536 once divided by 2^15 like the sum beside it.
    uint64_t v = (uint64_t)(uint32_t)ink_overflow_[ch] * 65536 + ((uint32_t)ink_sum_[ch] >> 15);
    return (uint32_t)(v / (pixels_ / 1000));
}

// words must have room for 3 + channels_ entries. Entries 0 and 2 are left as the caller set them.
void color_class::get_ink_usage(uint32_t *words) const
{
    for (int c = 0; c < channels_; c++)
        words[3 + c] = 0;
    // The low 32 bits of the page's pixel count.
    words[1] = (uint32_t)pixels_;
    for (int c = 0; c < channels_; c++)
        words[3 + c] = coverage(c);
}
