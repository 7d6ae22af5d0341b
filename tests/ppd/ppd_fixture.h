// Test fixture of the PPD option reader: a private environment with the bundled driver data,
// the test printer "Test_Photo" and a store without print server, with one configuration of it.
#ifndef QF_TESTS_PPD_PPD_FIXTURE_H
#define QF_TESTS_PPD_PPD_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "prefs/prefs_class.h"
#include "spool/spoolsystem_class.h"

namespace qf_test {

// Copies the bundled driver data into the environment's share directory and adds the test
// printer "Test_Photo" to its printer list: an empty text, or what failed.
inline std::string add_photo_printer(env *e)
{
    namespace fs = std::filesystem;
    std::string failed = copy_bundled_share(e);
    if (!failed.empty())
        return failed;
    std::error_code ec;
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

// Creates the private tree and a store (with the do-nothing spool system) that knows the test
// printer; new_photo_config selects a fresh configuration of it.
class ppd_store_test : public store_test {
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
        driver = driver_index("Test_Photo");
        ASSERT_GE(driver, 0);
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

    int driver = -1;
};

} // namespace qf_test

#endif
