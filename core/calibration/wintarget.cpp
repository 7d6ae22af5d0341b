// wintarget: a chart printed into a queue as the raw-container marker and the driver's data.
// A chart that does not come out whole cancels its job, so nothing half printed leaves.
#include "calibration/wintarget.h"

#include <cstdio>
#include <cstring>

#include "calibration/cmmtarget.h"
#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// IPP status codes below 0x0100 are the successful ones.
bool ipp_successful(int status)
{
    // A negative status counts as a failure too: 0x0001 passes, 0x0400 and -1 do not.
    return status >= 0 && status < 0x100;
}

// The print driver of one print: initialised on creation, released on every path.
struct driver_holder {
    pdrive_class *driver = new pdrive_class();
    driver_holder()
    {
        if (driver)
            driver->init();
    }
    ~driver_holder()
    {
        if (driver) {
            // exit undoes init and has to come before the driver is deleted.
            driver->exit();
            delete driver;
        }
    }
};

// The chart engine of one print: its elements and the engine go on every path.
struct engine_holder {
    // Declared after the driver holder in print, so it is destroyed first, while the driver the
    // engine was built on still exists.
    cmmtarget *engine;
    engine_holder(pdrive_class *driver, FILE *progress) : engine(new cmmtarget(driver, progress)) {}
    ~engine_holder()
    {
        if (engine) {
            engine->free_elements();
            delete engine;
        }
    }
};

} // namespace

wintarget::wintarget(const char *path, int64_t v1, int64_t v2)
    : value1(v1), value2(v2), progress_path(path), driver(nullptr)
{
    // Until set_settings is called the chart name is empty and the screen values are off.
    std::memset(&settings, 0, sizeof(settings));
}

void wintarget::set_settings(const wintarget_settings *s)
{
    if (s)
        settings = *s;
}

int wintarget::write_callback(const void *data, uint32_t length, void *handle, int)
{
    wintarget_job *job = static_cast<wintarget_job *>(handle);
    // cancel_job sets the id to 0, so whatever the driver still sends after a cancel is dropped
    // and reported as accepted.
    if (!job || job->id == 0)
        return 0;
    // write_print_job takes an int, so a length above 0x7FFFFFFF is refused before the cast. The
    // failed mark is never cleared here and lets print_target notice a refusal that the driver did
    // not pass on.
    if (length > 0x7FFFFFFFu || g_os->write_print_job(data, (int)length) != 0) {
        job->failed = 1;
        return 1;
    }
    return 0;
}

int wintarget::print(const char *queue, int flag)
{
    FILE *progress = progress_path ? std::fopen(progress_path, "a") : nullptr;
    // Unbuffered, so each progress line reaches the file at once for whoever follows it.
    if (progress)
        std::setvbuf(progress, nullptr, _IONBF, 0);
    int result;
    {
        // The inner block ends the engine and the driver before the progress file, which the
        // engine was given, is closed.
        driver_holder d;
        if (!d.driver) {
            g_os->printerror("wintarget::print_target: could not allocate classes");
            result = QF_NO_MEMORY;
        } else {
            engine_holder e(d.driver, progress);
            if (!e.engine) {
                g_os->printerror("wintarget::print_target: could not allocate cmmtarget class");
                result = QF_NO_MEMORY;
            } else {
                // print_target works on this member, which is valid just for the length of the
                // call.
                driver = d.driver;
                result = print_target(queue, flag, e.engine);
            }
        }
        driver = nullptr;
    }
    if (progress)
        std::fclose(progress);
    return result;
}

