// The start of quillforge-composer: the job arguments, the print path without a window, or
// the window with the job or an empty document, and the exit status the user daemon reads.
#ifndef QF_COMPOSER_MAINWINDOW_COMPOSER_START_H
#define QF_COMPOSER_MAINWINDOW_COMPOSER_START_H

#include "job/qffilter_args.h"

class QString;
class myApplication;

// The details of a job that could not be opened: "Printing failed - Error=" with the result
// as a number of four characters padded with zeros ("-033"), a line end and the job's error.
QString failed_job_text(int r, const QString &error);

// An exit status the daemon sees as a failure for the result r (never 0).
int composer_failure_status(int r);

// The whole program: the exit status. The failure of the job arguments or of the system
// layer; the failure to make or open the composer's own preferences store; a job that could
// not be opened (after its message box); with --nogui 0 after a successful print, else 1;
// once the window showed a job or an empty document, 0 when the user printed or discarded
// it, and a failure status when the last print failed.
int composer_main(int argc, char **argv);
// The window part: after the window's event loop the status of the last print, else the
// failure of the start-up.
int runComposer(int argc, char **argv, myApplication &app, qffilter_args &args);

#endif
