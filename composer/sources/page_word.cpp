// page_word: decoding of the page word that page callbacks and reader threads pass around;
// a word naming no source is reported rather than used as an index into the source set.
#include "sources/page_word.h"

#include <cstdio>

#include "system/os_class.h"

page_word_parts decode_page_word(int32_t word) {
    page_word_parts parts;
    if (word & (page_flag_images | page_flag_pdf)) {
        parts.source = (word >> 15) & 3;
        parts.index = word & 0x7FFF;
    } else {
        parts.source = page_source_printjob;
        parts.index = word;
    }
    return parts;
}

int page_word_source(int32_t word, const char *receiver) {
    page_word_parts parts = decode_page_word(word);
    if (parts.source < 0 || parts.source >= page_source_count) {
        if (g_os) {
            char line[160];
            snprintf(line, sizeof line, "%s: page word 0x%x names no page source - dropped",
                     receiver ? receiver : "page_word_source", (unsigned)word);
            g_os->printlog_text(line);
        }
        return -1;
    }
    return parts.source;
}
