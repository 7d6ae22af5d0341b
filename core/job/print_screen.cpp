// print_screen: a ring of chunks of converted line records between the colour conversion and
// the screening thread, which screens them in order and stops a page's lines at its first
// failure.
#include "job/print_screen.h"

#include <cstring>

#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"
#include "system/os_class.h"

namespace {

// A record in a chunk: this header, then the line's values (none for empty or white lines),
// then the ditherer's forecast of the line when one was made.
struct record {
    int64_t bytes;          // the whole record, header included
    int32_t empty_lines;    // an empty-lines record: how many, else 0
    int32_t foreseen;       // the forecast follows the values
    int64_t forecast_at;    // where, from the record's start
    converted_line line;    // its values pointer set by the screening thread
    dither_class::lane_forecast forecast;    // its pointers set by the screening thread
};

// Records take whole 64-byte steps of their chunk, and so do the line values.
int64_t rounded(int64_t n)
{
    return (n + 63) & ~(int64_t)63;
}

const int64_t header_bytes = rounded((int64_t)sizeof(record));

// Points f at the forecast of count pixels at forecast_at of the record at data: the noise and
// then the pair's addends when a thread draws the noise, else the addends alone.
void place_forecast(uint8_t *data, int64_t forecast_at, int64_t count, int drawn,
                    dither_class::lane_forecast *f)
{
    f->noise = drawn ? reinterpret_cast<uint16_t *>(data + forecast_at) : nullptr;
    f->sums = reinterpret_cast<int32_t *>(data + forecast_at + (drawn ? rounded(count * 16) : 0));
}

} // namespace

print_screen::print_screen(int forecasters)
    : pdrive_(nullptr), room_(nullptr), room_values_(nullptr), room_capacity_(0), room_bytes_(0),
      forecasters_(forecasters),
      ring_(&screener_, "print_screen: line ring", forecasters > 0 ? &forecaster_ : nullptr,
            forecasters, chunk_count)
{
    screener_.screen = this;
    forecaster_.screen = this;
}

print_screen::~print_screen()
{
    finish();
}

int print_screen::begin_page(pdrive_class *pdrive)
{
    // the thread is idle between pages
    pdrive_ = pdrive;
    room_ = nullptr;
    room_values_ = nullptr;
    if (pdrive)
        pdrive->begin_forecasts();
    return ring_.begin_page(0);
}

// The bytes of a line's record: its values from forecast_at on, then the forecast.
int64_t print_screen::record_bytes(int64_t values, int64_t pixels, int drawn,
                                   int64_t *forecast_at, int64_t *forecast)
{
    *forecast_at = header_bytes + rounded(values * (int64_t)sizeof(uint16_t));
    *forecast = pixels <= 0 ? 0
                : drawn     ? dither_class::forecast_bytes((int)pixels)
                            : dither_class::forecast_sums_bytes((int)pixels);
    return *forecast_at + rounded(*forecast);
}

uint16_t *print_screen::line_room(size_t values, int32_t pixels)
{
    // a room asked for before and not used is no line
    if (room_)
        ring_.drop_record(room_bytes_);
    room_ = nullptr;
    room_values_ = nullptr;
    if (ring_.failed() != QF_OK || !values || values > ((size_t)1 << 40))
        return nullptr;
    // as long as the longest line could need (a forecast of every pixel); put_converted
    // gives back what the line leaves unused
    int64_t forecast_at, forecast;
    const int64_t bytes =
        record_bytes((int64_t)values, pdrive_ && pdrive_->forecasting() ? pixels : 0,
                     noise_drawn(), &forecast_at, &forecast);
    uint8_t *at = ring_.add_record(bytes, chunk_lines, chunk_bytes);
    if (!at)
        return nullptr;
    room_ = at;
    room_values_ = reinterpret_cast<uint16_t *>(at + header_bytes);
    room_capacity_ = values;
    room_bytes_ = bytes;
    return reinterpret_cast<uint16_t *>(at + header_bytes);
}

