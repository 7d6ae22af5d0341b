// Image-file output driver: PPM, raw, TIFF and framed pages checked with libtiff, tiffinfo,
// pamfile, pnmtotiff and tiffcmp; refused channel sets; the temporary TIFF's life.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "common/test_env.h"
#include "pipeline/imgdriver_class.h"
#include "pipeline/job_text.h"
#include "support/support.h"

namespace {

// Output of a command line run by the test (the tools of libtiff and netpbm).
std::string run(const std::string &command, int *status = nullptr)
{
    std::string out;
    // Error output is joined to the normal output, so a tool's complaint appears in the failure
    // message of the test.
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0)
        out.append(buf, n);
    // pclose gives the wait status, which is zero only when the command exited normally with code
    // 0.
    int s = pclose(p);
    if (status)
        *status = s;
    return out;
}

// One page geometry (1/1000 inch) and resolution.
struct geometry {
    int width, height;
    int margin_left, margin_right, margin_top, margin_bottom;
    int dpi_x, dpi_y;
};

// A contone line: per channel its samples (8 or 16 bits), one sample a pixel.
struct contone_line {
    // The line points into data, so the object must stay alive while it is printed, and a copy's
    // line would still point into the vectors of its source.
    ditheredline line;
    std::vector<std::vector<uint8_t>> data;
    contone_line(const std::vector<std::vector<uint16_t>> &samples, int bits)
    {
        // Channels beyond those given keep zero lengths and null data.
        std::memset(&line, 0, sizeof(line));
        line.count = uint16_t(samples.size());
        for (const auto &ch : samples) {
            std::vector<uint8_t> bytes;
            for (uint16_t v : ch) {
                if (bits == 16) {
                    uint8_t b[2];
                    // A 16-bit sample is stored in the machine's own byte order; an 8-bit one
                    // keeps just its low byte.
                    std::memcpy(b, &v, 2);
                    bytes.push_back(b[0]);
                    bytes.push_back(b[1]);
                } else {
                    bytes.push_back(uint8_t(v));
                }
            }
            data.push_back(bytes);
        }
        // The pointers are taken in a second pass, when data has stopped growing.
        for (size_t c = 0; c < data.size(); c++) {
            line.channel[c].info.bits = uint8_t(bits);
            line.channel[c].info.planes = 1;
            // The length counts bytes, not samples: 10 samples of 16 bits give 20.
            line.channel[c].len = uint32_t(data[c].size());
            line.channel[c].data = data[c].data();
        }
    }
};

// A test calls start(), print_page() for each page and finish(), and only then reads out_path_.
// start() and finish() can be repeated in a loop, because finish() clears the pointers that
// start() sets.
class ImgDriverTest : public qf_test::env_test {
protected:
    void SetUp() override
    {
        qf_test::env_test::SetUp();
        out_path_ = env_->path("out.img");
    }

