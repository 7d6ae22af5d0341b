// The PCL XL generator: PJL job lines, the PCL XL session, page attributes, one image per page
// whose rows go as delta rows in ReadImage blocks of at most 32 rows, and the job end.
#include "printers/pclxl/pclxl_class.h"

#include <cstring>

#include "printers/pjl_job_lines.h"
#include "support/support.h"

// Largest value of a 16-bit field of the stream.
static const int32_t xl_max16 = 65535;

// Room of the command buffer for the job header.
static const int header_buffer_size = 8192;

// The null buffers let free_buffers run from the destructor even if no page was ever set up.
pclxl_class::pclxl_class()
    : printer_class(), page_count(0), session_open(0), line_buffer(nullptr), seed_buffer(nullptr),
      block_buffer(nullptr)
{
}

pclxl_class::~pclxl_class()
{
    free_buffers();
}

// Nulls each pointer after freeing it, because page setup, page end and the destructor all call
// this, often with nothing allocated.
void pclxl_class::free_buffers()
{
    for (uint8_t **b : {&line_buffer, &seed_buffer, &block_buffer}) {
        if (*b)
            g_support->memfree(*b);
        *b = nullptr;
    }
}

// Appends a one-byte value and the attribute it belongs to: ubyte(2, 0x30) gives C0 02 F8 30. Only
// the low 8 bits of the value survive. Attributes have to be written before the operator that uses
// them.
void pclxl_class::ubyte(int v, int attribute)
{
    put_byte(0xC0);
    put_byte((uint8_t)v);
    put_byte(0xF8);
    put_byte((uint8_t)attribute);
}

// The low byte goes first, as the stream header and DataOrg announce: 1200 is 0x04B0 and is
// written B0 04. Larger values would lose their upper bits, hence the 65535 checks in
// setup_printer_info.
void pclxl_class::uint16(int v, int attribute)
{
    put_byte(0xC1);
    put_byte((uint8_t)v);
    put_byte((uint8_t)(v >> 8));
    put_byte(0xF8);
    put_byte((uint8_t)attribute);
}

void pclxl_class::uint16_xy(int x, int y, int attribute)
{
    put_byte(0xD1);
    put_byte((uint8_t)x);
    put_byte((uint8_t)(x >> 8));
    put_byte((uint8_t)y);
    put_byte((uint8_t)(y >> 8));
    put_byte(0xF8);
    put_byte((uint8_t)attribute);
}

// The length goes in front and no terminator is written. The text is cut at QF_NAME_MAX bytes, and
// strnlen never looks beyond that limit.
void pclxl_class::text_array(const char *text, int attribute)
{
    int n = (int)strnlen(text, QF_NAME_MAX);
    put_byte(0xC8);
    put_byte(0xC1);
    put_byte((uint8_t)n);
    put_byte((uint8_t)(n >> 8));
    buffers(text, n);
    put_byte(0xF8);
    put_byte((uint8_t)attribute);
}

int pclxl_class::driver_document_start()
{
    page_count = 0;
    // The document header with its features is written in one piece.
    if (alloc_buffer(header_buffer_size) != 0)
        return QF_NO_MEMORY;
    session_open = 0;
    return QF_OK;
}

