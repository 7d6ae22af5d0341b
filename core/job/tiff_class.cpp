// tiff_class: follows the directory chain forward, skips to the one strip and delivers its
// lines as 4-byte pixels, decoding PackBits where the file uses it.
#include "job/tiff_class.h"
#include "support/result_codes.h"

#include <cstring>

#include "job/raster_limits.h"
#include "job/raster_pixels.h"
#include "support/support.h"
#include "system/os_class.h"

// Tags the reader takes from a directory.
enum {
    tag_width = 256,
    tag_height = 257,
    tag_compression = 259,
    tag_photometric = 262,
    tag_strip_offsets = 273,
    tag_samples = 277,
    tag_rows_per_strip = 278,
    tag_strip_byte_counts = 279
};
static const uint32_t compression_packbits = 32773;
// Entry types whose value is a 16-bit number at the start of the value field.
static const uint32_t type_short = 3;

tiff_class::tiff_class()
    : big_endian_(0), position_(0), compression_(0), samples_(1), file_line_(0),
      line_buffer_(nullptr)
{
}

// The byte order comes from big_endian_, so open must have set it from the file's first two bytes:
// the bytes 0 and 42 make 42 when it is set and 10752 when it is not.
uint32_t tiff_class::get16(const unsigned char *p) const
{
    return big_endian_ ? (uint32_t)p[0] << 8 | p[1] : (uint32_t)p[1] << 8 | p[0];
}

