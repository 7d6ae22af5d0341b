// Tests of reading settings files: the inverted form and its checksum, damaged and short
// inverted files, empty, missing and absurdly large files, and the name of the text buffer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

#include "common/test_env.h"
#include "settings/inifile.h"
#include "settings/settings_test_util.h"

namespace {

using qf_test::dump;
using qf_test::inverted_form;

class InifileReader : public qf_test::inifile_test {};

TEST_F(InifileReader, ChecksumFollowsItsDefinition)
{
    // The fixed numbers pin both the reference and the real function, so a mistake shared by the
    // two would still show.
    EXPECT_EQ(0x85898C01u, qf_test::reference_crc("abc"));
    EXPECT_EQ(0xEAEFF4F9u, qf_test::reference_crc("abcdefgh"));
    EXPECT_EQ(0x85898C01u, support::compute_crc("abc", 3));
    EXPECT_EQ(0xEAEFF4F9u, support::compute_crc("abcdefgh", 8));
}

TEST_F(InifileReader, InvertedFormIsRestored)
{
    // The text starts with a line end: 0x0A with all bits flipped is 0xF5, the marker of the
    // damaged files below. The packed value holds a line end and a zero byte, which must survive
    // too.
    std::string text = QF_BYTES("\n[S]\na=1,\"x y\"\nb=\x01\x02\x0A\x00\n");
    ASSERT_EQ(0, open_bytes(inverted_form(text)));
    EXPECT_EQ("[S]\na=(1)\"x y\"\nb=(10)(0)\n", dump(file_));
    // The length is that of the restored text, without the checksum.
    EXPECT_EQ((int64_t)text.size(), file_.text_length);
}

TEST_F(InifileReader, DamagedInvertedFilesAreRefused)
{
    const std::string good = inverted_form("\n[S]\na=1\n");
    // Flipping a bit with ^ changes the byte whatever its value. The last three files have fewer
    // than four bytes after the marker, too few for a 32-bit checksum.
    struct {
        const char *label;
        std::string bytes;
    } cases[] = {
        {"one text byte altered", good.substr(0, 5) + (char)(good[5] ^ 0x10) + good.substr(6)},
        {"one checksum byte altered", good.substr(0, good.size() - 1) + (char)(good.back() ^ 1)},
        {"the last byte cut off", good.substr(0, good.size() - 1)},
        {"the marker and two bytes", QF_BYTES("\xF5\x01\x02")},
        {"the marker alone", QF_BYTES("\xF5")},
        {"the marker and three bytes", QF_BYTES("\xF5\x00\x00\x00")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        env_->clear_log();
        int blocks = g_support->live_blocks();
        // Result 1 tells a wrong checksum from the negative results for missing and oversized
        // files.
        EXPECT_EQ(1, open_bytes(c.bytes));
        EXPECT_NE(std::string::npos, env_->log().find("ERROR:\ninifile::open: wrong crc\n"));
        EXPECT_EQ(nullptr, file_.first_section);
        EXPECT_EQ(blocks, g_support->live_blocks()) << "the text buffer is released";
    }
}

TEST_F(InifileReader, EmptyFileHasNoSections)
{
    // An empty file counts as valid, although it has no first byte to compare with the marker.
    EXPECT_EQ(0, open_bytes(""));
    EXPECT_EQ(nullptr, file_.first_section);
    EXPECT_EQ(0, file_.text_length);
}

TEST_F(InifileReader, MissingFileIsSilent)
{
    // Drops earlier log text, so that the comparison with the empty text covers just these two
    // opens.
    env_->clear_log();
    EXPECT_EQ(-5, file_.open(env_->path("none.ini").c_str()));
    EXPECT_EQ(-5, file_.open(env_->root().c_str())) << "a directory is no settings file";
    EXPECT_EQ("", env_->log());
}

TEST_F(InifileReader, AbsurdSizeIsRefusedBeforeAllocating)
{
    std::string path = env_->path("huge.ini");
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // A sparse file just above the limit costs no disk space.
    ASSERT_EQ(0, ftruncate(fd, inifile::max_file_size + 1));
    close(fd);
    uint64_t before = 0;
    // Taken right before the open, so that a difference in the figures below can come from nothing
    // but the open.
    int blocks = g_support->live_blocks(&before);
    EXPECT_EQ(-4, file_.open(path.c_str()));
    EXPECT_NE(std::string::npos,
              env_->log().find("ERROR:\ninfile::open: could not alloc input buffer\n"));
    uint64_t after = 0;
    EXPECT_EQ(blocks, g_support->live_blocks(&after));
    EXPECT_EQ(before, after);
}

TEST_F(InifileReader, TextBufferIsNamedAfterTheEndOfThePath)
{
    std::string dir = env_->path("a-directory-with-a-rather-long-name");
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    std::string path = dir + "/settings-file-name.ini";
    ASSERT_TRUE(qf_test::write_file(path, "[S]\na=1\n"));
    ASSERT_EQ(0, file_.open(path.c_str()));
    env_->clear_log();
    g_support->print_memory_usage(1);
    std::string log = env_->log();
    // The buffer name holds the last 39 characters of the path, here
    // "rather-long-name/settings-file-name.ini", and not one more. The directory and file names
    // are long enough for both pieces to lie within them wherever the test directory is.
    std::string tail = path.substr(path.size() - 39);
    std::string longer = path.substr(path.size() - 40);
    EXPECT_NE(std::string::npos, log.find(tail)) << log;
    EXPECT_EQ(std::string::npos, log.find(longer)) << log;
}

} // namespace
