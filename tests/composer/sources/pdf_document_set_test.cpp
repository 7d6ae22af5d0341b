// Tests of the PDF source's documents: page sizes and margins against Ghostscript's bbox
// device, a turned page against mutool, output intent descriptions from profiles Little CMS
// wrote, PostScript and EPS conversion, every kind of bad input with its one message, and
// bands rendered from two threads at once.
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <lcms2.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <thread>

#include "common/test_env.h"
#include "composer/sources/qt_app.h"
#include "job/pdf_fixture.h"
#include "job/raster_fixture.h"
#include "job/render_class.h"
#include "sources/pdf_document_set.h"

namespace {

using qf_test::pdf_stream;
using qf_test::write_pdf;

// Pages 1 and 2: A4 with different content; 3: US letter; 4: 4 x 6 inch; 5: a fourth size;
// 6: A4 again, whose margins reach further than page 1's.
const char *const sizes_ps = R"(%!PS
<< /PageSize [595.28 841.89] >> setpagedevice
1 0 0 setrgbcolor 100 200 300 400 rectfill showpage
0 0 1 setrgbcolor 150 100 300 640 rectfill showpage
<< /PageSize [612 792] >> setpagedevice
0 1 0 setrgbcolor 36 36 540 720 rectfill showpage
<< /PageSize [288 432] >> setpagedevice
0 setgray 10 20 200 300 rectfill showpage
<< /PageSize [300 300] >> setpagedevice
0 0 1 setrgbcolor 30 40 100 110 rectfill showpage
<< /PageSize [595.28 841.89] >> setpagedevice
1 0 1 setrgbcolor 20 700 100 100 rectfill showpage
)";

// A 200 x 100 point page turned by 90 degrees, with content 20 points from its left edge, 10
// from its top, 30 from its right and 20 from its bottom (unturned).
const char *const turned_ps = R"(%!PS
<< /PageSize [200 100] >> setpagedevice
[/Rotate 90 /PAGE pdfmark
0 0.5 0 setrgbcolor 20 20 150 70 rectfill
1 0 0 setrgbcolor 20 20 10 10 rectfill showpage
)";

// An sRGB profile written by Little CMS with the given description.
std::string profile_described(const QString &description)
{
    // The description travels as an lcms multi-localised string. cmsWriteTag copies it into the
    // profile, so the string can be freed before the profile is saved.
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
    const std::wstring wide = description.toStdWString();
    cmsMLUsetWide(mlu, "en", "US", wide.c_str());
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    // Saving takes two passes: with a null buffer lcms only puts the needed size into n, then the
    // second call fills a string of that size.
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    std::string bytes(n, '\0');
    cmsSaveProfileToMem(p, &bytes[0], &n);
    cmsCloseProfile(p);
    return bytes;
}

// One A4 page; with intent, the catalog's output intent carries the first profile; the page's
// colour spaces are ICC-based on each profile.
std::string intent_pdf(bool intent, const std::vector<std::string> &profiles)
{
    // The catalog, page tree, page and content stream take object numbers 1 to 4, so profile i is
    // object 5 + i. With an output intent, profile 0 belongs to the intent alone and gets no page
    // colour space.
    std::string spaces;
    for (size_t i = 0; i < profiles.size(); i++)
        if (!intent || i > 0)
            spaces += "/CS" + std::to_string(i) + " [/ICCBased " + std::to_string(5 + i) + " 0 R] ";
    // The references between objects are written out as numbers, so the order of this list
    // matters: an object put in before the profiles would shift them all and break "5 + i" and "5
    // 0 R".
    std::vector<std::string> objects = {
        std::string("<< /Type /Catalog /Pages 2 0 R") +
            (intent ? " /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
                      "/OutputConditionIdentifier (test) /DestOutputProfile 5 0 R >>]"
                    : "") +
            " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Contents 4 0 R "
        "/Resources << /ColorSpace << " + spaces + ">> >> >>",
        pdf_stream("0 0 1 rg 100 100 200 200 re f")};
    // Appended in the order of profiles, which keeps profile i at object 5 + i. /N 3 states three
    // components, as the sRGB profiles have.
    for (const std::string &p : profiles)
        objects.push_back(pdf_stream(p, "/N 3"));
    return write_pdf(objects);
}

