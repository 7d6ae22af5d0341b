// The job's page loop: copy passes over the page composer's pages, each page's scanlines fed
// to the printer driver with a lazy page open, progress and abort, ink statistics per page,
// the blank back page of an odd duplex pass. The first failure ends the job.
#include "job/qffilter_class.h"

#include <cstdio>

#include "job/pagerender_class.h"
#include "job/print_stage.h"
#include "pipeline/pdrive_class.h"
#include "settings/ini_class.h"
#include "support/support.h"
#include "system/cancel_class.h"
#include "system/os_class.h"
#include "system/worker_threads.h"

namespace {

// 0 and the end of the pages count as success.
bool succeeded(int result)
{
    return result == QF_OK || result == QF_NO_MORE_PAGES;
}

// The line request format of a page raster's bits per pixel; 0 for a depth no format takes.
struct raster_format {
    int bits;
    uint32_t command;
};
const raster_format raster_formats[] = {
    {1, 4}, {8, 3}, {16, 13}, {32, 11}, {64, 17},
};

uint32_t command_for_bits(int bits)
{
    for (const raster_format &f : raster_formats)
        if (f.bits == bits)
            return f.command;
    return 0;
}

// What one page of a pass came to.
struct page_outcome {
    int result;     // 0, or the failure that ends the job
    int printed;    // the page reached the printer
    int aborted;
};

} // namespace

