// cmmtarget: screening of a scan line on the screen-printing test pages. The first component
// goes through the brightness band's tone curve and one of the two screens, and the line
// becomes dots of full ink or none.
#include <cmath>

#include "calibration/cmmtarget.h"
#include "pipeline/halftone.h"
#include "pipeline/pdrive_class.h"

namespace {

// Brightness page bands in 1/1000 inch: first band start, band height, reference strip.
const int64_t band_start = 702;
const int64_t band_height = 700;
const int64_t strip_from = 315;
const int64_t strip_to = 628;
// Other pages: the second screen's stripes.
const int64_t stripe_start = 300;
const int64_t stripe_period = 1470;
const int64_t stripe_from = 630;

} // namespace

void cmmtarget::build_curve(int gamma)
{
    // Only the 8-bit values of a scan pixel index the table.
    const double up = gamma / 100.0, down = 100.0 / gamma;
    for (int i = 0; i < 256; i++) {
        const double t = i / 255.0;
        const double v = std::floor((std::pow(t, up) + 1.0 - std::pow(1.0 - t, down)) * 255.0 * 0.5 + 0.5);
        curve_table[i] = uint16_t(int(v) & 0xFF);
    }
    curve_gamma = gamma;
}

void cmmtarget::screen_line(int y)
{
    if (!halftone1 || !halftone_line || !scan_buffer)
        return;
    const int32_t n = line_width;
    uint8_t *px = scan_buffer;
    uint16_t *h = halftone_line;

    const int dpi = driver->pageinfo_rec.dither_dpi_y > 0 ? driver->pageinfo_rec.dither_dpi_y : 1;
    const int64_t a = int64_t(y) * 1000 / dpi;
    halftone *screen = halftone1;
    const uint16_t *curve = nullptr;
    if (brightness_mode) {
        const int64_t c = a - band_start;
        int gamma = int(70 + 10 * (c / band_height));
        if (c > 0 && c % band_height >= strip_from && c % band_height <= strip_to) {
            gamma = 80;
            if (halftone2)
                screen = halftone2;
        }
        if (gamma != 100 && gamma > 0 && curve_table) {
            if (gamma != curve_gamma)
                build_curve(gamma);
            curve = curve_table;
        }
    } else if (halftone2 && a > stripe_start && (a - stripe_start) % stripe_period > stripe_from) {
        screen = halftone2;
    }
    // The first component, through the band's curve where it has one.
    if (curve)
        for (int32_t i = 0; i < n; i++)
            h[i] = curve[px[size_t(i) * 4]];
    else
        for (int32_t i = 0; i < n; i++)
            h[i] = px[size_t(i) * 4];
    screen->screen_line(h, h, n, 1);

    // Image pixels carry their ink in the fourth component: a dot prints it, no dot nothing.
    // Other pixels take a quarter of the dot. Components 2 to 4 end as 0 either way.
    for (int32_t i = 0; i < n; i++, px += 4) {
        const uint8_t dot = uint8_t(h[i]);
        const uint8_t ink = px[3];
        px[0] = ink ? (dot ? ink : 0) : uint8_t(dot >> 2);
        px[1] = px[2] = px[3] = 0;
    }
}
