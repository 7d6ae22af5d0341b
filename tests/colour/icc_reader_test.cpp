// Tests of the ICC profile reader on built profiles: results and modes per fixture, the tag
// types, hostile counts and offsets, truncation, the private tag and memory on every path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <random>

#include <unistd.h>

#include "colour/icc.h"
#include "common/test_env.h"
#include "icc_builder.h"
#include "support/malloc_ff.h"
#include "support/result_codes.h"

using namespace icc_test;

namespace {

// Shared steps for the reader tests: profile bytes go to a file in the test's own folder, the
// reader opens it, and the support library's block count shows whether anything is still held. The
// holder comes from the caller, so a test can inspect the reader or its leftovers after a failed
// open, before the holder is destroyed.
class IccReader : public qf_test::env_test {
protected:
    // The default name means each call replaces the previous profile. That suits tests that open
    // one profile at a time.
    std::string write(const std::string &data, const char *name = "p.icc")
    {
        std::string path = env_->path(name);
        EXPECT_TRUE(qf_test::write_file(path, data));
        return path;
    }
    int open(icc_holder &h, const std::string &data, int intent = 0)
    {
        return h->open(write(data).c_str(), intent);
    }
    // Counts blocks of the support allocator across the whole test, not per reader. A check for 0
    // therefore needs every other holder in the test to be closed or gone.
    int live() { return g_support->live_blocks(); }
};

// A four-channel Lab printer profile whose A2B grid is the 4-D grid f and whose B2A has
// four outputs.
profile cmyk_profile(int g = 3)
{
    // The A2B grid has g^4 points of 3 values, 243 for g = 3 and 48 for g = 2. The ink weights add
    // up to 1, so the first output runs from 1 down to 0, and the other two stay inside 0..1 as
    // well.
    mft_layout a;
    a.inputs = 4;
    a.grid = g;
    a.clut = make_grid(4, 3, g, [](const double *x, double *v) {
        v[0] = 1 - 0.3 * x[0] - 0.2 * x[1] - 0.1 * x[2] - 0.4 * x[3];
        v[1] = 0.5 + 0.2 * x[1] - 0.3 * x[0];
        v[2] = 0.5 + 0.1 * x[2] - 0.2 * x[1];
    });
    mft_layout b;
    b.outputs = 4;
    b.grid = g;
    b.clut = make_grid(3, 4, g, [](const double *x, double *v) {
        v[0] = 1 - x[0];
        v[1] = x[1];
        v[2] = x[2];
        v[3] = 0.5 * (1 - x[0]);
    });
    profile p;
    p.colour_space = "CMYK";
    // Later tests depend on this order: the two tables come last, so cutting the file short always
    // damages a table or something before it.
    p.add("desc", desc_tag("cmyk"));
    p.add("wtpt", xyz_tag(0.95, 1.0, 0.8));
    p.add("A2B0", mft_tag(a));
    p.add("B2A0", mft_tag(b));
    return p;
}

TEST_F(IccReader, FixturesGiveResultModeAndTexts)
{
    profile no_wtpt = matrix_profile();
    // Tags are removed by position: in matrix_profile index 0 is the description, 1 the white
    // point and 2 the red colorant.
    no_wtpt.tags.erase(no_wtpt.tags.begin() + 1);
    profile no_rxyz = matrix_profile();
    no_rxyz.tags.erase(no_rxyz.tags.begin() + 2);
    profile rgb_pcs = matrix_profile();
    rgb_pcs.pcs = "RGB ";
    rgb_pcs.magic = "xxxx";  // the connection space is checked first
    profile no_magic = matrix_profile();
    no_magic.magic = "xxxx";
    profile mluc = matrix_profile();
    mluc.tags[0].data = mluc_tag("en", "US", "sRGB");
    mluc.add("cprt", text_tag("No copyright"));
    // Changing the header's connection space alone is enough to turn pcs_is_lab off; the tables
    // are the same as in the plain "lut" row.
    profile xyz_lut = identity_lut_profile();
    xyz_lut.pcs = "XYZ ";
    // Each row pairs a profile and an intent with the expected code. The mode and description
    // columns are compared for rows that open, while the log text is searched for wherever one is
    // given.
    struct row {
        const char *name;
        profile p;
        int intent;
        int result, lut_mode, four_channel, pcs_is_lab;
        const char *description;
        const char *log;
    } rows[] = {
        {"matrix", matrix_profile(), 0, QF_OK, 0, 0, 0, "matrix", nullptr},
        {"matrix intent 3", matrix_profile(), 3, QF_OK, 0, 0, 0, "matrix", nullptr},
        {"lut", identity_lut_profile(), 0, QF_OK, 1, 0, 1, "identity", nullptr},
        {"lut xyz", xyz_lut, 2, QF_OK, 1, 0, 0, "identity", nullptr},
        {"cmyk", cmyk_profile(), 1, QF_OK, 1, 1, 1, "cmyk", nullptr},
        {"mluc", mluc, 0, QF_OK, 0, 0, 0, "sRGB", nullptr},
        {"no wtpt", no_wtpt, 0, QF_FAILED, 0, 0, 0, "matrix",
         "icc::parse: unsupported icc profile"},
        {"no rXYZ", no_rxyz, 0, QF_FAILED, 0, 0, 0, "matrix",
         "icc::parse: unsupported icc profile"},
        {"pcs RGB", rgb_pcs, 0, QF_NOT_FOUND, 0, 0, 0, "", "icc::parse: not an ICC profile"},
        {"no acsp", no_magic, 0, QF_NOT_ICC_PROFILE, 0, 0, 0, "", nullptr},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.name);
        // Without this, a message left by an earlier row could satisfy the log search of a later
        // one.
        env_->clear_log();
        icc_holder h;
        ASSERT_EQ(open(h, r.p.build(), r.intent), r.result);
        if (r.result == QF_OK) {
            EXPECT_EQ(h->lut_mode, r.lut_mode);
            EXPECT_EQ(h->four_channel, r.four_channel);
            EXPECT_EQ(h->pcs_is_lab, r.pcs_is_lab);
            // These are all version 2 profiles, so the Lab encoding flag must follow the Lab
            // connection space exactly.
            EXPECT_EQ(h->lab_v2_encoding, r.pcs_is_lab);
            EXPECT_STREQ(h->description, r.description);
        } else {
            // Checked while the holder still exists, so it is the failed open itself that must
            // close the file and release its blocks, not the destructor.
            EXPECT_EQ(h->read_file, nullptr);
            EXPECT_EQ(live(), 0);
        }
        if (r.log) {
            EXPECT_NE(env_->log().find(r.log), std::string::npos) << env_->log();
        }
    }
    icc_holder h;
    ASSERT_EQ(open(h, mluc.build()), QF_OK);
    EXPECT_STREQ(h->cprt_text, "No copyright");
    EXPECT_NEAR(h->white_point[0], 0.96422, 1e-4);
    EXPECT_EQ(h->date[0], 2026);
    EXPECT_EQ(h->date[5], 5);
    EXPECT_STREQ(h->colour_space, "RGB ");
    EXPECT_STREQ(h->device_class, "mntr");
    EXPECT_EQ(h->is_v4(), 0);
}

