// Tests of the CGATS measurement reader: its results for good and faulty files, the number
// rule, the colour of XYZ, Lab and spectral columns, and the profile data it writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/cgats2.h"
#include "common/test_env.h"
#include "calibration/profile_text.h"
#include "settings/ini_class.h"

namespace {

const int use_rows = -1000000;

// A CGATS file with the given fields and data lines; sets defaults to the data line count.
std::string cgats_text(const std::string &fields, const std::vector<std::string> &rows,
                       int sets = use_rows)
{
    std::istringstream in(fields);
    int count = 0;
    for (std::string f; in >> f;)
        count++;
    std::string text = "CGATS.17\nORIGINATOR \"test\"\nNUMBER_OF_FIELDS " +
                       std::to_string(count) + "\nBEGIN_DATA_FORMAT\n" + fields +
                       "\nEND_DATA_FORMAT\nNUMBER_OF_SETS " +
                       std::to_string(sets == use_rows ? (int)rows.size() : sets) + "\nBEGIN_DATA\n";
    for (const auto &row : rows)
        text += row + "\n";
    return text + "END_DATA\n";
}

// 36 spectral column names, and a row of 36 equal reflectances.
std::string spectral_names()
{
    std::string names;
    for (int nm = 380; nm <= 730; nm += 10)
        names += " nm" + std::to_string(nm);
    return names;
}

std::string flat_spectrum(const char *value)
{
    std::string row;
    for (int i = 0; i < 36; i++)
        row += std::string(" ") + value;
    return row;
}

class cgats2_test : public qf_test::env_test {
protected:
    // Writes text to a file of the environment and opens it with the reader.
    int open_text(const std::string &text)
    {
        path_ = env_->path("in.txt");
        EXPECT_TRUE(qf_test::write_file(path_, text));
        return reader_.open(path_.c_str());
    }
    void TearDown() override
    {
        reader_.close();
        env_test::TearDown();
    }
    const measured_patch &patch(int n) { return reader_.get_patches()[n]; }

