// Tests of the locale string files: the file of the system layer's language, texts and tool
// tips by key with the caller's defaults, the languages list, and the UTF-8 to ISO-8859-1
// conversion checked against the C library's iconv.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/test_env.h"
#include "settings/localefile_class.h"

namespace {

const char *const english_file =
    "; English texts of the driver\n"
    "[ppdoption]\n"
    "PageSize = \"Page size\", \"Size of the paper\"\n"
    "Resolution = \"Resolution\", \"\"\n"
    "Quality = \"Print quality\"\n"
    "Empty =\n"
    "[qfcfg_screentestpage]\n"
    "Title = \"Screen test page\", \"Prints every screen\"\n";

const char *const german_file =
    "[ppdoption]\n"
    "PageSize = \"Papierformat\", \"Gr\xC3\xB6\xC3\x9F" "e des Papiers\"\n";

const char *const french_file =
    "[ppdoption]\n"
    "PageSize = \"Format du papier\"\n";

const char *const languages_file =
    "[languages]\n"
    "de = \"Deutsch\", \"de_DE\"\n"
    "en = \"English\"\n"
    "fr = \"Fran\xC3\xA7" "ais\", \"fr_FR\"\n";

class Localefile : public qf_test::env_test {
protected:
    void TearDown() override
    {
        locale.close();
        locale.close_iconv();
        qf_test::env_test::TearDown();
    }
    std::string locale_dir()
    {
        std::string dir = env_->path("share/locale");
        mkdir(dir.c_str(), 0700);
        return dir;
    }
    void install(const char *name, const char *text)
    {
        ASSERT_TRUE(qf_test::write_file(locale_dir() + "/" + name, text));
    }
    void install_all()
    {
        install("quillforge_en.loc", english_file);
        install("quillforge_de.loc", german_file);
        install("quillforge_fr.loc", french_file);
        install("languages.loc", languages_file);
    }
    localefile_class locale;
};

TEST_F(Localefile, NothingInstalledGivesTheDefaults)
{
    EXPECT_NE(locale.open(g_os->get_language(), 0), 0);
    EXPECT_EQ(locale.is_loaded(), 0);
    EXPECT_EQ(locale.select_section("ppdoption"), 0);
    EXPECT_STREQ(locale.get_text("PageSize", "Page size"), "Page size");
    EXPECT_STREQ(locale.get_tooltip("PageSize", "tip"), "tip");
    EXPECT_EQ(locale.first_item(), nullptr);
    EXPECT_EQ(locale.open_languages(), 1);
    EXPECT_STREQ(locale.get_language_code(0), "en");
    EXPECT_NE(env_->log().find("inilanguage == NULL\n"), std::string::npos);
    EXPECT_STREQ(locale.get_language_name(0), "English");
    EXPECT_STREQ(locale.get_language_extra(0), "C");
    EXPECT_EQ(g_support->live_blocks(), 0);
}

TEST_F(Localefile, TextsAndTooltipsByKey)
{
    install_all();
    ASSERT_EQ(locale.open("en", 0), 0);
    EXPECT_EQ(locale.is_loaded(), 1);
    ASSERT_EQ(locale.select_section("ppdoption"), 0);
    struct key_case {
        const char *key, *text, *tooltip;
    };
    const key_case cases[] = {
        {"PageSize", "Page size", "Size of the paper"},
        {"pagesize", "Page size", "Size of the paper"},   // keys ignore case
        {"Resolution", "Resolution", "(default)"},        // empty second value: no tool tip
        {"Quality", "Print quality", "(default)"},        // no second value
        {"Empty", "", "(default)"},                       // one empty value
        {"Missing", "(default)", "(default)"},
        {"Title", "(default)", "(default)"},              // another section's key
    };
    for (const key_case &c : cases) {
        EXPECT_STREQ(locale.get_text(c.key, "(default)"), c.text) << c.key;
        EXPECT_STREQ(locale.get_tooltip(c.key, "(default)"), c.tooltip) << c.key;
    }
    std::vector<std::string> names;
    for (const char *n = locale.first_item(); n; n = locale.next_item())
        names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"PageSize", "Resolution", "Quality", "Empty"}));

    ASSERT_EQ(locale.select_section("qfcfg_screentestpage"), 0);
    EXPECT_STREQ(locale.get_text("Title", "x"), "Screen test page");
    EXPECT_STREQ(locale.get_tooltip("Title", "x"), "Prints every screen");

    // A missing section answers nothing from whichever section the file holds first.
    EXPECT_EQ(locale.select_section("xqfconfig_strings"), 1);
    EXPECT_STREQ(locale.get_text("PageSize", "(default)"), "(default)");
    EXPECT_EQ(locale.first_item(), nullptr);

    locale.close();
    EXPECT_EQ(locale.is_loaded(), 0);
    EXPECT_STREQ(locale.get_text("PageSize", "(default)"), "(default)");
    EXPECT_EQ(g_support->live_blocks(), 0);
    EXPECT_EQ(env_->log().find("ERROR"), std::string::npos) << env_->log();
}

