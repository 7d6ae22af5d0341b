// The page loop's report of the ink a page used, for the job engine's ink statistics.
#include "pipeline/pdrive_class.h"

#include <cstring>

#include "pipeline/color_class.h"
#include "pipeline/table_class.h"

void pdrive_class::get_ink_usage(ink_page_usage *usage) const
{
    std::memset(usage, 0, sizeof(*usage));
    int n = page_channels.numchannels;
    if (n < 0)
        n = 0;
    if (n > QF_MAX_INK_CHANNELS)
        n = QF_MAX_INK_CHANNELS;
    usage->channels = n;
    if (color) {
        usage->pixels = color->pixels();
        // At application resolutions of 300 and more each ink counts by its weight in the
        // curves (the channel's maximum in percent).
        const channelcurves *curves = table ? table->curves() : nullptr;
        const bool weighted = curves && pageinfo_rec.app_dpi_x >= 300 && pageinfo_rec.app_dpi_y >= 300;
        for (int c = 0; c < n; c++) {
            uint64_t amount = color->coverage(c);
            const int weight = weighted ? curves->channel[c].max : 0;
            if (weight > 0)
                amount = amount * 100 / uint64_t(weight);
            usage->amount[c] = uint32_t(amount > 0xFFFFFFFFu ? 0xFFFFFFFFu : amount);
        }
    }
    for (int c = 0; c < n; c++)
        usage->ids[c] = page_channels.channel[c].id;
    usage->black_type = page_channels.black_type;
    usage->rgb_mode = page_channels.rgb_mode;
    usage->page_width = pageinfo_rec.width;
    usage->page_height = pageinfo_rec.height;
}
