// The counted output of the filter and the job's failure cause.
#include "filter_output.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "job/filter_class.h"
#include "system/write_all.h"

namespace cupsfilter {

namespace {
std::atomic<uint64_t> byte_count{0};
std::mutex cause_lock;
std::string cause;
} // namespace

int write_output(filter_class *job, const void *data, size_t n)
{
    if (n == 0)
        return QF_OK;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    size_t done = 0;
    int fd = job->output ? fileno(job->output) : -1;
    while (fd >= 0 && done < n) {
        // Piece by piece, so that the count holds what went out even when a write fails.
        size_t piece = n - done < 65536 ? n - done : 65536;
        if (write_all(fd, p + done, piece) != 0)
            break;
        done += piece;
        byte_count += piece;
    }
    if (done == n)
        return QF_OK;
    std::string text = std::string("could not write the printer data: ") +
                       (fd < 0 ? "no output" : std::strerror(errno));
    set_failure_cause(text.c_str());
    return QF_WRITE_FAILED;
}

uint64_t output_byte_count()
{
    return byte_count.load();
}

void reset_job_output()
{
    byte_count = 0;
    std::lock_guard<std::mutex> hold(cause_lock);
    cause.clear();
}

void set_failure_cause(const char *text)
{
    std::lock_guard<std::mutex> hold(cause_lock);
    if (cause.empty() && text)
        cause = text;
}

const char *failure_cause()
{
    std::lock_guard<std::mutex> hold(cause_lock);
    return cause.c_str();
}

} // namespace cupsfilter
