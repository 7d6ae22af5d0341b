// pagerender_class, the layout side: documents, pages and objects in 1/1000 inch with their
// pixel boxes, page transforms and rotations, the profile list of the preflight and the dump.
#include "job/pagerender_class.h"
#include "support/result_codes.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <unistd.h>

#include "job/raster_limits.h"
#include "job/renderimage_class.h"
#include "job/renderpdf_class.h"
#include "support/support.h"

// Builds the page layout of a print job in growing lists of documents, pages and objects, and
// converts lengths to pixels as entries are made. Documents and objects are known by ids that
// equal their index in the list, so entries are appended and not removed singly. Page settings and
// new objects go to the page added last, so the transform and rotation of a page must be set
// before its objects are added. The preflight query then walks the documents to learn whether they
// share a single colour profile. List memory comes from g_support and is given back in the
// destructor.
template <class T> int pagerender_list<T>::reserve_one()
{
    // Doubling from 16 (16, 32, 64) keeps the number of copies small. The old block is freed after
    // the new one is filled, so a failed allocation leaves the list as it was.
    if (count == capacity) {
        int grown = capacity ? capacity * 2 : 16;
        T *fresh = (T *)g_support->memalloc((uint32_t)(sizeof(T) * (size_t)grown), "pagerender: list");
        if (!fresh)
            return QF_NO_MEMORY;
        if (items) {
            // Elements are moved as raw bytes without constructors or destructors, so an element
            // type must bear being moved this way. Pointers to elements go stale here, and a
            // reference into a list must not be held across a push to it.
            std::memcpy((void *)fresh, (const void *)items, sizeof(T) * (size_t)count);
            g_support->memfree(items);
        }
        items = fresh;
        capacity = grown;
    }
    return 0;
}

// The item must not lie in this same list, because reserve_one may free the block it sits in
// before the copy is made.
template <class T> int pagerender_list<T>::push(const T &item)
{
    if (reserve_one() != 0)
        return QF_NO_MEMORY;
    std::memcpy((void *)&items[count++], (const void *)&item, sizeof(T));
    return 0;
}

// Frees the array but not what the elements own, which the caller has to release first. The list
// is empty and usable again afterwards.
template <class T> void pagerender_list<T>::release()
{
    if (items)
        g_support->memfree(items);
    items = nullptr;
    count = capacity = 0;
}

template struct pagerender_list<int>;
template struct pagerender_list<document_entry>;
template struct pagerender_list<object_entry>;
template struct pagerender_list<page_entry>;
template struct pagerender_list<render_class *>;

pagerender_class::pagerender_class()
    : max_open_renders_(0), open_renders_(0), total_renders_(0), first_page_pending_(0),
      cycle_mode_(0), stdin_mode_(0), page_has_content_(0), eps_black_white_(0),
      plain_rgb_source_(0), page_offset_(0), page_step_(0), page_offset_from_end_(0),
      passes_(0), first_page_offset_(0), first_page_offset_from_end_(0),
      next_document_id_(0), next_object_id_(0), next_render_id_(0), next_page_number_(0),
      pages_done_(0), current_scanline_(0), active_page_(-1), line_buffer_(nullptr), line_bytes_(0),
      color_management_(1), failure_(0), failure_document_(-1)
{
    std::memset(&page_header_, 0, sizeof page_header_);
    std::memset(bw_palette_, 0, sizeof bw_palette_);
    rgb_input_profile_[0] = cmyk_input_profile_[0] = 0;
    rgb_output_profile_[0] = cmyk_output_profile_[0] = 0;
    profile_copy_[0] = 0;
}

pagerender_class::~pagerender_class()
{
    // The render objects are owned by this list: one that is still open is closed before it is
    // deleted.
    for (int i = 0; i < renders_.count; i++) {
        if (renders_[i]->options.is_open)
            renders_[i]->close();
        delete renders_[i];
    }
    renders_.release();
    // The two id lists of a page live inside its entry, so they must be freed before pages_ itself
    // goes, or their addresses would be lost.
    for (int i = 0; i < pages_.count; i++) {
        pages_[i].objects_by_position.release();
        pages_[i].objects_in_order.release();
    }
    pages_.release();
    objects_.release();
    documents_.release();
    if (line_buffer_)
        g_support->memfree(line_buffer_);
    if (profile_copy_[0])
        g_os->delete_file(profile_copy_);
}

