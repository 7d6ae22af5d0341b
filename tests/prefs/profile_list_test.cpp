// Tests of the profile list: the shared id sequence, the installation state of a profile and
// the copies of profile files in the profiles directory.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdlib>
#include <string>

#include "common/test_env.h"
#include "prefs/profile_list.h"
#include "settings/ini_class.h"

namespace {

// Runs the profile list code against handwritten lists and checks the id, state, fresh list or
// copied file that comes back. profiles() builds its paths from the directory that g_os reports,
// which is where the calls that take no path look for profiles.lst. Files stay in place from one
// case to the next within a test, so a case that needs a missing list has to come first.
class profile_list_test : public qf_test::env_test {
protected:
    std::string profiles(const std::string &name)
    {
        char dir[260];
        g_os->get_profiles_dir(dir);
        return std::string(dir) + "/" + name;
    }
};

// The next id is one above the highest number in the Profile, RGB and CMYK sections together, and
// at least 1000. So 1003, 1007 and 1001 give 1008, while Profile12 alone gives 1000. Other2000 is
// of another kind and RGB1004x has a letter after its digits; neither counts, so 1003 leads to
// 1004.
TEST_F(profile_list_test, NextIdRunsOverAllKindsOfEntries)
{
    struct {
        const char *list;
        int id;
    } cases[] = {
        {"[Quillforge_Profile_List]\n", 1000},
        {"[Quillforge_Profile_List]\n[Profile1003]\n[RGB1007]\n[CMYK1001]\n", 1008},
        {"[Quillforge_Profile_List]\n[Profile12]\n", 1000},
        {"[Quillforge_Profile_List]\n[Profile1003]\n[Other2000]\n[RGB1004x]\n", 1004},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(qf_test::write_file(env_->path("list.lst"), c.list));
        ini_class list;
        ASSERT_EQ(list.open(env_->path("list.lst").c_str()), 0);
        EXPECT_EQ(profile_list::next_id(&list), c.id) << c.list;
    }
}

TEST_F(profile_list_test, OpenOrStartReplacesAMissingOrHeaderlessList)
{
    // The null entry writes no file, so it works only as the first one. In the second pass, id
    // 1000 instead of 1006 shows that Profile1005 was dropped.
    const char *lists[] = {nullptr, "[Other]\n[Profile1005]\n"};
    for (const char *text : lists) {
        if (text) {
            ASSERT_TRUE(qf_test::write_file(profiles("profiles.lst"), text));
        }
        ini_class list;
        env_->clear_log();
        ASSERT_EQ(profile_list::open_or_start(&list, "no list", "no header"), 0);
        EXPECT_NE(env_->log().find(text ? "no header" : "no list"), std::string::npos);
        EXPECT_STREQ(list.first_section(), "Quillforge_Profile_List");
        EXPECT_EQ(list.next_section(), nullptr);
        EXPECT_EQ(profile_list::next_id(&list), 1000);
    }
}

// File and Config values match regardless of case. An entry without Config, or with "_all_",
// counts as global, and stays so when a second entry for the same file names q1.
TEST_F(profile_list_test, InstallationState)
{
    struct {
        const char *list;
        const char *state;
    } cases[] = {
        {nullptr, "no-list"},
        {"[Other]\n", "faulty-list"},
        {"[Quillforge_Profile_List]\n[Profile1000]\nFile=\"Other\"\n", "not-installed"},
        {"[Quillforge_Profile_List]\n[Profile1000]\nFile=\"GLOSSY_1000\"\nConfig=\"q2\"\n",
         "installed-other"},
        {"[Quillforge_Profile_List]\n[Profile1000]\nFile=\"glossy_1000\"\nConfig=\"q2\",\"Q1\"\n",
         "installed-printer"},
        {"[Quillforge_Profile_List]\n[Profile1000]\nFile=\"Glossy_1000\"\nConfig=\"_all_\"\n"
         "[Profile1001]\nFile=\"Glossy_1000\"\nConfig=\"q1\"\n",
         "installed-global"},
        {"[Quillforge_Profile_List]\n[Profile1000]\nFile=\"Glossy_1000\"\n", "installed-global"},
    };
    for (const auto &c : cases) {
        if (c.list) {
            ASSERT_TRUE(qf_test::write_file(profiles("profiles.lst"), c.list));
        }
        char state[32];
        profile_list::installation_state("Glossy_1000", "q1", state);
        EXPECT_STREQ(state, c.state) << (c.list ? c.list : "none");
    }
}

TEST_F(profile_list_test, CopiesAreByteIdenticalAndStayInTheProfilesDirectory)
{
    const std::string source = env_->path("source.icc");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    ASSERT_TRUE(cmsSaveProfileToFile(srgb, source.c_str()));
    cmsCloseProfile(srgb);
    ASSERT_EQ(profile_list::profile_set_file(source.c_str(), "My_RGB1000"), 0);
    const std::string copy = profiles("My_RGB1000.qfd");
    EXPECT_EQ(std::system(("cmp -s '" + source + "' '" + copy + "'").c_str()), 0);
    cmsHPROFILE opened = cmsOpenProfileFromFile(copy.c_str(), "r");
    EXPECT_NE(opened, nullptr);
    if (opened)
        cmsCloseProfile(opened);

    // Names that could lead out of the directory, and the empty name, fail with -5, the same
    // result as a source file that does not exist.
    const char *refused[] = {"../evil", "a/b", "..", ""};
    for (const char *name : refused)
        EXPECT_EQ(profile_list::profile_set_file(source.c_str(), name), -5) << name;
    EXPECT_FALSE(qf_test::exists(profiles("../evil.qfd")));
    EXPECT_FALSE(qf_test::exists(profiles("a/b.qfd")));
    EXPECT_EQ(profile_list::profile_set_file(env_->path("none").c_str(), "Missing"), -5);
}

} // namespace
