// Writing version 2.4 printer profiles with the driver's private tag, and adding that tag to a
// copy of an existing profile. Profiles go to a temporary file renamed into place when done.
#include <cstring>

#include "colour/icc.h"
#include "colour/colour_space.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// The tags of the directory in the order written, at writer slots 1..11.
const char *const directory_signatures[11] = {
    "desc", "cprt", "wtpt", "A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2", "gamt", "morv",
};
// A slot is the index in directory_signatures plus one, and slot 0 is left for the profile size in
// finish. The unnamed slots, such as A2B1 at 5, are reached by adding a position to the first of
// their group.
enum { SLOT_DESC = 1, SLOT_CPRT, SLOT_WTPT, SLOT_A2B0, SLOT_B2A0 = 7, SLOT_GAMT = 10, SLOT_MORV };

// Profile numbers are stored high byte first, so the bytes are placed one by one, whatever the
// byte order of the machine.
void put_u32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

uint32_t get_u32(const unsigned char *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// Type, reserved word and name of a private tag: the 12 bytes before its data.
void morv_tag_head(unsigned char head[12], const char *name)
{
    std::memcpy(head, "ui08", 4);
    put_u32(head + 4, 0);
    // Four spaces go in first, so a short name is padded: "ab" becomes "ab" and two spaces. A
    // longer name is cut to four characters, and no terminator is stored.
    std::memset(head + 8, ' ', 4);
    std::memcpy(head + 8, name, std::strlen(name) < 4 ? std::strlen(name) : 4);
}

void log_path(const char *text, const char *path)
{
    if (!g_os)
        return;
    char line[os_class::log_buffer_size];
    std::snprintf(line, sizeof(line), "%s%s", text, path ? path : "");
    g_os->printlog_text(line);
}

}  // namespace

// The first failure is remembered and later calls write nothing and return it. That is why the
// writing methods below ignore most results and return write_failed_ once at the end. A call
// without an open output fails but leaves no mark.
int icc::write_bytes(const void *data, size_t n)
{
    if (!writing_)
        return QF_WRITE_FAILED;
    if (!write_failed_ && write_file_.write(data, n) != QF_OK)
        write_failed_ = QF_WRITE_FAILED;
    return write_failed_;
}

int icc::write_u32(uint32_t v)
{
    unsigned char b[4];
    put_u32(b, v);
    return write_bytes(b, 4);
}

int icc::write_u16(uint16_t v)
{
    unsigned char b[2] = {(unsigned char)(v >> 8), (unsigned char)v};
    return write_bytes(b, 2);
}

// The value is stored with 16 fraction bits, and the added half rounds a non-negative value to the
// nearest step: 0.9642 gives 63190.
int icc::write_s15(double v)
{
    return write_u32((uint32_t)(int32_t)(v * 65536.0 + 0.5));
}

int icc::write_sig(const char *sig)
{
    return write_bytes(sig, 4);
}

// Fills up to the next multiple of four from the start of the file: at position 133 it writes
// three zeros, at 136 none.
int icc::pad4()
{
    FILE *f = write_file_.stream();
    long pos = f ? std::ftell(f) : -1;
    if (pos < 0) {
        write_failed_ = QF_WRITE_FAILED;
        return write_failed_;
    }
    static const unsigned char zero[4] = {0, 0, 0, 0};
    if (pos & 3)
        write_bytes(zero, 4 - (pos & 3));
    return write_failed_;
}

// Tag data must start on a multiple of four. The position noted here becomes the directory offset
// in finish, and end_tag needs it to work out the size.
int icc::begin_tag(int slot)
{
    pad4();
    FILE *f = write_file_.stream();
    long pos = f ? std::ftell(f) : -1;
    if (pos < 0)
        write_failed_ = QF_WRITE_FAILED;
    else
        write_data_start[slot] = (uint32_t)pos;
    return write_failed_;
}

// The size is taken before the padding, so the filler bytes do not count as part of the tag.
int icc::end_tag(int slot)
{
    FILE *f = write_file_.stream();
    long pos = f ? std::ftell(f) : -1;
    if (pos < 0)
        write_failed_ = QF_WRITE_FAILED;
    else
        write_size[slot] = (uint32_t)pos - write_data_start[slot];
    return pad4();
}

