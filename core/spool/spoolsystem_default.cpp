// The default spool back end of the system, used when no factory was installed: the CUPS back
// end. Without CUPS (no printcap back end is built in) the base class serves, which answers 0.
#include "spool/cups_class.h"
#include "spool/spoolsystem_class.h"

spoolsystem_class *spoolsystem_class::create_default(int use_cups)
{
    if (use_cups)
        return new cups_class();
    return new spoolsystem_class();
}
