// ppdfile_class: construction and the driver data reader the PPD side works with.
// The option reader is in ppdfile_defaults.cpp.
#include "ppd/ppdfile_class.h"

ppdfile_class::ppdfile_class(qffile_class *reader) : driverdata(reader)
{
}

ppdfile_class::~ppdfile_class()
{
}
