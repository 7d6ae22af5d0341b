// qfpreview_class: the renders that fill the cache (one pass over several levels, or one level
// at its own resolution), the levels they take on and give back, the pages they hand to the
// callback, and the wait for a page that another render is making.
#include "sources/qfpreview_class.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "sources/preview_compress.h"
#include "sources/preview_lock.h"
#include "sources/preview_pixels.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// A waiter never waits longer than this for page_rendered_event (milliseconds).
const int wait_step_ms = 100;

// The buffers of one render, grown as pages need and freed at its end. They are 64-byte
// aligned and not filled: a render reads only bytes it has written, and a fill would touch
// the whole compress buffer, of which a tile uses a fraction.
struct render_buffer {
    unsigned char *data = nullptr;
    int64_t size = 0;
    // Makes room for at least this many bytes but does not keep the old contents, because the old
    // block is freed before the new one is requested. Call it only between pages, when nothing in
    // the buffer is still needed. A failure leaves the buffer empty with size 0, so a later call
    // tries again.
    int ensure(int64_t bytes)
    {
        if (bytes <= size)
            return QF_OK;
        std::free(data);
        data = nullptr;
        size = 0;
        if (bytes > (int64_t)UINT32_MAX - 4096)
            return QF_NO_MEMORY;
        // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become 128.
        // size still records the 100 that were asked for.
        data = (unsigned char *)std::aligned_alloc(64, (size_t)((bytes + 63) / 64 * 64));
        if (!data)
            return QF_NO_MEMORY;
        size = bytes;
        return QF_OK;
    }
    ~render_buffer() { std::free(data); }
};

// Raises the job's colour warning to level unless it holds keep.
void raise_warning(std::atomic<int32_t> &job, int32_t level, int32_t keep)
{
    int32_t now = job.load();
    // A failed exchange reloads now, so the keep and level tests run again on whatever another
    // thread stored in between.
    while (now != keep && now != level && !job.compare_exchange_weak(now, level)) {
    }
}

} // namespace

// One level of a render: its entry, file and write position, and the current page's record.
struct qfpreview_class::render_level {
    int32_t resolution = 0;
    int index = -1;
    int fd = -1;
    // Where the next compressed tile goes in this level's file. It carries on from page to page,
    // and each page's first tile offset is taken from it.
    int64_t position = 0;
    char path[preview_path_size] = {0};
    preview_thumbnail thumbnail = {};
};

// What one render does and how it went.
struct qfpreview_class::render_plan {
    // The order matters: the last entry is the resolution the renderer works at, and the lower
    // ones are made from its tiles.
    int32_t levels[preview_max_levels] = {0};   // ascending
    int count = 0;
    int32_t callback_resolution = 0;            // the level whose pages go to the callback
    int32_t report_page = -1;                   // -1 every page
    int single = 0;                             // one level at its own resolution
    preview_callback callback = nullptr;
    void *user = nullptr;
    int32_t current_page = 0;
    // cancelled is set when the callback answers below zero and line_failed when the renderer
    // gives no line without a cancel. They are kept apart because run_render turns them into
    // different result codes.
    int cancelled = 0;
    int line_failed = 0;
    int32_t pages_opened = 0;
    render_buffer source, scaled, compressed;
};

struct qfpreview_class::progress_context {
    render_plan *plan;
};

// Returns 1 to go on and 0 to stop, and records the stop in the plan so that later steps see it.
// The user's callback gets -1 and a null record here, which tells progress apart from a finished
// page. Without a callback the render cannot be cancelled this way.
int qfpreview_class::render_progress_callback(void *context)
{
    render_plan *plan = ((progress_context *)context)->plan;
    if (!plan->callback)
        return 1;
    if (plan->callback(plan->current_page, -1, plan->user, nullptr) < 0) {
        plan->cancelled = 1;
        return 0;
    }
    return 1;
}

