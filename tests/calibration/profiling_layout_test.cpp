// Layouts of the profiling charts through the recording seams: the page steps a chart takes
// and the elements of each page as the generator placed them (1/1000 inch, turned elements
// turned back), for the table and layout each page size and ink set selects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "calibration/cmmtarget.h"
#include "calibration/layout_recording.h"
#include "calibration/profile_tables.h"
#include "common/test_env.h"
#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"

namespace {

using namespace chart_layout;

class ProfilingLayoutTest : public LayoutTest {
protected:
    // Raw patch elements (kind 6) of a page, by position.
    static std::map<std::pair<int, int>, std::vector<element>> patches(const std::vector<element> &page)
    {
        std::map<std::pair<int, int>, std::vector<element>> at;
        for (const element &e : page)
            if (e.kind == 6)
                at[{e.x, e.y}].push_back(e);
        return at;
    }
};

// Which table, how many columns and which layout each command, ink set and page selects.
TEST_F(ProfilingLayoutTest, TablesColumnsAndPages)
{
    struct row {
        const char *command;
        int width, height, channels, ink_set, paper_class;
        const char *table;
        int per_column, columns;
        char layout;            // 'L' full page, 'N' normal ('n' fitted to a smaller page),
                                // 'S' compact, 'C' CD, 'Z' HP Z
        int hq_mode, ink_limit; // written back
    };
    const row rows[] = {
        {"qfprofile", 8500, 11000, 4, 0, 0, "4", 26, 24, 'L', 0, 250},
        {"qfprofile", 8500, 11000, 3, 0, 0, "3", 26, 22, 'L', 0, 300},
        {"qfprofile", 8500, 11000, 6, 0, 0, "6", 26, 28, 'L', 0, 250},
        {"qfprofile", 8500, 11000, 8, 13, 0, "8", 26, 28, 'L', 0, 250},
        {"qfprofile", 8500, 11000, 5, 16, 0, "G", 30, 28, 'L', 1, 250},
        {"hqprofile", 8500, 11000, 4, 0, 0, "G", 30, 28, 'L', 1, 250},
        {"greyprofile", 8000, 10000, 4, 0, 0, "I", 30, 26, 'L', 1, 250},
        {"hqprofile", 7999, 11000, 4, 0, 0, "G", 30, 28, 'n', 1, 250},
        {"hqprofile", 8000, 9999, 4, 0, 0, "G", 30, 28, 'N', 1, 250},
        {"qfprofile", 8000, 9999, 4, 0, 0, "4", 26, 24, 'N', 0, 250},
        {"hqprofile", 6000, 9000, 4, 0, 0, "H", 18, 15, 'S', 1, 250},
        {"hqprofile", 6001, 9000, 4, 0, 0, "G", 30, 28, 'n', 1, 250},
        {"hqprofile", 7000, 8000, 4, 0, 0, "H", 18, 15, 'S', 1, 250},
        {"hqprofile", 7000, 8001, 4, 0, 0, "G", 30, 28, 'n', 1, 250},
        {"cdprofile", 5000, 5000, 4, 0, 0, "C", 8, 16, 'C', 1, 250},
        {"qfprofile", 8500, 11000, 4, 0, 95, "C", 8, 16, 'C', 1, 250},
        {"hpzprofile", 23999, 30000, 4, 0, 0, "Z450", 18, 25, 'Z', 1, 250},
        {"hpzprofile", 24000, 30000, 4, 0, 0, "Z1014", 39, 26, 'Z', 1, 250},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.command << " " << r.width << "x" << r.height << " "
                                        << r.channels << "/" << r.ink_set);
        delete engine_;
        delete driver_;
        rec_ = recording();
        make(r.width, r.height, r.channels, r.ink_set);
        info_.paper_class = r.paper_class;
        ASSERT_EQ(print(r.command), QF_OK) << env_->log();
        EXPECT_EQ(rec_.steps, (std::vector<int>{TARGET_COMPLETE_PAGEINFO, TARGET_BEGIN_PAGE, TARGET_END_PAGE}));
        ASSERT_EQ(rec_.pages.size(), 1u);
        EXPECT_EQ(info_.hq_mode, r.hq_mode);
        EXPECT_EQ(info_.ink_limit, r.ink_limit);
        EXPECT_EQ(engine_->patches, nullptr);
        EXPECT_EQ(engine_->elements, nullptr);
        EXPECT_EQ(engine_->patch_rows, r.columns);
        EXPECT_EQ(engine_->compact, r.layout == 'S' ? 1 : 0);
        const profile_patch_table *t = find_profile_table(r.table);
        ASSERT_NE(t, nullptr);
        const auto at = patches(rec_.pages[0]);
        std::set<int> xs, ys;
        for (const auto &a : at) {
            xs.insert(a.first.first);
            ys.insert(a.first.second);
        }
        switch (r.layout) {
        case 'n':
            EXPECT_NE(env_->log().find("cmmtarget::print_profile_quillforge: HQ mode 1"), std::string::npos);
            break;
        case 'L': {
            // Columns across, the chart-number column after the last; the table letter below it.
            std::set<int> columns;
            for (const auto &a : at)
                if (a.first.second >= 2247 && a.first.second < 2247 + 236 * r.per_column)
                    columns.insert(a.first.first);
            EXPECT_EQ(int(columns.size()), r.columns + 1);
            EXPECT_EQ(*columns.rbegin(), 500 + 236 * r.columns);
            EXPECT_EQ(text_at(rec_.pages[0], 570 + 236 * r.columns, 2282 + 236 * r.per_column),
                      std::string(1, t->letter));
            EXPECT_EQ(text_at(rec_.pages[0], 570, 2282 + 236 * r.per_column), "1");
            break;
        }
        case 'N':
        case 'S': {
            const int pitch = r.per_column == 30 ? 297 : 342;
            const int x0 = r.layout == 'S' ? 650 : 950;
            std::set<int> row_ys;
            for (const auto &a : at)
                if (a.first.first >= x0 && (a.first.first - x0) % pitch == 0 && a.first.second < 150 + 255 * r.columns)
                    row_ys.insert(a.first.second);
            EXPECT_EQ(int(row_ys.size()), r.columns);
            EXPECT_EQ(*row_ys.begin(), 150);
            EXPECT_EQ(*row_ys.rbegin(), 150 + 255 * (r.columns - 1));
            if (r.layout == 'N') {
                // The table letter and the row number of the first patches, in the last row.
                EXPECT_EQ(text_at(rec_.pages[0], x0 - 300, 150 + 255 * r.columns + 415), std::string(1, t->letter));
                EXPECT_EQ(text_at(rec_.pages[0], x0 - 600, 150 + 255 * (r.columns - 1) + 100), "1");
            }
            break;
        }
        case 'C':
            EXPECT_EQ(int(ys.size()), r.columns);
            EXPECT_EQ(*ys.begin(), 320);
            break;
        case 'Z': {
            std::set<int> rows_y;
            for (const auto &a : at)
                if (a.second[0].shape == TARGET_HEXAGON)
                    rows_y.insert(a.first.second);
            EXPECT_EQ(int(rows_y.size()), r.columns);
            break;
        }
        }
        // Raw values are drawn as separated and clipped: never 0, never above 255.
        for (const element &e : rec_.pages[0])
            if (e.kind == 6) {
                EXPECT_GT(e.c2, 0);
                EXPECT_LE(e.c2, 255);
            }
        // Every patch of the table is on the page once: the white ones add nothing.
        size_t drawn = 0;
        for (const auto &a : at)
            if (r.layout != 'L' || a.first.first < 500 + 236 * r.columns)
                drawn += a.first.second > 0 || r.layout != 'Z';
        int white = 0;
        for (int i = 0; i < t->count; i++)
            white += t->rows[i][0] + t->rows[i][1] + t->rows[i][2] + t->rows[i][3] + t->rows[i][4] + t->rows[i][5] == 0;
        if (r.layout == 'S' || r.layout == 'C' || r.layout == 'Z') {
            EXPECT_EQ(drawn, size_t(t->count - white));
        }
    }
}

