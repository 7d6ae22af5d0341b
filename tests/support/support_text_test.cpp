// Tests of the text services of the support object: checksum, base64 (also against the
// coreutils base64 program), URL encoding, file loading, line reading and PHP serializing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/test_env.h"

namespace {

// Runs the text services of g_support over tables whose rows give the input, the buffer room and
// the expected code and output. Output buffers are filled with a known byte beforehand, so a write
// past the promised end shows up. stream_of supplies seekable temporary streams for line reading
// and file loading, and run_capture fetches the output of the base64 program as an independent
// reference. The loading tests also compare the live block count, since the caller has to release
// the returned buffer with memfree.
class SupportText : public qf_test::env_test {};

// A stream holding data, positioned at its start.
FILE *stream_of(const std::string &data)
{
    // The file of tmpfile disappears when the stream is closed, so callers need nothing beyond
    // fclose; a null result is passed on for them to check.
    FILE *f = tmpfile();
    if (f) {
        fwrite(data.data(), 1, data.size(), f);
        // Besides going back to the start, this is the repositioning C requires between writing
        // and reading on the same stream.
        rewind(f);
    }
    return f;
}

// Runs a program with an argument vector (no shell) and returns its standard output;
// *status gets the exit status, -1 when it could not be run.
std::string run_capture(const std::vector<std::string> &args, int *status)
{
    // Holds pointers into the strings of args, which stay valid because args outlives the call;
    // execvp needs the closing null pointer.
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    *status = -1;
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execvp(argv[0], argv.data());
        // Uses _exit so that the child neither flushes stdio buffers copied from the parent nor
        // runs its exit handlers. A program that could not be started therefore shows up as status
        // 127.
        _exit(127);
    }
    // The parent has to close its write end, or the read loop would never see the end of the data.
    // After a failed fork this also ends the loop at once, and the status stays -1.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t got;
    // Reads to the end before waiting: a child blocked on a full pipe would not exit, and waiting
    // first would hang both.
    while ((got = read(fds[0], buf, sizeof(buf))) > 0)
        out.append(buf, (size_t)got);
    close(fds[0]);
    int st = 0;
    // A child ended by a signal has no exit status, so -1 remains.
    if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st))
        *status = WEXITSTATUS(st);
    return out;
}

TEST_F(SupportText, ChecksumVectors)
{
    // The length does not enter the checksum: abc with and without a trailing zero byte give the
    // same value, and seven zero bytes give 0 like an empty input.
    struct crc_case {
        const char *data;
        size_t n;
        uint32_t crc;
    } cases[] = {
        {"", 0, 0},
        {"abc", 3, 0x85898C01u},
        {"abc\0", 4, 0x85898C01u}, // a short last word is padded with zero bytes
        {"abcdefgh", 8, 0xEAEFF4F9u},
        {"\0\0\0\0\0\0\0", 7, 0},
    };
    for (const crc_case &c : cases)
        EXPECT_EQ(c.crc, support::compute_crc(c.data, c.n)) << "length " << c.n;
}

