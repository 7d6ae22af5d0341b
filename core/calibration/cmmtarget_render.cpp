// cmmtarget: placing the elements on the printable area and rendering them line by line into
// the print driver. The walk visits only the elements whose rows cover the line.
#include "calibration/cmmtarget.h"

#include <algorithm>
#include <cstring>

#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

// One element in the page's walk order: its first line, the line after its last, and its
// position in the element list (the drawing order).
struct walk_entry {
    target_element *element;
    // Clamped to 0 for an element that starts above the page; its e->y stays negative, so its
    // first drawn row is already partway into the shape.
    int32_t first;
    // Equal to first for an element without height, which render_lines then passes over.
    int32_t end;
    // Lower ranks are drawn first and higher ones paint over them. As elements are prepended to
    // the list, the one added last has rank 0 and lies at the bottom.
    int32_t rank;
};

// The per-page state of the rendering: the elements by first line, the ones that cover the
// current line in list order, the parts of the line buffers drawn on, and the line's flags.
struct cmmtarget::page_walk {
    walk_entry *order;
    walk_entry **active;
    int32_t count;
    int32_t next;             // first entry of order not yet active
    int32_t active_count;
    // Half-open range; lo >= hi means nothing was drawn, and draw_line then has nothing to clear.
    int32_t scan_lo, scan_hi; // pixels of the scan line drawn on
    int32_t raw_lo, raw_hi;   // pixels of the raw line drawn on
    uint32_t flags;           // raw flags of the line
    // Set after the first report of a channel out of range, so a page logs it once and not on each
    // line.
    int32_t channel_logged;
    int32_t changed;          // elements joined or left the walk since the last drawn line
    int32_t all_rects;        // every active element is a rectangle (the same on each row)
};

namespace {

// Saturates instead of wrapping, so an oversized coordinate stays at the end of the 32-bit range
// and keeps its sign.
inline int32_t clamp32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : int32_t(v));
}

// The raw value of a shape of colour kind 4 to 8 and the line flags it brings.
inline uint16_t raw_value(int kind, uint32_t c2, uint32_t *flags)
{
    switch (kind) {
    case 5:
        *flags |= TARGET_FLAG_DITHER;
        // Scales 0..255 to 0..32767 and cuts the fraction: 128 gives 16447. Larger inputs count as
        // 255.
        return uint16_t(std::min(c2, 255u) * 32767u / 255u);
    case 6:
        *flags |= TARGET_FLAG_CURVE;
        // Scales 0..255 to 0..4095, rounded to nearest by the added 127: 128 gives 2056, where
        // cutting would give 2055.
        return uint16_t((std::min(c2, 255u) * 4095u + 127u) / 255u);
    case 7:
        // The input is in tenths, 0..2550, for finer ramps than kind 4 allows: 1275 (127.5) gives
        // 16384.
        return uint16_t((std::min(c2, 2550u) * 32767u + 1275u) / 2550u);
    case 8:
        *flags |= TARGET_FLAG_CURVE;
        return uint16_t((std::min(c2, 2550u) * 4095u + 1275u) / 2550u);
    default:
        return uint16_t(std::min(c2, 255u) * 32767u / 255u);
    }
}

// Shapes of these kinds go to raw_buffer, one channel at a time; the other kinds write four-byte
// pixels to scan_buffer.
inline bool raw_kind(int kind)
{
    return kind >= 4 && kind <= 8;
}

// Packs the bytes in memory order through memcpy, so the pixel in the buffer is the same on
// machines of either byte order.
inline uint32_t pixel_word(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t w;
    std::memcpy(&w, bytes, 4);
    return w;
}

} // namespace

