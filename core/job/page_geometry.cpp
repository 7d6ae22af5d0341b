// Page geometry of the job settings: the layout area, image area and scales for borderless,
// disc and scaled page sizes of the printer description. Lengths in 1/1000 inch.
#include "job/qffilter_class.h"

#include "support/support.h"

// Half the side of the disc's printable square (140 mm).
static const int64_t disc_half = 2755;

int qffilter_class::setup_custom_page()
{
    job_settings &s = settings_;
    const desc_pagesize *entry = nullptr;
    for (int i = 0; i < descr_->pagesize_count; i++)
        if (descr_->pagesizes[i].id == page_->size_number)
            entry = &descr_->pagesizes[i];
    if (!entry) {
        g_os->printerror("qffilter::setup_custom_page: no pagesize description found");
        g_os->printlog("pdrive->pageinfo.pagesize_id = %d, prefs_descr->num_pagesizes = %d",
                       page_->size_number, descr_->pagesize_count);
        return QF_FAILED;
    }
    bool borderless = entry->type == 1;
    int64_t sx, sy;
    s.image_x = entry->offset_x;
    s.image_y = entry->offset_y;
    if (borderless && entry->id < 1000) {
        // The expansion lets the image bleed over the paper's edges; an output that prints
        // nothing beyond the paper (an image file, a page without margins) keeps its size.
        const int32_t *over = descr_->overprint;
        bool bleeds = over[0] || over[1] || over[2] || over[3];
        sx = sy = bleeds ? 1000 + 10 * (int64_t)colour_->borderless_expand : 1000;
    } else {
        sx = ((int64_t)entry->scale_x + 5) / 10;
        sy = ((int64_t)entry->scale_y + 5) / 10;
        // A scale that rounds to nothing would divide by zero: the size is taken unscaled.
        if (sx <= 0 || sy <= 0) {
            g_os->printlog("qffilter::setup_custom_page: page size %d has scale %d/%d, using 100%%",
                           entry->id, entry->scale_x, entry->scale_y);
            sx = sy = 1000;
        }
        if (!borderless) {
            if (entry->type == 2) {
                s.image_x = s.image_y = 0;
                s.area_x = s.center_x - disc_half;
                s.area_y = s.center_y - disc_half;
            } else {
                s.area_width = s.print_width * 1000 / sx;
                s.area_height = s.print_height * 1000 / sy;
            }
            s.scale_x = s.scale_y = 1000;
            return QF_OK;
        }
    }
    const int32_t *over = descr_->overprint;
    s.print_width = s.area_width = s.page_width - over[0] - over[1];
    s.print_height = s.area_height = s.page_height - over[2] - over[3];
    s.area_x = over[0];
    s.area_y = over[2];
    s.image_x += (1000 - sx) * s.print_width / 2000;
    s.image_y += (1000 - sy) * s.print_height / 2000;
    s.image_width = s.print_width * sx / 1000;
    s.image_height = s.print_height * sy / 1000;
    s.scale_x = s.scale_y = 1000;
    return QF_OK;
}
