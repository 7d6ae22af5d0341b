// pdf_document_set: documents opened through the PDF layer, their page size table, output
// intent and page bands; one lock serialises every call on any document's instance.
#include "sources/pdf_document_set.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <lcms2.h>
#include <new>

#include "sources/printjob.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// The CMYK profile PDF pages without an output intent are read with.
const char *const default_cmyk_profile = "ISOcoated_v2_eci.icc";

// A page as it shows: its size in points (its crop box, else its media box, turned by its
// /Rotate) and its content margins in points, left, top, right, bottom as turned.
struct shown_page {
    double width = 0, height = 0;
    double margin[4] = {0, 0, 0, 0};
    bool has_content = false;
};

// Measures the edited page: false without a box.
bool measure_page(pdf_instance *pdf, void *page, shown_page *out)
{
    pdf_rect box;
    // The crop box wins and the media box is only the fallback. With neither, the page has no size
    // and the caller gets false.
    if (!pdfGetBBox(pdf, pdf_box_crop, &box) && !pdfGetBBox(pdf, pdf_box_media, &box))
        return false;
    // The turn is in degrees. Only 90 and 270 leave a remainder of 180, so a 612 x 792 page turned
    // by 90 shows as 792 x 612.
    const int turn = pdfGetPageOrientation(pdf, page);
    const double w = box.x2 - box.x1, h = box.y2 - box.y1;
    out->width = turn % 180 ? h : w;
    out->height = turn % 180 ? w : h;
    pdf_rect c;
    // A page without measurable content still counts as measured: its size is set, its margins
    // stay 0 and has_content stays false, which scan_page_sizes uses to skip it.
    if (!pdfComputeBBox(pdf, &c, 0))
        return true;
    // Content may reach past the page box. Clipping it to the box keeps the margins below from
    // going negative.
    c.x1 = std::max(c.x1, box.x1);
    c.y1 = std::max(c.y1, box.y1);
    c.x2 = std::min(c.x2, box.x2);
    c.y2 = std::min(c.y2, box.y2);
    // Nothing is left after clipping when all content lies outside the box, so the page is treated
    // as empty.
    if (c.x2 <= c.x1 || c.y2 <= c.y1)
        return true;
    // Margins of the unturned page: left, top, right, bottom.
    const double m[4] = {c.x1 - box.x1, box.y2 - c.y2, box.x2 - c.x2, c.y1 - box.y1};
    // A clockwise quarter turn brings the left edge to the top.
    const int quarters = turn / 90;
    // With one quarter turn, m[0] (left) goes to margin[1] (top), m[1] (top) to margin[2] (right)
    // and m[3] (bottom) wraps round to margin[0] (left).
    for (int side = 0; side < 4; side++)
        out->margin[(side + quarters) % 4] = m[side];
    out->has_content = true;
    return true;
}

// Whether a comment gives a BoundingBox in numbers ("(atend)" does not).
bool numeric_bounding_box(const QByteArray &text)
{
    static const char key[] = "%%BoundingBox:";
    // The search goes on after a match without numbers, because a header that says "(atend)" can
    // be followed by the real values further down.
    for (int at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        // sizeof counts the terminator of the key, hence the - 1. The copied piece is terminated,
        // so sscanf cannot run on into the rest of the file.
        const QByteArray rest = text.mid(at + (int)sizeof key - 1, 120);
        double v[4];
        if (std::sscanf(rest.constData(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]) == 4)
            return true;
    }
    return false;
}

