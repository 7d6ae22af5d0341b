// Tests of the command runner and its progress window with real writer processes (bash) on
// the real progress pipe: the window's labels, the run's return value and outcome, cancels
// at any moment, commands that never open the pipe, open it late, write over-long lines or
// hang, and the end state (no pipe, directory or thread left behind).
#include "composer/dialogs/dialogs_fixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstring>
#include <regex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "calibration/control.h"
#include "dialogs/command_timing.h"
#include "dialogs/config_strings.h"
#include "dialogs/myIOCommand.h"

namespace {

// What the test does while the window runs.
enum action { none, cancel_at_start, cancel_on_status, close_on_status };

struct writer_case {
    const char *name;
    const char *script; // bash; $1 is the progress pipe
    action act;
    int rc;
    int outcome;
    const char *status;
    const char *counter;
    int bar;
    bool hangs; // the writer is still running when the run is over
};

const writer_case cases[] = {
    {"normal", "exec 2>\"$1\"; echo 'printing 40' >&2; sleep 0.05; echo 'printing 80' >&2; "
               "echo 'RESULT 0' >&2",
     none, 0, 0, "printing", "80%", 80, false},
    {"split_line", "exec 2>\"$1\"; printf 'print' >&2; sleep 0.2; printf 'ing 55\\nRESULT 0\\n' >&2",
     none, 0, 0, "printing", "55%", 55, false},
    {"result_3", "exec 2>\"$1\"; echo 'printing 10' >&2; echo 'RESULT 3' >&2", none, 0, 3,
     "printing", "10%", 10, false},
    {"no_result", "exec 2>\"$1\"; echo 'printing 100' >&2", none, 0, 0, "printing", "100%", 100,
     false},
    {"no_result_failed", "exec 2>\"$1\"; echo 'printing 20' >&2; exit 1", none, 0, QF_FAILED,
     "printing", "20%", 20, false},
    {"never_opens", "sleep 0.1", none, 0, 0, "unknown", "0%", 0, false},
    {"never_opens_failed", "exit 127", none, 0, QF_FAILED, "unknown", "0%", 0, false},
    {"opens_late", "sleep 0.3; exec 2>\"$1\"; echo 'RESULT 4' >&2", none, 0, 4, "unknown", "0%",
     0, false},
    {"line_of_300", "exec 2>\"$1\"; printf '%300s\\n' | tr ' ' x >&2; echo 'printing 70' >&2; "
                    "echo 'RESULT 0' >&2",
     none, 0, 0, "printing", "70%", 70, false},
    {"words_alone", "exec 2>\"$1\"; echo 'printing 30' >&2; echo 'busy 150' >&2; echo '' >&2; "
                    "echo '42' >&2; echo RESULT >&2",
     none, 0, 0, "RESULT", "150%", 30, false},
    {"cancel_before_first_tick", "sleep 0.2; exec 2>\"$1\" || exit 3; echo 'late 5' >&2", cancel_at_start,
     QF_CANCELLED, QF_CANCELLED, "cancelling...", "0%", 0, false},
    {"cancel_during_run", "exec 2>\"$1\"; echo 'working 10' >&2; sleep 0.3; "
                          "echo 'working 20' >&2; echo 'RESULT 0' >&2",
     cancel_on_status, QF_CANCELLED, QF_CANCELLED, "cancelling...", "10%", 10, false},
    {"cancel_while_hanging", "exec 2>\"$1\"; echo 'working 10' >&2; exec sleep 60",
     cancel_on_status, QF_CANCELLED, QF_CANCELLED, "cancelling...", "10%", 10, true},
    {"closed_while_hanging", "exec 2>\"$1\"; echo 'working 10' >&2; exec sleep 60",
     close_on_status, 0, QF_ABORTED, "working", "10%", 10, true},
};

class command_runner : public ::testing::TestWithParam<writer_case> {
protected:
    void SetUp() override
    {
        qf_test::qt_app();
        env_ = new qf_test::env();
        run_dir_ = env_->path("run");
        mkdir(run_dir_.c_str(), 0700);
        runtime_.set(run_dir_.c_str());
        command_timing t;
        t.tick_ms = 20;
        t.finish_wait_ms = 300;
        t.cancel_ticks = 10;
        t.exit_wait_ms = 5000;
        set_command_timing(t);
        // The numbered texts loaded, as after the profiles dialog: a cancel still shows the
        // composer's own word, not the error text of the table.
        config_strings.load(nullptr, config_string_defs);
    }
    void TearDown() override
    {
        config_strings.load(nullptr, nullptr);
        set_command_timing(command_timing());
        delete env_;
    }

    // A command that runs the script with the progress pipe as its argument, and notes the
    // pipe and its directory as the command found them.
    command_call writer(const std::string &script)
    {
        const std::string path = env_->path("writer.sh");
        EXPECT_TRUE(qf_test::write_file(path, script + "\n"));
        return [this, path](control *, unsigned, utility_request *request) {
            struct stat fifo, dir;
            const std::string pipe = request->progress_path;
            if (lstat(pipe.c_str(), &fifo) == 0 && S_ISFIFO(fifo.st_mode))
                fifo_mode_ = int(fifo.st_mode & 07777);
            if (lstat(pipe.substr(0, pipe.rfind('/')).c_str(), &dir) == 0 && S_ISDIR(dir.st_mode))
                dir_mode_ = int(dir.st_mode & 07777);
            const char *argv[] = {"bash", path.c_str(), request->progress_path, nullptr};
            int pid = 0, code = 0;
            if (os_class::start_process(argv, nullptr, 0, &pid) != QF_OK)
                return int(QF_FAILED);
            writer_pid_ = pid;
            os_class::wait_process(pid, &code);
            return code == 0 ? int(QF_OK) : int(QF_FAILED);
        };
    }

