// Ink statistics of the job engine: page counts and running totals per printer and per user,
// ink names, rebuilt files, large pages, file modes, refused names and concurrent jobs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "engine_fixture.h"

namespace qf_test {
namespace {

// Pages are booked with update_ink(), where 0 as the first argument means the printer's file and 1
// the user's file, and the tests then read the numbers back from disk through a fresh ini_class.
// Nothing is taken from the engine's memory, so a test sees what a later job would find.
class ink_statistics_test : public engine_test {
protected:
    void SetUp() override
    {
        engine_test::SetUp();
        // mkdir makes one level at a time, so the parent has to come before ink and alice.
        mkdir(env_->path("var/quillforge").c_str(), 0755);
        mkdir(env_->path("var/quillforge/ink").c_str(), 0755);
        mkdir(env_->path("var/quillforge/alice").c_str(), 0755);
        // The colour options are dereferenced below, so both steps must succeed first; a fatal
        // failure here also keeps the test body from running.
        ASSERT_EQ(engine->build_option_store(), 0);
        ASSERT_EQ(engine->alloc_job_options(), 0);
        // With no_print set, update_ink() still returns 0 but books nothing, so each test that
        // counts pages needs it cleared.
        engine->get_color_options()->no_print = 0;
    }
    std::string printer_file() const { return env_->path("var/quillforge/ink/office.ink"); }
    std::string user_file() const { return env_->path("var/quillforge/alice/office.ink"); }

    // A page of four inks on 8 x 10 inch: amounts are coverage x 80.
    static ink_page_usage page(int black_type = 0)
    {
        // Value initialisation leaves the entries past the fourth ink at zero.
        ink_page_usage u{};
        u.pixels = 1000000;
        u.channels = 4;
        // Ids 4, 5 and 7 turn up in the files as K, C and Y; the coverages differ so that a
        // mixed-up ink shows in its total.
        const uint8_t ids[4] = {4, 5, 6, 7};
        const uint32_t cover[4] = {100, 200, 300, 400};
        for (int i = 0; i < 4; i++) {
            u.ids[i] = ids[i];
            u.amount[i] = cover[i];
        }
        u.black_type = (uint8_t)black_type;
        // Sizes are in thousandths of an inch: 8000 x 10000 is 8 x 10 inch, 80 square inches.
        u.page_width = 8000;
        u.page_height = 10000;
        return u;
    }
    // A number of a statistics file, -1 when it is missing.
    static int64_t value(const std::string &path, const char *section, const char *item)
    {
        ini_class ini;
        // A missing file, section, item or parameter all end in -1, so callers can tell an absent
        // item from one that holds 0.
        if (ini.open(path.c_str()) != 0 || ini.select_section(section) != 0 ||
            ini.select_item(item) != 0 || !ini.first_param())
            return -1;
        return std::strtoll(ini.first_param(), nullptr, 10);
    }
    void print_pages(int n, const ink_page_usage &u)
    {
        // An ASSERT in here leaves only this helper; the calling test goes on with its own checks.
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(engine->update_ink(0, &u), 0);
            ASSERT_EQ(engine->update_ink(1, &u), 0);
        }
    }
};

TEST_F(ink_statistics_test, PagesAndTotalsAddUpInBothFiles)
{
    print_pages(3, page());
    for (const std::string &f : {printer_file(), user_file()}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(value(f, "Average", "Pages"), 3);
        // Coverage 100 x 80 square inches is 8000 a page, 24000 after three.
        EXPECT_EQ(value(f, "Average", "TotalInk_K"), 3 * 8000);
        EXPECT_EQ(value(f, "Average", "TotalInk_Y"), 3 * 32000);
        // The Last section holds one page and does not add up: 200 x 80 stays 16000 after three
        // pages.
        EXPECT_EQ(value(f, "Last", "LastInk_C"), 16000);
        EXPECT_EQ(value(f, "Last", "Pixels"), 1000000);
        // Areas are in thousandths of a square inch, so 80 square inches read 80000.
        EXPECT_EQ(value(f, "Last", "PrintsizeInch2"), 80000);
        EXPECT_EQ(value(f, "Last", "PagesizeInch2"), 80000);
        struct stat st;
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0664u);
    }
    // Pages of a job that prints nothing count neither pages nor ink.
    engine->get_color_options()->no_print = 1;
    // The calls must still return 0, which print_pages() asserts; only the numbers stand still.
    print_pages(1, page());
    EXPECT_EQ(value(printer_file(), "Average", "Pages"), 3);
    EXPECT_EQ(value(printer_file(), "Average", "TotalInk_K"), 3 * 8000);
}