// Whether an EPS file says its BoundingBox, in its header or (deferred) in its trailer; a
// binary header of an EPS with a preview points to its PostScript.
bool eps_has_bounding_box(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // These values describe a plain EPS, whose PostScript is the whole file; the binary header
    // replaces them.
    qint64 start = 0, length = file.size();
    const QByteArray head = file.read(12);
    const unsigned char *h = reinterpret_cast<const unsigned char *>(head.constData());
    if (head.size() == 12 && h[0] == 0xC5 && h[1] == 0xD0 && h[2] == 0xD3 && h[3] == 0xC6) {
        // Offset and length are little-endian: bytes 20 00 00 00 (hex) give 32. The top byte is
        // widened before its shift so that values from 2 GB up stay positive.
        start = h[4] | h[5] << 8 | h[6] << 16 | (qint64)h[7] << 24;
        length = h[8] | h[9] << 8 | h[10] << 16 | (qint64)h[11] << 24;
    }
    // Only the first and last 64 KB of the PostScript are searched, which covers header and
    // trailer without loading a large file.
    const qint64 window = 65536;
    if (!file.seek(start))
        return false;
    if (numeric_bounding_box(file.read(std::min(length, window))))
        return true;
    // The tail is read only when the PostScript is longer than one window; a shorter one was
    // searched whole by the first read.
    return length > window && file.seek(start + length - window) &&
           numeric_bounding_box(file.read(window));
}

// Refuses NaN and infinity as well as zero and negatives, so that sizes which pass can be divided
// by and scaled.
bool finite_positive(double v)
{
    return std::isfinite(v) && v > 0;
}

} // namespace

pdf_document_set::pdf_document_set(cache_namer namer) : namer_(std::move(namer)) {}

pdf_document_set::~pdf_document_set()
{
    // The set owns its documents. For each one the file is closed first, and the rasterizer goes
    // before the instance it was created from.
    QMutexLocker hold(&lock_);
    for (pdf_document *doc : documents_) {
        if (doc->instance) {
            pdfCloseFile(doc->instance);
            if (doc->rasterizer)
                rasDeleteRasterizer(doc->rasterizer);
            pdfDeletePDF(doc->instance);
        }
        delete doc;
    }
}

// Takes no lock itself, since most callers already hold lock_; open_document calls it without. The
// callback gets a pointer into a temporary, so it must copy the text if it wants to keep it.
void pdf_document_set::report(const QString &text)
{
    const QByteArray line = ("PDFSource: " + text).toUtf8();
    g_os->printerror_text(line.constData());
    if (errors_)
        errors_("PDFSource", text.toUtf8().constData(), user_);
}

pdf_document *pdf_document_set::document(int32_t id)
{
    // Ids are 1-based positions, so id 1 is documents_[0], and 0 or an id past the end gives null.
    // Taking an entry out of the list would shift the ids of those behind it.
    return id >= 1 && id <= (int32_t)documents_.size() ? documents_[(size_t)id - 1] : nullptr;
}

// Converts PostScript and EPS first, then lists the document, opens it and scans its pages. A
// failed conversion deletes the document before it is listed. A document that fails to open or
// scan stays listed with its id, and *out already points to it.
int32_t pdf_document_set::open_document(QString &filename, loadimage_callback counter,
                                        errormessage_callback errors, int mode,
                                        pdf_document **out, void *user,
                                        int32_t last_image_index)
{
    {
        // The lock is held only to store the callbacks. A conversion can last until the
        // Ghostscript timeout and must not hold up other documents, and open_pdf and
        // scan_page_sizes take the lock themselves.
        QMutexLocker hold(&lock_);
        errors_ = errors;
        user_ = user;
    }
    pdf_document *doc = new (std::nothrow) pdf_document;
    if (!doc)
        return QF_NO_MEMORY;
    doc->given_path = filename;
    // Pages show the name the file was added under, also when a conversion stands behind it;
    // a file taken from the hot folder loses the counter ("_000") it got there.
    const QFileInfo given(filename);
    doc->display_name = given.fileName();
    // The dot is counted in. "flyer_000.pdf" has 13 characters and a suffix length of 4, so 4
    // characters go from position 5 and "flyer.pdf" is left. "_000.pdf" is kept, as nothing would
    // remain before its suffix.
    const int suffix_length = given.suffix().size() + 1;
    if ((mode & 2) && doc->display_name.size() > suffix_length + 4)
        doc->display_name.remove(doc->display_name.size() - suffix_length - 4, 4);
    const QString suffix = given.suffix().toLower();
    if (suffix == "ps" || suffix == "eps") {
        const QString name = given.fileName();
        const QString target = namer_ ? namer_(filename, "pdf") : QString();
        if (counter)
            counter(name, 1, user);
        // Stays a failure when there is no target name, so that case ends in the general
        // conversion message below.
        int rc = QF_FAILED;
        // An EPS without its BoundingBox would land on a default page size.
        const bool boxed = suffix != "eps" || eps_has_bounding_box(filename);
        if (!boxed)
            rc = QF_FAILED;
        else if (!target.isEmpty())
            rc = printjob::convert_eps_to_pdf(filename.toUtf8().constData(),
                                              target.toUtf8().constData());
        // Reached after a failure too, so the progress display is completed before the error is
        // reported.
        if (counter)
            counter(name, 100, user);
        if (rc != 0) {
            delete doc;
            if (!boxed)
                report("cannot convert " + name + " to PDF: it has no BoundingBox");
            else if (rc == QF_TIMEOUT)
                report("cannot convert " + name + " to PDF: Ghostscript did not end within " +
                       QString::number(g_os->get_gs_timeout()) + " s");
            else
                report("cannot convert " + name + " to PDF");
            return pdf_conversion_failed;
        }
        // path is set only for converted files. filename is the caller's own string, so the caller
        // also sees the converted PDF from here on.
        doc->path = target;
        filename = target;
    }
    doc->last_image_index = last_image_index;
    documents_.push_back(doc);
    doc->document_id = (int32_t)documents_.size();
    if (out)
        *out = doc;
    const int32_t rc = open_pdf(doc, filename);
    if (rc < 0)
        return rc;
    return scan_page_sizes(doc);
}

