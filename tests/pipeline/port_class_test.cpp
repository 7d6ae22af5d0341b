// Output port: the cache boundary, write-through, passes, close results, timed device reads
// and writes on a pseudo-terminal, and the USB device lookup through the device seam.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <cstdlib>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "common/test_env.h"
#include "pipeline/port_class.h"

namespace {

// Records what the port hands to its callback.
struct callback_log {
    // One entry per callback call, so the sizes show how the port split or joined the writes,
    // which the collected data alone would not.
    std::vector<uint32_t> sizes;
    std::vector<int> timeouts;
    std::string data;
    // While nonzero, this is what the callback returns, and nothing is recorded for that call.
    int fail = 0;
};

int record(const void *data, uint32_t length, void *user, int timeout_ms)
{
    auto *log = static_cast<callback_log *>(user);
    if (log->fail)
        return log->fail;
    log->sizes.push_back(length);
    log->timeouts.push_back(timeout_ms);
    log->data.append(static_cast<const char *>(data), length);
    return 0;
}

// A port made as the page loop makes it, in a 0xFF block.
struct port_holder {
    // The holder owns the port but not the streams or descriptors given to it; those are closed by
    // the test that opened them.
    port_class *port = new port_class();
    ~port_holder() { delete port; }
};

class PortTest : public qf_test::env_test {
protected:
    // Runs a test body in a fresh working directory (the port's own files go there).
    void SetUp() override
    {
        // The base class goes first because env_ supplies the path of the working directory.
        // TearDown undoes this in reverse, leaving the directory before the environment is torn
        // down.
        qf_test::env_test::SetUp();
        dir_ = env_->path("cwd");
        mkdir(dir_.c_str(), 0700);
        char buf[4096];
        old_ = getcwd(buf, sizeof(buf));
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(old_.c_str()), 0);
        qf_test::env_test::TearDown();
    }
    std::string dir_, old_;
};

// The expected sizes are those seen after the second write and before close. With 16384 + 1, the
// full cache leaves as one block and the single byte stays cached. With 100 + 20000, the cached
// 100 bytes must leave first, as their own block, or the output would be out of order.
TEST_F(PortTest, CacheKeepsUpTo16384BytesAndFlushesBeforeMore)
{
    struct step {
        uint32_t first, second;
        std::vector<uint32_t> writes_after_second;
    } steps[] = {
        {16384, 0, {}},          // exactly full: still cached
        {16384, 1, {16384}},     // one more byte flushes the full cache first
        {100, 20000, {100, 20000}}, // a piece larger than the cache goes through at once
        {0, 20000, {20000}},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(std::to_string(s.first) + "+" + std::to_string(s.second));
        port_holder h;
        callback_log log;
        ASSERT_EQ(h.port->open_callback(record, &log), QF_OK);
        std::string a(s.first, 'a'), b(s.second, 'b');
        EXPECT_EQ(h.port->write(0, a.data(), s.first), QF_OK);
        EXPECT_EQ(h.port->write(0, b.data(), s.second), QF_OK);
        // Sizes are compared before close, which sends what is still cached; the data is compared
        // after it. pass_bytes already counts bytes that are only cached.
        EXPECT_EQ(log.sizes, s.writes_after_second);
        EXPECT_EQ(h.port->pass_bytes(0), uint64_t(s.first) + s.second);
        EXPECT_EQ(h.port->close(), QF_OK);
        EXPECT_EQ(log.data, a + b);
        for (int t : log.timeouts)
            EXPECT_EQ(t, 0);
    }
}

// The 4 cached bytes go out ahead of the direct write, with timeout 0, and only the direct write
// carries its own 250 ms. A callback failure here, 5 in this case, comes back as QF_TIMEOUT and
// not as the callback's own code.
TEST_F(PortTest, DirectWriteFollowsCachedBytesAndPassesTheTimeout)
{
    port_holder h;
    callback_log log;
    ASSERT_EQ(h.port->open_callback(record, &log), QF_OK);
    EXPECT_EQ(h.port->write(0, "head", 4), QF_OK);
    EXPECT_EQ(h.port->write_timeout("body", 4, 250), QF_OK);
    EXPECT_EQ(log.data, "headbody");
    EXPECT_EQ(log.timeouts, (std::vector<int>{0, 250}));
    log.fail = 5;
    EXPECT_EQ(h.port->write_timeout("x", 1, 10), QF_TIMEOUT);
    EXPECT_NE(env_->log().find("port_class::write_timeout: write failed (timeout=10)"), std::string::npos);
}

