// image_header: chooses the decoder of an added file by its name and reads its header with
// libtiff, libjpeg or Qt's image reader; headers that no real image has are refused here,
// before any buffer is sized from them.
#include <QFileInfo>
#include <QImageReader>
#include <QPixelFormat>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tiffio.h>

extern "C" {
#include <jpeglib.h>
}

#include "sources/image_colour.h"
#include "sources/image_decoder.h"
#include "sources/image_jpeg.h"
#include "sources/tiff_errors.h"
#include "sources/tiff_row_reader.h"
#include "system/os_class.h"

namespace {

// Tag of the file name a camera's raw converter records.
constexpr ttag_t tag_original_raw_file_name = 50827;

// Each message goes to the application's error output as one line, and to the request's callback
// when there is one.
void report(const image_request &request, const char *module, const char *text)
{
    std::string line = std::string(module) + ": " + text;
    g_os->printerror_text(line.c_str());
    if (request.error)
        request.error(module, text, request.user);
}

// Refuses a header whose buffers would pass the limit or whose pixels its file cannot hold.
bool header_plausible(const source_image *image, int64_t stored_bytes, const image_request &r)
{
    const int64_t w = image->width, h = image->height;
    char text[512];
    if (w <= 0 || h <= 0) {
        std::snprintf(text, sizeof text, "%s: the image has no pixels",
                      image->path.toLocal8Bit().constData());
        report(r, "read_image_info", text);
        return false;
    }
    // Counted as 4 samples, or 5 when the image has more than 4. An 8-bit RGB image 10000 pixels
    // wide needs 2560 * 10000 * 4 = 102,400,000 bytes for one band.
    const int64_t pixel = (int64_t)(image->samples > 4 ? 5 : 4) * image->bytes_per_sample;
    const int64_t band = (int64_t)cache_band_rows * w * pixel;
    // At least 1, so that an empty or missing file does not cause a division by zero below.
    const int64_t file = std::max<int64_t>(1, QFileInfo(image->path).size());
    if (band > image_buffer_limit) {
        std::snprintf(text, sizeof text,
                      "%s: %lld pixels per row need more memory than allowed for one band",
                      image->path.toLocal8Bit().constData(), (long long)w);
        report(r, "read_image_info", text);
        return false;
    }
    // Whole-number division: a file of 1000 bytes passes with up to 65,536,999 claimed bytes and
    // is refused from 65,537,000.
    if (stored_bytes / file > image_expansion_limit) {
        std::snprintf(text, sizeof text,
                      "%s: the header claims %lld x %lld pixels, far more than a file of "
                      "%lld bytes holds",
                      image->path.toLocal8Bit().constData(), (long long)w, (long long)h,
                      (long long)file);
        report(r, "read_image_info", text);
        return false;
    }
    return true;
}

// Copies the tags into the image, then decides between reading samples as stored and libtiff's
// RGBA interface, and checks sizes last, because that decision can change samples and
// bytes_per_sample. After a refusal the copied profile stays with the image until
// release_source_image.
int32_t tiff_header(source_image *image, const image_request &request)
{
    image->type = source_type_tiff;
    // A sink from an earlier call is reused; its callback and user are set again from this
    // request.
    if (!image->errors)
        image->errors = new tiff_error_sink();
    image->errors->callback = request.error;
    image->errors->user = request.user;
    TIFF *tif = open_image_tiff(image);
    if (!tif) {
        // Set back because read_image_info tries Qt's reader next.
        image->type = source_type_qt;
        return image_not_opened;
    }
    // TIFFGetField leaves its arguments untouched when a tag is absent, so these values are the
    // fallbacks. The Defaulted calls fill in the defaults of the TIFF standard instead, such as 1
    // bit per sample.
    uint32_t w = 0, h = 0, rps = 0, tw = 0, tl = 0;
    uint16_t photometric = PHOTOMETRIC_RGB, spp = 1, bits = 1, orientation = ORIENTATION_TOPLEFT;
    uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    uint16_t extra_count = 0;
    uint16_t *extra = nullptr;
    float xres = 0, yres = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rps);
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
    // Larger values would not fit the int32_t fields. Zero makes header_plausible refuse the
    // image.
    if (w > (uint32_t)INT32_MAX || h > (uint32_t)INT32_MAX)
        w = h = 0;
    image->width = (int32_t)w;
    image->height = (int32_t)h;
    // Rows stored together: a strip, else a tile, else the whole image. A file may name far more
    // rows per strip than it has, such as 4294967295 for a single strip, so the field is capped at
    // the height, while rows stays uncapped for the memory check at the end.
    uint32_t rows = rps ? rps : (tl ? tl : h);
    image->rows_per_strip = (int32_t)std::min(rows, h);
    char *text = nullptr;
    if (TIFFGetField(tif, TIFFTAG_DOCUMENTNAME, &text) && text && *text)
        image->name = QString::fromLocal8Bit(text);
    // When present, this name replaces the document name. Only a field that passes a count can be
    // read with the count and pointer arguments used below.
    const TIFFField *raw_name = TIFFFindField(tif, tag_original_raw_file_name, TIFF_ANY);
    if (raw_name && TIFFFieldPassCount(raw_name)) {
        void *data = nullptr;
        int ok;
        int64_t count = 0;
        // libtiff writes the count through a pointer whose type depends on how the field is
        // registered. A uint16_t passed where it writes 32 bits would let it overwrite
        // neighbouring memory.
        if (TIFFFieldSetGetCountSize(raw_name) == 4) {
            uint32_t n = 0;
            ok = TIFFGetField(tif, tag_original_raw_file_name, &n, &data);
            count = n;
        } else {
            uint16_t n = 0;
            ok = TIFFGetField(tif, tag_original_raw_file_name, &n, &data);
            count = n;
        }
        // The bytes need not end in a zero, so count limits the search for the end.
        if (ok && data && count > 0)
            image->name = QString::fromUtf8((const char *)data,
                                            (int)strnlen((const char *)data, (size_t)count));
    }
    uint32_t icc_size = 0;
    void *icc = nullptr;
    // The memory behind icc belongs to the TIFF handle, so the image takes its own copy, from
    // malloc to match the free in release_source_image. If the allocation fails, the image goes on
    // without a profile.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &icc_size, &icc) && icc && icc_size > 0) {
        image->icc_data = (unsigned char *)std::malloc(icc_size);
        if (image->icc_data) {
            std::memcpy(image->icc_data, icc, icc_size);
            image->icc_size = (int32_t)icc_size;
        }
    }
    // Separated images with four or more samples are CMYK; in other images a fourth sample means
    // alpha. Grey with one extra sample gets its alpha flag only from the extra sample tag below.
    if (photometric == PHOTOMETRIC_SEPARATED && spp > 3)
        image->cmyk = true;
    else if (spp > 3)
        image->alpha = true;
    image->samples = spp;
    image->tile_width = (int32_t)tw;
    image->tile_length = (int32_t)tl;
    // Whole bytes, at least one: 1 bit and 8 bits both give 1, 16 bits give 2.
    image->bytes_per_sample = std::max(1, bits / 8);
    // Only the first extra sample decides. An unspecified type leaves the flags as they were set
    // above.
    if (extra_count > 0 && extra) {
        if (extra[0] == EXTRASAMPLE_ASSOCALPHA) {
            image->alpha = true;
            image->premultiplied = true;
        } else if (extra[0] == EXTRASAMPLE_UNASSALPHA) {
            image->alpha = true;
            image->premultiplied = false;
        }
    }
    image->extra_samples = extra_count;
    // Pixels * 100 / resolution: 3000 pixels at 300 give 1000. Without both resolutions above 1
    // the physical and working sizes are left alone, which also avoids dividing by zero.
    if (xres > 1 && yres > 1) {
        image->working_width = image->native_physical_width = (double)w * 100.0 / xres;
        image->working_height = image->native_physical_height = (double)h * 100.0 / yres;
    }
    image->orientation = orientation;
    // Values 1 to 4 only mirror the picture and are kept; 5 to 8 fall back to top-left.
    if (orientation > ORIENTATION_BOTLEFT) {
        g_os->printlog("read_image_info: orientation %d (rows and columns exchanged) is shown "
                       "as top-left", orientation);
        image->orientation = ORIENTATION_TOPLEFT;
    }
    if (spp == 0 || spp > 16)
        image->width = 0;   // refused below

    // Samples read as stored: 8 or 16 bits, contiguous, grey, RGB or CMYK. Everything else
    // goes through libtiff's RGBA interface when it can read it.
    const bool jpeg_ycbcr = compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR;
    const bool stored = (bits == 8 || bits == 16) && planar == PLANARCONFIG_CONTIG
                        && (photometric == PHOTOMETRIC_MINISBLACK
                            || photometric == PHOTOMETRIC_RGB || jpeg_ycbcr
                            || (photometric == PHOTOMETRIC_SEPARATED && spp > 3));
    // An image whose width was set to zero skips this test, as header_plausible refuses it anyway.
    if (!stored && image->width > 0) {
        char msg[1024] = "";
        if (!TIFFRGBAImageOK(tif, msg)) {
            char line[1200];
            std::snprintf(line, sizeof line, "%s: %s", image->path.toLocal8Bit().constData(),
                          msg);
            report(request, "read_image_info", line);
            return image_refused;
        }
        // From here on the fields describe the 8-bit result of the RGBA interface, not the file: 4
        // samples with alpha, otherwise 3, and no CMYK, since the interface delivers RGB. Files
        // with one or two samples keep their count.
        image->rgba_only = true;
        image->bytes_per_sample = 1;
        if (image->cmyk || spp >= 3) {
            if (image->alpha && !image->premultiplied && photometric == PHOTOMETRIC_RGB)
                image->premultiplied = true;   // the RGBA interface multiplies it in
            image->samples = image->alpha ? 4 : 3;
            image->cmyk = false;
        }
    }
    // The uncompressed size comes from the file's own tags, not from the image fields that the
    // RGBA branch may have changed. 1000 x 1000 pixels with 3 samples of 8 bits give 3,000,000
    // bytes.
    int64_t stored_bytes = (int64_t)w * h * std::max<int>(1, spp) * std::max<int>(1, bits) / 8;
    if (!header_plausible(image, stored_bytes, request))
        return image_refused;
    const int64_t px = (int64_t)image->samples * image->bytes_per_sample;
    // The rows that have to be in memory together. An untiled image stored as one strip of more
    // than 2047 rows counts as one band: a single strip of 5000 rows gives 2560, while strips of
    // 3000 rows in an image 6000 high stay at 3000.
    int64_t run = (int64_t)std::max<uint32_t>(1, rows);
    if (!image->tile_width && image->height <= run && run > 2047)
        run = cache_band_rows;   // read row by row
    // A tile can be wider than the image, so its own size is tested besides the run across the
    // image width.
    if (px * image->width * run > image_buffer_limit
        || (tw && px * tw * (int64_t)tl > image_buffer_limit)) {
        char line[512];
        std::snprintf(line, sizeof line,
                      "%s: one strip of %lld rows needs more memory than allowed",
                      image->path.toLocal8Bit().constData(), (long long)run);
        report(request, "read_image_info", line);
        return image_refused;
    }
    return 0;
}

