// qffilter's entry: command line, output, system layer and log, driver name, preview switch,
// printer configuration, SIGTERM watcher, routing, job record and the exit code.
#ifndef QF_FILTER_FILTER_ENTRY_H
#define QF_FILTER_FILTER_ENTRY_H

class filter_class;

namespace cupsfilter {

// Runs one job as the print system starts the filter: the process's exit code (its low
// 8 bits are what the print system sees).
int filter_main(int argc, char **argv);

// The exit code of a routed job: 0 for a hand-off whose EJOB went out and for a raw
// container whose data all went out; -1 for any other job that wrote nothing to the output;
// else 0 for results 0 and -21 and the result itself otherwise.
int filter_exit_code(const filter_class *job, int result, unsigned long long output_bytes);

// The driver name a PPD's text names in "<</morvPrinterDriver(...)": into driver (260
// bytes); false (driver empty) when the text is missing.
bool driver_from_ppd(const char *ppd_text, char *driver);

} // namespace cupsfilter

#endif