int pagerender_class::to_pixels(int64_t length, double resolution)
{
    // Adding one half before the cast rounds a positive length to the nearest pixel: 8500 at 300
    // dpi gives 2550.5 and so 2550. The work is done in double because the product could overflow
    // an int. The negated test that follows also catches a NaN, which would fail a plain
    // comparison.
    double v = (double)length * resolution / 1000.0 + 0.5;
    // Lengths the caller has not bounded saturate instead of overflowing.
    if (!(v > (double)INT_MIN))
        return INT_MIN;
    if (v >= (double)INT_MAX)
        return INT_MAX;
    return (int)v;
}

// true when a length in 1/1000 inch is a pixel count of at most the raster limit at the
// resolution, in either direction.
static bool pixels_ok(int64_t length, double resolution)
{
    // Compared as a double before rounding, so a huge length is rejected here instead of being
    // saturated by to_pixels.
    double v = (double)length * resolution / 1000.0;
    return std::fabs(v) <= (double)raster_limits::max_width;
}

// Also resets the page offsets to their defaults, so set_page_offsets has to be called after this
// method, or its values are lost.
void pagerender_class::set_mode(int cycle_mode, int stdin_mode)
{
    cycle_mode_ = cycle_mode;
    stdin_mode_ = stdin_mode;
    page_offset_ = 0;
    page_step_ = 1;
    page_offset_from_end_ = 0;
}

void pagerender_class::get_mode(int *cycle_mode, int *stdin_mode) const
{
    *cycle_mode = cycle_mode_;
    *stdin_mode = stdin_mode_;
}

void pagerender_class::set_page_offsets(int page_offset, int page_step, int page_offset_from_end)
{
    page_offset_ = page_offset;
    page_step_ = page_step;
    page_offset_from_end_ = page_offset_from_end;
}

// A null name clears the profile, as it does in the three setters below. The input profiles are
// handed to the render objects in get_profile_list, so they must be set before that query.
void pagerender_class::set_rgb_input_profile(const char *name)
{
    support::safe_strncpy(rgb_input_profile_, name ? name : "", sizeof rgb_input_profile_);
}

void pagerender_class::set_cmyk_input_profile(const char *name)
{
    support::safe_strncpy(cmyk_input_profile_, name ? name : "", sizeof cmyk_input_profile_);
}

void pagerender_class::set_rgb_output_profile(const char *name)
{
    support::safe_strncpy(rgb_output_profile_, name ? name : "", sizeof rgb_output_profile_);
}

void pagerender_class::set_cmyk_output_profile(const char *name)
{
    support::safe_strncpy(cmyk_output_profile_, name ? name : "", sizeof cmyk_output_profile_);
}

// Changes the pages present at the time of the call. A page added later keeps the format passed to
// add_page.
void pagerender_class::set_render_format(int format)
{
    for (int i = 0; i < pages_.count; i++)
        pages_[i].format = format;
}

// A document with the same name and type is entered once, and a repeat gets the id of the first
// entry. The width and height of the repeat are ignored then; set_document_size can change them.
int pagerender_class::add_document(const char *name, int width, int height, int *document_id, int type)
{
    for (int i = 0; i < documents_.count; i++) {
        if (documents_[i].type == type && std::strcmp(documents_[i].name, name) == 0) {
            *document_id = documents_[i].document_id;
            return 0;
        }
    }
    document_entry d;
    // Clearing the whole entry gives the fields not set below a defined zero.
    std::memset(&d, 0, sizeof d);
    support::safe_strncpy(d.name, name, sizeof d.name);
    d.document_id = next_document_id_;
    d.width = width;
    d.height = height;
    d.direct = type == render_doc_pdf || type == render_doc_image;
    d.type = type;
    if (documents_.push(d) != 0)
        return QF_NO_MEMORY;
    // The id moves on only after a successful push. This keeps the id equal to the index, which
    // set_document_size relies on.
    next_document_id_++;
    *document_id = d.document_id;
    return 0;
}

