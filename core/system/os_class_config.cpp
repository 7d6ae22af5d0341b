// The system configuration file: the key table, the reader of os_class::init with its
// language choice and home directory, and the writer.
#include "system/os_class.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <string>
#include <unistd.h>

#include "support/support.h"
#include "system/replace_file.h"

enum config_kind { cfg_decimal, cfg_octal, cfg_word };

enum config_effect {
    fx_plain,
    fx_share,      // sets the share, description and profiles directories
    fx_config,     // sets the configuration and current configuration directories
    fx_temp,       // sets the configured and the in-use temporary directory
    fx_cupslib,    // sets the CUPS library and backend directories
    fx_unit,       // stored in 16 bits
    fx_scramble,   // the scrambler key of the support object
};

// One key of the system configuration file and the field it fills.
struct os_config_key {
    const char *key;
    config_kind kind;
    config_effect effect;
    char (os_class::*text)[QF_PATH_MAX];
    int os_class::*number;

    // The key table; defined as a member so that it may name the private fields.
    static const os_config_key *table(size_t *count);
};

#define TEXT(k, f, fx) {k, cfg_word, fx, &os_class::f, nullptr}
#define NUM(k, f) {k, cfg_decimal, fx_plain, nullptr, &os_class::f}
#define OCT(k, f) {k, cfg_octal, fx_plain, nullptr, &os_class::f}

// Keys in the order in which each line is tested; the first that matches takes the line.
const os_config_key *os_config_key::table(size_t *count)
{
    static const os_config_key keys[] = {
    NUM("QF_CUPS", cups_flag_),
    {"QF_UNIT", cfg_decimal, fx_unit, nullptr, nullptr},
    NUM("QF_ACCURATESCREENS", accurate_screens_),
    TEXT("QF_LANGUAGE", language_, fx_plain),
    TEXT("QF_CHARSET", charset_, fx_plain),
    NUM("QF_INSTALLATIONSTATE", installation_state_),
    TEXT("QFFILE_PRINTCAP", printcap_file_, fx_plain),
    TEXT("QFBIN_BROWSER", browser_, fx_plain),
    TEXT("QFPATH_CONFIG", config_dir_, fx_config),
    TEXT("QFPATH_SHARE", share_dir_, fx_share),
    TEXT("QFPATH_SPOOL", spool_dir_, fx_plain),
    TEXT("QFPATH_DOC", doc_dir_, fx_plain),
    TEXT("QFPATH_MAN", man_dir_, fx_plain),
    TEXT("QFPATH_BIN", bin_dir_, fx_plain),
    TEXT("QFPATH_FILTERS", filters_dir_, fx_plain),
    TEXT("QFPATH_LOG", log_dir_, fx_plain),
    TEXT("QFPATH_VAR", var_dir_, fx_plain),
    TEXT("QFPATH_SOCKET", socket_dir_, fx_plain),
    TEXT("QFPATH_TEMP", temp_dir_config_, fx_temp),
    TEXT("QFPATH_CUPSDRIVER", cups_driver_dir_, fx_plain),
    TEXT("QFPATH_CUPSSETTINGS", cups_settings_dir_, fx_plain),
    TEXT("QFPATH_CUPSLIB", cups_lib_dir_, fx_cupslib),
    TEXT("QFPATH_CUPSLIB64", cups_lib64_dir_, fx_plain),
    TEXT("QFOWN_SPOOLDIR", spooldir_owner_, fx_plain),
    TEXT("QFOWN_SPOOLFILE", spoolfile_owner_, fx_plain),
    OCT("QFMOD_SPOOLDIR", spooldir_mode_),
    OCT("QFMOD_SPOOLFILE", spoolfile_mode_),
    NUM("QFDAEMON_START", daemon_start_),
    TEXT("QFDAEMON_USER", daemon_user_, fx_plain),
    TEXT("QFDAEMON_GROUP", daemon_group_, fx_plain),
    NUM("QFDAEMON_PORT", daemon_port_),
    NUM("QFDAEMON_SERVER", daemon_server_),
    NUM("QFDAEMON_ANSWERTIMEOUT", daemon_answer_timeout_),
    NUM("QFUSE_GSMORV", use_gsmorv_),
    NUM("QFCONVERT_PDF", convert_pdf_),
    NUM("QF_IEEE_TRACE", ieee_trace_),
    TEXT("QF_LFJOBKEY", lf_job_key_, fx_plain),
    TEXT("QF_REPORTURL", report_url_, fx_plain),
    TEXT("QF_REPORTCAFILE", report_ca_file_, fx_plain),
    NUM("QF_REPORTCONNECTTIMEOUT", report_connect_timeout_),
    NUM("QF_REPORTTIMEOUT", report_timeout_),
    NUM("QF_GSTIMEOUT", gs_timeout_),
    // The scrambler key; its default is the built-in key, so stored values stay readable.
    TEXT("QF_SCRAMBLEKEY", scramble_key_, fx_scramble),
    };
    *count = sizeof(keys) / sizeof(keys[0]);
    return keys;
}

