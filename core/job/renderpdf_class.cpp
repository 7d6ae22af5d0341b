// renderpdf_class: document and page import with the turn of pages placed against their
// orientation, the band matrix per rotation, band rendering as lines are taken, the pixel
// conversions of the output modes, and the profile query of a document.
#include "job/renderpdf_class.h"
#include "support/result_codes.h"
#include "system/worker_threads.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <lcms2.h>

#include "support/support.h"
#include "job/page_fit.h"
#include "job/profile_copy.h"

namespace {

// The band size of objects made from now on; 0 for renderpdf_class::band_bytes.
int chosen_band_bytes = 0;

// Band threads a document's pool has whatever other documents hold.
const int least_band_threads = 2;

} // namespace

void renderpdf_class::set_band_bytes(int bytes)
{
    chosen_band_bytes = bytes > 0 ? bytes : 0;
}

renderpdf_class::renderpdf_class()
    : original_w_(0), original_h_(0), dest_w_(0), dest_h_(0), oriented_w_(0), oriented_h_(0),
      x0_(0), y0_(0), line_length_(0), line_count_(0), rotation_(0), sixteen_(0), mode_(mode_rgb),
      manage_(1), pixel_format_(pdf_pixels_argb), pixel_bytes_(4), page_count_(0), band_width_(0),
      band_height_(0), band_line_(0), band_first_(-1), band_(nullptr), own_band_(nullptr),
      threads_(1), bands_(0), pool_page_(0), output_(nullptr), delivered_(0), band_row_(0),
      premultiplied_(0), pdf_(nullptr), page_(nullptr), rasterizer_(nullptr),
      band_size_(chosen_band_bytes > 0 ? chosen_band_bytes : band_bytes)
{
    std::memset(&header_, 0, sizeof header_);
    std::memset(&image_, 0, sizeof image_);
}

renderpdf_class::~renderpdf_class()
{
    // the pool's contexts are clones of the instance's: they go first
    pool_.stop();
    release_band_threads(reserved_);
    reserved_ = 0;
    free_band();
    if (rasterizer_)
        rasDeleteRasterizer(rasterizer_);
    if (pdf_)
        pdfDeletePDF(pdf_);
}

int renderpdf_class::set_output_mode(int mode, int sixteen_bit, int manage)
{
    if (mode == mode_rgb || mode == mode_cmyk) {
        pixel_format_ = mode == mode_rgb ? pdf_pixels_argb : pdf_pixels_cmyk;
        pixel_bytes_ = 4;
    } else if (mode == mode_bw || mode == mode_grey) {
        pixel_format_ = pdf_pixels_grey;
        pixel_bytes_ = 1;
    } else {
        g_os->printerror("renderpdf::set_output_mode: color_mode %d unknown", mode);
        return QF_FAILED;
    }
    mode_ = mode;
    sixteen_ = sixteen_bit;
    manage_ = manage;
    return 0;
}

int renderpdf_class::open_image()
{
    watch_.start();
    int r = open_document();
    watch_.stop();
    return r;
}

int renderpdf_class::open_document()
{
    char text[QF_PATH_MAX];
    int kind = 0;
    get_profile_info(path_, text, sizeof text, &kind, nullptr);
    pdf_ = pdfNewPDF();
    if (!pdf_) {
        g_os->printerror("renderpdf::open_document: pdfNewPDF failed");
        return QF_NO_MEMORY;
    }
    setup_color_profiles();
    pdfCreateNewPDFA(pdf_, nullptr);
    if (pdfOpenImportFileA(pdf_, path_, 0, nullptr) < 0) {
        g_os->printerror("renderpdf::open_document: could not open file ");
        g_os->printlog_text(path_);
        return QF_NOT_OPENED;
    }
    pdfSetImportFlags(pdf_, 0);
    pdfImportCatalogObjects(pdf_);
    pdfSetImportFlags(pdf_, 0x8FFFFFFE);
    pdfSetImportFlags2(pdf_, 36);
    page_count_ = pdfGetInPageCount(pdf_);
    if (page_count_ < 1) {
        g_os->printerror("renderpdf::open_document: the document has no page (damaged or cut short)");
        return QF_READ_FAILED;
    }
    return 0;
}

