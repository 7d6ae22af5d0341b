// The built-in measurement's dialogue with the measurement program stand-in: the chart it is
// told for each media size, the chart data forwarded, the result, the media id and ID string,
// the faults of a program that never answers or answers badly, and the linearisation pipeline.
#include "calibration/control_fixture.h"
#include "calibration/measurement_file.h"

#include <csignal>

#include "calibration/hp_measurement.h"
#include "support/result_codes.h"

namespace control_test {
namespace {

const std::string morvecm_standin = std::string(QF_TEST_SOURCE_DIR) + "/common/morvecm_standin.sh";
const std::string morvclc_standin = std::string(QF_TEST_SOURCE_DIR) + "/common/morvclc_standin.sh";

using qf_test::measurement_text;

class MeasurementTest : public ControlTest {
protected:
    void prepare_share() override
    {
        // The office inkjet with the built-in measurement of printer number 7.
        std::string p = env_->path("share/printers/HP_InkDesk_D500.qfp");
        std::string d = qf_test::read_file(p);
        const std::string check = "[Control4]\nType=TESTPAGE\nName=Test page\nPages=1\n";
        size_t at = d.find(check);
        ASSERT_NE(at, std::string::npos);
        d.insert(at + check.size(), "\n[Control5]\nType=COLORMEASURE\nName=Measure colours\nParam=7\n");
        ASSERT_TRUE(qf_test::write_file(p, d));
        mkdir(env_->path("share/lib").c_str(), 0700);
        for (const auto &s : {std::make_pair(morvecm_standin, "morvecm"), std::make_pair(morvclc_standin, "morvclc")}) {
            const std::string to = env_->path(std::string("share/lib/") + s.second);
            ASSERT_TRUE(qf_test::write_file(to, qf_test::read_file(s.first)));
            chmod(to.c_str(), 0755);
        }
        mkdir(env_->path("ecm").c_str(), 0700);
        qf_test::write_file(env_->path("measurement.txt"), measurement_text(450));
    }
    void SetUp() override
    {
        driver_ = "HP_InkDesk_D500";
        queue_ = "inkq";
        ControlTest::SetUp();
        if (HasFatalFailure())
            return;
        ecm_dir_.set(env_->path("ecm").c_str());
        script_.set(env_->path("ecm/script").c_str());
        page_.set("4000,4000");
    }
    void TearDown() override
    {
        ecm_dir_.restore();
        script_.restore();
        page_.restore();
        ControlTest::TearDown();
    }
    // Runs a dialogue with the script's lines (":file" stands for the measurement file).
    int dialogue(const std::vector<std::string> &lines, utility_request *r)
    {
        std::string text;
        for (const std::string &l : lines)
            text += (l == "measure" ? "measure " + env_->path("measurement.txt") : l) + "\n";
        qf_test::write_file(env_->path("ecm/script"), text);
        for (const char *f : {"args", "chartinfo", "data", "modes"})
            unlink(env_->path(std::string("ecm/") + f).c_str());
        unlink(env_->path("qfprint.args").c_str());
        out_ = env_->path("measured.txt");
        unlink(out_.c_str());
        return utility::hpdecm_colormeasure(&ctl_, out_.c_str(), r, 7);
    }
    std::string ecm(const char *name) { return qf_test::read_file(env_->path(std::string("ecm/") + name)); }

