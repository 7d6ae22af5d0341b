// render_class, the Ghostscript side: the argument words of a start, the child with its
// output and error pipes read together, the end of its page stream told apart from its
// failure, the kill and reap at close, and the EPS-to-PDF conversion.
#include "job/render_class.h"
#include "support/result_codes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>

#include "support/support.h"

// Ghostscript's raster depth for each source format.
static const char *const zbits_words[9] = {
    "-dZBits=1", "-dZBits=8", "-dZBits=16", "-dZBits=24", "-dZBits=48",
    "-dZBits=32", "-dZBits=64", "-dZBits=33", "-dZBits=65",
};

// A resolution like printf's "%g", with a point whatever the locale.
static void format_resolution(char *buf, size_t size, double v)
{
    std::snprintf(buf, size, "%g", v);
    for (char *p = buf; *p; p++)
        if (*p == ',')
            *p = '.';
}

int render_class::add_word(const char *word)
{
    size_t n = std::strlen(word) + 1;
    if (gs_argc_ >= max_gs_words || gs_words_used_ + n > sizeof gs_words_)
        return QF_FAILED;
    char *at = gs_words_ + gs_words_used_;
    std::memcpy(at, word, n);
    gs_words_used_ += (int)n;
    gs_argv_[gs_argc_++] = at;
    gs_argv_[gs_argc_] = nullptr;
    return 0;
}

int render_class::build_gs_arguments()
{
    gs_argc_ = 0;
    gs_words_used_ = 0;
    gs_argv_[0] = nullptr;
    char word[QF_PATH_MAX + 32], a[64], b[64];
    int r = add_word(gs_name_);
    r |= add_word("-sDEVICE=morv");
    format_resolution(a, sizeof a, options.x_resolution);
    format_resolution(b, sizeof b, options.y_resolution);
    std::snprintf(word, sizeof word, "-r%sx%s", a, b);
    r |= add_word(word);
    std::snprintf(word, sizeof word, "-sZOffset=%dx%d", -options.crop_left, -options.crop_bottom);
    r |= add_word(word);
    // The sheet the document's pages are made for: pages of another size are fitted into it.
    if (options.source_width > 0 && options.source_height > 0) {
        std::snprintf(word, sizeof word, "-sZSheet=%lldx%lld",
                      (long long)(options.crop_left + options.source_width + options.crop_right),
                      (long long)(options.crop_top + options.source_height + options.crop_bottom));
        r |= add_word(word);
    }
    if (options.raster_width != 0 && options.raster_height != 0) {
        std::snprintf(word, sizeof word, "-g%dx%d", options.raster_width, options.raster_height);
        r |= add_word(word);
    }
    if (options.first_page != -1 && options.last_page != -1) {
        std::snprintf(word, sizeof word, "-sZRange=%d-9999", options.first_page + 1);
        r |= add_word(word);
    }
    if (options.source_format >= 0 && options.source_format <= 8)
        r |= add_word(zbits_words[options.source_format]);
    if (options.rotation == 180 || options.rotation == 270) {
        if (options.rotation == 270)
            r |= add_word("-dZOrient=1");
        r |= add_word("-dZFlip=1");
    } else if (options.rotation == 90) {
        r |= add_word("-dZOrient=1");
    }
    if (g_os->get_cpu_count() > 1) {
        std::snprintf(word, sizeof word, "-dNumRenderingThreads=%d", g_os->get_cpu_count());
        r |= add_word(word);
    }
    const char *fixed[] = {"-dUseFastColor", "-dZCopies=1", "-sstdout=/dev/null", "-sOutputFile=-",
                           "-dSAFER",        "-dNOPAUSE",   "-dBATCH",            "-q"};
    for (const char *f : fixed)
        r |= add_word(f);
    // A document name that begins with "-" is a file in the current directory, never an option.
    if (path_[0] == '-' && std::strcmp(path_, "-_") != 0) {
        std::snprintf(word, sizeof word, "./%s", path_);
        r |= add_word(word);
    } else {
        r |= add_word(path_);
    }
    return r == 0 ? gs_argc_ : QF_FAILED;
}

// Logs a command as one text: the words separated by blanks, the document between quotes.
static void log_command(const char *const *argv, int argc)
{
    char line[4600];
    line[0] = 0;
    for (int i = 0; i < argc; i++) {
        if (i > 0)
            support::safe_strncat(line, " ", sizeof line);
        bool quoted = i == argc - 1;
        if (quoted)
            support::safe_strncat(line, "\"", sizeof line);
        support::safe_strncat(line, argv[i], sizeof line);
        if (quoted)
            support::safe_strncat(line, "\"", sizeof line);
    }
    g_os->printlog_text(line);
    g_os->printlog("");
}

int render_class::start_gs_process()
{
    // The soft-proof converter serves only the mixed source format.
    if (options.source_format == 7 || options.source_format == 8) {
        int r = softproof_.initialize_cmm(nullptr);
        if (r != 0)
            return r;
    }
    if (build_gs_arguments() < 0) {
        g_os->printerror("render::start_gs_process: create ghostscript process failed");
        return QF_FAILED;
    }
    log_command(gs_argv_, gs_argc_);
    if (!gs_buffer_) {
        gs_buffer_ = (unsigned char *)g_support->memalloc(gs_buffer_size, "render_class: gs buffer");
        if (!gs_buffer_)
            return QF_NO_MEMORY;
    }
    gs_.set_keep_stdin(std::strcmp(path_, "-_") == 0);
    if (gs_.create_proc(gs_argv_) != 0) {
        g_os->printerror("render::start_gs_process: create ghostscript process failed");
        return QF_FAILED;
    }
    g_os->printlog("render::start_gs_process: create ghostscript process successful");
    gs_running_ = 1;
    gs_first_error_[0] = 0;
    gs_.send_eof_proc();
    gs_pos_ = gs_left_ = gs_end_ = 0;
    pixmap_.release_input();
    if (pixmap_.open_input_callback(read_gs_output, this) != 0)
        return QF_NO_MEMORY;
    g_os->printlog("current_page=%d render_options.first_page =%d", 0, options.first_page);
    g_os->printlog("render::start_gs_process exit");
    return 0;
}

