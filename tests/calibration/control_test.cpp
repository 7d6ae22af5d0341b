// The printer utility's page list, its status page read by Ghostscript, printer commands on the
// device and the charts made by the chart tool stand-in, with every failure's own code.
#include "calibration/control_fixture.h"

#include <fcntl.h>

#include <clocale>
#include <sys/wait.h>

#include "pipeline/pdrive_class.h"
#include "support/result_codes.h"

namespace control_test {
namespace {

// Runs a program and returns its standard output (stderr dropped).
std::string output_of(const std::vector<std::string> &argv, int *status = nullptr)
{
    std::string out;
    int s = qf_test::run_program(argv, &out);
    if (status)
        *status = s;
    return out;
}

TEST_F(ControlTest, PageListOfAPrinterWithoutCommands)
{
    ASSERT_EQ(ctl_.get_page_count(), 13);
    struct row {
        int n, code, type;
        const char *name;
    } rows[] = {
        {0, -1, 5, nullptr}, {1, -1, 5, nullptr}, {2, -1, 5, nullptr},
        {3, -1, 100, "Ink intensity level test"},
        {4, -1, 101, "Ink limit test page"},
        {5, -1, 102, "Linearization test page"},
        {6, -1, 103, "Profile chart (good accuracy, full ink control)"},
        {7, -1, 106, "Profile chart (best accuracy, basic ink control)"},
        {8, -1, 108, "Profile chart (optimized for black&white photos)"},
        {9, -1, 104, "Test color profile"},
        {10, -1, 109, "Screen inkvolume testpage"},
        {11, -1, 110, "Screen brightness testpage"},
        {12, -1, 111, "Screen calibration testpage"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.n);
        const control_entry *e = ctl_.get_page_entry(r.n);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->code, r.code);
        EXPECT_EQ(e->type, r.type);
        EXPECT_EQ(e->pages, 1);
        EXPECT_EQ(e->bidi, 0);
        ASSERT_NE(e->name, nullptr);
        if (r.name)
            EXPECT_STREQ(e->name, r.name);
        else
            EXPECT_NE(e->name[0], '\0');
    }
    for (int n : {13, 14, 1000, -1})
        EXPECT_EQ(ctl_.get_page_entry(n), nullptr) << n;
    // One buffer for the process: the next call overwrites what the last one gave.
    const control_entry *first = ctl_.get_page_entry(3);
    const control_entry *second = ctl_.get_page_entry(4);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->type, 101);
    // A page beyond the list prints nothing.
    utility_request r = request();
    EXPECT_EQ(ctl_.printer_control(13, &r), QF_FAILED);
}

// The status page of configurations with A4, Letter and margins that are no whole number of
// points: Ghostscript renders it cleanly, and what it draws lies within the page's bounding box.
TEST_F(ControlTest, StatusPageDrawsWithinItsBoundingBox)
{
    struct page_case {
        const char *what;
        int width, height, top, bottom, left, right;
    } cases[] = {
        {"A4", 8268, 11693, 118, 118, 118, 118},
        {"Letter", 8500, 11000, 250, 500, 250, 250},
        {"odd margins", 8268, 11693, 133, 167, 211, 97},
    };
    for (const page_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The current size becomes one whose measures the store lets the test set.
        printer_description *desc = store->get_description_record();
        desc->pagesizes[store->get_working_config()->cur_pagesize].custom = 2;
        const int items[] = {QFI_PAGEWIDTH, QFI_PAGEHEIGHT, QFI_MARGINTOP, QFI_MARGINBOTTOM,
                             QFI_MARGINLEFT, QFI_MARGINRIGHT};
        const int values[] = {c.width, c.height, c.top, c.bottom, c.left, c.right};
        for (int i = 0; i < 6; i++)
            store->set_item_value(items[i], values[i]);
        ASSERT_EQ(store->get_item_value(QFI_MARGINLEFT), c.left) << "margins not settable";
        const std::string ps = env_->path("status.ps");
        FILE *f = std::fopen(ps.c_str(), "w");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ctl_.write_status_page(f), QF_OK);
        std::fclose(f);
        const std::string text = qf_test::read_file(ps);
        ASSERT_EQ(text.compare(0, 15, "%!PS-Adobe-3.0\n"), 0) << text.substr(0, 40);
        int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + 15, "%%%%BoundingBox: %d %d %d %d", &bx0, &by0, &bx1, &by1), 4);
        // The lower left corner rounded up, the upper right corner rounded down.
        EXPECT_EQ(bx0, (c.left * 72 + 999) / 1000);
        EXPECT_EQ(by0, (c.bottom * 72 + 999) / 1000);
        EXPECT_EQ(bx1, c.left * 72 / 1000 + (c.width - c.left - c.right) * 72 / 1000);
        EXPECT_EQ(by1, c.bottom * 72 / 1000 + (c.height - c.top - c.bottom) * 72 / 1000);
        EXPECT_NE(text.find("%%EOF\n"), std::string::npos);
        int status = 0;
        const std::string bbox = output_of({"sh", "-c", "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" +
                                                            ps + "' 2>&1"},
                                           &status);
        EXPECT_EQ(status, 0) << bbox;
        EXPECT_EQ(bbox.find("Error"), std::string::npos) << bbox;
        double gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
        const size_t at = bbox.find("%%HiResBoundingBox:");
        ASSERT_NE(at, std::string::npos) << bbox;
        ASSERT_EQ(std::sscanf(bbox.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &gx0, &gy0, &gx1, &gy1), 4);
        // Half the corner marks' line width may stand out of the box.
        EXPECT_GE(gx0, bx0 - 0.5);
        EXPECT_GE(gy0, by0 - 0.5);
        EXPECT_LE(gx1, bx1 + 0.5);
        EXPECT_LE(gy1, by1 + 0.5);
        // The marks reach the corners.
        EXPECT_LE(gx0, bx0 + 1.0);
        EXPECT_GE(gy1, by1 - 1.0);
    }
}