TEST_F(IccReader, MissingFileAndRepeatedClose)
{
    icc_holder h;
    // Closing must then be harmless on a reader that never opened anything, and harmless again the
    // second time. The holder's destructor follows after both.
    EXPECT_EQ(h->open(env_->path("none.icc").c_str(), 0), QF_NOT_OPENED);
    h->close();
    h->close();
    EXPECT_EQ(live(), 0);
}

TEST_F(IccReader, IntentSelectsTablePairWithFallback)
{
    // Each table's grid holds a different constant, so the table read is visible.
    auto constant_table = [](double c, int outputs) {
        // A grid of one repeated value needs no lookup to identify: the first stored number tells
        // which table was loaded.
        mft_layout m;
        m.outputs = outputs;
        m.clut = make_grid(3, outputs, 2, [c](const double *, double *v) {
            v[0] = v[1] = v[2] = v[3] = c;
        });
        return mft_tag(m);
    };
    profile p;
    p.add("wtpt", xyz_tag(0.96422, 1, 0.82521));
    p.add("A2B0", constant_table(0.1, 3)).add("B2A0", constant_table(0.1, 3));
    p.add("A2B1", constant_table(0.2, 3)).add("B2A1", constant_table(0.2, 3));
    p.add("A2B2", constant_table(0.3, 3));  // no B2A2
    // Intent 2 finds A2B2 but no B2A2, so both directions fall back to the pair numbered 0 and
    // give 0.1, not 0.3. Intent 3 has no pair of its own number and uses pair 1. A mix of
    // directions from different pairs would fail one of the two checks below.
    const double expected[4] = {0.1, 0.2, 0.1, 0.2};
    for (int intent = 0; intent < 4; intent++) {
        icc_holder h;
        ASSERT_EQ(open(h, p.build(), intent), QF_OK);
        // The grid is held in 16 bits, where one step is about 1.5e-5, so 1e-4 leaves room for
        // rounding and still tells 0.1 from 0.2.
        EXPECT_NEAR(h->b2a.clut[0] / 65535.0, expected[intent], 1e-4) << intent;
        EXPECT_NEAR(h->a2b.clut[0] / 65535.0, expected[intent], 1e-4) << intent;
    }
}

