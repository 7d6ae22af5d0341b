// Shared parts of the filter tests: qffilter run as the print system runs it (arguments,
// standard input, output, limits), a stand-in renderer in the program directory that records
// how it was started, and daemon peers on the job user's socket.
#ifndef QF_TESTS_FILTER_FILTER_FIXTURE_H
#define QF_TESTS_FILTER_FILTER_FIXTURE_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/cupsd_harness.h"
#include "common/test_env.h"
#include "job/frame_reader.h"
#include "job/qffilter_class.h"

namespace qf_test {

const std::string qffilter_program = std::string(QF_BUILD_DIR) + "/programs/filter/qffilter";
const std::string anytoquillforge_program =
    std::string(QF_BUILD_DIR) + "/programs/filter/anytoquillforge";

// The stand-in renderer: records its arguments and process id beside itself, then acts as
// QF_TEST_RENDERER says: print "RENDERED:" and the job file (default), do that and fail, be
// killed, write 1 MiB to standard error first, hang (after "RENDERED:"), write nothing, do
// the first and fail telling why (a log line between its two messages), or write nothing
// telling why.
inline const char *stand_in_renderer()
{
    return "#!/bin/sh\n"
           "dir=$(dirname \"$0\")\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/renderer.args\"\n"
           "echo $$ > \"$dir/renderer.pid\"\n"
           "psfile=\n"
           "for a in \"$@\"; do case \"$a\" in --psfile=*) psfile=\"${a#--psfile=}\";; esac; done\n"
           "case \"$QF_TEST_RENDERER\" in\n"
           "  fail) printf 'RENDERED:'; cat \"$psfile\"; exit 1;;\n"
           "  killed) printf 'RENDERED:'; kill -9 $$;;\n"
           "  stderr) head -c 1048576 /dev/zero | tr '\\0' e >&2; printf 'RENDERED:';"
           " cat \"$psfile\";;\n"
           "  slow) printf 'RENDERED:'; exec sleep 30;;\n"
           "  silent) exit 0;;\n"
           "  why) printf 'RENDERED:'; echo 'quillforge-nogui: renderpdf::open_document: the document has no page'"
           " >&2; echo 'render: a log line' >&2; printf 'quillforge-nogui: two\\tparts \\n' >&2;"
           " exit 1;;\n"
           "  told) echo 'quillforge-nogui: no copies: nothing is printed' >&2; exit 0;;\n"
           "  *) printf 'RENDERED:'; cat \"$psfile\";;\n"
           "esac\n";
}

// What a filter run left.
struct filter_run {
    int status = -1; // exit status, -1 when a signal ended it
    std::string out, err;
};

// How to run the filter beyond its arguments.
struct run_options {
    std::string input;                        // standard input (a file holding it)
    std::function<void(int)> feed;            // or: writes standard input into this pipe end
    std::vector<std::string> env;             // NAME=value additions
    long file_size_limit = -1;                // RLIMIT_FSIZE in bytes
    std::function<void(pid_t)> meanwhile;     // runs while the filter runs
};

// A daemon peer on a socket path, in a thread of the test (root, so the filter accepts it):
// records every frame, closes after close_after frames (0: never), answers STOM with the
// answer bytes.
class peer {
public:
    explicit peer(const std::string &path, size_t close_after = 0, std::string answer = "")
        : close_after_(close_after), answer_(std::move(answer))
    {
        unlink(path.c_str());
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un sa = unix_address(path);
        ok_ = fd_ >= 0 && bind(fd_, (sockaddr *)&sa, sizeof(sa)) == 0 && listen(fd_, 4) == 0;
        if (ok_)
            thread_ = std::thread([this] { serve(); });
    }
    ~peer()
    {
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        close(fd_);
    }
    bool ok() const { return ok_; }
    // Tags and payloads received, once the connection has ended.
    std::vector<std::string> tags()
    {
        wait_done();
        return tags_;
    }
    std::string payload(const char *tag)
    {
        wait_done();
        std::string all;
        for (size_t i = 0; i < tags_.size(); i++)
            if (tags_[i] == tag)
                all += payloads_[i];
        return all;
    }

private:
    void wait_done()
    {
        for (int i = 0; i < 500 && !done_; i++)
            usleep(10000);
    }
    void serve()
    {
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) {
            done_ = true;
            return;
        }
        filter::frame_reader reader(c, filter::daemon_chunk_size, 10000);
        while (reader.next_frame() == 1) {
            std::string p;
            const unsigned char *d;
            int n;
            while ((n = reader.next_chunk(&d)) > 0)
                p.append(reinterpret_cast<const char *>(d), (size_t)n);
            tags_.push_back(reader.tag());
            payloads_.push_back(p);
            if (close_after_ && tags_.size() >= close_after_)
                break;
            if (reader.is("STOM") && !answer_.empty())
                (void)!write(c, answer_.data(), answer_.size());
        }
        close(c);
        done_ = true;
    }
    int fd_ = -1;
    bool ok_ = false;
    size_t close_after_;
    std::string answer_;
    std::thread thread_;
    std::vector<std::string> tags_, payloads_;
    std::atomic<bool> done_{false};
};