// The page's own lines for an A4 sheet with margins of 0.118 inch, written under a locale with
// a decimal comma: marks, texts, gradients and spokes where the integer arithmetic puts them.
TEST_F(ControlTest, StatusPageLines)
{
    printer_description *desc = store->get_description_record();
    desc->pagesizes[store->get_working_config()->cur_pagesize].custom = 2;
    const int items[] = {QFI_PAGEWIDTH, QFI_PAGEHEIGHT, QFI_MARGINTOP, QFI_MARGINBOTTOM,
                         QFI_MARGINLEFT, QFI_MARGINRIGHT};
    const int values[] = {8268, 11693, 118, 118, 118, 118};
    for (int i = 0; i < 6; i++)
        store->set_item_value(items[i], values[i]);
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name))
            break;
    const std::string ps = env_->path("status.ps");
    FILE *f = std::fopen(ps.c_str(), "w");
    ASSERT_NE(f, nullptr);
    ctl_.write_status_page(f);
    std::fclose(f);
    std::setlocale(LC_NUMERIC, saved.c_str());
    const std::string text = qf_test::read_file(ps);
    const char *const lines[] = {
        "%!PS-Adobe-3.0\n%%BoundingBox: 9 9 586 832\n%%Creator: Quillforge generic testpage\n"
        "%%DocumentData: Clean7Bit\n%%Orientation: Portrait\n%%Pages: 1\n%%PageOrder: Ascend\n"
        "%%Title: status sheet and color gradients\n\n%%EndComments\n%%BeginProlog\n%%EndProlog\n"
        "%%BeginSetup\n%%EndSetup\n%%Page: 1 1\n%%BeginPageSetup\n%%EndPageSetup\n.5 setlinewidth\n"
        "81 9 moveto -72 0 rlineto 0 72 rlineto stroke\n"
        "81 832 moveto -72 0 rlineto 0 -72 rlineto stroke\n"
        "514 9 moveto 72 0 rlineto 0 72 rlineto stroke\n"
        "514 832 moveto 72 0 rlineto 0 -72 rlineto stroke\n"
        "/Helvetica-Bold findfont 12 scalefont setfont\n"
        "19 813 moveto\n(Quillforge 3.01-1 \\05026-AUG-2026\\051) show\n",
        "19 773 moveto\n(Configuration:) show\n19 758 moveto\n(Printer Model:) show\n",
        "/Helvetica findfont 11 scalefont setfont\n109 773 moveto\n(Test TIFF) show\n",
        "279 773 moveto\n() show\n279 758 moveto\n() show\n279 743 moveto\n() show\n"
        "279 728 moveto\n(Paper Size:) show\n",
        "369 698 moveto\n(0.12 / 0.12\" \\0500.30 / 0.30cm\\051) show\n"
        "369 683 moveto\n(0.12 / 0.12\" \\0500.30 / 0.30cm\\051) show\n"
        "369 668 moveto\n(8.03x11.46\" \\05020.40x29.10cm\\051) show\n/Rectangle {",
        "0 1 12 { dup /color exch def 15 mul 453 add 19 exch moveto\nGradient } for\n\n"
        "0 0 0 setrgbcolor 0.1 setlinewidth\n349 533 moveto 349 633 lineto stroke\n",
        "349 533 moveto 448 533 lineto stroke\n",
        "349 533 moveto 341 632 lineto stroke\nshowpage\n%%PageTrailer\n%%Trailer\n%%EOF\n",
    };
    for (const char *l : lines)
        EXPECT_NE(text.find(l), std::string::npos) << l << "\n----\n" << text;
    // 72 spokes, and the text lines each at their own place.
    size_t spokes = 0;
    for (size_t at = text.find(" lineto stroke\n"); at != std::string::npos; at = text.find(" lineto stroke\n", at + 1))
        spokes++;
    EXPECT_EQ(spokes, 72u);
}

