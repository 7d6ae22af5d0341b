// The driver information strip on a real driver page (its text lines, codes, check value, ICC
// value and channel figures) and the profile report sent to a loopback HTTPS server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "calibration/cmmtarget.h"
#include "calibration/profile_report.h"
#include "pipeline/page_fixture.h"
#include "support/result_codes.h"

extern char **environ;

namespace {

// The strip's text lines: the characters of each line (by y) in x order.
std::map<int, std::string> strip_lines(const cmmtarget &t)
{
    std::map<int, std::map<int, char>> chars;
    for (const target_element *e = t.elements; e; e = e->next)
        if (e->shape == TARGET_CHARACTER)
            chars[e->y][e->x] = char(e->character);
    std::map<int, std::string> lines;
    for (const auto &row : chars)
        for (const auto &c : row.second)
            lines[row.first] += c.second;
    return lines;
}

// Percent-encoding as the report service expects it: letters and digits as they are.
std::string encode(const std::string &s)
{
    static const char hex[] = "0123456789abcdef";
    std::string o;
    for (unsigned char c : s) {
        if (std::isalnum(c) && c < 128) {
            o += char(c);
        } else {
            o += '%';
            o += hex[c >> 4];
            o += hex[c & 15];
        }
    }
    return o;
}

void fill(char (&field)[260], const std::string &text)
{
    support::safe_strncpy(field, text.c_str(), sizeof(field));
}

chart_info customer()
{
    chart_info info{};
    fill(info.order_number, "QF-2026/0815");
    fill(info.name, "Erika Muster");
    fill(info.email, "erika@example.org");
    fill(info.ink_maker, "Inkwerk");
    fill(info.ink_name, "Pigment 8");
    fill(info.paper_maker, "Papyra");
    fill(info.paper_name, "Satin 260 g/m2");
    info.ink_limit = 280;
    info.hq_mode = 1;
    info.paper_class = 7;
    return info;
}

class StripTest : public page_test::PageTest {
protected:
    // A page open on the image printer with an engine on it.
    void open(const std::string &config = "")
    {
        if (!config.empty()) {
            delete env_;
            env_ = new qf_test::env(config);
            ASSERT_EQ(qf_test::copy_bundled_share(env_), "");
        }
        ASSERT_EQ(start("Image_TIFF"), QF_OK) << env_->log();
        ASSERT_EQ(open_page(), QF_OK) << env_->log();
        engine_ = new cmmtarget(p_, nullptr);
        curves_ = const_cast<channelcurves *>(p_->get_curves());
        ASSERT_NE(curves_, nullptr);
    }
    void TearDown() override
    {
        delete engine_;
        if (p_) {
            p_->end_page();
            finish();
        }
        PageTest::TearDown();
    }
    cmmtarget *engine_ = nullptr;
    channelcurves *curves_ = nullptr;
};

TEST(StripCodes, CheckValue)
{
    // "99999": the fourth digit carries the high bit round to bit 0.
    const std::pair<const char *, int> rows[] = {
        {"", 7}, {"1-2", 68}, {"-", 14}, {"9", 32}, {"99", 82}, {"99999", 17},
    };
    for (const auto &r : rows)
        EXPECT_EQ(cmmtarget::check_value(r.first), r.second) << r.first;
    // Every character rotates: eight characters without digits give the start value back.
    EXPECT_EQ(cmmtarget::check_value("--------"), 7);
}

TEST(StripCodes, IccValue)
{
    struct row {
        int icc_mode, linmode, gamma, value;
    };
    for (const row &r : {row{3, 0, 0, 100}, {4, 2, 0, 100}, {0, 0, 0, 150}, {5, 3, 120, 150},
                         {0, 1, 0, 300}, {3, 1, 0, 200}, {4, 1, 0, 200}, {0, 1, 200, 75},
                         {4, 1, 200, 50}})
        EXPECT_EQ(cmmtarget::icc_value(r.icc_mode, r.linmode, r.gamma), r.value)
            << r.icc_mode << " " << r.linmode << " " << r.gamma;
}

TEST_F(StripTest, WithoutChartInfoTwoLines)
{
    open();
    curves_->linmode = 0;
    ASSERT_EQ(engine_->print_driver_info(nullptr, 400), QF_OK);
    const auto lines = strip_lines(*engine_);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines.count(400), 1u);
    EXPECT_TRUE(std::regex_match(lines.at(400),
                                 std::regex("Quillforge3\\.01-1 \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d "
                                            "Image_TIFF 150 dpi/Preview quality/image_150")))
        << lines.at(400);
    EXPECT_EQ(lines.at(500), "NoLin C:None,100 M:None,100 Y:None,100 ");
    // Text height 100, characters 60 wide; compact pages use 65.
    EXPECT_EQ(engine_->elements->height, 100);
    EXPECT_EQ(engine_->elements->width, 60);
}