// A small write only fills the cache, so it returns QF_OK even while the callback fails; success
// does not mean that the bytes have arrived. The error -7 appears at the next step that empties
// the cache: flush_pass, a write too large for the cache, or close. For a caller that writes
// little, close is the only place to see it.
TEST_F(PortTest, FailedFlushesReachTheCaller)
{
    port_holder h;
    callback_log log;
    ASSERT_EQ(h.port->open_callback(record, &log), QF_OK);
    EXPECT_EQ(h.port->write(0, "tail", 4), QF_OK);
    log.fail = -7;
    EXPECT_EQ(h.port->flush_pass(0), -7);
    EXPECT_EQ(h.port->write(0, "tail", 4), QF_OK);
    std::string big(20000, 'z');
    EXPECT_EQ(h.port->write(0, big.data(), 20000), -7);
    EXPECT_EQ(h.port->write(0, "end", 3), QF_OK);
    EXPECT_EQ(h.port->close(), -7);
    EXPECT_EQ(h.port->write(3, "x", 1), QF_FAILED);
}

TEST_F(PortTest, StreamOutputAndMultipassFiles)
{
    // Of the counts tried, 2 and 8 are accepted while 0, 1 and 9 are refused. A refusal leaves
    // pass 0 usable, so n is 1 then. Pass 0 goes to the caller's stream and pass p to outp.prn: 8
    // passes make main.out and out1.prn to out7.prn.
    struct c {
        int passes;
        int result;
    } cases[] = {{1, QF_FAILED}, {9, QF_FAILED}, {0, QF_FAILED}, {8, QF_OK}, {2, QF_OK}};
    for (const c &k : cases) {
        SCOPED_TRACE(k.passes);
        // Files left from the case before would spoil the existence checks. Removing the directory
        // also removes the process's working directory, so it must be entered again after it is
        // remade.
        qf_test::remove_tree(dir_);
        mkdir(dir_.c_str(), 0700);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        FILE *main = std::fopen((dir_ + "/main.out").c_str(), "wb");
        ASSERT_TRUE(main);
        port_holder h;
        ASSERT_EQ(h.port->open(main), QF_OK);
        EXPECT_EQ(h.port->begin_multipass(k.passes), k.result);
        int n = k.result == QF_OK ? k.passes : 1;
        for (int p = 0; p < n; p++)
            EXPECT_EQ(h.port->write(p, "P", 1), QF_OK);
        EXPECT_EQ(h.port->write(n, "X", 1), QF_FAILED);
        EXPECT_EQ(h.port->close(), QF_OK);
        // The caller's stream stays open and is the caller's to close.
        EXPECT_EQ(std::fputc('!', main), '!');
        std::fclose(main);
        // The "P" stands before the "!" because close handed the cached byte to the stream before
        // the test added its own.
        EXPECT_EQ(qf_test::read_file(dir_ + "/main.out"), "P!");
        for (int p = 1; p < 9; p++)
            EXPECT_EQ(qf_test::exists(dir_ + "/out" + std::to_string(p) + ".prn"), p < n);
        for (int p = 1; p < n; p++)
            EXPECT_EQ(qf_test::read_file(dir_ + "/out" + std::to_string(p) + ".prn"), "P");
    }
}

TEST_F(PortTest, OwnOutputFileNeverFollowsALink)
{
    {
        port_holder h;
        ASSERT_EQ(h.port->open(nullptr), QF_OK);
        EXPECT_EQ(h.port->write(0, "data", 4), QF_OK);
        EXPECT_EQ(h.port->close(), QF_OK);
        EXPECT_EQ(qf_test::read_file(dir_ + "/out.prn"), "data");
    }
    // The file from the first half must go, since symlink fails on an existing name.
    unlink((dir_ + "/out.prn").c_str());
    std::string victim = env_->path("victim");
    ASSERT_TRUE(qf_test::write_file(victim, "keep"));
    ASSERT_EQ(symlink(victim.c_str(), (dir_ + "/out.prn").c_str()), 0);
    port_holder h;
    // With a link in the place of out.prn, open must fail without creating, emptying or writing
    // the file the link points to.
    EXPECT_EQ(h.port->open(nullptr), QF_OPEN_FAILED);
    EXPECT_NE(env_->log().find("port_class::open could not open file"), std::string::npos);
    EXPECT_EQ(qf_test::read_file(victim), "keep");
}

