// The ICC export of a printer configuration, read back by Little CMS and by Argyll's tools:
// the tags, the description and private tag, white, black, grey round trips and the gamut tag;
// the copy of an imported profile; and the failures that must leave no profile behind.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/control_fixture.h"
#include "calibration/writeicc.h"
#include "common/cupsd_harness.h"
#include "prefs/pref_items.h"
#include "support/result_codes.h"

namespace {

// It ends in one newline and each entry starts with another, so the list file has a blank line
// before every section.
const char profile_list_head[] = "[Quillforge_Profile_List]\n";

// A user profile entry of the image printer.
std::string profile_entry(int id, const std::string &file, int state)
{
    // The id names the section and the paper, so 1001 gives [Profile1001] and "Matte 1001". File
    // carries no extension: the fixture writes the data under the same name with .qfr or .qfd
    // added.
    return "\n[Profile" + std::to_string(id) + "]\nName=\"" + file + " paper\"\nProfilestate=" +
           std::to_string(state) + "\nFile=\"" + file +
           "\"\nPrinter=\"Image_TIFF\"\nPapername=\"Matte " + std::to_string(id) +
           "\"\nManufacturer=\"Mill\"\nInkname=\"Dye\"\nInkmanufacturer=\"InkCo\"\n"
           "Creationdate=\"04-Mar-2026 10:15\"\nDatafileVersion=3\n";
}

// A profile data file of the image printer: its colours from the sRGB profile, the given
// patch items after it.
std::string profile_data(const std::string &patches)
{
    // The patches follow without a section heading of their own, so they become items of
    // [Color_Profile]. An empty string would leave a profile without patch items.
    return "[Tintwell_Profile]\nName=\"x\"\n\n[Color_Profile]\nChannels=C,M,Y\nFormat=2\n"
           "ICCfilename=srgb\nDatafileVersion=3\n" + patches;
}

// The plain Euclidean distance in Lab (CIE 1976). Differences of 2, 1 and 2 give the root of 9,
// which is 3 and would just miss the limit of the grey check.
double delta_e(const cmsCIELab &a, const cmsCIELab &b)
{
    return std::sqrt((a.L - b.L) * (a.L - b.L) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b));
}

// The numbers of the last line of a program's output.
std::vector<double> last_numbers(const std::string &out)
{
    // Newlines at the end go first. Otherwise the search for the last newline would find the
    // closing one and the line taken would be empty.
    std::string text = out;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    // Output of a single line has no newline left, so the whole text is the line.
    std::string line = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    // Units, brackets and words become blanks so that the stream sees only number characters. The
    // cast is needed because isdigit is undefined for negative char values.
    for (char &c : line)
        if (!(std::isdigit((unsigned char)c) || c == '.' || c == '-'))
            c = ' ';
    // Reading stops at the first token that is not a number, for example a minus sign standing
    // alone; what follows it is not returned.
    std::istringstream in(line);
    std::vector<double> v;
    double d;
    while (in >> d)
        v.push_back(d);
    return v;
}

