// The PDF layer over MuPDF: documents and pages through fitz, bands painted by MuPDF's draw
// device into the caller's buffer, Little CMS transforms of the bands from the page's profile
// to the job's, and the output intents and colour spaces read through the PDF object API.
#include "job/pdf_layer.h"

#include <cmath>
#include <cstring>
#include <lcms2.h>
#include <mutex>
#include <new>
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include "support/support.h"
#include "system/os_class.h"

// Most colour spaces remembered from a page.
static const int max_spaces = 64;

// MuPDF's locks of one document: its store, fonts and glyph cache are shared by the
// contexts of its band threads.
struct pdf_locks {
    std::mutex lock[FZ_LOCK_MAX];
    fz_locks_context callbacks;
};

static void lock_mupdf(void *user, int lock)
{
    static_cast<pdf_locks *>(user)->lock[lock].lock();
}

static void unlock_mupdf(void *user, int lock)
{
    static_cast<pdf_locks *>(user)->lock[lock].unlock();
}

struct pdf_band_context {
    fz_context *ctx;
    fz_cookie cookie;   // its abort flag stops the band being drawn
};

struct pdf_rasterizer {
    unsigned char *buffer;
    int width, height, line_bytes, format;
    int accept_premultiplied, premultiplied;
};

struct pdf_instance {
    pdf_locks *locks;
    fz_context *ctx;
    fz_document *doc;
    pdf_document *pdf;
    fz_page *page;
    fz_display_list *list;   // the page's drawing calls, recorded at its first band
    float warm[4];           // the scale whose images were decoded whole, all 0 for none
    fz_matrix place;         // page space with its orientation, origin top left (prepared)
    fz_rect bounds;          // the page's box in page space (prepared)
    int page_number;   // 1-based, 0 for none
    int orientation;   // degrees
    char cmyk_input[QF_PATH_MAX];
    char output[QF_PATH_MAX];
    int dest_cmyk;
    cmsHTRANSFORM transform;
    int transform_tried;
    pdf_color_space spaces[max_spaces];
    fz_buffer *space_buffers[max_spaces];
    int space_count;
    fz_buffer *intent_buffer;
    cmsUInt32Number transform_format;   // the pixel layout the band transform was made for
};

static void drop_spaces(pdf_instance *p)
{
    for (int i = 0; i < p->space_count; i++)
        if (p->space_buffers[i])
            fz_drop_buffer(p->ctx, p->space_buffers[i]);
    p->space_count = 0;
}

static void drop_page(pdf_instance *p)
{
    if (p->list)
        fz_drop_display_list(p->ctx, p->list);
    p->list = nullptr;
    std::memset(p->warm, 0, sizeof p->warm);
    if (p->page)
        fz_drop_page(p->ctx, p->page);
    p->page = nullptr;
    p->page_number = 0;
    p->orientation = 0;
}

// MuPDF's messages go to the log, not to standard error.
static void log_mupdf_message(void *, const char *message)
{
    g_os->printlog_nolf("pdf_layer: ");
    g_os->printlog_text(message);
}

pdf_instance *pdfNewPDF(size_t store_bytes)
{
    pdf_instance *p = (pdf_instance *)g_support->memalloc(sizeof(pdf_instance), "pdf_layer: instance");
    if (!p)
        return nullptr;
    std::memset(p, 0, sizeof *p);
    p->locks = new (std::nothrow) pdf_locks;
    if (p->locks) {
        p->locks->callbacks.user = p->locks;
        p->locks->callbacks.lock = lock_mupdf;
        p->locks->callbacks.unlock = unlock_mupdf;
        // The store is shared by the drawing contexts of all the instance's band threads.
        p->ctx = fz_new_context(nullptr, &p->locks->callbacks, store_bytes);
    }
    if (!p->ctx) {
        delete p->locks;
        g_support->memfree(p);
        return nullptr;
    }
    fz_set_error_callback(p->ctx, log_mupdf_message, nullptr);
    fz_set_warning_callback(p->ctx, log_mupdf_message, nullptr);
    fz_register_document_handlers(p->ctx);
    return p;
}

int pdfCloseFile(pdf_instance *p)
{
    if (!p)
        return 0;
    drop_spaces(p);
    drop_page(p);
    if (p->intent_buffer)
        fz_drop_buffer(p->ctx, p->intent_buffer);
    p->intent_buffer = nullptr;
    if (p->doc)
        fz_drop_document(p->ctx, p->doc);
    p->doc = nullptr;
    p->pdf = nullptr;
    if (p->transform)
        cmsDeleteTransform(p->transform);
    p->transform = nullptr;
    p->transform_tried = 0;
    return 1;
}

