// renderimage_class: placement of the source window per rotation, the fixed-point cubic
// filter with its ring of linearised source lines, and the conversion of filtered lines into
// black and white, grey, RGB or CMYK output.
#include "job/renderimage_class.h"
#include "support/result_codes.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "job/raster_limits.h"
#include "support/fork_join_pool.h"
#include "support/support.h"
#include "system/worker_threads.h"

// Largest filtered sum kept (16383 in 16.16).
static const int64_t sum_limit = 0x3FFF0000;

namespace {

// Every image goes through the filter (tests).
int resample_always = 0;

} // namespace

// The switch is shared by all render objects and read in set_dest_rect, so it takes effect with
// the next rectangle and not for lines already under way.
void renderimage_class::set_resample_always(int always)
{
    resample_always = always ? 1 : 0;
}

renderimage_class::renderimage_class()
    : dest_w_(0), dest_h_(0), src_l_(0), src_m_(0), src_o_(0), src_q_(0), sx_(1), dx_(1), sy_(1),
      dy_(1), fx_(1), fy_(1), line_length_(0), line_count_(0), ox_(0), oy_(0), x0_(0), y0_(0),
      loader_length_(0), loader_lines_(0), rotation_(0), mode_(mode_rgb), sixteen_(0), manage_(1),
      channels_(4), loader_(nullptr), page_(0), rect_x_(0), rect_y_(0), rect_w_(0), rect_h_(0),
      loaded_(0), ring_slot_(0), next_loader_line_(0),
      loader_step_(1), delivered_(0), current_line_(nullptr), ring_lines_(0), ext_length_(0),
      ring_(nullptr), vertical_(nullptr), horizontal_(nullptr), column_weights_(nullptr),
      column_steps_(nullptr), row_weights_(nullptr), output_(nullptr), lin_table_(nullptr),
      out_table_(nullptr), lum_tables_(nullptr)
{
    std::memset(&header_, 0, sizeof header_);
}

// The bands stop first, because their threads still read this object and its makers.
renderimage_class::~renderimage_class()
{
    stop_bands();
    free_buffers();
    if (loader_) {
        loader_->close();
        delete loader_;
    }
}

// Only stores the values. Call it before open_image, which hands them to the loader, and before
// set_dest_rect, which builds the output table for 8 or 16 bits.
int renderimage_class::set_output_mode(int mode, int sixteen_bit, int manage)
{
    mode_ = mode;
    sixteen_ = sixteen_bit;
    manage_ = manage;
    return 0;
}

// Also serves go_to_page, in which case the existing loader, with its directory already chosen, is
// kept and opened again. The header and orientation it leaves behind are what set_dest_size and
// set_dest_rect work from.
int renderimage_class::open_image()
{
    if (!loader_) {
        loader_ = new (std::nothrow) tiffloader_class();
        if (!loader_)
            return QF_NO_MEMORY;
    }
    loader_->set_path(path_);
    // the copies of the band threads do not map the file each
    loader_->set_read_not_map(band_maker_);
    if (mode_ == mode_rgb || mode_ == mode_cmyk) {
        loader_->set_input_profiles(input_rgb_, input_cmyk_);
        loader_->set_output_profiles(output_rgb_, output_cmyk_);
    }
    loader_->set_mode(mode_ == mode_cmyk, sixteen_, manage_);
    int r = loader_->open();
    if (r != 0)
        return r;
    header_ = *loader_->get_header();
    // Orientation 1 to 8: mirrored first, then the counter-clockwise turn that shows the image.
    static const struct {
        bool mirror;
        int turn;
    } orientations[9] = {{false, 0}, {false, 0}, {true, 0},   {false, 180}, {true, 180},
                         {true, 90}, {false, 270}, {true, 270}, {false, 90}};
    // An orientation outside 1 to 8 counts as 1, shown as stored. Orientation 6, for example,
    // gives no mirroring and a turn of 270 degrees.
    int o = loader_->get_orientation();
    mirror_ = orientations[o >= 1 && o <= 8 ? o : 1].mirror;
    turn_ = orientations[o >= 1 && o <= 8 ? o : 1].turn;
    return 0;
}

// A return of 1 leaves width and height untouched. A return of 2 means they are filled in, but
// from a resolution the loader does not report as the image's own.
int renderimage_class::get_natural_size(double *width, double *height)
{
    if (header_.width < 1 || header_.height < 1 || header_.x_resolution < 1 ||
        header_.y_resolution < 1)
        return 1;
    // In thousandths of an inch for a resolution per inch: 3000 pixels at 300 give 10000.
    double w = header_.width * 1000.0 / header_.x_resolution;
    double h = header_.height * 1000.0 / header_.y_resolution;
    bool turned = turn_ == 90 || turn_ == 270;
    *width = turned ? h : w;
    *height = turned ? w : h;
    return loader_ && loader_->has_resolution() ? 0 : 2;
}

