// quillforge-nogui as users and the filter run it: usage and exit codes, what it says of
// options it does not take, pictures it does not read and problems of its start; PostScript,
// PDF and TIFF jobs (from a file or standard input) to the image-file printer, read back by
// libtiff and compared with Ghostscript's own rendering; standard output, a private print
// server's queue and a socket peer as outputs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <lcms2.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/cupsd_harness.h"
#include "common/cupsd_suite.h"
#include "common/printer_data.h"
#include "common/store_fixture.h"
#include "common/test_env.h"
#include "job/raster_fixture.h"
#include "printers/epson_decoder.h"
#include "printers/epson_head_sim.h"

namespace qf_test {
namespace {

const std::string nogui = std::string(QF_BUILD_DIR) + "/programs/nogui/quillforge-nogui";
// The PPD files of the bundled printers, written at build time by the driver's PPD writer.
const std::string ppd_dir = std::string(QF_BUILD_DIR) + "/data/ppd";
const std::string tiff_ppd = ppd_dir + "/Image_TIFF.ppd";
// A 2 x 2 inch page at 150 dpi: 300 x 300 pixels. The image printers' sizes have no margins,
// so they count as borderless: without an expansion the page is the document's page itself.
const char *const small_page =
    "--options=PageSize=Custom.2x2in Resolution=150x150dpi morvBorderlessExpand=0";

// What a run of the program left: its exit status and its two output streams.
struct run_result {
    int status = -1;
    std::string out, err;
};

// Two pages of 2 x 2 inch, each with one box of its own colour and place (in points).
std::string box_pages_ps()
{
    return "%!PS\n<< /PageSize [144 144] >> setpagedevice\n"
           "1 0 0 setrgbcolor 20 30 50 60 rectfill showpage\n"
           "0 0 1 setrgbcolor 60 10 70 40 rectfill showpage\n";
}

// The box of the non-white pixels of an image: left, top, right, bottom (inclusive).
struct box {
    int left = -1, top = -1, right = -1, bottom = -1;
};
box ink_box(const std::vector<uint32_t> &abgr, int w, int h)
{
    box b;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t p = abgr[(size_t)y * w + x];
            bool ink = (p & 0xFF) < 128 || ((p >> 8) & 0xFF) < 128 || ((p >> 16) & 0xFF) < 128;
            if (!ink)
                continue;
            if (b.left < 0 || x < b.left)
                b.left = x;
            if (x > b.right)
                b.right = x;
            if (b.top < 0)
                b.top = y;
            b.bottom = y;
        }
    return b;
}

// One image of a TIFF file: size and pixels as ABGR words.
struct image {
    int width = 0, height = 0;
    std::vector<uint32_t> abgr;
};

std::vector<image> read_tiff(const std::string &path)
{
    std::vector<image> images;
    TIFF *t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return images;
    do {
        image im;
        uint32_t w = 0, h = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        im.width = (int)w;
        im.height = (int)h;
        im.abgr.resize((size_t)w * h);
        if (!im.abgr.empty())
            TIFFReadRGBAImageOriented(t, w, h, im.abgr.data(), ORIENTATION_TOPLEFT, 0);
        images.push_back(im);
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return images;
}

class nogui_test : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        ASSERT_TRUE(copy_bundled_share(env_).empty());
        ASSERT_TRUE(install_test_profiles(env_->path("share/profiles")));
    }
    std::string work(const std::string &name) { return env_->path(name); }
    // Runs quillforge-nogui with the words; stdin from the file input when given. The child
    // inherits the descriptor child_fd, which the parent closes once the child runs; while it
    // runs the parent calls meanwhile.
    run_result run(std::vector<std::string> words, const std::string &input = "",
                   int child_fd = -1, const std::function<void()> &meanwhile = nullptr)
    {
        run_result r;
        std::string out = work("run.out"), err = work("run.err");
        words.insert(words.begin(), nogui);
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        std::string config = work("system.cfg");
        std::string path = std::string(QF_BUILD_DIR) + "/programs/gsmorv:" + std::getenv("PATH");
        pid_t pid = fork();
        if (pid == 0) {
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int i = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
            if (o < 0 || e < 0 || i < 0)
                _exit(127);
            dup2(i, 0);
            dup2(o, 1);
            dup2(e, 2);
            setenv(QF_SYSTEM_CONFIG_ENV, config.c_str(), 1);
            setenv("PATH", path.c_str(), 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (child_fd >= 0)
            close(child_fd);
        child_pid_ = pid;
        if (pid > 0 && meanwhile)
            meanwhile();
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            r.status = WEXITSTATUS(status);
        r.out = read_file(out);
        r.err = read_file(err);
        return r;
    }
    // The process id of the child that run is running (for its meanwhile).
    pid_t child_pid_ = -1;
    // The job file kinds of the tests, made from the box pages by the real tools.
    std::string make_job(const std::string &kind)
    {
        std::string ps = work("boxes.ps");
        write_file(ps, box_pages_ps());
        if (kind == "ps")
            return ps;
        std::string pdf = work("boxes.pdf");
        std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile='" +
                          pdf + "' '" + ps + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        if (kind == "pdf")
            return pdf;
        // A TIFF of the first page as Ghostscript renders it.
        std::string tif = work("boxes.tif");
        cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -dLastPage=1 -sDEVICE=tiff24nc -r150 "
              "-sOutputFile='" + tif + "' '" + ps + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return tif;
    }
    // Ghostscript's own rendering of the box pages at 150 dpi.
    std::vector<image> reference_pages()
    {
        std::string ps = work("boxes.ps");
        write_file(ps, box_pages_ps());
        std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiff24nc -r150 "
                          "-sOutputFile='" + work("reference.tif") + "' '" + ps + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return read_tiff(work("reference.tif"));
    }
};

TEST_F(nogui_test, UsageAndExitCodes)
{
    run_result r = run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "usage:\\quillforge-nogui --nogui --printer=<printer> --jobname=<jobname> "
              "--jobid=<jobid> --user=<username> --ppdfile=<<ppdfile> --psfile=<postscript or "
              "PDF input file> --options=<options> --copies=<copies> <output>\n"
              "    where <output> = --output=<output file> | --outprinter=<printer>\n");
    // A job that cannot print fails, and says so.
    struct failing_case {
        const char *name;
        std::vector<std::string> words;
    } cases[] = {
        {"no job at all", {"--nogui"}},
        {"missing job file",
         {"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + work("missing.pdf"), small_page,
          "--output=" + work("out.tif")}},
        {"no printer driver",
         {"--nogui", "--psfile=" + work("missing.pdf"), "--output=" + work("out.tif")}},
    };
    for (const failing_case &c : cases) {
        SCOPED_TRACE(c.name);
        r = run(c.words);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("print_job returned "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(exists(work("out.tif")));
    }
}

TEST_F(nogui_test, PicturesOfOtherFormatsAreRefusedAsUnsupported)
{
    // JPEG and PNG files are no job the print path reads: refused by name, their bytes never
    // reach the terminal through Ghostscript's error text.
    const struct {
        const char *format;
        std::string bytes;
    } cases[] = {
        {"JPEG", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00", 14)},
        {"PNG", std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        write_file(work("picture"), c.bytes);
        run_result r = run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + work("picture"), small_page,
                            "--output=" + work("out.tif")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string("quillforge-nogui: render_class: the job is a ") + c.format +
                             " image: unsupported format\n"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(std::all_of(r.err.begin(), r.err.end(),
                                [](char ch) { return ch == '\n' || (ch >= 0x20 && ch < 0x7F); }))
            << r.err;
        EXPECT_FALSE(exists(work("out.tif")));
    }
}

TEST_F(nogui_test, OptionsThePrinterDoesNotTakeAreNamed)
{
    // What the job does not take as given is named on standard error, whether the job then
    // prints or is refused.
    std::string job = make_job("ps");
    const std::string epson_ppd = ppd_dir + "/Epson_PhotoStudio_6C.ppd";
    struct option_case {
        const char *what;
        std::vector<std::string> words;
        int status;
        const char *said;
    } cases[] = {
        {"a resolution the printer does not have",
         {"--ppdfile=" + epson_ppd, "--options=PageSize=Custom.4x6in Resolution=333x333dpi"}, 0,
         "quillforge-nogui: Resolution=333x333dpi is not one the printer has with this paper and ink: "
         "printed at 360x360 dpi\n"},
        {"a resolution that does not read",
         {"--ppdfile=" + tiff_ppd, "--options=PageSize=Custom.2x2in Resolution=fine\x1b[2J"}, 0,
         "quillforge-nogui: Resolution=fine?[2J ignored: not a resolution\n"},
        {"a custom size below the smallest",
         {"--ppdfile=" + epson_ppd, "--options=PageSize=Custom.2x2in Resolution=360x360dpi"}, 0,
         "quillforge-nogui: custom page size 2.000 x 2.000 in is smaller than the printer's smallest "
         "(3.500 x 5.000 in): printed as asked\n"},
        {"no copy", {"--ppdfile=" + tiff_ppd, small_page, "--copies=0"}, 0,
         "quillforge-nogui: 0 copies asked for: nothing is printed\n"},
        {"a word that is no option", {"--ppdfile=" + tiff_ppd, small_page, "--colour=yes"}, 0,
         "quillforge-nogui: argument '--colour=yes' ignored: not an option\n"},
    };
    for (const option_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> words = {"--nogui", "--psfile=" + job, "--output=" + work("out.prn")};
        words.insert(words.end(), c.words.begin(), c.words.end());
        run_result r = run(words);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        std::remove(work("out.prn").c_str());
    }
}

TEST_F(nogui_test, StartProblemsAreToldWithAFailure)
{
    // A problem of the start is told beside the failure's own cause; a job that prints
    // keeps quiet about it.
    write_file(work("system.cfg"), read_file(work("system.cfg")) + "QF_SCRAMBLEKEY=short\n");
    run_result r = run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + work("missing.pdf"), small_page,
                        "--output=" + work("out.tif")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\nquillforge-nogui: os_class::init: QF_SCRAMBLEKEY is not 32 hexadecimal digits\n"),
              std::string::npos)
        << r.err;
    r = run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + make_job("ps"), small_page,
             "--output=" + work("out.tif")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(nogui_test, PostScriptPdfAndTiffJobsMatchGhostscript)
{
    std::vector<image> reference = reference_pages();
    ASSERT_EQ(reference.size(), 2u);
    struct job_case {
        const char *kind;
        int pages;
    } cases[] = {{"ps", 2}, {"pdf", 2}, {"tiff", 1}};
    for (const job_case &c : cases) {
        SCOPED_TRACE(c.kind);
        std::string job = make_job(c.kind);
        std::string out = work(std::string("out-") + c.kind + ".tif");
        run_result r = run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + job, small_page,
                            "--copies=3", "--output=" + out});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        // A successful job says nothing.
        EXPECT_EQ(r.err, "");
        std::vector<image> images = read_tiff(out);
        ASSERT_EQ((int)images.size(), c.pages * 3);
        for (size_t i = 0; i < images.size(); i++) {
            SCOPED_TRACE(i);
            const image &im = images[i];
            ASSERT_EQ(im.width, 300);
            ASSERT_EQ(im.height, 300);
            // The printer makes the copies of each page.
            const image &ref = reference[i / 3];
            box got = ink_box(im.abgr, im.width, im.height);
            box want = ink_box(ref.abgr, ref.width, ref.height);
            EXPECT_NEAR(got.left, want.left, 1);
            EXPECT_NEAR(got.right, want.right, 1);
            EXPECT_NEAR(got.top, want.top, 1);
            EXPECT_NEAR(got.bottom, want.bottom, 1);
        }
    }
}

TEST_F(nogui_test, StandardOutputAndStandardInput)
{
    std::string job = make_job("ps");
    std::string out = work("out.tif");
    run_result file = run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + job, small_page,
                           "--output=" + out});
    ASSERT_EQ(file.status, 0) << file.err;
    run_result std_out = run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + job, small_page,
                              "--stdout"});
    ASSERT_EQ(std_out.status, 0) << std_out.err;
    EXPECT_EQ(read_tiff(out).size(), 2u);
    EXPECT_TRUE(std_out.out == read_file(out)) << std_out.out.size();

    std::string piped = work("piped.tif");
    run_result in = run({"--nogui", "--ppdfile=" + tiff_ppd, "--stdin", small_page,
                         "--output=" + piped},
                        job);
    ASSERT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(read_tiff(piped).size(), 2u);
}

