// render_class: the document's way in (a render object for PDF files and raster images, a
// Ghostscript child otherwise), page and line moves, the conversions of lines between render
// formats, and the copy of a line into a page line.
#include "job/render_class.h"
#include "support/result_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "job/page_fit.h"
#include "job/render_formats.h"
#include "job/renderimage_class.h"
#include "job/renderpdf_class.h"
#include "support/support.h"

// Delivers the pages of one document line by line, taking them from a render object that lives in
// this process or from the output of a Ghostscript child. open_doc makes that choice from the path
// and the options, and afterwards a non-null renderobject_ selects the branch in the page and line
// methods. A page move fills page_header_, without which no line is handed out, and restarts
// line_count_, from which the position on the page is told. Lines pass through get_scanline, which
// converts them in place or in the shared conversion_ buffer, so a caller must use a line before
// asking for the next one. The order is set_filename and options, open_doc, page moves with their
// lines, then close.
render_class::render_class()
    : gs_running_(0), gs_words_used_(0), gs_argc_(0), gs_buffer_(nullptr), gs_pos_(0),
      gs_left_(0), gs_end_(0), gs_timed_out_(0), gs_deadline_ms_(0), current_page_(-1), next_page_(-1), line_count_(0),
      page_header_(nullptr), renderobject_(nullptr), conversion_(nullptr), conversion_size_(0),
      failure_(0)
{
    path_[0] = 0;
    gs_errors_[0] = 0;
    gs_first_error_[0] = 0;
    gs_argv_[0] = nullptr;
    std::memset(&own_header_, 0, sizeof own_header_);
    g_os->get_ghostscript_name(gs_name_);
}

render_class::~render_class()
{
    if (conversion_)
        g_support->memfree(conversion_);
    if (gs_buffer_)
        g_support->memfree(gs_buffer_);
    if (gs_running_)
        close_gs_process();
}

// A null path is stored as an empty one, which open_doc then fails to open like a missing file.
void render_class::set_filename(const char *path)
{
    support::safe_strncpy(path_, path ? path : "", sizeof path_);
}

// Picture formats no reader of the job path takes, by their first bytes: Ghostscript would
// read them as PostScript and print their bytes as its error text.
struct unsupported_format {
    const char *name;
    const char *magic;
    // Must not exceed the 8 bytes that sniff_document reads: an entry with a longer signature
    // could never match.
    size_t length;
};
static const unsupported_format unsupported_formats[] = {
    {"JPEG", "\xFF\xD8\xFF", 3},
    {"PNG", "\x89PNG\r\n\x1A\n", 8},
};

// The kinds of documents found out from their first bytes; *unsupported names a picture
// format that the job path does not print.
static int sniff_document(const char *path, const char **unsupported)
{
    *unsupported = nullptr;
    unsigned char head[8];
    // The "e" in the mode closes the file on exec, so that a child process started meanwhile does
    // not inherit the descriptor.
    FILE *f = std::fopen(path, "rbe");
    if (!f)
        return render_doc_unknown;
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // Runs before the length test below, because a signature may be shorter than 5 bytes: a file
    // of just the three JPEG bytes is still named as JPEG.
    for (const unsupported_format &u : unsupported_formats)
        if (n >= u.length && std::memcmp(head, u.magic, u.length) == 0)
            *unsupported = u.name;
    if (n < 5)
        return render_doc_unknown;
    if (std::memcmp(head, "%PDF-", 5) == 0)
        return render_doc_pdf;
    // The two TIFF byte orders, little-endian and big-endian. All four bytes count, including the
    // zero, hence memcmp and not a string comparison.
    if (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0)
        return render_doc_image;
    return render_doc_unknown;
}

