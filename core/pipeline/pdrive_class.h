// The page loop of one job: access to a printer by its description and module, the document
// and control brackets, the information stream and the duplex and copy spool.
#ifndef QF_PIPELINE_PDRIVE_CLASS_H
#define QF_PIPELINE_PDRIVE_CLASS_H

#include <cstdint>
#include <cstdio>

#include "pipeline/colour_records.h"
#include "pipeline/job_records.h"
#include "pipeline/port_class.h"
#include "pipeline/printer_class.h"
#include "support/newmem_class.h"
#include "support/stopwatch_class.h"

class qffile_class;
class dither_class;
class table_class;
class color_class;
class localefile_class;

class pdrive_class : public newmem_class {
public:
    pdrive_class();
    ~pdrive_class() {}

    // Defaults of a new job; no owned objects.
    void init();
    void exit() {}

    // ---- access and release ----
    // Access with the port writing to a stream (nullptr: "out.prn"), or through a callback.
    int begin_access(FILE *file);
    int begin_access_callback(port_write_callback callback, void *user_data);
    // Frees the page loop's objects, then releases the printer: the port's close result.
    int end_access();

    // ---- document ----
    int begin_document();
    int end_document();

    // ---- control path ----
    int printer_control(FILE *file);
    int printer_control_callback(port_write_callback callback, void *user_data);
    int control(control_record *record, int length);
    int end_control();

    // ---- settings before a page ----
    void set_cmyk_input(int flags) { cmyk_input = flags; }
    void set_table_override(int value) { table_override = value; }
    // Page size in 1/1000 inch, raised to the description's minimum; clear_margins zeroes
    // the margins and minimum margins.
    void set_page_size(int width, int height, int clear_margins);
    void set_page_height(int height) { pageinfo_rec.height = height; }
    void set_printer_raster_size(int width, int height);
    // Copies the job's colour adjustments for the next page (discarded at page end).
    int set_color_adjustments(const color_adjustments *adjustments);

    // ---- page geometry ----
    // Completes the page record from the driver data and computes the raster geometry,
    // once per page. 0 or the reader's failure.
    int complete_pageinfo();

    // ---- pages ----
    // Sets up a page: driver data, colour table, converter, ditherer, printer page, spool.
    int begin_page();
    // Prints the line request below.
    int send_data();
    // Finishes the page: held and spooled pages, copies; the first failure.
    int end_page();

    // The line request record read by send_data.
    uint32_t command;              // low byte the input format; 0x4000 the ditherer's flag
    uint32_t width;                // input pixels
    uint32_t request_word;
    const uint8_t *data;
    uint32_t x;                    // start in pixels of the printable area
    uint32_t out_width;            // output pixels
    uint32_t repeat;               // identical output lines (empty lines for format 5)
    const uint8_t *palette;        // 4-byte entries (formats 2 and 4)
    const uint16_t *overlay;
    const int16_t *scale;          // the caller's scale array (formats 6 and 8)
    const uint8_t *dither_pattern; // a caller's ordered pattern, with its row length, base
    uint16_t pattern_width;        // and maximum (0: 256)
    uint16_t pattern_base;
    uint16_t pattern_max;

    // ---- queries ----
    uint64_t get_bytes_sent();
    // The ink the open page has used so far: pixels, the coverage of each channel, the
    // channel set's black type and RGB mode, and the page size. Called after the page's last
    // line and before end_page.
    void get_ink_usage(ink_page_usage *usage) const;
    int get_abort_sequence(uint8_t **buffer, int *length);
    printer_class *get_printer() { return printer; }
    port_class *get_port() { return port; }

    // ---- information stream ----
    void set_info_strings(const char *title, const char *user, const char *queue);
    // Creates the stream file and switches the stream on: 0 or -5.
    int open_info_file(const char *path);
    // The job records and the first page's records (after complete_pageinfo).
    int write_info_header();
    // The page records of one page.
    void write_page_info();
    // The final progress, "END ", and the stream closes.
    void end_info();
    bool info_on() const { return info_active != 0; }

    // ---- duplex and copy spool ----
    void spool_document_setup();
    int spool_page_setup();
    // The spool steps of a page end before and after the printer's page end.
    int spool_page_end_before();
    int spool_page_end_after();
    int tumble_open_file(int index);
    int tumble_put_line(const ditheredline *line);
    int tumble_put_empty_line();
    void tumble_close_file();
    int tumble_print_lines(int reverse, int index);
    void delete_spool_files();
    // Line output of the line path: to the spool and to the printer as the flags say.
    int output_line(ditheredline *line);
    int output_empty_line();

    // The records of the job (the caller fills them; access completes them).
    docinfo docinfo_rec;
    controlinfo controlinfo_rec;
    pageinfo pageinfo_rec;

    // Geometry of the page (see complete_pageinfo).
    int32_t raster_x_offset;
    int32_t top_blank_lines;
    int32_t lines_sent;

    // The page's channel set, as the printer object's page start gets it.
    channelset page_channels;

    // Duplex spool state.
    int32_t tumble;
    int32_t held;
    int32_t spool;
    int32_t copies_spool;
    int32_t direct;
    int32_t mirror_line;
    int32_t spool_index;
    int32_t spooled;
    int32_t x_shift;
    int32_t y_shift;

private:
    int access_printer(FILE *file, port_write_callback callback, void *user_data);
    int access_with_objects(FILE *file, port_write_callback callback, void *user_data);
    int access_for_control(FILE *file, port_write_callback callback, void *user_data);
    int alloc_classes();
    void free_classes();
    int release_printer();
    int tumble_get_line(int reverse, uint32_t *length);
    void page_info_records(localefile_class *texts);
    int page_failure(const char *message, int result);
    void free_page_buffers();
    void next_pattern_row(bool bitmap);
    int print_empty_lines(int n);
    int send_bitmap(int n, int64_t out_w);

    qffile_class *reader;
    port_class *port;
    printer_class *printer;
    dither_class *dither;
    table_class *table;
    color_class *color;
    // page loop state
    uint8_t *temp_buffer;          // 8 bytes a pixel
    uint32_t temp_capacity;        // pixels
    uint8_t *temp_bitmap;
    uint16_t *page_line;           // the converted line at its raster position
    int32_t line_capacity;
    int32_t numchannels;
    int16_t *scale_array;
    int32_t scale_in;
    int32_t scale_out;
    const uint16_t *converted;
    int32_t converted_width;
    int32_t dither_row;
    int32_t x_scale;
    int32_t y_scale;
    int32_t y_accumulator;
    int32_t line_counts[6];
    stopwatch_class watches[6];
    int32_t page_open;
    int32_t printer_page;
    channelset *channels;
    int32_t cmyk_input;
    int32_t table_override;
    color_adjustments *adjustments;
    int32_t page_complete;

    // information stream
    int32_t info_active;
    char info_title[QF_PATH_MAX];
    char info_user[QF_PATH_MAX];
    char info_queue[QF_PATH_MAX];

    // spool files
    char spool_path[2][QF_PATH_MAX];
    FILE *spool_file;
    long spool_cursor;           // read position of the spool file being printed
    long spool_size;
    uint8_t *read_buffer;
    uint32_t read_buffer_size;
    ditheredline spool_line;
    uint8_t reverse_bits[256];
};

#endif
