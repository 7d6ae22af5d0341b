// The print path on several threads writes the printer data of one thread: every bundled
// printer prints the demo photo (one printer of each family also the photo as PostScript and
// as a TIFF image, some also CUPS's test page and the other line paths) with 1, 2, 3, 8 and 15
// threads (PDF bands drawn by the band threads, the colour conversion, the screening and the
// printer's generator each on a thread of its own), byte for byte the same. Each job runs in a
// child process: jobs printed one after the other in one process do not repeat each other's
// dots.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/child_as_user.h"
#include "common/printer_data.h"
#include "engine_fixture.h"
#include "job/raster_fixture.h"
#include "job/pagerender_class.h"
#include "job/renderpdf_class.h"
#include "system/os_class.h"

namespace qf_test {
namespace {

void *no_work(void *)
{
    return nullptr;
}

// The printer descriptions of the bundled driver data.
std::vector<std::string> bundled_printers(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return names;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".qfp") == 0)
            names.push_back(n.substr(0, n.size() - 4));
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

class print_threads_test : public engine_test {
protected:
    // Prints page 1 of the document (of the type given) as the only object of a small page of
    // the printer's own resolution and colour settings, in cycle mode as the filter's jobs
    // are: print_job's result; the printer data in *data.
    int print_pdf(const std::string &printer, const std::string &options, const std::string &pdf,
                  int type, int64_t width, int64_t height, const std::string &out)
    {

        engine->set_options(("PrinterDriver=" + printer + " PageSize=Custom.1x1.5in " + options).c_str());
        int r = engine->init_job();
        if (r != QF_OK)
            return r;
        const job_settings *s = engine->get_settings_record();
        pagerender_class composer;
        composer.set_mode(1, 0);
        int id = 0;
        if (composer.add_document(pdf.c_str(), (int)width, (int)height, &id, type) != 0 ||
            composer.add_page(0, 0, 0, 0, (int)s->page_width, (int)s->page_height,
                              (int)s->render_xdpi, (int)s->render_ydpi, RENDER_FORMAT_RGB8) != 0 ||
            composer.add_object(id, 0, 0, 0, 0, 0, 0, (int)s->image_x, (int)s->image_y,
                                (int)s->image_width, (int)s->image_height) != 0)
            return QF_FAILED;
        engine->set_output(QFOUT_FILE, "", out.c_str(), -1);
        int job_id = 0;
        r = engine->open_printer(&job_id);
        if (r == QF_OK)
            r = engine->print_job(&composer, nullptr, nullptr);
        int c = engine->close_printer(r == QF_NO_MORE_PAGES ? QF_OK : r);
        return r == QF_OK || r == QF_NO_MORE_PAGES ? c : r;
    }
    // The same job with the thread count given, in a child process of the test: every job
    // then starts from the same state of the process. 0 when it printed and left no thread
    // running, else 1 (failed) or 2 (a thread left); the printer data in *data, the blocks
    // of the allocator the job left live in *blocks.
    int print_in_child(const std::string &printer, const std::string &options,
                       const std::string &pdf, int type, int64_t width, int64_t height,
                       int threads, std::string *data, int *blocks)
    {
        const std::string out = env_->path("out.prn");
        const std::string left = env_->path("blocks.txt");
        std::remove(out.c_str());
        std::remove(left.c_str());
        pid_t pid = fork();
        if (pid == 0) {
            setenv("QUILLFORGE_THREADS", std::to_string(threads).c_str(), 1);
            // a sanitizer starts a thread of its own with the first thread of the process
            g_os->waitforthread(g_os->createthread(no_work, nullptr));
            const int before = thread_count();
            const int live = g_support->live_blocks();
            int r = print_pdf(printer, options, pdf, type, width, height, out);
            write_file(left, std::to_string(g_support->live_blocks() - live));
            _exit(r != QF_OK ? 1 : thread_count() != before ? 2 : 0);
        }
        int status = -1;
        if (pid < 0 || waitpid(pid, &status, 0) != pid)
            return -1;
        *data = without_dates(read_file(out));
        *blocks = std::atoi(read_file(left).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(print_threads_test, EveryPrinterWritesTheDataOfOneThread)
{
    struct document {
        std::string path;
        int type;                // render_document_type
        int64_t width, height;   // 1/1000 inch
        int printers;            // every printer, one of each family, or some
    };
    enum { every_printer, each_family, some_printers };
    // PostScript goes through the build tree's gsmorv, with the profiles of its CMYK pages.
    scoped_env path("PATH", gsmorv_search_path().c_str());
    ASSERT_TRUE(install_test_profiles(env_->path("share/profiles")));
    const std::string samples = std::string(QF_BUILD_DIR) + "/runtime/share/samples/";
    ASSERT_EQ(std::system(("pnmtotiff " + samples + "photo.ppm > " + env_->path("photo.tif") +
                           " 2>/dev/null")
                              .c_str()),
              0);
    std::vector<document> docs = {
        {samples + "photo.pdf", render_doc_pdf, 8268, 11693, every_printer},
        {samples + "photo.ps", render_doc_unknown, 8268, 11693, each_family},
        {env_->path("photo.tif"), render_doc_image, 8268, 11693, each_family},
    };
    if (access("/usr/share/cups/data/default-testpage.pdf", R_OK) == 0)
        docs.push_back({"/usr/share/cups/data/default-testpage.pdf", render_doc_pdf, 8500, 11000,
                        some_printers});
    const std::vector<std::string> some = {"Epson_PhotoStudio_6C", "Image_TIFF",
                                           "Quill_ColorLaser_CL600"};
    // The HP printers' default quality cannot set up its colour curves ("linearization mode
    // gamma chosen but gamma values not present"), before any thread of the job runs: the
    // inkjets print their draft quality, the mono laser has no quality that sets up.
    const std::map<std::string, std::string> options = {
        {"HP_DesignRoll_R44", "Resolution=300x300dpi"},
        {"HP_InkDesk_D500", "Resolution=300x300dpi"},
    };
    const std::vector<std::string> set_up_fails = {"HP_LaserDesk_M100"};
    // The other line paths, for one printer of each way of printing: one-bit black lines,
    // the ordered dither, halftone screens (the screening then reads more of the line).
    const std::vector<std::string> line_paths = {"ColorModel=Black", "Dithering=OrderedFine",
                                                 "morvScreenmode=1", "morvScreenmode=5"};
    std::vector<std::string> printers = bundled_printers(env_->path("share/printers"));
    ASSERT_GE(printers.size(), 10u);
    // The first printer of each family (its description's module).
    std::vector<std::string> families, first_of_family;
    for (const std::string &printer : printers) {
        if (std::find(set_up_fails.begin(), set_up_fails.end(), printer) != set_up_fails.end())
            continue;
        const std::string text = read_file(env_->path("share/printers/" + printer + ".qfp"));
        const size_t at = text.find("\nModule=");
        const std::string module =
            at == std::string::npos ? "" : text.substr(at + 8, text.find_first_of("\r\n", at + 8) - at - 8);
        if (std::find(families.begin(), families.end(), module) == families.end()) {
            families.push_back(module);
            first_of_family.push_back(printer);
        }
    }
    EXPECT_GE(families.size(), 8u);
    // Bands of 64 K pixels: a page of the small size is drawn in several bands at every
    // resolution.
    renderpdf_class::set_band_bytes(65536);
    for (const std::string &printer : printers) {
        if (std::find(set_up_fails.begin(), set_up_fails.end(), printer) != set_up_fails.end())
            continue;
        auto extra = options.find(printer);
        const std::string base = extra == options.end() ? "" : extra->second;
        const bool one_of_some = std::find(some.begin(), some.end(), printer) != some.end();
        const bool family = std::find(first_of_family.begin(), first_of_family.end(), printer) !=
                            first_of_family.end();
        std::vector<std::pair<document, std::string>> jobs;
        for (const document &doc : docs)
            if (doc.printers == every_printer || (doc.printers == each_family && family) ||
                one_of_some)
                jobs.push_back({doc, base});
        if (one_of_some)
            for (const std::string &path : line_paths)
                jobs.push_back({docs[0], base + " " + path});
        for (const auto &job : jobs) {
            const document &doc = job.first;
            const std::string &o = job.second;
            SCOPED_TRACE(printer + ", " + doc.path + ", " + o);
            std::string one;
            int blocks_one = 0;
            env_->clear_log();
            ASSERT_EQ(print_in_child(printer, o, doc.path, doc.type, doc.width, doc.height, 1,
                                     &one, &blocks_one),
                      0)
                << env_->log();
            // The page reached the printer (more than job commands), and only once.
            EXPECT_GT(one.size(), 1000u);
            std::string log = env_->log();
            EXPECT_EQ(log.find("out of range"), std::string::npos);
            EXPECT_EQ(log.find("free adr of NULL"), std::string::npos);
            EXPECT_NE(log.find("1 pages successfully printed"), std::string::npos);
            // The one-page PDF opens no second, empty page (the page count of PostScript and
            // of images is known only when the cycle over the pages finds no further one).
            size_t first = log.find("lines successfully read");
            EXPECT_NE(first, std::string::npos);
            if (doc.type == render_doc_pdf) {
                EXPECT_EQ(log.find("lines successfully read", first + 1), std::string::npos);
            }
            for (int threads : {2, 3, 8, 15}) {
                std::string more;
                int blocks = 0;
                // 2: a thread of the job was left running after it
                EXPECT_EQ(print_in_child(printer, o, doc.path, doc.type, doc.width, doc.height,
                                         threads, &more, &blocks),
                          0);
                // the threads' queues and band buffers are all given back
                EXPECT_EQ(blocks, blocks_one) << threads << " threads";
                EXPECT_TRUE(more == one) << threads << " threads: " << more.size() << " bytes, "
                                         << one.size() << " with one";
            }
        }
    }
    renderpdf_class::set_band_bytes(0);
}

} // namespace
} // namespace qf_test
