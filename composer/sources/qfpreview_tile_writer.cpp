// qfpreview_class: a page's record at one level from the renderer's page, and the tile writer
// that reduces a tile of the highest level to a level, deflates it and appends it to the file.
#include "sources/qfpreview_class.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "sources/preview_compress.h"
#include "sources/preview_pixels.h"
#include "support/result_codes.h"
#include "system/os_class.h"

namespace {

// Writes n bytes at offset, going on after short writes: 0, or -1 when a write failed.
int write_at(int fd, const unsigned char *data, int64_t n, int64_t offset)
{
    // A short write moves data and offset on by what was taken and shrinks n, so the next pass
    // resumes at the first byte not yet written. With n at 0 nothing is written and the result is
    // 0.
    while (n > 0) {
        ssize_t w = pwrite(fd, data, (size_t)n, (off_t)offset);
        if (w < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as a failure too, since going on without progress could loop
        // forever.
        if (w <= 0)
            return -1;
        data += w;
        n -= w;
        offset += w;
    }
    return 0;
}

} // namespace

// Fetches the page's record into *out, then replaces its geometry and clears its tile tables. The
// finished record is handed to set_preview_thumbnail_critical only by write_tile, after the last
// tile.
int qfpreview_class::create_page_struct(int32_t page, int32_t source_resolution, int32_t resolution,
                                        int level_index, const pixmap_header *info,
                                        preview_thumbnail *out)
{
    // Testing resolution first keeps the remainder from dividing by zero. 600 to 300 dpi passes
    // with a factor of 2; 600 to 400 leaves 200 and is refused.
    if (resolution <= 0 || source_resolution % resolution != 0) {
        g_os->printerror("qfpreview::create_page_struct: reduction value not integer source_dpi=%d dest_dpi=%d",
                         source_resolution, resolution);
        return QF_FAILED;
    }
    int32_t f = source_resolution / resolution;
    if (alloc_page_struct(page, level_index) != 0) {
        g_os->printerror("alloc_page_struct() failed");
        return QF_FAILED;
    }
    if (get_preview_thumbnail_critical(page, resolution, out) != 0) {
        g_os->printerror("get_preview_thumbnail() failed");
        return QF_FAILED;
    }
    // Lines are read as 4-byte pixels: a page that does not deliver them is not taken.
    if (info->bits_per_pixel != 32 || info->width <= 0 || info->height <= 0 ||
        info->bytes_per_line < (int64_t)info->width * 4 || (int64_t)info->width * 4 > INT32_MAX) {
        g_os->printerror("qfpreview::create_page_struct: renderer page width=%d height=%d bpp=%d bpl=%d",
                         info->width, info->height, info->bits_per_pixel, info->bytes_per_line);
        return QF_FAILED;
    }
    // The division drops source pixels that do not fill a whole step: a width of 4961 at factor 2
    // becomes 2480.
    out->width = info->width / f;
    out->height = info->height / f;
    out->bpl = out->width * 4;
    out->bpp = info->bits_per_pixel;
    // Stays -1 until write_tile has written the last tile and sets it to the full height.
    out->rendered_height = -1;
    out->bitmap_during_callback = nullptr;
    std::memset(out->tile_offsets, 0, sizeof out->tile_offsets);
    std::memset(out->tile_sizes, 0, sizeof out->tile_sizes);
    std::memset(out->compressed_sizes, 0, sizeof out->compressed_sizes);
    std::memset(out->tile_heights, 0, sizeof out->tile_heights);
    // The width becomes 0 when the page is narrower than the factor, for example 3 pixels at
    // factor 4. The largest tile must fit 32 bits because write_tile stores tile sizes as int32_t.
    if (out->width <= 0 ||
        calculate_tile_height(resolution, out->height, &out->num_tiles, out->tile_heights,
                              &out->largest_tile_height) != 0 ||
        (int64_t)out->largest_tile_height * out->bpl > INT32_MAX) {
        g_os->printerror("calculate_tile_height() failed");
        return QF_FAILED;
    }
    return QF_OK;
}

// Takes one tile from src_buffer to the file: reduced into dst_buffer unless the factor is 1,
// deflated into compressed, written at *position. The caller passes the same dst and position for
// a page's tiles in ascending order, as the last tile completes the record.
int qfpreview_class::write_tile(int32_t page, int32_t tile, int32_t source_resolution,
                                int32_t destination_resolution, int fd, int64_t *position,
                                const preview_thumbnail *src, preview_thumbnail *dst,
                                const unsigned char *src_buffer, unsigned char *dst_buffer,
                                unsigned char *compressed, int64_t compressed_size)
{
    // Since dst->num_tiles is at most preview_max_tiles, this bounds the index into the tile
    // arrays of both records.
    if (tile < 0 || tile >= dst->num_tiles || tile >= src->num_tiles ||
        dst->num_tiles > preview_max_tiles) {
        g_os->printerror("qfpreview::write_tile: tile out of bounds (tile=%d num_tiles=%d)", tile,
                         dst->num_tiles);
        return QF_FAILED;
    }
    // A destination above the source, such as 300 to 600 dpi, divides to 0 and is refused like a
    // destination of 0 or less.
    int32_t f = destination_resolution > 0 ? source_resolution / destination_resolution : 0;
    if (f < 1) {
        g_os->printerror("qfpreview::write_tile: scaling factor is zero (source_dpi=%d dest_dpi=%d)",
                         source_resolution, destination_resolution);
        return QF_FAILED;
    }
    // The room is worked out from the records, not from the buffers themselves, so the caller must
    // have allocated at least the largest tile height times bpl for each.
    int64_t src_room = (int64_t)src->largest_tile_height * src->bpl;
    int64_t dst_room = (int64_t)dst->largest_tile_height * dst->bpl;
    int64_t size = (int64_t)dst->bpl * dst->tile_heights[tile];
    const unsigned char *data = src_buffer;
    // At equal resolution the source rows are deflated in place and dst_buffer is not used, so
    // they must already have the destination's line length.
    if (f == 1) {
        if (size > src_room) {
            g_os->printerror("qfpreview::write_tile: src buffer overrun (%d > %d)", (int)size, (int)src_room);
            return QF_FAILED;
        }
    } else {
        // Source rows beyond what the destination tile can hold are left out: at factor 2 and a
        // tile height of 100, 201 rows are cut to 200.
        int64_t rows = src->tile_heights[tile];
        if ((int64_t)f * dst->tile_heights[tile] < rows)
            rows = (int64_t)f * dst->tile_heights[tile];
        int64_t columns = src->width;
        if ((int64_t)f * dst->width < columns)
            columns = (int64_t)f * dst->width;
        // Rounded up, so a partly filled last step still gives a pixel: 199 rows at factor 2 give
        // 100.
        int64_t out_rows = (rows + f - 1) / f, out_columns = (columns + f - 1) / f;
        // Both buffers are checked before a byte is touched.
        int64_t consumed = rows * src->bpl, produced = out_rows * dst->bpl;
        if (consumed > src_room || columns * 4 > src->bpl) {
            g_os->printerror("qfpreview::write_tile: src buffer overrun (%d > %d)", (int)consumed, (int)src_room);
            return QF_FAILED;
        }
        // The full tile size is checked besides the reduced rows because the white fill below runs
        // to the tile's full height.
        if (produced > dst_room || size > dst_room || out_columns * 4 > dst->bpl) {
            g_os->printerror("qfpreview::write_tile: dst buffer overrun (%d > %d)", (int)produced, (int)dst_room);
            return QF_FAILED;
        }
        preview_reduce(src_buffer, src->bpl, (int)rows, (int)columns, f, dst_buffer, dst->bpl);
        // Rows and columns no source pixel reached are white, not a former tile's pixels.
        for (int64_t y = 0; y < dst->tile_heights[tile]; y++) {
            // Rows the reduction reached are filled only to the right of its columns, the others
            // from column 0. With 17 source columns at factor 2 and a width of 10, only column 9
            // is filled.
            int64_t from = y < out_rows ? out_columns : 0;
            unsigned char *p = dst_buffer + y * dst->bpl;
            for (int64_t x = from; x < dst->width; x++) {
                p[4 * x] = p[4 * x + 1] = p[4 * x + 2] = 255;
                p[4 * x + 3] = 0;
            }
        }
        data = dst_buffer;
    }
    int64_t length = buffer_compress(data, size, compressed, compressed_size);
    if (length < 0) {
        g_os->printerror("qfpreview::write_tile: compression failed (page %d tile %d)", page, tile);
        return QF_FAILED;
    }
    // Record and position change only after the whole tile is written, so a failure leaves both as
    // they were. The separate result code tells a file error from the other failures.
    if (write_at(fd, compressed, length, *position) != 0) {
        g_os->printerror("qfpreview::write_tile: write to the preview file failed (page %d tile %d dpi %d)",
                         page, tile, destination_resolution);
        return QF_WRITE_FAILED;
    }
    dst->tile_offsets[tile] = *position;
    dst->tile_sizes[tile] = (int32_t)size;
    dst->compressed_sizes[tile] = (int32_t)length;
    *position += length;
    // The next tile's offset is entered ahead and set again when that tile is written.
    if (tile < dst->num_tiles - 1) {
        dst->tile_offsets[tile + 1] = *position;
        return QF_OK;
    }
    dst->rendered_height = dst->height;
    return set_preview_thumbnail_critical(page, destination_resolution, dst) == 0 ? QF_OK : QF_FAILED;
}
