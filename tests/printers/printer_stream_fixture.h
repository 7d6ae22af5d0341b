// Test fixture of the printer families: a printer object in a 0xFF block on a port that
// collects its stream, and zeroed job records for the family's test to fill.
#ifndef QF_TESTS_PRINTERS_PRINTER_STREAM_FIXTURE_H
#define QF_TESTS_PRINTERS_PRINTER_STREAM_FIXTURE_H

#include <cstring>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "pipeline/job_records.h"
#include "pipeline/port_class.h"

namespace qf_test {

// Port callback that appends the printer data to a string.
inline int collect_stream(const void *data, uint32_t length, void *user, int)
{
    static_cast<std::string *>(user)->append(static_cast<const char *>(data), length);
    return 0;
}

template <class family>
class printer_stream_test : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        out.clear();
        printer = new family();
        port = new port_class();
        ASSERT_EQ(port->open_callback(collect_stream, &out), 0);
        memset(&doc, 0, sizeof doc);
        memset(&page, 0, sizeof page);
        memset(&channels, 0, sizeof channels);
    }
    void TearDown() override
    {
        delete printer;
        printer = nullptr;
        if (port)
            port->close();
        delete port;
        port = nullptr;
        env_test::TearDown();
    }

    // Prints the given lines (per line, per channel its bytes; an empty vector is a blank
    // line) as pages of one document and closes the port.
    int print(const std::vector<std::vector<std::string>> &lines, int pages = 1)
    {
        int rc = printer->begin_document(port, &doc);
        for (int pg = 0; pg < pages && rc == 0; pg++) {
            page.page = pg + 1;
            if ((rc = printer->begin_page(&page, &channels)) != 0)
                break;
            for (const auto &l : lines) {
                if (l.empty()) {
                    rc = printer->print_empty_line();
                } else {
                    ditheredline d;
                    memset(&d, 0, sizeof d);
                    d.count = (uint16_t)l.size();
                    for (size_t c = 0; c < l.size(); c++) {
                        d.channel[c].info = channels.channel[c];
                        d.channel[c].len = (uint32_t)l[c].size();
                        d.channel[c].data = (uint8_t *)l[c].data();
                    }
                    rc = printer->print_line(&d);
                }
                if (rc != 0)
                    break;
            }
            if (rc == 0)
                rc = printer->end_page();
        }
        if (rc == 0)
            rc = printer->end_document();
        int close_rc = port->close();
        return rc ? rc : close_rc;
    }

    family *printer = nullptr;
    port_class *port = nullptr;
    std::string out;
    docinfo doc;
    pageinfo page;
    channelset channels;
};

} // namespace qf_test

#endif
