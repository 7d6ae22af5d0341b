// SELPHY photo printers: the page bitmap, the 32-byte page header, the three 8-bit planes with
// sharpening and the threshold matrix, and the printer's status between pages.
#include "printers/selphy/selphy_class.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "support/support.h"
#include "system/os_class.h"

namespace {

void real_sleep(int ms)
{
    g_os->sleep_ms(ms);
}

// The monotonic clock keeps the wait limits right when the system time is changed during a wait.
uint64_t real_now()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000 + (uint64_t)t.tv_nsec / 1000000;
}

void real_error_line(const char *text)
{
    fputs(text, stderr);
    fflush(stderr);
}

const selphy_seam real_seam = {real_sleep, real_now, real_error_line};
// One pointer serves all printer objects, so set_seam changes clock, sleep and error output for
// every one of them.
const selphy_seam *seam = &real_seam;

// Threshold matrix of the 16-bit to 8-bit reduction (row = bitmap row mod 8).
const uint8_t threshold[8][8] = {
    {87, 222, 121, 247, 96, 230, 129, 251},  {154, 20, 188, 54, 163, 29, 197, 62},
    {104, 239, 71, 205, 112, 243, 79, 213},  {171, 37, 137, 4, 179, 45, 146, 12},
    {100, 234, 133, 251, 91, 226, 125, 247}, {167, 33, 201, 66, 158, 25, 193, 58},
    {117, 243, 83, 217, 108, 239, 75, 209},  {183, 50, 150, 16, 175, 41, 142, 8},
};

// The error lines of the waits, in the order of the flags they report: jam, cassette
// missing, cassette empty, paper out.
const int error_flags[4] = {SELPHY_PAPER_JAM, SELPHY_NO_CASSETTE, SELPHY_CASSETTE_EMPTY,
                            SELPHY_PAPER_OUT};
// Same order as error_flags: wait_ready uses one index for both arrays.
const char *const page_start_texts[4] = {"ERROR: Paper jam\n", "ERROR: Insert ink cassette\n",
                                         "ERROR: Ink cassette empty\n", "ERROR: Paper out\n"};
const char *const page_end_texts[4] = {"ERROR: paper jam\n", "ERROR: insert ink cassette\n",
                                       "ERROR: ink cassette empty\n", "ERROR: paper out\n"};

} // namespace

// Null restores the real functions. Only the pointer is kept, so the table must outlive its use.
void selphy_class::set_seam(const selphy_seam *s)
{
    seam = s ? s : &real_seam;
}

selphy_class::selphy_class()
    : ready_limit_ms(300000), take_limit_ms(120000), finish_limit_ms(120000),
      poll_sleep_ms(3000), take_sleep_ms(200), status_timeout_ms(5000), bitmap(nullptr),
      line_count(0)
{
}

selphy_class::~selphy_class()
{
    free_bitmap();
}

// Clearing the pointer allows repeated calls and makes driver_print_line ignore lines that come
// without a bitmap.
void selphy_class::free_bitmap()
{
    if (bitmap)
        g_support->memfree(bitmap);
    bitmap = nullptr;
}

int selphy_class::driver_control(control_record *, int)
{
    return QF_NO_SEQUENCE;
}

