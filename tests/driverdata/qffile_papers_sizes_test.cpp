// Tests of the paper, mode, paper class and page size rules: usable papers and withdrawals,
// paper-specific modes, profiles, class lookups, borderless pairing, roll widths, duplex
// choices, and the checks against a colour match file.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "driverdata/description_fixture.h"

namespace {

using qf_test::description_test;
using qf_test::minimal_description;

// The name doubles as the file name, printers/Gen_Printer.qfp under the share directory, and as
// the Printer= value in the profile lists written below, so a new name has to be changed in those
// literals too.
const char gen[] = "Gen_Printer";
const char epson[] = "Epson_PhotoStudio_6C";

// Joins the paper ids in list order, with "u" behind an entry that is not usable: a usable paper 0
// followed by an unusable paper 1 gives "0,1u". One string comparison thus checks number, order
// and usability together.
std::string ids_of_papers(const printer_description *d)
{
    std::string s;
    for (int i = 0; i < d->paper_count; i++)
        s += (i ? "," : "") + std::to_string(d->papers[i].id) +
             (d->papers[i].usable ? "" : "u");
    return s;
}

// Keeps the list order and any repeated names, so a scan over several cartridges or papers can
// show "Fine" more than once.
std::string names_of_modes(const printer_description *d)
{
    std::string s;
    for (int i = 0; i < d->mode_count; i++)
        s += (i ? "," : "") + std::string(d->modes[i].name);
    return s;
}

TEST_F(description_test, PapersDependOnTheCartridgeAndModesOnThePaper)
{
    ASSERT_EQ(open_and_scan(epson), 0) << env_->log();
    struct paper_case {
        int32_t cartridge;
        const char *papers;  // ids, "u" marking an entry kept without a covering mode
    } paper_cases[] = {
        {0, "0,1,2,4,1000"},
        {1, "0,2,3,4"},  // glossy and its profile withdrawn for the matte black cartridge
        {-1, "0u,1u,2u,3u,4u,1000u"},  // no mode is for every cartridge: kept, not usable
    };
    // The same record is filled again by each scan. The expected strings hold only if a scan
    // replaces the previous paper list instead of adding to it.
    for (const paper_case &c : paper_cases) {
        SCOPED_TRACE(c.cartridge);
        ASSERT_EQ(reader->scan_papers(c.cartridge, record, 0, nullptr), 0);
        EXPECT_EQ(ids_of_papers(record), c.papers);
        EXPECT_EQ(record->paper_shown_count, record->paper_count);
    }
    struct mode_case {
        int32_t cartridge, paper;
        const char *modes;
    } mode_cases[] = {
        {0, 0, "Draft,Normal,Fine"},
        {0, 1, "Draft,Normal,Fine,Photo"},  // glossy's own modes replace the general ones
        {1, 2, "Normal,Fine"},
        {0, 1000, "Photo"},            // a calibrated profile: its own quality only
        {-1, -1, "Draft,Normal,Fine,Normal,Fine,Draft,Fine,Photo"},
    };
    // As with the papers, each scan must replace the mode list of the one before. The order of the
    // table matters, because the checks after the loop read what its last case leaves in the
    // record.
    for (const mode_case &c : mode_cases) {
        SCOPED_TRACE(std::to_string(c.cartridge) + "/" + std::to_string(c.paper));
        ASSERT_EQ(reader->scan_modes(c.cartridge, c.paper, record, 0), 0);
        EXPECT_EQ(names_of_modes(record), c.modes);
    }
    // Index 7 exists only because the last case, -1/-1, lists eight modes, with "Photo" at the
    // end. A case added behind it would change what these two lines look at.
    EXPECT_STREQ(record->modes[7].display_name, "Best Photo");
    EXPECT_EQ(record->modes[7].printer_dpi_x, 2880);
}

TEST_F(description_test, PaperNumbersAndWithdrawalsInGeneratedDescription)
{
    // The two NoMode sections name cartridge and paper in that order: NoMode1_1 takes paper 1 from
    // cartridge 1, NoMode0_3 takes paper 3 from cartridge 0. Mode1_3_0 adds the quality as a third
    // number.
    write_description(gen, minimal_description(
                               "Canon", "[Paper1]\nName=B\nMatch=b\n[Paper3]\nName=C\nMatch=c\n"
                                        "DTF=1\nDevmodeID=12\n[Mode1_3_0]\nQuality=0\nName=M\n"
                                        "Description=D\nApplicationDPI=1,1\nPrinterDPI=1,1\n"
                                        "Curves=c\n[NoMode1_1]\n[NoMode0_3]\n"));
    ASSERT_EQ(open_and_scan(gen), 0);
    // The jump from paper 1 to paper 3 is reported but does not end the scan: it has returned 0,
    // and paper 3 still turns up for cartridge 1 below.
    EXPECT_NE(env_->log().find("qffile::scan_papers: paper numbers not increasing at 3; "
                               "printer=7=GEN"),
              std::string::npos)
        << env_->log();
    // Cartridge 0: paper 3 withdrawn; cartridge 1: Mode1_3_0 covers paper 3 only. The DTF
    // flag comes from every paper section, usable or not.
    EXPECT_EQ(ids_of_papers(record), "0,1");
    EXPECT_EQ(record->dtf, 1);
    ASSERT_EQ(reader->scan_papers(1, record, 0, nullptr), 0);
    EXPECT_EQ(ids_of_papers(record), "3");
    // The index is the position in the list, not the paper number: paper 3 is the sole entry for
    // cartridge 1, so it sits at index 0.
    EXPECT_EQ(record->papers[0].dtf, 1);
    EXPECT_EQ(record->papers[0].devmode_flag, 1);
    EXPECT_EQ(record->papers[0].devmode_id, 12);
    // A paper without its match name fails the paper scan, not the description scan.
    write_description(gen, minimal_description("Canon", "[Paper1]\nName=B\n"));
    ASSERT_EQ(reader->open_description_file(gen, 0), 0);
    EXPECT_EQ(reader->scan_description(record), 0);
    EXPECT_EQ(reader->scan_papers(0, record, 0, nullptr), 1);
    EXPECT_NE(env_->log().find("qffile_class::scan_papers: item 'Match' not found"),
              std::string::npos);
}

TEST_F(description_test, ProfilesOfThisPrinterAndConfiguration)
{
    write_description(gen, minimal_description("Canon", "[Paperclass]\nglossy=0\ndefault=0\n"));
    // Profile1001 spells the printer name in lower case and must still match. Profile1003 has no
    // Printer, which stops the reading, so Profile1004 stays out although it names this printer.
    write_list("profiles.lst",
               "[Quillforge_Profile_List]\n"
               "[Profile1000]\nName=Other\nPrinter=Someone_Else\n"
               "[Profile1001]\nName=Mine\nPrinter=gen_printer\nPaperclass=glossy\n"
               "[Profile1002]\nName=Two configs\nPrinter=Gen_Printer\nConfig=office,lab\n"
               "[Profile1003]\nName=No printer ends the list\n"
               "[Profile1004]\nName=Never read\nPrinter=Gen_Printer\n");
    ASSERT_EQ(reader->open_description_file(gen, 0), 0);
    ASSERT_EQ(reader->scan_description(record), 0);
    EXPECT_EQ(ids_of_papers(record), "0,1001,1002");
    // "lab" is the second name in "office,lab", so the Config value has to be compared name by
    // name and not as one string.
    ASSERT_EQ(reader->scan_papers(0, record, 0, "lab"), 0);
    EXPECT_EQ(ids_of_papers(record), "0,1001,1002");
    // Profile1002 drops out because "home" is not among its configurations. Profile1001 has no
    // Config entry and therefore stays whichever configuration is asked for.
    ASSERT_EQ(reader->scan_papers(0, record, 0, "home"), 0);
    EXPECT_EQ(ids_of_papers(record), "0,1001");
    reader->close_description_file();

    // Opened through its redirect name, only the profiles are shown.
    ASSERT_EQ(reader->open_description_file(gen, 1), 0);
    ASSERT_EQ(reader->scan_description(record), 0);
    // The description's own paper 0 stays in the list and only the shown range moves: it starts at
    // index 1 and covers two entries, 1001 and 1002.
    EXPECT_EQ(record->paper_first_shown, 1);
    EXPECT_EQ(record->paper_shown_count, 2);
    reader->close_description_file();
    // Without a profile of this printer only the first paper is shown.
    write_list("profiles.lst", "[Quillforge_Profile_List]\n[Profile1000]\nName=Other\n"
                               "Printer=Someone_Else\n");
    write_description(gen, minimal_description("Canon", "[Paper1]\nName=B\nMatch=b\n"));
    ASSERT_EQ(reader->open_description_file(gen, 1), 0);
    ASSERT_EQ(reader->scan_description(record), 0);
    // Both papers of the description are still scanned, and the range narrows to index 0 alone. A
    // caller that walks paper_count instead of the shown range would offer too many.
    EXPECT_EQ(record->paper_count, 2);
    EXPECT_EQ(record->paper_first_shown, 0);
    EXPECT_EQ(record->paper_shown_count, 1);
}

TEST_F(description_test, PaperClassLookups)
{
    ASSERT_EQ(reader->open_description_file(epson, 0), 0);
    // "CD" and "cd" must give the same paper, so the keyword is compared without regard to case. A
    // null log means that no message is checked for that lookup.
    struct lookup { const char *keyword; int32_t paper; const char *log; } numbered[] = {
        {"glossy", 1, nullptr}, {"CD", 4, nullptr}, {"cd", 4, nullptr},
        {"metal", 0, "qffile::classname2paper: 'PaperclassX' section not found for 'metal'"},
    };
    for (const lookup &l : numbered) {
        // Cleared for each lookup, so a message found afterwards must come from this call and not
        // from an earlier one.
        env_->clear_log();
        EXPECT_EQ(reader->classname2paper(l.keyword), l.paper) << l.keyword;
        if (l.log) {
            EXPECT_NE(env_->log().find(l.log), std::string::npos) << env_->log();
        }
    }
    // Class and paper numbers differ here, so a lookup that merely handed back its argument would
    // fail.
    EXPECT_EQ(reader->paperclass2paper(4), 3);
    int32_t cartridge, quality, calibrated, uncalibrated;
    // The call below passes no buffer sizes, so both arrays must be large enough for whatever the
    // reader copies into them.
    char file[QF_PATH_MAX] = "", name[32] = "";
    // For a profile the result is the paper it is based on, here 1, while its cartridge, quality
    // and names come back through the pointers.
    EXPECT_EQ(reader->get_profile_paper(1000, file, &cartridge, &quality, &calibrated,
                                        &uncalibrated, name),
              1);
    EXPECT_STREQ(file, "studio_satin_300");
    EXPECT_STREQ(name, "Studio Satin 300");
    EXPECT_EQ(cartridge, 0);
    EXPECT_EQ(quality, 3);
    EXPECT_EQ(calibrated, 1);
    EXPECT_EQ(uncalibrated, 0);
    // An ordinary paper is its own base, so 3 gives 3, and cartridge -1 says it is tied to none.
    // Outputs that are not wanted may be null.
    EXPECT_EQ(reader->get_profile_paper(3, nullptr, &cartridge, &quality, nullptr, nullptr,
                                        nullptr),
              3);
    EXPECT_EQ(cartridge, -1);
    // An id that no paper or profile has gives 0, which is also a valid paper number, so the
    // result alone does not tell a miss from paper 0.
    EXPECT_EQ(reader->get_profile_paper(1999, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr),
              0);
    reader->close_description_file();

    // One Paperclass section: glossy and default only.
    write_description(gen, minimal_description("Canon", "[Paperclass]\nglossy=4\ndefault=0\n"
                                                        "[Paper4]\nName=CD label\nMatch=cd\n"));
    ASSERT_EQ(open_and_scan(gen), 0);
    // Three classes come from a section with two entries: "fineart" is added although the section
    // does not name it, and takes its base paper 0 from "default".
    ASSERT_EQ(record->paperclass_count, 3);
    const char *keywords[] = {"glossy", "fineart", "default"};
    const int32_t bases[] = {4, 0, 0};
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(record->paperclasses[i].keyword, keywords[i]);
        EXPECT_EQ(record->paperclasses[i].base_paper, bases[i]);
    }
    env_->clear_log();
    // The added class counts as found, so falling back to the paper of "default" must not log a
    // missing section.
    EXPECT_EQ(reader->classname2paper("fineart"), 0);
    EXPECT_EQ(env_->log().find("paperclass section not found"), std::string::npos);
    // The section has no CD class, so the lookup goes on to the papers and finds the CD label,
    // number 4. Both the miss and the paper found are logged.
    EXPECT_EQ(reader->classname2paper("cd"), 4);
    EXPECT_NE(env_->log().find("qffile::classname2paper: paperclass section not found for 'cd'\n"
                               "Generated\n"),
              std::string::npos)
        << env_->log();
    EXPECT_NE(env_->log().find("qffile::classname2paper: found CD paper with id 4"),
              std::string::npos);
    reader->close_description_file();
    write_description(gen, minimal_description());
    ASSERT_EQ(reader->open_description_file(gen, 0), 0);
    EXPECT_EQ(reader->classname2paper("glossy"), 0);
    // The log still holds the entries for "cd", but those have paperclass without quotes, so they
    // cannot satisfy this search.
    EXPECT_NE(env_->log().find("qffile::classname2paper: 'paperclass' section not found"),
              std::string::npos);
}

