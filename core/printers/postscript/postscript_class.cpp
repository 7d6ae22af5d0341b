// The PostScript generator: PJL job lines, the DSC header with the page's features, one
// colorimage per page with each component row as PackBits in ASCII85, and the trailer.
#include "printers/postscript/postscript_class.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pipeline/job_text.h"
#include "printers/pjl_job_lines.h"
#include "support/support.h"
#include "support/version_text.h"

// Models that take the vendor's private setpagedevice keys.
static const char *const private_key_models[] = {"eStudio", nullptr};
// Units of the page geometry: 1/1200 inch.
static const int units_per_inch = 1200;

// Room of the command buffer for the job header.
static const int header_buffer_size = 8192;

// The buffer pointers must start as null: setup_printer_info calls free_buffers before its first
// allocation.
postscript_class::postscript_class()
    : printer_class(), page_count(0), header_written(0), rle_buffer(nullptr), a85_buffer(nullptr),
      line_buffer(nullptr)
{
}

postscript_class::~postscript_class()
{
    free_buffers();
}

bool postscript_class::model_estudio() const
{
    // The list ends at its null entry, so a model is added in front of it. The whole id has to
    // match, in either case.
    for (const char *const *m = private_key_models; *m; m++)
        if (support::stricmp(doc_info.id, *m) == 0)
            return true;
    return false;
}

// Formats one piece of at most 255 characters into the command buffer; a longer one is cut there
// and loses its line feed. The title line just fits: 239 characters of title and 12 around it make
// 251. Literal percent signs have to be doubled here, but not in buffer_text.
void postscript_class::cmd(const char *format, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n >= 0)
        buffers(text, n < (int)sizeof(text) ? n : (int)sizeof(text) - 1);
}

// An inch is 1200 units or 7200 hundredths of a point, so 295 units give 1770 and the text 17.70.
// Only integers are printed, which keeps a locale's decimal comma out of the PostScript.
void postscript_class::put_points(int64_t units)
{
    // Hundredths of a point, rounded to the nearest.
    int64_t h = units * 7200;
    h = h >= 0 ? (h + units_per_inch / 2) / units_per_inch : -((-h + units_per_inch / 2) / units_per_inch);
    char text[40];
    int64_t a = h < 0 ? -h : h;
    // The sign is written apart from the digits because the whole part can be zero: -5 units are
    // -30 hundredths, printed as -0.30.
    std::snprintf(text, sizeof(text), "%s%lld.%02lld", h < 0 ? "-" : "", (long long)(a / 100),
                  (long long)(a % 100));
    buffer_text(text);
}

// Each pointer is cleared after its release, so the page end, the next page's setup and the
// destructor can all call this in turn.
void postscript_class::free_buffers()
{
    for (void **b : {(void **)&rle_buffer, (void **)&a85_buffer, (void **)&line_buffer}) {
        if (*b)
            g_support->memfree(*b);
        *b = nullptr;
    }
}

int postscript_class::driver_document_start()
{
    page_count = 0;
    // The document header with its features is written in one piece.
    if (alloc_buffer(header_buffer_size) != 0)
        return QF_NO_MEMORY;
    header_written = 0;
    return QF_OK;
}

