// Recording seams of the chart layout tests: the page steps a chart takes and the elements of
// each page as its generator placed them (1/1000 inch, turned elements turned back).
#ifndef QF_TESTS_CALIBRATION_LAYOUT_RECORDING_H
#define QF_TESTS_CALIBRATION_LAYOUT_RECORDING_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "calibration/cmmtarget.h"
#include "common/test_env.h"
#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"

namespace chart_layout {

struct element {
    int x, y, width, height, kind, c0, c1, c2, shape;
    char character;
    int c3;
};

struct recording {
    cmmtarget *engine = nullptr;
    std::vector<int> steps;
    std::vector<std::vector<element>> pages;
    bool taken = false;
    int fail_step = -1;        // index of the page step that fails with -9
};

inline int record_line(pdrive_class *, void *context)
{
    recording *r = static_cast<recording *>(context);
    if (r->taken)
        return 0;
    r->taken = true;
    std::vector<element> page;
    const int wrap = r->engine->wrap_width;
    for (const target_element *e = r->engine->elements; e; e = e->next) {
        element c = {e->x, e->y, e->width, e->height, e->colour_kind, e->c0, e->c1, e->c2, e->shape,
                     char(e->character), e->c3};
        if (e->rotated) {
            c.x = e->y;
            c.y = wrap - e->x - e->width;
            c.width = e->height;
            c.height = e->width;
        }
        page.push_back(c);
    }
    std::reverse(page.begin(), page.end());   // in the order added
    r->pages.push_back(page);
    return 0;
}

inline int record_step(pdrive_class *, void *context, int step)
{
    recording *r = static_cast<recording *>(context);
    if (int(r->steps.size()) == r->fail_step) {
        r->steps.push_back(step);
        return QF_WRITE_FAILED;
    }
    r->steps.push_back(step);
    if (step == TARGET_BEGIN_PAGE)
        r->taken = false;
    return QF_OK;
}

class LayoutTest : public qf_test::env_test {
protected:
    void TearDown() override
    {
        delete engine_;
        // The owner's end of access frees what the pages left with the driver (the colour
        // adjustments of the charts that set them).
        if (driver_)
            driver_->end_access();
        delete driver_;
        qf_test::env_test::TearDown();
    }
    // A page of width x height (1/1000 inch, one pixel each) with channels of an ink set; only
    // a sliver of it is rendered, the layout is taken from the element list.
    void make(int width, int height, int channels, int ink_set = 0)
    {
        driver_ = new pdrive_class();
        driver_->init();
        pageinfo &p = driver_->pageinfo_rec;
        p.width = width;
        p.height = height;
        p.margin_left = p.margin_right = p.margin_top = p.margin_bottom = 0;
        p.dither_dpi_x = p.dither_dpi_y = 1000;
        p.image_width = 16;
        p.image_height = p.raster_height = 2;
        driver_->page_channels.numchannels = uint16_t(channels);
        driver_->page_channels.channelformat = uint16_t(ink_set);
        engine_ = new cmmtarget(driver_, nullptr);
        rec_.engine = engine_;
        engine_->set_line_sink(record_line, &rec_);
        engine_->set_page_sink(record_step, &rec_);
        std::memset(&info_, 0, sizeof(info_));
    }
    int print(const char *command) { return engine_->print_page(command, &info_); }
    // The characters of row y from x to x + width, in the order added.
    static std::string text_at(const std::vector<element> &page, int x, int y, int width = 100)
    {
        std::string s;
        for (const element &e : page)
            if (e.shape == TARGET_CHARACTER && e.y == y && e.x >= x && e.x < x + width)
                s += e.character;
        return s;
    }
    pdrive_class *driver_ = nullptr;
    cmmtarget *engine_ = nullptr;
    recording rec_;
    chart_info info_;
};

} // namespace chart_layout

#endif
