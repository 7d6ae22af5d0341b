// The HP printers' own colour measurement: morvecm started with its pids watched and a line
// dialogue over four FIFOs of a private directory, polled, so that no wait outlasts a child;
// and the closed-loop linearisation as a chart tool to morvclc pipeline.
#include "calibration/hp_measurement.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"
#include "system/os_pipe.h"

extern "C" void sig_pipe_handler(int signum)
{
    // Only async-signal-safe calls here: the digits are made by hand.
    char text[48] = "sig_pipe_handler signum=";
    // The lead has 24 characters; with at most 10 digits of a 32-bit number and the line feed that
    // makes 35 of the 48 bytes.
    size_t n = std::strlen(text);
    char digits[12];
    int d = 0;
    unsigned v = signum < 0 ? 0u : unsigned(signum);
    // Digits come out lowest first and are copied back in reverse below: 13 is stored as '3', '1'
    // and written as "13". The test stands at the end so that 0 still gives one digit.
    do {
        digits[d++] = char('0' + v % 10);
        v /= 10;
    } while (v && d < 11);
    while (d)
        text[n++] = digits[--d];
    text[n++] = '\n';
    ssize_t w = write(1, text, n);
    (void)w;
}

namespace {

// Poll interval of the dialogue in milliseconds.
const int poll_ms = 10;
// Time a finished dialogue gives morvecm to end by itself before it is stopped.
const int end_grace_ms = 2000;

// The chart geometry the measurement program is told.
const int chart_left = 30;
const int chart_top = 21;

// The argument vector of the chart tool, begun with the printer settings both measurement
// charts print with (tool, -g2, driver, cartridge, quality, paper, feed, tray, dithering).
struct chart_tool_args {
    // The measurement chart uses 19 entries, 9 from the constructor and 10 from start_chart_tool;
    // the linearisation uses 17. Further arguments beyond 20 are dropped without a message, so
    // raise this number before adding more than one.
    enum { most = 20 };
    char args[most][QF_PATH_MAX + 32];
    // The pointers lead into this object's own args. The object must therefore stay alive and in
    // place as long as the vector is used, and a copy of it would still point into the original.
    const char *argv[most + 1];
    int n = 0;

