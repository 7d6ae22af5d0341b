// The job engine's initialisation and page loop on the image-file printer: the preview pass
// that writes nothing, one set of job objects over re-initialisations, the job settings,
// copy passes and collation, lazy page open, progress and abort, and failures that end a job.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "job/pagerender_class.h"
#include "pipeline/pdrive_class.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "system/cancel_class.h"

namespace qf_test {
namespace {


// A TIFF of w x h pixels of one RGB colour.
void write_solid_tiff(const std::string &path, int w, int h, const unsigned char rgb[3])
{
    TIFF *t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // Contiguous planes make a scanline run red, green, blue for each pixel, which is the layout
    // the row buffer is filled in.
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // All rows are the same, so one row of w x 3 bytes is filled once and written h times.
    std::vector<unsigned char> row((size_t)w * 3);
    for (int x = 0; x < w; x++)
        for (int c = 0; c < 3; c++)
            row[(size_t)x * 3 + c] = rgb[c];
    for (int y = 0; y < h; y++)
        TIFFWriteScanline(t, row.data(), (uint32_t)y, 0);
    TIFFClose(t);
}

// One image of a written multi-page TIFF: its size and the pixels at its top and its middle.
struct tiff_image {
    uint32_t width, height;
    // The samples come from the middle column at row 0, half the height and five sixths of it:
    // rows 0, 75 and 125 of a 150-line page. They stay 0 if the pixels cannot be read.
    uint32_t top, middle, lower;   // ABGR as libtiff's RGBA reader gives them
};

// A file that cannot be opened gives an empty list, so a print that wrote nothing compares as zero
// images.
std::vector<tiff_image> read_tiff_images(const std::string &path)
{
    std::vector<tiff_image> images;
    TIFF *t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return images;
    // TIFFOpen has already loaded the first directory, so the body runs before TIFFReadDirectory
    // moves to the next one; that call returns 0 after the last image.
    do {
        tiff_image im = {};
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &im.width);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &im.height);
        std::vector<uint32_t> px((size_t)im.width * im.height);
        // The top-left orientation makes row 0 the top of the picture. libtiff's plain RGBA call
        // puts the origin at the bottom, which would exchange the top and lower samples.
        if (!px.empty() && TIFFReadRGBAImageOriented(t, im.width, im.height, px.data(),
                                                     ORIENTATION_TOPLEFT, 0)) {
            im.top = px[im.width / 2];
            im.middle = px[(size_t)(im.height / 2) * im.width + im.width / 2];
            im.lower = px[(size_t)(im.height * 5 / 6) * im.width + im.width / 2];
        }
        images.push_back(im);
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return images;
}

// Red, green and blue of a pixel of the RGBA reader, each reduced to 0 (dark) or 1 (light).
std::string light(uint32_t abgr)
{
    std::string s;
    // Red is in the lowest byte, so shifts 0, 8 and 16 give red, green, blue, and the alpha byte
    // is left out. The colour 230, 20, 20 becomes "100" and white becomes "111".
    for (int shift = 0; shift < 24; shift += 8)
        s += ((abgr >> shift) & 0xFF) > 127 ? '1' : '0';
    return s;
}

// Both colours keep their channels far from the limit of 127 in light, so small changes of colour
// in the print do not alter the result.
const unsigned char red[3] = {230, 20, 20};
const unsigned char blue[3] = {20, 20, 230};

// Gives the tests their steps in the order they depend on: image_job sets the options, init_job
// fills the settings, add_pages builds pages from those settings, and print opens the output, runs
// the job and closes it. The written file is then read back as one colour code per image.
class print_job_test : public engine_test {
protected:
    // A one-inch page at 150 dpi of the image-file printer, without colour matching.
    void image_job(const std::string &extra = "")
    {
        // The extra options come last, so that a case's Duplex=DuplexNoTumble can take the place
        // of the Duplex=None before it.
        engine->set_options(("PrinterDriver=Image_TIFF PageSize=Custom.1x1in Resolution=150x150dpi "
                             "morvIntent=none_0 Duplex=None " +
                             extra)
                                .c_str());
    }
    std::string out_path() { return env_->path("out.tif"); }
    // Documents of one colour each, one page each in a composer in normal mode.
    void add_pages(pagerender_class &composer, const std::vector<const unsigned char *> &colours)
    {
        // The page size, margins and resolution come from the job settings, so init_job must have
        // succeeded before this is called.
        const job_settings *s = engine->get_settings_record();
        composer.set_mode(0, 0);
        for (size_t i = 0; i < colours.size(); i++) {
            // Each page has a document name of its own, so no later page overwrites a file that an
            // earlier one still refers to.
            std::string doc = env_->path("page" + std::to_string(i) + ".tif");
            write_solid_tiff(doc, 40, 40, colours[i]);
            int id = 0;
            ASSERT_EQ(composer.add_document(doc.c_str(), 1000, 1000, &id, render_doc_unknown), 0);
            ASSERT_EQ(composer.add_page((int)s->margin_left, (int)s->margin_right,
                                        (int)s->margin_top, (int)s->margin_bottom,
                                        (int)s->page_width, (int)s->page_height,
                                        (int)s->render_xdpi, (int)s->render_ydpi,
                                        RENDER_FORMAT_RGB8),
                      0);
            ASSERT_EQ(composer.add_object(id, 0, 0, 0, 0, 0, 0, (int)s->image_x, (int)s->image_y,
                                          (int)s->image_width, (int)s->image_height),
                      0);
        }
    }
    // Prints the composer's pages into the output file: print_job's result.
    int print(pagerender_class &composer, qffilter_progress_callback progress = nullptr,
              void *context = nullptr)
    {
        int r = open_file_output();
        if (r != QF_OK)
            return r;
        r = engine->print_job(&composer, progress, context);
        // Running out of pages is a normal end, so it is passed on as QF_OK. Any other result
        // reaches close_printer as it is, telling it that the job failed.
        int c = engine->close_printer(r == QF_NO_MORE_PAGES ? QF_OK : r);
        // After a good print the result of closing decides, so an error at the close is not lost.
        // After a failed print the first error is returned, whatever closing says.
        return r == QF_OK || r == QF_NO_MORE_PAGES ? c : r;
    }
    // The colour of each written image ("100" red, "001" blue).
    std::vector<std::string> written_colours()
    {
        std::vector<std::string> colours;
        for (const tiff_image &im : read_tiff_images(out_path()))
            colours.push_back(light(im.middle));
        return colours;
    }
    // Opens the output file as the job's output.
    int open_file_output()
    {
        // The output must be set before open_printer. The id that open_printer fills in is not
        // needed here.
        engine->set_output(QFOUT_FILE, "", out_path().c_str(), -1);
        int id = 0;
        return engine->open_printer(&id);
    }
};

TEST_F(print_job_test, InitialisationWritesNothingAndFillsTheSettings)
{
    image_job();
    engine->set_output(QFOUT_FILE, "", out_path().c_str(), -1);
    ASSERT_EQ(engine->init_job(), QF_OK);
    // The output file was named before init_job, so anything written by the initialisation pass
    // would make it exist.
    EXPECT_FALSE(exists(out_path()));
    // The pass has let go of its printer driver again; a driver is there only while one is opened
    // for printing.
    EXPECT_EQ(engine->get_pdrive(), nullptr);
    const job_settings *s = engine->get_settings_record();
    EXPECT_STREQ(s->driver, "Image_TIFF");
    EXPECT_STREQ(s->color_model, "RGB");
    EXPECT_EQ(s->render_xdpi, 150);
    EXPECT_EQ(s->render_ydpi, 150);
    // One inch is 1000 units, so sizes are in thousandths of an inch while the resolution is in
    // dots per inch.
    EXPECT_EQ(s->page_width, 1000);
    EXPECT_EQ(s->page_height, 1000);
    EXPECT_EQ(s->custom_size, 1);
    EXPECT_EQ(s->rotation, 0);
    EXPECT_STREQ(s->printer_name, "office");
    EXPECT_STREQ(s->jobname, "Report");
    // The preview table of the pass: the RGB grid of the page's colour table.
    const color_table_export *table = engine->get_previewtable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->cmyk_input, 0);
    // 4913 is 17 x 17 x 17, the points of a three-colour grid.
    EXPECT_EQ(table->grid_points, 4913);
}

