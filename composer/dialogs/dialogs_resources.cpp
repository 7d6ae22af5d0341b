// Registration of the dialogs' icons: the resource object of a static library is only linked
// in when something names it.
#include "dialogs/dialogs_resources.h"

#include <QtGlobal>

static void init_dialogs_resource()
{
    Q_INIT_RESOURCE(dialog_icons);
}

void qf_dialogs_init_resources()
{
    static const bool done = (init_dialogs_resource(), true);
    (void)done;
}
