// layout, the automatic side: a template page (plain or CD/DVD label) for the job's document
// and the alignment pattern placed at a random position inside the margins.
#include "job/layout.h"

#include <cstdlib>

#include "support/support.h"

layout::layout()
    : object_count_(0), job_(nullptr), composer_(nullptr), render_format_(0), document_id_(0),
      alignment_document_id_(0), paper_width_(0), paper_height_(0), crop_left_(0), crop_right_(0),
      crop_top_(0), crop_bottom_(0), on_sheet_(false)
{
}

int layout::create_page_layout(job_settings *job, pagerender_class *composer, int render_format,
                               const char *document_name)
{
    job_ = job;
    composer_ = composer;
    render_format_ = render_format;
    paper_width_ = job->page_width;
    paper_height_ = job->page_height;
    composer->set_page_offsets(0, 1, 0);
    // The job's document is the whole sheet: its pages are made for the paper, and the
    // printable area shows the part of them inside the margins.
    document_crops();
    int r = composer->add_document(document_name,
                                   (int)(job->area_width + crop_left_ + crop_right_),
                                   (int)(job->area_height + crop_top_ + crop_bottom_),
                                   &document_id_, render_doc_unknown);
    if (r == 0)
        r = add_alignment_document();
    if (r == 0)
        r = job->cd_mask_outer > 0 ? add_cd_page() : add_single_page();
    g_os->printlog("layout::create_page_layout: auto_rotation is %d", job->rotation);
    return r;
}

int layout::add_job_page(int64_t width, int64_t height)
{
    return composer_->add_page((int)job_->margin_left, (int)job_->margin_right, (int)job_->margin_top,
                               (int)job_->margin_bottom, (int)width, (int)height, (int)job_->render_xdpi,
                               (int)job_->render_ydpi, render_format_);
}

int layout::add_single_page()
{
    int r = add_job_page(paper_width_, paper_height_);
    if (r != 0)
        return r;
    composer_->set_page_transform((int)job_->area_x, (int)job_->area_y, (int)job_->scale_x, (int)job_->scale_y);
    composer_->rotate_page(job_->rotation);
    // Object places are places on the sheet: the printable part starts at the margins.
    int64_t x = job_->image_x + (on_sheet_ ? job_->margin_left : 0);
    int64_t y = job_->image_y + (on_sheet_ ? job_->margin_top : 0);
    r = composer_->add_object(document_id_, 0, 0, (int)crop_left_, (int)crop_right_, (int)crop_top_,
                              (int)crop_bottom_, (int)x, (int)y, (int)job_->image_width,
                              (int)job_->image_height);
    return r != 0 ? r : add_alignment_object();
}

void layout::document_crops()
{
    crop_left_ = crop_right_ = crop_top_ = crop_bottom_ = 0;
    on_sheet_ = false;
    // A disc label shows the whole document on the disc's square.
    if (job_->cd_mask_outer > 0 || job_->print_width <= 0 || job_->print_height <= 0)
        return;
    // The margins in the document's lengths: the area may be a scaled image of the print area.
    crop_left_ = job_->margin_left * job_->area_width / job_->print_width;
    crop_right_ = job_->margin_right * job_->area_width / job_->print_width;
    crop_top_ = job_->margin_top * job_->area_height / job_->print_height;
    crop_bottom_ = job_->margin_bottom * job_->area_height / job_->print_height;
    on_sheet_ = crop_left_ >= 0 && crop_right_ >= 0 && crop_top_ >= 0 && crop_bottom_ >= 0;
    if (!on_sheet_)
        crop_left_ = crop_right_ = crop_top_ = crop_bottom_ = 0;
}

int layout::add_cd_page()
{
    int r = add_job_page(paper_width_, paper_height_);
    if (r != 0)
        return r;
    composer_->set_cd_mask((int)job_->center_x, (int)job_->center_y, (int)job_->cd_mask_inner,
                           (int)job_->cd_mask_outer);
    composer_->set_page_transform((int)job_->area_x, (int)job_->area_y, (int)job_->scale_x, (int)job_->scale_y);
    return composer_->add_object(document_id_, 0, 0, 0, 0, 0, 0, (int)job_->image_x, (int)job_->image_y,
                                 (int)job_->image_width, (int)job_->image_height);
}

int layout::add_two_up_page()
{
    composer_->set_page_offsets(0, 2, 0);
    int r = add_job_page(paper_width_, paper_height_);
    int half = (int)(paper_height_ / 2);
    if (r == 0)
        r = composer_->add_object(document_id_, 0, 270, 0, 0, 0, 0, 0, 0, half, (int)paper_width_);
    if (r == 0)
        r = composer_->add_object(document_id_, 1, 270, 0, 0, 0, 0, 0, half, half, (int)paper_width_);
    return r;
}

int layout::add_alignment_document()
{
    if (!job_->paper_mode_flags)
        return 0;
    char path[QF_PATH_MAX];
    g_os->get_share_dir(path);
    os_class::append_path(path, "dump");
    os_class::append_path(path, "dj970align.prn");
    return composer_->add_document(path, 4000, 1600, &alignment_document_id_, render_doc_unknown);
}

int layout::add_alignment_object()
{
    if (!job_->paper_mode_flags)
        return 0;
    int64_t rx = job_->page_width - job_->margin_left - job_->margin_right - 4000;
    int64_t ry = job_->page_height - job_->margin_top - job_->margin_bottom - 1600;
    // No room left: the pattern sits at the margin.
    if (rx < 0)
        rx = 0;
    if (ry < 0)
        ry = 0;
    int64_t x = (int64_t)(std::rand() / 65536) * rx / 32767 + job_->margin_left;
    int64_t y = (int64_t)(std::rand() / 65536) * ry / 32767 + job_->margin_top;
    int r = composer_->add_object(alignment_document_id_, 0, 0, 0, 0, 0, 0, (int)x, (int)y, 4000, 1600);
    if (r == 0)
        composer_->set_object_template_options(1);
    return r;
}
