// gfxFileSource: adds image files (header, levels, cache TIFF and thumbnail), delivers their
// thumbnails and reads tiles back from the cache files, converted to sRGB for display.
#include "sources/gfxFileSource.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMutexLocker>
#include <QPainter>
#include <cstring>
#include <tiffio.h>

#include "sources/image_decoder.h"
#include "sources/image_levels.h"
#include "sources/tiff_errors.h"
#include "sources/tiff_row_reader.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// These codes are answered by take_thumbnail and read_tile along with those of the TIFF and Qt
// readers; 0 means success.
constexpr int32_t tile_bad_index = -1;
constexpr int32_t tile_bad_resolution = -2;
constexpr int32_t tile_no_memory = -3;

// Frees what the picture holds and then the picture itself. It must no longer be in images_, or
// the destructor would free it again.
void free_source_image(source_image *image)
{
    release_source_image(image);
    delete image;
}

// Sizes arrive in 64 bits and are checked before they are narrowed to 32, so a huge product is
// refused instead of wrapping to a small block. Zero and negative sizes also give null.
void *pixels_alloc(int64_t bytes, const char *owner)
{
    if (bytes <= 0 || bytes > image_buffer_limit)
        return nullptr;
    return g_support->memalloc((uint32_t)bytes, owner);
}

} // namespace

gfxFileSource::gfxFileSource(const char *cache_directory)
    : source_flag(0x8000), cache_directory_(cache_directory ? QString(cache_directory) : QString())
{
}

// For derived sources, which pass their own flag so that their page words can be told apart.
gfxFileSource::gfxFileSource(const char *cache_directory, int32_t flag)
    : source_flag(flag), cache_directory_(cache_directory ? QString(cache_directory) : QString())
{
}

// Frees the pictures without taking the lock, so the threads that use this source must have ended
// before.
gfxFileSource::~gfxFileSource()
{
    for (source_image *image : images_)
        free_source_image(image);
}

// Bundles the cache directory and the callbacks as they are now. Callbacks set later do not reach
// a request already made. The const_cast lets this const method hand out the colour object, which
// the receiver may change.
image_request gfxFileSource::request() const
{
    image_request r;
    r.cache_directory = cache_directory_;
    r.counter = counter_callback_;
    r.error = error_callback_;
    r.user = callback_data_;
    r.colour = const_cast<image_colour *>(&colour_);
    return r;
}

void gfxFileSource::set_cmyk_profile_path(const QString &path) { colour_.set_cmyk_profile(path); }

// The pointer outlives the lock: pictures are appended and stay in place until the destructor
// frees them. The lock guards the vector, whose storage may move while another thread appends; the
// fields of the picture have their own lock.
source_image *gfxFileSource::image_at(int32_t index)
{
    QMutexLocker g(&images_lock_);
    if (index < 0 || (size_t)index >= images_.size())
        return nullptr;
    return images_[(size_t)index];
}

int32_t gfxFileSource::page_count()
{
    QMutexLocker g(&images_lock_);
    return (int32_t)images_.size();
}

const preview_geometry *gfxFileSource::get_geometry(int32_t page)
{
    source_image *image = image_at(page);
    return image ? &image->geometry : nullptr;
}

// The leading colons select the free function; without them the method would be looked up instead.
// unique_cache_path below does the same.
int32_t gfxFileSource::read_image_info(source_image *image, int32_t)
{
    return ::read_image_info(image, request());
}

// Image files are read from their cache files, so the base class draws nothing. read_tile_locked
// calls this for pages of documents, where the derived source overrides it.
int32_t gfxFileSource::render_band(source_image *, unsigned char *, int32_t, int32_t, int32_t,
                                   int32_t, int32_t, bool)
{
    return 0;
}

QString gfxFileSource::unique_cache_path(const QString &path, const QString &extension)
{
    return ::unique_cache_path(cache_directory_, path, extension);
}

