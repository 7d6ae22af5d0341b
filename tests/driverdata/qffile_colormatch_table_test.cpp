// Tests of the colour match table of a page: table channel formats, grid levels and sizes,
// grid values and their channels, patch samples, ICC profile names, and the bundled tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driverdata/ink_channels.h"
#include "driverdata/job_fixture.h"

namespace {

using qf_test::job_test;
using qf_test::page_request;

// A plain substring search, so a test may give just the telling part of a log message, such as
// "out of range" without its function name.
bool has(const std::string &log, const std::string &text)
{
    return log.find(text) != std::string::npos;
}

// The grid lines of a table with size points per axis and n values per point; the value of
// entry e at (r, g, b) is value(r, g, b, e).
template <typename F> std::string grid(int size, int n, F value)
{
    // The b axis lies inside a line and the r and g axes choose the line, so the text has size *
    // size lines of size * n values each. Size 3 with n 4 gives nine lines, r0g0 to r2g2, with
    // twelve values each.
    std::string s;
    for (int r = 0; r < size; r++) {
        for (int g = 0; g < size; g++) {
            s += "r" + std::to_string(r) + "g" + std::to_string(g) + "=";
            // The n values of one point stay together: with n 4 the point b = 1 fills places 4 to
            // 7 of its line. The newline replaces the comma only after the very last value.
            for (int b = 0; b < size; b++)
                for (int e = 0; e < n; e++)
                    s += std::to_string(value(r, g, b, e)) +
                         (b == size - 1 && e == n - 1 ? "\n" : ",");
        }
    }
    return s;
}

// All entries are zero, for tests that need lines of the right shape, or of a deliberately wrong
// one, and don't look at the stored values.
std::string plain_grid(int size, int n)
{
    return grid(size, n, [](int, int, int, int) { return 0; });
}

// A patch text: device bytes and nine values in hexadecimal.
std::string patch(int k, int c, int value0)
{
    // The result has 50 digits: seven device bytes (14 digits) and nine values of four digits. The
    // first two bytes are k and c, the next four are 00 and the seventh is 01. The mask keeps a
    // negative value0 at four digits: -1 becomes FFFF, where without it %04X would print eight
    // digits and shift all that follows.
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%02X%02X0000000001%04X", k, c, value0 & 0xFFFF);
    return std::string(buf) + std::string(32, '0');
}

// Each call of read() builds and opens a new description with the given match section, so one test
// can send many sections through the same reader. The result stays in table, which levels() and
// the tests then inspect, so read() has to succeed before either is used.
class table_test : public job_test {
protected:
    // Completes a page of the generated printer whose paper's match section is match, opens
    // its colour match data and reads the table: the result of get_colormatch_table.
    int read(const std::string &match, const page_request &r = page_request(),
             const std::string &extra = "")
    {
        // The log is emptied first, so that a message found after read() comes from this call and
        // not from an earlier case of the same loop.
        env_->clear_log();
        // A previous read() may have left its description open. It is closed here before the next
        // generated one is opened, and table is reset so that a failure below can't leave the last
        // case's pointer behind.
        reader->close_description_file();
        table = nullptr;
        int result = open_generated("Channels=K\n", match, extra);
        // The offset shows which stage stopped: 1000 is added for opening the description, 2000
        // for completing or opening the page. A plain code comes from get_colormatch_table itself.
        if (result != 0)
            return 1000 + result;
        auto p = page(r);
        // The page request has to be completed before the match data is opened, and open_page()
        // runs only when that worked, so result holds the code of the first step that failed.
        result = reader->complete_pageinfo(p.get());
        if (result == 0)
            result = open_page();
        if (result != 0)
            return 2000 + result;
        return reader->get_colormatch_table(&table);
    }

    std::string levels() const
    {
        // All 17 flags, positions 0 to 16, are looked at whatever the table's size, so a position
        // set by mistake shows up in the text too. Flags 0, 8 and 16 give "0,8,16".
        std::string s;
        for (int i = 0; i < 17; i++)
            if (table->levels[i])
                s += (s.empty() ? "" : ",") + std::to_string(i);
        return s;
    }