int32_t pdf_document_set::open_pdf(pdf_document *doc, const QString &file)
{
    QMutexLocker hold(&lock_);
    return open_pdf_locked(doc, file);
}

// Expects lock_ to be held. Opens the file in the document's instance, sets the import flags,
// sizes the per-page tables and reads the output intent. Pages themselves are imported later, by
// prepare_page.
int32_t pdf_document_set::open_pdf_locked(pdf_document *doc, const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    // An instance that already exists is used again.
    if (!doc->instance)
        doc->instance = pdfNewPDF(pdf_document_store_bytes);
    if (!doc->instance) {
        report("no memory to open " + name);
        return QF_NO_MEMORY;
    }
    pdf_instance *pdf = doc->instance;
    char profile[QF_PATH_MAX];
    g_os->get_profile_path(profile, default_cmyk_profile);
    const pdf_color_profiles profiles = {profile, nullptr};
    pdfInitColorManagement(pdf, &profiles, 0, 1);
    pdfCreateNewPDFA(pdf, nullptr);
    const int rc = pdfOpenImportFileA(pdf, file.toUtf8().constData(), 2, nullptr);
    if (rc < 0) {
        report(rc == pdf_open_password ? name + " needs a password"
                                       : "cannot open " + name + ": it is no PDF or it is damaged");
        return QF_ABORTED;
    }
    // The order matters: the catalog objects are imported with flags 0, and the flags set after
    // them are those that prepare_page imports pages with.
    pdfSetImportFlags(pdf, 0);
    pdfImportCatalogObjects(pdf);
    pdfSetImportFlags(pdf, 0x8FFFFFFE);
    pdfSetImportFlags2(pdf, 36);
    doc->page_count = pdfGetInPageCount(pdf);
    // One slot per page, null meaning not yet imported. The max keeps a negative page count from
    // turning into a huge size.
    doc->page_objects.assign((size_t)std::max(doc->page_count, 0), nullptr);
    doc->band_failed.assign((size_t)std::max(doc->page_count, 0), 0);
    if (doc->page_count <= 0) {
        report(name + " has no pages");
        return QF_ABORTED;
    }
    doc->output_intent[0] = 0;
    // Needs page_count and page_objects from above, because it may have to prepare page 1. Its
    // result is ignored: a document without an output intent opens all the same, with an empty
    // text.
    read_output_intent_locked(doc, doc->output_intent, (int)sizeof doc->output_intent);
    return QF_OK;
}

