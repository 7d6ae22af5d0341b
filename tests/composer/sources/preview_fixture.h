// Fixture of the preview cache tests: a test environment, a cache on a synthetic document, a
// callback that records its calls and answers as a test says, and read-back helpers.
#ifndef QF_TESTS_COMPOSER_SOURCES_PREVIEW_FIXTURE_H
#define QF_TESTS_COMPOSER_SOURCES_PREVIEW_FIXTURE_H

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/test_env.h"
#include "composer/sources/synthetic_renderer.h"
#include "sources/qfpreview_class.h"

namespace qf_test {

// Records every call of a preview callback and answers through answer (default 0).
struct callback_log {
    qfpreview_class *cache = nullptr;
    std::function<int(int page, int progress, preview_page_record *record)> answer;
    std::mutex lock;
    std::vector<std::pair<int, int>> calls;             // (page, progress)
    std::vector<preview_page_record *> kept;            // records answered with 1
    std::vector<std::vector<unsigned char>> inside;     // raw pixels read inside the callback

    static int32_t call(int32_t page, int32_t progress, void *user, preview_page_record *record)
    {
        callback_log *log = (callback_log *)user;
        int a = log->answer ? log->answer(page, progress, record) : 0;
        std::lock_guard<std::mutex> g(log->lock);
        log->calls.emplace_back(page, progress);
        if (record && a > 0)
            log->kept.push_back(record);
        return a;
    }
    int reports()
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (auto &c : calls)
            n += c.second == 100;
        return n;
    }
};

class preview_test : public env_test {
protected:
    void TearDown() override
    {
        cache_.reset();
        env_test::TearDown();
    }

    // A fresh cache on the synthetic document for a page of w x h thousandths of an inch.
    qfpreview_class &make_cache(int32_t w, int32_t h, int64_t tile_pixels = 0)
    {
        cache_.reset(new qfpreview_class());
        EXPECT_EQ(cache_->init(), 0);
        cache_->set_renderer_factory(make_synthetic, &doc_);
        cache_->set_document_path(env_->path("job.ps").c_str());
        if (tile_pixels > 0)
            cache_->set_tile_pixel_limit(tile_pixels);
        EXPECT_EQ(cache_->set_page_size(w, h), 0);
        return *cache_;
    }

    // Page p at resolution d read back whole (raw cache pixels); empty when it cannot be.
    std::vector<unsigned char> read_page(int32_t page, int32_t d, int tile = -1, int *result = nullptr)
    {
        preview_thumbnail t;
        preview_file f;
        std::vector<unsigned char> out;
        if (cache_->get_preview_thumbnail_critical(page, d, &t) != 0 ||
            cache_->get_preview_file_critical(d, &f) != 0)
            return out;
        preview_bitmap *b = nullptr;
        int r = cache_->read_thumbnail_from_file(f.path, tile, d, &t, &b);
        if (result)
            *result = r;
        if (r == 0 && b)
            out.assign(b->raw, b->raw + (size_t)b->bpl * b->height);
        cache_->free_preview(b);
        return out;
    }

    // The page's record at a level (a zeroed record when there is none).
    preview_thumbnail thumbnail(int32_t page, int32_t d)
    {
        preview_thumbnail t = {};
        cache_->get_preview_thumbnail_critical(page, d, &t);
        return t;
    }

    std::string level_path(int32_t d)
    {
        preview_file f;
        return cache_->get_preview_file_critical(d, &f) == 0 ? f.path : "";
    }

    synthetic_document doc_;
    std::unique_ptr<qfpreview_class> cache_;
};

// The first position at which two pixel buffers differ (-1 when equal, -2 sizes differ).
inline long first_difference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    if (a.size() != b.size())
        return -2;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i] != b[i])
            return (long)i;
    return -1;
}

} // namespace qf_test

#endif