// Documents with nothing to print fail the job with the cause in one line, and leave no
// output file behind.
TEST_F(nogui_test, JobsWithoutAPrintablePageFailWithTheirCause)
{
    // CUPS's own test page cut short, and files no renderer reads.
    const std::string testpage = read_file("/usr/share/cups/data/default-testpage.pdf");
    ASSERT_FALSE(testpage.empty());
    const std::string no_page = "qffilter::print_job: the document has no page to print";
    const std::string damaged = "renderpdf::open_document: the document has no page";
    const std::string gs_error = "render_class: ghostscript failed with exit code 1: Error: ";
    std::string noise;
    for (int i = 0; i < 3000; i++)
        noise += (char)((i * 7919 + 13) % 251);
    struct input_case {
        const char *name;
        std::string content;
        bool on_stdin;
        std::string reason;
    } cases[] = {
        {"empty file", "", false, no_page},
        {"one byte", "%", false, no_page},
        {"empty standard input", "", true, no_page},
        {"PDF cut at 10 %", testpage.substr(0, testpage.size() / 10), false, damaged},
        {"PDF cut at 50 %", testpage.substr(0, testpage.size() / 2), false, damaged},
        {"PDF cut at 90 %", testpage.substr(0, testpage.size() * 9 / 10), false, damaged},
        {"random bytes", noise, false, gs_error},
        {"plain text", "Dear reader,\nthis is plain text.\n", false, gs_error + "/undefined"},
        {"PostScript error", "%!PS\n1 0 div showpage\n", false, gs_error + "/undefinedresult"},
    };
    const std::string out = work("out.tif");
    for (const input_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = work("job.in");
        ASSERT_TRUE(write_file(in, c.content));
        std::remove(out.c_str());
        run_result r = c.on_stdin
                           ? run({"--nogui", "--ppdfile=" + tiff_ppd, "--stdin", small_page,
                                  "--output=" + out},
                                 in)
                           : run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + in,
                                  small_page, "--output=" + out});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("\nquillforge-nogui: " + c.reason), std::string::npos) << r.err;
        // One reason line.
        size_t at = r.err.find("quillforge-nogui: ");
        EXPECT_EQ(r.err.find("quillforge-nogui: ", at + 1), std::string::npos) << r.err;
        EXPECT_FALSE(exists(out));
    }
}