uint32_t tiff_class::get32(const unsigned char *p) const
{
    return big_endian_ ? (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]
                       : (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

// A short read still moves position_ by what arrived, so that it keeps matching the input. File
// offsets are compared with it, so the input must stand at the file's first byte when position_ is
// 0.
int tiff_class::read_bytes(unsigned char *dst, int n)
{
    int got = input_->read(dst, n);
    position_ += got;
    return got == n ? QF_OK : QF_READ_FAILED;
}

// The input is only ever read forward, so a target behind position_ fails, while one equal to it
// succeeds without a read.
int tiff_class::skip_to(int64_t position)
{
    if (position < position_)
        return QF_READ_FAILED;
    while (position_ < position) {
        int64_t step = position - position_;
        // Steps of at most 1 MiB keep a 64-bit distance within the int count that read takes: 2.5
        // MiB goes in three reads.
        int n = step > (1 << 20) ? 1 << 20 : (int)step;
        int got = input_->read(nullptr, n);
        position_ += got;
        if (got < n)
            return QF_READ_FAILED;
    }
    return 0;
}

int tiff_class::open(internal_pixmap *input)
{
    input_ = input;
    unsigned char head[8];
    if (read_bytes(head, 8) != 0 || (head[0] != 'I' && head[0] != 'M') || head[1] != head[0]) {
        g_os->printerror("tiff_class::open: bad header");
        return 1;
    }
    big_endian_ = head[0] == 'M';
    // This number is stored in the file's own byte order, so it can only be checked after
    // big_endian_ is set.
    if (get16(head + 2) != 42) {
        g_os->printerror("tiff_class::open: bad header");
        return 1;
    }
    compression_ = 0;
    samples_ = 1;
    uint32_t photometric_bits = 0, width = 0, height = 0, strip_offset = 0;
    uint32_t next = get32(head + 4);
    // A link of 0 ends the chain. The values are kept across directories, so a later one overrides
    // an earlier one. A link back to a directory already read lies behind position_ and fails in
    // skip_to, so the chain cannot circle.
    while (next != 0) {
        if (skip_to(next) != 0)
            return QF_READ_FAILED;
        unsigned char count_bytes[2];
        if (read_bytes(count_bytes, 2) != 0)
            return QF_READ_FAILED;
        uint32_t entries = get16(count_bytes);
        for (uint32_t i = 0; i < entries; i++) {
            unsigned char e[12];
            if (read_bytes(e, 12) != 0)
                return QF_READ_FAILED;
            uint32_t tag = get16(e), type = get16(e + 2), count = get32(e + 4);
            // A 16-bit value fills only the first two bytes of the field. Read as 32 bits in a
            // big-endian file, the bytes 0 3 0 0 would give 196608 instead of 3.
            uint32_t value = type == type_short ? get16(e + 8) : get32(e + 8);
            switch (tag) {
            case tag_width:
                width = value;
                g_os->printlog("tiff_header.width = %d", (int)value);
                break;
            case tag_height:
                height = value;
                g_os->printlog("tiff_header.height = %d", (int)value);
                break;
            case tag_compression:
                compression_ = value;
                break;
            case tag_photometric:
                // These figures only mark the kind for the check after the chain, where 1 matches
                // no accepted layout. An unknown value leaves the mark as it was; if that is still
                // 0, the file is refused there.
                if (value == 2)
                    photometric_bits = 24;
                else if (value == 0 || value == 1)
                    photometric_bits = 1;
                else if (value == 5)
                    photometric_bits = 32;
                else
                    g_os->printerror("tiff_class::open: unsupported photometric interpretation %d",
                                     (int)value);
                break;
            case tag_strip_offsets:
            case tag_strip_byte_counts:
                // With a count of 1 the field holds the offset itself; more values would be a list
                // stored elsewhere, which this forward reader does not follow.
                if (count != 1) {
                    g_os->printerror("tiff_class::open: field count != 1 currently unsupported");
                    return 1;
                }
                if (tag == tag_strip_offsets)
                    strip_offset = value;
                break;
            case tag_samples:
                samples_ = (int)value;
                break;
            default:
                break;
            }
        }
        unsigned char link[4];
        if (read_bytes(link, 4) != 0)
            return QF_READ_FAILED;
        next = get32(link);
    }
    // The pixel data must begin at or after the end of the last directory; a missing offset stays
    // 0 and fails here.
    if (skip_to(strip_offset) != 0)
        return QF_READ_FAILED;

    int cmyk = 0;
    // Until the multiplication by the width, file_line_ holds bytes per pixel, with 0 for an
    // unsupported layout. A width of 1000 with three samples ends as 3000 bytes per file line and
    // 4000 per delivered line.
    if (samples_ == 3 && photometric_bits == 24)
        file_line_ = 3;
    else if (samples_ == 4 && (photometric_bits == 24 || photometric_bits == 32))
        file_line_ = 4, cmyk = photometric_bits == 32;
    else
        file_line_ = 0;
    if (file_line_ == 0 || !raster_limits::size_ok(width, height)) {
        g_os->printfatal("tiff_class::open: image format not supported");
        return 1;
    }
    file_line_ *= (int)width;
    set_header("TIFF", (int)width, (int)height, 32, 4 * (int)width);
    header_.x_resolution = header_.y_resolution = 100;
    header_.planes = 1;
    header_.color = 1;
    header_.cmyk = cmyk;
    line_buffer_ = (unsigned char *)g_support->memalloc((uint32_t)file_line_, "tiff_class: line buffer");
    if (!line_buffer_) {
        g_os->printerror("tiff::open: could not allocate line_buffer");
        return QF_NO_MEMORY;
    }
    if (compression_ == compression_packbits &&
        packed_.init(input_, file_line_, "tiff_class: packed input",
                     "tiff_class::fill_buffer: fread failed") != 0) {
        g_os->printerror("tiff::open: could not allocate line_buffer");
        return QF_NO_MEMORY;
    }
    return 0;
}

int tiff_class::uncompress_line()
{
    int out = 0;
    while (out < file_line_) {
        int n = packed_.next_byte();
        if (n < 0)
            break;
        // A count byte below 128 announces that many plus one literal bytes, so 2 copies three.
        if (n < 128) {
            if (out + n + 1 > file_line_)
                break;
            if (packed_.read(line_buffer_ + out, n + 1) != n + 1)
                break;
            out += n + 1;
        } else if (n > 128) {
            // Above 128 the next byte is repeated 257 - n times: 254 gives three copies. Exactly
            // 128 matches neither branch and is passed over.
            int v = packed_.next_byte();
            if (v < 0 || out + 257 - n > file_line_)
                break;
            std::memset(line_buffer_ + out, v, (size_t)(257 - n));
            out += 257 - n;
        }
    }
    // A run may not cross the end of a line, so anything but an exactly filled line is an error.
    if (out != file_line_) {
        g_os->printerror("tiff::tiff_uncompress_line: error in decompression");
        return 1;
    }
    return 0;
}

// The line argument is not consulted: each call delivers the next line of the file, so lines must
// be taken in order. On failure dst is left unwritten.
int tiff_class::get_scanline(int unused, unsigned char *dst)
{
    if (compression_ == compression_packbits) {
        if (uncompress_line() != 0) {
            g_os->printerror("tiff_class::get_scanline: uncompress failed");
            return 1;
        }
    } else if (read_bytes(line_buffer_, file_line_) != 0) {
        g_os->printerror("tiff_class::get_scanline: fread failed");
        return 1;
    }
    int w = header_.width;
    if (file_line_ == 3 * w)
        raster_pixels::rgb_to_pad_rgb(line_buffer_, dst, w);
    else
        raster_pixels::last_to_front(line_buffer_, dst, w);
    return 0;
}

// The failure returns of open free nothing, so a line buffer it had already allocated is left to
// this call.
void tiff_class::close()
{
    packed_.give_back(0);
    packed_.release();
    free_block(line_buffer_);
}
