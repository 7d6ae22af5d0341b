// Tests of the layouts: the automatic template page (plain, turned, CD/DVD label, two-up, the
// alignment pattern placed by a seeded generator), failures passed on, and the layout XML
// reader over a table of fixtures whose TinyXML verdict agrees with xmllint, with the edge
// cases and hostile files.
#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "job/layout.h"
#include "job/raster_fixture.h"
#include "support/support.h"

using qf_test::raster_test;

namespace {

// Fills a page composer in two ways, from the job's settings with create_page_layout and from an
// XML file with xml_page_layout, and reads the pages, objects and documents back from it. Cases
// start from the A4 job built here and change only the fields they need. The settings count in
// thousandths of an inch and the XML in hundredths, so XML values appear ten times larger in the
// composer. The XML tests assemble their input from page_xml, element and good_dims, and compare
// the result code, the composer's contents and the log.
job_settings a4_job()
{
    job_settings j;
    // Fields not set below stay zero, which means no rotation, no pattern, no CD label and no
    // custom size until a test turns them on.
    std::memset(&j, 0, sizeof j);
    j.page_width = 8268;
    j.page_height = 11693;
    j.margin_left = 100, j.margin_right = 200, j.margin_top = 300, j.margin_bottom = 400;
    // At 100 dpi one pixel is 10 units, which keeps the pixel values in the tests easy to check.
    j.render_xdpi = j.render_ydpi = 100;
    j.area_width = 8268;
    j.area_height = 11693;
    j.image_x = 100, j.image_y = 300, j.image_width = 8000, j.image_height = 11000;
    j.scale_x = j.scale_y = 1000;
    j.intent = 1;
    return j;
}

} // namespace

TEST_F(raster_test, AutomaticLayouts)
{
    struct auto_case {
        const char *what;
        int rotation, cd, flags;
        // The CD row has the pattern flag set and still expects one object: the label layout
        // places no pattern and does not turn the page.
        int pages_rotation, objects, cd_radius;
    };
    const auto_case cases[] = {
        {"plain", 0, 0, 0, 0, 1, 0},
        {"turned", 90, 0, 0, 90, 1, 0},
        {"cd label ignores rotation and pattern", 90, 1, 1, 0, 1, 2000},
        {"pattern", 0, 0, 1, 0, 2, 0},
    };
    for (const auto_case &c : cases) {
        SCOPED_TRACE(c.what);
        job_settings j = a4_job();
        j.rotation = c.rotation;
        j.paper_mode_flags = (uint8_t)c.flags;
        // The outer mask of 4000 is a diameter, so the page entry is expected to hold a radius of
        // 2000.
        if (c.cd) {
            j.cd_mask_outer = 4000;
            j.cd_mask_inner = 1000;
            j.center_x = j.center_y = 3000;
        }
        pagerender_class pr;
        pr.set_mode(1, 0);
        layout l;
        EXPECT_EQ(l.create_page_layout(&j, &pr, RENDER_FORMAT_RGB8, "job.ps"), 0);
        ASSERT_EQ(pr.get_page_entry_count(), 1);
        EXPECT_EQ(pr.get_page(0).rotation, c.pages_rotation);
        EXPECT_EQ(pr.get_page(0).cd_outer_radius, c.cd_radius);
        EXPECT_EQ(pr.get_object_count(), c.objects);
        // The flag adds the pattern's document even in the CD case, where no object shows it, so
        // this count follows the flag and not the number of objects.
        EXPECT_EQ(pr.get_document_count(), c.flags ? 2 : 1);
        EXPECT_EQ(pr.get_document(0).type, render_doc_unknown);
        // In the turned layout the object carries the rotation as well as the page. The CD case is
        // left out because its page stays unturned.
        if (c.rotation == 90 && !c.cd) {
            EXPECT_EQ(pr.get_object(0).rotation, 90);
        }
    }
}

