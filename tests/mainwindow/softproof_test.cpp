// The soft proof: one rebuild at a time with later requests collapsed into one of the newest
// request id, turning it off while busy dropping what was wanted, the print job told the mode
// (on, and off by the all-zero form) without building tables there, and a real rebuild in the
// input thread.
#include "mainwindow/main_fixture.h"

#include "sources/InputThread.h"
#include "sources/printjob.h"
#include "sources/qfpreview_class.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using qf_test::main_test;

class softproof_test : public main_test {
protected:
    void switch_proof(Main &m, bool on)
    {
        m.form().but_preview->setChecked(on);
        m.on_button_preview_clicked();
    }
};

TEST_F(softproof_test, changes_during_a_rebuild_collapse_into_one_more_and_off_drops_it)
{
    Main &m = window_on_file_printer();
    document &doc = m.composed();
    struct step {
        const char *what;
        std::function<void()> act;
        int rebuilds, busy, last_id;
        int mode;   // the mode the print job holds
    };
    const step steps[] = {
        {"on", [&] { switch_proof(m, true); }, 1, 1, 2, 1},
        {"three changes", [&] { for (int i = 0; i < 3; i++) m.printSettingsChanged(66); }, 1, 2, 2, 1},
        {"first done", [&] { m.reinit_softproof_done(2); }, 2, 1, 5, 1},
        {"second done", [&] { m.reinit_softproof_done(5); }, 2, 0, 5, 1},
        {"a change", [&] { m.printSettingsChanged(39); }, 3, 1, 6, 1},
        {"another", [&] { m.printSettingsChanged(39); }, 3, 2, 6, 1},
        {"off while busy", [&] { switch_proof(m, false); }, 3, 2, 6, 0},
        {"done while off", [&] { m.reinit_softproof_done(6); }, 3, 0, 6, 0},
        {"change while off", [&] { m.printSettingsChanged(39); }, 3, 0, 6, 0},
        {"on again", [&] { switch_proof(m, true); }, 4, 1, 8, 1},
        {"done", [&] { m.reinit_softproof_done(8); }, 4, 0, 8, 1},
        {"off and on with nothing new", [&] { switch_proof(m, false); switch_proof(m, true); }, 4, 0, 8, 1},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(s.rebuilds, m.softproofRebuilds());
        EXPECT_EQ(s.busy, m.softproofState());
        EXPECT_EQ(s.last_id, m.lastSoftproofRebuildId());
        EXPECT_EQ(s.mode, m.printJob_()->softproof_mode());
    }
    EXPECT_EQ(8, doc.softproofDoneId);
}

TEST_F(softproof_test, the_print_job_records_the_mode_and_only_the_rebuild_builds_tables)
{
    Main &m = window_on_file_printer();
    printjob *job = m.printJob_();
    ASSERT_NE(nullptr, job);
    ASSERT_NE(nullptr, job->get_cache());
    const int32_t before = job->get_cache()->get_softproof_state();
    job->setup_softproof(1, 0, 0, 77);
    EXPECT_EQ(1, job->softproof_mode());
    EXPECT_EQ(before, job->get_cache()->get_softproof_state());
    EXPECT_EQ(0, job->reinit_softproof(job->get_prefs(), 77)) << env_->log();
    EXPECT_EQ(77, job->get_cache()->get_softproof_state());
    job->setup_softproof(0, 0, 0, 0);
    EXPECT_EQ(0, job->softproof_mode());
    EXPECT_EQ(77, job->get_cache()->get_softproof_state());
}

TEST_F(softproof_test, a_rebuild_runs_in_the_input_thread_and_reports_its_id)
{
    Main &m = window_on_file_printer();
    ASSERT_EQ(0, m.initMainClass());
    // Without a job the input thread reads files (its mode 2 comes first).
    InputThread *input = m.readerThread(m.composed().havePrintJob ? 1 : 2);
    ASSERT_NE(nullptr, input);
    QSignalSpy done(input, &InputThread::reinit_softproof_done);
    switch_proof(m, true);
    const int32_t id = m.composed().softproofRequestId;
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(id, done.takeFirst().at(0).toInt());
    QTRY_COMPARE_WITH_TIMEOUT(m.composed().softproofDoneId, id, 10000);
    EXPECT_EQ(0, m.softproofState());
    EXPECT_EQ(id, m.printJob_()->get_cache()->get_softproof_state());
}

} // namespace
