// PostScript streams of the tests read back: the document cut out of its PJL job and
// rendered by Ghostscript into a binary PNM.
#ifndef QF_TESTS_PRINTERS_POSTSCRIPT_RENDER_H
#define QF_TESTS_PRINTERS_POSTSCRIPT_RENDER_H

#include <cstddef>
#include <string>

#include "common/test_env.h"

namespace qf_test {

// The PostScript document inside a PJL job, from "%!PS" to "%%EOF" and a line end ("" when
// either is missing).
std::string postscript_document(const std::string &job);

// Ghostscript's rendering of a document with the given device ("ppmraw", "pgmraw", ...) and
// resolution, of the listed pages when page_list is given: the PNM bytes, empty on failure.
std::string render_postscript(env *e, const std::string &document, const char *device,
                              int dpi, const char *page_list = nullptr);

// The header of a binary PNM (comment lines skipped) or PAM: the offset of its pixels, or 0.
size_t pnm_header(const std::string &img, int *w, int *h);

} // namespace qf_test

#endif
