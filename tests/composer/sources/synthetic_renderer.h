// A stand-in for the preview cache's renderer: pages of known colours at whatever resolution
// the cache asks for, delivered in a chosen pixel order, with hooks that pause the render when
// it is made, fail a line, or tell progress at a line (so the callback can cancel).
#ifndef QF_TESTS_COMPOSER_SOURCES_SYNTHETIC_RENDERER_H
#define QF_TESTS_COMPOSER_SOURCES_SYNTHETIC_RENDERER_H

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sources/preview_renderer.h"

namespace qf_test {

struct synthetic_document {
    int pages = 2;
    int order = preview_order_cache;   // order of the delivered lines
    bool cmyk = true;                  // the lower right part of each page holds CMYK pixels
    int open_result = 0;               // what open_doc answers
    int fail_page = -1, fail_line = -1;          // get_scanline gives none there
    int progress_page = -1, progress_line = -1;  // progress is told there
    int rgb_count = 0, cmyk_count = 0, grey_count = 0;  // object counts of every page
    // Called when the cache makes a renderer, before anything else (may block).
    std::function<void()> on_make;

    std::atomic<int> made{0};
    std::mutex lock;
    std::vector<int> resolutions;      // of every opened document, in order
    std::vector<std::string> documents;
};

// The cache's factory for a synthetic_document given as context.
preview_renderer *make_synthetic(void *document);

// The pixel (x, y) of page p of a synthetic page of width w and height h rendered at dpi, in
// the cache's order.
void synthetic_pixel(const synthetic_document &doc, int page, int x, int y, int w, int h, int dpi,
                     unsigned char out[4]);

// The whole page in the cache's order, rows top to bottom.
std::vector<unsigned char> synthetic_page(const synthetic_document &doc, int page, int w, int h, int dpi);

// The box reduction of a page by f: each pixel the rounded mean of its block, the block ending
// at the first pixel whose kind (fourth byte 0 or not) differs from the pixels before it.
std::vector<unsigned char> reduced_page(const std::vector<unsigned char> &page, int w, int h, int f);

} // namespace qf_test

#endif
