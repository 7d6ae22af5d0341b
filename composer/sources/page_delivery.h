// page_delivery: the records a reader thread makes of a finished preview (a page with one
// placed element showing a new image, or an image holding one sharper tile), the pixmap of a
// preview, and the grey display of pixels.
#ifndef QF_SOURCES_PAGE_DELIVERY_H
#define QF_SOURCES_PAGE_DELIVERY_H

#include <cstdint>

#include "editor/document.h"
#include "sources/preview_records.h"

class QPixmap;
struct image;
struct page;
struct source_preview;

// A reader's copy of the job's paper, taken when it is made: paper and margins and the
// print-job page's element in 1/100 inch, and the sheet values of every page it builds.
struct job_paper {
    double width = 0, height = 0;
    double top = 0, left = 0, right = 0, bottom = 0;
    bool borderless = false;
    double elementWidth = 0, elementHeight = 0, elementX = 0, elementY = 0;
    int32_t offsetX = 0, offsetY = 0, thumbWidth = 0, jobValue = 0;
};

// The job paper of a source set's copy (1/1000 inch).
job_paper job_paper_from(const document_paper &p);

// Puts a sheet on the job paper: its size, margins, borderless state and thumbnail height,
// and the object of each print-job page on it where the paper's element values place it.
void put_on_job_paper(page *pg, const job_paper &paper);

// Soft-proof state of pages of the file sources, and the bit of a soft-proofed render.
constexpr int32_t file_source_proof_state = 0x7FFF;
constexpr int32_t proof_state_bit = 0x8000;
constexpr int32_t proof_config_mask = 0x7FFF;

// Mode flags of a PDF page (import options) and of image files.
constexpr int32_t pdf_flag_own_sheet = 0x2;
constexpr int32_t pdf_flag_original_size = 0x4;   // centred at the PDF page size
constexpr int32_t pdf_flag_shrink = 0x8;          // PDF page size, kept when it fits
constexpr int32_t pdf_flag_auto_rotate = 0x10;

// Colour mixture marks of print-job pages.
constexpr int32_t colour_mark_rgb = 0;
constexpr int32_t colour_mark_cmyk = 2;
constexpr int32_t colour_mark_mixed = 11;

// The colour mixture mark of a print-job preview's colour flags (bit 0 RGB, bit 1 CMYK).
int32_t colour_mark_of(int32_t colour_flags);

// A new pixmap of a preview's display pixels: a tile of a positive tile height has that many
// rows, a page its page height (never more rows than the preview holds). With img, its tile
// slots are cleared and the preview's tile slot takes the pixmap, resolution and soft-proof
// state, and the image takes the preview's width and full page height. Null when the preview
// holds no pixels.
QPixmap *pixmap_from_preview(const preview_bitmap *preview, bool premultiplied, image *img,
                             int32_t proof_state);

// What a finished whole page is built from.
struct delivered_preview {
    int source = 0;                         // 0 print job, 1 image files, 2 PDF
    int32_t page_number = 0;                // page within its source
    const preview_bitmap *preview = nullptr;
    const source_preview *file = nullptr;   // the description of a file source's picture
    const preview_geometry *geometry = nullptr;
    int32_t proof_state = 0;
};

// A new page holding one element that shows a new image of the preview, placed on the paper;
// null when the preview holds no pixels. The image gets no index (the window appends it to
// the image list). placing: the source set's values now (borderless expansion, orientation,
// first sheet); geometry of the print job: the source set's copy.
page *build_delivered_page(const delivered_preview &d, const job_paper &paper,
                           const document_paper &placing, document *doc);

// A new image holding only the preview's tile, for the live image at index; null without
// pixels.
image *build_tile_image(const delivered_preview &d, int32_t index);

// Grey display of width x height blue-green-red-x pixels, lines step bytes apart: the first
// three bytes of each pixel become 0.07 blue + 0.71 green + 0.21 red, the fourth stays.
void convert_to_grey(unsigned char *pixels, int32_t width, int32_t height, int32_t step);

#endif
