// Test helper: a settings file as one line per section, "[name]" followed by " item=values"
// for each item, so tests compare a whole file's content and order in one string.
#ifndef QF_TESTS_PREFS_SETTINGS_DUMP_H
#define QF_TESTS_PREFS_SETTINGS_DUMP_H

#include <string>

#include "settings/ini_class.h"

namespace qf_test {

// "unreadable" when the file cannot be read as a settings file.
inline std::string settings_dump(const std::string &path)
{
    ini_class ini;
    if (ini.open(path.c_str()) != 0)
        return "unreadable";
    std::string out;
    for (const char *s = ini.first_section(); s; s = ini.next_section()) {
        out += std::string("[") + s + "]";
        for (const char *i = ini.first_item(); i; i = ini.next_item()) {
            out += std::string(" ") + i + "=";
            const char *sep = "";
            for (const char *p = ini.first_param(); p; p = ini.next_param(), sep = ",")
                out += std::string(sep) + p;
        }
        out += "\n";
    }
    return out;
}

} // namespace qf_test

#endif
