// The image-file output driver: geometry and buffers per page, the TIFF, PPM, raw and framed
// outputs, and the temporary TIFF copied to the port at document end.
#include "pipeline/imgdriver_class.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include "pipeline/job_text.h"
#include "support/support.h"
#include "support/version_text.h"
#include "system/os_class.h"
#include "system/worker_threads.h"

// Grey of the unprintable border in PPM output.
static const uint8_t margin_grey = 180;

// Thresholds that spread 16-bit samples over the two nearest 8-bit values.
static const uint8_t dither_matrix[8][8] = {
    {87, 222, 121, 247, 96, 230, 129, 251}, {154, 20, 188, 54, 163, 29, 197, 62},
    {104, 239, 71, 205, 112, 243, 79, 213}, {171, 37, 137, 4, 179, 45, 146, 12},
    {100, 234, 133, 251, 91, 226, 125, 247}, {167, 33, 201, 66, 158, 25, 193, 58},
    {117, 243, 83, 217, 108, 239, 75, 209}, {183, 50, 150, 16, 175, 41, 142, 8},
};

// libtiff's messages go to our log; a failed write names the system's reason with it.
static int tiff_message(TIFF *, void *, const char *module, const char *format, va_list args)
{
    // Taken before anything else, because the formatting calls below may change errno.
    const int cause = errno;
    char line[512];
    int n = std::snprintf(line, sizeof(line), "imgdriver: libtiff %s: ", module ? module : "");
    if (n < 0)
        n = 0;
    std::vsnprintf(line + n, sizeof(line) - size_t(n), format, args);
    if (cause == EFBIG || cause == ENOSPC || cause == EDQUOT || cause == EIO) {
        size_t used = std::strlen(line);
        std::snprintf(line + used, sizeof(line) - used, ": %s", std::strerror(cause));
    }
    g_os->printerror_text(line);
    // Non-zero tells libtiff that the message is dealt with, so its global handlers do not print
    // it too.
    return 1;
}

// Lengths are thousandths of an inch; adding 500 rounds to the nearest pixel: 300 dpi and 125 give
// 38000 / 1000 = 38. The 64-bit arithmetic keeps large products whole until driver_page_start
// checks them.
static int64_t to_pixels(int64_t dpi, int64_t length)
{
    return (dpi * length + 500) / 1000;
}

// Null buffers, a null handle, descriptor -1 and an empty path mean that nothing is held, so
// discard_tiff and free_page_buffers find nothing to release before a document has started.
imgdriver_class::imgdriver_class()
    : resolution_x(0), resolution_y(0), page_width_px(0), page_height_px(0), left_px(0),
      top_px(0), image_width(0), image_height(0), sample_bits(8), raw_output(0), tiff_mode(0),
      frame_mode(0), page_index(0), row(0), rgb_buffer(nullptr), line_buffer(nullptr),
      bytes_per_color(0), tiff_handle(nullptr), tiff_fd(-1), cmyk_tiff(0), tiff_written(0),
      tiff_failed(0)
{
    tiff_path[0] = 0;
    text[0] = 0;
}

imgdriver_class::~imgdriver_class()
{
    discard_tiff();
    free_page_buffers();
}

// Runs at the start and end of a page and at document end. The pointers are cleared because the
// line methods take a null line_buffer to mean that no page is open and then do nothing.
void imgdriver_class::free_page_buffers()
{
    if (rgb_buffer)
        g_support->memfree(rgb_buffer);
    if (line_buffer)
        g_support->memfree(line_buffer);
    rgb_buffer = nullptr;
    line_buffer = nullptr;
}

// Closes and removes the temporary TIFF without sending it.
void imgdriver_class::discard_tiff()
{
    // the rows held go with the file, and the packer's threads with the job's last page
    tiff_strips.finish();
    if (tiff_handle)
        TIFFClose(tiff_handle);
    tiff_handle = nullptr;
    // TIFFClose closed the descriptor libtiff was given; tiff_fd is a duplicate and needs its own
    // close.
    if (tiff_fd >= 0)
        ::close(tiff_fd);
    tiff_fd = -1;
    if (tiff_path[0])
        unlink(tiff_path);
    tiff_path[0] = 0;
}

