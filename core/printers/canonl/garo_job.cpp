// Canon large-format printers: the page state, the job start and end, the page configuration
// of both generations, SendData and the nozzle check and head cleaning commands.
#include "printers/canonl/garo_class.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unistd.h>

#include "printers/canon/canon_cleaning.h"
#include "printers/canon/canon_xml.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Names of setting values: the first row with the value, else the last row's name.
struct value_name {
    int value;
    const char *name;
};
// The -1 row is the catch-all and must stay last. A field left at 0 by the memset in
// setup_printer_info matches no row here and so becomes "auto", while 7 gives "30min".
const value_name drying_pages_names[] = {{1, "none"}, {2, "30sec"}, {3, "1min"}, {4, "3min"},
                                         {5, "5min"}, {6, "10min"}, {7, "30min"}, {8, "60min"},
                                         {-1, "auto"}};
const value_name drying_scans_names[] = {{1, "none"}, {2, "1sec"}, {3, "3sec"}, {4, "5sec"},
                                         {5, "7sec"}, {6, "9sec"}, {-1, "auto"}};
const value_name purpose_names[] = {{1, "photo"}, {2, "cad"}, {-1, "auto"}};
const value_name top_margin_names[] = {{0, "auto"}, {1, "3mm"}, {-1, "20mm"}};
const value_name cutting_names[] = {{0, "none"}, {1, "cut"}, {-1, "cutline"}};
const value_name cut_speed_names[] = {{0, "auto"}, {1, "fast"}, {-1, "slow"}};

// N comes from the array argument, so a table can grow without a count to keep in step. It needs
// at least one row, since the last one is the answer when nothing matches.
template <int N>
const char *name_of(const value_name (&rows)[N], int value)
{
    for (const value_name &r : rows)
        if (r.value == value)
            return r.name;
    return rows[N - 1].name;
}

// Page setting types and the field each one sets.
struct setting_row {
    int type;
    int32_t garo_info::*field;
};
// A type without a row, such as 5, is passed over without an error. A new setting takes a row here
// and an int32_t field in garo_info.
const setting_row setting_rows[] = {
    {3, &garo_info::paper_gap},      {4, &garo_info::paper_size_detection},
    {6, &garo_info::clear_coat},     {7, &garo_info::mismatch_mode},
    {8, &garo_info::drying_pages},   {9, &garo_info::paper_vacuum},
    {10, &garo_info::head_way},      {11, &garo_info::drying_scans},
    {12, &garo_info::banner},        {13, &garo_info::roll_top_margin},
    {14, &garo_info::paper_save},    {15, &garo_info::cut_speed},
    {16, &garo_info::print_purpose},
};

// One thousandth of an inch is 2.54 hundredths of a millimetre. Half a unit is added away from
// zero first, because integer division cuts toward zero: 125 gives 317500 + 500 = 318000, hence
// 318, and -125 gives -318.
int32_t hundredths_mm(int64_t thousandths_inch)
{
    return (int32_t)((thousandths_inch * 2540 + (thousandths_inch >= 0 ? 500 : -500)) / 1000);
}

// Elements with the same text for both generations, added last before the command is closed. The
// impression count is 0 here; the real number follows in EndJob.
const char fixed_tail[] =
    "<ivec:grayscale_through_mode>OFF</ivec:grayscale_through_mode>"
    "<ivec:driverinfo><ivec:orientation>portrait</ivec:orientation>"
    "<ivec:rotate180>OFF</ivec:rotate180><ivec:rotate90left>OFF</ivec:rotate90left>"
    "<ivec:cancel_safety_paper_margin>ON</ivec:cancel_safety_paper_margin></ivec:driverinfo>"
    "<ivec:manual_duplex_print>OFF</ivec:manual_duplex_print>"
    "<ivec:impression_num>0</ivec:impression_num>";

} // namespace

// The -1 values mean none: no open file, no line held for repeating, no compression method
// announced. Null pointers and the empty temp_path let the destructor run on an object that never
// started a page.
garo_class::garo_class()
    : page_counter(0), lines_done(0), seed_buffer(nullptr), compressed(nullptr),
      compressed_size(0), compressed_len(0), byterun_buffer(nullptr), delta_buffer(nullptr),
      line_buffer(nullptr), plane_seed(nullptr), pwg_header(nullptr), temp_fd(-1),
      held_repeat(-1), blank_rows(0), seed_valid(0), pcl_method(-1)
{
    temp_path[0] = 0;
}

