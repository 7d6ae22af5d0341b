// The print path's command line: the option table of the job arguments, the start of the
// system layer, draining standard input and the end of the process's print path.
#include "job/qffilter_args.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "support/result_codes.h"
#include "support/support.h"
#include "support/version_text.h"
#include "system/os_class.h"

char qffilter_layout_xml_path[260];

static FILE *log_stream = nullptr;

// Standard output was closed when the program started.
static int stdout_closed = 0;

// Holds each standard descriptor that came closed open on /dev/null, so that no log, pipe or
// file of the job takes its number (output for standard output would then go into it).
static void hold_standard_descriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        if (fd == STDOUT_FILENO)
            stdout_closed = 1;
        int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

namespace {

enum option_kind { PREFIX, EXACT, NUMBER };

// What an option does with the record.
enum option_effect {
    SET_TEXT,           // the text field takes the rest of the word
    SET_PSFILE,         // the job file, which clears no_job_file
    SET_NUMBER,         // the number field takes the number
    SET_LOGFILE,
    CLEAR_GUI,
    SET_STDIN,
    SET_OUTPUT_FILE,
    SET_STDOUT,
    SET_OUTPRINTER,
    SET_OUTSOCKET
};

struct option_row {
    const char *name;
    option_kind kind;
    option_effect effect;
    size_t field;           // offset of the field in qffilter_args
};

#define FIELD(f) offsetof(qffilter_args, f)

// The options in the order in which a word is tested against them.
const option_row options[] = {
    {"--printer=", PREFIX, SET_TEXT, FIELD(printer)},
    {"--queue=", PREFIX, SET_TEXT, FIELD(queue)},
    {"--jobname=", PREFIX, SET_TEXT, FIELD(jobname)},
    {"--user=", PREFIX, SET_TEXT, FIELD(user)},
    {"--ppdfile=", PREFIX, SET_TEXT, FIELD(ppdfile)},
    {"--psfile=", PREFIX, SET_PSFILE, FIELD(psfile)},
    {"--options=", PREFIX, SET_TEXT, FIELD(options)},
    {"--jobid=", NUMBER, SET_NUMBER, FIELD(jobid)},
    {"--copies=", NUMBER, SET_NUMBER, FIELD(copies)},
    {"--logfile=", PREFIX, SET_LOGFILE, FIELD(logfile)},
    {"--nogui", EXACT, CLEAR_GUI, 0},
    {"--stdin", EXACT, SET_STDIN, 0},
    {"--output=", PREFIX, SET_OUTPUT_FILE, FIELD(output_file)},
    {"--stdout", EXACT, SET_STDOUT, 0},
    {"--outprinter=", PREFIX, SET_OUTPRINTER, FIELD(outprinter)},
    {"--outsocket=", NUMBER, SET_OUTSOCKET, FIELD(outsocket)},
};

// A decimal number as "%d" reads it at the start of text: optional blanks and sign, at
// least one digit; the rest is ignored. False when no number starts there or when it does
// not fit 32 bits.
bool read_number(const char *text, int32_t *value)
{
    errno = 0;
    char *end = nullptr;
    long long v = strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = (int32_t)v;
    return true;
}

// Applies the first option that matches the word; false when none does.
bool apply_option(const char *word, qffilter_args *args)
{
    char *base = reinterpret_cast<char *>(args);
    for (const option_row &o : options) {
        size_t n = strlen(o.name);
        const char *rest = word + n;
        int32_t number = 0;
        if (o.kind == EXACT ? strcmp(word, o.name) != 0 : strncmp(word, o.name, n) != 0)
            continue;
        if (o.kind == NUMBER && !read_number(rest, &number))
            continue;
        switch (o.effect) {
        case SET_TEXT:
            *reinterpret_cast<const char **>(base + o.field) = rest;
            break;
        case SET_PSFILE:
            args->psfile = rest;
            args->no_job_file = 0;
            break;
        case SET_NUMBER:
            *reinterpret_cast<int32_t *>(base + o.field) = number;
            break;
        case SET_LOGFILE:
            args->logfile = rest;
            args->has_logfile = 1;
            break;
        case CLEAR_GUI: args->gui = 0; break;
        case SET_STDIN: args->stdin_mode = 1; break;
        case SET_OUTPUT_FILE:
            args->output_mode = QFOUT_FILE;
            args->output_file = rest;
            break;
        case SET_STDOUT: args->output_mode = QFOUT_STDOUT; break;
        case SET_OUTPRINTER:
            // A socket already named keeps its socket: the queue becomes its fallback.
            args->outprinter = rest;
            args->output_mode = (args->output_mode == QFOUT_SOCKET ||
                                 args->output_mode == QFOUT_SOCKET_OR_PRINTER)
                                    ? QFOUT_SOCKET_OR_PRINTER
                                    : QFOUT_PRINTER;
            break;
        case SET_OUTSOCKET:
            args->outsocket = number;
            args->output_mode = args->output_mode == QFOUT_PRINTER ? QFOUT_SOCKET_OR_PRINTER
                                                                    : QFOUT_SOCKET;
            break;
        }
        return true;
    }
    return false;
}

} // namespace

