// PostScript printers: the DSC document and its features as text, ASCII85 blocks, hostile
// titles, and pages rendered back by Ghostscript and cut by psselect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/cupsd_harness.h"
#include "printers/hp_fixture.h"
#include "printers/postscript/postscript_class.h"
#include "printers/postscript_render.h"

namespace qf_test {
namespace {

// Prints small generated contone pages through a postscript_class and checks the stream it leaves
// in out, as text or as rendered pixels. The fixture fills doc, page and channels; a test adjusts
// them and calls ps_job, which runs the document from begin_document to end_document and deletes
// the printer. After that, document() cuts the PostScript out of the PJL job for string searches
// or for render(). Loops over variants call ps_reset first so that one case's settings do not leak
// into the next. Page selection and the locale test skip themselves when psselect or the locale is
// absent.
bool has(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

// A PostScript printer on an 80 x 60 pixel page at 100 dpi without margins.
class postscript_test : public hp_test {
public:
    void SetUp() override
    {
        hp_test::SetUp();
        ps_reset();
    }
    // Page sizes here are thousandths of an inch: 800 is 0.8 inch, which is 80 pixels at 100 dpi
    // and 57.60 points in the document; 600 gives 60 pixels and 43.20 points. Keep the three in
    // step, since the expected texts below are derived from them.
    void ps_reset()
    {
        reset();
        support::safe_strncpy(doc.module, "Postscript", sizeof(doc.module));
        support::safe_strncpy(doc.id, "PS1", sizeof(doc.id));
        page.width = 800;
        page.height = 600;
        page.margin_left = page.margin_right = page.margin_top = page.margin_bottom = 0;
        page.printer_dpi_x = page.printer_dpi_y = page.dither_dpi_x = page.dither_dpi_y = 100;
        page.printer_width = 80;
        page.printer_height = 60;
        page.mode_param[0] = page.mode_param[1] = 100;
        page.color_mode = 2;
        contone(3);
    }
    // Clears the whole set first, so going from three channels to one leaves no stale entries
    // behind the count. Four channels take the ids 4 to 7, fewer take ids from 0.
    void contone(int n)
    {
        std::memset(&channels, 0, sizeof(channels));
        channels.numchannels = uint16_t(n);
        for (int c = 0; c < n; c++) {
            channels.channel[c].id = uint8_t(n == 4 ? 4 + c : c);
            channels.channel[c].bits = 8;
            channels.channel[c].planes = 1;
        }
    }
    // A job of pages of generated contone rows through the PostScript printer.
    int ps_job(int pages, std::function<uint8_t(int page, int y, int x, int c)> v)
    {
        // The fixture's own printer makes way for a postscript_class; the pointer is nulled so
        // that a later delete of it does nothing.
        delete printer;
        printer = nullptr;
        ps = new postscript_class();
        int r = ps->begin_document(port, &doc);
        // The first non-zero result ends both loops and skips the remaining calls, so the caller
        // gets the code of the step that failed, while the flush and the delete below still run.
        for (int p = 0; p < pages && r == 0; p++) {
            r = ps->begin_page(&page, &channels);
            for (int y = 0; y < page.printer_height && r == 0; y++) {
                // Indexed by channel, then row: each channel gets a list holding the one row
                // string of printer_width bytes.
                std::vector<std::vector<std::string>> ch;
                for (int c = 0; c < channels.numchannels; c++) {
                    std::string row(size_t(page.printer_width), '\0');
                    for (int x = 0; x < page.printer_width; x++)
                        row[size_t(x)] = char(v(p, y, x, c));
                    ch.push_back({row});
                }
                held_line l(ch);
                for (int c = 0; c < channels.numchannels; c++)
                    l.line.channel[c].info.bits = 8;
                r = ps->print_line(&l.line);
            }
            if (r == 0)
                r = ps->end_page();
        }
        if (r == 0)
            r = ps->end_document();
        // Flushes before the caller looks at out, and before the printer object goes away.
        port->flush_pass(0);
        delete ps;
        ps = nullptr;
        return r;
    }
    // The PostScript document inside the PJL wrapper.
    std::string document() const { return postscript_document(out); }
    // Ghostscript's rendering of a document at 100 dpi as PNM bytes (empty on failure).
    std::string render(const std::string &ps_text, const char *device = "ppmraw",
                       const char *page_list = nullptr)
    {
        return render_postscript(env_, ps_text, device, 100, page_list);
    }

    postscript_class *ps = nullptr;
};

// Steps of 3 per column, 5 per row, 70 per component and 40 per page make a shifted row, a swapped
// component or a wrong page visible. Values wrap at 256: x 79, y 59, c 2 on page 0 gives 237 + 295
// + 140 = 672, stored as 160.
uint8_t pattern(int page, int y, int x, int c)
{
    return uint8_t((x * 3 + y * 5 + c * 70 + page * 40) & 0xFF);
}

TEST_F(postscript_test, DocumentStructureAndFeatures)
{
    // Selects the DuplexNoTumble feature; the parentheses in the media name below must come out
    // escaped, both in the feature comment and in the PostScript string.
    doc.duplex_param[0] = 1;
    support::safe_strncpy(page.size_id, "A4", sizeof(page.size_id));
    support::safe_strncpy(page.media_id, "Glossy (photo)", sizeof(page.media_id));
    ASSERT_EQ(ps_job(3, pattern), 0);
    const std::string d = document();
    ASSERT_FALSE(d.empty());
    // Fragments in the order the document must have them. The integer bounding box rounds up
    // (57.60 to 58, 43.20 to 44) while PageSize rounds to the nearest point (43.20 to 43), so the
    // two heights differ on purpose.
    const char *in_order[] = {
        "%!PS-Adobe-3.0\n", "%%Creator: quillforge V", "%%Title: (Report)\n",
        "%%CreationDate: unknown\n%%DocumentData: Clean7Bit\n%%LanguageLevel: 2\n",
        "%%Pages: (atend)\n%%PageOrder: Ascend\n", "%%BoundingBox: 0 0 58 44\n",
        "%%HiResBoundingBox: 0.00 0.00 57.60 43.20\n", "%%EndComments\n%%BeginSetup\n",
        "%%BeginFeature: *Duplex DuplexNoTumble\n",
        "    [{ << /Duplex true /Tumble false >> setpagedevice } stopped cleartomark\n",
        "%%BeginFeature: *PageRegion A4\n", "/PageSize [58 43]",
        "%%BeginFeature: *MediaType Glossy \\(photo\\)\n", "/MediaType (Glossy \\(photo\\))",
        "%%BeginFeature: *ColorType Color\n", "%%EndSetup\n%%BeginProlog\n",
        "%%Page: 1 1\n%%BeginPageSetup\n%%EndPageSetup\n", "0.00 43.20 translate\n",
        "57.60 -43.20 scale\n", "80 60 8\n", "[ 80 0 0 60 0 0 ]\n", "true 3\n",
        "%%BeginData\ncolorimage\n", "%%EndData\nshowpage\n", "%%Page: 3 3\n",
        "%%Trailer\n%%Pages: 3\nend\n%%EOF"};
    // The search resumes where the last fragment was found, which proves order but lets other text
    // stand between two fragments.
    size_t pos = 0;
    for (const char *part : in_order) {
        size_t at = d.find(part, pos);
        ASSERT_NE(at, std::string::npos) << part;
        pos = at;
    }
    EXPECT_FALSE(has(d, "TSBPrivate"));
    // The PJL job around it.
    EXPECT_EQ(out.compare(0, 11, "\x1b" "E\x1b%-12345X"), 0) << testing::PrintToString(out.substr(0, 12));
    EXPECT_TRUE(has(out, "@PJL ENTER LANGUAGE = Postscript\n%!PS-Adobe-3.0\n"));
    // 32 is the length of the tail: 5 for the end comment, 9 for each of the two escape sequences
    // and 9 for the EOJ line. Nothing may follow the last escape.
    EXPECT_EQ(out.substr(out.size() - 32), "%%EOF\x1b%-12345X@PJL EOJ\n\x1b%-12345X");
}

TEST_F(postscript_test, ModelAndDuplexVariants)
{
    // The same media and resolution settings go to two model ids: eStudio must add its private
    // entries and DSSC lines, PS1 must not. The strings are looked up in the whole job, PJL
    // included, not just in the document.
    struct variant {
        const char *id;
        int duplex;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"eStudio", 0, {"%%BeginFeature: *Duplex None\n", "/TSBMediaType 3 put",
                        "(DSSC PRINT MEDIATYPE=Plain)", "%%BeginFeature: *Resolution 100x100dpi\n",
                        "(DSSC PRINT XYRESOLUTION=100x100)", "/XYResolution 100 put",
                        "(DSSC PRINT RENDERMODE=COLOR)"}, {}},
        {"PS1", 2, {"%%BeginFeature: *Duplex DuplexTumble\n", "/Duplex true /Tumble true"},
         {"TSBPrivate", "XYResolution"}},
    };
    for (const variant &v : cases) {
        SCOPED_TRACE(v.id);
        ps_reset();
        support::safe_strncpy(doc.id, v.id, sizeof(doc.id));
        doc.duplex_param[0] = v.duplex;
        support::safe_strncpy(page.media_id, "Plain", sizeof(page.media_id));
        // Becomes the 3 of the TSBMediaType entry for eStudio; PS1 gets it too and has to leave it
        // out.
        page.paper_param[0] = 3;
        ASSERT_EQ(ps_job(1, pattern), 0) << env_->log();
        for (const std::string &p : v.present)
            EXPECT_TRUE(has(out, p)) << p;
        for (const std::string &a : v.absent)
            EXPECT_FALSE(has(out, a)) << a;
    }
}

TEST_F(postscript_test, Ascii85Blocks)
{
    // Inputs with zero bytes are built with an explicit length, as a C string would end at the
    // first one. Four zero bytes shrink to z; a last group of n bytes gives n + 1 characters, so
    // the single byte 0xff left over in the second case becomes rr.
    struct a85_case {
        std::string in, out;
    } cases[] = {
        {std::string(4, '\0'), "z~>\n"},
        {std::string("\0\0\0\0\xff", 5), "zrr~>\n"},
        {"", "~>\n"},
        {"Man ", "9jqo^~>\n"},
        {"M", "9`~>\n"},
    };
    for (const a85_case &c : cases) {
        char buf[64];
        int n = postscript_class::ascii85_block(reinterpret_cast<const uint8_t *>(c.in.data()),
                                                int(c.in.size()), buf);
        EXPECT_EQ(std::string(buf, size_t(n)), c.out) << testing::PrintToString(c.in);
    }
    // Lines of one block break before a group once 64 characters stand on them.
    std::string many(200, 'a'), enc(400, '\0');
    // 200 bytes are 50 groups of 5 characters, 250 in all, so the 400 bytes of enc leave room for
    // the line breaks and the end mark.
    int n = postscript_class::ascii85_block(reinterpret_cast<const uint8_t *>(many.data()), 200,
                                            &enc[0]);
    enc.resize(size_t(n));
    // Groups are not split: 12 of them make 60 characters, still under 64, the 13th brings the
    // line to 65, and the break comes before the 14th.
    EXPECT_EQ(enc.find('\n'), 65u);
}

TEST_F(postscript_test, WhiteCmykRowIsOneZeroRunPerComponent)
{
    contone(4);
    // With a single row, the image data is exactly one run per component.
    page.printer_height = 1;
    ASSERT_EQ(ps_job(1, [](int, int, int, int) { return uint8_t(0); }), 0);
    // 80 zero bytes: PackBits run (0xB1 0x00) and the end byte 128, in ASCII85.
    std::string block = "YlK:~>\n";
    std::string d = document();
    size_t at = d.find("colorimage\n");
    ASSERT_NE(at, std::string::npos);
    // 11 is the length of the searched text, line end included; the four component blocks follow
    // it directly, one after the other.
    EXPECT_EQ(d.substr(at + 11, 4 * block.size()), block + block + block + block);
}

TEST_F(postscript_test, NoPageWritesNoDocument)
{
    // A document without pages must leave out empty, PJL wrapper included, so begin_document may
    // not send anything that end_document cannot take back.
    postscript_class *p = new postscript_class();
    ASSERT_EQ(p->begin_document(port, &doc), 0);
    ASSERT_EQ(p->end_document(), 0);
    port->flush_pass(0);
    delete p;
    EXPECT_EQ(out, "");
}

TEST_F(postscript_test, ChannelDataThatDoesNotFitIsRefused)
{
    // One channel of the wrong depth among three is enough for begin_page to refuse the page.
    channels.channel[1].bits = 1;
    postscript_class *p = new postscript_class();
    ASSERT_EQ(p->begin_document(port, &doc), 0);
    // Emptied here so that the message found below comes from begin_page and not from an earlier
    // call.
    env_->clear_log();
    EXPECT_EQ(p->begin_page(&page, &channels), -999);
    EXPECT_TRUE(has(env_->log(), "8-bit components wanted"));
    // The document is still open at this point, so the destructor has to cope without
    // end_document.
    delete p;
}

TEST_F(postscript_test, GhostscriptRendersThePagePrinted)
{
    struct render_case {
        const char *name;
        int channels, color_mode;
        const char *device;
    } cases[] = {
        {"RGB", 3, 2, "ppmraw"},
        {"grey", 1, 1, "pgmraw"},
    };
    for (const render_case &c : cases) {
        SCOPED_TRACE(c.name);
        ps_reset();
        contone(c.channels);
        page.color_mode = c.color_mode;
        ASSERT_EQ(ps_job(1, pattern), 0);
        std::string img = render(document(), c.device);
        ASSERT_FALSE(img.empty()) << "gs failed";
        int w = 0, h = 0;
        size_t start = pnm_header(img, &w, &h);
        ASSERT_GT(start, 0u);
        std::string px = img.substr(start);
        int comps = c.channels == 1 ? 1 : 3;
        // PageSize is in whole points, so the rendering need not be exactly 80 x 60 pixels. A
        // larger one is accepted, and rows are therefore stepped by w below, not by 80.
        ASSERT_GE(w, 80);
        ASSERT_GE(h, 60);
        int worst = 0;
        // The outermost pixels are left out, because the rounded page size can affect how the
        // image's edge falls on the pixel grid.
        for (int y = 1; y < 59; y++)
            for (int x = 1; x < 79; x++)
                for (int k = 0; k < comps; k++) {
                    // Plain char may be signed; without the cast a sample above 127 would turn
                    // negative.
                    int got = (unsigned char)px[size_t((y * w + x) * comps + k)];
                    // Printer samples count ink and the rendering counts light, hence the
                    // inversion: pixel 1,1 of component 0 has pattern value 8 and is expected as
                    // 247.
                    int expect = 255 - pattern(0, y, x, k);
                    worst = std::max(worst, std::abs(got - expect));
                }
        // A single check on the largest difference, which avoids thousands of failure lines; one
        // level is allowed for rounding.
        EXPECT_LE(worst, 1);
    }
}

TEST_F(postscript_test, HostileTitleChangesNothingAndPagesSelect)
{
    // Unescaped, the first parenthesis would close the title string, and the line end would put a
    // false end-of-file comment on a line of its own. The expected title has backslashes before
    // the parentheses and \012 for the line ends.
    support::safe_strncpy(doc.job_name, ") showpage (\n%%EOF\n", sizeof(doc.job_name));
    ASSERT_EQ(ps_job(3, pattern), 0);
    std::string d = document();
    EXPECT_TRUE(has(d, "%%Title: (\\) showpage \\(\\012%%EOF\\012)\n"));
    // psselect keeps page 2 alone.
    std::string in = env_->path("three.ps"), sel = env_->path("two.ps");
    ASSERT_TRUE(write_file(in, d));
    std::string log;
    int status = run_program({"psselect", "-p2", in, sel}, &log);
    // A negative status means the program could not be run, which skips the rest; a status above 0
    // is a real failure.
    if (status < 0)
        GTEST_SKIP() << "psselect (psutils) is not installed";
    ASSERT_EQ(status, 0) << log;
    std::string two = read_file(sel);
    EXPECT_TRUE(has(two, "%%Pages: 1"));
    std::string direct = render(d, "ppmraw", "2");
    std::string cut = render(two, "ppmraw");
    // Two failed renderings would both be empty and compare equal, so one of them must be shown to
    // hold an image first.
    ASSERT_FALSE(direct.empty());
    // Compared as a truth value, so that a mismatch does not print two binary images.
    EXPECT_TRUE(direct == cut);
}

TEST_F(postscript_test, NumbersIgnoreTheLocale)
{
    // This locale writes a decimal comma, which PostScript would not read as part of a number.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale (locales-all)";
    // 125 thousandths of an inch are 9.00 points, giving the translation a fraction that the
    // locale could spoil.
    page.min_margin_left = 125;
    int r = ps_job(1, pattern);
    // Set back before the assertion on r: a failed ASSERT leaves the test at once and would hand
    // the German locale on to later tests.
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(r, 0);
    std::string d = document();
    EXPECT_TRUE(has(d, "9.00 43.20 translate\n"));
    EXPECT_FALSE(has(d, ",00"));
    std::string log;
    std::string in = env_->path("de.ps");
    ASSERT_TRUE(write_file(in, d));
    // The nullpage device draws nothing, so this only asks whether Ghostscript can interpret the
    // document without an error.
    EXPECT_EQ(run_program({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage", in},
                          &log),
              0)
        << log;
}

} // namespace
} // namespace qf_test
