// Splitting dithered lines over z passes: a printer resolution that is a multiple of the
// dither resolution prints each line's dot codes as several 1- or 2-bit lines.
#include "pipeline/printer_class.h"

#include <cstring>

#include "support/support.h"
#include "system/os_class.h"

// Spreads dithered pixels over zpass_y output lines and widens them by zpass_x.
// alloc_zpass_channels sets up temp_line and a buffer for each channel and pass, split_z_passes
// fills the buffers from source_line, and set_z_pass then points temp_line at one pass and makes
// it current_line. zpass_counter is kept from line to line and shifts the pass a pixel's first dot
// goes to. After a failed allocation the blocks already obtained stay attached until
// free_zpass_channels releases them.
int printer_class::alloc_zpass_channels()
{
    temp_line = static_cast<ditheredline *>(
        g_support->memalloc(sizeof(ditheredline), "printer::alloc_temp_ditherchannels(line)"));
    if (!temp_line)
        return QF_NO_MEMORY;
    std::memset(temp_line, 0, sizeof(ditheredline));
    int count = channel_set.numchannels;
    if (count > QF_MAX_INK_CHANNELS)
        count = QF_MAX_INK_CHANNELS;
    temp_line->count = uint16_t(count);
    for (int c = 0; c < count; c++) {
        channelinfo &own = channel_set.channel[c];
        channelinfo &rec = temp_line->channel[c].info;
        rec.id = own.id;
        rec.spare = own.spare;
        rec.black_percent = own.black_percent;
        rec.zpass_code = own.zpass_code;
        rec.dtf = own.dtf;
        // Codes 3 and 4 need two bits a dot, for three and four levels; other codes print plain
        // on/off dots.
        rec.bits = own.zpass_code == 3 || own.zpass_code == 4 ? 2 : 1;
        rec.levels = own.zpass_code == 3 ? 3 : own.zpass_code == 4 ? 4 : 2;
        // The channel set takes over the split format too, so code that reads it afterwards sees
        // the depth of the output lines.
        own.bits = rec.bits;
        own.levels = rec.levels;
        rec.planes = 1;
        rec.drop_size0 = 0;
        for (int l = 0; l < 3; l++)
            rec.drop_size[l] = 100;
        for (int l = 0; l < 4; l++)
            rec.level_value[l] = uint8_t(l);
        // Rounds up to whole bytes in 64 bits, so the product cannot overflow 32: 2 x 1001 pixels
        // at 1 bit are 2002 bits and need 251 bytes.
        int64_t len = (int64_t(zpass_x) * page_info.printer_width * rec.bits + 7) / 8;
        if (len < 1)
            len = 1;
        if (len > INT32_MAX)
            return QF_NO_MEMORY;
        // This is the capacity; split_z_passes cuts the length of the current line to it.
        zpass_buffer_len[c] = uint32_t(len);
        for (int p = 0; p < zpass_y; p++) {
            zpass_buffer[c][p] = static_cast<uint8_t *>(
                g_support->memalloc(uint32_t(len), "printer::alloc_temp_ditherchannels(passbuffer)"));
            if (!zpass_buffer[c][p])
                return QF_NO_MEMORY;
            std::memset(zpass_buffer[c][p], 0, size_t(len));
        }
    }
    return QF_OK;
}

// Walks the full array bounds instead of the counts in use, so a half-finished allocation is
// released as well, and a second call finds just null pointers.
void printer_class::free_zpass_channels()
{
    for (int c = 0; c < QF_MAX_INK_CHANNELS; c++) {
        for (int p = 0; p < QF_MAX_ZPASS_Y; p++) {
            if (zpass_buffer[c][p])
                g_support->memfree(zpass_buffer[c][p]);
            zpass_buffer[c][p] = nullptr;
        }
        zpass_buffer_len[c] = 0;
        zpass_line_len[c] = 0;
    }
    if (temp_line)
        g_support->memfree(temp_line);
    temp_line = nullptr;
}

// Moves pointers and lengths, not dots, so the line must have gone through split_z_passes before
// its first pass is selected. temp_line shows a single pass at a time.
int printer_class::set_z_pass(int pass)
{
    if (pass >= zpass_y || pass < 0 || !temp_line) {
        g_os->printerror("printer::set_z_pass: pass number %d >= %d", pass, zpass_y);
        return QF_FAILED;
    }
    for (int c = 0; c < temp_line->count; c++) {
        channelline &ch = temp_line->channel[c];
        ch.data = zpass_buffer[c][pass];
        ch.len = zpass_line_len[c];
        // The format has one plane, so plane 0 is the whole line.
        ch.plane_data[0] = ch.data;
        ch.plane_len[0] = ch.len;
    }
    even_pass = (pass % 2 == 0) ? 1 : 0;
    current_line = temp_line;
    return QF_OK;
}

