// Tests of the job-time completion: document and control records, and page records of the
// bundled printers (sizes, feeds, trays, papers and profiles, modes, settings) with the edge
// cases of user page sizes, the mode choice and the choice by resolution.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "driverdata/job_fixture.h"

namespace {

using qf_test::job_description;
using qf_test::job_test;
using qf_test::page_request;

// epson and hp are opened as they come and no test here rewrites them, while gen names a
// description that the tests write themselves, so it has to be written before it is opened. The
// same name stands as plain text in the profile list and in the last test, so a rename must reach
// those places too.
const char epson[] = "Epson_PhotoStudio_6C";
const char hp[] = "HP_InkDesk_D500";
const char gen[] = "Gen_Printer";

// A plain substring search, so other messages may stand before or after the wanted one. The log
// keeps growing until clear_log, so a hit can stem from an earlier call in the same test wherever
// the log was not cleared in between.
bool has(const std::string &log, const std::string &text)
{
    return log.find(text) != std::string::npos;
}

// The table loop checks the duplex name and parameter for each printer. After it come the driver
// facts of two bundled printers, the fallbacks when duplex sections are absent, and last the two
// descriptions that must be refused. The record doc is shared by all these steps.
TEST_F(job_test, DocinfoTakesDriverFactsAndTheDuplexSection)
{
    // manual is put into doc_flags and steers the name: 1 swaps nothing and 2 turns the sheet for
    // a long-edge job, while a short-edge job with 1 is already landscape. missing_logged marks
    // the rows where the log must hold the missing section although the call still returns 0.
    struct duplex_case {
        const char *printer;
        int32_t duplex, manual;
        const char *name;
        int32_t param0;
        bool missing_logged;
    } cases[] = {
        {hp, 0, 0, "Off", 0, false},
        {hp, 1, 0, "Long-edge binding", 1, false},
        {hp, 2, 0, "Short-edge binding", 2, false},
        {hp, 1, 1, "Portrait (manual)", 0, false},   // manual: section duplex0
        {hp, 1, 2, "Landscape (manual)", 0, false},
        {hp, 2, 1, "Landscape (manual)", 0, false},
        {epson, 0, 0, "Off", 0, false},              // no duplex unit: one-sided
        {epson, 1, 0, "Portrait (manual)", 0, false},
        {epson, 2, 0, "Landscape (manual)", 0, false},
        {gen, 0, 0, "Portrait (manual)", 0, true},   // no duplex section at all
        {gen, 2, 0, "Landscape (manual)", 0, true},
    };
    // Written once before the loop, because the gen rows at the end of the table open this
    // description. It has no duplex section, which is what makes those two rows log the missing
    // one.
    write_description(gen, job_description("Canon"));
    for (const duplex_case &c : cases) {
        SCOPED_TRACE(std::string(c.printer) + " " + std::to_string(c.duplex) + "/" +
                     std::to_string(c.manual));
        env_->clear_log();
        // Clears what the previous row left behind, so a name or parameter that the completion
        // failed to write shows up as empty or 0 and not as the last row's value.
        std::memset(&doc, 0, sizeof(doc));
        doc.duplex = c.duplex;
        doc.doc_flags = c.manual;
        ASSERT_EQ(reader->open_description_file(c.printer, 0), 0);
        ASSERT_EQ(reader->complete_docinfo(&doc), 0) << env_->log();
        EXPECT_STREQ(doc.duplex_name, c.name);
        EXPECT_EQ(doc.duplex_param[0], c.param0);
        // The number in the message is the duplex value the job asked for. The row gen 2/0 must
        // therefore log 'duplex2', and the rows with false prove that this text is absent, as for
        // epson 1/0, which ends one-sided without the message.
        EXPECT_EQ(has(env_->log(), "qffile_class::complete_docinfo: section 'duplex" +
                                       std::to_string(c.duplex) + "' not found"),
                  c.missing_logged);
        // The reader keeps its own copy of the completed record. The comparison covers the whole
        // struct byte by byte, padding included, so the copy has to be taken after the last field
        // is filled.
        EXPECT_EQ(std::memcmp(reader->get_docinfo(), &doc, sizeof(doc)), 0);
        reader->close_description_file();
    }
    // doc is not cleared here and still carries the last row, duplex 2 with no manual flag. The
    // checks that follow look only at fields that come from the description of the printer just
    // opened.
    ASSERT_EQ(reader->open_description_file(hp, 0), 0);
    ASSERT_EQ(reader->complete_docinfo(&doc), 0);
    EXPECT_STREQ(doc.module, "HP");
    EXPECT_STREQ(doc.id, "D500");
    EXPECT_EQ(doc.number, 40);
    // Its stream has no copy command: the page loop prints the copies.
    EXPECT_EQ(doc.printer_copies, 0);
    EXPECT_EQ(doc.driver_param[1], 50);
    reader->close_description_file();
    ASSERT_EQ(reader->open_description_file("Quill_ColorLaser_CL600", 0), 0);
    ASSERT_EQ(reader->complete_docinfo(&doc), 0);
    EXPECT_EQ(doc.printer_copies, 1);
    reader->close_description_file();

    // Without any duplex section the Param of another section is not taken; with only
    // duplex0 a long-edge job falls back to it and still succeeds.
    write_description(gen, job_description("Canon", "[Duplex0]\nName=Simplex\nParam=5\n"));
    ASSERT_EQ(reader->open_description_file(gen, 0), 0);
    // Name and parameter come from different places in this case: the long-edge job is named after
    // the manual duplex it turns into, not "Simplex" as the section says, while the 5 is read from
    // that same Duplex0 section.
    std::memset(&doc, 0, sizeof(doc));
    doc.duplex = 1;
    ASSERT_EQ(reader->complete_docinfo(&doc), 0);
    EXPECT_STREQ(doc.duplex_name, "Portrait (manual)");
    EXPECT_EQ(doc.duplex_param[0], 5);
    reader->close_description_file();
    // The 9s in the printer section are a decoy for the duplex parameter. doc still holds the 5 of
    // the call before, so the expected 0 proves both that the decoy is not read and that the old
    // value is cleared. The Driver section has only Module, Id and Param, and the number and the
    // copies come out as 0.
    write_description(gen, "[quillforge_printer_description]\nModel=G\nParam=9,9,9,9\n"
                           "[Driver]\nModule=HP\nId=G\nParam=1\n");
    ASSERT_EQ(reader->open_description_file(gen, 0), 0);
    ASSERT_EQ(reader->complete_docinfo(&doc), 0);
    EXPECT_EQ(doc.duplex_param[0], 0);
    EXPECT_EQ(doc.number, 0);
    EXPECT_EQ(doc.printer_copies, 0);
    reader->close_description_file();

    // Missing Driver section or Param item.
    write_description(gen, "[quillforge_printer_description]\nModel=G\n[Driver]\nModule=HP\n"
                           "Id=G\n");
    ASSERT_EQ(reader->open_description_file(gen, 0), 0);
    // Emptied first, because the message looked for must come from this refusal. Both refusals
    // return 1 and differ only in their text, which names the item in one case and the section in
    // the other.
    env_->clear_log();
    EXPECT_EQ(reader->complete_docinfo(&doc), 1);
    EXPECT_TRUE(has(env_->log(), "qffile_class::complete_docinfo: item 'param' not found"));
    reader->close_description_file();
    write_description(gen, "[quillforge_printer_description]\nModel=G\n");
    ASSERT_EQ(reader->open_description_file(gen, 0), 0);
    EXPECT_EQ(reader->complete_docinfo(&doc), 1);
    EXPECT_TRUE(has(env_->log(), "qffile_class::complete_docinfo: section 'driver' not found"));
}

// The type of a control section is a word that the reader turns into a number. Two sections of the
// bundled printers, a word it does not know, a section without a type and a section that does not
// exist are tried, each with a freshly opened description.
TEST_F(job_test, ControlinfoLooksTheTypeUp)
{
    // Builds "Param=1,2,...,33", one value more than the 32 that are looked for later. As each
    // value equals its position, index 31 must hold 32. The text already ends in a line break and
    // closes the Control2 section.
    std::string params = "Param=";
    for (int i = 1; i <= 33; i++)
        params += std::to_string(i) + (i < 33 ? "," : "\n");
    write_description(gen, job_description("Canon", "[Control0]\nType=Purge\nName=P\n"
                                                     "[Control1]\nName=No type\n"
                                                     "[Control2]\nType=checK\n" +
                                                         params));
    // For a refused row type and param0 are fillers that no check reads, and for a row that
    // succeeds message is a null pointer, which is not touched either. The type "checK" of the gen
    // description must be found as 10, so the letter case of the word does not count.
    struct control_case {
        const char *printer;
        int32_t control;
        int result;
        int32_t type, param0;
        const char *message;
    } cases[] = {
        {epson, 0, 0, 2, 1, nullptr},
        {epson, 2, 0, 6, 3, nullptr},
        {hp, 2, 0, 1, 3, nullptr},
        {hp, 9, 1, -1, 0, "qffile_class::complete_controlinfo: section 'control' not found"},
        {gen, 0, 1, -1, 0, "qffile_class::complete_controlinfo: param 'control/type' not legal"},
        {gen, 1, 1, -1, 0, "qffile_class::complete_controlinfo: item 'Type' not found"},
        {gen, 2, 0, 10, 1, nullptr},
    };
    for (const control_case &c : cases) {
        SCOPED_TRACE(std::string(c.printer) + " " + std::to_string(c.control));
        env_->clear_log();
        ASSERT_EQ(reader->open_description_file(c.printer, 0), 0);
        controlinfo control;
        // Sets each byte to 0xFF, so a 32-bit field starts as -1. A 0 found in the last parameter
        // of a short list was then written by the completion and is not left over. The control
        // number is the only input and is set after the fill.
        std::memset(&control, 0xFF, sizeof(control));
        control.control = c.control;
        EXPECT_EQ(reader->complete_controlinfo(&control), c.result);
        if (c.result == 0) {
            EXPECT_EQ(control.type, c.type);
            EXPECT_EQ(control.param[0], c.param0);
            // This compares pointers, not text. It works because the table holds the address of
            // the array gen itself; a row with the name written out as a literal would not be
            // recognised.
            EXPECT_EQ(control.param[31], c.printer == gen ? 32 : 0);  // 33rd value dropped
        } else {
            EXPECT_TRUE(has(env_->log(), c.message)) << env_->log();
        }
        reader->close_description_file();
    }
}

// One job on a bundled printer and what its page record must hold afterwards.
struct job_case {
    const char *what;
    const char *printer;
    // The numbers stand in the order size, feed, tray, cartridge, paper, quality and colour mode.
    // {3, 1, 0, 1, 1, 2, 1} is thus size 3 from feed 1 with cartridge 1 on paper 1 at quality 2 in
    // colour mode 1. Trailing values may be left out.
    page_request request;
    // A resolution_x of 0 leaves the quality of the request in force. Any other value makes the
    // page look for its quality by resolution, and resolution_y is used only then.
    int32_t borderless_in, resolution_x, resolution_y;
    // Expected.
    const char *size_name;
    // Lengths are in thousandths of an inch: A4 is 8268 x 11693, that is 8.268 x 11.693 inches or
    // 210 x 297 mm.
    int32_t width, height, margin_left, margin_bottom, min_margin_bottom, offset_left,
        offset_top;
    const char *feed_name;
    // paper_id is the paper of the job, which a feed may replace: the CD tray turns 0 into 4.
    // paper_number is the paper section really used, so a profile keeps its own id, such as 1000,
    // beside the number 1 of the paper it builds on.
    int32_t cartridge, paper_id, paper_number;
    // match and match_name are equal for a plain paper. With a profile match stays that of the
    // underlying paper and match_name is the profile's own, as in "glossy" and "studio_satin_300".
    const char *paper_name, *match, *match_name;
    int32_t quality;
    const char *mode_name, *curves;
    // exact is 0 when the wanted quality had no mode and a near one was taken. The HP black
    // cartridge row asks for 2 and prints in "Normal", yet its quality_id stays 2.
    int32_t app_x, app_y, printer_x, exact;
};

TEST_F(job_test, PagesOfTheBundledPrintersAreCompleted)
{
    // Two rows are easy to misread. The borderless A4 is 240 wider and 300 higher than the plain
    // one, of which 120 lie on the left and 100 at the top, as the offsets say. The row with
    // profile 1000 asks for quality 0 and must get 3, because that profile brings its own quality,
    // while profile 1001 on the HP leaves the job's.
    const job_case cases[] = {
        // A paper with modes of its own prints each quality in its own mode.
        {"Epson A4 glossy draft", epson, {1, 0, 0, 0, 1, 0}, 0, 0, 0,
         "A4", 8268, 11693, 120, 560, 120, 0, 0, "Sheet Feeder", 0, 1, 1,
         "Premium Glossy Photo Paper", "glossy", "glossy", 0, "Draft", "pk_360",
         360, 360, 360, 1},
        {"Epson A4 glossy fine", epson, {1, 0, 0, 0, 1, 2}, 0, 0, 0,
         "A4", 8268, 11693, 120, 560, 120, 0, 0, "Sheet Feeder", 0, 1, 1,
         "Premium Glossy Photo Paper", "glossy", "glossy", 2, "Fine", "pk_1440",
         1440, 720, 1440, 1},
        {"Epson A4 glossy photo", epson, {1, 0, 0, 0, 1, 3}, 0, 0, 0,
         "A4", 8268, 11693, 120, 560, 120, 0, 0, "Sheet Feeder", 0, 1, 1,
         "Premium Glossy Photo Paper", "glossy", "glossy", 3, "Photo", "pk_glossy_2880",
         1440, 1440, 2880, 1},
        {"Epson glossy at 1440 x 720 dpi: the fine mode", epson, {1, 0, 0, 0, 1, 0}, 0,
         1440, 720, "A4", 8268, 11693, 120, 560, 120, 0, 0, "Sheet Feeder", 0, 1, 1,
         "Premium Glossy Photo Paper", "glossy", "glossy", 2, "Fine", "pk_1440",
         1440, 720, 1440, 1},
        {"Epson glossy at 1440 x 1440 dpi: the photo mode", epson, {1, 0, 0, 0, 1, 0}, 0,
         1440, 1440, "A4", 8268, 11693, 120, 560, 120, 0, 0, "Sheet Feeder", 0, 1, 1,
         "Premium Glossy Photo Paper", "glossy", "glossy", 3, "Photo", "pk_glossy_2880",
         1440, 1440, 2880, 1},
        {"Epson borderless A4 normal", epson, {4, 0, 0, 0, 1, 1}, 0, 0, 0,
         "A4 (borderless)", 8508, 11993, 0, 0, 0, 120, 100, "Sheet Feeder", 0, 1, 1,
         "Premium Glossy Photo Paper", "glossy", "glossy", 1, "Normal borderless", "pk_720",
         720, 720, 720, 1},
        {"Epson profile on glossy", epson, {1, 1, 0, 0, 1000, 0}, 0, 0, 0,
         "A4", 8268, 11693, 120, 560, 120, 0, 0, "Roll Paper", 0, 1000, 1,
         "Studio Satin 300", "glossy", "studio_satin_300", 3, "Photo", "pk_glossy_2880",
         1440, 1440, 2880, 1},
        {"Epson CD on the CD tray", epson, {7, 3, 0, 0, 0, 1}, 0, 0, 0,
         "CD/DVD", 5512, 5512, 394, 394, 394, 0, 0, "CD/DVD Tray", 0, 4, 4,
         "CD/DVD printable", "cd", "cd", 1, "Normal", "pk_720", 720, 720, 720, 1},
        {"Epson matte black fine", epson, {2, 0, 0, 1, 2, 2}, 0, 0, 0,
         "Letter", 8500, 11000, 120, 560, 560, 0, 0, "Sheet Feeder", 1, 2, 2,
         "Matte Paper Heavyweight", "matte", "matte", 2, "Fine", "mk_1440",
         1440, 720, 1440, 1},
        {"Epson wants 1000 dpi: the nearest below", epson, {1, 0, 0, 0, 0, 0}, 0, 1000, 1000,
         "A4", 8268, 11693, 120, 560, 120, 0, 0, "Sheet Feeder", 0, 0, 0, "Plain Paper",
         "plain", "plain", 2, "Fine", "pk_1440", 1440, 720, 1440, 1},
        {"Epson wants 600 dpi: the first above", epson, {1, 0, 0, 0, 0, 0}, 0, 600, 600,
         "A4", 8268, 11693, 120, 560, 120, 0, 0, "Sheet Feeder", 0, 0, 0, "Plain Paper",
         "plain", "plain", 1, "Normal", "pk_720", 720, 720, 720, 1},
        {"Epson user size", epson, {1000, 0, 0, 0, 0, 1}, 0, 0, 0,
         "Panorama 8x24", 8000, 24000, 120, 120, 120, 0, 0, "Sheet Feeder", 0, 0, 0,
         "Plain Paper", "plain", "plain", 1, "Normal", "pk_720", 720, 720, 720, 1},
        {"HP A4 plain normal from tray 2", hp, {1, 2, 0, 0, 0, 1}, 0, 0, 0,
         "A4", 8268, 11693, 125, 500, 500, 0, 0, "Tray 2", 0, 0, 0, "Plain Paper", "plain",
         "plain", 1, "Normal", "cmyk_600", 600, 600, 600, 1},
        {"HP photo best", hp, {2, 0, 0, 0, 2, 2}, 0, 0, 0,
         "US-Letter (8.5x11)", 8500, 11000, 125, 500, 500, 0, 0, "Automatic", 0, 2, 2,
         "HP Advanced Photo Paper", "photo", "photo", 2, "Best", "cmyk_photo_1200",
         600, 600, 1200, 1},
        {"HP black cartridge, quality 2 takes the nearest", hp, {3, 1, 0, 1, 1, 2, 1}, 0, 0, 0,
         "US-Legal", 8500, 14000, 125, 500, 500, 0, 0, "Tray 1", 1, 1, 1,
         "HP Matte Brochure Paper", "matte", "matte", 2, "Normal", "cmyk_600",
         600, 600, 600, 0},
        {"HP office profile keeps the job's quality", hp, {1, 0, 0, 0, 1001, 0}, 0, 0, 0,
         "A4", 8268, 11693, 125, 500, 500, 0, 0, "Automatic", 0, 1001, 0, "Office Recycled",
         "plain", "office_recycled", 0, "Draft", "cmyk_300", 300, 300, 300, 1},
        {"HP user postcard on the range size", hp, {1001, 0, 0, 0, 0, 1}, 0, 0, 0,
         "Postcard", 4134, 5827, 125, 500, 500, 0, 0, "Automatic", 0, 0, 0, "Plain Paper",
         "plain", "plain", 1, "Normal", "cmyk_600", 600, 600, 600, 1},
    };
    for (const job_case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(open_job(c.printer), 0) << env_->log();
        auto p = page(c.request);
        p->borderless = c.borderless_in;
        // The quality in the request no longer counts once quality_by_resolution is set: the row
        // for 1440 x 720 asks for quality 0 and must end at 2 with the "Fine" mode.
        if (c.resolution_x) {
            p->quality_by_resolution = 1;
            p->app_dpi_x = c.resolution_x;
            p->app_dpi_y = c.resolution_y;
        }
        // A failed completion ends the test here, since the checks below would only compare a
        // record that was never finished. The log is printed with it and names the section or item
        // at fault.
        ASSERT_EQ(reader->complete_pageinfo(p.get()), 0) << env_->log();
        EXPECT_STREQ(p->size_name, c.size_name);
        EXPECT_EQ(p->width, c.width);
        EXPECT_EQ(p->height, c.height);
        EXPECT_EQ(p->margin_left, c.margin_left);
        EXPECT_EQ(p->margin_bottom, c.margin_bottom);
        EXPECT_EQ(p->min_margin_bottom, c.min_margin_bottom);
        EXPECT_EQ(p->offset_left, c.offset_left);
        EXPECT_EQ(p->offset_top, c.offset_top);
        EXPECT_STREQ(p->feed_name, c.feed_name);
        EXPECT_EQ(p->cartridge_id, c.cartridge);
        EXPECT_EQ(p->paper_id, c.paper_id);
        EXPECT_EQ(p->paper_number, c.paper_number);
        EXPECT_STREQ(p->paper_name, c.paper_name);
        EXPECT_STREQ(p->match, c.match);
        EXPECT_STREQ(p->match_name, c.match_name);
        EXPECT_EQ(p->quality_id, c.quality);
        EXPECT_STREQ(p->mode_name, c.mode_name);
        EXPECT_STREQ(p->curves, c.curves);
        EXPECT_EQ(p->app_dpi_x, c.app_x);
        EXPECT_EQ(p->app_dpi_y, c.app_y);
        EXPECT_EQ(p->printer_dpi_x, c.printer_x);
        // The table has no columns for the dither and colour resolutions. They are checked against
        // the printer resolution of the same record, which they must equal for each mode used in
        // these rows.
        EXPECT_EQ(p->dither_dpi_x, p->printer_dpi_x);
        EXPECT_EQ(p->color_dpi_y, p->printer_dpi_y);
        EXPECT_EQ(p->exact_mode_match, c.exact);
        EXPECT_EQ(std::memcmp(reader->get_pageinfo(), p.get(), sizeof(pageinfo)), 0);
        reader->close_description_file();
    }
}

// Checks the fields that the table test leaves out, on one glossy photo page, then the size range
// and the CD mask on two further pages. The description stays open throughout, so one opened
// printer must be able to complete several pages in a row.
TEST_F(job_test, EpsonPageCarriesEveryDescriptionField)
{
    ASSERT_EQ(open_job(epson), 0);
    auto p = page({1, 0, 0, 0, 1, 3});
    // Index 0 stands for setting A and index 1 for setting B. The choices 1 and 2 differ from each
    // other and from 0, so a mix-up of the two settings or an ignored choice would show in the
    // names below.
    p->setting_choice[0] = 1;
    p->setting_choice[1] = 2;
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0) << env_->log();
    EXPECT_STREQ(p->size_id, "A4");
    EXPECT_EQ(p->margin_bottom2, 560);
    EXPECT_EQ(p->min_margin_top, 120);
    EXPECT_EQ(p->min_width, 0);  // MinSize belongs to size 0 only
    // Scales count in ten-thousandths, so 10000 prints at full size.
    EXPECT_EQ(p->scale_x, 10000);
    EXPECT_STREQ(p->feed_id, "Auto");
    EXPECT_STREQ(p->tray_name, "Front output tray");
    EXPECT_STREQ(p->cartridge_name, "Photo Black");
    EXPECT_EQ(p->cartridge_color, 1);
    EXPECT_STREQ(p->match_table, "PS6C_PK");
    EXPECT_EQ(p->cartridge_param[0], 180);
    EXPECT_EQ(p->overlay, 0);
    EXPECT_STREQ(p->media_id, "PhotoGlossy");
    EXPECT_EQ(p->paper_param[0], 11);
    EXPECT_EQ(p->gamma, 100);
    EXPECT_EQ(p->saturation, 105);
    EXPECT_EQ(p->screen_gamma, 100);
    EXPECT_STREQ(p->mode_description, "Photo quality on glossy paper");
    EXPECT_STREQ(p->weave, "");  // the photo mode has no Weave
    EXPECT_EQ(p->mode_param[0], 3);
    EXPECT_EQ(p->rgb_profile_gamma, 0);
    EXPECT_EQ(p->profile_icc_mode, 2);
    // The made-up print direction, then the description's own setting B.
    EXPECT_STREQ(p->setting_name[0], "Print Direction");
    EXPECT_STREQ(p->choice_name[0], "Unidirectional");
    EXPECT_EQ(p->setting_value[0][0], 1);
    EXPECT_EQ(p->setting_value[0][1], 1);
    EXPECT_STREQ(p->setting_name[1], "Ink drying time");
    EXPECT_STREQ(p->choice_name[1], "Longest");
    EXPECT_EQ(p->setting_value[1][0], 2);
    EXPECT_STREQ(p->setting_name[2], "");

