// The system layer object: one per process, holding the directories and values of the system
// configuration file, the language, the log and the services of the operating system.
#ifndef QF_SYSTEM_OS_CLASS_H
#define QF_SYSTEM_OS_CLASS_H

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "support/result_codes.h"

// Length of every path and text field of the system layer, terminator included.
#define QF_PATH_MAX 260

// Log file names of the programs.
#define QF_LOG_COMPOSER "quillforge_composer.log"
#define QF_LOG_FILTER "quillforge_filter.log"
#define QF_LOG_MONITOR "quillforge_monitor.log"

// Default location of the system configuration file and the variable that names another.
#define QF_SYSTEM_CONFIG_DEFAULT "/etc/quillforge/system.cfg"
#define QF_SYSTEM_CONFIG_ENV "QUILLFORGE_SYSTEM_CONFIG"

class os_class {
public:
    // Bytes of the log file kept by the cut before a process first writes to it.
    static const long log_keep_bytes = 131072;
    // Size of the log line buffer.
    static const int log_buffer_size = 3072;

    explicit os_class(const char *log_name = QF_LOG_COMPOSER);
    ~os_class();

    // ---- start-up and configuration ----
    // Reads the system configuration file (the given path, QUILLFORGE_SYSTEM_CONFIG, or the
    // default), fills home, user and language, adjusts PATH and the temporary directory; 0.
    int init(const char *config_path = nullptr);
    // Seeds the C library's random numbers (init seeds them with the time; tests that need
    // repeatable builds seed them here).
    void seed_random(unsigned seed);
    // Writes the system configuration file; 0, -5 when it cannot be created, -9 write failed.
    int write_system_config(const char *path = nullptr);
    // Home directory to use instead of the password database entry (set before init).
    void set_home_override(const char *home);
    // Switches the chosen language and character set on (1) or back to "en"/"UTF-8" (0).
    void set_use_language(int on);
    const char *get_language() const;
    const char *get_charset() const;
    int get_language_defaulted() const { return language_defaulted_; }
    int get_config_path_given() const { return config_path_given_; }
    int get_accurate_screens() const { return accurate_screens_; }
    const char *get_user_name() const { return user_name_; }
    const char *get_display() const;
    int cups_dirs_present() const;
    int threads_available() const { return 1; }
    int get_cpu_count() const { return 1; }
    int use_cups() const { return 1; }

    // ---- directory copies into a caller's 260-byte buffer ----
    void get_share_dir(char *buf) const;
    void get_oem_dir(char *buf) const;
    void get_profiles_dir(char *buf) const;
    void get_config_dir(char *buf) const;
    void get_user_dir(char *buf) const;
    void get_home_dir(char *buf) const;
    void get_printcap_file(char *buf) const;
    void get_spool_dir(char *buf) const;
    void get_bin_dir(char *buf) const;
    void get_filters_dir(char *buf) const;
    void get_temp_dir(char *buf) const;
    void get_log_dir(char *buf) const;
    void get_var_dir(char *buf) const;
    void get_socket_dir(char *buf) const;
    void get_doc_dir(char *buf) const;
    void get_man_dir(char *buf) const;
    void get_browser(char *buf) const;
    int get_ghostscript_name(char *buf) const;
    void clear_dir_name(char *buf) const;
    const char *get_cups_settings_dir() const { return cups_settings_dir_; }
    const char *get_cups_backend_dir() const { return cups_backend_dir_; }
    const char *get_cups_driver_dir() const { return cups_driver_dir_; }
    const char *get_cups_lib_dir() const { return cups_lib_dir_; }
    const char *get_cups_lib64_dir() const { return cups_lib64_dir_; }
    const char *get_spooldir_owner_mode(int *mode) const;
    const char *get_spoolfile_owner_mode(int *mode) const;
    void set_cups_lib_dir(const char *dir);
    void set_install_dir(const char *dir);
    void set_browser(const char *browser);
    void set_temp_dir_in_use(const char *dir);

