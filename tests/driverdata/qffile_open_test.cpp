// Tests of finding and opening a description: directly, through printers.lst, in an oem
// subdirectory; refused names; damaged files; the three lists and reopening them.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <sys/stat.h>

#include "driverdata/description_fixture.h"
#include "settings/ini_class.h"

namespace {

using qf_test::description_test;
using qf_test::write_file;

// Model text of the open description's header section.
std::string model_of(qffile_class *reader)
{
    // Selecting the header moves the current section of the reader's own description object. The
    // model is returned as a std::string copy, so it stays valid after the description is closed.
    ini_class *c = reader->get_description();
    if (!c || c->select_section(qffile_class::header_section) != 0)
        return "";
    const char *model = c->getitemstring("Model");
    return model ? model : "";
}

TEST_F(description_test, FindsDescriptionsTheThreeWays)
{
    // The first name has a description file of its own. The Plus and D510 names get the model of
    // another printer's description, and the last one is found in an oem subdirectory, which also
    // sets the flag and the subdirectory name.
    struct lookup_case {
        const char *name;
        const char *model;
        int oem;
        const char *subdir;
    } cases[] = {
        {"Epson_PhotoStudio_6C", "PhotoStudio 6C", 0, ""},
        {"Epson_PhotoStudio_6C_Plus", "PhotoStudio 6C", 0, ""},  // printers.lst "Driver"
        {"HP_InkDesk_D510", "InkDesk D500", 0, ""},
        {"Acme_LabJet_L2", "LabJet L2", 1, "acme"},                 // oem subdirectory
    };
    for (const lookup_case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(reader->open_description_file(c.name, 0), 0) << env_->log();
        EXPECT_EQ(model_of(reader), c.model);
        // The reader keeps the name it was asked for, even when printers.lst led it to another
        // description file.
        EXPECT_STREQ(reader->get_description_name(), c.name);
        EXPECT_EQ(reader->get_oem_flag(), c.oem);
        EXPECT_STREQ(reader->get_oem_subdir(), c.subdir);
        reader->close_description_file();
    }
}

TEST_F(description_test, NamesThatWouldLeaveTheDirectoryAreNotFound)
{
    // A description one level up that a "../" name could reach.
    ASSERT_TRUE(write_file(share("Escaped.qfp"), qf_test::minimal_description()));
    // Because Escaped.qfp really exists, -5 for the names that reach it comes from the refusal and
    // not from a missing file. The name a/b shows that a separator is enough, without any dots,
    // and the empty name is refused as well.
    const char *names[] = {"", ".", "..", "../Escaped", "printers/../../Escaped", "a/b"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        env_->clear_log();
        EXPECT_EQ(reader->open_description_file(name, 0), -5);
        std::string log = env_->log();
        EXPECT_NE(log.find("qffile_class::open_description_file: refused name "), std::string::npos)
            << log;
        // A refused name also logs the usual failure to open, so both messages must be there.
        EXPECT_NE(log.find("qffile_class::open_description_file: could not open file"),
                  std::string::npos);
        reader->close_description_file();
    }
}

TEST_F(description_test, PrinterListFailuresGiveNotFound)
{
    std::string list = qf_test::read_file(share("printers/printers.lst"));
    // Added to the end of the bundled list, so its own entries stay in place.
    list += "\n[Sneaky_One]\nDriver=../Escaped\n[No_Driver]\nNumber=5\n[Gone_Away]\nDriver=Gone\n";
    ASSERT_TRUE(write_file(share("printers/printers.lst"), list));
    ASSERT_TRUE(write_file(share("Escaped.qfp"), qf_test::minimal_description()));
    // Sneaky_One shows that a Driver value passes the same name check as a requested name. For
    // Gone_Away the log gives the requested name, not the driver Gone that was tried for it.
    struct failure_case {
        const char *name;
        const char *log;
    } cases[] = {
        {"Sneaky_One", "refused name ../Escaped"},
        {"No_Driver", "qffile_class::open_description_file: item 'Driver' not found"},
        {"Gone_Away", "could not open file\nGone_Away"},
        {"Unknown_Printer", "could not open file\nUnknown_Printer"},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.name);
        env_->clear_log();
        EXPECT_EQ(reader->open_description_file(c.name, 0), -5);
        EXPECT_NE(env_->log().find(c.log), std::string::npos) << env_->log();
        EXPECT_EQ(reader->get_oem_flag(), 0);
        reader->close_description_file();
    }
}

