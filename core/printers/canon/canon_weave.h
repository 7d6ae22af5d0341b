// Canon soft weaving: a cyclic buffer of scan lines from which the head is printed in sweeps
// of many nozzles, sent as ESC ( z packets ("i320", "ip1500", "ip2200") or raster rows ("S200").
#ifndef QF_PRINTERS_CANON_CANON_WEAVE_H
#define QF_PRINTERS_CANON_CANON_WEAVE_H

#include <cstdint>

#include "support/newmem_class.h"

class canon_class;

class canon_weave : public newmem_class {
public:
    canon_weave();
    ~canon_weave();
};

#endif
