// printjobSource: the page source of the received print job; every operation is forwarded
// to the composer's print job and its preview cache.
#ifndef QF_SOURCES_PRINTJOBSOURCE_H
#define QF_SOURCES_PRINTJOBSOURCE_H

#include "sources/imageSource.h"

class printjob;

class printjobSource : public imageSource {
    Q_OBJECT
public:
    // The print job is not owned and may be null (a composer started without a job).
    explicit printjobSource(printjob *job);
    ~printjobSource() override = default;

    // The job's pages at the base level, or at the highest with high set: 0 without print
    // job, -1 without geometry, else the cache's result.
    int32_t render_all_pages(bool high, page_callback callback, void *user) override;
    int32_t render_tile(int32_t page, int32_t tile, int32_t resolution, page_callback callback,
                        void *user) override;
    int32_t page_count() override;
    void free_preview(void *preview) override;
    // The record (a preview_page_record) as a preview_bitmap; the record is taken over.
    void *get_preview(void *record) override;
    const preview_geometry *get_geometry(int32_t page) override;

private:
    printjob *job_;
    const preview_geometry *geometry_;
};

#endif
