// pdf_document_set: the PDF source's open documents: opening (PostScript and EPS converted to
// PDF first), page sizes and margins, output intents and page bands, every PDF layer call
// under one lock.
#ifndef QF_SOURCES_PDF_DOCUMENT_SET_H
#define QF_SOURCES_PDF_DOCUMENT_SET_H

#include <QMutex>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "sources/pdf_document.h"

// Result of a PostScript or EPS file that could not be converted to PDF.
constexpr int32_t pdf_conversion_failed = -222;
// Most bytes a page may take at the highest preview level (4 bytes a pixel).
constexpr int64_t pdf_page_max_bytes = (int64_t)1 << 30;
// Bytes of decoded fonts and images each document's instance keeps.
constexpr size_t pdf_document_store_bytes = (size_t)32 << 20;

class pdf_document_set {
public:
    // Names a free cache file for a path with an extension (the converted PDF of a
    // PostScript or EPS file); empty when none is free.
    typedef std::function<QString(const QString &path, const QString &extension)> cache_namer;

    explicit pdf_document_set(cache_namer namer);
    ~pdf_document_set();
    pdf_document_set(const pdf_document_set &) = delete;
    pdf_document_set &operator=(const pdf_document_set &) = delete;

    // Opens a document and scans its page sizes. filename becomes the converted PDF of a
    // PostScript or EPS file. 0; -222 a conversion failed; -1 the PDF cannot be opened (also
    // for a password or no pages) or a page cannot be read; -4 no memory.
    int32_t open_document(QString &filename, loadimage_callback counter,
                          errormessage_callback errors, int mode, pdf_document **doc,
                          void *user, int32_t last_image_index);
    // Opens a document's PDF (again): 0, or -1 when it cannot be opened.
    int32_t open_pdf(pdf_document *doc, const QString &file);
    // The smallest content margins per page size: 0, -5 without an instance, -1 when a page
    // cannot be read.
    int32_t scan_page_sizes(pdf_document *doc);
    // The output intent's description into text (size bytes, UTF-8, cut on a character
    // boundary): 0; 1 when there is none; -4 when the profile has no description.
    int32_t read_output_intent(pdf_document *doc, char *text, int size);
    // Size and margins of page (0-based): 0; -5 without an instance; -1 no such page;
    // -999 a box that is not finite; -4 a page too large to preview.
    int32_t page_info(pdf_document *doc, int32_t page, pdf_page_info *info);
    // Renders rows first_row .. first_row + rows - 1 of page (0-based), scaled so that its
    // width fills width pixels, as blue, green, red, alpha 255 on white into buffer
    // (width x rows x 4 bytes). turn gets the page's /Rotate (it may be null). 0; 1 the page failed (the band is white); -5 without an
    // instance. With release set the document's rasterizer is deleted afterwards.
    int32_t render_band(pdf_document *doc, int32_t page, unsigned char *buffer, int32_t width,
                        int32_t first_row, int32_t rows, bool release, int32_t *turn);

    // Document id (1-based), or null.
    pdf_document *document(int32_t id);
    int32_t count() const { return (int32_t)documents_.size(); }

private:
    int32_t open_pdf_locked(pdf_document *doc, const QString &file);
    int32_t read_output_intent_locked(pdf_document *doc, char *text, int size);
    // Prepares page n (1-based) of a document: 0, or -1 when it cannot be read.
    int32_t prepare_page(pdf_document *doc, int32_t n, bool reset_turn, int32_t *turn);
    void report(const QString &text);

    cache_namer namer_;
    QMutex lock_;
    std::vector<pdf_document *> documents_;
    errormessage_callback errors_ = nullptr;
    void *user_ = nullptr;
};

#endif