int renderpdf_class::setup_color_profiles()
{
    char cmyk_in[QF_PATH_MAX] = "", out[QF_PATH_MAX] = "";
    if (input_cmyk_[0])
        g_os->get_profile_path(cmyk_in, input_cmyk_);
    const char *out_name = mode_ == mode_cmyk ? output_cmyk_ : output_rgb_;
    if (out_name[0])
        g_os->get_profile_path(out, out_name);
    pdf_color_profiles profiles = {nullptr, nullptr};
    if (manage_) {
        profiles.cmyk_input = cmyk_in[0] ? cmyk_in : nullptr;
        profiles.output = out[0] ? out : nullptr;
    }
    int r = pdfInitColorManagement(pdf_, &profiles, mode_ == mode_cmyk, 3);
    char line[3 * QF_PATH_MAX];
    std::snprintf(line, sizeof line, "renderpdf::setup_color_profiles: pdfInitColorManagement(%s,%s) returned %d",
                  profiles.cmyk_input ? profiles.cmyk_input : "", profiles.output ? profiles.output : "", r);
    g_os->printlog_text(line);
    return 0;
}

int renderpdf_class::set_original_size(int64_t width, int64_t height)
{
    original_w_ = width;
    original_h_ = height;
    return 0;
}

int renderpdf_class::set_dest_size(int width, int height, int rotation)
{
    dest_w_ = width;
    dest_h_ = height;
    rotation_ = rotation;
    bool turned = rotation == 90 || rotation == 270;
    oriented_w_ = turned ? height : width;
    oriented_h_ = turned ? width : height;
    return 0;
}

int renderpdf_class::set_dest_rect(int x, int y, int c, int d)
{
    int W = oriented_w_, H = oriented_h_;
    switch (rotation_) {
    case 90: x0_ = y, y0_ = H - c - x, line_length_ = d, line_count_ = c; break;
    case 180: x0_ = W - c - x, y0_ = H - d - y, line_length_ = c, line_count_ = d; break;
    case 270: x0_ = W - d - y, y0_ = x, line_length_ = d, line_count_ = c; break;
    default: x0_ = x, y0_ = y, line_length_ = c, line_count_ = d; break;
    }
    vis_x_ = x, vis_y_ = y, vis_w_ = c, vis_h_ = d;
    rect_x0_ = x0_, rect_y0_ = y0_;
    band_first_ = -1;
    delivered_ = 0;
    free_band();
    return alloc_band();
}

int renderpdf_class::alloc_band()
{
    if (line_length_ < 1 || line_count_ < 1)
        return QF_FAILED;
    band_width_ = line_length_;
    band_height_ = band_size_ / line_length_;
    if (band_height_ < 1)
        band_height_ = 1;
    if (band_height_ > line_count_)
        band_height_ = line_count_;
    band_line_ = line_length_ * pixel_bytes_;
    bands_ = (line_count_ + band_height_ - 1) / band_height_;
    // A page of several bands is drawn by the pool (its buffers made with its threads).
    threads_ = worker_thread_count();
    if (threads_ > bands_)
        threads_ = bands_;
    if (threads_ < 2) {
        threads_ = 1;
        if (alloc_own_band() != QF_OK)
            return QF_NO_MEMORY;
    }
    // Two band lines: room for 16-bit output of four samples.
    output_ = (unsigned char *)g_support->memalloc((uint32_t)band_line_ * 2 + 8,
                                                   "renderpdf output_scanline_buffer");
    if (!output_) {
        g_os->printerror("renderpdf::go_to_page: no memory for output_scanline_buffer");
        return QF_NO_MEMORY;
    }
    return 0;
}

int renderpdf_class::alloc_own_band()
{
    own_band_ = (unsigned char *)g_support->memalloc((uint32_t)((int64_t)band_line_ * band_height_),
                                                     "renderpdf band_pixmap");
    band_ = own_band_;
    if (!band_) {
        g_os->printerror("renderpdf::go_to_page: no memory for band_pixmap");
        return QF_NO_MEMORY;
    }
    return QF_OK;
}

void renderpdf_class::free_band()
{
    pool_.stop();
    release_band_threads(reserved_);
    reserved_ = 0;
    pool_page_ = 0;
    if (own_band_)
        g_support->memfree(own_band_);
    if (output_)
        g_support->memfree(output_);
    band_ = own_band_ = output_ = nullptr;
}