TEST_F(IccReader, TagTypesAreHeldAsSixteenBitTables)
{
    // mft1: 8-bit values widened by x 257.
    mft_layout m;
    m.wide = false;
    // Two grid points on three inputs with three outputs make 24 values. Each is stored in one
    // byte as 0x80, and 0x80 x 257 = 0x8080 is what the reader must hold.
    m.clut.assign(8 * 3, 0x8000);
    profile p = identity_lut_profile();
    // Index 2 is the A2B0 tag of identity_lut_profile and index 3 its B2A0, here and in the later
    // tests.
    p.tags[2].data = mft_tag(m);
    {
        icc_holder h;
        ASSERT_EQ(open(h, p.build()), QF_OK);
        EXPECT_EQ(h->a2b.clut[0], 0x8080);
        EXPECT_EQ(h->a2b.input_entries[0], 256);
        EXPECT_EQ(h->a2b.input_curves[1][255], 65535);
        // Widening by 257 rather than 256 is what takes byte 255 to exactly 65535 while 1 becomes
        // 257.
        EXPECT_EQ(h->a2b.input_curves[1][1], 257);
    }
    // curv with one entry: a gamma of 461/256; para type 0, g = 1: 0, 257, 514, ...
    profile q = matrix_profile(0x01CD);
    // Replaces the green and blue curves, leaving red as the gamma, so one profile covers a gamma,
    // a parametric curve and a table.
    q.tags[6] = {"gTRC", para_tag(0, {1.0}), "", -1, -1};
    q.tags[7] = {"bTRC", curv_table({0, 1000, 65535}), "", -1, -1};
    icc_holder h;
    ASSERT_EQ(open(h, q.build()), QF_OK);
    // A curve is held either as a gamma with no table or as a table with gamma 0, so the
    // evaluation can tell the two apart.
    EXPECT_DOUBLE_EQ(h->trc[0].gamma, 1.80078125);
    EXPECT_EQ(h->trc[0].table, nullptr);
    EXPECT_EQ(h->trc[1].gamma, 0);
    // A parametric curve is sampled at 256 positions. With g = 1, sample i is i / 255 x 65535 =
    // 257 i.
    ASSERT_EQ(h->trc[1].count, 256u);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(h->trc[1].table[i], i * 257) << i;
    // A stored table keeps its own entry count and values; it is not resampled to 256.
    ASSERT_EQ(h->trc[2].count, 3u);
    EXPECT_EQ(h->trc[2].table[1], 1000);
}

