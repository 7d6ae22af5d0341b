// Elements made by a relayout: one source page or picture in an n-up position of a sheet, or
// in one cell of a grid, turned to the place's orientation, fitted or cropped, and centred.
#include "editor/cellGrid.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"

#include <QtGlobal>
#include <algorithm>

namespace {

// The rectangle an element is placed into, 1/100 inch.
struct place_box {
    double x, y, w, h;
};

// A new element showing the whole source at its current resolution; null without an extent.
page_element *whole_source_element(image *img, double *src_w, double *src_h)
{
    if (!img)
        return nullptr;
    img->update_base_size();
    if (!page_element::source_extent(img, src_w, src_h)) {
        qWarning("page_element::make: source %d without a size, no object made", img->index);
        return nullptr;
    }
    auto *e = new page_element();
    e->img = img;
    e->cropTop = e->cropLeft = 0;
    e->cropWidth = *src_w;
    e->cropHeight = *src_h;
    e->sourceDpiX = img->dpiX;
    e->sourceDpiY = img->dpiY;
    e->z = 1000;
    e->rotation = 0;
    return e;
}

// The n-up position pos of an area: halves side by side on a landscape sheet, else stacked;
// quarters in reading order.
place_box nup_cell(const place_box &area, bool landscape_sheet, int32_t nup, int32_t pos)
{
    if (nup == 2) {
        if (landscape_sheet)
            return {area.x + (pos == 1 ? area.w / 2 : 0), area.y, area.w / 2, area.h};
        return {area.x, area.y + (pos == 1 ? area.h / 2 : 0), area.w, area.h / 2};
    }
    if (nup == 4)
        return {area.x + (pos % 2) * area.w / 2, area.y + (pos / 2) * area.h / 2, area.w / 2,
                area.h / 2};
    return area;
}

} // namespace

bool page_element::source_extent(const image *img, double *w, double *h)
{
    double sw = 0, sh = 0;
    if (img && img->kind == image_kind_job) {
        const preview_geometry *info = img->pageInfo;
        const int32_t top = info ? std::min(info->level_count, (int32_t)preview_max_levels) - 1 : -1;
        if (top >= 0 && info->resolutions[top] > 0) {
            sw = (double)info->width / info->resolutions[top];
            sh = (double)info->height / info->resolutions[top];
        }
    } else if (img) {
        sw = img->baseWidth / 100;
        sh = img->baseHeight / 100;
    }
    *w = sw;
    *h = sh;
    return sw > 0 && sh > 0;
}

page_element *page_element::make_nup(image *img, const page &tmpl, const page &target,
                                     int32_t nup, int32_t pos, bool wholeSheet)
{
    double sw = 0, sh = 0;
    page_element *e = whole_source_element(img, &sw, &sh);
    if (!e)
        return nullptr;

    place_box area = wholeSheet ? place_box{0, 0, target.width, target.height}
                                : place_box{tmpl.left, tmpl.top, target.width - tmpl.left - tmpl.right,
                                            target.height - tmpl.top - tmpl.bottom};
    if (tmpl.borderless) {
        const double grow = tmpl.borderless_expand();
        const double dx = grow * area.w / 200, dy = grow * area.h / 200;
        area = {area.x - dx, area.y - dy, area.w + 2 * dx, area.h + 2 * dy};
    }
    const place_box cell = nup_cell(area, target.width > target.height, nup, pos);

    const bool landscape_source = sh < sw;
    const bool turned = landscape_source ? cell.w < cell.h : cell.h < cell.w;
    const double p = turned ? sh / sw : sw / sh;
    double w, h;
    if (p < cell.w / cell.h) {
        h = cell.h;
        w = p * cell.h;
    } else {
        w = cell.w;
        h = cell.w / p;
    }
    e->rotation = turned ? 90 : 0;
    e->x = e->fullX = cell.x + (cell.w - w) / 2;
    e->y = e->fullY = cell.y + (cell.h - h) / 2;
    e->width = e->fullWidth = w;
    e->height = e->fullHeight = h;
    if (!(w > 0 && h > 0)) {
        qWarning("page_element::make_nup: no room on the sheet, no object made");
        delete e;
        return nullptr;
    }
    // A borderless page keeps its widening: only a sheet with margins is fitted against them.
    if (wholeSheet && !tmpl.borderless) {
        e->pg = const_cast<page *>(&target);
        e->fit_content_to_printable_area(nup);
        e->pg = nullptr;
    }
    return e;
}

page_element *page_element::make_cell(image *img, const cellGrid &grid, int32_t c, int32_t r)
{
    double sw = 0, sh = 0;
    page_element *e = whole_source_element(img, &sw, &sh);
    if (!e)
        return nullptr;

    const double bw = grid.cellWidth - 2 * grid.margin, bh = grid.cellHeight - 2 * grid.margin;
    const double bx = (grid.hGap + grid.cellWidth) * c + grid.x0 + grid.margin;
    const double by = (grid.vGap + grid.cellHeight) * r + grid.y0 + grid.margin;
    if (!(bw > 0 && bh > 0)) {
        qWarning("page_element::make_cell: cell without room, no object made");
        delete e;
        return nullptr;
    }

    bool turned;
    if (grid.autoRotate)
        turned = (sw / sh <= 1) != (grid.cellWidth / grid.cellHeight <= 1);
    else
        turned = grid.swapped != 0;
    e->rotation = turned ? 90 : 0;

    const double p = turned ? sh / sw : sw / sh;
    double w, h;
    const bool height_fills = grid.crop ? bw < p * bh : p * bh < bw;
    if (height_fills) {
        w = p * bh;
        h = bh;
    } else {
        w = bw;
        h = bw / p;
    }
    e->fullX = e->x = bx;
    e->fullY = e->y = by;
    e->fullWidth = e->width = w;
    e->fullHeight = e->height = h;

    // What overflows the box is cut equally on both sides; the element's width is the
    // source's height when turned.
    if (w > bw) {
        const double f = (1 - bw / w) / 2;
        e->width = bw;
        if (turned) {
            e->cropTop = f * sh;
            e->cropHeight = sh * (1 - 2 * f);
        } else {
            e->cropLeft = f * sw;
            e->cropWidth = sw * (1 - 2 * f);
        }
        e->fullX -= f * w;
    }
    if (h > bh) {
        const double f = (1 - bh / h) / 2;
        e->height = bh;
        if (turned) {
            e->cropLeft = f * sw;
            e->cropWidth = sw * (1 - 2 * f);
        } else {
            e->cropTop = f * sh;
            e->cropHeight = sh * (1 - 2 * f);
        }
        e->fullY -= f * h;
    }

    const double dx = (bw - e->width) / 2, dy = (bh - e->height) / 2;
    e->x += dx;
    e->fullX += dx;
    e->y += dy;
    e->fullY += dy;
    return e;
}
