// Starting the renderer of a received job. The job's texts go to the child as separate
// arguments exactly as they arrived; the connection is the one descriptor it inherits.
#include "composer_start.h"

#include "instance_job.h"
#include "support/result_codes.h"
#include "system/os_class.h"

// Each value is joined to its option name without quoting, because every element stays one
// argument: the title "a b" arrives whole as "--jobname=a b".
std::vector<std::string> composer_arguments(const instance_job &job, bool fallback,
                                            const char *ppd_path, const char *data_path,
                                            int socket)
{
    std::vector<std::string> args;
    if (fallback) {
        args.push_back("quillforge-nogui");
        args.push_back("--nogui");
    } else {
        args.push_back("quillforge-composer");
    }
    args.push_back(std::string("--printer=") + job.queue);
    args.push_back("--queue=0000");
    args.push_back(std::string("--jobname=") + job.title);
    args.push_back(std::string("--jobid=") + job.jobid);
    args.push_back(std::string("--user=") + job.user);
    args.push_back(std::string("--ppdfile=") + ppd_path);
    args.push_back(std::string("--psfile=") + data_path);
    args.push_back("--options=" + job.options);
    args.push_back(std::string("--copies=") + job.copies);
    // The flag decides, not the text: a set but empty outqueue still sends "--outprinter=".
    if (job.outqueue_set)
        args.push_back(std::string("--outprinter=") + job.outqueue);
    // The number means something to the child only if run_renderer is given the same socket to
    // pass on.
    args.push_back("--outsocket=" + std::to_string(socket));
    return args;
}

// Both outputs stay 0 on QF_FAILED, even when a child started but the wait failed, so check the
// return value before *result. A renderer that exits with 3 still gives QF_OK, with *result 3.
int run_renderer(const std::vector<std::string> &args, int socket, int *pid, int *result)
{
    *pid = 0;
    *result = 0;
    // This joined line is for the log only; spaces inside values make its argument boundaries
    // ambiguous.
    std::string line = "InstanceThread: commandline '";
    for (size_t i = 0; i < args.size(); i++) {
        if (i)
            line += ' ';
        line += args[i];
    }
    line += "'";
    g_os->printlog_text(line.c_str());

    // These pointers borrow the strings in args, which must stay unchanged until start_process
    // returns.
    std::vector<const char *> argv;
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    os_class::child_io io = {-1, -1, -1, nullptr, socket};
    int child = 0;
    if (os_class::start_process(argv.data(), &io, 0, &child) != 0) {
        g_os->printerror("InstanceThread: no child process could be started");
        return QF_FAILED;
    }
    int code = 0;
    if (os_class::wait_process(child, &code) != 0) {
        g_os->printerror("InstanceThread: waiting for pid %d failed", child);
        return QF_FAILED;
    }
    *pid = child;
    *result = code;
    g_os->printlog("InstanceThread: execute pid %d result %d", child, code);
    return QF_OK;
}
