// A stand-in for the renderers the user daemon starts (quillforge-composer, quillforge-nogui),
// linked under their names into a test's search path: it records how it was started and ends
// as the test tells it through the environment.
//
// QF_STANDIN_RECORD: file to which each start appends a block
//     start <CLOCK_MONOTONIC nanoseconds at entry>
//     arg <each argument, argv[0] first>
//     fds <descriptors open above 2, comma-separated>
//     outsocket <n> open <0|1> socket <0|1> ino <inode> braw <ok|failed|none>
//     end
// QF_STANDIN_COPY_DIR: where the --psfile= and --ppdfile= files are copied (<name>.ps/.ppd,
//     name the program's own) together with "<name>.modes" (their octal modes).
// QF_STANDIN_SLEEP_MS: a pause after the record, then "<record>.done" is made.
// QF_STANDIN_COMPOSER_EXIT / QF_STANDIN_NOGUI_EXIT: the exit code (default 0), or "kill" to
//     end by SIGKILL.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string value_of(int argc, char **argv, const char *prefix)
{
    size_t n = std::strlen(prefix);
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], prefix, n) == 0)
            return argv[i] + n;
    return "";
}

bool copy_file(const std::string &from, const std::string &to)
{
    FILE *in = std::fopen(from.c_str(), "rb");
    if (!in)
        return false;
    FILE *out = std::fopen(to.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), in)) > 0)
        std::fwrite(buf, 1, n, out);
    std::fclose(in);
    return std::fclose(out) == 0;
}

std::string open_descriptors()
{
    std::string list;
    DIR *d = opendir("/proc/self/fd");
    if (!d)
        return "?";
    int own = dirfd(d);
    while (struct dirent *e = readdir(d)) {
        int fd = std::atoi(e->d_name);
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || fd <= 2 || fd == own)
            continue;
        list += (list.empty() ? "" : ",") + std::string(e->d_name);
    }
    closedir(d);
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    struct timespec started;
    clock_gettime(CLOCK_MONOTONIC, &started);

    std::string name = argv[0];
    size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    bool composer = name.find("composer") != std::string::npos;

    std::string block = "start " +
                        std::to_string((long long)started.tv_sec * 1000000000LL + started.tv_nsec) +
                        "\n";
    for (int i = 0; i < argc; i++)
        block += std::string("arg ") + argv[i] + "\n";
    block += "fds " + open_descriptors() + "\n";

    std::string sock = value_of(argc, argv, "--outsocket=");
    if (!sock.empty()) {
        int fd = std::atoi(sock.c_str());
        struct stat st;
        bool open = fstat(fd, &st) == 0;
        std::string braw = "none";
        if (open && S_ISSOCK(st.st_mode)) {
            static const unsigned char frame[9] = {'B', 'R', 'A', 'W', 0, 0, 0, 1, 0};
            braw = send(fd, frame, sizeof(frame), MSG_NOSIGNAL | MSG_DONTWAIT) == 9 ? "ok"
                                                                                    : "failed";
        }
        block += "outsocket " + sock + " open " + (open ? "1" : "0") + " socket " +
                 (open && S_ISSOCK(st.st_mode) ? "1" : "0") + " ino " +
                 std::to_string(open ? (unsigned long long)st.st_ino : 0ULL) + " braw " + braw +
                 "\n";
    }
    block += "end\n";

    if (const char *dir = std::getenv("QF_STANDIN_COPY_DIR")) {
        std::string modes;
        for (const char *opt : {"--psfile=", "--ppdfile="}) {
            std::string path = value_of(argc, argv, opt);
            struct stat st;
            if (path.empty() || stat(path.c_str(), &st) != 0)
                continue;
            std::string ext = std::strcmp(opt, "--psfile=") == 0 ? ".ps" : ".ppd";
            copy_file(path, std::string(dir) + "/" + name + ext);
            char mode[16];
            std::snprintf(mode, sizeof(mode), "%o\n", (unsigned)(st.st_mode & 07777));
            modes += mode;
        }
        FILE *f = std::fopen((std::string(dir) + "/" + name + ".modes").c_str(), "w");
        if (f) {
            std::fputs(modes.c_str(), f);
            std::fclose(f);
        }
    }

    if (const char *record = std::getenv("QF_STANDIN_RECORD")) {
        int fd = open(record, O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ssize_t w = write(fd, block.data(), block.size());
            (void)w;
            close(fd);
        }
    }

    // A renderer that takes its time: it says so in "<record>.done" when it has finished.
    if (const char *ms = std::getenv("QF_STANDIN_SLEEP_MS")) {
        usleep((useconds_t)std::atoi(ms) * 1000);
        if (const char *record = std::getenv("QF_STANDIN_RECORD")) {
            FILE *f = std::fopen((std::string(record) + ".done").c_str(), "w");
            if (f)
                std::fclose(f);
        }
    }

    const char *how = std::getenv(composer ? "QF_STANDIN_COMPOSER_EXIT" : "QF_STANDIN_NOGUI_EXIT");
    if (how && std::strcmp(how, "kill") == 0)
        raise(SIGKILL);
    return how ? std::atoi(how) : 0;
}
