// The quiet system layer and support objects of a benchmark program, with a scratch directory
// that is removed at the end.
#ifndef QF_BENCH_BENCH_LAYER_H
#define QF_BENCH_BENCH_LAYER_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/support.h"
#include "system/os_class.h"

struct bench_layer {
    std::string dir;
    bench_layer()
    {
        g_os = new os_class();
        g_os->set_log_enabled(0);
        g_os->set_error_enabled(0);
        g_support = new support();
        char templ[] = "/tmp/qfbench_XXXXXX";
        dir = mkdtemp(templ) ? templ : "/tmp";
    }
    ~bench_layer()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", dir.c_str());
        delete g_support;
        delete g_os;
        g_support = nullptr;
        g_os = nullptr;
    }
};

// The process's system layer started quiet on a share directory (the bundled driver data,
// QF_BENCH_DATA_DIR, unless another is given), with its configuration, log, variable and
// temporary directories in a fresh directory; kept for the rest of the program. False when it
// cannot be set up.
inline bool start_data_layer(const std::string &share = std::string(QF_BENCH_DATA_DIR) + "/share")
{
    if (g_os)
        return true;
    g_support = new support;
    g_os = new os_class;
    char dir[] = "/tmp/qfbenchXXXXXX";
    if (!mkdtemp(dir))
        return false;
    std::string root = dir, cfg = root + "/system.cfg";
    FILE *f = std::fopen(cfg.c_str(), "w");
    if (!f)
        return false;
    std::fprintf(f, "QFPATH_SHARE=%s\nQFPATH_CONFIG=%s\nQFPATH_LOG=%s\nQFPATH_VAR=%s\n"
                    "QFPATH_TEMP=%s\n",
                 share.c_str(), dir, dir, dir, dir);
    std::fclose(f);
    g_os->set_home_override(dir);
    g_os->init(cfg.c_str());
    g_os->set_log_enabled(0);
    g_os->set_error_enabled(0);
    return true;
}

#endif
