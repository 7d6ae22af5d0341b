// The print monitor's ink bars: the filled rows and columns of a bar at its level, the ink's
// colour (white for an ink the table lacks), the tooltip with its translated ink name, and
// the inks named by their keys.
#include <gtest/gtest.h>

#include <QImage>

#include "composer/sources/marking_translator.h"
#include "composer/sources/qt_app.h"
#include "sources/inkframe.h"
#include "sources/monitor_inks.h"

namespace {

// A bar of the size given, drawn without a frame line so that only the fill shows.
QImage draw_bar(int32_t ink, int32_t level, int w, int h)
{
    qf_test::qt_app();
    inkframe bar;
    bar.setFrameShape(QFrame::NoFrame);
    bar.setInk(ink);
    bar.setLevel(level);
    bar.resize(w, h);
    return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The first and last rows whose middle pixel has the colour, -1 when none has.
std::pair<int, int> filled_rows(const QImage &image, QRgb colour)
{
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); y++)
        if (image.pixel(image.width() / 2, y) == colour) {
            if (first < 0)
                first = y;
            last = y;
        }
    return {first, last};
}

struct paint_case {
    const char *what;
    int32_t ink, level;
    int w, h;
    QRgb colour;
    int first_row, last_row; // -1: nothing filled
};

const paint_case paint_cases[] = {
    {"level 0 draws nothing", 5, 0, 30, 100, qRgb(0, 255, 255), -1, -1},
    {"level 100 fills 2 below the top to 3 above the bottom", 5, 100, 30, 100,
     qRgb(0, 255, 255), 2, 97},
    {"a 100 px bar at 45 %", 4, 45, 30, 100, qRgb(255, 0, 255), 57, 97},
    {"a 50 px bar at 10 %: 5 rows", 3, 10, 30, 50, qRgb(255, 255, 0), 47, 47},
    {"a level too small for one row", 3, 1, 30, 50, qRgb(255, 255, 0), -1, -1},
    {"light grey from the high bytes", 13, 60, 30, 100, qRgb(0xCC, 0xCC, 0xCC), 42, 97},
    {"violet", 15, 60, 30, 100, qRgb(0x88, 0x00, 0xDD), 42, 97},
    {"pigment black", 16, 60, 30, 100, qRgb(0, 0, 0), 42, 97},
    {"matte black", 17, 60, 30, 100, qRgb(0, 0, 0), 42, 97},
    {"glossy black", 18, 60, 30, 100, qRgb(0, 0, 0), 42, 97},
    {"an ink outside the table is white", 19, 60, 30, 100, qRgb(255, 255, 255), 42, 97},
    {"a negative ink is white", -1, 60, 30, 100, qRgb(255, 255, 255), 42, 97},
};

// A case in test messages: what it shows.
void PrintTo(const paint_case &c, std::ostream *out) { *out << c.what; }

class inkframe_paint : public ::testing::TestWithParam<paint_case> {};

TEST_P(inkframe_paint, fills_its_rows_in_the_ink_colour)
{
    const paint_case &c = GetParam();
    const QImage image = draw_bar(c.ink, c.level, c.w, c.h);
    ASSERT_EQ(QSize(c.w, c.h), image.size());
    const auto rows = filled_rows(image, c.colour);
    EXPECT_EQ(c.first_row, rows.first);
    EXPECT_EQ(c.last_row, rows.second);
    if (c.first_row < 0)
        return;
    // Columns 2 to w - 3 are filled; the two at each side and the three rows below are not.
    const int y = (c.first_row + c.last_row) / 2;
    EXPECT_NE(c.colour, image.pixel(1, y));
    EXPECT_EQ(c.colour, image.pixel(2, y));
    EXPECT_EQ(c.colour, image.pixel(c.w - 3, y));
    EXPECT_NE(c.colour, image.pixel(c.w - 2, y));
    EXPECT_NE(c.colour, image.pixel(c.w / 2, c.h - 2));
}

INSTANTIATE_TEST_SUITE_P(monitor, inkframe_paint, ::testing::ValuesIn(paint_cases),
                         [](const auto &info) { return "case_" + std::to_string(info.index); });

TEST(inkframe_tooltip, names_the_ink_and_its_level)
{
    qf_test::qt_app();
    struct tip_case {
        int32_t ink, level;
        const char *tip;
    } cases[] = {
        {6, 30, "Light Magenta = 30%"}, {0, 100, "Black = 100%"},  {1, 0, "Photo Black = 0%"},
        {16, 5, "Pigment Black = 5%"},  {17, 7, "Matte Black = 7%"}, {18, 9, "Glossy Black = 9%"},
        {19, 50, "Color = 50%"},        {-3, 50, "Color = 50%"},
    };
    for (const tip_case &c : cases) {
        inkframe bar;
        bar.setInk(c.ink);
        bar.setLevel(c.level);
        EXPECT_EQ(c.tip, bar.toolTip().toStdString()) << c.ink;
        EXPECT_EQ(c.level, bar.level());
    }
}

TEST(inkframe_tooltip, translates_the_name_in_its_own_context_but_not_color)
{
    qf_test::qt_app();
    qf_test::marking_translator translator({QStringLiteral("inkframe")});
    inkframe bar;
    bar.setInk(6);
    bar.setLevel(30);
    EXPECT_EQ("[inkframe]Light Magenta = 30%", bar.toolTip().toStdString());
    bar.setInk(25);
    bar.setLevel(30);
    EXPECT_EQ("Color = 30%", bar.toolTip().toStdString());
}

TEST(monitor_inks, every_ink_has_its_colour_row_and_the_keys_name_them)
{
    for (int i = 0; i < MONITOR_INK_COUNT; i++) {
        EXPECT_EQ(i, monitor_inks[i].id);
        EXPECT_EQ(i, monitor_inks[i].colour_id);
        EXPECT_EQ(i, ink_colours[i].colour_id);
        ASSERT_NE(nullptr, ink_colour_name(i));
        EXPECT_EQ(i, ink_id_from_name((std::string("Ink_") + monitor_inks[i].short_name).c_str()));
    }
    EXPECT_EQ(nullptr, ink_colour_name(19));
    EXPECT_EQ(nullptr, ink_colour_name(-1));
    struct name_case {
        const char *text;
        int32_t id;
    } cases[] = {
        {"Ink_KP", 1}, {"Ink_K", 0},   {"Ink_OR", 14}, {"Ink_O", 12}, {"Ink_KG", 18},
        {"Ink_", -1},  {"ink_K", -1},  {nullptr, -1}, {"Ink_KPX", -1}, {"Ink_k", -1},
        {"", -1},      {"XInk_K", -1},
    };
    for (const name_case &c : cases)
        EXPECT_EQ(c.id, ink_id_from_name(c.text)) << (c.text ? c.text : "(none)");
}

} // namespace
