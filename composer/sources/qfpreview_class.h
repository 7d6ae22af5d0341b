// qfpreview_class: the print job's preview cache. Every page is rendered once per pass, cut
// into at most 16 horizontal tiles, reduced to the lower levels, deflated and appended to one
// private file per resolution level; a level table in memory says where each tile lies, and
// any page or tile is read back as a preview_bitmap.
#ifndef QF_SOURCES_QFPREVIEW_CLASS_H
#define QF_SOURCES_QFPREVIEW_CLASS_H

#include <atomic>
#include <cstdint>

#include "pipeline/colour_records.h"
#include "sources/preview_records.h"
#include "sources/preview_renderer.h"
#include "system/os_event.h"

class cmm_class;
class icc;
class rendercmm_class;

class qfpreview_class {
public:
    qfpreview_class();
    // Releases whatever release has not.
    ~qfpreview_class();
    qfpreview_class(const qfpreview_class &) = delete;
    qfpreview_class &operator=(const qfpreview_class &) = delete;

    // Takes the temporary base name and creates the locks, the event and the colour matching
    // object: 0, -999 (a lock or the event), -4 (the colour object).
    int init();
    // Deletes the level files, frees the tables, the colour object, the locks and the event.
    void release();

    // The job's document, rendered by every render.
    void set_document_path(const char *path);
    // The job engine's preview table (not owned; none for a plain RGB cache).
    void set_preview_table(const color_table_export *table) { preview_table_ = table; }
    // Stores the page size (1/1000 inch) and works out levels and tiles: 0 or -999.
    int set_page_size(int32_t width, int32_t height);
    const preview_geometry &get_geometry() const { return geometry_; }
    int32_t get_page_count() const { return page_count_.load(); }
    int32_t get_colour_warning() const { return colour_warning_.load(); }
    int32_t get_base_resolution() const { return base_resolution_; }
    int32_t get_highest_resolution() const { return highest_resolution_; }
    int32_t get_tile_count() const { return tile_count_; }

    // Renders every page at the base level (resolution = base), or at every level above it,
    // handing the pages of the given resolution to the callback: 0 or the failure code.
    int create_all_previews(int32_t resolution, preview_callback callback, void *user);
    // Makes sure the level is rendered and hands the page to the callback when it is ready:
    // 0 or the failure code.
    int create_preview(int32_t page, int32_t tile, int32_t resolution, preview_callback callback,
                       void *user);

    // The record's page or tile as a bitmap with display pixels; the record is freed. None on
    // a failure (logged).
    preview_bitmap *preview_from_page_record(preview_page_record *record);
    // Reads and inflates a page (tile -1) or a tile of the level file at path: 0, -4, -5 (no
    // such file of this cache), -10 (short read or bad tile), -999 (bad record or tile).
    int read_thumbnail_from_file(const char *path, int32_t tile, int32_t resolution,
                                 const preview_thumbnail *thumbnail, preview_bitmap **out);
    // A bitmap of height lines of bpl bytes (and one spare line); none when memory is short.
    preview_bitmap *alloc_preview(int32_t resolution, int32_t width, int32_t height, int32_t bpp,
                                  int32_t bpl);
    void free_preview(preview_bitmap *bitmap);
    // Converts count cached pixels for display (dst may lie one line ahead of src).
    void convert_preview(const unsigned char *src, unsigned char *dst, int64_t count);
    // Frees a record that a callback kept and no longer wants.
    static void free_page_record(preview_page_record *record);

    // ---- soft proof: the printer's look of screen colours (qfpreview_softproof.cpp) ----
    // Takes the preview table, allocates and builds both table sets with mode 0 and creates
    // the soft-proof renderer with its default CMYK profile: 0, -4, or the renderer's code
    // (the renderer is then dropped and cached pages keep the plain conversion).
    int init_softproof(const color_table_export *table);
    // (Re)initialises the soft-proof renderer with the named CMYK profile, else the default:
    // 0 or the renderer's code (then no renderer).
    int build_cmyk_rgb_tables(const char *cmyk_profile);
    // Opens the named profile as the job's RGB profile for the second set: 0 or its code.
    int set_printjob_rgb_profile(const char *rgb_profile);
    // Stores mode (0 off, 1 on), the black and white flags and the configuration id and
    // builds the first and the second set.
    void build_softproof_tables(int mode, int black, int white, int32_t id);
    // Takes a new preview table and rebuilds both sets with the stored mode and flags.
    void reinit_softproof_tables(const color_table_export *table, int32_t id);
    // Converts count RGB image pixels (B, G, R, x) through the first set, or the second when
    // second is set; the fourth byte is copied.
    void softproof_convert_buffer(const unsigned char *src, unsigned char *dst, int64_t count,
                                  int second);
    // Frees the renderer, the job RGB profile and the tables.
    void free_softproof();
    // A table of a set (0 red, 1 green, 2 blue), none before init_softproof.
    const unsigned char *get_softproof_table(int set, int channel) const
    {
        return softproof_tables_[set * 3 + channel];
    }
    int32_t get_softproof_state() const { return softproof_state_; }