    // Single values of the system configuration.
    int get_cups_flag() const { return cups_flag_; }
    int get_unit() const { return unit_; }
    int get_installation_state() const { return installation_state_; }
    int get_daemon_start() const { return daemon_start_; }
    const char *get_daemon_user() const { return daemon_user_; }
    const char *get_daemon_group() const { return daemon_group_; }
    int get_daemon_port() const { return daemon_port_; }
    int get_daemon_server() const { return daemon_server_; }
    // Seconds the filter waits for a word from the peer of a raw-container job (QFDAEMON_ANSWERTIMEOUT).
    int get_daemon_answer_timeout() const { return daemon_answer_timeout_; }
    int get_use_gsmorv() const { return use_gsmorv_; }
    int get_convert_pdf() const { return convert_pdf_; }
    // 1 when the IEEE 1284.4 packets of a job are traced into the log directory.
    int get_ieee_trace() const { return ieee_trace_; }
    // The job key the large-format printers take in their job start (QF_LFJOBKEY).
    const char *get_lf_job_key() const { return lf_job_key_; }
    // The profile report of chart orders: the https:// endpoint (QF_REPORTURL, empty: no
    // report), a CA file to trust (QF_REPORTCAFILE, empty: the system's CAs) and the connect
    // and total time-outs in seconds (QF_REPORTCONNECTTIMEOUT 5, QF_REPORTTIMEOUT 15).
    const char *get_report_url() const { return report_url_; }
    const char *get_report_ca_file() const { return report_ca_file_; }
    int get_report_connect_timeout() const { return report_connect_timeout_; }
    int get_report_timeout() const { return report_timeout_; }
    // Seconds a Ghostscript child may run without delivering page data before the job is
    // ended (QF_GSTIMEOUT, default 900; 0 or less: no limit).
    int get_gs_timeout() const { return gs_timeout_; }

    // ---- path building ----
    // Appends "/" (unless the path ends with one) and the name, bounded to 260 bytes.
    static void append_path(char *path, const char *name);
    // A name with "/" is copied as a path; any other is taken under the profiles directory.
    void get_profile_path(char *buf, const char *name) const;
    void get_srgb_profile_path(char *buf) const;
    // "/" + dir + "/" + each part of rel + "/" + name, bounded to 260 bytes.
    static void build_path(char *buf, const char *dir, const char *rel, const char *name);
    // 1 when the configuration directory is writable (always 1 for root), else 0.
    int can_write_config() const;

    // ---- log ----
    void set_fatal_enabled(int on) { fatal_enabled_ = on; }
    void set_error_enabled(int on) { error_enabled_ = on; }
    void set_log_enabled(int on) { log_enabled_ = on; }
    int get_log_enabled() const { return log_enabled_; }
    // Sends every later text to an open stream (made unbuffered) instead of the log file.
    int set_logfile(FILE *stream);
    // One line: the format expanded with five integers and a line end (log switch).
    void printlog(const char *format, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0);
    // The format expanded with five integers, no line end (log switch).
    void printlog_nolf(const char *format, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0);
    // An error entry "ERROR:" line and the message line (error and log switches).
    void printerror(const char *format, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0);
    // "FATAL " and then the error entry (fatal switch).
    void printfatal(const char *format, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0);
    // A text from outside the program, written unchanged with a line end (log switch).
    void printlog_text(const char *text);
    // An error entry whose message is a text from outside the program (error switch).
    void printerror_text(const char *text);
    // A fatal entry "FATAL ERROR:" and the message line, written whole in one piece, or
    // nothing when the fatal, error or log switch is off.
    void printfatal_text(const char *text);
    // The message of the first error entry since the start or the last clear, whatever the
    // switches ("" when there was none): the cause a program names when its job failed.
    void get_first_error(char *buf, size_t size);
    void clear_first_error();
    // Writes a text unchanged to the log stream or file; nothing when the log switch is off.
    void writelogfile(const char *text);
    // Cuts a file to its last keep bytes: 0, -5 not opened, -4 no memory, -9 not rewritten.
    int truncate_logfile(const char *path, long keep);
    // Full path of this program's log file.
    void get_logfile_path(char *buf) const;
    // The log file this process writes: the program's log file when it is this user's own
    // (or can be made), else "<name>-<user>.log" beside it, else the program's log file in a
    // private temporary directory; empty when none is this user's (the log then goes to
    // standard error). Chosen at the first write.
    const char *get_chosen_logfile() const { return log_path_; }
    // Creates a new diagnostic file "<stem><n><suffix>" beside the log files, exclusively
    // and 0600, with the first free n below 1000: the open descriptor (write only, the
    // caller closes it) and its path in path (260 bytes), or -1.
    int create_log_side_file(const char *stem, const char *suffix, char *path) const;

