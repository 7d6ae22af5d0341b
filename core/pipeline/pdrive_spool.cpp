// The duplex and copy spool of the page loop: dithered lines written to private temporary
// files and printed back later, reversed and mirrored for turned back sides or once more per
// copy.
#include "pipeline/pdrive_class.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "support/support.h"
#include "system/cancel_class.h"
#include "system/os_class.h"

// Bytes of a spooled line's header: the first word of the line and 44 bytes per channel slot.
static const uint32_t line_header = 532;
// The 44 bytes are eight info bytes, a four byte length and eight plane lengths of four bytes.
// Twelve slots and the first word make 12 x 44 + 4 = 532.
static const uint32_t slot_bytes = 44;

// Chooses for the whole document whether pages are printed directly, spooled or both.
// spool_page_setup then changes this state at each page, so the values set here are those from
// before the first page.
void pdrive_class::spool_document_setup()
{
    tumble = held = spool = copies_spool = mirror_line = spool_index = spooled = 0;
    direct = 1;
    spool_path[0][0] = spool_path[1][0] = 0;
    const docinfo &d = docinfo_rec;
    // Copies are made from the spool only if the printer is given no copy count of its own and
    // more than one copy is wanted.
    if (d.printer_copies == 0 && d.copies > 1) {
        spool = 1;
        held = pageinfo_rec.flip ? 1 : 0;
    }
    if (d.duplex && d.duplex_param[3] != 0) {
        tumble = 1;
        // The index and held are both flipped before a page uses them. Starting with 1 and 1, the
        // first page takes file 0 and prints directly, and the second takes file 1 and is held
        // back. With flip set, the first page is the held one.
        spool_index = 1;
        held = pageinfo_rec.flip ? 0 : 1;
    }
    if (spool && d.duplex) {
        copies_spool = 1;
        spool_index = 1;
        held = pageinfo_rec.flip ? 0 : 1;
    }
}

static int32_t round_px(int64_t dpi, int64_t length)
{
    return int32_t((dpi * length + 500) / 1000);
}

// Works out this page's route. With held set its lines only go to the spool and are printed at the
// page end; with direct set they reach the printer at once, and may be spooled as well for later
// copies. Has to run once per page, as it moves the alternation on.
int pdrive_class::spool_page_setup()
{
    const pageinfo &p = pageinfo_rec;
    lines_sent = 0;
    // The margins are rounded one by one before they are subtracted, so the shift matches whole
    // pixel margins on both sides.
    x_shift = round_px(p.dither_dpi_x, p.margin_left) - round_px(p.dither_dpi_x, p.margin_right);
    y_shift = round_px(p.dither_dpi_y, p.margin_top) - round_px(p.dither_dpi_y, p.margin_bottom);
    // Table for mirroring a byte of one-bit pixels: bit b moves to bit 7 - b, so 0x06 becomes
    // 0x60.
    for (int i = 0; i < 256; i++) {
        uint8_t r = 0;
        for (int b = 0; b < 8; b++)
            if (i & (1 << b))
                r |= uint8_t(0x80 >> b);
        reverse_bits[i] = r;
    }
    // Two mirrorings cancel each other, hence the exclusive or. The held sides below flip the
    // value once more.
    mirror_line = (p.mirror ? 1 : 0) ^ (p.paper_mirror ? 1 : 0);
    // With duplex copies both sides are spooled, since both are needed again, and they alternate
    // between the two files. Only one of them is also printed directly.
    if (copies_spool) {
        spool = 1;
        spool_index ^= 1;
        if (held) {
            held = 0;
            direct = 1;
        } else {
            held = 1;
            direct = 0;
            mirror_line ^= tumble;
        }
    } else if (tumble) {
        // Without copies only the held side needs a file. The direct side turns spooling off, so
        // it leaves no records.
        spool_index ^= 1;
        if (held) {
            held = 0;
            spool = 0;
            direct = 1;
        } else {
            held = 1;
            spool = 1;
            direct = 0;
            mirror_line ^= 1;
        }
    } else if (p.flip) {
        // A flipped page outside the duplex cases is always held back, because its last line has
        // to be printed first.
        held = 1;
        spool = 1;
        direct = 0;
        mirror_line ^= 1;
    }
    if (!spool)
        return QF_OK;
    int r = tumble_open_file(spool_index);
    // Without a file spooling is switched off, so that the output methods don't try to write to
    // it.
    if (r != QF_OK)
        spool = 0;
    return r;
}