TEST_F(description_test, BorderlessPairingToleranceRollWidthsAndCustomKinds)
{
    // Canon overprint: 78 + 118 across, 78 + 198 down.
    write_description(gen, minimal_description(
                               "Canon",
                               "[Feed1]\nName=Roll Paper\n"
                               "[Size2]\nName=Near\nWNumber=5\nSize=8205,11969\nMargins=0,0,0,0\n"
                               "[Size3]\nName=Photo\nWNumber=6\nSize=5000,7000\nMargins=10,10,10,10\n"
                               "[Size4]\nName=Far\nWNumber=7\nSize=5206,7276\nMargins=0,0,0,0\n"
                               "[Size5]\nName=Own custom\nWNumber=8\nSize=4000,4000\nMargins=1,1,1,1\nCustom=2\n"
                               "[Size6]\nName=Disc\nSize=5000,5000\nMargins=1,1,1,1\nCustom=3\nType=2\n"));
    std::string text = qf_test::read_file(share("printers/Gen_Printer.qfp"));
    // Widens the 8500 entry to 24000, which the roll width checks below depend on. The 15 is the
    // length of the text searched for. If the fixture no longer contains that text, find returns
    // npos and replace throws.
    text.replace(text.find("Size=8500,14000"), 15, "Size=24000,14000");
    write_description(gen, text);
    ASSERT_EQ(open_and_scan(gen), 0) << env_->log();
    // Near reduces to 8009 x 11693: far from A4, a borderless choice of its own.
    const desc_pagesize *s = record->pagesizes;
    // The reduced height is A4's own 11693, so it is the width alone, 8009 against 8268, that
    // keeps Near from pairing.
    EXPECT_EQ(s[2].width, 8205 - 196);
    EXPECT_EQ(s[2].height, 11969 - 276);
    // Far reduces to 5010 x 7000: 10 wider than Photo, so no pair.
    EXPECT_EQ(s[4].width, 5010);
    EXPECT_EQ(record->size_choice_count, 6);
    // Choices and page sizes do not share indexes: Photo is page size 3, yet it is choice 1 once
    // it is paired below.
    EXPECT_EQ(record->size_choices[2].kind, QF_SIZE_CHOICE_BORDERLESS);
    // Sizes without "WNumber" are counted from 256.
    EXPECT_EQ(s[0].wnumber, 256);
    EXPECT_EQ(s[1].wnumber, 257);
    EXPECT_EQ(s[2].wnumber, 5);
    // The count goes up only for sizes without a number of their own, so the entry at index 6 gets
    // 258 and not 262.
    EXPECT_EQ(s[6].wnumber, 258);
    EXPECT_EQ(record->size_choices[4].kind, QF_SIZE_CHOICE_NORMAL);  // custom 2, type 0
    EXPECT_EQ(record->size_choices[5].kind, QF_SIZE_CHOICE_TYPE2);   // custom 3, type 2
    // A 24" roll printer offers the roll widths from 11" to 24".
    ASSERT_EQ(record->roll_width_count, 7);
    // The last width equals the 24000 set above, so the limit is inclusive.
    EXPECT_EQ(record->roll_widths[6].width, 24000);
    reader->close_description_file();

    // Within 9: Far one less wide pairs with Photo.
    text.replace(text.find("Size=5206,7276"), 14, "Size=5205,7276");
    // Far now reduces to 5205 - 196 = 5009, which is 9 wider than Photo's 5000 and just inside the
    // tolerance. With 5206 it was 10 and stayed apart.
    write_description(gen, text);
    ASSERT_EQ(open_and_scan(gen), 0);
    // One choice fewer than before, because Far now shares Photo's choice instead of having its
    // own.
    EXPECT_EQ(record->size_choice_count, 5);
    EXPECT_EQ(record->size_choices[1].kind, QF_SIZE_CHOICE_PAIRED);
    EXPECT_EQ(record->size_choices[1].borderless_index, 4);
    // The link has to hold in both directions: the choice names page size 4 as its borderless
    // half, and page size 4 points back to choice 1.
    EXPECT_EQ(record->pagesizes[4].choice_index, 1);
    EXPECT_EQ(record->pagesizes[4].borderless_member, 1);
}

