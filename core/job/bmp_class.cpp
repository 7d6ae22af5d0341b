// bmp_class: the file and information headers, the colour table up to the pixel data, and
// the conversion of blue-green-red pixels to the delivered (0, red, green, blue) layout.
#include "job/bmp_class.h"
#include "support/result_codes.h"

#include <cstring>

#include "job/raster_limits.h"
#include "job/raster_pixels.h"
#include "support/support.h"
#include "system/os_class.h"

// Bytes of the file header and of the smallest information header the reader takes.
static const int file_header_bytes = 14;
// The fields read by open end at byte 50 of the file, so the two headers together, 54 bytes, cover
// them all.
static const int info_header_bytes = 40;

bmp_class::bmp_class() : file_bits_(0), file_line_(0), line_buffer_(nullptr)
{
}

// Putting the value together byte by byte works at any address and on any byte order. The casts
// come before the shifts so that a high top byte does not run into a sign bit.
static uint32_t le32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static int le16(const unsigned char *p)
{
    return p[0] | p[1] << 8;
}

// Reads and drops count bytes; 0, or 1 when the input ends first.
static int skip_bytes(internal_pixmap *input, int64_t count)
{
    while (count > 0) {
        // The count is 64 bits wide but a read takes an int, so the skip goes in steps of at most
        // 1 MiB: 2500000 bytes are dropped as 1048576, 1048576 and 402848. A count of zero or less
        // reads nothing.
        int n = count > (1 << 20) ? 1 << 20 : (int)count;
        if (input->read(nullptr, n) != n)
            return 1;
        count -= n;
    }
    return 0;
}