int renderimage_class::reduction_factor(int64_t source, int64_t dest)
{
    int f = (int)((double)source / ((double)dest * 1.8) + 0.5);
    return f < 1 ? 1 : f > max_factor ? max_factor : f;
}

// Needs an opened image. Width and height run along the image as shown, before the rotation is
// applied; set_dest_rect must follow, as the buffers and weights depend on the size.
int renderimage_class::set_dest_size(int width, int height, int rotation)
{
    if (width < 1 || height < 1 || header_.width < 1) {
        g_os->printerror("renderimage::set_dest_size: wrong destination size %d x %d", width, height);
        return QF_FAILED;
    }
    // Kept as given, before the swap below, because go_to_page and the band makers pass them in
    // again and each image applies its own turn.
    size_w_ = width, size_h_ = height, size_rotation_ = rotation;
    // From the image's axes as shown to its stored axes.
    if (turn_ == 90 || turn_ == 270)
        std::swap(width, height);
    dest_w_ = width;
    dest_h_ = height;
    rotation = (rotation + turn_) % 360;
    rotation_ = rotation;
    // From here sx_ and dx_ run along an output line, and sy_ and dy_ across the lines. For a 600
    // x 400 image sized to 300 x 200 and turned by 90 degrees, sx_ is 400 and dx_ is 200.
    bool turned = rotation == 90 || rotation == 270;
    sx_ = turned ? header_.height : header_.width;
    dx_ = turned ? height : width;
    sy_ = turned ? header_.width : header_.height;
    dy_ = turned ? width : height;
    fx_ = reduction_factor(sx_, dx_);
    fy_ = reduction_factor(sy_, dy_);
    channels_ = 4;
    return 0;
}

int renderimage_class::set_dest_rect(int x, int y, int c, int d)
{
    // the copies making bands read the rectangle set before
    stop_bands();
    bands_tried_ = 0;
    if (!loader_ || dest_w_ < 1 || c < 1 || d < 1)
        return QF_FAILED;
    // Stored before the mapping below changes x, y, c and d, so that go_to_page and the band
    // makers can repeat the call with the same arguments.
    rect_x_ = x, rect_y_ = y, rect_w_ = c, rect_h_ = d;
    // The rectangle along the image's axes as shown, on its stored axes.
    {
        // Copies, because the cases overwrite x and y while they still need the old values. With a
        // turn of 90, a stored width of 200, y = 30 and d = 50, the new x is 200 - 30 - 50 = 120.
        const int sw = dest_w_, sh = dest_h_, sx = x, sy = y, sc = c, sd = d;
        switch (turn_) {
        case 90: x = sw - sy - sd, y = sx, c = sd, d = sc; break;
        case 180: x = sw - sx - sc, y = sh - sy - sd; break;
        case 270: x = sy, y = sh - sx - sc, c = sd, d = sc; break;
        default: break;
        }
    }
    // The products of pixel positions are taken in 64 bits. The window's end is rounded down like
    // its start, so neighbouring rectangles meet without a gap: for W = 1000, w = 300, x = 10 and
    // c = 20, l is 33 and o is 100 - 33 = 67.
    int64_t W = header_.width, H = header_.height, w = dest_w_, h = dest_h_;
    int64_t l = (int64_t)x * W / w, m = (int64_t)y * H / h;
    int64_t o = W * ((int64_t)x + c) / w - l, q = H * ((int64_t)y + d) / h - m;
    // In an enlargement a narrow rectangle can fall inside one source pixel. For W = 10, w = 100,
    // x = 11 and c = 2, start and end both give 1, yet one pixel has to be read.
    if (o == 0)
        o = 1;
    if (q == 0)
        q = 1;
    src_l_ = (int)l;
    src_m_ = (int)m;
    src_o_ = (int)o;
    src_q_ = (int)q;
    int swap = 0, reverse = 0, first = 0;
    // Each case sets where the rectangle starts in the rotated output (x0_, y0_), where the window
    // starts in the rotated source (ox_, oy_), and how the loader walks the window. The two starts
    // must count from the same corner, since source positions are formed from their difference.
    switch (rotation_) {
    // Stored columns become output lines, the rightmost first, so the loader counts down from o -
    // 1.
    case 90:
        line_length_ = d, line_count_ = c;
        x0_ = y, y0_ = dy_ - c - x, ox_ = m, oy_ = W - o - l;
        loader_length_ = (int)q, loader_lines_ = (int)o;
        first = (int)o - 1, loader_step_ = -1, swap = 1;
        break;
    // The lines come bottom up and each runs from right to left.
    case 180:
        line_length_ = c, line_count_ = d;
        x0_ = dx_ - c - x, y0_ = dy_ - d - y, ox_ = W - o - l, oy_ = H - q - m;
        loader_length_ = (int)o, loader_lines_ = (int)q;
        first = (int)q - 1, loader_step_ = -1, reverse = 1;
        break;
    // Stored columns become output lines from the left, each read from its bottom end.
    case 270:
        line_length_ = d, line_count_ = c;
        x0_ = dx_ - d - y, y0_ = x, ox_ = H - q - m, oy_ = l;
        loader_length_ = (int)q, loader_lines_ = (int)o;
        first = 0, loader_step_ = 1, swap = 1, reverse = 1;
        break;
    default:
        line_length_ = c, line_count_ = d;
        x0_ = x, y0_ = y, ox_ = l, oy_ = m;
        loader_length_ = (int)o, loader_lines_ = (int)q;
        first = 0, loader_step_ = 1;
        break;
    }
    if (mirror_) {
        // The source above is the stored image mirrored: its window lies mirrored in the
        // file, and its lines (rows) or their order (columns) run the other way.
        l = W - o - l;
        // With columns as lines, mirroring changes their order: for o = 10 and rotation 90, first
        // goes from 9 to 0 and the step from -1 to 1.
        if (swap) {
            first = (int)o - 1 - first;
            loader_step_ = -loader_step_;
        } else {
            reverse = !reverse;
        }
    }
    int r = loader_->set_window((int)l, (int)m, (int)o, (int)q, swap, reverse);
    if (r != 0)
        return r;
    // The sizes depend on the window and the factors, so the buffers are made anew for each
    // rectangle. If that fails, ring_ stays null and get_scanline returns null.
    free_buffers();
    r = alloc_buffers();
    if (r != 0) {
        free_buffers();
        return r;
    }
    // With an exponent of 1 both tables only rescale the values, without a gamma curve.
    build_tables(1.0);
    horizontal_weights();
    // At the image's own size every output pixel lies on a source pixel: the kernel's centre
    // tap alone weighs (65536 in 16.16) and the filtered value is the linearised sample
    // itself, so the filter is left out and the output is the same.
    direct_ = !resample_always && sx_ == dx_ && sy_ == dy_ && fx_ == 1 && fy_ == 1 &&
              x0_ == ox_ && y0_ == oy_ && loader_length_ == line_length_ &&
              loader_lines_ == line_count_;
    // Restarts the line sequence, so the next get_scanline returns the rectangle's first line.
    loaded_ = 0;
    ring_slot_ = 0;
    delivered_ = 0;
    first_loader_line_ = first;
    next_loader_line_ = first;
    current_line_ = nullptr;
    total_watch_.reset();
    filter_watch_.reset();
    loader_watch_.reset();
    return 0;
}

