// file_flusher: fdatasync of a file on a thread of its own, on request, while the file's
// writer goes on writing through its own stream.
#include "system/file_flusher.h"

#include <cerrno>
#include <unistd.h>

file_flusher::file_flusher()
    : thread_(), started_(false), stopping_(false), fd_(-1), requested_(0), taken_(0), error_(0)
{
}

file_flusher::~file_flusher()
{
    stop();
}

void file_flusher::request(int fd)
{
    if (fd < 0)
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        fd_ = fd;
        requested_++;
    }
    if (!started_) {
        stopping_ = false;
        started_ = pthread_create(&thread_, nullptr, run, this) == 0;
        if (!started_) {
            std::lock_guard<std::mutex> hold(lock_);
            requested_ = taken_ = 0;
        }
        return;
    }
    wake_.notify_one();
}

int file_flusher::stop()
{
    if (started_) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_one();
        pthread_join(thread_, nullptr);
        started_ = false;
    }
    std::lock_guard<std::mutex> hold(lock_);
    const int e = error_;
    error_ = 0;
    requested_ = taken_ = 0;
    fd_ = -1;
    stopping_ = false;
    return e;
}

void *file_flusher::run(void *self)
{
    static_cast<file_flusher *>(self)->work();
    return nullptr;
}

void file_flusher::work()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return stopping_ || taken_ < requested_; });
        if (stopping_)
            return;
        taken_ = requested_;
        const int fd = fd_;
        hold.unlock();
        // A file system that cannot flush says EINVAL; the final flush decides then.
        const int e = fdatasync(fd) == 0 || errno == EINVAL ? 0 : errno;
        hold.lock();
        if (e && !error_)
            error_ = e;
    }
}