    // Starts a document of the given model id with n channels of bits each into out_path_.
    void start(const char *id, int n, int bits, const geometry &g, const char *job = "job",
               const char *user = "user")
    {
        out_ = std::fopen(out_path_.c_str(), "wb");
        ASSERT_TRUE(out_);
        port_ = new port_class();
        ASSERT_EQ(port_->open(out_), QF_OK);
        printer_ = new imgdriver_class();
        ASSERT_TRUE(printer_);
        // The structures are zeroed on each start, so settings made by an earlier case do not
        // carry over. A test that changes page_ or channels_ must do so after start().
        std::memset(&doc_, 0, sizeof(doc_));
        support::safe_strncpy(doc_.id, id, sizeof(doc_.id));
        support::safe_strncpy(doc_.module, "Image", sizeof(doc_.module));
        support::safe_strncpy(doc_.job_name, job, sizeof(doc_.job_name));
        support::safe_strncpy(doc_.user_name, user, sizeof(doc_.user_name));
        doc_.pages = 1;
        std::memset(&page_, 0, sizeof(page_));
        page_.width = g.width;
        page_.height = g.height;
        page_.min_margin_left = g.margin_left;
        page_.min_margin_right = g.margin_right;
        page_.min_margin_top = g.margin_top;
        page_.min_margin_bottom = g.margin_bottom;
        // Printer and dither resolution are equal, so one sample in a line stands for one output
        // pixel.
        page_.printer_dpi_x = page_.dither_dpi_x = g.dpi_x;
        page_.printer_dpi_y = page_.dither_dpi_y = g.dpi_y;
        std::memset(&channels_, 0, sizeof(channels_));
        channels_.numchannels = uint16_t(n);
        // numchannels keeps the full n, but the loop stops at the array's size, so a refused count
        // cannot write past the end.
        for (int c = 0; c < n && c < QF_MAX_INK_CHANNELS; c++) {
            channels_.channel[c].bits = uint8_t(bits);
            channels_.channel[c].planes = 1;
        }
        ASSERT_EQ(printer_->begin_document(port_, &doc_), QF_OK);
    }

    // Prints one page of the given lines (the rest of the page blank).
    int print_page(const std::vector<contone_line *> &lines)
    {
        // The first error is returned at once, and end_page() is not called for a page that
        // failed.
        int r = printer_->begin_page(&page_, &channels_);
        if (r != QF_OK)
            return r;
        for (contone_line *l : lines)
            if ((r = printer_->print_line(&l->line)) != QF_OK)
                return r;
        return printer_->end_page();
    }

    int finish()
    {
        // The document ends while the port is still open, since the driver may write its output at
        // that point. The port is closed next, and the FILE last, which flushes the data before a
        // test reads the file.
        int r = printer_->end_document();
        int c = port_->close();
        delete printer_;
        printer_ = nullptr;
        delete port_;
        port_ = nullptr;
        std::fclose(out_);
        out_ = nullptr;
        // An error from end_document() comes before one from close(), so the earlier cause is
        // reported.
        return r != QF_OK ? r : c;
    }

    void TearDown() override
    {
        // After finish() these are null and the deletes do nothing; after an ASSERT that left the
        // test early they release what start() made. fclose, unlike delete, does not accept null,
        // hence the check below.
        delete printer_;
        delete port_;
        if (out_)
            std::fclose(out_);
        qf_test::env_test::TearDown();
    }

    // Names of temporary TIFF files left in the temporary directory.
    std::vector<std::string> temp_tiffs()
    {
        char dir[QF_PATH_MAX];
        g_os->get_temp_dir(dir);
        std::vector<std::string> found;
        DIR *d = opendir(dir);
        if (!d)
            return found;
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            // The size check keeps the subtraction from wrapping on short names and also skips a
            // file called just ".tif".
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tif") == 0)
                found.push_back(n);
        }
        closedir(d);
        return found;
    }

    std::string out_path_;
    FILE *out_ = nullptr;
    port_class *port_ = nullptr;
    imgdriver_class *printer_ = nullptr;
    docinfo doc_;
    pageinfo page_;
    channelset channels_;
};

// 0.1 x 0.05 inch at 100 x 200 dpi: 10 x 10 pixels; with 0.02 inch margins left and top,
// 0.01 inch right and bottom.
const geometry square_page = {100, 50, 0, 0, 0, 0, 100, 200};
// The margins take 20 * 100 / 1000 = 2 pixels left and 1 right, 20 * 200 / 1000 = 4 lines at the
// top and 2 at the bottom. The image area is thus 10 - 2 - 1 = 7 pixels by 10 - 4 - 2 = 4 lines.
const geometry margin_page = {100, 50, 20, 10, 20, 10, 100, 200};

