// The page loop's access to a printer: driver data, the family's printer object by module
// name and the output port; the document and control brackets; settings and queries.
#include "pipeline/pdrive_class.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "driverdata/qffile_class.h"
#include "pipeline/color_class.h"
#include "pipeline/dither_class.h"
#include "pipeline/table_class.h"
#include "pipeline/printer_modules.h"
#include "support/malloc_ff.h"
#include "support/support.h"
#include "system/os_class.h"

// Empties the two names only; init() sets the rest of the starting state, including the pointers
// that alloc_classes() and end_access() test for null.
pdrive_class::pdrive_class()
{
    docinfo_rec.job_name[0] = 0;
    docinfo_rec.user_name[0] = 0;
}

// Sets the defaults of a job and its page and marks the objects as not made. Pointers are
// overwritten without freeing what they hold, so this belongs before an access, not between
// begin_access() and end_access().
void pdrive_class::init()
{
    docinfo &d = docinfo_rec;
    d.job_name[0] = d.user_name[0] = 0;
    d.copies = 1;
    d.copies_extra = d.duplex = d.duplex_adjust = d.doc_flags = 0;
    d.dump_mode = 0;
    d.collate = 0;
    pageinfo &p = pageinfo_rec;
    p.media_id[0] = p.size_id[0] = p.feed_id[0] = 0;
    p.page = p.mirror = p.flip = p.color_mode = p.paper_mirror = 0;
    p.cartridge_id = p.paper_id = p.quality_id = 0;
    p.quality_by_resolution = p.resolution_variant = p.keep_size = p.use_profile_quality = 0;
    p.exact_mode_match = 0;
    p.size_number = p.feed_number = p.tray_number = 0;
    p.raster_width_override = p.raster_height_override = 0;
    p.dithering = p.halftone = p.simulation = p.separations = p.x_stretch = p.y_stretch = 0;
    p.choke = 0;
    p.screen_set = 0;
    static const int32_t lpi[4] = {50000, 50000, 50000, 50000};
    static const int32_t angle[4] = {45000, 15000, 75000, 0};
    std::memcpy(p.lpi, lpi, sizeof(lpi));
    std::memcpy(p.angle, angle, sizeof(angle));
    p.shape = 3;
    p.halftone_cartridge = p.dtf_cartridge = 0xFFFFFFFFu;
    p.dtf_white_on_white = 100;
    p.dtf_white_on_black = 20;
    p.dtf_threshold = 256;
    p.dtf_on_top = 1;
    p.min_drop_size = 1;
    p.chart_ink_limit = 200;
    p.chart_lpi = 20000;
    p.min_width = p.min_height = 0;
    for (int i = 0; i < QF_PAGE_SETTINGS; i++)
        p.setting_choice[i] = 0;
    // The label printer block: all 0 but edge detection and the six levels of 100.
    int32_t *nlp = &p.nlp_cut_after_present;
    // Clears from nlp_cut_after_present up to and including nlp_word3 in one go, so it depends on
    // the order of the fields in pageinfo: a label field declared outside these two would not be
    // cleared. The defaults that are not 0 have to be set after it.
    std::memset(nlp, 0, size_t(reinterpret_cast<char *>(&p.nlp_word3 + 1) - reinterpret_cast<char *>(nlp)));
    p.nlp_edge_detection = 1;
    p.nlp_brightness = p.nlp_contrast = p.nlp_cyan = p.nlp_magenta = p.nlp_yellow = p.nlp_black_level = 100;

    reader = nullptr;
    port = nullptr;
    printer = nullptr;
    dither = nullptr;
    table = nullptr;
    color = nullptr;
    channels = nullptr;
    command = width = request_word = x = out_width = repeat = 0;
    data = palette = dither_pattern = nullptr;
    overlay = nullptr;
    scale = nullptr;
    pattern_width = pattern_base = pattern_max = 0;
    temp_buffer = temp_bitmap = nullptr;
    temp_capacity = 0;
    page_line = nullptr;
    line_capacity = numchannels = 0;
    scale_array = nullptr;
    scale_in = scale_out = 0;
    converted = nullptr;
    converted_width = 0;
    dither_row = 0;
    x_scale = y_scale = 10000;
    y_accumulator = 0;
    page_open = printer_page = 0;
    cmyk_input = 0;
    table_override = 0;
    adjustments = nullptr;
    // While this is 0, complete_pageinfo() reads the description and computes the pixel sizes;
    // once it is 1, that call returns at once.
    page_complete = 0;
    for (halftone *&h : screens)
        h = nullptr;
    halftone_buffer = nullptr;
    stochastic_matrix = nullptr;
    preview_page_w = preview_page_h = preview_left = preview_top = 0;
    preview_w = preview_h = 0;
    preview_image = nullptr;
    preview_rows = nullptr;
    preview_lines = preview_subrow = preview_accumulator = preview_done = 0;
    preview_complete = preview_logged = 0;
    source_w = source_h = source_stride = source_type = 0;
    source_pixels = nullptr;
    dump_name[0] = 0;
    dump_file = nullptr;
    raster_x_offset = top_blank_lines = lines_sent = 0;
    info_active = 0;
    info_title[0] = info_user[0] = info_queue[0] = 0;
    spool_path[0][0] = spool_path[1][0] = 0;
    spool_file = nullptr;
    read_buffer = nullptr;
    read_buffer_size = 0;
    tumble = held = spool = copies_spool = mirror_line = spool_index = spooled = 0;
    direct = 1;
    x_shift = y_shift = 0;
}

