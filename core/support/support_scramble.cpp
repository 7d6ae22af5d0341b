// The value scrambler: stored passwords and similar values are written as "$&" and two
// characters per byte of a keyed, chained record, so that they are not readable at a glance.
//
// The scrambled record holds 4 random bytes, the 4-byte checksum of the text (most
// significant byte first) and the text. Two keyed byte transforms run over it, the first
// from the front and the second from the back; each feeds the bytes it has taken in into its
// keystream. Undoing them, a change anywhere in the scrambled form therefore garbles every
// byte behind it in the first pass and every byte before it in the second, so the checksum
// no longer matches. This is obfuscation with a configurable key, not encryption.
#include "support/support.h"

#include <cstdlib>
#include <cstring>

#include "system/os_class.h"

// The 16 characters of the scrambled form, one per half-byte.
static const char scramble_alphabet[] = "bKr4TnWq7LcYs2Mf";

// The built-in key: the default of the QF_SCRAMBLEKEY setting, so that values stored with it
// stay readable.
static const char builtin_scramble_key[] = "5a1f3c9e7b2d4068e1c7a95f3b0d8246";

// Bytes ahead of the text in the scrambled record: random bytes and checksum.
static const size_t scramble_head = 8;

static uint32_t load_be32(const unsigned char *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// Folds one record byte into a transform's state.
static uint32_t scramble_mix(uint32_t state, unsigned char byte, unsigned char key)
{
    state = (state ^ byte) * 0x01000193u;
    state ^= state >> 15;
    return state + key;
}

// Keystream byte of a transform at one position.
static unsigned char scramble_stream(uint32_t state, unsigned char key)
{
    return (unsigned char)((state >> 24) ^ key);
}

// First transform, front to back: each byte is XORed with the keystream. decode selects the
// inverse; in both directions the state takes in the byte before the transform.
static void scramble_forward(unsigned char *rec, size_t m, const unsigned char *key, int decode)
{
    uint32_t state = load_be32(key) ^ 0x9E3779B9u;
    for (size_t i = 0; i < m; i++) {
        unsigned char ks = scramble_stream(state, key[i & 15]);
        unsigned char plain = decode ? (unsigned char)(rec[i] ^ ks) : rec[i];
        rec[i] = (unsigned char)(rec[i] ^ ks);
        state = scramble_mix(state, plain, key[(i + 5) & 15]);
    }
}

// Second transform, back to front: the keystream is added to each byte (modulo 256).
static void scramble_backward(unsigned char *rec, size_t m, const unsigned char *key, int decode)
{
    uint32_t state = load_be32(key + 12) ^ 0x7F4A7C15u;
    for (size_t i = m; i-- > 0;) {
        unsigned char ks = scramble_stream(state, key[(i * 7 + 3) & 15]);
        unsigned char plain;
        if (decode) {
            plain = (unsigned char)(rec[i] - ks);
            rec[i] = plain;
        } else {
            plain = rec[i];
            rec[i] = (unsigned char)(rec[i] + ks);
        }
        state = scramble_mix(state, plain, key[(i + 11) & 15]);
    }
}

int support::hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Value 0 to 15 of a character of the scrambled form, or -1 for any other character.
static int scramble_digit(char c)
{
    const char *p = c ? strchr(scramble_alphabet, c) : nullptr;
    return p ? (int)(p - scramble_alphabet) : -1;
}

// The built-in scrambler key as 32 hexadecimal digits.
const char *support::default_scramble_key()
{
    return builtin_scramble_key;
}

// Takes a key of exactly 32 hexadecimal digits; anything else leaves the key as it was.
int support::set_scramble_key(const char *hex)
{
    if (!hex || strlen(hex) != 2 * sizeof(scramble_key_))
        return QF_FAILED;
    unsigned char key[sizeof(scramble_key_)];
    for (size_t i = 0; i < sizeof(key); i++) {
        int hi = hex_value(hex[2 * i]);
        int lo = hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return QF_FAILED;
        key[i] = (unsigned char)(hi << 4 | lo);
    }
    memcpy(scramble_key_, key, sizeof(key));
    return QF_OK;
}

// Writes the key as 32 lower-case hexadecimal digits and a terminator.
void support::get_scramble_key(char *buf) const
{
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < sizeof(scramble_key_); i++) {
        buf[2 * i] = hex[scramble_key_[i] >> 4];
        buf[2 * i + 1] = hex[scramble_key_[i] & 15];
    }
    buf[2 * sizeof(scramble_key_)] = '\0';
}

