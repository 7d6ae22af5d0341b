// pagerender_class, the page loop side: renderer options and sharing, the page header and
// line buffer of each page, the composition of a line from the objects that cover it, the
// CD/DVD mask, and the first failure of the job kept for its caller.
#include "job/pagerender_class.h"
#include "support/result_codes.h"

#include <cmath>
#include <cstring>
#include <new>

#include "support/support.h"

// Turns the layout lists into lines of pixels. A pass runs open, then for each page open_page, one
// get_scanline per line and close_page, with all_pages_done asked after a page's lines are read.
// open_page settles which renderer serves each object and prepares the header and line buffer;
// get_scanline then draws the objects that cross the current line through those renderers. The
// parts meet in the renders_ list, which objects index by render_id, and in each renderer's
// object_count, the claims still to be printed, which decides when cleanup_render may close it.
void pagerender_class::note_failure(int code, int document_id)
{
    // Code and document are stored together, so the pair describes one failure; later ones change
    // neither.
    if (failure_ == 0) {
        failure_ = code;
        failure_document_ = document_id;
    }
}

int pagerender_class::get_failure(int *document_id) const
{
    if (document_id)
        *document_id = failure_document_;
    return failure_;
}

void pagerender_class::make_render_options(const object_entry &obj, const page_entry &page,
                                           render_options *o) const
{
    const document_entry &doc = documents_[obj.document_id];
    o->output_format = page.format;
    if (page.format == RENDER_FORMAT_RGB8 || page.format == RENDER_FORMAT_CMYK8)
        o->source_format = plain_rgb_source_ ? RENDER_FORMAT_RGB8 : RENDER_FORMAT_RGBCMYK8;
    else
        o->source_format = page.format;
    o->eps_flag = doc.type == render_doc_eps;
    if (o->eps_flag && eps_black_white_)
        o->source_format = RENDER_FORMAT_BW;
    o->doc_id = obj.document_id;
    o->rotation = obj.rotation;
    o->crop_left = obj.crop_left, o->crop_right = obj.crop_right;
    o->crop_top = obj.crop_top, o->crop_bottom = obj.crop_bottom;
    // Widened before subtracting, so extreme crops cannot overflow. A crop that leaves nothing
    // gives a scale of 0 below instead of a division by zero.
    o->source_width = (int64_t)doc.width - obj.crop_left - obj.crop_right;
    o->source_height = (int64_t)doc.height - obj.crop_top - obj.crop_bottom;
    double sx = o->source_width > 0 ? (double)obj.width / (double)o->source_width : 0;
    double sy = o->source_height > 0 ? (double)obj.height / (double)o->source_height : 0;
    bool turned = obj.rotation == 90 || obj.rotation == 270;
    // The resolution at which the cropped source exactly fills the object. A source 8000 wide in
    // an object 4000 wide on a 600 dpi page has sx 0.5 and is drawn at 300 dpi. At 90 and 270
    // degrees the source's axes lie across the page's, so the two factors change places.
    o->x_resolution = page.x_resolution * (turned ? sy : sx);
    o->y_resolution = page.y_resolution * (turned ? sx : sy);
    o->raster_width = obj.width_px;
    o->raster_height = obj.height_px;
    // Crops are measured at the document's own drawing resolution, not the page's: a crop of 500
    // at 300 dpi is 150 pixels.
    o->crop_left_pixels = to_pixels(obj.crop_left, o->x_resolution);
    o->crop_top_pixels = to_pixels(obj.crop_top, o->y_resolution);
    o->use_renderobject = (unsigned char)doc.direct;
    o->document_type = doc.type;
    o->color_management = color_management_;
    o->natural_scaling = natural_scaling_;
    o->rgb_input_profile = rgb_input_profile_;
    o->cmyk_input_profile = cmyk_input_profile_;
    o->rgb_output_profile = rgb_output_profile_;
    o->cmyk_output_profile = cmyk_output_profile_;
    // An empty page range; assign_render puts the object's page in its place when it makes a
    // renderer from these options.
    o->first_page = 0;
    o->last_page = -1;
}

// Tells whether one renderer can serve both objects. The resolutions are compared exactly, so
// sizes that differ slightly simply get renderers of their own.
int pagerender_class::same_render_options(const render_options &a, const render_options &b)
{
    return a.x_resolution == b.x_resolution && a.y_resolution == b.y_resolution &&
           a.rotation == b.rotation && a.doc_id == b.doc_id && a.crop_left == b.crop_left &&
           a.crop_right == b.crop_right && a.crop_top == b.crop_top && a.crop_bottom == b.crop_bottom;
}