// What the document set reported.
struct reports {
    std::vector<std::string> errors;
    std::vector<std::pair<QString, int>> progress;
    // Static, so that both can be handed over as plain callbacks. The user pointer brings back the
    // reports object that collects the calls in their order.
    static void error(const char *, const char *text, void *user)
    {
        static_cast<reports *>(user)->errors.push_back(text);
    }
    static void counter(QString text, int value, void *user)
    {
        static_cast<reports *>(user)->progress.emplace_back(text, value);
    }
};

class pdf_document_set_test : public qf_test::raster_test {
protected:
    void SetUp() override
    {
        raster_test::SetUp();
        qf_test::qt_app();
        // Set before the first set is made, because the conversions and the tests' own gs and
        // mutool calls find their programs by PATH.
        path_.set(qf_test::gsmorv_search_path().c_str());
        make_set();
    }

    // A set converting into the work directory's cache folder.
    void make_set()
    {
        // The folder name is captured by value below, since the callback lives on in the set after
        // this method returns. The result of mkdir is not checked, so a folder that is already
        // there does no harm.
        const std::string cache = work("cache");
        mkdir(cache.c_str(), 0700);
        // Cache names as the image file source gives them: base name, counter, extension.
        set_.reset(new pdf_document_set([cache](const QString &path, const QString &ext) {
            // Art.EPS with the extension pdf gives cache/Art_000.pdf. The counter is fixed here,
            // so inputs within one test need different base names or they would share a cache
            // file.
            return QString::fromStdString(cache) + "/" + QFileInfo(path).completeBaseName() +
                   "_000." + ext;
        }));
    }

    void TearDown() override
    {
        // The set goes while seen_ and the test environment still exist, because its documents
        // keep the pointer to seen_ that open_document was given.
        set_.reset();
        raster_test::TearDown();
    }

    // A PDF of our PostScript made by Ghostscript's pdfwrite.
    std::string make_pdf(const std::string &name, const char *ps)
    {
        // A failed gs run is only recorded with EXPECT: the ASSERT macros return without a value
        // and cannot stand in a function that returns a string. The caller then fails when it
        // opens the PDF.
        qf_test::write_file(work(name + ".ps"), ps);
        EXPECT_EQ(sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + name +
                     ".pdf " + name + ".ps"),
                  0);
        return work(name + ".pdf");
    }

    // open_document may replace the name with the path of the converted file. That change is lost
    // here with the local copy, so tests that check it call open_document themselves.
    int32_t open(const std::string &path, pdf_document **doc, int mode = 0)
    {
        QString name = QString::fromStdString(path);
        return set_->open_document(name, reports::counter, reports::error, mode, doc, &seen_, -1);
    }

    // Ghostscript's content box of every page (points).
    std::vector<pdf_rect> gs_boxes(const std::string &pdf)
    {
        // The bbox device writes its boxes to the error stream, hence the 2>&1. Each page gives a
        // rounded BoundingBox line and a HiResBoundingBox line, and only the latter is taken, one
        // entry per page in page order.
        sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + pdf + "' > bbox.txt 2>&1");
        std::istringstream in(qf_test::read_file(work("bbox.txt")));
        std::vector<pdf_rect> boxes;
        std::string line;
        while (std::getline(in, line)) {
            pdf_rect r;
            // In a scanf format %% stands for one percent sign, so four of them match the two that
            // begin the line. Lines that don't yield all four numbers are skipped.
            if (std::sscanf(line.c_str(), "%%%%HiResBoundingBox: %lf %lf %lf %lf", &r.x1, &r.y1,
                            &r.x2, &r.y2) == 4)
                boxes.push_back(r);
        }
        return boxes;
    }

    qf_test::scoped_env path_{"PATH"};
    std::unique_ptr<pdf_document_set> set_;
    // Handed to open_document as the user pointer and used beyond that call: page_info and
    // render_band report their errors here too. Tests clear it before a step whose messages they
    // count.
    reports seen_;
};