// Works in a fixed order: header, levels, cache file, then the append. Until the append the
// picture belongs to this method, which frees it on each early return; afterwards images_ owns it.
// The answer is 0 or an error code, and index is written only on success.
int32_t gfxFileSource::add_image(const QString &path, pdf_document *document, bool report,
                                 int32_t page_number, int32_t mode, int32_t *index)
{
    source_image *image = new source_image();
    image->path = path;
    image->name = QFileInfo(path).fileName();
    image->page_number = page_number;
    image->type = document ? source_type_pdf : source_type_qt;
    image->document = document;
    if (document)
        image->alpha = true;
    // A virtual call: a document's page is read by the derived source, another file by the image
    // reader. It comes first because the size it finds is needed for the levels.
    int32_t result = read_image_info(image, page_number);
    if (result != 0) {
        free_source_image(image);
        return result;
    }
    int32_t w = image->width, h = image->height;
    // Pages of documents are laid out at twice the size reported: 600 by 800 becomes 1200 by 1600.
    if (image->type == source_type_pdf) {
        w *= 2;
        h *= 2;
    }
    // The native size is recorded before the levels are computed; width and height are set from w
    // and h after that call.
    image->native_width = w;
    image->native_height = h;
    compute_levels(image, w, h);
    image->width = w;
    image->height = h;
    // A document's page is rendered on demand and needs no cache file.
    if (image->type != source_type_pdf) {
        // A tiled file that already lies in the cache directory is used as it is. Converting it
        // would make a second cache file of the same picture.
        const bool own_cache =
            QFileInfo(path).absolutePath().compare(QDir(cache_directory_).absolutePath(),
                                                   Qt::CaseInsensitive) == 0
            && image->tile_width >= 2 && image->tile_length >= 2;
        if (own_cache) {
            // This branch does without convert_to_cache, so the transform for an embedded profile
            // is made here.
            if (image->type != source_type_qt && image->icc_data)
                colour_.create_image_transform(image, false);
        } else if (convert_to_cache(image, request(), report) == cache_names_taken) {
            // A picture without a cache file of its own is not added (other images' cache
            // files are never overwritten).
            free_source_image(image);
            return cache_names_taken;
        }
    }
    close_image_decoders(image);
    // Appended complete, so that no reader thread meets a picture still being decoded.
    QMutexLocker g(&images_lock_);
    images_.push_back(image);
    // Read under the same lock as the append; otherwise another thread could append in between and
    // the index would be that of its picture.
    if (index)
        *index = (int32_t)images_.size() - 1;
    (void)mode;
    return 0;
}

// Deletes the pixels along with the record. Null is accepted, so callers may pass on whatever a
// failed read left them.
void gfxFileSource::free_bitmap(source_bitmap *bitmap)
{
    if (!bitmap)
        return;
    delete bitmap->image;
    delete bitmap;
}

// The stored thumbnail can be taken once. Later calls find none and read the whole picture again
// at the first level. The caller frees the result with free_bitmap.
int32_t gfxFileSource::take_thumbnail(int32_t index, source_bitmap **out)
{
    *out = nullptr;
    source_image *image = image_at(index);
    if (!image)
        return tile_bad_index;
    {
        // The block ends the lock before read_tile is called. That method locks the same mutex,
        // which is not recursive, so holding it would block the thread for good.
        std::lock_guard<std::mutex> g(image->access);
        if (image->thumbnail) {
            source_bitmap *b = new source_bitmap();
            b->image = image->thumbnail;
            // Ownership passes to the bitmap; with the pointer left in place the pixels would be
            // deleted twice.
            image->thumbnail = nullptr;
            b->tile = 0;
            b->image_index = index;
            b->level = 0;
            b->resolution = image->geometry.resolutions[0];
            *out = b;
            return 0;
        }
    }
    return read_tile(index, 0, 0, out);
}

