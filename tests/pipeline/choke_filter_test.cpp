// The DTF choke filter: lines held and released in order, the white channel shrunk or spread
// by the ellipse while the other channels pass, and a page shorter than the radius.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_env.h"
#include "pipeline/choke_filter.h"

namespace {

const int width = 24, channels = 2;   // channel 0 white (DTF), channel 1 a colour

// Lines of a picture: '#' white ink at full, '+' white ink below black, '.' none; the colour
// channel carries the line number so that the order shows.
std::vector<std::vector<uint16_t>> picture(const std::vector<std::string> &rows)
{
    std::vector<std::vector<uint16_t>> lines;
    for (size_t y = 0; y < rows.size(); y++) {
        std::vector<uint16_t> l(width * channels, 0);
        for (int x = 0; x < width && x < int(rows[y].size()); x++) {
            l[size_t(x * channels)] = rows[y][x] == '#' ? 30000 : rows[y][x] == '+' ? 1000 : 0;
            l[size_t(x * channels + 1)] = uint16_t(y + 1);
        }
        lines.push_back(l);
    }
    return lines;
}

// Runs the lines through a filter and its flush: the released lines and white flags.
std::vector<std::vector<uint16_t>> run(int choke, int rx, int ry, const std::vector<std::vector<uint16_t>> &in,
                                       std::vector<int> *whites = nullptr)
{
    choke_filter f;
    const uint8_t dtf[channels] = {1, 0};
    const uint16_t black[channels] = {30000, 32767};
    EXPECT_EQ(f.init(width, channels, choke, rx, ry, dtf, black), QF_OK);
    std::vector<std::vector<uint16_t>> out;
    auto keep = [&](const uint16_t *l, int white) {
        if (!l)
            return;
        out.emplace_back(l, l + width * channels);
        if (whites)
            whites->push_back(white);
    };
    int white = 0;
    for (const auto &l : in)
        keep(f.push(l.data(), 0, width, &white), white);
    while (f.held() > 0)
        keep(f.flush(&white), white);
    return out;
}

std::string white_row(const std::vector<uint16_t> &l)
{
    std::string s;
    for (int x = 0; x < width; x++)
        s += l[size_t(x * channels)] >= 30000 ? '#' : l[size_t(x * channels)] ? '+' : '.';
    return s;
}

TEST(ChokeFilter, ReleasesEveryLineInOrder)
{
    qf_test::env e;
    struct c {
        int rx, ry, lines;
    } cases[] = {{2, 2, 9}, {3, 1, 4}, {1, 0, 3}, {2, 4, 2}};   // the last page is lower than ry
    for (const c &k : cases) {
        SCOPED_TRACE(testing::Message() << k.rx << "/" << k.ry << " lines " << k.lines);
        std::vector<std::string> rows(size_t(k.lines), "....########....");
        auto out = run(-10, k.rx, k.ry, picture(rows));
        ASSERT_EQ(out.size(), size_t(k.lines));
        for (int y = 0; y < k.lines; y++)
            EXPECT_EQ(out[size_t(y)][1], uint16_t(y + 1));   // the colour channel passes unchanged
    }
}

TEST(ChokeFilter, ShrinksAndSpreadsTheWhiteChannel)
{
    qf_test::env e;
    const std::vector<std::string> block = {
        "........................", "....############........", "....############........",
        "....############........", "....############........", "....############........",
        "....############........", "........................",
    };
    std::vector<int> whites;
    auto shrunk = run(-5, 2, 2, picture(block), &whites);
    ASSERT_EQ(shrunk.size(), block.size());
    // Shrinking keeps a dot only where the whole ellipse is inked. Its points are truncated
    // towards 0 (radius 2: one line up and down, one pixel left and two right).
    const std::vector<std::string> kept = {
        "........................", "........................", ".....#########..........",
        ".....#########..........", ".....#########..........", ".....#########..........",
        "........................", "........................",
    };
    for (size_t y = 0; y < kept.size(); y++)
        EXPECT_EQ(white_row(shrunk[y]), kept[y]) << y;
    EXPECT_EQ(whites[0], 1);
    EXPECT_EQ(whites[1], 0);   // the colour channel still carries values

    // Spreading raises values below black to the largest on the ellipse around them; a
    // value at black stays.
    const std::vector<std::string> dot = {
        "........................", "........................", "..........#.............",
        "........................", ".....+..................",
    };
    auto spread = run(5, 2, 2, picture(dot));
    ASSERT_EQ(spread.size(), dot.size());
    const std::vector<std::string> spreads = {
        "........................", ".........###............", "........####............",
        "....+++..###............", "...++++.................",
    };
    for (size_t y = 0; y < spreads.size(); y++)
        EXPECT_EQ(white_row(spread[y]), spreads[y]) << y;
}

} // namespace