// Derives the page's values and buffers from page_info, doc_info and channel_set.
// driver_page_start runs it before anything is written, since write_header already uses color,
// resolution and geometry, and a page refused here leaves no output behind.
int postscript_class::setup_printer_info()
{
    const pageinfo &p = page_info;
    duplex_value = doc_info.duplex_param[0];
    // A colour job on a black cartridge prints its one channel in grey.
    color = p.color_mode > 1 && channel_set.numchannels >= 3;
    cmyk = channel_set.numchannels == 4;
    economode = p.cartridge_param[0];
    depth8 = p.cartridge_param[1];
    bits = cmyk ? (color ? 32 : 8) : (color ? 24 : 8);
    copies = doc_info.copies;
    resolution = p.mode_param[0] > p.mode_param[1] ? p.mode_param[0] : p.mode_param[1];
    // Has to succeed before the sizes below are computed, as they use geometry.pixel_width.
    if (geometry.set(p, "postscript::driver_page_start") != QF_OK)
        return QF_FAILED;
    // Every component row is 8-bit: other channel data do not fit the image.
    int components = cmyk ? 4 : color ? 3 : 1;
    if (channel_set.numchannels < components) {
        g_os->printerror("postscript::driver_page_start: %d channels for %d components",
                         channel_set.numchannels, components);
        return QF_FAILED;
    }
    for (int i = 0; i < components; i++) {
        const channelinfo &c = channel_set.channel[i];
        if (c.bits != 8 || c.planes > 1) {
            g_os->printerror("postscript::driver_page_start: channel %d has %d bits in %d planes, "
                             "8-bit components wanted",
                             i, c.bits, c.planes);
            return QF_FAILED;
        }
    }
    // Bits is at least 8, so line_bytes is never below pixel_width, the length of the one
    // component row that line_buffer holds at a time. An RGB page 4961 pixels wide gives 4961 * 24
    // / 8 = 14883 bytes.
    line_bytes = (int32_t)(((int64_t)geometry.pixel_width * bits + 7) / 8);
    rle_bound = byterun1_bound(line_bytes);
    // Releases what is left of a page whose driver_page_end did not run.
    free_buffers();
    rle_buffer = static_cast<uint8_t *>(
        g_support->memalloc((uint32_t)(32 * rle_bound), "pclxl::setup_printer_info(compressed_buffer)"));
    a85_buffer = static_cast<char *>(g_support->memalloc(
        (uint32_t)((int64_t)rle_bound * 40 * 65 / 64 + 1 + ascii85_bound(rle_bound)),
        "pclxl::setup_printer_info(asciiencoded_buffer)"));
    line_buffer = static_cast<uint8_t *>(
        g_support->memalloc((uint32_t)line_bytes, "pclxlc:setup_printer_info(rgb_buffer)"));
    // Buffers that were obtained stay with the object; the next free_buffers releases them.
    if (!rle_buffer || !a85_buffer || !line_buffer)
        return QF_NO_MEMORY;
    return QF_OK;
}