void pdfDeletePDF(pdf_instance *p)
{
    if (!p)
        return;
    pdfCloseFile(p);
    fz_drop_context(p->ctx);
    delete p->locks;
    g_support->memfree(p);
}

int pdfCreateNewPDFA(pdf_instance *, const char *)
{
    return 1;
}

int pdfOpenImportFileA(pdf_instance *p, const char *path, int, const char *password)
{
    if (!p)
        return -1;
    pdfCloseFile(p);
    fz_document *doc = nullptr;
    int locked = 0;
    fz_var(doc);
    fz_var(locked);
    fz_try(p->ctx)
    {
        doc = fz_open_document(p->ctx, path);
        // A file protected by an owner password alone opens with the empty user password.
        locked = fz_needs_password(p->ctx, doc) &&
                 !fz_authenticate_password(p->ctx, doc, password ? password : "");
    }
    fz_catch(p->ctx) locked = 1;
    if (locked && doc) {
        g_os->printerror("pdf_layer::pdfOpenImportFileA: the document needs a password");
        fz_drop_document(p->ctx, doc);
        return pdf_open_password;
    }
    if (!doc)
        return pdf_open_failed;
    p->doc = doc;
    p->pdf = pdf_specifics(p->ctx, doc);
    if (!p->pdf) {
        pdfCloseFile(p);
        return -1;
    }
    return 0;
}

int pdfSetImportFlags(pdf_instance *, uint32_t)
{
    return 1;
}

int pdfSetImportFlags2(pdf_instance *, uint32_t)
{
    return 1;
}

int pdfImportCatalogObjects(pdf_instance *)
{
    return 1;
}

int pdfGetInPageCount(pdf_instance *p)
{
    if (!p || !p->doc)
        return 0;
    int n = 0;
    fz_var(n);
    fz_try(p->ctx) n = fz_count_pages(p->ctx, p->doc);
    fz_catch(p->ctx) n = 0;
    return n;
}

int pdfEditPage(pdf_instance *p, int page)
{
    if (!p || !p->doc || page < 1 || page > pdfGetInPageCount(p))
        return 0;
    if (p->page_number == page)
        return 1;
    drop_page(p);
    drop_spaces(p);
    fz_page *pg = nullptr;
    fz_var(pg);
    fz_try(p->ctx) pg = fz_load_page(p->ctx, p->doc, page - 1);
    fz_catch(p->ctx) pg = nullptr;
    if (!pg)
        return 0;
    p->page = pg;
    p->page_number = page;
    return 1;
}

int pdfImportPageEx(pdf_instance *p, int page, double, double)
{
    return pdfEditPage(p, page);
}

void *pdfGetPageObject(pdf_instance *p, int page)
{
    return p && p->page && p->page_number == page ? p->page : nullptr;
}

static fz_rect page_bounds(pdf_instance *p)
{
    fz_rect r = fz_empty_rect;
    if (!p || !p->page)
        return r;
    fz_var(r);
    fz_try(p->ctx) r = fz_bound_page(p->ctx, p->page);
    fz_catch(p->ctx) r = fz_empty_rect;
    return r;
}

double pdfGetPageWidth(pdf_instance *p)
{
    fz_rect r = page_bounds(p);
    double w = r.x1 - r.x0, h = r.y1 - r.y0;
    return p && (p->orientation == 90 || p->orientation == 270) ? h : w;
}

double pdfGetPageHeight(pdf_instance *p)
{
    fz_rect r = page_bounds(p);
    double w = r.x1 - r.x0, h = r.y1 - r.y0;
    return p && (p->orientation == 90 || p->orientation == 270) ? w : h;
}

int pdfSetOrientation(pdf_instance *p, int degrees)
{
    if (p)
        p->orientation = ((degrees % 360) + 360) % 360;
    return 1;
}

int pdfEndPage(pdf_instance *)
{
    return 1;
}