int renderpdf_class::go_to_page(int n)
{
    watch_.start();
    // the pool's threads draw from the page held: they stop before it goes
    if (pool_page_ > 0)
        pool_.end_page();
    pool_page_ = 0;
    delivered_ = 0;
    band_row_ = 0;
    band_first_ = -1;
    if (n < 0 || n >= page_count_ || !pdf_) {
        g_os->printerror("renderpdf::go_to_page: page number %d out of range %d..%d", n, 1, page_count_);
        watch_.stop();
        return QF_FAILED;
    }
    pdfEditPage(pdf_, n + 1);
    pdfImportPageEx(pdf_, n + 1, 1.0, 1.0);
    page_ = pdfGetPageObject(pdf_, n + 1);
    if (!page_) {
        g_os->printerror("renderpdf::go_to_page: pdfGetPageObject failed");
        watch_.stop();
        return QF_NOT_OPENED;
    }
    double w = pdfGetPageWidth(pdf_), h = pdfGetPageHeight(pdf_);
    if (w < 0.001 || h < 0.001 || original_w_ <= 0 || original_h_ <= 0) {
        g_os->printerror("renderpdf::go_to_page: division by zero");
        watch_.stop();
        return QF_FAILED;
    }
    // A side beyond 10000 inches is no page to print, and its size would leave the 32-bit
    // lengths of the page header.
    const double longest_side_pt = 720000.0;
    if (!(w <= longest_side_pt && h <= longest_side_pt)) {
        char text[160];
        std::snprintf(text, sizeof text, "renderpdf::go_to_page: page of %g x %g pt is larger than %g pt", w, h,
                      longest_side_pt);
        g_os->printerror_text(text);
        watch_.stop();
        return QF_FAILED;
    }
    double page_ratio = h / w;
    double layout = (double)original_h_ / (double)original_w_;
    // A page placed against its orientation is turned before rendering.
    if (std::fabs(page_ratio - layout) > 0.1 && std::fabs(page_ratio - 1.0 / layout) < 0.1) {
        pdfSetOrientation(pdf_, 90);
        pdfEndPage(pdf_);
        w = pdfGetPageWidth(pdf_);
        h = pdfGetPageHeight(pdf_);
    } else {
        pdfSetOrientation(pdf_, 0);
        pdfEndPage(pdf_);
    }
    int32_t greys = header_.grey_count, rgbs = header_.rgb_count, cmyks = header_.cmyk_count;
    std::memset(&header_, 0, sizeof header_);
    header_.grey_count = greys;
    header_.rgb_count = rgbs;
    header_.cmyk_count = cmyks;
    header_.width = (int)(w * 1000 / 72 + 0.5);
    header_.height = (int)(h * 1000 / 72 + 0.5);
    std::memset(&image_, 0, sizeof image_);
    image_.flags = 0xE00000;
    // A page of the sheet's size covers the sheet; another is fitted into the visible part.
    page_fit fit;
    if (!fit.place(w * 1000 / 72, h * 1000 / 72, (double)original_w_, (double)original_h_, dest_w_,
                   dest_h_, vis_x_, vis_y_, vis_w_, vis_h_)) {
        g_os->printerror("renderpdf::go_to_page: division by zero");
        watch_.stop();
        return QF_FAILED;
    }
    double sx = fit.scale_x * 1000 / 72, sy = fit.scale_y * 1000 / 72;
    int ox = (int)std::lround(fit.offset_x), oy = (int)std::lround(fit.offset_y);
    double *m = image_.matrix;
    switch (rotation_) {
    case 90: m[1] = -sx, m[2] = sy, x0_ = rect_x0_ - oy, y0_ = rect_y0_ + ox; break;
    case 180: m[0] = -sx, m[3] = -sy, x0_ = rect_x0_ + ox, y0_ = rect_y0_ + oy; break;
    case 270: m[1] = sx, m[2] = -sy, x0_ = rect_x0_ + oy, y0_ = rect_y0_ - ox; break;
    default: m[0] = sx, m[3] = sy, x0_ = rect_x0_ - ox, y0_ = rect_y0_ - oy; break;
    }
    watch_.stop();
    return 0;
}

