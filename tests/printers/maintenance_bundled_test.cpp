// The maintenance commands of the bundled printers through the page loop's control path: each
// Control section of a description runs against a fake printer, the prepared files decode as
// PCL, and the Canon XML documents pass xmllint.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/fake_printer.h"
#include "common/store_fixture.h"
#include "common/test_env.h"
#include "pipeline/pdrive_class.h"
#include "printers/canon_decoder.h"
#include "printers/canon_fixture.h"
#include "printers/pcl_decoder.h"
#include "support/support.h"

namespace qf_test {
namespace {

// The fixture ties one fake printer to a copy of the bundled share. A test names a driver and a
// control number, run_control carries them through the page loop's control calls, and the test
// then compares the bytes the fake received and the values left in the record.
class MaintenanceBundledTest : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        ASSERT_EQ(copy_bundled_share(env_), "");
    }
    // Runs control n of the driver once on the fake printer: the result, the record in rec.
    int run_control(const char *driver, int n, control_record *rec)
    {
        // A new driver object for each run keeps one control's state out of the next; the fake
        // printer is what the runs of a test share.
        pdrive_class *p = new pdrive_class();
        p->init();
        support::safe_strncpy(p->docinfo_rec.driver, driver, sizeof(p->docinfo_rec.driver));
        p->controlinfo_rec.control = n;
        int rc = p->printer_control(fake.stream());
        // The port takes the fake's host descriptor after the start has succeeded and before
        // control runs, so the command and its reply go over the fake connection.
        if (rc == QF_OK) {
            p->get_port()->set_fd(fake.host_fd());
            rc = p->control(rec, QF_CONTROL_RECORD_SIZE);
        }
        // The end call also runs after a failed start or control, and an earlier error wins over
        // its result, so the test sees the first failure.
        int end = p->end_control();
        delete p;
        return rc != QF_OK ? rc : end;
    }

    fake_printer fake;
};

TEST_F(MaintenanceBundledTest, InkjetOfHp)
{
    fake.set_device_id("MFG:HP;MDL:InkDesk D500;VSTATUS:$0000,KP045,CP080;");
    // Controls 0 and 2 have no prepared file, so just their result and next action are compared in
    // the loop.
    struct c {
        int control;
        const char *dump;            // the prepared file the command sends, or nullptr
        int next_action;
    } cases[] = {{0, nullptr, 2}, {1, "dj890alignpattern", 1}, {2, nullptr, 6},
                 {3, "dj895cleancontrol", 0}, {4, "dj970testpage", 0}};
    for (const c &k : cases) {
        SCOPED_TRACE(k.control);
        control_record rec;
        // The record is input as well as output: a zero step asks for a command's first step, so
        // leftovers of the previous round would change what runs.
        std::memset(&rec, 0, sizeof rec);
        ASSERT_EQ(run_control("HP_InkDesk_D500", k.control, &rec), QF_OK) << env_->log();
        std::string out = fake.sent();
        EXPECT_EQ(rec.value[QF_CTRL_NEXT_ACTION], k.next_action);
        // Equality with the file shows that the driver adds no bytes of its own; decoding then
        // shows that the file is one real raster page.
        if (k.dump) {
            std::string file = read_file(env_->path(std::string("share/dump/") + k.dump + ".prn"));
            ASSERT_FALSE(file.empty());
            EXPECT_EQ(out, file);
            pcl_stream s = decode_pcl(out);
            EXPECT_EQ(s.error, "");
            ASSERT_EQ(s.pages.size(), 1u);
            EXPECT_GT(s.pages[0].rows.size(), 100u);
        }
    }
    // Control 2 reads the ink levels from the device ID set above: KP045 gives 450 and CP080 gives
    // 800, ten times the number in the ID.
    control_record rec;
    std::memset(&rec, 0, sizeof rec);
    ASSERT_EQ(run_control("HP_InkDesk_D500", 2, &rec), QF_OK);
    EXPECT_EQ(rec.value[69], 450);
    EXPECT_EQ(rec.value[70], 800);

    // The alignment's second step sends the values and the closing job.
    std::memset(&rec, 0, sizeof rec);
    // Step 1 with two chosen values stands for the user's answer after the printed pattern.
    rec.value[QF_CTRL_STEP] = 1;
    rec.value[1] = rec.value[2] = 6;
    ASSERT_EQ(run_control("HP_InkDesk_D500", 1, &rec), QF_OK);
    std::string out = fake.sent();
    std::string close = read_file(env_->path("share/dump/dj890aligncontrol.prn"));
    // The strict comparison shows that something precedes the closing job, and it keeps the
    // subtraction below from wrapping around.
    ASSERT_GT(out.size(), close.size());
    EXPECT_EQ(out.substr(out.size() - close.size()), close);
    EXPECT_EQ(decode_pcl(close).error, "");
}

