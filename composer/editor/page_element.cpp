// Placement of a picture on its paper: scaling to the paper, shrinking into the printable area
// and the source's natural size.
#include "editor/page_element.h"

#include "editor/image.h"
#include "editor/page.h"

#include <QtGlobal>
#include <algorithm>

namespace {

// Geometry needs a paper, a source and a visible size; anything else is left as it was.
bool placeable(const page_element &e, const char *what)
{
    // Callers divide by these sizes, so a zero would spread infinities or NaN through the
    // geometry.
    if (e.img && e.pg && e.width > 0 && e.height > 0 && e.fullWidth > 0 && e.fullHeight > 0)
        return true;
    qWarning("%s: element without paper, source or visible size left unchanged", what);
    return false;
}

} // namespace

void page_element::scale_to_paper(bool keep_size, bool fill)
{
    if (!placeable(*this, "scale_to_paper"))
        return;
    const bool file = img->kind == image_kind_file;
    const double area_w = file ? pg->width - pg->left - pg->right : pg->width;
    const double area_h = file ? pg->height - pg->top - pg->bottom : pg->height;
    double target_w = area_w, target_h = area_h;
    if (pg->borderless) {
        // The expansion is a percentage: 4 gives a factor of 1.04. area_w and area_h stay as they
        // are, so the centring below splits the overhang: 832 wide on 800 starts at -16.
        const double grow = (100.0 + pg->borderless_expand()) / 100.0;
        target_w *= grow;
        target_h *= grow;
    }
    const double aspect = width / height;
    const double old_w = width, old_x = x, old_y = y;
    double w = width, h = height;
    if (!(keep_size && w < area_w && h < area_h)) {
        w = target_w;
        h = target_w / aspect;
    }
    // The width was tried first; the height takes over where it overflows or, with fill, falls
    // short. A 400 by 200 picture on 800 by 1100 becomes 800 by 400 when fitted and 2200 by 1100
    // when filling.
    if (fill ? h < target_h : h > target_h) {
        h = target_h;
        w = target_h * aspect;
    }
    // Tested before any field is written, so a refusal leaves the element whole; the negated form
    // also catches NaN.
    if (!(w > 0 && h > 0)) {
        qWarning("scale_to_paper: paper without area, element left unchanged");
        return;
    }
    width = w;
    height = h;
    x = (area_w - w) / 2;
    y = (area_h - h) / 2;
    if (file) {
        x += pg->left;
        y += pg->top;
    }
    const double ratio = w / old_w;
    fullWidth *= ratio;
    fullHeight *= ratio;
    // The offset between the two corners grows with the picture, which keeps the crop. With x 100,
    // fullX 80, ratio 2 and a new x of 50, fullX becomes 10.
    fullX = x - (old_x - fullX) * ratio;
    fullY = y - (old_y - fullY) * ratio;
    if (!fill && !pg->borderless && !file)
        fit_content_to_printable_area(1);
}

void page_element::fit_content_to_printable_area(int32_t mode)
{
    if (!placeable(*this, "fit_content_to_printable_area"))
        return;
    // The source's blank margins in the element's orientation: at 90 degrees the source's
    // left margin lies at the top.
    const double sides[4] = {img->blankTop, img->blankLeft, img->blankBottom, img->blankRight};
    // The second modulo brings negative turns into 0 to 3: -90 gives -1, then 3. sides runs
    // anticlockwise, so at q = 1 the top takes blankLeft and the left takes blankBottom.
    const int q = ((rotation / 90) % 4 + 4) % 4;
    double bt = sides[q], bl = sides[(q + 1) % 4], bb = sides[(q + 2) % 4];
    double br = sides[(q + 3) % 4];
    if (mode >= 2)
        bt = bb = std::min(bt, bb);
    if (mode >= 3)
        bl = br = std::min(bl, br);

    // Blank still visible on each side, then content reaching into each margin.
    const double vt = std::max(0.0, bt * fullHeight - (y - fullY));
    // Blanks are fractions of the full size, and what the crop already removed no longer counts:
    // 0.1 of 800 less 30 cropped leaves 50.
    const double vl = std::max(0.0, bl * fullWidth - (x - fullX));
    const double vr = std::max(0.0, br * fullWidth - (fullWidth - (x - fullX) - width));
    const double vb = std::max(0.0, bb * fullHeight - (fullHeight - (y - fullY) - height));
    const double it = std::max(0.0, (pg->top - y) - vt);
    const double il = std::max(0.0, (pg->left - x) - vl);
    const double ir = std::max(0.0, (pg->right - (pg->width - x - width)) - vr);
    const double ib = std::max(0.0, (pg->bottom - (pg->height - y - height)) - vb);

    const double h = (width - il - ir) / width;
    const double v = (height - it - ib) / height;
    const double s = std::min(h, v);
    if (!(s > 0)) {
        qWarning("fit_content_to_printable_area: no printable room, element left unchanged");
        return;
    }
    const double nw = width * s, nh = height * s;
    double nx = (width * h - nw) / 2 + il + x;
    double ny = it + (height * v - nh) / 2 + y;
    // The height decided the factor, leaving spare width: the picture is centred on its old full
    // rectangle, then moved so that its content clears the left margin and, taking precedence, the
    // right one.
    if (h > v) {
        nx = std::max(pg->left - bl * nw, fullX + (fullWidth - nw) / 2);
        if (nx + nw * (1 - br) > pg->width - pg->right)
            nx = pg->width - pg->right - nw * (1 - br);
    } else {
        ny = std::max(pg->top - bt * nh, fullY + (fullHeight - nh) / 2);
        if (ny + nh * (1 - bb) > pg->height - pg->bottom)
            ny = pg->height - pg->bottom - nh * (1 - bb);
    }
    const double old_x = x, old_y = y;
    x = nx;
    y = ny;
    width = nw;
    height = nh;
    fullWidth *= s;
    fullHeight *= s;
    fullX = nx - (old_x - fullX) * s;
    fullY = ny - (old_y - fullY) * s;
}

void page_element::set_original_size()
{
    if (!placeable(*this, "set_original_size"))
        return;
    const bool nominal = img->origWidth != 0;
    const double nat_w = nominal ? img->origWidth : img->baseWidth;
    const double nat_h = nominal ? img->origHeight : img->baseHeight;
    if (!(nat_w > 0 && nat_h > 0)) {
        qWarning("set_original_size: source without a size, element left unchanged");
        return;
    }
    // fullWidth and fullHeight are measured after the turn, so at a quarter turn the source's
    // width lies along fullHeight. With fullHeight 300 and a natural width of 600, d is 2.
    const bool turned = rotation == 90 || rotation == 270;
    const double d = nat_w / (turned ? fullHeight : fullWidth);
    width *= d;
    height *= d;
    fullWidth = turned ? nat_h : nat_w;
    fullHeight = turned ? nat_w : nat_h;
}

void page_element::refresh_image_resolution()
{
    // Fractions are dropped on both sides, so 300.2 against 300.9 is no change.
    if (img && static_cast<int64_t>(sourceDpiX) != static_cast<int64_t>(img->dpiX)) {
        sourceDpiX = img->dpiX;
        sourceDpiY = img->dpiY;
    }
}

bool page_element::compareZ(const page_element *a, const page_element *b)
{
    return a && b && a->z < b->z;
}