// Texts become PostScript strings whatever they hold.
TEST_F(ControlTest, ShownTextsAreEscaped)
{
    struct text_case {
        const char *text;
        const char *shown;
    } cases[] = {
        {"plain text", "(plain text) show\n"},
        {"a(b)c\\", "(a\\050b\\051c\\134) show\n"},
        {") show (x", "(\\051 show \\050x) show\n"},
        {"line\nfeed\r\t", "(line\\012feed\\015\\011) show\n"},
        {"\xc3\xa4~\x7f", "(\\303\\244~\\177) show\n"},
        {"", "() show\n"},
    };
    for (const text_case &c : cases) {
        std::string path = env_->path("text.ps");
        FILE *f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        ctl_.status_file = f;
        ctl_.set_text_position(10, 100);
        ctl_.show_text(c.text);
        EXPECT_EQ(ctl_.text_y, 85);
        std::fclose(f);
        EXPECT_EQ(qf_test::read_file(path), std::string("10 100 moveto\n") + c.shown) << c.text;
    }
}

// A configuration named with PostScript's own characters renders, and its name is on the page.
class ControlNamedTest : public ControlTest {
protected:
    void SetUp() override
    {
        config_name_ = "a(b)c\\ Printer";
        ControlTest::SetUp();
    }
};

TEST_F(ControlNamedTest, StatusPageShowsAnyConfigurationName)
{
    ASSERT_STREQ(store->get_item_strval(QFI_NAME), "a(b)c\\ Printer");
    const std::string ps = env_->path("status.ps"), pdf = env_->path("status.pdf");
    FILE *f = std::fopen(ps.c_str(), "w");
    ASSERT_NE(f, nullptr);
    ctl_.write_status_page(f);
    std::fclose(f);
    int status = 0;
    std::string gs = output_of({"sh", "-c", "ps2pdf -dSAFER '" + ps + "' '" + pdf + "' 2>&1"}, &status);
    ASSERT_EQ(status, 0) << gs;
    std::string text = output_of({"pdftotext", "-layout", pdf, "-"});
    EXPECT_NE(text.find("a(b)c\\ Printer"), std::string::npos) << text;
    EXPECT_NE(text.find("Printable Area:"), std::string::npos) << text;
    EXPECT_NE(text.find("Image_TIFF"), std::string::npos) << text;
}