// Makes the reader and the port unless they exist already. On failure, whichever one was made
// stays in its member for free_classes() to release.
int pdrive_class::alloc_classes()
{
    if (!reader) {
        // The reader is built by placement new in memory from malloc_ff, so free_classes() has to
        // call its destructor and std::free; a plain delete would not match.
        void *block = malloc_ff(sizeof(qffile_class));
        reader = block ? new (block) qffile_class() : nullptr;
    }
    if (!port)
        port = new port_class();
    if (!reader || !port) {
        g_os->printfatal("pdrive::alloc_classes: out of memory");
        return QF_NO_MEMORY;
    }
    return QF_OK;
}

// Both pointers are set to null, so a second call does nothing.
void pdrive_class::free_classes()
{
    if (reader) {
        reader->close();
        reader->~qffile_class();
        std::free(reader);
        reader = nullptr;
    }
    delete port;
    port = nullptr;
}

// Each step needs the one before: the driver name opens the description, complete_docinfo() works
// on the job record from it, and the module name in that record selects the generator. A failure
// returns at once and leaves what was made in the members, for release_printer() to undo later.
int pdrive_class::access_printer(FILE *file, port_write_callback callback, void *user_data)
{
    int r = alloc_classes();
    if (r != QF_OK)
        return r;
    r = reader->open_description_file(docinfo_rec.driver, 0);
    if (r != QF_OK) {
        g_os->printfatal("pdrive::access_printer: can't open description file");
        return r;
    }
    r = reader->complete_docinfo(&docinfo_rec);
    if (r != QF_OK) {
        g_os->printfatal("pdrive::access_printer: can't complete docinfo");
        return r;
    }
    const printer_module *module = find_printer_module(docinfo_rec.module);
    if (!module) {
        g_os->printfatal("pdrive::access_printer: unknown printer module");
        g_os->printlog_text(docinfo_rec.module);
        return QF_FAILED;
    }
    // A family can be listed without a create function. This is logged apart from an unknown name,
    // so that the log tells the two cases from each other.
    if (!module->create) {
        g_os->printfatal("pdrive::access_printer: no generator built for printer module");
        g_os->printlog_text(module->name);
        return QF_FAILED;
    }
    printer = module->create();
    if (!printer) {
        g_os->printfatal("pdrive::access_printer: can't alloc driver module");
        return QF_NO_MEMORY;
    }
    // The port is opened last, so a wrong driver or module fails before any output is opened. With
    // a callback the file is ignored.
    r = callback ? port->open_callback(callback, user_data) : port->open(file);
    if (r != QF_OK) {
        g_os->printfatal("pdrive::access_printer: port->open failed");
        return r;
    }
    return QF_OK;
}

