// Print jobs streamed into a CUPS queue: one job with one document, of the format
// "application/vnd.cups-raw" unless another is named, filled block by block over a connection
// of the job's own; one job open at a time in a process, written from any thread.
#ifndef QF_SPOOL_CUPS_RAW_JOB_H
#define QF_SPOOL_CUPS_RAW_JOB_H

namespace cups {

// Creates a job on the queue and starts its one and last document, named by the title, in the
// document format (nullptr: the raw format, so that the queue's filter does not run; another
// format goes through the queue's filters). The job id (also in *job_id when given), or 0 when
// no job could be created or its document not started (nothing must be written then), or when
// the process's previous job is still open.
int create_raw_job(const char *queue, const char *title, int *job_id, const char *format = nullptr);

// 1 when the last create_raw_job failed because no print server answered.
int raw_job_no_server();

// Sends length bytes of the open document: 0 when the server answered "continue", else 1 (also
// when no raw job is open).
int write_raw_data(const void *data, int length);

// Ends the open document and with it the job: the IPP status of the answer (0 successful);
// "not possible" (0x0404) when no raw job is open.
int finish_raw_job(const char *queue);

// Cancels the open job instead of finishing it, so that nothing of it prints, and ends its
// document's request: the IPP status of the cancel (0 successful); "not possible" (0x0404)
// when no raw job is open.
int cancel_raw_job(const char *queue);

} // namespace cups

#endif
