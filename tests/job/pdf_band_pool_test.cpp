// Tests of the band threads of the PDF render object: bands handed out strictly in order
// through a ring smaller than the page (made by the workers, as far as memory allows), a
// failing band failing only itself, a page ended or a pool stopped while bands are drawn, and
// no thread left behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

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
    return thread_count_settled();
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
        EXPECT_EQ(thread_count_down_to(before), before);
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
    EXPECT_EQ(thread_count_down_to(before), before);
}

// Buffers of the ring the test lets be made (below 0: all).
std::atomic<int> buffers_left{-1};

bool refuse_buffer(uint32_t, const char *owner)
{
    return std::strcmp(owner, "renderpdf band_pixmap") == 0 && buffers_left.fetch_sub(1) <= 0;
}

TEST_F(band_pool_test, TheWorkersMakeTheRingWhileTheFirstBandIsDrawn)
{
    const int before = threads_at_rest(pdf);
    struct ring_case {
        int threads, slots, buffers, ring;   // buffers that can be made (-1: all); ring made
    } cases[] = {
        {2, 3, -1, 3}, {4, 5, -1, 5}, {4, 5, 2, 2}, {3, 4, 1, 1},
    };
    for (const ring_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.slots << " slots, "
                                        << c.buffers << " buffers");
        const int live = g_support->live_blocks();
        buffers_left = c.buffers;
        if (c.buffers >= 0)
            g_support->set_alloc_refusal(refuse_buffer);
        painter p;
        {
            pdf_band_pool pool;
            ASSERT_EQ(pool.start(pdf, c.threads, c.slots, band_width, band_height, line_bytes,
                                 pdf_pixels_grey, paint, &p),
                      0);
            const int bands = 12;
            pool.begin_page(bands);
            unsigned char *first = nullptr;
            int premultiplied = 0;
            ASSERT_EQ(pool.get_band(0, &first, &premultiplied), 1);
            // While the reader holds band 0, the workers draw ahead into every other buffer
            // they make, and into no more.
            for (int i = 0; i < 2000 && p.painted.load() < c.ring; i++)
                usleep(1000);
            usleep(20000);
            EXPECT_EQ(p.painted.load(), c.ring);
            EXPECT_EQ(first[0], 1);
            EXPECT_EQ(first[line_bytes * band_height - 1], 1);
            std::vector<unsigned char *> seen = {first};
            for (int k = 1; k < bands; k++) {
                unsigned char *buffer = nullptr;
                ASSERT_EQ(pool.get_band(k, &buffer, &premultiplied), 1) << "band " << k;
                EXPECT_EQ(buffer[0], k + 1) << "band " << k;
                EXPECT_EQ(buffer[line_bytes * band_height - 1], k + 1) << "band " << k;
                if (std::find(seen.begin(), seen.end(), buffer) == seen.end())
                    seen.push_back(buffer);
            }
            EXPECT_EQ((int)seen.size(), c.ring);
            pool.end_page();
            EXPECT_EQ(p.painted.load(), bands);
        }
        g_support->set_alloc_refusal(nullptr);
        EXPECT_EQ(g_support->live_blocks(), live);
        EXPECT_EQ(thread_count_down_to(before), before);
    }
}

// The band the reader of the test got last.
std::atomic<int> reader_at{-1};

// Every buffer after the first is made only once the reader has got band 3.
bool late_buffer(uint32_t, const char *owner)
{
    if (std::strcmp(owner, "renderpdf band_pixmap") == 0 && buffers_left.fetch_sub(1) <= 0)
        for (int i = 0; i < 2000 && reader_at.load() < 3; i++)
            usleep(1000);
    return false;
}

TEST_F(band_pool_test, ABufferMadeAfterTheReaderMovedOnIsGivenBack)
{
    painter p;
    buffers_left = 1;
    reader_at = -1;
    g_support->set_alloc_refusal(late_buffer);
    const int live = g_support->live_blocks();
    {
        pdf_band_pool pool;
        ASSERT_EQ(pool.start(pdf, 2, 2, band_width, band_height, line_bytes, pdf_pixels_grey,
                             paint, &p),
                  0);
        // Bands 0 .. 3 go through the one buffer; the second, made then, would take band 4's
        // or 5's place from under it: the ring stays one buffer.
        const int bands = 12;
        pool.begin_page(bands);
        std::vector<unsigned char *> seen;
        for (int k = 0; k < bands; k++) {
            unsigned char *buffer = nullptr;
            int premultiplied = 0;
            ASSERT_EQ(pool.get_band(k, &buffer, &premultiplied), 1) << "band " << k;
            reader_at = k;
            EXPECT_EQ(buffer[0], k + 1) << "band " << k;
            if (std::find(seen.begin(), seen.end(), buffer) == seen.end())
                seen.push_back(buffer);
        }
        EXPECT_EQ(seen.size(), 1u);
        pool.end_page();
    }
    g_support->set_alloc_refusal(nullptr);
    EXPECT_EQ(p.painted.load(), 12);
    EXPECT_EQ(g_support->live_blocks(), live);
}

} // namespace
} // namespace qf_test
