// The printer list of the preferences store (printers.lst of the share directory and of the
// oem subdirectories), the name rules for display models, queue names and comparison keys,
// and the device list that the spool system fills.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "prefs/configfile_class.h"
#include "prefs/prefs_class.h"
#include "settings/ini_class.h"
#include "spool/spoolsystem_class.h"
#include "support/support.h"
#include "system/os_class.h"

// ---- reading the lists ----

int configfile_class::read_printer_list(prefs_class *store, const char *oem_subdir)
{
    // Without a subdirectory name the path leads to the "printers" directory of the share; with
    // one it leads to that subdirectory of the OEM directory. Both use the same list file name and
    // format.
    char path[260];
    if (oem_subdir) {
        g_os->get_oem_dir(path);
        os_class::append_path(path, oem_subdir);
    } else {
        g_os->get_share_dir(path);
        os_class::append_path(path, "printers");
    }
    os_class::append_path(path, QF_PRINTER_LIST_FILE);

    ini_class ini;
    int result = ini.open(path);
    if (result != QF_OK) {
        // Only a failure on the share list is logged. An OEM subdirectory whose list cannot be
        // opened just passes its result back.
        if (!oem_subdir)
            g_os->printlog("configfile_class::read_printer_list: could not open file");
        return result;
    }
    if (ini.select_section(QF_PRINTER_LIST_HEADER) != 0) {
        g_os->printlog("configfile_class::read_printer_list: wrong file contents");
        return QF_NOT_FOUND;
    }
    for (const char *name = ini.next_section(); name; name = ini.next_section()) {
        prefs_printer row;
        memset(&row, 0, sizeof(row));
        // The section name is the printer name and also serves as the driver name, until a
        // non-empty "Driver" item replaces the latter below.
        support::safe_strncpy(row.name, name, sizeof(row.name));
        support::safe_strncpy(row.driver, name, sizeof(row.driver));
        prefs_class::split_printer_name(row.name, row.maker, sizeof(row.maker), row.model,
                                        sizeof(row.model));
        if (oem_subdir) {
            row.oem = 1;
            support::safe_strncpy(row.oem_dir, oem_subdir, sizeof(row.oem_dir));
        }
        // A row whose "Number" item cannot be read keeps -1, so the uninitialised local is read
        // only after a successful call.
        row.number = -1;
        int32_t number;
        if (ini.getitemstring("Number", &number) == 0)
            row.number = number;
        if (ini.select_item("Driver") == 0) {
            const char *driver = ini.first_param();
            if (driver && driver[0])
                support::safe_strncpy(row.driver, driver, sizeof(row.driver));
        }
        if (store->add_printer(&row) != 0)
            return QF_NO_MEMORY;
    }
    // The count covers the whole store, not just this list. OEM lists are read after the share
    // list has delivered rows, so an OEM list without sections still returns QF_OK.
    if (store->get_num_drivers() == 0) {
        g_os->printlog("configfile_class::read_printer_list: printer list empty");
        return QF_FAILED;
    }
    return QF_OK;
}

// Appends a copy of the row, so the caller may pass a local variable. The table doubles when full;
// if that allocation fails, the old table and its count stay as they were. The row must not point
// into the table itself, because growing frees the old block before the row is copied.
int prefs_class::add_printer(const prefs_printer *row)
{
    if (!drivers || num_drivers >= drivers_capacity) {
        int capacity = drivers_capacity > 0 ? drivers_capacity * 2 : QF_PRINTERS_START;
        prefs_printer *grown = static_cast<prefs_printer *>(g_support->memalloc(
            static_cast<uint32_t>(sizeof(prefs_printer) * static_cast<size_t>(capacity)),
            "prefs_class::read_printer_lists"));
        if (!grown)
            return QF_NO_MEMORY;
        if (drivers) {
            memcpy(grown, drivers, sizeof(prefs_printer) * static_cast<size_t>(num_drivers));
            g_support->memfree(drivers);
        }
        drivers = grown;
        drivers_capacity = capacity;
    }
    drivers[num_drivers++] = *row;
    return QF_OK;
}

// Returns null for an index outside the list. The pointer goes stale as soon as add_printer grows
// the table or read_printer_lists starts again.
const prefs_printer *prefs_class::get_driver(int n) const
{
    return n >= 0 && n < num_drivers ? &drivers[n] : nullptr;
}

