// Jobs sent by lp to a queue made with one of our PPDs, through a private scheduler with
// Debian's filters and our anytoquillforge: what the back end receives, compared with what
// quillforge-nogui writes for the same document, and the state each job ends in.
#include "filter/filter_fixture.h"

#include <tiffio.h>

#include "common/cupsd_suite.h"

namespace qf_test {
namespace {

const std::string tiff_ppd = std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd";
const std::string nogui_program = std::string(QF_BUILD_DIR) + "/programs/nogui/quillforge-nogui";
const std::string testpage = "/usr/share/cups/data/default-testpage.pdf";
// A4 at 150 dpi keeps a job under a second with the sanitizers.
const std::string job_options = "PageSize=A4 Resolution=150x150dpi";

// The tree the scheduler's filters (user lp) work in, with its system configuration: the
// program directory holds qffilter and a quillforge-nogui that records its arguments and a
// copy of the document it is given and runs the real renderer, or for a job titled
// "slow-job" hangs after recording its process id.
class filter_cups_test : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        tree_ = new driver_tree("qfcupsjobs", {"programs"},
                                {"var/quillforge/root", "var/quillforge/lp"});
        const std::string r = tree_->root();
        std::string nogui = runnable_by_lp(nogui_program, r + "/programs");
        link_filter(*tree_);
        write_file(r + "/bin/quillforge-nogui",
                   "#!/bin/sh\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + r + "/temp/renderer.args\n"
                   "for a in \"$@\"; do case \"$a\" in --psfile=*) cp \"${a#--psfile=}\" " + r +
                       "/temp/renderer.input;; esac; done\n"
                   "case \"$*\" in *--jobname=slow-job*)\n"
                   "  echo $$ > " + r + "/temp/slow.pid; exec sleep 60;; esac\n"
                   "exec " + nogui + " \"$@\"\n");
        chmod((r + "/bin/quillforge-nogui").c_str(), 0755);
        cupsd_ = new cupsd_harness();
        tree_->give_to(*cupsd_);
        ready_ = cupsd_->start() && cupsd_->add_queue("tiffq", tiff_ppd);
        // The scheduler runs the filter entry as lp too.
        if (ready_)
            link_filter_entry(*tree_, *cupsd_);
    }
    static void TearDownTestSuite()
    {
        delete cupsd_;
        cupsd_ = nullptr;
        delete tree_;
        tree_ = nullptr;
    }

protected:
    void SetUp() override
    {
        if (!ready_)
            GTEST_SKIP() << "no private print server: " << cupsd_->why();
    }
    void TearDown() override
    {
        if (ready_) {
            EXPECT_EQ(cupsd_->sanitizer_reports(), "");
        }
    }
    // Sends a job with lp; its id, or 0.
    static int lp(const std::vector<std::string> &words)
    {
        std::vector<std::string> args = {"lp", "-d", "tiffq"};
        args.insert(args.end(), words.begin(), words.end());
        std::string out;
        cupsd_->cups_command(args, &out);
        size_t dash = out.find("tiffq-");
        return dash == std::string::npos ? 0 : std::atoi(out.c_str() + dash + 6);
    }
    // Waits until the job has left the pending and processing states: its final state.
    static std::string wait_job(int id, int timeout_s = 60)
    {
        std::string state;
        for (int i = 0; i < timeout_s * 20; i++) {
            std::string attrs = cupsd_harness::job_attributes(id);
            size_t p = attrs.find("job-state=");
            state = p == std::string::npos ? "" : attrs.substr(p + 10, attrs.find('\n', p) - p - 10);
            if (state != "pending" && state != "processing" && !state.empty())
                return state;
            usleep(50000);
        }
        return state;
    }
    // What quillforge-nogui writes for the document with the job's options.
    static std::string nogui_bytes(const std::string &document)
    {
        std::string out = tree_->path("reference.tif");
        unlink(out.c_str());
        scoped_env config(QF_SYSTEM_CONFIG_ENV, tree_->system_config().c_str());
        int status = run_program({nogui_program, "--nogui", "--ppdfile=" + tiff_ppd,
                                  "--psfile=" + document, "--options=" + job_options,
                                  "--output=" + out});
        EXPECT_EQ(status, 0);
        return read_file(out);
    }
    std::string work(const std::string &name) const { return tree_->path(name); }

    static inline cupsd_harness *cupsd_ = nullptr;
    static inline bool ready_ = false;
    static inline driver_tree *tree_ = nullptr;
};

