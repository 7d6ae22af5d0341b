// qfpreview_class: the level table and its page tables under the table lock, the running-render
// counter, and the level files, created exclusively and reopened only as the cache's own.
#include "sources/qfpreview_class.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sources/preview_lock.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Levels the table grows by, and names tried before a level file is given up.
const int table_step = 10;
const int name_attempts = 1000;

// The level file name of a base name: its ".tmp" dropped, then "_<dpi>.tmp". false when it
// does not fit.
bool level_name(const char *base, int32_t resolution, char *path)
{
    // The last four characters are cut, so ".tmp" has to stand at the end of the base name. For
    // 300 dpi, "qf12.tmp" becomes "qf12_300.tmp".
    char stem[preview_path_size];
    support::safe_strncpy(stem, base, sizeof stem);
    size_t n = std::strlen(stem);
    if (std::strstr(stem, ".tmp") && n >= 4)
        stem[n - 4] = 0;
    int len = std::snprintf(path, preview_path_size, "%s_%d.tmp", stem, resolution);
    // snprintf returns the length it needed, so a name that was cut short is refused instead of
    // being used as a different path.
    return len > 0 && len < preview_path_size;
}

} // namespace

// Creates an empty file and notes its device and inode in the entry. open_own_file later compares
// these to tell whether the path still leads to the same file.
int qfpreview_class::create_level_file(preview_file *entry)
{
    char base[preview_path_size];
    // Works on a copy, because new names are written into base while temp_base_ has to stay as it
    // is for other levels.
    support::safe_strncpy(base, temp_base_, sizeof base);
    for (int attempt = 0; attempt < name_attempts; attempt++) {
        if (!level_name(base, entry->resolution, entry->path))
            break;
        // O_EXCL makes the call fail if anything, even a symbolic link, already has this name, so
        // existing data is never opened here. Mode 0600 limits access to the owner.
        int fd = open(entry->path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            struct stat st;
            int r = fstat(fd, &st);
            close(fd);
            if (r != 0)
                break;
            entry->device = (uint64_t)st.st_dev;
            entry->inode = (uint64_t)st.st_ino;
            return QF_OK;
        }
        // Only a taken name can be cured by another name. Errors such as a missing directory would
        // come back each time.
        if (errno != EEXIST)
            break;
        // The name is taken: the next counter of the system layer gives a fresh one.
        g_os->make_temp_name(base);
    }
    g_os->printerror("qfpreview_class: could not create the preview file for %d dpi", entry->resolution);
    // An empty path marks an entry without a file, which open_own_file skips in its search.
    entry->path[0] = 0;
    return QF_NOT_OPENED;
}