    // The size range of the printer: MinSize; a CD size keeps its mask, second value first.
    p = page({0, 0, 0, 0, 1, 1});
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0);
    EXPECT_EQ(p->min_width, 3500);
    EXPECT_EQ(p->min_height, 5000);
    p = page({7, 3, 0, 0, 0, 1});
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0);
    EXPECT_EQ(p->cd_mask[0], 4724);
    EXPECT_EQ(p->cd_mask[1], 1614);
    // Only the CD page can have logged this, as it is the one that asks for paper 0 on feed 3. The
    // overprint message after it may stem from any page so far, because the log was not cleared.
    EXPECT_TRUE(has(env_->log(), "qffile::complete_pageinfo: overriding paper_id 0 with 4"));
    EXPECT_TRUE(has(env_->log(), "qffile_class::complete_pageinfo: reading overprint from "
                                 "driver file"));
}

TEST_F(job_test, ProfilesOverrideCartridgeAndQuality)
{
    // A calibrated profile for cartridge 1 at quality 0, and an uncalibrated one whose
    // state bit 1 is set (its quality is taken only when the job asks for it).
    write_list("profiles.lst",
               "[Quillforge_Profile_List]\n"
               "[Profile1000]\nName=Cal\nPrinter=Gen_Printer\nPaperclass=plain\nFile=cal\n"
               "Cartridge=1\nQuality=0\nProfilestate=1\n"
               "[Profile1001]\nName=Uncal\nPrinter=Gen_Printer\nPaperclass=plain\nFile=uncal\n"
               "Quality=0\nProfilestate=2\n");
    // The two modes are traps for each other. Profile 1000 must move both cartridge and quality to
    // reach "Black draft"; if only the quality of the job survived, "Best" would be taken, as it
    // accepts any cartridge. The list file is written before the printer is opened.
    ASSERT_EQ(open_generated("Channels=K\n", "Channels=K\n",
                             "[Cartridge1]\nName=Black\nMatchtable=GEN\nColor=0\nParam=1\n"
                             "[Mode1_X_0]\nQuality=0\nName=Black draft\nDescription=D\n"
                             "ApplicationDPI=150,150\nPrinterDPI=300,300\nCurves=c300\n"
                             "Param=0\n"
                             "[ModeX_X_3]\nQuality=3\nName=Best\nDescription=B\n"
                             "ApplicationDPI=600,600\nPrinterDPI=600,600\nCurves=c300\n"
                             "Param=0\n"),
              0);
    // Traced through the rows: profile 1000 turns cartridge 0 and quality 3 into 1 and 0. Profile
    // 1001 leaves the 3 alone until use_profile_quality is set, and then quality 0 with cartridge
    // 0 leads to the "Normal" mode that the generated description has from the start.
    struct profile_case {
        int32_t paper, quality, use_profile_quality;
        int32_t cartridge, quality_out;
        const char *mode;
    } cases[] = {
        {1000, 3, 0, 1, 0, "Black draft"},
        {1001, 3, 0, 0, 3, "Best"},
        {1001, 3, 1, 0, 0, "Normal"},
    };
    for (const profile_case &c : cases) {
        SCOPED_TRACE(c.paper);
        auto p = page({1, 0, 0, 0, c.paper, c.quality});
        p->use_profile_quality = c.use_profile_quality;
        // Set together with use_profile_quality on purpose: the quality of the profile has to win
        // over the search by resolution, and the completion must reset this flag to 0 to show that
        // no search took place.
        p->quality_by_resolution = c.use_profile_quality;
        ASSERT_EQ(reader->complete_pageinfo(p.get()), 0) << env_->log();
        EXPECT_EQ(p->cartridge_id, c.cartridge);
        EXPECT_EQ(p->quality_id, c.quality_out);
        EXPECT_STREQ(p->mode_name, c.mode);
        EXPECT_EQ(p->paper_number, 0);
        if (c.use_profile_quality) {
            EXPECT_EQ(p->quality_by_resolution, 0);
        }
    }
    EXPECT_TRUE(has(env_->log(), "qffile::complete_pageinfo: overriding cartridge_id 0 with 1"));
    EXPECT_TRUE(has(env_->log(), "qffile::complete_pageinfo: overriding quality_id 3 with 0"));
}

