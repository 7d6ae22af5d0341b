// Page delivery and the workers' decisions: the delivering callback's answers by mode, source,
// percent and refined page; page words; pages, elements and images built from print-job and
// file previews and placed on their paper; tile and page pixmaps; grey display; the tile
// refinement decisions; load error texts; print progress answers; slots invoked by name.
#include <QImage>
#include <QPixmap>
#include <QThread>
#include <array>
#include <cmath>
#include <memory>

#include "composer/sources/qt_app.h"
#include "editor/document.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "sources/InputThread.h"
#include "sources/gfxFileSource.h"
#include "sources/page_delivery.h"
#include "sources/source_image.h"
#include "sources/worker.h"

namespace {

// Pixels of a preview: pixel i of row y is (y, i, y + i, 255).
struct pixels {
    // bpl is the length of a row in bytes and is larger than width * 4 when pad is given: 16
    // pixels with 8 bytes of padding give 72.
    int32_t width, height, bpl;
    std::vector<unsigned char> bytes;
    pixels(int32_t w, int32_t h, int32_t pad = 0) : width(w), height(h), bpl(w * 4 + pad)
    {
        // Rows start out as 0xEE, so padding that is wrongly taken for a pixel does not look like
        // one of the pattern.
        bytes.assign((size_t)bpl * h, 0xEE);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // Steps by bpl and not by width * 4, so the pattern stays in place when rows are
                // padded.
                unsigned char *p = &bytes[(size_t)y * bpl + x * 4];
                p[0] = (unsigned char)y;
                p[1] = (unsigned char)x;
                p[2] = (unsigned char)(x + y);
                // Full opacity keeps the colour bytes unchanged when an image passes through a
                // premultiplied format.
                p[3] = 255;
            }
    }
};

// The preview borrows the bytes of px: display points into its vector, so px has to outlive the
// preview and must not be resized meanwhile.
preview_bitmap page_preview(pixels &px, int32_t resolution)
{
    // Fields not set below stay 0, so the result is a whole page, not a tile, without colour flags
    // or a soft proof.
    preview_bitmap b = {};
    b.resolution = resolution;
    b.width = px.width;
    b.height = b.rendered_height = px.height;
    b.bpp = 32;
    b.bpl = px.bpl;
    b.display = px.bytes.data();
    // One tile covers the page, so tile height, full height and height are the same; the tile
    // tests change them afterwards.
    b.num_tiles = 1;
    b.tile_height = px.height;
    b.full_height = px.height;
    return b;
}

// rows may be less than px.height, for a tile that uses only the first part of a buffer. A failed
// ASSERT here leaves this helper but not the test that called it.
void expect_pixels_equal(const QImage &img, const pixels &px, int32_t rows)
{
    ASSERT_EQ(px.width, img.width());
    ASSERT_EQ(rows, img.height());
    // On a little-endian machine ARGB32 lies in memory as blue, green, red, alpha, the same order
    // as the pattern, so rows can be compared as bytes. Only width * 4 bytes are compared, which
    // leaves the padding out.
    const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    for (int32_t y = 0; y < rows; ++y)
        ASSERT_EQ(0, std::memcmp(argb.constScanLine(y), &px.bytes[(size_t)y * px.bpl], px.width * 4))
            << "row " << y;
}

// GoogleTest builds a new fixture for each test, so a paper or an image list changed in doc does
// not reach the next test.
class delivery_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt must have its application object before a QPixmap is made.
        qf_test::qt_app();
        // Letter paper in 1/1000 inch; the job page's element 1800 x 1900 at (100, 50).
        document_paper p;
        // The paper is in 1/1000 inch while built pages are in 1/100 inch, so 8500 here is checked
        // as 850 later.
        p.paper.width = 8500;
        p.paper.height = 11000;
        p.paper.extra[0] = 1800;
        p.paper.extra[1] = 1900;
        p.paper.extra[2] = 100;
        p.paper.extra[3] = 50;
        p.jobValue = 2;
        doc.set_paper(p);
    }
    // Frees a built page with its element and image.
    static void free_page(page *pg)
    {
        // Accepts null, as delete does.
        if (!pg)
            return;
        // The image is reached through its element, so it is freed first, then the element, and
        // the page with the list last.
        for (page_element *e : pg->elements) {
            delete e->img;
            delete e;
        }
        delete pg;
    }
    document doc;
};

TEST_F(delivery_test, PageWordsNameTheirSourceOrAreDropped)
{
    // Bit 0x8000 marks source 1, bit 0x10000 source 2, neither means source 0, and the low 15 bits
    // are the index. So 0x8005 is page 5 of source 1, and 0x7FFF is the highest index a word can
    // hold.
    const struct {
        int32_t word;
        int source;
        int32_t index;
    } cases[] = {{0x8005, 1, 5}, {0x10003, 2, 3}, {7, 0, 7}, {0x7FFF, 0, 0x7FFF}};
    for (const auto &c : cases) {
        page_word_parts p = decode_page_word(c.word);
        EXPECT_EQ(c.source, p.source) << std::hex << c.word;
        EXPECT_EQ(c.index, p.index) << std::hex << c.word;
        EXPECT_EQ(c.source, page_word_source(c.word, "test"));
    }
    // Both source bits: no source of the set.
    EXPECT_EQ(-1, page_word_source(0x18001, "test"));
}

