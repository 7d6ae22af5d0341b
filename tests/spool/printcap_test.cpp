// Tests of the printcap back end: the driver's block in the printcap file and the lp alias,
// reading the spooler's printers, spool directories, the spooler commands and the printer
// settings files its filters source.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "spool/printcap_class.h"
#include "support/version_text.h"

namespace qf_test {
namespace {

namespace fs = std::filesystem;

spoolsystem_class *make_printcap(int)
{
    return new printcap_class();
}

// The owner of spool directories and files: one the test can give files to.
std::string spool_owner()
{
    if (getuid() == 0)
        return "nobody";
    const struct passwd *pw = getpwuid(getuid());
    return pw ? pw->pw_name : "";
}

class printcap_test : public store_test {
protected:
    void SetUp() override
    {
        dir_ = make_temp_dir("qfprintcap");
        env_ = new env("QFFILE_PRINTCAP=" + dir_ + "/printcap\nQFPATH_SPOOL=" + dir_ +
                       "/spool\nQFOWN_SPOOLDIR=" + spool_owner() + "\nQFOWN_SPOOLFILE=" +
                       spool_owner() + "\nQFMOD_SPOOLDIR=0750\nQFMOD_SPOOLFILE=0644\n");
        ASSERT_EQ("", copy_bundled_share(env_));
        std::string config = read_file(std::string(QF_TEST_DATA_DIR) + "/config/quillforge.cfg");
        // The second queue prints to a remote lpd queue.
        const size_t port = config.find("Port=\"socket\"");
        ASSERT_NE(port, std::string::npos);
        config.replace(port, 13, "Port=\"remote\"");
        ASSERT_TRUE(write_file(env_->path("config/quillforge.cfg"), config));
        fs::create_directories(dir_ + "/spool");
        fs::create_directories(dir_ + "/bin");
        spoolsystem_class::set_factory(make_printcap);
        store = prefs_class::create();
        ASSERT_NE(store, nullptr);
    }
    void TearDown() override
    {
        store_test::TearDown();
        remove_tree(dir_);
    }
    int open_store() { return store->open(1, 0, 1); }
    printcap_class *spool() { return static_cast<printcap_class *>(store->get_spool()); }
    std::string printcap() { return read_file(dir_ + "/printcap"); }
    bool logged(const std::string &text) { return env_->log().find(text) != std::string::npos; }
    // Sets a text item of configuration n and stores it.
    void set_text(int n, int item, const char *text)
    {
        ASSERT_EQ(0, store->select_config(n));
        store->set_item_strval(item, text);
        ASSERT_EQ(0, store->save_config(1));
    }
    // One entry as the driver writes it: names, device lines, filter ("" none), spool name.
    std::string entry(const std::string &names, const std::string &device,
                      const std::string &filter, const std::string &spool_name)
    {
        const std::string spool = dir_ + "/spool/" + spool_name;
        return names + ":\\\n" + device +
               (filter.empty() ? "" : "\t:if=" + env_->path("filters") + "/" + filter + ":\\\n") +
               "\t:sd=" + spool + ":\\\n\t:lf=" + spool + "/log:\\\n\t:af=" + spool +
               "/acct:\\\n\t:la@:mx#0:\\\n\t:tr=:cl:sh:\n#\n";
    }
    // The driver's block as written for the sample queues (the first one the default).
    std::string block()
    {
        const std::string usb = "\t:lp=/dev/usb/lp0:\\\n", none = "\t:lp=/dev/null:\\\n";
        return std::string("### BEGIN quillforge\n#   Warning: Written by Quillforge ") +
               qf_version_number() +
               " - do not edit!\n#            use qfsetup to edit printers\n" +
               entry("lp|PhotoStudio-6C-Quillforge|quill1|Epson_PhotoStudio_6C (Quillforge)", usb,
                     "qffilter", "quill1") +
               entry("PhotoStudio-6C-Quillforgeraw|quill1raw|Epson_PhotoStudio_6C (Quillforge)raw",
                     usb, "qffilterraw", "quill1raw") +
               entry("InkDesk-D500-Quillforge|quill2|HP_InkDesk_D500 (Quillforge)", none,
                     "qffilter", "quill2") +
               entry("InkDesk-D500-Quillforgeraw|quill2remote|HP_InkDesk_D500 (Quillforge)raw",
                     "\t:rm=printer.example:\\\n\t:rp=:\\\n\t:force_localhost@:\\\n", "",
                     "quill2remote") +
               entry("Image-File-Quillforge|quill3|Image_File (Quillforge)", none, "qffilter",
                     "quill3") +
               entry("Image-File-Quillforgeraw|quill3raw|Image_File (Quillforge)raw", none,
                     "qffilterraw", "quill3raw") +
               "#\n### END   quillforge\n";
    }