// Marks each wanted level that nobody has taken as rendering and lists it in taken, in the wanted
// order. Returns how many were taken, 0 when all belong to other renders, or -1 - i when no entry
// could be had for wanted[i]: a failure at index 2 returns -3, and the caller gets 2 back from -1
// - n. After a positive result end_render must follow, or the levels and the render count stay
// taken.
int qfpreview_class::take_levels(const int32_t *wanted, int count, int32_t *taken)
{
    held h(table_lock_);
    // The render is counted before it takes a level, so that nobody waiting for the level
    // sees it taken with no render running.
    running_renders_++;
    int n = 0;
    for (int i = 0; i < count; i++) {
        int k = alloc_preview_file(wanted[i]);
        if (k < 0) {
            // Gives back only the levels this call took itself; those that were already marked
            // belong to another render and stay as they are.
            for (int j = 0; j < n; j++)
                for (int l = 0; l < table_count_; l++)
                    if (levels_[l].resolution == taken[j])
                        levels_[l].rendering = 0;
            running_renders_--;
            g_os->signal_event(page_rendered_event_);
            return -1 - i;
        }
        int32_t old = levels_[k].rendering;
        g_os->printlog("set_render_status_critical(page %d, dpi %d, rendering %d) = %d", -1, wanted[i],
                       old, 0);
        // A level that finished successfully also stops here, because end_render leaves its
        // rendering mark set. That is how a filled level is reused instead of being rendered
        // again.
        if (old)
            continue;
        levels_[k].rendering = 1;
        taken[n++] = wanted[i];
    }
    // Nothing was taken, so no end_render will follow and the count has to be undone here.
    if (n == 0)
        running_renders_--;
    g_os->signal_event(page_rendered_event_);
    return n;
}

void qfpreview_class::end_render(const render_plan &plan, int ok)
{
    held h(table_lock_);
    for (int i = 0; i < plan.count; i++)
        for (int l = 0; l < table_count_; l++)
            if (levels_[l].resolution == plan.levels[i]) {
                // A level whose render ended early is free for the next request to render.
                if (ok)
                    levels_[l].complete = 1;
                else
                    levels_[l].rendering = 0;
            }
    running_renders_--;
    g_os->signal_event(page_rendered_event_);
}

// Clears the page's rendering mark in every level that has a slot for it, then wakes the waiters
// so that they look again.
void qfpreview_class::cancel_page(int32_t page)
{
    held h(table_lock_);
    for (int l = 0; l < table_count_; l++) {
        preview_thumbnail *slot = page_slot(l, page);
        if (slot)
            slot->rendering_page = 0;
    }
    g_os->signal_event(page_rendered_event_);
}

int qfpreview_class::create_all_previews(int32_t resolution, preview_callback callback, void *user)
{
    int32_t wanted[preview_max_levels], taken[preview_max_levels];
    int count = 0;
    for (int i = 0; i < geometry_.level_count; i++) {
        int32_t d = geometry_.resolutions[i];
        // The base level is filled alone, and a request for any other resolution fills all the
        // levels above the base in one pass. With levels 30, 60, 120 and 240, asking for 30 gives
        // just 30, while asking for 60 gives 60, 120 and 240.
        if (resolution == base_resolution_ ? d == base_resolution_ : d > base_resolution_)
            wanted[count++] = d;
    }
    if (count == 0) {
        g_os->printerror("qfpreview::create_all_previews: no level to fill for %d dpi", resolution);
        return QF_FAILED;
    }
    int n = take_levels(wanted, count, taken);
    if (n < 0) {
        g_os->printerror("qfpreview::create_all_previews: alloc_preview_file failed dpi=%d", wanted[-1 - n]);
        return QF_NO_MEMORY;
    }
    if (n == 0) {
        g_os->printlog("qfpreview::create_all_previews: every level is rendered elsewhere (%d dpi)", resolution);
        return QF_OK;
    }
    render_plan plan;
    // taken keeps the ascending order of geometry_.resolutions, which run_render relies on to find
    // the highest level last.
    std::memcpy(plan.levels, taken, sizeof(int32_t) * (size_t)n);
    plan.count = n;
    plan.callback_resolution = resolution;
    plan.callback = callback;
    plan.user = user;
    return run_render(plan);
}

// Renders one level at its own resolution if it is free; otherwise the page is taken from the
// render that has or had the level, waiting if need be. All pages of the document are rendered,
// but only the requested one is reported to the callback.
int qfpreview_class::create_preview(int32_t page, int32_t tile, int32_t resolution,
                                    preview_callback callback, void *user)
{
    int32_t taken;
    int n = take_levels(&resolution, 1, &taken);
    if (n < 0) {
        g_os->printerror("qfpreview::create_preview: alloc_preview_file failed page=%d dpi=%d", -1, resolution);
        return QF_NO_MEMORY;
    }
    if (n == 0) {
        g_os->printlog("create_preview(page %d, dpi %d) : using existing", page, resolution);
        return get_preview_from_callback(page, tile, resolution, callback, user);
    }
    g_os->printlog("create_preview(page %d, dpi %d) : creating new", page, resolution);
    render_plan plan;
    plan.levels[0] = resolution;
    plan.count = 1;
    plan.callback_resolution = resolution;
    plan.report_page = page;
    plan.single = 1;
    plan.callback = callback;
    plan.user = user;
    int r = run_render(plan);
    if (r != 0)
        g_os->printerror("qfpreview::create_preview: create_page_preview failed with error code %d", r);
    return r;
}

