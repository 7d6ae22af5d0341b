// Tests of the named pipes and device files of the system layer: own FIFOs, non-blocking and
// blocking opens, "nothing yet" against "end of data", waits, standard error and deletion.
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/test_env.h"
#include "system/os_pipe.h"

namespace {

using os_pipes = qf_test::env_test;

// Carries the argument and the results of open_and_read between two threads. The reader is only
// borrowed, and the starting thread may look at the results after waitforthread.
struct blocking_open {
    os_pipe *reader;
    int result;
    char data[16];
    int count;
};

// Takes the reading side on a second thread: the open blocks until a writer comes, and the read
// follows only if it succeeded.
void *open_and_read(void *arg)
{
    blocking_open *b = static_cast<blocking_open *>(arg);
    b->result = g_os->create_temp_pipe(b->reader);
    if (b->result == 0)
        b->count = g_os->pipe_read(b->reader, b->data, sizeof(b->data));
    return nullptr;
}

} // namespace

TEST_F(os_pipes, CreatePipeMakesAnOwnFifoDeletedOnClose)
{
    // create_pipe makes the FIFO and its record but does not open it; that is left to
    // create_temp_pipe, so the descriptor is still -1.
    os_pipe *p = g_os->create_pipe('r', 0);
    ASSERT_NE(p, nullptr);
    std::string path = p->path;
    std::string prefix = env_->path("temp") + "/qf" + std::to_string((int)getpid()) + "_";
    EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
    struct stat st;
    // lstat does not follow links, so a link to some FIFO would not pass for one.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(p->delete_on_close, 1);
    EXPECT_EQ(p->descriptor, -1);
    g_os->pipe_close(p);
    EXPECT_FALSE(qf_test::exists(path));
}

TEST_F(os_pipes, CreatePipeSkipsAPlantedName)
{
    char next[QF_PATH_MAX];
    g_os->make_temp_pipe_name(next);
    std::string taken = next;
    // The counter of the next name is one more: plant a link there.
    size_t us = taken.rfind('_');
    int n = std::atoi(taken.c_str() + us + 1) + 1;
    std::string planted = taken.substr(0, us + 1) + std::to_string(n) + ".tmp";
    std::string victim = env_->path("victim");
    ASSERT_TRUE(qf_test::write_file(victim, "keep"));
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    os_pipe *p = g_os->create_pipe('w', 0);
    ASSERT_NE(p, nullptr);
    // The taken name must be passed over, neither followed nor replaced.
    EXPECT_NE(std::string(p->path), planted);
    g_os->pipe_close(p);
    EXPECT_TRUE(qf_test::exists(planted)); // not ours: not deleted
    EXPECT_EQ(qf_test::read_file(victim), "keep");
}

TEST_F(os_pipes, NonBlockingReadTellsNothingYetFromEnd)
{
    os_pipe *r = g_os->create_pipe('r', 0);
    ASSERT_NE(r, nullptr);
    // The reader opens first, because a non-blocking open for writing fails while nobody reads.
    ASSERT_EQ(g_os->create_temp_pipe(r), 0);
    os_pipe *w = g_os->new_pipe(r->path, 'w', 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->delete_on_close, 0);
    ASSERT_EQ(g_os->create_temp_pipe(w), 0);

    char buf[16];
    // The writer is connected but has sent nothing: a read gives 0, and a wait that runs out gives
    // -2.
    EXPECT_EQ(g_os->pipe_read(r, buf, sizeof(buf)), 0);
    EXPECT_EQ(g_os->pipe_wait(r, 20), -2);
    EXPECT_EQ(g_os->pipe_write(w, "abc", 3), 3);
    EXPECT_EQ(g_os->pipe_wait(r, 900), 0);
    EXPECT_EQ(g_os->pipe_read(r, buf, sizeof(buf)), 3);
    EXPECT_EQ(std::memcmp(buf, "abc", 3), 0);
    g_os->pipe_sync(w);

    // A full pipe: a non-blocking write gives 0.
    char block[4096];
    std::memset(block, 'z', sizeof(block));
    int last = 1;
    // Blocks go in until the pipe takes no more; the bound of 100000 keeps the test from running
    // forever if that never shows.
    for (int i = 0; i < 100000 && last > 0; i++)
        last = g_os->pipe_write(w, block, sizeof(block));
    EXPECT_EQ(last, 0);

    // Copied because the path is still needed after r is closed.
    std::string path = r->path;
    g_os->pipe_close(w); // a record made by new_pipe leaves the file
    EXPECT_TRUE(qf_test::exists(path));
    // End of data shows only once the buffered blocks are read, even though the writer has gone.
    while (g_os->pipe_read(r, block, sizeof(block)) > 0) {
    }
    EXPECT_EQ(g_os->pipe_read(r, buf, sizeof(buf)), -1); // the writer closed: end of data
    g_os->pipe_close(r);
    EXPECT_FALSE(qf_test::exists(path));
}