// Sizes the bitmap for the raster plus its margins, so that a line only needs left_offset and
// top_offset to find its place. The bitmap has three 16-bit values per pixel, wide enough to add
// up the samples of a halved page.
int selphy_class::setup_printer_info()
{
    const pageinfo &p = page_info;
    size_code = (uint8_t)(p.size_param[0] & 0xFF);
    sample_bits = channel_set.channel[0].bits;
    dpi_x = p.printer_dpi_x;
    dpi_y = p.printer_dpi_y;
    halve = 0;
    // Vertical values from the vertical resolution.
    uint64_t ml = (uint32_t)p.min_margin_left, mr = (uint32_t)p.min_margin_right;
    // The values are widened to 64 bits so that the products below do not overflow. A negative
    // margin or raster size turns into a huge number, which the size check then refuses at
    // ordinary resolutions.
    uint64_t mt = (uint32_t)p.min_margin_top, mb = (uint32_t)p.min_margin_bottom;
    uint64_t dx = (uint32_t)dpi_x, dy = (uint32_t)dpi_y;
    // Margins are thousandths of an inch: two of 125 at 300 dpi add 75 pixels to the raster width,
    // and the left offset becomes 38.
    uint64_t w = ((ml + mr) * dx + 500) / 1000 + (uint32_t)p.printer_width;
    uint64_t h = ((mt + mb) * dy + 500) / 1000 + (uint32_t)p.printer_height;
    uint64_t left = (dx * ml + 500) / 1000, top = (dy * mt + 500) / 1000;
    // A 600 x 600 dpi page is reduced to 300 dpi, each bitmap pixel collecting two samples from
    // each of two lines. Four 8-bit samples add up to at most 1020; 16-bit samples are divided
    // while adding and keep the range to 65535.
    if (p.printer_dpi_y == 600 && p.printer_dpi_x == 600) {
        halve = 1;
        w >>= 1;
        h >>= 1;
        left = (dx * ml + 500) / 2000;
        top = (dy * mt + 500) / 2000;
        max_value = sample_bits == 16 ? 65535 : 1020;
    } else {
        max_value = sample_bits == 16 ? 65535 : 255;
    }
    // A page larger than the printers make is refused rather than overflowing the bitmap.
    if (w == 0 || h == 0 || w > 20000 || h > 20000) {
        g_os->printerror("selphy_class::setup_printer_info: bitmap of %d x %d pixels refused",
                         (int)(w > 0x7FFFFFFF ? 0x7FFFFFFF : w),
                         (int)(h > 0x7FFFFFFF ? 0x7FFFFFFF : h));
        return QF_FAILED;
    }
    bitmap_width = (uint32_t)w;
    bitmap_height = (uint32_t)h;
    left_offset = (uint32_t)left;
    top_offset = (uint32_t)top;
    // Bytes per row: three colours of two bytes. At the limit of 20000 x 20000 pixels the size is
    // 2400000000, which still fits 32 bits.
    row_stride = 6 * bitmap_width;
    bitmap_size = row_stride * bitmap_height;
    free_bitmap();
    bitmap = (uint16_t *)g_support->memalloc(bitmap_size,
                                             "selphy_class::setup_printer_info: bitmap_buffer");
    if (!bitmap)
        return QF_NO_MEMORY;
    // driver_print_line adds to the bitmap, and rows without a line are not touched, so both
    // depend on it starting at zero.
    memset(bitmap, 0, bitmap_size);
    sharpen = 0;
    // If several settings have kind 1, the last one counts; without one, sharpening stays off.
    for (int i = 0; i < QF_PAGE_SETTINGS; i++)
        if (p.setting_value[i][0] == 1)
            sharpen = (uint8_t)(p.setting_value[i][2] & 0xFF);
    return QF_OK;
}

// Reads the 12-byte status and reduces it to a state, where 1 is ready and 3 an error, and to
// flags for the cause. It returns 1 without a device and QF_READ_FAILED on a short first read;
// state and flags are then both zero.
int selphy_class::get_status(int *state, int *flags, int once)
{
    *state = 0;
    *flags = 0;
    if (!port_has_device())
        return 1;
    uint8_t buf[12];
    timeout_ms = (uint32_t)status_timeout_ms;
    int n = read_port(buf, 12);
    if (n < 12) {
        g_os->printerror("selphy::get_status: could not read 12 bytes");
        return QF_READ_FAILED;
    }
    int count = 12;
    // A reply that begins with these four characters is not used as status; the next read takes
    // its place.
    if (memcmp(buf, "4d61", 4) == 0)
        count = read_port(buf, 12);
    // Reads on without a timeout while full replies are waiting, so that the newest status counts
    // rather than one queued earlier. With once set, the first reply is used.
    if (!once) {
        while (count == 12) {
            timeout_ms = 0;
            uint8_t next[12];
            count = read_port(next, 12);
            if (count > 0)
                memcpy(buf, next, count);
        }
    }
    *state = buf[0] == 0 ? 0 : buf[0] == 1 ? 1 : 2;
    // An error code overrides the state from the first byte, even when that says ready.
    if (buf[2] != 0) {
        *state = 3;
        g_os->printlog("selphy::get_status: error");
    }
    if (buf[2] == 6) {
        *flags |= SELPHY_CASSETTE_EMPTY;
        g_os->printlog("selphy::get_status: ribbon_empty");
    } else if (buf[2] == 11) {
        *flags |= SELPHY_PAPER_JAM;
        g_os->printlog("selphy::get_status: paper jam");
    }
    // These two bits are set when paper and cassette are present, so a clear bit raises the flag.
    // They do not change the state on their own.
    if (!(buf[6] & 0x10)) {
        *flags |= SELPHY_PAPER_OUT;
        g_os->printlog("selphy::get_status: paper out");
    }
    if (!(buf[6] & 0x01)) {
        *flags |= SELPHY_NO_CASSETTE;
        g_os->printlog("selphy::get_status: ribbon out");
    }
    return QF_OK;
}