// Releases the previous result and builds the scrambled form of text in a new block of
// 2n + 19 bytes. The record is assembled in the tail of that block and written out as
// characters from the front; each pair lands before the record bytes still to be read, and
// the plain text is overwritten completely. nullptr when no memory is left.
const char *support::cryptstring(const char *text)
{
    if (scramble_result_) {
        memfree(scramble_result_);
        scramble_result_ = nullptr;
    }
    size_t n = strlen(text);
    if (n > (0xFFFFFFFFu - 19) / 2)
        return nullptr;
    size_t total = 2 * n + 19;
    char *out = static_cast<char *>(memalloc((uint32_t)total, "support::cryptstring"));
    if (!out)
        return nullptr;
    scramble_result_ = out;

    size_t m = n + scramble_head;
    unsigned char *rec = reinterpret_cast<unsigned char *>(out) + (total - m);
    for (int i = 0; i < 4; i++)
        rec[i] = (unsigned char)(rand() & 0xFF);
    uint32_t crc = compute_crc(text, n);
    for (int i = 0; i < 4; i++)
        rec[4 + i] = (unsigned char)(crc >> (24 - 8 * i));
    memcpy(rec + scramble_head, text, n);

    scramble_forward(rec, m, scramble_key_, 0);
    scramble_backward(rec, m, scramble_key_, 0);

    out[0] = '$';
    out[1] = '&';
    for (size_t i = 0; i < m; i++) {
        unsigned char b = rec[i];
        out[2 + 2 * i] = scramble_alphabet[b >> 4];
        out[3 + 2 * i] = scramble_alphabet[b & 15];
    }
    out[2 + 2 * m] = '\0';
    return out;
}

// Restores a scrambled text in place. A text without the "$&" marker is left alone (1).
// A damaged one (too short, a foreign character, a checksum that does not match) is logged
// without its contents, emptied and gives 1. The value itself is never logged.
int support::uncryptstring(char *text)
{
    if (!text || text[0] != '$' || text[1] != '&')
        return 1;

    size_t len = strlen(text);
    long n = (long)(len / 2) - 9;
    if (n <= 0) {
        memset(text, 0, len);
        if (g_os)
            g_os->printlog("support::uncryptstring: wrong length");
        return 1;
    }

    // Each pair of characters becomes one byte at the front of the same buffer: byte i is
    // written at i, behind every pair still to be read (from 2 + 2i on).
    size_t m = (size_t)n + scramble_head;
    unsigned char *rec = reinterpret_cast<unsigned char *>(text);
    int bad = 0;
    for (size_t i = 0; i < m; i++) {
        int hi = scramble_digit(text[2 + 2 * i]);
        int lo = scramble_digit(text[3 + 2 * i]);
        if (hi < 0 || lo < 0) {
            bad = 1;
            break;
        }
        rec[i] = (unsigned char)(hi << 4 | lo);
    }

    if (!bad) {
        scramble_backward(rec, m, scramble_key_, 1);
        scramble_forward(rec, m, scramble_key_, 1);
        uint32_t crc = load_be32(rec + 4);
        if (crc == compute_crc(rec + scramble_head, (size_t)n)) {
            memmove(text, rec + scramble_head, (size_t)n);
            memset(text + n, 0, len - (size_t)n);
            return 0;
        }
    }
    memset(text, 0, len);
    if (g_os)
        g_os->printlog("support::uncryptstring: wrong crc");
    return 1;
}
