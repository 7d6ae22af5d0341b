// Tests of the text handling of the colour accuracy report: escaped user texts, well-formed
// label line breaks, and results cut to the buffer without overrunning it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "calibration/report_markup.h"

namespace {

TEST(report_markup_test, EscapesUserTextsAndKeepsLabelMarkup)
{
    const struct {
        const char *in;
        const char *text;    // as a user text
        const char *label;   // as a label
    } cases[] = {
        {"<script>alert(\"x\")</script>", "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;",
         "<script>alert(\"x\")</script>"},
        {"Tom & Jerry's", "Tom &amp; Jerry&#39;s", "Tom &amp; Jerry's"},
        // References stand as written; an "&" that starts none is escaped.
        {"&Delta;E &#916; &#x394; &amp;", "&amp;Delta;E &amp;#916; &amp;#x394; &amp;amp;",
         "&Delta;E &#916; &#x394; &amp;"},
        {"a&b &c d& &;e &# &#x; &Delta", "a&amp;b &amp;c d&amp; &amp;;e &amp;# &amp;#x; &amp;Delta",
         "a&amp;b &amp;c d&amp; &amp;;e &amp;# &amp;#x; &amp;Delta"},
        {"Tolerance<br>Standard", "Tolerance&lt;br&gt;Standard", "Tolerance<br />Standard"},
        {"a<BR>b<br>c<br />", "a&lt;BR&gt;b&lt;br&gt;c&lt;br /&gt;", "a<br />b<br />c<br />"},
        {"Max. &Delta;E", "Max. &amp;Delta;E", "Max. &Delta;E"},
        {"Gr\xc3\xbc\xc3\x9f" "e", "Gr\xc3\xbc\xc3\x9f" "e", "Gr\xc3\xbc\xc3\x9f" "e"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        char out[128];
        EXPECT_EQ(report_markup::escape_text(c.in, out, sizeof out), strlen(c.text));
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(report_markup::label_markup(c.in, out, sizeof out), strlen(c.label));
        EXPECT_STREQ(out, c.label);
    }
}

TEST(report_markup_test, CutsToTheBuffer)
{
    char out[8];
    memset(out, 'x', sizeof out);
    // The full length is reported; the buffer holds what fits and its terminator.
    EXPECT_EQ(report_markup::escape_text("&&&", out, 6), 15u);
    EXPECT_STREQ(out, "&amp;");
    EXPECT_EQ(out[6], 'x');
    EXPECT_EQ(report_markup::label_markup("a<br>", out, 4), 7u);
    EXPECT_STREQ(out, "a<b");
    EXPECT_EQ(report_markup::escape_text(nullptr, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

TEST(report_markup_test, DecimalsWithAPointUnderACommaLocale)
{
    const char *german = nullptr;
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name)) {
            german = name;
            break;
        }
    if (!german)
        GTEST_SKIP() << "no German locale";
    const struct {
        double value;
        const char *text;
    } cases[] = {{3.0, "3.0"}, {2.45, "2.5"}, {-0.04, "-0.0"}, {123.456, "123.5"}, {0.5, "0.5"}};
    char out[32];
    for (const auto &c : cases) {
        report_markup::decimal_text(c.value, out);
        EXPECT_STREQ(out, c.text) << c.value;
    }
    // The user's locale is as it was.
    char own[32];
    snprintf(own, sizeof own, "%3.1f", 0.5);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_STREQ(own, "0,5");
}

} // namespace
