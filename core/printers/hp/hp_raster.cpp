// HP raster output: head buffers that gather the compressed planes of each channel for one
// output row, rows in the model's channel order with blank-row skipping, the contone rows of
// methods 10, 15, 3 and 2, and the raw-pixel output.
#include "printers/hp/hp_class.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "support/malloc_ff.h"
#include "support/support.h"

// Models that get every row, blank or not.
static const char *const every_row_models[] = {"Z2100", "Z3100", "Z520", nullptr};
// Models whose contone rows always carry the whole line.
static const char *const whole_line_models[] = {"Z2100", "Z3100", "T520", nullptr};
// Blank rows held back before one is sent.
static const int max_blank_rows = 1000;

// Every data pointer starts null and every length 0, so a head whose planes are only partly
// allocated can still go through free_head_buffers. The object is built by placement new in a
// malloc_ff block, which is why it is released there by an explicit destructor call and std::free,
// not by delete.
static hp_head *new_head(uint8_t id, int rows, int planes, int offset)
{
    void *block = malloc_ff(sizeof(hp_head));
    if (!block)
        return nullptr;
    hp_head *h = new (block) hp_head;
    h->id = id;
    h->rows = (int16_t)rows;
    h->planes = (int16_t)planes;
    h->row_offset = (int16_t)offset;
    h->lines = 0;
    h->capacity = 0;
    for (int r = 0; r < 8; r++)
        for (int p = 0; p < 8; p++) {
            h->data[r][p] = nullptr;
            h->length[r][p] = 0;
        }
    return h;
}

// Drops the old buffers first, so it can run again for a new geometry. A failure returns at once
// and leaves what was already allocated in heads and the contone pointers, where free_head_buffers
// finds it.
int hp_class::alloc_head_buffers()
{
    free_head_buffers();
    if (contone_mode != 0) {
        uint32_t px = (uint32_t)(pixel_width > 0 ? pixel_width : 1);
        uint32_t out_size = px * 6 + (uint32_t)method_bound(vip_bytes * (int)px);
        heads[0] = new_head(channel_set.channel[0].id, 1, 1, 0);
        if (!heads[0])
            return QF_NO_MEMORY;
        head_count = 1;
        contone_out = static_cast<uint8_t *>(
            g_support->memalloc(out_size, "hp_c::alloc_h(colorlaser outbuffer)"));
        contone_pixels = static_cast<uint8_t *>(
            g_support->memalloc(px * 4, "hp_c::alloc_h(colorlaser tempbuffer)"));
        contone_seed = static_cast<uint8_t *>(
            g_support->memalloc(px * 4, "hp_c::alloc_h(colorlaser seedbuffer)"));
        if (!contone_out || !contone_pixels || !contone_seed) {
            g_os->printerror("hp::alloc_head_buffers: no memory for colorlaser buffer");
            return QF_NO_MEMORY;
        }
        // The head only borrows contone_out, and the class member stays the owner. That is why
        // free_head_buffers skips this address when it walks the head's table.
        heads[0]->data[0][0] = contone_out;
        heads[0]->capacity = out_size;
        // The seed of a new page: white for method 10, nothing for 15 and 3.
        std::memset(contone_seed, compression == 15 && vip_bytes == 4 ? 0x00 : 0xFF, px * 4);
        return QF_OK;
    }
    // Dots round up to whole bytes: 1001 dots need (1001 + 7) / 8 = 126 bytes. Black takes the
    // wider of pixel_width and line_width, the other channels use color_width.
    int n = (std::max(pixel_width, line_width) + 7) / 8;
    int m = (color_width + 7) / 8;
    bool mode3 = compression == 3;
    g_os->printlog(mode3 ? "ALLOCATING MODE3" : "ALLOCATING MODE2");
    for (int i = 0; i < num_channels && i < QF_MAX_INK_CHANNELS; i++) {
        const channelinfo &c = channel_set.channel[i];
        bool black = c.id == 4;
        int rows = black ? y_ratio : 1;
        int planes = black ? black_planes : color_planes;
        // With y_ratio 2, black gets 2 rows at offset 0 and a colour 1 row at offset 1. Both are
        // then full after 2 input lines (0 + 2 and 1 + 1), the sum row_step waits for.
        int offset = black ? 0 : y_ratio - 1;
        // add_line never feeds this head, so its line count stays 0. With y_ratio of at least 1
        // the negative offset brings row_offset + rows to 0 or less, so row_step does not wait for
        // it and send_row sends its planes with length 0.
        if (added_black && i == 3)
            offset = -y_ratio;
        int bytes = black ? n : m;
        int bound = mode3 ? deltarow_bound(bytes) : byterun1_bound(bytes);
        heads[i] = new_head(c.id, rows, planes, offset);
        if (!heads[i])
            return QF_NO_MEMORY;
        // Raised only once the head exists, so loops that run to head_count meet no null head,
        // even after a later allocation fails.
        head_count = i + 1;
        heads[i]->capacity = (uint32_t)bound * (c.bits > 0 ? c.bits : 1);
        for (int r = 0; r < rows; r++)
            for (int p = 0; p < planes; p++) {
                heads[i]->data[r][p] = static_cast<uint8_t *>(
                    g_support->memalloc(heads[i]->capacity, "hp_c::alloc_h(headbuffer)"));
                if (!heads[i]->data[r][p]) {
                    g_os->printerror("hp::alloc_head_buffers: no memory");
                    return QF_NO_MEMORY;
                }
            }
    }
    return QF_OK;
}

