// Tests of the support object's strings, tagged allocator, memory report, string pool
// and the 0xFF-filled heap blocks.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/test_env.h"
#include "support/malloc_ff.h"
#include "support/stringpool_class.h"

using qf_test::env_test;

namespace {

// Drives the tagged heap of g_support by taking a block, damaging or misusing it, freeing it, and
// then comparing the exact log text and the live block count. Tests that provoke a fault hold a
// lenient_blocks object, because under the strict setting such a fault ends the process. The death
// tests do the opposite and build their own env inside the dying process. The tests of bounded
// strings, the string pool and malloc_ff need no env and use plain TEST.
const unsigned char pattern[4] = {0xDE, 0xAD, 0xBE, 0xEF};

// The pattern repeats from the zone's own first byte (index & 3, so byte 5 is 0xAD again). Both
// zones are checked from their start, which for the rear one is the first byte after the caller's
// area.
bool guard_intact(const unsigned char *zone)
{
    for (int i = 0; i < support::guard_size; i++)
        if (zone[i] != pattern[i & 3])
            return false;
    return true;
}

// Block faults only logged for a while (tests of the messages themselves), then strict again.
class lenient_blocks {
public:
    // The value returned by set_strict_blocks is kept as the setting to go back to, so nested
    // objects unwind correctly.
    lenient_blocks() : was_(g_support->set_strict_blocks(false)) {}
    // Runs on an early return from a failed ASSERT too, so the lenient setting does not leak into
    // later code.
    ~lenient_blocks() { g_support->set_strict_blocks(was_); }

private:
    bool was_;
};

} // namespace

TEST_F(env_test, NewBlockIsFilledAndGuarded)
{
    lenient_blocks lenient;  // the guard zones are read here
    // Ten is no multiple of four, so the check at p + 10 also shows that no padding lies between
    // the caller's bytes and the rear zone.
    unsigned char *p = (unsigned char *)g_support->memalloc(10, "test::alloc(ten)");
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(p[i], 0xFF) << i;
    EXPECT_TRUE(guard_intact(p - support::guard_size));
    EXPECT_TRUE(guard_intact(p + 10));
    g_support->memfree(p);
    EXPECT_EQ(g_support->live_blocks(), 0);
    EXPECT_EQ(env_->log(), "");
}

// Each row writes one byte at an offset from the caller's area of a 16-byte block.
struct guard_hit_case {
    // Negative offsets land in the front zone, 16 and above in the rear zone; 0 to 15 would be the
    // caller's own bytes.
    int offset;
    const char *expected;
};

TEST_F(env_test, GuardDamageIsReportedAndBlockStillReleased)
{
    lenient_blocks lenient;
    // The number in the message is the distance to the damaged byte, not a count of changed bytes:
    // one byte at -128 reports 128, and one at 16 + 127 reports 127 + 1 = 128.
    const guard_hit_case cases[] = {
        {-1, "ERROR:\nmemfree: 1 bytes before allocation test::guard(hit) (size 16) hit\n"},
        {-128, "ERROR:\nmemfree: 128 bytes before allocation test::guard(hit) (size 16) hit\n"},
        {16, "ERROR:\nmemfree: 1 bytes after allocation test::guard(hit) (size 16) hit\n"},
        {16 + 127, "ERROR:\nmemfree: 128 bytes after allocation test::guard(hit) (size 16) hit\n"},
    };
    for (const guard_hit_case &c : cases) {
        env_->clear_log();
        unsigned char *p = (unsigned char *)g_support->memalloc(16, "test::guard(hit)");
        ASSERT_NE(p, nullptr);
        // XOR with a nonzero value changes the byte whatever it held, whereas a stored constant
        // could happen to equal the pattern.
        p[c.offset] ^= 0x55;
        g_support->memfree(p);
        EXPECT_EQ(env_->log(), c.expected) << "offset " << c.offset;
        EXPECT_EQ(g_support->live_blocks(), 0);
    }
}

TEST_F(env_test, BothZonesHitGiveTwoMessages)
{
    lenient_blocks lenient;
    unsigned char *p = (unsigned char *)g_support->memalloc(4, "test::guard(both)");
    // Zero does not occur in the pattern, so these writes count as damage. Touching p[-3] alone
    // gives 3 bytes before; p[4] and p[5] behind a 4-byte block give 2 bytes after.
    p[-3] = 0;
    p[4] = 0;
    p[5] = 0;
    g_support->memfree(p);
    EXPECT_EQ(env_->log(),
              "ERROR:\nmemfree: 3 bytes before allocation test::guard(both) (size 4) hit\n"
              "ERROR:\nmemfree: 2 bytes after allocation test::guard(both) (size 4) hit\n");
}

