// Reading an ICC profile into the icc object: header, tag directory, texts, the private tag,
// the intent's table pair or the matrix and tone curves of a matrix profile.
#include "colour/icc.h"

#include <cstring>

#include "colour/colour_space.h"
#include "colour/icc_io.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "support/support_matrix.h"
#include "system/os_class.h"

using namespace icc_io;

namespace {

// Signatures of the directory slots, in slot order.
const char *const slot_signatures[icc::TAG_COUNT] = {
    "wtpt", "A2B0", "B2A0", "A2B1", "B2A1", "A2B2", "B2A2", "rXYZ",
    "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC", "desc", "cprt", "morv",
};

// The A2B and B2A slots of each intent 0..3.
const int intent_slots[4][2] = {
    {icc::TAG_A2B0, icc::TAG_B2A0},
    {icc::TAG_A2B1, icc::TAG_B2A1},
    {icc::TAG_A2B2, icc::TAG_B2A2},
    {icc::TAG_A2B1, icc::TAG_B2A1},
};

// Our own message texts, which hold no conversions.
void log_fatal(const char *text)
{
    if (g_os)
        g_os->printfatal(text);
}

// A zero offset or size means the slot is absent. This rests on the constructor and close clearing
// tags, so a slot that no directory entry has filled reads as absent.
bool present(const icc_tag &t)
{
    return t.offset != 0 && t.size != 0;
}

// The length is found by seeking to the end, and the stream is then rewound because parse reads
// the header from the start. A failure gives 0, which makes the directory check in parse fail,
// since even an empty directory needs 132 bytes.
uint32_t stream_length(FILE *f)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return 0;
    long n = std::ftell(f);
    std::rewind(f);
    if (n < 0)
        return 0;
    // Where long is wider than 32 bits, a larger file is capped so that the length fits the 32-bit
    // offsets it is compared with.
    return n > 0xFFFFFFFFL ? 0xFFFFFFFFu : (uint32_t)n;
}

}  // namespace

// The table pointers must start out null, because open begins with close, and close frees whatever
// pointer is not null.
icc::icc() : read_file(nullptr), private_data(nullptr), private_length(0), lut_data(nullptr),
             write_failed_(0), writing_(0)
{
    std::memset(&a2b, 0, sizeof(a2b));
    std::memset(&b2a, 0, sizeof(b2a));
    std::memset(trc, 0, sizeof(trc));
    std::memset(tags, 0, sizeof(tags));
    description[0] = 0;
    cprt_text[0] = 0;
    lut_mode = 0;
    four_channel = 0;
}

// On success the file stays open and the tables stay owned by this object until close or the next
// open.
int icc::open(const char *path, int intent_in)
{
    // Whatever an earlier open left behind goes first, so its tables are not leaked and its tag
    // slots do not mix with the new directory.
    close();
    read_file = path ? std::fopen(path, "rb") : nullptr;
    if (!read_file)
        return QF_NOT_OPENED;
    intent = intent_in;
    int r = parse();
    if (r != QF_OK) {
        // A failed open keeps nothing: the file and every table read so far go.
        close();
    }
    return r;
}

