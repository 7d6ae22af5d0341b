// pcx_class: header checks, the run-length decoder, the merge of three colour planes and the
// palettes of 1- and 8-bit images.
#include "job/pcx_class.h"
#include "support/result_codes.h"

#include <cstring>

#include "job/raster_limits.h"
#include "support/support.h"
#include "system/os_class.h"

// Bytes of the palette marker and the 256-colour palette behind an 8-bit image.
static const int trailing_palette_bytes = 769;

pcx_class::pcx_class()
    : encoding_(0), bits_(0), planes_(0), plane_bytes_(0), file_line_(0), line_buffer_(nullptr)
{
}

static int le16(const unsigned char *p)
{
    // Built from single bytes, low byte first, so neither the machine's byte order nor alignment
    // matters: 0x80 0x02 gives 640.
    return p[0] | p[1] << 8;
}

// A 1-bit image has two pixel values, so the first two triples of the header palette are enough.
// They are widened to four bytes with a leading zero.
void pcx_class::ega_palette(const unsigned char *header_palette, unsigned char *out)
{
    for (int i = 0; i < 2; i++) {
        out[4 * i] = 0;
        std::memcpy(out + 4 * i + 1, header_palette + 3 * i, 3);
    }
}

void pcx_class::grey_palette(unsigned char *out)
{
    for (int i = 0; i < 256; i++) {
        out[4 * i] = 0;
        out[4 * i + 1] = out[4 * i + 2] = out[4 * i + 3] = (unsigned char)i;
    }
}

void pcx_class::cube_palette(unsigned char *out)
{
    for (int i = 0; i < 256; i++) {
        unsigned char *e = out + 4 * i;
        e[0] = 0;
        if (i <= 248) {
            // The index is taken apart as 35 * red + 5 * green + blue, with the added constants
            // rounding the division. Index 123 gives steps 3, 3 and 3, and so red 128, green 128
            // and blue 191.
            e[1] = (unsigned char)((i / 35 * 255 + 3) / 6);
            e[2] = (unsigned char)(((i / 5) % 7 * 255 + 3) / 6);
            e[3] = (unsigned char)(((i % 5) * 255 + 2) / 4);
        } else {
            // The last seven entries are greys from black to white: 249 gives 3 / 6 = 0, 250 gives
            // 43 and 255 gives 1533 / 6 = 255.
            e[1] = e[2] = e[3] = (unsigned char)((255 * i - 63492) / 6);
        }
    }
}

// Checks the 128-byte header before it allocates, then sets up the line buffer and the buffered
// reader that get_scanline needs. After a failure close frees what was allocated.
int pcx_class::open(internal_pixmap *input)
{
    input_ = input;
    unsigned char h[128];
    if (input_->read(h, 128) != 128) {
        g_os->printerror("pcx_class::open: can't read header");
        return 1;
    }
    encoding_ = h[2];
    g_os->printlog("PCX compression %d", encoding_);
    bits_ = h[3];
    if (h[0] != 10 || encoding_ >= 2 || bits_ >= 25) {
        g_os->printfatal("pcx_class::open: no valid pcx file");
        return 1;
    }
    // The header holds the first and last pixel, both inclusive, hence the added 1: 0 to 639 is
    // 640 wide. A reversed pair gives zero or less and is left to size_ok.
    int64_t width = (int64_t)le16(h + 8) - le16(h + 4) + 1;
    int64_t height = (int64_t)le16(h + 10) - le16(h + 6) + 1;
    planes_ = h[65];
    plane_bytes_ = le16(h + 66);
    int palette_info = le16(h + 68);
    int delivered_bits;
    // A line of a three-plane image holds all red bytes, then all green, then all blue, so the
    // three are read and unpacked as one unit.
    if (planes_ == 3 && bits_ == 8) {
        delivered_bits = 32;
        file_line_ = 3 * plane_bytes_;
    } else if (planes_ == 1 && (bits_ == 1 || bits_ == 2 || bits_ == 4 || bits_ == 8)) {
        delivered_bits = bits_;
        file_line_ = plane_bytes_;
    } else {
        g_os->printfatal("pcx_class::open: planes not supported");
        return 1;
    }
    // Every plane line must hold the pixels of the image width.
    if (!raster_limits::size_ok(width, height) ||
        plane_bytes_ < raster_limits::line_bytes(width, bits_)) {
        g_os->printfatal("pcx_class::open: no valid pcx file");
        return 1;
    }
    // The delivered length comes from the plane length and not the width, because get_scanline
    // also passes on the padding at the end of a plane line.
    set_header("PCX", (int)width, (int)height, delivered_bits,
               planes_ == 3 ? 4 * plane_bytes_ : plane_bytes_);
    header_.x_resolution = le16(h + 12);
    header_.y_resolution = le16(h + 14);
    header_.planes = 1;
    header_.color = palette_info == 1 && bits_ > 1;
    header_.palette_size = bits_ >= 2 && bits_ <= 8 ? 1 << bits_ : 0;

    line_buffer_ = (unsigned char *)g_support->memalloc((uint32_t)file_line_, "pcx_class: line buffer");
    if (!line_buffer_ || in_.init(input_, file_line_, "pcx_class: input buffer",
                                  "pcx_class::fill_buffer: fread failed") != 0) {
        g_os->printerror("pcx::open: could not allocate line_buffer");
        return QF_NO_MEMORY;
    }
    if (delivered_bits == 1 || delivered_bits == 8) {
        color_map_ = (unsigned char *)g_support->memalloc(1024, "pcx_class: temp buffer");
        if (!color_map_) {
            g_os->printerror("pcx::open: could not allocate color_map");
            return QF_NO_MEMORY;
        }
        if (delivered_bits == 1)
            ega_palette(h + 16, color_map_);
        else if (palette_info == 2)
            grey_palette(color_map_);
        else
            cube_palette(color_map_);
    }
    return 0;
}