// Answer 0 lets the render go on without a delivery and -1 stops it. While a tile is being
// refined, both source and page have to match: with source 1 and page 5 wanted, the word 0x8005
// goes on, while 0x8006 is stopped even at 100 percent.
TEST_F(delivery_test, DeliveringCallbackAnswersByModeSourcePercentAndRefinedPage)
{
    // answer 2: the preview is delivered.
    const struct {
        int32_t mode;
        // -1 in these three means that no refinement is running, and finished file pages are then
        // delivered in mode 3 too. Otherwise refine_source and refine_source_page are compared
        // with the parts of the word.
        int32_t refine_page, refine_source, refine_source_page;
        int32_t word, percent;
        int32_t stop;
        int32_t answer;
    } cases[] = {
        {1, -1, -1, -1, 3, -1, 0, 0},          // nothing new
        {1, -1, -1, -1, 3, 50, 0, 0},          // not finished
        {1, -1, -1, -1, 3, 100, 0, 2},         // a job page
        {2, -1, -1, -1, 3, 100, 0, 0},         // the job's higher levels are not delivered
        {2, -1, -1, -1, 0x8005, 100, 0, 2},    // an image file
        {2, -1, -1, -1, 0x10001, 100, 0, 2},   // a PDF page
        {3, -1, -1, -1, 0x8002, 100, 0, 2},    // a file loaded in the refine thread
        {3, 4, 1, 5, 0x8005, 100, 0, 2},       // the refined tile
        {3, 4, 1, 5, 0x8005, 50, 0, 0},        // the refined tile, not finished
        {3, 4, 1, 5, 0x8006, 100, 0, -1},      // another page stops that render
        {3, 4, 0, 5, 0x8005, 100, 0, -1},      // the same number of another source
        {3, 4, 0, 5, 5, 30, 0, 0},             // the refined job page, not finished
        {1, -1, -1, -1, 0x18001, 100, 0, 0},   // a word naming no source is dropped
        {1, -1, -1, -1, 3, 100, 1, -1},        // closing: the base render stops
        {2, -1, -1, -1, 0x8005, 50, 1, -1},
        {1, -1, -1, -1, 3, -1, 1, 0},
    };
    for (const auto &c : cases) {
        // A new worker for each row, so no mode, stop flag or refined page is left over from the
        // row before.
        worker w(nullptr, nullptr, &doc);
        w.mode = c.mode;
        w.refinePage = c.refine_page;
        w.refineSource = c.refine_source;
        w.refineSourcePage = c.refine_source_page;
        w.stop = c.stop;
        page_word_parts parts{0, 0};
        EXPECT_EQ(c.answer, w.delivery_answer(c.word, c.percent, &parts))
            << "mode " << c.mode << " word 0x" << std::hex << c.word << std::dec << " percent "
            << c.percent << " stop " << c.stop;
        // The callback itself never delivers without a source.
        EXPECT_EQ(c.answer == 2 ? 1 : c.answer,
                  worker::delivering_callback(c.word, c.percent, &w, nullptr));
    }
}

TEST_F(delivery_test, AnnouncingCallbackAnnouncesFinishedPagesUntilStopped)
{
    worker w(nullptr, nullptr, &doc);
    // The lambda is connected without a receiver object and runs inside the emitting call, so seen
    // is complete when the callback returns.
    std::vector<std::pair<int, int>> seen;
    QObject::connect(&w, &worker::workerNewHiresPageReady,
                     [&](int s, int p) { seen.emplace_back(s, p); });
    // Of the four calls, the one at 60 percent and the one with both source bits answer 0 and
    // announce nothing. Page 4 at 100 percent is announced as source 0, page 4, and after stop the
    // answer is -1 without an announcement.
    EXPECT_EQ(0, worker::announcing_callback(4, 60, &w, nullptr));
    EXPECT_EQ(0, worker::announcing_callback(4, 100, &w, nullptr));
    EXPECT_EQ(0, worker::announcing_callback(0x18001, 100, &w, nullptr));
    w.stop = 1;
    EXPECT_EQ(-1, worker::announcing_callback(5, 100, &w, nullptr));
    // Ends the test before seen[0] is read if nothing was announced.
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(std::make_pair(0, 4), seen[0]);
}

