// printjob: orders the calls into the job engine and the preview cache for the composer's
// print job; every step hands its code on unchanged and the first failure ends it.
#include "sources/printjob.h"

#include "support/support.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "job/job_settings.h"
#include "job/layout.h"
#include "job/pagerender_class.h"
#include "job/render_class.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/result_codes.h"
#include "system/os_class.h"

namespace {

// Runs one print job through an engine, which holds the settings and the output, and a preview
// cache, which renders and soft-proofs pages. One of the two init calls creates both; previews can
// then be asked for, while a print takes a setup call, which opens the printer, and then
// print_layout, which prints and closes it. from_prefs_ decides whether the output comes from the
// job's arguments or from the configuration. Before an init both pointers are null, and a print or
// preview call answers QF_ABORTED or null.
const char *text_or_empty(const char *t) { return t ? t : ""; }

} // namespace

printjob::printjob()
    : engine_(nullptr), cache_(nullptr), job_options_(nullptr), from_prefs_(false)
{
}

printjob::~printjob() { cleanup(); }

// Sets up engine and cache for a job that arrives with arguments. Input file, identity, output,
// PPD and options must reach the engine before before_init_job. After a failure both objects stay
// until the next init or the destructor frees them, but job_options_ stays null, so print_layout
// refuses to run.
int printjob::init_from_job(const qffilter_args *args)
{
    cleanup();
    from_prefs_ = false;
    engine_ = new qffilter_class();
    cache_ = new qfpreview_class();
    job_path_ = text_or_empty(args->psfile);
    engine_->set_input_file(job_path_.c_str());
    engine_->set_job_identity(args->jobid, text_or_empty(args->jobname),
                              text_or_empty(args->user), text_or_empty(args->printer),
                              text_or_empty(args->queue), args->copies);
    engine_->set_output(args->output_mode, args->outprinter, args->output_file, args->outsocket);
    cache_->set_document_path(job_path_.c_str());
    if (args->ppdfile && args->ppdfile[0])
        engine_->set_ppd_file(args->ppdfile);
    if (args->options && args->options[0])
        engine_->set_options(args->options);

    int r = engine_->before_init_job();
    // Whatever code try_init_job fails with, the caller sees QF_FAILED.
    if (r == QF_OK)
        r = engine_->try_init_job() == QF_OK ? QF_OK : QF_FAILED;
    if (r == QF_OK)
        r = cache_->init();
    if (r == QF_OK)
        r = cache_->init_softproof(engine_->get_previewtable());
    if (r != QF_OK)
        return r;
    job_options_ = engine_->get_job_settings();
    if (job_options_)
        cache_->set_page_size((int32_t)job_options_->page_width,
                              (int32_t)job_options_->page_height);
    return QF_OK;
}

// Sets up a job without a document: the engine starts from the preferences, and the cache gets
// neither a path nor a page size. job_options_ is filled only once the cache is initialised.
int printjob::init_from_prefs(prefs_class *prefs)
{
    cleanup();
    from_prefs_ = false;
    engine_ = new qffilter_class();
    cache_ = new qfpreview_class();
    int r = engine_->init_new_job(prefs);
    if (r != QF_OK)
        return r;
    r = cache_->init();
    if (r == QF_OK) {
        cache_->init_softproof(engine_->get_previewtable());
        job_options_ = engine_->get_job_settings();
    }
    return r;
}

int printjob::reinit_from_prefs()
{
    if (!engine_)
        return QF_ABORTED;
    int r = engine_->reinit_job_for_config();
    if (r != QF_OK)
        return r;
    // Set only after the engine accepted the change. From here print_setup_job takes its output
    // from the configuration and leaves the paper comparison out, and get_prefs no longer records
    // the job's paper.
    from_prefs_ = true;
    job_options_ = engine_->get_job_settings();
    return engine_->set_output_from_config();
}

