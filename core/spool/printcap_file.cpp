// The printcap file of the lpd spooler: its entries read into foreign configurations, and the
// driver's block of entries written in place of the old one with the lp alias moved to the
// default printer.
#include "spool/printcap_class.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/support.h"
#include "support/version_text.h"
#include "system/os_class.h"
#include "system/replace_file.h"

namespace {

const char block_begin[] = "### BEGIN quillforge";
const char block_end[] = "### END   quillforge";
// The markers are recognised by their first characters.
const size_t marker_length = 18;

// Capacity of one printcap line written by the driver.
const int line_size = 1024;

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

const char *skip_blanks(const char *p, const char *end)
{
    while (p < end && is_blank(*p))
        p++;
    return p;
}

// 1 when the text [p, end) begins with prefix, compared without case.
bool begins_nocase(const char *p, const char *end, const char *prefix, size_t n)
{
    return (size_t)(end - p) >= n && support::strnicmp(p, prefix, (int)n) == 0;
}

// 1 when the line begins with name followed by '|' or ':'.
bool begins_with_name(const char *p, const char *end, const char *name)
{
    const size_t n = strlen(name);
    return n > 0 && (size_t)(end - p) > n && strncmp(p, name, n) == 0 &&
           (p[n] == '|' || p[n] == ':');
}

// Copies [p, end) bounded into out.
void copy_span(const char *p, const char *end, char *out, size_t size)
{
    size_t n = (size_t)(end - p);
    if (n >= size)
        n = size - 1;
    memcpy(out, p, n);
    out[n] = '\0';
}

// Reads the whole file into a new tagged buffer (terminated): 0 (a missing file gives no
// buffer), 1 no memory, -5 when the file exists but cannot be read.
int load_printcap(const char *path, char **buffer, size_t *length)
{
    *buffer = nullptr;
    *length = 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? QF_OK : QF_NOT_OPENED;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return QF_NOT_OPENED;
    }
    char *data = static_cast<char *>(
        g_support->memalloc((size_t)st.st_size + 1, "printcap::update_printcap(buffer)"));
    if (!data) {
        ::close(fd);
        return QF_NOT_FOUND;
    }
    size_t used = 0;
    while (used < (size_t)st.st_size) {
        const ssize_t n = ::read(fd, data + used, (size_t)st.st_size - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += (size_t)n;
    }
    ::close(fd);
    data[used] = '\0';
    *buffer = data;
    *length = used;
    return QF_OK;
}

} // namespace

printcap_class::printcap_class() {}

printcap_class::~printcap_class() {}

void printcap_class::load_paths()
{
    g_os->get_printcap_file(printcap_path);
    g_os->get_spool_dir(spool_path);
    g_os->get_filters_dir(filters_path);
}

void printcap_class::printcap_value(const char *value, char *out, size_t size)
{
    support::safe_strncpy(out, value ? value : "", (int)size);
    for (unsigned char *p = reinterpret_cast<unsigned char *>(out); *p; p++)
        if (*p == ':' || *p == '|' || *p == '\\' || *p == '#' || *p < 0x20 || *p == 0x7f)
            *p = '_';
}

int printcap_class::read_queues()
{
    update_printcap(0);
    return QF_OK;
}

int printcap_class::spool_dir_of(const char *suffix, char *path)
{
    const char *name = prefs->get_item_strval(QFI_SPOOLNAME);
    if (!name || g_os->check_name_component(name, "printcap::spool_dir") != QF_OK)
        return QF_FAILED;
    support::safe_strncpy(path, spool_path, 260);
    os_class::append_path(path, name);
    const size_t n = strlen(path);
    if (n + strlen(suffix) >= 260)
        return QF_FAILED;
    strcpy(path + n, suffix);
    return QF_OK;
}

