// The per-user directories of the variable-data directory, made where they are missing with
// the mode of the shared directory above them.
#include "system/user_var_dir.h"

#include <cerrno>
#include <sys/stat.h>

#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

// Makes the directory dir within parent (a directory) where it is missing, with parent's mode.
static int make_like_parent(const char *parent, const char *dir)
{
    struct stat up;
    if (stat(parent, &up) != 0 || !S_ISDIR(up.st_mode))
        return QF_NOT_FOUND;
    const mode_t mode = up.st_mode & 07777;
    if (mkdir(dir, mode) == 0)
        return chmod(dir, mode) == 0 ? QF_OK : QF_NOT_FOUND;
    struct stat st;
    return errno == EEXIST && lstat(dir, &st) == 0 && S_ISDIR(st.st_mode) ? QF_OK : QF_NOT_FOUND;
}

int make_user_var_dir(const char *user, const char *sub)
{
    if (!user || g_os->check_name_component(user, "make_user_var_dir") != QF_OK ||
        (sub && g_os->check_name_component(sub, "make_user_var_dir") != QF_OK))
        return QF_NOT_OPENED;
    char base[QF_PATH_MAX], dir[QF_PATH_MAX];
    g_os->get_var_dir(base);
    os_class::append_path(base, "quillforge");
    support::safe_strncpy(dir, base, sizeof(dir));
    os_class::append_path(dir, user);
    int r = make_like_parent(base, dir);
    if (r != QF_OK || !sub)
        return r;
    support::safe_strncpy(base, dir, sizeof(base));
    os_class::append_path(dir, sub);
    return make_like_parent(base, dir);
}