    chart_tool_args(control *ctl, prefs_class *prefs)
    {
        text("", ctl->get_chart_tool());
        text("-g2", "");
        text("-d", prefs->get_item_text(QFI_DRIVER));
        number("-c", prefs->get_item_id(QFI_CARTRIDGE));
        number("-q", prefs->get_item_id(QFI_QUALITY));
        number("-m", prefs->get_item_id(QFI_PAPER));
        number("-i", prefs->get_item_id(QFI_FEED));
        number("-o", prefs->get_item_id(QFI_TRAY));
        number("-t", prefs->get_item_id(QFI_DITHERING));
    }
    // One argument: the lead followed by the text (none: the lead alone).
    void text(const char *lead, const char *value)
    {
        if (n < most) {
            std::snprintf(args[n], sizeof(args[n]), "%s%s", lead, value ? value : "");
            argv[n] = args[n];
            n++;
        }
    }
    // One argument: the lead followed by the number.
    void number(const char *lead, int value)
    {
        if (n < most) {
            std::snprintf(args[n], sizeof(args[n]), "%s%d", lead, value);
            argv[n] = args[n];
            n++;
        }
    }
    // The finished vector, ended by a null pointer.
    const char *const *finish()
    {
        // argv has one place more than args, so the end mark fits even when the vector is full.
        argv[n] = nullptr;
        return argv;
    }
};

// The charts of the measurement by media width.
struct measurement_chart {
    const char *name;
    int columns;
    int patches;
    int page_format;
};
// The patch count equals EVALUATION_TABLE_ROWS, the exact number that write_evaluation_report
// insists on. With 18 columns the last row is incomplete: 18 full rows hold 324 patches and 10
// remain.
const measurement_chart evaluation_chart = {"hpzeval", 18, 334, 5};
const measurement_chart small_profile_chart = {"hpzprofile", 18, 450, 5};
// Both profile charts fill their rows completely: 18 columns by 25 rows are 450 patches, 39 by 26
// are 1014.
const measurement_chart large_profile_chart = {"hpzprofile", 39, 1014, 7};
// Widest media of the small chart.
const int small_chart_width = 600;

// Quality by resolution id 0, 1, 2; any other id gives the last value.
const int quality_by_resolution[] = {0, 3, 4, 5};

// Parent id and gloss enhancer by paper class; the other classes take 2100 and the enhancer of
// the ink type.
struct paper_class_row {
    int paper_class;
    int parent_id;
};
// Class 2, for instance, is not listed and so gets parent id 2100 and an enhancer chosen by the
// cartridge.
const paper_class_row paper_class_rows[] = {{0, 1000}, {1, 1100}, {3, 3100}, {4, 4000}};
const int other_parent_id = 2100;

// The measurement record's number of the ID string.
const int id_string_kind = 2300;

int64_t now_ms()
{
    // The monotonic clock is not moved when someone sets the system time, so the timeouts keep
    // their length. 12 s and 345678901 ns give 12345.
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Ends a child that is still running and reaps it: a grace period to end by itself, then
// SIGTERM, then SIGKILL.
void end_child(int *pid, int grace_ms)
{
    // A pid of 0 means never started or already reaped; signalling 0 would hit the whole process
    // group, so this test has to stay first.
    if (*pid <= 0)
        return;
    int code = 0;
    // With a grace of 0 the wait below ends at once, and a child still running gets SIGTERM
    // without delay.
    const int64_t until = now_ms() + grace_ms;
    while (os_class::poll_process(*pid, &code) == 0 && now_ms() < until)
        usleep(poll_ms * 1000);
    // Asked again because the loop above also ends when the time runs out, with the child still
    // there.
    if (os_class::poll_process(*pid, &code) == 0) {
        kill(pid_t(*pid), SIGTERM);
        const int64_t term_until = now_ms() + 1000;
        while (os_class::poll_process(*pid, &code) == 0 && now_ms() < term_until)
            usleep(poll_ms * 1000);
        if (os_class::poll_process(*pid, &code) == 0) {
            kill(pid_t(*pid), SIGKILL);
            // SIGKILL cannot be caught or ignored, so a wait without a time limit is acceptable
            // here and collects the child.
            os_class::wait_process(*pid, &code);
        }
    }
    *pid = 0;
}

// One FIFO of the dialogue's private directory, or nullptr.
os_pipe *make_fifo(const char *dir, const char *name, char mode)
{
    char path[QF_PATH_MAX];
    support::safe_strncpy(path, dir, sizeof(path));
    os_class::append_path(path, name);
    // mkfifo fails if the name already exists, so an existing file is not taken over. Mode 0600
    // keeps other users out.
    if (mkfifo(path, 0600) != 0)
        return nullptr;
    os_pipe *p = g_os->new_pipe(path, mode, 0);
    if (!p) {
        // The name must go as well, since rmdir in the caller's release removes only an empty
        // directory.
        unlink(path);
        return nullptr;
    }
    p->delete_on_close = 1;
    return p;
}

void close_pipe(os_pipe **p)
{
    // Closing sets the pointer to null, so the same pipe may be closed by the dialogue, at its end
    // and again by release without being closed twice.
    if (*p)
        g_os->pipe_close(*p);
    *p = nullptr;
}

// The state of one measurement dialogue.
struct dialogue {
    control *ctl = nullptr;
    prefs_class *prefs = nullptr;
    utility_request *request = nullptr;
    const char *measurement_path = nullptr;
    int printer_number = 0;

    char dir[QF_PATH_MAX] = "";
    os_pipe *to_ecm = nullptr;
    os_pipe *from_ecm = nullptr;
    os_pipe *from_qfprint = nullptr;
    os_pipe *log_qfprint = nullptr;
    FILE *log_out = nullptr;
    // Set when log_out is the process's own stderr, which release must not close.
    bool log_is_stderr = false;

    uint8_t *buffer = nullptr;
    // The chunk in buffer that to_ecm has not taken yet: pending bytes, starting at offset
    // pending_at. No new chunk is read before pending is back to 0.
    int pending = 0;
    int pending_at = 0;

    char line[utility_class::line_size + 1] = "";
    int line_len = 0;
    // True while the rest of a line longer than line_size is being skipped.
    bool dropping = false;
    char media_id[4 + utility_class::media_id_size + 1] = "";

    bool chart_started = false;
    bool chart_running = false;
    bool data_ended = false;
    // Becomes true at the first sign that the chart tool has opened its pipes; until then the open
    // timeout in watch_children applies.
    bool qfprint_connected = false;
    int64_t chart_started_ms = 0;
    bool ended = false;
    // Starts as failure. Only a RESULT line changes it, so a dialogue that ends in another way
    // returns 1.
    int result = 1;

    int ecm_pid = 0;
    int qfprint_pid = 0;

    void end_data()
    {
        // Ends the printer data but not the dialogue: run_dialogue then closes to_ecm and goes on
        // waiting for the RESULT line. end() below stops the whole dialogue.
        data_ended = true;
        chart_running = false;
    }
    void end(const char *why)
    {
        // Callers pass null when they have logged the reason themselves or when the end is the
        // regular one.
        if (why)
            g_os->printlog(why);
        ended = true;
    }
    void start_chart_tool(const measurement_chart &chart);
    void media_size(int width, int height);
    void take_line();
    void feed(const uint8_t *bytes, int n);
    int read_messages();
    void forward_chart_data(short from_events, short to_events);
    void drop_chart_log();
    void watch_children();
};

void dialogue::start_chart_tool(const measurement_chart &chart)
{
    chart_tool_args args(ctl, prefs);
    auto text = [&](const char *lead, const char *value) { args.text(lead, value); };
    auto number = [&](const char *lead, int value) { args.number(lead, value); };
    number("-f", chart.page_format);
    text("--testpage=", chart.name);
    text("-v2", "");
    text("--ddd", "");
    number("--qfinklimit=", 300);
    number("--qfhqmode=", 2);
    number("--qfpaperclass=", prefs->get_item_id(QFI_PROFILEPAPER));
    text("", "/dev/null");
    text("", from_qfprint->path);
    text("--ll", log_qfprint->path);
    const char *const *argv = args.finish();
    control_log_arguments("utility_class::hpdecm_colormeasure: executing tnprint:", argv);
    // Set before the start is tried, so a second MEDIASIZE line does not launch another tool, not
    // even after a failure.
    chart_started = true;
    if (os_class::start_process(argv, nullptr, 0, &qfprint_pid) != QF_OK) {
        qfprint_pid = 0;
        end("utility::hpdecm_colormeasure: chart tool not started");
        return;
    }
    // The tool is started first and the read ends are opened after it. chart_running becomes true
    // only when both are open, so run_dialogue does not poll a descriptor that is not ready.
    if (g_os->create_temp_pipe(from_qfprint) != QF_OK || g_os->create_temp_pipe(log_qfprint) != QF_OK) {
        end("utility::hpdecm_colormeasure: chart tool pipes do not open");
        return;
    }
    chart_running = true;
    chart_started_ms = now_ms();
}

void dialogue::media_size(int width, int height)
{
    g_os->printlog("utility::hpdecm_colormeasure received width %d height %d", width, height);
    // An evaluation uses its own chart whatever the width. Otherwise width 600 still gives the
    // small chart with 18 columns, and 601 the large one with 39.
    const measurement_chart &chart = request->evaluation ? evaluation_chart
                                     : width <= small_chart_width ? small_profile_chart
                                                                  : large_profile_chart;
    char info[128];
    // For the small profile chart this is "CHARTINFO:Left=30,Top=21,Cols=18,Patches=450" and a
    // line feed.
    const int len = std::snprintf(info, sizeof(info), "CHARTINFO:Left=%d,Top=%d,Cols=%d,Patches=%d\n",
                                  chart_left, chart_top, chart.columns, chart.patches);
    g_os->printlog("utility::hpdecm_colormeasure sending chartinfo:");
    char shown[128];
    support::safe_strncpy(shown, info, sizeof(shown));
    shown[std::strcspn(shown, "\n")] = '\0';
    g_os->printlog_text(shown);
    // The same pipe later carries the printer data, so this line has to be written in full before
    // the chart tool is started. A short write counts as a broken pipe, and to_ecm is null once
    // the data has ended.
    if (!to_ecm || g_os->pipe_write(to_ecm, info, len) != len) {
        g_os->printlog("utility::hpdecm_colormeasure: to_ecm_pipe broken");
        end_data();
        return;
    }
    g_os->pipe_sync(to_ecm);
    // A scan alone needs no printer data, so no chart tool runs; morvecm still gets the chart
    // information.
    if (request->mode != UTILITY_SCAN_ONLY && !chart_started)
        start_chart_tool(chart);
}

void dialogue::take_line()
{
    // line has line_size + 1 bytes and feed() hands over at most line_size, so the terminator has
    // room.
    line[line_len] = '\0';
    char shown[utility_class::line_size + 1];
    support::safe_strncpy(shown, line, sizeof(shown));
    shown[std::strcspn(shown, "\r\n")] = '\0';
    g_os->printlog("utility::hpdecm_colormeasure received:");
    g_os->printlog_text(shown);

    int width = 0, height = 0;
    if (std::strncmp(line, "MEDIAID:", 8) == 0) {
        // "MEDIAID:1234" is kept as "HPZP1234". The line ending was copied too and is cut off
        // below, line feed first and then the carriage return before it.
        std::snprintf(media_id, sizeof(media_id), "HPZP%.*s", utility_class::media_id_size, line + 8);
        size_t n = std::strlen(media_id);
        if (n && media_id[n - 1] == '\n')
            media_id[--n] = '\0';
        if (n && media_id[n - 1] == '\r')
            media_id[--n] = '\0';
        g_os->printlog("utility::hpdecm_colormeasure received media id ");
        g_os->printlog_text(media_id);
    } else if (std::sscanf(line, "MEDIASIZE:Width=%d,Height=%d", &width, &height) == 2) {
        media_size(width, height);
        // media_size may have ended the dialogue because the chart tool failed to start; the line
        // is not passed on then.
        if (ended)
            return;
    }

    // The caller gets the line unchanged, line ending included. This happens before RESULT is
    // looked at, so the caller sees the final line as well.
    if (std::fwrite(line, 1, size_t(line_len), log_out) != size_t(line_len)) {
        end("utility::hpdecm_colormeasure: logfile pipe broken");
        return;
    }
    if (std::fflush(log_out) != 0) {
        end("utility::hpdecm_colormeasure: logfile pipe broken (fflush)");
        return;
    }

    int code = 0;
    if (std::sscanf(line, "RESULT %d", &code) == 1) {
        result = code;
        g_os->printlog("utility::hpdecm_colormeasure: result of morvecm=%d", code);
        if (code == 0) {
            // Printer number 9, quality 1, paper class 2, cartridge 0 and media id HPZP1234 would
            // give "9-1-2-0-2300-HPZP1234".
            std::snprintf(request->id_string, sizeof(request->id_string), "%d-%d-%d-%d-%d-%s",
                          prefs->get_item_value(QFI_PRINTERNUMBER), prefs->get_item_id(QFI_QUALITY),
                          prefs->get_item_id(QFI_PROFILEPAPER), prefs->get_item_id(QFI_CARTRIDGE),
                          id_string_kind, media_id);
            // A later measurement reads this item back, and recognises it by its HPZP lead, to
            // hand the media id to morvecm.
            prefs->set_item_strval(QFI_ORDERNUMBER, media_id);
            int r = prefs->update_profile();
            // A failed save is logged but does not change the result: the measurement itself
            // succeeded.
            if (r != QF_OK)
                g_os->printerror("utility::hpdecm_colormeasure: profile not saved (%d)", r);
        }
        end(nullptr);
    }
}

void dialogue::feed(const uint8_t *bytes, int n)
{
    // Bytes behind the line that ended the dialogue are ignored.
    for (int i = 0; i < n && !ended; i++) {
        const char c = char(bytes[i]);
        if (dropping) {
            // The rest of an over-long line, up to its line feed.
            if (c == '\n')
                dropping = false;
            continue;
        }
        line[line_len++] = c;
        // A line may arrive in pieces over several reads; line and line_len keep the part so far.
        // When line_size characters came without a line feed, these are handled as a line and the
        // remainder is skipped.
        if (c == '\n' || line_len == utility_class::line_size) {
            if (c != '\n')
                dropping = true;
            take_line();
            line_len = 0;
        }
    }
}

// Reads what from_ecm holds: 1 when something was read, 0 when nothing is there, -1 at its end
// or on a failure (the dialogue has ended then).
int dialogue::read_messages()
{
    uint8_t bytes[4096];
    ssize_t n = read(from_ecm->descriptor, bytes, sizeof(bytes));
    if (n > 0) {
        feed(bytes, int(n));
        return 1;
    }
    // Nothing to read for now, or a signal came in between: neither is an error, and the next
    // round tries again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    end(n == 0 ? "utility::hpdecm_colormeasure: from_ecm closed without a result"
               : "utility::hpdecm_colormeasure: from_ecm_pipe broken");
    return -1;
}

void dialogue::forward_chart_data(short from_events, short to_events)
{
    // Writing goes before reading, so a slow morvecm also slows the chart tool and one buffer is
    // enough. If 1000 of 4096 bytes are taken, pending is 3096 and pending_at 1000, and the rest
    // waits for the next round.
    if (pending > 0) {
        if (!(to_events & (POLLOUT | POLLERR | POLLHUP)))
            return;
        int w = g_os->pipe_write(to_ecm, buffer + pending_at, pending);
        if (w < 0) {
            g_os->printlog("utility::hpdecm_colormeasure: to_ecm_pipe broken");
            end_data();
            return;
        }
        pending -= w;
        pending_at += w;
        return;
    }
    if (!(from_events & (POLLIN | POLLHUP | POLLERR)))
        return;
    qfprint_connected = true;
    int n = g_os->pipe_read(from_qfprint, buffer, utility_class::buffer_size);
    // A positive count makes a new chunk for the following rounds, a negative one ends the data,
    // and 0 changes nothing.
    if (n > 0) {
        pending = n;
        pending_at = 0;
    } else if (n < 0) {
        g_os->printlog("utility::hpdecm_colormeasure: from_qfprint_pipe broken (1)");
        end_data();
    }
}

void dialogue::drop_chart_log()
{
    if (!log_qfprint || log_qfprint->descriptor < 0)
        return;
    // The chart tool has opened its pipes once its log says anything.
    qfprint_connected = true;
    // The text is thrown away, but it has to be read: a FIFO holds a limited amount, and the tool
    // would block on a full one and stop sending the chart.
    uint8_t sink[4096];
    for (;;) {
        ssize_t n = read(log_qfprint->descriptor, sink, sizeof(sink));
        if (n > 0)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n < 0) {
            g_os->printlog("utility::hpdecm_colormeasure: log_qfprint_pipe broken (1)");
            end_data();
        }
        // Its end (or a read failure): the log is not read again.
        close_pipe(&log_qfprint);
        return;
    }
}