// Settles the kind of document first, then either creates and configures a render object or starts
// Ghostscript. A document_type already set by the caller is taken as it is, without looking into
// the file.
int render_class::open_doc(pixmap_read_callback callback, void *user)
{
    current_page_ = next_page_ = -1;
    failure_ = 0;
    // Standard input is not looked into: bytes read here would be gone from the pipe before
    // Ghostscript could read them.
    if (options.document_type == render_doc_unknown && std::strcmp(path_, "-_") != 0) {
        const char *unsupported = nullptr;
        int kind = sniff_document(path_, &unsupported);
        if (unsupported) {
            char line[96];
            std::snprintf(line, sizeof line, "render_class: the job is a %s image: unsupported format",
                          unsupported);
            g_os->printerror_text(line);
            return QF_FAILED;
        }
        // The PDF library draws 8-bit samples: a page of 16-bit samples has its PDF drawn by
        // Ghostscript, as PostScript is, so that deep images and shadings keep their levels.
        const bool deep = options.output_format == RENDER_FORMAT_GREY16 ||
                          options.output_format == RENDER_FORMAT_RGB16 ||
                          options.output_format == RENDER_FORMAT_CMYK16;
        // An unknown kind skips the block below, so use_renderobject and source_format stay as the
        // caller set them.
        if (kind == render_doc_pdf && deep)
            kind = render_doc_unknown;
        if (kind != render_doc_unknown) {
            // PDF files and TIFF images go to their render objects, whatever was asked.
            options.use_renderobject = 1;
            // This changes the caller's options for good. A later open_doc on the same renderer
            // finds a known type and no longer looks at the file's first bytes.
            options.document_type = kind;
            // Render objects deliver pixels as pad, R, G, B; get_scanline tests for source format
            // 3 before it reorders them for output format 7.
            options.source_format = 3;
            // A callback has no use with a render object, and the branch below refuses one, so it
            // is dropped here where the renderer itself made the choice.
            callback = nullptr;
            user = nullptr;
        }
    }
    if (options.use_renderobject) {
        if (callback || user)
            return QF_FAILED;
        // A document that cannot be read fails here, as for Ghostscript, not at its first page.
        FILE *f = std::fopen(path_, "rbe");
        if (!f)
            return QF_NOT_OPENED;
        std::fclose(f);
        if (options.document_type == render_doc_pdf)
            renderobject_ = new (std::nothrow) renderpdf_class();
        else
            renderobject_ = new (std::nothrow) renderimage_class();
        if (!renderobject_)
            return QF_NO_MEMORY;
        // The object is only configured here. Its open_image waits for the first page move, in
        // open_pixmap_image, so errors inside the document show up there and not in open_doc.
        renderobject_->set_filename(path_);
        renderobject_->set_input_profiles(options.rgb_input_profile, options.cmyk_input_profile);
        renderobject_->set_output_profiles(options.rgb_output_profile, options.cmyk_output_profile);
        return 0;
    }
    // Opened once just to see that it can be read: a missing file then gives QF_NOT_OPENED at
    // once, not a Ghostscript exit code after a start.
    if (std::strcmp(path_, "-_") != 0) {
        FILE *f = std::fopen(path_, "rbe");
        if (!f)
            return QF_NOT_OPENED;
        std::fclose(f);
    }
    return start_gs_process();
}

// Output mode and 16-bit flag of the render object for each output format.
struct output_format_row {
    int mode, sixteen_bit, bits, bytes_per_pixel_x8, cmyk;
};
// Indexed by output format. The bits are those of a whole pixel with its pad sample: 16-bit RGB
// takes four samples of 16 bits, 64 in all. Format 7 is drawn as 8-bit RGB and gets its byte order
// in get_scanline.
static const output_format_row output_formats[9] = {
    {renderobject_class::mode_bw, 0, 1, 1, 0},   {renderobject_class::mode_grey, 0, 8, 8, 0},
    {renderobject_class::mode_grey, 1, 16, 16, 0}, {renderobject_class::mode_rgb, 0, 32, 32, 0},
    {renderobject_class::mode_rgb, 1, 64, 64, 0}, {renderobject_class::mode_cmyk, 0, 32, 32, 1},
    {renderobject_class::mode_cmyk, 1, 64, 64, 1}, {renderobject_class::mode_rgb, 0, 32, 32, 0},
    {renderobject_class::mode_rgb, 0, 32, 32, 0},
};

// a x b / c rounded by adding half the divisor first, in 64 bits.
static int64_t scaled(int64_t a, int64_t b, int64_t c)
{
    // For example 10 x 3 / 4 is (30 + 2) / 4 = 8, so 7.5 goes up. The divisor must not be 0, which
    // open_pixmap_image checks before it calls.
    return (a * b + c / 2) / c;
}