    // ---- files, processes, pipes, threads, events, timers and dates ----
    // @files-processes-api
    // Temporary names: "<temporary dir>/qf<pid>_<n>.tmp", n a process-wide counter; nothing is
    // created. Use create_temp_file/create_temp_dir wherever the name is then created.
    void make_temp_name(char *buf);
    void make_temp_pipe_name(char *buf);
    // Creates a fresh temporary file exclusively (mode 0600, never through an existing name or
    // link), named as make_temp_name followed by suffix (or none); a clash takes the next
    // counter. 0 with the name in buf (260 bytes) and, when fd is given, the open descriptor
    // (read-write, close-on-exec; the caller closes it); -5 when no file could be created.
    int create_temp_file(char *buf, const char *suffix = nullptr, int *fd = nullptr);
    // Creates a fresh temporary directory of mode 0700 under the same rule; 0 or -5.
    int create_temp_dir(char *buf);
    // Removes this user's temporary files and directories whose names carry the id of a
    // process that no longer runs (left by a job that was killed); the count removed.
    int remove_stale_temp_files();
    // 0 when the directory can be opened, -5 when it does not exist, -999 otherwise.
    int check_dir(const char *path);
    // Creates every missing directory of the path (mode 0755, or the given mode); 1 when a
    // creation fails, -999 for a path of 258 or more characters without a final "/", else 0.
    int make_dirs(const char *path, int mode = 0755);
    // Creates the user directory (mode 0755); 0.
    int create_user_dir();
    // Calls callback(data, name) for every subdirectory not beginning with "."; stops when the
    // callback returns -1; 0.
    int scan_subdirs(const char *dir, int (*callback)(void *data, const char *name), void *data);
    // For every entry of dir except dot names and "quillforge.ctf": mode 0 copies each plain file
    // into the directory target, mode 1 deletes it, mode 2 creates "<target>.ink" inside each
    // subdirectory. 0, 1 when dir cannot be opened, or in mode 0 the first failed copy.
    int scantempdir(const char *dir, const char *target, int mode);
    // Creates "<name>.ink" in every subdirectory of "quillforge" under the var directory.
    int create_ink_info_files(const char *name);
    // 0 deleted, 1 failed (remove_file also takes an empty directory).
    int delete_file(const char *path);
    int remove_file(const char *path);
    // Mode 0666, or the given mode; 0.
    int make_world_writable(const char *path);
    int set_file_mode(const char *path, int mode);
    // Copies source ("-": standard input, left open) to dest: 0, -4 no memory, -5 not opened,
    // -9 a write or the close failed, -10 a read failed; after a failure no partial plain
    // file is left at dest.
    int copyfile(const char *source, const char *dest);
    // The flag file <var>/quillforge/<first>/<middle>/<last>: 1 when it exists (its first line
    // is logged, the file deleted when del is set); 0 when not, after creating it holding text
    // and a line end when text is given. A refused name component counts as "not found".
    int check_flag_file(const char *first, const char *last, const char *middle, int del,
                        const char *text);
    // Checks a name from a job or a peer that becomes a path component: 0 when usable, -5 when
    // it is empty, ".", ".." or holds "/" (logged as "<who>: refused name " and the name).
    int check_name_component(const char *name, const char *who);
    // One line of standard input without its line end; 1 at end of input, else 0.
    int read_stdin_line(char *buf, int size);

