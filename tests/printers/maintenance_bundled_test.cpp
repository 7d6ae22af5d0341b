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
        pdrive_class *p = new pdrive_class();
        p->init();
        support::safe_strncpy(p->docinfo_rec.driver, driver, sizeof(p->docinfo_rec.driver));
        p->controlinfo_rec.control = n;
        int rc = p->printer_control(fake.stream());
        if (rc == QF_OK) {
            p->get_port()->set_fd(fake.host_fd());
            rc = p->control(rec, QF_CONTROL_RECORD_SIZE);
        }
        int end = p->end_control();
        delete p;
        return rc != QF_OK ? rc : end;
    }

    fake_printer fake;
};

TEST_F(MaintenanceBundledTest, InkjetOfHp)
{
    fake.set_device_id("MFG:HP;MDL:InkDesk D500;VSTATUS:$0000,KP045,CP080;");
    struct c {
        int control;
        const char *dump;            // the prepared file the command sends, or nullptr
        int next_action;
    } cases[] = {{0, nullptr, 2}, {1, "dj890alignpattern", 1}, {2, nullptr, 6},
                 {3, "dj895cleancontrol", 0}, {4, "dj970testpage", 0}};
    for (const c &k : cases) {
        SCOPED_TRACE(k.control);
        control_record rec;
        std::memset(&rec, 0, sizeof rec);
        ASSERT_EQ(run_control("HP_InkDesk_D500", k.control, &rec), QF_OK) << env_->log();
        std::string out = fake.sent();
        EXPECT_EQ(rec.value[QF_CTRL_NEXT_ACTION], k.next_action);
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
    control_record rec;
    std::memset(&rec, 0, sizeof rec);
    ASSERT_EQ(run_control("HP_InkDesk_D500", 2, &rec), QF_OK);
    EXPECT_EQ(rec.value[69], 450);
    EXPECT_EQ(rec.value[70], 800);

    // The alignment's second step sends the values and the closing job.
    std::memset(&rec, 0, sizeof rec);
    rec.value[QF_CTRL_STEP] = 1;
    rec.value[1] = rec.value[2] = 6;
    ASSERT_EQ(run_control("HP_InkDesk_D500", 1, &rec), QF_OK);
    std::string out = fake.sent();
    std::string close = read_file(env_->path("share/dump/dj890aligncontrol.prn"));
    ASSERT_GT(out.size(), close.size());
    EXPECT_EQ(out.substr(out.size() - close.size()), close);
    EXPECT_EQ(decode_pcl(close).error, "");
}

TEST_F(MaintenanceBundledTest, PhotoInkjetOfCanon)
{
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
        if (k.reply)
            fake.script(k.reply);
        control_record rec;
        std::memset(&rec, 0, sizeof rec);
        ASSERT_EQ(run_control("Canon_PixelJet_P9", k.control, &rec), QF_OK) << env_->log();
        EXPECT_EQ(rec.value[QF_CTRL_NEXT_ACTION], k.next_action);
        std::string out = fake.sent();
        if (k.reply) {
            EXPECT_EQ(rec.value[69], 600);
            EXPECT_EQ(rec.value[72], 200);
            continue;
        }
        canon_stream s = decode_canon(out);
        EXPECT_EQ(s.error, "");
        EXPECT_TRUE(s.bjl_blocks.empty());
        ASSERT_EQ(s.xml_documents.size(), 4u);
        EXPECT_NE(s.xml_documents[2].find(k.operation), std::string::npos);
        for (const std::string &d : s.xml_documents)
            EXPECT_EQ(xmllint(d, nullptr, nullptr, *env_), 0) << d;
    }
}

} // namespace
} // namespace qf_test