// Bytes of the files in a directory whose names end in the ending, 0 when it has none.
off_t bytes_in(const std::string &dir, const std::string &ending = "")
{
    off_t total = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            struct stat st;
            const std::string name = e->d_name;
            if (name[0] != '.' && name.size() >= ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0 &&
                stat((dir + "/" + name).c_str(), &st) == 0)
                total += st.st_size;
        }
        closedir(d);
    }
    return total;
}

// True once the process has ended (it is not reaped), within the seconds given; the largest
// size the directory had meanwhile in *largest.
bool ends_within(pid_t pid, int seconds, const std::string &dir, off_t *largest)
{
    for (int i = 0; i < seconds * 100; i++) {
        *largest = std::max(*largest, bytes_in(dir, ".tif"));
        siginfo_t info;
        std::memset(&info, 0, sizeof(info));
        if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        usleep(10000);
    }
    return false;
}

// SIGTERM while the copies of a page are written (9999 of them) ends the job before another
// copy is made: the job fails as cancelled, and neither its output nor a temporary file of it
// is left.
TEST_F(nogui_test, CancelDuringThePageCopiesEndsTheJob)
{
    const std::string one_page = work("one-box.ps");
    ASSERT_TRUE(write_file(one_page, "%!PS\n<< /PageSize [144 144] >> setpagedevice\n"
                                     "1 0 0 setrgbcolor 20 30 50 60 rectfill showpage\n"));
    const std::string out = work("copies.tif");
    bool ended = false;
    off_t at_signal = 0, largest = 0;
    run_result r = run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + one_page, small_page,
                        "--copies=9999", "--output=" + out},
                       "", -1, [&] {
                           // Some hundred copies of the page (a few kB each) are in the
                           // printer's TIFF file.
                           const std::string temp = work("temp");
                           for (int i = 0; i < 1200 && bytes_in(temp, ".tif") < (1 << 20); i++)
                               usleep(50000);
                           at_signal = largest = bytes_in(temp, ".tif");
                           kill(child_pid_, SIGTERM);
                           ended = ends_within(child_pid_, 60, work("temp"), &largest);
                           if (!ended)
                               kill(child_pid_, SIGKILL);
                       });
    EXPECT_TRUE(ended);
    EXPECT_GE(at_signal, 1 << 20);
    // At most the copy that was being written when the signal came.
    EXPECT_LT(largest - at_signal, 100000);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(exists(out));
    EXPECT_EQ(bytes_in(work("temp")), 0);
}