// Gives the document page an object shows now. Template objects keep their page through all
// cycles; others move with the offsets, so page_index 1 with page_offset_ 4 shows page 5. A
// negative index moves with the from-end offset instead.
int pagerender_class::object_page_index(const object_entry &obj) const
{
    int index = obj.page_index;
    if (cycle_mode_ && !obj.template_object)
        index += index >= 0 ? page_offset_ : page_offset_from_end_;
    return index;
}

// Finds a renderer that can serve the object by moving forward only, or makes a new one, and
// records the object as its latest use. The object's claim counted here is given back in
// close_page.
int pagerender_class::assign_render(object_entry &obj, const page_entry &page)
{
    int index = object_page_index(obj);
    render_options o;
    make_render_options(obj, page, &o);
    render_class *chosen = nullptr;
    for (int i = renders_.count - 1; i >= 0 && !chosen; i--) {
        render_options &r = renders_[i]->options;
        bool before = r.last_object_page < page.number ||
                      (r.last_object_page == page.number && r.last_object_scanline < obj.y_px);
        // The page index must also grow, so an object repeating the same document page gets
        // another renderer.
        if (same_render_options(r, o) && r.last_page < index && before)
            chosen = renders_[i];
    }
    if (!chosen) {
        // Room is made before the renderer exists, so the push below cannot fail and leak it. It
        // also comes before an id is taken, which keeps render_id equal to the position in
        // renders_; the lookups elsewhere rely on that.
        if (renders_.reserve_one() != 0)
            return QF_NO_MEMORY;
        chosen = new (std::nothrow) render_class();
        if (!chosen)
            return QF_NO_MEMORY;
        chosen->set_filename(stdin_mode_ && !obj.template_object ? "-_" : documents_[obj.document_id].name);
        o.render_id = next_render_id_++;
        o.first_page = o.last_page = index;
        o.object_count = 0;
        // make_render_options does not fill these, so a new renderer's state starts here.
        o.is_open = o.open_failed = o.finished = 0;
        chosen->options = o;
        renders_.push(chosen);
    }
    render_options &r = chosen->options;
    obj.render_id = r.render_id;
    r.last_object_page = page.number;
    r.object_count++;
    // The last line is inclusive: y_px 100 with height_px 50 gives 149. get_scanline compares
    // against this value to close the renderer.
    r.last_object_scanline = obj.y_px + obj.height_px - 1;
    r.first_page = index < r.first_page ? index : r.first_page;
    r.last_page = index > r.last_page ? index : r.last_page;
    return 0;
}

int pagerender_class::assign_page_renders(page_entry &page)
{
    for (int i = 0; i < page.objects_by_position.count; i++) {
        int r = assign_render(objects_[page.objects_by_position[i]], page);
        if (r != 0)
            return r;
    }
    return 0;
}

// Assigns renderers for all pages before the first is printed, so that object_count and the last
// page and line of each renderer cover the whole job. The list is logged even when an assignment
// failed.
int pagerender_class::setup_all_render()
{
    int result = 0;
    for (int i = 0; i < pages_.count && result == 0; i++)
        result = assign_page_renders(pages_[i]);
    g_os->printlog("pagerender_class::setup_all_render: list of render objects");
    for (int i = 0; i < renders_.count; i++) {
        const render_options &r = renders_[i]->options;
        g_os->printlog("render_id %d  doc_id %d  pages [%d..%d]   object_count %d", r.render_id,
                       r.doc_id, r.first_page, r.last_page, r.object_count);
        g_os->printlog("  last_object_page %d  last_object_scanline %d", r.last_object_page,
                       r.last_object_scanline);
    }
    return result;
}

// The renderer must be open, since the open count drops unconditionally. Marking it finished is
// final: get_scanline and draw_ahead skip it from then on and do not open it again. The text in
// why is a format that receives the render id and the current line.
void pagerender_class::close_render(render_class *r, const char *why)
{
    g_os->printlog(why, r->options.render_id, current_scanline_);
    r->close();
    open_renders_--;
    r->options.is_open = 0;
    r->options.open_failed = 0;
    r->options.finished = 1;
}

void pagerender_class::cleanup_render()
{
    for (int i = 0; i < renders_.count; i++) {
        render_class *r = renders_[i];
        if (r->options.object_count < 1 && r->options.is_open)
            close_render(r, "pagerender_class::cleanup_render: closing render #%d");
    }
}

