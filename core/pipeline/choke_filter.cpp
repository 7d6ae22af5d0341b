// DTF choke: each held line's white channels tested against 32 points of an ellipse around
// every pixel in the lines above and below it, as the page goes by.
#include "pipeline/choke_filter.h"

#include <cmath>
#include <cstring>

#include "support/support.h"
#include "system/os_class.h"

// Keeps a ring of 2 * ry_ + 1 padded lines and judges the line in its middle, so output trails
// input by ry_ lines. init sizes the ring and works out the ellipse offsets once; push and flush
// both go through take, which stores one row, moves the centre and writes the judged line into
// target_. The ring keeps the unfiltered input, so the result of one line does not feed the next.
// The pointer handed out is target_ itself, which the next released line overwrites.
choke_filter::choke_filter()
    : width_(0), channels_(0), choke_(0), rx_(0), ry_(0), rows_(0), stride_(0), filled_(0),
      held_(0), newest_(0), ring_(nullptr), target_(nullptr)
{
    std::memset(dtf_, 0, sizeof(dtf_));
    std::memset(black_, 0, sizeof(black_));
    std::memset(row_offset_, 0, sizeof(row_offset_));
    std::memset(column_offset_, 0, sizeof(column_offset_));
}

void choke_filter::release()
{
    if (ring_)
        g_support->memfree(ring_);
    if (target_)
        g_support->memfree(target_);
    ring_ = target_ = nullptr;
    filled_ = held_ = 0;
}

int choke_filter::init(int width, int channels, int choke, int rx, int ry, const uint8_t *dtf,
                       const uint16_t *black)
{
    release();
    if (width < 1 || channels < 1 || channels > QF_MAX_INK_CHANNELS || rx < 0 || ry < 0)
        return QF_FAILED;
    width_ = width;
    channels_ = channels;
    choke_ = choke;
    rx_ = rx;
    ry_ = ry;
    rows_ = 2 * ry + 1;
    // Each row has rx pixels of margin at both sides, so a sample beside an edge pixel stays
    // inside the row: width 100, rx 3 and 2 channels give 212 values.
    stride_ = (width + 2 * rx) * channels;
    for (int c = 0; c < channels; c++) {
        dtf_[c] = dtf[c];
        black_[c] = black[c];
    }
    for (int i = 0; i < samples; i++) {
        double a = i * 2 * 3.14159 / samples;
        // The casts cut toward zero, so no offset passes its radius: at i = 4 with both radii 4,
        // 2.83 becomes 2.
        row_offset_[i] = int(ry * std::sin(a));
        column_offset_[i] = int(rx * std::cos(a));
    }
    const uint64_t ring_bytes = uint64_t(rows_) * uint64_t(stride_) * 2;
    ring_ = static_cast<uint16_t *>(g_support->memalloc(uint32_t(ring_bytes), "pdrive:init_choke(choke_bitmap_buffer)"));
    target_ = static_cast<uint16_t *>(g_support->memalloc(uint32_t(width) * uint32_t(channels) * 2,
                                                          "pdrive:init_choke(choke_target_buffer)"));
    // The size is checked in 64 bits because the allocation was given its low 32 bits; a ring of a
    // wrapped size is released here before use.
    if (ring_bytes > 0xFFFFFFFFu || !ring_ || !target_) {
        g_os->printerror("pdrive_class::init_choke: can't allocate buffers");
        release();
        return QF_NO_MEMORY;
    }
    // Zero rows stand for the space above the page: samples there find no ink.
    std::memset(ring_, 0, size_t(ring_bytes));
    // take steps before it writes, so the first line lands in ring row 0.
    newest_ = rows_ - 1;
    return QF_OK;
}

const uint16_t *choke_filter::push(const uint16_t *line, int start, int count, int *white)
{
    return take(line, start, count, true, white);
}

const uint16_t *choke_filter::flush(int *white)
{
    *white = 1;
    return held_ > 0 ? take(nullptr, 0, 0, false, white) : nullptr;
}

const uint16_t *choke_filter::take(const uint16_t *line, int start, int count, bool page_line,
                                   int *white)
{
    *white = 1;
    if (!ring_)
        return nullptr;
    // The oldest row takes the new line.
    newest_ = (newest_ + 1) % rows_;
    uint16_t *row = ring_ + size_t(newest_) * size_t(stride_);
    std::memset(row, 0, size_t(stride_) * 2);
    if (page_line)
        held_++;
    if (line) {
        // A run that begins left of the page loses its head: start -2 with count 10 becomes start
        // 0 with count 8.
        if (start < 0) {
            count += start;
            start = 0;
        }
        if (start + count > width_)
            count = width_ - start;
        if (count > 0)
            std::memcpy(row + size_t(rx_ + start) * size_t(channels_), line + size_t(start) * size_t(channels_),
                        size_t(count) * size_t(channels_) * 2);
    }
    // With ry_ 2 the first two lines return nothing and the third releases the first; with ry_ 0
    // the first line is released at once.
    if (filled_ <= ry_) {
        filled_++;
        if (filled_ <= ry_)
            return nullptr;
    }
    held_--;

    // Adding rows_ keeps the remainder from going negative: 5 rows, ry_ 2 and newest_ 1 give row
    // 4.
    const int centre = (newest_ + rows_ - ry_) % rows_;
    const uint16_t *mid = ring_ + size_t(centre) * size_t(stride_) + size_t(rx_) * size_t(channels_);
    const uint16_t *sample_row[samples];
    // Each pointer is already shifted by its offset, so one index reads the pixel and its samples
    // alike.
    for (int i = 0; i < samples; i++)
        sample_row[i] = ring_ + size_t((centre + row_offset_[i] + rows_) % rows_) * size_t(stride_) +
                        size_t(rx_ + column_offset_[i]) * size_t(channels_);
    std::memcpy(target_, mid, size_t(width_) * size_t(channels_) * 2);
    // A spread raises a pixel below black to its largest sample; a shrink clears an inked pixel as
    // soon as one sample is zero, and otherwise keeps its value.
    const bool spread = choke_ > 0;
    for (int c = 0; c < channels_; c++) {
        if (!dtf_[c])
            continue;
        for (int x = 0; x < width_; x++) {
            const size_t at = size_t(x) * size_t(channels_) + size_t(c);
            uint16_t v = mid[at];
            if (spread) {
                if (v >= black_[c])
                    continue;
                for (int i = 0; i < samples; i++)
                    if (sample_row[i][at] > v)
                        v = sample_row[i][at];
            } else if (v) {
                for (int i = 0; i < samples && v; i++)
                    if (!sample_row[i][at])
                        v = 0;
            }
            target_[at] = v;
        }
    }
    const size_t total = size_t(width_) * size_t(channels_);
    for (size_t i = 0; i < total; i++)
        if (target_[i]) {
            *white = 0;
            break;
        }
    return target_;
}
