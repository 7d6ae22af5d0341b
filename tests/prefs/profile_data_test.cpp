// Tests of a user paper's profile data file: a new profile from the colour match data, its
// list entry, its linearisation, and measurement or profile data attached to it.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdlib>
#include <string>

#include "driverdata/linearization_record.h"
#include "prefs/prefs_fixture.h"
#include "prefs/settings_dump.h"

namespace qf_test {
namespace {

// The short name of configuration 0, expected as the Config value of new list entries.
const char *const queue = "PhotoStudio-6C-Quillforge";

class profile_data_test : public prefs_test {
protected:
    // The base class must run first because it sets up the environment that the store opens in.
    // Configuration 0 is selected before any test sets a paper or quality, since those items
    // belong to the current configuration.
    void SetUp() override
    {
        prefs_test::SetUp();
        ASSERT_EQ(0, open_store(1, 0, 1));
        ASSERT_EQ(0, store->select_config(0));
        // The bundled list holds entries of its own.
        ASSERT_TRUE(write_file(profiles("profiles.lst"), "[Quillforge_Profile_List]\n"));
    }
    std::string profiles(const std::string &name)
    {
        char dir[260];
        g_os->get_profiles_dir(dir);
        return std::string(dir) + "/" + name;
    }
    // A new user paper on a description paper and quality (ids), written as profile 1000.
    int make_paper(const char *name, int paper = 1, int quality = 3)
    {
        // The paper is set before the quality because the qualities on offer depend on the paper.
        // If add_paper fails, its result is returned and nothing is written.
        store->set_item_id(QFI_PAPER, paper);
        store->set_item_id(QFI_QUALITY, quality);
        int result = store->add_paper(name, 1);
        if (result == 0)
            result = store->write_profile(1);
        return result;
    }
    // The line of one section of a settings dump.
    static std::string section(const std::string &dump, const std::string &name)
    {
        // The dump puts a section and its items on one line, so the text up to the line break is
        // the whole section. If the last line has no break, the length becomes very large and
        // substr stops at the end of the dump.
        const size_t at = dump.find("[" + name + "]");
        if (at == std::string::npos)
            return "";
        return dump.substr(at, dump.find('\n', at) - at);
    }
    std::string file(const std::string &name, const std::string &text)
    {
        // EXPECT is used since the ASSERT macros return without a value and so cannot stand in a
        // function that returns a string.
        EXPECT_TRUE(write_file(env_->path(name), text));
        return env_->path(name);
    }
};

TEST_F(profile_data_test, WritesANewProfileFromTheColourMatchData)
{
    // A paper of the description has no profile of its own.
    std::remove(profiles("profiles.lst").c_str());
    // The list was removed above, so its absence after the refused call proves that nothing was
    // written, not even an empty list.
    store->set_item_id(QFI_PAPER, 1);
    EXPECT_EQ(-999, store->write_profile(0));
    EXPECT_FALSE(exists(profiles("profiles.lst")));

    // The entry RGB1003 counts as a used number although its section is not named Profile, so the
    // first new profile must get 1004.
    ASSERT_TRUE(write_file(profiles("profiles.lst"), "[Quillforge_Profile_List]\n[RGB1003]\n"));
    // The curve kind of the mode's curves section decides the range items.
    struct {
        // Each row picks a paper and quality whose mode uses another curve kind. The range is
        // compared as text with both of its numbers, and an empty range means that no range items
        // may be written.
        const char *name;
        int paper, quality;
        const char *linmode, *range;
    } cases[] = {
        {"Gloss H", 1, 3, "HValues", "HRange_k=1000,0"},
        {"Matte L", 2, 2, "LValues", "LRange_k=950,120"},
        {"Matte D", 2, 1, "Density", "DRange_k=0,1000"},
        {"Matte G", 2, 0, "Gamma", ""},
    };
    // Each case adds one profile, so the expected number goes up by one per round, from 1004 to
    // 1007.
    int id = 1004;
    for (const auto &c : cases) {
        store->set_item_id(QFI_PAPER, c.paper);
        store->set_item_id(QFI_QUALITY, c.quality);
        ASSERT_EQ(0, store->add_paper(c.name, 1)) << c.name;
        ASSERT_EQ(0, store->write_profile(0)) << c.name;
        // The file name is the paper name with its space replaced, followed by the number: "Gloss
        // H" as profile 1004 gives "Gloss_H_1004".
        std::string file = c.name;
        file[file.find(' ')] = '_';
        file += "_" + std::to_string(id);
        const std::string list = settings_dump(profiles("profiles.lst"));
        // A result of 0 from find means that the section starts with this text, which also fixes
        // the order of the items. The space after the queue name keeps a longer Config value from
        // passing.
        EXPECT_EQ(0u, section(list, "Profile" + std::to_string(id))
                          .find("[Profile" + std::to_string(id) + "] Name=" + c.name +
                                " Profilestate=8 File=" + file +
                                " Printer=Epson_PhotoStudio_6C Config=" + queue + " "))
            << list;
        const std::string data = settings_dump(profiles(file + ".qfr"));
        // Here the channel names are in lower case, while the Color_Profile section checked below
        // has them in upper case.
        EXPECT_EQ(0u, data.find("[Tintwell_Profile]\n[Linearization] Cartridge=0 Quality=" +
                                std::to_string(c.quality) + " Channels=k,c,m,y,c2,m2 Linmode=" +
                                c.linmode))
            << data;
        const std::string profile = section(data, "Color_Profile");
        EXPECT_NE(profile.find(" File=" + file + " "), std::string::npos) << profile;
        EXPECT_NE(profile.find(" Channels=K,C,M,Y,C2,M2 "), std::string::npos) << profile;
        EXPECT_NE(profile.find(" Format=2 DefaultMaxInk="), std::string::npos) << profile;
        if (c.range[0]) {
            EXPECT_NE(profile.find(std::string(" ") + c.range), std::string::npos) << profile;
        } else {
            // The bare "Range_" covers HRange_, LRange_ and DRange_ at once. Gamma curves are
            // described by their exponents instead, such as Gamma_k=110.
            EXPECT_EQ(profile.find("Range_"), std::string::npos) << profile;
            EXPECT_NE(data.find("Gamma_k=110"), std::string::npos) << data;
        }
        if (c.paper == 2) {
            EXPECT_NE(profile.find(" DefaultBrightInk=100 DefaultBlackStart=70 DefaultBlackAdd=50"),
                      std::string::npos)
                << profile;
        }
        id++;
    }
}

TEST_F(profile_data_test, UpdatingKeepsTheIdAndStoresTheLinearisation)
{
    // The list starts with an old entry under the number the new paper will take and with a
    // foreign one at 1003. The first must be replaced and the second kept as it is. An entry 1004
    // would show that a new number had been drawn, as write_profile(0) does in the test above.
    ASSERT_TRUE(write_file(profiles("profiles.lst"),
                           "[Quillforge_Profile_List]\n[Profile1000]\nName=\"old\"\n"
                           "[Profile1003]\nName=\"other\"\nPrinter=\"HP_InkDesk_D500\"\n"));
    ASSERT_EQ(0, make_paper("Mine"));
    const std::string list = settings_dump(profiles("profiles.lst"));
    EXPECT_EQ(std::string::npos, list.find("Name=old")) << list;
    EXPECT_NE(std::string::npos, list.find("[Profile1003] Name=other Printer=HP_InkDesk_D500\n"))
        << list;
    EXPECT_NE(std::string::npos, list.find("[Profile1000] Name=Mine ")) << list;
    EXPECT_EQ(std::string::npos, list.find("[Profile1004]")) << list;

    // The values follow the position in the channel array, not the channel number: channel[0] is
    // 4, written as k, and takes gamma[0], so the file holds Gamma_k=120 and then Gamma_c=80.
    linearization_record lin = {};
    lin.mode = QF_LIN_GAMMA;
    lin.channel_count = 2;
    lin.channel[0] = 4;
    lin.channel[1] = 5;
    lin.gamma[0] = 120;
    lin.gamma[1] = 80;
    const std::string path = profiles("Mine_1000.qfr");
    ASSERT_EQ(0, store->profile_set_linearization(&lin, 1));
    const std::string data = settings_dump(path);
    EXPECT_EQ(0u, data.find("[Tintwell_Profile]\n[Linearization] Cartridge=0 Quality=3 "
                            "Channels=k,c Linmode=Gamma Gamma_k=120 Gamma_c=80\n"))
        << data;
    const std::string entry = section(settings_dump(profiles("profiles.lst")), "Profile1000");
    // A newly written profile is listed with state 8, so 9 shows that storing the curves also
    // updated the list entry.
    EXPECT_NE(std::string::npos, entry.find(" Profilestate=9 ")) << entry;
    // A space straight after the equals sign would mean an empty value, so this checks that a date
    // was filled in.
    EXPECT_EQ(std::string::npos, entry.find(" Linearizationdate= ")) << entry;

    // Read back as it was stored.
    ASSERT_EQ(0, store->set_item_id(QFI_PAPER, 1000));
    linearization_record back = {};
    ASSERT_EQ(0, store->profile_get_linearization(&back));
    EXPECT_EQ(QF_LIN_GAMMA, back.mode);
    EXPECT_EQ(2, back.channel_count);
    EXPECT_EQ(120, back.gamma[0]);
    EXPECT_EQ(80, back.gamma[1]);

    // From another file's "Linearization" section.
    const std::string other = file("lin.qfr", "[Tintwell_Profile]\n[Linearization]\nChannels=k\n"
                                              "Linmode=LValues\nLValues_k=900,500,100\n");
    // The new section replaces the old one as a whole: only channel k remains, and the line break
    // after the last value shows that no Gamma items are left behind.
    ASSERT_EQ(0, store->profile_set_linearization_file(other.c_str()));
    EXPECT_NE(std::string::npos,
              settings_dump(path).find("Channels=k Linmode=LValues LValues_k=900,500,100\n"));
}

TEST_F(profile_data_test, AttachesEachKindOfData)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const std::string icc = env_->path("s.icc");
    ASSERT_TRUE(cmsSaveProfileToFile(srgb, icc.c_str()));
    cmsCloseProfile(srgb);
    // The source names four channels, a DRange_k and Format 3, all unlike what a new paper on
    // these settings gets, so each value can be traced to its origin. The Devmode section mixes
    // quoted text with a plain number for the check of the raw file below.
    const std::string own =
        "[Quillforge_Profile]\n[Mine]\nChannels=\"K\",\"C\",\"M\",\"Y\"\nProfileMaxInk=270\n"
        "DRange_k=1,2\nFormat=3\nNumdata=2\nData0=\"a\"\nData1=\"b\"\nM0Data0=\"m\"\n"
        "[Devmode]\nPublicData0=\"0123\"\nSize=12\n";
    // The two data sets in this file must come out as Numdata=2.
    const std::string cgats = "NUMBER_OF_FIELDS 6\nBEGIN_DATA_FORMAT\n"
                              "RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n"
                              "NUMBER_OF_SETS 2\nBEGIN_DATA\n1 2 3 4 5 6\n7 8 9 10 11 12\nEND_DATA\n";
    struct {
        const char *name;
        std::string path;
        int result;
        const char *state;                // Profilestate of the entry afterwards ("" unchanged)
        std::vector<std::string> present; // in "Color_Profile" afterwards
    } cases[] = {
        // First: the later papers reuse id 1000, whose earlier list entry limits their
        // qualities to those of plain paper, which has no photo quality.
        {"measurement", file("m.ti3", cgats), 0, "10",
         {" Channels=k,c,m,y,c2,m2 ", " HRange_k=1000,0 ", " Format=1 DatafileVersion=1 Numdata=2 "
                                                           "Data0="}},
        {"plain ICC", icc, 0, "14",
         {" Channels=k,c,m,y,c2,m2 ", " Format=2 ProfileMaxInk=", " DatafileVersion=1"}},
        {"own data", file("own.qfr", own), 0, "10",
         {" Channels=K,C,M,Y ", " ProfileMaxInk=270 ", " DRange_k=1,2 ", " Format=3 ",
          " DatafileVersion=1 Numdata=2 Data0=a Data1=b M0Data0=m"}},
        {"no Numdata", file("nonum.qfr", "[Quillforge_Profile]\n[X]\nData0=\"a\"\n"), -999, "", {}},
        {"no Data0", file("nodata.qfr", "[Quillforge_Profile]\n[X]\nNumdata=1\n"), -999, "", {}},
    };
    int n = 0;
    // Every round creates its own paper, so "Attach 0" is stored as Attach_0_1000 and no case sees
    // data from the one before. The counter goes up only after the paper name has been built from
    // it.
    for (const auto &c : cases) {
        ASSERT_EQ(0, make_paper(("Attach " + std::to_string(n)).c_str())) << c.name;
        const std::string paper_file = "Attach_" + std::to_string(n++) + "_1000";
        const std::string path = profiles(paper_file + ".qfr");
        const std::string before = settings_dump(path);
        EXPECT_EQ(c.result, store->profile_set_datafile(c.path.c_str())) << c.name;
        const std::string data = settings_dump(path);
        // A refused file must leave the profile data exactly as it was. The other checks are
        // skipped because such rows carry no expected state or items.
        if (c.result != 0) {
            EXPECT_EQ(before, data) << c.name;
            continue;
        }
        const std::string profile = section(data, "Color_Profile");
        for (const auto &p : c.present)
            EXPECT_NE(profile.find(p), std::string::npos) << c.name << ": " << p << " in " << profile;
        const std::string entry = section(settings_dump(profiles("profiles.lst")), "Profile1000");
        EXPECT_NE(entry.find(std::string(" Profilestate=") + c.state + " "), std::string::npos)
            << c.name << entry;
        if (c.path == icc) {
            EXPECT_NE(profile.find(" ICCfilename=" + paper_file + " "), std::string::npos)
                << profile;
            // The ICC file is copied next to the profile data with the ending qfd. cmp -s prints
            // nothing and returns 0 only if both files are equal byte for byte.
            EXPECT_EQ(0, std::system(("cmp -s '" + icc + "' '" + profiles(paper_file + ".qfd") + "'")
                                         .c_str()));
        }
        if (c.path.find("own.qfr") != std::string::npos) {
            // No range items of the old data remain, and the settings block follows the header.
            EXPECT_EQ(profile.find("HRange_"), std::string::npos) << profile;
            EXPECT_EQ(0u, data.find("[Tintwell_Profile]\n[Devmode] PublicData0=0123 Size=12\n"))
                << data;
            // The dump shows values without quotes, so only the raw text can tell that the quoted
            // value stayed quoted and the number stayed plain.
            const std::string text = read_file(path);
            EXPECT_NE(text.find("PublicData0=\"0123\""), std::string::npos) << text;
            EXPECT_NE(text.find("Size=12\n"), std::string::npos) << text;
        }
    }
}

TEST_F(profile_data_test, DataOfAnotherQualityRewriteTheProfileFirst)
{
    ASSERT_EQ(0, make_paper("Ids"));
    // The current ink limit goes into the id string so that this field agrees with the paper. The
    // string then differs only in its second field, quality 1 against the 3 that make_paper set.
    const int max_ink = store->get_item_value(QFI_PAPERMAXINK);
    const std::string source =
        file("ids.qfr", "[Quillforge_Profile]\n[Ids]\nIDString=\"20-1-2-0-" +
                            std::to_string(max_ink) + "\"\nNumdata=1\nData0=\"x\"\n");
    // Clearing the log ensures that the messages checked below come from this call and not from
    // creating the paper.
    env_->clear_log();
    ASSERT_EQ(0, store->profile_set_datafile(source.c_str()));
    EXPECT_TRUE(logged("quality mismatch"));
    EXPECT_TRUE(logged("calling write_profile(TRUE)"));
    EXPECT_FALSE(logged("cartridge mismatch"));
    const std::string list = settings_dump(profiles("profiles.lst"));
    EXPECT_NE(section(list, "Profile1000").find(" Quality=1 "), std::string::npos) << list;
    // The rewrite must reuse number 1000; an entry 1001 would mean that a second profile had been
    // made.
    EXPECT_EQ(list.find("[Profile1001]"), std::string::npos) << list;
    const std::string data = settings_dump(profiles("Ids_1000.qfr"));
    // Quality 1 on glossy paper prints with the density curves.
    EXPECT_NE(data.find("Quality=1 Channels=k,c,m,y,c2,m2 Linmode=Density"), std::string::npos)
        << data;
    // The data must be attached after the rewrite, or the newly written file would not contain
    // them.
    EXPECT_NE(section(data, "Color_Profile").find(" Numdata=1 Data0=x"), std::string::npos) << data;
}

} // namespace
} // namespace qf_test