// Starts a fresh file for one of the two sides. A file still open is finished first, and the
// previous one in this slot is deleted before its path is overwritten.
int pdrive_class::tumble_open_file(int index)
{
    if (index < 0 || index > 1)
        return QF_FAILED;
    if (spool_file)
        tumble_close_file();
    if (spool_path[index][0])
        g_os->delete_file(spool_path[index]);
    int fd = -1;
    // The descriptor may be valid although fdopen failed; then it is closed and the file deleted
    // here. The cleared path keeps later clean-up from deleting it again.
    if (g_os->create_temp_file(spool_path[index], nullptr, &fd) != 0 || !(spool_file = fdopen(fd, "wb"))) {
        if (fd >= 0) {
            ::close(fd);
            g_os->delete_file(spool_path[index]);
        }
        spool_path[index][0] = 0;
        g_os->printfatal("pdrive::tumble_open_file: can't open file");
        return QF_NOT_OPENED;
    }
    // The start marker takes the first four bytes, so records begin at offset 4. Reading backwards
    // ends there.
    const int32_t start = -1;
    if (std::fwrite(&start, 4, 1, spool_file) != 1) {
        g_os->printfatal("pdrive::tumble_open_file: can't write");
        return QF_WRITE_FAILED;
    }
    g_os->printlog("Duplex ON, spooling to ");
    g_os->printlog_text(spool_path[index]);
    return QF_OK;
}

// Bytes of line data a channel of a line carries.
static uint64_t channel_bytes(const channelline &ch)
{
    // A channel with several planes counts its plane lengths, at most eight, and one with a single
    // plane its len. Writer and reader both use this sum, so they agree on where each channel
    // starts.
    if (ch.info.planes > 1) {
        uint64_t n = 0;
        for (int p = 0; p < ch.info.planes && p < 8; p++)
            n += ch.plane_len[p];
        return n;
    }
    return ch.len;
}

