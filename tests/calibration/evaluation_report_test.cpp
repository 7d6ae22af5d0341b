// The colour accuracy report of a measured evaluation chart: refused counts and failures that
// leave no file, the verdict and criteria as the page shows them, patch rows, user texts
// escaped and labels kept as markup, numbers under a comma locale, the page against the
// XHTML DTD (xmllint) and its colour differences against Argyll's colverify.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/cgats.h"
#include "calibration/colour_conversion.h"
#include "calibration/evaluation_tables.h"
#include "prefs/prefs_fixture.h"
#include "settings/localefile_class.h"
#include "support/malloc_ff.h"
#include "support/result_codes.h"

namespace {

namespace fs = std::filesystem;

const char *const cmyk_profile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
const char *const xhtml_catalog = "/usr/share/xml/w3c-sgml-lib/schema/dtd/catalog.xml";

const char *const fields =
    "PATCH_COL PATCH_ROW D_RED D_GREEN D_BLUE LAB_L LAB_A LAB_B XYZ_X XYZ_Y XYZ_Z "
    "SPECTRAL_400 SPECTRAL_420 SPECTRAL_440 SPECTRAL_460 SPECTRAL_480 SPECTRAL_500 "
    "SPECTRAL_520 SPECTRAL_540 SPECTRAL_560 SPECTRAL_580 SPECTRAL_600 SPECTRAL_620 "
    "SPECTRAL_640 SPECTRAL_660 SPECTRAL_680 SPECTRAL_700";

typedef std::array<double, 3> triple;

// A measurement file in the instrument's layout of the given XYZ, a flat spectrum each.
std::string measurement_text(const std::vector<triple> &xyz)
{
    std::string text = "CGATS.17\nNUMBER_OF_FIELDS 27\nBEGIN_DATA_FORMAT\n" + std::string(fields) +
                       "\nEND_DATA_FORMAT\nNUMBER_OF_SETS " + std::to_string(xyz.size()) + "\nBEGIN_DATA\n";
    char row[512];
    for (size_t i = 0; i < xyz.size(); i++) {
        int at = snprintf(row, sizeof row, "%zu 1 0 0 0 0 0 0 %.4f %.4f %.4f", i + 1, xyz[i][0], xyz[i][1],
                          xyz[i][2]);
        for (int s = 0; s < 16; s++)
            at += snprintf(row + at, sizeof row - (size_t)at, " %.5f", xyz[i][1] / 100.0);
        text += std::string(row) + "\n";
    }
    return text + "END_DATA\n";
}

// The reference colours of the table, each moved by the shift its row number gets.
std::vector<triple> measured_xyz(const std::map<int, triple> &shifts = {}, int count = EVALUATION_TABLE_ROWS)
{
    std::vector<triple> out;
    for (int i = 0; i < count; i++) {
        const evaluation_reference &r = evaluation_table[i % EVALUATION_TABLE_ROWS];
        double lab[3] = {r.ref_l, r.ref_a, r.ref_b};
        auto s = shifts.find(i);
        if (s == shifts.end())
            s = shifts.find(-1);   // -1: every row
        if (s != shifts.end())
            for (int c = 0; c < 3; c++)
                lab[c] += s->second[c];
        triple xyz;
        colour_conversion::lab_to_xyz(lab, xyz.data());
        out.push_back(xyz);
    }
    return out;
}

int count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// The criteria row of a label: its value cell and result cell.
std::string criterion_row(const std::string &page, const std::string &label)
{
    const size_t at = page.find("<td align=\"right\">" + label + " = &nbsp; </td>");
    if (at == std::string::npos)
        return "";
    return page.substr(at, page.find("</tr>", at) - at);
}

class evaluation_report_test : public qf_test::prefs_test {
protected:
    int open_measured(const std::vector<triple> &xyz)
    {
        const std::string path = env_->path("measured.txt");
        EXPECT_TRUE(qf_test::write_file(path, measurement_text(xyz)));
        return reader_.open(path.c_str());
    }
    // Writes the report of a measurement; the page, or "" without a file.
    std::string report(const std::vector<triple> &xyz, prefs_class *prefs = nullptr, int *result = nullptr)
    {
        EXPECT_EQ(open_measured(xyz), QF_OK) << env_->log();
        const int r = reader_.write_evaluation_report(report_path().c_str(), prefs);
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, QF_OK) << env_->log();
        return fs::exists(report_path()) ? qf_test::read_file(report_path()) : "";
    }
    std::string report_path() const { return env_->path("report/accuracy.html"); }
    void SetUp() override
    {
        prefs_test::SetUp();
        fs::create_directories(env_->path("report"));
    }
    void TearDown() override
    {
        reader_.close();
        prefs_test::TearDown();
    }
    // The files of the report directory.
    int report_files() const
    {
        int n = 0;
        for (auto &e : fs::directory_iterator(env_->path("report"))) {
            (void)e;
            n++;
        }
        return n;
    }

