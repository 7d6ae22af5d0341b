// Tests of the preference items: the table itself, ids without items, range checks and their
// replacements, the consistency rules between cartridge, paper, mode and page size, the derived
// and bit items, texts and labels.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "prefs/configfile_class.h"
#include "prefs/prefs_fixture.h"

using qf_test::prefs_test;

namespace {

// Needs no fixture, because the item table is static data that can be read without a store.
TEST(pref_table, one_row_per_item_in_id_order)
{
    int count = 0;
    const pref_item *table = pref_item_table(&count);
    // Ids inside the range that have no row. The expected row count is the number of ids from 0 to
    // QFI_LAST less these nine.
    const std::set<int> holes = {37, 183, 205, 207, 208, 259, 260, 288, 289};
    EXPECT_EQ(QFI_LAST + 1 - static_cast<int>(holes.size()), count);
    for (int i = 0; i < count; i++) {
        EXPECT_EQ(0, strncmp(table[i].name, "QFI_", 4)) << table[i].id;
        // Strictly rising ids also rule out duplicates.
        if (i > 0) {
            EXPECT_LT(table[i - 1].id, table[i].id) << table[i].name;
        }
        // A text item needs a buffer size, and a check that logs through the row's message needs
        // that message.
        if (table[i].kind == QK_STRING) {
            EXPECT_GT(table[i].text_size, 0) << table[i].name;
        }
        if (table[i].check == QC_COUNT || table[i].check == QC_MIN || table[i].check == QC_UMAX) {
            EXPECT_NE(nullptr, table[i].message) << table[i].name;
        }
    }
    // Runs one id past both ends, so the lookup is tested for every hole, for every valid id and
    // just outside the range. A row must be missing exactly when the id is a hole or out of range.
    for (int id = -1; id <= QFI_LAST + 1; id++)
        EXPECT_EQ(holes.count(id) || id < 0 || id > QFI_LAST, pref_item_row(id) == nullptr) << id;
    EXPECT_STREQ("QFI_SCREENALLBLACK_15", pref_item_row(QFI_SCREENALLBLACK_15)->name);
    EXPECT_STREQ("DTFWhiteBits", pref_item_row(QFI_DTFWHITE_7)->key);
    EXPECT_STREQ("SettingT", pref_item_row(QFI_SETTING_T)->ppd_keyword);
}

TEST_F(prefs_test, ids_without_an_item_read_minus_one_and_refuse_writes)
{
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    // Covers the holes of the table as well as ids below and far above it. A configuration is
    // selected first, so the refusals come from the ids and not from a missing configuration.
    for (int id : {-1, 37, 183, 205, 207, 208, 259, 260, 288, 289, 291, 100000}) {
        EXPECT_EQ(-1, store->get_item_value(id)) << id;
        EXPECT_EQ(-999, store->set_item_value(id, 1)) << id;
        EXPECT_EQ(-1, store->get_item_count(id)) << id;
        EXPECT_EQ(-1, store->get_itemval_id(id, 0)) << id;
        EXPECT_STREQ("", store->get_itemval_name(id, 0, 1)) << id;
        // The log grows with each id, so without this the messages of the previous id would
        // satisfy the checks.
        env_->clear_log();
        EXPECT_EQ(nullptr, store->get_item_strval(id)) << id;
        EXPECT_TRUE(logged("prefs_class::get_item_strval: item not available")) << id;
        // Unlike set_item_value with its -999, the string setter returns 0 here, so the log line
        // is the only sign of the refusal.
        EXPECT_EQ(0, store->set_item_strval(id, "x")) << id;
        EXPECT_TRUE(logged("prefs_class::set_item_strval: item not available")) << id;
    }
}

// Replacement is not an error for the caller: set_item_value still returns 0, and only the log and
// the value read back show that another value was stored.
TEST_F(prefs_test, out_of_range_values_are_logged_and_replaced)
{
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    struct {
        // Holds the item, the value to set, the value expected afterwards and the expected
        // message. A null message means that the value is accepted and that the log must stay
        // empty.
        int id, value, stored;
        const char *log;
    } cases[] = {
        {QFI_INTENT, 9, 1, "prefs_class::set_item_value: intent number out of range"},
        {QFI_INTENT, -1, 1, "prefs_class::set_item_value: intent number out of range"},
        {QFI_COPIES, 0, 1, "prefs_class::set_item_value: copies out of range"},
        {QFI_COPIES, 500, 500, nullptr},
        {QFI_COLLATE, -1, 0, "prefs_class::set_item_value: collatecopies out of range"},
        {QFI_COLLATE, 2, 0, "prefs_class::set_item_value: collatecopies out of range"},
        {QFI_BORDERLESSEXPAND, 5, 0, "prefs_class::set_item_value: borderless expand out of range"},
        {QFI_BORDERLESSEXPAND, 4, 4, nullptr},
        {QFI_DUPLEXADJUST, 2, 0, "prefs_class::set_item_value: duplex adjust out of range"},
        {QFI_PORTTYPE, 7, 0, "prefs_class::set_item_value: porttype number out of range"},
        {QFI_COLORMODE, -1, 0, "prefs_class::set_item_value: colormode number out of range"},
        {QFI_QUALITY, 80, 0, "prefs_class::set_item_value: quality number out of range"},
        {QFI_PAGESIZE, -5, 0, "prefs_class::set_item_value: pagesize number out of range"},
        {QFI_PAGESIZE2, 80, 0, "prefs_class::set_item_value: pagesize number out of range"},
        {QFI_FEED, 4, 0, "prefs_class::set_item_value: feed number out of range"},
        {QFI_TRAY, -1, 0, "prefs_class::set_item_value: tray number out of range"},
        {QFI_DITHERING, 3, 0, "prefs_class::set_item_value: dithering number out of range"},
        {QFI_PREVIEW, 3, 0, "prefs_class::set_item_value: preview number out of range"},
        {QFI_PROFILEPAPER, 5, 0, "prefs_class::set_item_value: profilepaper number out of range"},
        {QFI_CARTRIDGE, 2, 0, "prefs_class::set_item_value: cartridge number out of range"},
        {QFI_PAPER, -1, 0, "prefs_class::set_item_value: paper number out of range"},
        {QFI_SCREENMODE, 7, 0, "prefs_class::set_item_value: item 219 number 7 out of range"},
        {QFI_SCREENSHAPE, -1, 0, "prefs_class::set_item_value: item 234 number -1 out of range"},
        {QFI_COLORSPACE, 3, 0, "prefs_class::set_item_value: item 95 number 3 out of range"},
        {QFI_SETTING_B, 3, 0, "prefs_class::set_item_value: item 186 number 3 out of range"},
        {QFI_BRIGHTNESS, 70, 70, nullptr},
    };
    // The rows run in order on one configuration, so an earlier row can affect a later one. The
    // replacement is not 0 for every item: intent 9 and copies 0 both become 1.
    for (auto &c : cases) {
        // Needed for the accepted values too, as they compare the entire log with an empty string.
        env_->clear_log();
        EXPECT_EQ(0, store->set_item_value(c.id, c.value)) << c.id << " " << c.value;
        EXPECT_EQ(c.stored, store->get_item_value(c.id)) << c.id << " " << c.value;
        if (c.log)
            EXPECT_TRUE(logged(c.log)) << c.id << " " << c.value << "\n" << env_->log();
        else
            EXPECT_EQ("", env_->log()) << c.id;
    }

    // No choice item keeps a negative index, whatever the list.
    int count = 0;
    const pref_item *table = pref_item_table(&count);
    // Goes through the table so that a newly added choice item is covered without a change here. A
    // negative count marks an item that the current printer lacks, such as a setting it does not
    // have; those and the driver choice are left out.
    for (int i = 0; i < count; i++) {
        if (table[i].kind != QK_CHOICE || table[i].id == QFI_DRIVER ||
            store->get_item_count(table[i].id) < 0)
            continue;
        // The return value is ignored on purpose; what counts is the index that is stored
        // afterwards.
        store->set_item_value(table[i].id, -7);
        EXPECT_GE(store->get_item_value(table[i].id), 0) << table[i].name;
    }
}

TEST_F(prefs_test, screen_mode_bits_and_settings)
{
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    struct {
        // For modes above 0 the halftone is (mode - 1) / 2 and multiblack is (mode - 1) % 2. Mode
        // 4 gives 3 / 2 = 1 and 3 % 2 = 1, mode 5 gives 2 and 0. In mode 0 both are -1, which
        // means not checked.
        int mode, enabled, halftone, multiblack;
    } modes[] = {{0, 0, -1, -1}, {1, 1, 0, 0}, {2, 1, 0, 1}, {3, 1, 1, 0},
                 {4, 1, 1, 1},   {5, 1, 2, 0}, {6, 1, 2, 1}};
    for (auto &m : modes) {
        ASSERT_EQ(0, store->set_item_value(QFI_SCREENMODE, m.mode));
        EXPECT_EQ(m.mode, store->get_item_value(QFI_SCREENMODE)) << m.mode;
        EXPECT_EQ(m.enabled, store->get_item_value(QFI_SCREENENABLED)) << m.mode;
        if (m.halftone >= 0) {
            EXPECT_EQ(m.halftone, store->get_item_value(QFI_SCREENHALFTONE)) << m.mode;
            EXPECT_EQ(m.multiblack, store->get_item_value(QFI_SCREENMULTIBLACK)) << m.mode;
        }
    }
    // A value past the list clears screen printing instead of indexing past the halftone table.
    ASSERT_EQ(0, store->set_item_value(QFI_SCREENMODE, 100));
    // The halftone has to stay below 3, as the modes above use only 0 to 2.
    EXPECT_EQ(0, store->get_item_value(QFI_SCREENENABLED));
    EXPECT_LT(store->get_item_value(QFI_SCREENHALFTONE), 3);

    struct {
        // Names the item of a single bit, the item that holds the whole set and the position of
        // the bit in it. A set item of -1 means that only the single bit is checked.
        int bit_item, set_item, bit;
    } bits[] = {{QFI_SCREENSEPARATION_2, QFI_SCREENSEPARATION, 2},
                {QFI_SCREENALLBLACK_15, QFI_SCREENALLBLACK, 15},
                {QFI_DTFWHITE_0, -1, 0}};
    for (auto &b : bits) {
        ASSERT_EQ(0, store->set_item_value(b.bit_item, 0));
        EXPECT_EQ(0, store->get_item_value(b.bit_item));
        if (b.set_item >= 0) {
            EXPECT_EQ(0, (store->get_item_value(b.set_item) >> b.bit) & 1);
        }
        // Any nonzero value counts as on: 5 is read back as 1 and sets just the one bit. Starting
        // from 0 proves that this write set it.
        ASSERT_EQ(0, store->set_item_value(b.bit_item, 5));
        EXPECT_EQ(1, store->get_item_value(b.bit_item));
        if (b.set_item >= 0) {
            EXPECT_EQ(1, (store->get_item_value(b.set_item) >> b.bit) & 1);
        }
    }
    // A bit item counts as a choice of two, off and on.
    EXPECT_EQ(2, store->get_item_count(QFI_DTFWHITE_3));
    // The all-black set is read whole and set only through its bits.
    int before = store->get_item_value(QFI_SCREENALLBLACK);
    // The write reports 0 although it changes nothing, so only the comparison with the earlier
    // value shows that it was ignored.
    EXPECT_EQ(0, store->set_item_value(QFI_SCREENALLBLACK, 3));
    EXPECT_EQ(before, store->get_item_value(QFI_SCREENALLBLACK));

    // The Epson family has "Print Direction" before its own setting B: two settings.
    EXPECT_EQ(2, store->get_item_count(QFI_SETTINGS));
    // With two settings, B exists and C does not. The missing one reads -1 and refuses writes with
    // -999, just like an id without a row.
    EXPECT_EQ(0, store->set_item_value(QFI_SETTING_B, 1));
    EXPECT_EQ(1, store->get_item_value(QFI_SETTING_B));
    EXPECT_EQ(-1, store->get_item_value(QFI_SETTING_C));
    EXPECT_EQ(-999, store->set_item_value(QFI_SETTING_C, 0));
    EXPECT_EQ(-1, store->get_item_count(QFI_SETTING_C));
    EXPECT_STREQ("Print Direction", store->get_itemval_name(QFI_SETTINGS, 0, 0));

    // Only the low 16 bits are kept: 0x12345 & 0xFFFF is 0x2345.
    store->set_item_value(QFI_AUXVALUE, 0x12345);
    EXPECT_EQ(0x2345, store->get_item_value(QFI_AUXVALUE));
}

// Choices are list indexes that shift when the offered papers or modes change, so the results are
// compared by id and key, which stay with the entry.
TEST_F(prefs_test, cartridge_and_paper_changes_keep_the_nearest_choices)
{
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    // Glossy paper (id 1) with the "Photo" mode of quality id 3.
    ASSERT_EQ(1, store->get_item_id(QFI_PAPER));
    // The starting point comes from the sample configuration. The steps below build on each other,
    // so their order matters.
    ASSERT_EQ(3, store->get_item_id(QFI_QUALITY));
    EXPECT_STREQ("pk_glossy_2880", store->get_item_key(QFI_QUALITY));

    // The matte black cartridge withdraws glossy paper: paper 0, then the nearest level.
    ASSERT_EQ(0, store->set_item_value(QFI_CARTRIDGE, 1));
    EXPECT_EQ(1, store->get_item_id(QFI_CARTRIDGE));
    EXPECT_EQ(0, store->get_item_id(QFI_PAPER));
    // The working configuration stores the paper by id, not by choice, and has to follow the
    // replacement.
    EXPECT_EQ(0, store->get_working_config()->paper_id);
    EXPECT_EQ(2, store->get_item_id(QFI_QUALITY));
    // The key tells the mode lists apart: quality id 2 exists for several papers, but here it has
    // to be the mode of the matte black cartridge.
    EXPECT_STREQ("mk_1440", store->get_item_key(QFI_QUALITY));

    // Back to photo black: plain paper (id 0) is offered there too and stays.
    ASSERT_EQ(0, store->set_item_value(QFI_CARTRIDGE, 0));
    EXPECT_EQ(0, store->get_item_id(QFI_PAPER));
    EXPECT_EQ(2, store->get_item_level(QFI_QUALITY));

    // A paper change rescans the modes: glossy paper's own fine mode.
    ASSERT_EQ(0, store->set_item_value(QFI_PAPER, 1));
    EXPECT_EQ(1, store->get_working_config()->paper_id);
    EXPECT_EQ(2, store->get_item_id(QFI_QUALITY));
    // The id is the same 2 as before the paper change, so only the key proves that the modes were
    // read again for glossy paper.
    EXPECT_STREQ("pk_1440", store->get_item_key(QFI_QUALITY));
    EXPECT_STREQ("pk_glossy_2880",
                 store->get_itemval_key(QFI_QUALITY, 99));

    // Setting by an id no choice has selects choice 0.
    EXPECT_EQ(0, store->set_item_id(QFI_TRAY, 4711));
    EXPECT_EQ(0, store->get_item_value(QFI_TRAY));
}

// Uses a generated printer, because the test needs two modes of equal level and gaps between the
// levels.
TEST_F(prefs_test, nearest_level_takes_the_later_choice_on_a_tie)
{
    // The list entry and the description file must both be written before open_store, and the
    // section name has to match the file name.
    add_printers("[Levels_Printer]\nNumber=91\n");
    std::string text = qf_test::mono_description();
    text += "[Mode0_X_1]\nQuality=3\nName=Q3a\nDescription=a\nApplicationDPI=300,300\n"
            "PrinterDPI=600,600\nCurves=c3a\n"
            "[Mode0_X_2]\nQuality=3\nName=Q3b\nDescription=b\nApplicationDPI=300,300\n"
            "PrinterDPI=600,600\nCurves=c3b\n"
            "[Mode0_X_3]\nQuality=5\nName=Q5\nDescription=c\nApplicationDPI=300,300\n"
            "PrinterDPI=600,600\nCurves=c5\n";
    // The generated base mode has level 0; make it level 1.
    size_t at = text.find("Quality=0\nName=Normal");
    // Replaces the nine characters of "Quality=0". The search text includes the name line, because
    // the defaults section holds an earlier "Quality=0" that must stay as it is.
    text.replace(at, 9, "Quality=1");
    write_description("Levels_Printer", text);
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    // The driver is set by its index in the loaded list, which is looked up by name since it
    // depends on the bundled printers.
    ASSERT_EQ(0, store->set_item_value(QFI_DRIVER, driver_index("Levels_Printer")));
    ASSERT_EQ(4, store->get_item_count(QFI_QUALITY));
    struct {
        // Choices 0 to 3 have the levels 1, 3, 3 and 5. Level 4 is one away from choices 1, 2 and
        // 3, so the last of them wins. Level 2 is one away from choices 0, 1 and 2 and gives 2.
        // Levels outside the range end at the nearest end: 0 gives choice 0 and 100 gives choice
        // 3.
        int level, choice;
    } cases[] = {{4, 3}, {3, 2}, {2, 2}, {0, 0}, {1, 0}, {100, 3}};
    for (auto &c : cases) {
        EXPECT_EQ(0, store->set_item_level(QFI_QUALITY, c.level));
        EXPECT_EQ(c.choice, store->get_item_value(QFI_QUALITY)) << c.level;
    }
    env_->clear_log();
    // Papers have no level, so the query answers -1 and logs it.
    EXPECT_EQ(-1, store->get_itemval_level(QFI_PAPER, 0));
    EXPECT_TRUE(logged("prefs_class::get_itemval_level: item not available"));
}

// A paper choice counts from the first shown paper, so the index into the papers is the choice
// plus paper_first_shown.
TEST_F(prefs_test, the_first_shown_paper_bounds_the_paper_choice)
{
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    // This is the store's own record and not a copy, so the changes below take effect in the next
    // calls.
    printer_description *d = store->get_description_record();
    ASSERT_GT(d->paper_count, 2);
    // Leaves only the last paper visible. Choice 0 then stands for index paper_count - 1.
    d->paper_first_shown = d->paper_count - 1;
    d->paper_shown_count = 1;
    EXPECT_EQ(1, store->get_item_count(QFI_PAPER));
    EXPECT_EQ(0, store->set_item_value(QFI_PAPER, 0));
    EXPECT_EQ(d->papers[d->paper_count - 1].id, store->get_item_id(QFI_PAPER));

    env_->clear_log();
    // Choice 1 adds up to paper_count, one past the last valid index. It must be replaced by
    // choice 0 before the array is read.
    store->set_item_value(QFI_PAPER, 1);
    char line[160];
    // Checks the complete message, with the offset, the limit and the printer name on a second
    // line.
    snprintf(line, sizeof(line),
             "prefs_class::set_item_value: paper 1 + first_visible_paper number %d out of range %d\n"
             "Epson_PhotoStudio_6C (Quillforge)\n",
             d->paper_count - 1, d->paper_count);
    EXPECT_TRUE(logged(line)) << env_->log();
    EXPECT_EQ(0, store->get_item_value(QFI_PAPER));
}

TEST_F(prefs_test, borderless_switch_and_page_size_choices)
{
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    // A4 and its borderless partner form one choice of kind 3.
    ASSERT_STREQ("A4", store->get_itemval_name(QFI_PAGESIZE, store->get_item_value(QFI_PAGESIZE), 0));
    // The value 3 stands for a size with both a normal and a borderless form; the printer without
    // borderless sizes reports 1 below.
    EXPECT_EQ(3, store->get_item_value(QFI_NEWSIZEFLAGS));
    EXPECT_EQ(0, store->get_item_value(QFI_BORDERLESS));
    ASSERT_EQ(0, store->set_item_value(QFI_BORDERLESS, 1));
    EXPECT_EQ(1, store->get_item_value(QFI_BORDERLESS));
    EXPECT_EQ(1, store->get_item_value(QFI_PAGEKIND));
    // With 0 as the last argument the name comes back untranslated; the locale file has "A4 Blatt"
    // for this size.
    EXPECT_STREQ("A4 (borderless)", store->get_item_name(QFI_PAGESIZE, 0));
    ASSERT_EQ(0, store->set_item_value(QFI_BORDERLESS, 0));
    EXPECT_STREQ("A4", store->get_item_name(QFI_PAGESIZE, 0));
    // A size choice set directly moves the page size along.
    int choice = store->get_item_value(QFI_NEWSIZE);
    // Only 0 and 1 are valid. The size choice noted before has to survive the refused value.
    ASSERT_EQ(0, store->set_item_value(QFI_BORDERLESS, 2));
    EXPECT_TRUE(logged("prefs_class::set_item_value: borderless out of range"));
    EXPECT_EQ(choice, store->get_item_value(QFI_NEWSIZE));

    // A printer without borderless sizes keeps the normal size.
    ASSERT_EQ(0, store->select_config(1));
    env_->clear_log();
    // The call succeeds although the size has no borderless form, so the log and the value read
    // back have to show that nothing was switched.
    ASSERT_EQ(0, store->set_item_value(QFI_BORDERLESS, 1));
    EXPECT_TRUE(logged("prefs_class::set_item_value: borderless not supported for this size"));
    EXPECT_EQ(0, store->get_item_value(QFI_BORDERLESS));
    EXPECT_EQ(1, store->get_item_value(QFI_NEWSIZEFLAGS));
}

// The steps move from a fixed size to the configuration's custom size and then to a new user size,
// as each of them stores its dimensions in a different place.
TEST_F(prefs_test, sizes_margins_and_page_kinds)
{
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    // A fixed size has no settable dimensions.
    env_->clear_log();
    // The width is remembered so that the refused write can be shown to leave it alone.
    int width = store->get_item_value(QFI_PAGEWIDTH);
    store->set_item_value(QFI_PAGEWIDTH, 1234);
    EXPECT_TRUE(logged("prefs_class::set_item_value: no custom paper"));
    EXPECT_EQ(width, store->get_item_value(QFI_PAGEWIDTH));
    EXPECT_EQ(-QF_ITEM_UNBOUNDED, store->get_item_min(QFI_GSXOFFSET));
    EXPECT_EQ(QF_ITEM_UNBOUNDED, store->get_item_max(QFI_GSXOFFSET));
    EXPECT_EQ(-50, store->get_item_min(QFI_BRIGHTNESS));
    EXPECT_EQ(50, store->get_item_max(QFI_BRIGHTNESS));
    EXPECT_EQ(0, store->get_item_min(QFI_PICWIDTH));
    EXPECT_EQ(QF_ITEM_UNBOUNDED, store->get_item_max(QFI_PICWIDTH));
    // The upper bound of a choice item is its last index, here the cartridge count less one.
    EXPECT_EQ(store->get_item_count(QFI_CARTRIDGE) - 1, store->get_item_max(QFI_CARTRIDGE));
    // Flags are unbounded, but for the three whose rows say 0..1.
    const struct {
        int id, min, max;
    } flags[] = {
        {QFI_CHANGED, -QF_ITEM_UNBOUNDED, QF_ITEM_UNBOUNDED},
        {QFI_MIRROR, -QF_ITEM_UNBOUNDED, QF_ITEM_UNBOUNDED},
        {QFI_PICCENTERX, -QF_ITEM_UNBOUNDED, QF_ITEM_UNBOUNDED},
        {QFI_SCREENMULTIBLACK, -QF_ITEM_UNBOUNDED, QF_ITEM_UNBOUNDED},
        {QFI_BORDERLESS, 0, 1},
        {QFI_COLLATE, 0, 1},
        {QFI_DTFWHITEONTOP, 0, 1},
    };
    for (const auto &f : flags) {
        EXPECT_EQ(f.min, store->get_item_min(f.id)) << f.id;
        EXPECT_EQ(f.max, store->get_item_max(f.id)) << f.id;
    }

    // The user's size of custom value 1 takes the configuration's custom size.
    store->set_item_id(QFI_PAGESIZE, 1000);
    // Confirms the switch first, because on a fixed size the width written below would be refused.
    ASSERT_EQ(1000, store->get_item_id(QFI_PAGESIZE));
    ASSERT_EQ(1, store->get_item_value(QFI_PAGETYPE));
    store->set_item_value(QFI_PAGEWIDTH, 6000);
    EXPECT_EQ(6000, store->get_working_config()->custom_width);
    EXPECT_EQ(6000, store->get_item_value(QFI_PAGEWIDTH));
    // Its right margin may go down to the smaller of its left and right margins.
    EXPECT_EQ(120, store->get_item_min(QFI_MARGINRIGHT));

    // A new user size (custom value 2) carries its own dimensions and margins.
    ASSERT_EQ(0, store->new_pagesize());
    // The new size is already the selected one, so the writes below go to it without another
    // selection.
    ASSERT_EQ(2, store->get_item_value(QFI_PAGETYPE));
    store->set_item_value(QFI_PAGEHEIGHT, 9000);
    store->set_item_value(QFI_MARGINTOP, 300);
    EXPECT_EQ(9000, store->get_item_value(QFI_PAGEHEIGHT));
    EXPECT_EQ(300, store->get_item_value(QFI_MARGINTOP));

    struct {
        // The fields are the page kind to set, the scale before the switch, and the left margin,
        // width, scale and base size expected after it. A width of -1 is not checked.
        int type;
        int scale_before;
        int left, width, scale, base;
    } kinds[] = {
        {1, 10000, 0, -1, 10300, 4},
        {1, 10100, 0, -1, 10100, 4},
        {2, 10000, 394, 5512, 10000, 7},
        {0, 10000, 394, 5512, 10000, 0},
    };
    for (auto &k : kinds) {
        // The scale is set before the kind, because the switch to borderless changes the scale it
        // finds: an unscaled 10000 becomes 10300, while a chosen 10100 stays. The second and third
        // rows write it while the size is still borderless, which is harmless as both values are
        // multiples of 50.
        store->set_item_value(QFI_PAGESCALEX, k.scale_before);
        store->set_item_value(QFI_PAGESCALEY, k.scale_before);
        ASSERT_EQ(0, store->set_item_value(QFI_PAGEKIND, k.type));
        EXPECT_EQ(k.type, store->get_item_value(QFI_PAGEKIND));
        EXPECT_EQ(k.left, store->get_item_value(QFI_MARGINLEFT)) << k.type;
        if (k.width >= 0) {
            EXPECT_EQ(k.width, store->get_item_value(QFI_PAGEWIDTH)) << k.type;
        }
        EXPECT_EQ(k.scale, store->get_item_value(QFI_PAGESCALEX)) << k.type;
        EXPECT_EQ(k.base, store->get_item_value(QFI_PAGEBASESIZE)) << k.type;
    }
    // On a borderless size the horizontal scale is rounded to 50, halves upward.
    store->set_item_value(QFI_PAGEKIND, 1);
    // Rounds to the nearest multiple of 50: 10324 is 24 above 10300 and goes down, 10325 lies
    // halfway and goes up to 10350. The negative value shows that -30 goes to the nearer -50,
    // where an integer division that cuts toward zero would give 0.
    struct {
        int in, out;
    } rounding[] = {{10324, 10300}, {10325, 10350}, {10375, 10400}, {-30, -50}};
    for (auto &r : rounding) {
        store->set_item_value(QFI_PAGESCALEX, r.in);
        EXPECT_EQ(r.out, store->get_item_value(QFI_PAGESCALEX)) << r.in;
    }
    // The vertical scale is kept exactly, even on a borderless size.
    store->set_item_value(QFI_PAGESCALEY, 10324);
    EXPECT_EQ(10324, store->get_item_value(QFI_PAGESCALEY));
}

// Runs over each driver in the store, so a newly bundled description is tested without a change
// here.
TEST_F(prefs_test, every_bundled_printer_holds_a_typed_custom_size)
{
    ASSERT_EQ(0, open_store());
    ASSERT_GT(store->get_num_drivers(), 0);
    for (int driver = 0; driver < store->get_num_drivers(); driver++) {
        // Adds the printer's name to each failure message inside the loop.
        SCOPED_TRACE(store->get_driver(driver)->name);
        int index = -1;
        // Makes a fresh configuration for this driver and returns its index, which is needed to
        // read the saved copy below.
        ASSERT_EQ(0, store->new_config(-1, driver, &index, nullptr));
        ASSERT_EQ(0, store->set_item_value(QFI_PAGESIZE, 0));
        ASSERT_EQ(0, store->get_item_id(QFI_PAGESIZE));
        // The custom size: a new configuration's 5 x 7 in, within the range of the
        // description's first size.
        const desc_pagesize &range = store->get_description_record()->pagesizes[0];
        EXPECT_EQ(1, store->get_item_value(QFI_PAGETYPE));
        EXPECT_EQ(5000, store->get_item_value(QFI_PAGEWIDTH));
        EXPECT_EQ(7000, store->get_item_value(QFI_PAGEHEIGHT));
        // The limits come from the description even though the size itself belongs to the
        // configuration.
        EXPECT_EQ(range.min_width, store->get_item_min(QFI_PAGEWIDTH));
        EXPECT_EQ(range.max_width, store->get_item_max(QFI_PAGEWIDTH));
        EXPECT_EQ(range.min_height, store->get_item_min(QFI_PAGEHEIGHT));
        EXPECT_EQ(range.max_height, store->get_item_max(QFI_PAGEHEIGHT));
        // A size typed inside the range is the configuration's, not the description's.
        const int width = (range.min_width + range.max_width) / 2;
        // The middle of the range is valid for any printer, whatever its limits are.
        const int height = (range.min_height + range.max_height) / 2;
        env_->clear_log();
        EXPECT_EQ(0, store->set_item_value(QFI_PAGEWIDTH, width));
        EXPECT_EQ(0, store->set_item_value(QFI_PAGEHEIGHT, height));
        EXPECT_FALSE(logged("no custom paper")) << env_->log();
        EXPECT_EQ(width, store->get_item_value(QFI_PAGEWIDTH));
        EXPECT_EQ(height, store->get_item_value(QFI_PAGEHEIGHT));
        printer_config stored = {};
        // The typed values are in the working configuration until they are saved, so this has to
        // come before the stored copy is read.
        ASSERT_EQ(0, store->save_config(0));
        ASSERT_EQ(0, store->get_configs()->get_config(index, &stored));
        // Compares with the stored record, which proves that the size was saved and not just held
        // in memory.
        EXPECT_EQ(width, stored.custom_width);
        EXPECT_EQ(height, stored.custom_height);
    }
}

// Every port field keeps its own text, and the port type only selects which of them the port
// string and address show.
TEST_F(prefs_test, port_strings_and_their_labels_follow_the_port_type)
{
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(1));
    // Each field gets a different text, so the port string reveals which field was read. All are
    // set before the port type changes, which also shows that switching types does not clear them.
    store->set_item_strval(QFI_DEVICENAME, "/dev/usb/lp3");
    store->set_item_strval(QFI_FILENAME, "/var/out.prn");
    store->set_item_strval(QFI_REMOTEPRINTER, "queue");
    store->set_item_strval(QFI_REMOTESERVER, "host");
    store->set_item_strval(QFI_REMOTESOCKET, "9101");
    store->set_item_strval(QFI_REMOTEURI, "ipp://host/q");
    struct {
        int type;
        // Port and address differ for the remote types: types 2, 3 and 5 join queue and host with
        // @, and type 4 joins host and socket as host:9101.
        const char *port, *address, *label17, *label24;
    } cases[] = {
        {0, "/dev/usb/lp3", "/dev/usb/lp3", "Name of device (e.g. /dev/lp0 for first parallel port)", ""},
        {1, "/var/out.prn", "/var/out.prn", "File name (default path is spool dir)", ""},
        {2, "queue", "queue@host", "Remote queue", "Remote host"},
        {3, "queue", "queue@host", "Printer name", "Printer server name"},
        {4, "9101", "host:9101", "", "Printer name / IP addr."},
        {5, "queue", "queue@host", "Printer queue", "Printer server name"},
        {6, "ipp://host/q", "ipp://host/q", "Printer name", "Printer server name"},
    };
    for (auto &c : cases) {
        ASSERT_EQ(0, store->set_item_value(QFI_PORTTYPE, c.type));
        EXPECT_STREQ(c.port, store->get_item_strval(QFI_PORTSTRING)) << c.type;
        EXPECT_STREQ(c.address, store->get_item_strval(QFI_PORTADDRESS)) << c.type;
        // For these labels the value argument is the port type and not an entry of a list.
        EXPECT_STREQ(c.label17, store->get_itemval_name(QFI_PORTSTRING, c.type, 1)) << c.type;
        EXPECT_STREQ(c.label24, store->get_itemval_name(QFI_REMOTESERVER, c.type, 1)) << c.type;
    }
    EXPECT_STREQ("Port (e.g.9100)", store->get_itemval_name(QFI_REMOTESOCKET, 4, 1));
    EXPECT_STREQ("URI", store->get_itemval_name(QFI_REMOTEURI, 0, 1));
    // Setting the port string writes the field of the port type.
    store->set_item_value(QFI_PORTTYPE, 4);
    // Under port type 4 the port string stands for the socket, so the text must appear there.
    store->set_item_strval(QFI_PORTSTRING, "9200");
    EXPECT_STREQ("9200", store->get_item_strval(QFI_REMOTESOCKET));