// Access, then the page loop's own objects; messages name the caller's operation.
int pdrive_class::access_with_objects(FILE *file, port_write_callback callback, void *user_data)
{
    const char *failed = callback ? "pdrive::begin_access_callback: printer->begin_access failed"
                                  : "pdrive::begin_access: printer->begin_access failed";
    int r = access_printer(file, callback, user_data);
    if (r != QF_OK) {
        g_os->printfatal(failed);
        return r;
    }
    // Only the page path makes these three objects; the control path calls access_printer()
    // directly and does without them. end_access() deletes them, also after a failure here.
    table = new table_class();
    color = new color_class();
    dither = new dither_class();
    if (!table || !color || !dither) {
        g_os->printfatal(callback ? "pdrive::begin_access_callback: out of memory"
                                  : "pdrive::begin_access: out of memory");
        return QF_NO_MEMORY;
    }
    return QF_OK;
}

int pdrive_class::begin_access(FILE *file)
{
    return access_with_objects(file, nullptr, nullptr);
}

int pdrive_class::begin_access_callback(port_write_callback callback, void *user_data)
{
    return access_with_objects(nullptr, callback, user_data);
}

// Passes the request to the port that exists now. Before an access there is no port, and the
// request is not remembered for a later one.
void pdrive_class::discard_output()
{
    if (port)
        port->set_discarding(true);
}

// The part of the clean-up that pages and controls share. The printer was handed the port at its
// start, so it is deleted while the port still exists. The result is that of closing the port,
// taken before free_classes() deletes it.
int pdrive_class::release_printer()
{
    if (reader)
        reader->close_description_file();
    delete printer;
    printer = nullptr;
    int r = port ? port->close() : QF_OK;
    free_classes();
    return r;
}

int pdrive_class::end_access()
{
    // Every stream ends with its final progress and "END ".
    if (info_active)
        end_info();
    // A page still open is ended first, while the ditherer, the tables, the printer and the port
    // it may need still exist. Its result is not passed on; end_access() returns only what closing
    // the port gives.
    if (page_open)
        end_page();
    delete dither;
    dither = nullptr;
    delete color;
    color = nullptr;
    delete table;
    table = nullptr;
    free_page_buffers();
    free_screens();
    choke.release();
    screen_store.clear();
    free_preview();
    if (scale_array)
        g_support->free_scale_array(scale_array);
    scale_array = nullptr;
    if (adjustments)
        g_support->memfree(adjustments);
    adjustments = nullptr;
    delete_spool_files();
    return release_printer();
}

// Needs a successful access first. The spool setup follows only when the printer has accepted the
// document.
int pdrive_class::begin_document()
{
    if (!printer)
        return QF_FAILED;
    int r = printer->begin_document(port, &docinfo_rec);
    if (r != QF_OK) {
        g_os->printfatal("pdrive::begin_document: printer->begin_document failed");
        return r;
    }
    spool_document_setup();
    return QF_OK;
}

// Without a printer this returns QF_OK, unlike begin_document(), so a caller can run the closing
// calls after an access that failed.
int pdrive_class::end_document()
{
    return printer ? printer->end_document() : QF_OK;
}

// The control path's access: the description's control section, then the printer's start.
int pdrive_class::access_for_control(FILE *file, port_write_callback callback, void *user_data)
{
    // Set before the access, because access_printer() completes the document record and a duplex
    // choice left from a job would otherwise go into it.
    docinfo_rec.duplex = 0;
    int r = access_printer(file, callback, user_data);
    if (r != QF_OK)
        return r;
    // Uses the description that access_printer() has just opened. A failure here or below leaves
    // the printer and port in place until end_control() releases them.
    r = reader->complete_controlinfo(&controlinfo_rec);
    if (r != QF_OK) {
        g_os->printfatal("pdrive::printer_control: can't complete controlinfo");
        return r;
    }
    r = printer->begin_control(port, &docinfo_rec, &controlinfo_rec);
    if (r != QF_OK)
        g_os->printfatal("pdrive::begin_control: printer->begin_control failed");
    return r;
}

int pdrive_class::printer_control(FILE *file)
{
    return access_for_control(file, nullptr, nullptr);
}

