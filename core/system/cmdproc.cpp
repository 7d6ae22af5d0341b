// cmdproc: child processes with pipes to their standard input, output and error. Output and
// error are read together with poll(), so neither pipe can fill up and block a child.
#include "system/cmdproc.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "support/support.h"
#include "system/os_class.h"

// Block size of collect_output and clear_write_buffer.
static const int collect_block = 1024;
static const int drain_block = 4096;
// Time a child ended at the time limit has after SIGTERM before SIGKILL.
static const int limit_grace_ms = 500;

// The two ends are stored only on success, so after a failure they keep what they held before: -1
// for a pipe never opened, which close_end passes over.
static int make_pipe(int *read_end, int *write_end)
{
    int fds[2];
    // Close-on-exec is set in the same call that makes the pipe. Set later, a child started
    // meanwhile by another thread could keep a copy of a write end, and the reader would not see
    // the end of data.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return 1;
    *read_end = fds[0];
    *write_end = fds[1];
    return 0;
}

// The process id travels in the pointer's own value, so the thread needs no memory of the cmdproc,
// which may be gone before the child ends.
static void *reap_child(void *arg)
{
    os_class::wait_process((int)(intptr_t)arg, nullptr);
    return nullptr;
}

// Reaps a child that is still running from a detached thread with every signal blocked, so
// that forgetting it does not leave a zombie behind.
static void reap_in_background(int pid)
{
    int code;
    if (os_class::poll_process(pid, &code) != 0)
        return; // ended and reaped now, or not our child
    sigset_t all, old;
    // A new thread inherits the signal mask of its creator, so the signals are blocked before
    // pthread_create and the caller's mask is put back afterwards. A SIGTERM for the process is
    // then never handled on the reaping thread, where it would interrupt none of the job's own
    // calls.
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t t;
        pthread_create(&t, &attr, reap_child, (void *)(intptr_t)pid);
        pthread_attr_destroy(&attr);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// A copy of a working directory in a tagged block; nullptr for none.
static char *copy_text(const char *text, int *failed)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    char *copy = g_support ? (char *)g_support->memalloc((uint32_t)n, "cmdproc::set_workdirs(dir)")
                           : nullptr;
    if (!copy) {
        *failed = 1;
        return nullptr;
    }
    std::memcpy(copy, text, n);
    return copy;
}

static void free_text(char **text)
{
    if (*text && g_support)
        g_support->memfree(*text);
    *text = nullptr;
}

// Descriptors start at -1 because 0 is a valid one: with 0 here, the first reset would close the
// caller's own standard input.
cmdproc::cmdproc()
    : pid2_(0), pid1_(0), input_read_(-1), input_write_(-1), link_read_(-1), link_write_(-1),
      output_read_(-1), output_write_(-1), error_read_(-1), error_write_(-1), error2_read_(-1),
      error2_write_(-1), workdir1_(nullptr), workdir2_(nullptr), exit_code2_(0), exit_code1_(0),
      keep_stdin_(0), started1_(0)
{
}

cmdproc::~cmdproc()
{
    reset();
    free_text(&workdir1_);
    free_text(&workdir2_);
}

// Setting the member to -1 makes a second call harmless. A stale number could by then belong to
// another open file, which would be closed instead.
void cmdproc::close_end(int *fd)
{
    if (*fd >= 0) {
        close(*fd);
        *fd = -1;
    }
}

void cmdproc::set_keep_stdin(int flag)
{
    keep_stdin_ = flag;
}

// Each call replaces both directories, so leaving out dir2 drops an earlier second one. After
// QF_NO_MEMORY a directory that could not be copied is null, while the other may be set.
int cmdproc::set_workdirs(const char *dir1, const char *dir2)
{
    free_text(&workdir1_);
    free_text(&workdir2_);
    int failed = 0;
    workdir1_ = copy_text(dir1, &failed);
    workdir2_ = copy_text(dir2, &failed);
    return failed ? QF_NO_MEMORY : QF_OK;
}

