// Spool directories of the printcap entries: created with their files for each configuration,
// given to the spool owner through the open descriptors, and removed with a queue.
#include "spool/printcap_class.h"

#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/support.h"
#include "system/os_class.h"

// Makes one directory and hands it to the spool owner. QF_EXISTS means the path was already there
// and keeps its owner and mode; QF_NOT_FOUND covers every other failure, including those after
// mkdir succeeded, when the new directory stays in place.
int printcap_class::create_dir(const char *path)
{
    int mode = 0755;
    const char *owner = g_os->get_spooldir_owner_mode(&mode);
    if (mkdir(path, (mode_t)mode) != 0) {
        if (errno == EEXIST)
            return QF_EXISTS;
        g_os->printerror("printcap::create_dir: mkdir returned %d", errno);
        return QF_NOT_FOUND;
    }
    const struct passwd *pw = getpwnam(owner);
    if (!pw) {
        g_os->printerror("printcap::create_dir: password entry for lp not found");
        return QF_NOT_FOUND;
    }
    // The new directory itself, never a link put in its place.
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The mode is set again because mkdir cuts it by the umask: 0775 under umask 022 would end as
    // 0755. fchown goes first, since a change of owner can clear set-id bits.
    if (fd < 0 || fchown(fd, pw->pw_uid, pw->pw_gid) != 0 || fchmod(fd, (mode_t)mode) != 0) {
        g_os->printerror("printcap::create_dir: chown returned %d", errno);
        if (fd >= 0)
            ::close(fd);
        return QF_NOT_FOUND;
    }
    ::close(fd);
    return QF_OK;
}

int printcap_class::create_file(int dir_fd, const char *name)
{
    int mode = 0640;
    const char *owner = g_os->get_spoolfile_owner_mode(&mode);
    // O_EXCL makes the test for an existing file and its creation one step; a link already bearing
    // the name also gives EEXIST and is not followed.
    const int fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          (mode_t)mode);
    if (fd < 0) {
        // An existing spool file keeps its owner and mode.
        if (errno == EEXIST)
            return QF_OK;
        g_os->printerror("printcap::create_file: fopen failed");
        return QF_NOT_FOUND;
    }
    int result = QF_OK;
    const struct passwd *pw = nullptr;
    // As with the directory, the umask may have reduced the mode given to openat. The first step
    // that fails decides the result, and the descriptor is closed on every path.
    if (fchmod(fd, (mode_t)mode) != 0) {
        g_os->printerror("printcap::create_file: chmod returned %d", errno);
        result = QF_NOT_FOUND;
    } else if (!(pw = getpwnam(owner))) {
        g_os->printerror("printcap::create_file: password entry for lp not found");
        result = QF_NOT_FOUND;
    } else if (fchown(fd, pw->pw_uid, pw->pw_gid) != 0) {
        g_os->printerror("printcap::create_file: chown returned %d", errno);
        result = QF_NOT_FOUND;
    }
    ::close(fd);
    return result;
}

// Needs load_paths and a selected configuration. The suffix is chosen as in printcap_entry, so the
// directory matches the entry's sd field: spool name "q1" gives q1, q1remote or q1raw, with remote
// winning over raw.
int printcap_class::create_spooldir(int remote, int raw)
{
    char path[260];
    if (spool_dir_of(remote ? "remote" : raw ? "raw" : "", path) != QF_OK)
        return QF_FAILED;
    // The result is not used, because QF_EXISTS is normal on a repeated run; the open below
    // decides whether the directory can be filled.
    create_dir(path);
    // The files go into that directory itself, never through a link in its place.
    const int dir_fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) {
        g_os->printerror("printcap::create_file: fopen failed");
        return QF_NOT_FOUND;
    }
    static const char *const files[] = {"acct", "lock", "log", "status"};
    int result = QF_OK;
    for (const char *file : files) {
        result = create_file(dir_fd, file);
        if (result != QF_OK)
            break;
    }
    ::close(dir_fd);
    return result;
}

// reread_queues runs this before update_printcap, so the directories are made before the entries
// naming them are written.
int printcap_class::create_spooldirs()
{
    if (!prefs->can_write_config())
        return QF_FAILED;
    load_paths();
    const int count = prefs->get_num_configs();
    if (count == 0) {
        g_os->printerror("printcap::create_spooldirs: no configurations available");
        return QF_OK;
    }
    for (int i = 0; i < count; i++) {
        const int result = prefs->select_config(i);
        if (result != QF_OK) {
            g_os->printerror("printcap::create_spooldirs: could not select config");
            return result;
        }
        // Results are ignored here, so trouble with one queue's directory does not keep the later
        // configurations from getting theirs.
        create_spooldir(0, 0);
        const char *port = prefs->get_itemval_key(QFI_PORTTYPE, prefs->get_item_value(QFI_PORTTYPE));
        const int remote = port && strcmp(port, "remote") == 0;
        // Exactly one flag is set: a remote port passes (1, 0), anything else (0, 1), the same
        // pairing insert_qf_printcap uses for its second entry.
        create_spooldir(remote, !remote);
    }
    return QF_OK;
}

namespace {

// Returning 0 keeps nftw walking even when one removal fails; another value would end the walk
// there.
int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    remove(path);
    return 0;
}

} // namespace

void printcap_class::remove_dir(const char *path)
{
    // Depth first, links removed as links and never followed.
    nftw(path, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// The name is checked before it becomes part of a path that is deleted recursively. A null or
// refused name removes nothing and still returns QF_OK.
int printcap_class::delete_printer(const char *name)
{
    if (!name || g_os->check_name_component(name, "printcap::delete_printer") != QF_OK)
        return QF_OK;
    load_paths();
    static const char *const suffixes[] = {"", "remote", "raw"};
    for (const char *suffix : suffixes) {
        // A path that does not fit is skipped, since a shortened one could name a different
        // directory.
        if (snprintf(work_path, sizeof work_path, "%s/%s%s", spool_path, name, suffix) >=
            (int)sizeof work_path)
            continue;
        remove_dir(work_path);
        // True only for the plain directory, so one log line is written per queue, whether or not
        // the directory existed.
        if (!suffix[0]) {
            char line[300];
            snprintf(line, sizeof line, "Deleted old spool dir: %s", work_path);
            g_os->printlog_text(line);
        }
    }
    return QF_OK;
}
