// qffilter_class: the job engine of the print path. One object carries one print job from its
// arguments through its options, output target, ink statistics and page geometry.
#ifndef QF_JOB_QFFILTER_CLASS_H
#define QF_JOB_QFFILTER_CLASS_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "driverdata/printer_description.h"
#include "job/job_color_options.h"
#include "job/job_settings.h"
#include "job/qffilter_args.h"
#include "pipeline/colour_records.h"
#include "pipeline/job_records.h"
#include "support/result_codes.h"

class ini_class;
class pagerender_class;
class pdrive_class;
class prefs_class;
class qffile_class;
class replace_file_class;


// Progress of a printing job: the page (counted from 0 over all copy passes), the percent of
// the page's lines done, the bytes sent so far and the caller's context. A negative answer
// aborts the job.
typedef int (*qffilter_progress_callback)(int page, int percent, uint64_t bytes, void *context);

// Framed messages of the renderer output protocol.
namespace filter {
// Sends the 8-byte header (tag, big-endian length) and the payload, going on after short
// sends and interrupted calls: 0, or -9 when the peer does not take every byte.
int write_pipe_command(int socket_fd, const char *tag, const void *payload, uint32_t length);
}

// Output callbacks of the pipeline: data, length, context; 0 on success.
int qffilter_null_output(const void *data, int length, void *context);
int qffilter_write_file(const void *data, int length, void *context);
// The same into the new version of an output file (context: its replace_file_class).
int qffilter_write_new_file(const void *data, int length, void *context);
int qffilter_write_socket(const void *data, int length, void *context);
int qffilter_write_queue(const void *data, int length, void *context);

class qffilter_class {
public:
    // Line buffer of the PPD and job file readers: longer lines are cut, their rest dropped.
    static const int option_line_max = 256;
    // Largest page length an option may give, in 1/1000 inch.
    static const int32_t max_page_length = 10000000;

    qffilter_class();
    // Frees only the engine's texts; free_job must come first.
    ~qffilter_class();

    // ---- job identity, input and options ----
    void set_ppd_file(const char *path);
    // Also marks that a job file was given.
    void set_input_file(const char *path);
    void set_options(const char *options);
    void set_additional_options(const char *options);
    // Clears collate, orientation and the Acrobat and negative flags and derives the internal
    // queue name "qf<n>" from the queue text.
    void set_job_identity(int32_t jobid, const char *jobname, const char *user,
                          const char *printer, const char *queue, int32_t copies);
    // The driver name the options fall back from (empty: the "PrinterDriver" option).
    void set_driver(const char *driver);
    // Uses a preferences store of the composer's window (never deleted by the engine).
    void set_window_prefs(prefs_class *prefs);
    int before_init_job() { return 0; }

    // ---- initialisation and printing ----
    // Builds the option store and the job objects, fills the records from the options and
    // runs one preview pass of the printer driver (nothing reaches the output) to learn the
    // job settings: 0 or the failing step's result.
    int init_job();
    // init_job with every failure reduced to -999.
    int try_init_job();
    // The composer's entry for a configuration chosen in its window: the window's store (not
    // owned), its configuration selected again, its driver, init_job: 0, -33 when the store
    // holds no configuration, -999 for any other failure.
    int init_new_job(prefs_class *window_prefs);
    // Selects the current configuration again (unless it is a foreign queue), keeping the
    // page size chosen in the window.
    void select_config();
    // After a settings change in the window: the options again and one preview pass of the
    // printer driver for the job settings: 0 or the failing step's result.
    int reinit_job();
    // init_job again for the current configuration (-999 on failure); the same after
    // selecting the configuration again, with its printer name.
    int reinit_job_options();
    int reinit_job_for_config();
    // Prints the composer's pages into the open output (open_printer first), with copy
    // passes, collation, progress and abort: 0 (or -21, the end of the pages) on success,
    // -1 when the callback aborted, else the first failure.
    int print_job(pagerender_class *composer, qffilter_progress_callback progress,
                  void *context);
    // Creates and opens the page loop for the job's printer, into the discarding output in
    // preview mode, else into the job's output: 0 or the failing step's result.
    int open_printer_driver(int preview);
    // Ends the document, releases the printer and frees the page loop: 0, or the first
    // failure (the output's final flush included). Nothing to close is 0.
    int close_printer_driver();
    // Fills the job settings from the page loop's first page (after its begin_page).
    void fill_job_settings();
    // Names the job's information stream after the info job number, hands the job's texts to
    // the page loop and opens the stream there: 0.
    int set_info_paths(const char *user, const char *printer, const char *jobname,
                       int32_t info_job);
    // The page loop while the printer driver is open, else nullptr.
    pdrive_class *get_pdrive() { return pdrive_; }

