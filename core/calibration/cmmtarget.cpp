// cmmtarget: construction, the element list, the patch table and line buffers, and the
// command table that selects a chart.
#include "calibration/cmmtarget.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "calibration/target_font.h"
#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// One row of the command table: a chart name and its generator with the generator's
// argument (chart type or test flag).
struct target_command {
    const char *name;
    // A plain function pointer, so the table can hold generators whose member functions take
    // different arguments; the small functions below adapt each one and drop what it does not use.
    int (*generator)(cmmtarget *engine, chart_info *info, int argument);
    int argument;
};

// The charts by name, tested in this order. Each chart generator adds its rows here.
int profile_chart(cmmtarget *engine, chart_info *info, int type)
{
    // type comes from the command table and tells the five profile charts apart, for example 0 for
    // "qfprofile" and 3 for "hpzprofile".
    return engine->print_profile_quillforge(info, type);
}

int calibration_chart(cmmtarget *engine, chart_info *, int)
{
    return engine->print_calibration();
}
int linearisation_chart(cmmtarget *engine, chart_info *info, int test)
{
    return engine->print_linearization(info, test);
}
int rgb_inklimit_chart(cmmtarget *engine, chart_info *info, int test)
{
    return engine->print_rgb_inklimit(info, test);
}
int hp_b9180_chart(cmmtarget *engine, chart_info *info, int test)
{
    return engine->print_linearization_hp_b9180(info, test);
}
int hp_130_chart(cmmtarget *engine, chart_info *info, int test)
{
    return engine->print_linearization_hp_130(info, test);
}
int grey_linearisation_chart(cmmtarget *engine, chart_info *info, int)
{
    return engine->print_grey_linearization(info);
}
int hq_inklimit_chart(cmmtarget *engine, chart_info *info, int)
{
    return engine->print_hq_inklimit(info);
}
int evaluation_chart(cmmtarget *engine, chart_info *info, int type)
{
    return engine->print_evaluation(info, type);
}
int lab_test_page(cmmtarget *engine, chart_info *, int)
{
    return engine->print_lab_test();
}
int table_info_page(cmmtarget *engine, chart_info *, int)
{
    return engine->print_table_info();
}

int screen_inkvolume_page(cmmtarget *engine, chart_info *, int)
{
    return engine->print_screen_inkvolume();
}
int screen_brightness_page(cmmtarget *engine, chart_info *, int)
{
    return engine->print_screen_brightness();
}
int screen_calibration_page(cmmtarget *engine, chart_info *, int)
{
    return engine->print_screen_calibration();
}

// Several names may share a generator and argument, as "linear" and "prelinear" do. The row
// without a name ends the loop in print_page(), so new rows go before it.
const target_command target_commands[] = {
    {"qfprofile", profile_chart, 0},
    {"hqprofile", profile_chart, 1},
    {"greyprofile", profile_chart, 4},
    {"cdprofile", profile_chart, 2},
    {"hpzprofile", profile_chart, 3},
    {"calib", calibration_chart, 0},
    {"linear", linearisation_chart, 0},
    {"prelinear", linearisation_chart, 0},
    {"lintest", linearisation_chart, 1},
    {"prelintest", linearisation_chart, 1},
    {"rgbinklimit", rgb_inklimit_chart, 0},
    {"hplinear9180", hp_b9180_chart, 0},
    {"hplintest9180", hp_b9180_chart, 1},
    {"hplinear", hp_130_chart, 0},
    {"hplintest", hp_130_chart, 1},
    {"lingrey", grey_linearisation_chart, 0},
    {"lingreytest", grey_linearisation_chart, 0},
    {"inklimit", hq_inklimit_chart, 0},
    {"hqinklimit", hq_inklimit_chart, 0},
    {"screeninkvolume", screen_inkvolume_page, 0},
    {"screenbrightness", screen_brightness_page, 0},
    {"screencalibration", screen_calibration_page, 0},
    {"eval", evaluation_chart, 0},
    {"hpzeval", evaluation_chart, 3},
    {"labtest", lab_test_page, 0},
    {"info", table_info_page, 0},
    {nullptr, nullptr, 0},
};

} // namespace

// Only sets the starting state and allocates nothing: alloc() and alloc_buffers() provide the
// patch table and line buffers later. The driver and the progress stream are borrowed; the
// destructor does not release them.
cmmtarget::cmmtarget(pdrive_class *d, FILE *progress_stream)
    : driver(d), elements(nullptr), scan_buffer(nullptr), channels(0), raw_buffer(nullptr),
      line_width(0), glyph_width(TARGET_GLYPH_WIDTH), glyph_height(TARGET_GLYPH_HEIGHT),
      font(target_font_6x10), rotated(0), ink_direct(0), patches(nullptr), patch_count(0),
      patch_rows(0), hq_mode(0), hq_flags(0), bbox_width(0), bbox_height(0),
      progress(progress_stream), wrap_width(8000), rows_per_page(33), compact(0),
      halftone1(nullptr), halftone2(nullptr), halftone_line(nullptr), brightness_mode(0),
      curve_gamma(-1), curve_table(nullptr), sep_channels(0),
      sep_ink_set(0), sep_white_channels(0), line_sink(nullptr), sink_context(nullptr),
      page_sink(nullptr), page_context(nullptr)
{
    std::memset(chart_number_codes, 0, sizeof(chart_number_codes));
}

