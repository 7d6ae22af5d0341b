// Epson ESC/P-R pages: the page settings and the RGB lines, run-length coded in units of one
// pixel of three bytes.
#include <cstring>

#include "printers/epson_class.h"
#include "printers/epson_stream.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Thresholds that reduce 16-bit samples to 8 bits (row: line mod 8, column: pixels left mod 8).
const uint8_t escpr_dither[8][8] = {
    {87, 222, 121, 247, 96, 230, 129, 251}, {154, 20, 188, 54, 163, 29, 197, 62},
    {104, 239, 71, 205, 112, 243, 79, 213}, {171, 37, 137, 4, 179, 45, 146, 12},
    {100, 234, 133, 251, 91, 226, 125, 247}, {167, 33, 201, 66, 158, 25, 193, 58},
    {117, 243, 83, 217, 108, 239, 75, 209}, {183, 50, 150, 16, 175, 41, 142, 8},
};

// A command of ESC/P-R: ESC, the class letter, the 32-bit parameter length and the name.
void escpr_command(printer_class *p, char letter, uint32_t length, const char *name)
{
    p->put_byte(0x1B);
    p->put_byte((uint8_t)letter);
    // The length counts only the parameter bytes that the caller puts after the name, not the name
    // itself, so the callers must keep the two in step by hand.
    epson_le32(p, length);
    p->buffer_text(name);
}

bool same_pixel(const uint8_t *a, const uint8_t *b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Run-length coding of n pixels of three bytes: bytes written, or -1 when the result would
// be longer than the raw line.
int escpr_compress(const uint8_t *in, int n, uint8_t *out)
{
    // Both branches test this limit before they write, so the output never grows past 3 * n bytes.
    // A single pixel would take 4 bytes against 3 and returns -1.
    const int limit = 3 * n;
    int o = 0, i = 0;
    while (i < n) {
        if (i + 1 < n && same_pixel(in + 3 * i, in + 3 * i + 3)) {
            int r = 2;
            // A run stops at 129 pixels because its count byte is 1 - r: 2 gives 0xFF and 129
            // gives 0x80, the last value with the top bit set. Literal counts fill 0x00 to 0x7F.
            while (i + r < n && r < 129 && same_pixel(in + 3 * i, in + 3 * (i + r)))
                r++;
            if (o + 4 > limit)
                return -1;
            out[o++] = (uint8_t)(1 - r);
            std::memcpy(out + o, in + 3 * i, 3);
            o += 3;
            i += r;
            continue;
        }
        // A literal stretch ends just before the next equal pair, so that pair can start a run.
        // Pixels A A A B C become 0xFE A, then 0x01 B C: 11 bytes instead of 15.
        int l = 1;
        while (i + l < n && l < 128 &&
               !(i + l + 1 < n && same_pixel(in + 3 * (i + l), in + 3 * (i + l + 1))))
            l++;
        if (o + 1 + 3 * l > limit)
            return -1;
        out[o++] = (uint8_t)(l - 1);
        std::memcpy(out + o, in + 3 * i, (size_t)(3 * l));
        o += 3 * l;
        i += l;
    }
    return o;
}

} // namespace

// Allocates the two line buffers that escpr_line needs, then queues the page's setup commands. Any
// change to the bytes after a command must also change the length given to escpr_command.
int epson_class::put_escpr_settings()
{
    // At least one pixel, so that neither allocation is asked for on a width of zero or less.
    const uint32_t pixels = info_.line_pixels > 0 ? (uint32_t)info_.line_pixels : 1;
    escpr_line_ = static_cast<uint8_t *>(
        g_support->memalloc(3 * pixels, "epson::driver_page_start(escpr line)"));
    escpr_compressed_ = static_cast<uint8_t *>(
        g_support->memalloc(3 * pixels + 8, "epson::driver_page_start(escpr compressed)"));
    if (!escpr_line_ || !escpr_compressed_) {
        g_os->printerror("epson::driver_page_start: no memory for the ESC/P-R line");
        return QF_NO_MEMORY;
    }
    // The mode switch goes out only while page_count is 0; later pages start directly with the
    // settings.
    if (info_.page_count == 0) {
        static const uint8_t enter[11] = {0x1B, '(', 'R', 0x06, 0x00, 0x00,
                                          'E',  'S', 'C', 'P',  'R'};
        buffers(enter, 11);
    }
    escpr_command(this, 'q', 9, "setq");
    put_byte((uint8_t)info_.media_param);
    put_byte((uint8_t)info_.esc_m);
    put_byte(info_.esc_k == 1 ? 1 : 0);
    for (int i = 0; i < 6; i++)
        put_byte(0);
    if (info_.grey_photo) {
        // 0x24 is 36 bytes: two 32-bit values, the 4-byte tail and 24 zeros.
        escpr_command(this, 'q', 0x24, "setb");
        epson_be32(this, (uint32_t)page_info.color_param1);
        epson_be32(this, (uint32_t)page_info.color_param2);
        static const uint8_t tail[4] = {0x00, 0x00, 0x00, 0xDC};
        buffers(tail, 4);
        for (int i = 0; i < 24; i++)
            put_byte(0);
    }
    escpr_command(this, 'm', 7, "setm");
    static const uint8_t setm_tail[5] = {0x00, 0x63, 0x00, 0x00, 0x00};
    put_byte((uint8_t)info_.escpr_paper);
    put_byte((uint8_t)info_.borderless_page);
    buffers(setm_tail, 5);
    escpr_command(this, 'u', 2, "chku");
    put_byte(1);
    put_byte(0);
    // 0x16 is 22 bytes: four 32-bit values, two 16-bit ones and two single bytes.
    escpr_command(this, 'j', 0x16, "setj");
    epson_be32(this, (uint32_t)info_.page_width_units);
    epson_be32(this, (uint32_t)info_.page_length_units);
    epson_be16(this, (uint32_t)info_.top_margin_cmd);
    epson_be16(this, (uint32_t)info_.left_margin);
    epson_be32(this, (uint32_t)info_.line_pixels);
    epson_be32(this, (uint32_t)info_.max_height);
    put_byte(info_.escpr_resolution);
    put_byte((uint8_t)info_.unidirectional);
    escpr_command(this, 'p', 0, "sttp");
    escpr_command(this, 'p', 0x0C, "setq");
    put_byte(info_.esc_k == 1 ? 1 : 0);
    put_byte(0);
    // An escpr_media of zero is replaced by 6.
    put_byte((uint8_t)(info_.escpr_media ? info_.escpr_media : 6));
    put_byte(0);
    put_byte(0xDC);
    put_byte((uint8_t)info_.escpr_setting);
    for (int i = 0; i < 6; i++)
        put_byte(0);
    return write_buffer(0);
}

