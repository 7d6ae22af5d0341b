// The system layer object: construction with the configuration defaults, directory copies,
// path building and the configuration-directory write test.
#include "system/os_class.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/support.h"

// Holds the configuration values of the process in fixed 260-byte text fields and hands out copies
// of them. The constructor only fills in defaults, without touching the file system, and the
// private setters keep derived directories in step with the one they come from. The configuration,
// profiles and temporary directories exist twice, as the configured value and as the one in use;
// the copying getters, the profile lookup and the write test take the one in use. Path building
// works in the caller's buffer and is bounded to the same 260 bytes.
os_class *g_os = nullptr;

// Treats null as an empty text. The size is fixed, so dst must have room for QF_PATH_MAX bytes; a
// smaller field such as log_name_ has to be copied with its own size instead.
static void copy_field(char *dst, const char *src)
{
    support::safe_strncpy(dst, src ? src : "", QF_PATH_MAX);
}

os_class::os_class(const char *log_name)
    : log_stream_(nullptr), fatal_enabled_(1), error_enabled_(1), log_enabled_(1),
      stream_set_(0), cut_pending_(1), log_private_(0)
{
    support::safe_strncpy(log_name_, log_name ? log_name : QF_LOG_COMPOSER, sizeof(log_name_));
    // Empty until the log file is chosen at the first write.
    log_path_[0] = 0;
    first_error_[0] = 0;

    copy_field(printcap_file_, "/etc/printcap");
    copy_field(browser_, "firefox");
    // Goes through the setter so that the directory in use gets the same default; a plain
    // copy_field would leave current_config_dir_ uninitialised.
    set_config_dir("/etc/quillforge");
    set_share_dir("/usr/share/quillforge");
    copy_field(home_dir_, "");
    copy_field(user_dir_, "");
    copy_field(user_name_, "");
    copy_field(spool_dir_, "/var/spool/lpd");
    set_temp_dir("/tmp");
    copy_field(log_dir_, "/var/log");
    copy_field(var_dir_, "/var");
    copy_field(socket_dir_, "/var/tmp");
    copy_field(bin_dir_, "/usr/bin");
    copy_field(filters_dir_, "/usr/share/quillforge/lib");
    copy_field(doc_dir_, "/usr/share/quillforge/doc");
    copy_field(man_dir_, "");
    copy_field(cups_driver_dir_, "/usr/share/cups/model");
    copy_field(cups_settings_dir_, "/etc/cups/ppd");
    set_cups_lib_dir("/usr/lib/cups");
    copy_field(cups_lib64_dir_, "/usr/lib64/cups");
    copy_field(spooldir_owner_, "lp");
    // Octal, like the spool file mode below: 0755 lets everyone list the directory, while 0640
    // keeps spool files from users outside the group.
    spooldir_mode_ = 0755;
    copy_field(spoolfile_owner_, "lp");
    spoolfile_mode_ = 0640;
    daemon_start_ = 1;
    copy_field(daemon_user_, "lp");
    copy_field(daemon_group_, "lp");
    daemon_port_ = 5552;
    daemon_server_ = 1;
    daemon_answer_timeout_ = 30;
    use_gsmorv_ = 1;
    convert_pdf_ = 0;
    cups_flag_ = 0;
    unit_ = 0;
    accurate_screens_ = 1;
    ieee_trace_ = 0;
    // A placeholder: printers of the maker may expect their own key.
    copy_field(lf_job_key_, "00000000");
    report_url_[0] = report_ca_file_[0] = '\0';
    report_connect_timeout_ = 5;
    report_timeout_ = 15;
    gs_timeout_ = 900;
    copy_field(language_, "en");
    copy_field(charset_, "UTF-8");
    // While this is 0 the getters answer "en" and "UTF-8" whatever language_ and charset_ hold.
    use_language_ = 0;
    installation_state_ = 0;
    language_defaulted_ = 1;
    config_path_given_ = 0;
    copy_field(scramble_key_, support::default_scramble_key());
    copy_field(home_override_, "");
    // @files-processes-init
    // @user-settings-init
    save_as_root_ = 0;
    copy_mode_ = 0;
    config_writable_seam_ = -1;
    copy_field(auth_password_, "");
    copy_field(auth_output_file_, "/dev/null");
    save_routine_ = nullptr;
    save_arg_first_ = 0;
    save_arg_second_ = 0;
    save_data_ = nullptr;
    copy_field(settings_copy_dir_, "");
    copy_field(help_browser_, "");
}