TEST_F(delivery_test, JobPagesTakeTheJobPaperTheGeometryAndTheColourMark)
{
    // Levels 30 and 60 dpi, two tiles; the page is 40 x 60 pixels at 60 dpi.
    preview_geometry g = {};
    // The two tiles cover the page without a gap: rows 0 to 35 and 36 to 59, so 36 + 24 = 60 rows.
    // The start of the first tile stays 0 from the initialiser.
    g.level_count = 2;
    g.resolutions[0] = 30;
    g.resolutions[1] = 60;
    g.tile_count = 2;
    g.width = 40;
    g.height = 60;
    g.tile_start[1] = 36;
    g.tile_height[0] = 36;
    g.tile_height[1] = 24;
    // The document gets its own copy. The image has to point at this copy and not at the local g
    // passed in the delivery, which is checked through pageInfo below.
    doc.jobPageInfo = g;
    // Bit 2 decides whether there is a mark: 0 and 1 give 0, 2 alone gives 2, and bits 1 and 2
    // together give 11. Bit 4 changes nothing, so 7 gives 11 like 3.
    const struct {
        int32_t colour_flags, mark;
    } marks[] = {{0, 0}, {1, 0}, {2, 2}, {3, 11}, {7, 11}};
    for (const auto &m : marks) {
        pixels px(20, 30);
        preview_bitmap b = page_preview(px, 30);
        b.colour_flags = m.colour_flags;
        // The word holds the bit 0x8000 and the number 3. The page's image keeps it whole in
        // proofState and the bit once more in proofFlag.
        b.softproof_state = 0x8003;
        delivered_preview d;
        d.source = page_source_printjob;
        d.page_number = 6;
        d.preview = &b;
        d.geometry = &g;
        d.proof_state = b.softproof_state;
        // The page, its element and its image belong to the caller, here freed with free_page at
        // the end of the round.
        page *pg = build_delivered_page(d, job_paper_from(doc.paper_copy()), doc.paper_copy(), &doc);
        ASSERT_NE(nullptr, pg);
        ASSERT_EQ(1, pg->elements.size());
        page_element *e = pg->elements[0];
        image *img = e->img;
        EXPECT_EQ(m.mark, img->colourFlags) << m.colour_flags;
        // The paper and the sheet values of the source set.
        EXPECT_EQ(850, pg->width);
        EXPECT_EQ(1100, pg->height);
        EXPECT_EQ(50, pg->offsetX);
        EXPECT_EQ(135, pg->thumbWidth);
        // Whole-number division: 135 * 1100 / 850 gives 174, the height that keeps the sheet's
        // shape at a width of 135.
        EXPECT_EQ(135 * 1100 / 850, pg->thumbHeight);
        EXPECT_EQ(6, pg->pageNumber);
        EXPECT_EQ(2, pg->jobValue);
        EXPECT_EQ(&doc, pg->doc);
        // The job page's element, in 1/100 inch.
        EXPECT_EQ(180, e->width);
        EXPECT_EQ(190, e->height);
        EXPECT_EQ(10, e->x);
        EXPECT_EQ(5, e->y);
        // The full box equals the visible one, as nothing of a job page is cropped.
        EXPECT_EQ(e->width, e->fullWidth);
        EXPECT_EQ(e->x, e->fullX);
        EXPECT_EQ(1000, e->z);
        EXPECT_EQ(0, e->rotation);
        EXPECT_EQ(30, e->sourceDpiX);
        // The natural size from the highest level: 40 x 60 pixels at 60 dpi.
        EXPECT_NEAR(40 * 100.0 / 60, img->baseWidth, 1e-9);
        EXPECT_NEAR(60 * 100.0 / 60, img->baseHeight, 1e-9);
        // The crop is in inches and the base size in 1/100 inch: 66.67 becomes 0.6667.
        EXPECT_NEAR(img->baseWidth / 100, e->cropWidth, 1e-9);
        // The pixel size comes from the highest level of the geometry, 40 x 60, and not from the
        // 20 x 30 preview that is shown first.
        EXPECT_EQ(40, img->pixWidth);
        EXPECT_EQ(60, img->pixHeight);
        // The image: the preview as its pixmap, the source set's copy of the geometry.
        EXPECT_EQ(&doc.jobPageInfo, img->pageInfo);
        EXPECT_EQ(2, img->tileCount);
        EXPECT_EQ(36, img->tiles[0].height);
        EXPECT_EQ(24, img->tiles[1].height);
        // Tile slots start without a pixmap; a refined tile fills its slot later.
        EXPECT_EQ(nullptr, img->tiles[0].pixmap);
        EXPECT_EQ(60, img->maxDpi);
        EXPECT_EQ(image_kind_job, img->kind);
        EXPECT_EQ(6, img->sourcePage);
        EXPECT_EQ(30, img->dpiX);
        EXPECT_EQ(30, img->initialWidth);
        EXPECT_EQ(0x8003, img->proofState);
        EXPECT_EQ(0x8000, img->proofFlag);
        EXPECT_EQ(-1, img->index);   // the window gives it its index
        ASSERT_NE(nullptr, img->pixmap);
        // The preview must arrive unchanged, with its own 20 x 30 pixels.
        expect_pixels_equal(img->pixmap->toImage(), px, 30);
        free_page(pg);
    }
}

// One picture with the paper settings it meets and the place it must get. The first group of
// fields goes into the document's paper and the source preview, and the last two lines are
// compared with the page's element.
struct file_case {
    const char *name;
    int source;
    int32_t orientation;
    bool borderless;
    // Percent by which a borderless picture grows beyond the paper; the other rows leave it at 0.
    int32_t expand;
    int32_t flags;
    int32_t pix_w, pix_h;           // the picture's pixels
    double phys_w, phys_h;          // its size, 1/100 inch
    double nominal_w, nominal_h;    // the size it asks for (0: none)
    int32_t rotation;
    // The box in 1/100 inch, measured after the turn and centred on the 850 x 1100 sheet. A 300 x
    // 150 picture lands at (850 - 300) / 2 = 275 and (1100 - 150) / 2 = 475. The 100 x 50 picture
    // turned by 90 fills the height as 550 x 1100, at x = 150.
    double x, y, w, h;
};