// Width, height and the number of pages of a TIFF file, read by libtiff.
struct tiff_shape {
    uint32_t width = 0, height = 0;
    int pages = 0;
};
tiff_shape read_shape(const std::string &path)
{
    tiff_shape s;
    TIFF *t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return s;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &s.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &s.height);
    do
        s.pages++;
    while (TIFFReadDirectory(t));
    TIFFClose(t);
    return s;
}

TEST_F(filter_cups_test, DocumentsPrintAsTheRendererPrintsThem)
{
    // PostScript made by Poppler from CUPS's test page.
    std::string ps = work("testpage.ps");
    ASSERT_EQ(run_program({"pdftops", testpage, ps}), 0);
    chmod(ps.c_str(), 0644);
    struct document_case {
        const char *name;
        std::vector<std::string> lp_words;
        std::string jobname, user; // as the renderer must get them
        bool compare;        // the bytes are compared with the renderer's own run
    } cases[] = {
        {"CUPS's test page", {"-o", job_options, testpage}, "default-testpage.pdf", "root", true},
        {"PostScript", {"-o", job_options, ps}, "testpage.ps", "root", true},
        // A title the shell would read, from a user name with a path in it.
        {"title and user",
         {"-t", "a \"t\" $HOME `id`", "-U", "../x", "-o", job_options, testpage},
         "a \"t\" $HOME `id`", "../x", false},
    };
    // Where the record of the user "../x" would go.
    mkdir(work("var/x").c_str(), 01777);
    chmod(work("var/x").c_str(), 01777);
    for (const document_case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(work("temp/renderer.input").c_str());
        int id = lp(c.lp_words);
        ASSERT_GT(id, 0);
        EXPECT_EQ(wait_job(id), "completed");
        // Every document reaches the renderer as the print system's PDF, and the back end
        // gets exactly what the renderer prints for it.
        std::string input = work("temp/renderer.input");
        EXPECT_EQ(read_file(input).compare(0, 5, "%PDF-"), 0);
        std::string args = read_file(work("temp/renderer.args"));
        EXPECT_NE(args.find("\n--jobname=" + c.jobname + "\n"), std::string::npos) << args;
        EXPECT_NE(args.find("\n--user=" + c.user + "\n"), std::string::npos) << args;
        // It came on standard input: the renderer reads the filter's private copy.
        EXPECT_NE(args.find("\n--psfile=" + work("temp/qf")), std::string::npos) << args;
        std::string got = read_file(cupsd_->job_output_path("tiffq", id));
        if (c.compare) {
            std::string want = nogui_bytes(input);
            ASSERT_FALSE(want.empty());
            EXPECT_TRUE(got == want) << got.size() << " against " << want.size() << "\n"
                                     << read_file(work("temp/renderer.args"));
        }
        tiff_shape shape = read_shape(cupsd_->job_output_path("tiffq", id));
        EXPECT_EQ(shape.pages, 1);
        EXPECT_NEAR((int)shape.width, 1240, 2);
        EXPECT_NEAR((int)shape.height, 1754, 2);
    }
    // The refused user name left no record where its path would lead; the others left theirs.
    EXPECT_FALSE(exists(work("var/x/tiffq.job")));
    std::string record = read_file(work("var/quillforge/root/tiffq.job"));
    EXPECT_NE(record.find("Result=\"Ok\""), std::string::npos) << record;
}