// Chooses the output by doc_info.id: RAW, TIFF and TRIXP set one mode each, and with none set the
// pages become PPM. Only the frame format writes here, its job header; the temporary TIFF is
// created with the first page, so driver_page_start can still switch the format.
int imgdriver_class::driver_document_start()
{
    page_index = 0;
    tiff_mode = 0;
    frame_mode = 0;
    raw_output = support::stricmp(doc_info.id, "RAW") == 0;
    if (support::stricmp(doc_info.id, "TIFF") == 0) {
        tiff_mode = 1;
        discard_tiff();
        tiff_written = 0;
        tiff_failed = 0;
        return QF_OK;
    }
    if (support::stricmp(doc_info.id, "TRIXP") != 0)
        return QF_OK;
    frame_mode = 1;
    char job[64], user[64];
    job_text_clean(job, sizeof(job), doc_info.job_name, job_text_quoted);
    job_text_clean(user, sizeof(user), doc_info.user_name, job_text_quoted);
    int day, month, year, hour, minute, second;
    g_os->get_local_time(&day, &month, &year, &hour, &minute, &second);
    begin_transfer();
    buffer_text("ZEVEVED_PRINTER\nBEGIN_JOB_HEADER\n");
    std::snprintf(text, sizeof(text), "JOBNAME=\"%s\"\n", job);
    buffer_text(text);
    std::snprintf(text, sizeof(text), "USERNAME=\"%s\"\n", user);
    buffer_text(text);
    std::snprintf(text, sizeof(text), "TIMESTAMP=%04d%02d%02d%02d%02d%02d\n", year, month, day,
                  hour, minute, second);
    buffer_text(text);
    std::snprintf(text, sizeof(text), "VERSIONS=\"%s\"\n", qf_version_text());
    buffer_text(text);
    std::snprintf(text, sizeof(text), "PAGES=%u\nEND_JOB_HEADER\n", doc_info.pages);
    buffer_text(text);
    int r = write_buffer(0);
    if (r == QF_OK)
        r = flush_pass(0);
    return r;
}

// Refuses channel sets the chosen output cannot carry.
int imgdriver_class::check_channels()
{
    // One message with one number is chosen: n starts as the channel count and is replaced where
    // the message is about bits. Frame output takes up to 4 channels of at most 4 bits. TIFF takes
    // 1, 3 or 4 channels, PPM and raw exactly 3, at 8 or 16 bits as read from channel 0.
    int n = channel_set.numchannels;
    int bits = n > 0 ? channel_set.channel[0].bits : 0;
    const char *why = nullptr;
    if (frame_mode) {
        if (n > 4)
            why = "imgdriver::driver_page_start: %d channels, the frame format has 4";
        for (int c = 0; c < n && c < QF_MAX_INK_CHANNELS && !why; c++)
            if (channel_set.channel[c].bits > 4)
                why = "imgdriver::driver_page_start: %d bits a channel, the frame format has 4";
        if (why && n <= 4)
            n = 8;
    } else if (tiff_mode ? (n != 1 && n != 3 && n != 4) : n != 3) {
        why = "imgdriver::driver_page_start: %d channels not supported";
    } else if (bits != 8 && bits != 16) {
        why = "imgdriver::driver_page_start: %d bits a sample not supported";
        n = bits;
    }
    if (why) {
        g_os->printerror(why, n);
        return QF_FAILED;
    }
    return QF_OK;
}

// The first entry of the format kind decides. A value outside the known range gives -1 just as a
// missing entry does, and the model's own format stays.
int imgdriver_class::setting_format() const
{
    for (int i = 0; i < QF_PAGE_SETTINGS; i++)
        if (page_info.setting_value[i][0] == setting_kind_format) {
            int32_t v = page_info.setting_value[i][1];
            return v >= format_tiff && v <= format_raw ? v : -1;
        }
    return -1;
}