// Prepares the render object for page p: output mode, opening of the document at the first page,
// the header of the delivered raster, then the geometry and the page itself. The caller updates
// current_page_ after success.
int render_class::open_pixmap_image(int p)
{
    page_header_ = nullptr;
    int f = options.output_format;
    if (f < 0 || f > 8)
        f = 3;
    const output_format_row &row = output_formats[f];
    const char *failed = nullptr;
    int r = renderobject_->set_output_mode(row.mode, row.sixteen_bit, options.color_management);
    if (r != 0)
        failed = "render_class::open_pixmap_image: renderobject->set_output_mode failed";
    // Both page numbers are negative only before the first page since open_doc, so an opened
    // document is not opened again.
    if (!failed && current_page_ < 0 && next_page_ < 0 &&
        (r = renderobject_->open_image()) != 0)
        failed = "render_class::open_pixmap_image: renderobject->open_image failed";
    if (failed) {
        // A document that cannot be opened is the job's failure, never the end of its pages.
        g_os->printerror(failed);
        // failure_ has to be a negative code for get_failure, so a positive result is stored as
        // QF_FAILED while the caller still gets r itself.
        failure_ = r < 0 ? r : QF_FAILED;
        return r;
    }
    std::memset(&own_header_, 0, sizeof own_header_);
    own_header_.valid = 1;
    own_header_.width = options.raster_width;
    own_header_.height = options.raster_height;
    own_header_.x_resolution = own_header_.y_resolution = 100;
    own_header_.color = 1;
    own_header_.copies = 1;
    own_header_.bits_per_pixel = row.bits;
    // Rounded up to whole bytes: 2481 pixels of 1 bit give (2481 + 7) / 8 = 311 bytes. The product
    // is taken in 64 bits so that a wide raster of deep pixels does not overflow.
    own_header_.bytes_per_line = (int)(((int64_t)options.raster_width * row.bits + 7) / 8);
    // The header's flag stays 0 for 16-bit grey (format 2), although the render object was
    // switched to 16 bits above. Readers of the header must go by bits_per_pixel there.
    own_header_.sixteen_bit = row.sixteen_bit && f != 2 ? 1 : 0;
    own_header_.cmyk = row.cmyk;
    if (options.document_type == render_doc_pdf) {
        pixmap_header *h = renderobject_->get_info();
        if (h) {
            own_header_.grey_count = h->grey_count;
            own_header_.rgb_count = h->rgb_count;
            own_header_.cmyk_count = h->cmyk_count;
        }
    }
    // raster_width and raster_height describe the delivered lines, already turned. W and H are the
    // same area on the unturned page, which is how source size and crops are given.
    bool turned = options.rotation == 90 || options.rotation == 270;
    int64_t W = turned ? options.raster_height : options.raster_width;
    int64_t H = turned ? options.raster_width : options.raster_height;
    int64_t sw = options.source_width, sh = options.source_height;
    if (sw <= 0 || sh <= 0) {
        g_os->printerror("render_class::open_pixmap_image: renderobject->set_dest_size failed");
        return QF_FAILED;
    }
    int64_t full_w = options.crop_left + sw + options.crop_right;
    int64_t full_h = options.crop_top + sh + options.crop_bottom;
    page_header_ = &own_header_;
    // The whole sheet is scaled so that the source area fills the raster. With a source width of
    // 500, crops of 50 on both sides and W of 1000, the sheet becomes 600 x 1000 / 500 = 1200
    // pixels wide, and the visible part starts at pixel 100.
    const int64_t dest_w = scaled(full_w, W, sw), dest_h = scaled(full_h, H, sh);
    const int64_t vis_x = scaled(options.crop_left, W, sw), vis_y = scaled(options.crop_top, H, sh);
    boxed_ = false;
    // The steps run until one fails. For an image, result 1 of fit_image means that it gets no box
    // of its own and falls through to the whole-sheet calls; result 0 means that fit_image has
    // already set size and rectangle, so those calls are passed over.
    if ((r = renderobject_->set_original_size(full_w, full_h)) != 0) {
        failed = "render_class::open_pixmap_image: renderobject->set_original_size failed";
    } else if (options.document_type == render_doc_image &&
               (r = fit_image(full_w, full_h, dest_w, dest_h, vis_x, vis_y, W, H)) != 1) {
        // The image has its own box in the visible part (or setting it failed).
        if (r != 0)
            failed = "render_class::open_pixmap_image: renderobject->set_dest_rect failed";
    } else if ((r = renderobject_->set_dest_size((int)dest_w, (int)dest_h, options.rotation)) != 0) {
        failed = "render_class::open_pixmap_image: renderobject->set_dest_size failed";
    } else if ((r = renderobject_->set_dest_rect((int)vis_x, (int)vis_y, (int)W, (int)H)) != 0) {
        failed = "render_class::open_pixmap_image: renderobject->set_dest_rect failed";
    }
    if (!failed && (r = renderobject_->go_to_page(p)) != 0)
        failed = "render_class::open_pixmap_image: renderobject->go_to_page failed";
    if (failed) {
        g_os->printerror(failed);
        return r;
    }
    return 0;
}

