// One update of the print monitor's display: the state and reason table of the job's flags,
// the spooling text and overall percent, the finished count and the error text.
#include "sources/monitor_update.h"

#include <QCoreApplication>

namespace {

// The reason texts, by reason (translated in "printmonitor"); the cancelled reason has none.
const char *const reason_texts[] = {
    "",
    QT_TRANSLATE_NOOP("printmonitor", "Out of paper"),
    QT_TRANSLATE_NOOP("printmonitor", "Error"),
    QT_TRANSLATE_NOOP("printmonitor", "Offline"),
    QT_TRANSLATE_NOOP("printmonitor", "Paused"),
    "",
};

// State from the flags when the job is neither spooling nor waiting, first match wins.
struct flag_row {
    int32_t mask;
    int32_t value;
};
const flag_row state_rows[] = {
    {MONITOR_FINISHED, MONITOR_STATE_FINISHED},
    {MONITOR_DELETING, MONITOR_STATE_DELETING},
    {MONITOR_PRINTING | MONITOR_PRINTED, MONITOR_STATE_PRINTING},
};
const flag_row reason_rows[] = {
    {MONITOR_CANCELLED, MONITOR_REASON_CANCELLED},
    {MONITOR_OUT_OF_PAPER, MONITOR_REASON_OUT_OF_PAPER},
    {MONITOR_OFFLINE, MONITOR_REASON_OFFLINE},
    {MONITOR_ERROR, MONITOR_REASON_ERROR},
};

int32_t first_match(const flag_row *rows, size_t count, int32_t flags, int32_t otherwise)
{
    for (size_t i = 0; i < count; i++)
        if (flags & rows[i].mask)
            return rows[i].value;
    return otherwise;
}

} // namespace

monitor_outcome monitor_decide(const monitor_inputs &in)
{
    monitor_outcome out;
    out.flags = in.job_id < 0 ? 0 : in.flags;
    // The server has forgotten the job: it ended while nobody looked (history off, purged).
    if (in.job_id >= 0 && in.lookup == JOB_GONE && (in.job_seen || in.done_percent > 99))
        out.flags = MONITOR_FINISHED;
    // A print into a file or a stream has no queue job to follow: it ends with the print path.
    const bool ended_unqueued = in.job_id < 0 && in.done_percent > 99;
    if (ended_unqueued)
        out.flags = MONITOR_FINISHED;

    if (in.job_id < 0 && !ended_unqueued) {
        out.state = MONITOR_STATE_SPOOLING;
    } else if (out.flags & MONITOR_WAITING) {
        out.text = QStringLiteral("Job is waiting");
        out.state = MONITOR_STATE_WAITING;
    } else {
        out.state = first_match(state_rows, sizeof(state_rows) / sizeof(state_rows[0]), out.flags,
                                MONITOR_STATE_SPOOLING);
        out.reason = first_match(reason_rows, sizeof(reason_rows) / sizeof(reason_rows[0]),
                                 out.flags, MONITOR_REASON_NONE);
        if (out.state == MONITOR_STATE_SPOOLING && in.previous_state > MONITOR_STATE_SPOOLING)
            out.state = in.previous_state;
        if (out.state == MONITOR_STATE_PRINTING)
            out.text = status_text(MONITOR_PRINTING);
        else if (out.state == MONITOR_STATE_DELETING)
            out.text = status_text(MONITOR_DELETING);
        else if (out.state == MONITOR_STATE_FINISHED)
            out.text = status_text(MONITOR_FINISHED);
        if (out.reason == MONITOR_REASON_CANCELLED)
            out.text = status_text(MONITOR_CANCELLED);
    }

    if (out.state == MONITOR_STATE_FINISHED || out.reason == MONITOR_REASON_CANCELLED) {
        out.finished_count = in.finished_count + 1;
        out.finished = out.finished_count > MONITOR_FINISHED_UPDATES;
    } else {
        out.finished_count = 0;
    }

    if (out.state == MONITOR_STATE_SPOOLING)
        out.text = QCoreApplication::translate("printmonitor", "Spooling page %1/%2")
                       .arg(in.current_page + 1)
                       .arg(in.page_count);

    // A job without pages has nothing to divide.
    if (out.state == MONITOR_STATE_SPOOLING && in.page_count > 0) {
        const float step = 100.0f / (float)in.page_count;
        out.percent = (int32_t)((float)in.page_progress * step / 100.0f + (float)in.current_page * step);
    }

    if (out.reason != MONITOR_REASON_NONE) {
        const QString reason = out.reason == MONITOR_REASON_CANCELLED
                                   ? QString()
                                   : QCoreApplication::translate("printmonitor",
                                                                 reason_texts[out.reason]);
        out.text += QStringLiteral(" - %1").arg(reason);
    }
    out.set_bar = out.state == MONITOR_STATE_SPOOLING || out.state == MONITOR_STATE_PRINTING ||
                  out.percent > 0.5;
    if (in.error_code != 0) {
        out.text = QCoreApplication::translate("printmonitor", "ERROR: printing failed!");
        out.failed = true;
    }
    return out;
}
