// Canon job commands and page header: the job header of each model level, the XML documents
// (also for hostile titles, checked by xmllint), the document end, the exit sequence, and the
// ESC ( commands of the page header.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "printers/canon_fixture.h"

namespace qf_test {
namespace {

// Prints one or a few short pages with the Canon printer object, splits the collected stream with
// decode_canon and checks the commands, BJL blocks and XML documents found in it. A test chooses
// the model, its level and the channels, changes page or job fields where needed, and only then
// calls print. Tests that print more than once call TearDown and SetUp in between, so that each
// stream starts from the fixture's records; the model and channels have to be set again after
// that. The shared line is 8 bytes, which is the fixture's width of 64 dots at one bit each.
const std::string one_line(8, '\x40');

// What the job header of each model level holds before the first page.
struct level_case {
    int level;
    int bjl_blocks;         // BJL blocks before the page
    int xml_documents;      // XML documents before the page
    // Text looked for in the block at index 1; null where the level sends no BJL blocks.
    const char *second_block;
};

TEST_F(canon_test, job_header_by_model_level)
{
    const level_case cases[] = {
        {0, 0, 0, nullptr},
        {2, 2, 0, "ControlMode=Common\nAckTime=Short\nBJLEND\n"},
        {7, 3, 2, "ControlMode=Common\nMediaDetection=ON\nBJLEND\n"},
        {9, 0, 6, nullptr},
    };
    for (const level_case &c : cases) {
        SCOPED_TRACE(c.level);
        TearDown();
        SetUp();
        set_model("MX7600", 2, c.level);
        set_channels({CANON_BLACK}, 1, 2);
        ASSERT_EQ(print({{one_line}}), 0);
        canon_stream s = decode_canon(out);
        ASSERT_EQ(s.error, "");
        EXPECT_EQ(s.zero_preamble, 640);
        EXPECT_EQ(s.resets, 1);
        // Level 9 expects six documents ahead of the page and level 7 two. From level 5 on one
        // more closes the job, so the whole streams hold 7 and 3, while levels 0 and 2 hold none.
        size_t header_docs = c.level > 8 ? 6 : c.level >= 5 ? 2 : 0;
        EXPECT_EQ(s.xml_documents.size(), header_docs + (c.level >= 5 ? 1 : 0));
        EXPECT_EQ((int)s.bjl_blocks.size(), c.bjl_blocks);
        if (c.second_block) {
            EXPECT_NE(s.bjl_blocks[1].find(c.second_block), std::string::npos);
        }
        if (c.bjl_blocks) {
            EXPECT_NE(s.bjl_blocks[0].find("ControlMode=Common\nSetTime="), std::string::npos);
        }
        EXPECT_EQ(s.esc_at, 1);
        // The reset comes right before the first page command.
        size_t reset = out.find(std::string("\x1b[K\x02\x00\x00\x0f", 7));
        ASSERT_NE(reset, std::string::npos);
        // Both byte strings contain zeros, so their lengths 7 and 5 are given explicitly. The
        // count of one reset checked above makes the found position the only one.
        EXPECT_EQ(out.compare(reset + 7, 5, std::string("\x1b(b\x01\x00", 5)), 0);
    }
}

// Each setting is a pair of an id in element 0 and its value in element 1. The expected block has
// a line for silent mode and dry level only when their ids are present, but it has the
// ForcePMDetection line both times, OFF when id 7 is not given.
TEST_F(canon_test, settings_block_of_level_7)
{
    set_model("MX7600", 2, 7);
    set_channels({CANON_BLACK}, 1, 2);
    page.setting_value[0][0] = 1;       // silent mode on
    page.setting_value[0][1] = 1;
    page.setting_value[1][0] = 2;       // dry level 3
    page.setting_value[1][1] = 3;
    ASSERT_EQ(print({{one_line}}), 0);
    canon_stream s = decode_canon(out);
    ASSERT_EQ(s.bjl_blocks.size(), 3u);
    EXPECT_EQ(s.bjl_blocks[2],
              "ControlMode=Common\nSetSilent=ON\nDryLevel=3\nForcePMDetection=OFF\nBJLEND\n");

    TearDown();
    SetUp();
    set_model("MX7600", 2, 7);
    set_channels({CANON_BLACK}, 1, 2);
    // The pair goes into slot 4 with slots 0 to 3 left as SetUp made them, which shows that a
    // setting is found by its id and that unused slots before it do not end the search.
    page.setting_value[4][0] = 7;
    page.setting_value[4][1] = 1;
    ASSERT_EQ(print({{one_line}}), 0);
    s = decode_canon(out);
    ASSERT_EQ(s.bjl_blocks.size(), 3u);
    EXPECT_EQ(s.bjl_blocks[2], "ControlMode=Common\nForcePMDetection=ON\nBJLEND\n");
}

TEST_F(canon_test, fixed_xml_texts_of_levels_5_to_8_have_their_lengths)
{
    set_model("MX7600", 2, 6);
    set_channels({CANON_BLACK}, 1, 2);
    ASSERT_EQ(print({{one_line}}), 0);
    // The 640 zero bytes of the preamble come first. The first text is 250 bytes long and the
    // second 430, so they start at 640 and 890, and the first page-side escape is expected at 640
    // + 250 + 430 = 1320.
    std::string first = out.substr(640, 250);
    EXPECT_EQ(first.substr(0, 39), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>");
    EXPECT_EQ(first.substr(250 - 24), "<ivec:bidi>0</ivec:bidi>");
    std::string second = out.substr(890, 430);
    // The second text begins by closing the param_set that the first one left open, so the
    // boundary at 890 lies inside a document and neither text is well formed alone.
    EXPECT_EQ(second.substr(0, 17), "</ivec:param_set>");
    EXPECT_EQ(second.substr(430 - 6), "</cmd>");
    EXPECT_EQ(out.compare(1320, 2, "\x1b["), 0);
    size_t end = out.rfind("<?xml");
    ASSERT_NE(end, std::string::npos);
    // The last document closes the job. Its length is counted from its declaration through the six
    // characters of its closing tag.
    EXPECT_EQ(out.find("</cmd>", end) + 6 - end, 263u);
    canon_stream s = decode_canon(out);
    for (const std::string &d : s.xml_documents)
        EXPECT_EQ(xmllint(d, nullptr, nullptr, *env_), 0) << d;
}

// The titles try line breaks, CDATA ends, markup and broken UTF-8. Each one must leave all seven
// documents well formed and still be readable in the jobname element.
TEST_F(canon_test, xml_documents_are_well_formed_for_hostile_titles)
{
    const char *titles[] = {
        "plain title", "a\r\n@PJL ENTER LANGUAGE", "]]>]]>]]>", "<b>&amp;</b> & <",
        "caf\xc3\xa9 \xff\xfe bad \xe2\x82", "]]", ">]]>]"};
    for (const char *t : titles) {
        SCOPED_TRACE(t);
        TearDown();
        SetUp();
        set_model("iP4500", 2, 9);
        set_channels({CANON_BLACK}, 1, 2);
        strncpy(doc.job_name, t, sizeof doc.job_name - 1);
        // The user name carries a CDATA end and a control byte in every round, so a plain title is
        // also printed beside a difficult user name.
        strcpy(doc.user_name, "]]>\x01user");
        ASSERT_EQ(print({{one_line}}), 0);
        canon_stream s = decode_canon(out);
        ASSERT_EQ(s.error, "");
        ASSERT_EQ(s.xml_documents.size(), 7u);
        for (const std::string &d : s.xml_documents)
            EXPECT_EQ(xmllint(d, nullptr, nullptr, *env_), 0) << d;
        std::string title;
        // Matching on local-name() avoids having to bind the ivec prefix in the query. The
        // string() value joins all text of the element, so a title that was split over several
        // CDATA sections comes back in one piece.
        ASSERT_EQ(xmllint(s.xml_documents[3], "string(//*[local-name()='jobname'])", &title,
                          *env_),
                  0);
        // Title and input are both reduced to printable ASCII without question marks and blanks
        // before they are compared, because replaced bytes turn into exactly those two characters.
        // For the second title both sides become a@PJLENTERLANGUAGE, and for the one with invalid
        // bytes both become cafbad.
        std::string expect;
        for (const char *p = t; *p; p++) {
            unsigned char c = (unsigned char)*p;
            if (c >= 0x20 && c < 0x7F)
                expect += (char)c;
        }
        std::string printable;
        for (unsigned char c : title)
            if (c >= 0x20 && c < 0x7F)
                printable += (char)c;
        // Control bytes became blanks, invalid bytes "?": the printable text stays.
        std::string kept;
        for (char c : printable)
            if (c != '?')
                kept += c;
        std::string wanted;
        for (char c : expect)
            if (c != '?')
                wanted += c;
        // Blanks go last: one that replaced a control byte cannot be told from one that was in the
        // title.
        std::string squeezed_kept, squeezed_wanted;
        for (char c : kept)
            if (c != ' ')
                squeezed_kept += c;
        for (char c : wanted)
            if (c != ' ')
                squeezed_wanted += c;
        EXPECT_EQ(squeezed_kept, squeezed_wanted);
    }
}

TEST_F(canon_test, worst_case_names_fit)
{
    set_model("iP4500", 2, 9);
    set_channels({CANON_BLACK}, 1, 2);
    std::string name;
    // The loop stops while the closing zero still fits, which leaves a name one to three bytes
    // shorter than the array. A name made only of CDATA ends needs the most splitting, so it is
    // the longest case for the document buffer.
    while (name.size() + 3 < sizeof doc.job_name)
        name += "]]>";
    strcpy(doc.job_name, name.c_str());
    // The same text goes into user_name, so that array has to be at least as large as job_name.
    strcpy(doc.user_name, name.c_str());
    ASSERT_EQ(print({{one_line}}), 0);
    canon_stream s = decode_canon(out);
    ASSERT_EQ(s.xml_documents.size(), 7u);
    EXPECT_EQ(xmllint(s.xml_documents[3], nullptr, nullptr, *env_), 0);
    std::string title;
    xmllint(s.xml_documents[3], "string(//*[local-name()='jobname'])", &title, *env_);
    // The title must come back whole and not merely well formed, and the log must not report a
    // cut.
    EXPECT_EQ(title, name);
    EXPECT_EQ(env_->log().find("cut"), std::string::npos);
}

TEST_F(canon_test, two_sided_document_of_three_pages_gets_a_blank_fourth)
{
    set_model("MX7600", 2, 3);
    set_channels({CANON_BLACK}, 1, 2);
    // Three pages leave the second sheet with an empty back, so a fourth page is added at the
    // document end. Page count and form feeds both include it.
    doc.duplex_param[0] = 1;
    ASSERT_EQ(print({{one_line}}, 3), 0);
    canon_stream s = decode_canon(out);
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(s.pages, 4);
    EXPECT_EQ(s.form_feeds, 4);
    // ESC ( $ on the first page only; ESC @ after the fourth page's end.
    int duplex = 0;
    for (const canon_command &c : s.commands)
        duplex += c.letter == '$';
    EXPECT_EQ(duplex, 1);
    EXPECT_EQ(hex(command_data(s, '$')), "01 00 02 00 00 00 00 00 02");
    EXPECT_EQ(out.substr(out.size() - 2), "\x1b@");
}

TEST_F(canon_test, exit_sequence)
{
    int tail = -1;
    // The full length of 16 is returned whatever the buffer size, also for a null buffer, so a
    // caller can ask for the size first.
    EXPECT_EQ(printer->get_exit_sequence(nullptr, 0, &tail), 16);
    EXPECT_EQ(tail, 2);
    uint8_t buf[16];
    memset(buf, 0xAA, sizeof buf);
    EXPECT_EQ(printer->get_exit_sequence(buf, 4, &tail), 16);
    // With room for four bytes only four are written; the fifth still has the 0xAA fill.
    EXPECT_EQ(hex(std::string((char *)buf, 5)), "1b 28 65 02 aa");
    EXPECT_EQ(printer->get_exit_sequence(buf, 16, &tail), 16);
    EXPECT_EQ(hex(std::string((char *)buf, 16)),
              "1b 28 65 02 00 00 01 0c 1b 28 62 01 00 00 1b 40");
    uint8_t *abort_seq = nullptr;
    int len = 0;
    EXPECT_EQ(printer->get_abort_sequence(&abort_seq, &len), QF_NO_SEQUENCE);
}

// The weave text is a list of hexadecimal bytes that follows the three mode parameters in the
// raster format. A value counts only when a blank ends it, so 80 02 without the last blank adds
// just the 80.
TEST_F(canon_test, raster_format_from_the_weave_text)
{
    const struct {
        const char *weave;
        const char *data;
    } cases[] = {
        {"80 02 ", "01 02 03 80 02"},
        {"80 02", "01 02 03 80"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.weave);
        TearDown();
        SetUp();
        set_model("MX7600", 2, 2);
        set_channels({CANON_BLACK}, 1, 2);
        page.mode_param[1] = 1;
        page.mode_param[2] = 2;
        // 103 is expected as 03 in the stream: the hundred is not sent. The level 0 test passes 7
        // and gets 07.
        page.mode_param[3] = 103;
        strcpy(page.weave, c.weave);
        ASSERT_EQ(print({{one_line}}), 0);
        canon_stream s = decode_canon(out);
        EXPECT_EQ(hex(command_data(s, 't')), c.data);
    }
    TearDown();
    SetUp();
    set_model("MX7600", 2, 2);
    set_channels({CANON_BLACK}, 1, 2);
    // Text that is not hexadecimal makes the whole print fail instead of sending a partial format.
    strcpy(page.weave, "zz 02 ");
    EXPECT_EQ(print({{one_line}}), QF_FAILED);
}

TEST_F(canon_test, level_0_sends_the_short_raster_format_and_no_job_header)
{
    set_model("MX7600", 2, 0);
    set_channels({CANON_BLACK}, 1, 2);
    page.mode_param[1] = 5;
    page.mode_param[2] = 6;
    page.mode_param[3] = 7;
    ASSERT_EQ(print({{one_line}}), 0);
    canon_stream s = decode_canon(out);
    EXPECT_EQ(hex(command_data(s, 't')), "05 06 07");
    EXPECT_TRUE(s.bjl_blocks.empty());
    EXPECT_TRUE(s.xml_documents.empty());
    EXPECT_EQ(s.resets, 1);
}

TEST_F(canon_test, second_page_header)
{
    set_model("MX7600", 1, 2);
    set_channels({CANON_BLACK}, 1, 2);
    ASSERT_EQ(print({{one_line}}, 2), 0);
    canon_stream s = decode_canon(out);
    // The third argument of command_data counts from 0, so these are the page numbers of the first
    // and the second page.
    EXPECT_EQ(hex(command_data(s, 'q', 0)), "01");
    EXPECT_EQ(hex(command_data(s, 'q', 1)), "02");
    int r = 0, dollar = 0;
    for (const canon_command &c : s.commands) {
        r += c.letter == 'r';
        dollar += c.letter == '$';
    }
    EXPECT_EQ(r, 1);        // the first page only
    EXPECT_EQ(dollar, 0);
}

TEST_F(canon_test, per_channel_raster_format_lists)
{
    struct {
        const char *model;
        int length;
        std::vector<int> ids;
        int bits, levels;
        // Number of entries at the end of the list that must be all zero.
        int trailing_empty;
    } cases[] = {
        {"MP990", 93, {CANON_BLACK, CANON_CYAN, CANON_MAGENTA, CANON_YELLOW}, 1, 2, 19},
        {"TS8100", 45, {CANON_BLACK, CANON_CYAN, CANON_MAGENTA, CANON_YELLOW}, 1, 2, 4},
        {"iP4500", 42, {CANON_BLACK, CANON_CYAN, CANON_MAGENTA, CANON_YELLOW}, 1, 2, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        TearDown();
        SetUp();
        set_model(c.model, 2, 3);
        set_channels(c.ids, c.bits, c.levels);
        page.mode_param[1] = 128;
        ASSERT_EQ(print({{one_line, one_line, one_line, one_line}}), 0);
        canon_stream s = decode_canon(out);
        std::string t = command_data(s, 't');
        ASSERT_EQ((int)t.size(), c.length);
        // Three leading bytes are followed by three bytes for each entry, so lengths 93, 45 and 42
        // hold 30, 14 and 13 entries. With 13 entries and 3 empty ones the loop checks indexes 10
        // to 12.
        int entries = (c.length - 3) / 3;
        for (int i = entries - c.trailing_empty; i < entries; i++)
            EXPECT_EQ(hex(t.substr(3 + 3 * i, 3)), "00 00 00") << i;
        EXPECT_EQ(hex(t.substr(3, 3)), "01 00 02");     // the first entry is Black
    }
}

TEST_F(canon_test, ip4500_entries_and_ip4300_subsplit)
{
    set_model("iP4500", 2, 3);
    // The channels are given in an order of their own; an entry's place depends on the colour id
    // and not on the channel's position.
    set_channels({CANON_CYAN, CANON_MAGENTA, CANON_YELLOW, CANON_BLACK, CANON_LIGHTCYAN,
                  CANON_LIGHTMAGENTA, CANON_GREY, CANON_RED, CANON_GREEN, CANON_BLUE},
                 1, 2);
    page.mode_param[1] = 128;
    std::vector<std::string> l(10, one_line);
    ASSERT_EQ(print({l}), 0);
    canon_stream s = decode_canon(out);
    std::string t = command_data(s, 't');
    ASSERT_EQ(t.size(), 42u);
    // Every named colour has a 1-bit entry with two levels, the last three are empty.
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(hex(t.substr(3 + 3 * i, 3)), "01 00 02") << i;
    for (int i = 10; i < 13; i++)
        EXPECT_EQ(hex(t.substr(3 + 3 * i, 3)), "00 00 00") << i;

    TearDown();
    SetUp();
    set_model("iP4300", 2, 3);
    set_channels({CANON_CYAN, CANON_MAGENTA, CANON_YELLOW, CANON_BLACK}, 4, 8);
    // Two bits with three levels need no sub-split, unlike the other channels with four bits and
    // eight levels, so the table mixes both kinds.
    channels.channel[2].bits = 2;       // yellow keeps one head
    channels.channel[2].levels = 3;
    page.mode_param[1] = 128;
    ASSERT_EQ(print({{one_line, one_line, one_line, one_line}}), 0);
    s = decode_canon(out);
    t = command_data(s, 't');
    ASSERT_EQ(t.size(), 69u);
    // Trailing run of 11 entries after the 11 named ones: White but at 7 and 8.
    for (int i = 0; i < 11; i++) {
        // 69 bytes are 3 + 22 entries, 11 named and 11 trailing. The first trailing one starts at
        // 3 + 3 * 11 = 36 and the last at 66, which ends exactly at the end of the data.
        std::string e = t.substr(3 + 3 * (11 + i), 3);
        if (i == 7 || i == 8)
            EXPECT_EQ(hex(e), "00 00 00") << i;
        else
            EXPECT_EQ(hex(e), "02 00 04") << i;
    }
    // Black is left out with a ten-level sub-split.
    EXPECT_EQ(hex(t.substr(3 + 9, 3)), "00 00 00");
}

TEST_F(canon_test, subsplit_head_letters)
{
    set_model("iP4300", 2, 4);
    set_channels({CANON_CYAN, CANON_MAGENTA, CANON_YELLOW, CANON_BLACK}, 4, 8);
    channels.channel[2].bits = 2;
    channels.channel[2].levels = 3;
    page.mode_param[1] = 128;
    ASSERT_EQ(print({{one_line, one_line, one_line, one_line}}), 0);
    canon_stream s = decode_canon(out);
    std::string letters(s.letters.begin(), s.letters.end());
    // A sub-split channel is sent by more than one head, and the additional heads have letters of
    // their own. Finding both shows that the raster data is split too, not just the format list.
    EXPECT_NE(letters.find('#'), std::string::npos) << letters;
    EXPECT_NE(letters.find('-'), std::string::npos) << letters;
}

TEST_F(canon_test, borderless_page_format)
{
    set_model("MX7600", 2, 3);
    set_channels({CANON_BLACK}, 1, 2);
    // Zero margins on all four sides make the page borderless, and its origin then lies outside
    // the sheet.
    page.min_margin_left = page.min_margin_right = page.min_margin_bottom = 0;
    page.min_margin_top = 0;
    ASSERT_EQ(print({{one_line}}), 0);
    canon_stream s = decode_canon(out);
    std::string p = command_data(s, 'p');
    ASSERT_EQ(p.size(), 46u);
    EXPECT_EQ(hex(p.substr(12, 2)), "02 58");           // unit 600
    // Two signed 32-bit numbers, high byte first: ff ff ff d1 is -47, in the units of 1/600 inch
    // given by the 02 58 before them.
    EXPECT_EQ(hex(p.substr(14, 8)), "ff ff ff d1 ff ff ff d1");   // -47, -47
}

TEST_F(canon_test, package_sizes)
{
    const struct {
        const char *model;
        int yres, size;
    } cases[] = {{"MP170", 600, 8}, {"iP4500", 600, 16}, {"MP170", 1200, 16},
                 {"iP4500", 1200, 16}};
    // Only the vertical resolution changes between the rows, the horizontal one stays at 600.
    // MP170 goes from 8 to 16 with it, iP4500 has 16 at both.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.yres));
        TearDown();
        SetUp();
        set_model(c.model, 2, 4);
        set_resolution(600, c.yres, 64);
        set_channels({CANON_BLACK}, 1, 2);
        ASSERT_EQ(print({{one_line}}), 0);
        canon_stream s = decode_canon(out);
        EXPECT_EQ(hex(command_data(s, 'I')), "01");
        EXPECT_EQ((int)(uint8_t)command_data(s, 'J')[0], c.size);
    }
}

} // namespace
} // namespace qf_test
