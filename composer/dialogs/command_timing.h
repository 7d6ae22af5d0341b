// The times of the command runner: its progress tick, its wait for the command after the
// window closed, and the ticks it waits after a cancel. Tests shorten them.
#ifndef QF_COMPOSER_DIALOGS_COMMAND_TIMING_H
#define QF_COMPOSER_DIALOGS_COMMAND_TIMING_H

struct command_timing {
    // Interval of the progress window's reads.
    int tick_ms = 900;
    // How long the runner waits for the command once the window has closed.
    int finish_wait_ms = 10000;
    // Ticks after a cancel at which the window still waits for the command (it closes at the
    // tick after the last of them).
    int cancel_ticks = 51;
    // How long the composer waits at exit for commands that outlived their runner.
    int exit_wait_ms = 10000;
};

// The times in use.
const command_timing &current_command_timing();
// Replaces the times (tests); the defaults come back with command_timing().
void set_command_timing(const command_timing &timing);

#endif
