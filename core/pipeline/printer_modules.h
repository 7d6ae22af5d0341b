// The printer families by module name: the table the page loop creates its printer object
// from. Each family's lane fills its constructor in printer_modules.cpp.
#ifndef QF_PIPELINE_PRINTER_MODULES_H
#define QF_PIPELINE_PRINTER_MODULES_H

class printer_class;

struct printer_module {
    const char *name;                 // "Module" of the description's "Driver" section
    printer_class *(*create)();       // a new object in a 0xFF block; nullptr without memory
};

// The family of a module name (compared without regard to case), nullptr for an unknown one.
// A known family whose generator is not built yet has no constructor.
const printer_module *find_printer_module(const char *name);

#endif
