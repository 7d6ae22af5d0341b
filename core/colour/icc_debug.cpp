// Debugging aids of the icc object that no program calls: a test profile writer, a printout
// of conversions through a profile, and a bounded inspector of a profile held in memory.
#include <cstring>
#include <new>

#include "colour/colour_space.h"
#include "colour/icc.h"
#include "support/malloc_ff.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// A bounded cursor over a profile in memory: every read past the end gives -10.
struct memory_cursor {
    // The buffer is borrowed and must outlive the cursor. inspect_memory pairs a null buffer with
    // length 0, so that no read touches data.
    const unsigned char *data;
    size_t length;

    // Gives the big-endian value at byte offset at; *v is written only on success.
    int u32(size_t at, uint32_t *v) const
    {
        // The order of the two tests matters: length - at is unsigned and would wrap for at >
        // length. With length 10, at 6 passes and at 7 fails, as only 3 bytes are left.
        if (at > length || length - at < 4)
            return QF_READ_FAILED;
        const unsigned char *p = data + at;
        *v = ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
        return QF_OK;
    }
    // Three results: 1 for a match, 0 for a mismatch, negative when fewer than four bytes are
    // left. Callers test for a negative value first, because a failed read would pass as a match
    // in a plain truth test.
    int is(size_t at, const char *sig) const
    {
        if (at > length || length - at < 4)
            return QF_READ_FAILED;
        return std::memcmp(data + at, sig, 4) == 0 ? 1 : 0;
    }
};

// Text of a "text", "desc" or "mluc" tag at offset into out.
int memory_text(const memory_cursor &c, uint32_t offset, char *out, size_t size)
{
    size_t n = 0;
    int r;
    auto put = [&](unsigned char ch) {
        // One byte is kept back for the terminator and what does not fit is dropped: with size 4,
        // "abcde" is stored as "abc".
        if (n + 1 < size)
            out[n++] = (char)ch;
    };
    if ((r = c.is(offset, "text")) < 0)
        return r;
    if (r) {
        // The characters start behind the signature and four reserved bytes and run to a zero
        // byte. The tag's size is not known here, so the end of the whole buffer is the limit.
        for (size_t at = (size_t)offset + 8;; at++) {
            if (at >= c.length)
                return QF_READ_FAILED;
            if (!c.data[at])
                break;
            put(c.data[at]);
        }
        out[n] = 0;
        return QF_OK;
    }
    if ((r = c.is(offset, "desc")) < 0)
        return r;
    if (r) {
        uint32_t count;
        if ((r = c.u32((size_t)offset + 8, &count)))
            return r;
        size_t start = (size_t)offset + 12;
        // Comparing count with the bytes left avoids the sum start + count, which a huge count
        // could make wrap.
        if (start > c.length || c.length - start < count)
            return QF_READ_FAILED;
        for (uint32_t i = 0; i < count && c.data[start + i]; i++)
            put(c.data[start + i]);
        out[n] = 0;
        return QF_OK;
    }
    if ((r = c.is(offset, "mluc")) < 0)
        return r;
    if (r) {
        // Both fields come from the first record, whatever its language. string_offset counts from
        // the start of the tag, not from the record.
        uint32_t length, string_offset;
        if ((r = c.u32((size_t)offset + 20, &length)) ||
            (r = c.u32((size_t)offset + 24, &string_offset)))
            return r;
        size_t start = (size_t)offset + string_offset;
        if (start > c.length || c.length - start < length)
            return QF_READ_FAILED;
        // The string is UTF-16 with the high byte first, and only the low byte is kept: 00 41
        // gives "A". An odd last byte is left out, so length 5 reads two units.
        for (uint32_t i = 0; i + 1 < length; i += 2) {
            unsigned char lo = c.data[start + i + 1];
            if (!lo && !c.data[start + i])
                break;
            put(lo);
        }
        out[n] = 0;
        return QF_OK;
    }
    return QF_OK;
}

void print_rgb_line(const icc &p, const char *name, double r, double g, double b)
{
    double rgb[3] = {r, g, b}, xyz[3], lab[3];
    // The Lab values are relative to the profile's own illuminant, which xyz_to_lab takes from p;
    // XYZ is scaled by 100 only for the printout.
    p.rgb_to_pcs(rgb, xyz);
    p.xyz_to_lab(xyz, lab);
    std::printf("rgb %s => %.1f %.1f %.1f (xyz %.1f %.1f %.1f)\n", name, lab[0], lab[1], lab[2],
                xyz[0] * 100, xyz[1] * 100, xyz[2] * 100);
}

}  // namespace

