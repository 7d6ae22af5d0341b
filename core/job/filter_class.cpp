// filter_class: creation of the filter's job record and the whole-file PPD reader that the
// job hand-off and the driver-name lookup share.
#include "job/filter_class.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "support/malloc_ff.h"
#include "support/support.h"
#include "system/cmdproc.h"

// Makes and destroys the job record, and reads a whole PPD file into memory for other code to use.
// Creation takes two steps, a raw block and then the constructor run inside it, so destroy mirrors
// them: destructor first, then free. A plain delete would not match. The PPD reader stands apart
// from this life cycle: it is static and touches no record.
filter_class *filter_class::create()
{
    void *block = malloc_ff(sizeof(filter_class));
    if (!block)
        return nullptr;
    return new (block) filter_class();
}

void filter_class::destroy(filter_class *job)
{
    if (!job)
        return;
    job->~filter_class();
    free(job);
}

filter_class::filter_class()
{
    // 0 is a valid descriptor, so only a negative value can mean no connection.
    socket = -1;
    pages = 0;
    verbosity = 0;
    raw = 0;
    no_preview = 0;
    handed_off = 0;
    has_logfile = 0;
    has_ppd = 0;
    // Clearing the first byte is enough to make each an empty string; the bytes behind it are left
    // as they were.
    for (char *text : {input_name, logfile, user, title, result_text, reason_text, ppdfile,
                       queue, printer, driver})
        text[0] = 0;
    jobid[0] = 0;
    copies = 1;
    renderer = nullptr;
    output = nullptr;
    reader_thread = 0;
}

filter_class::~filter_class()
{
    delete renderer;
}

int filter_class::send_ppd_file(const char *path, char **buffer, uint32_t *length)
{
    *buffer = nullptr;
    *length = 0;
    int fd = path && *path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        g_os->printlog("filter_class::send_ppd_file: file not found\n");
        return QF_NOT_FOUND;
    }
    struct stat st;
    // The size comes from the file system: anything but a plain file of a sane size fails
    // as an unreadable one.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        st.st_size >= (off_t)UINT32_MAX) {
        close(fd);
        g_os->printlog("filter_class::send_ppd_file: could not read file\n");
        return QF_ABORTED;
    }
    uint32_t size = (uint32_t)st.st_size;
    // The size is below UINT32_MAX here, so size + 1 cannot wrap: at most 4294967294 + 1 =
    // 4294967295.
    char *data = static_cast<char *>(g_support->memalloc(size + 1, "PPD file"));
    if (!data) {
        close(fd);
        g_os->printlog("filter_class::send_ppd_file: could not alloc input buffer\n");
        return QF_NO_MEMORY;
    }
    uint32_t got = 0;
    // A read may return less than asked, so the loop collects pieces; a file that shrank since
    // fstat ends it early and fails the check below.
    while (got < size) {
        ssize_t n = read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (uint32_t)n;
    }
    close(fd);
    if (got != size) {
        g_support->memfree(data);
        g_os->printlog("filter_class::send_ppd_file: could not read file\n");
        return QF_ABORTED;
    }
    data[size] = 0;
    *buffer = data;
    *length = size;
    return QF_OK;
}