TEST_F(print_job_test, ReinitialisationsHoldOneSetOfObjects)
{
    // The blocks are counted before the first initialisation, so the last check covers everything
    // that init_job allocated.
    const int before = g_support->live_blocks();
    image_job();
    ASSERT_EQ(engine->init_job(), QF_OK);
    const int held = g_support->live_blocks();
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(engine->init_job(), QF_OK);
    // Three more initialisations must leave the count where the first one put it; a set of objects
    // that was added instead of replaced would raise it.
    EXPECT_EQ(g_support->live_blocks(), held);
    engine->free_job();
    EXPECT_EQ(g_support->live_blocks(), before);
}

TEST_F(print_job_test, MissingDriverFailsInitialisation)
{
    engine->set_options("PageSize=A4");
    EXPECT_EQ(engine->init_job(), QF_FAILED);
    // Both entry points must give the same failure for options without a driver.
    EXPECT_EQ(engine->try_init_job(), QF_FAILED);
    engine->set_options("PrinterDriver=No_Such_Printer");
    EXPECT_NE(engine->init_job(), QF_OK);
    EXPECT_EQ(engine->get_pdrive(), nullptr);
}

TEST_F(print_job_test, CopyPassesAndCollation)
{
    // The colours list the written images in order. Collated copies repeat the whole sequence,
    // uncollated ones repeat each page. With duplex, three pages are an odd number, so each of the
    // two passes gets a white "111" back and eight images result.
    struct copies_case {
        const char *name;
        int pages, copies;
        const char *options;
        std::vector<std::string> colours;
    } cases[] = {
        {"collated passes", 2, 3, "collate", {"100", "001", "100", "001", "100", "001"}},
        {"printer copies", 2, 2, "nocollate", {"100", "100", "001", "001"}},
        {"one page never collates", 1, 2, "collate", {"100", "100"}},
        {"no copies", 2, 0, "collate", {}},
        {"odd duplex pass gets a blank back", 1, 1, "Duplex=DuplexNoTumble", {"100", "111"}},
        {"blank back after every pass", 3, 2, "collate Duplex=DuplexNoTumble",
         {"100", "001", "100", "111", "100", "001", "100", "111"}},
    };
    for (const copies_case &c : cases) {
        SCOPED_TRACE(c.name);
        engine->set_job_identity(12, "Report", "alice", "office", "0003", c.copies);
        image_job(c.options);
        ASSERT_EQ(engine->init_job(), QF_OK);
        pagerender_class composer;
        // The list is cut to the case's page count, so a case can have at most three pages; a
        // longer one would be filled up with null colours.
        std::vector<const unsigned char *> colours = {red, blue, red};
        colours.resize((size_t)c.pages);
        add_pages(composer, colours);
        EXPECT_EQ(print(composer), QF_OK);
        EXPECT_EQ(written_colours(), c.colours);
        // This covers the blank backs too: one inch at 150 dpi must give them the same 150 x 150
        // pixels as the printed pages.
        for (const tiff_image &im : read_tiff_images(out_path())) {
            EXPECT_EQ(im.width, 150u);
            EXPECT_EQ(im.height, 150u);
        }
        // Without the removal, a case that writes nothing, such as the one with no copies, would
        // read the images of the case before it.
        std::remove(out_path().c_str());
    }
}

