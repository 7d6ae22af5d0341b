// The progress pipe: no name in a shared directory is ever opened or created by the tools, so a
// planted link or file cannot catch their output, and the window itself holds a write end, so
// a command that opens the pipe late or never still reaches its end of data only on return.
#include "dialogs/progress_pipe.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/support.h"
#include "system/os_pipe.h"

namespace {

// A private directory under XDG_RUNTIME_DIR when that is an absolute directory of this user's.
bool make_runtime_dir(char *dir)
{
    const char *base = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (!base || base[0] != '/' || lstat(base, &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != getuid())
        return false;
    support::safe_strncpy(dir, base, QF_PATH_MAX);
    os_class::append_path(dir, "quillforge-XXXXXX");
    if (std::strlen(dir) >= QF_PATH_MAX - 1)
        return false;
    return mkdtemp(dir) != nullptr;
}

} // namespace

progress_pipe::progress_pipe() : reader_(nullptr), writer_(-1)
{
    dir_[0] = 0;
    path_[0] = 0;
}

int progress_pipe::create(char *path)
{
    close();
    if (!make_runtime_dir(dir_) && g_os->create_temp_dir(dir_) != QF_OK) {
        dir_[0] = 0;
        g_os->printerror("mycreatepipe: no private directory for the progress pipe");
        return QF_ABORTED;
    }
    // The FIFO keeps the shape of every temporary name.
    char name[QF_PATH_MAX];
    g_os->make_temp_name(name);
    const char *slash = std::strrchr(name, '/');
    support::safe_strncpy(path_, dir_, sizeof(path_));
    os_class::append_path(path_, slash ? slash + 1 : name);
    g_os->printlog_nolf("mycreatepipe: temppipename=");
    g_os->printlog_text(path_);
    if (mkfifo(path_, 0600) != 0 || !(reader_ = g_os->new_pipe(path_, 'r', 0))) {
        g_os->printerror("mycreatepipe: mkfifo failed");
        unlink(path_);
        rmdir(dir_);
        dir_[0] = 0;
        path_[0] = 0;
        return QF_ABORTED;
    }
    support::safe_strncpy(path, path_, QF_PATH_MAX);
    return QF_OK;
}

int progress_pipe::open()
{
    if (!reader_)
        return QF_NOT_OPENED;
    if (reader_->descriptor < 0 && g_os->create_temp_pipe(reader_) != QF_OK)
        return QF_NOT_OPENED;
    if (writer_ < 0)
        writer_ = ::open(path_, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    return writer_ >= 0 ? QF_OK : QF_NOT_OPENED;
}

int progress_pipe::read(char *buf, int size)
{
    return reader_ ? g_os->pipe_read(reader_, buf, size) : -1;
}

void progress_pipe::close_writer()
{
    if (writer_ >= 0)
        ::close(writer_);
    writer_ = -1;
}

void progress_pipe::close()
{
    if (!reader_ && !dir_[0])
        return;
    // The name goes first: a tool that has not opened the pipe yet finds nothing there.
    if (path_[0])
        unlink(path_);
    if (dir_[0])
        rmdir(dir_);
    close_writer();
    if (reader_)
        g_os->pipe_close(reader_);
    reader_ = nullptr;
    dir_[0] = 0;
    path_[0] = 0;
}