// Works in place in two passes: the first turns rotated elements and measures the extent, the
// second converts to pixels. Running it twice on the same elements would turn and scale them
// again.
int cmmtarget::place_elements()
{
    const pageinfo &p = driver->pageinfo_rec;
    const int64_t avail_w = int64_t(p.width) - p.margin_left - p.margin_right;
    const int64_t avail_h = int64_t(p.height) - p.margin_top - p.margin_bottom;
    int64_t extent_x = 0, extent_y = 0;
    for (target_element *e = elements; e; e = e->next) {
        if (e->rotated) {
            // A quarter turn within wrap_width. With wrap_width 8000, an element at 100,500 of 300
            // x 200 moves to 7300,100 and becomes 200 x 300. The old x is saved because the next
            // line overwrites it.
            const int32_t x = e->x;
            e->x = clamp32(int64_t(wrap_width) - e->y - e->height);
            e->y = x;
            std::swap(e->width, e->height);
        }
        extent_x = std::max(extent_x, int64_t(e->x) + e->width);
        extent_y = std::max(extent_y, int64_t(e->y) + e->height);
    }
    // Checked only with elements present: an empty list may go on without a printable area, since
    // its scales are never applied.
    if (elements && (avail_w < 1 || avail_h < 1)) {
        g_os->printerror("cmmtarget::place_elements: no printable area");
        return QF_FAILED;
    }
    // The divisor holds both the step from 1/1000 inch to inches and the shrinking, and is never
    // below 1000, so charts are not enlarged. An extent of 10000 on 8000 gives 1250; at 600 dpi a
    // length of 1000 then becomes 480 pixels instead of 600. Each axis is fitted by itself.
    const int64_t scale_x = extent_x > avail_w ? extent_x * 1000 / avail_w : 1000;
    const int64_t scale_y = extent_y > avail_h ? extent_y * 1000 / avail_h : 1000;
    g_os->printlog("scaling x=%d y=%d", clamp32(scale_x), clamp32(scale_y));
    const int64_t dpi_x = p.dither_dpi_x, dpi_y = p.dither_dpi_y;
    int64_t box_w = 0, box_h = 0;
    for (target_element *e = elements; e; e = e->next) {
        e->x = clamp32(e->x * dpi_x / scale_x);
        e->width = clamp32(e->width * dpi_x / scale_x);
        e->y = clamp32(e->y * dpi_y / scale_y);
        e->height = clamp32(e->height * dpi_y / scale_y);
        box_w = std::max(box_w, int64_t(e->x) + e->width);
        box_h = std::max(box_h, int64_t(e->y) + e->height);
    }
    bbox_width = clamp32(box_w);
    bbox_height = clamp32(box_h);
    g_os->printlog("bounding box x=%d y=%d", bbox_width, bbox_height);
    return QF_OK;
}

int cmmtarget::raw_channel_ok(int channel, page_walk &walk)
{
    if (channel < channels)
        return 1;
    if (!walk.channel_logged) {
        g_os->printerror("cmmtarget::output_page: raw channel %d outside the %d channels of the page, not drawn",
                         channel, channels);
        walk.channel_logged = 1;
    }
    return 0;
}

// Clips to the line before writing: a span from -5 with width 20 fills pixels 0 to 14. The range
// drawn on is widened so that the next draw_line clears it.
void cmmtarget::draw_span(const target_element *e, int64_t from, int64_t width, page_walk &walk)
{
    int64_t lo = std::max<int64_t>(from, 0);
    int64_t hi = std::min<int64_t>(from + width, line_width);
    if (lo >= hi)
        return;
    if (raw_kind(e->colour_kind)) {
        if (!raw_channel_ok(e->c1, walk))
            return;
        // The flags gathered here apply to the whole line request, not just to this span.
        const uint16_t v = raw_value(e->colour_kind, e->c2, &walk.flags);
        // Channels are interleaved, so the pointer advances by a whole pixel and touches one
        // channel. Shapes on different channels therefore add up where they overlap, while on the
        // same channel the later one replaces the earlier.
        uint16_t *o = raw_buffer + lo * channels + e->c1;
        for (int64_t i = lo; i < hi; i++, o += channels)
            *o = v;
        walk.flags |= TARGET_FLAG_RAW;
        walk.raw_lo = std::min(walk.raw_lo, int32_t(lo));
        walk.raw_hi = std::max(walk.raw_hi, int32_t(hi));
        return;
    }
    // c0 reaches the pixel for colour kind 2 alone; the other kinds drawn here get 0 as first
    // byte.
    const uint32_t w = e->colour_kind == 2 ? pixel_word(uint8_t(e->c0), uint8_t(e->c1), uint8_t(e->c2), uint8_t(e->c3))
                                           : pixel_word(0, uint8_t(e->c1), uint8_t(e->c2), uint8_t(e->c3));
    uint8_t *o = scan_buffer + lo * 4;
    for (int64_t i = lo; i < hi; i++, o += 4)
        std::memcpy(o, &w, 4);
    walk.scan_lo = std::min(walk.scan_lo, int32_t(lo));
    walk.scan_hi = std::max(walk.scan_hi, int32_t(hi));
}