garo_class::~garo_class()
{
    free_page_buffers();
    // The header block outlives a page, so free_page_buffers leaves it alone.
    if (pwg_header)
        g_support->memfree(pwg_header);
}

bool garo_class::model_is(const char *model) const
{
    return support::stricmp(doc_info.id, model) == 0;
}

// Runs at the start of setup_printer_info, at the page end and in the destructor. The pointers go
// back to null, so a second call finds nothing to free; the temporary file goes with them.
void garo_class::free_page_buffers()
{
    for (uint8_t **b : {&seed_buffer, &compressed, &byterun_buffer, &delta_buffer, &line_buffer,
                        &plane_seed})
        if (*b) {
            g_support->memfree(*b);
            *b = nullptr;
        }
    drop_temp_file();
}

// Descriptor and path are tested separately and reset to their empty values, so a repeated call
// does nothing. pwg_page_end calls it once a page is sent; after a failure free_page_buffers gets
// to it.
void garo_class::drop_temp_file()
{
    if (temp_fd >= 0)
        ::close(temp_fd);
    temp_fd = -1;
    if (temp_path[0])
        g_os->delete_file(temp_path);
    temp_path[0] = 0;
}

// The job key of the configuration: eight hexadecimal digits, never logged.
int garo_class::job_key(char out[9]) const
{
    // The key must have exactly eight characters, because out holds nine bytes and the copy below
    // takes the terminator along. On failure out is left untouched.
    const char *key = g_os->get_lf_job_key();
    if (!key || strlen(key) != 8) {
        g_os->printerror("garo::job_key: QF_LFJOBKEY is not eight hexadecimal digits");
        return QF_FAILED;
    }
    // The cast matters because isxdigit is undefined for negative char values.
    for (int i = 0; i < 8; i++)
        if (!isxdigit((unsigned char)key[i])) {
            g_os->printerror("garo::job_key: QF_LFJOBKEY is not eight hexadecimal digits");
            return QF_FAILED;
        }
    memcpy(out, key, 9);
    return QF_OK;
}