// Copies the page settings into members and checks all limits before touching the buffers. It runs
// for each page, since size, depth and colour may differ from the page before.
int pclxl_class::setup_printer_info()
{
    const pageinfo &p = page_info;
    duplex_value = doc_info.duplex_param[0];
    media_size = p.size_param[0];
    media_source = p.feed_param[0];
    media_destination = p.tray_param[0];
    depth8 = p.cartridge_param[1] & 0xFF;
    color = p.color_mode > 1 && p.cartridge_param[1] != 0;
    economode = p.cartridge_param[0];
    // The parameter is stored one higher than the value sent, with 0 meaning not set: 1 gives 0, 2
    // gives 1, and 0 falls back to 1.
    color_treatment = p.paper_param[1] != 0 ? p.paper_param[1] - 1 : 1;
    // Bits per whole pixel: 1 for packed rows, 8 for grey, 24 for three colour samples.
    bits = depth8 == 0 ? 1 : color ? 24 : 8;
    copies = doc_info.copies;
    resolution = p.printer_dpi_x;
    if (geometry.set(p, "pclxl::driver_page_start") != QF_OK)
        return QF_FAILED;
    // The stream's fields are 16 bits wide: a page beyond them cannot be described.
    int32_t custom_w = (int32_t)(((int64_t)geometry.paper_width * 254 + 600) / 1200);
    // Turns 1/1200 inch into tenths of a millimetre, rounded: 13200 units, or 11 inches, give
    // 2794. The product is formed in 64 bits so a large size cannot overflow. driver_page_start
    // repeats the same formula, so both must change together or this check no longer covers what
    // is sent.
    int32_t custom_h = (int32_t)(((int64_t)geometry.paper_length * 254 + 600) / 1200);
    if (geometry.pixel_width > xl_max16 || geometry.pixel_height > xl_max16 ||
        geometry.dest_width > xl_max16 || geometry.dest_height > xl_max16 ||
        geometry.left > xl_max16 || geometry.top > xl_max16 ||
        (media_size == 999 && (custom_w > xl_max16 || custom_h > xl_max16))) {
        g_os->printerror("pclxl::driver_page_start: page of %dx%d pixels does not fit the "
                         "16-bit fields",
                         geometry.pixel_width, geometry.pixel_height);
        return QF_FAILED;
    }
    // Rows come as 8-bit grey or colour samples, or packed 1-bit rows.
    int components = color ? 3 : 1;
    if (channel_set.numchannels < components) {
        g_os->printerror("pclxl::driver_page_start: %d channels for %d components",
                         channel_set.numchannels, components);
        return QF_FAILED;
    }
    // driver_print_line reads one plain data array per channel, so a differing depth or a channel
    // split into planes is refused here.
    for (int i = 0; i < components; i++) {
        const channelinfo &c = channel_set.channel[i];
        int want = depth8 ? 8 : 1;
        if (c.bits != want || c.planes > 1) {
            g_os->printerror("pclxl::driver_page_start: channel %d has %d bits, %d wanted", i,
                             c.bits, want);
            return QF_FAILED;
        }
    }
    // Rounds up to whole bytes: 100 pixels take 13 bytes at 1 bit and 300 bytes at 24 bits.
    line_bytes = (int32_t)(((int64_t)geometry.pixel_width * bits + 7) / 8);
    // The 2 extra bytes hold the row length that add_row puts in front of each row. With
    // block_rows times this bound, a full block fits even if no row compresses.
    row_bound = deltarow_bound(line_bytes) + 2;
    block_size = block_rows * row_bound;
    // The old buffers may have another size, so they are released first. If one allocation fails,
    // the others stay in their members until the next free_buffers call.
    free_buffers();
    line_buffer = static_cast<uint8_t *>(
        g_support->memalloc((uint32_t)line_bytes, "pclxlc:setup_printer_info(rgb_buffer)"));
    seed_buffer = static_cast<uint8_t *>(
        g_support->memalloc((uint32_t)line_bytes, "pclxl::setup_printer_info(seed_buffer)"));
    block_buffer = static_cast<uint8_t *>(g_support->memalloc(
        (uint32_t)block_size, "pclxl::setup_printer_info(compressed_buffer)"));
    if (!line_buffer || !seed_buffer || !block_buffer)
        return QF_NO_MEMORY;
    return QF_OK;
}

// Only fills the command buffer; the bytes leave with the first page's commands. It opens the
// session and then the data source, which driver_document_end closes in reverse order.
void pclxl_class::write_job_header()
{
    char lines[2048];
    int n = pjl_job_lines(lines, sizeof(lines), doc_info, page_info, color, resolution);
    if (n > 0)
        buffers(lines, n);
    buffer_text("@PJL ENTER LANGUAGE = PCLXL\n");
    buffer_text(") HP-PCL XL;3;0\n");
    ubyte(0x00, 0x86);              // Measure eInch
    ubyte(0x00, 0x8F);              // ErrorReport eNoReporting
    uint16_xy(1200, 1200, 0x89);    // UnitsPerMeasure
    op(0x41);                       // BeginSession
    ubyte(0x00, 0x88);              // SourceType eDefaultDataSource
    ubyte(0x01, 0x82);              // DataOrg eBinaryLowByteFirst
    op(0x48);                       // OpenDataSource
    session_open = 1;
}

