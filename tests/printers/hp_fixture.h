// Test fixture of the HP printers: a printer object writing into a string through the port's
// callback, job and page records of an inkjet page, and dithered lines held by the test.
#ifndef QF_TESTS_PRINTERS_HP_FIXTURE_H
#define QF_TESTS_PRINTERS_HP_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "pipeline/port_class.h"
#include "printers/hp/hp_class.h"
#include "support/support.h"

namespace qf_test {

// One dithered line of n channels whose planes the test owns.
struct held_line {
    ditheredline line;
    std::vector<std::vector<std::string>> planes;   // per channel its planes

    explicit held_line(const std::vector<std::vector<std::string>> &p) : planes(p)
    {
        std::memset(&line, 0, sizeof(line));
        line.count = uint16_t(planes.size());
        for (size_t c = 0; c < planes.size(); c++) {
            channelline &ch = line.channel[c];
            ch.info.planes = uint8_t(planes[c].size());
            ch.info.bits = 1;
            if (planes[c].size() == 1) {
                ch.len = uint32_t(planes[c][0].size());
                ch.data = reinterpret_cast<uint8_t *>(&planes[c][0][0]);
            } else {
                for (size_t k = 0; k < planes[c].size(); k++) {
                    ch.plane_len[k] = uint32_t(planes[c][k].size());
                    ch.plane_data[k] = reinterpret_cast<uint8_t *>(&planes[c][k][0]);
                }
            }
        }
    }
    held_line(const held_line &) = delete;
};

class hp_test : public env_test {
public:
    void SetUp() override
    {
        env_test::SetUp();
        port = new port_class();
        ASSERT_EQ(port->open_callback(collect, &out), QF_OK);
        reset();
    }
    // A new printer object, the records of an A4 inkjet page and an empty stream.
    void reset()
    {
        delete printer;
        printer = nullptr;
        out.clear();
        std::memset(&doc, 0, sizeof(doc));
        support::safe_strncpy(doc.module, "HP", sizeof(doc.module));
        support::safe_strncpy(doc.id, "D500", sizeof(doc.id));
        support::safe_strncpy(doc.job_name, "Report", sizeof(doc.job_name));
        support::safe_strncpy(doc.user_name, "alice", sizeof(doc.user_name));
        doc.copies = 1;
        doc.driver_param[0] = 0;
        doc.driver_param[1] = 50;
        std::memset(&page, 0, sizeof(page));
        page.width = 8268;
        page.height = 11693;
        page.margin_left = page.margin_right = page.margin_top = 125;
        page.margin_bottom = 500;
        page.printer_dpi_x = page.printer_dpi_y = 600;
        page.dither_dpi_x = page.dither_dpi_y = 600;
        page.printer_width = 64;
        page.printer_height = 8;
        page.size_param[0] = 26;
        page.mode_param[0] = 1;
        page.color_mode = 2;
        screened(4, 2);
    }
    void TearDown() override
    {
        delete printer;
        printer = nullptr;
        if (port) {
            port->close();
            delete port;
            port = nullptr;
        }
        env_test::TearDown();
    }
    // A screened channel set: ids 4 5 6 7 (as many as n), planes each.
    void screened(int n, int planes)
    {
        std::memset(&channels, 0, sizeof(channels));
        channels.numchannels = uint16_t(n);
        const uint8_t ids[6] = {4, 5, 6, 7, 8, 9};
        for (int c = 0; c < n; c++) {
            channelinfo &ch = channels.channel[c];
            ch.id = ch.print_channel = ids[c];
            ch.bits = 1;
            ch.planes = uint8_t(planes);
            ch.levels = uint8_t(1 << planes);
            ch.drop_size[0] = 50;
            ch.drop_size[1] = 100;
            ch.drop_size[2] = 100;
        }
    }
    static int collect(const void *data, uint32_t length, void *user, int)
    {
        static_cast<std::string *>(user)->append(static_cast<const char *>(data), length);
        return 0;
    }
    int start_job()
    {
        if (!printer)
            printer = new hp_class();
        return printer->begin_document(port, &doc);
    }
    int start_page() { return printer->begin_page(&page, &channels); }
    // A job of the given lines on each of pages pages; the stream is in out.
    int print_job(const std::vector<held_line *> &lines, int pages = 1)
    {
        int r = start_job();
        for (int p = 0; p < pages && r == 0; p++) {
            r = start_page();
            for (held_line *l : lines) {
                if (r != 0)
                    break;
                r = l ? printer->print_line(&l->line) : printer->print_empty_line();
            }
            if (r == 0)
                r = printer->end_page();
        }
        if (r == 0)
            r = printer->end_document();
        port->flush_pass(0);
        return r;
    }

    port_class *port = nullptr;
    hp_class *printer = nullptr;
    std::string out;
    docinfo doc;
    pageinfo page;
    channelset channels;
};

} // namespace qf_test

#endif