// Ghostscript's content boxes serve as the independent measure. The expected margins are worked
// out from them and compared first with the document's size entries, then with what page_info
// gives for each page.
TEST_F(pdf_document_set_test, PageSizesKeepTheSmallestMarginsOfTheirFirstThreeSizes)
{
    const std::string pdf = make_pdf("sizes", sizes_ps);
    pdf_document *doc = nullptr;
    ASSERT_EQ(open(pdf, &doc), 0) << env_->log();
    ASSERT_EQ(doc->page_count, 6);
    const std::vector<pdf_rect> gs = gs_boxes(pdf);
    ASSERT_EQ(gs.size(), 6u);
    const double sizes[6][2] = {{595.28, 841.89}, {595.28, 841.89}, {612, 792},
                                {288, 432},       {300, 300},       {595.28, 841.89}};
    // Margins (left, top, right, bottom, 1/100 inch) by Ghostscript.
    auto margins = [&](int page) {
        // 72 points are 100 hundredths of an inch, so dividing by 0.72 converts. PDF's y axis
        // points up, so the top margin is the page height less y2. Page 1's box is 100 200 400
        // 600, which gives left 138.9, top 336.0, right 271.2 and bottom 277.8.
        const pdf_rect &c = gs[(size_t)page];
        const double w = sizes[page][0], h = sizes[page][1];
        return std::vector<double>{c.x1 / 0.72, (h - c.y2) / 0.72, (w - c.x2) / 0.72,
                                   c.y1 / 0.72};
    };
    // A4 takes the smallest of pages 1, 2 and 6; letter and 4 x 6 in their own; the fourth
    // size has no entry.
    std::vector<double> a4 = margins(0);
    // The minimum is taken for each side, not for a page as a whole. Left 27.8 and top 58.2 come
    // from page 6, right 201.8 and bottom 138.9 from page 2, so no single A4 page has all four.
    for (int page : {1, 5})
        for (int i = 0; i < 4; i++)
            a4[(size_t)i] = std::min(a4[(size_t)i], margins(page)[(size_t)i]);
    struct entry_case {
        int entry, pages;
        std::vector<double> margins;
    } entries[] = {{0, 3, a4}, {1, 1, margins(2)}, {2, 1, margins(3)}};
    for (const entry_case &e : entries) {
        SCOPED_TRACE(e.entry);
        const pdf_page_size &s = doc->page_sizes[e.entry];
        EXPECT_EQ(s.page_count, e.pages);
        const double got[4] = {s.left, s.top, s.right, s.bottom};
        // The tolerance of 1 / 0.72 is one point, as the two programs may round a content edge
        // differently.
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(got[i], e.margins[(size_t)i], 1 / 0.72);
    }
    // Every page: pixels at 300 dpi, size in 1/100 inch, margins of its size's entry or, for
    // the fourth size, its own content box.
    for (int page = 0; page < 6; page++) {
        SCOPED_TRACE(page);
        pdf_page_info info;
        ASSERT_EQ(set_->page_info(doc, page, &info), 0);
        // Pixel sizes are cut off, not rounded: 841.89 / 72 * 300 is 3507.9 and gives 3507. The
        // physical size keeps its fraction.
        EXPECT_EQ(info.width, (int32_t)(sizes[page][0] / 72 * 300));
        EXPECT_EQ(info.height, (int32_t)(sizes[page][1] / 72 * 300));
        EXPECT_NEAR(info.physical_width, sizes[page][0] / 0.72, 0.01);
        EXPECT_NEAR(info.physical_height, sizes[page][1] / 0.72, 0.01);
        // Pages count from 0 here, so page 4 is the fifth page with the fourth size. Pages 0, 1
        // and 5 share the A4 minimum even where their own content lies further in.
        const std::vector<double> want = page == 4 ? margins(4)
                                         : page == 2 ? margins(2)
                                         : page == 3 ? margins(3)
                                                     : a4;
        const double got[4] = {info.left, info.top, info.right, info.bottom};
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(got[i], want[(size_t)i], 1 / 0.72);
    }
    // The A4 page in numbers.
    pdf_page_info a4_info;
    ASSERT_EQ(set_->page_info(doc, 0, &a4_info), 0);
    // Written as plain numbers, so that a mistake in the formulas above can't hide in both the
    // expected and the measured value.
    EXPECT_EQ(a4_info.width, 2480);
    EXPECT_EQ(a4_info.height, 3507);
    EXPECT_NEAR(a4_info.physical_width, 826.8, 0.05);
    EXPECT_NEAR(a4_info.physical_height, 1169.3, 0.05);
    EXPECT_TRUE(seen_.errors.empty());
}

