// Tests of the settings-file cursor: navigation and edits as one table of steps with their
// results, model and position, the "not found" messages, numbers, the life of a file and
// scrambled values.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <sys/stat.h>

#include "common/test_env.h"
#include "settings/ini_class.h"
#include "settings/settings_test_util.h"

namespace {

using qf_test::dump;

// Drives an ini_class cursor through small settings files and compares what it returns, the model
// it leaves and where it stands. The table of cursor cases describes behaviour as steps: r turns
// each result into text, seq joins them, and one test opens the fixture afresh for each case and
// compares results, dump and position. The other tests open their own text or build a file with
// new_file, then check messages, number reading, writing and scrambled values. They work on the
// cursor_ member, which TearDown closes before the environment goes.
const char fixture[] = "[A]\na1=1,2,3\na2=x\na3=y\n[B]\nb1=10\nb2=\"s\"\n";
// How dump shows the fixture: an unquoted param stands in parentheses, a quoted one in its quotes,
// so a1=1,2,3 becomes three separate params. Cases that change nothing are compared with this
// text.
const char fixture_model[] = "[A]\na1=(1)(2)(3)\na2=(x)\na3=(y)\n[B]\nb1=(10)\nb2=\"s\"\n";

// The blank after each value separates the results, so 0, 0 and 1 read as "0 0 1 " with a blank at
// the end too.
std::string r(int result)
{
    return std::to_string(result) + " ";
}
// A null pointer becomes "-", which keeps the end of a walk apart from an empty text.
std::string r(const char *text)
{
    return std::string(text ? text : "-") + " ";
}

// The results of steps evaluated in order (the elements of a braced list are sequenced).
std::string seq(std::initializer_list<std::string> results)
{
    std::string out;
    for (const std::string &result : results)
        out += result;
    return out;
}

// "section/item/param" as the accessors give them, "-" for none.
std::string position(const ini_class &c)
{
    // An existing param with empty text leaves nothing after the last slash ("A/a2/"), while no
    // param at all gives "-".
    return std::string(c.get_section_name() ? c.get_section_name() : "-") + "/" +
           (c.get_item_name() ? c.get_item_name() : "-") + "/" +
           (c.get_param() ? c.get_param()->text : "-");
}

struct cursor_case {
    const char *label;
    // Receives the opened cursor and must return its results through seq, because function
    // arguments have no fixed order of evaluation but the elements of a braced list do.
    std::function<std::string(ini_class &)> steps; // the results of the steps
    const char *results;
    // An empty string is not the same as nullptr here: it expects a model with no sections left.
    const char *model;    // nullptr: the fixture unchanged
    const char *position;
};

// Results read 0 for done, 1 for not found, -999 for refused and "-" for a walk that found
// nothing. Section, item and param are kept separately: after B, b2, a failed section select moves
// the section to A but leaves b2 and its param, hence "A/b2/s". Edits check that the kept element
// belongs to the current parent, so delete_item then gives -999 and add_item goes into A. Names
// match regardless of case, as "B2" finds b2.
const cursor_case cursor_cases[] = {
    {"a missing section makes the first current, item and param stay",
     [](ini_class &c) { return seq({r(c.select_section("b")), r(c.select_item("B2")),
                               r(c.select_section("none"))}); },
     "0 0 1 ", nullptr, "A/b2/s"},
    {"a missing item makes the first current, the param stays",
     [](ini_class &c) { return seq({r(c.select_section("A")), r(c.select_item("a2")),
                               r(c.select_item("none"))}); },
     "0 0 1 ", nullptr, "A/a1/x"},
    {"a section select keeps the current param",
     [](ini_class &c) { return seq({r(c.select_section("A")), r(c.select_item("a2")),
                               r(c.select_section("B"))}); },
     "0 0 0 ", nullptr, "B/b1/x"},
    {"items added after a select go behind the first item, in order",
     [](ini_class &c) { return seq({r(c.select_section("B")), r(c.add_item("n1")),
                               r(c.add_number(1)), r(c.add_item("n2")), r(c.add_string("v"))}); },
     "0 0 0 0 0 ", "[A]\na1=(1)(2)(3)\na2=(x)\na3=(y)\n[B]\nb1=(10)\nn1=(1)\nn2=\"v\"\nb2=\"s\"\n",
     "B/n2/v"},
    {"deleting the first item makes the second current",
     [](ini_class &c) { return seq({r(c.select_section("A")), r(c.delete_item())}); },
     "0 0 ", "[A]\na2=(x)\na3=(y)\n[B]\nb1=(10)\nb2=\"s\"\n", "A/a2/-"},
    {"deleting a later item makes its predecessor current",
     [](ini_class &c) { return seq({r(c.select_section("A")), r(c.select_item("a3")),
                               r(c.delete_item())}); },
     "0 0 0 ", "[A]\na1=(1)(2)(3)\na2=(x)\n[B]\nb1=(10)\nb2=\"s\"\n", "A/a2/-"},
    {"deleting the first section makes the next current, the last one leaves none",
     [](ini_class &c) { return seq({r(c.select_section("A")), r(c.delete_section()),
                               r(c.get_section_name()), r(c.delete_section()),
                               r(c.delete_section()), r(c.first_section())}); },
     "0 0 B 0 -999 - ", "", "-/-/-"},
    {"deleting a later section makes its predecessor current",
     [](ini_class &c) { return seq({r(c.select_section("B")), r(c.delete_section())}); },
     "0 0 ", "[A]\na1=(1)(2)(3)\na2=(x)\na3=(y)\n", "A/-/-"},
    {"a section goes to the front without a current one, else behind it",
     [](ini_class &c) { return seq({r(c.add_section("F")), r(c.select_section("A")),
                               r(c.add_section("G")), r(c.first_item())}); },
     "0 0 0 - ", "[F]\n[A]\na1=(1)(2)(3)\na2=(x)\na3=(y)\n[G]\n[B]\nb1=(10)\nb2=\"s\"\n",
     "G/-/-"},
    {"delete_items empties the section",
     [](ini_class &c) { return seq({r(c.select_section("A")), r(c.delete_items()),
                               r(c.first_item())}); },
     "0 0 - ", "[A]\n[B]\nb1=(10)\nb2=\"s\"\n", "A/-/-"},
    {"deleting the first param makes the next current, a later one its predecessor",
     [](ini_class &c) { return seq({r(c.select_section("A")), r(c.select_item("a1")),
                               r(c.delete_param()), r(c.get_param()->text),
                               r(c.next_param()), r(c.delete_param())}); },
     "0 0 0 2 3 0 ", "[A]\na1=(2)\na2=(x)\na3=(y)\n[B]\nb1=(10)\nb2=\"s\"\n", "A/a1/2"},
    {"a param goes to the front without a current one, else behind it",
     [](ini_class &c) { return seq({r(c.select_section("A")), r(c.first_item()),
                               r(c.add_number(-5)), r(c.select_item("a2")),
                               r(c.add_string("")), r(c.get_param()->quoted)}); },
     "0 a1 0 0 0 1 ", "[A]\na1=(-5)(1)(2)(3)\na2=(x)\"\"\na3=(y)\n[B]\nb1=(10)\nb2=\"s\"\n",
     "A/a2/"},
    {"set_number replaces the current param, unquoted",
     [](ini_class &c) { return seq({r(c.select_section("B")), r(c.select_item("b2")),
                               r(c.set_number(-7))}); },
     "0 0 0 ", "[A]\na1=(1)(2)(3)\na2=(x)\na3=(y)\n[B]\nb1=(10)\nb2=(-7)\n", "B/b2/-7"},
    {"walking stays on the last element at the end",
     [](ini_class &c) { return seq({r(c.first_section()), r(c.next_section()),
                               r(c.next_section()), r(c.first_item()), r(c.next_item()),
                               r(c.next_item()), r(c.first_param()), r(c.next_param())}); },
     "A B - b1 b2 - s - ", nullptr, "B/b2/s"},
    {"select_item without a current section changes nothing",
     [](ini_class &c) { return seq({r(c.select_item("a1")), r(c.first_item()),
                               r(c.add_item("x")), r(c.delete_items())}); },
     "1 - -999 -999 ", nullptr, "-/-/-"},
    // An element kept from an earlier position never takes an edit meant for the current one.
    {"add_item after a failed section select goes into the current section",
     [](ini_class &c) { return seq({r(c.select_section("B")), r(c.select_item("b2")),
                               r(c.select_section("none")), r(c.add_item("n"))}); },
     "0 0 1 0 ", "[A]\nn=\na1=(1)(2)(3)\na2=(x)\na3=(y)\n[B]\nb1=(10)\nb2=\"s\"\n",
     "A/n/-"},
    {"a param kept from another item is not changed, deleted or walked on",
     [](ini_class &c) { return seq({r(c.select_section("A")), r(c.select_item("a1")),
                               r(c.select_section("B")), r(c.set_number(5)),
                               r(c.delete_param()), r(c.next_param())}); },
     "0 0 0 -999 -999 - ", nullptr, "B/b1/1"},
    {"add_param after a section select goes into the current item only",
     [](ini_class &c) { return seq({r(c.select_section("A")), r(c.select_item("a1")),
                               r(c.select_section("B")), r(c.add_number(5))}); },
     "0 0 0 0 ", "[A]\na1=(1)(2)(3)\na2=(x)\na3=(y)\n[B]\nb1=(5)(10)\nb2=\"s\"\n", "B/b1/5"},
    {"an item kept from another section is not deleted or walked on",
     [](ini_class &c) { return seq({r(c.select_section("B")), r(c.select_item("b2")),
                               r(c.select_section("none")), r(c.delete_item()),
                               r(c.next_item()), r(c.first_param())}); },
     "0 0 1 -999 - - ", nullptr, "A/b2/s"},
};

class IniCursor : public qf_test::env_test {
protected:
    void TearDown() override
    {
        // Closed before the environment is torn down, also when a failed assertion left a test
        // with its file open.
        cursor_.close();
        qf_test::env_test::TearDown();
    }
    // Opens a file of these bytes in the cursor.
    int open_text(const std::string &text)
    {
        std::string path = env_->path("cursor.ini");
        // EXPECT and not ASSERT, as the latter returns without a value and does not compile in a
        // function returning int.
        EXPECT_TRUE(qf_test::write_file(path, text));
        // The result is passed on unchecked, because some tests want the open to fail.
        return cursor_.open(path.c_str());
    }
    ini_class cursor_;
};

TEST_F(IniCursor, StepsGiveTheirResultsModelAndPosition)
{
    for (const cursor_case &c : cursor_cases) {
        SCOPED_TRACE(c.label);
        // Edits of the previous case live in the model, so the same text is written and opened
        // again for each one.
        ASSERT_EQ(0, open_text(fixture));
        // The steps have to run before the dump and the position are taken, since both describe
        // the state they leave behind.
        EXPECT_EQ(c.results, c.steps(cursor_));
        EXPECT_EQ(c.model ? c.model : fixture_model, dump(*cursor_.get_file()));
        EXPECT_EQ(c.position, position(cursor_));
        cursor_.close();
    }
}

TEST_F(IniCursor, WithoutFileReadsFindNothingAndEditsAreRefused)
{
    // A marker value: reads that find nothing must leave the caller's number alone, which is
    // checked after the last of them.
    int32_t n = 77;
    EXPECT_EQ(nullptr, cursor_.first_section());
    EXPECT_EQ(nullptr, cursor_.next_section());
    // Without a file a select reports 1, the same as for an unknown name, whereas the edits below
    // report -999.
    EXPECT_EQ(1, cursor_.select_section("A"));
    EXPECT_EQ(nullptr, cursor_.first_item());
    EXPECT_EQ(nullptr, cursor_.first_param());
    EXPECT_EQ(1, cursor_.first_number(&n));
    EXPECT_EQ(1, cursor_.getitemstring("a", &n));
    EXPECT_EQ(77, n);
    // Wrapped in functions so that one loop can hold different calls to the same refusal.
    const std::function<int()> edits[] = {
        [&] { return cursor_.add_section("x"); }, [&] { return cursor_.delete_section(); },
        [&] { return cursor_.add_item("x"); },    [&] { return cursor_.delete_item(); },
        [&] { return cursor_.delete_items(); },   [&] { return cursor_.add_param(); },
        [&] { return cursor_.delete_param(); },   [&] { return cursor_.add_string("x"); },
        [&] { return cursor_.add_number(1); },    [&] { return cursor_.set_number(1); },
        [&] { return cursor_.add_cryptstring("x"); },
        [&] { return cursor_.write(env_->path("x.ini").c_str()); },
    };
    for (const auto &edit : edits)
        EXPECT_EQ(-999, edit());
    // The refused write must not leave an empty file behind either.
    EXPECT_FALSE(qf_test::exists(env_->path("x.ini")));
}

TEST_F(IniCursor, FailedOpenLeavesNoFileAndNoPosition)
{
    ASSERT_EQ(0, open_text(fixture));
    ASSERT_EQ(0, cursor_.select_section("B"));
    // The open of a missing file gives -5 and also gives up the file that was open before,
    // position included; the cursor does not fall back to the old one.
    EXPECT_EQ(-5, cursor_.open(env_->path("none.ini").c_str()));
    EXPECT_EQ(nullptr, cursor_.get_file());
    EXPECT_EQ("-/-/-", position(cursor_));
    // An item that stands before the first section makes the open fail with -999.
    EXPECT_EQ(-999, open_text("x=1\n"));
    EXPECT_EQ(nullptr, cursor_.get_file());
    // These three bytes are turned down with 1, a third result beside -5 and -999; in each case no
    // file stays open.
    EXPECT_EQ(1, open_text(QF_BYTES("\xF5\x01\x02")));
    EXPECT_EQ(nullptr, cursor_.get_file());
}

TEST_F(IniCursor, MissingItemsAreLoggedWithTheCursorName)
{
    ASSERT_EQ(0, cursor_.new_file());
    ASSERT_EQ(0, cursor_.add_section("S"));
    // An item without a param, to tell a missing item from a missing value.
    ASSERT_EQ(0, cursor_.add_item("empty"));
    cursor_.set_name("reader::scan");
    int32_t n = 42;
    // The two readers differ in their wording: the string reader puts an ERROR line first and
    // speaks of a stringparam, the number reader does neither.
    struct {
        const char *label;
        std::function<bool()> call; // true when the call reported the miss
        const char *log;
    } cases[] = {
        {"string, missing item", [&] { return !cursor_.getitemstring("gone"); },
         "ERROR:\nreader::scan: item 'gone' not found\n"},
        {"string, no param", [&] { return !cursor_.getitemstring("empty"); },
         "ERROR:\nreader::scan: stringparam 'empty' not found\n"},
        {"number, missing item", [&] { return cursor_.getitemstring("gone", &n) == 1; },
         "reader::scan: item 'gone' not found\n"},
        {"number, no param", [&] { return cursor_.getitemstring("empty", &n) == 1; },
         "reader::scan: param 'empty' not found\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The comparison takes the whole log, so messages of the case before must be gone.
        env_->clear_log();
        EXPECT_TRUE(c.call());
        EXPECT_EQ(c.log, env_->log());
    }
    // None of the calls above that missed may have written to the number.
    EXPECT_EQ(42, n);

    // Without a name, a missing item goes unlogged by the number reader; a missing param not.
    cursor_.set_name(nullptr);
    env_->clear_log();
    EXPECT_EQ(1, cursor_.getitemstring("gone", &n));
    EXPECT_EQ("", env_->log());
    EXPECT_EQ(1, cursor_.getitemstring("empty", &n));
    // With no name set, the message starts at the colon that would follow it.
    EXPECT_EQ(": param 'empty' not found\n", env_->log());
}

TEST_F(IniCursor, LongMessagesAreCutToTheBuffer)
{
    ASSERT_EQ(0, cursor_.new_file());
    ASSERT_EQ(0, cursor_.add_section("S"));
    // Longer than the message buffer, so the name alone fills it and the words about the item are
    // lost.
    std::string name(300, 'n');
    cursor_.set_name(name.c_str());
    env_->clear_log();
    EXPECT_EQ(nullptr, cursor_.getitemstring("gone"));
    // The cut text has message_size - 1 characters, leaving one place for the closing null. The
    // ERROR line and the last line end are added outside that limit.
    std::string expected = "ERROR:\n" + name.substr(0, ini_class::message_size - 1) + "\n";
    EXPECT_EQ(expected, env_->log());
    // cursor_ is a member and outlives the local name, so it gets another name before this one is
    // destroyed.
    cursor_.set_name("");
}

TEST_F(IniCursor, NumbersAreReadFromDigitsAndMinusSignsAndCutTo32Bits)
{
    // A character other than a digit or a minus sign makes the result -1, as in 12abc or 0x10, and
    // so does an empty value. A minus inside is let through: 1-2 reads as 1. Large values keep
    // their low 32 bits: 4294967297 is 2^32 + 1 and gives 1, while 2147483648 is 2^31 and turns
    // into INT32_MIN. Quotes and outer blanks do not count.
    struct {
        const char *text;
        int32_t number;
    } cases[] = {
        {"12", 12},      {"-5", -5},         {"12abc", -1},          {"", -1},
        {"1-2", 1},      {"007", 7},         {"4294967297", 1},      {"2147483648", INT32_MIN},
        {"\"3\"", 3},    {" 4 ", 4},         {"0x10", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(0, open_text(std::string("[S]\na=") + c.text + "\n"));
        ASSERT_EQ(0, cursor_.select_section("S"));
        int32_t n = 99;
        // The call returns 0 even when the text is no number, so a caller cannot tell an
        // unreadable value from a genuine -1 by the result.
        EXPECT_EQ(0, cursor_.getitemstring("a", &n));
        EXPECT_EQ(c.number, n);
        cursor_.close();
    }
}

TEST_F(IniCursor, NumberWalkGoesThroughTheParams)
{
    // The middle param is no number: it gives -1 and the walk goes on to the 3 behind it.
    ASSERT_EQ(0, open_text("[S]\na=1,x,3\n"));
    ASSERT_EQ(0, cursor_.select_section("S"));
    ASSERT_EQ(0, cursor_.select_item("a"));
    int32_t n[3] = {0, 0, 0};
    EXPECT_EQ(0, cursor_.first_number(&n[0]));
    EXPECT_EQ(0, cursor_.next_number(&n[1]));
    EXPECT_EQ(0, cursor_.next_number(&n[2]));
    // Past the last param next_number returns 1 and leaves its argument as it was, which the 55
    // shows.
    int32_t end = 55;
    EXPECT_EQ(1, cursor_.next_number(&end));
    EXPECT_EQ(1, n[0]);
    EXPECT_EQ(-1, n[1]);
    EXPECT_EQ(3, n[2]);
    EXPECT_EQ(55, end);
}

TEST_F(IniCursor, BuiltFileIsWrittenAndReadBack)
{
    ASSERT_EQ(0, cursor_.new_file());
    // Each add makes the new element current, so the item lands in this section and the string in
    // that item without a select in between.
    ASSERT_EQ(0, cursor_.add_section("Header"));
    ASSERT_EQ(0, cursor_.add_item("Kind"));
    ASSERT_EQ(0, cursor_.add_string("settings"));
    ASSERT_EQ(0, cursor_.add_section("Values"));
    ASSERT_EQ(0, cursor_.add_item("List"));
    ASSERT_EQ(0, cursor_.add_number(-5));
    ASSERT_EQ(0, cursor_.add_number(40000));
    // An empty string is a real param and is written as a pair of quotes, not as nothing after the
    // comma.
    ASSERT_EQ(0, cursor_.add_string(""));
    ASSERT_EQ(0, cursor_.add_item("Text"));
    // Holds the comma, semicolon and quotes that have a meaning in the file; it has to come back
    // unchanged after writing and reading.
    ASSERT_EQ(0, cursor_.add_string("a, b; \"c\""));
    std::string out = env_->path("built.ini");
    ASSERT_EQ(0, cursor_.write(out.c_str()));
    // The exact bytes: a blank line before each section, numbers bare, strings quoted, and a
    // backslash before a quote inside a string.
    EXPECT_EQ("\n[Header]\nKind=\"settings\"\n\n[Values]\nList=-5,40000,\"\"\n"
              "Text=\"a, b; \\\"c\\\"\"\n",
              qf_test::read_file(out));
    // Closing and opening again makes the checks below read the file on disk instead of the model
    // built above.
    cursor_.close();
    ASSERT_EQ(0, cursor_.open(out.c_str()));
    ASSERT_EQ(0, cursor_.select_section("values"));
    EXPECT_STREQ("a, b; \"c\"", cursor_.getitemstring("TEXT"));
    // The count runs across sections: Kind is 256, List 257 and Text 258. The lookup just before
    // has made Text the current item.
    EXPECT_EQ(258, cursor_.get_item_number()) << "items read from a file are numbered from 256";
}

TEST_F(IniCursor, ScrambledValuesAreStoredAndRestored)
{
    ASSERT_EQ(0, cursor_.new_file());
    ASSERT_EQ(0, cursor_.add_section("S"));
    ASSERT_EQ(0, cursor_.add_item("Password"));
    ASSERT_EQ(0, cursor_.add_cryptstring("pass, word"));
    ASSERT_EQ(0, cursor_.add_item("Pair"));
    // A scrambled value followed by a plain one in the same item, for the check on which of them
    // is restored.
    ASSERT_EQ(0, cursor_.add_cryptstring("first"));
    ASSERT_EQ(0, cursor_.add_string("plain"));
    std::string out = env_->path("secret.ini");
    ASSERT_EQ(0, cursor_.write(out.c_str()));
    std::string written = qf_test::read_file(out);
    // Looks at the raw bytes of the file: the plain text must not occur in it, and the stored
    // value starts with the mark $& inside its quotes.
    EXPECT_EQ(std::string::npos, written.find("pass, word"));
    EXPECT_NE(std::string::npos, written.find("Password=\"$&"));
    struct stat st;
    ASSERT_EQ(0, stat(out.c_str(), &st));
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(0600u, st.st_mode & 0777) << "a file holding a password is the owner's only";
    cursor_.close();

    ASSERT_EQ(0, cursor_.open(out.c_str()));
    ASSERT_EQ(0, cursor_.select_section("S"));
    // The item's single value is also its last, so it comes back in plain text.
    EXPECT_STREQ("pass, word", cursor_.getitemstring("Password"));
    const char *first = cursor_.getitemstring("Pair");
    ASSERT_NE(nullptr, first);
    // rfind with position 0 tests only the start of the string, so 0 means that the mark is still
    // there. The first of the two values is returned as stored because another one follows it.
    EXPECT_EQ(0, std::string(first).rfind("$&", 0)) << "only the last value is restored";
    EXPECT_STREQ("plain", cursor_.next_param());
}

} // namespace
