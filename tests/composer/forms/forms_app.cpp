// The building of each form on a fresh host for the tests.
#include "composer/forms/forms_app.h"

#include "mainwindow/myMainWindow.h"
#include "ui_MainWindow.h"
#include "ui_dialog_changeFormat.h"
#include "ui_dialog_loadPDF.h"
#include "ui_dialog_screenicc.h"
#include "ui_layoutWizard.h"
#include "ui_new_preset.h"
#include "ui_printer_selection.h"
#include "ui_printmonitor.h"

#include <QDialog>

namespace qf_test {
namespace {

// Builds the form class F on a new host of class H; the form object lives as long as the host.
template <class H, class F> form_builder make(const char *name)
{
    return {name, [](const QString &host_name) {
                forms_app();
                auto host = std::make_unique<H>();
                if (!host_name.isEmpty())
                    host->setObjectName(host_name);
                auto *form = new F;
                form->setupUi(host.get());
                QObject::connect(host.get(), &QObject::destroyed, [form] { delete form; });
                return std::unique_ptr<QWidget>(std::move(host));
            }};
}

} // namespace

const std::vector<form_builder> &all_forms()
{
    static const std::vector<form_builder> forms = {
        make<QDialog, Ui_dialog_changeFormat>("dialog_changeFormat"),
        make<QDialog, Ui_layoutWizard>("layoutWizard"),
        make<QDialog, Ui_printer_selection>("printer_selection"),
        make<myMainWindow, Ui_MainWindow>("MainWindow"),
        make<QDialog, Ui_new_preset>("new_preset"),
        make<QDialog, Ui_dialog_loadPDF>("dialog_loadPDF"),
        make<QDialog, Ui_dialog_screenicc>("dialog_screenicc"),
        make<QDialog, Ui_printmonitor>("printmonitor"),
    };
    return forms;
}

} // namespace qf_test