#undef TEXT
#undef NUM
#undef OCT

// Reads a number as sscanf's %d or %o would: blanks skipped, optional sign, digits.
static int read_number(const char *p, int base, long *value)
{
    while (std::isspace((unsigned char)*p))
        p++;
    char *end = nullptr;
    long v = std::strtol(p, &end, base);
    if (end == p)
        return 0;
    *value = v;
    return 1;
}

// Reads a word: everything up to the first white space; 0 when the word is empty.
static int read_word(const char *p, char *out)
{
    size_t n = 0;
    while (p[n] && !std::isspace((unsigned char)p[n]))
        n++;
    if (n == 0)
        return 0;
    char word[QF_PATH_MAX];
    support::safe_strncpy(word, p, n + 1 < sizeof(word) ? n + 1 : sizeof(word));
    support::safe_strncpy(out, word, QF_PATH_MAX);
    return 1;
}

void os_class::read_system_config(FILE *f)
{
    size_t count;
    const os_config_key *keys = os_config_key::table(&count);
    char line[QF_PATH_MAX];
    while (std::fgets(line, sizeof(line), f)) {
        for (size_t i = 0; i < count; i++) {
            const os_config_key &k = keys[i];
            size_t klen = std::strlen(k.key);
            if (std::strncmp(line, k.key, klen) != 0 || line[klen] != '=')
                continue;
            const char *value = line + klen + 1;
            if (k.kind == cfg_word) {
                char word[QF_PATH_MAX];
                if (!read_word(value, word))
                    continue;
                switch (k.effect) {
                case fx_share: set_share_dir(word); break;
                case fx_config: set_config_dir(word); break;
                case fx_temp: set_temp_dir(word); break;
                case fx_cupslib: set_cups_lib_dir(word); break;
                default: support::safe_strncpy(this->*k.text, word, QF_PATH_MAX); break;
                }
            } else {
                long v;
                if (!read_number(value, k.kind == cfg_octal ? 8 : 10, &v))
                    continue;
                if (k.effect == fx_unit)
                    unit_ = (int16_t)v;
                else
                    this->*k.number = (int)v;
            }
            break;
        }
    }
}

void os_class::choose_language()
{
    static const char *codes[] = {"de", "en", "fr", "es"};
    const char *vars[2] = {std::getenv("LANGUAGE"), std::getenv("LANG")};
    for (const char *code : codes) {
        for (const char *v : vars) {
            if (v && support::strnicmp(v, code, 2) == 0) {
                support::safe_strncpy(language_, code, QF_PATH_MAX);
                language_defaulted_ = 0;
                return;
            }
        }
    }
    support::safe_strncpy(language_, "en", QF_PATH_MAX);
    language_defaulted_ = 1;
}

void os_class::seed_random(unsigned seed)
{
    std::srand(seed);
}

