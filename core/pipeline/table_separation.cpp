// Channel separation of one pixel: the grid interpolation of four-colour input, the
// printer's channel layouts (black generation, light, red, green and orange inks) and the
// linearisation look-ups. The layout's routine is chosen once per page.
#include <cstring>

#include "pipeline/table_class.h"
#include "system/os_class.h"

namespace {

// Product of a 16-bit fraction f (65536 would be 1.0) and a difference d, rounded to nearest. The
// product is 64-bit, so it cannot overflow, and halves go upwards for both signs: f = 0x8000 gives
// 2 for d = 3 and -1 for d = -3.
inline int scaled(int64_t f, int64_t d)
{
    return (int)((f * d + 0x8000) >> 16);
}
inline int imax(int a, int b)
{
    return a > b ? a : b;
}
inline int imin(int a, int b)
{
    return a < b ? a : b;
}

// The part of magenta and yellow a red-type ink takes (e a light cyan value), and the part
// of cyan and yellow a green-type ink takes.
inline int red_part(int C, int M, int Y, int e)
{
    // The share starts from M or half of Y, whichever is smaller, and loses whatever cyan
    // neutralises, light cyan counting half. With C = 500, M = 3000, Y = 4000, e = 0 it is 2000 -
    // 500 = 1500. The result never exceeds M or Y >> 1, which the callers need to subtract it
    // without going negative.
    return imax(0, imin(M, Y >> 1) - imin(imin(Y, M), C + (e >> 1)));
}
inline int green_part(int C, int M, int Y, int e)
{
    return imax(0, imin(C, Y >> 1) - imin(imin(Y, C), M + (e >> 1)));
}

// Working view of one pixel for the layout routines. It reads the value array that
// convert_rgb_channels fills: 0 to 3 are K, C, M, Y, 4 to 8 the table's further channels, 10 the
// table format. K, C, M, Y and tf are copied at construction, so later changes to v would not
// reach them; out is written in place.
struct sep {
    const table_class &t;
    const int32_t *v;
    uint16_t *out;
    int tf;
    int K, C, M, Y;

