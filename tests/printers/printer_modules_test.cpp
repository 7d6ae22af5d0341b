// The page loop's module table creates the HP, PCL XL and PostScript printers, and each
// created object writes its family's stream for a page of the bundled descriptions' kind.
#include <gtest/gtest.h>

#include <string>

#include "pipeline/printer_modules.h"
#include "printers/hp_fixture.h"

namespace qf_test {
namespace {

class printer_modules_test : public hp_test {};

TEST_F(printer_modules_test, FamiliesPrintThroughTheirConstructors)
{
    struct family_case {
        const char *module;
        int channels, bits;
        std::string signature;
    } cases[] = {
        {"HP", 4, 1, "@PJL ENTER LANGUAGE=PCL3GUI\n"},
        {"PCLXL", 3, 8, ") HP-PCL XL;3;0\n"},
        {"Postscript", 3, 8, "%!PS-Adobe-3.0\n"},
    };
    for (const family_case &c : cases) {
        SCOPED_TRACE(c.module);
        reset();
        const printer_module *m = find_printer_module(c.module);
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->create, nullptr);
        printer_class *p = m->create();
        ASSERT_NE(p, nullptr);
        support::safe_strncpy(doc.module, c.module, sizeof(doc.module));
        page.cartridge_param[1] = c.bits == 8 ? 1 : 0;
        screened(c.channels, 1);
        for (int i = 0; i < c.channels; i++)
            channels.channel[i].bits = uint8_t(c.bits);
        ASSERT_EQ(p->begin_document(port, &doc), 0);
        ASSERT_EQ(p->begin_page(&page, &channels), 0) << env_->log();
        ASSERT_EQ(p->print_empty_line(), 0);
        ASSERT_EQ(p->end_page(), 0);
        ASSERT_EQ(p->end_document(), 0);
        port->flush_pass(0);
        delete p;
        EXPECT_NE(out.find(c.signature), std::string::npos);
        EXPECT_EQ(out.substr(out.size() - 9), "\x1b%-12345X");
    }
}

} // namespace
} // namespace qf_test