// Each of the three free functions defined here accepts that nothing was allocated, so an engine
// that never printed can be destroyed too.
cmmtarget::~cmmtarget()
{
    free_elements();
    free_buffers();
    free_patches();
    free_screens();
}

// Names are compared without regard to case, and the first match decides. The generator's result
// is passed on unchanged, so QF_FAILED may come from an unknown name or from the generator.
int cmmtarget::print_page(const char *command, chart_info *info)
{
    for (const target_command *c = target_commands; c->name; c++)
        if (command && strcasecmp(command, c->name) == 0)
            return c->generator(this, info, c->argument);
    g_os->printerror("cmmtarget::print_page: unknown command:");
    g_os->printerror_text(command ? command : "");
    return QF_FAILED;
}

// Note the order of the colour arguments: c0 comes last. A new element is put at the head of the
// list, so elements points to it right after success and the list runs from newest to oldest.
// add_text() and add_image() rely on this to complete the element they have just added.
int cmmtarget::add_element(int x, int y, int width, int height, int colour_kind, int c1, int c2,
                           int c3, int c0, int shape)
{
    target_element *e = new (std::nothrow) target_element;
    if (!e)
        return QF_NO_MEMORY;
    e->x = x;
    e->y = y;
    e->width = width;
    e->height = height;
    e->colour_kind = colour_kind;
    // The colour values keep their low 16 bits: 65535 is the largest that survives, and 65536
    // would become 0.
    e->c0 = uint16_t(c0);
    e->c1 = uint16_t(c1);
    e->c2 = uint16_t(c2);
    e->c3 = uint16_t(c3);
    // Taken from the engine's current setting, so rotated must be set before the element is added;
    // a later change does not reach it.
    e->rotated = rotated;
    e->character = 0;
    e->shape = shape;
    // Without an image the pointer stays null, which free_elements() uses to decide whether there
    // are pixels to release.
    e->image_width = e->image_height = 0;
    e->image = nullptr;
    e->image_value = 0;
    e->next = elements;
    elements = e;
    return QF_OK;
}

// This and the next three functions differ only in the shape they pass on; x, y, w, h and the
// colours go through unchanged.
int cmmtarget::add_rect(int x, int y, int w, int h, int kind, int c1, int c2, int c3, int c0)
{
    return add_element(x, y, w, h, kind, c1, c2, c3, c0, TARGET_RECT);
}

int cmmtarget::add_hexagon(int x, int y, int w, int h, int kind, int c1, int c2, int c3, int c0)
{
    return add_element(x, y, w, h, kind, c1, c2, c3, c0, TARGET_HEXAGON);
}

int cmmtarget::add_marker(int x, int y, int w, int h, int kind, int c1, int c2, int c3, int c0)
{
    return add_element(x, y, w, h, kind, c1, c2, c3, c0, TARGET_MARKER);
}

int cmmtarget::add_diamond(int x, int y, int w, int h, int kind, int c1, int c2, int c3, int c0)
{
    return add_element(x, y, w, h, kind, c1, c2, c3, c0, TARGET_DIAMOND);
}

// Adds one element per character. If one fails, those before it stay in the list and are released
// by free_elements(). A null text counts as empty.
int cmmtarget::add_text(int x, int y, const char *text, int height, int raw, int value)
{
    if (!text)
        return QF_OK;
    // Keeps the proportions of the glyph cell, multiplying first so that little is lost: with a
    // cell of 6 by 10, height 25 gives 150 / 10 = 15. A cell height of 0 gives width 0 instead of
    // a division by zero.
    const int char_width = glyph_height > 0 ? height * glyph_width / glyph_height : 0;
    int cx = x, cy = y;
    for (const char *t = text; *t; t++) {
        int r;
        // raw takes precedence over ink_direct. value is used only in the ink_direct case, where
        // it becomes c3 beside a c0 of 255.
        if (raw)
            r = add_element(cx, cy, char_width, height, 4, TARGET_ALL_CHANNELS, 0, 0, 0,
                            TARGET_CHARACTER);
        else if (ink_direct)
            r = add_element(cx, cy, char_width, height, 2, 0, 0, value, 255, TARGET_CHARACTER);
        else
            r = add_element(cx, cy, char_width, height, 0, 0, 0, 0, 0, TARGET_CHARACTER);
        if (r != QF_OK)
            return r;
        // The cast keeps characters above 127 positive where char is signed.
        elements->character = uint8_t(*t);
        cx += char_width;
        // Wraps to the starting column when the next character would reach wrap_width. With x 0,
        // width 100 and the default 8000, the 79th character leaves cx at 7900, and 7900 + 100
        // wraps. The 64-bit sum cannot overflow.
        if (int64_t(cx) + char_width >= wrap_width) {
            cx = x;
            cy += height;
        }
    }
    return QF_OK;
}

