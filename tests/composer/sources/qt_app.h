// The one QApplication of a composer test program, made on first use on the offscreen
// platform (page sources are widgets, never shown).
#ifndef QF_TEST_COMPOSER_QT_APP_H
#define QF_TEST_COMPOSER_QT_APP_H

#include <QApplication>
#include <cstdlib>

namespace qf_test {

inline QApplication &qt_app()
{
    static int argc = 1;
    static char name[] = "qf-test-composer";
    static char *argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

} // namespace qf_test

#endif