// r counts from the element's own top. h is at least 1, because elements without height never join
// the walk, so the divisions below hold.
void cmmtarget::draw_shape_line(const target_element *e, int r, page_walk &walk)
{
    const int64_t x = e->x, w = e->width, h = e->height;
    switch (e->shape) {
    case TARGET_HEXAGON:
    case TARGET_DIAMOND: {
        int64_t m;
        if (e->shape == TARGET_HEXAGON) {
            // The height is taken as 165 units, with a taper of 35 at each end and full width
            // between. For w = 100 and h = 165, row 7 is 20 pixels wide and row 35 is full.
            const int64_t t = r * 165 / h;
            m = t <= 34 ? r * 165 * w / (h * 35) : (t <= 130 ? w : (h - r) * 165 * w / (h * 35));
        } else {
            // Widens to the middle and narrows again: with w and h of 100, row 10 is 20 pixels
            // wide and row 50 is full.
            const int64_t t = r * 100 / h;
            m = t <= 49 ? r * 100 * w / (h * 50) : (h - r) * 100 * w / (h * 50);
        }
        // Centres a tapered row; m = 0, as on row 0, draws nothing.
        if (m >= 0 && m < w)
            draw_span(e, x + (w - m) / 2, m, walk);
        else
            draw_span(e, x, w, walk);
        break;
    }
    case TARGET_MARKER: {
        // Two upright bars at the edges and two slanted ones between, in units of 1/130 of the
        // width. s moves the slanted bars right by up to 20 units towards the bottom: for w = 130,
        // h = 100 and row 50 the bars start at 0, 39, 77 and 116.
        const int64_t b = (w * 14 + 65) / 130;
        const int64_t s = (w * 20 * r + h * 65) / (h * 130);
        draw_span(e, x, b, walk);
        draw_span(e, x + s + (w * 29 + 65) / 130, b, walk);
        draw_span(e, x + s + (w * 67 + 65) / 130, b, walk);
        draw_span(e, x + (w * 116 + 65) / 130, b, walk);
        break;
    }
    default:
        draw_span(e, x, w, walk);
        break;
    }
}