    cgats reader_;
};

// Shifts that turn the hue of the grey balance rows by half a circle.
std::map<int, triple> grey_turned()
{
    std::map<int, triple> shifts;
    for (int k = 11; k <= 20; k++)
        shifts[k] = {0, -2 * evaluation_table[k].ref_a, -2 * evaluation_table[k].ref_b};
    return shifts;
}

bool refuse_locale(size_t size)
{
    return size == sizeof(localefile_class);
}

TEST_F(evaluation_report_test, RefusedOrFailedReportsLeaveNoFile)
{
    // Counts other than the chart's: the patches cannot be matched to the chart rows.
    for (int count : {333, 335, 450}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(open_measured(measured_xyz({}, count)), QF_OK);
        EXPECT_EQ(reader_.write_evaluation_report(report_path().c_str(), nullptr), QF_FAILED);
        EXPECT_EQ(report_files(), 0);
    }
    ASSERT_EQ(open_measured(measured_xyz()), QF_OK);
    // No locale object: nothing opened, nothing written.
    malloc_ff_set_refusal(refuse_locale);
    EXPECT_EQ(reader_.write_evaluation_report(report_path().c_str(), nullptr), QF_NO_MEMORY);
    malloc_ff_set_refusal(nullptr);
    EXPECT_EQ(report_files(), 0);
    // A directory that does not exist.
    EXPECT_EQ(reader_.write_evaluation_report(env_->path("none/report.html").c_str(), nullptr),
              QF_NOT_OPENED);
    // Writes that fail part-way (the file size limit): -9, and neither the report nor a
    // temporary file stays.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 4096;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int r = reader_.write_evaluation_report(report_path().c_str(), nullptr);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(r, QF_WRITE_FAILED);
    EXPECT_EQ(report_files(), 0);
    // A report that was there stays whole when the next one fails.
    EXPECT_EQ(reader_.write_evaluation_report(report_path().c_str(), nullptr), QF_OK);
    const std::string before = qf_test::read_file(report_path());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(reader_.write_evaluation_report(report_path().c_str(), nullptr), QF_WRITE_FAILED);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(qf_test::read_file(report_path()), before);
    EXPECT_EQ(report_files(), 1);
}

