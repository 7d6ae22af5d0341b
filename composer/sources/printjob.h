// printjob: the composer's handle on one print job: the job engine (options, printer driver,
// output) and the preview cache with its soft proof, set up from a received job or from the
// preferences store, printing the composed layout.
#ifndef QF_SOURCES_PRINTJOB_H
#define QF_SOURCES_PRINTJOB_H

#include <cstdint>
#include <mutex>
#include <string>

#include "job/qffilter_args.h"
#include "job/qffilter_class.h"
#include "sources/preview_records.h"
#include "sources/qfpreview_class.h"

class prefs_class;
struct job_settings;

class printjob {
public:
    printjob();
    // Frees whatever cleanup has not.
    ~printjob();
    printjob(const printjob &) = delete;
    printjob &operator=(const printjob &) = delete;

    // Builds engine and cache from the received job: 0 or the first failing step's code
    // (-999 for any failure of the engine's initialisation).
    int init_from_job(const qffilter_args *args);
    // Builds engine and cache for a composer started without a job: the engine's code at once
    // (-33 without configuration), else the cache's init result. No preview page size is set.
    int init_from_prefs(prefs_class *prefs);
    // The configuration selected again; the output then comes from it.
    int reinit_from_prefs();
    // Prepares and opens the output of the received job: 0 or the failing step's code.
    int print_setup_job(const qffilter_args *args, int *jobid);
    // Prepares and opens the output of a job composed without a received job.
    int print_setup_prefs(const char *jobname, int32_t copies, int *jobid);
    // Lays out and prints the composed pages, closes the output and deletes the layout XML
    // file. A failed layout or print cancels a job opened in a queue (any other output is
    // closed as failed); a failed layout keeps the XML file.
    int print_layout(const char *layout_xml, qffilter_progress_callback callback, void *user);
    // Input thread: loads the job's soft-proof profiles, re-reads the options and rebuilds the
    // soft-proof tables in the mode last recorded, for the configuration.
    int reinit_softproof(prefs_class *prefs, int32_t config_id);
    // Records the soft-proof mode, flags and request id for the next rebuild (mode 1 on; all 0
    // off); builds nothing, so any thread may call it while a rebuild runs.
    void setup_softproof(int mode, int black, int white, int32_t config_id);
    // The mode last recorded.
    int softproof_mode() const;
    // Soft-proof conversion of width x height image pixels.
    void softproof_convert(int32_t width, int32_t height, const unsigned char *src,
                           unsigned char *dst, int second);

    // ---- previews (-1, 0 or null without cache) ----
    int create_all_previews(int32_t resolution, preview_callback callback, void *user);
    int create_preview(int32_t page, int32_t tile, int32_t resolution, preview_callback callback,
                       void *user);
    preview_bitmap *get_preview(preview_page_record *record);
    void free_preview(preview_bitmap *bitmap);
    int32_t get_page_count();
    int32_t get_colour_warning();
    const preview_geometry *get_page_info();

    // ---- the job ----
    job_settings *get_job_options() { return engine_ ? job_options_ : nullptr; }
    prefs_class *get_prefs();
    // The path of the printer's status file (empty without engine), valid until the next call.
    const char *get_status_file_path();
    // Full path of the configuration's CMYK colour-space profile, in one process-wide buffer
    // (empty without engine).
    const char *get_cmyk_profile_path();
    static const char *get_error_text() { return "ERROR:\nPrint job failed"; }
    // Converts an EPS or PostScript file into a new PDF file (never one already there):
    // 0, -6 when the destination exists, or Ghostscript's result.
    static int convert_eps_to_pdf(const char *source, const char *destination);
    // Releases and deletes the cache, closes and deletes the engine.
    void cleanup();

    qffilter_class *get_engine() { return engine_; }
    qfpreview_class *get_cache() { return cache_; }
    bool composed_from_prefs() const { return from_prefs_; }

private:
    // The option string of the current settings, given to the engine when there is one
    // (true then).
    bool apply_option_string();

    qffilter_class *engine_;
    qfpreview_class *cache_;
    job_settings *job_options_;
    std::string job_path_;
    std::string status_path_;
    bool from_prefs_;
    // The received job's store and the id and custom lengths of its page size as the job
    // brought them; a print after the window chose another goes on the window's paper.
    prefs_class *job_prefs_ = nullptr;
    int32_t job_paper_id_ = 0;
    int32_t job_paper_width_ = 0;
    int32_t job_paper_height_ = 0;
    // The soft-proof request recorded by setup_softproof.
    mutable std::mutex softproof_lock_;
    int softproof_mode_ = 0, softproof_black_ = 0, softproof_white_ = 0;
    int32_t softproof_id_ = 0;
};

#endif
