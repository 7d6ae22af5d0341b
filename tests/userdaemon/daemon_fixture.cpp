// Shared pieces of the user daemon's tests: frames, the stand-in's records and search path.
#include "daemon_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/cupsd_harness.h"

namespace qf_test {

// Lets processes of other users reach the socket directory and create sockets in it; the sticky
// bit keeps them from removing each other's.
void open_socket_dir(const env &e)
{
    chmod(e.root().c_str(), 0755);
    chmod(e.path("socket").c_str(), 01777);
}

// Returns a listening descriptor the caller must close, or -1, also when the path already exists.
// A mode of 0 keeps the permissions bind gave under the umask.
int listen_at(const std::string &path, mode_t mode)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = unix_address(path);
    if (fd < 0 || bind(fd, (sockaddr *)&a, sizeof(a)) != 0 || listen(fd, 5) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    if (mode != 0)
        chmod(path.c_str(), mode);
    return fd;
}

int connect_to(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = unix_address(path);
    if (fd >= 0 && connect(fd, (sockaddr *)&a, sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool send_all(int fd, const std::string &bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the test.
        ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += (size_t)n;
    }
    return true;
}

// The tag needs at least four characters; the length follows with its high byte first, so 4096
// becomes 00 10 00 after a leading 00.
std::string frame_header(const char *tag, uint32_t length)
{
    std::string h(tag, 4);
    h += (char)(length >> 24);
    h += (char)(length >> 16);
    h += (char)(length >> 8);
    h += (char)length;
    return h;
}

std::string frame(const char *tag, const std::string &payload)
{
    return frame_header(tag, (uint32_t)payload.size()) + payload;
}

// The closing zero byte is part of the payload and counts in the frame's length: "ab" gives a
// length of 3.
std::string text(const std::string &s)
{
    return s + std::string(1, '\0');
}

std::vector<std::string> handoff_frames(const handoff_job &job)
{
    std::vector<std::string> f = {frame("BJOB", ""), frame("PNAM", text(job.printer)),
                                  frame("QUEU", text(job.queue))};
    if (job.with_output_queue)
        f.push_back(frame("ONAM", text(job.queue)));
    f.push_back(frame("JNAM", text(job.title)));
    f.push_back(frame("UNAM", text(job.user)));
    f.push_back(frame("COPY", text(job.copies)));
    f.push_back(frame("JOPT", text(job.options)));
    f.push_back(frame("JOID", text(job.jobid)));
    f.push_back(frame("PPDF", job.ppd));
    // 10000 bytes become frames of 4096, 4096 and 1808; empty data gives no DATA frame.
    for (size_t at = 0; at < job.data.size(); at += 4096)
        f.push_back(frame("DATA", job.data.substr(at, 4096)));
    f.push_back(frame("EJOB", std::string(1, '\0')));
    return f;
}

std::string joined(const std::vector<std::string> &frames)
{
    std::string all;
    for (const std::string &f : frames)
        all += f;
    return all;
}

// A start is added only at its "end" line, so a record still being written is left out.
std::vector<standin_start> read_standin_record(const std::string &path)
{
    std::vector<standin_start> starts;
    std::istringstream in(read_file(path));
    std::string line;
    standin_start cur;
    while (std::getline(in, line)) {
        if (line.compare(0, 6, "start ") == 0)
            cur = standin_start{std::stoll(line.substr(6)), {}, "", ""};
        else if (line.compare(0, 4, "arg ") == 0)
            cur.args.push_back(line.substr(4));
        else if (line.compare(0, 4, "fds ") == 0)
            cur.fds = line.substr(4);
        else if (line.compare(0, 10, "outsocket ") == 0)
            cur.outsocket = line.substr(10);
        else if (line == "end")
            starts.push_back(cur);
    }
    return starts;
}

std::string standin_program()
{
    return std::string(QF_BUILD_DIR) + "/tests/qf-renderer-standin";
}

void link_standin(const std::string &dir, const std::string &name)
{
    std::string link = dir + "/" + name;
    unlink(link.c_str());
    if (symlink(standin_program().c_str(), link.c_str()) != 0)
        ADD_FAILURE() << "cannot link " << link;
}

// setpriv replaces itself with the daemon, so the returned pid is the daemon's own; the caller has
// to reap it. An exit status of 127 means setpriv could not be started.
pid_t start_daemon_as_nobody(const std::string &err_path)
{
    std::string program = std::string(QF_BUILD_DIR) + "/programs/userdaemon/quillforge-userdaemon";
    pid_t pid = fork();
    if (pid == 0) {
        // Opened before setpriv changes the user, so the daemon can write to it without rights of
        // its own on the path.
        int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(fd, 2);
        execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
               program.c_str(), (char *)nullptr);
        _exit(127);
    }
    return pid;
}

// Tries 3000 times, 10 ms apart, so about 30 seconds plus the time pred takes, then once more
// after the last sleep.
bool eventually(const std::function<bool()> &pred)
{
    for (int i = 0; i < 3000; i++) {
        if (pred())
            return true;
        usleep(10000);
    }
    return pred();
}

// Death by a signal gives 128 plus its number, so SIGKILL gives 137. A child that outlasts the
// wait gives -1 and is left running.
int wait_exit(pid_t pid)
{
    int status = 0;
    if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Names come in directory order, unsorted; a directory that cannot be opened gives an empty list.
std::vector<std::string> entries_with_prefix(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return names;
    while (struct dirent *e = readdir(d))
        if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0)
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

} // namespace qf_test
