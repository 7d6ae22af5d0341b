// tiff_row_reader: one strip (or one row of tiles) in memory, rows converted through a sample
// map chosen once per reader; bottom-origin and mirrored files are turned upright over the
// whole image.
#include "sources/tiff_row_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tiffio.h>

#include "sources/source_image.h"
#include "sources/tiff_errors.h"
#include "support/support.h"

namespace {

// A sample map entry that is not a sample: the largest value (opaque alpha).
constexpr int8_t map_full = -1;
// A single strip taller than this is read row by row.
constexpr int32_t scanline_threshold = 2047;
// Rows per read of the RGBA interface when a file is one tall strip.
constexpr int32_t rgba_chunk_rows = 512;

} // namespace

// State of one reader between calls. It keeps one decoded strip, or one row of tiles joined into
// full-width rows, and current_strip says which one is held. In scanline mode the strip buffer
// holds a single row and next_scanline tracks the decoder instead. The reader owns strip, tile and
// the RGBA state, but only borrows tif, so closing that handle while the reader lives leaves tif
// dangling.
struct tiff_row_reader {
    TIFF *tif = nullptr;
    int32_t height = 0;
    int32_t current_strip = -1;
    int32_t rows_per_strip = 0;
    int32_t width = 0;
    int32_t tile_width = 0;
    // Rows really held, which is fewer than rows_per_strip in the last strip. The bottom-up lookup
    // in read_row depends on it.
    int32_t rows_in_strip = 0;
    unsigned char *strip = nullptr;
    int64_t strip_size = 0;
    unsigned char *tile = nullptr;
    int64_t tile_size = 0;
    bool cmyk = false;
    int32_t samples = 0;
    int32_t bytes = 1;
    int32_t out_bytes = 1;
    int32_t extra_samples = 0;
    bool raw = true;
    int32_t orientation = 1;
    bool scanline = false;
    int32_t next_scanline = 0;   // the row libtiff decodes next in scanline mode
    // Derived once: the output samples and which stored sample each one takes.
    int32_t out_samples = 4;
    // For each output sample, the index of the stored sample it copies, or map_full for the
    // largest value. The fifth entry is used only when out_samples is 5.
    int8_t map[5] = {0, 1, 2, 3, 4};
    bool flip = false;      // bottom origin: row r is stored as row height - 1 - r
    bool mirror = false;    // right origin: columns are stored right to left
    bool rgba_begun = false;
    TIFFRGBAImage rgba;
};