    std::string path_;
    cgats2 reader_;
};

TEST_F(cgats2_test, OpenResultsForGoodAndFaultyFiles)
{
    const std::string fields = "SampleID RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z";
    const std::string row = "1 10 20 30 40 50 60";
    const std::string long_row = "1 10 20 30 40 50 " + std::string(2100, '6');
    const std::string two = cgats_text(fields, {row, row});
    const std::string cut = two.substr(0, two.find(row) + row.size() + 1);
    // A second field count after the format, with data lines of that many fields.
    std::string wide_row = row;
    for (int i = 7; i < 47; i++)
        wide_row += " 1";
    std::string recount = cgats_text(fields, {wide_row});
    recount.insert(recount.find("NUMBER_OF_SETS"), "NUMBER_OF_FIELDS 47\n");
    std::string same_count = cgats_text(fields, {row});
    same_count.insert(same_count.find("NUMBER_OF_SETS"), "NUMBER_OF_FIELDS 7\n");
    struct {
        const char *name;
        std::string text;
        int result;
    } cases[] = {
        {"plain", cgats_text(fields, {row, row}), 0},
        {"more data than sets", cgats_text(fields, {row, row, row}, 2), 0},
        {"marker in mixed case", "[tintWELL_profile]\n" + cgats_text(fields, {row}), 1},
        {"marker after data", cgats_text(fields, {row}) + "[TINTWELL_PROFILE]\n", 1},
        {"zero sets", cgats_text(fields, {}, 0), -999},
        {"fewer data than sets", cgats_text(fields, {row}, 2), -999},
        {"file ends in the data", cut, -999},
        {"format field count", "NUMBER_OF_FIELDS 3\nBEGIN_DATA_FORMAT\n" + fields +
                                   "\nEND_DATA_FORMAT\n", -999},
        {"data field count", cgats_text(fields, {row, "2 10 20 30 40 50"}), -999},
        {"field count raised after the format", recount, -999},
        {"field count repeated after the format", same_count, 0},
        {"no RGB", cgats_text("SampleID RGB_R RGB_G XYZ_X XYZ_Y XYZ_Z", {"1 2 3 4 5 6"}), -999},
        {"no colour", cgats_text("SampleID RGB_R RGB_G RGB_B XYZ_X LAB_L", {"1 2 3 4 5 6"}),
         -999},
        {"case of names", cgats_text("SampleID rgb_r RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z", {row}),
         -999},
        {"data before format", "NUMBER_OF_FIELDS 7\nNUMBER_OF_SETS 1\nBEGIN_DATA\n" + row +
                                   "\nEND_DATA\n", -999},
        {"over-long line", cgats_text(fields, {row, long_row}), -999},
        {"sets out of range", cgats_text(fields, {row}, 2000000000), -999},
        {"negative sets", cgats_text(fields, {row}, -3), -999},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(open_text(c.text), c.result) << c.name;
        reader_.close();
    }
    EXPECT_EQ(reader_.open(env_->path("missing.txt").c_str()), -5);
    EXPECT_NE(env_->log().find("cgats2::open: file not found"), std::string::npos);
}

TEST_F(cgats2_test, NumberRuleAndColumnOrder)
{
    // XYZ_X read by the number rule, in tenths: decimals after "." or ",", at most three.
    struct {
        const char *token;
        int x50;
    } cases[] = {{"0,5", 5}, {"0.5", 5}, {"1.23456", 12}, {"+5", 0},
                 {"-2.5", -25}, {"12", 120}, {"3.", 30}, {"0.0449", 0}};
    std::vector<std::string> rows;
    for (const auto &c : cases)
        rows.push_back(std::string(c.token) + " 50 60 1 200,4 128 0");
    ASSERT_EQ(open_text(cgats_text("XYZ_X XYZ_Y XYZ_Z SampleID RGB_R RGB_G RGB_B", rows)), 0);
    ASSERT_EQ(reader_.get_number_of_sets(), (int)rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_EQ(patch((int)i).x50, cases[i].x50) << cases[i].token;
        EXPECT_EQ(patch((int)i).y50, 500);
        EXPECT_EQ(patch((int)i).z50, 600);
        EXPECT_EQ(patch((int)i).r, 200);
        EXPECT_EQ(patch((int)i).g, 128);
        EXPECT_EQ(patch((int)i).b, 0);
    }
}

TEST_F(cgats2_test, LabIsConvertedAndAdaptedByBradford)
{
    // White and a mid grey: D50 white, then D65 and the 8000 K white by adaptation.
    ASSERT_EQ(open_text(cgats_text("RGB_R RGB_G RGB_B LAB_L LAB_A LAB_B",
                                   {"255 255 255 100 0 0", "128 128 128 50 0 0",
                                    "0 0 0 0 0 0"})),
              0);
    EXPECT_EQ(patch(0).x50, 964);
    EXPECT_EQ(patch(0).y50, 1000);
    EXPECT_EQ(patch(0).z50, 825);
    EXPECT_NEAR(patch(0).x65, 950, 1);
    EXPECT_NEAR(patch(0).y65, 1000, 1);
    EXPECT_NEAR(patch(0).z65, 1089, 1);
    EXPECT_NEAR(patch(0).x80, 951, 1);
    EXPECT_NEAR(patch(0).z80, 1285, 1);
    EXPECT_EQ(patch(1).y50, 184); // L 50 is 18.42 % luminance
    EXPECT_EQ(patch(2).y50, 0);
    EXPECT_EQ(patch(2).z80, 0);
}

TEST_F(cgats2_test, SpectralColumns)
{
    // With XYZ and spectral data the measured XYZ stays the D50 colour; the other two come
    // from the spectrum. A perfect white has Y of about 1000 under every illuminant.
    ASSERT_EQ(open_text(cgats_text("RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z" + spectral_names(),
                                   {"1 2 3 11 22 33" + flat_spectrum("1"),
                                    "1 2 3 11 22 33" + flat_spectrum("0,5")})),
              0);
    EXPECT_EQ(patch(0).x50, 110);
    EXPECT_EQ(patch(0).y50, 220);
    EXPECT_NEAR(patch(0).y65, 1000, 5);
    EXPECT_NEAR(patch(0).y80, 1000, 5);
    EXPECT_NEAR(patch(0).x65, 950, 10);  // daylight white points
    EXPECT_NEAR(patch(0).z65, 1089, 10);
    EXPECT_GT(patch(0).z80, patch(0).z65 + 100);
    EXPECT_NEAR(patch(1).y65 * 2, patch(0).y65, 2);
    reader_.close();

    // Spectral data alone give the D50 colour from the 5000 K daylight.
    ASSERT_EQ(open_text(cgats_text("RGB_R RGB_G RGB_B" + spectral_names(),
                                   {"0 0 0" + flat_spectrum("1")})),
              0);
    EXPECT_NEAR(patch(0).y50, 1000, 5);
    EXPECT_NEAR(patch(0).x50, 964, 10);
    EXPECT_NEAR(patch(0).z50, 825, 10);
    reader_.close();

    // One spectral name short is no spectral data.
    std::string names = spectral_names();
    names = names.substr(0, names.rfind(' '));
    EXPECT_EQ(open_text(cgats_text("RGB_R RGB_G RGB_B" + names + " X",
                                   {"0 0 0" + flat_spectrum("1")})),
              -999);
}

TEST_F(cgats2_test, WritesProfileData)
{
    ASSERT_EQ(open_text(cgats_text("RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z",
                                   {"255 0 128 41.2 21.3 1.9", "0 0 0 0 0 0", "0 0 0 0 0 0",
                                    "0 0 0 0 0 0", "12 34 56 -5 0 9999"})),
              0);
    const std::string out = env_->path("out.qfr");
    ASSERT_EQ(reader_.write_profile_data(out.c_str()), 0);
    // Device bytes and the D50 colour; the adapted colours follow.
    const std::string text = read_profile(out);
    const std::string expected_head =
        "[Tintwell_Profile]\n[CGATS]\nName unknown name\nInk unknown ink\n"
        "User unknown user\nCreationdate unknown date\nFormat 1\nNumdata 5\nData0 ";
    ASSERT_EQ(text.substr(0, expected_head.size()), expected_head);
    std::istringstream lines(text.substr(expected_head.size()));
    std::string data0, data1;
    std::getline(lines, data0);
    std::getline(lines, data1);
    std::istringstream records(data0);
    std::vector<std::string> first;
    for (std::string r; records >> r;)
        first.push_back(r);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].substr(0, 26), "0000ff7f000001019c00d50013");
    EXPECT_EQ(first[1], "00ffffff000001" + std::string(36, '0'));
    // Out-of-range tenths are held to four digits: -50 becomes 0, 99990 becomes ffff.
    ASSERT_EQ(data1.substr(0, 6), "Data1 ");
    EXPECT_EQ(data1.size(), 6u + 50u);
    EXPECT_EQ(data1.substr(6, 26), "00f3ddc700000100000000ffff");
    EXPECT_EQ(data1.find_first_not_of("0123456789abcdef", 6), std::string::npos);

    // A directory that cannot be written: -5 and no file.
    const std::string locked = env_->path("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    if (geteuid() != 0) {
        EXPECT_EQ(reader_.write_profile_data((locked + "/out.qfr").c_str()), -5);
        EXPECT_FALSE(qf_test::exists(locked + "/out.qfr"));
    }
}