    std::string dir_;
};

TEST_F(printcap_test, RewritesTheBlockInPlaceAndMovesTheLpAlias)
{
    const std::string before =
        "# printers of the spooler\n"
        "lp|laser|Laser printer:\\\n\t:lp=/dev/lp1:\n"
        "\n  \t\n"
        "lp:\\\n\t:lp=/dev/lp2:\n"
        "### BEGIN quillforge\nold|entry:\n### END   quillforge\n"
        "PhotoStudio-6C-Quillforge:\\\n\t:lp=/dev/lp3:\n";
    ASSERT_TRUE(write_file(dir_ + "/printcap", before));
    ASSERT_EQ(0, open_store());
    // Reading made the spooler's lp printer the default; the driver's first queue takes the
    // alias over.
    ASSERT_NE(0, store->get_default_config());
    store->set_default_config(0);
    ASSERT_EQ(0, spool()->update_printcap(1));
    const std::string after = "# printers of the spooler\n"
                              "laser|Laser printer:\\\n\t:lp=/dev/lp1:\n"
                              "lp-old:\\\n\t:lp=/dev/lp2:\n" +
                              block() + "lp|PhotoStudio-6C-Quillforge:\\\n\t:lp=/dev/lp3:\n";
    EXPECT_EQ(after, printcap());
    EXPECT_EQ(before, read_file(dir_ + "/printcap.qfold"));

    // Again: one block, the backup is the file it replaced.
    ASSERT_EQ(0, spool()->update_printcap(1));
    EXPECT_EQ(after, printcap());
    EXPECT_EQ(after, read_file(dir_ + "/printcap.qfold"));
}

TEST_F(printcap_test, AppendsTheBlockAndNeverReplacesAnUnreadableFile)
{
    ASSERT_EQ(0, open_store());
    // No printcap yet: the block alone.
    ASSERT_EQ(0, spool()->update_printcap(1));
    EXPECT_EQ(block(), printcap());
    EXPECT_FALSE(exists(dir_ + "/printcap.qfold"));
    // A file without a block gets it at its end.
    ASSERT_TRUE(write_file(dir_ + "/printcap", "other:\\\n\t:lp=/dev/lp9:\n"));
    ASSERT_EQ(0, spool()->update_printcap(1));
    EXPECT_EQ("other:\\\n\t:lp=/dev/lp9:\n" + block(), printcap());

    // A printcap that exists but cannot be read is left alone.
    fs::remove(dir_ + "/printcap");
    fs::create_directories(dir_ + "/printcap/inside");
    EXPECT_EQ(-5, spool()->update_printcap(1));
    EXPECT_TRUE(fs::is_directory(dir_ + "/printcap/inside"));
    EXPECT_TRUE(logged("printcap::update_printcap: could not open input file"));
}

TEST_F(printcap_test, ValuesCannotAddCapabilities)
{
    ASSERT_EQ(0, open_store());
    set_text(0, QFI_NAME, "x:if=/tmp/evil:|y\\\n#z");
    set_text(0, QFI_DEVICENAME, "/dev/lp0:if=/bin/sh");
    ASSERT_EQ(0, spool()->update_printcap(1));
    const std::string text = printcap();
    EXPECT_EQ(text.find(":if=/tmp/evil"), std::string::npos) << text;
    EXPECT_EQ(text.find(":if=/bin/sh"), std::string::npos) << text;
    EXPECT_NE(text.find("\t:lp=/dev/lp0_if=/bin/sh:\\\n"), std::string::npos) << text;
    EXPECT_NE(text.find("|quill1|x_if=/tmp/evil__y___z:\\\n"), std::string::npos) << text;
}

TEST_F(printcap_test, ReadsTheSpoolersPrintersAsForeignConfigurations)
{
    ASSERT_TRUE(write_file(
        dir_ + "/printcap",
        "# comment:lp=/dev/none\n"
        "hp|lp|HP LaserJet:\\\n\t:lp=/dev/lp1:\\\n\t:sd=/var/spool/lpd/hp:\n"
        "laser:lp=/dev/lp2:LP=/dev/lp3:sd=/a:sd=/b:\n"
        "  lp|inkjet|Ink Jet:\\\n\t:lp=/dev/lp4:\n"
        "plotter|pl:\\\n"
        "\t:rm=host:\n"
        "### BEGIN quillforge\nmine|mine:\n### END   quillforge\n"));
    ASSERT_EQ(0, open_store());
    const int own = store->get_num_configs();
    struct {
        const char *short_name, *name, *device, *spool;
    } expected[] = {
        {"hp", "HP LaserJet", "/dev/lp1", "/var/spool/lpd/hp"},
        {"", "laser", "/dev/lp3", "/b"},
        {"inkjet", "Ink Jet", "/dev/lp4", ""},
        {"pl", "plotter", "", ""},
    };
    ASSERT_EQ(4, store->get_num_foreign());
    for (int i = 0; i < 4; i++) {
        const auto &e = expected[i];
        EXPECT_STREQ(e.short_name, store->get_config_strval(own + i, QFI_SHORT)) << i;
        EXPECT_STREQ(e.name, store->get_config_strval(own + i, QFI_NAME)) << i;
        ASSERT_EQ(0, store->select_config(own + i));
        EXPECT_STREQ(e.device, store->get_working_config()->device_name) << i;
        EXPECT_STREQ(e.spool, store->get_working_config()->spool_dir) << i;
    }
    // The last entry named lp is the default printer.
    EXPECT_EQ(own + 2, store->get_default_config());
}

TEST_F(printcap_test, CreatesSpoolDirectoriesAndRunsTheSpoolerCommands)
{
    const std::string record = dir_ + "/commands.log";
    for (const char *name : {"checkpc", "lpc"}) {
        ASSERT_TRUE(write_file(dir_ + "/bin/" + name,
                               std::string("#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '") +
                                   record + "'\necho noise\necho noise >&2\n"));
        fs::permissions(dir_ + "/bin/" + name, fs::perms::owner_all);
    }
    scoped_env path("PATH", (dir_ + "/bin:" + getenv("PATH")).c_str());
    ASSERT_EQ(0, open_store());
    // A spool file that exists already keeps its mode, and one planted as a link is not
    // followed.
    fs::create_directories(dir_ + "/spool/quill1");
    ASSERT_TRUE(write_file(dir_ + "/spool/quill1/log", "kept"));
    fs::permissions(dir_ + "/spool/quill1/log", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(write_file(dir_ + "/outside", "x"));
    fs::permissions(dir_ + "/outside", fs::perms::owner_read);
    fs::create_symlink(dir_ + "/outside", dir_ + "/spool/quill1/acct");

    ASSERT_EQ(0, store->get_spool()->reread_queues());
    EXPECT_EQ("checkpc -f\nlpc reread all\n", read_file(record));
    const struct passwd *owner = getpwnam(spool_owner().c_str());
    ASSERT_NE(owner, nullptr);
    for (const char *d : {"quill1raw", "quill2", "quill2remote", "quill3", "quill3raw"}) {
        struct stat st;
        ASSERT_EQ(0, lstat((dir_ + "/spool/" + d).c_str(), &st)) << d;
        EXPECT_EQ(0750u, st.st_mode & 07777) << d;
        EXPECT_EQ(owner->pw_uid, st.st_uid) << d;
        for (const char *f : {"acct", "lock", "log", "status"}) {
            ASSERT_EQ(0, lstat((dir_ + "/spool/" + d + "/" + f).c_str(), &st)) << d << f;
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(0644u, st.st_mode & 07777) << d << f;
            EXPECT_EQ(owner->pw_uid, st.st_uid) << d << f;
        }
    }
    EXPECT_FALSE(exists(dir_ + "/spool/quill2raw"));
    struct stat st;
    ASSERT_EQ(0, stat((dir_ + "/spool/quill1/log").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ("kept", read_file(dir_ + "/spool/quill1/log"));
    ASSERT_EQ(0, stat((dir_ + "/outside").c_str(), &st));
    EXPECT_EQ(0400u, st.st_mode & 07777);
    EXPECT_EQ(getuid(), st.st_uid);
    EXPECT_EQ(block(), printcap());
}

TEST_F(printcap_test, OnlyTheAdministratorRewritesTheSpooler)
{
    ASSERT_EQ(0, open_store());
    store->set_config_writable(0);
    EXPECT_EQ(-999, store->get_spool()->reread_queues());
    EXPECT_EQ(-999, spool()->create_spooldirs());
    EXPECT_FALSE(exists(dir_ + "/printcap"));
    EXPECT_TRUE(fs::is_empty(dir_ + "/spool"));
}

TEST_F(printcap_test, DeletesOnlyTheQueuesOwnTrees)
{
    ASSERT_EQ(0, open_store());
    for (const char *d : {"q1", "q1raw", "q1remote", "q10", "keep"})
        fs::create_directories(dir_ + "/spool/" + d + "/sub");
    fs::create_directories(dir_ + "/keep");
    ASSERT_TRUE(write_file(dir_ + "/keep/file", "x"));
    fs::create_symlink(dir_ + "/keep", dir_ + "/spool/q1/link");
    EXPECT_EQ(0, store->get_spool()->delete_printer("q1"));
    for (const char *d : {"q1", "q1raw", "q1remote"})
        EXPECT_FALSE(exists(dir_ + "/spool/" + d)) << d;
    EXPECT_TRUE(exists(dir_ + "/spool/q10/sub"));
    EXPECT_TRUE(exists(dir_ + "/keep/file"));
    EXPECT_TRUE(logged("Deleted old spool dir: " + dir_ + "/spool/q1\n"));
    // Names that are no plain path component remove nothing.
    for (const char *name : {"..", "../spool", "", "."})
        EXPECT_EQ(0, store->get_spool()->delete_printer(name)) << name;
    EXPECT_TRUE(exists(dir_ + "/spool/keep/sub"));
    EXPECT_TRUE(exists(dir_ + "/spool"));
}

TEST_F(printcap_test, SettingsFileGivesBackEveryValueToTheShell)
{
    ASSERT_EQ(0, open_store());
    const std::string pwned = dir_ + "/pwned";
    const std::string hostile[] = {
        "it's $(touch " + pwned + ")",
        "`touch " + pwned + "`'\\",
        "'; touch " + pwned + "; '",
    };
    set_text(0, QFI_REMOTEPASSWORD, hostile[0].c_str());
    set_text(0, QFI_REMOTEUSER, hostile[1].c_str());
    set_text(0, QFI_FILENAME, hostile[2].c_str());
    fs::create_directories(dir_ + "/spool/quill1");
    // A link planted in the file's place is replaced, never written through.
    ASSERT_TRUE(write_file(dir_ + "/target", "t"));
    fs::create_symlink(dir_ + "/target", dir_ + "/spool/quill1/qfprinter.cfg");
    ASSERT_EQ(0, spool()->write_config(0));
    const std::string file = dir_ + "/spool/quill1/qfprinter.cfg";
    EXPECT_EQ("t", read_file(dir_ + "/target"));
    struct stat st;
    ASSERT_EQ(0, lstat(file.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    const struct passwd *owner = getpwnam(spool_owner().c_str());
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->pw_uid, st.st_uid);

    const std::string out = dir_ + "/sourced";
    const std::string command =
        "env -i /bin/sh -c '. \"$1\"; printf \"%s\\n\" \"$REMOTEPASSWORD\" \"$REMOTEUSER\" "
        "\"$PRINTTOFILE\" \"$REMOTEOUTPUT\" \"$QFDRIVER\" \"$QFNEWFILTER\" \"$A2PSMEDIUM\"' sh '" +
        file + "' > '" + out + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
    EXPECT_EQ(hostile[0] + "\n" + hostile[1] + "\n" + hostile[2] +
                  "\ndevice\nEpson_PhotoStudio_6C\n1\nA4dj\n",
              read_file(out));
    EXPECT_FALSE(exists(pwned));
    // The password never reaches the log.
    EXPECT_FALSE(logged("it's $("));

    // A value with a line end is refused and the file stays as it was.
    const std::string kept = read_file(file);
    set_text(0, QFI_REMOTEUSER, "a\nQFDRIVER=evil");
    EXPECT_EQ(1, spool()->write_config(0));
    EXPECT_EQ(kept, read_file(file));
}

TEST_F(printcap_test, SettingsFileLinesAndTheMediumOfThePageSize)
{
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    char text[8192];
    ASSERT_EQ(0, spool()->configfile_text(1, text, sizeof text));
    std::string keys;
    for (const char *line = text; *line;) {
        const char *eq = strchr(line, '=');
        ASSERT_NE(eq, nullptr);
        keys += std::string(line, eq) + " ";
        const char *nl = strchr(eq, '\n');
        ASSERT_NE(nl, nullptr);
        line = nl + 1;
    }
    EXPECT_EQ("REMOTEOUTPUT PRINTTOFILE REMOTEPRINTER REMOTESERVER REMOTEUSER REMOTEPASSWORD "
              "REMOTEWORKGROUP REMOTEIPADR REMOTESOCKET QFDRIVER QFCOLORMODE QFCARTRIDGE QFPAPER "
              "QFQUALITY QFPAGESIZE QFFEED QFTRAY QFDUPLEX QFDUPLEXADJUST QFCOPIES QFDITHERING "
              "QFWIDTH QFHEIGHT QFLEFT QFTOP QFTRUEMATCH QFUSERCOLOR QFBRIGHTNESS QFCONTRAST "
              "QFSCREENGAMMA QFINKVOLUME QFISHADOWS QFCOLORSATURATION QFIYELLOW QFIMAGENTA QFICYAN "
              "QFIBLACK QFMIRROR QFPICNOMARGINS QFPICWIDTH QFPICHEIGHT QFPICLEFT QFPICTOP "
              "QFPICCENTERX QFPICCENTERY QFPICASPECT GSDRIVER GSXDPI GSYDPI GSWIDTH GSHEIGHT "
              "GSBUFFER GSSCREENLPI E2RXDPI E2RYDPI E2RWIDTH E2RHEIGHT A2PSDEFAULTS A2PSLANDSCAPE "
              "A2PSBORDERS A2PSHEADERS A2PSCOLUMNS QFNEWFILTER GSXSCALE GSYSCALE GSXOFFSET "
              "GSYOFFSET A2PSMEDIUM ",
              keys);
    EXPECT_NE(std::string(text).find("\nQFPAPER=1\nQFQUALITY=3\n"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("\nGSBUFFER=0000000\n"), std::string::npos) << text;
    // Without administrator rights the remote and driver lines stay out.
    ASSERT_EQ(0, spool()->configfile_text(0, text, sizeof text));
    EXPECT_EQ(0, strncmp(text, "QFCOLORMODE=", 12)) << text;

    // Letter and A4 by the page size, "dj" for a bottom margin over 330.
    struct {
        const char *size, *medium;
    } cases[] = {{"A4", "A4dj"}, {"Letter", "Letterdj"}, {"4x6in", "A4"}};
    for (const auto &c : cases) {
        int choice = -1;
        for (int n = 0; n < store->get_item_count(QFI_PAGESIZE); n++) {
            const char *name = store->get_itemval_name(QFI_PAGESIZE, n, 0);
            if (name && strcmp(name, c.size) == 0)
                choice = n;
        }
        ASSERT_GE(choice, 0) << c.size;
        store->set_item_value(QFI_PAGESIZE, choice);
        ASSERT_EQ(0, spool()->configfile_text(0, text, sizeof text));
        EXPECT_NE(std::string(text).find(std::string("\nA2PSMEDIUM='") + c.medium + "'\n"),
                  std::string::npos)
            << c.size << text;
    }
}

TEST_F(printcap_test, UserFilesOnlyForConfigurationsOfTheUsersOwnFile)
{
    ASSERT_EQ(0, open_store());
    store->set_config_writable(0);
    char user_dir[260];
    g_os->get_user_dir(user_dir);
    fs::create_directories(user_dir);
    set_text(0, QFI_REMOTEPASSWORD, "secret");
    ASSERT_EQ(0, store->get_spool()->write_configs());
    EXPECT_FALSE(exists(std::string(user_dir) + "/quill1.cfg"));
    ASSERT_EQ(0, store->select_config(0));
    store->set_item_value(QFI_USERFILES, 1);
    ASSERT_EQ(0, store->save_config(1));
    ASSERT_EQ(0, store->get_spool()->write_configs());
    const std::string file = std::string(user_dir) + "/quill1.cfg";
    struct stat st;
    ASSERT_EQ(0, stat(file.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(read_file(file).find("secret"), std::string::npos);
    EXPECT_EQ(0, read_file(file).find("QFCOLORMODE="));
    EXPECT_FALSE(exists(std::string(user_dir) + "/quill2.cfg"));
}

} // namespace
} // namespace qf_test