// Makes page n (1-based) the edited page and imports it on first use. The caller holds lock_, has
// checked the instance, and calls pdfEndPage once it is done with a page that was prepared.
int32_t pdf_document_set::prepare_page(pdf_document *doc, int32_t n, bool reset_turn,
                                       int32_t *turn)
{
    pdf_instance *pdf = doc->instance;
    if (n < 1 || n > doc->page_count || !pdfEditPage(pdf, n))
        return QF_ABORTED;
    // Must be read before the slot is filled below; a later call then edits the page again without
    // importing it twice.
    const bool first = doc->page_objects[(size_t)n - 1] == nullptr;
    if (first)
        pdfImportPageEx(pdf, n, 1.0, 1.0);
    // The layer's handle of a page is valid while it is the edited page.
    void *page = pdfGetPageObject(pdf, n);
    doc->page_objects[(size_t)n - 1] = page;
    if (!page)
        return QF_ABORTED;
    // Read before pdfSetOrientation below can change it.
    const int rotate = pdfGetPageOrientation(pdf, page);
    if (turn)
        *turn = rotate;
    // The page shows as it prints, with its own /Rotate: nothing turns it further.
    if (first && reset_turn && rotate != 0)
        pdfSetOrientation(pdf, 0);
    return QF_OK;
}

int32_t pdf_document_set::read_output_intent(pdf_document *doc, char *text, int size)
{
    QMutexLocker hold(&lock_);
    return read_output_intent_locked(doc, text, size);
}

int32_t pdf_document_set::read_output_intent_locked(pdf_document *doc, char *text, int size)
{
    if (!text || size < 1)
        return QF_NOT_FOUND;
    // Emptied first, so every failure from here on leaves a valid empty string.
    text[0] = 0;
    pdf_instance *pdf = doc->instance;
    if (!pdf)
        return QF_NOT_FOUND;
    cmsHPROFILE profile = nullptr;
    const int intents = pdfGetOutputIntentCount(pdf);
    // Only the first output intent is used. A negative count is a failure and does not lead to the
    // colour space fallback.
    if (intents != 0) {
        pdf_color_space intent;
        if (intents < 0 || !pdfGetOutputIntent(pdf, 0, &intent) || !intent.profile)
            return QF_NOT_FOUND;
        profile = cmsOpenProfileFromMem(intent.profile, intent.profile_length);
    } else {
        // Without an output intent, the one ICC-based colour space of the first page stands
        // in for it.
        if (doc->page_count < 1 || prepare_page(doc, 1, true, nullptr) != QF_OK)
            return QF_NOT_FOUND;
        int icc_spaces = 0;
        for (int i = 0, n = pdfGetColorSpaceCount(pdf); i < n; i++) {
            pdf_color_space space;
            if (!pdfGetColorSpaceObj(pdf, i, &space) || space.type != 6)
                continue;
            // The first ICC profile is opened before it is known whether it is the only one; if a
            // second space turns up, it is closed again below and nothing is returned.
            if (icc_spaces++ == 0 && space.profile)
                profile = cmsOpenProfileFromMem(space.profile, space.profile_length);
        }
        pdfEndPage(pdf);
        if (icc_spaces != 1) {
            if (profile)
                cmsCloseProfile(profile);
            return QF_NOT_FOUND;
        }
    }
    if (!profile)
        return QF_NOT_FOUND;
    int32_t rc = QF_NO_MEMORY;
    const cmsUInt32Number bytes =
        cmsGetProfileInfo(profile, cmsInfoDescription, cmsNoLanguage, cmsNoCountry, nullptr, 0);
    // The size is in bytes and includes the terminator, so a size of one wchar_t or less means
    // there is no description.
    if (bytes > sizeof(wchar_t)) {
        // One element more than needed, filled with zeros, keeps the text terminated for
        // fromWCharArray.
        std::vector<wchar_t> wide(bytes / sizeof(wchar_t) + 1, 0);
        cmsGetProfileInfo(profile, cmsInfoDescription, cmsNoLanguage, cmsNoCountry, wide.data(),
                          (cmsUInt32Number)(wide.size() * sizeof(wchar_t)));
        const QByteArray utf8 = QString::fromWCharArray(wide.data()).toUtf8();
        // Cut to the buffer on a character boundary.
        int length = std::min(utf8.size(), size - 1);
        // With size 128 the cut is at byte 127. If a two-byte character fills bytes 126 and 127,
        // byte 127 is a continuation byte, so length drops to 126 and the whole character is left
        // out.
        while (length > 0 && length < utf8.size() && (utf8[length] & 0xC0) == 0x80)
            length--;
        std::memcpy(text, utf8.constData(), (size_t)length);
        text[length] = 0;
        rc = length > 0 ? QF_OK : QF_NO_MEMORY;
    }
    cmsCloseProfile(profile);
    return rc;
}

