// Tests of the layout XML writer: the exact file of a document with every source kind, the
// numbers in C notation under a German locale, layouts read back by the print path's reader,
// by xmllint and by Python's parser, and failed writes that leave the old file whole.
#include "mainwindow/layout_fixture.h"
#include "mainwindow/layout_xml_writer.h"

#include "job/layout.h"
#include "job/raster_fixture.h"

#include <QDir>
#include <QLocale>
#include <clocale>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using qf_test::layout_document;
using qf_test::placed_object;
using qf_test::raster_test;
using qf_test::sheet_spec;
using qf_test::whole;

// A German number locale for the C library and for Qt while it lives.
struct german_numbers {
    // The text is copied because the pointer from setlocale may be invalid after the next call.
    // Members initialise in declaration order, so both old locales are recorded before active and
    // the constructor body change anything.
    std::string before = std::setlocale(LC_ALL, nullptr);
    QLocale qtBefore;
    // setlocale returns null when the system lacks this locale. The tests assert active, so a
    // missing locale fails them instead of letting them pass under the old notation.
    bool active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    german_numbers() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~german_numbers()
    {
        std::setlocale(LC_ALL, before.c_str());
        QLocale::setDefault(qtBefore);
    }
};

// Writes the document to path; the writer's error text, empty on success.
std::string write_layout(document &doc, const std::string &path, const QByteArray *selection,
                         bool reverse)
{
    // The three steps run in this order and stop at the first failure, so closeFile is not called
    // after a failed writeLayout.
    LayoutXmlWriter w(doc);
    // A failure without a text becomes "failed", because callers take an empty result for success.
    if (!w.openFile(QString::fromStdString(path)) || !w.writeLayout(selection, reverse) || !w.closeFile())
        return w.errorText().toStdString().empty() ? "failed" : w.errorText().toStdString();
    return "";
}

// The page measures are in thousandths of an inch, ten times the sheet's hundredths: 8270 here is
// a sheet width of 827. The memset gives every field not named below a zero value.
job_settings a4_job()
{
    job_settings j;
    std::memset(&j, 0, sizeof j);
    j.page_width = 8270;
    j.page_height = 11693;
    j.render_xdpi = j.render_ydpi = 100;
    j.area_width = 8270;
    j.area_height = 11693;
    j.scale_x = j.scale_y = 1000;
    j.intent = 1;
    return j;
}

// Three sheets: a job page with margins, an empty sheet, and a wide sheet with an image file
// partly off its corner, a PDF page and a PDF converted from an EPS file.
std::vector<sheet_spec> three_sheets()
{
    // From here on, the numbers given to whole are the base width and height, x, y, the placed
    // width and height, then an optional rotation. Positions and sizes are hundredths of an inch.
    sheet_spec a;
    a.top = 0.5, a.left = 10, a.right = 10, a.bottom = 12.25;
    placed_object job = whole(image_kind_job, 827, 1169.29, 0, 0, 827, 1169.29);
    job.sourcePage = 2;
    a.objects = {job};
    // This sheet keeps the default size of 827 by 1169.29 with zero margins and has no objects.
    sheet_spec b;
    sheet_spec c;
    // The width has seven significant digits, one more than a paper value keeps, so it is written
    // as 123457.
    c.width = 123456.7, c.height = 500;
    placed_object tiff = whole(image_kind_file, 400, 300, -12.34, -3.26, 200, 150, 90);
    tiff.file = QString::fromUtf8("/data/a&b <c>/Bild_\xc3\xa4.tif");
    // The crop is given in inches, while the file holds hundredths cut from each edge. The right
    // edge loses 400 - 100 * (1 + 2) = 100 and the bottom 300 - 100 * (0.5 + 1.5) = 100.
    tiff.cropTop = 0.5, tiff.cropLeft = 1, tiff.cropWidth = 2, tiff.cropHeight = 1.5;
    placed_object pdf = whole(image_kind_pdf, 612, 792, 10.04, -0.04, 612, 792, 270);
    pdf.file = QStringLiteral("/data/doc.pdf");
    pdf.docId = 3, pdf.pageIndex = 1;
    placed_object eps = whole(image_kind_pdf, 100, 100, 5, 5, 50, 50, 180);
    eps.file = QStringLiteral("/data/fig.eps");
    // A separate PDF path is what sets this object apart from the plain PDF above: it is written
    // with type EPS, with both paths.
    eps.pdf = QStringLiteral("/cache/fig.pdf");
    eps.docId = 4;
    c.objects = {tiff, pdf, eps};
    return {a, b, c};
}

