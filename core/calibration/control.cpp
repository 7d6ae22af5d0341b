// The printer utility's page list and printer_control: status and test pages through the queue,
// printer commands through the driver's control path or straight to the device, charts by the
// chart tool as raw jobs, and the built-in measurement evaluated into a report or profile data.
#include "calibration/control.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "calibration/cgats.h"
#include "calibration/hp_measurement.h"
#include "pipeline/pdrive_class.h"
#include "pipeline/port_class.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// One chart of the page list.
struct chart_row {
    // Becomes the type of the page entry; it is not used to find the row.
    int32_t type;
    const char *display_name;
    // Name by which the chart tool knows the chart, passed in its --testpage option.
    const char *chart_name;
};

// The position of a row sets its page number, behind the test pages and the printer commands.
// Moving a row renumbers the charts, and chart_table_size must match the number of rows.
const chart_row chart_table[control::chart_table_size] = {
    {100, "Ink intensity level test", "calib"},
    {101, "Ink limit test page", "inklimit"},
    {102, "Linearization test page", "linear"},
    {103, "Profile chart (good accuracy, full ink control)", "qfprofile"},
    {106, "Profile chart (best accuracy, basic ink control)", "hqprofile"},
    {108, "Profile chart (optimized for black&white photos)", "greyprofile"},
    {104, "Test color profile", "labtest"},
    {109, "Screen inkvolume testpage", "screeninkvolume"},
    {110, "Screen brightness testpage", "screenbrightness"},
    {111, "Screen calibration testpage", "screencalibration"},
};

// Names of the three test pages when the store has none for them.
const char *const test_page_names[3] = {"Status page", "Test page A4", "Test page Letter"};

// Prepared test page files of the share directory's "dump" folder.
const char *const test_page_files[3] = {nullptr, "testpage-a4.ps", "testpage-letter.ps"};

// Port types whose device this process can open itself: local and URI.
const int port_type_local = 0;
const int port_type_uri = 6;

// Paper class of CD and DVD media, which print on the CD page size.
const int paper_class_cd = 95;

// Exit code of a child whose program could not be run.
const int exit_not_run = 127;

// The one page entry buffer of the process.
control_entry page_entry;

bool is_local_port(prefs_class *prefs)
{
    int port = prefs->get_item_id(QFI_PORTTYPE);
    return port == port_type_local || port == port_type_uri;
}

// Keeps null out of the string copies and the %s formats.
const char *text_or_empty(const char *s)
{
    return s ? s : "";
}

// The accuracy report of an evaluation chart's measurement.
int write_accuracy_report(cgats *reader, const char *path, prefs_class *prefs)
{
    return reader->write_evaluation_report(path, prefs);
}

} // namespace

// Only sets a defined empty state. Until open has supplied the store and the driver,
// printer_control refuses to run.
control::control()
    : prefs(nullptr), driver(nullptr), status_file(nullptr), text_x(0), text_y(0),
      test_page_count(0), chart_count(0), port_open_flag(0), open_timeout_ms_(default_open_timeout_ms),
      evaluation_writer_(write_accuracy_report)
{
    support::safe_strncpy(chart_tool_, "qfprint", sizeof(chart_tool_));
}

// Takes the store without owning it: close deletes the driver only. A null store gets the same
// result code as a failed allocation and leaves the page counts at 0.
int control::open(prefs_class *store)
{
    if (store)
        driver = new pdrive_class();
    if (!store || !driver) {
        g_os->printfatal("control::open: could not allocate classes");
        return QF_NO_MEMORY;
    }
    driver->init();
    prefs = store;
    test_page_count = 3;
    chart_count = chart_table_size;
    return QF_OK;
}

int control::close()
{
    delete driver;
    // Cleared so that a second close deletes nothing and printer_control refuses further work.
    driver = nullptr;
    return QF_OK;
}

int control::select_config(int n)
{
    int r = prefs->select_config(n);
    // The port flag describes the configuration selected before, so it is renewed even if the
    // selection failed; the caller gets the result of the selection.
    check_port();
    return r;
}

