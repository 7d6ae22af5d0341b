// Canon soft weaving: the cyclic scan-line buffer, the choice of the next pass and the sweeps
// of the packet models and of the "S200".
#include "printers/canon/canon_weave.h"

#include "printers/canon/canon_class.h"
#include "system/os_class.h"

canon_weave::canon_weave() {}
canon_weave::~canon_weave() {}

int canon_class::init_weaving()
{
    g_os->printerror("canon::init_weaving: soft weaving is not available");
    return QF_FAILED;
}

void canon_class::free_weaving()
{
    delete weave;
    weave = nullptr;
}

int canon_class::weave_page_start() { return QF_FAILED; }
int canon_class::weave_print_line(bool) { return QF_FAILED; }
int canon_class::weave_page_end() { return QF_FAILED; }