// The ids restart at 0 together with the emptied list, so that id and position agree again.
// Objects lose their old ids, which would otherwise point at deleted renderers or at unrelated new
// ones.
void pagerender_class::restart_cycle()
{
    for (int i = 0; i < renders_.count; i++) {
        if (renders_[i]->options.is_open)
            renders_[i]->close();
        delete renders_[i];
    }
    renders_.count = 0;
    open_renders_ = 0;
    next_render_id_ = 0;
    for (int i = 0; i < objects_.count; i++)
        objects_[i].render_id = -1;
    page_offset_ = first_page_offset_;
    page_offset_from_end_ = first_page_offset_from_end_;
}

int pagerender_class::open()
{
    // The first pass remembers the starting offsets because open_page moves them as the cycle
    // advances; restart_cycle puts them back.
    if (passes_ == 0) {
        first_page_offset_ = page_offset_;
        first_page_offset_from_end_ = page_offset_from_end_;
    } else if (cycle_mode_) {
        restart_cycle();
    }
    passes_++;
    first_page_pending_ = 1;
    pages_done_ = 0;
    active_page_ = -1;
    return 0;
}

int pagerender_class::open_page()
{
    if (pages_.count == 0)
        return QF_NO_MORE_PAGES;
    if (first_page_pending_) {
        first_page_pending_ = 0;
        active_page_ = 0;
        // No renderer may be missing: an object without one would print nothing at all.
        if (!cycle_mode_) {
            int r = setup_all_render();
            if (r != 0) {
                note_failure(r, -1);
                return r;
            }
        }
    } else {
        active_page_ = active_page_ < 0 ? pages_.count : active_page_ + 1;
    }
    // Held at the page count, so repeated calls past the end keep giving the same answer.
    if (!cycle_mode_ && active_page_ >= pages_.count) {
        active_page_ = pages_.count;
        return QF_NO_MORE_PAGES;
    }
    if (cycle_mode_) {
        // The template pages have all been used, so they start over with later document pages.
        // With objects on pages 0 and 1 and a step of 2, the next round shows pages 2 and 3.
        if (active_page_ >= pages_.count) {
            active_page_ = 0;
            page_offset_ += page_step_;
            page_offset_from_end_ -= page_step_;
        }
        // A template page is printed many times, so it takes the running count as its number.
        // Otherwise assign_render would not see this printing as later than the last one and could
        // not carry a renderer on.
        pages_[active_page_].number = pages_done_;
        int r = assign_page_renders(pages_[active_page_]);
        if (r != 0) {
            note_failure(r, -1);
            return r;
        }
    }
    // Runs after the assignment above: a renderer that this page uses again has its claim back by
    // now and stays open, while one left without claims is closed.
    cleanup_render();
    page_entry &p = pages_[active_page_];
    // Lines are counted in page coordinates, like the objects' y_px, so the first printable line
    // is top_px and not 0.
    current_scanline_ = p.top_px;
    const render_format_row &f = render_format_info(p.format);
    std::memset(&page_header_, 0, sizeof page_header_);
    page_header_.valid = 1;
    page_header_.width = p.printable_width_px;
    page_header_.height = p.printable_height_px;
    page_header_.x_resolution = p.x_resolution;
    page_header_.y_resolution = p.y_resolution;
    page_header_.bits_per_pixel = f.bits;
    page_header_.cmyk = f.cmyk;
    page_header_.sixteen_bit = f.sixteen_bit;
    // Part of a byte takes a whole one: 1001 pixels of 1 bit need (1001 + 7) / 8 = 126 bytes.
    page_header_.bytes_per_line = (int)(((int64_t)page_header_.width * f.bits + 7) / 8);
    const unsigned char palette[8] = {0, 255, 255, 255, 0, 0, 0, 0};
    std::memcpy(bw_palette_, palette, sizeof palette);
    if (line_buffer_)
        g_support->memfree(line_buffer_);
    line_bytes_ = page_header_.bytes_per_line;
    // At least one byte is requested, so a page of no width still has a buffer. On failure the
    // pointer is left null, which get_scanline checks.
    line_buffer_ = (unsigned char *)g_support->memalloc((uint32_t)(line_bytes_ > 0 ? line_bytes_ : 1),
                                                        "pagerender: line buffer");
    if (!line_buffer_) {
        note_failure(QF_NO_MEMORY, -1);
        return QF_NO_MEMORY;
    }
    // In cycle mode a page counts as empty until get_scanline copies something into it; otherwise
    // it counts as having content from the start.
    page_has_content_ = !cycle_mode_;
    return 0;
}

