// Reading the A2B and B2A tables of an ICC profile ("mft1", "mft2", "mAB ", "mBA ") and
// their curves into 16-bit tables, refusing counts and offsets the tag cannot hold.
#include <cmath>
#include <cstring>
#include <limits>

#include "colour/icc.h"
#include "colour/icc_io.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

using namespace icc_io;

namespace {

// The text is passed on as the format, so it must not contain a percent sign. Without a g_os the
// message is dropped.
void log_fatal(const char *text)
{
    if (g_os)
        g_os->printfatal(text);
}

// Logs and gives the error code in one go, so that the readers can return its result directly.
int unsupported_table()
{
    log_fatal("icc::read_lut: unsupported lookup table type");
    return QF_FAILED;
}

// An A2B table maps 3 or 4 inputs to 3 outputs, a B2A table 3 inputs to 3 or 4 outputs.
bool channels_fit(int a2b, int inputs, int outputs)
{
    // These limits keep every table within the four-element arrays used here and in the
    // evaluation.
    if (a2b)
        return (inputs == 3 || inputs == 4) && outputs == 3;
    return inputs == 3 && (outputs == 3 || outputs == 4);
}

int unsupported_channels(int inputs, int outputs)
{
    if (g_os)
        g_os->printfatal("icc::read_a2b: unsupported icc file format i=%d o=%d", inputs, outputs);
    return QF_FAILED;
}

// The ICC parametric curve of function type 0..4 with the parameters g, a, b, c, d, e, f.
double parametric(int type, const double *p, double x)
{
    double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
    // A base of 0 or less gives 0, where pow would give NaN for a negative base with a fractional
    // exponent.
    auto power = [](double base, double gamma) { return base > 0 ? std::pow(base, gamma) : 0.0; };
    // Types 1 and 2 change branch at x = -b / a. With a = 0 the base is the constant b and no such
    // point exists: minus infinity then selects the power branch for every x, plus infinity, for a
    // negative b, the other one.
    double threshold = 0;
    if (type == 1 || type == 2) {
        if (a != 0)
            threshold = -b / a;
        else
            threshold = b >= 0 ? -std::numeric_limits<double>::infinity()
                               : std::numeric_limits<double>::infinity();
    }
    switch (type) {
    case 0:
        return power(x, g);
    case 1:
        return x >= threshold ? power(a * x + b, g) : 0.0;
    case 2:
        return x >= threshold ? power(a * x + b, g) + c : c;
    // The sRGB curve has this shape, with g 2.4, a 1/1.055, b 0.055/1.055, c 1/12.92 and d
    // 0.04045: x = 0.02 gives 0.0015 on the straight part, x = 0.5 gives 0.214 on the power part.
    case 3:
        return x >= d ? power(a * x + b, g) : c * x;
    default:
        return x >= d ? power(a * x + b, g) + e : c * x + f;
    }
}

// Parameters after g that each function type carries.
const int parametric_params[5] = {0, 2, 3, 4, 6};

}  // namespace

// The size is checked in 64 bits because n * 2 below is a 32-bit product: n = 0x80000000 would
// wrap to 0 bytes.
int icc::alloc_curve(uint32_t n, uint16_t **table)
{
    // Callers have checked n against their tag, which lies inside the file.
    if ((uint64_t)n * 2 > 0xFFFFFFFFull) {
        log_fatal("icc::alloc_curve: not enough memory");
        return QF_NO_MEMORY;
    }
    *table = (uint16_t *)g_support->memalloc(n * 2, "icc::alloc_curve(table");
    if (!*table) {
        log_fatal("icc::alloc_curve: not enough memory");
        return QF_NO_MEMORY;
    }
    return QF_OK;
}