    // Redirections of a child started by the process core: each descriptor becomes the child's
    // standard input, output or error (-1 keeps the caller's); workdir (or none) is entered
    // before the program starts. keep_fd (-1 none, else a descriptor above 2 that no
    // redirection replaces) stays open in the child under its own number; all other
    // descriptors of the system layer are close-on-exec.
    struct child_io {
        int in_fd;
        int out_fd;
        int err_fd;
        const char *workdir;
        int keep_fd = -1;
        // 1: the child gets SIGTERM when this process ends, also by SIGKILL.
        int end_with_parent = 0;
    };
    // The process core: starts argv[0] (searched in PATH) with the argument vector argv (ended
    // by a null pointer), without a shell, SIGPIPE at its default and no signal blocked.
    // detach 0: *pid gets the child's id; the caller reaps it with wait_process/poll_process.
    // detach 1: the child runs under a short-lived intermediate process that is reaped here,
    // so it never stays behind as a zombie; *pid (may be null) gets 0.
    // 0 started, -999 no program given or no process. A program that cannot be executed (or a
    // working directory that cannot be entered) ends the child with exit code 127.
    static int start_process(const char *const *argv, const child_io *io, int detach, int *pid);
    // Waits for a child: 0 with its exit code (128 + the signal number when a signal ended it),
    // -999 when waiting fails.
    static int wait_process(int pid, int *exit_code);
    // The same, with the number of the signal that ended the child in *signal_number (0 when
    // it exited).
    static int wait_process(int pid, int *exit_code, int *signal_number);
    // Tests a child without waiting: 1 ended (exit code stored), 0 still running, -999 failure.
    static int poll_process(int pid, int *exit_code);
    static int poll_process(int pid, int *exit_code, int *signal_number);
    // Runs a program from an argument vector, without a shell, and waits: its exit code, or
    // -999 when it could not be started.
    int run_command(const char *const *argv);
    // Runs a fixed or configured command line through "/bin/sh -c" and waits: the shell's
    // exit code; -999 for a line of QF_SHELL_LINE_MAX or more characters (refused, logged).
    // Outside values go into such a line only through shell_quote_append.
    int run_command(const char *command_line);
    // Starts a program from an argument vector in the background and returns at once; the child
    // is reaped by the system (no zombie). 0, or -999 when it could not be started.
    int run_detached(const char *const *argv);
    // The same for a command line through "/bin/sh -c" (refused as with run_command).
    int run_detached(const char *command_line);
    int run_detached2(const char *command_line);
    // Runs the script "create-logfile" of the filters directory with the archive path
    // "<home>/quillforge-log-<yyyymmdd>.tar" as its one argument; buf (260 bytes) gets the
    // archive path with ".gz". 0, the script's non-zero exit code, or -999 not started.
    int create_log_archive(char *buf);

    // Named pipes and device files (struct os_pipe, system/os_pipe.h).
    // A new record for path, not opened; nullptr without memory.
    struct os_pipe *new_pipe(const char *path, char mode, int blocking);
    // A FIFO of mode 0600 under a fresh temporary name, deleted when closed; nullptr (logged)
    // when it cannot be made.
    struct os_pipe *create_pipe(char mode, int blocking);
    // Opens the record's path by its access mode, non-blocking unless blocking; 0 or -5.
    int create_temp_pipe(struct os_pipe *p);
    // Bytes read; 0 when nothing is available yet; -1 at end of data or on an error.
    int pipe_read(struct os_pipe *p, void *buf, int size);
    // Bytes written; 0 when it would block; -1 on an error or when nothing was written.
    int pipe_write(struct os_pipe *p, const void *data, int size);
    // Waits until data can be read: 0 ready, -2 time-out, -25 when waiting fails.
    int pipe_wait(struct os_pipe *p, int ms);
    // Flushes the descriptor to the device.
    void pipe_sync(struct os_pipe *p);
    // Closes the descriptor, deletes an own FIFO and releases the record.
    void pipe_close(struct os_pipe *p);

    // Threads, events and locks (struct os_event, system/os_event.h; locks share its layout).
    // A joinable thread running start(arg): its handle, or 0 when it cannot be started.
    uint64_t createthread(void *(*start)(void *), void *arg);
    // Lets the calling thread alone run as a batch thread, one whose work runs ahead of the
    // threads waiting for it: it gets its share of the processors but does not take one from
    // a running thread when it wakes. QF_OK, or QF_FAILED where the system has no such class.
    int run_as_batch_thread();
    // Cancels a thread; its resources are released when it ends (do not wait for it then).
    void cancelthread(uint64_t handle);
    // Joins a thread: its result as a 32-bit integer, 0 when the join fails.
    int waitforthread(uint64_t handle);
    // A new event with its flag clear; nullptr when it cannot be made.
    struct os_event *create_event();
    // Sets the flag and wakes one waiter.
    void signal_event(struct os_event *ev);
    // Waits for the flag (ms 0: without limit) and clears it: 1 signalled, 0 time-out.
    int wait_event(struct os_event *ev, int ms);
    void delete_event(struct os_event *ev);
    // A plain mutex in the event layout; nullptr when it cannot be made.
    struct os_event *create_lock();
    void lock(struct os_event *lk);
    void unlock(struct os_event *lk);
    void delete_lock(struct os_event *lk);
    // One SIGALRM after ms milliseconds that interrupts a blocking call (0 cancels); 0 or -999.
    // It acts on the whole process: one user at a time.
    int set_alarm_ms(int ms);