// Reads strictly forward, keeping track of the position: headers, rest of the information header,
// colour table, gap. On success the input stands at the first pixel line, where get_scanline
// continues.
int bmp_class::open(internal_pixmap *input)
{
    input_ = input;
    unsigned char h[file_header_bytes + info_header_bytes];
    if (input_->read(h, (int)sizeof h) != (int)sizeof h) {
        g_os->printerror("bmp_class::open: can't read header");
        return 1;
    }
    if (h[0] != 'B' || h[1] != 'M') {
        g_os->printfatal("bmp_class::open: no valid bmp file");
        return 1;
    }
    uint32_t data_offset = le32(h + 10);
    uint32_t info_size = le32(h + 14);
    // Width and height are signed in the file. Held in 64 bits, even the most negative height can
    // be negated without overflow.
    int64_t width = (int32_t)le32(h + 18);
    int64_t height = (int32_t)le32(h + 22);
    file_bits_ = le16(h + 28);
    uint32_t compression = le32(h + 30);
    uint32_t colours_used = le32(h + 46);
    if (compression != 0) {
        g_os->printerror("bmp_class::open: can't handle compression yet");
        return 1;
    }
    if (file_bits_ != 1 && file_bits_ != 8 && file_bits_ != 24 && file_bits_ != 32) {
        g_os->printerror("bmp_class::open: can't handle %d bits per pixel", file_bits_);
        return 1;
    }
    int64_t table_start = file_header_bytes + (int64_t)info_size;
    // 2 or 256 colours for 1 and 8 bits; zero means that the pixels hold their colours directly
    // and no table is read.
    int64_t palette_max = file_bits_ <= 8 ? (int64_t)1 << file_bits_ : 0;
    // The pixel data lies behind the headers (V4 and V5 headers and colour tables precede it).
    if (info_size < (uint32_t)info_header_bytes || data_offset < table_start ||
        (palette_max && colours_used > palette_max) || !raster_limits::size_ok(width, height < 0 ? -height : height)) {
        g_os->printfatal("bmp_class::open: no valid bmp file");
        return 1;
    }
    // A positive height means that the lowest line comes first in the file. This has to be noted
    // before the sign is removed.
    header_.bottom_up = height > 0;
    if (height < 0)
        height = -height;
    int delivered = file_bits_ == 24 ? 32 : file_bits_;
    // Lines in the file are padded to a multiple of 4 bytes, so 15 bytes of pixels occupy 16. The
    // delivered line length set below leaves this padding out.
    file_line_ = (int)((raster_limits::line_bytes(width, file_bits_) + 3) & ~(int64_t)3);
    set_header("BMP Windows", (int)width, (int)height, delivered,
               (int)raster_limits::line_bytes(width, delivered));
    // Converts pixels per metre to pixels per inch, rounded: 11811 * 254 + 5000 is 3004994, which
    // gives 300. The product is formed in 64 bits because large values would overflow an int.
    header_.x_resolution = (int)(((int64_t)(int32_t)le32(h + 38) * 254 + 5000) / 10000);
    header_.y_resolution = (int)(((int64_t)(int32_t)le32(h + 42) * 254 + 5000) / 10000);
    header_.color = file_bits_ > 8;

    int64_t position = (int64_t)sizeof h;
    if (skip_bytes(input_, table_start - position) != 0) {
        g_os->printerror("bmp_class::open: can't read header");
        return 1;
    }
    position = table_start;
    if (palette_max) {
        // Room for 256 entries of 4 bytes, whatever the file holds. Clearing it makes entries that
        // the file does not list black.
        color_map_ = (unsigned char *)g_support->memalloc(1024, "bmp_class: colour table");
        if (!color_map_) {
            g_os->printerror("bmp::open: could not allocate line buffer");
            return QF_NO_MEMORY;
        }
        std::memset(color_map_, 0, 1024);
        // A colour count of zero stands for the full table. The count is then limited to what fits
        // before the pixel data, so that reading the table cannot run into the pixels.
        int64_t entries = colours_used ? colours_used : palette_max;
        if (entries > (data_offset - table_start) / 4)
            entries = (data_offset - table_start) / 4;
        for (int64_t i = 0; i < entries; i++) {
            unsigned char e[4];
            if (input_->read(e, 4) != 4) {
                g_os->printerror("bmp_class::open: can't read header");
                return 1;
            }
            // The file stores blue, green, red and a spare byte. The delivered entry starts with
            // the 0 left by the clearing, followed by red, green and blue.
            color_map_[4 * i + 1] = e[2];
            color_map_[4 * i + 2] = e[1];
            color_map_[4 * i + 3] = e[0];
        }
        position += 4 * entries;
    }
    if (skip_bytes(input_, (int64_t)data_offset - position) != 0) {
        g_os->printerror("bmp_class::open: can't read header");
        return 1;
    }
    line_buffer_ = (unsigned char *)g_support->memalloc((uint32_t)file_line_, "bmp_class: line buffer");
    if (!line_buffer_) {
        g_os->printerror("bmp::open: could not allocate line buffer");
        return QF_NO_MEMORY;
    }
    return 0;
}

// Delivers the next line in file order, so header_.bottom_up tells the caller where it belongs.
// open must have succeeded, and dst must have room for header_.bytes_per_line bytes. The padded
// line is read whole, which keeps the input aligned with the next one.
int bmp_class::get_scanline(int unused, unsigned char *dst)
{
    if (input_->read(line_buffer_, file_line_) != file_line_) {
        g_os->printerror("bmp_class::get_scanline: fread failed");
        return 1;
    }
    const unsigned char *s = line_buffer_;
    int w = header_.width;
    if (file_bits_ == 24 || file_bits_ == 32) {
        // The second argument is the source pixel size, 3 or 4 bytes; both kinds are delivered
        // with 4 bytes per pixel.
        raster_pixels::bgr_to_pad_rgb(s, file_bits_ / 8, dst, w);
    } else {
        std::memcpy(dst, s, (size_t)header_.bytes_per_line);
    }
    return 0;
}

// Releases both blocks allocated by open, including those left behind when open fails partway.
void bmp_class::close()
{
    free_block(line_buffer_);
    free_block(color_map_);
}