int printcap_class::printcap_entry(replace_file_class *file, int lp_alias, int remote, int raw)
{
    char short_name[QF_CONFIG_TEXT], spool_name[QF_CONFIG_TEXT], name[QF_CONFIG_TEXT];
    printcap_value(prefs->get_item_strval(QFI_SHORT), short_name, sizeof short_name);
    printcap_value(prefs->get_item_strval(QFI_SPOOLNAME), spool_name, sizeof spool_name);
    printcap_value(prefs->get_item_strval(QFI_NAME), name, sizeof name);
    char dir[260];
    if (spool_dir_of(remote ? "remote" : raw ? "raw" : "", dir) != QF_OK)
        return QF_FAILED;
    char spool[260], filters[260];
    printcap_value(dir, spool, sizeof spool);
    printcap_value(filters_path, filters, sizeof filters);
    const int port = prefs->get_item_value(QFI_PORTTYPE);
    const char *port_key = prefs->get_itemval_key(QFI_PORTTYPE, port);
    const bool device = port_key && strcmp(port_key, "device") == 0;

    char line[line_size];
    int result = QF_OK;
    auto put = [&](const char *format, const char *a, const char *b, const char *c) {
        if (result == QF_OK) {
            snprintf(line, sizeof line, format, a, b, c);
            result = file->puts(line);
        }
    };
    if (lp_alias)
        put("lp|", "", "", "");
    if (remote)
        put("%sraw|%sremote|%sraw:\\\n", short_name, spool_name, name);
    else if (raw)
        put("%sraw|%sraw|%sraw:\\\n", short_name, spool_name, name);
    else
        put("%s|%s|%s:\\\n", short_name, spool_name, name);
    char value[QF_CONFIG_TEXT];
    if (remote) {
        printcap_value(prefs->get_item_strval(QFI_REMOTESERVER), value, sizeof value);
        put("\t:rm=%s:\\\n", value, "", "");
        printcap_value(prefs->get_item_strval(QFI_REMOTEPRINTER), value, sizeof value);
        put("\t:rp=%s:\\\n", value, "", "");
        put("\t:force_localhost@:\\\n", "", "", "");
    } else {
        printcap_value(device ? prefs->get_item_strval(QFI_DEVICENAME) : "/dev/null", value,
                       sizeof value);
        put("\t:lp=%s:\\\n", value, "", "");
        put(raw ? "\t:if=%s/qffilterraw:\\\n" : "\t:if=%s/qffilter:\\\n", filters, "", "");
    }
    put("\t:sd=%s:\\\n", spool, "", "");
    put("\t:lf=%s/log:\\\n", spool, "", "");
    put("\t:af=%s/acct:\\\n", spool, "", "");
    put("\t:la@:mx#0:\\\n", "", "", "");
    put("\t:tr=:cl:sh:\n", "", "", "");
    put("#\n", "", "", "");
    return result;
}

int printcap_class::insert_qf_printcap(replace_file_class *file)
{
    char line[line_size];
    snprintf(line, sizeof line,
             "%s\n#   Warning: Written by Quillforge %s - do not edit!\n"
             "#            use qfsetup to edit printers\n",
             block_begin, qf_version_number());
    int result = file->puts(line);
    const int count = prefs->get_num_configs();
    if (count == 0)
        g_os->printerror("printcap::insert_qf_printcap: no configurations available");
    const int default_config = prefs->get_default_config();
    for (int i = 0; i < count && result == QF_OK; i++) {
        result = prefs->select_config(i);
        if (result != QF_OK) {
            g_os->printerror("printcap::insert_qf_printcap: could not select config");
            return result;
        }
        result = printcap_entry(file, i == default_config, 0, 0);
        if (result != QF_OK) {
            g_os->printerror("printcap::insert_qf_printcap: printcap_entry failed");
            return result;
        }
        const char *port = prefs->get_itemval_key(QFI_PORTTYPE, prefs->get_item_value(QFI_PORTTYPE));
        const bool remote = port && strcmp(port, "remote") == 0;
        result = printcap_entry(file, 0, remote, !remote);
        if (result != QF_OK) {
            g_os->printerror(remote ? "printcap::insert_qf_printcap: remote printcap_entry failed"
                                    : "printcap::insert_qf_printcap: raw printcap_entry failed");
            return result;
        }
    }
    if (result == QF_OK)
        result = file->puts("#\n");
    if (result == QF_OK) {
        snprintf(line, sizeof line, "%s\n", block_end);
        result = file->puts(line);
    }
    return result;
}

