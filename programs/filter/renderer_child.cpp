// The renderer child of the filter and its reader thread, which waits on the child's standard
// output and standard error together so that neither pipe can fill and stop the child; the
// child's page lines go on to the print system, its messages into the cause of a failed job.
#include "renderer_child.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "filter_abort.h"
#include "filter_output.h"
#include "job/filter_class.h"
#include "system/cmdproc.h"
#include "system/os_class.h"
#include "system/write_all.h"

namespace cupsfilter {

namespace {

// What the reader thread reports back: whether the output refused data.
std::atomic<int> output_failed{0};
// The renderer's own messages to people (its lines that begin with its name): why a job
// failed or printed nothing. Written by the reader thread, read once it has been joined.
const char renderer_prefix[] = "quillforge-nogui: ";
const size_t renderer_messages_max = 800;
std::string renderer_messages;

// Keeps one message of the renderer (a line without its name), on one line, within the bound.
void keep_renderer_message(const std::string &line)
{
    std::string text = line.substr(sizeof(renderer_prefix) - 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    for (char &c : text)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = ' ';
    if (text.empty() || renderer_messages.size() >= renderer_messages_max)
        return;
    if (!renderer_messages.empty())
        renderer_messages += "; ";
    renderer_messages += text.substr(0, renderer_messages_max - renderer_messages.size());
}

// The renderer's page lines ("PAGE: " and the page's number and copies) go on to the print
// system, which counts the job's pages by them; its other lines go to the log, and its own
// messages are kept for the job's cause as well. Whole lines of the text are taken off its
// front, with the rest too at the end of the stream.
void pass_error_lines(filter_class *job, std::string *text, bool at_end)
{
    static const char page_line[] = "PAGE: ";
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos) {
            if (!at_end)
                break;
            end = text->size() - 1;
        }
        const std::string line = text->substr(start, end + 1 - start);
        start = end + 1;
        if (line.compare(0, sizeof(page_line) - 1, page_line) == 0) {
            write_all(STDERR_FILENO, line.data(), line.size());
            continue;
        }
        if (line.compare(0, sizeof(renderer_prefix) - 1, renderer_prefix) == 0)
            keep_renderer_message(line);
        if (job->verbosity >= 2)
            g_os->writelogfile(line.c_str());
    }
    text->erase(0, start);
}

void *filter_read_thread(void *arg)
{
    filter_class *job = static_cast<filter_class *>(arg);
    g_os->printlog("filter_read_thread: started");
    char buf[4096 + 1];
    std::string errors;
    struct pollfd fds[2] = {{job->renderer->get_output_fd(), POLLIN, 0},
                            {job->renderer->get_error_fd(), POLLIN, 0}};
    int open_ends = (fds[0].fd >= 0) + (fds[1].fd >= 0);
    while (open_ends > 0) {
        int r = poll(fds, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            g_os->printlog("filter_read_thread: read failed result=%d", -1);
            break;
        }
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(fds[i].fd, buf, sizeof(buf) - 1);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                // The end of this stream: poll ignores a negative descriptor.
                if (i == 0)
                    g_os->printlog("filter_read_thread: read failed result=%d", -1);
                fds[i].fd = -1;
                open_ends--;
                continue;
            }
            if (i == 0) {
                // A refusing output is noted once; the rest of the data is read and dropped
                // so that the renderer can end.
                if (!output_failed && write_output(job, buf, (size_t)n) != QF_OK)
                    output_failed = 1;
            } else {
                errors.append(buf, (size_t)n);
                pass_error_lines(job, &errors, false);
            }
        }
    }
    pass_error_lines(job, &errors, true);
    g_os->printlog("filter_read_thread: ended");
    return nullptr;
}

} // namespace

std::vector<std::string> renderer_arguments(const filter_class *job)
{
    char bin[QF_PATH_MAX];
    g_os->get_bin_dir(bin);
    os_class::append_path(bin, "quillforge-nogui");
    return {bin,
            "--nogui",
            std::string("--printer=") + job->queue,
            "--queue=0000",
            std::string("--jobname=") + job->title,
            std::string("--jobid=") + job->jobid,
            std::string("--user=") + job->user,
            std::string("--ppdfile=") + job->ppdfile,
            std::string("--psfile=") + job->input_name,
            "--options=" + job->options,
            "--copies=" + std::to_string(job->copies),
            "--stdout"};
}

int start_filter_process(filter_class *job)
{
    delete job->renderer;
    job->renderer = new cmdproc();
    job->renderer->set_workdirs(".");
    std::vector<std::string> args = renderer_arguments(job);
    std::vector<const char *> argv;
    std::string line = "start_filter_process command line:";
    for (const std::string &a : args) {
        argv.push_back(a.c_str());
        line += " " + a;
    }
    argv.push_back(nullptr);
    char bin[QF_PATH_MAX];
    g_os->get_bin_dir(bin);
    line += std::string("\nexe path:") + bin;
    g_os->printlog_text(line.c_str());

    output_failed = 0;
    renderer_messages.clear();
    if (job->renderer->create_proc(argv.data()) != QF_OK) {
        g_os->printerror("start_filter_process: cmdproc->create_proc failed");
        delete job->renderer;
        job->renderer = nullptr;
        set_failure_cause("the renderer could not be started");
        return QF_NOT_FOUND;
    }
    abort_set_renderer(job->renderer->get_pid1());
    job->reader_thread = g_os->createthread(filter_read_thread, job);
    if (!job->reader_thread) {
        g_os->printerror("start_filter_process: os->createthread failed");
        abort_set_renderer(0);
        job->renderer->terminate_proc1(1);
        delete job->renderer;
        job->renderer = nullptr;
        set_failure_cause("the renderer's reader could not be started");
        return QF_NOT_FOUND;
    }
    return QF_OK;
}

int end_filter_process(filter_class *job)
{
    if (!job->renderer)
        return QF_OK;
    g_os->printlog("end_filter_process: before cmdproc->send_eof_proc()");
    job->renderer->send_eof_proc();
    // The child is waited for without being reaped, so that its process id stays its own while
    // the termination watcher may still signal it; then it is forgotten there and reaped.
    int pid = job->renderer->get_pid1();
    if (pid > 0) {
        siginfo_t info;
        while (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
    }
    abort_set_renderer(0);
    job->renderer->wait_proc();
    g_os->printlog("end_filter_process: after cmdproc->wait_proc(1)");
    if (job->reader_thread)
        g_os->waitforthread(job->reader_thread);
    job->reader_thread = 0;
    g_os->printlog("end_filter_process: after os->waitforthread(filter_read_thread)");
    int code = job->renderer->get_exit_code1();
    delete job->renderer;
    job->renderer = nullptr;
    if (output_failed)
        return QF_WRITE_FAILED;
    // The job's cause names how the renderer ended and, in its own words, why.
    std::string cause;
    if (code != 0) {
        char text[96];
        if (code > 128)
            std::snprintf(text, sizeof(text), "the renderer was ended by signal %d", code - 128);
        else
            std::snprintf(text, sizeof(text), "the renderer failed with exit code %d", code);
        cause = text;
    } else if (output_byte_count() == 0 && !renderer_messages.empty()) {
        cause = "the job produced no printer data";
    }
    if (!cause.empty()) {
        if (!renderer_messages.empty())
            cause += ": " + renderer_messages;
        set_failure_cause(cause.c_str());
    }
    return code;
}

} // namespace cupsfilter
