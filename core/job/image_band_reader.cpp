// image_band_reader: the makers run on a fork-join pool started by a thread of the reader;
// each takes the next band in turn and makes it into its slot of the ring once the line
// reader has moved past the band the slot held before.
#include "job/image_band_reader.h"

#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

image_band_reader::image_band_reader()
    : slot_lines_{}, slot_band_{}, slot_result_{}, line_bytes_(0), line_count_(0),
      band_count_(0), makers_(0), slots_(0), next_band_(0), reading_(0), stopping_(0),
      thread_(0), make_(nullptr), owner_(nullptr)
{
}

image_band_reader::~image_band_reader()
{
    stop();
}

int image_band_reader::start(int makers, int64_t line_bytes, int line_count, make_fn make,
                             void *owner)
{
    stop();
    if (makers > most_makers)
        makers = most_makers;
    if (makers < 1 || line_bytes < 1 || line_count < 1 || !make)
        return QF_FAILED;
    line_bytes_ = line_bytes;
    line_count_ = line_count;
    band_count_ = (line_count + band_lines - 1) / band_lines;
    make_ = make;
    owner_ = owner;
    makers_ = 1 + pool_.start(makers - 1);
    // a slot for each maker and a few to make ahead with; never more than there are bands
    slots_ = makers_ + spare_slots;
    if (slots_ > band_count_)
        slots_ = band_count_;
    if (line_bytes * band_lines > 0xFFFFFFFFLL) {
        stop();
        return QF_NO_MEMORY;
    }
    // the slots' blocks made and filled side by side
    pool_.run(slots_, make_slot, this);
    for (int s = 0; s < slots_; s++) {
        if (!slot_lines_[s]) {
            stop();
            return QF_NO_MEMORY;
        }
        slot_band_[s] = -1;
        slot_result_[s] = QF_OK;
    }
    next_band_ = 0;
    reading_ = 0;
    stopping_ = 0;
    thread_ = g_os->createthread(run_makers, this);
    if (!thread_) {
        stop();
        return QF_NO_MEMORY;
    }
    return QF_OK;
}

void *image_band_reader::run_makers(void *arg)
{
    image_band_reader *r = static_cast<image_band_reader *>(arg);
    r->pool_.run(r->makers_, make_bands, r);
    return nullptr;
}

void image_band_reader::make_slot(void *context, int slot)
{
    image_band_reader *r = static_cast<image_band_reader *>(context);
    r->slot_lines_[slot] = (unsigned char *)g_support->memalloc(
        (uint32_t)(r->line_bytes_ * band_lines), "renderimage: band lines");
}

void image_band_reader::make_bands(void *context, int maker)
{
    static_cast<image_band_reader *>(context)->make_in_turn(maker);
}

void image_band_reader::make_in_turn(int maker)
{
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_ && next_band_ < band_count_) {
        const int b = next_band_++;
        const int slot = b % slots_;
        // the slot held band b - slots: made over once the reader is past it
        slot_free_[slot].wait(hold, [this, b] { return stopping_ || reading_ > b - slots_; });
        if (stopping_)
            return;
        hold.unlock();
        const int first = b * band_lines;
        int count = line_count_ - first;
        if (count > band_lines)
            count = band_lines;
        const int result = make_(owner_, maker, first, count, slot_lines_[slot]);
        hold.lock();
        slot_band_[slot] = b;
        slot_result_[slot] = result;
        made_.notify_one();
    }
}

const unsigned char *image_band_reader::line(int n)
{
    if (!thread_ || n < 0 || n >= line_count_)
        return nullptr;
    const int b = n / band_lines;
    const int slot = b % slots_;
    std::unique_lock<std::mutex> hold(lock_);
    if (b < reading_)
        return nullptr;
    if (b != reading_) {
        // the slots of the bands before this one are free: their next bands may be made
        for (int k = reading_; k < b && k < reading_ + slots_; k++)
            slot_free_[k % slots_].notify_all();
        reading_ = b;
    }
    made_.wait(hold, [this, b, slot] { return slot_band_[slot] == b; });
    if (slot_result_[slot] != QF_OK)
        return nullptr;
    return slot_lines_[slot] + (int64_t)(n - b * band_lines) * line_bytes_;
}

void image_band_reader::stop()
{
    if (thread_) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = 1;
            for (std::condition_variable &free : slot_free_)
                free.notify_all();
        }
        g_os->waitforthread(thread_);
        thread_ = 0;
    }
    pool_.finish();
    for (unsigned char *&lines : slot_lines_) {
        if (lines)
            g_support->memfree(lines);
        lines = nullptr;
    }
    makers_ = 0;
    slots_ = 0;
}