TEST_F(env_test, BadFreesAreReportedAndChangeNothing)
{
    lenient_blocks lenient;
    // Stays allocated through all the bad frees, so the final count of 1 shows that none of them
    // released or uncounted a good block.
    void *keep = g_support->memalloc(8, "test::free(keep)");
    void *p = g_support->memalloc(8, "test::free(twice)");
    g_support->memfree(p);
    env_->clear_log();
    g_support->memfree(p);
    EXPECT_EQ(env_->log(), "ERROR:\nmemfree: wrong free adr\n");
    env_->clear_log();
    g_support->memfree(nullptr);
    EXPECT_EQ(env_->log(), "ERROR:\nmemfree: free adr of NULL\n");
    env_->clear_log();
    int foreign = 0;
    g_support->memfree(&foreign);
    EXPECT_EQ(env_->log(), "ERROR:\nmemfree: wrong free adr\n");
    EXPECT_EQ(g_support->live_blocks(), 1);
    g_support->memfree(keep);
}

// With strict blocks (the test build's setting) a fault of the block list ends the process, so an
// overrun that stays inside a guard zone fails the test that makes it.
TEST(support_strict_blocks, OverrunAndBadFreesAbort)
{
    // This style runs the death statement in a freshly started copy of the test program instead of
    // a plain fork, which avoids trouble with threads already running in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct fault_case {
        const char *name;
        // A plain function pointer, so the lambdas must capture nothing; they reach the support
        // object through the global g_support, which the env in the death statement has to set up
        // first.
        void (*fault)();
        // A regular expression searched for in the child's error output, hence the escaped
        // parentheses and the alternatives separated by a bar.
        const char *message;
    };
    const fault_case cases[] = {
        // One byte past the end: caught at the write (address sanitizer) or at the free.
        {"overrun by one byte",
         [] {
             unsigned char *p = (unsigned char *)g_support->memalloc(16, "test::strict(over)");
             p[16] = 0;
             g_support->memfree(p);
         },
         "use-after-poison|memfree: 1 bytes after allocation test::strict\\(over\\)"},
        // Damage the guard check finds at the free, whatever the sanitizer saw.
        {"guard damaged while lenient, freed while strict",
         [] {
             // The write has to happen while lenient and the free while strict; the abort then
             // comes from the check in memfree and not from the write itself.
             g_support->set_strict_blocks(false);
             unsigned char *p = (unsigned char *)g_support->memalloc(16, "test::strict(late)");
             p[-1] = 0;
             g_support->set_strict_blocks(true);
             g_support->memfree(p);
         },
         "memfree: 1 bytes before allocation test::strict\\(late\\)"},
        {"second free",
         [] {
             void *p = g_support->memalloc(8, "test::strict(twice)");
             g_support->memfree(p);
             g_support->memfree(p);
         },
         "memfree: wrong free adr"},
        {"foreign address",
         [] {
             static int foreign = 0;
             g_support->memfree(&foreign);
         },
         "memfree: wrong free adr"},
    };
    for (const fault_case &c : cases) {
        EXPECT_DEATH(
            {
                qf_test::env e;
                g_support->set_strict_blocks(true);
                c.fault();
            },
            c.message)
            << c.name;
    }
}

TEST_F(env_test, MemoryReportListsNewestFirstAndTotal)
{
    std::string owner60(60, 'x');
    void *a = g_support->memalloc(100, "test::report(a)");
    void *b = g_support->memalloc(200, "test::report(b)");
    void *c = g_support->memalloc(300, owner60.c_str());
    env_->clear_log();
    // Argument 1 lists the blocks before the total, 0 prints the total alone. The total adds the
    // requested sizes, 100 + 200 + 300, without guard bytes, and the 60-character owner is cut to
    // 39.
    g_support->print_memory_usage(1);
    EXPECT_EQ(env_->log(), "300 " + std::string(39, 'x') + "\n" +
                               "200 test::report(b)\n"
                               "100 test::report(a)\n"
                               "Total memory usage=600\n");
    env_->clear_log();
    g_support->print_memory_usage(0);
    EXPECT_EQ(env_->log(), "Total memory usage=600\n");
    // Frees the middle block first, then the oldest, then the last one left, so blocks are taken
    // out at different places of the list.
    g_support->memfree(b);
    g_support->memfree(a);
    g_support->memfree(c);
}

TEST_F(env_test, HugeSizeIsRefused)
{
    // This size is 0xFFFFFF00; 128 guard bytes on both sides would bring it to exactly 2 to the
    // power 32, which wraps to 0 in 32-bit arithmetic. The second size is the largest 32-bit
    // value.
    EXPECT_EQ(g_support->memalloc(0xFFFFFFFFu - 255, "test::huge"), nullptr);
    EXPECT_EQ(g_support->memalloc(0xFFFFFFFFu, "test::huge"), nullptr);
    EXPECT_EQ(g_support->live_blocks(), 0);
}