void dialogue::watch_children()
{
    int code = 0, signal_number = 0;
    if (qfprint_pid > 0 && os_class::poll_process(qfprint_pid, &code, &signal_number) == 1) {
        qfprint_pid = 0;
        // A tool that failed or was killed ends the whole dialogue, since the chart is incomplete;
        // result then still has its starting value of 1.
        if (code != 0 || signal_number) {
            g_os->printlog("utility::hpdecm_colormeasure: chart tool ended with %d", code);
            end(nullptr);
            return;
        }
        // Its data stays readable until its end; a tool that never opened its output has none.
        if (!qfprint_connected && chart_running) {
            g_os->printlog("utility::hpdecm_colormeasure: from_qfprint_pipe broken (2)");
            end_data();
        }
    }
    // Without this limit a tool that runs but never opens its output would keep the dialogue
    // waiting.
    if (chart_running && !qfprint_connected &&
        now_ms() - chart_started_ms > ctl->get_open_timeout_ms()) {
        end("utility::hpdecm_colormeasure: chart tool opened no pipe in time");
        return;
    }
    if (ecm_pid > 0 && os_class::poll_process(ecm_pid, &code) == 1) {
        // Cleared first, so end_child does not signal a pid that has been reaped and may belong to
        // another process by now.
        ecm_pid = 0;
        // What it wrote before it ended still counts.
        while (!ended && read_messages() > 0) {
        }
        if (!ended) {
            g_os->printlog("utility::hpdecm_colormeasure: morvecm ended (%d) without a result", code);
            ended = true;
        }
    }
}

