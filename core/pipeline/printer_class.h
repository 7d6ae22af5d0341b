// The printer interface that every printer family implements: job, page and control records,
// dithered lines split over z passes, a command buffer and the access to the output port.
#ifndef QF_PIPELINE_PRINTER_CLASS_H
#define QF_PIPELINE_PRINTER_CLASS_H

#include <cstdint>

#include "pipeline/job_records.h"
#include "pipeline/port_class.h"
#include "support/newmem_class.h"
#include "support/result_codes.h"

// Most y passes a description may ask for (the pass buffer table).
#define QF_MAX_ZPASS_Y 16

class printer_class : public newmem_class {
public:
    // Size of the command buffer of a document or control bracket.
    static constexpr int command_buffer_size = 2048;

    printer_class();
    virtual ~printer_class();

    // ---- operations of the page loop ----
    // Copies the records, attaches the port, makes the command buffer (-4 without it), then
    // the family's control start.
    int begin_control(port_class *port, const docinfo *doc, const controlinfo *ctrl);
    // Runs one maintenance command on the caller's record.
    int control(control_record *record, int length);
    // The family's control end, then the command buffer goes.
    int end_control();
    // Copies the document record, attaches the port, makes the command buffer (-4 without
    // it), then the family's document start.
    int begin_document(port_class *port, const docinfo *doc);
    // The family's document end, then the command buffer goes.
    int end_document();
    // Copies the page record and channel set, prepares the z passes, then the family's page
    // start; black_type and rgb_mode go back into the caller's channel set.
    int begin_page(const pageinfo *page, channelset *channels);
    // Prints one dithered line, once per y pass when the line is split over z passes.
    int print_line(ditheredline *line);
    // Prints one blank line (once per y pass).
    int print_empty_line();
    // Frees the z passes, the family's page end, then pass 0 of the port is flushed.
    int end_page();
    // Stores the raster size the printer uses instead of its own (0: none).
    void set_raster_size(int width, int height);
    // The byte sequence that leaves the printer idle: without buffer its length (and the
    // length of its closing part in tail_length), with a buffer of that size its bytes.
    int get_exit_sequence(uint8_t *buffer, int size, int *tail_length);
    // A sequence that aborts a job, in a buffer the caller frees; -8 when there is none.
    int get_abort_sequence(uint8_t **buffer, int *length);

    // ---- command buffer ----
    // Makes the buffer at least size bytes and moves the cursor to its start; -4 without it.
    int alloc_buffer(int size);
    void reset_buffer();
    void free_buffer();
    // Appends one byte; past the capacity nothing is appended and the overrun is logged.
    void put_byte(uint8_t value);
    // Appends bytes; when they would pass the capacity nothing is appended (logged).
    void buffers(const void *data, int length);
    // Appends a text without its terminator (as buffers).
    void buffer_text(const char *text);
    // Bytes since the start.
    int buffer_length() const;
    // The content to port pass `pass` (cached); the cursor goes back to the start. -999 after
    // an overrun since the last reset.
    int write_buffer(int pass);
    // The same straight to the port, without the cache and without time limit.
    int write_buffer_direct();

    // ---- port access ----
    int begin_transfer();
    int end_transfer();
    int write_pass(int pass, const void *data, uint32_t length);
    int flush_pass(int pass);
    int begin_multipass(int passes);
    // Straight to the port (after its cached bytes), without time limit.
    int write_port(const void *data, uint32_t length);
    // Straight to the port with the object's time limit.
    int write_port_timeout(const void *data, uint32_t length);
    // A device reply with the object's time limit: bytes read, 0 for none.
    int read_port(void *buffer, int length);
    bool port_has_device() const;
    // True when the port's output is dropped unread: a page end then leaves out what only
    // completes the page (its blank rows, or an image sent whole at the end).
    bool output_discarded() const;
    int read_idstring(char *buffer, int length);

