// cupsraster_class: synchronisation word and page header (reversed when the stream has the
// other byte order), the checks of the page layout, the version 2 run decoder with line
// repeats, and the conversion of colour pixels.
#include "job/cupsraster_class.h"
#include "support/result_codes.h"

#include <cstring>

#include "job/raster_limits.h"
#include "job/raster_pixels.h"
#include "support/support.h"
#include "system/os_class.h"

// The synchronisation words as host-order numbers of their first four bytes.
struct sync_word {
    uint32_t value;
    int version;
};
static const sync_word sync_words[] = {
    {0x52615374, 1}, {0x52615332, 2}, {0x52615333, 3},
};

// The layouts the reader converts: bits a pixel, bits a colour and the colour spaces.
struct raster_layout {
    int bits_per_pixel;
    int bits_per_color;
    unsigned spaces;  // bit n set: colour space n
};
// Bits 0 and 3 are set, which gives the mask 9.
static const unsigned gray_spaces = 1u << cupsraster_class::space_white | 1u << cupsraster_class::space_black;
static const raster_layout raster_layouts[] = {
    {1, 1, gray_spaces},
    {8, 8, gray_spaces},
    {8, 2, 1u << cupsraster_class::space_rgb | 1u << cupsraster_class::space_cmy |
               1u << cupsraster_class::space_cmyk},
    {16, 16, gray_spaces},
    {24, 8, 1u << cupsraster_class::space_rgb | 1u << cupsraster_class::space_cmy},
    {32, 8, 1u << cupsraster_class::space_cmyk},
};

// Turns 0x01020304 into 0x04030201; applied twice it gives the number back, so it serves both
// directions.
static uint32_t swap32(uint32_t v)
{
    return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
}

uint32_t cupsraster_page_header::field(int i) const
{
    uint32_t v;
    // Copied bytewise, so the field needs no alignment; field 29, the width, starts at byte 256 +
    // 116 = 372. The value is in host order only after open() has reversed the header where
    // needed.
    std::memcpy(&v, bytes + text_bytes + 4 * i, 4);
    return v;
}

cupsraster_class::cupsraster_class(int version)
    : version_(version), reversed_(0), raster_line_(0), pixel_bytes_(1), bits_per_pixel_(0),
      bits_per_color_(0), color_space_(0), repeat_left_(0), copy_buffer_(nullptr),
      temp_buffer_(nullptr)
{
    // A version 1 page fills just the first 420 bytes, so the rest stays zero for users of
    // get_extra().
    std::memset(page_.bytes, 0, sizeof page_.bytes);
}

int cupsraster_class::read_sync()
{
    // The word is kept in the input and read only while that is 0. A reader for a later page thus
    // does not take the first four bytes of its page header for a synchronisation word.
    if (input_->raster_sync == 0) {
        unsigned char b[4];
        if (input_->read(b, 4) != 4)
            return 1;
        std::memcpy(&input_->raster_sync, b, 4);
    }
    uint32_t v = input_->raster_sync;
    for (const sync_word &s : sync_words) {
        if (v == s.value || swap32(v) == s.value) {
            // A match only after swapping means that the stream has the other byte order. The
            // version found here replaces the one given to the constructor.
            reversed_ = v != s.value;
            version_ = s.version;
            return 0;
        }
    }
    return 1;
}

int cupsraster_class::check_layout()
{
    if (page_.field(cupsraster_page_header::cups_color_order) != 0) {
        g_os->printerror("cupsraster:open: only chunked images supported");
        return 1;
    }
    uint32_t space = page_.field(cupsraster_page_header::cups_color_space);
    // Besides refusing other colour spaces, this keeps space at 6 or less, so the shift by space
    // in the layout search stays within the width of the mask.
    if (space != space_white && space != space_rgb && space != space_black && space != space_cmy &&
        space != space_cmyk) {
        g_os->printerror("cupsraster:open: only white, rgb & cmyk color space supported");
        return 1;
    }
    uint32_t bpp = page_.field(cupsraster_page_header::cups_bits_per_pixel);
    uint32_t bpc = page_.field(cupsraster_page_header::cups_bits_per_color);
    const raster_layout *layout = nullptr;
    // Both depths and the colour space must fit one entry: 24 bits with 8 a colour takes spaces 1
    // and 4, so CMYK at 24 bits finds no layout.
    for (const raster_layout &l : raster_layouts)
        if ((uint32_t)l.bits_per_pixel == bpp && (uint32_t)l.bits_per_color == bpc &&
            (l.spaces >> space & 1))
            layout = &l;
    if (!layout) {
        g_os->printerror("cupsraster:open: %d bits per pixel not supported", (int)bpp);
        return 1;
    }
    int64_t width = page_.field(cupsraster_page_header::cups_width);
    int64_t height = page_.field(cupsraster_page_header::cups_height);
    int64_t bpl = page_.field(cupsraster_page_header::cups_bytes_per_line);
    // The line length in the header must equal the computed one exactly, because the buffers and
    // reads below are sized by it.
    if (!raster_limits::size_ok(width, height) || bpl != raster_limits::line_bytes(width, bpp)) {
        g_os->printerror("cupsraster:open: bytes per line %d do not match width %d", (int)bpl,
                         (int)width);
        return 1;
    }
    bits_per_pixel_ = (int)bpp;
    bits_per_color_ = (int)bpc;
    color_space_ = (int)space;
    raster_line_ = (int)bpl;
    // A 24-bit line of 100 pixels has 300 bytes and gives 3. At 1 bit a pixel the division can
    // give 0, as with 13 / 100, and the run decoder then works on single bytes.
    pixel_bytes_ = raster_line_ / (int)width;
    if (pixel_bytes_ < 1)
        pixel_bytes_ = 1;
    return 0;
}