TEST_F(pdf_document_set_test, ATurnedPageShowsAndMeasuresAsItPrints)
{
    const std::string pdf = make_pdf("turned", turned_ps);
    pdf_document *doc = nullptr;
    ASSERT_EQ(open(pdf, &doc), 0) << env_->log();
    pdf_page_info info;
    ASSERT_EQ(set_->page_info(doc, 0, &info), 0);
    // The sizes swap with the turn: 100 / 72 * 300 is 416.7 and 200 / 72 * 300 is 833.3, both cut
    // off.
    EXPECT_EQ(info.width, 416);   // 100 points across once turned
    EXPECT_EQ(info.height, 833);
    EXPECT_NEAR(info.physical_width, 100 / 0.72, 0.01);
    EXPECT_NEAR(info.physical_height, 200 / 0.72, 0.01);
    // Turned clockwise: the left margin comes to the top.
    EXPECT_NEAR(info.top, 20 / 0.72, 1 / 0.72);
    // The other sides follow the same way: the unturned top margin of 10 points comes to the
    // right, the right one of 30 to the bottom, and the bottom one of 20 to the left.
    EXPECT_NEAR(info.right, 10 / 0.72, 1 / 0.72);
    EXPECT_NEAR(info.bottom, 30 / 0.72, 1 / 0.72);
    EXPECT_NEAR(info.left, 20 / 0.72, 1 / 0.72);
    // The band keeps the page's /Rotate, as mutool draws it and as the page prints.
    const int width = 100, rows = 200;
    std::vector<unsigned char> band((size_t)width * rows * 4, 0);
    // Starts at a value that is no page turn, so the check for 90 proves that render_band wrote
    // it.
    int32_t turn = -1;
    ASSERT_EQ(set_->render_band(doc, 0, band.data(), width, 0, rows, true, &turn), 0);
    EXPECT_EQ(turn, 90);
    // At 100 pixels across, the turned page has one pixel per point and so exactly the 200 rows of
    // the band.
    ASSERT_EQ(sh("mutool draw -q -c rgb -o m.ppm -w 100 turned.pdf 1 2>/dev/null"), 0);
    const std::string ppm = qf_test::read_file(work("m.ppm"));
    const std::string header = "P6\n100 200\n255\n";
    // The header fixes size and depth before the pixels are indexed: they begin right after it,
    // three bytes each.
    ASSERT_EQ(ppm.compare(0, header.size(), header), 0);
    int worst = 0;
    // The band holds blue, green, red, alpha and the PPM red, green, blue, hence 2 - c on one side
    // and + c on the other. Alpha has to be opaque everywhere, also where the page is blank.
    for (size_t i = 0; i < (size_t)width * rows; i++) {
        ASSERT_EQ(band[i * 4 + 3], 255);
        for (int c = 0; c < 3; c++)
            worst = std::max(worst, std::abs((int)band[i * 4 + 2 - (size_t)c] -
                                             (int)(unsigned char)ppm[header.size() + i * 3 + (size_t)c]));
    }
    EXPECT_LE(worst, 3);
    // The print path draws the same page at the same size alike.
    render_class print;
    print.set_filename(pdf.c_str());
    print.options.source_format = print.options.output_format = 3;
    print.options.first_page = print.options.last_page = 0;
    print.options.document_type = render_doc_pdf;
    print.options.use_renderobject = 1;
    print.options.color_management = 0;
    print.options.x_resolution = print.options.y_resolution = 72;
    // The turned page is 100 by 200 points, that is 1.389 by 2.778 inch, given here in
    // thousandths. At 72 dpi this makes 100 by 200 pixels, the size of the band.
    print.options.source_width = 1389;
    print.options.source_height = 2778;
    print.options.raster_width = width;
    print.options.raster_height = rows;
    ASSERT_EQ(print.open_doc(), 0);
    ASSERT_EQ(print.open_page(), 0);
    ASSERT_EQ(print.get_info()->width, width);
    int worst_print = 0;
    for (int y = 0; y < rows; y++) {
        // Each call hands out the next row from the top, so it is called once per row, outside the
        // loop over x. The colours stand in bytes 1 to 3 of each pixel, red first, and byte 0 is
        // not compared.
        const unsigned char *line = print.get_scanline();
        ASSERT_NE(line, nullptr);
        for (int x = 0; x < width; x++)
            for (int c = 0; c < 3; c++)
                worst_print = std::max(worst_print,
                                       std::abs((int)band[((size_t)y * width + x) * 4 + 2 - (size_t)c] -
                                                (int)line[x * 4 + 1 + c]));
    }
    print.close();
    EXPECT_LE(worst_print, 3);
    // The red square in the unturned page's lower left corner lies at the top left once turned.
    const unsigned char *corner = &band[((size_t)25 * width + 25) * 4];
    // Pixel (25, 25) is the middle of the square, which covers 20 to 30 points both ways. Byte 2
    // is red and byte 1 green, so the green rectangle beneath it would fail both checks.
    EXPECT_GT(corner[2], 200);
    EXPECT_LT(corner[1], 60);
}

