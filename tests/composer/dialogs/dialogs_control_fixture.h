// The printer utility fixture for the dialog tests: a store with one configuration of the
// image printer (given screen inks, a second paper and a second feed), the chart tool's
// stand-in script on PATH, an lp stand-in that keeps what it prints, the progress pipes in a
// runtime directory of the test's own, and the runner's times shortened.
#ifndef QF_TESTS_COMPOSER_DIALOGS_DIALOGS_CONTROL_FIXTURE_H
#define QF_TESTS_COMPOSER_DIALOGS_DIALOGS_CONTROL_FIXTURE_H

#include "calibration/control_fixture.h"
#include "composer/dialogs/dialogs_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include "dialogs/command_timing.h"
#include "dialogs/MyCommandThread.h"

namespace qf_test {

class dialogs_control_test : public control_test::ControlTest {
protected:
    void SetUp() override
    {
        qt_app();
        ControlTest::SetUp();
        if (HasFatalFailure())
            return;
        // The chart tool is the stand-in script of these tests.
        unlink(env_->path("bin/qfprint").c_str());
        ASSERT_EQ(0, symlink((std::string(QF_TEST_SOURCE_DIR) + "/composer/dialogs/qfprint_progress.sh")
                                 .c_str(),
                             env_->path("bin/qfprint").c_str()));
        ASSERT_TRUE(write_file(env_->path("bin/lp"),
                               "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                               "\"$QF_TEST_LP_LOG\"\nfor last in \"$@\"; do :; done\n"
                               "cp \"$last\" \"$QF_TEST_LP_COPY\"\n"));
        chmod(env_->path("bin/lp").c_str(), 0755);
        lp_log_.set(env_->path("lp.args").c_str());
        lp_copy_.set(env_->path("lp.data").c_str());
        run_dir_ = env_->path("run");
        mkdir(run_dir_.c_str(), 0700);
        runtime_.set(run_dir_.c_str());
        command_timing t;
        t.tick_ms = 20;
        t.finish_wait_ms = 2000;
        t.cancel_ticks = 50;
        set_command_timing(t);
    }
    void TearDown() override
    {
        EXPECT_EQ(0, MyCommandThread::wait_for_command_threads(10000));
        EXPECT_EQ(std::vector<std::string>(), dir_entries(run_dir_)) << "a progress pipe was left";
        set_command_timing(command_timing());
        ControlTest::TearDown();
    }
    // Screen inks of colours R (the image cartridge), C, M, Y and one the table lacks, a
    // second paper and a second paper feed.
    void prepare_share() override
    {
        const std::string path = env_->path("share/printers/Image_TIFF.qfp");
        std::string text = read_file(path);
        std::string extra;
        for (int id : {5, 6, 7, 30})
            extra += "\n[Cartridge" + std::to_string(id) + "]\nName=Ink " + std::to_string(id) +
                     "\nMatchtable=IMG\nColor=1\nParam=0,0,0,0\n";
        extra += "\n[Paper1]\nName=Screen film\nMatch=image\nParam=0\nGamma=100\nSaturation=100\n";
        extra += "\n[Feed1]\nName=Manual\nParam=0,0,0,0\n";
        ASSERT_TRUE(write_file(path, text + extra));
    }

    std::string run_dir_;
    scoped_env runtime_{"XDG_RUNTIME_DIR"};
    scoped_env lp_log_{"QF_TEST_LP_LOG"};
    scoped_env lp_copy_{"QF_TEST_LP_COPY"};
};

} // namespace qf_test

#endif
