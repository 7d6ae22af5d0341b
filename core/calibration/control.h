// control: the printer utility of the composer. One flat list of utility pages for the selected
// printer configuration (test pages, the printer's commands, charts), each produced on request.
#ifndef QF_CALIBRATION_CONTROL_H
#define QF_CALIBRATION_CONTROL_H

#include <cstdint>
#include <cstdio>

#include "pipeline/job_records.h"
#include "system/os_class.h"

class prefs_class;
class pdrive_class;
class cgats;

// Control types of the printer commands (the Type keyword of a description's Control section),
// of the test pages and of the charts.
enum control_type {
    CONTROL_INK = 1,
    CONTROL_NOZZLECHECK = 2,
    CONTROL_CLEAN = 3,
    CONTROL_ROLLERCLEAN = 4,
    CONTROL_TESTPAGE = 5,
    CONTROL_ALIGN = 6,
    CONTROL_SETTINGS = 7,
    CONTROL_ABORT = 8,
    CONTROL_CHECK = 10,
    CONTROL_CHANGEHEAD = 11,
    CONTROL_CHANGEINK = 12,
    CONTROL_AUTOLINEARIZE = 105,
    CONTROL_COLORMEASURE = 107
};

// Result kinds of a utility request.
enum utility_result_kind {
    UTILITY_PAGE_PRINTED = 3,
    UTILITY_MEASUREMENT_EVALUATED = 10,
    UTILITY_MEASUREMENT_FAILED = 11
};

// Measurement modes of a utility request.
enum utility_mode { UTILITY_PRINT_AND_SCAN = 0, UTILITY_PRINT_ONLY = 1, UTILITY_SCAN_ONLY = 2 };

#define CONTROL_ENTRY_PARAMS 32

// One utility page.
struct control_entry {
    int32_t code;                          // Control<n> number; -1 for test pages and charts
    int32_t type;                          // control_type, or 100..111 for the charts
    const char *name;                      // display name
    int32_t params[CONTROL_ENTRY_PARAMS];  // params[0]: printer number of the measurement
    int32_t pages;
    int32_t bidi;                          // non-zero: straight to the printer's device
};

// What a caller asks of printer_control and gets back; the caller fills it with zero bytes
// before setting its fields.
struct utility_request {
    int32_t type;                 // page type asked for; the command's code once one runs
    int32_t stage;                // 1 when the page or measurement was produced
    int32_t result_kind;          // utility_result_kind
    char progress_path[QF_PATH_MAX];
    char output_path[QF_PATH_MAX];
    int32_t mode;                 // utility_mode
    int32_t evaluation;           // non-zero: evaluation chart and accuracy report
    char id_string[256];
    control_record command;       // values the printer command reads and fills
};

// The five texts of get_printer_info.
struct control_printer_info {
    const char *name;
    const char *model;
    const char *queue;
    const char *port;
    const char *connection;
};

// Logs an argument vector as one line, after a leading line when lead is given.
void control_log_arguments(const char *lead, const char *const *argv);
// Opens the progress pipe (a FIFO its reader holds open; never created, never through a link)
// for a child's standard error: the descriptor (the caller closes it),
// -1 to keep this process's standard error ("/dev/fd/2"), -2 when it cannot be opened.
int control_open_progress(const char *path);

// Writes the accuracy report of an open measurement to a path: 0 or a failure code.
typedef int (*evaluation_report_writer)(cgats *reader, const char *path, prefs_class *prefs);

class control {
public:
    // Charts of the page list.
    static const int chart_table_size = 10;
    // Time a measurement program or the chart tool has to open its pipes, in milliseconds.
    static const int default_open_timeout_ms = 30000;

    control();
    ~control() {}
    control(const control &) = delete;
    control &operator=(const control &) = delete;

    // Keeps the store and creates the print driver object: 0, or -4 (logged) without either.
    int open(prefs_class *store);
    // Frees the print driver object; 0.
    int close();
    // Selects configuration n and checks its port; the result of the selection.
    int select_config(int n);
    // 0; port_open_flag tells whether the configured local or URI device opened.
    int check_port();
    int get_num_configs();
    int get_default_config();
    void get_printer_info(control_printer_info *info);
    // Test pages, the printer's commands and the charts.
    int get_page_count();
    // Page n, or nullptr at and beyond the count. One buffer for the whole process, overwritten
    // by the next call.
    const control_entry *get_page_entry(int n);
    // Produces page n: 0, or the failure code (the request's result fields tell the rest).
    int printer_control(unsigned n, utility_request *request);

    // ---- status page ----
    // Writes the status page of the selected configuration to the stream; 0.
    int write_status_page(FILE *stream);
    void set_text_position(int x, int y);
    // One text line at the text position, as a PostScript string; the position moves down.
    void show_text(const char *text);

    // ---- settings ----
    // Program name of the chart tool (found through PATH).
    void set_chart_tool(const char *name);
    const char *get_chart_tool() const { return chart_tool_; }
    // How long the measurement waits for its programs to open their pipes.
    void set_open_timeout_ms(int ms) { open_timeout_ms_ = ms; }
    int get_open_timeout_ms() const { return open_timeout_ms_; }
    // The accuracy report's writer (cgats::write_evaluation_report unless set; nullptr: evaluations
    // fail with -999).
    void set_evaluation_writer(evaluation_report_writer writer) { evaluation_writer_ = writer; }

    prefs_class *get_prefs() const { return prefs; }

    prefs_class *prefs;
    pdrive_class *driver;
    FILE *status_file;
    int32_t text_x, text_y;
    int32_t test_page_count;
    int32_t chart_count;
    int32_t port_open_flag;

private:
    // Runs the chart tool into the output file: 0, -1, -5 or -999.
    int run_chart_tool(const char *chart, const char *output, const char *progress_path);
    // Runs the printer command of the entry into the output stream.
    int run_printer_command(const control_entry &entry, FILE *out, utility_request *request);
    // Evaluates the measurement file of a measurement request.
    int evaluate_measurement(const char *path, utility_request *request);

    char chart_tool_[QF_PATH_MAX];
    int open_timeout_ms_;
    evaluation_report_writer evaluation_writer_;
};

#endif