void pagerender_class::set_document_size(int document_id, int width, int height)
{
    if (document_id < 0 || document_id >= documents_.count)
        return;
    documents_[document_id].width = width;
    documents_[document_id].height = height;
}

// The pixel frame of a page from its size, margins and resolutions.
static void page_frame(page_entry &p)
{
    p.left_px = pagerender_class::to_pixels(p.left, p.x_resolution);
    p.top_px = pagerender_class::to_pixels(p.top, p.y_resolution);
    // The cast to 64 bits comes before the subtraction, so extreme margins can't overflow an int.
    // A width of 8500 with margins of 250 on both sides leaves 8000, which is 2400 pixels at 300
    // dpi.
    p.printable_width_px = pagerender_class::to_pixels((int64_t)p.width - p.left - p.right, p.x_resolution);
    p.printable_height_px = pagerender_class::to_pixels((int64_t)p.height - p.top - p.bottom, p.y_resolution);
}

// Lengths are in 1/1000 inch. The new page becomes the target of set_cd_mask, set_page_transform,
// rotate_page and add_object until the next page is added.
int pagerender_class::add_page(int left, int right, int top, int bottom, int width, int height,
                               int x_resolution, int y_resolution, int format)
{
    page_entry p;
    std::memset(&p, 0, sizeof p);
    p.number = next_page_number_;
    p.x_resolution = x_resolution;
    p.y_resolution = y_resolution;
    p.format = format;
    p.left = left, p.right = right, p.top = top, p.bottom = bottom;
    p.width = width, p.height = height;
    // Scales are in 1/1000, so 1000 leaves sizes unchanged. A zero left by the memset would shrink
    // every object on the page to nothing.
    p.x_scale = p.y_scale = 1000;
    page_frame(p);
    if (pages_.push(p) != 0)
        return QF_NO_MEMORY;
    next_page_number_++;
    active_page_ = -1;
    return 0;
}

// Does nothing while there is no page. The diameters are halved in whole 1/1000 inch, so an odd
// one loses its half unit.
void pagerender_class::set_cd_mask(int centre_x, int centre_y, int inner_diameter, int outer_diameter)
{
    if (pages_.count == 0)
        return;
    page_entry &p = pages_[pages_.count - 1];
    p.cd_centre_x = centre_x;
    p.cd_centre_y = centre_y;
    p.cd_inner_radius = inner_diameter / 2;
    p.cd_outer_radius = outer_diameter / 2;
    p.cd_centre_x_px = to_pixels(centre_x, p.x_resolution);
    p.cd_centre_y_px = to_pixels(centre_y, p.y_resolution);
    // The radii are kept per axis because the two resolutions may differ and the circle is then an
    // ellipse in pixels. An outer diameter of 4724 gives radius 2362, which is 1417 pixels at 600
    // dpi and 709 at 300 dpi.
    p.cd_inner_rx_px = to_pixels(p.cd_inner_radius, p.x_resolution);
    p.cd_outer_rx_px = to_pixels(p.cd_outer_radius, p.x_resolution);
    p.cd_inner_ry_px = to_pixels(p.cd_inner_radius, p.y_resolution);
    p.cd_outer_ry_px = to_pixels(p.cd_outer_radius, p.y_resolution);
}

// Takes effect in add_object, so objects already on the page keep their place and size. Offsets
// are in 1/1000 inch and scales in 1/1000.
void pagerender_class::set_page_transform(int x_offset, int y_offset, int x_scale, int y_scale)
{
    if (pages_.count == 0)
        return;
    page_entry &p = pages_[pages_.count - 1];
    p.x_offset = x_offset;
    p.y_offset = y_offset;
    p.x_scale = x_scale;
    p.y_scale = y_scale;
}

