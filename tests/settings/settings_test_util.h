// Helpers of the settings-file tests: a canonical dump of a model, byte strings with zero
// bytes, an independent checksum, the inverted file form built from it, and a model fixture.
#ifndef QF_TESTS_SETTINGS_TEST_UTIL_H
#define QF_TESTS_SETTINGS_TEST_UTIL_H

#include <cstdint>
#include <string>

#include "common/test_env.h"
#include "settings/inifile.h"

namespace qf_test {

// A byte string from a literal that may hold zero bytes.
#define QF_BYTES(literal) std::string(literal, sizeof(literal) - 1)

// The model as text: "[name]\n" per section, "name=" per item followed by its values, each
// "(text)" when unquoted or "\"text\"" when quoted, and a line end.
inline std::string dump(const inifile &file)
{
    std::string out;
    for (const inisection *s = file.first_section; s; s = s->next) {
        out += "[" + std::string(s->name) + "]\n";
        for (const iniitem *i = s->first_item; i; i = i->next) {
            out += std::string(i->name) + "=";
            for (const iniparam *p = i->first_param; p; p = p->next)
                out += p->quoted ? "\"" + std::string(p->text) + "\""
                                 : "(" + std::string(p->text) + ")";
            out += "\n";
        }
    }
    return out;
}

// The checksum of the inverted form, written here from its definition: big-endian words
// (a short last word zero-filled on the right), each added and the sum rotated left by
// (p + q) mod 3, with p, q running through the Fibonacci numbers from 1, 1.
inline uint32_t reference_crc(const std::string &bytes)
{
    uint32_t sum = 0, p = 1, q = 1;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t w = 0;
        for (size_t k = 0; k < 4; k++)
            w = w << 8 | (i + k < bytes.size() ? (unsigned char)bytes[i + k] : 0u);
        uint32_t s = p + q;
        sum += w;
        unsigned r = s % 3;
        if (r)
            sum = sum << r | sum >> (32 - r);
        p = q;
        q = s;
    }
    return sum;
}

// The inverted file form of a text: every byte inverted, then the checksum low byte first.
inline std::string inverted_form(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += (char)~(unsigned char)c;
    uint32_t crc = reference_crc(text);
    for (int i = 0; i < 4; i++)
        out += (char)(crc >> (8 * i) & 0xFF);
    return out;
}

// A test with one settings-file model, opened from bytes written into the test's tree.
class inifile_test : public env_test {
protected:
    // Writes bytes to the file name and opens it into file_; the result of inifile::open.
    int open_bytes(const std::string &bytes, const char *name = "read.ini")
    {
        std::string path = env_->path(name);
        EXPECT_TRUE(write_file(path, bytes));
        return file_.open(path.c_str());
    }
    void TearDown() override
    {
        file_.clear();
        env_test::TearDown();
    }
    inifile file_;
};

} // namespace qf_test

#endif
