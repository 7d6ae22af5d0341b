// Test helpers of the colour engine tests: the engine in its 0xFF block and a colour match
// table record with the colour table's storage.
#include "colour_table_fixture.h"

#include <cstring>

namespace qf_test {

std::unique_ptr<cmm_class> make_engine()
{
    return std::unique_ptr<cmm_class>(new cmm_class());
}

colour_table::colour_table(int numchannels, int channelformat)
    : channels_((size_t)QF_MAX_INK_CHANNELS * QF_TABLE_ENTRIES, 0),
      preview_((size_t)3 * QF_TABLE_ENTRIES, 0),
      grey_((size_t)QF_MAX_INK_CHANNELS * 65, 0)
{
    std::memset(&table, 0, sizeof(table));
    table.kind = QF_TABLE_PATCHES;
    table.numchannels = (uint16_t)numchannels;
    table.channelformat = (uint16_t)channelformat;
    for (int c = 0; c < QF_MAX_INK_CHANNELS; c++) {
        table.data[c] = channels_.data() + (size_t)c * QF_TABLE_ENTRIES;
        table.grey_data[c] = grey_.data() + (size_t)c * 65;
        table.channel_max[c] = 1000;
    }
    for (int i = 0; i < 3; i++)
        table.lab_preview[i] = preview_.data() + (size_t)i * QF_TABLE_ENTRIES;
}

void colour_table::set_patches(const std::vector<patch_record> &samples)
{
    patches = samples;
    table.patches = patches.empty() ? nullptr : patches.data();
    table.patch_count = (uint16_t)patches.size();
}

} // namespace qf_test
