// ICC profile byte builder for the colour tests: big-endian tag data of every type the
// reader knows, and whole profiles (header, directory, tags) including malformed ones.
#include "icc_builder.h"

#include <cmath>
#include <map>

#include "support/support.h"

namespace icc_test {

namespace {
// Builds ICC test profiles in memory, and arms a countdown that makes a chosen allocation fail.
// The tag functions each return one complete tag as a big-endian string, starting with its
// signature and four zero bytes. A profile collects those strings in order, and build() lays them
// out behind the header and directory, then writes in the total size. Contents are mostly not
// checked, so tests can produce malformed input; only the allocation countdown is shared state.
int allocations_left = 0;
bool refuse_nth(uint32_t, const char *)
{
    // With 3 set, the calls leave 2, 1 and 0, and only the third is refused. At 0 the first test
    // stops further decrements, so later allocations succeed.
    return allocations_left > 0 && --allocations_left == 0;
}
}  // namespace

void fail_nth_allocation(int n)
{
    allocations_left = n;
    g_support->set_alloc_refusal(n > 0 ? refuse_nth : nullptr);
}

bytes &bytes::s15(double v)
{
    // Signed 16.16 fixed point: 0.96422 becomes 63191. Going through int32_t keeps negatives in
    // two's complement, so -1.0 becomes 0xFFFF0000.
    return u32((uint32_t)(int32_t)std::lround(v * 65536.0));
}

std::string xyz_tag(double x, double y, double z)
{
    return bytes().sig("XYZ ").u32(0).s15(x).s15(y).s15(z).s;
}

std::string curv_gamma(unsigned fixed_8_8)
{
    return bytes().sig("curv").u32(0).u32(1).u16(fixed_8_8).s;
}

std::string curv_table(const std::vector<uint16_t> &t)
{
    bytes b;
    // A table of exactly one value has the same bytes as curv_gamma, so it reads as a gamma.
    b.sig("curv").u32(0).u32((uint32_t)t.size());
    for (uint16_t v : t)
        b.u16(v);
    return b.s;
}

std::string para_tag(int type, const std::vector<double> &params)
{
    bytes b;
    b.sig("para").u32(0).u16(type).u16(0);
    for (double p : params)
        b.s15(p);
    return b.s;
}

std::string text_tag(const std::string &text)
{
    return bytes().sig("text").u32(0).raw(text).u8(0).s;
}

std::string desc_tag(const std::string &text)
{
    bytes b;
    // The stored length counts the terminating zero.
    b.sig("desc").u32(0).u32((uint32_t)text.size() + 1).raw(text).u8(0);
    b.u32(0).u32(0).u16(0).u8(0).zeros(67);  // Unicode and ScriptCode parts, empty
    return b.s;
}

std::string mluc_tag(const char *language, const char *country, const std::string &text)
{
    bytes b;
    b.sig("mluc").u32(0).u32(1).u32(12);
    b.s.append(language, 2);
    b.s.append(country, 2);
    // Length is in bytes, two per character. The text starts at 28: 16 bytes of tag header plus
    // one 12-byte record.
    b.u32((uint32_t)text.size() * 2).u32(28);
    for (char c : text)
        b.u16((unsigned char)c);
    return b.s;
}

std::string ui08_tag(const std::string &data)
{
    return bytes().sig("ui08").u32(0).raw(data).s;
}

static std::vector<uint16_t> identity_table(int n)
{
    std::vector<uint16_t> t;
    // Needs n of at least 2, since n - 1 divides. With 256 entries the step is exactly 257, so the
    // high byte of entry i is i.
    for (int i = 0; i < n; i++)
        t.push_back((uint16_t)std::lround(i * 65535.0 / (n - 1)));
    return t;
}

std::string mft_tag(const mft_layout &m)
{
    bytes b;
    b.sig(m.wide ? "mft2" : "mft1").u32(0).u8(m.inputs).u8(m.outputs).u8(m.grid).u8(0);
    for (double v : m.matrix)
        b.s15(v);
    // "mft1" has no entry count fields and always uses 256, so the layout's counts apply only to
    // "mft2".
    int in_n = m.wide ? m.in_entries : 256, out_n = m.wide ? m.out_entries : 256;
    if (m.wide)
        b.u16(in_n).u16(out_n);
    auto put = [&](uint16_t v) {
        if (m.wide)
            b.u16(v);
        else
            b.u8(v >> 8);
    };
    for (int i = 0; i < m.inputs; i++) {
        // Channels beyond the supplied tables get identity curves; a supplied table must itself
        // hold in_n values.
        auto t = i < (int)m.in_tables.size() ? m.in_tables[i] : identity_table(in_n);
        for (uint16_t v : t)
            put(v);
    }
    for (uint16_t v : m.clut)
        put(v);
    for (int i = 0; i < m.outputs; i++) {
        auto t = i < (int)m.out_tables.size() ? m.out_tables[i] : identity_table(out_n);
        for (uint16_t v : t)
            put(v);
    }
    return b.s;
}

std::string mab_tag(const mab_layout &m)
{
    bytes head;
    head.sig(m.mba ? "mBA " : "mAB ").u32(0).u8(m.inputs).u8(m.outputs).u16(0);
    bytes body;  // elements after the 32-byte header
    auto place = [&](const std::string &data) -> uint32_t {
        body.pad4();
        // Offsets count from the start of the tag. Padding comes first so that the offset is
        // aligned and matches where the data lands.
        uint32_t at = 32 + (uint32_t)body.s.size();
        body.raw(data);
        return at;
    };
    // Only the first curve's offset is stored; the rest follow at multiples of 4. Two 14-byte
    // gamma curves in an otherwise empty body land at 32 and 48.
    auto curve_set = [&](const std::vector<std::string> &set) -> uint32_t {
        if (set.empty())
            return 0;
        uint32_t first = 0;
        for (size_t i = 0; i < set.size(); i++) {
            uint32_t at = place(set[i]);
            if (i == 0)
                first = at;
        }
        return first;
    };
    uint32_t off_b = curve_set(m.b_curves);
    uint32_t off_matrix = 0;
    if (m.has_matrix) {
        bytes mx;
        for (double v : m.matrix)
            mx.s15(v);
        for (double v : m.offset)
            mx.s15(v);
        off_matrix = place(mx.s);
    }
    uint32_t off_m = curve_set(m.m_curves);
    uint32_t off_clut = 0;
    if (!m.grid.empty()) {
        bytes g;
        // The grid field is always 16 bytes, with unused inputs zero.
        for (int i = 0; i < 16; i++)
            g.u8(i < (int)m.grid.size() ? m.grid[i] : 0);
        g.u8(m.precision).u8(0).u8(0).u8(0);
        for (uint16_t v : m.clut) {
            if (m.precision == 2)
                g.u16(v);
            else
                g.u8(v >> 8);
        }
        off_clut = place(g.s);
    }
    uint32_t off_a = curve_set(m.a_curves);
    head.u32(off_b).u32(off_matrix).u32(off_m).u32(off_clut).u32(off_a);
    return head.s + body.s;
}

std::string profile::build() const
{
    bytes h;
    // The size is unknown here; the zero is overwritten at the end.
    h.u32(0).sig("none").u32(version);
    h.raw(device_class.substr(0, 4)).raw(colour_space.substr(0, 4)).raw(pcs.substr(0, 4));
    h.u16(2026).u16(1).u16(2).u16(3).u16(4).u16(5);
    h.raw(magic.substr(0, 4)).sig("APPL").u32(0).sig("none").u32(0).u32(0).u32(0).u32(0);
    h.s15(illuminant[0]).s15(illuminant[1]).s15(illuminant[2]).sig("test").zeros(44);
    h.u32((uint32_t)tags.size());
    // Header 128, count 4, 12 per directory entry: 8 tags give 228. This is always a multiple of
    // 4, so padding within data also aligns file offsets.
    size_t data_start = 132 + 12 * tags.size();
    bytes data;
    std::map<std::string, std::pair<uint32_t, uint32_t>> placed;
    std::vector<std::pair<uint32_t, uint32_t>> where;
    for (const auto &t : tags) {
        std::pair<uint32_t, uint32_t> pos;
        if (!t.same_as.empty()) {
            // The named tag must have been added earlier, otherwise the lookup yields offset and
            // size 0.
            pos = placed[t.same_as];
        } else {
            data.pad4();
            pos = {(uint32_t)(data_start + data.s.size()), (uint32_t)t.data.size()};
            data.raw(t.data);
        }
        // Recorded before the overrides, so a tag sharing this one gets the real position even
        // when this entry's directory values are falsified.
        placed[t.sig] = pos;
        if (t.offset >= 0)
            pos.first = (uint32_t)t.offset;
        if (t.size >= 0)
            pos.second = (uint32_t)t.size;
        where.push_back(pos);
    }
    for (size_t i = 0; i < tags.size(); i++)
        h.raw(tags[i].sig.substr(0, 4)).u32(where[i].first).u32(where[i].second);
    data.pad4();
    std::string out = h.s + data.s;
    uint32_t n = (uint32_t)out.size();
    out[0] = (char)(n >> 24);
    out[1] = (char)(n >> 16);
    out[2] = (char)(n >> 8);
    out[3] = (char)n;
    return out;
}

profile matrix_profile(unsigned gamma_8_8)
{
    profile p;
    p.device_class = "mntr";
    p.pcs = "XYZ ";
    // Tests replace curves by index, tags[5] to tags[7], so the order of these calls matters.
    p.add("desc", desc_tag("matrix"));
    p.add("wtpt", xyz_tag(0.96422, 1.0, 0.82521));
    p.add("rXYZ", xyz_tag(0.4361, 0.2225, 0.0139));
    p.add("gXYZ", xyz_tag(0.3851, 0.7169, 0.0971));
    p.add("bXYZ", xyz_tag(0.1431, 0.0606, 0.7141));
    p.add("rTRC", curv_gamma(gamma_8_8));
    p.share("gTRC", "rTRC");
    p.share("bTRC", "rTRC");
    return p;
}

profile identity_lut_profile(int outputs, int g)
{
    mft_layout a;
    a.grid = g;
    a.clut = make_grid(3, 3, g, [](const double *x, double *v) {
        v[0] = x[0];
        v[1] = x[1];
        v[2] = x[2];
    });
    mft_layout b = a;
    b.outputs = outputs;
    b.clut = make_grid(3, outputs, g, [](const double *x, double *v) {
        v[0] = x[0];
        v[1] = x[1];
        v[2] = x[2];
        // Written only when outputs is 4; with 3, make_grid ignores it.
        v[3] = 0.25;
    });
    profile p;
    p.add("desc", desc_tag("identity"));
    p.add("wtpt", xyz_tag(0.9, 1.0, 0.8));
    // Tests replace this table as tags[2], so it must stay third.
    p.add("A2B0", mft_tag(a));
    p.add("B2A0", mft_tag(b));
    return p;
}

}  // namespace icc_test
