// The screen-printing test pages: brightness, calibration and ink volume film positives made of
// prepared grey test images, and the image elements read from the share directory.
#include <cstdio>
#include <cstring>
#include <new>

#include "calibration/cmmtarget.h"
#include "calibration/neutral_adjustments.h"
#include "job/pixmap_class.h"
#include "pipeline/halftone.h"
#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Prints film positives for screen printing from 8-bit grey images in the share directory's dump
// folder. A print method completes the page record and reads its image, then begins the driver
// page with one or two halftone screens, adds its elements and ends the page. The bitmap changes
// hands on the way: add_image_bitmap takes it over even when it fails, while the ink volume page
// keeps and frees its own. The screens, the curve table and brightness_mode are shared state that
// must last until the page has ended; free_screens then resets them.
const char brightness_image[] = "screen-brightness-test.pcx";
const char calibration_image[] = "screen-calibration-test.pcx";
const char density_image[] = "screen-density-test.pcx";

// Ink-volume steps in percent by the screen settings' maximum ink.
const int inkvolume_300[] = {100, 110, 120, 130, 140, 150, 160, 180, 200, 220, 240, 260, 280, 300};
const int inkvolume_400[] = {100, 120, 140, 160, 180, 200, 220, 240, 260, 280, 300, 320, 360, 400};
const int inkvolume_other[] = {100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200};

// A maximum ink without a row here falls back to inkvolume_other in inkvolume_steps, so a lookup
// cannot fail.
struct inkvolume_table {
    int max_ink;
    const int *steps;
    int count;
};
const inkvolume_table inkvolume_tables[] = {
    {300, inkvolume_300, int(sizeof(inkvolume_300) / sizeof(int))},
    {400, inkvolume_400, int(sizeof(inkvolume_400) / sizeof(int))},
};

// The log line of a test image that cannot be used: the text, the path and a closing quote.
void log_image_path(const char *text, const char *path)
{
    // The 96 bytes beyond the path hold the caller's text, the quote and the terminator; snprintf
    // cuts a longer line.
    char line[QF_PATH_MAX + 96];
    std::snprintf(line, sizeof(line), "%s%s'", text, path);
    g_os->printerror_text(line);
}

// The frequency and angle pair the page's screens use (pairs 1 to 3 by number, else 0).
int screen_pair(const pageinfo &p)
{
    return p.screen_set >= 1 && p.screen_set <= 3 ? p.screen_set : 0;
}

} // namespace

// Hands out a pointer to a constant list, which the caller must not free, and returns its length:
// 14 steps for a maximum ink of 300 or 400, 11 for another value.
int cmmtarget::inkvolume_steps(int max_ink, const int **steps)
{
    for (const inkvolume_table &t : inkvolume_tables)
        if (t.max_ink == max_ink) {
            *steps = t.steps;
            return t.count;
        }
    *steps = inkvolume_other;
    return int(sizeof(inkvolume_other) / sizeof(int));
}

// On success the caller owns the bitmap of width times height bytes, one per pixel and without row
// padding; on failure the pointer stays null and both sizes stay 0.
int cmmtarget::read_test_image(const char *name, uint8_t **bitmap, int *width, int *height)
{
    *bitmap = nullptr;
    *width = *height = 0;
    char path[QF_PATH_MAX];
    g_os->get_share_dir(path);
    os_class::append_path(path, "dump");
    os_class::append_path(path, name);
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        log_image_path("cmmtarget::print_image: could not open file '", path);
        return QF_NOT_OPENED;
    }
    pixmap_class *reader = new (std::nothrow) pixmap_class();
    // A reader that could not be made and one that refuses the file take the same way out;
    // deleting a null pointer does nothing.
    if (!reader || reader->open_input_file(f) != QF_OK) {
        delete reader;
        std::fclose(f);
        return QF_NO_MEMORY;
    }
    int r = QF_OK;
    if (reader->open() != QF_OK) {
        log_image_path("cmmtarget::print_image: could not open image '", path);
        r = QF_NOT_OPENED;
    } else {
        const pixmap_header *h = reader->get_info();
        if (h->bits_per_pixel != 8) {
            g_os->printerror("cmmtarget::print_image: image bit per pixel is %d, not 8", h->bits_per_pixel);
            r = QF_FAILED;
        } else if (h->width < 1 || h->height < 1 ||
                   int64_t(h->width) * h->height > TARGET_IMAGE_MAX_PIXELS) {
            // The size comes from the file: checked before the bitmap is made for it.
            g_os->printerror("cmmtarget::print_image: image of %d x %d pixels refused", h->width, h->height);
            r = QF_FAILED;
        } else {
            const int w = h->width, lines = h->height;
            uint8_t *b = static_cast<uint8_t *>(
                g_support->memalloc(uint32_t(int64_t(w) * lines), "cmmtarget_class: image_buffer"));
            if (!b) {
                r = QF_NO_MEMORY;
            } else {
                // Lines the file does not hold stay white.
                std::memset(b, 255, size_t(w) * size_t(lines));
                // Reading stops at the first line the reader does not deliver, and the image still
                // counts as read.
                for (int y = 0; y < lines; y++) {
                    const unsigned char *line = reader->get_scanline(0);
                    if (!line)
                        break;
                    std::memcpy(b + size_t(y) * size_t(w), line, size_t(w));
                }
                *bitmap = b;
                *width = w;
                *height = lines;
            }
        }
    }
    // Runs after a failed open too. The reader lets go of the file before it is deleted, and the
    // file is closed last because the reader works on it.
    reader->close();
    reader->release_input();
    delete reader;
    std::fclose(f);
    return r;
}

