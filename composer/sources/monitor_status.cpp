// The print monitor's view of a CUPS job through the composer's IPP client: monitor flags from
// the job's state and its printer's state, cancelling the job, the spooler window program.
#include "sources/monitor_status.h"

#include <QCoreApplication>
#include <cstring>
#include <unistd.h>

#include "sources/ipp_client.h"
#include "support/support.h"
#include "system/os_class.h"

// Each job query works on a local ipp_printer record that starts with only the queue name, reads
// the answer out of it and releases its jobs before returning. Server states become monitor flags
// through small tables, so a new state needs a row and no new branch. Nothing is remembered
// between calls. Flags are bits that may be combined: job_status_names tests them one by one,
// whereas status_text expects a single flag.
const job_status_text job_status_texts[JOB_STATUS_TEXT_COUNT] = {
    {MONITOR_ERROR, QT_TRANSLATE_NOOP("printmonitor", "Error")},
    {MONITOR_PAUSED, QT_TRANSLATE_NOOP("printmonitor", "Paused")},
    {MONITOR_DELETING, QT_TRANSLATE_NOOP("printmonitor", "Deleting")},
    {MONITOR_PAPER_JAM, QT_TRANSLATE_NOOP("printmonitor", "Paper jam")},
    {MONITOR_OUT_OF_PAPER, QT_TRANSLATE_NOOP("printmonitor", "Out of paper")},
    {MONITOR_COVER_OPEN, QT_TRANSLATE_NOOP("printmonitor", "Cover open")},
    {MONITOR_MANUAL_FEED, QT_TRANSLATE_NOOP("printmonitor", "Manual feed expected")},
    {MONITOR_SUPPLIES_LOW, QT_TRANSLATE_NOOP("printmonitor", "Supplies low")},
    {MONITOR_WAITING, QT_TRANSLATE_NOOP("printmonitor", "Waiting")},
    {MONITOR_PRINTING, QT_TRANSLATE_NOOP("printmonitor", "Printing")},
    {MONITOR_OFFLINE, QT_TRANSLATE_NOOP("printmonitor", "Offline")},
    {MONITOR_PRINTED, QT_TRANSLATE_NOOP("printmonitor", "Printing finished")},
    {MONITOR_DELETED, QT_TRANSLATE_NOOP("printmonitor", "Job deleted")},
    {MONITOR_COMPLETE, QT_TRANSLATE_NOOP("printmonitor", "Completed")},
    {MONITOR_CANCELLED, QT_TRANSLATE_NOOP("printmonitor", "Cancelled")},
    {MONITOR_PROCESSING, QT_TRANSLATE_NOOP("printmonitor", "Processing")},
    {MONITOR_FINISHED, QT_TRANSLATE_NOOP("printmonitor", "Printing finished")},
};

namespace {

// IPP job states to monitor flags; the first row that matches is taken.
struct job_state_row {
    // An IPP job state in job_state_flags but an IPP printer state in held_by_printer. Both
    // enumerations start at 3, so a value looked up in the wrong table would match without any
    // error.
    int32_t state;
    int32_t flags;
};
// A state without a row leaves the flags at 0. Cancelled and aborted jobs give the same flag, so
// the display cannot tell them apart.
const job_state_row job_state_flags[] = {
    {IPP_JSTATE_PENDING, MONITOR_WAITING},   {IPP_JSTATE_HELD, MONITOR_PAUSED},
    {IPP_JSTATE_STOPPED, MONITOR_PAUSED},    {IPP_JSTATE_CANCELED, MONITOR_CANCELLED},
    {IPP_JSTATE_ABORTED, MONITOR_CANCELLED}, {IPP_JSTATE_COMPLETED, MONITOR_FINISHED},
    {IPP_JSTATE_PROCESSING, MONITOR_PRINTING},
};

// A held job follows its printer: idle, processing, stopped.
const job_state_row held_by_printer[] = {
    {IPP_PSTATE_IDLE, MONITOR_PROCESSING},
    {IPP_PSTATE_PROCESSING, MONITOR_PRINTING},
    {IPP_PSTATE_STOPPED, MONITOR_PAUSED},
};

// Names of job_status_names, in order.
const job_status_text flag_names[] = {
    {MONITOR_PAUSED, "PAUSED"},   {MONITOR_ERROR, "ERROR"},       {MONITOR_DELETING, "DELETING"},
    {MONITOR_PAPER_JAM, "SPOOLING"}, {MONITOR_PRINTING, "Printing"}, {MONITOR_OFFLINE, "OFFLINE"},
    {MONITOR_OUT_OF_PAPER, "PAPEROUT"}, {MONITOR_PRINTED, "PRINTED"}, {MONITOR_DELETED, "DELETED"},
    {MONITOR_BLOCKED, "BLOCKED_DEVQ"}, {MONITOR_MANUAL_FEED, "USER_INTERVENTION"},
    {MONITOR_PROCESSING, "Restarting"}, {MONITOR_COMPLETE, "COMPLETE"},
};

// A printer record holding only the queue name (at most 63 characters).
void queue_record(ipp_printer *record, const char *queue)
{
    // The record starts with no jobs and a count of 0, which is what callers find in it after a
    // query that failed.
    std::memset(record, 0, sizeof(*record));
    support::safe_strncpy(record->name, queue ? queue : "", sizeof(record->name));
}

} // namespace