// Codes 1 and 2: one bit per output pixel and pass, each source pixel spread over xfactor
// output pixels. Code 1 spreads a count of dots evenly over the passes, code 2 gives the low
// nibble's dots to even and the high nibble's to odd passes.
static void split_bits(int code, const uint8_t *src, uint32_t n, uint32_t max_out, int xfactor,
                       int passes, int s, uint8_t *const *out)
{
    // Gathers one output byte for each pass; the bytes are stored together once eight pixels are
    // complete.
    uint8_t acc[QF_MAX_ZPASS_Y] = {0};
    uint8_t mask = 0x80;
    uint32_t byte = 0, produced = 0;
    for (uint32_t i = 0; i < n; i++) {
        // max_out is the pixel room of the buffers, so a source line wider than the output is cut
        // here.
        for (int x = 0; x < xfactor && produced < max_out; x++) {
            unsigned u = src[i];
            // Skipping empty pixels also keeps zero out of the division by u below.
            if (u) {
                int k = s;
                if (code == 2) {
                    // With 4 passes, s = 0 and u = 0x12, passes 0 and 2 take the two low-nibble
                    // dots, pass 1 takes the high one and pass 3 stays empty.
                    for (int step = 0; step < passes; step++) {
                        if (k % 2 == 0) {
                            if ((u & 0x0F) >= 1) {
                                u -= 1;
                                acc[k] |= mask;
                            }
                        } else if ((u & 0xF0) >= 16) {
                            u -= 16;
                            acc[k] |= mask;
                        }
                        k = (k + 1) % passes;
                    }
                } else {
                    // The stride spaces the dots: 2 dots over 4 passes from s = 1 give stride 2
                    // and land on passes 1 and 3.
                    int stride = passes / int(u);
                    for (int step = 0; step < passes && u >= 1; step++) {
                        u -= 1;
                        acc[k] |= mask;
                        k = (k + stride) % passes;
                    }
                }
            }
            // The start moves on for empty pixels too, so neighbouring pixels begin on different
            // passes when there are several.
            s = (s + 1) % passes;
            produced++;
            mask >>= 1;
            if (!mask) {
                for (int p = 0; p < passes; p++) {
                    out[p][byte] = acc[p];
                    acc[p] = 0;
                }
                byte++;
                mask = 0x80;
            }
        }
    }
    // Stores a last byte that is not full; its unused low bits stay 0.
    if (mask != 0x80)
        for (int p = 0; p < passes; p++)
            out[p][byte] = acc[p];
}

// Code 4: large, medium and small drops (bits 6-7, 3-5, 0-2) as 2-bit dots, each source
// pixel spread over xfactor output pixels; every pass takes the largest drop left.
static void split_drops(const uint8_t *src, uint32_t n, uint32_t max_out, int xfactor,
                        int passes, int s, uint8_t *const *out)
{
    uint8_t acc[QF_MAX_ZPASS_Y] = {0};
    int shift = 6;
    uint32_t byte = 0, produced = 0;
    for (uint32_t i = 0; i < n; i++) {
        for (int x = 0; x < xfactor && produced < max_out; x++) {
            unsigned u = src[i];
            int k = s;
            // Byte 0x49 holds one drop of each size: from s = 0, pass 0 gets 3, pass 1 gets 2,
            // pass 2 gets 1 and a fourth pass stays 0. Drops beyond the number of passes are not
            // printed.
            for (int step = 0; step < passes; step++) {
                unsigned value;
                // The large count is the topmost field, so a plain comparison finds it without a
                // mask.
                if (u >= 64) {
                    u -= 64;
                    value = 3;
                } else if (u & 0x38) {
                    u -= 8;
                    value = 2;
                } else if (u & 0x07) {
                    u -= 1;
                    value = 1;
                } else {
                    break;
                }
                acc[k] |= uint8_t(value << shift);
                k = (k + 1) % passes;
            }
            s = (s + 1) % passes;
            produced++;
            // Four dots fill a byte, at shifts 6, 4, 2 and 0.
            shift -= 2;
            if (shift < 0) {
                for (int p = 0; p < passes; p++) {
                    out[p][byte] = acc[p];
                    acc[p] = 0;
                }
                byte++;
                shift = 6;
            }
        }
    }
    if (shift != 6)
        for (int p = 0; p < passes; p++)
            out[p][byte] = acc[p];
}

void printer_class::split_z_passes()
{
    const int passes = zpass_y;
    for (int c = 0; c < temp_line->count; c++) {
        // A channel that the source line lacks counts as empty and gets length 0.
        const channelline *src = c < source_line->count ? &source_line->channel[c] : nullptr;
        uint32_t n = src && src->data ? src->len : 0;
        int bits = temp_line->channel[c].info.bits;
        uint64_t want = (uint64_t(n) * uint32_t(zpass_x) * uint32_t(bits) + 7) / 8;
        uint32_t len = want < zpass_buffer_len[c] ? uint32_t(want) : zpass_buffer_len[c];
        zpass_line_len[c] = len;
        // Clears what the previous line left, since the split writes no more bytes than its pixels
        // need.
        for (int p = 0; p < passes; p++)
            std::memset(zpass_buffer[c][p], 0, len);
        // Both c and the counter advance in this loop, so channels start two passes apart: with 4
        // passes and the counter at 0, channels 0, 1 and 2 start at 0, 2 and 0.
        int s = (zpass_counter + c) % passes;
        zpass_counter = (zpass_counter + 1) % passes;
        int code = channel_set.channel[c].zpass_code;
        if (code == 1 || code == 2) {
            // The limit is in pixels: eight a byte here, four a byte for the 2-bit dots of code 4.
            split_bits(code, src ? src->data : nullptr, n, len * 8, zpass_x, passes, s,
                       zpass_buffer[c]);
        } else if (code == 4) {
            split_drops(src ? src->data : nullptr, n, len * 4, zpass_x, passes, s, zpass_buffer[c]);
        }
    }
}