// Takes ownership of the bitmap: it goes to the new element, or is freed here when no element
// could be made, so a caller must not free it after this call.
int cmmtarget::add_image_bitmap(int x, int y, int width, int height, uint8_t *bitmap, int image_width,
                                int image_height, int value)
{
    const int r = add_element(x, y, width, height, 0, 0, 0, 0, 0, TARGET_IMAGE);
    if (r != QF_OK) {
        g_support->memfree(bitmap);
        return r;
    }
    // Relies on add_element leaving the new element at the head of the elements list.
    elements->image = bitmap;
    elements->image_width = image_width;
    elements->image_height = image_height;
    elements->image_value = value;
    return QF_OK;
}

int cmmtarget::print_image(int x, int y, const char *name, int width, int height, int value)
{
    uint8_t *bitmap;
    int w, h;
    const int r = read_test_image(name, &bitmap, &w, &h);
    return r != QF_OK ? r : add_image_bitmap(x, y, width, height, bitmap, w, h, value);
}

// Can be called at any stage of the setup and more than once: what is missing is skipped, and the
// pointers are cleared after the release.
void cmmtarget::free_screens()
{
    if (halftone1) {
        halftone1->free_tiles();
        delete halftone1;
    }
    if (halftone2) {
        halftone2->free_tiles();
        delete halftone2;
    }
    if (curve_table)
        g_support->memfree(curve_table);
    halftone1 = halftone2 = nullptr;
    curve_table = nullptr;
    curve_gamma = -1;
    brightness_mode = 0;
}

// The screens, the colour adjustments and the driver page of a screen page, with the driver
// information strip. A failure leaves no screen behind.
int cmmtarget::begin_screen_page(int second_screen, int max_ink)
{
    const pageinfo &p = driver->pageinfo_rec;
    const int pair = screen_pair(p);
    struct screen_setup {
        halftone **screen;
        int frequency;
        const char *failure;
    };
    const screen_setup setups[2] = {
        {&halftone1, p.lpi[pair], "cmmtarget::begin_page: halftone->init failed"},
        {&halftone2, p.chart_lpi, "cmmtarget::begin_page: halftone2->init failed"},
    };
    for (int i = 0; i < (second_screen ? 2 : 1); i++) {
        halftone *h = new (std::nothrow) halftone();
        *setups[i].screen = h;
        // The screen was stored in its member before init, so free_screens also releases one whose
        // init failed. Both screens share the angle of the chosen pair and differ in line
        // frequency.
        if (!h || h->init(p.dither_dpi_x, p.dither_dpi_y, setups[i].frequency, p.angle[pair], p.shape, 255, 255) !=
                      QF_OK) {
            if (h)
                g_os->printfatal(setups[i].failure);
            free_screens();
            return QF_NO_MEMORY;
        }
    }
    if (second_screen) {
        curve_table = static_cast<uint16_t *>(g_support->memalloc(
            uint32_t(TARGET_CURVE_ENTRIES * sizeof(uint16_t)), "cmmtarget::begin_page(curve_table)"));
        if (!curve_table) {
            free_screens();
            return QF_NO_MEMORY;
        }
        // Marks the new curve table as not filled for any gamma yet, the same value free_screens
        // leaves behind.
        curve_gamma = -1;
    }
    color_adjustments adjustments;
    fill_neutral_adjustments(&adjustments, max_ink);
    // The adjustments and the input mode have to reach the driver before the page step that begins
    // the page.
    driver->set_color_adjustments(&adjustments);
    ink_direct = 1;
    driver->set_cmyk_input(129);
    int r = page_step(TARGET_BEGIN_PAGE);
    if (r != QF_OK) {
        free_screens();
        return r;
    }
    set_rotated(0);
    r = print_driver_info(nullptr, 0);
    if (r != QF_OK) {
        // The driver page is already open at this point, so it is ended before the elements and
        // screens go.
        page_step(TARGET_END_PAGE);
        free_elements();
        free_screens();
    }
    return r;
}