    qf_test::env *env_ = nullptr;
    std::string run_dir_;
    qf_test::scoped_env runtime_{"XDG_RUNTIME_DIR"};
    std::atomic<int> writer_pid_{0};
    std::atomic<int> fifo_mode_{0};
    std::atomic<int> dir_mode_{0};
};

TEST_P(command_runner, outcome_labels_and_end_state)
{
    const writer_case &c = GetParam();
    auto request = std::make_shared<utility_request>();
    std::memset(request.get(), 0, sizeof(*request));
    request->type = 109;
    auto controller = std::make_shared<control>();
    auto *runner = new myIOCommand();
    runner->set_command(writer(c.script));
    auto *status = runner->findChild<QLabel *>("label_progress_status");
    auto *cancel = runner->findChild<QPushButton *>("but_cancel");
    ASSERT_TRUE(status && cancel);

    // The test's hand on the window: a cancel before any tick, or once the command's first
    // status shows.
    QTimer watcher;
    bool acted = false;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (acted || !runner->isVisible())
            return;
        if (c.act == cancel_at_start || (c.act != none && status->text() == "working")) {
            acted = true;
            if (c.act == close_on_status)
                runner->reject();
            else
                cancel->click();
        }
    });
    watcher.start(c.act == cancel_at_start ? 0 : 2);

    int outcome = 12345;
    const int rc = runner->execute(controller, "Creating Test Page", 7, request, &outcome);
    watcher.stop();
    EXPECT_EQ(c.rc, rc);
    EXPECT_EQ(c.outcome, outcome);
    EXPECT_EQ("Creating Test Page",
              runner->findChild<QLabel *>("label_progress_title")->text().toStdString());
    EXPECT_EQ(c.status, status->text().toStdString());
    EXPECT_EQ(c.counter,
              runner->findChild<QLabel *>("label_progress_counter")->text().toStdString());
    EXPECT_EQ(c.bar, runner->findChild<QProgressBar *>("progressBar")->value());
    EXPECT_FALSE(runner->isVisible());

    // The pipe lived in a private directory, under the shape of every temporary name.
    const std::string pipe = request->progress_path;
    EXPECT_TRUE(std::regex_match(pipe, std::regex(run_dir_ + "/quillforge-[^/]{6}/qf" +
                                                  std::to_string(getpid()) + "_[0-9]+\\.tmp")))
        << pipe;
    if (c.act != cancel_at_start) {
        EXPECT_EQ(0600, fifo_mode_.load());
        EXPECT_EQ(0700, dir_mode_.load());
    }
    EXPECT_FALSE(qf_test::exists(pipe.substr(0, pipe.rfind('/'))));

    // A command that outlives its runner keeps its thread, which goes once it returns.
    delete runner;
    EXPECT_EQ(c.hangs ? 1 : 0, MyCommandThread::handed_off_count());
    if (c.hangs)
        kill(writer_pid_.load(), SIGKILL);
    EXPECT_EQ(0, MyCommandThread::wait_for_command_threads(5000));
    EXPECT_EQ(0, MyCommandThread::handed_off_count());
    // Nothing made a file in place of the pipe.
    EXPECT_EQ(std::vector<std::string>(), qf_test::dir_entries(run_dir_));
}

INSTANTIATE_TEST_SUITE_P(writers, command_runner, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A command still running when the composer's event loop ends is waited for, then deleted.
TEST_F(command_runner, exit_waits_for_commands_left_running)
{
    auto request = std::make_shared<utility_request>();
    std::memset(request.get(), 0, sizeof(*request));
    auto *runner = new myIOCommand();
    runner->set_command(writer("exec 2>\"$1\"; echo 'working 1' >&2; exec sleep 60"));
    QTimer::singleShot(0, runner, [runner] { runner->reject(); });
    int outcome = 0;
    EXPECT_EQ(0, runner->execute(std::make_shared<control>(), "t", 1, request, &outcome));
    EXPECT_EQ(QF_ABORTED, outcome);
    delete runner;
    EXPECT_EQ(1, MyCommandThread::handed_off_count());
    // The command is still running; it ends (its writer killed) while the end of the event
    // loop waits for its thread.
    for (int i = 0; i < 2000 && writer_pid_.load() == 0; i++)
        usleep(10000);
    const int pid = writer_pid_.load();
    ASSERT_GT(pid, 0);
    std::thread killer([pid] {
        usleep(300000);
        kill(pid, SIGKILL);
    });
    // What the application's end of its event loop sends.
    const bool sent = QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
    killer.join();
    ASSERT_TRUE(sent);
    EXPECT_EQ(0, MyCommandThread::handed_off_count());
}

// Without a pipe nothing runs: the command would write into a name anyone could take.
TEST(command_runner_pipe, no_pipe_starts_no_command)
{
    qf_test::qt_app();
    qf_test::env e;
    qf_test::scoped_env runtime("XDG_RUNTIME_DIR", nullptr);
    char temp[QF_PATH_MAX];
    g_os->get_temp_dir(temp);
    g_os->set_temp_dir_in_use((e.path("missing") + "/dir").c_str());
    std::atomic<bool> ran{false};
    auto request = std::make_shared<utility_request>();
    std::memset(request.get(), 0, sizeof(*request));
    myIOCommand runner;
    runner.set_command([&](control *, unsigned, utility_request *) {
        ran = true;
        return int(QF_OK);
    });
    int outcome = 0;
    EXPECT_EQ(QF_ABORTED, runner.execute(std::make_shared<control>(), "t", 1, request, &outcome));
    EXPECT_EQ(QF_ABORTED, outcome);
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(0, MyCommandThread::handed_off_count());
    g_os->set_temp_dir_in_use(temp);
}

} // namespace
