// Canon large-format generation 2: the page as PWG raster ("RaS2", the 1796-byte page header,
// PackBits lines with line repeat) in a private temporary file, sent at page end.
#include "printers/canonl/garo_class.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "support/support.h"
#include "system/os_class.h"

namespace {

// Byte offsets of the header words (PWG 5102.4).
enum pwg_offsets {
    PWG_MEDIA_CLASS = 0, PWG_MEDIA_TYPE = 128, PWG_WORDS = 256,
    PWG_HW_RESOLUTION = 276, PWG_BOUNDING_BOX = 284, PWG_NUM_COPIES = 340, PWG_PAGE_SIZE = 352,
    PWG_WIDTH = 372, PWG_HEIGHT = 376, PWG_BITS_PER_COLOR = 384, PWG_BITS_PER_PIXEL = 388,
    PWG_BYTES_PER_LINE = 392, PWG_COLOR_ORDER = 396, PWG_COLOR_SPACE = 400,
    PWG_NUM_COLORS = 420, PWG_TOTAL_PAGE_COUNT = 452, PWG_CROSS_FEED_TRANSFORM = 456,
    PWG_FEED_TRANSFORM = 460, PWG_IMAGE_BOX = 464, PWG_ALTERNATE_PRIMARY = 480,
    PWG_PRINT_QUALITY = 484, PWG_WORDS_END = 580, PWG_PAGE_SIZE_NAME = 1732
};

// Stores in host order; the words are turned round together once the header is filled. memcpy
// avoids an alignment demand on h + offset.
void put_word(uint8_t *h, int offset, uint32_t v)
{
    memcpy(h + offset, &v, 4);
}

// Writes all of data to the descriptor; false on a failed or short write.
bool write_fd(int fd, const void *data, size_t n)
{
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

} // namespace

// Starts the page file: the RaS2 mark, the page header, then the white lines of the top margin.
// setup_printer_info must have run, both to fill info and to drop an older temporary file. After a
// failure the file is left for drop_temp_file.
int garo_class::initialize_pwg_header()
{
    const garo_info &g = info;
    char path[260];
    int fd = -1;
    if (g_os->create_temp_file(path, ".pwg", &fd) != QF_OK) {
        g_os->printerror("garo_class::initialize_pwg_header: can't open pwg temp file");
        return QF_NOT_OPENED;
    }
    temp_fd = fd;
    support::safe_strncpy(temp_path, path, sizeof temp_path);
    if (!write_fd(temp_fd, "RaS2", 4)) {
        g_os->printerror("garo_class::initialize_pwg_header: can't write RaS2 header");
        return QF_WRITE_FAILED;
    }
    // Allocated once and used again for later pages, hence the memset each time.
    if (!pwg_header &&
        !(pwg_header = (uint8_t *)g_support->memalloc(pwg_header_size, "garo: pwg_header")))
        return QF_NO_MEMORY;
    uint8_t *h = pwg_header;
    memset(h, 0, pwg_header_size);
    support::safe_strncpy((char *)h + PWG_MEDIA_CLASS, "PwgRaster", 64);
    support::safe_strncpy((char *)h + PWG_MEDIA_TYPE, page_info.paper_name, 64);
    put_word(h, PWG_HW_RESOLUTION, (uint32_t)g.resolution);
    put_word(h, PWG_HW_RESOLUTION + 4, (uint32_t)g.resolution);
    int32_t box[4];
    if (g.no_margins) {
        box[0] = box[1] = 0;
        box[2] = g.paper_width;
        box[3] = g.paper_height;
    } else {
        // The box counts from the bottom edge upwards, so the vertical values are taken from the
        // paper height. With a paper of 21590 by 27940, an image of 20955 by 27305 and 318 for
        // left and top, it is 318, 317, 21273, 27622.
        box[0] = g.area_left;
        box[1] = g.paper_height - g.image_height - g.area_top;
        box[2] = g.image_width + g.area_left;
        box[3] = g.paper_height - g.area_top;
    }
    for (int i = 0; i < 4; i++)
        put_word(h, PWG_BOUNDING_BOX + 4 * i, (uint32_t)garo_class::to_points(box[i]));
    put_word(h, PWG_NUM_COPIES, 1);
    put_word(h, PWG_PAGE_SIZE, (uint32_t)garo_class::to_points(g.paper_width));
    put_word(h, PWG_PAGE_SIZE + 4, (uint32_t)garo_class::to_points(g.paper_height));
    // The lines cover the whole sheet; the image box is the printable raster in its pixels.
    put_word(h, PWG_WIDTH, (uint32_t)g.pwg_width);
    put_word(h, PWG_HEIGHT, (uint32_t)g.pwg_height);
    put_word(h, PWG_BITS_PER_COLOR, g.bits_per_colour);
    put_word(h, PWG_BITS_PER_PIXEL, (uint32_t)g.colours * g.bits_per_colour);
    put_word(h, PWG_BYTES_PER_LINE, (uint32_t)g.bytes_per_pixel * (uint32_t)g.pwg_width);
    put_word(h, PWG_COLOR_ORDER, 0);
    put_word(h, PWG_COLOR_SPACE, g.colours == 4 ? 51u : g.colours == 3 ? 1u : 3u);
    put_word(h, PWG_NUM_COLORS, g.colours);
    put_word(h, PWG_TOTAL_PAGE_COUNT, 1);
    put_word(h, PWG_CROSS_FEED_TRANSFORM, 1);
    put_word(h, PWG_FEED_TRANSFORM, 1);
    // Left, top, right and bottom in page pixels, the last two one past the end: left 75 with 4950
    // columns gives a right edge of 5025.
    put_word(h, PWG_IMAGE_BOX, (uint32_t)g.pwg_left);
    put_word(h, PWG_IMAGE_BOX + 4, (uint32_t)g.pwg_top);
    put_word(h, PWG_IMAGE_BOX + 8, (uint32_t)(g.pwg_left + g.pwg_columns));
    put_word(h, PWG_IMAGE_BOX + 12, (uint32_t)(g.pwg_top + g.pwg_lines));
    put_word(h, PWG_ALTERNATE_PRIMARY, 0xFFFFFF);
    // The quality the job configuration names (3 draft, 4 normal, 5 high), else the default.
    put_word(h, PWG_PRINT_QUALITY,
             g.print_quality >= 3 && g.print_quality <= 5 ? (uint32_t)g.print_quality : 0u);
    support::safe_strncpy((char *)h + PWG_PAGE_SIZE_NAME, page_info.size_name, 64);
    g_os->printlog("garo_class::initialize_pwg_header: writing header width=%d height=%d "
                   "bitsperpixel=%d",
                   g.pwg_width, g.pwg_height, g.colours * g.bits_per_colour);
    g_os->printlog("resolution=%d bytesperline=%d", g.resolution,
                   g.bytes_per_pixel * g.pwg_width);
    g_os->printlog("garo_class::initialize_pwg_header: reversing header");
    // PWG raster wants big-endian words, and the swap counts on a little-endian host. It leaves
    // out the names at offsets 0, 128 and 1732, whose bytes must keep their order. A new word has
    // to be stored before this loop.
    for (int o = PWG_WORDS; o < PWG_WORDS_END; o += 4) {
        uint32_t v;
        memcpy(&v, h + o, 4);
        v = __builtin_bswap32(v);
        memcpy(h + o, &v, 4);
    }
    if (!write_fd(temp_fd, h, pwg_header_size)) {
        g_os->printerror("garo_class::initialize_pwg_header: can't write");
        return QF_WRITE_FAILED;
    }
    // The margin lines do not count in lines_done, which numbers raster lines alone.
    return pwg_white_lines(g.pwg_top);
}

int garo_class::write_pwg_buffer()
{
    if (compressed_len > 0 && !write_fd(temp_fd, compressed, (size_t)compressed_len)) {
        g_os->printerror("garo_class::flush_pwg_line: can't write");
        return QF_WRITE_FAILED;
    }
    compressed_len = 0;
    return QF_OK;
}

// Writes the held line as its repeat count and its coded pixels.
int garo_class::flush_pwg_line()
{
    if (held_repeat < 0)
        return QF_OK;
    // One byte for the repeat count plus the worst case of the coded line; the buffer is written
    // out first when that might not fit.
    const int need = 1 + pwg_bound(info.line_bytes);
    if (compressed_len + need > compressed_size) {
        int rc = write_pwg_buffer();
        if (rc != QF_OK)
            return rc;
    }
    // The byte counts repetitions beyond the first line: 0 stands for one line, 255 for 256.
    compressed[compressed_len++] = (uint8_t)held_repeat;
    int n = pwg_compress(info.line_bytes, info.bytes_per_pixel, seed_buffer,
                         compressed + compressed_len);
    if (n <= 0)
        return QF_FAILED;
    compressed_len += n;
    held_repeat = -1;
    return QF_OK;
}

// The white of a PWG line: no ink for the ink channels (and the black of the grey modes),
// full light for the RGB ones.
static uint8_t white_byte(const garo_info &g)
{
    return g.cmyk || g.colours == 1 ? 0 : 0xFF;
}

// The pixels a channel line holds for the page from its first kept pixel on.
static int kept_pixels(const channelline &c, int bytes, const garo_info &g)
{
    // Of 5100 pixels with 66 cropped, 5034 remain and are cut to pwg_columns, say 4968. A channel
    // line shorter than the crop would give a negative count and is raised to 0, so nothing is
    // read from it.
    int n = (int)(c.len / (uint32_t)bytes) - g.crop_left;
    return std::max(0, std::min(n, g.pwg_columns));
}

// Lays a raster line into a full page line, side margins included, and passes it to pwg_add_line.
// lines_done advances for cropped lines too, because it counts raster lines, not page lines.
int garo_class::pwg_print_line(const channelline *ch, int count)
{
    const garo_info &g = info;
    // The page holds the lines its header declares: a line below the raster, or one that a
    // borderless page leaves out, is not sent.
    if (lines_done >= g.raster_height)
        return QF_OK;
    const int line = lines_done++;
    if (g.colour == 0 && g.rgb_contone_mode == 16) {
        g_os->printerror("garo_class::pwg_print_line: print mode not yet implemented");
        return QF_FAILED;
    }
    if (line < g.crop_top || line >= g.crop_top + g.pwg_lines)
        return QF_OK;
    // White goes in first, so margins, missing channels, short lines and blank rows need no code
    // of their own.
    memset(line_buffer, white_byte(g), (size_t)g.line_bytes);
    uint8_t *l = line_buffer + (size_t)g.pwg_left * g.bytes_per_pixel;
    if (g.colours == 1) {
        // ColorSpace 3 (black): the grey modes send their black ink as it is.
        if (ch && ch[0].data) {
            int n = kept_pixels(ch[0], 1, g);
            memcpy(l, ch[0].data + g.crop_left, (size_t)n);
        }
    } else if (g.rgb_contone_mode == 16) {
        for (int c = 0; ch && c < 3 && c < count; c++) {
            if (!ch[c].data)
                continue;
            const uint8_t *src = ch[c].data + 2 * (size_t)g.crop_left;
            int n = kept_pixels(ch[c], 2, g);
            for (int x = 0; x < n; x++) {
                uint16_t v;
                memcpy(&v, src + 2 * x, 2);
                // Inverted and stored high byte first: 0x1234 becomes 0xEDCB, written as ED CB.
                // Channel 1 of pixel 2 sits at bytes 14 and 15.
                v = (uint16_t)~v;
                l[6 * x + 2 * c] = (uint8_t)(v >> 8);
                l[6 * x + 2 * c + 1] = (uint8_t)v;
            }
        }
    } else if (g.cmyk) {
        for (int c = 0; ch && c < g.colours && c < count; c++) {
            if (!ch[c].data)
                continue;
            const uint8_t *src = ch[c].data + g.crop_left;
            int n = kept_pixels(ch[c], 1, g);
            // Ink values stay as they are, interleaved by pixel; the RGB branch below complements
            // its samples instead.
            for (int x = 0; x < n; x++)
                l[g.colours * x + c] = src[x];
        }
    } else {
        for (int c = 0; ch && c < 3 && c < count; c++) {
            if (!ch[c].data)
                continue;
            const uint8_t *src = ch[c].data + g.crop_left;
            int n = kept_pixels(ch[c], 1, g);
            for (int x = 0; x < n; x++)
                l[3 * x + c] = (uint8_t)~src[x];
        }
    }
    return pwg_add_line(line_buffer);
}

int garo_class::pwg_add_line(const uint8_t *l)
{
    const garo_info &g = info;
    // Equal lines are merely counted. The count must fit one byte, so 600 white lines leave as
    // runs of 256, 256 and 88, with count bytes 255, 255 and 87.
    if (held_repeat >= 0 && held_repeat < 255 && memcmp(l, seed_buffer, g.line_bytes) == 0) {
        held_repeat++;
        return QF_OK;
    }
    // The held line has to be coded before seed_buffer is overwritten, as flush_pwg_line reads its
    // pixels from there.
    int rc = flush_pwg_line();
    if (rc != QF_OK)
        return rc;
    memcpy(seed_buffer, l, g.line_bytes);
    held_repeat = 0;
    return QF_OK;
}

int garo_class::pwg_white_lines(int count)
{
    memset(line_buffer, white_byte(info), (size_t)info.line_bytes);
    int rc = QF_OK;
    for (int i = 0; i < count && rc == QF_OK; i++)
        rc = pwg_add_line(line_buffer);
    return rc;
}

int garo_class::pwg_page_end()
{
    int rc = QF_OK;
    // the rows not printed are blank; a page nobody reads is left as it is
    const bool fill = !output_discarded();
    // Each call advances lines_done, so the loop ends at the raster height; an error ends it
    // sooner.
    while (fill && lines_done < info.raster_height && rc == QF_OK)
        rc = pwg_print_line(nullptr, 0);
    // The bottom margin: of 6600 page lines, with 75 above and 6450 of raster, 75 remain.
    if (fill && rc == QF_OK)
        rc = pwg_white_lines(info.pwg_height - info.pwg_top - info.pwg_lines);
    // The held line must reach compressed before that buffer is written, or the last run of the
    // page is lost.
    if (rc == QF_OK)
        rc = flush_pwg_line();
    if (rc == QF_OK)
        rc = write_pwg_buffer();
    if (rc != QF_OK)
        return rc;
    // SendData states the size before the data, so the page has to be complete first: seek to the
    // end for the size, then back to read it.
    off_t size = lseek(temp_fd, 0, SEEK_END);
    if (size < 0 || lseek(temp_fd, 0, SEEK_SET) != 0)
        return QF_READ_FAILED;
    if ((rc = send_data(nullptr, size, false)) != QF_OK)
        return rc;
    uint8_t block[4096];
    off_t left = size;
    while (left > 0) {
        ssize_t n = ::read(temp_fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        // Reaching the end of the file before size bytes were read is a failure too, since that
        // size has been announced.
        if (n <= 0)
            return QF_READ_FAILED;
        if ((rc = write_pass(0, block, (uint32_t)n)) != QF_OK)
            return rc;
        left -= n;
    }
    drop_temp_file();
    return QF_OK;
}