TEST_F(IccReader, VersionFourTablesAndCurves)
{
    mab_layout a;
    // Three spellings of the identity: a parametric curve with g = 1, a curve with no entries, and
    // a gamma of 0x0100 / 256 = 1.
    a.a_curves = {para_tag(0, {1.0}), curv_table({}), curv_gamma(0x0100)};
    a.grid = {2, 3, 2};
    a.clut = make_grid(3, 3, 2, [](const double *x, double *v) {
        v[0] = x[0];
        v[1] = x[1];
        v[2] = x[2];
    });
    // make_grid uses one grid size for all inputs; build the 2x3x2 grid by hand.
    a.clut.clear();
    // The last input varies fastest, as the table format requires. Three different loop sizes
    // would expose a reader that assumes the same number of points on every input.
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 2; k++) {
                a.clut.push_back((uint16_t)(i * 65535));
                // The middle point is 65535 / 2 cut to an integer, so this axis holds 0, 32767 and
                // 65535.
                a.clut.push_back((uint16_t)(j * 65535 / 2));
                a.clut.push_back((uint16_t)(k * 65535));
            }
    a.m_curves = {curv_table({}), curv_table({}), curv_table({})};
    a.has_matrix = true;
    a.offset[1] = 0.25;
    // The third curve has two entries where the others have none, which is how output_entries[2]
    // below shows that B curves end up as the output curves of an A2B table.
    a.b_curves = {curv_table({}), curv_table({}), curv_table({0, 65535})};
    mab_layout b;
    // This table runs the other way, from connection space to device, so its A curves belong to
    // the outputs and there must be four of them.
    b.mba = true;
    b.outputs = 4;
    b.b_curves = {curv_table({}), curv_table({}), curv_table({})};
    b.grid = {2, 2, 2};
    b.clut = make_grid(3, 4, 2, [](const double *x, double *v) {
        v[0] = x[0];
        v[1] = x[1];
        v[2] = x[2];
        v[3] = 1;
    });
    b.a_curves = {curv_table({}), curv_table({}), curv_table({}), curv_table({})};
    profile p;
    p.version = 0x04200000;
    p.colour_space = "CMYK";
    p.add("wtpt", xyz_tag(0.96422, 1, 0.82521));
    p.add("A2B0", mab_tag(a)).add("B2A0", mab_tag(b));
    icc_holder h;
    ASSERT_EQ(open(h, p.build()), QF_OK);
    EXPECT_EQ(h->is_v4(), 1);
    EXPECT_EQ(h->a2b.kind, 1);
    EXPECT_TRUE(h->a2b.has_input_curves && h->a2b.has_clut && h->a2b.has_m_curves &&
                h->a2b.has_matrix && h->a2b.has_output_curves);
    EXPECT_EQ(h->a2b.grid_points[1], 3);
    // The product of the actual grid sizes and the three outputs, 36 values.
    EXPECT_EQ(h->a2b.clut_size, 2u * 3 * 2 * 3);
    EXPECT_DOUBLE_EQ(h->a2b.offset[1], 0.25);
    // The parametric A curve was sampled to 256 entries, like the tone curves of a matrix profile.
    EXPECT_EQ(h->a2b.input_entries[0], 256);
    EXPECT_EQ(h->a2b.input_curves[0][255], 65535);
    EXPECT_EQ(h->a2b.output_entries[2], 2);
    EXPECT_EQ(h->b2a.outputs, 4);
    // No M curves or matrix were put into this table, so the flags must be off and those stages
    // left out.
    EXPECT_EQ(h->b2a.has_m_curves, 0);
    EXPECT_EQ(h->b2a.has_matrix, 0);
    EXPECT_EQ(h->four_channel, 0);  // the A2B table has three inputs
}

