// HP maintenance commands against a fake printer: the PML sequences byte for byte, the ink
// levels of device ids (also truncated and hostile ones), the prepared files by model, and
// the two alignment steps with their records, flags and step counter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "printers/control_fixture.h"
#include "printers/hp/hp_class.h"
#include "support/support.h"

namespace qf_test {
namespace {

const std::string uel = "\x1b%-12345X";

// Appends value by value so that zero bytes stay in the string; a literal holding \x00 would end
// at that byte when turned into a std::string.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += char(b);
    return s;
}

// Tests go through start() and then run(), once per step. The files dumped in SetUp appear in the
// expected streams as their names in angle brackets, so a stream shows at once which file a model
// took.
class HpControlTest : public control_test<hp_class> {
protected:
    void SetUp() override
    {
        control_test::SetUp();
        for (const char *name : {"dj895cleancontrol", "dj640testpage", "dj890testpage", "dj970testpage",
                                 "dj890alignpattern", "dj895alignpattern", "dj3820alignpattern",
                                 "dj890aligncontrol", "dj895aligncontrol", "dj3820aligncontrol",
                                 "dj640aligncontrol"})
            dump(name);
    }
    // A control session of the model for a command type and its first parameter.
    void start(const char *model, int type, int param0)
    {
        // The parameter is set between prepare() and begin(), so it is in place when the session
        // starts.
        prepare("HP", model, type);
        ctrl.param[0] = param0;
        begin(failing);
    }

    port_class *failing = nullptr;   // a port whose writes fail, when the test sets one
};

TEST_F(HpControlTest, CleaningLevelsAreTheirPmlSequences)
{
    // The three supported levels share these ten bytes and differ in the tail, whose first byte
    // counts the value bytes after it: 02 01 2C is the two-byte value 300, 01 64 is 100 and 01 C8
    // is 200. That makes level 0 one byte longer than the others.
    const std::string body = bytes({0x04, 0x00, 0x06, 0x01, 0x04, 0x01, 0x05, 0x01, 0x01, 0x04});
    struct c {
        int level;
        int result;
        std::string stream;
    } cases[] = {
        {0, QF_OK, "\x1b&b17WPML " + body + bytes({0x02, 0x01, 0x2C}) + uel},
        {1, QF_OK, "\x1b&b16WPML " + body + bytes({0x01, 0x64}) + uel},
        {2, QF_OK, "\x1b&b16WPML " + body + bytes({0x01, 0xC8}) + uel},
        {3, QF_FAILED, ""},
        {-1, QF_FAILED, ""},
    };
    // A refused level writes nothing, but it must still set the finished flag and the next action,
    // so the last two checks hold for good and bad levels alike.
    for (const c &k : cases) {
        SCOPED_TRACE(k.level);
        start("D500", 3, k.level);
        EXPECT_EQ(run(), k.result);
        EXPECT_EQ(fake.sent(), k.stream);
        EXPECT_EQ(at(QF_CTRL_FINISHED), 1);
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 2);
    }
    // 10 bytes from ESC to the blank after PML, 10 of body, 3 of tail and 9 of uel make 32. The 17
    // in the command covers only the 4 bytes of "PML " plus body and tail.
    EXPECT_EQ(cases[0].stream.size(), 32u);
    EXPECT_EQ(cases[1].stream.size(), 31u);
    EXPECT_NE(env_->log().find("hp::driver_control: non supported cleaning mode"), std::string::npos);
}

TEST_F(HpControlTest, NozzleCheckAndTestPageByModel)
{
    const std::string button = "\x1b%Puifp.multi_button_push 3;udw.quit;" + uel;
    ASSERT_EQ(button.size(), 46u);
    // D500 takes a different file for type 2 than for type 5, while dj640 takes the same one for
    // both. The button models get the command string for either type and need no file.
    struct c {
        const char *model;
        int type;
        std::string stream;
    } cases[] = {
        {"D500", 2, "<dj895cleancontrol>"}, {"dj640", 2, "<dj640testpage>"},
        {"DJ5550", 2, button},              {"sprint", 2, button},
        {"DEDEZIRI", 5, button},            {"DJ890", 5, "<dj890testpage>"},
        {"DJ640", 5, "<dj640testpage>"},    {"D500", 5, "<dj970testpage>"},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(std::string(k.model) + " " + std::to_string(k.type));
        start(k.model, k.type, 0);
        EXPECT_EQ(run(), QF_OK);
        EXPECT_EQ(fake.sent(), k.stream);
    }
    // A prepared file that is not there: the loader's result, nothing written.
    unlink(env_->path("share/dump/dj970testpage.prn").c_str());
    // D500 with type 5 is the case that was sent dj970testpage in the table above, so it is the
    // one that misses the removed file.
    start("D500", 5, 0);
    EXPECT_EQ(run(), QF_NOT_OPENED);
    EXPECT_EQ(fake.sent(), "");
}

