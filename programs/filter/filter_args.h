// The command line of qffilter: job description options, then the input and the output, read
// into the job record; the help text and the messages of a command line that cannot run.
#ifndef QF_FILTER_FILTER_ARGS_H
#define QF_FILTER_FILTER_ARGS_H

#include <cstdio>
#include <string>

class filter_class;

namespace cupsfilter {

// What the command line asked for.
struct filter_command {
    enum action { run = 0, help = 1, fail = 2 } what = run;
    std::string input;  // "-" for standard input; empty when none was given
    std::string output; // "-" for standard output; empty when none was given
    int input_fd = -1;  // the input opened for reading (0 for standard input)
    FILE *output_file = nullptr; // the output opened for writing (stdout for "-")
};

// Reads the arguments (argv[1] .. argv[argc - 1]) into job and cmd by the forms of the
// filter's command line, the first matching form deciding; the input and the output are
// opened as they come. An input that cannot be read, an output that cannot be created, a
// third positional argument or a name (log, PPD, queue, user, input, output) of 260
// characters or more ends with fail and its message on err. "-h" gives help; the caller
// closes what was opened.
void parse_filter_args(int argc, char **argv, filter_class *job, filter_command *cmd, FILE *err);

// The help text, written to err.
void write_filter_help(FILE *err);

// The output file name of an input without an output: the input less a final ".ps", plus
// ".prn".
std::string default_output_name(const std::string &input);

} // namespace cupsfilter

#endif