// Polls until the state is 1 and reports errors on the way. It returns QF_TIMEOUT at the limit,
// but QF_OK when the printer gives no status, so QF_OK does not prove that it is ready.
int selphy_class::wait_ready(const char *const texts[4], int retries, int32_t limit_ms,
                             const char *what)
{
    int state = 0, flags = 0, last_state = 0, last_flags = 0, tries = 0;
    const uint64_t start = seam->now_ms();
    do {
        int rc = get_status(&state, &flags, 0);
        // The retries are counted over the whole wait, not per poll. After a failed read
        // get_status has left state at 0, so continue passes the loop condition and reads again at
        // once.
        if (rc == QF_READ_FAILED && tries < retries) {
            tries++;
            continue;
        }
        if (rc != QF_OK)
            return QF_OK;       // no answer: the page goes on without waiting
        // Only a change is reported; otherwise the same error line would come out again at every
        // poll.
        if (state != last_state || flags != last_flags) {
            last_state = state;
            last_flags = flags;
            if (state == 3)
                for (int k = 0; k < 4; k++)
                    if (flags & error_flags[k]) {
                        // Only the first matching flag in the order of error_flags is printed: a
                        // jam hides a paper out that is reported with it.
                        seam->error_line(texts[k]);
                        break;
                    }
        }
        if (state != 1) {
            // The limit is tested before the pause, so a wait can run past it by up to one pause
            // and one status read.
            if (seam->now_ms() - start >= (uint64_t)limit_ms) {
                g_os->printerror("selphy::wait: printer not ready after %d ms", limit_ms);
                g_os->printlog_text(what);
                return QF_TIMEOUT;
            }
            seam->sleep_ms(poll_sleep_ms);
        }
    } while (state != 1);
    return QF_OK;
}

// Setup comes first, so a page that is refused neither waits for the printer nor sends it
// anything. The header then goes out in a transfer of its own, ahead of the image that
// driver_page_end sends.
int selphy_class::driver_page_start()
{
    int rc = setup_printer_info();
    if (rc != QF_OK)
        return rc;
    line_count = 0;
    if ((rc = wait_ready(page_start_texts, 3, ready_limit_ms, "selphy: waiting for ready")) !=
        QF_OK)
        return rc;
    if ((rc = begin_transfer()) != QF_OK)
        return rc;
    reset_buffer();
    static const uint8_t head[18] = {0x0F, 0x00, 0x00, 0x40, 0, 0, 0, 0, 0,
                                     0,    0,    0,    0,    0, 0x01, 0x00, 0x01, 0x00};
    buffers(head, sizeof head);
    put_byte(size_code);
    for (int i = 0; i < 4; i++)
        put_byte(0);
    put_byte(0x01);
    // Together with the 24 bytes before, the two sizes complete the 32-byte header. They go out
    // low byte first: a width of 1275 is FB 04 00 00.
    for (uint32_t v : {bitmap_width, bitmap_height})
        for (int i = 0; i < 4; i++)
            put_byte((uint8_t)(v >> (8 * i)));
    if ((rc = write_buffer(0)) != QF_OK)
        return rc;
    return end_transfer();
}

int selphy_class::driver_print_line()
{
    uint32_t row = top_offset + (halve ? line_count / 2 : line_count);
    // Counted before the checks, so a line that is skipped still moves the following ones down.
    line_count++;
    if (!bitmap || row >= bitmap_height || left_offset >= bitmap_width)
        return QF_OK;
    const ditheredline *line = current_line;
    if (!line || line->count < 3)
        return QF_OK;
    // The length is in bytes: a halved pixel uses 4 of them at 16 bits and 2 at 8 bits.
    uint32_t len = line->channel[0].len;
    uint32_t pixels;
    if (sample_bits == 16)
        pixels = halve ? len / 4 : len / 2;
    else
        pixels = halve ? len / 2 : len;
    // Pixels past the bitmap's right edge are cut.
    if (pixels > bitmap_width - left_offset)
        pixels = bitmap_width - left_offset;
    uint16_t *out = bitmap + (size_t)row * (row_stride / 2) + (size_t)left_offset * 3;
    for (int c = 0; c < 3; c++) {
        const uint8_t *d = line->channel[c].data;
        uint32_t clen = line->channel[c].len;
        if (!d)
            continue;
        uint32_t n = pixels;
        uint32_t need = sample_bits == 16 ? (halve ? 4 : 2) : (halve ? 2 : 1);
        // A channel shorter than the first one limits only its own plane.
        if (clen / need < n)
            n = clen / need;
        uint16_t *o = out + c;
        if (sample_bits == 16) {
            const uint16_t *s = reinterpret_cast<const uint16_t *>(d);
            uint16_t a, b;
            if (halve)
                for (uint32_t k = 0; k < n; k++, o += 3) {
                    // memcpy reads the samples because the byte data need not be aligned for
                    // 16-bit access. Each pair is divided by 4 before it is added, so two lines
                    // reach 65534 at most and cannot overflow the value.
                    memcpy(&a, s + 2 * k, 2);
                    memcpy(&b, s + 2 * k + 1, 2);
                    *o = (uint16_t)(*o + ((uint32_t)a + b) / 4);
                }
            else
                for (uint32_t k = 0; k < n; k++, o += 3) {
                    memcpy(&a, s + k, 2);
                    *o = (uint16_t)(*o + a);
                }
        } else if (halve) {
            for (uint32_t k = 0; k < n; k++, o += 3)
                *o = (uint16_t)(*o + d[2 * k] + d[2 * k + 1]);
        } else {
            for (uint32_t k = 0; k < n; k++, o += 3)
                *o = (uint16_t)(*o + d[k]);
        }
    }
    return QF_OK;
}