int renderimage_class::go_to_page(int page)
{
    if (page == page_)
        return QF_OK;
    // Checked before the loader is touched, so a page that does not exist leaves the current image
    // in place.
    if (!loader_ || page < 0 || page >= loader_->directory_count())
        return QF_NOT_FOUND;
    // The page's image takes the place of the last one, with the same size and window.
    loader_->set_directory(page);
    int r = open_image();
    if (r != QF_OK)
        return r;
    page_ = page;
    // Without a size there is nothing to repeat. A band maker passes here, as it changes page
    // before its size is set.
    if (dest_w_ < 1)
        return QF_OK;
    r = set_dest_size(size_w_, size_h_, size_rotation_);
    if (r == QF_OK && rect_w_ > 0)
        r = set_dest_rect(rect_x_, rect_y_, rect_w_, rect_h_);
    return r;
}

// Needs line_length_, loader_length_ and both factors. On failure some blocks may be allocated,
// and the caller releases them with free_buffers.
int renderimage_class::alloc_buffers()
{
    ring_lines_ = taps * fy_;
    // Sizes in 64 bits, refused above the raster limits before anything is allocated.
    if (line_length_ < 1 || line_length_ > raster_limits::max_width || loader_length_ < 1 ||
        loader_length_ > raster_limits::max_width) {
        g_os->printerror("renderimage::alloc_buffers: line of %d pixels outside the raster limits",
                         line_length_ > loader_length_ ? line_length_ : loader_length_);
        return QF_FAILED;
    }
    // A source line is stored with a border at either end, so that the filter can read beyond the
    // image. For fx_ = 2 that is 5 pixels before it and 2 * taps after it.
    ext_length_ = (2 * fx_ + 1) + loader_length_ + taps * fx_;
    const int64_t ext_bytes = (int64_t)ext_length_ * 4 * (int64_t)sizeof(uint16_t);
    const int64_t ring_bytes = ext_bytes * ring_lines_;
    const int64_t weight_bytes = (int64_t)line_length_ * taps * fx_ * 4;
    // The 20 bytes per output pixel are 8 for the horizontal line, 4 for the column step and 8 for
    // the output line. The fixed-size tables and the row weights are not counted.
    const int64_t total = ring_bytes + ext_bytes + weight_bytes + (int64_t)line_length_ * 20;
    if (total > max_buffer_bytes) {
        g_os->printerror("renderimage::alloc_buffers: %d MB of line buffers outside the raster limits",
                         (int)(total >> 20));
        return QF_FAILED;
    }
    ring_ = (uint16_t *)g_support->memalloc((uint32_t)ring_bytes, "renderimage: ring");
    vertical_ = (uint16_t *)g_support->memalloc((uint32_t)ext_bytes, "renderimage: vertical line");
    horizontal_ = (uint16_t *)g_support->memalloc((uint32_t)line_length_ * 8, "renderimage: horizontal line");
    column_weights_ = (int32_t *)g_support->memalloc((uint32_t)weight_bytes, "renderimage: column weights");
    column_steps_ = (int32_t *)g_support->memalloc((uint32_t)line_length_ * 4, "renderimage: column steps");
    row_weights_ = (int32_t *)g_support->memalloc((uint32_t)ring_lines_ * 4, "renderimage: row weights");
    // Sized for the widest output, four channels of 16 bits; the other modes use less of it.
    output_ = (unsigned char *)g_support->memalloc((uint32_t)line_length_ * 8, "renderimage: output line");
    lin_table_ = (uint16_t *)g_support->memalloc(65536 * 2, "renderimage: linearisation");
    out_table_ = (uint16_t *)g_support->memalloc(16384 * 2, "renderimage: output table");
    lum_tables_ = (uint16_t *)g_support->memalloc(3 * 16384 * 2, "renderimage: luminance");
    return ring_ && vertical_ && horizontal_ && column_weights_ && column_steps_ && row_weights_ &&
                   output_ && lin_table_ && out_table_ && lum_tables_
               ? QF_OK
               : QF_NO_MEMORY;
}