void qffilter_default_args(qffilter_args *args, const char *queue, const char *jobname, const char *user)
{
    std::memset(args, 0, sizeof(*args));
    args->printer = args->outprinter = args->output_file = args->options = "";
    args->ppdfile = args->psfile = "";
    args->queue = queue;
    args->jobname = jobname;
    args->user = user;
    args->copies = 1;
    args->gui = 1;
    args->outsocket = -1;
}

void qffilter_parse_args(int argc, char **argv, qffilter_args *args)
{
    args->stdin_mode = 0;
    args->output_mode = QFOUT_PRINTER;
    args->printer = nullptr;
    args->no_job_file = 1;
    for (int i = 0; i < argc; i++) {
        char line[3072];
        snprintf(line, sizeof line, "argument %d: '%s'", i, argv[i] ? argv[i] : "");
        g_os->printlog_text(line);
        apply_option(argv[i], args);
    }
}

int qffilter_known_option(const char *word)
{
    qffilter_args scratch;
    qffilter_default_args(&scratch, "", "", "");
    return word && apply_option(word, &scratch) ? 1 : 0;
}

int qffilter_stdout_closed()
{
    return stdout_closed;
}

int qffilter_init(int argc, char **argv, qffilter_args *args)
{
    hold_standard_descriptors();
    g_os = new os_class();
    g_support = new support();
    if (!g_os || !g_support) {
        fputs("Out of memory\n", stderr);
        return QF_NO_MEMORY;
    }
    if (g_os->init() != QF_OK) {
        fputs("could not initialize os class\n", stderr);
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    // A file past the file-size limit fails its write (EFBIG) and so the job, as a full disk
    // does, instead of ending the process without a word.
    signal(SIGXFSZ, SIG_IGN);
    g_os->set_use_language(1);
    g_os->set_log_enabled(1);
    g_os->set_error_enabled(1);

    qffilter_parse_args(argc, argv, args);
    // Temporary files of jobs that were killed before they could clean up.
    g_os->remove_stale_temp_files();

    if (args->has_logfile && args->logfile) {
        FILE *f = fopen(args->logfile, "a");
        if (f) {
            setvbuf(f, nullptr, _IONBF, 0);
            g_os->set_logfile(f);
            log_stream = f;
        }
    }

    // The layout file is made now, exclusively and private to the user.
    qffilter_layout_xml_path[0] = 0;
    char name[260];
    if (g_os->create_temp_file(name, ".xml") == QF_OK)
        support::safe_strncpy(qffilter_layout_xml_path, name, sizeof qffilter_layout_xml_path);
    else
        g_os->printerror("qffilter_init: could not create the layout file");

    char date[64];
    g_os->format_current_date(date);
    g_os->printlog("\n\n------------------------------------------------------------");
    g_os->printlog_text(qf_version_text());
    g_os->printlog_text(date);
    return QF_OK;
}

void qffilter_clear_stdin()
{
    char block[1024];
    long skipped = 0;
    for (;;) {
        ssize_t n = read(STDIN_FILENO, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        skipped += n;
    }
    g_os->printlog("qffilter_clear_stdin skipped %d bytes",
                   skipped > 0x7FFFFFFF ? 0x7FFFFFFF : (int)skipped);
}

void qffilter_skip_stdin(const qffilter_args *args)
{
    if (args->stdin_mode)
        qffilter_clear_stdin();
}

int qffilter_exit()
{
    g_os->printlog("Report at qffilter_exit");
    g_support->print_memory_usage(1);
    if (qffilter_layout_xml_path[0]) {
        g_os->delete_file(qffilter_layout_xml_path);
        qffilter_layout_xml_path[0] = 0;
    }
    if (log_stream) {
        g_os->set_logfile(stderr);
        fclose(log_stream);
        log_stream = nullptr;
    }
    delete g_support;
    delete g_os;
    g_support = nullptr;
    g_os = nullptr;
    return 0;
}
