// Stand-in of the chart tool qfprint for the tests: records its exact arguments, then renders the
// named chart through the chart engine for the printer given by "-d" into its output argument,
// or ends as QF_TEST_QFPRINT says ("exit:<n>", "kill").
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "calibration/cmmtarget.h"
#include "pipeline/pdrive_class.h"
#include "pipeline/table_class.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Each argument followed by a NUL byte, into QF_TEST_QFPRINT_ARGS when it is set.
void record_arguments(int argc, char **argv)
{
    const char *path = std::getenv("QF_TEST_QFPRINT_ARGS");
    if (!path)
        return;
    FILE *f = std::fopen(path, "wb");
    if (!f)
        return;
    for (int i = 0; i < argc; i++)
        std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, f);
    std::fclose(f);
}

// The value after a prefix among the arguments, or "".
std::string option(int argc, char **argv, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], prefix, n) == 0)
            return argv[i] + n;
    return "";
}

// Renders the chart into the output stream on a page of width x height (1/1000 inch).
int render(const std::string &driver_name, const std::string &chart, FILE *out, int width, int height)
{
    pdrive_class *p = new pdrive_class();
    p->init();
    support::safe_strncpy(p->docinfo_rec.driver, driver_name.c_str(), sizeof(p->docinfo_rec.driver));
    p->docinfo_rec.copies = 1;
    p->docinfo_rec.pages = 1;
    int r = p->begin_access(out);
    if (r == 0)
        r = p->begin_document();
    if (r == 0) {
        pageinfo &pg = p->pageinfo_rec;
        pg.page = 1;
        pg.color_mode = 2;
        pg.keep_size = 1;
        pg.width = width;
        pg.height = height;
        pg.margin_left = pg.margin_right = pg.margin_top = pg.margin_bottom = 0;
        pg.min_margin_left = pg.min_margin_right = pg.min_margin_top = pg.min_margin_bottom = 0;
        color_adjustments a = table_class::unmatched_adjustments();
        p->set_color_adjustments(&a);
        chart_info info;
        std::memset(&info, 0, sizeof(info));
        cmmtarget *engine = new cmmtarget(p, nullptr);
        r = engine->print_page(chart.c_str(), &info);
        delete engine;
        int e = p->end_document();
        if (r == 0)
            r = e;
    }
    int a = p->end_access();
    if (r == 0)
        r = a;
    delete p;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    record_arguments(argc, argv);
    const char *how = std::getenv("QF_TEST_QFPRINT");
    std::string mode = how ? how : "";
    if (mode.compare(0, 5, "exit:") == 0)
        return std::atoi(mode.c_str() + 5);
    if (mode == "kill")
        kill(getpid(), SIGKILL);

    std::fprintf(stderr, "qfprint stand-in: %s\n", option(argc, argv, "--testpage=").c_str());
    // The log pipe of the measurement gets a line and its end.
    std::string log_pipe = option(argc, argv, "--ll");
    if (!log_pipe.empty()) {
        FILE *l = std::fopen(log_pipe.c_str(), "w");
        if (l) {
            std::fputs("qfprint stand-in: rendering\n", l);
            std::fclose(l);
        }
    }
    if (argc < 2)
        return 2;
    g_os = new os_class(QF_LOG_COMPOSER);
    g_support = new support();
    int r = g_os->init();
    // The output is the last argument that is no option; "-" is standard output.
    const char *output = argv[argc - 1];
    for (int i = 1; i < argc; i++)
        if (argv[i][0] != '-' || std::strcmp(argv[i], "-") == 0)
            output = argv[i];
    const bool to_stdout = std::strcmp(output, "-") == 0;
    FILE *out = r != 0 ? nullptr : to_stdout ? fdopen(dup(1), "wb") : std::fopen(output, "wb");
    int width = 3000, height = 3000;
    if (const char *size = std::getenv("QF_TEST_QFPRINT_PAGE"))
        std::sscanf(size, "%d,%d", &width, &height);
    if (out) {
        r = render(option(argc, argv, "-d"), option(argc, argv, "--testpage="), out, width, height);
        if (std::fclose(out) != 0 && r == 0)
            r = 1;
    } else {
        r = 1;
    }
    if (r != 0) {
        char cause[512];
        g_os->get_first_error(cause, sizeof(cause));
        std::fprintf(stderr, "qfprint stand-in: failed (%d): %s\n", r, cause);
    }
    delete g_support;
    delete g_os;
    g_support = nullptr;
    g_os = nullptr;
    return r == 0 ? 0 : 3;
}