TEST_F(ink_statistics_test, InkAndBlackTypeNames)
{
    // The item name of an ink can depend on the others of the page: ids 11 and 12 are K3 and K4
    // both with and without 13, but K2 appears only when all three are there.
    struct name_case {
        std::vector<uint8_t> ids;
        int black_type;
        std::vector<std::string> items;      // "Total..." items that must exist
        std::vector<std::string> absent;
    } cases[] = {
        {{11, 12, 13}, 0, {"TotalInk_K2", "TotalInk_K3", "TotalInk_K4"}, {}},
        {{11, 12}, 0, {"TotalInk_K3", "TotalInk_K4"}, {"TotalInk_K2"}},
        {{0, 1, 2, 17, 3, 14}, 0, {"TotalInk_R", "TotalInk_G", "TotalInk_B", "TotalInk_O",
                                   "TotalInk_OR"}, {}},
        {{15, 4}, 0, {"Total", "TotalInk_K"}, {}},
        {{4}, 2, {"TotalInk_KP", "TotalInk_KR"}, {"TotalInk_KM"}},
        {{4}, 3, {"TotalInk_KM", "TotalInk_KG"}, {"TotalInk_KP"}},
        {{4}, 5, {}, {"TotalInk_KR", "TotalInk_KP", "TotalInk_KM", "TotalInk_KG"}},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.black_type);
        // Totals and items of an existing file are carried on, so a file left by the previous case
        // would spoil the checks for absent items.
        std::remove(printer_file().c_str());
        ink_page_usage u = page(c.black_type);
        // Entries of page() past this count stay filled; channels is what limits the page to the
        // inks of the case.
        u.channels = (int32_t)c.ids.size();
        for (size_t i = 0; i < c.ids.size(); i++) {
            u.ids[i] = c.ids[i];
            u.amount[i] = 10;
        }
        ASSERT_EQ(engine->update_ink(0, &u), 0);
        // Zero is accepted because an item may be marked without receiving ink; only its presence
        // counts here.
        for (const std::string &item : c.items)
            EXPECT_GE(value(printer_file(), "Average", item.c_str()), 0) << item;
        for (const std::string &item : c.absent)
            EXPECT_EQ(value(printer_file(), "Average", item.c_str()), -1) << item;
    }
    // Black type 2 books the black ink under KP; the marked KR stays 0.
    EXPECT_EQ(value(printer_file(), "Last", "LastInk_KP"), -1);
    // This page goes into the file left by the last case, black type 5, which had no KP item; 100
    // x 80 gives the 8000.
    ink_page_usage u = page(2);
    ASSERT_EQ(engine->update_ink(0, &u), 0);
    EXPECT_EQ(value(printer_file(), "Last", "LastInk_KP"), 8000);
    EXPECT_EQ(value(printer_file(), "Last", "LastInk_KR"), 0);
}

TEST_F(ink_statistics_test, ExistingFilesAreKeptRebuiltOrLeftAlone)
{
    // Old totals are carried over item by item: TotalInk_K=500 without a page count becomes 8500
    // with Pages at 1, while Pages=9 becomes 10. A file with a foreign section only is refused
    // with 1.
    struct file_case {
        const char *text;
        int result;
        int64_t pages;          // -1: the file must stay as it was
        int64_t total_k;
    } cases[] = {
        {"[Quillforge_Ink_Info]\n", 0, 1, 8000},
        {"[Quillforge_Ink_Info]\n[Average]\nTotalInk_K=500\n", 0, 1, 8500},
        {"[Quillforge_Ink_Info]\n[Average]\nPages=9\nTotalInk_K=500\nOwnItem=7\n"
         "[Last]\nPixels=1\n",
         0, 10, 8500},
        {"[Something]\nPages=4\n", 1, -1, 0},
    };
    for (const file_case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(write_file(printer_file(), c.text));
        ink_page_usage u = page();
        EXPECT_EQ(engine->update_ink(0, &u), c.result);
        if (c.pages < 0) {
            // A refused file must keep its exact text, so the whole content is compared.
            EXPECT_EQ(read_file(printer_file()), c.text);
            continue;
        }
        EXPECT_EQ(value(printer_file(), "Average", "Pages"), c.pages);
        EXPECT_EQ(value(printer_file(), "Average", "TotalInk_K"), c.total_k);
        EXPECT_EQ(value(printer_file(), "Last", "Pixels"), 1000000);
    }
    // Items of the file the statistics do not know stay.
    EXPECT_EQ(value(printer_file(), "Average", "OwnItem"), -1);
    // This file lacks the Quillforge_Ink_Info section but is still accepted because of its Average
    // section, and its page count goes from 2 to 3.
    ASSERT_TRUE(write_file(printer_file(), "[Average]\nPages=2\nOwnItem=7\n"));
    ink_page_usage u = page();
    ASSERT_EQ(engine->update_ink(0, &u), 0);
    EXPECT_EQ(value(printer_file(), "Average", "OwnItem"), 7);
    EXPECT_EQ(value(printer_file(), "Average", "Pages"), 3);
}

