// Canon maintenance commands against a fake printer: the status request and its replies (also
// truncated and hostile ones), cleaning lines by level, group and model, nozzle checks with
// the prepared-file patch, head and tank change, and the alignment lists step by step, with
// every XML document checked by xmllint.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "printers/canon/canon_alignment.h"
#include "printers/canon/canon_class.h"
#include "printers/canon/canon_cleaning.h"
#include "printers/canon_decoder.h"
#include "printers/canon_fixture.h"
#include "printers/control_fixture.h"
#include "support/support.h"

namespace qf_test {
namespace {

// Runs the maintenance commands of the Canon printer object against a fake printer and compares
// the bytes sent, the return code and the words of the control record. A test calls start with
// model, level and command type, then run once for each step; a command in several steps is
// continued by calling run again without a new start. Between the steps the test reads the
// questions from the control words and writes the answers into them. Calling fake.sent() hands
// over what was sent since the previous call, so it also serves to discard a step's output.
const std::string status_request =
    std::string("\x1b[K\x2c\x00\x00\x1e\x00\x2a", 9) + "SSR=PID,CHD,DBS,DJS,DWS,DOC,DSC,LVR,CIR;";
// Two byte counts depend on the text. For its 7 characters the second count is 9, as it includes
// its own two bytes, and the first is 0x0b = 11, which is everything after its own two bytes. The
// request follows the same rule with 40 characters, 0x2a = 42 and 0x2c = 44, so a change of text
// changes both counts.
const std::string status_end = std::string("\x1b[K\x0b\x00\x00\x1e\x00\x09", 9) + "SSR=NL;";

// Fixture for control commands: it adds the Canon model level and the parameters to the common
// control test and undoes a replaced alignment list after each test.
class CanonControlTest : public control_test<canon_class> {
protected:
    void TearDown() override
    {
        // The replacement list is static and points at arrays local to a test, so it is cleared
        // before the next test could walk a list that no longer exists.
        canon_alignment::set_list_override(nullptr);
        control_test::TearDown();
    }
    // Sets up a command but sends nothing by itself. The level and parameters are written after
    // prepare and before begin, so begin already finds the complete records.
    void start(const char *model, int level, int type, int param1 = 0, int param2 = 0)
    {
        prepare("Canon", model, type);
        doc.driver_param[1] = level;
        doc.driver_param[2] = driver_param2;
        ctrl.param[0] = param1;
        ctrl.param[1] = param2;
        begin();
    }
    // Every XML document of a stream is well formed.
    void expect_wellformed(const canon_stream &s)
    {
        for (const std::string &d : s.xml_documents)
            EXPECT_EQ(xmllint(d, nullptr, nullptr, *env_), 0) << d;
    }