os_class::~os_class()
{
}

// ---- fields with side effects ----

void os_class::set_share_dir(const char *dir)
{
    copy_field(share_dir_, dir);
    copy_field(oem_dir_, dir);
    append_path(oem_dir_, "oem");
    copy_field(profiles_dir_, dir);
    append_path(profiles_dir_, "profiles");
    copy_field(current_profiles_dir_, profiles_dir_);
}

void os_class::set_config_dir(const char *dir)
{
    copy_field(config_dir_, dir);
    copy_field(current_config_dir_, dir);
}

void os_class::set_temp_dir(const char *dir)
{
    copy_field(temp_dir_config_, dir);
    copy_field(temp_dir_, dir);
}

// The backend directory follows the library directory: "/usr/lib/cups" gives
// "/usr/lib/cups/backend".
void os_class::set_cups_lib_dir(const char *dir)
{
    copy_field(cups_lib_dir_, dir);
    copy_field(cups_backend_dir_, dir);
    support::safe_strncat(cups_backend_dir_, "/backend", QF_PATH_MAX);
}

// Moves the share, doc and lib directories only; the oem and profiles directories keep their
// earlier values, unlike with set_share_dir.
void os_class::set_install_dir(const char *dir)
{
    copy_field(share_dir_, dir);
    copy_field(doc_dir_, dir);
    append_path(doc_dir_, "doc");
    copy_field(filters_dir_, dir);
    append_path(filters_dir_, "lib");
}

void os_class::set_browser(const char *browser)
{
    copy_field(browser_, browser);
}

// Leaves temp_dir_config_ alone, so the configured directory is not lost when another one is used.
void os_class::set_temp_dir_in_use(const char *dir)
{
    copy_field(temp_dir_, dir);
}

void os_class::set_home_override(const char *home)
{
    copy_field(home_override_, home);
}

void os_class::set_use_language(int on)
{
    use_language_ = on;
}

// The result points to a literal or into this object, so the caller must not free it.
const char *os_class::get_language() const
{
    return use_language_ ? language_ : "en";
}

const char *os_class::get_charset() const
{
    return use_language_ ? charset_ : "UTF-8";
}

// Null when the variable is not set, so callers must test the result.
const char *os_class::get_display() const
{
    return std::getenv("DISPLAY");
}

