// Tests of the settings-file parser: a table of texts and the model they give, hand-made
// packed values holding line-end bytes, damaged packed values, and the value unscrambling.
#include <gtest/gtest.h>

#include <string>

#include "common/test_env.h"
#include "settings/inifile.h"
#include "settings/settings_test_util.h"

namespace {

using qf_test::dump;

// The base class supplies file_, env_ and open_bytes(). Tests that parse several texts reuse the
// same file_, which also shows that opening again replaces the old model.
class InifileParser : public qf_test::inifile_test {
protected:
    // Writes bytes to a file and opens it into file_; the result of inifile::open.
    int parse(const std::string &bytes) { return open_bytes(bytes, "parse.ini"); }
};

// input is a std::string because some rows hold zero bytes; model is a plain C string and would
// end at the first one.
struct parse_case {
    const char *label;
    std::string input;
    // An unquoted value is dumped as (x) and a quoted one as "x". Characters appear raw, so a
    // resolved \n is a real line end here.
    const char *model; // dump of the parsed model
};

// Packed values start with a type byte. 1 is followed by a count byte and that many bytes; 2 by a
// two-byte count and two-byte words, high byte first, so 01 2C is 300; 6 by a count byte and bytes
// that become hexadecimal digits. The count decides where the value ends, which lets it hold line
// ends and semicolons. In new rows, mind that a \x escape swallows all hexadecimal digits after
// it: \x05b is one character.
const parse_case parse_cases[] = {
    {"blanks around values are removed", "[S]\na= 12 , 30,5\n", "[S]\na=(12)(30)(5)\n"},
    {"a final comma drops its empty value", "[S]\na=1,2,\n", "[S]\na=(1)(2)\n"},
    {"an equals sign alone gives one empty value", "[S]\na=\nb=   \n", "[S]\na=()\nb=()\n"},
    {"two commas give an empty text between", "[S]\na=1,,2\n", "[S]\na=(1)()(2)\n"},
    {"a quoted value keeps semicolons and commas, the comment goes",
     "[S]\na=\"x;y,z=[w]\" ; comment, more\n", "[S]\na=\"x;y,z=[w]\"\n"},
    {"an unknown sequence keeps the backslash and loses the character",
     "[S]\na=\"p\\qr\"\n", "[S]\na=\"p\\r\"\n"},
    {"an escaped semicolon does not end the quoted value", "[S]\na=\"x\\;y\",2\n",
     "[S]\na=\"x\\y\"(2)\n"},
    {"escapes resolve", "[S]\na=\"q\\\"b\\\\c\\nd\\re\\tf\"\n",
     "[S]\na=\"q\"b\\c\nd\re\tf\"\n"},
    {"a missing closing quote gives one empty unquoted value", "[S]\na=1,\"abc\nb=2\n",
     "[S]\na=(1)()\nb=(2)\n"},
    {"a backslash before the line end does not hide it", "[S]\na=\"abc\\\nb=2\n",
     "[S]\na=()\nb=(2)\n"},
    {"text after the closing quote is ignored", "[S]\na=\"x\" junk,2\n", "[S]\na=\"x\"(2)\n"},
    {"a double quote inside a value is ordinary", "[S]\na=x\"y,z\"\n", "[S]\na=(x\"y)(z\")\n"},
    {"a tab before a name belongs to it, blanks do not", "[S]\n\tn=1\n   m =2\n",
     "[S]\n\tn=(1)\nm=(2)\n"},
    {"a tab is an ordinary character of a value", "[S]\na=\tx\t,y\n", "[S]\na=(\tx\t)(y)\n"},
    {"names keep inner blanks, brackets and quotes", "[S]\na b = 1\nx[y]\"z=2\n",
     "[S]\na b=(1)\nx[y]\"z=(2)\n"},
    {"a header without closing bracket opens an unnamed section", "[S\na=1\n", "[]\na=(1)\n"},
    {"blanks inside the brackets belong to the name", "  [ S 1 ]\na=1\n", "[ S 1 ]\na=(1)\n"},
    {"text after the closing bracket is ignored", "[S] junk=1\na=2\n", "[S]\na=(2)\n"},
    {"a semicolon in a header ends it before the bracket", "[S;x]\na=1\n", "[]\na=(1)\n"},
    {"CRLF line ends", "[S]\r\na=1\r\nb=2\r\n", "[S]\na=(1)\nb=(2)\n"},
    {"form feeds end lines", "[S]\fa=1\fb=2", "[S]\na=(1)\nb=(2)\n"},
    {"a zero byte ends a line", QF_BYTES("[S]\na=1\0b=2\n"), "[S]\na=(1)\nb=(2)\n"},
    {"lines without an equals sign are ignored", "junk\n[S]\nmore junk\na=1\n",
     "[S]\na=(1)\n"},
    {"comments and empty lines, also before the first section",
     "; x=1\n\n   ;y=2\n[S]\n;z=3\na=1 ; c=4\n", "[S]\na=(1)\n"},
    {"an empty item name", "[S]\n=5\n", "[S]\n=(5)\n"},
    {"duplicate sections and items are kept in file order", "[S]\na=1\na=2\n[s]\nb=3\n",
     "[S]\na=(1)\na=(2)\n[s]\nb=(3)\n"},
    {"control bytes are ordinary in names and quoted values",
     "[S\x01]\n\x06n=\"\x01\x02\"\n", "[S\x01]\n\x06n=\"\x01\x02\"\n"},
    {"a file without a final line end", "[S]\na=1,2", "[S]\na=(1)(2)\n"},
    // Packed values, made by hand: the byte, word and hexadecimal forms.
    {"bytes holding line ends, a zero and a semicolon",
     QF_BYTES("[S]\na=\x01\x05\x0A\x00\x3B\x0D\x0C\nb=1\n"),
     "[S]\na=(10)(0)(59)(13)(12)\nb=(1)\n"},
    {"words, big-endian", QF_BYTES("[S]\na=\x02\x00\x03\x00\x07\x01\x2C\xFF\xFF\nb=1\n"),
     "[S]\na=(7)(300)(65535)\nb=(1)\n"},
    {"hexadecimal values followed by a comma and more values",
     QF_BYTES("[S]\na=\x06\x02\x1f\x2e,x,\x06\x01\x0a\nb=1\n"),
     "[S]\na=\"1f2e\"(x)\"0a\"\nb=(1)\n"},
    {"an empty hexadecimal value", QF_BYTES("[S]\na=\x06\x00\n"), "[S]\na=\"\"\n"},
    {"bytes after a text value and a blank", QF_BYTES("[S]\na=x, \x01\x01\x05\nb=1\n"),
     "[S]\na=(x)(5)\nb=(1)\n"},
    {"bytes at the very end of the file", QF_BYTES("[S]\na=\x01\x01\x05"), "[S]\na=(5)\n"},
    {"the byte after packed bytes is taken as the line end",
     QF_BYTES("[S]\na=\x01\x01\x05Xb=1\n"), "[S]\na=(5)\nb=(1)\n"},
    {"no packed bytes still give one value", QF_BYTES("[S]\na=\x01\x00\nb=1\n"),
     "[S]\na=()\nb=(1)\n"},
};

TEST_F(InifileParser, TextsGiveTheirModel)
{
    for (const parse_case &c : parse_cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(0, parse(c.input));
        EXPECT_EQ(c.model, dump(file_));
    }
}

TEST_F(InifileParser, LongHexadecimalValueIsCutTo127Bytes)
{
    // A count above 127: every byte is consumed, 127 of them are converted.
    std::string bytes = QF_BYTES("[S]\na=\x06\xC8");
    // Must match the count byte C8 above, which is 200. If the parser consumed just 127 bytes, the
    // other 73 would spill into the text before b.
    bytes += std::string(200, '\xAB');
    bytes += "\nb=1\n";
    ASSERT_EQ(0, parse(bytes));
    std::string hex;
    // 127 bytes give 254 hexadecimal digits.
    for (int i = 0; i < 127; i++)
        hex += "ab";
    EXPECT_EQ("[S]\na=\"" + hex + "\"\nb=(1)\n", dump(file_));
}

TEST_F(InifileParser, ItemsAreNumberedAcrossSections)
{
    ASSERT_EQ(0, parse("[A]\na=1\nb=2\n[B]\nc=3\n"));
    const inisection *a = file_.first_section;
    // Numbers start at 256 and do not restart in a new section: a and b get 256 and 257, and c in
    // [B] goes on with 258.
    EXPECT_EQ(256, a->first_item->number);
    EXPECT_EQ(257, a->first_item->next->number);
    EXPECT_EQ(258, a->next->first_item->number);
}

TEST_F(InifileParser, LookupsIgnoreCaseAndFindTheFirst)
{
    ASSERT_EQ(0, parse("[Sec]\nKey=1\nkey=2\n[SEC]\nkey=3\n"));
    inisection *s = file_.find_section("sEC");
    // Both headers match when case is ignored, so comparing the pointer is what shows that the
    // first was found.
    ASSERT_EQ(file_.first_section, s);
    iniitem *i = s->find_item("KEY");
    ASSERT_NE(nullptr, i);
    // The values tell the candidates apart: 1 is from Key, 2 from key in the same section, 3 from
    // the second section.
    EXPECT_STREQ("1", i->first_param->text);
    EXPECT_EQ(nullptr, s->find_item("none"));
    EXPECT_EQ(nullptr, file_.find_section("none"));
}

// A colour match file holds tens of thousands of values: they must all come back, take
// edits beside values added later, and go with the file when it is read again.
TEST_F(InifileParser, LargeFileKeepsEveryValueThroughEditsAndRereading)
{
    const int items = 300, values = 60;
    std::string text = "[S]\n", model = "[S]\n";
    for (int i = 0; i < items; i++) {
        text += "r" + std::to_string(i) + "=";
        model += "r" + std::to_string(i) + "=";
        for (int v = 0; v < values; v++) {
            // The number differs for all 18000 values, so a lost or swapped one shows: item 2
            // starts at 120.
            text += (v ? "," : "") + std::to_string(i * values + v);
            model += "(" + std::to_string(i * values + v) + ")";
        }
        text += "\n";
        model += "\n";
    }
    ASSERT_EQ(0, parse(text));
    EXPECT_EQ(model, dump(file_));

    // Values and items taken out and put in among the parsed ones.
    inisection *s = file_.first_section;
    iniitem *first = s->first_item;
    // Kept aside so that the list head can move on before the value is destroyed; gone->next must
    // be read while gone still exists.
    iniparam *gone = first->first_param;
    first->first_param = gone->next;
    iniparam::destroy(gone);
    iniparam *added = iniparam::create();
    ASSERT_NE(nullptr, added);
    ASSERT_EQ(0, added->set_number(-1));
    added->next = first->first_param;
    first->first_param = added;
    // Takes out r1 in the same order, so that r2 follows r0.
    iniitem *second = first->next;
    first->next = second->next;
    iniitem::destroy(second);
    EXPECT_EQ("-1", std::string(s->first_item->first_param->text));
    EXPECT_STREQ("r2", s->first_item->next->name);

    // No close in between: opening again drops the old model, in which a value from create() now
    // stands among parsed ones. s, first and added belong to that model and must not be used from
    // here on.
    ASSERT_EQ(0, parse("[T]\nx=1\n"));
    EXPECT_EQ("[T]\nx=(1)\n", dump(file_));
}

TEST_F(InifileParser, UnknownSequenceIsLogged)
{
    // The unknown sequence costs an error in the log but not the file: the result is still 0.
    ASSERT_EQ(0, parse("[S]\na=\"p\\qr\"\n"));
    EXPECT_NE(std::string::npos,
              env_->log().find("ERROR:\ninifile::un_backslash: unknown sequence \\q\n"));
}

struct refused_case {
    const char *label;
    std::string input;
    int result;
    // Empty means that the log is not looked at for this row, not that it must be empty.
    const char *log; // expected in the log, or empty
};

// The packed rows announce more than the file holds, such as five bytes with two present, or three
// words with three bytes present. In the last row the packed value is whole, and the missing
// section is the reason for the refusal.
const refused_case refused_cases[] = {
    {"an item before the first section", "a=1\n[S]\nb=2\n", -999, ""},
    {"packed bytes running past the end", QF_BYTES("[S]\na=\x01\x05\x01\x02"), -999,
     "runs past the end"},
    {"packed words running past the end", QF_BYTES("[S]\na=\x02\x00\x03\x00\x01\x00"), -999,
     "runs past the end"},
    {"a word count cut off", QF_BYTES("[S]\na=\x02\x00"), -999, "runs past the end"},
    {"a byte count missing", QF_BYTES("[S]\na=\x01"), -999, "runs past the end"},
    {"packed hexadecimal running past the end", QF_BYTES("[S]\na=\x06\x10\x01\x02"), -999,
     "runs past the end"},
    {"a packed value before the first section", QF_BYTES("a=\x01\x01\x05\n[S]\n"), -999, ""},
};

TEST_F(InifileParser, DamagedStructureIsRefused)
{
    for (const refused_case &c : refused_cases) {
        SCOPED_TRACE(c.label);
        // Several rows look for the same message, so one left from an earlier row would hide a
        // missing one.
        env_->clear_log();
        EXPECT_EQ(c.result, parse(c.input));
        // A refused file is left empty, its buffer released.
        EXPECT_EQ(nullptr, file_.first_section);
        EXPECT_EQ(nullptr, file_.text);
        if (*c.log) {
            EXPECT_NE(std::string::npos, env_->log().find(c.log)) << env_->log();
        }
    }
}

// Unscrambling comes after the values are split, so the comma in "second, secret" does not make
// two values of it. The x shows that a last value which was not scrambled passes unchanged.
TEST_F(InifileParser, OnlyTheLastValueIsUnscrambled)
{
    std::string a = g_support->cryptstring("first secret");
    std::string b = g_support->cryptstring("second, secret");
    std::string input = "[S]\nplain=" + a + "," + b + "\nquoted=\"" + b + "\"\nnone=x\n";
    ASSERT_EQ(0, parse(input));
    EXPECT_EQ("[S]\nplain=(" + a + ")(second, secret)\nquoted=\"second, secret\"\nnone=(x)\n",
              dump(file_));
    EXPECT_EQ(1, file_.holds_secret);
}

TEST_F(InifileParser, FileWithoutScrambledValuesHoldsNoSecret)
{
    ASSERT_EQ(0, parse("[S]\na=x,y\n"));
    EXPECT_EQ(0, file_.holds_secret);
}

} // namespace
