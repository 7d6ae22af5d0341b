// A stand-in for a running quillforge-userdaemon, copied under that name into a test's
// directory: it writes "ready" into the file named by its argument once its SIGHUP handler is
// in place, and "hup" for every SIGHUP; it ends when killed, or after 60 s.
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int record_fd = -1;

void on_hangup(int)
{
    ssize_t n = write(record_fd, "hup\n", 4);
    (void)n;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    record_fd = open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (record_fd < 0)
        return 2;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = on_hangup;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGHUP, &sa, nullptr);
    if (write(record_fd, "ready\n", 6) != 6)
        return 2;
    for (int i = 0; i < 600; i++)
        usleep(100000);
    return 0;
}