TEST_F(pdf_document_set_test, OutputIntentDescriptionsAreKeptUpTo127Bytes)
{
    const QString fogra = "Coated FOGRA39 (ISO 12647-2:2004)";
    // The limit of 127 bytes falls inside a character here: 63 of them take 126 bytes and the 64th
    // would end at 128. The expected text is therefore the first 63, with no half character at its
    // end.
    const QString umlauts = QString(100, QChar(0x00DC));   // 200 bytes in UTF-8
    // Without an output intent the description comes from the page's ICC-based colour space, but
    // only if there is just one. With two the choice would be open, and the result is empty, as it
    // is with none.
    struct intent_case {
        const char *what;
        bool intent;
        std::vector<QString> descriptions;
        std::string want;
    } cases[] = {
        {"33 characters", true, {fogra}, fogra.toStdString()},
        {"200 ASCII characters", true, {QString(200, 'a')}, std::string(127, 'a')},
        {"cut on a character boundary", true, {umlauts}, umlauts.left(63).toStdString()},
        {"one ICC-based page space", false, {"Page sRGB"}, "Page sRGB"},
        {"two ICC-based page spaces", false, {"one", "two"}, ""},
        {"none", false, {}, ""},
    };
    for (const intent_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> profiles;
        for (const QString &d : c.descriptions)
            profiles.push_back(profile_described(d));
        const std::string name = "intent" + std::to_string(&c - cases) + ".pdf";
        ASSERT_TRUE(qf_test::write_file(work(name), intent_pdf(c.intent, profiles)));
        // Checks the test file itself first: if the intent's reference missed the profile stream,
        // a wrong description would say nothing about the document set.
        if (c.intent) {
            // The file's structure as mutool reads it.
            sh("mutool show " + name + " trailer/Root/OutputIntents/1/DestOutputProfile > show.txt 2>&1");
            EXPECT_NE(qf_test::read_file(work("show.txt")).find("/N 3"), std::string::npos);
        }
        pdf_document *doc = nullptr;
        ASSERT_EQ(open(work(name), &doc), 0);
        EXPECT_EQ(std::string(doc->output_intent), c.want);
        EXPECT_LE(std::strlen(doc->output_intent), 127u);
    }
}

