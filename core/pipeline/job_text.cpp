// Job texts in printer data: titles and user names reduced to what each format can carry.
#include "pipeline/job_text.h"

// True for a byte the format cannot carry.
static bool refused(unsigned char c, job_text_format format)
{
    if (c < 0x20 || c == 0x7F)
        return true;
    return format == job_text_quoted && c == '"';
}

char *job_text_clean(char *out, size_t size, const char *text, job_text_format format)
{
    if (size == 0)
        return out;
    size_t n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : "");
         *p && n + 1 < size; p++)
        out[n++] = refused(*p, format) ? ' ' : char(*p);
    // A cut inside a UTF-8 sequence drops the sequence's first bytes.
    if (text && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        while (n > 0 && (static_cast<unsigned char>(out[n - 1]) & 0xC0) == 0x80)
            n--;
        if (n > 0 && static_cast<unsigned char>(out[n - 1]) >= 0xC0)
            n--;
    }
    out[n] = 0;
    return out;
}
