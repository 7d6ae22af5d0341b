// Test fixture of the Canon generator: a printer object in a 0xFF block on a port that
// collects the stream, and records for a page of a chosen model.
#ifndef QF_TESTS_PRINTERS_CANON_FIXTURE_H
#define QF_TESTS_PRINTERS_CANON_FIXTURE_H

#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "pipeline/port_class.h"
#include "printers/canon/canon_class.h"
#include "printers/canon_decoder.h"
#include "printers/printer_stream_fixture.h"

namespace qf_test {

class canon_test : public printer_stream_test<canon_class> {
protected:
    void SetUp() override
    {
        printer_stream_test::SetUp();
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

};

// The data of the first command with the letter, or "" when there is none.
inline std::string command_data(const canon_stream &s, uint8_t letter, int nth = 0)
{
    for (const canon_command &c : s.commands)
        if (c.letter == letter && nth-- == 0)
            return c.data;
    return std::string();
}

// Runs xmllint on a document: its exit code, with the output of an XPath query in result.
inline int xmllint(const std::string &doc, const char *xpath, std::string *result, const env &e)
{
    std::string path = e.path("doc.xml");
    write_file(path, doc);
    std::string cmd = "xmllint --noout " + path + " 2>&1";
    if (xpath)
        cmd = std::string("xmllint --xpath \"") + xpath + "\" " + path + " 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    std::string text;
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    int rc = pclose(p);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (result)
        *result = text;
    return WEXITSTATUS(rc);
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
