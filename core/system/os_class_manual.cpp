// The manual and the help browser: the topic-to-page table of the manual and the browser line
// that opens a page, run through the shell in the background with the location quoted.
#include "system/os_class.h"

#include <cstdio>
#include <cstring>

#include "support/support.h"
#include "system/shell_quote.h"

namespace {

// Page of a topic in the English and in the German manual; rows searched in this order.
struct manual_topic {
    int topic;
    int english_page;
    int german_page;
};

const manual_topic manual_topics[] = {
    {0, 2, 2},    {1, 4, 4},    {2, 5, 5},    {3, 8, 8},    {4, 14, 14},  {5, 15, 15},
    {6, 16, 16},  {7, 17, 17},  {8, 21, 21},  {9, 38, 39},  {10, 40, 41}, {11, 40, 41},
    {12, 43, 45}, {13, 52, 55}, {14, 50, 53}, {15, 1, 1},   {17, 57, 60}, {18, 23, 23},
    {19, 26, 27}, {20, 26, 27}, {21, 33, 34}, {22, 34, 35}, {23, 30, 31}, {24, 58, 61},
    {26, 66, 69}, {25, 84, 87}, {27, 77, 80}, {28, 79, 82},
};

const char english_manual[] = "Quillforge_Manual.pdf";
const char german_manual[] = "Quillforge_Handbuch.pdf";

// Longest browser line, terminator included.
const size_t manual_line_size = 360;

} // namespace

void os_class::open_manual_page(int topic)
{
    const manual_topic *row = nullptr;
    for (const manual_topic &t : manual_topics)
        if (t.topic == topic) {
            row = &t;
            break;
        }
    if (!row)
        return;

    set_browser(get_help_browser());
    bool german = support::stricmp(language_, "de") == 0;
    const char *manual = german ? german_manual : english_manual;
    int page = german ? row->german_page : row->english_page;

    char location[2 * QF_PATH_MAX + 64];
    if (config_path_given_)
        std::snprintf(location, sizeof(location), "./%s?page=%d#page=%d", manual, page, page);
    else
        std::snprintf(location, sizeof(location), "file://%s/%s?page=%d#page=%d", doc_dir_,
                      manual, page, page);
    char line[manual_line_size] = "";
    if (shell_text_append(line, sizeof(line), browser_) != QF_OK ||
        shell_text_append(line, sizeof(line), " ") != QF_OK ||
        shell_quote_append(line, sizeof(line), location) != QF_OK) {
        printerror("os::open_manual_page: browser command line too long");
        return;
    }
    printlog_text(line);
    run_detached(line);
}

int os_class::open_help_url(const char *url)
{
    if (!url)
        return QF_FAILED;
    char line[QF_SHELL_LINE_MAX] = "";
    if (shell_text_append(line, sizeof(line), get_help_browser()) != QF_OK ||
        shell_text_append(line, sizeof(line), " ") != QF_OK ||
        shell_quote_append(line, sizeof(line), url) != QF_OK) {
        printerror("os::open_help_url: browser command line too long");
        return QF_FAILED;
    }
    printlog_text(line);
    return run_detached(line);
}