// Derives the page geometry and pixel format from page_info and the channel set, then allocates
// the buffers. It has to run before the other steps of a page, as they read info and rely on the
// checks made here. Returns QF_FAILED for an unusable raster and QF_NO_MEMORY when a buffer is
// missing.
int garo_class::setup_printer_info()
{
    const pageinfo &p = page_info;
    garo_info &g = info;
    // Nothing carries over from the previous page. A setting the page does not name reads as 0
    // later, except print_purpose, which is put at -1 below.
    memset(&g, 0, sizeof g);
    g.generation = doc_info.driver_param[0];
    g.job_id = 1;
    g.paper_code = p.paper_param[0];
    g.print_quality = p.mode_param[0];
    g.input_bin = p.paper_param[2] ? p.paper_param[2] : p.feed_param[0];
    g.duplex_flag = doc_info.duplex_param[0];
    // Colour modes 0 and 1 give a single grey channel on generation 2 alone, provided the channel
    // set has neither 4 nor 8 channels. Elsewhere the raster keeps its colours and g.mono asks the
    // printer for monochrome.
    g.colour = !(g.generation == 2 && (p.color_mode == 0 || p.color_mode == 1));
    g.mono = p.color_mode < 2 ||
             (p.color_mode == 5 && g.generation == 1 &&
              (model_is("Pro1000") || model_is("Pro4000") || p.grey_photo_in_printer));
    g.colour_intent = p.paper_param[1];
    g.tone_x = p.color_param2 * 2;
    g.tone_y = -p.color_param1;
    g.rgb_contone_mode = channel_set.channel[0].bits;
    g_os->printlog("garo_info.rgb_contone_mode=%d", g.rgb_contone_mode);
    const bool sixteen = g.rgb_contone_mode == 16;
    // Generation 2 sends 16-bit samples whole; the others cut them to 12 bits, which
    // pcl_print_line packs as two values in three bytes.
    g.bits_per_colour = sixteen ? (g.generation == 2 ? 16 : 12) : 8;
    // A set of 8 or 4 channels means ink at one byte per channel and takes precedence over the
    // colour flag.
    if (channel_set.numchannels == 8) {
        g.bits_per_pixel = 64, g.colours = 8, g.bytes_per_pixel = 8, g.cmyk = 1;
    } else if (channel_set.numchannels == 4) {
        g.bits_per_pixel = 32, g.colours = 4, g.bytes_per_pixel = 4, g.cmyk = 1;
    } else if (sixteen) {
        g.bits_per_pixel = g.colour ? 48 : 16;
        g.colours = g.colour ? 3 : 1;
        g.bytes_per_pixel = g.colour ? 6 : 2;
    } else {
        g.bits_per_pixel = g.colour ? 24 : 8;
        g.colours = g.colour ? 3 : 1;
        g.bytes_per_pixel = g.colour ? 3 : 1;
    }
    g.custom_size = strcmp(p.size_id, "UserDefinitionSize") == 0;
    g.no_margins = p.min_margin_left == 0 && p.min_margin_right == 0 && p.min_margin_top == 0 &&
                   p.min_margin_bottom == 0;
    g.resolution = p.printer_dpi_x;
    g.paper_width = hundredths_mm(p.width);
    g.paper_height = hundredths_mm(p.height);
    g.area_left = hundredths_mm(p.min_margin_left);
    g.area_top = hundredths_mm(p.min_margin_top);
    // Printable size in hundredths of a millimetre: 4950 pixels at 600 dpi give 4950 * 2540 / 600
    // = 20955. The product is formed in 64 bits, and a resolution of 0 gives 0 instead of a
    // division by zero.
    g.image_width = p.printer_dpi_x ? (int32_t)((int64_t)p.printer_width * 2540 / p.printer_dpi_x) : 0;
    g.image_height =
        p.printer_dpi_y ? (int32_t)((int64_t)p.printer_height * 2540 / p.printer_dpi_y) : 0;
    // A borderless page states a start outside the sheet and a reduced sheet size, replacing the
    // values set above. For a width of 8500, generation 2 gets (8500 - 218) * 2540 / 1000 = 21036
    // and the others get 21092.
    if (g.no_margins) {
        bool pwg = g.generation == 2;
        g.area_left = pwg ? -277 : -249;
        g.area_top = pwg ? -277 : -198;
        g.paper_width = (int32_t)((((int64_t)p.width - (pwg ? 218 : 196)) * 2540 + 500) / 1000);
        g.paper_height = (int32_t)((((int64_t)p.height - (pwg ? 276 : 274)) * 2540 + 500) / 1000);
    }
    g.raster_width = p.printer_width;
    g.raster_height = p.printer_height;
    g.line_bytes = (int32_t)(((int64_t)g.raster_width * g.bits_per_pixel + 7) / 8);
    // Start from a page equal to the raster, without offset or crop. Generations other than 2 keep
    // these values.
    g.pwg_width = g.raster_width;
    g.pwg_height = g.raster_height;
    g.pwg_left = g.pwg_top = 0;
    g.crop_left = g.crop_top = 0;
    if (g.generation == 2 && g.no_margins && p.printer_dpi_y > 0) {
        // The borderless raster reaches past the sheet its header names: the page keeps the
        // middle of it, as many pixels as that sheet's size in points holds.
        const int64_t w = pwg_page_pixels(g.paper_width, p.printer_dpi_x);
        const int64_t h = pwg_page_pixels(g.paper_height, p.printer_dpi_y);
        g.pwg_width = (int32_t)std::min<int64_t>(g.raster_width, w);
        g.pwg_height = (int32_t)std::min<int64_t>(g.raster_height, h);
        // Half of the excess is cut at the left and top; an odd pixel goes at the right or bottom.
        // With a raster of 5100 and a page of 4968 pixels, crop_left is 66 and pixels 66 to 5033
        // remain.
        g.crop_left = (g.raster_width - g.pwg_width) / 2;
        g.crop_top = (g.raster_height - g.pwg_height) / 2;
        g.line_bytes = (int32_t)(((int64_t)g.pwg_width * g.bits_per_pixel + 7) / 8);
    }
    if (g.generation == 2 && !g.no_margins && p.printer_dpi_y > 0) {
        // A PWG page is the whole sheet in pixels; the printable raster lies inside it.
        const int64_t rx = p.printer_dpi_x, ry = p.printer_dpi_y;
        // Thousandths of an inch become rounded pixels: at 600 dpi a left margin of 125 is 75 and
        // a width of 8500 is 5100. The max below keeps the page wide enough for margin plus
        // raster, so rounding cannot push pixels past the line end.
        g.pwg_left = (int32_t)(((int64_t)p.min_margin_left * rx + 500) / 1000);
        g.pwg_top = (int32_t)(((int64_t)p.min_margin_top * ry + 500) / 1000);
        g.pwg_width = (int32_t)std::max<int64_t>(((int64_t)p.width * rx + 500) / 1000,
                                                 (int64_t)g.pwg_left + g.raster_width);
        g.pwg_height = (int32_t)std::max<int64_t>(((int64_t)p.height * ry + 500) / 1000,
                                                  (int64_t)g.pwg_top + g.raster_height);
        g.line_bytes = g.pwg_width * g.bytes_per_pixel;
    }
    // How many raster pixels and lines land on the page; kept_pixels and pwg_print_line clip to
    // them. With 66 pixels cropped from 5100 and a page of 4968, the smaller of 5034 and 4968 is
    // taken.
    g.pwg_columns = std::min(g.raster_width - g.crop_left, g.pwg_width - g.pwg_left);
    g.pwg_lines = std::min(g.raster_height - g.crop_top, g.pwg_height - g.pwg_top);
    g.page_bytes = (int64_t)g.line_bytes * g.raster_height;
    g.print_purpose = -1;      // none unless a page setting names one
    // Slots are read in order, so a type given twice ends with the later value.
    for (int i = 0; i < QF_PAGE_SETTINGS; i++)
        for (const setting_row &r : setting_rows)
            if (p.setting_value[i][0] == r.type)
                g.*(r.field) = p.setting_value[i][1];
    // This one comes from the feed parameters, not from a page setting, so setting_rows has no
    // entry for it.
    g.cutting_type = p.feed_param[1];
    // Checked before the allocations because their sizes follow from line_bytes. The limit of
    // 16777216 bytes keeps 32 such lines at 536870912, inside an int32_t.
    if (g.raster_width <= 0 || g.raster_height <= 0 || g.line_bytes <= 0 ||
        g.line_bytes > (1 << 24)) {
        g_os->printerror("garo::setup_printer_info: page of %d x %d pixels refused",
                         g.raster_width, g.raster_height);
        return QF_FAILED;
    }

    // Clears what a page that was started but not ended left behind; otherwise the pointers would
    // be overwritten and the memory lost.
    free_page_buffers();
    // k is the worst-case coded size of a line in the format of the generation, so compressed
    // gathers about 32 lines or more before it has to be written out.
    const int32_t k = g.generation == 2 ? pwg_bound(g.line_bytes)
                                        : deltarow_bound(g.line_bytes) + 32;
    compressed_size = 32 * k;
    // One plane of a PCL-style line per colour, at its offset plane_stride() in the run-length,
    // delta-row and seed buffers.
    const int32_t plane = plane_stride();
    seed_buffer = (uint8_t *)g_support->memalloc(g.line_bytes, "garo::setup_printer_info(seed_buffer)");
    compressed = (uint8_t *)g_support->memalloc(compressed_size,
                                                "garo::setup_printer_info(compressed_buffer)");
    byterun_buffer = (uint8_t *)g_support->memalloc(
        g.colours * plane, "garo::setup_printer_info(byterun_compression_buffer)");
    delta_buffer = (uint8_t *)g_support->memalloc(
        g.colours * plane, "garo::setup_printer_info(delta_compression_buffer)");
    line_buffer = (uint8_t *)g_support->memalloc(g.line_bytes + 16,
                                                 "garoc::setup_printer_info(rgb_buffer)");
    plane_seed = (uint8_t *)g_support->memalloc(g.colours * plane, "garo::setup_printer_info(seed)");
    // Buffers that were obtained stay in their members, and free_page_buffers releases them later.
    if (!seed_buffer || !compressed || !byterun_buffer || !delta_buffer || !line_buffer ||
        !plane_seed)
        return QF_NO_MEMORY;
    // Coding state starts afresh with the page. With pcl_method at -1, the first inked line
    // announces its method again.
    compressed_len = 0;
    lines_done = 0;
    held_repeat = -1;
    blank_rows = 0;
    seed_valid = 0;
    pcl_method = -1;
    return QF_OK;
}

