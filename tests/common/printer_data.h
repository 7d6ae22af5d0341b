// Printer data of two runs of one job compared: the dates and times that the job commands carry
// (Canon job tickets, HP job attributes) blanked, so that only what was printed differs.
#ifndef QF_TESTS_COMMON_PRINTER_DATA_H
#define QF_TESTS_COMMON_PRINTER_DATA_H

#include <cctype>
#include <string>

namespace qf_test {

// The printer data with the digits of its dates and times set to 0.
inline std::string without_dates(std::string data)
{
    for (const std::string tag : {"<ivec:datetime>", "JobAcct4=", "TIMESTAMP = \""})
        for (size_t at = data.find(tag); at != std::string::npos; at = data.find(tag, at + 1))
            for (size_t i = at + tag.size(); i < data.size() && std::isdigit((unsigned char)data[i]); i++)
                data[i] = '0';
    return data;
}

} // namespace qf_test

#endif