    // Time and dates.
    void sleep_ms(int ms);
    // Day, month (1..12), year, hour, minute and second of the local time now.
    void get_local_time(int *day, int *month, int *year, int *hour, int *minute, int *second);
    // Processor time used by the process.
    void get_cpu_time(int *seconds, int *milliseconds);
    // Processor time used by the calling thread.
    void get_thread_cpu_time(int *seconds, int *milliseconds);
    // Time on a clock that only moves forwards (wall time, not the time of day).
    void get_monotonic_time(int *seconds, int *milliseconds);
    // The same clock in milliseconds, for deadlines.
    static int64_t monotonic_ms();
    // "07-Mar-2026 09:05" into buf (at least 32 bytes); a month outside 1..12 shows as "???".
    void format_date_fields(int year, int month, int day, int hour, int minute, char *buf);
    // The same for a time value in local time, and for now.
    void format_date(int64_t time_value, char *buf);
    void format_current_date(char *buf);
    // "15-Mar-2026" gives 20260315; 0 when the text does not match or the day is 0; a month
    // name not in the table counts as 0.
    int parse_date(const char *text);

    // ---- user and global settings, saving settings as administrator ----
    // @user-settings-api
    // Key names and files of the user and global settings.
    static constexpr const char *settings_section = "Tintwell_Settings";
    static constexpr const char *user_settings_file = "quillforge-user.cfg";
    static constexpr const char *global_settings_file = "quillforge-global.cfg";
    // Methods of authorize_and_save.
    enum { auth_su = 0, auth_sudo = 1, auth_pkexec = 2 };
    // Longest command line of the save as administrator, terminator included.
    static const int auth_line_max = 1024;
    // Installed replacement of the built-in save as administrator; gets its two arguments.
    typedef int (*save_routine)(int64_t first, int64_t second);

    // Reads (set 0) or writes (set 1) key of the user (user 1) or the global settings file.
    // Reading: 0 with the value in buf (260 bytes), 1 when section or key is missing, or the
    // open failure. Writing: 0, the failure of make_dirs, or the failure of the writer.
    int access_setting(const char *key, int set, int user, const char *value, char *buf);
    int get_user_setting(const char *key, char *buf);
    int get_global_setting(const char *key, char *buf);
    int set_user_setting(const char *key, const char *text);
    int set_global_setting(const char *key, const char *text);
    // The user directory (user 1) or the current configuration directory into buf.
    void get_settings_dir(int user, char *buf) const;
    // ---- manual and help browser ----
    // Opens the manual at the page of a topic in the user's browser, in the background: the
    // German manual for the language "de", the English one otherwise. A topic without a page
    // opens nothing; a command line over 359 characters is refused and logged.
    void open_manual_page(int topic);
    // Opens a URL in the user's browser in the background (the URL as one quoted word): 0, or
    // -999 when the line does not fit or the browser could not be started.
    int open_help_url(const char *url);
    // HelpBrowser, or "firefox" when absent; one buffer, overwritten by the next call.
    const char *get_help_browser();
    // Writes HelpBrowser; the result of set_user_setting.
    int set_help_browser(const char *text);
    // HotfolderDir into buf; the result of get_user_setting.
    int get_hotfolder_dir(char *buf);
    // Writes HotfolderDir and, when written, tells the running daemon of this process's own
    // user (SIGHUP), never another user's.
    int set_hotfolder_dir(const char *text);
    // Writes HotfolderType ("0" or "1").
    int set_hotfolder_type(int kind);