// The zero counter makes the next driver_page_start send the job start, and lets
// driver_document_end stay silent when no page followed.
int garo_class::driver_document_start()
{
    page_counter = 0;
    return alloc_buffer(2048);
}

// Opens the job with two commands, StartJob and SetJobConfiguration, gathered in one buffer and
// written together. The key is checked first, so a bad one stops the job before these commands go
// out. info.job_id must already be set by setup_printer_info.
int garo_class::send_job_start()
{
    char key[9];
    int rc = job_key(key);
    if (rc != QF_OK)
        return rc;
    if ((rc = alloc_buffer(8192)) != QF_OK)
        return rc;
    reset_buffer();
    canon_xml::open(this, "StartJob", "print", info.job_id);
    buffer_text("<ivec:bidi>0</ivec:bidi><vcn:forcepmdetection>OFF</vcn:forcepmdetection>");
    canon_xml::job_names(this, doc_info.job_name, doc_info.user_name);
    canon_xml::fragment(this, "<vcn:jkey1>%s</vcn:jkey1>", key);
    canon_xml::close(this);
    char date[16];
    canon_xml::datetime_digits(date);
    canon_xml::open(this, "SetJobConfiguration", "print", info.job_id);
    canon_xml::fragment(this,
                        "<ivec:mismatch_mode>%s</ivec:mismatch_mode><ivec:datetime>%s"
                        "</ivec:datetime><ivec:paper_size_detection>%s"
                        "</ivec:paper_size_detection>",
                        info.mismatch_mode ? "auto" : "none", date,
                        info.paper_size_detection ? "auto" : "OFF");
    canon_xml::close(this);
    return write_buffer(0);
}

