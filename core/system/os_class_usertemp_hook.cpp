// Start-up hook for the user temporary directory of the global settings.
// Until the user settings are read, the configured temporary directory stays in use.
#include "system/os_class.h"

void os_class::init_user_temp()
{
}