    // ---- the option store (job options) ----
    // Builds the option store from the PPD file, the job file and the option strings: 0, -4.
    int build_option_store();
    // Reads the PPD file's defaults into "PPD": 0, or -5 when it does not open.
    int parse_ppd_file(ini_class *store);
    // Reads the job file's option comments into "PS": 0 (also without a file).
    int parse_data(ini_class *store);
    // Rebuilds "CMD" from the option string and the additional option string: 0.
    int split_job_options(ini_class *store);
    // Adds one option "name value" of a PPD or job-file line to the current section: 0, -999.
    int parse_option(const char *line, ini_class *store);
    // The value of an option by precedence (PPD, then job file, then option string; within a
    // section the "morv" form and the second name win), or nullptr.
    const char *get_option(const char *name, ini_class *store, const char *name2 = nullptr);
    // The value read as a decimal number without overflow, else the default.
    int32_t get_option_int(const char *name, ini_class *store, int32_t def,
                           const char *name2 = nullptr);
    // A custom page size text ("210x297mm", "8.5x11in", "612x792"): 0 with width and height in
    // 1/1000 inch, 1 when it does not read or gives a size outside 1..10^7.
    static int parse_custom_pagesize(const char *text, int32_t *width, int32_t *height);
    // Fills the job's records from the options: 0 or the failing step's result.
    int initialize_job_options(ini_class *store);
    // Fills the colour adjustments from the job colour options.
    void build_color_adjustments();

    // ---- job objects ----
    // Creates the driver data reader, description, document, page, colour adjustment and
    // colour option records: 0, -4.
    int alloc_job_options();
    // Deletes the job objects.
    void free_job_objects();
    // Deletes the option store, the job objects and an owned preferences store.
    void free_job();
    void close_job() { free_job(); }

    // ---- output ----
    void set_output(int mode, const char *queue, const char *file, int socket_fd);
    // Output into the configuration's redirect queue or its own queue: 0, -999 without store.
    int set_output_from_config();
    // Opens the output target: 0, -5 file or queue not opened, -12 no print server, -9 the
    // socket took no announcement and no fallback applies.
    int open_printer(int *jobid);
    // Closes the output target: 0, or -9 when the flush, the close, the end message or the
    // print server's acceptance failed. With a failed job_result (below 0) in file mode the
    // partial file is removed.
    int close_printer(int job_result = 0);
    // Ends the output of a job that must not print: a job opened in a queue is cancelled
    // there, any other output is closed as a failed job. 0, or -9 when the print server did
    // not cancel the job.
    int cancel_printer();
    // The output callback and its context for the printer driver (preview: discard all).
    void get_output_callback(int preview, int (**callback)(const void *, int, void *),
                             void **context);

    // ---- ink statistics, information stream and status file paths ----
    // Updates the printer's (flag 0) or the user's (flag 1) ink statistics with one page:
    // 0, or 1 for an unrecognised file or a refused name.
    int update_ink(int flag, const ink_page_usage *usage);
    // The information stream path of the job into buf (260 bytes): 0, or -5 for a refused
    // user name.
    int build_info_path(const char *user, int32_t info_job, char *buf);
    // Deletes old information streams of the user's directory: 0, 1 (no directory).
    int cleanup_metafiles(const char *user, const char *printer, int32_t info_job);
    // "<var>/tintwell/<printer>.sta" as a new text the caller frees, or nullptr when the
    // printer name is refused.
    char *get_status_file_path();
    // The name of the ink statistics file of the given flag into buf: 0, -5 refused name.
    int ink_file_path(int flag, char *buf);

    // ---- preflight ----
    // Chooses colour mode, render format and profiles of the page composer for the job's
    // paper, screen printing and documents: 0.
    int preflight(pagerender_class *composer);

    // ---- page geometry ----
    // Adjusts the job settings' layout area to the page size type: 0, -999 without entry.
    int setup_custom_page();

    // ---- preview table ----
    // Copies the pipeline's exported colour table into the engine's preview table (made at
    // the first copy, kept until free_job) and sets its flags: 0, -4, -999 for a table larger
    // than the first one.
    int copy_previewtable(const color_table_export *table);
    // The preview's grey, grey-photo and negative flags from the colour mode, cartridge and
    // screen printing (the preferences store's items when there is one, else the page record).
    void set_previewtable_flags();
    // The engine's preview table, nullptr before the first copy.
    const color_table_export *get_previewtable() const { return previewtable_; }

    // ---- preferences store and profile queries ----
    // The preferences store for the job's printer with the job's options applied (the
    // window's store when there is one), or nullptr; the engine owns a store it made.
    prefs_class *get_prefs_class();
    // The composer's option string from the window's store: its configuration's "name=value"
    // print options, then the colour spaces, intent, collation and custom page size; the
    // empty text without a window store.
    std::string build_option_string();
    // The listed page size the given store holds as option words for a received job:
    // "PageSize=Custom" with its id and "CustomPageSize=none"; for the custom size (id 0)
    // "CustomPageSize=" with its width and height when its entry holds them; else the empty
    // text, also for a size the printer does not list.
    std::string build_page_size_option(prefs_class *prefs);
    // Profile file names of the configuration's colour spaces into a 260-byte buffer: the
    // result of the driver data reader; for the CMYK input profile outside the CMYK modes the
    // colour mode with its bit 1 cleared; -999 without a store.
    int get_rgb_input_profile(char *buf);
    int get_cmyk_input_profile(char *buf);
    int get_cmyk_space_profile(char *buf);
    // The job settings, first refreshed from the window's configuration when there is one.
    job_settings *get_job_settings();