// The prepared test pages are single pages that Ghostscript renders cleanly.
TEST_F(ControlTest, PreparedTestPagesRender)
{
    for (const char *name : {"testpage-a4.ps", "testpage-letter.ps"}) {
        const std::string path = std::string(QF_TEST_DATA_DIR) + "/share/dump/" + name;
        ASSERT_TRUE(qf_test::exists(path)) << path;
        int status = 0;
        std::string out = output_of({"sh", "-c", "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" +
                                                     path + "' 2>&1"},
                                    &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        EXPECT_NE(out.find("%%BoundingBox:"), std::string::npos) << out;
    }
}

// The closed-loop linearisation is not a page: no empty job goes out.
TEST_F(ControlTest, AutolinearizeRequestIsRefused)
{
    const size_t calls = qf_test::recording_spool::calls.size();
    utility_request r = request(CONTROL_AUTOLINEARIZE);
    EXPECT_EQ(ctl_.printer_control(3, &r), QF_FAILED);
    EXPECT_TRUE(logged("control::printer_control: AUTOLINEARIZE is not started from here"));
    EXPECT_EQ(r.stage, 0);
    EXPECT_EQ(qf_test::recording_spool::calls.size(), calls);
}

// The chart tool's exit decides the result; its arguments are exact and its error output goes
// to the progress path; the temporary file goes in every case.
TEST_F(ControlTest, ChartToolResults)
{
    struct tool_case {
        const char *what;
        const char *mode;         // QF_TEST_QFPRINT
        bool on_path;
        int result;
        const char *message;
    } cases[] = {
        {"exit 1", "exit:1", true, QF_ABORTED, "user aborted printing of profile chart"},
        {"exit 2", "exit:2", true, QF_ABORTED, "user aborted printing of profile chart"},
        {"not found", "", false, QF_NOT_OPENED, "chart tool qfprint not found"},
        {"killed", "kill", true, QF_FAILED, "chart tool ended by signal 9"},
    };
    const int page = page_of_type(102);
    ASSERT_EQ(page, 5);
    for (const tool_case &c : cases) {
        SCOPED_TRACE(c.what);
        env_->clear_log();
        qf_test::scoped_env mode("QF_TEST_QFPRINT", c.mode);
        unlink(env_->path("bin/qfprint").c_str());
        if (c.on_path)
            symlink(qfprint_standin.c_str(), env_->path("bin/qfprint").c_str());
        utility_request r = request(102);
        EXPECT_EQ(ctl_.printer_control(unsigned(page), &r), c.result);
        EXPECT_TRUE(logged(c.message)) << env_->log();
        EXPECT_EQ(r.stage, 0);
        EXPECT_EQ(entries(env_->path("temp")), std::vector<std::string>());
    }
    symlink(qfprint_standin.c_str(), env_->path("bin/qfprint").c_str());

    // The arguments of a run, as the tool received them.
    store->set_item_strval(QFI_ORDERNUMBER, "HPZP-order 1");
    store->set_item_strval(QFI_USERNAME, "Ann \"O'Neil\" $HOME");
    qf_test::scoped_env mode("QF_TEST_QFPRINT", "exit:1");
    utility_request r = request(102);
    ctl_.printer_control(unsigned(page), &r);
    const std::vector<std::string> args = qfprint_arguments();
    ASSERT_EQ(args.size(), 23u) << env_->log();
    EXPECT_EQ(args[0], "qfprint");
    EXPECT_EQ(args[1], "-g2");
    EXPECT_EQ(args[2], "-dImage_TIFF");
    for (size_t i = 3; i <= 9; i++)
        EXPECT_TRUE(std::regex_match(args[i], std::regex("-[cqmiotf]-?[0-9]+"))) << args[i];
    EXPECT_EQ(args[3].substr(0, 2), "-c");
    EXPECT_EQ(args[9].substr(0, 2), "-f");
    EXPECT_EQ(args[10], "--testpage=linear");
    EXPECT_EQ(args[11], "--qfordernumber=HPZP-order 1");
    EXPECT_EQ(args[12], "--qfname=Ann \"O'Neil\" $HOME");
    const char *const named[] = {"--qfemail=", "--qfinkmanufacturer=", "--qfinkname=",
                                 "--qfpapermanufacturer=", "--qfpapername=", "--qfinklimit=",
                                 "--qfhqmode=", "--qfpaperclass="};
    for (size_t i = 0; i < 8; i++)
        EXPECT_TRUE(starts_with(args[13 + i], named[i])) << args[13 + i];
    EXPECT_EQ(args[21], "/dev/null");
    EXPECT_EQ(args[22].compare(0, env_->path("temp/qf").size(), env_->path("temp/qf")), 0) << args[22];
}

// A chart made by the tool goes to the queue as a raw job; its error output is the progress.
TEST_F(ControlTest, ChartGoesToTheQueueAsARawJob)
{
    qf_test::scoped_env lp_log("QF_TEST_LP_LOG", env_->path("lp.args").c_str());
    qf_test::scoped_env lp_copy("QF_TEST_LP_COPY", env_->path("lp.data").c_str());
    qf_test::write_file(env_->path("bin/lp"),
                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$QF_TEST_LP_LOG\"\n"
                        "for last in \"$@\"; do :; done\ncp \"$last\" \"$QF_TEST_LP_COPY\"\n");
    chmod(env_->path("bin/lp").c_str(), 0755);
    utility_request r = request(100);
    ASSERT_EQ(ctl_.printer_control(unsigned(page_of_type(100)), &r), QF_OK) << env_->log();
    EXPECT_EQ(r.stage, 1);
    EXPECT_EQ(r.result_kind, UTILITY_PAGE_PRINTED);
    const std::string args = qf_test::read_file(env_->path("lp.args"));
    EXPECT_TRUE(starts_with(args, "-t\nQuillforge Toolbox\n-o\nraw\n-d\ntiffq\n--\n")) << args;
    const std::string data = qf_test::read_file(env_->path("lp.data"));
    EXPECT_EQ(data.compare(0, 2, "II"), 0) << data.size();
    EXPECT_NE(progress_text().find("qfprint stand-in: calib"), std::string::npos);
    // A queue that does not take it: the caller hears of it.
    qf_test::write_file(env_->path("bin/lp"), "#!/bin/sh\nexit 1\n");
    r = request(100);
    EXPECT_EQ(ctl_.printer_control(unsigned(page_of_type(100)), &r), QF_FAILED);
    EXPECT_EQ(r.result_kind, 0);
}

// Printer commands that go straight to the device: refused before any device is touched on a
// port without one, written to the local device otherwise.
class ControlDeviceTest : public ControlTest {
protected:
    void prepare_share() override
    {
        // The office inkjet with its nozzle check sent straight to the device.
        std::string p = env_->path("share/printers/HP_InkDesk_D500.qfp");
        std::string d = qf_test::read_file(p);
        const std::string check = "[Control3]\nType=NOZZLECHECK\nName=Nozzle check\nPages=1\n";
        size_t at = d.find(check);
        ASSERT_NE(at, std::string::npos);
        d.insert(at + check.size(), "Bidi=1\n");
        ASSERT_TRUE(qf_test::write_file(p, d));
        qf_test::write_file(env_->path("device"), "");
    }
    void SetUp() override
    {
        driver_ = "HP_InkDesk_D500";
        queue_ = "inkq";
        ControlTest::SetUp();
    }
};

TEST_F(ControlDeviceTest, DirectCommandsNeedALocalDevice)
{
    ASSERT_EQ(ctl_.get_page_count(), 18);
    const int page = page_of_type(CONTROL_NOZZLECHECK);
    ASSERT_EQ(page, 6);
    ASSERT_EQ(ctl_.get_page_entry(page)->bidi, 1);
    EXPECT_EQ(ctl_.get_page_entry(page)->code, 3);
    EXPECT_EQ(ctl_.port_open_flag, 1);
    // Port types without a device of this computer.
    for (const char *port : {"socket", "file", "ipp", "remote"}) {
        SCOPED_TRACE(port);
        int id = -1;
        for (int n = 0; n < store->get_item_count(QFI_PORTTYPE); n++)
            if (std::string(store->get_itemval_key(QFI_PORTTYPE, n)) == port)
                id = n;
        ASSERT_GE(id, 0);
        store->set_item_value(QFI_PORTTYPE, id);
        ASSERT_NE(store->get_item_id(QFI_PORTTYPE), 0);
        chmod(device_.c_str(), 0);
        utility_request r = request();
        EXPECT_EQ(ctl_.printer_control(unsigned(page), &r), QF_NO_LOCAL_PORT);
        EXPECT_TRUE(logged("control::printer_control: can't open port - no local printer"));
        chmod(device_.c_str(), 0600);
        EXPECT_EQ(qf_test::read_file(device_), "");
    }
    // The local device receives the command; nothing goes to a queue.
    store->set_item_value(QFI_PORTTYPE, 0);
    utility_request r = request();
    EXPECT_EQ(ctl_.printer_control(unsigned(page), &r), QF_OK) << env_->log();
    EXPECT_EQ(r.type, 3);
    EXPECT_GT(qf_test::read_file(device_).size(), 100u);
    // A device that does not open: as administrator, and as a user whose device opened before.
    store->set_item_strval(QFI_PORTSTRING, env_->path("no-device").c_str());
    store->set_config_writable(1);
    r = request();
    EXPECT_EQ(ctl_.printer_control(unsigned(page), &r), QF_PORT_NOT_CONNECTED);
    store->set_config_writable(0);
    r = request();
    EXPECT_EQ(ctl_.printer_control(unsigned(page), &r), QF_OPEN_FAILED);
    ctl_.check_port();
    r = request();
    EXPECT_EQ(ctl_.printer_control(unsigned(page), &r), QF_PORT_NO_ACCESS);
}

} // namespace
} // namespace control_test
