// Tests of the system configuration file (reader, key table, writer), the language
// choice and the path operations of the system layer.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/test_env.h"

namespace {

// Runs init on a configuration text in a fresh system layer; the caller deletes it.
struct config_run {
    // Holds one system layer together with the temporary directory that contains its system.cfg.
    // Checks go through the kept os and sup pointers, not the globals, because several runs can be
    // alive in one test and each new one takes over the globals.
    std::string dir;
    os_class *os;
    support *sup;
    // With write_file false the path is still handed to the layer but no file exists there, which
    // is the missing-file case.
    explicit config_run(const std::string &text, bool write_file = true)
    {
        dir = qf_test::make_temp_dir("qfcfg");
        std::string path = dir + "/system.cfg";
        if (write_file)
            qf_test::write_file(path, text);
        // The directory passed second serves as the home directory, so the user directory also
        // falls inside the temporary tree and vanishes with it.
        qf_test::start_layer(path, dir, QF_LOG_COMPOSER, stderr);
        os = g_os;
        sup = g_support;
    }
    // Deletes its own layer: runs may overlap, and the latest one is the global one.
    ~config_run()
    {
        delete sup;
        delete os;
        // The globals are cleared even if an older run is still alive. After an inner run ends,
        // the older one can be used only through its own members.
        g_os = nullptr;
        g_support = nullptr;
        qf_test::remove_tree(dir);
    }
    // Takes the getter as a member pointer, so that the getters that fill a path buffer can be
    // compared as strings and listed in tables.
    std::string get(void (os_class::*fn)(char *) const) const
    {
        char buf[QF_PATH_MAX];
        (os->*fn)(buf);
        return buf;
    }
};

} // namespace

TEST(os_config, MissingFileGivesDefaults)
{
    config_run r("", false);
    EXPECT_EQ(r.get(&os_class::get_share_dir), "/usr/share/quillforge");
    EXPECT_EQ(r.get(&os_class::get_oem_dir), "/usr/share/quillforge/oem");
    EXPECT_EQ(r.get(&os_class::get_profiles_dir), "/usr/share/quillforge/profiles");
    EXPECT_EQ(r.get(&os_class::get_config_dir), "/etc/quillforge");
    EXPECT_EQ(r.get(&os_class::get_log_dir), "/var/log");
    EXPECT_EQ(r.get(&os_class::get_temp_dir), "/tmp");
    EXPECT_EQ(r.get(&os_class::get_socket_dir), "/var/tmp");
    EXPECT_EQ(r.get(&os_class::get_printcap_file), "/etc/printcap");
    EXPECT_EQ(r.get(&os_class::get_browser), "firefox");
    EXPECT_STREQ(r.os->get_cups_backend_dir(), "/usr/lib/cups/backend");
    EXPECT_STREQ(r.os->get_cups_settings_dir(), "/etc/cups/ppd");
    // The owner is returned and the mode comes back through the pointer. The variable is reused,
    // so each check has to follow its own call.
    int mode = 0;
    EXPECT_STREQ(r.os->get_spooldir_owner_mode(&mode), "lp");
    EXPECT_EQ(mode, 0755);
    EXPECT_STREQ(r.os->get_spoolfile_owner_mode(&mode), "lp");
    EXPECT_EQ(mode, 0640);
    EXPECT_EQ(r.os->get_daemon_port(), 5552);
    EXPECT_EQ(r.os->get_accurate_screens(), 1);
    EXPECT_EQ(r.os->get_use_gsmorv(), 1);
    EXPECT_EQ(r.os->get_config_path_given(), 1);
    // The cause of what fails later names the file.
    char first[512];
    r.os->get_first_error(first, sizeof first);
    EXPECT_EQ(std::string(first),
              "system configuration " + r.dir + "/system.cfg could not be read: No such file or directory");
}

TEST(os_config, UnreadableFileIsNamed)
{
    // A directory where the file should be opens, but does not read.
    std::string dir = qf_test::make_temp_dir("qfcfg");
    // The directory is given as the configuration file itself. On Linux opening it for reading
    // succeeds and the read then fails with EISDIR, so the message must come from the read, not
    // from the open.
    qf_test::start_layer(dir, dir, QF_LOG_COMPOSER, stderr);
    char first[512];
    g_os->get_first_error(first, sizeof first);
    EXPECT_EQ(std::string(first), "system configuration " + dir + " could not be read: Is a directory");
    qf_test::stop_layer();
    qf_test::remove_tree(dir);
}

