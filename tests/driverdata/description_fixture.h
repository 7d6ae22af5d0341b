// Test fixture of the description reader: a private environment holding a copy of the bundled
// driver data (data/share), a reader, a record, and helpers to write generated files.
#ifndef QF_TESTS_DRIVERDATA_DESCRIPTION_FIXTURE_H
#define QF_TESTS_DRIVERDATA_DESCRIPTION_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "common/test_env.h"
#include "driverdata/printer_description.h"
#include "driverdata/qffile_class.h"

namespace qf_test {

// Header and the sections every scan needs, for generated descriptions; module and
// printer id as given.
std::string minimal_description(const std::string &module = "Canon",
                                const std::string &extra = "");

class description_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Path below the share directory of the environment.
    std::string share(const std::string &rel) const { return env_->path("share/" + rel); }
    // Writes share/printers/<name>.qfp.
    void write_description(const std::string &name, const std::string &text);
    // Writes share/profiles/<list> (or removes it for an empty text when remove is set).
    void write_list(const std::string &list, const std::string &text);
    void remove_list(const std::string &list);
    // Opens a description into reader and scans it into record: the open result when that
    // failed, else the scan result.
    int open_and_scan(const char *name, int redirected = 0);

    env *env_ = nullptr;
    qffile_class *reader = nullptr;
    printer_description *record = nullptr;
};

} // namespace qf_test

#endif