// The header and directory are read in sequence, and the tags are then reached by seeking. An
// error returns at once with members partly filled, and open clears them through close.
int icc::parse()
{
    FILE *f = read_file;
    if (!f)
        return QF_NOT_OPENED;
    // This must come before the header reads, since it moves the stream and leaves it at the
    // start.
    uint32_t file_length = stream_length(f);
    int r;
    // Header.
    if ((r = read_u32(f, &profile_size)) || (r = read_sig(f, cmm)) ||
        (r = read_u32(f, &version)) || (r = read_sig(f, device_class)) ||
        (r = read_sig(f, colour_space)) || (r = read_sig(f, pcs)))
        return r;
    // This field comes before the "acsp" signature in the header, so a file that is no profile at
    // all usually ends here with QF_NOT_FOUND and not with QF_NOT_ICC_PROFILE.
    if (std::strcmp(pcs, "Lab ") == 0) {
        pcs_is_lab = lab_v2_encoding = 1;
    } else if (std::strcmp(pcs, "XYZ ") == 0) {
        pcs_is_lab = lab_v2_encoding = 0;
    } else {
        if (g_os)
            g_os->printerror("icc::parse: not an ICC profile");
        return QF_NOT_FOUND;
    }
    for (int i = 0; i < 6; i++) {
        if ((r = read_u16(f, &date[i])))
            return r;
    }
    // Six four-byte fields and six 16-bit date numbers come before this one, so it is read at byte
    // 36.
    if ((r = read_sig(f, magic)))
        return r;
    if (std::strcmp(magic, "acsp") != 0)
        return QF_NOT_ICC_PROFILE;
    if ((r = read_sig(f, platform)) || (r = read_u32(f, &flags)) ||
        (r = read_sig(f, manufacturer)) || (r = read_u32(f, &model)) ||
        (r = read_u32(f, &attributes[0])) || (r = read_u32(f, &attributes[1])) ||
        (r = read_u32(f, &header_intent)) || (r = read_s15(f, &illuminant[0])) ||
        (r = read_s15(f, &illuminant[1])) || (r = read_s15(f, &illuminant[2])) ||
        (r = read_sig(f, creator)))
        return r;
    // The fields so far end at byte 84, and these 44 bytes bring the stream to 128, where the tag
    // count stands.
    unsigned char reserved[44];
    if ((r = read_bytes(f, reserved, sizeof(reserved))))
        return r;

    // Directory: a count that the file cannot hold is a file cut short.
    uint32_t count;
    if ((r = read_u32(f, &count)))
        return r;
    // The 132 bytes are the header and the count, and an entry takes 12 more, so 10 entries need a
    // file of at least 252 bytes. The sum is made in 64 bits because a huge count would wrap in
    // 32.
    if ((uint64_t)count * 12 + 132 > file_length)
        return QF_READ_FAILED;
    for (uint32_t i = 0; i < count; i++) {
        char sig[5];
        icc_tag t;
        // Entries follow one another directly, so nothing in this loop may move the stream.
        if ((r = read_sig(f, sig)) || (r = read_u32(f, &t.offset)) || (r = read_u32(f, &t.size)))
            return r;
        for (int s = 0; s < TAG_COUNT; s++) {
            if (std::strcmp(sig, slot_signatures[s]) != 0)
                continue;
            // Offset and size can both be close to the 32-bit limit, so they are added in 64 bits.
            // Later code relies on this check when it adds the two in 32 bits.
            if ((uint64_t)t.offset + t.size > file_length) {
                // A file shorter than its header says has been cut short.
                if (profile_size > file_length)
                    return QF_READ_FAILED;
                // Nothing is read or allocated for a tag that the file does not hold whole:
                // it counts as absent (and a profile that needs it is refused below).
                if (g_os) {
                    g_os->printerror("icc::parse: tag beyond the end of the file:");
                    g_os->printlog_text(sig);
                }
                // The zeros make present return false. They are stored like any other entry, so
                // they also replace an earlier entry of the same tag.
                t.offset = t.size = 0;
            }
            tags[s] = t;  // a later entry of the same tag wins
        }
    }

    // Texts; their failures leave the text empty and are not reported.
    if (present(tags[TAG_DESC]))
        read_text(f, tags[TAG_DESC], description);
    if (present(tags[TAG_CPRT]))
        read_text(f, tags[TAG_CPRT], cprt_text);

    // A missing or malformed private tag is not an error here; lack of memory is what stops the
    // parse.
    if ((r = read_private_tag(file_length)))
        return r;

    // Intent selection: an incomplete pair falls back to the perceptual one.
    const int *pair = intent_slots[(intent >= 0 && intent <= 3) ? intent : 0];
    // A profile with A2B2 but no B2A2, opened with intent 2, uses A2B0 and B2A0, so both
    // directions come from the same intent. An intent outside 0..3 starts from the perceptual
    // pair.
    if (!present(tags[pair[0]]) || !present(tags[pair[1]]))
        pair = intent_slots[0];

    // The white point is required of table and matrix profiles alike, so it is checked before the
    // two paths part.
    if (!present(tags[TAG_WTPT])) {
        log_fatal("icc::parse: unsupported icc profile");
        return QF_FAILED;
    }
    if ((r = read_xyz(f, tags[TAG_WTPT], white_point)))
        return r;

    // The pair is tested again because the perceptual fallback may be missing too. In that case
    // the profile is read as a matrix profile.
    if (present(tags[pair[0]]) && present(tags[pair[1]])) {
        lut_mode = 1;
        if ((r = read_lut(f, tags[pair[0]], 1, &a2b)))
            return r;
        if ((r = read_lut(f, tags[pair[1]], 0, &b2a)))
            return r;
        // The device side is the input of A2B and the output of B2A, and both must have more than
        // three channels.
        four_channel = a2b.inputs > 3 && b2a.outputs > 3;
        return QF_OK;
    }
    return read_matrix_profile();
}