void renderpdf_class::set_band_translation(pdf_raster_image *image, int first) const
{
    double W = oriented_w_, H = oriented_h_, L = first;
    double *m = image->matrix;
    switch (rotation_) {
    case 90: m[4] = -x0_, m[5] = H - y0_ - L; break;
    case 180: m[4] = W - x0_, m[5] = H - y0_ - L; break;
    case 270: m[4] = W - x0_, m[5] = -y0_ - L; break;
    default: m[4] = -x0_, m[5] = -y0_ - L; break;
    }
    image->region[0] = image->region[1] = 0;
    image->region[2] = band_width_;
    image->region[3] = band_height_;
}

int renderpdf_class::fill_buffer_scanlines()
{
    if (threads_ > 1 && page_)
        return fill_from_pool();
    if (!band_ || !page_)
        return QF_FAILED;
    if (rasterizer_) {
        rasAttachImageBuffer(rasterizer_, band_, band_width_, band_height_, band_line_);
    } else {
        rasterizer_ = rasCreateRasterizer(pdf_, band_, band_width_, band_height_, band_line_, pixel_format_);
        if (!rasterizer_) {
            g_os->printerror("renderpdf::fill_buffer_scanlines: rasCreateRasterizer failed");
            return QF_NO_MEMORY;
        }
        rasAcceptPremultiplied(rasterizer_, 1);
    }
    band_row_ = 0;
    band_first_ = delivered_;
    set_band_translation(&image_, band_first_);
    if (!pdfRenderPage(pdf_, page_, rasterizer_, &image_)) {
        g_os->printerror("renderpdf::fill_buffer_scanlines: pdfRenderPage failed");
        band_first_ = -1;
        return QF_FAILED;
    }
    premultiplied_ = rasIsPremultiplied(rasterizer_);
    return 0;
}

int renderpdf_class::paint_band(void *owner, pdf_band_context *context, pdf_rasterizer *ras, int band)
{
    const renderpdf_class *self = static_cast<const renderpdf_class *>(owner);
    pdf_raster_image image = self->image_;
    self->set_band_translation(&image, band * self->band_height_);
    return pdfRenderBand(context, self->pdf_, self->page_, ras, &image);
}

int renderpdf_class::draw_ahead()
{
    return threads_ > 1 && page_ ? begin_pool_page() : QF_OK;
}

int renderpdf_class::begin_pool_page()
{
    if (!pool_.threads()) {
        // Bands in flight, and the one read, within the pool's memory: at least one drawn
        // ahead. A thread beyond the bands in flight would only keep the drawing memory of a
        // band of its own (each thread's heap holds on to it).
        int64_t bytes = (int64_t)band_line_ * band_height_;
        int64_t fit = bytes > 0 ? pool_bytes / bytes : 0;
        int slots = fit < 2 ? 2 : fit > threads_ + 1 ? threads_ + 1 : (int)fit;
        // the threads other documents of the page do not draw with, and two at least
        reserved_ = reserve_band_threads(slots - 1, least_band_threads);
        slots = reserved_ + 1;
        int r = reserved_ > 0 ? pool_.start(pdf_, slots - 1, slots, band_width_, band_height_,
                                            band_line_, pixel_format_, paint_band, this)
                              : QF_NOT_FOUND;
        release_band_threads(reserved_ - pool_.threads());
        reserved_ = pool_.threads();
        if (r != QF_OK) {
            // one thread then draws the bands as the lines are taken
            g_os->printlog("renderpdf::fill_buffer_scanlines: no band threads (%d), one thread draws", r);
            threads_ = 1;
            return alloc_own_band() != QF_OK ? QF_NO_MEMORY : QF_OK;
        }
    }
    // a page whose bands could not be prepared stays failed (told once)
    if (pool_page_ < 0)
        return QF_FAILED;
    if (!pool_page_) {
        set_band_translation(&image_, 0);
        if (!pdfPrepareBands(pdf_, page_, pixel_format_, &image_)) {
            g_os->printerror("renderpdf::fill_buffer_scanlines: pdfRenderPage failed");
            pool_page_ = -1;
            return QF_FAILED;
        }
        pool_.begin_page(bands_);
        pool_page_ = 1;
    }
    return QF_OK;
}