// A chart longer than a page: each further page begins on its own; elements are freed per page
// and the patches at the end; a failing page end stops the chart with its result.
TEST_F(ProfilingLayoutTest, PagesAfterTheFirstAndFailures)
{
    make(8000, 9999, 4);
    engine_->rows_per_page = 10;
    ASSERT_EQ(print("qfprofile"), QF_OK) << env_->log();
    EXPECT_EQ(rec_.steps, (std::vector<int>{TARGET_COMPLETE_PAGEINFO, TARGET_BEGIN_PAGE, TARGET_END_PAGE,
                                            TARGET_BEGIN_PAGE, TARGET_END_PAGE, TARGET_BEGIN_PAGE,
                                            TARGET_END_PAGE}));
    ASSERT_EQ(rec_.pages.size(), 3u);
    // 24 rows of 26: 10, 10 and 4; the row numbers run on over the pages.
    for (int page = 0; page < 3; page++) {
        const int rows = page < 2 ? 10 : 4;
        EXPECT_EQ(text_at(rec_.pages[page], 350, 150 + 255 * (rows - 1) + 100, 500), std::to_string(page * 10 + 1));
    }
    EXPECT_EQ(engine_->patches, nullptr);
    EXPECT_EQ(engine_->elements, nullptr);

    delete engine_;
    delete driver_;
    rec_ = recording();
    make(8000, 9999, 4);
    engine_->rows_per_page = 10;
    rec_.fail_step = 2;   // the first page's end
    EXPECT_EQ(print("qfprofile"), QF_WRITE_FAILED);
    EXPECT_EQ(rec_.steps.size(), 3u);
    EXPECT_EQ(engine_->patches, nullptr);
    EXPECT_EQ(engine_->elements, nullptr);
}