void hp_class::free_head_buffers()
{
    // Walks all slots, not just head_count, and clears each one, so a second call finds nothing
    // left to free.
    for (int i = 0; i < QF_MAX_INK_CHANNELS; i++) {
        hp_head *h = heads[i];
        if (!h)
            continue;
        // The heads must go before the contone buffers: once contone_out was nulled below, the
        // comparison would no longer recognise the borrowed pointer and the buffer would be freed
        // twice.
        for (int r = 0; r < 8; r++)
            for (int p = 0; p < 8; p++)
                if (h->data[r][p] && h->data[r][p] != contone_out)
                    g_support->memfree(h->data[r][p]);
        h->~hp_head();
        std::free(h);
        heads[i] = nullptr;
    }
    head_count = 0;
    for (uint8_t **b : {&contone_out, &contone_pixels, &contone_seed}) {
        if (*b)
            g_support->memfree(*b);
        *b = nullptr;
    }
}

// Stores one input line as compressed planes in the row slot given by the head's line count. A
// null line means blank. The count rises even when the line is then refused, and row_step sets it
// back to 0 once the row is complete.
int hp_class::head_addline(hp_head *head, const channelline *line)
{
    int r = head->lines - head->row_offset;
    if (r < 0)
        r = 0;
    head->lines++;
    if (r >= head->rows) {
        g_os->printerror("hp::head_addline: too many scanlines for channel %d", head->id);
        return QF_FAILED;
    }
    if (!line) {
        for (int p = 0; p < head->planes; p++)
            head->length[r][p] = 0;
        return QF_OK;
    }
    // A plane count of 0 or 1 both mean a single plane held in data and len; only larger counts
    // use the plane arrays. Extra planes are ignored, too few are an error.
    int planes = line->info.planes > 1 ? line->info.planes : 1;
    if (planes < head->planes) {
        g_os->printerror("hp::head_addline: number of planes wrong - channel %d got %d wanted %d",
                         head->id, planes, head->planes);
        return QF_FAILED;
    }
    for (int p = 0; p < head->planes; p++) {
        const uint8_t *data = planes > 1 ? line->plane_data[p] : line->data;
        int len = (int)(planes > 1 ? line->plane_len[p] : line->len);
        if (!data || len <= 0)
            continue;
        len = trim_zeros(len, data);
        if (len == 0)
            continue;
        // Never past the plane buffer: a plane longer than the raster is refused.
        if ((uint32_t)byterun1_bound(len) > head->capacity) {
            g_os->printerror("hp::head_addline: plane of %d bytes longer than the raster", len);
            return QF_FAILED;
        }
        head->length[r][p] = (uint32_t)byterun1compress(len, data, head->data[r][p]);
    }
    return QF_OK;
}