TEST_F(StripTest, CodesCheckValueAndCustomerLine)
{
    open();
    curves_->linmode = 0;
    chart_info info = customer();
    fill(info.order_number, "ABCDEFGHIJKLMNOPQRSTUVWXY");   // 25 characters, 19 printed
    ASSERT_EQ(engine_->print_driver_info(&info, 0), QF_OK);
    const auto lines = strip_lines(*engine_);
    ASSERT_EQ(lines.size(), 3u);
    const std::string codes = "2-0-7-0-1280-ABCDEFGHIJKLMNOPQRS";
    const std::string tail = " " + codes + "-" + std::to_string(cmmtarget::check_value(codes.c_str()));
    ASSERT_GE(lines.at(0).size(), tail.size());
    EXPECT_EQ(lines.at(0).substr(lines.at(0).size() - tail.size()), tail) << lines.at(0);
    EXPECT_EQ(lines.at(100).substr(0, 21), "Limit=280 ICC=150 NoL");
    EXPECT_EQ(lines.at(200), "ABCDEFGHIJKLMNOPQRSTUVWXY erika@example.org, Erika Muster "
                             "Ink:Inkwerk/Pigment 8 Paper:Papyra/Satin 260 g/m2");
    // No endpoint configured: no report.
    EXPECT_EQ(env_->log().find("profile_report_server"), std::string::npos);
}

// The label of every colour code and the figure of every linearisation mode.
TEST_F(StripTest, ChannelLabelsAndCurveFigures)
{
    open();
    const char *labels[18] = {"R:", "G:", "B:", "W:", "K:", "C:", "M:", "Y:", "c:", "m:", "",
                              "k:", "k3:", "k4:", "O:", "", "", "b:"};
    curves_->linmode = 0;
    curves_->numchannels = 12;
    for (int first = 0; first < 18; first += 12) {
        std::string want = "NoLin ";
        for (int i = 0; i < 12; i++) {
            const int code = (first + i) % 18;
            curves_->channel[i].color = uint8_t(code);
            curves_->channel[i].max = int16_t(90 + i);
            want += std::string(labels[code]) + "None," + std::to_string(90 + i) + " ";
        }
        engine_->free_elements();
        ASSERT_EQ(engine_->print_driver_info(nullptr, 0), QF_OK);
        EXPECT_EQ(strip_lines(*engine_).at(100), want);
    }
    curves_->numchannels = 1;
    channelcurve &k = curves_->channel[0];
    k.color = 4;
    k.max = 95;
    k.gamma = 120;
    k.saturation = 110;
    k.lvalue_count = 3;
    k.lvalues[0] = 950; k.lvalues[1] = 500; k.lvalues[2] = 160;
    k.density_count = 2;
    k.density[0] = 0; k.density[1] = 1500;
    k.hvalue_count = 4;
    k.hvalues[0] = 1000; k.hvalues[3] = 20;
    const std::pair<int, std::string> modes[] = {
        {1, "Gamma K:120-110,95 "}, {2, "Lab K:950-160,95 "}, {3, "Dens K:0-1500,95 "},
        {4, "Hybrid K:1000-20,95 "}, {5, "K:,95 "},
    };
    for (const auto &m : modes) {
        curves_->linmode = m.first;
        env_->clear_log();
        engine_->free_elements();
        ASSERT_EQ(engine_->print_driver_info(nullptr, 0), QF_OK);
        EXPECT_EQ(strip_lines(*engine_).at(100), m.second);
        EXPECT_EQ(env_->log().find("cmmtarget::print_driver_info: unknown linmode 5") != std::string::npos,
                  m.first == 5);
    }
}

class ProfileReportUrl : public qf_test::env_test {};

TEST_F(ProfileReportUrl, PairsInOrderEncodedAndCutAt2048)
{
    const char *values[PROFILE_REPORT_PAIRS] = {"A 1", "2-0", "p/n", "pm", "in", "im", "Image_TIFF",
                                                "m", "Quillforge", "3.01-1 x64", "150"};
    char url[PROFILE_REPORT_URL_MAX];
    build_profile_report_url("https://h/r", values, url);
    EXPECT_STREQ(url, "https://h/r?ordernumber=A%201&profilecodes=2%2d0&papername=p%2fn&papermfg=pm"
                      "&inkname=in&inkmfg=im&printername=Image%5fTIFF&medianame=m&ripname=Quillforge"
                      "&ripversion=3%2e01%2d1%20x64&iccgamma=150");
    // A 3000-character paper name fills the URL up to 2047 bytes: the value while more than
    // four bytes remain, then the next key as far as it fits.
    const std::string name(3000, 'x');
    const char *long_values[PROFILE_REPORT_PAIRS] = {"1", "c", name.c_str(), "pm", "in", "im", "p",
                                                     "m", "q", "v", "1"};
    build_profile_report_url("https://h/r", long_values, url);
    const std::string head = "https://h/r?ordernumber=1&profilecodes=c&papername=";
    EXPECT_EQ(std::strlen(url), 2047u);
    EXPECT_EQ(std::string(url), head + std::string(2044 - head.size(), 'x') + "&pa");
}

