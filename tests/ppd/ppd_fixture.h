// Test fixture of the PPD option reader: a private environment with the bundled driver data,
// the test printer "Test_Photo" and a store without print server, with one configuration of it.
#ifndef QF_TESTS_PPD_PPD_FIXTURE_H
#define QF_TESTS_PPD_PPD_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/test_env.h"
#include "prefs/prefs_class.h"
#include "spool/spoolsystem_class.h"

namespace qf_test {

// Copies the bundled driver data into the environment's share directory and adds the test
// printer "Test_Photo" to its printer list: an empty text, or what failed.
inline std::string add_photo_printer(env *e)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy(std::string(QF_TEST_DATA_DIR) + "/share", e->path("share"),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec)
        return ec.message();
    fs::copy_file(std::string(QF_TEST_SOURCE_DIR) + "/ppd/data/Test_Photo.qfp",
                  e->path("share/printers/Test_Photo.qfp"), fs::copy_options::overwrite_existing,
                  ec);
    if (ec)
        return ec.message();
    std::string list = read_file(e->path("share/printers/printers.lst"));
    if (!write_file(e->path("share/printers/printers.lst"), list + "\n[Test_Photo]\nNumber=98\n"))
        return "printers.lst not written";
    return "";
}

// The position of a driver in the store's printer list, -1 when it is not there.
inline int driver_index(prefs_class *store, const char *name)
{
    for (int i = 0; i < store->get_num_drivers(); i++)
        if (std::string(store->get_driver(i)->name) == name)
            return i;
    return -1;
}

// Creates the private tree and a store (with the do-nothing spool system) that knows the test
// printer; new_photo_config selects a fresh configuration of it.
class ppd_store_test : public ::testing::Test {
protected:
    static spoolsystem_class *no_spool(int) { return new spoolsystem_class(); }

    void SetUp() override
    {
        env_ = new env();
        ASSERT_EQ("", add_photo_printer(env_));
        spoolsystem_class::set_factory(no_spool);
        store = prefs_class::create();
        ASSERT_NE(nullptr, store);
        ASSERT_EQ(0, store->open(1, 0, 0));
        driver = driver_index(store, "Test_Photo");
        ASSERT_GE(driver, 0);
    }
    void TearDown() override
    {
        if (store) {
            store->close();
            prefs_class::destroy(store);
        }
        spoolsystem_class::set_factory(nullptr);
        delete env_;
    }

    // A new configuration of the test printer, selected: 0 or the store's failure.
    int new_photo_config()
    {
        int index = -1;
        return store->new_config(-1, driver, &index, nullptr);
    }
    // Choice index of the first choice of an item whose internal name is name, -1 for none.
    int choice_of(int item, const std::string &name)
    {
        for (int n = 0; n < store->get_item_count(item); n++)
            if (name == store->get_itemval_name(item, n, 0))
                return n;
        return -1;
    }

    env *env_ = nullptr;
    prefs_class *store = nullptr;
    int driver = -1;
};

} // namespace qf_test

#endif
