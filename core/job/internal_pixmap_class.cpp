// The reader interface's defaults and the buffered input the compressed readers share.
#include "job/internal_pixmap_class.h"
#include "support/result_codes.h"

#include <cstddef>
#include <cstring>

#include "support/support.h"
#include "system/os_class.h"

// Supplies the fallback behaviour of a raster reader and the read-ahead buffer that readers can
// put over their input. The base class remembers the input and holds a header and an optional
// palette for the derived reader to fill. The buffer follows init, then reads, then give_back and
// release: give_back needs the buffer that release frees.
internal_pixmap_class::internal_pixmap_class() : input_(nullptr), color_map_(nullptr)
{
    std::memset(&header_, 0, sizeof header_);
}

int internal_pixmap_class::open(internal_pixmap *input)
{
    input_ = input;
    return 0;
}

int internal_pixmap_class::get_scanline(int unused, unsigned char *dst)
{
    return 0;
}

int internal_pixmap_class::get_palette(unsigned char **palette)
{
    return 0;
}

void internal_pixmap_class::set_header(const char *name, int width, int height, int bits,
                                       int bytes_per_line)
{
    support::safe_strncpy(header_.format_name, name, sizeof header_.format_name);
    header_.valid = 1;
    header_.width = width;
    header_.height = height;
    header_.bits_per_pixel = bits;
    header_.bytes_per_line = bytes_per_line;
}

int internal_pixmap_class::own_palette(unsigned char **palette)
{
    if (!color_map_)
        return QF_FAILED;
    *palette = color_map_;
    return 0;
}

void internal_pixmap_class::free_block(unsigned char *&block)
{
    if (block)
        g_support->memfree(block);
    block = nullptr;
}

raster_input_buffer::raster_input_buffer()
    : input_(nullptr), buf_(nullptr), size_(0), fill_(0), pos_(0), short_reads_(0),
      fail_message_("")
{
}

int raster_input_buffer::init(internal_pixmap *input, int size, const char *owner,
                              const char *fail_message)
{
    input_ = input;
    fill_ = pos_ = short_reads_ = 0;
    fail_message_ = fail_message;
    // A size of at least 1 keeps refill able to deliver something; with 0 its result would look
    // like the end of the input.
    size_ = size > 0 ? size : 1;
    buf_ = (unsigned char *)g_support->memalloc((uint32_t)size_, owner);
    return buf_ ? QF_OK : QF_NO_MEMORY;
}

void raster_input_buffer::release()
{
    if (buf_)
        g_support->memfree(buf_);
    buf_ = nullptr;
    fill_ = pos_ = 0;
}

int raster_input_buffer::refill()
{
    int n = input_->read(buf_, size_);
    if (n < size_) {
        // The first short read is the end of the data; a second one is a failure.
        if (short_reads_ > 0)
            g_os->printerror(fail_message_);
        short_reads_++;
    } else {
        short_reads_ = 0;
    }
    fill_ = n;
    pos_ = 0;
    return n;
}

int raster_input_buffer::read(unsigned char *dst, int n)
{
    int got = 0;
    while (got < n) {
        // An empty buffer is refilled on demand, so a request may span several refills; a refill
        // without bytes ends the copy early.
        if (pos_ == fill_ && refill() <= 0)
            break;
        int k = fill_ - pos_ < n - got ? fill_ - pos_ : n - got;
        std::memcpy(dst + got, buf_ + pos_, (size_t)k);
        pos_ += k;
        got += k;
    }
    return got;
}

int raster_input_buffer::give_back(int skip)
{
    if (!buf_)
        return 0;
    // With 100 bytes filled, position 60 and skip 10, after is 70 and 30 bytes go back. With skip
    // 50 it is 110, so 10 bytes are still to be dropped from the input. The sum is 64-bit so that
    // a large skip cannot overflow.
    int64_t after = (int64_t)pos_ + skip;
    if (after <= fill_) {
        int rest = fill_ - (int)after;
        int r = rest > 0 ? input_->filerewind(buf_ + after, rest) : 0;
        // The buffer counts as used up even when the push-back failed, so the returned bytes are
        // not delivered a second time from here.
        pos_ = fill_;
        return r;
    }
    int missing = (int)(after - fill_);
    pos_ = fill_;
    return input_->read(nullptr, missing) == missing ? 0 : -1;
}