int selphy_class::driver_print_empty_line()
{
    // The bitmap row is already zero, so only the position advances.
    line_count++;
    return QF_OK;
}

// Sends the three colours as whole planes one after the other, reduced to 8 bits a row at a time.
// Results go into a separate row, so sharpening sees the unchanged neighbours in the bitmap.
int selphy_class::dump_image()
{
    uint8_t *row = (uint8_t *)g_support->memalloc(bitmap_width, "selphy:dump_image(output)");
    if (!row)
        return QF_NO_MEMORY;
    const uint32_t stride = row_stride / 2;
    for (int c = 0; c < 3; c++)
        for (uint32_t j = 0; j < bitmap_height; j++) {
            const uint16_t *r = bitmap + (size_t)j * stride;
            for (uint32_t x = 0; x < bitmap_width; x++) {
                int32_t v = r[3 * x + c];
                // Pixels on the bitmap's edge lack some of the eight neighbours and stay
                // unsharpened.
                if (sharpen && x > 0 && x + 1 < bitmap_width && j > 0 && j + 1 < bitmap_height) {
                    int32_t sum = 0;
                    for (int dy = -1; dy <= 1; dy++)
                        for (int dx = -1; dx <= 1; dx++)
                            if (dx || dy)
                                sum += r[(int64_t)dy * stride + 3 * ((int64_t)x + dx) + c];
                    int32_t m = sum >> 3;
                    // Moves the value away from the mean of its neighbours by sharpen sixteenths
                    // of the difference: with sharpen 8, value 200 and mean 180 give 210. The
                    // result can leave the range, hence the limits below.
                    v = v + ((sharpen * (v - m)) >> 4);
                    if (v < 0)
                        v = 0;
                    if (v > max_value)
                        v = max_value;
                }
                uint32_t u = (uint32_t)v;
                // Brings 8-bit sums to the 16-bit range; the largest product, 1020 * 65535, still
                // fits 32 bits.
                if (max_value != 65535)
                    u = u * 65535u / (uint32_t)max_value;
                // The threshold decides whether the dropped low byte rounds up: 32832 is 128 * 256
                // + 64, so a threshold of 222 gives 129 and one of 87 gives 128. Full value 65535
                // would reach 256 and is limited to 255.
                uint32_t b = (u + threshold[j & 7][x & 7]) >> 8;
                row[x] = (uint8_t)(b > 255 ? 255 : b);
            }
            int rc = write_pass(0, row, bitmap_width);
            if (rc != QF_OK) {
                g_support->memfree(row);
                return rc;
            }
        }
    g_support->memfree(row);
    return QF_OK;
}

// Sends the collected bitmap, then waits in two steps: until the printer leaves the ready state,
// which shows that it took the page, and until it is ready again. Without the first step, the old
// ready state would pass for a finished page.
int selphy_class::driver_page_end()
{
    int rc = begin_transfer();
    // the page's image goes out whole here, unless nobody reads it
    if (rc == QF_OK && !output_discarded())
        rc = dump_image();
    if (rc == QF_OK)
        rc = end_transfer();
    if (rc != QF_OK) {
        free_bitmap();
        return rc;
    }
    flush_pass(0);
    // The printer takes the page: poll while it reports ready, with a pause between polls.
    int state = 0, flags = 0;
    const uint64_t start = seam->now_ms();
    // A status that cannot be read also ends this loop, without an error.
    while (get_status(&state, &flags, 1) == QF_OK && state == 1) {
        if (seam->now_ms() - start >= (uint64_t)take_limit_ms) {
            g_os->printerror("selphy::driver_page_end: printer did not take the page in %d ms",
                             take_limit_ms);
            free_bitmap();
            return QF_TIMEOUT;
        }
        seam->sleep_ms(take_sleep_ms);
    }
    // With no retries, the first failed status read ends this wait as QF_OK.
    rc = wait_ready(page_end_texts, 0, finish_limit_ms, "selphy: waiting for the page end");
    free_bitmap();
    return rc;
}