namespace {

// Chooses the map from samples and cmyk, so create_reader must call it after the RGBA path has
// replaced those two. Stored R, G, B becomes 2, 1, 0, full, which gives blue, green, red and
// opaque alpha. Grey repeats sample 0 three times. With five or more samples the first five keep
// their stored order and the rest are skipped.
void build_map(tiff_row_reader *s)
{
    int8_t *m = s->map;
    const int n = s->samples;
    auto set = [m](int8_t a, int8_t b, int8_t c, int8_t d, int8_t e) {
        m[0] = a; m[1] = b; m[2] = c; m[3] = d; m[4] = e;
    };
    if (n >= 5)
        set(0, 1, 2, 3, 4);
    else if (s->cmyk && n == 4)
        set(0, 1, 2, 3, map_full);
    else if (n <= 2)
        set(0, 0, 0, n == 2 ? 1 : map_full, map_full);
    else
        set(2, 1, 0, n == 4 ? 3 : map_full, map_full);
}

// Converts one stored row to output pixels; read_row picks the instance from the stored and output
// sample sizes. Going 16 to 8 bits keeps the high byte (0xABCD gives 0xAB). Going 8 to 16
// multiplies by 257, so 0x80 gives 0x8080 and 255 reaches exactly 65535.
template <typename In, typename Out>
void convert_row(const tiff_row_reader *s, const unsigned char *src, unsigned char *dst)
{
    const In *in = (const In *)src;
    Out *out = (Out *)dst;
    const int n = s->samples, k = s->out_samples, w = s->width;
    constexpr unsigned in_max = sizeof(In) == 1 ? 0xFF : 0xFFFF;
    constexpr unsigned out_max = sizeof(Out) == 1 ? 0xFF : 0xFFFF;
    const int step = s->mirror ? -n : n;
    // A mirrored row starts at its last pixel and walks back: with 3 pixels of 4 samples, p begins
    // at element 8, then moves to 4 and 0. The samples within a pixel keep their order.
    const In *p = s->mirror ? in + (size_t)(w - 1) * n : in;
    for (int x = 0; x < w; ++x, p += step) {
        for (int c = 0; c < k; ++c) {
            const int8_t from = s->map[c];
            // map_full becomes the input type's maximum before conversion, so it still ends as the
            // output maximum: 0xFFFF >> 8 is 0xFF, and 0xFF * 257 is 0xFFFF.
            unsigned v = from < 0 ? in_max : p[from];
            if (sizeof(In) == sizeof(Out))
                out[c] = (Out)v;
            else if (sizeof(In) == 2)
                out[c] = (Out)(v >> 8);
            else
                out[c] = (Out)(v * 257u);
            (void)out_max;
        }
        out += k;
    }
}

// Fills the strip buffer with strip number strip, or with that row of tiles. A failed load may
// leave the buffer partly overwritten while current_strip still names the old strip;
// read_tiff_rows frees the reader after any failure, so that mix is not read.
bool load_strip(tiff_row_reader *s, int32_t strip)
{
    const int32_t R = s->rows_per_strip;
    const int64_t first = (int64_t)strip * R;
    // The last strip is usually short: with 1000 rows and 300 per strip, strip 3 starts at row 900
    // and holds 100 rows.
    s->rows_in_strip = (int32_t)std::min<int64_t>(R, s->height - first);
    if (!s->raw) {
        // The RGBA interface delivers the rows of the run bottom-up.
        s->rgba.row_offset = (int)first;
        s->rgba.col_offset = 0;
        if (!TIFFRGBAImageGet(&s->rgba, (uint32_t *)s->strip, (uint32_t)s->width,
                              (uint32_t)s->rows_in_strip))
            return false;
    } else if (s->tile_width == 0) {
        if (TIFFReadEncodedStrip(s->tif, (uint32_t)strip, s->strip, (tmsize_t)s->strip_size) < 0)
            return false;
    } else {
        const int64_t px = (int64_t)s->samples * s->bytes;
        // Copies the tiles of this row side by side, so that read_row can treat the buffer like a
        // strip. With width 600 and tiles of 256, the tiles start at columns 0, 256 and 512, and
        // the last one gives only 88 columns; its padding is dropped. The source advances by
        // tile_width and the destination by the image width.
        for (int64_t c = 0; c < s->width; c += s->tile_width) {
            uint32_t t = TIFFComputeTile(s->tif, (uint32_t)c, (uint32_t)first, 0, 0);
            if (TIFFReadEncodedTile(s->tif, t, s->tile, (tmsize_t)s->tile_size) < 0)
                return false;
            const int64_t cols = std::min<int64_t>(s->tile_width, s->width - c);
            for (int32_t r = 0; r < s->rows_in_strip; ++r)
                std::memcpy(s->strip + ((int64_t)r * s->width + c) * px,
                            s->tile + (int64_t)r * s->tile_width * px, (size_t)(cols * px));
        }
    }
    s->current_strip = strip;
    return true;
}

// Converts output row r into out, loading the strip that holds it unless it is the current one.
// With flip set and a height of 100, output row 0 comes from stored row 99.
bool read_row(tiff_row_reader *s, int32_t r, unsigned char *out)
{
    const int32_t fr = s->flip ? s->height - 1 - r : r;
    int32_t i;
    if (s->scanline) {
        // Most codecs cannot skip rows: decode forward to the row, from the top when it lies
        // behind the last one read.
        for (int32_t row = fr < s->next_scanline ? 0 : s->next_scanline; row <= fr; ++row) {
            // The rows passed on the way to fr are decoded into the same one-row buffer, so only
            // the last one remains. With next_scanline at 11 and fr at 13, rows 11, 12 and 13 are
            // read.
            if (TIFFReadScanline(s->tif, s->strip, (uint32_t)row, 0) < 0) {
                s->next_scanline = 0;
                return false;
            }
            s->next_scanline = row + 1;
        }
        i = 0;
    } else {
        const int32_t strip = fr / s->rows_per_strip;
        if (strip != s->current_strip && !load_strip(s, strip))
            return false;
        i = fr - strip * s->rows_per_strip;
        // RGBA runs lie bottom-up in the buffer, so the index is reversed within the rows actually
        // loaded: in a run of 512, row 0 is found at 511, and in a short last run of 100 at 99.
        if (!s->raw)
            i = s->rows_in_strip - 1 - i;
    }
    const unsigned char *src = s->strip + (int64_t)i * s->width * s->samples * s->bytes;
    if (s->bytes == 1 && s->out_bytes == 1)
        convert_row<uint8_t, uint8_t>(s, src, out);
    else if (s->bytes == 1)
        convert_row<uint8_t, uint16_t>(s, src, out);
    else if (s->out_bytes == 2)
        convert_row<uint16_t, uint16_t>(s, src, out);
    else
        convert_row<uint16_t, uint8_t>(s, src, out);
    return true;
}

// Returns null for a size of zero or less and for one above image_buffer_limit. The limit of 1 <<
// 30 also keeps the cast to 32 bits from cutting the size.
void *alloc(int64_t bytes, const char *owner)
{
    if (bytes <= 0 || bytes > image_buffer_limit)
        return nullptr;
    return g_support->memalloc((uint32_t)bytes, owner);
}

// Chooses one of three ways to read: libtiff's RGBA interface, single scanlines, or whole strips
// and tiles. It then sizes the buffers and builds the map to match. On failure it reports through
// the handle, frees what it made and returns null; the handle stays open for read_tiff_rows to
// close.
tiff_row_reader *create_reader(source_image *image, TIFF *tif, int32_t out_bytes,
                               int32_t first_row, int32_t rows)
{
    tiff_row_reader *s = new tiff_row_reader();
    s->tif = tif;
    s->height = image->height;
    s->width = image->width;
    s->tile_width = image->tile_width;
    // At least 1, because read_row divides by it, and no more than the height, so that a very
    // large rows-per-strip value does not inflate the buffer. For a tiled image this number also
    // serves as the height of a row of tiles.
    s->rows_per_strip = std::max(1, std::min(image->rows_per_strip, image->height));
    s->samples = image->samples;
    s->cmyk = image->cmyk;
    s->bytes = image->bytes_per_sample;
    s->out_bytes = out_bytes == 2 ? 2 : 1;
    s->orientation = image->orientation >= 1 && image->orientation <= 4 ? image->orientation : 1;
    s->extra_samples = image->extra_samples;
    // Taken from the image, not from s->samples, which the RGBA path sets to 4. The pixel size
    // thus agrees with what callers get from output_pixel_samples.
    s->out_samples = output_pixel_samples(image);
    s->flip = s->orientation == 3 || s->orientation == 4;
    s->mirror = s->orientation == 2 || s->orientation == 3;
    // 8-bit grey goes through the RGBA interface; grey with alpha is read as stored, since
    // libtiff 4.5's RGBA interface shifts the pixels of partial grey+alpha tiles.
    s->raw = !(image->rgba_only || (s->samples == 1 && s->bytes == 1));
    if (!s->raw) {
        char msg[1024] = "";
        // When either call fails, rgba_begun is still false and no buffer exists yet, so a plain
        // delete is enough.
        if (!TIFFRGBAImageOK(tif, msg) || !TIFFRGBAImageBegin(&s->rgba, tif, 0, msg)) {
            TIFFErrorExtR(tif, "read_tiff_rows", "%s", msg);
            delete s;
            return nullptr;
        }
        s->rgba_begun = true;
        // Orientation is applied over the whole image here, not by the RGBA interface,
        // which then gives every run of rows bottom-up.
        s->rgba.orientation = ORIENTATION_TOPLEFT;
        s->rgba.req_orientation = ORIENTATION_BOTLEFT;
        // From here on the reader describes the interface's packed pixels, not the file's. They
        // hold red in the lowest byte, so on a little-endian machine they read as R, G, B, A, and
        // build_map reorders them to blue, green, red, alpha.
        s->samples = 4;
        s->bytes = 1;
        s->cmyk = false;
        if (s->tile_width == 0 && s->rows_per_strip > scanline_threshold)
            s->rows_per_strip = rgba_chunk_rows;
        s->tile_width = 0;
    } else if (s->tile_width == 0 && image->height <= s->rows_per_strip
               && s->rows_per_strip > scanline_threshold) {
        s->scanline = true;
        s->rows_per_strip = std::max(1, rows);
    }
    build_map(s);
    const int64_t px = (int64_t)s->samples * s->bytes;
    // Counted in 64 bits, so that a huge picture arrives at the limit check in alloc as its true
    // size. A 1000 pixel wide 8-bit RGB file with 300 rows per strip needs 900000 bytes.
    s->strip_size = px * s->width * (s->scanline ? 1 : s->rows_per_strip);
    if (s->raw && s->tile_width == 0 && !s->scanline)
        s->strip_size = std::max<int64_t>(s->strip_size, (int64_t)TIFFStripSize(tif));
    else if (s->scanline)
        s->strip_size = std::max<int64_t>(s->strip_size, (int64_t)TIFFScanlineSize(tif));
    s->strip = (unsigned char *)alloc(s->strip_size, "tiff_row_reader: strip");
    if (s->raw && s->tile_width > 0) {
        // A tile is decoded at its full size even when the picture is lower than the tile. With
        // height 100 and tiles 256 high, rows_per_strip is 100, and TIFFTileSize supplies the
        // larger size.
        s->tile_size = std::max<int64_t>((int64_t)s->tile_width * s->rows_per_strip * px,
                                         (int64_t)TIFFTileSize(tif));
        s->tile = (unsigned char *)alloc(s->tile_size, "tiff_row_reader: tile");
    }
    if (!s->strip || (s->tile_width > 0 && s->raw && !s->tile)) {
        TIFFErrorExtR(tif, "read_tiff_rows",
                      "a strip of %d x %d pixels needs more memory than allowed", s->width,
                      s->rows_per_strip);
        free_tiff_row_reader(nullptr, s);
        return nullptr;
    }
    s->rows_in_strip = std::min<int32_t>(s->rows_per_strip, s->height - first_row);
    return s;
}

} // namespace