int pdfGetPageOrientation(pdf_instance *p, void *page)
{
    if (!p || !page || page != p->page || !p->pdf)
        return 0;
    fz_context *ctx = p->ctx;
    int rotate = 0;
    fz_var(rotate);
    fz_try(ctx)
    {
        pdf_page *pp = pdf_page_from_fz_page(ctx, p->page);
        if (pp)
            rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, pp->obj, PDF_NAME(Rotate)));
    }
    fz_catch(ctx) rotate = 0;
    // Turned to the nearest quarter, as the page's bounds are.
    rotate %= 360;
    if (rotate < 0)
        rotate += 360;
    rotate = 90 * ((rotate + 45) / 90);
    return rotate >= 360 ? 0 : rotate;
}

// A rectangle of the file with its corners in order.
static pdf_rect ordered_rect(fz_rect r)
{
    pdf_rect o;
    o.x1 = r.x0 < r.x1 ? r.x0 : r.x1;
    o.x2 = r.x0 < r.x1 ? r.x1 : r.x0;
    o.y1 = r.y0 < r.y1 ? r.y0 : r.y1;
    o.y2 = r.y0 < r.y1 ? r.y1 : r.y0;
    return o;
}

static bool finite_rect(const pdf_rect &r)
{
    return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}

// The media box of the edited page: the file's own, else US letter, as the page's bounds take
// it. 1, or 0 without a page.
static int media_box(pdf_instance *p, pdf_rect *box)
{
    fz_context *ctx = p->ctx;
    pdf_page *pp = p->page && p->pdf ? pdf_page_from_fz_page(ctx, p->page) : nullptr;
    if (!pp)
        return 0;
    fz_rect r = fz_empty_rect;
    fz_var(r);
    fz_try(ctx) r = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, pp->obj, PDF_NAME(MediaBox)));
    fz_catch(ctx) r = fz_empty_rect;
    *box = ordered_rect(r);
    if (box->x2 - box->x1 <= 0 || box->y2 - box->y1 <= 0)
        *box = pdf_rect{0, 0, 612, 792};
    return 1;
}

int pdfGetBBox(pdf_instance *p, int boundary, pdf_rect *box)
{
    if (!p || !box || (boundary != pdf_box_media && boundary != pdf_box_crop))
        return 0;
    pdf_rect media;
    if (!media_box(p, &media))
        return 0;
    if (boundary == pdf_box_media) {
        *box = media;
        return 1;
    }
    fz_context *ctx = p->ctx;
    pdf_page *pp = pdf_page_from_fz_page(ctx, p->page);
    pdf_obj *crop = nullptr;
    fz_rect r = fz_empty_rect;
    fz_var(crop);
    fz_var(r);
    fz_try(ctx)
    {
        crop = pdf_dict_get_inheritable(ctx, pp->obj, PDF_NAME(CropBox));
        if (crop)
            r = pdf_to_rect(ctx, crop);
    }
    fz_catch(ctx) crop = nullptr;
    if (!crop)
        return 0;
    // A crop box reaches no further than the media box.
    pdf_rect c = ordered_rect(r);
    c.x1 = c.x1 > media.x1 ? c.x1 : media.x1;
    c.y1 = c.y1 > media.y1 ? c.y1 : media.y1;
    c.x2 = c.x2 < media.x2 ? c.x2 : media.x2;
    c.y2 = c.y2 < media.y2 ? c.y2 : media.y2;
    if (!finite_rect(c) || c.x2 <= c.x1 || c.y2 <= c.y1)
        return 0;
    *box = c;
    return 1;
}

int pdfComputeBBox(pdf_instance *p, pdf_rect *box, int)
{
    if (!p || !box)
        return 0;
    pdf_rect media;
    if (!media_box(p, &media))
        return 0;
    fz_context *ctx = p->ctx;
    pdf_page *pp = pdf_page_from_fz_page(ctx, p->page);
    fz_rect drawn = fz_empty_rect;
    fz_matrix to_file = fz_identity;
    fz_device *dev = nullptr;
    int ok = 1;
    fz_var(dev);
    fz_var(ok);
    fz_try(ctx)
    {
        dev = fz_new_bbox_device(ctx, &drawn);
        fz_run_page(ctx, p->page, dev, fz_identity, nullptr);
        fz_close_device(ctx, dev);
        // The page's drawing space back to the file's page space, y up.
        fz_rect page_media;
        fz_matrix to_page;
        pdf_page_transform(ctx, pp, &page_media, &to_page);
        to_file = fz_invert_matrix(to_page);
    }
    fz_always(ctx) fz_drop_device(ctx, dev);
    fz_catch(ctx) ok = 0;
    if (!ok || fz_is_empty_rect(drawn) || fz_is_infinite_rect(drawn))
        return 0;
    pdf_rect c = ordered_rect(fz_transform_rect(drawn, to_file));
    c.x1 = c.x1 > media.x1 ? c.x1 : media.x1;
    c.y1 = c.y1 > media.y1 ? c.y1 : media.y1;
    c.x2 = c.x2 < media.x2 ? c.x2 : media.x2;
    c.y2 = c.y2 < media.y2 ? c.y2 : media.y2;
    if (!finite_rect(c) || c.x2 <= c.x1 || c.y2 <= c.y1)
        return 0;
    *box = c;
    return 1;
}

