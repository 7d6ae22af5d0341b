// replace_file_class: the temporary-file-and-rename writer used for every file the system
// rewrites (settings files, the system configuration), so a failed write never truncates one.
#include "system/replace_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/result_codes.h"

replace_file_class::replace_file_class()
    : stream_(nullptr), failed_(0), errno_(0), written_(0), started_(0)
{
    path_[0] = 0;
    temp_path_[0] = 0;
}

replace_file_class::~replace_file_class()
{
    discard();
}

// Follows symbolic links from path to the file they finally name (which need not exist yet),
// so the link stays and its target is replaced: 0, or -5 for a loop or an over-long name.
static int resolve_link_target(const char *path, char *out, size_t size)
{
    if (std::strlen(path) >= size)
        return QF_NOT_OPENED;
    std::strcpy(out, path);
    for (int depth = 0; depth < 40; depth++) {
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode))
            return QF_OK;
        char target[4096];
        ssize_t n = readlink(out, target, sizeof(target) - 1);
        if (n <= 0)
            return QF_NOT_OPENED;
        target[n] = 0;
        if (target[0] == '/') {
            if ((size_t)n >= size)
                return QF_NOT_OPENED;
            std::strcpy(out, target);
            continue;
        }
        // A relative target is relative to the directory that holds the link.
        const char *slash = std::strrchr(out, '/');
        size_t dir_len = slash ? (size_t)(slash - out) + 1 : 0;
        if (dir_len + (size_t)n >= size)
            return QF_NOT_OPENED;
        std::memcpy(out + dir_len, target, (size_t)n + 1);
    }
    return QF_NOT_OPENED;
}

int replace_file_class::open(const char *path, int mode, int follow_links)
{
    discard();
    errno_ = 0;
    if (!path || !*path) {
        errno_ = ENOENT;
        return QF_NOT_OPENED;
    }
    if (follow_links) {
        if (resolve_link_target(path, path_, sizeof(path_) - 8) != QF_OK) {
            errno_ = ELOOP;
            return QF_NOT_OPENED;
        }
    } else {
        if (std::strlen(path) >= sizeof(path_) - 8) {
            errno_ = ENAMETOOLONG;
            return QF_NOT_OPENED;
        }
        std::strcpy(path_, path);
    }
    size_t len = std::strlen(path_);
    std::memcpy(temp_path_, path_, len);
    std::memcpy(temp_path_ + len, ".XXXXXX", 8);
    int fd = mkstemp(temp_path_);
    if (fd < 0) {
        errno_ = errno;
        temp_path_[0] = 0;
        return QF_NOT_OPENED;
    }
    mode_t m;
    struct stat st;
    // A link that is replaced lends nothing of its target to the new file.
    int replaces = follow_links ? stat(path_, &st) == 0 : lstat(path_, &st) == 0 && S_ISREG(st.st_mode);
    if (mode >= 0) {
        m = (mode_t)mode;
    } else if (replaces) {
        m = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        m = 0666 & ~mask;
    }
    // The new file gets the owner and group of the one it replaces where this process may
    // give them (a file of another owner in a writable directory stays the writer's).
    if (replaces && (st.st_uid != geteuid() || st.st_gid != getegid()) &&
        fchown(fd, st.st_uid, st.st_gid) != 0)
        (void)!fchown(fd, (uid_t)-1, st.st_gid);
    if (fchmod(fd, m) != 0) {
        errno_ = errno;
        close(fd);
        unlink(temp_path_);
        temp_path_[0] = 0;
        return QF_NOT_OPENED;
    }
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        errno_ = errno;
        close(fd);
        unlink(temp_path_);
        temp_path_[0] = 0;
        return QF_NOT_OPENED;
    }
    // a printer file is written in small pieces: the stream gathers them into large writes
    // (far less than a write-behind step, which the write-behind counts on)
    buffer_.resize(stream_buffer_bytes);
    (void)setvbuf(stream_, buffer_.data(), _IOFBF, buffer_.size());
    failed_ = 0;
    written_ = started_ = 0;
    return QF_OK;
}

void replace_file_class::fail()
{
    if (!failed_)
        errno_ = errno ? errno : EIO;
    failed_ = 1;
}

int replace_file_class::write(const void *data, size_t n)
{
    if (!stream_)
        return QF_WRITE_FAILED;
    if (n && std::fwrite(data, 1, n, stream_) != n)
        fail();
    else
        write_behind(n);
    return failed_ ? QF_WRITE_FAILED : QF_OK;
}

void replace_file_class::write_behind(size_t n)
{
    written_ += (int64_t)n;
    // the step has left the stream's buffer; the request only starts the writing (a file
    // system without it ignores it) and commit still flushes all
    while (written_ - started_ >= write_behind_bytes + write_behind_bytes / 8) {
        (void)sync_file_range(fileno(stream_), started_, write_behind_bytes, SYNC_FILE_RANGE_WRITE);
        started_ += write_behind_bytes;
        if (started_ % flush_behind_bytes == 0)
            flusher_.request(fileno(stream_));
    }
}

int replace_file_class::puts(const char *text)
{
    return write(text, std::strlen(text));
}

int replace_file_class::commit()
{
    if (!stream_)
        return QF_WRITE_FAILED;
    if (std::fflush(stream_) != 0 || std::ferror(stream_))
        fail();
    const int behind = flusher_.stop();
    if (behind && !failed_) {
        errno = behind;
        fail();
    }
    if (!failed_ && fsync(fileno(stream_)) != 0 && errno != EINVAL)
        fail();
    if (std::fclose(stream_) != 0)
        fail();
    stream_ = nullptr;
    if (!failed_ && std::rename(temp_path_, path_) != 0)
        fail();
    if (failed_) {
        unlink(temp_path_);
        temp_path_[0] = 0;
        return QF_WRITE_FAILED;
    }
    temp_path_[0] = 0;
    return QF_OK;
}

void replace_file_class::discard()
{
    flusher_.stop();
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (temp_path_[0]) {
        unlink(temp_path_);
        temp_path_[0] = 0;
    }
}
