// qfpreview_class: construction, init and release of the preview cache, its settings and the
// display conversion of cached pixels.
#include "sources/qfpreview_class.h"

#include <cstring>
#include <sys/stat.h>

#include "colour/cmm_class.h"
#include "sources/preview_pixels.h"
#include "sources/preview_render_source.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

// Sets up, configures and tears down the preview cache and converts its pixels for display. The
// constructor only stores defaults; init creates the locks, the event and the colour object, and
// has to succeed before anything that locks is called. The page size then determines levels and
// tiles. release undoes all of it and runs again from the destructor, so it leaves pointers null
// and counts zero.
qfpreview_class::qfpreview_class()
    : page_width_(0), page_height_(0), render_scale_x_(1000), render_scale_y_(1000), page_count_(0),
      colour_warning_(0), table_capacity_(0), table_count_(0), levels_(nullptr), compression_(true),
      base_resolution_(30), highest_resolution_(240), tile_count_(1), softproof_mode_(0),
      black_flag_(0), white_flag_(0), softproof_state_(0), softproof_tables_(),
      softproof_grid_(0), softproof_renderer_(nullptr), job_rgb_profile_(nullptr), cmm_(nullptr), preview_table_(nullptr),
      table_lock_(nullptr), softproof_lock_(nullptr), page_rendered_event_(nullptr),
      running_renders_(0), renderer_factory_(preview_render_source::make),
      renderer_context_(nullptr), level_write_start_(0), tile_pixels_(20000000)
{
    document_path_[0] = 0;
    temp_base_[0] = 0;
    std::memset(&geometry_, 0, sizeof geometry_);
}

qfpreview_class::~qfpreview_class()
{
    release();
}

// Stops at the first failure and leaves what was already created in the members, where release
// finds and frees it.
int qfpreview_class::init()
{
    g_os->make_temp_name(temp_base_);
    table_lock_ = g_os->create_lock();
    softproof_lock_ = g_os->create_lock();
    if (!table_lock_ || !softproof_lock_) {
        g_os->printerror("qfpreview::init: could not initialize critical section");
        return QF_FAILED;
    }
    page_rendered_event_ = g_os->create_event();
    if (!page_rendered_event_) {
        g_os->printerror("qfpreview::init: could not create page_rendered_event");
        return QF_FAILED;
    }
    cmm_ = new cmm_class();
    if (!cmm_) {
        g_os->printerror("qfpreview::init: could not allocate classes");
        return QF_NO_MEMORY;
    }
    cmm_->setup_anyrgb(5, 12, 0);
    return QF_OK;
}

// Rendering and conversion must have ended before this call: the level table is taken apart
// without its lock, and the locks themselves are deleted at the end.
void qfpreview_class::release()
{
    free_softproof();
    if (cmm_) {
        delete cmm_;
        cmm_ = nullptr;
    }
    for (int i = 0; i < table_count_; i++) {
        preview_file &f = levels_[i];
        if (f.pages)
            g_support->memfree(f.pages);
        f.pages = nullptr;
        // Only the file this cache made goes, never one put in its place.
        struct stat st;
        // lstat examines the name itself, so a symbolic link fails the regular-file test; device
        // and inode must also equal those recorded for the level.
        if (lstat(f.path, &st) == 0 && S_ISREG(st.st_mode) && (uint64_t)st.st_dev == f.device &&
            (uint64_t)st.st_ino == f.inode)
            g_os->delete_file(f.path);
    }
    if (levels_)
        g_support->memfree(levels_);
    levels_ = nullptr;
    table_capacity_ = table_count_ = 0;
    if (table_lock_)
        g_os->delete_lock(table_lock_);
    if (softproof_lock_)
        g_os->delete_lock(softproof_lock_);
    if (page_rendered_event_)
        g_os->delete_event(page_rendered_event_);
    table_lock_ = softproof_lock_ = page_rendered_event_ = nullptr;
}

void qfpreview_class::set_document_path(const char *path)
{
    // A null path is stored as an empty string.
    support::safe_strncpy(document_path_, path ? path : "", sizeof document_path_);
}

// The new size stays stored even when the levels cannot be worked out and the call fails.
int qfpreview_class::set_page_size(int32_t width, int32_t height)
{
    page_width_ = width;
    page_height_ = height;
    return initialize_dpi_and_tiles();
}

void qfpreview_class::set_renderer_factory(preview_renderer_factory factory, void *context)
{
    renderer_factory_ = factory ? factory : preview_render_source::make;
    // Returning to the default renderer also drops the context, so the default is never handed
    // data meant for another factory.
    renderer_context_ = factory ? context : nullptr;
}

void qfpreview_class::convert_preview(const unsigned char *src, unsigned char *dst, int64_t count)
{
    // Held from the test of the renderer to the end of the conversion, so no other holder of this
    // lock can replace the renderer in between.
    g_os->lock(softproof_lock_);
    if (softproof_renderer_)
        softproof_display(src, dst, count);
    else
        preview_plain_display(src, dst, count, preview_table_ && preview_table_->grey);
    g_os->unlock(softproof_lock_);
}