TEST_F(raster_test, AlignmentPatternIsPlacedReproducibly)
{
    auto place = [&](unsigned seed, int64_t width) {
        job_settings j = a4_job();
        j.paper_mode_flags = 1;
        j.page_width = width;
        // The generator is shared through g_os, so it is seeded right before each placement. The
        // position then depends only on the seed and the settings.
        g_os->seed_random(seed);
        pagerender_class pr;
        pr.set_mode(1, 0);
        layout l;
        l.create_page_layout(&j, &pr, RENDER_FORMAT_RGB8, "job.ps");
        // Object 0 is the job's own document and the pattern follows it as object 1.
        const object_entry &o = pr.get_object(1);
        EXPECT_TRUE(o.template_object);
        EXPECT_GE(o.x, 100);
        // The pattern is 4000 wide and must end before the right margin: at 8068 for a width of
        // 8268. For a width of 4000 that limit would be 3800, less than left margin plus pattern,
        // so 4100 applies.
        EXPECT_LE(o.x + 4000, width - 200 < 4100 ? 4100 : width - 200);
        EXPECT_GE(o.y, 300);
        // The pattern is 1600 high and has to end at or above 11293, where the bottom margin
        // begins.
        EXPECT_LE(o.y + 1600, 11693 - 400);
        return std::make_pair(o.x, o.y);
    };
    EXPECT_EQ(place(7, 8268), place(7, 8268));
    // No room across the page: the pattern sits at the left margin.
    EXPECT_EQ(place(7, 4000).first, 100);
}

TEST_F(raster_test, TwoUpPageAndFailuresPassedOn)
{
    job_settings j = a4_job();
    pagerender_class pr;
    pr.set_mode(1, 0);
    layout l;
    ASSERT_EQ(l.create_page_layout(&j, &pr, RENDER_FORMAT_RGB8, "job.ps"), 0);
    // Adds two objects to the one that the automatic layout has already placed, hence three in
    // all, with the new ones at index 1 and 2.
    ASSERT_EQ(l.add_two_up_page(), 0);
    ASSERT_EQ(pr.get_object_count(), 3);
    const object_entry &upper = pr.get_object(1), &lower = pr.get_object(2);
    EXPECT_EQ(upper.rotation, 270);
    EXPECT_EQ(upper.page_index, 0);
    EXPECT_EQ(lower.page_index, 1);
    // Half of 11693 is 5846 in integer division. Each slot is 5846 wide and 8268 high in its own
    // orientation, and turned by 270 degrees it covers half the sheet, the lower one starting at
    // 5846.
    EXPECT_EQ(lower.y, 11693 / 2);
    EXPECT_EQ(upper.width, 11693 / 2);
    EXPECT_EQ(upper.height, 8268);

    // An allocation that fails inside the composer is the layout's result.
    g_support->set_alloc_refusal([](uint32_t, const char *owner) { return std::strstr(owner, "pagerender") != nullptr; });
    pagerender_class full;
    full.set_mode(1, 0);
    layout l2;
    EXPECT_EQ(l2.create_page_layout(&j, &full, RENDER_FORMAT_RGB8, "job.ps"), -4);
    // The refusal sits in the global g_support, so leaving it set would make allocations fail in
    // the tests that follow.
    g_support->set_alloc_refusal(nullptr);
}

namespace {

// Wraps the elements in one A4 page. They come after the paper dimensions because an element ahead
// of its paper is not placed, as one of the fixtures shows.
std::string page_xml(const std::string &elements)
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE morvpreview>\n<dokument version=\"1.0\">\n<Page>\n"
           "<PaperDimensions><width>826.8</width><height>1169.3</height><top>3</top><left>1</left>"
           "<right>2</right><bottom>4</bottom></PaperDimensions>\n" +
           elements + "</Page>\n</dokument>\n";
}

// Builds an element for source page 0. extra goes in front of the type and carries optional tags
// such as a file path or a document id.
std::string element(const std::string &type, const std::string &dims, const std::string &extra = "")
{
    return "<PageElement><SourcePage>0</SourcePage>" + extra + type + "<ImageDimensions>" + dims +
           "</ImageDimensions></PageElement>\n";
}

// A valid box: its base equals the paper size, and it is 400 by 600 at position 100, 50 without
// rotation.
const std::string good_dims = "<Basewidth>826.8</Basewidth><Baseheight>1169.3</Baseheight><Width>400</Width>"
                              "<Height>600</Height><XPos>100</XPos><YPos>50</YPos><Rotation>0</Rotation>";

} // namespace