TEST_F(print_job_test, OptionValuesOutsideTheirRangesAreRefused)
{
    // Each value is logged and replaced by the option's default before the pipeline computes
    // with it (screens, page stretch, reference light); the job prints.
    struct range_case {
        const char *options;
        // A null text marks the case whose values are all in range, for which nothing may be
        // logged.
        const char *logged;
        std::function<void(qffilter_class *)> check;
    } cases[] = {
        {"morvScreenmode=1 morvScreenShape=2147483647", "morvScreenShape=2147483647 is not in 0..7",
         [](qffilter_class *f) { EXPECT_EQ(f->get_pageinfo()->shape, 3); }},
        {"morvScreenmode=1 morvScreenShape=-2147483647", "morvScreenShape=-2147483647",
         [](qffilter_class *f) { EXPECT_EQ(f->get_pageinfo()->shape, 3); }},
        {"morvScreenPrintWidthCorrection=2147483647", "morvScreenPrintWidthCorrection=2147483647",
         [](qffilter_class *f) { EXPECT_EQ(f->get_pageinfo()->x_stretch, 0); }},
        {"morvScreenPrintLengthCorrection=-2147483647", "morvScreenPrintLengthCorrection=-2147483647",
         [](qffilter_class *f) { EXPECT_EQ(f->get_pageinfo()->y_stretch, 0); }},
        {"morvRefLight=-2147483647", "morvRefLight=-2147483647 is not in 50..80",
         [](qffilter_class *f) { EXPECT_EQ(f->get_color_adjustments()->settings.ref_light, 6500); }},
        {"morvRefLight=2147483647", "morvRefLight=2147483647",
         [](qffilter_class *f) { EXPECT_EQ(f->get_color_adjustments()->settings.ref_light, 6500); }},
        {"morvScreenShape=6 morvScreenPrintWidthCorrection=-20 morvRefLight=80", nullptr,
         [](qffilter_class *f) {
             EXPECT_EQ(f->get_pageinfo()->shape, 6);
             EXPECT_EQ(f->get_pageinfo()->x_stretch, -20);
         }},
    };
    for (const range_case &c : cases) {
        SCOPED_TRACE(c.options);
        engine->set_options((std::string("PrinterDriver=Image_TIFF PageSize=Custom.1x1in "
                                         "Resolution=150x150dpi Duplex=None ") +
                             c.options)
                                .c_str());
        env_->clear_log();
        // A value out of range must not fail the initialisation: it is replaced, and check then
        // looks at what the job will use.
        ASSERT_EQ(engine->init_job(), QF_OK);
        c.check(engine);
        if (c.logged) {
            EXPECT_NE(env_->log().find(c.logged), std::string::npos) << env_->log();
        } else {
            // The phrase is part of the message for a refused value, so its absence shows that
            // values such as -20 for the width correction and 80 for the reference light were
            // accepted.
            EXPECT_EQ(env_->log().find("is not in"), std::string::npos);
        }
        pagerender_class composer;
        add_pages(composer, {red});
        EXPECT_EQ(print(composer), QF_OK);
        EXPECT_EQ(read_tiff_images(out_path()).size(), 1u);
        std::remove(out_path().c_str());
    }
}

