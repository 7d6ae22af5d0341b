// Running a piece of a test as another user: a forked child that drops to the given uid and
// gid (root only) and reports over a pipe when it has done its part.
#ifndef QF_TESTS_USERDAEMON_AS_USER_H
#define QF_TESTS_USERDAEMON_AS_USER_H

#include <functional>
#include <sys/types.h>

namespace qf_test {

// A child process running as uid/gid: it runs setup, writes one byte to say it is ready, then
// stays until it is stopped (its work, such as a listening socket, stays alive meanwhile).
class as_user {
public:
    // Starts the child; ready() tells whether it came that far.
    as_user(uid_t uid, gid_t gid, const std::function<bool()> &setup);
    // Stops the child by its process id and reaps it.
    ~as_user();
    as_user(const as_user &) = delete;
    as_user &operator=(const as_user &) = delete;

    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
    bool ready_;
};

} // namespace qf_test

#endif
