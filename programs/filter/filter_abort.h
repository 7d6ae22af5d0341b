// The filter's answer to SIGTERM (a job cancelled in the print system): a thread that waits
// for the signal, resets the printer through the back end's side channel, ends the renderer
// and removes the job's temporary copy before the process ends with -1.
#ifndef QF_FILTER_FILTER_ABORT_H
#define QF_FILTER_FILTER_ABORT_H

namespace cupsfilter {

// Blocks SIGTERM for the process (call before any other thread starts) and starts the
// thread that waits for it: 0, or -999 when the thread cannot be started (SIGTERM then keeps
// its default action).
int install_abort_handler();
// The renderer child to end on SIGTERM (0: none). Setting 0 waits while the watcher is at
// work, so a child is never reaped under its feet.
void abort_set_renderer(int pid);
// The temporary copy to remove on SIGTERM (nullptr: none); removing it through
// abort_remove_copy keeps the two apart.
void abort_set_copy(const char *path);
// Makes a later SIGTERM wait until the process has ended (called before the system layer goes).
void abort_disarm();
// Deletes the registered copy (when there is one) and forgets it.
void abort_remove_copy();

} // namespace cupsfilter

#endif