// A record is a length word, the 532 byte header, the channel data and the length word again. The
// repeated word lets the file be read from its end. The length counts the first word but not the
// last: 1000 data bytes give 1536 and take 1540 bytes in the file.
int pdrive_class::tumble_put_line(const ditheredline *line)
{
    // Set before the write is tried, so it says that lines were sent to the spool, not that they
    // arrived.
    spooled = 1;
    if (!spool_file)
        return QF_WRITE_FAILED;
    int count = line->count < QF_MAX_INK_CHANNELS ? line->count : QF_MAX_INK_CHANNELS;
    uint64_t data = 0;
    for (int c = 0; c < count; c++)
        data += channel_bytes(line->channel[c]);
    // Keeps the length within a positive 32-bit number, so it also can't be mistaken for the -1 of
    // a marker.
    if (data > 0x7FFFFFFF - 536) {
        g_os->printerror("pdrive::tumble_put_line: can't write 2 len = %d", int(data));
        return QF_WRITE_FAILED;
    }
    uint32_t length = 536 + uint32_t(data);
    if (std::fwrite(&length, 4, 1, spool_file) != 1) {
        g_os->printerror("pdrive::tumble_put_line: can't write 0");
        return QF_WRITE_FAILED;
    }
    uint8_t header[line_header];
    std::memset(header, 0, sizeof(header));
    // The first four bytes of the line include its channel count, which tumble_get_line restores
    // the same way.
    std::memcpy(header, line, 4);
    for (int c = 0; c < count; c++) {
        const channelline &ch = line->channel[c];
        uint8_t *slot = header + 4 + c * slot_bytes;
        slot[0] = ch.info.id;
        slot[1] = ch.info.bits;
        slot[2] = ch.info.planes;
        slot[3] = ch.info.levels;
        slot[4] = ch.info.spare;
        slot[5] = ch.info.black_percent;
        slot[6] = ch.info.zpass_code;
        slot[7] = ch.info.dtf;
        // Lengths are stored but pointers are not; the reader points the channels into its own
        // buffer.
        std::memcpy(slot + 8, &ch.len, 4);
        std::memcpy(slot + 12, ch.plane_len, 32);
    }
    if (std::fwrite(header, sizeof(header), 1, spool_file) != 1) {
        g_os->printerror("pdrive::tumble_put_line: can't write 1");
        return QF_WRITE_FAILED;
    }
    for (int c = 0; c < count; c++) {
        const channelline &ch = line->channel[c];
        // The data follows in channel and plane order, which the reader relies on. Empty pieces
        // are skipped because fwrite returns 0 for a size of zero, which would look like a
        // failure.
        if (ch.info.planes > 1) {
            for (int p = 0; p < ch.info.planes && p < 8; p++)
                if (ch.plane_len[p] && std::fwrite(ch.plane_data[p], ch.plane_len[p], 1, spool_file) != 1) {
                    g_os->printerror("pdrive::tumble_put_line: can't write 3");
                    return QF_WRITE_FAILED;
                }
        } else if (ch.len && std::fwrite(ch.data, ch.len, 1, spool_file) != 1) {
            g_os->printerror("pdrive::tumble_put_line: can't write 2 len = %d", int(ch.len));
            return QF_WRITE_FAILED;
        }
    }
    if (std::fwrite(&length, 4, 1, spool_file) != 1) {
        g_os->printerror("pdrive::tumble_put_line: can't write 5");
        return QF_WRITE_FAILED;
    }
    return QF_OK;
}

// An empty line is just two length words of 4 with nothing in between. It keeps its place in the
// file, so the vertical position is right when the page is read back.
int pdrive_class::tumble_put_empty_line()
{
    spooled = 1;
    const uint32_t length = 4;
    if (!spool_file || std::fwrite(&length, 4, 1, spool_file) != 1) {
        g_os->printerror("pdrive::tumble_put_empty_line: can't write 0");
        return QF_WRITE_FAILED;
    }
    if (std::fwrite(&length, 4, 1, spool_file) != 1) {
        g_os->printerror("pdrive::tumble_put_empty_line: can't write 1");
        return QF_WRITE_FAILED;
    }
    return QF_OK;
}

// Writes the end marker that stops forward reading. The flush and the close are both checked,
// since a full disk may show only then. The stream is given up even on failure, and a call without
// an open file succeeds.
int pdrive_class::tumble_close_file()
{
    if (!spool_file)
        return QF_OK;
    const int32_t end = -1;
    int result = QF_OK;
    if (std::fwrite(&end, 4, 1, spool_file) != 1 || std::fflush(spool_file) != 0) {
        g_os->printerror("pdrive::tumble_close_file: can't write");
        result = QF_WRITE_FAILED;
    }
    if (std::fclose(spool_file) != 0 && result == QF_OK) {
        g_os->printerror("pdrive::tumble_close_file: can't write");
        result = QF_WRITE_FAILED;
    }
    spool_file = nullptr;
    return result;
}