// Merges the first three channels into interleaved pixels, codes them and sends one "dsnd" command
// at escpr_x, escpr_y. It fails unless put_escpr_settings has set both buffers.
int epson_class::escpr_line(const ditheredline *line)
{
    if (!escpr_line_ || !escpr_compressed_)
        return QF_FAILED;
    if (line->count < 3) {
        g_os->printerror("epson::driver_print_line: ESC/P-R needs three channels, got %d",
                         line->count);
        return QF_FAILED;
    }
    const bool sixteen = line->channel[0].info.bits == 16;
    int n = (int)line->channel[0].len;
    if (sixteen)
        n /= 2;
    // The buffers were sized from line_pixels, so a longer line must be cut here or it would
    // overrun them.
    if (n > info_.line_pixels)
        n = info_.line_pixels;
    // The shortest of the three channels sets the width, so no channel is read past its end.
    for (int c = 1; c < 3; c++) {
        int have = (int)line->channel[c].len / (sixteen ? 2 : 1);
        if (have < n)
            n = have;
    }
    if (info_.escpr_x > 0xFFFF || info_.escpr_y > 0xFFFF) {
        g_os->printerror("epson::driver_print_line: ESC/P-R position %d,%d past 16 bits",
                         info_.escpr_x, info_.escpr_y);
        return QF_FAILED;
    }
    // An empty line sends nothing but still moves the position down, so the following lines keep
    // their place.
    if (n <= 0) {
        info_.escpr_y++;
        return QF_OK;
    }
    uint8_t *px = escpr_line_;
    const uint8_t *row = escpr_dither[info_.escpr_y & 7];
    for (int c = 0; c < 3; c++) {
        const uint8_t *d = line->channel[c].data;
        if (!sixteen) {
            // Samples are inverted: 0 becomes 255 and 255 becomes 0.
            for (int x = 0; x < n; x++)
                px[3 * x + c] = (uint8_t)(255 - d[x]);
        } else {
            for (int x = 0; x < n; x++) {
                uint16_t v;
                std::memcpy(&v, d + 2 * x, 2);
                // The threshold decides whether the low byte rounds up: 0x1280 gives 18 with
                // threshold 87 and 19 with 222. Values near 0xFFFF can reach 256, hence the clamp
                // before inverting.
                uint32_t s = ((uint32_t)v + row[(n - x) & 7]) / 256;
                px[3 * x + c] = (uint8_t)(255 - (s > 255 ? 255 : s));
            }
        }
    }
    int length = escpr_compress(px, n, escpr_compressed_);
    const uint8_t *data = escpr_compressed_;
    int flag = 1;
    // Coding did not pay off, so the raw pixels go out with flag 0.
    if (length < 0) {
        length = 3 * n;
        data = px;
        flag = 0;
    }
    // The length field has 16 bits; raw data fits up to 21845 pixels. The test comes before
    // anything of this command is queued.
    if (length > 0xFFFF) {
        g_os->printerror("epson::driver_print_line: ESC/P-R line of %d bytes past 16 bits",
                         length);
        return QF_FAILED;
    }
    // The 7 extra bytes are x, y, the flag and the data length: 2 + 2 + 1 + 2.
    escpr_command(this, 'd', (uint32_t)length + 7, "dsnd");
    epson_be16(this, (uint32_t)info_.escpr_x);
    epson_be16(this, (uint32_t)info_.escpr_y);
    put_byte((uint8_t)flag);
    epson_be16(this, (uint32_t)length);
    // The queued header has to go out ahead of the pixel data, which is skipped if this write
    // fails.
    int rc = write_buffer(0);
    if (rc == QF_OK)
        rc = write_pass(0, data, (uint32_t)length);
    // The position advances even when a write failed, unlike the error returns above, which leave
    // it unchanged.
    info_.escpr_y++;
    return rc;
}
