// qffilter's command line: the forms are tested in a fixed order, the first match deciding;
// anything that matches no form is the input, then the output.
#include "filter_args.h"

#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "job/filter_class.h"
#include "support/support.h"
#include "support/version_text.h"

namespace cupsfilter {

namespace {

// Each form: its prefix and what it does with the rest of the argument; false when the
// argument does not match after all (it is then tested against the next forms).
struct arg_form {
    const char *prefix;
    // The rest starts just behind the prefix and may be empty. True with *too_long set still means
    // that the form matched: the search stops and the command line is then refused.
    bool (*apply)(const char *rest, filter_class *job, bool *too_long);
};

// Copies a name into a 260-byte field, or reports it as too long.
bool take_name(char *field, const char *rest, bool *too_long)
{
    // The limit counts the closing zero: 259 characters fit, 260 do not. Returning true keeps an
    // overlong name from being tried as the input or the output; the caller acts on the flag.
    if (std::strlen(rest) >= QF_PATH_MAX) {
        *too_long = true;
        return true;
    }
    support::safe_strncpy(field, rest, QF_PATH_MAX);
    return true;
}

bool form_logfile(const char *rest, filter_class *job, bool *too_long)
{
    job->has_logfile = 1;
    return take_name(job->logfile, rest, too_long);
}

bool form_ppdfile(const char *rest, filter_class *job, bool *too_long)
{
    // take_name returns true either way, so only the flag tells whether the path was kept. has_ppd
    // is set after that test; filter_main writes the job record only when it is set.
    take_name(job->ppdfile, rest, too_long);
    if (*too_long)
        return true;
    job->has_ppd = 1;
    // The queue of a PPD path ".../<queue>.ppd", unless one was given before it.
    size_t n = std::strlen(rest);
    if (!job->queue[0] && n >= 5) {
        for (size_t i = n - 5 + 1; i-- > 0;) {
            if (rest[i] == '/') {
                // For "/p/office.ppd" n is 13 and the last slash is at 2, so 13 - 4 - 3 = 6
                // characters, "office", are copied. The search starts at n - 5, ahead of the
                // four-character ending, so len cannot fall below 0. A path without a slash sets
                // no queue.
                size_t len = n - 4 - (i + 1);
                std::memcpy(job->queue, rest + i + 1, len);
                job->queue[len] = 0;
                break;
            }
        }
    }
    return true;
}

bool form_queue(const char *rest, filter_class *job, bool *too_long)
{
    // Overwrites a queue derived from an earlier --ppdfile=, so the explicit name wins in either
    // order.
    return take_name(job->queue, rest, too_long);
}

bool form_jobid(const char *rest, filter_class *job, bool *)
{
    // The id ends at the first white space, so "42 x" gives "42", and is cut to what the field
    // holds. An empty id is no match, and the argument then counts as positional.
    size_t n = 0;
    while (rest[n] && !std::isspace((unsigned char)rest[n]))
        n++;
    if (n == 0)
        return false;
    if (n > (size_t)filter_class::jobid_size - 1)
        n = filter_class::jobid_size - 1;
    std::memcpy(job->jobid, rest, n);
    job->jobid[n] = 0;
    return true;
}

bool form_username(const char *rest, filter_class *job, bool *too_long)
{
    return take_name(job->user, rest, too_long);
}

bool form_title(const char *rest, filter_class *job, bool *)
{
    // A title too long for its field is cut, not refused as the names are.
    support::safe_strncpy(job->title, rest, sizeof(job->title));
    return true;
}

// A decimal number, as sscanf's %d reads it: optional sign, then at least one digit.
bool read_decimal(const char *rest, int *value)
{
    const char *p = rest;
    if (*p == '-' || *p == '+')
        p++;
    if (!std::isdigit((unsigned char)*p))
        return false;
    // Reading stops at the first character that is no digit, so "3x" gives 3; values beyond the
    // clamp become plus or minus 2147483647. When this function returns false, *value has not been
    // set.
    long v = std::strtol(rest, nullptr, 10);
    if (v > 0x7FFFFFFF)
        v = 0x7FFFFFFF;
    if (v < -0x7FFFFFFF)
        v = -0x7FFFFFFF;
    *value = (int)v;
    return true;
}

bool form_copies(const char *rest, filter_class *job, bool *)
{
    int v;
    if (!read_decimal(rest, &v))
        return false;
    job->copies = v;
    return true;
}

bool form_options(const char *rest, filter_class *job, bool *)
{
    job->options = rest;
    return true;
}

bool form_ignored(const char *, filter_class *, bool *)
{
    // Counting as a match swallows the argument; otherwise it would be opened as the input or the
    // output.
    return true;
}

bool form_verbosity(const char *rest, filter_class *job, bool *)
{
    // A bare "-v" is no match and becomes positional. "-v-1" is accepted, and set_log_switches
    // then turns off even the fatal messages.
    int v;
    if (!read_decimal(rest, &v))
        return false;
    job->verbosity = v;
    return true;
}

// No prefix here is the start of another, so an argument reaches at most one apply function. A new
// prefix that extends an existing one must stand before it, or the shorter one takes its
// arguments.
const arg_form forms[] = {
    {"-l", form_logfile},
    {"--ppdfile=", form_ppdfile},
    {"--queue=", form_queue},
    {"--jobid=", form_jobid},
    {"--username=", form_username},
    {"--title=", form_title},
    {"--copies=", form_copies},
    {"--options=", form_options},
    {"---", form_ignored},
    {"-v", form_verbosity},
};

} // namespace

void write_filter_help(FILE *err)
{
    std::fprintf(err, "qffilter %s\n", qf_version_number());
    std::fputs("Usage: qffilter --ppdfile=... --queue=... --jobid=... --username=...\n"
               "  --cupsoptions=... --title=... -vVERBOSE -lLOGFILE\n"
               "  input output\n"
               "  - instead of in/output means use stdin/stdout\n"
               "Supported input file formats: PS, PDF, RAW\n",
               err);
}

std::string default_output_name(const std::string &input)
{
    // "job.ps" gives "job.prn", while "job.pdf" gives "job.pdf.prn"; the test is case-sensitive.
    std::string base = input;
    if (base.size() >= 3 && base.compare(base.size() - 3, 3, ".ps") == 0)
        base.resize(base.size() - 3);
    return base + ".prn";
}

void parse_filter_args(int argc, char **argv, filter_class *job, filter_command *cmd, FILE *err)
{
    int positional = 0;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        bool matched = false, too_long = false;
        for (const arg_form &f : forms) {
            size_t n = std::strlen(f.prefix);
            if (std::strncmp(arg, f.prefix, n) == 0 && f.apply(arg + n, job, &too_long)) {
                matched = true;
                break;
            }
        }
        // Help ends the parse at once; files opened for earlier arguments stay open until the
        // caller closes them.
        if (!matched && std::strcmp(arg, "-h") == 0) {
            write_filter_help(err);
            cmd->what = filter_command::help;
            return;
        }
        if (!matched) {
            positional++;
            if (positional > 2) {
                std::fprintf(err, "qfprint: spurious argument %s\n", arg);
                cmd->what = filter_command::fail;
                return;
            }
            too_long = std::strlen(arg) >= QF_PATH_MAX;
        }
        if (too_long) {
            std::fprintf(err, "qfprint: name too long: %s\n", arg);
            cmd->what = filter_command::fail;
            return;
        }
        if (matched)
            continue;
        // Only 1 or 2 gets here, as a third was refused above. Files are opened while arguments
        // are still being read, so an existing output file is already emptied when a later
        // argument fails.
        if (positional == 1) {
            cmd->input = arg;
            cmd->input_fd = std::strcmp(arg, "-") == 0 ? STDIN_FILENO
                                                       : open(arg, O_RDONLY | O_CLOEXEC);
            if (cmd->input_fd < 0) {
                std::fprintf(err, "qfprint: cannot read %s\n", arg);
                cmd->what = filter_command::fail;
                return;
            }
        } else {
            cmd->output = arg;
            cmd->output_file = std::strcmp(arg, "-") == 0 ? stdout : std::fopen(arg, "wbe");
            if (!cmd->output_file) {
                std::fprintf(err, "qfprint: cannot write %s\n", arg);
                cmd->what = filter_command::fail;
                return;
            }
        }
    }
}

} // namespace cupsfilter