TEST_F(MaintenanceBundledTest, PhotoInkjetOfCanon)
{
    // A row has either a reply to read ink levels from or an operation to look for in the XML, not
    // both.
    struct c {
        int control;
        const char *reply;
        int next_action;
        const char *operation;
    } cases[] = {{0, "CHD:CL,BK;CIR:K=60,C=40,M=30,Y=20;", 6, nullptr},
                 {1, nullptr, 3, "<ivec:operation>TestPrint</ivec:operation>"},
                 {2, nullptr, 2, "<ivec:operation>Cleaning</ivec:operation>"},
                 {3, nullptr, 6, "<ivec:type>regi_check</ivec:type>"}};
    for (const c &k : cases) {
        SCOPED_TRACE(k.control);
        // The reply has to be waiting before the run, because control reads it while it works.
        if (k.reply)
            fake.script(k.reply);
        control_record rec;
        std::memset(&rec, 0, sizeof rec);
        ASSERT_EQ(run_control("Canon_PixelJet_P9", k.control, &rec), QF_OK) << env_->log();
        EXPECT_EQ(rec.value[QF_CTRL_NEXT_ACTION], k.next_action);
        std::string out = fake.sent();
        // The levels come in the reply's order, times ten: K=60 is 600 in value 69 and Y=20 is 200
        // in value 72. The row must leave here, as its null operation cannot be searched for.
        if (k.reply) {
            EXPECT_EQ(rec.value[69], 600);
            EXPECT_EQ(rec.value[72], 200);
            continue;
        }
        canon_stream s = decode_canon(out);
        EXPECT_EQ(s.error, "");
        EXPECT_TRUE(s.bjl_blocks.empty());
        // Stops the test before the third document is indexed; that one carries the operation.
        ASSERT_EQ(s.xml_documents.size(), 4u);
        EXPECT_NE(s.xml_documents[2].find(k.operation), std::string::npos);
        for (const std::string &d : s.xml_documents)
            EXPECT_EQ(xmllint(d, nullptr, nullptr, *env_), 0) << d;
    }
}

int collect(const void *data, uint32_t length, void *user, int)
{
    // The explicit length keeps the zero bytes of printer data, which a C string append would cut
    // at. The user pointer must be a std::string.
    static_cast<std::string *>(user)->append(static_cast<const char *>(data), length);
    return 0;
}

