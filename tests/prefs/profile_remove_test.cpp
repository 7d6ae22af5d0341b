// Tests of removing profile list entries for one configuration and removing colour spaces.
#include <gtest/gtest.h>

#include <string>

#include "prefs/prefs_fixture.h"
#include "prefs/settings_dump.h"

namespace qf_test {
namespace {

// Writes a small profile list for each case, removes one id for configuration q1 and compares
// dumps of the file, so that both the return value and everything left in the list are checked.
// The store is opened once and shared by the cases, while the list is rewritten before each call.
class profile_remove_test : public prefs_test {
protected:
    std::string list_path()
    {
        char dir[260];
        g_os->get_profiles_dir(dir);
        return std::string(dir) + "/profiles.lst";
    }
};

TEST_F(profile_remove_test, RemovesTheConfigurationOrTheEntry)
{
    ASSERT_EQ(0, open_store(1, 0, 1));
    ASSERT_EQ(0, store->select_config(0));
    ASSERT_EQ(0, store->reload_papers());
    const std::string head = "[Quillforge_Profile_List]\n";
    // Lists as written and, where they change, as dumped afterwards.
    struct {
        const char *name;
        // A profile loses only the named configuration, and its whole section goes with the last
        // one. RGB and CMYK sections go at once, whatever the configuration. An unknown id or an
        // entry not tied to q1 still returns 0 and changes nothing.
        std::string list;
        int id;
        int result;
        std::string after; // empty: unchanged
    } cases[] = {
        {"last value", head + "[Profile1000]\nFile=\"a\"\nConfig=\"q1\"\n", 1000, 0, head},
        {"one of two", head + "[Profile1000]\nConfig=\"Q1\",\"q2\"\n", 1000, 0,
         head + "[Profile1000] Config=q2\n"},
        {"no Config", head + "[Profile1000]\nFile=\"a\"\n", 1000, 0, ""},
        {"other config", head + "[Profile1000]\nConfig=\"q2\"\n", 1000, 0, ""},
        {"colour space", head + "[RGB1001]\nFile=\"x\"\n[CMYK1002]\n", 1001, 0,
         head + "[CMYK1002]\n"},
        {"cmyk space", head + "[CMYK1002]\n", 1002, 0, head},
        {"not found", head + "[Profile1000]\n", 1005, 0, ""},
        {"no header", "[Other]\n[Profile1000]\nConfig=\"q1\"\n", 1000, 1, ""},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(write_file(list_path(), c.list));
        const std::string before = settings_dump(list_path());
        EXPECT_EQ(c.result, store->remove_profile(c.id, "q1")) << c.name;
        EXPECT_EQ(c.after.empty() ? before : c.after, settings_dump(list_path())) << c.name;
    }
    // A missing list gives 1, like a list without its header.
    std::remove(list_path().c_str());
    EXPECT_EQ(1, store->remove_profile(1000, "q1"));
}

} // namespace
} // namespace qf_test