TEST_F(HpControlTest, UnsupportedTypes)
{
    // An unknown type has its own result, QF_NO_SEQUENCE, unlike a bad level of a known type,
    // which gives QF_FAILED.
    for (int type : {4, 7, 11, 12, 0}) {
        SCOPED_TRACE(type);
        start("D500", type, 0);
        EXPECT_EQ(run(), QF_NO_SEQUENCE);
        EXPECT_EQ(fake.sent(), "");
    }
}

TEST_F(HpControlTest, InkLevelsFromTheDeviceId)
{
    // The text fills offsets 1010 to 1021, so the second 7 stands at 1021. A level is ten times
    // its number: the expected 70 shows that the id ended before that digit, where the whole text
    // would give 770.
    std::string long_id(1500, 'x');
    long_id.replace(1010, 12, "VSTATUS:KP77");   // cut by the 1024-byte id after "KP7"
    // Levels count only after VSTATUS:, and one that is missing or has no digits is -1. A status
    // without levels is still QF_OK, but two levels of 0 are QF_NO_DATA. The endless number stops
    // at 999999, which times ten is 9999990.
    struct c {
        const char *name;
        const char *id;          // nullptr: the device request fails
        int result;
        int black, colour;       // index 69 and 70 to 72
    } cases[] = {
        {"both levels", "MFG:HP;MDL:D500;VSTATUS:$0000,KP050,CP030;", QF_OK, 500, 300},
        {"black only", "VSTATUS:KP12", QF_OK, 120, -1},
        {"colour only", "VSTATUS:CP7", QF_OK, -1, 70},
        {"neither", "MFG:HP;VSTATUS:$0000;", QF_OK, -1, -1},
        {"both empty", "VSTATUS:KP0,CP0", QF_NO_DATA, 0, 0},
        {"no status", "MFG:HP;KP050,CP030;", QF_NO_DATA, -1, -1},
        {"levels before the status", "KP050,CP030;VSTATUS:", QF_OK, -1, -1},
        {"no digits", "VSTATUS:KP,CP;", QF_OK, -1, -1},
        {"endless digits", "VSTATUS:KP99999999999999,CP1", QF_OK, 9999990, 10},
        {"empty id", "", QF_NO_DATA, -1, -1},
        {"no device", nullptr, QF_NO_DATA, -1, -1},
        {"cut at the buffer", long_id.c_str(), QF_OK, 70, -1},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        fake.set_device_id(k.id);
        start("D500", 1, 0);
        // Fills the whole record with a value that no case expects, so an entry the command leaves
        // unwritten fails the checks below.
        for (int i = 0; i < QF_CONTROL_RECORD_SIZE; i++)
            at(i) = 12345;
        EXPECT_EQ(run(), k.result);
        EXPECT_EQ(at(QF_CTRL_FINISHED), 1);
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 6);
        EXPECT_EQ(at(69), k.black);
        // The id has one colour level, which is repeated in all three colour entries; the entries
        // after them must be set to -1, not left alone.
        for (int i = 70; i <= 72; i++)
            EXPECT_EQ(at(i), k.colour);
        for (int i = 73; i <= 80; i++)
            EXPECT_EQ(at(i), -1);
        EXPECT_EQ(fake.sent(), "");
    }
}

// The value record of a pattern: ESC &b, the count, "WPML ", the body and the value bytes.
std::string record_bytes(std::initializer_list<int> body, const std::string &value)
{
    std::string b = bytes(body) + value;
    // The count is the 4 bytes of "PML " plus the body and value, written as exactly two digits,
    // so body and value together may have at most 95 bytes. A body of 12 gives "16" and a record
    // of 22 bytes.
    char count[3] = {char('0' + (4 + b.size()) / 10), char('0' + (4 + b.size()) % 10), 0};
    return std::string("\x1b&b") + count + "WPML " + b;
}

