// The default spool back end of the system, used when no factory was installed: the CUPS back
// end, or the printcap back end of an lpd spooler when the system does not use CUPS.
#include "spool/cups_class.h"
#include "spool/printcap_class.h"
#include "spool/spoolsystem_class.h"

spoolsystem_class *spoolsystem_class::create_default(int use_cups)
{
    if (use_cups)
        return new cups_class();
    return new printcap_class();
}
