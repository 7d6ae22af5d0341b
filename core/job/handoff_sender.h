// The filter's side of the job hand-off: the connection to the job user's daemon (checked to
// be that user's socket) and the framed messages of a preview job and of a raw-container job.
#ifndef QF_JOB_HANDOFF_SENDER_H
#define QF_JOB_HANDOFF_SENDER_H

#include <cstdint>

class filter_class;

namespace cupsfilter {

// Connects job->socket to the daemon socket of job->user (filter::daemon_socket_path). The
// connection counts only when the path is a socket and the peer runs as the job's user or as
// root; otherwise it is closed again. 0 connected; 1 no socket could be made; -5 connection
// refused, path unusable or a peer that is not the user's.
int connect_to_monitor(filter_class *job);
// Closes job->socket (when open) and sets it to -1.
void close_monitor_socket(filter_class *job);

// The job header of a preview job: BJOB, PNAM (printer), QUEU, ONAM (both the queue), JNAM
// (title), UNAM (user), COPY (copies as decimal text), JOPT (options), JOID (job id), then
// the PPD (send_ppd_message). Stops at the first failure: 0, or that failure (-9 for a send).
int send_job_header(filter_class *job);
// The PPD file at path, read whole, as one PPDF frame: 0, the reader's result
// (filter_class::send_ppd_file) or -9.
int send_ppd_message(int socket, const char *path);
// One DATA frame of job data (at most 4096 bytes a frame by the sequence's rule): 0 or -9.
int send_data_message(filter_class *job, const void *data, uint32_t length);
// EJOB, the end of a preview job: 0 or -9.
int send_end_of_job(filter_class *job);
// The header of a raw-container job: PNAM, QUEU, DRIV, JNAM, UNAM, JOID, then STAM:
// 0 or the first failure (-9).
int send_raw_header(filter_class *job);

} // namespace cupsfilter

#endif
