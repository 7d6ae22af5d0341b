// Tests of the colour match curves and screening channels of a page: the channel formats,
// DTF channels and renames, levels, curve lists, the linearisation source, the match section
// of colour match and profile data files, the black-only reduction, and the bundled data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driverdata/ink_channels.h"
#include "driverdata/job_fixture.h"

namespace {

using qf_test::job_test;
using qf_test::page_request;

// Checks how colour match text turns into the ink channels, curves and screening levels of a page.
// Many tests go through load, which rewrites the generated files, completes a page and fetches two
// views of it, curves and channels. The others take the steps themselves: open the description and
// complete the docinfo, complete the page, then open its colour match data. A log check refers to
// the messages since the last clear, so it belongs directly after the load it is about.
bool has(const std::string &log, const std::string &text)
{
    return log.find(text) != std::string::npos;
}

class curves_test : public job_test {
protected:
    // Completes a page of the generated printer and loads its colour match data, with the
    // mode section and match section as given: the load result.
    int load(const std::string &mode, const std::string &match = "Channels=K\n",
             const page_request &r = page_request(), const std::string &extra = "")
    {
        env_->clear_log();
        // One reader serves several loads of a test, so the description of the load before is
        // closed before its file is rewritten and opened again. On the first load nothing is open
        // yet.
        reader->close_description_file();
        int result = open_generated(mode, match, extra);
        // The offsets tell the stages apart: a result of 1 from the opening comes back as 1001 and
        // from the page completion as 2001, so neither passes for the 1 of a failed colour match
        // load.
        if (result != 0)
            return 1000 + result;
        auto p = page(r);
        result = reader->complete_pageinfo(p.get());
        if (result != 0)
            return 2000 + result;
        result = open_page();
        // Both views are fetched even when the load failed, so a test has to check the result
        // before it relies on their contents.
        reader->get_colormatch_curves(&curves);
        reader->get_dither_info(&channels);
        return result;
    }

    // The channels of the curves as codes, a light ink marked with "*".
    std::string order() const
    {
        std::string s;
        // The star comes from the light field and not from the code, so the same ink can appear as
        // "c2*" or, at full strength, as "c2".
        for (int i = 0; i < curves->numchannels; i++)
            s += std::string(i ? " " : "") + ink_channels::code(curves->channel[i].color) +
                 (curves->channel[i].light ? "*" : "");
        return s;
    }

