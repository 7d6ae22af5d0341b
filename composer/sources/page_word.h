// page_word: the int32 that names a delivered page, its index within its source OR-ed with
// the source's flag, and its decoding into source and index.
#ifndef QF_SOURCES_PAGE_WORD_H
#define QF_SOURCES_PAGE_WORD_H

#include <cstdint>

// The sources of the composer's source set, by their place in it, and their page-word flags.
constexpr int page_source_printjob = 0;
constexpr int page_source_images = 1;
constexpr int page_source_pdf = 2;
constexpr int page_source_count = 3;
constexpr int32_t page_flag_images = 0x8000;
constexpr int32_t page_flag_pdf = 0x10000;

struct page_word_parts {
    int source;     // 0 to 3; 3 names no source
    int32_t index;  // the page's index within its source
};

// Splits a page word into its source and index.
page_word_parts decode_page_word(int32_t word);

// The source that a page word names, or -1 when it names none (the word is logged with the
// receiver's name and must be dropped).
int page_word_source(int32_t word, const char *receiver);

#endif