// Builds one SetConfiguration command and writes it in pieces as it grows. Later fragments are
// added without another reset_buffer, so the order of the calls here is the order of the elements
// sent.
int garo_class::send_page_configuration()
{
    const garo_info &g = info;
    const pageinfo &p = page_info;
    int rc;
    reset_buffer();
    canon_xml::open(this, "SetConfiguration", "print", g.job_id);
    const char *mode = g.mono ? "monochrome" : "color";
    if (g.generation == 2) {
        canon_xml::fragment(this, "<ivec:duplexprint>%s</ivec:duplexprint>",
                            g.duplex_flag ? "ON" : "OFF");
        if (g.input_bin == 0)
            buffer_text("<ivec:inputbin>auto</ivec:inputbin>");
        else
            canon_xml::fragment(this, "<ivec:inputbin>inputbin_p%d</ivec:inputbin>", g.input_bin);
        if (g.paper_code == 0)
            buffer_text("<ivec:papertype>stationery</ivec:papertype>");
        else
            canon_xml::fragment(this,
                                "<ivec:papertype>custom-media-type-canon-%d</ivec:papertype>",
                                g.paper_code);
        // A monochrome page reports the intent "mono" whatever colour_intent says; otherwise a
        // nonzero intent gives "correct".
        canon_xml::fragment(this,
                            "<ivec:printquality>%d</ivec:printquality><ivec:printcolormode>%s"
                            "</ivec:printcolormode><ivec:printcolormode_intent>%s"
                            "</ivec:printcolormode_intent>",
                            g.print_quality, mode,
                            g.mono ? "mono" : g.colour_intent ? "correct" : "none");
    } else {
        if (g.input_bin == 0)
            canon_xml::fragment(this, "<ivec:inputbin>%s</ivec:inputbin>",
                                model_is("Pro4000") ? "roll_auto" : "auto");
        else
            canon_xml::fragment(this, "<ivec:inputbin>inputbin_p%d</ivec:inputbin>", g.input_bin);
        // The paper code fills the last eight hexadecimal digits of the identifier: code 26 ends
        // it with 0000001A, where generation 2 writes the decimal 26.
        canon_xml::fragment(this,
                            "<ivec:papertype>custom-media-type-canon-custom</ivec:papertype>"
                            "<ivec:custom_papertype>custom-media-type-canon-00000000-0000-0000-"
                            "0000-0000%08X</ivec:custom_papertype>",
                            (unsigned)g.paper_code);
        canon_xml::fragment(this,
                            "<ivec:printquality>%d</ivec:printquality><ivec:printcolormode>%s"
                            "</ivec:printcolormode><ivec:printcolormode_intent>%s"
                            "</ivec:printcolormode_intent>",
                            g.print_quality, mode, g.mono ? "mono" : "none");
        // At -1 no page setting named a purpose and the element is left out. A value of 0 is sent,
        // as "auto".
        if (g.print_purpose >= 0)
            canon_xml::fragment(this, "<ivec:print_purpose>%s</ivec:print_purpose>",
                                name_of(purpose_names, g.print_purpose));
    }
    if ((rc = write_buffer(0)) != QF_OK)
        return rc;
    canon_xml::fragment(this,
                        "<ivec:color_adjustment>"
                        "<ivec:color_adjustment_item name=\"cyan\">0</ivec:color_adjustment_item>"
                        "<ivec:color_adjustment_item name=\"magenta\">0</ivec:color_adjustment_item>"
                        "<ivec:color_adjustment_item name=\"yellow\">0</ivec:color_adjustment_item>"
                        "<ivec:color_adjustment_item name=\"brightness\">0"
                        "</ivec:color_adjustment_item>"
                        "<ivec:color_adjustment_item name=\"contrast\">0</ivec:color_adjustment_item>"
                        "<ivec:color_adjustment_item name=\"tone_x\">%d</ivec:color_adjustment_item>"
                        "<ivec:color_adjustment_item name=\"tone_y\">%d</ivec:color_adjustment_item>"
                        "</ivec:color_adjustment>",
                        g.tone_x, g.tone_y);
    // Generation 2 sends the adjustments together with the paper size below; the others write them
    // first.
    if (g.generation != 2 && (rc = write_buffer(0)) != QF_OK)
        return rc;
    char size_id[sizeof p.size_id * 6 + 1];
    // The size id comes from the description: only printable characters of XML text.
    size_t n = 0;
    // Unwanted characters, spaces included, are dropped rather than escaped, so the result is
    // never longer than the source: "A4 <x>" becomes "A4x".
    for (const char *s = p.size_id; *s && n + 1 < sizeof size_id; s++)
        if ((unsigned char)*s > 0x20 && *s != '<' && *s != '&' && *s != '>')
            size_id[n++] = *s;
    size_id[n] = 0;
    canon_xml::fragment(this, "<ivec:papersize>%s</ivec:papersize>", size_id);
    // In hundredths of a millimetre, so 8500 by 11000 thousandths of an inch read 21590 and 27940.
    // On a borderless page these are the reduced sizes.
    if (g.custom_size)
        canon_xml::fragment(this,
                            "<ivec:papersize_custom_width>%d</ivec:papersize_custom_width>"
                            "<ivec:papersize_custom_height>%d</ivec:papersize_custom_height>",
                            g.paper_width, g.paper_height);
    if ((rc = write_buffer(0)) != QF_OK)
        return rc;
    if (g.generation == 2) {
        canon_xml::fragment(this,
                            "<ivec:borderlessprint>%s</ivec:borderlessprint><ivec:papergap>%s"
                            "</ivec:papergap>",
                            g.no_margins ? "ON" : "OFF", g.paper_gap ? "wide" : "auto");
        buffer_text(fixed_tail);
    } else {
        // On a borderless page left and top are -249 and -198, so the area begins outside the
        // sheet, while its width and height remain those of the full raster.
        canon_xml::fragment(this,
                            "<ivec:printarea_left>%d</ivec:printarea_left><ivec:printarea_top>%d"
                            "</ivec:printarea_top><ivec:printarea_width>%d</ivec:printarea_width>"
                            "<ivec:printarea_height>%d</ivec:printarea_height>"
                            "<ivec:borderlessprint>%s</ivec:borderlessprint><ivec:printhead_way>%s"
                            "</ivec:printhead_way><ivec:dryingtime_between_pages>%s"
                            "</ivec:dryingtime_between_pages>",
                            g.area_left, g.area_top, g.image_width, g.image_height,
                            g.no_margins ? "ON" : "OFF", g.head_way ? "oneway" : "auto",
                            name_of(drying_pages_names, g.drying_pages));
        // The vacuum setting works in reverse: a nonzero value sends OFF, and 0 leaves it on auto.
        if (model_is("Pro1000"))
            canon_xml::fragment(this,
                                "<ivec:papergap>%s</ivec:papergap><ivec:paper_vacuum>%s"
                                "</ivec:paper_vacuum>",
                                g.paper_gap ? "wide" : "auto", g.paper_vacuum ? "OFF" : "auto");
        // Roll and cutter elements go to this model alone. An image as wide as it is high counts
        // as "shortedge", since the test asks for strictly wider.
        if (model_is("Pro4000"))
            canon_xml::fragment(
                this,
                "<ivec:paper_orient>%s</ivec:paper_orient><ivec:rollfit>OFF</ivec:rollfit>"
                "<ivec:dryingtime_between_scans>%s</ivec:dryingtime_between_scans>"
                "<ivec:banner_print>%s</ivec:banner_print><ivec:roll_paper_top_margin>%s"
                "</ivec:roll_paper_top_margin><ivec:cutting_type>%s</ivec:cutting_type>"
                "<ivec:cutspeed>%s</ivec:cutspeed><ivec:paper_save>%s</ivec:paper_save>",
                g.image_width > g.image_height ? "longedge" : "shortedge",
                name_of(drying_scans_names, g.drying_scans), g.banner ? "ON" : "OFF",
                name_of(top_margin_names, g.roll_top_margin), name_of(cutting_names, g.cutting_type),
                name_of(cut_speed_names, g.cut_speed), g.paper_save ? "ON" : "OFF");
        if ((rc = write_buffer(0)) != QF_OK)
            return rc;
        canon_xml::fragment(this,
                            "<ivec:calibration>auto</ivec:calibration><ivec:clearcoat>%s"
                            "</ivec:clearcoat>",
                            g.clear_coat ? "all" : "auto");
        buffer_text(fixed_tail);
    }
    canon_xml::close(this);
    return write_buffer(0);
}