    // Set through the reader's out parameter. The tests never free it.
    matchtable *table = nullptr;
};

// The set of inks in the Channels item decides the format number, and the format decides the order
// of the table's channels. The order in the file has no influence: "Y,M,C" comes out as "c m y".
// Inks beyond the matched set are dropped, so "K,C,M,Y,R,G,B" is still format 3 with four
// channels.
TEST_F(table_test, TableChannelFormats)
{
    // A negative format marks a set that must be refused. Its count and order are then not looked
    // at.
    struct format_case {
        const char *entries;
        int32_t format, count;
        const char *order;
    } cases[] = {
        {"K", 0, 1, "k"},
        {"R,G,B", 1, 3, "r g b"},
        {"Y,M,C", 2, 3, "c m y"},
        {"K,C,M,Y", 3, 4, "k c m y"},
        {"K,C,M,Y,K3", 16, 5, "k c m y k3"},
        {"K,C,M,Y,B2", 25, 5, "k c m y b2"},
        {"K,C,M,Y,R,K3", 16, 5, "k c m y k3"},
        {"K,C,M,Y,K2,K3", 29, 6, "k c m y k2 k3"},
        {"K,C,M,Y,C2,M2", 4, 6, "k c m y c2 m2"},
        {"K,C,M,Y,K2,K3,K4", 30, 7, "k c m y k2 k3 k4"},
        {"K,C,M,Y,C2,M2,Y2", 5, 7, "k c m y c2 m2 y2"},
        {"K,C,M,Y,C2,M2,K2", 8, 7, "k c m y k2 c2 m2"},
        {"K,C,M,Y,C2,M2,K3", 14, 7, "k c m y c2 m2 k3"},
        {"K,C,M,Y,C2,M2,K3,R,G", 14, 7, "k c m y c2 m2 k3"},
        {"K,C,M,Y,C2,M2,K2,K3,K4", 22, 9, "k c m y k2 c2 m2 k3 k4"},
        {"K,C,M,Y,C2,M2,K2,K3,K4,R,W,X", 22, 9, "k c m y k2 c2 m2 k3 k4"},
        {"K,C,M,Y,C2,M2,K2,K3", 13, 8, "k c m y k2 c2 m2 k3"},
        {"K,C,M,Y,C2,M2,K2,K3,R,G", 13, 8, "k c m y k2 c2 m2 k3"},
        {"K,C,M,Y,C2,M2,R,G", 4, 6, "k c m y c2 m2"},
        {"K,C,M,Y,R,G,B", 3, 4, "k c m y"},
        {"K,C", -999, 0, ""},
        {"R,G", -999, 0, ""},
        {"K,C,M", -999, 0, ""},
    };
    for (const format_case &c : cases) {
        SCOPED_TRACE(c.entries);
        // A table size of 1 is accepted without any grid lines, which keeps these cases down to
        // the channel logic alone.
        int result = read(std::string("Channels=") + c.entries + "\nTableSize=1\n");
        if (c.format < 0) {
            EXPECT_EQ(result, -999);
            EXPECT_TRUE(has(env_->log(), "qffile_class::get_colormatch_table: unknown table "
                                         "channelformat"));
            // After a refusal there is no result to compare, so the table isn't touched.
            continue;
        }
        ASSERT_EQ(result, 0) << env_->log();
        EXPECT_EQ(table->kind, QF_TABLE_NONE);  // a grid of one point is no table
        EXPECT_EQ(table->channelformat, c.format);
        EXPECT_EQ(table->numchannels, c.count);
        std::string order;
        for (int i = 0; i < table->numchannels; i++)
            order += std::string(i ? " " : "") + ink_channels::code(table->channel_colors[i]);
        EXPECT_EQ(order, c.order);
        // The match section names no ink limit, so this is the default.
        EXPECT_EQ(table->tac_limit, 300);
    }
    // A missing item gives 1, while a channel set that is present but unknown gives -999.
    EXPECT_EQ(read("Format=0\n"), 1);
    EXPECT_TRUE(has(env_->log(), "qffile_class::get_colormatch_table: item 'channels' not found"));
}

// Without a Levels item the expected positions advance by the whole number 16 / (size - 1): size 5
// steps by 4, and size 6 steps by 3 and ends at 15. With the item, its positions are set as flags,
// so their order doesn't matter, but position 16 must be among them and as many different
// positions as the table size must be set. "0,8,8,16" sets only three of four and fails.
TEST_F(table_test, GridLevelsAndSizes)
{
    struct level_case {
        int size;
        const char *levels_item;
        // This picks which of the next two fields is used: levels for 0, message for a failure.
        // The other one is null and must not reach a comparison.
        int result;
        const char *levels;
        const char *message;
    } cases[] = {
        {5, nullptr, 0, "0,4,8,12,16", nullptr},
        {6, nullptr, 0, "0,3,6,9,12,15", nullptr},  // 16 stays unset
        {9, nullptr, 0, "0,2,4,6,8,10,12,14,16", nullptr},
        {17, nullptr, 0, "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", nullptr},
        {3, "0,8,16", 0, "0,8,16", nullptr},
        {3, "16,0,4", 0, "0,4,16", nullptr},
        {3, "0,8,12", -999, nullptr, "qffile_class::get_colormatch_table: levels not complete"},
        {4, "0,8,8,16", -999, nullptr, "qffile_class::get_colormatch_table: levels not complete"},
        {3, "0,8,17", -999, nullptr, "qffile_class::get_colormatch_table: levels out of range"},
        {3, "-1,8,16", -999, nullptr, "qffile_class::get_colormatch_table: levels out of range"},
        {18, nullptr, -999, nullptr, "qffile_class::get_colormatch_table: tablesize 18 out of "
                                     "range"},
        {1000000, nullptr, -999, nullptr, "out of range"},
    };
    for (const level_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + (c.levels_item ? c.levels_item : ""));
        std::string match = "Channels=K\nTableSize=" + std::to_string(c.size) + "\n";
        if (c.levels_item)
            match += std::string("Levels=") + c.levels_item + "\n";
        // Sizes over 17 are refused before grid lines matter, so none are written. For the size
        // 1000000 the text would need 10^12 lines.
        if (c.size <= 17)
            match += plain_grid(c.size, 1);
        EXPECT_EQ(read(match), c.result) << env_->log();
        if (c.result == 0) {
            EXPECT_EQ(table->kind, QF_TABLE_GRID);
            EXPECT_EQ(table->tablesize[2], c.size);
            EXPECT_EQ(levels(), c.levels);
        } else {
            EXPECT_TRUE(has(env_->log(), c.message)) << env_->log();
        }
    }
    EXPECT_EQ(read("Channels=K\n"), 1);
    EXPECT_TRUE(has(env_->log(), "qffile_class::get_colormatch_table: item 'tablesize' not "
                                 "found"));
}

