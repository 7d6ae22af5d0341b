// Paths of a job's side files: its information stream under the user's "mmf" directory, the
// clean-up of earlier streams there, and the printer's status file.
#include "job/qffilter_class.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/support.h"
#include "system/user_var_dir.h"

// Information streams older than this many whole days are deleted.
static const int64_t metafile_days = 30;
// Bytes of a stream searched for its queue record.
static const int metafile_head = 1024;

// The user's information stream directory into buf: 0, or -5 for a refused user name.
static int mmf_dir(const char *user, char *buf)
{
    buf[0] = '\0';
    if (g_os->check_name_component(user ? user : "", "qffilter::info_paths") != 0)
        return QF_NOT_OPENED;
    g_os->get_var_dir(buf);
    os_class::append_path(buf, "quillforge");
    os_class::append_path(buf, user);
    os_class::append_path(buf, "mmf");
    return QF_OK;
}

int qffilter_class::build_info_path(const char *user, int32_t info_job, char *buf)
{
    if (mmf_dir(user, buf) != 0)
        return QF_NOT_OPENED;
    // A user's first job makes the user's stream directory.
    make_user_var_dir(user, "mmf");
    char name[32];
    std::snprintf(name, sizeof(name), "%d.mmf", info_job);
    os_class::append_path(buf, name);
    return QF_OK;
}

// The number k of a name that reads exactly as "<k>.mmf"; false for any other name.
static bool metafile_number(const char *name, int64_t *k)
{
    const char *p = name;
    if (*p == '-')
        p++;
    const char *digits = p;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        if (v > INT32_MAX)
            return false;
    }
    if (p == digits || std::strcmp(p, ".mmf") != 0)
        return false;
    *k = name[0] == '-' ? -v : v;
    return true;
}

// True when the stream must go: its head holds a queue record naming this printer,
// or no queue record at all (logged); n bytes were read.
static bool stream_of_printer(const unsigned char *head, int n, const char *printer,
                              const char *path)
{
    for (int pos = 0; pos + 8 <= n && pos <= metafile_head - 9; pos++) {
        if (std::memcmp(head + pos, "METAQUEU", 8) != 0)
            continue;
        // Behind the tag comes the record's 4-byte length, then the queue text.
        size_t len = std::strlen(printer);
        int text = pos + 12;
        return text + (int)len < n && std::memcmp(head + text, printer, len) == 0 &&
               head[text + len] == '\0';
    }
    g_os->printerror("METAQUEU not found");
    g_os->printlog_text(path);
    return true;
}

int qffilter_class::cleanup_metafiles(const char *user, const char *printer, int32_t info_job)
{
    char dir[QF_PATH_MAX];
    if (mmf_dir(user, dir) != 0)
        return QF_NOT_FOUND;
    DIR *d = opendir(dir);
    if (!d)
        return QF_NOT_FOUND;
    time_t now = std::time(nullptr);
    while (struct dirent *e = readdir(d)) {
        int64_t k = 0;
        if (!metafile_number(e->d_name, &k))
            continue;
        char path[QF_PATH_MAX];
        support::safe_strncpy(path, dir, sizeof(path));
        os_class::append_path(path, e->d_name);
        // Never through a link, and never blocking on something that is no plain file.
        int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            continue;
        }
        if ((int64_t)(now - st.st_mtime) / 86400 > metafile_days) {
            close(fd);
            unlink(path);
            continue;
        }
        if (k < info_job) {
            unsigned char head[metafile_head];
            ssize_t n;
            do {
                n = read(fd, head, sizeof(head));
            } while (n < 0 && errno == EINTR);
            if (n < 0)
                n = 0;
            if (stream_of_printer(head, (int)n, printer ? printer : "", path))
                unlink(path);
        }
        close(fd);
    }
    closedir(d);
    return QF_OK;
}

char *qffilter_class::get_status_file_path()
{
    if (g_os->check_name_component(settings_.printer_name, "qffilter_class::get_status_file_path") !=
        0)
        return nullptr;
    char buf[QF_PATH_MAX];
    g_os->get_var_dir(buf);
    std::string path = std::string(buf) + "/tintwell/" + settings_.printer_name + ".sta";
    g_os->printlog_nolf("qffilter_class::get_status_file_path:");
    g_os->printlog_text(path.c_str());
    char *copy = static_cast<char *>(
        g_support->memalloc((uint32_t)path.size() + 1, "qffilter_c::get_status_file_path"));
    if (copy)
        std::memcpy(copy, path.c_str(), path.size() + 1);
    return copy;
}