// Turns the frame of the page and records the angle, which rotate_object later applies to objects
// as they are added. Objects already on the page are not moved. The margins are turned from their
// current state, so a second call turns them once more while the recorded angle is merely
// replaced.
void pagerender_class::rotate_page(int degrees)
{
    if (pages_.count == 0)
        return;
    page_entry &p = pages_[pages_.count - 1];
    p.rotation = degrees;
    int l = p.left, r = p.right, t = p.top, b = p.bottom;
    switch (degrees) {
    // The old top edge becomes the left one, a quarter turn counterclockwise. A page of 8500 by
    // 11000 with left 100, right 200, top 300 and bottom 400 becomes 11000 by 8500 with left 300,
    // top 200, right 400 and bottom 100.
    case 90:
        std::swap(p.width, p.height);
        p.left = t, p.top = r, p.right = b, p.bottom = l;
        break;
    case 180:
        p.left = r, p.top = b, p.right = l, p.bottom = t;
        break;
    case 270:
        std::swap(p.width, p.height);
        p.left = b, p.top = l, p.right = t, p.bottom = r;
        break;
    default:
        break;
    }
    // The pixel frame depends on the size and margins just exchanged, so it has to be computed
    // again.
    page_frame(p);
}

// Expects a place given for the unturned page, while the page entry already holds its turned size.
// Both angles must lie in 0 to 270 for the single subtraction to bring the sum back into range.
void pagerender_class::rotate_object(object_entry &o, const page_entry &page)
{
    int a = page.rotation;
    int sum = o.rotation + a;
    // A sum of 360 or more (270 + 90 as well) is one turn less.
    if (sum >= 360)
        sum -= 360;
    o.rotation = sum;
    bool turned = sum == 90 || sum == 270;
    // fw and fh are the extent on the turned page. The object's own width and height stay as they
    // are, in its unturned frame.
    int fw = turned ? o.height : o.width, fh = turned ? o.width : o.height;
    int W = page.width, H = page.height, x = o.x, y = o.y;
    switch (a) {
    // With an object of 1000 by 2000 at x 500, y 700 on an 8500 by 11000 page, the turned page has
    // H 8500 and the extent is 2000 by 1000. The new place is x 700 and y 8500 - 500 - 1000 =
    // 7000. The old x and y were saved first, since both are needed after o.x is overwritten.
    case 90: o.x = y, o.y = H - x - fh; break;
    case 180: o.x = W - x - fw, o.y = H - y - fh; break;
    case 270: o.x = W - y - fw, o.y = x; break;
    // An unturned page needs no move, and the pixel box computed in add_object stands.
    default: return;
    }
    o.x_px = to_pixels(o.x, page.x_resolution);
    o.y_px = to_pixels(o.y, page.y_resolution);
    o.width_px = to_pixels(fw, page.x_resolution);
    o.height_px = to_pixels(fh, page.y_resolution);
}

// A length times a scale in 1/1000, rounded to the nearest with halves away from zero, so a
// place left of or above the page moves by as much as one on it.
static int64_t scale_length(int64_t v, int64_t scale)
{
    // The sign is taken out before rounding because integer division cuts toward zero. With scale
    // 500 a length of 3 gives 2 and -3 gives -2.
    const int64_t p = v * scale;
    return p >= 0 ? (p + 500) / 1000 : -((-p + 500) / 1000);
}

