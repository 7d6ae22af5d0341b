// The one QApplication of a composer test program, made on first use on the offscreen
// platform unless another is asked for (page sources are widgets, never shown).
#ifndef QF_TEST_COMPOSER_QT_APP_H
#define QF_TEST_COMPOSER_QT_APP_H

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

namespace qf_test {

// Owns the test program's QApplication and deletes it once every test has run, while Qt's
// own statics (and the display connection) still stand: destroyed among the statics at
// exit, after Qt's, the application would crash on a real X display.
class qt_app_environment : public ::testing::Environment {
public:
    // The application, made on first use.
    QApplication &app()
    {
        if (!app_) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            app_ = new QApplication(argc_, argv_);
        }
        return *app_;
    }
    // Deletes the application after the last test.
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    char name_[17] = "qf-test-composer";
    char *argv_[2] = {name_, nullptr};
    QApplication *app_ = nullptr;
};

// The environment, registered with GoogleTest (which owns it) before the tests run.
inline qt_app_environment *const qt_app_owner = static_cast<qt_app_environment *>(
    ::testing::AddGlobalTestEnvironment(new qt_app_environment));

inline QApplication &qt_app()
{
    return qt_app_owner->app();
}

} // namespace qf_test

#endif
