// The print entry without a window: one job from the job arguments through the job engine,
// the automatic layout and the page composer into the output the arguments name.
#include "job/qffilter_args.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "job/layout.h"
#include "job/pagerender_class.h"
#include "job/qffilter_class.h"
#include "support/support.h"
#include "system/cancel_class.h"
#include "system/os_class.h"

namespace {

const char *text_or_empty(const char *text)
{
    return text ? text : "";
}

// The render format of a colour model and its bits per channel.
struct model_format {
    const char *model;
    int format8;
    int format16;
};
const model_format model_formats[] = {
    {"BW", RENDER_FORMAT_BW, RENDER_FORMAT_BW},
    {"GREY", RENDER_FORMAT_GREY8, RENDER_FORMAT_GREY16},
    {"CMYK", RENDER_FORMAT_CMYK8, RENDER_FORMAT_CMYK16},
};

} // namespace

int qffilter_render_format(const char *color_model, int color_bits)
{
    for (const model_format &m : model_formats)
        if (color_model && std::strcmp(color_model, m.model) == 0)
            return color_bits == 16 ? m.format16 : m.format8;
    return color_bits == 16 ? RENDER_FORMAT_RGB16 : RENDER_FORMAT_RGB8;
}

// Logs the job's identity and where its output goes.
static void log_job(const qffilter_args *args)
{
    std::string line = std::string("Printer '") + text_or_empty(args->printer) + "' Job '" +
                       text_or_empty(args->jobname) + "' User '" + text_or_empty(args->user) +
                       "'";
    g_os->printlog_text(line.c_str());
    switch (args->output_mode) {
    case QFOUT_PRINTER:
        line = std::string("Output print queue '") + text_or_empty(args->outprinter) + "'";
        break;
    case QFOUT_FILE:
        line = std::string("Output print file '") + text_or_empty(args->output_file) + "'";
        break;
    case QFOUT_SOCKET:
        line = "Output print socket '" + std::to_string(args->outsocket) + "'";
        break;
    default:
        line.clear();
        break;
    }
    g_os->printlog_text(line.c_str());
    g_os->printlog("------------------------------------------------------------");
}

// Sets up the job's layout and output: 0, or 1 when one of them failed (logged).
static int prepare_job(const qffilter_args *args, qffilter_class *engine,
                       pagerender_class *composer, layout *pages)
{
    if (args->output_mode == QFOUT_STDOUT && qffilter_stdout_closed()) {
        g_os->printerror("standard output is closed: the printer data have nowhere to go");
        return 1;
    }
    engine->set_ppd_file(args->ppdfile);
    engine->set_input_file(args->psfile);
    engine->set_job_identity(args->jobid, args->jobname, args->user,
                             text_or_empty(args->printer), args->queue, args->copies);
    engine->set_output(args->output_mode, args->outprinter, args->output_file, args->outsocket);
    engine->set_options(args->options);
    int init = engine->init_job();
    // Option values the job does not take as given are told, whether the job goes on or not.
    const std::string &notices = engine->get_notices();
    for (size_t at = 0; at < notices.size();) {
        size_t end = notices.find('\n', at);
        std::string line = notices.substr(at, end - at);
        for (char &c : line)
            if ((unsigned char)c < 0x20 || c == 0x7F)
                c = '?';
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
        at = end + 1;
    }
    if (init != QF_OK) {
        g_os->printerror("qffilter_print: qffilter->init_job() failed");
        return 1;
    }
    job_settings *settings = engine->get_job_settings();
    // Copies are made by the job's page loop, not by the layout.
    settings->copies = 1;
    int format = qffilter_render_format(settings->color_model, settings->color_bits);
    composer->set_mode(1, args->stdin_mode);
    if (pages->create_page_layout(settings, composer, format, text_or_empty(args->psfile)) !=
        QF_OK) {
        g_os->printerror("qffilter_print: layout->create_page_layout() failed");
        return 1;
    }
    composer->set_rgb_input_profile("srgb.icc");
    composer->set_cmyk_input_profile(settings->cmyk_space_profile);
    composer->set_rgb_output_profile(settings->rgb_profile);
    composer->set_cmyk_output_profile(settings->cmyk_profile);
    composer->set_color_management(settings->intent);
    composer->set_natural_scaling(settings->natural_scaling);
    int jobid = 0;
    if (engine->open_printer(&jobid) != QF_OK) {
        g_os->printerror("qffilter_print: qffilter->open_printer() failed");
        return 1;
    }
    return QF_OK;
}

int qffilter_print(qffilter_args *args)
{
    // SIGTERM (the print system's cancel) and SIGINT end the job through its abort path.
    int cancel_installed = cancel_class::install() == QF_OK;
    layout *pages = new layout();
    pagerender_class *composer = new pagerender_class();
    qffilter_class *engine = new qffilter_class();
    log_job(args);

    int result = prepare_job(args, engine, composer, pages);
    if (result == QF_OK) {
        result = engine->print_job(composer, nullptr, nullptr);
        if (result == QF_OK || result == QF_NO_MORE_PAGES) {
            result = engine->close_printer(result);
        } else {
            // A failed or aborted print leaves no half-made job to print: a job opened in a
            // queue is cancelled, any other output closed as a failed job.
            engine->cancel_printer();
        }
    } else {
        // A queue or socket opened before the failure is closed as a failed job.
        engine->close_printer(QF_FAILED);
    }
    engine->free_job();
    int cancelled = cancel_class::requested();
    // A cancelled job's input is not waited for.
    if (!cancelled)
        qffilter_skip_stdin(args);
    delete engine;
    delete composer;
    delete pages;
    if (qffilter_layout_xml_path[0]) {
        g_os->delete_file(qffilter_layout_xml_path);
        qffilter_layout_xml_path[0] = 0;
    }
    if (cancelled) {
        g_os->printlog("qffilter_print: job cancelled by signal %d", cancelled);
        result = QF_ABORTED;
    }
    // A failed job says so on standard error; a successful one leaves it empty.
    g_os->printlog("print_job returned %d", result);
    if (result != QF_OK && result != QF_NO_MORE_PAGES)
        std::fprintf(stderr, "print_job returned %d\n", result);
    if (cancel_installed)
        cancel_class::uninstall();
    return result;
}