void pagerender_class::clear_line()
{
    clear_render_pixels(line_buffer_, line_bytes_, render_format_info(pages_[active_page_].format));
}

// Sets pixels [from, to) of the line to a byte value (whole pixels).
void pagerender_class::fill_span(int from, int to, int value)
{
    int bits = render_format_info(pages_[active_page_].format).bits;
    // Below 8 bits a pixel has no byte of its own to set, so such lines are left as they are.
    if (bits < 8 || from >= to)
        return;
    int pixel = bits / 8;
    std::memset(line_buffer_ + (int64_t)from * pixel, value, (size_t)(to - from) * pixel);
}

// Clears what lies outside the disc and inside its hole on the current line. Each circle is
// treated as an ellipse, because the two resolutions may differ, and its half width at this line
// gives the edges.
void pagerender_class::mask_cd_line()
{
    const page_entry &p = pages_[active_page_];
    int format = p.format;
    if (format == RENDER_FORMAT_RGBCMYK8 || format == RENDER_FORMAT_RGBCMYK16) {
        g_os->printerror(format == RENDER_FORMAT_RGBCMYK8
                             ? "pagerender::get_scanline: RENDER_FORMAT_RGBCMYK8 not yet implemented"
                             : "pagerender::get_scanline: RENDER_FORMAT_RGBCMYK16 not yet implemented");
        return;
    }
    if (format == RENDER_FORMAT_BW || format > 8)
        return;
    double dy = (double)current_scanline_ - p.cd_centre_y_px;
    auto half = [&](int rx, int ry) {
        // A line beyond the ellipse has half width 0, which also keeps the root's argument
        // positive. For the outer edge the two side spans then meet at the centre and clear the
        // whole line.
        if (ry <= 0 || std::fabs(dy / ry) >= 1)
            return 0;
        return (int)(rx * std::sqrt(1 - (dy / ry) * (dy / ry)) + 0.5);
    };
    int ho = half(p.cd_outer_rx_px, p.cd_outer_ry_px), hi = half(p.cd_inner_rx_px, p.cd_inner_ry_px);
    // The buffer begins at left_px, so the centre is moved into its coordinates. It may lie
    // outside the line, hence the clamping of every edge.
    int cx = p.cd_centre_x_px - p.left_px, w = p.printable_width_px;
    auto clamp = [&](int v) { return v < 0 ? 0 : v > w ? w : v; };
    const render_format_row &f = render_format_info(format);
    int pixel = f.bits / 8;
    const int spans[3][2] = {{0, clamp(cx - ho)}, {clamp(cx - hi), clamp(cx + hi)}, {clamp(cx + ho), w}};
    for (const auto &s : spans) {
        if (s[0] >= s[1])
            continue;
        clear_render_pixels(line_buffer_ + (int64_t)s[0] * pixel, (int64_t)(s[1] - s[0]) * pixel, f);
    }
}

const object_entry *pagerender_class::single_object() const
{
    if (active_page_ < 0 || active_page_ >= pages_.count)
        return nullptr;
    const page_entry &page = pages_[active_page_];
    if (page.objects_in_order.count != 1)
        return nullptr;
    const object_entry &obj = objects_[page.objects_in_order[0]];
    return obj.render_id >= 0 && obj.render_id < renders_.count ? &obj : nullptr;
}

int pagerender_class::second_stdin_render(const object_entry &obj) const
{
    // Template objects are read from their own named files, so they do not compete for standard
    // input.
    return stdin_mode_ && open_renders_ > 0 && !obj.template_object;
}

int pagerender_class::open_object_render(const object_entry &obj, render_class *r)
{
    render_options &o = r->options;
    if (o.is_open)
        return QF_OK;
    // A failed open is remembered, so the object's remaining lines do not try the document again.
    if (o.open_failed)
        return QF_NOT_OPENED;
    g_os->printlog("pagerender_class::get_scanline: opening render #%d", o.render_id);
    // Must come before the counters rise, or this renderer would count itself as the one already
    // open.
    if (second_stdin_render(obj)) {
        g_os->printerror("page_render_class::get_scanline: only one render possible with stdin_mode");
        note_failure(QF_FAILED, obj.document_id);
        return QF_FAILED;
    }
    // Counted before the attempt, so the maximum and the total include failed opens; only the open
    // count is taken back.
    open_renders_++;
    total_renders_++;
    if (open_renders_ > max_open_renders_)
        max_open_renders_ = open_renders_;
    int rc = r->open_doc();
    if (rc != 0) {
        g_os->printerror("page_render_class::get_scanline: open_doc failed");
        o.open_failed = 1;
        open_renders_--;
        note_failure(rc, obj.document_id);
        return QF_NOT_OPENED;
    }
    o.is_open = 1;
    return QF_OK;
}