// Works in unturned page pixels until the box is known, then stores the box as the turned lines
// will show it. Result 1 leaves the box fields and the render object's sizes as they were when the
// image needs no box.
int render_class::fit_image(int64_t full_w, int64_t full_h, int64_t dest_w, int64_t dest_h,
                            int64_t vis_x, int64_t vis_y, int64_t vis_w, int64_t vis_h)
{
    double nw = 0, nh = 0;
    page_fit fit;
    // 0 gives a real size, 2 only proportions; with other results the image is not fitted.
    const int known = renderobject_->get_natural_size(&nw, &nh);
    if (known == 2 && nw > 0 && nh > 0) {
        // Only the proportions: the image as large as the sheet takes it, so that an image of
        // the sheet's proportions is the sheet.
        const double k = std::min((double)full_w / nw, (double)full_h / nh);
        // An image of 300 x 200 on a sheet of 600 x 600 gets the smaller factor of 2 and 3, so it
        // becomes 600 x 400 and touches the sheet's left and right edges.
        nw *= k;
        nh *= k;
    }
    // An image of a known resolution at a percentage of its own size when the job asks so.
    const double factor = known == 0 && options.natural_scaling > 0
                              ? options.natural_scaling / 100.0
                              : 0;
    if ((known != 0 && known != 2) ||
        !fit.place(nw, nh, (double)full_w, (double)full_h, (double)dest_w, (double)dest_h,
                   (double)vis_x, (double)vis_y, (double)vis_w, (double)vis_h, factor) ||
        !fit.fitted)
        return 1;
    const int64_t bx = std::llround(fit.offset_x), by = std::llround(fit.offset_y);
    // At least one pixel, so that a very small image does not round to an empty box.
    const int64_t bw = std::max<int64_t>(1, std::llround(fit.scale_x * nw));
    const int64_t bh = std::max<int64_t>(1, std::llround(fit.scale_y * nh));
    // The part of the box that shows, and where it lies in the delivered (turned) lines.
    const int64_t x0 = std::max(bx, vis_x), y0 = std::max(by, vis_y);
    const int64_t x1 = std::min(bx + bw, vis_x + vis_w), y1 = std::min(by + bh, vis_y + vis_h);
    if (x1 <= x0 || y1 <= y0)
        return 1;
    const int64_t right = vis_x + vis_w - x1, below = vis_y + vis_h - y1;
    const int64_t w = x1 - x0, h = y1 - y0;
    switch (options.rotation) {
    case 90: box_x_ = (int)(y0 - vis_y), box_y_ = (int)right, box_w_ = (int)h, box_h_ = (int)w; break;
    case 180: box_x_ = (int)right, box_y_ = (int)below, box_w_ = (int)w, box_h_ = (int)h; break;
    case 270: box_x_ = (int)below, box_y_ = (int)(x0 - vis_x), box_w_ = (int)h, box_h_ = (int)w; break;
    default: box_x_ = (int)(x0 - vis_x), box_y_ = (int)(y0 - vis_y), box_w_ = (int)w, box_h_ = (int)h; break;
    }
    // boxed_line builds a whole delivered line in conversion_ without checking its size, so the
    // room must be there before boxed_ is set.
    int r = ensure_conversion(own_header_.bytes_per_line + 8);
    if (r == 0)
        r = renderobject_->set_dest_size((int)bw, (int)bh, options.rotation);
    // The rectangle counts from the box's own corner: a box that begins 20 pixels left of the
    // visible part is drawn from its column 20. Width and height are the unturned ones, since the
    // rotation is passed with the size.
    if (r == 0)
        r = renderobject_->set_dest_rect((int)(x0 - bx), (int)(y0 - by), (int)w, (int)h);
    boxed_ = r == 0;
    return r;
}