// Reads one curve at the current position, and end is the absolute end of its tag. On success the
// stream stands right behind the curve's data, which read_mab relies on to find the next one. A
// read that fails after the allocation leaves the table in *table; nothing is freed here.
int icc::read_v4_curve(FILE *f, uint32_t end, uint16_t **table, uint16_t *entries)
{
    long start = std::ftell(f);
    char type[5];
    uint32_t reserved;
    int r;
    if ((r = read_sig(f, type)) || (r = read_u32(f, &reserved)))
        return r;
    if (std::strcmp(type, "curv") == 0) {
        // The count decides the form: 0 is the identity, 1 is followed by a single gamma value,
        // more is a table of that many entries.
        uint32_t n;
        if ((r = read_u32(f, &n)))
            return r;
        uint16_t gamma_word = 0;
        if (n == 1 && (r = read_u16(f, &gamma_word)))
            return r;
        if (n > 1) {
            // Bytes left in the tag behind signature, reserved word and count: start 1000 and end
            // 1100 leave 88, room for 44 entries. A failed ftell leaves no room at all.
            uint64_t room = (start >= 0 && (uint64_t)start + 12 <= end) ? end - start - 12 : 0;
            // 65535 is the most that the 16-bit *entries can hold.
            if (n > 65535 || n > room / 2) {
                log_fatal("icc::read_v4_curve: unsupported curve type:");
                if (g_os)
                    g_os->printlog_text(type);
                return QF_FAILED;
            }
        }
        // Identity and gamma are sampled into 256 entries, so that the evaluation only ever deals
        // with tables.
        uint32_t count = n > 1 ? n : 256;
        *table = (uint16_t *)g_support->memalloc(count * 2, "icc:read_v4_curve(curv_table)");
        if (!*table)
            return QF_NO_MEMORY;
        *entries = (uint16_t)count;
        if (n > 1)
            return read_table(f, *table, n, 1);
        // Gamma is an 8.8 fixed-point number: 0x0200 is 2.0, and entry 51 then becomes 0.2 squared
        // times 65535, stored as 2621.
        double gamma = gamma_word / 256.0;
        for (int i = 0; i < 256; i++) {
            double v = n == 0 ? i / 255.0 : std::pow(i / 255.0, gamma);
            (*table)[i] = (uint16_t)(v * 65535.0);
        }
        return QF_OK;
    }
    if (std::strcmp(type, "para") == 0) {
        uint16_t function, reserved16;
        if ((r = read_u16(f, &function)) || (r = read_u16(f, &reserved16)))
            return r;
        if (function > 4) {
            log_fatal("icc::read_v4_curve: unsupported curve type:");
            if (g_os)
                g_os->printlog_text(type);
            return QF_FAILED;
        }
        // Parameters that the function type does not carry stay 0.
        double p[7] = {0, 0, 0, 0, 0, 0, 0};
        // The bound is inclusive because g comes before the counted parameters: type 3 reads five
        // numbers.
        for (int i = 0; i <= parametric_params[function]; i++) {
            if ((r = read_s15(f, &p[i])))
                return r;
        }
        *table = (uint16_t *)g_support->memalloc(256 * 2, "icc:read_v4_curve(curv_table)");
        if (!*table)
            return QF_NO_MEMORY;
        *entries = 256;
        for (int i = 0; i < 256; i++) {
            double v = parametric(function, p, i / 255.0);
            // Written as a negated comparison so that a NaN becomes 0 as well; converting it to an
            // integer would be undefined.
            if (!(v > 0))
                v = 0;
            if (v > 1)
                v = 1;
            (*table)[i] = (uint16_t)(v * 65535.0);
        }
        return QF_OK;
    }
    log_fatal("icc::read_v4_curve: unsupported curve type:");
    if (g_os)
        g_os->printlog_text(type);
    return QF_FAILED;
}

// Expects inputs, outputs, all entry counts and clut_size to be set. On failure the tables
// allocated so far stay in lut, and the rest are null only because read_mft cleared the structure
// first.
int icc::alloc_lut(icc_lut *lut)
{
    for (int i = 0; i < lut->inputs; i++) {
        lut->input_curves[i] = (uint16_t *)g_support->memalloc(
            (uint32_t)lut->input_entries[i] * 2, "icc:alloc_lut(input_table)");
        if (!lut->input_curves[i])
            goto fail;
    }
    for (int i = 0; i < lut->outputs; i++) {
        lut->output_curves[i] = (uint16_t *)g_support->memalloc(
            (uint32_t)lut->output_entries[i] * 2, "icc:alloc_lut(output_table)");
        if (!lut->output_curves[i])
            goto fail;
    }
    lut->clut = (uint16_t *)g_support->memalloc(lut->clut_size * 2, "icc:alloc_lut(lut_table)");
    if (!lut->clut)
        goto fail;
    return QF_OK;
fail:
    log_fatal("icc::alloc_lut: not enough memory for lookup tables");
    return QF_NO_MEMORY;
}

// The signature alone picks the reader. It leaves the stream four bytes into the tag, where
// read_mft continues without a seek; read_mab seeks to the tag's start again.
int icc::read_lut(FILE *f, const icc_tag &tag, int a2b, icc_lut *lut)
{
    char type[5];
    int r;
    if ((r = seek(f, tag.offset)) || (r = read_sig(f, type)))
        return r;
    if (std::strcmp(type, "mft1") == 0 || std::strcmp(type, "mft2") == 0)
        return read_mft(f, tag, type[3] == '2', a2b, lut);
    if (std::strcmp(type, "mAB ") == 0 || std::strcmp(type, "mBA ") == 0)
        return read_mab(f, tag, a2b, lut);
    return unsupported_table();
}