// Opens the level files, lets one renderer go through the document page by page, then settles the
// result and gives the levels back. Steps after a failure are skipped through result rather than
// by returning early, so that the renderer, the files and the taken levels are released on every
// path.
int qfpreview_class::run_render(render_plan &plan)
{
    render_level levels[preview_max_levels];
    int result = QF_OK;
    preview_renderer *renderer = nullptr;
    for (int i = 0; i < plan.count; i++) {
        render_level &l = levels[i];
        l.resolution = plan.levels[i];
        preview_file entry;
        if (get_preview_file_critical(l.resolution, &entry) != 0) {
            g_os->printerror("qfpreview::create_preview: get_preview_file_critical(dpi %d) failed", l.resolution);
            result = QF_NOT_OPENED;
            break;
        }
        support::safe_strncpy(l.path, entry.path, sizeof l.path);
        l.index = find_preview_file(l.resolution);
        l.position = level_write_start_;
        l.fd = open_level_file(l.resolution, 1);
        if (l.fd < 0) {
            g_os->printerror("qfpreview::create_page_preview: could not open the preview file for %d dpi",
                             l.resolution);
            result = QF_NOT_OPENED;
            break;
        }
    }
    // The renderer is set up for this resolution alone, whatever number of levels the plan fills.
    render_level &top = levels[plan.count - 1];
    if (result == 0) {
        renderer = renderer_factory_(renderer_context_);
        if (!renderer)
            result = QF_NO_MEMORY;
    }
    if (result == 0) {
        preview_render_settings s;
        s.document = document_path_;
        s.resolution = top.resolution;
        s.format = preview_table_ && preview_table_->negative ? 3 : 7;
        s.raster_width = (int)pixels(page_width_, top.resolution);
        s.raster_height = (int)pixels(page_height_, top.resolution);
        s.page_width = page_width_;
        s.page_height = page_height_;
        // This depends on the kind of request and not on the number of levels: a pass from
        // create_all_previews that fills just one level still names the profiles.
        if (!plan.single) {
            s.rgb_profile = "srgb.icc";
            s.cmyk_profile = "ISOcoated_v2_eci.icc";
        }
        progress_context pc = {&plan};
        // Told while the renderer opens the document; documents are opened one at a time.
        render_progress_callback(&pc);
        {
            // This is the lock that guards the level table, so take_levels, end_render and
            // cancel_page on other threads wait while a document is being opened.
            held h(table_lock_);
            result = renderer->open_doc(s, render_progress_callback, &pc);
        }
        if (result != 0) {
            g_os->printerror("qfpreview::create_page_preview: pagerender.open() failed");
        } else {
            g_os->printlog("qfpreview::create_page_preview: pagerender.open() success");
            // The number of pages is not known beforehand. The loop runs until render_page sets
            // end, returns an error or sees a cancel.
            for (int32_t page = 0; result == 0 && !plan.cancelled; page++) {
                int end = 0;
                result = render_page(plan, levels, renderer, page, &end);
                if (end)
                    break;
            }
        }
    }
    if (renderer) {
        renderer->close();
        delete renderer;
    }
    for (int i = 0; i < plan.count; i++)
        if (levels[i].fd >= 0)
            close(levels[i].fd);
    // An error that already stands is kept, then a cancel counts before a failed line.
    if (result == 0 && plan.cancelled)
        result = QF_ABORTED;
    // A line the renderer could not give leaves its page incomplete and the render failed.
    if (result == 0 && plan.line_failed)
        result = QF_READ_FAILED;
    // The page count is published only by a render that ran to the end, and before end_render
    // wakes the waiters.
    if (result == 0)
        page_count_.store(plan.pages_opened);
    end_render(plan, result == 0);
    return result;
}

