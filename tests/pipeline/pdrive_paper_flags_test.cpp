// The flags words of a description's papers and print modes as the page loop reports them for
// the job's paper and quality.
#include <gtest/gtest.h>

#include <string>

#include "page_fixture.h"

namespace page_test {
namespace {

// The image printer's description with "Flags" items added after the given section heads.
std::string with_flags(const std::string &text, const std::string &paper0, const std::string &mode1)
{
    std::string out = text;
    auto add = [&](const std::string &head, const std::string &flags) {
        if (flags.empty())
            return;
        size_t at = out.find(head);
        ASSERT_NE(at, std::string::npos) << head;
        out.insert(at + head.size(), "Flags=" + flags + "\n");
    };
    add("[Paper0]\n", paper0);
    add("[Mode0_X_1]\n", mode1);
    return out;
}

TEST_F(PageTest, PaperAndModeFlagsAreReportedTogether)
{
    const std::string path = env_->path("share/printers/Image_TIFF.qfp");
    const std::string original = qf_test::read_file(path);
    ASSERT_FALSE(original.empty());
    struct flags_case {
        const char *paper, *mode;
        int paper_id, quality_id;
        int32_t expected;
    } cases[] = {
        {"", "", 0, 1, 0},      {"4", "", 0, 1, 4},   {"", "16", 0, 1, 16},
        {"4", "16", 0, 1, 20},  {"4", "16", 0, 2, 4}, {"4", "16", 7, 1, 16},
        {"4", "16", 7, 9, 0},
    };
    for (const flags_case &c : cases) {
        SCOPED_TRACE(std::string("paper ") + c.paper + " mode " + c.mode + " ids " +
                     std::to_string(c.paper_id) + "/" + std::to_string(c.quality_id));
        ASSERT_TRUE(qf_test::write_file(path, with_flags(original, c.paper, c.mode)));
        ASSERT_EQ(start("Image_TIFF"), QF_OK);
        p_->pageinfo_rec.cartridge_id = 0;
        p_->pageinfo_rec.paper_id = c.paper_id;
        p_->pageinfo_rec.quality_id = c.quality_id;
        EXPECT_EQ(p_->get_paper_mode_flags(), c.expected);
        ASSERT_EQ(finish(), QF_OK);
    }
}

} // namespace
} // namespace page_test