    // Both point into data obtained from the reader and are not released here. They are null until
    // load or the test itself has asked for them.
    channelcurves *curves = nullptr;
    channelset *channels = nullptr;
};

// Reverses a comma-separated list, so the entry order differs from the row's order.
std::string reversed(const std::string &list)
{
    std::string out, item;
    // The index goes one step past the end, so that the last item, which has no comma after it, is
    // handled too. "K,C,M" grows as "K", "C,K" and then "M,C,K".
    for (size_t i = 0; i <= list.size(); i++) {
        if (i == list.size() || list[i] == ',') {
            out = item + (out.empty() ? "" : "," + out);
            item.clear();
        } else {
            item += list[i];
        }
    }
    return out;
}

TEST_F(curves_test, EveryInkSetGivesItsFormatAndOrder)
{
    // The matching row fixes the order of the channels, whatever the order of the entries. It can
    // even differ from the entries: format 23 is given G and no K2, yet its channels include k2*
    // and no g. Format 24 likewise gains k2* and leaves out o.
    struct format_case {
        int32_t format;
        const char *entries;
        const char *order;
    } cases[] = {
        {0, "K", "k"},
        {2, "C,M,Y", "c m y"},
        {3, "K,C,M,Y", "k c m y"},
        {16, "K,C,M,Y,K3", "k c m y k3*"},
        {25, "K,C,M,Y,B2", "k c m y b2*"},
        {26, "K,C,M,Y,K3,R", "k c m y k3* r"},
        {29, "K,C,M,Y,K2,K3", "k c m y k2* k3*"},
        {30, "K,C,M,Y,K2,K3,K4", "k c m y k2* k3* k4*"},
        {11, "K,C,M,Y,R,B", "k c m y r b"},
        {12, "K,C,M,Y,R,B,W", "k c m y r b w"},
        {17, "K,C,M,Y,R,O", "k c m y r o"},
        {18, "K,C,M,Y,R,O,W", "k c m y r o w"},
        {8, "K,C,M,Y,C2,M2,K2", "k c m y k2* c2* m2*"},
        {14, "K,C,M,Y,C2,M2,K3", "k c m y c2* m2* k3*"},
        {13, "K,C,M,Y,C2,M2,K2,K3", "k c m y k2* c2* m2* k3*"},
        {22, "K,C,M,Y,C2,M2,K2,K3,K4", "k c m y k2* c2* m2* k3* k4*"},
        {27, "K,C,M,Y,C2,M2,K2,K3,B", "k c m y k2* c2* m2* k3* b"},
        {31, "K,C,M,Y,C2,M2,K3,O,G", "k c m y c2* m2* k3* o g"},
        {32, "K,C,M,Y,C2,M2,K3,O,G,B", "k c m y c2* m2* k3* o g b"},
        {19, "K,C,M,Y,C2,M2,K2,K3,O,G", "k c m y k2* c2* m2* k3* o g"},
        {6, "K,C,M,Y,C2,M2,K2,Y2", "k c m y k2* c2* m2* y2*"},
        {4, "K,C,M,Y,C2,M2", "k c m y c2* m2*"},
        {5, "K,C,M,Y,C2,M2,Y2", "k c m y c2* m2* y2*"},
        {9, "K,C,M,Y,C2,M2,R", "k c m y c2* m2* r"},
        {10, "K,C,M,Y,C2,M2,R,G", "k c m y c2* m2* r g"},
        {15, "K,C,M,Y,C2,M2,K3,R,G", "k c m y c2* m2* k3* r g"},
        {20, "K,C,M,Y,C2,M2,K3,R,W", "k c m y c2* m2* k3* r w"},
        {21, "K,C,M,Y,C2,M2,K3,R,W,X", "k c m y c2* m2* k3* r w x"},
        {23, "K,C,M,Y,C2,M2,K3,K4,R,W,G", "k c m y k2* c2* m2* k3* k4* r w"},  // no K2 needed
        {24, "K,C,M,Y,C2,M2,K3,K4,R,W,X,O", "k c m y k2* c2* m2* k3* k4* r w x"},
    };
    for (const format_case &c : cases) {
        SCOPED_TRACE(c.entries);
        ASSERT_EQ(load("Channels=" + reversed(c.entries) + "\n"), 0) << env_->log();
        EXPECT_EQ(curves->channelformat, c.format);
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(channels->channelformat, c.format);
        EXPECT_EQ(channels->numchannels, curves->numchannels);
        for (int i = 0; i < channels->numchannels; i++) {
            // Without a Channel_Rename item each ink prints as itself, so both ids equal the
            // colour of the curve.
            EXPECT_EQ(channels->channel[i].id, curves->channel[i].color);
            EXPECT_EQ(channels->channel[i].print_channel, curves->channel[i].color);
        }
    }
    // An entry naming no ink counts, so the set fits no row.
    EXPECT_EQ(load("Channels=K,C,M,Y,Q\n"), -999);
    EXPECT_TRUE(has(env_->log(), "qffile::load_colormatch_curves: illegal color specified"));
    EXPECT_TRUE(has(env_->log(), "qffile::load_colormatch_curves: unknown channelformat"));
    EXPECT_EQ(load("Channels=K,C,M,C5\n"), -999);
    // A missing Channels item gives 1, while an item that is there but fits no row gives -999.
    EXPECT_EQ(load("Other=1\n"), 1);
    EXPECT_TRUE(has(env_->log(), "qffile::load_colormatch_curves: channels item not found"));
    // More than 12 entries: the first 12 are read.
    EXPECT_EQ(load("Channels=K,C,M,Y,C2,M2,K3,K4,R,W,X,O,G,B\n"), 0);
    // The twelve entries that count are exactly those of format 24 in the table above; G and B at
    // the end are dropped without failing the load.
    EXPECT_EQ(curves->channelformat, 24);
}

TEST_F(curves_test, DtfChannelsAndRenames)
{
    // The set has no w, so the entry is only logged and the format stays 2. The page still counts
    // as one with DTF channels, because the item was given.
    ASSERT_EQ(load("Channels=C,M,Y\nDtf_Channels=w\n"), 0);
    EXPECT_EQ(curves->channelformat, 2);
    EXPECT_EQ(curves->dtf_given, 1);
    EXPECT_EQ(channels->dtf, 1);
    EXPECT_TRUE(has(env_->log(), "qffile::load_colormatch_curves: Dtf_Channel not found for "
                                 "color=3"));

    // The six inks would be format 4; with these DTF channels they become 28. The c2 at index 4
    // loses its light mark by being a DTF channel, while m2 at index 5 keeps it. The four inks
    // further down keep format 3 with a DTF channel.
    ASSERT_EQ(load("Channels=K,C,M,Y,C2,M2\nDtf_Channels=k,c2\n"), 0);
    EXPECT_EQ(curves->channelformat, 28);
    EXPECT_EQ(curves->channel[0].dtf, 1);
    EXPECT_EQ(curves->channel[4].dtf, 1);
    EXPECT_EQ(curves->channel[4].light, 0);
    EXPECT_EQ(curves->channel[5].light, 1);
    EXPECT_EQ(channels->channel[0].dtf, 1);
    EXPECT_EQ(channels->channel[1].dtf, 0);
    EXPECT_EQ(channels->channelformat, 28);
    ASSERT_EQ(load("Channels=K,C,M,Y\nDtf_Channels=c\n"), 0);
    EXPECT_EQ(curves->channelformat, 3);
    // A load without the item must clear what the load before had set.
    ASSERT_EQ(load("Channels=K,C,M,Y\n"), 0);
    EXPECT_EQ(curves->dtf_given, 0);
    EXPECT_EQ(channels->dtf, 0);

    // A rename pair per two values; a last value without partner is ignored.
    ASSERT_EQ(load("Channels=K,C,M,Y\nChannel_Rename=k,k1,c\n"), 0);
    // The pair k,k1 changes only where the ink prints: k keeps its id 4 and gets print channel 18.
    // The lone c stays at its own 5.
    EXPECT_EQ(curves->channel[0].print_channel, 18);
    EXPECT_EQ(channels->channel[0].print_channel, 18);
    EXPECT_EQ(channels->channel[0].id, 4);
    EXPECT_EQ(curves->channel[1].print_channel, 5);
    // Renaming an ink that the set does not have, here o with id 14, is logged and does not fail
    // the load.
    ASSERT_EQ(load("Channels=K,C,M,Y\nChannel_Rename=o,k0\n"), 0);
    EXPECT_TRUE(has(env_->log(), "qffile::load_colormatch_curves: Dtf_Name not found for "
                                 "color=14"));
    EXPECT_STREQ(qffile_class::channel_name(18), "Photo Black");
    EXPECT_STREQ(qffile_class::channel_name(15), "Empty");
    EXPECT_STREQ(qffile_class::channel_name(25), "Unknown");
    EXPECT_EQ(ink_channels::id_of_code("-"), 15);
    EXPECT_EQ(ink_channels::id_of_code("K0"), 19);
    EXPECT_EQ(ink_channels::id_of_code("q2"), 3);
}

TEST_F(curves_test, LevelsFollowBitsAndPlanes)
{
    // Two bits allow four levels, but the list has three values, so the count is 3. The first
    // value goes to drop_size0 and level n to drop_size[n - 1], which puts 60 at index 0 and 100
    // at index 1.
    ASSERT_EQ(load("Channels=K,C,M,Y\nBits=2\nLevels=0,60,100\nLevelnumbers=0,2\n"), 0);
    for (int i = 0; i < 4; i++) {
        const channelinfo &c = channels->channel[i];
        EXPECT_EQ(c.bits, 2);
        EXPECT_EQ(c.levels, 3);
        EXPECT_EQ(c.drop_size0, 0);
        EXPECT_EQ(c.drop_size[0], 60);
        EXPECT_EQ(c.drop_size[1], 100);
        EXPECT_EQ(c.drop_size[2], 100);  // the last value repeats up to the fourth level
        EXPECT_EQ(c.drop_size[3], 0);
        // Only two level numbers are given, so the last one, 2, is repeated up to level 3, the
        // highest that two bits allow.
        EXPECT_EQ(c.level_value[1], 2);
        EXPECT_EQ(c.level_value[3], 2);
        EXPECT_EQ(c.level_value[4], 4);  // beyond the levels: the identity
    }
    // Defaults without any item.
    ASSERT_EQ(load("Channels=K\n"), 0);
    // One bit and one plane give two levels, no dot and a full dot of 100.
    EXPECT_EQ(channels->channel[0].levels, 2);
    EXPECT_EQ(channels->channel[0].drop_size[0], 100);
    EXPECT_EQ(channels->channel[0].planes, 1);
    EXPECT_EQ(channels->channel[0].level_value[255], 255);

    // Per-channel items override the common ones for their channel alone.
    ASSERT_EQ(load("Channels=K,C,M,Y\nBits=1\nPassMode=3\nBits_c=2\nPlanes_m=2\n"
                   "Levels_c=0,50,100\nLevels_m=0,30,60,90\nLevelnumbers_m=0,1,3,2\n"),
              0);
    // Black keeps the common single bit and has two levels. Cyan may have four through its two
    // bits, but its list stops at three. Magenta stays at one bit and reaches four through its two
    // planes, so all four of its values count.
    EXPECT_EQ(channels->channel[0].levels, 2);
    EXPECT_EQ(channels->channel[1].levels, 3);
    EXPECT_EQ(channels->channel[2].planes, 2);
    EXPECT_EQ(channels->channel[2].levels, 4);
    EXPECT_EQ(channels->channel[2].level_value[2], 3);
    EXPECT_EQ(channels->channel[3].zpass_code, 3);

    // Eight-bit dots give 256 levels: the byte count stops at 255, every level is set.
    std::string levels = "Levels=";
    for (int j = 0; j < 256; j++)
        levels += std::to_string(j * 100 / 255) + (j < 255 ? "," : "\n");
    ASSERT_EQ(load("Channels=K\nBits=8\n" + levels), 0);
    EXPECT_EQ(channels->channel[0].levels, 255);
    // Level 255 is stored at index 254 and must be 100 although the count says 255. Index 253
    // holds 25400 / 255 = 99, so a list that lost its last value would show 99 in both places.
    EXPECT_EQ(channels->channel[0].drop_size[254], 100);
    EXPECT_EQ(channels->channel[0].drop_size[253], 254 * 100 / 255);
    EXPECT_TRUE(has(env_->log(), "level count 256 cut to 255"));
    // A shift beyond the byte's bits stays at 256 levels.
    ASSERT_EQ(load("Channels=K\nBits=40\nLevels=0,50,100\n"), 0);
    // The count follows the three values given, while the last of them, 100, is repeated up to
    // index 254.
    EXPECT_EQ(channels->channel[0].levels, 3);
    EXPECT_EQ(channels->channel[0].drop_size[254], 100);
}

TEST_F(curves_test, CurveListsAndValues)
{
    // Sixty values from 0 to 590 are more than a curve takes: the first 50 are kept, so the last
    // one is 49 * 10 = 490.
    std::string sixty = "Density_k=";
    for (int i = 0; i < 60; i++)
        sixty += std::to_string(i * 10) + (i < 59 ? "," : "\n");
    ASSERT_EQ(load("Channels=K,C,M,Y\nGamma=120\nLValues=900,500,100\nMax=90\nLevel=40\n"
                   "Gamma_c=80\nSaturation_m=110\nHValues_y=0,600\n" +
                   sixty),
              0);
    const channelcurve &k = curves->channel[0];
    EXPECT_EQ(k.density_count, 50);
    EXPECT_EQ(k.density[49], 490);
    EXPECT_EQ(k.lvalue_count, 3);
    EXPECT_EQ(k.lvalues[2], 100);
    EXPECT_EQ(k.gamma, 120);
    EXPECT_EQ(k.max, 90);
    EXPECT_EQ(k.level, 40);
    // Up and down are not given and keep their defaults, although max and level next to them are
    // set.
    EXPECT_EQ(k.up, 50);
    EXPECT_EQ(k.down, 100);
    // The flags join the common items with those of the channel: gamma and L values come from the
    // items without a suffix, the densities from Density_k. Yellow gets its H values the same way,
    // and cyan has no densities.
    EXPECT_EQ(k.curve_flags, QF_CURVE_GAMMA | QF_CURVE_LVALUES | QF_CURVE_DENSITY);
    EXPECT_EQ(curves->channel[1].gamma, 80);
    EXPECT_EQ(curves->channel[1].density_count, 0);
    EXPECT_EQ(curves->channel[2].saturation, 110);
    EXPECT_EQ(curves->channel[3].hvalue_count, 2);
    EXPECT_EQ(curves->channel[3].curve_flags, QF_CURVE_GAMMA | QF_CURVE_LVALUES | QF_CURVE_HVALUES);
    // No curve items: the defaults, no list flags.
    ASSERT_EQ(load("Channels=K\n"), 0);
    EXPECT_EQ(curves->channel[0].gamma, 100);
    EXPECT_EQ(curves->channel[0].saturation, 100);
    EXPECT_EQ(curves->channel[0].hold, 50);
    // The flags tell which items were given, not which values apply: the gamma of 100 is a default
    // here, so QF_CURVE_GAMMA is not set either.
    EXPECT_EQ(curves->channel[0].curve_flags, 0);
}

TEST_F(curves_test, LinearizationOfTheCartridgeAndQualityReplacesTheCurves)
{
    // This is handed over behind the match text, so it becomes a section of its own at the end of
    // GEN.qfm. Its list has three densities and that of the mode section two, so the count tells
    // which one was used.
    const std::string extra = "[Linearization]\nCartridge=0\nQuality=1\nDensity_k=1,2,3\n";
    // The page's quality 1 (a mode of quality 0 is the nearest) matches.
    ASSERT_EQ(load("Channels=K\nDensity_k=9,9\n", "Channels=K\n" + extra), 0);
    EXPECT_TRUE(has(env_->log(), "reading linearization data from external morvaly profile"));
    EXPECT_EQ(curves->channel[0].density_count, 3);
    // The page now asks for quality 2, which the section does not cover, so the two densities of
    // the mode section stay.
    ASSERT_EQ(load("Channels=K\nDensity_k=9,9\n", "Channels=K\n" + extra, {1, 0, 0, 0, 0, 2}),
              0);
    EXPECT_EQ(curves->channel[0].density_count, 2);
}

TEST_F(curves_test, MatchSectionValues)
{
    ASSERT_EQ(load("Channels=K,C,M,Y\n",
                   "Ucr_Up=40\nUcr_Hold=60\nUcr_Add=5\nGamma=90\nSaturation=110\n"
                   "DRange_k=10,1800\nLRange_c=950\nGrey_m=0,30000,65535\n"),
              0);
    EXPECT_EQ(curves->ucr_up, 40);
    EXPECT_EQ(curves->ucr_hold, 60);
    // Ucr_Down is not given and becomes 100 beside the other Ucr items. Without any Ucr item, as
    // in the second load, the four values add up to 0.
    EXPECT_EQ(curves->ucr_down, 100);
    EXPECT_EQ(curves->ucr_add, 5);
    EXPECT_EQ(curves->gamma, 90);
    EXPECT_EQ(curves->saturation, 110);
    EXPECT_EQ(curves->channel[0].density_range[1], 1800);
    // A range with a single value fills the first place and leaves the second at 0.
    EXPECT_EQ(curves->channel[1].lvalue_range[0], 950);
    EXPECT_EQ(curves->channel[1].lvalue_range[1], 0);
    EXPECT_EQ(curves->channel[2].num_grey, 3);
    EXPECT_EQ(curves->channel[2].grey[2], 65535);
    // One channel with a Grey list is enough to set this for the whole page.
    EXPECT_EQ(curves->has_grey, 1);
    // The paper gamma is the Gamma=100 of Paper0 in the description and is kept apart from the 90
    // of the match section.
    EXPECT_EQ(curves->paper_gamma, 100);
    EXPECT_EQ(curves->screen_gamma, 100);  // the paper's default
    ASSERT_EQ(load("Channels=K\n", "Channels=K\n"), 0);
    EXPECT_EQ(curves->ucr_up + curves->ucr_hold + curves->ucr_down + curves->ucr_add, 0);
    EXPECT_EQ(curves->gamma, 100);
    EXPECT_EQ(curves->has_grey, 0);

    // The paper's match section is missing from the colour match file.
    write_colormatch("GEN", "[c300]\nChannels=K\n[other]\n");
    env_->clear_log();
    // The page is still completed from the load above, so this call alone is repeated; it reads
    // the rewritten file each time.
    EXPECT_EQ(open_page(), 1);
    EXPECT_TRUE(has(env_->log(), "qffile::load_colormatch_curves: matchsection not found: plain"));
    write_colormatch("GEN", "[other]\n");
    EXPECT_EQ(open_page(), 1);
    EXPECT_TRUE(has(env_->log(), "qffile::load_colormatch_curves: printmode section not found"));
    // A file that cannot be opened gives -5, while one with a missing section or a wrong header
    // gives 1.
    std::remove(share("colors/GEN.qfm").c_str());
    EXPECT_EQ(open_page(), -5);
    EXPECT_TRUE(has(env_->log(), "qffile_class::open_colormatch_file: could not open file"));
    // Written directly, because write_colormatch would put the correct header in front.
    ASSERT_TRUE(qf_test::write_file(share("colors/GEN.qfm"), "[not_a_match_table]\n"));
    EXPECT_EQ(open_page(), 1);
    EXPECT_TRUE(has(env_->log(), "qffile_class::open_colormatch_file: wrong file contents"));
}

TEST_F(curves_test, ProfileDataFileOfAUserProfile)
{
    // The number in the section name is the paper id that a page asks for, so paper 1000 leads to
    // the data file genprof.qfr. The list has to be in place before the first load completes a
    // page.
    write_list("profiles.lst", "[Quillforge_Profile_List]\n"
                               "[Profile1000]\nName=Mine\nPrinter=Gen_Printer\nFile=genprof\n"
                               "Paperclass=plain\n"
                               "[Profile1001]\nName=Bad\nPrinter=Gen_Printer\nFile=../genprof\n");
    const page_request profile{1, 0, 0, 0, 1000, 1};
    struct profile_case {
        // The value of ucr_add tells where the match data came from: 7 stands in the profile file
        // and 3 in the paper section of the colour match file. With Profilestate=8 the profile
        // repeats a paper of the description, so the 3 is expected although the file has its own
        // 7. Either of the two profile headers is accepted.
        const char *what;
        std::string file;
        int result;
        int32_t ucr_add;
        const char *log;
    } cases[] = {
        {"own match data", "[Tintwell_Profile]\n[Color_Profile]\nUcr_Add=7\n", 0, 7,
         "qffile::load_colormatch_curves: reading profile info from external morvaly profile"},
        {"a duplicate of the description paper",
         "[Quillforge_Profile]\n[Color_Profile]\nProfilestate=8\nUcr_Add=7\n", 0, 3,
         "qffile::load_colormatch_curves: duplicate mode - read linearization from external "
         "file"},
        {"no match section", "[Tintwell_Profile]\n[Other]\n", 1, 0,
         "qffile::load_colormatch_curves: matchsection not found: genprof"},
        {"wrong header", "[Color_Profile]\n", 1, 0,
         "qffile_class::open_color_profile: wrong file contents"},
    };
    for (const profile_case &c : cases) {
        SCOPED_TRACE(c.what);
        write_profile("genprof", c.file);
        EXPECT_EQ(load("Channels=K\n", "Channels=K\nUcr_Add=3\n", profile), c.result);
        EXPECT_TRUE(has(env_->log(), c.log)) << env_->log();
        // A failed load leaves no match data to compare, so the value is checked for successful
        // cases only.
        if (c.result == 0) {
            EXPECT_EQ(curves->ucr_add, c.ucr_add);
        }
    }
    // The profile's own linearisation for the page's cartridge and quality.
    write_profile("genprof", "[Tintwell_Profile]\n[Color_Profile]\n"
                             "[Linearization]\nCartridge=0\nQuality=1\nDensity_k=5,6,7,8\n");
    ASSERT_EQ(load("Channels=K\n", "Channels=K\n", profile), 0);
    // Neither the mode section nor the match section has densities in this load, so the four
    // values can only come from the profile.
    EXPECT_EQ(curves->channel[0].density_count, 4);
    // The list still names the file, so the page completes and the failure comes from opening the
    // data, with the plain -5 and no stage offset.
    std::remove(share("profiles/genprof.qfr").c_str());
    EXPECT_EQ(load("Channels=K\n", "Channels=K\n", profile), -5);
    EXPECT_TRUE(has(env_->log(), "qffile_class::open_color_profile: could not open file"));
    // A data file name that would leave the profiles directory is refused.
    EXPECT_EQ(load("Channels=K\n", "Channels=K\n", {1, 0, 0, 0, 1001, 1}), -5);
    EXPECT_TRUE(has(env_->log(), "qffile_class::open_color_profile: refused name ../genprof"))
        << env_->log();
}

TEST_F(curves_test, FullStrengthLightInksAndBlackOnlyPages)
{
    ASSERT_EQ(load("Channels=K,C,M,Y,C2,M2,Y2\nLevel_c2=100\nLevel_m2=100\nLevel_y2=100\n"), 0);
    // The format without light inks needs all three at level 100. In the next load y2 has no such
    // level, and the set remains format 5.
    EXPECT_EQ(curves->channelformat, 7);
    EXPECT_EQ(order(), "k c m y c2 m2 y2");
    ASSERT_EQ(load("Channels=K,C,M,Y,C2,M2,Y2\nLevel_c2=100\nLevel_m2=100\n"), 0);
    EXPECT_EQ(curves->channelformat, 5);

    // These sections are appended to the description. Size2 carries MixBlack itself; Size3 has
    // margins of 0, which makes it the borderless size for Paper1, the paper with MixBlack.
    const std::string sizes = "[Size2]\nName=Mix\nSize=8000,9000\nMargins=10,10,10,10\n"
                              "MixBlack=1\nParam=0\n"
                              "[Size3]\nName=BL\nSize=8000,9000\nMargins=0,0,0,0\nParam=0\n"
                              "[Paper1]\nName=Mix\nMatch=plain\nParam=0\nGamma=100\n"
                              "Saturation=100\nMixBlack=1\n";
    // Colour modes 0 and 1 reduce the page to its black channel, format 0. MixBlack of a size
    // prevents this, and MixBlack of a paper does so only on a borderless size: paper 1 keeps four
    // channels on size 3 but has one on size 1. The kind follows the colour mode in either case.
    struct black_case {
        const char *what;
        page_request request;
        int32_t numchannels, format, kind;
    } cases[] = {
        {"grey page", {1, 0, 0, 0, 0, 1, 1}, 1, 0, 1},
        {"black and white page", {1, 0, 0, 0, 0, 1, 0}, 1, 0, 0},
        {"colour page", {1, 0, 0, 0, 0, 1, 2}, 4, 3, 2},
        {"grey page, mix black size", {2, 0, 0, 0, 0, 1, 1}, 4, 3, 1},
        {"grey page, mix black paper, borderless", {3, 0, 0, 0, 1, 1, 1}, 4, 3, 1},
        {"grey page, mix black paper with margins", {1, 0, 0, 0, 1, 1, 1}, 1, 0, 1},
    };
    for (const black_case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load("Channels=K,C,M,Y\n", "Channels=K\n", c.request, sizes), 0)
            << env_->log();
        EXPECT_EQ(curves->numchannels, c.numchannels);
        EXPECT_EQ(curves->channelformat, c.format);
        EXPECT_EQ(curves->kind, c.kind);
        EXPECT_EQ(channels->numchannels, c.numchannels);
        // The screening side records the reduced count but keeps the four original channels and
        // format 3, whereas the curves change their format to 0.
        EXPECT_EQ(channels->orgchannels, 4);
        EXPECT_EQ(channels->channelformat, 3);
    }
    // A colour page on a black-only mode is a grey page.
    ASSERT_EQ(load("Channels=K\n", "Channels=K\n", {1, 0, 0, 0, 0, 1, 2}), 0);
    EXPECT_EQ(curves->kind, 1);
}

