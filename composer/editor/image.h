// A decoded source picture of the composer: its preview pixmap, up to sixteen sharper tile
// bands, its resolutions, natural size and where it came from.
#ifndef QF_EDITOR_IMAGE_H
#define QF_EDITOR_IMAGE_H

#include "sources/preview_records.h"

#include <QString>
#include <cstdint>

class QPixmap;

// One horizontal band of a page at its own resolution.
struct imageTile {
    QPixmap *pixmap = nullptr;   // owned; null when none
    int32_t dpi = 0;             // resolution of the pixmap; 0 after release
    int32_t requestedDpi = 0;    // resolution of the refinement last queued
    int32_t requestStamp = -1;   // soft-proof counter sent with that refinement
    int32_t proofStamp = 0;      // soft-proof state rendered with; bit 15: shrink, never free
    int32_t height = 0;          // band rows at the highest resolution
    int32_t reserved1 = 0;
    int32_t neededDpi = 0;       // resolution the current view needs; 0 out of view
    int32_t reserved2 = 0;
};

// Bit of a tile's soft-proof state: the band is scaled down instead of freed.
constexpr int32_t tile_proofed_bit = 0x8000;
// Placement flag: keep the picture's size when it already fits the paper.
constexpr int32_t image_keep_size_flag = 0x8;

// Kinds of source picture.
enum image_kind : int32_t { image_kind_job = 0, image_kind_file = 1, image_kind_pdf = 2 };

struct image {
    QPixmap *pixmap = nullptr;        // whole page at the base resolution; owned
    double pixWidth = 0, pixHeight = 0;
    int32_t tileCount = 0;
    imageTile tiles[preview_max_tiles];
    int32_t maxDpi = 0;               // resolution of the highest preview level
    int32_t index = -1;               // position in the source set's image list
    int32_t sourcePage = 0;
    int32_t pageIndex = 0;
    int32_t kind = image_kind_job;
    int32_t reserved1 = 0;
    double dpiX = 0, dpiY = 0;        // current best resolution
    double initialWidth = 0, initialHeight = 0;   // base resolution of the preview pixmap
    int32_t proofState = 0;           // soft-proof state rendered with (low 15 bits for a tile)
    int32_t proofFlag = 0;            // bit 15 of that state
    const preview_geometry *pageInfo = nullptr;   // null when the source has none
    int32_t maxNeededDpi = 0;
    double blankTop = 0, blankBottom = 0, blankLeft = 0, blankRight = 0;   // fractions
    int32_t docId = 0;
    QString filePath;
    QString pdfPath;                  // a converted EPS file; empty otherwise
    QString sourceName;
    int32_t bitsPerSample = 8;
    int32_t colourFlags = 0;
    QString iccName;
    int32_t sourcePixelWidth = 0, sourcePixelHeight = 0;
    double baseWidth = 0, baseHeight = 0;   // natural size, 1/100 inch
    double origWidth = 0, origHeight = 0;   // size asked for, 1/100 inch; 0 when none
    int32_t flags = 0;
    int32_t reserved2 = 0;
    bool cmykFromSettings = false;

    image() = default;
    image(const image &) = delete;
    image &operator=(const image &) = delete;
    // Frees the preview and every tile pixmap.
    ~image();

    // Stores the tile count and takes the pixel size from the widest pixmap held.
    void set_tile_count(int32_t count);
    // Takes the pixel size and resolution from the widest tile pixmap, else the base ones.
    void update_base_size();
    // Rescales tile i's pixmap to resolution r; returns the bytes set free.
    int32_t scale_level(int tile, int32_t resolution);
    // Frees tile i's pixmap (a soft-proofed band is only shrunk unless forced); returns the
    // bytes set free.
    int32_t release_level(int tile, bool force);
};

#endif