    // ---- row compressors (caller's buffers of at least the method's bound) ----
    // PackBits: bytes written, 0 for an empty row.
    static int byterun1compress(int length, const uint8_t *in, uint8_t *out);
    // Row scans of byterun1compress, narrowest first; all give the same bytes.
    enum { packbits_scan_words = 0, packbits_scan_sse2 = 1, packbits_scan_avx2 = 2 };
    // Test seam: byterun1compress scans no wider than `widest` (the processor's widest at
    // start); returns the scan now in use.
    static int set_packbits_scan(int widest);
    static int byterun1_bound(int length) { return length * 128 / 127 + 4; }
    // A run of count zero bytes in PackBits form: bytes written.
    static int byterun1_zeros(int count, uint8_t *out);
    // The row length without its trailing zero bytes.
    static int trim_zeros(int length, const uint8_t *row);
    // PWG raster line coding of pixels of group bytes (1 to 16), without the line-repeat
    // byte: bytes written, 0 on failure.
    static int pwg_compress(int length, int group, const uint8_t *in, uint8_t *out);
    static int pwg_bound(int length) { return length + (length + 127) / 128 + 4; }
    // PCL delta-row (method 3) against the seed row, which becomes the new row.
    static int deltarow_compress(int seed_valid, int length, uint8_t *seed, const uint8_t *row,
                                 uint8_t *out);
    static int deltarow_bound(int length) { return length + (length + 7) / 8; }

    // ---- prepared printer data ("<share>/dump/<name>.prn") ----
    // 0 with a new buffer (terminated after the data) and its length; -5, -4 or -10.
    static int get_dump_file(const char *name, uint8_t **buffer, long *length);
    static void free_dump_file(uint8_t *buffer);
    // Reads the dump file and writes it straight to the port.
    int send_dump_file(const char *name);

protected:
    // ---- hooks of the printer families ----
    virtual int driver_control_start() { return QF_OK; }
    virtual int driver_control(control_record *record, int length) { return QF_OK; }
    virtual int driver_control_end() { return QF_OK; }
    virtual int driver_document_start() { return QF_OK; }
    virtual int driver_document_end() { return QF_OK; }
    virtual int driver_get_exit_sequence(uint8_t *buffer, int size, int *tail_length)
    {
        if (tail_length)
            *tail_length = 0;
        return 0;
    }
    virtual int driver_page_start() { return QF_OK; }
    virtual int driver_page_end() { return QF_OK; }
    virtual int driver_print_line() { return QF_OK; }
    virtual int driver_print_empty_line() { return QF_OK; }
    virtual int driver_get_abort_sequence(uint8_t **buffer, int *length) { return QF_NO_SEQUENCE; }

    // Selects y pass `pass` of the split line as current_line; -999 past the last pass.
    int set_z_pass(int pass);

    docinfo doc_info;
    controlinfo control_info;
    pageinfo page_info;
    channelset channel_set;
    ditheredline *current_line;     // the line driver_print_line prints
    control_record *control_values; // the caller's record during control
    uint32_t timeout_ms;            // port time limit of reads and device writes
    int32_t even_pass;              // 1 while an even z pass is printed
    port_class *port;               // the job's port, not owned
    int32_t buffer_capacity;
    uint8_t *buffer_start;
    uint8_t *buffer_cursor;

private:
    int alloc_zpass_channels();
    void free_zpass_channels();
    void split_z_passes();

    ditheredline *source_line;
    ditheredline *temp_line;
    uint8_t *zpass_buffer[QF_MAX_INK_CHANNELS][QF_MAX_ZPASS_Y];
    uint32_t zpass_buffer_len[QF_MAX_INK_CHANNELS];   // bytes of each pass buffer
    uint32_t zpass_line_len[QF_MAX_INK_CHANNELS];     // bytes of the current split line
    int32_t zpass_x;
    int32_t zpass_y;
    int32_t zpass_counter;
    int32_t buffer_overrun;
};

#endif