TEST_F(curves_test, PageValuesAndPrinterVariant)
{
    write_colormatch("GEN", "[c300]\nChannels=K,C,M,Y\n[plain]\n");
    std::string text = qf_test::job_description("HP");
    // job_description has no parameter for the id, so it is exchanged in the finished text; 6 is
    // the length of "Id=GEN".
    text.replace(text.find("Id=GEN"), 6, "Id=b9180");
    write_description("Gen_Printer", text);
    ASSERT_EQ(open_job("Gen_Printer"), 0);
    // The steps are taken one by one because page_request has no place for the fields below, and
    // these must be set before the page is completed.
    auto p = page({1, 0, 0, 0, 0, 1, 5});
    p->halftone = 2;
    p->halftone_cartridge = 0xF0;
    p->separations = 3;
    p->simulation = 1;
    p->dtf_cartridge = 0x5;
    p->dtf_white_on_white = 100;
    p->dtf_white_on_black = 20;
    p->dtf_threshold = 256;
    p->dtf_mask_mode = 4;
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0);
    ASSERT_EQ(open_page(), 0);
    reader->get_colormatch_curves(&curves);
    EXPECT_EQ(curves->linclass, 2);
    EXPECT_EQ(curves->kind, 5);  // grey photo, not in the printer
    // The page fields arrive under other names: halftone as halftone_test, halftone_cartridge as
    // kind7_channel_mask, separations as single_channel_source and simulation as direct. The
    // differing numbers would reveal a swap among them.
    EXPECT_EQ(curves->halftone_test, 2);
    EXPECT_EQ(curves->kind7_channel_mask, 0xF0);
    EXPECT_EQ(curves->single_channel_source, 3);
    EXPECT_EQ(curves->direct, 1);
    EXPECT_EQ(curves->dtf_channel_mask, 5);
    EXPECT_EQ(curves->white_bright, 100);
    EXPECT_EQ(curves->white_dark, 20);
    // The value 256 does not fit a byte, so a narrower field on the way would turn it into 0.
    EXPECT_EQ(curves->white_threshold, 256);
    EXPECT_EQ(curves->dtf_mask_mode, 4);
}

