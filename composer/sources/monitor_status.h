// The print monitor's view of a CUPS job: monitor flags from the job's and its printer's
// state, their texts, cancelling the job, and the outside monitor program of a queue.
#ifndef QF_COMPOSER_SOURCES_MONITOR_STATUS_H
#define QF_COMPOSER_SOURCES_MONITOR_STATUS_H

#include <QString>
#include <cstddef>
#include <cstdint>

// Monitor flags of one update.
enum monitor_flag : int32_t {
    MONITOR_PAUSED = 0x1,
    MONITOR_ERROR = 0x2,
    MONITOR_DELETING = 0x4,
    MONITOR_PAPER_JAM = 0x8,
    MONITOR_PRINTING = 0x10,
    MONITOR_OFFLINE = 0x20,
    MONITOR_OUT_OF_PAPER = 0x40,
    MONITOR_PRINTED = 0x80,
    MONITOR_DELETED = 0x100,
    MONITOR_BLOCKED = 0x200,
    MONITOR_MANUAL_FEED = 0x400,
    MONITOR_PROCESSING = 0x800,
    MONITOR_COMPLETE = 0x1000,
    MONITOR_SUPPLIES_LOW = 0x2000,
    MONITOR_COVER_OPEN = 0x4000,
    MONITOR_CANCELLED = 0x8000,
    MONITOR_WAITING = 0x80000,
    MONITOR_FINISHED = 0x100000
};

// What the print server said about the job asked for.
enum job_lookup : int {
    JOB_FOUND = 0,     // the server reported the job
    JOB_GONE = 1,      // the server answered and knows no such job
    JOB_NO_ANSWER = 2  // the server could not be reached or sent no answer
};

// One row of the texts shown for the flags, in the order that decides which text wins.
struct job_status_text {
    int32_t flag;
    const char *text;   // English; translated in "printmonitor"
};
#define JOB_STATUS_TEXT_COUNT 17
extern const job_status_text job_status_texts[JOB_STATUS_TEXT_COUNT];

// The translated text of the row whose flag equals flag; "unknown" when there is none.
QString status_text(int32_t flag);
// The monitor flags of job job_id in queue: 0 when the server cannot be reached or knows no
// such job. *lookup (may be null) tells which.
int32_t get_job_status_flags(const char *queue, int job_id, job_lookup *lookup = nullptr);
// Asks the server to cancel job job_id of queue, as the user of this process.
void cancel_cups_job(const char *queue, int job_id);
// Starts the outside monitor program for queue ("quillforge-monitor -P<queue>"), detached,
// from an argument list; its result is not used.
void start_printer_monitor(const char *queue);
// Appends to buffer (size bytes) the names of the set flags, each after " - " unless the
// buffer is empty, as long as the next name with its separator fits whole.
void job_status_names(int32_t flags, char *buffer, size_t size);
// Sleeps whole seconds.
void sleep_seconds(int seconds);

#endif
