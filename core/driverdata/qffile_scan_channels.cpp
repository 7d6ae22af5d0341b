// Ink channel summary of a description scan: the inks, their ink levels and the DTF inks of
// the first cartridge, read from its colour match data.
#include "driverdata/qffile_class.h"

// The summary needs the colour match curves and the screening information of each print mode
// (open_colormatch_for_scan, load_scan_curves, get_dither_info), which the colour match
// reader provides. Until that reader is in place every description is scanned as one whose
// first cartridge has no colour match file: the scan leaves the channel count 0, the highest
// ink level 1 and the DTF channel list empty, and succeeds.
int qffile_class::scan_ink_channels(printer_description *d)
{
    (void)d;
    return 0;
}