// The verdict and the criteria rows of measurements with known differences.
TEST_F(evaluation_report_test, VerdictAndCriteriaAsThePageShowsThem)
{
    struct row_result {
        const char *label;
        const char *value;    // start of the value cell text
        const char *result;   // result text
        const char *colour;   // result cell colour
    };
    struct measured_case {
        const char *name;
        std::map<int, triple> shifts;
        bool passed;
        std::vector<row_result> rows;
    };
    const measured_case cases[] = {
        {"exact", {}, true,
         {{"Average &Delta;E", "0.", "OK", "f0f0f0"}, {"Max. &Delta;E", "", "OK", "dddddd"},
          {"Composite gray average &Delta;H", "0.", "OK", "dddddd"}}},
        // Every patch 2.75 lighter: average and paper white warn, the test passes.
        {"lighter", {{-1, {2.75, 0, 0}}}, true,
         {{"Average &Delta;E", "2.", "just OK", "ffdd22"}, {"Paper white &Delta;E", "2.", "just OK", "ffdd22"},
          {"Primary colors max. &Delta;E", "2.", "OK", "dddddd"}}},
        // The cyan solid 5.5 off: its own criterion fails, the largest dE only warns.
        {"primary", {{31, {-5.5, 0, 0}}}, false,
         {{"Max. &Delta;E", "5.5 (Field 31)", "just OK", "ffdd22"},
          {"Primary colors max. &Delta;E", "5.5 (Field 31)", "not OK", "ff4444"}}},
        // The grey balance with its hue turned round: the grey hue criterion fails.
        {"grey", grey_turned(), false, {{"Composite gray average &Delta;H", "", "not OK", "ff4444"}}},
    };
    for (const measured_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = report(measured_xyz(c.shifts));
        ASSERT_FALSE(page.empty());
        EXPECT_EQ(page.find(c.passed ? "<b>Test passed - print conforms with standard tolerance values</b> <p />"
                                     : "<b>Test failed - print exceeds standard tolerance values</b> <p />") !=
                      std::string::npos,
                  true);
        for (const row_result &r : c.rows) {
            const std::string row = criterion_row(page, r.label);
            ASSERT_FALSE(row.empty()) << r.label;
            EXPECT_NE(row.find(std::string("<td align=\"left\">") + r.value), std::string::npos) << row;
            EXPECT_NE(row.find(std::string("<td align=\"right\" bgcolor=\"#") + r.colour + "\">" + r.result +
                               "</td>"),
                      std::string::npos)
                << row;
        }
        reader_.close();
    }
}

// One row per patch of groups 0 to 3 in patch order, coloured by patch number; the marks of a
// patch and its cells.
TEST_F(evaluation_report_test, PatchRowsOfTheEvaluatedPatches)
{
    const std::string page = report(measured_xyz({{51, {0, 0, -5.5}}, {60, {0, 0, 7}}}));
    std::regex row_start("<tr bgcolor=\"#([0-9a-f]{6})\" height=\"16\">\n        <td bgcolor=\"#[0-9a-f]{6}\"></td>\n"
                         "        <td bgcolor=\"#[0-9a-f]{6}\"></td>\n        <td bgcolor=\"#([0-9a-f]{6})\"></td>\n"
                         "        <td align=\"right\">([0-9]+)</td>");
    std::vector<int> numbers;
    std::map<int, std::string> row_colour, mark;
    for (auto m = std::sregex_iterator(page.begin(), page.end(), row_start); m != std::sregex_iterator(); ++m) {
        const int k = std::stoi((*m)[3]);
        numbers.push_back(k);
        row_colour[k] = (*m)[1];
        mark[k] = (*m)[2];
    }
    std::vector<int> expected;
    for (int k = 0; k < EVALUATION_TABLE_ROWS; k++)
        if (evaluation_table[k].group != EVALUATION_SKIPPED)
            expected.push_back(k);
    EXPECT_EQ(numbers, expected);
    for (int k : expected)
        EXPECT_EQ(row_colour[k], k % 2 ? "dddddd" : "f0f0f0") << k;
    // The yellow solid 5.5 off in b*: exceeded as a primary (dE and dH); patch 60 off by 7 in
    // b*: exceeded in any group.
    EXPECT_EQ(mark[51], "ff4444");
    EXPECT_EQ(mark[60], "ff4444");
    EXPECT_EQ(mark[52], row_colour[52]);
    // The cells of row 0: inks, reference, measured, differences.
    const size_t at = page.find("<td align=\"right\">0</td>");
    ASSERT_NE(at, std::string::npos);
    const std::string row0 = page.substr(at, page.find("</tr>", at) - at);
    EXPECT_NE(row0.find("<td align=\"right\">100</td>\n        <td></td>\n        <td align=\"right\">16.0</td>\n"
                        "        <td align=\"right\">-0.1</td>"),
              std::string::npos)
        << row0;
}

