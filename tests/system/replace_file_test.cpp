// Tests of the temporary-file-and-rename writer: a failed write, close or rename leaves the
// old file whole and no temporary file behind; a large file is written out while it is made.
#include <csignal>
#include <algorithm>
#include <dirent.h>
#include <linux/magic.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/child_as_user.h"
#include "common/test_env.h"
#include "system/replace_file.h"

namespace {

int count_entries(const std::string &dir)
{
    int n = 0;
    DIR *d = opendir(dir.c_str());
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            n++;
    closedir(d);
    return n;
}

// The system call of a file's page cache figures (the same number on every architecture,
// from Linux 6.5 on), for C libraries that do not name it yet.
#ifndef SYS_cachestat
#define SYS_cachestat 451
#endif

// Pages of bytes 0 .. length - 1 of the open file fd that wait to be written out, or -1 where
// the system cannot tell (an older kernel, or a file system in memory that writes nothing
// out).
long dirty_pages(int fd, uint64_t length)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0 || fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC)
        return -1;
    struct { uint64_t off, len; } range = {0, length};
    struct { uint64_t cache, dirty, writeback, evicted, recently_evicted; } stat = {};
    if (syscall(SYS_cachestat, fd, &range, &stat, 0) != 0)
        return -1;
    return (long)stat.dirty;
}

// Bytes of a generator's sequence, so that a misplaced piece shows.
std::string pattern_bytes(size_t n)
{
    std::string data(n, 0);
    uint32_t r = 1;
    for (char &c : data) {
        r = r * 214013u + 2531011u;
        c = (char)(r >> 16);
    }
    return data;
}

// Writes data from byte at to byte end in pieces that end anywhere in a step.
void write_pieces(replace_file_class &w, const std::string &data, size_t at, size_t end)
{
    for (size_t piece = 1; at < end; at += piece, piece = piece * 7 % 1000003 + 1)
        ASSERT_EQ(w.write(data.data() + at, std::min(piece, end - at)), 0);
}

} // namespace

TEST(replace_file, CommitReplacesAndKeepsMode)
{
    std::string dir = qf_test::make_temp_dir("qfrf");
    std::string path = dir + "/f.cfg";
    qf_test::write_file(path, "old");
    chmod(path.c_str(), 0640);
    replace_file_class w;
    ASSERT_EQ(w.open(path.c_str()), 0);
    EXPECT_EQ(w.puts("new contents"), 0);
    EXPECT_EQ(w.commit(), 0);
    EXPECT_EQ(qf_test::read_file(path), "new contents");
    struct stat st;
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    replace_file_class secret;
    ASSERT_EQ(secret.open((dir + "/secret.cfg").c_str(), 0600), 0);
    EXPECT_EQ(secret.commit(), 0);
    stat((dir + "/secret.cfg").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(count_entries(dir), 2);
    qf_test::remove_tree(dir);
}

TEST(replace_file, FailedWriteLeavesOldFileWhole)
{
    std::string dir = qf_test::make_temp_dir("qfrf");
    std::string path = dir + "/f.cfg";
    qf_test::write_file(path, "old contents");
    // The child may only write files of 1000 bytes; the write of 5000 bytes fails.
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &lim);
        replace_file_class w;
        if (w.open(path.c_str()) != 0)
            _exit(2);
        std::string big(5000, 'x');
        w.write(big.data(), big.size());
        _exit(w.commit() == -9 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(qf_test::read_file(path), "old contents");
    EXPECT_EQ(count_entries(dir), 1);
    qf_test::remove_tree(dir);
}

TEST(replace_file, DiscardAndUncreatable)
{
    std::string dir = qf_test::make_temp_dir("qfrf");
    std::string path = dir + "/f.cfg";
    {
        replace_file_class w;
        ASSERT_EQ(w.open(path.c_str()), 0);
        w.puts("never");
    }
    EXPECT_FALSE(qf_test::exists(path));
    EXPECT_EQ(count_entries(dir), 0);
    replace_file_class w;
    EXPECT_EQ(w.open((dir + "/no/such/dir/f").c_str()), -5);
    EXPECT_EQ(w.commit(), -9);
    qf_test::remove_tree(dir);
}

// The new version keeps the owner, group and mode of the file it replaces, and a file reached
// through links (absolute, relative, chained) is replaced at its target with the links kept.
TEST(replace_file, KeepsOwnerAndReplacesLinkTarget)
{
    std::string dir = qf_test::make_temp_dir("qfrf");
    std::string target = dir + "/real.cfg";
    qf_test::write_file(target, "old");
    chmod(target.c_str(), 0604);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(target.c_str(), 4321, 4322), 0);
    }
    ASSERT_EQ(symlink(target.c_str(), (dir + "/abs.cfg").c_str()), 0);
    ASSERT_EQ(symlink("abs.cfg", (dir + "/rel.cfg").c_str()), 0);

    const char *links[] = {"/abs.cfg", "/rel.cfg"};
    for (const char *link : links) {
        std::string path = dir + link;
        replace_file_class w;
        ASSERT_EQ(w.open(path.c_str()), 0) << link;
        w.puts(link);
        ASSERT_EQ(w.commit(), 0) << link;
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0604u) << link;
        if (geteuid() == 0) {
            EXPECT_EQ(st.st_uid, 4321u) << link;
            EXPECT_EQ(st.st_gid, 4322u) << link;
        }
        EXPECT_EQ(qf_test::read_file(target), link);
    }
    EXPECT_EQ(count_entries(dir), 3);

    // A link loop is refused, nothing is created.
    ASSERT_EQ(symlink("loop2", (dir + "/loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", (dir + "/loop2").c_str()), 0);
    replace_file_class loop;
    EXPECT_EQ(loop.open((dir + "/loop1").c_str()), -5);
    EXPECT_EQ(count_entries(dir), 5);
    qf_test::remove_tree(dir);
}

