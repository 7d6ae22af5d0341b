// Tests of the temporary names of the system layer and their exclusive creation: the name
// shape, the counter, modes 0600/0700, and names or links planted beforehand.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/test_env.h"

namespace {

class os_temp : public qf_test::env_test {
protected:
    // The name the counter gives for n in this process.
    std::string name_for(int n) const
    {
        return env_->path("temp") + "/qf" + std::to_string((int)getpid()) + "_" +
               std::to_string(n) + ".tmp";
    }
    // The counter of the next name, read by taking one.
    int next_counter()
    {
        char buf[QF_PATH_MAX];
        g_os->make_temp_name(buf);
        std::string s(buf);
        size_t us = s.rfind('_');
        return std::atoi(s.c_str() + us + 1) + 1;
    }
};

} // namespace

TEST_F(os_temp, ConsecutiveNamesCountUpAndCreateNothing)
{
    char a[QF_PATH_MAX], b[QF_PATH_MAX], c[QF_PATH_MAX];
    g_os->make_temp_name(a);
    g_os->make_temp_name(b);
    g_os->make_temp_pipe_name(c);
    std::string sa(a);
    size_t us = sa.rfind('_');
    int n = std::atoi(a + us + 1);
    EXPECT_EQ(sa, name_for(n));
    EXPECT_EQ(std::string(b), name_for(n + 1));
    EXPECT_EQ(std::string(c), name_for(n + 2));
    EXPECT_FALSE(qf_test::exists(a));
    EXPECT_FALSE(qf_test::exists(b));
}

TEST_F(os_temp, FileIsCreatedExclusivelyWithMode0600)
{
    char name[QF_PATH_MAX];
    int fd = -1;
    ASSERT_EQ(g_os->create_temp_file(name, nullptr, &fd), 0);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(write(fd, "x", 1), 1);
    close(fd);
    EXPECT_EQ(qf_test::read_file(name), "x");

    // With a suffix and no descriptor wanted: created and closed, the suffix behind ".tmp".
    char named[QF_PATH_MAX];
    ASSERT_EQ(g_os->create_temp_file(named, ".ps"), 0);
    std::string s(named);
    ASSERT_GT(s.size(), 7u);
    EXPECT_EQ(s.substr(s.size() - 7), ".tmp.ps");
    EXPECT_TRUE(qf_test::exists(named));
}

TEST_F(os_temp, PlantedNamesAndLinksAreSkipped)
{
    // The next two names are taken beforehand: a symlink to a victim file and a plain file.
    int n = next_counter();
    std::string victim = env_->path("victim");
    ASSERT_TRUE(qf_test::write_file(victim, "keep"));
    ASSERT_EQ(symlink(victim.c_str(), name_for(n).c_str()), 0);
    ASSERT_TRUE(qf_test::write_file(name_for(n + 1), "planted"));

    char name[QF_PATH_MAX];
    int fd = -1;
    ASSERT_EQ(g_os->create_temp_file(name, nullptr, &fd), 0);
    EXPECT_EQ(std::string(name), name_for(n + 2));
    ASSERT_EQ(write(fd, "new", 3), 3);
    close(fd);
    EXPECT_EQ(qf_test::read_file(victim), "keep");
    EXPECT_EQ(qf_test::read_file(name_for(n + 1)), "planted");
    struct stat st;
    ASSERT_EQ(lstat(name_for(n).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(os_temp, DirectoryIsCreatedWithMode0700AndSkipsPlantedLink)
{
    int n = next_counter();
    std::string elsewhere = env_->path("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), name_for(n).c_str()), 0);

    char dir[QF_PATH_MAX];
    ASSERT_EQ(g_os->create_temp_dir(dir), 0);
    EXPECT_EQ(std::string(dir), name_for(n + 1));
    struct stat st;
    ASSERT_EQ(lstat(dir, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(os_temp, MissingTemporaryDirectoryFails)
{
    g_os->set_temp_dir_in_use(env_->path("no/such/dir").c_str());
    char name[QF_PATH_MAX];
    int fd = 123;
    EXPECT_EQ(g_os->create_temp_file(name, nullptr, &fd), -5);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(g_os->create_temp_dir(name), -5);
}

TEST_F(os_temp, NameThatDoesNotFitIsRefused)
{
    std::string longdir = env_->path("temp") + "/" + std::string(230, 'd');
    ASSERT_EQ(mkdir(longdir.c_str(), 0700), 0);
    g_os->set_temp_dir_in_use(longdir.c_str());
    char name[QF_PATH_MAX];
    EXPECT_EQ(g_os->create_temp_file(name, std::string(40, 's').c_str()), -5);
}