// Writes one row as a single combined escape sequence: the prefix once, then a length and its
// bytes per plane. A lowercase v keeps the sequence open and the capital W closes it, so exactly
// the last plane must carry the W. Lengths return to 0 once their plane has been handled, ready
// for the next row.
int hp_class::send_row()
{
    int result = begin_transfer();
    char text[32];
    // Held-back blank rows must go out before this row's data, as one vertical skip. After 7 blank
    // rows the text is the escape prefix followed by 7Y.
    if (result == 0 && blank_rows > 0) {
        int n = std::snprintf(text, sizeof(text), "\x1b*b%dY", blank_rows);
        result = write_pass(0, text, (uint32_t)n);
        blank_rows = 0;
    }
    if (result == 0)
        result = write_pass(0, "\x1b*b", 3);
    int sent = 0;
    if (contone_mode != 0) {
        // The one contone head carries the whole pixel row.
        hp_head *h = heads[0];
        int n = std::snprintf(text, sizeof(text), "%uW", h->length[0][0]);
        if (result == 0)
            result = write_pass(0, text, (uint32_t)n);
        if (result == 0 && h->length[0][0])
            result = write_pass(0, h->data[0][0], h->length[0][0]);
        h->length[0][0] = 0;
    }
    // The order table holds at most 12 entries and 20 ends it early. An entry of 15 stands for
    // planes without a head, and any other value is matched against the head ids; one without a
    // matching head is passed over.
    for (int k = 0; contone_mode == 0 && k < 12 && order[k] != 20 && result == 0; k++) {
        if (order[k] == 15) {
            const char *empty = model("B9180") && page_info.color_mode == 0
                                    ? "0v0v0v0v0v0v0v0v0v0v0v0v"
                                    : "0v0v";
            int len = (int)std::strlen(empty);
            // With one plane per head the filler is halved too: 0v0v becomes 0v.
            if (heads[0] && heads[0]->planes == 1)
                len /= 2;
            result = write_pass(0, empty, (uint32_t)len);
            continue;
        }
        hp_head *h = nullptr;
        for (int i = 0; i < head_count && !h; i++)
            if (heads[i] && heads[i]->id == order[k])
                h = heads[i];
        if (!h)
            continue;
        // Counts the heads really sent, not table entries. The W therefore appears only if the
        // order table names every head, and a 15 entry has to come before the last head, since W
        // ends the sequence.
        bool last_head = sent == head_count - 1;
        for (int r = 0; r < h->rows && result == 0; r++)
            for (int p = 0; p < h->planes && result == 0; p++) {
                bool last = last_head && r == h->rows - 1 && p == h->planes - 1;
                int n = std::snprintf(text, sizeof(text), "%u%c", h->length[r][p],
                                      last ? 'W' : 'v');
                result = write_pass(0, text, (uint32_t)n);
                if (result == 0 && h->length[r][p])
                    result = write_pass(0, h->data[r][p], h->length[r][p]);
                h->length[r][p] = 0;
            }
        sent++;
    }
    // The transfer is closed even after a failed write, but the first error is the one returned.
    int end = end_transfer();
    return result != 0 ? result : end;
}

// Runs after each input line and acts only when all heads are full. row_counter rises on both
// successful paths, so it counts input lines, not output rows: with y_ratio 2 it advances by 2 for
// each row sent.
int hp_class::row_step()
{
    for (int i = 0; i < head_count; i++) {
        hp_head *h = heads[i];
        if (h->lines < h->row_offset + h->rows) {
            row_counter++;
            return QF_OK;
        }
    }
    // One non-empty plane in any head makes the whole row count as data.
    bool data = false;
    for (int i = 0; i < head_count && !data; i++)
        for (int r = 0; r < heads[i]->rows && !data; r++)
            for (int p = 0; p < heads[i]->planes && !data; p++)
                data = heads[i]->length[r][p] != 0;
    int result = QF_OK;
    // Leaving out blank rows needs both conditions: the model is not in the every-row list, and it
    // is not protocol 1 with a pcl_level below 140. Otherwise a blank row is sent with zero
    // lengths.
    bool skip = !hp_model_in(doc_info.id, every_row_models) && !(protocol == 1 && pcl_level < 140);
    if (!data && skip) {
        if (blank_rows < max_blank_rows) {
            // Blank rows ahead of first_row are not counted, so they add nothing to the later
            // vertical skip.
            if (row_counter >= first_row)
                blank_rows++;
        } else {
            // When 1000 blank rows are already held, the next one goes out through send_row: a
            // skip of 1000 followed by this row with zero lengths, 1001 rows in all. The counter
            // then starts again from 0.
            result = send_row();
            if (result == 0)
                result = flush_pass(0);
        }
    } else if (model("DEDEZIRI") && row_counter < first_row) {
        // Rows before the label's first printable row are dropped.
    } else {
        result = send_row();
    }
    if (result != 0)
        return result;
    for (int i = 0; i < head_count; i++)
        heads[i]->lines = 0;
    row_counter++;
    return QF_OK;
}

// Gives every fed head exactly one line, so their counts advance together. A channel the line does
// not have is passed as null and counts as blank.
int hp_class::add_line(const ditheredline *line)
{
    int n = channel_set.numchannels;
    for (int i = 0; i < n && i < head_count; i++) {
        if (added_black && i == 3)
            continue;
        const channelline *c = line && i < line->count ? &line->channel[i] : nullptr;
        int result = head_addline(heads[i], c);
        if (result != 0)
            return result;
    }
    return row_step();
}