// The values must come in the order of the names below. The parameter is really a pointer, so the
// compiler does not check that a caller passes eleven.
std::string dims(const char *values[11])
{
    static const char *const names[11] = {"Basewidth", "Baseheight", "Width", "Height", "XPos", "YPos",
                                          "Rotation", "CropTop", "CropLeft", "CropRight", "CropBottom"};
    std::string s = "            <ImageDimensions>\n";
    for (int i = 0; i < 11; i++)
        s += std::string("                <") + names[i] + ">" + values[i] + "</" + names[i] + ">\n";
    return s + "            </ImageDimensions>\n";
}

// The arguments follow the order of the elements in the file: width, height, top, left, right,
// bottom.
std::string paper(const char *w, const char *h, const char *t, const char *l, const char *r, const char *b)
{
    return std::string("        <PaperDimensions>\n            <width>") + w + "</width>\n            <height>" + h +
           "</height>\n            <top>" + t + "</top>\n            <left>" + l + "</left>\n            <right>" + r +
           "</right>\n            <bottom>" + b + "</bottom>\n        </PaperDimensions>\n";
}

} // namespace

TEST_F(raster_test, TheLayoutFileHasTheExactFormOfEverySourceKind)
{
    layout_document d(three_sheets());
    // The preview of the image file got sharper since the object was placed.
    d.doc.images[1]->dpiX = 75;
    // The two resolutions differ so that a swap of x and y would show in the checks below.
    d.doc.images[1]->dpiY = 80;
    const std::string path = work("layout.xml");
    // One byte stands for each sheet, and nonzero selects it. The length is given because the zero
    // in the middle would otherwise end the data. With the reverse order asked for below, the
    // third sheet comes first, then the first, and the second is left out.
    const QByteArray selection("\x01\x00\x01", 3);
    ASSERT_EQ("", write_layout(d.doc, path, &selection, true));

    const char *tiff[11] = {"400.0", "300.0", "200.0", "150.0", "-12.3", "-3.3", "90.0", "50.0", "100.0", "100.0", "100.0"};
    const char *pdf[11] = {"612.0", "792.0", "612.0", "792.0", "10.0", "0.0", "270.0", "0.0", "0.0", "0.0", "0.0"};
    const char *eps[11] = {"100.0", "100.0", "50.0", "50.0", "5.0", "5.0", "180.0", "0.0", "0.0", "0.0", "0.0"};
    const char *job[11] = {"827.0", "1169.3", "827.0", "1169.3", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0"};
    // The text is compared byte for byte, so indentation, element order and escaping all count. A
    // job page carries a SourcePage and no path, while PDF and EPS carry DocID and PageIdx.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE morvpreview>\n"
        "<dokument version=\"1.0\">\n"
        "    <Page>\n" +
        paper("123457", "500", "0", "0", "0", "0") +
        "        <PageElement>\n"
        "            <Type>TIFF</Type>\n"
        "            <SourceFilePath>/data/a&amp;b &lt;c&gt;/Bild_\xc3\xa4.tif</SourceFilePath>\n" +
        dims(tiff) +
        "        </PageElement>\n"
        "        <PageElement>\n"
        "            <Type>PDF</Type>\n"
        "            <SourceFilePath>/data/doc.pdf</SourceFilePath>\n"
        "            <DocID>3</DocID>\n"
        "            <PageIdx>1</PageIdx>\n" +
        dims(pdf) +
        "        </PageElement>\n"
        "        <PageElement>\n"
        "            <Type>EPS</Type>\n"
        "            <SourceFilePath>/data/fig.eps</SourceFilePath>\n"
        "            <PDFFilePath>/cache/fig.pdf</PDFFilePath>\n"
        "            <DocID>4</DocID>\n"
        "            <PageIdx>0</PageIdx>\n" +
        dims(eps) +
        "        </PageElement>\n"
        "    </Page>\n"
        "    <Page>\n" +
        paper("827", "1169.29", "0.5", "10", "10", "12.25") +
        "        <PageElement>\n"
        "            <Type>PS</Type>\n"
        "            <SourcePage>2</SourcePage>\n" +
        dims(job) +
        "        </PageElement>\n"
        "    </Page>\n"
        "</dokument>\n";
    EXPECT_EQ(expected, qf_test::read_file(path));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // The mask keeps the special bits as well as the permissions, so the file must be readable and
    // writable by its owner and nothing more.
    EXPECT_EQ(0600, (int)(st.st_mode & 07777));
    // The writer brought the object's recorded resolution up to date; the others kept theirs.
    EXPECT_EQ(75, d.doc.pages[2]->elements[0]->sourceDpiX);
    EXPECT_EQ(80, d.doc.pages[2]->elements[0]->sourceDpiY);
    EXPECT_EQ(50, d.doc.pages[2]->elements[1]->sourceDpiX);

    // Without a selection every sheet is written, an empty one with its paper only; a
    // selection without a sheet leaves an empty document. Each write replaces the whole file.
    ASSERT_EQ("", write_layout(d.doc, path, nullptr, false));
    const std::string all = qf_test::read_file(path);
    // The empty sheet must stand directly between its neighbours, which also shows that the sheets
    // now run forwards.
    EXPECT_NE(std::string::npos, all.find("    </Page>\n    <Page>\n" + paper("827", "1169.29", "0", "0", "0", "0") +
                                          "    </Page>\n    <Page>\n" + paper("123457", "500", "0", "0", "0", "0")));
    // Three zero bytes select nothing, which differs from the null pointer above that selects
    // everything.
    const QByteArray none(3, 0);
    ASSERT_EQ("", write_layout(d.doc, path, &none, false));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE morvpreview>\n<dokument version=\"1.0\"/>\n",
              qf_test::read_file(path));
    EXPECT_EQ(0, sh("xmllint --noout layout.xml"));
}

