// pixmap_class: format detection by the first bytes of each image, push-back of the probe,
// the reader's life from open to close, and the window of lines handed out.
#include "job/pixmap_class.h"
#include "support/result_codes.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "job/bmp_class.h"
#include "job/cupsraster_class.h"
#include "job/pbm_class.h"
#include "job/pcx_class.h"
#include "job/raster_limits.h"
#include "job/tiff_class.h"
#include "support/malloc_ff.h"
#include "support/support.h"
#include "system/os_class.h"

// Makes a reader in a 0xFF-filled block; none without memory.
template <class reader> static internal_pixmap_class *make_reader()
{
    // The object is built in place in a malloc_ff block, so close() ends it with an explicit
    // destructor call and std::free; delete would not match this allocation.
    void *block = malloc_ff(sizeof(reader));
    return block ? new (block) reader() : nullptr;
}

template <class reader> static internal_pixmap_class *make_reader(int version)
{
    void *block = malloc_ff(sizeof(reader));
    return block ? new (block) reader(version) : nullptr;
}

// The synchronisation words of the CUPS raster versions, as their bytes appear in either
// byte order.
struct raster_sync_entry {
    const char *bytes;
    int version;
};
static const raster_sync_entry raster_syncs[] = {
    {"RaS2", 2}, {"2SaR", 2}, {"RaS3", 3}, {"3SaR", 3}, {"RaSt", 1}, {"tSaR", 1},
};

pixmap_class::pixmap_class()
    : input_(nullptr), reader_(nullptr), window_x_(0), window_y_(0), window_width_(0),
      window_height_(0), lines_read_(0), opened_(0), line_buffer_(nullptr),
      bitshift_buffer_(nullptr), raster_continues_(0), raster_version_(0)
{
    std::memset(&header_, 0, sizeof header_);
}

// The block is only cast to internal_pixmap and no constructor runs, so each field set here would
// otherwise still hold the 0xFF fill, and pushback would look like a real pointer.
int pixmap_class::make_input()
{
    void *block = malloc_ff(sizeof(internal_pixmap));
    if (!block) {
        g_os->printerror("pixmap::open: no mem for input file class");
        return QF_NO_MEMORY;
    }
    input_ = (internal_pixmap *)block;
    input_->pushback = nullptr;
    input_->pushback_pos = input_->pushback_left = input_->pushback_size = 0;
    input_->raster_sync = 0;
    return 0;
}

int pixmap_class::open_input_file(FILE *file)
{
    int r = make_input();
    if (r == 0)
        input_->set_file(file);
    return r;
}

int pixmap_class::open_input_callback(pixmap_read_callback callback, void *user)
{
    int r = make_input();
    if (r == 0)
        input_->set_callback(callback, user);
    return r;
}

internal_pixmap_class *pixmap_class::detect(const unsigned char *b)
{
    if (b[0] == 0x0A && b[1] <= 5)
        return make_reader<pcx_class>();
    if (b[0] == 'B' && b[1] == 'M')
        return make_reader<bmp_class>();
    if ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'))
        return make_reader<tiff_class>();
    if (b[0] == 'P' && b[1] >= '1' && b[1] <= '7')
        return make_reader<pbm_class>();
    for (const raster_sync_entry &s : raster_syncs) {
        // Four raw bytes are compared, so the host's byte order does not matter: "2SaR" selects
        // version 2 just as "RaS2" does.
        if (std::memcmp(b, s.bytes, 4) == 0) {
            // This and the version outlive close(), so the next open() can take a probe without a
            // synchronisation word as another page of the same stream.
            raster_continues_ = 1;
            raster_version_ = s.version;
            // A new stream: its reader reads this synchronisation word.
            input_->raster_sync = 0;
            return make_reader<cupsraster_class>(s.version);
        }
    }
    // A later page of a raster stream begins with its page header.
    if (raster_continues_)
        return make_reader<cupsraster_class>(raster_version_);
    return nullptr;
}

