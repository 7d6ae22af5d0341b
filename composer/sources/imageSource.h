// imageSource: what the reader threads ask of every page source (render all pages, render a
// tile, count, turn a delivered record into a preview and free it, page geometry).
#ifndef QF_SOURCES_IMAGESOURCE_H
#define QF_SOURCES_IMAGESOURCE_H

#include <QWidget>
#include <cstdint>

#include "sources/preview_records.h"

// A page source's page callback: (page word, percent, user data, record). The record's type
// and who frees it are fixed by the calling source.
typedef int32_t (*page_callback)(int32_t page_word, int32_t percent, void *user, void *record);

class imageSource : public QWidget {
    Q_OBJECT
public:
    imageSource() = default;
    ~imageSource() override = default;

    // Renders or delivers every page at the base level, or at the highest with high set.
    virtual int32_t render_all_pages(bool high, page_callback callback, void *user);
    // Delivers one page or tile at a resolution (dots per inch).
    virtual int32_t render_tile(int32_t page, int32_t tile, int32_t resolution,
                                page_callback callback, void *user);
    // The number of pages of the source.
    virtual int32_t page_count();
    // Frees a preview that get_preview returned.
    virtual void free_preview(void *preview);
    // Turns the record handed to the page callback into a preview; null when there is none.
    virtual void *get_preview(void *record);
    // The page's resolution levels and tile layout; null when unknown.
    virtual const preview_geometry *get_geometry(int32_t page);
};

#endif