int printcap_class::parse_entry(const char *text, const char *end, const char **next)
{
    char names[3][QF_CONFIG_TEXT] = {"", "", ""};
    char device[QF_CONFIG_TEXT] = "", spool[QF_CONFIG_TEXT] = "";
    const char *p = text;
    int field = 0;
    for (;;) {
        p = skip_blanks(p, end);
        if (p < end && *p == ':')
            p++;
        const char *start = p;
        while (p < end && *p != '\\' && *p != ':' && *p != '\n')
            p++;
        if (field == 0) {
            // The names, split at '|'; further names are ignored.
            const char *n = start;
            for (int k = 0; k < 3 && n <= p; k++) {
                const char *bar = n;
                while (bar < p && *bar != '|')
                    bar++;
                copy_span(n, bar, names[k], sizeof names[k]);
                n = bar + 1;
            }
        } else if (begins_nocase(start, p, "lp=", 3)) {
            copy_span(start + 3, p, device, sizeof device);
        } else if (begins_nocase(start, p, "sd=", 3)) {
            copy_span(start + 3, p, spool, sizeof spool);
        }
        field++;
        if (p < end && *p == ':')
            p++;
        if (p < end && *p == '\\') {
            // The entry goes on in the next line.
            while (p < end && *p != '\n')
                p++;
            if (p < end)
                p++;
            if (p >= end)
                break;
            continue;
        }
        if (p >= end || *p == '\n' || *p == '\r') {
            while (p < end && *p != '\n')
                p++;
            if (p < end)
                p++;
            break;
        }
    }
    *next = p;

    int is_default = 0;
    if (strcmp(names[0], "lp") == 0) {
        memcpy(names[0], names[2], sizeof names[0]);
        is_default = 1;
    } else if (strcmp(names[1], "lp") == 0) {
        memcpy(names[1], names[2], sizeof names[1]);
        is_default = 1;
    } else if (strcmp(names[2], "lp") == 0) {
        is_default = 1;
    }
    // The shorter of the first two names is the queue name, the longer the display name.
    const bool first_shorter = strlen(names[0]) < strlen(names[1]);
    const char *short_name = first_shorter ? names[0] : names[1];
    const char *long_name = first_shorter ? names[1] : names[0];
    int index = 0;
    int result = prefs->new_config(-1, -1, &index, nullptr);
    if (result != QF_OK)
        return result;
    prefs->set_item_strval(QFI_SHORT, short_name);
    prefs->set_item_strval(QFI_NAME, long_name);
    prefs->set_item_strval(QFI_DEVICENAME, device);
    prefs->set_item_strval(QFI_SPOOLDIR, spool);
    result = prefs->save_config(1);
    if (result == QF_OK && is_default)
        prefs->set_default_config(index);
    return result;
}