int icc::write_test_profile(const char *path)
{
    std::printf("PROFILE: %s\n", path ? path : "");
    std::fflush(stdout);
    // Memory from malloc_ff with the object constructed in place has to be undone by hand at the
    // end: an explicit destructor call, then std::free, never delete.
    icc *p = (icc *)malloc_ff(sizeof(icc));
    if (!p)
        return QF_NO_MEMORY;
    new (p) icc();
    // 9 x 9 x 9 grid points of three channels holding their own coordinates.
    static uint16_t grid[9 * 9 * 9 * 3];
    for (int i = 0; i < 9; i++) {
        for (int j = 0; j < 9; j++) {
            for (int k = 0; k < 9; k++) {
                // The last channel varies fastest, the order in which the interpolation walks a
                // grid. Point (1, 2, 3) starts at ((1 * 9 + 2) * 9 + 3) * 3 = 306.
                uint16_t *v = grid + ((i * 9 + j) * 9 + k) * 3;
                // Spreads 0..8 over 0..65535, so the table is an identity: i = 4 gives 32767 and i
                // = 8 gives 65535.
                v[0] = (uint16_t)(i * 65535 / 8);
                v[1] = (uint16_t)(j * 65535 / 8);
                v[2] = (uint16_t)(k * 65535 / 8);
            }
        }
    }
    static unsigned char gamut[9 * 9 * 9];
    std::memset(gamut, 255, sizeof(gamut));
    int r = p->create(path);
    if (r == QF_OK) {
        p->set_date(2026, 1, 1, 0, 0, 0);
        p->set_description("test profile");
        p->set_copyright("no copyright");
        p->set_white_point(colour_space::d50_white[0], colour_space::d50_white[1],
                           colour_space::d50_white[2]);
        r = p->write_header();
        // Six tables, three positions for each of two kinds, all from the same grid. The tests of
        // r end both loops at the first failed write.
        for (int kind = 0; kind < 2 && r == QF_OK; kind++) {
            for (int position = 0; position < 3 && r == QF_OK; position++) {
                p->set_lut_data16(3, 3, 9, grid);
                r = p->write_lut(position, kind);
            }
        }
        if (r == QF_OK) {
            p->set_lut_data(3, 1, 9, gamut);
            r = p->write_lut(0, 2);
        }
        // finish runs even after a failed write, but its result counts only if nothing failed
        // before, so the first error is the one returned.
        int f = p->finish();
        if (r == QF_OK)
            r = f;
    }
    p->close();
    p->~icc();
    std::free(p);
    return r;
}