void renderimage_class::free_buffers()
{
    void *blocks[] = {ring_,        vertical_,   horizontal_, column_weights_, column_steps_,
                      row_weights_, output_,     lin_table_,  out_table_,      lum_tables_};
    for (void *b : blocks)
        if (b)
            g_support->memfree(b);
    ring_ = vertical_ = horizontal_ = nullptr;
    column_weights_ = column_steps_ = row_weights_ = nullptr;
    output_ = nullptr;
    lin_table_ = out_table_ = lum_tables_ = nullptr;
}

// lin_table_ takes 16-bit samples to 0..16383, the range the filter works in, and out_table_ takes
// that range to 8 or 16 bits.
void renderimage_class::build_tables(double e)
{
    double full = sixteen_ ? 65535.0 : 255.0;
    for (int i = 0; i < 65536; i++)
        lin_table_[i] = (uint16_t)(std::pow(i / 65535.0, e) * 16383 + 0.5);
    for (int i = 0; i < 16384; i++) {
        uint32_t v = (uint32_t)(std::pow(i / 16383.0, 1.0 / e) * full + 0.5);
        out_table_[i] = (uint16_t)v;
        // Weights of 30, 59 and 11 percent. The third share is the remainder, so equal channels
        // add up to exactly v despite the rounding: 255 splits into 76, 150 and 29.
        uint32_t l1 = 3 * v / 10, l2 = 59 * v / 100;
        lum_tables_[i] = (uint16_t)l1;
        lum_tables_[16384 + i] = (uint16_t)l2;
        lum_tables_[32768 + i] = (uint16_t)(v - l1 - l2);
    }
}

// The six-point cubic convolution kernel of Keys.
static double keys_kernel(double t)
{
    // t is a distance and must not be negative. The kernel is 1 at 0 and 0 at 1, 2 and 3, so a
    // position exactly on a source pixel returns that pixel.
    if (t < 1)
        return (4 * t * t * t - 7 * t * t + 3) / 3;
    if (t < 2)
        return (-7 * t * t * t + 36 * t * t - 59 * t + 30) / 12;
    if (t < 3)
        return (t * t * t - 8 * t * t + 21 * t - 18) / 12;
    return 0;
}

// Fills taps * f weights, in 16.16, for position s. Each tap is spread evenly over f neighbouring
// source pixels, each with 1/f of its weight. For s = 10.25 the centre tap lies 0.25 away and gets
// 0.875, that is 57344 for f = 1, or 28672 twice for f = 2.
void renderimage_class::compute_weights(double s, int f, int32_t *weights)
{
    double frac = s - std::trunc(s);
    for (int i = 0; i < taps; i++) {
        int32_t w = (int32_t)(keys_kernel(std::fabs(i - frac - taps_before)) / f * 65536);
        for (int k = 0; k < f; k++)
            weights[i * f + k] = w;
    }
}