TEST(layout_xml_writer, NumbersAreWrittenInCNotationInEveryLocale)
{
    german_numbers german;
    ASSERT_TRUE(german.active);
    // With the comma in force, a plain printf of 827 with one decimal would give "827,0", so the
    // cases below can tell the difference.
    ASSERT_EQ(",", std::string(localeconv()->decimal_point));
    document doc;
    LayoutXmlWriter w(doc);
    // A length has exactly one decimal, and a value that rounds to zero loses its minus sign:
    // -0.04 gives "0.0". A paper value keeps up to six significant digits without trailing zeros,
    // as %g does, so -0.04 stays and 2500000 turns into "2.5e+06".
    struct number_case {
        double v;
        const char *length;   // an ImageDimensions value
        const char *paper;    // a PaperDimensions value
    } cases[] = {
        {827, "827.0", "827"},
        {1169.29, "1169.3", "1169.29"},
        {0.5, "0.5", "0.5"},
        {123456.7, "123456.7", "123457"},
        {1234.5, "1234.5", "1234.5"},
        {0, "0.0", "0"},
        {-12.34, "-12.3", "-12.34"},
        {-3.26, "-3.3", "-3.26"},
        {-0.04, "0.0", "-0.04"},
        {-0.05, "-0.1", "-0.05"},
        {0.96, "1.0", "0.96"},
        {2500000, "2500000.0", "2.5e+06"},
    };
    for (const number_case &c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(c.length, w.formatLength(c.v).toStdString());
        EXPECT_EQ(c.paper, w.formatPaperValue(c.v).toStdString());
    }
}

