// PCL replacement delta row encoders of the HP printers: method 10 (24-bit RGB, near
// lossless) and method 15 (whole pixels of 3 or 4 bytes, exact), one scan for both.
#include "printers/hp/hp_class.h"

namespace {

// What tells the two methods apart.
struct method_form {
    int bytes;          // bytes per pixel
    uint32_t mask;      // compared bits
    uint32_t step;      // added to the last pixel until it differs from its neighbours
    bool deltas;        // small differences to the seed pixel go as 2 bytes
    bool cache_white;   // the cached colour starts as white (else as none)
};

template <int B> inline uint32_t pixel_at(const uint8_t *row, int i)
{
    const uint8_t *p = row + (size_t)i * B;
    if (B == 4)
        return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    if (B == 3)
        return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    return p[0];
}

// Count extension bytes: each byte adds, a byte below 255 ends (255 is followed by another).
inline uint8_t *put_count(uint8_t *out, int count)
{
    while (count >= 255) {
        *out++ = 255;
        count -= 255;
    }
    *out++ = (uint8_t)count;
    return out;
}

template <int B> class row_encoder {
public:
    row_encoder(const method_form &f, int n, const uint8_t *seed, const uint8_t *row)
        : f_(f), n_(n), seed_(seed), row_(row)
    {
        all_ = f.bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * f.bytes)) - 1;
        last_ = n > 0 ? pixel_at<B>(row, n - 1) : 0;
        // The last pixel is made unlike its left and upper neighbours, so that no seed copy
        // or run passes it; it is always sent as a new pixel with its own value.
        sentinel_ = last_;
        uint32_t left = n > 1 ? pixel_at<B>(row, n - 2) & f.mask : ~0u;
        uint32_t up = pixel_at<B>(seed, n - 1) & f.mask;
        while (n > 0 && ((sentinel_ & f.mask) == left || (sentinel_ & f.mask) == up))
            sentinel_ = (sentinel_ + f.step) & all_;
        cache_valid_ = f.cache_white;
        cache_ = f.cache_white ? (0xFFFFFFu & f.mask) : 0;
    }

    int encode(uint8_t *out)
    {
        uint8_t *o = out;
        int pos = 0;
        while (pos < n_) {
            int seeds = 0;
            while (pos + seeds < n_ && cmp(pos + seeds) == up(pos + seeds))
                seeds++;
            pos += seeds;
            if (pos >= n_)
                break;  // only without pixels: the last pixel never matches its seed
            uint32_t first = cmp(pos);
            int source = 0;
            if (pos != n_ - 1) {
                if (cache_valid_ && first == cache_)
                    source = 3;
                else if (pos + 1 < n_ && first == up(pos + 1))
                    source = 2;
                else if (pos > 0 && first == cmp(pos - 1))
                    source = 1;
            }
            int run = 1;
            while (pos + run < n_ && cmp(pos + run) == first)
                run++;
            uint8_t *command = o++;
            *command = (uint8_t)(source << 5 | (seeds < 3 ? seeds : 3) << 3);
            if (seeds >= 3)
                o = put_count(o, seeds - 3);
            if (run >= 2) {
                *command |= 0x80 | (run - 2 < 7 ? run - 2 : 7);
                o = first_pixel(o, pos, source);
                if (run - 2 >= 7)
                    o = put_count(o, run - 9);
                pos += run;
                continue;
            }
            int count = 1;
            while (pos + count < n_ && cmp(pos + count) != up(pos + count) &&
                   !(pos + count + 1 < n_ && cmp(pos + count) == cmp(pos + count + 1)))
                count++;
            *command |= (uint8_t)(count - 1 < 7 ? count - 1 : 7);
            o = first_pixel(o, pos, source);
            int rest = count - 8;
            for (int i = 1; i < count; i++) {
                if (i == 8 || (i > 8 && (i - 8) % 255 == 0 && rest >= 0)) {
                    int b = rest < 255 ? rest : 255;
                    *o++ = (uint8_t)b;
                    rest -= 255;
                }
                o = new_pixel(o, pos + i);
            }
            // A literal of exactly 8 pixels, or one whose extension ended on 255, still
            // owes its closing extension byte.
            if (count >= 8 && (count - 8) % 255 == 0)
                *o++ = 0;
            pos += count;
        }
        return (int)(o - out);
    }

private:
    uint32_t value(int i) const { return i == n_ - 1 ? last_ : pixel_at<B>(row_, i); }
    uint32_t cmp(int i) const
    {
        return (i == n_ - 1 ? sentinel_ : pixel_at<B>(row_, i)) & f_.mask;
    }
    uint32_t up(int i) const { return pixel_at<B>(seed_, i) & f_.mask; }

    uint8_t *first_pixel(uint8_t *o, int pos, int source)
    {
        if (source != 0)
            return o;
        o = new_pixel(o, pos);
        cache_ = value(pos) & f_.mask;
        cache_valid_ = true;
        return o;
    }

    uint8_t *new_pixel(uint8_t *o, int i)
    {
        uint32_t v = value(i);
        if (f_.deltas) {
            uint32_t s = pixel_at<3>(seed_, i);
            int dr = (int)(v >> 16 & 0xFF) - (int)(s >> 16 & 0xFF);
            int dg = (int)(v >> 8 & 0xFF) - (int)(s >> 8 & 0xFF);
            int db = (int)(v & 0xFE) - (int)(s & 0xFE);
            if (dr >= -16 && dr <= 15 && dg >= -16 && dg <= 15 && db >= -32 && db <= 30) {
                uint32_t d = 0x8000u | (((uint32_t)dr << 10) & 0x7C00u) |
                             (((uint32_t)dg << 5) & 0x3E0u) | (((uint32_t)db >> 1) & 0x1Fu);
                *o++ = (uint8_t)(d >> 8);
                *o++ = (uint8_t)d;
                return o;
            }
            v = (v & 0xFFFFFE) >> 1;
            *o++ = (uint8_t)(v >> 16);
            *o++ = (uint8_t)(v >> 8);
            *o++ = (uint8_t)v;
            return o;
        }
        for (int k = B - 1; k >= 0; k--)
            *o++ = (uint8_t)(v >> (8 * k));
        return o;
    }

    const method_form &f_;
    int n_;
    const uint8_t *seed_;
    const uint8_t *row_;
    uint32_t all_;
    uint32_t last_;
    uint32_t sentinel_;
    bool cache_valid_;
    uint32_t cache_;
};

} // namespace

int hp_class::compress_method10(int pixels, uint8_t *seed, const uint8_t *row, uint8_t *out)
{
    static const method_form form = {3, 0xFFFFFE, 0x100, true, true};
    if (pixels <= 0)
        return 0;
    int n = row_encoder<3>(form, pixels, seed, row).encode(out);
    for (int i = 0; i < pixels * 3; i++)
        seed[i] = row[i];
    return n;
}

int hp_class::compress_method15(int pixels, int bytes, uint8_t *seed, const uint8_t *row,
                                uint8_t *out)
{
    if (bytes != 3 && bytes != 4)
        bytes = 1;
    const method_form form = {bytes, bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1, 1,
                              false, false};
    if (pixels <= 0)
        return 0;
    int n = bytes == 4   ? row_encoder<4>(form, pixels, seed, row).encode(out)
            : bytes == 3 ? row_encoder<3>(form, pixels, seed, row).encode(out)
                         : row_encoder<1>(form, pixels, seed, row).encode(out);
    for (int i = 0; i < pixels * bytes; i++)
        seed[i] = row[i];
    return n;
}
