// The print path's command line: the job arguments record, its parser and the entry that
// starts and ends the system layer around one job printed without a window.
#ifndef QF_JOB_QFFILTER_ARGS_H
#define QF_JOB_QFFILTER_ARGS_H

#include <cstdint>

// Where the printer data of a job goes.
enum qffilter_output_mode {
    QFOUT_STDOUT = 1,           // standard output
    QFOUT_FILE = 2,             // output_file
    QFOUT_PRINTER = 3,          // a raw job in the queue outprinter
    QFOUT_SOCKET = 4,           // the output socket
    QFOUT_SOCKET_OR_PRINTER = 5 // the output socket, else the queue
};

// The job arguments of one process. Texts point into the argument vector.
struct qffilter_args {
    const char *printer;
    const char *outprinter;
    const char *output_file;
    int32_t outsocket;
    const char *queue;
    const char *jobname;
    const char *user;
    const char *ppdfile;
    const char *psfile;
    const char *options;
    int32_t jobid;
    int32_t copies;
    const char *logfile;
    uint8_t has_logfile;
    uint8_t gui;
    uint8_t stdin_mode;
    int32_t output_mode;
    uint8_t no_job_file;
};

// The path of the job's layout XML file (a fresh temporary ".xml" file of 0600, created by
// qffilter_init and removed by qffilter_print or qffilter_exit).
extern char qffilter_layout_xml_path[260];

// Fills args with a program's defaults before its command line is parsed: empty texts, the
// given queue, job name and user, one copy, job id 0, a window, no socket.
void qffilter_default_args(qffilter_args *args, const char *queue, const char *jobname, const char *user);

// Parses the words of a command line into args (the program name included), by the option
// table in its order; words that match no option are ignored. Logs every word.
void qffilter_parse_args(int argc, char **argv, qffilter_args *args);

// Starts the system layer and the support object, parses the command line, opens a given
// log file and creates the layout XML file: 0, 1 the system layer did not start, -4 no
// memory for it.
int qffilter_init(int argc, char **argv, qffilter_args *args);

// 1 when the word is one of the options of the job arguments (a number option with its
// number), else 0.
int qffilter_known_option(const char *word);

// 1 when standard output was closed at the start of qffilter_init (it then points at
// /dev/null), else 0.
int qffilter_stdout_closed();

// The render format of the page composer for a job's colour model ("BW", "GREY", "CMYK";
// any other text is RGB) and its bits per colour channel (16, else 8).
int qffilter_render_format(const char *color_model, int color_bits);

// Prints one job without a window: 1 when its layout, initialisation or output failed, else
// the first failure of printing and closing the output (0 on success).
int qffilter_print(qffilter_args *args);

// Drains standard input when the job came on it, so the program feeding it never blocks.
void qffilter_skip_stdin(const qffilter_args *args);
// Reads standard input to its end and logs how much was skipped.
void qffilter_clear_stdin();

// Logs the final report and the allocator's report, closes the log file, removes the layout
// file when it is still there and deletes the system layer and support objects: 0.
int qffilter_exit();

#endif
