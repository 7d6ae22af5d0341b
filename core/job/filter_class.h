// filter_class: the one job record of a filter run (what the print system's command line gave,
// the route taken, the result texts, the connection, the renderer child and the output).
#ifndef QF_JOB_FILTER_CLASS_H
#define QF_JOB_FILTER_CLASS_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "system/os_class.h"

class cmdproc;

class filter_class {
public:
    // Longest job id text, terminator included.
    static const int jobid_size = 30;

    // A new record in a 0xFF-filled heap block, every field then set to its start value:
    // no connection, counters and flags 0, texts empty, one copy, no renderer, output or
    // reader thread. nullptr without memory.
    static filter_class *create();
    // Destroys and frees a record made by create (the renderer it still owns with it).
    static void destroy(filter_class *job);

    // Reads the PPD file at path whole into a new tagged block "PPD file" (*buffer, the
    // caller frees it) of its size plus one NUL byte, *length the file's size. 0; 1 file not
    // found; -4 no memory; -1 the file could not be read (an empty file included).
    static int send_ppd_file(const char *path, char **buffer, uint32_t *length);

    int32_t socket;       // connection to the daemon or peer, -1 while there is none
    int32_t pages;        // page counter; nothing counts it
    int32_t verbosity;    // "-v" argument
    int32_t raw;          // 1 once the first block carried the raw-container marker
    int32_t no_preview;   // 1 render directly, 0 hand the job to the daemon
    int32_t handed_off;   // 1 once the daemon was sent the whole job (EJOB went out)
    int32_t has_logfile;  // 1 when "-l" was given
    char input_name[QF_PATH_MAX]; // "-" for standard input, or the temporary copy's path
    char logfile[QF_PATH_MAX];
    char jobid[jobid_size];
    char user[QF_PATH_MAX];
    char title[QF_PATH_MAX];
    char result_text[QF_PATH_MAX]; // "Ok", "Error" or "Aborted"
    char reason_text[QF_PATH_MAX];
    int32_t has_ppd;      // 1 when "--ppdfile=" was given
    char ppdfile[QF_PATH_MAX];
    char queue[QF_PATH_MAX];
    char printer[QF_PATH_MAX]; // printer name from the queue's printer configuration
    char driver[QF_PATH_MAX];
    std::string options;  // job option string, any length
    int32_t copies;
    cmdproc *renderer;    // the quillforge-nogui child with its pipes, owned
    FILE *output;         // standard output or the output file
    uint64_t reader_thread; // the thread copying the renderer's output, 0 when none

private:
    filter_class();
    ~filter_class();
    filter_class(const filter_class &) = delete;
    filter_class &operator=(const filter_class &) = delete;
};

#endif
