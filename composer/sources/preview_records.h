// The records of the print job's preview cache: resolution levels and tiles of a page, one
// page at one level, a level with its file, a finished page handed to a callback, a page or
// tile read back for display, and the preview callback.
#ifndef QF_SOURCES_PREVIEW_RECORDS_H
#define QF_SOURCES_PREVIEW_RECORDS_H

#include <cstdint>

// Most tiles of a page and most levels of a page.
constexpr int preview_max_tiles = 16;
constexpr int preview_max_levels = 4;
// Size of the path fields (terminated).
constexpr int preview_path_size = 260;

// The resolution levels and tile rows of the job's pages (fixed before renders start).
struct preview_geometry {
    int32_t level_count;                        // 1 to 4
    int32_t resolutions[preview_max_levels];    // ascending: base, 2, 4 and 8 times base
    int32_t tile_count;                         // 1 to 16
    int64_t width, height;                      // page pixels at the highest resolution
    int64_t tile_start[preview_max_tiles];      // first row of each tile at the highest level
    int64_t tile_height[preview_max_tiles];     // rows of each tile at the highest level
};

// One page at one resolution, copied whole in and out of the level table.
struct preview_thumbnail {
    int32_t width;             // pixels
    int32_t height;            // pixels
    int32_t rendering_page;    // per-page rendering flag
    int32_t rendered_height;   // rows stored; -1 nothing yet; height when complete
    int32_t bpp;               // 32
    int32_t bpl;               // width x 4
    int32_t colour_flags;      // bit 0 RGB objects, bit 1 CMYK objects, bit 2 the third kind
    int32_t colour_warning;    // the page's colour warning level
    int64_t tile_offsets[preview_max_tiles];    // byte offset of each tile in the level file
    int32_t tile_sizes[preview_max_tiles];      // uncompressed bytes (rows x bpl)
    int32_t compressed_sizes[preview_max_tiles];
    // The page's pixels while a render still holds them, only inside a callback's record.
    unsigned char *bitmap_during_callback;
    int32_t num_tiles;
    int32_t tile_heights[preview_max_tiles];
    int32_t largest_tile_height;
};

// One entry of the level table: a resolution, its pages and its cache file.
struct preview_file {
    int32_t resolution;        // dpi, the key
    int32_t page_slots;        // size of the page table
    int32_t complete;          // every page of the job is rendered at this resolution
    int32_t rendering;         // a render of this resolution holds the level
    char path[preview_path_size];
    preview_thumbnail *pages;  // owned by the table; never used through a copy
    // The file the cache created, so that only it is ever reopened.
    uint64_t device, inode;
};

// A finished page or tile handed to a preview callback (allocated by the cache).
struct preview_page_record {
    char path[preview_path_size];
    int32_t page;
    int32_t tile;              // -1 for the whole page
    int32_t resolution;
    int32_t rendered_height;
    preview_thumbnail thumbnail;
};

// A page or tile read back: header, one spare line, then height x bpl raw pixel bytes, in one
// allocation. The display pixels start at the spare line, one line ahead of the raw pixels.
struct preview_bitmap {
    int32_t resolution;
    int32_t width, height;
    int32_t rendered_height;
    int32_t bpp, bpl;
    int32_t colour_flags;
    unsigned char *display;
    unsigned char *raw;
    int32_t softproof_state;
    int32_t num_tiles;
    int32_t tile_height;
    int32_t is_tile;           // 0 page, 1 tile
    int32_t tile_index;
    int32_t tile_start;        // first row of the tile in the page
    int32_t full_height;       // rows of the page
};

// Called by renders and waits with (page, progress, user data, record or null). Progress -1
// with no record: nothing new is ready; 100 with a record: the page is complete. Answer below
// 0 cancels, 0 continues and the cache frees the record, above 0 continues and the callback
// owns the record (handed on to qfpreview_class::preview_from_page_record).
typedef int32_t (*preview_callback)(int32_t page, int32_t progress, void *user,
                                    preview_page_record *record);

#endif
