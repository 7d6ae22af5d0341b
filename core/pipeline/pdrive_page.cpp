// The page loop's pages and scanlines: page set-up from the driver data, every input format
// converted, screened and handed to the printer object directly or through the spool.
#include "pipeline/pdrive_class.h"

#include <algorithm>
#include <cstring>

#include "driverdata/qffile_class.h"
#include "pipeline/color_class.h"
#include "pipeline/dither_class.h"
#include "pipeline/table_class.h"
#include "support/stream_copy.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// The two built-in 8 x 8 ordered patterns (values 0 to 63).
const uint8_t clustered_pattern[8][8] = {
    {24, 22, 20, 18, 38, 40, 42, 44}, {26, 4, 2, 16, 36, 58, 60, 46},
    {28, 6, 0, 14, 34, 56, 62, 48},   {30, 8, 10, 12, 32, 54, 52, 50},
    {39, 41, 43, 45, 25, 23, 21, 19}, {37, 59, 61, 47, 27, 5, 3, 17},
    {35, 57, 63, 49, 29, 7, 1, 15},   {33, 55, 53, 51, 31, 9, 11, 13},
};
const uint8_t dispersed_pattern[8][8] = {
    {20, 32, 24, 40, 22, 34, 26, 42}, {52, 0, 56, 8, 54, 2, 58, 10},
    {28, 44, 16, 36, 30, 46, 18, 38}, {60, 12, 48, 4, 62, 14, 50, 6},
    {23, 35, 27, 43, 21, 33, 25, 41}, {55, 3, 59, 11, 53, 1, 57, 9},
    {31, 47, 19, 39, 29, 45, 17, 37}, {63, 15, 51, 7, 61, 13, 49, 5},
};

// Indexed by the w_ enumerators below. end_page walks the names and the watches together by the
// same number, so a new stage needs both lists and that loop's bound changed.
const char *const watch_names[6] = {"Profile", "Color", "Halftone", "Dither", "Print", "Total"};
enum { w_profile, w_color, w_halftone, w_dither, w_print, w_total };
// Slots of line_counts: begin_printer_page clears them and end_page logs them. n_eightbit counts
// input requests, the others count lines at the output side, so the figures do not add up to the
// lines of the page.
enum { n_skip, n_bitmap, n_white, n_bw, n_eightbit, n_others };

