// Print-command option text of a configuration: its parts, the length limit, and the saved
// destination options it gives through the back end and through the real lpoptions.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <sys/stat.h>
#include <thread>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/cupsd_harness.h"
#include "common/store_fixture.h"
#include "common/test_env.h"
#include "ppd/ppd_test_util.h"
#include "ppd/ppdfile_class.h"
#include "prefs/prefs_class.h"
#include "spool/cups_class.h"
#include "spool/spoolsystem_class.h"

namespace {

using ppd_options = qf_test::ppd_store_writer;

// The text split into arguments as a shell would give them to lp or lpoptions.
std::vector<std::string> arguments(const std::string &text)
{
    // Splits at white space and knows no quotes or backslashes, so it matches a shell only as long
    // as the text needs neither.
    std::vector<std::string> args;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        args.push_back(word);
    return args;
}

// The "-o" options of a text as cupsParseOptions reads them, and the names after "-r".
struct parsed_text {
    // A name given twice keeps its last value, so a repeated option goes unnoticed here.
    std::map<std::string, std::string> set;
    // Kept in the order of the text, which the tests compare.
    std::vector<std::string> removed;
};

parsed_text parse(const std::string &text)
{
    parsed_text out;
    std::vector<std::string> args = arguments(text);
    // Words are taken in pairs of switch and argument. Writing i + 1 < size() leaves a lone last
    // word alone and also holds for an empty list, where size() - 1 would wrap around. The check
    // for an even count below reports the lone word.
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "-r") {
            out.removed.push_back(args[i + 1]);
            continue;
        }
        EXPECT_EQ("-o", args[i]) << text;
        cups_option_t *options = nullptr;
        // Each argument must hold exactly one option. The array belongs to libcups and is freed
        // after its strings have been copied into the map.
        int count = cupsParseOptions(args[i + 1].c_str(), 0, &options);
        EXPECT_EQ(1, count) << args[i + 1];
        for (int n = 0; n < count; n++)
            out.set[options[n].name] = options[n].value;
        cupsFreeOptions(count, options);
    }
    EXPECT_EQ(0u, args.size() % 2) << text;
    return out;
}

TEST_F(ppd_options, FullColourConfigurationGivesItsGoldenText)
{
    open_store();
    new_config("Epson_PhotoStudio_6C");
    // Most values lie between two choices to show the rounding: contrast -3 gives -5, gamut 44
    // gives 40, and a light of 6250, halfway between 60 and 65, gives 65. The angle 47300 is split
    // into 45 and 23 tenths.
    struct row {
        int item, value;
    } settings[] = {
        {QFI_BRIGHTNESS, 3},      {QFI_CONTRAST, -3},      {QFI_SHADOWS, -46},
        {QFI_GAMUT, 44},          {QFI_REFLIGHT, 6250},    {QFI_SCREENLPIK, 45500},
        {QFI_SCREENANGLEK, 47300}, {QFI_SCREENSEPARATION_1, 1}, {QFI_PRETTYPRINT, 1},
        {QFI_AUTOROTATE, 1},      {QFI_MIRROR, 1},         {QFI_INTENT, 6},
        {QFI_WIDTHCORRECTION, 10}, {QFI_ROLLWIDTH, 8000},
    };
    for (const row &r : settings)
        ASSERT_EQ(0, store->set_item_value(r.item, r.value)) << r.item;
    std::string text = writer->get_ppd_options(store);
    std::string golden =
        qf_test::read_file(std::string(QF_TEST_SOURCE_DIR) + "/ppd/data/options-photo.txt");
    // Stops at an empty golden text, where the comparison would say little about the cause.
    ASSERT_FALSE(golden.empty());
    // The golden file ends with a newline that the option text doesn't have.
    EXPECT_EQ(golden, text + "\n");

    parsed_text p = parse(text);
    // The comparison above already covers the whole text; this table names the single option that
    // is wrong.
    std::map<std::string, std::string> expected = {
        {"PageSize", "A4"},          {"Resolution", "720x720dpi"}, {"ColorModel", "RGB"},
        {"MediaType", "PremiumGlossyPhotoPaper_0"}, {"InkType", "PhotoBlack_1"},
        {"morvBrightness", "5"},     {"morvContrast", "-5"},      {"morvShadows", "-50"},
        {"morvGamut", "40"},         {"morvRefLight", "65"},      {"morvScreenLPI", "44"},
        {"morvScreenLPI2", "15"},    {"morvScreenAngle", "45"},   {"morvScreenAngle2", "23"},
        {"morvScreenSeparation", "2"}, {"prettyprint", "true"},   {"morvMirror", "1"},
        {"morvIntent", "colorimetric-relative_1"}, {"morvScreenPrintWidthCorrection", "2"},
        {"morvAutorotateOnRoll", "8000"}, {"morvScreenInkdropSize", "1"},
        {"sides", "one-sided"},
    };
    for (const auto &e : expected)
        EXPECT_EQ(e.second, p.set[e.first]) << e.first;
    // Options saved earlier stay with a destination unless they are replaced or removed, so the
    // text has to remove these three by name. Their order counts here.
    EXPECT_EQ((std::vector<std::string>{"media", "Duplex", "orientation-requested"}), p.removed);
}

