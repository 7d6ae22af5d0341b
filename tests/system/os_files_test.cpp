// Tests of the directory and file services of the system layer: directory checks and
// creation, subdirectory walks, the temporary-directory scan, file copies and flag files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/test_env.h"

namespace {

using os_files = qf_test::env_test;

// lstat looks at the name itself, so a link reports its own bits and not those of its target. The
// mask 07777 drops the file type and keeps the permission, set-id and sticky bits; the result lies
// in 0 to 4095, so the -1 of a failed lstat cannot be taken for a mode.
int mode_of(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
}

// A link to a directory counts as no directory here, because lstat does not follow it; a missing
// path gives false too.
bool is_dir(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Callback for scan_subdirs: data is the vector handed over as the last argument of the walk. The
// name is copied into a string of its own, and the 0 lets the walk go on.
int collect_name(void *data, const char *name)
{
    static_cast<std::vector<std::string> *>(data)->push_back(name);
    return 0;
}

// Records the name before asking for the stop, so a walk that obeys the nonzero result leaves
// exactly one entry in the vector.
int stop_at_first(void *data, const char *name)
{
    static_cast<std::vector<std::string> *>(data)->push_back(name);
    return -1;
}

// A file of n bytes with varying contents.
std::string pattern(size_t n)
{
    std::string s(n, '\0');
    // i * 7 alone repeats every 256 bytes, which would make all 4096-byte blocks equal. Adding i /
    // 4096 shifts each block by one: byte 0 is 0, byte 4096 is (28672 + 1) & 0xFF = 1. A block
    // copied twice or in the wrong order therefore shows up in the comparison.
    for (size_t i = 0; i < n; i++)
        s[i] = (char)((i * 7 + i / 4096) & 0xFF);
    return s;
}

} // namespace

TEST_F(os_files, CheckDirTellsMissingFromOtherFailures)
{
    std::string file = env_->path("plain");
    ASSERT_TRUE(qf_test::write_file(file, "x"));
    EXPECT_EQ(g_os->check_dir(env_->root().c_str()), 0);
    EXPECT_EQ(g_os->check_dir(env_->path("missing").c_str()), -5);
    EXPECT_EQ(g_os->check_dir(file.c_str()), -999);
}

// The cases share one root and run in order: the third finds a/b already made by the first and has
// only g to add.
TEST_F(os_files, MakeDirsCreatesEveryMissingPart)
{
    struct {
        const char *rel;     // path under the root
        const char *deepest; // directory that must exist afterwards
    } cases[] = {
        {"a/b/c", "a/b/c"},
        {"d/e/f/", "d/e/f"},
        {"a/b/g", "a/b/g"}, // existing parts are kept
    };
    for (const auto &c : cases) {
        std::string p = env_->path(c.rel);
        EXPECT_EQ(g_os->make_dirs(p.c_str()), 0) << c.rel;
        EXPECT_TRUE(is_dir(env_->path(c.deepest))) << c.rel;
    }
    // The mask can only be read by setting it, so it is set to 0 and put back at once. The
    // expected mode follows whatever mask the test runs under: 022 gives 0755, 077 gives 0700.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(mode_of(env_->path("a/b/c")), (int)(0755 & ~mask));
}

TEST_F(os_files, MakeDirsFailures)
{
    // A path of 258 characters without a final "/" is refused before anything is created.
    std::string base = env_->path("long");
    // The extra 1 is the "/" between base and the run of x, so the sum is 258. base has to stay
    // shorter than that, or the unsigned subtraction wraps around.
    std::string p = base + "/" + std::string(258 - base.size() - 1, 'x');
    ASSERT_EQ(p.size(), 258u);
    EXPECT_EQ(g_os->make_dirs(p.c_str()), -999);
    // Looks at the parent and not at the whole path: a refusal that came after the first mkdir
    // would leave base behind.
    EXPECT_FALSE(qf_test::exists(base));
    // 257 characters fit.
    EXPECT_EQ(g_os->make_dirs(p.substr(0, 257).c_str()), 0);

    // A plain file in the way exists but cannot be opened: passed over, 0.
    ASSERT_TRUE(qf_test::write_file(env_->path("blocker"), "x"));
    EXPECT_EQ(g_os->make_dirs(env_->path("blocker/sub").c_str()), 0);

    // A part that cannot be created: below a link that points nowhere.
    ASSERT_EQ(symlink(env_->path("nowhere/x").c_str(), env_->path("dangling").c_str()), 0);
    // Opening the link fails with ENOENT because its target is missing, while mkdir on the same
    // name fails with EEXIST because the link itself takes up the name. Neither way leads to a
    // directory in which sub could be made.
    EXPECT_EQ(g_os->make_dirs(env_->path("dangling/sub").c_str()), 1);
}

TEST_F(os_files, ScanSubdirsSkipsDotNamesAndFilesAndStopsOnRequest)
{
    std::string d = env_->path("scan");
    ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
    for (const char *sub : {"one", "two", ".hidden"})
        ASSERT_EQ(mkdir((d + "/" + sub).c_str(), 0700), 0);
    ASSERT_TRUE(qf_test::write_file(d + "/file", "x"));

    std::vector<std::string> names;
    EXPECT_EQ(g_os->scan_subdirs(d.c_str(), collect_name, &names), 0);
    // The order in which a directory yields its entries is not defined, so the names are sorted
    // before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));

    names.clear();
    // A stop asked for by the callback is no error to the caller: the walk still returns 0. Which
    // name came first is left open, hence only the number is checked.
    EXPECT_EQ(g_os->scan_subdirs(d.c_str(), stop_at_first, &names), 0);
    EXPECT_EQ(names.size(), 1u);

    names.clear();
    // A directory that cannot be opened gives 0 and no callback, the same as an empty one; a
    // caller that must tell them apart needs check_dir.
    EXPECT_EQ(g_os->scan_subdirs(env_->path("missing").c_str(), collect_name, &names), 0);
    EXPECT_TRUE(names.empty());
}

// Both modes run on the same source, and the copy has to come first because mode 1 empties the
// source of its plain files.
TEST_F(os_files, ScanTempDirModes)
{
    std::string src = env_->path("src");
    std::string dst = env_->path("dst");
    ASSERT_EQ(mkdir(src.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dst.c_str(), 0700), 0);
    ASSERT_TRUE(qf_test::write_file(src + "/a.cfg", "alpha"));
    // 10000 bytes are two full blocks of 4096 and a rest of 1808, so the copy is checked beyond a
    // single block.
    ASSERT_TRUE(qf_test::write_file(src + "/b.cfg", pattern(10000)));
    ASSERT_TRUE(qf_test::write_file(src + "/.dot", "dot"));
    ASSERT_TRUE(qf_test::write_file(src + "/quillforge.ctf", "ctf"));
    ASSERT_EQ(mkdir((src + "/subdir").c_str(), 0700), 0);

    // Mode 0 copies the plain files only.
    EXPECT_EQ(g_os->scantempdir(src.c_str(), dst.c_str(), 0), 0);
    EXPECT_EQ(qf_test::read_file(dst + "/a.cfg"), "alpha");
    EXPECT_EQ(qf_test::read_file(dst + "/b.cfg"), pattern(10000));
    EXPECT_FALSE(qf_test::exists(dst + "/.dot"));
    EXPECT_FALSE(qf_test::exists(dst + "/quillforge.ctf"));
    EXPECT_FALSE(qf_test::exists(dst + "/subdir"));

    // Mode 1 deletes, leaving dot names and quillforge.ctf.
    EXPECT_EQ(g_os->scantempdir(src.c_str(), dst.c_str(), 1), 0);
    EXPECT_FALSE(qf_test::exists(src + "/a.cfg"));
    EXPECT_FALSE(qf_test::exists(src + "/b.cfg"));
    EXPECT_TRUE(qf_test::exists(src + "/.dot"));
    EXPECT_TRUE(qf_test::exists(src + "/quillforge.ctf"));

    // A source that cannot be opened: 1 and the log line with the path.
    env_->clear_log();
    EXPECT_EQ(g_os->scantempdir(env_->path("nope").c_str(), dst.c_str(), 0), 1);
    EXPECT_EQ(env_->log(),
              "os::scantempdir: could not open source dir " + env_->path("nope") + "\n");
}

TEST_F(os_files, ScanTempDirCopyReportsAFileItCouldNotCopy)
{
    // A link planted at one destination name: that file is not copied, the others are, and
    // the copy is not reported as whole.
    std::string src = env_->path("src");
    std::string dst = env_->path("dst");
    ASSERT_EQ(mkdir(src.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dst.c_str(), 0700), 0);
    ASSERT_TRUE(qf_test::write_file(src + "/a.cfg", "alpha"));
    ASSERT_TRUE(qf_test::write_file(src + "/b.cfg", "beta"));
    ASSERT_TRUE(qf_test::write_file(env_->path("victim"), "keep"));
    // The link stands where the copy of a.cfg would go. If it were followed, victim would read
    // "alpha" afterwards.
    ASSERT_EQ(symlink(env_->path("victim").c_str(), (dst + "/a.cfg").c_str()), 0);

    // The failure of one file is kept until the end of the scan: b.cfg must arrive whether the
    // directory yields it before or after a.cfg.
    EXPECT_EQ(g_os->scantempdir(src.c_str(), dst.c_str(), 0), -5);
    EXPECT_EQ(qf_test::read_file(env_->path("victim")), "keep");
    EXPECT_EQ(qf_test::read_file(dst + "/b.cfg"), "beta");
    EXPECT_EQ(g_support->live_blocks(), 0);
}

TEST_F(os_files, InkInfoFilesGoIntoEachRealSubdirectory)
{
    std::string base = env_->path("var/quillforge");
    // mkdir makes one level only, so this relies on the environment having created var.
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((base + "/alice").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((base + "/bob").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((base + "/.cache").c_str(), 0700), 0);
    std::string outside = env_->path("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    // The target is a real directory, so a walk that followed the link could write there; that is
    // why the check below looks in outside.
    ASSERT_EQ(symlink(outside.c_str(), (base + "/linked").c_str()), 0);

    EXPECT_EQ(g_os->create_ink_info_files("inkset"), 0);
    const std::string text = "[Quillforge_Ink_Info]\n[Average]\n";
    EXPECT_EQ(qf_test::read_file(base + "/alice/inkset.ink"), text);
    EXPECT_EQ(qf_test::read_file(base + "/bob/inkset.ink"), text);
    EXPECT_FALSE(qf_test::exists(base + "/.cache/inkset.ink"));
    EXPECT_FALSE(qf_test::exists(outside + "/inkset.ink"));

    // A name that would leave the directory is refused and logged.
    env_->clear_log();
    // Seen from base/alice, "../x" would end up as base/x.ink, the path checked next.
    EXPECT_EQ(g_os->create_ink_info_files("../x"), 1);
    EXPECT_FALSE(qf_test::exists(base + "/x.ink"));
    EXPECT_NE(env_->log().find("refused name ../x"), std::string::npos);
}

// The sizes surround one block of 4096 bytes: empty, one byte short, exact and one byte over;
// 100000 is 24 blocks and 1696 bytes. From the second round on dst.bin already exists, so
// replacing an existing plain file is covered as well.
TEST_F(os_files, CopyFileCopiesExactly)
{
    for (size_t n : {(size_t)0, (size_t)1, (size_t)4095, (size_t)4096, (size_t)4097,
                     (size_t)100000}) {
        std::string src = env_->path("src.bin");
        std::string dst = env_->path("dst.bin");
        ASSERT_TRUE(qf_test::write_file(src, pattern(n)));
        EXPECT_EQ(g_os->copyfile(src.c_str(), dst.c_str()), 0) << n;
        EXPECT_EQ(qf_test::read_file(dst), pattern(n)) << n;
    }
    EXPECT_EQ(g_support->live_blocks(), 0);
}

TEST_F(os_files, CopyFileOpenFailures)
{
    std::string dst = env_->path("dst");
    env_->clear_log();
    EXPECT_EQ(g_os->copyfile(env_->path("missing").c_str(), dst.c_str()), -5);
    EXPECT_EQ(env_->log(), "os::copyfile: could not open source file " + env_->path("missing") + "\n");
    // A missing source must be noticed before the destination is created, or an empty file would
    // stay behind.
    EXPECT_FALSE(qf_test::exists(dst));

    std::string src = env_->path("src");
    ASSERT_TRUE(qf_test::write_file(src, "data"));
    env_->clear_log();
    EXPECT_EQ(g_os->copyfile(src.c_str(), env_->path("nodir/dst").c_str()), -5);
    EXPECT_EQ(env_->log(), "os::copyfile: could not open dest file " + env_->path("nodir/dst") + "\n");

    // A link planted at the destination is not followed.
    std::string victim = env_->path("victim");
    ASSERT_TRUE(qf_test::write_file(victim, "keep"));
    // This works only because the failed copies above left nothing at dst; symlink fails if the
    // name exists.
    ASSERT_EQ(symlink(victim.c_str(), dst.c_str()), 0);
    EXPECT_EQ(g_os->copyfile(src.c_str(), dst.c_str()), -5);
    EXPECT_EQ(qf_test::read_file(victim), "keep");
    EXPECT_EQ(g_support->live_blocks(), 0);
}

// /dev/full can be opened, but writing to it fails with ENOSPC. That separates -9, a failed write,
// from -5, a failed open.
TEST_F(os_files, CopyFileReportsAFullDevice)
{
    std::string src = env_->path("src");
    ASSERT_TRUE(qf_test::write_file(src, pattern(20000)));
    env_->clear_log();
    EXPECT_EQ(g_os->copyfile(src.c_str(), "/dev/full"), -9);
    EXPECT_EQ(env_->log(), "os::copyfile: write failed /dev/full\n");
    // The device itself is left alone.
    struct stat st;
    // A copy that removes its partial destination after an error must not do so here: run as root,
    // it would delete the device node.
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(g_support->live_blocks(), 0);
}

TEST_F(os_files, CopyFileReadErrorLeavesNoPartialFile)
{
    // Reading a directory fails with EISDIR after it opened.
    std::string dst = env_->path("dst");
    // Relies on the environment having a directory named share. The result -10 marks a failed
    // read, apart from -5 and -9.
    EXPECT_EQ(g_os->copyfile(env_->path("share").c_str(), dst.c_str()), -10);
    EXPECT_FALSE(qf_test::exists(dst));
}

TEST_F(os_files, CopyFileFromStandardInputLeavesItOpen)
{
    // Run in a child whose standard input is a pipe fed by this test.
    std::string dst = env_->path("from_stdin");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so it runs neither the fixture's teardown nor the rest of
    // the tests on the parent's files.
    if (pid == 0) {
        dup2(fds[0], 0);
        close(fds[0]);
        // While the child held a write end itself, its read would not reach end of file and the
        // copy would wait for good.
        close(fds[1]);
        int r = g_os->copyfile("-", dst.c_str());
        // Standard input is still open: its descriptor is valid.
        _exit(r == 0 && fcntl(0, F_GETFD) != -1 ? 0 : 1);
    }
    close(fds[0]);
    std::string data = pattern(9000);
    // 9000 bytes fit into a Linux pipe of default size, so this write does not depend on how fast
    // the child reads.
    ASSERT_EQ(write(fds[1], data.data(), data.size()), (ssize_t)data.size());
    // Closing the last write end gives the child its end of file. It has to happen before waitpid,
    // or parent and child would wait for each other.
    close(fds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(qf_test::read_file(dst), data);
}

TEST_F(os_files, DeleteRemoveAndModes)
{
    std::string f = env_->path("f");
    std::string d = env_->path("emptydir");
    ASSERT_TRUE(qf_test::write_file(f, "x"));
    ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
    EXPECT_EQ(g_os->set_file_mode(f.c_str(), 0640), 0);
    EXPECT_EQ(mode_of(f), 0640);
    EXPECT_EQ(g_os->make_world_writable(f.c_str()), 0);
    // Exactly 0666 whatever the umask, since chmod, unlike the creation of a file, does not apply
    // it.
    EXPECT_EQ(mode_of(f), 0666);
    // delete_file refuses a directory and reports 1, as it does for a file already gone;
    // remove_file below takes the same empty directory.
    EXPECT_EQ(g_os->delete_file(d.c_str()), 1);
    EXPECT_EQ(g_os->delete_file(f.c_str()), 0);
    EXPECT_EQ(g_os->delete_file(f.c_str()), 1);
    EXPECT_EQ(g_os->remove_file(d.c_str()), 0);
    EXPECT_FALSE(qf_test::exists(d));
    EXPECT_EQ(g_os->set_file_mode(f.c_str(), 0600), 0); // missing file: still 0
}

// Only "." and ".." are special as whole names, so "..." and "a.b" pass. Any "/" is refused, also
// where the path would stay inside. The second argument is the prefix of the log line, and an
// accepted name logs nothing.
TEST_F(os_files, NameComponentsThatLeaveTheDirectoryAreRefused)
{
    struct {
        const char *name;
        int result;
    } cases[] = {
        {"alice", 0}, {"queue-1", 0}, {"a.b", 0}, {"...", 0}, {"", -5},
        {".", -5},    {"..", -5},     {"a/b", -5}, {"/", -5}, {"../etc", -5},
    };
    for (const auto &c : cases) {
        env_->clear_log();
        EXPECT_EQ(g_os->check_name_component(c.name, "test"), c.result) << c.name;
        if (c.result)
            EXPECT_EQ(env_->log(), std::string("test: refused name ") + c.name + "\n");
        else
            EXPECT_EQ(env_->log(), "");
    }
    EXPECT_EQ(g_os->check_name_component(nullptr, "test"), -5);
}

// The path is var/quillforge/first/middle/last, with the arguments given as first, last, middle.
// The result tells whether the file was there before the call: creating it from the text still
// gives 0, and the next call finds it, logs its first line and, with the fourth argument 1,
// deletes it.
TEST_F(os_files, FlagFileCreatedFoundAndDeleted)
{
    std::string dir = env_->path("var/quillforge/alice/prv");
    ASSERT_EQ(g_os->make_dirs(dir.c_str()), 0);
    std::string flag = dir + "/queue1";

    EXPECT_EQ(g_os->check_flag_file("alice", "queue1", "prv", 0, nullptr), 0);
    EXPECT_FALSE(qf_test::exists(flag));

    env_->clear_log();
    EXPECT_EQ(g_os->check_flag_file("alice", "queue1", "prv", 0, "off"), 0);
    EXPECT_EQ(qf_test::read_file(flag), "off\n");
    EXPECT_EQ(env_->log(), "check_flag_file: opening " + flag + "\n");

    env_->clear_log();
    EXPECT_EQ(g_os->check_flag_file("alice", "queue1", "prv", 1, nullptr), 1);
    EXPECT_EQ(env_->log(),
              "check_flag_file: opening " + flag + "\ncheck_flag_file: contents off\n");
    EXPECT_FALSE(qf_test::exists(flag));
}

TEST_F(os_files, FlagFileKeepsWhenNotAskedToDelete)
{
    std::string dir = env_->path("var/quillforge/bob/prv");
    ASSERT_EQ(g_os->make_dirs(dir.c_str()), 0);
    // The "\r\n" checks that both end characters are cut from the logged line.
    ASSERT_TRUE(qf_test::write_file(dir + "/q%d", "first line\r\nsecond\n"));
    env_->clear_log();
    EXPECT_EQ(g_os->check_flag_file("bob", "q%d", "prv", 0, nullptr), 1);
    EXPECT_TRUE(qf_test::exists(dir + "/q%d"));
    // The "%d" of the name is written unchanged; only the first line is logged.
    EXPECT_EQ(env_->log(), "check_flag_file: opening " + dir + "/q%d\n" +
                               "check_flag_file: contents first line\n");
}

TEST_F(os_files, FlagFileRefusesNamesLeavingTheDirectory)
{
    // A secret outside the flag directory that a crafted user name would reach.
    std::string secret = env_->path("var/secret");
    ASSERT_TRUE(qf_test::write_file(secret, "password"));
    // The directory for user x exists, so a refusal in those cases comes from the name and not
    // from a missing path.
    ASSERT_EQ(g_os->make_dirs(env_->path("var/quillforge/x/prv").c_str()), 0);
    struct {
        const char *first, *last, *middle;
    } cases[] = {
        {"..", "secret", "."}, {"x", "../../secret", "prv"}, {"", "q", "prv"},
        {"x", "q", "../prv"},  {"x", "", "prv"},
    };
    for (const auto &c : cases) {
        env_->clear_log();
        // Deletion and a text to write are both requested, so a name that got through would show
        // as a removed or changed file. For the first case the path would be
        // var/quillforge/.././secret, which is var/secret.
        EXPECT_EQ(g_os->check_flag_file(c.first, c.last, c.middle, 1, "planted"), 0);
        std::string log = env_->log();
        EXPECT_NE(log.find("check_flag_file: refused name "), std::string::npos) << log;
        EXPECT_EQ(log.find("password"), std::string::npos);
        // No "opening" line means the names were checked before any file was touched.
        EXPECT_EQ(log.find("opening"), std::string::npos);
    }
    EXPECT_EQ(qf_test::read_file(secret), "password");
}

TEST_F(os_files, FlagFileIsNotReadOrCreatedThroughALink)
{
    std::string dir = env_->path("var/quillforge/eve/prv");
    ASSERT_EQ(g_os->make_dirs(dir.c_str()), 0);
    std::string secret = env_->path("secret");
    ASSERT_TRUE(qf_test::write_file(secret, "password\n"));
    ASSERT_EQ(symlink(secret.c_str(), (dir + "/q").c_str()), 0);
    env_->clear_log();
    // The link counts as no flag file, hence 0, although the name exists. Neither reading for the
    // log nor writing the text may reach the target.
    EXPECT_EQ(g_os->check_flag_file("eve", "q", "prv", 1, "text"), 0);
    EXPECT_EQ(env_->log().find("password"), std::string::npos);
    EXPECT_EQ(qf_test::read_file(secret), "password\n");
}