// Callback for scan_subdirs, with the store passed through the data pointer. The read result is
// dropped, so one unreadable OEM list does not fail read_printer_lists.
static int read_oem_list(void *data, const char *subdir)
{
    configfile_class::read_printer_list(static_cast<prefs_class *>(data), subdir);
    return 0;
}

// Rebuilds the whole table. Pointer, count and capacity are cleared before the new allocation, so
// a failure leaves an empty but consistent list. The share list must load or the call fails; OEM
// rows are then appended behind it, an order that find_printer_by_model relies on.
int prefs_class::read_printer_lists()
{
    if (drivers)
        g_support->memfree(drivers);
    drivers = nullptr;
    num_drivers = 0;
    drivers_capacity = 0;
    drivers = static_cast<prefs_printer *>(g_support->memalloc(
        sizeof(prefs_printer) * QF_PRINTERS_START, "prefs_class::read_printer_lists"));
    if (!drivers)
        return QF_NO_MEMORY;
    drivers_capacity = QF_PRINTERS_START;

    int result = configfile_class::read_printer_list(this, nullptr);
    if (result != QF_OK)
        return result;
    char oem[260];
    g_os->get_oem_dir(oem);
    g_os->scan_subdirs(oem, read_oem_list, this);
    return QF_OK;
}

// ---- display models ----

namespace {
// With not_at_end set, the rule is skipped when its text ends the name, which avoids a trailing
// blank or hyphen: "Pro100" becomes "Pro 100", but a final "Pro" stays as it is.
struct rewrite_rule {
    const char *text;
    const char *replacement;
    int not_at_end;
};

// The first matching rule wins, so a longer text must stand before any shorter text it begins
// with. Otherwise the short rule would consume the start and the long one could never match. The
// comparison is case-sensitive.
const rewrite_rule model_rules[] = {
    {"DeskJet", "DeskJet ", 1},
    {"DesignJet", "DesignJet ", 1},
    {"LaserJet", "LaserJet ", 1},
    {"OfficeJet", "OfficeJet ", 1},
    {"PageWidePro", "PageWide Pro", 1},
    {"PhotoSmart", "PhotoSmart ", 1},
    {"Wireless", "Wireless ", 1},
    {"serie", " serie", 1},
    {"Artisan", "Artisan ", 1},
    {"SELPHY_CP820", "SELPHY CP820 (USB only)", 0},
    {"SELPHY_CP910", "SELPHY CP910 (USB only)", 0},
    {"SELPHY_CP1000", "SELPHY CP1000 (USB only)", 0},
    {"SELPHY_CP1200", "SELPHY CP1200 (USB only)", 0},
    {"SELPHY_CP1300", "SELPHY CP1300 (USB only)", 0},
    {"StylusColor", "Stylus Color ", 1},
    {"StylusPhoto", "Stylus Photo ", 1},
    {"StylusPro", "Stylus Pro ", 1},
    {"StylusOffice", "Stylus Office ", 1},
    {"Stylus", "Stylus ", 1},
    {"SureColor", "SureColor SC-", 1},
    {"WorkForcePro", "WorkForce Pro", 1},
    {"WorkForce", "WorkForce ", 1},
    {"Plus", "Plus ", 1},
    {"Pro", "Pro ", 1},
    {"HL", "HL-", 1},
    {"WF", "WF-", 1},
    {"WP", "WP-", 1},
    {"XP", "XP-", 1},
    {"ET", "ET-", 1},
    {"_", " ", 1},
};

// Appends text to out (size bytes) at *o as far as room is left.
void append_text(char *out, int size, int *o, const char *text)
{
    // One byte stays free for the terminating zero, which the callers write themselves after their
    // last append.
    for (; *text && *o < size - 1; text++)
        out[(*o)++] = *text;
}
} // namespace