TEST_F(ProfileReportUrl, OriginForTheLog)
{
    const std::pair<const char *, const char *> rows[] = {
        {"https://reports.example.org/api?ordernumber=1", "https://reports.example.org"},
        {"https://user:secret@reports.example.org:8443/r?x", "https://reports.example.org:8443"},
        {"https://127.0.0.1:4443", "https://127.0.0.1:4443"},
        {"not a url", ""},
    };
    for (const auto &r : rows) {
        char out[260];
        profile_report_origin(r.first, out, sizeof(out));
        EXPECT_STREQ(out, r.second) << r.first;
    }
}

// ---- the report over HTTPS ----

// A certificate authority and a server certificate for 127.0.0.1, made once with openssl.
class tls_files {
public:
    static const tls_files &get()
    {
        static tls_files files;
        return files;
    }
    std::string dir, ca, cert, key, self_cert, self_key;
    bool ok = false;

private:
    tls_files()
    {
        dir = qf_test::make_temp_dir("qftls");
        ca = dir + "/ca.pem";
        cert = dir + "/server.pem";
        key = dir + "/server.key";
        self_cert = dir + "/self.pem";
        self_key = dir + "/self.key";
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        qf_test::write_file(dir + "/ext.cnf", "subjectAltName=IP:127.0.0.1\n");
        const std::string commands[] = {
            "openssl req -x509" + ec + " -keyout " + dir + "/ca.key -out " + ca +
                " -days 2 -subj /CN=qf-test-ca",
            "openssl req" + ec + " -keyout " + key + " -out " + dir + "/server.csr -subj /CN=127.0.0.1",
            "openssl x509 -req -in " + dir + "/server.csr -CA " + ca + " -CAkey " + dir +
                "/ca.key -CAcreateserial -out " + cert + " -days 2 -extfile " + dir + "/ext.cnf",
            "openssl req -x509" + ec + " -keyout " + self_key + " -out " + self_cert +
                " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1",
        };
        ok = true;
        for (const std::string &c : commands)
            ok = ok && std::system((c + " >/dev/null 2>&1").c_str()) == 0;
    }
    ~tls_files() { qf_test::remove_tree(dir); }
};

const char server_script[] = R"(import http.server, ssl, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(sys.argv[3], "a") as f:
            f.write(self.requestline + "\n")
        self.send_response(200)
        self.end_headers()
        self.wfile.write(b"thanks")
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(sys.argv[4] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(sys.argv[4] + ".tmp", sys.argv[4])
server.serve_forever()
)";

