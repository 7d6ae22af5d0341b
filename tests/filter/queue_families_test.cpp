// One printer of each family prints a document sent by lp to a queue of its PPD, through the
// driver's filter chain of a private scheduler, with the print path on one thread and on four:
// each job completes, its page is counted, and the printer data of both runs are the same.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/cupsd_suite.h"
#include "common/printer_data.h"

namespace qf_test {
namespace {

const std::string ppd_dir = std::string(QF_BUILD_DIR) + "/data/ppd";

// Prints the document on every family's queue of a scheduler whose filters run the print path
// on the given number of threads: the printer data of each printer (dates blanked), "" for a
// job that did not complete or whose page was not counted.
std::map<std::string, std::string> print_families(const std::string &document, const char *threads)
{
    std::map<std::string, std::string> data;
    driver_tree tree("qfcupsfamilies", {"programs"}, {"var/quillforge/root"});
    const std::string bin = tree.path("bin");
    for (const char *program : {"/programs/nogui/quillforge-nogui", "/programs/gsmorv/gsmorv"}) {
        const std::string built = std::string(QF_BUILD_DIR) + program;
        symlink(runnable_by_lp(built, tree.path("programs")).c_str(),
                (bin + built.substr(built.rfind('/'))).c_str());
    }
    link_filter(tree);
    cupsd_harness cupsd;
    tree.give_to(cupsd);
    cupsd.set_filter_env("QUILLFORGE_THREADS", threads);
    if (!cupsd.start()) {
        ADD_FAILURE() << cupsd.why();
        return data;
    }
    link_filter_entry(tree, cupsd);
    // The jobs run side by side, a queue each.
    std::map<std::string, int> ids;
    for (const family_printer &f : family_printers) {
        EXPECT_TRUE(cupsd.add_queue(f.printer, ppd_dir + "/" + f.printer + ".ppd"));
        std::string out;
        cupsd.cups_command({"lp", "-d", f.printer, "-o", f.options, document}, &out);
        size_t dash = out.find(std::string(f.printer) + "-");
        ids[f.printer] = dash == std::string::npos ? 0 : std::atoi(out.c_str() + dash + std::strlen(f.printer) + 1);
    }
    for (const family_printer &f : family_printers) {
        const int id = ids[f.printer];
        SCOPED_TRACE(std::string(f.printer) + " on " + threads + " threads");
        EXPECT_GT(id, 0);
        EXPECT_EQ(cupsd_harness::final_state(id, 300), "completed");
        const std::string attrs = cupsd_harness::job_attributes(id);
        EXPECT_NE(attrs.find("job-impressions-completed=1\n"), std::string::npos) << attrs;
        data[f.printer] = without_dates(read_file(cupsd.job_output_path(f.printer, id)));
        EXPECT_FALSE(data[f.printer].empty());
    }
    EXPECT_EQ(cupsd.sanitizer_reports(), "");
    return data;
}

TEST(queue_families_test, EveryFamilyPrintsThroughItsQueueOnOneAndManyThreads)
{
    const std::string dir = make_temp_dir("qffamilyjob");
    chmod(dir.c_str(), 0755);
    const std::string pdf = dir + "/box.pdf";
    ASSERT_EQ(run_program({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                           "-sOutputFile=" + pdf, "-c",
                           "<< /PageSize [144 144] >> setpagedevice 1 0 0 setrgbcolor "
                           "20 30 50 60 rectfill 0 0 1 setrgbcolor 70 80 40 30 rectfill showpage"}),
              0);
    chmod(pdf.c_str(), 0644);
    std::map<std::string, std::string> one = print_families(pdf, "1");
    std::map<std::string, std::string> four = print_families(pdf, "4");
    for (const family_printer &f : family_printers) {
        SCOPED_TRACE(f.printer);
        EXPECT_TRUE(one[f.printer] == four[f.printer])
            << one[f.printer].size() << " bytes on one thread, " << four[f.printer].size()
            << " on four";
    }
    remove_tree(dir);
}

} // namespace
} // namespace qf_test