// Subdirectory names of the oem directory in the order the system layer walks them.
int collect(void *data, const char *name)
{
    // The vector stores its own copy of each name, so it doesn't depend on how long the walker
    // keeps the text.
    static_cast<std::vector<std::string> *>(data)->push_back(name);
    return 0;
}

TEST_F(description_test, OemLookupTakesTheFirstSubdirectoryInDirectoryOrder)
{
    // Each directory lists both printers and gets both description files; the model of
    // Twin_Printer names its directory, which later tells where the reader found it.
    const char *subs[] = {"north", "south", ".hidden"};
    for (const char *sub : subs) {
        std::string dir = share("oem/") + sub;
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        ASSERT_TRUE(write_file(dir + "/printers.lst",
                               "[Quillforge_Printer_List]\n[Twin_Printer]\n[Hidden_Printer]\n"));
        std::string model = std::string("Twin in ") + sub;
        ASSERT_TRUE(write_file(dir + "/Twin_Printer.qfp",
                               "[quillforge_printer_description]\nModel=" + model + "\n"));
        ASSERT_TRUE(write_file(dir + "/Hidden_Printer.qfp",
                               "[quillforge_printer_description]\nModel=hidden\n"));
    }
    // Only .hidden would hold the description of Hidden_Printer that north and south list.
    std::remove(share("oem/north/Hidden_Printer.qfp").c_str());
    std::remove(share("oem/south/Hidden_Printer.qfp").c_str());

    std::vector<std::string> order;
    char oem[QF_PATH_MAX];
    g_os->get_oem_dir(oem);
    // The order of directory entries depends on the file system, so the test asks the walker that
    // the system layer provides instead of expecting an alphabetical order.
    g_os->scan_subdirs(oem, collect, &order);
    std::string first;
    // Skips other subdirectories, such as the bundled acme, because they do not list Twin_Printer.
    for (const std::string &s : order)
        if (s == "north" || s == "south") {
            first = s;
            break;
        }
    ASSERT_FALSE(first.empty());
    // The walker leaves out names that begin with a dot, which is why the description in .hidden
    // can't be found below.
    for (const std::string &s : order)
        EXPECT_NE(s[0], '.');

    ASSERT_EQ(reader->open_description_file("Twin_Printer", 0), 0);
    EXPECT_EQ(reader->get_oem_flag(), 1);
    EXPECT_EQ(std::string(reader->get_oem_subdir()), first);
    EXPECT_EQ(model_of(reader), "Twin in " + first);
    reader->close_description_file();

    // The subdirectory that knows the name lacks its file: not found, and no oem flag.
    EXPECT_EQ(reader->open_description_file("Hidden_Printer", 0), -5);
    // The open before this one set the flag to 1 and stored a subdirectory name; neither may
    // survive into a failed lookup.
    EXPECT_EQ(reader->get_oem_flag(), 0);
    EXPECT_STREQ(reader->get_oem_subdir(), "");
}

TEST_F(description_test, DamagedOrHeaderlessDescriptionsFail)
{
    // A file that exists but can't be used does not give the -5 of a name that is not found. A
    // readable file without the header section and one with a wrong checksum give 1, while an item
    // ahead of the first section gives -999.
    struct bad_case {
        const char *name;
        std::string text;
        int result;
        const char *log;
    } cases[] = {
        {"No_Header", "[Driver]\nModule=Canon\n", 1,
         "qffile_class::open_description_file: wrong file contents"},
        {"Item_First", "Model=x\n[quillforge_printer_description]\n", -999,
         "qffile_class::open_description_file: could not open file\nItem_First"},
        {"Bad_Checksum", std::string("\xF5\x01\x02\x03\x04\x05\x06\x07", 8), 1,
         "inifile::open: wrong crc"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.name);
        write_description(c.name, c.text);
        env_->clear_log();
        EXPECT_EQ(reader->open_description_file(c.name, 0), c.result);
        EXPECT_NE(env_->log().find(c.log), std::string::npos) << env_->log();
        reader->close_description_file();
    }
}

