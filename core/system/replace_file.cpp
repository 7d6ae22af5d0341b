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

replace_file_class::replace_file_class() : stream_(nullptr), failed_(0)
{
    path_[0] = 0;
    temp_path_[0] = 0;
}

replace_file_class::~replace_file_class()
{
    discard();
}

int replace_file_class::open(const char *path, int mode)
{
    discard();
    if (!path || !*path || std::strlen(path) + 8 >= sizeof(path_))
        return QF_NOT_OPENED;
    std::strcpy(path_, path);
    std::snprintf(temp_path_, sizeof(temp_path_), "%s.XXXXXX", path);
    int fd = mkstemp(temp_path_);
    if (fd < 0) {
        temp_path_[0] = 0;
        return QF_NOT_OPENED;
    }
    mode_t m;
    struct stat st;
    if (mode >= 0) {
        m = (mode_t)mode;
    } else if (stat(path, &st) == 0) {
        m = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        m = 0666 & ~mask;
    }
    if (fchmod(fd, m) != 0) {
        close(fd);
        unlink(temp_path_);
        temp_path_[0] = 0;
        return QF_NOT_OPENED;
    }
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        close(fd);
        unlink(temp_path_);
        temp_path_[0] = 0;
        return QF_NOT_OPENED;
    }
    failed_ = 0;
    return QF_OK;
}

int replace_file_class::write(const void *data, size_t n)
{
    if (!stream_)
        return QF_WRITE_FAILED;
    if (n && std::fwrite(data, 1, n, stream_) != n)
        failed_ = 1;
    return failed_ ? QF_WRITE_FAILED : QF_OK;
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
        failed_ = 1;
    if (!failed_ && fsync(fileno(stream_)) != 0 && errno != EINVAL)
        failed_ = 1;
    if (std::fclose(stream_) != 0)
        failed_ = 1;
    stream_ = nullptr;
    if (!failed_ && std::rename(temp_path_, path_) != 0)
        failed_ = 1;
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
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (temp_path_[0]) {
        unlink(temp_path_);
        temp_path_[0] = 0;
    }
}