    // ---- level table, each access under the table lock ----
    // Index of the resolution's level, or -1.
    int find_preview_file(int32_t resolution);
    // Index of the existing or a new level (its file created), or -1 when it cannot be made.
    int alloc_preview_file_critical(int32_t resolution);
    // Copies a level out or in: 0, or 1 when the resolution is not in the table; setting
    // signals page_rendered_event in both cases.
    int get_preview_file_critical(int32_t resolution, preview_file *out);
    int set_preview_file_critical(int32_t resolution, const preview_file *in);
    // Grows the level's page table to hold the page: 0 or -4.
    int alloc_page_struct(int32_t page, int level_index);
    // Copies a page out or in: 0, 1 (no such level or page), -999 (a record out of range).
    int get_preview_thumbnail_critical(int32_t page, int32_t resolution, preview_thumbnail *out);
    int set_preview_thumbnail_critical(int32_t page, int32_t resolution,
                                       const preview_thumbnail *in);
    // For page -1 the level's rendering flag; for a page whether the level or the page is
    // rendering; 0 for a resolution not in the table.
    int get_render_status_critical(int32_t page, int32_t resolution);
    // Exchanges the level's flag (page -1) or stores the page's flag, giving back whether the
    // level or page was rendering before: 0, or -4 when the level cannot be made.
    int set_render_status_critical(int32_t page, int32_t resolution, int32_t *value);
    void render_started();
    void render_finished();
    int get_running_renders();

    // ---- levels, tiles and the tile writer ----
    // Levels and tiles from the page size: 0 or -999.
    int initialize_dpi_and_tiles();
    // Tile heights of a page of height rows at resolution d: 0, or -999 when the last tile
    // would not be positive. largest may be none.
    int calculate_tile_height(int32_t resolution, int64_t height, int32_t *count,
                              int32_t heights[preview_max_tiles], int32_t *largest);
    // Reduces tile t of a page from source resolution s to d, deflates it and writes it at
    // *position of the level file fd (advanced by its size); the last tile completes dst and
    // stores it. 0, -9 (the write failed), -999 (factor, tile or buffer out of range).
    int write_tile(int32_t page, int32_t tile, int32_t source_resolution,
                   int32_t destination_resolution, int fd, int64_t *position,
                   const preview_thumbnail *src, preview_thumbnail *dst,
                   const unsigned char *src_buffer, unsigned char *dst_buffer,
                   unsigned char *compressed, int64_t compressed_size);

    // ---- seams ----
    // The renderer of every later render (default: the job engine's renderer).
    void set_renderer_factory(preview_renderer_factory factory, void *context);
    // Where the first page of every later render starts in its level files (default 0).
    void set_level_write_start(int64_t offset) { level_write_start_ = offset; }
    // Pixels a tile of the highest level holds before a page gets another tile (20,000,000),
    // for pages set after it.
    void set_tile_pixel_limit(int64_t pixels) { tile_pixels_ = pixels > 0 ? pixels : 20000000; }

private:
    struct render_plan;
    struct render_level;
    struct progress_context;

    int alloc_preview_file(int32_t resolution);
    int create_level_file(preview_file *entry);
    int open_level_file(int32_t resolution, int for_writing);
    int open_own_file(const char *path, int for_writing, int *fd);
    preview_thumbnail *page_slot(int level_index, int32_t page);
    int check_thumbnail(const preview_thumbnail *t, int32_t page, int32_t resolution, int write);
    int take_levels(const int32_t *wanted, int count, int32_t *taken);
    void end_render(const render_plan &plan, int ok);
    int run_render(render_plan &plan);
    int render_page(render_plan &plan, render_level *levels, preview_renderer *renderer,
                    int32_t page, int *end);
    int create_page_struct(int32_t page, int32_t source_resolution, int32_t resolution,
                           int level_index, const pixmap_header *info, preview_thumbnail *out);
    int page_colours(const pixmap_header *info, int32_t *flags);
    int report_page(render_plan &plan, int32_t page, const preview_thumbnail *thumbnail,
                    const char *path, unsigned char *pixels);
    void cancel_page(int32_t page);
    int get_preview_from_callback(int32_t page, int32_t tile, int32_t resolution,
                                  preview_callback callback, void *user);
    static int render_progress_callback(void *context);
    int64_t pixels(int64_t size, int32_t dpi) const;
    void build_softproof_table(int mode, int black, int white, int32_t id, int set);
    void softproof_display(const unsigned char *src, unsigned char *dst, int64_t count);

    char document_path_[preview_path_size];
    int32_t page_width_, page_height_;
    int32_t render_scale_x_, render_scale_y_;
    std::atomic<int32_t> page_count_;
    std::atomic<int32_t> colour_warning_;
    int32_t table_capacity_, table_count_;
    preview_file *levels_;
    char temp_base_[preview_path_size];
    bool compression_;
    int32_t base_resolution_, highest_resolution_;
    int32_t tile_count_;
    preview_geometry geometry_;
    unsigned char softproof_mode_, black_flag_, white_flag_;
    int32_t softproof_state_;
    unsigned char *softproof_tables_[6];
    int32_t softproof_grid_;
    rendercmm_class *softproof_renderer_;
    icc *job_rgb_profile_;
    cmm_class *cmm_;
    const color_table_export *preview_table_;
    os_event *table_lock_;
    os_event *softproof_lock_;
    os_event *page_rendered_event_;
    int32_t running_renders_;
    preview_renderer_factory renderer_factory_;
    void *renderer_context_;
    int64_t level_write_start_;
    int64_t tile_pixels_;
};

#endif
