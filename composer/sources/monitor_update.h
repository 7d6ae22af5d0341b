// One update of the print monitor's display, decided from the job's monitor flags and what the
// print path last reported: display state, reason, progress text and bar, finished count.
#ifndef QF_COMPOSER_SOURCES_MONITOR_UPDATE_H
#define QF_COMPOSER_SOURCES_MONITOR_UPDATE_H

#include <QString>
#include <cstdint>

#include "sources/monitor_status.h"

// Display states of an update.
enum monitor_state : int32_t {
    MONITOR_STATE_NONE = 0,   // before the first update
    MONITOR_STATE_SPOOLING = 1,
    MONITOR_STATE_WAITING = 2,
    MONITOR_STATE_PRINTING = 3,
    MONITOR_STATE_DELETING = 4,
    MONITOR_STATE_FINISHED = 5
};

// Reasons appended to the progress text.
enum monitor_reason : int32_t {
    MONITOR_REASON_NONE = 0,
    MONITOR_REASON_OUT_OF_PAPER = 1,
    MONITOR_REASON_ERROR = 2,
    MONITOR_REASON_OFFLINE = 3,
    MONITOR_REASON_PAUSED = 4,
    MONITOR_REASON_CANCELLED = 5   // shown without a text
};

// Updates in a row that saw the job finished or cancelled before the dialog is done: one more
// than this.
#define MONITOR_FINISHED_UPDATES 5

// What one update starts from.
struct monitor_inputs {
    int32_t flags = 0;          // from the print server; 0 without a job id
    job_lookup lookup = JOB_NO_ANSWER;
    bool job_seen = false;      // the server has reported the job in an earlier update
    int32_t job_id = -1;
    int32_t done_percent = 0;   // 100 once the print path has ended successfully
    int32_t previous_state = MONITOR_STATE_NONE;
    int32_t finished_count = 0;
    int32_t page_count = 0;
    int32_t current_page = 0;   // counted from 0
    int32_t page_progress = 0;  // percent of the current page
    int32_t error_code = 0;
};

// What the update shows and keeps.
struct monitor_outcome {
    int32_t flags = 0;          // the flags the display followed
    int32_t state = MONITOR_STATE_SPOOLING;
    int32_t reason = MONITOR_REASON_NONE;
    QString text;               // progress text; empty leaves the label as it is
    int32_t percent = 0;
    bool set_bar = false;       // the progress bar is set to percent
    int32_t finished_count = 0;
    bool finished = false;      // the dialog reports that it is done
    bool failed = false;        // the print path reported an error: stop following the job
};

// Decides one update. A job the server no longer knows, after it reported it or after the
// print path ended, counts as finished, and so does a print without a queue job once the
// print path has ended; a server that gives no answer changes nothing.
monitor_outcome monitor_decide(const monitor_inputs &in);

#endif