int pdfInitColorManagement(pdf_instance *p, const pdf_color_profiles *profiles, int dest_cmyk,
                           uint32_t)
{
    if (!p)
        return -1;
    support::safe_strncpy(p->cmyk_input, profiles && profiles->cmyk_input ? profiles->cmyk_input : "",
                          sizeof p->cmyk_input);
    support::safe_strncpy(p->output, profiles && profiles->output ? profiles->output : "",
                          sizeof p->output);
    p->dest_cmyk = dest_cmyk;
    if (p->transform)
        cmsDeleteTransform(p->transform);
    p->transform = nullptr;
    p->transform_tried = 0;
    if (!p->output[0])
        return 0;
    cmsHPROFILE out = cmsOpenProfileFromFile(p->output, "r");
    if (!out)
        return -1;
    cmsCloseProfile(out);
    return 0;
}

pdf_rasterizer *rasCreateRasterizer(pdf_instance *, unsigned char *buffer, int width, int height,
                                    int line_bytes, int format)
{
    pdf_rasterizer *r = (pdf_rasterizer *)g_support->memalloc(sizeof(pdf_rasterizer), "pdf_layer: rasterizer");
    if (!r)
        return nullptr;
    r->buffer = buffer;
    r->width = width;
    r->height = height;
    r->line_bytes = line_bytes;
    r->format = format;
    r->accept_premultiplied = r->premultiplied = 0;
    return r;
}

int rasAttachImageBuffer(pdf_rasterizer *r, unsigned char *buffer, int width, int height, int line_bytes)
{
    if (!r)
        return 0;
    r->buffer = buffer;
    r->width = width;
    r->height = height;
    r->line_bytes = line_bytes;
    return 1;
}

void rasAcceptPremultiplied(pdf_rasterizer *r, int accept)
{
    if (r)
        r->accept_premultiplied = accept ? 1 : 0;
}

int rasIsPremultiplied(const pdf_rasterizer *r)
{
    return r ? r->premultiplied : 0;
}

void rasDeleteRasterizer(pdf_rasterizer *r)
{
    if (r)
        g_support->memfree(r);
}

// The Little CMS layout of a band format.
static cmsUInt32Number pixel_layout(int format)
{
    return format == pdf_pixels_cmyk ? TYPE_CMYK_8 : format == pdf_pixels_bgra ? TYPE_BGRA_8 : TYPE_ARGB_8;
}

// Whether two profiles are the same bytes (a transform between them would be the identity).
static bool same_profile(cmsHPROFILE a, cmsHPROFILE b)
{
    cmsUInt32Number na = 0, nb = 0;
    if (!cmsSaveProfileToMem(a, nullptr, &na) || !cmsSaveProfileToMem(b, nullptr, &nb) ||
        na != nb || na == 0)
        return false;
    unsigned char *bytes = (unsigned char *)g_support->memalloc(2 * na, "pdf_layer: profiles");
    if (!bytes)
        return false;
    bool same = cmsSaveProfileToMem(a, bytes, &na) && cmsSaveProfileToMem(b, bytes + na, &nb) &&
                std::memcmp(bytes, bytes + na, na) == 0;
    g_support->memfree(bytes);
    return same;
}

