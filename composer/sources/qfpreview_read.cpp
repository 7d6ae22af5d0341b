// qfpreview_class: pages and tiles read back from the level files into preview bitmaps, with
// every field of the page's record checked against the bitmap and the file before use.
#include "sources/qfpreview_class.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "sources/preview_compress.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Header bytes of a bitmap before its spare line (keeps the pixels 64-byte aligned in the block).
const int64_t bitmap_header = (sizeof(preview_bitmap) + 63) / 64 * 64;

// True when every field of a page record is in range: sizes positive, tiles adding up to the
// page, each tile's bytes its rows x bpl, and tiles lying one after the other in the file.
bool record_in_range(const preview_thumbnail *t)
{
    // A row is exactly four bytes per pixel with no padding, so a width of 100 needs a bpl of 400.
    // The product is taken in 64 bits so that a huge width cannot wrap round to a matching value.
    // A rendered_height of -1 passes, as does any value up to the full height.
    if (t->bpp != 32 || t->width <= 0 || t->height <= 0 || (int64_t)t->bpl != (int64_t)t->width * 4 ||
        t->num_tiles < 1 || t->num_tiles > preview_max_tiles || t->rendered_height < -1 ||
        t->rendered_height > t->height)
        return false;
    int64_t rows = 0;
    for (int i = 0; i < t->num_tiles; i++) {
        // With tile_sizes tied to rows times bpl and rows adding up to the page, decompressing
        // every tile fills a whole-page bitmap exactly, neither past its end nor short of it.
        if (t->tile_heights[i] <= 0 || t->tile_heights[i] > t->largest_tile_height ||
            (int64_t)t->tile_sizes[i] != (int64_t)t->tile_heights[i] * t->bpl ||
            t->compressed_sizes[i] <= 0 || t->tile_offsets[i] < 0)
            return false;
        // Tiles must touch: one at offset 1000 with 300 compressed bytes puts the next at 1300.
        // read_thumbnail_from_file depends on this when it fetches all tiles with a single read.
        if (i > 0 && t->tile_offsets[i] != t->tile_offsets[i - 1] + t->compressed_sizes[i - 1])
            return false;
        rows += t->tile_heights[i];
    }
    return rows == t->height;
}

// Reads n bytes at offset: the bytes read (short at the end of the file), or -1.
int64_t read_at(int fd, unsigned char *data, int64_t n, int64_t offset)
{
    int64_t done = 0;
    while (done < n) {
        ssize_t r = pread(fd, data + done, (size_t)(n - done), (off_t)(offset + done));
        // An interrupted call is retried at the same place, since done has not moved. Any other
        // error discards what was read, while the end of the file returns the short count for the
        // caller to compare.
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += r;
    }
    return done;
}

} // namespace

// Header, spare line and pixels share one block, so a single memfree releases all of it. The
// result describes an untiled page; callers that load a tile overwrite the tile fields. Returns
// null for sizes that are not positive, for a block too large for the allocator's 32-bit count,
// and when memory runs out.
preview_bitmap *qfpreview_class::alloc_preview(int32_t resolution, int32_t width, int32_t height,
                                               int32_t bpp, int32_t bpl)
{
    if (width <= 0 || height <= 0 || bpl <= 0)
        return nullptr;
    // One line more than the height is reserved: 50 rows of 400 bytes take 51 x 400 = 20400 bytes
    // after the header. display starts at the spare line and raw one line later, so
    // preview_from_page_record can convert within the same block.
    int64_t bytes = bitmap_header + ((int64_t)height + 1) * bpl;
    if (bytes > (int64_t)UINT32_MAX - 4096)
        return nullptr;
    unsigned char *block = (unsigned char *)g_support->memalloc((uint32_t)bytes, "qfpreview: preview bitmap");
    if (!block)
        return nullptr;
    preview_bitmap *b = (preview_bitmap *)block;
    std::memset(b, 0, sizeof *b);
    b->resolution = resolution;
    b->width = width;
    b->height = height;
    b->bpp = bpp;
    b->bpl = bpl;
    b->display = block + bitmap_header;
    b->raw = b->display + bpl;
    b->num_tiles = 1;
    b->tile_height = height;
    b->full_height = height;
    return b;
}

void qfpreview_class::free_preview(preview_bitmap *bitmap)
{
    if (bitmap)
        g_support->memfree(bitmap);
}

void qfpreview_class::free_page_record(preview_page_record *record)
{
    if (record)
        g_support->memfree(record);
}