TEST_F(ImgDriverTest, PpmPagesWithAndWithoutBorder)
{
    struct c {
        const char *id;
        geometry g;
        int header;                 // header bytes expected
        // left and top place the image inside the output, and width and height are the output's
        // own size. PPM keeps the full page of 10 x 10 with its margins; raw holds just the 7 x 4
        // image, so its image starts at 0, 0.
        int left, top, width, height, image_w, image_h;
    } cases[] = {
        {"PPM", square_page, 13, 0, 0, 10, 10, 10, 10},
        {"PPM", margin_page, 13, 2, 4, 10, 10, 7, 4},
        {"raw", margin_page, 0, 0, 0, 7, 4, 7, 4},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(std::string(k.id) + " " + std::to_string(k.g.margin_left));
        start(k.id, 3, 8, k.g);
        // Each channel has 12 samples, more than the 10 or 7 pixels of the image, so the surplus
        // must be cut and not run into the next line.
        contone_line l({{0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
                        {255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                        {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128}},
                       8);
        ASSERT_EQ(print_page({&l}), QF_OK);
        ASSERT_EQ(finish(), QF_OK);
        std::string data = qf_test::read_file(out_path_);
        // Three bytes a pixel give 13 + 300 for the PPM rows and 7 * 4 * 3 = 84 for raw.
        ASSERT_EQ(int(data.size()), k.header + k.width * k.height * 3);
        if (k.header) {
            EXPECT_EQ(data.substr(0, size_t(k.header)), "P6\n10 10\n255\n");
            int status = 0;
            std::string info = run("pamfile " + out_path_, &status);
            EXPECT_EQ(status, 0) << info;
            EXPECT_NE(info.find("10 by 10"), std::string::npos) << info;
        }
        auto px = [&](int x, int y, int s) {
            return uint8_t(data[size_t(k.header + (y * k.width + x) * 3 + s)]);
        };
        // The first image line carries the inverted channels, the next are white.
        EXPECT_EQ(px(k.left, k.top, 0), 255);
        EXPECT_EQ(px(k.left, k.top, 1), 0);
        // Samples are inverted as 255 - v, so 128 becomes 127.
        EXPECT_EQ(px(k.left, k.top, 2), 127);
        EXPECT_EQ(px(k.left + 1, k.top, 0), 0);
        // From the third sample on, channel 0 holds (index - 1) * 10. The last image pixel has
        // index image_w - 1, hence (image_w - 2) * 10: 80 at width 10, giving 175, and 50 at width
        // 7, giving 205.
        EXPECT_EQ(px(k.left + k.image_w - 1, k.top, 0), 255 - (k.image_w - 2) * 10);
        EXPECT_EQ(px(k.left, k.top + 1, 0), 255);
        // The margins are grey 180, not white. The four points lie in the corner, left of the
        // image, right of it and below it; rows with left 0 have no margin to look at.
        if (k.left) {
            for (int s = 0; s < 3; s++) {
                EXPECT_EQ(px(0, 0, s), 180);
                EXPECT_EQ(px(0, k.top, s), 180);
                EXPECT_EQ(px(k.width - 1, k.top, s), 180);
                EXPECT_EQ(px(k.left, k.height - 1, s), 180);
            }
        }
    }
}

TEST_F(ImgDriverTest, OutputFormatSettingChoosesTheFormat)
{
    // The "Output format" setting (kind 1, the format as its value) chooses TIFF, PPM or raw
    // data; without it the image-file printer writes PPM, the TIFF printer its TIFF.
    struct c {
        const char *id;
        int format;             // setting value; -1 no setting
        // "II*" is the start of a little-endian TIFF. Raw data has no signature, so its text is
        // empty, the prefix test holds trivially and the size decides.
        const char *begins;     // first bytes of the file
        size_t size;            // 0: not checked
    } cases[] = {
        {"IMAGE", 0, "II*", 0},
        {"IMAGE", 1, "P6\n10 10\n255\n", 13 + 300},
        {"IMAGE", 2, "", 300},
        {"IMAGE", -1, "P6\n10 10\n255\n", 13 + 300},
        {"TIFF", 1, "P6\n10 10\n255\n", 13 + 300},
        {"TIFF", 2, "", 300},
        {"TIFF", -1, "II*", 0},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(std::string(k.id) + " " + std::to_string(k.format));
        start(k.id, 3, 8, square_page);
        // The setting is added after start(), which zeroes page_, and before begin_page() receives
        // the page. With -1 the slot stays zero and the model id decides.
        if (k.format >= 0) {
            page_.setting_value[2][0] = 1;
            page_.setting_value[2][1] = k.format;
        }
        contone_line l({{0, 255}, {0, 255}, {0, 255}}, 8);
        ASSERT_EQ(print_page({&l}), QF_OK);
        ASSERT_EQ(finish(), QF_OK);
        std::string data = qf_test::read_file(out_path_);
        EXPECT_EQ(data.substr(0, std::strlen(k.begins)), k.begins);
        if (k.size) {
            EXPECT_EQ(data.size(), k.size);
        }
        // For the raw rows begins[0] is the terminating zero, so only the TIFF rows go to
        // tiffinfo.
        if (k.begins[0] == 'I') {
            int status = 0;
            std::string info = run("tiffinfo " + out_path_, &status);
            EXPECT_EQ(status, 0) << info;
            EXPECT_NE(info.find("Image Width: 10 Image Length: 10"), std::string::npos) << info;
        }
    }
}

TEST_F(ImgDriverTest, SixteenBitPpmSamplesAreSpreadByTheMatrix)
{
    start("PPM", 3, 16, square_page);
    // The ends 0 and 0xFFFF must come out as exactly 255 and 0. The eight middle samples fall
    // between two 8-bit values, so the matrix has something to decide.
    std::vector<uint16_t> ramp = {0, 0xFFFF, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
    std::vector<contone_line *> lines;
    std::vector<contone_line> store;
    // Room for all eight lines is reserved, so they are built in place and do not move while the
    // vector fills.
    store.reserve(8);
    for (int i = 0; i < 8; i++)
        store.emplace_back(std::vector<std::vector<uint16_t>>{ramp, ramp, ramp}, 16);
    for (auto &l : store)
        lines.push_back(&l);
    ASSERT_EQ(print_page(lines), QF_OK);
    ASSERT_EQ(finish(), QF_OK);
    // The 13 header bytes are cut off; a row is then 10 * 3 = 30 bytes, and y * 30 + x * 3 is the
    // first channel of a pixel.
    std::string data = qf_test::read_file(out_path_).substr(13);
    int sum = 0;
    for (int y = 0; y < 8; y++) {
        EXPECT_EQ(uint8_t(data[size_t(y * 30)]), 255);
        EXPECT_EQ(uint8_t(data[size_t(y * 30 + 3)]), 0);
        for (int x = 2; x < 10; x++) {
            int v = uint8_t(data[size_t(y * 30 + x * 3)]);
            EXPECT_TRUE(v == 127 || v == 128) << v;
            sum += v;
        }
    }
    // Half of 0x8000 inverted is about 127.5: both neighbours are used.
    EXPECT_GT(sum, 64 * 127);
    // The 64 middle samples would add up to 8128 if all were 127 and to 8192 if all were 128. A
    // sum strictly between proves that both occur.
    EXPECT_LT(sum, 64 * 128);
}

// Reads every directory of a TIFF: per page its pixels as bytes.
std::vector<std::vector<uint8_t>> read_tiff(const std::string &path, uint32_t *w, uint32_t *h)
{
    std::vector<std::vector<uint8_t>> pages;
    TIFF *t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return pages;
    // TIFFOpen has already loaded the first directory, so its page is read before
    // TIFFReadDirectory moves to the next. w and h end up with the size of the last page.
    do {
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, h);
        std::vector<uint8_t> page;
        std::vector<uint8_t> line(size_t(TIFFScanlineSize(t)));
        for (uint32_t y = 0; y < *h; y++) {
            // A failed line leaves the page short, which the caller sees by comparing the page
            // size with the expected bytes.
            if (TIFFReadScanline(t, line.data(), y, 0) != 1)
                break;
            page.insert(page.end(), line.begin(), line.end());
        }
        pages.push_back(page);
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return pages;
}

TEST_F(ImgDriverTest, TiffPagesReadBack)
{
    struct c {
        int channels, bits;
        const char *photometric;
        // Grey and RGB samples are inverted: 10, 20, 30 give 245, 235, 225. With four channels
        // they are kept as they are, but the first moves to the end: 10, 20, 30, 40 become 20, 30,
        // 40, 10. At 16 bits 10 is sent as 0x0A00, inverts to 0xF5FF and lies in the file as FF
        // F5.
        std::vector<uint8_t> first_pixel;   // bytes of pixel 0 of line 0
        // Blank means no ink, which is 0 in the separated format and the highest value in the
        // others.
        std::vector<uint8_t> blank_pixel;   // bytes of a pixel of a blank line
    } cases[] = {
        {3, 8, "RGB color", {245, 235, 225}, {255, 255, 255}},
        {4, 8, "separated", {20, 30, 40, 10}, {0, 0, 0, 0}},
        {1, 8, "min-is-black", {245}, {255}},
        {3, 16, "RGB color", {0xFF, 0xF5, 0xFF, 0xEB, 0xFF, 0xE1}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(std::to_string(k.channels) + " x " + std::to_string(k.bits));
        start("Tiff", k.channels, k.bits, margin_page);
        std::vector<std::vector<uint16_t>> samples;
        for (int ch = 0; ch < k.channels; ch++) {
            uint16_t v = uint16_t(10 * (ch + 1));
            // Seven samples fill the image width of margin_page exactly.
            samples.push_back(std::vector<uint16_t>(7, k.bits == 16 ? uint16_t(v << 8) : v));
        }
        contone_line l(samples, k.bits);
        for (int p = 0; p < 3; p++)
            ASSERT_EQ(print_page({&l}), QF_OK);
        // Nothing reaches the port before the document ends, and the temporary file exists.
        EXPECT_EQ(port_->pass_bytes(0), 0u);
        // All three pages go into one temporary file, not one file a page.
        EXPECT_EQ(temp_tiffs().size(), 1u);
        ASSERT_EQ(finish(), QF_OK);
        EXPECT_TRUE(temp_tiffs().empty());

        std::string info = run("tiffinfo " + out_path_);
        // Pages count from 0; the 0 after the dash is the total, which TIFF uses for a number that
        // is not known.
        for (int p = 0; p < 3; p++)
            EXPECT_NE(info.find("Page Number: " + std::to_string(p) + "-0"), std::string::npos) << info;
        EXPECT_NE(info.find("Image Width: 7 Image Length: 4"), std::string::npos) << info;
        EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos);
        EXPECT_NE(info.find(std::string("Photometric Interpretation: ") + k.photometric), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: 100, 200 pixels/inch"), std::string::npos) << info;
        EXPECT_NE(info.find("NumberOfInks: " + std::to_string(k.channels) + "\n"), std::string::npos);
        // Ink set 1 is CMYK in TIFF, and 2 is any other set.
        EXPECT_NE(info.find(std::string("InkSet: ") + (k.channels == 4 ? "1" : "2") + "\n"), std::string::npos);
        EXPECT_NE(info.find("Bits/Sample: " + std::to_string(k.bits)), std::string::npos);

        uint32_t w = 0, h = 0;
        auto pages = read_tiff(out_path_, &w, &h);
        ASSERT_EQ(pages.size(), 3u);
        size_t px = k.first_pixel.size();
        for (const auto &pg : pages) {
            // With 3 bytes a pixel this is 7 * 4 * 3 = 84, so neither a missing line nor a margin
            // can go unnoticed.
            ASSERT_EQ(pg.size(), w * h * px);
            EXPECT_EQ(std::vector<uint8_t>(pg.begin(), pg.begin() + long(px)), k.first_pixel);
            // Only one line was printed, so the last pixel belongs to a line that the driver
            // filled itself.
            EXPECT_EQ(std::vector<uint8_t>(pg.end() - long(px), pg.end()), k.blank_pixel);
        }
    }
}

TEST_F(ImgDriverTest, PpmPageEqualsTiffPageThroughPnmtotiff)
{
    std::vector<std::vector<uint16_t>> samples(3);
    for (int ch = 0; ch < 3; ch++)
        for (int x = 0; x < 10; x++)
            samples[size_t(ch)].push_back(uint16_t((x * 25 + ch * 70) & 0xFF));
    contone_line l(samples, 8);
    start("PPM", 3, 8, square_page);
    ASSERT_EQ(print_page({&l, &l, &l}), QF_OK);
    ASSERT_EQ(finish(), QF_OK);
    std::string ppm = env_->path("page.ppm"), converted = env_->path("page.tif");
    // The PPM is moved away because the second start() opens out_path_ for writing and would
    // truncate it.
    ASSERT_EQ(std::rename(out_path_.c_str(), ppm.c_str()), 0);
    start("TIFF", 3, 8, square_page);
    ASSERT_EQ(print_page({&l, &l, &l}), QF_OK);
    ASSERT_EQ(finish(), QF_OK);
    int status = 0;
    // The parentheses keep the TIFF data going to its file, while the "2>&1" that run() appends
    // applies to the group. Without them the tool's messages would land in the TIFF.
    std::string msg = run("(pnmtotiff -truecolor " + ppm + " > " + converted + ")", &status);
    ASSERT_EQ(status, 0) << msg;
    // With -t tiffcmp ignores differences in the tags, so the pixels decide.
    msg = run("tiffcmp -t " + converted + " " + out_path_, &status);
    EXPECT_EQ(status, 0) << msg;
}

TEST_F(ImgDriverTest, FramedPages)
{
    // The user name literal is split because "e" is a hex digit and would otherwise become part of
    // the \x01 escape. Line breaks, quotes and the control character must each turn into a space
    // in the header.
    start("TRIXP", 4, 2, square_page, "bad\r\n@PJL \"title\"", "us\x01" "er");
    // The count is raised after begin_document() has run, and the job header is still expected to
    // say PAGES=1.
    doc_.pages = 2;
    // The channels are given as ready bytes: 7 for the first, 1 for the second, 2 for the third
    // and none for the fourth, so both cutting and zero filling to 5 bytes are tried.
    contone_line l({{0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56, 0x78}, {1}, {2, 3}}, 8);
    // The constructor marked the samples as 8 bits; the bytes are now declared as 2-bit data to
    // agree with the channel set given to begin_page().
    for (auto &ch : l.line.channel)
        ch.info.bits = 2;
    ASSERT_EQ(print_page({&l}), QF_OK);
    ASSERT_EQ(print_page({}), QF_OK);
    ASSERT_EQ(finish(), QF_OK);
    std::string data = qf_test::read_file(out_path_);
    size_t end = data.find("END_JOB_HEADER\n");
    ASSERT_NE(end, std::string::npos);
    std::string head = data.substr(0, end);
    EXPECT_EQ(head.find("ZEVEVED_PRINTER\nBEGIN_JOB_HEADER\nJOBNAME=\"bad  @PJL  title \"\nUSERNAME=\"us er\"\n"), 0u) << head;
    EXPECT_NE(head.find("\nTIMESTAMP="), std::string::npos);
    EXPECT_NE(head.find("\nVERSIONS=\"quillforge "), std::string::npos);
    EXPECT_NE(head.find("\nPAGES=1\n"), std::string::npos);
    // "END_JOB_HEADER\n" is 15 characters long, so pos is now at the first page header.
    size_t pos = end + 15;
    for (int p = 0; p < 2; p++) {
        // The sizes follow from each other: 4 colors of 5 bytes make 20 a line, and 10 lines make
        // 200 a page.
        std::string expect = "BEGIN_PAGE_HEADER\nPAGENUMBER=" + std::to_string(p) +
                             "\nIMAGEWIDTH=10\nIMAGELENGTH=10\nXRESOLUTION=100\nYRESOLUTION=200\n"
                             "COLORS=4\nBYTESPERCOLOR=5\nBYTESPERLINE=20\nBYTESPERPAGE=200\nEND_PAGE_HEADER\n";
        ASSERT_EQ(data.compare(pos, expect.size(), expect), 0) << data.substr(pos, 200);
        pos += expect.size();
        if (p == 0) {
            // Channel 0 is cut to its plane; missing channel 3 is zero.
            EXPECT_EQ(data.substr(pos, 20), std::string("\xAB\xCD\xEF\x12\x34" "\x01\0\0\0\0" "\x02\x03\0\0\0" "\0\0\0\0\0", 20));
        }
        // The second page got no lines but must still hold its full 200 bytes, or the final
        // comparison of pos fails.
        pos += 200;
    }
    EXPECT_EQ(pos, data.size());
}

TEST_F(ImgDriverTest, RefusedChannelSets)
{
    struct c {
        const char *id;
        int channels, bits;
        const char *message;
    } cases[] = {
        {"TIFF", 2, 8, "2 channels not supported"},
        {"TIFF", 5, 8, "5 channels not supported"},
        {"TIFF", 12, 8, "12 channels not supported"},
        {"PPM", 1, 8, "1 channels not supported"},
        {"raw", 4, 8, "4 channels not supported"},
        {"TIFF", 3, 1, "1 bits a sample not supported"},
        {"TRIXP", 5, 2, "5 channels, the frame format has 4"},
        {"TRIXP", 4, 8, "8 bits a channel, the frame format has 4"},
    };
    for (const c &k : cases) {
        SCOPED_TRACE(std::string(k.id) + " " + std::to_string(k.channels));
        start(k.id, k.channels, k.bits, square_page);
        // The log is emptied after start(), so the message found below was written by
        // begin_page().
        env_->clear_log();
        EXPECT_EQ(printer_->begin_page(&page_, &channels_), QF_FAILED);
        EXPECT_NE(env_->log().find(k.message), std::string::npos) << env_->log();
        // A refused page does not spoil the document: it can still be ended without an error.
        EXPECT_EQ(finish(), QF_OK);
        EXPECT_TRUE(temp_tiffs().empty());
    }
}

TEST_F(ImgDriverTest, TemporaryTiffGoesWithTheObject)
{
    start("TIFF", 3, 8, square_page);
    ASSERT_EQ(printer_->begin_page(&page_, &channels_), QF_OK);
    EXPECT_EQ(temp_tiffs().size(), 1u);
    int before_free = g_support->live_blocks();
    EXPECT_GT(before_free, 0);
    // The object is deleted in the middle of a page, without end_page() or end_document(), so
    // removing the file rests on its destructor. The pointer is cleared to keep TearDown from
    // deleting it again.
    delete printer_;
    printer_ = nullptr;
    EXPECT_TRUE(temp_tiffs().empty());
}

TEST_F(ImgDriverTest, FailedWritesReachTheCaller)
{
    // A port that refuses everything: the PPM header fails, and the TIFF copy at the end.
    struct c {
        const char *id;
    } cases[] = {{"PPM"}, {"TIFF"}};
    for (const c &k : cases) {
        port_class *p = new port_class();
        // The callback answers every write with -9; a lambda without captures can be passed as a
        // plain function pointer.
        ASSERT_EQ(p->open_callback([](const void *, uint32_t, void *, int) { return -9; }, nullptr), QF_OK);
        imgdriver_class *d = new imgdriver_class();
        docinfo doc;
        std::memset(&doc, 0, sizeof(doc));
        support::safe_strncpy(doc.id, k.id, sizeof(doc.id));
        ASSERT_EQ(d->begin_document(p, &doc), QF_OK);
        pageinfo pg;
        std::memset(&pg, 0, sizeof(pg));
        pg.width = pg.height = 100;
        pg.printer_dpi_x = pg.printer_dpi_y = pg.dither_dpi_x = pg.dither_dpi_y = 100;
        channelset cs;
        std::memset(&cs, 0, sizeof(cs));
        cs.numchannels = 3;
        for (int i = 0; i < 3; i++)
            cs.channel[i].bits = 8;
        int page = d->begin_page(&pg, &cs);
        if (page == QF_OK)
            page = d->end_page();
        // The document is ended even when the page failed, so both paths of clean-up are run
        // before the temporary files are counted.
        int doc_end = d->end_document();
        // The error may come early or late: the page's result counts if it failed, otherwise the
        // document's must be the failure.
        EXPECT_NE(page == QF_OK ? doc_end : page, QF_OK) << k.id;
        delete d;
        delete p;
        EXPECT_TRUE(temp_tiffs().empty());
    }

    // libtiff cannot write its file: the page or the document fails with -9.
    start("TIFF", 3, 8, {2000, 2000, 0, 0, 0, 0, 300, 300});
    // By default SIGXFSZ ends the process when a file grows past its limit; ignored, the write
    // returns an error that libtiff can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old, small;
    getrlimit(RLIMIT_FSIZE, &old);
    small = old;
    // Only the soft limit is lowered, so the old value can be put back without special rights.
    small.rlim_cur = 2048;
    setrlimit(RLIMIT_FSIZE, &small);
    std::vector<std::vector<uint16_t>> noise(3);
    for (auto &ch : noise)
        for (int x = 0; x < 600; x++)
            ch.push_back(uint16_t((x * 7919) & 0xFF));
    contone_line l(noise, 8);
    std::vector<contone_line *> lines(600, &l);
    int page = print_page(lines);
    int doc_end = printer_->end_document();
    // The limit is lifted before the checks, because it holds for the whole process and would also
    // stop the test's own output files.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(page == QF_OK ? doc_end : page, QF_WRITE_FAILED);
    EXPECT_NE(env_->log().find("imgdriver: libtiff"), std::string::npos);
    // finish() is not used here, so the port is closed by hand; TearDown deletes the objects and
    // closes the file.
    port_->close();
    EXPECT_TRUE(temp_tiffs().empty());
}

TEST(JobText, QuotedValues)
{
    struct c {
        const char *in;
        // The size includes the terminating zero: 4 leaves room for "cut". In the rows with
        // two-byte characters, 5 holds "gr" and one of them exactly, while 6 has a spare byte that
        // cannot hold half of the next.
        size_t size;
        // Every replaced character gives one space, so the length stays the same: the quote, the
        // tab and 0x7f after "hi" become three spaces.
        const char *out;
    } cases[] = {
        {"plain title", 64, "plain title"},
        {"a\r\n@PJL ENTER", 64, "a  @PJL ENTER"},
        {"say \"hi\"\t\x7f", 64, "say  hi   "},
        {"cut here", 4, "cut"},
        {"gr\xc3\xbc\xc3\x9f", 5, "gr\xc3\xbc"},     // a cut inside a character drops it
        {"gr\xc3\xbc\xc3\x9f", 6, "gr\xc3\xbc"},
        {"", 8, ""},
    };
    for (const c &k : cases) {
        char buf[64];
        EXPECT_STREQ(job_text_clean(buf, k.size, k.in, job_text_quoted), k.out) << k.in;
    }
}

} // namespace