// Tries to open the device and closes it at once. The answer is in port_open_flag, not in the
// return value, which is QF_OK in every case; open_direct_device uses the flag later to explain a
// failed open.
int control::check_port()
{
    // Cleared first, so each early return leaves the port marked as not open.
    port_open_flag = 0;
    if (!prefs || !is_local_port(prefs))
        return QF_OK;
    port_class *port = new port_class();
    if (!port)
        return QF_OK;
    FILE *s = port->open_device(text_or_empty(prefs->get_item_strval(QFI_PORTSTRING)));
    if (s) {
        port_open_flag = 1;
        std::fclose(s);
    }
    delete port;
    return QF_OK;
}

int control::get_num_configs()
{
    return prefs->get_num_configs();
}

int control::get_default_config()
{
    return prefs->get_default_config();
}

void control::get_printer_info(control_printer_info *info)
{
    info->name = prefs->get_item_strval(QFI_NAME);
    info->model = prefs->get_item_text(QFI_DRIVER);
    info->queue = prefs->get_item_strval(QFI_SHORT);
    info->port = prefs->get_item_text(QFI_PORTTYPE);
    info->connection = prefs->get_item_strval(QFI_PORTADDRESS);
}

// Printer commands of the selected configuration's description.
static int command_count(prefs_class *prefs)
{
    int k = prefs->get_item_count(QFI_CONTROLS);
    // A negative count is taken as no commands, because the page numbers are calculated from it.
    return k > 0 ? k : 0;
}

int control::get_page_count()
{
    // Same three ranges, in the same order, as in get_page_entry: 3 test pages, 5 commands and 10
    // charts make 18 pages, numbered from 0.
    return test_page_count + command_count(prefs) + chart_count;
}

// Fills the one shared buffer and returns its address, so the next call overwrites the entry, even
// a call that ends in nullptr. A caller that needs it longer has to copy it.
const control_entry *control::get_page_entry(int n)
{
    const int k = command_count(prefs);
    control_entry &e = page_entry;
    std::memset(&e, 0, sizeof(e));
    if (n < 0)
        return nullptr;
    if (n < test_page_count) {
        // No printer command belongs to this page.
        e.code = -1;
        e.type = CONTROL_TESTPAGE;
        const char *name = prefs->get_itemval_text(183, n);
        e.name = name && name[0] ? name : test_page_names[n];
        e.pages = 1;
        return &e;
    }
    if (n < test_page_count + k) {
        const desc_control *c = prefs->get_control(n - test_page_count);
        if (!c)
            return nullptr;
        e.code = c->id;
        e.type = c->type;
        e.name = c->name;
        // Bounded by both array sizes, as the entry and the description may hold different numbers
        // of parameters.
        for (int i = 0; i < CONTROL_ENTRY_PARAMS && i < QF_DESC_MAX_CONTROL_PARAMS; i++)
            e.params[i] = c->param[i];
        e.pages = c->pages;
        e.bidi = c->bidi;
        return &e;
    }
    if (n < test_page_count + k + chart_count) {
        // With 3 test pages and 5 commands, page 9 is row 1, the ink limit page.
        const chart_row &row = chart_table[n - test_page_count - k];
        e.code = -1;
        e.type = row.type;
        e.name = row.display_name;
        e.pages = 1;
        return &e;
    }
    return nullptr;
}

// Null brings back the default name. The text becomes the first argument of the command line in
// run_chart_tool, cut to the size of the buffer.
void control::set_chart_tool(const char *name)
{
    support::safe_strncpy(chart_tool_, name ? name : "qfprint", sizeof(chart_tool_));
}

