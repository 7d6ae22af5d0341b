// print_stage: a ring of chunks of composed lines between the page loop and the printing
// thread; one lock per chunk, none per line. The thread prints the chunks strictly in order
// and stops printing a page at its first failing line; the screened lines go on to the
// output thread. A page whose lines come drawn ahead is printed on the page loop's thread.
#include "job/print_stage.h"

#include <cstring>

#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

print_stage::print_stage(int threads)
    : threaded_(threads > 1 ? 1 : 0), direct_(0), page_threads_(0), pdrive_(nullptr),
      command_(0), width_(0), palette_(nullptr), line_bytes_(0), lines_per_chunk_(0),
      failure_(0), ring_(&printer_, "print_stage: line queue"),
      screen_(threads >= two_forecasters ? 2 : threads >= drawn_ahead ? 1 : 0)
{
    printer_.stage = this;
}

print_stage::~print_stage()
{
    finish();
}

int print_stage::driver_lines::put_line(ditheredline *line)
{
    return pdrive->printer_line(line);
}

int print_stage::driver_lines::put_empty_line()
{
    return pdrive->printer_empty_line();
}

int64_t print_stage::driver_bytes_sent(void *pdrive)
{
    return (int64_t) static_cast<pdrive_class *>(pdrive)->get_bytes_sent();
}

int print_stage::printer::consume(const chunk_ring::chunk &c, int64_t *sent)
{
    int r = stage->print_lines(c.data, c.count);
    *sent = stage->output_.bytes_sent();
    return r;
}

int print_stage::begin_page(pdrive_class *pdrive, int line_bytes, uint32_t command,
                            uint32_t width, const uint8_t *palette, int drawn_ahead)
{
    pdrive_ = pdrive;
    line_bytes_ = line_bytes;
    command_ = command;
    width_ = width;
    palette_ = palette;
    failure_ = 0;
    direct_ = !threaded_ || drawn_ahead;
    page_threads_ = 0;
    const int64_t sent = pdrive ? (int64_t)pdrive->get_bytes_sent() : 0;
    ring_.note_sent(sent);
    if (!threaded_)
        return QF_OK;
    if (!direct_) {
        int lines = chunk_bytes / (line_bytes > 0 ? line_bytes : 1);
        if (lines < 1)
            lines = 1;
        if (lines > chunk_lines)
            lines = chunk_lines;
        lines_per_chunk_ = lines;
        if (ring_.reserve((int64_t)lines * line_bytes) != QF_OK)
            return QF_NO_MEMORY;
        if (ring_.begin_page(sent) != QF_OK)
            return QF_NO_MEMORY;
    }
    page_threads_ = 1;
    if (pdrive) {
        driver_lines_.pdrive = pdrive;
        if (screen_.begin_page(pdrive) != QF_OK ||
            output_.begin_page(&driver_lines_, driver_bytes_sent, pdrive) != QF_OK)
            return QF_NO_MEMORY;
        pdrive->screen_output = &screen_;
        pdrive->line_output = &output_;
        pdrive->set_stage_clock(stopwatch_class::wall_time);
    }
    return QF_OK;
}

int print_stage::print_lines(const uint8_t *lines, int count)
{
    for (int i = 0; i < count; i++) {
        pdrive_->command = command_;
        pdrive_->width = pdrive_->out_width = width_;
        pdrive_->request_word = 1;
        pdrive_->data = lines + (int64_t)i * line_bytes_;
        pdrive_->x = 0;
        pdrive_->repeat = 1;
        pdrive_->palette = palette_;
        int r = pdrive_->send_data();
        if (r != QF_OK) {
            g_os->printlog("qffilter::print_job: pdrive->senddata() failed");
            return r;
        }
    }
    return QF_OK;
}

int print_stage::send_line(const uint8_t *line)
{
    if (direct_) {
        if (failure_ == QF_OK)
            failure_ = print_lines(line, 1);
        ring_.note_sent(page_threads_ ? output_.bytes_sent()
                                      : (int64_t)pdrive_->get_bytes_sent());
        return failure_;
    }
    int failed = ring_.failed();
    if (failed != QF_OK)
        return failed;
    chunk_ring::chunk &c = ring_.filling();
    std::memcpy(c.data + (int64_t)c.count * line_bytes_, line, (size_t)line_bytes_);
    if (++c.count == lines_per_chunk_)
        ring_.hand_over();
    return ring_.failed();
}

int print_stage::end_page()
{
    if (!page_threads_)
        return failure_;
    page_threads_ = 0;
    int failure = direct_ ? failure_ : ring_.drain();
    // the printing thread is idle: the screening thread's and then the output thread's lines
    // end the page, then the driver prints on the page loop's thread again
    int screened = screen_.end_page();
    int r = output_.end_page();
    if (r == QF_OK)
        r = screened;
    if (pdrive_) {
        pdrive_->screen_output = nullptr;
        pdrive_->line_output = nullptr;
    }
    ring_.note_sent(output_.bytes_sent());
    return failure != QF_OK ? failure : r;
}

void print_stage::discard()
{
    if (!page_threads_)
        return;
    if (!direct_)
        ring_.discard();
    screen_.discard();
    output_.discard();
}

void print_stage::finish()
{
    ring_.finish();
    screen_.finish();
    output_.finish();
}