    sep(const table_class &tt, const int32_t *vv, uint16_t *o)
        : t(tt), v(vv), out(o), tf(vv[10]), K(vv[0]), C(vv[1]), M(vv[2]), Y(vv[3])
    {
    }
    // The index is the table's channel, not the output channel; several layouts write E(4) to
    // output 5.
    int E(int i) const { return v[i]; }
    uint16_t G(int ch, int x) const { return t.G(ch, x); }
    uint16_t P(int ch, int x) const { return t.P(ch, x); }
    void kcmy()
    {
        out[0] = G(0, K);
        out[1] = G(1, C);
        out[2] = G(2, M);
        out[3] = G(3, Y);
    }
    void zero(int from, int to)
    {
        for (int i = from; i <= to; i++)
            out[i] = 0;
    }
    // The amount is a value that already went through G, unlike the 12-bit ink amounts G itself
    // takes. Callers therefore read both curve values first and then split.
    void split(int dark, int light, int amount)
    {
        out[dark] = P(dark, amount);
        out[light] = P(light, amount);
    }
    int overlay() const { return (t.get_flags() & QF_TABLE_OVERLAY_MASK) != 0; }
    // black split of curve format 8: the light black k2 below 2569, the dark above
    void black_split(int *kd, int *k2) const
    {
        // The three ranges join without a jump. K = 1028 gives k2 = 1542 and kd = 0; K = 1800
        // gives c = 7720, kd = 1286 and k2 = 769 + 256 = 1025; K = 2569 gives kd = 2568 and k2 =
        // 0, after which the dark black carries K alone.
        if (K <= 1028) {
            *k2 = (K * 3) >> 1;
            *kd = 0;
        } else if (K <= 2569) {
            int c = K * 10 - 10280;
            *kd = c / 6;
            *k2 = (2569 - K) + (*kd < 2569 - K ? c / 18 : (2569 - K) / 3);
        } else {
            *k2 = 0;
            *kd = K;
        }
    }
};

// Three colour inks with black mixed into each (curve formats 2 and 28, from channel first).
void black_in_colours(const table_class &t, const int32_t *v, uint16_t *out, int first)
{
    // Black is added to each colour before the curves, so the sums are capped at 4095, the end of
    // the 12-bit scale. A table of format 4 also has light cyan and light magenta; these inks do
    // not exist here, so half of each joins its dark colour.
    sep s(t, v, out);
    int ck = s.C + s.K, mk = s.M + s.K;
    if (s.tf == 4) {
        ck += s.E(4) >> 1;
        mk += s.E(5) >> 1;
    }
    out[first] = s.G(first, imin(ck, 4095));
    out[first + 1] = s.G(first + 1, imin(mk, 4095));
    out[first + 2] = s.G(first + 2, imin(s.Y + s.K, 4095));
}

void f2(const table_class &t, const int32_t *v, uint16_t *out)
{
    black_in_colours(t, v, out, 0);
}

void f3(const table_class &t, const int32_t *v, uint16_t *out)
{
    sep s(t, v, out);
    s.kcmy();
    // Here black is mixed in after the curves: the curve value of channel 0 is added to each
    // colour, capped at 32767, and channel 0 is cleared only once all three have read it.
    if (t.get_flags() & QF_TABLE_MIX_BLACK) {
        for (int i = 1; i <= 3; i++)
            out[i] = (uint16_t)imin(out[i] + out[0], 32767);
        out[0] = 0;
    }
}

void f4(const table_class &t, const int32_t *v, uint16_t *out)
{
    sep s(t, v, out);
    out[0] = s.G(0, s.K);
    out[3] = s.G(3, s.Y);
    // A format 4 table already holds the light inks, so its channels only pass through their
    // curves. For other tables the light inks are derived by splitting the curve values of cyan
    // and magenta.
    if (s.tf == 4) {
        out[1] = s.G(1, s.C);
        out[2] = s.G(2, s.M);
        out[4] = s.G(4, s.E(4));
        out[5] = s.G(5, s.E(5));
    } else {
        int a = s.G(1, s.C), b = s.G(2, s.M);
        s.split(1, 4, a);
        s.split(2, 5, b);
    }
}

void f5(const table_class &t, const int32_t *v, uint16_t *out)
{
    sep s(t, v, out);
    out[0] = s.G(0, s.K);
    // Same choice as in f4, with light yellow as a third pair: table format 5 supplies channels 4
    // to 6, otherwise channels 1 to 3 are split into them.
    if (s.tf == 5) {
        out[1] = s.G(1, s.C);
        out[2] = s.G(2, s.M);
        out[3] = s.G(3, s.Y);
        for (int i = 4; i <= 6; i++)
            out[i] = s.G(i, s.E(i));
    } else {
        int a = s.G(1, s.C), b = s.G(2, s.M), c = s.G(3, s.Y);
        s.split(1, 4, a);
        s.split(2, 5, b);
        s.split(3, 6, c);
    }
}

void f6(const table_class &t, const int32_t *, uint16_t *)
{
    t.note_unsupported("table_class::convert_rgb_channels: KCMYkcmy not supported");
}

void f7(const table_class &t, const int32_t *v, uint16_t *out)
{
    sep s(t, v, out);
    // A non-zero first component moves the pixel to the second set of colour channels, 4 to 6,
    // with their own curves and without black; zero uses channels 0 to 3. Exactly one set carries
    // ink.
    if (v[9]) {
        s.zero(0, 3);
        out[4] = s.G(4, s.C);
        out[5] = s.G(5, s.M);
        out[6] = s.G(6, s.Y);
    } else {
        s.kcmy();
        s.zero(4, 6);
    }
}

// Shared by curve formats 8 and 13. Light black sits at output 4 in both, so light cyan and light
// magenta from a table without light black shift up by one, from E(4) and E(5) to outputs 5 and 6.
void f8_13(const table_class &t, const int32_t *v, uint16_t *out, int fmt)
{
    sep s(t, v, out);
    s.kcmy();
    if (s.tf == 8) {
        int kd, k2;
        // The table has only one black, so channel 0, already written by kcmy, is replaced by the
        // dark part and channel 4 takes the light part.
        s.black_split(&kd, &k2);
        out[0] = s.G(0, kd);
        out[4] = s.G(4, k2);
        out[5] = s.G(5, s.E(4));
        out[6] = s.G(6, s.E(5));
    } else if (s.tf == 4) {
        out[4] = s.G(4, 0);
        out[5] = s.G(5, s.E(4));
        out[6] = s.G(6, s.E(5));
        if (fmt == 13)
            out[7] = s.G(7, 0);
    } else if (s.tf == 13) {
        for (int i = 4; i <= 7; i++)
            out[i] = s.G(i, s.E(i));
    } else {
        int a = s.G(0, s.K), b = s.G(1, s.C), c = s.G(2, s.M);
        s.split(0, 4, a);
        s.split(1, 5, b);
        s.split(2, 6, c);
    }
    // This block overwrites everything the split branch above wrote for format 13 with a plain K,
    // C, M, Y table, so it has to come last.
    if (fmt == 13 && s.tf == 3) {
        // three levels: dark, light and light-light parts of black, cyan and magenta
        int kd, k2;
        // Cyan and magenta change from light to dark between 2056 and 3083. An amount of 1000
        // gives light 1500 only; 2500 gives dark 1332 and light 444 - 7500 + 9249 = 2193; 3083
        // gives dark 3081 and light 0.
        s.black_split(&kd, &k2);
        auto three = [](int x, int *dark, int *light) {
            if (x <= 2056) {
                *dark = 0;
                *light = (x * 3) >> 1;
            } else if (x > 3083) {
                *dark = x;
                *light = 0;
            } else {
                *dark = 3 * x - 6168;
                *light = imin(3083 - x, x - 2056) - 3 * x + 9249;
            }
        };
        int cd, cl, md, ml;
        three(s.C, &cd, &cl);
        three(s.M, &md, &ml);
        out[0] = s.G(0, kd);
        out[1] = s.G(1, cd);
        out[2] = s.G(2, md);
        out[3] = s.G(3, s.Y);
        out[4] = s.G(4, k2);
        out[5] = s.G(5, cl);
        out[6] = s.G(6, ml);
        out[7] = s.G(7, 0);
    }
}
void f8(const table_class &t, const int32_t *v, uint16_t *out)
{
    f8_13(t, v, out, 8);
}
void f13(const table_class &t, const int32_t *v, uint16_t *out)
{
    f8_13(t, v, out, 13);
}

void f9(const table_class &t, const int32_t *v, uint16_t *out)
{
    sep s(t, v, out);
    // The red part r replaces half its amount of magenta and its full amount of yellow. As
    // red_part keeps r within M and Y >> 1, neither difference goes below 0. The red ink itself is
    // laid at one and a half times r.
    int r = red_part(s.C, s.M, s.Y, s.E(4));
    out[0] = s.G(0, s.K);
    out[1] = s.G(1, s.C);
    out[2] = s.G(2, s.M - (r >> 1));
    out[3] = s.G(3, s.Y - r);
    if (s.tf == 4) {
        out[4] = s.G(4, s.E(4));
        out[5] = s.G(5, s.E(5));
        out[6] = s.G(6, r + (r >> 1));
    } else {
        s.zero(4, 6);
    }
}

// K, C, M, Y with red and green parts taken out (formats 10 and 15).
void kcmy_red_green(sep &s, int r, int g)
{
    // At most one of r and g is non-zero: red needs C below M, green needs M below C. Each is also
    // at most Y >> 1, so the yellow left over cannot go negative.
    s.out[0] = s.G(0, s.K);
    s.out[1] = s.G(1, s.C - (g >> 1));
    s.out[2] = s.G(2, s.M - (r >> 1));
    s.out[3] = s.G(3, s.Y - r - g);
}

void f10(const table_class &t, const int32_t *v, uint16_t *out)
{
    sep s(t, v, out);
    // E(4) and E(5) are the light inks of a format 4 table. For formats without them
    // convert_rgb_channels has cleared both to 0, so they do not reduce the parts.
    int r = red_part(s.C, s.M, s.Y, s.E(4)), g = green_part(s.C, s.M, s.Y, s.E(5));
    kcmy_red_green(s, r, g);
    if (s.tf == 4) {
        out[4] = s.G(4, s.E(4));
        out[5] = s.G(5, s.E(5));
        out[6] = s.G(6, r + (r >> 1));
        out[7] = s.G(7, g + (g >> 1));
    } else {
        s.zero(4, 7);
    }
}

// The white underlay channel of overlay pages: more white under less ink.
uint16_t overlay_white(const sep &s, int ch, int sum)
{
    // The sum is the total ink before the curves. A sum of 1000 gives white 1569 and 2568 gives 1;
    // above that, or without overlay, the curve is read at 0 rather than the channel being set to
    // 0.
    return s.overlay() && sum <= 2568 ? s.G(ch, 2569 - sum) : s.G(ch, 0);
}

void f11_12(const table_class &t, const int32_t *v, uint16_t *out, int fmt)
{
    sep s(t, v, out);
    // w is the grey share of the three colours. An extra ink starts only once its pair exceeds w
    // by more than 257, so near-neutral colours stay in C, M, Y. With C = 200, M = 3000, Y = 2500:
    // w = 200, q = 1500 - 200 - 257 = 1043, p = 0, n = 1957, and yellow drops by 521 to 1979.
    int w = imin(s.C, imin(s.M, s.Y));
    // q needs cyan to be the smallest colour and p needs yellow to be, so only one of them can be
    // above 0 for a pixel.
    int q = imax(0, imin(s.Y, s.M >> 1) - w - 257);
    int p = imax(0, imin(s.C, s.M >> 1) - w - 257);
    int n = imax(0, s.M - q - p);
    out[0] = s.G(0, s.K);
    out[1] = s.G(1, s.C - (p >> 1));
    out[2] = s.G(2, n);
    out[3] = s.G(3, s.Y - (q >> 1));
    // The extra inks are computed from plain K, C, M, Y only. Format 3 is also what
    // convert_rgb_channels sets for four-colour input that bypasses the grid.
    if (s.tf == 3) {
        out[4] = s.G(4, q);
        out[5] = s.G(5, p);
        // Adds up the inks as they are really laid, after q and p have been taken out, because the
        // white depends on the final total and not on the table's values.
        if (fmt == 12)
            out[6] = overlay_white(s, 6, (s.Y - (q >> 1)) + s.C + s.K + n + q + p - (p >> 1));
    } else {
        t.note_unsupported("table_class::convert_rgb_channels: KCMYRB not supported", 0);
        s.zero(4, 5);
    }
}
void f11(const table_class &t, const int32_t *v, uint16_t *out)
{
    f11_12(t, v, out, 11);
}
void f12(const table_class &t, const int32_t *v, uint16_t *out)
{
    f11_12(t, v, out, 12);
}

// Serves curve formats 14 and 30. Table channels beyond the table's format arrive as 0, so these
// outputs then get their curve's value at 0.
void f14(const table_class &t, const int32_t *v, uint16_t *out)
{
    sep s(t, v, out);
    s.kcmy();
    for (int i = 4; i <= 6; i++)
        out[i] = s.G(i, s.E(i));
}

void f15(const table_class &t, const int32_t *v, uint16_t *out)
{
    sep s(t, v, out);
    int r = red_part(s.C, s.M, s.Y, s.E(4)), g = green_part(s.C, s.M, s.Y, s.E(5));
    kcmy_red_green(s, r, g);
    // Outputs 4 to 6 are the table's own; the red and green inks follow at 7 and 8 because the
    // table has no channels for them.
    if (s.tf == 14) {
        for (int i = 4; i <= 6; i++)
            out[i] = s.G(i, s.E(i));
        out[7] = s.G(7, r + (r >> 1));
        out[8] = s.G(8, g + (g >> 1));
    } else {
        s.zero(4, 8);
    }
}

void f16(const table_class &t, const int32_t *v, uint16_t *out)
{
    sep s(t, v, out);
    out[1] = s.G(1, s.C);
    out[2] = s.G(2, s.M);
    out[3] = s.G(3, s.Y);
    if (s.tf == 16) {
        out[0] = s.G(0, s.K);
        out[4] = s.G(4, s.E(4));
    } else {
        s.split(0, 4, s.G(0, s.K));
    }
}

void f17_18(const table_class &t, const int32_t *v, uint16_t *out, int fmt)
{
    sep s(t, v, out);
    int w = imin(s.C, imin(s.M, s.Y));
    // Two inks are taken out in turn, the second from what the first leaves. With C = 0, M = 2000,
    // Y = 3000: s1 = 1500, m1 = 2000 + 375 - 1500 = 875, vv = 437, m2 = 438, y2 = 1282. Channel 5
    // then gets 2250 and channel 4 gets 655. Changing the order changes the result.
    int s1 = imax(0, imin(s.M, s.Y >> 1) - w);
    int m1 = s.M + (s1 >> 2) - s1;
    int vv = imax(0, imin(s.Y - s1, m1 >> 1) - w);
    int m2 = imax(0, m1 - vv);
    int y2 = imax(0, s.Y - s1 - (vv >> 1));
    out[0] = s.G(0, s.K);
    out[1] = s.G(1, s.C);
    out[2] = s.G(2, m2);
    out[3] = s.G(3, y2);
    if (s.tf == 3) {
        out[4] = s.G(4, vv + (vv >> 1));
        out[5] = s.G(5, s1 + (s1 >> 1));
        if (fmt == 18)
            out[6] = overlay_white(s, 6, (s1 + (s1 >> 1)) + s.C + s.K + m2 + y2 + (vv + (vv >> 1)));
    } else {
        t.note_unsupported("table_class::convert_rgb_channels: KCMYRO not supported", 0);
        s.zero(4, 5);
    }
}
void f17(const table_class &t, const int32_t *v, uint16_t *out)
{
    f17_18(t, v, out, 17);
}
void f18(const table_class &t, const int32_t *v, uint16_t *out)
{
    f17_18(t, v, out, 18);
}

void f19(const table_class &t, const int32_t *v, uint16_t *out)
{
    sep s(t, v, out);
    // The light inks are read one place higher than in f10 and f15, because a format 13 table has
    // another channel at 4.
    int r = red_part(s.C, s.M, s.Y, s.E(5)), g = green_part(s.C, s.M, s.Y, s.E(6));
    out[0] = s.G(0, s.K);
    out[1] = s.G(1, s.C - (g >> 1));
    out[2] = s.G(2, s.M - (r >> 1));
    // Unlike kcmy_red_green, yellow loses only half of each part, while the extra inks below get
    // twice the part. The parts are at most Y >> 1, so the doubled value stays within Y.
    out[3] = s.G(3, s.Y - (r >> 1) - (g >> 1));
    if (s.tf == 13) {
        for (int i = 4; i <= 7; i++)
            out[i] = s.G(i, s.E(i));
        out[8] = s.G(8, 2 * r);
        out[9] = s.G(9, 2 * g);
    } else if (s.tf == 4) {
        out[4] = s.G(4, 0);
        out[5] = s.G(5, s.E(4));
        out[6] = s.G(6, s.E(5));
        for (int i = 7; i <= 9; i++)
            out[i] = s.G(i, 0);
    } else {
        s.zero(4, 9);
    }
}

void f20_21(const table_class &t, const int32_t *v, uint16_t *out, int fmt)
{
    sep s(t, v, out);
    // Orange replaces what magenta and yellow share beyond cyan, and z, seven eighths of it, is
    // removed from both. With C = 400, M = 2000, Y = 3000 and no light cyan: o = 1600, z = 1400,
    // leaving 600 magenta and 1600 yellow.
    int o = imax(0, imin(s.Y, s.M) - s.C - (s.E(4) >> 1)), z = o - (o >> 3);
    out[0] = s.G(0, s.K);
    out[1] = s.G(1, s.C);
    out[2] = s.G(2, s.M - z);
    out[3] = s.G(3, s.Y - z);
    if (s.tf == 14) {
        for (int i = 4; i <= 6; i++)
            out[i] = s.G(i, s.E(i));
        // For format 21 the white is a third of the total ink, capped at 1606, which is reached at
        // a total of 4818. It therefore rises with ink, where overlay_white falls. The term o >> 3
        // with the full Y stands for remaining yellow plus orange, since Y - z + o equals Y + (o
        // >> 3).
        out[7] = s.G(7, o);
        out[8] = s.G(8, 0);
        if (fmt == 21)
            out[9] = s.overlay() ? s.G(9, imin(1606, (s.Y + (o >> 3) + s.C + s.K + s.M - z +
                                                      s.E(4) + s.E(5) + s.E(6)) /
                                                         3))
                                 : s.G(9, 0);
    } else {
        s.zero(4, fmt == 21 ? 9 : 8);
    }
}
void f20(const table_class &t, const int32_t *v, uint16_t *out)
{
    f20_21(t, v, out, 20);
}
void f21(const table_class &t, const int32_t *v, uint16_t *out)
{
    f20_21(t, v, out, 21);
}

void f23_24(const table_class &t, const int32_t *v, uint16_t *out, int fmt)
{
    sep s(t, v, out);
    // The orange rule of f20_21, with light cyan read from E(5), as a format 22 table has another
    // channel at 4.
    int o = imax(0, imin(s.Y, s.M) - s.C - (s.E(5) >> 1)), z = o - (o >> 3), y2 = s.Y - z;
    out[0] = s.G(0, s.K);
    out[1] = s.G(1, s.C);
    out[2] = s.G(2, s.M - z);
    out[3] = s.G(3, y2);
    if (s.tf == 22) {
        for (int i = 4; i <= 8; i++)
            out[i] = s.G(i, s.E(i));
        out[9] = s.G(9, o);
        if (!s.overlay()) {
            out[10] = s.G(10, 0);
            if (fmt == 24)
                out[11] = s.G(11, 0);
        } else {
            // y2 already has z taken out, so adding M and o >> 3 counts remaining magenta plus
            // orange: M - z + o equals M + (o >> 3).
            int sum = imin(1606, (s.C + s.M + s.K + (o >> 3) + y2 + s.E(4) + s.E(5) + s.E(6) +
                                  s.E(7)) /
                                     3);
            // The white is the last channel of either layout, 10 for format 23 and 11 for format
            // 24; in the latter channel 10 stays at its curve's value for 0.
            if (fmt == 23) {
                out[10] = s.G(10, sum);
            } else {
                out[10] = s.G(10, 0);
                out[11] = s.G(11, sum);
            }
        }
    } else {
        s.zero(4, fmt == 24 ? 11 : 10);
    }
}
void f23(const table_class &t, const int32_t *v, uint16_t *out)
{
    f23_24(t, v, out, 23);
}
void f24(const table_class &t, const int32_t *v, uint16_t *out)
{
    f23_24(t, v, out, 24);
}

void f25(const table_class &t, const int32_t *v, uint16_t *out)
{
    sep s(t, v, out);
    s.kcmy();
    // Without a format 25 table the channel is a plain 0, not the curve's value at 0.
    out[4] = s.tf == 25 ? s.G(4, s.E(4)) : 0;
}

void f26(const table_class &t, const int32_t *v, uint16_t *out)
{
    sep s(t, v, out);
    int ym = imin(s.Y, s.M);
    // The ink begins once magenta and yellow both exceed cyan by more than 257. With C = 300, M =
    // 2000, Y = 1800: o = 1800 - 300 - 257 = 1243, and magenta and yellow each lose 621.
    int o = imax(0, ym - imin(ym, s.C) - 257);
    out[1] = s.G(1, s.C);
    out[2] = s.G(2, imax(0, s.M - (o >> 1)));
    out[3] = s.G(3, imax(0, s.Y - (o >> 1)));
    out[5] = s.G(5, o);
    if (s.tf == 16) {
        out[0] = s.G(0, s.K);
        out[4] = s.G(4, s.E(4));
    } else {
        s.split(0, 4, s.G(0, s.K));
    }
}

void f27(const table_class &t, const int32_t *v, uint16_t *out)
{
    sep s(t, v, out);
    int w = imin(s.C, imin(s.M, s.Y));
    // j is what cyan and magenta share beyond yellow. The extra ink is mostly added on top: only
    // an eighth of j leaves cyan and a quarter leaves magenta. With C = 2000, M = 1600, Y = 200: j
    // = 1400, cyan 1825, magenta 1250.
    int j = imax(0, imin(s.M, s.C) - w);
    out[0] = s.G(0, s.K);
    out[1] = s.G(1, imax(0, s.C - (j >> 3)));
    out[2] = s.G(2, imax(0, s.M - (j >> 2)));
    out[3] = s.G(3, s.Y);
    if (s.tf == 13) {
        for (int i = 4; i <= 7; i++)
            out[i] = s.G(i, s.E(i));
        out[8] = s.G(8, j);
    } else if (s.tf == 4) {
        out[4] = s.G(4, 0);
        out[5] = s.G(5, s.E(4));
        out[6] = s.G(6, s.E(5));
        out[7] = s.G(7, 0);
        out[8] = s.G(8, 0);
    } else {
        s.zero(4, 8);
    }
}

void f28(const table_class &t, const int32_t *v, uint16_t *out)
{
    // Same mixing as format 2, moved up so that the colours are channels 1 to 3.
    black_in_colours(t, v, out, 1);
}

void f29(const table_class &t, const int32_t *v, uint16_t *out)
{
    sep s(t, v, out);
    s.kcmy();
    out[4] = s.G(4, s.E(4));
    out[5] = s.G(5, s.E(5));
    out[6] = 0;
}

void f31(const table_class &t, const int32_t *v, uint16_t *out)
{
    sep s(t, v, out);
    // Serves curve formats 31 and 32. It shares the sums of f19 but reads the light inks from E(4)
    // and E(5), where both table formats handled below hold them.
    int r = red_part(s.C, s.M, s.Y, s.E(4)), g = green_part(s.C, s.M, s.Y, s.E(5));
    out[0] = s.G(0, s.K);
    out[1] = s.G(1, s.C - (g >> 1));
    out[2] = s.G(2, s.M - (r >> 1));
    out[3] = s.G(3, s.Y - (r >> 1) - (g >> 1));
    if (s.tf == 14) {
        for (int i = 4; i <= 6; i++)
            out[i] = s.G(i, s.E(i));
        out[7] = s.G(7, 2 * r);
        out[8] = s.G(8, 2 * g);
    } else if (s.tf == 4) {
        out[4] = s.G(4, s.E(4));
        out[5] = s.G(5, s.E(5));
        for (int i = 6; i <= 8; i++)
            out[i] = s.G(i, 0);
    } else {
        s.zero(4, 8);
    }
}

void f_unknown(const table_class &t, const int32_t *, uint16_t *)
{
    t.note_unsupported("table_class::convert_rgb_channels: unknown channelformat");
}

// Three-channel tables (cyan, magenta, yellow): black generation through the UCR curves,
// then the light splits or cleared extra channels of the layout.
void three_channel(const table_class &t, const int32_t *v, uint16_t *out)
{
    // v starts with cyan here, not with black as in sep. Formats 2 and 28 have no separate black
    // generation, so the three values go straight through their curves.
    const int fmt = t.curves()->channelformat;
    const int c0 = v[0], c1 = v[1], c2 = v[2];
    if (fmt == 2) {
        out[0] = t.G(0, c0);
        out[1] = t.G(1, c1);
        out[2] = t.G(2, c2);
        return;
    }
    if (fmt == 28) {
        out[1] = t.G(1, c0);
        out[2] = t.G(2, c1);
        out[3] = t.G(3, c2);
        return;
    }
    // The amount common to all three colours drives the black: for 2000, 1500, 1800 it is 1500.
    // The removal is done on curve values, each colour's U look-up being subtracted after G, so it
    // is not a 12-bit ink amount.
    int k = imin(c0, imin(c1, c2));
    int o[4];
    o[0] = t.U(0, k);
    o[1] = t.G(1, c0) - t.U(1, k);
    o[2] = t.G(2, c1) - t.U(2, k);
    o[3] = t.G(3, c2) - t.U(3, k);
    for (int i = 0; i < 4; i++)
        out[i] = (uint16_t)o[i];
    auto split = [&](int dark, int light, int amount) {
        out[dark] = t.P(dark, amount);
        out[light] = t.P(light, amount);
    };
    auto zero = [&](int from, int to) {
        for (int i = from; i <= to; i++)
            out[i] = 0;
    };
    // Channels 0 to 3 are set by now. The splits work on o, the colours after the black was taken
    // out, and the remaining layouts only clear the channels above 3 that they own.
    switch (fmt) {
    case 3:
        break;
    case 4:
        split(1, 4, o[1]);
        split(2, 5, o[2]);
        break;
    case 5:
        split(1, 4, o[1]);
        split(2, 5, o[2]);
        split(3, 6, o[3]);
        break;
    case 7:
        // The second colour set bypasses black generation: it uses the table values directly and
        // discards what was written to channels 0 to 3.
        if (v[9]) {
            zero(0, 3);
            out[4] = t.G(4, c0);
            out[5] = t.G(5, c1);
            out[6] = t.G(6, c2);
        } else {
            zero(4, 6);
        }
        break;
    case 8:
        split(0, 4, o[0]);
        split(1, 5, o[1]);
        split(2, 6, o[2]);
        break;
    case 16:
        split(0, 4, o[0]);
        break;
    case 6:
    case 10:
    case 13:
        zero(4, 7);
        break;
    case 9:
    case 12:
    case 14:
    case 18:
        zero(4, 6);
        break;
    case 11:
    case 17:
    case 26:
        zero(4, 5);
        break;
    case 15:
    case 20:
    case 27:
    case 31:
        zero(4, 8);
        break;
    case 19:
    case 21:
    case 32:
        zero(4, 9);
        break;
    case 23:
        zero(4, 10);
        break;
    case 24:
        zero(4, 11);
        break;
    case 25:
        zero(4, 4);
        break;
    default:
        t.note_unsupported("table_class::convert_rgb_channels: unknown channelformat");
        break;
    }
}

// Separation routines by curve format (0 and 1 have none: they use the no-grid path).
const separation_fn by_format[33] = {
    f_unknown, f_unknown, f2,  f3,  f4,  f5,  f6,  f7,  f8,  f9,  f10,
    f11,       f12,       f13, f14, f15, f16, f17, f18, f19, f20, f21,
    f_unknown, f23,       f24, f25, f26, f27, f28, f29, f14, f31, f31,
};

// The table channel from which the table values are cleared, by table format.
int table_values_kept(int tf)
{
    // A result of 9 clears nothing, as the table values end at index 8. The -1 makes
    // choose_separation report the table as unsupported; formats 1 and 2 get it too, but are
    // handled before this is asked.
    switch (tf) {
    case 3:
        return 4;
    case 4:
    case 29:
        return 6;
    case 5:
    case 8:
    case 14:
    case 30:
        return 7;
    case 16:
    case 25:
        return 5;
    case 13:
    case 22:
        return 9;
    default:
        return -1;
    }
}

// 8-bit components on the 12-bit scale, rounded.
struct twelve_bits {
    // Built at compile time, so a pixel costs only a look-up. 128 becomes (128 * 4095 + 127) / 255
    // = 2056 and 255 becomes exactly 4095. prepare_pixel_grid uses the same formula for its 8-bit
    // positions; the two must stay equal or the short path gives other values.
    uint16_t value[256];
    constexpr twelve_bits() : value()
    {
        for (int i = 0; i < 256; i++)
            value[i] = (uint16_t)((i * 4095 + 127) / 255);
    }
};
constexpr twelve_bits eight_to_twelve;

// Layouts whose outputs, for a table format, are the grid's channels through their curves:
// curve format, table format, outputs.
const int straight_layouts[][3] = {{4, 4, 6}};

void unsupported_table(const table_class &t, const int32_t *, uint16_t *)
{
    if (t.table().channelformat == 6)
        t.note_unsupported("table_class::convert_rgb_channels: KCMYkcmy table not supported");
    else
        t.note_unsupported("table_class::convert_rgb_channels: table format not supported");
}

} // namespace