TEST_F(print_job_test, MoreThan9999CopiesRefuseTheJob)
{
    // The limit holds for the count given with the job identity and for the copies option alike:
    // 9999 is accepted and 10000 refused. The largest int checks the refusal far beyond the limit.
    const struct {
        int copies;
        const char *options;
        int result;
    } cases[] = {
        {9999, "", QF_OK}, {10000, "", QF_FAILED}, {2147483647, "collate", QF_FAILED},
        {1, "copies=10000", QF_FAILED}, {1, "copies=9999", QF_OK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.copies);
        engine->set_job_identity(12, "Report", "alice", "office", "0003", c.copies);
        image_job(c.options);
        env_->clear_log();
        // Only the initialisation runs, so the accepted 9999 copies are never printed.
        EXPECT_EQ(engine->init_job(), c.result);
        if (c.result != QF_OK) {
            EXPECT_NE(env_->log().find("at most 9999"), std::string::npos);
        }
    }
}

// A job that names no duplex mode prints as its printer's description says: the image
// printer has no duplex unit, so one page stays one page, without a blank back.
TEST_F(print_job_test, JobWithoutDuplexOptionPrintsOneSided)
{
    engine->set_job_identity(12, "Report", "alice", "office", "0003", 1);
    // The options are written out here because image_job always adds Duplex=None, and this test
    // needs a job that does not mention duplex.
    engine->set_options("PrinterDriver=Image_TIFF PageSize=Custom.1x1in Resolution=150x150dpi "
                        "morvIntent=none_0");
    ASSERT_EQ(engine->init_job(), QF_OK);
    EXPECT_EQ(engine->get_docinfo()->duplex, 0);
    pagerender_class composer;
    add_pages(composer, {red});
    // Clearing the log after init_job limits the last check to messages from printing.
    env_->clear_log();
    EXPECT_EQ(print(composer), QF_OK);
    EXPECT_EQ(written_colours(), std::vector<std::string>{"100"});
    EXPECT_EQ(env_->log().find("section 'duplex"), std::string::npos) << env_->log();
}

TEST_F(print_job_test, ProgressAndAbort)
{
    struct progress_log {
        std::vector<std::pair<int, int>> calls;  // page, percent
        // Calls are counted from 0, so the default of -1 never matches and the job runs through.
        int abort_at = -1;                       // the call that answers -1
        // The callback is static because the engine takes a plain function; the log reaches it
        // through the context pointer.
        static int record(int page, int percent, uint64_t, void *context)
        {
            progress_log *log = static_cast<progress_log *>(context);
            log->calls.push_back({page, percent});
            // The call was stored just above, so size minus one is its own index: with abort_at at
            // 0 the very first call answers -1.
            return (int)log->calls.size() - 1 == log->abort_at ? -1 : 0;
        }
    };
    engine->set_job_identity(12, "Report", "alice", "office", "0003", 2);
    image_job("collate");
    ASSERT_EQ(engine->init_job(), QF_OK);
    {
        pagerender_class composer;
        add_pages(composer, {red, blue});
        progress_log log;
        EXPECT_EQ(print(composer, progress_log::record, &log), QF_OK);
        // 150 lines a page: lines 0 and 127 and the last; pages counted over the passes.
        std::vector<std::pair<int, int>> want = {{0, 0}, {0, 85}, {0, 100}, {1, 0}, {1, 85},
                                                 {1, 100}, {2, 0}, {2, 85}, {2, 100},
                                                 {3, 0}, {3, 85}, {3, 100}};
        EXPECT_EQ(log.calls, want);
    }
    {
        pagerender_class composer;
        add_pages(composer, {red, blue});
        progress_log log;
        log.abort_at = 0;
        env_->clear_log();
        EXPECT_EQ(print(composer, progress_log::record, &log), QF_ABORTED);
        EXPECT_EQ(log.calls.size(), 1u);
        // The first page is ended after its first line; no further page or pass follows.
        std::string text = env_->log();
        EXPECT_NE(text.find("page 0: 1 lines successfully read"), std::string::npos);
        EXPECT_EQ(text.find("page 1:"), std::string::npos);
        EXPECT_NE(text.find("1 pages successfully printed"), std::string::npos);
        // An aborted job leaves the last good print (four pages) as it was.
        EXPECT_EQ(read_tiff_images(out_path()).size(), 4u);
    }
    {
        // A cancel that comes with the first page's last line: the second page, set up while
        // its first line is drawn, is released without a line or a printer page.
        struct cancel_at_last_line {
            // The function answers 0 and raises the cancel separately, so the abort must come from
            // the engine's check of the cancel request and not from the callback's result.
            static int request(int page, int percent, uint64_t, void *)
            {
                if (page == 0 && percent == 100)
                    cancel_class::request(SIGTERM);
                return 0;
            }
        };
        pagerender_class composer;
        add_pages(composer, {red, blue});
        env_->clear_log();
        const int r = print(composer, cancel_at_last_line::request, nullptr);
        // The cancel request is not tied to this engine, so it is cleared right after printing,
        // before any check can leave the test; otherwise it could end later jobs.
        cancel_class::clear();
        EXPECT_EQ(r, QF_ABORTED);
        const std::string text = env_->log();
        EXPECT_NE(text.find("page 1: 0 lines successfully read"), std::string::npos);
        EXPECT_NE(text.find("1 pages successfully printed"), std::string::npos);
        // The second page's set-up is released too: each page ends with its line counters.
        const size_t first = text.find("Line counters:");
        ASSERT_NE(first, std::string::npos);
        EXPECT_NE(text.find("Line counters:", first + 1), std::string::npos);
        // The search begins at the first page's entry, so a delayed open logged earlier in the job
        // does not count.
        EXPECT_EQ(text.find("delayed page open", text.find("page 0:")), std::string::npos);
    }
}