// Reads the record at the cursor (forwards: the record starting there; backwards: the one
// ending there) into the read buffer. 0 with the record's length word, 1 at a marker, -10 a
// read failure, -4 no memory, -999 a record that does not fit the file or its lengths.
int pdrive_class::tumble_get_line(int reverse, uint32_t *length)
{
    uint32_t word = 0;
    long start;
    if (reverse) {
        // The cursor marks the end of the record to read. At 4 or below only the start marker is
        // left.
        if (spool_cursor <= 4)
            return 1;   // back at the start marker
        if (spool_cursor < 8 || std::fseek(spool_file, spool_cursor - 4, SEEK_SET) != 0) {
            g_os->printerror("pdrive::tumble_get_line: can't seek 1");
            return QF_READ_FAILED;
        }
        if (std::fread(&word, 4, 1, spool_file) != 1) {
            g_os->printerror("pdrive::tumble_get_line: can't read 1");
            return QF_READ_FAILED;
        }
        // Going back over the trailing word and the record finds its start: a cursor of 1544 and a
        // length of 1536 give 1544 - 4 - 1536 = 4.
        start = spool_cursor - 4 - long(word);
    } else {
        if (std::fseek(spool_file, spool_cursor, SEEK_SET) != 0) {
            g_os->printerror("pdrive::tumble_get_line: can't seek 1f");
            return QF_READ_FAILED;
        }
        if (std::fread(&word, 4, 1, spool_file) != 1) {
            g_os->printerror("pdrive::tumble_get_line: can't read 1f");
            return QF_READ_FAILED;
        }
        if (word == 0xFFFFFFFFu)
            return 1;
        start = spool_cursor;
    }
    // The whole record has to lie between the start marker and the file's end. Lengths of 5 to 535
    // are refused, since a line that isn't empty has a complete header.
    if (word < 4 || word > 0x7FFFFFFF || start < 4 || start + long(word) + 4 > spool_size ||
        (word > 4 && word < 536)) {
        g_os->printerror("pdrive::tumble_get_line: size mismatch %d", int(word));
        return QF_FAILED;
    }
    // The length includes its own first word, which is not read into the buffer.
    uint32_t content = word - 4;
    // The old content is not needed, so the buffer is freed before a larger one is taken. The
    // extra half saves a new allocation for each slightly longer line.
    if (content > read_buffer_size) {
        if (read_buffer)
            g_support->memfree(read_buffer);
        read_buffer_size = content + content / 2;
        read_buffer = static_cast<uint8_t *>(g_support->memalloc(read_buffer_size, "pdrive::tumble_get_line(buffer)"));
        if (!read_buffer) {
            // The size has to match the missing buffer, or a later call would take the null
            // pointer for a large enough one.
            read_buffer_size = 0;
            g_os->printerror("pdrive::tumble_get_line: out of memory");
            return QF_NO_MEMORY;
        }
    }
    uint32_t trailing = 0;
    if (std::fseek(spool_file, start + 4, SEEK_SET) != 0 ||
        (content && std::fread(read_buffer, content, 1, spool_file) != 1)) {
        g_os->printerror(reverse ? "pdrive::tumble_get_line: can't read 2" : "pdrive::tumble_get_line: can't read 2f");
        return QF_READ_FAILED;
    }
    if (std::fread(&trailing, 4, 1, spool_file) != 1 || trailing != word) {
        g_os->printerror("pdrive::tumble_get_line: can't read 3");
        return QF_READ_FAILED;
    }
    // Backwards, the start of this record is the end of the one before; forwards, the next record
    // begins after the trailing word. The cursor moves only once the record has been read
    // completely.
    spool_cursor = reverse ? start : start + long(word) + 4;
    *length = word;
    // An empty line leaves spool_line as it was, so callers have to look at the length before they
    // use it.
    if (word == 4)
        return QF_OK;
    // Rebuild the dithered line over the buffer; the channel lengths must add up.
    std::memset(&spool_line, 0, sizeof(spool_line));
    std::memcpy(&spool_line, read_buffer, 4);
    int count = spool_line.count;
    // Checked before the loop, since the count indexes both the channel array and the header's
    // slots.
    if (count > QF_MAX_INK_CHANNELS) {
        g_os->printerror("pdrive::tumble_get_line: size mismatch %d", int(word));
        return QF_FAILED;
    }
    uint64_t at = line_header;
    for (int c = 0; c < count; c++) {
        channelline &ch = spool_line.channel[c];
        const uint8_t *slot = read_buffer + 4 + c * slot_bytes;
        ch.info.id = slot[0];
        ch.info.bits = slot[1];
        ch.info.planes = slot[2];
        ch.info.levels = slot[3];
        ch.info.spare = slot[4];
        ch.info.black_percent = slot[5];
        ch.info.zpass_code = slot[6];
        ch.info.dtf = slot[7];
        std::memcpy(&ch.len, slot + 8, 4);
        std::memcpy(ch.plane_len, slot + 12, 32);
        uint64_t n = channel_bytes(ch);
        // Each channel is checked against the content before its pointers are set, so they can't
        // reach past the record. They stay usable only until the next call reuses or replaces the
        // buffer.
        if (at + n > content) {
            g_os->printerror("pdrive::tumble_get_line: size mismatch %d", int(word));
            return QF_FAILED;
        }
        if (ch.info.planes > 1) {
            uint64_t p_at = at;
            for (int p = 0; p < ch.info.planes && p < 8; p++) {
                ch.plane_data[p] = read_buffer + p_at;
                p_at += ch.plane_len[p];
            }
        } else {
            ch.data = read_buffer + at;
        }
        at += n;
    }
    if (at != content) {
        g_os->printerror("pdrive::tumble_get_line: size mismatch %d", int(word));
        return QF_FAILED;
    }
    return QF_OK;
}

