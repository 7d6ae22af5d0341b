// Running the save command with administrator rights: pkexec, or su and sudo driven over a
// pseudo-terminal that answers the password prompt, and the choice between su and sudo.
//
// The su or sudo child runs "echo <marker> > <terminal> ; <command>", so the marker arriving
// on the terminal proves that the password was accepted and the command ran; the child's exit
// code is the command's. The password travels only through the terminal, never in a command
// line or the log, and is kept in clear only for the length of one dialogue.
#include "system/os_class.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "support/support.h"
#include "system/shell_quote.h"
#include "system/write_all.h"

// The word the administrator shell echoes first; no password prompt begins with it.
static const char auth_marker[] = "QFSAVEOK";
static const size_t auth_marker_len = 8;
static_assert(sizeof(auth_marker) == auth_marker_len + 1, "the marker has 8 characters");

// Passes of 100 ms before the password is sent, and after it for su.
static const int auth_passes = 20;
static const int auth_pass_ms = 100;

int os_class::build_save_line(const char *command, char *line, size_t cap)
{
    line[0] = 0;
    int r;
    if (command) {
        r = shell_text_append(line, cap, command);
    } else {
        r = shell_text_append(line, cap, "qfsetup --writesettings ");
        if (r == 0)
            r = shell_quote_append(line, cap, settings_copy_dir_);
    }
    if (r == 0)
        r = shell_text_append(line, cap, " > ");
    if (r == 0)
        r = shell_quote_append(line, cap, auth_output_file_);
    if (r != 0) {
        // A cut line could lose its closing quote or its redirection: refuse it.
        printerror("os::authorize_and_save: command line too long");
        line[0] = 0;
        return QF_FAILED;
    }
    return QF_OK;
}

int os_class::authorize_and_save(int method, const char *command)
{
    char line[auth_line_max];
    if (build_save_line(command, line, sizeof(line)) != 0)
        return QF_FAILED;
    if (!save_as_root_)
        return run_command(line);

    int result;
    if (method == auth_pkexec) {
        char pk[auth_line_max + 16];
        support::safe_strncpy(pk, "pkexec ", sizeof(pk));
        if (shell_text_append(pk, sizeof(pk), line) != 0)
            return QF_FAILED;
        result = run_command(pk);
        if (result == 126 || result == 127) {
            printlog("pkexec authorization failed");
            return QF_NOT_AUTHORISED;
        }
    } else if (method == auth_su || method == auth_sudo) {
        result = authorize_on_terminal(method, line);
    } else {
        return QF_FAILED;
    }
    if (result == QF_OK && !command)
        remove_settings_copy();
    return result;
}

// Waits up to ms for output of the terminal and reads up to 80 bytes of it: 1 when they begin
// with the marker, 0 for other output, -1 when nothing came.
static int read_terminal(int master, int ms)
{
    struct pollfd pfd;
    pfd.fd = master;
    pfd.events = POLLIN;
    pfd.revents = 0;
    int r;
    do {
        r = poll(&pfd, 1, ms);
    } while (r < 0 && errno == EINTR);
    if (r <= 0 || !(pfd.revents & POLLIN))
        return -1;
    char buf[80];
    ssize_t n = read(master, buf, sizeof(buf));
    if (n <= 0)
        return -1;
    int marker = n >= (ssize_t)auth_marker_len && std::memcmp(buf, auth_marker, auth_marker_len) == 0;
    explicit_bzero(buf, sizeof(buf));
    return marker ? 1 : 0;
}

// The dialogue with a started su or sudo child: the exit code of the command when the marker
// came, else -22 (refused) after the child has ended.
static int terminal_dialogue(int method, int master, int pid, const char *password_line)
{
    int code = 0;
    int ended = 0;
    int marker = 0;
    for (int i = 0; i < auth_passes && !marker; i++) {
        int m = read_terminal(master, auth_pass_ms);
        if (m == 1)
            marker = 1;
        else if (m == 0)
            break; // the password prompt
    }
    if (!marker) {
        usleep(auth_pass_ms * 1000);
        write_all(master, password_line, std::strlen(password_line));
        for (int i = 0; (method == os_class::auth_sudo || i < auth_passes); i++) {
            if (read_terminal(master, auth_pass_ms) == 1) {
                marker = 1;
                break;
            }
            write_all(master, "\n", 1);
            int r = os_class::poll_process(pid, &code);
            if (r != 0) {
                ended = 1;
                if (r < 0)
                    return QF_FAILED;
                // Output written just before the end is still waiting on the terminal.
                if (read_terminal(master, 0) == 1)
                    marker = 1;
                break;
            }
        }
    }
    if (marker) {
        if (!ended && os_class::wait_process(pid, &code) != 0)
            return QF_FAILED;
        return code;
    }
    if (!ended) {
        // sudo ends by itself after its tries; su waits for a password that will not come.
        if (method == os_class::auth_su)
            kill((pid_t)pid, SIGHUP);
        os_class::wait_process(pid, &code);
    }
    return QF_NOT_AUTHORISED;
}