    // Save as administrator: 0 clears the mode; any other value sets it only when the
    // configuration directory cannot be written.
    void set_save_as_root(int flag);
    int get_save_as_root() const { return save_as_root_; }
    // 1 while a settings copy exists and the current directories point into it.
    int get_copy_mode() const { return copy_mode_; }
    // Seam for tests: the answer of the write test of the configuration directory that
    // set_save_as_root uses (-1: ask can_write_config, 0 or 1: that answer).
    void set_config_writable_seam(int state) { config_writable_seam_ = state; }
    // Makes the settings copy when needed, then the current configuration or profiles
    // directory into buf; the real directories while the mode is off.
    void get_config_dir_for_write(char *buf);
    void get_profiles_dir_for_write(char *buf);
    // The root of the settings copy into buf (empty before one was made).
    void get_settings_copy_dir(char *buf) const;
    // Mode on and no copy: makes the copy directory and copies the settings into it; copy
    // mode on when both worked. 0 (also when nothing was to do), or 1 (no copy is left).
    int make_settings_copy();
    // Creates the copy directory (mode 0700, a fresh unguessable name beginning with
    // "qf<pid>_") with "etc" and "profiles", and points the current directories there; 0,
    // or 1 when a directory cannot be created (nothing changed then).
    int make_settings_temp_dir();
    // Copies the plain files of the profiles and the configuration directory into the copy;
    // 0, or 1 when a directory cannot be read.
    int copy_settings_to_temp();
    // The reverse copy, for the setup program; 0 or 1.
    int copy_back_settings();
    // Points the copy and the current directories to an existing copy, for the setup program.
    void set_settings_dir(const char *dir);
    // In copy mode deletes the copy, leaves copy mode and points the current directories back
    // to the real ones; the result of deleting the "profiles" files (0, or 1). Else 0.
    int remove_settings_copy();
    // Mode and copy mode on: the save routine, or authorize_save; its result. Otherwise 0.
    int save_settings();
    // Installs the save routine with its first argument (the second becomes 0).
    void set_save_callback(save_routine routine, int64_t first);
    void set_save_callback_data(int64_t second);
    // -22 without a save routine; else remembers the command and returns the routine's result.
    int call_save_callback(const char *command);
    // authorize_save with the command remembered by call_save_callback.
    int save_settings_stored();
    // Keeps the password for su or sudo in scrambled form only: 0, -4, or -999 when its
    // scrambled form would not fit the field (nothing kept then).
    int set_auth_password(const char *text);
    // File that receives the output of the command run as administrator.
    void set_auth_output_file(const char *path);
    // Runs the save command through su or sudo, in the order AuthSudo suggests, and records
    // the method that was accepted: the command's exit code (0 when saved), -22 when both
    // refused, or the failure of the dialogue (-5, -999).
    int authorize_save(const char *command);
    // Runs the save command (command, or the setup program on the settings copy) with
    // administrator rights by method: the command's exit code, -22 refused, -5 no
    // pseudo-terminal, -999 a line over its cap or no process. With the mode off the command
    // runs directly.
    int authorize_and_save(int method, const char *command);

    // ---- raw print jobs and print commands ----
    // @print-jobs-api
    // Starts a raw job on the queue with the title as job and document name (the queue's filter
    // does not run): the job id, also in *job_id; 0 when no job was created (write nothing then).
    // With a document format (a MIME type) the document has that format instead, and the
    // queue's filters for it run.
    int open_print_job(const char *queue, const char *title, int *job_id,
                       const char *format = nullptr);
    // 1 when the last open_print_job failed because no print server answered, else 0.
    int print_server_missing() const;
    // Called by the print path before it opens a page of a raw job; does nothing.
    void page_open_hook();
    // Sends printer data of the open raw job: 0 when the server took it, 1 otherwise.
    int write_print_job(const void *data, int length);
    // Ends the open raw job: the print server's status (0 accepted).
    int close_print_job(const char *queue);
    // Cancels the open job instead of ending it, so that nothing of it prints: the print
    // server's status of the cancel (0 cancelled).
    int cancel_print_job(const char *queue);
    // Hands a finished file to the print system's lp command (title, "-o raw" when raw is set,
    // destination), every value one argument of its own, no shell; waits for it and logs the
    // command line. 0 when lp took the job; -999 (logged with lp's exit code) when lp could
    // not run or refused it.
    int print_file_to_queue(const char *queue, const char *title, const char *path, int raw);
    // Asks an LPD server for the short state of a queue: connects by TCP (5 s) and, on port
    // "515", sends the short queue-state request and reads the answer (3 s) into answer
    // (answer_size bytes, always terminated). peer_name (260 bytes) gets the peer's host name.
    // 0, -2 time-out, -12 no connection, -999 refused queue name or other failure.
    int query_lpd_queue(const char *host, const char *port, const char *queue, char *peer_name,
                        char *answer, int answer_size);

private:
    void init_user_temp();
    void use_private_temp_if_needed();
    void choose_logfile();
    void choose_language();
    void read_system_config(FILE *f);
    int write_config_lines(FILE *f, int with_header);
    void set_share_dir(const char *dir);
    void set_config_dir(const char *dir);
    void set_temp_dir(const char *dir);
    void printerrorfile(const char *format, int a, int b, int c, int d, int e);

