// Test helpers of the colour table tests: a colour match table with a grid made from a
// function, neutral curves of a channel layout, and a colour table built from both.
#ifndef QF_TESTS_PIPELINE_TABLE_FIXTURE_H
#define QF_TESTS_PIPELINE_TABLE_FIXTURE_H

#include <cstring>
#include <functional>
#include <vector>

#include "common/test_env.h"
#include "pipeline/table_class.h"

namespace qf_test {

// Neutral curves of n channels in a layout (curve format): gamma, maximum and saturation 100.
inline channelcurves neutral_curves(int n, int curve_format, int kind = 5)
{
    channelcurves cv;
    std::memset(&cv, 0, sizeof(cv));
    static const uint8_t ids[12] = {4, 5, 6, 7, 8, 9, 11, 12, 14, 16, 17, 13};
    for (int i = 0; i < 12; i++) {
        channelcurve &c = cv.channel[i];
        c.color = ids[i];
        c.gamma = 100;
        c.max = 100;
        c.saturation = 100;
        c.curve_flags = QF_CURVE_GAMMA;
    }
    cv.kind = (int16_t)kind;
    cv.numchannels = (uint16_t)n;
    cv.channelformat = (int16_t)curve_format;
    cv.ucr_up = 100;
    cv.ucr_hold = 100;
    cv.ucr_down = 100;
    cv.paper_gamma = 100;
    cv.gamma = 100;
    cv.paper_saturation = 100;
    cv.saturation = 100;
    cv.linclass = 1;
    return cv;
}

// A colour table of one page: the file's grid (17 points per axis, all marked) from a
// function of the grid point and channel, then the curves.
class colour_table {
public:
    colour_table() : t_(new table_class) { std::memset(&file_, 0, sizeof(file_)); }
    ~colour_table() { delete t_; }
    colour_table(const colour_table &) = delete;
    colour_table &operator=(const colour_table &) = delete;

    // The file's grid: value(r, g, b, channel) at every point of 17 per axis.
    void grid(int channels, int table_format,
              const std::function<int(int, int, int, int)> &value, int kind = QF_TABLE_GRID)
    {
        file_.kind = (int16_t)kind;
        file_.numchannels = (uint16_t)channels;
        file_.channelformat = (uint16_t)table_format;
        file_.tablesize[0] = file_.tablesize[1] = file_.tablesize[2] = 17;
        for (int p = 0; p < 17; p++)
            file_.levels[p] = 1;
        file_.tac_limit = 300;
        file_.tac_limit2 = 300;
        data_.assign(channels, std::vector<int16_t>(4913));
        for (int c = 0; c < channels; c++) {
            int k = 0;
            for (int r = 0; r < 17; r++)
                for (int g = 0; g < 17; g++)
                    for (int b = 0; b < 17; b++)
                        data_[c][k++] = (int16_t)value(r, g, b, c);
            file_.data[c] = data_[c].data();
        }
    }
    matchtable &file() { return file_; }
    std::vector<std::vector<int16_t>> &file_data() { return data_; }

    int build(uint32_t flags, channelcurves curves)
    {
        curves_ = curves;
        int rc = t_->set_table(&file_, flags);
        if (rc)
            return rc;
        return t_->set_curves(&curves_);
    }
    // Replaces every curve by x * step, so outputs show the values that reached the curves.
    void ramp_curves(int step = 8)
    {
        for (int c = 0; c < 12; c++)
            for (int x = 0; x < 4096; x++)
                t_->get_gamma_tables()[c][x] = (uint16_t)(x * step);
    }
    table_class *operator->() { return t_; }
    table_class &get() { return *t_; }
    channelcurves &curves() { return curves_; }

private:
    table_class *t_;
    matchtable file_;
    std::vector<std::vector<int16_t>> data_;
    channelcurves curves_;
};

} // namespace qf_test

#endif
