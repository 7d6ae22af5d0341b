// The Epson stream decoder of the tests: every byte must belong to a known command.
#include "epson_decoder.h"

#include <cstdio>
#include <utility>

namespace qf_test {

namespace {

// Walks a printer byte stream from front to back and records what each command does, stopping at
// the first byte that fits no known command. run() looks at the next byte or two and hands longer
// commands to helpers, which leave p just after what they consumed. Paper and head state (y, x,
// x_unit, colour) carries over from command to command and is copied into each raster block.
// decode_epson() returns whatever was gathered up to a failure, so a caller must look at error
// first.
uint32_t le16(const std::string &s, size_t p)
{
    return (uint8_t)s[p] | (uint32_t)(uint8_t)s[p + 1] << 8;
}

// Low half first: bytes 78 56 34 12 give 0x12345678. The caller must have checked that four bytes
// are there.
uint32_t le32(const std::string &s, size_t p)
{
    return le16(s, p) | le16(s, p + 2) << 16;
}

// The dsnd header fields are big-endian, unlike the lengths of the commands around them: bytes 03
// 84 give 900.
uint32_t be16(const std::string &s, size_t p)
{
    return (uint32_t)(uint8_t)s[p] << 8 | (uint8_t)s[p + 1];
}

struct decoder {
    // Held by reference, so the string must outlive the decoder.
    const std::string &b;
    size_t p = 0;
    epson_stream out;
    int64_t y = 0;
    int64_t x = 0;
    int x_unit = 0;
    int colour = 0;
    bool started = false;
    std::map<int, std::string> page_rgb;   // ESC/P-R lines of the page being read

    explicit decoder(const std::string &bytes) : b(bytes) {}

    // Returns false so that a caller can leave with "return fail(...)". The offset is that of the
    // cursor, which may already stand after the command at fault, as in paren().
    bool fail(const char *what)
    {
        char t[96];
        std::snprintf(t, sizeof t, "%s at byte %zu", what, p);
        out.error = t;
        return false;
    }
    bool need(size_t n) { return p + n <= b.size(); }

    bool remote_block()
    {
        std::vector<std::string> cmds;
        while (true) {
            if (!need(4))
                return fail("remote block not closed");
            // The end mark must be tested first: ESC 0 0 0 would otherwise read as a command with
            // a length of zero, and the loop would run on into the raster commands.
            if (b[p] == 0x1B && b[p + 1] == 0 && b[p + 2] == 0 && b[p + 3] == 0) {
                p += 4;
                break;
            }
            uint32_t n = le16(b, p + 2);
            if (!need(4 + n))
                return fail("remote command past the end");
            // The two length bytes are dropped, so an entry is the two-letter name followed
            // directly by its parameters.
            cmds.push_back(b.substr(p, 2) + b.substr(p + 4, n));
            p += 4 + n;
        }
        out.remote.push_back(std::move(cmds));
        return true;
    }

    bool raster_i()
    {
        // ESC i colour compression bits width(16) rows(16)
        if (!need(7))
            return fail("short ESC i");
        epson_block k;
        k.colour = (uint8_t)b[p];
        int comp = (uint8_t)b[p + 1];
        k.bits = (uint8_t)b[p + 2];
        k.width = (int)le16(b, p + 3);
        k.rows = (int)le16(b, p + 5);
        p += 7;
        return rows(k, comp);
    }

    bool raster_dot()
    {
        // ESC . compression v h rows dots(16)
        if (!need(6))
            return fail("short ESC .");
        epson_block k;
        k.colour = colour;
        int comp = (uint8_t)b[p];
        k.rows = (uint8_t)b[p + 3];
        // The width is sent in dots and rounded up to whole bytes: 300 dots make 307 / 8 = 38
        // bytes.
        k.width = (int)(le16(b, p + 4) + 7) / 8;
        k.bits = 1;
        p += 6;
        return rows(k, comp);
    }