// Returns the page's own warning level and also updates the job-wide one, which several renders
// may change at once. The flags hold one bit for each kind of colour with a count above 1: rgb
// adds 1, cmyk 2 and grey 4, so counts of 3, 0 and 2 give 5.
int qfpreview_class::page_colours(const pixmap_header *info, int32_t *flags)
{
    int rgb = info->rgb_count > 1, cmyk = info->cmyk_count > 1, third = info->grey_count > 1;
    *flags = rgb | cmyk << 1 | third << 2;
    int32_t level = 1;
    int32_t none = 0;
    // Moves the job from 0 to 1 and leaves any other value alone, so a later plain page does not
    // lower an earlier warning.
    colour_warning_.compare_exchange_strong(none, 1);
    int kcmy = preview_table_ && preview_table_->cmyk_input;
    int grey = preview_table_ && preview_table_->grey;
    // With cmyk_input set, a page with rgb gives 3, or 5 if it has cmyk too. Otherwise, unless
    // grey is set, a page with cmyk gives 2, or 4 if it has rgb too. Pages that fit neither case
    // stay at 1.
    if (kcmy && rgb) {
        if (!cmyk) {
            level = 3;
            raise_warning(colour_warning_, 3, 5);
        } else {
            level = 5;
            colour_warning_.store(5);
        }
    } else if (!grey && cmyk) {
        if (!rgb) {
            level = 2;
            raise_warning(colour_warning_, 2, 4);
        } else {
            level = 4;
            colour_warning_.store(4);
        }
    }
    g_os->printlog("qfpreview::create_page_preview: kcmy_mode=%d #rgb=%d #cmyk=%d ", kcmy, info->rgb_count,
                   info->cmyk_count);
    g_os->printlog("color warning is thumbnail: %d global: %d", level, colour_warning_.load());
    return level;
}

// Hands a finished page to the callback in a record of its own. An answer of 1 or more means the
// callback keeps the record and must free it; for lower answers it is freed here. A negative
// answer also cancels the render, which is noted in the plan while the return value stays QF_OK.
int qfpreview_class::report_page(render_plan &plan, int32_t page, const preview_thumbnail *thumbnail,
                                 const char *path, unsigned char *pixels)
{
    preview_page_record *record =
        (preview_page_record *)g_support->memalloc(sizeof(preview_page_record), "qfpreview: page record");
    if (!record)
        return QF_NO_MEMORY;
    std::memset(record, 0, sizeof *record);
    support::safe_strncpy(record->path, path, sizeof record->path);
    record->page = page;
    record->tile = -1;
    record->resolution = plan.callback_resolution;
    record->rendered_height = thumbnail->height;
    record->thumbnail = *thumbnail;
    record->thumbnail.bitmap_during_callback = pixels;
    int32_t answer = plan.callback(page, 100, plan.user, record);
    if (answer < 1)
        free_page_record(record);
    else
        // The render's pixels are gone once the callback returns: a kept record reads the file.
        record->thumbnail.bitmap_during_callback = nullptr;
    if (answer < 0) {
        cancel_page(page);
        plan.cancelled = 1;
    }
    return QF_OK;
}