    qf_test::scoped_env ecm_dir_{"QF_TEST_MORVECM_DIR"};
    qf_test::scoped_env script_{"QF_TEST_MORVECM_SCRIPT"};
    qf_test::scoped_env page_{"QF_TEST_QFPRINT_PAGE"};
    std::string out_;
};

// The chart follows the media width and the kind of request; the chart tool gets its layout.
TEST_F(MeasurementTest, ChartOfEachMediaSize)
{
    struct size_case {
        int width, evaluation;
        const char *chartinfo;
        const char *testpage, *format;
    } cases[] = {
        {600, 0, "CHARTINFO:Left=30,Top=21,Cols=18,Patches=450\n", "--testpage=hpzprofile", "-f5"},
        {601, 0, "CHARTINFO:Left=30,Top=21,Cols=39,Patches=1014\n", "--testpage=hpzprofile", "-f7"},
        {601, 1, "CHARTINFO:Left=30,Top=21,Cols=18,Patches=334\n", "--testpage=hpzeval", "-f5"},
    };
    // The tool records its arguments and ends without writing: morvecm sees the data end.
    qf_test::scoped_env mode("QF_TEST_QFPRINT", "exit:0");
    for (const size_case &c : cases) {
        SCOPED_TRACE(c.width);
        utility_request r = request(CONTROL_COLORMEASURE);
        r.evaluation = c.evaluation;
        const int result = dialogue({"open", "modes", "send MEDIASIZE:Width=" + std::to_string(c.width) +
                                     ",Height=800\\n", "readline", "readdata", "send RESULT 3\\n"},
                                    &r);
        EXPECT_EQ(result, 3) << env_->log();
        EXPECT_EQ(ecm("chartinfo"), c.chartinfo);
        EXPECT_EQ(ecm("data"), "");
        EXPECT_EQ(ecm("modes"), "700\n600\n");
        const std::vector<std::string> a = qfprint_arguments();
        ASSERT_EQ(a.size(), 19u) << env_->log();
        EXPECT_EQ(a[0], "qfprint");
        EXPECT_EQ(a[2], "-dHP_InkDesk_D500");
        EXPECT_EQ(a[9], c.format);
        EXPECT_EQ(a[10], c.testpage);
        EXPECT_EQ(a[11], "-v2");
        EXPECT_EQ(a[12], "--ddd");
        EXPECT_EQ(a[13], "--qfinklimit=300");
        EXPECT_EQ(a[14], "--qfhqmode=2");
        EXPECT_EQ(a[16], "/dev/null");
        EXPECT_EQ(a[17].substr(a[17].size() - 13), "/from_qfprint");
        EXPECT_EQ(a[18].substr(0, 4), "--ll");
        EXPECT_EQ(a[18].substr(a[18].size() - 12), "/log_qfprint");
        EXPECT_TRUE(logged("utility_class::hpdecm_colormeasure: executing tnprint:"));
    }
}

// A whole measurement: the chart's printer data reach morvecm, the media id with its line end
// removed makes the ID string, and the store keeps the media id.
TEST_F(MeasurementTest, ResultZeroGivesTheIdString)
{
    store->set_item_strval(QFI_ORDERNUMBER, "HPZPold-id");
    utility_request r = request(CONTROL_COLORMEASURE);
    const int result = dialogue({"open", "send MEDIAID:Glossy-12\\r\\n", "send progress 10%\\n",
                                 "send MEDIASIZE:Width=600,Height=800\\n", "readline", "readdata",
                                 "measure", "send RESULT 0\\n"},
                                &r);
    ASSERT_EQ(result, 0) << env_->log();
    const std::string data = ecm("data");
    EXPECT_GT(data.size(), 1000u);
    EXPECT_EQ(data.find("qfprint stand-in"), std::string::npos);
    char want[256];
    std::snprintf(want, sizeof(want), "%d-%d-%d-%d-2300-HPZPGlossy-12", store->get_item_value(QFI_PRINTERNUMBER),
                  store->get_item_id(QFI_QUALITY), store->get_item_id(QFI_PROFILEPAPER),
                  store->get_item_id(QFI_CARTRIDGE));
    EXPECT_STREQ(r.id_string, want);
    EXPECT_STREQ(store->get_item_strval(QFI_ORDERNUMBER), "HPZPGlossy-12");
    EXPECT_TRUE(logged("utility::hpdecm_colormeasure received media id "));
    // The progress output holds the lines as received.
    EXPECT_EQ(progress_text(),
              "MEDIAID:Glossy-12\r\nprogress 10%\nMEDIASIZE:Width=600,Height=800\nRESULT 0\n");
    EXPECT_EQ(qf_test::read_file(out_), measurement_text(450));
    // morvecm's arguments, the stored media id last.
    const std::string args = ecm("args");
    std::vector<std::string> a;
    for (size_t at = 0; at < args.size();) {
        size_t end = args.find('\n', at);
        a.push_back(args.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(a.size(), 12u) << args;
    EXPECT_EQ(a[0], env_->path("share/lib/morvecm"));
    EXPECT_EQ(a[1], "--mode=printscan");
    EXPECT_EQ(a[2].substr(0, 6), "--uri=");
    EXPECT_EQ(a[3].substr(a[3].size() - 7), "/to_ecm");
    EXPECT_EQ(a[4].substr(a[4].size() - 9), "/from_ecm");
    EXPECT_EQ(a[5], "--output=" + out_);
    EXPECT_EQ(a[8], "--printer=7");
    EXPECT_EQ(a[10], "--logfilepath=" + env_->path("log/quillforge"));
    EXPECT_EQ(a[11], "--mediaid=old-id");
}

// Results and lines that are not what they seem.
TEST_F(MeasurementTest, ResultsAndOddLines)
{
    const std::string long_line(300, 'x');
    struct line_case {
        const char *what;
        int mode;
        std::vector<std::string> script;
        int result;
        std::string progress;       // what the progress output holds afterwards
        std::string media;          // the stored id afterwards
    } cases[] = {
        {"result 3", 1, {"open", "send MEDIAID:abc\\n", "send RESULT 3\\n"}, 3, "MEDIAID:abc\nRESULT 3\n", "HPZPkeep"},
        {"result without a number", 1, {"open", "send RESULT\\n", "send RESULT 4\\n"}, 4, "RESULT\nRESULT 4\n", "HPZPkeep"},
        {"line of 300 bytes", 1, {"open", "send " + long_line + "\\n", "send RESULT 5\\n"}, 5,
         std::string(255, 'x') + "RESULT 5\n", "HPZPkeep"},
        {"media id of 70 characters", 1,
         {"open", "send MEDIAID:" + std::string(70, 'm') + "\\r\\n", "send RESULT 0\\n"}, 0,
         "MEDIAID:" + std::string(70, 'm') + "\r\nRESULT 0\n", "HPZP" + std::string(58, 'm')},
        // Scan only: no chart tool, to_ecm open until the end (morvecm reads it to its end).
        {"scan only", 2,
         {"open", "send MEDIASIZE:Width=600,Height=800\\n", "readline", "send RESULT 6\\n", "readdata"}, 6,
         "MEDIASIZE:Width=600,Height=800\nRESULT 6\n", "HPZPkeep"},
    };
    for (const line_case &c : cases) {
        SCOPED_TRACE(c.what);
        store->set_item_strval(QFI_ORDERNUMBER, "HPZPkeep");
        utility_request r = request(CONTROL_COLORMEASURE);
        r.mode = c.mode;
        EXPECT_EQ(dialogue(c.script, &r), c.result) << env_->log();
        EXPECT_EQ(progress_text(), c.progress);
        EXPECT_EQ(store->get_item_strval(QFI_ORDERNUMBER), c.media);
        if (c.result != 0) {
            EXPECT_STREQ(r.id_string, "");
        }
        EXPECT_FALSE(qf_test::exists(env_->path("qfprint.args")));
        if (c.mode == 2) {
            EXPECT_EQ(ecm("chartinfo"), "CHARTINFO:Left=30,Top=21,Cols=18,Patches=450\n");
        }
    }
}

// A measurement program that never answers, dies, or goes away: the dialogue ends with 1 and
// says why, and nothing is left running.
TEST_F(MeasurementTest, ProgramFaultsEndTheDialogue)
{
    struct fault_case {
        const char *what;
        std::vector<std::string> script;
        const char *qfprint;
        const char *message;
    } cases[] = {
        {"never opens its pipes", {"sleep 20"}, "", "utility::hpdecm_colormeasure: morvecm opened no pipe in time"},
        {"dies before opening", {"die"}, "", "before opening its pipes"},
        {"opens its log only", {"openlog", "sleep 20"}, "", "utility::hpdecm_colormeasure: morvecm opened no pipe in time"},
        {"closes without a result", {"open", "send MEDIAID:x\\n", "close", "sleep 20"}, "",
         "utility::hpdecm_colormeasure: from_ecm closed without a result"},
        {"ends without a result", {"open", "send progress\\n", "exit 0"}, "", "without a result"},
        {"dies while the chart is sent", {"open", "send MEDIASIZE:Width=600,Height=800\\n", "readline", "die"}, "",
         "without a result"},
        {"chart tool fails", {"open", "send MEDIASIZE:Width=600,Height=800\\n", "readline", "readdata", "sleep 20"},
         "exit:4", "utility::hpdecm_colormeasure: chart tool ended with 4"},
        {"chart tool killed", {"open", "send MEDIASIZE:Width=600,Height=800\\n", "readline", "readdata", "sleep 20"},
         "kill", "utility::hpdecm_colormeasure: chart tool ended with"},
    };
    for (const fault_case &c : cases) {
        SCOPED_TRACE(c.what);
        // A quarter second for the programs that never open their pipes.
        ctl_.set_open_timeout_ms(std::string(c.message).find("in time") != std::string::npos ? 250 : 20000);
        env_->clear_log();
        qf_test::scoped_env mode("QF_TEST_QFPRINT", c.qfprint[0] ? c.qfprint : nullptr);
        utility_request r = request(CONTROL_COLORMEASURE);
        EXPECT_EQ(dialogue(c.script, &r), 1);
        EXPECT_TRUE(logged(c.message)) << env_->log();
        EXPECT_EQ(children(), children_before_);
        EXPECT_EQ(entries(env_->path("temp")), std::vector<std::string>());
    }
}

// Through the page list: a measurement ends as profile data, and a failed one or one whose
// data cannot be written says so and keeps the measurement file.
TEST_F(MeasurementTest, MeasurementPageWritesProfileData)
{
    const int page = page_of_type(CONTROL_COLORMEASURE);
    ASSERT_GE(page, 3);
    EXPECT_EQ(ctl_.get_page_entry(page)->params[0], 7);
    const std::vector<std::string> good = {"open", "send MEDIAID:P1\\n", "send MEDIASIZE:Width=600,Height=800\\n",
                                           "readline", "readdata", "measure", "send RESULT 0\\n"};
    std::string text;
    for (const std::string &l : good)
        text += (l == "measure" ? "measure " + env_->path("measurement.txt") : l) + "\n";
    qf_test::write_file(env_->path("ecm/script"), text);

    utility_request r = request(CONTROL_COLORMEASURE);
    support::safe_strncpy(r.output_path, env_->path("profile.qfr").c_str(), sizeof(r.output_path));
    ASSERT_EQ(ctl_.printer_control(unsigned(page), &r), QF_OK) << env_->log();
    EXPECT_EQ(r.stage, 1);
    EXPECT_EQ(r.result_kind, UTILITY_MEASUREMENT_EVALUATED);
    const std::string profile = qf_test::read_file(r.output_path);
    EXPECT_NE(profile.find("Numdata"), std::string::npos) << profile.substr(0, 200);
    EXPECT_NE(profile.find(std::string(r.id_string)), std::string::npos);

    // Profile data that cannot be written, and an evaluation of a measurement that is not the
    // evaluation chart's (450 patches: no report); the chart tool makes no chart here, morvecm
    // measures all the same.
    qf_test::scoped_env mode("QF_TEST_QFPRINT", "exit:0");
    for (int evaluation : {0, 1}) {
        SCOPED_TRACE(evaluation);
        r = request(CONTROL_COLORMEASURE);
        r.evaluation = evaluation;
        support::safe_strncpy(r.output_path, env_->path("no-dir/profile.qfr").c_str(), sizeof(r.output_path));
        EXPECT_EQ(ctl_.printer_control(unsigned(page), &r), evaluation ? QF_FAILED : QF_NOT_OPENED) << env_->log();
        EXPECT_EQ(r.result_kind, UTILITY_MEASUREMENT_FAILED);
        // The measurement stays for another try.
        std::vector<std::string> kept = entries(env_->path("temp"));
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(qf_test::read_file(env_->path("temp/" + kept[0])), measurement_text(450));
        unlink(env_->path("temp/" + kept[0]).c_str());
    }
    // A measured evaluation chart (334 patches) gives the colour accuracy report.
    qf_test::write_file(env_->path("measurement.txt"), measurement_text(334));
    qf_test::write_file(env_->path("ecm/script"), text);
    r = request(CONTROL_COLORMEASURE);
    r.evaluation = 1;
    support::safe_strncpy(r.output_path, env_->path("report.html").c_str(), sizeof(r.output_path));
    ASSERT_EQ(ctl_.printer_control(unsigned(page), &r), QF_OK) << env_->log();
    EXPECT_EQ(r.result_kind, UTILITY_MEASUREMENT_EVALUATED);
    const std::string report = qf_test::read_file(r.output_path);
    EXPECT_NE(report.find("</html>"), std::string::npos) << report.substr(0, 200);
    // A measurement without a result.
    qf_test::write_file(env_->path("ecm/script"), "open\nsend RESULT 2\\n\n");
    r = request(CONTROL_COLORMEASURE);
    EXPECT_EQ(ctl_.printer_control(unsigned(page), &r), 2);
    EXPECT_EQ(r.result_kind, UTILITY_MEASUREMENT_FAILED);
    std::vector<std::string> kept = entries(env_->path("temp"));
    ASSERT_EQ(kept.size(), 1u);
    unlink(env_->path("temp/" + kept[0]).c_str());
}

// The linearisation pipeline: the chart tool's printer data go into morvclc, whose result is
// the pipeline's.
TEST_F(MeasurementTest, LinearisationPipeline)
{
    qf_test::scoped_env dir("QF_TEST_MORVCLC_DIR", env_->path("ecm").c_str());
    for (int code : {0, 4}) {
        SCOPED_TRACE(code);
        qf_test::scoped_env exit_code("QF_TEST_MORVCLC_EXIT", std::to_string(code).c_str());
        utility_request r = request();
        support::safe_strncpy(r.output_path, env_->path("lin.txt").c_str(), sizeof(r.output_path));
        EXPECT_EQ(utility::hpdclc_autolinearize(&ctl_, &r, 1), code ? 1 : 0) << env_->log();
        // The printer's data of the chart.
        EXPECT_NE(ecm("input").find("@PJL"), std::string::npos) << ecm("input").size();
        const std::vector<std::string> a = qfprint_arguments();
        ASSERT_EQ(a.size(), 17u);
        EXPECT_EQ(a[10], "--testpage=hplinear9180");
        EXPECT_EQ(a[12], "-l" + env_->path("log/quillforge/qfprint-clc.log"));
        EXPECT_EQ(a[16], "-");
        const std::string args = ecm("args");
        EXPECT_NE(args.find("\n--log=" + progress_ + "\n--output=" + env_->path("lin.txt") + "\n--printer=1\n"),
                  std::string::npos)
            << args;
    }
    EXPECT_TRUE(qf_test::exists(env_->path("log/quillforge/morvclc.log")));
}

// The SIGPIPE handler writes its one line by itself.
TEST(SigPipeHandler, WritesItsLine)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int saved = dup(1);
    dup2(fds[1], 1);
    sig_pipe_handler(SIGPIPE);
    dup2(saved, 1);
    close(saved);
    close(fds[1]);
    char buf[64] = "";
    ssize_t n = read(fds[0], buf, sizeof(buf) - 1);
    close(fds[0]);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, size_t(n)), "sig_pipe_handler signum=13\n");
}

} // namespace
} // namespace control_test
