// The measurement programs of HP printers that measure their own prints: the closed-loop
// linearisation pipeline and the line dialogue of the embedded colour measurement.
#ifndef QF_CALIBRATION_HP_MEASUREMENT_H
#define QF_CALIBRATION_HP_MEASUREMENT_H

#include "calibration/control.h"

class utility_class {
public:
    // Longest line taken from the measurement program, line feed included.
    static const int line_size = 255;
    // Longest media id the printer's report gives after "HPZP".
    static const int media_id_size = 58;
    // Size of the transfer buffer between chart tool and measurement program.
    static const int buffer_size = 65536;

    // Runs the chart tool into morvclc and waits for both: 0 when both ended with 0, else 1.
    static int hpdclc_autolinearize(control *ctl, utility_request *request, int printer_flag);
    // Holds the dialogue with morvecm, which writes its measurement to measurement_path: its
    // result (0 success), 1 when no result came, -4 or -5 when the dialogue cannot be set up.
    static int hpdecm_colormeasure(control *ctl, const char *measurement_path,
                                   utility_request *request, int printer_number);
};

// The same operations under their shorter name.
using utility = utility_class;

// Handler of SIGPIPE while the dialogue runs: one line on standard output, nothing else.
extern "C" void sig_pipe_handler(int signum);

#endif