// The delivered line of a fitted image: white, and the image's line inside its box.
unsigned char *render_class::boxed_line()
{
    const render_format_row &f = render_format_info(options.output_format);
    // get_scanline has already counted this line, so the line being delivered is one less than the
    // count.
    const int bits = own_header_.bits_per_pixel, row = line_count_ - 1;
    const int64_t bytes = own_header_.bytes_per_line;
    const bool in_box = row >= box_y_ && row < box_y_ + box_h_;
    // whole-byte pixels: only the parts beside the box are cleared, the box is copied over
    const int64_t left = (int64_t)box_x_ * (bits / 8), right = left + (int64_t)box_w_ * (bits / 8);
    // With 32-bit pixels, box_x_ 10 and box_w_ 100, the box covers bytes 40 to 439, and just the
    // bytes before and after are cleared. A 1-bit line, or a box that does not lie wholly in the
    // line, is cleared in full.
    const bool beside_only = in_box && bits >= 8 && left >= 0 && right <= bytes;
    if (beside_only) {
        clear_render_pixels(conversion_, left, f);
        clear_render_pixels(conversion_ + right, bytes - right, f);
    } else {
        clear_render_pixels(conversion_, bytes, f);
    }
    // Lines above and below the box take nothing from the render object, so its own line count
    // stays in step with the box.
    if (!in_box)
        return conversion_;
    unsigned char *line = renderobject_->get_scanline();
    if (!line)
        return nullptr;
    // A 1-bit box may begin inside a byte, so it is placed bit by bit; left and right are both 0
    // at this depth and cannot be used.
    if (bits == 1)
        support::copy_bits(line, 0, conversion_, box_x_, box_w_);
    else
        std::memcpy(conversion_ + left, line, (size_t)(right - left));
    return conversion_;
}

// The first call goes to options.first_page and later calls go one page on. A render object is
// moved by number, while Ghostscript's pages are taken from its stream in the order they come.
int render_class::open_page()
{
    if (renderobject_) {
        line_count_ = 0;
        if (current_page_ < 0) {
            // When this fails, current_page_ stays -1, and the next call sets up the first page
            // again.
            int r = open_pixmap_image(options.first_page);
            if (r != 0)
                return r;
            current_page_ = options.first_page;
            next_page_ = current_page_ + 1;
            return 0;
        }
        int p = next_page_;
        // Past the document's last page its pages have all been read: the end, no failure.
        const int count = renderobject_->get_page_count();
        // Pages count from 0, so with a count of 3 page 3 is already past the end. A negative
        // count means that the number is unknown, and the move itself has to find the end.
        if (count >= 0 && p >= count)
            return QF_READ_FAILED;
        // Advanced before the move, so that a page that fails is not tried again by the next
        // open_page.
        next_page_++;
        return go_to_page(p);
    }
    // Page numbers are counted here, not read from the stream: the first raster counts as
    // first_page, which is where the -sZRange argument makes Ghostscript begin.
    current_page_ = current_page_ < 0 ? options.first_page : current_page_ + 1;
    line_count_ = 0;
    int r = pixmap_.open();
    if (r != 0) {
        page_header_ = nullptr;
        // The end of the stream alone does not tell a finished document from a broken run.
        // gs_end_result looks at the exit code and keeps QF_READ_FAILED for a clean end, which is
        // the one result not logged below.
        if (r == QF_READ_FAILED)
            r = gs_end_result();
        if (r != QF_READ_FAILED)
            g_os->printerror("render_class::open_page: pixmap.open failed");
        return r;
    }
    page_header_ = pixmap_.get_info();
    return 0;
}

