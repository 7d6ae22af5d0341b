// Demo of the driver core's foundation: starts the system layer from the bundled
// configuration, logs in the driver's format and shows the allocator's report.
#include <cstdio>
#include <cstring>

#include "support/support.h"
#include "system/os_class.h"

int main()
{
    g_os = new os_class(QF_LOG_COMPOSER);
    g_support = new support();
    if (g_os->init() != 0) {
        std::fputs("could not initialize os class\n", stderr);
        return 1;
    }
    g_os->set_use_language(1);
    g_os->set_log_enabled(1);
    g_os->set_error_enabled(1);

    char dir[QF_PATH_MAX];
    char logpath[QF_PATH_MAX];
    g_os->get_share_dir(dir);
    g_os->get_logfile_path(logpath);
    std::printf("system layer started\n  share directory: %s\n  language: %s\n  log file: %s\n",
                dir, g_os->get_language(), logpath);

    g_os->printlog("demo::main: started, %d cpu, accurate screens %d", g_os->get_cpu_count(),
                   g_os->get_accurate_screens());
    g_os->printerror("demo::main: this is how an error entry looks");

    void *a = g_support->memalloc(1000, "demo::main(page buffer)");
    void *b = g_support->memalloc(250, "demo::main(line buffer)");
    g_support->print_memory_usage(1);
    g_support->memfree(b);
    g_support->memfree(a);
    g_support->print_memory_usage(0);

    std::printf("\nlog file contents:\n");
    FILE *f = std::fopen(logpath, "r");
    if (f) {
        char line[512];
        while (std::fgets(line, sizeof(line), f))
            std::printf("  | %s", line);
        std::fclose(f);
    }
    delete g_support;
    delete g_os;
    return 0;
}