// Opens the write end of to_ecm once morvecm reads it: 0, 1 when morvecm ended or opened
// nothing in time (logged), -5 on a failure of the open itself.
int open_to_ecm(dialogue &d)
{
    const int64_t until = now_ms() + d.ctl->get_open_timeout_ms();
    for (;;) {
        // Opening a FIFO for writing with O_NONBLOCK fails with ENXIO while nobody reads it. A
        // blocking open would hang if morvecm died before its own open, so this is tried again
        // every 10 ms.
        int fd = ::open(d.to_ecm->path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            d.to_ecm->descriptor = fd;
            return QF_OK;
        }
        if (errno != ENXIO && errno != EINTR) {
            g_os->printlog("os::create_temp_pipe: open failed");
            return QF_NOT_OPENED;
        }
        int code = 0;
        // Checked in each round, so a child that is gone ends the wait at once and not only after
        // the timeout.
        if (os_class::poll_process(d.ecm_pid, &code) != 0) {
            d.ecm_pid = 0;
            g_os->printlog("utility::hpdecm_colormeasure: morvecm ended (%d) before opening its pipes", code);
            return 1;
        }
        if (now_ms() > until) {
            g_os->printlog("utility::hpdecm_colormeasure: morvecm opened no pipe in time");
            return 1;
        }
        usleep(poll_ms * 1000);
    }
}