int icc::print_file(const char *path)
{
    os_class *os = new (std::nothrow) os_class();
    support *sup = new (std::nothrow) support();
    if (!os || !sup) {
        std::fprintf(stderr, "print_file: Could not allocate classes\n");
        delete os;
        delete sup;
        return QF_NO_MEMORY;
    }
    // From here on there is no early return: each path has to reach the end, where the caller's
    // globals are put back.
    os_class *old_os = g_os;
    support *old_support = g_support;
    g_os = os;
    g_support = sup;
    int result = QF_OK;
    if (os->init() != 0) {
        std::fprintf(stderr, "print_file: Could not initialize os class\n");
        result = QF_NOT_FOUND;
    }
    os->set_fatal_enabled(1);
    os->set_error_enabled(1);
    os->set_log_enabled(1);
    // p is null either because init failed or because memory ran out; result tells the two apart
    // in the else branch below.
    icc *p = result == QF_OK ? (icc *)malloc_ff(sizeof(icc)) : nullptr;
    if (p) {
        new (p) icc();
        // One object serves all four intents in turn. An intent that does not open is reported and
        // the next one is still tried, without changing result.
        for (int intent = 0; intent < 4; intent++) {
            if (p->open(path, intent) != QF_OK) {
                std::printf("ICC file open not successful\n");
                continue;
            }
            if (p->four_channel) {
                std::printf("cmyk lookup profile intent=%d\n", intent);
                // The four bits of corner switch the four inks fully on or off: corner 5 is binary
                // 0101 and gives 1 0 1 0.
                for (int corner = 0; corner < 16; corner++) {
                    double in[4] = {(double)(corner & 1), (double)((corner >> 1) & 1),
                                    (double)((corner >> 2) & 1), (double)((corner >> 3) & 1)};
                    double xyz[3];
                    p->device_to_pcs(in, xyz);
                    std::printf("cmyk %.0f %.0f %.0f %.0f => xyz %.4f %.4f %.4f\n", in[0], in[1],
                                in[2], in[3], xyz[0], xyz[1], xyz[2]);
                }
                // Black, half of the D50 white and the D50 white itself.
                const double pcs[3][3] = {
                    {0, 0, 0}, {0.48211, 0.5, 0.412605}, {0.96422, 1.0, 0.82521}};
                for (const auto &x : pcs) {
                    double out[4];
                    p->pcs_to_device(x, out);
                    std::printf("xyz %.4f %.4f %.4f => cmyk %.3f %.3f %.3f %.3f\n", x[0], x[1],
                                x[2], out[0], out[1], out[2], out[3]);
                }
            } else {
                std::printf("rgb profile intent=%d\n", intent);
                print_rgb_line(*p, "1 0 0", 1, 0, 0);
                print_rgb_line(*p, "0 1 0", 0, 1, 0);
                print_rgb_line(*p, "0 0 1", 0, 0, 1);
                print_rgb_line(*p, "1 1 1", 1, 1, 1);
                print_rgb_line(*p, "0 0 0", 0, 0, 0);
                const double greys[4] = {0.01, 0.2, 0.5, 0.8};
                for (double g : greys) {
                    char name[64];
                    std::snprintf(name, sizeof(name), "%g %g %g", g, g, g);
                    print_rgb_line(*p, name, g, g, g);
                }
            }
            p->close();
        }
        // The object goes while g_support is still the instance its tables were allocated through;
        // the globals are switched back only afterwards, and the two helpers deleted last, so no
        // global is left pointing to a deleted object.
        p->~icc();
        std::free(p);
    } else if (result == QF_OK) {
        result = QF_NO_MEMORY;
    }
    g_os = old_os;
    g_support = old_support;
    delete sup;
    delete os;
    return result;
}

int icc::inspect_memory(const unsigned char *buffer, size_t length, int *is_cmyk,
                        char *description_out, size_t description_size)
{
    // Emptied first, so the early returns below leave a terminated text behind.
    if (description_out && description_size)
        description_out[0] = 0;
    memory_cursor c = {buffer, buffer ? length : 0};
    int rgb, cmyk, lab, xyz, acsp;
    // Header fields at fixed offsets: device colour space at 16, connection space at 20, file
    // signature at 36. Any of them beyond the end counts as a read failure, not as a wrong
    // profile.
    if ((rgb = c.is(16, "RGB ")) < 0 || (cmyk = c.is(16, "CMYK")) < 0 ||
        (lab = c.is(20, "Lab ")) < 0 || (xyz = c.is(20, "XYZ ")) < 0 ||
        (acsp = c.is(36, "acsp")) < 0)
        return QF_READ_FAILED;
    if ((!rgb && !cmyk) || (!lab && !xyz) || !acsp)
        return QF_NOT_FOUND;
    if (is_cmyk)
        *is_cmyk = cmyk;
    uint32_t count;
    int r;
    if ((r = c.u32(128, &count)))
        return r;
    for (uint32_t i = 0; i < count; i++) {
        // The tag table follows the 128-byte header and its count; each entry has 12 bytes:
        // signature, offset, size. Entry 2 lies at 156. A count larger than the buffer ends in a
        // failed read.
        size_t at = 132 + (size_t)12 * i;
        int is_desc = c.is(at, "desc");
        if (is_desc < 0)
            return QF_READ_FAILED;
        if (!is_desc)
            continue;
        uint32_t offset;
        if ((r = c.u32(at + 4, &offset)))
            return r;
        char text[1024];
        // The description is decoded even if the caller wants no text, so a truncated one is
        // reported either way.
        if ((r = memory_text(c, offset, text, sizeof(text))))
            return r;
        if (description_out && description_size)
            support::safe_strncpy(description_out, text, description_size);
        return QF_OK;
    }
    // A profile without a description tag is accepted, and the description stays empty.
    return QF_OK;
}