int32_t output_pixel_samples(const source_image *image) { return image->samples > 4 ? 5 : 4; }

// Creates the message sink before the first open and keeps it across closes, so messages from a
// failed open have somewhere to go and later opens share it.
tiff *open_image_tiff(source_image *image)
{
    if (image->tif)
        return image->tif;
    if (!image->errors)
        image->errors = new tiff_error_sink();
    image->tif = tiff_open_read(image->path.toLocal8Bit().constData(), image->errors);
    if (image->tif && image->type == source_type_tiff) {
        uint16_t photometric = 0, compression = 0;
        TIFFGetField(image->tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(image->tif, TIFFTAG_COMPRESSION, &compression);
        // JPEG-compressed YCbCr files hand out RGB samples.
        if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(image->tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    return image->tif;
}

// Closes first and flushes afterwards, so messages raised by TIFFClose are handed over too.
// Clearing tif lets open_image_tiff open the file again.
void close_image_tiff(source_image *image)
{
    if (image->tif) {
        TIFFClose(image->tif);
        image->tif = nullptr;
    }
    tiff_flush_errors(image->errors);
}

// Releases the reader before the handle it points to. With a null image only the reader goes and
// the handle stays open; with a null state only the handle is closed.
void free_tiff_row_reader(source_image *image, tiff_row_reader *state)
{
    if (state) {
        if (state->rgba_begun)
            TIFFRGBAImageEnd(&state->rgba);
        if (state->strip)
            g_support->memfree(state->strip);
        if (state->tile)
            g_support->memfree(state->tile);
        delete state;
    }
    if (image)
        close_image_tiff(image);
}

// Opens the handle if needed, makes or reuses a reader and converts the rows one by one. A reused
// reader still points to the handle it was made with, so the caller must not close the image's
// TIFF between calls that share a state.
int32_t read_tiff_rows(source_image *image, unsigned char *buffer, int32_t out_bytes,
                       int32_t first_row, int32_t rows, tiff_row_reader **state, bool close)
{
    if (!buffer)
        return rows_no_buffer;
    TIFF *tif = open_image_tiff(image);
    if (!tif) {
        tiff_flush_errors(image->errors);
        if (state)
            *state = nullptr;
        return rows_not_opened;
    }
    tiff_row_reader *s = state ? *state : nullptr;
    if (!s)
        s = create_reader(image, tif, out_bytes, first_row, rows);
    int32_t result = rows_ok;
    if (!s) {
        result = rows_read_failed;
    } else {
        // The sample size may change from call to call, since the strip buffer holds stored
        // samples and conversion happens per row.
        s->out_bytes = out_bytes == 2 ? 2 : 1;
        const int64_t step = (int64_t)image->width * s->out_samples * s->out_bytes;
        // Rows past the bottom are left out without an error: with height 1000, first_row 900 and
        // rows 200, 100 rows are written and the rest of the buffer is untouched. A negative row
        // counts as a failed read.
        for (int32_t r = first_row; r < first_row + rows && r < s->height; ++r) {
            if (r < 0 || !read_row(s, r, buffer + (int64_t)(r - first_row) * step)) {
                result = rows_read_failed;
                break;
            }
        }
    }
    if (result != rows_ok || close) {
        // Also closes the handle when create_reader failed and s is null.
        free_tiff_row_reader(image, s);
        s = nullptr;
    } else {
        tiff_flush_errors(image->errors);
    }
    if (state)
        *state = s;
    else if (s)
        free_tiff_row_reader(nullptr, s);
    return result;
}
