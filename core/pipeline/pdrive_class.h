// The page loop of one job: access to a printer by its description and module, the document
// and control brackets, the information stream and the duplex and copy spool.
#ifndef QF_PIPELINE_PDRIVE_CLASS_H
#define QF_PIPELINE_PDRIVE_CLASS_H

#include <cstdint>
#include <cstdio>

#include "pipeline/choke_filter.h"
#include "pipeline/colour_records.h"
#include "pipeline/dither_class.h"
#include "pipeline/halftone_store.h"
#include "pipeline/job_records.h"
#include "pipeline/line_sink.h"
#include "pipeline/port_class.h"
#include "pipeline/printer_class.h"
#include "support/newmem_class.h"
#include "pipeline/screen_sink.h"
#include "support/stopwatch_class.h"

class qffile_class;
class dither_class;
class table_class;
class color_class;
class localefile_class;
class halftone;

// Pixel types of the preview: 4-byte pixels (unused, R, G, B) and (K, C, M, Y), their 16-bit
// forms, and one-bit lines.
enum preview_pixel_type {
    QF_PREVIEW_BITMAP = 1,
    QF_PREVIEW_RGB = 2,
    QF_PREVIEW_KCMY = 3,
    QF_PREVIEW_RGB16 = 5,
    QF_PREVIEW_KCMY16 = 6
};