// Fails when there is no page. The object is put on the page added last; page_index is stored with
// it and doesn't choose the page.
int pagerender_class::add_object(int document_id, int page_index, int rotation, int crop_left,
                                 int crop_right, int crop_top, int crop_bottom, int x, int y,
                                 int width, int height)
{
    if (pages_.count == 0)
        return QF_FAILED;
    page_entry &p = pages_[pages_.count - 1];
    bool turned = rotation == 90 || rotation == 270;
    // The place and size on the page, and in pixels, within the raster limits: an object that
    // would overflow them is refused.
    int64_t ox = scale_length(x, p.x_scale) + p.x_offset;
    // Scaling comes before the offset, so the offset itself is not scaled: 1000 at scale 500 with
    // an offset of 250 ends at 750.
    int64_t oy = scale_length(y, p.y_scale) + p.y_offset;
    // Width and height follow the object's own axes. On an object turned by a quarter its width
    // runs along the page's y axis and therefore takes the y scale.
    int64_t ow = scale_length(width, turned ? p.y_scale : p.x_scale);
    int64_t oh = scale_length(height, turned ? p.x_scale : p.y_scale);
    // The place is tested against both resolutions because a quarter turn of the page exchanges x
    // and y, after which each is converted with the other axis's resolution.
    if (!pixels_ok(ox, p.x_resolution) || !pixels_ok(oy, p.y_resolution) ||
        !pixels_ok(turned ? oh : ow, p.x_resolution) || !pixels_ok(turned ? ow : oh, p.y_resolution) ||
        !pixels_ok(ox, p.y_resolution) || !pixels_ok(oy, p.x_resolution)) {
        g_os->printerror("pagerender::add_object: object outside the raster limits");
        return QF_FAILED;
    }
    object_entry o;
    std::memset(&o, 0, sizeof o);
    o.document_id = document_id;
    o.page_index = page_index;
    o.rotation = rotation;
    o.crop_left = crop_left, o.crop_right = crop_right, o.crop_top = crop_top, o.crop_bottom = crop_bottom;
    o.x = (int)ox;
    o.y = (int)oy;
    o.width = (int)ow;
    o.height = (int)oh;
    o.object_id = next_object_id_;
    o.x_px = to_pixels(o.x, p.x_resolution);
    o.y_px = to_pixels(o.y, p.y_resolution);
    o.width_px = to_pixels(turned ? o.height : o.width, p.x_resolution);
    o.height_px = to_pixels(turned ? o.width : o.height, p.y_resolution);
    o.render_id = -1;
    // Must run before the object is filed, because the sorting below uses the y_px of the turned
    // page.
    rotate_object(o, p);
    // Room in all three lists first, so a failure leaves nothing appended.
    if (p.objects_by_position.reserve_one() != 0 || p.objects_in_order.reserve_one() != 0 ||
        objects_.reserve_one() != 0)
        return QF_NO_MEMORY;
    // These pushes can't fail, as the room was reserved above, so their results are not checked.
    // The object must be in objects_ before the sort looks up entries there by id.
    objects_.push(o);
    p.objects_in_order.push(o.object_id);
    p.objects_by_position.push(o.object_id);
    next_object_id_++;
    // Before the first object lower on the page: equal positions keep their order.
    pagerender_list<int> &pos = p.objects_by_position;
    // One step of an insertion sort: the new id sits at the end, and ids of lower objects move up
    // one slot until its place is free. Adding y_px 200 to 100, 300, 300 gives 100, 200, 300, 300.
    int at = pos.count - 1;
    while (at > 0 && objects_[pos[at - 1]].y_px > o.y_px) {
        pos[at] = pos[at - 1];
        at--;
    }
    pos[at] = o.object_id;
    return 0;
}

// Applies to the object added last, so it has to follow its add_object directly. Without objects
// it does nothing.
void pagerender_class::set_object_template_options(int template_object)
{
    if (objects_.count > 0)
        objects_[objects_.count - 1].template_object = template_object;
}

void pagerender_class::dump_lists(FILE *out)
{
    std::fprintf(out, "Document list\n");
    for (int i = 0; i < documents_.count; i++)
        std::fprintf(out, "Document Nr. %d is named %s\n", documents_[i].document_id, documents_[i].name);
    auto object_lines = [&](const object_entry &o) {
        std::fprintf(out, "Object from Document ID %d x-pos %d y-pos %d\n", o.document_id, o.x, o.y);
        std::fprintf(out, " in pixels: x-pos %d y-pos %d width %d height %d\n", o.x_px, o.y_px,
                     o.width_px, o.height_px);
    };
    std::fprintf(out, "Object list\n");
    for (int i = 0; i < objects_.count; i++)
        object_lines(objects_[i]);
    std::fprintf(out, "Page list\n");
    for (int i = 0; i < pages_.count; i++) {
        std::fprintf(out, "Page Nr. %d\n", pages_[i].number);
        // Objects are printed from top to bottom of the page here, while the object list above
        // shows them in the order they were added.
        for (int k = 0; k < pages_[i].objects_by_position.count; k++)
            object_lines(objects_[pages_[i].objects_by_position[k]]);
    }
}

// A render object of a document's type for a profile query, or none.
static renderobject_class *profile_object(int type)
{
    if (type == render_doc_image)
        return new (std::nothrow) renderimage_class();
    if (type == render_doc_pdf)
        return new (std::nothrow) renderpdf_class();
    return nullptr;
}