// Draws one row of a glyph or image, scaled by picking the nearest earlier source pixel without
// blending.
void cmmtarget::draw_bitmap(const target_element *e, int r, page_walk &walk)
{
    const uint8_t *source;
    int64_t src_w, src_h, stride;
    if (e->shape == TARGET_IMAGE) {
        if (!e->image)
            return;
        source = e->image;
        src_w = e->image_width;
        src_h = e->image_height;
        stride = src_w;
    } else {
        // The font is one sheet of 16 glyphs a row, so a sheet row is 16 * glyph_width bytes.
        // Character 65 sits in glyph row 4, column 1.
        source = font + (e->character / 16) * glyph_height * 16 * glyph_width +
                 (e->character % 16) * glyph_width;
        src_w = glyph_width;
        src_h = glyph_height;
        stride = 16 * int64_t(glyph_width);
    }
    const int64_t w = e->width, h = e->height;
    if (w <= 0 || h <= 0 || src_w <= 0 || src_h <= 0)
        return;
    // The source pixels of the row: along a row, or up a column of a turned element.
    int64_t start, step, count, walk_size;
    if (e->rotated) {
        // place_elements has already swapped width and height, so the output row selects a source
        // column, read from the bottom row upwards.
        const int64_t column = std::min(r * src_w / h, src_w - 1);
        start = (src_h - 1) * stride + column;
        step = -stride;
        count = src_h;
        walk_size = src_h;
    } else {
        const int64_t row = std::min(r * src_h / h, src_h - 1);
        start = row * stride;
        step = 1;
        count = src_w;
        walk_size = src_w;
    }
    // For characters only kind 4 is raw; any other kind is written as a four-byte pixel.
    const bool raw = e->shape == TARGET_CHARACTER && e->colour_kind == 4;
    const bool every_channel = raw && e->c1 == TARGET_ALL_CHANNELS;
    if (raw && !every_channel && !raw_channel_ok(e->c1, walk))
        return;
    const uint32_t glyph_pixel = pixel_word(uint8_t(e->c0), uint8_t(e->c1), uint8_t(e->c2), uint8_t(e->c3));
    // Integer stepping through the source: each output pixel takes walk_size off, and k advances
    // whenever the rest reaches 0 or less. With 5 source pixels on w = 10 each is used twice; with
    // 10 on w = 5 every second one is skipped.
    int64_t accumulator = w, k = 0;
    const int64_t x = e->x;
    const int64_t last = std::min<int64_t>(w, int64_t(line_width) - x);
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (int64_t i = 0; i < last && k < count; i++) {
        const int64_t px = x + i;
        // Pixels left of the line are not written but still advance k, so the visible part stays
        // aligned with its source.
        if (px >= 0) {
            const uint8_t v = source[start + k * step];
            // An image overwrites all pixels it covers, while a glyph marks only where its font
            // byte is 0 and leaves the rest as drawn before.
            if (e->shape == TARGET_IMAGE) {
                const uint32_t p = pixel_word(uint8_t(255 - v), 0, 0, uint8_t(e->image_value));
                std::memcpy(scan_buffer + px * 4, &p, 4);
                lo = std::min(lo, px);
                hi = px + 1;
            } else if (v == 0) {
                if (raw) {
                    // c2 is stored as it stands, without the scaling raw_value gives to shapes.
                    uint16_t *o = raw_buffer + px * channels;
                    if (every_channel)
                        for (int c = 0; c < channels; c++)
                            o[c] = e->c2;
                    else
                        o[e->c1] = e->c2;
                } else {
                    std::memcpy(scan_buffer + px * 4, &glyph_pixel, 4);
                }
                lo = std::min(lo, px);
                hi = px + 1;
            }
        }
        accumulator -= walk_size;
        while (accumulator <= 0) {
            accumulator += w;
            k++;
        }
    }
    if (lo > hi)
        return;
    if (raw) {
        if (channels > 0) {
            walk.flags |= TARGET_FLAG_RAW;
            walk.raw_lo = std::min(walk.raw_lo, int32_t(lo));
            walk.raw_hi = std::max(walk.raw_hi, int32_t(hi));
        }
    } else {
        walk.scan_lo = std::min(walk.scan_lo, int32_t(lo));
        walk.scan_hi = std::max(walk.scan_hi, int32_t(hi));
    }
}

// Fills the request fields of the driver anew for each call, then passes it to the sink or the
// driver, whose result is returned. The raw line is attached only when the command has the raw
// flag.
int cmmtarget::send_line(uint32_t command, uint32_t repeat)
{
    pdrive_class *d = driver;
    d->command = command;
    d->width = uint32_t(line_width);
    d->out_width = uint32_t(line_width);
    d->repeat = repeat;
    d->data = scan_buffer;
    d->x = 0;
    d->overlay = (command & TARGET_FLAG_RAW) ? raw_buffer : nullptr;
    d->palette = nullptr;
    d->scale = nullptr;
    return line_sink ? line_sink(d, sink_context) : d->send_data();
}

