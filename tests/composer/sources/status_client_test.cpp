// The printer-status daemon client against a stand-in daemon: the daemon's settings from the
// system configuration, the handle table, the printer name in the request, inks and texts
// read back, and replies that come split, short, late or never.
#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/test_env.h"
#include "composer/sources/status_daemon_standin.h"
#include "composer/sources/status_daemon_world.h"
#include "sources/status_client.h"

namespace {

using namespace qf_test;
using standin = status_daemon_standin;
using daemon_world = status_daemon_world;

// Descriptors open in this process.
int open_fds()
{
    // The count includes the entries "." and ".." and the descriptor opendir itself uses, so three
    // open descriptors give 6. Only the difference between two calls means anything.
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (d && readdir(d))
        n++;
    if (d)
        closedir(d);
    return n;
}

daemon_world &world() { return status_daemon_world::get(); }

class status_client_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(world().daemon.port(), 0);
        config_.set(world().config.c_str());
        daemon().reset();
    }
    void TearDown() override
    {
        // Runs before the daemon is reset. A handle the test closed itself must have been passed
        // to forget(), since its number may have been given to a later open.
        for (int h : handles_)
            status_close(h);
        daemon().reset();
    }
    standin &daemon() { return world().daemon; }
    // Opens a connection that the test closes at its end.
    int open(const char *printer)
    {
        int h = status_open_local(printer);
        // Error codes are negative and are handed back unrecorded, so a test can compare them
        // directly.
        if (h >= 0)
            handles_.push_back(h);
        return h;
    }
    void forget(int h) { handles_.erase(std::remove(handles_.begin(), handles_.end(), h), handles_.end()); }
    // The printer field of the last open request the stand-in received.
    std::string last_open_printer()
    {
        // Later matches overwrite earlier ones, so the last open wins; without any open request
        // the result is empty. The string is the whole field, with its NUL bytes.
        std::string p;
        for (const standin::request &r : daemon().requests())
            if (r.command == STATUS_CMD_OPEN)
                p = r.printer;
        return p;
    }

    std::vector<int> handles_;
    scoped_env config_{QF_SYSTEM_CONFIG_ENV};
};

TEST(status_config_test, ReadingRules)
{
    std::string dir = make_temp_dir("qfstatuscfg");
    // The junk runs straight into the setting with no newline between them. The case expects port
    // 6006, so what follows the first 1023 characters has to be read as a line of its own.
    const std::string long_junk(1023, 'x');
    struct config_case {
        const char *name;
        const char *text;   // nullptr: no file
        int result;
        int32_t port, server, usb_debug, usb_mode;
        const char *language, *browser, *doc_dir;
    };
    const char *doc = "/usr/share/quillforge/doc";
    // The table below keeps only pointers into these strings, so they must be named variables that
    // live as long as it does.
    const std::string over = long_junk + "QFDAEMON_PORT=6006\n";
    const std::string browser_100 = "QFBIN_BROWSER=" + std::string(100, 'b') + "\n";
    const std::string browser_63(63, 'b');
    // The first row shows the defaults: 5552, -1, -1, 1, "en", "firefox". Text in place of a
    // number doesn't act alike for every key: the port stays 5552 and USB_MODE stays 1, but
    // QFDAEMON_SERVER=x gives 1 and not its default -1. A value starts after the first equals
    // sign, so "/d=1" keeps its second one.
    const config_case cases[] = {
        {"no file", nullptr, 0, 5552, -1, -1, 1, "en", "firefox", doc},
        {"empty file", "", 1, 5552, -1, -1, 1, "en", "firefox", doc},
        {"port", "QFDAEMON_PORT=6000\n", 1, 6000, -1, -1, 1, "en", "firefox", doc},
        {"spaces around key and value", "   QFDAEMON_PORT   =   6001   \n", 1, 6001, -1, -1, 1,
         "en", "firefox", doc},
        {"a tab is not trimmed", "\tQFDAEMON_PORT=6002\n", 1, 5552, -1, -1, 1, "en", "firefox", doc},
        {"lower-case key ignored", "qfdaemon_port=6003\n", 1, 5552, -1, -1, 1, "en", "firefox", doc},
        {"port not a number", "QFDAEMON_PORT=many\n", 1, 5552, -1, -1, 1, "en", "firefox", doc},
        {"later line wins", "QFDAEMON_PORT=6004\nQFDAEMON_PORT=6005\n", 1, 6005, -1, -1, 1, "en",
         "firefox", doc},
        {"long line read on", over.c_str(), 1, 6006, -1, -1, 1, "en", "firefox", doc},
        {"numbers not numbers", "QFDAEMON_SERVER=x\nQUSB_DEBUG=y\nUSB_MODE=z\n", 1, 5552, 1, -1, 1,
         "en", "firefox", doc},
        {"numbers", "QFDAEMON_SERVER=0\nQUSB_DEBUG=3\nUSB_MODE=2\n", 1, 5552, 0, 3, 2, "en",
         "firefox", doc},
        {"texts cut to their fields", "QF_LANGUAGE=deutsch\n", 1, 5552, -1, -1, 1, "de", "firefox",
         doc},
        {"browser cut", browser_100.c_str(), 1, 5552, -1, -1, 1, "en", browser_63.c_str(), doc},
        {"value holds =, no-= line skipped", "nothing here\nQFPATH_DOC = /d=1 \n", 1, 5552, -1, -1,
         1, "en", "firefox", "/d=1"},
    };
    for (const config_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/system.cfg";
        // Removes the file of the case before, so that a case without text really finds none.
        unlink(path.c_str());
        if (c.text) {
            ASSERT_TRUE(write_file(path, c.text));
        }
        scoped_env env(QF_SYSTEM_CONFIG_ENV, path.c_str());
        status_config got;
        // A field the reader fails to write keeps this pattern and can't pass for a default or a
        // zero.
        std::memset(&got, 0x5a, sizeof(got));
        EXPECT_EQ(status_read_config(&got), c.result);
        EXPECT_EQ(got.daemon_port, c.port);
        EXPECT_EQ(got.daemon_server, c.server);
        EXPECT_EQ(got.usb_debug_level, c.usb_debug);
        EXPECT_EQ(got.usb_mode, c.usb_mode);
        EXPECT_STREQ(got.language, c.language);
        EXPECT_STREQ(got.browser, c.browser);
        EXPECT_STREQ(got.doc_dir, c.doc_dir);
        // No case sets these three, so they must hold their defaults in every row.
        EXPECT_STREQ(got.share_dir, "/usr/share/quillforge");
        EXPECT_STREQ(got.var_dir, "/var/log");
        EXPECT_STREQ(got.daemon_group, "lp");
    }
    remove_tree(dir);
}

