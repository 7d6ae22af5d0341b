// qffilter's entry: one job per process, from the print system's command line to the exit
// code it reads; a failed job ends with one "ERROR:" line that the print system shows.
#include "filter_entry.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "filter_abort.h"
#include "filter_args.h"
#include "filter_output.h"
#include "job/filter_class.h"
#include "job_record.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "print_file.h"
#include "support/support.h"
#include "support/version_text.h"
#include "system/os_class.h"

namespace cupsfilter {

namespace {

const char *const no_input_text = "No input file specified! Use -h for help\n";

// Fatal messages from verbosity 0, errors from 1, the log (the master switch) from 2.
void set_log_switches(int verbosity)
{
    // The levels add up: 0 enables fatal messages, 1 errors as well, 2 and above all three; a
    // negative verbosity disables them all.
    g_os->set_fatal_enabled(verbosity >= 0);
    g_os->set_error_enabled(verbosity >= 1);
    g_os->set_log_enabled(verbosity >= 2);
}

// The driver name from the queue's PPD file into job->driver.
void read_driver_name(filter_class *job)
{
    char *ppd = nullptr;
    uint32_t length = 0;
    job->driver[0] = 0;
    // The text is searched only when the file could be read. Either failure leaves the driver name
    // empty and is logged, but the job goes on.
    if (filter_class::send_ppd_file(job->ppdfile, &ppd, &length) != QF_OK ||
        !driver_from_ppd(ppd, job->driver))
        g_os->printerror("main: driver name not found in ppd");
    // The buffer is released even after a failed read, since the pointer starts as null and shows
    // whether there is one.
    if (ppd)
        g_support->memfree(ppd);
    std::string line = std::string("main: printer driver is ") + job->driver;
    g_os->printlog_text(line.c_str());
}

// Printer name and driver from the printer configuration of the job's queue, when there is one.
void read_printer_config(filter_class *job)
{
    prefs_class *prefs = prefs_class::create();
    if (!prefs)
        return;
    if (prefs->open(0, 0, 1) == QF_OK) {
        int found = -1;
        // The first configuration whose name or short name equals the queue wins, because the loop
        // ends once found is no longer negative. Either name may be null and is then not compared.
        for (int i = 0; i < prefs->get_num_configs() && found < 0; i++) {
            const char *name = prefs->get_config_strval(i, QFI_NAME);
            const char *short_name = prefs->get_config_strval(i, QFI_SHORT);
            if ((name && std::strcmp(name, job->queue) == 0) ||
                (short_name && std::strcmp(short_name, job->queue) == 0))
                found = i;
        }
        if (found < 0) {
            std::string line =
                std::string("main: no printer configuration for the queue ") + job->queue;
            g_os->printlog_text(line.c_str());
        } else if (prefs->select_config(found) == QF_OK) {
            // This replaces the driver name taken from the PPD, so read_driver_name has to run
            // first. Without a matching configuration the PPD's name stays.
            support::safe_strncpy(job->printer, prefs->get_item_strval(QFI_NAME),
                                  sizeof(job->printer));
            support::safe_strncpy(job->driver, prefs->get_item_strval(QFI_DRIVER),
                                  sizeof(job->driver));
        }
        prefs->close();
    }
    prefs_class::destroy(prefs);
}

// Closes what the command line opened, unless it is a standard stream.
void close_io(const filter_command &cmd, FILE *output)
{
    // The test leaves out both standard input (0) and an input that was never opened (-1). The
    // output comes as its own parameter because a default output is held in job->output, not in
    // the command.
    if (cmd.input_fd > STDIN_FILENO)
        close(cmd.input_fd);
    if (output && output != stdout)
        std::fclose(output);
}

} // namespace

bool driver_from_ppd(const char *ppd_text, char *driver)
{
    driver[0] = 0;
    const char *key = "<</morvPrinterDriver(";
    const char *start = ppd_text ? std::strstr(ppd_text, key) : nullptr;
    if (!start)
        return false;
    start += std::strlen(key);
    // "<</morvPrinterDriver(abc)" gives "abc". Without a closing bracket the rest of the text is
    // taken; either way at most 259 bytes are copied, leaving room for the closing zero.
    const char *end = std::strchr(start, ')');
    size_t n = end ? (size_t)(end - start) : std::strlen(start);
    if (n > QF_PATH_MAX - 1)
        n = QF_PATH_MAX - 1;
    std::memcpy(driver, start, n);
    driver[n] = 0;
    return true;
}

int filter_exit_code(const filter_class *job, int result, unsigned long long output_bytes)
{
    // This must come before the byte count test: a job handed to the daemon writes nothing to the
    // output and would otherwise be reported as aborted.
    if (result == QF_OK && (job->handed_off || job->raw))
        return 0;
    if (output_bytes == 0)
        return QF_ABORTED;
    // A failure after some output keeps its own code: a result of -9 is returned as it is, and the
    // print system sees its low 8 bits, 247.
    return result == QF_OK || result == QF_NO_MORE_PAGES ? 0 : result;
}

int filter_main(int argc, char **argv)
{
    setvbuf(stderr, nullptr, _IONBF, 0);
    // A vanished reader or a full file shows as a failed write, never as the end of the process.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    filter_class *job = filter_class::create();
    if (!job) {
        std::fputs("print_file: Could not allocate classes\n", stderr);
        return QF_NO_MEMORY;
    }
    filter_command cmd;
    if (argc < 2) {
        std::fputs(no_input_text, stderr);
        filter_class::destroy(job);
        return 1;
    }
    parse_filter_args(argc, argv, job, &cmd, stderr);
    // Three cases end here: help, a command line that failed with its message already written, and
    // options without an input, which still need one. Only help exits with 0.
    if (cmd.what != filter_command::run || cmd.input.empty()) {
        if (cmd.what == filter_command::run)
            std::fputs(no_input_text, stderr);
        close_io(cmd, cmd.output_file);
        filter_class::destroy(job);
        return cmd.what == filter_command::help ? 0 : 1;
    }
    support::safe_strncpy(job->input_name, cmd.input.c_str(), sizeof(job->input_name));
    job->output = cmd.output_file;
    // Without an output argument, standard input goes to standard output and "job.ps" goes to
    // "job.prn". A derived name of 260 characters or more is not opened and ends like a failed
    // open.
    if (!job->output) {
        std::string name = cmd.input == "-" ? "-" : default_output_name(cmd.input);
        job->output = name == "-" ? stdout
                      : name.size() < QF_PATH_MAX ? std::fopen(name.c_str(), "wbe")
                                                  : nullptr;
        if (!job->output) {
            std::fputs("Could not open output file\n", stderr);
            close_io(cmd, nullptr);
            filter_class::destroy(job);
            return 1;
        }
    }

    // The steps below use these two globals, the watcher thread and print_file included, so they
    // are set up before any of them. Until then messages go straight to stderr.
    g_os = new os_class(QF_LOG_FILTER);
    g_support = new support();
    if (g_os->init() != QF_OK) {
        std::fputs("print_file: Could not initialize os class\n", stderr);
        close_io(cmd, job->output);
        filter_class::destroy(job);
        return 1;
    }
    g_os->set_use_language(1);
    g_os->set_logfile(stderr);
    set_log_switches(job->verbosity);
    // The log stays on stderr when no log file was named or it cannot be opened; an existing file
    // is appended to.
    FILE *log = nullptr;
    if (job->has_logfile && (log = std::fopen(job->logfile, "ae")) != nullptr)
        g_os->set_logfile(log);

    g_os->printlog("\n\n-----------------------------------------------------------------------");
    std::string banner = std::string("cupsfilter started ") + qf_version_text();
    g_os->printlog_text(banner.c_str());
    char date[64];
    g_os->format_current_date(date);
    g_os->printlog_text(date);

    read_driver_name(job);
    // Only an answer of 1 turns preview on; any other result means a direct print. route_document
    // reads the switch to decide whether to try the daemon.
    int preview = g_os->check_flag_file(job->user, job->queue, "prv", 0, nullptr);
    job->no_preview = preview == 1 ? 0 : 1;
    g_os->printlog("getting prv flag file no_preview_mode=%d", job->no_preview);
    read_printer_config(job);
    if (install_abort_handler() != QF_OK)
        g_os->printerror("main: the SIGTERM watcher could not be started");

    int result = print_file(cmd.input_fd, job, g_os->get_daemon_answer_timeout());
    // The texts must be set before the record is written and before the fallback below reads
    // reason_text.
    set_result_texts(job, result);
    if (job->has_ppd)
        write_job_info_file(job);
    g_os->printlog("qfprint: at end of main result=%d", result);
    int code = filter_exit_code(job, result, output_byte_count());
    if (code != 0) {
        // The print system shows this line as the job's reason.
        const char *cause = failure_cause();
        if (!cause[0])
            cause = output_byte_count() == 0 ? "the job produced no printer data"
                                             : job->reason_text;
        std::fprintf(stderr, "ERROR: %s\n", cause);
    }

    // From here on a SIGTERM no longer reaches the system layer that is going away.
    abort_disarm();
    // The log leaves the file before the file is closed, so that the system layer does not hold a
    // closed stream.
    g_os->set_logfile(stderr);
    if (log)
        std::fclose(log);
    // The output is read from the job record, so this has to come before the job is destroyed.
    close_io(cmd, job->output);
    filter_class::destroy(job);
    delete g_support;
    delete g_os;
    g_support = nullptr;
    g_os = nullptr;
    return code;
}

} // namespace cupsfilter
