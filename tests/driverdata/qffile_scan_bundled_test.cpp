// Tests of scanning the bundled descriptions (Epson photo inkjet, HP office inkjet, image
// file output, the oem label printer) into the record: every section kind and derived list.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driverdata/description_fixture.h"
#include "driverdata/description_summary.h"
#include "pipeline/job_records.h"

namespace {

using qf_test::description_test;

// The ids of the page size list in order.
std::string size_ids(const printer_description *d)
{
    std::string s;
    for (int i = 0; i < d->pagesize_count; i++)
        s += (i ? "," : "") + std::to_string(d->pagesizes[i].id);
    return s;
}

// Kind, normal index and borderless index of each size choice.
std::string choices(const printer_description *d)
{
    std::string s;
    for (int i = 0; i < d->size_choice_count; i++) {
        const desc_size_choice &c = d->size_choices[i];
        s += (i ? " " : "") + std::to_string(c.kind) + ":" + std::to_string(c.normal_index) +
             "/" + std::to_string(c.borderless_index);
    }
    return s;
}

std::string paper_ids(const printer_description *d)
{
    std::string s;
    for (int i = 0; i < d->paper_count; i++)
        s += (i ? "," : "") + std::to_string(d->papers[i].id);
    return s;
}

TEST_F(description_test, EpsonPhotoInkjetScansEverySection)
{
    ASSERT_EQ(open_and_scan("Epson_PhotoStudio_6C"), 0) << env_->log();
    const printer_description *d = record;
    // Printer, defaults, overprint ("Overprint" gives left and right only).
    EXPECT_STREQ(d->module, "Epson");
    EXPECT_STREQ(d->printer_id, "PS6C");
    EXPECT_EQ(d->printer_number, 20);
    EXPECT_EQ(d->model_variant, 1);
    EXPECT_EQ(d->colour_printer, 1);
    EXPECT_EQ(d->cmyk_proof, 1);
    EXPECT_EQ(d->capability[0] + d->capability[1] + d->capability[2], 3);
    EXPECT_EQ(d->def_paper, 1);
    EXPECT_EQ(d->profile_max_ink, 280);
    EXPECT_EQ(d->profile_icc_mode, 2);
    EXPECT_EQ(d->screen_angle, 45000);
    EXPECT_EQ(d->custom_pagesize, 1);
    EXPECT_EQ(d->custom_borderless, 1);
    EXPECT_EQ(d->overprint[0], 120);
    EXPECT_EQ(d->overprint[1], 120);
    EXPECT_EQ(d->overprint[2], 100);
    EXPECT_EQ(d->overprint[3], 200);
    EXPECT_STREQ(d->gdi_driver_text, "");
    // No GUI section: the defaults.
    EXPECT_STREQ(d->gui_mode, "Default");
    EXPECT_STREQ(d->gui_flags, "-");
    EXPECT_STREQ(d->ink_factor, "0.0006");
    EXPECT_STREQ(d->ink_unit, "cent");
    EXPECT_EQ(d->gui_flag_bits, 0xFFFFFFFFu);
    EXPECT_STREQ(d->oem_dir, "");

    ASSERT_EQ(d->cartridge_count, 2);
    EXPECT_STREQ(d->cartridges[1].name, "Matte Black");
    EXPECT_STREQ(d->cartridges[1].matchtable, "PS6C_MK");
    EXPECT_EQ(d->cartridges[1].display, nullptr);

    // Papers of cartridge 0: paper 3 is withdrawn for it; the user's profile follows.
    EXPECT_EQ(paper_ids(d), "0,1,2,4,1000");
    EXPECT_EQ(d->paper_first_shown, 0);
    EXPECT_EQ(d->paper_shown_count, 5);
    EXPECT_STREQ(d->papers[1].display_name, "Glossy Photo");
    EXPECT_EQ(d->papers[0].display_name, nullptr);
    EXPECT_EQ(d->papers[1].param, 11);
    EXPECT_STREQ(d->papers[1].match, "glossy");
    EXPECT_STREQ(d->papers[1].file, "");
    const desc_paper &profile = d->papers[4];
    EXPECT_EQ(profile.base_paper, 1);
    EXPECT_EQ(profile.cartridge, 0);
    EXPECT_EQ(profile.quality, 3);
    EXPECT_EQ(profile.param, 11);
    EXPECT_EQ(profile.channel_class, 6);
    EXPECT_EQ(profile.profile_state, 3);
    EXPECT_EQ(profile.max_ink, 260);
    EXPECT_EQ(profile.datafile_version, 2);
    EXPECT_STREQ(profile.match, "none");
    EXPECT_STREQ(profile.file, "studio_satin_300");
    EXPECT_STREQ(profile.papername, "Studio Satin");
    EXPECT_STREQ(profile.email, "");

    ASSERT_EQ(d->paperclass_count, 5);
    EXPECT_EQ(d->paperclasses[4].class_id, 95);
    EXPECT_EQ(d->paperclasses[4].base_paper, 4);
    EXPECT_STREQ(d->paperclasses[3].display_name, "Fine Art");

    // Modes of cartridge 0 and paper 0.
    ASSERT_EQ(d->mode_count, 3);
    EXPECT_STREQ(d->modes[2].name, "Fine");
    EXPECT_EQ(d->modes[2].app_dpi_x, 1440);
    EXPECT_EQ(d->modes[2].app_dpi_y, 720);
    EXPECT_STREQ(d->modes[2].curves, "pk_1440");
    EXPECT_EQ(d->modes[1].cartridge, 0);
    EXPECT_EQ(d->modes[1].paper, -1);
    EXPECT_EQ(d->modes[1].quality_id, 1);

    // Page sizes: each borderless size right behind its partner, the user's size last.
    EXPECT_EQ(size_ids(d), "0,1,4,2,5,3,6,7,1000");
    EXPECT_STREQ(d->pagesizes[2].label, "A4 borderless");
    EXPECT_STREQ(d->pagesizes[6].label, "4x6in borderless");
    EXPECT_EQ(d->pagesizes[2].type, 1);
    EXPECT_EQ(d->pagesizes[2].width, 8268);
    EXPECT_EQ(d->pagesizes[2].height, 11693);
    EXPECT_EQ(d->pagesizes[2].max_width, 8268);
    EXPECT_EQ(d->pagesizes[1].max_width, 13000);
    EXPECT_EQ(d->pagesizes[1].min_width, 3500);
    // Sizes without "WNumber" are numbered from 256: the range size, the CD, the user's.
    EXPECT_EQ(d->pagesizes[0].wnumber, 256);
    EXPECT_EQ(d->pagesizes[7].wnumber, 257);
    EXPECT_EQ(d->pagesizes[8].wnumber, 258);
    EXPECT_EQ(d->pagesizes[7].cd_outer, 4724);
    EXPECT_EQ(d->cd_size_id, 7);
    EXPECT_EQ(d->first_borderless_id, 4);
    ASSERT_EQ(d->borderless_width_count, 3);
    EXPECT_EQ(d->borderless_widths[0], 4000);
    EXPECT_EQ(d->borderless_widths[1], 8268);
    EXPECT_EQ(d->borderless_widths[2], 8500);
    EXPECT_EQ(choices(d), "3:1/2 3:3/4 3:5/6 1:8/-1");
    EXPECT_EQ(d->pagesizes[2].choice_index, 0);
    EXPECT_EQ(d->pagesizes[2].borderless_member, 1);
    EXPECT_EQ(d->pagesizes[1].borderless_member, 0);
    EXPECT_EQ(d->pagesizes[7].choice_index, -1);
    EXPECT_EQ(reader->next_pagesize_id(), 1002);
    // Roll paper: the widths up to the printer's 13" maximum.
    ASSERT_EQ(d->roll_width_count, 3);
    EXPECT_EQ(d->roll_widths[2].width, 12000);
    EXPECT_STREQ(d->roll_widths[1].name, "11.69\" A3 297mm");

    ASSERT_EQ(d->feed_count, 4);
    EXPECT_EQ(d->roll_feed, 1);
    EXPECT_EQ(d->cut_roll_feed, 1);
    EXPECT_EQ(d->feeds[1].roll, 1);
    EXPECT_EQ(d->feeds[3].devmode_id, 7);
    ASSERT_EQ(d->tray_count, 1);
    // No duplex unit: one-sided by default, then the two manual modes.
    ASSERT_EQ(d->duplex_count, 3);
    EXPECT_EQ(d->def_duplex, 0);
    EXPECT_STREQ(d->duplex[0].name, "Off");
    EXPECT_STREQ(d->duplex[1].name, "Manual (portrait)");
    EXPECT_STREQ(d->duplex[2].name, "Manual (landscape)");
    ASSERT_EQ(d->duplex_adjust_count, 2);
    EXPECT_STREQ(d->duplex_adjust[0].keyword, "manual");
    EXPECT_EQ(d->def_duplex_adjust, 1);

    ASSERT_EQ(d->control_count, 5);
    EXPECT_EQ(d->controls[0].type, 2);
    EXPECT_EQ(d->controls[0].param[0], 1);
    EXPECT_EQ(d->controls[0].pages, 1);
    EXPECT_EQ(d->controls[1].pages, 0);
    EXPECT_EQ(d->controls[2].type, 6);
    EXPECT_EQ(d->controls[2].bidi, 1);
    EXPECT_EQ(d->controls[2].param[2], 9);
    EXPECT_EQ(d->controls[3].type, 1);
    EXPECT_EQ(d->controls[4].type, 5);
    EXPECT_EQ(d->controls[4].param[0], 6);

    ASSERT_EQ(d->rgb_count, 3);
    EXPECT_EQ(d->rgb[2].id, 1002);
    EXPECT_STREQ(d->rgb[2].file, "widegamut");
    EXPECT_STREQ(d->rgb[0].file, "");
    ASSERT_EQ(d->cmyk_count, 4);
    EXPECT_STREQ(d->cmyk[3].description, "Coated newsprint press");

    // The made-up print direction first, then the description's own setting B.
    ASSERT_EQ(d->setting_count, 2);
    EXPECT_STREQ(d->settings[0].name, "Print Direction");
    EXPECT_EQ(d->settings[0].choice_count, 3);
    EXPECT_EQ(d->settings[1].letter_index, 1);
    ASSERT_EQ(d->settings[1].choice_count, 3);
    EXPECT_EQ(d->settings[1].choices[2].value, 2);
    EXPECT_STREQ(d->settings[1].choices[2].text, "Longest");

    ASSERT_EQ(d->screen_count, 1);
    EXPECT_EQ(d->screens[0].id, 1000);
    EXPECT_EQ(d->screens[0].lpi, 35000);
    EXPECT_EQ(d->screens[0].angle, 22500);
    EXPECT_EQ(d->screens[0].cartridge_id, 1);
    EXPECT_EQ(reader->next_screen_id(), 1002);  // the other printer's screen counts too

    // The six inks of the first cartridge's colour match file, up to four ink levels; no
    // DTF paper.
    ASSERT_EQ(d->channel_count, 6);
    const int32_t inks[] = {4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(d->channel_ids[i], inks[i]) << i;
    EXPECT_EQ(d->max_ink_levels, 4);
    EXPECT_EQ(d->dtf_channel_count, 0);
}

TEST_F(description_test, HpInkjetHasDuplexUnitTraysAndSetting)
{
    ASSERT_EQ(open_and_scan("HP_InkDesk_D500"), 0) << env_->log();
    const printer_description *d = record;
    EXPECT_EQ(d->model_variant, 0);
    EXPECT_STREQ(d->gui_label, "InkDesk D500");
    EXPECT_STREQ(d->ink_factor, "0.0008");
    EXPECT_EQ(d->gui_flag_bits, 0xFFFFFFFFu);  // not an oem GUI: the bits stay
    EXPECT_EQ(d->overprint[0], 60);
    EXPECT_EQ(d->overprint[3], 67);
    EXPECT_EQ(d->custom_borderless, 0);
    // Three duplex sections: automatic first, then HP's manual order; nothing appended.
    ASSERT_EQ(d->duplex_count, 3);
    EXPECT_STREQ(d->duplex[2].name, "Short-edge binding");
    ASSERT_EQ(d->duplex_adjust_count, 3);
    EXPECT_EQ(d->duplex_adjust[0].id, 0);
    EXPECT_EQ(d->duplex_adjust[1].id, 3);
    EXPECT_EQ(d->duplex_adjust[2].id, 1);
    EXPECT_EQ(d->def_duplex_adjust, 0);
    ASSERT_EQ(d->feed_count, 4);
    EXPECT_EQ(d->feeds[2].devmode_id, 259);
    EXPECT_EQ(d->roll_feed, 0);
    EXPECT_EQ(d->roll_width_count, 0);
    ASSERT_EQ(d->setting_count, 1);
    EXPECT_EQ(d->settings[0].letter_index, 0);
    EXPECT_STREQ(d->settings[0].choices[1].text, "Short");
    EXPECT_EQ(d->controls[2].type, 1);  // "ink", any case
    // One Paperclass section: the classes it names, fineart from "default".
    ASSERT_EQ(d->paperclass_count, 6);
    const int32_t class_ids[] = {0, 1, 2, 3, 4, 6};
    const int32_t bases[] = {0, 1, 2, 3, 0, 0};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(d->paperclasses[i].class_id, class_ids[i]);
        EXPECT_EQ(d->paperclasses[i].base_paper, bases[i]);
        EXPECT_EQ(d->paperclasses[i].display_name, nullptr);
    }
    EXPECT_STREQ(d->paperclasses[3].name, "Transparency");
    EXPECT_EQ(paper_ids(d), "0,1,2,3,1001");
    EXPECT_EQ(d->papers[3].mirror, 1);
    EXPECT_EQ(d->papers[4].base_paper, 0);
    ASSERT_EQ(d->mode_count, 2);
    EXPECT_EQ(d->modes[0].cartridge, -1);
    EXPECT_EQ(size_ids(d), "0,1,2,3,4,1001");
    EXPECT_EQ(choices(d), "1:1/-1 1:2/-1 1:3/-1 1:4/-1 1:5/-1");
    EXPECT_EQ(d->borderless_width_count, 0);
    ASSERT_EQ(d->screen_count, 1);
    EXPECT_EQ(d->screens[0].length_correction, 10050);
}

TEST_F(description_test, ImageFileAndOemLabelPrinter)
{
    ASSERT_EQ(open_and_scan("Image_File"), 0) << env_->log();
    EXPECT_STREQ(record->module, "Image");
    // The IMG colour match table clears the second and third capability.
    EXPECT_EQ(record->capability[0], 1);
    EXPECT_EQ(record->capability[1], 0);
    EXPECT_EQ(record->capability[2], 0);
    // Image pages have no margins: every size is borderless, each its own choice.
    EXPECT_EQ(size_ids(record), "0,1,2");
    EXPECT_EQ(choices(record), "2:-1/1 2:-1/2");
    EXPECT_EQ(record->pagesizes[1].borderless_member, 1);
    EXPECT_EQ(record->borderless_width_count, 3);
    EXPECT_EQ(record->paper_count, 1);
    EXPECT_EQ(record->mode_count, 5);   // 150, 300, 600 and two 720 dpi modes
    ASSERT_EQ(record->setting_count, 1);
    EXPECT_STREQ(record->settings[0].choices[2].text, "Raw");
    EXPECT_EQ(record->screen_count, 0);
    reader->close_description_file();

    ASSERT_EQ(open_and_scan("Acme_LabJet_L2"), 0) << env_->log();
    EXPECT_STREQ(record->gui_mode, "oemAcme");
    EXPECT_STREQ(record->oem_dir, "acme");
    // Letters R, D, B and S on top of the kept upper bits.
    EXPECT_EQ(record->gui_flag_bits, 0xFFFFF907u);
    EXPECT_STREQ(record->ink_unit, "USD");
    // A black-only printer has none of the colour capabilities.
    EXPECT_EQ(record->colour_printer, 0);
    EXPECT_EQ(record->capability[0] + record->capability[1] + record->capability[2], 0);
    EXPECT_EQ(record->roll_feed, 1);
    EXPECT_EQ(record->roll_width_count, 0);  // 4" is narrower than every roll width
    EXPECT_EQ(record->def_colormode, 1);
}

TEST_F(description_test, SummaryNamesModelPapersModesAndSizes)
{
    ASSERT_EQ(open_and_scan("Epson_PhotoStudio_6C"), 0) << env_->log();
    char text[8192];
    ASSERT_EQ(description_summary(reader, record, text, sizeof(text)), 0);
    std::string s = text;
    const char *expected[] = {"Printer: PhotoStudio 6C (Epson PS6C, number 20)",
                              "Cartridges (2): Photo Black, Matte Black\n",
                              "  1 Glossy Photo\n", "  Fine: 1440x720 dpi (printer 1440x720)",
                              "  4 A4 borderless: 8268 x 11693 (borderless)",
                              "Feeds (4): Sheet Feeder, Roll Paper"};
    for (const char *line : expected)
        EXPECT_NE(s.find(line), std::string::npos) << line << "\n" << s;
    char small[64];
    EXPECT_EQ(description_summary(reader, record, small, sizeof(small)), 1);
    EXPECT_EQ(std::string(small).size(), sizeof(small) - 1);
}

} // namespace

