// The renderer child of a direct print: quillforge-nogui started from the program directory
// with the job as arguments, its printer data copied to the filter's output by a reader thread.
#ifndef QF_FILTER_RENDERER_CHILD_H
#define QF_FILTER_RENDERER_CHILD_H

#include <string>
#include <vector>

class filter_class;

namespace cupsfilter {

// The renderer's argument vector for the job (program path first).
std::vector<std::string> renderer_arguments(const filter_class *job);

// Starts the renderer and the reader thread that copies its standard output to the job's
// output and reads its standard error (logged at verbosity 2 and more, else dropped) in the
// same wait: 0, or 1 when the child or the thread cannot be started (no child is left then).
int start_filter_process(filter_class *job);
// Closes the renderer's input, waits for it and joins the reader thread: 0 after a renderer
// that ended with 0; its exit status (128 + signal for one a signal ended) otherwise; -9 when
// the output did not take its data.
int end_filter_process(filter_class *job);

} // namespace cupsfilter

#endif
