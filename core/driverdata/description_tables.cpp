// Tables of the printer descriptions used both when a description is scanned and when a job is
// completed from it: control types, borderless overprint of each printer family, mode names.
#include "driverdata/description_tables.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driverdata/qffile_reading.h"
#include "support/support.h"

namespace description_tables {

const control_type_row control_types[] = {
    {"CHECK", 10},        {"INK", 1},          {"NOZZLECHECK", 2},   {"CLEAN", 3},
    {"ROLLERCLEAN", 4},   {"TESTPAGE", 5},     {"ALIGN", 6},         {"SETTINGS", 7},
    {"ABORT", 8},         {"CHANGEHEAD", 11},  {"CHANGEINK", 12},    {"AUTOLINEARIZE", 105},
    {"COLORMEASURE", 107},
};
const int control_type_count = (int)(sizeof(control_types) / sizeof(control_types[0]));

const family_overprint_row family_overprints[] = {
    {"Canon", 78, 118, 78, 198},
    {"Epson", 100, 100, 100, 200},
    {"HP", 60, 60, 63, 67},
    {"CanonL", 98, 98, 78, 196},
};
const int family_overprint_count =
    (int)(sizeof(family_overprints) / sizeof(family_overprints[0]));

int control_type(const char *name, int32_t *type)
{
    if (!name)
        return 1;
    for (int i = 0; i < control_type_count; i++) {
        if (support::stricmp(name, control_types[i].name) == 0) {
            if (type)
                *type = control_types[i].type;
            return 0;
        }
    }
    return 1;
}

void family_overprint(const char *module, int32_t overprint[4])
{
    overprint[0] = overprint[1] = overprint[2] = overprint[3] = 0;
    if (!module)
        return;
    for (int i = 0; i < family_overprint_count; i++) {
        const family_overprint_row &row = family_overprints[i];
        if (support::stricmp(module, row.module) == 0) {
            overprint[0] = row.left;
            overprint[1] = row.right;
            overprint[2] = row.top;
            overprint[3] = row.bottom;
            return;
        }
    }
}

// Reads one signed decimal at *p as the C library's %d conversion does (leading blanks
// skipped); false when there is none or it does not fit 32 bits.
static bool read_int(const char **p, int32_t *value)
{
    const char *s = *p;
    while (*s == ' ' || *s == '\t')
        s++;
    const char *digits = s;
    if (*digits == '+' || *digits == '-')
        digits++;
    if (!std::isdigit((unsigned char)*digits))
        return false;
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = (int32_t)v;
    *p = end;
    return true;
}

// Reads "<n>_<n>_<n>" at text.
static bool read_three(const char *text, int32_t out[3])
{
    const char *p = text;
    for (int i = 0; i < 3; i++) {
        if (i > 0) {
            if (*p != '_')
                return false;
            p++;
        }
        if (!read_int(&p, &out[i]))
            return false;
    }
    return true;
}

int scan_mode(const char *name, int32_t *cartridge, int32_t *paper, int32_t *quality)
{
    // The text after "Mode" with every X written as -1; 20 characters are produced at most,
    // so 22 bytes hold the longest expansion with its terminator.
    char buf[24];
    int n = 0;
    if (name && std::strlen(name) >= 4) {
        for (const char *s = name + 4; *s && n < 20; s++) {
            if (*s == 'X' || *s == 'x') {
                buf[n++] = '-';
                buf[n++] = '1';
            } else {
                buf[n++] = *s;
            }
        }
    }
    buf[n] = 0;
    int32_t v[3];
    static const char borderless[] = "Borderless";
    const int blen = (int)sizeof(borderless) - 1;
    bool ok = read_three(buf, v);
    if (!ok && support::strnicmp(buf, borderless, blen) == 0)
        ok = read_three(buf + blen, v);
    if (!ok) {
        qffile_reading::log_with_text("qffile::scan_mode failed: ", name);
        return QF_FAILED;
    }
    if (cartridge)
        *cartridge = v[0];
    if (paper)
        *paper = v[1];
    if (quality)
        *quality = v[2];
    return QF_OK;
}

} // namespace description_tables