TEST_F(IccReader, HostileTablesAreRefused)
{
    struct row {
        const char *name;
        std::string a2b, b2a;
        const char *log;
    };
    // Builds a table whose grid really has out x g^in values. The rows made with it are then
    // refused for their counts and not for missing data.
    auto mft = [](int in, int out, int g, int in_entries = 2, int out_entries = 2) {
        mft_layout m;
        m.inputs = in;
        m.outputs = out;
        m.grid = g;
        m.in_entries = in_entries;
        m.out_entries = out_entries;
        size_t cells = out;
        for (int i = 0; i < in; i++)
            cells *= g;
        m.clut.assign(cells, 0);
        return mft_tag(m);
    };
    std::string good_a = mft(3, 3, 2), good_b = mft(3, 3, 2);
    // A header that announces a 255^4 grid in a small tag.
    std::string huge_grid = good_a;
    // Byte 8 of the tag holds the number of inputs and byte 10 the grid size. The data behind them
    // stays that of a small table with 3 inputs and 2 points.
    huge_grid[8] = 4;
    huge_grid[10] = (char)255;
    std::string curv_over = curv_table({0, 65535});
    // Byte 11 is the low byte of the big-endian entry count.
    curv_over[11] = 100;  // 100 entries announced, 2 present
    mab_layout outside;
    outside.a_curves = {curv_table({}), curv_table({}), curv_table({})};
    std::string mab_out = mab_tag(outside);
    // The low byte of the 32-bit field at bytes 28 to 31 becomes at least 240, which is past the
    // end of this small tag.
    mab_out[31] = (char)0xF0;  // A curves offset beyond the tag
    mab_layout bad_curve;
    // The faulty curve is embedded in the table, so the error has to travel up from the curve
    // reader through the table reader to open.
    bad_curve.b_curves = {curv_over, curv_table({}), curv_table({})};
    // The rows step just outside each limit: 2 and 5 inputs around the valid 3 and 4, and 1 and
    // 4097 entries around the valid range. Each bad table is paired with a good one for the other
    // direction, so the message can be tied to the table at fault.
    row rows[] = {
        {"A2B 2 inputs", mft(2, 3, 2), good_b, "icc::read_a2b: unsupported icc file format"},
        {"A2B 5 inputs", mft(5, 3, 2), good_b, "unsupported icc file format i=5 o=3"},
        {"A2B 4 outputs", mft(3, 4, 2), good_b, "unsupported icc file format"},
        {"B2A 17 outputs", good_a, mft(3, 17, 2), "unsupported icc file format i=3 o=17"},
        {"B2A 4 inputs", good_a, mft(4, 3, 2), "unsupported icc file format"},
        {"B2A 0 outputs", good_a, mft(3, 0, 2), "unsupported icc file format"},
        {"grid 1", mft(3, 3, 1), good_b, "icc::read_lut: unsupported lookup table type"},
        {"grid 0", good_a, mft(3, 3, 0), "icc::read_lut: unsupported lookup table type"},
        {"grid beyond tag", huge_grid, good_b, "icc::read_lut: unsupported lookup table type"},
        {"entries 1", mft(3, 3, 2, 1, 2), good_b, "unsupported lookup table type"},
        {"entries 4097", good_a, mft(3, 3, 2, 2, 4097), "unsupported lookup table type"},
        {"mAB offset outside", mab_out, good_b, "unsupported lookup table type"},
        {"mAB curv count", mab_tag(bad_curve), good_b, "icc::read_v4_curve"},
        {"unknown type", bytes().sig("lut8").zeros(40).s, good_b, "unsupported lookup table"},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.name);
        env_->clear_log();
        profile p;
        p.add("wtpt", xyz_tag(0.96422, 1, 0.82521)).add("A2B0", r.a2b).add("B2A0", r.b2a);
        icc_holder h;
        EXPECT_EQ(open(h, p.build()), QF_FAILED);
        std::string log = env_->log();
        EXPECT_NE(log.find("FATAL"), std::string::npos) << log;
        EXPECT_NE(log.find(r.log), std::string::npos) << log;
        // By the time one table is refused the reader may already hold parts of it or of the
        // other, and all of that must be gone here.
        EXPECT_EQ(live(), 0);
    }
    // A "curv" tone curve announcing more entries than its tag holds.
    profile m = matrix_profile();
    // Index 5 is the red tone curve of matrix_profile.
    m.tags[5].data = curv_over;
    icc_holder h;
    env_->clear_log();
    EXPECT_EQ(open(h, m.build()), QF_FAILED);
    EXPECT_NE(env_->log().find("FATAL"), std::string::npos);
}

// The largest block asked of the tagged allocator while it is being watched.
uint32_t largest_request = 0;
// Uses the hook meant for refusing allocations as an observer: it notes the size and returns
// false, so every request goes ahead as usual.
bool note_request(uint32_t size, const char *)
{
    if (size > largest_request)
        largest_request = size;
    return false;
}