int os_class::init(const char *config_path)
{
    seed_random((unsigned)std::time(nullptr));

    const char *path = config_path;
    if (path && *path) {
        config_path_given_ = 1;
    } else {
        path = std::getenv(QF_SYSTEM_CONFIG_ENV);
        if (!path || !*path)
            path = QF_SYSTEM_CONFIG_DEFAULT;
    }
    // Without the file every value keeps its default; the path and the reason are the
    // first error, the cause of any failure that follows from the defaults.
    FILE *f = std::fopen(path, "r");
    int cause = f ? 0 : errno;
    if (f) {
        read_system_config(f);
        if (std::ferror(f))
            cause = errno ? errno : EIO;
        std::fclose(f);
    }
    char config_error[QF_PATH_MAX + 128] = "";
    if (cause)
        std::snprintf(config_error, sizeof config_error,
                      "system configuration %s could not be read: %s", path, std::strerror(cause));
    if (g_support && g_support->set_scramble_key(scramble_key_) != 0) {
        // A malformed key would make stored values unreadable: keep the built-in one.
        printerror("os_class::init: QF_SCRAMBLEKEY is not 32 hexadecimal digits");
        support::safe_strncpy(scramble_key_, support::default_scramble_key(), QF_PATH_MAX);
        g_support->set_scramble_key(scramble_key_);
    }

    struct passwd *pw = getpwuid(getuid());
    if (pw) {
        support::safe_strncpy(user_name_, pw->pw_name, QF_PATH_MAX);
        support::safe_strncpy(home_dir_, home_override_[0] ? home_override_ : pw->pw_dir,
                              QF_PATH_MAX);
        support::safe_strncpy(user_dir_, home_dir_, QF_PATH_MAX);
        append_path(user_dir_, ".quillforge");
    } else {
        std::fputs("os_class::init: home directory not found\n", stderr);
    }

    const char *old_path = std::getenv("PATH");
    if (can_write_config() && old_path && *old_path) {
        // The system's administration commands are found first.
        std::string value = std::string("/usr/sbin:") + old_path;
        setenv("PATH", value.c_str(), 1);
    }

    choose_language();
    init_user_temp();
    use_private_temp_if_needed();
    // Told once the directories are known, so the log file is chosen as without it.
    if (config_error[0])
        printerror_text(config_error);
    return 0;
}