int pclxl_class::driver_page_start()
{
    int result = setup_printer_info();
    if (result != 0)
        return result;
    // Every page is a new image, so row and block counts start at 0 and the first row has no seed
    // to refer to.
    rows_received = seed_valid = block_start = block_count = block_bytes = 0;
    reset_buffer();
    // The header waits for the first page that passes setup, so a document without pages sends no
    // session. The flag keeps it from being written twice.
    if (page_count == 0 && !session_open)
        write_job_header();
    const pageinfo &p = page_info;
    ubyte(0x00, 0x28);              // Orientation ePortraitOrientation
    // A custom size is sent as measurements, a named size as text, and anything else as its
    // number. Exactly one of the three forms goes out.
    if (media_size == 999) {
        ubyte(0x02, 0x30);          // CustomMediaSizeUnits eTenthsOfAMillimeter
        uint16_xy((int)(((int64_t)geometry.paper_width * 254 + 600) / 1200),
                  (int)(((int64_t)geometry.paper_length * 254 + 600) / 1200), 0x2F);
    } else if (p.size_id[0]) {
        text_array(p.size_id, 0x25);
    } else {
        ubyte(media_size, 0x25);
    }
    ubyte(media_source, 0x26);
    ubyte(media_destination, 0x24);
    if (p.media_id[0])
        text_array(p.media_id, 0x27);
    if (duplex_value == 0) {
        ubyte(0x00, 0x34);          // SimplexPageMode eSimplexFrontSide
    } else {
        // A value of 2 selects 0 and any other duplex value selects 1. The side then follows the
        // page count: 0 for the first page, 1 for the second, 0 again for the third.
        ubyte(duplex_value == 2 ? 0 : 1, 0x35);
        ubyte(page_count & 1, 0x36);
    }
    op(0x43);                       // BeginPage
    uint16_xy(geometry.left, geometry.top, 0x4C);
    op(0x6B);                       // SetCursor
    ubyte(color ? 2 : 1, 0x03);
    op(0x6A);                       // SetColorSpace
    ubyte(color_treatment, 0x78);
    op(0x58);                       // SetColorTreatment
    if (p.quality_id > 2) {
        ubyte(0x01, 0x1D);
        op(0x94);                   // SetAdaptiveHalftoning
        ubyte(0x00, 0x20);
        op(0x6D);                   // SetHalftoneMethod
    }
    ubyte(color ? 1 : 0, 0x1D);
    op(0x7E);                       // SetNeutralAxis
    ubyte(0x00, 0x64);              // ColorMapping eDirectPixel
    ubyte(depth8 ? 2 : 0, 0x62);    // ColorDepth
    // Source size counts pixels, destination size the area they are scaled to. The height promised
    // here is binding: driver_print_line drops rows beyond it and driver_page_end fills up missing
    // ones.
    uint16(geometry.pixel_width, 0x6C);
    uint16(geometry.pixel_height, 0x6B);
    uint16_xy(geometry.dest_width, geometry.dest_height, 0x67);
    op(0xB0);                       // BeginImage
    // Must be sent now, because flush_block resets the command buffer before it writes its own
    // commands.
    return write_buffer(0);
}

// Sends the collected rows as one ReadImage: commands first, then the byte count, then the data
// straight from block_buffer. If a write fails the block counters stay as they were.
int pclxl_class::flush_block()
{
    if (block_count == 0)
        return QF_OK;
    reset_buffer();
    uint16(block_start, 0x6D);      // StartLine
    uint16(block_count, 0x63);      // BlockHeight
    ubyte(0x03, 0x65);              // CompressMode eDeltaRowCompression
    ubyte(0x01, 0x6E);              // PadBytesMultiple
    op(0xB1);                       // ReadImage
    put_byte(0xFA);
    // Four length bytes, lowest first: 1000 is 0x3E8 and goes out as E8 03 00 00.
    for (int k = 0; k < 4; k++)
        put_byte((uint8_t)((uint32_t)block_bytes >> (8 * k)));
    int result = write_buffer(0);
    if (result == 0)
        result = write_pass(0, block_buffer, (uint32_t)block_bytes);
    if (result != 0)
        return result;
    block_start += block_count;
    block_count = block_bytes = 0;
    // Delta rows do not reach back into an earlier block, so the first row of the next one is
    // coded without a seed.
    seed_valid = 0;
    return QF_OK;
}

