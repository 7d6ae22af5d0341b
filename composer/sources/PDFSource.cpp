// PDFSource: documents opened and scanned through the document set, their pages added as
// pictures of the image file source, thumbnails and tiles rendered as bands of paper.
#include "sources/PDFSource.h"

#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstring>

#include "sources/tiff_errors.h"
#include "support/result_codes.h"
#include "support/support.h"

namespace {

// The page word flag of this source's pages.
constexpr int32_t pdf_source_flag = 0x10000;

} // namespace

// The flag goes to the base class, which puts it into the page word, so that these pages differ
// from those of a plain image source. The lambda keeps this object's pointer and calls the base
// class, which is constructed before documents_.
PDFSource::PDFSource(printjob *job, const char *cache_directory)
    : gfxFileSource(cache_directory, pdf_source_flag), job_(job),
      directory_(cache_directory ? QString(cache_directory) : QString()),
      documents_([this](const QString &path, const QString &extension) {
          return unique_cache_path(path, extension);
      })
{
}

// The document set closes every document; the image file source then frees the pictures.
PDFSource::~PDFSource() = default;

// The pictures are still in images_ and reachable by index. Code that has to walk them must take
// the size of images_, as render_all_pages does.
int32_t PDFSource::page_count()
{
    return 0;
}

// The callback is kept as well as used: slot_read_pdf_document delivers later pages through it. A
// call with high set returns before storing it.
int32_t PDFSource::render_all_pages(bool high, page_callback callback, void *user)
{
    if (high)
        return 1;
    page_callback_ = callback;
    page_callback_data_ = user;
    // Counted directly because page_count() answers 0 here. The lock is released before the loop,
    // since image_at takes it again for each picture; pages added meanwhile are not part of this
    // run.
    int32_t pictures = 0;
    {
        QMutexLocker g(&images_lock_);
        pictures = (int32_t)images_.size();
    }
    for (int32_t i = 0; i < pictures; ++i) {
        source_bitmap *b = nullptr;
        if (take_thumbnail(i, &b) == 0 && b && b->image && callback) {
            const source_image *image = image_at(i);
            if (image && image->document)
                b->mode_flags |= image->document->option_flags;
            // The page word joins index and flag: picture 2 becomes 0x10002. The callback's answer
            // is not used here, and the bitmap is freed as soon as it returns.
            callback(i | source_flag, 100, user, b);
        }
        free_bitmap(b);
    }
    return 1;
}

// The base class fills the preview and sets document_id to 0; the id is put in here for a page
// that has a document. A null answer is passed on.
void *PDFSource::get_preview(void *record)
{
    source_preview *p = static_cast<source_preview *>(gfxFileSource::get_preview(record));
    if (p && p->document)
        p->document_id = p->document->document_id;
    return p;
}

// The callbacks are stored before opening because the later adding of pages reports through them
// too.
int PDFSource::slot_open_document(QString filename, loadimage_callback callback,
                                  errormessage_callback errorcbk, int mode,
                                  pdf_document **pdf_doc, void *user_data)
{
    counter_callback_ = callback;
    error_callback_ = errorcbk;
    callback_data_ = user_data;
    set_process_error_callback(errorcbk, user_data);
    // The index of the last picture so far, -1 when there is none.
    int32_t last = -1;
    {
        QMutexLocker g(&images_lock_);
        last = (int32_t)images_.size() - 1;
    }
    return documents_.open_document(filename, callback, errorcbk, mode, pdf_doc, user_data, last);
}

// Each page is added, given its thumbnail and delivered before the next one is begun. Without a
// stored page callback the pages are still added.
int PDFSource::slot_read_pdf_document(int docID, int firstPage, int lastPage)
{
    pdf_document *doc = documents_.document(docID);
    if (!doc)
        return QF_ABORTED;
    // A PDF file is read through its own path, a converted one through the cache's PDF.
    const QString path = doc->path.isEmpty() ? doc->given_path : doc->path;
    // The 1-based inclusive range becomes a 0-based one with an open end, cut to the document.
    // Pages 2 to 9 of a three-page document give last = 3 and i = 1, 2.
    const int last = std::min(lastPage, doc->page_count);
    for (int i = std::max(firstPage - 1, 0); i < last; ++i) {
        int32_t index = -1;
        // A page that cannot be added is skipped and the following ones are still tried.
        if (add_image(path, doc, true, i, 0, &index) != 0)
            continue;
        source_image *image = image_at(index);
        if (image)
            render_page_thumbnail(image, true);
        source_bitmap *b = nullptr;
        // Normally this takes the thumbnail just rendered. If none was stored, take_thumbnail
        // renders the page itself, and an error from there ends the loop below like a callback's
        // answer.
        int answer = take_thumbnail(index, &b);
        if (answer == 0 && b) {
            b->mode_flags |= doc->option_flags;
            answer = page_callback_ ? page_callback_(index | source_flag, 100, page_callback_data_, b)
                                    : 0;
        }
        free_bitmap(b);
        // Answers 0 and 1 both mean to go on; another value stops the delivery and is returned.
        if (answer != 0 && answer != 1)
            return answer;
    }
    return QF_OK;
}