// Writes 256 entries of four bytes: a zero, then red, green and blue. out must hold 1024 bytes.
int cupsraster_class::make_palette(unsigned char *out) const
{
    for (int i = 0; i < 256; i++) {
        unsigned char *e = out + 4 * i;
        e[0] = 0;
        if (bits_per_pixel_ == 1) {
            // In the white space a set bit is white; in the black space a set bit is ink, so entry
            // 0 is the white one.
            unsigned char white_first = color_space_ == space_white ? i == 1 : i == 0;
            e[1] = e[2] = e[3] = white_first ? 255 : 0;
        } else if (bits_per_color_ == 8) {
            e[1] = e[2] = e[3] = (unsigned char)(color_space_ == space_white ? i : 255 - i);
        } else {
            // Each colour has two bits, scaled by 85 to 0, 85, 170 or 255. In RGB the pixel 27
            // (binary 00 01 10 11) becomes 85, 170, 255; in CMY it is first inverted to 228 and
            // becomes 170, 85, 0.
            int v = color_space_ == space_rgb ? i : 255 - i;
            e[1] = (unsigned char)((v / 16) % 4 * 85);
            e[2] = (unsigned char)((v / 4) % 4 * 85);
            e[3] = (unsigned char)(v % 4 * 85);
        }
    }
    return 0;
}

int cupsraster_class::open(internal_pixmap *input)
{
    input_ = input;
    repeat_left_ = 0;
    if (read_sync() != 0)
        return 1;
    int total = version_ == 1 ? cupsraster_page_header::v1_bytes : cupsraster_page_header::v2_bytes;
    if (input_->read(page_.bytes, total) != total)
        return 1;
    if (reversed_) {
        g_os->printlog("cupsraster:open: reversing header");
        // Only the 41 number fields are reversed; the texts before them are bytes, and what
        // follows them stays in the order of the stream. This must come before check_layout(),
        // which reads the fields as host numbers.
        for (int i = 0; i < cupsraster_page_header::field_count; i++) {
            unsigned char *p = page_.bytes + cupsraster_page_header::text_bytes + 4 * i;
            uint32_t v;
            std::memcpy(&v, p, 4);
            v = swap32(v);
            std::memcpy(p, &v, 4);
        }
    }
    if (check_layout() != 0)
        return 1;
    // 24-bit pixels are delivered with a leading pad byte, so the header announces 32 bits and a
    // longer line than the file has.
    int delivered = bits_per_pixel_ == 24 ? 32 : bits_per_pixel_;
    int width = (int)page_.field(cupsraster_page_header::cups_width);
    set_header("CupsRaster", width, (int)page_.field(cupsraster_page_header::cups_height),
               delivered, (int)raster_limits::line_bytes(width, delivered));
    header_.x_resolution = (int)page_.field(cupsraster_page_header::hw_resolution_x);
    header_.y_resolution = (int)page_.field(cupsraster_page_header::hw_resolution_y);
    // Taken from the depth in the file, since 24-bit RGB and CMY pages are delivered with 32 bits
    // too.
    header_.cmyk = bits_per_pixel_ == 32;
    header_.sixteen_bit = bits_per_pixel_ == 16;
    header_.color = bits_per_pixel_ >= 24 || bits_per_color_ == 2;

    // Only version 2 lines are compressed; the copy buffer keeps a decoded line for its repeats.
    // When a later step fails, what was allocated stays held until close().
    if (version_ == 2) {
        if (in_.init(input_, raster_line_, "cupsraster_class: line buffer",
                     "cupsraster_class::fill_buffer: fread failed") != 0 ||
            !(copy_buffer_ = (unsigned char *)g_support->memalloc((uint32_t)raster_line_,
                                                                  "cupsraster_class: copy buffer"))) {
            g_os->printerror("cupsraster::open: could not allocate line buffer");
            return QF_NO_MEMORY;
        }
    }
    // Holds the line as it is in the file, because conversion cannot be done in place. Without
    // this buffer get_scanline() decodes straight into the caller's memory.
    if (delivered == 32 &&
        !(temp_buffer_ = (unsigned char *)g_support->memalloc((uint32_t)raster_line_, "pcx_class: temp buffer"))) {
        g_os->printerror("pcx::open: could not allocate temp_buffer");
        return QF_NO_MEMORY;
    }
    if (bits_per_pixel_ == 1 || bits_per_pixel_ == 8) {
        color_map_ = (unsigned char *)g_support->memalloc(1024, "cupsraster_class: temp buffer");
        if (!color_map_) {
            g_os->printerror("cupsraster::open: could not allocate color_map");
            return QF_NO_MEMORY;
        }
        make_palette(color_map_);
    }
    return 0;
}