// Prints the spooled lines of one file, from the last to the first if reverse is set. The file has
// to be closed by then, because it is opened again by its path and must hold its end marker.
int pdrive_class::tumble_print_lines(int reverse, int index)
{
    if (index < 0 || index > 1)
        return QF_FAILED;
    if (!printer)
        return QF_FAILED;
    const int32_t raster_height = pageinfo_rec.raster_height;
    int printed = 0, drop = 0;
    int result = QF_OK;
    if (reverse) {
        // Aligns the turned page: with 7000 raster lines, 6900 sent and a y_shift of 30, 70 empty
        // lines go first. A y_shift of 130 gives -30, and the first 30 records read are dropped
        // instead.
        int shift = docinfo_rec.duplex_adjust == 1 ? 0 : raster_height - lines_sent - y_shift;
        g_os->printlog("vertical shift %d", shift);
        for (; shift > 0 && printed < raster_height && result == QF_OK; shift--, printed++)
            result = printer->print_empty_line();
        if (shift < 0)
            drop = -shift;
    }
    int fd = ::open(spool_path[index], O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    FILE *f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0)
            ::close(fd);
        g_os->printerror("pdrive::tumble_print_lines: can't open file");
        return QF_NOT_OPENED;
    }
    // tumble_get_line reads through spool_file, so the reading stream takes its place for the loop
    // and the previous one is put back afterwards.
    FILE *writing = spool_file;
    spool_file = f;
    std::fseek(f, 0, SEEK_END);
    spool_size = std::ftell(f);
    // Backwards reading starts in front of the end marker, forwards reading behind the start
    // marker.
    spool_cursor = reverse ? spool_size - 4 : 4;
    while (result == QF_OK) {
        uint32_t length = 0;
        int r = tumble_get_line(reverse, &length);
        if (r == 1)
            break;
        if (r != QF_OK) {
            result = r;
            break;
        }
        if (drop > 0) {
            drop--;
            continue;
        }
        // Lines beyond the raster height are still read up to the marker but not printed, so a
        // damaged record among them is still reported.
        if (printed >= raster_height)
            continue;
        // A copy of a large page takes a while: a cancel stops it within the page.
        if ((printed & 255) == 0 && cancel_class::requested()) {
            result = QF_ABORTED;
            break;
        }
        result = length == 4 ? printer->print_empty_line() : printer->print_line(&spool_line);
        printed++;
    }
    std::fclose(f);
    spool_file = writing;
    if (result != QF_OK && result != QF_ABORTED)
        g_os->printerror("pdrive::tumble_print_lines: error reading file");
    return result;
}

// Closes an open file before deleting both, then clears the paths and frees the read buffer. The
// pointers in spool_line are not valid after this.
void pdrive_class::delete_spool_files()
{
    if (spool_file)
        tumble_close_file();
    for (int i = 0; i < 2; i++) {
        if (spool_path[i][0])
            g_os->delete_file(spool_path[i]);
        spool_path[i][0] = 0;
    }
    if (read_buffer)
        g_support->memfree(read_buffer);
    read_buffer = nullptr;
    read_buffer_size = 0;
}