// Precomputes for each output column its weights and the distance from the previous column's first
// tap, since these are the same for every line. Positions 0, 2 and 4 with fx_ = 1 start at 1, 3
// and 5, stored as steps 1, 2 and 2.
void renderimage_class::horizontal_weights()
{
    int n = taps * fx_;
    int64_t previous = 0;
    // The taps of a column start 2 fx source pixels before its position's integer part: in the
    // extended line, whose first 2 fx + 1 pixels stand before the source's first, that is one
    // past the integer part. Kept within the line, so no tap reads outside.
    int64_t last_start = ext_length_ - n;
    for (int i = 0; i < line_length_; i++) {
        // Relative to the window, whose offset was rounded to whole pixels, so it can begin
        // slightly below 0. Rotated by 180 with W = 1000, w = 300, x = 10 and c = 21, it is 896.67
        // - 897 = -0.33.
        double s = (double)(i + x0_) * (double)sx_ / (double)dx_ - (double)ox_;
        compute_weights(s, fx_, column_weights_ + (int64_t)i * n);
        int64_t start = (int64_t)std::trunc(s) + 1;
        start = start < 0 ? 0 : start > last_start ? last_start : start;
        column_steps_[i] = (int32_t)(start - previous);
        previous = start;
    }
}

int renderimage_class::load_source_line()
{
    // Both ends are tested because the loader may be read downwards, ending at -1. A failed read
    // does not move next_loader_line_, so the next call asks for the same line.
    if (next_loader_line_ >= 0 && next_loader_line_ < loader_lines_) {
        loader_watch_.start();
        const uint16_t *line = loader_->get_line16(next_loader_line_);
        loader_watch_.stop();
        if (!line)
            return QF_READ_FAILED;
        current_line_ = line;
        next_loader_line_ += loader_step_;
    }
    // Past the end the last line is used again.
    return current_line_ ? QF_OK : QF_READ_FAILED;
}

// Writes current_line_ into slot ring_slot_ and leaves the slot number to the caller. The borders
// repeat the first and last pixel, so taps beyond the edge see the edge colour and not black.
void renderimage_class::store_ring_line()
{
    filter_watch_.start();
    uint16_t *dst = ring_ + (int64_t)ring_slot_ * ext_length_ * 4;
    const uint16_t *src = current_line_;
    int before = 2 * fx_ + 1, n = loader_length_;
    for (int i = 0; i < before; i++)
        for (int k = 0; k < 4; k++)
            dst[4 * i + k] = lin_table_[src[k]];
    uint16_t *mid = dst + 4 * before;
    for (int i = 0; i < 4 * n; i++)
        mid[i] = lin_table_[src[i]];
    uint16_t *after = mid + 4 * n;
    const uint16_t *last = mid + 4 * (n - 1);
    for (int i = 0; i < taps * fx_; i++)
        for (int k = 0; k < 4; k++)
            after[4 * i + k] = last[k];
    filter_watch_.stop();
}

double renderimage_class::source_position(int line) const
{
    return (double)(y0_ + line) * (double)sy_ / (double)dy_ - (double)oy_;
}

// Brings the ring up to the current line's position and computes its row weights. loaded_ counts
// all lines ever stored, not those still held. The ring only moves forward, so going back needs
// seek_line.
int renderimage_class::fill_ring()
{
    double s = source_position(delivered_);
    int64_t b = (int64_t)std::trunc(s);
    if (b < 0)
        b = 0;
    // Lines that a strong reduction jumps over are still read and stored one by one, which keeps
    // ring slots and loader lines in step.
    while (loaded_ < b + ring_lines_) {
        if (loaded_ == 0 || loaded_ > 2 * fy_) {
            int r = load_source_line();
            if (r != 0)
                return r;
        }
        store_ring_line();
        loaded_++;
        ring_slot_ = (ring_slot_ + 1) % ring_lines_;
    }
    compute_weights(s, fy_, row_weights_);
    return 0;
}

// The kernel has negative parts, so a sum can fall below 0 or exceed 16383 near sharp edges. The
// result indexes tables of 16384 entries and must stay within them.
static inline uint16_t clamp_sum(int64_t sum)
{
    if (sum < 0)
        return 0;
    if (sum >= sum_limit)
        sum = sum_limit;
    return (uint16_t)(sum >> 16);
}

// Filters the extended line including its borders, since filter_horizontal reads them as well. The
// row weights run from the oldest ring line to the newest.
void renderimage_class::filter_vertical()
{
    int n = ext_length_ * 4;
    // The oldest ring line is the slot written next.
    for (int i = 0; i < n; i++) {
        int64_t sum = 0;
        int slot = ring_slot_;
        for (int j = 0; j < ring_lines_; j++) {
            sum += (int64_t)ring_[(int64_t)slot * n + i] * row_weights_[j];
            slot = slot + 1 == ring_lines_ ? 0 : slot + 1;
        }
        vertical_[i] = clamp_sum(sum);
    }
}