// dump_mode wins over contone_mode, and only when both are 0 does the line go to the plane heads.
// driver_print_empty_line must keep the same order, or blank and printed lines of one page would
// take different routes.
int hp_class::driver_print_line()
{
    if (doc_info.dump_mode != 0)
        return raw_pixel_line(current_line);
    if (contone_mode != 0)
        return contone_line(current_line);
    return add_line(current_line);
}

int hp_class::driver_print_empty_line()
{
    if (doc_info.dump_mode != 0)
        return raw_pixel_line(nullptr);
    if (contone_mode != 0)
        return contone_line(nullptr);
    return add_line(nullptr);
}

// Builds one interleaved pixel row, compresses it into the single head and lets row_step send or
// hold it back. A length of 0 is how a blank row is signalled, so every path has to set out_len
// with that in mind.
int hp_class::contone_line(const ditheredline *line)
{
    hp_head *h = heads[0];
    if (!h)
        return QF_FAILED;
    int vb = vip_bytes;
    int width = pixel_width;
    bool whole = hp_model_in(doc_info.id, whole_line_models);
    uint32_t out_len = 0;
    bool encode = true;
    int n = 0;
    // A missing line needs no pixels at all here and keeps length 0. Whole-line models and
    // spitting still go through the pixel path, because they need a filled row.
    if (!line && contone && !whole && !spitting) {
        encode = false;
    } else {
        int channels = line ? line->count : 0;
        const uint8_t *c[4] = {nullptr, nullptr, nullptr, nullptr};
        n = width;
        // The usable width is that of the shortest of the first four channels, so the pixel loop
        // never reads past a channel's data.
        for (int i = 0; i < channels && i < 4; i++) {
            c[i] = line->channel[i].data;
            if ((int)line->channel[i].len < n)
                n = (int)line->channel[i].len;
        }
        if (!line)
            n = 0;
        uint8_t *px = contone_pixels;
        for (int x = 0; x < n; x++) {
            uint8_t v[4] = {0, 0, 0, 0};
            for (int i = 0; i < channels && i < 4; i++)
                v[i] = c[i] ? c[i][x] : 0;
            if (vb == 4) {
                if (channels == 1) {
                    px[0] = v[0];
                    px[1] = px[2] = px[3] = 0;
                } else if (channels >= 4) {
                    px[0] = v[0];
                    px[1] = v[1];
                    px[2] = v[2];
                    // With two or three channels the first byte stays 0 and contone_type picks the
                    // order. Values 10, 20, 30 become 0, 30, 20, 10 for type 4 and 0, 10, 20, 30
                    // otherwise.
                    px[3] = v[3];
                } else if (contone_type == 4) {
                    px[0] = 0;
                    px[1] = v[2];
                    px[2] = v[1];
                    px[3] = v[0];
                } else {
                    px[0] = 0;
                    px[1] = v[0];
                    px[2] = v[1];
                    px[3] = v[2];
                }
                px += 4;
            } else {
                // Three-byte pixels are inverted, so 0, 100, 255 become 255, 155, 0. A missing
                // channel counts as 0 and comes out as 255.
                px[0] = (uint8_t)(255 - v[0]);
                px[1] = (uint8_t)(255 - v[1]);
                px[2] = (uint8_t)(255 - v[2]);
                px += 3;
            }
        }
        // Fills the rest of the row with the no-ink value of the pixel format, because the
        // compressors read the full width and would otherwise pick up the previous row's pixels.
        std::memset(px, vb == 4 ? 0 : 255, (size_t)(width - n) * vb);
        if (model("DEDEZIRI")) {
            // Keeps only rows from first_row up to, not including, first_row + custom_length: with
            // 100 and 500 these are rows 100 to 599.
            if (row_counter < first_row || row_counter >= first_row + custom_length) {
                n = 0;
            } else if (spitting && vb == 4 && contone_type == 4) {
                int k = quality != 0 ? 4 : (medium < 2 ? 5 : 4);
                for (int x = 0; x < width; x++) {
                    // Raises one component per pixel to at least 2, in turn. With k 5, pixels 0 to
                    // 3 take components 0 to 3 and pixel 4 is left alone; with k 4 no pixel is
                    // left out.
                    int comp = x % k;
                    if (comp < 4 && contone_pixels[x * 4 + comp] < 2)
                        contone_pixels[x * 4 + comp] = 2;
                }
                // A row without image data would have n 0 and could be left unencoded; the line
                // width makes it count as filled.
                n = line_width;
            }
        }
        encode = n * vb != 0 || !contone || whole;
    }
    if (encode) {
        switch (compression) {
        case 10:
            out_len = (uint32_t)compress_method10(width, contone_seed, contone_pixels, h->data[0][0]);
            break;
        case 15:
            out_len = (uint32_t)compress_method15(width, vb, contone_seed, contone_pixels,
                                                  h->data[0][0]);
            break;
        case 3:
            // A row equal to the one before now differs from the seed in its first byte. An empty
            // delta would give length 0, which is treated as a blank row below.
            contone_seed[0] = (uint8_t)~contone_seed[0];
            out_len = (uint32_t)deltarow_compress(seed_valid, width * vb, contone_seed,
                                                  contone_pixels, h->data[0][0]);
            seed_valid = 1;
            break;
        case 2:
            out_len = (uint32_t)byterun1compress(width * vb, contone_pixels, h->data[0][0]);
            break;
        default: {
            int bytes = (whole ? width : n) * vb;
            std::memcpy(h->data[0][0], contone_pixels, (size_t)bytes);
            out_len = (uint32_t)bytes;
            break;
        }
        }
    }
    h->length[0][0] = out_len;
    // After an empty row the next one must not be coded against older pixels. Methods 10 and 15
    // get the seed values alloc_head_buffers starts with, and method 3 marks its seed invalid.
    if (out_len == 0) {
        if (compression == 10)
            std::memset(contone_seed, 0xFF, (size_t)width * 4);
        else if (compression == 15)
            std::memset(contone_seed, vb == 4 ? 0x00 : 0xFF, (size_t)width * 4);
        else if (compression == 3)
            seed_valid = 0;
    }
    // Contone rows bypass head_addline, so the line is counted here. With 1 row at offset 0, every
    // line completes a row.
    h->lines++;
    return row_step();
}