// The band transform: from the page's profile (its first output intent of the band's colour
// space, else sRGB or the CMYK input profile) to the output profile. Made once a document;
// none when both are the same profile.
static cmsHTRANSFORM band_transform(pdf_instance *p, int pixel_format)
{
    int cmyk = pixel_format == pdf_pixels_cmyk;
    cmsUInt32Number format = pixel_layout(pixel_format);
    if (p->transform_tried && p->transform_format == format)
        return p->transform;
    if (p->transform)
        cmsDeleteTransform(p->transform);
    p->transform = nullptr;
    p->transform_tried = 1;
    p->transform_format = format;
    if (!p->output[0])
        return nullptr;
    cmsColorSpaceSignature wanted = cmyk ? cmsSigCmykData : cmsSigRgbData;
    cmsHPROFILE in = nullptr;
    pdf_color_space intent;
    if (pdfGetOutputIntentCount(p) > 0 && pdfGetOutputIntent(p, 0, &intent) && intent.profile) {
        in = cmsOpenProfileFromMem(intent.profile, intent.profile_length);
        if (in && cmsGetColorSpace(in) != wanted) {
            cmsCloseProfile(in);
            in = nullptr;
        }
    }
    if (!in) {
        char path[QF_PATH_MAX];
        if (cmyk)
            support::safe_strncpy(path, p->cmyk_input, sizeof path);
        else
            g_os->get_srgb_profile_path(path);
        in = path[0] ? cmsOpenProfileFromFile(path, "r") : nullptr;
    }
    cmsHPROFILE out = cmsOpenProfileFromFile(p->output, "r");
    if (in && out && cmsGetColorSpace(out) == wanted && !same_profile(in, out)) {
        p->transform = cmsCreateTransform(in, format, out, format, INTENT_RELATIVE_COLORIMETRIC,
                                          cmsFLAGS_BLACKPOINTCOMPENSATION);
    }
    if (in)
        cmsCloseProfile(in);
    if (out)
        cmsCloseProfile(out);
    return p->transform;
}

// MuPDF's premultiplied red, green, blue, alpha become alpha, red, green, blue (straight):
// a turn of each 32-bit pixel, eight at a time while they are opaque or empty (most of a
// page), and a division only at shape edges.
static void straighten_pixel(unsigned char *px)
{
    unsigned char argb[4];
    pdf_straight_pixel(px, argb);
    std::memcpy(px, argb, 4);
}

static void straighten_line(unsigned char *line, int width)
{
    int x = 0;
    while (x + 8 <= width) {
        unsigned char *px = line + 4 * x;
        uint32_t v[8];
        std::memcpy(v, px, sizeof v);
        uint32_t partial = 0;
        for (int k = 0; k < 8; k++)
            partial |= ((v[k] >> 24) + 1) & 0xFE;
        if (partial) {
            for (int k = 0; k < 8; k++)
                straighten_pixel(px + 4 * k);
        } else {
            for (int k = 0; k < 8; k++)
                v[k] = v[k] << 8 | v[k] >> 24;
            std::memcpy(px, v, sizeof v);
        }
        x += 8;
    }
    for (; x < width; x++)
        straighten_pixel(line + 4 * x);
}

// Images up to this size (full resolution) are decoded whole once a page.
static const double warm_image_bytes = 64.0 * 1024 * 1024;

// MuPDF's reduction of an image drawn by ctm: halvings while the image stays 2 pixels larger
// than its drawn size (at most 6).
static int image_reduction(const fz_image *image, double w, double h)
{
    if (w > image->w)
        w = image->w;
    if (h > image->h)
        h = image->h;
    int l2 = 0;
    if (w > 0 && h > 0)
        while ((image->w >> (l2 + 1)) >= w + 2 && (image->h >> (l2 + 1)) >= h + 2 && l2 < 6)
            l2++;
    return l2;
}

// Decodes an image whole into MuPDF's store, so that every band finds it there instead of
// decoding its part of the image from the start of the stream again; every band then draws
// from the pixels a page drawn in one piece draws from. Only where the reduction the draw
// device picks cannot differ (a drawn size a few pixels off gives the same one).
static void warm_image(fz_context *ctx, fz_image *image, fz_matrix ctm)
{
    if (!image || image->scalable || image->decoded)
        return;
    if ((double)image->w * image->h * (image->n + 1) > warm_image_bytes)
        return;
    double w = std::sqrt((double)ctm.a * ctm.a + (double)ctm.b * ctm.b);
    double h = std::sqrt((double)ctm.c * ctm.c + (double)ctm.d * ctm.d);
    int l2 = image_reduction(image, (int)w, (int)h);
    if (image_reduction(image, (int)w - 3, (int)h - 3) != l2 ||
        image_reduction(image, (int)w + 3, (int)h + 3) != l2)
        return;
    fz_pixmap *pix = nullptr;
    fz_var(pix);
    fz_try(ctx) pix = fz_get_pixmap_from_image(ctx, image, nullptr, &ctm, nullptr, nullptr);
    fz_always(ctx) fz_drop_pixmap(ctx, pix);
    fz_catch(ctx) {}
}

