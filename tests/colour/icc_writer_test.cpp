// Tests of the ICC profile writer and the private tag: byte layout, Little CMS reading what
// was written, failed writes leaving no partial file, the append copy and the debugging aids.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <csignal>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "colour/icc.h"
#include "common/test_env.h"
#include "icc_builder.h"
#include "support/malloc_ff.h"
#include "support/result_codes.h"

using namespace icc_test;

namespace {

// Writes profiles into the test environment's directory and checks them three ways: by bytes at
// fixed offsets, by opening them with the project's own reader, and by handing them to Little CMS.
// The write_profile helper runs the calls in the order the writer needs: create, setters, header,
// tables, private tag, finish. Tests that change something for the whole process, such as a file
// size limit or stdout, fork first and hand their result back as an exit status. The be32 helper
// has no bounds check, so a test must know that its string reaches at + 4.
uint32_t be32(const std::string &s, size_t at)
{
    const unsigned char *p = (const unsigned char *)s.data() + at;
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// Grid of a 3-in, 3-out table with 5 points whose nodes hold Lab-like values.
std::vector<uint16_t> node_grid()
{
    // Each output follows a different input over its own range: 0.1 to 0.9, 0.3 to 0.7, and 0.7
    // falling to 0.3. Swapped channels or a reversed axis would therefore change the node values.
    return make_grid(3, 3, 5, [](const double *x, double *v) {
        v[0] = 0.1 + 0.8 * x[0];
        v[1] = 0.3 + 0.4 * x[1];
        v[2] = 0.7 - 0.4 * x[2];
    });
}

// Writes a profile with a 10-character description, A2B0/B2A0 only and a private tag of
// 100 bytes; returns the result of finish.
int write_profile(icc_holder &h, const std::string &path, const std::vector<uint16_t> &grid,
                  const std::string &payload)
{
    if (h->create(path.c_str()) != QF_OK)
        return QF_NOT_OPENED;
    h->set_date(2026, 12, 17, 1, 2, 3);
    h->set_description("0123456789");
    h->set_copyright("copyright");
    h->set_white_point(0.95, 1.0, 0.8);
    // The first error is kept in r and skips the writes after it.
    int r = h->write_header();
    h->set_lut_data16(3, 3, 5, grid.data());
    if (!r)
        r = h->write_lut(0, 0);
    // The second argument picks the direction: 0 fills A2B0 and 1 fills B2A0. One grid serves
    // both, as both tables have 3 inputs and 3 outputs.
    if (!r)
        r = h->write_lut(0, 1);
    if (!r)
        r = h->write_morv_tag((uint32_t)payload.size(), (const unsigned char *)payload.data(),
                              "twel");
    // Called even after a failed write, so the writer is not left with an open profile; the
    // earlier error then wins over the result of finish.
    int f = h->finish();
    return r ? r : f;
}

class IccWriter : public qf_test::env_test {};

TEST_F(IccWriter, LayoutOfHeaderDirectoryAndTags)
{
    std::string path = env_->path("out.icc");
    std::string payload(100, 'p');
    icc_holder h;
    ASSERT_EQ(write_profile(h, path, node_grid(), payload), QF_OK);
    std::string s = qf_test::read_file(path);
    // The directory of 11 tags ends at 132 + 11 x 12 = 264, so this check keeps the fixed offsets
    // read below inside the string.
    ASSERT_GT(s.size(), 300u);
    EXPECT_EQ(be32(s, 0), s.size());  // the file length
    EXPECT_EQ(s.substr(4, 4), "APPL");
    EXPECT_EQ(be32(s, 8), 0x02400000u);
    EXPECT_EQ(s.substr(12, 12), "prtrRGB Lab ");
    EXPECT_EQ(s.substr(36, 4), "acsp");
    EXPECT_EQ(s.substr(48, 4), "MORV");
    EXPECT_EQ(s.substr(80, 4), "MORV");
    // X of the D50 illuminant: 0.96422 x 65536 = 63191.1, stored as 63191.
    EXPECT_EQ(be32(s, 68), (uint32_t)(0.96422 * 65536 + 0.5));  // s15Fixed16 rounding
    EXPECT_EQ(be32(s, 128), 11u);
    const char *order[11] = {"desc", "cprt", "wtpt", "A2B0", "A2B1", "A2B2",
                             "B2A0", "B2A1", "B2A2", "gamt", "morv"};
    for (int i = 0; i < 11; i++) {
        // Behind the 128-byte header and the 4-byte tag count, each entry takes 12 bytes:
        // signature, offset, size. The private tag, entry 10, starts at 252.
        size_t e = 132 + 12 * i;
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(s.substr(e, 4), order[i]);
        uint32_t offset = be32(s, e + 4), size = be32(s, e + 8);
        // Tags that write_profile does not write keep their place in the directory with offset and
        // size zero, so the order of entries does not depend on what was written.
        bool written = i == 0 || i == 1 || i == 2 || i == 3 || i == 6 || i == 10;
        if (!written) {
            EXPECT_EQ(offset, 0u);
            EXPECT_EQ(size, 0u);
            continue;
        }
        EXPECT_EQ(offset % 4, 0u);
        if (i == 0) {
            EXPECT_EQ(size, 100u);  // 12 + 11 + 1 padding + 76
        }
        // 8 bytes of type header and three 4-byte numbers.
        if (i == 2) {
            EXPECT_EQ(size, 20u);
        }
        // A 52-byte table header, then 16-bit words: 3 input curves of 256 entries, 5 x 5 x 5
        // nodes of 3 outputs and 3 output curves of 256. That makes 52 + 2 x 1911 = 3874 bytes.
        if (i == 3) {
            EXPECT_EQ(size, 52u + 2 * (3 * 256 + 125 * 3 + 3 * 256));
        }
        if (i == 10) {
            // 8 bytes of type header, the 4-letter name, 100 bytes of payload and a closing zero
            // byte. The directory holds this true size, while the file is padded from 113 to 116.
            EXPECT_EQ(size, 113u);
            EXPECT_EQ(offset + 116, s.size());  // 3 bytes of padding
            // The length 12 must be given, since a plain literal would end at the first zero byte.
            EXPECT_EQ(s.substr(offset, 12), std::string("ui08\0\0\0\0twel", 12));
        }
    }
    // Read back by our own reader.
    icc_holder r;
    ASSERT_EQ(r->open(path.c_str(), 0), QF_OK);
    EXPECT_STREQ(r->description, "0123456789");
    EXPECT_STREQ(r->cprt_text, "copyright");
    EXPECT_EQ(r->has_twel_tag(), 1);
    uint32_t length;
    const unsigned char *data;
    char name[5];
    ASSERT_EQ(r->get_morv_tag(&length, &data, name), QF_OK);
    // The closing zero counts in the length, hence 101 for a payload of 100.
    EXPECT_EQ(length, 101u);
    EXPECT_EQ(std::string((const char *)data, 100), payload);
    EXPECT_EQ(r->date[0], 2026);
    // Index 7 is node 2, output 1, as each node holds 3 words.
    EXPECT_EQ(r->a2b.clut[7], node_grid()[7]);
}

TEST_F(IccWriter, LittleCmsReadsWhatWasWritten)
{
    std::string path = env_->path("out.icc");
    std::vector<uint16_t> grid = node_grid();
    icc_holder h;
    ASSERT_EQ(write_profile(h, path, grid, "data"), QF_OK);
    cmsHPROFILE p = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char text[256];
    cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", text, sizeof(text));
    EXPECT_STREQ(text, "0123456789");
    const cmsCIEXYZ *wp = (const cmsCIEXYZ *)cmsReadTag(p, cmsSigMediaWhitePointTag);
    ASSERT_NE(wp, nullptr);
    EXPECT_NEAR(wp->X, 0.95, 1e-4);
    EXPECT_NEAR(wp->Z, 0.8, 1e-4);
    unsigned char raw[64];
    // The number is "morv" in ASCII, a private signature that Little CMS has no constant for.
    cmsInt32Number n = cmsReadRawTag(p, (cmsTagSignature)0x6D6F7276, raw, sizeof(raw));
    // 8 + 4 + 4 + 1: type header, name, "data" and the closing zero, which the 9-byte comparison
    // below covers too.
    EXPECT_EQ(n, 17);
    EXPECT_EQ(std::memcmp(raw + 8, "twel" "data", 9), 0);
    // Grid nodes come back through a transform (identity curves around the grid; relative
    // colorimetric, as Little CMS scales the black of perceptual version 2 to 4 conversions).
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Without cmsFLAGS_NOOPTIMIZE Little CMS may replace the tables by a resampled one, and the
    // nodes would no longer come back within 0.01.
    cmsHTRANSFORM t = cmsCreateTransform(p, TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(t, nullptr);
    // The index is 25 r + 5 g + b with b running fastest, so these nodes lie on the grey diagonal:
    // 31 = 25 + 5 + 1 is 0.25 in each channel, 62 is 0.5 and 124 is 1.
    for (int node : {0, 31, 62, 124}) {
        double in[3] = {(node / 25) / 4.0, (node / 5 % 5) / 4.0, (node % 5) / 4.0}, out[3];
        cmsDoTransform(t, in, out, 1);
        // Version 2 Lab encoding: L = 100 v x 65535/65280.
        EXPECT_NEAR(out[0], 100 * grid[3 * node] / 65280.0, 0.01) << node;
        // Version 2 stores a* as (a + 128) x 256, so the word 32768 stands for 0.
        EXPECT_NEAR(out[1], grid[3 * node + 1] / 256.0 - 128, 0.01) << node;
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(p);
}

TEST_F(IccWriter, FailedOrAbandonedWriteLeavesOldFileWhole)
{
    std::string path = env_->path("out.icc");
    ASSERT_TRUE(qf_test::write_file(path, "old profile"));
    {
        // Abandoned: close removes the unfinished profile.
        icc_holder h;
        ASSERT_EQ(h->create(path.c_str()), QF_OK);
        ASSERT_EQ(h->write_header(), QF_OK);
        // Closed twice on purpose: the second call finds nothing open and must leave the old file
        // alone as well.
        h->close();
        h->close();
    }
    EXPECT_EQ(qf_test::read_file(path), "old profile");
    // A file size limit makes the writes fail part way: -9 and the old file stays.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The limit is set in a child because it holds for the whole process, and an unprivileged
    // process cannot raise a lowered hard limit again.
    if (child == 0) {
        // By default SIGXFSZ would kill the child; ignored, it lets the write return an error that
        // the writer has to report.
        std::signal(SIGXFSZ, SIG_IGN);
        // 2000 bytes are less than a single 3874-byte table, so the profile cannot fit.
        struct rlimit limit = {2000, 2000};
        setrlimit(RLIMIT_FSIZE, &limit);
        icc_holder h;
        std::vector<uint16_t> big = make_grid(3, 3, 17, [](const double *x, double *v) {
            v[0] = x[0];
            v[1] = x[1];
            v[2] = x[2];
        });
        int r = write_profile(h, path, big, "x");
        // _exit skips the exit handlers and stdio buffers inherited from the parent; the code
        // tells the parent whether the right error came back.
        _exit(r == QF_WRITE_FAILED ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(qf_test::read_file(path), "old profile");
    // Nothing but the old file is left in the directory.
    DIR *dir = opendir(env_->root().c_str());
    ASSERT_NE(dir, nullptr);
    // rfind at position 0 is a prefix test. A leftover named "out.icc." plus a suffix fails it,
    // while "out.icc" itself lacks the last dot and passes.
    while (struct dirent *e = readdir(dir))
        EXPECT_NE(std::string(e->d_name).rfind("out.icc.", 0), 0u) << e->d_name;
    closedir(dir);
    icc_holder h;
    EXPECT_EQ(h->create(env_->path("missing/dir/out.icc").c_str()), QF_NOT_OPENED);
    // After a failed create a write must report an error instead of using a file that was never
    // opened.
    EXPECT_EQ(h->write_header(), QF_WRITE_FAILED);
    EXPECT_EQ(h->finish(), QF_OK);  // no file open
}

TEST_F(IccWriter, AppendPrivateTag)
{
    // A profile of 3001 bytes with 10 tags: the new tag goes to 3016.
    profile p = matrix_profile();
    p.add("cprt", text_tag(std::string(2500, 'c')));
    p.add("dmnd", text_tag("maker"));
    std::string base = p.build();
    // A length that is no multiple of 4 makes alignment matter: the new 12-byte entry moves the
    // end to 3013, which rounds up to 3016.
    base.resize(3001, '\0');
    // Ten entries end at 132 + 120 = 252, where the entry of the new tag is expected.
    ASSERT_EQ(be32(base, 128), 10u);
    std::string in = env_->path("in.icc");
    ASSERT_TRUE(qf_test::write_file(in, base));
    std::string payload = "driver profile data";
    ASSERT_EQ(icc::file_append_morv_tag(in.c_str(), in.c_str(), (uint32_t)payload.size(),
                                        (const unsigned char *)payload.data()),
              QF_OK);
    std::string out = qf_test::read_file(in);  // input = output: the input plus the tag
    EXPECT_EQ(be32(out, 128), 11u);
    EXPECT_EQ(out.substr(252, 4), "morv");
    EXPECT_EQ(be32(out, 256), 3016u);
    EXPECT_EQ(be32(out, 260), payload.size() + 13);
    EXPECT_EQ(be32(out, 0), out.size());
    // The longer directory pushes the old tag data back by 12 bytes, so the old offsets must grow
    // by 12.
    EXPECT_EQ(be32(out, 132 + 4), be32(base, 132 + 4) + 12);
    // The 2749 bytes behind the old directory have to arrive unchanged, 12 bytes further on.
    EXPECT_EQ(out.substr(264, 3001 - 252), base.substr(252));
    cmsHPROFILE h = cmsOpenProfileFromFile(in.c_str(), "r");
    ASSERT_NE(h, nullptr);
    unsigned char raw[64];
    cmsInt32Number n = cmsReadRawTag(h, (cmsTagSignature)0x6D6F7276, raw, sizeof(raw));
    EXPECT_EQ(n, (cmsInt32Number)payload.size() + 13);
    EXPECT_EQ(std::string((const char *)raw + 8, 4 + payload.size()), "twel" + payload);
    cmsCloseProfile(h);
    {
        icc_holder r;
        ASSERT_EQ(r->open(in.c_str(), 0), QF_OK);
        EXPECT_EQ(r->has_twel_tag(), 1);
    }
    // Where the tag exists, the copy is byte-identical.
    std::string again = env_->path("again.icc");
    ASSERT_EQ(icc::file_append_morv_tag(in.c_str(), again.c_str(), 3,
                                        (const unsigned char *)"abc"),
              QF_OK);
    EXPECT_EQ(qf_test::read_file(again), out);
    // A directory the input cannot hold: refused, the output untouched.
    std::string bad = base;
    // Sets the top byte of the tag count: 10 becomes 268435466, whose entries would need about 3.2
    // GB in a file of 3001 bytes.
    bad[128] = 0x10;
    ASSERT_TRUE(qf_test::write_file(in, bad));
    ASSERT_TRUE(qf_test::write_file(again, "keep"));
    EXPECT_EQ(icc::file_append_morv_tag(in.c_str(), again.c_str(), 3,
                                        (const unsigned char *)"abc"),
              QF_READ_FAILED);
    EXPECT_EQ(qf_test::read_file(again), "keep");
    // Emptied so that the message searched for below can only come from the next call.
    env_->clear_log();
    EXPECT_EQ(icc::file_append_morv_tag(env_->path("none").c_str(), again.c_str(), 3,
                                        (const unsigned char *)"abc"),
              QF_NOT_OPENED);
    EXPECT_NE(env_->log().find("icc:file_append_morv_tag: could not open input file "),
              std::string::npos);
    // Counted after successful, copying and refused calls, so a block lost on one of the error
    // paths shows here.
    EXPECT_EQ(g_support->live_blocks(), 0);
}

TEST_F(IccWriter, TestProfileOpensInLittleCms)
{
    std::string path = env_->path("test.icc");
    // The function prints the path it wrote; the capture keeps that line out of the test output
    // and lets it be compared.
    testing::internal::CaptureStdout();
    EXPECT_EQ(icc::write_test_profile(path.c_str()), QF_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PROFILE: " + path + "\n");
    cmsHPROFILE p = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(p, nullptr);
    // cmsIsTag only looks for the tag in the directory and does not decode its data.
    EXPECT_TRUE(cmsIsTag(p, cmsSigAToB2Tag));
    EXPECT_TRUE(cmsIsTag(p, cmsSigBToA1Tag));
    EXPECT_TRUE(cmsIsTag(p, cmsSigGamutTag));
    cmsCloseProfile(p);
}

TEST_F(IccWriter, PrintFileInItsOwnProcess)
{
    std::string good = env_->path("test.icc");
    {
        testing::internal::CaptureStdout();
        ASSERT_EQ(icc::write_test_profile(good.c_str()), QF_OK);
        testing::internal::GetCapturedStdout();
    }
    std::string bad = env_->path("bad.icc");
    ASSERT_TRUE(qf_test::write_file(bad, "not a profile"));
    struct row {
        std::string path;
        const char *expect;
    } rows[] = {{good, "rgb profile intent=3\nrgb 1 0 0 => "},
                {bad, "ICC file open not successful"}};
    for (auto &r : rows) {
        std::string out = env_->path("print.txt");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The aid makes its own system layer and support object, from the test's system
            // configuration.
            setenv("QUILLFORGE_SYSTEM_CONFIG", env_->path("system.cfg").c_str(), 1);
            // Done in the child only, so the stdout of the test program stays as it was.
            if (!freopen(out.c_str(), "w", stdout))
                _exit(2);
            int rc = icc::print_file(r.path.c_str());
            // _exit does not flush stdio, so without this the text in the buffer would never reach
            // the file.
            std::fflush(stdout);
            _exit(rc == QF_OK ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // Both rows expect exit code 0: a file that cannot be opened as a profile shows in the
        // printed text and not in the result.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::string text = qf_test::read_file(out);
        EXPECT_NE(text.find(r.expect), std::string::npos) << text;
    }
}

TEST_F(IccWriter, MemoryInspectorStopsAtEveryTruncation)
{
    profile p = matrix_profile();
    p.tags[0].data = mluc_tag("en", "US", "sRGB");
    std::string full = p.build();
    // Starts at a value that is neither answer, so the 0 expected below must have been stored by
    // the call.
    int is_cmyk = -1;
    char text[64];
    ASSERT_EQ(icc::inspect_memory((const unsigned char *)full.data(), full.size(), &is_cmyk,
                                  text, sizeof(text)),
              QF_OK);
    EXPECT_EQ(is_cmyk, 0);
    EXPECT_STREQ(text, "sRGB");
    // Each truncation in a block of exactly its length, so a read past it is caught.
    for (size_t n = 0; n < full.size(); n++) {
        // malloc(0) may return null, so the empty case gets one byte.
        unsigned char *copy = (unsigned char *)std::malloc(n ? n : 1);
        std::memcpy(copy, full.data(), n);
        int r = icc::inspect_memory(copy, n, &is_cmyk, text, sizeof(text));
        std::free(copy);
        ASSERT_TRUE(r == QF_READ_FAILED || r == QF_OK) << n;
        // Below 200 bytes at most five whole directory entries are present, so reading must fail.
        // Longer cuts may still hold what the inspector needs and are allowed to succeed.
        if (n < 200) {
            ASSERT_EQ(r, QF_READ_FAILED) << n;
        }
    }
    profile lab = matrix_profile();
    // A device space that is neither RGB nor CMYK gives a result of its own, apart from a failed
    // read.
    lab.colour_space = "Lab ";
    std::string other = lab.build();
    EXPECT_EQ(icc::inspect_memory((const unsigned char *)other.data(), other.size(), &is_cmyk,
                                  text, sizeof(text)),
              QF_NOT_FOUND);
}

}  // namespace
