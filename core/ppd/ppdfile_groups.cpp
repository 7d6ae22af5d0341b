// ppdfile_class: the driver's own adjustment options of a PPD file: mirror and duplex
// adjustment, the colour and printer-setting groups, screen printing and DTF printing.
#include "ppd/ppdfile_class.h"

void ppdfile_class::write_adjustment_groups()
{
}

void ppdfile_class::write_screen_groups()
{
}
