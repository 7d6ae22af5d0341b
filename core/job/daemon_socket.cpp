// The daemon socket path, built once for the filter that connects and the daemon that binds.
#include "job/daemon_socket.h"

#include <cstdio>
#include <cstring>

#include "support/result_codes.h"
#include "system/os_class.h"

namespace filter {

int daemon_socket_path(const char *user, char *path, size_t size)
{
    if (!path || size == 0)
        return QF_NOT_OPENED;
    path[0] = 0;
    if (g_os->check_name_component(user, "daemon_socket_path") != QF_OK)
        return QF_NOT_OPENED;
    char dir[QF_PATH_MAX];
    g_os->get_socket_dir(dir);
    size_t dir_len = std::strlen(dir);
    while (dir_len > 1 && dir[dir_len - 1] == '/')
        dir[--dir_len] = 0;
    char full[2 * QF_PATH_MAX];
    int n = std::snprintf(full, sizeof(full), "%s/quillforge.%s.socket", dir, user);
    if (n < 0 || (size_t)n > socket_path_max || (size_t)n >= size)
        return QF_NOT_OPENED;
    std::memcpy(path, full, (size_t)n + 1);
    return QF_OK;
}

} // namespace filter