// A return of 1 can leave pipe ends open, and with two commands the first child may already be
// running under pid1_. Nothing is undone here: the caller's reset, or the destructor, closes the
// ends and hands that child to the background reaper.
int cmdproc::start(const char *const *argv1, const char *const *argv2)
{
    if (make_pipe(&error_read_, &error_write_) || make_pipe(&input_read_, &input_write_) ||
        make_pipe(&output_read_, &output_write_))
        return 1;
    if (argv2 && make_pipe(&link_read_, &link_write_))
        return 1;

    os_class::child_io io1;
    io1.in_fd = keep_stdin_ ? -1 : input_read_;
    io1.out_fd = argv2 ? link_write_ : output_write_;
    io1.err_fd = error_write_;
    io1.workdir = workdir1_;
    io1.end_with_parent = end_with_parent_;
    int pid = 0;
    if (os_class::start_process(argv1, &io1, 0, &pid) != 0)
        return 1;
    pid1_ = pid;
    started1_ = 1;
    exit_code1_ = 0;
    // The parent drops its copies of the ends the child now holds. A pipe reports end of data only
    // when its last write end is closed, so keeping error_write_ would leave collect_output
    // waiting after the child has ended. With two children output_write_ stays open for now,
    // because the second child still needs it.
    close_end(&input_read_);
    close_end(&error_write_);
    close_end(argv2 ? &link_write_ : &output_write_);
    if (!argv2)
        return 0;

    if (make_pipe(&error2_read_, &error2_write_))
        return 1;
    os_class::child_io io2;
    io2.in_fd = link_read_;
    io2.out_fd = output_write_;
    io2.err_fd = error2_write_;
    io2.workdir = workdir2_;
    io2.end_with_parent = end_with_parent_;
    if (os_class::start_process(argv2, &io2, 0, &pid) != 0)
        return 1;
    pid2_ = pid;
    exit_code2_ = 0;
    // The parent's link_write_ was closed after the first start. With link_read_ closed as well,
    // the second child sees end of input when the first ends, and the first child's writes fail
    // once the second is gone.
    close_end(&error2_write_);
    close_end(&link_read_);
    close_end(&output_write_);
    return 0;
}

int cmdproc::create_proc(const char *const *argv)
{
    return start(argv, nullptr);
}

int cmdproc::create_proc(const char *command_line)
{
    if (!command_line)
        return 1;
    const char *argv[] = {"/bin/sh", "-c", command_line, nullptr};
    return start(argv, nullptr);
}

int cmdproc::create_proc2(const char *const *argv1, const char *const *argv2)
{
    return start(argv1, argv2);
}

int cmdproc::create_proc2(const char *command_line1, const char *command_line2)
{
    if (!command_line1 || !command_line2)
        return 1;
    const char *argv1[] = {"/bin/sh", "-c", command_line1, nullptr};
    const char *argv2[] = {"/bin/sh", "-c", command_line2, nullptr};
    return start(argv1, argv2);
}

