// The printer base class: the document, control and page brackets around the family's hooks,
// the command buffer of the generators and their access to the output port.
#include "pipeline/printer_class.h"

#include <cstring>

#include "support/support.h"
#include "system/os_class.h"

// Frames a job around the driver hooks of a printer family. begin_document() or begin_control()
// comes first, because it stores the port and allocates the command buffer; the matching end call
// frees that buffer. Commands are collected with put_byte(), buffers() and buffer_text(), then
// sent by write_buffer() through the port's cache or by write_buffer_direct() past it.
// begin_page() works out the z factors, which decide how often print_line() and print_empty_line()
// call their hooks for one line.
printer_class::printer_class()
    : current_line(nullptr), control_values(nullptr), timeout_ms(3000), even_pass(1),
      port(nullptr), buffer_capacity(0), buffer_start(nullptr), buffer_cursor(nullptr),
      source_line(nullptr), temp_line(nullptr), zpass_x(1), zpass_y(1), zpass_counter(0),
      buffer_overrun(0)
{
    for (int c = 0; c < QF_MAX_INK_CHANNELS; c++) {
        zpass_buffer_len[c] = 0;
        zpass_line_len[c] = 0;
        for (int p = 0; p < QF_MAX_ZPASS_Y; p++)
            zpass_buffer[c][p] = nullptr;
    }
}

// Calls no end hook and leaves the port alone, which is only borrowed.
printer_class::~printer_class()
{
    free_zpass_channels();
    free_buffer();
}

// Copies both infos but keeps just the pointer to the port, which must outlive the bracket. If the
// start hook fails, the buffer stays until end_control() or the destructor frees it.
int printer_class::begin_control(port_class *p, const docinfo *doc, const controlinfo *ctrl)
{
    doc_info = *doc;
    control_info = *ctrl;
    port = p;
    if (alloc_buffer(command_buffer_size) != QF_OK)
        return QF_NO_MEMORY;
    return driver_control_start();
}

int printer_class::control(control_record *record, int length)
{
    // Keeps the caller's pointer, so the record must stay valid as long as a hook may look at it.
    control_values = record;
    return driver_control(record, length);
}

int printer_class::end_control()
{
    // The hook runs while the buffer still exists, and the buffer is freed even when the hook
    // fails.
    int r = driver_control_end();
    free_buffer();
    return r;
}

int printer_class::begin_document(port_class *p, const docinfo *doc)
{
    doc_info = *doc;
    port = p;
    if (alloc_buffer(command_buffer_size) != QF_OK)
        return QF_NO_MEMORY;
    return driver_document_start();
}

int printer_class::end_document()
{
    int r = driver_document_end();
    free_buffer();
    return r;
}

int printer_class::begin_page(const pageinfo *page, channelset *channels)
{
    page_info = *page;
    channel_set = *channels;
    // Buffers of the previous page were sized for its factors, so they go before new ones are
    // worked out.
    free_zpass_channels();
    // Whole-number division: a 1200 dpi printer with 600 dpi dither data gives 2, while 600 over
    // 1200 gives 0 and is raised to 1 below. A dither resolution of 0 also ends up as 1.
    zpass_x = page_info.dither_dpi_x > 0 ? page_info.printer_dpi_x / page_info.dither_dpi_x : 0;
    zpass_y = page_info.dither_dpi_y > 0 ? page_info.printer_dpi_y / page_info.dither_dpi_y : 0;
    if (zpass_x < 1 || zpass_y < 1) {
        // A dither resolution above the printer's: every line is printed once.
        g_os->printlog("printer_class::begin_page: z factors %d x %d below 1, printing each line once",
                       zpass_x, zpass_y);
        if (zpass_x < 1)
            zpass_x = 1;
        if (zpass_y < 1)
            zpass_y = 1;
    }
    if (zpass_y > QF_MAX_ZPASS_Y) {
        g_os->printerror("printer_class::begin_page: %d y passes, at most %d", zpass_y, QF_MAX_ZPASS_Y);
        // Back to 1, so that loops over zpass_y stay within the table of QF_MAX_ZPASS_Y entries
        // after the refusal.
        zpass_y = 1;
        zpass_x = 1;
        return QF_FAILED;
    }
    zpass_counter = 0;
    if (zpass_x > 1 || zpass_y > 1) {
        int r = alloc_zpass_channels();
        if (r != QF_OK) {
            g_os->printerror("printer_class::begin_page: could not alloc tempchannels");
            free_zpass_channels();
            return r;
        }
    }
    int r = driver_page_start();
    // The hook works on the copy in channel_set; these two fields are handed back so that the
    // caller sees what the hook chose.
    channels->black_type = channel_set.black_type;
    channels->rgb_mode = channel_set.rgb_mode;
    return r;
}