int pclxl_class::add_row()
{
    // A block ends at 32 rows or when the next row might not fit its bytes.
    if (block_count >= block_rows || block_bytes + row_bound > block_size) {
        int result = flush_block();
        if (result != 0)
            return result;
    }
    // Leaves 2 bytes for the length, which is known only after compression, and then fills them in
    // low byte first. A row of 300 bytes starts with 2C 01 and takes 302 bytes of the block.
    uint8_t *gap = block_buffer + block_bytes;
    int n = deltarow_compress(seed_valid, line_bytes, seed_buffer, line_buffer, gap + 2);
    seed_valid = 1;
    gap[0] = (uint8_t)n;
    gap[1] = (uint8_t)(n >> 8);
    block_count++;
    block_bytes += n + 2;
    return QF_OK;
}

int pclxl_class::driver_print_line()
{
    const ditheredline *line = current_line;
    // The image holds the rows SourceHeight declares: a row below it is not sent.
    if (rows_received >= geometry.pixel_height)
        return QF_OK;
    // Counted before the row is stored, so page end pads only rows that never arrived.
    rows_received++;
    if (color) {
        // Only pixels present in all three channels are used. A missing line or channel brings n
        // to 0, and the whole row becomes white.
        int n = geometry.pixel_width;
        for (int c = 0; c < 3; c++)
            if (!line || c >= line->count || (int)line->channel[c].len < n)
                n = line && c < line->count ? (int)line->channel[c].len : 0;
        for (int x = 0; x < n; x++)
            for (int c = 0; c < 3; c++)
                line_buffer[x * 3 + c] = (uint8_t)(255 - line->channel[c].data[x]);
        std::memset(line_buffer + n * 3, 255, (size_t)(geometry.pixel_width - n) * 3);
    } else {
        int n = line && line->count > 0 ? (int)line->channel[0].len : 0;
        if (n > line_bytes)
            n = line_bytes;
        // The same inversion serves both depths: a grey sample 10 becomes 245, and packed bits F0
        // become 0F.
        for (int x = 0; x < n; x++)
            line_buffer[x] = (uint8_t)(255 - line->channel[0].data[x]);
        std::memset(line_buffer + n, 255, (size_t)(line_bytes - n));
    }
    return add_row();
}

// Also serves driver_page_end as its filler, so blank rows pass the same height check and count as
// received.
int pclxl_class::driver_print_empty_line()
{
    if (rows_received >= geometry.pixel_height)
        return QF_OK;
    rows_received++;
    std::memset(line_buffer, 255, (size_t)line_bytes);
    return add_row();
}

int pclxl_class::driver_page_end()
{
    int result = QF_OK;
    // the rows not printed are blank; a page nobody reads is left as it is
    const bool fill = !output_discarded();
    while (fill && result == 0 && rows_received < geometry.pixel_height)
        result = driver_print_empty_line();
    // The last block is usually only partly filled and has to go out before EndImage closes the
    // image.
    if (result == 0)
        result = flush_block();
    reset_buffer();
    // The image and page are closed even after an error, and page_count still rises, which keeps
    // the duplex side in step. The earlier error takes precedence over the result of this write.
    op(0xB2);                       // EndImage
    op(0x44);                       // EndPage
    int written = write_buffer(0);
    page_count++;
    free_buffers();
    return result != 0 ? result : written;
}

int pclxl_class::driver_document_end()
{
    // Without a page no session was begun: nothing to close.
    if (!session_open)
        return QF_OK;
    reset_buffer();
    op(0x49);                       // CloseDataSource
    op(0x42);                       // EndSession
    // The escape sequence leaves PCL XL and returns to PJL, which is needed before the EOJ line
    // can be read as a job command.
    buffer_text("\x1b%-12345X@PJL EOJ\n\x1b%-12345X");
    return write_buffer(0);
}