    // The spool directory joins the spool path and the section name.
    char spool[260];
    // Builds the expected path with the same helpers of the platform class, so the check does not
    // depend on the directory or separator of the system.
    g_os->get_spool_dir(spool);
    os_class::append_path(spool, "quill2");
    EXPECT_STREQ(spool, store->get_item_strval(QFI_SPOOLDIR));
}

// Separates three numbers of an entry: its choice index, the id in the description and the device
// mode id.
TEST_F(prefs_test, ids_defaults_device_mode_ids_and_the_profile_ink_limit)
{
    ASSERT_EQ(0, open_store());
    ASSERT_EQ(0, store->select_config(0));
    // An id need not equal the choice index: the first ink drop size has id 1. Items without a
    // list and indexes outside the list give -1.
    EXPECT_EQ(1, store->get_itemval_id(QFI_SCREENINKDROPSIZE, 0));
    EXPECT_EQ(4, store->get_itemval_id(QFI_PORTTYPE, 4));
    EXPECT_EQ(-1, store->get_itemval_id(QFI_BRIGHTNESS, 0));
    EXPECT_EQ(-1, store->get_itemval_id(QFI_CARTRIDGE, -1));
    EXPECT_EQ(-1, store->get_itemval_id(QFI_CARTRIDGE, 2));
    EXPECT_EQ(95, store->get_itemval_id(QFI_PROFILEPAPER, 4));

    // The description's defaults: quality id 1, page size id 1, feed id 0.
    EXPECT_EQ(1, store->get_itemval_id(QFI_QUALITY, store->get_item_default(QFI_QUALITY)));
    EXPECT_EQ(1, store->get_itemval_id(QFI_PAGESIZE, store->get_item_default(QFI_PAGESIZE)));
    EXPECT_EQ(0, store->get_item_default(QFI_FEED));
    env_->clear_log();
    EXPECT_EQ(-1, store->get_item_default(QFI_TRAY));
    EXPECT_TRUE(logged("prefs_class::get_item_default: item not available"));

    // Feed choice 3 has device mode id 7; further down, setting by id 7 has to lead back to choice
    // 3.
    EXPECT_EQ(7, store->get_itemval_gdi_id(QFI_FEED, 3));
    // Velvet paper (id 3) is withdrawn for photo black; the matte black cartridge offers it.
    ASSERT_EQ(0, store->set_item_value(QFI_CARTRIDGE, 1));
    int velvet = -1;
    // The choice index depends on which papers the cartridge offers, so velvet is searched by its
    // id. The -1 remains if it is not offered and stops the test.
    for (int n = 0; n < store->get_item_count(QFI_PAPER); n++)
        if (store->get_itemval_id(QFI_PAPER, n) == 3)
            velvet = n;
    ASSERT_GE(velvet, 0);
    EXPECT_EQ(303, store->get_itemval_gdi_id(QFI_PAPER, velvet));
    // Returns to photo black and glossy paper, which the photo mode at the end of the test needs.
    ASSERT_EQ(0, store->set_item_value(QFI_CARTRIDGE, 0));
    ASSERT_EQ(0, store->set_item_id(QFI_PAPER, 1));
    EXPECT_EQ(0, store->set_item_gdi_id(QFI_FEED, 7));
    EXPECT_EQ(3, store->get_item_value(QFI_FEED));
    env_->clear_log();
    EXPECT_EQ(-1, store->get_itemval_gdi_id(QFI_TRAY, 0));
    EXPECT_TRUE(logged("prefs_class::get_itemval_gdi_id: item not available"));

    // The profile ink limit reads the description's value once and keeps it.
    EXPECT_EQ(-1, store->get_working_config()->newpaper_maxink);
    EXPECT_EQ(280, store->get_item_value(QFI_PROFILEMAXINK));
    // Changes the description after the first read; if the limit were fetched again, the next line
    // would see 111.
    store->get_description_record()->profile_max_ink = 111;
    EXPECT_EQ(280, store->get_item_value(QFI_PROFILEMAXINK));

    // Derived values of the current mode (glossy paper's photo mode) and page size.
    ASSERT_EQ(0, store->set_item_id(QFI_QUALITY, 3));
    EXPECT_EQ(1440, store->get_item_value(QFI_XDPI));
    EXPECT_EQ(2880, store->get_item_value(QFI_RASTERXDPI));
    // The width follows from the mode's 1440 dpi and not from the raster's 2880: 1440 * 8268 is
    // 11905920, and the integer division by 1000 gives 11905 dots.
    EXPECT_EQ(1440 * 8268 / 1000, store->get_item_value(QFI_RASTERWIDTH));
    EXPECT_EQ(13000, store->get_item_value(QFI_MAXROLLWIDTH));
    EXPECT_EQ(1, store->get_item_value(QFI_HASCDSIZE));
    EXPECT_EQ(7, store->get_item_value(QFI_CDSIZE));
    EXPECT_EQ(1, store->get_item_value(QFI_USECUPS));
}

} // namespace