TEST_F(table_test, GridValuesGoToTheirChannels)
{
    // Every point and entry gets its own number, from 1 at (0, 0, 0, 0) to 108 at (2, 2, 2, 3), so
    // swapped axes or channels can't go unnoticed, and all of them fit the 0..255 range.
    auto value = [](int r, int g, int b, int e) { return ((r * 3 + g) * 3 + b) * 4 + e + 1; };
    ASSERT_EQ(read("Channels=K,C,M,Y\nTableSize=3\n" + grid(3, 4, value)), 0) << env_->log();
    // The table has one array per channel, with r as the slowest index and b as the fastest. Ink
    // tables store 255 minus the value in the file, so the first entry, 1, is kept as 254.
    for (int r = 0; r < 3; r++)
        for (int g = 0; g < 3; g++)
            for (int b = 0; b < 3; b++)
                for (int e = 0; e < 4; e++)
                    ASSERT_EQ(table->data[e][(r * 3 + g) * 3 + b], 255 - value(r, g, b, e));
    // A four channel table leaves the arrays after the fourth null, so loops over data have to
    // stop at numchannels.
    EXPECT_EQ(table->data[4], nullptr);
    // An RGB table keeps the file's values.
    ASSERT_EQ(read("Channels=R,G,B\nTableSize=2\n" + grid(2, 3, [](int r, int g, int b, int e) {
                       return r * 100 + g * 10 + b + e;
                   })),
              0);
    EXPECT_EQ(table->data[0][0], 0);
    // Index 7 is the point (1, 1, 1), and entry 2 there is 100 + 10 + 1 + 2 = 113, stored without
    // the inversion.
    EXPECT_EQ(table->data[2][7], 113);

    // Entries whose ink is no table channel: their values are passed over, never stored
    // (orange among the first four, or red among the first five of six).
    ASSERT_EQ(read("Channels=O,K,C,M,Y\nTableSize=2\n" +
                   grid(2, 4, [](int, int, int, int e) { return 10 * (e + 1); })),
              0) << env_->log();
    // Orange isn't counted, which leaves four channels and so four values per point. These belong
    // to the first four names, O, K, C and M: black takes 20 and magenta 40, while yellow, the
    // fifth name, gets none and its array stays zero.
    EXPECT_EQ(table->channelformat, 3);
    EXPECT_EQ(table->data[0][5], 255 - 20);  // black is the second entry
    EXPECT_EQ(table->data[2][5], 255 - 40);
    EXPECT_EQ(table->data[3][5], 0);         // yellow is not among the entries read
    EXPECT_TRUE(has(env_->log(), "qffile_class::get_colormatch_table: channel entry 0 has no "
                                 "table"));
    ASSERT_EQ(read("Channels=K,C,M,Y,R,K3\nTableSize=2\n" +
                   grid(2, 5, [](int, int, int, int e) { return e + 1; })),
              0);
    EXPECT_EQ(table->numchannels, 5);
    // Five values per point belong to K, C, M, Y and R. Red's value 5 must not slip into the fifth
    // channel, k3, where it would show as 250.
    EXPECT_EQ(table->data[0][3], 254);       // black keeps its own values
    EXPECT_EQ(table->data[4][3], 0);         // k3 has no values in the lines

    // Missing lines and values.
    EXPECT_EQ(read("Channels=K\nTableSize=2\nr0g0=1,2\nr0g1=1,2\nr1g0=1,2\n"), 1);
    EXPECT_TRUE(has(env_->log(), "qffile_class::get_colormatch_table: missing table line"));
    // K and C alone form no known format, so this fails on the channels before the grid is read.
    EXPECT_EQ(read("Channels=K,C\nTableSize=2\n" + plain_grid(2, 1)), -999);
    // Three channels at two points need six values per line, and these lines have four.
    EXPECT_EQ(read("Channels=C,M,Y\nTableSize=2\n" + plain_grid(2, 2)), 1);
    EXPECT_TRUE(has(env_->log(), "qffile_class::get_colormatch_table: missing table entry"));
}

