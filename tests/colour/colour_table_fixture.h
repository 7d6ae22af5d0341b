// Test helpers of the colour engine tests: an engine made as the colour table makes it, and a
// colour match table record given its storage as the colour table gives it.
#ifndef QF_TESTS_COLOUR_COLOUR_TABLE_FIXTURE_H
#define QF_TESTS_COLOUR_COLOUR_TABLE_FIXTURE_H

#include <memory>
#include <vector>

#include "colour/cmm_class.h"
#include "common/test_env.h"
#include "pipeline/colour_records.h"

namespace qf_test {

// Test fixture of the engine tests: a fresh environment, and at the end no tagged block left.
class engine_test : public env_test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(g_support->live_blocks(), 0);
        env_test::TearDown();
    }
};

// An engine in a 0xFF-filled heap block, constructed; destroyed and freed at the end.
std::unique_ptr<cmm_class> make_engine();

// A colour match table record with storage as the colour table gives it before a generation:
// 14641 entries per channel array and per preview array, 65-entry grey arrays for every
// channel, and channel_max 1000 in each channel.
class colour_table {
public:
    colour_table(int numchannels, int channelformat);
    colour_table(const colour_table &) = delete;
    colour_table &operator=(const colour_table &) = delete;

    matchtable table;
    // Patch samples the table points to (set through set_patches).
    std::vector<patch_record> patches;
    // Points the record at the given patch samples.
    void set_patches(const std::vector<patch_record> &samples);

private:
    std::vector<int16_t> channels_;
    std::vector<int16_t> preview_;
    std::vector<int16_t> grey_;
};

} // namespace qf_test

#endif