// A frame as a peer writes it.
inline std::string frame_bytes(const char *tag, const std::string &payload)
{
    std::string h(tag, 4);
    uint32_t n = (uint32_t)payload.size();
    for (int shift = 24; shift >= 0; shift -= 8)
        h += (char)(unsigned char)(n >> shift);
    return h + payload;
}

class filter_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        env_ = new env("QFDAEMON_ANSWERTIMEOUT=1\n");
        chmod(env_->root().c_str(), 0755);
        chmod(env_->path("socket").c_str(), 01777);
        ASSERT_TRUE(write_file(env_->path("bin/quillforge-nogui"), stand_in_renderer()));
        chmod(env_->path("bin/quillforge-nogui").c_str(), 0755);
        mkdir(env_->path("var/quillforge").c_str(), 0755);
        mkdir(env_->path("var/quillforge/lp").c_str(), 0755);
        mkdir(env_->path("var/quillforge/lp/prv").c_str(), 0755);
        ppd = env_->path("ppd/photoq.ppd");
        mkdir(env_->path("ppd").c_str(), 0755);
        ASSERT_TRUE(write_file(ppd, "*PPD-Adobe: \"4.3\"\n*morvPrinterDriver Image_TIFF/Image "
                                    "TIFF: \"<</morvPrinterDriver(Image_TIFF)>>pop\"\n"));
    }
    void TearDown() override { delete env_; }

    std::string path(const std::string &rel) const { return env_->path(rel); }
    // The usual arguments of a job of user lp on queue photoq, then input and output.
    std::vector<std::string> job_args(const std::string &input = "-",
                                      const std::string &user = "lp")
    {
        return {"--ppdfile=" + ppd, "--queue=photoq", "--jobid=42", "--username=" + user,
                "--title=photo", "--copies=2", "--options=PageSize=A4", "-v2", input, "-"};
    }
    void set_preview(bool on)
    {
        std::string flag = path("var/quillforge/lp/prv/photoq");
        if (on)
            write_file(flag, "");
        else
            unlink(flag.c_str());
    }
    std::string socket_path(const std::string &user = "lp")
    {
        return path("socket/quillforge." + user + ".socket");
    }
    std::vector<std::string> renderer_args()
    {
        std::vector<std::string> lines;
        std::string all = read_file(path("bin/renderer.args"));
        size_t pos = 0;
        while (pos < all.size()) {
            size_t nl = all.find('\n', pos);
            lines.push_back(all.substr(pos, nl - pos));
            pos = nl == std::string::npos ? all.size() : nl + 1;
        }
        return lines;
    }
    // Temporary files a job may have left in the temporary directory.
    std::vector<std::string> temp_files()
    {
        std::vector<std::string> names;
        std::string out;
        run_program({"ls", "-A", path("temp")}, &out);
        size_t pos = 0;
        while (pos < out.size()) {
            size_t nl = out.find('\n', pos);
            names.push_back(out.substr(pos, nl - pos));
            pos = nl == std::string::npos ? out.size() : nl + 1;
        }
        return names;
    }

    // Runs a program (qffilter unless given) with the arguments and options.
    filter_run run(const std::vector<std::string> &args, const run_options &o = {},
                   const std::string &program = qffilter_program)
    {
        filter_run r;
        std::string out = path("run.out"), err = path("run.err"), in = path("run.in");
        if (!o.feed)
            write_file(in, o.input);
        int feed_pipe[2] = {-1, -1};
        if (o.feed && pipe(feed_pipe) != 0)
            return r;
        std::vector<std::string> words = args;
        words.insert(words.begin(), program);
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        std::string config = path("system.cfg");
        pid_t pid = fork();
        if (pid == 0) {
            int o_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int i_fd = o.feed ? feed_pipe[0] : open(in.c_str(), O_RDONLY);
            if (o_fd < 0 || e_fd < 0 || i_fd < 0)
                _exit(127);
            dup2(i_fd, 0);
            dup2(o_fd, 1);
            dup2(e_fd, 2);
            if (o.feed)
                close(feed_pipe[1]);
            setenv(QF_SYSTEM_CONFIG_ENV, config.c_str(), 1);
            for (const std::string &e : o.env)
                putenv(const_cast<char *>(e.c_str()));
            if (o.file_size_limit >= 0) {
                struct rlimit rl = {(rlim_t)o.file_size_limit, (rlim_t)o.file_size_limit};
                setrlimit(RLIMIT_FSIZE, &rl);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (o.feed) {
            close(feed_pipe[0]);
            o.feed(feed_pipe[1]);
            close(feed_pipe[1]);
        }
        if (pid > 0 && o.meanwhile)
            o.meanwhile(pid);
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            r.status = WEXITSTATUS(status);
        r.out = read_file(out);
        r.err = read_file(err);
        return r;
    }

    env *env_ = nullptr;
    std::string ppd;
};

// The marker of a raw container.
inline std::string raw_marker()
{
    return ":TINTWELL-RAW-CONTAINER:";
}

} // namespace qf_test

#endif
