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

#endif