int printer_class::print_line(ditheredline *line)
{
    current_line = line;
    source_line = line;
    // With temp_line set, the line is split once and the hook runs once per y pass, stopping at
    // the first failure. current_line points to the caller's line again afterwards.
    if (temp_line) {
        split_z_passes();
        int result = QF_OK;
        for (int p = 0; p < zpass_y && result == QF_OK; p++) {
            result = set_z_pass(p);
            if (result == QF_OK)
                result = driver_print_line();
        }
        current_line = source_line;
        return result;
    }
    for (int c = 0; c < line->count && c < QF_MAX_INK_CHANNELS; c++) {
        channelline &ch = line->channel[c];
        // A channel with fewer than two planes gets its data entered as plane 0 too, so a hook can
        // read planes in either case.
        if (ch.info.planes < 2) {
            ch.plane_len[0] = ch.len;
            ch.plane_data[0] = ch.data;
        }
    }
    return driver_print_line();
}

int printer_class::print_empty_line()
{
    for (int p = 0; p < zpass_y; p++) {
        // Alternates from 1: three passes see 1, 0, 1. The hook runs zpass_y times so that an
        // empty line counts for as many passes as a printed one.
        even_pass = (p % 2 == 0) ? 1 : 0;
        int r = driver_print_empty_line();
        if (r != QF_OK)
            return r;
    }
    return QF_OK;
}

int printer_class::end_page()
{
    // Freed before the hook, which therefore cannot use the split lines any more.
    free_zpass_channels();
    int r = driver_page_end();
    if (r != QF_OK)
        return r;
    // Only pass 0 is flushed, and only after a good page end; other passes keep their cached bytes
    // until they are flushed or the port is closed.
    return port ? port->flush_pass(0) : QF_OK;
}

// Call it after begin_page(), which overwrites the whole page_info and with it both overrides.
void printer_class::set_raster_size(int width, int height)
{
    page_info.raster_width_override = width;
    page_info.raster_height_override = height;
}

int printer_class::get_exit_sequence(uint8_t *buffer, int size, int *tail_length)
{
    return driver_get_exit_sequence(buffer, size, tail_length);
}

int printer_class::get_abort_sequence(uint8_t **buffer, int *length)
{
    return driver_get_abort_sequence(buffer, length);
}

// ---- command buffer ----

int printer_class::alloc_buffer(int size)
{
    // A buffer that is large enough is reused. A larger one replaces it without carrying over its
    // contents.
    if (buffer_start && buffer_capacity < size)
        free_buffer();
    if (!buffer_start && size > 0) {
        buffer_start = static_cast<uint8_t *>(
            g_support->memalloc(uint32_t(size), "printer_c::alloc_b(command_buffer)"));
        buffer_capacity = buffer_start ? size : 0;
    }
    reset_buffer();
    return buffer_start ? QF_OK : QF_NO_MEMORY;
}

void printer_class::reset_buffer()
{
    buffer_cursor = buffer_start;
    // Also lifts the overrun mark, so the next command starts fresh after a refused one.
    buffer_overrun = 0;
}

void printer_class::free_buffer()
{
    if (buffer_start)
        g_support->memfree(buffer_start);
    buffer_start = nullptr;
    buffer_cursor = nullptr;
    buffer_capacity = 0;
    buffer_overrun = 0;
}

