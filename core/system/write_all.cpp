// Writing a whole buffer to a file descriptor: short writes are continued, an interrupted call
// is repeated, and a failed or empty write ends the loop instead of spinning on it.
#include "system/write_all.h"

#include <cerrno>
#include <unistd.h>

int write_all(int fd, const void *data, size_t n)
{
    const char *p = (const char *)data;
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return -1;
        p += w;
        n -= (size_t)w;
    }
    return 0;
}