// A patch is one text of 50 hexadecimal digits. Several may share a line, separated by commas, or
// continue on the next numbered line. Numdata says how many are read, so the last two of the five
// here are ignored.
TEST_F(table_test, PatchSamples)
{
    const std::string five = "Data0=" + patch(0, 0, 100) + "," + patch(255, 0, -1) + "," +
                             patch(0, 128, 2) + "," + patch(1, 2, 3) + "," + patch(9, 9, 9) +
                             "\n";
    ASSERT_EQ(read("Name=Satin\nChannels=K,C,M,Y,C2,M2\nFormat=4\nNumdata=3\n" + five +
                   "M0Data0=010203040506070809,000000000000000000,FFFFFFFFFFFFFFFFFF\n"),
              0) << env_->log();
    EXPECT_EQ(table->kind, QF_TABLE_PATCHES);
    EXPECT_EQ(table->patch_count, 3);
    EXPECT_EQ(table->patches[1].device[0], 255);
    // The seventh device byte is the fixed 01 that patch() writes, which proves that all seven
    // bytes are read in place.
    EXPECT_EQ(table->patches[1].device[6], 1);
    // FFFF comes back as -1, so the nine values are signed 16 bit numbers, while the device and M0
    // bytes are unsigned and FF reads as 255.
    EXPECT_EQ(table->patches[1].values[0], -1);
    EXPECT_EQ(table->patches[2].device[1], 128);
    EXPECT_EQ(table->patches[2].values[0], 2);
    EXPECT_EQ(table->patches[0].m0[8], 9);
    EXPECT_EQ(table->patches[2].m0[0], 255);
    // Defaults of the absent header values, each logged.
    EXPECT_EQ(table->tac_limit, 300);
    EXPECT_EQ(table->tac_limit2, 0);
    EXPECT_EQ(table->profile_datafile_version, 1);
    EXPECT_EQ(table->default_black_start, 75);
    EXPECT_TRUE(has(env_->log(), "qffile::get_patchsample_table: paper=Satin"));
    EXPECT_TRUE(has(env_->log(), "table::get_patchsample_struct: default_black_add set to "
                                 "default 50"));
    EXPECT_TRUE(has(env_->log(), "reading M0Data table lines"));

    ASSERT_EQ(read("Channels=K\nFormat=1\nProfileMaxInk=260,1\nProfileHint=91234\n"
                   "Profile3C=5\nDatafileVersion=3\nDefaultMaxInk=250\nNumdata=2\nData0=" +
                   patch(1, 0, 0) + "\nData1=" + patch(2, 0, 0) + "\n"),
              0);
    // ProfileMaxInk fills two fields, the limit from its first number and tac_limit2 from its
    // second.
    EXPECT_EQ(table->tac_limit, 260);
    EXPECT_EQ(table->tac_limit2, 1);
    EXPECT_EQ(table->multichannel_mode, 91234);
    EXPECT_EQ(table->profile_3c, 5);
    EXPECT_EQ(table->profile_datafile_version, 3);
    EXPECT_EQ(table->default_max_ink, 250);
    // The second patch stands alone on Data1, so the count of patches runs on across lines.
    EXPECT_EQ(table->patches[1].device[0], 2);

    // In these cases a numbered line that is absent gives 1, while digits or a count that can't be
    // used give -999. M0Data as a whole may be missing, but once M0Data0 exists there must be an
    // entry for every patch.
    struct bad_case {
        const char *what;
        std::string data;
        int result;
        const char *message;
    } cases[] = {
        {"49 digits", "Numdata=1\nData0=" + patch(0, 0, 0).substr(1) + "\n", -999,
         "qffile_class::get_patchsample_table: missing table data"},
        {"not hexadecimal", "Numdata=1\nData0=" + patch(0, 0, 0).replace(20, 1, "G") + "\n",
         -999, "qffile_class::get_patchsample_table: missing table data"},
        {"a line too few", "Numdata=2\nData0=" + patch(0, 0, 0) + "\n", 1,
         "qffile_class::get_patchsample_table: missing table line"},
        {"M0Data too short", "Numdata=1\nData0=" + patch(0, 0, 0) + "\nM0Data0=0102\n", -999,
         "qffile_class::get_patchsample_table: missing M0Data table data"},
        {"M0Data line missing", "Numdata=2\nData0=" + patch(0, 0, 0) + "," + patch(0, 0, 0) +
                                    "\nM0Data0=010203040506070809\n",
         1, "qffile_class::get_patchsample_table: missing M0Data table line"},
        {"no patches", "Numdata=0\n", -999, "numdata 0 out of range"},
        {"a negative count", "Numdata=-1\n", -999, "numdata -1 out of range"},
        {"more than the count holds", "Numdata=70000\n", -999, "numdata 70000 out of range"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read("Channels=K\nFormat=1\n" + c.data), c.result);
        EXPECT_TRUE(has(env_->log(), c.message)) << env_->log();
    }

    // No patch count: no data; a grey profile needs two values in one of its lists.
    ASSERT_EQ(read("Channels=K\nFormat=1\nGreyprofile=1\nLValues_Grey=950\nDensity_Grey=5\n"), 0);
    EXPECT_EQ(table->kind, QF_TABLE_NO_DATA);
    EXPECT_EQ(table->grey_profile, 0);
    EXPECT_TRUE(has(env_->log(), "qffile_class::get_patchsample_table: item 'numdata' not found"));
    ASSERT_EQ(read("Channels=K\nFormat=1\nGreyprofile=1\nLValues_Grey=950,500,120\n"), 0);
    EXPECT_EQ(table->grey_profile, 1);
    EXPECT_EQ(table->grey_lvalue_count, 3);
    EXPECT_EQ(table->grey_lvalues[2], 120);
    EXPECT_EQ(table->grey_density_count, 0);
}

