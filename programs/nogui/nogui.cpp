// quillforge-nogui: the print path without a window. Prints one job given on the command line
// to a file, standard output, a print queue or a socket; exit 0 only after a successful print.
#include <cstdio>
#include <string>

#include "job/qffilter_args.h"
#include "support/result_codes.h"
#include "system/cancel_class.h"
#include "system/os_class.h"

int main(int argc, char **argv)
{
    qffilter_args args;
    qffilter_default_args(&args, "0001", "testjob", "testuser");

    int r = qffilter_init(argc, argv, &args);
    if (r != QF_OK)
        return r;
    // Words that are no option change nothing: each is told.
    for (int i = 1; i < argc; i++) {
        if (qffilter_known_option(argv[i]))
            continue;
        std::string word = argv[i];
        for (char &c : word)
            if ((unsigned char)c < 0x20 || c == 0x7F)
                c = '?';
        std::fprintf(stderr, "quillforge-nogui: argument '%s' ignored: not an option\n", word.c_str());
    }
    if (args.gui) {
        std::fputs("usage:\\quillforge-nogui --nogui --printer=<printer> --jobname=<jobname> "
                   "--jobid=<jobid> --user=<username> --ppdfile=<<ppdfile> "
                   "--psfile=<postscript or PDF input file> --options=<options> "
                   "--copies=<copies> <output>\n",
                   stdout);
        std::fputs("    where <output> = --output=<output file> | --outprinter=<printer>\n",
                   stdout);
        qffilter_exit();
        return 1;
    }
    // The cause of a failure is the first error the job logs; a problem of the start (the
    // system configuration not read) is told with it.
    char start_problem[512];
    g_os->get_first_error(start_problem, sizeof(start_problem));
    g_os->clear_first_error();
    r = qffilter_print(&args);
    // The end of the pages counts as success; any other result is a failed print, reported
    // with its cause in one line.
    int failed = !(r == QF_OK || r == QF_NO_MORE_PAGES);
    if (failed) {
        char reason[512];
        g_os->get_first_error(reason, sizeof(reason));
        // A cancelled job's first error is only what the cancel broke off.
        if (int sig = cancel_class::requested())
            std::snprintf(reason, sizeof(reason), "job cancelled by signal %d", sig);
        for (char *text : {reason, start_problem})
            for (char *c = text; *c; c++)
                if ((unsigned char)*c < 0x20)
                    *c = ' ';
        if (reason[0])
            std::fprintf(stderr, "quillforge-nogui: %s\n", reason);
        else
            std::fprintf(stderr, "quillforge-nogui: the job failed with result %d\n", r);
        if (start_problem[0])
            std::fprintf(stderr, "quillforge-nogui: %s\n", start_problem);
    }
    qffilter_exit();
    return failed ? 1 : 0;
}
