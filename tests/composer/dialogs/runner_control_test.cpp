// The command runner with the real printer utility: the chart tool's stand-in started by
// control::printer_control writes its progress and result into the runner's pipe, the chart
// reaches the queue, a missing or failing tool is a failed run, and texts from the profile
// fields reach the tool unchanged, one argument each.
#include "composer/dialogs/dialogs_control_fixture.h"

#include <QLabel>
#include <QProgressBar>

#include "dialogs/myIOCommand.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"

namespace {

class runner_control : public qf_test::dialogs_control_test {
protected:
    // Runs the chart page of the type through a fresh runner: its return value.
    int run_chart(int type, int *outcome, std::string *status = nullptr, std::string *counter = nullptr)
    {
        auto request = std::make_shared<utility_request>();
        *request = this->request(type);
        request->progress_path[0] = 0;
        std::shared_ptr<control> shared(&ctl_, [](control *) {});
        myIOCommand runner;
        const int rc = runner.execute(shared, "Creating Test Page", page_of_type(type), request,
                                      outcome);
        if (status)
            *status = runner.findChild<QLabel *>("label_progress_status")->text().toStdString();
        if (counter)
            *counter = runner.findChild<QLabel *>("label_progress_counter")->text().toStdString();
        return rc;
    }
};

TEST_F(runner_control, chart_tool_results)
{
    const struct {
        const char *what;
        const char *result; // RESULT line of the tool, none for nullptr
        const char *exit_code;
        bool tool_present;
        int outcome;
        bool printed;
    } cases[] = {
        {"result 0", "0", "0", true, 0, true},
        {"result 5", "5", "0", true, 5, true},
        {"no result", nullptr, "0", true, 0, true},
        {"tool fails", nullptr, "1", true, QF_ABORTED, false},
        {"tool missing", nullptr, "0", false, QF_NOT_OPENED, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        qf_test::scoped_env result("QF_TEST_QFPRINT_RESULT", c.result);
        qf_test::scoped_env code("QF_TEST_QFPRINT_EXIT", c.exit_code);
        if (!c.tool_present)
            unlink(env_->path("bin/qfprint").c_str());
        unlink(env_->path("lp.data").c_str());
        int outcome = 12345;
        std::string status, counter;
        EXPECT_EQ(0, run_chart(109, &outcome, &status, &counter)) << env_->log();
        EXPECT_EQ(c.outcome, outcome) << env_->log();
        EXPECT_EQ(c.printed, qf_test::read_file(env_->path("lp.data")) == "chart of the stand-in\n");
        if (c.tool_present) {
            EXPECT_EQ("printing", status);
            EXPECT_EQ("100%", counter);
        }
    }
}

TEST_F(runner_control, profile_texts_reach_the_tool_unchanged)
{
    const std::string order = "it's \"quoted\"; $(touch " + env_->path("pwned") + ")";
    const std::string user = "Anne `id` O'Neil\nsecond line";
    const std::string mail = "a@b.example; rm -rf $HOME";
    store->set_item_strval(QFI_ORDERNUMBER, order.c_str());
    store->set_item_strval(QFI_USERNAME, user.c_str());
    store->set_item_strval(QFI_EMAIL, mail.c_str());
    int outcome = 1;
    EXPECT_EQ(0, run_chart(110, &outcome)) << env_->log();
    EXPECT_EQ(0, outcome);
    const std::vector<std::string> args = qfprint_arguments();
    auto has = [&](const std::string &arg) {
        return std::find(args.begin(), args.end(), arg) != args.end();
    };
    EXPECT_TRUE(has("--testpage=screenbrightness"));
    EXPECT_TRUE(has("--qfordernumber=" + order));
    EXPECT_TRUE(has("--qfname=" + user));
    EXPECT_TRUE(has("--qfemail=" + mail));
    EXPECT_FALSE(qf_test::exists(env_->path("pwned")));
}

} // namespace