TEST_F(raster_test, LayoutXmlFixtures)
{
    // With the root this makes 18 levels, all properly closed, so the parser accepts the file and
    // the layout's own depth limit has to refuse it.
    std::string deep = "<dokument>";
    for (int i = 0; i < 17; i++)
        deep += "<a>";
    for (int i = 0; i < 17; i++)
        deep += "</a>";
    deep += "</dokument>";
    std::string many_pages = "<dokument>";
    // One page more than the limit of 10000 named in the log message.
    for (int i = 0; i < 10001; i++)
        many_pages += "<Page/>";
    many_pages += "</dokument>";
    struct xml_case {
        const char *what;
        std::string xml;
        int result;
        int objects;        // objects the composer holds afterwards
        const char *log;    // expected in the log, or none
    };
    // Faults of the whole file fail the call: -5 when it cannot be parsed, -999 when it parses but
    // is refused. A faulty element is only logged and left out, so the result stays 0 with no
    // objects. Tag names match regardless of case. The width of 4e9 does not fit a 32-bit integer,
    // and a source path must neither begin with a dash nor name a directory.
    const xml_case cases[] = {
        {"one object", page_xml(element("", good_dims)), 0, 1, nullptr},
        {"capital root, small element", "<DOKUMENT><page><PaperDimensions><width>826.8</width><height>1169.3</height>"
                                        "</PaperDimensions><pageelement><ImageDimensions>" + good_dims +
                                        "</ImageDimensions></pageelement></page></DOKUMENT>", 0, 1, nullptr},
        {"wrong root", "<layout><Page/></layout>", -999, 0, "wrong xml file contents"},
        {"broken xml", "<dokument><Page></dokument>", -5, 0, "could not load xml file"},
        {"too deep", deep, -999, 0, "nested too deep"},
        {"too many pages", many_pages, -999, 0, "more than 10000 pages"},
        {"nan", page_xml(element("", "<Basewidth>nan</Basewidth><Baseheight>10</Baseheight><Width>4</Width><Height>6</Height>")),
         0, 0, "wrong object parameters"},
        {"inf", page_xml(element("", "<Basewidth>10</Basewidth><Baseheight>10</Baseheight><Width>inf</Width><Height>6</Height>")),
         0, 0, "wrong object parameters"},
        {"huge", page_xml(element("", "<Basewidth>10</Basewidth><Baseheight>10</Baseheight><Width>4e9</Width><Height>6</Height>")),
         0, 0, "wrong object parameters"},
        {"no size", page_xml(element("", "<Basewidth>10</Basewidth><Baseheight>10</Baseheight>")), 0, 0,
         "wrong object parameters"},
        {"negative page without path", page_xml("<PageElement><SourcePage>-1</SourcePage><ImageDimensions>" +
                                                good_dims + "</ImageDimensions></PageElement>"),
         0, 0, "wrong object parameters: source -1"},
        {"option-like path", page_xml(element("<Type>PDF</Type>", good_dims,
                                              "<SourceFilePath>-sOutputFile=/tmp/x</SourceFilePath>")),
         0, 0, "wrong object parameters"},
        {"directory path", page_xml(element("<Type>TIFF</Type>", good_dims, "<SourceFilePath>/tmp</SourceFilePath>")),
         0, 0, "wrong object parameters"},
        {"element before paper", "<dokument><Page>" + element("", good_dims) + "</Page></dokument>", 0, 0, nullptr},
    };
    for (const xml_case &c : cases) {
        SCOPED_TRACE(c.what);
        qf_test::write_file(work("l.xml"), c.xml);
        // TinyXML's verdict on the file agrees with xmllint's.
        TiXmlDocument doc;
        bool tiny = doc.LoadFile(work("l.xml").c_str(), TIXML_ENCODING_UNKNOWN);
        bool lint = sh("xmllint --noout l.xml 2>/dev/null") == 0;
        // Only well-formedness is compared here. A file with the wrong root passes both parsers
        // and is still refused by the layout.
        EXPECT_EQ(tiny, lint);
        // Cleared for each case, so a message left by an earlier one cannot satisfy the search
        // below.
        env_->clear_log();
        job_settings j = a4_job();
        pagerender_class pr;
        layout l;
        EXPECT_EQ(l.xml_page_layout(&j, &pr, RENDER_FORMAT_RGB8, "job.ps", work("l.xml").c_str()), c.result);
        EXPECT_EQ(pr.get_object_count(), c.objects);
        if (c.log) {
            EXPECT_NE(env_->log().find(c.log), std::string::npos) << env_->log();
        }
    }
    // A file over 16 MiB is refused before it is parsed.
    std::string big = page_xml(std::string(17 << 20, ' '));
    qf_test::write_file(work("big.xml"), big);
    job_settings j = a4_job();
    pagerender_class pr;
    layout l;
    EXPECT_EQ(l.xml_page_layout(&j, &pr, RENDER_FORMAT_RGB8, "job.ps", work("big.xml").c_str()), -999);
    // A missing file gives the same -5 as one that cannot be parsed, not the -999 of a refused
    // file.
    EXPECT_EQ(l.xml_page_layout(&j, &pr, RENDER_FORMAT_RGB8, "job.ps", work("missing.xml").c_str()), -5);
}

