// Tests of the engine's work tables: the blocks of one generation with their owner names and
// sizes, the CMY grid cleared, every block given back, and the unused old-format buffers.
#include <gtest/gtest.h>

#include <string>

#include "colour_table_fixture.h"
#include "common/test_env.h"

namespace {

// Compares the tagged heap's live block count and byte total with sizes worked out by hand after
// each allocation call, then expects zero blocks after the matching free call. The counts come
// from g_support, which outlives each engine, so a block the engine loses track of still shows.
// The base fixture repeats the zero check at teardown, so every test has to free what it
// allocated.
class WorkTables : public qf_test::engine_test {};

TEST_F(WorkTables, AllocatedAndFreedAsOneSet)
{
    for (int points : {4913, 35937}) {
        SCOPED_TRACE(points);
        auto e = qf_test::make_engine();
        // Must be set before the allocation, which sizes the CMY grid from it.
        e->grid_points = points;
        ASSERT_EQ(e->alloc_work_tables(), 0);
        uint64_t total = 0;
        EXPECT_EQ(g_support->live_blocks(&total), 7);
        const uint64_t record = sizeof(multichannel_ink);
        // Five record arrays, one patch array and one array of doubles make the 7 blocks; at 4913
        // points the record arrays hold 90874 records.
        EXPECT_EQ(total, record * ((uint64_t)points + 95 * 729 + 2000 + 14641 + 65) +
                             2000 * sizeof(cmm_patchdata) + 14641 * 3 * sizeof(double));
        for (int i = 0; i < points; i++)
            ASSERT_EQ(e->cmytable[i].flags[0], 0);
        EXPECT_EQ(e->stable_black(0), e->stable_scratch(0) + 5 * 729);
        // Tables of 729 records are numbered from 0, so 94 is the last of the 95 and ends exactly
        // at the block's end.
        EXPECT_EQ(e->stable_light(8, 8), e->stable_scratch(0) + 94 * 729);
        // Cleared so that the owner names found below can only come from the usage print.
        env_->clear_log();
        g_support->print_memory_usage(1);
        const std::string log = env_->log();
        for (const char *owner : {"cmm_class::alloc_table(cmytable-data)",
                                  "cmm_class::alloc_table(stable-data)",
                                  "cmm::alloc(patch[MAX_CMM_PATCHES])"})
            EXPECT_NE(log.find(owner), std::string::npos) << owner;
        e->free_work_tables();
        EXPECT_EQ(g_support->live_blocks(), 0);
        EXPECT_EQ(e->cmytable, nullptr);
        EXPECT_EQ(e->patch, nullptr);
        EXPECT_EQ(e->kcmy_profile, nullptr);
        // Index 3 shows that the accessor gives null without a block, not an offset from a null
        // base.
        EXPECT_EQ(e->stable_black(3), nullptr);
        // Freeing twice is harmless.
        e->free_work_tables();
    }
}

TEST_F(WorkTables, TheOldTablesWayGoesWithoutTheStableTables)
{
    auto e = qf_test::make_engine();
    ASSERT_EQ(e->alloc_work_tables(0), 0);
    uint64_t total = 0;
    // One block fewer than the full set: the 95 * 729 records are absent from the total too.
    EXPECT_EQ(g_support->live_blocks(&total), 6);
    const uint64_t record = sizeof(multichannel_ink);
    EXPECT_EQ(total, record * (4913 + 2000 + 14641 + 65) + 2000 * sizeof(cmm_patchdata) +
                         14641 * 3 * sizeof(double));
    EXPECT_EQ(e->stable_scratch(0), nullptr);
    // A nonzero table index must also give null here.
    EXPECT_EQ(e->stable_light(8, 8), nullptr);
    e->free_work_tables();
    EXPECT_EQ(g_support->live_blocks(), 0);
}

TEST_F(WorkTables, OldFormatBuffers)
{
    auto e = qf_test::make_engine();
    ASSERT_EQ(e->alloc_tables(), 0);
    uint64_t total = 0;
    EXPECT_EQ(g_support->live_blocks(&total), 3);
    // Three blocks totalling 431244 bytes, released by their own free call and not by
    // free_work_tables.
    EXPECT_EQ(total, 3u * 143748);
    e->free_tables();
    EXPECT_EQ(g_support->live_blocks(), 0);
}

} // namespace
