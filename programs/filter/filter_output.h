// The filter's output: every path that passes printer data on (raw pass-through, the answers
// of a raw-container peer, the renderer's output) writes through here and is counted.
#ifndef QF_FILTER_FILTER_OUTPUT_H
#define QF_FILTER_FILTER_OUTPUT_H

#include <cstddef>
#include <cstdint>

class filter_class;

namespace cupsfilter {

// Writes all n bytes to the job's output, going on after short writes: 0, or -9 when the
// output takes not all of them (the errno text is kept as the job's failure cause). The bytes
// written are added to the output byte count.
int write_output(filter_class *job, const void *data, size_t n);
// Bytes written to the output so far by any path.
uint64_t output_byte_count();
// Sets the count back to 0 and forgets the failure cause (a new job in the same process).
void reset_job_output();

// The cause of the job's failure, for the one "ERROR:" line the print system shows: the first
// cause set is kept; an empty text when none was set.
void set_failure_cause(const char *text);
const char *failure_cause();

} // namespace cupsfilter

#endif