// Fills the command buffer with the PJL lines, the DSC comments and the setup features, all taken
// from the document's first page. Nothing is sent here: driver_page_start adds the page's own
// setup and then writes the buffer.
void postscript_class::write_header()
{
    const pageinfo &p = page_info;
    char lines[2048];
    int n = pjl_job_lines(lines, sizeof(lines), doc_info, page_info, color, resolution);
    if (n > 0)
        buffers(lines, n);
    buffer_text("@PJL ENTER LANGUAGE = Postscript\n");
    buffer_text("%!PS-Adobe-3.0\n");
    cmd("%%%%Creator: quillforge V%s\n", qf_version_number());
    // The title is a PostScript string: the document declares itself 7-bit clean.
    char title[240];
    job_text_ps_string(title, sizeof(title), doc_info.job_name);
    cmd("%%%%Title: (%s)\n", title);
    buffer_text("%%CreationDate: unknown\n%%DocumentData: Clean7Bit\n%%LanguageLevel: 2\n");
    buffer_text("%%Pages: (atend)\n%%PageOrder: Ascend\n");
    // Integer box: lower left rounded down, upper right up; the exact box beside it.
    int64_t box[4] = {geometry.left, geometry.paper_length - geometry.dest_height - geometry.top,
                      geometry.left + geometry.dest_width, geometry.paper_length - geometry.top};
    // PostScript measures y upwards from the bottom of the paper, so an image taller than the
    // space below its top margin gives a negative lower edge. Integer division rounds towards
    // zero, hence the separate branch: -110 units are -6.6 points and must become -7, not -6.
    int64_t ll_x = box[0] * 72 / units_per_inch, ll_y = box[1] * 72;
    ll_y = ll_y >= 0 ? ll_y / units_per_inch : -((-ll_y + units_per_inch - 1) / units_per_inch);
    // Adding 1199 before the division rounds up: 5110 units are 306.6 points and become 307.
    int64_t ur_x = (box[2] * 72 + units_per_inch - 1) / units_per_inch;
    int64_t ur_y = (box[3] * 72 + units_per_inch - 1) / units_per_inch;
    cmd("%%%%BoundingBox: %lld %lld %lld %lld\n", (long long)ll_x, (long long)ll_y,
        (long long)ur_x, (long long)ur_y);
    buffer_text("%%HiResBoundingBox: ");
    for (int i = 0; i < 4; i++) {
        put_points(box[i]);
        buffer_text(i < 3 ? " " : "\n");
    }
    buffer_text("%%EndComments\n%%BeginSetup\n");
    // Bit 1 of the value selects tumble: 1 gives DuplexNoTumble, 2 and 3 give DuplexTumble.
    const char *duplex = duplex_value == 0 ? "None" : (duplex_value & 2) ? "DuplexTumble" : "DuplexNoTumble";
    cmd("%%%%BeginFeature: *Duplex %s\n", duplex);
    // Each feature runs inside a mark and stopped, so a printer that rejects the key raises no
    // error in the job, and cleartomark removes whatever the attempt left on the stack. New
    // features need the same frame.
    cmd("    [{ << /Duplex %s /Tumble %s >> setpagedevice } stopped cleartomark\n",
        duplex_value == 0 ? "false" : "true", (duplex_value & 2) ? "true" : "false");
    buffer_text("%%EndFeature\n");
    char text[240];
    job_text_ps_string(text, sizeof(text), p.size_id[0] ? p.size_id : p.size_name);
    cmd("%%%%BeginFeature: *PageRegion %s\n", text);
    // Thousandths of an inch become whole points, rounded: 8268 x 11693 gives 595 x 842.
    cmd("    [{ << /DeferredMediaSelection true /PageSize [%d %d] /ImagingBBox null >> "
        "setpagedevice } stopped cleartomark\n",
        (int)(p.width * 72 / 1000.0 + 0.5), (int)(p.height * 72 / 1000.0 + 0.5));
    buffer_text("%%EndFeature\n");
    job_text_ps_string(text, sizeof(text), p.feed_id[0] ? p.feed_id : p.feed_name);
    cmd("%%%%BeginFeature: *InputSlot %s\n", text);
    cmd("    [{ << /DeferredMediaSelection true /ManualFeed %s /MediaPosition %d >> "
        "setpagedevice } stopped cleartomark\n",
        p.feed_param[1] != 0 ? "true" : "false", p.feed_param[0]);
    buffer_text("%%EndFeature\n");
    // Without an output position the feature is left out, and the printer's own choice of bin
    // stands.
    if (p.tray_param[0] != 0) {
        job_text_ps_string(text, sizeof(text), p.tray_name);
        cmd("%%%%BeginFeature: *OutputBin %s\n", text);
        cmd("    [{ << /OutputPosition %d >> setpagedevice } stopped cleartomark\n", p.tray_param[0]);
        buffer_text("%%EndFeature\n");
    }
    bool vendor = model_estudio();
    if (p.media_id[0]) {
        job_text_ps_string(text, sizeof(text), p.media_id);
        cmd("%%%%BeginFeature: *MediaType %s\n", text);
        cmd("    [{ << /DeferredMediaSelection true /MediaType (%s) >> setpagedevice } stopped "
            "cleartomark\n",
            text);
        if (vendor) {
            cmd("    [{ userdict /TSBMediaType %d put } stopped cleartomark\n", p.paper_param[0]);
            cmd("    [{ <</TSBPrivate (DSSC PRINT MEDIATYPE=%s) >> setpagedevice } stopped "
                "cleartomark\n",
                text);
        }
        buffer_text("%%EndFeature\n");
    }
    if (vendor) {
        cmd("%%%%BeginFeature: *Resolution %dx%ddpi\n", p.mode_param[0], p.mode_param[1]);
        cmd("    [{ <</TSBPrivate (DSSC PRINT XYRESOLUTION=%dx%d) >> setpagedevice } stopped "
            "cleartomark\n",
            p.mode_param[0], p.mode_param[1]);
        cmd("    [{ userdict /XYResolution %d put } stopped cleartomark\n", resolution);
        buffer_text("%%EndFeature\n");
    }
    cmd("%%%%BeginFeature: *ColorType %s\n", color ? "Color" : "Mono");
    // This is the model the printer prints in, not that of the image data: an RGB page asks for
    // DeviceCMYK as well.
    cmd("    [{ <</ProcessColorModel /%s >> setpagedevice } stopped cleartomark\n",
        color ? "DeviceCMYK" : "DeviceGray");
    if (vendor)
        cmd("    [{ <</TSBPrivate (DSSC PRINT RENDERMODE=%s) >> setpagedevice } stopped "
            "cleartomark\n",
            color ? "COLOR" : "GRAYSCALE");
    buffer_text("%%EndFeature\n");
    // The dictionary opened here stays open over all pages, holds their row strings and is closed
    // by the end in driver_document_end.
    buffer_text("%%EndSetup\n%%BeginProlog\n% Use own dictionary to avoid conflicts\n"
                "10 dict begin\n%%EndProlog\n");
    header_written = 1;
}