void renderimage_class::filter_horizontal()
{
    int n = taps * fx_;
    const uint16_t *p = vertical_;
    for (int i = 0; i < line_length_; i++) {
        // The steps are relative, so the columns have to be taken from left to right without
        // leaving one out.
        p += 4 * (int64_t)column_steps_[i];
        const int32_t *w = column_weights_ + (int64_t)i * n;
        for (int k = 0; k < 4; k++) {
            int64_t sum = 0;
            for (int t = 0; t < n; t++)
                sum += (int64_t)p[4 * t + k] * w[t];
            horizontal_[4 * i + k] = clamp_sum(sum);
        }
    }
}

// Level turns a sample into the 0..16383 index of the tables: filtered samples already are one,
// while the loader's samples go through lin_table_ first. In the black and white and grey modes
// only channels 1 to 3 count.
template <class Level> void renderimage_class::convert_output(const uint16_t *h, Level level)
{
    const uint16_t *O = out_table_, *L1 = lum_tables_, *L2 = lum_tables_ + 16384,
                   *L3 = lum_tables_ + 32768;
    int n = line_length_;
    uint16_t *o16 = (uint16_t *)output_;
    switch (mode_) {
    case mode_bw: {
        // Pixels darker than half set their bit, the leftmost pixel in the highest bit. Pixel 10
        // is bit 0x20 of byte 1.
        uint32_t threshold = sixteen_ ? 32768 : 128;
        // Bits are only ever set below, so those of the previous line must be cleared first.
        std::memset(output_, 0, (size_t)(n + 7) / 8);
        for (int i = 0; i < n; i++) {
            uint32_t v = (uint32_t)L1[level(h[4 * i + 1])] + L2[level(h[4 * i + 2])] +
                         L3[level(h[4 * i + 3])];
            if (v < threshold)
                output_[i >> 3] |= (unsigned char)(0x80 >> (i & 7));
        }
        break;
    }
    case mode_grey:
        for (int i = 0; i < n; i++) {
            uint32_t v = (uint32_t)L1[level(h[4 * i + 1])] + L2[level(h[4 * i + 2])] +
                         L3[level(h[4 * i + 3])];
            if (sixteen_)
                o16[i] = (uint16_t)v;
            else
                output_[i] = (unsigned char)v;
        }
        break;
    default: {
        // CMYK: the loader's cyan, magenta, yellow, black become black, cyan, magenta, yellow.
        // A pixel as the one before it (a flat area) is converted once.
        static const int rgb_order[4] = {0, 1, 2, 3}, cmyk_order[4] = {3, 0, 1, 2};
        const int *order = mode_ == mode_cmyk ? cmyk_order : rgb_order;
        const size_t out_bytes = sixteen_ ? 8 : 4;
        uint64_t last = 0;
        for (int i = 0; i < n; i++) {
            uint64_t p;
            std::memcpy(&p, h + 4 * i, sizeof p);
            // The test of i keeps a first pixel of all zeros, equal to the start value of last,
            // from copying output that lies before the line.
            if (i && p == last) {
                std::memcpy(output_ + (size_t)i * out_bytes, output_ + (size_t)(i - 1) * out_bytes,
                            out_bytes);
                continue;
            }
            last = p;
            for (int k = 0; k < 4; k++) {
                uint16_t v = O[level(h[4 * i + order[k]])];
                if (sixteen_)
                    o16[4 * i + k] = v;
                else
                    output_[4 * i + k] = (unsigned char)v;
            }
        }
        break;
    }
    }
}

// Also the spacing of the lines in a band. Twenty pixels take 3 bytes in black and white, 20 in
// 8-bit grey and 160 in 16-bit RGB or CMYK.
int64_t renderimage_class::output_line_bytes() const
{
    const int64_t n = line_length_, wide = sixteen_ ? 2 : 1;
    return mode_ == mode_bw ? (n + 7) / 8 : mode_ == mode_grey ? n * wide : 4 * n * wide;
}

