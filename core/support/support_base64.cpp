// Base64 coding with the standard alphabet and '=' padding, and the percent-encoding of
// texts for URLs.
#include "support/support.h"

#include <cstring>

static const char base64_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Builds the decode table: 0 to 63 for the alphabet; every other byte (and '=') counts as 0.
void support::init_base64_decode()
{
    memset(base64_table_, 0, sizeof(base64_table_));
    for (int i = 0; i < 64; i++)
        base64_table_[(unsigned char)base64_alphabet[i]] = (unsigned char)i;
}

// Decodes groups of four characters into three bytes each. The byte count is the decoded
// length (less one for each '=' among the last two characters), cut to the buffer size;
// bytes beyond it are not written and no terminator is added.
int support::base64_decode(const char *text, int len, unsigned char *out, int *size)
{
    if (len < 0 || len % 4 != 0)
        return QF_FAILED;

    int total = len / 4 * 3;
    if (len >= 4) {
        if (text[len - 1] == '=')
            total--;
        if (text[len - 2] == '=')
            total--;
    }
    int count = total < *size ? total : *size;
    if (count < 0)
        count = 0;

    int written = 0;
    for (int g = 0; g < len && written < count; g += 4) {
        uint32_t bits = 0;
        if (text[g] != '=') {
            for (int k = 0; k < 4; k++)
                bits = (bits << 6) | base64_table_[(unsigned char)text[g + k]];
        }
        for (int k = 0; k < 3 && written < count; k++)
            out[written++] = (unsigned char)(bits >> (16 - 8 * k));
    }
    *size = count;
    return QF_OK;
}

// Encodes len bytes into base64_length(len) characters with '=' padding; the text is
// terminated when the buffer has room for it. *size becomes the text length.
int support::base64_encode(const unsigned char *data, int len, char *out, int *size)
{
    if (len < 0)
        return QF_FAILED;
    int text_len = base64_length(len);
    if (*size < text_len)
        return QF_FAILED;

    char *o = out;
    for (int i = 0; i < len; i += 3) {
        int left = len - i;
        uint32_t bits = (uint32_t)data[i] << 16;
        if (left > 1)
            bits |= (uint32_t)data[i + 1] << 8;
        if (left > 2)
            bits |= data[i + 2];
        *o++ = base64_alphabet[(bits >> 18) & 63];
        *o++ = base64_alphabet[(bits >> 12) & 63];
        *o++ = left > 1 ? base64_alphabet[(bits >> 6) & 63] : '=';
        *o++ = left > 2 ? base64_alphabet[bits & 63] : '=';
    }
    if (*size > text_len)
        *o = '\0';
    *size = text_len;
    return QF_OK;
}

// Length of the base64 text of len bytes, without terminator.
int support::base64_length(int len)
{
    return (len + 2) / 3 * 4;
}

// Copies ASCII letters and digits and writes every other byte as '%' and two lower-case
// hexadecimal digits, while more than 4 bytes of room are left. The output is terminated.
// 1 when the text was not encoded to its end or fewer than 4 bytes of room remain, else 0.
int support::url_encode(const char *text, char *out, int size)
{
    static const char hex[] = "0123456789abcdef";
    int room = size;
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
    char *o = out;

    while (room > 4 && *t) {
        unsigned char c = *t++;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            *o++ = (char)c;
            room--;
        } else {
            *o++ = '%';
            *o++ = hex[c >> 4];
            *o++ = hex[c & 15];
            room -= 3;
        }
    }
    if (size > 0)
        *o = '\0';
    return (room < 4 || *t) ? 1 : 0;
}