TEST_F(job_test, BorderlessPaperIsSubstituted)
{
    // Paper 1 names paper 2 as its borderless substitute, and each value of paper 2 differs from
    // paper 1 so that its origin can be told. MixBlack stands in both the size and the paper and
    // must land in two separate fields.
    ASSERT_EQ(open_generated("Channels=K\n", "Channels=K\n",
                             "[Paper1]\nName=Photo\nMatch=photo\nParam=1\nGamma=90\n"
                             "Saturation=100\nBorderlessSubstitutePaper=2\n"
                             "[Paper2]\nName=Photo BL\nMatch=photobl\nParam=2\nGamma=95\n"
                             "Saturation=100\nMirrorprint=1\nScreengamma=120\n"
                             "GreyPhotoInPrinter=1\nMixBlack=1\n"
                             "[Size2]\nName=A4 BL\nSize=8468,11993\nMargins=0,0,0,0\n"
                             "Borderless=1\nMixBlack=1\nParam=0\n"),
              0);
    // The request does not ask for borderless itself. The flag comes from the Borderless item of
    // size 2, and only then is the paper replaced. paper_id keeps the 1 of the job while
    // paper_number becomes 2.
    auto p = page({2, 0, 0, 0, 1, 0});
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0) << env_->log();
    EXPECT_EQ(p->borderless, 1);
    EXPECT_EQ(p->size_mix_black, 1);
    EXPECT_EQ(p->paper_id, 1);
    EXPECT_EQ(p->paper_number, 2);
    EXPECT_STREQ(p->paper_name, "Photo BL");
    EXPECT_STREQ(p->match, "photobl");
    EXPECT_EQ(p->gamma, 95);
    EXPECT_EQ(p->paper_mirror, 1);
    EXPECT_EQ(p->screen_gamma, 120);
    EXPECT_EQ(p->grey_photo_in_printer, 1);
    EXPECT_EQ(p->paper_mix_black, 1);
    // Zero margins: the family's overprint as offsets (a Canon: 78 and 78).
    EXPECT_EQ(p->offset_left, 78);
    EXPECT_EQ(p->offset_top, 78);
    EXPECT_TRUE(has(env_->log(), "qffile::complete_pageinfo: using substitute borderless paper 2"));
    // Not borderless: the paper itself, with the defaults of its optional items.
    p = page({1, 0, 0, 0, 1, 0});
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0);
    EXPECT_EQ(p->paper_number, 1);
    EXPECT_EQ(p->paper_mix_black, 0);
    EXPECT_EQ(p->screen_gamma, 100);
    EXPECT_EQ(p->paper_mirror, 0);
}