// One configuration text and what it must give.
struct line_case {
    // The text also labels the row in failure messages through SCOPED_TRACE.
    const char *text;
    std::function<void(const config_run &)> check;
};

TEST(os_config, LinesOfTheKeyTable)
{
    std::string longword(300, 'w');
    const line_case cases[] = {
        {"QFPATH_SHARE=/opt/x\n",
         [](const config_run &r) {
             EXPECT_EQ(r.get(&os_class::get_share_dir), "/opt/x");
             // The oem and profiles directories follow the share directory when they have no line
             // of their own, while the doc and filters directories below keep their fixed
             // defaults.
             EXPECT_EQ(r.get(&os_class::get_oem_dir), "/opt/x/oem");
             EXPECT_EQ(r.get(&os_class::get_profiles_dir), "/opt/x/profiles");
             EXPECT_EQ(r.get(&os_class::get_doc_dir), "/usr/share/quillforge/doc");
             EXPECT_EQ(r.get(&os_class::get_filters_dir), "/usr/share/quillforge/lib");
             EXPECT_EQ(r.get(&os_class::get_log_dir), "/var/log");
         }},
        {"QFMOD_SPOOLFILE=0600\nQFMOD_SPOOLDIR=750\nQFDAEMON_PORT=6000\n",
         [](const config_run &r) {
             int mode = 0;
             r.os->get_spoolfile_owner_mode(&mode);
             // Modes are read as octal with or without a leading zero: 0600 gives 0600 and 750
             // gives 0750, not decimal 750.
             EXPECT_EQ(mode, 0600);
             r.os->get_spooldir_owner_mode(&mode);
             EXPECT_EQ(mode, 0750);
             EXPECT_EQ(r.os->get_daemon_port(), 6000);
         }},
        {"QFBIN_BROWSER=my browser --flag\n",
         [](const config_run &r) { EXPECT_EQ(r.get(&os_class::get_browser), "my"); }},
        {" QFPATH_LOG=/blank/before\nQFPATH_VAR =/x\nQFPATH_BIN= /y\n",
         [](const config_run &r) {
             // A blank before the key, before the equals sign or directly after it makes a path
             // line count for nothing, so all three directories keep their defaults.
             EXPECT_EQ(r.get(&os_class::get_log_dir), "/var/log");
             EXPECT_EQ(r.get(&os_class::get_var_dir), "/var");
             EXPECT_EQ(r.get(&os_class::get_bin_dir), "/usr/bin");
         }},
        {"QFPATH_CUPSLIB64=/l64\n",
         [](const config_run &r) {
             // The 64-bit directory stands alone. The backend directory is derived from
             // QFPATH_CUPSLIB, as the next row shows, and does not move with this key.
             EXPECT_STREQ(r.os->get_cups_lib64_dir(), "/l64");
             EXPECT_STREQ(r.os->get_cups_lib_dir(), "/usr/lib/cups");
             EXPECT_STREQ(r.os->get_cups_backend_dir(), "/usr/lib/cups/backend");
         }},
        {"QFPATH_CUPSLIB=/c\n",
         [](const config_run &r) { EXPECT_STREQ(r.os->get_cups_backend_dir(), "/c/backend"); }},
        {"QFPATH_TEMP=/t1\nQFPATH_TEMP=/t2\n",
         [](const config_run &r) { EXPECT_EQ(r.get(&os_class::get_temp_dir), "/t2"); }},
        {"QFPATH_CONFIG=\n; comment\nOTHER=1\nQF_UNIT=70000\nQF_CUPS=  12\nQF_ACCURATESCREENS=x\n",
         [](const config_run &r) {
             // An empty value leaves the default in place; the comment line and the unknown key
             // are passed over without disturbing the lines after them.
             EXPECT_EQ(r.get(&os_class::get_config_dir), "/etc/quillforge");
             // The unit is kept in 16 bits, so 70000 wraps to 70000 - 65536 = 4464.
             EXPECT_EQ(r.os->get_unit(), (int16_t)70000);
             // Blanks before a number are skipped, unlike blanks before a path. A value that is no
             // number, like the x for the screens below, leaves the default 1 and does not become
             // 0.
             EXPECT_EQ(r.os->get_cups_flag(), 12);
             EXPECT_EQ(r.os->get_accurate_screens(), 1);
         }},
        {"QF_LANGUAGE=fr\nQF_CHARSET=ISO-8859-1\n",
         [](const config_run &r) {
             // The environment's choice replaces the file's language; the charset stays.
             EXPECT_STRNE(r.os->get_charset(), "ISO-8859-1"); // use-language is off
             // The charset from the file is stored at once but handed out only when use-language
             // is on, so the same getter answers differently before and after this call.
             r.os->set_use_language(1);
             EXPECT_STREQ(r.os->get_charset(), "ISO-8859-1");
         }},
    };
    for (const line_case &c : cases) {
        SCOPED_TRACE(c.text);
        config_run r(c.text);
        c.check(r);
    }
    // A line longer than 259 characters is read as several lines: its tail is not a key.
    config_run r("QFPATH_SPOOL=" + longword + "\n");
    // The key and its equals sign take 13 characters, leaving 259 - 13 = 246 of the 300 for the
    // value. The other 54 arrive as a line of their own and are ignored.
    EXPECT_EQ(r.get(&os_class::get_spool_dir), std::string(259 - 13, 'w'));
}