// Must run again whenever the table, its format or the curves change, since the routine, the
// channel counts and the pixel grid all depend on them and the pixel path does not recheck them.
void table_class::choose_separation()
{
    // A new separation: its own message, once.
    unsupported_logged_ = 0;
    const int tf = table_.channelformat;
    // Without curves the format counts as 0, which maps to f_unknown, as does a format outside the
    // array.
    const int fmt = curves_ ? curves_->channelformat : 0;
    // Kept apart from separation_ because four-colour input that bypasses the grid needs the
    // layout's routine even when the table itself is a three-channel or unsupported one.
    separation_four_ = fmt >= 0 && fmt <= 32 ? by_format[fmt] : f_unknown;
    if (tf == 1 || tf == 2)
        separation_ = three_channel;
    else if (table_values_kept(tf) < 0)
        separation_ = unsupported_table;
    else
        separation_ = separation_four_;
    // The cap of 9 protects v: index 9 holds the first component and index 10 the table format, so
    // a tenth grid channel would overwrite them.
    grid_channels_ = table_.numchannels > 9 ? 9 : table_.numchannels;
    straight_channels_ = 0;
    // The grid must have at least the channels the layout outputs; otherwise the short path would
    // read padding in place of ink.
    for (const auto &l : straight_layouts)
        if (l[0] == fmt && l[1] == tf && l[2] <= grid_channels_)
            straight_channels_ = l[2];
    // Comes last because it reads grid_channels_ to size the copy.
    prepare_pixel_grid();
}

