// Tests of the manual and help browser: the topic table in both languages, topics without a
// page, the browser started in the background with the location as one word (a stand-in
// browser records its arguments), hostile texts, over-long lines and the development location.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/test_env.h"
#include "system/standin_commands.h"

namespace {

// The stand-in browser's recorded calls, once the background start has written them.
std::string wait_for_calls(const qf_test::standin_commands &bin, size_t lines)
{
    for (int i = 0; i < 500; i++) {
        std::string calls = bin.calls();
        size_t n = 0;
        for (char c : calls)
            n += c == '\n';
        if (n >= lines)
            return calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return bin.calls();
}

struct topic_row {
    int topic, english, german;
};

const topic_row topics[] = {
    {0, 2, 2},    {1, 4, 4},    {2, 5, 5},    {3, 8, 8},    {4, 14, 14},  {5, 15, 15},
    {6, 16, 16},  {7, 17, 17},  {8, 21, 21},  {9, 38, 39},  {10, 40, 41}, {11, 40, 41},
    {12, 43, 45}, {13, 52, 55}, {14, 50, 53}, {15, 1, 1},   {17, 57, 60}, {18, 23, 23},
    {19, 26, 27}, {20, 26, 27}, {21, 33, 34}, {22, 34, 35}, {23, 30, 31}, {24, 58, 61},
    {26, 66, 69}, {25, 84, 87}, {27, 77, 80}, {28, 79, 82},
};

// Every topic of the table opens its page of the English or the German manual; the line is
// logged and the browser (the HelpBrowser setting) gets the location as one argument.
TEST(os_manual, TopicsOpenTheirPagesInBothLanguages)
{
    for (const char *language : {"en", "DE"}) {
        qf_test::scoped_env chosen("LANGUAGE", language);
        qf_test::scoped_env lang("LANG", language);
        qf_test::env e;
        qf_test::standin_commands bin(e.path("standin"));
        // One write per call: browsers started in the background may run at the same time.
        bin.add("qfbrowser",
                "line=$(printf '%s|' \"$@\"); printf '%s\\n' \"$line\" >> \"$QF_STANDIN_LOG\"\n");
        ASSERT_EQ(0, g_os->set_help_browser("qfbrowser"));
        bool german = language[0] == 'D';
        std::string expected;
        for (const topic_row &t : topics) {
            g_os->open_manual_page(t.topic);
            int page = german ? t.german : t.english;
            expected += std::string("./") + (german ? "Quillforge_Handbuch.pdf" : "Quillforge_Manual.pdf") +
                        "?page=" + std::to_string(page) + "#page=" + std::to_string(page) + "|\n";
        }
        std::string calls = wait_for_calls(bin, sizeof(topics) / sizeof(topics[0]));
        // Background starts may finish in any order: compare the sorted lines.
        auto sorted = [](const std::string &s) {
            std::vector<std::string> v;
            for (size_t at = 0, next; at < s.size(); at = next + 1) {
                next = s.find('\n', at);
                v.push_back(s.substr(at, next - at));
            }
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(sorted(expected), sorted(calls)) << language;
        EXPECT_NE(std::string::npos, e.log().find("qfbrowser './Quillforge_"));
        char browser[260];
        g_os->get_browser(browser);
        EXPECT_STREQ("qfbrowser", browser);
    }
}

// Topics without a page open nothing and log nothing.
TEST(os_manual, TopicsWithoutAPageOpenNothing)
{
    qf_test::env e;
    qf_test::standin_commands bin(e.path("standin"));
    bin.add("qfbrowser", "echo called >> \"$QF_STANDIN_LOG\"\n");
    ASSERT_EQ(0, g_os->set_help_browser("qfbrowser"));
    e.clear_log();
    for (int topic : {16, 29, 40, -1})
        g_os->open_manual_page(topic);
    EXPECT_EQ("", e.log());
    g_os->open_manual_page(15);
    EXPECT_EQ("called\n", wait_for_calls(bin, 1));
}

// A URL reaches the browser as it is, as one argument, and runs nothing.
TEST(os_manual, HostileUrlStaysOneArgument)
{
    {
        qf_test::env e;
        qf_test::standin_commands bin(e.path("standin"));
        // One write per call: browsers started in the background may run at the same time.
        bin.add("qfbrowser",
                "line=$(printf '%s|' \"$@\"); printf '%s\\n' \"$line\" >> \"$QF_STANDIN_LOG\"\n");
        ASSERT_EQ(0, g_os->set_help_browser("qfbrowser"));
        const std::string url = "http://example.com/?a='b'&c=$(touch pwned3);`id`";
        EXPECT_EQ(0, g_os->open_help_url(url.c_str()));
        EXPECT_EQ(url + "|\n", wait_for_calls(bin, 1));
        EXPECT_FALSE(qf_test::exists("pwned3"));
    }
}

// A system configuration found without a path given to init points at the manual in the doc
// directory with a file: location.
TEST(os_manual, InstalledManualIsAFileLocation)
{
    qf_test::env e("QFPATH_DOC=/usr/share/quillforge/doc\n");
    qf_test::standin_commands bin(e.path("standin"));
    bin.add("qfbrowser",
            "line=$(printf '%s|' \"$@\"); printf '%s\\n' \"$line\" >> \"$QF_STANDIN_LOG\"\n");
    ASSERT_EQ(0, g_os->set_help_browser("qfbrowser"));
    qf_test::scoped_env config("QUILLFORGE_SYSTEM_CONFIG", e.path("system.cfg").c_str());
    os_class installed;
    installed.set_home_override(e.path("home").c_str());
    ASSERT_EQ(0, installed.init(nullptr));
    installed.open_manual_page(12);
    EXPECT_EQ("file:///usr/share/quillforge/doc/Quillforge_Manual.pdf?page=43#page=43|\n",
              wait_for_calls(bin, 1));
}

// A browser line that does not fit its 359 characters is refused and logged, never cut.
TEST(os_manual, LongLinesAreRefused)
{
    qf_test::env e("QFPATH_DOC=/" + std::string(250, 'd') + "\n");
    qf_test::standin_commands bin(e.path("standin"));
    bin.add("qfbrowser", "echo called >> \"$QF_STANDIN_LOG\"\n");
    ASSERT_EQ(0, g_os->set_help_browser(("qfbrowser" + std::string(120, 'x')).c_str()));
    qf_test::scoped_env config("QUILLFORGE_SYSTEM_CONFIG", e.path("system.cfg").c_str());
    os_class installed;
    installed.set_home_override(e.path("home").c_str());
    ASSERT_EQ(0, installed.init(nullptr));
    FILE *log = tmpfile();
    installed.set_logfile(log);
    installed.open_manual_page(12);
    fflush(log);
    rewind(log);
    char text[512] = "";
    size_t n = fread(text, 1, sizeof(text) - 1, log);
    text[n] = 0;
    fclose(log);
    EXPECT_STREQ("ERROR:\nos::open_manual_page: browser command line too long\n", text);
}

} // namespace