// The CD disc: rows of eight round the centre hole, the first patches in the last row.
TEST_F(ProfilingLayoutTest, CdDiscOffsets)
{
    make(5000, 5000, 4);
    ASSERT_EQ(print("cdprofile"), QF_OK) << env_->log();
    ASSERT_EQ(rec_.pages.size(), 1u);
    const auto at = patches(rec_.pages[0]);
    struct row {
        int f, left, right;    // offset of patches 0-3 and 4-7
    };
    for (const row &r : {row{4, 153, 1688}, {6, 0, 1842}, {10, 153, 1688}, {12, 921, 921}, {0, 921, 921}}) {
        SCOPED_TRACE(r.f);
        std::set<int> xs;
        for (const auto &a : at)
            if (a.first.second == 320 + r.f * 255)
                xs.insert(a.first.first);
        std::set<int> expected;
        for (int j = 0; j < 8; j++)
            expected.insert(180 + (j < 4 ? r.left : r.right) + j * 307);
        // White patches draw nothing: every drawn one sits where the disc has a place.
        for (int x : xs)
            EXPECT_EQ(expected.count(x), 1u) << x;
        EXPECT_GE(xs.size(), 6u);
    }
    // The table's first patch (0, 0, 255, 160) is the first of the last row.
    const auto first = at.find({180 + 921, 320 + 15 * 255});
    ASSERT_NE(first, at.end());
    std::map<int, int> values;
    for (const element &e : first->second)
        values[e.c1] = e.c2;
    EXPECT_EQ(values.count(1), 0u);
    EXPECT_GT(values[2], 200);
}

// HP Z rows interlock: even rows start further right than odd ones, each with its marker on
// its own side; the channel strip codes each cell's number in the channels.
TEST_F(ProfilingLayoutTest, HpzRowsAndChannelStrip)
{
    make(20000, 30000, 4);
    ASSERT_EQ(print("hpzprofile"), QF_OK) << env_->log();
    ASSERT_EQ(rec_.pages.size(), 1u);
    const std::vector<element> &page = rec_.pages[0];
    const int n = 18, w = n * 551 - 275;
    std::map<int, std::set<int>> cells;
    std::set<std::pair<int, int>> markers;
    std::map<int, int> first_x;
    for (const element &e : page) {
        if (e.shape == TARGET_RECT && e.kind == 6 && e.y == 0) {
            EXPECT_EQ(e.width, w / 16);
            EXPECT_EQ(e.c2, 255);
            cells[(e.x - 728) / (w / 16)].insert(e.c1);
        }
        if (e.shape == TARGET_MARKER)
            markers.insert({e.x, e.y});
        if (e.shape == TARGET_HEXAGON) {
            EXPECT_EQ(e.width, 551);
            EXPECT_EQ(e.height, 650);
            const int f = (e.y - 335) / 512;
            EXPECT_EQ((e.x - 118 - (f % 2 == 0 ? 610 : 335)) % 551, 0) << "row " << f << " x " << e.x;
            if (!first_x.count(f) || e.x < first_x[f])
                first_x[f] = e.x;
        }
    }
    for (int i = 0; i < 16; i++) {
        std::set<int> expected;
        for (int c = 0; c < 4; c++)
            if (i & (1 << c))
                expected.insert(c);
        EXPECT_EQ(cells[i], expected) << "cell " << i;
    }
    EXPECT_EQ(markers.count({118, 0}), 1u);
    EXPECT_EQ(markers.count({n * 551 + 551, 0}), 1u);
    EXPECT_EQ(markers.count({118, 492}), 1u);                      // row 0
    EXPECT_EQ(markers.count({118 + n * 551 + 433, 512 + 492}), 1u); // row 1
    EXPECT_EQ(first_x[0], 118 + 610);    // the table's first patch is not white
    EXPECT_EQ(text_at(page, 0, 25 * 512 + 1497), ".");
}