TEST_F(SupportText, Base64DecodeTable)
{
    // A buffer that is too small is no error: with room for 2, TWFu gives Ma and result 0. A text
    // length that is no multiple of four is refused with -999.
    struct decode_case {
        const char *text;
        int room;
        int result;
        std::string bytes;
    } cases[] = {
        {"TWE=", 10, 0, "Ma"},
        {"TQ==", 10, 0, "M"},
        {"TWFu", 10, 0, "Man"},
        {"TWFuTWFu", 10, 0, "ManMan"},
        {"TWFu", 2, 0, "Ma"},                      // cut to the buffer
        {"TWFu=WFu", 10, 0, std::string("Man\0\0\0", 6)}, // a group starting with '='
        {"====", 10, 0, std::string(1, '\0')},
        {"", 10, 0, ""},
        {"TWFuT", 10, -999, ""},
        {"TWE", 10, -999, ""},
    };
    for (const decode_case &c : cases) {
        SCOPED_TRACE(c.text);
        unsigned char out[16];
        memset(out, 0xEE, sizeof(out));
        // Goes in as the room and comes back as the number of bytes written; on a refusal it keeps
        // its value.
        int size = c.room;
        int rc = g_support->base64_decode(c.text, (int)strlen(c.text), out, &size);
        EXPECT_EQ(c.result, rc);
        if (rc != 0) {
            EXPECT_EQ(c.room, size);
            continue;
        }
        ASSERT_EQ((int)c.bytes.size(), size);
        EXPECT_EQ(0, memcmp(out, c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(0xEE, out[size]) << "byte behind the count written";
    }
}

TEST_F(SupportText, Base64EncodeTable)
{
    // A terminator is written only if room is left after the text: Man needs 4 characters, so 4
    // bytes succeed without one and 10 bytes get one. ManM needs 8 characters, so 7 bytes are
    // refused.
    struct encode_case {
        const char *data;
        int room;
        int result;
        const char *text;
        bool terminated;
    } cases[] = {
        {"", 1, 0, "", true},
        {"", 0, 0, "", false},
        {"M", 10, 0, "TQ==", true},
        {"Ma", 10, 0, "TWE=", true},
        {"Man", 10, 0, "TWFu", true},
        {"Man", 4, 0, "TWFu", false}, // exactly the text: no terminator
        {"ManM", 7, -999, "", false},
    };
    for (const encode_case &c : cases) {
        SCOPED_TRACE(c.data);
        char out[16];
        memset(out, '#', sizeof(out));
        int size = c.room;
        int len = (int)strlen(c.data);
        int rc = g_support->base64_encode(reinterpret_cast<const unsigned char *>(c.data), len,
                                          out, &size);
        ASSERT_EQ(c.result, rc);
        if (rc != 0)
            continue;
        EXPECT_EQ(support::base64_length(len), size);
        // Built with an explicit size, because the text may have no terminator.
        EXPECT_EQ(std::string(c.text), std::string(out, (size_t)size));
        EXPECT_EQ(c.terminated ? '\0' : '#', out[size]);
    }
}

TEST_F(SupportText, Base64MatchesCoreutils)
{
    std::string dir = env_->path("temp");
    srand(4711);
    // Covers the three possible remainders of a division by 3, and so the padded and unpadded
    // endings. The longest input, 64 bytes, gives 22 groups or 88 characters, which fits text.
    for (int len = 0; len <= 64; len++) {
        SCOPED_TRACE(len);
        std::string data;
        for (int i = 0; i < len; i++)
            data += (char)(rand() & 0xFF);
        std::string raw_path = dir + "/raw.bin";
        ASSERT_TRUE(qf_test::write_file(raw_path, data));

        int status;
        // The option -w 0 turns off line wrapping, which would otherwise put line breaks into the
        // longer references.
        std::string reference = run_capture({"base64", "-w", "0", raw_path}, &status);
        ASSERT_EQ(0, status) << "coreutils base64 could not be run";

        char text[128];
        int size = (int)sizeof(text);
        ASSERT_EQ(0, g_support->base64_encode(reinterpret_cast<const unsigned char *>(data.data()),
                                              len, text, &size));
        EXPECT_EQ(reference, std::string(text, (size_t)size));

        unsigned char back[80];
        int count = (int)sizeof(back);
        // Decodes the program's text, while below the program decodes ours, so an error made alike
        // in both of our directions cannot cancel itself out.
        ASSERT_EQ(0, g_support->base64_decode(reference.c_str(), (int)reference.size(), back,
                                              &count));
        EXPECT_EQ(data, std::string(reinterpret_cast<char *>(back), (size_t)count));

        std::string text_path = dir + "/text.b64";
        ASSERT_TRUE(qf_test::write_file(text_path, std::string(text, (size_t)size)));
        EXPECT_EQ(data, run_capture({"base64", "-d", text_path}, &status));
        EXPECT_EQ(0, status);
    }
}

TEST_F(SupportText, UrlEncodeTable)
{
    // A further character is taken only while more than 4 bytes are free. With size 6, the a
    // leaves 5, so %20 still fits and leaves 2, and the rest is cut. Result 1 means fewer than 4
    // bytes were left or text remained, so it can also occur with a complete output. The
    // characters - _ . ~ are encoded too, and hex digits are lower case.
    struct url_case {
        const char *text;
        int size;
        const char *out;
        int result;
    } cases[] = {
        {"a b/c", 20, "a%20b%2fc", 0},
        {"a b/c", 6, "a%20", 1},
        {"\xc3\xa9t\xc3\xa9", 20, "%c3%a9t%c3%a9", 0},
        {"AZaz09-_.~", 40, "AZaz09%2d%5f%2e%7e", 0},
        {"abcdef", 6, "ab", 1},   // stopped with exactly 4 bytes of room: cut
        {"ab", 6, "ab", 0},       // ended with exactly 4 bytes of room: whole
        {"a b", 6, "a%20", 1},    // whole, but fewer than 4 bytes of room were left
        {"abc", 4, "", 1},
        {"", 10, "", 0},
    };
    for (const url_case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " into " + std::to_string(c.size));
        char out[48];
        memset(out, '#', sizeof(out));
        EXPECT_EQ(c.result, g_support->url_encode(c.text, out, c.size));
        EXPECT_STREQ(c.out, out);
        for (size_t i = (size_t)c.size; i < sizeof(out); i++)
            ASSERT_EQ('#', out[i]) << "written beyond the buffer at " << i;
    }
}

TEST_F(SupportText, GetLineTable)
{
    // CR and LF each end a line, so a CR LF pair yields an extra empty line. When the buffer is
    // full, one more character is read and lost: with size 5 that is the e of abcdefg, but in abcd
    // it is the line end, so no empty line follows.
    struct line_case {
        const char *data;
        int size;
        std::vector<std::string> lines;
    } cases[] = {
        {"abcdefg\n", 5, {"abcd", "fg"}}, // the e is dropped
        {"abcd\nxy", 5, {"abcd", "xy"}},  // a full buffer then the line end
        {"one\ntwo\n", 80, {"one", "two"}},
        {"one\rtwo", 80, {"one", "two"}},
        {"one\r\ntwo\r\n", 80, {"one", "", "two", ""}},
        {"\n\n", 80, {"", ""}},
        {"", 80, {}},
        {"abc", 1, {"", "", ""}}, // no room: each call drops one character
    };
    for (const line_case &c : cases) {
        SCOPED_TRACE(c.data);
        FILE *f = stream_of(c.data);
        ASSERT_NE(nullptr, f);
        std::vector<std::string> got;
        char buf[80];
        // Limits the calls, so a get_line that never reported the end would fail the comparison
        // and not hang the test.
        for (int guard = 0; guard < 20; guard++) {
            memset(buf, '#', sizeof(buf));
            char *line = g_support->get_line(buf, c.size, f);
            if (!line) {
                // At the end of the data the buffer is emptied as well, so a caller who ignores
                // the null result does not see the previous line again.
                EXPECT_EQ('\0', buf[0]);
                break;
            }
            EXPECT_EQ(buf, line);
            ASSERT_LT(strlen(buf), (size_t)c.size);
            got.push_back(buf);
        }
        fclose(f);
        EXPECT_EQ(c.lines, got);
    }
}

TEST_F(SupportText, LoadFileIntoBuffer)
{
    // The sizes run from an empty file to 70000 bytes; the third one has a zero byte and CR LF
    // inside, which must come through unchanged.
    struct load_case {
        std::string data;
    } cases[] = {{""}, {"x"}, {std::string("head\0tail\r\n", 11)}, {std::string(70000, 'q')}};
    for (const load_case &c : cases) {
        SCOPED_TRACE(c.data.size());
        FILE *f = stream_of(c.data);
        ASSERT_NE(nullptr, f);
        // The loader has to go back to the start itself, otherwise the first byte would be missing
        // from the result.
        fgetc(f); // the stream need not be at its start
        int blocks = g_support->live_blocks();
        long length = -7;
        char *buf = g_support->load_file_into_buffer(f, &length);
        fclose(f);
        ASSERT_NE(nullptr, buf);
        EXPECT_EQ((long)c.data.size(), length);
        // Uses the returned length, because a zero byte in the data would end a plain C string
        // early; the added terminator lies one byte behind that length.
        EXPECT_EQ(c.data, std::string(buf, (size_t)length));
        EXPECT_EQ('\0', buf[length]);
        EXPECT_EQ(blocks + 1, g_support->live_blocks());
        env_->clear_log();
        g_support->print_memory_usage(1);
        EXPECT_NE(std::string::npos, env_->log().find("support::load_file_into_buffer(buffer)"));
        g_support->memfree(buf);
    }

    // The length output is optional.
    FILE *f = stream_of("abc");
    char *buf = g_support->load_file_into_buffer(f, nullptr);
    fclose(f);
    ASSERT_NE(nullptr, buf);
    EXPECT_STREQ("abc", buf);
    g_support->memfree(buf);
}

TEST_F(SupportText, LoadFileIntoBufferRefusals)
{
    env_->clear_log();
    // A value no file size can have, so the later checks show that a refusal leaves the output
    // untouched.
    long length = -7;
    EXPECT_EQ(nullptr, g_support->load_file_into_buffer(nullptr, &length));
    EXPECT_NE(std::string::npos,
              env_->log().find("support::load_file_into_buffer: could not open input file:"));
    EXPECT_EQ(-7, length);

    // A pipe has no size: refused like a failed allocation, nothing allocated.
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    // Three bytes fit into the pipe, so the write does not block although nobody reads yet.
    ASSERT_EQ(3, write(fds[1], "abc", 3));
    close(fds[1]);
    FILE *f = fdopen(fds[0], "rb");
    ASSERT_NE(nullptr, f);
    int blocks = g_support->live_blocks();
    env_->clear_log();
    EXPECT_EQ(nullptr, g_support->load_file_into_buffer(f, &length));
    // Closes the read end of the pipe too, since fdopen handed that descriptor to the stream.
    fclose(f);
    EXPECT_NE(std::string::npos,
              env_->log().find("support::load_file_into_buffer: could not alloc input buffer"));
    EXPECT_EQ(blocks, g_support->live_blocks());
    EXPECT_EQ(-7, length);
}

TEST_F(SupportText, PhpSerializeTable)
{
    // The empty key and value must still be written with length 0, and the quote in the last value
    // is not escaped: the length 3 in front marks where the string ends.
    const char *keys[] = {"user", "pw", ""};
    const char *values[] = {"anna", "", "x\"y"};
    const std::string full = "a:3:{s:4:\"user\";s:4:\"anna\";s:2:\"pw\";s:0:\"\";"
                             "s:0:\"\";s:3:\"x\"y\";}";
    // The size must include the terminator. The full text has 61 characters, so 62 bytes succeed
    // and 61 are refused; likewise a:0:{} has 6 characters and fails in 6 bytes.
    struct php_case {
        int count;
        size_t size;
        int result;
        std::string out;
    } cases[] = {
        {0, 64, 0, "a:0:{}"},
        {3, 128, 0, full},
        {3, full.size() + 1, 0, full},
        {3, full.size(), -999, ""},
        {1, 10, -999, ""},
        {0, 6, -999, ""},
    };
    for (const php_case &c : cases) {
        SCOPED_TRACE(c.size);
        char out[160];
        memset(out, '#', sizeof(out));
        int rc = g_support->php_serialize(keys, values, c.count, out, c.size);
        EXPECT_EQ(c.result, rc);
        // Checked after a refusal too, so the buffer can be read as a string whatever the result;
        // strnlen keeps the check itself inside out.
        EXPECT_LT(strnlen(out, sizeof(out)), c.size) << "not terminated inside the buffer";
        if (rc == 0) {
            EXPECT_EQ(c.out, std::string(out));
        }
        for (size_t i = c.size; i < sizeof(out); i++)
            ASSERT_EQ('#', out[i]) << "written beyond the buffer at " << i;
    }
}

} // namespace