int pixmap_class::open()
{
    unsigned char probe[16];
    // All 16 bytes are needed, so a shorter remainder counts as the end of the input too.
    if (!input_ || input_->at_end() || input_->read(probe, 16) < 16) {
        g_os->printlog("pixmap_class::open: end of file reached");
        return QF_READ_FAILED;
    }
    opened_ = 0;
    lines_read_ = 0;
    reader_ = detect(probe);
    if (!reader_) {
        uint32_t w[4];
        // The bytes are joined lowest first on any host: 25 50 44 46 is logged as 46445025.
        for (int i = 0; i < 4; i++)
            w[i] = (uint32_t)probe[4 * i] | (uint32_t)probe[4 * i + 1] << 8 |
                   (uint32_t)probe[4 * i + 2] << 16 | (uint32_t)probe[4 * i + 3] << 24;
        g_os->printerror("pixmap_class::open: unknown file format %x %x %x %x", (int)w[0],
                         (int)w[1], (int)w[2], (int)w[3]);
        return 1;
    }
    // The reader parses its image from the first byte, so the probe has to be given back before it
    // opens.
    if (input_->filerewind(probe, 16) != 0) {
        g_os->printerror("pixmap_class::open: fseek failed - can't rewind");
        return 1;
    }
    // After a failure reader_ stays set while opened_ is 0, so close() still frees the reader but
    // does not try to read lines from it.
    int r = reader_->open(input_);
    if (r != 0)
        return r;
    header_ = *reader_->get_info();
    window_x_ = window_y_ = 0;
    window_width_ = header_.width;
    window_height_ = header_.height;
    int64_t size = raster_limits::buffer_bytes(
        raster_limits::line_bytes(header_.width, header_.bits_per_pixel), header_.bytes_per_line);
    line_buffer_ = (unsigned char *)g_support->memalloc((uint32_t)size, "pixmap::open: pixmap_buffer");
    bitshift_buffer_ =
        (unsigned char *)g_support->memalloc((uint32_t)size + 1, "pixmap::open: bitshift_buffer");
    // One of the two buffers may have been obtained; close() frees whichever is set.
    if (!line_buffer_ || !bitshift_buffer_)
        return QF_NO_MEMORY;
    // Bits past a 1-bit window stay 0.
    std::memset(bitshift_buffer_, 0, (size_t)size + 1);
    // Set last, so that get_scanline() and close() read lines only from an image whose header and
    // buffers are complete.
    opened_ = 1;
    return 0;
}

void pixmap_class::set_window(int x, int y, int width, int height)
{
    if (!reader_)
        return;
    // The size is bounded before the position, which is then moved back to fit. In an image 1000
    // wide, x 900 with width 300 becomes x 700 with width 300.
    window_width_ = width < 0 ? 0 : width > header_.width ? header_.width : width;
    window_x_ = x < 0 ? 0 : x > header_.width - window_width_ ? header_.width - window_width_ : x;
    window_height_ = height < 0 ? 0 : height > header_.height ? header_.height : height;
    window_y_ = y < 0 ? 0 : y > header_.height - window_height_ ? header_.height - window_height_ : y;
}

// Lines come strictly in order, so a window cannot move back over lines already read. With
// window_y_ 10 and window_height_ 5, the first call drops ten lines and returns the eleventh, the
// fifth call leaves lines_read_ at 15, and the sixth returns none. The pointer refers to a buffer
// that the next call overwrites and close() frees.
unsigned char *pixmap_class::get_scanline(int unused)
{
    if (!opened_)
        return nullptr;
    while (lines_read_ < window_y_) {
        if (reader_->get_scanline(0, line_buffer_) != 0)
            return nullptr;
        lines_read_++;
    }
    if (lines_read_ >= window_y_ + window_height_)
        return nullptr;
    if (reader_->get_scanline(0, line_buffer_) != 0)
        return nullptr;
    lines_read_++;
    // A 1-bit window may begin inside a byte, so its bits are shifted to start at bit 0 of the
    // second buffer. Deeper pixels begin on a byte and need only an offset: x 10 at 32 bits is
    // byte 40.
    if (header_.bits_per_pixel == 1) {
        support::copy_bits(line_buffer_, window_x_, bitshift_buffer_, 0, window_width_);
        return bitshift_buffer_;
    }
    return line_buffer_ + (int64_t)window_x_ * header_.bits_per_pixel / 8;
}

int pixmap_class::get_palette(unsigned char **palette)
{
    return reader_ ? reader_->get_palette(palette) : QF_FAILED;
}

void *pixmap_class::get_extra()
{
    return reader_ ? reader_->get_extra() : nullptr;
}

int pixmap_class::close()
{
    if (opened_) {
        // The count runs to the height of the image, not of the window: after 15 of 100 lines, 85
        // more are read. A failed read ends the loop, and closing goes on.
        while (lines_read_ < header_.height) {
            if (reader_->get_scanline(0, line_buffer_) != 0)
                break;
            lines_read_++;
        }
    }
    if (reader_) {
        reader_->close();
        reader_->~internal_pixmap_class();
        std::free(reader_);
        // Cleared so that get_info() reports none again and a second close() does nothing.
        reader_ = nullptr;
    }
    if (line_buffer_)
        g_support->memfree(line_buffer_);
    if (bitshift_buffer_)
        g_support->memfree(bitshift_buffer_);
    line_buffer_ = bitshift_buffer_ = nullptr;
    opened_ = 0;
    return 0;
}

// The input serves every image of the stream, so close() leaves it alone. Call this after close(),
// which may still read lines through it.
void pixmap_class::release_input()
{
    if (!input_)
        return;
    input_->release();
    std::free(input_);
    input_ = nullptr;
}