// The black point wedge under the rows of printers with more than three channels, and the
// column letters that run on past "Z".
TEST_F(ProfilingLayoutTest, BlackPointStripAndColumnLetters)
{
    make(8000, 9999, 4);
    ASSERT_EQ(print("qfprofile"), QF_OK) << env_->log();
    const std::vector<element> &page = rec_.pages[0];
    const int y = 150 + 24 * 255 + 10;
    struct cell {
        int i, black, black_height, colour, colour_height;
        const char *label;
    };
    const cell cells[] = {
        {0, 255, 255, 0, 0, "0"},    {3, 255, 255, 76, 127, "30"}, {6, 8, 127, 0, 0, "0"},
        {10, 8, 127, 102, 255, "63"}, {16, 8, 127, 211, 255, "100"}, {17, 0, 0, 0, 0, ""},
    };
    for (const cell &c : cells) {
        SCOPED_TRACE(c.i);
        std::map<int, element> by_channel;
        for (const element &e : page)
            if (e.kind == 6 && e.y == y && e.x == 950 + c.i * 342)
                by_channel[e.c1] = e;
        EXPECT_EQ(by_channel.count(0) ? by_channel[0].c2 : 0, c.black);
        EXPECT_EQ(by_channel.count(0) ? by_channel[0].height : 0, c.black_height);
        for (int ch = 1; ch < 4; ch++) {
            EXPECT_EQ(by_channel.count(ch) ? by_channel[ch].c2 : 0, c.colour);
            EXPECT_EQ(by_channel.count(ch) ? by_channel[ch].height : 0, c.colour_height);
        }
        std::string label;
        for (const element &e : page)
            if (e.shape == TARGET_CHARACTER && e.y == y + 255 && e.x >= 950 + c.i * 342 && e.x < 950 + c.i * 342 + 342)
                label += e.character;
        EXPECT_EQ(label, c.label);
    }
    // Three channels: no wedge.
    delete engine_;
    delete driver_;
    rec_ = recording();
    make(8000, 9999, 3);
    ASSERT_EQ(print("qfprofile"), QF_OK);
    for (const element &e : rec_.pages[0])
        EXPECT_FALSE(e.kind == 6 && e.y == 150 + 22 * 255 + 10);

    // 30 patches a row: letters "A" to "Z", then "[", "\", "]" and "^".
    delete engine_;
    delete driver_;
    rec_ = recording();
    make(8000, 9999, 4);
    ASSERT_EQ(print("hqprofile"), QF_OK);
    std::string letters;
    for (int j = 0; j < 30; j++)
        letters += text_at(rec_.pages[0], 950 + 150 + j * 297, 150 + 28 * 255 + 415).substr(0, 1);
    EXPECT_EQ(letters, "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^");
}

// Light patches (K + C + M after separation below 70) carry a marker beside the first and the
// last patch of their column; dark ones do not.
TEST_F(ProfilingLayoutTest, MarkersBesideLightPatches)
{
    make(8500, 11000, 4);
    ASSERT_EQ(print("qfprofile"), QF_OK);
    const profile_patch_table *t = find_profile_table("4");
    const std::vector<element> &page = rec_.pages[0];
    std::set<std::pair<int, int>> markers;
    for (const element &e : page)
        if (e.kind == 2 && e.shape == TARGET_RECT && e.width == 236 && e.height == 35)
            markers.insert({e.x, e.y});
    int light = 0, dark = 0;
    for (int j = 0; j < 24; j++)
        for (int i : {0, 25}) {
            const uint8_t *r = t->rows[j * 26 + i];
            const int total = r[0] + r[1] + r[2] + r[3];
            if (total > 640)
                continue;    // limited: K + C + M may change
            const int kcm = r[0] + r[1] + r[2];
            const bool marked = markers.count({500 + 236 * j, i == 0 ? 2212 : 2247 + 236 * 26}) == 1;
            EXPECT_EQ(marked, kcm < 70) << "column " << j << " patch " << i;
            (kcm < 70 ? light : dark)++;
        }
    EXPECT_GT(dark, 0);
    EXPECT_GT(light, 0);
}

