// Tests of the settings-file writers: golden bytes of the text and packed forms, round trips
// through text and inverted files, and failures that must leave the old file whole.
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/test_env.h"
#include "settings/ini_class.h"
#include "settings/inifile.h"
#include "settings/settings_test_util.h"

namespace {

using qf_test::dump;

struct value {
    std::string text;
    int quoted;
};

// Builds the model through cursor_ instead of parsing it, so the writers are tested apart from the
// parser. Tests start with an empty section S, and reread() uses a separate model.
class InifileWriter : public qf_test::env_test {
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown(), so that the file behind cursor_ is
        // closed before the test environment is taken down.
        qf_test::env_test::SetUp();
        ASSERT_EQ(0, cursor_.new_file());
        ASSERT_EQ(0, cursor_.add_section("S"));
    }
    void TearDown() override
    {
        cursor_.close();
        qf_test::env_test::TearDown();
    }
    // Adds an item with values of exactly these texts and quoted flags.
    void add_item(const char *name, const std::vector<value> &values)
    {
        // A failed ASSERT_ leaves just this helper, not the calling test, which then goes on with
        // an incomplete item.
        ASSERT_EQ(0, cursor_.add_item(name));
        for (const value &v : values) {
            ASSERT_EQ(0, cursor_.add_param());
            ASSERT_EQ(0, cursor_.get_param()->set_text(v.text.c_str(), v.quoted));
        }
    }
    // Asks the cursor on each call, as GoldenBytes replaces the file behind it between cases.
    inifile &file() { return *cursor_.get_file(); }
    std::string path(const char *name) { return env_->path(name); }
    // Reads a file back into a fresh model and dumps it.
    std::string reread(const std::string &file_path, int expected = 0)
    {
        inifile back;
        // EXPECT_ and not ASSERT_, which cannot be used in a function that returns a value.
        EXPECT_EQ(expected, back.open(file_path.c_str()));
        return dump(back);
    }
    ini_class cursor_;
};

struct golden_case {
    const char *label;
    int packed;
    std::vector<value> values;
    std::string bytes; // what follows "a=" up to the line end
};

// In the text form an empty last value needs its quotes, because the parser drops an empty value
// after a final comma. In the packed form one larger number turns the whole item into words: 7 and
// 300 give the count 2, then 00 07 and 01 2C. One value that is no plain number, such as 007 or a
// quoted x, keeps the numbers beside it as text too. An empty value is packed as hexadecimal with
// a count of 0.
const golden_case golden_cases[] = {
    {"text: numbers plain, strings quoted", 0, {{"12", 0}, {"x y", 1}}, "12,\"x y\""},
    {"text: escapes in quoted values", 0, {{"t\tn\nr\rq\"b\\", 1}},
     "\"t\\tn\\nr\\rq\\\"b\\\\\""},
    {"text: separators inside quotes stay", 0, {{",;=[]", 1}}, "\",;=[]\""},
    {"text: an empty last value is quoted", 0, {{"1", 0}, {"", 0}}, "1,\"\""},
    {"text: an empty first or middle value stays bare", 0, {{"", 0}, {"", 0}, {"3", 0}}, ",,3"},
    {"text: an empty quoted value", 0, {{"", 1}}, "\"\""},
    {"packed: bytes", 1, {{"7", 0}, {"200", 0}, {"0", 0}}, QF_BYTES("\x01\x03\x07\xC8\x00")},
    {"packed: words", 1, {{"7", 0}, {"300", 0}}, QF_BYTES("\x02\x00\x02\x00\x07\x01\x2C")},
    {"packed: a leading double zero stays text", 1, {{"007", 0}, {"1", 0}}, "007,1"},
    {"packed: hexadecimal", 1, {{"1f2e", 0}}, QF_BYTES("\x06\x02\x1f\x2e")},
    {"packed: double zero as hexadecimal", 1, {{"00", 0}}, QF_BYTES("\x06\x01\x00")},
    {"packed: an empty unquoted value", 1, {{"1", 0}, {"", 0}},
     QF_BYTES("1,\x06\x00")},
    {"packed: a range is no number", 1, {{"1-2", 0}, {"3", 0}}, "1-2,3"},
    {"packed: a date is no number", 1, {{"2024-01-05", 0}}, "2024-01-05"},
    {"packed: a negative number stays text", 1, {{"-5", 0}}, "-5"},
    {"packed: above the word range", 1, {{"65536", 0}}, "65536"},
    {"packed: a quoted value beside a number", 1, {{"x", 1}, {"5", 0}}, "\"x\",5"},
    {"packed: upper-case hexadecimal stays text", 1, {{"1F2E", 0}}, "1F2E"},
};