// A pseudo-terminal pair in raw mode: the port's device is the slave side.
struct pty_pair {
    // Both ends start at -1 and stay so if a step fails, so a test must check slave before use;
    // the destructor closes only what was opened.
    int master = -1, slave = -1;
    pty_pair()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        struct termios t;
        if (slave >= 0 && tcgetattr(slave, &t) == 0) {
            // Without raw mode the terminal would hold input back until a line end, turn "\r" into
            // "\n" and echo, and the 9 bytes of the read test would not arrive unchanged.
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
        }
    }
    ~pty_pair()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
};

TEST_F(PortTest, TimedReadsThroughTheDeviceDescriptor)
{
    pty_pair pty;
    ASSERT_GE(pty.slave, 0);
    port_holder h;
    EXPECT_FALSE(h.port->has_device());
    h.port->set_fd(pty.slave);
    EXPECT_TRUE(h.port->has_device());
    char buf[16] = {0};
    // An idle device gives 0 after the wait, not an error code. The later read asks for 16 bytes
    // but returns with the 9 that are there.
    EXPECT_EQ(h.port->read_timeout(buf, sizeof(buf), 20), 0);
    ASSERT_EQ(::write(pty.master, "@BDC ST\r\n", 9), 9);
    EXPECT_EQ(h.port->read_timeout(buf, sizeof(buf), 1000), 9);
    EXPECT_EQ(std::string(buf, 9), "@BDC ST\r\n");
    // Descriptor 0 is a device descriptor like any other.
    h.port->set_fd(0);
    EXPECT_TRUE(h.port->has_device());
}

TEST_F(PortTest, TimedWriteToAStalledDeviceGivesUp)
{
    pty_pair pty;
    ASSERT_GE(pty.slave, 0);
    // The stream gets a duplicate descriptor, so that fclose and the destructor of pty_pair each
    // close their own.
    FILE *dev = fdopen(dup(pty.slave), "r+b");
    ASSERT_TRUE(dev);
    port_holder h;
    ASSERT_EQ(h.port->open(dev), QF_OK);
    EXPECT_EQ(h.port->write_timeout("ok", 2, 500), QF_OK);
    char got[4] = {0};
    EXPECT_EQ(::read(pty.master, got, 2), 2);
    // Nobody reads the master side: the terminal's buffer fills and the write stalls.
    std::string big(1 << 20, 'x');
    EXPECT_EQ(h.port->write_timeout(big.data(), uint32_t(big.size()), 100), QF_TIMEOUT);
    h.port->close();
    std::fclose(dev);
}

TEST_F(PortTest, StreamReadMakesTwoTriesThenGivesUp)
{
    // The first read finds an empty pipe with its write end open, so only the timeout can end it.
    // Later the write end is closed after 3 bytes, so a read asking for 8 meets the end of the
    // data instead of waiting. The same stream must still be readable after the first timeout.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE *in = fdopen(fds[0], "rb");
    port_holder h;
    ASSERT_EQ(h.port->open(in), QF_OK);
    char buf[8];
    EXPECT_EQ(h.port->read_timeout(buf, sizeof(buf), 30), 0);
    EXPECT_NE(env_->log().find("port_class::read_timeout: nothing read (timeout=30"), std::string::npos);
    ASSERT_EQ(::write(fds[1], "ink", 3), 3);
    ::close(fds[1]);
    EXPECT_EQ(h.port->read_timeout(buf, sizeof(buf), 200), 3);
    h.port->close();
    std::fclose(in);

    // A callback port has nothing to read from: it also returns 0, and only the log message tells
    // this from a timeout.
    callback_log log;
    port_holder cb;
    ASSERT_EQ(cb.port->open_callback(record, &log), QF_OK);
    EXPECT_EQ(cb.port->read_timeout(buf, sizeof(buf), 30), 0);
    EXPECT_NE(env_->log().find("port_class::read_timeout: not supported for callback"), std::string::npos);
}