// Except for a bad index, out receives a bitmap even when the read fails, then usually without an
// image. The caller must therefore free it whatever the answer is.
int32_t gfxFileSource::read_tile(int32_t index, int32_t tile, int32_t resolution,
                                 source_bitmap **out)
{
    *out = nullptr;
    source_image *image = image_at(index);
    if (!image)
        return tile_bad_index;
    source_bitmap *b = new source_bitmap();
    int32_t result;
    {
        // Held during the whole read, because reading replaces the picture's decoder.
        std::lock_guard<std::mutex> g(image->access);
        result = read_tile_locked(image, index, tile, resolution, b);
        // The callbacks may have changed since the picture was added, so the current ones are set
        // before the collected errors are flushed.
        if (image->errors) {
            image->errors->callback = error_callback_;
            image->errors->user = callback_data_;
            tiff_flush_errors(image->errors);
        }
    }
    *out = b;
    return result;
}

// Turns rows of samples into an image of its own, which does not depend on the buffer. With four
// samples a pixel the conversion works in place and changes the buffer; with five it writes to a
// separate block. The result code is written only on failure, when null is returned.
QImage *gfxFileSource::display_image(source_image *image, unsigned char *buffer, int32_t width,
                                     int32_t rows, int32_t *result)
{
    const int64_t count = (int64_t)width * rows;
    const int32_t P = output_pixel_samples(image);
    unsigned char *pixels = buffer;
    unsigned char *separate = nullptr;
    if (P == 5) {
        separate = (unsigned char *)pixels_alloc(count * 4, "gfxFileSource: display pixels");
        if (!separate) {
            *result = tile_no_memory;
            return nullptr;
        }
        pixels = separate;
    }
    if (image->transform || image->cmyk) {
        if (colour_.convert(image, buffer, pixels, (cmsUInt32Number)count) && image->cmyk) {
            // For CMYK the fourth byte must become opacity. With alpha in five samples, pixel 2
            // takes buffer[14] into pixels[11]; otherwise it is opaque.
            for (int64_t p = 0; p < count; ++p)
                pixels[p * 4 + 3] = image->alpha && separate ? buffer[p * 5 + 4] : 255;
        }
    } else if (separate) {
        // Without a conversion the first four samples are kept and the fifth is dropped, as the
        // image takes four bytes a pixel.
        for (int64_t p = 0; p < count; ++p)
            std::memcpy(pixels + p * 4, buffer + p * 5, 4);
    }
    QImage wrapped(pixels, width, rows, width * 4,
                   image->premultiplied ? QImage::Format_ARGB32_Premultiplied
                                        : QImage::Format_ARGB32);
    // A deep copy, because the wrapping image points into memory that is freed here or by the
    // caller.
    QImage *copy = new QImage(wrapped.copy());
    if (separate)
        g_support->memfree(separate);
    return copy;
}

