// File copy of the system layer: every read, write and the close are checked, and a copy that
// failed leaves no partial plain file behind that could be taken for the whole one.
#include "system/os_class.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/support.h"
#include "system/write_all.h"

static const int copy_block = 4096;

int os_class::copyfile(const char *source, const char *dest)
{
    unsigned char *buf =
        g_support ? (unsigned char *)g_support->memalloc(copy_block, "os::copyfile(buffer)")
                  : nullptr;
    if (!buf)
        return QF_NO_MEMORY;
    bool from_stdin = std::strcmp(source, "-") == 0;
    FILE *in = from_stdin ? stdin : std::fopen(source, "rbe");
    if (!in) {
        printlog_nolf("os::copyfile: could not open source file ");
        printlog_text(source);
        g_support->memfree(buf);
        return QF_NOT_OPENED;
    }
    // The destination is never reached through a link (it is often a name in a shared
    // temporary directory).
    int out = open(dest, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
        printlog_nolf("os::copyfile: could not open dest file ");
        printlog_text(dest);
        if (!from_stdin)
            std::fclose(in);
        g_support->memfree(buf);
        return QF_NOT_OPENED;
    }
    struct stat out_st;
    bool out_plain = fstat(out, &out_st) == 0 && S_ISREG(out_st.st_mode);

    int result = 0;
    for (;;) {
        size_t n = std::fread(buf, 1, copy_block, in);
        if (n > 0 && write_all(out, buf, n) != 0) {
            result = QF_WRITE_FAILED;
            break;
        }
        if (n < (size_t)copy_block) {
            if (std::ferror(in))
                result = QF_READ_FAILED;
            break;
        }
    }
    if (close(out) != 0 && result == QF_OK)
        result = QF_WRITE_FAILED;
    if (!from_stdin)
        std::fclose(in);

    if (result != QF_OK) {
        printlog_nolf(result == QF_WRITE_FAILED ? "os::copyfile: write failed " : "os::copyfile: read failed ");
        printlog_text(result == QF_WRITE_FAILED ? dest : source);
        // Remove the partial copy, but only the plain file this call wrote (never a device
        // such as /dev/full, nor a file that took its name meanwhile).
        struct stat now;
        if (out_plain && lstat(dest, &now) == 0 && now.st_dev == out_st.st_dev &&
            now.st_ino == out_st.st_ino)
            unlink(dest);
    }
    g_support->memfree(buf);
    return result;
}