    // Copied into the job record by start, so a test has to set it before that call. It keeps its
    // value for later starts of the same test.
    int32_t driver_param2 = 0;
};

TEST_F(CanonControlTest, InkLevelsFromTheStatusFields)
{
    ASSERT_EQ(status_request.size(), 49u);
    ASSERT_EQ(status_end.size(), 16u);
    // 4 + 240 + 10 = 254 bytes, and its ink level is still read. The row with 300 filler bytes
    // places its level behind the end of the buffer, and there every word stays -1.
    const std::string long_field = "CHD:" + std::string(240, 'B') + ";CIR:K=10;";
    struct c {
        const char *name;
        const char *model;
        std::string reply;
        // words 69 to 80
        int levels[12];
    } cases[] = {
        {"heads and levels", "MP500", "PID:X;CHD:BK,CL;CIR:K=50,C=20;",
         {500, 200, -2, -2, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"levels after the warnings", "MP500", "CHD:CL;DWS:1541,NO;CIR:C=30;",
         {-2, 300, -2, -2, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"warnings up to NO", "MP500", "CHD:CL;DWS:1562,1501,NO,1513;",
         {-4, -3, -3, -3, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"light heads and classes", "MP500", "CHD:LS;DWS:1534,1535,1542;",
         {-2, -5, -5, -5, -4, -4, -1, -1, -1, -1, -1, -1}},
        {"photo black fills black", "MP500", "CHD:BK;CIR:PBK=40,R=5,G=6,GY=7,LM=8,LC=9;",
         {400, -1, -1, -1, 90, 80, -1, 400, 50, 60, -1, 70}},
        {"photo black models", "iP4200", "CHD:VC;DWS:1502;", {-2, -2, -2, -2, -1, -1, -1, -4, -1, -1, -1, -1}},
        {"black not reported", "ip6600", "CHD:BK,VL;CIR:MBK=12;",
         {120, -1, -1, -1, -2, -2, -1, -1, -1, -1, -1, -1}},
        {"fields without terminator", "MP500", "CHD:BK,CL;CIR:K=5", {50, -2, -2, -2, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"malformed levels", "MP500", "CIR:K=1000,C=,=5,M=x,Y5,LC=-3,Y=100;",
         {-1, -1, -1, 1000, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"long field up to the end of the buffer", "MP500", long_field, {100, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"binary noise", "MP500", std::string("\x00\xff;;;CHD:\x01;", 11), {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"more than the buffer", "MP500", std::string(300, 'X') + ";CIR:K=10;",
         {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    };
    // In the row of malformed levels only Y=100 is accepted, as 1000. K=1000, a missing name or
    // number, a letter and a negative level leave their words at -1 without failing the command.
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        // A reply longer than the read buffer leaves a rest behind, which would otherwise be taken
        // for the next row's answer.
        fake.drop_unread();
        start(k.model, 3, 1);
        fake.script(k.reply);
        EXPECT_EQ(run(), QF_OK);
        EXPECT_EQ(at(QF_CTRL_FINISHED), 1);
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 6);
        for (int i = 0; i < 12; i++)
            EXPECT_EQ(at(69 + i), k.levels[i]) << "word " << 69 + i;
        // The end request follows in the same run, even after a reply without one usable field.
        EXPECT_EQ(fake.sent(), status_request + status_end);
    }
    EXPECT_NE(env_->log().find("canon_class::get_ink_quantity: head: BK,CL ink:  newink: K=50,C=20"),
              std::string::npos);

    // A printer that does not answer: -2, and the end request is not sent.
    fake.drop_unread();
    // No reply is scripted here, so the read finds nothing.
    start("MP500", 3, 1);
    EXPECT_EQ(run(), QF_NO_DATA);
    EXPECT_EQ(fake.sent(), status_request);
    EXPECT_NE(env_->log().find("canon::get_ink_quantity: no input data"), std::string::npos);
}

TEST_F(CanonControlTest, BjlCleaningLines)
{
    struct c {
        // Level and group choose the line together, and some models have their own form of it.
        // BJC7000 names the colour on a line before the command, others take G1 or G2 where MP500
        // takes K or CMY. At level 2 BJC7000 gets ALL for group 1 and for group 7 alike. A null
        // line marks a pair for which no cleaning line exists.
        int level, group;
        const char *model;
        const char *line;
    } cases[] = {
        {1, 0, "MP500", "@Cleaning=1\n"},
        {1, 1, "BJC7000", "CleaningColor=K\n@Cleaning=1\n"},
        {1, 1, "pro9500", "@Cleaning=1G1\n"},
        {1, 1, "MP500", "@Cleaning=1K\n"},
        {1, 2, "BJC7000", "CleaningColor=CMY\n@Cleaning=1\n"},
        {1, 2, "BJC6000", "@Cleaning=1COLOR\n"},
        {1, 2, "i990", "@Cleaning=1G2\n"},
        {1, 2, "MP500", "@Cleaning=1CMY\n"},
        {1, 3, "BJC7000", "CleaningColor=ALL\n@Cleaning=1\n"},
        {1, 3, "MP500", "@Cleaning=1ALL\n"},
        {1, 4, "MP500", "@Cleaning=1G3\n"},
        {2, 1, "BJC7000", "CleaningColor=ALL\n@Cleaning=2\n"},
        {2, 7, "BJC7000", "CleaningColor=ALL\n@Cleaning=2\n"},
        {2, 0, "MP500", "@Cleaning=2\n"},
        {2, 1, "Pro1", "@Cleaning=2G1\n"},
        {2, 1, "MP500", "@Cleaning=2K\n"},
        {2, 2, "Pro10", "@Cleaning=2G2\n"},
        {2, 2, "MP500", "@Cleaning=2CMY\n"},
        {2, 3, "MP500", "@Cleaning=2ALL\n"},
        {3, 0, "MP500", "@RollerCleaning\n"},
        {3, 2, "MP500", "@RollerCleaning=Platen\n"},
        {3, 3, "MP500", "@Cleaning=3ALL\n"},
        {3, 5, "MP500", "@RollerCleaning=RollerBin2\n"},
        {4, 3, "MP500", "@Cleaning=4ALL\n"},
        {4, 0, "MP500", "@Cleaning=4G1\n"},
        {2, 4, "MP500", nullptr},
        {3, 6, "MP500", nullptr},
        {5, 0, "MP500", nullptr},
        {0, 0, "MP500", nullptr},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(std::to_string(k.level) + "/" + std::to_string(k.group) + " " + k.model);
        // The line is checked by itself first, then inside the complete command, so a failure
        // shows whether the choice or the framing is wrong.
        const char *line = canon_cleaning::bjl_line(k.level, k.group, k.model);
        EXPECT_STREQ(line, k.line);
        // The whole command: one maintenance block with the line, or without one.
        start(k.model, 3, 3, k.level, k.group);
        EXPECT_EQ(run(), QF_OK);
        EXPECT_EQ(at(QF_CTRL_FINISHED), 1);
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 2);
        canon_stream s = decode_canon(fake.sent());
        ASSERT_EQ(s.bjl_blocks.size(), 2u) << s.error;
        EXPECT_NE(s.bjl_blocks[0].find("SetTime="), std::string::npos);
        // Without a line the command still succeeds and sends the maintenance block with nothing
        // but its end mark.
        EXPECT_EQ(s.bjl_blocks[1], std::string(k.line ? k.line : "") + "BJLEND\n");
    }
}

TEST_F(CanonControlTest, CommandFormsByModelLevel)
{
    struct c {
        int level;
        int type, param1, param2;
        // Level 3 uses BJL alone, level 6 surrounds its BJL blocks with three XML documents, and
        // level 9 sends four XML documents and no BJL.
        int bjl_blocks, xml_documents;
        const char *bjl;            // text of the last BJL block
        const char *xml;            // text in the second XML document
    } cases[] = {
        {3, 3, 1, 0, 2, 0, "@Cleaning=1\n", nullptr},
        {6, 3, 1, 0, 3, 3, "@Cleaning=1\n", "VendorCmd"},
        {9, 3, 3, 4, 0, 4, nullptr, "<ivec:operation>SetJobConfiguration</ivec:operation>"},
        {9, 2, 0, 0, 0, 4, nullptr, "<ivec:datetime>"},
        {3, 2, 0, 1, 2, 0, "@TestPrint=NozzleCheckBin1\n", nullptr},
        {6, 2, 0, 2, 3, 3, "@TestPrint=NozzleCheckBin2\n", "ModeShift"},
        {3, 2, 0, 0, 2, 0, "@TestPrint=NozzleCheck\n", nullptr},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(std::to_string(k.level) + " type " + std::to_string(k.type));
        start("MP500", k.level, k.type, k.param1, k.param2);
        EXPECT_EQ(run(), QF_OK);
        // The output is taken once and kept, because a second call would no longer return these
        // bytes for the failure messages.
        std::string out = fake.sent();
        canon_stream s = decode_canon(out);
        EXPECT_EQ(int(s.bjl_blocks.size()), k.bjl_blocks) << out;
        EXPECT_EQ(int(s.xml_documents.size()), k.xml_documents) << out;
        // For a nozzle check the second parameter picks the tray: 0 gives the plain command, 1
        // adds Bin1 and 2 adds Bin2.
        if (k.bjl && !s.bjl_blocks.empty()) {
            EXPECT_EQ(s.bjl_blocks.back(), std::string(k.bjl) + "BJLEND\n");
        }
        if (k.xml && s.xml_documents.size() > 1) {
            EXPECT_NE(s.xml_documents[1].find(k.xml), std::string::npos);
        }
        // Levels 5 to 8 announce the maintenance job in a block of its own, ahead of the time and
        // the command, which makes three blocks instead of two.
        if (k.level > 4 && k.level < 9 && !s.bjl_blocks.empty()) {
            EXPECT_EQ(s.bjl_blocks[0], "ControlMode=Driver\n$JobType=Mnt\nBJLEND\n");
        }
        expect_wellformed(s);
    }
    // Above level 8 the operation carries the cleaning names and the job end closes it.
    start("MP500", 9, 3, 2, 3);
    ASSERT_EQ(run(), QF_OK);
    canon_stream s = decode_canon(fake.sent());
    ASSERT_EQ(s.xml_documents.size(), 4u);
    EXPECT_NE(s.xml_documents[2].find("<ivec:operation>Cleaning</ivec:operation><ivec:param_set "
                                      "servicetype=\"maintenance\"><ivec:jobID>00000001</ivec:jobID>"
                                      "<ivec:type>deep</ivec:type><ivec:inkgroup>group2</ivec:inkgroup>"
                                      "</ivec:param_set>"),
              std::string::npos);
    EXPECT_NE(s.xml_documents[3].find("EndJob"), std::string::npos);
}

TEST_F(CanonControlTest, PreparedFilesOfTheSoftWeavingModels)
{
    // Two packets to patch, one with another seventh byte, one cut off at the end.
    const std::string file = std::string("\x1b(z\x02\x00\x18\x00", 7) + "ab" + std::string("\x1b(z\x02\x00\x18\x01", 7) +
                             std::string("\x1b(z\x02\x00\x18\x00", 7) + std::string("\x1b(z\x02\x00\x18", 6);
    // Byte six changes from 0x18 to 0x34, the low byte of the 0x1234 set below. A packet qualifies
    // only with a zero in byte seven; the other one and the piece cut off after six bytes pass
    // unchanged, and so does the text in between.
    const std::string patched = std::string("\x1b(z\x02\x00\x34\x00", 7) + "ab" + std::string("\x1b(z\x02\x00\x18\x01", 7) +
                                std::string("\x1b(z\x02\x00\x34\x00", 7) + std::string("\x1b(z\x02\x00\x18", 6);
    // The names are the model in lower case followed by nozzlecheck or align. Only i320 gets an
    // align file here.
    for (const char *name : {"i320nozzlecheck", "ip1500nozzlecheck", "ip2200nozzlecheck", "i320align"})
        write_file(env_->path(std::string("share/dump/") + name + ".prn"), file);
    struct c {
        const char *model;
        int type;
        std::string stream;
    } cases[] = {
        {"i320", 2, patched}, {"IP1500", 2, file}, {"ip2200", 2, file}, {"i320", 6, patched},
    };
    // An alignment command needs a list to walk, but i320 sends its prepared file in place of this
    // pattern line.
    canon_align_record one_step[] = {{CANON_ALIGN_PATTERN, "@TestPrint=Regi1\n", 0, 0, 0, 0},
                                     {CANON_ALIGN_END, nullptr, 0, 0, 0, 0}};
    canon_alignment::set_list_override(one_step);
    for (const c &k : cases) {
        SCOPED_TRACE(k.model);
        // Set for every row, so the rows expecting the unpatched file show that the model decides
        // about the patch and not the parameter.
        driver_param2 = 0x1234;
        start(k.model, 3, k.type);
        EXPECT_EQ(run(), QF_OK);
        EXPECT_EQ(fake.sent(), k.stream);
    }
    // A missing file: its code, nothing sent.
    start("ip1500", 3, 6);
    // There is no align file for this model, and the command fails before a byte goes out.
    EXPECT_EQ(run(), QF_NOT_OPENED);
    EXPECT_EQ(fake.sent(), "");
}

// The first call sends the command and asks for the user's action, 7 for the head and 8 for the
// tank. The second call sends nothing and only finishes, after the part has been changed.
TEST_F(CanonControlTest, HeadAndTankChangeTakeTwoCalls)
{
    struct c {
        int type;
        const char *line;
        int next;
    } cases[] = {{11, "@ChangeHead=1\n", 7}, {12, "@ChangeTank=Color\n", 8}};
    for (const c &k : cases) {
        SCOPED_TRACE(k.type);
        start("MP500", 3, k.type);
        EXPECT_EQ(run(), QF_OK);
        EXPECT_EQ(at(QF_CTRL_FINISHED), 0);
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), k.next);
        EXPECT_EQ(at(QF_CTRL_STEP), 1);
        canon_stream s = decode_canon(fake.sent());
        ASSERT_EQ(s.bjl_blocks.size(), 2u);
        EXPECT_EQ(s.bjl_blocks[1], std::string(k.line) + "BJLEND\n");
        EXPECT_EQ(run(), QF_OK);
        EXPECT_EQ(fake.sent(), "");
        EXPECT_EQ(at(QF_CTRL_FINISHED), 1);
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 9);
        EXPECT_EQ(at(QF_CTRL_STEP), 2);
    }
    // Command types without a sequence are refused with a code of their own, and nothing is sent.
    for (int type : {4, 5, 7, 8, 0}) {
        start("MP500", 3, type);
        EXPECT_EQ(run(), QF_NO_SEQUENCE);
        EXPECT_EQ(fake.sent(), "");
    }
}

// The first run sends the pattern and puts its questions into the control record, the second turns
// the answers into registration lines. The step word counts list records: 1 after the pattern, 6
// after the five items.
TEST_F(CanonControlTest, S200AlignmentWalksItsList)
{
    start("s200", 2, 6, 0);
    ASSERT_EQ(run(), QF_OK);
    canon_stream s = decode_canon(fake.sent());
    ASSERT_EQ(s.bjl_blocks.size(), 2u);
    EXPECT_EQ(s.bjl_blocks[1], "@TestPrint=Regi1\nBJLEND\n");
    EXPECT_EQ(at(QF_CTRL_FINISHED), 0);
    EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 1);
    EXPECT_EQ(at(QF_CTRL_COUNT), 5);
    EXPECT_EQ(at(QF_CTRL_STEP), 1);
    // Question i has its letter in word 21 + i, its lowest answer in 37 + i and its highest in 53
    // + i. The fifth item accepts only -1 to 1.
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(at(21 + i), 'A' + i);
        EXPECT_EQ(at(37 + i), i < 4 ? -5 : -1);
        EXPECT_EQ(at(53 + i), i < 4 ? 5 : 1);
    }
    // The answers go into the words from 1 on, in the order of the questions. They include zero
    // and both ends of the range: 3 is sent as +03, -5 as -05, and 0 as 000 without a sign.
    const int answers[5] = {3, 0, -5, 5, 1};
    for (int i = 0; i < 5; i++)
        at(1 + i) = answers[i];
    ASSERT_EQ(run(), QF_OK);
    s = decode_canon(fake.sent());
    ASSERT_EQ(s.bjl_blocks.size(), 2u);
    EXPECT_EQ(s.bjl_blocks[1], "ControlMode=Common\nSetRegistration=X0720A+03\nSetRegistration=X0720B000\n"
                               "SetRegistration=X0960C-05\nSetRegistration=X0960D+05\n"
                               "SetRegistration=X0720E+01\nBJLEND\n");
    EXPECT_EQ(at(QF_CTRL_FINISHED), 1);
    EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 6);
    EXPECT_EQ(at(QF_CTRL_STEP), 6);
    // A further run meets the end record and succeeds, so calling once too often does no harm to
    // the result.
    EXPECT_EQ(run(), QF_OK);   // the end of the list sends nothing
    EXPECT_EQ(fake.sent(), "");
}

TEST_F(CanonControlTest, ListChoiceByModelAndType)
{
    struct c {
        const char *model;
        int level, type;
        // Text of the first pattern in the chosen list. Which types exist differs by model: i865
        // has a list for type 0 and none for type 1, while i850 has it the other way round.
        const char *pattern;        // nullptr: no list
    } cases[] = {
        {"BJC6000", 2, 0, "@TestPrint=Auto\n"},
        {"S200", 2, 3, "@TestPrint=Regi1\n"},
        {"MP500", 3, 6, "@TestPrint=RegiCheck\n"},
        {"i865", 3, 0, "@TestPrint=Regi_Auto1\n"},
        {"i865", 3, 1, nullptr},
        {"i850", 3, 1, "@TestPrint=Regi_Auto1\n"},
        {"i850", 3, 0, nullptr},
        {"MP990", 6, 4, "@TestPrint=Regi_Auto1\n"},
        {"MP990", 6, 2, nullptr},
        {"iP6220", 6, 2, "@TestPrint=RegiCheck\n"},
        {"G3000", 6, 1, "@TestPrint=RegiCheck\n"},
        {"i965", 3, 2, "@TestPrint=Regi_Auto1\n"},
        {"i965", 3, 4, nullptr},
        {"Pro1", 3, 0, "@TestPrint=Regi_Auto2\n"},
        {"BJC3000", 2, 0, nullptr},
        {"MP500", 3, 0, nullptr},
        {"TS8100", 9, 0, "<ivec:type>regi_check</ivec:type>"},
        {"MG2100", 9, 5, "<ivec:type>regi_check</ivec:type>"},
        {"PJ9", 9, 6, "<ivec:type>regi_check</ivec:type>"},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(std::string(k.model) + " type " + std::to_string(k.type));
        // The log is emptied for each row, so that a message left by an earlier refused model
        // cannot satisfy the check for this one.
        env_->clear_log();
        start(k.model, k.level, 6, k.type);
        int rc = run();
        std::string out = fake.sent();
        if (!k.pattern) {
            EXPECT_EQ(rc, QF_FAILED);
            EXPECT_EQ(out, "");
            EXPECT_NE(env_->log().find("canon::set_alignment: alignment not defined for this printer"),
                      std::string::npos);
            continue;
        }
        EXPECT_EQ(rc, QF_OK);
        EXPECT_NE(out.find(k.pattern), std::string::npos) << out;
        // Among these rows only the S200 list continues with questions; the others end right after
        // their pattern, so one run completes them.
        bool items = std::string(k.model) == "S200";
        EXPECT_EQ(at(QF_CTRL_FINISHED), items ? 0 : 1);    // a pattern without items ends the command
        EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), items ? 1 : 6);
        expect_wellformed(decode_canon(out));
    }
}