TEST_F(env_test, AllocatorIsSafeFromSeveralThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([] {
            std::vector<void *> held;
            for (int i = 0; i < 500; i++) {
                held.push_back(g_support->memalloc(32 + i % 7, "test::threads(block)"));
                // Frees 167 of the 500 blocks at once and leaves 333 for the end, so allocations
                // and frees of the four threads interleave.
                if (i % 3 == 0) {
                    g_support->memfree(held.back());
                    held.pop_back();
                }
            }
            for (void *p : held)
                g_support->memfree(p);
        });
    }
    for (std::thread &t : threads)
        t.join();
    // Starts at a nonzero value so that the later 0 must have been written by live_blocks.
    uint64_t total = 1;
    EXPECT_EQ(g_support->live_blocks(&total), 0);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(env_->log(), "");
}

// Here n is the whole buffer size including the terminator, so at most n - 1 characters fit. With
// cat set, an empty dst_before stands for 100 letters c: in 260 bytes, 259 - 100 = 159 letters b
// can follow.
struct copy_case {
    const char *dst_before;
    std::string src;
    size_t n;
    bool cat;
    std::string expected;
};

TEST(support_strings, BoundedCopyAndAppend)
{
    const copy_case cases[] = {
        {"", std::string(300, 'a'), 260, false, std::string(259, 'a')},
        {"", "ab", 8, false, "ab"},
        {"", "", 4, false, ""},
        {"", "abcdef", 1, false, ""},
        {"", std::string(200, 'b'), 260, true, std::string(100, 'c') + std::string(159, 'b')},
        {"xy", "z", 8, true, "xyz"},
        {"xy", "zzzzzzzz", 4, true, "xyz"},
    };
    for (const copy_case &c : cases) {
        // A guard byte behind the buffer must never be written.
        std::vector<char> buf(c.n + 1, '#');
        if (c.cat) {
            std::string before = *c.dst_before ? c.dst_before : std::string(100, 'c');
            std::memcpy(buf.data(), before.c_str(), before.size() + 1);
            support::safe_strncat(buf.data(), c.src.c_str(), c.n);
        } else {
            support::safe_strncpy(buf.data(), c.src.c_str(), c.n);
        }
        EXPECT_EQ(std::string(buf.data()), c.expected);
        // The buffer was filled with '#', so zeros here show that both functions clear the rest of
        // the buffer and do not stop after one terminator.
        for (size_t i = c.expected.size(); i < c.n; i++)
            EXPECT_EQ(buf[i], 0) << "byte " << i << " not cleared";
        EXPECT_EQ(buf[c.n], '#');
    }
}

TEST(support_strings, CaseInsensitiveCompare)
{
    // A count n of 0 selects stricmp, any other value strnicmp with that limit.
    struct cmp_case { const char *a, *b; int n; int sign; };
    const cmp_case cases[] = {
        {"Hello", "hELLO", 0, 0},
        {"abc", "abd", 0, -1},
        {"abd", "ABC", 0, 1},
        {"ab", "abc", 0, -1},
        {"DE_de", "de", 2, 0},
        {"de", "de", 2, 0},
        {"fr_FR", "de", 2, 1},
        {"d", "de", 2, -1},
        {"abX", "ABY", 2, 0},
    };
    for (const cmp_case &c : cases) {
        int r = c.n ? support::strnicmp(c.a, c.b, c.n) : support::stricmp(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because the tests rely on its sign and not on its
        // size.
        int sign = (r > 0) - (r < 0);
        EXPECT_EQ(sign, c.sign) << c.a << " / " << c.b << " n=" << c.n;
    }
}

TEST(support_stringpool, GrowsByThousandAndFreesAll)
{
    stringpool_class pool;
    std::vector<char *> kept;
    // One more than a thousand, so the last string forces the second growth step and the capacity
    // becomes 2000.
    for (int i = 0; i < 1001; i++) {
        std::string s = "text " + std::to_string(i);
        char *p = pool.add_string(s.c_str());
        ASSERT_NE(p, nullptr);
        kept.push_back(p);
    }
    EXPECT_EQ(pool.get_count(), 1001);
    EXPECT_EQ(pool.get_capacity(), 2000);
    // Reads through pointers handed out before the growth, so growing must not move stored
    // strings.
    for (int i = 0; i < 1001; i++)
        EXPECT_STREQ(kept[i], ("text " + std::to_string(i)).c_str());
    // Begins with a zero byte, so add_data has to go by the given length and not by a terminator.
    const unsigned char raw[3] = {0, 1, 2};
    unsigned char *d = (unsigned char *)pool.add_data(raw, 3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::memcmp(d, raw, 3), 0);
    pool.free_all();
    EXPECT_EQ(pool.get_count(), 0);
    EXPECT_EQ(pool.get_capacity(), 0);
}

TEST(support_malloc_ff, BlockIsAllOnes)
{
    struct record { int a; unsigned short b; char c[5]; };
    unsigned char *p = (unsigned char *)malloc_ff(sizeof(record));
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < sizeof(record); i++)
        EXPECT_EQ(p[i], 0xFF);
    record *r = new (p) record;
    EXPECT_EQ(r->a, -1);
    r->~record();
    // The block is released with plain free, not with memfree of the support object.
    free(p);
}
