// cups_class: the state of a queue (accepting, started, pending jobs, state message), read and
// set through the server, and the state of one job.
#include <cstdio>
#include <cstring>

#include "spool/cups_class.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// The operation, its name in the log, and the value that asks for it.
struct switch_request {
    // The steps loop sends `on` for a nonzero wanted value and `off` for zero.
    ipp_op_t on, off;
    // A printf format with exactly one %d, which receives the wanted value when the request fails.
    const char *message;
};

const switch_request accept_request = {IPP_OP_CUPS_ACCEPT_JOBS, IPP_OP_CUPS_REJECT_JOBS,
                                       "cups::get_or_set_printer_status: CUPS_ACCEPT_JOBS=%d failed"};
const switch_request start_request = {IPP_OP_RESUME_PRINTER, IPP_OP_PAUSE_PRINTER,
                                      "cups::get_or_set_printer_status: CUPS_START_PRINTER=%d failed"};

} // namespace

// Works in two modes over one shared attribute query. With set 0 it fills *accepting, *started and
// *job_info from the server; with set nonzero it reads them as the wanted state, *job_info then
// being the purge flag. When reading, a negative job_id asks for the number of jobs and any other
// for that job's state. QF_DEVICE_MISMATCH still means that the work was done: the outputs are
// filled, or the switches were sent.
int cups_class::get_or_set_printer_status(const char *queue, const char *new_uri, int set,
                                          int job_id, int *accepting, int *started,
                                          int *job_info)
{
    static const char *const who = "cups::get_or_set_printer_status";
    if (!connection) {
        g_os->printerror("cups::get_or_set_printer_status: can't connect to CUPS server");
        return QF_NO_SERVER;
    }
    const char *name = queue ? queue : "";
    const char *uri_wanted = new_uri ? new_uri : "";
    char printer[QF_CUPS_PRINTER_URI];
    printer_uri(name, printer);
    // These defaults stand when the name is empty or the server answers with an error status. In
    // set mode they then count as the current state, so asking for an accepting, started queue
    // sends neither switch request.
    int state = IPP_PSTATE_IDLE;
    int queue_accepting = 1;
    int mismatch = 0;
    int answered = 0;
    // An empty name, as get_job_status passes, has no single queue to ask about, so the device
    // comparison is skipped and mismatch stays 0.
    if (name[0]) {
        static const char *const wanted[] = {"device-uri", "printer-state", "printer-state-message",
                                             "printer-is-accepting-jobs"};
        ipp_t *request = new_request(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4,
                      nullptr, wanted);
        ipp_t *answer = nullptr;
        int result = send_request(request, "/", who, "IPP_GET_PRINTER_ATTRIBUTES", &answer);
        // QF_OK from send_request does not settle the IPP status, which is tested separately here.
        // An error status is logged and the method goes on with the defaults, while a failed send
        // returns at once.
        if (result == QF_OK && answer && ippGetStatusCode(answer) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
            answered = 1;
            ipp_attribute_t *a = ippFindAttribute(answer, "device-uri", IPP_TAG_URI);
            if (a) {
                const char *uri = ippGetString(a, 0, nullptr);
                uri = uri ? uri : "";
                // The server writes file:/dev/null as file:///dev/null.
                bool wanted_null = !std::strcmp(uri_wanted, "file:/dev/null") ||
                                   !std::strcmp(uri_wanted, "file:///dev/null");
                bool queue_null = !std::strcmp(uri, "file:/dev/null") ||
                                  !std::strcmp(uri, "file:///dev/null");
                if ((std::strncmp(uri_wanted, "usb", 3) == 0 && std::strcmp(uri, uri_wanted) != 0) ||
                    (!wanted_null && queue_null))
                    mismatch = 1;
            }
            a = ippFindAttribute(answer, "printer-state", IPP_TAG_ENUM);
            if (a)
                state = ippGetInteger(a, 0);
            a = ippFindAttribute(answer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
            if (a)
                queue_accepting = ippGetBoolean(a, 0);
            // An answer without a message clears the stored text, so that one from an earlier
            // query does not linger.
            a = ippFindAttribute(answer, "printer-state-message", IPP_TAG_TEXT);
            if (prefs)
                prefs->set_item_strval(QFI_STATEMESSAGE, a ? ippGetString(a, 0, nullptr) : "");
        } else if (result == QF_OK) {
            g_os->printerror("cups::get_or_set_printer_status: IPP_GET_PRINTER_ATTRIBUTES get "
                             "'device-uri' failed");
        } else {
            ippDelete(answer);
            return result;
        }
        ippDelete(answer);
    }
    // *started has three values: 0 stopped, 1 idle or unknown, 2 processing.
    if (!set) {
        *accepting = answered ? queue_accepting : 1;
        *started = !answered ? 1 : state == IPP_PSTATE_PROCESSING ? 2
                                 : state == IPP_PSTATE_STOPPED    ? 0
                                                                  : 1;
    } else {
        // Purge first, then accept or reject and resume or pause only where the state differs.
        int first_failure = QF_OK;
        // A failed purge does not stop the switches below; its code is kept and returned at the
        // end.
        if (*job_info) {
            ipp_t *request = new_request(IPP_OP_PURGE_JOBS);
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer);
            int r = admin_request(request, who, "IPP_PURGE_JOBS");
            if (r != QF_OK && first_failure == QF_OK)
                first_failure = r;
        }
        // Wanted and current are compared as zero or nonzero, so a *started of 2 saved from an
        // earlier read equals a running queue and sends nothing.
        struct step {
            const switch_request *kind;
            int wanted, current;
        } steps[] = {{&accept_request, *accepting, queue_accepting},
                     {&start_request, *started, state != IPP_PSTATE_STOPPED}};
        for (const step &s : steps) {
            if ((s.wanted != 0) == (s.current != 0))
                continue;
            ipp_op_t op = s.wanted ? s.kind->on : s.kind->off;
            ipp_t *request = new_request(op);
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer);
            ipp_t *answer = nullptr;
            int r = send_request(request, "/admin/", who, ippOpString(op), &answer);
            ippDelete(answer);
            if (r != QF_OK) {
                g_os->printerror(s.kind->message, s.wanted);
                if (first_failure == QF_OK)
                    first_failure = r;
            }
        }
        // A refused request outranks a device mismatch, which is reported only when everything
        // sent here succeeded.
        if (first_failure != QF_OK)
            return first_failure;
        return mismatch ? QF_DEVICE_MISMATCH : QF_OK;
    }

    // Jobs of the queue (of every queue for an empty name).
    static const char *const job_attributes[] = {"job-id", "job-state"};
    ipp_t *request = new_request(IPP_OP_GET_JOBS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                  job_attributes);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer);
    ipp_t *answer = nullptr;
    int result = send_request(request, "/", who, "IPP_GET_JOBS", &answer);
    // *accepting and *started are already overwritten at this point, so a caller must check the
    // result before using them.
    if (result != QF_OK) {
        ippDelete(answer);
        return result;
    }
    int jobs = 0;
    int id = -1, job_state = -1;
    // The walk ends inside the body, because the last job has no separator after it and must still
    // be counted when the attribute is null. With jobs 7 (state 3) and 8 (state 5), the separator
    // closes 7 and the end closes 8: jobs is 2, and job_id 8 gives 5.
    for (ipp_attribute_t *a = ippFirstAttribute(answer);; a = ippNextAttribute(answer)) {
        // A job group ends at a separator or at the end of the answer.
        if (!a || !ippGetName(a)) {
            if (id >= 0 || job_state >= 0) {
                jobs++;
                if (job_id >= 0 && id == job_id)
                    *job_info = job_state;
            }
            // Without this reset, a group lacking one of the attributes would inherit it from the
            // job before.
            id = -1;
            job_state = -1;
            if (!a)
                break;
            continue;
        }
        // Skips the operation attributes that open the answer; the separator after them finds both
        // values at -1 and counts nothing.
        if (ippGetGroupTag(a) != IPP_TAG_JOB)
            continue;
        if (!std::strcmp(ippGetName(a), "job-id") && ippGetValueTag(a) == IPP_TAG_INTEGER)
            id = ippGetInteger(a, 0);
        else if (!std::strcmp(ippGetName(a), "job-state") && ippGetValueTag(a) == IPP_TAG_ENUM)
            job_state = ippGetInteger(a, 0);
    }
    ippDelete(answer);
    // A job_id that was not found leaves *job_info untouched, so callers preset it to a value that
    // is no job state.
    if (job_id < 0)
        *job_info = jobs;
    return mismatch ? QF_DEVICE_MISMATCH : QF_OK;
}

