// Tests of the reader of the built-in colour measurement's files: its results for good and
// faulty files, the spectrum it builds from 16 values, the chart it picks by patch count, and
// the profile data it writes from the chart's device values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/cgats.h"
#include "calibration/colour_conversion.h"
#include "calibration/profile_tables.h"
#include "common/test_env.h"
#include "calibration/profile_text.h"
#include "prefs/profile_files.h"
#include "settings/ini_class.h"

namespace {

// Builds small measurement files as text, reads them back through a cgats reader and compares
// return codes, patch values and written profile data with expected ones. The helpers assemble a
// header and data lines that agree with each other, so a test breaks just the part it is about.
// The fixture writes that text into its test environment and opens it with the one reader it
// holds. Patches can be looked at after a successful open and until the reader is closed; a test
// that opens several files closes the reader between them.
const char *const all_fields =
    "PATCH_COL PATCH_ROW D_RED D_GREEN D_BLUE LAB_L LAB_A LAB_B XYZ_X XYZ_Y XYZ_Z "
    "SPECTRAL_400 SPECTRAL_420 SPECTRAL_440 SPECTRAL_460 SPECTRAL_480 SPECTRAL_500 "
    "SPECTRAL_520 SPECTRAL_540 SPECTRAL_560 SPECTRAL_580 SPECTRAL_600 SPECTRAL_620 "
    "SPECTRAL_640 SPECTRAL_660 SPECTRAL_680 SPECTRAL_700";

// Stands for "count the rows". It lies far from the negative count a test passes on purpose: -3
// must reach the file as -3.
const int use_rows = -1000000;

// Splits at white space, as the data lines are split into columns. For all_fields it gives 27: 11
// leading names and 16 spectral ones.
int count_tokens(const std::string &text)
{
    std::istringstream in(text);
    int count = 0;
    for (std::string t; in >> t;)
        count++;
    return count;
}

// A measurement file with the given fields and data lines; sets defaults to the line count.
std::string hp_text(const std::vector<std::string> &rows, int sets = use_rows,
                    const std::string &fields = all_fields)
{
    // The field count is taken from the names, so it fits any field list, while the set count may
    // be made to disagree with the rows.
    std::string text = "CGATS.17\nORIGINATOR \"instrument\"\nNUMBER_OF_FIELDS " +
                       std::to_string(count_tokens(fields)) + "\nBEGIN_DATA_FORMAT\n" + fields +
                       "\nEND_DATA_FORMAT\nNUMBER_OF_SETS " +
                       std::to_string(sets == use_rows ? (int)rows.size() : sets) +
                       "\nBEGIN_DATA\n";
    for (const auto &row : rows)
        text += row + "\n";
    return text + "END_DATA\n";
}

// A data line with the given XYZ and 16 spectral values all equal to reflectance.
std::string hp_row(const std::string &xyz, const std::string &reflectance = "0.5")
{
    // Eight leading columns, three from xyz and 16 reflectances make the 27 that all_fields names.
    // xyz therefore has to hold exactly three tokens separated by spaces.
    std::string row = "1 1 10 20 30 50 0 0 " + xyz;
    for (int i = 0; i < 16; i++)
        row += " " + reflectance;
    return row;
}

// Repeats one line n times, for tests where the number of patches matters; n = 0 gives a file
// without data.
std::vector<std::string> rows_of(int n, const std::string &row)
{
    return std::vector<std::string>((size_t)n, row);
}

// Holds one reader per test and closes it before the environment is torn down. Some tests have
// closed it themselves by then, so close() is also called on a reader that is already closed.
class cgats_test : public qf_test::env_test {
protected:
    // Each call overwrites the same file. A failed write is reported but does not stop the test,
    // and the reader's own result is returned for the caller to check.
    int open_text(const std::string &text)
    {
        path_ = env_->path("measure.txt");
        EXPECT_TRUE(qf_test::write_file(path_, text));
        return reader_.open(path_.c_str());
    }
    void TearDown() override
    {
        reader_.close();
        env_test::TearDown();
    }
    // The index is not checked here: n has to be below get_number_of_sets() of the file now open.
    const measured_patch &patch(int n) { return reader_.get_patches()[n]; }