// Opens the device of the configuration for a command that goes straight to the printer: the
// stream (unbuffered), or nullptr with the failure code in *result.
static FILE *open_direct_device(control *c, int *result)
{
    prefs_class *prefs = c->prefs;
    if (!is_local_port(prefs)) {
        g_os->printfatal("control::printer_control: can't open port - no local printer");
        *result = QF_NO_LOCAL_PORT;
        return nullptr;
    }
    FILE *out = nullptr;
    port_class *port = new port_class();
    if (port) {
        out = port->open_device(text_or_empty(prefs->get_item_strval(QFI_PORTSTRING)));
        delete port;
    }
    if (out) {
        // Without a buffer each write goes to the device at once, and a failure shows at that
        // write instead of at the close.
        setvbuf(out, nullptr, _IONBF, 0);
        *result = QF_OK;
        return out;
    }
    // Picks the most likely reason for the failed open. If the configuration can be written, the
    // printer is taken as not connected; otherwise an earlier success in check_port means it is
    // busy now, and no earlier success means missing access.
    if (prefs->can_write_config()) {
        g_os->printfatal("control::printer_control: can't open port - printer connected?");
        *result = QF_PORT_NOT_CONNECTED;
    } else if (c->port_open_flag) {
        g_os->printfatal("control::printer_control: can't open port - printer busy?");
        *result = QF_OPEN_FAILED;
    } else {
        g_os->printfatal("control::printer_control: can't open port - no access (use root login)");
        *result = QF_PORT_NO_ACCESS;
    }
    return nullptr;
}

// Runs one command as begin, control and end on the driver, with its output going to out. The
// stream stays the caller's to close, on failure too.
int control::run_printer_command(const control_entry &entry, FILE *out, utility_request *request)
{
    driver->init();
    support::safe_strncpy(driver->docinfo_rec.driver, text_or_empty(prefs->get_item_text(QFI_DRIVER)),
                          sizeof(driver->docinfo_rec.driver));
    // Replaces the type the caller put in the request, so the later tests of request->type in
    // printer_control see the code of the command.
    request->type = entry.code;
    driver->controlinfo_rec.control = entry.code;
    int r = driver->printer_control(out);
    if (r != QF_OK) {
        // The driver may hold a half-opened printer: release it.
        driver->end_control();
        g_os->printfatal("control::printer_control: begin_control failed");
        return r;
    }
    r = driver->control(&request->command, QF_CONTROL_RECORD_SIZE);
    if (r != QF_OK) {
        // The driver is released here as well, but the caller gets the error of the command, not
        // that of the release.
        driver->end_control();
        return r;
    }
    r = driver->end_control();
    if (r != QF_OK)
        g_os->printfatal("control::printer_control: end_control failed");
    return r;
}

// Joins the arguments with spaces into one log line; argv must end with a null entry. Without
// memory the line is dropped and the caller carries on.
void control_log_arguments(const char *lead, const char *const *argv)
{
    size_t size = 1;
    // One extra byte per argument covers the separator, plus one for the end: "ab" and "c" reserve
    // 6 bytes, and "ab c" needs 5.
    for (int i = 0; argv[i]; i++)
        size += std::strlen(argv[i]) + 1;
    char *line = static_cast<char *>(g_support->memalloc((uint32_t)size, "control::log_arguments"));
    if (!line)
        return;
    line[0] = '\0';
    for (int i = 0; argv[i]; i++) {
        if (i)
            support::safe_strncat(line, " ", size);
        support::safe_strncat(line, argv[i], size);
    }
    if (lead)
        g_os->printlog(lead);
    g_os->printlog_text(line);
    g_support->memfree(line);
}

// Returns a descriptor the caller must close, -1 when no pipe has to be opened, or -2 when the
// path is refused. Standard error given as /dev/fd/2 is already open and counts as -1.
int control_open_progress(const char *path)
{
    if (!path || !path[0] || std::strcmp(path, "/dev/fd/2") == 0)
        return -1;
    // The progress pipe is the progress window's FIFO: it is never created here, never reached
    // through a link, and a pipe nobody reads any more is refused instead of waited for.
    int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -2;
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    // Checks the opened descriptor rather than the path, so the answer applies to the very object
    // that will be written. Non-blocking mode served only the open; it is taken off so that writes
    // to a full pipe wait instead of failing.
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -2;
    }
    return fd;
}