TEST_F(status_client_test, HandleTableHoldsOneHundredTwentyEight)
{
    // Expecting handle i on round i needs an empty table at the start, which is why each test
    // closes what it opened.
    for (int i = 0; i < STATUS_MAX_HANDLES; i++)
        ASSERT_EQ(open("q"), i);   // lowest free handle first
    // Counted with the table full, so the refused open below must leave both numbers as they are.
    int fds = open_fds(), accepted = daemon().accepted();
    EXPECT_EQ(status_open_local("q"), STATUS_NO_HANDLE);
    EXPECT_EQ(open_fds(), fds);   // no socket made
    EXPECT_EQ(daemon().accepted(), accepted);

    // A freed handle is taken again.
    ASSERT_EQ(status_close(5), STATUS_OK);
    forget(5);
    EXPECT_EQ(open("q"), 5);

    EXPECT_EQ(status_close(7), STATUS_OK);
    forget(7);
    printer_status_reply reply;
    // Three ways to be invalid: below the range, one past its end (128), and inside it but already
    // closed.
    for (int bad : {-1, STATUS_MAX_HANDLES, 7}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(status_close(bad), STATUS_BAD_HANDLE);
        EXPECT_EQ(status_get_printer_status(bad, &reply), STATUS_BAD_HANDLE);
        EXPECT_EQ(status_get_status(bad), STATUS_BAD_HANDLE);
    }
}