// Puts the object in the state it would have after making all lines before this one, without
// making them. Bands that start in the middle of the image thus join their neighbours with no
// visible or numerical difference.
void renderimage_class::seek_line(int line)
{
    delivered_ = line;
    current_line_ = nullptr;
    // Loader lines in the order they are read from first_loader_line_ on.
    const int valid = loader_step_ > 0 ? loader_lines_ - first_loader_line_ : first_loader_line_ + 1;
    if (direct_) {
        // A line beyond the last is placed on the last one, which is then read so that
        // current_line_ has something to repeat.
        next_loader_line_ = first_loader_line_ + loader_step_ * (line < valid ? line : valid - 1);
        // past the last line it is used again: read once more
        if (line >= valid && load_source_line() != 0)
            current_line_ = nullptr;
        return;
    }
    // The ring as the lines before would have left it: ring line k (slot k modulo the ring)
    // holds the loader's k - 2 fy th line read, the first for k up to 2 fy, the last one past
    // the end; the ring has been filled up to the line's source position plus the ring.
    int64_t b = (int64_t)std::trunc(source_position(line));
    if (b < 0)
        b = 0;
    const int64_t target = b + ring_lines_;
    for (int64_t k = target - ring_lines_; k < target; k++) {
        int64_t read = k - 2 * fy_;
        read = read < 0 ? 0 : read >= valid ? valid - 1 : read;
        next_loader_line_ = first_loader_line_ + loader_step_ * (int)read;
        ring_slot_ = (int)(k % ring_lines_);
        if (load_source_line() != 0) {
            current_line_ = nullptr;
            return;
        }
        store_ring_line();
    }
    loaded_ = (int)target;
    ring_slot_ = (int)(target % ring_lines_);
    // the next read, as the lines before would have moved it
    int64_t reads = 1 + (target - 1 - 2 * fy_ > 0 ? target - 1 - 2 * fy_ : 0);
    next_loader_line_ = first_loader_line_ + loader_step_ * (int)(reads < valid ? reads : valid);
}

// Repeats on the copy the calls that set up this object, in the order they depend on each other.
// It runs on several threads at once and therefore only reads this object.
int renderimage_class::set_up_maker(renderimage_class *maker) const
{
    // Set before open_image, which passes it to the loader; it also keeps the copy from starting
    // bands of its own.
    maker->band_maker_ = 1;
    maker->set_filename(path_);
    maker->set_input_profiles(input_rgb_, input_cmyk_);
    maker->set_output_profiles(output_rgb_, output_cmyk_);
    maker->set_output_mode(mode_, sixteen_, manage_);
    int r = maker->open_image();
    if (r == QF_OK && page_)
        r = maker->go_to_page(page_);
    if (r == QF_OK)
        r = maker->set_dest_size(size_w_, size_h_, size_rotation_);
    if (r == QF_OK)
        r = maker->set_dest_rect(rect_x_, rect_y_, rect_w_, rect_h_);
    // Bands from a copy with other dimensions would not fit this object's line size, so that
    // counts as a failure.
    if (r == QF_OK && (maker->line_length_ != line_length_ || maker->line_count_ != line_count_))
        r = QF_FAILED;
    return r;
}

namespace {

// The band makers' set-up on a pool's threads: each maker's result.
struct maker_setup {
    const renderimage_class *owner;
    renderimage_class *const *makers;
    // Each set-up writes only its own entry, so no lock is needed.
    int results[image_band_reader::most_makers];
};

} // namespace

void renderimage_class::set_up_one_maker(void *context, int maker)
{
    maker_setup &s = *static_cast<maker_setup *>(context);
    s.results[maker] = s.owner->set_up_maker(s.makers[maker]);
}

// Returns the first failure found. The makers stay in makers_ either way, and stop_bands deletes
// them.
int renderimage_class::set_up_makers(int makers) const
{
    // each opens the image and makes its colour transform: side by side, as they then run
    maker_setup s;
    s.owner = this;
    s.makers = makers_;
    fork_join_pool pool;
    pool.start(makers - 1);
    pool.run(makers, set_up_one_maker, &s);
    pool.finish();
    for (int i = 0; i < makers; i++)
        if (s.results[i] != QF_OK)
            return s.results[i];
    return QF_OK;
}

// Called for one band. Each maker has its own loader, ring and tables, so bands can be made side
// by side. The lines are copied because make_line reuses its output buffer.
int renderimage_class::make_band_lines(void *owner, int maker, int first, int count,
                                       unsigned char *lines)
{
    const renderimage_class *self = static_cast<const renderimage_class *>(owner);
    renderimage_class *m = self->makers_[maker];
    const int64_t bytes = self->output_line_bytes();
    m->seek_line(first);
    for (int i = 0; i < count; i++) {
        const unsigned char *l = m->make_line();
        if (!l)
            return QF_READ_FAILED;
        std::memcpy(lines + i * bytes, l, (size_t)bytes);
    }
    return QF_OK;
}

