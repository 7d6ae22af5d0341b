// Tests of the page source interface: the answers of the base class on the offscreen Qt
// platform, and page words decoded into source and index, with a word naming no source.
#include <QApplication>

#include "common/test_env.h"
#include "composer/sources/qt_app.h"
#include "sources/imageSource.h"
#include "sources/page_word.h"

TEST(image_source, BaseClassAnswersOneOneOneNothingNullNull)
{
    qf_test::qt_app();
    imageSource source;
    EXPECT_FALSE(source.isVisible());
    EXPECT_EQ(1, source.render_all_pages(false, nullptr, nullptr));
    EXPECT_EQ(1, source.render_tile(0, 0, 30, nullptr, nullptr));
    EXPECT_EQ(1, source.page_count());
    source.free_preview(nullptr);
    EXPECT_EQ(nullptr, source.get_preview(nullptr));
    EXPECT_EQ(nullptr, source.get_geometry(0));
    // The Qt object macro is in place: the meta object names the class.
    EXPECT_STREQ("imageSource", source.metaObject()->className());
}

TEST(image_source, PageWordsDecodeIntoSourceAndIndex)
{
    qf_test::env e;
    struct word_case {
        int32_t word;
        int source;     // -1: names no source
        int32_t index;
    };
    const word_case cases[] = {
        {0x8005, page_source_images, 5},
        {0x10003, page_source_pdf, 3},
        {7, page_source_printjob, 7},
        {0x8000 | 0x7FFF, page_source_images, 0x7FFF},
        {0x18001, -1, 1},
    };
    for (const word_case &c : cases) {
        SCOPED_TRACE(c.word);
        e.clear_log();
        EXPECT_EQ(c.index, decode_page_word(c.word).index);
        EXPECT_EQ(c.source, page_word_source(c.word, "reader"));
        const bool logged = e.log().find("reader: page word 0x18001 names no page source")
                            != std::string::npos;
        EXPECT_EQ(c.source < 0, logged);
    }
}
