// report_markup: escaping of user texts and the line breaks of labels in the XHTML colour
// accuracy report.
#include "calibration/report_markup.h"

#include <locale.h>
#include <strings.h>

#include <cctype>
#include <cstdio>

#include <cstring>

namespace {

// Appends one piece to out as far as it fits; at counts the full length.
void append(const char *piece, size_t length, char *out, size_t size, size_t *at)
{
    if (*at + 1 < size) {
        const size_t room = size - 1 - *at;
        memcpy(out + *at, piece, length < room ? length : room);
    }
    *at += length;
}

void terminate(char *out, size_t size, size_t at)
{
    if (size > 0)
        out[at < size ? at : size - 1] = '\0';
}

const struct {
    char c;
    const char *reference;
} escapes[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}};

// The length of the character or entity reference at p ("&name;", "&#123;", "&#x1F;"), 0 when
// the "&" there starts none.
size_t reference_length(const char *p)
{
    size_t n = 1;
    if (p[n] == '#') {
        n++;
        const bool hex = p[n] == 'x' || p[n] == 'X';
        if (hex)
            n++;
        const size_t digits = n;
        while (hex ? isxdigit((unsigned char)p[n]) : isdigit((unsigned char)p[n]))
            n++;
        if (n == digits)
            return 0;
    } else {
        if (!isalpha((unsigned char)p[n]) && p[n] != '_')
            return 0;
        while (isalnum((unsigned char)p[n]) || p[n] == '_' || p[n] == '-' || p[n] == '.')
            n++;
    }
    return p[n] == ';' ? n + 1 : 0;
}

} // namespace

namespace report_markup {

size_t escape_text(const char *text, char *out, size_t size)
{
    size_t at = 0;
    for (const char *p = text ? text : ""; *p; p++) {
        const char *reference = nullptr;
        for (const auto &e : escapes)
            if (*p == e.c)
                reference = e.reference;
        if (reference)
            append(reference, strlen(reference), out, size, &at);
        else
            append(p, 1, out, size, &at);
    }
    terminate(out, size, at);
    return at;
}

size_t label_markup(const char *label, char *out, size_t size)
{
    static const char br[] = "<br>";
    static const char empty_br[] = "<br />";
    size_t at = 0;
    for (const char *p = label ? label : ""; *p;) {
        if (strncasecmp(p, br, sizeof br - 1) == 0) {
            append(empty_br, sizeof empty_br - 1, out, size, &at);
            p += sizeof br - 1;
        } else if (*p == '&' && reference_length(p) == 0) {
            // A translated label may hold a bare "&": it becomes a reference of its own.
            append("&amp;", 5, out, size, &at);
            p++;
        } else {
            append(p++, 1, out, size, &at);
        }
    }
    terminate(out, size, at);
    return at;
}

void decimal_text(double value, char *out)
{
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
    const locale_t previous = c_locale ? uselocale(c_locale) : (locale_t)0;
    snprintf(out, 32, "%3.1f", value);
    if (c_locale)
        uselocale(previous);
}

} // namespace report_markup