// Labels are markup of our own (entities kept, line breaks made empty elements, also from a
// locale file); the store's texts are escaped; numbers keep their point under a comma locale;
// the page is valid XHTML but for the rows' height attribute.
TEST_F(evaluation_report_test, TextsMarkupAndValidity)
{
    g_os->set_use_language(1);
    write_locale(qf_test::locale_text() +
                 "[qfcfg_profiles_evaluation]\nlabel_eval_recommended=\"Toleranz<br>empfohlen\"\n"
                 "label_eval_reference=\"Referenz & Quelle\"\n");
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    const struct {
        int item;
        const char *text;
    } texts[] = {{QFI_USERNAME, "<script>alert('x')</script>"},
                 {QFI_INKMAKER, "Inks & \"Co\""},
                 {QFI_INKNAME, "it's <b>"},
                 {QFI_PAPERMAKERNAME, "P&P"},
                 {QFI_PAPERNAMETEXT, "Glossy"}};
    for (const auto &t : texts)
        ASSERT_EQ(0, store->set_item_strval(t.item, t.text));

    // The measurement is written first: under the comma locale its own numbers would change.
    ASSERT_EQ(open_measured(measured_xyz({{-1, {1.25, 0, 0}}})), QF_OK);
    const char *old_locale = setlocale(LC_ALL, nullptr);
    const std::string saved = old_locale ? old_locale : "C";
    const bool german = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    const int written = reader_.write_evaluation_report(report_path().c_str(), store);
    setlocale(LC_ALL, saved.c_str());
    ASSERT_EQ(written, QF_OK) << env_->log();
    const std::string page = qf_test::read_file(report_path());
    ASSERT_FALSE(page.empty());

    EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("Inks &amp; &quot;Co&quot; / it&#39;s &lt;b&gt;"), std::string::npos);
    EXPECT_NE(page.find("P&amp;P / Glossy"), std::string::npos);
    // The locale's label (markup of our own, its bare "&" escaped), in both places of its key;
    // the other labels keep their defaults, with empty line-break elements.
    EXPECT_EQ(count_of(page, "Referenz &amp; Quelle"), 2);
    EXPECT_NE(page.find("<b>Toleranz<br />empfohlen</b>"), std::string::npos);
    EXPECT_NE(page.find("<b>Tolerance<br />Standard</b>"), std::string::npos);
    EXPECT_EQ(page.find("<br>"), std::string::npos);
    EXPECT_NE(page.find("<td align=\"right\">Average &Delta;E = &nbsp; </td>"), std::string::npos);
    EXPECT_NE(page.find("<td align=\"left\">ISO Coated v2 (ECI)</td>"), std::string::npos);
    if (german) {
        // No number with a decimal comma.
        EXPECT_FALSE(std::regex_search(page, std::regex("[0-9],[0-9]"))) << "comma in a number";
        EXPECT_TRUE(std::regex_search(criterion_row(page, "Average &Delta;E"),
                                      std::regex("<td align=\"left\">1\\.[0-9] </td>")))
            << criterion_row(page, "Average &Delta;E");
    }
    // The page with the label's "&" is checked against the DTD.
    if (access("/usr/bin/xmllint", X_OK) != 0 || access(xhtml_catalog, R_OK) != 0)
        GTEST_SKIP() << "xmllint or the XHTML DTDs are not installed";
    const std::string out = env_->path("xmllint.txt");
    const std::string lint = std::string("XML_CATALOG_FILES='") + xhtml_catalog + "' xmllint --nonet ";
    EXPECT_EQ(std::system((lint + "--loaddtd --noout '" + report_path() + "' > '" + out + "' 2>&1").c_str()), 0);
    EXPECT_EQ(qf_test::read_file(out), "");
    std::system((lint + "--valid --noout '" + report_path() + "' > '" + out + "' 2>&1").c_str());
    std::istringstream lines(qf_test::read_file(out));
    int errors = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("error") == std::string::npos)
            continue;
        errors++;
        EXPECT_NE(line.find("No declaration for attribute height of element tr"), std::string::npos) << line;
    }
    EXPECT_GT(errors, 0);
}

