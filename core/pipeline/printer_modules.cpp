// The module table of the printer families, in the order the page loop tests the names.
#include "pipeline/printer_modules.h"

#include "pipeline/imgdriver_class.h"
#include "printers/hp/hp_class.h"
#include "printers/pclxl/pclxl_class.h"
#include "printers/postscript/postscript_class.h"
#include "support/support.h"

static printer_class *create_image()
{
    return new imgdriver_class();
}

static printer_class *create_hp()
{
    return new hp_class();
}

static printer_class *create_pclxl()
{
    return new pclxl_class();
}

static printer_class *create_postscript()
{
    return new postscript_class();
}

static const printer_module modules[] = {
    {"Canon", nullptr},
    {"Epson", nullptr},
    {"HP", create_hp},
    {"Image", create_image},
    {"PCLXL", create_pclxl},
    {"Postscript", create_postscript},
    {"CanonL", nullptr},
    {"SELPHY", nullptr},
};

const printer_module *find_printer_module(const char *name)
{
    for (const printer_module &m : modules)
        if (name && support::stricmp(m.name, name) == 0)
            return &m;
    return nullptr;
}
