// image_cache_writer: decodes an added image band by band (2560 rows) into a new 128 x 128
// LZW tiled TIFF with the file's own samples and profile, and draws its thumbnail from the
// same bands.
#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <tiffio.h>

#include "sources/image_colour.h"
#include "sources/image_decoder.h"
#include "sources/image_jpeg.h"
#include "sources/tiff_errors.h"
#include "sources/tiff_row_reader.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Counters run from 000 to 999, the three digits that cache_name pads to and cache_base strips. A
// larger limit would make four-digit counters that cache_base no longer recognises.
constexpr int32_t cache_names = 1000;

// With base "photo", n 7 and extension "tif" the name is photo_007.tif, made absolute in the
// directory.
QString cache_name(const QString &directory, const QString &base, int n,
                   const QString &extension)
{
    return QDir(directory).absoluteFilePath(
        QString("%1_%2.%3").arg(base).arg(n, 3, 10, QChar('0')).arg(extension));
}

// The file name up to its first dot, without a trailing "_NNN" counter.
QString cache_base(const QString &path)
{
    // "photo.v2.tif" gives "photo", and so does "photo_012.tif", so adding a cache file again does
    // not pile up counters. A name that starts with a dot gives an empty base.
    QString base = QFileInfo(path).fileName();
    int dot = base.indexOf('.');
    if (dot >= 0)
        base = base.left(dot);
    static const QRegularExpression counter("_[0-9]{3}$");
    // The length test keeps a name that is nothing but a counter, such as "_012", from being cut
    // to an empty base.
    if (base.length() > 4 && counter.match(base).hasMatch())
        base.chop(4);
    return base;
}

// Creates the first free cache file of the image: the TIFF, or null with result set.
TIFF *create_cache_tiff(const QString &directory, const QString &path, QString *cache_path,
                        tiff_error_sink *sink, int32_t *result)
{
    // Creating the file is itself the test for a free name, so two writers working in the same
    // directory cannot end up with the same file.
    const QString base = cache_base(path);
    for (int n = 0; n < cache_names; ++n) {
        const QString name = cache_name(directory, base, n, "tif");
        TIFF *t = tiff_create_exclusive(name.toLocal8Bit().constData(), sink);
        if (t) {
            *cache_path = name;
            return t;
        }
        // EEXIST means the name is taken and the next counter is tried. Other errors, such as a
        // missing directory, would come back for all names, so the search ends at once. errno has
        // to be read before another call can change it.
        if (errno != EEXIST) {
            *result = cache_not_created;
            return nullptr;
        }
    }
    *result = cache_names_taken;
    return nullptr;
}

void *band_alloc(int64_t bytes, const char *owner)
{
    // The size is checked in 64 bits because memalloc takes 32: a larger product would wrap in the
    // cast and give a buffer that is too small. This relies on image_buffer_limit itself fitting
    // into 32 bits.
    if (bytes <= 0 || bytes > image_buffer_limit)
        return nullptr;
    return g_support->memalloc((uint32_t)bytes, owner);
}

// Copies one tile's pixels, output sample c coming from input sample map[c]. stride counts samples
// from pixel to pixel, src_step counts bytes from row to row. Input samples that map does not
// name, such as the fourth of a pixel written with S = 3, are dropped.
template <typename T>
void reorder_tile_rows(T *tile, const T *src, int32_t cols, int32_t rows, int32_t S,
                       const int8_t *map, int32_t stride, int64_t src_step)
{
    for (int32_t r = 0; r < rows; ++r) {
        const T *in = (const T *)((const unsigned char *)src + r * src_step);
        // Output rows are a full tile width apart even when cols is smaller, as in the last tile
        // of a row.
        T *out = tile + (int64_t)r * cache_tile_size * S;
        // Shortcut for three samples with first and third swapped; the general loop below would
        // give the same result.
        if (S == 3 && map[0] == 2 && map[2] == 0) {
            for (int32_t x = 0; x < cols; ++x, in += stride, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        } else {
            for (int32_t x = 0; x < cols; ++x, in += stride, out += S)
                for (int32_t c = 0; c < S; ++c)
                    out[c] = in[map[c]];
        }
    }
}

void progress(const image_request &r, bool report, const QString &text, int value)
{
    if (report && r.counter)
        r.counter(text, value, r.user);
}

} // namespace

