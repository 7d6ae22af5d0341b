// Tests of adding user colour spaces to the profile list.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "prefs/prefs_fixture.h"
#include "prefs/settings_dump.h"

namespace qf_test {
namespace {

class colour_space_add_test : public prefs_test {
protected:
    std::string profiles(const std::string &name)
    {
        char dir[260];
        g_os->get_profiles_dir(dir);
        return std::string(dir) + "/" + name;
    }
};

// Each added profile gets the next free number, a name with its kind in the list and a copy in the
// profile directory.
TEST_F(colour_space_add_test, ListsTheProfileAndCopiesItUnchanged)
{
    ASSERT_EQ(0, open_store(1, 0, 1));
    ASSERT_EQ(0, store->select_config(0));
    const std::string source = env_->path("source.icc");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    ASSERT_TRUE(cmsSaveProfileToFile(srgb, source.c_str()));
    cmsCloseProfile(srgb);
    // The list already holds number 1003, so the next profile must become 1004.
    ASSERT_TRUE(write_file(profiles("profiles.lst"), "[Quillforge_Profile_List]\n[Profile1003]\n"));

    ASSERT_EQ(0, store->add_colorspace(source.c_str(), "My / RGB:1"));
    const std::string list = settings_dump(profiles("profiles.lst"));
    EXPECT_NE(list.find("[RGB1004] Name=My / RGB:1 ICCfilename=" + source), std::string::npos)
        << list;
    // The file name is built from the given name, with blank, slash and colon each turned into an
    // underscore: "My / RGB:1" becomes My___RGB_1, followed by the kind and number.
    EXPECT_NE(list.find("File=My___RGB_1_RGB1004\n"), std::string::npos) << list;
    // cmp exits with 0 only if both files are equal byte for byte.
    EXPECT_EQ(std::system(("cmp -s '" + source + "' '" + profiles("My___RGB_1_RGB1004.qfd") +
                           "'").c_str()),
              0);

    const char *cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    // This part runs only where the Ghostscript profile is installed. The kind in the name changes
    // to CMYK while the numbering goes on to 1005.
    if (access(cmyk, R_OK) == 0) {
        ASSERT_EQ(0, store->add_colorspace(cmyk, "press"));
        EXPECT_NE(settings_dump(profiles("profiles.lst")).find("File=press_CMYK1005\n"),
                  std::string::npos);
        EXPECT_TRUE(exists(profiles("press_CMYK1005.qfd")));
    }

    // Not an ICC profile: refused, the list unchanged.
    const std::string before = settings_dump(profiles("profiles.lst"));
    ASSERT_TRUE(write_file(env_->path("text.icc"), "not a profile\n"));
    EXPECT_NE(0, store->add_colorspace(env_->path("text.icc").c_str(), "x"));
    EXPECT_EQ(before, settings_dump(profiles("profiles.lst")));
}

} // namespace
} // namespace qf_test