int pdrive_class::printer_control_callback(port_write_callback callback, void *user_data)
{
    return access_for_control(nullptr, callback, user_data);
}

int pdrive_class::control(control_record *record, int length)
{
    return printer ? printer->control(record, length) : QF_FAILED;
}

// The release runs even when the printer's own end fails, and the first failure is the one
// returned.
int pdrive_class::end_control()
{
    int r = printer ? printer->end_control() : QF_OK;
    int released = release_printer();
    return r != QF_OK ? r : released;
}

// Sizes are in 1/1000 inch. A minimum of 0 means no limit; with a minimum width of 4000, a width
// of 3500 becomes 4000. A page already completed keeps its pixel sizes, as complete_pageinfo()
// does not compute them again while page_complete is set.
void pdrive_class::set_page_size(int width, int height, int clear_margins)
{
    pageinfo &p = pageinfo_rec;
    p.width = (p.min_width > 0 && width < p.min_width) ? p.min_width : width;
    p.height = (p.min_height > 0 && height < p.min_height) ? p.min_height : height;
    if (clear_margins) {
        p.margin_left = p.margin_right = p.margin_top = p.margin_bottom = 0;
        p.min_margin_left = p.min_margin_right = p.min_margin_top = p.min_margin_bottom = 0;
    }
}

// Without a printer object the size is dropped, so the call has an effect only after an access.
void pdrive_class::set_printer_raster_size(int width, int height)
{
    if (printer)
        printer->set_raster_size(width, height);
}

// Keeps a copy, so the caller's structure need not outlive the call. The block is allocated at the
// first call, overwritten by later ones and freed in end_access(). The argument must not be null.
int pdrive_class::set_color_adjustments(const color_adjustments *a)
{
    if (!adjustments)
        adjustments = static_cast<color_adjustments *>(
            g_support->memalloc(sizeof(color_adjustments), "pdrive::set_color_adjustments"));
    if (!adjustments)
        return QF_NO_MEMORY;
    *adjustments = *a;
    return QF_OK;
}

// A page whose margins leave something to print, in rasters that the page loop's 32-bit
// pixel counts can hold.
static bool page_geometry_fits(const pageinfo &p)
{
    const int64_t limit = INT32_MAX;
    if (p.dither_dpi_x <= 0 || p.dither_dpi_y <= 0 || p.printer_dpi_x <= 0 || p.printer_dpi_y <= 0)
        return false;
    // The higher resolution gives the largest pixel counts and serves for the upper limits; the
    // lower one further down serves for the test that at least one pixel is left.
    const int64_t dpi_x = std::max(p.dither_dpi_x, p.printer_dpi_x);
    const int64_t dpi_y = std::max(p.dither_dpi_y, p.printer_dpi_y);
    // No margin may come to less than no pixel at all.
    const int64_t sides[4] = {p.margin_left, p.margin_right, p.min_margin_left, p.min_margin_right};
    const int64_t ends[4] = {p.margin_top, p.margin_bottom, p.min_margin_top, p.min_margin_bottom};
    // Division truncates toward zero, so a tiny negative margin passes: at 600 dpi, -1 gives 0
    // pixels and is accepted, while -2 gives -1 and is refused.
    for (int i = 0; i < 4; i++)
        if (sides[i] * dpi_x / 1000 < 0 || ends[i] * dpi_y / 1000 < 0)
            return false;
    // The printed area and the raster, each across and down, in 1/1000 inch.
    const int64_t across[2] = {(int64_t)p.width - p.margin_left - p.margin_right,
                               (int64_t)p.width - p.min_margin_left - p.margin_right};
    const int64_t down[2] = {(int64_t)p.height - p.margin_top - p.margin_bottom,
                             (int64_t)p.height - p.min_margin_top - p.margin_bottom};
    const int64_t dpi_low_x = std::min(p.dither_dpi_x, p.printer_dpi_x);
    const int64_t dpi_low_y = std::min(p.dither_dpi_y, p.printer_dpi_y);
    // Index 0 is the area between the margins, index 1 the one that starts at the minimum left and
    // top margins. At 600 dpi a width of 1 gives 0 pixels and fails; a width of 2 gives 1 and
    // passes.
    for (int i = 0; i < 2; i++) {
        // At least one pixel across and down at either resolution.
        if (across[i] * dpi_low_x / 1000 < 1 || down[i] * dpi_low_y / 1000 < 1)
            return false;
        if (across[i] * dpi_x / 1000 > limit || down[i] * dpi_y / 1000 > limit)
            return false;
    }
    // The whole page has to fit as well, margins included, not just its printed part.
    return (int64_t)p.width * dpi_x / 1000 <= limit && (int64_t)p.height * dpi_y / 1000 <= limit;
}