// Compares for equality, so a combination such as MONITOR_PAUSED | MONITOR_OFFLINE (0x21) gives
// "unknown", as does MONITOR_BLOCKED, which has no row.
QString status_text(int32_t flag)
{
    for (const job_status_text &row : job_status_texts)
        if (row.flag == flag)
            return QCoreApplication::translate("printmonitor", row.text);
    return QStringLiteral("unknown");
}

int32_t get_job_status_flags(const char *queue, int job_id, job_lookup *lookup)
{
    job_lookup outcome = JOB_NO_ANSWER;
    int32_t flags = 0;
    ipp_printer record;
    queue_record(&record, queue);
    if (get_job_info(&record, job_id) == IPP_CLIENT_OK) {
        // An answer without a job means it is gone, while a failed call keeps JOB_NO_ANSWER.
        // monitor_decide relies on the difference: only JOB_GONE can make it count the job as
        // finished.
        outcome = record.job_count > 0 && record.jobs ? JOB_FOUND : JOB_GONE;
    }
    if (outcome == JOB_FOUND) {
        const int32_t state = record.jobs[0].state;
        for (const job_state_row &row : job_state_flags)
            if (row.state == state) {
                flags = row.flags;
                break;
            }
        // The list points at the same record, so the printer's state arrives beside the jobs
        // already held there. If this second query fails, the flags from the job state stand.
        ipp_printer_list list = {1, &record};
        if (get_printer_attrs(&list, 0, 0) == IPP_CLIENT_OK) {
            // A held job starts as MONITOR_PAUSED; with a processing printer that is replaced, not
            // joined, by MONITOR_PRINTING. A printer state without a row keeps the pause.
            if (state == IPP_JSTATE_HELD)
                for (const job_state_row &row : held_by_printer)
                    if (row.state == record.state) {
                        flags = row.flags;
                        break;
                    }
            // IPP numbers pending 3, held 4 and processing 5, so the range covers these three and
            // leaves out stopped and ended jobs. The reasons text must equal the keyword exactly.
            // The bit is added, so a printing job becomes 0x10 | 0x20 = 0x30.
            if (state >= IPP_JSTATE_PENDING && state <= IPP_JSTATE_PROCESSING &&
                std::strcmp(record.state_reasons, "offline-report") == 0)
                flags |= MONITOR_OFFLINE;
        }
    }
    printer_free_jobs(&record);
    if (lookup)
        *lookup = outcome;
    return flags;
}

// The job is looked up first because job_action takes the server's job record, not a number. If
// the look-up fails nothing is sent, and the caller is not told.
void cancel_cups_job(const char *queue, int job_id)
{
    ipp_printer record;
    queue_record(&record, queue);
    if (get_job_info(&record, job_id) == IPP_CLIENT_OK && record.job_count > 0 && record.jobs)
        job_action(&record.jobs[0], IPP_JOB_CANCEL);
    // Comes after job_action, which is handed a pointer into the record's jobs.
    printer_free_jobs(&record);
}

void start_printer_monitor(const char *queue)
{
    // "-P" and the queue as one word, so that the whole command stays within 255 characters.
    char option[2 + 234 + 1] = "-P";
    // Writes behind the "-P", with room for 234 characters and the null. With the 18 of the
    // program name and a space, the longest command is 18 + 1 + 236 = 255.
    support::safe_strncpy(option + 2, queue ? queue : "", sizeof(option) - 2);
    const char *argv[] = {"quillforge-monitor", option, nullptr};
    os_class::start_process(argv, nullptr, 1, nullptr);
}

// The buffer must hold a terminated string on entry, since its length decides where to append and
// whether a separator comes first. Flags 0x21 on an empty buffer give "PAUSED - OFFLINE", which
// needs 17 bytes; with 16 it stays "PAUSED".
void job_status_names(int32_t flags, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    size_t used = std::strlen(buffer);
    for (const job_status_text &row : flag_names) {
        if (!(flags & row.flag))
            continue;
        const char *separator = used ? " - " : "";
        const size_t need = std::strlen(separator) + std::strlen(row.text);
        // Stops at the first name that does not fit, so a shorter one further down is not put in
        // its place. The 1 is for the closing null.
        if (used + need + 1 > size)
            break;
        std::strcat(buffer + used, separator);
        std::strcat(buffer + used, row.text);
        used += need;
    }
}

void sleep_seconds(int seconds)
{
    // sleep returns the seconds left when a signal interrupts it, so the loop sleeps the rest.
    // Zero or less returns at once, before the cast could turn a negative number into a huge one.
    for (int left = seconds; left > 0;)
        left = (int)sleep((unsigned)left);
}