// A render object can move to a page in either direction. Ghostscript's output is a pipe, so there
// the method can only go forward, reading and dropping what lies between.
int render_class::go_to_page(int p)
{
    // a move draw_ahead tried is not tried again (nor its failure told twice)
    if (ahead_page_ >= 0) {
        const int tried = ahead_page_;
        // The remembered failure serves one call: a move to another page forgets it, and a second
        // move to the same page really tries again.
        ahead_page_ = -1;
        if (tried == p)
            return ahead_result_;
    }
    // Staying on the page does not rewind it; line_count_ keeps its place.
    if (p == current_page_)
        return 0;
    if (renderobject_) {
        if (current_page_ < 0) {
            int r = open_pixmap_image(p);
            if (r != 0)
                return r;
        } else {
            int r = renderobject_->go_to_page(p);
            if (r != 0) {
                // QF_NOT_FOUND: the document has no such page, the end of a cycle over pages.
                if (r != QF_NOT_FOUND)
                    g_os->printerror("render_class::go_to_page(%d): renderobject->go_to_page failed", p);
                return r;
            }
        }
        // The page's raster is the document's own (close_pixmap let go of it).
        page_header_ = &own_header_;
        line_count_ = 0;
        current_page_ = p;
        next_page_ = p + 1;
        return 0;
    }
    if (current_page_ < 0) {
        int r = open_page();
        if (r != 0)
            return r;
    }
    if (p == current_page_)
        return 0;
    if (p < current_page_)
        return 1;
    // From page 0 to page 2 this reads the rest of page 0, opens page 1, reads all of it and opens
    // page 2.
    while (current_page_ < p) {
        // The next page's data follows directly in the same pipe, so the remaining lines must be
        // taken first. After close_pixmap there is no header and this step is left out.
        if (page_header_) {
            int r = go_to_scanline(page_header_->height);
            if (r != 0)
                return r;
        }
        close_pixmap();
        int r = open_page();
        if (r != 0)
            return r;
        if (p < current_page_) {
            g_os->printerror("render_class::go_to_page: negative page offset (%d)", p - current_page_);
            return QF_FAILED;
        }
    }
    return 0;
}

// Without a render object not even the move is made, so callers still have to call go_to_page
// themselves.
int render_class::draw_ahead(int p)
{
    if (!renderobject_)
        return QF_OK;
    int r = go_to_page(p);
    if (r != 0) {
        // Stored after the move, because go_to_page clears any earlier remembered failure when it
        // starts.
        ahead_page_ = p;
        ahead_result_ = r;
        return r;
    }
    return renderobject_->draw_ahead();
}

int render_class::go_to_scanline(int y)
{
    if (y < line_count_)
        return 1;
    while (line_count_ < y) {
        if (!get_scanline()) {
            g_os->printerror("render_class::go_to_scanline: get_scanline failed");
            return 1;
        }
    }
    return 0;
}

// The buffer only grows, and its contents are not carried over, so line pointers into it are
// invalid after a call that enlarges it. After a failed allocation the size is 0, and the next
// call tries again.
int render_class::ensure_conversion(int bytes)
{
    if (bytes <= conversion_size_)
        return 0;
    if (conversion_)
        g_support->memfree(conversion_);
    conversion_ = (unsigned char *)g_support->memalloc((uint32_t)bytes, "render_class: conversion buffer");
    conversion_size_ = conversion_ ? bytes : 0;
    return conversion_ ? QF_OK : QF_NO_MEMORY;
}

// Needs an open page, since the width comes from page_header_. Lines are changed in place, except
// that 1-bit lines are widened into conversion_. Pairs of formats not named here pass unchanged.
unsigned char *render_class::convert_gs_line(unsigned char *line)
{
    int w = page_header_->width;
    int src = options.source_format, out = options.output_format;
    if (src == 0 && (out == 1 || out == 2)) {
        // Output formats 1 and 2 happen to need 1 and 2 bytes a pixel, so the format number serves
        // as the pixel size.
        if (ensure_conversion(w * out) != 0)
            return nullptr;
        for (int i = 0; i < w; i++) {
            // The leftmost pixel is the highest bit: pixel 10 is in byte 1 under the mask 0x80 >>
            // 2 = 0x20. A set bit is black, while in grey 0 is black, so the sense is turned
            // round.
            bool black = line[i >> 3] & (0x80 >> (i & 7));
            if (out == 1)
                conversion_[i] = black ? 0 : 255;
            else
                ((uint16_t *)conversion_)[i] = black ? 0 : 65535;
        }
        return conversion_;
    }
    if (src == 3 && out == 7) {
        for (int i = 0; i < w; i++) {
            unsigned char *p = line + 4 * i;
            // Moving the samples down in this order reads each byte before it is overwritten,
            // which is what allows the change in place.
            p[0] = p[1];
            p[1] = p[2];
            p[2] = p[3];
            p[3] = 0;
        }
    } else if (src == 3) {
        for (int i = 0; i < w; i++)
            line[4 * i] = 255;
    } else if (src == 4) {
        for (int i = 0; i < w; i++)
            ((uint16_t *)line)[4 * i] = 65535;
    } else if (src == 7 && out == 3) {
        // Needs the tables that start_gs_process has softproof_ set up for source formats 7 and 8.
        softproof_.softproof_rgb_line(line, line, w);
    } else if (src == 7 && out == 5) {
        softproof_.softproof_cmyk_line(line, line, w);
    }
    return line;
}