// The band of the next line from the pool, which draws the bands of the page ahead, each at
// the place and with the matrix the band would have when drawn as the lines are taken.
int renderpdf_class::fill_from_pool()
{
    int r = begin_pool_page();
    if (r != QF_OK)
        return r;
    // without threads the band is drawn here, as the lines are taken
    if (threads_ < 2)
        return fill_buffer_scanlines();
    const int band = delivered_ / band_height_;
    int premultiplied = 0;
    int ok = pool_.get_band(band, &band_, &premultiplied);
    premultiplied_ = premultiplied;
    band_first_ = band * band_height_;
    band_row_ = delivered_ - band_first_;
    if (!ok) {
        g_os->printerror("renderpdf::fill_buffer_scanlines: pdfRenderPage failed");
        band_first_ = -1;
        return QF_FAILED;
    }
    return 0;
}

namespace {

// Eight (alpha, red, green, blue) pixels that are all opaque or all empty become output pixels
// without arithmetic: the pad 190 and the colour, or the pad 63 and white; 0 when any of them
// is partly covered (nothing written).
int plain_pixels(const unsigned char *s, unsigned char *o)
{
    uint32_t v[8];
    std::memcpy(v, s, sizeof v);
    uint32_t partial = 0;
    for (int k = 0; k < 8; k++)
        partial |= ((v[k] & 0xFF) + 1) & 0xFE;
    if (partial)
        return 0;
    for (int k = 0; k < 8; k++) {
        uint32_t opaque = 0u - (v[k] & 1);
        v[k] = (((v[k] & ~0xFFu) | 190) & opaque) | (0xFFFFFF3Fu & ~opaque);
    }
    std::memcpy(o, v, sizeof v);
    return 1;
}

// The same for MuPDF's own premultiplied (red, green, blue, alpha) pixels.
int plain_premultiplied(const unsigned char *s, unsigned char *o)
{
    uint32_t v[8];
    std::memcpy(v, s, sizeof v);
    uint32_t partial = 0;
    for (int k = 0; k < 8; k++)
        partial |= ((v[k] >> 24) + 1) & 0xFE;
    if (partial)
        return 0;
    for (int k = 0; k < 8; k++) {
        uint32_t opaque = 0u - (v[k] >> 31);
        v[k] = ((v[k] << 8 | 190) & opaque) | (0xFFFFFF3Fu & ~opaque);
    }
    std::memcpy(o, v, sizeof v);
    return 1;
}

} // namespace

unsigned char *renderpdf_class::get_scanline()
{
    // a line of the band held costs no clock reading (a system call): only the bands are timed
    int r = 0;
    if (!band_holds_next()) {
        watch_.start();
        r = fill_buffer_scanlines();
        watch_.stop();
    }
    if (r != 0)
        return nullptr;
    const unsigned char *s = band_ + (int64_t)band_row_ * band_line_;
    int n = line_length_;
    unsigned char *o = output_;
    uint16_t *o16 = (uint16_t *)output_;
    switch (mode_) {
    case mode_bw:
        std::memset(o, 0, (size_t)(n + 7) / 8);
        for (int i = 0; i < n; i++)
            if (s[i] < 128)
                o[i >> 3] |= (unsigned char)(0x80 >> (i & 7));
        break;
    case mode_grey:
        if (sixteen_)
            for (int i = 0; i < n; i++)
                o16[i] = (uint16_t)(257 * s[i]);
        else
            std::memcpy(o, s, (size_t)n);
        break;
    case mode_rgb:
        for (int i = 0; i < n; i++, s += 4) {
            // Opaque and empty pixels, most of a page, need no arithmetic: eight at a time.
            if (!sixteen_ && !(i & 7) && i + 8 <= n &&
                (premultiplied_ ? plain_premultiplied(s, o + 4 * i) : plain_pixels(s, o + 4 * i))) {
                i += 7;
                s += 28;
                continue;
            }
            unsigned char straight[4];
            const unsigned char *p = s;
            if (premultiplied_) {
                pdf_straight_pixel(s, straight);
                p = straight;
            }
            unsigned a = p[0];
            unsigned v[4] = {a / 2 + 63, p[1] * a / 255 - a + 255, p[2] * a / 255 - a + 255,
                             p[3] * a / 255 - a + 255};
            for (int k = 0; k < 4; k++) {
                if (sixteen_)
                    o16[4 * i + k] = (uint16_t)(k == 0 ? 257 * (a / 2) + 16191 : 257 * v[k]);
                else
                    o[4 * i + k] = (unsigned char)v[k];
            }
        }
        break;
    default:
        for (int i = 0; i < n; i++, s += 4) {
            const unsigned char kcmy[4] = {s[3], s[0], s[1], s[2]};
            for (int k = 0; k < 4; k++) {
                if (sixteen_)
                    o16[4 * i + k] = (uint16_t)(257 * kcmy[k]);
                else
                    o[4 * i + k] = kcmy[k];
            }
        }
        break;
    }
    delivered_++;
    band_row_++;
    return output_;
}