int icc::read_mft(FILE *f, const icc_tag &tag, int wide, int a2b, icc_lut *lut)
{
    // Clears pointers and flags, so lut must not own tables at this point: their addresses would
    // be lost.
    std::memset(lut, 0, sizeof(*lut));
    lut->kind = 0;
    uint32_t reserved;
    uint8_t inputs, outputs, grid, pad;
    int r;
    if ((r = read_u32(f, &reserved)) || (r = read_u8(f, &inputs)) || (r = read_u8(f, &outputs)) ||
        (r = read_u8(f, &grid)) || (r = read_u8(f, &pad)))
        return r;
    for (int k = 0; k < 9; k++) {
        if ((r = read_s15(f, &lut->matrix[k])))
            return r;
    }
    // "mft1" has no entry counts, its curves have 256 entries each; "mft2" stores both counts
    // behind the matrix.
    uint16_t in_entries = 256, out_entries = 256;
    if (wide && ((r = read_u16(f, &in_entries)) || (r = read_u16(f, &out_entries))))
        return r;
    if (!channels_fit(a2b, inputs, outputs))
        return unsupported_channels(inputs, outputs);
    // Fewer than two grid points or entries would leave no interval to interpolate in.
    if (grid < 2 || in_entries < 2 || in_entries > 4096 || out_entries < 2 ||
        out_entries > 4096)
        return unsupported_table();
    // Everything the header announces must fit in the tag.
    uint64_t cells = 1;
    // Computed in 64 bits: 255 grid points on four inputs already give 4228250625 cells, and the
    // outputs multiply that further.
    for (int i = 0; i < inputs; i++)
        cells *= grid;
    uint64_t values = (uint64_t)inputs * in_entries + (uint64_t)outputs * out_entries +
                      cells * outputs;
    // The header takes 48 bytes, or 52 with the two entry counts. A wide table of 3 inputs, 3
    // outputs, 256 entries and grid 9 has 768 + 768 + 2187 = 3723 values and needs 7498 bytes.
    uint64_t bytes = (wide ? 52 : 48) + values * (wide ? 2 : 1);
    if (bytes > tag.size || cells * outputs > max_clut_values)
        return unsupported_table();

    // The flags are set before any data is read, so after a failure they do not show that the
    // tables are filled.
    lut->has_input_curves = lut->has_clut = lut->has_matrix = lut->has_output_curves = 1;
    lut->inputs = inputs;
    lut->outputs = outputs;
    for (int i = 0; i < inputs; i++) {
        lut->grid_points[i] = grid;
        lut->input_entries[i] = in_entries;
    }
    for (int i = 0; i < outputs; i++)
        lut->output_entries[i] = out_entries;
    lut->clut_precision = wide ? 2 : 1;
    lut->clut_size = (uint32_t)(cells * outputs);
    if ((r = alloc_lut(lut)))
        return r;
    // The file holds input curves, grid and output curves back to back, and there is no seek in
    // between, so this order is fixed.
    for (int i = 0; i < inputs; i++) {
        if (read_table(f, lut->input_curves[i], in_entries, wide))
            return QF_READ_FAILED;
    }
    if (read_table(f, lut->clut, lut->clut_size, wide))
        return QF_READ_FAILED;
    for (int i = 0; i < outputs; i++) {
        if (read_table(f, lut->output_curves[i], out_entries, wide))
            return QF_READ_FAILED;
    }
    return QF_OK;
}

