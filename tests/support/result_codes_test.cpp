// The named result codes keep the values that stored files, peers and callers read.
#include <gtest/gtest.h>

#include "support/result_codes.h"

namespace {

TEST(ResultCodes, NamesKeepTheirValues)
{
    struct row {
        int code;
        int value;
    };
    const row rows[] = {
        {QF_OK, 0},          {QF_NOT_FOUND, 1},       {QF_ABORTED, -1},
        {QF_TIMEOUT, -2},    {QF_NO_MEMORY, -4},      {QF_NOT_OPENED, -5},
        {QF_WRITE_FAILED, -9}, {QF_READ_FAILED, -10}, {QF_NO_SERVER, -12},
        {QF_NO_MORE_PAGES, -21}, {QF_NOT_AUTHORISED, -22}, {QF_WAIT_FAILED, -25},
        {QF_FAILED, -999},
    };
    for (const row &r : rows)
        EXPECT_EQ(r.code, r.value);
}

} // namespace