int renderpdf_class::close()
{
    free_band();   // the pool's threads end here
    if (rasterizer_)
        rasDeleteRasterizer(rasterizer_);
    rasterizer_ = nullptr;
    if (pdf_)
        pdfDeletePDF(pdf_);
    pdf_ = nullptr;
    page_ = nullptr;
    watch_.print("pdfloader total");
    return 0;
}

// The kind of a profile: 2 RGB, 3 CMYK, 4 any other space.
static int profile_kind(cmsHPROFILE p)
{
    // The space as the profile's bytes give it: any 32-bit value, not only the enum's.
    const uint32_t s = (uint32_t)cmsGetColorSpace(p);
    return s == cmsSigRgbData ? 2 : s == cmsSigCmykData ? 3 : 4;
}

// Counts a profile's colour space into the header's counts.
static void count_space(pixmap_header &h, cmsHPROFILE p)
{
    const uint32_t s = (uint32_t)cmsGetColorSpace(p);
    if (s == cmsSigRgbData)
        h.rgb_count++;
    else if (s == cmsSigCmykData)
        h.cmyk_count++;
    else if (s == cmsSigGrayData)
        h.grey_count++;
}

int renderpdf_class::get_profile_info(const char *path, char *buf, int size, int *kind,
                                      const char *copy_path)
{
    pdf_instance *pdf = pdfNewPDF();
    if (!pdf)
        return QF_NO_MEMORY;
    pdfCreateNewPDFA(pdf, nullptr);
    if (pdfOpenImportFileA(pdf, path, 0, nullptr) < 0) {
        pdfDeletePDF(pdf);
        return QF_NOT_OPENED;
    }
    header_.grey_count = header_.rgb_count = header_.cmyk_count = 1;
    cmsHPROFILE kept = nullptr;
    pdf_color_space chosen = {-1, nullptr, 0};
    int result = 1;
    if (pdfGetOutputIntentCount(pdf) > 0) {
        pdf_color_space intent;
        if (pdfGetOutputIntent(pdf, 0, &intent) && intent.profile &&
            (kept = cmsOpenProfileFromMem(intent.profile, intent.profile_length))) {
            count_space(header_, kept);
            chosen = intent;
            result = 0;
        }
    } else if (pdfGetInPageCount(pdf) > 0 && pdfEditPage(pdf, 1)) {
        int icc = 0;
        for (int i = 0, n = pdfGetColorSpaceCount(pdf); i < n; i++) {
            pdf_color_space s;
            if (!pdfGetColorSpaceObj(pdf, i, &s))
                continue;
            if (s.type == 0)
                header_.rgb_count++;
            else if (s.type == 1)
                header_.cmyk_count++;
            else if (s.type == 2)
                header_.grey_count++;
            else if (s.type == 6) {
                icc++;
                cmsHPROFILE p = cmsOpenProfileFromMem(s.profile, s.profile_length);
                if (!p)
                    continue;
                count_space(header_, p);
                if (!kept) {
                    kept = p;
                    chosen = s;
                } else {
                    cmsCloseProfile(p);
                }
            }
        }
        // Only a document with exactly one ICC-based space has a profile to report.
        if (kept && icc == 1)
            result = 0;
    }
    if (result == 0) {
        cmsUInt32Number need =
            cmsGetProfileInfoASCII(kept, cmsInfoDescription, cmsNoLanguage, cmsNoCountry, nullptr, 0);
        if (need == 0 || need > (cmsUInt32Number)size) {
            result = QF_NO_MEMORY;
        } else {
            cmsGetProfileInfoASCII(kept, cmsInfoDescription, cmsNoLanguage, cmsNoCountry, buf,
                                   (cmsUInt32Number)size);
            *kind = profile_kind(kept);
            if (copy_path && copy_path[0]) {
                result = write_profile_copy(copy_path, chosen.profile, chosen.profile_length);
            }
        }
    }
    if (kept)
        cmsCloseProfile(kept);
    pdfCloseFile(pdf);
    pdfDeletePDF(pdf);
    return result;
}