// Completes the page record once and derives its pixel sizes from it. After a failure
// page_complete stays 0, so the next call starts over.
int pdrive_class::complete_pageinfo()
{
    if (page_complete)
        return QF_OK;
    if (!reader)
        return QF_FAILED;
    int r = reader->complete_pageinfo(&pageinfo_rec);
    if (r != QF_OK) {
        g_os->printfatal("pdrive::begin_page: can't complete pageinfo");
        return r;
    }
    pageinfo &p = pageinfo_rec;
    // Held in 64 bits so that the products of length and resolution below cannot overflow before
    // the division by 1000.
    int64_t dx = p.dither_dpi_x, dy = p.dither_dpi_y, px = p.printer_dpi_x, py = p.printer_dpi_y;
    // Has to come before the assignments below, which cut the results down to 32 bits.
    if (!page_geometry_fits(p)) {
        g_os->printfatal("pdrive::begin_page: wrong page dimensions");
        g_os->printlog_nolf("page %d x %d; ", p.width, p.height);
        g_os->printlog("margins l,r,t,b=%d,%d,%d,%d", p.margin_left, p.margin_right, p.margin_top,
                       p.margin_bottom);
        return QF_FAILED;
    }
    // The image lies between the margins: a width of 8500 with margins of 250 on both sides at 600
    // dpi gives 600 * 8000 / 1000 = 4800 pixels.
    p.image_width = int32_t(dx * (p.width - p.margin_left - p.margin_right) / 1000);
    p.image_height = int32_t(dy * (p.height - p.margin_top - p.margin_bottom) / 1000);
    // The raster starts at the minimum left margin instead: with 125 there, the same page gives
    // 8125 * 600 / 1000 = 4875 pixels.
    p.raster_width = int32_t((p.width - p.min_margin_left - p.margin_right) * dx / 1000);
    p.raster_height = int32_t((p.height - p.min_margin_top - p.margin_bottom) * dy / 1000);
    // The same area as the raster, counted in printer dots: at 1200 dpi the example gives 9750.
    p.printer_width = int32_t((p.width - p.min_margin_left - p.margin_right) * px / 1000);
    p.printer_height = int32_t((p.height - p.min_margin_top - p.margin_bottom) * py / 1000);
    // Measured from the paper's edge, 150 pixels in the example, whereas raster_x_offset below
    // counts from the edge of the raster.
    p.left_px = int32_t(dx * p.margin_left / 1000);
    p.top_px = int32_t(dy * p.margin_top / 1000);
    // In the example (250 - 125) * 600 / 1000 = 75, which is the 4875 raster pixels less the 4800
    // of the image. A margin at or below the minimum gives 0, never a negative offset.
    raster_x_offset = p.margin_left > p.min_margin_left
                          ? int32_t((p.margin_left - p.min_margin_left) * dx / 1000) : 0;
    // The same distance downward, in lines at the dither resolution.
    top_blank_lines = p.margin_top > p.min_margin_top
                          ? int32_t((p.margin_top - p.min_margin_top) * dy / 1000) : 0;
    page_complete = 1;
    return QF_OK;
}

// Counts the first pass only, and gives 0 while there is no port or no open pass.
uint64_t pdrive_class::get_bytes_sent()
{
    return port && port->open_passes() > 0 ? port->pass_bytes(0) : 0;
}

// Without a printer the answer is QF_NO_SEQUENCE, and buffer and length are left as they were.
int pdrive_class::get_abort_sequence(uint8_t **buffer, int *length)
{
    return printer ? printer->get_abort_sequence(buffer, length) : QF_NO_SEQUENCE;
}