// The image-file printer writes the page's colours: unchanged without colour matching, and
// within a just noticeable difference (CIEDE2000 2, greys neutral) through its sRGB output
// with the default perceptual matching.
TEST_F(nogui_test, ImageFilePrinterKeepsThePagesColours)
{
    // A 2 x 2 in page: greys 0, 16 .. 240 in 16 bars across the top half, 8 colours across
    // the bottom half.
    const unsigned char colours[8][3] = {{255, 0, 0},   {0, 255, 0},    {0, 0, 255},
                                         {0, 255, 255}, {255, 0, 255},  {255, 255, 0},
                                         {224, 172, 140}, {90, 140, 210}};
    std::string ps = "%!PS\n<< /PageSize [144 144] >> setpagedevice\n";
    char line[160];
    for (int i = 0; i < 16; i++) {
        std::snprintf(line, sizeof line, "%d 255 div setgray %d 72 9 72 rectfill\n", 16 * i,
                      9 * i);
        ps += line;
    }
    for (int i = 0; i < 8; i++) {
        std::snprintf(line, sizeof line,
                      "%d 255 div %d 255 div %d 255 div setrgbcolor %d 0 18 72 rectfill\n",
                      colours[i][0], colours[i][1], colours[i][2], 18 * i);
        ps += line;
    }
    ps += "showpage\n";
    const std::string job = work("patches.ps");
    ASSERT_TRUE(write_file(job, ps));
    // The patches, their colours asked for and where their middles lie at 150 dpi.
    struct patch {
        unsigned char rgb[3];
        int x, y;
        bool grey;
    };
    std::vector<patch> patches;
    for (int i = 0; i < 16; i++) {
        const unsigned char v = (unsigned char)(16 * i);
        patches.push_back({{v, v, v}, (int)((9 * i + 4.5) * 150 / 72), 75, true});
    }
    for (int i = 0; i < 8; i++)
        patches.push_back({{colours[i][0], colours[i][1], colours[i][2]},
                           (int)((18 * i + 9) * 150 / 72), 225, false});

    cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM to_lab = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL,
                                              INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(to_lab, nullptr);
    struct matching_case {
        const char *name;
        const char *intent;  // an option word, or none for the PPD's default
        int tolerance;       // per sample; -1: by CIEDE2000 2 and neutral greys
    } cases[] = {
        {"matching off", " morvIntent=none_0", 1},
        {"default perceptual matching", "", -1},
    };
    for (const matching_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = work("patches.tif");
        run_result r = run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + job,
                            std::string(small_page) + c.intent, "--output=" + out});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<image> images = read_tiff(out);
        ASSERT_EQ(images.size(), 1u);
        const image &im = images[0];
        ASSERT_EQ(im.width, 300);
        ASSERT_EQ(im.height, 300);
        for (const patch &p : patches) {
            const uint32_t px = im.abgr[(size_t)p.y * im.width + p.x];
            const unsigned char got[3] = {(unsigned char)TIFFGetR(px),
                                          (unsigned char)TIFFGetG(px),
                                          (unsigned char)TIFFGetB(px)};
            SCOPED_TRACE(std::to_string(p.rgb[0]) + "," + std::to_string(p.rgb[1]) + "," +
                         std::to_string(p.rgb[2]) + " came out " + std::to_string(got[0]) +
                         "," + std::to_string(got[1]) + "," + std::to_string(got[2]));
            if (c.tolerance >= 0) {
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(got[k], p.rgb[k], c.tolerance);
                continue;
            }
            cmsCIELab want_lab, got_lab;
            cmsDoTransform(to_lab, p.rgb, &want_lab, 1);
            cmsDoTransform(to_lab, got, &got_lab, 1);
            EXPECT_LE(cmsCIE2000DeltaE(&want_lab, &got_lab, 1, 1, 1), 2.0);
            if (p.grey) {
                EXPECT_LE(std::max({got[0], got[1], got[2]}) - std::min({got[0], got[1], got[2]}),
                          2);
            }
        }
    }
    cmsDeleteTransform(to_lab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
}