// Starts a new profile and drops one left unfinished. The texts, date, white point and table are
// reset here, so the setters have to be called after create. The texts share their members with
// the reading side, so those of a profile read earlier are lost.
int icc::create(const char *path)
{
    if (writing_) {
        write_file_.discard();
        writing_ = 0;
    }
    std::memset(write_entry_pos, 0, sizeof(write_entry_pos));
    std::memset(write_data_start, 0, sizeof(write_data_start));
    std::memset(write_size, 0, sizeof(write_size));
    std::memset(write_date, 0, sizeof(write_date));
    // D50 stands unless set_white_point replaces it.
    std::memcpy(write_white_point, colour_space::d50_white, sizeof(write_white_point));
    description[0] = 0;
    cprt_text[0] = 0;
    // With no table set, write_lut refuses to write.
    lut_data = nullptr;
    lut_inputs = lut_outputs = lut_grid_points = lut_16bit = 0;
    write_failed_ = 0;
    if (!path || write_file_.open(path) != QF_OK)
        return QF_NOT_OPENED;
    writing_ = 1;
    return QF_OK;
}

// The date goes into the header, so it must be set before write_header.
void icc::set_date(int year, int month, int day, int hour, int minute, int second)
{
    const int v[6] = {year, month, day, hour, minute, second};
    for (int i = 0; i < 6; i++)
        write_date[i] = (uint16_t)v[i];
}

void icc::set_description(const char *text)
{
    support::safe_strncpy(description, text ? text : "", sizeof(description));
}

void icc::set_copyright(const char *text)
{
    support::safe_strncpy(cprt_text, text ? text : "", sizeof(cprt_text));
}

void icc::set_white_point(double x, double y, double z)
{
    write_white_point[0] = x;
    write_white_point[1] = y;
    write_white_point[2] = z;
}

// The table is not copied: it must stay alive and unchanged until write_lut has written it.
// Another call between two write_lut calls gives the next tag its own table.
void icc::set_lut_data(int inputs, int outputs, int grid_points, const unsigned char *data)
{
    lut_inputs = inputs;
    lut_outputs = outputs;
    lut_grid_points = grid_points;
    lut_16bit = 0;
    lut_data = data;
}

// Values are in the machine's byte order, and write_lut puts the high byte first.
void icc::set_lut_data16(int inputs, int outputs, int grid_points, const uint16_t *data)
{
    lut_inputs = inputs;
    lut_outputs = outputs;
    lut_grid_points = grid_points;
    lut_16bit = 1;
    lut_data = data;
}

// Must be the first write after create, because the directory positions noted below count from
// byte 0. Sizes and offsets are written as zeros here and filled in by finish.
int icc::write_header()
{
    static const unsigned char zero[44] = {0};
    write_u32(0);  // the size, filled in by finish
    write_sig("APPL");
    write_u32(0x02400000);
    write_sig("prtr");
    write_sig("RGB ");
    write_sig("Lab ");
    for (int i = 0; i < 6; i++)
        write_u16(write_date[i]);
    write_sig("acsp");
    write_sig("APPL");
    write_u32(0);  // flags
    write_sig("MORV");
    write_u32(0);  // model
    write_bytes(zero, 8);  // attributes
    write_u32(0);  // rendering intent
    for (int i = 0; i < 3; i++)
        write_s15(colour_space::d50_white[i]);
    write_sig("MORV");
    write_bytes(zero, 44);

    write_u32(11);
    for (int i = 0; i < 11; i++) {
        write_sig(directory_signatures[i]);
        // This is the place of the entry's offset field: 128 bytes of header, 4 for the count, 12
        // for each earlier entry and 4 for the signature. The first is at 136, the last at 256.
        write_entry_pos[i + 1] = 128 + 4 + 12 * i + 4;
        write_u32(0);
        write_u32(0);
    }

    // "desc": the ASCII text, then 76 zero bytes in place of the other description fields.
    uint32_t n = (uint32_t)std::strlen(description);
    begin_tag(SLOT_DESC);
    write_sig("desc");
    write_u32(0);
    // The count includes the terminating zero.
    write_u32(n + 1);
    write_bytes(description, n + 1);
    // This filler lies inside the tag, so it counts in the tag's size, unlike the padding that
    // end_tag adds.
    pad4();
    // The 76 bytes go out in two parts because the zero array holds 44.
    write_bytes(zero, 44);
    write_bytes(zero, 32);
    end_tag(SLOT_DESC);

    begin_tag(SLOT_CPRT);
    write_sig("text");
    write_u32(0);
    write_bytes(cprt_text, std::strlen(cprt_text) + 1);
    end_tag(SLOT_CPRT);

    begin_tag(SLOT_WTPT);
    write_sig("XYZ ");
    write_u32(0);
    for (int i = 0; i < 3; i++)
        write_s15(write_white_point[i]);
    end_tag(SLOT_WTPT);
    return write_failed_;
}