TEST_F(print_job_test, CycleModeOpensThePageAtItsFirstContent)
{
    image_job();
    ASSERT_EQ(engine->init_job(), QF_OK);
    const job_settings *s = engine->get_settings_record();
    std::string doc = env_->path("red.tif");
    write_solid_tiff(doc, 40, 40, red);
    pagerender_class composer;
    composer.set_mode(1, 0);
    int id = 0;
    ASSERT_EQ(composer.add_document(doc.c_str(), 1000, 1000, &id, render_doc_unknown), 0);
    ASSERT_EQ(composer.add_page(0, 0, 0, 0, (int)s->page_width, (int)s->page_height,
                                (int)s->render_xdpi, (int)s->render_ydpi, RENDER_FORMAT_RGB8),
              0);
    // The picture fills the lower third of the page: its lines begin at line 100.
    ASSERT_EQ(composer.add_object(id, 0, 0, 0, 0, 0, 0, 0, 667, 1000, 333), 0);
    // The log is cleared so that the delayed open found below belongs to this print.
    env_->clear_log();
    EXPECT_EQ(print(composer), QF_OK);
    EXPECT_NE(env_->log().find("delayed page open"), std::string::npos);
    // One page: the template's second round finds no more pages of the picture.
    std::vector<tiff_image> images = read_tiff_images(out_path());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(light(images[0].top), "111");
    EXPECT_EQ(light(images[0].middle), "111");
    EXPECT_EQ(light(images[0].lower), "100");
}

TEST_F(print_job_test, FirstFailureEndsTheJob)
{
    struct failure_case {
        const char *name;
        const char *document;        // nullptr: the solid pages
        bool peer_gone;              // the output socket's peer went away
        bool refuse_page_buffer;
        int result;
    } cases[] = {
        {"document that does not open", "missing.tif", false, false, QF_NOT_OPENED},
        {"page set-up without memory", nullptr, false, true, QF_NO_MEMORY},
        {"output that takes no data", nullptr, true, false, QF_WRITE_FAILED},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two collated copies are asked for, so a job that went on after the failure would have
        // another page and another pass to print.
        engine->set_job_identity(12, "Report", "alice", "office", "0003", 2);
        // The PPM printer (its Output format setting at PPM) writes its lines while the page is
        // printed.
        engine->set_options(("PrinterDriver=" + std::string(c.peer_gone ? "Image_File" : "Image_TIFF") +
                             " PageSize=Custom.1x1in Resolution=150x150dpi morvIntent=none_0 "
                             "morvSettingA=1 Duplex=None collate")
                                .c_str());
        ASSERT_EQ(engine->init_job(), QF_OK);
        pagerender_class composer;
        add_pages(composer, {red, blue});
        if (c.document) {
            pagerender_class broken;
            const job_settings *s = engine->get_settings_record();
            broken.set_mode(0, 0);
            int id = 0;
            std::string doc = env_->path(c.document);
            // Adding a document that does not exist is expected to succeed; the failure comes only
            // when print reaches its page, and the composer then keeps it for get_failure.
            ASSERT_EQ(broken.add_document(doc.c_str(), 1000, 1000, &id, render_doc_unknown), 0);
            ASSERT_EQ(broken.add_page(0, 0, 0, 0, (int)s->page_width, (int)s->page_height,
                                      (int)s->render_xdpi, (int)s->render_ydpi,
                                      RENDER_FORMAT_RGB8),
                      0);
            ASSERT_EQ(broken.add_object(id, 0, 0, 0, 0, 0, 0, 0, 0, 1000, 1000), 0);
            EXPECT_NE(print(broken), QF_OK);
            EXPECT_NE(broken.get_failure(), QF_OK);
            continue;
        }
        // The -1 values mark sockets that were not created, which the close at the end of the loop
        // tests for.
        int sv[2] = {-1, -1};
        if (c.peer_gone) {
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
            engine->set_output(QFOUT_SOCKET, "", "", sv[1]);
        } else {
            engine->set_output(QFOUT_FILE, "", out_path().c_str(), -1);
        }
        ASSERT_EQ(engine->open_printer(nullptr), QF_OK);
        // The peer is closed only after open_printer has succeeded, so the failure happens while
        // the job writes its data and not when the output is opened.
        if (c.peer_gone)
            close(sv[0]);
        // The refusal picks one allocation by its owner's name, so everything before the page's
        // buffer still gets its memory and the failure falls in the page set-up.
        if (c.refuse_page_buffer)
            g_support->set_alloc_refusal([](uint32_t, const char *owner) {
                return std::string(owner) == "pdrive::begin_page: temp_buffer";
            });
        env_->clear_log();
        int r = engine->print_job(&composer, nullptr, nullptr);
        // The refusal is lifted before close_printer and before the next case, which need memory
        // again.
        g_support->set_alloc_refusal(nullptr);
        if (c.result == QF_WRITE_FAILED)
            EXPECT_LT(r, 0);
        else
            EXPECT_EQ(r, c.result);
        EXPECT_NE(env_->log().find("0 pages successfully printed"), std::string::npos);
        // Passing the failed result lets close_printer discard the output; the file must be gone
        // afterwards.
        engine->close_printer(r);
        if (sv[1] >= 0)
            close(sv[1]);
        EXPECT_FALSE(exists(out_path()));
    }
}