TEST_F(pdf_document_set_test, PostScriptAndEpsAreConvertedIntoTheCache)
{
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n"
                            "0 0 1 setrgbcolor 10 10 180 80 rectfill\n";
    // The user's file, and one the hot folder took in and numbered.
    ASSERT_TRUE(qf_test::write_file(work("Art.EPS"), eps));
    // Opened with mode 2, which takes the number out of the shown name: drop_000.eps is shown as
    // drop.eps. The cache name is still built from the full base name and becomes
    // drop_000_000.pdf.
    ASSERT_TRUE(qf_test::write_file(work("drop_000.eps"), eps));
    qf_test::write_file(work("sheet.ps"), sizes_ps);
    struct convert_case {
        const char *file;
        int mode;
        const char *shown;
        int pages;
        double width;   // of page 1, 1/100 inch
    } cases[] = {
        {"Art.EPS", 0, "Art.EPS", 1, 200 / 0.72},
        {"sheet.ps", 0, "sheet.ps", 6, 595.28 / 0.72},
        {"drop_000.eps", 2, "drop.eps", 1, 200 / 0.72},
    };
    for (const convert_case &c : cases) {
        SCOPED_TRACE(c.file);
        seen_.progress.clear();
        QString name = QString::fromStdString(work(c.file));
        pdf_document *doc = nullptr;
        // Called directly rather than through open(), because the name changed by the call and the
        // image index 4 are both checked below.
        ASSERT_EQ(set_->open_document(name, reports::counter, reports::error, c.mode, &doc, &seen_, 4),
                  0)
            << env_->log();
        const QString target = QString::fromStdString(work("cache/")) +
                               QFileInfo(QString(c.file)).completeBaseName() + "_000.pdf";
        EXPECT_EQ(name, target);
        EXPECT_EQ(doc->path, target);
        EXPECT_EQ(doc->given_path.toStdString(), work(c.file));
        EXPECT_EQ(doc->display_name.toStdString(), c.shown);
        EXPECT_EQ(doc->page_count, c.pages);
        EXPECT_EQ(doc->last_image_index, 4);
        struct stat st;
        ASSERT_EQ(stat(target.toUtf8().constData(), &st), 0);
        // The converted file may be read and written by its owner only.
        EXPECT_EQ(st.st_mode & 0777u, 0600u);
        // A conversion reports twice, 1 at its start and 100 at its end. A PDF opened directly
        // reports nothing, as the bad input test shows with its counts of 0.
        ASSERT_EQ(seen_.progress.size(), 2u);
        EXPECT_EQ(seen_.progress[0].second, 1);
        EXPECT_EQ(seen_.progress[1].second, 100);
        pdf_page_info info;
        ASSERT_EQ(set_->page_info(doc, 0, &info), 0);
        EXPECT_NEAR(info.physical_width, c.width, 0.01);
    }
    EXPECT_EQ(set_->count(), 3);
    // Document ids start at 1, so the third document opened has id 3 and 0 finds none.
    EXPECT_EQ(set_->document(3)->document_id, 3);
    EXPECT_EQ(set_->document(0), nullptr);
    EXPECT_TRUE(seen_.errors.empty());
}