// The bundled German, French and Spanish labels: the page holds the language's headline and
// its verdict, and is well-formed XHTML against its DTD.
TEST_F(evaluation_report_test, BundledLabelsOfEachLanguage)
{
    if (access("/usr/bin/xmllint", X_OK) != 0 || access(xhtml_catalog, R_OK) != 0)
        GTEST_SKIP() << "xmllint or the XHTML DTDs are not installed";
    g_os->set_use_language(1);
    const struct {
        const char *language, *headline, *difference;
    } rows[] = {
        {"de", "Bericht zur Farbgenauigkeit des Profils", "Farbabstand"},
        {"fr", "Rapport de pr\u00e9cision des couleurs du profil", "\u00c9cart de couleur"},
        {"es", "Informe de precisi\u00f3n del color del perfil", "Diferencia de color"},
    };
    const std::string out = env_->path("xmllint.txt");
    const std::string lint = std::string("XML_CATALOG_FILES='") + xhtml_catalog + "' xmllint --nonet ";
    for (const auto &row : rows) {
        SCOPED_TRACE(row.language);
        write_locale(qf_test::read_file(std::string(QF_TEST_DATA_DIR "/share/locale/quillforge_") +
                                        row.language + ".loc"));
        reader_.close();
        const std::string page = report(measured_xyz());
        EXPECT_NE(page.find(row.headline), std::string::npos);
        EXPECT_NE(page.find(row.difference), std::string::npos);
        EXPECT_NE(page.find("&Delta;E"), std::string::npos);
        EXPECT_EQ(std::system((lint + "--loaddtd --noout '" + report_path() + "' > '" + out + "' 2>&1").c_str()), 0);
        EXPECT_EQ(qf_test::read_file(out), "");
    }
}

