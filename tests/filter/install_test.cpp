// make install into a staging directory (DESTDIR), met as the print system meets it: a private
// scheduler whose program and data directories are the installation's lists our PPD files,
// makes a queue of one of them and prints a document through the installed filter.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/cupsd_harness.h"
#include "common/test_env.h"
#include "common/tiff_read.h"

namespace qf_test {
namespace {

const std::string testpage = "/usr/share/cups/data/default-testpage.pdf";

// The first line a command writes, "" when it writes none.
std::string first_line(const std::vector<std::string> &argv)
{
    std::string out;
    run_program(argv, &out);
    return out.substr(0, out.find('\n'));
}

TEST(install_test, CupsListsTheInstalledPpdsAndPrintsThroughTheInstalledFilter)
{
    const std::string serverbin = first_line({"cups-config", "--serverbin"});
    const std::string datadir = first_line({"cups-config", "--datadir"});
    ASSERT_FALSE(serverbin.empty());
    ASSERT_FALSE(datadir.empty());
    const std::string dest = make_temp_dir("qfinstall");
    chmod(dest.c_str(), 0755);
    ASSERT_EQ(run_program({"env", "DESTDIR=" + dest, "cmake", "--install", QF_BUILD_DIR,
                           "--prefix", "/usr/local"}),
              0);

    // Every program, the filter entry where CUPS looks for filters, the PPD files, the driver
    // data and a system configuration whose directories exist.
    for (const char *program : {"quillforge-nogui", "qffilter", "gsmorv", "quillforge-userdaemon",
                                "quillforge-composer"})
        EXPECT_EQ(access((dest + "/usr/local/bin/" + program).c_str(), X_OK), 0) << program;
    EXPECT_EQ(access((dest + serverbin + "/filter/anytoquillforge").c_str(), X_OK), 0);
    EXPECT_EQ(access((dest + datadir + "/model/quillforge/Image_TIFF.ppd").c_str(), R_OK), 0);
    EXPECT_EQ(access((dest + "/usr/local/share/quillforge/printers/printers.lst").c_str(), R_OK), 0);
    const std::string config = read_file(dest + "/etc/quillforge/system.cfg");
    ASSERT_FALSE(config.empty());
    // The configuration for the test's filters: the installed one, its directories under the
    // staging directory.
    std::string staged;
    for (size_t at = 0; at < config.size();) {
        size_t end = config.find('\n', at);
        std::string line = config.substr(at, end - at);
        at = end == std::string::npos ? config.size() : end + 1;
        const size_t eq = line.find('=');
        if (line.compare(0, 7, "QFPATH_") == 0 && eq != std::string::npos) {
            const std::string dir = dest + line.substr(eq + 1);
            struct stat st;
            EXPECT_TRUE(stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << line;
            line = line.substr(0, eq + 1) + dir;
        }
        staged += line + "\n";
    }
    const std::string staged_config = dest + "/staged-system.cfg";
    ASSERT_TRUE(write_file(staged_config, staged));
    chmod(staged_config.c_str(), 0644);

    // The scheduler's data directory is the installation's: the system's data beside the
    // installed model directory.
    if (DIR *d = opendir(datadir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && name != "model")
                symlink((datadir + "/" + name).c_str(), (dest + datadir + "/" + name).c_str());
        }
        closedir(d);
    }
    cupsd_harness cupsd;
    cupsd.use_server_bin(dest + serverbin);
    cupsd.use_data_dir(dest + datadir);
    cupsd.set_filter_env(QF_SYSTEM_CONFIG_ENV, staged_config);
    ASSERT_TRUE(cupsd.start()) << cupsd.why();
    std::string models;
    cupsd.cups_command({"lpinfo", "-m"}, &models);
    EXPECT_NE(models.find("quillforge/Image_TIFF.ppd "), std::string::npos)
        << models;
    EXPECT_NE(models.find("quillforge/Epson_PhotoStudio_6C.ppd "), std::string::npos);
    ASSERT_EQ(cupsd.cups_command({"lpadmin", "-p", "installed", "-E", "-v",
                                  "qfcapture:" + cupsd.output_path("installed"), "-m",
                                  "quillforge/Image_TIFF.ppd"}),
              0);
    std::string out;
    cupsd.cups_command({"lp", "-d", "installed", "-o", "PageSize=A4 Resolution=150x150dpi",
                        testpage},
                       &out);
    const size_t dash = out.find("installed-");
    ASSERT_NE(dash, std::string::npos) << out;
    const int id = std::atoi(out.c_str() + dash + 10);
    EXPECT_EQ(cupsd_harness::final_state(id), "completed");
    const tiff_read printed = read_tiff(cupsd.job_output_path("installed", id));
    EXPECT_EQ(printed.pages, 1);
    EXPECT_EQ(printed.width, 1240u);
    EXPECT_EQ(printed.height, 1754u);
    EXPECT_TRUE(printed.rows_read);
    // The job's user got a directory of its own, with the job record and the stream directory.
    EXPECT_NE(read_file(dest + "/var/lib/quillforge/root/installed.job").find("Result=\"Ok\""),
              std::string::npos);
    struct stat st;
    EXPECT_TRUE(stat((dest + "/var/lib/quillforge/root/mmf").c_str(), &st) == 0 &&
                S_ISDIR(st.st_mode));
    EXPECT_EQ(cupsd.sanitizer_reports(), "");
    cupsd.stop();
    remove_tree(dest);
}

} // namespace
} // namespace qf_test
