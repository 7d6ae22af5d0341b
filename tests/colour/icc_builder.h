// ICC profile byte builder for the colour tests: big-endian tag data of every type the
// reader knows, and whole profiles (header, directory, tags) including malformed ones.
#ifndef QF_TESTS_COLOUR_ICC_BUILDER_H
#define QF_TESTS_COLOUR_ICC_BUILDER_H

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "colour/icc.h"
#include "support/malloc_ff.h"

namespace icc_test {

// An icc object in a 0xFF block, as callers make it; closed and freed at the end.
struct icc_holder {
    icc *p;
    icc_holder() : p(new (malloc_ff(sizeof(icc))) icc()) {}
    ~icc_holder()
    {
        p->close();
        p->~icc();
        std::free(p);
    }
    icc_holder(const icc_holder &) = delete;
    icc_holder &operator=(const icc_holder &) = delete;
    icc *operator->() { return p; }
};

// Appends big-endian values to a byte string.
struct bytes {
    std::string s;
    bytes &u8(unsigned v) { s.push_back((char)(v & 0xFF)); return *this; }
    bytes &u16(unsigned v) { return u8(v >> 8).u8(v); }
    bytes &u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    bytes &s15(double v);
    bytes &sig(const char *four) { s.append(four, 4); return *this; }
    bytes &raw(const std::string &d) { s += d; return *this; }
    bytes &zeros(size_t n) { s.append(n, '\0'); return *this; }
    bytes &pad4() { while (s.size() % 4) s.push_back(0); return *this; }
};

// Makes the n-th tagged allocation from now fail, through the allocator's refusal seam;
// 0 turns it off.
void fail_nth_allocation(int n);

// Tag data.
std::string xyz_tag(double x, double y, double z);
std::string curv_gamma(unsigned fixed_8_8);           // one entry: a gamma
std::string curv_table(const std::vector<uint16_t> &t);  // 0 entries: identity
std::string para_tag(int type, const std::vector<double> &params);  // g first
std::string text_tag(const std::string &text);
std::string desc_tag(const std::string &text);
std::string mluc_tag(const char *language, const char *country, const std::string &text);
std::string ui08_tag(const std::string &data);

// An "mft1" (wide false) or "mft2" table with the same entry count for every channel curve.
struct mft_layout {
    int inputs = 3, outputs = 3, grid = 2;
    bool wide = true;
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int in_entries = 2, out_entries = 2;
    std::vector<std::vector<uint16_t>> in_tables;   // empty: identity tables
    std::vector<std::vector<uint16_t>> out_tables;  // empty: identity tables
    std::vector<uint16_t> clut;                     // grid^inputs x outputs values
};
std::string mft_tag(const mft_layout &m);

// An "mAB " (or "mBA ") table; empty curve sets are left out (offset 0).
struct mab_layout {
    bool mba = false;
    int inputs = 3, outputs = 3;
    std::vector<std::string> a_curves, b_curves, m_curves;  // curve tag data each
    bool has_matrix = false;
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double offset[3] = {0, 0, 0};
    std::vector<int> grid;                          // per input; empty: no grid
    int precision = 2;
    std::vector<uint16_t> clut;
};
std::string mab_tag(const mab_layout &m);

// A grid of outputs values per point holding f of the normalised grid coordinates.
template <class F>
std::vector<uint16_t> make_grid(int inputs, int outputs, int g, F f)
{
    std::vector<uint16_t> out;
    int total = 1;
    for (int i = 0; i < inputs; i++)
        total *= g;
    for (int n = 0; n < total; n++) {
        double x[4] = {0, 0, 0, 0};
        int rest = n;
        for (int i = inputs - 1; i >= 0; i--) {
            x[i] = (double)(rest % g) / (g - 1);
            rest /= g;
        }
        double v[4] = {0, 0, 0, 0};
        f(x, v);
        for (int o = 0; o < outputs; o++) {
            double c = v[o] < 0 ? 0 : (v[o] > 1 ? 1 : v[o]);
            out.push_back((uint16_t)(c * 65535.0 + 0.5));
        }
    }
    return out;
}

// A whole profile. Tags are laid out in the order added, each on a multiple of 4.
struct profile {
    std::string device_class = "prtr", colour_space = "RGB ", pcs = "Lab ", magic = "acsp";
    uint32_t version = 0x02100000;
    double illuminant[3] = {0.96422, 1.0, 0.82521};
    struct entry {
        std::string sig;
        std::string data;
        std::string same_as;  // share the data of this earlier tag
        int64_t offset = -1, size = -1;  // overrides for malformed directories
    };
    std::vector<entry> tags;

    profile &add(const std::string &sig, const std::string &data)
    {
        tags.push_back({sig, data, "", -1, -1});
        return *this;
    }
    profile &share(const std::string &sig, const std::string &earlier)
    {
        tags.push_back({sig, "", earlier, -1, -1});
        return *this;
    }
    std::string build() const;
};

// A matrix/TRC RGB display profile with gamma curves (fixed 8.8) and white D50.
profile matrix_profile(unsigned gamma_8_8 = 0x0233);
// An identity "mft2" Lab printer profile (3 in, out outputs, grid g).
profile identity_lut_profile(int outputs = 3, int g = 2);

}  // namespace icc_test

#endif
