// page_delivery: pages, elements and images made of finished previews and placed on their
// paper, refined tiles as images of their own, and the grey display.
#include "sources/page_delivery.h"

#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <utility>

#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "sources/page_word.h"
#include "sources/pdf_document.h"
#include "sources/source_image.h"

// Turns a rendered preview into the objects the editor shows: a pixmap, the image holding it, the
// element placing the image and the page holding the element. build_delivered_page goes through
// that whole chain, and the element comes last because its placement reads both the image's sizes
// and the page's paper. build_tile_image stops at an image with one filled tile slot. Print-job
// pages take the element's box from the job paper, while file sources work theirs out from paper,
// rotation and aspect. An unusable preview gives null; otherwise the result is allocated with new
// and passes to the caller.
job_paper job_paper_from(const document_paper &p)
{
    job_paper j;
    // Page lengths are in 1/100 inch and the document's paper is ten times finer: 8270 becomes
    // 827. The divisor 10.0 keeps the fraction, so 8267 becomes 826.7.
    j.width = p.paper.width / 10.0;
    j.height = p.paper.height / 10.0;
    j.top = p.paper.top / 10.0;
    j.left = p.paper.left / 10.0;
    j.right = p.paper.right / 10.0;
    j.bottom = p.paper.bottom / 10.0;
    j.borderless = p.paper.borderless;
    j.elementWidth = p.paper.extra[0] / 10.0;
    j.elementHeight = p.paper.extra[1] / 10.0;
    j.elementX = p.paper.extra[2] / 10.0;
    j.elementY = p.paper.extra[3] / 10.0;
    // From here on the values are copied unscaled; only the paper's lengths and the element box
    // are divided.
    j.offsetX = p.offsetX;
    j.offsetY = p.offsetY;
    j.thumbWidth = p.thumbWidth;
    j.jobValue = p.jobValue;
    return j;
}

// Bit 1 stands for RGB and bit 2 for CMYK: 3 gives mixed, 2 gives CMYK, and both 1 and 0 give RGB.
int32_t colour_mark_of(int32_t colour_flags)
{
    const bool rgb = colour_flags & 1, cmyk = colour_flags & 2;
    return cmyk ? (rgb ? colour_mark_mixed : colour_mark_cmyk) : colour_mark_rgb;
}

