// replace_file_class: rewrites a file safely. The new contents go to a temporary file in the
// same directory, which is flushed, closed and renamed over the old file only when all worked.
#ifndef QF_SYSTEM_REPLACE_FILE_H
#define QF_SYSTEM_REPLACE_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "system/file_flusher.h"

class replace_file_class {
public:
    // Of a large file written through write, each step of these bytes is handed to the system
    // for writing out once an eighth of the step after it is written (far past the stream's
    // buffer), so that commit waits for the last step only.
    static const int64_t write_behind_bytes = (int64_t)4 << 20;
    // And every this many bytes handed over, a thread of the file's own makes them durable
    // while the writing goes on, so that the commit's final flush has only the rest to do.
    static const int64_t flush_behind_bytes = 2 * write_behind_bytes;
    // The stream's buffer: small writes leave it in pieces of this size (within the eighth of
    // a step that the write-behind waits past).
    static const size_t stream_buffer_bytes = (size_t)256 << 10;

    replace_file_class();
    // Discards the temporary file when commit was not reached.
    ~replace_file_class();

    // Starts a new version of path; a path that is a symbolic link is replaced at its final
    // target and the link stays. The new file keeps the owner and group of the file it
    // replaces (where the process may set them); mode -1 keeps its mode, or gives a new file
    // the mode 0666 less the umask; any other value is the mode of the result.
    // 0, or -5 when the temporary file cannot be created or the link cannot be followed.
    int open(const char *path, int mode = -1) { return open(path, mode, 1); }
    // The same; with follow_links 0 a symbolic link at path is itself replaced by the new
    // file (the new file then gets the mode of a new file) and its target stays untouched.
    int open(const char *path, int mode, int follow_links);
    // The stream to write the new contents to (nullptr when not open).
    FILE *stream() const { return stream_; }
    // Writes bytes; a failure is remembered and reported by commit. 0 or -9.
    int write(const void *data, size_t n);
    // Writes a text; 0 or -9.
    int puts(const char *text);
    // Flushes (to the disk), closes and renames over the old file: 0, or -9 when any write, a
    // flush, the close or the rename failed (the old file is then left whole and the temporary file removed).
    int commit();
    // Drops the new version; the old file stays as it was.
    void discard();
    // The system's error number of the first failure of open, write or commit (0 when none).
    int error_number() const { return errno_; }
    // Whether the thread that flushes behind the writing runs (for checks).
    bool flushing_behind() const { return flusher_.running(); }

private:
    // Marks the new version failed, keeping the error number of the first failure.
    void fail();
    // Counts n bytes written and starts the writing out of the steps written behind them.
    void write_behind(size_t n);

    FILE *stream_;
    std::vector<char> buffer_;    // the stream's buffer, while it is open
    int failed_;
    int errno_;
    int64_t written_;       // bytes written through write
    int64_t started_;       // bytes from the start whose writing out has been started
    file_flusher flusher_;
    char path_[4096];
    char temp_path_[4096];
};

#endif
