// The job engine's initialisation: one preview pass of the printer driver to learn the page
// set-up, the page loop opened for preview or printing, and the job settings it yields.
#include "job/qffilter_class.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "driverdata/qffile_class.h"
#include "pipeline/pdrive_class.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "settings/ini_class.h"
#include "support/version_text.h"
#include "support/support.h"
#include "system/os_class.h"

// Prepares a job by running the printer driver once without real output and recording the page
// set-up it arrives at. The init and reinit entry points refresh the driver name or configuration,
// rebuild the options and end in preview_pass, which opens the driver, begins a page, fills the
// job settings and closes everything again. open_printer_driver serves printing as well and hands
// the job's records to the driver. The driver object is shared state: one is open at a time, and
// the settings must be copied out before it is closed.
int qffilter_class::init_job()
{
    close_printer_driver();
    free_job_objects();
    int r = build_option_store();
    if (r != QF_OK)
        return r;
    r = alloc_job_options();
    if (r != QF_OK) {
        g_os->printlog("qffilter::init_job: alloc_job_options() failed");
        return r;
    }
    r = initialize_job_options(store_);
    if (r != QF_OK) {
        g_os->printlog("qffilter::init_job: initialize_job_options() failed");
        return r;
    }
    return preview_pass("qffilter::init_job", -1);
}

// Logs "<caller>: <what>".
static void log_step_failure(const char *caller, const char *what)
{
    char line[160];
    // Text beyond 159 characters is cut and the line stays terminated.
    std::snprintf(line, sizeof(line), "%s: %s", caller, what);
    g_os->printlog_text(line);
}

int qffilter_class::preview_pass(const char *caller, int window_mode)
{
    int r = open_printer_driver(1);
    if (r != QF_OK) {
        log_step_failure(caller, "pdrive->open_printer_driver() failed");
        close_printer_driver();
        return r;
    }
    const bool cmyk_window = window_mode == 4 || window_mode == 6;
    // open_printer_driver has already set the CMYK input from the page and screen settings, so
    // this override has to come after it.
    if (cmyk_window)
        pdrive_->set_cmyk_input(0);
    r = pdrive_->begin_page();
    if (r != QF_OK) {
        log_step_failure(caller, "pdrive->begin_page() failed");
        close_printer_driver();
        return r;
    }
    // The settings are read from the driver's own records, so this must run between begin_page and
    // the close below.
    fill_job_settings();
    color_table_export *table = pdrive_->get_color_table();
    // init_job passes -1, which leaves both fields of the table as the driver set them; a reinit
    // passes a colour mode and gets them adapted.
    if (table && window_mode >= 0) {
        // The window previews a CMYK job through an RGB grid.
        if (cmyk_window)
            table->cmyk_input = 0;
        table->cmyk_job = cmyk_window ? 1 : 0;
    }
    // A failed copy becomes the result of the pass, but the page and the driver are still closed
    // before it is returned.
    r = copy_previewtable(table);
    if (r != QF_OK)
        g_os->printlog("copy_previewtable() failed");
    pdrive_->end_page();
    // The preview pass wrote into the discarding output: its close result says nothing.
    close_printer_driver();
    return r;
}

int qffilter_class::try_init_job()
{
    // The detailed code of init_job is folded into QF_FAILED; the same holds for the other entry
    // points that end this way.
    return init_job() == QF_OK ? QF_OK : QF_FAILED;
}

int qffilter_class::init_new_job(prefs_class *window_prefs)
{
    g_os->set_log_enabled(1);
    g_os->set_error_enabled(1);
    g_os->printlog_text(qf_version_text());
    g_os->printlog("init_new_job called");
    set_window_prefs(window_prefs);
    // Without any configuration there is no driver name to take, so the job stops before init_job
    // frees the objects of the previous one.
    if (!prefs_ || prefs_->get_num_configs() <= 0)
        return QF_NO_CONFIG;
    select_config();
    set_driver(prefs_->get_item_name(QFI_DRIVER, 0));
    return init_job() == QF_OK ? QF_OK : QF_FAILED;
}

void qffilter_class::select_config()
{
    // A nonzero QFI_FOREIGN leaves the configuration as it stands, without reading it again.
    if (!prefs_ || prefs_->get_item_value(QFI_FOREIGN) != 0)
        return;
    // Re-reading the configuration keeps the page size chosen in the window.
    int size = prefs_->get_item_id(QFI_PAGESIZE);
    prefs_->reselect_config();
    prefs_->set_item_id(QFI_PAGESIZE, size);
}