TEST(PortUri, MakerAndModelMatching)
{
    // The table fixes these rules: "%20" stands for a space, text from "?" on is ignored, case
    // does not matter, and both DES and DESCRIPTION are accepted. HP in the URI matches
    // Hewlett-Packard in the description, but the long name in the URI does not match in the row
    // given. A URI without "/" uses its text as maker and model, so "Printer" needs the
    // description "Printer Printer".
    struct c {
        const char *uri;
        const char *id;
        int match;
    } cases[] = {
        {"usb://HP/DeskJet%20990C?serial=MY123", "MFG:HP;DES:Hewlett-Packard DeskJet 990C;", 1},
        {"usb://hp/deskjet%20990c", "MFG:HP;DESCRIPTION:Hewlett-Packard DeskJet 990C;", 1},
        {"usb://Hewlett-Packard/DeskJet%20990C", "DES:Hewlett-Packard DeskJet 990C;", 0},
        {"usb://HP/DeskJet%20990C", "DES:HP DeskJet 970C;", 0},
        {"usb://EPSON/Stylus%20Photo%20R800", "MFG:EPSON;CMD:ESCPL2;DES:EPSON Stylus Photo R800;", 1},
        {"usb://Printer", "DES:Printer Printer;", 1},       // no "/": the model is the maker text
        {"usb://Printer?serial=1", "DES:Printer Printer;", 1},
        {"usb://Printer", "DES:Printer;", 0},
        {"usb://HP/DeskJet", "MFG:HP;", 0},                 // no description
        {"file:/dev/null", "DES:HP DeskJet;", 0},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.uri);
        EXPECT_EQ(port_uri_matches_id(k.uri, k.id), k.match);
    }
}

// Fake USB printers: device files in a directory and their device id replies.
std::vector<std::string> fake_ids;
std::string fake_dir;
// The seam holds c_str() pointers into these strings, so they must not change while it is set.
std::string lp_pattern, usblp_pattern;
// Finds out which fake device a descriptor belongs to by reading its link under /proc/self/fd,
// then takes the number after the last "p": lp3 gives 3, usblp2 gives 2 + 8 = 10. Another request,
// or an index without a reply, fails with -1.
int fake_ioctl(int fd, unsigned long request, void *arg)
{
    if (request != port_class::device_id_request)
        return -1;
    char link[64], path[4096];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof(path) - 1);
    if (n < 0)
        return -1;
    // readlink does not terminate the text, which is why one byte of the buffer was held back.
    path[n] = 0;
    std::string name = path;
    int index = std::atoi(name.substr(name.find_last_of("p") + 1).c_str());
    if (name.find("usblp") != std::string::npos)
        index += 8;
    if (index >= int(fake_ids.size()))
        return -1;
    const std::string &id = fake_ids[size_t(index)];
    // At most 1024 bytes are copied, so the caller's buffer must hold that many; a shorter reply
    // leaves the rest of it untouched.
    std::memcpy(arg, id.data(), id.size() < 1024 ? id.size() : 1024);
    return 0;
}

// A device id reply: the big-endian length field (counting itself) and the text.
std::string reply(const std::string &text, int length_field = -1)
{
    // "MFG:HP;" has 7 characters, so its field is 9, sent as the bytes 0 and 9. A length_field of
    // 0 or more replaces this, to make replies whose length is wrong.
    int n = length_field >= 0 ? length_field : int(text.size()) + 2;
    std::string r;
    r += char((n >> 8) & 0xFF);
    r += char(n & 0xFF);
    return r + text;
}