int cmmtarget::add_image(int x, int y, int width, int height, const uint8_t *pixels,
                         int image_width, int image_height, int value)
{
    // The product is formed in 64 bits and must leave room for two guard areas within a 32-bit
    // size. The dimensions are tested first, so two negative ones cannot pass as a positive
    // product.
    if (!pixels || image_width < 1 || image_height < 1 ||
        int64_t(image_width) * image_height > int64_t(UINT32_MAX) - 2 * support::guard_size)
        return QF_FAILED;
    const uint32_t size = uint32_t(image_width) * uint32_t(image_height);
    // The element gets its own copy, one byte a pixel, so the caller's pixels need not outlive
    // this call.
    uint8_t *copy = static_cast<uint8_t *>(g_support->memalloc(size, "cmmtarget::add_image(image)"));
    if (!copy)
        return QF_NO_MEMORY;
    std::memcpy(copy, pixels, size);
    int r = add_element(x, y, width, height, 0, 0, 0, 0, 0, TARGET_IMAGE);
    if (r != QF_OK) {
        // No element holds the copy yet, so it would be lost if it were not released here.
        g_support->memfree(copy);
        return r;
    }
    // elements is the new head. From here the list owns the copy and free_elements() releases it.
    elements->image = copy;
    elements->image_width = image_width;
    elements->image_height = image_height;
    elements->image_value = value;
    return QF_OK;
}

void cmmtarget::free_elements()
{
    while (elements) {
        target_element *e = elements;
        // The head moves on before the element is deleted, since its next pointer is gone
        // afterwards. The list ends empty and can be filled again.
        elements = e->next;
        if (e->image)
            g_support->memfree(e->image);
        delete e;
    }
}

// Reserves the full TARGET_PATCHES entries at once, all zero; patch_count tells how many are in
// use. An earlier table is dropped first, so pointers into it end here.
int cmmtarget::alloc()
{
    free_patches();
    patches = static_cast<target_patch *>(
        g_support->memalloc(uint32_t(TARGET_PATCHES * sizeof(target_patch)), "cmmtarget::alloc(patches)"));
    if (!patches) {
        g_os->printerror("cmmtarget::alloc: out of memory");
        return QF_NO_MEMORY;
    }
    std::memset(patches, 0, TARGET_PATCHES * sizeof(target_patch));
    patch_count = 0;
    return QF_OK;
}

void cmmtarget::free_patches()
{
    if (patches)
        g_support->memfree(patches);
    patches = nullptr;
    patch_count = 0;
}

// Sizes the line buffers from the driver's page, so the page data and halftone1 must be set before
// the call. A line of 10000 pixels with 8 channels takes 40000 bytes of scan data, 160000 of raw
// data and, with a halftone, 20000 more.
int cmmtarget::alloc_buffers()
{
    free_buffers();
    const pageinfo &p = driver->pageinfo_rec;
    line_width = p.image_width;
    channels = driver->page_channels.numchannels;
    // More channels than QF_MAX_INK_CHANNELS are cut off, and the raw line is sized for the
    // reduced count.
    if (channels > QF_MAX_INK_CHANNELS)
        channels = QF_MAX_INK_CHANNELS;
    // The driver reads one raw value a pixel even without channels.
    const int64_t raw_channels = channels > 0 ? channels : 1;
    const int64_t limit = int64_t(UINT32_MAX) - 2 * support::guard_size;
    if (line_width < 1 || 4 * int64_t(line_width) > limit ||
        2 * int64_t(line_width) * raw_channels > limit) {
        g_os->printerror("cmmtarget::alloc_buffers: line of %d pixels, %d channels", line_width, channels);
        // Leaves no width behind that has no buffers.
        line_width = 0;
        return QF_NO_MEMORY;
    }
    scan_buffer = static_cast<uint8_t *>(
        g_support->memalloc(uint32_t(4 * line_width), "cmmtarget::alloc_buffers(scan_buffer)"));
    raw_buffer = static_cast<uint16_t *>(g_support->memalloc(
        uint32_t(2 * int64_t(line_width) * raw_channels), "cmmtarget::alloc_buffers(raw_buffer)"));
    // The halftone line is needed only with halftone1, and is not tried once another buffer has
    // failed.
    if (halftone1 && scan_buffer && raw_buffer)
        halftone_line = static_cast<uint16_t *>(
            g_support->memalloc(uint32_t(2 * line_width), "cmmtarget::alloc_buffers(halftone_buffer)"));
    // All or nothing: a partial set is released, so after a failure the three pointers are null.
    if (!scan_buffer || !raw_buffer || (halftone1 && !halftone_line)) {
        free_buffers();
        return QF_NO_MEMORY;
    }
    return QF_OK;
}

void cmmtarget::free_buffers()
{
    if (scan_buffer)
        g_support->memfree(scan_buffer);
    if (raw_buffer)
        g_support->memfree(raw_buffer);
    if (halftone_line)
        g_support->memfree(halftone_line);
    // Clearing the pointers lets alloc_buffers() and the destructor call this again without a
    // second release.
    scan_buffer = nullptr;
    raw_buffer = nullptr;
    halftone_line = nullptr;
}
