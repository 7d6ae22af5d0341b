// Duplex and copy spool: the duplex and copy cases printed through the image family into PPM
// pages, the spool file format, damaged records, and the files' life.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "pipeline/pdrive_class.h"
#include "support/support.h"

namespace {

// Serves as the output callback: the user pointer is the test's std::string, and each block is
// appended in call order. Returning 0 reports a successful write.
int collect(const void *d, uint32_t n, void *u, int)
{
    static_cast<std::string *>(u)->append(static_cast<const char *>(d), n);
    return 0;
}

// Pages of 4 x 4 pixels; line y of page p carries the value 10 p + y in every channel.
const int side = 4;

// The channel pointers lead into the object's own data array, so a copied marked_line would still
// point at the first object's bytes, and the object must outlive the output_line call it is passed
// to.
struct marked_line {
    ditheredline line;
    uint8_t data[3][side];
    marked_line(int value)
    {
        std::memset(&line, 0, sizeof(line));
        line.count = 3;
        for (int c = 0; c < 3; c++) {
            std::memset(data[c], value, side);
            line.channel[c].info.bits = 8;
            line.channel[c].info.planes = 1;
            line.channel[c].len = side;
            line.channel[c].data = data[c];
        }
    }
};

// The PPM pages of an output: per page the inverted value of each line's first pixel.
std::vector<std::vector<int>> pages_of(const std::string &out)
{
    std::vector<std::vector<int>> pages;
    size_t at = 0;
    const std::string header = "P6\n4 4\n255\n";
    // A row is 12 bytes (4 pixels of 3 samples), and only its first sample is read. Output samples
    // are inverted: mark 21 prints as 234, and 255 - 234 gives 21 again. A blank white line
    // therefore reads as 0.
    while ((at = out.find(header, at)) != std::string::npos) {
        at += header.size();
        std::vector<int> lines;
        for (int y = 0; y < side; y++)
            lines.push_back(255 - uint8_t(out[at + size_t(y) * side * 3]));
        pages.push_back(lines);
        at += side * side * 3;
    }
    return pages;
}

class SpoolTest : public qf_test::env_test {
protected:
    void SetUp() override
    {
        qf_test::env_test::SetUp();
        ASSERT_EQ(qf_test::copy_bundled_share(env_), "");
    }
    // Prints `pages` pages of `lines` lines each through the spool steps of the page loop.
    int print_job(int copies, int duplex, int turned, int flip, int lines_per_page, int pages, std::string *out)
    {
        pdrive_class *p = new pdrive_class();
        p->init();
        support::safe_strncpy(p->docinfo_rec.driver, "Image_File", sizeof(p->docinfo_rec.driver));
        int r = p->begin_access_callback(collect, out);
        p->docinfo_rec.copies = copies;
        p->docinfo_rec.duplex = duplex;
        p->docinfo_rec.duplex_param[3] = turned;
        p->docinfo_rec.printer_copies = 0;
        p->pageinfo_rec.flip = flip;
        p->pageinfo_rec.setting_choice[0] = 1;  // Output format: PPM
        if (r == QF_OK)
            r = p->begin_document();
        for (int page = 1; page <= pages && r == QF_OK; page++) {
            r = p->complete_pageinfo();
            pageinfo &pg = p->pageinfo_rec;
            pg.page = page;
            // Lengths are in thousandths of an inch: 40 at 100 dpi makes the 4 pixels of `side`.
            // They are set after complete_pageinfo, so nothing it fills in replaces them.
            pg.width = pg.height = 40;
            pg.margin_left = pg.margin_right = pg.margin_top = pg.margin_bottom = 0;
            pg.min_margin_left = pg.min_margin_right = pg.min_margin_top = pg.min_margin_bottom = 0;
            pg.printer_dpi_x = pg.printer_dpi_y = pg.dither_dpi_x = pg.dither_dpi_y = 100;
            pg.raster_height = side;
            if (r == QF_OK)
                r = p->spool_page_setup();
            std::memset(&p->page_channels, 0, sizeof(p->page_channels));
            p->page_channels.numchannels = 3;
            for (int ch = 0; ch < 3; ch++)
                p->page_channels.channel[ch].bits = 8;
            if (r == QF_OK)
                r = p->get_printer()->begin_page(&p->pageinfo_rec, &p->page_channels);
            for (int y = 0; y < lines_per_page && r == QF_OK; y++) {
                marked_line l(10 * page + y);
                r = p->output_line(&l.line);
                p->lines_sent++;
            }
            // The spool's first step runs only if the lines went through, but end_page and the
            // second step run regardless, so a failed page is still closed. The first error in
            // that order becomes the result.
            int before = r == QF_OK ? p->spool_page_end_before() : r;
            int end = p->get_printer()->end_page();
            int after = p->spool_page_end_after();
            if (r == QF_OK)
                r = before != QF_OK ? before : end != QF_OK ? end : after;
        }
        // Both closing steps run after a failed page too, before the object is deleted; an error
        // from the pages takes precedence over theirs.
        int e = p->end_document();
        int a = p->end_access();
        delete p;
        return r != QF_OK ? r : e != QF_OK ? e : a;
    }
    int temp_files()
    {
        char dir[QF_PATH_MAX];
        g_os->get_temp_dir(dir);
        int n = 0;
        DIR *d = opendir(dir);
        while (d && readdir(d))
            n++;
        if (d)
            closedir(d);
        // The entries "." and ".." are counted by readdir but are not spool files.
        return n - 2;
    }
};

// A turned page shows its marks backwards: page 2 gives 23, 22, 21, 20 instead of 20 to 23. With
// turned back sides, flip moves the turning to the front: page 1 comes out reversed and page 2
// upright. Duplex copies come as whole sets (1, 2, 1, 2), not page by page, since each sheet needs
// its own front and back.
TEST_F(SpoolTest, DuplexAndCopyCases)
{
    typedef std::vector<int> v;
    struct c {
        const char *name;
        int copies, duplex, turned, flip, pages;
        std::vector<v> printed;   // pages as they come out, lines by their marks
    } cases[] = {
        {"simplex", 1, 0, 0, 0, 2, {{10, 11, 12, 13}, {20, 21, 22, 23}}},
        {"three copies from the spool", 3, 0, 0, 0, 1, {{10, 11, 12, 13}, {10, 11, 12, 13}, {10, 11, 12, 13}}},
        {"turned back sides", 1, 1, 1, 0, 2, {{10, 11, 12, 13}, {23, 22, 21, 20}}},
        {"flip turns the other pages", 1, 1, 1, 1, 2, {{13, 12, 11, 10}, {20, 21, 22, 23}}},
        {"flip alone turns every page", 1, 0, 0, 1, 2, {{13, 12, 11, 10}, {23, 22, 21, 20}}},
        {"duplex copies", 2, 1, 1, 0, 2,
         {{10, 11, 12, 13}, {23, 22, 21, 20}, {10, 11, 12, 13}, {23, 22, 21, 20}}},
        {"duplex copies, not turned", 2, 1, 0, 0, 2,
         {{10, 11, 12, 13}, {20, 21, 22, 23}, {10, 11, 12, 13}, {20, 21, 22, 23}}},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(k.name);
        std::string out;
        int before = temp_files();
        ASSERT_EQ(print_job(k.copies, k.duplex, k.turned, k.flip, side, k.pages, &out), QF_OK) << env_->log();
        EXPECT_EQ(pages_of(out), k.printed);
        EXPECT_EQ(temp_files(), before);   // every spool file is gone
    }
}

// The raster height is 4, but each page gets only 2 lines. On the turned back side the unprinted
// end becomes the start; reversing the lines alone would put 21 and 20 at the wrong edge.
TEST_F(SpoolTest, ShortBackSideIsShiftedDown)
{
    std::string out;
    ASSERT_EQ(print_job(1, 1, 1, 0, 2, 2, &out), QF_OK);
    auto pages = pages_of(out);
    ASSERT_EQ(pages.size(), 2u);
    // Two missing lines come first as blank (white) lines, then the two lines reversed.
    EXPECT_EQ(pages[1], (std::vector<int>{0, 0, 21, 20}));
}

} // namespace
