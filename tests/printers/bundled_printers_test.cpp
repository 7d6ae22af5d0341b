// The bundled descriptions of the HP, PCL XL and PostScript families: found, scanned and
// completed into the values their generators read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "driverdata/qffile_class.h"
#include "support/malloc_ff.h"

namespace qf_test {
namespace {

TEST(bundled_printers, DescriptionsGiveTheirGeneratorsTheirCodes)
{
    env e;
    ASSERT_EQ(copy_bundled_share(&e), "");
    struct printer_case {
        const char *name, *module, *id;
        int protocol, level;      // Driver Param 0 and 1
        int roll;
        int size_code;            // size parameter 0 of size 1
        int feed_code[2];         // feed parameters 0 and 1 of feed 0
        int cartridge_bits;       // cartridge parameter 1 of cartridge 0
    } cases[] = {
        {"HP_InkDesk_D500", "HP", "D500", 0, 50, 0, 26, {7, 0}, 0},
        {"HP_DesignRoll_R44", "HP", "R44", 2, 0, 1, 101, {11, 1}, 1},
        {"Quill_ColorLaser_CL600", "PCLXL", "CL600", 0, 0, 0, 2, {1, 0}, 1},
        {"Quill_PageStudio_PS800", "Postscript", "PS800", 0, 0, 0, 2, {1, 0}, 1},
    };
    for (const printer_case &c : cases) {
        SCOPED_TRACE(c.name);
        qffile_class *reader = new qffile_class();
        printer_description *d = new (malloc_ff(sizeof(printer_description))) printer_description();
        ASSERT_EQ(reader->open_description_file(c.name, 0), 0);
        EXPECT_EQ(reader->scan_description(d), 0);
        EXPECT_EQ(d->roll_feed, c.roll);
        docinfo doc{};
        ASSERT_EQ(reader->complete_docinfo(&doc), 0);
        EXPECT_STREQ(doc.module, c.module);
        EXPECT_STREQ(doc.id, c.id);
        EXPECT_EQ(doc.driver_param[0], c.protocol);
        EXPECT_EQ(doc.driver_param[1], c.level);
        pageinfo page{};
        page.size_number = 1;
        page.color_mode = 2;
        ASSERT_EQ(reader->complete_pageinfo(&page), 0) << e.log();
        EXPECT_EQ(page.size_param[0], c.size_code);
        EXPECT_EQ(page.feed_param[0], c.feed_code[0]);
        EXPECT_EQ(page.feed_param[1], c.feed_code[1]);
        EXPECT_EQ(page.cartridge_param[1], c.cartridge_bits);
        reader->close();
        delete reader;
        std::free(d);
    }
}

} // namespace
} // namespace qf_test