void run_dialogue(dialogue &d)
{
    while (!d.ended) {
        // At most three places are used in a round: from_ecm, either the write or the read side of
        // the printer data, and the tool's log.
        struct pollfd fds[4];
        int n = 0;
        const int ecm_at = n;
        fds[n++] = {d.from_ecm->descriptor, POLLIN, 0};
        int to_at = -1, from_at = -1, log_at = -1;
        if (d.chart_running) {
            // Waiting for both sides at once would wake poll for data that cannot be stored yet,
            // so the side is chosen by whether a chunk is pending.
            if (d.pending > 0) {
                to_at = n;
                fds[n++] = {d.to_ecm->descriptor, POLLOUT, 0};
            } else {
                from_at = n;
                fds[n++] = {d.from_qfprint->descriptor, POLLIN, 0};
            }
            if (d.log_qfprint && d.log_qfprint->descriptor >= 0) {
                log_at = n;
                fds[n++] = {d.log_qfprint->descriptor, POLLIN, 0};
            }
        }
        // The timeout of 10 ms brings the loop round to watch_children even when no pipe has
        // anything to say.
        int r = poll(fds, nfds_t(n), poll_ms);
        if (r < 0 && errno != EINTR) {
            d.end("utility::hpdecm_colormeasure: from_ecm_pipe broken");
            break;
        }
        if (r > 0 && (fds[ecm_at].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (d.read_messages() < 0)
                break;
        }
        if (d.ended)
            break;
        if (d.chart_running && r > 0)
            d.forward_chart_data(from_at >= 0 ? fds[from_at].revents : 0,
                                 to_at >= 0 ? fds[to_at].revents : 0);
        // chart_running is asked again because forward_chart_data may just have ended the data.
        // revents was set to 0 above, so an interrupted poll is not mistaken for an event.
        if (d.chart_running && log_at >= 0 && (fds[log_at].revents & (POLLIN | POLLHUP | POLLERR)))
            d.drop_chart_log();
        if (d.data_ended && d.to_ecm) {
            // morvecm sees the end of the printer data.
            close_pipe(&d.to_ecm);
        }
        d.watch_children();
    }
}

} // namespace