// Interpolates linearly along all four axes of an 11-point grid, whose strides are 1331, 121, 11
// and 1. For each channel yellow is resolved first, then magenta, cyan and black, with rounding at
// every step, so another order could give slightly different values.
void table_class::grid_four(int k, int c, int m, int y, int32_t *v) const
{
    const int x[4] = {k, c, m, y};
    int lo[4], hi[4];
    int64_t f[4];
    for (int i = 0; i < 4; i++) {
        // Full ink is set onto the last point directly: 4095 * 160 falls just short of 10 * 65536,
        // and no point exists beyond index 10 for hi.
        if (x[i] >= 4095) {
            lo[i] = hi[i] = 10;
            f[i] = 0;
            continue;
        }
        // The factor 160 maps 4096 to 10 cells in 16.16 fixed point. An input of 1000 gives
        // 160000, which is cell 2 with fraction 28928. At most 4094 arrives here, so lo is at most
        // 9 and hi at most 10.
        int64_t p = (int64_t)(x[i] < 0 ? 0 : x[i]) * 160;
        lo[i] = (int)(p >> 16);
        hi[i] = lo[i] + 1;
        f[i] = p & 0xFFFF;
    }
    for (int ch = 0; ch < grid_channels_; ch++) {
        const int16_t *d = table_.data[ch];
        int kv[2];
        for (int a = 0; a < 2; a++) {
            int cv[2];
            for (int b = 0; b < 2; b++) {
                int mv[2];
                for (int e = 0; e < 2; e++) {
                    int base = (a ? hi[0] : lo[0]) * 1331 + (b ? hi[1] : lo[1]) * 121 +
                               (e ? hi[2] : lo[2]) * 11;
                    int y0 = d[base + lo[3]], y1 = d[base + hi[3]];
                    mv[e] = y0 + scaled(f[3], y1 - y0);
                }
                cv[b] = mv[0] + scaled(f[2], mv[1] - mv[0]);
            }
            kv[a] = cv[0] + scaled(f[1], cv[1] - cv[0]);
        }
        int val = kv[0] + scaled(f[0], kv[1] - kv[0]);
        v[ch] = val < 0 ? 0 : val > 65535 ? 65535 : val;
    }
}