// stat follows symbolic links, so a link to a directory counts as one; a missing path gives 0.
static int is_dir(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The driver directory is required, but either library directory will do, since systems differ in
// which of the two they have.
int os_class::cups_dirs_present() const
{
    return is_dir(cups_driver_dir_) && (is_dir(cups_lib_dir_) || is_dir(cups_lib64_dir_));
}

// ---- directory copies ----

void os_class::get_share_dir(char *buf) const { copy_field(buf, share_dir_); }
void os_class::get_oem_dir(char *buf) const { copy_field(buf, oem_dir_); }
void os_class::get_profiles_dir(char *buf) const { copy_field(buf, current_profiles_dir_); }
void os_class::get_config_dir(char *buf) const { copy_field(buf, current_config_dir_); }
void os_class::get_user_dir(char *buf) const { copy_field(buf, user_dir_); }
void os_class::get_home_dir(char *buf) const { copy_field(buf, home_dir_); }
void os_class::get_printcap_file(char *buf) const { copy_field(buf, printcap_file_); }
void os_class::get_spool_dir(char *buf) const { copy_field(buf, spool_dir_); }
void os_class::get_bin_dir(char *buf) const { copy_field(buf, bin_dir_); }
void os_class::get_filters_dir(char *buf) const { copy_field(buf, filters_dir_); }
void os_class::get_temp_dir(char *buf) const { copy_field(buf, temp_dir_); }
void os_class::get_log_dir(char *buf) const { copy_field(buf, log_dir_); }
void os_class::get_var_dir(char *buf) const { copy_field(buf, var_dir_); }
void os_class::get_socket_dir(char *buf) const { copy_field(buf, socket_dir_); }
void os_class::get_doc_dir(char *buf) const { copy_field(buf, doc_dir_); }
void os_class::get_man_dir(char *buf) const { copy_field(buf, man_dir_); }
void os_class::get_browser(char *buf) const { copy_field(buf, browser_); }
void os_class::clear_dir_name(char *buf) const { copy_field(buf, ""); }

// The name is fixed and does not depend on use_gsmorv_.
int os_class::get_ghostscript_name(char *buf) const
{
    copy_field(buf, "gsmorv");
    return 0;
}

const char *os_class::get_spooldir_owner_mode(int *mode) const
{
    if (mode)
        *mode = spooldir_mode_;
    return spooldir_owner_;
}

const char *os_class::get_spoolfile_owner_mode(int *mode) const
{
    if (mode)
        *mode = spoolfile_mode_;
    return spoolfile_owner_;
}

// ---- path building ----

void os_class::append_path(char *path, const char *name)
{
    // An empty path also gets the slash, so "" and "etc" become "/etc". A null name leaves the
    // path ending in "/".
    size_t len = strnlen(path, QF_PATH_MAX);
    if (len == 0 || path[len - 1] != '/')
        support::safe_strncat(path, "/", QF_PATH_MAX);
    support::safe_strncat(path, name ? name : "", QF_PATH_MAX);
}

void os_class::get_profile_path(char *buf, const char *name) const
{
    // A relative name such as "./a.icc" therefore stays relative to the working directory.
    if (name && std::strchr(name, '/')) {
        copy_field(buf, name);
        return;
    }
    copy_field(buf, current_profiles_dir_);
    append_path(buf, name);
}

void os_class::get_srgb_profile_path(char *buf) const
{
    get_profile_path(buf, "srgb.icc");
}

// Empty parts of rel are dropped: "var", "/a//b/" and "c" give "/var/a/b/c". An empty or null rel
// adds nothing, so "var" and "c" give "/var/c".
void os_class::build_path(char *buf, const char *dir, const char *rel, const char *name)
{
    copy_field(buf, "/");
    support::safe_strncat(buf, dir ? dir : "", QF_PATH_MAX);
    const char *p = rel ? rel : "";
    while (*p == '/')
        p++;
    while (*p) {
        const char *end = std::strchr(p, '/');
        size_t n = end ? (size_t)(end - p) : std::strlen(p);
        if (n) {
            char part[QF_PATH_MAX];
            // The size counts the terminator, so n + 1 copies exactly the n characters up to the
            // next slash; a longer part is cut to fit the buffer.
            support::safe_strncpy(part, p, n + 1 < sizeof(part) ? n + 1 : sizeof(part));
            support::safe_strncat(buf, "/", QF_PATH_MAX);
            support::safe_strncat(buf, part, QF_PATH_MAX);
        }
        p += n;
        // Skipping the whole run of slashes also ends the loop after a trailing one.
        while (*p == '/')
            p++;
    }
    support::safe_strncat(buf, "/", QF_PATH_MAX);
    support::safe_strncat(buf, name ? name : "", QF_PATH_MAX);
}

int os_class::can_write_config() const
{
    char path[QF_PATH_MAX];
    copy_field(path, current_config_dir_);
    append_path(path, "qf_testfile.tst");
    // Creating a file tests what the system really permits, which mode bits alone would not show.
    // O_NOFOLLOW makes the open fail when the test name is a symbolic link, so the link's target
    // is not touched.
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        unlink(path);
        return 1;
    }
    return getuid() == 0 ? 1 : 0;
}