TEST_F(nogui_test, TiffResolutionSetsItsSizeWhenTheJobAsksForIt)
{
    // A black 200 x 100 pixel TIFF of 100 dpi (2 x 1 in) on a 4 x 6 in page at 150 dpi:
    // fitted to the page by default, at its own size (or a percentage of it) with
    // natural-scaling, centred either way.
    const std::string tif = work("two_by_one.tif");
    TIFF *t = TIFFOpen(tif.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 200);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 100);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 100.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 100.0f);
    std::vector<unsigned char> row(200, 0);
    for (uint32_t y = 0; y < 100; y++)
        ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
    TIFFClose(t);
    struct size_case {
        const char *option;
        int left, top, right, bottom;   // the inked box on the 600 x 900 pixel page
    } cases[] = {
        {"", 0, 300, 599, 599},
        {" natural-scaling=100", 150, 375, 449, 524},
        {" natural-scaling=50", 225, 413, 374, 487},
    };
    for (const size_case &c : cases) {
        SCOPED_TRACE(c.option);
        const std::string out = work("sized.tif");
        run_result r = run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + tif,
                            std::string("--options=PageSize=Custom.4x6in Resolution=150x150dpi "
                                        "morvIntent=none_0") +
                                c.option,
                            "--output=" + out});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<image> images = read_tiff(out);
        ASSERT_EQ(images.size(), 1u);
        const image &im = images[0];
        ASSERT_EQ(im.width, 600);
        ASSERT_EQ(im.height, 900);
        int left = im.width, top = im.height, right = -1, bottom = -1;
        for (int y = 0; y < im.height; y++)
            for (int x = 0; x < im.width; x++)
                if (TIFFGetR(im.abgr[(size_t)y * im.width + x]) < 128) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        EXPECT_NEAR(left, c.left, 1);
        EXPECT_NEAR(top, c.top, 1);
        EXPECT_NEAR(right, c.right, 1);
        EXPECT_NEAR(bottom, c.bottom, 1);
    }
}