// Hands the engine its own option string, if there is one. False means that it was empty and
// nothing was set, which print_setup_job takes as its cue to look at the paper.
bool printjob::apply_option_string()
{
    std::string options = engine_->build_option_string();
    if (!options.empty())
        engine_->set_additional_options(options.c_str());
    return !options.empty();
}

// Prepares output and options, restarts the job with them and opens the printer; print_layout must
// follow to print and close it. The options have to be set before reinit_job.
int printjob::print_setup_job(const qffilter_args *args, int *jobid)
{
    if (!engine_)
        return QF_ABORTED;
    int r;
    if (from_prefs_) {
        if ((r = engine_->set_output_from_config()) != QF_OK)
            return r;
    } else {
        engine_->set_output(args->output_mode, args->outprinter, args->output_file,
                            args->outsocket);
    }
    // apply_option_string stands first because it must run in every case. job_prefs_ is set only
    // by get_prefs, so without an earlier call to it there is no paper to compare.
    if (!apply_option_string() && !from_prefs_ && job_prefs_) {
        // The job keeps its own options; only a paper chosen in the window (a listed one or
        // a custom size typed there) replaces its page size, so the sheets print on the
        // paper they show.
        const int32_t id = job_prefs_->get_item_id(QFI_PAGESIZE);
        // Width and height count only for id 0, the custom size: a custom width going from 5000 to
        // 6000 is a change, while a listed paper is told by its id alone.
        const bool changed = id != job_paper_id_ ||
                             (id == 0 && (job_prefs_->get_item_value(QFI_PAGEWIDTH) != job_paper_width_ ||
                                          job_prefs_->get_item_value(QFI_PAGEHEIGHT) != job_paper_height_));
        const std::string paper =
            changed ? engine_->build_page_size_option(job_prefs_) : std::string();
        engine_->set_additional_options(paper.c_str());
    }
    if ((r = engine_->reinit_job()) != QF_OK)
        return r;
    job_options_ = engine_->get_job_settings();
    // The output goes where the job record or the configuration says, also for the TIFF
    // file printer: its file output is the job's own.
    return engine_->open_printer(jobid);
}

// The counterpart of print_setup_job for a job made from preferences: it has job id 0, no printer
// or queue name, and the current user as owner. It restarts only through reinit_job_options.
int printjob::print_setup_prefs(const char *jobname, int32_t copies, int *jobid)
{
    if (!engine_)
        return QF_ABORTED;
    engine_->set_job_identity(0, text_or_empty(jobname), text_or_empty(g_os->get_user_name()), "",
                              "", copies);
    int r = engine_->set_output_from_config();
    if (r != QF_OK)
        return r;
    apply_option_string();
    if ((r = engine_->reinit_job_options()) != QF_OK)
        return r;
    job_options_ = engine_->get_job_settings();
    return engine_->open_printer(jobid);
}

// Lays the pages out on the composer, then lets the engine print from it. The printer must already
// be open, as each path past the first check ends by closing or cancelling it. The answer may be
// QF_NO_MORE_PAGES, which callers must take as success like QF_OK.
int printjob::print_layout(const char *layout_xml, qffilter_progress_callback callback,
                           void *user)
{
    if (!engine_ || !job_options_)
        return QF_ABORTED;
    layout *pages = new layout();
    pagerender_class *composer = new pagerender_class();
    const int format = qffilter_render_format(job_options_->color_model, job_options_->color_bits);
    composer->set_mode(1, 0);
    int r = pages->xml_page_layout(job_options_, composer, format, job_path_.c_str(), layout_xml);
    if (r != QF_OK) {
        // Nothing is printed: a job opened in a queue is cancelled, any other output closed
        // as a failed job (a partial file is removed); the layout XML stays for inspection.
        g_os->printerror("printjob::print_layout: xml_page_layout failed (%d)", r);
        engine_->cancel_printer();
        delete composer;
        delete pages;
        return r;
    }
    composer->set_rgb_input_profile("srgb.icc");
    composer->set_cmyk_input_profile(job_options_->cmyk_space_profile);
    composer->set_rgb_output_profile(job_options_->rgb_profile);
    composer->set_cmyk_output_profile(job_options_->cmyk_profile);
    composer->set_color_management(job_options_->intent);
    r = engine_->print_job(composer, callback, user);
    const bool complete = r == QF_OK || r == QF_NO_MORE_PAGES;
    // The end of the pages is a complete print: its output is kept. A failed or aborted print
    // leaves no half-made job in a queue.
    const int closed = complete ? engine_->close_printer(QF_OK) : engine_->cancel_printer();
    // A print whose output could not be completed is no success.
    if (complete && closed != QF_OK)
        r = closed;
    // The layout file is used up by any print that got past the layout step, complete or not, so a
    // caller who needs it again must write it anew.
    g_os->delete_file(layout_xml);
    delete composer;
    delete pages;
    return r;
}