// One page: the composer's page opened, its lines sent to the driver once the page has
// content, then ended on both sides.
static page_outcome print_one_page(qffilter_class *engine, pdrive_class *pdrive,
                                   pagerender_class *composer, print_stage *stage,
                                   qffilter_progress_callback progress, void *context,
                                   int cycle_mode, int pages_printed, int queue_job_open)
{
    page_outcome out = {QF_OK, 0, 0};
    pixmap_header *info = composer->get_info();
    g_os->printlog("qffilter::print_job: pixmap info width=%d height=%d bpp=%d\n", info->width,
                   info->height, info->bits_per_pixel);
    pageinfo &p = pdrive->pageinfo_rec;
    // The page loop counts pages from 1: every page after the first writes its page records.
    p.page = pages_printed + 1;
    int r = pdrive->complete_pageinfo();
    if (r != QF_OK) {
        g_os->printlog("qffilter::print_job: pdrive->complete_pageinfo() failed");
        composer->close_page();
        out.result = r;
        return out;
    }
    const job_settings *s = engine->get_settings_record();
    if (s->rotation == 90 || s->rotation == 270) {
        int64_t extra_left = (int64_t)p.margin_bottom - p.margin_left;
        int64_t extra_right = (int64_t)p.margin_bottom - p.margin_right;
        int64_t extra = extra_left > extra_right ? extra_left : extra_right;
        if (extra < 0)
            extra = 0;
        p.size_number = 0;
        pdrive->set_page_size((int)s->page_height, (int)(s->page_width + extra), 0);
    } else if (s->custom_size) {
        p.size_number = 0;
        pdrive->set_page_size((int)s->page_width, (int)s->page_height, 0);
    }
    const int height = info->height;
    p.raster_height = height;

    const uint32_t command = command_for_bits(info->bits_per_pixel);
    if (height > 0 && command == 0) {
        g_os->printerror("qffilter::print_job: pixmap depth %d not printable",
                         info->bits_per_pixel);
        composer->close_page();
        out.result = QF_FAILED;
        return out;
    }
    uint32_t width = info->width > 0 ? (uint32_t)info->width : 0;
    if (p.image_width >= 0 && width > (uint32_t)p.image_width)
        width = (uint32_t)p.image_width;

    // The lines go through the printing stage once the page is open; the driver is left to
    // the stage until its lines are printed.
    const int raster_height = p.raster_height;
    const int line_bytes = info->bytes_per_line;
    int opened = 0;
    int lines = 0;
    // The page is set up while its first lines are drawn; the printer gets the page once its
    // first line (of content, for the cycled template) is there. A cycled page that stays
    // empty is released unprinted.
    const int set_up = height > 0;
    if (set_up) {
        // a document page drawn on threads of its own is drawn while the printer's page is
        // set up (its first band takes as long as the set-up)
        composer->draw_ahead();
        r = pdrive->set_color_adjustments(engine->get_color_adjustments());
        if (r == QF_OK)
            r = pdrive->set_up_page();
        if (r != QF_OK) {
            g_os->printlog("qffilter::print_job: pdrive->begin_page() failed");
            out.result = r;
        }
    }
    for (int i = 0; i < height && out.result == QF_OK; i++) {
        // A cancel by signal ends the page like an abort of the progress callback.
        if (cancel_class::requested()) {
            out.aborted = 1;
            break;
        }
        const uint8_t *line = composer->get_scanline();
        if (!line) {
            g_os->printlog("qffilter::print_job: pixmap.get_scanline() failed");
            int failure = composer->get_failure();
            out.result = failure != QF_OK ? failure : QF_READ_FAILED;
            break;
        }
        lines++;
        if (!opened && !(cycle_mode && composer->page_is_empty())) {
            g_os->printlog("qffilter::print_job: delayed page open");
            if (pages_printed > 0 && queue_job_open)
                g_os->page_open_hook();
            r = pdrive->begin_printer_page();
            opened = 1;
            if (r != QF_OK) {
                g_os->printlog("qffilter::print_job: pdrive->begin_page() failed");
                out.result = r;
                break;
            }
            // The lines skipped while the page was empty.
            pdrive->command = 5;
            pdrive->width = pdrive->out_width = 1;
            pdrive->x = 0;
            pdrive->repeat = (uint32_t)i;
            r = pdrive->send_data();
            if (r != QF_OK) {
                g_os->printlog("qffilter::print_job: pdrive->senddata() failed");
                out.result = r;
                break;
            }
            r = stage->begin_page(pdrive, line_bytes, command, width, composer->get_palette(),
                                  composer->lines_drawn_ahead());
            if (r != QF_OK) {
                out.result = r;
                break;
            }
        }
        if (opened && i < raster_height) {
            r = stage->send_line(line);
            if (r != QF_OK) {
                out.result = r;
                break;
            }
        }
        if (progress && (i % 127 == 0 || i == height - 1) &&
            progress(pages_printed, (int)((int64_t)(i + 1) * 100 / height), stage->bytes_sent(),
                     context) < 0) {
            g_os->printlog("qffilter::print_job: callback aborted");
            out.aborted = 1;
            break;
        }
    }
    if (opened) {
        // An aborted page prints no more of its lines; otherwise every line handed over is.
        if (out.aborted)
            stage->discard();
        r = stage->end_page();
        if (out.result == QF_OK)
            out.result = r;
    }
    g_os->printlog("qffilter::print_job: page %d: %d lines successfully read", pages_printed,
                   lines);
    if (opened) {
        if (out.result == QF_OK) {
            ink_page_usage usage;
            pdrive->get_ink_usage(&usage);
            engine->update_ink(0, &usage);
            engine->update_ink(1, &usage);
        }
        r = pdrive->end_page();
        if (r != QF_OK)
            g_os->printlog("qffilter::print_job: pdrive->end_page() failed");
        if (out.result == QF_OK)
            out.result = r;
        out.printed = out.result == QF_OK;
    } else if (set_up) {
        // set up, but no line came (a failure, an abort): the page is released unprinted
        pdrive->end_page();
    }
    composer->close_page();
    // A document that failed on the page fails the job, also when its lines were blank.
    if (out.result == QF_OK && composer->get_failure() != QF_OK)
        out.result = composer->get_failure();
    return out;
}