// The loopback HTTPS server of a test: records each request line.
class https_server {
public:
    https_server(const std::string &dir, const std::string &cert, const std::string &key)
        : requests_(dir + "/requests.txt")
    {
        const std::string script = dir + "/server.py", port_file = dir + "/port";
        qf_test::write_file(script, server_script);
        std::vector<std::string> args = {"/usr/bin/python3", script, cert, key, requests_, port_file};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        for (int i = 0; i < 200 && pid_ > 0 && !qf_test::exists(port_file); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        port_ = std::atoi(qf_test::read_file(port_file).c_str());
    }
    ~https_server()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    std::string requests() const { return qf_test::read_file(requests_); }

private:
    std::string requests_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A loopback socket that listens and never accepts: connections wait in its backlog.
class silent_listener {
public:
    silent_listener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0 && listen(fd_, 4) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~silent_listener()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    int port() const { return port_; }
    // True when a connection arrived.
    bool contacted() const
    {
        int c = accept(fd_, nullptr, nullptr);
        if (c >= 0)
            close(c);
        return c >= 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

std::string report_config(const std::string &url, const std::string &ca)
{
    std::string c = "QF_REPORTURL=" + url + "\nQF_REPORTTIMEOUT=1\nQF_REPORTCONNECTTIMEOUT=1\n";
    if (!ca.empty())
        c += "QF_REPORTCAFILE=" + ca + "\n";
    return c;
}

TEST_F(StripTest, ReportReachesTheServerWithTheExactQuery)
{
    const tls_files &tls = tls_files::get();
    ASSERT_TRUE(tls.ok);
    const std::string dir = qf_test::make_temp_dir("qfreport");
    {
        https_server server(dir, tls.cert, tls.key);
        ASSERT_GT(server.port(), 0);
        const std::string origin = "https://127.0.0.1:" + std::to_string(server.port());
        open(report_config(origin + "/report", tls.ca));
        chart_info info = customer();
        ASSERT_EQ(engine_->print_driver_info(&info, 0), QF_OK);
        const pageinfo &p = p_->pageinfo_rec;
        // The order number is right-aligned in its 19 places.
        const std::string codes = "2-0-7-0-1280-       QF-2026/0815";
        const std::string profile_codes = "2-0-7-0-1280-" + std::to_string(cmmtarget::check_value(codes.c_str()));
        const int icc = cmmtarget::icc_value(p.profile_icc_mode, curves_->linmode, p.rgb_profile_gamma);
        const std::string query =
            "ordernumber=" + encode("QF-2026/0815") + "&profilecodes=" + encode(profile_codes) +
            "&papername=" + encode("Satin 260 g/m2") + "&papermfg=Papyra&inkname=" + encode("Pigment 8") +
            "&inkmfg=Inkwerk&printername=Image%5fTIFF&medianame=" + encode(p.paper_name) +
            "&ripname=Quillforge&ripversion=3%2e01%2d1%20x64&iccgamma=" + std::to_string(icc);
        EXPECT_EQ(server.requests(), "GET /report?" + query + " HTTP/1.1\n");
        // The log names the server only, never the query.
        const std::string log = env_->log();
        EXPECT_NE(log.find("cmmtarget::profile_report_server url='" + origin + "'\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("ordernumber"), std::string::npos);
        EXPECT_EQ(log.find("QF-2026"), std::string::npos);

        // Every text field as long as it can be: the URL is cut at 2047 bytes.
        engine_->free_elements();
        const std::string dashes(259, '-');
        for (char(*f)[260] : {&info.order_number, &info.paper_name, &info.paper_maker, &info.ink_name,
                              &info.ink_maker})
            fill(*f, dashes);
        qf_test::write_file(dir + "/requests.txt", "");
        ASSERT_EQ(engine_->print_driver_info(&info, 0), QF_OK);
        const std::string line = server.requests();
        ASSERT_GT(line.size(), 20u);
        const std::string target = line.substr(4, line.size() - 4 - std::string(" HTTP/1.1\n").size());
        const std::string full = "/report?ordernumber=" + encode(dashes) + "&profilecodes=";
        EXPECT_LE(origin.size() + target.size(), 2047u);
        EXPECT_GE(origin.size() + target.size(), 2044u);
        EXPECT_EQ(target.substr(0, full.size()), full);
        EXPECT_EQ(target.find("iccgamma"), std::string::npos);
    }
    qf_test::remove_tree(dir);
}

TEST_F(StripTest, PlainHttpIsRefusedWithoutConnecting)
{
    silent_listener listener;
    ASSERT_GT(listener.port(), 0);
    open(report_config("http://127.0.0.1:" + std::to_string(listener.port()) + "/report", ""));
    chart_info info = customer();
    ASSERT_EQ(engine_->print_driver_info(&info, 0), QF_OK);
    EXPECT_EQ(strip_lines(*engine_).size(), 3u);
    EXPECT_FALSE(listener.contacted());
    EXPECT_NE(env_->log().find("endpoint refused, only https:// is sent"), std::string::npos) << env_->log();
}

TEST_F(StripTest, UntrustedServerIsRefusedAndTheChartStays)
{
    const tls_files &tls = tls_files::get();
    ASSERT_TRUE(tls.ok);
    const std::string dir = qf_test::make_temp_dir("qfreport");
    {
        https_server server(dir, tls.self_cert, tls.self_key);
        ASSERT_GT(server.port(), 0);
        open(report_config("https://127.0.0.1:" + std::to_string(server.port()) + "/r", ""));
        chart_info info = customer();
        EXPECT_EQ(engine_->print_driver_info(&info, 0), QF_OK);
        EXPECT_EQ(strip_lines(*engine_).size(), 3u);
        EXPECT_EQ(server.requests(), "");
        EXPECT_NE(env_->log().find("cmmtarget::profile_report_server: request failed"), std::string::npos)
            << env_->log();
    }
    qf_test::remove_tree(dir);
}

TEST_F(StripTest, SilentServerEndsWithTheTimeout)
{
    silent_listener listener;
    ASSERT_GT(listener.port(), 0);
    open(report_config("https://127.0.0.1:" + std::to_string(listener.port()) + "/r", ""));
    chart_info info = customer();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine_->print_driver_info(&info, 0), QF_OK);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One second of time-out; the default of 15 would be far beyond this bound.
    EXPECT_LT(seconds, 8.0);
    EXPECT_GE(seconds, 0.9);
    EXPECT_NE(env_->log().find("request failed"), std::string::npos);
}

} // namespace