// Borderless grows the fitted width to 850 * 1.03 = 875.5, which puts x at -12.75, half of the
// excess beyond the left edge. A fitted 800 x 1000 PDF page is scaled by 850 / 800 = 1.0625 to a
// height of 1062.5, leaving 18.75 above it. Orientation 6 keeps its low bits, 2, and turns by 180.
// Orientation 3 is 270 degrees, and the extra turn of 90 brings it back to 0.
TEST_F(delivery_test, FilePagesAreTurnedSizedAndPlacedOnThePaper)
{
    // Letter paper without margins, 850 x 1100.
    const file_case cases[] = {
        {"image fitted to the width", 1, 0, false, 0, 0, 100, 50, 0, 0, 0, 0, 0, 0, 337.5, 850, 425},
        {"orientation turns by 90", 1, 1, false, 0, 0, 100, 50, 0, 0, 0, 0, 90, 150, 0, 550, 1100},
        {"orientation 6 keeps its two low bits", 1, 6, false, 0, 0, 100, 50, 0, 0, 0, 0, 180, 0,
         337.5, 850, 425},
        {"borderless 3 percent", 1, 0, true, 3, 0, 100, 50, 0, 0, 0, 0, 0, -12.75, 331.125, 875.5,
         437.75},
        {"nominal size smaller than the paper", 1, 0, false, 0, 0, 100, 50, 300, 150, 300, 150, 0,
         275, 475, 300, 150},
        {"nominal size larger than the paper", 1, 0, false, 0, 0, 100, 50, 3000, 1500, 3000, 1500,
         0, 0, 337.5, 850, 425},
        {"PDF original size is centred", 2, 0, false, 0, pdf_flag_original_size, 80, 100, 800,
         1000, 800, 1000, 0, 25, 50, 800, 1000},
        {"PDF shrink keeps a fitting page", 2, 0, false, 0, pdf_flag_shrink, 80, 100, 800, 1000,
         800, 1000, 0, 25, 50, 800, 1000},
        {"PDF fitted to the paper", 2, 0, false, 0, 0, 80, 100, 800, 1000, 800, 1000, 0, 0, 18.75,
         850, 1062.5},
        {"PDF landscape on portrait paper turns", 2, 0, false, 0, pdf_flag_auto_rotate, 100, 80,
         1000, 800, 1000, 800, 90, 0, 18.75, 850, 1062.5},
        {"PDF portrait on portrait paper stays", 2, 0, false, 0, pdf_flag_auto_rotate, 80, 100,
         800, 1000, 800, 1000, 0, 0, 18.75, 850, 1062.5},
        {"PDF turn on top of the orientation wraps", 2, 3, false, 0, pdf_flag_auto_rotate, 80, 100,
         800, 1000, 800, 1000, 0, 0, 18.75, 850, 1062.5},
    };
    for (const file_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the paper the last row left and sets all three fields that rows differ in,
        // so no setting carries over.
        document_paper p = doc.paper_copy();
        p.paper.borderless = c.borderless;
        p.borderlessExpand = c.expand;
        p.orientation = c.orientation;
        doc.set_paper(p);
        // These pixels, the preview f and the geometry g have to live until the page has been
        // checked: f.header points into px, the delivery points at f and g, and the image keeps
        // the pointer to g.
        pixels px(c.pix_w, c.pix_h);
        source_preview f{};
        f.header = page_preview(px, 30);
        f.bitmap = nullptr;
        f.image = nullptr;
        f.document = nullptr;
        f.name = "picture";
        f.profile_description = "default";
        f.bits_per_sample = 8;
        // Ten times the preview's pixels, so a check can tell the file's own size from the size of
        // the preview.
        f.native_width = c.pix_w * 10;
        f.native_height = c.pix_h * 10;
        f.working_width = c.nominal_w;
        f.working_height = c.nominal_h;
        f.native_physical_width = c.phys_w;
        f.native_physical_height = c.phys_h;
        f.top_margin = f.left_margin = f.bottom_margin = f.right_margin = 0;
        f.colour_flags = source_colour_alpha;
        f.mode_flags = c.flags;
        f.premultiplied = false;
        f.default_profile = true;
        // Differs from the 9 in the delivery: 3 is the page within the file and ends up in
        // pageIndex, 9 is the page of the source and ends up in sourcePage.
        f.page_number = 3;
        f.document_id = c.source == 2 ? 1 : 0;
        preview_geometry g = {};
        g.level_count = 1;
        g.resolutions[0] = 30;
        g.tile_count = 1;
        g.tile_height[0] = c.pix_h;
        delivered_preview d;
        d.source = c.source;
        d.page_number = 9;
        d.preview = &f.header;
        d.file = &f;
        d.geometry = &g;
        d.proof_state = file_source_proof_state;
        page *pg = build_delivered_page(d, job_paper_from(doc.paper_copy()), doc.paper_copy(), &doc);
        ASSERT_NE(nullptr, pg);
        // Reads the first element without a size check of its own, so a page built without
        // elements would break the test here.
        page_element *e = pg->elements[0];
        EXPECT_EQ(c.rotation, e->rotation);
        EXPECT_NEAR(c.x, e->x, 1e-6);
        EXPECT_NEAR(c.y, e->y, 1e-6);
        EXPECT_NEAR(c.w, e->width, 1e-6);
        EXPECT_NEAR(c.h, e->height, 1e-6);
        EXPECT_NEAR(c.w, e->fullWidth, 1e-6);
        EXPECT_NEAR(c.h, e->fullHeight, 1e-6);
        // Some rows have a physical size of 0, where a crop formed as a ratio of sizes could come
        // out as 0 / 0.
        EXPECT_FALSE(std::isnan(e->cropWidth) || std::isnan(e->cropHeight));
        // The whole source is visible, whatever size it is placed at.
        if (c.phys_w > 0) {
            // The crop is the picture's own size in inches and does not follow the placement: 800
            // gives 8, also in the rows where the page is widened to 850.
            EXPECT_NEAR(c.phys_w / 100, e->cropWidth, 1e-9);
            EXPECT_NEAR(c.phys_h / 100, e->cropHeight, 1e-9);
        }
        EXPECT_EQ(0, e->cropLeft);
        EXPECT_EQ(0, e->cropTop);
        // The picture's description.
        image *img = e->img;
        EXPECT_EQ(c.source == 1 ? image_kind_file : image_kind_pdf, img->kind);
        EXPECT_EQ(9, img->sourcePage);
        EXPECT_EQ(3, img->pageIndex);
        EXPECT_EQ(QString("picture"), img->sourceName);
        EXPECT_EQ(c.flags, img->flags);
        EXPECT_EQ(source_colour_alpha, img->colourFlags);
        EXPECT_EQ(c.pix_w * 10, img->sourcePixelWidth);
        EXPECT_EQ(c.pix_w, img->pixWidth);
        EXPECT_EQ(file_source_proof_state, img->proofState);
        EXPECT_EQ(&g, img->pageInfo);
        free_page(pg);
    }
}