// Holds a share with four user profiles and one exporter. State 4 goes with a ready ICC file
// (1000, .qfd), state 2 with text data files (1001 to 1003, .qfr), and the tests choose among them
// by paper id. Paper 0 is none of these.
class WriteiccTest : public control_test::ControlTest {
protected:
    void prepare_share() override
    {
        char dir[260];
        g_os->get_profiles_dir(dir);
        profiles_ = dir;
        ASSERT_TRUE(qf_test::write_file(
            profiles_ + "/profiles.lst",
            std::string(profile_list_head) + profile_entry(1000, "imported", 4) +
                profile_entry(1001, "measured", 2) + profile_entry(1002, "no_numdata", 2) +
                profile_entry(1003, "no_data0", 2)));
        // The patch numbers leave a gap at 2: Data0 and Data1 must reach the private tag and Data3
        // must not.
        ASSERT_TRUE(qf_test::write_file(profiles_ + "/measured.qfr",
                                        profile_data("Numdata=2\nData0=00FF00AB,\"0a0b\"\n"
                                                     "Data1=77\nData3=99\n")));
        // This file has a patch but no count, the next one a count but no patch. With one thing
        // lacking in each, the two failures can be told apart by their log messages.
        ASSERT_TRUE(qf_test::write_file(profiles_ + "/no_numdata.qfr", profile_data("Data0=1\n")));
        ASSERT_TRUE(qf_test::write_file(profiles_ + "/no_data0.qfr", profile_data("Numdata=1\n")));
        // Little CMS makes the imported profile, so it is a complete ICC file whose tags can be
        // compared one by one with the exported copy.
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        ASSERT_TRUE(cmsSaveProfileToFile(srgb, (profiles_ + "/imported.qfd").c_str()));
        cmsCloseProfile(srgb);
    }
    void SetUp() override
    {
        ControlTest::SetUp();
        // A fatal assertion in the base class only leaves the base function, so without this check
        // the lines below would run on a fixture that is half set up.
        if (HasFatalFailure())
            return;
        out_ = env_->path("out.icc");
        // Null means no tag file from the caller, so the exporter builds the private tag itself.
        // One test calls init again with a file.
        ASSERT_EQ(export_.init(store, nullptr), 0);
    }
    // The exporter was given the store, so it is closed before the base fixture ends. Googletest
    // also calls this after a failed SetUp, so exit can come without an init before it.
    void TearDown() override
    {
        export_.exit();
        ControlTest::TearDown();
    }
    void select_paper(int id) { ASSERT_EQ(store->set_item_id(QFI_PAPER, id), 0) << env_->log(); }
    // The raw bytes of a tag of an open profile.
    static std::string raw_tag(cmsHPROFILE h, cmsTagSignature sig)
    {
        // The first call, without a buffer, only returns the size. A missing tag gives 0 and so an
        // empty string. Raw bytes include the tag's type signature and its four reserved bytes,
        // which the comparisons in the tests therefore expect.
        cmsUInt32Number n = cmsReadRawTag(h, sig, nullptr, 0);
        std::string bytes(n, '\0');
        if (n)
            cmsReadRawTag(h, sig, &bytes[0], n);
        return bytes;
    }
    // The ASCII text of a text description tag.
    static std::string text_tag(cmsHPROFILE h, cmsTagSignature sig)
    {
        // The returned structure belongs to the open profile and must not be freed; the text is
        // copied out. A missing tag gives an empty string.
        const cmsMLU *mlu = static_cast<const cmsMLU *>(cmsReadTag(h, sig));
        char text[512] = "";
        if (mlu)
            cmsMLUgetASCII(mlu, "en", "US", text, sizeof(text));
        return text;
    }

    std::string profiles_;
    std::string out_;
    writeicc export_;
};