// Looks for a free name without creating the file, so the name is not reserved, unlike in
// create_cache_tiff. Returns an empty string when all 1000 names are taken.
QString unique_cache_path(const QString &directory, const QString &path,
                          const QString &extension)
{
    const QString base = cache_base(path);
    for (int n = 0; n < cache_names; ++n) {
        const QString name = cache_name(directory, base, n, extension);
        if (!QFileInfo::exists(name))
            return name;
    }
    return QString();
}

// Writes one row of tiles from at most 128 source rows; the caller passes larger bands in slabs.
// The TIFF's tags must be set beforehand, since the image width and the tile numbers come from
// them, and first_row should be a multiple of the tile height. Returns -1 without memory or at the
// first tile that fails, otherwise 0.
int32_t write_cache_tiles(tiff *tif, const unsigned char *source, int32_t width, int32_t rows,
                          int32_t first_row, int32_t samples, int32_t bytes, bool cmyk,
                          bool rgb_order, int32_t stride, int64_t source_bpl)
{
    const int64_t tile_bytes = (int64_t)cache_tile_size * cache_tile_size * samples * bytes;
    unsigned char *tile = (unsigned char *)g_support->memalloc((uint32_t)tile_bytes,
                                                                "write_cache_tiles: tile");
    if (!tile)
        return -1;
    // A tile is written at full size even at the image's lower edge; the rows below the image keep
    // this 0xFF.
    std::memset(tile, 0xFF, (size_t)tile_bytes);
    uint32_t image_width = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &image_width);
    // 8-bit colour arrives blue first and the TIFF wants red first, so samples 0 and 2 change
    // places: 10, 20, 30, 255 is stored as 30, 20, 10, 255. CMYK and Qt's 16-bit RGBA are already
    // in file order and keep the identity map.
    int8_t map[5] = {0, 1, 2, 3, 4};
    if (!cmyk && !(bytes == 2 && rgb_order)) {
        map[0] = 2;
        map[2] = 0;
    }
    rows = std::min(rows, cache_tile_size);
    int32_t result = 0;
    // A width of 300 gives tiles at x = 0, 128 and 256, the last with 300 - 256 = 44 columns.
    for (int64_t x = 0; x < (int64_t)image_width && x < width; x += cache_tile_size) {
        const int32_t cols = (int32_t)std::min<int64_t>(cache_tile_size, image_width - x);
        if (bytes == 2)
            reorder_tile_rows<uint16_t>((uint16_t *)tile,
                                        (const uint16_t *)source + x * stride, cols, rows,
                                        samples, map, stride, source_bpl);
        else
            reorder_tile_rows<uint8_t>(tile, source + x * stride, cols, rows, samples, map,
                                       stride, source_bpl);
        uint32_t t = TIFFComputeTile(tif, (uint32_t)x, (uint32_t)first_row, 0, 0);
        if (TIFFWriteEncodedTile(tif, t, tile, (tmsize_t)tile_bytes) < 0) {
            result = -1;
            break;
        }
    }
    g_support->memfree(tile);
    return result;
}