int qffilter_class::reinit_job()
{
    // This path reuses the option store and job records made by an earlier init_job instead of
    // freeing and rebuilding them, so it cannot be the first call.
    if (!store_ || !doc_)
        return QF_FAILED;
    // The mode is taken before the options are initialised again. It is the page's earlier mode,
    // unless preferences exist, whose choice then replaces it.
    int32_t mode = page_->color_mode;
    if (prefs_) {
        set_driver(prefs_->get_item_name(QFI_DRIVER, 0));
        mode = prefs_->get_item_id(QFI_COLORMODE);
    }
    split_job_options(store_);
    int r = initialize_job_options(store_);
    if (r != QF_OK) {
        g_os->printlog("qffilter::reinit_job: initialize_job_options() failed");
        return r;
    }
    return preview_pass("qffilter::reinit_job", mode);
}

int qffilter_class::reinit_job_options()
{
    if (prefs_)
        set_driver(prefs_->get_item_name(QFI_DRIVER, 0));
    return init_job() == QF_OK ? QF_OK : QF_FAILED;
}

int qffilter_class::reinit_job_for_config()
{
    // The configuration is selected first, so the driver and printer names below come from the
    // values just read again.
    select_config();
    if (prefs_) {
        set_driver(prefs_->get_item_name(QFI_DRIVER, 0));
        const char *name = prefs_->get_item_strval(QFI_SHORT);
        printer_ = name ? name : "";
    }
    return init_job() == QF_OK ? QF_OK : QF_FAILED;
}

int qffilter_class::port_output(const void *data, uint32_t length, void *engine, int)
{
    // The engine pointer is the object that open_printer_driver registered together with this
    // function.
    qffilter_class *self = static_cast<qffilter_class *>(engine);
    // Without a callback the bytes are dropped and the driver is told that all went well.
    if (!self->output_callback_)
        return QF_OK;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // The engine's callbacks take a signed length: large blocks go in pieces.
    const uint32_t piece = 1u << 30;
    // A block of 2.5 GiB goes out as 1 GiB, 1 GiB and 0.5 GiB; the first failing piece ends the
    // transfer with its code. As the test comes last, an empty block still reaches the callback
    // once, with length 0.
    do {
        uint32_t n = length > piece ? piece : length;
        int r = self->output_callback_(p, (int)n, self->output_context_);
        if (r != QF_OK)
            return r;
        p += n;
        length -= n;
    } while (length > 0);
    return QF_OK;
}

// The printer families whose language makes collated copies of a document sent once (the
// PJL job quantity), when their printer makes copies itself.
static const char *const collating_modules[] = {"PCLXL", "Postscript"};

static bool language_collates(const docinfo &d)
{
    // A printer that makes no copies itself rules this out, whatever its language.
    if (d.printer_copies == 0)
        return false;
    for (const char *m : collating_modules)
        if (strcasecmp(d.module, m) == 0)
            return true;
    return false;
}