namespace {

// Sets or clears an environment variable for the life of the object.
using qf_test::scoped_env;

} // namespace

TEST(os_config, LanguageChoice)
{
    // A null entry means the variable is unset. Neither variable simply wins: fr_FR with de_DE
    // gives de, but FR with it_IT gives fr. Case and whatever follows the two letters do not
    // matter.
    struct lang_case { const char *language, *lang, *expected; int defaulted; };
    const lang_case cases[] = {
        {"fr_FR", "de_DE", "de", 0},
        {"it", nullptr, "en", 1},
        {nullptr, nullptr, "en", 1},
        {nullptr, "ES_es.UTF-8", "es", 0},
        {"FR", "it_IT", "fr", 0},
        {"en_GB", "fr_FR", "en", 0},
        {"d", "e", "en", 1},
    };
    for (const lang_case &c : cases) {
        // The variables are set before the layer is built and restored after it is gone, since the
        // run is declared last and destroyed first.
        scoped_env a("LANGUAGE", c.language);
        scoped_env b("LANG", c.lang);
        // The file asks for es, yet rows without a usable variable expect en: the file's language
        // is no fallback once use-language is on.
        config_run r("QF_LANGUAGE=es\n");
        EXPECT_STREQ(r.os->get_language(), "en") << "use-language is still off";
        r.os->set_use_language(1);
        EXPECT_STREQ(r.os->get_language(), c.expected)
            << (c.language ? c.language : "-") << " / " << (c.lang ? c.lang : "-");
        // The flag separates English that was chosen from English as a last resort: en_GB gives en
        // with 0, while the single letters d and e give en with 1.
        EXPECT_EQ(r.os->get_language_defaulted(), c.defaulted);
    }
}

TEST(os_config, EnvironmentNamesTheConfigurationFile)
{
    std::string dir = qf_test::make_temp_dir("qfenv");
    qf_test::write_file(dir + "/other.cfg", "QFPATH_VAR=/from/env\n");
    scoped_env e(QF_SYSTEM_CONFIG_ENV, (dir + "/other.cfg").c_str());
    // The layer is built by hand because start_layer passes a configuration path, and here the
    // path must come from the environment alone. The variable has to be set before init, which
    // reads the file; the path then does not count as given.
    g_os = new os_class();
    g_support = new support();
    g_os->set_logfile(stderr);
    g_os->init();
    char buf[QF_PATH_MAX];
    g_os->get_var_dir(buf);
    EXPECT_STREQ(buf, "/from/env");
    EXPECT_EQ(g_os->get_config_path_given(), 0);
    delete g_support;
    delete g_os;
    g_os = nullptr;
    g_support = nullptr;
    qf_test::remove_tree(dir);
}