// Makes 8-bit pixels of at least four samples from 16-bit pixels of n samples by keeping the high
// byte: 0x80FF becomes 0x80. Three-sample input gets an opaque fourth sample, and a fifth is kept.
// The caller frees the result with g_support->memfree; it is null when the buffer cannot be had.
unsigned char *reduce_to_8bit(const unsigned char *buffer, int32_t n, int32_t width,
                              int32_t rows)
{
    const int32_t out_n = std::max(n, 4);
    unsigned char *out = (unsigned char *)band_alloc((int64_t)width * rows * out_n,
                                                     "reduce_to_8bit: pixels");
    if (!out)
        return nullptr;
    const uint16_t *in = (const uint16_t *)buffer;
    unsigned char *o = out;
    for (int64_t p = 0; p < (int64_t)width * rows; ++p, in += n, o += out_n) {
        o[0] = (unsigned char)(in[0] >> 8);
        o[1] = (unsigned char)(in[1] >> 8);
        o[2] = (unsigned char)(in[2] >> 8);
        o[3] = n < 4 ? 255 : (unsigned char)(in[3] >> 8);
        if (n > 4)
            o[4] = (unsigned char)(in[4] >> 8);
    }
    return out;
}

// Runs band by band: decode, write the tiles with the file's own samples, then convert the same
// pixels for display and paint them into the thumbnail. TIFF and JPEG rows go through one reused
// buffer, other formats through QImageReader. On success the image's path, type and layout fields
// describe the cache file, and the thumbnail belongs to the image. Returns 0 or an error code.
int32_t convert_to_cache(source_image *image, const image_request &request, bool report)
{
    if (!image->errors)
        image->errors = new tiff_error_sink();
    image->errors->callback = request.error;
    image->errors->user = request.user;
    // Collects the messages of the cache file apart from those of the source file. It must outlive
    // the open TIFF, which is closed before this function returns.
    tiff_error_sink cache_errors;
    cache_errors.callback = request.error;
    cache_errors.user = request.user;
    QString cache_path;
    int32_t result = 0;
    TIFF *out = create_cache_tiff(request.cache_directory, image->path, &cache_path,
                                  &cache_errors, &result);
    if (!out) {
        std::string text = std::string(image->path.toLocal8Bit().constData())
                           + (result == cache_names_taken
                                  ? ": every cache file name of this image is taken in "
                                  : ": the cache file cannot be created in ")
                           + request.cache_directory.toLocal8Bit().constData();
        g_os->printerror_text(text.c_str());
        if (request.error)
            request.error("convert_to_cache", text.c_str(), request.user);
        return result;
    }

    // Output samples: grey grows to RGB, alpha and CMYK keep theirs, other 4-sample images
    // without alpha are RGB.
    const int32_t s0 = std::min(image->samples, 5);
    int32_t S, stride = 4;
    if (image->samples < 4 || image->alpha || image->cmyk) {
        image->samples = s0;
        // Grey (1) becomes 3 and grey with alpha (2) becomes 4; 3, 4 and 5 stay. Source pixels in
        // the band are 4 samples apart, or 5 for five-sample images.
        S = s0 < 3 ? s0 + 2 : s0;
        stride = s0 == 5 ? 5 : 4;
    } else {
        image->samples = 3;
        S = 3;
    }
    int32_t bytes = image->bytes_per_sample;
    const bool qt = image->type == source_type_qt;
    if (qt)
        bytes = 1;   // set from the first band
    const uint32_t w = (uint32_t)image->full_width, h = (uint32_t)image->full_height;
    bool rgb_order = false;

    // The references matter: S and the ICC profile may still change when Qt's first band is
    // decoded, and the values at the time of the call count. It has to run before the first tile
    // is written, as libtiff fixes the layout then.
    auto write_tags = [&](int32_t bps) {
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, (uint16_t)(8 * bps));
        TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC,
                     image->cmyk ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_RGB);
        // The predictor tag belongs to the LZW codec, so libtiff knows it only after the
        // compression has been set.
        TIFFSetField(out, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(out, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, (uint16_t)S);
        // The extra sample is named only where there is one beyond the colour samples.
        if (S > (image->cmyk ? 4 : 3)) {
            uint16_t kind = image->premultiplied ? EXTRASAMPLE_ASSOCALPHA
                                                 : EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(out, TIFFTAG_EXTRASAMPLES, (uint16_t)1, &kind);
        }
        if (!image->name.isEmpty())
            TIFFSetField(out, TIFFTAG_DOCUMENTNAME, image->name.toUtf8().constData());
        TIFFSetField(out, TIFFTAG_TILEWIDTH, (uint32_t)cache_tile_size);
        TIFFSetField(out, TIFFTAG_TILELENGTH, (uint32_t)cache_tile_size);
        if (image->icc_data && image->icc_size > 0)
            TIFFSetField(out, TIFFTAG_ICCPROFILE, (uint32_t)image->icc_size, image->icc_data);
    };
    if (!qt)
        write_tags(bytes);

    // Thumbnail at the first level.
    const preview_geometry &g = image->geometry;
    // Highest over lowest resolution: with levels from 72 to 288 the ratio is 4, and an image 2000
    // pixels wide gets a thumbnail 500 wide. The lower bounds of 1 avoid a division by zero and an
    // empty thumbnail.
    const int32_t ratio = std::max(1, g.resolutions[g.level_count - 1] / std::max(1, g.resolutions[0]));
    const int32_t w0 = std::max(1, image->full_width / ratio);
    const int32_t h0 = std::max(1, image->full_height / ratio);
    const double fy = (double)image->full_height / h0;
    QImage *thumb = new QImage(w0, h0, image->premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                            : QImage::Format_ARGB32);
    thumb->fill(Qt::white);
    thumb->setDevicePixelRatio(1.0);
    QPainter painter(thumb);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    // P is the number of samples per pixel in the decoded band, B the bytes of one band row. Qt
    // bands bring their own row length instead.
    const int32_t P = output_pixel_samples(image);
    const int64_t B = (int64_t)bytes * image->full_width * P;
    // Qt images get their transform after the first band, when their profile is known.
    if (!qt && (image->icc_data || image->cmyk))
        image->transform = request.colour ? request.colour->create_image_transform(image, true)
                                          : nullptr;
    progress(request, report, image->path, 0);

    unsigned char *band = nullptr;
    tiff_row_reader *rows_state = nullptr;
    QImageReader *reader = nullptr;
    int32_t drawn = 0;
    // A height of 6000 gives bands of 2560, 2560 and 880 rows. 2560 is 20 tile rows, so each band
    // starts on a tile boundary; another band height must stay a multiple of 128.
    for (int64_t y = 0; y < (int64_t)h; y += cache_band_rows) {
        const int32_t n = (int32_t)std::min<int64_t>(cache_band_rows, h - y);
        QImage qt_band;
        const unsigned char *pixels;
        int64_t bpl = B;
        if (!qt) {
            if (!band) {
                band = (unsigned char *)band_alloc((int64_t)cache_band_rows * B,
                                                   "convert_to_cache: band");
                if (!band) {
                    result = cache_no_memory;
                    break;
                }
            }
            // The buffer is reused, so it is refilled to keep rows of the previous band from
            // showing where the decoder delivers none.
            std::memset(band, 0xFF, (size_t)((int64_t)cache_band_rows * B));
            if (image->type == source_type_tiff) {
                // rows_state carries the reader's state from band to band and is freed after the
                // loop. The JPEG call below gets no start row, so bands have to be read in order
                // from the top.
                read_tiff_rows(image, band, bytes, (int32_t)y, n, &rows_state, false);
            } else if (jpeg_read_rows(image, band, B, n) != 0) {
                result = cache_jpeg_failed;
                break;
            }
            pixels = band;
        } else {
            // Setting the file name again makes the reader start over for the next band; the clip
            // rectangle then selects its rows.
            if (!reader)
                reader = new QImageReader(image->path);
            else
                reader->setFileName(image->path);
            reader->setDecideFormatFromContent(false);
            reader->setClipRect(QRect(0, (int)y, image->full_width, n));
            qt_band = reader->read();
            if (qt_band.isNull()) {
                result = cache_qt_failed;
                break;
            }
            if (qt_band.hasAlphaChannel())
                image->alpha = true;
            // Deeper formats become 16-bit samples with red first, which rgb_order tells
            // write_cache_tiles; the rest become 8-bit ARGB32.
            if (qt_band.depth() > 32) {
                bytes = 2;
                rgb_order = true;
                qt_band = qt_band.convertToFormat(QImage::Format_RGBA64);
            } else {
                qt_band = qt_band.convertToFormat(QImage::Format_ARGB32);
            }
            // Whatever the TIFF's tags depend on is settled with the first band, before any tile
            // is written.
            if (y == 0) {
                // Alpha may show up only on decoding; S must grow to 4 before the tags fix the
                // number of samples.
                if (image->alpha && S == 3) {
                    image->samples = 4;
                    S = 4;
                }
                image->bytes_per_sample = bytes;
                if (qt_band.colorSpace().isValid()) {
                    // The profile is copied because the byte array ends with this block, while the
                    // image needs the data for the tags and the transform.
                    QByteArray icc = qt_band.colorSpace().iccProfile();
                    if (!icc.isEmpty()) {
                        image->icc_data = (unsigned char *)std::malloc((size_t)icc.size());
                        if (image->icc_data) {
                            std::memcpy(image->icc_data, icc.constData(), (size_t)icc.size());
                            image->icc_size = icc.size();
                        }
                    }
                    if (request.colour) {
                        if (image->transform)
                            cmsDeleteTransform(image->transform);
                        image->transform = request.colour->create_image_transform(image, true);
                    }
                }
                // Dots per metre times 0.0254 is dots per inch, so the sizes are in hundredths of
                // an inch: 3000 pixels at 11811 dots per metre (300 dpi) give about 1000. Without
                // a stated density the earlier sizes stay.
                if (qt_band.dotsPerMeterX() > 0 && qt_band.dotsPerMeterY() > 0) {
                    image->working_width = image->native_physical_width =
                        image->full_width * 100.0 / (qt_band.dotsPerMeterX() * 0.0254);
                    image->working_height = image->native_physical_height =
                        image->full_height * 100.0 / (qt_band.dotsPerMeterY() * 0.0254);
                }
                write_tags(bytes);
            }
            pixels = qt_band.constBits();
            bpl = qt_band.bytesPerLine();
        }

        // The last band of 880 rows is written as six slabs of 128 rows and one of 112.
        for (int32_t off = 0; off < n; off += cache_tile_size) {
            const int32_t slab = std::min(cache_tile_size, n - off);
            write_cache_tiles(out, pixels + off * bpl, image->full_width, slab,
                              (int32_t)y + off, S, bytes, image->cmyk, rgb_order,
                              qt ? 4 : stride, bpl);
            // y + off stays below h, so the value does not go past 99 here; the 101 after closing
            // marks the end.
            progress(request, report, cache_path, (int)((y + off) * 100 / h));
        }

        // The thumbnail's rows, converted for display after the tiles kept the file's own.
        QImage view;
        // Holds the extra buffer that the view uses, if there is one, so that it can be freed once
        // the band is painted.
        unsigned char *separate = nullptr;
        if (!qt) {
            const int64_t count = (int64_t)image->full_width * n;
            const bool convert = request.colour && (image->transform || image->cmyk);
            // 8-bit pixels of P samples, then 4-sample pixels for display.
            unsigned char *src8 = band;
            if (bytes == 2) {
                separate = reduce_to_8bit(band, P, image->full_width, n);
                src8 = separate ? separate : band;
            }
            // With four samples the conversion works in place. That may overwrite the band,
            // because its tiles are already written and the next band refills it.
            unsigned char *dst = src8;
            if (P == 5) {
                dst = (unsigned char *)band_alloc(count * 4, "convert_to_cache: view");
                if (!dst)
                    dst = src8;
            }
            if (convert) {
                request.colour->convert(image, src8, dst, (cmsUInt32Number)count);
                // The fourth byte is no alpha in these images and is set opaque, or the painter
                // would blend with it.
                if (image->cmyk || image->samples == 3)
                    for (int64_t p = 0; p < count; ++p)
                        dst[p * 4 + 3] = 255;
            } else if (dst != src8) {
                // Without a conversion the first four of five samples are shown.
                for (int64_t p = 0; p < count; ++p)
                    std::memcpy(dst + p * 4, src8 + p * 5, 4);
            }
            // The 16-bit reduction is no longer needed once its pixels are in dst; after this,
            // separate holds whichever buffer the view needs, and stays null when that is the band
            // itself.
            if (dst != src8 && separate) {
                g_support->memfree(separate);
                separate = nullptr;
            }
            if (dst != src8 || dst != band)
                separate = dst;
            // This QImage does not copy the pixels, so dst has to live until the view is cleared.
            view = QImage(dst, image->full_width, n, image->full_width * 4,
                          image->premultiplied ? QImage::Format_ARGB32_Premultiplied
                                               : QImage::Format_ARGB32);
        } else {
            if (bytes == 2)
                qt_band = qt_band.convertToFormat(QImage::Format_ARGB32);
            // Only the displayed copy becomes sRGB; the tiles keep the colours that belong to the
            // embedded profile.
            if (qt_band.colorSpace().isValid() && qt_band.colorSpace() != QColorSpace::SRgb)
                qt_band.convertToColorSpace(QColorSpace::SRgb);
            view = qt_band;
        }
        const bool last = y + n >= (int64_t)h;
        // The last band takes the rows that are left, so rounding leaves no gap. With 5000 rows
        // and a thumbnail of 714, the first band gets 366 rows and the last 714 - 366 = 348.
        const int32_t hb = last ? h0 - drawn : (int32_t)(n / fy + 0.5);
        if (hb > 0)
            painter.drawImage(QRect(0, drawn, w0, hb),
                              view.scaled(w0, hb, Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation));
        drawn += hb;
        // Drops the reference to the pixels before their buffer is freed.
        view = QImage();
        if (separate)
            g_support->memfree(separate);
    }

    delete reader;
    if (band)
        g_support->memfree(band);
    // A transform made without a profile of the file's own is given up here; one that belongs to
    // an embedded profile stays with the image.
    if (image->transform && !image->icc_data) {
        cmsDeleteTransform(image->transform);
        image->transform = nullptr;
    }
    // The painter must let go of the thumbnail before it is deleted or handed to the image.
    painter.end();
    // The cache is only of use when all of it reached the disk.
    if (!TIFFFlush(out) && result == 0)
        result = QF_WRITE_FAILED;
    TIFFClose(out);
    // Comes after TIFFClose so that messages from the final writes are included.
    tiff_flush_errors(&cache_errors);
    progress(request, report, cache_path, 101);
    if (result == 0) {
        // From here on the image is read from its cache file.
        image->path = cache_path;
        delete image->thumbnail;
        image->thumbnail = thumb;
    } else {
        delete thumb;
    }
    image->tile_width = cache_tile_size;
    image->tile_length = cache_tile_size;
    image->orientation = 1;
    image->rows_per_strip = cache_tile_size;
    // Until now this held the file's own count; 1 becomes 3 and 2 becomes 4, as S did for the
    // tiles.
    if (image->samples < 3)
        image->samples += 2;
    image->rgba_only = false;
    free_tiff_row_reader(image, rows_state);
    close_image_decoders(image);
    // Changed after the decoders are closed, which up to then see the type they were opened with.
    image->type = source_type_tiff;
    image->width = image->full_width;
    image->height = image->full_height;
    return result;
}