TEST_F(ppd_options, SingleChoicesAreLeftOutAndRoundingFollowsTheSteps)
{
    open_store();
    new_config("Image_File");
    // Values are rounded to the nearest step, alike on both sides of zero: brightness 3 and -3
    // give 5 and -5, 2 and -2 give 0. Switched-off pretty printing expects an empty text, which is
    // what the map gives for a name it doesn't hold.
    struct row {
        int item, value;
        const char *option, *expected;
    } rows[] = {
        {QFI_BRIGHTNESS, 3, "morvBrightness", "5"},   {QFI_BRIGHTNESS, 2, "morvBrightness", "0"},
        {QFI_BRIGHTNESS, -3, "morvBrightness", "-5"}, {QFI_BRIGHTNESS, -2, "morvBrightness", "0"},
        {QFI_SHADOWS, -46, "morvShadows", "-50"},     {QFI_SHADOWS, 44, "morvShadows", "40"},
        {QFI_REFLIGHT, 6200, "morvRefLight", "60"},   {QFI_REFLIGHT, 6250, "morvRefLight", "65"},
        {QFI_SCREENLPIK, 45500, "morvScreenLPI", "44"},
        {QFI_SCREENLPIK, 45500, "morvScreenLPI2", "15"},
        {QFI_SCREENANGLEK, 47300, "morvScreenAngle", "45"},
        {QFI_SCREENANGLEK, 47300, "morvScreenAngle2", "23"},
        {QFI_PRETTYPRINT, 0, "prettyprint", ""},
        {QFI_SCREENSEPARATION_3, 1, "morvScreenSeparation", "4"},
    };
    for (const row &r : rows) {
        ASSERT_EQ(0, store->set_item_value(r.item, r.value));
        parsed_text p = parse(writer->get_ppd_options(store));
        EXPECT_EQ(r.expected, p.set[r.option]) << r.option << " " << r.value;
    }
    // One paper, one cartridge, one feed, one tray: none of the four options.
    parsed_text p = parse(writer->get_ppd_options(store));
    // Uses count, since the index operator would add the missing name to the map.
    for (const char *name : {"MediaType", "InkType", "InputSlot", "OutputBin"})
        EXPECT_EQ(0u, p.set.count(name)) << name;
    // Pretty printing was set to 0 in the rows above, so the text removes the option, ahead of the
    // other removals.
    EXPECT_EQ("prettyprint", p.removed.front());
}

TEST_F(ppd_options, ATextNearItsLimitHoldsWholeOptionsOnly)
{
    // Names of 200 characters make the text longer than 3071 bytes.
    std::string longname(200, 'n');
    std::string desc = std::string(qf_test::base_description) + qf_test::one_mode;
    // The search for Name= starts at the section's header, so the name replaced is that section's
    // own. The 5 is the length of "Name=".
    for (const char *section : {"Cartridge0", "Feed0", "Tray0"})
        desc.replace(desc.find("Name=", desc.find(std::string("[") + section + "]")), 5,
                     "Name=" + longname.substr(0, 150) + section);
    // Adds further entries, because an option with a single choice would be left out of the text.
    // Cartridges, feeds and trays start at 1, as their number 0 is in the base description; papers
    // start at 0.
    for (int i = 0; i < 2; i++) {
        desc += "\n[Paper" + std::to_string(i) + "]\nName=" + longname + std::to_string(i) +
                "\nMatch=plain\n";
        desc += "\n[Cartridge" + std::to_string(i + 1) + "]\nName=" + longname + "c" +
                std::to_string(i) + "\nMatchtable=none\nColor=1\n";
        desc += "\n[Feed" + std::to_string(i + 1) + "]\nName=" + longname + "f" +
                std::to_string(i) + "\n";
        desc += "\n[Tray" + std::to_string(i + 1) + "]\nName=" + longname + "t" +
                std::to_string(i) + "\n";
    }
    desc += std::string(qf_test::two_sizes);
    // The page size gets the long name too, so PageSize alone takes more than 200 characters.
    desc.replace(desc.find("Name=A4"), 7, "Name=" + longname);
    for (int s = 0; s < 20; s++)
        desc += std::string("\n[Setting") + (char)('A' + s) + "]\nName=S\nChoice0=0,Off\n";
    add_printer("Long_Names", desc);
    open_store();
    new_config("Long_Names");
    std::string text = writer->get_ppd_options(store);
    // The upper bound is the limit itself. The lower one shows that the text was filled close to
    // it and not cut far too early.
    EXPECT_LE(text.size(), 3071u);
    EXPECT_GT(text.size(), 2900u);
    // The removals stand at the very end, so they must still fit after options have been left out
    // for want of room.
    std::string end = " -r media -r Duplex -r orientation-requested";
    EXPECT_EQ(end, text.substr(text.size() - end.size()));
    // Every option is whole: each "-o" word has a name, '=' and a value.
    parsed_text p = parse(text);
    for (const auto &option : p.set)
        EXPECT_FALSE(option.second.empty()) << option.first;
    std::string log = env_->log();
    EXPECT_NE(std::string::npos, log.find("option left out")) << log;
    // The page size is kept although its name is one of the long ones.
    EXPECT_EQ(1u, p.set.count("PageSize"));
}