// Hostile profiles whose sizes wrap 32-bit products, reach past the end of the file or announce
// far more than the file holds: each is refused with -999 before anything large is allocated or
// read, however small the file.
TEST_F(IccReader, HostileSizesAreRefusedBeforeAllocation)
{
    // Added to any offset of 16 or more in 32 bits this wraps to a smaller number: offset 300
    // gives an end of 284, which a plain comparison with the file size would accept.
    const uint32_t huge = 0xFFFFFFF0u;
    // An "mAB " table whose 105 x 157 x 173 x 251 grid of 3 outputs is 2^31 + 817 values:
    // twice that wraps to 1634 bytes in 32 bits. The tag carries 8 KB of grid bytes.
    mab_layout wrap;
    wrap.inputs = 4;
    wrap.grid = {105, 157, 173, 251};
    // Grid samples take one byte each in the tag but two in memory, so the size of the held table
    // is twice the number of values.
    wrap.precision = 1;
    wrap.clut.assign(8192, 0x4000);
    std::string mab_wrap = mab_tag(wrap);
    // "mft1" and "mft2" tables with a grid of 255 points on 4 inputs (12.7 * 10^9 values).
    auto mft_wrap = [](bool wide) {
        mft_layout m;
        m.inputs = 4;
        m.wide = wide;
        m.grid = 2;
        m.clut.assign(16 * 3, 0x1234);
        std::string t = mft_tag(m);
        // The table is built as a valid one with 2 grid points and 48 values, and its grid byte is
        // then raised to 255. Building the announced grid itself would be impossible.
        t[10] = (char)255;
        return t;
    };
    // A tone curve announcing 0x07400000 entries (245 MB of table) in a tiny file.
    std::string big_curv = bytes().sig("curv").u32(0).u32(0x07400000).u16(0).u16(65535).s;
    mab_layout curves;
    curves.a_curves = {big_curv, curv_table({}), curv_table({})};
    std::string good_b = identity_lut_profile().tags[3].data;

    struct row {
        const char *name;
        profile p;
    };
    // Index 1 is the A2B0 tag just added. A size of -1 keeps the size as written, and other values
    // replace the one in the directory without adding any data.
    auto lut = [&](const std::string &a2b, int64_t a2b_size) {
        profile p;
        p.add("wtpt", xyz_tag(0.96422, 1, 0.82521)).add("A2B0", a2b).add("B2A0", good_b);
        p.tags[1].size = a2b_size;
        return p;
    };
    profile trc = matrix_profile();
    trc.tags[5].data = big_curv;  // rTRC, which gTRC and bTRC share
    profile trc_huge = trc;
    trc_huge.tags[5].size = huge;
    profile wtpt_out = matrix_profile();
    // The tag is looked up by name here, and its data is left intact; it is just the directory
    // entry that points elsewhere.
    for (auto &t : wtpt_out.tags)
        if (t.sig == "wtpt")
            t.offset = 0x7FFFFFF0;
    profile rxyz_wraps = matrix_profile();
    for (auto &t : rxyz_wraps.tags)
        if (t.sig == "rXYZ")
            t.size = huge;  // offset + size wraps 32 bits
    // Most tables appear twice: with a true tag size, where the tag's own length must stop the
    // reader, and with a huge one, where it has to be the length of the file.
    row rows[] = {
        {"mAB grid wraps, tag size as written", lut(mab_wrap, -1)},
        {"mAB grid wraps, tag size past the file", lut(mab_wrap, huge)},
        {"mft1 grid wraps, tag size past the file", lut(mft_wrap(false), huge)},
        {"mft2 grid wraps, tag size past the file", lut(mft_wrap(true), huge)},
        {"mft2 grid wraps, tag size as written", lut(mft_wrap(true), -1)},
        {"mAB curve count, tag size past the file", lut(mab_tag(curves), huge)},
        {"mAB curve count, tag size as written", lut(mab_tag(curves), -1)},
        {"tone curve count, tag size as written", trc},
        {"tone curve count, tag size past the file", trc_huge},
        {"white point past the end of the file", wtpt_out},
        {"colorant tag wrapping 32 bits", rxyz_wraps},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.name);
        std::string data = r.p.build();
        // Keeps the fixtures honest: a request above the limit further down can then come only
        // from a size the file announces, not from what it contains.
        ASSERT_LT(data.size(), 64u * 1024);
        largest_request = 0;
        // Watching starts after the profile is built and ends straight after the open, before the
        // expectations, so the maximum belongs to the reader's work on this row.
        g_support->set_alloc_refusal(note_request);
        icc_holder h;
        int result = open(h, data);
        g_support->set_alloc_refusal(nullptr);
        EXPECT_EQ(result, QF_FAILED);
        EXPECT_LE(largest_request, 64u * 1024) << "file of " << data.size() << " bytes";
        EXPECT_EQ(live(), 0);
    }
}

// A grid above the 64 MiB cap is refused even when the tag does hold it (a sparse file).
TEST_F(IccReader, GridAboveTheCapIsRefused)
{
    mab_layout big;
    // At one byte per value the grid takes about 47.4 MiB in the file and fits the 52 MiB tag.
    // Held as 16-bit values it needs about 95 MiB, which is over the cap.
    big.grid = {255, 255, 255};  // 49.7 * 10^6 values of 3 outputs
    big.precision = 1;
    big.clut.assign(16, 0);
    std::string tag = mab_tag(big);
    const uint32_t tag_size = 52u * 1024 * 1024;
    profile p;
    p.add("wtpt", xyz_tag(0.96422, 1, 0.82521)).add("B2A0", identity_lut_profile().tags[3].data);
    // Added last so that its data ends the file, and lengthening the file lengthens this tag
    // without moving another.
    p.add("A2B0", tag);
    p.tags.back().size = tag_size;
    std::string data = p.build();
    // The third directory entry's offset.
    const unsigned char *entry = (const unsigned char *)data.data() + 132 + 2 * 12;
    uint32_t a2b_offset = ((uint32_t)entry[4] << 24) | (entry[5] << 16) | (entry[6] << 8) | entry[7];
    std::string path = write(data);
    // Growing a file this way fills it with zeros, so the tag lies fully inside the file and the
    // bounds checks pass. The cap is then the one reason left to refuse the grid.
    ASSERT_EQ(::truncate(path.c_str(), (off_t)a2b_offset + tag_size), 0);
    largest_request = 0;
    g_support->set_alloc_refusal(note_request);
    icc_holder h;
    EXPECT_EQ(h->open(path.c_str(), 0), QF_FAILED);
    g_support->set_alloc_refusal(nullptr);
    // The limit is far below the 95 MiB table, so the refusal must come before the grid is
    // allocated.
    EXPECT_LE(largest_request, 1024u * 1024);
    EXPECT_EQ(live(), 0);
}