TEST_F(print_job_test, FailedJobRemovesOnlyAPlainOutputFile)
{
    // A named pipe as the output file: a failed job must not remove it.
    std::string fifo = env_->path("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A reader has to exist first, because opening a pipe for writing waits until there is one.
    // O_NONBLOCK lets this open return at once although nobody writes yet.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    engine->set_output(QFOUT_FILE, "", fifo.c_str(), -1);
    ASSERT_EQ(engine->open_printer(nullptr), QF_OK);
    engine->close_printer(QF_FAILED);
    close(reader);
    struct stat st;
    // The check is made on the name itself: the pipe must still be there after a close that
    // reported a failure.
    EXPECT_EQ(lstat(fifo.c_str(), &st), 0);
}

// The job settings of the page loop's first page, for changed page records and descriptions.
class fill_settings_test : public print_job_test {
protected:
    // init_job leaves no printer driver behind, so one is opened here with a page begun; page()
    // and fill_job_settings then have a live page record to work on.
    void SetUp() override
    {
        print_job_test::SetUp();
        engine->set_options("PrinterDriver=Epson_PhotoStudio_6C PageSize=A4 Duplex=None");
        ASSERT_EQ(engine->init_job(), QF_OK);
        ASSERT_EQ(engine->open_printer_driver(1), QF_OK);
        ASSERT_EQ(engine->get_pdrive()->begin_page(), QF_OK);
    }
    // The page is ended before its driver is closed, and the base class cleans up last.
    void TearDown() override
    {
        engine->get_pdrive()->end_page();
        engine->close_printer_driver();
        print_job_test::TearDown();
    }
    // This is the driver's page record, separate from the one that the engine's get_pageinfo
    // returns. A reference is returned so that tests can change it in place.
    pageinfo &page() { return engine->get_pdrive()->pageinfo_rec; }
    // Makes the selected input slot a roll (or not).
    void set_roll(bool roll)
    {
        // The slot is found by the id in the page record, so the change affects the feed that the
        // job prints from.
        printer_description *d = engine->get_description();
        for (int i = 0; i < d->feed_count; i++)
            if (d->feeds[i].id == page().feed_number)
                d->feeds[i].roll = roll ? 1 : 0;
    }
};

TEST_F(fill_settings_test, ColourModelOfEveryColourMode)
{
    struct model_case {
        // In these cases the halftone and screen mode matter for colour modes 0 and 7: without a
        // halftone the model is BW, with one it is GREY for screen modes 1 and 6 but BW for 3.
        int32_t color_mode, halftone, screen_mode;
        const char *model;
    } cases[] = {
        {0, 0, 0, "BW"},   {0, 1, 1, "GREY"}, {7, 2, 6, "GREY"}, {7, 1, 3, "BW"},
        {7, 0, 2, "BW"},   {1, 0, 0, "GREY"}, {2, 0, 0, "RGB"},  {3, 0, 0, "RGB"},
        {4, 0, 0, "CMYK"}, {5, 0, 0, "GREYPHOTO"}, {6, 0, 0, "CMYK"}, {8, 0, 0, "RGB"},
    };
    for (const model_case &c : cases) {
        SCOPED_TRACE(c.color_mode);
        page().color_mode = c.color_mode;
        page().halftone = c.halftone;
        engine->get_color_options()->screen_mode = c.screen_mode;
        engine->fill_job_settings();
        EXPECT_STREQ(engine->get_settings_record()->color_model, c.model);
    }
}

TEST_F(fill_settings_test, RollAutorotationAndTheDescriptionsTurn)
{
    struct rotation_case {
        const char *name;
        bool roll;
        // A portrait page on a roll is turned by 90 if its height is at most the threshold plus
        // one: 11000 is turned at 10999 but not at 10998. The description's own turn is added and
        // reduced by full turns, so 90 + 270 gives 0 and 90 + 300 gives 30.
        int32_t threshold, width, height, description;
        int32_t rotation, autorotate;
    } cases[] = {
        {"portrait within the threshold", true, 12000, 8000, 11000, 0, 90, 12000},
        {"longer than the threshold", true, 12000, 8000, 13000, 0, 0, 12000},
        {"exactly the threshold plus one", true, 10999, 8000, 11000, 0, 90, 10999},
        {"one more", true, 10998, 8000, 11000, 0, 0, 10998},
        {"landscape", true, 12000, 11000, 8000, 0, 0, 12000},
        {"no threshold", true, 0, 8000, 11000, 0, 0, 0},
        {"no roll", false, 12000, 8000, 11000, 0, 0, 0},
        {"description turns", false, 0, 8000, 11000, 90, 90, 0},
        {"the sum of a full turn is 0", true, 12000, 8000, 11000, 270, 0, 12000},
        {"the sum above a full turn", true, 12000, 8000, 11000, 300, 30, 12000},
    };
    for (const rotation_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round sets the roll, the threshold, the description's turn and the page size again,
        // because the engine keeps them from the round before.
        set_roll(c.roll);
        engine->get_color_options()->autorotate_on_roll = c.threshold;
        engine->get_description()->rotate_page = c.description;
        page().width = c.width;
        page().height = c.height;
        engine->fill_job_settings();
        const job_settings *s = engine->get_settings_record();
        EXPECT_EQ(s->rotation, c.rotation);
        EXPECT_EQ(s->autorotate, c.autorotate);
        // The turn must reach the driver's page record and the engine's own, since both carry it.
        EXPECT_EQ(page().job_page_word, c.rotation);
        EXPECT_EQ(engine->get_pageinfo()->job_page_word, c.rotation);
    }
}

TEST_F(fill_settings_test, DiscAndPageAreas)
{
    engine->fill_job_settings();
    const job_settings *s = engine->get_settings_record();
    // A4 of the photo printer with its margins.
    EXPECT_EQ(s->page_width, 8268);
    // The width is 8268 less two margins of 120, or 8028; the height loses 120 at the top and 560
    // at the bottom.
    EXPECT_EQ(s->print_width, 8268 - 120 - 120);
    EXPECT_EQ(s->print_height, 11693 - 120 - 560);
    EXPECT_EQ(s->print_left, 120);
    EXPECT_EQ(s->print_bottom, 560);
    EXPECT_EQ(s->center_x, 4134);
    // The unequal margins move the centre of the print area up: it is at 5626, while the middle of
    // the sheet would be at 5846.
    EXPECT_EQ(s->center_y, (11693 + 120 - 560) / 2);
    EXPECT_EQ(s->render_xdpi, 720);
    EXPECT_STREQ(s->driver, "Epson_PhotoStudio_6C");

    page().cd_mask[0] = 4600;
    page().cd_mask[1] = 1500;
    engine->fill_job_settings();
    EXPECT_EQ(s->cd_mask_outer, 4600);
    EXPECT_EQ(s->cd_mask_inner, 1500);
    // With a disc mask the area no longer follows the paper's margins: the width of 8028 becomes a
    // square of 5511, and the image takes the same width.
    EXPECT_EQ(s->print_width, 5511);
    EXPECT_EQ(s->print_height, 5511);
    EXPECT_EQ(s->print_left, 393);
    EXPECT_EQ(s->print_top, 393);
    EXPECT_EQ(s->image_width, 5511);
}

// The composer's calling order over its window's preferences store (a spool system without
// print server through the factory seam).
class composer_order_test : public window_engine_test {};

TEST_F(composer_order_test, WindowPrintsThroughTheEngine)
{
    // The image-file configuration of the bundled list, on a small page.
    ASSERT_EQ(store->select_config(2), 0);
    // The count is taken after the configuration was selected, so that what the store holds is not
    // charged to the job.
    const int before = g_support->live_blocks();
    ASSERT_STREQ(store->get_item_name(QFI_DRIVER, 0), "Image_File");
    // No driver is named here, unlike in the other tests: it comes from the configuration selected
    // in the store.
    engine->set_options("PageSize=Custom.1x1in Resolution=150x150dpi Duplex=None");
    ASSERT_EQ(engine->before_init_job(), 0);
    ASSERT_EQ(engine->init_new_job(store), QF_OK);
    const job_settings *s = engine->get_job_settings();
    EXPECT_STREQ(s->driver, "Image_File");
    EXPECT_STREQ(s->printer_name, "Image-File-Quillforge");
    // The three kinds of re-initialisation below must reuse or replace the job's objects, so the
    // count has to return to this value.
    const int held = g_support->live_blocks();
    engine->set_additional_options("morvBrightness=10");
    ASSERT_EQ(engine->reinit_job(), QF_OK);
    ASSERT_NE(engine->get_previewtable(), nullptr);
    EXPECT_EQ(engine->get_previewtable()->cmyk_job, 0);
    ASSERT_EQ(engine->reinit_job_options(), QF_OK);
    ASSERT_EQ(engine->reinit_job_for_config(), QF_OK);
    EXPECT_EQ(engine->set_output_from_config(), QF_OK);
    EXPECT_EQ(engine->get_output_mode(), QFOUT_PRINTER);
    EXPECT_EQ(g_support->live_blocks(), held);

    // To print: the output setters, reinit_job, open_printer, print_job with its progress.
    std::string out = env_->path("window.ppm");
    // This replaces the printer output that the configuration has just set, and it must come
    // before open_printer.
    engine->set_output(QFOUT_FILE, "", out.c_str(), -1);
    ASSERT_EQ(engine->reinit_job(), QF_OK);
    ASSERT_EQ(engine->open_printer(nullptr), QF_OK);
    {
        // The composer lives only in this block, so whatever it holds is released before the final
        // block count.
        pagerender_class composer;
        composer.set_mode(1, 0);
        std::string doc = env_->path("red.tif");
        write_solid_tiff(doc, 40, 40, red);
        int id = 0;
        ASSERT_EQ(composer.add_document(doc.c_str(), 1000, 1000, &id, render_doc_unknown), 0);
        ASSERT_EQ(composer.add_page(0, 0, 0, 0, (int)s->page_width, (int)s->page_height,
                                    (int)s->render_xdpi, (int)s->render_ydpi, RENDER_FORMAT_RGB8),
                  0);
        ASSERT_EQ(composer.add_object(id, 0, 0, 0, 0, 0, 0, 0, 0, 1000, 1000), 0);
        int calls = 0;
        // The lambda captures nothing, so it can be passed as a plain function pointer; the
        // counter comes in through the context.
        auto count = [](int, int, uint64_t, void *c) {
            ++*static_cast<int *>(c);
            return 0;
        };
        int r = engine->print_job(&composer, count, &calls);
        EXPECT_TRUE(r == QF_OK || r == QF_NO_MORE_PAGES) << r;
        EXPECT_EQ(engine->close_printer(r), QF_OK);
        EXPECT_GT(calls, 0);
        EXPECT_GT(read_file(out).size(), 0u);
    }
    engine->close_job();
    EXPECT_EQ(g_support->live_blocks(), before);
}

TEST_F(composer_order_test, WindowWithoutConfigurations)
{
    prefs_class *empty = prefs_class::create();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(engine->init_new_job(empty), QF_NO_CONFIG);
    // The engine is detached from the store before the store is destroyed, so that it does not
    // keep a pointer to a deleted object.
    engine->set_window_prefs(nullptr);
    prefs_class::destroy(empty);
}

// A paper or print mode with flags in the description sets the job's flag for the layout.
TEST_F(print_job_test, PaperAndModeFlagsReachTheJobSettings)
{
    const std::string path = env_->path("share/printers/Image_TIFF.qfp");
    const std::string original = read_file(path);
    ASSERT_FALSE(original.empty());
    const struct {
        const char *head;
        int expected;
    } cases[] = {{nullptr, 0}, {"[Paper0]\n", 1}, {"[Mode0_X_0]\n", 1}};
    // Each round starts from the original text, so the flags line of one case is gone in the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.head ? c.head : "no flags");
        std::string text = original;
        if (c.head) {
            size_t at = text.find(c.head);
            ASSERT_NE(at, std::string::npos);
            // The line goes directly behind the section's head, so that it belongs to that section
            // and not to the one after it.
            text.insert(at + std::strlen(c.head), "Flags=2\n");
        }
        ASSERT_TRUE(write_file(path, text));
        // The job is freed first, so that init_job starts without the objects built from the
        // description as it was in the round before.
        engine->free_job();
        image_job();
        ASSERT_EQ(engine->init_job(), QF_OK) << env_->log();
        EXPECT_EQ(engine->get_settings_record()->paper_mode_flags, c.expected);
    }
}

} // namespace
} // namespace qf_test