// Argyll as an independent reader: fakeread measures the chart's CMYK values through a press
// profile, and colverify's differences against the reference table match the report's cells.
TEST_F(evaluation_report_test, DifferencesAgreeWithColverify)
{
    if (access("/usr/bin/fakeread", X_OK) != 0 || access("/usr/bin/colverify", X_OK) != 0 ||
        access(cmyk_profile, R_OK) != 0)
        GTEST_SKIP() << "argyll or Ghostscript's CMYK profile is not installed";
    // The chart as device values, and the reference table as a measurement of its own (only
    // the evaluated rows).
    std::string ti1 = "CTI1\n\nCOLOR_REP \"CMYK\"\n\nNUMBER_OF_FIELDS 5\nBEGIN_DATA_FORMAT\n"
                      "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS 334\nBEGIN_DATA\n";
    std::string ref = "CTI3\n\nDEVICE_CLASS \"OUTPUT\"\nCOLOR_REP \"CMYK_LAB\"\n\nNUMBER_OF_FIELDS 8\n"
                      "BEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
                      "END_DATA_FORMAT\n\n";
    std::string ref_rows;
    int evaluated = 0;
    char line[256];
    for (int i = 0; i < EVALUATION_TABLE_ROWS; i++) {
        const evaluation_reference &r = evaluation_table[i];
        snprintf(line, sizeof line, "%d %d %d %d %d\n", i + 1, r.c, r.m, r.y, r.k);
        ti1 += line;
        if (r.group == EVALUATION_SKIPPED)
            continue;
        snprintf(line, sizeof line, "%d %d %d %d %d %.1f %.1f %.1f\n", i + 1, r.c, r.m, r.y, r.k, r.ref_l,
                 r.ref_a, r.ref_b);
        ref_rows += line;
        evaluated++;
    }
    ti1 += "END_DATA\n";
    ref += "NUMBER_OF_SETS " + std::to_string(evaluated) + "\nBEGIN_DATA\n" + ref_rows + "END_DATA\n";
    ASSERT_TRUE(qf_test::write_file(env_->path("chart.ti1"), ti1));
    ASSERT_TRUE(qf_test::write_file(env_->path("reference.ti3"), ref));
    const std::string cd = "cd '" + env_->root() + "' && ";
    ASSERT_EQ(std::system((cd + "fakeread '" + cmyk_profile + "' chart >/dev/null 2>&1").c_str()), 0);

    // The measurement in the instrument's layout.
    std::ifstream in(env_->path("chart.ti3"));
    std::string l;
    int xyz_column = -1;
    while (std::getline(in, l) && l.compare(0, 17, "BEGIN_DATA_FORMAT") != 0) {
    }
    std::getline(in, l);
    {
        std::istringstream names(l);
        int c = 0;
        for (std::string n; names >> n; c++)
            if (n == "XYZ_X")
                xyz_column = c;
    }
    ASSERT_GE(xyz_column, 0) << l;
    while (std::getline(in, l) && l != "BEGIN_DATA") {
    }
    std::vector<triple> xyz;
    std::string measured = "CTI3\n\nDEVICE_CLASS \"OUTPUT\"\nCOLOR_REP \"CMYK_XYZ\"\n\nNUMBER_OF_FIELDS 8\n"
                           "BEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K XYZ_X XYZ_Y XYZ_Z\n"
                           "END_DATA_FORMAT\n\nNUMBER_OF_SETS " + std::to_string(evaluated) + "\nBEGIN_DATA\n";
    for (int i = 0; std::getline(in, l) && l.compare(0, 8, "END_DATA") != 0; i++) {
        std::istringstream v(l);
        std::vector<std::string> tokens;
        for (std::string t; v >> t;)
            tokens.push_back(t);
        ASSERT_GT((int)tokens.size(), xyz_column + 2);
        // The instrument writes tenths of XYZ: the reference check reads what the report reads.
        triple p;
        for (int c = 0; c < 3; c++)
            p[c] = std::round(std::stod(tokens[size_t(xyz_column + c)]) * 10) / 10;
        xyz.push_back(p);
        const evaluation_reference &r = evaluation_table[i];
        if (r.group == EVALUATION_SKIPPED)
            continue;
        snprintf(line, sizeof line, "%d %d %d %d %d %.1f %.1f %.1f\n", i + 1, r.c, r.m, r.y, r.k, p[0], p[1], p[2]);
        measured += line;
    }
    measured += "END_DATA\n";
    ASSERT_EQ(xyz.size(), size_t(EVALUATION_TABLE_ROWS));
    ASSERT_TRUE(qf_test::write_file(env_->path("measured.ti3"), measured));
    const std::string page = report(xyz);
    ASSERT_FALSE(page.empty());

    // colverify -v2: "n: L a b <=> L a b  de x" for the n-th patch of the files, and the
    // average of all.
    const std::string out = env_->path("colverify.txt");
    ASSERT_EQ(std::system((cd + "colverify -D -v2 reference.ti3 measured.ti3 > '" + out + "' 2>&1").c_str()), 0);
    const std::string verify = qf_test::read_file(out);
    std::vector<int> rows;
    for (int k = 0; k < EVALUATION_TABLE_ROWS; k++)
        if (evaluation_table[k].group != EVALUATION_SKIPPED)
            rows.push_back(k);
    std::map<int, double> theirs;
    std::regex patch_line("\n *([0-9]+): [^\n]*<=>[^\n]* de ([0-9.]+)");
    for (auto m = std::sregex_iterator(verify.begin(), verify.end(), patch_line); m != std::sregex_iterator(); ++m) {
        const int n = std::stoi((*m)[1]) - 1;
        ASSERT_LT(n, (int)rows.size());
        theirs[rows[size_t(n)]] = std::stod((*m)[2]);
    }
    ASSERT_EQ((int)theirs.size(), evaluated) << verify;
    std::smatch average;
    ASSERT_TRUE(std::regex_search(verify, average, std::regex("Total errors: +peak = [0-9.]+, avg = ([0-9.]+)")))
        << verify;

    // The report's dE cells: the one with a cell colour after the measured Lab.
    std::regex de_cell("<td align=\"right\">([0-9]+)</td>(?:\n[^\n]*){13}\n        <td align=\"right\" "
                       "bgcolor=\"#[0-9a-f]{6}\">([0-9.]+)</td>");
    int compared = 0;
    for (auto m = std::sregex_iterator(page.begin(), page.end(), de_cell); m != std::sregex_iterator(); ++m) {
        const int k = std::stoi((*m)[1]);
        ASSERT_TRUE(theirs.count(k)) << k;
        EXPECT_NEAR(std::stod((*m)[2]), theirs[k], 0.3) << "patch " << k;
        compared++;
    }
    EXPECT_EQ(compared, evaluated);
    const std::string avg = criterion_row(page, "Average &Delta;E");
    std::smatch ours;
    ASSERT_TRUE(std::regex_search(avg, ours, std::regex("<td align=\"left\">([0-9.]+) ")));
    EXPECT_NEAR(std::stod(ours[1]), std::stod(average[1]), 0.1);
}

} // namespace