// Builds the command line from the selected configuration, starts the tool and blocks until it
// ends. The chart is to arrive in the file named by output.
int control::run_chart_tool(const char *chart, const char *output, const char *progress_path)
{
    // Texts of the arguments, each in its own buffer.
    enum { n_args = 23 };
    // n_args must equal the number of add calls below, since add does not check the bound. The 32
    // spare bytes hold the option text before a value, 22 characters for the longest; a longer
    // value is cut.
    char args[n_args][QF_PATH_MAX + 32];
    const char *argv[n_args + 1];
    int n = 0;
    // A non-null text selects the string form, otherwise the number is formatted. Texts therefore
    // go through text_or_empty: a null one would pass an int to a %s format.
    auto add = [&](const char *fmt, const char *text, int value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        if (text)
            std::snprintf(args[n], sizeof(args[n]), fmt, text);
        else
            std::snprintf(args[n], sizeof(args[n]), fmt, value);
#pragma GCC diagnostic pop
        argv[n] = args[n];
        n++;
    };
    // CD media take their page size from the CD size item, other papers from the default page
    // size.
    const int page_size = prefs->get_item_id(QFI_PROFILEPAPER) == paper_class_cd
                              ? prefs->get_item_value(QFI_CDSIZE)
                              : prefs->get_item_default(QFI_PAGESIZE);
    add("%s", text_or_empty(chart_tool_), 0);
    add("-g2", nullptr, 0);
    add("-d%s", text_or_empty(prefs->get_item_text(QFI_DRIVER)), 0);
    add("-c%d", nullptr, prefs->get_item_id(QFI_CARTRIDGE));
    add("-q%d", nullptr, prefs->get_item_id(QFI_QUALITY));
    add("-m%d", nullptr, prefs->get_item_id(QFI_PAPER));
    add("-i%d", nullptr, prefs->get_item_id(QFI_FEED));
    add("-o%d", nullptr, prefs->get_item_id(QFI_TRAY));
    add("-t%d", nullptr, prefs->get_item_id(QFI_DITHERING));
    add("-f%d", nullptr, page_size);
    add("--testpage=%s", text_or_empty(chart), 0);
    add("--qfordernumber=%s", text_or_empty(prefs->get_item_strval(QFI_ORDERNUMBER)), 0);
    add("--qfname=%s", text_or_empty(prefs->get_item_strval(QFI_USERNAME)), 0);
    add("--qfemail=%s", text_or_empty(prefs->get_item_strval(QFI_EMAIL)), 0);
    add("--qfinkmanufacturer=%s", text_or_empty(prefs->get_item_strval(QFI_INKMAKER)), 0);
    add("--qfinkname=%s", text_or_empty(prefs->get_item_strval(QFI_INKNAME)), 0);
    add("--qfpapermanufacturer=%s", text_or_empty(prefs->get_item_strval(QFI_PAPERMAKERNAME)), 0);
    add("--qfpapername=%s", text_or_empty(prefs->get_item_strval(QFI_PAPERNAMETEXT)), 0);
    add("--qfinklimit=%d", nullptr, prefs->get_item_value(QFI_PROFILEMAXINK));
    add("--qfhqmode=%d", nullptr, prefs->get_item_value(QFI_PROFILE3C));
    add("--qfpaperclass=%d", nullptr, prefs->get_item_id(QFI_PROFILEPAPER));
    add("%s", "/dev/null", 0);
    add("%s", text_or_empty(output), 0);
    argv[n] = nullptr;
    control_log_arguments(nullptr, argv);

    const int err = control_open_progress(progress_path);
    // Only a refused pipe stops the run, before any process exists; -1 goes on without one.
    if (err == -2) {
        g_os->printerror("control::printer_control: progress output does not open");
        return QF_NOT_OPENED;
    }
    os_class::child_io io = {-1, -1, err, nullptr};
    int pid = 0;
    int r = os_class::start_process(argv, &io, 0, &pid);
    // The child has its own copy by now. Keeping this one open during the wait would stop the
    // reader of the pipe from seeing its end when the tool exits.
    if (err >= 0)
        ::close(err);
    int code = 0, signal_number = 0;
    if (r == QF_OK)
        r = os_class::wait_process(pid, &code, &signal_number);
    if (r != QF_OK) {
        g_os->printerror("control::printer_control: chart tool not started");
        return QF_FAILED;
    }
    if (signal_number) {
        g_os->printerror("control::printer_control: chart tool ended by signal %d", signal_number);
        return QF_FAILED;
    }
    // Tested before the general case, or a missing tool would be reported as an abort by the user.
    if (code == exit_not_run) {
        g_os->printerror("chart tool qfprint not found");
        return QF_NOT_OPENED;
    }
    // Any other non-zero exit code counts as an abort.
    if (code != 0) {
        g_os->printlog("user aborted printing of profile chart");
        return QF_ABORTED;
    }
    return QF_OK;
}