unsigned char *render_class::get_scanline()
{
    // Counted before anything can fail: boxed_line and the message below both rely on line_count_
    // - 1, and a line that failed counts as taken.
    line_count_++;
    if (!page_header_)
        return nullptr;
    if (renderobject_) {
        unsigned char *line = boxed_ ? boxed_line() : renderobject_->get_scanline();
        if (line && options.source_format == 3 && options.output_format == 7) {
            // (pad, R, G, B) becomes (B, G, R, 0).
            for (int i = 0; i < page_header_->width; i++) {
                unsigned char *p = line + 4 * i;
                // Red and blue are saved first because the writes below overwrite their places.
                unsigned char r = p[1], b = p[3];
                p[0] = b;
                p[1] = p[2];
                p[2] = r;
                p[3] = 0;
            }
        }
        return line;
    }
    unsigned char *line = pixmap_.get_scanline(0);
    if (!line) {
        // The first failure is kept and told once; later calls just return null.
        if (!failure_) {
            int end = gs_end_result();
            // A clean exit in the middle of a page is still a failure, as lines are missing, so it
            // is stored as QF_READ_FAILED. A failed or cancelled run keeps its own code.
            failure_ = end == QF_FAILED || end == QF_ABORTED ? end : QF_READ_FAILED;
            g_os->printerror("render_class::get_scanline: page %d ended after %d lines",
                             current_page_, line_count_ - 1);
        }
        return nullptr;
    }
    return convert_gs_line(line);
}

// Cuts the span to what both lines hold before it takes the next line, then copies it as bits or
// as whole pixels.
int render_class::copy_scanline(unsigned char *dst, int x, int count, int64_t dst_bytes)
{
    if (!page_header_ || dst_bytes <= 0)
        return 1;
    int bits = page_header_->bits_per_pixel;
    int pixel = (bits + 7) / 8;
    // convert_gs_line widens these 1-bit lines to 1 or 2 bytes a pixel, while the header still
    // tells the depth of Ghostscript's stream.
    if (options.source_format == 0 && !renderobject_ &&
        (options.output_format == 1 || options.output_format == 2))
        pixel = options.output_format;
    int skip = 0;
    // With x = -5 and count = 100, the first 5 source pixels are skipped and 95 are written from
    // pixel 0.
    if (x < 0) {
        skip = -x;
        count += x;
        x = 0;
    }
    if (count > page_header_->width - skip)
        count = page_header_->width - skip;
    // Never past the destination line, whatever depth the source delivers.
    int64_t room = options.output_format == 0 ? dst_bytes * 8 - x : dst_bytes / pixel - x;
    // A destination of 100 bytes with 4-byte pixels and x = 20 has room for 25 - 20 = 5 pixels.
    // With no room left the count becomes 0.
    if (count > room)
        count = (int)(room > 0 ? room : 0);
    // A negative count returns before the line is taken, so the page position stays. With a count
    // of 0 the line is still taken and the result is 0, which keeps a caller's lines in step.
    if (count < 0)
        return 1;
    unsigned char *line = get_scanline();
    if (!line)
        return 1;
    if (options.output_format == 0)
        support::copy_bits(line, skip, dst, x, count);
    else
        std::memcpy(dst + (int64_t)x * pixel, line + (int64_t)skip * pixel, (size_t)count * pixel);
    return 0;
}

// A palette comes from the Ghostscript stream, so there is none with a render object or without a
// running child.
int render_class::get_palette(unsigned char **palette)
{
    if (renderobject_ || !gs_running_)
        return QF_FAILED;
    return pixmap_.get_palette(palette);
}

// current_page_ is kept, so the next move knows where the document stands; until that move
// get_scanline returns null. A render object itself is left untouched here.
int render_class::close_pixmap()
{
    if (!renderobject_)
        pixmap_.close();
    page_header_ = nullptr;
    return 0;
}

// The render object is deleted even when its own close fails, and that result is passed on.
// conversion_ and gs_buffer_ are kept for another open_doc, and failure_ is not cleared here but
// by the next open_doc.
int render_class::close()
{
    page_header_ = nullptr;
    if (renderobject_) {
        int r = renderobject_->close();
        delete renderobject_;
        renderobject_ = nullptr;
        return r;
    }
    if (gs_running_)
        close_gs_process();
    return 0;
}