// Imports and measures every page and collects the margins that page_info later gives to pages of
// the same size. The first page that cannot be read ends the scan.
int32_t pdf_document_set::scan_page_sizes(pdf_document *doc)
{
    QMutexLocker hold(&lock_);
    pdf_instance *pdf = doc->instance;
    if (!pdf)
        return QF_NOT_OPENED;
    // Cleared first, so that a repeated scan does not add to old counts and margins.
    for (pdf_page_size &entry : doc->page_sizes)
        entry = pdf_page_size();
    for (int32_t n = 1; n <= doc->page_count; n++) {
        if (prepare_page(doc, n, true, nullptr) != QF_OK) {
            report("page " + QString::number(n) + " of " + doc->display_name +
                   " cannot be read");
            return QF_ABORTED;
        }
        shown_page shown;
        if (measure_page(pdf, doc->page_objects[(size_t)n - 1], &shown) && shown.has_content) {
            // Points to 1/100 inch: 612 / 0.72 = 850 and 792 / 0.72 = 1100.
            const double w = shown.width / 0.72, h = shown.height / 0.72;
            double m[4];
            for (int i = 0; i < 4; i++)
                m[i] = shown.margin[i] / 0.72;
            // The first three sizes met keep the smallest margins of their pages.
            for (pdf_page_size &entry : doc->page_sizes) {
                // Entries fill from the front, so the first free one proves that the size is new.
                // Once all are taken, a page of another size matches nothing and is not recorded.
                if (entry.page_count == 0) {
                    entry.width = w;
                    entry.height = h;
                    entry.page_count = 1;
                    entry.left = m[0];
                    entry.top = m[1];
                    entry.right = m[2];
                    entry.bottom = m[3];
                    break;
                }
                // Exact comparison works because equal point sizes go through the same division;
                // page_info divides in the same way to find the entry.
                if (entry.width == w && entry.height == h) {
                    entry.page_count++;
                    entry.left = std::min(entry.left, m[0]);
                    entry.top = std::min(entry.top, m[1]);
                    entry.right = std::min(entry.right, m[2]);
                    entry.bottom = std::min(entry.bottom, m[3]);
                    break;
                }
            }
        }
        pdfEndPage(pdf);
    }
    return QF_OK;
}

// Takes a 0-based page, unlike prepare_page. info is written only on success, after all checks
// have passed.
int32_t pdf_document_set::page_info(pdf_document *doc, int32_t page, pdf_page_info *info)
{
    QMutexLocker hold(&lock_);
    pdf_instance *pdf = doc->instance;
    if (!pdf)
        return QF_NOT_OPENED;
    if (prepare_page(doc, page + 1, false, nullptr) != QF_OK) {
        report("page " + QString::number(page + 1) + " of " + doc->display_name +
               " cannot be read");
        return QF_ABORTED;
    }
    // Read while the page is still the edited one, so before pdfEndPage.
    const double wpt = pdfGetPageWidth(pdf), hpt = pdfGetPageHeight(pdf);
    shown_page shown;
    const bool measured = measure_page(pdf, doc->page_objects[(size_t)page], &shown);
    pdfEndPage(pdf);
    const QString which = "page " + QString::number(page + 1) + " of " + doc->display_name;
    if (!measured || !finite_positive(wpt) || !finite_positive(hpt) ||
        !finite_positive(shown.width) || !finite_positive(shown.height)) {
        report(which + " has no usable size");
        return QF_FAILED;
    }
    // The highest level shows the page at twice 300 dots per inch.
    const double full_w = std::floor(wpt / 72 * 300) * 2, full_h = std::floor(hpt / 72 * 300) * 2;
    // Calculated in double so that a huge page cannot overflow. 612 x 792 points give 2550 x 3300
    // pixels, doubled 5100 x 6600, at 4 bytes each 134,640,000 bytes. Below 2 means less than one
    // pixel at 300 dots per inch.
    if (full_w < 2 || full_h < 2 || full_w * full_h * 4 > (double)pdf_page_max_bytes) {
        report(which + " is too large to preview");
        return QF_NO_MEMORY;
    }
    info->width = (int32_t)(wpt / 72 * 300);
    info->height = (int32_t)(hpt / 72 * 300);
    info->physical_width = shown.width / 0.72;
    info->physical_height = shown.height / 0.72;
    const pdf_page_size *entry = nullptr;
    for (const pdf_page_size &e : doc->page_sizes)
        if (e.page_count > 0 && e.width == info->physical_width &&
            e.height == info->physical_height)
            entry = &e;
    // Pages of one size share the smallest margins found in the scan, so they are all placed
    // alike. An empty page takes them too if its size is listed.
    if (entry) {
        info->left = entry->left;
        info->top = entry->top;
        info->right = entry->right;
        info->bottom = entry->bottom;
    } else {
        // For a size that is not in the table the page's own margins count; they are 0 when it has
        // no content.
        info->left = shown.margin[0] / 0.72;
        info->top = shown.margin[1] / 0.72;
        info->right = shown.margin[2] / 0.72;
        info->bottom = shown.margin[3] / 0.72;
    }
    return QF_OK;
}

