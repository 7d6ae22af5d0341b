// measurement_lines: small helpers the CGATS measurement readers share for their keyword lines,
// their rounded values and the fields of the profile data records they write.
#ifndef QF_CALIBRATION_MEASUREMENT_LINES_H
#define QF_CALIBRATION_MEASUREMENT_LINES_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace measurement_lines {

// A value rounded to the nearest integer, held within the range of int32 (NaN gives 0).
inline int32_t round_value(double v)
{
    if (!(v > -2.0e9))
        return v != v ? 0 : -2000000000;
    if (v > 2.0e9)
        return 2000000000;
    return (int32_t)std::floor(v + 0.5);
}

// The number after a keyword that begins a line, as by scanf "%d"; 0 when there is none.
inline int32_t keyword_number(const char *line, const char *keyword)
{
    int n = 0;
    if (sscanf(line + strlen(keyword), "%d", &n) != 1)
        return 0;
    return n;
}

// True when the line begins with the keyword.
inline bool begins(const char *line, const char *keyword)
{
    return strncmp(line, keyword, strlen(keyword)) == 0;
}

// Profile record field: a value held within 0 and the largest value of its digit count.
inline int clamp(int32_t v, int32_t high)
{
    return v < 0 ? 0 : v > high ? high : v;
}

// Splits a data line in place into at most max tokens at the separators, after cutting a
// comment that begins with '#'; the number of tokens.
inline int split_tokens(char *line, const char *separators, char **tokens, int max)
{
    int count = 0;
    char *hash = strchr(line, '#');
    if (hash)
        *hash = '\0';
    char *save = nullptr;
    for (char *token = strtok_r(line, separators, &save); token && count < max;
         token = strtok_r(nullptr, separators, &save))
        tokens[count++] = token;
    return count;
}

} // namespace measurement_lines

#endif
