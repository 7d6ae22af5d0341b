// The module table of the printer families, in the order the page loop tests the names.
#include "pipeline/printer_modules.h"

#include "pipeline/imgdriver_class.h"
#include "printers/canon/canon_class.h"
#include "printers/canonl/garo_class.h"
#include "printers/epson_class.h"
#include "printers/hp/hp_class.h"
#include "printers/pclxl/pclxl_class.h"
#include "printers/postscript/postscript_class.h"
#include "printers/selphy/selphy_class.h"
#include "support/support.h"

// One constructor a family: a new object in a 0xFF block, nullptr without memory.
template <class family>
static printer_class *create()
{
    return new family();
}

static const printer_module modules[] = {
    {"Canon", create<canon_class>},
    {"Epson", create<epson_class>},
    {"HP", create<hp_class>},
    {"Image", create<imgdriver_class>},
    {"PCLXL", create<pclxl_class>},
    {"Postscript", create<postscript_class>},
    {"CanonL", create<garo_class>},
    {"SELPHY", create<selphy_class>},
};

const printer_module *find_printer_module(const char *name)
{
    for (const printer_module &m : modules)
        if (name && support::stricmp(m.name, name) == 0)
            return &m;
    return nullptr;
}
