// The routing of one job: raw containers pass to the output without their marker; other jobs
// go to the user's daemon for preview or to a renderer child, decided on the first block.
#ifndef QF_FILTER_PRINT_FILE_H
#define QF_FILTER_PRINT_FILE_H

class filter_class;

namespace cupsfilter {

// Reads the job from input_fd (job->input_name tells whether it is standard input, "-") and
// routes it; the printer data go to job->output. 0 (also for an empty job, a raw container
// whose data all went out and a hand-off whose EJOB went out, job->handed_off then 1); -4 no
// buffer; -9 the output or the temporary copy failed; -10 the input could not be read; for a
// direct print the renderer's result (end_filter_process), 1 when it could not be started. A
// hand-off that fails before its EJOB is printed directly instead.
// answer_timeout_s: the longest silence of a raw-container peer.
int print_file(int input_fd, filter_class *job, int answer_timeout_s);

} // namespace cupsfilter

#endif