TEST_F(HpControlTest, AlignmentStepsByParameterAndModel)
{
    const std::string b = record_bytes({0x04, 0x00, 0x06, 0x01, 0x04, 0x01, 0x05, 0x01, 0x04, 0x20, 0x01, 0x03}, "");
    // The value takes one byte, so negative ones appear in two's complement: choice 1 of 11 gives
    // 12 x 1 - 72 = -60, which is 0xC4. Choice 6 gives 0 and choice 11 gives 60.
    auto a = [](int p9, int p10, int value) {
        return record_bytes({0x04, 0x00, 0x07, 0x01, 0x04, 0x01, 0x05, 0x03, p9, p10, 0x08, 0x01},
                            std::string(1, char(value)));
    };
    // dj3820 bodies: the first 11 bytes, then 0x01 and a byte or 0x04 and four bytes.
    auto d = [](int p9, int p10, const std::string &value) {
        return record_bytes({0x04, 0x00, 0x07, 0x01, 0x04, 0x01, 0x05, 0x03, p9, p10, 0x08}, value);
    };
    const std::string align_command =
        "\x1b&b15WPML " + bytes({0x04, 0x00, 0x04, 0x01, 0x01, 0x05, 0x02, 0x04, 0x02, 0x04, 0x4C}) + uel;
    ASSERT_EQ(align_command.size(), 30u);
    ASSERT_EQ(b.size(), 22u);

    // In the p 4 case of D500 the record b follows the first, second and fourth value records but
    // not the third. DJ3820 sends the second choice before the first and b just once at the end;
    // its choice 7 gives 72 - 12 x 7 = -12, sent as four bytes.
    struct c {
        const char *model;
        int p;
        int values[4];
        std::string step0;
        int finished0, next0;
        int offered[4], choices[4];
        std::string step1;
    } cases[] = {
        {"D500", 0, {0, 0, 0, 0}, align_command, 1, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, ""},
        {"D500", 4, {6, 1, 3, 5}, "<dj895alignpattern>", 0, 1, {1, 1, 1, 1}, {11, 11, 5, 5},
         a(0x02, 0x05, 0) + b + a(0x02, 0x06, 0xC4) + b + a(0x01, 0x07, 0) + a(0x02, 0x07, 24) + b +
             "<dj895aligncontrol>"},
        {"DJ3820", 4, {1, 7, 6, 1}, "<dj3820alignpattern>", 0, 1, {1, 1, 1, 1}, {11, 11, 11, 11},
         d(0x02, 0x06, bytes({0x04, 0xFF, 0xFF, 0xFF, 0xF4})) + d(0x02, 0x05, bytes({0x04, 0xFF, 0xFF, 0xFF, 0xC4})) +
             d(0x01, 0x07, bytes({0x01, 0x00})) + d(0x02, 0x07, bytes({0x01, 30})) + b + "<dj3820aligncontrol>"},
        {"D500", 2, {11, 6, 0, 0}, "<dj890alignpattern>", 0, 1, {1, 1, 0, 0}, {11, 11, 0, 0},
         a(0x02, 0x05, 60) + b + a(0x02, 0x06, 0) + b + "<dj890aligncontrol>"},
        {"DJ640", 1, {6, 6, 0, 0}, "<dj890alignpattern>", 0, 1, {1, 1, 0, 0}, {11, 11, 0, 0},
         a(0x02, 0x05, 0) + b + a(0x02, 0x06, 0) + b + "<dj640aligncontrol>"},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(std::string(k.model) + " p " + std::to_string(k.p));
        // Both steps and the later run use this one session; the step counter in the record
        // decides what run() does next, so start() must not be called again in between.
        start(k.model, 6, k.p);
        EXPECT_EQ(run(), QF_OK);
        EXPECT_EQ(fake.sent(), k.step0);
        EXPECT_EQ(at(QF_CTRL_FINISHED), k.finished0);
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), k.next0);
        EXPECT_EQ(at(QF_CTRL_COUNT), k.p);
        EXPECT_EQ(at(QF_CTRL_STEP), 1);
        // Entries from 37 say which choices are offered and those from 53 how many values each
        // has. The user's answers go into entries 1 to 4, which the next run() reads.
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(at(37 + i), k.offered[i]);
            EXPECT_EQ(at(53 + i), k.choices[i]);
            at(1 + i) = k.values[i];
        }
        if (k.p == 0)
            continue;   // finished in one step
        EXPECT_EQ(run(), QF_OK);
        EXPECT_EQ(fake.sent(), k.step1);
        EXPECT_EQ(at(QF_CTRL_FINISHED), 1);
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 4);
        EXPECT_EQ(at(QF_CTRL_STEP), 2);
        EXPECT_EQ(run(), QF_OK);   // later steps send nothing
        EXPECT_EQ(fake.sent(), "");
        EXPECT_EQ(at(QF_CTRL_STEP), 3);
    }
}