// A line goes through line_output only when it is printed directly and not spooled. In the other
// cases it is spooled, printed or both right here, as the page's flags say.
int pdrive_class::output_line(ditheredline *line)
{
    if (line_output && direct && !spool)
        return line_output->put_line(line);
    int result = QF_OK;
    // A failed spool write doesn't keep the line from the printer. The first error is the one
    // returned.
    if (spool && tumble_put_line(line) != QF_OK)
        result = QF_WRITE_FAILED;
    if (direct) {
        int r = printer->print_line(line);
        if (result == QF_OK)
            result = r;
    }
    return result;
}

// Prints like the direct branch of output_line, but with the time spent in the printer added to
// output_watch.
int pdrive_class::printer_line(ditheredline *line)
{
    output_watch.start();
    int r = printer->print_line(line);
    output_watch.stop();
    return r;
}

int pdrive_class::printer_empty_line()
{
    output_watch.start();
    int r = printer->print_empty_line();
    output_watch.stop();
    return r;
}

// Routes an empty line just as output_line does a printed one, so the line order is the same on
// both ways.
int pdrive_class::output_empty_line()
{
    if (line_output && direct && !spool)
        return line_output->put_empty_line();
    int result = QF_OK;
    if (spool && tumble_put_empty_line() != QF_OK)
        result = QF_WRITE_FAILED;
    if (direct) {
        int r = printer->print_empty_line();
        if (result == QF_OK)
            result = r;
    }
    return result;
}

// Finishes the page's spool file and, for a held page, prints it now. A page that was printed
// directly only needs its file closed for the copies.
int pdrive_class::spool_page_end_before()
{
    if (!spool)
        return QF_OK;
    // A spool file without its end or its last lines would print a short page or copy.
    int r = tumble_close_file();
    if (r != QF_OK || !held)
        return r;
    // Duplex and flipped sides are read from the end. A held page that is neither is printed in
    // its original order.
    return tumble_print_lines(tumble || pageinfo_rec.flip, spool_index);
}

// Prints the remaining copies once the page, or with duplex copies the second side, has been
// spooled. It relies on spool_page_end_before having closed the file.
int pdrive_class::spool_page_end_after()
{
    int result = QF_OK;
    const docinfo &d = docinfo_rec;
    // With duplex copies nothing happens after file 0, because a copy needs both sides. After file
    // 1 each copy prints file 0 and then file 1.
    bool copies_now = copies_spool ? spool_index == 1
                                   : (spool && d.printer_copies == 0 && d.copies > 1);
    if (spooled && copies_now) {
        int flip = pageinfo_rec.flip ? 1 : 0;
        // Starts at 1 since the first copy has already been printed from the page itself; three
        // copies run the loop twice.
        for (int copy = 1; copy < d.copies && result == QF_OK; copy++) {
            // A cancel ends the copies at once: the rest of the job goes nowhere.
            if (cancel_class::requested()) {
                result = QF_ABORTED;
                break;
            }
            result = printer->begin_page(&pageinfo_rec, &page_channels);
            if (result != QF_OK)
                break;
            int r = tumble_print_lines(flip, 0);
            // The page is ended even if its lines failed, so that each begun page is closed. The
            // error of the lines goes before that of the end.
            int e = printer->end_page();
            result = r != QF_OK ? r : e;
            if (result == QF_OK && copies_spool) {
                result = printer->begin_page(&pageinfo_rec, &page_channels);
                if (result == QF_OK) {
                    // In tumble mode the second side is read in the opposite direction to the
                    // first: without flip, file 0 runs forwards and file 1 backwards. Otherwise
                    // both run the same way.
                    r = tumble_print_lines(flip != tumble, 1);
                    e = printer->end_page();
                    result = r != QF_OK ? r : e;
                }
            }
        }
    }
    // With duplex copies the files are kept after the first side, since the copies still need file
    // 0, and both are deleted after the second.
    if (copies_spool ? spool_index == 1 : spool != 0)
        delete_spool_files();
    return result;
}