TEST_F(status_client_test, PrinterNameInTheRequest)
{
    // The field has 64 bytes. 63 characters fit with their terminating NUL; 64 leave no room for
    // it, and the name is then sent empty, not cut.
    const std::string name63(63, 'n'), name64(64, 'm');
    struct name_case {
        const char *what;
        // A long earlier name fills the field first, so bytes that the next open doesn't clear
        // would show up in the comparison: after 63 times 'n', "short" must be followed by 59
        // NULs.
        const char *before;   // an earlier open's name
        const char *name;
        std::string sent;     // all 64 bytes
    };
    const name_case cases[] = {
        {"63 characters whole", nullptr, name63.c_str(), name63 + std::string(1, '\0')},
        {"64 characters empty", name63.c_str(), name64.c_str(), std::string(64, '\0')},
        {"no name empty", name63.c_str(), nullptr, std::string(64, '\0')},
        {"nothing left of a longer name", name63.c_str(), "short", "short" + std::string(59, '\0')},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) {
            ASSERT_GE(open(c.before), 0);
        }
        ASSERT_GE(open(c.name), 0);
        EXPECT_EQ(last_open_printer(), c.sent);
    }
    // Every later request carries the field as the last open left it.
    printer_status_reply reply;
    // The last handle in the list comes from the last case, so the field is expected to hold
    // "short" still.
    ASSERT_EQ(status_get_printer_status(handles_.back(), &reply), STATUS_OK);
    std::vector<standin::request> got = daemon().requests();
    EXPECT_EQ(got.back().command, STATUS_CMD_PRINTER_STATUS);
    EXPECT_EQ(got.back().printer, "short" + std::string(59, '\0'));
}

TEST_F(status_client_test, InksTextsAndStatusWordsReadBack)
{
    // Three inks are set, and the fourth slot must read back with id -1. An id of 0 is a valid
    // entry, so only -1 marks an unused slot.
    daemon().set_inks({{5, 25}, {3, 1000}, {0, 0}});
    daemon().set_texts("<b>Ready</b>", "Bereit", "Cyan low & <i>check</i>", "");
    // The first word is the status and the second an error: (7, 0) reads as 7 further down, and
    // (7, -3) as -3.
    daemon().set_open_words(7, 0);
    int h = open("photo");
    ASSERT_GE(h, 0);
    printer_status_reply reply;
    std::memset(&reply, 0x5a, sizeof(reply));
    ASSERT_EQ(status_get_printer_status(h, &reply), STATUS_OK);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.inks[0].id, 5);
    EXPECT_EQ(reply.inks[0].level, 25);
    EXPECT_EQ(reply.inks[1].id, 3);
    EXPECT_EQ(reply.inks[1].level, 1000);
    EXPECT_EQ(reply.inks[2].id, 0);
    EXPECT_EQ(reply.inks[3].id, -1);
    // Texts come as the daemon wrote them, markup and all.
    EXPECT_STREQ(reply.status_text, "<b>Ready</b>");
    EXPECT_STREQ(reply.alt_status_text, "Bereit");
    EXPECT_STREQ(reply.detail_text, "Cyan low & <i>check</i>");
    EXPECT_STREQ(reply.override_text, "");

    EXPECT_EQ(status_get_status(h), 7);
    daemon().set_open_words(7, -3);
    EXPECT_EQ(status_get_status(h), -3);   // a daemon's error wins

    ASSERT_EQ(status_close(h), STATUS_OK);
    forget(h);
    // Waits for the daemon to see the connection end, so that the close request is in the list
    // before it is read.
    ASSERT_TRUE(daemon().wait_connected(0));
    std::vector<int32_t> commands;
    for (const standin::request &r : daemon().requests())
        commands.push_back(r.command);
    // The numbers follow the calls above: open 1, printer status 4, two status queries 3, close 2.
    // Written as literals, they also pin the values sent to the daemon.
    EXPECT_EQ(commands, (std::vector<int32_t>{1, 4, 3, 3, 2}));
}

