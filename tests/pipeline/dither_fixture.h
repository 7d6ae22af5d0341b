// Test helpers of the screening tests: channel records from short level lists, a ditherer made
// the way the page loop makes it, and a reader of the dot codes of a dithered line.
#ifndef QF_TESTS_PIPELINE_DITHER_FIXTURE_H
#define QF_TESTS_PIPELINE_DITHER_FIXTURE_H

#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "common/test_env.h"
#include "pipeline/dither_class.h"

namespace qf_test {

// A channel of the given ink id, depth and levels (drop sizes in percent with their codes;
// the codes default to the level numbers).
inline channelinfo make_channel(int id, int bits, int planes, std::initializer_list<int> drops,
                                std::initializer_list<int> codes = {})
{
    channelinfo c;
    std::memset(&c, 0, sizeof(c));
    c.id = (uint8_t)id;
    c.print_channel = (uint8_t)id;
    c.bits = (uint8_t)bits;
    c.planes = (uint8_t)planes;
    c.levels = (uint8_t)drops.size();
    int j = 0;
    for (int d : drops) {
        channel_drop_size(c, j) = (uint8_t)d;
        c.level_value[j] = (uint8_t)j;
        j++;
    }
    j = 0;
    for (int v : codes)
        c.level_value[j++] = (uint8_t)v;
    return c;
}

inline channelset make_set(std::initializer_list<channelinfo> channels)
{
    channelset s;
    std::memset(&s, 0, sizeof(s));
    for (const channelinfo &c : channels)
        s.channel[s.numchannels++] = c;
    s.orgchannels = s.numchannels;
    return s;
}

inline dither_method make_method(int dx, int dy, int cx, int cy, int ordered, int pair)
{
    dither_method m;
    std::memset(&m, 0, sizeof(m));
    m.dither_dpi_x = dx;
    m.dither_dpi_y = dy;
    m.color_dpi_x = cx;
    m.color_dpi_y = cy;
    m.ordered = ordered;
    m.pair = pair;
    return m;
}

// A ditherer in a 0xFF-filled block, set up for one page.
class ditherer {
public:
    ditherer() : d_(new dither_class) {}
    ~ditherer()
    {
        delete d_;
    }
    ditherer(const ditherer &) = delete;
    ditherer &operator=(const ditherer &) = delete;

    int begin(const channelset &set, const dither_method &m, int width, int min_drop = 0)
    {
        d_->set_channelinfo(&set, min_drop);
        d_->set_dithermethod(&m);
        return d_->begin_page(0, width);
    }
    dither_class *operator->() { return d_; }
    dither_class &get() { return *d_; }

private:
    dither_class *d_;
};

// The dot code of pixel x of channel c of a dithered line.
inline int code_at(const ditheredline &line, int c, int x)
{
    const channelline &l = line.channel[c];
    const channelinfo &info = l.info;
    if (info.planes > 1) {
        int code = 0;
        for (int p = 0; p < info.planes; p++)
            code |= ((l.plane_data[p][x >> 3] >> (7 - (x & 7))) & 1) << p;
        return code;
    }
    int b = info.bits < 1 ? 1 : info.bits;
    int pos = x * b;
    int v = (l.data[pos >> 3] << 8 | l.data[(pos >> 3) + 1]) >> (16 - b - (pos & 7));
    return v & ((1 << b) - 1);
}

// The drop size in percent that a code prints on a channel.
inline int drop_of(const channelinfo &info, int code)
{
    for (int j = 0; j < info.levels; j++)
        if (info.level_value[j] == code)
            return channel_drop_size(const_cast<channelinfo &>(info), j);
    return 0;
}

// A flat line of width pixels: every channel at its value.
inline std::vector<uint16_t> flat_line(int width, std::initializer_list<int> values)
{
    std::vector<uint16_t> line;
    for (int x = 0; x < width; x++)
        for (int v : values)
            line.push_back((uint16_t)v);
    return line;
}

} // namespace qf_test

#endif
