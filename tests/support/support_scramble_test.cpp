// Tests of the value scrambler: round trips, damaged and foreign texts, the key setting,
// a stored value that must stay readable, and that no value reaches the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/test_env.h"

namespace {

// Passes texts through cryptstring and uncryptstring of g_support and checks the return code, the
// text left in the buffer and the log. The helpers work on copies, because cryptstring replaces
// its result block on the next call and uncryptstring works in place on its argument. The tests
// establish the shape of a scrambled form first, then damage such forms, swap the key, and restore
// a fixed stored value. The key belongs to the support object, so a form can be restored only
// while the key that made it is set.
class SupportScramble : public qf_test::env_test {
protected:
    // Scrambles text and returns a copy of the result.
    std::string scramble(const std::string &text)
    {
        const char *s = g_support->cryptstring(text.c_str());
        // A null result becomes an empty string, so the length checks of the callers fail cleanly
        // where a null pointer would crash.
        return s ? std::string(s) : std::string();
    }
    // Restores a copy of form; *out gets the text left behind.
    int restore(const std::string &form, std::string *out)
    {
        std::vector<char> buf(form.begin(), form.end());
        // The copied characters carry no terminator, and uncryptstring is given no length.
        buf.push_back('\0');
        int rc = g_support->uncryptstring(buf.data());
        *out = buf.data();
        return rc;
    }
    // A text of n bytes from 1 to 255 (no terminator inside).
    static std::string random_text(size_t n)
    {
        std::string t;
        for (size_t i = 0; i < n; i++)
            t += (char)(1 + rand() % 255);
        return t;
    }
};

const char wrong_crc[] = "support::uncryptstring: wrong crc";
const char wrong_length[] = "support::uncryptstring: wrong length";

TEST_F(SupportScramble, RoundTripEveryLength)
{
    // A fixed seed gives the same texts on each run, so a failing length can be reproduced.
    srand(99);
    std::set<char> used;
    for (size_t n = 1; n <= 200; n++) {
        SCOPED_TRACE(n);
        std::string text = random_text(n);
        std::string form = scramble(text);
        // Two marker characters, then two characters for each text byte and for 8 further bytes: a
        // text of 1 byte gives 20 characters, one of 200 gives 418.
        ASSERT_EQ(2 + 2 * (n + 8), form.size());
        ASSERT_EQ("$&", form.substr(0, 2));
        // Skips the marker, so the later check that '$' is absent concerns the scrambled part
        // alone.
        used.insert(form.begin() + 2, form.end());
        std::string back;
        EXPECT_EQ(0, restore(form, &back));
        EXPECT_EQ(text, back);
    }
    EXPECT_EQ(16u, used.size()) << "the scrambled form uses 16 characters";
    EXPECT_EQ(0u, used.count('$'));
    EXPECT_EQ(std::string::npos, env_->log().find("uncryptstring"));
}

TEST_F(SupportScramble, SameTextScramblesDifferently)
{
    std::string a = scramble("secret");
    std::string b = scramble("secret");
    // The form is not a function of text and key alone, so two forms cannot be compared to find
    // out whether their texts are equal; they must be restored first.
    EXPECT_NE(a, b);
    std::string back;
    EXPECT_EQ(0, restore(a, &back));
    EXPECT_EQ("secret", back);
    EXPECT_EQ(0, restore(b, &back));
    EXPECT_EQ("secret", back);
}

TEST_F(SupportScramble, ResultIsOneBlockReplacedEachCall)
{
    // Counts are taken relative to this value, since other blocks may already be live. The first
    // call adds one block and the second keeps the number, so the old result is released when a
    // new one is made and its pointer must not be used any longer.
    int blocks = g_support->live_blocks();
    scramble("one");
    EXPECT_EQ(blocks + 1, g_support->live_blocks());
    const char *s = g_support->cryptstring("a longer second text");
    EXPECT_EQ(blocks + 1, g_support->live_blocks());
    ASSERT_NE(nullptr, s);
    std::string back;
    EXPECT_EQ(0, restore(s, &back));
    EXPECT_EQ("a longer second text", back);
    env_->clear_log();
    g_support->print_memory_usage(1);
    EXPECT_NE(std::string::npos, env_->log().find("support::cryptstring"));
}

TEST_F(SupportScramble, ForeignAndShortTexts)
{
    // An unmarked text stays as it was, while a marked one that fails is emptied. The smallest
    // accepted length is 2 + 18 = 20, the form of a one-byte text: with 17 characters after the
    // marker the length is refused, with 18 the checksum is reached.
    struct text_case {
        std::string text;
        int result;
        std::string left;
        const char *message; // nullptr: nothing logged
    } cases[] = {
        {"plain", 1, "plain", nullptr},
        {"", 1, "", nullptr},
        {"&$" + std::string(30, 'b'), 1, "&$" + std::string(30, 'b'), nullptr},
        {"$&", 1, "", wrong_length},
        {"$&" + std::string(10, 'b'), 1, "", wrong_length},
        {"$&" + std::string(17, 'b'), 1, "", wrong_length},
        {"$&" + std::string(18, 'b'), 1, "", wrong_crc},
        {"$&" + std::string(40, '0'), 1, "", wrong_crc}, // digits outside the alphabet
    };
    for (const text_case &c : cases) {
        SCOPED_TRACE(c.text);
        env_->clear_log();
        std::string left;
        EXPECT_EQ(c.result, restore(c.text, &left));
        EXPECT_EQ(c.left, left);
        std::string log = env_->log();
        if (c.message) {
            EXPECT_NE(std::string::npos, log.find(c.message));
            // With nothing after the marker the search text would be empty, which find reports as
            // present in any log.
            if (c.text.size() > 2) {
                EXPECT_EQ(std::string::npos, log.find(c.text.substr(2)));
            }
        } else {
            EXPECT_EQ("", log);
        }
    }
}

TEST_F(SupportScramble, EmptyTextHasNoRestorableForm)
{
    // 2 + 2 * (0 + 8) = 18 characters, below the minimum of 20, so restoring fails on the length.
    // The buffer ends up empty as for a real empty text; the return code of 1 and the log tell the
    // difference.
    std::string form = scramble("");
    EXPECT_EQ(18u, form.size());
    env_->clear_log();
    std::string back = "x";
    EXPECT_EQ(1, restore(form, &back));
    EXPECT_EQ("", back);
    EXPECT_NE(std::string::npos, env_->log().find(wrong_length));
}

// Every single-character change after the marker, at every position, to every other
// character of the alphabet and to foreign characters, is detected.
TEST_F(SupportScramble, EverySingleChangeIsDetected)
{
    srand(1234);
    const std::string texts[] = {"a", "pw1", "Passw0rd", "a text of seventeen"};
    for (const std::string &text : texts) {
        std::string form = scramble(text);
        std::set<char> alphabet(form.begin() + 2, form.end());
        std::string replacements = "!G9z ";
        for (int i = 0; i < 6; i++) // other forms are a source of alphabet characters
            replacements += scramble(text).substr(2);
        // The set removes duplicates, so a character is tried once per position however often the
        // other forms contain it.
        std::set<char> each(replacements.begin(), replacements.end());
        int tried = 0;
        for (size_t pos = 2; pos < form.size(); pos++) {
            for (char c : each) {
                // Putting the same character back would be no damage, and the form would restore
                // correctly.
                if (c == form[pos])
                    continue;
                std::string damaged = form;
                damaged[pos] = c;
                env_->clear_log();
                std::string back = "unchanged";
                ASSERT_EQ(1, restore(damaged, &back)) << text << " pos " << pos << " char " << c;
                ASSERT_EQ("", back);
                std::string log = env_->log();
                // A replacement keeps the length, so it must be the checksum that catches it.
                ASSERT_NE(std::string::npos, log.find(wrong_crc));
                // For the one-letter text this works because the logged message itself contains no
                // letter a; rewording the message could break it.
                ASSERT_EQ(std::string::npos, log.find(text));
                tried++;
            }
        }
        // Sixteen alphabet characters less the one in place leave 15 per position, for the
        // one-letter text 18 * 15 = 270. The bound fails if too few replacements were collected.
        EXPECT_GE(tried, (int)(form.size() - 2) * 15);
    }
}

TEST_F(SupportScramble, CutOrDamagedMarkerIsNotRestored)
{
    std::string form = scramble("hunter2");
    std::string back;
    // One character fewer: the text length no longer matches the checksum.
    EXPECT_EQ(1, restore(form.substr(0, form.size() - 1), &back));
    EXPECT_EQ("", back);
    // Drops the first character after the marker, which shifts all the following ones by one
    // place.
    EXPECT_EQ(1, restore(form.substr(0, 2) + form.substr(3), &back));
    EXPECT_EQ("", back);
    // A changed marker makes it an ordinary text, left as it is.
    std::string other = form;
    other[1] = '%';
    // The return code is 1 here as well; that the text is left unchanged is what sets this case
    // apart from a damaged form.
    EXPECT_EQ(1, restore(other, &back));
    EXPECT_EQ(other, back);
    EXPECT_EQ(std::string::npos, env_->log().find("hunter2"));
}

TEST_F(SupportScramble, KeyCanBeReplaced)
{
    // Room for 32 hex digits and the terminator.
    char key[33];
    g_support->get_scramble_key(key);
    EXPECT_STREQ(support::default_scramble_key(), key);
    EXPECT_EQ(32u, strlen(support::default_scramble_key()));

    // No key, an empty one, 31 digits, 33 digits, and two of the right length with a character
    // that is no hex digit. A refused key must leave the current one in force.
    const char *malformed[] = {nullptr, "", "00112233445566778899aabbccddeef",
                               "00112233445566778899aabbccddeeff0",
                               "00112233445566778899aabbccddeefg",
                               "00112233445566778899aabbccddee f"};
    for (const char *k : malformed) {
        EXPECT_EQ(-999, g_support->set_scramble_key(k)) << (k ? k : "(none)");
        g_support->get_scramble_key(key);
        EXPECT_STREQ(support::default_scramble_key(), key);
    }

    std::string with_default = scramble("remote password");
    // Upper-case digits are accepted and read back in lower case.
    ASSERT_EQ(0, g_support->set_scramble_key("00112233445566778899AABBCCDDEEFF"));
    g_support->get_scramble_key(key);
    EXPECT_STREQ("00112233445566778899aabbccddeeff", key);
    std::string with_other = scramble("remote password");

    std::string back;
    env_->clear_log();
    EXPECT_EQ(1, restore(with_default, &back));
    EXPECT_EQ("", back);
    EXPECT_NE(std::string::npos, env_->log().find(wrong_crc));
    EXPECT_EQ(0, restore(with_other, &back));
    EXPECT_EQ("remote password", back);

    // Setting the first key again makes the older form readable, so the failure above came from
    // the key and left the form itself usable.
    ASSERT_EQ(0, g_support->set_scramble_key(support::default_scramble_key()));
    EXPECT_EQ(0, restore(with_default, &back));
    EXPECT_EQ("remote password", back);
}

// Values stored by earlier versions with the built-in key must stay readable.
TEST_F(SupportScramble, StoredValueStaysReadable)
{
    std::string back;
    // A round trip would still pass if both directions changed together; this fixed form would
    // not. Its 48 characters match 2 + 2 * (15 + 8) for the 15-character text.
    EXPECT_EQ(0, restore("$&fbn2LY72KnYrLfbYqLr7sYb7bLsqLWrrMLL4MMKLnTTYWL", &back));
    EXPECT_EQ("Remote pa$$word", back);
}

// The key comes from the system configuration setting QF_SCRAMBLEKEY.
TEST(SupportScrambleSetting, KeyFromSystemConfiguration)
{
    // Declared outside the block because it has to outlive the first env, which must be gone
    // before the second one is created.
    std::string form;
    {
        qf_test::env env("QF_SCRAMBLEKEY=0f1e2d3c4b5a69788796a5b4c3d2e1f0\n");
        char key[33];
        g_support->get_scramble_key(key);
        EXPECT_STREQ("0f1e2d3c4b5a69788796a5b4c3d2e1f0", key);
        form = g_support->cryptstring("queue secret");
    }
    // Without the setting the built-in key applies, so the form made under the configured key is
    // refused until that key is set by hand.
    qf_test::env env;
    std::vector<char> buf(form.begin(), form.end());
    buf.push_back('\0');
    EXPECT_EQ(1, g_support->uncryptstring(buf.data()));
    ASSERT_EQ(0, g_support->set_scramble_key("0f1e2d3c4b5a69788796a5b4c3d2e1f0"));
    // Filled again from form, because the failed attempt has already changed the buffer.
    buf.assign(form.begin(), form.end());
    buf.push_back('\0');
    EXPECT_EQ(0, g_support->uncryptstring(buf.data()));
    EXPECT_STREQ("queue secret", buf.data());
}

} // namespace
