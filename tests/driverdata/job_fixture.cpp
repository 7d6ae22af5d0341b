// Test fixture of the job-time completion and colour match reading: the description fixture
// with job records, helpers that complete a job, and generated colour match files.
#include "driverdata/job_fixture.h"

#include <cstring>

namespace qf_test {

// Takes a test from generated text to a completed docinfo, and supplies zeroed page records for
// the step after that. open_generated writes the colour match file and the description that names
// it, then open_job opens the description and completes doc. The description must be open before a
// page is completed, and the page completed before open_page.
std::string job_description(const std::string &module, const std::string &extra)
{
    return "[quillforge_printer_description]\nModel=Generated\n"
           "[Driver]\nModule=" + module + "\nId=GEN\nNumber=7\nParam=1,2,3,4\n"
           "[Default]\nCartridge=0\nPaper=0\nQuality=0\nPagesize=1\nFeed=0\nTray=0\n"
           "Duplex=0\nColormode=2\nDithering=0\n"
           "[Cartridge0]\nName=Colour\nMatchtable=GEN\nColor=1\nParam=0,0,0,0\n"
           "[Paper0]\nName=Plain\nMatch=plain\nParam=0\nGamma=100\nSaturation=100\n"
           "[Mode0_X_0]\nQuality=0\nName=Normal\nDescription=Normal\n"
           "ApplicationDPI=300,300\nPrinterDPI=600,600\nCurves=c300\nParam=0\n"
           "[Size0]\nName=Range\nSize=8500,14000\nMargins=100,100,100,100\nParam=0\n"
           "[Size1]\nName=A4\nSize=8268,11693\nMargins=100,100,100,100\nParam=0\n"
           "[Feed0]\nName=Tray\nParam=0\n[Tray0]\nName=Out\n" +
           extra;
}

void job_test::SetUp()
{
    description_test::SetUp();
    std::memset(&doc, 0, sizeof(doc));
}

std::unique_ptr<pageinfo> job_test::page(const page_request &r) const
{
    std::unique_ptr<pageinfo> p(new pageinfo());
    // Fields without a request must read 0; tests set further ones, such as the halftone, on the
    // returned record before completing it.
    std::memset(p.get(), 0, sizeof(pageinfo));
    p->size_number = r.size;
    p->feed_number = r.feed;
    p->tray_number = r.tray;
    p->cartridge_id = r.cartridge;
    p->paper_id = r.paper;
    p->quality_id = r.quality;
    p->color_mode = r.color_mode;
    return p;
}

int job_test::open_job(const char *name)
{
    int result = reader->open_description_file(name, 0);
    if (result != 0)
        return result;
    return reader->complete_docinfo(&doc);
}

void job_test::write_colormatch(const std::string &name, const std::string &text)
{
    // The header line is put in here, so a test of a wrong header has to write its file directly.
    ASSERT_TRUE(write_file(share("colors/" + name + ".qfm"),
                           "[quillforge_match_table]\n" + text));
}

void job_test::write_profile(const std::string &name, const std::string &text)
{
    ASSERT_TRUE(write_file(share("profiles/" + name + ".qfr"), text));
}

int job_test::open_generated(const std::string &mode, const std::string &match,
                             const std::string &extra, const std::string &module)
{
    // The names tie the two files together: c300 is the Curves value of Mode0_X_0, plain the Match
    // of Paper0, and GEN the Matchtable of Cartridge0. The mode text must end with a newline, or
    // "[plain]" would join its last line.
    write_colormatch("GEN", "[c300]\n" + mode + "[plain]\n" + match);
    write_description("Gen_Printer", job_description(module, extra));
    return open_job("Gen_Printer");
}

} // namespace qf_test