int printer_class::buffer_length() const
{
    return buffer_start ? int(buffer_cursor - buffer_start) : 0;
}

void printer_class::put_byte(uint8_t value)
{
    if (!buffer_start || buffer_length() >= buffer_capacity) {
        // Reports just the first lost byte of a command. The mark stays set until the buffer is
        // reset, and it makes the write functions refuse the whole command rather than send a cut
        // one.
        if (!buffer_overrun)
            g_os->printerror("printer::put_byte: buffer overrun");
        buffer_overrun = 1;
        return;
    }
    *buffer_cursor++ = value;
}

void printer_class::buffers(const void *data, int length)
{
    if (length <= 0)
        return;
    // A block is stored whole or not at all: with 10 bytes free, a block of 11 leaves the cursor
    // where it is and sets the overrun mark.
    if (!buffer_start || length > buffer_capacity - buffer_length()) {
        g_os->printerror("printer::buffers: buffer overrun");
        buffer_overrun = 1;
        return;
    }
    std::memcpy(buffer_cursor, data, size_t(length));
    buffer_cursor += length;
}

void printer_class::buffer_text(const char *text)
{
    buffers(text, int(std::strlen(text)));
}

// The buffer is empty after the call whatever the result, so a failed command has to be built
// again before it can be repeated.
int printer_class::write_buffer(int pass)
{
    if (buffer_overrun || buffer_length() > buffer_capacity) {
        g_os->printerror("printer::write_buffer: buffer overrun");
        reset_buffer();
        return QF_FAILED;
    }
    int r = port ? port->write(pass, buffer_start, uint32_t(buffer_length())) : QF_WRITE_FAILED;
    reset_buffer();
    return r;
}

int printer_class::write_buffer_direct()
{
    if (buffer_overrun || buffer_length() > buffer_capacity) {
        g_os->printerror("printer::write_buffer: buffer overrun");
        reset_buffer();
        return QF_FAILED;
    }
    // Goes out without a time limit, after the bytes cached for pass 0, so it keeps its place
    // behind earlier write_buffer() output.
    int r = write_port(buffer_start, uint32_t(buffer_length()));
    reset_buffer();
    return r;
}

// ---- port access ----

int printer_class::begin_transfer()
{
    return port ? port->begin_transfer() : QF_OK;
}

int printer_class::end_transfer()
{
    return port ? port->end_transfer() : QF_OK;
}

int printer_class::write_pass(int pass, const void *data, uint32_t length)
{
    return port ? port->write(pass, data, length) : QF_WRITE_FAILED;
}

int printer_class::flush_pass(int pass)
{
    // Without a port there is nothing to flush, which counts as success, while writing without one
    // is a failure.
    return port ? port->flush_pass(pass) : QF_OK;
}

int printer_class::begin_multipass(int passes)
{
    return port ? port->begin_multipass(passes) : QF_FAILED;
}

int printer_class::write_port(const void *data, uint32_t length)
{
    return port ? port->write_timeout(data, length, 0) : QF_WRITE_FAILED;
}

// Unlike write_port(), passes on timeout_ms, which starts at 3000; a value of 0 means no limit in
// the port.
int printer_class::write_port_timeout(const void *data, uint32_t length)
{
    return port ? port->write_timeout(data, length, int(timeout_ms)) : QF_WRITE_FAILED;
}

int printer_class::read_port(void *buffer, int length)
{
    // No port looks the same as no reply: 0 bytes.
    return port ? port->read_timeout(buffer, length, int(timeout_ms)) : 0;
}

bool printer_class::port_has_device() const
{
    return port && port->has_device();
}

bool printer_class::output_discarded() const
{
    return port && port->discards();
}

int printer_class::read_idstring(char *buffer, int length)
{
    if (!port) {
        // Leaves an empty string, as the port does on failure, so the caller can read buffer
        // without checking the result.
        if (length > 0)
            buffer[0] = 0;
        return 0;
    }
    return port->read_idstring(buffer, length, int(timeout_ms));
}
