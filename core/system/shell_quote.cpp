// Shell-line building: single-quoted words for outside values and the length cap that refuses
// a line instead of cutting it.
#include "system/shell_quote.h"

#include <cstring>

#include "support/result_codes.h"

int shell_quote_append(char *line, size_t cap, const char *value)
{
    if (!line || !value)
        return QF_FAILED;
    size_t used = std::strlen(line);
    size_t need = 2; // the two enclosing quotes
    for (const char *p = value; *p; p++)
        need += (*p == '\'') ? 4 : 1;
    if (used >= cap || need >= cap - used)
        return QF_FAILED;
    char *out = line + used;
    *out++ = '\'';
    for (const char *p = value; *p; p++) {
        if (*p == '\'') {
            std::memcpy(out, "'\\''", 4);
            out += 4;
        } else {
            *out++ = *p;
        }
    }
    *out++ = '\'';
    *out = 0;
    return QF_OK;
}

int shell_text_append(char *line, size_t cap, const char *text)
{
    if (!line || !text)
        return QF_FAILED;
    size_t used = std::strlen(line);
    size_t n = std::strlen(text);
    if (used >= cap || n >= cap - used)
        return QF_FAILED;
    std::memcpy(line + used, text, n + 1);
    return QF_OK;
}