struct warm_device {
    fz_device base;
};

static void warm_fill_image(fz_context *ctx, fz_device *, fz_image *image, fz_matrix ctm, float,
                            fz_color_params)
{
    warm_image(ctx, image, ctm);
}

static void warm_fill_image_mask(fz_context *ctx, fz_device *, fz_image *image, fz_matrix ctm,
                                 fz_colorspace *, const float *, float, fz_color_params)
{
    warm_image(ctx, image, ctm);
}

static void warm_clip_image_mask(fz_context *ctx, fz_device *, fz_image *image, fz_matrix ctm,
                                 fz_rect)
{
    warm_image(ctx, image, ctm);
}

// Records the page once and decodes its images whole for the scale of ctm (once per scale).
static void prepare_page(pdf_instance *p, fz_matrix ctm)
{
    fz_context *ctx = p->ctx;
    if (!p->list)
        p->list = fz_new_display_list_from_page(ctx, p->page);
    const float scale[4] = {ctm.a, ctm.b, ctm.c, ctm.d};
    if (std::memcmp(scale, p->warm, sizeof scale) == 0)
        return;
    std::memcpy(p->warm, scale, sizeof scale);
    fz_device *dev = nullptr;
    fz_var(dev);
    fz_try(ctx)
    {
        warm_device *w = fz_new_derived_device(ctx, warm_device);
        dev = &w->base;
        dev->fill_image = warm_fill_image;
        dev->fill_image_mask = warm_fill_image_mask;
        dev->clip_image_mask = warm_clip_image_mask;
        fz_run_display_list(ctx, p->list, dev, ctm, fz_infinite_rect, nullptr);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) fz_drop_device(ctx, dev);
    fz_catch(ctx) {}
}

// The page space with its orientation (turned pages keep their origin at the top left).
static fz_matrix page_place(pdf_instance *p)
{
    fz_rect b = page_bounds(p);
    double w = b.x1 - b.x0, h = b.y1 - b.y0;
    fz_matrix place = fz_translate(-b.x0, -b.y0);
    if (p->orientation == 90)
        place = fz_concat(place, fz_matrix{0, 1, -1, 0, (float)h, 0});
    else if (p->orientation == 180)
        place = fz_concat(place, fz_matrix{-1, 0, 0, -1, (float)w, (float)h});
    else if (p->orientation == 270)
        place = fz_concat(place, fz_matrix{0, -1, 1, 0, 0, (float)w});
    return place;
}

static fz_matrix band_matrix(const pdf_instance *p, const pdf_raster_image *image)
{
    const double *m = image->matrix;
    return fz_concat(p->place, fz_matrix{(float)m[0], (float)m[1], (float)m[2], (float)m[3],
                                         (float)m[4], (float)m[5]});
}

int pdfPrepareBands(pdf_instance *p, void *page, int format, const pdf_raster_image *image)
{
    if (!p || !page || !image || page != p->page)
        return 0;
    fz_context *ctx = p->ctx;
    p->bounds = page_bounds(p);
    p->place = page_place(p);
    fz_matrix ctm = band_matrix(p, image);
    int ok = 1;
    fz_var(ok);
    fz_try(ctx) prepare_page(p, ctm);
    fz_catch(ctx) ok = 0;
    if (!ok || !p->list)
        return 0;
    if (format != pdf_pixels_grey)
        band_transform(p, format);
    return 1;
}

// A paper band with nothing drawn on it.
static void blank_paper(pdf_rasterizer *r)
{
    for (int y = 0; y < r->height; y++)
        std::memset(r->buffer + (int64_t)y * r->line_bytes, 0xFF, (size_t)r->width * 4);
}