// Draws rows first_row to first_row + rows - 1 of a 0-based page, scaled to width pixels, into a
// buffer of width * rows * 4 bytes. On any result but QF_OK after the argument check the buffer is
// all white.
int32_t pdf_document_set::render_band(pdf_document *doc, int32_t page, unsigned char *buffer,
                                      int32_t width, int32_t first_row, int32_t rows,
                                      bool release, int32_t *turn)
{
    if (!buffer || width < 1 || rows < 1)
        return QF_FAILED;
    // Paper first: a band that fails shows white, never what the buffer held.
    std::memset(buffer, 0xFF, (size_t)width * (size_t)rows * 4);
    QMutexLocker hold(&lock_);
    pdf_instance *pdf = doc->instance;
    if (!pdf)
        return QF_NOT_OPENED;
    // The rasterizer is kept from band to band and only pointed at the new buffer. The caller
    // passes release with the last band to free it.
    if (!doc->rasterizer)
        doc->rasterizer = rasCreateRasterizer(pdf, buffer, width, rows, width * 4, pdf_pixels_bgra);
    else
        rasAttachImageBuffer(doc->rasterizer, buffer, width, rows, width * 4);
    int rc = 0;
    if (doc->rasterizer && prepare_page(doc, page + 1, true, turn) == QF_OK) {
        const double page_width = pdfGetPageWidth(pdf);
        if (finite_positive(page_width)) {
            // Pixels per point: 2550 pixels for 612 points give about 4.17, used for both axes.
            // The shift by -first_row brings that row to the top of the buffer, so with first_row
            // 512 page row 512 lands in row 0.
            const double scale = width / page_width;
            const pdf_raster_image image = {
                0x200800, {0, 0, width, rows}, {scale, 0, 0, scale, 0, -(double)first_row}};
            rc = pdfRenderPage(pdf, doc->page_objects[(size_t)page], doc->rasterizer, &image);
        }
        pdfEndPage(pdf);
    }
    // Done after a failed band as well, so a release request is honoured whatever the outcome.
    if (release && doc->rasterizer) {
        rasDeleteRasterizer(doc->rasterizer);
        doc->rasterizer = nullptr;
    }
    if (rc)
        return QF_OK;
    // Wipes what a failed render may have drawn in part.
    std::memset(buffer, 0xFF, (size_t)width * (size_t)rows * 4);
    // Once a page: its other bands fail the same way.
    if (page >= 0 && page < (int32_t)doc->band_failed.size() && !doc->band_failed[(size_t)page]) {
        // Further failures of this page still return QF_NOT_FOUND but stay silent until
        // open_pdf_locked resets the marks.
        doc->band_failed[(size_t)page] = 1;
        report("page " + QString::number(page + 1) + " of " + doc->display_name +
               " cannot be shown in full");
    }
    return QF_NOT_FOUND;
}
