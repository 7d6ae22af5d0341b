// Objects made in 0xFF-filled blocks, compiled with optimisation: a field that no constructor
// sets still reads as all one-bits (the build keeps the fill before the constructor runs).
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "support/malloc_ff.h"
#include "support/newmem_class.h"

namespace {

struct filled_object : newmem_class {
    int32_t set;
    int32_t unset;
    uint8_t unset_bytes[5];
    filled_object() : set(7) {}
};

struct filled_record {
    int32_t set;
    int64_t unset;
    filled_record() : set(3) {}
};

TEST(MallocFfOptimised, FieldsNoConstructorSetsReadAllOnes)
{
    filled_object *object = new filled_object;
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(7, object->set);
    EXPECT_EQ(-1, object->unset);
    for (uint8_t b : object->unset_bytes)
        EXPECT_EQ(0xFF, b);
    delete object;

    void *block = malloc_ff(sizeof(filled_record));
    ASSERT_NE(nullptr, block);
    filled_record *record = new (block) filled_record;
    EXPECT_EQ(3, record->set);
    EXPECT_EQ(-1, record->unset);
    record->~filled_record();
    free(block);
}

} // namespace
