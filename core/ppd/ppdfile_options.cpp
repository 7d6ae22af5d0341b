// ppdfile_class: the print-command option text of a configuration ("-o name=value" options
// with the PPD keywords, "-r name" for options removed from the queue's saved options).
#include "ppd/ppdfile_class.h"

void ppdfile_class::build_option_text()
{
    option_text_[0] = 0;
}