TEST_F(nogui_test, SixteenBitModeKeepsSmoothShadings)
{
    // A grey ramp across a 4 x 1 in page as a smooth shading, in PostScript and in PDF,
    // through the image file printer's 16-bit mode: its 2880 pixels across keep (nearly) as
    // many levels, as Ghostscript's own 16-bit rendering does.
    const std::string ps = work("ramp.ps"), pdf = work("ramp.pdf");
    ASSERT_TRUE(write_file(ps, "%!PS\n<< /PageSize [288 72] >> setpagedevice\n"
                               "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 288 0] "
                               "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] "
                               "/N 1 >> /Extend [true true] >> shfill showpage\n"));
    const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile='" +
                            pdf + "' '" + ps + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const std::string &job : {ps, pdf}) {
        SCOPED_TRACE(job);
        const std::string out = work("ramp.tif");
        run_result r = run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + job,
                            "--options=PageSize=Custom.4x1in Resolution=721x720dpi "
                            "morvIntent=none_0",
                            "--output=" + out});
        ASSERT_EQ(r.status, 0) << r.err;
        TIFF *t = TIFFOpen(out.c_str(), "r");
        ASSERT_NE(t, nullptr);
        uint32_t w = 0, h = 0;
        uint16_t bits = 0, samples = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
        ASSERT_EQ(bits, 16);
        ASSERT_EQ(samples, 3);
        ASSERT_EQ(w, 2880u);
        std::vector<uint16_t> row((size_t)w * samples);
        ASSERT_EQ(TIFFReadScanline(t, row.data(), h / 2, 0), 1);
        TIFFClose(t);
        std::set<uint16_t> levels;
        for (uint32_t x = 0; x < w; x++)
            levels.insert(row[(size_t)x * samples]);
        EXPECT_GE(levels.size(), 2000u);
    }
}

TEST_F(nogui_test, EpsonStreamDecodesToTheJobsPages)
{
    // Two 3.5 x 5 in pages, each with one black box of 2 x 1 in, 1 in from the left edge,
    // printed in the draft quality.
    std::string ps = work("epson.ps");
    std::string page = "0 setgray 72 144 144 72 rectfill showpage\n";
    write_file(ps, "%!PS\n<< /PageSize [252 360] >> setpagedevice\n" + page + page);
    std::string out = work("out.prn");
    run_result r = run({"--nogui", "--ppdfile=" + ppd_dir + "/Epson_PhotoStudio_6C.ppd",
                        "--psfile=" + ps,
                        "--options=PageSize=Custom.3.5x5in Resolution=360x360dpi",
                        "--output=" + out});
    ASSERT_EQ(r.status, 0) << r.err;
    epson_stream s = decode_epson(read_file(out));
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(s.pages, 2);
    EXPECT_EQ(s.form_feeds, 2);
    // The black dots of each page as the head lays them: 2 x 1 in, from 0.88 in (the box
    // 1 in from the paper's edge, less the 0.12 in margin) at the raster's resolution.
    for (int p = 0; p < 2; p++) {
        SCOPED_TRACE(p);
        epson_printed printed = epson_simulate(s, p, 720, 720, 2600);
        ASSERT_EQ(printed.error, "");
        int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
        for (const auto &line : printed.dots) {
            if (line.first.first != 4)
                continue;
            for (size_t x = 0; x < line.second.size(); x++)
                if (line.second[x]) {
                    left = std::min(left, (int)x);
                    right = std::max(right, (int)x);
                    top = std::min(top, line.first.second);
                    bottom = std::max(bottom, line.first.second);
                }
        }
        EXPECT_NEAR(right - left + 1, 1440, 2);
        EXPECT_NEAR(bottom - top + 1, 720, 2);
        EXPECT_NEAR(left, 634, 2);
    }
}