TEST_F(IccReader, EveryTruncationGivesACodeAndFreesAll)
{
    // The smallest grid keeps the file short, since the loop below opens it once for each length.
    profile p = cmyk_profile(2);
    // Inserted near the front to keep the tables at the end. A cut then always harms a required
    // table, whereas a private tag cut short would still let the profile open.
    p.tags.insert(p.tags.begin() + 1, {"morv", ui08_tag("twel0123456789"), "", -1, -1});
    std::string full = p.build();
    // The complete profile must open, or the loop would prove nothing. The holder lives inside the
    // lambda and has released its blocks before the first count.
    ASSERT_EQ([&] { icc_holder h; return open(h, full); }(), QF_OK);
    // The tables come last: any cut before the final padding is a profile cut short.
    for (size_t n = 0; n + 3 < full.size(); n++) {
        icc_holder h;
        ASSERT_EQ(open(h, full.substr(0, n)), QF_READ_FAILED) << n;
        ASSERT_EQ(live(), 0) << n;
    }
}

TEST_F(IccReader, PrivateTag)
{
    std::string payload(100, 'x');
    profile ok = matrix_profile();
    // After the type header come the name, 100 characters and a zero. The name is returned
    // separately, so the reported length is 101, closing zero included.
    ok.add("morv", ui08_tag("twel" + payload + std::string(1, '\0')));
    {
        icc_holder h;
        ASSERT_EQ(open(h, ok.build()), QF_OK);
        EXPECT_EQ(h->has_twel_tag(), 1);
        uint32_t length = 0;
        const unsigned char *data = nullptr;
        char name[5];
        ASSERT_EQ(h->get_morv_tag(&length, &data, name), QF_OK);
        EXPECT_EQ(length, 101u);
        EXPECT_STREQ(name, "twel");
        EXPECT_EQ(std::string((const char *)data, 100), payload);
        EXPECT_EQ(data[100], 0);
    }
    profile other_name = matrix_profile();
    // A private tag with another name is still found and returned; has_twel_tag is what tells the
    // names apart.
    other_name.add("morv", ui08_tag("iccx12345"));
    profile tiny = matrix_profile();
    tiny.add("morv", ui08_tag("twe"));  // 11 bytes
    profile wrong_type = matrix_profile();
    wrong_type.add("morv", bytes().sig("text").u32(0).raw("twel1234").s);
    profile cut = matrix_profile();
    cut.add("morv", ui08_tag("twel1234"));
    // The directory claims 4000 bytes while the data stays short, so the tag cannot be read in
    // full.
    cut.tags.back().size = 4000;  // beyond the end of the file
    profile size4 = matrix_profile();
    size4.add("morv", ui08_tag("twel"));
    // Shorter even than the 8-byte type header, so subtracting the header from this size without a
    // check would go below zero.
    size4.tags.back().size = 4;
    struct row {
        const char *name;
        profile p;
        int has_tag;
        int twel;
    } rows[] = {
        {"other name", other_name, 1, 0}, {"11 bytes", tiny, 0, 0},
        {"wrong type", wrong_type, 0, 0}, {"cut short", cut, 0, 0},
        {"size 4", size4, 0, 0},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.name);
        icc_holder h;
        // A faulty private tag is treated as absent and never makes the profile itself fail to
        // open.
        ASSERT_EQ(open(h, r.p.build()), QF_OK);
        uint32_t length;
        const unsigned char *data;
        char name[5];
        EXPECT_EQ(h->get_morv_tag(&length, &data, name), r.has_tag ? QF_OK : QF_NOT_FOUND);
        EXPECT_EQ(h->has_twel_tag(), r.twel);
        // A matrix profile with gamma curves holds no tables, so the one block expected is the
        // private tag's data, and a rejected tag must leave none behind.
        EXPECT_EQ(g_support->live_blocks(), r.has_tag ? 1 : 0);
    }
}

