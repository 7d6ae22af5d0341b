// The test program's QApplication with the forms' resources registered, and the building of
// each form on a fresh host for the tests.
#ifndef QF_TEST_COMPOSER_FORMS_FORMS_APP_H
#define QF_TEST_COMPOSER_FORMS_FORMS_APP_H

#include "composer/sources/qt_app.h"
#include "forms/forms_resources.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace qf_test {

inline QApplication &forms_app()
{
    QApplication &app = qt_app();
    static const bool registered = (qf_forms_init_resources(), true);
    (void)registered;
    return app;
}

// One form: its name, the table that draws it and how to build it on a host widget, which
// the caller owns; the host gets the given object name first unless it is empty.
struct form_builder {
    std::string name;
    std::function<std::unique_ptr<QWidget>(const QString &host_name)> build;
};

// The composer's eight forms.
const std::vector<form_builder> &all_forms();

// A form in test messages: its name.
inline void PrintTo(const form_builder &form, std::ostream *out) { *out << form.name; }

} // namespace qf_test

#endif