int os_class::write_config_lines(FILE *f, int with_header)
{
    int ok = 1;
    if (with_header) {
        ok &= std::fprintf(f, "QF_CUPS=%d\n", cups_flag_) > 0;
        ok &= std::fprintf(f, "QF_UNIT=%d\n", (int)unit_) > 0;
        ok &= std::fprintf(f, "QF_ACCURATESCREENS=%d\n", accurate_screens_) > 0;
        ok &= std::fprintf(f, "QF_LANGUAGE=%s\n", get_language()) > 0;
        ok &= std::fprintf(f, "QF_CHARSET=%s\n", get_charset()) > 0;
        ok &= std::fprintf(f, "QF_INSTALLATIONSTATE=%d\n", installation_state_) > 0;
    }
    for (char *p = browser_; *p; p++)
        if (*p == ' ')
            *p = '_';
    struct line { const char *key; const char *text; const int *number; int octal; };
    const line lines[] = {
        {"QFBIN_BROWSER", browser_, nullptr, 0},
        {"QFFILE_PRINTCAP", printcap_file_, nullptr, 0},
        {"QFPATH_CONFIG", config_dir_, nullptr, 0},
        {"QFPATH_SHARE", share_dir_, nullptr, 0},
        {"QFPATH_SPOOL", spool_dir_, nullptr, 0},
        {"QFPATH_BIN", bin_dir_, nullptr, 0},
        {"QFPATH_FILTERS", filters_dir_, nullptr, 0},
        {"QFPATH_DOC", doc_dir_, nullptr, 0},
        {"QFPATH_LOG", log_dir_, nullptr, 0},
        {"QFPATH_VAR", var_dir_, nullptr, 0},
        {"QFPATH_TEMP", temp_dir_config_, nullptr, 0},
        {"QFPATH_MAN", man_dir_, nullptr, 0},
        {"QFPATH_CUPSDRIVER", cups_driver_dir_, nullptr, 0},
        {"QFPATH_CUPSSETTINGS", cups_settings_dir_, nullptr, 0},
        {"QFPATH_CUPSLIB", cups_lib_dir_, nullptr, 0},
        {"QFPATH_CUPSLIB64", cups_lib64_dir_, nullptr, 0},
        {"QFOWN_SPOOLDIR", spooldir_owner_, nullptr, 0},
        {"QFMOD_SPOOLDIR", nullptr, &spooldir_mode_, 1},
        {"QFOWN_SPOOLFILE", spoolfile_owner_, nullptr, 0},
        {"QFMOD_SPOOLFILE", nullptr, &spoolfile_mode_, 1},
        {"QFDAEMON_START", nullptr, &daemon_start_, 0},
        {"QFDAEMON_USER", daemon_user_, nullptr, 0},
        {"QFDAEMON_GROUP", daemon_group_, nullptr, 0},
        {"QFDAEMON_PORT", nullptr, &daemon_port_, 0},
        {"QF_IEEE_TRACE", nullptr, &ieee_trace_, 0},
        {"QFDAEMON_SERVER", nullptr, &daemon_server_, 0},
        {"QFUSE_GSMORV", nullptr, &use_gsmorv_, 0},
        {"QFCONVERT_PDF", nullptr, &convert_pdf_, 0},
    };
    for (const line &l : lines) {
        if (l.text)
            ok &= std::fprintf(f, "%s=%s\n", l.key, l.text) > 0;
        else if (l.octal)
            ok &= std::fprintf(f, "%s=0%o\n", l.key, (unsigned)*l.number) > 0;
        else
            ok &= std::fprintf(f, "%s=%d\n", l.key, *l.number) > 0;
    }
    // The scrambler key is written only when it differs from the built-in default.
    if (std::strcmp(scramble_key_, support::default_scramble_key()) != 0)
        ok &= std::fprintf(f, "QF_SCRAMBLEKEY=%s\n", scramble_key_) > 0;
    // So is the filter's wait for a raw-container peer.
    if (daemon_answer_timeout_ != 30)
        ok &= std::fprintf(f, "QFDAEMON_ANSWERTIMEOUT=%d\n", daemon_answer_timeout_) > 0;
    // So is the large-format job key.
    if (std::strcmp(lf_job_key_, "00000000") != 0)
        ok &= std::fprintf(f, "QF_LFJOBKEY=%s\n", lf_job_key_) > 0;
    // And the profile report settings.
    if (report_url_[0])
        ok &= std::fprintf(f, "QF_REPORTURL=%s\n", report_url_) > 0;
    if (report_ca_file_[0])
        ok &= std::fprintf(f, "QF_REPORTCAFILE=%s\n", report_ca_file_) > 0;
    if (report_connect_timeout_ != 5)
        ok &= std::fprintf(f, "QF_REPORTCONNECTTIMEOUT=%d\n", report_connect_timeout_) > 0;
    if (report_timeout_ != 15)
        ok &= std::fprintf(f, "QF_REPORTTIMEOUT=%d\n", report_timeout_) > 0;
    // And the time a Ghostscript child may go without page data.
    if (gs_timeout_ != 900)
        ok &= std::fprintf(f, "QF_GSTIMEOUT=%d\n", gs_timeout_) > 0;
    return ok ? QF_OK : QF_WRITE_FAILED;
}

int os_class::write_system_config(const char *path)
{
    char target[QF_PATH_MAX];
    int with_header = 0;
    if (!path || !*path) {
        // @save-settings-copy
        make_settings_copy();
        support::safe_strncpy(target, current_config_dir_, QF_PATH_MAX);
        append_path(target, "system.cfg");
        with_header = 1;
    } else {
        support::safe_strncpy(target, path, QF_PATH_MAX);
    }
    replace_file_class out;
    if (out.open(target) != 0) {
        printerror("os_class::write_system_config: could not create file");
        printlog_text(target);
        return QF_NOT_OPENED;
    }
    int result = write_config_lines(out.stream(), with_header);
    if (result != QF_OK) {
        out.discard();
    } else {
        result = out.commit();
    }
    if (result != QF_OK) {
        printerror("os_class::write_system_config: write failed");
        printlog_text(target);
    }
    return result;
}
