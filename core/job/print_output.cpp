// print_output: a ring of chunks of screened line records between the screening and the
// output thread, which hands them to the generator in order and stops a page's lines at its
// first failure.
#include "job/print_output.h"

#include <cstring>

#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// A line in a chunk: this header, then the line record and its channels' bytes.
struct record {
    int64_t bytes;      // the whole record, header included
    int32_t empty;
    int32_t spare;
};

int64_t rounded(int64_t n)
{
    return (n + 15) & ~(int64_t)15;
}

const int64_t header_bytes = rounded((int64_t)sizeof(record));
const int64_t line_bytes = rounded((int64_t)sizeof(ditheredline));

} // namespace

print_output::print_output()
    : target_(nullptr), sent_(nullptr), owner_(nullptr), thread_(0), filling_(0), head_(0),
      queued_(0), delivering_(0), stopping_(0), failure_(0), failed_(0), bytes_sent_(0)
{
    std::memset(chunks_, 0, sizeof chunks_);
}

print_output::~print_output()
{
    finish();
}

int print_output::begin_page(line_sink *target, int64_t (*sent)(void *), void *owner)
{
    // the thread is idle between pages: the ring may change under no lock
    target_ = target;
    sent_ = sent;
    owner_ = owner;
    failure_ = 0;
    failed_.store(0);
    bytes_sent_.store(sent ? sent(owner) : 0, std::memory_order_relaxed);
    head_ = queued_ = filling_ = 0;
    for (chunk &c : chunks_) {
        c.used = 0;
        c.count = 0;
    }
    if (!thread_) {
        stopping_ = 0;
        thread_ = g_os->createthread(run, this);
        if (!thread_) {
            g_os->printerror("print_output::begin_page: the output thread could not be started");
            return QF_NO_MEMORY;
        }
    }
    return QF_OK;
}

uint8_t *print_output::reserve(int64_t bytes)
{
    chunk *c = &chunks_[filling_];
    if (c->count > 0 && (c->count == chunk_lines || c->used + bytes > c->capacity)) {
        hand_over();
        c = &chunks_[filling_];
    }
    if (c->used + bytes > c->capacity) {
        // an empty chunk of the producer's own: grown to the record (once a page at most)
        int64_t want = bytes > chunk_bytes ? bytes : chunk_bytes;
        if (want > (int64_t)0x7FFFFFFF)
            return nullptr;
        uint8_t *grown = (uint8_t *)g_support->memalloc((uint32_t)want, "print_output: line ring");
        if (!grown)
            return nullptr;
        if (c->data)
            g_support->memfree(c->data);
        c->data = grown;
        c->capacity = want;
        c->used = 0;
    }
    uint8_t *at = c->data + c->used;
    c->used += bytes;
    c->count++;
    return at;
}

void print_output::fail(int result)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (failure_ == QF_OK) {
        failure_ = result;
        failed_.store(result, std::memory_order_release);
    }
}

int print_output::put_line(ditheredline *line)
{
    int failed = failed_.load(std::memory_order_acquire);
    if (failed != QF_OK)
        return failed;
    const int count = line->count < QF_MAX_INK_CHANNELS ? line->count : QF_MAX_INK_CHANNELS;
    int64_t bytes = header_bytes + line_bytes;
    for (int c = 0; c < count; c++) {
        const channelline &l = line->channel[c];
        bytes += rounded((int64_t)(l.data ? l.len : 0) + 1);
        for (int p = 0; p < 8; p++)
            if (l.plane_data[p] && l.plane_data[p] != l.data)
                bytes += rounded((int64_t)l.plane_len[p] + 1);
    }
    uint8_t *at = reserve(bytes);
    if (!at) {
        g_os->printerror("print_output::put_line: no memory for a line of %lld bytes",
                         (long long)bytes);
        fail(QF_NO_MEMORY);
        return QF_NO_MEMORY;
    }
    record *r = reinterpret_cast<record *>(at);
    r->bytes = bytes;
    r->empty = 0;
    r->spare = 0;
    ditheredline *copy = reinterpret_cast<ditheredline *>(at + header_bytes);
    std::memcpy(copy, line, sizeof *copy);
    uint8_t *data = at + header_bytes + line_bytes;
    // every channel's bytes copied, the pointers set to the copies (a channel of no bytes
    // keeps a valid, empty place)
    auto copy_bytes = [&data](const uint8_t *from, uint32_t n) {
        uint8_t *to = data;
        if (from && n)
            std::memcpy(to, from, n);
        std::memset(to + n, 0, (size_t)(rounded((int64_t)n + 1) - n));
        data += rounded((int64_t)n + 1);
        return to;
    };
    for (int c = 0; c < count; c++) {
        const channelline &l = line->channel[c];
        channelline &k = copy->channel[c];
        k.data = l.data ? copy_bytes(l.data, l.len) : nullptr;
        for (int p = 0; p < 8; p++) {
            if (!l.plane_data[p])
                k.plane_data[p] = nullptr;
            else if (l.plane_data[p] == l.data)
                k.plane_data[p] = k.data;
            else
                k.plane_data[p] = copy_bytes(l.plane_data[p], l.plane_len[p]);
        }
    }
    return failed_.load(std::memory_order_acquire);
}

