// FIFO dialog client against a dialog server of the test's own: byte-exact commands, the
// graphic and image messages, answers and their absence, and the ownership checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/dialog_server.h"
#include "common/test_env.h"
#include "pipeline/com.h"

namespace {

using qf_test::dialog_server;
using namespace qf_test::dialog_modes;

std::string user_name()
{
    // The effective user is looked up. Without an entry the name is empty, which set_name refuses,
    // so SetUp then fails.
    struct passwd *pw = getpwuid(geteuid());
    return pw ? pw->pw_name : "";
}

class ComTest : public qf_test::env_test {
protected:
    void SetUp() override
    {
        qf_test::env_test::SetUp();
        // Makes the parent alone; dir_ itself comes with a dialog_server, and
        // NoServerAndRefusedNames relies on its absence.
        mkdir(env_->path("var/quillforge").c_str(), 0755);
        dir_ = env_->path("var/quillforge/" + user_name());
        // Short waits, so that the cases without acknowledgement or answer end soon.
        client_.ack_timeout_ms = 300;
        client_.piece_timeout_ms = 50;
        client_.answer_timeout_ms = 300;
        ASSERT_EQ(client_.set_name(user_name().c_str()), 0);
    }
    std::string dir_;
    com client_;
};

TEST_F(ComTest, CommandsAndAnswers)
{
    static const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::string long_text(200, 'L');
    struct c {
        const char *name;
        server_mode mode;
        int graphic;
        bool image;
        std::vector<const char *> texts;   // empty: raise; one text "-": update
        // The literals are split after \x01 because a hex escape takes in the hex digits that
        // follow: "\x01a" would be one character. A \x01 inside a text arrives as a space, since
        // it ends a field.
        std::string command;
        // What follows the command: GFX, the graphic's digit and 000, or BMP, width and height in
        // two bytes each with the high byte first, and the pixels. The 2 x 2 image takes 7 + 16 =
        // 23 bytes; its zero bytes are why the string is built with a length.
        std::string extra;
        // 7 stands both for the answered update and for an answer that never came, so the tail is
        // what tells these apart.
        int result;
        std::string tail;
    } cases[] = {
        {"raise", answer_one, 0, false, {"Q"}, "RAISE\x01Q\x01", "", 8, ""},
        {"update", answer_one, 0, false, {"-"}, "UPDATE\x01", "", 7, ""},
        {"two texts and graphic 2", answer_one, 2, false, {"a", "b"},
         "DIALOG1\x01" "a\x01" "b\x01", "GFX2000", 1, ""},
        {"three texts make DIALOG2", answer_one, 1, false, {"t\x01x", "u", "v"},
         "DIALOG2\x01" "t x\x01" "u\x01" "v\x01", "GFX1000", 1, ""},
        {"image", answer_one, 0, true, {"a", "b", "c", "d"},
         "DIALOG3\x01" "a\x01" "b\x01" "c\x01" "d\x01",
         std::string("BMP\0\x02\0\x02", 7) + std::string(reinterpret_cast<const char *>(pixels), 16), 1, ""},
        {"no acknowledgement", no_ack, 1, false, {"a", "b"}, "DIALOG1\x01" "a\x01" "b\x01", "", 12, ""},
        {"no answer", no_answer, 3, false, {"a", "b"}, "DIALOG1\x01" "a\x01" "b\x01", "GFX3000", 7,
         "break\x01"},
        {"garbage answer", garbage, 1, false, {"a", "b"}, "DIALOG1\x01" "a\x01" "b\x01", "GFX1000", -1, ""},
        {"over-long answer", long_line, 1, false, {"a", "b"}, "DIALOG1\x01" "a\x01" "b\x01", "GFX1000", -1, ""},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        // Clears away the pipes of the case before, so that the client meets those of the new
        // server.
        qf_test::remove_tree(dir_);
        dialog_server server(dir_, k.mode, k.extra.size());
        // The client is shared by the cases, so one without an image has to take back the image
        // set earlier.
        client_.set_image(k.image ? 2 : 0, k.image ? 2 : 0, k.image ? pixels : nullptr);
        int r;
        // Tested before the plain one-text case, which would otherwise raise "-" as a text.
        if (k.texts.size() == 1 && std::strcmp(k.texts[0], "-") == 0)
            r = client_.update();
        else if (k.texts.size() == 1)
            r = client_.raise(k.texts[0]);
        else
            r = client_.send_command(k.graphic, k.texts[0], k.texts[1],
                                     k.texts.size() > 2 ? k.texts[2] : nullptr,
                                     k.texts.size() > 3 ? k.texts[3] : nullptr, nullptr);
        EXPECT_EQ(r, k.result);
        // The server works alongside the client; what it received is compared after it has
        // finished.
        server.join();
        EXPECT_EQ(server.command, k.command);
        EXPECT_EQ(server.extra, k.extra);
        EXPECT_EQ(server.tail, k.tail);
    }
}

TEST_F(ComTest, LongTextsAreCutBetweenFields)
{
    std::string a(300, 'a'), b(10, 'b'), c(100, 'c');
    dialog_server server(dir_, answer_one, 7);
    EXPECT_EQ(client_.send_command(1, a.c_str(), b.c_str(), c.c_str(), a.c_str(), c.c_str()), 1);
    server.join();
    const std::string &cmd = server.command;
    EXPECT_LE(cmd.size(), size_t(com::command_max));
    ASSERT_EQ(cmd.compare(0, 8, "DIALOG4\x01"), 0);
    // One separator after DIALOG4 and one after each of the five texts: cutting shortens texts but
    // drops no field.
    EXPECT_EQ(std::count(cmd.begin(), cmd.end(), '\x01'), 6);
    EXPECT_EQ(cmd.back(), '\x01');
    EXPECT_NE(cmd.find("\x01" + b + "\x01"), std::string::npos);   // a short text stays whole
}

TEST_F(ComTest, SlowReaderAndRefusedRequests)
{
    // 160000 bytes are more than a Linux pipe holds by default (65536), so the image cannot be
    // sent unless the server reads.
    std::vector<uint8_t> big(200 * 200 * 4, 0x55);
    {
        dialog_server server(dir_, slow_reader, 0);
        client_.set_image(200, 200, big.data());
        EXPECT_EQ(client_.send_command(0, "a", "b", nullptr, nullptr, nullptr), -4);
    }
    // Width and height travel in two bytes each, so 65535 is the limit; the refusal comes from
    // send_command, not from here.
    client_.set_image(70000, 1, big.data());
    EXPECT_EQ(client_.send_command(0, "a", "b", nullptr, nullptr, nullptr), -1);
    // Without the image, the next two refusals come from the graphic number, which has one digit
    // in the message.
    client_.set_image(0, 0, nullptr);
    EXPECT_EQ(client_.send_command(10, "a", "b", nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(client_.send_command(-1, "a", "b", nullptr, nullptr, nullptr), -1);
    // No server runs by now, which also gives -1, so the log has to show the actual reason.
    std::string log = env_->log();
    EXPECT_NE(log.find("graphic 10 not in 0..9"), std::string::npos);
    EXPECT_NE(log.find("image of 70000 x 1 pixels too large"), std::string::npos);
}

TEST_F(ComTest, NoServerAndRefusedNames)
{
    EXPECT_EQ(client_.raise("Q"), -1);
    std::string log = env_->log();
    EXPECT_NE(log.find("Could not open freepipes pipe \n" + dir_ + "/fd"), std::string::npos) << log;

    for (const char *bad : {"", ".", "..", "a/b"}) {
        // A new client for each name, as client_ already holds a good one from SetUp.
        com c;
        EXPECT_EQ(c.set_name(bad), -1) << bad;
        EXPECT_EQ(c.raise("Q"), -1);
        EXPECT_EQ(c.update(), -1);
    }
}

TEST_F(ComTest, PipesOfAnotherOwnerAreRefused)
{
    struct c {
        const char *name;
        bool needs_root;
        // Damages one thing in the directory the server has made. An ASSERT in it leaves the
        // lambda, not the test.
        void (*spoil)(const std::string &dir);
    } cases[] = {
        {"directory of another user", true, [](const std::string &d) { ASSERT_EQ(chown(d.c_str(), 65534, 65534), 0); }},
        {"group-writable directory", false, [](const std::string &d) { chmod(d.c_str(), 0770); }},
        {"link to a FIFO", false,
         [](const std::string &d) {
             unlink((d + "/b3").c_str());
             // The target is a proper FIFO of the same user, so the link itself is the one thing
             // to refuse.
             mkfifo((d + "/elsewhere").c_str(), 0600);
             symlink((d + "/elsewhere").c_str(), (d + "/b3").c_str());
         }},
        {"plain file for a FIFO", false,
         [](const std::string &d) {
             unlink((d + "/b3").c_str());
             qf_test::write_file(d + "/b3", "");
         }},
        {"FIFO of another user", true, [](const std::string &d) { ASSERT_EQ(chown((d + "/m3").c_str(), 65534, 65534), 0); }},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        // Giving a file to another user takes root; otherwise the case is passed over.
        if (k.needs_root && geteuid() != 0)
            continue;
        qf_test::remove_tree(dir_);
        dialog_server server(dir_, no_ack, 0, 100);
        k.spoil(dir_);
        env_->clear_log();
        EXPECT_EQ(client_.raise("Q"), -1);
        server.join();
        EXPECT_EQ(server.command, "");
        struct stat st;
        // lstat does not follow the link of the link case, so this holds for the plain file alone,
        // which must not have received the command.
        if (lstat((dir_ + "/b3").c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            EXPECT_EQ(qf_test::read_file(dir_ + "/b3"), "");
        }
        EXPECT_NE(env_->log().find("com: "), std::string::npos) << env_->log();
        chmod(dir_.c_str(), 0700);
    }
}

} // namespace