// Name and data are kept together in one buffer, the four name bytes first. A tag of 20 bytes
// leaves 12 in it: the name and 8 bytes of data.
int icc::read_private_tag(uint32_t file_length)
{
    const icc_tag &t = tags[TAG_MORV];
    // A tag too small to hold its type, a name and data, or reaching past the end of the
    // file, counts as absent.
    if (!present(t) || t.size < 12 || (uint64_t)t.offset + t.size > file_length)
        return QF_OK;
    // The 8 bytes are the type and the reserved word. The size test above keeps this from going
    // below 4.
    uint32_t length = t.size - 8;
    private_data = (unsigned char *)g_support->memalloc(length, "icc::morv_profile_buffer");
    if (!private_data)
        return QF_NO_MEMORY;
    char type[5];
    uint32_t reserved;
    if (seek(read_file, t.offset) || read_sig(read_file, type) ||
        std::strcmp(type, "ui08") != 0 || read_u32(read_file, &reserved) ||
        read_bytes(read_file, private_data, length)) {
        // The buffer is dropped and the pointer cleared, so that close does not free it again and
        // get_morv_tag reports no tag.
        g_support->memfree(private_data);
        private_data = nullptr;
        return QF_OK;
    }
    // The length is set after the read has succeeded, so a non-zero length implies a filled
    // buffer.
    private_length = length;
    return QF_OK;
}

// Stores the colorants, the three tone curves and the inverse of the colorant matrix. The tables
// it allocates are left for close to free, also on failure.
int icc::read_matrix_profile()
{
    FILE *f = read_file;
    static const int required[] = {TAG_RXYZ, TAG_GXYZ, TAG_BXYZ, TAG_RTRC, TAG_GTRC, TAG_BTRC};
    for (int slot : required) {
        // One missing tag refuses the profile before any colorant or curve is read.
        if (!present(tags[slot])) {
            log_fatal("icc::parse: unsupported icc profile");
            return QF_FAILED;
        }
    }
    lut_mode = 0;
    four_channel = 0;
    int r;
    if ((r = read_xyz(f, tags[TAG_RXYZ], red)) || (r = read_xyz(f, tags[TAG_GXYZ], green)) ||
        (r = read_xyz(f, tags[TAG_BXYZ], blue)))
        return r;
    // Adding c to TAG_RTRC relies on the red, green and blue curve slots being consecutive, as
    // they are in slot_signatures.
    for (int c = 0; c < 3; c++) {
        if ((r = read_trc(f, tags[TAG_RTRC + c], &trc[c])))
            return r;
    }
    // The colorants as rows, adapted from the header illuminant to itself.
    double m[9] = {red[0], red[1], red[2], green[0], green[1], green[2],
                   blue[0], blue[1], blue[2]};
    double adapt[9];
    colour_space::bradford_matrix(illuminant, illuminant, adapt);
    // The matrix is both operand and result here, so the multiplication must cope with its output
    // overlapping an input.
    colour_space::matrix_multiply(m, adapt, m);
    // The stored colorants take the adapted values, so they agree with the matrix that is inverted
    // below.
    for (int k = 0; k < 3; k++) {
        red[k] = m[k];
        green[k] = m[3 + k];
        blue[k] = m[6 + k];
    }
    support_matrix *a = g_support->matrix_alloc(3, 3);
    support_matrix *b = g_support->matrix_alloc(3, 3);
    if (!a || !b) {
        g_support->matrix_free(a);
        g_support->matrix_free(b);
        return QF_NO_MEMORY;
    }
    for (int k = 0; k < 9; k++)
        a->elements[k] = m[k];
    // The inverse arrives in b and must be copied out before b is freed.
    double det = g_support->matrix_invert(a, b);
    if (det != 0) {
        for (int k = 0; k < 9; k++)
            inverse_matrix[k] = b->elements[k];
    }
    g_support->matrix_free(a);
    g_support->matrix_free(b);
    if (det != 0)
        return QF_OK;
    // The inversion also gives 0 when its work matrix finds no memory.
    double d = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
               m[2] * (m[3] * m[7] - m[4] * m[6]);
    // The determinant worked out directly tells the two causes apart: non-zero means that the
    // colorants were invertible and memory ran out, zero means that they are linearly dependent
    // and the profile is unusable.
    return d != 0 ? QF_NO_MEMORY : QF_FAILED;
}