// Clears only the ranges the previous call recorded, which works because render_lines fills both
// buffers completely before the first line.
void cmmtarget::draw_line(int y, uint32_t background, size_t raw_stride, page_walk &walk)
{
    // The line starts clear where the last one was drawn on.
    if (walk.scan_lo < walk.scan_hi)
        for (int32_t i = walk.scan_lo; i < walk.scan_hi; i++)
            std::memcpy(scan_buffer + size_t(i) * 4, &background, 4);
    if (walk.raw_lo < walk.raw_hi)
        std::memset(raw_buffer + size_t(walk.raw_lo) * raw_stride, 0,
                    size_t(walk.raw_hi - walk.raw_lo) * raw_stride * 2);
    // An inverted range is the empty state: the first min and max of a drawing set both ends.
    walk.scan_lo = walk.raw_lo = INT32_MAX;
    walk.scan_hi = walk.raw_hi = INT32_MIN;
    walk.flags = 0;
    for (int32_t i = 0; i < walk.active_count; i++) {
        const target_element *e = walk.active[i]->element;
        const int row = y - e->y;
        if (e->shape == TARGET_CHARACTER || e->shape == TARGET_IMAGE)
            draw_bitmap(e, row, walk);
        else
            draw_shape_line(e, row, walk);
    }
}

int cmmtarget::render_lines(page_walk &walk)
{
    // The blank pixel is no ink at all in ink mode, and full red, green and blue otherwise.
    const uint32_t background = ink_direct ? pixel_word(0, 0, 0, 0) : pixel_word(0, 255, 255, 255);
    const uint32_t format = ink_direct ? TARGET_FORMAT_INK : TARGET_FORMAT_RGB;
    const int32_t raster_height = driver->pageinfo_rec.raster_height;
    for (int32_t i = 0; i < line_width; i++)
        std::memcpy(scan_buffer + size_t(i) * 4, &background, 4);
    const size_t raw_stride = size_t(channels > 0 ? channels : 1);
    std::memset(raw_buffer, 0, size_t(line_width) * raw_stride * 2);
    walk.scan_lo = walk.raw_lo = INT32_MAX;
    walk.scan_hi = walk.raw_hi = INT32_MIN;

    int32_t y = 0;
    while (y < bbox_height) {
        // The elements that start on this line join the active ones in list order.
        while (walk.next < walk.count && walk.order[walk.next].first <= y) {
            walk_entry *entry = &walk.order[walk.next++];
            if (entry->end <= y)
                continue;
            // Inserting by rank keeps the drawing order even though elements join by first line.
            // The array cannot overflow, as each element joins at most once and there is a slot
            // for each.
            walk_entry **at = std::upper_bound(walk.active, walk.active + walk.active_count, entry,
                                               [](const walk_entry *a, const walk_entry *b) { return a->rank < b->rank; });
            std::memmove(at + 1, at, size_t(walk.active + walk.active_count - at) * sizeof(*at));
            *at = entry;
            walk.active_count++;
            walk.changed = 1;
        }
        const bool drawn = walk.active_count > 0;
        if (walk.changed) {
            walk.all_rects = 1;
            for (int32_t i = 0; i < walk.active_count && walk.all_rects; i++)
                walk.all_rects = walk.active[i]->element->shape == TARGET_RECT;
        }
        // Rectangles alone give every row the same pixels: while the same ones cover the
        // lines, the last line's buffers are this line (unless screening changed them).
        if (!drawn || walk.changed || !walk.all_rects || halftone1) {
            draw_line(y, background, raw_stride, walk);
            walk.changed = 0;
        }
        if (halftone1)
            screen_line(y);
        // When the buffers are reused, walk.flags still holds the flags of the last drawn line,
        // which this line needs too.
        const uint32_t command = drawn ? (format | walk.flags) : TARGET_FORMAT_EMPTY;
        int r = send_line(command, 1);
        if (r != QF_OK) {
            g_os->printerror("cmmtarget::print_page: send_data failed");
            return r;
        }
        // A failed write to the progress stream ends the page with QF_ABORTED.
        if (progress && y % 128 == 0) {
            if (std::fprintf(progress, "CREATING %d%%\n", int(int64_t(y) * 100 / bbox_height)) < 0 ||
                std::fflush(progress) != 0)
                return QF_ABORTED;
        }
        // Elements whose last row this was leave the walk.
        int32_t kept = 0;
        for (int32_t i = 0; i < walk.active_count; i++)
            if (walk.active[i]->end > y + 1)
                walk.active[kept++] = walk.active[i];
        if (kept != walk.active_count)
            walk.changed = 1;
        walk.active_count = kept;

        if (drawn) {
            y++;
            continue;
        }
        // Looks for the next line with content after an empty one; with no element left or the
        // next one beyond the raster, the page stops here without sending the remaining blank
        // lines.
        const int32_t next = walk.next < walk.count ? walk.order[walk.next].first : raster_height;
        if (walk.active_count == 0 && next >= raster_height)
            break;
        // The line at y has been sent already, so only those after it are skipped: with y = 100
        // and the next element at 150, one request repeats 49 times and y becomes 150.
        if (next > y + 1) {
            r = send_line(TARGET_FORMAT_EMPTY, uint32_t(next - y - 1));
            if (r != QF_OK) {
                g_os->printerror("cmmtarget::print_page: send_data failed");
                return r;
            }
            y = next;
        } else {
            y++;
        }
    }
    return QF_OK;
}