// Takes size and pixel format from a temporary QImageReader without reading the picture. A reader
// that cannot tell the size counts as unsupported, because the checks below depend on it.
int32_t qt_header(source_image *image, const image_request &request)
{
    QImageReader reader(image->path);
    // Keeps the file extension relevant to the choice of the Qt plugin, instead of the content
    // alone.
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead())
        return image_not_supported;
    const QSize size = reader.size();
    if (!size.isValid())
        return image_not_supported;
    const QPixelFormat pf = QImage::toPixelFormat(reader.imageFormat());
    // 48 and 64 bits per pixel mean 16-bit samples. Smaller formats are handled as 8-bit.
    if (pf.bitsPerPixel() > 47)
        image->bytes_per_sample = 2;
    if (pf.alphaUsage() == QPixelFormat::UsesAlpha)
        image->alpha = true;
    if (pf.colorModel() == QPixelFormat::CMYK)
        image->cmyk = true;
    image->width = size.width();
    image->height = size.height();
    image->type = source_type_qt;
    image->rows_per_strip = 0;
    // Only one byte per pixel is assumed here, whatever the format.
    if (!header_plausible(image, (int64_t)size.width() * size.height(), request))
        return image_refused;
    // Qt's readers without clip support decode the whole picture for every band.
    const int64_t decoded = (int64_t)size.width() * size.height() * 4 * image->bytes_per_sample;
    // 20000 x 10000 pixels at 8 bits per sample come to 800,000,000 bytes, whatever the size of
    // the file.
    if (decoded > image_buffer_limit) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "%s: %d x %d pixels need more memory than allowed for one picture",
                      image->path.toLocal8Bit().constData(), size.width(), size.height());
        report(request, "read_image_info", text);
        return image_refused;
    }
    return 0;
}

} // namespace

