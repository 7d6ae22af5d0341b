// A PCL test decoder written from the format's published facts.
#include "printers/pcl_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qf_test {

namespace {

// Count extension bytes: each adds, a byte below 255 ends.
bool read_ext(const uint8_t *in, size_t n, size_t &i, int &count)
{
    // Adds to the value the caller already holds: an offset of 31 followed by bytes 255 and 10
    // becomes 296. A field that is exactly at its limit still needs a zero byte, and input that
    // ends before a closing byte fails.
    for (;;) {
        if (i >= n)
            return false;
        uint8_t b = in[i++];
        count += b;
        if (b < 255)
            return true;
    }
}

uint32_t get_px(const std::vector<uint8_t> &row, size_t pos, int bytes)
{
    // The position counts pixels, and the first byte becomes the highest. Nothing is checked here,
    // so callers must keep the position inside the row.
    uint32_t v = 0;
    for (int k = 0; k < bytes; k++)
        v = v << 8 | row[pos * bytes + k];
    return v;
}

void put_px(std::vector<uint8_t> &row, size_t pos, int bytes, uint32_t v)
{
    // Writes the highest byte first, the same order get_px reads, so a pixel copied between rows
    // keeps its bytes.
    for (int k = bytes - 1; k >= 0; k--)
        row[pos * bytes + (bytes - 1 - k)] = uint8_t(v >> (8 * k));
}

int sext5(int v)
{
    // Five bits as a signed number: 0x0F is 15, 0x10 is -16 and 0x1F is -1.
    return v & 0x10 ? v - 32 : v;
}

// Methods 10 (deltas, white cache) and 15 (whole pixels, no cache at first).
bool decode_replacement(const uint8_t *in, size_t n, int bytes, bool m10,
                        std::vector<uint8_t> &seed)
{
    size_t width = seed.size() / bytes;
    // Starting from a copy leaves skipped pixels as they were in the row above, while seed itself
    // stays unchanged for the deltas and for the upper right neighbour.
    std::vector<uint8_t> out = seed;
    // The lowest bit is clear because pixels decoded by method 10 have an even blue value.
    uint32_t cache = m10 ? 0xFFFFFE : 0;
    bool cache_valid = m10;
    size_t pos = 0, i = 0;
    // Reads one pixel for the current position and moves the input on, but not the position. The
    // caller must advance it after storing, since a delta is taken against the seed pixel at that
    // place.
    auto new_pixel = [&](uint32_t &v) -> bool {
        // The literal loops below have no width check of their own and depend on this one.
        if (pos >= width)
            return false;
        if (!m10) {
            if (i + bytes > n)
                return false;
            v = 0;
            for (int k = 0; k < bytes; k++)
                v = v << 8 | in[i++];
            return true;
        }
        if (i >= n)
            return false;
        uint32_t s = get_px(seed, pos, 3);
        // A set top bit marks a two-byte delta, a clear one a three-byte pixel.
        if (in[i] & 0x80) {
            if (i + 2 > n)
                return false;
            int d = in[i] << 8 | in[i + 1];
            i += 2;
            // Three signed five-bit steps, blue in units of two: bytes 84 01 (hex) add 1 to red, 0
            // to green and 2 to blue.
            int r = int(s >> 16 & 0xFF) + sext5(d >> 10 & 0x1F);
            int g = int(s >> 8 & 0xFF) + sext5(d >> 5 & 0x1F);
            int b = int(s & 0xFE) + 2 * sext5(d & 0x1F);
            // A sum outside a byte fails the row instead of wrapping into a plausible colour.
            if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
                return false;
            v = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
            return true;
        }
        if (i + 3 > n)
            return false;
        // With the top bit clear 23 bits remain, and the shift drops the lowest blue bit: 7F FF FF
        // becomes FFFFFE.
        v = (uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2]) << 1;
        i += 3;
        return true;
    };
    while (i < n) {
        // From the top: one bit for a run, two for the source, two for pixels to skip, three for
        // the count. 0xAB skips one pixel and then repeats the left neighbour five times.
        uint8_t c = in[i++];
        bool run = c & 0x80;
        int src = c >> 5 & 3;
        int seeds = c >> 3 & 3;
        int cnt = c & 7;
        if (seeds == 3 && !read_ext(in, n, i, seeds))
            return false;
        pos += size_t(seeds);
        if (pos >= width)
            return pos == width && i == n;
        uint32_t first = 0;
        if (src == 0) {
            if (!new_pixel(first))
                return false;
            // The cache takes the first pixel of a command with source 0; the literal pixels that
            // follow it leave the cache alone.
            cache = first;
            cache_valid = true;
        } else if (src == 1) {
            if (pos == 0)
                return false;
            // The left neighbour comes from the row being built, so it may be a pixel this command
            // string has just written; the upper right one below comes from the seed.
            first = get_px(out, pos - 1, bytes);
        } else if (src == 2) {
            if (pos + 1 >= width)
                return false;
            first = get_px(seed, pos + 1, bytes);
        } else {
            // This can fail for method 15 alone, when the cache is asked for before a new pixel
            // has filled it.
            if (!cache_valid)
                return false;
            first = cache;
        }
        if (run) {
            // Counts 0 to 6 mean 2 to 8 pixels. Count 7 means 9 plus the extension, so bytes 255
            // and 4 give 268.
            int count = cnt + 2;
            if (cnt == 7 && !read_ext(in, n, i, count))
                return false;
            if (pos + count > width)
                return false;
            for (int k = 0; k < count; k++)
                put_px(out, pos++, bytes, first);
            continue;
        }
        // A literal holds its first pixel plus the count, so a count of 0 is a single pixel.
        put_px(out, pos++, bytes, first);
        int more = cnt < 7 ? cnt : 7;
        for (int k = 0; k < more; k++) {
            uint32_t v;
            if (!new_pixel(v))
                return false;
            put_px(out, pos++, bytes, v);
        }
        if (cnt == 7) {
            // Here the extension bytes are mixed with the data: a byte gives the number of pixels
            // right behind it, and 255 promises another such byte after them. A first byte of 2
            // makes 1 + 7 + 2 = 10 pixels.
            for (;;) {
                if (i >= n)
                    return false;
                int b = in[i++];
                for (int k = 0; k < b; k++) {
                    uint32_t v;
                    if (!new_pixel(v))
                        return false;
                    put_px(out, pos++, bytes, v);
                }
                if (b < 255)
                    break;
            }
        }
    }
    seed = out;
    return true;
}

} // namespace

