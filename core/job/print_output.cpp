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
    // deliver steps from one record to the next by this size, so it must equal the bytes asked of
    // the ring.
    int64_t bytes;      // the whole record, header included
    int32_t empty;
    int32_t spare;
};

// Rounds up to a multiple of 16, which keeps the records and their parts aligned: 16 stays 16, 17
// becomes 32.
int64_t rounded(int64_t n)
{
    return (n + 15) & ~(int64_t)15;
}

const int64_t header_bytes = rounded((int64_t)sizeof(record));
const int64_t line_bytes = rounded((int64_t)sizeof(ditheredline));

} // namespace

// The ring gets the address of deliverer_, which is declared before it and so is built earlier and
// destroyed later.
print_output::print_output()
    : target_(nullptr), sent_(nullptr), owner_(nullptr),
      ring_(&deliverer_, "print_output: line ring", nullptr, 1, chunk_count)
{
    deliverer_.output = this;
}

print_output::~print_output()
{
    finish();
}

int print_output::begin_page(line_sink *target, int64_t (*sent)(void *), void *owner)
{
    // the thread is idle between pages
    target_ = target;
    sent_ = sent;
    owner_ = owner;
    // Without a sent callback the page's byte count starts at 0.
    return ring_.begin_page(sent ? sent(owner) : 0);
}

// Copies the line and all the bytes it points to, so the caller may reuse its buffers on return. A
// failure already recorded in the ring is returned before anything is added.
int print_output::put_line(ditheredline *line)
{
    int failed = ring_.failed();
    if (failed != QF_OK)
        return failed;
    const int count = line->count < QF_MAX_INK_CHANNELS ? line->count : QF_MAX_INK_CHANNELS;
    int64_t bytes = header_bytes + line_bytes;
    for (int c = 0; c < count; c++) {
        const channelline &l = line->channel[c];
        // The extra byte gives even an empty channel a place of its own: a length of 0 takes 16
        // bytes, a length of 16 takes 32.
        bytes += rounded((int64_t)(l.data ? l.len : 0) + 1);
        // A plane that shares the channel's data is not counted again. The copying below must make
        // the same choices, or it would run past the record.
        for (int p = 0; p < 8; p++)
            if (l.plane_data[p] && l.plane_data[p] != l.data)
                bytes += rounded((int64_t)l.plane_len[p] + 1);
    }
    uint8_t *at = ring_.add_record(bytes, chunk_lines, chunk_bytes);
    if (!at) {
        g_os->printerror("print_output::put_line: no memory for a line of %d bytes",
                         (int)(bytes < 0x7FFFFFFF ? bytes : 0x7FFFFFFF));
        // Recorded in the ring as well, so that later lines of the page are refused too.
        ring_.fail(QF_NO_MEMORY);
        return QF_NO_MEMORY;
    }
    record *r = reinterpret_cast<record *>(at);
    r->bytes = bytes;
    r->empty = 0;
    r->spare = 0;
    ditheredline *copy = reinterpret_cast<ditheredline *>(at + header_bytes);
    // This also copies the caller's pointers; the loop below redirects those of the first count
    // channels into the record.
    std::memcpy(copy, line, sizeof *copy);
    uint8_t *data = at + header_bytes + line_bytes;
    // every channel's bytes copied, the pointers set to the copies (a channel of no bytes
    // keeps a valid, empty place)
    auto copy_bytes = [&data](const uint8_t *from, uint32_t n) {
        uint8_t *to = data;
        if (from && n)
            std::memcpy(to, from, n);
        // Clears the padding, so at least one zero byte follows the data.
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
    return ring_.failed();
}

// An empty line is a header alone; deliver sees the flag and never looks for a line behind it.
int print_output::put_empty_line()
{
    int failed = ring_.failed();
    if (failed != QF_OK)
        return failed;
    uint8_t *at = ring_.add_record(header_bytes, chunk_lines, chunk_bytes);
    if (!at) {
        ring_.fail(QF_NO_MEMORY);
        return QF_NO_MEMORY;
    }
    record *r = reinterpret_cast<record *>(at);
    r->bytes = header_bytes;
    r->empty = 1;
    r->spare = 0;
    return ring_.failed();
}

int print_output::deliverer::consume(const chunk_ring::chunk &c, int64_t *sent)
{
    // The sent count is taken even when the delivery failed, so it covers the lines that went out
    // before the failure.
    int r = output->deliver(c.data, c.count);
    if (output->sent_)
        *sent = output->sent_(output->owner_);
    return r;
}

int print_output::deliver(uint8_t *data, int count)
{
    for (int i = 0; i < count; i++) {
        record *r = reinterpret_cast<record *>(data);
        int result = r->empty ? target_->put_empty_line()
                              : target_->put_line(reinterpret_cast<ditheredline *>(data + header_bytes));
        // The rest of the chunk is left undelivered, which keeps lines after a failed one from
        // reaching the target.
        if (result != QF_OK)
            return result;
        data += r->bytes;
    }
    return QF_OK;
}

// The target and owner must stay valid until this returns, since the output thread may still be
// using them.
int print_output::end_page()
{
    return ring_.drain();
}

void print_output::discard()
{
    ring_.discard();
}

void print_output::finish()
{
    ring_.finish();
}
