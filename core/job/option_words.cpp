// Splitting a print-command option text into words, quotes kept together, and keeping the
// "name=value" ones.
#include "job/option_words.h"

std::string option_assignments(const char *text)
{
    std::string out, word;
    char quote = 0;
    bool assignment = false;
    for (const char *c = text ? text : "";; c++) {
        if (*c == 0 || (!quote && (*c == ' ' || *c == '\t' || *c == '\n'))) {
            if (assignment)
                out += word + ' ';
            word.clear();
            assignment = false;
            if (*c == 0)
                return out;
            continue;
        }
        if (quote) {
            if (*c == quote)
                quote = 0;
        } else if (*c == '\'' || *c == '"') {
            quote = *c;
        } else if (*c == '=') {
            assignment = true;
        }
        word += *c;
    }
}