int icc::read_mab(FILE *f, const icc_tag &tag, int a2b, icc_lut *lut)
{
    std::memset(lut, 0, sizeof(*lut));
    lut->kind = 1;
    int is_mab;
    {
        char type[5];
        int r;
        if ((r = seek(f, tag.offset)) || (r = read_sig(f, type)))
            return r;
        // The signature, not a2b, later decides which curve set stands at the input.
        is_mab = std::strcmp(type, "mAB ") == 0;
    }
    uint32_t reserved;
    uint8_t inputs, outputs, pad[2];
    uint32_t off_b, off_matrix, off_m, off_clut, off_a;
    int r;
    if ((r = read_u32(f, &reserved)) || (r = read_u8(f, &inputs)) || (r = read_u8(f, &outputs)) ||
        (r = read_bytes(f, pad, 2)) || (r = read_u32(f, &off_b)) ||
        (r = read_u32(f, &off_matrix)) || (r = read_u32(f, &off_m)) ||
        (r = read_u32(f, &off_clut)) || (r = read_u32(f, &off_a)))
        return r;
    if (!channels_fit(a2b, inputs, outputs))
        return unsupported_channels(inputs, outputs);
    // Every element must start inside the tag, behind the 32-byte table header.
    const uint32_t offsets[5] = {off_b, off_matrix, off_m, off_clut, off_a};
    // Offset 0 marks an absent element and passes. The check covers only the start of an element;
    // each element's length is checked where it is read.
    for (uint32_t o : offsets) {
        if (o != 0 && (o < 32 || o >= tag.size))
            return unsupported_table();
    }
    lut->inputs = inputs;
    lut->outputs = outputs;
    uint32_t end = tag.offset + tag.size;

    // A curve set: one curve per channel, each starting on a multiple of 4 in the tag.
    auto read_set = [&](uint32_t offset, int n, uint16_t **curves, uint16_t *entries) -> int {
        uint32_t pos = tag.offset + offset;
        for (int i = 0; i < n; i++) {
            int rc;
            if ((rc = seek(f, pos)) || (rc = read_v4_curve(f, end, &curves[i], &entries[i])))
                return rc;
            long now = std::ftell(f);
            if (now < 0)
                return QF_READ_FAILED;
            // The padding is counted from the tag's start, not from the file's: a gamma curve of
            // 14 bytes at offset 32 ends at 46, and the next curve is looked for at 48.
            uint32_t used = (uint32_t)now - tag.offset;
            pos = tag.offset + ((used + 3) & ~3u);
        }
        return QF_OK;
    };
    // A curves sit on the device side and B curves on the connection side. "mAB " therefore runs
    // from A to B, and "mBA " from B to A.
    uint32_t in_offset = is_mab ? off_a : off_b;
    uint32_t out_offset = is_mab ? off_b : off_a;
    if (in_offset) {
        if ((r = read_set(in_offset, inputs, lut->input_curves, lut->input_entries)))
            return r;
        lut->has_input_curves = 1;
    }
    if (off_m) {
        // Always three curves, since the M stage works on the connection side, which has three
        // channels in both directions.
        if ((r = read_set(off_m, 3, lut->m_curves, lut->m_entries)))
            return r;
        lut->has_m_curves = 1;
    }
    if (out_offset) {
        if ((r = read_set(out_offset, outputs, lut->output_curves, lut->output_entries)))
            return r;
        lut->has_output_curves = 1;
    }
    if (off_matrix) {
        // Twelve numbers of four bytes: nine for the matrix by rows, then three offsets.
        if ((uint64_t)off_matrix + 48 > tag.size)
            return unsupported_table();
        if ((r = seek(f, tag.offset + off_matrix)))
            return r;
        for (int k = 0; k < 9; k++) {
            if ((r = read_s15(f, &lut->matrix[k])))
                return r;
        }
        for (int k = 0; k < 3; k++) {
            if ((r = read_s15(f, &lut->offset[k])))
                return r;
        }
        lut->has_matrix = 1;
    }
    if (off_clut) {
        // Sixteen bytes of grid points, one per possible input, then the precision byte and three
        // bytes of padding.
        unsigned char header[20];
        if ((r = seek(f, tag.offset + off_clut)) || (r = read_bytes(f, header, 20)))
            return r;
        // Each input can have its own number of grid points here, unlike in read_mft: 9, 9 and 17
        // points with 3 outputs make 4131 values.
        uint64_t values = outputs;
        for (int i = 0; i < inputs; i++) {
            if (header[i] < 2)
                return unsupported_table();
            lut->grid_points[i] = header[i];
            values *= header[i];
        }
        lut->clut_precision = header[16];
        int wide = lut->clut_precision == 2;
        // Checked before clut_size is set, so that the narrowing to 32 bits and the allocation
        // work on a count that the tag can really hold.
        if ((uint64_t)off_clut + 20 + values * (wide ? 2 : 1) > tag.size ||
            values > max_clut_values)
            return unsupported_table();
        lut->clut_size = (uint32_t)values;
        lut->clut = (uint16_t *)g_support->memalloc(lut->clut_size * 2,
                                                    "icc:alloc_lut(lut_table)");
        if (!lut->clut) {
            log_fatal("icc::alloc_lut: not enough memory for lookup tables");
            return QF_NO_MEMORY;
        }
        if (read_table(f, lut->clut, values, wide))
            return QF_READ_FAILED;
        // Set only once the data is in, as with the curve sets and the matrix above. A stage whose
        // flag stays 0 is skipped in the evaluation.
        lut->has_clut = 1;
    }
    return QF_OK;
}
