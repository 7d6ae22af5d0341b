// The composer's print tests against the real print path: the test profiles and the shared
// configuration installed, and the driver's Ghostscript found first on the search path.
#ifndef QF_TEST_MAINWINDOW_COMPOSER_PRINT_FIXTURE_H
#define QF_TEST_MAINWINDOW_COMPOSER_PRINT_FIXTURE_H

#include "mainwindow/main_fixture.h"

#include "common/cupsd_harness.h"
#include "common/store_fixture.h"
#include "common/test_env.h"
#include "job/raster_fixture.h"

#include <cstdlib>
#include <string>

namespace qf_test {

class composer_print_test : public main_test {
protected:
    void SetUp() override
    {
        main_test::SetUp();
        ASSERT_TRUE(qf_test::install_test_profiles(env_->path("share/profiles")));
        ASSERT_EQ(0, qf_test::run_program({"cp", std::string(QF_TEST_DATA_DIR) + "/config/quillforge.cfg",
                                           env_->path("config/quillforge.cfg")}));
        path_.set(qf_test::gsmorv_search_path().c_str());
    }
    int sh(const std::string &command) { return std::system(("cd '" + env_->path("") + "' && " + command).c_str()); }
    std::string work(const std::string &name) { return env_->path(name); }

    qf_test::scoped_env path_{"PATH"};
};

} // namespace qf_test

#endif
