// Save-as-administrator mode of the system layer: the private settings copy in which the
// global configuration is edited, the save routine, and the password kept for su or sudo.
#include "system/os_class.h"

#include <cstring>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "support/support.h"

// The two directories of a settings copy below root: "<root>/etc" for the configuration and
// "<root>/profiles" for the profiles.
static void settings_copy_dirs(const char *root, char *etc, char *profiles)
{
    // Both outputs must hold QF_PATH_MAX bytes; a root of "/tmp/x" gives "/tmp/x/etc" and
    // "/tmp/x/profiles".
    support::safe_strncpy(etc, root, QF_PATH_MAX);
    os_class::append_path(etc, "etc");
    support::safe_strncpy(profiles, root, QF_PATH_MAX);
    os_class::append_path(profiles, "profiles");
}

// A nonzero flag turns the mode on only when the configuration cannot be written directly; if it
// can, save_as_root_ keeps its earlier value.
void os_class::set_save_as_root(int flag)
{
    if (!flag) {
        save_as_root_ = 0;
        return;
    }
    // A seam value of 0 or more replaces the real check; a negative one asks can_write_config().
    int writable = config_writable_seam_ >= 0 ? config_writable_seam_ : can_write_config();
    if (!writable)
        save_as_root_ = 1;
}

// In administrator mode the first call creates the copy, so the path handed out lies inside it and
// not in the real configuration.
void os_class::get_config_dir_for_write(char *buf)
{
    make_settings_copy();
    support::safe_strncpy(buf, current_config_dir_, QF_PATH_MAX);
}

void os_class::get_profiles_dir_for_write(char *buf)
{
    make_settings_copy();
    support::safe_strncpy(buf, current_profiles_dir_, QF_PATH_MAX);
}

void os_class::get_settings_copy_dir(char *buf) const
{
    support::safe_strncpy(buf, settings_copy_dir_, QF_PATH_MAX);
}

// Safe to repeat: returns 0 at once outside the mode or when a copy exists. copy_mode_ is set
// last, so a failed attempt returns 1 and the next call tries again.
int os_class::make_settings_copy()
{
    if (!save_as_root_ || copy_mode_)
        return 0;
    if (make_settings_temp_dir() != 0)
        return 1;
    if (copy_settings_to_temp() != 0) {
        // An incomplete copy must not become the place where settings are written.
        delete_settings_copy();
        // make_settings_temp_dir() has already pointed the current directories into the copy just
        // deleted.
        restore_current_dirs();
        return 1;
    }
    copy_mode_ = 1;
    return 0;
}

int os_class::make_settings_temp_dir()
{
    // The setup program copies this directory into the configuration as administrator:
    // mkdtemp makes a name nobody can guess or plant beforehand, owner-only.
    char root[QF_PATH_MAX];
    int n = std::snprintf(root, sizeof(root), "%s/qf%d_settings_XXXXXX", temp_dir_, (int)getpid());
    // The 10 spare bytes are for "/profiles" (9 characters) and the terminating null, appended to
    // this root later. The length is tested first, so mkdtemp never sees a cut template.
    if (n < 0 || n >= (int)sizeof(root) - 10 || !mkdtemp(root)) {
        printlog_nolf("os_class::make_settings_temp_dir: could not create a directory in ");
        printlog_text(temp_dir_);
        return 1;
    }
    char etc[QF_PATH_MAX];
    char profiles[QF_PATH_MAX];
    settings_copy_dirs(root, etc, profiles);
    if (mkdir(etc, 0700) != 0) {
        rmdir(root);
        return 1;
    }
    if (mkdir(profiles, 0700) != 0) {
        rmdir(etc);
        rmdir(root);
        return 1;
    }
    // The fields change only once all three directories exist, so a failure above leaves the
    // current paths as they were.
    support::safe_strncpy(settings_copy_dir_, root, QF_PATH_MAX);
    support::safe_strncpy(current_config_dir_, etc, QF_PATH_MAX);
    support::safe_strncpy(current_profiles_dir_, profiles, QF_PATH_MAX);
    return 0;
}