// The system layer picks the language from LANGUAGE and LANG (English otherwise); the file
// of that language is read, and a language without a file leaves every text at its default.
TEST(LocalefileLanguage, FileOfTheSystemLanguage)
{
    struct lang_case {
        const char *language, *lang, *code, *text;
    };
    const lang_case cases[] = {
        {nullptr, "de_DE.UTF-8", "de", "Papierformat"},
        {"fr_FR:de", "de_DE", "de", "Papierformat"},
        {nullptr, "fr_CA.UTF-8", "fr", "Format du papier"},
        {nullptr, "it_IT.UTF-8", "en", "Page size"},
        {nullptr, nullptr, "en", "Page size"},
        {nullptr, "es_ES.UTF-8", "es", "(default)"},
    };
    qf_test::scoped_env language("LANGUAGE"), lang("LANG");
    for (const lang_case &c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(no LANG)");
        language.set(c.language);
        lang.set(c.lang);
        qf_test::env env;
        std::string dir = env.path("share/locale");
        mkdir(dir.c_str(), 0700);
        qf_test::write_file(dir + "/quillforge_en.loc", english_file);
        qf_test::write_file(dir + "/quillforge_de.loc", german_file);
        qf_test::write_file(dir + "/quillforge_fr.loc", french_file);
        EXPECT_STREQ(g_os->get_language(), c.code);
        localefile_class locale;
        int result = locale.open(g_os->get_language(), 0);
        EXPECT_EQ(result == 0, std::string(c.text) != "(default)");
        locale.select_section("ppdoption");
        EXPECT_STREQ(locale.get_text("PageSize", "(default)"), c.text);
        locale.close();
    }
}

TEST_F(Localefile, WorkingDirectoryFirstAndFullPath)
{
    install_all();
    std::string cwd_locale = env_->path("work/locale");
    mkdir(env_->path("work").c_str(), 0700);
    mkdir(cwd_locale.c_str(), 0700);
    qf_test::write_file(cwd_locale + "/quillforge_en.loc", "[ppdoption]\nPageSize = \"cwd\"\n");
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof(old_cwd)), nullptr);
    ASSERT_EQ(chdir(env_->path("work").c_str()), 0);

    struct open_case {
        const char *language;
        int working_dir_first;
        const char *text;
    };
    const open_case cases[] = {
        {"en", 1, "cwd"},               // the working directory's file wins
        {"en", 0, "Page size"},         // the share directory only
        {"de", 1, "Papierformat"},      // none under the working directory: the share one
    };
    for (const open_case &c : cases) {
        ASSERT_EQ(locale.open(c.language, c.working_dir_first), 0) << c.language;
        locale.select_section("ppdoption");
        EXPECT_STREQ(locale.get_text("PageSize", "(default)"), c.text) << c.language;
    }
    EXPECT_EQ(chdir(old_cwd), 0);

    ASSERT_EQ(locale.open_path((locale_dir() + "/quillforge_fr.loc").c_str()), 0);
    EXPECT_EQ(locale.is_loaded(), 1);
    locale.select_section("ppdoption");
    EXPECT_STREQ(locale.get_text("PageSize", "(default)"), "Format du papier");
    EXPECT_NE(locale.open_path(env_->path("nowhere.loc").c_str()), 0);
    EXPECT_EQ(locale.is_loaded(), 0);
    EXPECT_EQ(g_support->live_blocks(), 0);
}