// Reads the first triple of the tag. After a failure out may hold some of the new values.
int icc::read_xyz(FILE *f, const icc_tag &tag, double out[3])
{
    char type[5];
    uint32_t reserved;
    int r;
    if ((r = seek(f, tag.offset)) || (r = read_sig(f, type)))
        return r;
    if (std::strcmp(type, "XYZ ") != 0)
        return QF_FAILED;
    if ((r = read_u32(f, &reserved)) || (r = read_s15(f, &out[0])) ||
        (r = read_s15(f, &out[1])) || (r = read_s15(f, &out[2])))
        return r;
    return QF_OK;
}

// A curve ends up in one of three forms: a gamma with count 0, a table with its count and gamma 0,
// or both 0 for an empty "curv", which the ICC format defines as the identity.
int icc::read_trc(FILE *f, const icc_tag &tag, icc_trc *t)
{
    char type[5];
    uint32_t reserved;
    int r;
    if ((r = seek(f, tag.offset)) || (r = read_sig(f, type)) || (r = read_u32(f, &reserved)))
        return r;
    if (std::strcmp(type, "curv") == 0) {
        uint32_t n;
        if ((r = read_u32(f, &n)))
            return r;
        // A single entry is not a table value but a gamma with 8 fraction bits: 563 gives 563 /
        // 256, about 2.2.
        if (n == 1) {
            uint16_t g;
            if ((r = read_u16(f, &g)))
                return r;
            t->gamma = g / 256.0;
            t->count = 0;
            return QF_OK;
        }
        // The entries must fit in the tag.
        if (tag.size < 12 || n > (tag.size - 12) / 2) {
            log_fatal("icc::parse: unsupported icc profile");
            return QF_FAILED;
        }
        t->gamma = 0;
        t->count = 0;
        if (n == 0)
            return QF_OK;
        if ((r = alloc_curve(n, &t->table)))
            return r;
        // If the table read fails, the table stays attached to the curve and close frees it.
        t->count = n;
        return read_table(f, t->table, n, 1);
    }
    if (std::strcmp(type, "para") == 0) {
        t->gamma = 0;
        t->count = 0;
        // The type and reserved word have already been consumed, so the stream goes back to the
        // start of the tag for the curve reader.
        if ((r = seek(f, tag.offset)))
            return r;
        uint16_t entries;
        // The sum cannot wrap, because parse keeps a tag only if it ends within the file length,
        // which fits in 32 bits.
        if ((r = read_v4_curve(f, tag.offset + tag.size, &t->table, &entries)))
            return r;
        t->count = entries;
        return QF_OK;
    }
    return QF_FAILED;
}