// Draws the whole picture, scaled to W by H. The caller must set the result to 0 beforehand, since
// the loop runs only while it is 0. On failure the target is deleted and null returned.
QImage *gfxFileSource::read_level0(source_image *image, int32_t W, int32_t H, int32_t *result)
{
    // Band by band into the target, so that only one band of full rows is in memory.
    const int32_t P = output_pixel_samples(image);
    const int32_t width = image->width, height = image->height;
    const int64_t bpl = (int64_t)width * P;
    // As many rows as the buffer limit allows, at most cache_band_rows and at least one. For an
    // extremely wide picture even one row may exceed the limit; pixels_alloc then refuses it.
    const int32_t band_rows = (int32_t)std::max<int64_t>(
        1, std::min<int64_t>(cache_band_rows, image_buffer_limit / std::max<int64_t>(1, bpl)));
    unsigned char *band = (unsigned char *)pixels_alloc(bpl * band_rows, "gfxFileSource: band");
    if (!band) {
        *result = tile_no_memory;
        return nullptr;
    }
    QImage *target = new QImage(W, H, image->premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_ARGB32);
    target->fill(Qt::white);
    const double fy = (double)height / H;
    tiff_row_reader *state = nullptr;
    int32_t drawn = 0;
    {
        // The inner block ends the painter before the target can be deleted below; a painter must
        // not outlive its image.
        QPainter painter(target);
        // Source mode replaces the white fill, alpha included, where the default mode would blend
        // with it.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (int32_t y = 0; y < height && *result == 0; y += band_rows) {
            const int32_t n = std::min(band_rows, height - y);
            // The reader state is created by the first call and carried from band to band; it is
            // freed after the loop, also after an error.
            int32_t r = read_tiff_rows(image, band, 1, y, n, &state, false);
            if (r != 0) {
                *result = r;
                break;
            }
            QImage *view = display_image(image, band, width, n, result);
            if (!view)
                break;
            const bool last = y + n >= height;
            // The last band takes the rows that remain, so rounding leaves no gap. With 1000 rows,
            // H = 333 and bands of 300, three bands give 100 rows each and the last one 33.
            const int32_t hb = last ? H - drawn : (int32_t)(n / fy + 0.5);
            if (hb > 0)
                painter.drawImage(QRect(0, drawn, W, hb),
                                  view->scaled(W, hb, Qt::IgnoreAspectRatio,
                                               Qt::SmoothTransformation));
            drawn += hb;
            delete view;
        }
    }
    free_tiff_row_reader(nullptr, state);
    g_support->memfree(band);
    if (*result != 0) {
        delete target;
        return nullptr;
    }
    return target;
}