// Rebuilds the soft-proof from the values left by setup_softproof. The cache's profile tables come
// first, then the engine restarts with the current options, and last the cache takes the preview
// table of the restarted job.
int printjob::reinit_softproof(prefs_class *prefs, int32_t config_id)
{
    (void)prefs;
    g_os->printlog("printjob::reinit_softproof: called");
    if (!engine_)
        return QF_ABORTED;
    int mode, black, white;
    {
        // The three values are copied as one set and the lock is let go at once, so that other
        // threads need not wait for the slow table building.
        std::lock_guard<std::mutex> hold(softproof_lock_);
        mode = softproof_mode_;
        black = softproof_black_;
        white = softproof_white_;
    }
    if (cache_) {
        char name[QF_PATH_MAX];
        name[0] = 0;
        // Without a CMYK input profile the cache is given an empty name. The buffer is emptied
        // again afterwards, so that this name cannot pass for the RGB one.
        cache_->build_cmyk_rgb_tables(engine_->get_cmyk_input_profile(name) == QF_OK ? name : "");
        name[0] = 0;
        if (engine_->get_rgb_input_profile(name) == QF_OK && name[0])
            cache_->set_printjob_rgb_profile(name);
        cache_->build_softproof_tables(mode, black, white, config_id);
    }
    apply_option_string();
    int r = engine_->reinit_job();
    if (r == QF_OK && cache_) {
        job_options_ = engine_->get_job_settings();
        cache_->reinit_softproof_tables(engine_->get_previewtable(), config_id);
    }
    return r;
}

// Only stores the values; mode, black and white take effect at the next reinit_softproof. One lock
// covers them all, so a reader cannot see half of a change.
void printjob::setup_softproof(int mode, int black, int white, int32_t config_id)
{
    std::lock_guard<std::mutex> hold(softproof_lock_);
    softproof_mode_ = mode;
    softproof_black_ = black;
    softproof_white_ = white;
    softproof_id_ = config_id;
}

int printjob::softproof_mode() const
{
    std::lock_guard<std::mutex> hold(softproof_lock_);
    return softproof_mode_;
}

void printjob::softproof_convert(int32_t width, int32_t height, const unsigned char *src,
                                 unsigned char *dst, int second)
{
    // The cast comes before the product, which could overflow 32 bits: 50000 x 50000 is
    // 2500000000, above the limit of 2147483647.
    if (cache_)
        cache_->softproof_convert_buffer(src, dst, (int64_t)width * height, second);
}

int printjob::create_all_previews(int32_t resolution, preview_callback callback, void *user)
{
    return cache_ ? cache_->create_all_previews(resolution, callback, user) : QF_ABORTED;
}

int printjob::create_preview(int32_t page, int32_t tile, int32_t resolution,
                             preview_callback callback, void *user)
{
    return cache_ ? cache_->create_preview(page, tile, resolution, callback, user) : QF_ABORTED;
}