TEST_F(HpControlTest, DJ3820RecordLengths)
{
    // Value 1 gives -60 and needs a length byte and four more, so the record has 10 + 11 + 5 = 26
    // bytes. Values 6 and 7 give 0 and 12, which fit one byte: 10 + 11 + 2 = 23.
    struct c {
        int value1;
        size_t length;
        const char *count;
    } cases[] = {{1, 26, "20"}, {6, 23, "17"}, {7, 23, "17"}};
    for (const c &k : cases) {
        SCOPED_TRACE(k.value1);
        start("DJ3820", 6, 4);
        ASSERT_EQ(run(), QF_OK);
        fake.sent();
        // Holds the first record at its short form of 23 bytes, so the record under test starts at
        // offset 23.
        at(2) = 6;           // body 1, 72 - 12 x value 2: 0
        at(1) = k.value1;    // body 2: 12 x value 1 - 72
        at(3) = at(4) = 6;
        ASSERT_EQ(run(), QF_OK);
        std::string s = fake.sent();
        // Guards the substr() calls below, which throw when they start past the end of the string.
        ASSERT_GT(s.size(), 23u + k.length);
        EXPECT_EQ(s.substr(23, 3), std::string("\x1b&b"));
        EXPECT_EQ(s.substr(26, 2), k.count);
        EXPECT_EQ(s.substr(23 + k.length, 3), std::string("\x1b&b"));
    }
    // Choices far outside the table still give a record of the same form.
    start("D500", 6, 4);
    ASSERT_EQ(run(), QF_OK);
    fake.sent();
    // Twelve times either of these does not fit an int.
    at(1) = 0x7FFFFFFF;
    at(2) = -0x7FFFFFFF;
    ASSERT_EQ(run(), QF_OK);
    // Four value records, three b records and the 19 characters of the file make 92 + 66 + 19 =
    // 177 bytes, whatever the choices are.
    EXPECT_EQ(fake.sent().size(), 4 * 23u + 3 * 22u + std::string("<dj895aligncontrol>").size());
}

// A port callback that returns -1 for each write, which the commands report as QF_TIMEOUT.
int refuse(const void *, uint32_t, void *, int)
{
    return -1;
}

TEST_F(HpControlTest, FailedWritesAreReturnedAndTheStepStillAdvances)
{
    failing = new port_class();
    ASSERT_EQ(failing->open_callback(refuse, nullptr), QF_OK);
    start("D500", 3, 1);
    EXPECT_EQ(run(), QF_TIMEOUT);
    start("D500", 5, 0);
    EXPECT_EQ(run(), QF_TIMEOUT);
    start("D500", 6, 4);
    EXPECT_EQ(run(), QF_TIMEOUT);
    // The counter moves on although the pattern was not written, so the next run() goes to the
    // value records and does not repeat the first step.
    EXPECT_EQ(at(QF_CTRL_STEP), 1);
    EXPECT_EQ(run(), QF_TIMEOUT);   // the first record fails: nothing after it is tried
    EXPECT_EQ(at(QF_CTRL_STEP), 2);
    // The session was begun on this port, so it is stopped before the port is closed and deleted;
    // the test owns the port.
    stop();
    failing->close();
    delete failing;
    failing = nullptr;
}

} // namespace
} // namespace qf_test