TEST_F(delivery_test, LaterFilePagesTakeTheFirstSheetsPaper)
{
    page first;
    // A sheet of 4 x 6 inches, clearly different from the Letter paper in the document, so the
    // source of the page's size shows in the result.
    first.width = 400;
    first.height = 600;
    first.borderless = false;
    first.thumbWidth = 135;
    first.thumbHeight = 202;
    doc.set_first_sheet(&first);
    pixels px(40, 60);
    source_preview f{};
    f.header = page_preview(px, 30);
    f.image = nullptr;
    f.document = nullptr;
    f.bitmap = nullptr;
    f.mode_flags = 0;
    f.working_width = f.working_height = 0;
    f.native_physical_width = f.native_physical_height = 0;
    f.top_margin = f.left_margin = f.bottom_margin = f.right_margin = 0;
    f.premultiplied = false;
    delivered_preview d;
    // A file source takes its paper from the first sheet if there is one; the second half sends
    // the same preview as a job page, which must ignore that sheet.
    d.source = page_source_images;
    d.preview = &f.header;
    d.file = &f;
    page *pg = build_delivered_page(d, job_paper_from(doc.paper_copy()), doc.paper_copy(), &doc);
    ASSERT_NE(nullptr, pg);
    EXPECT_EQ(400, pg->width);
    EXPECT_EQ(600, pg->height);
    EXPECT_EQ(202, pg->thumbHeight);
    // 40 x 60 pixels fill the 4 x 6 inch sheet.
    EXPECT_NEAR(400, pg->elements[0]->width, 1e-6);
    EXPECT_NEAR(600, pg->elements[0]->height, 1e-6);
    free_page(pg);
    // A job page keeps the job's paper.
    d.source = page_source_printjob;
    // A job page comes without a file description, so the pointer is cleared before the delivery
    // is used again.
    d.file = nullptr;
    pg = build_delivered_page(d, job_paper_from(doc.paper_copy()), doc.paper_copy(), &doc);
    ASSERT_NE(nullptr, pg);
    EXPECT_EQ(850, pg->width);
    free_page(pg);
}

TEST_F(delivery_test, TilePixmapsHaveTheTileRowsAndPagePixmapsThePageHeight)
{
    // A tile preview of 7 rows (the buffer holds more) and a page preview of 40 rows.
    pixels px(16, 40, 8);
    // The buffer has 40 rows, the tile uses the first 7 and the page it belongs to has 90 at this
    // resolution. The three numbers differ so that a mix-up shows.
    preview_bitmap tile = page_preview(px, 120);
    tile.is_tile = 1;
    tile.tile_index = 3;
    tile.tile_height = 7;
    tile.full_height = 90;
    // The caller owns the returned pixmap, hence the unique_ptr.
    std::unique_ptr<QPixmap> t(pixmap_from_preview(&tile, false, nullptr, 0));
    ASSERT_NE(nullptr, t);
    expect_pixels_equal(t->toImage(), px, 7);

    preview_bitmap whole = page_preview(px, 30);
    whole.tile_height = 7;   // a page ignores the tile height
    std::unique_ptr<QPixmap> w(pixmap_from_preview(&whole, false, nullptr, 0));
    ASSERT_NE(nullptr, w);
    expect_pixels_equal(w->toImage(), px, 40);

    // A tile height above the rows held never reads past them; no pixels, no pixmap.
    tile.tile_height = 400;
    std::unique_ptr<QPixmap> clamped(pixmap_from_preview(&tile, false, nullptr, 0));
    ASSERT_NE(nullptr, clamped);
    // 400 rows were asked for and 40 are held, so the pixmap ends at 40.
    EXPECT_EQ(40, clamped->height());
    // A copy of the page preview whose only change is the missing pixel pointer.
    preview_bitmap empty = whole;
    empty.display = nullptr;
    EXPECT_EQ(nullptr, pixmap_from_preview(&empty, false, nullptr, 0));

    // A refined tile becomes an image of its own, in the tile's slot.
    tile.tile_height = 7;
    tile.softproof_state = 0x8005;
    preview_geometry g = {};
    g.level_count = 2;
    g.tile_count = 5;
    delivered_preview d;
    d.source = page_source_printjob;
    d.page_number = 2;
    d.preview = &tile;
    d.geometry = &g;
    d.proof_state = tile.softproof_state;
    // The second argument is the place of the live image in the document's list; merging finds the
    // image by it later.
    std::unique_ptr<image> img(build_tile_image(d, 11));
    ASSERT_NE(nullptr, img);
    EXPECT_EQ(11, img->index);
    EXPECT_EQ(2, img->sourcePage);
    EXPECT_EQ(5, img->tileCount);
    // The pixels go into tile slot 3 and the image's own pixmap stays null, since this image
    // carries one tile and not the page.
    EXPECT_EQ(nullptr, img->pixmap);
    ASSERT_NE(nullptr, img->tiles[3].pixmap);
    EXPECT_EQ(7, img->tiles[3].pixmap->height());
    EXPECT_EQ(120, img->tiles[3].dpi);
    // The slot keeps the whole word, so a later refinement can compare it with the soft proof then
    // in use.
    EXPECT_EQ(0x8005, img->tiles[3].proofStamp);
    EXPECT_EQ(16, img->pixWidth);
    // The full height of the page at the tile's resolution, not the 7 rows of the tile.
    EXPECT_EQ(90, img->pixHeight);
    // Here the word is split: 0x8005 becomes 5 in proofState and 0x8000 in proofFlag. The image of
    // a delivered job page keeps the whole word in proofState instead.
    EXPECT_EQ(5, img->proofState);
    EXPECT_EQ(0x8000, img->proofFlag);
}