// A user size names a base in BaseID and is laid over it. The list covers a borderless size, a
// disc, a size based on itself, one with no base, one narrower than its base's minimum margins and
// one based on another user size.
TEST_F(job_test, UserPageSizesBuildOnTheirBase)
{
    // An Epson without its own overprint: the family values 100, 100, 100, 200.
    write_list("pagesizes.lst",
               "[Quillforge_Pagesize_list]\n"
               "[Size1000]\nName=BL\nSize=8000,10000\nMargins=0,0,0,0\nBaseID=1\nType=1\n"
               "Scale=9000,10000\nOffset=5,6\n"
               "[Size1001]\nName=Disc\nSize=4724,4724\nMargins=100,100,100,100\nBaseID=2\n"
               "Type=2\nCDMask=1614,4724\n"
               "[Size1002]\nName=Loop\nSize=1,1\nMargins=0,0,0,0\nBaseID=1002\n"
               "[Size1003]\nName=No base\nSize=1,1\nMargins=0,0,0,0\n"
               "[Size1004]\nName=Narrow\nSize=3000,4000\nMargins=10,10,10,10\nBaseID=3\n"
               "[Size1005]\nName=Chained\nSize=3000,4000\nMargins=10,10,10,10\nBaseID=1004\n"
               "CDMask=1,2\n");
    // The last argument makes this an Epson, which decides the family values used below. Margins
    // and Minmargins are given as left, right, top, bottom, an order that all sums in this test
    // rely on.
    ASSERT_EQ(open_generated("Channels=K\n", "Channels=K\n",
                             "[Size2]\nName=Tray\nSize=8500,11000\nMargins=300,200,400,500\n"
                             "Param=0\n"
                             "[Size3]\nName=Wide\nSize=8000,9000\nMargins=100,100,100,100\n"
                             "Minmargins=50,80,60,70\nParam=0\n",
                             "Epson"),
              0);
    auto p = page({1000});
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0) << env_->log();
    EXPECT_STREQ(p->size_name, "BL");
    EXPECT_EQ(p->borderless, 1);
    // The borderless page grows by the overprint on both sides: 8000 + 100 + 100 = 8200 and 10000
    // + 100 + 200 = 10300. The scale offset below still works with the 8000 of the list: 9000
    // takes off 800, and half of that, 400, goes to the left to keep the print centred.
    EXPECT_EQ(p->width, 8200);
    EXPECT_EQ(p->height, 10300);
    // 5 + (10000 - 9000) * 8000 / 20000 + 100, and 6 + 0 + 100.
    EXPECT_EQ(p->offset_left, 505);
    EXPECT_EQ(p->offset_top, 106);
    EXPECT_EQ(p->margin_left + p->margin_right + p->margin_top + p->margin_bottom, 0);
    EXPECT_EQ(p->min_margin_left, 0);
    EXPECT_EQ(p->scale_x, 9000);

    // The disc on its tray: base 8500 x 11000 with margins 300, 200, 400, 500 gives the
    // centre (8500 + 300 - 200 + 1) / 2 = 4300 and (11000 + 400 - 500 + 1) / 2 = 5450.
    p = page({1001});
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0) << env_->log();
    EXPECT_EQ(p->width, 8500);
    EXPECT_EQ(p->height, 11000);
    // 2362 is the radius, half of 4724. The disc's middle is put on the centre of the tray, and
    // the max term is 0 here because 300 + 2362 is less than 4300, which leaves 1938.
    EXPECT_EQ(p->margin_left, 4300 - 2362);  // max(300 + 2362 - 4300, 0) + 4300 - 2362
    EXPECT_EQ(p->margin_top, 5450 - 2362);
    // The right and bottom margins are what remains of the base: 1938 + 4724 + 1838 = 8500 across
    // and 3088 + 4724 + 3188 = 11000 down.
    EXPECT_EQ(p->margin_right, 8500 - 1938 - 4724);
    EXPECT_EQ(p->margin_bottom, 11000 - 3088 - 4724);
    EXPECT_EQ(p->offset_left, 4724 - (4724 - 200));
    EXPECT_EQ(p->offset_top, p->offset_left);
    // The list gives the mask as 1614,4724 and the record holds it the other way round, with the
    // second value first.
    EXPECT_EQ(p->cd_mask[0], 4724);
    // This is the right margin of the tray. The tray has no Minmargins of its own, and the 100 of
    // the disc must not take its place.
    EXPECT_EQ(p->min_margin_right, 200);

    // Minimum margins from the base; the right one never exceeds the left one; margins are
    // raised to them.
    p = page({1004});
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0);
    EXPECT_EQ(p->min_margin_left, 50);
    // The base asks for 80 on the right but only 50 on the left, so the right minimum is cut to
    // 50. The page's own margins of 10 then rise to 50, 50, 60 and 70.
    EXPECT_EQ(p->min_margin_right, 50);
    EXPECT_EQ(p->margin_left, 50);
    EXPECT_EQ(p->margin_right, 50);
    EXPECT_EQ(p->margin_top, 60);
    EXPECT_EQ(p->margin_bottom, 70);
    EXPECT_EQ(p->cd_mask[0] + p->cd_mask[1], 0);
    // A user size on a user size: its own values on top of the chain.
    p = page({1005});
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0);
    EXPECT_STREQ(p->size_name, "Chained");
    EXPECT_EQ(p->width, 3000);
    EXPECT_EQ(p->cd_mask[0], 0);  // type 0 clears the mask

    // keep_size: the caller's width and height stay.
    p = page({1});
    p->keep_size = 1;
    p->width = 1234;
    p->height = 5678;
    p->margin_bottom = 77;
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0);
    EXPECT_EQ(p->width, 1234);
    EXPECT_EQ(p->margin_bottom2, 77);

    // The return codes tell the failures apart: a base chain that never ends gives -999, while a
    // user size without a BaseID and a number that is not in the list both give 1.
    env_->clear_log();
    p = page({1002});
    EXPECT_EQ(reader->complete_pageinfo(p.get()), -999);  // refers to itself: stops
    EXPECT_TRUE(has(env_->log(), "custom pagesize base id loops"));
    p = page({1003});
    EXPECT_EQ(reader->complete_pageinfo(p.get()), 1);
    EXPECT_TRUE(has(env_->log(), "qffile_class::complete_pageinfo: custom pagesize base id not "
                                 "found"));
    p = page({1009});
    EXPECT_EQ(reader->complete_pageinfo(p.get()), 1);
    EXPECT_TRUE(has(env_->log(), "qffile_class::complete_pageinfo: section 'size' not found"));

    // Without pagesizes.lst, after the lists were read again: -999 without a message.
    remove_list("pagesizes.lst");
    // Reading the lists again succeeds even though the file is gone. Its absence shows only when a
    // page asks for a user size.
    ASSERT_EQ(reader->reopen_lists(), 0);
    env_->clear_log();
    p = page({1000});
    EXPECT_EQ(reader->complete_pageinfo(p.get()), -999);
    EXPECT_FALSE(has(env_->log(), "ERROR"));
}