TEST_F(ink_statistics_test, LargeFormatPageCountsIn64Bits)
{
    // 44 x 100 inch: coverage x area overflows 32 bits.
    ink_page_usage u = page();
    // 44000 x 100000 is 4.4 billion, already above the 32-bit limit of 4294967295 before the
    // coverage is multiplied in.
    u.page_width = 44000;
    u.page_height = 100000;
    u.amount[0] = 4000;
    print_pages(2, u);
    // 4000 x 4400 square inches is 17600000 for one page.
    EXPECT_EQ(value(printer_file(), "Last", "LastInk_K"), 17600000);
    EXPECT_EQ(value(printer_file(), "Average", "TotalInk_K"), 35200000);
    EXPECT_EQ(value(printer_file(), "Last", "PagesizeInch2"), 4400000);
}

TEST_F(ink_statistics_test, RefusedNamesAndMissingQueueWriteNothing)
{
    ink_page_usage u = page();
    // Taken from the ink directory, this printer name would lead to var/quillforge/office.ink, the
    // path checked below.
    engine->set_job_identity(12, "Report", "alice", "../office", "0003", 1);
    EXPECT_EQ(engine->update_ink(0, &u), 1);
    EXPECT_FALSE(exists(env_->path("var/quillforge/office.ink")));
    engine->set_job_identity(12, "Report", "..", "office", "0003", 1);
    EXPECT_EQ(engine->update_ink(1, &u), 1);
    // The user name is no part of the printer file's path, so the same job can still book there.
    EXPECT_EQ(engine->update_ink(0, &u), 0);
    EXPECT_FALSE(exists(env_->path("var/quillforge/office.ink")));
    // An empty fifth argument is no error: the call returns 0 and leaves the user file uncreated.
    engine->set_job_identity(12, "Report", "alice", "office", "", 1);
    EXPECT_EQ(engine->update_ink(1, &u), 0);
    EXPECT_FALSE(exists(user_file()));
}

TEST_F(ink_statistics_test, ConcurrentJobsLoseNoPage)
{
    // A second engine with its own options but the same printer name, so both threads read, add to
    // and rewrite one printer file.
    qffilter_class other;
    other.set_job_identity(13, "Other", "bob", "office", "0003", 1);
    ASSERT_EQ(other.build_option_store(), 0);
    ASSERT_EQ(other.alloc_job_options(), 0);
    other.get_color_options()->no_print = 0;
    ink_page_usage u = page();
    // Results are not checked inside the thread; a failed or overwritten update shows as a missing
    // page at the end. Both threads only read u, which outlives them because of the joins.
    auto job = [&u](qffilter_class *f) {
        for (int i = 0; i < 40; i++)
            f->update_ink(0, &u);
    };
    std::thread a(job, engine);
    std::thread b(job, &other);
    a.join();
    b.join();
    other.free_job();
    // Two jobs of 40 pages make 80. If one read the file between the other's read and write, the
    // count would be lower.
    EXPECT_EQ(value(printer_file(), "Average", "Pages"), 80);
    EXPECT_EQ(value(printer_file(), "Average", "TotalInk_K"), 80 * 8000);
}

} // namespace
} // namespace qf_test