// Output for the modes that use no table. The pixel is reduced to one brightness f, whose
// complement h is the ink amount sent to the chosen channels.
void table_class::no_grid(int first, int second, int third, int fourth, uint16_t *out) const
{
    const channelcurves &cv = *curves_;
    const int four = (flags_ & QF_TABLE_INPUT_MASK) == 1;
    const int comp[4] = {first, second, third, fourth};
    int f;
    int src = cv.single_channel_source;
    if (src) {
        // Sources 2 to 4 select the second to fourth component; any other non-zero source means
        // the first.
        int x = (src >= 2 && src <= 4) ? comp[src - 1] : first;
        if (four)
            f = userbrightness_[clamp12(4095 - x)];
        else
            f = userbrightness_[clamp12(x)];
    } else if (!(flags_ & QF_TABLE_INK_VOLUME_TEST)) {
        int y = weight_[0][clamp12(second)] + weight_[1][clamp12(third)] +
                weight_[2][clamp12(fourth)];
        // Four-colour components are ink, so black is added to the weighted colours, the sum is
        // capped at full ink and then inverted to a brightness. Three-colour input is a brightness
        // already.
        f = four ? userbrightness_[clamp12(4095 - imin(first + y, 4095))]
                 : userbrightness_[clamp12(y)];
        // Turns the pixel into pure black or white; a brightness equal to the threshold becomes
        // black.
        if (!cv.halftone_test && (cv.kind == 0 || cv.kind == 7))
            f = black_threshold_ < f ? 4095 : 0;
    } else {
        // Cancels the inversion below, so h is exactly the first component and the brightness
        // curve is not applied.
        f = 4095 - first;
    }
    const int h = 4095 - f;
    const int n = cv.numchannels > QF_MAX_INK_CHANNELS ? QF_MAX_INK_CHANNELS : cv.numchannels;
    if (cv.kind == 7) {
        // One mask bit per channel: a mask of 5 prints on channels 0 and 2 and clears the others.
        for (int i = 0; i < n; i++)
            out[i] = ((cv.kind7_channel_mask >> i) & 1) ? G(i, h) : 0;
    } else if (cv.channelformat == 0) {
        out[0] = G(0, h);
    } else if ((flags_ & QF_TABLE_MIX_BLACK) && n > 3) {
        // Black is made of the three colours instead of its own ink, which needs more than three
        // channels.
        out[0] = 0;
        for (int i = 1; i <= 3; i++)
            out[i] = G(i, h);
    } else {
        for (int i = 0; i <= 2; i++)
            out[i] = G(i, h);
    }
}