TEST_F(ppd_options, LpoptionsAndTheBackEndSaveTheSameDestinationOptions)
{
    open_store();
    new_config("HP_InkDesk_D500");
    // 12 lies between two steps of 5 and is saved as 10, which differs from the 50 the queue
    // starts with.
    ASSERT_EQ(0, store->set_item_value(QFI_BRIGHTNESS, 12));
    ASSERT_EQ(0, store->set_item_value(QFI_PRETTYPRINT, 1));
    std::string text = writer->get_ppd_options(store);
    std::string ppd = env_->path("d500.ppd");
    ASSERT_EQ(0, writer->write_config_ppd(store, ppd.c_str(), 0));

    qf_test::cupsd_harness cupsd;
    if (!cupsd.start())
        GTEST_SKIP() << "no private print server: " << cupsd.why();
    ASSERT_EQ(0, cupsd.cups_command({"lpadmin", "-p", "Office", "-E", "-v", "file:/dev/null",
                                     "-P", ppd}));
    // Options the queue had saved before: one the text replaces, one it removes, one it
    // leaves alone.
    std::string start = "Dest Office morvBrightness=50 media=A5 Contrast=7\n";
    // The user's saved destinations, under HOME.
    mkdir(env_->path(".cups").c_str(), 0700);
    std::string saved = env_->path(".cups/lpoptions");
    // Has to stay in scope until both lpoptions and the back end have run, as both find the saved
    // file through HOME.
    qf_test::scoped_env home("HOME", env_->root().c_str());
    ASSERT_TRUE(qf_test::write_file(saved, start));
    std::vector<std::string> argv = {"lpoptions", "-p", "Office"};
    for (const std::string &a : arguments(text))
        argv.push_back(a);
    std::string out;
    ASSERT_EQ(0, cupsd.cups_command(argv, &out)) << out;
    // Read before the file is set back to its start, so that both ways begin with the same saved
    // options.
    std::string by_lpoptions = qf_test::read_file(saved);

    ASSERT_TRUE(qf_test::write_file(saved, start));
    // libcups reads HOME once per thread: the back end runs in a thread of its own, started
    // after HOME points into the test directory.
    int results[3] = {-1, -1, -1};
    std::thread run([&]() {
        cups_class *backend = new cups_class();
        if (!backend)
            return;
        // A step that isn't reached leaves its result at -1, so a failed open fails the checks
        // after the join as well.
        results[0] = backend->internal_open();
        if (results[0] == 0) {
            // The destinations must be loaded before the options are applied to them. The changed
            // list is then written by cupsSetDests2, which returns 0 on success, and is freed
            // after that.
            backend->load_dests();
            results[1] = backend->apply_options("Office", text.c_str());
            results[2] = cupsSetDests2(backend->get_connection(), backend->get_num_dests(),
                                       backend->get_dests());
            backend->free_dests();
            backend->close();
        }
        delete backend;
    });
    // The results and the saved file may be read only after the thread has ended.
    run.join();
    EXPECT_EQ(0, results[0]);
    EXPECT_EQ(0, results[1]);
    EXPECT_EQ(0, results[2]);
    std::string by_backend = qf_test::read_file(saved);

    // Both files must be equal byte for byte. The checks after it make sure that they aren't equal
    // merely because neither way changed anything.
    EXPECT_EQ(by_lpoptions, by_backend);
    EXPECT_NE(std::string::npos, by_backend.find("morvBrightness=10")) << by_backend;
    EXPECT_NE(std::string::npos, by_backend.find("Contrast=7")) << by_backend;
    EXPECT_EQ(std::string::npos, by_backend.find("media=")) << by_backend;
}

} // namespace
