// render_class: one renderer. It produces the lines of one source document (PostScript or EPS
// through a Ghostscript child, PDF pages and raster images through a render object) at the
// resolution, size, crop and rotation of its options, in the render format asked for.
#ifndef QF_JOB_RENDER_CLASS_H
#define QF_JOB_RENDER_CLASS_H

#include <cstdint>

#include "job/pixmap_class.h"
#include "job/render_options.h"
#include "job/rendercmm_class.h"
#include "job/renderobject_class.h"
#include "system/cmdproc.h"
#include "system/os_class.h"

class render_class {
public:
    // Bytes of Ghostscript's output read at a time, and of its error output.
    static const int gs_buffer_size = 65536;
    static const int gs_error_size = 1024;
    // Most argument words of a Ghostscript start.
    static const int max_gs_words = 32;
    // Milliseconds a Ghostscript child is given to end after SIGTERM before SIGKILL.
    static const int gs_grace_ms = 500;

    render_options options;

    render_class();
    // Frees the conversion buffer; does not close the render object (call close first).
    ~render_class();

    // The document path; "-_" is the job on this process's standard input.
    void set_filename(const char *path);
    const char *get_filename() const { return path_; }
    // Opens the document: 0, -5 (no such file), -999, or the failure of Ghostscript's start.
    int open_doc(pixmap_read_callback callback = nullptr, void *user = nullptr);
    // Opens the next page: 0 or the failure (-10 after the last page of a document).
    int open_page();
    // Moves to page p (0-based): 0, 1 when p lies before the current page, or the failure.
    int go_to_page(int p);
    // Moves to page p and has its render object start drawing the page's first lines ahead
    // (nothing for a renderer without one): 0, or the failure of the move or of the start,
    // which taking the page's first line then meets again.
    int draw_ahead(int p);
    // Moves to line y of the page: 0, or 1 (y lies before the current line, or a line failed).
    int go_to_scanline(int y);
    // The next line of the page in the output format; none at the end or on a failure.
    unsigned char *get_scanline();
    // Copies count pixels of the next line to pixel x of dst, a line of dst_bytes bytes (a
    // negative x drops pixels from the line's start; nothing is written past dst_bytes): 0, or
    // 1 when nothing could be copied.
    int copy_scanline(unsigned char *dst, int x, int count, int64_t dst_bytes);
    pixmap_header *get_info() { return page_header_; }
    int get_palette(unsigned char **palette);
    int get_current_page() const { return current_page_; }
    int get_line_count() const { return line_count_; }
    // Closes the current page's raster reader (reading the rest of the page first); 0.
    int close_pixmap();
    // Ends the renderer: the render object's close result, else 0.
    int close();
    // Converts an EPS file into a PDF file through Ghostscript: 0, Ghostscript's exit code,
    // 1 when it cannot be started, or QF_TIMEOUT when it was ended at the Ghostscript time
    // limit of the system configuration.
    int convert_eps_to_pdf(const char *eps_path, const char *pdf_path);

    // The failure that ended the document early (a stream cut short, a Ghostscript exit code
    // other than 0, a child that could not run): -10 or -999; 0 while none happened.
    int get_failure() const { return failure_; }
    // Builds Ghostscript's argument words from the options and the document path; the count.
    int build_gs_arguments();
    const char *const *get_gs_arguments() const { return gs_argv_; }
    // 1 when a render object stands behind the renderer.
    int uses_renderobject() const { return renderobject_ != nullptr; }
    // Pages of the document when its render object knows them, else -1.
    int get_document_pages() const { return renderobject_ ? renderobject_->get_page_count() : -1; }

private:
    int add_word(const char *word);
    int start_gs_process();
    static int read_gs_output(void *dst, int length, void *user);
    int read_gs(unsigned char *dst, int length);
    void drain_gs_errors();
    int gs_end_result();
    void close_gs_process();
    int open_pixmap_image(int p);
    int ensure_conversion(int bytes);
    unsigned char *convert_gs_line(unsigned char *line);
    // An image of another size than the sheet: the render object draws it into its fitted box,
    // and the lines of the visible part are white around it. 0 fitted, 1 when the image is not
    // fitted (it has the sheet's size), else the render object's failure.
    int fit_image(int64_t full_w, int64_t full_h, int64_t dest_w, int64_t dest_h, int64_t vis_x,
                   int64_t vis_y, int64_t vis_w, int64_t vis_h);
    unsigned char *boxed_line();

    rendercmm_class softproof_;
    char path_[QF_PATH_MAX];
    cmdproc gs_;
    int gs_running_;
    char gs_name_[QF_PATH_MAX];
    char gs_words_[4096];
    int gs_words_used_;
    char *gs_argv_[max_gs_words + 1];
    int gs_argc_;
    pixmap_class pixmap_;
    char gs_errors_[gs_error_size];
    // The first line Ghostscript wrote on its standard error: the cause of a failed run.
    char gs_first_error_[256];
    unsigned char *gs_buffer_;
    int gs_pos_, gs_left_, gs_end_;
    // Ghostscript went without page data longer than its time limit; the monotonic time in
    // milliseconds by which it must deliver more.
    int gs_timed_out_;
    int64_t gs_deadline_ms_;
    int current_page_, next_page_, line_count_;
    // The page draw_ahead failed to move to and its result, which the next move to that page
    // returns without trying again (-1: none).
    int ahead_page_ = -1, ahead_result_ = 0;
    pixmap_header *page_header_;
    pixmap_header own_header_;
    renderobject_class *renderobject_;
    unsigned char *conversion_;
    int conversion_size_;
    // The fitted image's lines within the delivered lines (turned as they are delivered).
    bool boxed_ = false;
    int box_x_ = 0, box_y_ = 0, box_w_ = 0, box_h_ = 0;
    int failure_;
};

#endif
