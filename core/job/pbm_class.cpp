// pbm_class: the text header of PNM and PAM images (checked numbers, comments with counts)
// and the conversion of their big-endian samples to the delivered pixel layouts.
#include "job/pbm_class.h"
#include "support/result_codes.h"

#include <cstring>

#include "job/raster_limits.h"
#include "job/raster_pixels.h"
#include "support/support.h"
#include "system/os_class.h"

// Longest header line read, terminator included.
static const int header_line_max = 257;
// Largest number taken from a header (sizes are checked separately).
static const int64_t number_limit = 0x7FFFFFFF;

// Comment keywords and the header field each one fills.
struct comment_key {
    const char *name;
    // A pointer to member lets read_comment store any of the values through one loop.
    int32_t pixmap_header::*field;
};
static const comment_key comment_keys[] = {
    {"DocCopies", &pixmap_header::copies},
    {"CountGray", &pixmap_header::grey_count},
    {"CountRGB", &pixmap_header::rgb_count},
    {"CountCMYK", &pixmap_header::cmyk_count},
};

// PAM tuple types, the kind and the depth each one needs.
struct tuple_type {
    const char *name;
    int kind;
    // Samples per pixel, which open compares with the DEPTH of a PAM header.
    int depth;
};
static const tuple_type tuple_types[] = {
    {"GRAYSCALE", pbm_class::tuple_grey, 1},
    {"RGB", pbm_class::tuple_rgb, 3},
    {"CMYK", pbm_class::tuple_cmyk, 4},
};

// In the four sizes -1 means not read yet, which read_header and read_pnm_numbers test for. Zero
// wouldn't do, as it can be read from a file.
pbm_class::pbm_class()
    : width_(-1), height_(-1), depth_(-1), maxval_(-1), tuple_kind_(tuple_none), file_bits_(0),
      file_line_(0), line_buffer_(nullptr)
{
    magic_[0] = magic_[1] = 0;
}

// The keyword may stand anywhere in the line and one separator after it is skipped, so
// "DocCopies=3" sets copies to 3. A missing or bad number leaves the field as it was and is no
// error.
void pbm_class::read_comment(const char *line)
{
    g_os->printlog_text(line);
    for (const comment_key &k : comment_keys) {
        const char *at = std::strstr(line, k.name);
        size_t n = std::strlen(k.name);
        // A keyword at the very end of the line has no separator, and skipping one would step past
        // the terminator.
        if (!at || at[n] == 0)
            continue;
        int64_t v;
        if (raster_limits::parse_decimal(at + n + 1, number_limit, &v, nullptr) != 0)
            continue;
        // A copy count must be at least 1, while a pixel count of 0 is valid.
        if (k.field == &pixmap_header::copies && v <= 0)
            continue;
        // The cast can't lose bits because number_limit is the largest int32_t.
        header_.*k.field = (int32_t)v;
    }
}

// The keyword at the start of line followed by one separator: the text after it, else none.
static const char *after_keyword(const char *line, const char *keyword)
{
    size_t n = std::strlen(keyword);
    if (std::strncmp(line, keyword, n) != 0)
        return nullptr;
    // Without a separator the result is the empty rest of the line, not a pointer past its end.
    if (line[n] == 0)
        return line + n;
    return line + n + 1;
}

// Marks each field found with a bit in seen: 1, 2, 4 and 8 for the numbers, 16 for the tuple type
// and 32 for the end line. Together they make the 0x3F that read_header waits for. An unknown
// keyword or a bad number returns 1.
int pbm_class::read_pam_line(const char *line, int *seen)
{
    static const char *const number_keys[] = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
    int64_t *fields[] = {&width_, &height_, &depth_, &maxval_};
    for (int i = 0; i < 4; i++) {
        const char *v = after_keyword(line, number_keys[i]);
        if (!v)
            continue;
        if (raster_limits::parse_decimal(v, number_limit, fields[i], nullptr) != 0)
            return 1;
        *seen |= 1 << i;
        return 0;
    }
    const char *t = after_keyword(line, "TUPLTYPE");
    if (t) {
        // An unknown tuple type is not refused: it stays tuple_none, which open handles as one
        // sample per pixel.
        tuple_kind_ = tuple_none;
        for (const tuple_type &tt : tuple_types)
            if (std::strcmp(t, tt.name) == 0)
                tuple_kind_ = tt.kind;
        *seen |= 1 << 4;
        return 0;
    }
    if (std::strcmp(line, "ENDHDR") == 0) {
        *seen |= 1 << 5;
        return 0;
    }
    return 1;
}