// Loads the whole page when tile is -1, otherwise that one tile, into the raw pixels of a new
// bitmap. The caller owns *out on success; on failure it stays null and the bitmap is freed here.
// The display pixels are not filled at this stage.
int qfpreview_class::read_thumbnail_from_file(const char *path, int32_t tile, int32_t resolution,
                                              const preview_thumbnail *t, preview_bitmap **out)
{
    *out = nullptr;
    if (!record_in_range(t)) {
        g_os->printerror("qfpreview::read_thumbnail_from_file: page record out of range width=%d height=%d bpl=%d tiles=%d rendered_height=%d",
                         t->width, t->height, t->bpl, t->num_tiles, t->rendered_height);
        return QF_FAILED;
    }
    int first = 0, last = t->num_tiles - 1;
    preview_bitmap *b = nullptr;
    if (tile == -1) {
        b = alloc_preview(resolution, t->width, t->height, t->bpp, t->bpl);
        if (!b) {
            g_os->printerror("qfpreview::read_thumbnail_from_file: out of memory");
            return QF_NO_MEMORY;
        }
        b->num_tiles = t->num_tiles;
        b->tile_height = t->height;
        // While the render's callback is running, the pixels are still in memory and are copied
        // from there without opening the file. Only whole-page requests take this path; a request
        // for a single tile goes to the file.
        if (t->bitmap_during_callback) {
            g_os->printlog("qfpreview::read_thumbnail_from_file: using thumbnail->bitmap_during_callback");
            std::memcpy(b->raw, t->bitmap_during_callback, (size_t)t->bpl * t->height);
            *out = b;
            return QF_OK;
        }
    } else {
        if (tile < 0 || tile >= t->num_tiles) {
            g_os->printerror("qfpreview::read_thumbnail_from_file: requested tile %d doesn't exist (only %d tiles)",
                             tile, t->num_tiles);
            return QF_FAILED;
        }
        b = alloc_preview(resolution, t->width, t->tile_heights[tile], t->bpp, t->bpl);
        if (!b) {
            g_os->printerror("qfpreview::read_thumbnail_from_file: out of memory");
            return QF_NO_MEMORY;
        }
        b->is_tile = 1;
        b->tile_index = tile;
        b->num_tiles = t->num_tiles;
        b->tile_height = t->tile_heights[tile];
        // The tile's first row within the page is the sum of the heights before it: with heights
        // 400, 400 and 300, tile 2 starts at row 800.
        for (int i = 0; i < tile; i++)
            b->tile_start += t->tile_heights[i];
        b->full_height = t->height;
        first = last = tile;
    }
    int fd;
    if (open_own_file(path, 0, &fd) != 0) {
        g_os->printerror("qfpreview_class::read_thumbnail_from_file: temp preview file not found");
        free_preview(b);
        return QF_NOT_OPENED;
    }
    // For a whole page this is the offset of tile 0 and the sum of all compressed sizes, which one
    // read covers because the tiles are contiguous.
    int64_t offset = t->tile_offsets[first], wanted = 0, expected = 0;
    for (int i = first; i <= last; i++) {
        wanted += t->compressed_sizes[i];
        expected += t->tile_sizes[i];
    }
    struct stat st;
    // got stays -1 when the size check or the allocation fails, so those cases end in the same
    // read failure below as a failed pread.
    int64_t got = -1, total = 0;
    unsigned char *data = nullptr;
    // A record that points past the end of its file reads nothing.
    if (fstat(fd, &st) == 0 && offset + wanted <= (int64_t)st.st_size && wanted <= (int64_t)UINT32_MAX - 4096)
        data = (unsigned char *)g_support->memalloc((uint32_t)wanted, "qfpreview: compressed tiles");
    if (data)
        got = read_at(fd, data, wanted, offset);
    close(fd);
    if (got == wanted) {
        int64_t in = 0;
        unsigned char *to = b->raw;
        for (int i = first; i <= last; i++) {
            int64_t n = buffer_decompress(data + in, t->compressed_sizes[i], to, t->tile_sizes[i]);
            total += n;
            // A tile that does not unpack to its exact size stops the loop, which leaves total
            // different from expected and turns the whole request into a failure.
            if (n != t->tile_sizes[i])
                break;
            in += t->compressed_sizes[i];
            to += t->tile_sizes[i];
        }
    }
    if (data)
        g_support->memfree(data);
    if (got != wanted || total != expected) {
        g_os->printerror("qfpreview_class::read_thumbnail_from_file: could not read from temp preview file seek_result=%d size=%d/%d",
                         got < 0 ? -1 : 0, (int)(got < 0 ? 0 : got), (int)wanted);
        free_preview(b);
        return QF_READ_FAILED;
    }
    *out = b;
    return QF_OK;
}

// Takes ownership of the record: it is freed on every path, including failures, so the caller must
// not use it afterwards. The returned bitmap belongs to the caller and goes back through
// free_preview.
preview_bitmap *qfpreview_class::preview_from_page_record(preview_page_record *record)
{
    if (!record)
        return nullptr;
    const preview_thumbnail *t = &record->thumbnail;
    if (t->bpp <= 0 || t->bpl <= 0 || t->width <= 0 || t->height <= 0 ||
        record->rendered_height > t->height) {
        g_os->printerror("qfpreview::get_preview_from_callback: error bpp=%d bpl=%d width=%d height=%d",
                         t->bpp, t->bpl, t->width, t->height);
        g_os->printerror("qfpreview::get_preview_from_callback: rendered_height=%d", record->rendered_height);
        free_page_record(record);
        return nullptr;
    }
    g_os->printlog("qfpreview::get_preview: calling read_thumbnail_from_file()");
    preview_bitmap *b = nullptr;
    if (read_thumbnail_from_file(record->path, record->tile, record->resolution, t, &b) != 0) {
        g_os->printerror("qfpreview::get_preview: read_thumbnail_from_file() failed");
        free_page_record(record);
        return nullptr;
    }
    b->rendered_height = record->rendered_height;
    b->colour_flags = t->colour_flags;
    // Output begins one line before the input in the same block, which is what the spare line from
    // alloc_preview is for. The count is in pixels, not bytes, and covers only the rows of this
    // bitmap.
    convert_preview(b->raw, b->display, (int64_t)b->width * b->height);
    b->softproof_state = softproof_state_;
    free_page_record(record);
    return b;
}
