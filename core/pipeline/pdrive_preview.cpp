// The page preview of the information stream: a picture of at most 300 x 300 pixels sampled
// from the printed lines (or taken whole from the caller's image), written as VIEW rows with
// the page's progress, and on request as a PPM file per page.
#include "pipeline/pdrive_class.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "support/support.h"
#include "system/os_class.h"

namespace {

// Preview rows between two VIEW records.
const int rows_per_record = 5;

// The ink of one sample: per colour 0 (paper) to 255, for four-colour pixels black added.
inline void sample_ink(const uint8_t *pixels, int64_t i, int type, int invert, uint16_t *sum)
{
    // A preview pixel gets at most four samples, each at most 510 in a colour, so its sum stays
    // below 2041 and cannot overflow 16 bits. Word 0 of the sum is not touched by any case here.
    switch (type) {
    case QF_PREVIEW_BITMAP: {
        // The leftmost pixel is the highest bit of a byte: i = 10 reads bit 5 of byte 1. With
        // invert 0 a set bit counts as ink, with 1 a clear one.
        const int bit = (pixels[i >> 3] >> (7 - (i & 7))) & 1;
        if (bit != invert)
            sum[1] += 255, sum[2] += 255, sum[3] += 255;
        break;
    }
    case QF_PREVIEW_RGB:
        for (int c = 1; c < 4; c++)
            sum[c] += uint16_t(255 - pixels[4 * i + c]);
        break;
    case QF_PREVIEW_KCMY:
        for (int c = 1; c < 4; c++)
            sum[c] += uint16_t(pixels[4 * i] + pixels[4 * i + c]);
        break;
    case QF_PREVIEW_RGB16: {
        // The 16-bit types also have four words per pixel, and their high byte alone is used, so
        // they reach the same range as the 8-bit types.
        const uint16_t *p = reinterpret_cast<const uint16_t *>(pixels) + 4 * i;
        for (int c = 1; c < 4; c++)
            sum[c] += uint16_t(255 - (p[c] >> 8));
        break;
    }
    case QF_PREVIEW_KCMY16: {
        const uint16_t *p = reinterpret_cast<const uint16_t *>(pixels) + 4 * i;
        for (int c = 1; c < 4; c++)
            sum[c] += uint16_t((p[0] >> 8) + (p[c] >> 8));
        break;
    }
    default:
        break;
    }
}

inline int shade(int sum)
{
    // Dividing by four averages the two by two samples of a pixel. Black plus a colour can exceed
    // full ink, as in 2040 / 4 = 510, and the result is then held at 0.
    const int v = 255 - sum / 4;
    return v < 0 ? 0 : v;
}

inline int64_t rounded_pixels(int64_t length, int64_t dpi)
{
    // The 500 rounds to the nearest pixel: a length of 8268 at 600 dpi is 4960.8 and gives 4961.
    // The 64-bit product keeps large pages from overflowing.
    return (length * dpi + 500) / 1000;
}

} // namespace

// Keeps the pointer and does not copy the pixels, so the image has to stay valid until
// init_preview has sampled it. After a refused image the pointer is null, and the preview is taken
// from the printed lines.
int pdrive_class::set_preview_source(int w, int h, int stride, int type, const uint8_t *pixels)
{
    if (w <= 0 || h <= 0 || !pixels) {
        g_os->printerror("pdrive::set_preview_source: no image (width=%d height=%d)", w, h);
        source_pixels = nullptr;
        return QF_FAILED;
    }
    source_w = w;
    source_h = h;
    source_stride = stride;
    source_type = type;
    source_pixels = pixels;
    return QF_OK;
}

void pdrive_class::set_preview_dump_name(const char *name)
{
    support::safe_strncpy(dump_name, name ? name : "", sizeof(dump_name));
}

// May be called repeatedly, because each pointer is cleared once released. A null preview_image
// also tells preview_pixmap and write_preview_rows that there is no preview.
void pdrive_class::free_preview()
{
    if (dump_file)
        std::fclose(dump_file);
    dump_file = nullptr;
    if (preview_image)
        g_support->memfree(preview_image);
    if (preview_rows)
        g_support->memfree(preview_rows);
    preview_image = nullptr;
    preview_rows = nullptr;
}

