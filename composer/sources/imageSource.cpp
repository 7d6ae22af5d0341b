// imageSource: the answers of a page source that has nothing to deliver; the sources derive
// from it and give their own.
#include "sources/imageSource.h"

int32_t imageSource::render_all_pages(bool, page_callback, void *) { return 1; }

int32_t imageSource::render_tile(int32_t, int32_t, int32_t, page_callback, void *) { return 1; }

int32_t imageSource::page_count() { return 1; }

void imageSource::free_preview(void *) {}

void *imageSource::get_preview(void *) { return nullptr; }

const preview_geometry *imageSource::get_geometry(int32_t) { return nullptr; }