TEST_F(InifileWriter, GoldenBytes)
{
    int n = 0;
    for (const golden_case &c : golden_cases) {
        SCOPED_TRACE(c.label);
        cursor_.close();
        ASSERT_EQ(0, cursor_.new_file());
        ASSERT_EQ(0, cursor_.add_section("S"));
        add_item("a", c.values);
        // A new name per case, so that no case writes over the file of an earlier one.
        std::string out = path(("golden" + std::to_string(n++) + ".ini").c_str());
        ASSERT_EQ(0, file().write(out.c_str(), c.packed));
        EXPECT_EQ("\n[S]\na=" + c.bytes + "\n", qf_test::read_file(out));
    }
}

TEST_F(InifileWriter, SectionsAreSeparatedByEmptyLines)
{
    add_item("x", {{"1", 0}});
    ASSERT_EQ(0, cursor_.add_section("T u"));
    add_item("y z", {{"2", 0}});
    ASSERT_EQ(0, cursor_.add_item("none"));
    ASSERT_EQ(0, file().write_text(path("two.ini").c_str()));
    // An item without values is written as "none=", which the parser would read as one empty
    // value. That is why it is checked by its bytes and not by a round trip.
    EXPECT_EQ("\n[S]\nx=1\n\n[T u]\ny z=2\nnone=\n", qf_test::read_file(path("two.ini")));
}

TEST_F(InifileWriter, TextRoundTripKeepsEveryCharacter)
{
    // The quotes carry what a bare value would lose, such as blanks at the edges. Line ends must
    // be written as escapes, since the parser ends a line even inside quotes.
    const char *texts[] = {"a,b", "a;b", "a=b", "[x]", "say \"hi\"", "back\\slash",
                           "tab\there", "line\nend", "cr\rlf", "", " edge ", "\\\"", "\\"};
    std::vector<value> values;
    for (const char *t : texts)
        values.push_back({t, 1});
    values.push_back({"-12", 0});
    add_item("all", values);
    add_item("one", {{";not a comment", 1}});
    std::string before = dump(file());
    ASSERT_EQ(0, file().write_text(path("round.ini").c_str()));
    EXPECT_EQ(before, reread(path("round.ini")));
}

TEST_F(InifileWriter, InvertedRoundTripKeepsTextsAndQuoting)
{
    std::vector<value> bytes, words, hex;
    // 255 values, from 0 to 254: the highest number of values a one-byte count can tell.
    for (int i = 0; i < 255; i++)
        bytes.push_back({std::to_string(i), 0});
    // 300 values, from 5 to 59805: all fit in a word, but their number needs a two-byte count.
    for (int i = 0; i < 300; i++)
        words.push_back({std::to_string(i * 200 + 5), 0});
    add_item("bytes", bytes);
    add_item("words", words);
    add_item("single", {{"65535", 0}});
    add_item("texts", {{"1-2", 0}, {"2024-01-05", 0}, {"007", 0}, {"x,\"y\";\t\\", 1}});
    add_item("hex", {{"00ff", 0}, {"", 0}, {"zz", 0}, {"12", 1}});
    ASSERT_EQ(0, file().write_binary(path("inv.ini").c_str()));
    std::string raw = qf_test::read_file(path("inv.ini"));
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ('\xF5', raw[0]);

    // Plain numbers come back unquoted, packed hexadecimal texts come back quoted.
    std::string expected = "[S]\nbytes=";
    for (const value &v : bytes)
        expected += "(" + v.text + ")";
    expected += "\nwords=";
    for (const value &v : words)
        expected += "(" + v.text + ")";
    expected += "\nsingle=(65535)\ntexts=(1-2)(2024-01-05)(007)\"x,\"y\";\t\\\"\n"
                "hex=\"00ff\"\"\"(zz)\"12\"\n";
    EXPECT_EQ(expected, reread(path("inv.ini")));
}