int utility_class::hpdecm_colormeasure(control *ctl, const char *measurement_path,
                                       utility_request *request, int printer_number)
{
    dialogue d;
    d.ctl = ctl;
    d.prefs = ctl->get_prefs();
    d.request = request;
    d.measurement_path = measurement_path;
    d.printer_number = printer_number;
    prefs_class *prefs = d.prefs;

    d.buffer = static_cast<uint8_t *>(g_support->memalloc(buffer_size, "hpdecm_colormeasure:pipe_buffer"));
    if (!d.buffer) {
        g_os->printerror("utility::hpdecm_colormeasure: could not alloc pipe_buffer");
        return QF_NO_MEMORY;
    }
    // Serves the early returns and the regular end. The pipes come before rmdir, which needs an
    // empty directory, and unset pointers are skipped, so it may run at any stage of the setup.
    auto release = [&]() {
        close_pipe(&d.to_ecm);
        close_pipe(&d.from_ecm);
        close_pipe(&d.from_qfprint);
        close_pipe(&d.log_qfprint);
        if (d.dir[0])
            rmdir(d.dir);
        if (d.log_out && !d.log_is_stderr)
            std::fclose(d.log_out);
        d.log_out = nullptr;
        g_support->memfree(d.buffer);
        d.buffer = nullptr;
    };

    // The four FIFOs live in a directory of this user's alone.
    struct fifo_row {
        os_pipe **pipe;
        const char *name;
        char mode;
        const char *failure;
    } fifos[] = {
        {&d.to_ecm, "to_ecm", 'w', "utility::hpdecm_colormeasure: mkfifo to_ecm failed"},
        {&d.from_ecm, "from_ecm", 'r', "utility::hpdecm_colormeasure: mkfifo from_ecm failed"},
        {&d.from_qfprint, "from_qfprint", 'r', "utility::hpdecm_colormeasure: mkfifo from_qfprint failed"},
        {&d.log_qfprint, "log_qfprint", 'r', "utility::hpdecm_colormeasure: mkfifo log_qfprint failed"},
    };
    const bool have_dir = g_os->create_temp_dir(d.dir) == QF_OK;
    if (!have_dir)
        d.dir[0] = '\0';
    for (const fifo_row &f : fifos) {
        // Without a directory no FIFO is made, so the first row of the table already takes the
        // failure branch.
        if (have_dir)
            *f.pipe = make_fifo(d.dir, f.name, f.mode);
        if (!*f.pipe) {
            g_os->printlog(f.failure);
            release();
            return QF_NOT_OPENED;
        }
    }

    g_os->set_fatal_enabled(1);
    g_os->set_error_enabled(1);
    g_os->set_log_enabled(1);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = sig_pipe_handler;
    sigemptyset(&sa.sa_mask);
    // By default SIGPIPE would kill the process when a child closes its end. With a handler the
    // write fails instead, and the dialogue can report a broken pipe. The handler stays installed
    // after the return.
    sigaction(SIGPIPE, &sa, nullptr);

    // The caller's progress output.
    if (std::strcmp(request->progress_path, "/dev/fd/2") == 0) {
        d.log_out = stderr;
        d.log_is_stderr = true;
    } else {
        const int fd = control_open_progress(request->progress_path);
        d.log_out = fd >= 0 ? fdopen(fd, "w") : nullptr;
        // fdopen takes over the descriptor only on success, so it has to be closed here otherwise.
        if (fd >= 0 && !d.log_out)
            ::close(fd);
        // Unbuffered, so that each line reaches the caller as soon as it arrives.
        if (d.log_out)
            setvbuf(d.log_out, nullptr, _IONBF, 0);
    }
    if (!d.log_out) {
        g_os->printlog("utility::hpdecm_colormeasure: open logfile failed");
        release();
        return QF_NOT_OPENED;
    }

    // Settings of the measurement.
    const int resolution = prefs->get_item_id(QFI_QUALITY);
    // Ids 0, 1 and 2 give 0, 3 and 4; any other id, a negative one too, gives 5 and never reads
    // outside the table.
    const int quality = resolution >= 0 && resolution < 3 ? quality_by_resolution[resolution]
                                                          : quality_by_resolution[3];
    const int paper_class = prefs->get_item_id(QFI_PROFILEPAPER);
    int parent_id = other_parent_id;
    int gloss = 0;
    bool listed = false;
    for (const paper_class_row &row : paper_class_rows)
        if (row.paper_class == paper_class) {
            parent_id = row.parent_id;
            listed = true;
        }
    if (!listed) {
        const int ink = prefs->get_item_id(QFI_CARTRIDGE);
        gloss = ink == 0 ? 1 : ink == 1 ? 2 : 0;
    }

    char share[QF_PATH_MAX], program[QF_PATH_MAX], log_dir[QF_PATH_MAX];
    g_os->get_share_dir(share);
    support::safe_strncpy(program, share, sizeof(program));
    os_class::append_path(program, "lib");
    os_class::append_path(program, "morvecm");
    g_os->get_log_dir(log_dir);
    os_class::append_path(log_dir, "quillforge");

    const char *mode = request->mode == UTILITY_PRINT_AND_SCAN ? "printscan"
                       : request->mode == UTILITY_PRINT_ONLY   ? "print"
                                                               : "scan";
    char stored_id[63];
    support::safe_strncpy(stored_id, prefs->get_item_strval(QFI_ORDERNUMBER)
                                         ? prefs->get_item_strval(QFI_ORDERNUMBER) : "",
                          sizeof(stored_id));
    // Eleven arguments are always added and --mediaid is the twelfth. add() does not check the
    // limit, so this number must grow with a new argument.
    enum { n_args = 12 };
    char args[n_args][QF_PATH_MAX + 32];
    const char *argv[n_args + 1];
    int n = 0;
    auto add = [&](const char *lead, const char *text, int value, bool is_number) {
        if (is_number)
            std::snprintf(args[n], sizeof(args[n]), "%s%d", lead, value);
        else
            std::snprintf(args[n], sizeof(args[n]), "%s%s", lead, text ? text : "");
        argv[n] = args[n];
        n++;
    };
    add("", program, 0, false);
    add("--mode=", mode, 0, false);
    add("--uri=", prefs->get_item_strval(QFI_REMOTEURI), 0, false);
    // The options are named from morvecm's side: its input is the pipe written here, its log is
    // the pipe read here.
    add("--input=", d.to_ecm->path, 0, false);
    add("--log=", d.from_ecm->path, 0, false);
    add("--output=", measurement_path, 0, false);
    add("--quality=", nullptr, quality, true);
    add("--glossenhancer=", nullptr, gloss, true);
    add("--printer=", nullptr, printer_number, true);
    add("--parentid=", nullptr, parent_id, true);
    add("--logfilepath=", log_dir, 0, false);
    // The lead added in take_line is taken off again: "HPZP1234" becomes "--mediaid=1234". An
    // order number without it is not a media id from here and is left out.
    if (std::strncmp(stored_id, "HPZP", 4) == 0)
        add("--mediaid=", stored_id + 4, 0, false);
    argv[n] = nullptr;
    control_log_arguments("utility_class::hpdecm_colormeasure: executing morvecm:", argv);
    if (os_class::start_process(argv, nullptr, 0, &d.ecm_pid) != QF_OK) {
        d.ecm_pid = 0;
        g_os->printlog("utility::hpdecm_colormeasure: morvecm not started");
        release();
        return 1;
    }

    // from_ecm first: morvecm opens its log pipe before its input pipe.
    int r = g_os->create_temp_pipe(d.from_ecm);
    if (r == QF_OK)
        r = open_to_ecm(d);
    if (r == QF_OK)
        run_dialogue(d);
    else if (r == 1)
        d.result = 1;

    // No child outlives the dialogue.
    end_child(&d.qfprint_pid, 0);
    close_pipe(&d.to_ecm);
    close_pipe(&d.from_qfprint);
    close_pipe(&d.log_qfprint);
    close_pipe(&d.from_ecm);
    // Only a dialogue that ended with a result other than 1 gives morvecm time to finish;
    // otherwise it is stopped at once. The pipes are closed by now, so it cannot be waiting for
    // more input from here.
    end_child(&d.ecm_pid, d.ended && d.result != 1 ? end_grace_ms : 0);
    // A failed open returns its own code; a lost child or a timeout (r = 1) and a finished
    // dialogue return d.result.
    const int result = r == QF_OK || r == 1 ? d.result : r;
    release();
    return result;
}