// The caller must hold the picture's access lock. Resolution 0 asks for the whole picture at the
// first level; another value asks for one tile.
int32_t gfxFileSource::read_tile_locked(source_image *image, int32_t index, int32_t tile,
                                        int32_t resolution, source_bitmap *bitmap)
{
    const preview_geometry &g = image->geometry;
    int32_t level = -1;
    if (resolution == 0) {
        level = 0;
    } else {
        // Takes the first level that is at least as fine as asked, which relies on ascending
        // resolutions. With levels 75, 150 and 600, a request for 100 finds 150 and one for 700
        // finds none.
        for (int l = 0; l < g.level_count; ++l)
            if (g.resolutions[l] >= resolution) {
                level = l;
                break;
            }
    }
    if (level < 0)
        return tile_bad_resolution;
    if (tile < 0 || tile >= g.tile_count)
        return tile_bad_index;
    // How many full-size rows make one row of this level: 600 against 150 gives 4.
    const int32_t ratio =
        std::max(1, g.resolutions[g.level_count - 1] / std::max(1, g.resolutions[level]));
    const int32_t W = std::max(1, image->full_width / ratio);
    int64_t start, rows;
    int32_t H;
    if (resolution == 0) {
        start = 0;
        rows = image->height;
        H = std::max(1, image->full_height / ratio);
        bitmap->resolution = g.resolutions[0];
    } else {
        // Start and height of a tile count rows of the full size; 1000 rows at ratio 4 give an
        // image 250 high.
        start = image->tile_start[tile];
        rows = image->tile_height[tile];
        H = (int32_t)(rows / ratio);
        bitmap->resolution = resolution;
    }
    bitmap->tile = tile;
    bitmap->image_index = index;
    bitmap->level = level;
    bitmap->mode_flags = 0;
    delete image->reader;
    image->reader = nullptr;
    // H is also 0 when a tile has fewer rows than the ratio, such as 3 rows at ratio 4.
    if (rows <= 0 || H <= 0) {
        // A tile without rows (a picture of fewer rows than tiles): an empty image.
        bitmap->image = new QImage();
        return 0;
    }

    if (image->type == source_type_pdf) {
        const int64_t bytes = (int64_t)W * 4 * H;
        unsigned char *buffer = (unsigned char *)pixels_alloc(bytes, "gfxFileSource: page");
        if (!buffer)
            return tile_no_memory;
        // White and opaque beforehand, so that rows the renderer does not write look like paper.
        std::memset(buffer, 0xFF, (size_t)bytes);
        // The renderer works at the level's scale, so height, start and rows are all divided by
        // the ratio. The final argument lets go of the rasterizer, unlike for thumbnails.
        render_band(image, buffer, 4, W, image->full_height / ratio, (int32_t)(start / ratio),
                    (int32_t)(rows / ratio), true);
        QImage wrapped(buffer, W, H, W * 4, QImage::Format_ARGB32);
        bitmap->image = new QImage(wrapped.copy());
        g_support->memfree(buffer);
        return 0;
    }
    if (image->type == source_type_tiff) {
        int32_t result = 0;
        // The whole picture could need too large a buffer, so it is read in bands; a tile is read
        // in one piece below.
        if (resolution == 0) {
            bitmap->image = read_level0(image, W, H, &result);
            return result;
        }
        const int32_t P = output_pixel_samples(image);
        unsigned char *buffer =
            (unsigned char *)pixels_alloc((int64_t)P * image->width * rows, "gfxFileSource: tile");
        if (!buffer)
            return tile_no_memory;
        result = read_tiff_rows(image, buffer, 1, (int32_t)start, (int32_t)rows, nullptr, false);
        if (result != 0) {
            g_support->memfree(buffer);
            return result;
        }
        // The view has its own pixels, so the buffer can be freed before the view is checked and
        // scaled.
        QImage *view = display_image(image, buffer, image->width, (int32_t)rows, &result);
        g_support->memfree(buffer);
        if (!view)
            return result;
        // At the finest level the sizes usually agree and the view is handed over without another
        // copy.
        if (view->width() == W && view->height() == H) {
            bitmap->image = view;
        } else {
            bitmap->image =
                new QImage(view->scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            delete view;
        }
        return 0;
    }
    QImageReader reader(image->path);
    // The clip is in pixels of the file and is applied before the scaling, so only the tile's rows
    // end up in the result.
    reader.setClipRect(QRect(0, (int)start, image->width, (int)rows));
    reader.setScaledSize(QSize(W, H));
    QImage read = reader.read();
    // UnknownError has the value 0, which callers would take for success, so another code is
    // answered in its place.
    if (read.isNull())
        return reader.error() == QImageReader::UnknownError ? (int32_t)QImageReader::InvalidDataError
                                                            : (int32_t)reader.error();
    bitmap->image = new QImage(read.convertToFormat(QImage::Format_ARGB32));
    return 0;
}

// Keeps the callback for pictures added later and then delivers those already there. page_count()
// is asked on each pass, so a picture appended during the loop is delivered too.
int32_t gfxFileSource::render_all_pages(bool high, page_callback callback, void *user)
{
    if (high)
        return 0;
    page_callback_ = callback;
    page_callback_data_ = user;
    for (int32_t i = 0; i < page_count(); ++i) {
        source_bitmap *b = nullptr;
        if (take_thumbnail(i, &b) == 0 && b && b->image) {
            if (callback)
                callback(i | source_flag, 100, user, b);
        }
        free_bitmap(b);
    }
    return 0;
}

// Answers the read's result, not the callback's. The bitmap is valid during the callback and freed
// after it.
int32_t gfxFileSource::render_tile(int32_t page, int32_t tile, int32_t resolution,
                                   page_callback callback, void *user)
{
    source_bitmap *b = nullptr;
    int32_t result = read_tile(page, tile, resolution, &b);
    if (result == 0 && callback)
        callback(page | source_flag, 100, user, b);
    free_bitmap(b);
    return result;
}

// Takes a record as delivered to the page callback and describes it together with its picture.
// Null comes back for a missing record, a record without an image or an unknown index.
void *gfxFileSource::get_preview(void *record)
{
    source_bitmap *b = (source_bitmap *)record;
    if (!b || !b->image)
        return nullptr;
    source_image *image = image_at(b->image_index);
    if (!image)
        return nullptr;
    source_preview *p = new source_preview();
    preview_bitmap &h = p->header;
    std::memset(&h, 0, sizeof h);
    h.resolution = b->resolution;
    h.width = b->image->width();
    h.height = h.rendered_height = b->image->height();
    h.bpp = 32;
    h.bpl = (int32_t)b->image->bytesPerLine();
    h.colour_flags = 0;
    // Points into the bitmap's own pixels. The preview must not be used after the bitmap has been
    // freed.
    h.display = b->image->bits();
    h.raw = nullptr;
    h.softproof_state = 0;
    h.num_tiles = image->geometry.tile_count;
    h.tile_height = b->image->height();
    h.is_tile = b->level > 0 ? 1 : 0;
    h.tile_index = b->tile;
    // Given in rows of the full size, unlike the heights above, which are those of the delivered
    // image.
    h.tile_start = (int32_t)image->geometry.tile_start[b->tile];
    // The height of the whole picture at this image's scale: a width of 1200 from a full 4800 by
    // 6400 gives 1600. An unknown full width gives 0 instead of a division by zero.
    h.full_height = image->full_width > 0
                        ? (int32_t)((double)h.width / image->full_width * image->full_height)
                        : 0;
    p->bitmap = b;
    p->image = image;
    p->document = image->document;
    p->name = image->name;
    p->profile_description = image->icc_data ? image->profile_description : QString("default");
    p->bits_per_sample = 8 * image->bytes_per_sample;
    p->native_width = image->native_width;
    p->native_height = image->native_height;
    p->working_width = image->working_width;
    p->working_height = image->working_height;
    p->native_physical_width = image->native_physical_width;
    p->native_physical_height = image->native_physical_height;
    p->top_margin = image->top_margin;
    p->left_margin = image->left_margin;
    p->bottom_margin = image->bottom_margin;
    p->right_margin = image->right_margin;
    p->colour_flags = (image->cmyk ? source_colour_cmyk : 0)
                      | (image->premultiplied ? source_colour_premultiplied : 0)
                      | (image->alpha ? source_colour_alpha : 0);
    p->mode_flags = b->mode_flags;
    p->premultiplied = image->premultiplied;
    p->default_profile = image->default_profile;
    p->page_number = image->page_number;
    // Stays 0 for image files; the source of documents puts in its own id afterwards.
    p->document_id = 0;
    return p;
}

// Deletes the preview record; the bitmap is freed separately through free_bitmap.
void gfxFileSource::free_preview(void *preview) { delete (source_preview *)preview; }

// Adds one file and delivers its thumbnail at once. The callbacks are stored first because
// add_image reads them through request().
int gfxFileSource::slot_addExternalImage(QString newfilepath, loadimage_callback countercallback,
                                         errormessage_callback errorcallback, int mode,
                                         void *user_data)
{
    counter_callback_ = countercallback;
    error_callback_ = errorcallback;
    callback_data_ = user_data;
    set_process_error_callback(errorcallback, user_data);
    int32_t index = -1;
    int32_t result = add_image(newfilepath, nullptr, true, 1, mode, &index);
    if (result != 0)
        return result;
    // Before render_all_pages has supplied a callback there is nobody to deliver to. The picture
    // stays in the list and is delivered when that method runs.
    if (!page_callback_)
        return 0;
    source_bitmap *b = nullptr;
    result = take_thumbnail(index, &b);
    if (result != 0) {
        free_bitmap(b);
        return result;
    }
    b->mode_flags = mode;
    // The mode travels to the receiver in the bitmap's flags, and the receiver's answer becomes
    // the result of the slot.
    int answer = page_callback_(index | source_flag, 100, page_callback_data_, b);
    free_bitmap(b);
    return answer;
}
