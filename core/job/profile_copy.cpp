// Profile copies for the preflight: written only into the caller's own file.
#include "job/profile_copy.h"
#include "support/result_codes.h"

#include <fcntl.h>
#include <unistd.h>

#include "system/write_all.h"

int write_profile_copy(const char *path, const void *data, size_t length)
{
    int fd = ::open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QF_WRITE_FAILED;
    int r = write_all(fd, data, length) == 0 ? QF_OK : QF_WRITE_FAILED;
    if (::close(fd) != 0)
        r = QF_WRITE_FAILED;
    return r;
}