// Walks by the address of the link, so the head needs no special case. The image is released
// before the element that owns it.
void cmmtarget::drop_rendered(int line)
{
    target_element **link = &elements;
    while (*link) {
        target_element *e = *link;
        if (int64_t(e->y) + e->height <= line) {
            *link = e->next;
            if (e->image)
                g_support->memfree(e->image);
            delete e;
        } else {
            link = &e->next;
        }
    }
}

// Placing comes first because the raster size given to the driver is the bounding box it computes.
// On failure the elements stay in the list, possibly already in pixels, so the list must not
// simply be output again.
int cmmtarget::output_page()
{
    int r = place_elements();
    if (r != QF_OK)
        return r;
    driver->set_printer_raster_size(bbox_width, bbox_height);
    r = alloc_buffers();
    if (r != QF_OK) {
        g_os->printerror("cmmtarget::print_page: alloc_buffers failed");
        return r;
    }
    int32_t count = 0;
    for (target_element *e = elements; e; e = e->next)
        count++;
    page_walk walk;
    // Zeroing also leaves both arrays null for an empty page, which the release at the end checks.
    std::memset(&walk, 0, sizeof(walk));
    if (count > 0) {
        walk.order = static_cast<walk_entry *>(
            g_support->memalloc(uint32_t(count) * sizeof(walk_entry), "cmmtarget::output_page(order)"));
        walk.active = static_cast<walk_entry **>(
            g_support->memalloc(uint32_t(count) * sizeof(walk_entry *), "cmmtarget::output_page(active)"));
        if (!walk.order || !walk.active) {
            if (walk.order)
                g_support->memfree(walk.order);
            if (walk.active)
                g_support->memfree(walk.active);
            free_buffers();
            g_os->printerror("cmmtarget::print_page: alloc_buffers failed");
            return QF_NO_MEMORY;
        }
    }
    int32_t rank = 0;
    for (target_element *e = elements; e; e = e->next, rank++) {
        walk_entry &entry = walk.order[rank];
        entry.element = e;
        entry.first = std::max(e->y, 0);
        entry.end = e->height > 0 ? clamp32(int64_t(e->y) + e->height) : entry.first;
        entry.rank = rank;
    }
    walk.count = count;
    // render_lines takes entries from the front while they start at or above its line, so they
    // must ascend by first line; rank preserves the list order through the sort.
    std::stable_sort(walk.order, walk.order + count,
                     [](const walk_entry &a, const walk_entry &b) { return a.first < b.first; });
    r = render_lines(walk);
    if (walk.order)
        g_support->memfree(walk.order);
    if (walk.active)
        g_support->memfree(walk.active);
    free_buffers();
    // bbox_height is the lowest bottom edge on the page, so a successful page normally empties the
    // list.
    if (r == QF_OK)
        drop_rendered(bbox_height);
    return r;
}