TEST(os_config, WriterRoundTrips)
{
    config_run r("QFPATH_SHARE=/s\nQFPATH_CONFIG=/c\nQFPATH_TEMP=/t\nQFPATH_SOCKET=/sock\n"
                 "QFMOD_SPOOLFILE=0600\nQFDAEMON_PORT=6000\nQFPATH_MAN=/m\nQF_CUPS=1\n"
                 "QFPATH_CUPSLIB=/cl\nQFOWN_SPOOLDIR=daemon\nQF_INSTALLATIONSTATE=3\n");
    // The blank is turned into an underscore when the name is set. Otherwise the reader, which
    // cuts the browser at the first blank, would bring back only "web".
    r.os->set_browser("web browser");
    std::string out = r.dir + "/written.cfg";
    ASSERT_EQ(r.os->write_system_config(out.c_str()), 0);
    std::string text = qf_test::read_file(out);
    // A path given: no header lines; the socket directory is never written.
    EXPECT_EQ(text.find("QF_CUPS="), std::string::npos);
    EXPECT_EQ(text.find("QFPATH_SOCKET"), std::string::npos);
    EXPECT_NE(text.find("QFBIN_BROWSER=web_browser\n"), std::string::npos);
    EXPECT_NE(text.find("QFMOD_SPOOLFILE=0600\n"), std::string::npos);
    EXPECT_NE(text.find("QFMOD_SPOOLDIR=0755\n"), std::string::npos);
    EXPECT_EQ(r.get(&os_class::get_browser), "web_browser");

    // Feeds the written text to a second layer while the first is still alive, so that both can be
    // compared getter by getter.
    config_run back(text);
    // The socket directory is left out on purpose: it is not written, so /sock does not survive
    // and the second layer falls back to /var/tmp.
    const std::vector<void (os_class::*)(char *) const> fields = {
        &os_class::get_share_dir, &os_class::get_oem_dir, &os_class::get_profiles_dir,
        &os_class::get_config_dir, &os_class::get_printcap_file, &os_class::get_spool_dir,
        &os_class::get_bin_dir, &os_class::get_filters_dir, &os_class::get_temp_dir,
        &os_class::get_log_dir, &os_class::get_var_dir, &os_class::get_doc_dir,
        &os_class::get_man_dir, &os_class::get_browser};
    for (auto f : fields)
        EXPECT_EQ(back.get(f), r.get(f));
    EXPECT_STREQ(back.os->get_cups_backend_dir(), "/cl/backend");
    EXPECT_EQ(back.get(&os_class::get_socket_dir), "/var/tmp");
    int m1 = 0, m2 = 0;
    EXPECT_STREQ(back.os->get_spooldir_owner_mode(&m1), "daemon");
    back.os->get_spoolfile_owner_mode(&m2);
    EXPECT_EQ(m2, 0600);
    EXPECT_EQ(back.os->get_daemon_port(), 6000);

    // Without a path: system.cfg in the configuration directory, with the header lines.
    std::string cfgdir = r.dir + "/cfgdir";
    mkdir(cfgdir.c_str(), 0700);
    // A third layer is needed because the configuration directory, which decides where the file
    // goes when no path is given, is itself read from the configuration.
    config_run w("QFPATH_CONFIG=" + cfgdir + "\nQF_INSTALLATIONSTATE=3\nQF_UNIT=2\n");
    ASSERT_EQ(w.os->write_system_config(nullptr), 0);
    std::string head = qf_test::read_file(cfgdir + "/system.cfg");
    // rfind with position 0 can match only at the start, so this pins the order of the first seven
    // lines and not just their presence. Keys absent from the input appear with their defaults.
    EXPECT_EQ(head.rfind("QF_CUPS=0\nQF_UNIT=2\nQF_ACCURATESCREENS=1\nQF_LANGUAGE=en\n"
                         "QF_CHARSET=UTF-8\nQF_INSTALLATIONSTATE=3\nQFBIN_BROWSER=firefox\n", 0),
              0u);
}

TEST(os_config, WriterFailures)
{
    config_run r("");
    // The writer does not create missing parent directories; the failed open comes back as -5.
    EXPECT_EQ(r.os->write_system_config((r.dir + "/missing/dir/system.cfg").c_str()), -5);
}