// Opens a path only if a level in the table has it and the file is still the one recorded there.
// The caller must close the descriptor; on failure it is -1. The lock is released during the open,
// so other threads aren't held up by the file system.
int qfpreview_class::open_own_file(const char *path, int for_writing, int *fd)
{
    *fd = -1;
    int resolution = 0;
    uint64_t device = 0, inode = 0;
    {
        held h(table_lock_);
        int i = 0;
        for (; i < table_count_; i++)
            if (levels_[i].path[0] && std::strcmp(levels_[i].path, path) == 0)
                break;
        if (i == table_count_) {
            g_os->printerror("qfpreview_class: a preview file that is not the cache's own was asked for");
            return QF_NOT_OPENED;
        }
        resolution = levels_[i].resolution;
        device = levels_[i].device;
        inode = levels_[i].inode;
    }
    int f = open(path, (for_writing ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
    // Only a render may bring a missing file back. A reader gets an error, as a new file would
    // have no pixels for it.
    if (f < 0 && errno == ENOENT && for_writing) {
        // Deleted behind the cache's back: the render makes it again, as its own.
        f = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st;
        if (f >= 0 && fstat(f, &st) == 0) {
            held h(table_lock_);
            // The level is searched for again because the table may have been moved to a larger
            // block while the lock was free. The local copies change too, so that the check below
            // accepts the new file.
            for (int i = 0; i < table_count_; i++)
                if (levels_[i].resolution == resolution) {
                    levels_[i].device = device = (uint64_t)st.st_dev;
                    levels_[i].inode = inode = (uint64_t)st.st_ino;
                }
        }
    }
    if (f < 0)
        return QF_NOT_OPENED;
    struct stat st;
    // The check looks at the open descriptor rather than the path, so a swap of the file after the
    // open can't change what was checked.
    if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_dev != device ||
        (uint64_t)st.st_ino != inode) {
        close(f);
        g_os->printerror("qfpreview_class: the preview file for %d dpi has been replaced", resolution);
        return QF_NOT_OPENED;
    }
    *fd = f;
    return QF_OK;
}

// Returns the descriptor itself, or the error code when the level or its file can't be opened.
int qfpreview_class::open_level_file(int32_t resolution, int for_writing)
{
    char path[preview_path_size];
    {
        held h(table_lock_);
        int i = 0;
        for (; i < table_count_; i++)
            if (levels_[i].resolution == resolution)
                break;
        if (i == table_count_)
            return QF_NOT_OPENED;
        // Copied under the lock, since levels_ can be replaced as soon as the lock is released.
        // open_own_file takes the lock itself, so it is called after this block.
        support::safe_strncpy(path, levels_[i].path, sizeof path);
    }
    int fd;
    int r = open_own_file(path, for_writing, &fd);
    if (r != 0)
        return r;
    // Truncation waits until the file is known to be the cache's own; an O_TRUNC in the open would
    // already have emptied a replaced file.
    if (for_writing && ftruncate(fd, 0) != 0) {
        close(fd);
        return QF_NOT_OPENED;
    }
    return fd;
}

int qfpreview_class::find_preview_file(int32_t resolution)
{
    held h(table_lock_);
    for (int i = 0; i < table_count_; i++)
        if (levels_[i].resolution == resolution)
            return i;
    return -1;
}

// The caller holds the table lock. An existing level is returned as it is, so repeated calls don't
// add duplicates. The result is an index into levels_, or -1 if memory or the file fails.
int qfpreview_class::alloc_preview_file(int32_t resolution)
{
    for (int i = 0; i < table_count_; i++)
        if (levels_[i].resolution == resolution)
            return i;
    g_os->printlog("allocating new preview file for %d dpi", resolution);
    if (table_count_ == table_capacity_) {
        int32_t capacity = table_capacity_ + table_step;
        preview_file *grown = (preview_file *)g_support->memalloc(
            (uint32_t)(capacity * sizeof(preview_file)), "qfpreview: level table");
        // A table that cannot grow stays as it was, with every level and file it holds.
        if (!grown)
            return -1;
        // The raw copy also hands over the pointers to the page tables, so only the old array is
        // freed and not what its entries point to.
        if (table_count_ > 0)
            std::memcpy(grown, levels_, (size_t)table_count_ * sizeof(preview_file));
        if (levels_)
            g_support->memfree(levels_);
        levels_ = grown;
        table_capacity_ = capacity;
    }
    // Taken after any growth, because a reference into the old array would be left dangling.
    preview_file &f = levels_[table_count_];
    std::memset(&f, 0, sizeof f);
    f.resolution = resolution;
    if (create_level_file(&f) != 0)
        return -1;
    // The count rises only once the file exists. After a failure the slot stays outside the table
    // and is zeroed again by the next attempt.
    return table_count_++;
}

// For callers that don't hold the table lock. Code that already has it, such as
// set_render_status_critical, calls alloc_preview_file directly.
int qfpreview_class::alloc_preview_file_critical(int32_t resolution)
{
    held h(table_lock_);
    return alloc_preview_file(resolution);
}

// The copy shares its pages pointer with the table, and grow_pages may free that block later. Page
// data should be read through get_preview_thumbnail_critical instead.
int qfpreview_class::get_preview_file_critical(int32_t resolution, preview_file *out)
{
    held h(table_lock_);
    for (int i = 0; i < table_count_; i++)
        if (levels_[i].resolution == resolution) {
            *out = levels_[i];
            return QF_OK;
        }
    return QF_NOT_FOUND;
}

int qfpreview_class::set_preview_file_critical(int32_t resolution, const preview_file *in)
{
    held h(table_lock_);
    int r = QF_NOT_FOUND;
    for (int i = 0; i < table_count_; i++)
        if (levels_[i].resolution == resolution) {
            // The page table, the file and its identity stay the table's own.
            levels_[i].complete = in->complete;
            levels_[i].rendering = in->rendering;
            r = QF_OK;
        }
    // Signalled even if no level matched; a waiter has to look at the state again after waking.
    g_os->signal_event(page_rendered_event_);
    return r;
}

// Returns null for a level or page outside the tables, including an index equal to table_count_,
// which is what a search without a match passes in. The pointer holds only while the lock is held,
// because growth replaces the page array.
preview_thumbnail *qfpreview_class::page_slot(int level_index, int32_t page)
{
    if (level_index < 0 || level_index >= table_count_ || page < 0 ||
        page >= levels_[level_index].page_slots)
        return nullptr;
    return &levels_[level_index].pages[page];
}

// Grows the page table of a level (lock held) to hold the page.
static int grow_pages(preview_file &f, int32_t page)
{
    if (page < 0)
        return QF_FAILED;
    if (page < f.page_slots)
        return QF_OK;
    // Some room is added for following pages: page 12 gives 22 slots, so pages up to 21 fit and
    // page 22 grows the table to 32.
    int64_t slots = (int64_t)page + 10;
    int64_t bytes = slots * (int64_t)sizeof(preview_thumbnail);
    // memalloc takes a 32-bit size, so a larger request is refused here before the cast could
    // shorten it.
    if (bytes > (int64_t)UINT32_MAX - 4096)
        return QF_NO_MEMORY;
    preview_thumbnail *grown =
        (preview_thumbnail *)g_support->memalloc((uint32_t)bytes, "qfpreview: page table");
    if (!grown)
        return QF_NO_MEMORY;
    if (f.page_slots > 0)
        std::memcpy(grown, f.pages, (size_t)f.page_slots * sizeof(preview_thumbnail));
    for (int64_t i = f.page_slots; i < slots; i++) {
        std::memset(&grown[i], 0, sizeof grown[i]);
        // A height of -1 marks a page with no render yet, and check_thumbnail accepts such a slot
        // although its bpp is 0.
        grown[i].rendered_height = -1;
    }
    if (f.pages)
        g_support->memfree(f.pages);
    f.pages = grown;
    f.page_slots = (int32_t)slots;
    return QF_OK;
}

// Prepares the slot that get_preview_thumbnail_critical and set_preview_thumbnail_critical need;
// they don't grow the table and return QF_NOT_FOUND without it.
int qfpreview_class::alloc_page_struct(int32_t page, int level_index)
{
    held h(table_lock_);
    if (level_index < 0 || level_index >= table_count_)
        return QF_FAILED;
    return grow_pages(levels_[level_index], page);
}

int qfpreview_class::check_thumbnail(const preview_thumbnail *t, int32_t page, int32_t resolution,
                                     int write)
{
    // A page not yet rendered passes whatever its other fields hold. Any other must have 32 bits
    // per pixel and sizes that aren't negative; zero is allowed.
    if (t->rendered_height == -1 || (t->bpp == 32 && t->width >= 0 && t->height >= 0))
        return QF_OK;
    g_os->printerror("qfpreview::copy_preview_thumbnail_critical: bpp=%d width=%d height=%d rendered_height=%d ",
                     t->bpp, t->width, t->height, t->rendered_height);
    g_os->printerror("rendering_page=%d page=%d dpi=%d write=%d", t->rendering_page, page, resolution, write);
    return QF_FAILED;
}

int qfpreview_class::get_preview_thumbnail_critical(int32_t page, int32_t resolution,
                                                    preview_thumbnail *out)
{
    held h(table_lock_);
    int i = 0;
    for (; i < table_count_; i++)
        if (levels_[i].resolution == resolution)
            break;
    preview_thumbnail *slot = page_slot(i, page);
    if (!slot)
        return QF_NOT_FOUND;
    *out = *slot;
    // The slot has been copied to out by now, even when the check reports a failure.
    return check_thumbnail(out, page, resolution, 0);
}

int qfpreview_class::set_preview_thumbnail_critical(int32_t page, int32_t resolution,
                                                    const preview_thumbnail *in)
{
    held h(table_lock_);
    int i = 0;
    for (; i < table_count_; i++)
        if (levels_[i].resolution == resolution)
            break;
    preview_thumbnail *slot = page_slot(i, page);
    if (!slot)
        return QF_NOT_FOUND;
    // Checked before the copy, so a refused thumbnail leaves the slot as it was.
    int r = check_thumbnail(in, page, resolution, 1);
    if (r != 0)
        return r;
    *slot = *in;
    // The pixels a render holds are never kept in the table.
    slot->bitmap_during_callback = nullptr;
    // Waiters are woken only for a finished page: at height 400, a rendered height of 399 gives no
    // signal and 400 does.
    if (in->rendered_height >= 0 && in->rendered_height == in->height)
        g_os->signal_event(page_rendered_event_);
    return QF_OK;
}

// Page -1 asks for the level's own flag. For a real page the answer is 1 if either the level or
// the page is rendering, and 0 if the page has no slot. An unknown level also gives 0.
int qfpreview_class::get_render_status_critical(int32_t page, int32_t resolution)
{
    held h(table_lock_);
    int i = 0;
    for (; i < table_count_; i++)
        if (levels_[i].resolution == resolution)
            break;
    if (i == table_count_)
        return 0;
    if (page == -1)
        return levels_[i].rendering;
    preview_thumbnail *slot = page_slot(i, page);
    return slot && (levels_[i].rendering || slot->rendering_page) ? 1 : 0;
}

// Swaps the new state in and hands the previous one back through value, in one step under the
// lock. If a caller passes 1 and gets 0 back, no render was marked before it. A missing level or
// page slot is created on the way; on failure value keeps what was passed in.
int qfpreview_class::set_render_status_critical(int32_t page, int32_t resolution, int32_t *value)
{
    int r = QF_OK;
    int32_t given = *value;
    {
        held h(table_lock_);
        int i = alloc_preview_file(resolution);
        if (i < 0) {
            r = QF_NO_MEMORY;
        } else if (page == -1) {
            int32_t old = levels_[i].rendering;
            levels_[i].rendering = given;
            *value = old;
        } else if ((r = grow_pages(levels_[i], page)) == 0) {
            preview_thumbnail &slot = levels_[i].pages[page];
            // A render of the whole level counts as a render of this page, but only the page's own
            // flag is changed.
            int32_t old = levels_[i].rendering || slot.rendering_page ? 1 : 0;
            slot.rendering_page = given;
            *value = old;
        }
        g_os->signal_event(page_rendered_event_);
    }
    g_os->printlog("set_render_status_critical(page %d, dpi %d, rendering %d) = %d", page, resolution,
                   *value, r);
    return r;
}

// Each call needs a matching render_finished, or the count stays above 0.
void qfpreview_class::render_started()
{
    held h(table_lock_);
    running_renders_++;
}

void qfpreview_class::render_finished()
{
    held h(table_lock_);
    running_renders_--;
    // Wakes threads waiting on the event so they can read the lowered count, for instance to see
    // whether it has reached 0.
    g_os->signal_event(page_rendered_event_);
}

// The value is a snapshot: renders can start or finish as soon as the lock is released.
int qfpreview_class::get_running_renders()
{
    held h(table_lock_);
    return running_renders_;
}