    // Reads the block's rows from p, so the caller must have moved p past the header. Compression
    // 1 means PackBits and any other value raw bytes. The block is stored only when all its rows
    // were read.
    bool rows(epson_block &k, int comp)
    {
        k.y = y;
        k.x = x;
        k.x_unit = x_unit;
        // Pages ended so far, so blocks of the first page get 0.
        k.page = out.pages;
        for (int r = 0; r < k.rows; r++) {
            std::string row;
            if (comp == 1) {
                if (!epson_unpack(b, p, k.width, row))
                    return fail("PackBits row past the end");
            } else {
                if (!need((size_t)k.width))
                    return fail("raw row past the end");
                row = b.substr(p, (size_t)k.width);
                p += (size_t)k.width;
            }
            k.data.push_back(std::move(row));
        }
        out.blocks.push_back(std::move(k));
        return true;
    }

    bool paren()
    {
        if (!need(4))
            return fail("short ESC (");
        uint8_t letter = (uint8_t)b[p + 1];
        uint32_t n = le16(b, p + 2);
        if (!need(4 + n))
            return fail("ESC ( past the end");
        std::string d = b.substr(p + 4, n);
        // The cursor moves on before the parameters are looked at, because remote_block() starts
        // reading right after this command.
        p += 4 + n;
        if (letter == 'R') {
            // The first parameter byte is skipped in the comparison. The size test keeps substr(1)
            // from throwing on empty parameters.
            if (d.size() >= 1 && d.substr(1) == "REMOTE1")
                return remote_block();
            if (d.size() >= 1 && d.substr(1) == "ESCPR") {
                out.escpr = true;
                out.commands.push_back({letter, d});
                return true;
            }
            return fail("unknown ESC ( R");
        }
        // Letters listed here but not handled below are only recorded.
        static const std::string known = "GUKieCcSDmv$\\rsg";
        if (known.find((char)letter) == std::string::npos)
            return fail("unknown ESC ( command");
        out.commands.push_back({letter, d});
        // Feeds are read as unsigned and added up, so y only grows until a form feed or ESC @ sets
        // it back to zero.
        if (letter == 'v' && (n == 2 || n == 4)) {
            int64_t f = n == 2 ? le16(d, 0) : le32(d, 0);
            out.feeds.push_back(f);
            y += f;
        } else if (letter == '$' && n == 4) {
            x = le32(d, 0);
        } else if (letter == '\\' && n == 4) {
            x_unit = (int)le16(d, 0);
            x = le16(d, 2);
        } else if (letter == 'r' && n == 2) {
            colour = (int)((uint8_t)d[0] << 8 | (uint8_t)d[1]);
        }
        return true;
    }

    // The header takes ten bytes: ESC, the class letter, a little-endian length of four bytes and
    // the name. The length counts only the data after the name.
    bool escpr_cmd()
    {
        if (!need(10))
            return fail("short ESC/P-R command");
        escpr_command c;
        c.letter = (uint8_t)b[p + 1];
        uint32_t n = le32(b, p + 2);
        c.name = b.substr(p + 6, 4);
        if (!need(10 + n))
            return fail("ESC/P-R command past the end");
        c.data = b.substr(p + 10, n);
        p += 10 + n;
        if (c.name == "dsnd") {
            if (n < 7)
                return fail("short dsnd");
            int px = (int)be16(c.data, 0), line = (int)be16(c.data, 2);
            int comp = (uint8_t)c.data[4];
            uint32_t len = be16(c.data, 5);
            // The seven header bytes and the pixel data must fill the command exactly: 900 data
            // bytes need n = 907.
            if (len + 7 != n)
                return fail("dsnd length");
            std::string d = c.data.substr(7), rgb;
            if (comp == 0) {
                rgb = d;
            } else {
                // Groups count whole pixels of three bytes here, so epson_unpack() cannot be used.
                // Header 2 copies 9 bytes, and header -128 is a run of 129 pixels, not a filler.
                size_t q = 0;
                while (q < d.size()) {
                    int8_t h = (int8_t)d[q++];
                    if (h >= 0) {
                        size_t l = 3 * ((size_t)h + 1);
                        if (q + l > d.size())
                            return fail("dsnd literal past the end");
                        rgb += d.substr(q, l);
                        q += l;
                    } else {
                        if (q + 3 > d.size())
                            return fail("dsnd run past the end");
                        for (int r = 0; r < 1 - h; r++)
                            rgb += d.substr(q, 3);
                        q += 3;
                    }
                }
            }
            for (std::string *row : {&out.rgb[line], &page_rgb[line]}) {
                // A line may start right of x 0 or come in pieces. With px 10 on an empty row, 30
                // zero bytes are put in front and the data follows.
                if (row->size() < (size_t)px * 3)
                    row->resize((size_t)px * 3, '\0');
                row->replace((size_t)px * 3, rgb.size(), rgb);
            }
            c.data = c.data.substr(0, 7);
        } else if (c.name == "endp") {
            out.pages++;
            out.rgb_pages.push_back(std::move(page_rgb));
            // A moved-from map has no guaranteed content, so it is emptied before the next page.
            page_rgb.clear();
        }
        out.escpr_commands.push_back(std::move(c));
        return true;
    }

