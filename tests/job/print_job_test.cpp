// The job engine's initialisation and page loop on the image-file printer: the preview pass
// that writes nothing, one set of job objects over re-initialisations, the job settings,
// copy passes and collation, lazy page open, progress and abort, and failures that end a job.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "job/pagerender_class.h"
#include "pipeline/pdrive_class.h"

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
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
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
    uint32_t top, middle;   // ABGR as libtiff's RGBA reader gives them
};

std::vector<tiff_image> read_tiff_images(const std::string &path)
{
    std::vector<tiff_image> images;
    TIFF *t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return images;
    do {
        tiff_image im = {};
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &im.width);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &im.height);
        std::vector<uint32_t> px((size_t)im.width * im.height);
        if (!px.empty() && TIFFReadRGBAImageOriented(t, im.width, im.height, px.data(),
                                                     ORIENTATION_TOPLEFT, 0)) {
            im.top = px[im.width / 2];
            im.middle = px[(size_t)(im.height / 2) * im.width + im.width / 2];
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
    for (int shift = 0; shift < 24; shift += 8)
        s += ((abgr >> shift) & 0xFF) > 127 ? '1' : '0';
    return s;
}

const unsigned char red[3] = {230, 20, 20};
const unsigned char blue[3] = {20, 20, 230};

class print_job_test : public engine_test {
protected:
    // A one-inch page at 150 dpi of the image-file printer, without colour matching.
    void image_job(const std::string &extra = "")
    {
        engine->set_options(("PrinterDriver=Image_TIFF PageSize=Custom.1x1in Resolution=150x150dpi "
                             "morvIntent=none_0 Duplex=None " +
                             extra)
                                .c_str());
    }
    std::string out_path() { return env_->path("out.tif"); }
    // Documents of one colour each, one page each in a composer in normal mode.
    void add_pages(pagerender_class &composer, const std::vector<const unsigned char *> &colours)
    {
        const job_settings *s = engine->get_settings_record();
        composer.set_mode(0, 0);
        for (size_t i = 0; i < colours.size(); i++) {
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
        int c = engine->close_printer(r == QF_NO_MORE_PAGES ? QF_OK : r);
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
    EXPECT_FALSE(exists(out_path()));
    EXPECT_EQ(engine->get_pdrive(), nullptr);
    const job_settings *s = engine->get_settings_record();
    EXPECT_STREQ(s->driver, "Image_TIFF");
    EXPECT_STREQ(s->color_model, "RGB");
    EXPECT_EQ(s->render_xdpi, 150);
    EXPECT_EQ(s->render_ydpi, 150);
    EXPECT_EQ(s->page_width, 1000);
    EXPECT_EQ(s->page_height, 1000);
    EXPECT_EQ(s->custom_size, 1);
    EXPECT_EQ(s->rotation, 0);
    EXPECT_STREQ(s->printer_name, "office");
    EXPECT_STREQ(s->jobname, "Report");
}

TEST_F(print_job_test, ReinitialisationsHoldOneSetOfObjects)
{
    const int before = g_support->live_blocks();
    image_job();
    ASSERT_EQ(engine->init_job(), QF_OK);
    const int held = g_support->live_blocks();
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(engine->init_job(), QF_OK);
    EXPECT_EQ(g_support->live_blocks(), held);
    engine->free_job();
    EXPECT_EQ(g_support->live_blocks(), before);
}

TEST_F(print_job_test, MissingDriverFailsInitialisation)
{
    engine->set_options("PageSize=A4");
    EXPECT_EQ(engine->init_job(), QF_FAILED);
    EXPECT_EQ(engine->try_init_job(), QF_FAILED);
    engine->set_options("PrinterDriver=No_Such_Printer");
    EXPECT_NE(engine->init_job(), QF_OK);
    EXPECT_EQ(engine->get_pdrive(), nullptr);
}

TEST_F(print_job_test, CopyPassesAndCollation)
{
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
        std::vector<const unsigned char *> colours = {red, blue, red};
        colours.resize((size_t)c.pages);
        add_pages(composer, colours);
        EXPECT_EQ(print(composer), QF_OK);
        EXPECT_EQ(written_colours(), c.colours);
        for (const tiff_image &im : read_tiff_images(out_path())) {
            EXPECT_EQ(im.width, 150u);
            EXPECT_EQ(im.height, 150u);
        }
        std::remove(out_path().c_str());
    }
}

} // namespace
} // namespace qf_test