int pdrive_class::init_preview()
{
    free_preview();
    if (!info_active)
        return QF_OK;
    const pageinfo &p = pageinfo_rec;
    preview_page_w = int32_t(rounded_pixels(p.width, p.dither_dpi_x));
    preview_page_h = int32_t(rounded_pixels(p.height, p.dither_dpi_y));
    preview_left = int32_t(rounded_pixels(p.min_margin_left, p.dither_dpi_x));
    preview_top = int32_t(rounded_pixels(p.min_margin_top, p.dither_dpi_y));
    const int64_t sw = source_pixels ? source_w : p.width;
    const int64_t sh = source_pixels ? source_h : p.height;
    // A page without size still prints, only without a preview. The check also protects the later
    // divisions by these sizes.
    if (sw <= 0 || sh <= 0 || preview_page_w <= 0 || preview_page_h <= 0) {
        g_os->printerror("pdrive::init_preview: page without size, no preview");
        return QF_OK;
    }
    // The longer side gets the full size and the other follows the proportions. For 8268 x 11693,
    // w is 212 and h comes out as 424, which is cut to 300. A very narrow page keeps at least one
    // pixel.
    const int64_t w = sw * QF_PREVIEW_MAX / sh, h = sh * QF_PREVIEW_MAX / sw;
    preview_w = int32_t(w < QF_PREVIEW_MAX ? (w > 0 ? w : 1) : QF_PREVIEW_MAX);
    preview_h = int32_t(h < QF_PREVIEW_MAX ? (h > 0 ? h : 1) : QF_PREVIEW_MAX);
    port->info_tag("PREV", 8);
    port->info_u32(uint32_t(preview_w));
    port->info_u32(uint32_t(preview_h));
    // This counts 16-bit sums, four per pixel, so the size in bytes is twice that: 300 x 300
    // pixels need 720000 bytes.
    const uint32_t sums = uint32_t(preview_w) * uint32_t(preview_h) * 4;
    preview_image = static_cast<uint16_t *>(g_support->memalloc(sums * 2, "pdrive::init_preview: preview_image"));
    preview_rows = static_cast<uint8_t *>(
        g_support->memalloc(uint32_t(preview_w) * rows_per_record * 4, "pdrive::init_preview: preview_rows"));
    if (!preview_image || !preview_rows) {
        free_preview();
        g_os->printfatal("pdrive::init_preview: no memory for preview_image");
        return QF_NO_MEMORY;
    }
    // The samples are added up in place, so the sums have to start at zero. Pixels that are never
    // sampled stay at zero and come out as paper.
    std::memset(preview_image, 0, sums * 2);
    preview_lines = preview_accumulator = preview_done = 0;
    preview_complete = preview_logged = 0;

    if (dump_name[0]) {
        char path[QF_PATH_MAX];
        const int number = p.page + ((docinfo_rec.doc_flags & 1) ? 0 : 100);
        std::snprintf(path, sizeof(path), "%.240s-%d.ppm", dump_name, number);
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        dump_file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        // A dump that can't be opened is only logged, and the page goes on. After a successful
        // fdopen the stream owns the descriptor, so it is closed by hand only when fdopen failed.
        if (!dump_file) {
            if (fd >= 0)
                ::close(fd);
            g_os->printerror("pdrive::init_preview: can't create preview dump file");
            g_os->printlog_text(path);
        } else {
            std::fprintf(dump_file, "P6\n%d %d\n255\n", preview_w, preview_h);
        }
    }

    if (source_pixels) {
        // The caller's finished image, sampled at twice the preview size in both directions.
        for (int32_t y = 0; y < 2 * preview_h; y++) {
            // The division comes before the multiplication by the stride, so the offset is that of
            // a whole row. With 1200 source rows and 300 preview rows, y = 599 reads row 1198.
            const uint8_t *row = source_pixels + int64_t(y) * source_h / (2 * preview_h) * source_stride;
            uint16_t *sum = preview_image + size_t(y / 2) * size_t(preview_w) * 4;
            for (int32_t x = 0; x < 2 * preview_w; x++)
                sample_ink(row, int64_t(x) * source_w / (2 * preview_w), source_type, 0, sum + (x / 2) * 4);
        }
        // Has to run before preview_complete is set, since write_preview_rows sends no VIEW record
        // after that. Later lines of the page are then ignored by preview_pixmap.
        write_preview_rows(1, 0);
        preview_complete = 1;
        return QF_OK;
    }
    // Doubling after the division makes the start even, so printing begins at the first half of a
    // preview row. A top margin of 118 on a 7016 line page with 300 rows gives row 5, sub-row 10.
    preview_subrow = int32_t(int64_t(preview_top) * preview_h / preview_page_h * 2);
    g_os->printlog("PREVIEW y_offset=%d org_height=%d src_scanline=%d preview_scanline=%d", preview_top,
                   preview_page_h, preview_top, preview_subrow);
    return QF_OK;
}

// One line of the page without pixels: the preview moves on by a line.
void pdrive_class::preview_step()
{
    preview_pixmap(nullptr, 0, 0, 0, 0, 0);
}

