// The hot-folder watcher of the daemon: a thread that watches the user's hot folder with
// inotify and starts quillforge-composer when a file arrives there and no composer runs.
#ifndef QF_USERDAEMON_HOTFOLDER_WATCHER_H
#define QF_USERDAEMON_HOTFOLDER_WATCHER_H

#include <cstddef>
#include <cstdint>

namespace userdaemon {

// IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE.
constexpr uint32_t hotfolder_watch_mask = 0x38A;
// IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE: a file written, moved in or made.
constexpr uint32_t hotfolder_trigger_mask = 0x188;
// Size of one read of events.
constexpr size_t hotfolder_event_buffer = 32768;

// The number of triggering events among the events read into buf (length bytes): events with
// a name, one of the trigger bits and not IN_ISDIR; an IN_Q_OVERFLOW counts as one (files may
// have come). Each event is walked by its own length; a cut event at the end is not read.
int count_hotfolder_triggers(const char *buf, size_t length);

// The watch loop until stop_fd (an eventfd) becomes readable: 1 when the folder cannot be
// watched, 0 when stopped or when reading the events fails.
int hotfolder_watcher(int stop_fd);

// Thread body: hotfolder_watcher with the stop descriptor given as its argument.
void *hotfolder_thread_main(void *stop_fd);

// Starts the watcher thread (the one of the process); 0, 1 when it cannot be started.
int start_hotfolder_watcher();
// Stops the running watcher thread and waits until it has ended; nothing when none runs.
void stop_hotfolder_watcher();
// Stops the watcher and starts a new one, which reads the hot-folder settings again.
int restart_hotfolder_watcher();

// Starts program (searched in PATH, no arguments, reaped by the system) and waits, 30 times
// one second, until find_process sees it; returns at once when stop_fd becomes readable.
// Always 0.
int start_composer(const char *program, int stop_fd);

} // namespace userdaemon

#endif