TEST_F(CanonControlTest, RepeatedItemsInBjlSteps)
{
    // The third item repeats the first answer, the fifth the third; a second pattern follows.
    canon_align_record list[] = {
        {CANON_ALIGN_PATTERN, "@TestPrint=Regi1\n", 0, 0, 0, 0},
        {CANON_ALIGN_ITEM, "A=", 'A', -5, 5, CANON_ALIGN_SIGNED},
        {CANON_ALIGN_ITEM, "B=", 'B', -3, 3, CANON_ALIGN_SIGNED2},
        {CANON_ALIGN_ITEM, "C=", 'C', 0, 0, CANON_ALIGN_SIGNED},
        {CANON_ALIGN_ITEM, "D=", 'D', -9, 9, CANON_ALIGN_SIGNED2},
        {CANON_ALIGN_ITEM, "E=", 'E', 2, 0, CANON_ALIGN_SIGNED},
        {CANON_ALIGN_CLOSE, "ControlMode=End\n", 0, 0, 0, 0},
        {CANON_ALIGN_PATTERN, "@TestPrint=Regi2\n", 0, 0, 0, 0},
        {CANON_ALIGN_END, nullptr, 0, 0, 0, 0},
    };
    // An item whose upper bound is 0 is not asked. Its lower bound is then the index, from 0, of
    // the asked answer it repeats: C with 0 takes the answer for A, and E with 2 takes the one for
    // D.
    canon_alignment::set_list_override(list);
    start("MP500", 3, 6, 1);
    ASSERT_EQ(run(), QF_OK);
    // Five items but three questions, stored without gaps. D is therefore the third question and
    // has its range in words 39 and 55.
    EXPECT_EQ(at(QF_CTRL_COUNT), 3);
    EXPECT_EQ(at(21), 'A');
    EXPECT_EQ(at(22), 'B');
    EXPECT_EQ(at(23), 'D');
    EXPECT_EQ(at(39), -9);
    EXPECT_EQ(at(55), 9);
    fake.sent();
    at(1) = 4;
    at(2) = -2;
    at(3) = 7;
    ASSERT_EQ(run(), QF_OK);
    canon_stream s = decode_canon(fake.sent());
    ASSERT_EQ(s.bjl_blocks.size(), 2u) << s.error;
    // A repeated answer is written in the item's own format. The 7 given for D appears there with
    // two digits as +07 and for E with one as +7.
    EXPECT_EQ(s.bjl_blocks[1], "A=+4\nB=-02\nC=+4\nD=+07\nE=+7\nControlMode=End\nBJLEND\n");
    // One pattern, five items and the closing record make 7. The pattern behind them keeps the
    // command unfinished, and next action 0 asks for no answers before the next run.
    EXPECT_EQ(at(QF_CTRL_STEP), 7);
    EXPECT_EQ(at(QF_CTRL_FINISHED), 0);      // a pattern follows
    EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 0);
    ASSERT_EQ(run(), QF_OK);
    EXPECT_NE(fake.sent().find("@TestPrint=Regi2\n"), std::string::npos);
    EXPECT_EQ(at(QF_CTRL_FINISHED), 1);
    EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 6);
    EXPECT_EQ(at(QF_CTRL_STEP), 8);

    // An item that repeats an answer beyond the asked ones is refused.
    canon_align_record bad[] = {{CANON_ALIGN_PATTERN, "@TestPrint=Regi1\n", 0, 0, 0, 0},
                                {CANON_ALIGN_ITEM, "A=", 'A', 20, 0, CANON_ALIGN_SIGNED},
                                {CANON_ALIGN_END, nullptr, 0, 0, 0, 0}};
    // Index 20 refers to an answer that was never asked for. The pattern is still printed, because
    // the items are not turned into values until the second run; that run fails and sends nothing.
    canon_alignment::set_list_override(bad);
    start("MP500", 3, 6, 0);
    ASSERT_EQ(run(), QF_OK);
    fake.sent();
    EXPECT_EQ(run(), QF_FAILED);
    EXPECT_EQ(fake.sent(), "");
}

