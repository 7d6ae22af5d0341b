// Test fixture of the job-time completion and colour match reading: the description fixture
// with job records, helpers that complete a job, and generated colour match files.
#ifndef QF_TESTS_DRIVERDATA_JOB_FIXTURE_H
#define QF_TESTS_DRIVERDATA_JOB_FIXTURE_H

#include <memory>
#include <string>

#include "driverdata/description_fixture.h"
#include "pipeline/colour_records.h"
#include "pipeline/job_records.h"

namespace qf_test {

// A description with every section a page completion needs: Driver (module as given,
// Id GEN), Default, Cartridge0 (colour match file GEN), Paper0 (match "plain"), Mode0_X_0
// (curves "c300", 300 dpi), Size0 and Size1, Feed0, Tray0; extra is appended.
std::string job_description(const std::string &module = "Canon", const std::string &extra = "");

// A page record as the job engine hands it over: every field 0 but the requests given.
struct page_request {
    int32_t size = 1, feed = 0, tray = 0, cartridge = 0, paper = 0, quality = 1;
    int32_t color_mode = 2;
};

class job_test : public description_test {
protected:
    void SetUp() override;

    // A zeroed page record with the requests filled in.
    std::unique_ptr<pageinfo> page(const page_request &r = page_request()) const;
    // Opens a description and completes its docinfo (duplex 0): 0 or the failing result.
    int open_job(const char *name);
    // Writes share/colors/<name>.qfm with the colour match header before the text.
    void write_colormatch(const std::string &name, const std::string &text);
    // Writes share/profiles/<name>.qfr.
    void write_profile(const std::string &name, const std::string &text);
    // A generated printer "Gen_Printer" (job_description with extra) with a colour match
    // file GEN holding the print mode section c300 (mode) and the paper section plain
    // (match); then the description is opened and its docinfo completed.
    int open_generated(const std::string &mode, const std::string &match = "Channels=K\n",
                       const std::string &extra = "", const std::string &module = "Canon");
    // For the last completed page: open its colour match data; 0 or the failing result.
    int open_page() { return reader->open_page_colormatch(); }

    docinfo doc{};
};

} // namespace qf_test

#endif