TEST_F(MaintenanceBundledTest, PhotoInkjetOfEpson)
{
    // The lengths are spelled out because the literals contain zero bytes. Here 3 + 2 + 1 + 7
    // makes 13, and the stream's own count of 8 covers the zero byte and REMOTE1.
    const std::string enter = std::string("\x1b(R\x08\x00\x00REMOTE1", 13);
    const std::string leave = std::string("\x1b\x00\x00\x00", 4);
    // Command level 20: packet-mode entry and job start after REMOTE1, the long exit after.
    const std::string job_start = std::string("JS\x04\x00\x00\x00\x00\x00", 8);
    // The long exit enters remote mode a second time for LD and JE, so the entry sequence occurs
    // twice in a stream.
    const std::string leave_20 = enter + std::string("LD\x00\x00JE\x01\x00\x00", 9) + leave;
    struct c {
        int control;
        const char *reply;
        int result, next_action;
        std::string stream;         // after the command's entry into remote mode
    } cases[] = {
        {0, nullptr, QF_OK, 3, std::string("NC\x02\x00\x00\x01", 6) + leave + "\x0c"},
        {1, nullptr, QF_OK, 2, std::string("CH\x02\x00\x00\x00", 6) + leave},
        {2, nullptr, QF_OK, 1,
         std::string("DT\x03\x00\x00\x00\x00", 7) + std::string("DT\x03\x00\x00\x01\x00", 7) +
             std::string("DT\x03\x00\x00\x02\x00", 7) + leave + "\x0c"},
        {3, "@BDC IQ:503C2814;\r\n", QF_OK, 6, std::string("IQ\x01\x00\x01", 5) + leave},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.control);
        if (k.reply)
            fake.script(k.reply);
        control_record rec;
        std::memset(&rec, 0, sizeof rec);
        EXPECT_EQ(run_control("Epson_PhotoStudio_6C", k.control, &rec), k.result) << env_->log();
        EXPECT_EQ(rec.value[QF_CTRL_NEXT_ACTION], k.next_action);
        std::string out = fake.sent();
        // Finds the first entry; what comes before it is not compared, but everything after it
        // must match to the last byte.
        size_t at = out.find(enter);
        ASSERT_NE(at, std::string::npos);
        // The ink query enters remote mode without the job start.
        EXPECT_EQ(out.substr(at + enter.size()), (k.reply ? "" : job_start) + k.stream + leave_20);
        // The count of 3 agrees with the three DT commands in the expected stream, numbered 0 to
        // 2.
        if (k.control == 2) {
            EXPECT_EQ(rec.value[QF_CTRL_COUNT], 3);
            EXPECT_EQ(rec.value[37], 1);
            EXPECT_EQ(rec.value[53], 9);
        }
        // The reply holds hexadecimal pairs: 50 is 80, giving 800, and 3C is 60, giving 600.
        if (k.reply) {
            EXPECT_EQ(rec.value[69], 800);   // four levels: in order from black
            EXPECT_EQ(rec.value[70], 600);
        }
    }
}

TEST_F(MaintenanceBundledTest, OtherEpsonInkjets)
{
    // The 8R's alignment pattern is a prepared ESC/P page of our own; the ET22 takes remote
    // commands only.
    control_record rec;
    std::memset(&rec, 0, sizeof rec);
    ASSERT_EQ(run_control("Epson_PhotoStudio_8R", 2, &rec), QF_OK) << env_->log();
    std::string file = read_file(env_->path("share/dump/r1800align.prn"));
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(fake.sent(), file);
    EXPECT_EQ(rec.value[QF_CTRL_COUNT], 3);
    EXPECT_EQ(rec.value[53], 9);
    // Indexed by control number. The search below accepts the command anywhere in the stream, so
    // the entry and exit around it are not pinned here.
    const std::string commands[2] = {std::string("NC\x02\x00\x00\x01", 6), std::string("CH\x02\x00\x00\x00", 6)};
    for (int control : {0, 1}) {
        SCOPED_TRACE(control);
        std::memset(&rec, 0, sizeof rec);
        ASSERT_EQ(run_control("Epson_EcoTank_ET22", control, &rec), QF_OK) << env_->log();
        EXPECT_NE(fake.sent().find(commands[control]), std::string::npos);
    }
}

TEST_F(MaintenanceBundledTest, EpsonTestPageThroughTheCallback)
{
    std::string out;
    pdrive_class *p = new pdrive_class();
    p->init();
    support::safe_strncpy(p->docinfo_rec.driver, "Epson_PhotoStudio_6C", sizeof(p->docinfo_rec.driver));
    p->controlinfo_rec.control = 4;
    // Output goes to collect instead of the fake printer, so the page is gathered in the string as
    // the calls run.
    ASSERT_EQ(p->printer_control_callback(collect, &out), QF_OK);
    control_record rec;
    std::memset(&rec, 0, sizeof rec);
    EXPECT_EQ(p->control(&rec, QF_CONTROL_RECORD_SIZE), QF_OK);
    EXPECT_EQ(p->end_control(), QF_OK);
    delete p;
    // Fourteen characters: escape, @ and the twelve of the text. The size test below then asks for
    // more than 676,800 bytes, so a heading without its raster fails.
    EXPECT_EQ(out.substr(0, 14), "\x1b@Testpage for");
    EXPECT_GT(out.size(), 300u * 6 * 376);
    EXPECT_EQ(rec.value[QF_CTRL_NEXT_ACTION], 3);
}

} // namespace
} // namespace qf_test
