// The compiled-in resources of the composer's forms: the icons under ":/img/" and the
// translation catalogues under ":/int/".
#include "forms/forms_resources.h"

#include <QtGlobal>

// Every form is compiled here once, so that uic's classes build with the library.
#include "ui_MainWindow.h"
#include "ui_dialog_changeFormat.h"
#include "ui_dialog_loadPDF.h"
#include "ui_dialog_screenicc.h"
#include "ui_layoutWizard.h"
#include "ui_new_preset.h"
#include "ui_printer_selection.h"
#include "ui_printmonitor.h"

void qf_forms_init_resources()
{
    Q_INIT_RESOURCE(images);
    Q_INIT_RESOURCE(translations);
}