int qffilter_class::open_printer_driver(int preview)
{
    // Any driver still open is closed first, so its object is not lost. When a later step fails,
    // the new object stays in pdrive_ and the caller has to close it, as preview_pass does.
    close_printer_driver();
    pdrive_ = new pdrive_class();
    if (!pdrive_)
        return QF_NO_MEMORY;
    pdrive_->init();

    docinfo &d = pdrive_->docinfo_rec;
    support::safe_strncpy(d.job_name, jobname_.c_str(), sizeof(d.job_name));
    support::safe_strncpy(d.user_name, user_.c_str(), sizeof(d.user_name));
    d.pages = (uint32_t)page_count_;
    // Collated jobs start with one copy here; the branch further down restores the real number
    // when the printer's language can collate.
    d.copies = collate_ ? 1 : copies_;
    d.copies_extra = 0;
    d.duplex = doc_->duplex;
    d.duplex_adjust = doc_->duplex_adjust;
    d.doc_flags = 0;
    support::safe_strncpy(d.driver, doc_->driver, sizeof(d.driver));
    d.dump_mode = 0;

    get_output_callback(preview, &output_callback_, &output_context_);
    int r = pdrive_->begin_access_callback(port_output, this);
    if (r != QF_OK) {
        g_os->printfatal("qffilter_class::open_printer_driver: begin_access_callback failed - "
                         "printer driver not found?");
        return r;
    }
    // Discarding is switched on before begin_document, so that the preview's document start is not
    // sent as output.
    if (preview)
        pdrive_->discard_output();
    // This function does not fill the module and printer_copies fields that language_collates
    // reads, so the test waits until access to the driver has begun. For 3 collated copies on a
    // PCLXL printer that makes copies, copies goes from 1 back to 3; otherwise it stays 1.
    if (collate_ && copies_ > 1 && language_collates(d)) {
        // The printer's language carries collated copies: the document is sent once.
        d.copies = copies_;
        d.collate = 1;
    }
    r = pdrive_->begin_document();
    if (r != QF_OK) {
        g_os->printfatal("qffilter_class::open_printer_driver: begin_document failed");
        return r;
    }

    // The preview computes in sRGB without the job's profile; printing uses the job's record.
    adjust_->settings.preview = (int16_t)(preview ? 1 : 0);
    color_adjustments preview_adjust;
    const color_adjustments *adjust = adjust_;
    if (preview) {
        // The changes are made on a copy, so the job's record keeps its profile, colour space and
        // reference light for printing.
        preview_adjust = *adjust_;
        colour_settings &s = preview_adjust.settings;
        s.use_profile = 0;
        s.colorspace = 5;
        g_os->get_srgb_profile_path(s.profile_path);
        // The value is mirrored around 65: 50 becomes 80 and 80 becomes 50.
        s.ref_light = 130 - s.ref_light;
        adjust = &preview_adjust;
    }
    r = pdrive_->set_color_adjustments(adjust);
    if (r != QF_OK)
        return r;

    const pageinfo &j = *page_;
    pageinfo &p = pdrive_->pageinfo_rec;
    p.mirror = j.mirror;
    p.flip = 0;
    p.job_page_word = j.job_page_word;
    p.color_mode = j.color_mode;
    p.cartridge_id = j.cartridge_id;
    p.paper_id = j.paper_id;
    p.size_number = j.size_number;
    p.feed_number = j.feed_number;
    p.tray_number = j.tray_number;
    p.quality_id = j.quality_id;
    p.quality_by_resolution = j.quality_by_resolution;
    p.resolution_variant = j.resolution_variant;
    p.keep_size = j.keep_size;
    p.use_profile_quality = j.use_profile_quality;
    p.app_dpi_x = j.app_dpi_x;
    p.app_dpi_y = j.app_dpi_y;
    p.dithering = j.dithering;
    p.halftone = j.halftone;
    p.screen_set = j.screen_set;
    p.separations = j.separations;
    std::memcpy(p.lpi, j.lpi, sizeof(p.lpi));
    std::memcpy(p.angle, j.angle, sizeof(p.angle));
    p.shape = j.shape;
    p.halftone_cartridge = j.halftone_cartridge;
    p.dtf_cartridge = j.dtf_cartridge;
    p.dtf_white_on_white = j.dtf_white_on_white;
    p.dtf_white_on_black = j.dtf_white_on_black;
    p.choke = j.choke;
    p.dtf_threshold = j.dtf_threshold;
    p.dtf_mask_mode = j.dtf_mask_mode;
    p.dtf_on_top = j.dtf_on_top;
    p.min_drop_size = j.min_drop_size;
    p.x_stretch = j.x_stretch;
    p.y_stretch = j.y_stretch;
    std::memcpy(p.setting_choice, j.setting_choice, sizeof(p.setting_choice));
    // Without keep_size the job's width, height and margins are not handed over, and the driver's
    // record keeps its own.
    if (j.keep_size) {
        p.width = j.width;
        p.height = j.height;
        p.margin_left = j.margin_left;
        p.margin_right = j.margin_right;
        p.margin_top = j.margin_top;
        p.margin_bottom = j.margin_bottom;
    }
    const bool cmyk_mode = p.color_mode == 4 || p.color_mode == 6;
    // The window's screen preview of a CMYK job is computed in RGB.
    if (preview && prefs_from_window_ && cmyk_mode)
        p.color_mode = 2;
    // The mode is tested again because the lines above may have changed it: a window preview that
    // began with mode 4 is now 2 and no longer counts as CMYK here.
    const bool cmyk_pipeline = p.color_mode == 4 || p.color_mode == 6;
    // screen_cmyk_switched still holds the value from before this pass; fill_job_settings sets it
    // back to 0 later.
    pdrive_->set_cmyk_input((prefs_from_window_ && colour_->screen_mode != 0 &&
                             settings_.screen_cmyk_switched) ||
                                    cmyk_pipeline
                                ? 1
                                : 0);
    return QF_OK;
}