int imgdriver_class::driver_page_start()
{
    free_page_buffers();
    // The format the job's "Output format" setting chooses, decided with the first page; the
    // model's own format (TIFF for the TIFF model) when the job names none. The frame and raw
    // models write only theirs.
    if (page_index == 0 && !frame_mode && support::stricmp(doc_info.id, "RAW") != 0) {
        // Settled on page 0 only, since later pages go into the same file or stream.
        int format = setting_format();
        if (format >= 0) {
            // A valid value other than TIFF or raw clears both flags, which leaves PPM, even on a
            // TIFF model.
            tiff_mode = format == format_tiff;
            raw_output = format == format_raw;
            if (tiff_mode) {
                discard_tiff();
                tiff_written = 0;
                tiff_failed = 0;
            }
        }
    }
    resolution_x = page_info.printer_dpi_x;
    resolution_y = page_info.printer_dpi_y;
    int64_t width = to_pixels(resolution_x, page_info.width);
    int64_t height = to_pixels(resolution_y, page_info.height);
    int64_t left = to_pixels(resolution_x, page_info.min_margin_left);
    int64_t top = to_pixels(resolution_y, page_info.min_margin_top);
    int64_t img_w = width - left - to_pixels(resolution_x, page_info.min_margin_right);
    int64_t img_h = height - top - to_pixels(resolution_y, page_info.min_margin_bottom);
    // The width is limited so that the 8 bytes per pixel of line_buffer, four samples of 16 bits,
    // stay within 32 bits: up to 268435455 pixels. The image needs at least one column but may
    // have no rows.
    if (resolution_x <= 0 || resolution_y <= 0 || img_w < 1 || img_h < 0 || left < 0 ||
        top < 0 || width * 8 > INT32_MAX || height > INT32_MAX) {
        g_os->printerror("imgdriver::driver_page_start: page of %d x %d pixels not printable",
                         int(img_w), int(img_h));
        return QF_FAILED;
    }
    page_width_px = int32_t(width);
    page_height_px = int32_t(height);
    left_px = int32_t(left);
    top_px = int32_t(top);
    image_width = int32_t(img_w);
    image_height = int32_t(img_h);
    int r = check_channels();
    if (r != QF_OK)
        return r;
    sample_bits = channel_set.numchannels > 0 ? channel_set.channel[0].bits : 8;
    // Two 4-bit pixels share a byte and an odd last one takes a byte of its own: 5099 pixels need
    // 2550 bytes.
    bytes_per_color = (image_width + 1) / 2;
    rgb_buffer = static_cast<uint8_t *>(
        g_support->memalloc(uint32_t(page_width_px) * 3, "imgdriver_c::setup_printer_info(rgb_buffer)"));
    line_buffer = static_cast<uint8_t *>(
        g_support->memalloc(uint32_t(page_width_px) * 8, "imgdriver_c::setup_printer_info(cmyk_buffer)"));
    if (!rgb_buffer || !line_buffer) {
        free_page_buffers();
        return QF_NO_MEMORY;
    }
    row = 0;
    if (tiff_mode)
        return start_tiff_page();
    if (frame_mode) {
        std::snprintf(text, sizeof(text),
                      "BEGIN_PAGE_HEADER\nPAGENUMBER=%d\nIMAGEWIDTH=%d\nIMAGELENGTH=%d\n"
                      "XRESOLUTION=%d\nYRESOLUTION=%d\nCOLORS=4\nBYTESPERCOLOR=%d\n",
                      page_index, image_width, image_height, resolution_x, resolution_y,
                      bytes_per_color);
        buffer_text(text);
        // A line is 4 planes, 10200 bytes for 2550 a colour; 4LL carries the page total in 64
        // bits, since it can pass the range of int.
        std::snprintf(text, sizeof(text), "BYTESPERLINE=%d\nBYTESPERPAGE=%lld\nEND_PAGE_HEADER\n",
                      4 * bytes_per_color, 4LL * bytes_per_color * image_height);
        buffer_text(text);
        r = write_buffer(0);
        return r == QF_OK ? flush_pass(0) : r;
    }
    // Stays grey for the whole page: the top margin lines here and the bottom ones in
    // driver_page_end are both written from it.
    std::memset(rgb_buffer, margin_grey, size_t(page_width_px) * 3);
    begin_transfer();
    if (!raw_output) {
        // PPM announces the full page, margins included, so top margin, image rows and bottom
        // margin must add up to page_height_px. Raw output has neither header nor margins.
        std::snprintf(text, sizeof(text), "P6\n%d %d\n255\n", page_width_px, page_height_px);
        buffer_text(text);
        r = write_buffer(0);
        if (r == QF_OK)
            r = flush_pass(0);
        if (r == QF_OK)
            r = write_margin_lines(top_px);
    }
    end_transfer();
    return r;
}

int imgdriver_class::write_margin_lines(int lines)
{
    for (int i = 0; i < lines; i++) {
        int r = write_port(rgb_buffer, uint32_t(page_width_px) * 3);
        if (r != QF_OK)
            return r;
    }
    return QF_OK;
}