// Looks at the documents in two passes. The first logs their profiles and counts the distinct
// descriptions per colour kind; the second runs when exactly one was found and fetches that
// profile as a file. The return value is 0 even when no single profile results, so the caller has
// to look at single_profile.
int pagerender_class::get_profile_list(profile_list_result *result)
{
    std::fprintf(stderr, "ICC profile list\n");
    char rgb_seen[16][QF_PATH_MAX], cmyk_seen[16][QF_PATH_MAX];
    int rgb = 0, cmyk = 0, remembered = -1;
    char remembered_text[QF_PATH_MAX] = "";
    for (int i = 0; i < documents_.count; i++) {
        // Null stands for a type without profiles as well as for a failed allocation, and such a
        // document is left out of the log and the counts.
        renderobject_class *ro = profile_object(documents_[i].type);
        if (!ro)
            continue;
        ro->set_input_profiles(rgb_input_profile_, cmyk_input_profile_);
        char text[QF_PATH_MAX] = "";
        int kind = 0;
        // The null path asks for the description and colour kind alone; the second pass hands over
        // a file path instead.
        int r = ro->get_profile_info(documents_[i].name, text, sizeof text, &kind, nullptr);
        delete ro;
        char line[3 * QF_PATH_MAX];
        std::snprintf(line, sizeof line, "document: %s icc profile description: %s color mode: %s",
                      documents_[i].name, r == 0 ? text : "unknown",
                      r != 0 ? "OTHER" : kind == 2 ? "RGB" : kind == 3 ? "CMYK" : "OTHER");
        g_os->printlog_text(line);
        // A document whose profile can't be read, or is neither RGB nor CMYK, has been logged but
        // doesn't count against a single profile.
        if (r != 0 || (kind != 2 && kind != 3))
            continue;
        // Profiles are told apart by their description text within one colour kind, so two with
        // equal text count as one.
        char (*seen)[QF_PATH_MAX] = kind == 2 ? rgb_seen : cmyk_seen;
        int &n = kind == 2 ? rgb : cmyk;
        bool known = false;
        for (int k = 0; k < n && k < 16; k++)
            known = known || std::strcmp(seen[k], text) == 0;
        if (known)
            continue;
        // After 16 stored texts further ones are still counted, perhaps repeatedly. That does no
        // harm, since the counts are only tested for none, one or more.
        if (n < 16)
            support::safe_strncpy(seen[n], text, QF_PATH_MAX);
        n++;
        if (remembered < 0) {
            remembered = i;
            support::safe_strncpy(remembered_text, text, sizeof remembered_text);
        }
    }
    result->only_cmyk = cmyk >= 1 && rgb == 0;
    result->single_profile = 0;
    result->single_is_cmyk = 0;
    if (rgb + cmyk != 1 || remembered < 0)
        return 0;
    // The one profile is copied into a fresh file of our own (mode 0600), removed with us.
    char path[QF_PATH_MAX];
    int fd = -1;
    // The file is created first to reserve its name. The descriptor is closed at once because the
    // profile is written through the path.
    if (g_os->create_temp_file(path, ".icc", &fd) != 0)
        return 0;
    ::close(fd);
    renderobject_class *ro = profile_object(documents_[remembered].type);
    // Preset so that a failed allocation of the object takes the same way out as a failed copy,
    // which deletes the temporary file.
    int r = QF_NO_MEMORY;
    if (ro) {
        ro->set_input_profiles(rgb_input_profile_, cmyk_input_profile_);
        char text[QF_PATH_MAX];
        int kind = 0;
        r = ro->get_profile_info(documents_[remembered].name, text, sizeof text, &kind, path);
        delete ro;
    }
    if (r != 0) {
        g_os->delete_file(path);
        return 0;
    }
    // A repeated query replaces the copy, so a profile_path returned earlier no longer names a
    // file. The latest path is good until this object is destroyed.
    if (profile_copy_[0])
        g_os->delete_file(profile_copy_);
    support::safe_strncpy(profile_copy_, path, sizeof profile_copy_);
    result->single_profile = 1;
    result->single_is_cmyk = cmyk == 1;
    support::safe_strncpy(result->description, remembered_text, sizeof result->description);
    support::safe_strncpy(result->profile_path, path, sizeof result->profile_path);
    return 0;
}