int cupsraster_class::uncompress_line(unsigned char *dst)
{
    // A repeated line takes no input; it comes from the copy saved when it was first decoded.
    if (repeat_left_ > 0) {
        std::memcpy(dst, copy_buffer_, (size_t)raster_line_);
        repeat_left_--;
        return 0;
    }
    if (raster_line_ % pixel_bytes_ != 0)
        return QF_FAILED;
    // The count before each line says how many further times it appears: 0 means once, 3 means
    // this line and three copies.
    int repeat = in_.next_byte();
    if (repeat < 0) {
        g_os->printerror("cupsraster_class::decompress_scanline: fread failed");
        return 1;
    }
    int b = pixel_bytes_;
    int left = raster_line_;
    unsigned char *out = dst;
    while (left > 0) {
        // An early end of input leaves left above 0, which is reported as an error after the loop.
        int n = in_.next_byte();
        if (n < 0)
            break;
        // 0..127: one pixel n + 1 times; 128..255: 257 - n pixels as they are.
        int count = n < 128 ? n + 1 : 257 - n;
        // Checked before anything is written, so a run cannot go past the end of dst.
        if ((int64_t)count * b > left) {
            g_os->printerror("cups::cups_uncompress_line: error in decompression count=%d len=%d",
                             count, left);
            repeat_left_ = 0;
            return 1;
        }
        // With 3-byte pixels, n = 2 reads 3 bytes and writes them three times, while n = 254 reads
        // three different pixels; both fill 9 bytes.
        if (n < 128) {
            if (in_.read(out, b) != b)
                break;
            for (int i = 1; i < count; i++)
                std::memcpy(out + i * b, out, (size_t)b);
        } else if (in_.read(out, count * b) != count * b) {
            break;
        }
        out += count * b;
        left -= count * b;
    }
    if (left != 0) {
        g_os->printerror("cups::cups_uncompress_line: error in decompression count=%d len=%d", 0,
                         left);
        repeat_left_ = 0;
        return 1;
    }
    // Set only after the whole line is decoded, so a broken line is not repeated. The copy is
    // taken before get_scanline() swaps or converts anything, so each repeat goes through the same
    // steps as the first line.
    repeat_left_ = repeat;
    if (repeat > 0)
        std::memcpy(copy_buffer_, dst, (size_t)raster_line_);
    return 0;
}

int cupsraster_class::get_scanline(int unused, unsigned char *dst)
{
    unsigned char *line = temp_buffer_ ? temp_buffer_ : dst;
    if (version_ == 2) {
        if (uncompress_line(line) != 0)
            return 1;
    } else if (input_->read(line, raster_line_) != raster_line_) {
        g_os->printerror("cupsraster_class::decompress_scanline: fread failed");
        return 1;
    }
    int w = header_.width;
    // Samples of a stream in the other byte order are swapped to host order here, for compressed
    // and plain lines alike. Header fields were already reversed in open().
    if (bits_per_pixel_ == 16 && reversed_) {
        for (int i = 0; i < w; i++) {
            unsigned char t = line[2 * i];
            line[2 * i] = line[2 * i + 1];
            line[2 * i + 1] = t;
        }
    }
    if (!temp_buffer_)
        return 0;
    const unsigned char *s = temp_buffer_;
    if (bits_per_pixel_ == 32) {
        raster_pixels::last_to_front(s, dst, w);
    } else if (color_space_ == space_rgb) {
        raster_pixels::rgb_to_pad_rgb(s, dst, w);
    } else {
        // Here the pixels are 24-bit CMY, the only layout left. Each ink is inverted to its RGB
        // colour behind a zero pad byte: 0, 255, 55 becomes 0, 255, 0, 200.
        for (int i = 0; i < w; i++, s += 3, dst += 4) {
            dst[0] = 0;
            dst[1] = (unsigned char)(255 - s[0]);
            dst[2] = (unsigned char)(255 - s[1]);
            dst[3] = (unsigned char)(255 - s[2]);
        }
    }
    return 0;
}

void cupsraster_class::close()
{
    // The line buffer may have read beyond this page, and those bytes belong to the next one, so
    // they go back to the input before the buffer is released. At the end of both buffer and input
    // there is nothing to return.
    if (!(in_.reached_end() && input_ && input_->at_end()) && in_.give_back(0) != 0)
        g_os->printerror("cupsraster::close: fseek failed - can't rewind");
    in_.release();
    free_block(copy_buffer_);
    free_block(temp_buffer_);
    free_block(color_map_);
}