// Kind 0 writes an A2B tag, 1 a B2A tag and anything else the gamut tag, for which position is
// ignored. A position outside 0..2 counts as 1. Without a usable table nothing is written, and the
// failure is returned without spoiling the rest of the profile.
int icc::write_lut(int position, int kind)
{
    if (!lut_data || lut_inputs < 1 || lut_outputs < 1 || lut_grid_points < 1)
        return QF_FAILED;
    int slot;
    if (kind == 0 || kind == 1) {
        int base = kind == 0 ? SLOT_A2B0 : SLOT_B2A0;
        // Kind 1 at position 2 gives slot 7 + 2 = 9, which is B2A2.
        slot = base + (position >= 0 && position <= 2 ? position : 1);
    } else {
        slot = SLOT_GAMT;
    }
    begin_tag(slot);
    write_sig(lut_16bit ? "mft2" : "mft1");
    write_u32(0);
    unsigned char counts[4] = {(unsigned char)lut_inputs, (unsigned char)lut_outputs,
                               (unsigned char)lut_grid_points, 0};
    write_bytes(counts, 4);
    // This is the 3 by 3 identity matrix: its diagonal elements are 0, 4 and 8, the multiples of
    // four.
    for (int k = 0; k < 9; k++)
        write_s15(k % 4 == 0 ? 1.0 : 0.0);
    // The 16-bit type states how many entries its input and output tables have, while the 8-bit
    // type has a fixed 256 and no such fields.
    if (lut_16bit) {
        write_u16(256);
        write_u16(256);
    }
    // One identity table per channel, in 16 or 8 bits.
    unsigned char identity[512];
    for (int i = 0; i < 256; i++) {
        if (lut_16bit) {
            // The same byte twice is i * 257, which spreads 0..255 over the full 16-bit range: 128
            // gives 0x8080 and 255 gives 0xFFFF.
            identity[2 * i] = (unsigned char)i;
            identity[2 * i + 1] = (unsigned char)i;
        } else {
            identity[i] = (unsigned char)i;
        }
    }
    size_t table_bytes = lut_16bit ? 512 : 256;
    for (int i = 0; i < lut_inputs; i++)
        write_bytes(identity, table_bytes);
    // The table holds one value per output at every grid point: 3 inputs, 4 outputs and 17 grid
    // points give 4 * 17 * 17 * 17 = 19652 values.
    uint64_t values = (uint64_t)lut_outputs;
    for (int i = 0; i < lut_inputs; i++)
        values *= (uint64_t)lut_grid_points;
    if (lut_16bit) {
        const uint16_t *v = (const uint16_t *)lut_data;
        unsigned char chunk[1024];
        uint64_t done = 0;
        // Up to 512 values are converted at a time, which fills the 1024-byte chunk. The loop also
        // stops at a write failure, so the rest of a large table is not converted for nothing.
        while (done < values && !write_failed_) {
            size_t n = values - done > 512 ? 512 : (size_t)(values - done);
            for (size_t i = 0; i < n; i++) {
                chunk[2 * i] = (unsigned char)(v[done + i] >> 8);
                chunk[2 * i + 1] = (unsigned char)v[done + i];
            }
            write_bytes(chunk, 2 * n);
            done += n;
        }
    } else {
        write_bytes(lut_data, (size_t)values);
    }
    for (int i = 0; i < lut_outputs; i++)
        write_bytes(identity, table_bytes);
    end_tag(slot);
    return write_failed_;
}

