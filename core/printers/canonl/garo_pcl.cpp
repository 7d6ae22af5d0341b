// Canon large-format generations other than 2: the page as a PCL-style raster stream (raster
// configuration, run-length or delta-row planes, owed blank rows) in SendData blocks.
#include "printers/canonl/garo_class.h"

#include <cstdio>
#include <cstring>

#include "system/os_class.h"

// Hands the gathered bytes to send_data as one block and empties the buffer, even after an error.
// more must be true for every block but the last of the page.
int garo_class::pcl_send_buffer(bool more)
{
    int rc = send_data(compressed, compressed_len, more);
    compressed_len = 0;
    return rc;
}

// Appends formatted text to the compressed buffer.
static void append(uint8_t *buf, int32_t *len, int32_t size, const char *text, int n)
{
    if (*len + n <= size) {
        memcpy(buf + *len, text, (size_t)n);
        *len += n;
    }
}

int garo_class::pcl_page_start()
{
    const garo_info &g = info;
    // cfg has two bytes plus a pair per colour, each pair ending in the bits per colour: 8, 10 or
    // 18 bytes for 3, 4 or 8 colours. The $v command announces n, so a change to a table must
    // change n too.
    const uint8_t B = g.bits_per_colour;
    uint8_t cfg[18];
    int n;
    if (g.colours == 8) {
        const uint8_t c8[18] = {4, 8, 5, B, 6, B, 7, B, 8, B, 11, B, 12, B, 13, B, 14, B};
        memcpy(cfg, c8, 18);
        n = 18;
    } else if (g.colours == 4) {
        const uint8_t c4[10] = {3, 4, 5, B, 6, B, 7, B, 8, B};
        memcpy(cfg, c4, 10);
        n = 10;
    } else {
        const uint8_t c3[8] = {2, 3, 2, B, 3, B, 4, B};
        memcpy(cfg, c3, 8);
        n = 8;
    }
    char text[128];
    compressed_len = 0;
    // The literal is split before E because E is a hexadecimal digit and would otherwise be read
    // as part of the \x1b escape.
    int t = snprintf(text, sizeof text, "\x1b%%-12345X\x1b%%0A\x1b" "E\x1b$v%dW", n);
    append(compressed, &compressed_len, compressed_size, text, t);
    append(compressed, &compressed_len, compressed_size, (const char *)cfg, n);
    t = snprintf(text, sizeof text, "\x1b*t%dR\x1b*p%dx%dY\x1b*r1A", g.resolution, 0, 0);
    append(compressed, &compressed_len, compressed_size, text, t);
    return pcl_send_buffer(true);
}

// Turns the owed blank rows into one skip command; 250 rows cost seven bytes. The skip breaks the
// tie between the next line and the last coded one, so the seed rows are declared invalid.
int garo_class::pcl_flush_blank_rows()
{
    if (blank_rows <= 0)
        return QF_OK;
    char text[32];
    int t = snprintf(text, sizeof text, "\x1b*b%dY", blank_rows);
    if (compressed_len + t > compressed_size) {
        int rc = pcl_send_buffer(true);
        if (rc != QF_OK)
            return rc;
    }
    append(compressed, &compressed_len, compressed_size, text, t);
    blank_rows = 0;
    seed_valid = 0;
    return QF_OK;
}

