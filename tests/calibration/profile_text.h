// profile_text: a profile data file read back by the settings-file reader as text, one line
// per section and per item with the texts of its values, for the tests of its writers.
#ifndef QF_TESTS_CALIBRATION_PROFILE_TEXT_H
#define QF_TESTS_CALIBRATION_PROFILE_TEXT_H

#include <string>

#include "settings/ini_class.h"

// Items of a profile data file: name and the texts of its params, one line each.
inline std::string read_profile(const std::string &path)
{
    ini_class ini;
    if (ini.open(path.c_str()) != 0)
        return "unreadable";
    std::string out;
    for (const char *s = ini.first_section(); s; s = ini.next_section()) {
        out += std::string("[") + s + "]\n";
        for (const char *i = ini.first_item(); i; i = ini.next_item()) {
            out += i;
            for (const char *p = ini.first_param(); p; p = ini.next_param())
                out += std::string(" ") + p;
            out += "\n";
        }
    }
    return out;
}

#endif