// Draws one band of the prepared page with the context ctx: only reads the instance.
static int draw_band(fz_context *ctx, const pdf_instance *p, pdf_rasterizer *r,
                     const pdf_raster_image *image, fz_cookie *cookie)
{
    int format = r->format;
    int paper = format == pdf_pixels_bgra;
    fz_colorspace *cs = format == pdf_pixels_grey ? fz_device_gray(ctx)
                        : format == pdf_pixels_cmyk ? fz_device_cmyk(ctx)
                        : paper                     ? fz_device_bgr(ctx)
                                                    : fz_device_rgb(ctx);
    // Paper is opaque white with its alpha at 255, so what is drawn on it stays opaque and
    // needs no straightening.
    int alpha = format == pdf_pixels_argb || paper;
    fz_matrix ctm = band_matrix(p, image);
    int ok = 1;
    fz_var(ok);
    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr;
    fz_var(pix);
    fz_var(dev);
    fz_try(ctx)
    {
        pix = fz_new_pixmap_with_data(ctx, cs, r->width, r->height, nullptr, alpha, r->line_bytes,
                                      r->buffer);
        if (alpha && !paper)
            fz_clear_pixmap(ctx, pix);
        else
            fz_clear_pixmap_with_value(ctx, pix, format == pdf_pixels_cmyk ? 0 : 255);
        // Nothing is drawn beyond the page's edges: a page smaller than the band stays inside
        // its own box, white around it.
        fz_irect box = fz_round_rect(fz_transform_rect(p->bounds, ctm));
        dev = fz_new_draw_device_with_bbox(ctx, fz_identity, pix, &box);
        fz_run_display_list(ctx, p->list, dev, ctm,
                            fz_make_rect(0, 0, (float)r->width, (float)r->height), cookie);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) ok = 0;
    // the stop is set by another thread while the band is drawn
    if (!ok || (cookie && __atomic_load_n(&cookie->abort, __ATOMIC_RELAXED))) {
        if (paper)
            blank_paper(r);
        return 0;
    }
    // A transform is made only when the page's profile and the output profile differ.
    cmsHTRANSFORM t = format != pdf_pixels_grey && p->transform_format == pixel_layout(format)
                          ? p->transform
                          : nullptr;
    r->premultiplied = alpha && !paper && !t && r->accept_premultiplied;
    if (alpha && !paper && !r->premultiplied)
        for (int y = 0; y < r->height; y++)
            straighten_line(r->buffer + (int64_t)y * r->line_bytes, r->width);
    if (t)
        for (int y = 0; y < r->height; y++) {
            unsigned char *line = r->buffer + (int64_t)y * r->line_bytes;
            cmsDoTransform(t, line, line, (cmsUInt32Number)r->width);
        }
    return 1;
}

int pdfRenderPage(pdf_instance *p, void *page, pdf_rasterizer *r, const pdf_raster_image *image)
{
    if (!r)
        return 0;
    if (!pdfPrepareBands(p, page, r->format, image)) {
        if (r->format == pdf_pixels_bgra && r->buffer)
            blank_paper(r);
        return 0;
    }
    return draw_band(p->ctx, p, r, image, nullptr);
}

pdf_band_context *pdfNewBandContext(pdf_instance *p)
{
    if (!p || !p->ctx)
        return nullptr;
    pdf_band_context *b = new (std::nothrow) pdf_band_context;
    if (!b)
        return nullptr;
    std::memset(&b->cookie, 0, sizeof b->cookie);
    b->ctx = fz_clone_context(p->ctx);
    if (!b->ctx) {
        delete b;
        return nullptr;
    }
    fz_set_error_callback(b->ctx, log_mupdf_message, nullptr);
    fz_set_warning_callback(b->ctx, log_mupdf_message, nullptr);
    return b;
}

void pdfDeleteBandContext(pdf_band_context *b)
{
    if (!b)
        return;
    fz_drop_context(b->ctx);
    delete b;
}

int pdfRenderBand(pdf_band_context *b, pdf_instance *p, void *page, pdf_rasterizer *r,
                  const pdf_raster_image *image)
{
    if (!b || !p || !r || !image || !page || page != p->page || !p->list)
        return 0;
    return draw_band(b->ctx, p, r, image, &b->cookie);
}

void pdfStopBand(pdf_band_context *b, int stop)
{
    if (b)
        __atomic_store_n(&b->cookie.abort, stop ? 1 : 0, __ATOMIC_RELAXED);
}

// The catalog's output intents.
static pdf_obj *output_intents(pdf_instance *p)
{
    if (!p || !p->pdf)
        return nullptr;
    pdf_obj *root = pdf_dict_gets(p->ctx, pdf_trailer(p->ctx, p->pdf), "Root");
    return pdf_dict_gets(p->ctx, root, "OutputIntents");
}

int pdfGetOutputIntentCount(pdf_instance *p)
{
    int n = 0;
    if (!p || !p->pdf)
        return 0;
    fz_var(n);
    fz_try(p->ctx) n = pdf_array_len(p->ctx, output_intents(p));
    fz_catch(p->ctx) n = 0;
    return n;
}

