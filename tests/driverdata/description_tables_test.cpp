// Tests of the shared description tables and the name helpers: control types, family
// overprint, mode section names, keyword tables, page size keywords and categories.
#include <gtest/gtest.h>

#include <string>

#include "common/test_env.h"
#include "driverdata/qffile_class.h"

namespace {

using qf_test::env_test;

// Feeds fixed tables of names and ids to the reader's lookup helpers and compares each answer with
// the expected one. Apart from the mode names, which need the environment's log, the helpers run
// without any files or fixture. Output variables start at a value that a correct answer would not
// leave by accident, so the checks also show whether a refused name leaves its outputs alone. A
// new keyword or family belongs in the case tables here.
TEST(DescriptionTables, ControlTypesMatchWholeNamesIgnoringCase)
{
    for (int i = 0; i < description_tables::control_type_count; i++) {
        int32_t type = -1;
        EXPECT_EQ(qffile_class::control_type(description_tables::control_types[i].name, &type), 0);
        EXPECT_EQ(type, description_tables::control_types[i].type);
    }
    // A refused name gives 1 and leaves the type at -1. Names have to match as a whole: "check" is
    // a type of its own, 10, next to "nozzlecheck", 2, and "INKX" is refused.
    struct { const char *name; int result; int32_t type; } cases[] = {
        {"nozzlecheck", 0, 2}, {"ColorMeasure", 0, 107}, {"check", 0, 10},
        {"PURGE", 1, -1},      {"INKX", 1, -1},          {"", 1, -1},
    };
    for (const auto &c : cases) {
        int32_t type = -1;
        EXPECT_EQ(qffile_class::control_type(c.name, &type), c.result) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
}

TEST(DescriptionTables, FamilyOverprintIgnoresCase)
{
    struct { const char *module; int32_t l, r, t, b; } cases[] = {
        {"Canon", 78, 118, 78, 198}, {"epson", 100, 100, 100, 200}, {"HP", 60, 60, 63, 67},
        {"CANONL", 98, 98, 78, 196}, {"Image", 0, 0, 0, 0},          {"SELPHY", 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // The start value -1 shows that families without overprint, such as Image, get four zeros
        // written and are not merely skipped.
        int32_t op[4] = {-1, -1, -1, -1};
        description_tables::family_overprint(c.module, op);
        EXPECT_EQ(op[0], c.l) << c.module;
        EXPECT_EQ(op[1], c.r) << c.module;
        EXPECT_EQ(op[2], c.t) << c.module;
        EXPECT_EQ(op[3], c.b) << c.module;
    }
}

TEST_F(env_test, ModeSectionNamesGiveCartridgePaperAndQuality)
{
    // An X in either case stands for "no number" and gives -1, so "ModeX_3_X" yields -1, 3, -1. A
    // refused name must leave all three outputs at their start value 9; the eleven-digit cartridge
    // is refused because it does not fit 32 bits.
    struct { const char *name; int result; int32_t c, p, q; } cases[] = {
        {"ModeX_3_X", 0, -1, 3, -1},        {"ModeBorderless1_2_3", 0, 1, 2, 3},
        {"Modex_x_x", 0, -1, -1, -1},       {"modeborderlessX_0_2", 0, -1, 0, 2},
        {"Mode12_100_7", 0, 12, 100, 7},    {"Mode1_2", -999, 9, 9, 9},
        {"Mode", -999, 9, 9, 9},            {"ModeA_1_1", -999, 9, 9, 9},
        {"Mode99999999999_1_1", -999, 9, 9, 9},
        // Twenty X expand to forty characters; the copy stops at twenty.
        {"ModeXXXXXXXXXXXXXXXXXXXX", -999, 9, 9, 9},
    };
    for (const auto &c : cases) {
        int32_t cart = 9, paper = 9, quality = 9;
        // Cleared for each name, so that a message left by an earlier case cannot satisfy the log
        // check below.
        env_->clear_log();
        EXPECT_EQ(qffile_class::scan_mode(c.name, &cart, &paper, &quality), c.result) << c.name;
        EXPECT_EQ(cart, c.c) << c.name;
        EXPECT_EQ(paper, c.p) << c.name;
        EXPECT_EQ(quality, c.q) << c.name;
        if (c.result != 0) {
            EXPECT_NE(env_->log().find(std::string("qffile::scan_mode failed: ") + c.name),
                      std::string::npos);
        }
    }
}

TEST(DescriptionTables, KeywordTables)
{
    // Ids outside a table, such as colour mode 7 or dithering -1, give an empty string and not a
    // null pointer, which EXPECT_STREQ would tell apart. Paper classes 5 and 6 both read
    // "default".
    struct { const char *(*table)(int32_t); int32_t id; const char *keyword; } cases[] = {
        {qffile_class::colormode_name, 0, "Black"},
        {qffile_class::colormode_name, 6, "CMYKproof2"},
        {qffile_class::colormode_name, 7, ""},
        {qffile_class::dithering_name, 3, "ErrorDiffusionOld"},
        {qffile_class::dithering_name, -1, ""},
        {qffile_class::preview_name, 2, "preview-pause"},
        {qffile_class::duplex_adjust_name, 2, "manual-compatible"},
        {qffile_class::duplex_name, 1, "DuplexNoTumble"},
        {qffile_class::sides_name, 2, "two-sided-short-edge"},
        {qffile_class::paperclass_name, 95, "cd"},
        {qffile_class::paperclass_name, 7, "dtf"},
        {qffile_class::paperclass_name, 6, "default"},
        {qffile_class::paperclass_name, 5, "default"},
        {qffile_class::intent_name, 7, "colorimetric-relativebpc_1"},
        {qffile_class::intent_name, 8, ""},
        {qffile_class::linearization_name, 4, "HValues"},
        {qffile_class::linearization_name, 1, "Gamma"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(c.table(c.id), c.keyword) << c.id;
    // Case is ignored, and a null or empty text falls back to kind 1, the same as "Gamma".
    struct { const char *text; int32_t kind; } kinds[] = {
        {"Hvalues", 4}, {"DENSITY", 3}, {"lvalues", 2}, {"Gamma", 1}, {"", 1}, {nullptr, 1}};
    for (const auto &k : kinds)
        EXPECT_EQ(qffile_class::linearization_kind(k.text), k.kind) << (k.text ? k.text : "-");
}

TEST(DescriptionTables, PageSizeKeywordsAndCategories)
{
    // Spaces and brackets vanish, while other special characters and each byte beyond ASCII turn
    // into a dash, so the two bytes of the accented letter give two. A closing "in" is dropped,
    // but one inside the name stays.
    struct { const char *name; const char *keyword; } cases[] = {
        {"US-Letter (8.5x11)", "Letter8.5x11"}, {"4x6in", "4x6"}, {"8X10IN", "8X10"},
        {"us-Legal", "Legal"},                  {"4x6in borderless", "4x6inborderless"},
        {"13x18\" photo", "13x18inphoto"},      {"Env #10/DL:a_b", "Env-10-DL-a-b"},
        {"A4\tx\xC3\xA9", "A4-x--"},            {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(qffile_class::pagesize_keyword(c.name), c.keyword) << c.name;
    std::string longname(300, 'a');
    EXPECT_EQ(std::string(qffile_class::pagesize_keyword(longname.c_str())).size(), 255u);
    // Each quote grows to "in". After 127 of them the keyword has 254 characters, and another pair
    // would pass the limit of 255, so it is left out whole.
    std::string quotes(200, '"');
    EXPECT_EQ(std::string(qffile_class::pagesize_keyword(quotes.c_str())).size(), 254u);

    // A result of 0 means a match. A "$" or "_" followed by a number may trail the keyword, as in
    // "4x6_2"; with a letter or nothing after the sign the names differ.
    struct { const char *ppd; const char *size; int result; } matches[] = {
        {"Letter8.5x11", "US-Letter (8.5x11)", 0}, {"letter8.5x11$1", "US-Letter (8.5x11)", 0},
        {"4x6_2", "4x6in", 0},                     {"4x6_x", "4x6in", 1},
        {"A4", "A5", 1},                           {"A4$", "A4", 1},
    };
    for (const auto &m : matches)
        EXPECT_EQ(qffile_class::match_pagesize_name(m.ppd, m.size), m.result) << m.ppd;

    // Type 0 depends on the id as well: 3 gives category 0 but 1000 gives 2. Types outside the
    // known ones, here 9 and -1, fall into category 5.
    struct { int32_t id, type, category; } categories[] = {
        {3, 0, 0}, {1000, 0, 2}, {3, 1, 1}, {1001, 2, 2}, {5, 3, 3},
        {5, 4, 4}, {5, 6, 6},    {5, 5, 5}, {5, 9, 5},    {5, -1, 5},
    };
    for (const auto &c : categories)
        EXPECT_EQ(qffile_class::size_category(c.id, c.type), c.category) << c.id << "/" << c.type;
}

} // namespace