// An ICC file name takes the place of patch data: the table carries only a path, made from the
// profiles directory, the name and the ending .qfd.
TEST_F(table_test, IccProfileNames)
{
    ASSERT_EQ(read("Channels=K,C,M,Y\nFormat=1\nICCfilename=printer_gloss\n"), 0);
    EXPECT_EQ(table->kind, QF_TABLE_ICC);
    EXPECT_EQ(table->patch_count, 0);
    EXPECT_EQ(std::string(table->icc_file), share("profiles/printer_gloss.qfd"));
    EXPECT_TRUE(has(env_->log(), "qffile::get_patchsample_table: table.type=icc file=printer_gloss"));
    // A name that leads out of the directory fails with -5 rather than falling back to a table
    // without data.
    EXPECT_EQ(read("Channels=K\nFormat=1\nICCfilename=../../etc/passwd\n"), -5);
    EXPECT_TRUE(has(env_->log(), "refused name ../../etc/passwd"));
    // An empty name is no profile.
    ASSERT_EQ(read("Channels=K\nFormat=1\nICCfilename=\n"), 0);
    EXPECT_EQ(table->kind, QF_TABLE_NO_DATA);

    // A description in an oem subdirectory: the profile there when it can be read.
    reader->close_description_file();
    // The description must be on disk before open_job() looks for it.
    ASSERT_TRUE(qf_test::write_file(share("oem/acme/L2_K.qfm"),
                                    "[quillforge_match_table]\n[k_300]\nChannels=K\n"
                                    "[label]\nChannels=K\nFormat=1\nICCfilename=label\n"));
    ASSERT_EQ(open_job("Acme_LabJet_L2"), 0);
    auto p = page({1, 0, 0, 0, 0, 0, 1});
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0) << env_->log();
    ASSERT_EQ(open_page(), 0) << env_->log();
    ASSERT_EQ(reader->get_colormatch_table(&table), 0);
    EXPECT_EQ(std::string(table->icc_file), share("profiles/label.qfd"));
    // The profile is written while the page stays open. The second call alone finds it, so the
    // lookup is made anew at each call and not remembered from opening.
    ASSERT_TRUE(qf_test::write_file(share("oem/acme/label.qfd"), "icc"));
    ASSERT_EQ(reader->get_colormatch_table(&table), 0);
    EXPECT_EQ(std::string(table->icc_file), share("oem/acme/label.qfd"));
}

