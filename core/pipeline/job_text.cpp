// Job texts in printer data: titles and user names reduced to what each format can carry.
#include "pipeline/job_text.h"

#include <cstring>

// True for a byte the format cannot carry.
static bool refused(unsigned char c, job_text_format format)
{
    if (c < 0x20 || c == 0x7F)
        return true;
    return format == job_text_quoted && c == '"';
}

// The character a format writes for c.
static char clean_char(unsigned char c, job_text_format format)
{
    // A double quote is swapped here because refused() lets it pass for PJL.
    if (format == job_text_pjl && c == '"')
        return '\'';
    return refused(c, format) ? ' ' : char(c);
}

char *job_text_clean(char *out, size_t size, const char *text, job_text_format format)
{
    if (size == 0)
        return out;
    size_t n = 0;
    // One input byte gives one output byte, so n counts both, and text[n] below is the first byte
    // left out. The last place of out stays free for the terminator.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : "");
         *p && n + 1 < size; p++)
        out[n++] = clean_char(*p, format);
    // A cut inside a UTF-8 sequence drops the sequence's first bytes.
    if (text && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        // With size 4 and the bytes 61 E2 82 AC, the copy stops before AC: this loop drops 82, the
        // next test drops the lead byte E2, and "a" is left.
        while (n > 0 && (static_cast<unsigned char>(out[n - 1]) & 0xC0) == 0x80)
            n--;
        if (n > 0 && static_cast<unsigned char>(out[n - 1]) >= 0xC0)
            n--;
    }
    out[n] = 0;
    return out;
}

// Length of the UTF-8 character at s (1 to 4), 0 when the bytes are no valid character.
static int utf8_length(const unsigned char *s)
{
    unsigned c = s[0];
    int n;
    unsigned cp;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A terminator is no continuation byte, so a sequence cut short by the end of the text is
    // refused without reading past it.
    for (int i = 1; i < n; i++) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Refuses overlong forms such as E0 80 80, surrogates, values above 0x10FFFF, and FFFE and
    // FFFF, which XML 1.0 does not allow.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
        return 0;
    return n;
}

char *job_text_xml_cdata(char *out, size_t size, const char *text)
{
    // The first "]]" stays as text, "]]>" closes the section, and the ">" becomes the first
    // character of a new one.
    static const char split[] = "]]]]><![CDATA[>";
    size_t o = 0;
    if (size == 0)
        return out;
    const unsigned char *s = (const unsigned char *)(text ? text : "");
    while (*s) {
        const char *piece;
        char one[5];
        size_t take, len;
        if (s[0] == ']' && s[1] == ']' && s[2] == '>') {
            piece = split;
            len = sizeof split - 1;
            take = 3;
        } else if (s[0] < 0x20 || s[0] == 0x7F) {
            one[0] = ' ';
            piece = one;
            len = take = 1;
        } else if ((take = (size_t)utf8_length(s)) == 0) {
            // Only one byte is taken, so reading resumes at the next byte and a good character
            // after a bad one survives: E2 41 gives "?A".
            one[0] = '?';
            piece = one;
            len = take = 1;
        } else {
            memcpy(one, s, take);
            piece = one;
            len = take;
        }
        // Stops at the first piece that does not fit instead of trying shorter ones, so the result
        // is a prefix without gaps.
        if (o + len >= size)
            break;
        memcpy(out + o, piece, len);
        o += len;
        s += take;
    }
    out[o] = 0;
    return out;
}

char *job_text_ps_string(char *out, size_t size, const char *text)
{
    if (size == 0)
        return out;
    size_t n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : ""); *p;
         p++) {
        char piece[5];
        size_t len;
        if (*p == '(' || *p == ')' || *p == '\\') {
            piece[0] = '\\';
            piece[1] = char(*p);
            len = 2;
        } else if (*p < 0x20 || *p > 0x7E) {
            // Three digits are written even for small values, so a digit that follows in the text
            // cannot join the escape. Byte C3 becomes \303.
            piece[0] = '\\';
            piece[1] = char('0' + (*p >> 6));
            piece[2] = char('0' + ((*p >> 3) & 7));
            piece[3] = char('0' + (*p & 7));
            len = 4;
        } else {
            piece[0] = char(*p);
            len = 1;
        }
        if (n + len + 1 > size)
            break;
        for (size_t i = 0; i < len; i++)
            out[n++] = piece[i];
    }
    out[n] = 0;
    return out;
}
