// Running a part of a test in a forked child as another user, with its GoogleTest checks: the
// child prints its failures and reports them by its exit code. Also the private user id such
// children run as, the zombie check over the test process's children and its thread count.
#ifndef QF_TESTS_COMMON_CHILD_AS_USER_H
#define QF_TESTS_COMMON_CHILD_AS_USER_H

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qf_test {

// A user id of no account that belongs to this test process (offset 0 to 3 give further ones):
// what runs as it is the test's own, whatever else runs on the machine at the time.
uid_t private_uid(int offset = 0);

// Runs body in a forked child as uid and gid, without supplementary groups, keeping CAP_KILL
// when keep_kill is set (so that the child could signal any process). The child's failed
// checks are printed by the child and give exit code 1. The child's exit code; -1 when it
// could not be started or was still running after limit_s seconds (then it is killed).
int run_as_child(uid_t uid, gid_t gid, const std::function<void()> &body, bool keep_kill = false,
                 int limit_s = 120);

// Process ids of the children of this process that have ended and were not reaped.
std::vector<int> zombie_children();

// The threads of this process now; -1 when /proc cannot be read.
int thread_count();

// The threads of this process once at most want are left, or after two seconds: threads that
// were joined leave the process's task list a moment after the join.
int thread_count_down_to(int want);

// The threads of this process once their number has stayed the same for 20 ms (at most two
// seconds): the count at rest after threads were joined.
int thread_count_settled();

// Copies a program to path with mode 0755: a copy, not a link, so that /proc/<pid>/exe of a
// process started from it names path.
bool copy_program(const std::string &from, const std::string &to);

} // namespace qf_test

#endif