// Grid cases give a size and levels with no patches, and patch cases give a patch count with size
// 0 and no levels. The channel count applies to both.
TEST_F(table_test, BundledTables)
{
    struct bundled_case {
        const char *printer;
        page_request request;
        int16_t kind;
        int size;
        int channels;
        const char *levels;
        int patches;
    } cases[] = {
        {"Epson_PhotoStudio_6C", {1, 0, 0, 0, 1, 2}, QF_TABLE_GRID, 17, 6,
         "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 0},
        {"Epson_PhotoStudio_6C", {1, 0, 0, 0, 0, 1}, QF_TABLE_GRID, 9, 6,
         "0,2,4,6,8,10,12,14,16", 0},
        {"Epson_PhotoStudio_6C", {1, 0, 0, 1, 3, 1}, QF_TABLE_PATCHES, 0, 6, "", 1898},
        {"Epson_PhotoStudio_6C", {1, 0, 0, 1, 0, 1}, QF_TABLE_GRID, 9, 6,
         "0,2,4,6,8,10,12,14,16", 0},
        {"Epson_PhotoStudio_6C", {1, 0, 0, 0, 1000, 1}, QF_TABLE_PATCHES, 0, 6, "", 1898},
        {"Epson_PhotoStudio_6C", {7, 3, 0, 0, 4, 1}, QF_TABLE_GRID, 9, 4,
         "0,2,4,6,8,10,12,14,16", 0},
        {"HP_InkDesk_D500", {1, 0, 0, 0, 2, 2}, QF_TABLE_GRID, 17, 4,
         "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 0},
        {"HP_InkDesk_D500", {1, 0, 0, 0, 3, 1}, QF_TABLE_PATCHES, 0, 4, "", 1242},
        {"HP_InkDesk_D500", {1, 0, 0, 1, 1, 1, 1}, QF_TABLE_GRID, 9, 1,
         "0,2,4,6,8,10,12,14,16", 0},
        {"HP_InkDesk_D500", {1, 0, 0, 0, 1001, 1}, QF_TABLE_GRID, 9, 4,
         "0,2,4,6,8,10,12,14,16", 0},
    };
    for (const bundled_case &c : cases) {
        SCOPED_TRACE(std::string(c.printer) + " paper " + std::to_string(c.request.paper));
        ASSERT_EQ(open_job(c.printer), 0);
        auto p = page(c.request);
        ASSERT_EQ(reader->complete_pageinfo(p.get()), 0) << env_->log();
        // The table can be read only after the job is open, the page completed and its match data
        // opened, so each step is asserted and stops the test.
        ASSERT_EQ(open_page(), 0) << env_->log();
        ASSERT_EQ(reader->get_colormatch_table(&table), 0) << env_->log();
        EXPECT_EQ(table->kind, c.kind);
        EXPECT_EQ(table->numchannels, c.channels);
        EXPECT_EQ(table->patch_count, c.patches);
        if (c.kind == QF_TABLE_GRID) {
            EXPECT_EQ(table->tablesize[0], c.size);
            EXPECT_EQ(levels(), c.levels);
            // The printer model: white paper for white, black grows along the grey axis, and
            // every ink amount lies on the 0..255 scale.
            const int n = c.size;
            // The last point is r = g = b = n - 1, white, where no channel may put down ink.
            for (int ch = 0; ch < table->numchannels; ch++)
                EXPECT_EQ(table->data[ch][n * n * n - 1], 0);
            // Starts above the scale, so the first point always passes. The index walks the
            // diagonal r = g = b from black to white: with n 9 it goes 0, 91, 182 and so on to
            // 728, and black ink may only stay level or fall.
            int previous = 256;
            for (int i = 0; i < n; i++) {
                int k = table->data[0][(i * n + i) * n + i];
                EXPECT_LE(k, previous);
                previous = k;
            }
            // Index 0 is the black point, which has to use a good amount of black ink. This also
            // catches a table stored without the inversion.
            EXPECT_GT(table->data[0][0], 100);
            for (int ch = 0; ch < table->numchannels; ch++)
                for (int i = 0; i < n * n * n; i++)
                    ASSERT_TRUE(table->data[ch][i] >= 0 && table->data[ch][i] <= 255);
        } else {
            EXPECT_EQ(table->patches[0].device[0], 0);      // paper white first
            EXPECT_GT(table->patches[0].values[1], 800);    // Y of paper in tenths
            EXPECT_LT(table->patches[1].values[1], 200);    // solid black
        }
        // Reading again replaces the buffers.
        ASSERT_EQ(reader->get_colormatch_table(&table), 0);
        // The match data and the description are closed before the next case opens another job on
        // the same reader.
        reader->close_colormatch();
        reader->close_description_file();
    }
    // The fine art grid stands for uneven positions.
    ASSERT_EQ(open_job("Epson_PhotoStudio_6C"), 0);
    auto p = page({1, 0, 0, 1, 3, 1});
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0);
    reader->close_colormatch();
    // The match file and its section are chosen by name here instead of by open_page(), which
    // gives a patch table for this same page request. The file has to be open before
    // load_scan_curves() can pick a section in it.
    ASSERT_EQ(reader->open_colormatch_for_scan("PS6C_PK"), 0);
    ASSERT_EQ(reader->load_scan_curves("fineart", "pk_720"), 0);
    ASSERT_EQ(reader->get_colormatch_table(&table), 0);
    // Nine positions, as in an even grid of size 9, but closer together at the low end, so the
    // levels must come from the data and not from the step rule.
    EXPECT_EQ(levels(), "0,1,2,4,6,8,10,13,16");
}

} // namespace

namespace {

// Grid entries outside 0..255 are clamped (and logged once) before the table stores them.
TEST_F(table_test, ExtremeGridEntriesAreClamped)
{
    const struct {
        long long value;
        int16_t stored;
    } cases[] = {{2147483647LL, 0}, {-2147483648LL, 255}, {-1, 255}, {255, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        auto value = [&](int, int, int, int) { return c.value; };
        ASSERT_EQ(read("Channels=K\nTableSize=2\n" + grid(2, 1, value)), 0) << env_->log();
        EXPECT_EQ(table->data[0][0], c.stored);
        EXPECT_EQ(table->data[0][7], c.stored);
        // Two points per axis and one channel make 2 * 2 * 2 = 8 entries, all reported in one
        // message.
        bool logged = env_->log().find("qffile_class::get_colormatch_table: 8 entries out of "
                                       "0..255 clamped") != std::string::npos;
        // 255 is the edge of the range and still valid, so that case must leave no message.
        EXPECT_EQ(logged, c.value != 255) << env_->log();
    }
}

} // namespace