// Called by add_image through the virtual method. The sizes set here are the document's; add_image
// then doubles width and height for its levels.
int32_t PDFSource::read_image_info(source_image *image, int32_t page)
{
    image->premultiplied = false;
    pdf_document *doc = image->document;
    if (!doc)
        return QF_NOT_OPENED;
    // The document is opened on first need and the instance is then shared by its further pages.
    if (!doc->instance) {
        const int32_t rc = documents_.open_pdf(doc, image->path);
        if (rc < 0)
            return rc;
    }
    pdf_page_info info;
    const int32_t rc = documents_.page_info(doc, page, &info);
    if (rc != QF_OK)
        return rc;
    // The document's pages show its name (a converted file's without the cache counter).
    image->name = doc->display_name;
    image->width = image->native_width = info.width;
    image->height = image->native_height = info.height;
    image->working_width = image->native_physical_width = info.physical_width;
    image->working_height = image->native_physical_height = info.physical_height;
    image->top_margin = info.top;
    image->left_margin = info.left;
    image->bottom_margin = info.bottom;
    image->right_margin = info.right;
    // A page has no decoder, strips or tiles of its own, so these fields are cleared.
    delete image->reader;
    image->reader = nullptr;
    image->rows_per_strip = 0;
    image->tile_width = 0;
    return QF_OK;
}

int32_t PDFSource::render_band(source_image *image, unsigned char *buffer, int32_t, int32_t width,
                               int32_t, int32_t first_row, int32_t rows, bool release)
{
    if (!image || !image->document)
        return QF_NOT_OPENED;
    // The value -1 stands for no turn reported; the image then keeps its orientation.
    int32_t turn = -1;
    const int32_t rc = documents_.render_band(image->document, image->page_number, buffer, width,
                                              first_row, rows, release, &turn);
    // The page's own /Rotate, which its bands already show.
    if (turn >= 0)
        image->orientation = turn;
    return rc;
}

int32_t PDFSource::render_page_thumbnail(source_image *image, bool report)
{
    const preview_geometry &g = image->geometry;
    if (g.level_count < 1)
        return QF_FAILED;
    // The ratio of the last level to the first. Resolutions 150 and 600 give 4, so a full width of
    // 4800 becomes 1200 pixels. The lower bounds prevent a division by zero and an empty picture.
    const int32_t ratio = std::max(1, g.resolutions[g.level_count - 1] / std::max(1, g.resolutions[0]));
    const int32_t w0 = std::max(1, image->full_width / ratio);
    const int32_t h0 = std::max(1, image->full_height / ratio);
    image->orientation = 1;
    const size_t bytes = (size_t)w0 * (size_t)h0 * 4;
    unsigned char *buffer = (unsigned char *)g_support->memalloc((uint32_t)bytes, "PDFSource: thumbnail");
    if (!buffer)
        return QF_NO_MEMORY;
    // Thumbnails keep the document's rasterizer for the next page.
    const int32_t rc = render_band(image, buffer, 4, w0, h0, 0, h0, false);
    // Paper is opaque: the fourth byte of each pixel is not needed.
    QImage wrapped(buffer, w0, h0, w0 * 4, QImage::Format_RGB32);
    // The wrapping image only refers to the buffer, so the deep copy must be made before the
    // buffer is freed.
    QImage *thumb = new QImage(wrapped.copy());
    g_support->memfree(buffer);
    {
        // take_thumbnail moves the pointer out under the same lock. An earlier thumbnail that
        // nobody took is deleted here.
        std::lock_guard<std::mutex> hold(image->access);
        delete image->thumbnail;
        image->thumbnail = thumb;
    }
    if (report && counter_callback_)
        counter_callback_(image->path, 101, callback_data_);
    return rc;
}