// The choice rests on text found anywhere in the path and is case-sensitive: ".tif" also matches
// ".tiff" and directory names, while ".TIF" goes straight to Qt. A refusal by the TIFF or JPEG
// branch is final; Qt gets a turn only when libtiff cannot open the file or jpeg_header reports it
// as unsupported.
int32_t read_image_info(source_image *image, const image_request &request)
{
    image->premultiplied = false;
    const QString &path = image->path;
    int32_t result = image_not_supported;
    bool decided = false;
    if (path.contains(".tif")) {
        result = tiff_header(image, request);
        decided = result != image_not_opened;
        if (decided) {
            tiff_flush_errors(image->errors);
        } else {
            // Not a TIFF after all (a picture inside a ".tif" directory): Qt may read it.
            int32_t qt = qt_header(image, request);
            if (qt != image_not_supported) {
                // Qt recognised the file, so libtiff's complaint no longer matters. If qt_header
                // refused it, the reason has already been reported there.
                if (image->errors) {
                    image->errors->first.clear();
                    image->errors->more = 0;
                }
                result = qt;
            } else {
                // Neither reader accepts the file: libtiff's messages are passed on and the result
                // stays image_not_opened.
                tiff_flush_errors(image->errors);
            }
            decided = true;
        }
    } else if (path.contains(".jpg") || path.contains(".jpeg")) {
        result = jpeg_header(image, request);
        // In this case jpeg_header leaves no decoder or file open, so Qt can start afresh.
        decided = result != image_not_supported;
    }
    if (!decided)
        result = qt_header(image, request);
    if (result != 0)
        return result;
    image->native_width = image->width;
    image->native_height = image->height;
    // Only qt_header leaves 0 here: a TIFF that passed has at least 1 and a JPEG has exactly 1.
    if (image->rows_per_strip == 0)
        image->rows_per_strip = image->tile_length;
    return 0;
}

void close_image_decoders(source_image *image)
{
    close_image_tiff(image);
    close_image_jpeg(image);
    delete image->reader;
    image->reader = nullptr;
}

void release_source_image(source_image *image)
{
    // Must come first: closing the JPEG decoder still flushes messages into image->errors, which
    // is deleted at the end.
    close_image_decoders(image);
    delete image->thumbnail;
    image->thumbnail = nullptr;
    std::free(image->icc_data);
    image->icc_data = nullptr;
    image->icc_size = 0;
    if (image->transform)
        cmsDeleteTransform(image->transform);
    image->transform = nullptr;
    delete image->errors;
    image->errors = nullptr;
}
