// Print jobs over libcups: create the job, start its document (raw unless another format is
// named), stream the data, finish or cancel, over a connection of the job's own.
#include "spool/cups_raw_job.h"

#include <cups/cups.h>

#include <atomic>
#include <mutex>

namespace cups {

namespace {

// The job whose document is being sent, with the connection that carries it. The print path
// opens the job on one thread and writes from its printing thread: libcups' default connection
// belongs to one thread only, so the job keeps a connection of its own. Data is written only
// while a document is open: bytes sent on an idle connection would be read by the server as
// the start of the next request.
struct open_job {
    std::mutex lock;
    http_t *http = nullptr;
    int id = 0;
};

open_job job;
// The last create_raw_job failed because the server could not be reached.
std::atomic<int> no_server{0};

http_t *connect_to_server(int timeout_ms)
{
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                        timeout_ms, nullptr);
}

// Ends the job's request and closes its connection; job.lock is held.
ipp_status_t end_document(const char *queue)
{
    const ipp_status_t status = cupsFinishDocument(job.http, queue ? queue : "");
    httpClose(job.http);
    job.http = nullptr;
    job.id = 0;
    return status;
}

} // namespace

int create_raw_job(const char *queue, const char *title, int *job_id, const char *format)
{
    if (job_id)
        *job_id = 0;
    no_server = 0;
    std::lock_guard<std::mutex> hold(job.lock);
    if (!queue || !queue[0] || job.id != 0)
        return 0;
    if (!title)
        title = "";
    if (!format || !format[0])
        format = CUPS_FORMAT_RAW;
    http_t *http = connect_to_server(30000);
    if (!http) {
        no_server = 1;
        return 0;
    }
    int id = cupsCreateJob(http, queue, title, 0, nullptr);
    if (id <= 0) {
        httpClose(http);
        return 0;
    }
    // A job whose document cannot be started would wait for data forever: remove it again and
    // report that nothing was created.
    if (cupsStartDocument(http, queue, id, title, format, 1) != HTTP_STATUS_CONTINUE) {
        httpClose(http);
        http_t *other = connect_to_server(30000);
        if (other) {
            cupsCancelJob2(other, queue, id, 0);
            httpClose(other);
        }
        return 0;
    }
    job.http = http;
    job.id = id;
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
    std::lock_guard<std::mutex> hold(job.lock);
    if (job.id == 0 || length < 0 || (length > 0 && !data))
        return 1;
    return cupsWriteRequestData(job.http, static_cast<const char *>(data), (size_t)length) ==
                   HTTP_STATUS_CONTINUE
               ? 0
               : 1;
}

int finish_raw_job(const char *queue)
{
    std::lock_guard<std::mutex> hold(job.lock);
    if (job.id == 0)
        return (int)IPP_STATUS_ERROR_NOT_POSSIBLE;
    return (int)end_document(queue);
}

int cancel_raw_job(const char *queue)
{
    std::lock_guard<std::mutex> hold(job.lock);
    if (job.id == 0)
        return (int)IPP_STATUS_ERROR_NOT_POSSIBLE;
    if (!queue)
        queue = "";
    // The job's connection is inside the document's request: the cancel goes over a
    // connection of its own, before that request ends, so the job is never complete.
    ipp_status_t status = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    http_t *http = connect_to_server(30000);
    if (http) {
        status = cupsCancelJob2(http, queue, job.id, 0);
        httpClose(http);
    }
    // The server refuses the rest of the document of a cancelled job; the answer only ends the
    // request.
    end_document(queue);
    return (int)status;
}

} // namespace cups