TEST_F(description_test, DuplexChoicesByNumberOfSectionsAndFamily)
{
    // In these rows the default adjustment is the first id of the adjust list. HP has 3 before 1
    // where Canon has 1 before 3, and from two sections on, 0 leads both lists and becomes the
    // default.
    struct duplex_case {
        const char *module;
        int sections;
        const char *names;
        const char *adjust;
        int32_t def;
    } cases[] = {
        {"Canon", 0, "1,2", "1,3", 1}, {"HP", 0, "1,2", "3,1", 3},
        {"Canon", 1, "0,1,2", "1,3", 1}, {"HP", 1, "0,1,2", "3,1", 3},
        {"Canon", 2, "0,1,2", "0,1,3", 0}, {"HP", 2, "0,1,2", "0,3,1", 0},
        {"Canon", 3, "0,1,2", "0,1,3", 0},
    };
    for (const duplex_case &c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + std::to_string(c.sections));
        std::string sections;
        for (int i = 0; i < c.sections; i++)
            sections += "[Duplex" + std::to_string(i) + "]\nName=D" + std::to_string(i) + "\n";
        write_description(gen, minimal_description(c.module, sections));
        ASSERT_EQ(open_and_scan(gen), 0);
        std::string names, adjust;
        for (int i = 0; i < record->duplex_count; i++)
            names += (i ? "," : "") + std::to_string(record->duplex[i].id);
        for (int i = 0; i < record->duplex_adjust_count; i++)
            adjust += (i ? "," : "") + std::to_string(record->duplex_adjust[i].id);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(adjust, c.adjust);
        EXPECT_EQ(record->def_duplex_adjust, c.def);
        // The ids alone cannot show where an entry came from. With two sections the description
        // supplies only D0 and D1, so the third entry must be the manual mode that the reader
        // adds.
        if (c.sections == 2) {
            EXPECT_STREQ(record->duplex[2].name, "Manual (landscape)");
        }
        reader->close_description_file();
    }
}