// Opens the document through the same helper as get_scanline, so the first line finds it already
// open, or already marked as failed.
void pagerender_class::draw_ahead()
{
    const object_entry *one = single_object();
    if (!one || one->height_px <= 0)
        return;
    const object_entry &obj = *one;
    render_class *r = renders_[obj.render_id];
    // a second document on standard input is refused by the first line, once
    if (r->options.finished || (!r->options.is_open && second_stdin_render(obj)) ||
        open_object_render(obj, r) != QF_OK || !r->uses_renderobject())
        return;
    // Only a page the document has (when its pages are known): the end of a cycle over its
    // pages is the lines' to meet.
    const int index = object_page_index(obj);
    // A negative count means the number of pages is not known, and the drawing is started
    // regardless.
    const int pages = r->get_document_pages();
    if (index < 0 || (pages >= 0 && index >= pages))
        return;
    r->draw_ahead(index);
}

// Builds the next line of the open page and steps down by one. It does not check for the page's
// end, so the caller reads as many lines as the header's height. Null means no open page, no
// buffer or a second document on standard input.
unsigned char *pagerender_class::get_scanline()
{
    if (active_page_ < 0 || active_page_ >= pages_.count || !line_buffer_)
        return nullptr;
    page_entry &page = pages_[active_page_];
    // The buffer still holds the previous line, and objects write only the part they cover.
    clear_line();
    int left = page.left_px, right = page.left_px + page.printable_width_px;
    bool met_finished = false, copied = false;
    for (int k = 0; k < page.objects_in_order.count; k++) {
        object_entry &obj = objects_[page.objects_in_order[k]];
        if (current_scanline_ < obj.y_px || current_scanline_ >= obj.y_px + obj.height_px)
            continue;
        int start = obj.x_px > left ? obj.x_px : left;
        int end = obj.x_px + obj.width_px < right ? obj.x_px + obj.width_px : right;
        if (start >= end)
            continue;
        // Objects without a renderer (its assignment failed) are not drawn.
        if (obj.render_id < 0 || obj.render_id >= renders_.count)
            continue;
        render_class *r = renders_[obj.render_id];
        render_options &o = r->options;
        // A finished renderer draws nothing more. Once an object has met one on this line,
        // template objects later in the list are left out too.
        if (o.finished || (met_finished && obj.template_object)) {
            met_finished = met_finished || o.finished;
            continue;
        }
        // Only the refused second document on standard input ends the page; a document that failed
        // to open goes on to the fill below.
        if (open_object_render(obj, r) == QF_FAILED)
            return nullptr;
        if (o.open_failed) {
            // The place of a document that did not open is painted with the format's fill value,
            // where it has one (not negative).
            int fill = render_format_info(page.format).fill;
            if (fill >= 0)
                fill_span(start - left, end - left, fill);
            continue;
        }
        int index = object_page_index(obj);
        int page_result = r->go_to_page(index);
        bool ok = page_result == 0;
        // Remembers whether the page itself was reached, since later steps reuse ok and the
        // failure handling must tell the two apart.
        int moved = ok;
        ok = ok && r->go_to_scanline(current_scanline_ - obj.y_px) == 0;
        if (ok && end - left > page_header_.width) {
            g_os->printerror("page_render_class::get_scanline: draw_scanline buffer overflow %d > %d",
                             end - left, page_header_.width);
            ok = false;
        }
        // The offset is negative when the object starts left of the line, and the width counts
        // from the object's own edge. With left 100, x_px 80 and end 300 they are -20 and 220,
        // which ends at buffer pixel 200.
        ok = ok && r->copy_scanline(line_buffer_, obj.x_px - left, end - obj.x_px, line_bytes_) == 0;
        if (!ok) {
            // A document that has no page at the index in cycle mode is the end of the job;
            // any other failure (and a renderer that failed underneath) is the job's failure.
            int failure = r->get_failure();
            if (failure != 0)
                note_failure(failure, obj.document_id);
            else if (!(cycle_mode_ && !moved))
                note_failure(page_result < 0 ? page_result : QF_READ_FAILED, obj.document_id);
            // Closing marks it finished, so the object's remaining lines stay undrawn and the
            // failure is not met again on each of them.
            close_render(r, "pagerender_class::get_scanline: closing render #%d at scanline %d");
            continue;
        }
        copied = true;
        // In cycle mode the recorded last line covers only the pages assigned so far, and the next
        // round may continue with this renderer, so it is left open there.
        if (!cycle_mode_ && page.number == o.last_object_page && current_scanline_ == o.last_object_scanline)
            close_render(r, "pagerender_class::get_scanline: closing render #%d at scanline %d");
    }
    if (copied)
        page_has_content_ = 1;
    // Masked after all objects are drawn, so that none of them shows outside the disc or in its
    // hole.
    if (page.cd_outer_radius > 0)
        mask_cd_line();
    current_scanline_++;
    return line_buffer_;
}