int imgdriver_class::start_tiff_page()
{
    // All pages share one file. The first call creates it; a later one finishes the previous
    // page's strips and directory before it sets the tags of a new one.
    if (!tiff_handle) {
        int fd = -1;
        if (g_os->create_temp_file(tiff_path, ".tif", &fd) != 0) {
            tiff_path[0] = 0;
            g_os->printerror("imgdriver::driver_document_start: could not create temp TIFF file");
            return QF_WRITE_FAILED;
        }
        // The duplicate outlives TIFFClose, which closes fd; finish_tiff reads the file back
        // through it.
        tiff_fd = dup(fd);
        TIFFOpenOptions *opts = TIFFOpenOptionsAlloc();
        if (opts) {
            TIFFOpenOptionsSetErrorHandlerExtR(opts, tiff_message, nullptr);
            TIFFOpenOptionsSetWarningHandlerExtR(opts, tiff_message, nullptr);
        }
        tiff_handle = tiff_fd >= 0 ? TIFFFdOpenExt(fd, tiff_path, "w", opts) : nullptr;
        if (opts)
            TIFFOpenOptionsFree(opts);
        // libtiff did not take fd over, so it is closed here, while discard_tiff closes the
        // duplicate and removes the file.
        if (!tiff_handle) {
            ::close(fd);
            discard_tiff();
            g_os->printerror("imgdriver::driver_document_start: could not create temp TIFF file");
            return QF_WRITE_FAILED;
        }
    } else if (end_tiff_strips() != QF_OK || !TIFFWriteDirectory(tiff_handle)) {
        // Remembered until document end, so that finish_tiff does not send a file with a broken
        // page.
        tiff_failed = 1;
        g_os->printerror("imgdriver::driver_page_start: could not write TIFF directory");
        return QF_WRITE_FAILED;
    }
    TIFF *t = tiff_handle;
    int n = channel_set.numchannels;
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(page_index), uint16_t(0));
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(image_width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(image_height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(n));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(sample_bits));
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_NUMBEROFINKS, uint16_t(n));
    TIFFSetField(t, TIFFTAG_INKSET, uint16_t(n == 4 ? INKSET_CMYK : INKSET_MULTIINK));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, float(resolution_x));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, float(resolution_y));
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Grey counts 0 as black, which fits the inverted samples that driver_print_line writes for 1
    // and 3 channels.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                 n == 3 ? PHOTOMETRIC_RGB : n == 4 ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_MINISBLACK);
    // Has to follow the width, sample and depth tags, from which libtiff works out the size of a
    // row.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    cmyk_tiff = n > 3;
    // the strips are compressed on the print path's threads, the job's own one among them
    if (tiff_strips.begin_page(t, worker_thread_count() - 1) != QF_OK) {
        tiff_failed = 1;
        g_os->printerror("imgdriver::driver_page_start: could not write TIFF directory");
        return QF_WRITE_FAILED;
    }
    return QF_OK;
}

int imgdriver_class::write_tiff_line(const uint8_t *line)
{
    if (tiff_strips.put_row(line) != QF_OK) {
        tiff_failed = 1;
        g_os->printerror("imgdriver::driver_print_line: could not write TIFF line %d", row);
        return QF_WRITE_FAILED;
    }
    row++;
    tiff_written = 1;
    return QF_OK;
}

int imgdriver_class::end_tiff_strips()
{
    // Rows are held back and compressed in strips, so trouble with earlier rows can surface here;
    // the number logged is the count of rows taken, not necessarily the row at fault.
    if (tiff_strips.end_page() != QF_OK) {
        tiff_failed = 1;
        g_os->printerror("imgdriver::driver_print_line: could not write TIFF line %d", row);
        return QF_WRITE_FAILED;
    }
    return QF_OK;
}

// The bytes of channel c's line data, nullptr for a channel the line does not carry.
static const uint8_t *channel_bytes(const ditheredline *line, int c, uint32_t *len)
{
    if (c >= line->count || !line->channel[c].data) {
        *len = 0;
        return nullptr;
    }
    *len = line->channel[c].len;
    return line->channel[c].data;
}