// Takes the result so far and passes it to end_chart_page, whose answer becomes the page's result.
// The screens are freed after that call because ending the page may still need them.
int cmmtarget::finish_screen_page(int r)
{
    r = end_chart_page(r);
    free_screens();
    return r;
}

namespace {

// The page's colour mode: black and white stays, every other becomes 7.
void screen_colour_mode(pdrive_class *driver)
{
    pageinfo &p = driver->pageinfo_rec;
    if (p.color_mode != 0 && p.color_mode != 7)
        p.color_mode = 7;
}

} // namespace

// Sets the colour mode before the page record is completed, so that the completion works with the
// final mode.
int cmmtarget::open_screen_image(const char *name, uint8_t **bitmap, int *width, int *height)
{
    screen_colour_mode(driver);
    const int r = page_step(TARGET_COMPLETE_PAGEINFO);
    if (r != QF_OK)
        return r;
    // The film positive is worth nothing without its test image: read before the page begins.
    return read_test_image(name, bitmap, width, height);
}

int cmmtarget::print_screen_brightness()
{
    uint8_t *bitmap;
    int w, h;
    int r = open_screen_image(brightness_image, &bitmap, &w, &h);
    if (r != QF_OK)
        return r;
    r = begin_screen_page(1, driver->pageinfo_rec.chart_ink_limit);
    if (r != QF_OK) {
        // No element has taken the bitmap over yet, so it is freed here; after add_image_bitmap
        // that would be a second free.
        g_support->memfree(bitmap);
        return r;
    }
    r = add_image_bitmap(0, 300, 7423, 10130, bitmap, w, h, 255);
    // Set after the page has begun and before it is finished; free_screens puts it back to 0 for
    // the next page.
    brightness_mode = 1;
    return finish_screen_page(r);
}

int cmmtarget::print_screen_calibration()
{
    uint8_t *bitmap;
    int w, h;
    int r = open_screen_image(calibration_image, &bitmap, &w, &h);
    if (r != QF_OK)
        return r;
    r = begin_screen_page(1, driver->pageinfo_rec.chart_ink_limit);
    if (r != QF_OK) {
        g_support->memfree(bitmap);
        return r;
    }
    r = add_image_bitmap(0, 300, 7530, 8613, bitmap, w, h, 255);
    return finish_screen_page(r);
}

int cmmtarget::print_screen_inkvolume()
{
    uint8_t *bitmap;
    int w, h;
    int r = open_screen_image(density_image, &bitmap, &w, &h);
    if (r != QF_OK)
        return r;
    const int *steps;
    const int count = inkvolume_steps(driver->pageinfo_rec.chart_ink_limit, &steps);
    // One screen is enough here, and the neutral adjustments get 400 percent, whatever the chosen
    // list of steps.
    r = begin_screen_page(0, 400);
    for (int d = 0; d < count && r == QF_OK; d++) {
        // Scales 0 to 400 percent to 0 to 255 with rounding: 100 gives (25500 + 200) / 400 = 64,
        // and 400 gives 255.
        const int p = steps[d], v = (p * 255 + 200) / 400;
        // Steps fill two columns from left to right, 1500 units a row: step 5 (d = 5) lands in the
        // right column at row offset 3000.
        const int right = d % 2, row = (d / 2) * 1500;
        char label[16];
        std::snprintf(label, sizeof(label), "%d%%", p);
        r = add_text(right ? 4150 : 150, row + 310, label, 200, 0, v);
        if (r == QF_OK)
            r = add_image(right ? 4000 : 0, row + 300, 4000, 1260, bitmap, w, h, v);
    }
    g_support->memfree(bitmap);
    // begin_screen_page clears halftone1 on each of its failures, so a null here tells a page that
    // never began from one that failed while elements were added and still has to be ended.
    if (r != QF_OK && !halftone1)
        return r;   // the page did not begin
    return finish_screen_page(r);
}
