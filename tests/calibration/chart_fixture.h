// Fixture of the chart engine tests: a print driver whose line requests are recorded instead of
// printed, with a page of one pixel per 1/1000 inch, and the requests it received.
#ifndef QF_TESTS_CALIBRATION_CHART_FIXTURE_H
#define QF_TESTS_CALIBRATION_CHART_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "calibration/cmmtarget.h"
#include "common/test_env.h"
#include "pipeline/pdrive_class.h"

namespace chart_test {

// One line request as the driver saw it.
struct request {
    uint32_t command;
    uint32_t width;
    uint32_t repeat;
    std::vector<uint8_t> scan;     // 4 bytes a pixel
    std::vector<uint16_t> raw;     // channels a pixel, with the raw flag only
};

struct recorder {
    std::vector<request> requests;
    int channels = 0;
    int fail_at = -1;              // index of the request that fails with -9
};

inline int record_line(pdrive_class *d, void *context)
{
    recorder *r = static_cast<recorder *>(context);
    request q;
    q.command = d->command;
    q.width = d->width;
    q.repeat = d->repeat;
    if ((d->command & 0xFF) != 5) {
        q.scan.assign(d->data, d->data + size_t(d->width) * 4);
        if (d->command & 0x8000)
            q.raw.assign(d->overlay, d->overlay + size_t(d->width) * size_t(r->channels));
    }
    if (int(r->requests.size()) == r->fail_at)
        return -9;
    r->requests.push_back(q);
    return 0;
}

class ChartTest : public qf_test::env_test {
protected:
    // A page of width x height pixels (and 1/1000 inch) with the given ink channels.
    void make_engine(int width = 200, int height = 1000, int channels = 4, FILE *progress = nullptr)
    {
        driver_ = new pdrive_class();
        driver_->init();
        pageinfo &p = driver_->pageinfo_rec;
        p.width = width;
        p.height = height;
        p.margin_left = p.margin_right = p.margin_top = p.margin_bottom = 0;
        p.dither_dpi_x = p.dither_dpi_y = 1000;
        p.image_width = width;
        p.image_height = p.raster_height = height;
        driver_->page_channels.numchannels = uint16_t(channels);
        rec_.channels = channels;
        engine_ = new cmmtarget(driver_, progress);
        engine_->set_line_sink(record_line, &rec_);
    }
    void TearDown() override
    {
        delete engine_;
        delete driver_;
        qf_test::env_test::TearDown();
    }
    // The scan pixel x of a recorded request.
    static std::vector<int> pixel(const request &q, int x)
    {
        return {q.scan[size_t(x) * 4], q.scan[size_t(x) * 4 + 1], q.scan[size_t(x) * 4 + 2],
                q.scan[size_t(x) * 4 + 3]};
    }
    // The recorded request that carries line y (empty runs counted by their repeat).
    const request *line(int y) const
    {
        int at = 0;
        for (const request &q : rec_.requests) {
            if (y < at + int(q.repeat))
                return &q;
            at += int(q.repeat);
        }
        return nullptr;
    }
    int lines_sent() const
    {
        int n = 0;
        for (const request &q : rec_.requests)
            n += int(q.repeat);
        return n;
    }
    pdrive_class *driver_ = nullptr;
    cmmtarget *engine_ = nullptr;
    recorder rec_;
};

} // namespace chart_test

#endif
