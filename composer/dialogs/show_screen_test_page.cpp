// The screen-printing test page dialog's modal run: the locale file of the composer's language
// for its texts, the dialog on it, and the caller's refresh of its settings afterwards.
#include "dialogs/show_screen_test_page.h"

#include <QSizeGrip>

#include "dialogs/screentestpage_class.h"
#include "settings/localefile_class.h"
#include "support/result_codes.h"
#include "system/os_class.h"

int show_screen_test_page(prefs_class *prefs, int kind, const std::function<void()> &refresh)
{
    localefile_class locale;
    if (locale.open(g_os->get_language(), 0) != QF_OK)
        return QF_NOT_OPENED;
    {
        screentestpage_class dialog;
        dialog.setSizeGripEnabled(true);
        dialog.setModal(true);
        dialog.init(prefs, &locale, kind);
        dialog.exec();
    }
    locale.close();
    if (refresh)
        refresh();
    return QF_OK;
}