// A null name becomes four spaces, and data may be null when length is 0.
int icc::write_morv_tag(uint32_t length, const unsigned char *data, const char *name)
{
    unsigned char head[12];
    morv_tag_head(head, name ? name : "");
    static const unsigned char zero = 0;
    begin_tag(SLOT_MORV);
    write_bytes(head, sizeof(head));
    if (length)
        write_bytes(data, length);
    // The closing zero counts in the tag size: 100 bytes of data make a tag of 12 + 100 + 1 = 113
    // bytes, and get_morv_tag hands back 101 bytes for it.
    write_bytes(&zero, 1);
    end_tag(SLOT_MORV);
    return write_failed_;
}

// Fills in the size and the directory, then either commits the output or discards it. With nothing
// being written it returns QF_OK, so a second call is harmless.
int icc::finish()
{
    if (!writing_)
        return QF_OK;
    FILE *f = write_file_.stream();
    if (!write_failed_) {
        long end = -1;
        if (std::fseek(f, 0, SEEK_END) != 0 || (end = std::ftell(f)) < 0)
            write_failed_ = QF_WRITE_FAILED;
        // Slot 0 is used for the profile size: its value is the file length and its position is
        // byte 0. Its own size stays 0 so that no second word is written, which would overwrite
        // the field at byte 4.
        write_entry_pos[0] = 0;
        write_data_start[0] = (uint32_t)end;
        write_size[0] = 0;
        for (int i = 0; i < WRITE_SLOTS && !write_failed_; i++) {
            if (std::fseek(f, (long)write_entry_pos[i], SEEK_SET) != 0) {
                write_failed_ = QF_WRITE_FAILED;
                break;
            }
            // The size field follows the offset directly, so one seek serves both.
            write_u32(write_data_start[i]);
            if (write_size[i])
                write_u32(write_size[i]);
        }
        if (!write_failed_ && std::fseek(f, 0, SEEK_END) != 0)
            write_failed_ = QF_WRITE_FAILED;
    }
    if (write_failed_)
        write_file_.discard();
    else if (write_file_.commit() != QF_OK)
        write_failed_ = QF_WRITE_FAILED;
    writing_ = 0;
    return write_failed_;
}