void renderimage_class::start_bands()
{
    // Set before anything can fail, so an unsuccessful start is not repeated for each line.
    bands_tried_ = 1;
    if (band_maker_)
        return;
    // Rounded up, so a last, partly filled band counts too. More makers than bands would have
    // nothing to do.
    const int band_count =
        (line_count_ + image_band_reader::band_lines - 1) / image_band_reader::band_lines;
    int makers = worker_thread_count();
    if (makers > image_band_reader::most_makers)
        makers = image_band_reader::most_makers;
    if (makers > band_count)
        makers = band_count;
    // the threads other documents of the page do not make lines with
    reserved_ = makers >= 2 ? reserve_band_threads(makers) : 0;
    // The reservation may grant fewer threads than asked for. With fewer than two the bands are
    // not worthwhile, and stop_bands gives back what was granted.
    makers = reserved_;
    if (makers < 2) {
        stop_bands();
        return;
    }
    int made = 1;
    for (int i = 0; i < makers; i++)
        made &= (makers_[i] = new (std::nothrow) renderimage_class()) != nullptr;
    if (!made || set_up_makers(makers) != QF_OK) {
        g_os->printlog("renderimage::get_scanline: no band threads, one thread makes the lines");
        stop_bands();
        return;
    }
    if (bands_.start(makers, output_line_bytes(), line_count_, make_band_lines, this) != QF_OK) {
        g_os->printlog("renderimage::get_scanline: no band threads, one thread makes the lines");
        stop_bands();
        return;
    }
    // The band reader may run with fewer makers than were reserved; the surplus goes back now, and
    // reserved_ keeps the number stop_bands has to release.
    release_band_threads(reserved_ - bands_.makers());
    reserved_ = bands_.makers();
}

// The threads must end before their makers are deleted. The makers' filter and loader times are
// added to this object's, and reserved_ is cleared so that a repeated call releases nothing twice.
void renderimage_class::stop_bands()
{
    bands_.stop();
    release_band_threads(reserved_);
    reserved_ = 0;
    for (renderimage_class *&m : makers_) {
        if (!m)
            continue;
        filter_watch_.add(m->filter_watch_);
        loader_watch_.add(m->loader_watch_);
        delete m;
        m = nullptr;
    }
}

// Returns null when no rectangle is set up or a read fails. Copy or use the line before the next
// call, which may overwrite it. The rectangle's end is no limit: lines after it are still made,
// repeating the last source line where needed.
unsigned char *renderimage_class::get_scanline()
{
    if (!ring_ || !loader_)
        return nullptr;
    if (!bands_tried_)
        start_bands();
    if (bands_.makers()) {
        if (delivered_ < line_count_) {
            total_watch_.start();
            // Lines are asked for in order; delivered_ moves on only after one has arrived.
            const unsigned char *l = bands_.line(delivered_);
            total_watch_.stop();
            if (!l)
                return nullptr;
            delivered_++;
            return const_cast<unsigned char *>(l);
        }
        // lines past the rectangle's: made here, from where the bands ended
        stop_bands();
        // While the bands ran, this object's own ring was not filled, so it has to be placed
        // before make_line can go on.
        seek_line(delivered_);
    }
    return make_line();
}

// Makes the next line on the calling thread, for this object or for a band maker. A failed read
// leaves delivered_ unchanged and returns null.
unsigned char *renderimage_class::make_line()
{
    total_watch_.start();
    if (direct_) {
        // the loader's next line, linearised and converted as the filter would give it
        if (load_source_line() != 0) {
            total_watch_.stop();
            return nullptr;
        }
        filter_watch_.start();
        const uint16_t *lin = lin_table_;
        convert_output(current_line_, [lin](uint16_t v) { return lin[v]; });
        filter_watch_.stop();
        delivered_++;
        total_watch_.stop();
        return output_;
    }
    if (fill_ring() != 0) {
        total_watch_.stop();
        return nullptr;
    }
    filter_watch_.start();
    // The vertical pass comes first, as its result is the input of the horizontal one.
    filter_vertical();
    filter_horizontal();
    convert_output(horizontal_, [](uint16_t v) { return v; });
    filter_watch_.stop();
    delivered_++;
    total_watch_.stop();
    return output_;
}

int renderimage_class::close()
{
    // Stopping the bands first also collects the makers' times, which the figures printed below
    // include.
    stop_bands();
    if (loader_) {
        loader_->close();
        delete loader_;
        loader_ = nullptr;
    }
    free_buffers();
    g_os->printlog_nolf("Timing for image rotation=%d name=", rotation_);
    g_os->printlog_text(path_);
    total_watch_.print("renderimage total");
    filter_watch_.print("interpolation");
    loader_watch_.print("tiffloader");
    return 0;
}

int renderimage_class::get_profile_info(const char *path, char *buf, int size, int *kind,
                                        const char *copy_path)
{
    // A loader of its own, so the opened image and its position are not disturbed. The file is the
    // path given here, not the one from set_filename.
    tiffloader_class loader;
    loader.set_input_profiles(input_rgb_, input_cmyk_);
    return loader.get_profile_info(path, buf, size, kind, copy_path);
}
