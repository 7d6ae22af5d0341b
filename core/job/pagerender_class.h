// pagerender_class: composes the output pages of a job line by line from placed objects (a
// page of a source document at a position, size, crop and rotation), sharing one renderer
// among the objects of a document with the same options, with CD/DVD label masks and the
// cycle mode that prints a template page until the documents run out of pages.
#ifndef QF_JOB_PAGERENDER_CLASS_H
#define QF_JOB_PAGERENDER_CLASS_H

#include <cstdint>

#include "job/pixmap_header.h"
#include "job/render_class.h"
#include "job/render_formats.h"
#include "system/os_class.h"

// A growable list of plain records in tagged memory; push is 0 or -4.
// A plain record: zero-filled it is an empty list.
template <class T> struct pagerender_list {
    T *items;
    int count;
    int capacity;
    // Room for one more item, so that the next push cannot fail: 0 or -4.
    int reserve_one();
    int push(const T &item);
    void release();
    T &operator[](int i) { return items[i]; }
    const T &operator[](int i) const { return items[i]; }
};

struct document_entry {
    char name[QF_PATH_MAX];
    int document_id;
    int width, height;  // 1/1000 inch
    int direct;         // read through a render object (PDF, TIFF)
    int type;           // render_document_type
};

struct page_entry {
    int number;
    int x_resolution, y_resolution;
    int format;
    int rotation;
    int left, right, top, bottom;
    int width, height;
    int x_offset, y_offset, x_scale, y_scale;
    int cd_centre_x, cd_centre_y, cd_inner_radius, cd_outer_radius;
    int left_px, top_px, printable_width_px, printable_height_px;
    int cd_centre_x_px, cd_centre_y_px;
    int cd_inner_rx_px, cd_outer_rx_px, cd_inner_ry_px, cd_outer_ry_px;
    pagerender_list<int> objects_by_position;
    pagerender_list<int> objects_in_order;
};

struct object_entry {
    int object_id;
    int document_id;
    int page_index;
    int rotation;
    int crop_left, crop_right, crop_top, crop_bottom;
    int x, y, width, height;
    int x_px, y_px, width_px, height_px;
    int render_id;
    int template_object;
};

struct profile_list_result {
    int only_cmyk;
    int single_profile;
    int single_is_cmyk;
    char description[QF_PATH_MAX];
    char profile_path[QF_PATH_MAX];
};

class pagerender_class {
public:
    pagerender_class();
    // Closes and deletes every renderer, frees the lists and the line buffer, and removes the
    // profile copy of get_profile_list.
    ~pagerender_class();

    // Length in 1/1000 inch to pixels: length x resolution / 1000 + 0.5, truncated.
    static int to_pixels(int64_t length, double resolution);

    // ---- configuration ----
    void set_mode(int cycle_mode, int stdin_mode);
    void get_mode(int *cycle_mode, int *stdin_mode) const;
    void set_page_offsets(int page_offset, int page_step, int page_offset_from_end);
    void set_rgb_input_profile(const char *name);
    void set_cmyk_input_profile(const char *name);
    void set_rgb_output_profile(const char *name);
    void set_cmyk_output_profile(const char *name);
    void set_color_management(int value) { color_management_ = value; }
    // Images at this percentage of the size their resolution gives, 0 (the default) fitted
    // into their object.
    void set_natural_scaling(int percent) { natural_scaling_ = percent; }
    void set_eps_black_white(int flag) { eps_black_white_ = flag; }
    void set_plain_rgb_source(int flag) { plain_rgb_source_ = flag; }
    void set_render_format(int format);
    int get_color_management() const { return color_management_; }
    int get_eps_black_white() const { return eps_black_white_; }
    int get_plain_rgb_source() const { return plain_rgb_source_; }
    const char *get_cmyk_input_profile() const { return cmyk_input_profile_; }
    const char *get_rgb_output_profile() const { return rgb_output_profile_; }
    const char *get_cmyk_output_profile() const { return cmyk_output_profile_; }
    int get_page_count() const { return cycle_mode_ ? 0 : pages_.count; }

    // ---- building the layout ----
    int add_document(const char *name, int width, int height, int *document_id, int type);
    void set_document_size(int document_id, int width, int height);
    int add_page(int left, int right, int top, int bottom, int width, int height,
                 int x_resolution, int y_resolution, int format);
    void set_cd_mask(int centre_x, int centre_y, int inner_diameter, int outer_diameter);
    void set_page_transform(int x_offset, int y_offset, int x_scale, int y_scale);
    void rotate_page(int degrees);
    int add_object(int document_id, int page_index, int rotation, int crop_left, int crop_right,
                   int crop_top, int crop_bottom, int x, int y, int width, int height);
    void set_object_template_options(int template_object);