// What each input format is: bytes a pixel of the input (0: no pixels), whether it is
// expanded into the line buffer, and 16-bit samples.
struct input_format {
    uint8_t bytes;
    uint8_t expand;
    uint8_t sixteen;
};
// Indexed by the low byte of command. send_data turns away 9 and 18 upwards before it looks here.
// A row with expand set must have a function in the same slot of expanders, which is called
// without a null test.
const input_format formats[18] = {
    {3, 1, 0}, {4, 0, 0}, {1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, {4, 0, 0}, {0, 0, 0},
    {0, 0, 0}, {0, 0, 0}, {3, 1, 0}, {4, 0, 0}, {4, 0, 0}, {2, 1, 1}, {6, 1, 1}, {8, 0, 1},
    {8, 0, 1}, {8, 0, 1},
};

// Expanders of the input formats into pixels of four samples, (0, R, G, B) or (K, C, M, Y), of
// 8 or 16 bits; one per format that is expanded (the others have none).
typedef void (*expand_fn)(const uint8_t *in, int count, const uint8_t *palette, uint8_t *out);

// A pixel at a time as one word: the three samples loaded with the next pixel's first byte,
// moved up one byte over it; the last pixel byte by byte.
void expand_rgb(const uint8_t *__restrict in, int count, const uint8_t *, uint8_t *__restrict out)
{
    // With the bytes 10 20 30 and a following 40 (hex), a little-endian load gives 40302010. The
    // shift left makes it 30201000, stored as 00 10 20 30. The big-endian load is 10203040, and
    // the shift right leaves the same four bytes.
    int i = 0;
    for (; i + 1 < count; i++, in += 3, out += 4) {
        uint32_t w;
        std::memcpy(&w, in, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        w >>= 8;
#else
        w <<= 8;
#endif
        std::memcpy(out, &w, 4);
    }
    // A four-byte load here would read one byte past the end of the input line. A count of zero
    // skips both parts.
    if (i < count) {
        out[0] = 0;
        out[1] = in[0];
        out[2] = in[1];
        out[3] = in[2];
    }
}

void expand_bgr(const uint8_t *__restrict in, int count, const uint8_t *, uint8_t *__restrict out)
{
    for (int i = 0; i < count; i++, in += 3, out += 4) {
        out[0] = 0;
        out[1] = in[2];
        out[2] = in[1];
        out[3] = in[0];
    }
}

// Without a palette the pixels stay as they are.
void expand_palette(const uint8_t *in, int count, const uint8_t *palette, uint8_t *out)
{
    if (!palette)
        return;
    // Palette entries are four bytes in output order, so index 5 copies bytes 20 to 23. An index
    // can reach 255, so the palette has to cover the indices the line uses.
    for (int i = 0; i < count; i++)
        std::memcpy(out + 4 * i, palette + 4 * in[i], 4);
}

void expand_grey(const uint8_t *__restrict in, int count, const uint8_t *, uint8_t *__restrict out)
{
    for (int i = 0; i < count; i++, out += 4) {
        out[0] = 0;
        out[1] = out[2] = out[3] = in[i];
    }
}

void expand_grey16(const uint8_t *in, int count, const uint8_t *, uint8_t *out)
{
    // Samples move by memcpy because the byte pointers need not be aligned for 16-bit access. They
    // keep the byte order they came in.
    const uint16_t zero = 0;
    for (int i = 0; i < count; i++, in += 2, out += 8) {
        std::memcpy(out, &zero, 2);
        std::memcpy(out + 2, in, 2);
        std::memcpy(out + 4, in, 2);
        std::memcpy(out + 6, in, 2);
    }
}

void expand_rgb16(const uint8_t *in, int count, const uint8_t *, uint8_t *out)
{
    const uint16_t zero = 0;
    for (int i = 0; i < count; i++, in += 6, out += 8) {
        std::memcpy(out, &zero, 2);
        std::memcpy(out + 2, in, 6);
    }
}

// Filled at 0, 2, 3, 10, 13 and 14, the same slots that have expand set in formats. The two tables
// have to change together.
const expand_fn expanders[18] = {
    expand_rgb, nullptr,    expand_palette, expand_grey,   nullptr,      nullptr,
    nullptr,    nullptr,    nullptr,        nullptr,       expand_bgr,   nullptr,
    nullptr,    expand_grey16, expand_rgb16, nullptr,      nullptr,      nullptr,
};

} // namespace

// Logs and hands back the code it was given, so a failing set-up step can leave in one return
// statement. It releases nothing: that is left to end_page.
int pdrive_class::page_failure(const char *message, int result)
{
    g_os->printfatal(message);
    return result;
}

// The two halves can also be run apart: set_up_page prepares tables and buffers,
// begin_printer_page then opens the page at the printer. After a failure in either, end_page still
// has to run to release what was set up.
int pdrive_class::begin_page()
{
    int r = set_up_page();
    return r != QF_OK ? r : begin_printer_page();
}

// The steps build on each other: page data, buffers, match table, curves, converter, ditherer,
// then screens. The converter takes the table only after its adjustments and curves are in, and
// the ditherer takes the channels only after their black share is known.
int pdrive_class::set_up_page()
{
    // end_page uses these objects without testing them. That holds because page_open is set only
    // after this check has passed.
    if (!printer || !reader || !dither || !table || !color)
        return QF_FAILED;
    for (stopwatch_class &w : watches)
        w.reset();
    output_watch.reset();
    // The page's total is the time it takes; each stage's is the processor time of its thread
    // unless the stages run on threads of their own.
    set_stage_clock(stopwatch_class::thread_time);
    // Has to follow set_stage_clock, which leaves the profile and total watches alone.
    watches[w_total].set_clock(stopwatch_class::wall_time);
    g_os->printlog_nolf("Printer=");
    g_os->printlog_nolf(docinfo_rec.driver);
    g_os->printlog_nolf("; Module=");
    g_os->printlog_nolf(docinfo_rec.module);
    g_os->printlog_nolf("; Id=");
    g_os->printlog_text(docinfo_rec.id);
    int r = complete_pageinfo();
    if (r != QF_OK)
        return r;
    // From here end_page releases what the page set up, also after a failure.
    page_open = 1;
    // Tells end_page that the printer has not begun this page, so a failed set-up does not end a
    // page the printer never saw.
    printer_page = 0;
    pageinfo &p = pageinfo_rec;
    // Scale in ten-thousandths, one stretch step being 0.05 percent. A stretch of 20 gives 10100,
    // so a raster 4960 wide needs (4960 * 10100 + 5000) / 10000 = 5010 pixels. A scale below 10000
    // keeps the full raster width as the capacity, because positions still refer to the raster.
    x_scale = p.x_stretch * 5 + 10000;
    line_capacity = x_scale > 10000 ? int32_t((int64_t(p.raster_width) * x_scale + 5000) / 10000) : p.raster_width;
    if (line_capacity < 1)
        line_capacity = 1;
    // Same unit as x_scale. The accumulator starts from zero on each page, so the rounding of one
    // page does not carry over to the next.
    y_scale = p.y_stretch * 5 + 10000;
    y_accumulator = 0;
    free_page_buffers();
    // Counted in pixels, not bytes: temp_buffer holds eight bytes for each, enough for four 16-bit
    // samples, and temp_bitmap one bit for each. send_data and send_bitmap test against this one
    // number for both buffers.
    temp_capacity = uint32_t(line_capacity);
    temp_buffer = static_cast<uint8_t *>(g_support->memalloc(temp_capacity * 8, "pdrive::begin_page: temp_buffer"));
    if (!temp_buffer)
        return page_failure("pdrive::begin_page: no memory for temp_buffer", QF_NO_MEMORY);
    temp_bitmap = static_cast<uint8_t *>(g_support->memalloc((temp_capacity + 7) / 8, "pdrive::begin_page: temp_bitmap_buffer"));
    if (!temp_bitmap)
        return page_failure("pdrive::begin_page: no memory for temp_bitmap_buffer", QF_NO_MEMORY);
    g_os->printlog("Colormode=%d; Cartridge=%d; Quality=%d; Paper=%d; Pagesize=%d", p.color_mode,
                   p.cartridge_id, p.quality_id, p.paper_id, p.size_number);
    g_os->printlog("Duplex=%d; Copies=%d; Mirror=%d/%d; Dithering=%d", docinfo_rec.duplex,
                   docinfo_rec.copies, p.mirror, p.paper_mirror, p.dithering);
    g_os->printlog("Page x=%d y=%d; DitDpi x=%d y=%d; Overlay=%d", p.raster_width, p.raster_height,
                   p.dither_dpi_x, p.dither_dpi_y, p.overlay);

    if (reader->open_page_colormatch() != QF_OK)
        return page_failure("pdrive::begin_page: can't open colormatch file", QF_FAILED);
    matchtable *match = nullptr;
    if (reader->get_colormatch_table(&match) != QF_OK || !match)
        return page_failure("pdrive::begin_page: can't get colormatch table", QF_FAILED);
    // Written into the reader's table before set_table takes it; zero means no override.
    if (table_override)
        match->tac_limit = table_override;
    channelcurves *curves = nullptr;
    if (reader->get_colormatch_curves(&curves) != QF_OK || !curves)
        return page_failure("pdrive::begin_page: can't get colormatch curves", QF_FAILED);
    channelset *set = nullptr;
    if (reader->get_dither_info(&set) != QF_OK || !set)
        return page_failure("pdrive::begin_page: can't get dither information", QF_FAILED);
    // The page works on its own set: the black shares are written into it below, and the ditherer
    // and the printer are both given this one.
    page_channels = *set;
    // The paper's setting counts only on a page with all four margins zero, while the page size's
    // setting counts regardless of margins.
    int mix_black = p.size_mix_black ||
                    (p.paper_mix_black && !p.margin_left && !p.margin_right && !p.margin_top && !p.margin_bottom);
    if (mix_black)
        g_os->printlog("pdrive::begin_page: mixblack");

    watches[w_total].start();
    watches[w_profile].start();
    // Overlay goes into the bits from 16 up, the input kind into the low bits, and mixed black
    // adds 32. Overlay 1 with cmyk_input 1 and mixed black gives 65536 + 1 + 32 = 65569. The
    // addition relies on cmyk_input staying clear of the 32 bit.
    uint32_t flags = uint32_t(p.overlay) * 65536u + uint32_t(cmyk_input) + (mix_black ? 32u : 0u);
    if (table->set_table(match, flags) != QF_OK)
        return page_failure("pdrive::begin_page: can't allocate colormatch table", QF_NO_MEMORY);
    // Cleared first so that a page without adjustments does not inherit the grey tones of the page
    // before.
    p.color_param1 = p.color_param2 = 0;
    if (adjustments) {
        colour_settings &s = adjustments->settings;
        // A profile that is already chosen wins. Otherwise a colour space number of 1000 or more
        // is looked up as a profile file, and use_profile is set only when the lookup returns 0,
        // so a missing file leaves the setting as it was.
        if (s.use_profile == 0) {
            int space = (cmyk_input & 15) == 1 ? s.cmykspace : s.colorspace;
            if (space >= 1000 &&
                reader->find_input_profile_file((cmyk_input & 15) == 1, space, s.profile_path) == 0)
                s.use_profile = 1;
        }
        table->set_color_adjustments(adjustments);
        p.color_param1 = s.grey_tone_a;
        p.color_param2 = s.grey_tone_b;
    }
    if (table->set_curves(curves) != QF_OK)
        return page_failure("pdrive::begin_page: can't allocate colormatch curves", QF_FAILED);
    if (color->set_table(table) != QF_OK)
        return page_failure("pdrive::begin_page: color->set_table failed", QF_FAILED);
    if (color->begin_page(p.left_px, line_capacity) != QF_OK)
        return page_failure("pdrive::begin_page: color->begin_page failed", QF_NO_MEMORY);
    watches[w_profile].stop();

    // Each ink's share of the printer's black.
    const uint8_t black[4] = {uint8_t(cmyk_input ? 255 : 0), 0, 0, 0};
    // Sized for the largest channel set and cleared, so channels that convert does not write read
    // as no ink, both below and in setup_screens.
    uint16_t ink[QF_MAX_INK_CHANNELS];
    std::memset(ink, 0, sizeof(ink));
    // One black pixel goes through the finished table: K at 255 for CMYK input, R, G and B at 0
    // otherwise. This needs the curves and adjustments to be in place.
    table->convert(black, ink);
    numchannels = page_channels.numchannels < QF_MAX_INK_CHANNELS ? page_channels.numchannels : QF_MAX_INK_CHANNELS;
    // Ink runs to 32767 for full, and adding 16383 rounds to the nearest percent: 32767 gives 100
    // and 16384 gives 50.
    for (int c = 0; c < numchannels; c++)
        page_channels.channel[c].black_percent = uint8_t((uint32_t(ink[c]) * 100 + 16383) / 32767);

    if (dither->set_channelinfo(&page_channels, p.min_drop_size) != QF_OK)
        return page_failure("pdrive::begin_page: dither->set_channelinfo failed", QF_FAILED);
    dither_method method;
    std::memset(&method, 0, sizeof(method));
    method.dither_dpi_x = p.dither_dpi_x;
    method.dither_dpi_y = p.dither_dpi_y;
    method.color_dpi_x = p.color_dpi_x;
    method.color_dpi_y = p.color_dpi_y;
    // Values 1 to 3 select an ordered pattern and 0 selects pair; for other values both flags stay
    // clear.
    method.ordered = p.dithering >= 1 && p.dithering <= 3;
    method.pair = p.dithering == 0;
    if (dither->set_dithermethod(&method) != QF_OK)
        return page_failure("pdrive::begin_page: dither->set_dithermethod failed", QF_FAILED);
    if (dither->begin_page(p.left_px, line_capacity) != QF_OK)
        return page_failure("pdrive::begin_page: can't allocate dither buffers", QF_NO_MEMORY);
    // Holds a whole raster line of 16-bit values, one for each channel of each pixel, so a
    // converted line can be placed at its page position. At least one channel is counted, to match
    // the nc used by the line path.
    page_line = static_cast<uint16_t *>(g_support->memalloc(
        uint32_t(line_capacity) * uint32_t(numchannels > 0 ? numchannels : 1) * 2, "pdrive::begin_page: page_line"));
    if (!page_line)
        return page_failure("pdrive::begin_page: no memory for temp_buffer", QF_NO_MEMORY);
    return setup_screens(ink);
}

// Refuses to run before set_up_page or twice for the same page. Besides opening the printer's page
// it prepares the spool, the preview and the blank lines at the top.
int pdrive_class::begin_printer_page()
{
    if (!page_open || printer_page)
        return QF_FAILED;
    const pageinfo &p = pageinfo_rec;
    int r = printer->begin_page(&pageinfo_rec, &page_channels);
    if (r != QF_OK)
        return page_failure("pdrive::begin_page: printer->begin_page failed", r);
    // Set right after the printer has accepted the page, so that end_page also closes it when one
    // of the later steps fails. send_data needs it too, for the blank lines below.
    printer_page = 1;
    for (int32_t &n : line_counts)
        n = 0;
    r = spool_page_setup();
    if (r != QF_OK)
        return r;
    if (p.page > 1)
        write_page_info();
    r = init_preview();
    if (r != QF_OK)
        return r;
    // No line of an earlier page may be repeated here: a format 7 or 8 request as the first line
    // of a page then fails instead of printing old data.
    converted = nullptr;
    if (top_blank_lines > 0) {
        // The caller's request stays as it was.
        uint32_t saved_command = command, saved_repeat = repeat;
        // The blank lines go through send_data as an ordinary format 5 request, so they get the
        // same vertical scaling, preview steps and spooling as the caller's own lines.
        command = 5;
        repeat = uint32_t(top_blank_lines);
        r = send_data();
        command = saved_command;
        repeat = saved_repeat;
    }
    return r;
}

// Runs at set-up and again at the end of the page. Clearing each pointer makes repeated calls
// harmless, and send_data takes a null temp_buffer as a sign that no page is ready.
void pdrive_class::free_page_buffers()
{
    uint8_t **bytes[] = {&temp_buffer, &temp_bitmap};
    for (uint8_t **b : bytes) {
        if (*b)
            g_support->memfree(*b);
        *b = nullptr;
    }
    if (page_line)
        g_support->memfree(page_line);
    page_line = nullptr;
    temp_capacity = 0;
}

// Installs the ordered pattern of the next line.
void pdrive_class::next_pattern_row(bool bitmap)
{
    // A pattern from outside comes first, then the stochastic matrix, then a built-in one. One-bit
    // lines pass over the first two and always take the dispersed pattern. A pattern_max of zero
    // stands for 256.
    if (dither_pattern && !bitmap) {
        dither->set_regular_dither_info(dither_pattern, pattern_width, pattern_base,
                                        pattern_max ? pattern_max : 256);
        return;
    }
    if (!bitmap && stochastic_matrix) {
        // The matrix is square: row r starts at r * stochastic_size, and after the last row comes
        // row 0 again.
        dither_row = (dither_row + 1) % stochastic_size;
        dither->set_regular_dither_info(stochastic_matrix + dither_row * stochastic_size, stochastic_size, 0,
                                        stochastic_maximum);
        return;
    }
    dither_row = (dither_row + 1) % 8;
    // Only dithering 2 on lines that are not bitmaps selects the clustered pattern. Both kinds of
    // line share dither_row, so the pattern runs on when a page mixes them.
    const uint8_t *row = (!bitmap && pageinfo_rec.dithering == 2) ? clustered_pattern[dither_row]
                                                                  : dispersed_pattern[dither_row];
    dither->set_regular_dither_info(row, 8, 0, 63);
}

// The preview advances here in both cases, on the calling thread. screen_empty_lines leaves the
// preview alone, so a new caller of it has to step the preview itself.
int pdrive_class::print_empty_lines(int n)
{
    if (screen_output) {
        for (int i = 0; i < n; i++)
            preview_step();
        return screen_output->put_empty_lines(n);
    }
    for (int i = 0; i < n; i++)
        preview_step();
    return screen_empty_lines(n);
}

int pdrive_class::screen_empty_lines(int n)
{
    for (int i = 0; i < n; i++) {
        int r;
        if (choke.active()) {
            // The choke holds the lines above: an empty line takes its place behind them.
            int white = 1;
            // Pushing an empty line may release an older one, which can carry ink, and that one is
            // printed now. A null result means the choke has only taken the line in.
            const uint16_t *out = choke.push(nullptr, 0, 0, &white);
            r = out ? print_line(out, 0, line_capacity, white, 0) : QF_OK;
        } else {
            // The screens and the ditherer are told of the line although nothing is printed, so
            // that they keep count of the page's rows.
            skip_screens();
            dither->skip_line();
            watches[w_print].start();
            r = output_empty_line();
            watches[w_print].stop();
        }
        // Counts the requested empty line. With the choke on, print_line also counts the line that
        // was released, under its own kind.
        line_counts[n_skip]++;
        if (r != QF_OK) {
            g_os->printerror("pdrive::send_data: printer->print_empty_line failed");
            return r;
        }
    }
    return QF_OK;
}

// The line path of one converted line (pixel x of the raster at line[x * channels]), inked
// from first for length pixels: pattern row, screens, ditherer, spool and printer.
int pdrive_class::print_line(const uint16_t *line, int64_t first, int length, int white, int plain)
{
    const pageinfo &p = pageinfo_rec;
    const int nc = numchannels > 0 ? numchannels : 1;
    // Comes before the test for white, so white lines use up a pattern row as well and the pattern
    // stays in step down the page.
    next_pattern_row(false);
    if (white || length <= 0) {
        skip_screens();
        dither->skip_line();
        watches[w_print].start();
        int r = output_empty_line();
        watches[w_print].stop();
        line_counts[n_white]++;
        return r;
    }
    ditheredline *out;
    if (plain && p.paper_id == 0 && p.halftone == 0) {
        // Black and white only: a one-bit line of the inked pixels.
        watches[w_dither].start();
        // Clears the whole line and not just the inked span, since bits of the previous line may
        // lie outside it.
        std::memset(temp_bitmap, 0, (temp_capacity + 7) / 8);
        // Ink in either of the first two channels sets the pixel. With a single channel both tests
        // look at channel 0, so nothing outside the pixel is read.
        const int ch = nc > 1 ? 1 : 0;
        for (int i = 0; i < length; i++) {
            const uint16_t *v = line + size_t(first + i) * size_t(nc);
            // Bits run from the most significant down: pixel 10 falls in byte 1 with the mask 0x80
            // >> 2 = 0x20.
            if (v[0] || v[ch])
                temp_bitmap[(first + i) >> 3] |= uint8_t(0x80 >> ((first + i) & 7));
        }
        out = dither->dither_bitmap_line(temp_bitmap, length, int(first), 0);
        watches[w_dither].stop();
        line_counts[n_bw]++;
    } else {
        if (p.halftone == 2 || (p.halftone == 1 && screens[0])) {
            // Screen printing: every channel at its full ink or none.
            watches[w_halftone].start();
            uint16_t **gamma = table->get_gamma_tables();
            if (p.halftone == 2) {
                for (int c = 0; c < nc; c++) {
                    // The last gamma entry is the channel's full ink, or 32767 where the channel
                    // has no gamma table. With 32767 the threshold is 16383: a value of 16384
                    // becomes full ink and 16383 becomes none.
                    const uint16_t full = gamma[c] ? gamma[c][4095] : 32767;
                    for (int64_t i = first; i < first + length; i++) {
                        const size_t at = size_t(i) * size_t(nc) + size_t(c);
                        halftone_buffer[at] = line[at] > full / 2 ? full : 0;
                    }
                }
            } else {
                // The screens are given the line from column 0, so their count is first + length,
                // while the ditherer is given the span itself. Channels are interleaved: each
                // screen starts at its channel and steps by nc.
                for (int c = 0; c < nc; c++)
                    screens[c]->screen_line(line + c, halftone_buffer + c, int(first + length), nc);
            }
            line = halftone_buffer;
            watches[w_halftone].stop();
        }
        watches[w_dither].start();
        out = dither->dither_line(line, length, int(first));
        watches[w_dither].stop();
        line_counts[n_others]++;
    }
    watches[w_print].start();
    int r = output_line(out);
    watches[w_print].stop();
    return r;
}

// One request line into the page: through the choke when it is on, else straight into the
// line path.
int pdrive_class::print_page_line(const uint16_t *line, int64_t first, int length, int white, int plain)
{
    // A line from the choke is a full raster line, so it is printed from 0 over line_capacity. It
    // is passed as not plain, which keeps it off the one-bit path whatever the request said.
    if (!choke.active())
        return print_line(line, first, length, white, plain);
    int released_white = 1;
    const uint16_t *out = choke.push(white ? nullptr : line, int(first), length, &released_white);
    return out ? print_line(out, 0, line_capacity, released_white, 0) : QF_OK;
}

// Prints what the choke still holds at the end of a page. The loop ends when held() reaches zero
// or a line fails, and the choke is released in both cases.
int pdrive_class::flush_choke()
{
    int result = QF_OK;
    while (choke.active() && choke.held() > 0) {
        int white = 1;
        const uint16_t *out = choke.flush(&white);
        if (!out)
            continue;
        result = print_line(out, 0, line_capacity, white, 0);
        if (result != QF_OK) {
            g_os->printerror("pdrive::cleanup_choke: send_data_24bit_internal failed");
            break;
        }
    }
    choke.release();
    return result;
}

// One request gives the same line repeat times, before vertical scaling. The low byte of command
// is the input format, and higher bits ask for curves on the overlay (0x2000), a table switch
// (0x4000) and the overlay itself (0x8000).
int pdrive_class::send_data()
{
    if (!printer_page || !temp_buffer)
        return QF_FAILED;
    uint32_t format = command & 0xFF;
    if (format == 9 || format >= 18) {
        g_os->printerror("pdrive_class::send_data: unknown command");
        return QF_FAILED;
    }
    int64_t out_w = (int64_t(out_width) * x_scale + 5000) / 10000;
    int n = 0;
    for (uint32_t i = 0; i < repeat; i++) {
        // Each input row adds y_scale, and an output line is taken for each 10000 begun. At 10000
        // every row gives one line. At 9900 the accumulator falls by 100 a row, and the hundredth
        // row lands on exactly 0 and gives none: 100 rows make 99 lines. At 10100 the first row
        // gives two lines and the following ones one each until a further extra line is due.
        y_accumulator += y_scale;
        while (y_accumulator > 0) {
            y_accumulator -= 10000;
            n++;
        }
    }
    lines_sent += n;
    const pageinfo &p = pageinfo_rec;
    if (format == 5)
        return print_empty_lines(n);
    if (format == 4 && p.halftone == 0) {
        // bitmaps are screened here: after the lines before them
        if (screen_output) {
            // send_bitmap uses the ditherer, the pattern row and the printer on this thread, so
            // the screening thread must have finished with them first.
            int r = screen_output->wait_idle();
            if (r != QF_OK)
                return r;
        }
        return send_bitmap(n, int64_t(out_w));
    }

    int64_t in_count = width;
    int64_t position = int64_t(x) + raster_x_offset;
    if (position > p.raster_width)
        return QF_FAILED;
    // A line past the raster is clipped, its input count cut in proportion.
    if (position + out_w > p.raster_width) {
        // In a raster 1000 wide, a line of 100 input pixels at position 900 with an output width
        // of 200 keeps 100 output pixels, and so 50 input pixels. A position equal to the raster
        // width leaves nothing.
        int64_t keep = p.raster_width - position;
        in_count = out_w > 0 ? in_count * keep / out_w : 0;
        out_w = keep;
    }
    uint64_t need = uint64_t(in_count > out_w ? in_count : out_w);
    if (need > temp_capacity) {
        // The one-bit line grows with the pixel line: both hold temp_capacity pixels. The
        // screening reads the one-bit line: it is done with the lines before.
        if (screen_output) {
            int r = screen_output->wait_idle();
            if (r != QF_OK)
                return r;
        }
        // The sizes passed to memalloc are 32-bit. The limit also leaves room for two guard areas
        // around the block.
        if (need * 8 > 0xFFFFFFFFull - 2 * support::guard_size) {
            g_os->printerror("pdrive::send_data: no memory for temp_buffer size=%d", int(need));
            return QF_NO_MEMORY;
        }
        uint8_t *grown = static_cast<uint8_t *>(g_support->memalloc(uint32_t(need * 8), "pdrive::send_data: temp_buffer"));
        uint8_t *grown_bits = grown ? static_cast<uint8_t *>(g_support->memalloc(
                                          uint32_t((need + 7) / 8), "pdrive::send_data: temp_bitmap"))
                                    : nullptr;
        // Both new buffers must exist before either old one is freed. On failure the page keeps
        // its old pair and its old capacity.
        if (!grown_bits) {
            if (grown)
                g_support->memfree(grown);
            g_os->printerror("pdrive::send_data: no memory for temp_buffer size=%d", int(need * 8));
            return QF_NO_MEMORY;
        }
        g_support->memfree(temp_buffer);
        g_support->memfree(temp_bitmap);
        temp_buffer = grown;
        temp_bitmap = grown_bits;
        temp_capacity = uint32_t(need);
    }

    // The line's pixels as 4-sample pixels (0, R, G, B) or (K, C, M, Y).
    const uint8_t *src = data;
    if (format == 4 && data) {
        // A bitmap for the screens: full ink or paper per pixel, then as four-byte pixels.
        const int invert = palette && palette[1] < palette[5];
        const uint8_t ink_px[4] = {uint8_t(cmyk_input ? 255 : 0), 0, 0, 0};
        const uint8_t paper_px[4] = {0, uint8_t(cmyk_input ? 0 : 255), uint8_t(cmyk_input ? 0 : 255),
                                     uint8_t(cmyk_input ? 0 : 255)};
        for (int64_t i = 0; i < in_count; i++) {
            // The leftmost pixel is the top bit of the byte. With invert 0 a set bit becomes ink;
            // with invert 1 a clear bit does.
            const int bit = (data[i >> 3] >> (7 - (i & 7))) & 1;
            std::memcpy(temp_buffer + 4 * i, bit != invert ? ink_px : paper_px, 4);
        }
        src = temp_buffer;
        // From here the line counts as format 1, four-byte pixels that need no expansion, so the
        // expander step below leaves it alone.
        format = 1;
    }
    const input_format f = formats[format];
    const int pixel_bytes = f.sixteen ? 8 : 4;
    if (f.expand && data) {
        // Fits because need, which covers in_count, has been checked against temp_capacity above.
        expanders[format](data, int(in_count), palette, temp_buffer);
        if (format == 2 || format == 3 || format == 13)
            line_counts[n_eightbit]++;
        src = temp_buffer;
    }

    // Mirrored lines: the pixels reversed; the start from the right edge.
    int64_t start = position;
    if (mirror_line && format != 7 && format != 8 && src) {
        // Measured from the right edge: in a raster of 1000, a line at x 100 with width 300 and no
        // shift starts at 600 and ends before 900. With duplex_adjust 1 the x_shift is left out.
        int64_t c = p.raster_width - int64_t(x) - out_w - (docinfo_rec.duplex_adjust == 1 ? 0 : x_shift);
        uint8_t *o = temp_buffer;
        // Both pixels of a pair are read before either is written, so this works in place when src
        // is already temp_buffer. It also works when src is the caller's data, which is not
        // changed. The middle pixel of an odd line has no partner and needs copying only in that
        // second case.
        for (int64_t i = 0, j = in_count - 1; i < j; i++, j--) {
            uint8_t a[8], b[8];
            std::memcpy(a, src + i * pixel_bytes, size_t(pixel_bytes));
            std::memcpy(b, src + j * pixel_bytes, size_t(pixel_bytes));
            std::memcpy(o + i * pixel_bytes, b, size_t(pixel_bytes));
            std::memcpy(o + j * pixel_bytes, a, size_t(pixel_bytes));
        }
        if (in_count % 2 && src != o)
            std::memcpy(o + (in_count / 2) * pixel_bytes, src + (in_count / 2) * pixel_bytes, size_t(pixel_bytes));
        src = o;
        if (c < 0) {
            int64_t keep = out_w + c;
            in_count = out_w > 0 && keep > 0 ? in_count * keep / out_w : 0;
            out_w = keep > 0 ? keep : 0;
            start = 0;
        } else {
            // A shift to the right (a right margin wider than the left one) never moves the
            // line past the raster's end: the line ends there instead.
            start = std::min(c, int64_t(p.raster_width) - out_w);
            if (start < 0)
                start = 0;
        }
    }

    // The preview sees each output line.
    const int preview_type = cmyk_input ? (f.sixteen ? QF_PREVIEW_KCMY16 : QF_PREVIEW_KCMY)
                                        : (f.sixteen ? QF_PREVIEW_RGB16 : QF_PREVIEW_RGB);
    for (int k = 0; k < n; k++) {
        if (src && format != 7 && format != 8)
            preview_pixmap(src, in_count, preview_type, start, out_w, 0);
        else
            preview_step();
    }

    // Colour conversion.
    watches[w_color].start();
    // Formats 7 and 8 reuse the line left in converted by an earlier request. 7 takes it unchanged
    // and 8 stretches it from converted_width with the caller's scale, so both depend on a line
    // having been converted before them on this page.
    if (format == 7) {
        // the previous converted line as it is
    } else if (format == 8) {
        if (converted && scale)
            converted = color->scale_up(converted_width, int(out_w), scale);
    } else if (!src) {
        converted = nullptr;
    } else if (format == 6 && scale) {
        converted = color->convert_line_scaled(src, int(in_count), int(out_w), scale, f.sixteen);
    } else if (in_count != out_w) {
        // The scale array is kept between requests and rebuilt only when one of the two widths
        // changes, since consecutive lines often have the same size. send_bitmap shares this cache
        // and its key.
        if (!scale_array || scale_in != in_count || scale_out != out_w) {
            if (scale_array)
                g_support->free_scale_array(scale_array);
            scale_array = g_support->build_scale_array(int(in_count), int(out_w));
            scale_in = int32_t(in_count);
            scale_out = int32_t(out_w);
        }
        converted = scale_array ? color->convert_line_scaled(src, int(in_count), int(out_w), scale_array, f.sixteen)
                                : nullptr;
    } else {
        converted = color->convert_pixels(src, int(in_count), f.sixteen);
    }
    watches[w_color].stop();
    // Also covers a request without pixels, a repeat with nothing to repeat and a scale array that
    // could not be built. The colour watch has been stopped by then.
    if (!converted)
        return QF_FAILED;
    if (format != 7 && format != 8)
        converted_width = int32_t(in_count);
    // The span may come from an earlier, wider line when a line is repeated, so it is cut to the
    // present output width.
    color_line_info info = color->get_line_info();
    if (info.start > out_w)
        info.start = int32_t(out_w);
    if (info.start + info.length > out_w)
        info.length = int32_t(out_w - info.start);
    // The plain shortcut in print_line is for lines that are not CMYK input, so the flag is
    // dropped here.
    if (cmyk_input)
        info.plain = 0;
    const int nc = numchannels > 0 ? numchannels : 1;
    const bool overlaid = (command & 0x8000) && overlay;
    if (overlaid) {
        // Direct channel values over the whole line.
        info.start = 0;
        // Overlay ink may lie outside the span the converter found, or on a line it found empty,
        // so the whole width counts as inked.
        info.length = int32_t(out_w);
        info.empty = info.plain = 0;
    }
    const int64_t first = start + info.start;
    const int white = info.empty || info.length <= 0;
    uint16_t *target = page_line;
    uint16_t *room = nullptr;
    if (!white && screen_output && !choke.active() && p.halftone == 0) {
        // the screening thread's own copy written at once (the line path reads the inked
        // pixels alone: no screen or choke reads their neighbours)
        room = screen_output->line_room(size_t(line_capacity) * size_t(nc), line_capacity);
        // Without room from the screening thread the line is built in page_line as usual.
        if (room)
            target = room;
    }
    if (!white) {
        // The converter's line begins at the request's first pixel, the target at the raster's
        // left edge. The two offsets therefore differ by start.
        uint16_t *to = target + size_t(first) * size_t(nc);
        const uint16_t *from = converted + size_t(info.start) * size_t(nc);
        const size_t bytes = size_t(info.length) * size_t(nc) * 2;
        if (room) {
            // the screening thread reads it next, not this one: past this thread's caches,
            // and the forecast counts the line's inked pixels where the converter left them
            stream_copy(to, from, bytes);
            // With an overlay the target no longer equals the converted values, so they must not
            // be offered to the forecast.
            if (!overlaid)
                forecast_values = from;
        } else {
            std::memcpy(to, from, bytes);
        }
        if (overlaid) {
            const bool curve = command & 0x2000;
            // The overlay counts from the start of the request, not from the raster's edge. Zero
            // means no overlay there and keeps the converted value; other values replace it,
            // through the channel's curve when 0x2000 is set.
            uint16_t *o = target + size_t(start) * size_t(nc);
            for (int64_t i = 0; i < out_w * nc; i++)
                if (overlay[i])
                    o[i] = curve ? table->G(int(i % nc), overlay[i]) : overlay[i];
        }
    }
    // Carries everything the screening needs, so that it does not have to read the request's own
    // fields, which the caller may change for the next line.
    converted_line line;
    line.line = target;
    line.values = size_t(line_capacity) * size_t(nc);
    line.first = first;
    line.length = info.length;
    line.white = white;
    line.plain = info.plain;
    line.table_switch = (command & 0x4000) ? 1 : 0;
    line.repeat = n;
    // Without an output object the line is screened and printed before send_data returns.
    if (!screen_output)
        return screen_line(line);
    const int r = screen_output->put_converted(line);
    // The pointer leads into the converter's line, which belongs to this request, so it is good
    // only during put_converted.
    forecast_values = nullptr;
    return r;
}

// The profile and total watches are left out. output_watch follows the same clock because end_page
// adds it to the print stage.
void pdrive_class::set_stage_clock(stopwatch_class::clock_kind clock)
{
    for (int w : {w_color, w_halftone, w_dither, w_print})
        watches[w].set_clock(clock);
    output_watch.set_clock(clock);
}

// Prints a line as often as the vertical scaling asked for, each time with a new pattern row. A
// repeat of 0 prints nothing and succeeds; the first failure ends the run.
int pdrive_class::screen_line(const converted_line &line)
{
    dither->set_table_switch(line.table_switch);
    int result = QF_OK;
    for (int k = 0; k < line.repeat && result == QF_OK; k++) {
        result = print_page_line(line.line, line.first, line.length, line.white, line.plain);
        if (result != QF_OK)
            g_os->printerror("pdrive::send_data: printer->print_line failed");
    }
    return result;
}

// Takes the ditherer's random state and direction as the starting point for foreseeing later
// lines. The forecast follows a single direction, so it is off when black and colour run in
// different ones.
void pdrive_class::begin_forecasts()
{
    const pageinfo &p = pageinfo_rec;
    // the screens and the choke put other lines before the ditherer
    forecast_on = dither && !choke.active() && p.halftone == 0;
    forecast_random = dither ? dither->random_state() : 0;
    forecast_dir = dither ? dither->black_direction() : 0;
    if (dither && dither->colour_direction() != forecast_dir)
        forecast_on = 0;
}

// Returns 1 when f holds a forecast and 0 otherwise. A 0 for a white or black-only line leaves
// forecasting on, whereas a line that cannot be foreseen turns it off until begin_forecasts runs
// again.
int pdrive_class::forecast_line(const converted_line &line, const uint16_t *copy,
                                dither_class::lane_forecast *f)
{
    const pageinfo &p = pageinfo_rec;
    if (!forecast_on)
        return 0;
    // white and black-only lines leave the generator and the directions as they are
    if (line.white || line.length <= 0 || line.repeat <= 0 ||
        (line.plain && p.paper_id == 0 && p.halftone == 0))
        return 0;
    if (line.repeat != 1 || line.first < 0 || line.first > 0x7FFFFFFF ||
        !dither->forecast_line(copy, int(line.first), line.length, forecast_dir,
                               line.table_switch, forecast_random, f,
                               line.line == copy ? forecast_values : nullptr)) {
        // a line whose draws are not known: the lines after it are not foreseen either
        forecast_on = 0;
        return 0;
    }
    // The state moves on by one line: the next forecast starts from the generator as this line
    // leaves it, and in the opposite direction. That is why a line repeated more than once is not
    // accepted above.
    forecast_random = f->random_after;
    forecast_dir ^= 1;
    return 1;
}

// A one-bit line (format 4): scaled, mirrored and placed at its position, then screened by
// the dispersed pattern; the palette tells whether set or clear bits are ink.
int pdrive_class::send_bitmap(int n, int64_t out_w)
{
    const pageinfo &p = pageinfo_rec;
    int64_t position = int64_t(x) + raster_x_offset;
    if (position > p.raster_width)
        return QF_FAILED;
    int64_t in_count = width;
    if (position + out_w > p.raster_width) {
        int64_t keep = p.raster_width - position;
        in_count = out_w > 0 ? in_count * keep / out_w : 0;
        out_w = keep;
    }
    uint64_t need = uint64_t(in_count > out_w ? in_count : out_w);
    // The buffers are not enlarged here as they are in send_data. The scaled bits must fit the
    // bytes of temp_buffer, and the placed line must fit temp_bitmap, which has one bit for each
    // pixel of temp_capacity.
    if (need > uint64_t(temp_capacity) * 8 || uint64_t(position + out_w) > temp_capacity)
        return QF_FAILED;
    // Clear bits are ink when palette entry 0 is the darker one.
    int invert = palette && palette[1] < palette[5];
    const uint8_t *bits = data;
    if (!bits)
        return QF_FAILED;
    if (in_count != out_w) {
        if (!scale_array || scale_in != in_count || scale_out != out_w) {
            if (scale_array)
                g_support->free_scale_array(scale_array);
            scale_array = g_support->build_scale_array(int(in_count), int(out_w));
            scale_in = int32_t(in_count);
            scale_out = int32_t(out_w);
        }
        if (!scale_array)
            return QF_NO_MEMORY;
        std::memset(temp_buffer, 0, size_t((out_w + 7) / 8));
        g_support->scale_bitmap(bits, int(in_count), temp_buffer, int(out_w), scale_array);
        bits = temp_buffer;
    }
    int64_t start = position;
    // Fills the line with paper before the bits are placed: ones when clear bits are ink, zeros
    // otherwise. Pixels outside the request then stay blank.
    std::memset(temp_bitmap, invert ? 0xFF : 0, (temp_capacity + 7) / 8);
    if (mirror_line) {
        int64_t c = p.raster_width - int64_t(x) - out_w - (docinfo_rec.duplex_adjust == 1 ? 0 : x_shift);
        // A negative c is the overhang past the left edge and shortens the line. If the overhang
        // exceeds the line, keep turns negative, the loop does not run and the width becomes 0
        // below.
        int64_t keep = c < 0 ? out_w + c : out_w;
        start = c < 0 ? 0 : std::min(c, int64_t(p.raster_width));
        // The kept bits end at the raster's end.
        if (start + keep > p.raster_width)
            keep = p.raster_width - start;
        // Output bit start + i takes input bit out_w - 1 - i: for a width of 10 the first output
        // bit comes from bit 9, which is byte 1 shifted down by 6. Clear bits must be written too,
        // because the background may be ones.
        for (int64_t i = 0; i < keep; i++) {
            int64_t from = out_w - 1 - i;
            int bit = (bits[from >> 3] >> (7 - (from & 7))) & 1;
            uint8_t mask = uint8_t(0x80 >> ((start + i) & 7));
            if (bit)
                temp_bitmap[(start + i) >> 3] |= mask;
            else
                temp_bitmap[(start + i) >> 3] &= uint8_t(~mask);
        }
        out_w = keep > 0 ? keep : 0;
    } else {
        support::copy_bits(bits, 0, temp_bitmap, int(start), int(out_w));
    }
    // The converter counts the line's dots for the ink statistics.
    const uint8_t *dots = temp_bitmap + start / 8;
    // The dot count expects set bits to be ink, so an inverted line is complemented first.
    // temp_buffer is free for this, since its bits have already been placed in temp_bitmap.
    if (invert) {
        const size_t bytes = size_t((start + out_w + 7) / 8);
        for (size_t i = 0; i < bytes; i++)
            temp_buffer[i] = uint8_t(~temp_bitmap[i]);
        dots = temp_buffer + start / 8;
    }
    int result = QF_OK;
    // Each repeat takes the next pattern row and is counted again for the ink statistics, just as
    // it is printed again.
    for (int k = 0; k < n && result == QF_OK; k++) {
        preview_pixmap(temp_bitmap, start + out_w, QF_PREVIEW_BITMAP, 0, start + out_w, invert);
        next_pattern_row(true);
        watches[w_dither].start();
        ditheredline *line = dither->dither_bitmap_line(temp_bitmap, int(out_w), int(start), invert);
        watches[w_dither].stop();
        // dots begins at the byte that holds start, so the count includes the start % 8 paper bits
        // before the line. With start 19 and width 100 it begins at byte 2 and covers 3 + 100 =
        // 103 bits.
        color->count_dots(dots, int(start % 8 + out_w));
        watches[w_print].start();
        result = output_line(line);
        watches[w_print].stop();
        line_counts[n_bitmap]++;
    }
    return result;
}

// Closes a page in whatever state it is, even after a failed set-up. The work goes on past an
// error so that everything is released, and the first error is the one returned.
int pdrive_class::end_page()
{
    if (!page_open)
        return QF_OK;
    // Has to come before the screens and page buffers are freed, because the held lines still pass
    // through print_line, which uses them.
    int result = printer_page ? flush_choke() : QF_OK;
    choke.release();
    free_screens();
    page_complete = 0;
    write_preview_rows(0, 0);
    int r = printer_page ? spool_page_end_before() : QF_OK;
    if (result == QF_OK)
        result = r;
    watches[w_total].stop();
    // Adds the time kept in output_watch to the print stage, before the figures are logged.
    watches[w_print].add(output_watch);
    for (int i = 0; i < 6; i++)
        if (i != w_halftone || pageinfo_rec.halftone)
            watches[i].print(watch_names[i]);
    g_os->printlog("Line counters: skip=%d; bitmap=%d; ", line_counts[n_skip], line_counts[n_bitmap]);
    g_os->printlog("others=%d; 8bit=%d; white=%d; b/w=%d", line_counts[n_others], line_counts[n_eightbit],
                   line_counts[n_white], line_counts[n_bw]);
    free_page_buffers();
    // The adjustments last for one page and are freed here. A later page has none unless they are
    // supplied again.
    if (adjustments)
        g_support->memfree(adjustments);
    adjustments = nullptr;
    if (printer_page) {
        // The printer's page end lies between the two spool steps, and all three run even if one
        // of them fails.
        r = printer->end_page();
        if (result == QF_OK)
            result = r;
        r = spool_page_end_after();
        if (result == QF_OK)
            result = r;
    } else if (spool) {
        // The printer never began this page, so only the spool's file is closed.
        tumble_close_file();
    }
    // These come after the flush and the printer's page end, since lines printed until then still
    // use the ditherer and the tables.
    dither->end_page();
    color->end_page();
    table->end_page();
    reader->close_colormatch();
    // The whole preview is done: its last rows with the page's full progress.
    write_preview_rows(1, 0);
    free_preview();
    source_pixels = nullptr;
    // With this cleared, a second end_page returns QF_OK at once and frees nothing twice.
    page_open = 0;
    printer_page = 0;
    return result;
}