// Works on finished curve values, so it has to follow the separation; a switched-off ink ends as a
// plain 0.
void table_class::apply_ink_switches(uint16_t *out) const
{
    const int fmt = curves_->channelformat;
    // The flag letters run opposite to the channel order: d is black, c cyan, b magenta and a
    // yellow. Zero means off.
    const int k = adjust_.flag_d, c = adjust_.flag_c, m = adjust_.flag_b, y = adjust_.flag_a;
    // These layouts have no black channel, so the black switch has no effect and the colours start
    // at channel 0 or 1.
    if (fmt == 2 || fmt == 28) {
        int b = fmt == 2 ? 0 : 1;
        if (!c)
            out[b] = 0;
        if (!m)
            out[b + 1] = 0;
        if (!y)
            out[b + 2] = 0;
        return;
    }
    const int on[4] = {k, c, m, y};
    for (int i = 0; i < 4; i++)
        if (!on[i])
            out[i] = 0;
    // A light ink follows the switch of its dark ink. Formats not named here have only their first
    // four channels switched.
    if (fmt == 4) {
        if (!c)
            out[4] = 0;
        if (!m)
            out[5] = 0;
    } else if (fmt == 5) {
        if (!c)
            out[4] = 0;
        if (!m)
            out[5] = 0;
        if (!y)
            out[6] = 0;
    } else if (fmt == 6) {
        for (int i = 0; i < 4; i++)
            if (!on[i])
                out[4 + i] = 0;
    }
}

