// Option sources as the print system makes them: the driver's PPD passes the PPD checker,
// option code that libcups writes into a PostScript job reads back from the job file, and the
// option string a scheduler hands to a filter splits into the job's options.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cups/cups.h>
#include <cups/ppd.h>
#include <string>
#include <sys/stat.h>

#include "common/cupsd_harness.h"
#include "engine_fixture.h"

namespace qf_test {
namespace {

const std::string test_ppd = std::string(QF_TEST_SOURCE_DIR) + "/job/data/inkdesk-d500.ppd";

class option_sources_test : public engine_test {
protected:
    // The records after the options of the PPD, the job file and the option string.
    void expect_marked_options()
    {
        ASSERT_EQ(init_options(), 0);
        EXPECT_EQ(engine->get_pageinfo()->paper_id, 2);
        EXPECT_EQ(engine->get_pageinfo()->dithering, 2);
        EXPECT_EQ(engine->get_pageinfo()->size_number, 3);
        EXPECT_EQ(engine->get_pageinfo()->app_dpi_x, 300);
        EXPECT_EQ(engine->get_docinfo()->duplex, 2);
        EXPECT_EQ(engine->get_color_options()->brightness, 10);
    }
};

TEST_F(option_sources_test, DriverPpdPassesTheChecker)
{
    std::string report;
    EXPECT_EQ(run_program({"cupstestppd", test_ppd}, &report), 0) << report;
}

TEST_F(option_sources_test, OptionCodeOfLibcupsReadsBackFromTheJobFile)
{
    ppd_file_t *ppd = ppdOpenFile(test_ppd.c_str());
    ASSERT_NE(ppd, nullptr);
    ppdMarkDefaults(ppd);
    cups_option_t *options = nullptr;
    int n = cupsParseOptions("MediaType=HPAdvancedPhotoPaper morvDithering=OrderedCoarse "
                             "PageSize=Legal Resolution=300x300dpi Duplex=DuplexTumble "
                             "morvBrightness=10",
                             0, &options);
    cupsMarkOptions(ppd, n, options);
    cupsFreeOptions(n, options);
    char *code = ppdEmitString(ppd, PPD_ORDER_ANY, 0.0);
    ASSERT_NE(code, nullptr);
    std::string job = std::string("%!PS-Adobe-3.0\n%%Creator: test\n%%BeginSetup\n") + code +
                      "%%EndSetup\n<</morvDithering(ErrorDiffusion)>>pop\nshowpage\n";
    std::free(code);
    ppdClose(ppd);

    // The PPD's own defaults are the weakest source; the job file's code wins over them.
    engine->set_ppd_file(test_ppd.c_str());
    engine->set_input_file(write("job.ps", job).c_str());
    expect_marked_options();
}

// A job through one of the bundled PPDs that names no option of its own prints with the
// PPD's defaults: colour matched (perceptual intent) and one-sided.
TEST_F(option_sources_test, BundledPpdsPrintColourMatchedByDefault)
{
    for (const char *printer : {"Image_TIFF", "Epson_PhotoStudio_6C"}) {
        SCOPED_TRACE(printer);
        std::string ppd = std::string(QF_BUILD_DIR) + "/data/ppd/" + printer + ".ppd";
        engine->set_ppd_file(ppd.c_str());
        ASSERT_EQ(init_options(), 0);
        EXPECT_EQ(engine->get_color_options()->intent, 1);
        EXPECT_EQ(engine->get_docinfo()->duplex, 0);
        engine->free_job();
    }
}

TEST_F(option_sources_test, SchedulerOptionStringSplitsIntoTheOptions)
{
    cupsd_harness cupsd;
    if (!cupsd.start())
        GTEST_SKIP() << "no private print server: " << cupsd.why();
    // A stand-in filter records the option string the scheduler hands it.
    std::string recorder = cupsd.dir() + "/bin/qfrecord";
    std::string recorded = cupsd.dir() + "/out/options";
    ASSERT_TRUE(write_file(recorder, "#!/bin/sh\nprintf '%s' \"$5\" > " + recorded +
                                         "\ncat > /dev/null\nexit 0\n"));
    chmod(recorder.c_str(), 0755);
    std::string ppd = read_file(test_ppd);
    ppd.replace(ppd.find("*DefaultFont"), 0,
                "*cupsFilter: \"application/postscript 0 " + recorder + "\"\n");
    std::string ppd_path = cupsd.dir() + "/recording.ppd";
    ASSERT_TRUE(write_file(ppd_path, ppd));
    ASSERT_TRUE(cupsd.add_queue("Recording", ppd_path));
    std::string doc = write("doc.ps", "%!PS-Adobe-3.0\nshowpage\n");
    std::string out;
    ASSERT_EQ(cupsd.cups_command({"lp", "-d", "Recording", "-t", "Report", "-o",
                                  "MediaType=HPAdvancedPhotoPaper", "-o",
                                  "morvDithering=OrderedCoarse", "-o", "PageSize=Legal", "-o",
                                  "Resolution=300x300dpi", "-o", "sides=two-sided-short-edge",
                                  "-o", "morvBrightness=10", doc},
                                 &out),
              0)
        << out;
    ASSERT_TRUE(cupsd.wait_idle("Recording"));
    std::string options = read_file(recorded);
    ASSERT_FALSE(options.empty()) << read_file(cupsd.dir() + "/log/error_log");
    engine->set_ppd_file(test_ppd.c_str());
    engine->set_options(options.c_str());
    expect_marked_options();
}

} // namespace
} // namespace qf_test