    std::string path_;
    cgats reader_;
};

TEST_F(cgats_test, OpenResultsForGoodAndFaultyFiles)
{
    const std::string row = hp_row("41.2 21.3 1.9");
    std::string no_spectral_700 = all_fields;
    // The new name is as long as the old one and the count stays 27, so the missing name is the
    // one thing wrong with this file.
    no_spectral_700.replace(no_spectral_700.find("SPECTRAL_700"), 12, "SPECTRAL_710");
    std::string renumbered = hp_text({row});
    // Lands after END_DATA_FORMAT, where 26 contradicts the 27 fields already listed.
    renumbered.insert(renumbered.find("NUMBER_OF_SETS"), "NUMBER_OF_FIELDS 26\n");
    const std::string two = hp_text({row, row});
    // Keeps the first data line with its line break and drops the rest. The header still promises
    // two sets and END_DATA never comes, unlike the "fewer data than sets" case, which has its end
    // marker.
    const std::string cut = two.substr(0, two.find(row) + row.size() + 1);
    struct {
        const char *name;
        std::string text;
        // Expected return value of open(): 0 for an accepted file, -999 for faulty content. In the
        // reordered case substr(10) cuts "PATCH_COL " from the names and substr(2) cuts "1 " from
        // the row; both are put back at the end, so names and values still match.
        int result;
    } cases[] = {
        {"plain", hp_text({row, row}), 0},
        {"zero sets and no data", hp_text({}, 0), 0},
        {"more data than sets", hp_text({row, row, row}, 2), 0},
        {"columns in another order", "NUMBER_OF_FIELDS 27\nBEGIN_DATA_FORMAT\n" +
                                         std::string(all_fields).substr(10) + " PATCH_COL\n"
                                         "END_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n" +
                                         row.substr(2) + " 1\nEND_DATA\n", 0},
        {"comment after the data", hp_text({row + " # first patch"}), 0},
        {"a required name missing", hp_text({row}, use_rows, no_spectral_700), -999},
        {"fewer format fields than announced",
         "NUMBER_OF_FIELDS 28\nBEGIN_DATA_FORMAT\n" + std::string(all_fields) +
             "\nEND_DATA_FORMAT\n", -999},
        {"data field count", hp_text({row, "1 2 3"}), -999},
        {"fewer data than sets", hp_text({row}, 2), -999},
        {"file ends in the data", cut, -999},
        {"data before format", "NUMBER_OF_FIELDS 27\nNUMBER_OF_SETS 1\nBEGIN_DATA\n" + row +
                                   "\nEND_DATA\n", -999},
        {"field count changed after the format", renumbered, -999},
        {"sets out of range", hp_text({row}, 2000000000), -999},
        {"negative sets", hp_text({row}, -3), -999},
        {"over-long line", hp_text({row + " " + std::string(2100, '1')}), -999},
    };
    // Closing after every case, failed ones included, lets the next open start afresh.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open_text(c.text), c.result);
        reader_.close();
    }
    EXPECT_EQ(reader_.open(env_->path("missing.txt").c_str()), -5);
    // The reader can be used again after a failure.
    reader_.close();
    EXPECT_EQ(open_text(hp_text({row})), 0);
}

