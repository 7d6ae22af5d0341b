// How many threads the print path works with: the processors online, or the number the
// environment variable QUILLFORGE_THREADS gives (1 keeps every stage on the job's thread).
#ifndef QF_SYSTEM_WORKER_THREADS_H
#define QF_SYSTEM_WORKER_THREADS_H

// The variable that overrides the processor count (tests and benchmarks).
#define QF_THREADS_VARIABLE "QUILLFORGE_THREADS"

// Most threads one stage of the print path starts.
static const int qf_max_worker_threads = 64;

// The print path's thread count, 1 .. qf_max_worker_threads; read anew at every call.
int worker_thread_count();

#endif