// Most preview pixels across and down.
#define QF_PREVIEW_MAX 300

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
    // Tells the printer that the port's output is dropped unread (the job engine's preview
    // pass), so that ending a page leaves out what only completes it.
    void discard_output();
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
    // The input mode set for the next page.
    int get_cmyk_input() const { return cmyk_input; }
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
    // Sets up a page: driver data, colour table, converter, ditherer, printer page, spool
    // (set_up_page, then begin_printer_page).
    int begin_page();
    // The page's set-up that sends nothing to the printer: driver data, colour table,
    // converter, ditherer and screens. From here end_page releases the page, also when it
    // fails or no printer page follows (end_page then sends nothing either).
    int set_up_page();
    // The printer's page of the page set up: printer page, spool, preview, top margin.
    int begin_printer_page();
    // Prints the line request below.
    int send_data();
    // Finishes the page: held and spooled pages, copies; the first failure.
    int end_page();

    // ---- while a page is open ----
    // The colour table's export record, with the adjustments' CMYK input profile looked up
    // (the caller may mark it for the preview before copying it).
    color_table_export *get_color_table();
    // The colour table's measured patches (count in *count).
    const matchtable_reference *get_table_info(int *count);
    // The same patches through the colour table's old-format tables (count in *count).
    const matchtable_reference *get_old_table_info(int *count);
    // The colour match curves of the open page (nullptr before the first page).
    const channelcurves *get_curves() const;
    // The flags word of the job's paper (paper_id) ORed with that of its print mode
    // (quality_id) among the papers and modes of its cartridge; 0 when neither is found.
    int32_t get_paper_mode_flags();
    // Writes each grey level through the colour table as a line of channel values into a
    // new file beside the log files; 0, -5 when no file can be created, -999 without a page.
    int dump_grey_axis();
    // A 64-entry 8 x 8 pattern spread to a 256-byte 16 x 16 pattern (each cell four
    // sub-cells, placed by the two flags); a buffer of the tagged allocator, nullptr for -4.
    static uint8_t *scale_pattern(const uint8_t *pattern, int x_flag, int y_flag);

    // ---- preview ----
    // A finished image for the next page's preview instead of the printed lines (forgotten
    // at the end of that page); 0, -999 for a size of 0.
    int set_preview_source(int width, int height, int stride, int type, const uint8_t *pixels);
    // Each page's preview also as "<name>-<n>.ppm" (empty or nullptr: none).
    void set_preview_dump_name(const char *name);
    // The preview's size for the current page (0 while there is none).
    int preview_width() const { return preview_image ? preview_w : 0; }
    int preview_height() const { return preview_image ? preview_h : 0; }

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
    int tumble_close_file();
    int tumble_print_lines(int reverse, int index);
    void delete_spool_files();
    // Line output of the line path: to the spool and to the printer as the flags say.
    int output_line(ditheredline *line);
    int output_empty_line();
    // Where the printer's lines go instead while another thread prints them (nullptr: the
    // printer, as the flags say); lines for the spool never go there.
    line_sink *line_output = nullptr;
    // The printer object's line calls themselves, for that thread.
    int printer_line(ditheredline *line);
    int printer_empty_line();
    // Where the converted lines go instead while another thread screens them (nullptr: the
    // line path, on the converting thread).
    screen_sink *screen_output = nullptr;
    // The line path of converted lines and of empty lines, for that thread.
    int screen_line(const converted_line &line);
    // The clock of the line path's stage times for this page (set after begin_page): each
    // thread's processor time, or each stage's wall time when the stages run on threads of
    // their own (the screening thread shares its walk with helper threads, whose time its
    // clock does not see, and a thread clock costs a system call at every line).
    void set_stage_clock(stopwatch_class::clock_kind clock);
    int screen_empty_lines(int n);
    // Forecasts of the ditherer's noise while another thread screens: made on the converting
    // thread in the lines' order, from the generator state and direction the lines before
    // leave, for lines that reach the ditherer as they are (copy: where the screening thread
    // reads the line's values). begin_forecasts at a page's start, while no line is in hand;
    // forecast_line gives 1 when f was filled. A forecast without room for noise (no thread
    // draws it) foresees the generator's states and the pair's addends, worked out here where
    // the values are still in this thread's caches.
    void begin_forecasts();
    int forecast_line(const converted_line &line, const uint16_t *copy,
                      dither_class::lane_forecast *f);
    // Fills the noise of a forecast that forecast_line made; on any thread.
    void draw_line_forecast(dither_class::lane_forecast *f) const
    {
        if (dither)
            dither->draw_forecast(f);
    }
    // Whether the lines so far were foreseen (forecasts are still made).
    int forecasting() const { return forecast_on; }
    // The forecast of the next line the ditherer screens (nullptr: none); for that thread.
    void set_line_forecast(const dither_class::lane_forecast *f)
    {
        if (dither)
            dither->set_forecast(f);
    }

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
    // The stochastic matrix of dithering mode 3, whose rows are the ordered pattern.
    static const int stochastic_size = 256;
    static const int stochastic_maximum = 32767;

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
    int print_line(const uint16_t *line, int64_t first, int length, int white, int plain);
    int print_page_line(const uint16_t *line, int64_t first, int length, int white, int plain);
    int flush_choke();
    int setup_screens(const uint16_t *black);
    void free_screens();
    void skip_screens();
    // preview
    int init_preview();
    void free_preview();
    void preview_pixmap(const uint8_t *pixels, int64_t count, int type, int64_t start, int64_t out_w,
                        int invert);
    void preview_step();
    void write_preview_rows(int last, int final);

    qffile_class *reader;
    port_class *port;
    printer_class *printer;
    dither_class *dither;
    // the forecasts' generator state and direction, and whether they still follow the lines
    uint32_t forecast_random = 0;
    int forecast_dir = 0;
    int forecast_on = 0;
    // the span's values of the line being handed over where the converter left them (the
    // copy in the screening ring is not in this thread's cache), else nullptr
    const uint16_t *forecast_values = nullptr;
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
    // The generator's time on the output thread of a threaded page (counted into "Print").
    stopwatch_class output_watch;
    int32_t page_open;
    int32_t printer_page;
    channelset *channels;
    int32_t cmyk_input;
    int32_t table_override;
    color_adjustments *adjustments;
    int32_t page_complete;

    // screens and choke
    halftone *screens[QF_MAX_INK_CHANNELS];
    uint16_t *halftone_buffer;
    halftone_store screen_store;
    const uint16_t *stochastic_matrix;
    choke_filter choke;

    // preview
    int32_t preview_page_w;
    int32_t preview_page_h;
    int32_t preview_left;
    int32_t preview_top;
    int32_t preview_w;
    int32_t preview_h;
    uint16_t *preview_image;      // four sums a pixel
    uint8_t *preview_rows;        // one VIEW chunk of rows
    int32_t preview_lines;        // lines seen
    int32_t preview_subrow;
    int32_t preview_accumulator;
    int32_t preview_done;         // rows written
    int32_t preview_complete;
    int32_t preview_logged;
    int32_t source_w;
    int32_t source_h;
    int32_t source_stride;
    int32_t source_type;
    const uint8_t *source_pixels;
    char dump_name[QF_PATH_MAX];
    FILE *dump_file;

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