    friend struct os_config_key;

    // log state
    FILE *log_stream_;
    int fatal_enabled_;
    int error_enabled_;
    int log_enabled_;
    int stream_set_;
    int cut_pending_;
    // The chosen log file is one of this user's own (not the shared one): created 0600.
    int log_private_;
    char log_name_[64];
    char log_path_[QF_PATH_MAX];
    std::mutex log_lock_;
    char first_error_[512];
    // Keeps the message of an error entry when it is the first one.
    void note_error(const char *message);

    // configuration
    char printcap_file_[QF_PATH_MAX];
    char browser_[QF_PATH_MAX];
    char config_dir_[QF_PATH_MAX];
    char profiles_dir_[QF_PATH_MAX];
    char oem_dir_[QF_PATH_MAX];
    char home_dir_[QF_PATH_MAX];
    char user_dir_[QF_PATH_MAX];
    char user_name_[QF_PATH_MAX];
    char share_dir_[QF_PATH_MAX];
    char spool_dir_[QF_PATH_MAX];
    char temp_dir_config_[QF_PATH_MAX];
    char temp_dir_[QF_PATH_MAX];
    char current_config_dir_[QF_PATH_MAX];
    char current_profiles_dir_[QF_PATH_MAX];
    char log_dir_[QF_PATH_MAX];
    char var_dir_[QF_PATH_MAX];
    char socket_dir_[QF_PATH_MAX];
    char bin_dir_[QF_PATH_MAX];
    char filters_dir_[QF_PATH_MAX];
    char doc_dir_[QF_PATH_MAX];
    char man_dir_[QF_PATH_MAX];
    char cups_driver_dir_[QF_PATH_MAX];
    char cups_settings_dir_[QF_PATH_MAX];
    char cups_lib_dir_[QF_PATH_MAX];
    char cups_backend_dir_[QF_PATH_MAX];
    char cups_lib64_dir_[QF_PATH_MAX];
    char spooldir_owner_[QF_PATH_MAX];
    int spooldir_mode_;
    char spoolfile_owner_[QF_PATH_MAX];
    int spoolfile_mode_;
    int daemon_start_;
    char daemon_user_[QF_PATH_MAX];
    char daemon_group_[QF_PATH_MAX];
    int daemon_port_;
    int daemon_server_;
    int daemon_answer_timeout_;
    int use_gsmorv_;
    int convert_pdf_;
    int ieee_trace_;
    char lf_job_key_[QF_PATH_MAX];
    char report_url_[QF_PATH_MAX];
    char report_ca_file_[QF_PATH_MAX];
    int report_connect_timeout_;
    int report_timeout_;
    int gs_timeout_;
    int cups_flag_;
    int16_t unit_;
    int accurate_screens_;
    char language_[QF_PATH_MAX];
    char charset_[QF_PATH_MAX];
    int use_language_;
    int installation_state_;
    int language_defaulted_;
    int config_path_given_;
    char scramble_key_[QF_PATH_MAX];
    char home_override_[QF_PATH_MAX];

    // state of the files and processes services
    // @files-processes-state

    // state of the user settings and the save-as-administrator mode
    // @user-settings-state
    int save_as_root_;
    int copy_mode_;
    int config_writable_seam_;
    char auth_password_[QF_PATH_MAX];     // scrambled form only
    char auth_output_file_[QF_PATH_MAX];
    save_routine save_routine_;
    int64_t save_arg_first_;
    int64_t save_arg_second_;
    const char *save_data_;
    char settings_copy_dir_[QF_PATH_MAX];
    char help_browser_[QF_PATH_MAX];
    // Deletes the files and directories of the settings copy; the result for "profiles".
    int delete_settings_copy();
    // Points the current directories back to the configuration and profiles directories.
    void restore_current_dirs();
    // Builds the save command line with its output redirection; 0 or -999 (over the cap).
    int build_save_line(const char *command, char *line, size_t cap);
    // The su or sudo dialogue over a pseudo-terminal.
    int authorize_on_terminal(int method, const char *line);
};

// The system layer object of the process.
extern os_class *g_os;

#endif