TEST(os_config, ScramblerKeySetting)
{
    // Room for 32 hexadecimal digits and the terminator.
    char key[33];
    {
        config_run r("");
        r.sup->get_scramble_key(key);
        EXPECT_STREQ(key, support::default_scramble_key());
    }
    // A key of the right form replaces the built-in one and is written back, so that a rewritten
    // configuration keeps it.
    config_run r("QF_SCRAMBLEKEY=00112233445566778899aabbccddeeff\n");
    r.sup->get_scramble_key(key);
    EXPECT_STREQ(key, "00112233445566778899aabbccddeeff");
    std::string out = r.dir + "/k.cfg";
    ASSERT_EQ(r.os->write_system_config(out.c_str()), 0);
    EXPECT_NE(qf_test::read_file(out).find("QF_SCRAMBLEKEY=00112233445566778899aabbccddeeff\n"),
              std::string::npos);
    // A value that is not a hexadecimal key is dropped as a whole, and the built-in key stays in
    // force.
    config_run bad("QF_SCRAMBLEKEY=nothex\n");
    bad.sup->get_scramble_key(key);
    EXPECT_STREQ(key, support::default_scramble_key());
}

TEST(os_paths, AppendAndProfilePaths)
{
    struct append_case { const char *path, *name, *expected; };
    // Exactly one slash ends up between path and name, whether or not the path brings its own. An
    // empty path therefore gives an absolute result, "/b".
    const append_case cases[] = {
        {"/a", "b", "/a/b"},
        {"/a/", "b", "/a/b"},
        {"", "b", "/b"},
        {"/", "b", "/b"},
    };
    for (const append_case &c : cases) {
        char buf[QF_PATH_MAX];
        strcpy(buf, c.path);
        os_class::append_path(buf, c.name);
        EXPECT_STREQ(buf, c.expected);
    }
    char buf[QF_PATH_MAX];
    std::string longpath(250, 'p');
    strcpy(buf, longpath.c_str());
    // The full result would have 250 + 1 + 16 = 267 characters. It is cut at 259, losing the last
    // 8 of the name, and does not overrun the buffer.
    os_class::append_path(buf, "0123456789abcdef");
    EXPECT_EQ(strlen(buf), 259u);

    config_run r("QFPATH_SHARE=/sh\n");
    r.os->get_srgb_profile_path(buf);
    EXPECT_STREQ(buf, "/sh/profiles/srgb.icc");
    r.os->get_profile_path(buf, "/abs/p.icc");
    EXPECT_STREQ(buf, "/abs/p.icc");
    // A name that contains a directory part is returned as it stands, even a relative one; the
    // profiles directory is not put in front.
    r.os->get_profile_path(buf, "rel/p.icc");
    EXPECT_STREQ(buf, "rel/p.icc");

    // The parts are joined with single slashes: a leading one is added, the doubled one collapses
    // and the one at the end of the second part is not repeated.
    os_class::build_path(buf, "dir", "/a//b/", "n");
    EXPECT_STREQ(buf, "/dir/a/b/n");
}

TEST(os_paths, HomeAndUserDirectories)
{
    config_run r("");
    EXPECT_EQ(r.get(&os_class::get_home_dir), r.dir);
    EXPECT_EQ(r.get(&os_class::get_user_dir), r.dir + "/.quillforge");
    EXPECT_STRNE(r.os->get_user_name(), "");
}

TEST(os_paths, CanWriteConfig)
{
    std::string dir = qf_test::make_temp_dir("qfcw");
    config_run r("QFPATH_CONFIG=" + dir + "\n");
    EXPECT_EQ(r.os->can_write_config(), 1);
    // Checking for write access must leave no test file behind in the configuration directory.
    EXPECT_FALSE(qf_test::exists(dir + "/qf_testfile.tst"));
    config_run ro("QFPATH_CONFIG=" + dir + "/missing\n");
    // Root gets 1 even though the directory does not exist, so the answer for root does not depend
    // on a trial write succeeding.
    EXPECT_EQ(ro.os->can_write_config(), getuid() == 0 ? 1 : 0);
    if (getuid() == 0) {
        // An ordinary user gets 0 for a directory it cannot write.
        pid_t pid = fork();
        if (pid == 0) {
            // The group goes first, because after setuid the process no longer has the right to
            // change it. Code 3 keeps a failed switch apart from the answers 0 and 1.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            // _exit ends the child without running destructors or exit handlers, which would
            // otherwise remove the temporary directories the parent still uses.
            _exit(ro.os->can_write_config());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // This directory was made apart from the runs, whose destructors remove only their own.
    qf_test::remove_tree(dir);
}