bool decode_method10(const uint8_t *in, size_t n, std::vector<uint8_t> &seed)
{
    // The seed goes in as the row above and comes out as the decoded row; its size sets the width,
    // at three bytes a pixel.
    return decode_replacement(in, n, 3, true, seed);
}

bool decode_method15(const uint8_t *in, size_t n, int bytes, std::vector<uint8_t> &seed)
{
    return decode_replacement(in, n, bytes, false, seed);
}

bool decode_packbits(const uint8_t *in, size_t n, std::string &out)
{
    out.clear();
    size_t i = 0;
    while (i < n) {
        // Read as signed: 0 to 127 copies one byte more than its value, and -1 to -127 repeats the
        // next byte, so 0xFE (-2) repeats it three times. -128 is passed over without data.
        int8_t c = int8_t(in[i++]);
        if (c >= 0) {
            if (i + size_t(c) + 1 > n)
                return false;
            out.append(reinterpret_cast<const char *>(in + i), size_t(c) + 1);
            i += size_t(c) + 1;
        } else if (c != -128) {
            if (i >= n)
                return false;
            out.append(size_t(1 - c), char(in[i++]));
        }
    }
    return true;
}

bool decode_deltarow(const uint8_t *in, size_t n, std::vector<uint8_t> &seed)
{
    size_t i = 0, pos = 0;
    while (i < n) {
        uint8_t c = in[i++];
        // The top three bits give 1 to 8 replacement bytes, the low five the distance from the end
        // of the previous replacement: 0x45 skips 5 bytes and replaces 3.
        int count = (c >> 5) + 1;
        int offset = c & 31;
        if (offset == 31 && !read_ext(in, n, i, offset))
            return false;
        pos += size_t(offset);
        if (i + size_t(count) > n)
            return false;
        // A row of unknown width grows with its replacements.
        if (pos + size_t(count) > seed.size())
            seed.resize(pos + size_t(count), 0);
        std::memcpy(seed.data() + pos, in + i, size_t(count));
        i += size_t(count);
        pos += size_t(count);
    }
    return true;
}

