// A decoder of Canon inkjet streams for the tests, written from the format.
#include "printers/canon_decoder.h"

#include <cstring>

namespace qf_test {

// Reads control bytes from pos: below 0x80, c + 1 literal bytes follow; above it, the next byte is
// repeated 257 - c times, so 0xFE 0x55 gives three 0x55. pos is left after the last byte used,
// which lets a caller unpack consecutive rows from one string. On false, out keeps what was
// expanded so far.
bool unpack_bits(const std::string &in, size_t &pos, std::string &out, bool stop_at_0x80)
{
    while (pos < in.size()) {
        uint8_t c = (uint8_t)in[pos];
        if (c == 0x80) {
            pos++;
            if (stop_at_0x80)
                return true;
            // Without a row terminator to look for, 0x80 is a no-op and produces nothing.
            continue;
        }
        pos++;
        if (c < 0x80) {
            size_t n = c + 1u;
            if (pos + n > in.size())
                return false;
            out.append(in, pos, n);
            pos += n;
        } else {
            if (pos >= in.size())
                return false;
            out.append(257 - c, in[pos]);
            pos++;
        }
    }
    // Running out of input is a normal end only when no terminator was asked for; otherwise the
    // row is incomplete.
    return !stop_at_0x80;
}

// Treats each byte as a five-digit base 3 number, most significant digit first, and writes each
// digit as two bits. Byte 5 has the digits 0 0 0 1 2 and becomes 0000000110. Ten bits per byte
// rarely fit whole bytes, so surplus bits are dropped at out_bytes and missing ones stay 0.
std::string unpack_five(const std::string &packed, int out_bytes)
{
    std::string bits;
    for (unsigned char b : packed) {
        int v = b, digits[5];
        for (int k = 4; k >= 0; k--) {
            digits[k] = v % 3;
            v /= 3;
        }
        for (int d : digits) {
            bits.push_back((d >> 1) & 1 ? '1' : '0');
            bits.push_back(d & 1 ? '1' : '0');
        }
    }
    std::string out((size_t)out_bytes, '\0');
    for (int i = 0; i < out_bytes * 8 && i < (int)bits.size(); i++)
        if (bits[i] == '1')
            out[i >> 3] = (char)(out[i >> 3] | (0x80 >> (i & 7)));
    return out;
}

// Builds the decoding table by running the forward formula over every triple, then looks each
// packed byte up in it. With six levels, the triple 4, 1, 5 gives 2 + 3 + 9 + 32 + 0 + 128 = 174,
// so byte 174 decodes to 4, 1, 5.
std::string unpack_three(const std::string &packed, int out_bytes, bool six_levels)
{
    // Byte code -> the three values that give it (values 0 to 4, or 0 to 5).
    int inverse[256][3];
    bool known[256] = {};
    int top = six_levels ? 5 : 4;
    for (int f = 0; f <= top; f++)
        for (int m = 0; m <= top; m++)
            for (int l = 0; l <= top; l++) {
                int v;
                if (six_levels)
                    v = (l % 3) + 3 * (m % 3) + 9 * (f % 3) + 32 * (l / 3) + 64 * (m / 3) +
                        128 * (f / 3);
                else if (m < 4)
                    v = f * 32 + m * 8 + l;
                else if (f < 4)
                    v = 192 + f * 8 + l;
                else
                    v = 160 + l;
                if (!known[v]) {
                    known[v] = true;
                    inverse[v][0] = f;
                    inverse[v][1] = m;
                    inverse[v][2] = l;
                }
            }
    // The packed line starts at the second 4-bit value of the original line.
    std::vector<int> values;
    values.push_back(0);
    // A byte that no triple produces becomes three 0xF values, which lie outside both level ranges
    // and so stand out in a comparison.
    for (unsigned char b : packed)
        for (int k = 0; k < 3; k++)
            values.push_back(known[b] ? inverse[b][k] : 0xF);
    std::string out((size_t)out_bytes, '\0');
    // Even values go to the high half of a byte and odd ones to the low half; the leading 0 thus
    // fills the high half of the first byte.
    for (int i = 0; i < 2 * out_bytes && i < (int)values.size(); i++)
        out[i >> 1] = (char)(out[i >> 1] | (i & 1 ? values[i] : values[i] << 4));
    return out;
}

// Walks the stream once, keeping the current row y, the package height and the head order as state
// that later raster commands depend on. The first error stops the walk, and the result still holds
// everything decoded before it.
canon_stream decode_canon(const std::string &s, bool zero_byte_rows)
{
    canon_stream r;
    size_t p = 0;
    while (p < s.size() && s[p] == 0)
        p++;
    r.zero_preamble = (int)p;
    int y = 0, package = 1;
    bool multi = false;
    std::vector<uint8_t> letters;
    size_t package_head = 0;
    // Sets the error itself, so callers only have to leave the loop, and must not overwrite a
    // message already there.
    auto need = [&](size_t n) {
        if (p + n > s.size()) {
            r.error = "stream ends inside a command at " + std::to_string(p);
            return false;
        }
        return true;
    };
    while (p < s.size() && r.error.empty()) {
        uint8_t c = (uint8_t)s[p];
        if (c == 0x0C) {
            r.form_feeds++;
            p++;
            continue;
        }
        if (c == 0x0D) {
            p++;
            continue;
        }
        if (c == '<') {
            size_t end = s.find("</cmd>", p);
            if (end == std::string::npos) {
                r.error = "unterminated XML document";
                break;
            }
            r.xml_documents.push_back(s.substr(p, end + 6 - p));
            p = end + 6;
            continue;
        }
        if (c != 0x1B || !need(2)) {
            if (r.error.empty())
                r.error = "unexpected byte " + std::to_string(c) + " at " + std::to_string(p);
            break;
        }
        uint8_t k = (uint8_t)s[p + 1];
        if (k == '@') {
            r.esc_at++;
            p += 2;
            continue;
        }
        if (k == '[') {
            if (!need(7))
                break;
            int len = (uint8_t)s[p + 3] | ((uint8_t)s[p + 4] << 8);
            std::string data = s.substr(p + 5, len);
            p += 5 + len;
            // The second data byte selects the meaning: 0x1F switches to plain BJL text, which has
            // no length and must be searched for its end.
            if (data.size() == 2 && (uint8_t)data[1] == 0x1F) {
                size_t end = s.find("BJLEND\n", p);
                if (end == std::string::npos) {
                    r.error = "unterminated BJL block";
                    break;
                }
                std::string block = s.substr(p, end + 7 - p);
                if (block.compare(0, 9, "BJLSTART\n") != 0) {
                    r.error = "BJL block without BJLSTART";
                    break;
                }
                r.bjl_blocks.push_back(block.substr(9));
                p = end + 7;
            } else if (data.size() == 2 && (uint8_t)data[1] == 0x0F) {
                r.resets++;
            }
            continue;
        }
        if (k != '(' || !need(5)) {
            if (r.error.empty())
                r.error = "unknown escape at " + std::to_string(p);
            break;
        }
        uint8_t letter = (uint8_t)s[p + 2];
        size_t len;
        size_t data_at;
        // This command has a four-byte length, so its data starts two bytes later than that of the
        // others. Both lengths are low byte first.
        if (letter == 'N') {
            if (!need(8))
                break;
            len = (uint8_t)s[p + 3] | ((uint8_t)s[p + 4] << 8) | ((uint8_t)s[p + 5] << 16) |
                  ((size_t)(uint8_t)s[p + 6] << 24);
            data_at = p + 7;
        } else {
            len = (uint8_t)s[p + 3] | ((uint8_t)s[p + 4] << 8);
            data_at = p + 5;
        }
        if (data_at + len > s.size()) {
            r.error = "command data past the end";
            break;
        }
        std::string data = s.substr(data_at, len);
        p = data_at + len;
        r.commands.push_back({letter, data});
        switch (letter) {
        case 'b':
            if (data.size() == 1 && data[0] == 1) {
                r.pages++;
                // Rows restart at 0 on each page, so r.rows can be overwritten by a later page,
                // while page_rows keeps the pages apart.
                r.page_rows.emplace_back();
                y = 0;
                multi = false;
                package = 1;
                letters.clear();
            }
            break;
        case 'I': multi = data.size() == 1 && data[0] != 0; break;
        case 'J': package = data.empty() ? 1 : (uint8_t)data[0]; break;
        case 'L':
            letters.assign(data.begin(), data.end());
            r.letters = letters;
            package_head = 0;
            break;
        case 'e':
            // The distance is high byte first, unlike the lengths. In multi-raster mode it counts
            // packages: a 3 with packages of 8 rows moves 24 rows down.
            if (data.size() == 2)
                y += (((uint8_t)data[0] << 8) | (uint8_t)data[1]) * (multi ? package : 1);
            break;
        case 'A': {
            if (data.empty()) {
                r.error = "empty ESC ( A";
                break;
            }
            size_t q = 1;
            std::string row;
            std::string packed = data.substr(1);
            q = 0;
            if (!unpack_bits(packed, q, row, false)) {
                r.error = "bad PackBits row";
                break;
            }
            // y stays put here, so several heads can print on the same row; an 'e' command moves
            // on.
            r.rows[(uint8_t)data[0]][y] = row;
            if (!r.page_rows.empty())
                r.page_rows.back()[(uint8_t)data[0]][y] = row;
            break;
        }
        case 'F':
        case 'N': {
            if (letters.empty()) {
                r.error = "package without ESC ( L";
                break;
            }
            std::string rows = letter == 'N' ? data.substr(1) : data;
            if (letter == 'N' && (data.empty() || data[0] != 'F')) {
                r.error = "ESC ( N without F";
                break;
            }
            // Packages carry no head letter; their position in the cycle of the last 'L' command
            // tells whose rows they hold.
            uint8_t head = letters[package_head % letters.size()];
            size_t q = 0;
            for (int row = 0; row < package && r.error.empty(); row++) {
                if (zero_byte_rows) {
                    if (q >= rows.size() || rows[q] != 0) {
                        r.error = "missing zero byte before a package row";
                        break;
                    }
                    q++;
                }
                std::string out;
                if (!unpack_bits(rows, q, out, true)) {
                    r.error = "bad package row";
                    break;
                }
                // A row holding just its terminator is blank and gets no map entry, but still
                // takes up its row number.
                if (!out.empty()) {
                    r.rows[head][y + row] = out;
                    if (!r.page_rows.empty())
                        r.page_rows.back()[head][y + row] = out;
                }
            }
            // Leftover bytes mean the package height or a row boundary was misread.
            if (q != rows.size() && r.error.empty())
                r.error = "package length does not match its rows";
            package_head++;
            // The paper position advances only after every head has had its package: with four
            // letters and 8 rows, y grows by 8 after the fourth.
            if (package_head % letters.size() == 0)
                y += package;
            break;
        }
        default:
            break;
        }
    }
    return r;
}

} // namespace qf_test