// Writes everything up to colorimage; from there on the interpreter reads the rows from the job
// itself. It therefore has to be followed by exactly pixel_height rows of every component, which
// driver_print_line, driver_print_empty_line and driver_page_end supply between them.
int postscript_class::driver_page_start()
{
    int result = setup_printer_info();
    if (result != 0)
        return result;
    rows = 0;
    reset_buffer();
    // The header waits for the first page because its paper, feed and resolution lines need
    // page_info.
    if (page_count == 0 && !header_written)
        write_header();
    cmd("%%%%Page: %d %d\n", page_count + 1, page_count + 1);
    buffer_text("%%BeginPageSetup\n%%EndPageSetup\n");
    buffer_text("% Translate to left top edge of image 72dpi\n");
    // Moves the origin to the image's top left corner. The negative y scale below then makes the
    // image grow downwards, so the matrix needs no flip of its own and rows are sent from the top.
    put_points(geometry.left);
    buffer_text(" ");
    put_points(geometry.paper_length - geometry.top);
    buffer_text(" translate\n");
    buffer_text("% Specify image print size 72dpi - y negative because of top-down data\n");
    put_points(geometry.dest_width);
    buffer_text(" -");
    put_points(geometry.dest_height);
    buffer_text(" scale\n");
    cmd("%% Specify image pixel size and bit depth\n%d %d 8\n", geometry.pixel_width,
        geometry.pixel_height);
    cmd("%% Specify image transformation matrix\n[ %d 0 0 %d 0 0 ]\n", geometry.pixel_width,
        geometry.pixel_height);
    static const char *const cmyk_names[] = {"cyan", "magenta", "yellow", "black"};
    static const char *const rgb_names[] = {"red", "green", "blue"};
    static const char *const grey_names[] = {"grey"};
    const char *const *names = cmyk ? cmyk_names : color ? rgb_names : grey_names;
    int components = cmyk ? 4 : color ? 3 : 1;
    buffer_text(cmyk ? "% Strings to store scanline as C,M,Y,K\n"
                     : color ? "% Strings to store scanline as R,G,B\n" : "% Strings to store scanline\n");
    // Each string is exactly one component row long, so one readstring call takes one row of that
    // component.
    for (int i = 0; i < components; i++)
        cmd("/%sstring %d string def\n", names[i], geometry.pixel_width);
    buffer_text("% Scanline read operators\n");
    // These procedures open new filters on every call. Each component row must for that reason be
    // a complete stream with both end marks, as send_component builds it.
    for (int i = 0; i < components; i++)
        cmd("{currentfile /ASCII85Decode filter /RunLengthDecode filter %sstring readstring pop}\n",
            names[i]);
    // True tells colorimage to call one procedure per component, so rows arrive as whole
    // components in the order of names, not as interleaved pixels.
    cmd("true %d\n", components);
    buffer_text("%%BeginData\ncolorimage\n");
    // The command buffer has to go out before the first row, because send_component bypasses it
    // with write_pass.
    return write_buffer(0);
}

// Turns each four bytes, high byte first, into five base 85 digits starting at '!'. The caller
// provides the room, see ascii85_bound.
int postscript_class::ascii85_block(const uint8_t *in, int n, char *out)
{
    char *o = out;
    int column = 0;
    for (int i = 0; i < n; i += 4) {
        int k = n - i < 4 ? n - i : 4;
        uint32_t v = 0;
        for (int j = 0; j < 4; j++)
            v = v << 8 | (j < k ? in[i + j] : 0);
        // Lines break only between groups, so a line ends up with 64 to 68 characters; the decoder
        // skips the line feeds.
        if (column >= 64) {
            *o++ = '\n';
            column = 0;
        }
        // The short form stands for four zero bytes, so a shorter last group of zeros is written
        // out in digits.
        if (k == 4 && v == 0) {
            *o++ = 'z';
            column++;
            continue;
        }
        char c[5];
        for (int j = 4; j >= 0; j--) {
            c[j] = char('!' + v % 85);
            v /= 85;
        }
        // A last group of k bytes is padded with zeros and keeps k + 1 digits, from which the
        // decoder knows its length: the single byte 128 becomes "J,".
        for (int j = 0; j < (k == 4 ? 5 : k + 1); j++)
            *o++ = c[j];
        column += k == 4 ? 5 : k + 1;
    }
    *o++ = '~';
    *o++ = '>';
    *o++ = '\n';
    return (int)(o - out);
}

