// file_flusher: a thread that makes the data of a file being written durable while its writer
// goes on, so that the writer's own final flush finds little left to wait for.
#ifndef QF_SYSTEM_FILE_FLUSHER_H
#define QF_SYSTEM_FILE_FLUSHER_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

class file_flusher {
public:
    file_flusher();
    // Ends the thread (stop).
    ~file_flusher();
    file_flusher(const file_flusher &) = delete;
    file_flusher &operator=(const file_flusher &) = delete;

    // Asks for what has been written to descriptor fd so far to be made durable; the first
    // request starts the thread. Without a thread nothing happens: the writer's final flush
    // does it all, as it must anyway. Returns at once.
    void request(int fd);
    // Ends the thread once a flush under way is done (a request still waiting is dropped);
    // the system's error number of the first failed flush, 0 when none failed.
    int stop();
    // Whether the thread runs (for checks).
    bool running() const { return started_; }

private:
    static void *run(void *self);
    void work();

    std::mutex lock_;
    std::condition_variable wake_;
    pthread_t thread_;
    bool started_;
    bool stopping_;
    int fd_;
    uint64_t requested_;    // requests made
    uint64_t taken_;        // requests the thread has taken up
    int error_;
};

#endif