// Two independent readers check the same exported file: Little CMS through transforms in this
// process, then Argyll's iccdump and xicclu as separate programs, which must be found on the
// machine.
TEST_F(WriteiccTest, TheImagePrintersProfileRunsInLittleCmsAndArgyll)
{
    ASSERT_EQ(store->get_item_id(QFI_PAPER), 0);
    ASSERT_EQ(export_.export_profile(out_.c_str()), QF_OK) << env_->log();

    cmsHPROFILE h = cmsOpenProfileFromFile(out_.c_str(), "r");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigOutputClass);
    EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(h), cmsSigLabData);
    const std::string description = text_tag(h, cmsSigProfileDescriptionTag);
    EXPECT_EQ(description, std::string("Quillforge Image_TIFF ") + store->get_item_text(QFI_PAPER));
    EXPECT_EQ(text_tag(h, cmsSigCopyrightTag), "Copyright Quillforge");
    // The private tag describes the configuration's printer profile.
    const std::string tag = raw_tag(h, cmsTagSignature(0x6d6f7276));  // "morv"
    // The length of 12 is given because the literal contains zero bytes: four for the type ui08,
    // four reserved zeros, then the data beginning with "twel". Without it the string would end
    // after "ui08".
    EXPECT_EQ(tag.compare(0, 12, std::string("ui08\0\0\0\0twel", 12)), 0);
    EXPECT_NE(tag.find("[Internal_Profile]"), std::string::npos) << tag;
    EXPECT_NE(tag.find("Printer=\"Image_TIFF\""), std::string::npos) << tag;
    EXPECT_NE(tag.find("PaperID=0"), std::string::npos) << tag;

    // Paper white prints as white; the grey axis comes back within 3 units.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Relative colorimetric maps the paper to Lab 100, 0, 0, which is why white can be expected
    // close to full RGB whatever the paper's own colour.
    cmsHTRANSFORM to_rgb = cmsCreateTransform(lab, TYPE_Lab_DBL, h, TYPE_RGB_16,
                                              INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM to_lab = cmsCreateTransform(h, TYPE_RGB_16, lab, TYPE_Lab_DBL,
                                              INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(to_rgb, nullptr);
    ASSERT_NE(to_lab, nullptr);
    cmsCIELab white = {100, 0, 0};
    cmsUInt16Number rgb[3];
    cmsDoTransform(to_rgb, &white, rgb, 1);
    // Multiplying by 257 takes an 8-bit value to 16 bits (255 * 257 = 65535), so each channel may
    // fall short of full by two 8-bit steps, down to 65021.
    for (int c = 0; c < 3; c++)
        EXPECT_GE(rgb[c], 253 * 257) << c;
    for (double L : {30.0, 50.0, 70.0}) {
        cmsCIELab grey = {L, 0, 0}, back;
        // The way out uses the Lab-to-device table and the way back the device-to-Lab table, so
        // the distance measures how well the two tables invert each other.
        cmsDoTransform(to_rgb, &grey, rgb, 1);
        cmsDoTransform(to_lab, rgb, &back, 1);
        EXPECT_LT(delta_e(grey, back), 3.0) << L;
    }
    // Device black is the darkest colour of the device-to-Lab table.
    cmsCIELab black, corner;
    const cmsUInt16Number zero[3] = {0, 0, 0};
    cmsDoTransform(to_lab, zero, &black, 1);
    // The three bits of i switch red, green and blue to full, so 1 to 7 are all corners of the RGB
    // cube but black. With i = 5, red and blue are full and green is 0.
    for (int i = 1; i < 8; i++) {
        const cmsUInt16Number c[3] = {cmsUInt16Number(i & 4 ? 65535 : 0),
                                      cmsUInt16Number(i & 2 ? 65535 : 0),
                                      cmsUInt16Number(i & 1 ? 65535 : 0)};
        cmsDoTransform(to_lab, c, &corner, 1);
        EXPECT_LT(black.L, corner.L) << i;
    }
    cmsDeleteTransform(to_rgb);
    cmsDeleteTransform(to_lab);
    cmsCloseProfile(lab);
    cmsCloseProfile(h);

    // Argyll lists every tag and runs the tables and the gamut tag.
    std::string dump;
    EXPECT_EQ(qf_test::run_program({"iccdump", "-v3", out_}, &dump), 0);
    for (const char *sig : {"'A2B0'", "'A2B1'", "'A2B2'", "'B2A0'", "'B2A1'", "'B2A2'", "'gamt'",
                            "'wtpt'", "'desc'", "'cprt'", "'morv'"})
        EXPECT_NE(dump.find(sig), std::string::npos) << sig << "\n" << dump;
    // The private tag's bytes as iccdump lists them: the name, then the settings-file text.
    std::string listed;
    // The byte list is taken from the first array after the private tag's signature. If the
    // signature is not listed, the text stays empty and the checks below fail.
    const size_t morv = dump.find("sig      'morv'");
    if (morv != std::string::npos) {
        std::istringstream lines(dump.substr(dump.find("UInt8Array:", morv)));
        std::string line;
        while (std::getline(lines, line)) {
            int index = 0, value = 0;
            // A line counts only if its index is the next one expected: "0: 116" adds t, then "1:
            // 119" adds w. Lines before index 0 are passed over, and the first line out of
            // sequence after that ends the list.
            if (std::sscanf(line.c_str(), " %d: %d", &index, &value) == 2 && index == int(listed.size()))
                listed.push_back(char(value));
            else if (!listed.empty())
                break;
        }
    }
    EXPECT_EQ(listed.compare(0, 4, "twel"), 0) << listed;
    EXPECT_NE(listed.find("[Internal_Profile]"), std::string::npos) << listed;
    struct lookup_case {
        const char *function;
        const char *input;
        std::vector<double> low, high;
    } lookups[] = {
        {"b", "100 0 0\n", {253, 253, 253}, {255, 255, 255}},   // paper white to RGB
        {"g", "50 0 0\n", {0}, {0}},                             // in gamut
        {"g", "50 120 -120\n", {0.5}, {255}},                    // far outside
    };
    for (const lookup_case &l : lookups) {
        SCOPED_TRACE(std::string(l.function) + " " + l.input);
        const std::string input = env_->path("lookup.txt");
        ASSERT_TRUE(qf_test::write_file(input, l.input));
        std::string out;
        // A shell is needed because xicclu reads its colours from standard input. The two paths
        // are passed as $0 and $1 and quoted there, so blanks in them do no harm. Scale 255 puts
        // the RGB results on the range the bounds use.
        EXPECT_EQ(qf_test::run_program({"sh", "-c",
                                        std::string("xicclu -v0 -s 255 -f") + l.function +
                                            " -ir -pl \"$0\" < \"$1\"",
                                        out_, input},
                                       &out),
                  0);
        const std::vector<double> v = last_numbers(out);
        ASSERT_GE(v.size(), l.low.size()) << out;
        for (size_t i = 0; i < l.low.size(); i++) {
            // The bounds apply to the last numbers of the line: with four numbers and three
            // bounds, those at index 1 to 3. The size check above keeps the subtraction from
            // wrapping round.
            const double got = v[v.size() - l.low.size() + i];
            EXPECT_GE(got, l.low[i]) << out;
            EXPECT_LE(got, l.high[i]) << out;
        }
    }
}

TEST_F(WriteiccTest, AnImportedProfileIsCopiedWithThePrivateTag)
{
    select_paper(1000);
    ASSERT_EQ(export_.export_profile(out_.c_str()), QF_OK) << env_->log();
    cmsHPROFILE original = cmsOpenProfileFromFile((profiles_ + "/imported.qfd").c_str(), "r");
    cmsHPROFILE copy = cmsOpenProfileFromFile(out_.c_str(), "r");
    ASSERT_NE(original, nullptr);
    ASSERT_NE(copy, nullptr);
    const cmsInt32Number tags = cmsGetTagCount(original);
    // Guards the loop below, which would pass without comparing anything if the original had no
    // tags.
    ASSERT_GT(tags, 5);
    EXPECT_EQ(cmsGetTagCount(copy), tags + 1);
    for (cmsInt32Number i = 0; i < tags; i++) {
        // Tags are matched by signature and not by position, so the copy may store them in another
        // order.
        const cmsTagSignature sig = cmsGetTagSignature(original, cmsUInt32Number(i));
        EXPECT_TRUE(raw_tag(original, sig) == raw_tag(copy, sig)) << std::hex << sig;
    }
    // The tag holds the profile data without patch data.
    const std::string tag = raw_tag(copy, cmsTagSignature(0x6d6f7276));
    EXPECT_EQ(tag.compare(0, 12, std::string("ui08\0\0\0\0twel", 12)), 0);
    EXPECT_NE(tag.find("[Tintwell_Profile]"), std::string::npos) << tag;
    EXPECT_NE(tag.find("Name=\"imported\""), std::string::npos) << tag;
    EXPECT_NE(tag.find("User=\"unknown\""), std::string::npos) << tag;
    EXPECT_EQ(tag.find("Numdata"), std::string::npos) << tag;
    cmsCloseProfile(original);
    cmsCloseProfile(copy);
}

TEST_F(WriteiccTest, AUserProfilesPatchDataGoIntoThePrivateTag)
{
    select_paper(1001);
    ASSERT_EQ(export_.export_profile(out_.c_str()), QF_OK) << env_->log();
    cmsHPROFILE h = cmsOpenProfileFromFile(out_.c_str(), "r");
    ASSERT_NE(h, nullptr);
    // The paper part of the description is the entry's manufacturer and paper name, joined by a
    // slash.
    EXPECT_EQ(text_tag(h, cmsSigProfileDescriptionTag), "Quillforge Image_TIFF Mill/Matte 1001");
    // The tag renames the entry's items: Papername becomes Paper, Manufacturer PaperMfg, Inkname
    // Ink and Inkmanufacturer InkMfg. Its Name is the bare "measured", not the entry's "measured
    // paper" nor the data file's "x".
    const std::string tag = raw_tag(h, cmsTagSignature(0x6d6f7276));
    cmsCloseProfile(h);
    // The section of the profile data variant and the patch items as they stand, up to the
    // first missing number.
    for (const char *line : {"[0000-0000-0000-0000]", "Name=\"measured\"", "Paper=\"Matte 1001\"",
                             "PaperMfg=\"Mill\"", "Ink=\"Dye\"", "InkMfg=\"InkCo\"",
                             "Printer=\"Image_TIFF\"", "Creationdate=\"04-Mar-2026 10:15\"",
                             "DatafileVersion=3", "Format=2", "Numdata=2",
                             "Data0=00FF00AB,\"0a0b\"", "Data1=77"})
        EXPECT_NE(tag.find(line), std::string::npos) << line << "\n" << tag;
    EXPECT_EQ(tag.find("Data3"), std::string::npos) << tag;
}

// The failing cases must run before the export that succeeds, because all of them use the same
// output path and check that nothing exists there.
TEST_F(WriteiccTest, AFailedExportLeavesNoProfile)
{
    struct failure_case {
        const char *name;
        int paper;
        const char *tag_file;
        int result;
        const char *logged;
    } cases[] = {
        {"no Numdata", 1002, nullptr, QF_FAILED, "no Numdata in profile"},
        {"no Data0", 1003, nullptr, QF_FAILED, "prefs:profile_set_datafile: no data found in profile"},
        {"missing tag file", 0, "/nonexistent/tag.txt", QF_NOT_OPENED, "could not read the tag file"},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that a message from an earlier case cannot satisfy the search.
        env_->clear_log();
        select_paper(c.paper);
        // Each case starts the exporter again with its own tag file. The third one selects paper
        // 0, so its missing tag file is the only thing that can fail.
        ASSERT_EQ(export_.init(store, c.tag_file), 0);
        EXPECT_EQ(export_.export_profile(out_.c_str()), c.result);
        EXPECT_NE(env_->log().find(c.logged), std::string::npos) << env_->log();
        // Nor any temporary file (the fixture's end looks at the temporary directory).
        EXPECT_FALSE(qf_test::exists(out_));
    }
    // A tag file given by the caller becomes the private tag as it stands.
    const std::string tag_file = env_->path("tag.txt");
    ASSERT_TRUE(qf_test::write_file(tag_file, "[Own]\nKey=1\n"));
    select_paper(0);
    ASSERT_EQ(export_.init(store, tag_file.c_str()), 0);
    ASSERT_EQ(export_.export_profile(out_.c_str()), QF_OK) << env_->log();
    cmsHPROFILE h = cmsOpenProfileFromFile(out_.c_str(), "r");
    ASSERT_NE(h, nullptr);
    // The 24 bytes are 8 of type header, 4 of "twel" and 12 of file text. One closing zero byte
    // follows, which makes 25 in the tag.
    EXPECT_EQ(raw_tag(h, cmsTagSignature(0x6d6f7276)),
              std::string("ui08\0\0\0\0twel[Own]\nKey=1\n", 24) + std::string(1, '\0'));
    cmsCloseProfile(h);
}

} // namespace