// Picks the path for one pixel of 12-bit components, the order of the tests deciding: grey table,
// direct, no grid, then the separation. The first three return early and so skip the ink switches.
void table_class::convert_rgb_channels(int first, int second, int third, int fourth,
                                       uint16_t *out) const
{
    const channelcurves &cv = *curves_;
    const int four = (flags_ & QF_TABLE_INPUT_MASK) == 1;
    if (cv.has_grey) {
        // Only the second to fourth components count here. The grey table is indexed by darkness,
        // so a brightness of 4095 reads entry 0.
        int y = userbrightness_[clamp12(weight_[0][clamp12(second)] + weight_[1][clamp12(third)] +
                                        weight_[2][clamp12(fourth)])];
        int n = cv.numchannels > QF_MAX_INK_CHANNELS ? QF_MAX_INK_CHANNELS : cv.numchannels;
        for (int i = 0; i < n; i++)
            out[i] = table_.grey_table[i][4095 - y];
        return;
    }
    if (cv.direct) {
        if (four) {
            const int x[4] = {first, second, third, fourth};
            for (int i = 0; i < 4; i++)
                out[i] = G(i, 4095 - userbrightness_[clamp12(4095 - x[i])]);
        } else {
            const int x[3] = {second, third, fourth};
            for (int i = 0; i < 3; i++)
                out[i] = G(i, 4095 - userbrightness_[clamp12(x[i])]);
        }
        return;
    }
    if (cv.kind == 0 || cv.kind == 1 || cv.kind == 7) {
        no_grid(first, second, third, fourth, out);
        return;
    }
#if defined(__SSE2__)
    // Short cut when the outputs are just the grid channels through their curves.
    // prepare_pixel_grid leaves its channel count at 0 when it rejects the grid, so the last two
    // tests also prove that the copy is usable.
    if (!four && adjust_.correction != 0 && straight_channels_ &&
        pixel_grid_channels_ == grid_channels_ && pixel_grid_channels_ > 0) {
        grid_rgb_curves(second, third, fourth, out);
        if (ink_switches_on_)
            apply_ink_switches(out);
        return;
    }
#endif
    // table values K, C, M, Y, E4..E8, the first component (for curve format 7) and the
    // table format the layout reads
    int32_t v[16] = {0};
    // Set before the grid is read: the interpolations write at most v[0] to v[8], so these two
    // entries survive.
    v[9] = first;
    v[10] = table_.channelformat;
    separation_fn fn = separation_;
    if (!four && adjust_.correction != 0) {
#if defined(__SSE2__)
        if (pixel_grid_channels_ == grid_channels_ && pixel_grid_channels_ > 0)
            grid_rgb_lanes(second, third, fourth, v);
        else
#endif
            grid_rgb(second, third, fourth, v);
    } else if (four && !(flags_ & QF_TABLE_PROFILE_TARGET) && adjust_.correction != 0) {
        grid_four(first, second, third, fourth, v);
    } else if (four) {
        // The components become K, C, M, Y through the brightness curve alone. Format 3 tells the
        // layout that no light inks are present, and separation_four_ is used because separation_
        // may expect a different table.
        v[0] = 4095 - userbrightness_[clamp12(4095 - first)];
        v[1] = 4095 - userbrightness_[clamp12(4095 - second)];
        v[2] = 4095 - userbrightness_[clamp12(4095 - third)];
        v[3] = 4095 - userbrightness_[clamp12(4095 - fourth)];
        v[10] = 3;
        fn = separation_four_;
    } else {
        // Brightness inverted gives cyan, magenta and yellow in v[0] to v[2]; three_channel then
        // generates the black, whatever the table's own format.
        v[0] = 4095 - userbrightness_[clamp12(second)];
        v[1] = 4095 - userbrightness_[clamp12(third)];
        v[2] = 4095 - userbrightness_[clamp12(fourth)];
        v[10] = 1;
        fn = three_channel;
    }
    if (fn != three_channel) {
        // A grid may carry more channels than its format uses. Clearing them lets the layouts read
        // any E value and get 0. The loop stops before index 9, which format 7 still needs;
        // three_channel reads no values from 3 to 8.
        const int keep = table_values_kept(v[10]);
        if (keep > 0)
            for (int i = keep; i < 9; i++)
                v[i] = 0;
    }
    if (fn)
        fn(*this, v, out);
    if (ink_switches_on_)
        apply_ink_switches(out);
}

