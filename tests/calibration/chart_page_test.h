// The base fixture of the chart print tests: one chart page printed by the chart engine on a
// letter page of a test printer, and the TIFF page read back.
#ifndef QF_TEST_CALIBRATION_CHART_PAGE_TEST_H
#define QF_TEST_CALIBRATION_CHART_PAGE_TEST_H

#include <cstring>
#include <functional>
#include <string>

#include "calibration/cmmtarget.h"
#include "pipeline/page_fixture.h"
#include "support/result_codes.h"

class ChartPageTest : public page_test::PageTest {
protected:
    // Prints `command` (with a zeroed chart_info, or none) on a letter page of `printer`;
    // `prepare` may change the page's fields first. The page's bytes, "" unless exactly one
    // page came out; its width in widths_[0].
    std::string print_chart_page(const char *printer, const char *command, bool with_info = true,
                                 const std::function<void(pageinfo &)> &prepare = nullptr)
    {
        out_.clear();
        widths_.clear();
        EXPECT_EQ(start(printer), QF_OK) << env_->log();
        setup_page(1, 8500, 11000);
        if (prepare)
            prepare(p_->pageinfo_rec);
        chart_info info;
        std::memset(&info, 0, sizeof(info));
        cmmtarget *engine = new cmmtarget(p_, nullptr);
        EXPECT_EQ(engine->print_page(command, with_info ? &info : nullptr), QF_OK) << env_->log();
        delete engine;
        EXPECT_EQ(finish(), QF_OK);
        const auto pages = tiff_pages();
        EXPECT_EQ(pages.size(), 1u);
        return pages.size() == 1 && !widths_.empty() ? pages[0] : std::string();
    }
};

#endif