TEST_F(os_pipes, OpenFailuresAreLogged)
{
    os_pipe *w = g_os->create_pipe('w', 0);
    ASSERT_NE(w, nullptr);
    env_->clear_log();
    // Non-blocking open for writing without a reader fails.
    EXPECT_EQ(g_os->create_temp_pipe(w), -5);
    EXPECT_EQ(env_->log(), "os::create_temp_pipe: open failed\n");
    // After the failed open the record stays usable for calls: reading and writing give -1,
    // waiting -25.
    EXPECT_EQ(g_os->pipe_read(w, nullptr, 0), -1);
    EXPECT_EQ(g_os->pipe_write(w, "x", 1), -1);
    EXPECT_EQ(g_os->pipe_wait(w, 10), -25);
    g_os->pipe_close(w);

    env_->clear_log();
    // In a directory that does not exist mkfifo must fail, and the caller gets null instead of a
    // record.
    g_os->set_temp_dir_in_use(env_->path("missing").c_str());
    EXPECT_EQ(g_os->create_pipe('r', 1), nullptr);
    EXPECT_EQ(env_->log(), "os::create_pipe: mkfifo failed\n");
    g_os->pipe_close(nullptr);
}

TEST_F(os_pipes, BlockingOpensWaitForThePeer)
{
    os_pipe *r = g_os->create_pipe('r', 1);
    ASSERT_NE(r, nullptr);
    blocking_open b;
    b.reader = r;
    // Preset to failure, so a thread that never got as far cannot look successful.
    b.result = -1;
    b.count = -1;
    // Each blocking open waits for the other end, so doing both on one thread would hang.
    uint64_t t = g_os->createthread(open_and_read, &b);
    ASSERT_NE(t, 0u);
    os_pipe *w = g_os->new_pipe(r->path, 'w', 1);
    ASSERT_EQ(g_os->create_temp_pipe(w), 0); // returns once the reader opened
    EXPECT_EQ(g_os->pipe_write(w, "hello", 5), 5);
    // b lives on this stack and is filled by the thread, so the wait must come before the checks
    // and the return.
    g_os->waitforthread(t);
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.count, 5);
    EXPECT_EQ(std::memcmp(b.data, "hello", 5), 0);
    g_os->pipe_close(w);
    g_os->pipe_close(r);
}

TEST_F(os_pipes, StandardErrorRecordLeavesDescriptor2Open)
{
    os_pipe *e = g_os->new_pipe("/dev/fd/2", 'w', 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->is_stderr, 1);
    // The status flags belong to the open file description, which other descriptors and processes
    // may share; a change would reach them too.
    int flags_before = fcntl(2, F_GETFL);
    ASSERT_EQ(g_os->create_temp_pipe(e), 0);
    EXPECT_EQ(fcntl(2, F_GETFL), flags_before); // not switched to non-blocking
    EXPECT_EQ(g_os->pipe_write(e, "", 0), -1);
    g_os->pipe_close(e);
    // F_GETFD fails on a closed descriptor, so this shows that pipe_close left standard error
    // open.
    EXPECT_NE(fcntl(2, F_GETFD), -1);
}
