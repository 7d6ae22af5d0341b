// Shared parts of the tests that run a preferences store in a test environment: the bundled
// driver data copied in, a driver's place in the printer list, and the fixture's end.
#ifndef QF_TESTS_COMMON_STORE_FIXTURE_H
#define QF_TESTS_COMMON_STORE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/test_env.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "spool/spoolsystem_class.h"

namespace qf_test {

// Copies the bundled driver data into the environment's share directory: an empty text, or
// what failed.
inline std::string copy_bundled_share(env *e)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy(std::string(QF_TEST_DATA_DIR) + "/share", e->path("share"),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    return ec ? ec.message() : "";
}

// The position of a driver in the store's printer list, -1 when it is not there.
inline int driver_index(prefs_class *store, const char *name)
{
    for (int i = 0; i < store->get_num_drivers(); i++)
        if (strcmp(store->get_driver(i)->name, name) == 0)
            return i;
    return -1;
}

// The position of a queue's configuration (its short name) among the store's own and foreign
// configurations, -1 when there is none.
inline int config_index(prefs_class *store, const std::string &queue)
{
    int total = store->get_num_configs() + store->get_num_foreign();
    for (int n = 0; n < total; n++) {
        const char *name = store->get_config_strval(n, QFI_SHORT);
        if (name && queue == name)
            return n;
    }
    return -1;
}

// A test with an environment and a store of its own (made by the test's SetUp). At the end
// the store is closed and destroyed, the spool factory dropped and the environment deleted.
class store_test : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (store) {
            store->close();
            prefs_class::destroy(store);
        }
        spoolsystem_class::set_factory(nullptr);
        delete env_;
    }
    // Index of a printer of the printer list, -1 when it is not there.
    int driver_index(const char *name) { return qf_test::driver_index(store, name); }

    env *env_ = nullptr;
    prefs_class *store = nullptr;
};

} // namespace qf_test

#endif
