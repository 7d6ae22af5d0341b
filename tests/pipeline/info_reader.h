// A small reader of the information stream for the tests: the records of a stream file and
// its big-endian numbers.
#ifndef QF_TESTS_PIPELINE_INFO_READER_H
#define QF_TESTS_PIPELINE_INFO_READER_H

#include <cstdint>
#include <string>
#include <vector>

namespace info_reader {

// One record of a stream.
struct record {
    std::string tag;
    std::string payload;
};

inline uint32_t be32(const std::string &s, size_t at)
{
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint8_t(s[at + 3]);
}

// Splits a stream into records; false when a record does not fit the file.
inline bool read_stream(const std::string &data, std::vector<record> *out)
{
    size_t at = 0;
    while (at < data.size()) {
        if (at + 12 > data.size() || data.compare(at, 4, "META") != 0)
            return false;
        uint32_t len = be32(data, at + 8);
        if (at + 12 + len > data.size())
            return false;
        out->push_back({data.substr(at + 4, 4), data.substr(at + 12, len)});
        at += 12 + len;
    }
    return true;
}

} // namespace info_reader

#endif