// Gives back the claims of the page's objects. The renderers themselves are closed by the cleanup
// in the next open_page or in close.
int pagerender_class::close_page()
{
    if (active_page_ >= 0 && active_page_ < pages_.count) {
        page_entry &page = pages_[active_page_];
        for (int k = 0; k < page.objects_by_position.count; k++) {
            object_entry &obj = objects_[page.objects_by_position[k]];
            if (obj.render_id < 0 || obj.render_id >= renders_.count)
                continue;
            render_options &o = renders_[obj.render_id]->options;
            o.object_count--;
            // A template shows the same document page each time, which a renderer past that page
            // cannot serve again, so its claims are dropped at once.
            if (obj.template_object)
                o.object_count = 0;
        }
    }
    pages_done_++;
    return 0;
}

// Only an open renderer is asked for its document's page count; -1 means that none could tell.
int pagerender_class::known_document_pages(int document_id) const
{
    for (int i = 0; i < renders_.count; i++) {
        const render_class *r = renders_[i];
        if (r->options.doc_id == document_id && r->options.is_open) {
            int pages = r->get_document_pages();
            if (pages >= 0)
                return pages;
        }
    }
    return -1;
}

int pagerender_class::next_cycle_page_is_past_documents() const
{
    if (pages_.count == 0 || active_page_ < 0)
        return 0;
    // Works out the step open_page would take, on copies, so that asking changes nothing. With one
    // template page, offset 4 and step 2, an object on page 0 would show page 6, past the end of a
    // document of 5 pages.
    int next = active_page_ + 1, offset = page_offset_, from_end = page_offset_from_end_;
    if (next >= pages_.count) {
        next = 0;
        offset += page_step_;
        from_end -= page_step_;
    }
    const page_entry &page = pages_[next];
    if (page.objects_by_position.count == 0)
        return 0;
    for (int k = 0; k < page.objects_by_position.count; k++) {
        const object_entry &obj = objects_[page.objects_by_position[k]];
        if (obj.template_object)
            return 0;
        int index = obj.page_index + (obj.page_index >= 0 ? offset : from_end);
        int pages = known_document_pages(obj.document_id);
        // An unknown page count must not end the job, and one object with a page left is enough to
        // print.
        if (pages < 0 || (index >= 0 && index < pages))
            return 0;
    }
    return 1;
}

// Answers 1 only once the renderer is open, so it is of use after draw_ahead or the page's first
// line.
int pagerender_class::lines_drawn_ahead() const
{
    const object_entry *obj = single_object();
    if (!obj)
        return 0;
    const render_class *r = renders_[obj->render_id];
    return r->options.is_open && r->uses_renderobject() ? 1 : 0;
}

int pagerender_class::all_pages_done() const
{
    // The index passes the last page only when open_page reports no more pages, so after the last
    // page itself the answer is still 0.
    if (!cycle_mode_)
        return active_page_ < 0 || active_page_ >= pages_.count;
    // In cycle mode the first page on which nothing was drawn ends the job, so the page's lines
    // must have been read before this is asked.
    if (!page_has_content_)
        return 1;
    // A page whose documents have no page left would only be read through to learn that.
    if (next_cycle_page_is_past_documents())
        return 1;
    for (int i = 0; i < renders_.count; i++)
        if (!renders_[i]->options.finished)
            return 0;
    return 1;
}

int pagerender_class::close()
{
    // Closes only renderers without claims; those of pages that were not printed stay open until
    // the destructor.
    cleanup_render();
    return 0;
}