TEST_F(raster_test, LayoutXmlHostileFiles)
{
    // Stray end tags in front of deep nesting, integers past 32 bits, turns of more than one
    // revolution, papers that round to nothing, and texts that run to the end of the file.
    std::string stray;
    // A depth counter that went down on each stray end tag would stand at -20000 here, and the
    // 20000 opening tags would only bring it back to 0 and past the limit unnoticed.
    for (int i = 0; i < 20000; i++)
        stray += "</a>";
    stray += "<dokument>";
    for (int i = 0; i < 20000; i++)
        stray += "<a>";
    // The composer holds the opposite turn, reduced to one revolution: 450 becomes 90 and then
    // 270, and -90 becomes 270 and then 90. Fractions are rounded, so -450.4 counts as -450 and
    // gives 90.
    auto turned = [](const char *degrees) {
        return page_xml(element("", "<Basewidth>500</Basewidth><Baseheight>700</Baseheight><Width>400</Width>"
                                    "<Height>600</Height><Rotation>" + std::string(degrees) + "</Rotation>"));
    };
    struct hostile_case {
        const char *what;
        std::string xml;
        int result;
        int pages, objects, rotation;
        const char *log;
        // Rows that name no resolution use the 100 dpi of a4_job. Only the box that exceeds the
        // raster limits sets 2880.
        int dpi = 100;
    };
    // Numbers past 32 bits must drop the element and keep its page, not wrap into a valid index. A
    // paper width of 0.01 is 0.1 units and rounds to 0, so that page is not entered and its
    // element has nowhere to go, yet the call still returns 0.
    const hostile_case cases[] = {
        {"stray end tags", stray, -999, 0, 0, 0, "nested too deep"},
        {"page index past 32 bits",
         page_xml("<PageElement><SourcePage>99999999999</SourcePage><ImageDimensions>" + good_dims +
                  "</ImageDimensions></PageElement>"),
         0, 1, 0, 0, "wrong object parameters"},
        {"document id past 32 bits", page_xml(element("", good_dims, "<DocID>-99999999999</DocID>")), 0, 1, 0, 0,
         "wrong object parameters"},
        {"450 degrees", turned("450"), 0, 1, 1, 270, nullptr},
        {"720 degrees", turned("720"), 0, 1, 1, 0, nullptr},
        {"630 degrees", turned("630"), 0, 1, 1, 90, nullptr},
        {"-90 degrees", turned("-90"), 0, 1, 1, 90, nullptr},
        {"-180 degrees", turned("-180"), 0, 1, 1, 180, nullptr},
        {"-450.4 degrees", turned("-450.4"), 0, 1, 1, 90, nullptr},
        {"paper rounding to nothing",
         "<dokument><Page><PaperDimensions><width>0.01</width><height>1169.3</height></PaperDimensions>" +
             element("", good_dims) + "</Page></dokument>",
         0, 0, 0, 0, "wrong page dimensions"},
        {"box past the integers once in pixels",
         page_xml(element("", "<Basewidth>1000.1</Basewidth><Baseheight>700</Baseheight>"
                              "<Width>1000000</Width><Height>600</Height>")),
         0, 1, 0, 0, "outside the raster limits", 2880},
        {"text to the end of the file", "<dokument><Page>text to the end", -5, 0, 0, 0, "could not load xml file"},
        {"carriage returns", "<dokument>\r\n<Page>\r<PaperDimensions><width>826.8</width><height>1169.3"
                             "</height></PaperDimensions></Page>\r\n</dokument>",
         0, 1, 0, 0, nullptr},
    };
    for (const hostile_case &c : cases) {
        SCOPED_TRACE(c.what);
        qf_test::write_file(work("h.xml"), c.xml);
        env_->clear_log();
        job_settings j = a4_job();
        j.render_xdpi = j.render_ydpi = c.dpi;
        pagerender_class pr;
        layout l;
        EXPECT_EQ(l.xml_page_layout(&j, &pr, RENDER_FORMAT_RGB8, "job.ps", work("h.xml").c_str()), c.result);
        EXPECT_EQ(pr.get_page_entry_count(), c.pages);
        // Asserted, because the rotation check below reads object 0 and needs it to exist.
        ASSERT_EQ(pr.get_object_count(), c.objects);
        if (c.objects > 0) {
            EXPECT_EQ(pr.get_object(0).rotation, c.rotation);
        }
        if (c.log) {
            EXPECT_NE(env_->log().find(c.log), std::string::npos) << env_->log().substr(0, 2000);
        }
    }
}