// Announces a block with its format and size, then writes the bytes if there are any. With null
// data just the announcement goes out and the caller must write exactly length bytes itself, as
// pwg_page_end does. more is true while further blocks of the page follow.
int garo_class::send_data(const void *data, int64_t length, bool more)
{
    reset_buffer();
    canon_xml::open(this, "SendData", "print", info.job_id);
    canon_xml::fragment(this,
                        "<ivec:format>%s</ivec:format><ivec:datasize>%lld</ivec:datasize>"
                        "<ivec:continue>%s</ivec:continue><ivec:driverinfo><ivec:page_end_num>0"
                        "</ivec:page_end_num></ivec:driverinfo>",
                        info.generation == 2 ? "PWGRaster" : "SGRaster", (long long)length,
                        more ? "ON" : "OFF");
    canon_xml::close(this);
    int rc = write_buffer(0);
    if (rc == QF_OK && data && length > 0)
        rc = write_pass(0, data, (uint32_t)length);
    return rc;
}

// The order is fixed: setup fills info for the steps after it, the job start precedes the first
// configuration, and raster data comes last. Generation 2 begins a temporary file here, while the
// others already send their first block.
int garo_class::driver_page_start()
{
    int rc = setup_printer_info();
    if (rc != QF_OK)
        return rc;
    if ((rc = begin_transfer()) != QF_OK)
        return rc;
    // page_counter rises in driver_page_end, so once a page has ended the job start is not sent
    // again.
    if (page_counter == 0 && (rc = send_job_start()) != QF_OK)
        return rc;
    if ((rc = alloc_buffer(8192)) != QF_OK || (rc = send_page_configuration()) != QF_OK)
        return rc;
    rc = info.generation == 2 ? initialize_pwg_header() : pcl_page_start();
    if (rc != QF_OK)
        return rc;
    return end_transfer();
}