// How a reply comes, and what the client makes of it.
TEST_F(status_client_test, RepliesThatDoNotComeWhole)
{
    struct reply_case {
        const char *what;
        standin::reply_mode open_mode;   // while opening
        // For a successful open only the sign counts; the handle's number isn't compared. In rows
        // with a negative value status_mode is not used, as the loop goes on to the next case.
        int open_result;                 // >= 0: a handle
        standin::reply_mode status_mode; // for the printer status
        int status_result;
    };
    using m = standin::reply_mode;
    const reply_case cases[] = {
        {"split in two", m::split, 0, m::split, STATUS_OK},
        {"never answered", m::silent, STATUS_OPEN_FAILED, m::silent, 0},
        {"closed at once", m::close_at_once, STATUS_OPEN_FAILED, m::whole, 0},
        {"short open reply", m::short_reply, STATUS_OPEN_FAILED, m::whole, 0},
        {"status never answered", m::whole, 0, m::silent, STATUS_IO_FAILED},
        {"short status reply", m::whole, 0, m::short_reply, STATUS_IO_FAILED},
    };
    for (const reply_case &c : cases) {
        SCOPED_TRACE(c.what);
        daemon().reset();
        daemon().set_inks({{2, 500}});
        daemon().set_mode(c.open_mode);
        // Connections of the case before must be gone before the descriptors are counted, or the
        // later comparison would start from a number still changing.
        ASSERT_TRUE(daemon().wait_connected(0));
        int fds = open_fds();
        int h = open("q");
        if (c.open_result < 0) {
            EXPECT_EQ(h, c.open_result);
            // The socket went again: the daemon sees the end, and nothing is left open here.
            EXPECT_TRUE(daemon().wait_connected(0));
            EXPECT_EQ(open_fds(), fds);
            continue;
        }
        ASSERT_GE(h, 0);
        // Switched only after the open, so that the open gets its own reply mode and just the
        // status request meets this one.
        daemon().set_mode(c.status_mode);
        printer_status_reply reply;
        EXPECT_EQ(status_get_printer_status(h, &reply), c.status_result);
        if (c.status_result == STATUS_OK) {
            EXPECT_EQ(reply.inks[0].id, 2);
            EXPECT_EQ(reply.inks[0].level, 500);
            EXPECT_EQ(reply.inks[1].id, -1);
        } else {
            // The late connection is given up; the handle stays until it is closed.
            EXPECT_TRUE(daemon().wait_connected(0));
            // The daemon would answer in full again, so the failure of the next request shows that
            // the client gave up the connection for good.
            daemon().set_mode(m::whole);
            EXPECT_LT(status_get_printer_status(h, &reply), 0);
        }
        EXPECT_EQ(status_close(h), STATUS_OK);
        forget(h);
    }
}

TEST_F(status_client_test, DaemonThatGoesAway)
{
    int h = open("q");
    ASSERT_GE(h, 0);
    daemon().drop_connections();
    // The read sees the end of the connection, a later write fails; neither kills the caller.
    printer_status_reply reply;
    // Whether the write or the read notices the loss first depends on timing, so both codes are
    // accepted here. From the second request on, only STATUS_IO_FAILED is.
    int first = status_get_printer_status(h, &reply);
    EXPECT_TRUE(first == STATUS_CLOSED || first == STATUS_IO_FAILED) << first;
    EXPECT_EQ(status_get_printer_status(h, &reply), STATUS_IO_FAILED);
    EXPECT_LT(status_get_status(h), 0);
    // Losing the connection doesn't free the handle: it still has to be closed, and closing it
    // succeeds.
    EXPECT_EQ(status_close(h), STATUS_OK);
    forget(h);
}

TEST_F(status_client_test, HostsWithoutADaemon)
{
    // Nothing listens at this address: refused, and the socket of the attempt is closed.
    int fds = open_fds();
    EXPECT_EQ(status_open("q", "127.0.0.2"), STATUS_NO_CONNECTION);
    EXPECT_EQ(open_fds(), fds);

    testing::internal::CaptureStderr();
    // The top-level domain "invalid" is reserved and never resolves, so the lookup fails on any
    // network.
    EXPECT_EQ(status_open("q", "no-such-host.invalid"), STATUS_UNKNOWN_HOST);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown host no-such-host.invalid.\n");
    EXPECT_EQ(open_fds(), fds);
}

TEST_F(status_client_test, ConnectionThatIsNeverTakenGivesUp)
{
    // A listener at the daemon's port on another loopback address whose queue is full and that
    // never accepts: the connection is never made, and the open gives up.
    int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    // status_open takes a host but no port, so the listener has to use the port from the
    // configuration to be the one it tries.
    a.sin_port = htons((uint16_t)daemon().port());
    inet_pton(AF_INET, "127.0.0.3", &a.sin_addr);
    ASSERT_EQ(bind(l, (sockaddr *)&a, sizeof(a)), 0);
    ASSERT_EQ(listen(l, 0), 0);
    std::vector<int> fillers;
    // With a backlog of 0, Linux queues only one finished connection, so four attempts are more
    // than enough to fill it. They are non-blocking because the ones left over would otherwise
    // hang the test here, and their connect results are of no interest.
    for (int i = 0; i < 4; i++) {
        int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(f, (sockaddr *)&a, sizeof(a));
        fillers.push_back(f);
    }
    // Gives the kernel time to finish the first handshake, so the queue is full before the open
    // under test.
    usleep(100000);
    // Taken after the listener and the fillers exist, so only a socket left behind by status_open
    // can change the count.
    int fds = open_fds();
    EXPECT_EQ(status_open("q", "127.0.0.3"), STATUS_NO_CONNECTION);
    EXPECT_EQ(open_fds(), fds);
    for (int f : fillers)
        close(f);
    close(l);
}

} // namespace
