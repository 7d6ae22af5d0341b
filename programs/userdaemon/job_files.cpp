// The private files of a job handed to the daemon. The name keeps the connection number right
// after the user name, so the start-up clean-up recognises the files of an earlier run, and a
// random part after it, so that nobody can plant a file or a link under the name beforehand.
#include "job_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "system/os_class.h"

int create_job_file(int number, const char *suffix, char *path)
{
    char dir[QF_PATH_MAX];
    g_os->get_temp_dir(dir);
    int n = std::snprintf(path, QF_PATH_MAX, "%s/qf_%s_%d_XXXXXX%s", dir, g_os->get_user_name(),
                          number, suffix);
    if (n < 0 || n >= QF_PATH_MAX)
        return -1;
    // mkostemps creates with O_CREAT | O_EXCL and mode 0600, so an existing file or link under
    // the name is never opened.
    return mkostemps(path, (int)std::strlen(suffix), O_CLOEXEC);
}