TEST_F(IccReader, DuplicateTagsAndSharedTables)
{
    profile p = identity_lut_profile();
    p.add("desc", desc_tag("second"));      // the later entry wins
    // Here share gives a second directory entry for data already in the file, while add writes a
    // copy of its own.
    p.add("A2B1", p.tags[2].data).share("B2A1", "B2A0");
    p.share("B2A2", "B2A0").share("A2B2", "A2B0");
    {
        icc_holder h;
        ASSERT_EQ(open(h, p.build()), QF_OK);
        EXPECT_STREQ(h->description, "second");
        // Intents 0 and 2 report sharing because their B2A tables are the same data as B2A1.
        // Intents 1 and 3 already use the colorimetric table and report 0.
        EXPECT_EQ(h->shares_colorimetric_table(0), 1);
        EXPECT_EQ(h->shares_colorimetric_table(2), 1);
        EXPECT_EQ(h->shares_colorimetric_table(1), 0);
        EXPECT_EQ(h->shares_colorimetric_table(3), 0);
    }
    profile own = identity_lut_profile();
    // B2A1 has the same bytes as B2A0 but its own place in the file. The answer 0 shows that the
    // data's location is compared and not its content.
    own.add("A2B1", own.tags[2].data).add("B2A1", own.tags[3].data);
    icc_holder h;
    ASSERT_EQ(open(h, own.build()), QF_OK);
    EXPECT_EQ(h->shares_colorimetric_table(0), 0);
    EXPECT_EQ(h->shares_colorimetric_table(2), 0);  // no B2A2 at all
}

TEST_F(IccReader, FailedAllocationsGiveNoMemoryAndFreeAll)
{
    const std::string fixtures[] = {
        cmyk_profile().add("morv", ui08_tag("twel1234")).build(),
        matrix_profile().add("morv", ui08_tag("twel1234")).build(),
    };
    for (const auto &data : fixtures) {
        // Written once, before any failure is armed, so the failing allocation always falls inside
        // the reader.
        std::string path = write(data);
        int failures = 0;
        // Fails the first allocation, then the second, and so on. The first open that succeeds
        // means n has passed the last allocation, and the loop ends; 40 is a bound, not an
        // expected count.
        for (int n = 1; n < 40; n++) {
            icc_holder h;
            // The holder is built before the failure is armed, and the failure is switched off
            // before the checks, so open is the one call exposed to it.
            fail_nth_allocation(n);
            int r = h->open(path.c_str(), 0);
            fail_nth_allocation(0);
            if (r == QF_OK)
                break;
            EXPECT_EQ(r, QF_NO_MEMORY) << n;
            EXPECT_EQ(live(), 0) << n;
            failures++;
        }
        // Guards against the loop ending at once, which would happen if the armed failure never
        // reached the reader.
        EXPECT_GE(failures, 3);
    }
}

TEST_F(IccReader, SeededMutationsGiveCodes)
{
    const std::string fixtures[] = {
        cmyk_profile(2).add("morv", ui08_tag("twel1234")).build(),
        matrix_profile().add("cprt", text_tag("c")).build(),
    };
    // The fixed seed makes every run produce the same mutations, so a failing round can be
    // repeated.
    std::mt19937 random(12345);
    for (const auto &base : fixtures) {
        for (int round = 0; round < 300; round++) {
            std::string data = base;
            // One to four bytes are changed, anywhere in the file: header, directory or tag data.
            int flips = 1 + (int)(random() % 4);
            for (int i = 0; i < flips; i++)
                data[random() % data.size()] = (char)(random() & 0xFF);
            icc_holder h;
            int r = open(h, data);
            ASSERT_TRUE(r == QF_OK || r == QF_NOT_FOUND || r == QF_READ_FAILED ||
                        r == QF_NOT_ICC_PROFILE || r == QF_FAILED || r == QF_NO_MEMORY)
                << r;
            // Some mutations leave a profile that still opens, with altered curves, grids or
            // counts. Converting a colour there and back checks that whatever the reader accepted
            // can also be evaluated; the results themselves are not judged.
            if (r == QF_OK) {
                double in[4] = {0.3, 0.6, 0.9, 0.2}, xyz[3], out[4];
                h->device_to_pcs(in, xyz);
                h->pcs_to_device(xyz, out);
            }
            // An explicit close lets the block count be checked while the holder still exists, for
            // opened and refused profiles alike.
            h->close();
            ASSERT_EQ(live(), 0);
        }
    }
}

}  // namespace
