// The system layer object: one per process, holding the directories and values of the system
// configuration file, the language, the log and the services of the operating system.
#ifndef QF_SYSTEM_OS_CLASS_H
#define QF_SYSTEM_OS_CLASS_H

#include <cstdint>
#include <cstdio>
#include <mutex>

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
    int get_use_gsmorv() const { return use_gsmorv_; }
    int get_convert_pdf() const { return convert_pdf_; }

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
    // Writes a text unchanged to the log stream or file; nothing when the log switch is off.
    void writelogfile(const char *text);
    // Cuts a file to its last keep bytes: 0, -5 not opened, -4 no memory, -9 not rewritten.
    int truncate_logfile(const char *path, long keep);
    // Full path of this program's log file.
    void get_logfile_path(char *buf) const;

    // ---- files, processes, pipes, threads, events, timers and dates ----
    // @files-processes-api

    // ---- user and global settings, saving settings as administrator ----
    // @user-settings-api

private:
    void init_user_temp();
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
    char log_name_[64];
    char log_path_[QF_PATH_MAX];
    std::mutex log_lock_;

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
    int use_gsmorv_;
    int convert_pdf_;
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
};

// The system layer object of the process.
extern os_class *g_os;

#endif
