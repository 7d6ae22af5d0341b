// How many threads the print path works with: the processors the process may run on (its
// CPU mask and its control group's processor quota), or the number the environment variable
// QUILLFORGE_THREADS gives (1 keeps every stage on the job's thread).
#ifndef QF_SYSTEM_WORKER_THREADS_H
#define QF_SYSTEM_WORKER_THREADS_H

// The variable that overrides the processor count (tests and benchmarks).
#define QF_THREADS_VARIABLE "QUILLFORGE_THREADS"

// Most threads one stage of the print path starts.
static const int qf_max_worker_threads = 64;

// The print path's thread count, 1 .. qf_max_worker_threads; read anew at every call.
int worker_thread_count();

// Band threads (threads that draw a document's bands ahead of its reader) for one document:
// up to wanted of them, fewer while other documents of the process hold some, so that all
// documents together have at most worker_thread_count() beyond the least each one is given
// whatever the others hold; the number granted (least .. wanted, or wanted when fewer).
int reserve_band_threads(int wanted, int least = 0);
// Gives back band threads reserved (when the document's threads have ended).
void release_band_threads(int count);

// The processors the process may use: those of its CPU mask, fewer where its control group
// allows less processor time (a quota of 1.5 processors gives 2); at least 1.
int usable_processor_count();

// The processors a control group quota allows, as whole processors rounded up, for the
// process whose /proc/self/cgroup text is at cgroup_file, with the control group file
// systems mounted at root (cgroup v2 cpu.max, or v1 cpu.cfs_quota_us and cpu.cfs_period_us,
// the smallest quota of the group and its parents); 0 when no quota applies.
int cgroup_processor_quota(const char *root, const char *cgroup_file);

#endif