pcl_stream decode_pcl(const std::string &text, int pixel_bytes, int method)
{
    // The walk goes escape by escape. The method and the seed row live across commands, and page
    // points at the open page or is null. Pages are added just while it is null, so growing the
    // vector cannot leave it dangling.
    pcl_stream s;
    const uint8_t *d = reinterpret_cast<const uint8_t *>(text.data());
    size_t n = text.size(), i = 0;
    std::vector<uint8_t> seed;
    std::vector<std::string> row;
    std::vector<char> marks;
    pcl_page *page = nullptr;
    auto fail = [&](const std::string &why) {
        // Keeps the first error, which also stops the outer loop; later ones would be its
        // consequences.
        if (s.error.empty())
            s.error = why + " at byte " + std::to_string(i);
    };
    auto reset_seed = [&]() {
        if (!page)
            return;
        // The size follows the method in force at this call: whole pixels for 10 and 15, one byte
        // per pixel of width for the others. Choosing another method later does not resize the
        // seed.
        size_t bytes = size_t(page->width) * size_t(method >= 10 ? pixel_bytes : 1);
        uint8_t fill = method == 10 || (method == 15 && pixel_bytes != 4) ? 0xFF : 0x00;
        seed.assign(bytes, fill);
    };
    bool hpgl = false;
    while (i < n && s.error.empty()) {
        if (text.compare(i, 9, "\x1b%-12345X") == 0) {
            s.uels++;
            i += 9;
            // PJL lines up to the language switch, or to the next escape.
            while (i < n && text.compare(i, 4, "@PJL") == 0) {
                size_t e = text.find('\n', i);
                if (e == std::string::npos) {
                    fail("PJL line without end");
                    break;
                }
                s.pjl.push_back(text.substr(i, e - i));
                i = e + 1;
                if (s.pjl.back().compare(0, 20, "@PJL ENTER LANGUAGE") == 0)
                    break;
            }
            continue;
        }
        if (d[i] != 0x1b) {
            i++;  // zero bytes before the job, form feeds, HP-GL/2 text
            continue;
        }
        if (i + 1 >= n) {
            fail("escape at the end");
            break;
        }
        uint8_t c1 = d[i + 1];
        if (c1 == 'E') {
            s.commands.push_back("E");
            i += 2;
            continue;
        }
        if (c1 == '%') {
            size_t j = i + 2;
            while (j < n && (d[j] == '-' || (d[j] >= '0' && d[j] <= '9')))
                j++;
            if (j >= n) {
                fail("short % command");
                break;
            }
            // The stored text includes the percent sign and the closing letter but not the escape.
            s.commands.push_back(text.substr(i + 1, j - i));
            hpgl = d[j] == 'B';
            i = j + 1;
            continue;
        }
        if (c1 < 0x21 || c1 > 0x2F || i + 2 >= n) {
            fail("unknown escape");
            break;
        }
        uint8_t group = d[i + 2];
        size_t j = i + 3;
        std::string cmd(1, char(c1));
        cmd += char(group);
        // One prefix may carry several value and letter pairs. A lowercase letter continues and
        // one from 0x40 to 0x5E ends: in *b3m5W the m sets method 3 and the W takes five data
        // bytes.
        for (;;) {
            size_t v0 = j;
            while (j < n && (d[j] == '+' || d[j] == '-' || d[j] == '.' ||
                             (d[j] >= '0' && d[j] <= '9')))
                j++;
            if (j >= n) {
                fail("escape without terminator");
                break;
            }
            std::string value = text.substr(v0, j - v0);
            char param = char(d[j++]);
            bool last = param >= 0x40 && param <= 0x5E;
            char upper = last ? param : char(param - 32);
            cmd += value;
            cmd += param;
            long v = std::strtol(value.c_str(), nullptr, 10);
            // These letters are followed by as many raw bytes as their value says. They must be
            // stepped over here, or an escape byte within them would be read as a command.
            bool data = upper == 'W' || (upper == 'V' && c1 == '*' && group == 'b');
            std::string payload;
            if (data) {
                if (v < 0 || j + size_t(v) > n) {
                    fail("data past the end");
                    break;
                }
                payload = text.substr(j, size_t(v));
                j += size_t(v);
            }
            if (c1 == '*' && group == 'b') {
                if (upper == 'M') {
                    method = int(v);
                } else if (upper == 'Y') {
                    // Skipped lines are stored as empty rows, so a row's index stays its vertical
                    // position.
                    if (page)
                        for (long k = 0; k < v; k++) {
                            page->rows.push_back({});
                            page->terminators.push_back("");
                        }
                    reset_seed();
                } else if (data) {
                    std::string plane;
                    const uint8_t *p = reinterpret_cast<const uint8_t *>(payload.data());
                    bool ok = true;
                    // No data means a repeat for method 3; for the other methods it gives an empty
                    // plane and resets the seed.
                    if (payload.empty() && method == 3) {
                        plane.assign(seed.begin(), seed.end());  // a repeat of the seed row
                    } else if (payload.empty()) {
                        reset_seed();
                    } else if (method == 2) {
                        ok = decode_packbits(p, payload.size(), plane);
                    } else if (method == 0) {
                        plane = payload;
                    } else if (method == 3) {
                        ok = decode_deltarow(p, payload.size(), seed);
                        plane.assign(seed.begin(), seed.end());
                    } else if (method == 10 || method == 15) {
                        ok = method == 10 ? decode_method10(p, payload.size(), seed)
                                          : decode_method15(p, payload.size(), pixel_bytes, seed);
                        plane.assign(seed.begin(), seed.end());
                    }
                    // A plain row is the seed of a following delta row, zero-filled.
                    if (ok && (method == 0 || method == 2) && !payload.empty()) {
                        // The seed does not shrink: a plain row shorter than it leaves zeros
                        // behind its own bytes.
                        seed.assign(std::max(seed.size(), plane.size()), 0);
                        std::memcpy(seed.data(), plane.data(), plane.size());
                    }
                    if (!ok)
                        fail("row does not decode with method " + std::to_string(method));
                    row.push_back(plane);
                    marks.push_back(param);
                    // Planes gather until the ending letter closes the row: *b4v4v4W makes one row
                    // of three planes with the marks vvW.
                    if (last && page) {
                        page->rows.push_back(row);
                        page->terminators.push_back(std::string(marks.begin(), marks.end()));
                        row.clear();
                        marks.clear();
                    }
                }
            } else if (c1 == '*' && group == 'r') {
                if (upper == 'S' && page)
                    page->width = int(v);
                if (upper == 'A') {
                    if (!page) {
                        s.pages.emplace_back();
                        page = &s.pages.back();
                        page->width = 0;
                    }
                    // The width must be known by now, because the seed is sized from it.
                    reset_seed();
                }
                if ((upper == 'C' || (upper == 'B' && last)) && page) {
                    // The finished page stays in the result; the next raster command finds no open
                    // page and adds one.
                    page = nullptr;
                }
            } else if (c1 == '*' && group == 'g' && upper == 'W') {
                // A configuration can come before the raster start, so it opens the page itself,
                // and the start then uses that page.
                if (!page) {
                    s.pages.emplace_back();
                    page = &s.pages.back();
                }
                page->configs.push_back(payload);
            }
            if (last)
                break;
        }
        // A page's width comes before its raster start: keep it for the page that follows.
        if (c1 == '*' && group == 'r' && cmd.back() == 'S' && !page) {
            s.pages.emplace_back();
            page = &s.pages.back();
            // Skips the two prefix characters, so *r2400S gives 2400.
            page->width = int(std::strtol(cmd.c_str() + 2, nullptr, 10));
        }
        // The command is kept without its data bytes, so tests can compare it as plain text.
        s.commands.push_back(cmd);
        i = j;
        (void)hpgl;
    }
    return s;
}

} // namespace qf_test