// Splits at the first underscore: "ABC_WF100" gives maker "ABC" and model "WF-100". Without an
// underscore the whole name is the maker and the model is empty. Either output may be null and is
// then skipped; both are cut to their size and terminated.
void prefs_class::split_printer_name(const char *name, char *maker, int maker_size, char *model,
                                     int model_size)
{
    if (!name)
        name = "";
    const char *sep = strchr(name, '_');
    size_t maker_len = sep ? static_cast<size_t>(sep - name) : strlen(name);
    if (maker && maker_size > 0) {
        size_t n = maker_len < static_cast<size_t>(maker_size - 1) ? maker_len
                                                                   : static_cast<size_t>(maker_size - 1);
        memcpy(maker, name, n);
        maker[n] = 0;
    }
    if (!model || model_size <= 0)
        return;
    int o = 0;
    const char *p = sep ? sep + 1 : name + strlen(name);
    // The rules are tried at each position of the source, not just at its start, and the
    // replacement text is not scanned again. So "100series" becomes "100 series": the "serie" rule
    // fires in the middle and the last "s" is copied.
    while (*p && o < model_size - 1) {
        const rewrite_rule *hit = nullptr;
        for (const rewrite_rule &rule : model_rules) {
            size_t len = strlen(rule.text);
            if (strncmp(p, rule.text, len) == 0 && !(rule.not_at_end && p[len] == 0)) {
                hit = &rule;
                break;
            }
        }
        if (hit) {
            append_text(model, model_size, &o, hit->replacement);
            p += strlen(hit->text);
        } else {
            model[o++] = *p++;
        }
    }
    model[o] = 0;
}

// ---- default queue names ----

int prefs_class::make_queue_name(char *out, const char *printer, int size)
{
    if (!out || size <= 0)
        return 0;
    out[0] = 0;
    if (!printer)
        return 0;
    // The suffixes are left out of the search for the last underscore, or "A_B_C100_HQ" would
    // yield "HQ". With the end moved back, the search finds the underscore before "C100".
    int end = static_cast<int>(strlen(printer));
    if (end >= 3 && support::strnicmp(printer + end - 3, "_HQ", 3) == 0)
        end -= 3;
    if (end >= 4 && support::strnicmp(printer + end - 4, "_RIP", 4) == 0)
        end -= 4;

    const char *rest = printer;
    // The range leaves out an underscore in first or last place, since splitting at the last one
    // would leave nothing. If none is found, the full name is used.
    for (int i = end - 2; i >= 1; i--) {
        if (printer[i] == '_') {
            rest = printer + i + 1;
            break;
        }
    }
    static const char *const prefixes[] = {"PIXMA_",   "MAXIFY_",       "imagePROGRAF_", "SELPHY_",
                                           "EcoTank_", "WorkForcePro_", "WorkForce"};
    for (const char *prefix : prefixes) {
        int len = static_cast<int>(strlen(prefix));
        if (support::strnicmp(rest, prefix, len) == 0) {
            rest += len;
            break;
        }
    }
    int o = 0;
    const char *p = rest;
    // The copy still runs to the real end of the string, so the suffixes skipped above must be
    // dropped here too. Blanks, slashes and underscores become hyphens: "X 1/2" gives "X-1-2".
    while (*p && o < size - 1) {
        if (support::strnicmp(p, "_HQ", 3) == 0) {
            p += 3;
            continue;
        }
        if (support::strnicmp(p, "_RIP", 4) == 0) {
            p += 4;
            continue;
        }
        char c = *p++;
        out[o++] = c == ' ' || c == '/' || c == '_' ? '-' : c;
    }
    out[o] = 0;
    return 0;
}

// ---- comparison keys ----