void render_class::drain_gs_errors()
{
    for (;;) {
        int n = gs_.read_error(gs_errors_, gs_error_size - 1, 0);
        if (n <= 0)
            break;
        gs_errors_[n] = 0;
        g_os->printlog_text(gs_errors_);
        // The first line that says something, or the first "Error:" line, which names the
        // cause of a failed job.
        for (const char *p = gs_errors_; *p;) {
            size_t len = std::strcspn(p, "\r\n");
            size_t start = std::strspn(p, " \t");
            bool error = std::strncmp(p + start, "Error:", 6) == 0 &&
                         std::strncmp(gs_first_error_, "Error:", 6) != 0;
            if (len > start && (!gs_first_error_[0] || error)) {
                size_t keep = len - start < sizeof gs_first_error_ - 1 ? len - start
                                                                       : sizeof gs_first_error_ - 1;
                std::memcpy(gs_first_error_, p + start, keep);
                gs_first_error_[keep] = 0;
            }
            p += len;
            p += std::strspn(p, "\r\n");
        }
    }
}

int render_class::read_gs_output(void *dst, int length, void *user)
{
    return ((render_class *)user)->read_gs((unsigned char *)dst, length);
}

int render_class::read_gs(unsigned char *dst, int length)
{
    if (!gs_running_ || !gs_buffer_)
        return -1;
    drain_gs_errors();
    if (gs_end_ && gs_left_ == 0)
        return -1;
    int delivered = 0;
    while (delivered < length) {
        if (gs_left_ > 0) {
            int n = gs_left_ < length - delivered ? gs_left_ : length - delivered;
            std::memcpy(dst + delivered, gs_buffer_ + gs_pos_, (size_t)n);
            gs_pos_ += n;
            gs_left_ -= n;
            delivered += n;
            continue;
        }
        if (gs_end_)
            break;
        // Standard output and standard error are waited on together, so that a child that
        // writes many messages never blocks on a full error pipe.
        struct pollfd fds[2] = {{gs_.get_output_fd(), POLLIN, 0}, {gs_.get_error_fd(), POLLIN, 0}};
        int nfds = fds[1].fd >= 0 ? 2 : 1;
        if (poll(fds, (nfds_t)nfds, -1) < 0) {
            if (errno == EINTR)
                continue;
            gs_end_ = 1;
            break;
        }
        if (nfds == 2 && fds[1].revents)
            drain_gs_errors();
        if (!fds[0].revents)
            continue;
        int n = gs_.read_output((char *)gs_buffer_, gs_buffer_size, 0);
        if (n < 0) {
            gs_end_ = 1;
            break;
        }
        gs_pos_ = 0;
        gs_left_ = n;
    }
    return delivered > 0 || !gs_end_ ? delivered : -1;
}

int render_class::gs_end_result()
{
    if (!gs_running_)
        return QF_READ_FAILED;
    drain_gs_errors();
    // The output has ended: the child is ending too.
    gs_.wait_proc();
    int code = gs_.get_exit_code1();
    drain_gs_errors();
    if (code == 0)
        return QF_READ_FAILED;
    if (code == 127) {
        g_os->printerror("render_class: ghostscript could not be run");
    } else {
        char line[sizeof gs_first_error_ + 64];
        std::snprintf(line, sizeof line, "render_class: ghostscript failed with exit code %d%s%s",
                      code, gs_first_error_[0] ? ": " : "", gs_first_error_);
        g_os->printerror_text(line);
    }
    failure_ = QF_FAILED;
    return QF_FAILED;
}

void render_class::close_gs_process()
{
    drain_gs_errors();
    pixmap_.close();
    gs_.terminate_proc1(-1);
    gs_.reset();
    gs_running_ = 0;
    pixmap_.release_input();
    softproof_.free_tables();
}

int render_class::convert_eps_to_pdf(const char *eps_path, const char *pdf_path)
{
    char eps[QF_PATH_MAX], out_word[QF_PATH_MAX + 16], bin[QF_PATH_MAX];
    support::safe_strncpy(eps, eps_path, sizeof eps);
    std::snprintf(out_word, sizeof out_word, "-sOutputFile=%s", pdf_path);
    const char *argv[] = {gs_name_, "-sDEVICE=pdfwrite", out_word, "-dEPSCrop", "-dSAFER",
                          "-dNOPAUSE", "-dBATCH", "-q", eps, nullptr};
    log_command(argv, 9);
    g_os->get_bin_dir(bin);
    cmdproc proc;
    proc.set_workdirs(bin);
    char out[4096], err[256];
    int r = proc.execute(argv, out, sizeof out, err, sizeof err);
    if (r != 0) {
        g_os->printlog("gs failed with result=%d", r);
        g_os->printlog_text(out);
        g_os->printlog("");
        g_os->printlog_text(err);
        g_os->printlog("");
    }
    return r;
}