// Fills the first size still unset, in the order width, height, maximum, so the numbers may be
// spread over several lines: "640 480" followed by "255" works like one line with all three.
int pbm_class::read_pnm_numbers(const char *line)
{
    const char *p = line;
    for (;;) {
        int64_t v;
        int r = raster_limits::parse_decimal(p, number_limit, &v, &p);
        // A result of 1 ends the numbers of this line, whereas other nonzero results make the
        // header invalid.
        if (r == 1)
            break;
        if (r != 0)
            return 1;
        if (width_ < 0)
            width_ = v;
        else if (height_ < 0)
            height_ = v;
        else if (maxval_ < 0)
            maxval_ = v;
    }
    while (*p == ' ' || *p == '\t' || *p == '\r')
        p++;
    return *p != 0;
}

int pbm_class::read_header()
{
    char line[header_line_max];
    int pam = magic_[1] == '7';
    int seen = 0;
    for (;;) {
        // Tested before a line is read, since the samples follow the header directly and one line
        // too many would swallow pixels. A bitmap of type 4 has no maximum value, so its header
        // ends with the height.
        bool complete = pam ? seen == 0x3F
                            : width_ >= 0 && height_ >= 0 && (magic_[1] == '4' || maxval_ >= 0);
        if (complete)
            return 0;
        if (input_->read_line(line, (int)sizeof line) < 0) {
            g_os->printerror("pbm_class::open: can't read header");
            return 1;
        }
        if (line[0] == '#') {
            read_comment(line);
            continue;
        }
        if (pam ? read_pam_line(line, &seen) != 0 : read_pnm_numbers(line) != 0) {
            g_os->printerror("pbm_class::open: illegal character in header");
            return 1;
        }
    }
}

