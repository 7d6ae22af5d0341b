// gfxFileSource: the page source of image files the user adds or the hot folder brings; each
// file is decoded once into a tiled cache TIFF and read back from it at any level.
#ifndef QF_SOURCES_GFXFILESOURCE_H
#define QF_SOURCES_GFXFILESOURCE_H

#include <QMutex>
#include <QString>
#include <cstdint>
#include <vector>

#include "sources/image_colour.h"
#include "sources/imageSource.h"
#include "sources/source_image.h"

struct image_request;

class gfxFileSource : public imageSource {
    Q_OBJECT
public:
    // cache_directory: the composer's per-process preview directory (null: none).
    explicit gfxFileSource(const char *cache_directory);
    // A source derived from this one, with its own page word flag.
    gfxFileSource(const char *cache_directory, int32_t flag);
    ~gfxFileSource() override;

    // With high set nothing is done; otherwise every image's thumbnail is delivered, and
    // images added later are delivered to this callback. 0.
    int32_t render_all_pages(bool high, page_callback callback, void *user) override;
    // Reads a tile at a resolution and hands it to the callback; read_tile's result.
    int32_t render_tile(int32_t page, int32_t tile, int32_t resolution, page_callback callback,
                        void *user) override;
    // The number of images added.
    int32_t page_count() override;
    // Frees a source_preview.
    void free_preview(void *preview) override;
    // A new source_preview for a source_bitmap this source delivered.
    void *get_preview(void *record) override;
    // The levels and tiles of an image; null for an index not delivered.
    const preview_geometry *get_geometry(int32_t page) override;
    // Opens the image's file and fills its header (0 or an error code).
    virtual int32_t read_image_info(source_image *image, int32_t page);
    // Renders rows of a page into buffer; image files render nothing (0).
    virtual int32_t render_band(source_image *image, unsigned char *buffer, int32_t bytes,
                                int32_t width, int32_t height, int32_t first_row,
                                int32_t rows, bool release);

    // The composer names the print job's CMYK profile; the next CMYK conversion loads it.
    void set_cmyk_profile_path(const QString &path);
    // The lock that guards the CMYK profile path and its changed flag.
    QMutex *profile_lock() { return &colour_.profile_lock; }

    // Adds an image (document null for files) and reports its index: 0 or an error code.
    int32_t add_image(const QString &path, pdf_document *document, bool report,
                      int32_t page_number, int32_t mode, int32_t *index = nullptr);
    // Reads tile (or at resolution 0 the whole image at the first level) into a new bitmap:
    // 0; -1 index or tile out of range; -2 resolution above the highest level; -3 no memory
    // or a read failed; 1 to 4 Qt's reader failed.
    int32_t read_tile(int32_t index, int32_t tile, int32_t resolution, source_bitmap **out);
    // The image's thumbnail, handed out once; later ones are read from the cache file.
    int32_t take_thumbnail(int32_t index, source_bitmap **out);
    // The absolute path of a free cache file name for path in the cache directory.
    QString unique_cache_path(const QString &path, const QString &extension);
    // The image at an index, or null; images are never removed, so the pointer stays valid.
    source_image *image_at(int32_t index);
    // Frees a bitmap and its image.
    static void free_bitmap(source_bitmap *bitmap);

    const int32_t source_flag;

public slots:
    // Adds one image file and delivers its thumbnail to the stored page callback: the
    // callback's answer (0 or 1), 0 without a callback, or the error code of the add.
    int slot_addExternalImage(QString newfilepath, loadimage_callback countercallback,
                              errormessage_callback errorcallback, int mode, void *user_data);

protected:
    image_request request() const;

    page_callback page_callback_ = nullptr;
    void *page_callback_data_ = nullptr;
    image_colour colour_;
    QMutex images_lock_;
    std::vector<source_image *> images_;
    loadimage_callback counter_callback_ = nullptr;
    errormessage_callback error_callback_ = nullptr;
    void *callback_data_ = nullptr;
    QString cache_directory_;

private:
    int32_t read_tile_locked(source_image *image, int32_t index, int32_t tile,
                             int32_t resolution, source_bitmap *bitmap);
    QImage *read_level0(source_image *image, int32_t W, int32_t H, int32_t *result);
    QImage *display_image(source_image *image, unsigned char *buffer, int32_t width,
                          int32_t rows, int32_t *result);
};

#endif