// Writes one line in the form of the page's mode: four planes for frames, interleaved samples
// through write_tiff_line for TIFF, RGB for PPM and raw. Each path advances row once per line, and
// driver_page_end fills the page up from that count.
int imgdriver_class::driver_print_line()
{
    // Lines past the page's height would not fit the image that the header announced.
    if (row >= image_height || !line_buffer)
        return QF_OK;
    const ditheredline *line = current_line;
    const int wide = sample_bits == 16;
    // Outside frame mode channel 0 sets the line's width: 10200 bytes are 5100 pixels at 16 bits.
    // Other channels may be shorter but are not read beyond it.
    uint32_t first_len = line->count > 0 ? line->channel[0].len : 0;
    int pixels = int(wide ? first_len / 2 : first_len);
    if (pixels > image_width)
        pixels = image_width;

    if (frame_mode) {
        for (int c = 0; c < 4; c++) {
            uint32_t len;
            const uint8_t *data = channel_bytes(line, c, &len);
            if (len > uint32_t(bytes_per_color))
                len = uint32_t(bytes_per_color);
            // Zero padding makes each plane exactly bytes_per_color long, even for a short or
            // missing channel, so the line has the size the page header announced.
            std::memset(line_buffer, 0, size_t(bytes_per_color));
            if (data && len)
                std::memcpy(line_buffer, data, len);
            int r = write_port(line_buffer, uint32_t(bytes_per_color));
            if (r != QF_OK)
                return r;
        }
        row++;
        return QF_OK;
    }

    const int n = tiff_mode ? channel_set.numchannels : 3;
    // Source channel of each output sample: RGB and grey are the light of channels 0..2, CMYK
    // takes cyan, magenta, yellow from 1..3 and black from 0.
    static const int cmyk_order[4] = {1, 2, 3, 0};
    const uint8_t *src[4];
    uint32_t src_pixels[4];
    for (int s = 0; s < n; s++) {
        uint32_t len;
        src[s] = channel_bytes(line, n == 4 ? cmyk_order[s] : s, &len);
        src_pixels[s] = wide ? len / 2 : len;
    }
    // Outputs of one and three channels hold light, so ink is complemented: no ink, 0, becomes
    // 255, white. CMYK keeps the ink values.
    const bool invert = n != 4;

    if (tiff_mode) {
        size_t sample_bytes = wide ? 2 : 1;
        std::memset(line_buffer, invert ? 0xFF : 0x00, size_t(image_width) * n * sample_bytes);
        for (int s = 0; s < n; s++) {
            if (!src[s])
                continue;
            int count = int(src_pixels[s]) < pixels ? int(src_pixels[s]) : pixels;
            if (wide) {
                const uint16_t *in = reinterpret_cast<const uint16_t *>(src[s]);
                uint16_t *out = reinterpret_cast<uint16_t *>(line_buffer);
                for (int x = 0; x < count; x++)
                    out[x * n + s] = invert ? uint16_t(~in[x]) : in[x];
            } else {
                for (int x = 0; x < count; x++)
                    line_buffer[x * n + s] = invert ? uint8_t(~src[s][x]) : src[s][x];
            }
        }
        return write_tiff_line(line_buffer);
    }

    // PPM and raw: one line of the page, margins included unless raw.
    row++;
    uint8_t *out = begin_rgb_line();
    const uint8_t *matrix_row = dither_matrix[row % 8];
    for (int s = 0; s < 3; s++) {
        if (!src[s])
            continue;
        int count = int(src_pixels[s]) < pixels ? int(src_pixels[s]) : pixels;
        if (wide) {
            const uint16_t *in = reinterpret_cast<const uint16_t *>(src[s]);
            for (int x = 0; x < count; x++) {
                // Turns 16-bit ink into 8-bit light. An ink of 0x8000 with threshold 87 gives
                // 32727 >> 8 = 127, with 222 it gives 32862 >> 8 = 128, so neighbouring pixels
                // average to a value in between.
                int v = (int(matrix_row[x & 7]) - int(in[x]) + 0xFF80) >> 8;
                // The ends can step outside a byte: ink 0 with threshold 251 gives 256, ink 65535
                // with 87 gives -1.
                out[x * 3 + s] = uint8_t(v > 255 ? 255 : v < 0 ? 0 : v);
            }
        } else {
            for (int x = 0; x < count; x++)
                out[x * 3 + s] = uint8_t(~src[s][x]);
        }
    }
    return end_rgb_line();
}

