// Helpers of the PPD writer tests: running cupstestppd on a written file, opening it with
// libcups, reading its lines, and small description fixtures written by the tests.
#ifndef QF_TESTS_PPD_PPD_TEST_UTIL_H
#define QF_TESTS_PPD_PPD_TEST_UTIL_H

#include <sstream>
#include <string>
#include <vector>

#include "common/cupsd_harness.h"
#include "common/store_fixture.h"
#include "common/test_env.h"
#include "ppd/ppdfile_class.h"
#include "prefs/prefs_class.h"
#include "spool/spoolsystem_class.h"

namespace qf_test {

// cupstestppd on a file (filters are not looked for): its exit status, the report in *out.
inline int cupstestppd(const std::string &path, std::string *out,
                       const std::vector<std::string> &extra = {})
{
    std::vector<std::string> argv = {"cupstestppd", "-I", "filters", "-v"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(path);
    return run_program(argv, out);
}

// The lines of a text that begin with prefix.
inline std::vector<std::string> lines_with(const std::string &text, const std::string &prefix)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

// The first line of a text that begins with prefix ("" when none does).
inline std::string line_with(const std::string &text, const std::string &prefix)
{
    std::vector<std::string> found = lines_with(text, prefix);
    return found.empty() ? "" : found[0];
}

// Fixture descriptions: the sections every one has, and common parts a test adds.
// The sections every fixture description has; a test adds its own after them.
inline const char *const base_description = R"([quillforge_printer_description]
Model=Fixture

[Driver]
Module=HP
Id=FIX
Number=90
Param=0,0,0,0

[Default]
Cartridge=0
Paper=0
Quality=0
Pagesize=1
Feed=0
Tray=0
Duplex=0
Colormode=1
Dithering=0

[Cartridge0]
Name=Black
Matchtable=none
Color=0
Param=0,0,0,0

[Feed0]
Name=Tray
Param=0,0,0,0

[Tray0]
Name=Bin
Param=0,0,0,0
)";

inline const char *const one_paper = R"(
[Paper0]
Name=Plain
Match=plain
Param=0
)";

inline const char *const two_sizes = R"(
[Size0]
Name=Custom
MinSize=1000,1000
Size=8500,14000
Margins=100,100,100,100
Param=0,0,0,0

[Size1]
Name=A4
Size=8268,11693
Margins=140,140,1,0
Param=0,0,0,0
)";

inline const char *const one_mode = R"(
[Mode0_X_0]
Quality=0
Name=Normal
Description=Normal
ApplicationDPI=300,300
PrinterDPI=300,300
Curves=k
)";

// A test with the bundled driver data, a PPD writer and, once open_store is called, a store
// with the do-nothing spool system.
class ppd_store_writer : public store_test {
protected:
    static spoolsystem_class *no_spool(int) { return new spoolsystem_class(); }

    void SetUp() override
    {
        env_ = new env();
        ASSERT_EQ("", copy_bundled_share(env_));
        writer = new ppdfile_class();
        ASSERT_NE(nullptr, writer);
    }
    void TearDown() override
    {
        delete writer;
        store_test::TearDown();
    }
    void open_store()
    {
        spoolsystem_class::set_factory(no_spool);
        store = prefs_class::create();
        ASSERT_NE(nullptr, store);
        ASSERT_EQ(0, store->open(1, 0, 0));
    }
    // A new configuration of a printer of the list, selected.
    void new_config(const char *driver)
    {
        int index = -1;
        int printer = driver_index(driver);
        ASSERT_GE(printer, 0) << driver;
        ASSERT_EQ(0, store->new_config(-1, printer, &index, nullptr));
    }
    // Installs a description and adds it to the printer list.
    void add_printer(const std::string &name, const std::string &text)
    {
        ASSERT_TRUE(write_file(env_->path("share/printers/" + name + ".qfp"), text));
        std::string list = read_file(env_->path("share/printers/printers.lst"));
        ASSERT_TRUE(write_file(env_->path("share/printers/printers.lst"),
                               list + "\n[" + name + "]\nNumber=97\n"));
    }

    ppdfile_class *writer = nullptr;
};

} // namespace qf_test

#endif