// A connected pair: sv[0] the test's peer (not inherited), sv[1] the child's end.
bool peer_pair(int sv[2])
{
    return socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0 && fcntl(sv[0], F_SETFD, FD_CLOEXEC) == 0;
}

// The frames a socket peer receives: tags in order and the DATA payloads joined.
struct peer_frames {
    std::vector<std::string> tags;
    std::string data;
    std::string framing_error;
};

// Reads frames until the end of the stream; with stop_after_first the peer goes away after
// the first frame.
peer_frames read_frames(int fd, bool stop_after_first = false)
{
    peer_frames f;
    auto read_all = [fd](void *buf, size_t n) {
        size_t got = 0;
        while (got < n) {
            ssize_t r = read(fd, (char *)buf + got, n - got);
            if (r <= 0)
                return got;
            got += (size_t)r;
        }
        return got;
    };
    for (;;) {
        unsigned char header[8];
        size_t n = read_all(header, sizeof header);
        if (n == 0)
            break;
        if (n < sizeof header) {
            f.framing_error = "short header";
            break;
        }
        uint32_t length = (uint32_t)header[4] << 24 | (uint32_t)header[5] << 16 |
                          (uint32_t)header[6] << 8 | header[7];
        std::string payload(length, '\0');
        if (read_all(&payload[0], length) != length) {
            f.framing_error = "short payload";
            break;
        }
        std::string tag((const char *)header, 4);
        f.tags.push_back(tag);
        if (tag == "DATA")
            f.data += payload;
        if (stop_after_first)
            break;
    }
    return f;
}

// One private print server for the queue and socket tests: starting it takes seconds.
class nogui_queue_test : public cupsd_suite<nogui_queue_test, nogui_test> {
public:
    static bool add_queues(cupsd_harness &cupsd)
    {
        return cupsd.add_queue("Raw") && cupsd.add_queue("Refusing") &&
               cupsd.cups_command({"cupsreject", "Refusing"}) == 0;
    }

protected:
    void SetUp() override
    {
        cupsd_suite::SetUp();
        if (IsSkipped())
            return;
        job_ = make_job("ps");
        file_output_ = work("file.tif");
        run_result r = run(job_words("--output=" + file_output_));
        ASSERT_EQ(r.status, 0) << r.err;
        std::remove(cupsd_->output_path("Raw").c_str());
    }
    std::vector<std::string> job_words(const std::string &output)
    {
        return {"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + job_, small_page,
                "--logfile=" + work("nogui.log"), output};
    }
    std::string queue_output() { return read_file(cupsd_->output_path("Raw")); }

    std::string job_, file_output_;
};

TEST_F(nogui_queue_test, QueueJobEqualsTheFileOutput)
{
    run_result r = run(job_words("--outprinter=Raw"));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(cupsd_->wait_idle("Raw"));
    std::string done;
    cupsd_->cups_command({"lpstat", "-W", "completed", "-o", "Raw"}, &done);
    EXPECT_NE(done.find("Raw-"), std::string::npos) << done;
    EXPECT_TRUE(queue_output() == read_file(file_output_));

    r = run(job_words("--outprinter=Refusing"));
    EXPECT_EQ(r.status, 1);
}

// One printer of each family prints the two box pages into the queue as it writes them into a
// file, with the print path on the job's thread and on its helper threads: the queue job is
// opened on one thread and written from the printing thread.
TEST_F(nogui_queue_test, EveryFamilyPrintsIntoTheQueueOnOneAndManyThreads)
{
    for (const family_printer &c : family_printers) {
        for (const char *threads : {"1", "4"}) {
            SCOPED_TRACE(std::string(c.printer) + " on " + threads + " threads");
            scoped_env thread_count("QUILLFORGE_THREADS", threads);
            std::vector<std::string> words = {"--nogui", "--ppdfile=" + ppd_dir + "/" + c.printer + ".ppd",
                                              "--psfile=" + job_, std::string("--options=") + c.options,
                                              "--logfile=" + work("nogui.log")};
            std::vector<std::string> to_file = words;
            to_file.push_back("--output=" + work("family.prn"));
            run_result r = run(to_file);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string want = without_dates(read_file(work("family.prn")));
            ASSERT_FALSE(want.empty());
            std::remove(cupsd_->output_path("Raw").c_str());
            words.push_back("--outprinter=Raw");
            r = run(words);
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_TRUE(cupsd_->wait_idle("Raw"));
            const int job = cupsd_->newest_job("Raw");
            EXPECT_NE(cupsd_harness::job_attributes(job).find("job-state=completed\n"),
                      std::string::npos);
            EXPECT_TRUE(without_dates(queue_output()) == want)
                << queue_output().size() << " bytes against " << want.size();
        }
    }
}