int garo_class::driver_print_line()
{
    if (!current_line || current_line->count < 1)
        return driver_print_empty_line();
    const int count = current_line->count;
    return info.generation == 2 ? pwg_print_line(current_line->channel, count)
                                : pcl_print_line(current_line->channel, count);
}

int garo_class::driver_print_empty_line()
{
    // A null channel pointer is the sign for a blank row in both line methods.
    return info.generation == 2 ? pwg_print_line(nullptr, 0) : pcl_print_line(nullptr, 0);
}

int garo_class::driver_page_end()
{
    int rc = begin_transfer();
    if (rc == QF_OK)
        rc = info.generation == 2 ? pwg_page_end() : pcl_page_end();
    // These steps run after a failure as well: the transfer is closed, the page is counted so that
    // driver_document_end still sends EndJob, and the buffers are freed. rc keeps the earlier
    // error.
    end_transfer();
    page_counter++;
    free_page_buffers();
    return rc;
}

int garo_class::driver_document_end()
{
    if (pwg_header) {
        g_support->memfree(pwg_header);
        pwg_header = nullptr;
    }
    // A document without a page started no job: nothing to end.
    if (page_counter == 0)
        return QF_OK;
    int rc = begin_transfer();
    if (rc != QF_OK)
        return rc;
    reset_buffer();
    canon_xml::open(this, "EndJob", "print", 1);
    canon_xml::fragment(this, "<ivec:impression_num>%d</ivec:impression_num>", page_counter);
    canon_xml::close(this);
    rc = write_buffer(0);
    end_transfer();
    return rc;
}

