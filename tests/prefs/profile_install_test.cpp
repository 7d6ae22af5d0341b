// Tests of describing profile files, installing them as user paper profiles, finding the user
// paper of an imported profile and writing a user paper's list entry.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "colour/icc.h"
#include "prefs/prefs_fixture.h"
#include "prefs/profile_files.h"
#include "prefs/settings_dump.h"
#include "settings/ini_class.h"

namespace qf_test {
namespace {

// The driver of configuration 0 and the default printer of the test profiles, so a profile passes
// the driver check unless a test names another printer.
const char *const driver = "Epson_PhotoStudio_6C";
const char *const queue = "PhotoStudio-6C-Quillforge";

// The keys every profile needs, for a profile section.
std::string required_keys(const std::string &printer = driver)
{
    // A profile lacking some of these keys is still described, but the result is no longer 0. The
    // printer can be chosen so that a test can make a profile for a foreign driver.
    return "Printer=\"" + printer + "\"\nUser=\"ann\"\nPaperclass=\"glossy\"\nPaper=\"Gloss 260\"\n"
           "PaperMfg=\"Mill\"\nInk=\"Pigment\"\nInkMfg=\"InkCo\"\nProfileMaxInk=280\n";
}

class profile_install_test : public prefs_test {
protected:
    void SetUp() override
    {
        prefs_test::SetUp();
        ASSERT_EQ(0, open_store(1, 0, 1));
        ASSERT_EQ(0, store->select_config(0));
        // Many expected list entries contain this queue name, so a changed sample configuration is
        // reported here and not as a series of mismatches later.
        ASSERT_STREQ(store->get_working_config()->short_name, queue);
    }
    std::string profiles(const std::string &name)
    {
        char dir[260];
        g_os->get_profiles_dir(dir);
        return std::string(dir) + "/" + name;
    }
    // A file of the test directory with that content.
    std::string file(const std::string &name, const std::string &text)
    {
        EXPECT_TRUE(write_file(env_->path(name), text));
        return env_->path(name);
    }
    std::string srgb(const std::string &name)
    {
        // The caller gives the name, so one test can keep several profiles side by side in the
        // test directory.
        const std::string path = env_->path(name);
        cmsHPROFILE profile = cmsCreate_sRGBProfile();
        EXPECT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
        cmsCloseProfile(profile);
        return path;
    }
    // An sRGB profile carrying text in the private tag; a tag name other than "twel" marks
    // an exported profile.
    std::string tagged(const std::string &name, const std::string &text, bool exported = false)
    {
        // The untagged source gets a name derived from the output, so "t.icc" is made from
        // "plain_t.icc" and the two never collide.
        const std::string plain = srgb("plain_" + name);
        const std::string out = env_->path(name);
        EXPECT_EQ(0, icc::file_append_morv_tag(plain.c_str(), out.c_str(), (uint32_t)text.size(),
                                               (const unsigned char *)text.c_str()));
        if (exported) {
            std::string bytes = read_file(out);
            // The search text needs its length of 12 because it contains four zero bytes. The name
            // begins 8 bytes into it and is replaced by one of equal length, which leaves the
            // layout of the profile unchanged.
            const size_t head = bytes.find(std::string("ui08\0\0\0\0twel", 12));
            EXPECT_NE(head, std::string::npos);
            bytes.replace(head + 8, 4, "qexp");
            EXPECT_TRUE(write_file(out, bytes));
        }
        return out;
    }
    int paper_max_ink() { return store->get_item_value(QFI_PAPERMAXINK); }
};

TEST_F(profile_install_test, DescribesEachKindOfFile)
{
    const std::string cgats = file("m.ti3", "NUMBER_OF_FIELDS 6\nBEGIN_DATA_FORMAT\n"
                                            "RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n"
                                            "NUMBER_OF_SETS 1\nBEGIN_DATA\n1 2 3 4 5 6\nEND_DATA\n");
    const std::string own = "[Quillforge_Profile]\n[Gloss]\n";
    const std::string profiler = "[Tintwell_Profile]\n[Gloss]\n";
    // The columns are the texts at indices 0, 1, 10 and 21 of the description. Index 10 holds the
    // colour space for a plain ICC profile but the number of channels for profile data, so three
    // channels give "3" and a missing Channels item gives "0".
    struct {
        const char *name;
        std::string path;
        int result;
        const char *text0, *text1, *text10, *text21;
    } cases[] = {
        {"plain ICC", srgb("plain.icc"), -16, "", "unknown", "RGB", ""},
        {"measurement", cgats, 0, "Experimental: Import CGATS measurement set", "", "", ""},
        {"own data", file("own.qfr", own + required_keys() + "Channels=\"K\",\"C\",\"M\"\n"), 0,
         "Gloss", "not-installed", "3", ""},
        {"own data lacking keys", file("own_short.qfr", own + "User=\"ann\"\n"), 1, "Gloss",
         "not-installed", "0", ""},
        {"profiler data lacking keys", file("prof_short.qfr", profiler + "User=\"ann\"\n"), -17,
         "Gloss", "not-installed", "0", ""},
        {"profiler tag", tagged("profiler.icc", profiler + required_keys()), 0, "Gloss",
         "not-installed", "0", "exported"},
        {"exported tag", tagged("exported.icc", profiler + required_keys(), true), 0, "Gloss",
         "not-installed", "0", "exported-icc"},
        {"internal", tagged("internal.icc", "[Internal_Profile]\n"), -29, "", "", "", ""},
        {"missing", env_->path("none.qfr"), -5, "", "", "", ""},
        {"no header", file("other.txt", "[Other]\n[Gloss]\n"), -13, "", "", "", ""},
        {"header only", file("header.qfr", "[Quillforge_Profile]\n"), -13, "", "", "", ""},
    };
    for (const auto &c : cases) {
        // A new description for each case keeps texts of an earlier file from hiding a field that
        // was not filled.
        profile_description d;
        // Missing keys give 1 for the program's own data but -17 for profiler data, and in both
        // cases the name and state are filled in all the same.
        EXPECT_EQ(c.result, store->profile_info(c.path.c_str(), &d)) << c.name;
        EXPECT_STREQ(c.text0, d.text[0]) << c.name;
        EXPECT_STREQ(c.text1, d.text[1]) << c.name;
        EXPECT_STREQ(c.text10, d.text[10]) << c.name;
        EXPECT_STREQ(c.text21, d.text[21]) << c.name;
    }
    // No temporary file of a classification is left in the temporary directory.
    char temp[260];
    g_os->get_temp_dir(temp);
    for (const auto &entry : std::filesystem::directory_iterator(temp))
        EXPECT_EQ(entry.path().filename().string().find("qf"), std::string::npos)
            << entry.path();
}

TEST_F(profile_install_test, DescribesTheKeysOfAProfile)
{
    profile_description d;
    ASSERT_EQ(0, store->profile_info(file("keys.qfr", "[Quillforge_Profile]\n[Gloss]\n" +
                                                          required_keys("Other_Printer") +
                                                          "Creationdate=\"3/7/19\"\n"
                                                          "GDIQuality=\"Best\"\n")
                                         .c_str(),
                                     &d));
    // Each pair is a text index, written as a string and converted by atoi, and the expected text.
    // The date "3/7/19" is kept as written in text 11 and read as month, day and two-digit year
    // for text 12, which gives 2019-03-07.
    const char *expected[][2] = {{"2", "Other_Printer"}, {"4", "ann"},       {"5", "glossy"},
                                 {"6", "Gloss 260"},     {"7", "Mill"},      {"8", "Pigment"},
                                 {"9", "InkCo"},         {"11", "3/7/19"},   {"12", "2019-03-07"},
                                 {"17", "280"},          {"22", "Best"}};
    for (const auto &e : expected)
        EXPECT_STREQ(e[1], d.text[atoi(e[0])]) << "text " << e[0];

    // Without a creation date the comment stands in and the date keeps its default; the
    // older key names are read too.
    ASSERT_EQ(0, store->profile_info(file("old.qfr", "[Quillforge_Profile]\n[Old]\nPrinter=\"p\"\n"
                                                     "User=\"u\"\nPaperclass=\"c\"\nName=\"n\"\n"
                                                     "Manufacturer=\"m\"\nInkname=\"i\"\n"
                                                     "Inkmanufacturer=\"im\"\nProfileMaxInk=1\n"
                                                     "Comment=\"made by hand\"\n")
                                         .c_str(),
                                     &d));
    EXPECT_STREQ("made by hand", d.text[11]);
    EXPECT_STREQ("2015-01-15", d.text[12]);
    EXPECT_STREQ("n", d.text[6]);
    EXPECT_STREQ("m", d.text[7]);
    EXPECT_STREQ("i", d.text[8]);
    EXPECT_STREQ("im", d.text[9]);
}

TEST_F(profile_install_test, ComparesTheIdStringWithTheCurrentConfiguration)
{
    // The sample configuration prints with Photo Black (0) on glossy paper in quality 3 on
    // the printer numbered 20.
    const int ink = paper_max_ink();
    struct {
        std::string ids;
        const char *letters, *id_text, *max_ink, *three_colour, *paperclass, *cartridge;
    } cases[] = {
        {"20-3-2-0-" + std::to_string(ink), "", "", "", "", "Glossy paper", "Photo Black"},
        {"21-1-3-1-" + std::to_string(2000 + ink + 1), "DQPCI", "", "", "002", "Fine art paper",
         "Matte Black"},
        {"20-3-1-0-" + std::to_string(ink), "P", "", "", "000", "Matte inkjet paper",
         "Photo Black"},
        {"20-3-2-0", "", "", "250", "000", "Glossy paper", "Photo Black"},
    };
    for (auto &c : cases) {
        profile_description d;
        const std::string text = "[Quillforge_Profile]\n[Ids]\nIDString=\"" + c.ids + "\"\n";
        // The result is 1 since the file lacks most of the required keys, but the texts taken from
        // the id string are filled in anyway.
        EXPECT_EQ(1, store->profile_info(file("ids.qfr", text).c_str(), &d)) << c.ids;
        // The string with four fields, "20-3-2-0", is exactly eight characters long, so anything
        // longer has the fifth field. Only such a string is repeated in text 20.
        const bool five = c.ids.size() > 8;
        EXPECT_STREQ(c.letters, d.text[18]) << c.ids;
        EXPECT_EQ(five ? c.ids : "", d.text[20]) << c.ids;
        EXPECT_STREQ(c.paperclass, d.text[5]) << c.ids;
        EXPECT_STREQ(c.cartridge, d.text[15]) << c.ids;
        // An empty expectation here and for the ink limit means that the value is not checked in
        // that row, not that it must be empty.
        if (c.three_colour[0]) {
            EXPECT_STREQ(c.three_colour, d.text[19]) << c.ids;
        }
        if (c.max_ink[0]) {
            EXPECT_STREQ(c.max_ink, d.text[17]) << c.ids;
        }
        // The second digit tells the two printer numbers apart: 20 is the base model and 21 the
        // Plus. Texts 2 and 3 both carry the printer's name.
        EXPECT_STREQ(c.ids[1] == '0' ? driver : "Epson_PhotoStudio_6C_Plus", d.text[2]) << c.ids;
        EXPECT_STREQ(d.text[2], d.text[3]) << c.ids;
    }
    // The print mode of that cartridge, paper class and quality; the current mode list stays
    // as it was.
    const int modes = store->get_item_count(QFI_QUALITY);
    auto mode_name = [this] {
        // The lookup may give null, and building a std::string from null is undefined, so null
        // becomes an empty text.
        const char *name = store->get_itemval_name(QFI_QUALITY, store->get_item_value(QFI_QUALITY), 0);
        return std::string(name ? name : "");
    };
    const std::string mode = mode_name();
    profile_description d;
    // These ids mean quality 2 on fine art paper with Photo Black, a combination other than the
    // current one. Only the print mode in text 16 matters, so the result is not checked.
    store->profile_info(file("mode.qfr", "[Quillforge_Profile]\n[M]\nIDString=\"20-2-3-0-1\"\n")
                            .c_str(),
                        &d);
    // Fine art paper has no photo mode of its own, unlike the current glossy paper.
    ASSERT_EQ("Photo", mode);
    EXPECT_STREQ("Fine / Fine quality", d.text[16]);
    EXPECT_EQ(modes, store->get_item_count(QFI_QUALITY));
    EXPECT_EQ(mode, mode_name());
}

TEST_F(profile_install_test, InstallsAProfileForTheConfiguration)
{
    const std::string head = "[Quillforge_Profile_List]\n";
    // The number 1004 is already taken by an entry of another kind, so the installed profile must
    // become 1005.
    ASSERT_TRUE(write_file(profiles("profiles.lst"), head + "[RGB1004]\nFile=\"x\"\n"));
    // A hostile profile name stays inside the profiles directory.
    const std::string data =
        file("evil.qfr", "[Quillforge_Profile]\n[../evil]\n" + required_keys() + "Channels=1,2\n");
    ASSERT_EQ(0, store->add_profile(data.c_str(), nullptr, 0));
    // Without a name in the call, the entry takes its Name from the Paper key, so "Gloss 260"
    // appears as both Name and Papername. The two values in Channels give Numchannels=2, and the
    // missing creation date stays as an empty item.
    EXPECT_EQ(head + "[RGB1004] File=x\n[Profile1005] File=.._evil Printer=" + driver +
                  " Config=" + queue +
                  " Paperclass=glossy User=ann Name=Gloss 260 Papername=Gloss 260 "
                  "Manufacturer=Mill Inkname=Pigment Inkmanufacturer=InkCo Creationdate= "
                  "Numchannels=2\n",
              settings_dump(profiles("profiles.lst")));
    EXPECT_EQ(settings_dump(data), settings_dump(profiles(".._evil.qfr")));
    EXPECT_FALSE(exists(env_->path("evil.qfr.qfr")));
    profile_description d;
    EXPECT_EQ(0, store->profile_info(data.c_str(), &d));
    // The same file was "not-installed" before; the state is found by looking it up in the list,
    // so it changes without any change to the file.
    EXPECT_STREQ("installed-printer", d.text[1]);

    // Installing it again changes nothing.
    const std::string before = settings_dump(profiles("profiles.lst"));
    env_->clear_log();
    // The new name "again" is ignored, because an entry for this file and configuration already
    // exists. The call still counts as a success.
    EXPECT_EQ(0, store->add_profile(data.c_str(), "again", 0));
    EXPECT_EQ(before, settings_dump(profiles("profiles.lst")));
    EXPECT_TRUE(logged("add_profile: profile already installed for config: "));

    // An entry of the same file for another configuration gains this one, or "_all_".
    struct {
        int global;
        const char *config;
    } appends[] = {{0, queue}, {1, "_all_"}};
    for (const auto &a : appends) {
        // The list is written anew for each round, since the first call has already extended the
        // entry. The file name must equal the one made from the section name, or the entry would
        // not be recognised as the same profile.
        ASSERT_TRUE(write_file(profiles("profiles.lst"),
                               head + "[Profile1000]\nFile=\".._evil\"\nConfig=\"other\"\n"));
        EXPECT_EQ(0, store->add_profile(data.c_str(), nullptr, a.global));
        // The configuration is appended after a comma and nothing else in the entry changes; no
        // second entry is made.
        EXPECT_EQ(head + "[Profile1000] File=.._evil Config=other," + a.config + "\n",
                  settings_dump(profiles("profiles.lst")));
    }
}

TEST_F(profile_install_test, RefusesProfilesOfOtherDriversWithoutCopying)
{
    const std::string head = "[Quillforge_Profile_List]\n";
    ASSERT_TRUE(write_file(profiles("profiles.lst"), head));
    const std::string foreign = file(
        "foreign.qfr", "[Quillforge_Profile]\n[Foreign]\n" + required_keys("HP_InkDesk_D500"));
    // The driver check has to come before the copying, so neither the data file nor a list entry
    // may exist after the refusal.
    EXPECT_EQ(-14, store->add_profile(foreign.c_str(), nullptr, 0));
    EXPECT_FALSE(exists(profiles("Foreign.qfr")));
    EXPECT_EQ(head, settings_dump(profiles("profiles.lst")));
    EXPECT_TRUE(logged("add_profile: profile wasn't made for this driver: "));

    // An ICC profile without private tag installs nothing.
    EXPECT_EQ(-16, store->add_profile(srgb("plain.icc").c_str(), nullptr, 0));
    EXPECT_EQ(head, settings_dump(profiles("profiles.lst")));

    // Installed for all configurations, the driver is not checked; the data of a tagged
    // profile become the profile data file.
    const std::string data = "[Tintwell_Profile]\n[Tagged]\n" + required_keys("HP_InkDesk_D500");
    // The last argument 1 installs for all configurations, so the foreign printer that gave -14
    // above is accepted. The entry goes from Printer straight to Paperclass without a Config item,
    // and the given name "mine" takes the place of the paper's name.
    ASSERT_EQ(0, store->add_profile(tagged("t.icc", data).c_str(), "mine", 1));
    const std::string list = settings_dump(profiles("profiles.lst"));
    EXPECT_NE(list.find("[Profile1000] File=Tagged Printer=HP_InkDesk_D500 Paperclass=glossy "
                        "User=ann Name=mine "),
              std::string::npos)
        << list;
    // The expected text is written to a file of its own so that both sides go through the same
    // dump and differences in layout do not matter.
    EXPECT_EQ(settings_dump(file("tag.qfr", data)), settings_dump(profiles("Tagged.qfr")));
}

TEST_F(profile_install_test, FindsTheUserPaperOfAnImportedProfile)
{
    // User papers by order number: in the first and the second configuration, or only in
    // the third.
    auto entry = [](int id, const char *printer, const char *order) {
        return "[Profile" + std::to_string(id) + "]\nName=\"paper" + std::to_string(id) +
               "\"\nPrinter=\"" + printer + "\"\nPaperclass=\"plain\"\nOrdernumber=\"" + order +
               "\"\n";
    };
    // P-77 belongs to papers of two configurations, P-88 to a single paper of the third one, and
    // P-99 is an entry that no case asks for.
    ASSERT_TRUE(write_file(profiles("profiles.lst"),
                           "[Quillforge_Profile_List]\n" + entry(1000, driver, "P-77") +
                               entry(1001, "HP_InkDesk_D500", "P-77") +
                               entry(1002, "Image_File", "P-88") + entry(1003, driver, "P-99")));
    // An order number found in more than one configuration gives -27 and one that is not found
    // gives -26. A config of -1 marks the rows where no selection is checked.
    struct {
        const char *order;
        int result;
        int config;
        const char *paper;
    } cases[] = {
        {"P-77", -27, -1, ""},
        {"P-88", 0, 2, "paper1002"},
        {"P-10", -26, -1, ""},
    };
    for (const auto &c : cases) {
        profile_description d;
        // The section name serves as the order number. The Printer key names the first
        // configuration's driver in every case, yet P-88 is found in the third, so the order
        // number decides and not the printer.
        const std::string path = file("import.qfr", std::string("[Quillforge_Profile]\n[") +
                                                        c.order + "]\n" + required_keys());
        EXPECT_EQ(c.result, store->auto_import_profile(path.c_str(), &d)) << c.order;
        EXPECT_STREQ(c.order, d.text[0]);
        if (c.config >= 0) {
            // A single hit also changes the store: the configuration of the paper becomes the
            // current one and the paper is selected in it.
            EXPECT_EQ(c.config, store->get_current_config()) << c.order;
            EXPECT_STREQ(c.paper, store->get_item_strval(QFI_PAPER)) << c.order;
        }
    }
    // A file that cannot be described is reported as it is.
    profile_description d;
    // The result of the description is passed on, here -5 for a file that does not exist.
    EXPECT_EQ(-5, store->auto_import_profile(env_->path("none.qfr").c_str(), &d));
}

TEST_F(profile_install_test, WritesTheEntryOfTheCurrentUserPaper)
{
    // The entry is built from the current items of the store, so the user paper has to exist
    // before it is written.
    ASSERT_EQ(0, store->add_paper("Mine", 1));
    ini_class cursor;
    ASSERT_EQ(0, cursor.new_file());
    // The entry is written into the section where the cursor stands, so the section must be added
    // first. The item "Kept" checks that existing items survive and stay in front.
    ASSERT_EQ(0, cursor.add_section("Profile1000"));
    ASSERT_EQ(0, cursor.add_item("Kept"));
    ASSERT_EQ(0, store->write_profile_entry(&cursor));
    ASSERT_EQ(0, cursor.write(env_->path("entry.lst").c_str()));
    const std::string dump = settings_dump(env_->path("entry.lst"));
    const char *keys[] = {"Kept",           "Name",           "Profilestate", "File",
                          "Printer",        "Config",         "Paperclass",   "Ordernumber",
                          "User",           "Email",          "Papername",    "Manufacturer",
                          "Inkname",        "Inkmanufacturer", "ICCfilename", "ICCdescription",
                          "ICCcopyright",   "Creationdate",   "Linearizationdate",
                          "Numchannels",    "Mediacode",      "Cartridge",    "Quality",
                          "GDIQuality",     "ProfileMaxInk",  "Profile3C",    "DatafileVersion"};
    // Every search starts just behind the last hit, so the keys must appear in this order. The
    // space before and the equals sign after make it match whole keys, so " Name=" cannot be found
    // inside "Papername=". A missing key leaves the position alone, and the remaining keys are
    // still checked.
    size_t at = 0;
    for (const char *key : keys) {
        const size_t found = dump.find(std::string(" ") + key + "=", at);
        EXPECT_NE(found, std::string::npos) << key << " in " << dump;
        if (found != std::string::npos)
            at = found + 1;
    }
    EXPECT_NE(dump.find(" Name=Mine Profilestate=8 "), std::string::npos) << dump;
    EXPECT_NE(dump.find(std::string(" Printer=") + driver + " Config=" + queue + " "),
              std::string::npos)
        << dump;
    // The numbers are written as numbers.
    std::string text = read_file(env_->path("entry.lst"));
    // The dump drops quotes, so the raw text is needed here: a value stored as text would read
    // Profilestate="8".
    EXPECT_NE(text.find("Profilestate=8\n"), std::string::npos) << text;
}

} // namespace
} // namespace qf_test