// The id of the newest job of a queue (0 when it has none).
int newest_job(cupsd_harness &cupsd, const std::string &queue)
{
    std::string listed;
    cupsd.cups_command({"lpstat", "-W", "all", "-o", queue}, &listed);
    int newest = 0;
    const std::string prefix = queue + "-";
    for (size_t at = listed.find(prefix); at != std::string::npos;
         at = listed.find(prefix, at + 1))
        newest = std::max(newest, std::atoi(listed.c_str() + at + prefix.size()));
    return newest;
}

// A print that fails once its raw job is open in the queue, part of its data sent, leaves no
// half-made job to print: the job is cancelled, and nothing reaches the printer.
TEST_F(nogui_queue_test, FailedPrintCancelsItsQueueJob)
{
    // The first page prints; the second stops the renderer with a PostScript error.
    const std::string ps = work("second-page-fails.ps");
    ASSERT_TRUE(write_file(ps, "%!PS\n<< /PageSize [144 144] >> setpagedevice\n"
                               "0 0 1 setrgbcolor 20 30 50 60 rectfill showpage\n"
                               "1 0 div showpage\n"));
    const int before = newest_job(*cupsd_, "Raw");
    run_result r = run({"--nogui", "--ppdfile=" + tiff_ppd, "--psfile=" + ps, small_page,
                        "--logfile=" + work("nogui.log"), "--outprinter=Raw"});
    EXPECT_EQ(r.status, 1) << r.err;
    const int job = newest_job(*cupsd_, "Raw");
    ASSERT_GT(job, before) << "no job was opened in the queue";
    ASSERT_TRUE(cupsd_->wait_idle("Raw"));
    const std::string attrs = cupsd_harness::job_attributes(job);
    EXPECT_NE(attrs.find("job-state=canceled\n"), std::string::npos) << attrs;
    EXPECT_FALSE(exists(cupsd_->job_output_path("Raw", job)));
    EXPECT_NE(read_file(work("nogui.log")).find("qffilter::cancel_printer: job "),
              std::string::npos);
}

TEST_F(nogui_queue_test, LiveSocketPeerGetsTheFramesInBothOptionOrders)
{
    for (bool socket_first : {true, false}) {
        SCOPED_TRACE(socket_first ? "socket first" : "queue first");
        int sv[2];
        ASSERT_TRUE(peer_pair(sv));
        std::vector<std::string> words = job_words("--outsocket=" + std::to_string(sv[1]));
        if (socket_first)
            words.push_back("--outprinter=Raw");
        else
            words.insert(words.end() - 1, "--outprinter=Raw");
        peer_frames frames;
        run_result r = run(words, "", sv[1], [&] { frames = read_frames(sv[0]); });
        close(sv[0]);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(frames.framing_error, "");
        ASSERT_GE(frames.tags.size(), 3u);
        EXPECT_EQ(frames.tags.front(), "BRAW");
        EXPECT_EQ(frames.tags.back(), "ERAW");
        for (size_t i = 1; i + 1 < frames.tags.size(); i++)
            EXPECT_EQ(frames.tags[i], "DATA");
        EXPECT_TRUE(frames.data == read_file(file_output_));
        EXPECT_FALSE(exists(cupsd_->output_path("Raw")));
    }
}

TEST_F(nogui_queue_test, ClosedPeerSendsTheJobIntoTheQueue)
{
    int sv[2];
    ASSERT_TRUE(peer_pair(sv));
    close(sv[0]);
    std::vector<std::string> words = job_words("--outsocket=" + std::to_string(sv[1]));
    words.push_back("--outprinter=Raw");
    run_result r = run(words, "", sv[1]);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(cupsd_->wait_idle("Raw"));
    EXPECT_TRUE(queue_output() == read_file(file_output_));
    EXPECT_NE(read_file(work("nogui.log")).find("socket not available, fallback to QFOUT_PRINTER"),
              std::string::npos);
}

TEST_F(nogui_queue_test, PeerThatGoesAwayFailsTheJob)
{
    int sv[2];
    ASSERT_TRUE(peer_pair(sv));
    peer_frames frames;
    run_result r = run(job_words("--outsocket=" + std::to_string(sv[1])), "", sv[1], [&] {
        frames = read_frames(sv[0], true);
        close(sv[0]);
    });
    ASSERT_EQ(frames.tags.size(), 1u);
    EXPECT_EQ(frames.tags[0], "BRAW");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(exists(cupsd_->output_path("Raw")));
}

} // namespace
} // namespace qf_test
