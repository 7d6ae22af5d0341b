// Test fixture of the Canon generator: a printer object in a 0xFF block on a port that
// collects the stream, and records for a page of a chosen model.
#ifndef QF_TESTS_PRINTERS_CANON_FIXTURE_H
#define QF_TESTS_PRINTERS_CANON_FIXTURE_H

#include <cstring>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "pipeline/port_class.h"
#include "printers/canon/canon_class.h"
#include "printers/canon_decoder.h"

namespace qf_test {

inline int collect_stream(const void *data, uint32_t length, void *user, int)
{
    static_cast<std::string *>(user)->append(static_cast<const char *>(data), length);
    return 0;
}

class canon_test : public env_test {
protected:
    void SetUp() override
    {
        env_test::SetUp();
        out.clear();
        printer = new canon_class();
        port = new port_class();
        ASSERT_EQ(port->open_callback(collect_stream, &out), 0);
        memset(&doc, 0, sizeof doc);
        memset(&page, 0, sizeof page);
        memset(&channels, 0, sizeof channels);
        strcpy(doc.module, "Canon");
        strcpy(doc.job_name, "photo");
        strcpy(doc.user_name, "ann");
        page.width = 8268;          // A4 in 1/1000 inch
        page.height = 11693;
        page.min_margin_left = page.min_margin_right = 134;
        page.min_margin_top = 118;
        page.min_margin_bottom = 500;
        set_resolution(600, 600, 64);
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

    // Model id, print mode base and model level of the description's Driver section.
    void set_model(const char *id, int mode_base, int level)
    {
        strcpy(doc.id, id);
        doc.driver_param[0] = mode_base;
        doc.driver_param[1] = level;
    }
    void set_resolution(int x, int y, int width)
    {
        page.printer_dpi_x = page.dither_dpi_x = x;
        page.printer_dpi_y = page.dither_dpi_y = y;
        page.printer_width = width;
    }
    // Channels of the page: colour ids with their bits and levels.
    void set_channels(const std::vector<int> &ids, int bits, int levels)
    {
        channels.numchannels = (uint16_t)ids.size();
        for (size_t i = 0; i < ids.size(); i++) {
            channelinfo &c = channels.channel[i];
            c.id = (uint8_t)ids[i];
            c.bits = (uint8_t)bits;
            c.levels = (uint8_t)levels;
            c.planes = 1;
        }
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

    canon_class *printer = nullptr;
    port_class *port = nullptr;
    std::string out;
    docinfo doc;
    pageinfo page;
    channelset channels;
};

// The data of the first command with the letter, or "" when there is none.
inline std::string command_data(const canon_stream &s, uint8_t letter, int nth = 0)
{
    for (const canon_command &c : s.commands)
        if (c.letter == letter && nth-- == 0)
            return c.data;
    return std::string();
}

inline std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (unsigned char b : bytes) {
        if (!h.empty())
            h += ' ';
        h += digits[b >> 4];
        h += digits[b & 15];
    }
    return h;
}

} // namespace qf_test

#endif