    // ---- accessors ----
    // The job settings record as the engine holds it (no refresh from the window's store).
    job_settings *get_settings_record() { return &settings_; }
    docinfo *get_docinfo() { return doc_; }
    pageinfo *get_pageinfo() { return page_; }
    color_adjustments *get_color_adjustments() { return adjust_; }
    job_color_options *get_color_options() { return colour_; }
    printer_description *get_description() { return descr_; }
    ini_class *get_option_store() { return store_; }
    int get_output_mode() const { return output_mode_; }
    int32_t get_info_job_number() const { return info_job_; }
    int32_t get_copies() const { return copies_; }
    int32_t get_collate() const { return collate_; }
    int32_t get_orientation() const { return orientation_; }
    int get_acrobat() const { return acrobat_; }
    int get_negative() const { return negative_; }
    const char *get_internal_queue() const { return internal_queue_.c_str(); }
    void set_page_count(int32_t n) { page_count_ = n; }
    int32_t get_page_count() const { return page_count_; }
    // Option values of the last initialisation that the job does not take as given, one
    // line each ("... ignored", "... printed at ..."), for the print entry to tell.
    const std::string &get_notices() const { return notices_; }

private:
    // The queue text and the internal queue name derived from it.
    void set_queue_text(const char *queue);
    // Rebuilds a section (deleted when present, added anew); 0 or -4.
    int rebuild_section(ini_class *store, const char *name);
    // Reads one line of at most option_line_max - 1 characters, dropping the rest of a longer
    // line; false at the end of the stream.
    static bool read_line(FILE *f, char *buf);
    // The driver name, refused when it cannot name a file.
    int choose_driver(ini_class *store, char *driver);
    // Option steps of initialize_job_options.
    void option_cartridge(ini_class *store);
    void option_paper(ini_class *store);
    // The page size options; QF_FAILED for a named size the printer does not list.
    int option_pagesize(ini_class *store);
    void option_resolution(ini_class *store);
    void option_screens(ini_class *store);
    void option_values(ini_class *store);
    int check_option_ranges();
    // Logs a notice and keeps it for get_notices.
    void add_notice(const char *text);
    int open_output_file();
    // One preview pass of the printer driver for the job settings and the preview table;
    // window_mode is the window's colour mode on a re-initialisation (-1 for none): a CMYK
    // mode previews through an RGB grid and marks the table as a CMYK job. 0 or the failing
    // step's result, logged for caller.
    int preview_pass(const char *caller, int window_mode);
    // The output callback of the page loop: hands each block to the chosen engine callback.
    static int port_output(const void *data, uint32_t length, void *engine, int timeout_ms);
    void free_previewtable();
    // Writes ink statistics into a new or existing settings file.
    int write_ink_file(const char *path, const ink_page_usage *usage);

    // job identity
    int32_t jobid_;
    std::string jobname_;
    std::string user_;
    std::string printer_;
    std::string queue_;
    std::string internal_queue_;
    int32_t copies_;
    int32_t collate_;
    // "natural-scaling": images at this percentage of the size their resolution gives, 0 for
    // images fitted to the page.
    int32_t natural_scaling_ = 0;
    int32_t orientation_;
    int acrobat_;
    int negative_;
    int32_t page_count_;

    // input
    std::string psfile_;
    int has_psfile_;
    std::string ppdfile_;
    std::string options_;
    std::string additional_options_;
    std::string driver_;
    std::string notices_;
    // The Resolution option's value as the job gave it.
    std::string resolution_asked_;

    // output
    int output_mode_;
    std::string output_file_;
    std::string output_queue_;
    int socket_;
    FILE *out_stream_;
    replace_file_class *out_file_;     // the new output file, renamed over the old at success
    int queue_job_;
    int socket_open_;                  // BRAW went out: the close sends ERAW
    int32_t info_job_;

    // job objects
    qffile_class *reader_;
    printer_description *descr_;
    docinfo *doc_;
    pageinfo *page_;
    color_adjustments *adjust_;
    job_color_options *colour_;
    prefs_class *prefs_;
    int prefs_from_window_;
    pdrive_class *pdrive_;
    int (*output_callback_)(const void *, int, void *);
    void *output_context_;
    ini_class *store_;

    job_settings settings_;

    // the preview table and its capacity (values in each of its three tables)
    color_table_export *previewtable_;
    int32_t previewtable_capacity_;
};

#endif