TEST_F(cgats_test, ReadsXyzAndSpreadsTheSpectrum)
{
    // A spectrum of one value at 420 nm: the 10 nm steps beside it take half of it.
    std::string row = "3 4 10 20 30 50 1 2 41.25 21.34 1.96";
    // Appends the 16 spectral columns, 400 to 700 nm in steps of 20, with 0.8 in the second one.
    for (int nm = 400; nm <= 700; nm += 20)
        row += nm == 420 ? " 0.8" : " 0";
    const std::string flat = hp_row("96.422 100 82.521", "1");
    ASSERT_EQ(open_text(hp_text({row, flat, hp_row("4.5e1 -0.04 x")})), 0);
    ASSERT_EQ(reader_.get_number_of_sets(), 3);

    // Patches hold whole tenths, rounded: 41.25 becomes 412.5 and then 413, 21.34 becomes 213,
    // 1.96 becomes 20. These come from the XYZ columns, the 65 and 80 values from the spectrum.
    EXPECT_EQ(patch(0).x50, 413);
    EXPECT_EQ(patch(0).y50, 213);
    EXPECT_EQ(patch(0).z50, 20);
    // Index i stands for 380 + 10 * i nm. The expected colours use the same conversion routine as
    // a reference, so the check is on how 16 values are spread over this finer grid and on the
    // choice of daylight.
    double spectrum[colour_conversion::spectrum_size] = {};
    spectrum[3] = 0.4; // 410 nm
    spectrum[4] = 0.8; // 420 nm
    spectrum[5] = 0.4; // 430 nm
    double d65[3], d80[3];
    colour_conversion::spectral_xyz(spectrum, colour_conversion::daylight_6500, d65);
    colour_conversion::spectral_xyz(spectrum, colour_conversion::daylight_8000, d80);
    EXPECT_NEAR(patch(0).x65, d65[0], 0.5);
    EXPECT_NEAR(patch(0).z65, d65[2], 0.5);
    EXPECT_NEAR(patch(0).z80, d80[2], 0.5);
    // The comparisons above would also hold if both sides were 0; this rules that out.
    EXPECT_GT(patch(0).z65, 50); // blue light is seen

    // A flat spectrum from 400 to 700 nm: the ends of the range stay dark.
    EXPECT_EQ(patch(1).y50, 1000);
    // Indexes 2 to 32 are 400 to 700 nm; the entries outside stay 0.
    double middle[colour_conversion::spectrum_size] = {};
    for (int i = 2; i <= 32; i++)
        middle[i] = 1.0;
    colour_conversion::spectral_xyz(middle, colour_conversion::daylight_6500, d65);
    colour_conversion::spectral_xyz(middle, colour_conversion::daylight_8000, d80);
    EXPECT_NEAR(patch(1).x65, d65[0], 0.5);
    EXPECT_NEAR(patch(1).y65, d65[1], 0.5);
    EXPECT_NEAR(patch(1).z80, d80[2], 0.5);
    // The dark ends add little to luminance, so Y stays close to the 1000 of a full white.
    EXPECT_GT(patch(1).y65, 980);

    // Numbers as scanf "%lf" reads them; a token without a number is 0.
    EXPECT_EQ(patch(2).x50, 450);
    // -0.04 is -0.4 tenths and rounds to 0; the "x" of the next column is the token without a
    // number.
    EXPECT_EQ(patch(2).y50, 0);
    EXPECT_EQ(patch(2).z50, 0);
}

TEST_F(cgats_test, ReadsPointNumbersUnderACommaLocale)
{
    // A name that is not installed makes setlocale return null and leaves the locale as it was, so
    // the skip below has nothing to restore.
    const char *german = nullptr;
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name)) {
            german = name;
            break;
        }
    if (!german)
        GTEST_SKIP() << "no German locale";
    // With a decimal comma in force, a locale-bound conversion would stop at the point and read
    // 41.25 as 41, giving 410 instead of 413.
    const int result = open_text(hp_text({hp_row("41.25 21.34 1.96")}));
    // The locale belongs to the whole process. It is set back before the assertion, which could
    // leave the test early and pass the comma on to later tests.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(result, 0);
    EXPECT_EQ(patch(0).x50, 413);
    EXPECT_EQ(patch(0).z50, 20);
}

