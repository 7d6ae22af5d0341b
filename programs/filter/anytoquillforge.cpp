// anytoquillforge: the print system's filter entry of this driver's queues. It maps the print
// system's filter arguments and environment onto qffilter's command line and runs qffilter
// from the program directory of the system configuration in its own place.
#include <cups/cups.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/support.h"
#include "system/os_class.h"

// The value of an environment variable, or "" when it is not set.
static std::string env_text(const char *name)
{
    const char *v = std::getenv(name);
    return v ? v : "";
}

// The copies the driver makes of the document. Before this filter the print system's own
// filters (pdftopdf, pstops) have already made collated copies of a document of several
// copies, since the PPD declares no collation of the printer's own; uncollated copies are left
// to the device, that is to us. A document given as a file comes straight from the job, with
// no filter before this one, and still needs all its copies.
static int driver_copies(const char *copies, const char *options, bool from_file)
{
    int n = std::atoi(copies);
    if (n < 1)
        n = 1;
    if (n == 1 || from_file)
        return n;
    cups_option_t *list = nullptr;
    int count = cupsParseOptions(options, 0, &list);
    const char *collate = cupsGetOption("collate", count, list);
    const char *handling = cupsGetOption("multiple-document-handling", count, list);
    bool collated = (collate && (strcasecmp(collate, "true") == 0 ||
                                 strcasecmp(collate, "yes") == 0 ||
                                 strcasecmp(collate, "on") == 0)) ||
                    (handling && std::strcmp(handling, "separate-documents-collated-copies") == 0);
    cupsFreeOptions(count, list);
    return collated ? 1 : n;
}

int main(int argc, char **argv)
{
    // printer job-id user title copies options [file]
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n",
                     argc > 0 ? argv[0] : "anytoquillforge");
        return 1;
    }
    g_os = new os_class(QF_LOG_FILTER);
    g_support = new support();
    char bin[QF_PATH_MAX];
    bin[0] = 0;
    if (g_os->init() == QF_OK)
        g_os->get_bin_dir(bin);
    delete g_support;
    delete g_os;
    g_support = nullptr;
    g_os = nullptr;
    os_class::append_path(bin, "qffilter");

    std::vector<std::string> args = {
        bin,
        "--ppdfile=" + env_text("PPD"),
        "--queue=" + env_text("PRINTER"),
        std::string("--jobid=") + argv[1],
        std::string("--username=") + argv[2],
        std::string("--title=") + argv[3],
        "--copies=" + std::to_string(driver_copies(argv[4], argv[5], argc == 7)),
        std::string("--options=") + argv[5],
        "-v2",
        argc == 7 ? argv[6] : "-",
        "-",
    };
    std::vector<char *> words;
    for (std::string &a : args)
        words.push_back(&a[0]);
    words.push_back(nullptr);
    execv(words[0], words.data());
    std::fprintf(stderr, "ERROR: could not start %s: %s\n", bin, std::strerror(errno));
    return 1;
}
