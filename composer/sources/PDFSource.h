// PDFSource: the composer's page source of PDF documents and of PostScript and EPS files
// (converted to PDF first); each page is a picture of the image file source, rendered in bands.
#ifndef QF_SOURCES_PDFSOURCE_H
#define QF_SOURCES_PDFSOURCE_H

#include <QString>
#include <cstdint>

#include "sources/gfxFileSource.h"
#include "sources/pdf_document_set.h"

class printjob;

class PDFSource : public gfxFileSource {
    Q_OBJECT
public:
    // job: the composer's print job (not owned); cache_directory: the preview directory.
    PDFSource(printjob *job, const char *cache_directory);
    ~PDFSource() override;

    // Delivers the thumbnail of every page added (with high set nothing); 1.
    int32_t render_all_pages(bool high, page_callback callback, void *user) override;
    // A PDF source reports no pages of its own: 0.
    int32_t page_count() override;
    // The source preview of a delivered page, with its document's id.
    void *get_preview(void *record) override;
    // Size and margins of page (0-based) of the image's document: 0 or an error code.
    int32_t read_image_info(source_image *image, int32_t page) override;
    // Rows first_row .. first_row + rows - 1 of the image's page, its width scaled to width
    // pixels, blue, green, red, alpha 255 on white: 0; 1 the page failed (white); -5 no
    // document. bytes and height are not used.
    int32_t render_band(source_image *image, unsigned char *buffer, int32_t bytes, int32_t width,
                        int32_t height, int32_t first_row, int32_t rows, bool release) override;
    // Renders the page's thumbnail at the first level into the image (the rasterizer stays):
    // render_band's result, -4 without memory.
    int32_t render_page_thumbnail(source_image *image, bool report);

    // The documents opened so far.
    pdf_document_set &documents() { return documents_; }

public slots:
    // Opens a document and collects its page sizes: 0; -222 a PostScript or EPS file could not
    // be converted; -1 the PDF cannot be opened or read; filename becomes the converted PDF.
    int slot_open_document(QString filename, loadimage_callback callback,
                           errormessage_callback errorcbk, int mode, pdf_document **pdf_doc,
                           void *user_data);
    // Adds and delivers pages firstPage .. lastPage (1-based) of document docID: 0; -1 no such
    // document; or the page callback's answer that ended the delivery.
    int slot_read_pdf_document(int docID, int firstPage, int lastPage);

private:
    printjob *job_;
    QString directory_;
    pdf_document_set documents_;
};

#endif