preview_bitmap *printjob::get_preview(preview_page_record *record)
{
    if (!cache_)
        return nullptr;
    // The engine updates its preview table flags before the cache reads the page back for display.
    if (engine_)
        engine_->set_previewtable_flags();
    return cache_->preview_from_page_record(record);
}

void printjob::free_preview(preview_bitmap *bitmap)
{
    // Bitmaps must come back before a cleanup or a new init, since without a cache nothing is
    // freed here.
    if (cache_)
        cache_->free_preview(bitmap);
}

// Without a cache the answer is a result code and not a number of pages.
int32_t printjob::get_page_count() { return cache_ ? cache_->get_page_count() : QF_ABORTED; }

int32_t printjob::get_colour_warning() { return cache_ ? cache_->get_colour_warning() : 0; }

// The geometry belongs to the cache, so the pointer must not be kept beyond a cleanup or a new
// init.
const preview_geometry *printjob::get_page_info()
{
    return cache_ ? &cache_->get_geometry() : nullptr;
}

prefs_class *printjob::get_prefs()
{
    prefs_class *prefs = engine_ ? engine_->get_prefs_class() : nullptr;
    // The paper is recorded once per preferences object. Later calls leave it alone, so that
    // print_setup_job compares the window's choice with the job's own paper; the first call must
    // therefore come before the window changes anything.
    if (prefs && prefs != job_prefs_ && !from_prefs_) {
        job_prefs_ = prefs;
        job_paper_id_ = prefs->get_item_id(QFI_PAGESIZE);
        job_paper_width_ = prefs->get_item_value(QFI_PAGEWIDTH);
        job_paper_height_ = prefs->get_item_value(QFI_PAGEHEIGHT);
    }
    return prefs;
}


const char *printjob::get_status_file_path()
{
    // The engine hands out a copy of its own; the print job keeps the text and frees the copy.
    char *path = engine_ ? engine_->get_status_file_path() : nullptr;
    // An absent path gives an empty string, not null. The text returned lasts until the next call
    // assigns it again.
    status_path_ = path ? path : "";
    if (path)
        g_support->memfree(path);
    return status_path_.c_str();
}

const char *printjob::get_cmyk_profile_path()
{
    // One buffer serves all calls and all print jobs, so the next call overwrites the path
    // returned; copy it to keep it. It is empty when the job has no profile.
    static char path[QF_PATH_MAX];
    path[0] = 0;
    char name[QF_PATH_MAX];
    if (engine_ && engine_->get_cmyk_space_profile(name) == QF_OK && name[0])
        g_os->get_profile_path(path, name);
    return path;
}

int printjob::convert_eps_to_pdf(const char *source, const char *destination)
{
    // The PDF goes into a file of our own, never through a name someone placed there.
    int fd = open(destination, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    // errno is read before another call can change it; QF_EXISTS tells the caller that the name is
    // taken and another may work.
    if (fd < 0)
        return errno == EEXIST ? QF_EXISTS : QF_OPEN_FAILED;
    close(fd);
    render_class *renderer = new render_class();
    int r = renderer->convert_eps_to_pdf(source, destination);
    delete renderer;
    // Removes the file created above, so that a failed conversion leaves neither an empty nor a
    // partial PDF and the name is free again.
    if (r != QF_OK)
        g_os->delete_file(destination);
    return r;
}

// Frees the cache, which was given the engine's preview table, before the engine. The pointers are
// reset so that a second call does nothing, and the settings and preferences obtained from the
// engine are forgotten with it. With job_prefs_ null, the next get_prefs records the new job's
// paper even if its preferences lie at the same address.
void printjob::cleanup()
{
    if (cache_) {
        cache_->release();
        delete cache_;
        cache_ = nullptr;
    }
    if (engine_) {
        engine_->close_job();
        delete engine_;
        engine_ = nullptr;
    }
    job_options_ = nullptr;
    job_prefs_ = nullptr;
}