// Opens a transfer that end_rgb_line closes, so the two must be called as a pair. Returns where
// the first image pixel goes, after the grey left margin if there is one, with the image area
// already white.
uint8_t *imgdriver_class::begin_rgb_line()
{
    begin_transfer();
    uint8_t *out = line_buffer;
    if (!raw_output) {
        std::memset(out, margin_grey, size_t(left_px) * 3);
        out += size_t(left_px) * 3;
    }
    std::memset(out, 0xFF, size_t(image_width) * 3);
    return out;
}

int imgdriver_class::end_rgb_line()
{
    // The parts add up to the page width: of 5100 pixels, 100 on the left and 4900 of image leave
    // 100 for the right margin, and 15300 bytes go out. Raw sends only the image's 14700.
    uint8_t *out = line_buffer + size_t(image_width) * 3;
    if (!raw_output) {
        size_t right = size_t(page_width_px - image_width - left_px) * 3;
        out += size_t(left_px) * 3;
        std::memset(out, margin_grey, right);
        out += right;
    }
    int r = write_port(line_buffer, uint32_t(out - line_buffer));
    end_transfer();
    return r;
}

int imgdriver_class::driver_print_empty_line()
{
    if (row >= image_height || !line_buffer)
        return QF_OK;
    if (tiff_mode) {
        std::memset(line_buffer, cmyk_tiff ? 0x00 : 0xFF, size_t(image_width) * 8);
        return write_tiff_line(line_buffer);
    }
    if (frame_mode) {
        std::memset(line_buffer, 0, size_t(bytes_per_color));
        for (int c = 0; c < 4; c++) {
            int r = write_port(line_buffer, uint32_t(bytes_per_color));
            if (r != QF_OK)
                return r;
        }
        row++;
        return QF_OK;
    }
    row++;
    begin_rgb_line();
    return end_rgb_line();
}

int imgdriver_class::driver_page_end()
{
    int r = QF_OK;
    // the rows not printed are blank; a page nobody reads is left as it is
    const bool fill = !output_discarded();
    while (fill && r == QF_OK && row < image_height && line_buffer)
        r = print_empty_line();
    // Only PPM has a bottom margin: the rows left after top margin and image, 6600 - 6400 - 100 =
    // 100 for example.
    if (fill && r == QF_OK && !tiff_mode && !frame_mode && !raw_output && rgb_buffer) {
        begin_transfer();
        r = write_margin_lines(page_height_px - image_height - top_px);
        end_transfer();
    }
    free_page_buffers();
    page_index += 1;
    return r;
}

// Ends the temporary TIFF and copies it to the port; the file goes in every case.
int imgdriver_class::finish_tiff()
{
    int result = QF_OK;
    if (tiff_handle) {
        if (end_tiff_strips() != QF_OK)
            result = QF_WRITE_FAILED;
        // Flushed explicitly because TIFFClose returns no result. A failure counts only if a row
        // was written, as a document without rows sends nothing.
        if (!TIFFFlush(tiff_handle) && tiff_written) {
            g_os->printerror("imgdriver::driver_document_end: could not write TIFF file");
            result = QF_WRITE_FAILED;
        }
        TIFFClose(tiff_handle);
        tiff_handle = nullptr;
    }
    if (tiff_failed && result == QF_OK)
        result = QF_WRITE_FAILED;
    if (result == QF_OK && tiff_written && tiff_fd >= 0) {
        // The duplicate shares its file position with the descriptor libtiff wrote through, so
        // reading has to go back to the start.
        if (lseek(tiff_fd, 0, SEEK_SET) != 0) {
            result = QF_READ_FAILED;
        } else {
            begin_transfer();
            uint8_t piece[4096];
            for (;;) {
                ssize_t n = ::read(tiff_fd, piece, sizeof(piece));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    result = QF_READ_FAILED;
                if (n <= 0)
                    break;
                result = write_port(piece, uint32_t(n));
                if (result != QF_OK)
                    break;
            }
            end_transfer();
        }
        if (result == QF_READ_FAILED)
            g_os->printerror("imgdriver::driver_document_end: could not read temp TIFF file");
    }
    discard_tiff();
    return result;
}

int imgdriver_class::driver_document_end()
{
    // Frees what a page that did not reach driver_page_end left behind. For TIFF the whole output
    // goes out here; the other formats were written line by line.
    free_page_buffers();
    return tiff_mode ? finish_tiff() : QF_OK;
}