// Repeats until everything is written, and blocks while the pipe is full. No output is read
// meanwhile, so with much input the caller has to read between calls. An error after part of the
// data returns that part: 4096 of 5000 bytes written gives 4096, not -1.
int cmdproc::write_proc(const void *data, int length)
{
    if (input_write_ < 0 || !data || length < 0)
        return -1;
    const char *p = (const char *)data;
    int done = 0;
    while (done < length) {
        ssize_t n = write(input_write_, p + done, (size_t)(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return done > 0 ? done : -1;
        done += (int)n;
    }
    return done;
}

void cmdproc::send_eof_proc()
{
    close_end(&input_write_);
    close_end(&input_read_);
}

int cmdproc::read_file(int fd, char *buf, int size, int blocking)
{
    if (!buf || size <= 0)
        return -1;
    buf[0] = 0;
    if (fd < 0)
        return -1;
    // The pipe itself is blocking, so poll with a zero timeout first finds out whether read would
    // wait. A closed write end also counts as ready, and the read below then reports the end as -1
    // rather than 0.
    if (!blocking) {
        struct pollfd pfd;
        pfd.fd = fd;
        pfd.events = POLLIN;
        pfd.revents = 0;
        int r = poll(&pfd, 1, 0);
        if (r < 0)
            return errno == EINTR ? 0 : -1;
        if (r == 0)
            return 0;
    }
    ssize_t n;
    do {
        n = read(fd, buf, (size_t)size);
    } while (n < 0 && errno == EINTR);
    if (n == 0)
        return -1;
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    if (n < size)
        buf[n] = 0;
    return (int)n;
}

int cmdproc::read_output(char *buf, int size, int blocking)
{
    return read_file(output_read_, buf, size, blocking);
}

int cmdproc::read_error(char *buf, int size, int blocking)
{
    return read_file(error_read_, buf, size, blocking);
}

int cmdproc::read_error2(char *buf, int size, int blocking)
{
    return read_file(error2_read_, buf, size, blocking);
}

void cmdproc::clear_write_buffer()
{
    char block[drain_block];
    while (input_read_ >= 0) {
        struct pollfd pfd;
        pfd.fd = input_read_;
        pfd.events = POLLIN;
        pfd.revents = 0;
        // Reading an empty pipe whose write end is open would block, so the loop stops as soon as
        // poll finds nothing waiting.
        if (poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLIN))
            break;
        if (read(input_read_, block, sizeof(block)) <= 0)
            break;
    }
}

// Blocks without reading any pipe, so a child stuck on a full output pipe would never end;
// collect_output therefore calls it after its reading loop. Zeroing each id keeps a later call
// from waiting for it again.
int cmdproc::wait_proc()
{
    if (pid1_) {
        os_class::wait_process(pid1_, &exit_code1_);
        pid1_ = 0;
    }
    if (pid2_) {
        os_class::wait_process(pid2_, &exit_code2_);
        pid2_ = 0;
    }
    return 0;
}

int cmdproc::is_finished()
{
    int running = 0;
    int *pids[2] = {&pid1_, &pid2_};
    int *codes[2] = {&exit_code1_, &exit_code2_};
    for (int i = 0; i < 2; i++) {
        if (!*pids[i])
            continue;
        int code = 0;
        int r = os_class::poll_process(*pids[i], &code);
        if (r == 0) {
            // The short pause keeps a caller that loops on is_finished from taking a whole
            // processor; with both children running a call sleeps twice.
            usleep(100);
            running = 1;
            continue;
        }
        if (r == 1)
            *codes[i] = code;
        *pids[i] = 0; // ended, or no longer ours to wait for
    }
    return running ? 0 : 1;
}

// Kills a running child, reaps it and records code as its exit code; nothing without one.
static void terminate_child(int *pid, int *exit_code, int code)
{
    if (!*pid)
        return;
    // Until the child is reaped its id cannot pass to another process, so the kill comes before
    // the wait. The real exit status is dropped in favour of code.
    kill((pid_t)*pid, SIGKILL);
    os_class::wait_process(*pid, nullptr);
    *pid = 0;
    *exit_code = code;
}

void cmdproc::terminate_proc1(int code)
{
    terminate_child(&pid1_, &exit_code1_, code);
}

// The child is polled every 5 ms, so a grace of 500 allows about 100 polls before SIGKILL. The
// given code is recorded even when the child ended by itself with another status.
void cmdproc::end_proc1(int code, int grace_ms)
{
    if (!pid1_)
        return;
    kill((pid_t)pid1_, SIGTERM);
    for (int waited = 0; waited < grace_ms; waited += 5) {
        int status = 0;
        if (os_class::poll_process(pid1_, &status) != 0) {
            pid1_ = 0;
            exit_code1_ = code;
            return;
        }
        usleep(5000);
    }
    terminate_proc1(code);
}

void cmdproc::terminate_proc2(int code)
{
    terminate_child(&pid2_, &exit_code2_, code);
}

// Exit codes, working directories, the time limit and timed_out_ survive, so results can still be
// asked for after collect_output. The ids are handed to the reaper before they are cleared.
void cmdproc::reset()
{
    if (pid1_)
        reap_in_background(pid1_);
    if (pid2_)
        reap_in_background(pid2_);
    pid1_ = 0;
    pid2_ = 0;
    started1_ = 0;
    int *ends[] = {&input_read_,  &input_write_, &link_read_,   &link_write_,
                   &output_read_, &output_write_, &error_read_, &error_write_,
                   &error2_read_, &error2_write_};
    for (int *fd : ends)
        close_end(fd);
}

int cmdproc::collect_output(char *out, int out_size, char *err, int err_size)
{
    send_eof_proc();
    struct stream {
        int *fd;
        char *buf;
        int size;
        int count;
    } streams[3] = {{&output_read_, out, out ? out_size : 0, 0},
                    {&error_read_, err, err ? err_size : 0, 0},
                    {&error2_read_, nullptr, 0, 0}}; // the second child's error, dropped
    char block[collect_block];
    timed_out_ = 0;
    const int64_t deadline = time_limit_ms_ > 0 ? os_class::monotonic_ms() + time_limit_ms_ : 0;
    for (;;) {
        int wait_ms = -1;
        if (deadline) {
            // The time left is worked out anew each round, so neither steady output nor an
            // interrupted poll extends the limit: with 2000 ms set and 1500 gone, poll waits at
            // most 500.
            const int64_t left = deadline - os_class::monotonic_ms();
            if (left <= 0) {
                // The children are ended; whatever they left running keeps no pipe of ours.
                timed_out_ = 1;
                // Only the first child gets the grace period. Its code becomes 143 (128 + 15) even
                // if SIGKILL was needed; a second child is killed outright and gets 137 (128 + 9).
                end_proc1(128 + SIGTERM, limit_grace_ms);
                if (pid2_)
                    terminate_proc2(128 + SIGKILL);
                for (stream &s : streams)
                    close_end(s.fd);
                break;
            }
            // poll takes an int, so a longer wait is split: when the shortened one runs out, no
            // stream is ready and the next round computes the rest.
            wait_ms = left > INT32_MAX ? INT32_MAX : (int)left;
        }
        struct pollfd pfds[3];
        stream *owner[3];
        int n = 0;
        for (stream &s : streams) {
            if (*s.fd < 0)
                continue;
            pfds[n].fd = *s.fd;
            pfds[n].events = POLLIN;
            pfds[n].revents = 0;
            owner[n++] = &s;
        }
        if (n == 0)
            break;
        int r = poll(pfds, (nfds_t)n, wait_ms);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < n; i++) {
            // Any event leads to a read, not just POLLIN: a hang-up without data makes read return
            // 0, which closes the stream. Skipping it would make poll return at once forever.
            if (!pfds[i].revents)
                continue;
            stream *s = owner[i];
            ssize_t got = read(*s->fd, block, sizeof(block));
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0) {
                // s->fd points at the member itself, so this sets it to -1 and the next round
                // leaves the stream out. The loop ends when none is left.
                close_end(s->fd);
                continue;
            }
            // A missing or full buffer has no room, yet the block was read all the same, so the
            // child can go on writing.
            int room = s->size - s->count;
            int take = (int)got < room ? (int)got : room;
            if (take > 0) {
                std::memcpy(s->buf + s->count, block, (size_t)take);
                s->count += take;
            }
        }
    }
    for (int i = 0; i < 2; i++) {
        stream &s = streams[i];
        if (s.size <= 0)
            continue;
        // With a size of 10 and 25 bytes of output, 10 are stored and the last is overwritten
        // here, leaving 9 and the zero byte.
        s.buf[s.count < s.size ? s.count : s.size - 1] = 0;
    }
    wait_proc();
    // Taken before reset, which clears started1_.
    int result = started1_ ? exit_code1_ : 0;
    reset();
    return result;
}

int cmdproc::execute(const char *const *argv, char *out, int out_size, char *err, int err_size)
{
    if (create_proc(argv) != 0) {
        reset();
        return 1;
    }
    return collect_output(out, out_size, err, err_size);
}

int cmdproc::execute(const char *command_line, char *out, int out_size, char *err, int err_size)
{
    if (create_proc(command_line) != 0) {
        reset();
        return 1;
    }
    return collect_output(out, out_size, err, err_size);
}

// Runs a single child exactly as execute does; two joined children need create_proc2 followed by
// collect_output.
int cmdproc::execute2(const char *const *argv, char *out, int out_size, char *err, int err_size)
{
    return execute(argv, out, out_size, err, err_size);
}

int cmdproc::execute2(const char *command_line, char *out, int out_size, char *err,
                      int err_size)
{
    return execute(command_line, out, out_size, err, err_size);
}
