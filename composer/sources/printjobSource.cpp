// printjobSource: forwards the reader threads' requests to the print job; the preview cache
// calls the page callback with its preview_page_record.
#include "sources/printjobSource.h"

#include "sources/printjob.h"
#include "support/result_codes.h"

namespace {

// The source's page callback and its user data, handed to the cache's callback, which runs
// before the cache's call returns.
struct forward_context {
    page_callback callback;
    void *user;
};

int32_t forward_page(int32_t page, int32_t progress, void *user, preview_page_record *record)
{
    forward_context *f = static_cast<forward_context *>(user);
    return f->callback ? f->callback(page, progress, f->user, record) : 0;
}

} // namespace

printjobSource::printjobSource(printjob *job)
    : job_(job), geometry_(job ? job->get_page_info() : nullptr)
{
}

int32_t printjobSource::render_all_pages(bool high, page_callback callback, void *user)
{
    if (!job_)
        return QF_OK;
    if (!geometry_ || geometry_->level_count < 1)
        return QF_ABORTED;
    const int32_t resolution =
        high ? geometry_->resolutions[geometry_->level_count - 1] : geometry_->resolutions[0];
    forward_context f = {callback, user};
    return job_->create_all_previews(resolution, forward_page, &f);
}

int32_t printjobSource::render_tile(int32_t page, int32_t tile, int32_t resolution,
                                    page_callback callback, void *user)
{
    if (!job_)
        return QF_ABORTED;
    forward_context f = {callback, user};
    return job_->create_preview(page, tile, resolution, forward_page, &f);
}

int32_t printjobSource::page_count() { return job_ ? job_->get_page_count() : 0; }

void printjobSource::free_preview(void *preview)
{
    if (job_)
        job_->free_preview(static_cast<preview_bitmap *>(preview));
}

void *printjobSource::get_preview(void *record)
{
    return job_ ? job_->get_preview(static_cast<preview_page_record *>(record)) : nullptr;
}

const preview_geometry *printjobSource::get_geometry(int32_t) { return geometry_; }