// One printed line: count input pixels that cover out_w raster pixels from start. Only the
// lines that start a preview sub-row are sampled.
void pdrive_class::preview_pixmap(const uint8_t *pixels, int64_t count, int type, int64_t start, int64_t out_w,
                                  int invert)
{
    if (!preview_image || preview_complete)
        return;
    preview_lines++;
    preview_accumulator += 2 * preview_h;
    // A page lower than the preview's sub-rows fills several of them from one line.
    while (preview_accumulator > 0) {
        preview_accumulator -= preview_page_h;
        const int32_t row = preview_subrow / 2;
        // Lines below the preview are dropped with one message per page, so they cannot write past
        // the end of preview_image.
        if (row >= preview_h) {
            if (!preview_logged)
                g_os->printerror("pdrive::preview_pixmap: dst=%d max=%d", row, preview_h);
            preview_logged = 1;
            preview_accumulator = 0;
            return;
        }
        if (pixels && count > 0 && out_w > 0) {
            uint16_t *sum = preview_image + size_t(row) * size_t(preview_w) * 4;
            for (int32_t k = 0; k < 2 * preview_w; k++) {
                // Turns preview sub-column k into a raster position on the page and then into one
                // within this line. Positions in the margins or beyond the line are skipped and
                // stay paper.
                const int64_t at = int64_t(k) * preview_page_w / (2 * preview_w) - preview_left - start;
                if (at < 0 || at >= out_w)
                    continue;
                // Scales from raster to input pixels. Because at is below out_w, the index stays
                // below count: 1999 of 2000 with 1000 input pixels reads pixel 999.
                sample_ink(pixels, at * count / out_w, type, invert, sum + (k / 2) * 4);
            }
        }
        preview_subrow++;
        if (preview_subrow % (2 * rows_per_record) == 0)
            write_preview_rows(0, 0);
    }
}

// The rows not written yet as one VIEW record (all rows when last is set), then the progress.
void pdrive_class::write_preview_rows(int last, int final)
{
    if (!preview_image || !info_active)
        return;
    // Halving counts a row only when both its sub-rows are done, so no half-sampled row is sent
    // before the last call.
    int32_t ready = last ? preview_h : preview_subrow / 2;
    if (ready > preview_h)
        ready = preview_h;
    if (ready > preview_done && !preview_complete) {
        const uint32_t rows = uint32_t(ready - preview_done);
        // The length covers three words and four bytes per pixel, so five rows of 212 pixels give
        // 4252. The chunks written below have to add up to exactly this.
        port->info_tag("VIEW", 12 + 4 * uint32_t(preview_w) * rows);
        port->info_u32(uint32_t(preview_done));
        port->info_u32(uint32_t(preview_w));
        port->info_u32(rows);
        for (int32_t y = preview_done; y < ready; y += rows_per_record) {
            const int32_t chunk = ready - y < rows_per_record ? ready - y : rows_per_record;
            const uint16_t *sum = preview_image + size_t(y) * size_t(preview_w) * 4;
            const size_t pixels = size_t(chunk) * size_t(preview_w);
            uint8_t *o = preview_rows;
            for (size_t i = 0; i < pixels; i++, sum += 4, o += 4) {
                o[0] = uint8_t(shade(sum[0]));
                o[1] = uint8_t(shade(sum[1]));
                o[2] = uint8_t(shade(sum[2]));
                o[3] = uint8_t(shade(sum[3]));
            }
            // The record has to go out before the dump is packed, because packing overwrites the
            // same buffer.
            port->info_write(preview_rows, uint32_t(pixels * 4));
            if (dump_file) {
                // The dump takes R, G, B of the same pixels (packed over the words in place).
                for (size_t i = 0; i < pixels; i++)
                    std::memmove(preview_rows + 3 * i, preview_rows + 4 * i + 1, 3);
                if (std::fwrite(preview_rows, 3, pixels, dump_file) != pixels)
                    g_os->printerror("pdrive::write_preview_rows: dump file write failed");
            }
        }
        preview_done = ready;
    }
    int progress = 1000;
    if (!last) {
        // Progress is in thousandths of the page height and held at 999, so 1000 is sent only with
        // the last call, even if more lines arrive than the page has.
        const int64_t done = int64_t(preview_lines) * 1000 / preview_page_h;
        progress = int(done < 999 ? done : 999);
    }
    port->info_tag("OFFS", 16);
    port->info_u32(uint32_t(progress));
    port->info_u32(final ? 1 : 0);
    port->info_u64(get_bytes_sent());
    port->info_flush();
}