// Runs a complete maintenance job without a page: type 2 is the nozzle check, type 3 the cleaning,
// and other types get QF_NO_SEQUENCE. StartJob, the action and EndJob are built in one buffer and
// sent in one transfer.
int garo_class::driver_control(control_record *, int)
{
    const int type = control_info.type;
    if (type != 2 && type != 3)
        return QF_NO_SEQUENCE;
    char key[9];
    int rc = job_key(key);
    if (rc != QF_OK)
        return rc;
    // setup_printer_info does not run on this path, so the job number is set by hand; the count of
    // 1 is what EndJob reports below.
    info.job_id = 1;
    page_counter = 1;
    if ((rc = alloc_buffer(4096)) != QF_OK)
        return rc;
    reset_buffer();
    canon_xml::open(this, "StartJob", "maintenance", 1);
    buffer_text("<ivec:bidi>0</ivec:bidi>");
    canon_xml::job_names(this, type == 2 ? "nozzle check" : "printhead cleaning", "unknown");
    canon_xml::fragment(this, "<vcn:jkey1>%s</vcn:jkey1>", key);
    canon_xml::close(this);
    if (type == 2) {
        canon_xml::open(this, "TestPrint", "maintenance", 1);
        buffer_text("<ivec:type>nozzle_check</ivec:type>");
    } else {
        canon_xml::open(this, "Cleaning", "maintenance", 1);
        canon_xml::fragment(this,
                            "<ivec:bidi>0</ivec:bidi><ivec:type>%s</ivec:type><ivec:inkgroup>%s"
                            "</ivec:inkgroup>",
                            canon_cleaning::type_name(control_info.param[0]),
                            canon_cleaning::group_name(control_info.param[1]));
    }
    canon_xml::close(this);
    canon_xml::open(this, "EndJob", "maintenance", 1);
    canon_xml::fragment(this, "<ivec:impression_num>%d</ivec:impression_num>", page_counter);
    canon_xml::close(this);
    // The transfer opens after the key check, the allocation and the building, so an early error
    // leaves none to close.
    if ((rc = begin_transfer()) != QF_OK)
        return rc;
    rc = write_buffer(0);
    if (rc == QF_OK)
        rc = flush_pass(0);
    end_transfer();
    return rc;
}