TEST_F(raster_test, WrittenLayoutsReadBackThroughThePrintPathUnderAGermanLocale)
{
    german_numbers german;
    ASSERT_TRUE(german.active);
    // The literal is split after \x9c because a hex escape takes in all hex digits that follow,
    // and the "be" of the next word would count as such.
    const QString odd_path = QString::fromStdString(work("Fotos & <Entw\xc3\xbcrfe>/\xc3\x9c" "ber_\xc3\xa9t\xc3\xa9.tif"));
    placed_object job = whole(image_kind_job, 827, 1169.3, 20.5, 30.25, 400, 565.5);
    job.sourcePage = 1;
    placed_object off = whole(image_kind_file, 400, 300, -12.34, -3.26, 150, 200, 90);
    off.file = odd_path;
    off.cropTop = 0.5, off.cropLeft = 1, off.cropWidth = 2, off.cropHeight = 1.5;
    placed_object pdf = whole(image_kind_pdf, 612, 792, 100, 200, 306, 396, 180);
    pdf.file = QStringLiteral("/data/doc.pdf");
    pdf.pageIndex = 3;
    placed_object eps = whole(image_kind_pdf, 300, 100, 700.04, 1100.06, 100, 300, 270);
    eps.file = QStringLiteral("/data/fig.eps");
    eps.pdf = QStringLiteral("/cache/fig.pdf");
    sheet_spec a;
    a.objects = {job, off};
    sheet_spec b;
    b.objects = {pdf, eps};
    layout_document d({a, b});
    ASSERT_EQ("", write_layout(d.doc, work("l.xml"), nullptr, false));

    // Independent readers take the file and its texts as written.
    EXPECT_EQ(0, sh("xmllint --noout l.xml"));
    // findtext gives None for the job page, which has no SourceFilePath. The other paths must come
    // back with their entities decoded.
    ASSERT_EQ(0, sh("python3 -c \"import xml.etree.ElementTree as E; r = E.parse('l.xml').getroot(); "
                    "print(r.tag, r.get('version')); "
                    "[print(e.findtext('Type'), e.findtext('SourceFilePath')) for e in r.iter('PageElement')]\" > py.txt"));
    EXPECT_EQ("dokument 1.0\nPS None\nTIFF " + odd_path.toStdString() + "\nPDF /data/doc.pdf\nEPS /data/fig.eps\n",
              qf_test::read_file(work("py.txt")));

    job_settings j = a4_job();
    pagerender_class pr;
    layout l;
    ASSERT_EQ(0, l.xml_page_layout(&j, &pr, RENDER_FORMAT_RGB8, "job.ps", work("l.xml").c_str())) << env_->log();
    ASSERT_EQ(2, pr.get_page_entry_count());
    // The reader adds the alignment pattern's object only when the paper asks for it.
    const std::vector<placed_object> placed = {job, off, pdf, eps};
    ASSERT_EQ((int)placed.size(), pr.get_object_count()) << env_->log();
    // The types are listed in the order of placed. The last two objects have the same kind, yet
    // the reader must tell the EPS from the PDF.
    const int types[4] = {render_doc_unknown, render_doc_image, render_doc_pdf, render_doc_eps};
    for (size_t i = 0; i < placed.size(); i++) {
        SCOPED_TRACE(i);
        const placed_object &o = placed[i];
        const object_entry &e = pr.get_object((int)i);
        // Within a tenth of a hundredth of an inch (one unit of the reader's thousandths).
        auto near = [](double hundredths, int thousandths) { return std::abs(hundredths * 10 - thousandths) <= 1.0; };
        // A quarter turn swaps the sides: the image of 150 by 200 at 90 degrees is read back 2000
        // wide and 1500 high.
        const bool turned = o.rotation == 90 || o.rotation == 270;
        EXPECT_PRED2(near, o.x, e.x);
        EXPECT_PRED2(near, o.y, e.y);
        EXPECT_PRED2(near, turned ? o.height : o.width, e.width);
        EXPECT_PRED2(near, turned ? o.width : o.height, e.height);
        // Inches become hundredths here and thousandths inside near: a top crop of 0.5 is 50, then
        // 500.
        EXPECT_PRED2(near, 100 * o.cropTop, e.crop_top);
        EXPECT_PRED2(near, 100 * o.cropLeft, e.crop_left);
        EXPECT_PRED2(near, o.baseWidth - 100 * (o.cropLeft + o.cropWidth), e.crop_right);
        EXPECT_PRED2(near, o.baseHeight - 100 * (o.cropTop + o.cropHeight), e.crop_bottom);
        // The page composer turns the other way round.
        EXPECT_EQ((360 - o.rotation) % 360, e.rotation);
        EXPECT_EQ(o.kind == image_kind_job ? o.sourcePage : o.pageIndex, e.page_index);
        // Documents are searched by their id, as an object's id is not taken to be an index. If
        // none matches, -1 stops the test before get_document is called with it.
        int doc_index = -1;
        for (int k = 0; k < pr.get_document_count(); k++)
            if (pr.get_document(k).document_id == e.document_id)
                doc_index = k;
        ASSERT_GE(doc_index, 0);
        EXPECT_EQ(types[i], pr.get_document(doc_index).type);
        if (o.kind != image_kind_job) {
            EXPECT_EQ(o.file.toStdString(), pr.get_document(doc_index).name);
        }
    }
    // A position off the sheet lands exactly where the window showed it.
    EXPECT_EQ(-123, pr.get_object(1).x);
    EXPECT_EQ(-33, pr.get_object(1).y);
}