int printcap_class::update_printcap(int write)
{
    load_paths();
    char default_names[2][QF_CONFIG_TEXT] = {"", ""};
    if (write && prefs->select_config(prefs->get_default_config()) == QF_OK) {
        support::safe_strncpy(default_names[0], prefs->get_item_strval(QFI_SHORT), QF_CONFIG_TEXT);
        support::safe_strncpy(default_names[1], prefs->get_item_strval(QFI_NAME), QF_CONFIG_TEXT);
    }
    char *buffer = nullptr;
    size_t length = 0;
    int result = load_printcap(printcap_path, &buffer, &length);
    if (result == QF_NOT_FOUND) {
        g_os->printerror("printcap::update_printcap: could alloc input buffer");
        return QF_NOT_FOUND;
    }
    if (result != QF_OK) {
        g_os->printerror("printcap::update_printcap: could not open input file");
        // Read as empty; an existing file that cannot be read is never replaced.
        if (write)
            return QF_NOT_OPENED;
    } else if (!buffer) {
        g_os->printerror("printcap::update_printcap: could not open input file");
    }
    const bool existed = buffer != nullptr;
    replace_file_class out;
    if (write && out.open(printcap_path) != QF_OK) {
        g_os->printerror("printcap::update_printcap: could not open output file");
        if (buffer)
            g_support->memfree(buffer);
        return QF_NOT_OPENED;
    }
    result = QF_OK;
    bool in_block = false, inserted = false;
    const char *p = buffer ? buffer : "";
    const char *end = p + length;
    while (p < end && result == QF_OK) {
        const char *eol = static_cast<const char *>(memchr(p, '\n', (size_t)(end - p)));
        const char *line_end = eol ? eol : end;
        const char *next = eol ? eol + 1 : end;
        const char *t = skip_blanks(p, line_end);
        if (begins_nocase(t, line_end, block_begin, marker_length)) {
            in_block = true;
        } else if (begins_nocase(t, line_end, block_end, marker_length)) {
            in_block = false;
            if (write && !inserted)
                result = insert_qf_printcap(&out);
            inserted = true;
        } else if (in_block) {
        } else if (write) {
            const char *s = p;
            if (begins_nocase(t, line_end, "lp|", 3))
                s = t + 3;
            const char *tested = skip_blanks(s, line_end);
            const char *prefix = "";
            if (begins_with_name(tested, line_end, default_names[0]) ||
                begins_with_name(tested, line_end, default_names[1])) {
                prefix = "lp|";
            } else if (begins_nocase(tested, line_end, "lp:", 3)) {
                prefix = "lp-old:";
                s = tested + 3;
            }
            if (skip_blanks(s, line_end) < line_end || prefix[0]) {
                result = out.puts(prefix);
                if (result == QF_OK)
                    result = out.write(s, (size_t)(line_end - s));
                if (result == QF_OK)
                    result = out.puts("\n");
            }
        } else if (t < line_end && *t != '#' && *t != '\r') {
            result = parse_entry(t, end, &next);
        }
        p = next;
    }
    if (write && !inserted && result == QF_OK)
        result = insert_qf_printcap(&out);
    if (buffer)
        g_support->memfree(buffer);
    if (!write)
        return result;
    if (result != QF_OK)
        return result;
    // The old file is kept as the backup before the new one takes its place.
    if (snprintf(work_path, sizeof work_path, "%s.qfold", printcap_path) >= (int)sizeof work_path) {
        g_os->printerror("printcap::update_printcap: could not write backup - result=%d",
                         QF_FAILED);
        return QF_WRITE_FAILED;
    }
    if (existed) {
        unlink(work_path);
        result = g_os->copyfile(printcap_path, work_path);
        if (result != QF_OK) {
            g_os->printerror("printcap::update_printcap: could not write backup - result=%d",
                             result);
            return QF_WRITE_FAILED;
        }
    }
    return out.commit();
}

int printcap_class::run_quiet(const char *const *argv)
{
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    os_class::child_io io = {null_fd, null_fd, null_fd, nullptr};
    int pid = 0;
    int result = os_class::start_process(argv, null_fd >= 0 ? &io : nullptr, 0, &pid);
    if (null_fd >= 0)
        ::close(null_fd);
    if (result != QF_OK)
        return QF_FAILED;
    int code = 0;
    if (os_class::wait_process(pid, &code) != QF_OK)
        return QF_FAILED;
    return code;
}

int printcap_class::reread_queues()
{
    if (!prefs->can_write_config())
        return QF_FAILED;
    int result = create_spooldirs();
    if (result == QF_OK)
        result = update_printcap(1);
    if (result != QF_OK)
        return result;
    // One after the other, without a shell; their results are not used.
    static const char *const checkpc[] = {"checkpc", "-f", nullptr};
    static const char *const lpc[] = {"lpc", "reread", "all", nullptr};
    run_quiet(checkpc);
    run_quiet(lpc);
    return QF_OK;
}