// Needs an open document and has to run before complete_pageinfo, which works on the values set
// here.
void wintarget::set_page_settings()
{
    pageinfo &p = driver->pageinfo_rec;
    // The mode for charts without their own screen; the screen_on branch below replaces it with 7
    // or 0.
    p.color_mode = 2;
    p.cartridge_id = settings.ink_type;
    p.quality_id = settings.resolution;
    p.quality_by_resolution = 0;
    p.resolution_variant = 0;
    p.paper_id = settings.media_type;
    p.size_number = settings.page_values[0];
    p.feed_number = settings.page_values[1];
    p.tray_number = settings.page_values[2];
    p.dithering = settings.page_values[3];
    p.mirror = 0;
    p.flip = 0;
    if (settings.screen_on) {
        // The chart screens its lines itself: the driver keeps a screen buffer only.
        p.color_mode = settings.screen_mode7 ? 7 : 0;
        p.halftone = 3;
        p.lpi[0] = settings.screen_values[0];
        p.chart_lpi = settings.screen_values[1];
        p.angle[0] = settings.screen_values[2];
        p.shape = settings.screen_values[3];
        p.chart_ink_limit = settings.screen_values[4];
        p.screen_set = settings.screen_value6;
    }
}

// Ends the driver's access first wherever it was begun; the id is logged before it is cleared. The
// cancel status is logged but does not change the result.
void wintarget::cancel_job(const char *queue, wintarget_job *job, int result)
{
    int status = g_os->cancel_print_job(queue);
    g_os->printerror("wintarget::print_target: chart failed (%d), job %d cancelled (status 0x%x)",
                     result, job->id, status);
    job->id = 0;
}

int wintarget::print_target(const char *queue, int, cmmtarget *engine)
{
    if (!driver || !engine)
        return QF_FAILED;
    if (!queue)
        queue = "";
    docinfo &doc = driver->docinfo_rec;
    // The printer description must be in the document record before begin_access_callback, where a
    // missing driver shows up.
    support::safe_strncpy(doc.driver, settings.driver_name, sizeof(doc.driver));
    doc.copies = 1;
    doc.copies_extra = 0;
    doc.duplex = 0;

    wintarget_job job = {0, 0};
    job.id = g_os->open_print_job(queue, WINTARGET_TITLE, nullptr, WINTARGET_FORMAT);
    if (job.id == 0) {
        g_os->printfatal("wintarget::print_target: could not open windows printer");
        g_os->printlog_text(queue);
        return QF_NOT_OPENED;
    }
    // The marker must be the first bytes of the job, so it is written straight to the job before
    // the driver can send anything. Its 24 bytes leave out the terminator.
    if (write_callback(WINTARGET_MARKER, WINTARGET_MARKER_LENGTH, &job, 0) != 0) {
        cancel_job(queue, &job, QF_WRITE_FAILED);
        return QF_WRITE_FAILED;
    }

    int result = driver->begin_access_callback(write_callback, &job);
    if (result != QF_OK) {
        g_os->printfatal("wintarget::print_target: printer driver not found");
        // The driver holds the address of the local job, so access ends before this method
        // returns, even when it failed to begin.
        driver->end_access();
        cancel_job(queue, &job, result);
        return result;
    }
    result = driver->begin_document();
    if (result == QF_OK) {
        set_page_settings();
        result = driver->complete_pageinfo();
    }
    if (result != QF_OK) {
        g_os->printfatal("wintarget::print_target: begin_document failed");
        driver->end_access();
        cancel_job(queue, &job, result);
        return result;
    }

    // The chart, then the document's end and the release, each of which may still write.
    result = engine->print_page(settings.command, &settings.info);
    if (result != QF_OK) {
        g_os->printerror("wintarget::print_target: the chart failed (%d):", result);
        g_os->printlog_text(settings.command);
    }
    // Both calls run even after a failed chart, to bring the driver to its end. The first failure
    // in the order chart, document end, access end is the one returned.
    int ended = driver->end_document();
    int released = driver->end_access();
    if (result == QF_OK)
        result = ended != QF_OK ? ended : released;
    // Catches a refused write that none of the driver's results showed.
    if (result == QF_OK && job.failed)
        result = QF_WRITE_FAILED;
    if (result != QF_OK) {
        cancel_job(queue, &job, result);
        return result;
    }
    int status = g_os->close_print_job(queue);
    // The server can still turn down a job when it is closed, after all data was accepted.
    if (!ipp_successful(status)) {
        g_os->printerror("wintarget::print_target: the print server refused the job (status 0x%x)",
                         status);
        return QF_WRITE_FAILED;
    }
    return QF_OK;
}