// A byte of 192 or more is a run: its low six bits are the count and the next byte is the value,
// so 0xC5 0x20 gives five bytes of 0x20. Smaller bytes stand for themselves. A run may cross from
// one plane into the next, but not past the end of the line.
int pcx_class::uncompress_line()
{
    int out = 0;
    while (out < file_line_) {
        int b = in_.next_byte();
        if (b < 0)
            break;
        if (b >= 192) {
            int count = b & 63;
            int v = in_.next_byte();
            // Tested before the memset, as a run from a damaged file could otherwise write behind
            // the line buffer.
            if (v < 0 || out + count > file_line_)
                break;
            std::memset(line_buffer_ + out, v, (size_t)count);
            out += count;
        } else {
            line_buffer_[out++] = (unsigned char)b;
        }
    }
    // Running out of input and an overlong run both leave the loop early, and the short count
    // reveals them here.
    if (out != file_line_) {
        g_os->printerror("pcx::pcx_uncompress_line: error in decompression");
        return 1;
    }
    return 0;
}

// Lines come in file order, unpacked when encoding_ is 1 and read as they are when it is 0. dst
// must hold the line length set in open.
int pcx_class::get_scanline(int unused, unsigned char *dst)
{
    if (encoding_ == 1) {
        if (uncompress_line() != 0) {
            g_os->printerror("pcx_class::get_scanline: uncompress failed");
            return 1;
        }
    } else if (in_.read(line_buffer_, file_line_) != file_line_) {
        g_os->printerror("pcx_class::get_scanline: fread failed");
        return 1;
    }
    if (planes_ != 3) {
        std::memcpy(dst, line_buffer_, (size_t)file_line_);
        return 0;
    }
    // The planes lie one after another at distances of plane_bytes_, and one byte from each makes
    // a pixel with a leading zero.
    const unsigned char *r = line_buffer_, *g = r + plane_bytes_, *b = g + plane_bytes_;
    for (int i = 0; i < plane_bytes_; i++, dst += 4) {
        dst[0] = 0;
        dst[1] = r[i];
        dst[2] = g[i];
        dst[3] = b[i];
    }
    return 0;
}

void pcx_class::close()
{
    if (!(in_.reached_end() && input_->at_end())) {
        // An 8-bit image with one plane is followed by its palette block, which counts as part of
        // the image when the reader gives back its input.
        int skip = planes_ == 1 && bits_ == 8 ? trailing_palette_bytes : 0;
        if (in_.give_back(skip) != 0)
            g_os->printerror("pcx::close: fseek failed - can't rewind");
    }
    // Has to come after give_back, which still needs the reader's state.
    in_.release();
    free_block(line_buffer_);
    free_block(color_map_);
}