TEST_F(description_test, MissingListsGiveNoProfilesAndEmptySizeAndScreenLists)
{
    // The lists are removed before the description is opened, because opening it also reads them.
    remove_list("profiles.lst");
    remove_list("pagesizes.lst");
    remove_list("screens.lst");
    ASSERT_EQ(open_and_scan("Epson_PhotoStudio_6C"), 0) << env_->log();
    // A missing profiles.lst leaves a null list and is logged with its path, while the other two
    // missing lists become empty objects. Callers must check the profile list for null.
    EXPECT_EQ(reader->get_profile_list(), nullptr);
    EXPECT_NE(env_->log().find(share("profiles/profiles.lst")), std::string::npos);
    ASSERT_NE(reader->get_pagesize_list(), nullptr);
    ASSERT_NE(reader->get_screen_list(), nullptr);
    EXPECT_EQ(record->screen_count, 0);
    EXPECT_EQ(record->pagesize_count, 8);      // the description's own sizes
    EXPECT_EQ(record->rgb_count, 2);           // built-in colour spaces only
    EXPECT_EQ(record->cmyk_count, 3);
    EXPECT_EQ(record->paper_count, 4);         // no profile papers
    // With an empty list the ids start at 1000, and each call hands out the next one, so two calls
    // never return the same id.
    EXPECT_EQ(reader->next_screen_id(), 1000);
    EXPECT_EQ(reader->next_screen_id(), 1001);
    EXPECT_EQ(reader->next_pagesize_id(), 1000);
}

TEST_F(description_test, ReopenListsReadsChangedListsAndDropsMissingOnes)
{
    ASSERT_EQ(open_and_scan("Epson_PhotoStudio_6C"), 0) << env_->log();
    EXPECT_EQ(record->screen_count, 1);
    EXPECT_EQ(reader->next_screen_id(), 1002);

    std::string screens = qf_test::read_file(share("profiles/screens.lst"));
    // The id 1007 leaves a gap after the ids in use, to show below that the next id is the highest
    // plus one, 1008, and that gaps are not filled.
    screens += "\n[Screen1007]\nName=Extra\nPrinter=Epson_PhotoStudio_6C\nCartridgeID=0\n"
               "PaperID=0\nQualityID=0\nInksaturation=100\nLPI=40000\nAngle=0\nShape=1\n"
               "Multiblack=0\nHalftoneMode=1\nMinInkdropsize=0\nWidthCorrection=10000\n"
               "LengthCorrection=10000\n";
    write_list("screens.lst", screens);
    remove_list("profiles.lst");
    remove_list("pagesizes.lst");
    env_->clear_log();
    // Reopening succeeds although two lists are gone; the loss shows in the log and in the null
    // lists.
    ASSERT_EQ(reader->reopen_lists(), 0);
    EXPECT_NE(env_->log().find("ERROR:\nqffile_class::open_description_file: could not open "
                               "profiles.lst\n" + share("profiles/profiles.lst")),
              std::string::npos)
        << env_->log();
    EXPECT_EQ(reader->get_profile_list(), nullptr);
    EXPECT_EQ(reader->get_pagesize_list(), nullptr);  // dropped, not emptied
    // The record is not updated by reopen_lists, so a new scan is needed before its counts reflect
    // the changed lists.
    ASSERT_EQ(reader->scan_description(record), 0) << env_->log();
    // Stops the test if the second screen is missing, since the next checks read screens[1].
    ASSERT_EQ(record->screen_count, 2);
    EXPECT_STREQ(record->screens[1].name, "Extra");
    EXPECT_EQ(record->screens[1].lpi, 40000);
    EXPECT_EQ(reader->next_screen_id(), 1008);
    EXPECT_EQ(record->pagesize_count, 8);
    EXPECT_EQ(reader->next_pagesize_id(), 1000);
    EXPECT_EQ(reader->next_pagesize_id(), 1000);  // no list open: always the first id

    // Lists that come back are read again.
    write_list("pagesizes.lst", "[Quillforge_Pagesize_list]\n[Size1010]\nName=Back\n"
                                "Printer=Epson_PhotoStudio_6C\nSize=5000,7000\n"
                                "Margins=100,100,100,100\n");
    ASSERT_EQ(reader->reopen_lists(), 0);
    ASSERT_EQ(reader->scan_description(record), 0) << env_->log();
    // The eight sizes of the description itself and the one from the list that came back. The next
    // id then follows 1010.
    EXPECT_EQ(record->pagesize_count, 9);
    EXPECT_EQ(reader->next_pagesize_id(), 1011);
}

TEST_F(description_test, ReopenWithoutDescriptionReportsTheMissingHeader)
{
    // Without an open description the result is 1, the same as for a description that lacks its
    // header section.
    EXPECT_EQ(reader->reopen_lists(), 1);
    EXPECT_NE(env_->log().find("qffile_class::open_description_file: wrong file contents"),
              std::string::npos);
    // Closing must be harmless when nothing is open, also twice in a row, and leaves the getters
    // returning null.
    reader->close_description_file();
    reader->close_description_file();
    EXPECT_EQ(reader->get_description(), nullptr);
    EXPECT_EQ(reader->get_profile_list(), nullptr);
}

} // namespace
