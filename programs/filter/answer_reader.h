// The end of a raw-container job's exchange with its peer: STOM, then the peer's answers
// (printer data for the output, log lines, a result) until they end or the peer falls silent.
#ifndef QF_FILTER_ANSWER_READER_H
#define QF_FILTER_ANSWER_READER_H

class filter_class;

namespace cupsfilter {

// Silence after which the answer reader gives up when the system configuration sets none.
constexpr int default_answer_timeout_s = 30;

// Sends STOM and, when it went out, reads the answers on the calling thread
// (socket_read_thread) unless timeout_s is 0 (no wait; below 0 no limit): 0, or -9 when STOM
// could not be sent.
int send_stop_raw(filter_class *job, int timeout_s);
// Reads the peer's answers: BRAW and INFO are logged, DATA goes to the output, ERAW (once its
// payload is complete) and MSGR (with its result) end them, other tags are logged; the end of
// the connection, a failed read or timeout_s seconds without a byte end them too. The result
// of an MSGR, else 0.
int socket_read_thread(filter_class *job, int timeout_s);

} // namespace cupsfilter

#endif
