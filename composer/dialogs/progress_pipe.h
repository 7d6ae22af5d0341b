// The progress pipe of one command run: a FIFO in a private directory, opened for reading by
// the progress window before the command starts, with a write end of the window's own that
// keeps the end of the data back until the command has returned.
#ifndef QF_COMPOSER_DIALOGS_PROGRESS_PIPE_H
#define QF_COMPOSER_DIALOGS_PROGRESS_PIPE_H

#include "system/os_class.h"

struct os_pipe;

class progress_pipe {
public:
    progress_pipe();
    ~progress_pipe() { close(); }
    progress_pipe(const progress_pipe &) = delete;
    progress_pipe &operator=(const progress_pipe &) = delete;

    // Makes the FIFO (mode 0600) in a fresh directory of mode 0700 under XDG_RUNTIME_DIR, or
    // under the temporary directory when that is not this user's, named like every temporary
    // file; its path goes into path (260 bytes). 0, or -1 when it could not be made.
    int create(char *path);
    // Opens the read end (non-blocking) and the window's own write end: 0, or -5.
    int open();
    // Bytes read; 0 when nothing is waiting; -1 at the end of the data or on an error.
    int read(char *buf, int size);
    // Closes the window's own write end: the end of the data comes once no writer is left.
    void close_writer();
    // Deletes the FIFO and its directory, then closes both ends; nothing when none was made.
    void close();
    // 1 while the FIFO exists.
    int exists() const { return reader_ != nullptr; }
    const char *path() const { return path_; }
    const char *dir() const { return dir_; }

private:
    os_pipe *reader_;
    int writer_;
    char dir_[QF_PATH_MAX];
    char path_[QF_PATH_MAX];
};

#endif