// Each row opens a description with its own set of modes and asks for cartridge 1, paper 2 and
// quality 4. In a mode name the three parts are cartridge, paper and quality, and X fits any
// value.
TEST_F(job_test, TheModeThatFitsBestIsTaken)
{
    // Modes for cartridge 1; the page asks for paper 2 at quality 4.
    auto mode = [](const std::string &name, int q, const std::string &more = "") {
        return "[" + name + "]\nQuality=" + std::to_string(q) + "\nName=" + name +
               "\nDescription=D\nApplicationDPI=300,300\nPrinterDPI=300,300\nCurves=c300\n"
               "Param=0\n" + more;
    };
    // Cartridge 1, paper 2 and the borderless size 2 must exist, or the page would fail before it
    // comes to the choice of a mode.
    const std::string base =
        "[Cartridge1]\nName=C1\nMatchtable=GEN\nColor=1\nParam=0\n"
        "[Paper2]\nName=P2\nMatch=plain\nParam=0\nGamma=100\nSaturation=100\n"
        "[Size2]\nName=BL\nSize=8000,11000\nMargins=0,0,0,0\nBorderless=1\nParam=0\n";
    // exact depends on the order of the sections. In the first two rows Mode1_2_5 wins, as the
    // mode for the page's own paper, but exact is 1 only where the any-paper mode of quality 4
    // came before it. On the borderless page the 4 is skipped and the 5 counts as an exact hit,
    // although 3 is just as near and stands first.
    struct mode_case {
        const char *what;
        std::string modes;
        int32_t borderless, color_mode;
        int result;
        const char *taken;
        int32_t exact;
    } cases[] = {
        {"own paper beats any paper", mode("Mode1_2_5", 5) + mode("Mode1_X_4", 4), 0, 2, 0,
         "Mode1_2_5", 0},
        {"the any-paper distance counts", mode("Mode1_X_4", 4) + mode("Mode1_2_5", 5), 0, 2, 0,
         "Mode1_2_5", 1},
        {"ties keep the earlier mode", mode("Mode1_2_3", 3) + mode("Mode1_2_5", 5), 0, 2, 0,
         "Mode1_2_3", 0},
        {"the first exact mode stays", mode("Mode1_2_4", 4) + mode("ModeX_2_4", 4), 0, 2, 0,
         "Mode1_2_4", 1},
        {"a borderless page skips a mode that cannot and prefers the next quality",
         mode("Mode1_2_4", 4, "Borderless=0\n") + mode("Mode1_2_3", 3) + mode("Mode1_2_5", 5),
         1, 2, 0, "Mode1_2_5", 1},
        {"a grey page skips a colour-only mode", mode("Mode1_X_4", 4, "Monochrome=0\n") +
                                                     mode("ModeX_X_2", 2),
         0, 1, 0, "ModeX_X_2", 0},
        {"a borderless mode section counts", mode("ModeBorderless1_2_4", 4), 1, 2, 0,
         "ModeBorderless1_2_4", 1},
        {"no mode fits", mode("Mode0_2_4", 4) + mode("Mode1_3_4", 4), 0, 2, 1, nullptr, 0},
    };
    for (const mode_case &c : cases) {
        SCOPED_TRACE(c.what);
        env_->clear_log();
        ASSERT_EQ(open_generated("Channels=K\n", "Channels=K\n", base + c.modes), 0);
        // A borderless page is asked for through its size, 2 in place of 1. Colour mode 1 is the
        // grey page that must pass over a mode with Monochrome=0; the other rows use 2.
        auto p = page({c.borderless ? 2 : 1, 0, 0, 1, 2, 4, c.color_mode});
        ASSERT_EQ(reader->complete_pageinfo(p.get()), c.result) << env_->log();
        if (c.taken) {
            EXPECT_STREQ(p->mode_name, c.taken);
            EXPECT_EQ(p->exact_mode_match, c.exact);
        } else {
            EXPECT_TRUE(has(env_->log(), "qffile_class::complete_pageinfo: section 'mode' not "
                                         "found"));
        }
        reader->close_description_file();
    }
    // An X right at the copy's limit of twenty characters still fits the name buffer.
    int32_t c = 0, pp = 0, q = 0;
    // scan_mode is called without an opened description. The leading zeros and the X at the end
    // must not change the number that is read.
    EXPECT_EQ(qffile_class::scan_mode("Mode1_2_000000000000003X", &c, &pp, &q), 0);
    EXPECT_EQ(q, 3);
}

