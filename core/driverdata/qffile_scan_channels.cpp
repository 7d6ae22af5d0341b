// Ink channel summary of a description scan: the inks, their ink levels and the DTF inks of
// the first cartridge, read from its colour match data.
#include "driverdata/qffile_class.h"
#include "support/result_codes.h"

int qffile_class::scan_ink_channels(printer_description *d)
{
    if (d->cartridge_count <= 0)
        return QF_OK;
    const char *table = d->cartridges[0].matchtable;

    // The inks of the print modes of the first cartridge and paper: the mode with the most
    // channels gives the channel list; every mode can raise the highest ink level.
    if (d->paper_count > 0 && open_colormatch_for_scan(table) == 0) {
        const char *match = d->papers[0].match;
        for (int i = 0; i < d->mode_count; i++) {
            if (load_scan_curves(match, d->modes[i].curves) == 0) {
                if (curves_.numchannels > d->channel_count) {
                    d->channel_count = curves_.numchannels;
                    for (int k = 0; k < d->channel_count; k++)
                        d->channel_ids[k] = curves_.channel[k].color;
                }
                const int count = d->channel_count < channels_.numchannels
                                      ? d->channel_count
                                      : channels_.numchannels;
                for (int k = 0; k < count; k++)
                    if (channels_.channel[k].levels > d->max_ink_levels)
                        d->max_ink_levels = channels_.channel[k].levels;
            }
            free_colormatch_tables();
        }
        close_colormatch_files();
    }

    // The DTF inks: the channels that the first DTF paper's first mode marks.
    int dtf_paper = -1;
    for (int i = 0; i < d->paper_count && dtf_paper < 0; i++)
        if (d->papers[i].dtf)
            dtf_paper = i;
    if (dtf_paper < 0)
        return QF_OK;
    const desc_paper &paper = d->papers[dtf_paper];
    int result = scan_modes(0, paper.id, d, 0);
    if (result == QF_FAILED || result == QF_NO_MEMORY)
        return result;
    if (d->mode_count > 0 && open_colormatch_for_scan(table) == 0) {
        if (load_scan_curves(paper.match, d->modes[0].curves) == 0) {
            for (int k = 0; k < curves_.numchannels; k++)
                if (curves_.channel[k].dtf)
                    d->dtf_channel_ids[d->dtf_channel_count++] = curves_.channel[k].color;
        }
        free_colormatch_tables();
        close_colormatch_files();
    }
    return QF_OK;
}