// The blank back page that completes an odd duplex pass.
static int print_blank_back_page(pdrive_class *pdrive)
{
    // No ink in the bitmap; both palette entries white.
    static const uint8_t no_ink[4] = {0, 0, 0, 0};
    static const uint8_t white[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    g_os->printlog("qffilter::print_job: adding blank page to odd-page duplex doc");
    int r = pdrive->begin_page();
    if (r != QF_OK)
        return r;
    const pageinfo &p = pdrive->pageinfo_rec;
    pdrive->command = 5;
    pdrive->width = pdrive->out_width = 1;
    pdrive->x = 0;
    pdrive->repeat = (uint32_t)(p.raster_height / 2);
    r = pdrive->send_data();
    if (r == QF_OK) {
        pdrive->command = 4;
        pdrive->width = pdrive->out_width = 2;
        pdrive->repeat = 2;
        pdrive->x = (uint32_t)(p.raster_width / 2);
        pdrive->data = no_ink;
        pdrive->palette = white;
        r = pdrive->send_data();
    }
    int e = pdrive->end_page();
    return r != QF_OK ? r : e;
}

int qffilter_class::print_job(pagerender_class *composer, qffilter_progress_callback progress,
                              void *context)
{
    g_os->printlog("qffilter::print_job: started, output_mode=%d collect_copies=%d",
                   output_mode_, collate_);
    if (!store_ || !doc_)
        return QF_FAILED;
    split_job_options(store_);
    int r = initialize_job_options(store_);
    if (r != QF_OK) {
        g_os->printlog("qffilter::print_job: initialize_job_options() failed");
        return r;
    }
    // One page needs no collating. A template page cycled over the documents collates by
    // reading them again for every copy, which standard input cannot give: the printer (or
    // the pipeline) makes those copies page by page.
    int cycle_mode = 0, stdin_mode = 0;
    composer->get_mode(&cycle_mode, &stdin_mode);
    if (collate_ && cycle_mode && stdin_mode && copies_ > 1)
        g_os->printlog("qffilter::print_job: a job read from standard input is not collated");
    if ((cycle_mode && stdin_mode) || (!cycle_mode && composer->get_page_count() == 1))
        collate_ = 0;
    r = preflight(composer);
    if (r != QF_OK) {
        g_os->printlog("qffilter::print_job: preflight() failed");
        return r;
    }
    r = open_printer_driver(0);
    if (r != QF_OK) {
        close_printer_driver();
        return r;
    }
    if (info_job_ == -1)
        info_job_ = jobid_;
    set_info_paths(user_.c_str(), printer_.c_str(), jobname_.c_str(), info_job_);

    int passes = 1;
    if (pdrive_->docinfo_rec.collate) {
        g_os->printlog("copies=%d collect_copies=%d actual_copies=%d (collated by the printer)",
                       copies_, collate_, pdrive_->docinfo_rec.copies);
    } else if (collate_ == 1) {
        g_os->printlog("copies=%d collect_copies=%d actual_copies=%d", copies_, 1, copies_);
        passes = copies_ > 0 ? copies_ : 0;
    } else {
        g_os->printlog("copies=%d collect_copies=%d actual_copies=%d", copies_, collate_, 1);
    }

    // The printing stage's thread runs from the first page to the end of the passes.
    print_stage stage(worker_thread_count());
    int result = QF_OK;
    int aborted = cancel_class::requested() != 0;
    int pages_printed = 0;
    for (int pass = 0; pass < passes && succeeded(result) && !aborted; pass++) {
        r = composer->open();
        if (r != QF_OK) {
            g_os->printlog("qffilter::print_job: pagerender.open() failed");
            result = r;
            break;
        }
        g_os->printlog("qffilter::print_job: pagerender.open() success");
        int pass_pages = 0;
        do {
            r = composer->open_page();
            if (r != QF_OK) {
                g_os->printlog("qffilter::print_job: pixmap.open() failed");
                result = r;
                break;
            }
            page_outcome page = print_one_page(this, pdrive_, composer, &stage, progress, context,
                                               cycle_mode, pages_printed, queue_job_ != 0);
            pages_printed += page.printed;
            pass_pages += page.printed;
            // Printer data on standard output is a print system filter's: it counts the
            // pages by these lines, as it does for its own filters.
            if (page.printed && output_mode_ == QFOUT_STDOUT)
                std::fprintf(stderr, "PAGE: %d %d\n", pages_printed,
                             pdrive_->docinfo_rec.copies > 0 ? (int)pdrive_->docinfo_rec.copies : 1);
            aborted = page.aborted;
            result = page.result;
        } while (result == QF_OK && !aborted && !composer->all_pages_done());
        if (succeeded(result) && pdrive_->docinfo_rec.duplex != 0 && pass_pages % 2 == 1) {
            r = print_blank_back_page(pdrive_);
            if (r != QF_OK)
                result = r;
        }
        composer->close();
    }

    stage.finish();
    // A job that ran its passes but never got a page from its documents printed nothing it
    // should have: an empty or damaged document, or one no renderer could read.
    if (succeeded(result) && !aborted && passes > 0 && pages_printed == 0) {
        g_os->printerror("qffilter::print_job: the document has no page to print");
        result = QF_READ_FAILED;
    }
    r = close_printer_driver();
    if (succeeded(result) && !aborted && r != QF_OK)
        result = r;
    cleanup_metafiles(user_.c_str(), printer_.c_str(), info_job_);
    g_os->printlog("qffilter::print_job: %d pages successfully printed", pages_printed);
    if (aborted || cancel_class::requested())
        return QF_ABORTED;
    return result;
}
