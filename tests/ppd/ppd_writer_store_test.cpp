// PPD writer with a configuration: the configuration's choices become the defaults, a user
// page size and a user paper are offered, and a private scheduler takes the file for a queue.
#include <gtest/gtest.h>

#include <string>

#include "common/cupsd_harness.h"
#include "common/store_fixture.h"
#include "common/test_env.h"
#include "ppd/ppd_test_util.h"
#include "ppd/ppdfile_class.h"
#include "prefs/prefs_class.h"
#include "spool/spoolsystem_class.h"

namespace {

using qf_test::line_with;

// Adds an open store to the shared fixture. A test calls new_config first, then sets items, then
// write: the setters act on the selected configuration, and the PPD takes its defaults from the
// store at the moment of writing.
class ppd_config : public qf_test::ppd_store_writer {
protected:
    void SetUp() override
    {
        qf_test::ppd_store_writer::SetUp();
        open_store();
    }
    std::string write()
    {
        path = env_->path("config.ppd");
        // No driver name is passed: the printer comes from the selected configuration in the
        // store. EXPECT is needed here since the function returns a string.
        EXPECT_EQ(0, writer->write_config_ppd(store, path.c_str(), 0)) << env_->log();
        return qf_test::read_file(path);
    }

    std::string path;
};

// Id 1000 stands for the user paper and the user page size, which appear in the PPD as
// Custom1000_6 and Custom1000.
TEST_F(ppd_config, UserSizeAndUserPaperBecomeTheDefaults)
{
    new_config("Epson_PhotoStudio_6C");
    ASSERT_EQ(0, store->set_item_id(QFI_PAPER, 1000));
    // Reading the id back makes sure that the store really kept 1000, so a wrong default further
    // down points to the writer.
    ASSERT_EQ(1000, store->get_item_id(QFI_PAPER));
    ASSERT_EQ(0, store->set_item_id(QFI_PAGESIZE, 1000));
    ASSERT_EQ(1000, store->get_item_id(QFI_PAGESIZE));
    std::string text = write();
    EXPECT_EQ("*DefaultPageSize: Custom1000", line_with(text, "*DefaultPageSize:"));
    EXPECT_EQ("*DefaultMediaType: Custom1000_6", line_with(text, "*DefaultMediaType:"));
    // The profile's glossy class and its best quality give the glossy-only resolution.
    EXPECT_EQ("*DefaultResolution: 1440x1440dpi", line_with(text, "*DefaultResolution:"));
    // Feed and colour mode are not set in this test, so these two lines show the values a new
    // configuration starts with.
    EXPECT_EQ("*DefaultInputSlot: SheetFeeder", line_with(text, "*DefaultInputSlot:"));
    EXPECT_EQ("*DefaultColorModel: RGB", line_with(text, "*DefaultColorModel:"));
    std::string report;
    EXPECT_EQ(0, qf_test::cupstestppd(path, &report)) << report;
}

// The stored ids are numbers, while the PPD needs keywords; each default checks one translation,
// for example duplex 2 to DuplexTumble and dithering 2 to OrderedCoarse.
TEST_F(ppd_config, ChoicesOfTheConfigurationAreTheDefaults)
{
    new_config("HP_InkDesk_D500");
    // Each setter must succeed before the file is written; a refused id would otherwise show up
    // only as a wrong default.
    ASSERT_EQ(0, store->set_item_id(QFI_CARTRIDGE, 1));
    ASSERT_EQ(0, store->set_item_id(QFI_DUPLEX, 2));
    ASSERT_EQ(0, store->set_item_id(QFI_FEED, 2));
    ASSERT_EQ(0, store->set_item_id(QFI_COLORMODE, 1));
    ASSERT_EQ(0, store->set_item_id(QFI_DITHERING, 2));
    std::string text = write();
    EXPECT_EQ("*DefaultInkType: Blackonly_0", line_with(text, "*DefaultInkType:"));
    EXPECT_EQ("*DefaultDuplex: DuplexTumble", line_with(text, "*DefaultDuplex:"));
    EXPECT_EQ("*DefaultInputSlot: Tray2", line_with(text, "*DefaultInputSlot:"));
    EXPECT_EQ("*DefaultColorModel: Gray", line_with(text, "*DefaultColorModel:"));
    EXPECT_EQ("*DefaultmorvDithering: OrderedCoarse", line_with(text, "*DefaultmorvDithering:"));
    std::string report;
    EXPECT_EQ(0, qf_test::cupstestppd(path, &report)) << report;
}

TEST_F(ppd_config, SchedulerCreatesAQueueFromTheFile)
{
    new_config("HP_LaserDesk_M100");
    // Pins the starting point: colour mode 0 is written as Black for this printer, where mode 1
    // gave Gray in the test above.
    ASSERT_EQ(0, store->get_item_id(QFI_COLORMODE));
    std::string text = write();
    EXPECT_EQ("*DefaultColorModel: Black", line_with(text, "*DefaultColorModel:"));
    qf_test::cupsd_harness cupsd;
    // Where no private server can run, the test is skipped instead of failed; the PPD check before
    // it has already been made by then.
    if (!cupsd.start())
        GTEST_SKIP() << "no private print server: " << cupsd.why();
    // -E after -p enables the queue and lets it accept jobs. The device file:/dev/null discards
    // output, and -P hands over the PPD just written.
    ASSERT_EQ(0, cupsd.cups_command({"lpadmin", "-p", "Laser", "-E", "-v", "file:/dev/null", "-P",
                                     path}));
    std::string out;
    // lpoptions -l prints what the scheduler itself understood from the PPD, with an asterisk
    // before each default. The starred 601x600dpi is the second mode of 600x600, numbered to keep
    // its keyword distinct.
    ASSERT_EQ(0, cupsd.cups_command({"lpoptions", "-p", "Laser", "-l"}, &out));
    // Each option with its choices, the default marked.
    EXPECT_NE(std::string::npos, out.find("Resolution/Print Quality: 600x600dpi *601x600dpi "
                                          "1200x1200dpi"))
        << out;
    EXPECT_NE(std::string::npos, out.find("Duplex/Two-Sided: None *DuplexNoTumble DuplexTumble"))
        << out;
    EXPECT_NE(std::string::npos,
              out.find("morvDithering/Halftoning: ErrorDiffusion *OrderedFine OrderedCoarse"))
        << out;
    // The driver name is offered as a single choice, with its underscores turned into hyphens, and
    // is therefore also the default.
    EXPECT_NE(std::string::npos, out.find("morvPrinterDriver/Printer Driver: *HP-LaserDesk-M100"))
        << out;
}

} // namespace
