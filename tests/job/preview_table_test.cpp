// The job engine's preview table: a copy of the pipeline's colour table with tables of its
// own, its grey, grey-photo and negative flags, and its life until the job is freed.
#include <gtest/gtest.h>

#include <vector>

#include "engine_fixture.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"

namespace qf_test {
namespace {

// An exported table of n grid points whose three tables hold i, 2 i and 3 i.
struct exported {
    std::vector<int16_t> lab[3];
    color_table_export rec;
    explicit exported(int n)
    {
        std::memset(&rec, 0, sizeof(rec));
        rec.points = n == QF_TABLE_ENTRIES ? 11 : 17;
        rec.grid_points = n;
        rec.entries = QF_TABLE_ENTRIES;
        rec.lab_preview_valid = 1;
        for (int c = 0; c < 3; c++) {
            lab[c].resize(size_t(n));
            for (int i = 0; i < n; i++)
                lab[c][size_t(i)] = int16_t((c + 1) * i);
            rec.lab_preview[c] = lab[c].data();
        }
        for (int k = 0; k < 256; k++)
            rec.tone[k] = uint8_t(255 - k);
    }
};

class preview_table_test : public configured_engine_test {
protected:
    int objects() { return engine->build_option_store() != 0 ? -4 : engine->alloc_job_options(); }
};

TEST_F(preview_table_test, CopyHasTablesOfItsOwn)
{
    ASSERT_EQ(objects(), 0);
    EXPECT_EQ(engine->get_previewtable(), nullptr);
    exported rgb(QF_RGB_TABLE_ENTRIES);
    ASSERT_EQ(engine->copy_previewtable(&rgb.rec), 0);
    const color_table_export *copy = engine->get_previewtable();
    ASSERT_NE(copy, nullptr);
    const int16_t *own = copy->lab_preview[0];
    EXPECT_EQ(copy->points, 17);
    EXPECT_EQ(copy->grid_points, QF_RGB_TABLE_ENTRIES);
    EXPECT_EQ(copy->lab_preview_valid, 1);
    EXPECT_EQ(copy->tone[10], 245);
    for (int c = 0; c < 3; c++) {
        EXPECT_NE(copy->lab_preview[c], rgb.lab[c].data());
        EXPECT_EQ(copy->lab_preview[c][4912], int16_t((c + 1) * 4912));
    }
    rgb.lab[0][7] = -1;   // the pipeline's table changes after the copy
    EXPECT_EQ(copy->lab_preview[0][7], 7);

    // The next copy (a four-colour grid of the full capacity) goes into the same tables; a
    // table larger than the first one's capacity is refused.
    exported four(QF_TABLE_ENTRIES);
    four.rec.cmyk_input = 1;
    ASSERT_EQ(engine->copy_previewtable(&four.rec), 0);
    EXPECT_EQ(engine->get_previewtable()->lab_preview[0], own);
    EXPECT_EQ(engine->get_previewtable()->lab_preview[2][14640], int16_t(3 * 14640));
    EXPECT_EQ(engine->get_previewtable()->cmyk_input, 1);
    four.rec.grid_points = QF_TABLE_ENTRIES + 1;
    EXPECT_EQ(engine->copy_previewtable(&four.rec), QF_FAILED);
    engine->free_job();
    EXPECT_EQ(engine->get_previewtable(), nullptr);
}

TEST_F(preview_table_test, FlagsFromThePageOrTheStore)
{
    struct c {
        int mode, colour_cartridge, screen, grey, grey_photo;
    } cases[] = {
        {2, 1, 0, 0, 0}, {1, 1, 0, 1, 0},   // grey mode is grey even with a colour cartridge
        {0, 1, 0, 1, 0}, {7, 1, 0, 1, 0}, {5, 1, 0, 0, 1}, {2, 0, 0, 1, 0}, {4, 1, 1, 1, 0},
    };
    exported rgb(QF_RGB_TABLE_ENTRIES);
    rgb.rec.grey = 1;   // whatever the pipeline left there
    for (const c &k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " colour " << k.colour_cartridge << " screen "
                                        << k.screen);
        ASSERT_EQ(objects(), 0);
        pageinfo *p = engine->get_pageinfo();
        p->color_mode = k.mode;
        p->cartridge_color = k.colour_cartridge;
        p->halftone = k.screen;
        ASSERT_EQ(engine->copy_previewtable(&rgb.rec), 0);
        EXPECT_EQ(engine->get_previewtable()->grey, k.grey);
        EXPECT_EQ(engine->get_previewtable()->grey_photo, k.grey_photo);
        EXPECT_EQ(engine->get_previewtable()->negative, engine->get_negative());
        engine->free_job();
    }

    // With a preferences store its items decide, not the page record.
    prefs_class *store = prefs_class::create();
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->open(1, 0, 1), 0);
    engine->set_window_prefs(store);
    ASSERT_EQ(objects(), 0);
    engine->get_pageinfo()->color_mode = 2;
    engine->get_pageinfo()->cartridge_color = 1;
    ASSERT_EQ(engine->copy_previewtable(&rgb.rec), 0);
    const bool store_grey = store->get_item_id(QFI_COLORMODE) == 1 || store->get_item_id(QFI_COLORMODE) == 0 ||
                            store->get_item_id(QFI_COLORMODE) == 7 || !store->get_item_value(QFI_CARTRIDGECOLOR) ||
                            store->get_item_value(QFI_SCREENENABLED);
    EXPECT_EQ(engine->get_previewtable()->grey, store_grey ? 1 : 0);
    store->set_item_value(QFI_SCREENENABLED, 1);
    engine->set_previewtable_flags();
    EXPECT_EQ(engine->get_previewtable()->grey, 1);
    engine->free_job();
    store->close();
    prefs_class::destroy(store);
}

} // namespace
} // namespace qf_test