namespace {
struct maker_key {
    const char *prefix;
    const char *key;
};
// Searched in order without regard to case, and only at the start of a name. Longer prefixes must
// stay ahead of shorter ones that they begin with, or part of the longer one would remain in the
// key.
const maker_key maker_keys[] = {
    {"Canon_PIXMA", "canon"},        {"Canon_MAXIFY", "canon"},
    {"Canon_imagePROGRAF", "canon"}, {"Canon_SELPHY", "canon"},
    {"Canon SELPHY", "canon"},       {"CanonSELPHY", "canon"},
    {"Epson_EcoTank", "epson"},      {"Epson_WorkForcePro", "epson"},
    {"Epson_WorkForce", "epson"},    {"Epson_SureColor", "epsonsc"},
    {"Epson_SureLab", "epsonsl"},    {"Hewlett-Packard/HP", "hp"},
    {"Hewlett-PackardHP", "hp"},     {"Hewlett-Packard", "hp"},
    {"EPSON/Epson", "epson/"},       {"EPSON Epson", "epson"},
    {"EPSONEpson", "epson"},
};

int is_digit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

// Reduces different spellings of a model to one lower-case key without separators: "ABC WF-100
// Series (USB)" and "abc_wf100" both give "abcwf100". Null input gives an empty key, and long
// input is cut to the buffer. The result is meant for model_names_match, as it may contain the
// wildcard "x".
int prefs_class::normalize_model_name(char *out, const char *name, int size)
{
    if (!out || size <= 0)
        return 0;
    out[0] = 0;
    if (!name)
        return 0;
    int o = 0;
    const char *p = name;
    for (const maker_key &m : maker_keys) {
        int len = static_cast<int>(strlen(m.prefix));
        if (support::strnicmp(p, m.prefix, len) == 0) {
            append_text(out, size, &o, m.key);
            p += len;
            break;
        }
    }
    while (*p && o < size - 1) {
        char c = *p;
        if (c == ' ' || c == '-' || c == '/' || c == '_') {
            p++;
            continue;
        }
        if (c == '(')
            break;
        // A digit, a blank and another digit are taken as a list of models. The last digit of the
        // first number turns into the wildcard and the rest is dropped: "ABC 120 121" gives
        // "abc12x", which also matches "abc125".
        if (is_digit(c) && p[1] == ' ' && is_digit(p[2])) {
            out[o++] = 'x';
            break;
        }
        if (support::strnicmp(p, "series", 6) == 0)
            break;
        // This test has to see the text at its first letter, while the hyphen in "v1-1" is still
        // there; the separator rule would otherwise drop it one character at a time.
        if (support::strnicmp(p, "flow", 4) == 0 || support::strnicmp(p, "v1-1", 4) == 0) {
            p += 4;
            continue;
        }
        out[o++] = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        p++;
    }
    out[o] = 0;
    return 0;
}

// Returns 0 for a match and 1 otherwise, as well as 1 for null. An "x" on either side stands for
// one digit.
int prefs_class::model_names_match(const char *a, const char *b)
{
    if (!a || !b)
        return 1;
    while (*a && *b) {
        if (*a == *b || (*a == 'x' && is_digit(*b)) || (*b == 'x' && is_digit(*a))) {
            a++;
            b++;
        } else {
            return 1;
        }
    }
    // A leftover tail may hold letters but no digits: "abc100" matches "abc100dn" but not
    // "abc1000". It follows that an empty key matches a key without digits.
    for (const char *rest = *a ? a : b; *rest; rest++)
        if (is_digit(*rest))
            return 1;
    return 0;
}

int prefs_class::find_printer_by_model(const char *name)
{
    char key[128], other[128];
    normalize_model_name(key, name, sizeof(key));
    // Searches backwards, so a row from an OEM list wins over a share row with a matching key.
    // Returns -1 if nothing matches.
    for (int i = num_drivers - 1; i >= 0; i--) {
        normalize_model_name(other, drivers[i].name, sizeof(other));
        if (model_names_match(key, other) == 0)
            return i;
    }
    return -1;
}

// The meaning of the result depends on the argument. With a name it is an index into the devices,
// or -1. With null it is an index into the drivers, for the first device that matches one, or 0 as
// the fallback.
int prefs_class::find_device_for_printer(const char *name)
{
    update_devices(0);
    if (!devices)
        return name ? -1 : 0;
    char key[128], device_key[128], printer_key[128];
    if (name)
        normalize_model_name(key, name, sizeof(key));
    for (int d = 0; d < num_devices; d++) {
        normalize_model_name(device_key, devices[d].model_scheme, sizeof(device_key));
        if (name) {
            if (model_names_match(device_key, key) == 0)
                return d;
            continue;
        }
        for (int i = 0; i < num_drivers; i++) {
            normalize_model_name(printer_key, drivers[i].name, sizeof(printer_key));
            if (model_names_match(device_key, printer_key) == 0)
                return i;
        }
    }
    // Second, weaker pass that compares only the first word of the device model with the start of
    // the printer name. It runs after all devices failed the full comparison, so a real model
    // match on a later device beats a first-word match on an earlier one.
    for (int d = 0; d < num_devices; d++) {
        char cut[128];
        support::safe_strncpy(cut, devices[d].model_scheme, sizeof(cut));
        char *blank = strchr(cut, ' ');
        if (blank)
            *blank = 0;
        int len = static_cast<int>(strlen(cut));
        // A comparison over zero characters would succeed with the first name it meets, so a
        // device without a model must be skipped.
        if (len == 0)
            continue;
        if (name) {
            if (support::strnicmp(name, cut, len) == 0)
                return d;
            continue;
        }
        for (int i = 0; i < num_drivers; i++)
            if (support::strnicmp(drivers[i].name, cut, len) == 0)
                return i;
    }
    return name ? -1 : 0;
}

// Copies the URI of the matching device into the working configuration. When nothing matches, or
// the current printer is entry 0, the device name stays unchanged; the return value is 0 in each
// case.
int prefs_class::set_device_from_driver()
{
    if (working_config.cur_printer == 0)
        return 0;
    int d = find_device_for_printer(working_config.driver);
    if (d >= 0 && devices && d < num_devices)
        support::safe_strncpy(working_config.device_name, devices[d].uri,
                              sizeof(working_config.device_name));
    return 0;
}

// Replaces a "usb:" or "qusb:" address in the device name or remote URI with the URI of the "qfu:"
// device that has the same key. A field without a counterpart keeps its text.
int prefs_class::map_usb_devices()
{
    update_devices(0);
    if (!devices)
        return 0;
    char *fields[2] = {working_config.device_name, working_config.remote_uri};
    for (char *field : fields) {
        if (strncmp(field, "usb:", 4) != 0 && strncmp(field, "qusb:", 5) != 0)
            continue;
        char key[128], device_key[128];
        // Slashes left after the skipped five characters vanish in the key, so "/ABC/100" and
        // "ABC/100" both give "abc100". The keys must then be equal; the wildcard and tail rules
        // of model_names_match do not apply here.
        normalize_model_name(key, strlen(field) > 5 ? field + 5 : "", sizeof(key));
        for (int d = 0; d < num_devices; d++) {
            if (strncmp(devices[d].uri, "qfu:", 4) != 0)
                continue;
            normalize_model_name(device_key, devices[d].uri + 4, sizeof(device_key));
            if (support::stricmp(device_key, key) == 0) {
                // The size is given by the constant because field is a pointer, whose sizeof would
                // not be the array length.
                support::safe_strncpy(field, devices[d].uri, QF_CONFIG_TEXT);
                break;
            }
        }
    }
    return 0;
}

// ---- device list ----

prefs_device *prefs_class::device_array()
{
    // Allocated on first use with a fixed capacity and zeroed; later calls return the same block.
    // Null means that memory ran out.
    if (!devices) {
        devices = static_cast<prefs_device *>(
            g_support->memalloc(sizeof(prefs_device) * QF_MAX_DEVICES, "prefs::device_array (cups_device)"));
        if (devices)
            memset(devices, 0, sizeof(prefs_device) * QF_MAX_DEVICES);
    }
    return devices;
}

// Asks the spool system only when forced, when no array exists yet or when the count is -1.
// Otherwise it returns the refresh argument unchanged. Sorting and filtering run on each call with
// devices, but repeating them changes nothing, so indexes hold until the next query.
int prefs_class::update_devices(int refresh)
{
    int result = refresh;
    if (refresh || !devices || num_devices == -1) {
        device_array();
        result = devices && spool ? spool->refresh_devices() : QF_NO_MEMORY;
    }
    if (!devices || num_devices <= 0) {
        if (num_devices > QF_MAX_DEVICES)
            num_devices = QF_MAX_DEVICES;
        return result;
    }
    // The array has room for QF_MAX_DEVICES entries, so the count must be limited before the loops
    // below use it as their bound.
    if (num_devices > QF_MAX_DEVICES)
        num_devices = QF_MAX_DEVICES;

    // The driver's own back end first, each group in its order.
    int front = 0;
    for (int i = 0; i < num_devices; i++) {
        if (strncmp(devices[i].uri, "qfu:", 4) != 0)
            continue;
        // The entry is saved first because the shift by one place overwrites its slot. With a, q1,
        // b, q2, where the q entries are "qfu:" ones, the steps give q1, a, b, q2 and then q1, q2,
        // a, b.
        prefs_device moved = devices[i];
        memmove(&devices[front + 1], &devices[front],
                sizeof(prefs_device) * static_cast<size_t>(i - front));
        devices[front++] = moved;
    }
    // Fax devices are no printers.
    int kept = 0;
    for (int i = 0; i < num_devices; i++) {
        const char *name = devices[i].display_name;
        // The length is bounded by the field, so a name that fills it without a terminating zero
        // is not read past its end. A name that is just "FAX" is kept, since the suffix needs
        // something before it.
        size_t len = strnlen(name, sizeof(devices[i].display_name));
        if (len > 3 && strncmp(name + len - 3, "FAX", 3) == 0)
            continue;
        // Closes the gaps in place and keeps the order. The write position never passes the read
        // position, so no unread entry is overwritten.
        if (kept != i)
            devices[kept] = devices[i];
        kept++;
    }
    num_devices = kept;
    return result;
}