int qffilter_class::close_printer_driver()
{
    if (!pdrive_)
        return QF_OK;
    // Each closing step runs even when an earlier one failed. The error of end_document wins, and
    // that of end_access is returned only when the document ended well.
    int r = pdrive_->end_document();
    int a = pdrive_->end_access();
    pdrive_->exit();
    delete pdrive_;
    pdrive_ = nullptr;
    // The callback belongs to one opening of the driver; open_printer_driver asks for it anew.
    output_callback_ = nullptr;
    output_context_ = nullptr;
    return r != QF_OK ? r : a;
}

// The colour model text of a page colour mode.
static const char *color_model_name(int32_t mode, bool screen_grey)
{
    switch (mode) {
    case 0:
    case 7: return screen_grey ? "GREY" : "BW";
    case 1: return "GREY";
    case 4:
    case 6: return "CMYK";
    case 5: return "GREYPHOTO";
    // Modes not listed, among them the 2 used for window previews of CMYK jobs, are reported as
    // RGB.
    default: return "RGB";
    }
}

void qffilter_class::fill_job_settings()
{
    job_settings &s = settings_;
    const docinfo &d = pdrive_->docinfo_rec;
    pageinfo &p = pdrive_->pageinfo_rec;

    s.doc_pages = d.pages;
    s.copies = copies_;
    s.collate = collate_;
    s.natural_scaling = natural_scaling_;
    s.orientation = orientation_;
    s.acrobat_job = (uint8_t)acrobat_;
    // Names are copied rather than pointed to, because the driver's records go away with the
    // driver object at the end of the pass.
    support::safe_strncpy(s.jobname, d.job_name, QF_PATH_MAX);
    support::safe_strncpy(s.user, d.user_name, QF_PATH_MAX);
    support::safe_strncpy(s.driver, d.driver, QF_PATH_MAX);
    support::safe_strncpy(s.duplex_name, d.duplex_name, QF_PATH_MAX);
    support::safe_strncpy(s.printer_name, printer_.c_str(), QF_PATH_MAX);
    support::safe_strncpy(s.queue_name, queue_.c_str(), QF_PATH_MAX);

    const int32_t screen = colour_->screen_mode;
    // The grey name needs both a halftone and one of these four screen modes; otherwise modes 0
    // and 7 are reported as BW.
    const bool screen_grey =
        p.halftone != 0 && (screen == 1 || screen == 2 || screen == 5 || screen == 6);
    support::safe_strncpy(s.color_model, color_model_name(p.color_mode, screen_grey),
                          sizeof(s.color_model));

    s.color_bits = colour_->color_bits;
    // A printer whose inks take 16-bit samples gets pages rendered with 16 bits, so that its
    // samples carry 16-bit data and not widened 8-bit values.
    if (pdrive_->page_channels.numchannels > 0 && pdrive_->page_channels.channel[0].bits == 16)
        s.color_bits = 16;
    s.intent = adjust_->settings.intent;
    support::safe_strncpy(s.cartridge_name, p.cartridge_name, QF_PATH_MAX);
    support::safe_strncpy(s.pagesize_name, p.size_name, QF_PATH_MAX);
    support::safe_strncpy(s.media_name, p.paper_name, QF_PATH_MAX);
    support::safe_strncpy(s.inputslot_name, p.feed_name, QF_PATH_MAX);
    support::safe_strncpy(s.outputbin_name, p.tray_name, QF_PATH_MAX);
    support::safe_strncpy(s.mode_name, p.mode_name, QF_PATH_MAX);
    // The flag sits in the upper 32 bits and the id in the lower: flag 1 with id 5 gives
    // 4294967301. The casts through 32 unsigned bits keep a negative id from spreading its sign
    // into the flag.
    s.quality = (int64_t)(((uint64_t)(uint32_t)p.quality_by_resolution << 32) |
                          (uint32_t)p.quality_id);
    s.render_xdpi = p.dither_dpi_x;
    s.render_ydpi = p.dither_dpi_y;
    // A resolution the printer does not have is printed at the nearest one it has: told.
    if (page_->quality_by_resolution &&
        (p.app_dpi_x != page_->app_dpi_x || p.app_dpi_y != page_->app_dpi_y)) {
        char text[120];
        std::snprintf(text, sizeof text,
                      " is not one the printer has with this paper and ink: printed at %dx%d dpi",
                      (int)p.app_dpi_x, (int)p.app_dpi_y);
        add_notice(("Resolution=" + resolution_asked_ + text).c_str());
    }
    s.custom_size = p.size_number == 0 ? 1 : 0;
    s.page_width = p.width;
    s.page_height = p.height;
    s.margin_left = p.margin_left;
    s.margin_right = p.margin_right;
    s.margin_top = p.margin_top;
    s.margin_bottom = p.margin_bottom;

    // A portrait page on a roll is turned when it is no longer than the threshold allows.
    int32_t rotation = 0;
    bool roll = false;
    // The roll flag belongs to the feed in the driver's record, so an id missing from the
    // description counts as no roll.
    for (int i = 0; i < descr_->feed_count; i++)
        if (descr_->feeds[i].id == p.feed_number && descr_->feeds[i].roll)
            roll = true;
    int64_t threshold = roll ? colour_->autorotate_on_roll : 0;
    // One unit of tolerance is allowed: a threshold of 5000 turns a page 5001 high but not one of
    // 5002. A square page is not turned, and a threshold of 0 switches turning off.
    if (roll && threshold != 0 && p.width < p.height && p.height <= threshold + 1)
        rotation = 90;
    s.autorotate = threshold;
    // The description's own turn is added; the sum stays within 0..359.
    if (descr_->rotate_page > 0)
        rotation = (int32_t)(((int64_t)rotation + descr_->rotate_page) % 360);
    s.rotation = rotation;
    p.job_page_word = rotation;
    // open_printer_driver copies this word from page_ into the driver's record, so the next
    // opening, such as the one for printing, starts with the turn found here.
    page_->job_page_word = rotation;

    s.cd_mask_outer = p.cd_mask[0];
    s.cd_mask_inner = p.cd_mask[1];
    if (s.cd_mask_outer >= 1) {
        // The disc's printable square of 140 mm with 10 mm around it.
        s.print_width = s.print_height = 5511;
        s.print_left = s.print_right = s.print_top = s.print_bottom = 393;
    } else {
        s.print_width = s.page_width - s.margin_left - s.margin_right;
        s.print_height = s.page_height - s.margin_top - s.margin_bottom;
        s.print_left = s.margin_left;
        s.print_right = s.margin_right;
        s.print_top = s.margin_top;
        s.print_bottom = s.margin_bottom;
    }
    // Area and image start as the whole printable box, unmoved and at scale 1000. These defaults
    // stand before setup_custom_page is called.
    s.area_width = s.image_width = s.print_width;
    s.area_height = s.image_height = s.print_height;
    s.image_x = s.image_y = 0;
    // This is the middle between the margins, not of the sheet: width 8000 with margins 500 left
    // and 300 right gives 4100, which is also 500 plus half of the 7200 between them.
    s.center_x = (int64_t)((uint64_t)(s.page_width + s.margin_left - s.margin_right) / 2);
    s.center_y = (int64_t)((uint64_t)(s.page_height + s.margin_top - s.margin_bottom) / 2);
    s.scale_x = s.scale_y = 1000;
    s.area_x = s.area_y = 0;
    setup_custom_page();

    s.paper_mode_flags = pdrive_->get_paper_mode_flags() != 0 ? 1 : 0;
    s.screen_cmyk_switched = 0;
    // When no profile is found the path is emptied, so one from an earlier pass does not stay
    // behind.
    if (reader_->get_input_profile(0, colour_->colorspace, s.rgb_profile) != QF_OK)
        s.rgb_profile[0] = '\0';
    if (reader_->get_input_profile(1, colour_->cmykspace, s.cmyk_profile) != QF_OK)
        s.cmyk_profile[0] = '\0';
}

int qffilter_class::set_info_paths(const char *user, const char *printer, const char *jobname,
                                   int32_t info_job)
{
    char path[QF_PATH_MAX];
    // No usable path is not an error: the job goes on without an info file, and the driver is not
    // touched.
    if (build_info_path(user, info_job, path) != QF_OK)
        return QF_OK;
    pdrive_->set_info_strings(jobname, user, printer);
    // The header is written only into a file that could be opened. A failure here is not reported
    // either, so callers get QF_OK in every case.
    if (pdrive_->open_info_file(path) == QF_OK)
        pdrive_->write_info_header();
    g_os->printlog_nolf("::set_info_paths: setting preview file to ");
    g_os->printlog_text(path);
    return QF_OK;
}
