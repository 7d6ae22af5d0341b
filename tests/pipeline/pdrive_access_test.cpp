// Page loop access: the module table, the failures of access as one table with the clean-up
// after each, the control path, page size settings and the port's close result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "driverdata/qffile_class.h"
#include "pipeline/imgdriver_class.h"
#include "pipeline/pdrive_class.h"
#include "pipeline/printer_modules.h"
#include "support/malloc_ff.h"
#include "support/support.h"

namespace {

// Tests how a print job is opened and released, with a callback that drops the output and returns
// the caller's number, or zero without one. The fixture copies the bundled descriptions and adds
// three with a changed driver section; make() then builds a job on a named description. The main
// test runs a table of failing opens through both the access and the control path, with hooks that
// make chosen allocations fail, and compares the count of live blocks before and after. The hooks
// are global, so they are lifted as soon as the tested call returns.
int discard(const void *, uint32_t, void *user, int)
{
    return user ? *static_cast<int *>(user) : 0;
}

// A description like the bundled image one with another driver section.
std::string description(const std::string &driver_section)
{
    std::string text = qf_test::read_file(std::string(QF_TEST_DATA_DIR) + "/share/printers/Image_File.qfp");
    size_t at = text.find("[Driver]");
    // The cut ends at the line break before the next section, which stays in the text. The bundled
    // file must have a section after [Driver]; without one the last substr() throws.
    size_t end = text.find("\n[", at + 1);
    return text.substr(0, at) + driver_section + text.substr(end);
}

class PdriveTest : public qf_test::env_test {
protected:
    void SetUp() override
    {
        qf_test::env_test::SetUp();
        ASSERT_EQ(qf_test::copy_bundled_share(env_), "");
        qf_test::write_file(env_->path("share/printers/Plotter.qfp"),
                            description("[Driver]\nModule=Plotter\nId=X\nNumber=1\nParam=0,0,0,0\n"));
        // The section goes by another name here, so its Module line does not count and docinfo
        // stays incomplete.
        qf_test::write_file(env_->path("share/printers/NoDriver.qfp"),
                            description("[Nodriver]\nModule=Image\n"));
        qf_test::write_file(env_->path("share/printers/Tiff_Image.qfp"),
                            description("[Driver]\nModule=iMaGe\nId=TIFF\nNumber=1\nParam=0,0,0,0\n"));
    }
    void TearDown() override
    {
        // A test that stops early must not leave a refusal behind for the fixture's own clean-up
        // or for the next test.
        malloc_ff_set_refusal(nullptr);
        g_support->set_alloc_refusal(nullptr);
        qf_test::env_test::TearDown();
    }
    // The caller owns the job and deletes it.
    pdrive_class *make(const char *driver)
    {
        pdrive_class *p = new pdrive_class();
        p->init();
        support::safe_strncpy(p->docinfo_rec.driver, driver, sizeof(p->docinfo_rec.driver));
        return p;
    }
};

TEST(PrinterModules, AllEightNamesWithoutRegardToCase)
{
    const char *names[] = {"Canon", "Epson", "HP", "Image", "PCLXL", "Postscript", "CanonL", "SELPHY"};
    for (const char *n : names) {
        ASSERT_NE(find_printer_module(n), nullptr) << n;
        EXPECT_STREQ(find_printer_module(n)->name, n);
    }
    // "Canon" is the beginning of "CanonL", so a lookup that compared just a prefix would mix up
    // the two.
    EXPECT_STREQ(find_printer_module("canonl")->name, "CanonL");
    EXPECT_STREQ(find_printer_module("canon")->name, "Canon");
    EXPECT_STREQ(find_printer_module("hp")->name, "HP");
    EXPECT_NE(find_printer_module("image")->create, nullptr);
    EXPECT_EQ(find_printer_module("Plotter"), nullptr);
    EXPECT_EQ(find_printer_module(nullptr), nullptr);
}

// The hook sees a block's size and nothing else, so the class is told by its sizeof; another block
// of the same size would be refused too.
bool refuse_printer(size_t size) { return size == sizeof(imgdriver_class); }
bool refuse_reader(size_t size) { return size == sizeof(qffile_class); }
bool refuse_cache(uint32_t, const char *owner) { return std::strcmp(owner, "port_c::alloc_c(cache)") == 0; }

TEST_F(PdriveTest, FailedAccessesLeaveNothingBehind)
{
    struct c {
        const char *name;
        const char *driver;
        bool (*refuse_block)(size_t);
        bool (*refuse_alloc)(uint32_t, const char *);
        int result;
        const char *message;
    } cases[] = {
        {"description missing", "Missing_Printer", nullptr, nullptr, QF_NOT_OPENED, "can't open description file"},
        {"docinfo incomplete", "NoDriver", nullptr, nullptr, 0, "can't complete docinfo"},
        {"unknown module", "Plotter", nullptr, nullptr, QF_FAILED, "pdrive::access_printer: unknown printer module"},
        {"no memory for the printer", "Image_File", refuse_printer, nullptr, QF_NO_MEMORY, "can't alloc driver module"},
        {"no memory for the reader", "Image_File", refuse_reader, nullptr, QF_NO_MEMORY, "pdrive::alloc_classes: out of memory"},
        {"port failure", "Image_File", nullptr, refuse_cache, QF_NO_MEMORY, "pdrive::access_printer: port->open failed"},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        for (int path = 0; path < 2; path++) {
            pdrive_class *p = make(k.driver);
            env_->clear_log();
            // Counted after make(), so the job's own blocks are in both counts.
            int before = g_support->live_blocks();
            malloc_ff_set_refusal(k.refuse_block);
            g_support->set_alloc_refusal(k.refuse_alloc);
            int r = path == 0 ? p->begin_access_callback(discard, nullptr) : p->printer_control_callback(discard, nullptr);
            malloc_ff_set_refusal(nullptr);
            g_support->set_alloc_refusal(nullptr);
            // A zero in the table means that the exact code is left open and any failure will do.
            if (k.result)
                EXPECT_EQ(r, k.result);
            else
                EXPECT_NE(r, QF_OK);
            EXPECT_NE(env_->log().find(k.message), std::string::npos) << env_->log();
            // The port is opened after the printer is made, so a port failure is the one case that
            // keeps a printer, and begin_document() still works there.
            EXPECT_EQ(p->get_printer() == nullptr, std::strcmp(k.name, "port failure") != 0);
            EXPECT_EQ(p->begin_document(), std::strcmp(k.name, "port failure") == 0 ? QF_OK : QF_FAILED);
            p->end_document();
            EXPECT_EQ(path == 0 ? p->end_access() : p->end_control(), QF_OK);
            // A repeated end, or an end of access after end_control(), must do no harm. The blocks
            // are counted before the delete, so the end calls have to release them, not the
            // destructor.
            p->end_access();
            EXPECT_EQ(g_support->live_blocks(), before);
            delete p;
        }
    }
}

TEST_F(PdriveTest, ImageAccessDocumentAndControl)
{
    pdrive_class *p = make("Tiff_Image");
    ASSERT_EQ(p->begin_access_callback(discard, nullptr), QF_OK);
    // The job keeps the description's spelling although the module was found without regard to
    // case.
    EXPECT_STREQ(p->docinfo_rec.module, "iMaGe");
    EXPECT_NE(dynamic_cast<imgdriver_class *>(p->get_printer()), nullptr);
    ASSERT_EQ(p->begin_document(), QF_OK);
    EXPECT_EQ(p->end_document(), QF_OK);
    uint8_t *seq = nullptr;
    int len = 0;
    EXPECT_EQ(p->get_abort_sequence(&seq, &len), QF_NO_SEQUENCE);
    EXPECT_EQ(p->end_access(), QF_OK);
    delete p;

    // The image family has no control commands: the description's missing section is the
    // reader's failure, returned as it is.
    p = make("Image_File");
    p->controlinfo_rec.control = 1;
    EXPECT_NE(p->printer_control_callback(discard, nullptr), QF_OK);
    EXPECT_NE(env_->log().find("pdrive::printer_control: can't complete controlinfo"), std::string::npos);
    EXPECT_EQ(p->end_control(), QF_OK);
    delete p;
}

TEST_F(PdriveTest, FailedCloseOfThePortReachesTheCaller)
{
    int fail = -9;
    pdrive_class *p = make("Image_File");
    ASSERT_EQ(p->begin_access_callback(discard, &fail), QF_OK);
    ASSERT_EQ(p->begin_document(), QF_OK);
    // The write succeeds although the callback would return -9: the four bytes wait in the port,
    // and the failure first shows when end_access() hands them on.
    ASSERT_EQ(p->get_port()->write(0, "tail", 4), QF_OK);
    EXPECT_EQ(p->end_document(), QF_OK);
    EXPECT_EQ(p->get_bytes_sent(), 4u);
    EXPECT_EQ(p->end_access(), -9);
    delete p;
}

TEST_F(PdriveTest, PageSizeSettings)
{
    pdrive_class *p = make("Image_File");
    p->pageinfo_rec.min_width = 1000;
    p->pageinfo_rec.min_height = 2000;
    p->pageinfo_rec.margin_left = p->pageinfo_rec.min_margin_top = 50;
    // Width 500 is raised to the minimum of 1000, while 3000 is above the minimum height of 2000
    // and stays. The last argument 0 keeps the margins; 1, as below, clears them.
    p->set_page_size(500, 3000, 0);
    EXPECT_EQ(p->pageinfo_rec.width, 1000);
    EXPECT_EQ(p->pageinfo_rec.height, 3000);
    EXPECT_EQ(p->pageinfo_rec.margin_left, 50);
    p->set_page_size(4000, 100, 1);
    EXPECT_EQ(p->pageinfo_rec.width, 4000);
    EXPECT_EQ(p->pageinfo_rec.height, 2000);
    EXPECT_EQ(p->pageinfo_rec.margin_left, 0);
    EXPECT_EQ(p->pageinfo_rec.min_margin_top, 0);
    // Setting the height alone skips the minimum: 100 stays 100, not 2000.
    p->set_page_height(100);
    EXPECT_EQ(p->pageinfo_rec.height, 100);
    delete p;
}

} // namespace