// An empty last value comes back from both forms.
TEST_F(InifileWriter, EmptyLastValueInBothForms)
{
    // Added unquoted, the empty value comes back quoted: the text form writes a pair of quotes,
    // the packed one a hexadecimal value of length 0, which the parser marks as quoted.
    add_item("a", {{"1", 0}, {"", 0}});
    ASSERT_EQ(0, file().write_text(path("t.ini").c_str()));
    EXPECT_EQ("[S]\na=(1)\"\"\n", reread(path("t.ini")));
    ASSERT_EQ(0, file().write_binary(path("b.ini").c_str()));
    EXPECT_EQ("[S]\na=(1)\"\"\n", reread(path("b.ini")));
}

TEST_F(InifileWriter, UncreatableFileIsReportedWithItsPath)
{
    std::string out = path("no-such-dir/x.ini");
    env_->clear_log();
    EXPECT_EQ(-5, file().write_text(out.c_str()));
    EXPECT_NE(std::string::npos,
              env_->log().find("ERROR:\ninifile::write: could not open output file\n" + out +
                               "\n"));
    EXPECT_EQ(-5, file().write_binary(out.c_str()));
    EXPECT_FALSE(qf_test::exists(path("no-such-dir")));
}

// Runs a write in a child whose file size limit is a few bytes, with the signal of an
// oversized write ignored; the write's result.
int write_in_small_limit(inifile &file, const std::string &out, int form)
{
    // The size limit is set in a child so that it cannot hamper later writes of the test process;
    // fork() gives the child its own copy of the model.
    pid_t pid = fork();
    if (pid == 0) {
        // By default SIGXFSZ ends the process. When it is ignored, the oversized write fails with
        // an error that the writer can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Forms 0 and 1 are passed on as the packed flag of write(); 2 stands for the inverted
        // form.
        int result = form == 2 ? file.write_binary(out.c_str()) : file.write(out.c_str(), form);
        // _exit() skips the exit handlers and buffered output inherited from the test process. An
        // exit status has eight bits, so -9 leaves as 247 and the signed char below turns it back.
        _exit(static_cast<unsigned char>(result));
    }
    int status = 0;
    // pid is tested first, since waitpid(-1) would wait for any child. 1000 lies outside the range
    // of a signed char, so it cannot be taken for a write result.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return 1000;
    return static_cast<signed char>(WEXITSTATUS(status));
}

TEST_F(InifileWriter, FailedWriteLeavesTheOldFileWhole)
{
    std::vector<value> values;
    // 400 quoted texts come to far more than the 64 bytes allowed, so the write must fail in all
    // three forms.
    for (int i = 0; i < 400; i++)
        values.push_back({"value " + std::to_string(i), 1});
    add_item("many", values);
    std::string out = path("old.ini");
    const std::string old = "\n[Old]\nkept=1\n";
    ASSERT_TRUE(qf_test::write_file(out, old));
    const char *forms[] = {"text", "packed", "inverted"};
    for (int form = 0; form < 3; form++) {
        SCOPED_TRACE(forms[form]);
        EXPECT_EQ(-9, write_in_small_limit(file(), out, form));
        EXPECT_EQ(old, qf_test::read_file(out));
    }
    // No temporary file is left behind.
    DIR *dir = opendir(env_->root().c_str());
    ASSERT_NE(nullptr, dir);
    int leftovers = 0;
    // The prefix ends in a dot, so old.ini itself is not counted.
    while (dirent *e = readdir(dir))
        leftovers += std::string(e->d_name).rfind("old.ini.", 0) == 0;
    closedir(dir);
    EXPECT_EQ(0, leftovers);
}

TEST_F(InifileWriter, RewriteKeepsTheModeOfTheOldFile)
{
    add_item("a", {{"1", 0}});
    std::string out = path("mode.ini");
    ASSERT_TRUE(qf_test::write_file(out, "old"));
    // Set with chmod() because the umask could change a mode given at creation. 0640 also differs
    // from 0600 and 0644, which new files commonly get.
    ASSERT_EQ(0, chmod(out.c_str(), 0640));
    ASSERT_EQ(0, file().write_text(out.c_str()));
    struct stat st;
    ASSERT_EQ(0, stat(out.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 0777);
}

} // namespace