TEST_F(Localefile, LanguagesList)
{
    install_all();
    ASSERT_EQ(locale.open("en", 0), 0);
    EXPECT_EQ(locale.open_languages(), 3);
    struct entry {
        const char *code, *name, *extra;
    };
    const entry entries[] = {
        {"de", "Deutsch", "de_DE"},
        {"en", "English", "C"},
        {"fr", "Fran\xC3\xA7" "ais", "fr_FR"},
        {"en", "English", "C"},   // past the end: the defaults
    };
    for (int n = 0; n < 4; n++) {
        EXPECT_STREQ(locale.get_language_code(n), entries[n].code) << n;
        EXPECT_STREQ(locale.get_language_name(n), entries[n].name) << n;
        EXPECT_STREQ(locale.get_language_extra(n), entries[n].extra) << n;
    }
    // The list is read once.
    install("languages.loc", "[languages]\nen = \"English\"\n");
    EXPECT_EQ(locale.open_languages(), 3);
    locale.close();

    // A list without its section counts as missing.
    install("languages.loc", "[other]\nen = \"English\"\n");
    ASSERT_EQ(locale.open("en", 0), 0);
    EXPECT_EQ(locale.open_languages(), 1);
    env_->clear_log();
    EXPECT_STREQ(locale.get_language_code(0), "en");
    EXPECT_EQ(env_->log(), "inilanguage == NULL\n");
    EXPECT_STREQ(locale.get_language_name(0), "English");
}

// What glibc's iconv makes of a text with a 259-byte output limit, and the error it stops
// with (0 when it converts the whole text).
std::string reference_convert(const std::string &text, int *error)
{
    iconv_t cd = iconv_open("ISO-8859-1", "UTF-8");
    EXPECT_NE(cd, (iconv_t)-1);
    char out[260] = {0};
    char *in = const_cast<char *>(text.c_str());
    size_t in_left = text.size(), out_left = 259;
    char *o = out;
    *error = 0;
    if (iconv(cd, &in, &in_left, &o, &out_left) == (size_t)-1)
        *error = errno;
    iconv_close(cd);
    return std::string(out, (size_t)(o - out));
}

TEST_F(Localefile, ConvertsUtf8ToLatin1LikeIconv)
{
    ASSERT_EQ(locale.open_iconv("ISO-8859-1", "UTF-8"), 0);
    std::string umlauts;
    for (int i = 0; i < 300; i++)
        umlauts += "\xC3\xA4";
    const std::string texts[] = {
        "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln",
        "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e",
        "\xC3\x85ngstr\xC3\xB6m \xC3\x97\xC3\xB7 \xC2\xA9\xC2\xAE",
        "na\xC3\xAFve fa\xC3\xA7" "ade, \xC2\xBF" "Qu\xC3\xA9?",
        "plain ASCII 0123",
        "",
        "Preis 5 \xE2\x82\xAC netto",         // the euro sign is not in Latin-1
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",  // no Latin-1 character at all
        "cut \xC3",                             // incomplete sequence at the end
        "bad \xC3\x28 sequence",                // invalid sequence
        umlauts,                                // 300 characters: cut at 259 bytes
        std::string(300, 'a'),
    };
    for (const std::string &t : texts) {
        SCOPED_TRACE(t.substr(0, 40));
        int error = 0;
        std::string want = reference_convert(t, &error);
        char dst[localefile_class::text_size];
        std::memset(dst, 'Z', sizeof(dst));
        env_->clear_log();
        locale.convert(dst, t.c_str());
        EXPECT_EQ(std::string(dst), want);
        EXPECT_EQ(dst[sizeof(dst) - 1], 0);
        if (error)
            EXPECT_EQ(env_->log(), "iconv error " + std::to_string(error) + "\n");
        else
            EXPECT_EQ(env_->log(), "");
    }
    // Two known values written out, independent of the library.
    char dst[localefile_class::text_size];
    locale.convert(dst, "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_STREQ(dst, "Gr\xFC\xDF" "e");
    locale.convert(dst, umlauts.c_str());
    EXPECT_EQ(std::strlen(dst), 259u);
    EXPECT_EQ((unsigned char)dst[258], 0xE4);
    EXPECT_NE(env_->log().find("iconv error " + std::to_string(E2BIG)), std::string::npos);

    // An unknown pair is refused; without a converter the text is copied, bounded.
    EXPECT_EQ(locale.open_iconv("NO-SUCH-CHARSET", "UTF-8"), 1);
    locale.convert(dst, "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_STREQ(dst, "Gr\xC3\xBC\xC3\x9F" "e");
    locale.convert(dst, std::string(300, 'b').c_str());
    EXPECT_EQ(std::string(dst), std::string(259, 'b'));
}

} // namespace