int print_screen::put_converted(const converted_line &line)
{
    // the line written into the room of the record added last, or a line of the driver's own
    // (a room it left unused is taken back, as is the room of a page that failed meanwhile)
    uint8_t *at = nullptr;
    int64_t room_bytes = 0;
    const int failed = ring_.failed();
    if (room_) {
        if (failed == QF_OK && line.line == room_values_ && !line.white &&
            line.values <= room_capacity_) {
            at = room_;
            room_bytes = room_bytes_;
        } else {
            ring_.drop_record(room_bytes_);
        }
    }
    room_ = nullptr;
    room_values_ = nullptr;
    if (failed != QF_OK)
        return failed;
    const int64_t values = line.white ? 0 : (int64_t)line.values;
    // room for the forecast of the inked pixels when the driver may make one: their noise and
    // the pair's addends when a thread draws the noise, else the addends alone
    const int64_t pixels = values && pdrive_->forecasting() && line.length > 0 ? line.length : 0;
    const int drawn = noise_drawn();
    int64_t forecast_at, forecast;
    const int64_t bytes = record_bytes(values, pixels, drawn, &forecast_at, &forecast);
    if (at && bytes > room_bytes) {
        ring_.drop_record(room_bytes);
        g_os->printerror("print_screen::put_converted: the line outgrew its room");
        ring_.fail(QF_FAILED);
        return QF_FAILED;
    }
    if (at)
        ring_.shorten_record(room_bytes - bytes);
    else
        at = ring_.add_record(bytes, chunk_lines, chunk_bytes);
    if (!at) {
        g_os->printerror("print_screen::put_converted: no memory for a line of %d values",
                         (int)(values < 0x7FFFFFFF ? values : 0x7FFFFFFF));
        ring_.fail(QF_NO_MEMORY);
        return QF_NO_MEMORY;
    }
    record *r = reinterpret_cast<record *>(at);
    r->bytes = bytes;
    r->empty_lines = 0;
    r->foreseen = 0;
    r->forecast_at = forecast_at;
    r->line = line;
    r->line.values = (size_t)values;
    if (values) {
        uint16_t *copy = reinterpret_cast<uint16_t *>(at + header_bytes);
        if (line.line != copy)
            std::memcpy(copy, line.line, (size_t)values * sizeof(uint16_t));
        if (forecast) {
            // the noise and the pair's addends drawn on a forecaster, beside the screening, or
            // the addends worked out here
            dither_class::lane_forecast &f = r->forecast;
            place_forecast(at, forecast_at, line.length, drawn, &f);
            r->foreseen = pdrive_->forecast_line(r->line, copy, &f);
        }
    }
    return ring_.failed();
}

int print_screen::put_empty_lines(int count)
{
    if (room_) {
        ring_.drop_record(room_bytes_);
        room_ = nullptr;
        room_values_ = nullptr;
    }
    int failed = ring_.failed();
    if (failed != QF_OK)
        return failed;
    if (count <= 0)
        return QF_OK;
    uint8_t *at = ring_.add_record(header_bytes, chunk_lines, chunk_bytes);
    if (!at) {
        ring_.fail(QF_NO_MEMORY);
        return QF_NO_MEMORY;
    }
    record *r = reinterpret_cast<record *>(at);
    std::memset(r, 0, sizeof *r);
    r->bytes = header_bytes;
    r->empty_lines = count;
    return ring_.failed();
}

namespace {

// The forecast of a foreseen record, its pointers where the chunk holds it now (drawn: with
// its noise).
dither_class::lane_forecast *forecast_of(uint8_t *data, int drawn)
{
    record *r = reinterpret_cast<record *>(data);
    dither_class::lane_forecast &f = r->forecast;
    f.line = reinterpret_cast<const uint16_t *>(data + header_bytes);
    place_forecast(data, r->forecast_at, f.count, drawn, &f);
    return &f;
}

} // namespace

int print_screen::forecaster::consume(const chunk_ring::chunk &c, int64_t *)
{
    uint8_t *data = c.data;
    for (int i = 0; i < c.count; i++) {
        record *r = reinterpret_cast<record *>(data);
        if (r->foreseen)
            screen->pdrive_->draw_line_forecast(forecast_of(data, 1));
        data += r->bytes;
    }
    return QF_OK;
}

int print_screen::screener::consume(const chunk_ring::chunk &c, int64_t *)
{
    uint8_t *data = c.data;
    for (int i = 0; i < c.count; i++) {
        record *r = reinterpret_cast<record *>(data);
        int result;
        if (r->empty_lines) {
            result = screen->pdrive_->screen_empty_lines(r->empty_lines);
        } else {
            r->line.line = reinterpret_cast<const uint16_t *>(data + header_bytes);
            if (r->foreseen)
                screen->pdrive_->set_line_forecast(
                    forecast_of(data, screen->noise_drawn()));
            result = screen->pdrive_->screen_line(r->line);
            screen->pdrive_->set_line_forecast(nullptr);
        }
        if (result != QF_OK)
            return result;
        data += r->bytes;
    }
    return QF_OK;
}

int print_screen::wait_idle()
{
    return ring_.drain();
}

int print_screen::end_page()
{
    return ring_.drain();
}

void print_screen::discard()
{
    room_ = nullptr;
    room_values_ = nullptr;
    ring_.discard();
}

void print_screen::finish()
{
    ring_.finish();
}
