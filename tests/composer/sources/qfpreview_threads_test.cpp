// Tests of preview renders running at the same time on a synthetic renderer: a level is
// rendered once however many ask for it, a request for a level that is being taken on waits
// for its page, and the base pass, the pass over the higher levels and a single level render
// at once leave every level file whole.
#include <algorithm>
#include <condition_variable>
#include <thread>

#include "composer/sources/preview_fixture.h"

using qf_test::preview_test;
using qf_test::synthetic_page;
using qf_test::reduced_page;
using qf_test::first_difference;

namespace {

const int32_t small_w = 2000, small_h = 3000;

// A gate that threads wait at until it opens, and a count others can wait for.
struct gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int count = 0;
    void pass()
    {
        std::unique_lock<std::mutex> l(m);
        count++;
        cv.notify_all();
        cv.wait(l, [&] { return open; });
    }
    void release()
    {
        std::lock_guard<std::mutex> l(m);
        open = true;
        cv.notify_all();
    }
    void bump()
    {
        std::lock_guard<std::mutex> l(m);
        count++;
        cv.notify_all();
    }
    // Waits until count reaches n (false after a minute, so a broken render cannot hang).
    bool reach(int n)
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(60), [&] { return count >= n; });
    }
};

} // namespace

TEST_F(preview_test, TwoRequestsForOneLevelRenderItOnce)
{
    doc_.pages = 2;
    qfpreview_class &q = make_cache(small_w, small_h);
    qf_test::callback_log a, b;
    int ra = 1, rb = 1;
    gate start;
    std::thread ta([&] {
        start.pass();
        ra = q.create_preview(1, -1, 120, qf_test::callback_log::call, &a);
    });
    std::thread tb([&] {
        start.pass();
        rb = q.create_preview(1, -1, 120, qf_test::callback_log::call, &b);
    });
    ASSERT_TRUE(start.reach(2));
    start.release();
    ta.join();
    tb.join();
    EXPECT_EQ(ra, 0);
    EXPECT_EQ(rb, 0);
    EXPECT_EQ(doc_.made.load(), 1);
    EXPECT_EQ(a.reports() + b.reports(), 2);
    EXPECT_EQ(first_difference(read_page(1, 120), synthetic_page(doc_, 1, 240, 360, 120)), -1);
}

TEST_F(preview_test, RequestWaitsForALevelBeingTakenOn)
{
    doc_.pages = 1;
    qfpreview_class &q = make_cache(small_w, small_h);
    // The first render is held after it took the level, before it opens the document.
    gate held, waiting;
    doc_.on_make = [&] { held.pass(); };
    int first = 1, second = 1;
    std::thread renderer([&] { first = q.create_preview(0, -1, 60, nullptr, nullptr); });
    ASSERT_TRUE(held.reach(1));
    qf_test::callback_log log;
    log.answer = [&](int, int progress, preview_page_record *) {
        if (progress == -1)
            waiting.bump();
        return 0;
    };
    std::thread asker([&] { second = q.create_preview(0, -1, 60, qf_test::callback_log::call, &log); });
    // The asker has been told that nothing is ready yet, and still waits.
    ASSERT_TRUE(waiting.reach(1));
    held.release();
    renderer.join();
    asker.join();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(log.reports(), 1);
    EXPECT_EQ(doc_.made.load(), 1);
    EXPECT_NE(env_->log().find("create_preview(page 0, dpi 60) : using existing"), std::string::npos);
}

TEST_F(preview_test, PassesAndASingleLevelAtOnceLeaveEveryFileWhole)
{
    doc_.pages = 3;
    qfpreview_class &q = make_cache(small_w, small_h, 100000);
    // The single level render takes 120 dpi, writes its first page and is held at the start of
    // the second while both passes run from start to end.
    gate single;
    qf_test::callback_log log;
    bool held_once = false;
    log.answer = [&](int page, int progress, preview_page_record *) {
        if (page == 1 && progress == -1 && !held_once) {
            held_once = true;
            single.pass();
        }
        return 0;
    };
    int r_single = 1, r_base = 1, r_high = 1;
    std::thread refine([&] { r_single = q.create_preview(2, -1, 120, qf_test::callback_log::call, &log); });
    ASSERT_TRUE(single.reach(1));
    std::thread base([&] { r_base = q.create_all_previews(30, nullptr, nullptr); });
    std::thread high([&] { r_high = q.create_all_previews(240, nullptr, nullptr); });
    base.join();
    high.join();
    single.release();
    refine.join();
    EXPECT_EQ(r_single, 0);
    EXPECT_EQ(r_base, 0);
    EXPECT_EQ(r_high, 0);
    // 120 dpi is rendered at its own resolution; 60 and 240 come from the 240 dpi render.
    std::vector<int> seen = doc_.resolutions;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{30, 120, 240}));
    for (int p = 0; p < 3; p++) {
        SCOPED_TRACE(p);
        std::vector<unsigned char> top = synthetic_page(doc_, p, 480, 720, 240);
        EXPECT_EQ(first_difference(read_page(p, 30), synthetic_page(doc_, p, 60, 90, 30)), -1);
        EXPECT_EQ(first_difference(read_page(p, 60), reduced_page(top, 480, 720, 4)), -1);
        EXPECT_EQ(first_difference(read_page(p, 120), synthetic_page(doc_, p, 240, 360, 120)), -1);
        EXPECT_EQ(first_difference(read_page(p, 240), top), -1);
    }
    preview_file f;
    for (int32_t d : {30, 60, 120, 240}) {
        ASSERT_EQ(q.get_preview_file_critical(d, &f), 0);
        EXPECT_EQ(f.complete, 1) << d;
    }
}