namespace {

using qf_test::description_test;

// The names of the descriptions (".qfp" files) of one directory, without the extension.
std::vector<std::string> descriptions_in(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return names;
    while (const dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".qfp") == 0)
            names.push_back(n.substr(0, n.size() - 4));
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Every bundled description defaults to one of its duplex modes; a printer without a duplex
// unit (the reader adds the manual modes) defaults to one-sided printing, and a job of the
// default mode, or a one-sided job, finds its duplex section.
TEST_F(description_test, BundledDefaultDuplexModesExist)
{
    std::vector<std::string> names = descriptions_in(share("printers"));
    for (const std::string &n : descriptions_in(share("oem/acme")))
        names.push_back(n);
    ASSERT_GE(names.size(), 14u);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(open_and_scan(name.c_str()), 0) << env_->log();
        bool found = false, manual_only = false;
        for (int i = 0; i < record->duplex_count; i++) {
            found |= record->duplex[i].id == record->def_duplex;
            manual_only |= std::strcmp(record->duplex[i].name, "Manual (portrait)") == 0;
        }
        EXPECT_TRUE(found) << "default duplex " << record->def_duplex;
        if (manual_only) {
            EXPECT_EQ(record->def_duplex, 0);
        }
        for (int32_t duplex : {record->def_duplex, 0}) {
            docinfo doc;
            std::memset(&doc, 0, sizeof(doc));
            doc.duplex = duplex;
            env_->clear_log();
            EXPECT_EQ(reader->complete_docinfo(&doc), 0) << env_->log();
            EXPECT_EQ(env_->log().find("not found"), std::string::npos) << env_->log();
        }
        reader->close_description_file();
    }
}

} // namespace
