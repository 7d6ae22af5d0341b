// Test fixture of the description reader: a private environment holding a copy of the bundled
// driver data (data/share), a reader, a record, and helpers to write generated files.
#include "driverdata/description_fixture.h"

#include <cstdlib>
#include <new>

#include "common/store_fixture.h"
#include "support/malloc_ff.h"

namespace qf_test {

// Gives each test its own copy of the driver data and takes generated descriptions through the
// reader. SetUp copies the data before it creates the reader and the record; the write and remove
// helpers change files below the share directory, so a test calls them before open_and_scan reads
// those files. The generated text ends with extra, so sections given there follow the fixed ones.
std::string minimal_description(const std::string &module, const std::string &extra)
{
    return "[quillforge_printer_description]\nModel=Generated\n"
           "[Driver]\nModule=" + module + "\nId=GEN\nNumber=7\n"
           "[Default]\nCartridge=0\nPaper=0\nQuality=0\nPagesize=1\nFeed=0\nTray=0\n"
           "Duplex=0\nColormode=2\nDithering=0\n"
           "[Cartridge0]\nName=Colour\nMatchtable=GEN\nColor=1\n"
           "[Paper0]\nName=Plain\nMatch=plain\n"
           "[Mode0_X_0]\nQuality=0\nName=Normal\nDescription=Normal\n"
           "ApplicationDPI=300,300\nPrinterDPI=600,600\nCurves=c300\n"
           "[Size0]\nName=Range\nSize=8500,14000\nMargins=100,100,100,100\n"
           "[Size1]\nName=A4\nSize=8268,11693\nMargins=100,100,100,100\n"
           "[Feed0]\nName=Tray\n[Tray0]\nName=Out\n" +
           extra;
}

void description_test::SetUp()
{
    env_ = new env();
    std::string copied = copy_bundled_share(env_);
    ASSERT_TRUE(copied.empty()) << copied;
    reader = new qffile_class();
    // The record is constructed inside a block from malloc_ff, so TearDown has to release it with
    // free; a plain delete would not fit this block.
    void *block = malloc_ff(sizeof(printer_description));
    ASSERT_NE(block, nullptr);
    record = new (block) printer_description();
}

void description_test::TearDown()
{
    delete reader;
    std::free(record);
    delete env_;
}

void description_test::write_description(const std::string &name, const std::string &text)
{
    ASSERT_TRUE(write_file(share("printers/" + name + ".qfp"), text));
}

void description_test::write_list(const std::string &list, const std::string &text)
{
    ASSERT_TRUE(write_file(share("profiles/" + list), text));
}

void description_test::remove_list(const std::string &list)
{
    std::remove(share("profiles/" + list).c_str());
}

int description_test::open_and_scan(const char *name, int redirected)
{
    int result = reader->open_description_file(name, redirected);
    // An open failure is returned unchanged and the scan is skipped, so the record keeps its
    // former contents.
    if (result != 0)
        return result;
    return reader->scan_description(record);
}

} // namespace qf_test
