// Tests of the generation of a page's colour table: the failures and what they leave, and the
// way taken for each kind of colour data, with the log line that shows it and the ready flag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "colour_table_fixture.h"
#include "common/test_env.h"
#include "icc_builder.h"
#include "synthetic_printer.h"

namespace {

using qf_test::make_engine;

class Generate : public qf_test::engine_test {
protected:
    void SetUp() override
    {
        qf_test::engine_test::SetUp();
        qf_test::synthetic_printer::patch_table_defaults(t_.table);
        std::memset(&s_, 0, sizeof(s_));
        s_.intent = 1;
        s_.colorspace = 5;
        s_.ref_light = 50;
        s_.mode = 2;
    }
    // The bundled side file of the CMYK reference space in the test's profiles directory.
    void copy_side_file()
    {
        std::string data = qf_test::read_file(std::string(QF_TEST_DATA_DIR) +
                                              "/share/profiles/euro.lab");
        ASSERT_EQ(data.size(), 19683u);
        ASSERT_TRUE(qf_test::write_file(env_->path("share/profiles/euro.lab"), data));
    }
    int generate()
    {
        auto e = make_engine();
        env_->clear_log();
        int r = e->generate_memory_profile(&t_.table, &s_);
        EXPECT_EQ(g_support->live_blocks(), 0);
        return r;
    }
    bool logged(const char *text) { return env_->log().find(text) != std::string::npos; }
    qf_test::synthetic_printer printer_;
    qf_test::colour_table t_{6, 4};
    colour_settings s_;
};

TEST_F(Generate, FailuresFreeEverything)
{
    // Channel counts outside 3..9 are refused before anything is allocated.
    t_.table.kind = QF_TABLE_NO_DATA;
    for (int channels : {2, 10}) {
        t_.table.numchannels = (uint16_t)channels;
        EXPECT_EQ(generate(), -999);
        EXPECT_TRUE(logged("channels not supported"));
    }
    // Each work table that cannot be allocated gives -4 with everything freed.
    t_.table.numchannels = 6;
    for (int n = 1; n <= 7; n++) {
        SCOPED_TRACE(n);
        icc_test::fail_nth_allocation(n);
        EXPECT_EQ(generate(), -4);
        icc_test::fail_nth_allocation(0);
        EXPECT_TRUE(logged("cmm::main_test: out of memory"));
        EXPECT_EQ(t_.table.lab_preview_valid, 0);
    }
    // A CMYK job without its side file: the reader's result.
    t_.table.cmyk_input = 1;
    int r = generate();
    EXPECT_LT(r, 0);
    EXPECT_TRUE(logged("cmm::generate_memory_profile: read_kcmy_profile failed"));
    t_.table.cmyk_input = 0;
    // A channel format the store has no row for: -999, and the table is not ready.
    t_.table.numchannels = 7;
    t_.table.channelformat = 5;
    EXPECT_EQ(generate(), -999);
    EXPECT_EQ(t_.table.lab_preview_valid, 0);
}

TEST_F(Generate, ChartValuesWithoutData)
{
    // No colour data at all: chart mode, the complements of RGB as C, M and Y.
    t_.table.kind = QF_TABLE_NO_DATA;
    t_.table.numchannels = 4;
    t_.table.channelformat = 3;
    s_.engine_correction = 0;
    ASSERT_EQ(generate(), 0);
    EXPECT_TRUE(logged("print_color_chart_mode=1"));
    EXPECT_EQ(s_.engine_correction, 1);
    EXPECT_EQ(t_.table.lab_preview_valid, 1);
    // White (table index 0) prints nothing; black gets ink in every channel.
    for (int ch = 0; ch < 4; ch++)
        EXPECT_EQ(t_.table.data[ch][0], 0) << ch;
    EXPECT_GT(t_.table.data[1][4912], 0);
    // CMYK input through the bundled side file: the chart values of the grid.
    copy_side_file();
    t_.table.cmyk_input = 1;
    t_.table.lab_preview_valid = 0;
    ASSERT_EQ(generate(), 0);
    EXPECT_EQ(t_.table.lab_preview_valid, 1);
    EXPECT_EQ(t_.table.data[0][0], 0);
}

TEST_F(Generate, GreyOutputOfSevenChannels)
{
    t_.set_patches(printer_.patch_set(false));
    t_.table.kind = QF_TABLE_PATCHES;
    t_.table.numchannels = 7;
    t_.table.channelformat = 8;
    t_.table.colour_mode = 5;
    ASSERT_EQ(generate(), 0);
    EXPECT_EQ(t_.table.lab_preview_valid, 1);
    EXPECT_TRUE(logged("polyfit mode=0 channels=4 terms=57"));
    // Grey output: no cyan and no magenta anywhere, black in the dark end.
    for (int i = 0; i < QF_RGB_TABLE_ENTRIES; i++) {
        ASSERT_EQ(t_.table.data[1][i], 0) << i;
        ASSERT_EQ(t_.table.data[2][i], 0) << i;
    }
    EXPECT_GT(t_.table.data[0][4912], 0);
}

TEST_F(Generate, CmykInputByPatchMethod)
{
    // A CMYK job on a patch printer by the patch method, a whole generation through the
    // bundled side file of the reference CMYK space (the model way for CMYK input runs whole
    // in ColourTableEndToEnd.cmyk_model).
    copy_side_file();
    t_.set_patches(printer_.patch_set(true));
    t_.table.cmyk_input = 1;
    s_.engine_correction = 2;
    auto at = [&](int ch, int k, int c, int m, int y) {
        return t_.table.data[ch][k * 1331 + c * 121 + m * 11 + y];
    };
    ASSERT_EQ(generate(), 0);
    EXPECT_TRUE(logged("ucr_up="));
    EXPECT_FALSE(logged("polyfit mode="));
    EXPECT_EQ(t_.table.lab_preview_valid, 1);
    // Paper white prints no ink; the preview of white is light, that of full black dark.
    for (int ch = 0; ch < 6; ch++)
        EXPECT_EQ(at(ch, 0, 0, 0, 0), 0) << ch;
    EXPECT_GT(t_.table.lab_preview[0][0], 9000);
    EXPECT_LT(t_.table.lab_preview[0][QF_TABLE_ENTRIES - 1], 3000);
    // Black input prints black ink, cyan input cyan or light cyan and no magenta; the black
    // ink grows along the black axis.
    EXPECT_GT(at(0, 10, 0, 0, 0), 1500);
    EXPECT_GT(at(1, 0, 10, 0, 0) + at(4, 0, 10, 0, 0), 2000);
    EXPECT_LT(at(2, 0, 10, 0, 0) + at(5, 0, 10, 0, 0), 200);
    for (int k = 1; k <= 10; k++)
        EXPECT_GE(at(0, k, 0, 0, 0), at(0, k - 1, 0, 0, 0)) << k;
}

} // namespace