// The bytes of a profile stream into a buffer of the instance; 1, or 0 when it cannot be read.
static int load_profile(pdf_instance *p, pdf_obj *stream, fz_buffer **keep, pdf_color_space *out)
{
    fz_buffer *buf = nullptr;
    fz_var(buf);
    fz_try(p->ctx) buf = pdf_load_stream(p->ctx, stream);
    fz_catch(p->ctx) buf = nullptr;
    if (!buf)
        return 0;
    unsigned char *data = nullptr;
    size_t n = fz_buffer_storage(p->ctx, buf, &data);
    *keep = buf;
    out->profile = data;
    out->profile_length = (uint32_t)n;
    return 1;
}

int pdfGetOutputIntent(pdf_instance *p, int index, pdf_color_space *intent)
{
    if (!p || !intent || index < 0 || index >= pdfGetOutputIntentCount(p))
        return 0;
    intent->type = 6;
    intent->profile = nullptr;
    intent->profile_length = 0;
    if (p->intent_buffer)
        fz_drop_buffer(p->ctx, p->intent_buffer);
    p->intent_buffer = nullptr;
    pdf_obj *profile = nullptr;
    fz_var(profile);
    fz_try(p->ctx)
    {
        pdf_obj *entry = pdf_array_get(p->ctx, output_intents(p), index);
        profile = pdf_dict_gets(p->ctx, entry, "DestOutputProfile");
    }
    fz_catch(p->ctx) profile = nullptr;
    return profile && load_profile(p, profile, &p->intent_buffer, intent);
}

// Records one colour space object of the page.
static void add_space(pdf_instance *p, pdf_obj *cs)
{
    if (!cs || p->space_count >= max_spaces)
        return;
    fz_context *ctx = p->ctx;
    pdf_color_space s = {-1, nullptr, 0};
    fz_buffer *keep = nullptr;
    if (pdf_is_name(ctx, cs)) {
        const char *n = pdf_to_name(ctx, cs);
        s.type = std::strcmp(n, "DeviceRGB") == 0 ? 0 : std::strcmp(n, "DeviceCMYK") == 0 ? 1
                                                     : std::strcmp(n, "DeviceGray") == 0 ? 2 : -1;
    } else if (pdf_is_array(ctx, cs) && pdf_array_len(ctx, cs) >= 2 &&
               std::strcmp(pdf_to_name(ctx, pdf_array_get(ctx, cs, 0)), "ICCBased") == 0) {
        s.type = 6;
        if (!load_profile(p, pdf_array_get(ctx, cs, 1), &keep, &s))
            s.type = -1;
    }
    if (s.type < 0)
        return;
    p->spaces[p->space_count] = s;
    p->space_buffers[p->space_count] = keep;
    p->space_count++;
}

// Collects the colour spaces of the page's resources and of its images, once per page.
static void collect_spaces(pdf_instance *p)
{
    if (p->space_count > 0 || !p->page || !p->pdf)
        return;
    fz_context *ctx = p->ctx;
    pdf_page *page = pdf_page_from_fz_page(ctx, p->page);
    if (!page)
        return;
    fz_try(ctx)
    {
        pdf_obj *res = pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(Resources));
        pdf_obj *spaces = pdf_dict_gets(ctx, res, "ColorSpace");
        for (int i = 0, n = pdf_dict_len(ctx, spaces); i < n; i++)
            add_space(p, pdf_dict_get_val(ctx, spaces, i));
        pdf_obj *xobjects = pdf_dict_gets(ctx, res, "XObject");
        for (int i = 0, n = pdf_dict_len(ctx, xobjects); i < n; i++) {
            pdf_obj *x = pdf_dict_get_val(ctx, xobjects, i);
            if (pdf_name_eq(ctx, pdf_dict_gets(ctx, x, "Subtype"), PDF_NAME(Image)))
                add_space(p, pdf_dict_gets(ctx, x, "ColorSpace"));
        }
    }
    fz_catch(ctx) {}
}

int pdfGetColorSpaceCount(pdf_instance *p)
{
    if (!p)
        return 0;
    collect_spaces(p);
    return p->space_count;
}

int pdfGetColorSpaceObj(pdf_instance *p, int index, pdf_color_space *space)
{
    if (!p || !space || index < 0 || index >= pdfGetColorSpaceCount(p))
        return 0;
    *space = p->spaces[index];
    return 1;
}