    bool run()
    {
        while (p < b.size()) {
            uint8_t c = (uint8_t)b[p];
            // Zero bytes count as preamble only until the first other byte; after that they are an
            // error.
            if (c == 0x00 && !started) {
                out.zero_preamble++;
                p++;
                continue;
            }
            started = true;
            if (c == 0x0D) {
                x = 0;
                p++;
                continue;
            }
            if (c == 0x0C) {
                out.form_feeds++;
                out.pages++;
                y = 0;
                p++;
                continue;
            }
            if (c != 0x1B || !need(2))
                return fail("byte outside a command");
            uint8_t e = (uint8_t)b[p + 1];
            if (e == '@') {
                out.resets++;
                y = 0;
                p += 2;
            } else if (e == 0x01) {
                p += 2;
                // Takes lines for as long as they begin with @EJL and stores them without the
                // newline.
                while (need(4) && b.compare(p, 4, "@EJL") == 0) {
                    size_t nl = b.find('\n', p);
                    if (nl == std::string::npos)
                        return fail("EJL line not ended");
                    out.ejl.push_back(b.substr(p, nl - p));
                    p = nl + 1;
                }
            } else if (e == '(') {
                // Only ESC is skipped: paren() expects the cursor on the bracket and the letter
                // after it.
                p += 1;
                if (!paren())
                    return false;
            } else if (e == 'U' && need(3)) {
                p += 3;
            } else if (e == 'r' && need(3)) {
                colour = (uint8_t)b[p + 2];
                p += 3;
            } else if (e == '\\' && need(4)) {
                x = le16(b, p + 2);
                x_unit = 0;
                p += 4;
            } else if (e == 'i') {
                p += 2;
                if (!raster_i())
                    return false;
            } else if (e == '.') {
                p += 2;
                if (!raster_dot())
                    return false;
            } else if (out.escpr && (e == 'q' || e == 'm' || e == 'u' || e == 'j' || e == 'p' ||
                                     e == 'd')) {
                // The cursor stays on ESC, since escpr_cmd() counts its ten header bytes from
                // there.
                if (!escpr_cmd())
                    return false;
            } else {
                return fail("unknown ESC command");
            }
        }
        return true;
    }
};

} // namespace

bool epson_unpack(const std::string &in, size_t &pos, int bytes, std::string &out)
{
    out.clear();
    out.reserve((size_t)(bytes > 0 ? bytes : 0));
    while ((int)out.size() < bytes) {
        if (pos >= in.size())
            return false;
        // Header 2 copies the next 3 bytes, -4 repeats the next byte 5 times, and -128 is passed
        // over without output.
        int8_t h = (int8_t)in[pos++];
        if (h >= 0) {
            size_t n = (size_t)h + 1;
            if (pos + n > in.size())
                return false;
            out.append(in, pos, n);
            pos += n;
        } else if (h != -128) {
            if (pos >= in.size())
                return false;
            out.append((size_t)(1 - h), in[pos++]);
        }
    }
    // A group that crosses the end of the row fails: with 3 of 4 bytes done, a run of 2 gives 5.
    return (int)out.size() == bytes;
}

epson_stream decode_epson(const std::string &bytes)
{
    decoder d(bytes);
    // The result can be dropped because each failing path has put its text in out.error.
    d.run();
    return std::move(d.out);
}

} // namespace qf_test