TEST_F(raster_test, LayoutXmlEdgeCases)
{
    // Rotation 90 with a box of 400 x 600 on the paper: 6000 x 4000 in its own orientation,
    // turned 270; XPos 100 begins at pixel 100 of a 100 dpi page; a crop of -5 counts as 0;
    // a Type "pdf" in small letters shows the job's own document, whose size becomes the base.
    std::string dims = "<Basewidth>500</Basewidth><Baseheight>700</Baseheight><Width>400</Width><Height>600</Height>"
                       "<XPos>100</XPos><YPos>50</YPos><Rotation>90</Rotation><CropLeft>-5</CropLeft>"
                       "<CropTop>2</CropTop>";
    std::string xml = page_xml(element("<Type>pdf</Type>", dims)) ;
    // The 7 is the length of the closing tag, so the second page goes right behind the first one.
    xml.insert(xml.find("</Page>") + 7,
               "<Page><PaperDimensions><width>210</width><height>297</height></PaperDimensions>"
               "<PaperDimensions><width>826.8</width><height>1169.3</height></PaperDimensions>" +
                   element("<Type>TIFF</Type>", good_dims, "<SourceFilePath>" + work("x.tif") + "</SourceFilePath>") +
                   "</Page>");
    qf_test::write_file(work("e.xml"), xml);
    job_settings j = a4_job();
    pagerender_class pr;
    layout l;
    ASSERT_EQ(l.xml_page_layout(&j, &pr, RENDER_FORMAT_RGB8, "job.ps", work("e.xml").c_str()), 0);
    // Two PaperDimensions in the second Page make two pages: three in all.
    ASSERT_EQ(pr.get_page_entry_count(), 3);
    ASSERT_EQ(pr.get_object_count(), 2);
    const object_entry &o = pr.get_object(0);
    // The XML angle of 90 turns the other way in the composer. The box of 400 by 600 becomes 4000
    // by 6000 units, with the sides swapped for the object's own orientation.
    EXPECT_EQ(o.rotation, 270);
    EXPECT_EQ(o.width, 6000);
    EXPECT_EQ(o.height, 4000);
    EXPECT_EQ(o.x_px, 100);
    EXPECT_EQ(o.crop_left, 0);
    // A crop of 2 hundredths of an inch is 20 units, while the negative crop on the left is raised
    // to 0.
    EXPECT_EQ(o.crop_top, 20);
    EXPECT_EQ(o.document_id, 0);
    // The job's document takes the base size of the element, 500 by 700, times ten.
    EXPECT_EQ(pr.get_document(0).width, 5000);
    EXPECT_EQ(pr.get_document(0).height, 7000);
    // The A4 paper matches the job's page; 210 x 297 does not (logged), and without a custom
    // size the page keeps the job's size.
    EXPECT_EQ(pr.get_page(1).width, 8268);
    EXPECT_NE(env_->log().find("xml has different page size"), std::string::npos);
    // The TIFF names its own file and so gets a new document, while document 0 remains the job's
    // own.
    EXPECT_EQ(pr.get_object(1).document_id, 1);
    EXPECT_EQ(pr.get_document(1).type, render_doc_image);
    // With a custom size a smaller page shrinks the job's paper for the pages after it.
    job_settings c = a4_job();
    c.custom_size = 1;
    pagerender_class pc;
    layout lc;
    ASSERT_EQ(lc.xml_page_layout(&c, &pc, RENDER_FORMAT_RGB8, "job.ps", work("e.xml").c_str()), 0);
    EXPECT_EQ(pc.get_page(1).width, 2100);
    // The layout writes the smaller size back into the caller's settings, so a job_settings that
    // has been through it no longer holds the original paper.
    EXPECT_EQ(c.page_width, 2100);
    // The third page asks for 8268, but the job's paper is already down to 2100 and does not grow
    // again.
    EXPECT_EQ(pc.get_page(2).width, 2100);
}