int os_class::copy_settings_to_temp()
{
    // The current directories must already point into the copy, otherwise source and target would
    // be the same.
    int r = scantempdir(profiles_dir_, current_profiles_dir_, 0);
    if (r != 0)
        return r;
    return scantempdir(config_dir_, current_config_dir_, 0);
}

// The source paths are derived from settings_copy_dir_, so this has to run before the copy is
// deleted. If the profiles fail, the configuration is not attempted.
int os_class::copy_back_settings()
{
    char etc[QF_PATH_MAX];
    char profiles[QF_PATH_MAX];
    settings_copy_dirs(settings_copy_dir_, etc, profiles);
    int r = scantempdir(profiles, profiles_dir_, 0);
    if (r != 0)
        return r;
    return scantempdir(etc, config_dir_, 0);
}

// Adopts an existing copy without setting copy_mode_, so remove_settings_copy() does not delete it
// on that account.
void os_class::set_settings_dir(const char *dir)
{
    support::safe_strncpy(settings_copy_dir_, dir ? dir : "", QF_PATH_MAX);
    settings_copy_dirs(settings_copy_dir_, current_config_dir_, current_profiles_dir_);
}

int os_class::delete_settings_copy()
{
    char etc[QF_PATH_MAX];
    char profiles[QF_PATH_MAX];
    settings_copy_dirs(settings_copy_dir_, etc, profiles);
    // rmdir removes only empty directories, hence contents first and the root last.
    scantempdir(etc, "", 1);
    rmdir(etc);
    int r = scantempdir(profiles, "", 1);
    rmdir(profiles);
    rmdir(settings_copy_dir_);
    return r;
}

void os_class::restore_current_dirs()
{
    support::safe_strncpy(current_config_dir_, config_dir_, QF_PATH_MAX);
    support::safe_strncpy(current_profiles_dir_, profiles_dir_, QF_PATH_MAX);
}

// authorize_and_save() calls this after a successful save without an explicit command. Clearing
// copy_mode_ lets the next write start a fresh copy.
int os_class::remove_settings_copy()
{
    if (!copy_mode_)
        return 0;
    int r = delete_settings_copy();
    copy_mode_ = 0;
    // The copy is gone: later reads and writes go to the real directories again.
    restore_current_dirs();
    return r;
}

int os_class::save_settings()
{
    if (!save_as_root_ || !copy_mode_)
        return 0;
    if (save_routine_)
        return save_routine_(save_arg_first_, save_arg_second_);
    // A null command makes build_save_line() compose the qfsetup call with the copy's directory.
    return authorize_save(nullptr);
}

void os_class::set_save_callback(save_routine routine, int64_t first)
{
    save_routine_ = routine;
    save_arg_first_ = first;
    // Registering a routine resets the second argument, so set_save_callback_data() must be called
    // afterwards.
    save_arg_second_ = 0;
}

void os_class::set_save_callback_data(int64_t second)
{
    save_arg_second_ = second;
}

int os_class::call_save_callback(const char *command)
{
    if (!save_routine_)
        return QF_NOT_AUTHORISED;
    // Stored before the call so that the routine can run this command through
    // save_settings_stored().
    save_data_ = command;
    return save_routine_(save_arg_first_, save_arg_second_);
}

int os_class::save_settings_stored()
{
    return authorize_save(save_data_);
}

int os_class::set_auth_password(const char *text)
{
    // Cleared first, so a failure below leaves no earlier password in place.
    auth_password_[0] = 0;
    const char *scrambled = g_support->cryptstring(text ? text : "");
    if (!scrambled)
        return QF_NO_MEMORY;
    // A cut scrambled text could not be turned back into the password by authorize_on_terminal(),
    // so an overlong one is refused.
    if (std::strlen(scrambled) >= QF_PATH_MAX)
        return QF_FAILED;
    support::safe_strncpy(auth_password_, scrambled, QF_PATH_MAX);
    return QF_OK;
}

// build_save_line() quotes this path as the target of the save command's output redirection.
void os_class::set_auth_output_file(const char *path)
{
    support::safe_strncpy(auth_output_file_, path ? path : "", QF_PATH_MAX);
}
