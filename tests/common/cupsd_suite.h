// A fixture whose tests share one private scheduler, started once for the suite because starting
// it takes seconds; a test is skipped, with the reason, when the scheduler or its queues are not ready.
#ifndef QF_TESTS_COMMON_CUPSD_SUITE_H
#define QF_TESTS_COMMON_CUPSD_SUITE_H

#include <gtest/gtest.h>

#include "common/cupsd_harness.h"

namespace qf_test {

// Suite is the fixture itself: it sets up its queues (and whatever else the scheduler needs)
// in a public `static bool add_queues(cupsd_harness &)`. Base is the fixture it extends.
template <class Suite, class Base = ::testing::Test>
class cupsd_suite : public Base {
public:
    // Starts the scheduler and lets the suite add its queues.
    static void SetUpTestSuite()
    {
        cupsd_ = new cupsd_harness();
        ready_ = cupsd_->start() && Suite::add_queues(*cupsd_);
    }
    // Stops the scheduler.
    static void TearDownTestSuite()
    {
        delete cupsd_;
        cupsd_ = nullptr;
    }

protected:
    // Skips the test when the scheduler is not ready, else sets up Base. A suite that does more
    // calls this first and returns when IsSkipped().
    void SetUp() override
    {
        if (!ready_)
            GTEST_SKIP() << "no private print server: " << cupsd_->why();
        Base::SetUp();
    }

    static inline cupsd_harness *cupsd_ = nullptr;
    static inline bool ready_ = false;
};

} // namespace qf_test

#endif