// Reads the two magic characters, then the rest of that line, then the header, and from these
// derives the sample layout that get_scanline switches on. Nonzero means failure; buffers made up
// to then stay in the members for close to free.
int pbm_class::open(internal_pixmap *input)
{
    input_ = input;
    char line[header_line_max];
    if (input_->read(magic_, 2) != 2 || input_->read_line(line, (int)sizeof line) < 0) {
        g_os->printerror("pbm_class::open: can't read header");
        return 1;
    }
    if (magic_[1] >= '1' && magic_[1] <= '3') {
        g_os->printerror("pbm_class::open: can't handle text files yet");
        return 1;
    }
    if (read_header() != 0)
        return 1;
    // Supplies the value that a bitmap header lacks, so the range check below accepts it.
    if (magic_[1] == '4')
        maxval_ = 1;
    int64_t need_depth = 1;
    for (const tuple_type &tt : tuple_types)
        if (tt.kind == tuple_kind_)
            need_depth = tt.depth;
    // A maximum above 255 needs two bytes per sample, which doubles the bits per pixel of the grey
    // and colour types.
    bool wide = maxval_ > 255;
    switch (magic_[1]) {
    case '4': file_bits_ = 1; break;
    case '5': file_bits_ = wide ? 16 : 8; break;
    case '6': file_bits_ = wide ? 48 : 24; break;
    default:
        file_bits_ = tuple_kind_ == tuple_cmyk ? 32 : tuple_kind_ == tuple_rgb ? 24 : 8;
        if (wide)
            file_bits_ *= 2;
        break;
    }
    // The sizes are still 64 bits wide here and must pass this check before they are cast to int
    // below.
    if (!raster_limits::size_ok(width_, height_) || maxval_ < 1 || maxval_ > 65535 ||
        (magic_[1] == '7' && depth_ != need_depth)) {
        g_os->printerror("pbm_class::open: illegal character in header");
        return 1;
    }
    // RGB gains a leading pad sample on delivery, so 3 bytes per pixel in the file become 4, and 6
    // become 8. The other layouts keep their size.
    int delivered = file_bits_ == 24 ? 32 : file_bits_ == 48 ? 64 : file_bits_;
    file_line_ = (int)raster_limits::line_bytes(width_, file_bits_);
    set_header("PBM Plus", (int)width_, (int)height_, delivered,
               (int)raster_limits::line_bytes(width_, delivered));
    header_.sixteen_bit = file_bits_ == 16 || file_bits_ == 48 || file_bits_ == 64;
    header_.cmyk = file_bits_ == 32 || file_bits_ == 64;
    header_.color = file_bits_ >= 24;
    header_.x_resolution = header_.y_resolution = 300;
    line_buffer_ = (unsigned char *)g_support->memalloc((uint32_t)file_line_, "pbm_class::line buffer");
    if (!line_buffer_) {
        g_os->printerror("pbm::open: could not allocate line buffer");
        return QF_NO_MEMORY;
    }
    if (file_bits_ == 1 || file_bits_ == 8) {
        color_map_ = (unsigned char *)g_support->memalloc(1024, "pbm_class: temp buffer");
        if (!color_map_) {
            g_os->printerror("pbm::open: could not allocate color_map");
            return QF_NO_MEMORY;
        }
        // Entries are four bytes: a zero, then red, green and blue. In a bitmap a 0 bit is white
        // and a 1 bit black, while 8-bit samples map to their own grey.
        for (int i = 0; i < 256; i++) {
            unsigned char v = file_bits_ == 1 ? (i == 0 ? 255 : 0) : (unsigned char)i;
            color_map_[4 * i] = 0;
            color_map_[4 * i + 1] = color_map_[4 * i + 2] = color_map_[4 * i + 3] = v;
        }
    }
    return 0;
}

static uint16_t be16(const unsigned char *p)
{
    // The high byte comes first in the file, so 0x12 0x34 gives 0x1234 whatever the byte order of
    // the machine.
    return (uint16_t)(p[0] << 8 | p[1]);
}

// Delivers the next line of the input, so calls must follow a successful open and run from top to
// bottom. dst needs room for the delivered line, which is longer than the file line for RGB.
int pbm_class::get_scanline(int unused, unsigned char *dst)
{
    int got = input_->read(line_buffer_, file_line_);
    if (got != file_line_) {
        g_os->printerror("pbm_class::get_scanline: fread failed %d < %d", got, file_line_);
        return 1;
    }
    const unsigned char *s = line_buffer_;
    int w = header_.width;
    uint16_t *d16 = (uint16_t *)dst;
    switch (file_bits_) {
    case 16:
        for (int i = 0; i < w; i++)
            d16[i] = be16(s + 2 * i);
        break;
    case 24:
        raster_pixels::rgb_to_pad_rgb(s, dst, w);
        break;
    case 32:
        raster_pixels::last_to_front(s, dst, w);
        break;
    case 48:
        for (int i = 0; i < w; i++, s += 6, d16 += 4) {
            d16[0] = 0;
            d16[1] = be16(s);
            d16[2] = be16(s + 2);
            d16[3] = be16(s + 4);
        }
        break;
    case 64:
        // The file stores cyan, magenta, yellow, black, and black moves to the front. The 8-bit
        // case above does the same through last_to_front.
        for (int i = 0; i < w; i++, s += 8, d16 += 4) {
            d16[0] = be16(s + 6);
            d16[1] = be16(s);
            d16[2] = be16(s + 2);
            d16[3] = be16(s + 4);
        }
        break;
    // Lines of 1 and 8 bits per pixel are already in the delivered layout; the palette gives them
    // their colours.
    default:
        std::memcpy(dst, s, (size_t)file_line_);
        break;
    }
    return 0;
}

void pbm_class::close()
{
    free_block(line_buffer_);
    free_block(color_map_);
}