// Renders one page into all levels of the plan, tile by tile: lines collect in the source buffer,
// and each full tile is written to every level before the next one overwrites it. *end asks
// run_render to stop without an error, while a nonzero return is a failure. Once the page is open,
// each way out has to call close_pixmap.
int qfpreview_class::render_page(render_plan &plan, render_level *levels, preview_renderer *renderer,
                                 int32_t page, int *end)
{
    plan.current_page = page;
    progress_context pc = {&plan};
    if (!render_progress_callback(&pc)) {
        *end = 1;
        return QF_OK;
    }
    // A page that does not open is taken as the end of the document, not as an error, since this
    // is how the loop in run_render finds the last page.
    if (renderer->open_page() != 0 || !renderer->get_info()) {
        g_os->printlog("pixmap.open() failed");
        *end = 1;
        return QF_OK;
    }
    plan.pages_opened = page + 1;
    const pixmap_header *info = renderer->get_info();
    g_os->printlog("pixmap info: width=%d height=%d bpp=%d\n", info->width, info->height, info->bits_per_pixel);
    int order = renderer->line_order();
    render_level &top = levels[plan.count - 1];
    int r = QF_OK;
    if (order == preview_order_unknown) {
        g_os->printerror("qfpreview::create_page_preview: the renderer's pixel order is unknown");
        r = QF_FAILED;
    }
    for (int i = 0; r == 0 && i < plan.count; i++) {
        if (create_page_struct(page, top.resolution, levels[i].resolution, levels[i].index, info,
                               &levels[i].thumbnail) != 0) {
            g_os->printerror("create_page_struct() failed");
            r = QF_FAILED;
            break;
        }
        // Only the first tile's place is known now; later offsets depend on how far the earlier
        // tiles compress.
        levels[i].thumbnail.tile_offsets[0] = levels[i].position;
    }
    const preview_thumbnail &src = top.thumbnail;
    int64_t tile_bytes = (int64_t)src.bpl * src.largest_tile_height;
    if (r == 0 && plan.source.ensure(tile_bytes) != 0) {
        g_os->printerror("qfpreview::create_page_preview: alloc uncompressed_buffer failed");
        r = QF_NO_MEMORY;
    }
    if (r == 0 && plan.count > 1) {
        const preview_thumbnail &second = levels[plan.count - 2].thumbnail;
        // Levels ascend, so the one just below the top needs the largest scaled tile, and the
        // lower ones share the same buffer in turn. The top level is not scaled and needs no room
        // here.
        if (plan.scaled.ensure((int64_t)second.bpl * second.largest_tile_height) != 0) {
            g_os->printerror("qfpreview::create_page_preview: alloc scaled_buffer failed");
            r = QF_NO_MEMORY;
        }
    }
    // Sized for the worst case of the largest top-level tile, which also covers the tiles of the
    // lower levels.
    if (r == 0 && plan.compressed.ensure(buffer_compress_bound(tile_bytes)) != 0) {
        g_os->printerror(plan.single ? "qfpreview::create_page_preview: alloc compression buffers failed"
                                     : "qfpreview::create_page_preview: alloc compressed_buffer failed");
        r = QF_NO_MEMORY;
    }
    if (r != 0) {
        renderer->close_pixmap();
        return r;
    }
    int32_t flags = 0;
    int32_t warning = page_colours(info, &flags);
    for (int i = 0; i < plan.count; i++) {
        levels[i].thumbnail.colour_flags = flags;
        levels[i].thumbnail.colour_warning = warning;
        // The records go into the table before any line is read, so a waiter can find the page
        // early; it goes on waiting until rendered_height reaches the full height.
        set_preview_thumbnail_critical(page, levels[i].resolution, &levels[i].thumbnail);
    }
    // row counts lines within the current tile and restarts with each one, while y counts lines of
    // the whole page.
    int32_t tile = 0, row = 0, y = 0;
    unsigned char *buffer = plan.source.data;
    bool failed = false;
    for (; y < src.height; y++) {
        const unsigned char *line = renderer->get_scanline();
        if (!line) {
            // No line after a cancel is expected and is not reported as a failure.
            if (!plan.cancelled) {
                g_os->printerror("pixmap.get_scanline() failed");
                failed = true;
            }
            break;
        }
        preview_take_line(buffer + (int64_t)row * src.bpl, line, src.width, order);
        if (++row < src.tile_heights[tile])
            continue;
        for (int i = 0; i < plan.count; i++) {
            // The top level is written straight from the source buffer. The others go through the
            // scaled buffer, which each level overwrites, so a level's tile must be finished
            // before the next level starts.
            unsigned char *dst = i == plan.count - 1 ? buffer : plan.scaled.data;
            r = write_tile(page, tile, top.resolution, levels[i].resolution, levels[i].fd, &levels[i].position,
                           &src, &levels[i].thumbnail, buffer, dst, plan.compressed.data, plan.compressed.size);
            if (r != 0)
                break;
        }
        if (r != 0)
            break;
        tile++;
        row = 0;
        // After the last tile there is no update here. With tile heights 400, 400 and 300, this
        // step reports 400 and then 800 rows.
        if (plan.single && tile < src.num_tiles) {
            // Rows written so far, told once a tile (the page is complete only at its end).
            levels[0].thumbnail.rendered_height = y + 1;
            set_preview_thumbnail_critical(page, levels[0].resolution, &levels[0].thumbnail);
        }
        if (!render_progress_callback(&pc))
            break;
    }
    if (r != 0) {
        renderer->close_pixmap();
        return r;
    }
    // Both counts must agree: all lines were read and all tiles were written. A page cut short by
    // a cancel or a missing line is not handed to the callback.
    bool complete = y == src.height && tile == src.num_tiles;
    if (failed) {
        plan.line_failed = 1;
        // The whole render ends; a single level goes on with the next page.
        if (!plan.single)
            *end = 1;
    } else if (plan.cancelled) {
        *end = 1;
    } else if (complete && plan.callback && (plan.report_page == -1 || plan.report_page == page)) {
        for (int i = 0; i < plan.count; i++)
            if (levels[i].resolution == plan.callback_resolution) {
                // The buffer holds just the latest tile of the top level, so it stands for the
                // whole page only when there is one level and one tile. In other cases the null
                // pointer makes the reader go to the file.
                unsigned char *pixels = plan.count == 1 && src.num_tiles == 1 ? buffer : nullptr;
                r = report_page(plan, page, &levels[i].thumbnail, levels[i].path, pixels);
                break;
            }
        if (plan.cancelled)
            *end = 1;
    }
    if (tile != src.num_tiles)
        g_os->printlog("current_tile %d != num_tiles %d", tile, src.num_tiles);
    if (row != 0)
        g_os->printlog("thumbnail_size %d != 0", row * src.bpl);
    if (plan.single) {
        g_os->printlog("thumbnail tiles iformation:");
        for (int t = 0; t < src.num_tiles; t++)
            g_os->printlog("#%d: size=%d compressed=%d offset=%d", t, src.tile_sizes[t], src.compressed_sizes[t],
                           (int)src.tile_offsets[t]);
    }
    g_os->printlog("page %d: %d lines successfully read", page, y);
    renderer->close_pixmap();
    return r;
}