// Reads the measurement file at path and writes either the accuracy report or the profile data to
// the request's output path. The reader is deleted on every way out, but closed only after a
// successful open.
int control::evaluate_measurement(const char *path, utility_request *request)
{
    cgats *reader = new (std::nothrow) cgats();
    if (!reader)
        return QF_NO_MEMORY;
    int r = reader->open(path);
    if (r != QF_OK) {
        g_os->printlog_nolf("utility::printer_control: cgats->open_file failed ret=%d file=", r);
        g_os->printlog_text(path);
        delete reader;
        return r;
    }
    if (request->evaluation) {
        // The report goes through a replaceable function, set to write_accuracy_report by the
        // constructor; with none set, the evaluation fails.
        if (evaluation_writer_) {
            r = evaluation_writer_(reader, request->output_path, prefs);
        } else {
            g_os->printerror("control::printer_control: no accuracy report writer");
            r = QF_FAILED;
        }
    } else {
        r = reader->write_profile_data(request->output_path, request->id_string);
    }
    if (r != QF_OK) {
        g_os->printerror("control::printer_control: measurement result not written (%d)", r);
        g_os->printerror_text(request->output_path);
    }
    reader->close();
    delete reader;
    return r;
}

// Runs page n: its data go to the device for a bidirectional entry, otherwise to a temporary file.
// Test pages, commands and charts are then queued, while a measurement request goes on to the
// measuring program and the evaluation. stage and result_kind tell the caller how far it came.
int control::printer_control(unsigned n, utility_request *request)
{
    if (!prefs || !driver || !request)
        return QF_FAILED;
    const control_entry *shared = get_page_entry(int(n));
    if (!shared) {
        g_os->printerror("control::printer_control: no page %d", int(n));
        return QF_FAILED;
    }
    // The entry buffer is shared: keep a copy for this run.
    const control_entry entry = *shared;
    const int k = command_count(prefs);
    // get_page_entry has already accepted n, so no upper bound is needed.
    const bool is_chart = int(n) >= test_page_count + k;

    // The closed-loop linearisation has a program of its own; an empty job is no answer.
    if (request->type == CONTROL_AUTOLINEARIZE) {
        g_os->printerror("control::printer_control: AUTOLINEARIZE is not started from here");
        return QF_FAILED;
    }

    // temp_path names the file to delete and stays empty when the device is written directly.
    // print_path names the file to print, which can be a prepared page of the share directory;
    // keeping them apart means drop_temp never removes that page.
    char temp_path[QF_PATH_MAX] = "";
    char print_path[QF_PATH_MAX] = "";
    FILE *out = nullptr;
    int r = QF_OK;
    if (entry.bidi) {
        out = open_direct_device(this, &r);
        if (!out)
            return r;
    } else {
        int fd = -1;
        if (g_os->create_temp_file(temp_path, nullptr, &fd) != QF_OK)
            return QF_NOT_OPENED;
        // From here the stream owns the descriptor; only if fdopen fails must it be closed
        // separately.
        out = fdopen(fd, "w+b");
        if (!out) {
            ::close(fd);
            g_os->delete_file(temp_path);
            return QF_NOT_OPENED;
        }
        support::safe_strncpy(print_path, temp_path, sizeof(print_path));
        // Marks commands and charts as raw data where CUPS is not in use. The 3 stands for the
        // number of test pages set in open.
        if (n >= 3 && !g_os->use_cups()) {
            std::fputs("[Quillforge_Header_Start]\n", out);
            std::fputs("QFHEADER=raw\n", out);
            std::fputs("[Quillforge_Header_Stop]\n", out);
        }
    }
    auto drop_temp = [&]() {
        if (temp_path[0])
            g_os->delete_file(temp_path);
    };

    // These pages send no printer command. A chart has nothing written yet, because its tool fills
    // the file after the stream is closed.
    if (int(n) < test_page_count || is_chart || request->type == CONTROL_COLORMEASURE) {
        // Page 0 is generated here, which is why test_page_files has no name for it; pages 1 and 2
        // only redirect print_path to a prepared file.
        if (n == 0) {
            write_status_page(out);
        } else if (n < 3) {
            g_os->get_share_dir(print_path);
            os_class::append_path(print_path, "dump");
            os_class::append_path(print_path, test_page_files[n]);
        }
        // Set ahead of the actual printing; the failure paths of writing, the chart tool and the
        // queue put both back to 0.
        request->stage = 1;
        request->result_kind = UTILITY_PAGE_PRINTED;
    } else {
        r = run_printer_command(entry, out, request);
        if (r != QF_OK) {
            // A failed command leaves nothing worth printing, so the stream and the temporary file
            // go before the return.
            std::fclose(out);
            drop_temp();
            return r;
        }
    }
    // Everything written must have reached the file.
    if ((std::ferror(out) | std::fclose(out)) != 0) {
        g_os->printerror("control::printer_control: page not written");
        request->stage = 0;
        request->result_kind = 0;
        drop_temp();
        return QF_WRITE_FAILED;
    }

    if (is_chart) {
        r = run_chart_tool(chart_table[int(n) - test_page_count - k].chart_name, temp_path,
                           request->progress_path);
        if (r != QF_OK) {
            request->stage = 0;
            request->result_kind = 0;
            drop_temp();
            return r;
        }
    }
    // The data went straight to the printer, so there is no file to queue or delete.
    if (entry.bidi)
        return QF_OK;

    if (request->type != CONTROL_COLORMEASURE) {
        // Test pages are queued as ordinary documents, commands and charts as raw data the queue
        // must not convert.
        const int raw = n >= 3;
        r = g_os->print_file_to_queue(text_or_empty(prefs->get_item_strval(QFI_SHORT)),
                                      raw ? "Quillforge Toolbox" : "Quillforge Testpage", print_path,
                                      raw);
        // Deleted whether or not the queue accepted the job, so print_file_to_queue must be
        // finished with the file when it returns.
        drop_temp();
        if (r != QF_OK) {
            g_os->printerror("control::printer_control: page not accepted by the queue (%d)", r);
            request->stage = 0;
            request->result_kind = 0;
        }
        return r;
    }

    // The built-in measurement: the measuring program writes its file where the page was.
    r = utility::hpdecm_colormeasure(this, print_path, request, entry.params[0]);
    if (r != QF_OK) {
        // Replaces the result set when the page was prepared, so the caller can tell a failed
        // measurement from a printed page.
        request->result_kind = UTILITY_MEASUREMENT_FAILED;
        return r;
    }
    // Reads the file the measuring program has just written, so it can only follow a successful
    // measurement.
    r = evaluate_measurement(print_path, request);
    if (r != QF_OK) {
        request->result_kind = UTILITY_MEASUREMENT_FAILED;
        return r;
    }
    request->stage = 1;
    request->result_kind = UTILITY_MEASUREMENT_EVALUATED;
    drop_temp();
    return QF_OK;
}