TEST_F(cgats_test, PicksTheChartByPatchCount)
{
    const std::string row = hp_row("41.2 21.3 1.9");
    // 451 and 1015 lie one above a chart's size: the count has to match exactly. A count without a
    // chart still opens with 0; it only yields no table and no profile data.
    const struct {
        int count;
        const char *table;
    } cases[] = {{450, "Z450"}, {1014, "Z1014"}, {451, nullptr}, {1000, nullptr},
                 {1015, nullptr}, {334, nullptr}, {0, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        ASSERT_EQ(open_text(hp_text(rows_of(c.count, row))), 0);
        EXPECT_EQ(reader_.get_chart_table(),
                  c.table ? find_profile_table(c.table) : nullptr);
        // A name of its own for each count keeps a file written for an earlier count from
        // upsetting the check that none exists.
        const std::string out = env_->path("out" + std::to_string(c.count) + ".qfr");
        // Profile data only of a chart whose rows give every patch its inks.
        EXPECT_EQ(reader_.write_profile_data(out.c_str(), "id") == 0, c.table != nullptr);
        EXPECT_EQ(qf_test::exists(out), c.table != nullptr);
        reader_.close();
    }
}

TEST_F(cgats_test, WritesProfileDataOfTheChart)
{
    std::vector<std::string> rows = rows_of(450, hp_row("41.2 21.3 1.9"));
    rows[1] = hp_row("6553.5 6553.6 -0.1", "0");  // the largest value, above it, below 0
    rows[2] = hp_row("10000 0 0", "100");
    // The three special rows are among the 450, as another count would pick no chart and write
    // nothing.
    ASSERT_EQ(open_text(hp_text(rows)), 0);
    const std::string out = env_->path("auto.qfr");
    ASSERT_EQ(reader_.write_profile_data(out.c_str(), "1-2-3-\"4\""), 0);

    const std::string text = read_profile(out);
    const std::string head =
        "[Tintwell_Profile]\n[HPZP]\nName automatic measurement\nInk unknown\nUser unknown\n"
        "Creationdate unknown\nIDstring 1-2-3-\"4\"\nFormat 1\nNumdata 450\n";
    ASSERT_EQ(text.substr(0, head.size()), head);

    const profile_patch_table *chart = find_profile_table("Z450");
    ASSERT_NE(chart, nullptr);
    std::istringstream lines(text.substr(head.size()));
    std::vector<std::string> records;
    // Counts the data lines. Four records a line make 112 full lines for 448 patches, and line
    // Data112 holds the last two: 113 lines in all.
    int items = 0;
    for (std::string line; std::getline(lines, line); items++) {
        std::istringstream in(line);
        std::string name;
        in >> name;
        EXPECT_EQ(name, "Data" + std::to_string(items));
        int in_item = 0;
        for (std::string r; in >> r; in_item++)
            records.push_back(r);
        EXPECT_EQ(in_item, items == 112 ? 2 : 4) << name;
    }
    EXPECT_EQ(items, 113);
    ASSERT_EQ(records.size(), 450u);
    for (size_t n = 0; n < records.size(); n++) {
        const std::string &r = records[n];
        // Seven device bytes take 14 hex digits and nine colour values of four digits take 36,
        // together 50.
        ASSERT_EQ(r.size(), 50u) << n;
        ASSERT_EQ(r.find_first_not_of("0123456789abcdef"), std::string::npos) << n;
        // Record n takes its inks from row n of the chart, not from the device columns of the
        // measurement, so the order of the data lines matters.
        const uint8_t *row = chart->rows[n];
        char device[16];
        snprintf(device, sizeof device, "%02x%02x%02x%02x%02x%02x%02x", row[PROFILE_K],
                 row[PROFILE_C], row[PROFILE_M], row[PROFILE_Y], row[PROFILE_LC],
                 row[PROFILE_LM], row[PROFILE_EXTRA]);
        ASSERT_EQ(r.substr(0, 14), device) << n;
    }
    // 412, 213 and 19 tenths in hex are 019c, 00d5 and 0013.
    EXPECT_EQ(records[0].substr(14, 12), "019c00d50013");
    // 65535 just fits as ffff, 65536 is held there and -1 becomes 0. The zero spectrum gives six
    // zero values for the two other daylights.
    EXPECT_EQ(records[1].substr(14, 36), "ffffffff0000" + std::string(24, '0'));
    // Tenths of a reflectance of 100 are far above four digits: held at ffff.
    EXPECT_EQ(records[2].substr(14, 36), "ffff00000000" + std::string(24, 'f'));

    // The preferences store takes the file as profile data of a measurement.
    datafile_info info = {};
    ASSERT_EQ(profile_files::get_datafile_info(out.c_str(), &info), 0);
    EXPECT_EQ(info.type, DATAFILE_OTHER);
    profile_files::release_datafile_info(&info);
}

// An Argyll measurement of 450 CMYK patches through a CMYK profile, put into the field layout of
// the built-in instrument with a flat spectrum per patch.
TEST_F(cgats_test, ReadsAnArgyllMeasurementInTheInstrumentsLayout)
{
    const char *profile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    if (access("/usr/bin/targen", X_OK) != 0 || access("/usr/bin/fakeread", X_OK) != 0 ||
        access(profile, R_OK) != 0)
        GTEST_SKIP() << "argyll or its profile is not installed";
    // Runs in the environment's directory so that the chart files land there; the && chain makes
    // the result nonzero if a step fails.
    const std::string command = "cd '" + env_->root() +
                                "' && targen -v0 -d4 -f450 chart >/dev/null 2>&1 && fakeread '" +
                                profile + "' chart >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(env_->path("chart.ti3"));
    std::string line;
    // The ten-character prefix also matches BEGIN_DATA_FORMAT, which comes first; the second loop
    // then looks for the exact BEGIN_DATA line.
    while (std::getline(in, line) && line.compare(0, 10, "BEGIN_DATA") != 0) {
    }
    while (std::getline(in, line) && line != "BEGIN_DATA") {
    }
    std::vector<std::string> rows;
    std::vector<double> xyz;
    for (std::string l; std::getline(in, l) && l.compare(0, 8, "END_DATA") != 0;) {
        int id;
        double cmyk[4], v[3];
        // A line has an id, four inks and XYZ. The inks are read only to get past them.
        ASSERT_EQ(sscanf(l.c_str(), "%d %lf %lf %lf %lf %lf %lf %lf", &id, &cmyk[0], &cmyk[1],
                         &cmyk[2], &cmyk[3], &v[0], &v[1], &v[2]),
                  8);
        char row[256];
        snprintf(row, sizeof row, "%d 1 0 0 0 0 0 0 %.4f %.4f %.4f", id, v[0], v[1], v[2]);
        char reflectance[32];
        // Y is in percent, so a Y of 50 gives a reflectance of 0.50000 in all 16 columns.
        snprintf(reflectance, sizeof reflectance, " %.5f", v[1] / 100.0);
        std::string text = row;
        for (int i = 0; i < 16; i++)
            text += reflectance;
        rows.push_back(text);
        // Patch n's measured XYZ starts at index 3 * n.
        xyz.insert(xyz.end(), v, v + 3);
    }
    ASSERT_EQ(rows.size(), 450u);
    ASSERT_EQ(open_text(hp_text(rows)), 0);
    EXPECT_EQ(reader_.get_chart_table(), find_profile_table("Z450"));
    for (int n = 0; n < 450; n++) {
        SCOPED_TRACE(n);
        // Half a tenth for rounding, and a little more for the four decimals printed into the row.
        // The Y check below allows 2 % plus 1: for a Y of 50, 500 give or take 11.
        EXPECT_NEAR(patch(n).x50, xyz[3 * n] * 10, 0.51);
        EXPECT_NEAR(patch(n).y50, xyz[3 * n + 1] * 10, 0.51);
        EXPECT_NEAR(patch(n).z50, xyz[3 * n + 2] * 10, 0.51);
        // A flat spectrum is neutral: its lightness hardly depends on the daylight.
        EXPECT_NEAR(patch(n).y65, xyz[3 * n + 1] * 10, 0.02 * xyz[3 * n + 1] * 10 + 1);
    }
    EXPECT_EQ(reader_.write_profile_data(env_->path("chart.qfr").c_str(), "0-0-0-0-0"), 0);
}

} // namespace