int utility_class::hpdclc_autolinearize(control *ctl, utility_request *request, int printer_flag)
{
    prefs_class *prefs = ctl->get_prefs();
    g_os->set_fatal_enabled(1);
    g_os->set_error_enabled(1);
    g_os->set_log_enabled(1);

    char share[QF_PATH_MAX], program[QF_PATH_MAX], log_dir[QF_PATH_MAX];
    char tool_log[QF_PATH_MAX], clc_log[QF_PATH_MAX];
    g_os->get_share_dir(share);
    support::safe_strncpy(program, share, sizeof(program));
    os_class::append_path(program, "lib");
    os_class::append_path(program, "morvclc");
    g_os->get_log_dir(log_dir);
    os_class::append_path(log_dir, "quillforge");
    support::safe_strncpy(tool_log, log_dir, sizeof(tool_log));
    os_class::append_path(tool_log, "qfprint-clc.log");
    support::safe_strncpy(clc_log, log_dir, sizeof(clc_log));
    os_class::append_path(clc_log, "morvclc.log");

    chart_tool_args args(ctl, prefs);
    auto text = [&](const char *lead, const char *value) { args.text(lead, value); };
    auto number = [&](const char *lead, int value) { args.number(lead, value); };
    number("-f", prefs->get_item_default(QFI_PAGESIZE));
    // The flag picks the chart here and is also passed to morvclc as --printer, so both programs
    // work with the same choice.
    text("--testpage=", printer_flag ? "hplinear9180" : "hplinear");
    text("-v2", "");
    text("-l", tool_log);
    number("--qfinklimit=", prefs->get_item_value(QFI_PROFILEMAXINK));
    number("--qfpaperclass=", prefs->get_item_id(QFI_PROFILEPAPER));
    text("", "/dev/null");
    text("", "-");
    const char *const *tool = args.finish();

    char b[6][QF_PATH_MAX + 32];
    std::snprintf(b[0], sizeof(b[0]), "%s", program);
    std::snprintf(b[1], sizeof(b[1]), "--uri=%s", prefs->get_item_strval(QFI_REMOTEURI) ? prefs->get_item_strval(QFI_REMOTEURI) : "");
    std::snprintf(b[2], sizeof(b[2]), "--mediaid=%d", prefs->get_item_value(QFI_PAPERPARAM));
    std::snprintf(b[3], sizeof(b[3]), "--log=%s", request->progress_path);
    std::snprintf(b[4], sizeof(b[4]), "--output=%s", request->output_path);
    std::snprintf(b[5], sizeof(b[5]), "--printer=%d", printer_flag);
    // The vector points into b, so both must live until the programs have been started.
    const char *clc[7] = {b[0], b[1], b[2], b[3], b[4], b[5], nullptr};

    g_os->printlog("utility_class::hpdclc_autolinearize: executing command line");
    control_log_arguments(nullptr, tool);
    control_log_arguments(nullptr, clc);

    int fds[2];
    // O_CLOEXEC keeps stray copies of the ends out of the children. If morvclc inherited the write
    // end, it would never see the end of its own input.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return 1;
    const int progress = control_open_progress(request->progress_path);
    const int log_fd = ::open(clc_log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    int tool_pid = 0, clc_pid = 0;
    int started = 0;
    // A progress value of -2 prevents the start; other negative values let the pipeline run
    // without a progress descriptor.
    if (progress != -2 && log_fd >= 0) {
        os_class::child_io tool_io = {-1, fds[1], progress, nullptr};
        os_class::child_io clc_io = {fds[0], log_fd, log_fd, nullptr};
        if (os_class::start_process(tool, &tool_io, 0, &tool_pid) == QF_OK)
            started++;
        else
            tool_pid = 0;
        // Tried even if the chart tool did not start; the count of started programs makes that
        // case a failure in the end.
        if (os_class::start_process(clc, &clc_io, 0, &clc_pid) == QF_OK)
            started++;
        else
            clc_pid = 0;
    }
    ::close(fds[0]);
    ::close(fds[1]);
    if (progress >= 0)
        ::close(progress);
    if (log_fd >= 0)
        ::close(log_fd);
    // Both pipe ends are closed here before the waits, because an open write end in this process
    // would keep morvclc reading for ever. The codes begin at 1, so a program that was not started
    // counts as failed.
    int tool_code = 1, clc_code = 1;
    if (tool_pid > 0)
        os_class::wait_process(tool_pid, &tool_code);
    if (clc_pid > 0)
        os_class::wait_process(clc_pid, &clc_code);
    // Success takes both programs started and both ending with 0; a chart tool that fails half-way
    // is not hidden by a morvclc that ends well.
    return started == 2 && tool_code == 0 && clc_code == 0 ? 0 : 1;
}