// With an image, the new pixmap is stored in one of its tile slots and the returned pointer is
// that same pixmap, so the caller must not delete it separately. Without an image the caller owns
// it.
QPixmap *pixmap_from_preview(const preview_bitmap *p, bool premultiplied, image *img,
                             int32_t proof_state)
{
    // A row needs 4 bytes per pixel, so a width of 100 needs a bpl of at least 400; less would
    // make the copy read past the rows.
    if (!p || !p->display || p->width <= 0 || p->height <= 0 || p->bpl < p->width * 4)
        return nullptr;
    int32_t rows = p->is_tile && p->tile_height > 0 ? p->tile_height : p->height;
    // The tile height may not exceed the bitmap's own height, or the view would reach beyond its
    // rows.
    rows = std::min(rows, p->height);
    // This QImage only borrows the preview's memory. The copy below gives the pixmap its own
    // pixels, so the preview may be released afterwards.
    const QImage view(p->display, p->width, rows, p->bpl,
                      premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
    QPixmap *pixmap = new QPixmap(QPixmap::fromImage(view.copy(0, 0, p->width, rows)));
    if (img) {
        // Every slot is emptied, not just the one to be filled, so the image ends up with a single
        // tile and pointers to its earlier tile pixmaps become invalid.
        for (imageTile &t : img->tiles) {
            delete t.pixmap;
            t = imageTile();
        }
        // An index outside the slots goes to the nearest one: -1 is stored in slot 0.
        const int slot = std::clamp(p->tile_index, 0, preview_max_tiles - 1);
        img->tiles[slot].pixmap = pixmap;
        img->tiles[slot].dpi = p->resolution;
        img->tiles[slot].proofStamp = proof_state;
        img->pixWidth = p->width;
        // The height of the whole page where it is known, not that of the tile just stored.
        img->pixHeight = p->full_height > 0 ? p->full_height : p->height;
    }
    return pixmap;
}

namespace {

// The image of a whole page: preview pixmap, tiles of the geometry, levels and origin.
image *new_page_image(const delivered_preview &d, QPixmap *pixmap, const document *doc)
{
    image *img = new image();
    img->pixmap = pixmap;
    img->pixWidth = pixmap->width();
    img->pixHeight = pixmap->height();
    // A print-job page uses the geometry kept in the document. The image stores only the pointer,
    // so the document, or the delivery's geometry, must outlive it.
    const preview_geometry *g =
        d.source == page_source_printjob && doc ? &doc->jobPageInfo : d.geometry;
    img->pageInfo = g;
    // The level count is checked because it indexes resolutions below: with 3 levels, maxDpi comes
    // from entry 2. Out of range, the tile count and maxDpi keep their defaults.
    if (g && g->level_count >= 1 && g->level_count <= preview_max_levels) {
        img->tileCount = std::clamp(g->tile_count, 0, preview_max_tiles);
        for (int i = 0; i < img->tileCount; ++i)
            img->tiles[i].height = static_cast<int32_t>(g->tile_height[i]);
        img->maxDpi = g->resolutions[g->level_count - 1];
    }
    img->kind = d.source == page_source_printjob ? image_kind_job
                : d.source == page_source_images ? image_kind_file
                                                 : image_kind_pdf;
    img->sourcePage = d.page_number;
    img->dpiX = img->dpiY = img->initialWidth = img->initialHeight = d.preview->resolution;
    img->proofState = d.proof_state;
    img->proofFlag = d.proof_state & proof_state_bit;
    return img;
}

// The fraction of a size that a margin takes, 0 without a size.
double fraction(double margin, double size) { return size > 0 ? std::max(0.0, margin / size) : 0; }

// The description of a file source's picture, copied into the image before it is placed.
void describe_file_image(image *img, const source_preview *f)
{
    const source_image *si = f->image;
    const pdf_document *doc = f->document;
    // A PDF document takes precedence over a source image; with neither, the paths stay unset.
    if (doc) {
        img->filePath = doc->given_path;
        img->pdfPath = doc->path;
    } else if (si) {
        img->filePath = si->path;
    }
    img->sourceName = f->name;
    img->iccName = f->profile_description;
    img->bitsPerSample = f->bits_per_sample;
    img->colourFlags = f->colour_flags;
    img->flags = f->mode_flags;
    img->pageIndex = f->page_number;
    img->docId = f->document_id;
    img->sourcePixelWidth = f->native_width;
    img->sourcePixelHeight = f->native_height;
    // Must be set before the blank margins, which are fractions of it: a margin of 55 on a height
    // of 1100 gives 0.05. Without a native physical size, the working size stands in.
    img->baseWidth = f->native_physical_width > 0 ? f->native_physical_width : f->working_width;
    img->baseHeight = f->native_physical_height > 0 ? f->native_physical_height : f->working_height;
    img->origWidth = f->working_width;
    img->origHeight = f->working_height;
    // Blank margins only where a page has them (PDF pages; image files have none).
    img->blankTop = fraction(f->top_margin, img->baseHeight);
    img->blankBottom = fraction(f->bottom_margin, img->baseHeight);
    img->blankLeft = fraction(f->left_margin, img->baseWidth);
    img->blankRight = fraction(f->right_margin, img->baseWidth);
}

// The box of a print-job page's element on its paper.
void place_job_box(page_element *e, const job_paper &paper)
{
    e->fullWidth = e->width = paper.elementWidth;
    e->fullHeight = e->height = paper.elementHeight;
    e->fullX = e->x = paper.elementX;
    e->fullY = e->y = paper.elementY;
}

// The element of a print-job page: the job page's element place and size.
void place_job_element(page_element *e, const job_paper &paper, const preview_geometry *g)
{
    place_job_box(e, paper);
    // A provisional crop in inches, taken from the paper. build_delivered_page replaces it once
    // the image has a base size.
    e->cropWidth = e->pg->width / 100;
    e->cropHeight = e->pg->height / 100;
    if (g && g->width > 0 && g->height > 0) {
        e->img->pixWidth = static_cast<double>(g->width);
        e->img->pixHeight = static_cast<double>(g->height);
    }
}

// The element of a file source's picture: turned by the orientation setting (and a PDF page
// by auto-rotation), sized to the paper, the PDF page or the picture's own size, given the
// picture's aspect, then centred or scaled onto the paper. Its crop is the whole source, set
// by the caller.
void place_file_element(page_element *e, const delivered_preview &d, const document_paper &placing)
{
    page *pg = e->pg;
    image *img = e->img;
    const bool pdf = d.source == page_source_pdf;
    const int32_t flags = d.file ? d.file->mode_flags : 0;
    // Only the two lowest bits count, so the rotation is always 0, 90, 180 or 270 degrees.
    int32_t rotation = 90 * (placing.orientation & 3);
    bool turned = rotation == 90 || rotation == 270;
    // An expansion of 3 on a borderless page gives a factor of 1.03; with borders the setting has
    // no effect.
    const double grow = pg->borderless ? (100.0 + placing.borderlessExpand) / 100.0 : 1.0;
    // The PDF page's own size, 1/100 inch.
    const double pdf_w = img->baseWidth, pdf_h = img->baseHeight;
    if (pdf && (flags & pdf_flag_auto_rotate) && pdf_w > 0 && pdf_h > 0) {
        // The area as the orientation setting turns it.
        const bool page_landscape = pdf_h < pdf_w;
        const bool area_landscape =
            turned ? pg->width < pg->height : pg->height < pg->width;
        // A landscape PDF page of 1100 x 850 on portrait paper of 827 x 1169 gets a further
        // quarter turn. Equal sides count as portrait.
        if (page_landscape != area_landscape) {
            rotation = (rotation + 90) % 360;
            turned = !turned;
        }
    }
    double fw = (turned ? pg->height : pg->width) * grow;
    double fh = (turned ? pg->width : pg->height) * grow;
    bool nominal = false;
    // Both flags start from the PDF page's own size, which also drops the borderless expansion.
    if (pdf && (flags & (pdf_flag_original_size | pdf_flag_shrink)) && pdf_w > 0 && pdf_h > 0) {
        fw = turned ? pdf_h : pdf_w;
        fh = turned ? pdf_w : pdf_h;
    } else if (!pdf && img->origWidth > 0 && img->origHeight > 0) {
        const double nw = turned ? img->origHeight : img->origWidth;
        const double nh = turned ? img->origWidth : img->origHeight;
        // Only a picture smaller than the box on both sides keeps its own size. It is then passed
        // to scale_to_paper with the same argument as a shrunk PDF page.
        if (nw < fw && nh < fh) {
            fw = nw;
            fh = nh;
            nominal = true;
        }
    }
    e->rotation = rotation;
    // The picture's pixel aspect decides which side of the box it fills.
    const double pw = d.preview->width;
    const double ph = d.preview->full_height > 0 ? d.preview->full_height : d.preview->height;
    img->pixWidth = pw;
    img->pixHeight = ph;
    // Fits the picture's aspect into the box. A picture of 2000 x 1000 in a box of 800 x 1000 has
    // r = 2 against 0.8, so the width stays 800 and the height becomes 400. The guards keep the
    // divisions from meeting a zero.
    if (pw > 0 && ph > 0 && fh > 0) {
        const double r = turned ? ph / pw : pw / ph;
        if (r <= fw / fh)
            fw = fh * r;
        else
            fh = fw / r;
    }
    e->fullWidth = e->width = fw;
    e->fullHeight = e->height = fh;
    e->fullX = e->x = 0;
    e->fullY = e->y = 0;
    // Tested first, so original size wins when the shrink flag is set too. A page wider than the
    // paper gets a negative x: (827 - 1100) / 2 = -136.5, overhanging equally on both sides.
    if (pdf && (flags & pdf_flag_original_size)) {
        e->fullX = e->x = (pg->width - fw) / 2;
        e->fullY = e->y = (pg->height - fh) / 2;
    } else {
        e->scale_to_paper((flags & pdf_flag_shrink) || nominal, false);
    }
}

} // namespace

// Also works on a page that already has elements: those with a print-job image are boxed anew, and
// other elements keep their place.
void put_on_job_paper(page *pg, const job_paper &paper)
{
    if (!pg)
        return;
    pg->width = paper.width;
    pg->height = paper.height;
    pg->top = paper.top;
    pg->left = paper.left;
    pg->right = paper.right;
    pg->bottom = paper.bottom;
    pg->borderless = paper.borderless;
    // Reads thumbWidth, which must therefore be set before the call. A width of 100 on paper of
    // 827 x 1169 gives 116900 / 827 = 141. Paper narrower than 1 would truncate to a zero divisor,
    // hence the test.
    pg->thumbHeight = paper.width >= 1
                          ? static_cast<int32_t>(static_cast<int64_t>(pg->thumbWidth) *
                                                 static_cast<int64_t>(paper.height) /
                                                 static_cast<int64_t>(paper.width))
                          : 0;
    for (page_element *e : pg->elements)
        if (e && e->img && e->img->kind == image_kind_job)
            place_job_box(e, paper);
}

page *build_delivered_page(const delivered_preview &d, const job_paper &paper,
                           const document_paper &placing, document *doc)
{
    const bool file = d.source != page_source_printjob;
    // Made before the image and the page, so that a failure leaves nothing to release.
    QPixmap *pixmap =
        pixmap_from_preview(d.preview, file && d.file && d.file->premultiplied, nullptr, 0);
    if (!pixmap)
        return nullptr;
    image *img = new_page_image(d, pixmap, doc);
    // Has to come before place_file_element, which reads the base and working sizes filled in
    // here.
    if (file && d.file)
        describe_file_image(img, d.file);

    page *pg = new page();
    pg->offsetX = paper.offsetX;
    pg->offsetY = paper.offsetY;
    pg->thumbWidth = paper.thumbWidth;
    put_on_job_paper(pg, paper);
    // For file sources a valid first sheet replaces the job paper just applied, thumbnail sizes
    // included. It must do so before the element is placed, since placement reads the page's size.
    if (file && placing.firstSheet.valid) {
        const document_sheet &s = placing.firstSheet;
        pg->width = s.width;
        pg->height = s.height;
        pg->top = s.top;
        pg->left = s.left;
        pg->right = s.right;
        pg->bottom = s.bottom;
        pg->borderless = s.borderless;
        pg->thumbWidth = s.thumbWidth;
        pg->thumbHeight = s.thumbHeight;
    }
    pg->pageNumber = d.page_number;
    pg->jobValue = paper.jobValue;
    pg->doc = doc;

    page_element *e = new page_element();
    e->img = img;
    e->pg = pg;
    e->z = 1000;
    e->sourceDpiX = e->sourceDpiY = d.preview->resolution;
    if (file) {
        place_file_element(e, d, placing);
    } else {
        place_job_element(e, paper, img->pageInfo);
        // The job page's natural size: its pixels at the highest level, which are also the
        // pixels its picture item measures in.
        const preview_geometry *g = img->pageInfo;
        // Pixels at the highest resolution give the size in 1/100 inch: 4960 pixels at 600 dpi are
        // 4960 * 100 / 600 = 826.7.
        if (g && img->maxDpi > 0) {
            img->baseWidth = static_cast<double>(g->width) * 100 / img->maxDpi;
            img->baseHeight = static_cast<double>(g->height) * 100 / img->maxDpi;
            img->sourcePixelWidth = static_cast<int32_t>(g->width);
            img->sourcePixelHeight = static_cast<int32_t>(g->height);
        }
        img->colourFlags = colour_mark_of(d.preview->colour_flags);
    }
    // The whole source is visible, at whatever size it is placed: its own size in inches.
    if (img->baseWidth > 0 && img->baseHeight > 0) {
        // Overrides the crop that place_job_element took from the paper; a base width of 850 gives
        // 8.5 inches.
        e->cropWidth = img->baseWidth / 100;
        e->cropHeight = img->baseHeight / 100;
    }
    pg->elements.append(e);
    return pg;
}

// The pixmap goes into a tile slot and not into the image's own pixmap member, unlike the image of
// a whole page.
image *build_tile_image(const delivered_preview &d, int32_t index)
{
    image *img = new image();
    if (!pixmap_from_preview(d.preview, d.file && d.file->premultiplied, img, d.proof_state)) {
        // The failed call returned before storing any pixmap, so deleting the image is all the
        // cleanup needed.
        delete img;
        return nullptr;
    }
    img->pageInfo = d.geometry;
    // Without a geometry the preview's own count is used, and it is at least 1 because this image
    // does hold a tile.
    img->tileCount = d.geometry ? std::clamp(d.geometry->tile_count, 0, preview_max_tiles)
                                : std::max(1, d.preview->num_tiles);
    img->index = index;
    img->sourcePage = d.page_number;
    img->kind = d.source == page_source_printjob ? image_kind_job
                : d.source == page_source_images ? image_kind_file
                                                 : image_kind_pdf;
    img->dpiX = img->dpiY = d.preview->resolution;
    img->proofState = d.proof_state & proof_config_mask;
    img->proofFlag = d.proof_state & proof_state_bit;
    return img;
}

// Works in place on 4-byte pixels and leaves the fourth byte, alpha in a little-endian ARGB32
// image, as it is. A buffer that fails the checks stays unchanged.
void convert_to_grey(unsigned char *pixels, int32_t width, int32_t height, int32_t step)
{
    if (!pixels || width <= 0 || height <= 0 || step < width * 4)
        return;
    for (int32_t y = 0; y < height; ++y) {
        // The row offset is computed in 64 bits, so y * step cannot overflow on a large bitmap.
        unsigned char *p = pixels + static_cast<int64_t>(y) * step;
        for (int32_t x = 0; x < width; ++x, p += 4) {
            // In that byte order the weights apply to blue, green and red. They add up to 0.99 and
            // the cast truncates, so white (255) becomes 252 and the sum cannot exceed a byte.
            const unsigned char g =
                static_cast<unsigned char>(0.07 * p[0] + 0.71 * p[1] + 0.21 * p[2]);
            p[0] = p[1] = p[2] = g;
        }
    }
}