// The buffer must hold 1024 bytes: up to 1023 characters and the terminator. It is emptied first,
// so an unknown type or an early failure leaves an empty string.
int icc::read_text(FILE *f, const icc_tag &tag, char *buf)
{
    buf[0] = 0;
    char type[5];
    uint32_t reserved;
    int r;
    if ((r = seek(f, tag.offset)) || (r = read_sig(f, type)) || (r = read_u32(f, &reserved)))
        return r;
    if (std::strcmp(type, "text") == 0) {
        int n = 0;
        int c;
        // The text ends at a zero byte, at the end of the file or after 1023 characters, whichever
        // comes first.
        while (n < 1023 && (c = std::fgetc(f)) != EOF && c != 0)
            buf[n++] = (char)c;
        buf[n] = 0;
        return QF_OK;
    }
    if (std::strcmp(type, "desc") == 0) {
        uint32_t count;
        if ((r = read_u32(f, &count)))
            return r;
        size_t n = count > 1023 ? 1023 : count;
        size_t got = std::fread(buf, 1, n, f);
        buf[got] = 0;
        // A short read is reported, but the characters that did arrive stay in the buffer,
        // terminated.
        return got == n ? QF_OK : QF_READ_FAILED;
    }
    if (std::strcmp(type, "mluc") == 0) {
        uint32_t records, record_size, length, offset;
        char language[5], country[3];
        // Just the first language record is read, whatever its language.
        if ((r = read_u32(f, &records)) || (r = read_u32(f, &record_size)) ||
            (r = read_bytes(f, language, 2)) || (r = read_bytes(f, country, 2)) ||
            (r = read_u32(f, &length)) || (r = read_u32(f, &offset)))
            return r;
        // The string offset in the record counts from the start of the tag, not of the file.
        if ((r = seek(f, tag.offset + offset)))
            return r;
        uint32_t units = length / 2;
        int n = 0;
        for (uint32_t i = 0; i < units && n < 1023; i++) {
            uint16_t u;
            if (read_u16(f, &u) || u == 0)
                break;
            // Each 16-bit unit keeps its low byte: U+00E9 becomes E9, while U+20AC becomes AC.
            buf[n++] = (char)(u & 0xFF);
        }
        buf[n] = 0;
        return QF_OK;
    }
    if (g_os) {
        g_os->printlog("icc:read_text: unknown text field type:");
        g_os->printlog_text(type);
    }
    return QF_FAILED;
}

// Clearing the structure at the end makes a second call harmless, which close depends on.
void icc::free_lut(icc_lut *lut)
{
    for (int i = 0; i < 16; i++) {
        if (lut->input_curves[i])
            g_support->memfree(lut->input_curves[i]);
        if (lut->output_curves[i])
            g_support->memfree(lut->output_curves[i]);
    }
    for (int i = 0; i < 3; i++) {
        if (lut->m_curves[i])
            g_support->memfree(lut->m_curves[i]);
    }
    if (lut->clut)
        g_support->memfree(lut->clut);
    std::memset(lut, 0, sizeof(*lut));
}

// May be called at any time and repeatedly, since what is released is also cleared.
void icc::close()
{
    if (read_file) {
        std::fclose(read_file);
        read_file = nullptr;
    }
    free_lut(&a2b);
    free_lut(&b2a);
    for (int c = 0; c < 3; c++) {
        if (trc[c].table)
            g_support->memfree(trc[c].table);
        trc[c].table = nullptr;
        trc[c].count = 0;
    }
    if (private_data)
        g_support->memfree(private_data);
    private_data = nullptr;
    private_length = 0;
    std::memset(tags, 0, sizeof(tags));
    lut_mode = 0;
    four_channel = 0;
    // A profile still being written is thrown away too. Because open calls close, opening a
    // profile between create and finish ends the writing.
    if (writing_) {
        write_file_.discard();
        writing_ = 0;
    }
}

// The data pointer leads into the object's own buffer: the caller must not free it, and it is
// valid until close or the next open.
int icc::get_morv_tag(uint32_t *length, const unsigned char **data, char name[5]) const
{
    if (!private_data || private_length <= 4)
        return QF_NOT_FOUND;
    std::memcpy(name, private_data, 4);
    name[4] = 0;
    *length = private_length - 4;
    *data = private_data + 4;
    return QF_OK;
}

// Needs at least one byte after the name. A tag appended without data still passes, because its
// closing zero byte counts.
int icc::has_twel_tag() const
{
    return private_data && private_length > 4 && std::memcmp(private_data, "twel", 4) == 0;
}

// The major version is the top byte: 0x02400000 gives 2 and 0x04200000 gives 4.
int icc::is_v4() const
{
    return (version >> 24) >= 4;
}

// Directory entries may point at the same data, so equal offsets mean a shared table. Anything but
// 0 or 2 gives 0.
int icc::shares_colorimetric_table(int which) const
{
    int slot;
    if (which == 0)
        slot = TAG_B2A0;
    else if (which == 2)
        slot = TAG_B2A2;
    else
        return 0;
    return present(tags[slot]) && present(tags[TAG_B2A1]) &&
           tags[slot].offset == tags[TAG_B2A1].offset;
}
