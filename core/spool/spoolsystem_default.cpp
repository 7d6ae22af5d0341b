// The default spool back end of the system, used when no factory was installed. Until a print
// server back end is built in, the base class serves: every queue operation answers 0.
#include "spool/spoolsystem_class.h"

spoolsystem_class *spoolsystem_class::create_default(int use_cups)
{
    (void)use_cups;
    return new spoolsystem_class();
}