TEST_F(pdf_document_set_test, BadInputGetsItsResultAndOneMessage)
{
    const std::string good = make_pdf("good", sizes_ps);
    ASSERT_EQ(sh("head -c 300 good.pdf > truncated.pdf"), 0);
    ASSERT_EQ(sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOwnerPassword=o "
                 "-sUserPassword=u -sOutputFile=locked.pdf good.ps"),
              0);
    qf_test::write_file(work("empty.pdf"), write_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                      "<< /Type /Pages /Kids [] /Count 0 >>"}));
    qf_test::write_file(work("text.pdf"), "this is no PDF\n");
    qf_test::write_file(work("broken.ps"), "%!PS\n/foo bar baz\n");
    qf_test::write_file(work("nobox.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n"
                                           "0 0 1 setrgbcolor 10 10 180 80 rectfill\n");
    // Files opened as PDF fail with -1, those that fail in conversion with -222. Conversions
    // report their progress twice even when they fail. An empty message matches any text, so for
    // the truncated file only the number of messages counts.
    struct bad_case {
        const char *file;
        int32_t result;
        const char *message;
        size_t progress;   // counter reports
    } cases[] = {
        {"truncated.pdf", -1, "", 0},
        {"locked.pdf", -1, "needs a password", 0},
        {"empty.pdf", -1, "has no pages", 0},
        {"text.pdf", -1, "cannot open", 0},
        {"broken.ps", -222, "cannot convert", 2},
        {"nobox.eps", -222, "BoundingBox", 2},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.file);
        seen_.errors.clear();
        seen_.progress.clear();
        pdf_document *doc = nullptr;
        EXPECT_EQ(open(work(c.file), &doc), c.result);
        ASSERT_EQ(seen_.errors.size(), 1u);
        EXPECT_NE(seen_.errors[0].find(c.message), std::string::npos) << seen_.errors[0];
        EXPECT_EQ(seen_.progress.size(), c.progress);
    }
}

TEST_F(pdf_document_set_test, ALoopingEpsEndsAtTheTimeLimitWithItsReasonAndLeavesNoFile)
{
    // A system configuration with a short Ghostscript time limit.
    set_.reset();
    // The old set is dropped before the environment it was made in, and the new one is made only
    // once the new configuration stands.
    delete env_;
    env_ = new qf_test::env("QF_GSTIMEOUT=2\n");
    make_set();
    qf_test::write_file(work("loop.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 30\n{} loop\n");
    pdf_document *doc = nullptr;
    EXPECT_EQ(open(work("loop.eps"), &doc), -222);
    // A failed conversion leaves nothing behind: the caller's pointer stays null, the partly
    // written cache file is gone and the set has no entry for it.
    EXPECT_EQ(doc, nullptr);
    ASSERT_EQ(seen_.errors.size(), 1u);
    EXPECT_NE(seen_.errors[0].find("cannot convert loop.eps to PDF: Ghostscript did not end within 2 s"),
              std::string::npos)
        << seen_.errors[0];
    EXPECT_EQ(seen_.progress.size(), 2u);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(work("cache/loop_000.pdf"))));
    EXPECT_EQ(set_->count(), 0);
}