// Loading a table copies the six inks and the extra value of each row, in table order.
TEST_F(ProfilingLayoutTest, LoadingCopiesTheTableRows)
{
    make(8000, 9999, 4);
    ASSERT_EQ(engine_->alloc(), QF_OK);
    for (const char *name : {"G", "C", "Z1014"}) {
        SCOPED_TRACE(name);
        const profile_patch_table *t = find_profile_table(name);
        ASSERT_EQ(engine_->load_patches(name), QF_OK);
        ASSERT_EQ(engine_->patch_count, t->count);
        for (int i = 0; i < t->count; i++) {
            const std::vector<int> inks(engine_->patches[i].inks, engine_->patches[i].inks + 7);
            std::vector<int> row(t->rows[i], t->rows[i] + 6);
            row.push_back(t->rows[i][PROFILE_EXTRA]);
            ASSERT_EQ(inks, row) << "patch " << i;
        }
    }
    EXPECT_EQ(engine_->load_patches("Q"), QF_FAILED);
    engine_->free_patches();
    EXPECT_EQ(engine_->load_patches("G"), QF_FAILED);
}

// The chart number of the order: digits of the first eight characters padded to six, as bit
// pairs in grey at the even positions, 96 at position 0, the ink wedge at the others.
TEST_F(ProfilingLayoutTest, ChartNumberCodes)
{
    make(8500, 11000, 4);
    const int greys[4] = {0, 32, 96, 255};
    struct row {
        const char *order;
        int number;
    };
    for (const row &r : {row{"AB-12", 120000}, {"", 0}, {"9876543210", 987654}, {"1234567x9", 123456},
                         {"x1y2z3w4q5", 123400}}) {
        SCOPED_TRACE(r.order);
        std::strcpy(info_.order_number, r.order);
        engine_->encode_chart_number(&info_, 26);
        EXPECT_NE(env_->log().find(" number=" + std::to_string(r.number)), std::string::npos);
        int decoded = 0;
        for (int k = 0; k < 11; k++) {
            const int g = engine_->chart_number_codes[0][22 - 2 * k];
            const int v = int(std::find(greys, greys + 4, g) - greys);
            ASSERT_LT(v, 4) << "position " << 22 - 2 * k;
            decoded |= v << (2 * k);
            EXPECT_EQ(engine_->chart_number_codes[2][22 - 2 * k], 0);
        }
        EXPECT_EQ(decoded, r.number);
        EXPECT_EQ(engine_->chart_number_codes[0][0], 96);
    }
    EXPECT_NE(env_->log().find("barcode string=120000 number=120000"), std::string::npos) << env_->log();

    // The wedge: four steps a channel with four channels, from the last position up.
    struct wedge {
        int position, channel, value;
    };
    for (const wedge &w : {wedge{25, 0, 255}, {24, 0, 127}, {23, 0, 63}, {21, 0, 31}, {19, 1, 255},
                           {13, 1, 31}, {11, 2, 255}, {5, 2, 31}, {3, 3, 255}, {1, 3, 127}}) {
        EXPECT_EQ(engine_->chart_number_codes[1][w.position], w.channel) << w.position;
        EXPECT_EQ(engine_->chart_number_codes[2][w.position], w.value) << w.position;
    }
    // Steps a channel by channel count: 4 below five, 3 for five or six, 2 for seven to nine,
    // 1 above nine; read as the run of halving values before the next 255.
    struct steps {
        int channels, per_channel;
    };
    for (const steps &st : {steps{3, 4}, {4, 4}, {5, 3}, {6, 3}, {7, 2}, {9, 2}, {10, 1}, {12, 1}}) {
        SCOPED_TRACE(st.channels);
        delete engine_;
        delete driver_;
        make(8500, 11000, st.channels);
        engine_->encode_chart_number(&info_, 30);
        int run = 0, position = 29;
        for (; position > 22; position--) {
            if (position < 29 && engine_->chart_number_codes[2][position] == 255)
                break;
            run++;
        }
        EXPECT_EQ(run, st.per_channel);
        EXPECT_EQ(engine_->chart_number_codes[1][position], 1);
    }
    // Ten channels: one step each, the channel after the last is channel 1.
    delete engine_;
    delete driver_;
    make(8500, 11000, 10);
    engine_->encode_chart_number(&info_, 30);
    const int positions[] = {29, 28, 27, 26, 25, 24, 23, 21, 19, 17, 15, 13};
    const int channels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2};
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(engine_->chart_number_codes[1][positions[i]], channels[i]) << positions[i];
        EXPECT_EQ(engine_->chart_number_codes[2][positions[i]], 255) << positions[i];
    }
}

} // namespace