    // ---- diagnostics and preflight ----
    void dump_lists(FILE *out);
    int get_profile_list(profile_list_result *result);

    // ---- the page loop ----
    // Starts a pass over the pages; in cycle mode every pass after the first (a collated
    // copy) reads the documents again from their first page.
    int open();
    int open_page();
    pixmap_header *get_info() { return &page_header_; }
    unsigned char *get_palette() { return bw_palette_; }
    unsigned char *get_scanline();
    int page_is_empty() const { return !page_has_content_; }
    // 1 when the open page is one document drawn by a render object (a PDF or an image): its
    // lines are drawn ahead on threads of their own and taking one is a copy; 0 for pages of
    // several documents and for Ghostscript's lines, which the page loop reads as they come.
    int lines_drawn_ahead() const;
    // Has the open page's document start drawing its first lines on threads of its own, when
    // the page is one document drawn by a render object (a PDF page), so that the drawing
    // goes on while the printer's page is set up; nothing otherwise. A failure is left to the
    // page's first line, which meets it as it would without this call.
    void draw_ahead();
    int close_page();
    int all_pages_done() const;
    int close();
    int setup_all_render();
    void cleanup_render();

    // The first failure of the job (a document that did not open, a renderer that failed while
    // moving or reading, a second renderer on standard input, no memory): its code, 0 for none,
    // and the document it concerns (-1 for none).
    int get_failure(int *document_id = nullptr) const;

    // Read access for checks: lists, counters and the renderers' options.
    int get_document_count() const { return documents_.count; }
    const document_entry &get_document(int i) const { return documents_[i]; }
    int get_object_count() const { return objects_.count; }
    const object_entry &get_object(int i) const { return objects_[i]; }
    int get_page_entry_count() const { return pages_.count; }
    const page_entry &get_page(int i) const { return pages_[i]; }
    int get_render_count() const { return renders_.count; }
    render_class *get_render(int i) { return renders_[i]; }
    int get_total_renders() const { return total_renders_; }
    int get_max_open_renders() const { return max_open_renders_; }
    int get_open_renders() const { return open_renders_; }
    void make_render_options(const object_entry &object, const page_entry &page, render_options *o) const;
    static int same_render_options(const render_options &a, const render_options &b);
    int assign_render(object_entry &object, const page_entry &page);

private:
    int assign_page_renders(page_entry &page);
    int object_page_index(const object_entry &object) const;
    // The open page's object when it is the page's only one and has a renderer, else none.
    const object_entry *single_object() const;
    // Whether opening obj's renderer now would read a second document from standard input.
    int second_stdin_render(const object_entry &obj) const;
    // Opens the renderer r of object obj unless it is open or failed to open: 0 when it is
    // open; -5 when it failed to open (the failure noted); -999 when it would be a second
    // document read from standard input (noted: the page cannot go on).
    int open_object_render(const object_entry &obj, render_class *r);
    // Cycle mode: the page the next open_page makes has only objects past the known ends of
    // their documents, so it could show nothing.
    int next_cycle_page_is_past_documents() const;
    int known_document_pages(int document_id) const;
    void close_render(render_class *r, const char *why);
    // Cycle mode: drops the renderers of the last pass and goes back to the first page.
    void restart_cycle();
    void note_failure(int code, int document_id);
    void clear_line();
    void fill_span(int from, int to, int value);
    void mask_cd_line();
    void rotate_object(object_entry &o, const page_entry &page);

    int max_open_renders_, open_renders_, total_renders_;
    int first_page_pending_;
    int cycle_mode_, stdin_mode_;
    int page_has_content_;
    int eps_black_white_, plain_rgb_source_;
    int page_offset_, page_step_, page_offset_from_end_;
    // The passes begun by open and the page offsets the first one started at.
    int passes_, first_page_offset_, first_page_offset_from_end_;
    int next_document_id_, next_object_id_, next_render_id_, next_page_number_;
    int pages_done_;
    int current_scanline_;
    pagerender_list<document_entry> documents_ = {};
    pagerender_list<object_entry> objects_ = {};
    pagerender_list<page_entry> pages_ = {};
    pagerender_list<render_class *> renders_ = {};
    int active_page_;  // index in pages_, -1 for none
    unsigned char *line_buffer_;
    int line_bytes_;
    pixmap_header page_header_;
    unsigned char bw_palette_[8];
    int color_management_;
    int natural_scaling_ = 0;
    char rgb_input_profile_[QF_PATH_MAX], cmyk_input_profile_[QF_PATH_MAX];
    char rgb_output_profile_[QF_PATH_MAX], cmyk_output_profile_[QF_PATH_MAX];
    char profile_copy_[QF_PATH_MAX];
    int failure_, failure_document_;
};

#endif
