// The composer's option string: the "name=value" words of the configuration's option text,
// then colour spaces, intent, collation and the custom page size, split as the print system
// splits it.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>

#include "job/qffilter_class.h"
#include "job/option_words.h"
#include "ppd/ppd_test_util.h"
#include "ppd/ppdfile_class.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"

namespace qf_test {
namespace {

// The option string as libcups parses it.
std::map<std::string, std::string> cups_pairs(const std::string &text)
{
    // Parsing starts from no options and a null array, so libcups allocates the array. A name
    // given twice keeps its last value, which later checks rely on.
    cups_option_t *options = nullptr;
    int n = cupsParseOptions(text.c_str(), 0, &options);
    std::map<std::string, std::string> pairs;
    for (int i = 0; i < n; i++)
        pairs[options[i].name] = options[i].value;
    // Releases the array with its strings; the map holds copies of its own and outlives them.
    cupsFreeOptions(n, options);
    return pairs;
}

TEST(option_words, AssignmentsAreKeptAndQuotedBlanksStayInOneWord)
{
    // Words after "-o" are kept with their quotes and end in one blank each, while "-r" and its
    // word vanish: "-r media -r Duplex" leaves nothing. Empty and null text both give an empty
    // string.
    struct word_case {
        const char *text, *expected;
    } cases[] = {
        {" -o PageSize='A4' -r media -o morvMirror=1", "PageSize='A4' morvMirror=1 "},
        {"-o InputSlot='Upper Tray' -o x=\"a b=c\" -r Duplex", "InputSlot='Upper Tray' x=\"a b=c\" "},
        {"-r media -r Duplex", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const word_case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        EXPECT_EQ(c.expected, option_assignments(c.text));
    }
}

// A store with a new configuration of the photo printer, and an engine whose window store
// it is.
class option_string_test : public ppd_store_writer {
protected:
    void SetUp() override
    {
        ppd_store_writer::SetUp();
        open_store();
        new_config("Epson_PhotoStudio_6C");
        // The engine gets no store here. Each test that needs one calls set_window_prefs itself,
        // so the first test can see the engine without it.
        engine = new qffilter_class();
    }
    void TearDown() override
    {
        // The engine goes before the base fixture is torn down, because it may have been handed
        // the fixture's store.
        delete engine;
        ppd_store_writer::TearDown();
    }
    qffilter_class *engine = nullptr;
};

TEST_F(option_string_test, WithoutAWindowStoreTheTextIsEmpty)
{
    EXPECT_EQ("", engine->build_option_string());
}

TEST_F(option_string_test, ConfigurationOptionsThenTheComposersOwn)
{
    engine->set_window_prefs(store);
    ASSERT_EQ(0, store->set_item_value(QFI_INTENT, 6));
    ASSERT_EQ(0, store->set_item_value(QFI_COLLATE, 1));
    // The configuration's "-o" options, one by one as the print system reads them.
    std::map<std::string, std::string> config;
    // The text is read as pairs of blank-separated words, a switch and its option. A value with a
    // blank inside would shift the pairs after it, so this reading needs options without blanks.
    std::istringstream words(writer->get_ppd_options(store));
    for (std::string switch_word, option; words >> switch_word >> option;)
        if (switch_word == "-o")
            for (const auto &p : cups_pairs(option))
                config.insert(p);
    // Guards the loop below, which would pass without comparing anything if the map were empty.
    ASSERT_GT(config.size(), 20u);

    std::string text = engine->build_option_string();
    EXPECT_EQ(std::string::npos, text.find("-o ")) << text;
    EXPECT_EQ(std::string::npos, text.find("-r ")) << text;
    std::map<std::string, std::string> pairs = cups_pairs(text);
    for (const auto &o : config) {
        // The composer adds these three itself after the configuration's options, and the later
        // value wins in parsing. They are checked against the store further down.
        if (o.first == "morvColorspace" || o.first == "morvCMYKspace" || o.first == "morvIntent")
            continue;
        // A name missing from the text yields an empty value here, so it fails against any value
        // that is not empty.
        EXPECT_EQ(o.second, pairs[o.first]) << o.first;
    }
    EXPECT_EQ(0u, pairs.count("media"));
    EXPECT_EQ(0u, pairs.count("Duplex"));
    EXPECT_EQ(std::to_string(store->get_item_id(QFI_COLORSPACE)), pairs["morvColorspace"]);
    EXPECT_EQ(std::to_string(store->get_item_id(QFI_CMYKSPACE)), pairs["morvCMYKspace"]);
    EXPECT_EQ("colorimetric-relative_1", pairs["morvIntent"]);
    EXPECT_EQ("1", pairs["collate"]);
    EXPECT_EQ("none", pairs["CustomPageSize"]);
}

TEST_F(option_string_test, TheTailFollowsIntentAndPageSize)
{
    engine->set_window_prefs(store);
    struct tail_case {
        const char *what;
        int intent;   // the store keeps intents 0 to 7, each with its keyword
        bool custom;
        const char *tail;
    } cases[] = {
        {"named size", 1, false, " morvIntent=perception_0 collate=0 CustomPageSize=none"},
        {"custom size", 6, true, " morvIntent=colorimetric-relative_1 collate=0 CustomPageSize="},
    };
    for (const tail_case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, store->set_item_value(QFI_INTENT, c.intent));
        ASSERT_EQ(0, store->set_item_value(QFI_COLLATE, 0));
        if (c.custom) {
            // A page size id of 0 selects the custom size; the named case needs an id above 0. The
            // id is read back because the setter's result is not looked at.
            store->set_item_id(QFI_PAGESIZE, 0);
            ASSERT_EQ(0, store->get_item_id(QFI_PAGESIZE));
            ASSERT_EQ(0, store->set_item_value(QFI_PAGEWIDTH, 10000));
        } else {
            ASSERT_GT(store->get_item_id(QFI_PAGESIZE), 0);
        }
        std::string tail = c.tail;
        if (c.custom)
            tail += std::to_string(store->get_item_value(QFI_PAGEWIDTH)) + "x" +
                    std::to_string(store->get_item_value(QFI_PAGEHEIGHT));
        std::string text = engine->build_option_string();
        // Without this check a text shorter than the tail would wrap the unsigned difference, and
        // substr would throw instead of reporting a failed expectation.
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(tail, text.substr(text.size() - tail.size())) << text;
    }
}

} // namespace
} // namespace qf_test