// Waits for a page that another render is making and hands it to the callback. QF_OK is also
// returned when the callback stops the wait or when no render is left to make the page, so only a
// call with a record shows that the page arrived. As in report_page, an answer of 1 or more passes
// the record to the callback.
int qfpreview_class::get_preview_from_callback(int32_t page, int32_t tile, int32_t resolution,
                                               preview_callback callback, void *user)
{
    bool last_look = false;
    for (;;) {
        preview_thumbnail t;
        preview_file entry;
        int status = get_render_status_critical(page, resolution);
        int have_file = get_preview_file_critical(resolution, &entry) == 0;
        int have_page = have_file && get_preview_thumbnail_critical(page, resolution, &t) == 0;
        // A page counts as ready only when all its rows are in: 400 rows of 1100 keep the caller
        // waiting, and so does a rendered_height of -1.
        bool ready = status && have_page && t.rendered_height != -1 && t.rendered_height >= t.height;
        if (ready) {
            preview_page_record *record = (preview_page_record *)g_support->memalloc(
                sizeof(preview_page_record), "qfpreview: page record");
            if (!record)
                return QF_NO_MEMORY;
            std::memset(record, 0, sizeof *record);
            support::safe_strncpy(record->path, entry.path, sizeof record->path);
            record->page = page;
            record->tile = tile;
            record->resolution = resolution;
            record->rendered_height = t.rendered_height;
            record->thumbnail = t;
            record->thumbnail.bitmap_during_callback = nullptr;
            // This only logs. The record still goes to the callback, and preview_from_page_record
            // refuses such sizes later.
            if (t.bpp <= 0 || t.bpl <= 0 || t.width <= 0 || t.height <= 0) {
                g_os->printerror("qfpreview::get_preview_from_callback: error bpp=%d bpl=%d width=%d height=%d",
                                 t.bpp, t.bpl, t.width, t.height);
                g_os->printerror("qfpreview::get_preview_from_callback: page=%d dpi=%d rendered_height=%d", page,
                                 resolution, t.rendered_height);
            }
            if (!callback || callback(page, 100, user, record) < 1)
                free_page_record(record);
            return QF_OK;
        }
        // Asked on every round, so the caller can stop the wait by answering below zero. Without a
        // callback the answer counts as 0 and the wait goes on.
        int answer = callback ? callback(page, -1, user, nullptr) : 0;
        if (answer < 0)
            return QF_OK;
        // With no render running, one more look after a short wait, then give up.
        if (get_running_renders() == 0) {
            // The second look catches a render that finished between the status check above and
            // the count of running renders.
            if (last_look)
                return QF_OK;
            last_look = true;
        }
        // The event ends the wait early when a render reports something; otherwise the time limit
        // brings the loop round, so the callback is still asked regularly during a long page.
        g_os->wait_event(page_rendered_event_, wait_step_ms);
    }
}
