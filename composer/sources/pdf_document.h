// pdf_document: one PDF, PostScript or EPS document the composer has opened, with its PDF
// layer instance, its page sizes and content margins and its output intent.
#ifndef QF_SOURCES_PDF_DOCUMENT_H
#define QF_SOURCES_PDF_DOCUMENT_H

#include <QString>
#include <cstdint>
#include <vector>

#include "job/pdf_layer.h"

// Progress of a conversion: (file, percent 0..100, 101 at the end, user data).
typedef void (*loadimage_callback)(QString text, int value, void *user);
// Error texts for the user: (module, text, user data).
typedef void (*errormessage_callback)(const char *module, const char *text, void *user);

// One page size of a document (1/100 inch) with the smallest content margins of its pages.
struct pdf_page_size {
    double width = 0, height = 0;
    int32_t page_count = 0;   // 0: the entry is free
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Page sizes a document remembers margins for.
constexpr int pdf_page_size_entries = 3;
// Bytes of an output intent description, its terminator included.
constexpr int pdf_output_intent_bytes = 128;

struct pdf_document {
    QString path;           // the converted PDF of a PostScript or EPS file, else empty
    QString given_path;     // the path as it was added
    QString display_name;   // the name its pages show
    pdf_instance *instance = nullptr;
    pdf_rasterizer *rasterizer = nullptr;
    std::vector<void *> page_objects;   // one per page, null until the page was imported
    int32_t page_count = 0;
    int32_t last_image_index = -1;   // the source's last image when the document was opened
    int32_t document_id = 0;         // 1-based position in the source's list
    int32_t option_flags = 0;        // import options, OR-ed into the mode of its pages
    pdf_page_size page_sizes[pdf_page_size_entries];
    char output_intent[pdf_output_intent_bytes] = {};   // UTF-8, empty when none
    std::vector<char> band_failed;   // per page: a failed band was reported
};

// What a page of a document measures: its pixels at 300 dots per inch, its shown size and its
// content margins in 1/100 inch.
struct pdf_page_info {
    int32_t width = 0, height = 0;
    double physical_width = 0, physical_height = 0;
    double top = 0, left = 0, bottom = 0, right = 0;
};

#endif