// Queries into locals and returns QF_OK whatever happened, so the result does not show whether the
// items were refreshed. QFI_STATEMESSAGE is stored during the query itself, even when the device
// mismatches.
int cups_class::get_printer_status()
{
    const char *queue = prefs->get_item_strval(QFI_SHORT);
    int accepting = prefs->get_item_value(QFI_ACCEPTING);
    int started = prefs->get_item_value(QFI_QUEUESTATE);
    int jobs = -1;
    // The device the configuration's port items name is the one the queue should have.
    char uri[QF_CUPS_DEVICE_URI] = "";
    build_device_uri(uri);
    // The job_id of -1 makes jobs receive the queue's job count.
    int result = get_or_set_printer_status(queue, uri, 0, -1, &accepting, &started, &jobs);
    // A failed query or a queue left on another device keeps the items as they were.
    if (result == QF_OK) {
        prefs->set_item_value(QFI_ACCEPTING, accepting);
        prefs->set_item_value(QFI_QUEUESTATE, started);
        prefs->set_item_value(QFI_JOBCOUNT, jobs);
    }
    return QF_OK;
}

// The purge item travels in the job_info parameter, which set mode reads as a flag. The outcome of
// the requests is not passed on to the caller.
int cups_class::set_printer_status()
{
    const char *queue = prefs->get_item_strval(QFI_SHORT);
    int accepting = prefs->get_item_value(QFI_ACCEPTING);
    int started = prefs->get_item_value(QFI_QUEUESTATE);
    int purge = prefs->get_item_value(QFI_PURGEJOBS);
    char uri[QF_CUPS_DEVICE_URI] = "";
    build_device_uri(uri);
    get_or_set_printer_status(queue, uri, 1, 0, &accepting, &started, &purge);
    return QF_OK;
}

// For a negative job_id, returns the number of jobs over all queues. Otherwise QF_OK means that
// the job is still pending, held, processing or stopped, -1 that it has ended, QF_NOT_OPENED that
// the server did not list it, and QF_NOT_FOUND that the query failed.
int cups_class::get_job_status(int job_id)
{
    int accepting = 1, started = 1, job_info = -1;
    int result = get_or_set_printer_status("", "", 0, job_id, &accepting, &started, &job_info);
    // No answer to the job query is a failed query, not a missing job.
    if (result != QF_OK && result != QF_DEVICE_MISMATCH)
        return QF_NOT_FOUND;
    if (job_id < 0)
        return job_info;
    if (job_info == -1)
        return QF_NOT_OPENED;
    // The IPP job states above stopped (6) are the final ones: canceled 7, aborted 8 and completed
    // 9 give -1, while processing (5) gives QF_OK.
    return job_info > IPP_JSTATE_STOPPED ? -1 : QF_OK;
}