TEST_F(description_test, ChecksAgainstTheColourMatchFile)
{
    // The result is ignored because an existing directory makes mkdir fail. The assertion that
    // follows checks what matters, that the directory is there.
    mkdir(share("colors").c_str(), 0700);  // the bundled colour data may have made it
    ASSERT_TRUE(qf_test::exists(share("colors")));
    ASSERT_TRUE(qf_test::write_file(
        share("colors/GEN.qfm"),
        "[quillforge_match_table]\n[plain]\nFormat=4\nChannels=k,c,m,y,c2,m2\n"
        "[grey]\nFormat=13\nChannels=k,c,m,y,k2,c2,m2,k3\n[four]\nFormat=3\nChannels=k,c,m,y\n"
        "[unformatted]\nChannels=k,c,m,y,c2,m2\n[c300]\n"));
    write_description(gen, minimal_description(
                               "Canon", "[Paper1]\nName=G\nMatch=grey\n[Paper2]\nName=F\nMatch=four\n"
                                        "[Paper3]\nName=U\nMatch=unformatted\n"));
    ASSERT_EQ(open_and_scan(gen), 0);
    // The third argument, 1, turns on the check against the colour match file. The scans in the
    // tests above pass 0 and work without one.
    ASSERT_EQ(reader->scan_papers(0, record, 1, nullptr), 0) << env_->log();
    // The class is not a plain channel count: [grey] lists eight channels and gives 7. Paper 3
    // gets 0 because [unformatted] has no Format, although it lists the same channels as [plain].
    const int32_t classes[] = {6, 7, 4, 0};
    ASSERT_EQ(record->paper_count, 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(record->papers[i].channel_class, classes[i]) << i;
    EXPECT_EQ(reader->get_colormatch(), nullptr);  // closed again
    ASSERT_EQ(reader->scan_modes(0, 0, record, 1), 0);
    EXPECT_EQ(env_->log().find("curves section not found"), std::string::npos);
    reader->close_description_file();

    // A match section or curves section missing from the colour match file.
    write_description(gen, minimal_description("Canon", "[Paper1]\nName=X\nMatch=missing\n"
                                                        "[Mode0_X_1]\nQuality=1\nName=N\n"
                                                        "Description=D\nApplicationDPI=1,1\n"
                                                        "PrinterDPI=1,1\nCurves=nocurves\n"));
    // This still succeeds with Match=missing, because the sections are compared only when a scan
    // is asked to do so.
    ASSERT_EQ(open_and_scan(gen), 0);
    // The fatal entry follows the fatal switch, and is written whole or not at all.
    const struct {
        int fatal, error;
        const char *log;
    } switches[] = {
        {1, 1, "FATAL ERROR:\nqffile::scan_papers: match section not found:missing in GEN\n"},
        {0, 1, ""},
        {1, 0, ""},
    };
    for (const auto &sw : switches) {
        g_os->set_fatal_enabled(sw.fatal);
        g_os->set_error_enabled(sw.error);
        env_->clear_log();
        // The scan fails with 1 in all three cases, as the switches affect the log and not the
        // result. The text appears only with both switches on.
        EXPECT_EQ(reader->scan_papers(0, record, 1, nullptr), 1);
        EXPECT_EQ(env_->log(), sw.log) << sw.fatal << sw.error;
    }
    // The switches belong to the global g_os and outlast the loop, so they go back on before the
    // log is read again below.
    g_os->set_fatal_enabled(1);
    g_os->set_error_enabled(1);
    // Missing curves weigh less than a missing match section: the scan returns 0 and keeps both
    // modes, and the gap is only logged.
    EXPECT_EQ(reader->scan_modes(0, 0, record, 1), 0);
    EXPECT_EQ(record->mode_count, 2);
    EXPECT_NE(env_->log().find("qffile::read_mode: curves section not found:nocurves in GEN "
                               "module GEN"),
              std::string::npos)
        << env_->log();
    reader->close_description_file();

    // No colour match file at all.
    std::remove(share("colors/GEN.qfm").c_str());
    ASSERT_EQ(open_and_scan(gen), 0);
    // A missing file has a result of its own, -5, so a caller can tell it from a missing match
    // section, which gives 1.
    EXPECT_EQ(reader->scan_papers(0, record, 1, nullptr), -5);
    EXPECT_NE(env_->log().find("qffile::scan_papers: color match file not found:GEN"),
              std::string::npos);
}

} // namespace