TEST_F(job_test, QualityByResolutionWalksTheModes)
{
    // Application and printer resolution get the same pair, so only the quality number and the
    // resolution tell the modes apart.
    auto mode = [](int q, int x, int y) {
        return "[ModeX_X_" + std::to_string(q) + "]\nQuality=" + std::to_string(q) +
               "\nName=Q" + std::to_string(q) + "\nDescription=D\nApplicationDPI=" +
               std::to_string(x) + "," + std::to_string(y) + "\nPrinterDPI=" +
               std::to_string(x) + "," + std::to_string(y) + "\nCurves=c300\nParam=0\n";
    };
    ASSERT_EQ(open_generated("Channels=K\n", "Channels=K\n",
                             mode(1, 360, 360) + mode(2, 720, 720) + mode(3, 720, 720) +
                                 mode(4, 1440, 720)),
              0);
    // Qualities 2 and 3 share 720 x 720, and resolution_variant picks among them: 0 takes the
    // first, 1 the second, and 5, which is past the end, stays with the last. For 600 x 600 the
    // next higher resolution is taken, and for 2000 x 2000 the highest there is.
    struct resolution_case {
        int32_t x, y, variant, quality;
    } cases[] = {
        {720, 720, 0, 2}, {720, 720, 1, 3}, {720, 720, 5, 3}, {600, 600, 0, 2},
        {300, 300, 0, 0},  // every mode above: the first, Mode0_X_0 at 300 dpi
        {2000, 2000, 0, 4},
    };
    for (const resolution_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "/" + std::to_string(c.variant));
        // No mode has quality 9, so a quality found in the record afterwards must have come from
        // the search by resolution.
        auto p = page({1, 0, 0, 0, 0, 9});
        p->quality_by_resolution = 1;
        p->app_dpi_x = c.x;
        p->app_dpi_y = c.y;
        p->resolution_variant = c.variant;
        ASSERT_EQ(reader->complete_pageinfo(p.get()), 0) << env_->log();
        EXPECT_EQ(p->quality_id, c.quality);
        EXPECT_EQ(p->exact_mode_match, 1);
    }
}