int os_class::authorize_on_terminal(int method, const char *line)
{
    // The password line exists in clear only here and is wiped before returning.
    char password[QF_PATH_MAX + 2];
    support::safe_strncpy(password, auth_password_, QF_PATH_MAX);
    if (password[0])
        g_support->uncryptstring(password);
    support::safe_strncat(password, "\n", sizeof(password));

    int result = QF_NOT_OPENED;
    int null_fd = -1, master = -1, slave = -1;
    char slave_name[QF_PATH_MAX];
    char terminal_line[auth_line_max + 128];
    null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) {
        printlog("os::authorize_and_save: could not open /dev/null");
        goto done;
    }
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        printlog("os::authorize_and_save: getpt failed");
        goto done;
    }
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        printlog("os::authorize_and_save: grant or unlock failed");
        goto done;
    }
    if (ptsname_r(master, slave_name, sizeof(slave_name)) != 0) {
        printlog("os::authorize_and_save: ptsname failed");
        goto done;
    }
    slave = open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        printlog("os::authorize_and_save: open slave failed");
        goto done;
    }
    {
        // No echo: the password must not come back through the terminal.
        struct termios t;
        if (tcgetattr(slave, &t) == 0) {
            t.c_lflag &= ~(tcflag_t)(ECHO | ECHONL);
            tcsetattr(slave, TCSANOW, &t);
        }

        terminal_line[0] = 0;
        int r = shell_text_append(terminal_line, sizeof(terminal_line), "echo ");
        if (r == 0)
            r = shell_text_append(terminal_line, sizeof(terminal_line), auth_marker);
        if (r == 0)
            r = shell_text_append(terminal_line, sizeof(terminal_line), " > ");
        if (r == 0)
            r = shell_quote_append(terminal_line, sizeof(terminal_line), slave_name);
        if (r == 0)
            r = shell_text_append(terminal_line, sizeof(terminal_line), " ; ");
        if (r == 0)
            r = shell_text_append(terminal_line, sizeof(terminal_line), line);
        if (r != 0) {
            printerror("os::authorize_and_save: command line too long");
            result = QF_FAILED;
            goto done;
        }

        if (method == auth_sudo) {
            const char *const forget[] = {"sudo", "-K", nullptr};
            run_command(forget);
        }
        const char *const su_argv[] = {"su", "-c", terminal_line, nullptr};
        const char *const sudo_argv[] = {"sudo", "-S", "sh", "-c", terminal_line, nullptr};
        child_io io;
        io.in_fd = slave;
        io.out_fd = null_fd;
        io.err_fd = null_fd;
        io.workdir = nullptr;
        int pid = 0;
        if (start_process(method == auth_sudo ? sudo_argv : su_argv, &io, 0, &pid) != 0) {
            printerror("os::authorize_and_save: could not start the administrator shell");
            result = QF_FAILED;
            goto done;
        }
        result = terminal_dialogue(method, master, pid, password);
    }

done:
    explicit_bzero(password, sizeof(password));
    if (slave >= 0)
        close(slave);
    if (master >= 0)
        close(master);
    if (null_fd >= 0)
        close(null_fd);
    return result;
}

int os_class::authorize_save(const char *command)
{
    char choice[QF_PATH_MAX];
    int sudo_first = get_user_setting("AuthSudo", choice) == 0 && support::stricmp(choice, "1") == 0;
    int r;
    if (!sudo_first) {
        r = authorize_and_save(auth_su, command);
        if (r != QF_NOT_AUTHORISED) {
            // su ran the command (its exit code is the result) or failed before asking; only a
            // method that ran is remembered.
            if (r >= 0)
                set_user_setting("AuthSudo", "0");
            return r;
        }
    }
    r = authorize_and_save(auth_sudo, command);
    if (r == QF_NOT_AUTHORISED) {
        set_user_setting("AuthSudo", "0");
        return QF_NOT_AUTHORISED;
    }
    if (r >= 0)
        set_user_setting("AuthSudo", "1");
    return r;
}
