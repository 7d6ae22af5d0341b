// A PCL XL test decoder written from the format's published facts.
#include "printers/pclxl_decoder.h"

#include <cstring>

#include "printers/pcl_decoder.h"

namespace qf_test {

namespace {

// Bytes of a value of each scalar data type tag (0xC0 to 0xC5), and of the xy and box forms.
int scalar_size(uint8_t tag)
{
    // The low three bits alone pick the size, so the array, xy and box tags share this table with
    // the scalars: 0xC1, 0xC9, 0xD1 and 0xE1 each stand for 2-byte elements.
    switch (tag & 0x07) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 2;
    case 4: return 4;
    case 5: return 4;
    }
    return 0;
}

// Reads n little-endian bytes from the last to the first, so the highest byte ends up shifted
// furthest: 2C 01 gives 0x01, then 0x012C = 300. There is no sign extension; FF FF is 65535
// whatever the tag.
uint32_t le(const uint8_t *p, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = v << 8 | p[i];
    return v;
}

} // namespace

// Walks the binary part tag by tag. A data tag fills values, an attribute tag files them in attrs
// under its id, and an operator uses attrs and then clears them. On an error the stream decoded so
// far is returned with the error set.
pclxl_stream decode_pclxl(const std::string &text)
{
    pclxl_stream s;
    // The ')' announces little-endian binary, the byte order le() reads, so a header with another
    // binding character counts as missing. What stands before it is PJL and goes through the PCL
    // decoder.
    size_t start = text.find(") HP-PCL XL;");
    if (start == std::string::npos) {
        s.error = "no stream header";
        return s;
    }
    pcl_stream pjl = decode_pcl(text.substr(0, start));
    s.pjl = pjl.pjl;
    size_t e = text.find('\n', start);
    s.header = text.substr(start, e - start);
    const uint8_t *d = reinterpret_cast<const uint8_t *>(text.data());
    size_t n = text.size(), i = e + 1;
    std::map<int, std::vector<uint32_t>> attrs;
    std::vector<uint32_t> values;
    // Both point into vectors inside s, so they must be set again, or cleared, whenever the vector
    // they point into grows.
    pclxl_page *page = nullptr;
    pclxl_image *image = nullptr;
    int pad = 1, compress = 0;
    std::string embedded;
    // Keeps the first error. The callers return fail(...), s with the comma operator, which
    // records the reason and hands back the partial stream in one statement.
    auto fail = [&](const std::string &why) {
        if (s.error.empty())
            s.error = why + " at byte " + std::to_string(i);
    };
    while (i < n && s.error.empty()) {
        uint8_t b = d[i];
        if (b == 0x1b) {
            break;  // the closing UEL
        }
        if (b >= 0xC0 && b <= 0xC5) {
            int k = scalar_size(b);
            if (i + 1 + k > n)
                return fail("short value"), s;
            values = {le(d + i + 1, k)};
            i += 1 + size_t(k);
        } else if (b >= 0xC8 && b <= 0xCD) {
            if (i + 2 > n)
                return fail("short array"), s;
            // An array carries its length as a scalar with a tag of its own. C8 C1 05 00 has a
            // 2-byte length of 5, so the elements start 4 bytes behind the array tag.
            int lk = scalar_size(d[i + 1]);
            uint32_t count = le(d + i + 2, lk);
            int k = scalar_size(b);
            size_t bytes = size_t(count) * size_t(k);
            size_t at = i + 2 + size_t(lk);
            if (at + bytes > n)
                return fail("array past the end"), s;
            values.clear();
            for (uint32_t c = 0; c < count; c++)
                values.push_back(le(d + at + size_t(c) * size_t(k), k));
            i = at + bytes;
        } else if (b >= 0xD0 && b <= 0xD5) {
            int k = scalar_size(b);
            if (i + 1 + 2 * size_t(k) > n)
                return fail("short xy"), s;
            values = {le(d + i + 1, k), le(d + i + 1 + k, k)};
            i += 1 + 2 * size_t(k);
        } else if (b >= 0xE0 && b <= 0xE5) {
            int k = scalar_size(b);
            values = {le(d + i + 1, k), le(d + i + 1 + k, k), le(d + i + 1 + 2 * k, k),
                      le(d + i + 1 + 3 * k, k)};
            i += 1 + 4 * size_t(k);
        } else if (b == 0xF8) {
            if (i + 2 > n)
                return fail("short attribute"), s;
            // The id comes after its value: C0 02 F8 30 files {2} under 0x30. The same id sent
            // twice before an operator keeps the later value.
            attrs[d[i + 1]] = values;
            i += 2;
        } else if (b == 0xF9) {
            attrs[int(le(d + i + 1, 2))] = values;
            i += 3;
        } else if (b == 0xFA || b == 0xFB) {
            // 0xFA has a 4-byte length, 0xFB a single byte, which limits its data to 255 bytes.
            int k = b == 0xFA ? 4 : 1;
            if (i + 1 + size_t(k) > n)
                return fail("short data length"), s;
            uint32_t len = le(d + i + 1, k);
            size_t at = i + 1 + size_t(k);
            if (at + len > n)
                return fail("embedded data past the end"), s;
            embedded = text.substr(at, len);
            // Moving on before the rows are decoded means that the errors below name the byte
            // behind the block, not its start.
            i = at + len;
            // Only data behind a ReadImage are image rows (others carry fonts or patterns).
            if (s.operators.empty() || s.operators.back() != 0xB1)
                continue;
            if (!image)
                return fail("data without image"), s;
            int bits = image->depth == 0 ? 1 : image->depth == 1 ? 4 : 8;
            int components = image->indexed ? 1 : image->color_space == 2 ? 3 : 1;
            // Rounds up to whole bytes, then to the padding: 83 RGB pixels of 8 bits take 249
            // bytes, padded by 4 to 252; 83 one-bit pixels take 11, padded to 12.
            int bytes_per_row = (image->width * bits * components + 7) / 8;
            int padded = (bytes_per_row + pad - 1) / pad * pad;
            int rows = image->blocks.back().second;
            const uint8_t *p = reinterpret_cast<const uint8_t *>(embedded.data());
            size_t pos = 0;
            // The seed row starts as zeros for each block, so a delta row never refers back to the
            // block before.
            std::vector<uint8_t> seed(size_t(padded), 0);
            std::string rle;
            // Run-length data are unpacked as a whole first, so the row loop can cut them up just
            // like uncompressed data.
            if (compress == 1 && !decode_packbits(p, embedded.size(), rle))
                return fail("run length data do not decode"), s;
            for (int r = 0; r < rows; r++) {
                if (compress == 0 || compress == 1) {
                    const std::string &src = compress == 0 ? embedded : rle;
                    if (pos + size_t(padded) > src.size())
                        return fail("block shorter than its rows"), s;
                    // Stores the row without its padding, while pos steps over the padded length.
                    image->rows.push_back(src.substr(pos, size_t(bytes_per_row)));
                    pos += size_t(padded);
                } else if (compress == 3) {
                    if (pos + 2 > embedded.size())
                        return fail("delta row without length"), s;
                    // Each delta row has a 2-byte little-endian length in front. Decoding changes
                    // seed in place, so it is the reference for this row and then its result; its
                    // size must stay at the padded width.
                    size_t len_row = p[pos] | p[pos + 1] << 8;
                    pos += 2;
                    if (pos + len_row > embedded.size() ||
                        !decode_deltarow(p + pos, len_row, seed) || seed.size() != size_t(padded))
                        return fail("delta row does not decode"), s;
                    pos += len_row;
                    image->rows.push_back(std::string(seed.begin(), seed.begin() + bytes_per_row));
                } else {
                    return fail("compression " + std::to_string(compress)), s;
                }
            }
            // The rows must use up the block exactly, counted in unpacked bytes for run length and
            // in sent bytes otherwise.
            if (pos != (compress == 1 ? rle.size() : embedded.size()))
                return fail("block longer than its rows"), s;
        } else if (b >= 0x41 && b <= 0xBF) {
            // Recorded before it is handled, because embedded data look at the last operator to
            // tell image rows from other data.
            s.operators.push_back(b);
            if (b == 0x43) {            // BeginPage
                s.pages.emplace_back();
                page = &s.pages.back();
                page->attributes = attrs;
            } else if (b == 0x6A && page) {   // SetColorSpace
                // Opens a new entry that carries the colour space until BeginImage fills in the
                // rest. It stays without rows if no image follows, so readers of images have to
                // expect empty ones.
                page->images.emplace_back();
                image = nullptr;
                if (attrs.count(0x03) && !attrs[0x03].empty())
                    page->images.back().color_space = int(attrs[0x03][0]);
            } else if (b == 0xB0) {     // BeginImage
                if (!page)
                    return fail("image outside a page"), s;
                if (page->images.empty())
                    page->images.emplace_back();
                image = &page->images.back();
                image->width = attrs.count(0x6C) ? int(attrs[0x6C][0]) : 0;
                image->height = attrs.count(0x6B) ? int(attrs[0x6B][0]) : 0;
                image->depth = attrs.count(0x62) ? int(attrs[0x62][0]) : 0;
                image->indexed = attrs.count(0x64) && !attrs[0x64].empty() && attrs[0x64][0] == 1;
                // Zero means that no colour space was sent for this image; it is taken as grey.
                if (image->color_space == 0)
                    image->color_space = 1;
            } else if (b == 0xB1) {     // ReadImage
                if (!image)
                    return fail("ReadImage without BeginImage"), s;
                compress = attrs.count(0x65) ? int(attrs[0x65][0]) : 0;
                pad = attrs.count(0x6E) ? int(attrs[0x6E][0]) : 4;
                // The data that follow take their row count from this entry, so it has to be added
                // before they are read.
                image->blocks.push_back({int(attrs[0x6D][0]), int(attrs[0x63][0])});
            } else if (b == 0xB2) {
                image = nullptr;
            }
            // Attributes belong to one operator; without this an old value would reach the next
            // one. BeginPage has copied what the page keeps.
            attrs.clear();
            i++;
        } else {
            return fail("unknown byte"), s;
        }
    }
    return s;
}

} // namespace qf_test