TEST_F(job_test, SettingsTakeTheChosenChoice)
{
    // The letter gives the index, A being 0 and C being 2, so the absent setting B leaves index 1
    // empty. The last part of a choice is its name and the numbers before it are its values. The
    // section SettingU must not keep the page from being completed.
    ASSERT_EQ(open_generated("Channels=K\n", "Channels=K\n",
                             "[SettingA]\nName=Speed\nChoice0=0,Slow\nChoice3=1,2,3,4,5,Many\n"
                             "Choice4=Text only\n"
                             "[SettingC]\nName=Dry\nChoice1=7,Long\n"
                             "[SettingU]\nName=Beyond T\nChoice0=1,No\n"),
              0);
    auto p = page();
    // SettingC offers only Choice1, so its choice has to be 1; with any other number the page
    // would be refused, as the end of this test shows.
    p->setting_choice[0] = 3;
    p->setting_choice[2] = 1;
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0) << env_->log();
    EXPECT_STREQ(p->setting_name[0], "Speed");
    EXPECT_STREQ(p->choice_name[0], "Many");
    EXPECT_EQ(p->setting_value[0][0], 1);
    EXPECT_EQ(p->setting_value[0][3], 4);
    EXPECT_STREQ(p->setting_name[1], "");
    EXPECT_STREQ(p->choice_name[2], "Long");
    EXPECT_EQ(p->setting_value[2][0], 7);
    // The same record is used again, so the first value still is 1 from choice 3. A choice of text
    // alone has no numbers, and the completion must set that value back to 0.
    p->setting_choice[0] = 4;
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0);
    EXPECT_STREQ(p->choice_name[0], "Text only");
    EXPECT_EQ(p->setting_value[0][0], 0);
    // A Canon has no made-up print direction.
    EXPECT_STREQ(reader->get_pageinfo()->setting_name[19], "");

    // A choice the setting does not have fails the page; the kept copy stays as it was.
    pageinfo before = *reader->get_pageinfo();
    p->setting_choice[2] = 5;
    env_->clear_log();
    EXPECT_EQ(reader->complete_pageinfo(p.get()), 1);
    EXPECT_TRUE(has(env_->log(), "qffile_class::complete_pageinfo: item 'setting/choice' not "
                                 "found"));
    EXPECT_EQ(std::memcmp(reader->get_pageinfo(), &before, sizeof(before)), 0);
    // Epson print direction without a setting A: the choice names by number.
    reader->close_description_file();
    ASSERT_EQ(open_job(epson), 0);
    // Choice 3 has no direction of its own and is named "Default" like 0, but the number 3 is
    // still passed on in the second value.
    const char *names[] = {"Default", "Unidirectional", "Bidirectional", "Default"};
    for (int choice = 0; choice < 4; choice++) {
        p = page({1, 0, 0, 0, 0, 1});
        p->setting_choice[0] = choice;
        ASSERT_EQ(reader->complete_pageinfo(p.get()), 0);
        EXPECT_STREQ(p->choice_name[0], names[choice]);
        EXPECT_EQ(p->setting_value[0][1], choice);
    }
}