int garo_class::pcl_print_line(const channelline *ch, int count)
{
    const garo_info &g = info;
    lines_done++;
    // Blank rows are merely counted: 2500 in a row go out as skips of 1000, 1000 and 500, the last
    // one before the next inked line or at the page end.
    if (!ch) {
        blank_rows++;
        return blank_rows >= 1000 ? pcl_flush_blank_rows() : QF_OK;
    }
    int rc = pcl_flush_blank_rows();
    if (rc != QF_OK)
        return rc;
    const int w = g.raster_width;
    const bool twelve = g.bits_per_colour == 12;
    // A width of 5 at 12 bits takes (15 + 1) / 2 = 8 bytes. The last pixel then has no partner,
    // and the test before o[2] keeps a ninth byte out.
    const int plane_len = twelve ? (w * 3 + 1) / 2 : w;
    const int plane_cap = plane_stride();
    int run_total = 0, delta_total = 0;
    int run_len[8] = {}, delta_len[8] = {};
    for (int c = 0; c < g.colours; c++) {
        uint8_t *plane = line_buffer;
        const uint8_t *d = c < count ? ch[c].data : nullptr;
        const int len = c < count ? (int)ch[c].len : 0;
        if (twelve) {
            // Two 12-bit values in three bytes, inverted; the rest is white (4095).
            for (int x = 0; x < w; x += 2) {
                int v[2];
                for (int k = 0; k < 2; k++) {
                    int px = x + k;
                    uint16_t s = 0;
                    bool have = d && 2 * px + 1 < len;
                    if (have)
                        memcpy(&s, d + 2 * px, 2);
                    // A sample of 65535 gives 4095 - 4095 = 0, and 0 gives 4095. The pair 0xABC,
                    // 0x123 is then packed as AB C1 23.
                    v[k] = have ? 4095 - s / 16 : 4095;
                }
                uint8_t *o = plane + (x / 2) * 3;
                o[0] = (uint8_t)(v[0] >> 4);
                o[1] = (uint8_t)(((v[0] & 15) << 4) | (v[1] >> 8));
                if ((x / 2) * 3 + 2 < plane_len)
                    o[2] = (uint8_t)(v[1] & 0xFF);
            }
        } else {
            const bool ink = g.cmyk;
            int n = d ? (len < w ? len : w) : 0;
            for (int x = 0; x < n; x++)
                plane[x] = ink ? d[x] : (uint8_t)~d[x];
            memset(plane + n, ink ? 0 : 0xFF, (size_t)(w - n));
        }
        uint8_t *seed = plane_seed + (size_t)c * plane_cap;
        run_len[c] = byterun1compress(plane_len, plane, byterun_buffer + (size_t)c * plane_cap);
        delta_len[c] = deltarow_compress(seed_valid, plane_len, seed, plane,
                                         delta_buffer + (size_t)c * plane_cap);
        run_total += run_len[c];
        delta_total += delta_len[c];
    }
    // Set after the loop, not inside it: the planes of one line must be coded under the same seed
    // state.
    seed_valid = 1;
    // One method covers the whole line, so the totals over its planes are compared; a tie goes to
    // run-length.
    const int method = delta_total < run_total ? 3 : 2;
    char text[32];
    if (compressed_len + (method == 3 ? delta_total : run_total) + 32 * g.colours + 16 >
        compressed_size) {
        if ((rc = pcl_send_buffer(true)) != QF_OK)
            return rc;
    }
    if (method != pcl_method) {
        int t = snprintf(text, sizeof text, "\x1b*b%dM", method);
        append(compressed, &compressed_len, compressed_size, text, t);
        pcl_method = method;
    }
    // V closes each plane except the last, and W ends the row: three colours give V, V, W.
    for (int c = 0; c < g.colours; c++) {
        int n = method == 3 ? delta_len[c] : run_len[c];
        const uint8_t *data = (method == 3 ? delta_buffer : byterun_buffer) + (size_t)c * plane_cap;
        int t = snprintf(text, sizeof text, "\x1b*b%d%c", n, c + 1 == g.colours ? 'W' : 'V');
        append(compressed, &compressed_len, compressed_size, text, t);
        append(compressed, &compressed_len, compressed_size, (const char *)data, n);
    }
    return QF_OK;
}

// Owed rows come first, then whatever data remains, then the closing commands in a block of their
// own, the one sent with more false.
int garo_class::pcl_page_end()
{
    int rc = pcl_flush_blank_rows();
    if (rc == QF_OK && compressed_len > 0)
        rc = pcl_send_buffer(true);
    if (rc != QF_OK)
        return rc;
    static const char tail[] = "\x1b*rC\x1b$E\x1b%-12345X";
    append(compressed, &compressed_len, compressed_size, tail, (int)sizeof tail - 1);
    return pcl_send_buffer(false);
}
