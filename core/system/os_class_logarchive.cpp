// The log archive of the system layer: the suite's script "create-logfile" packs the logs into
// a dated archive in the home directory; it is started with separate arguments, no shell.
#include "system/os_class.h"

#include <cstdio>
#include <cstring>

#include "support/support.h"

int os_class::create_log_archive(char *buf)
{
    buf[0] = 0;
    int day, month, year, hour, minute, second;
    get_local_time(&day, &month, &year, &hour, &minute, &second);
    char name[64];
    std::snprintf(name, sizeof(name), "quillforge-log-%04d%02d%02d.tar", year, month, day);
    char archive[QF_PATH_MAX];
    char script[QF_PATH_MAX];
    int a = std::snprintf(archive, sizeof(archive), "%s/%s", home_dir_, name);
    int s = std::snprintf(script, sizeof(script), "%s/create-logfile", filters_dir_);
    if (a <= 0 || a + 3 >= QF_PATH_MAX || s <= 0 || s >= QF_PATH_MAX) {
        printlog("os::create_log_archive: path too long");
        return QF_FAILED;
    }
    printlog_nolf("os::create_log_archive: ");
    writelogfile(script);
    writelogfile(" ");
    printlog_text(archive);
    const char *argv[] = {script, archive, nullptr};
    int code = run_command(argv);
    support::safe_strncpy(buf, archive, QF_PATH_MAX);
    support::safe_strncat(buf, ".gz", QF_PATH_MAX); // fits: checked above
    return code;
}