// The new directory entry takes 12 bytes, so everything after the old directory moves back by 12
// and the tag data goes at the end. The whole input is held in memory meanwhile. No profile needs
// to be open in the object.
int icc::file_append_morv_tag(const char *in_path, const char *out_path, uint32_t length,
                              const unsigned char *data)
{
    FILE *in = in_path ? std::fopen(in_path, "rb") : nullptr;
    if (!in) {
        log_path("icc:file_append_morv_tag: could not open input file ", in_path);
        return QF_NOT_OPENED;
    }
    replace_file_class out;
    if (!out_path || out.open(out_path) != QF_OK) {
        std::fclose(in);
        log_path("icc:file_append_morv_tag: could not open output file ", out_path);
        return QF_NOT_OPENED;
    }
    long input_length = -1;
    if (std::fseek(in, 0, SEEK_END) == 0)
        input_length = std::ftell(in);
    std::rewind(in);
    // The limit also leaves room for the 12 bytes of the entry and the rounding to be added to the
    // length in 32 bits.
    if (input_length < 0 || input_length > 0x7FFFFFFFL) {
        std::fclose(in);
        return QF_READ_FAILED;
    }
    uint32_t l = (uint32_t)input_length;
    // An empty input still gets a buffer of one byte and is then refused by the length test below.
    unsigned char *buffer = (unsigned char *)g_support->memalloc(
        l ? l : 1, "icc:file_append_morv_tag (input_file_buffer)");
    if (!buffer) {
        std::fclose(in);
        return QF_NO_MEMORY;
    }
    int result = QF_OK;
    int has_tag = 0;
    uint32_t count = 0;
    // The first 132 bytes are the header and the tag count, and they must be there before the
    // count is read.
    if (std::fread(buffer, 1, l, in) != l || l < 132) {
        result = QF_READ_FAILED;
    } else {
        count = get_u32(buffer + 128);
        // The directory must lie inside the input before anything is copied.
        if ((uint64_t)count * 12 + 132 > l) {
            if (g_os)
                g_os->printlog("icc:file_append_morv_tag: tag directory beyond the input");
            result = QF_READ_FAILED;
        }
    }
    std::fclose(in);
    // With a count that does not fit the input, result is already an error and the loop does not
    // run, so no entry outside the buffer is looked at.
    for (uint32_t i = 0; result == QF_OK && i < count; i++) {
        if (std::memcmp(buffer + 132 + 12 * i, "morv", 4) == 0)
            has_tag = 1;
    }
    // The existing tag stays even if its contents differ, and length and data are not used.
    if (result == QF_OK && has_tag) {
        // The input already has the private tag: an unchanged copy.
        if (out.write(buffer, l) != QF_OK)
            result = QF_WRITE_FAILED;
    } else if (result == QF_OK) {
        // An input of 1001 bytes is rounded up to 1004, and the added entry moves that to 1016,
        // where the tag will start.
        uint32_t new_offset = ((l + 3) & ~3u) + 12;
        unsigned char head[132];
        std::memcpy(head, buffer, 132);
        // The total adds the tag, 13 bytes more than its data, rounded up to a multiple of four:
        // 100 bytes of data make 113, rounded to 116, and 1016 + 116 = 1132.
        put_u32(head, new_offset + ((length + 16) & ~3u));
        put_u32(head + 128, count + 1);
        // The first failure stays in w, and each later step is skipped once it is set.
        int w = out.write(head, sizeof(head));
        for (uint32_t i = 0; i < count && w == QF_OK; i++) {
            unsigned char entry[12];
            std::memcpy(entry, buffer + 132 + 12 * i, 12);
            // Tag data lies after the directory, so the extra entry pushes each offset up by 12.
            // The sizes stay as they are.
            put_u32(entry + 4, get_u32(entry + 4) + 12);
            w = out.write(entry, 12);
        }
        unsigned char entry[12];
        std::memcpy(entry, "morv", 4);
        put_u32(entry + 4, new_offset);
        put_u32(entry + 8, length + 13);
        if (w == QF_OK)
            w = out.write(entry, 12);
        uint32_t rest_start = 132 + 12 * count;
        // Copied from the end of the old directory to the end of the input, so gaps and shared tag
        // data keep their layout.
        if (w == QF_OK)
            w = out.write(buffer + rest_start, l - rest_start);
        static const unsigned char zero[4] = {0, 0, 0, 0};
        uint32_t written = l + 12;
        // This filler brings the file to new_offset: for 1001 bytes of input, 1013 are written so
        // far and three zeros make 1016.
        if (w == QF_OK && (written & 3))
            w = out.write(zero, 4 - (written & 3));
        unsigned char tag_head[12];
        // This is the name that has_twel_tag looks for when the result is read back.
        morv_tag_head(tag_head, "twel");
        if (w == QF_OK)
            w = out.write(tag_head, 12);
        if (w == QF_OK && length)
            w = out.write(data, length);
        if (w == QF_OK)
            w = out.write(zero, 1);
        uint32_t tag_size = length + 13;
        // Pads the end so that the file length matches the size put in the header.
        if (w == QF_OK && (tag_size & 3))
            w = out.write(zero, 4 - (tag_size & 3));
        if (w != QF_OK)
            result = QF_WRITE_FAILED;
    }
    g_support->memfree(buffer);
    if (result != QF_OK) {
        out.discard();
        return result;
    }
    // The output is committed after every write has succeeded, and a failed commit is reported as
    // a write failure.
    return out.commit() == QF_OK ? QF_OK : QF_WRITE_FAILED;
}