// Tells whether convert_straight8 may replace convert for the page. The tests repeat the
// conditions that lead convert_rgb_channels to its short cut, so a change there has to be made
// here as well. dtf_given is excluded because the short path neither clears the channels nor adds
// the white.
bool table_class::straight_rgb8() const
{
#if defined(__SSE2__)
    const channelcurves &cv = *curves_;
    return !cv.dtf_given && !cv.has_grey && !cv.direct && cv.kind != 0 && cv.kind != 1 &&
           cv.kind != 7 && (flags_ & QF_TABLE_INPUT_MASK) != 1 && adjust_.correction != 0 &&
           straight_channels_ && pixel_grid_channels_ == grid_channels_ &&
           pixel_grid_channels_ > 0;
#else
    return false;
#endif
}

void table_class::convert(const uint8_t *in, uint16_t *out) const
{
    int x[4];
    for (int i = 0; i < 4; i++)
        x[i] = eight_to_twelve.value[in[i]];
    if (curves_->dtf_given)
        clear_channels(out);
    // The order around this call is fixed: clear_channels before the layout writes its inks,
    // convert_white after, with both the 12-bit components and the separated channels at hand.
    convert_rgb_channels(x[0], x[1], x[2], x[3], out);
    if (curves_->dtf_given)
        convert_white((uint16_t)x[0], (uint16_t)x[1], (uint16_t)x[2], (uint16_t)x[3], out);
}

void table_class::convert(const uint16_t *in, uint16_t *out) const
{
    int x[4];
    // Rounds to the nearest 12-bit value: 32768 becomes 2048 and 65535 becomes 4095. The largest
    // sum, 65535 * 4095 + 0x7FFF, fits 32 bits unsigned.
    for (int i = 0; i < 4; i++)
        x[i] = (int)(((uint32_t)in[i] * 4095 + 0x7FFF) / 0xFFFF);
    if (curves_->dtf_given)
        clear_channels(out);
    convert_rgb_channels(x[0], x[1], x[2], x[3], out);
    if (curves_->dtf_given)
        convert_white((uint16_t)x[0], (uint16_t)x[1], (uint16_t)x[2], (uint16_t)x[3], out);
}