int postscript_class::send_component(const uint8_t *row)
{
    int n = byterun1compress(geometry.pixel_width, row, rle_buffer);
    // 128 is the end mark of RunLengthDecode; without it the filter would look for more data
    // behind the row.
    rle_buffer[n++] = 128;
    int m = ascii85_block(rle_buffer, n, a85_buffer);
    return write_pass(0, a85_buffer, (uint32_t)m);
}

// Sends one row of each component. The interpreter counts on all of them, so a missing line,
// channel or data pointer still gives a blank component row.
int postscript_class::driver_print_line()
{
    const ditheredline *line = current_line;
    // The image holds the rows it declares: a row below it is not sent.
    if (rows >= geometry.pixel_height)
        return QF_OK;
    rows++;
    int components = cmyk ? 4 : color ? 3 : 1;
    // Black-first channel sets go out as cyan, magenta, yellow, black.
    static const int cmyk_order[4] = {1, 2, 3, 0};
    for (int i = 0; i < components; i++) {
        int c = cmyk ? cmyk_order[i] : i;
        const channelline *ch = line && c < line->count ? &line->channel[c] : nullptr;
        uint32_t width = (uint32_t)geometry.pixel_width;
        // Short channel data are completed with blank pixels below, and longer data are cut at the
        // image width.
        int n = ch && ch->data ? (int)(ch->len < width ? ch->len : width) : 0;
        // CMYK components take the ink amounts as they are, with 0 as blank. RGB and grey are
        // light values, so ink is inverted: 200 becomes 55, and blank is 255.
        if (cmyk) {
            if (n)
                std::memcpy(line_buffer, ch->data, (size_t)n);
            std::memset(line_buffer + n, 0, (size_t)(geometry.pixel_width - n));
        } else {
            for (int x = 0; x < n; x++)
                line_buffer[x] = (uint8_t)(255 - ch->data[x]);
            std::memset(line_buffer + n, 255, (size_t)(geometry.pixel_width - n));
        }
        int result = send_component(line_buffer);
        if (result != 0)
            return result;
    }
    return QF_OK;
}

// Besides blank rows of the raster, this also supplies the rows driver_page_end adds below the
// last one printed.
int postscript_class::driver_print_empty_line()
{
    if (rows >= geometry.pixel_height)
        return QF_OK;
    rows++;
    int components = cmyk ? 4 : color ? 3 : 1;
    std::memset(line_buffer, cmyk ? 0 : 255, (size_t)geometry.pixel_width);
    for (int i = 0; i < components; i++) {
        int result = send_component(line_buffer);
        if (result != 0)
            return result;
    }
    return QF_OK;
}

// Completes the image before the closing text: if rows were missing, colorimage would read
// "showpage" and what follows as image data. The closing text is written even after a failed row,
// but that first error is the one returned.
int postscript_class::driver_page_end()
{
    int result = QF_OK;
    // the rows not printed are blank; a page nobody reads is left as it is
    const bool fill = !output_discarded();
    while (fill && result == 0 && rows < geometry.pixel_height)
        result = driver_print_empty_line();
    reset_buffer();
    buffer_text("%%EndData\nshowpage\n");
    int written = write_buffer(0);
    // Counted only now, because driver_page_start numbers the page as page_count + 1 and the
    // trailer reports the total.
    page_count++;
    free_buffers();
    return result != 0 ? result : written;
}

int postscript_class::driver_document_end()
{
    // A document that never had a page has no header to close.
    if (!header_written)
        return QF_OK;
    reset_buffer();
    // Supplies the page total that the header announced as (atend).
    cmd("%%%%Trailer\n%%%%Pages: %d\nend\n%%%%EOF", page_count);
    buffer_text("\x1b%-12345X@PJL EOJ\n\x1b%-12345X");
    return write_buffer(0);
}