// Each row breaks one thing in a description that is otherwise complete, and the page must stop
// with the message for just that.
TEST_F(job_test, MissingSectionsAndItemsFailThePage)
{
    struct failure_case {
        // The first four rows add nothing and ask for a number the description does not have. The
        // others add a section that lacks one item, or has too few values in one, and has the
        // rest, so that the completion gets as far as that check. The message must match to the
        // letter, spacing included.
        const char *what;
        std::string extra;
        page_request request;
        int result;
        const char *message;
    } cases[] = {
        {"feed", "", {1, 5}, 1, "qffile_class::complete_pageinfo: section 'feed' not found"},
        {"tray", "", {1, 0, 4}, 1, "qffile_class::complete_pageinfo: section 'tray4' not found"},
        {"cartridge", "", {1, 0, 0, 3}, 1,
         "qffile_class::complete_pageinfo: section 'cartridge' not found"},
        {"paper", "", {1, 0, 0, 0, 6}, 1,
         "qffile_class::complete_pageinfo: section 'paper' not found"},
        {"size param", "[Size2]\nName=S\nSize=1,1\nMargins=1,1,1,1\n", {2}, 1,
         "qffile_class::complete_pageinfo: item 'size/param' not found"},
        {"margins", "[Size2]\nName=S\nSize=1,1\nMargins=1,1\nParam=0\n", {2}, 1,
         "qffile_class::complete_pageinfo: param'size/margins' not found"},
        {"feed param", "[Feed1]\nName=F\n", {1, 1}, 1,
         "qffile_class::complete_pageinfo: item 'feed/param' not found"},
        {"paper param", "[Paper1]\nName=P\nMatch=m\nGamma=1\nSaturation=1\n", {1, 0, 0, 0, 1}, 1,
         "qffile_class::complete_pageinfo: item 'paper/param' not found"},
        {"mode resolution", "[Mode0_X_1]\nQuality=1\nName=M\nDescription=D\n"
                            "ApplicationDPI=300\nPrinterDPI=300,300\nCurves=c\nParam=0\n",
         {1}, 1, "qffile_class::complete_pageinfo: param 'mode/yapplicationdpi' not found"},
        {"mode param", "[Mode0_X_1]\nQuality=1\nName=M\nDescription=D\n"
                       "ApplicationDPI=300,300\nPrinterDPI=300,300\nCurves=c\n",
         {1}, 1, "qffile_class::complete_pageinfo: item 'mode/param' not found"},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.what);
        env_->clear_log();
        // The description is generated anew for each row, because the added section differs. That
        // is why the loop closes it at the end.
        ASSERT_EQ(open_generated("Channels=K\n", "Channels=K\n", c.extra), 0);
        auto p = page(c.request);
        EXPECT_EQ(reader->complete_pageinfo(p.get()), c.result);
        EXPECT_TRUE(has(env_->log(), c.message)) << env_->log();
        reader->close_description_file();
    }
}

} // namespace

namespace {

using qf_test::job_test;
using qf_test::job_description;

// Extreme numbers in every size field of a description, a user page size and the overprint
// are clamped to the lengths a printer can have (logged), so scanning and completing never
// overflow; each field is fed the largest and smallest 32-bit value and -1.
TEST_F(job_test, ExtremeSizeValuesAreClampedWithoutOverflow)
{
    // One row feeds one group of fields and leaves the others at ordinary values, so the trace
    // names the group that went wrong. Each text goes into a different place: the Driver section,
    // the description's own sections or the list of user sizes.
    struct field_case {
        const char *what;
        std::string driver;     // added to the Driver section
        std::string sizes;      // sections added to the description
        std::string user_sizes; // sections of pagesizes.lst
        int32_t size;           // the size a page asks for
    };
    // The values are long long because the smallest 32-bit number cannot be written as a negated
    // int literal. They are only turned into text, so the reader meets them as it would in a file.
    for (long long v : {2147483647LL, -2147483648LL, -1LL}) {
        const std::string n = std::to_string(v);
        // The rows aim at the sums that would leave 32 bits. A borderless user size multiplies its
        // width by the difference between 10000 and the scale, and the disc adds the base's size
        // and margins to find the centre. The overprint row has zero margins, as the overprint is
        // turned into offsets there.
        const field_case cases[] = {
            {"overprint", "Overprint=" + n + "," + n + "," + n + "," + n + "\n",
             "[Size2]\nName=Free\nSize=8000,9000\nMargins=0,0,0,0\nParam=0\n", "", 2},
            {"size", "", "[Size2]\nName=Big\nSize=" + n + "," + n + "\nMargins=0,0,0,0\nParam=0\n",
             "", 2},
            {"margins", "",
             "[Size2]\nName=M\nSize=8000,9000\nMargins=" + n + "," + n + "," + n + "," + n +
                 "\nMinmargins=" + n + "," + n + "," + n + "," + n + "\nParam=0\n",
             "", 2},
            {"borderless user size", "", "",
             "[Size1000]\nName=BL\nSize=" + n + "," + n + "\nMargins=0,0,0,0\nBaseID=1\n"
             "Type=1\nScale=" + n + "," + n + "\nOffset=" + n + "," + n + "\n",
             1000},
            {"disc on a wide base", "",
             "[Size2]\nName=Tray\nSize=" + n + "," + n + "\nMargins=" + n + ",0," + n +
                 ",0\nParam=0\n",
             "[Size1001]\nName=Disc\nSize=4724,4724\nMargins=100,100,100,100\nBaseID=2\n"
             "Type=2\nCDMask=" + n + "," + n + "\n",
             1001},
        };
        for (const field_case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " " + n);
            std::string text = job_description("Canon", c.sizes);
            // Puts the extra items right behind the section header, whose nine characters include
            // the line break. With an empty driver text nothing changes. If the header were
            // absent, replace would throw, as find would return npos.
            text.replace(text.find("[Driver]\n"), 9, "[Driver]\n" + c.driver);
            write_colormatch("GEN", "[c300]\nChannels=K\n[plain]\nChannels=K\n");
            write_description("Gen_Printer", text);
            write_list("pagesizes.lst", "[Quillforge_Pagesize_list]\n" + c.user_sizes);
            env_->clear_log();
            // Closes the description of the row before, which the loop leaves open. On the very
            // first pass this test has opened none yet, so the call has to cope with that.
            reader->close_description_file();
            ASSERT_EQ(open_job("Gen_Printer"), 0) << env_->log();
            EXPECT_EQ(reader->scan_description(record), 0) << env_->log();
            auto p = page({c.size});
            // The result is not checked, since a page with such numbers may be completed or
            // refused. What counts is the log and the range of the lengths below.
            reader->complete_pageinfo(p.get());
            // -1 is left out because the message is demanded only for the two extremes; the limits
            // below hold for all three values.
            if (v != -1) {
                EXPECT_NE(env_->log().find("out of range, clamped"), std::string::npos)
                    << env_->log();
            }
            // Widened to 64 bits before the sign is dropped, because the magnitude of the smallest
            // 32-bit number does not fit in 32 bits.
            for (int32_t length : {p->width, p->height, p->margin_left, p->margin_top,
                                   p->offset_left, p->offset_top})
                EXPECT_LE(std::llabs((long long)length), 100000000LL);
        }
    }
}

} // namespace
