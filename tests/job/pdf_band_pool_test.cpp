// Tests of the band threads of the PDF render object: bands handed out strictly in order
// through a ring smaller than the page, a failing band failing only itself, a page ended or a
// pool stopped while bands are drawn, and no thread left behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "common/child_as_user.h"
#include "common/test_env.h"
#include "job/pdf_band_pool.h"

namespace qf_test {
namespace {

// A band painter of the test: every byte of band k is k + 1; the band `failing` fails; with
// slow set a band takes a while unless it is stopped (the layer is not drawing, so the test
// stops itself by its flag).
struct painter {
    int failing = -1;
    int slow = 0;
    std::atomic<int> stop{0};
    std::atomic<int> painted{0};
};

const int band_width = 16, band_height = 4, line_bytes = 64;

// A band buffer as the pool gives it to the painter (its rasteriser is attached to it).
struct attached {
    unsigned char *buffer;
};

int paint(void *owner, pdf_band_context *, pdf_rasterizer *ras, int band)
{
    painter *p = static_cast<painter *>(owner);
    if (p->slow)
        for (int i = 0; i < 200 && !p->stop.load(); i++)
            usleep(1000);
    // the rasteriser's first member is the buffer it paints into
    unsigned char *buffer = reinterpret_cast<attached *>(ras)->buffer;
    std::memset(buffer, band + 1, (size_t)line_bytes * band_height);
    p->painted++;
    return band == p->failing ? 0 : 1;
}

class band_pool_test : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        pdf = pdfNewPDF();
        ASSERT_NE(pdf, nullptr);
    }
    void TearDown() override
    {
        pdfDeletePDF(pdf);
        env_test::TearDown();
    }
    pdf_instance *pdf = nullptr;
};

// The threads of the process once a pool ran (a sanitizer starts a thread of its own with the
// first thread of the process).
int threads_at_rest(pdf_instance *pdf)
{
    painter p;
    pdf_band_pool pool;
    pool.start(pdf, 1, 1, band_width, band_height, line_bytes, pdf_pixels_grey, paint, &p);
    pool.stop();
    return thread_count();
}

TEST_F(band_pool_test, BandsComeInOrderThroughASmallRing)
{
    const int before = threads_at_rest(pdf);
    struct pool_case {
        int threads, slots, bands, failing;
    } cases[] = {
        {1, 1, 9, -1}, {2, 3, 9, -1}, {8, 9, 20, -1}, {8, 2, 20, -1}, {4, 5, 12, 6},
    };
    for (const pool_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.slots << " slots");
        painter p;
        p.failing = c.failing;
        pdf_band_pool pool;
        ASSERT_EQ(pool.start(pdf, c.threads, c.slots, band_width, band_height, line_bytes,
                             pdf_pixels_argb, paint, &p),
                  0);
        EXPECT_EQ(pool.threads(), c.threads);
        EXPECT_EQ(thread_count(), before + c.threads);
        // two pages: the second begins with band 0 again
        for (int page = 0; page < 2; page++) {
            pool.begin_page(c.bands);
            for (int k = 0; k < c.bands; k++) {
                unsigned char *buffer = nullptr;
                int premultiplied = -1;
                int ok = pool.get_band(k, &buffer, &premultiplied);
                EXPECT_EQ(ok, k == c.failing ? 0 : 1) << "band " << k;
                ASSERT_NE(buffer, nullptr);
                EXPECT_EQ(buffer[0], k + 1) << "band " << k;
                EXPECT_EQ(buffer[line_bytes * band_height - 1], k + 1) << "band " << k;
            }
            pool.end_page();
        }
        // no band is drawn twice, none beyond the page
        EXPECT_EQ(p.painted.load(), 2 * c.bands);
        pool.stop();
        EXPECT_EQ(pool.threads(), 0);
        EXPECT_EQ(thread_count(), before);
    }
}

TEST_F(band_pool_test, EndingAPageOrThePoolWhileBandsAreDrawn)
{
    const int before = threads_at_rest(pdf);
    painter p;
    p.slow = 1;
    {
        pdf_band_pool pool;
        ASSERT_EQ(pool.start(pdf, 4, 5, band_width, band_height, line_bytes, pdf_pixels_grey,
                             paint, &p),
                  0);
        pool.begin_page(100);
        unsigned char *buffer = nullptr;
        int premultiplied = 0;
        EXPECT_EQ(pool.get_band(0, &buffer, &premultiplied), 1);
        // The page ends with bands still being drawn: end_page waits for them, and no band of
        // the page starts afterwards.
        p.stop = 1;
        pool.end_page();
        int painted = p.painted.load();
        EXPECT_LE(painted, 5);
        usleep(20000);
        EXPECT_EQ(p.painted.load(), painted);
        // A band asked outside an open page is not waited for.
        EXPECT_EQ(pool.get_band(1, &buffer, &premultiplied), 0);
        // A new page, left while its bands are drawn: the pool's end joins every thread.
        p.stop = 0;
        pool.begin_page(100);
        EXPECT_EQ(pool.get_band(0, &buffer, &premultiplied), 1);
        p.stop = 1;
    }
    EXPECT_EQ(thread_count(), before);
}

} // namespace
} // namespace qf_test
