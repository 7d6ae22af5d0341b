// Print jobs over libcups: create the job, start its document (raw unless another format is
// named), stream the data, finish or cancel. The job lives on libcups' default connection of the calling thread.
#include "spool/cups_raw_job.h"

#include <cups/cups.h>

namespace cups {

// The job whose document the calling thread's default connection is sending; 0 for none.
// Data is written only while a document is open: bytes sent on an idle connection would be
// read by the server as the start of the next request.
static thread_local int open_job_id = 0;
// The last create_raw_job failed because the server could not be reached.
static thread_local int no_server = 0;

int create_raw_job(const char *queue, const char *title, int *job_id, const char *format)
{
    if (job_id)
        *job_id = 0;
    no_server = 0;
    if (!queue || !queue[0] || open_job_id != 0)
        return 0;
    if (!title)
        title = "";
    if (!format || !format[0])
        format = CUPS_FORMAT_RAW;
    int id = cupsCreateJob(CUPS_HTTP_DEFAULT, queue, title, 0, nullptr);
    if (id <= 0) {
        // libcups reports a missing server like any other failure: ask for a connection.
        http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                                    cupsEncryption(), 1, 5000, nullptr);
        no_server = http == nullptr;
        httpClose(http);
        return 0;
    }
    // A job whose document cannot be started would wait for data forever: remove it again and
    // report that nothing was created.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue, id, title, format, 1) !=
        HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue, id, 0);
        return 0;
    }
    open_job_id = id;
    if (job_id)
        *job_id = id;
    return id;
}

int raw_job_no_server()
{
    return no_server;
}

int write_raw_data(const void *data, int length)
{
    if (open_job_id == 0 || length < 0 || (length > 0 && !data))
        return 1;
    return cupsWriteRequestData(CUPS_HTTP_DEFAULT, static_cast<const char *>(data),
                                (size_t)length) == HTTP_STATUS_CONTINUE
               ? 0
               : 1;
}

int finish_raw_job(const char *queue)
{
    if (open_job_id == 0)
        return (int)IPP_STATUS_ERROR_NOT_POSSIBLE;
    open_job_id = 0;
    return (int)cupsFinishDocument(CUPS_HTTP_DEFAULT, queue ? queue : "");
}

int cancel_raw_job(const char *queue)
{
    if (open_job_id == 0)
        return (int)IPP_STATUS_ERROR_NOT_POSSIBLE;
    const int id = open_job_id;
    open_job_id = 0;
    if (!queue)
        queue = "";
    // The default connection is inside the document's request: the cancel goes over a
    // connection of its own, before that request ends, so the job is never complete.
    ipp_status_t status = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                1, 30000, nullptr);
    if (http) {
        status = cupsCancelJob2(http, queue, id, 0);
        httpClose(http);
    }
    // The server refuses the rest of the document of a cancelled job; the answer only ends the
    // request, so that the connection serves the next one.
    cupsFinishDocument(CUPS_HTTP_DEFAULT, queue);
    return (int)status;
}

} // namespace cups