TEST_F(raster_test, AFailedLayoutWriteLeavesTheOldFileWhole)
{
    // Forty sheets with an object each make a file far longer than the 2048 bytes allowed below,
    // so the write must hit the limit.
    std::vector<sheet_spec> sheets(40, sheet_spec());
    for (sheet_spec &s : sheets)
        s.objects = {whole(image_kind_job, 827, 1169.3, 0, 0, 827, 1169.3)};
    layout_document d(sheets);
    const std::string old_text = "<dokument version=\"1.0\"/>\n";
    struct failure_case {
        const char *what;
        std::string path;
        rlim_t size_limit;   // RLIM_INFINITY: none
        int error;
    } cases[] = {
        {"no such directory", work("gone/l.xml"), RLIM_INFINITY, ENOENT},
        {"the file size limit", work("l.xml"), 2048, EFBIG},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The first case has no directory to hold an old file, so only the other one starts with
        // old text to protect.
        if (c.error != ENOENT) {
            ASSERT_TRUE(qf_test::write_file(c.path, old_text));
        }
        std::string error;
        {
            // The limit holds only while the layout is written; the signal it raises is off.
            struct rlimit before;
            getrlimit(RLIMIT_FSIZE, &before);
            // SIGXFSZ ends the process by default. When it is ignored, the write fails with EFBIG
            // instead, which the writer can report.
            void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limited = before;
            // A soft limit may not exceed the hard one, so RLIM_INFINITY comes down to the hard
            // limit where there is one.
            limited.rlim_cur = std::min(c.size_limit, before.rlim_max);
            setrlimit(RLIMIT_FSIZE, &limited);
            error = write_layout(d.doc, c.path, nullptr, false);
            // The limit is lifted before the signal handler returns, and before the checks, so
            // that no other output of the test program is cut off.
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, handler);
        }
        EXPECT_NE(std::string::npos, error.find(c.path + ": " + std::strerror(c.error))) << error;
        if (c.error != ENOENT) {
            EXPECT_EQ(old_text, qf_test::read_file(c.path));
        }
        // No new version is left behind beside it.
        QDir dir(QString::fromStdString(work("")));
        // The pattern needs a further suffix after l.xml, so the old file itself does not match.
        EXPECT_TRUE(dir.entryList({QStringLiteral("l.xml.*")}, QDir::Files).isEmpty())
            << dir.entryList().join(QLatin1Char(' ')).toStdString();
    }
}