// A file of several write-behind steps, written in pieces that end anywhere in a step, comes
// out whole; before the commit, the steps before the last were handed to the system.
TEST(replace_file, LargeFileIsWrittenOutWhileItIsMade)
{
    std::string dir = qf_test::make_temp_dir("qfrf");
    std::string path = dir + "/job.prn";
    const int64_t step = replace_file_class::write_behind_bytes;
    std::string data = pattern_bytes((size_t)(4 * step + 4321));
    replace_file_class w;
    ASSERT_EQ(w.open(path.c_str()), 0);
    write_pieces(w, data, 0, data.size());
    // Handing a step over does not wait for the system's own writer, which may hold a page
    // for a moment; without the hand-over all three steps would still wait.
    long dirty = dirty_pages(fileno(w.stream()), (uint64_t)(3 * step));
    if (dirty >= 0) {
        EXPECT_LT(dirty, (long)(step / sysconf(_SC_PAGESIZE)));
    }
    ASSERT_EQ(w.commit(), 0);
    EXPECT_TRUE(qf_test::read_file(path) == data);
    EXPECT_EQ(count_entries(dir), 1);
    qf_test::remove_tree(dir);
}

// A file longer than a flush step is made durable behind its writing by a thread of its own,
// which starts only then and is gone after the commit or a discard; the file comes out
// whole, and a discard leaves the old file as it was.
TEST(replace_file, LongFileIsFlushedBehindItsWriting)
{
    std::string dir = qf_test::make_temp_dir("qfrf");
    std::string path = dir + "/job.prn";
    const size_t flush = (size_t)replace_file_class::flush_behind_bytes;
    const size_t step = (size_t)replace_file_class::write_behind_bytes;
    std::string data = pattern_bytes(2 * flush + 777);
    const int before = qf_test::thread_count();
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "commit" : "discard");
        replace_file_class w;
        ASSERT_EQ(w.open(path.c_str()), 0);
        // up to the hand-over of the step that completes the first flush step
        write_pieces(w, data, 0, flush);
        EXPECT_FALSE(w.flushing_behind());
        EXPECT_EQ(qf_test::thread_count(), before);
        write_pieces(w, data, flush, flush + step / 8 + 1);
        EXPECT_TRUE(w.flushing_behind());
        EXPECT_EQ(qf_test::thread_count(), before + 1);
        write_pieces(w, data, flush + step / 8 + 1, data.size());
        if (keep) {
            ASSERT_EQ(w.commit(), 0);
        } else {
            w.discard();
        }
        EXPECT_FALSE(w.flushing_behind());
        EXPECT_EQ(qf_test::thread_count(), before);
        EXPECT_EQ(count_entries(dir), 1);
        EXPECT_TRUE(qf_test::read_file(path) == data);
    }
    qf_test::remove_tree(dir);
}