TEST_F(delivery_test, RefinedTilesMergeIntoTheLiveImage)
{
    image *live = new image();
    live->tileCount = 2;
    // A request is still open for this slot; taking over the tile has to clear it, or the slot
    // would go on looking as if a render were due.
    live->tiles[1].requestedDpi = 120;
    live->pixWidth = 10;
    doc.append_image(new image());
    // An image added first takes index 0, so the live one gets 1, the index set in the refined
    // image below.
    EXPECT_EQ(1, doc.append_image(live));
    image *refined = new image();
    refined->index = 1;
    refined->tileCount = 2;
    refined->tiles[1].pixmap = new QPixmap(4, 4);
    refined->tiles[1].dpi = 120;
    refined->tiles[1].proofStamp = 0x7FFF;   // a file source's plain state
    refined->pixWidth = 40;
    refined->dpiX = 120;
    // The refined image is handed over here: the test neither reads nor deletes it afterwards. The
    // result is the live image that took the tile.
    EXPECT_EQ(live, doc.merge_refined(refined));
    ASSERT_NE(nullptr, live->tiles[1].pixmap);
    EXPECT_EQ(120, live->tiles[1].dpi);
    // The plain state 0x7FFF is stored as 0, so the slot counts as one without a soft proof.
    EXPECT_EQ(0, live->tiles[1].proofStamp);
    EXPECT_EQ(0, live->tiles[1].requestedDpi);
    // The pixel size and resolution of the page follow the refined image, 10 becoming 40.
    EXPECT_EQ(40, live->pixWidth);
    EXPECT_EQ(120, live->dpiX);
    // An index the list does not hold: dropped.
    image *stray = new image();
    stray->index = 7;
    EXPECT_EQ(nullptr, doc.merge_refined(stray));
    // The list holds plain pointers, and the test frees the two images it appended.
    for (image *i : doc.images)
        delete i;
}

// The values fit weights of 7 percent blue, 71 green and 21 red, cut to a whole number after
// adding. The pixel 10, 20, 30 gives 0.7 + 14.2 + 6.3 = 21.2, so 21. The weights add up to 99, so
// white becomes 252.
TEST_F(delivery_test, GreyDisplayWeighsBlueGreenAndRed)
{
    const struct {
        unsigned char b, g, r, a, grey;
    } cases[] = {
        {255, 255, 255, 9, 252}, {100, 0, 0, 1, 7}, {0, 100, 0, 2, 71},
        {0, 0, 100, 3, 21},      {10, 20, 30, 4, 21}, {0, 0, 0, 255, 0},
    };
    const int n = sizeof cases / sizeof cases[0];
    // One line of the cases and two bytes of padding that stay untouched.
    std::vector<unsigned char> line(n * 4 + 2, 0x5A);
    for (int i = 0; i < n; ++i) {
        line[i * 4] = cases[i].b;
        line[i * 4 + 1] = cases[i].g;
        line[i * 4 + 2] = cases[i].r;
        line[i * 4 + 3] = cases[i].a;
    }
    // Two equal rows of 26 bytes, 24 for six pixels and 2 of padding. A conversion that stepped by
    // 24 would miss the start of the second row.
    std::vector<unsigned char> two = line;
    two.insert(two.end(), line.begin(), line.end());
    convert_to_grey(two.data(), n, 2, n * 4 + 2);
    for (int y = 0; y < 2; ++y) {
        const unsigned char *p = &two[(size_t)y * (n * 4 + 2)];
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(cases[i].grey, p[i * 4]) << i;
            EXPECT_EQ(cases[i].grey, p[i * 4 + 1]) << i;
            EXPECT_EQ(cases[i].grey, p[i * 4 + 2]) << i;
            // Alpha stays as it was; the cases use different values so that a swap between pixels
            // shows.
            EXPECT_EQ(cases[i].a, p[i * 4 + 3]) << i;
        }
        // The padding behind the last pixel must keep its filler.
        EXPECT_EQ(0x5A, p[n * 4]);
        EXPECT_EQ(0x5A, p[n * 4 + 1]);
    }
}