TEST_F(cgats2_test, ReadsArgyllMeasurementFile)
{
    const char *profile = "/usr/share/color/icc/ghostscript/default_rgb.icc";
    if (access("/usr/bin/targen", X_OK) != 0 || access("/usr/bin/fakeread", X_OK) != 0 ||
        access(profile, R_OK) != 0)
        GTEST_SKIP() << "argyll or its profile is not installed";
    const std::string base = env_->path("chart");
    const std::string command = "cd '" + env_->root() + "' && targen -v0 -d2 -f30 chart >/dev/null 2>&1 && fakeread '" +
                                profile + "' chart >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_EQ(reader_.open((base + ".ti3").c_str()), 0);
    ASSERT_EQ(reader_.get_number_of_sets(), 30);

    // The XYZ of every patch, read independently from the data lines.
    std::ifstream in(base + ".ti3");
    std::string line;
    while (std::getline(in, line) && line != "BEGIN_DATA") {
    }
    for (int n = 0; n < 30 && std::getline(in, line); n++) {
        int id;
        double rgb[3], xyz[3];
        ASSERT_EQ(sscanf(line.c_str(), "%d %lf %lf %lf %lf %lf %lf", &id, &rgb[0], &rgb[1],
                         &rgb[2], &xyz[0], &xyz[1], &xyz[2]),
                  7);
        EXPECT_NEAR(patch(n).r, rgb[0], 0.51);
        EXPECT_NEAR(patch(n).x50, xyz[0] * 10, 0.51);
        EXPECT_NEAR(patch(n).y50, xyz[1] * 10, 0.51);
        EXPECT_NEAR(patch(n).z50, xyz[2] * 10, 0.51);
    }
    const std::string out = env_->path("chart.qfr");
    ASSERT_EQ(reader_.write_profile_data(out.c_str()), 0);
    ini_class ini;
    ASSERT_EQ(ini.open(out.c_str()), 0);
    ASSERT_EQ(ini.select_section("CGATS"), 0);
    int32_t numdata = 0;
    ASSERT_EQ(ini.getitemstring("Numdata", &numdata), 0);
    EXPECT_EQ(numdata, 30);
    reader_.close();

    // Read back as a measurement file, a profile data file is refused with 1.
    EXPECT_EQ(reader_.open(out.c_str()), 1);
}

} // namespace