TEST_F(curves_test, BundledEpsonAndHpPages)
{
    // Epson glossy photo: six inks with H values, one plane each.
    ASSERT_EQ(open_job("Epson_PhotoStudio_6C"), 0);
    auto p = page({1, 0, 0, 0, 1, 3});
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0);
    ASSERT_EQ(open_page(), 0) << env_->log();
    reader->get_colormatch_curves(&curves);
    reader->get_dither_info(&channels);
    EXPECT_EQ(curves->channelformat, 4);
    EXPECT_EQ(order(), "k c m y c2* m2*");
    EXPECT_EQ(curves->channel[0].curve_flags, QF_CURVE_GAMMA | QF_CURVE_HVALUES);
    EXPECT_EQ(curves->channel[0].hvalue_count, 17);
    EXPECT_EQ(curves->channel[4].level, 30);
    EXPECT_EQ(curves->has_grey, 0);  // a colour paper: no grey curves
    EXPECT_EQ(curves->saturation, 105);
    EXPECT_EQ(curves->paper_saturation, 105);
    EXPECT_EQ(channels->channel[5].levels, 4);
    EXPECT_EQ(channels->channel[5].planes, 1);
    EXPECT_EQ(channels->channel[5].zpass_code, 4);
    // This quality uses its own H values, so no linearisation section may be read; the draft
    // quality below expects the opposite.
    EXPECT_FALSE(has(env_->log(), "reading linearization data"));
    // The draft quality: its gamma curves with the measured densities of the colour match
    // file's linearisation for cartridge 0 and quality 0.
    p = page({1, 0, 0, 0, 0, 0});
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0);
    ASSERT_EQ(open_page(), 0) << env_->log();
    // The pointers fetched for the first page are used again without asking the reader, so the
    // checks rely on it filling the same curves and channels for each page.
    EXPECT_EQ(curves->channel[0].curve_flags, QF_CURVE_GAMMA | QF_CURVE_DENSITY);
    EXPECT_EQ(curves->channel[0].gamma, 110);
    EXPECT_EQ(curves->channel[0].density[16], 1000);
    EXPECT_EQ(channels->channel[0].levels, 2);
    EXPECT_TRUE(has(env_->log(), "reading linearization data from external morvaly profile"));
    // The matte black cartridge prints its black channel as matte black.
    p = page({1, 0, 0, 1, 2, 1});
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0);
    ASSERT_EQ(open_page(), 0) << env_->log();
    // The number 19 is the id of the code K0, the target of a rename pair.
    EXPECT_EQ(channels->channel[0].print_channel, 19);
    // The colour match data and the description of the first printer are closed before the same
    // reader opens the second one.
    reader->close_colormatch();
    reader->close_description_file();

    // HP office profile: a duplicate of the plain paper, its curves from the colour match
    // file; a black and white page on it prints with black only.
    ASSERT_EQ(open_job("HP_InkDesk_D500"), 0);
    p = page({1, 0, 0, 0, 1001, 1, 0});
    ASSERT_EQ(reader->complete_pageinfo(p.get()), 0);
    ASSERT_EQ(open_page(), 0) << env_->log();
    EXPECT_EQ(curves->ucr_up, 50);
    EXPECT_EQ(curves->ucr_hold, 60);
    EXPECT_EQ(curves->numchannels, 1);
    EXPECT_EQ(channels->orgchannels, 4);
    // The profile repeats the plain paper, so the page keeps that paper's match section name and
    // not the name of a profile file.
    EXPECT_STREQ(reader->get_pageinfo()->match_name, "plain");
    EXPECT_TRUE(has(env_->log(), "Profile: "));
    EXPECT_TRUE(has(env_->log(), "duplicate mode"));
}

} // namespace