// A tile is rendered again when its resolution is below the wanted one or when its stamp does not
// match the soft proof in use. A stamp left from a proof that is now off calls for a new render
// even at a higher resolution. The word for a render is 0 with the proof off, otherwise 0x8000
// with the configuration id: id 2048 is 0x800 and gives 0x8800.
TEST_F(delivery_test, RefinementDecidesByResolutionAndSoftProofState)
{
    const struct {
        const char *name;
        // wanted is the resolution asked for, 0 for none; dpi and stamp describe what the slot
        // holds now; on and id are the present soft proof.
        int32_t wanted, dpi, stamp, on, id;
        bool refine;
        int32_t word;
    } cases[] = {
        {"no request", 0, 60, 0, 0, 2, false, 0},
        {"below, plain", 120, 60, 0, 0, 2, true, 0},
        {"below, soft proof", 120, 60, 0, 1, 5, true, 0x8005},
        {"equal, plain", 120, 120, 0, 0, 2, false, 0},
        {"above, plain", 120, 240, 0, 0, 2, false, 0},
        {"equal, soft-proofed slot with the proof off", 120, 120, 0x8003, 0, 3, true, 0},
        {"above, soft-proofed slot with the proof off", 120, 240, 0x8003, 0, 3, true, 0},
        {"equal, proof on and current", 120, 120, 0x8005, 1, 5, false, 0},
        {"equal, proof on and older", 120, 120, 0x8004, 1, 5, true, 0x8005},
        {"equal, proof on and a plain slot", 120, 120, 0, 1, 5, true, 0x8005},
        // Configuration ids keep 15 bits: 2048 is newer than 0.
        {"equal, id 2048 after id 0", 120, 120, 0x8000, 1, 2048, true, 0x8800},
    };
    for (const auto &c : cases) {
        document_tile t;
        t.exists = true;
        t.wanted = c.wanted;
        t.dpi = c.dpi;
        t.proofStamp = c.stamp;
        const refine_decision d = decide_refinement(t, document_softproof{c.on, c.id});
        EXPECT_EQ(c.refine, d.refine) << c.name;
        // Resolution and word have a meaning only when a render is due, so they are not compared
        // for the other rows.
        if (d.refine) {
            EXPECT_EQ(c.wanted, d.resolution) << c.name;
            EXPECT_EQ(c.word, d.proof_word) << c.name;
        }
    }
    // A tile left as constructed, without exists being set, must not lead to a render.
    document_tile missing;
    EXPECT_FALSE(decide_refinement(missing, document_softproof{0, 2}).refine);
}

TEST_F(delivery_test, NothingToRefineDropsThePendingRequest)
{
    // Image 0 with tile 2 at 120 dpi and a request of 120 dpi recorded for it.
    image *img = new image();
    img->tileCount = 4;
    img->tiles[2].dpi = 120;
    doc.append_image(img);
    // Only this recorded request makes tile_state report a wanted resolution; the decision below
    // rests on it.
    doc.record_tile_request(0, 2, 120);
    doc.record_tile_request(0, 2, 90);   // never lowers
    EXPECT_EQ(120, doc.tile_state(0, 2).wanted);
    worker w(nullptr, nullptr, &doc);
    w.mode = reader_mode_refine;
    // The slot already has the recorded 120 dpi, so no row starts a render, not even the one that
    // passes 240. The pending value becomes 1 when it is not above the resolution passed in, and a
    // higher one stays: 240 pending against a call with 120 is a newer request that still has to
    // be served.
    const struct {
        int32_t pending, dpi, after;
    } cases[] = {{120, 120, 1}, {120, 240, 1}, {240, 120, 240}, {0, 120, 1}};
    for (const auto &c : cases) {
        img->tiles[2].requestedDpi = c.pending;
        w.refine_tile(page_source_printjob, 0, 2, c.dpi, 0);
        EXPECT_EQ(c.after, img->tiles[2].requestedDpi) << c.pending << " " << c.dpi;
        EXPECT_EQ(0, w.refineIndex);
        EXPECT_EQ(-1, w.refinePage.load());   // no render was started
    }
    // After a flip the active list is empty: nothing is wanted.
    QList<tileRequest *> retired = doc.flip_tile_lists();
    // Both calls to record_tile_request named the same tile, so they share a single entry.
    EXPECT_EQ(1, retired.size());
    // The flip hands the old entries to its caller, which has to delete them.
    qDeleteAll(retired);
    EXPECT_EQ(0, doc.tile_state(0, 2).wanted);
    delete img;
}

TEST_F(delivery_test, LoadErrorsNameTheFileAndTheCode)
{
    // Code -1233 has a text of its own; other codes are shown as numbers.
    EXPECT_EQ(QString("Could not load pdf document:'/tmp/a b.pdf'\nError: -5"),
              worker::load_error_text(true, "/tmp/a b.pdf", -5));
    EXPECT_EQ(QString("Could not load image:'/tmp/x.tif'\nError: Image file format is not supported"),
              worker::load_error_text(false, "/tmp/x.tif", -1233));
    // A path can contain %1 or %2 itself. Filling the message in one argument after the other
    // would replace these marks in the path, so it must come out unchanged.
    EXPECT_EQ(QString("Could not load image:'%1%2'\nError: -3"),
              worker::load_error_text(false, "%1%2", -3));
    // A worker without sources reports the load under the product's name; library messages
    // come with the module's name.
    worker w(nullptr, nullptr, &doc);
    std::vector<std::pair<QString, QString>> errors;
    QObject::connect(&w, &worker::error_message,
                     [&](QString t, QString m) { errors.emplace_back(t, m); });
    // Without sources there is nothing to load into, and the failure is reported with code -5
    // through the same text function as above.
    w.slot_loadExternalImage("/no/such.pdf", load_flag_pdf);
    worker::error_callback("TIFFReadDirectory", "bad tag", &w);
    // Both reports are in the list already, because the lambda runs directly inside the signal.
    ASSERT_EQ(2u, errors.size());
    EXPECT_EQ(QString("Quillforge"), errors[0].first);
    EXPECT_EQ(QString("Could not load pdf document:'/no/such.pdf'\nError: -5"), errors[0].second);
    EXPECT_EQ(QString("Quillforge"), errors[1].first);
    EXPECT_EQ(QString("TIFFReadDirectory: bad tag"), errors[1].second);
}