// The colour of the box on each page of a TIFF file (read by libtiff): 'R' red, 'B' blue,
// '?' neither.
std::string page_colours(const std::string &path)
{
    std::string colours;
    TIFF *t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return colours;
    do {
        uint32_t w = 0, h = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        std::vector<uint32_t> abgr((size_t)w * h);
        int red = 0, blue = 0;
        if (!abgr.empty() && TIFFReadRGBAImage(t, w, h, abgr.data(), 0))
            for (uint32_t p : abgr) {
                const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
                red += r > 200 && g < 80 && b < 80;
                blue += b > 200 && r < 80 && g < 80;
            }
        colours += red > 100 && blue == 0 ? 'R' : blue > 100 && red == 0 ? 'B' : '?';
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return colours;
}

// Copies and collation asked of the queue come out once: the print system's filters make the
// collated copies, the driver the uncollated ones. Every page sent is counted by the print
// system, in its page log and in the job's completed impressions.
TEST_F(filter_cups_test, CopiesComeOutOnceAndEveryPageIsCounted)
{
    const std::string ps = work("boxes.ps"), pdf = work("boxes.pdf");
    ASSERT_TRUE(write_file(ps, "%!PS\n<< /PageSize [144 144] >> setpagedevice\n"
                               "1 0 0 setrgbcolor 20 30 50 60 rectfill showpage\n"
                               "0 0 1 setrgbcolor 60 10 70 40 rectfill showpage\n"));
    ASSERT_EQ(run_program({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                           "-sOutputFile=" + pdf, ps}),
              0);
    chmod(ps.c_str(), 0644);
    chmod(pdf.c_str(), 0644);
    const std::string small = "PageSize=Custom.2x2in Resolution=150x150dpi morvBorderlessExpand=0";
    struct copies_case {
        const char *name;
        std::string file;
        std::vector<std::string> copies;
        std::string pages; // the boxes of the pages the back end gets, in order
    } cases[] = {
        {"PDF, 2 collated", pdf, {"-n", "2", "-o", "collate=true"}, "RBRB"},
        {"PDF, 2 uncollated", pdf, {"-n", "2", "-o", "collate=false"}, "RRBB"},
        {"PDF, 3 collated", pdf, {"-n", "3", "-o", "collate=true"}, "RBRBRB"},
        {"PostScript, 2 collated", ps, {"-n", "2", "-o", "collate=true"}, "RBRB"},
        {"PostScript, 2 uncollated", ps, {"-n", "2"}, "RRBB"},
        {"PDF, one copy", pdf, {}, "RB"},
    };
    for (const copies_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = c.copies;
        words.insert(words.end(), {"-o", small, c.file});
        int id = lp(words);
        ASSERT_GT(id, 0);
        ASSERT_EQ(wait_job(id), "completed");
        EXPECT_EQ(page_colours(cupsd_->job_output_path("tiffq", id)), c.pages);
        // The page log: one line per PAGE line of the job, with the page's copies.
        int logged = 0;
        std::string log = read_file(cupsd_->dir() + "/log/page_log");
        for (size_t at = 0; at < log.size();) {
            size_t end = log.find('\n', at);
            std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? log.size() : end + 1;
            std::vector<std::string> fields;
            for (size_t f = 0; f < line.size();) {
                size_t blank = line.find(' ', f);
                fields.push_back(line.substr(f, blank == std::string::npos ? std::string::npos : blank - f));
                f = blank == std::string::npos ? line.size() : blank + 1;
            }
            // printer user job-id [date zone] page copies ...
            if (fields.size() >= 7 && fields[0] == "tiffq" && fields[2] == std::to_string(id))
                logged += std::atoi(fields[6].c_str());
        }
        EXPECT_EQ(logged, (int)c.pages.size()) << log;
        EXPECT_NE(cupsd_harness::job_attributes(id).find("job-impressions-completed=" +
                                                         std::to_string(c.pages.size()) + "\n"),
                  std::string::npos)
            << cupsd_harness::job_attributes(id);
    }
}

TEST_F(filter_cups_test, RawDataAndContainers)
{
    std::string printer_data = "\x1b%-12345X@PJL JOB\r\n" + std::string(5000, 'z');
    std::string container = work("container.prn");
    write_file(container, raw_marker() + printer_data);
    chmod(container.c_str(), 0644);
    // A container sent as the print system's PostScript reaches the filter as a file.
    int id = lp({"-o", "document-format=application/vnd.cups-postscript", container});
    ASSERT_GT(id, 0);
    EXPECT_EQ(wait_job(id), "completed");
    EXPECT_TRUE(read_file(cupsd_->job_output_path("tiffq", id)) == printer_data);
    // -o raw reaches no filter at all: the file arrives as it is, marker included.
    id = lp({"-o", "raw", container});
    ASSERT_GT(id, 0);
    EXPECT_EQ(wait_job(id), "completed");
    EXPECT_TRUE(read_file(cupsd_->job_output_path("tiffq", id)) == raw_marker() + printer_data);
}

TEST_F(filter_cups_test, CancelEndsTheRendererAndItsCopy)
{
    int id = lp({"-t", "slow-job", "-o", job_options, testpage});
    ASSERT_GT(id, 0);
    std::string pid_file = work("temp/slow.pid");
    for (int i = 0; i < 600 && read_file(pid_file).empty(); i++)
        usleep(50000);
    int pid = std::atoi(read_file(pid_file).c_str());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(cupsd_->cups_command({"cancel", std::to_string(id)}), 0);
    EXPECT_EQ(wait_job(id), "canceled");
    // The filter ends its renderer and removes its copy of the job before it goes.
    bool gone = false;
    for (int i = 0; i < 100 && !gone; i++) {
        gone = kill(pid, 0) != 0;
        usleep(50000);
    }
    EXPECT_TRUE(gone);
    std::string left;
    run_program({"sh", "-c", "ls " + work("temp") + " | grep '\\.ps$' || true"}, &left);
    EXPECT_EQ(left, "");
    unlink(pid_file.c_str());
}

// A job that yields no pages (a damaged PDF, a document without a page) fails with its reason
// as the job's state message, and the queue goes on: it stays enabled and accepting and prints
// the next job.
TEST_F(filter_cups_test, FailedJobShowsItsCause)
{
    const std::string broken = work("broken.pdf"), no_page_pdf = work("nopage.pdf"),
                      no_page_ps = work("nopage.ps");
    write_file(broken, "%PDF-1.4\nthis is not a document\n");
    ASSERT_EQ(run_program({"qpdf", "--empty", no_page_pdf}), 0);
    write_file(no_page_ps, "%!PS\n/x 1 def\n");
    for (const std::string &f : {broken, no_page_pdf, no_page_ps})
        chmod(f.c_str(), 0644);
    const std::string none = "no job data: the document is empty or has no pages";
    struct failed_case {
        const char *name;
        std::string file, format;
        std::string reason; // the job's state message, from its start
    } cases[] = {
        // The print system's own PDF comes as a file, which the renderer reads itself.
        {"damaged PDF", broken, "application/vnd.cups-pdf",
         "the renderer failed with exit code 1: renderpdf::open_document: "},
        {"PDF without a page", no_page_pdf, "application/vnd.cups-pdf",
         "the renderer failed with exit code 1: renderpdf::open_document: the document has no page"},
        // The print system's filters hand on nothing for these.
        {"PDF without a page, filtered", no_page_pdf, "application/pdf", none},
        {"PostScript without a page", no_page_ps, "application/postscript", none},
    };
    for (const failed_case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(work("temp/renderer.args").c_str());
        int id = lp({"-o", "document-format=" + c.format, "-o", job_options, c.file});
        ASSERT_GT(id, 0);
        // The print system stops a job whose filter failed, whatever the queue's error policy.
        EXPECT_EQ(wait_job(id), "processing-stopped");
        std::string attrs = cupsd_harness::job_attributes(id);
        EXPECT_NE(attrs.find("\njob-state-reasons=job-completed-with-errors\n"), std::string::npos)
            << attrs;
        // The job's status is the filter's one ERROR line.
        size_t at = attrs.find("\njob-printer-state-message=");
        ASSERT_NE(at, std::string::npos) << attrs;
        at += std::strlen("\njob-printer-state-message=");
        std::string reason = attrs.substr(at, attrs.find('\n', at) - at);
        EXPECT_EQ(reason.compare(0, c.reason.size(), c.reason), 0) << reason;
        EXPECT_EQ(read_file(cupsd_->job_output_path("tiffq", id)), "");
        if (c.file == broken) {
            std::string args = read_file(work("temp/renderer.args"));
            EXPECT_NE(args.find("\n--psfile=/"), std::string::npos) << args;
            EXPECT_EQ(args.find("\n--psfile=" + work("temp/")), std::string::npos) << args;
        }
        std::string listing;
        cupsd_->cups_command({"lpstat", "-l", "-o", "tiffq"}, &listing);
        EXPECT_NE(listing.find("\tStatus: " + reason + "\n"), std::string::npos) << listing;
        // The queue is neither stopped nor refusing: the next job prints.
        std::string queue;
        cupsd_->cups_command({"lpstat", "-p", "tiffq", "-a", "tiffq"}, &queue);
        EXPECT_NE(queue.find("printer tiffq is idle.  enabled"), std::string::npos) << queue;
        EXPECT_NE(queue.find("tiffq accepting requests"), std::string::npos) << queue;
        int next = lp({"-o", job_options, testpage});
        ASSERT_GT(next, 0);
        EXPECT_EQ(wait_job(next), "completed");
        EXPECT_EQ(read_shape(cupsd_->job_output_path("tiffq", next)).pages, 1);
        cupsd_->cups_command({"cancel", std::to_string(id)});
    }
}

} // namespace
} // namespace qf_test
