// qf-make-ppds: writes the PPD file of every printer the driver data lists (the share
// directory's printer list and each oem directory's list) with the driver's own PPD writer.
// Usage: qf-make-ppds <directory>; exit code 0 when every PPD was written.
#include <cstdio>
#include <string>
#include <vector>

#include "ppd/ppdfile_class.h"
#include "settings/ini_class.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Name of the first section of a printer list, which names no printer.
const char list_header[] = "Quillforge_Printer_List";

// Adds the printers of one printer list to names.
void read_list(const char *path, std::vector<std::string> *names)
{
    ini_class list;
    list.set_name("qf-make-ppds");
    if (list.open(path) != 0)
        return;
    for (const char *s = list.first_section(); s; s = list.next_section())
        if (std::string(s) != list_header)
            names->push_back(s);
    list.close();
}

struct oem_lists {
    std::string oem_dir;
    std::vector<std::string> *names;
};

int add_oem_list(void *data, const char *sub)
{
    oem_lists *lists = static_cast<oem_lists *>(data);
    std::string path = lists->oem_dir + "/" + sub + "/printers.lst";
    read_list(path.c_str(), lists->names);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qf-make-ppds <directory>\n");
        return 2;
    }
    g_os = new os_class(QF_LOG_COMPOSER);
    g_support = new support();
    if (g_os->init() != 0) {
        std::fputs("could not initialize os class\n", stderr);
        return 1;
    }
    g_os->set_log_enabled(1);
    g_os->set_error_enabled(1);

    std::vector<std::string> names;
    char dir[QF_PATH_MAX];
    g_os->get_share_dir(dir);
    std::string list = std::string(dir) + "/printers/printers.lst";
    read_list(list.c_str(), &names);
    g_os->get_oem_dir(dir);
    oem_lists lists = {dir, &names};
    g_os->scan_subdirs(dir, add_oem_list, &lists);

    int failed = names.empty() ? 1 : 0;
    if (names.empty())
        std::fprintf(stderr, "qf-make-ppds: no printers in %s\n", list.c_str());
    for (const std::string &name : names) {
        std::string path = std::string(argv[1]) + "/" + name + ".ppd";
        ppdfile_class *writer = new ppdfile_class();
        int r = writer->write_driver_ppd(name.c_str(), path.c_str(), 0);
        delete writer;
        if (r != 0) {
            std::fprintf(stderr, "qf-make-ppds: could not write %s (%d)\n", path.c_str(), r);
            failed = 1;
        }
    }
    delete g_support;
    g_support = nullptr;
    delete g_os;
    g_os = nullptr;
    return failed;
}
