// render_class, the Ghostscript side: the argument words of a start, the child with its
// output and error pipes read together, the end of its page stream told apart from its
// failure, the kill and reap at close, and the EPS-to-PDF conversion.
#include "job/render_class.h"
#include "support/result_codes.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/support.h"
#include "system/cancel_class.h"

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

// Ghostscript reads a name that begins with "%" as a device ("%pipe%" runs a command,
// "%stdin" reads its input) and one that begins with "-" as an option: such a relative name is
// handed over as an absolute path, so it can only ever name the file (any_relative: every
// relative name). QF_OK, or QF_FAILED when the current directory is unknown or the path does
// not fit.
static int document_word(const char *path, char *out, size_t size, bool any_relative = false)
{
    if (path[0] == '/' || (!any_relative && path[0] != '%' && path[0] != '-')) {
        if (std::strlen(path) >= size)
            return QF_FAILED;
        std::strcpy(out, path);
        return QF_OK;
    }
    char cwd[QF_PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return QF_FAILED;
    const char *sep = cwd[std::strlen(cwd) - 1] == '/' ? "" : "/";
    int n = std::snprintf(out, size, "%s%s%s", cwd, sep, path);
    return n > 0 && (size_t)n < size ? QF_OK : QF_FAILED;
}

// An output file name as Ghostscript's OutputFile takes it: a name that begins with "%" or "|"
// becomes absolute (it would name a device or a command; any_relative: every relative name),
// and every "%" is doubled (a single one is a page number format). QF_OK, or QF_FAILED when it
// does not fit.
static int output_file_word(const char *path, char *out, size_t size, bool any_relative = false)
{
    char absolute[QF_PATH_MAX + 8];
    if (path[0] != '/' && (any_relative || path[0] == '%' || path[0] == '|')) {
        char cwd[QF_PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return QF_FAILED;
        const char *sep = cwd[std::strlen(cwd) - 1] == '/' ? "" : "/";
        int n = std::snprintf(absolute, sizeof absolute, "%s%s%s", cwd, sep, path);
        if (n <= 0 || (size_t)n >= sizeof absolute)
            return QF_FAILED;
        path = absolute;
    }
    size_t used = 0;
    for (const char *p = path; *p; p++) {
        size_t need = *p == '%' ? 2 : 1;
        if (used + need >= size)
            return QF_FAILED;
        out[used++] = *p;
        if (*p == '%')
            out[used++] = '%';
    }
    out[used] = 0;
    return QF_OK;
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
    if (std::strcmp(path_, "-_") == 0)
        r |= add_word(path_);
    else if (document_word(path_, word, sizeof word) == 0)
        r |= add_word(word);
    else
        r = QF_FAILED;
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
    // Ghostscript never outlives the print path, and a cancel ends it at once.
    gs_.set_end_with_parent(1);
    if (gs_.create_proc(gs_argv_) != 0) {
        g_os->printerror("render::start_gs_process: create ghostscript process failed");
        return QF_FAILED;
    }
    g_os->printlog("render::start_gs_process: create ghostscript process successful");
    cancel_class::add_child(gs_.get_pid1());
    gs_running_ = 1;
    gs_timed_out_ = 0;
    gs_deadline_ms_ = os_class::monotonic_ms() + (int64_t)g_os->get_gs_timeout() * 1000;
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
        // writes many messages never blocks on a full error pipe; a cancel ends the wait.
        if (cancel_class::requested()) {
            gs_end_ = 1;
            failure_ = QF_ABORTED;
            break;
        }
        // A job that never ends (a PostScript loop) is ended once Ghostscript has delivered
        // nothing for the time limit.
        const int limit_s = g_os->get_gs_timeout();
        int wait_ms = -1;
        if (limit_s > 0) {
            int64_t left = gs_deadline_ms_ - os_class::monotonic_ms();
            if (left <= 0) {
                char line[200];
                std::snprintf(line, sizeof line,
                              "render_class: ghostscript delivered no page data for %d s "
                              "(QF_GSTIMEOUT), the job is ended",
                              limit_s);
                g_os->printerror_text(line);
                gs_timed_out_ = 1;
                gs_end_ = 1;
                failure_ = QF_FAILED;
                break;
            }
            wait_ms = left > INT_MAX ? INT_MAX : (int)left;
        }
        struct pollfd fds[3] = {{gs_.get_output_fd(), POLLIN, 0},
                                {cancel_class::wake_fd(), POLLIN, 0},
                                {gs_.get_error_fd(), POLLIN, 0}};
        int nfds = fds[2].fd >= 0 ? 3 : 2;
        if (poll(fds, (nfds_t)nfds, wait_ms) < 0) {
            if (errno == EINTR)
                continue;
            gs_end_ = 1;
            break;
        }
        if (nfds == 3 && fds[2].revents)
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
        if (n > 0 && limit_s > 0)
            gs_deadline_ms_ = os_class::monotonic_ms() + (int64_t)limit_s * 1000;
    }
    return delivered > 0 || !gs_end_ ? delivered : -1;
}

int render_class::gs_end_result()
{
    if (!gs_running_)
        return QF_READ_FAILED;
    drain_gs_errors();
    // The output has ended: the child is ending too (or is ended now, after a cancel).
    cancel_class::remove_child(gs_.get_pid1());
    if (cancel_class::requested() || gs_timed_out_)
        gs_.end_proc1(128 + SIGTERM, gs_grace_ms);
    gs_.wait_proc();
    int code = gs_.get_exit_code1();
    drain_gs_errors();
    if (cancel_class::requested()) {
        failure_ = QF_ABORTED;
        return QF_ABORTED;
    }
    if (gs_timed_out_) {
        failure_ = QF_FAILED;
        return QF_FAILED;
    }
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
    // SIGTERM first, so that gsmorv ends its own Ghostscript child; both are reaped.
    cancel_class::remove_child(gs_.get_pid1());
    gs_.end_proc1(-1, gs_grace_ms);
    gs_.reset();
    gs_running_ = 0;
    pixmap_.release_input();
    softproof_.free_tables();
}

int render_class::convert_eps_to_pdf(const char *eps_path, const char *pdf_path)
{
    char eps[QF_PATH_MAX + 8], out_name[2 * QF_PATH_MAX + 16], out_word[2 * QF_PATH_MAX + 32];
    char bin[QF_PATH_MAX], given[QF_PATH_MAX];
    support::safe_strncpy(given, eps_path ? eps_path : "", sizeof given);
    // Ghostscript runs in the program directory: relative names are the caller's.
    if (document_word(given, eps, sizeof eps, true) != 0 ||
        output_file_word(pdf_path ? pdf_path : "", out_name, sizeof out_name, true) != 0) {
        g_os->printerror("render_class::convert_eps_to_pdf: path too long");
        return 1;
    }
    std::snprintf(out_word, sizeof out_word, "-sOutputFile=%s", out_name);
    const char *argv[] = {gs_name_, "-sDEVICE=pdfwrite", out_word, "-dEPSCrop", "-dSAFER",
                          "-dNOPAUSE", "-dBATCH", "-q", eps, nullptr};
    log_command(argv, 9);
    g_os->get_bin_dir(bin);
    cmdproc proc;
    // Ghostscript runs in the program directory when there is one: a configured directory that
    // was never made would keep it from starting at all (both paths are absolute here).
    struct stat dir;
    if (stat(bin, &dir) == 0 && S_ISDIR(dir.st_mode))
        proc.set_workdirs(bin);
    // A file that never ends (a PostScript loop) is ended at the print path's Ghostscript
    // time limit.
    const int limit_s = g_os->get_gs_timeout();
    if (limit_s > 0)
        proc.set_time_limit((int64_t)limit_s * 1000);
    char out[4096], err[256];
    int r = proc.execute(argv, out, sizeof out, err, sizeof err);
    if (proc.timed_out()) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "render_class::convert_eps_to_pdf: ghostscript did not end within %d s "
                      "(QF_GSTIMEOUT), the conversion is ended",
                      limit_s);
        g_os->printerror_text(line);
        return QF_TIMEOUT;
    }
    if (r != 0) {
        g_os->printlog("gs failed with result=%d", r);
        g_os->printlog_text(out);
        g_os->printlog("");
        g_os->printlog_text(err);
        g_os->printlog("");
    }
    return r;
}