int print_output::put_empty_line()
{
    int failed = failed_.load(std::memory_order_acquire);
    if (failed != QF_OK)
        return failed;
    uint8_t *at = reserve(header_bytes);
    if (!at) {
        fail(QF_NO_MEMORY);
        return QF_NO_MEMORY;
    }
    record *r = reinterpret_cast<record *>(at);
    r->bytes = header_bytes;
    r->empty = 1;
    r->spare = 0;
    return failed_.load(std::memory_order_acquire);
}

void print_output::hand_over()
{
    std::unique_lock<std::mutex> hold(lock_);
    queued_++;
    wake_.notify_one();
    done_.wait(hold, [this] { return queued_ < chunk_count; });
    filling_ = (head_ + queued_) % chunk_count;
    chunks_[filling_].used = 0;
    chunks_[filling_].count = 0;
}

void *print_output::run(void *arg)
{
    static_cast<print_output *>(arg)->work();
    return nullptr;
}

int print_output::deliver(uint8_t *data, int count)
{
    for (int i = 0; i < count; i++) {
        record *r = reinterpret_cast<record *>(data);
        int result = r->empty ? target_->put_empty_line()
                              : target_->put_line(reinterpret_cast<ditheredline *>(data + header_bytes));
        if (result != QF_OK)
            return result;
        data += r->bytes;
    }
    return QF_OK;
}

void print_output::work()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return stopping_ || queued_ > 0; });
        if (queued_ == 0 && stopping_)
            return;
        chunk &c = chunks_[head_];
        delivering_ = 1;
        const int skip = failure_ != QF_OK;
        hold.unlock();
        // after a failure the page's remaining lines are dropped
        int r = skip ? QF_OK : deliver(c.data, c.count);
        int64_t sent = sent_ ? sent_(owner_) : 0;
        hold.lock();
        bytes_sent_.store(sent, std::memory_order_relaxed);
        if (r != QF_OK && failure_ == QF_OK) {
            failure_ = r;
            failed_.store(r, std::memory_order_release);
        }
        head_ = (head_ + 1) % chunk_count;
        queued_--;
        delivering_ = 0;
        done_.notify_all();
    }
}

int print_output::end_page()
{
    if (!thread_)
        return failure_;
    if (chunks_[filling_].count > 0)
        hand_over();
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [this] { return queued_ == 0; });
    return failure_;
}

void print_output::discard()
{
    if (!thread_)
        return;
    std::unique_lock<std::mutex> hold(lock_);
    // the chunk in hand stays at the head until it is done; the others go
    queued_ = delivering_ ? 1 : 0;
    done_.wait(hold, [this] { return queued_ == 0; });
    filling_ = head_;
    chunks_[filling_].used = 0;
    chunks_[filling_].count = 0;
}

void print_output::finish()
{
    if (thread_) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = 1;
            wake_.notify_one();
        }
        g_os->waitforthread(thread_);
        thread_ = 0;
    }
    for (chunk &c : chunks_) {
        if (c.data)
            g_support->memfree(c.data);
        c = chunk{};
    }
}
