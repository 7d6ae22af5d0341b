// cmdproc: one child process, or two joined by a pipe, with the caller connected to their
// standard input, output and error through pipes. Children start through os_class::start_process.
#ifndef QF_SYSTEM_CMDPROC_H
#define QF_SYSTEM_CMDPROC_H

#include <cstdint>

// Programs are given as argument vectors (program name first, ended by a null pointer) and run
// without a shell. The command-line forms run ["/bin/sh", "-c", line]: only for fixed texts or
// configured commands, never with outside values in the line (see system/shell_quote.h).
// Descriptors are -1 when not open; every pipe is close-on-exec, so a child holds only its own
// three ends. A child that is still running when the object is reset or destroyed is reaped in
// the background, never left as a zombie.
class cmdproc {
public:
    cmdproc();
    // Closes the pipe ends still open and releases the working-directory texts; a running
    // child is not stopped.
    ~cmdproc();

    // Flag set: the first child inherits the caller's standard input instead of the input pipe.
    void set_keep_stdin(int flag);
    // Flag set: the children get SIGTERM when this process ends, however it ends.
    void set_end_with_parent(int flag) { end_with_parent_ = flag; }
    // Working directories of the first and the second child (or none); copied. 0, or -4.
    int set_workdirs(const char *dir1, const char *dir2 = nullptr);
    // Limit on how long collect_output waits for the children, in milliseconds (0 or less: no
    // limit). Once it has passed they are ended (SIGTERM, then SIGKILL) and timed_out is 1.
    void set_time_limit(int64_t ms) { time_limit_ms_ = ms; }
    // 1 when the last collect_output ended its children at the time limit, else 0.
    int timed_out() const { return timed_out_; }

    // Starts one child: 0 started, 1 when a pipe or the process cannot be made.
    int create_proc(const char *const *argv);
    int create_proc(const char *command_line);
    // Starts two children, the first one's standard output feeding the second one's standard
    // input (argv2 null: one child as create_proc); 0 or 1 as above.
    int create_proc2(const char *const *argv1, const char *const *argv2);
    int create_proc2(const char *command_line1, const char *command_line2);

    // Writes to the first child's standard input: bytes written, or -1.
    int write_proc(const void *data, int length);
    // Closes the input pipe, so that the first child reads end of input.
    void send_eof_proc();
    // Reads the last child's standard output, the first child's standard error or the second
    // child's standard error; see read_file.
    int read_output(char *buf, int size, int blocking);
    int read_error(char *buf, int size, int blocking);
    int read_error2(char *buf, int size, int blocking);
    // Reads up to size bytes: the count; 0 when nothing is ready (blocking 0) or a read would
    // block; -1 at end of data or on an error. Fewer bytes than size are terminated by a zero
    // byte (a full read is not).
    static int read_file(int fd, char *buf, int size, int blocking);
    // Reads and drops whatever waits in the input pipe's read end.
    void clear_write_buffer();

    // Waits for the first and then the second child and keeps their exit codes; 0.
    int wait_proc();
    // 1 when both children have ended (their exit codes kept) or never existed, else 0.
    int is_finished();
    // Kills the child with SIGKILL, reaps it and keeps code as its exit code.
    void terminate_proc1(int code);
    // Ends the first child: SIGTERM, so that it can end its own children, and SIGKILL when it
    // has not ended within grace_ms; reaps it and keeps code as its exit code.
    void end_proc1(int code, int grace_ms);
    void terminate_proc2(int code);
    // Forgets both children and closes every pipe end still open.
    void reset();
    // Closes the input, reads standard output and standard error together into the buffers
    // until both end (a full buffer keeps size - 1 bytes, the rest is read and dropped), waits
    // for the children and resets: the first child's exit code, 0 when none was started.
    int collect_output(char *out, int out_size, char *err, int err_size);
    // create_proc, then collect_output: 1 when the child cannot be started, else its exit code.
    int execute(const char *const *argv, char *out, int out_size, char *err, int err_size);
    int execute(const char *command_line, char *out, int out_size, char *err, int err_size);
    int execute2(const char *const *argv, char *out, int out_size, char *err, int err_size);
    int execute2(const char *command_line, char *out, int out_size, char *err, int err_size);

    // The caller's ends of the last child's standard output and the first child's standard
    // error (-1 when not open), for waiting on both with poll.
    int get_output_fd() const { return output_read_; }
    int get_error_fd() const { return error_read_; }
    // The first child's process id while it has not been waited for (0 when none).
    int get_pid1() const { return pid1_; }
    // Exit codes of the children (128 + signal for a child ended by a signal).
    int get_exit_code1() const { return exit_code1_; }
    int get_exit_code2() const { return exit_code2_; }

private:
    cmdproc(const cmdproc &) = delete;
    cmdproc &operator=(const cmdproc &) = delete;

    int start(const char *const *argv1, const char *const *argv2);
    static void close_end(int *fd);

    int pid2_;
    int pid1_;
    int input_read_;
    int input_write_;
    int link_read_;
    int link_write_;
    int output_read_;
    int output_write_;
    int error_read_;
    int error_write_;
    int error2_read_;
    int error2_write_;
    char *workdir1_;
    char *workdir2_;
    int exit_code2_;
    int exit_code1_;
    int keep_stdin_;
    int started1_; // a first child was started in this job
    int end_with_parent_ = 0;
    int64_t time_limit_ms_ = 0;
    int timed_out_ = 0;
};

#endif
