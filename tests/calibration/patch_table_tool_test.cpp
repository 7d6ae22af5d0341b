// The patch tables' tool: the committed tables are what their rules make, a changed or
// missing table is reported, and making tables never overwrites one that exists.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/test_env.h"

namespace {

// Runs the tool with its arguments; its exit status and output.
int run_tool(const std::string &arguments, std::string *output)
{
    const std::string command = std::string("python3 '") + QF_TEST_DATA_DIR + "/tools/make_patch_tables.py' " +
                                arguments + " 2>&1";
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    char buffer[512];
    output->clear();
    while (std::fgets(buffer, sizeof(buffer), p))
        *output += buffer;
    return pclose(p);
}

class PatchTableToolTest : public qf_test::env_test {};

TEST_F(PatchTableToolTest, ChecksTheTablesAndNeverOverwritesThem)
{
    std::string out;
    EXPECT_EQ(run_tool(std::string("check '") + QF_TEST_DATA_DIR + "/patches'", &out), 0) << out;

    // A copy with two rows of one table exchanged, and one table missing.
    const std::string dir = env_->path("patches");
    ASSERT_EQ(run_tool("create '" + dir + "'", &out), 0) << out;
    EXPECT_EQ(run_tool("check '" + dir + "'", &out), 0) << out;
    const std::string g = dir + "/profile_G.txt";
    std::string text = qf_test::read_file(g);
    const size_t a = text.find("\n0 ");
    ASSERT_NE(a, std::string::npos);
    const size_t a_end = text.find('\n', a + 1);
    const size_t b_end = text.find('\n', a_end + 1);
    const std::string first = text.substr(a + 1, a_end - a - 1), second = text.substr(a_end + 1, b_end - a_end - 1);
    text.replace(a + 1, b_end - a - 1, second + "\n" + first);
    ASSERT_TRUE(qf_test::write_file(g, text));
    std::remove((dir + "/profile_C.txt").c_str());
    EXPECT_NE(run_tool("check '" + dir + "'", &out), 0);
    EXPECT_NE(out.find("profile_G.txt: differs from its rule"), std::string::npos) << out;
    EXPECT_NE(out.find("profile_C.txt: missing"), std::string::npos) << out;

    // Making tables fills in the missing one and leaves the changed one as it is.
    ASSERT_EQ(run_tool("create '" + dir + "'", &out), 0) << out;
    EXPECT_EQ(qf_test::read_file(g), text);
    EXPECT_EQ(qf_test::read_file(dir + "/profile_C.txt"), qf_test::read_file(std::string(QF_TEST_DATA_DIR) + "/patches/profile_C.txt"));
    EXPECT_NE(run_tool("check '" + dir + "'", &out), 0);
    EXPECT_EQ(out.find("profile_C.txt"), std::string::npos) << out;
}

} // namespace