// Writes uncompressed rows of fixed size behind a text header that goes out once, before the first
// row. raw_width and raw_cmyk are set with the header and must not change afterwards, since the
// header announces them.
int hp_class::raw_pixel_line(const ditheredline *line)
{
    const pageinfo &p = page_info;
    if (!raw_header) {
        // The override applies only when both sides are set; a single one is ignored.
        bool override = p.raster_width_override != 0 && p.raster_height_override != 0;
        raw_width = override ? p.raster_width_override : p.printer_width;
        raw_height = override ? p.raster_height_override : p.printer_height;
        if (raw_width <= 0)
            return QF_OK;
        // Room for 4 bytes per pixel covers both formats, so the size does not depend on raw_cmyk,
        // which is decided below.
        if (!raw_buffer)
            raw_buffer = static_cast<uint8_t *>(g_support->memalloc(
                (uint32_t)raw_width * 4, "hp::driver_page_start (ddd_buffer)"));
        if (!raw_buffer)
            return QF_NO_MEMORY;
        raw_cmyk = channel_set.numchannels > 3;
        char text[256];
        int n = std::snprintf(text, sizeof(text),
                              "PAGEINFO:Width=%d,Height=%d,XRes=%d,YRes=%d\n%s\n", raw_width,
                              raw_height, p.printer_dpi_x, p.printer_dpi_y,
                              raw_cmyk ? "STARTCMYK" : "STARTRGB");
        int result = write_pass(0, text, (uint32_t)n);
        if (result != 0)
            return result;
        raw_header = 1;
    }
    int bytes = raw_cmyk ? 4 : 3;
    int n = 0;
    // A line with fewer channels than the format needs is written as blank, just like a null line.
    if (line && line->count >= bytes) {
        n = raw_width;
        for (int i = 0; i < bytes; i++)
            if ((int)line->channel[i].len < n)
                n = (int)line->channel[i].len;
    }
    uint8_t *o = raw_buffer;
    for (int x = 0; x < n; x++)
        for (int i = 0; i < bytes; i++)
            *o++ = raw_cmyk ? line->channel[i].data[x] : (uint8_t)(255 - line->channel[i].data[x]);
    // Short and blank rows are padded to raw_width, with 0 for CMYK and 255 for the inverted RGB,
    // so each row keeps the length a reader derives from the header.
    std::memset(o, raw_cmyk ? 0 : 255, (size_t)(raw_width - n) * bytes);
    int result = write_pass(0, raw_buffer, (uint32_t)(raw_width * bytes));
    return result;
}