class PortDeviceTest : public PortTest {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        // Order matters: the patterns are built before the seam takes their pointers, and the seam
        // is filled before it is set. The 16 default replies hold a length of 2 and no text.
        fake_dir = env_->path("dev");
        mkdir(fake_dir.c_str(), 0700);
        lp_pattern = fake_dir + "/lp%d";
        usblp_pattern = fake_dir + "/usblp%d";
        seam_ = {lp_pattern.c_str(), usblp_pattern.c_str(), fake_ioctl};
        port_class::set_device_seam(&seam_);
        fake_ids.assign(16, reply(""));
    }
    void TearDown() override
    {
        // The seam is a member of this fixture, so the port class must drop its pointer before the
        // fixture is destroyed.
        port_class::set_device_seam(nullptr);
        PortTest::TearDown();
    }
    void add_device(int index)
    {
        // Indexes 0 to 7 are lp0 to lp7, and from 8 on usblp0 and up, matching the numbering in
        // fake_ioctl.
        std::string name = index < 8 ? fake_dir + "/lp" + std::to_string(index)
                                     : fake_dir + "/usblp" + std::to_string(index - 8);
        qf_test::write_file(name, "");
    }
    port_device_seam seam_;
};

TEST_F(PortDeviceTest, DeviceIdLengthField)
{
    add_device(0);
    // A field of 1 or 0 is smaller than the field itself, so the text is empty. A field of 0xFFFF
    // promises more than was read: the text is cut to 1021 characters, which is 1024 less the 2
    // length bytes and the terminator.
    struct c {
        std::string reply;
        std::string text;
    } cases[] = {
        {reply("MFG:HP;DES:HP DeskJet;"), "MFG:HP;DES:HP DeskJet;"},
        {reply("MFG:HP;", 1), ""},
        {reply("MFG:HP;", 0), ""},
        {reply(std::string(1100, 'a'), 0xFFFF), std::string(1021, 'a')},
    };
    for (const c &k : cases) {
        fake_ids[0] = k.reply;
        FILE *s = std::fopen((fake_dir + "/lp0").c_str(), "r+b");
        ASSERT_TRUE(s);
        port_holder h;
        ASSERT_EQ(h.port->open(s), QF_OK);
        char buf[1024];
        EXPECT_EQ(h.port->read_idstring(buf, sizeof(buf)), int(k.text.size()));
        EXPECT_EQ(std::string(buf), k.text);
        char small[8];
        // An 8-byte buffer gets 7 characters and the terminator, and the result is the shortened
        // length, not the full one.
        EXPECT_EQ(h.port->read_idstring(small, sizeof(small)), int(k.text.size() < 7 ? k.text.size() : 7));
        h.port->close();
        std::fclose(s);
    }
}

TEST_F(PortDeviceTest, UsbUriFindsTheMatchingDevice)
{
    // Index 1 is lp1, 9 is usblp1 and 10 is usblp2. The lookup has to get past numbers with no
    // file, another maker's printer and an empty id before it reaches usblp2.
    add_device(1);
    add_device(9);
    add_device(10);
    fake_ids[1] = reply("MFG:EPSON;DES:EPSON Stylus Photo R800;");
    fake_ids[9] = reply("");
    fake_ids[10] = reply("MFG:HP;DES:Hewlett-Packard DeskJet 990C;");
    port_holder h;
    FILE *s = h.port->open_device("usb://HP/DeskJet%20990C?serial=1");
    ASSERT_TRUE(s);
    struct stat st, want;
    ASSERT_EQ(fstat(fileno(s), &st), 0);
    ASSERT_EQ(stat((fake_dir + "/usblp2").c_str(), &want), 0);
    // Equal inode numbers show that the stream belongs to usblp2, which its content could not, as
    // the fake files are empty.
    EXPECT_EQ(st.st_ino, want.st_ino);
    std::fclose(s);
    EXPECT_EQ(h.port->open_device("usb://Canon/iP4000"), nullptr);
}

// A mistyped device path must give nullptr and not leave a regular file behind. An existing path
// is opened without truncation, so "content" is still there after the stream is closed.
TEST_F(PortDeviceTest, DevicePathIsNeverCreated)
{
    port_holder h;
    std::string missing = fake_dir + "/missing";
    EXPECT_EQ(h.port->open_device(missing.c_str()), nullptr);
    EXPECT_FALSE(qf_test::exists(missing));
    add_device(3);
    ASSERT_TRUE(qf_test::write_file(fake_dir + "/lp3", "content"));
    FILE *s = h.port->open_device((fake_dir + "/lp3").c_str());
    ASSERT_TRUE(s);
    std::fclose(s);
    EXPECT_EQ(qf_test::read_file(fake_dir + "/lp3"), "content");
}

} // namespace