TEST_F(CanonControlTest, XmlValueBlocks)
{
    // At this level the values form one XML element: the open record starts it, each item adds an
    // entry and the close record ends it. B has an upper bound of 0 and repeats answer 0, so a
    // single question remains.
    canon_align_record list[] = {
        {CANON_ALIGN_PATTERN, "<ivec:type>manual_registration</ivec:type><ivec:id>1</ivec:id>", 0, 0, 0, 0},
        {CANON_ALIGN_OPEN, "<ivec:setregistration id=\"1\">", 0, 0, 0, 0},
        {CANON_ALIGN_ITEM, "A", 'A', -5, 5, CANON_ALIGN_XML},
        {CANON_ALIGN_ITEM, "B", 'B', 0, 0, CANON_ALIGN_XML},
        {CANON_ALIGN_CLOSE, "</ivec:setregistration>", 0, 0, 0, 0},
        {CANON_ALIGN_END, nullptr, 0, 0, 0, 0},
    };
    canon_alignment::set_list_override(list);
    start("G3000", 9, 6, 4);
    ASSERT_EQ(run(), QF_OK);
    canon_stream s = decode_canon(fake.sent());
    EXPECT_EQ(s.bjl_blocks.size(), 0u);
    // The pattern step is a complete job of four documents with the test print in the third. The
    // value step below has three, with the configuration in the second and the job end last.
    ASSERT_EQ(s.xml_documents.size(), 4u) << s.error;
    EXPECT_NE(s.xml_documents[2].find("<ivec:operation>TestPrint</ivec:operation>"), std::string::npos);
    EXPECT_NE(s.xml_documents[2].find("<ivec:type>manual_registration</ivec:type><ivec:id>1</ivec:id>"),
              std::string::npos);
    expect_wellformed(s);
    EXPECT_EQ(at(QF_CTRL_COUNT), 1);
    EXPECT_EQ(at(QF_CTRL_STEP), 1);
    at(1) = -3;
    ASSERT_EQ(run(), QF_OK);
    s = decode_canon(fake.sent());
    ASSERT_EQ(s.xml_documents.size(), 3u) << s.error;
    EXPECT_NE(s.xml_documents[1].find("<ivec:operation>SetConfiguration</ivec:operation><ivec:param_set "
                                      "servicetype=\"device\">"),
              std::string::npos);
    // The answer -3 appears under both signs, in plain decimal without the padding of the BJL
    // form.
    EXPECT_NE(s.xml_documents[1].find("<ivec:setregistration id=\"1\"><ivec:item sign=\"A\">-3</ivec:item>"
                                      "<ivec:item sign=\"B\">-3</ivec:item></ivec:setregistration>"
                                      "</ivec:param_set>"),
              std::string::npos)
        << s.xml_documents[1];
    EXPECT_NE(s.xml_documents[2].find("<ivec:operation>EndJob</ivec:operation><ivec:param_set servicetype=\"device\">"),
              std::string::npos);
    expect_wellformed(s);
    EXPECT_EQ(at(QF_CTRL_FINISHED), 1);
    EXPECT_EQ(at(QF_CTRL_NEXT_ACTION), 6);
}

} // namespace
} // namespace qf_test