TEST_F(pdf_document_set_test, PagesThatCannotBeShownAreRefusedOrStayWhite)
{
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Contents 4 0 R "
                             "/Resources << /XObject << /Im1 5 0 R >> >> >>";
    // Builds a one-page PDF from a box and a content stream. The image, object 5, claims 100000 x
    // 100000 pixels but holds no valid Flate data, so it makes a page fail only if the content
    // draws it with /Im1 Do.
    auto one_page = [&](const std::string &box, const std::string &content) {
        std::string p = page;
        p.replace(p.find("%s"), 2, box);
        return write_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", p, pdf_stream(content),
                          pdf_stream("garbage", "/Type /XObject /Subtype /Image /Width 100000 "
                                                "/Height 100000 /ColorSpace /DeviceRGB "
                                                "/BitsPerComponent 8 /Filter /FlateDecode")});
    };
    // 200 x 200 inch (120000 pixels square at the highest level), and a banner 600 inch long.
    // (MuPDF reads numbers beyond a float as 0: a box never reaches the layer non-finite.)
    for (const char *box : {"14400 14400", "43200 100"}) {
        SCOPED_TRACE(box);
        qf_test::write_file(work("poster.pdf"), one_page(std::string("0 0 ") + box,
                                                         "0 0 1 rg 0 0 10 10 re f"));
        pdf_document *poster = nullptr;
        // Opening succeeds in spite of the size; the refusal comes from page_info, with one
        // message. Asking for page 1 of this one-page file is a different error, QF_ABORTED.
        ASSERT_EQ(open(work("poster.pdf"), &poster), 0);
        seen_.errors.clear();
        pdf_page_info info;
        EXPECT_EQ(set_->page_info(poster, 0, &info), QF_NO_MEMORY);
        ASSERT_EQ(seen_.errors.size(), 1u);
        EXPECT_NE(seen_.errors[0].find("too large"), std::string::npos);
        EXPECT_EQ(set_->page_info(poster, 1, &info), QF_ABORTED);
    }
    qf_test::write_file(work("failing.pdf"), one_page("0 0 100 100", "1 0 0 rg 0 0 50 50 re f "
                                                                     "/Im1 Do 0 1 0 rg 50 50 50 50 re f"));
    pdf_document *failing = nullptr;
    ASSERT_EQ(open(work("failing.pdf"), &failing), 0);
    // A page that fails part way: white bands, one message for the page.
    seen_.errors.clear();
    // Filled with a value that is neither white nor drawn by the page, so bytes that render_band
    // left alone would show.
    std::vector<unsigned char> band(100 * 50 * 4, 0x22);
    for (int first : {0, 50}) {
        std::fill(band.begin(), band.end(), 0x22);
        // The red square comes before the failing image in the content, and yet both bands must be
        // white throughout: what was drawn before the failure is not kept. The second band fails
        // again but adds no message.
        EXPECT_EQ(set_->render_band(failing, 0, band.data(), 100, first, 50, first == 50, nullptr), 1);
        EXPECT_TRUE(std::all_of(band.begin(), band.end(), [](unsigned char b) { return b == 0xFF; }));
    }
    EXPECT_EQ(seen_.errors.size(), 1u);
    // A document without an instance.
    pdf_document none;
    // A document that was never opened is refused with QF_NOT_OPENED by both calls.
    EXPECT_EQ(set_->render_band(&none, 0, band.data(), 100, 0, 50, false, nullptr), QF_NOT_OPENED);
    EXPECT_EQ(set_->scan_page_sizes(&none), QF_NOT_OPENED);
}

TEST_F(pdf_document_set_test, BandsOfTwoDocumentsFromTwoThreadsMatchBandsDrawnAlone)
{
    const std::string a = make_pdf("a", sizes_ps), b = make_pdf("b", turned_ps);
    pdf_document *da = nullptr, *db = nullptr;
    ASSERT_EQ(open(a, &da), 0);
    ASSERT_EQ(open(b, &db), 0);
    const int width = 120, rows = 40;
    // Returns the band by value, so each thread compares its own buffer. The drawing itself goes
    // through the one set they share, which is what is tested here.
    auto draw = [&](pdf_document *doc, int page, int first) {
        std::vector<unsigned char> band((size_t)width * rows * 4);
        set_->render_band(doc, page, band.data(), width, first, rows, first % 80 == 0, nullptr);
        return band;
    };
    std::vector<std::vector<unsigned char>> alone_a, alone_b;
    // The reference bands are drawn one after another before the thread starts. Eight steps over
    // six pages visit pages 0 and 1 twice, at different rows.
    for (int k = 0; k < 8; k++) {
        alone_a.push_back(draw(da, k % 6, 40 * k));
        alone_b.push_back(draw(db, 0, 40 * k));
    }
    int mismatches = 0;
    // Only this thread writes mismatches, and the main thread reads it after the join, so a plain
    // int will do. The main thread counts its own in mismatches_b.
    std::thread t1([&] {
        for (int round = 0; round < 3; round++)
            for (int k = 0; k < 8; k++) {
                mismatches += draw(da, k % 6, 40 * k) != alone_a[(size_t)k];
                pdf_page_info info;
                // The result is not checked. The call is there to mix measuring with drawing while
                // the other thread draws the second document.
                set_->page_info(da, k % 6, &info);
            }
    });
    int mismatches_b = 0;
    for (int round = 0; round < 3; round++)
        for (int k = 0; k < 8; k++)
            mismatches_b += draw(db, 0, 40 * k) != alone_b[(size_t)k];
    // The join has to come before the checks: it ends the thread's use of the locals captured by
    // reference and makes its count visible here.
    t1.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(mismatches_b, 0);
}

} // namespace