TEST_F(delivery_test, PrintProgressAnswersCancelAfterAbortAndPrintingReportsTwice)
{
    worker w(nullptr, nullptr, &doc);
    std::vector<std::array<int, 2>> progress;
    std::vector<std::pair<int, int>> finished;
    QObject::connect(&w, &worker::print_progress,
                     [&](int p, int pc, ULONG64) { progress.push_back({p, pc}); });
    QObject::connect(&w, &worker::signal_printing_finished, [&](int r, int id) {
        // The signal's receiver must already see the finished phase, so the worker has to set it
        // in the document before it emits.
        finished.emplace_back(r, id);
        EXPECT_EQ(print_phase_finished, doc.print_phase());
    });
    // Answer 1 lets the print go on. The source bit is taken off the page word, so 0x8003 is
    // reported as page 3.
    EXPECT_EQ(1, worker::print_progress_callback(0x8003, 20, 1000, &w));
    w.abort = 1;   // the monitor cancels
    // A cancelled print still reports this step before answering -1, which is why two progress
    // entries are expected and the percent is 40.
    EXPECT_EQ(-1, worker::print_progress_callback(4, 40, 2000, &w));
    EXPECT_EQ(40, w.progressPercent.load());
    ASSERT_EQ(2u, progress.size());
    EXPECT_EQ(3, progress[0][0]);
    EXPECT_EQ(4, progress[1][0]);
    // Without a print job the set-up fails: one report, (code, -1).
    w.print_job();
    // Starting a print clears the abort flag, so a cancel meant for the previous print does not
    // stop the next one.
    EXPECT_EQ(0, w.abort.load());
    ASSERT_EQ(1u, finished.size());
    // No queue job was created, so the id is -1, and the result has to be a code other than 0.
    EXPECT_EQ(-1, finished[0].second);
    EXPECT_NE(0, finished[0].first);
}

TEST_F(delivery_test, EverySlotInvokedByNameResolves)
{
    // Queued calls copy their arguments by registered type, so the types are registered before the
    // first call by name.
    register_reader_types();
    InputThread t(&doc, nullptr, reader_mode_refine);
    const struct {
        const QMetaObject *meta;
        // These names are looked up at run time. A renamed slot or a changed parameter would still
        // compile and then fail when called, which this table is there to notice.
        const char *signature;
    } methods[] = {
        {&worker::staticMetaObject, "print_job()"},
        {&worker::staticMetaObject, "refine_tile(int,int,int,int,int)"},
        {&worker::staticMetaObject, "refine_page(int,int,int,int)"},
        {&worker::staticMetaObject, "reinit_softproof(int)"},
        {&worker::staticMetaObject, "slot_loadExternalImage(QString,int)"},
        {&worker::staticMetaObject, "slot_read_pdf_pages(int,int,int)"},
        {&worker::staticMetaObject, "workerNewPage(int,page*,int,int)"},
        {&worker::staticMetaObject, "print_progress(int,int,ULONG64)"},
        {&worker::staticMetaObject, "request_PdfOptions(pdf_document*)"},
        {&InputThread::staticMetaObject, "emitQueuedNewPage(int,void*,int,int)"},
        {&InputThread::staticMetaObject, "emitReinitSoftproofDone(int)"},
        {&InputThread::staticMetaObject, "emitNewPage(int,page*,int,int)"},
        {&InputThread::staticMetaObject, "refine_tile(int,int,int,int)"},
        {&InputThread::staticMetaObject, "reinit_softproof(int)"},
        {&InputThread::staticMetaObject, "newPage(page*,int,int,image*)"},
        {&InputThread::staticMetaObject, "allPagesReceived(int,int)"},
    };
    // indexOfMethod compares exact text, so the signature is first brought into Qt's normal form;
    // it gives -1 for a method that does not exist.
    for (const auto &m : methods)
        EXPECT_GE(m.meta->indexOfMethod(QMetaObject::normalizedSignature(m.signature)), 0)
            << m.signature;
    // A misspelt slot is refused before anything is queued.
    EXPECT_FALSE(invoke_queued(t.get_worker(), "refine_tiles", Q_ARG(int, 1)));
    // The name exists but takes no argument, so the call is refused because the parameters do not
    // match.
    EXPECT_FALSE(invoke_queued(t.get_worker(), "print_job", Q_ARG(int, 1)));
    // The progress size crosses threads under its registered name.
    EXPECT_NE(0, QMetaType::type("ULONG64"));
    QThread other;
    QObject receiver;
    // The receiver belongs to the other thread, so the queued lambda runs there and not in the
    // test's thread.
    receiver.moveToThread(&other);
    // Written in the other thread and read here, hence atomic.
    std::atomic<quint64> got{0};
    QObject::connect(t.get_worker(), &worker::print_progress, &receiver,
                     [&](int, int, ULONG64 size) { got = size; }, Qt::QueuedConnection);
    other.start();
    // The value needs more than 32 bits, so a size cut down on its way between the threads would
    // differ.
    emit t.get_worker()->print_progress(1, 2, 0x123456789ULL);
    // Waits at most 500 times 10 ms, about five seconds, and stops as soon as the value has
    // arrived.
    for (int i = 0; i < 500 && got.load() == 0; ++i)
        QThread::msleep(10);
    // The thread has to be over before receiver and got go out of scope, since the lambda uses got
    // and a running QThread must not be destroyed.
    other.quit();
    other.wait();
    EXPECT_EQ(0x123456789ULL, got.load());
}

} // namespace
