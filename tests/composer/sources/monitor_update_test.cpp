// One update of the print monitor decided from the job's flags, what the server said, the
// previous state, the job id, the print path's pages and error, and the finished count.
#include <gtest/gtest.h>

#include "composer/sources/qt_app.h"
#include "sources/monitor_update.h"

namespace {

// Checks monitor_decide row by row: an update_case holds the inputs of one update and the outcome
// it must give, and the parameterised test copies the inputs into monitor_inputs and compares the
// outcome field by field. What has to survive between updates goes through the caller: state and
// finished_count of one outcome are the previous_state and finished_count of the next update. The
// table starts each row from a state of its own, while the last test closes that loop over ten
// updates. Rows are filled by position, so a field added or moved here changes the meaning of all
// of them.
struct update_case {
    const char *what;
    // inputs
    int32_t flags;
    // JOB_GONE ends the job if it was seen before or the print path is done; JOB_NO_ANSWER keeps
    // the previous state, because a silent server says nothing about the job.
    job_lookup lookup;
    // Whether an earlier update found the job. A job that is gone but was never seen, with the
    // print still running, stays in spooling.
    bool seen;
    // A job_id of -1 means that there is no queue job, and a done of 100 that the print path has
    // ended. The page counts from 0, so the text shows page + 1.
    int32_t job_id, done, previous, count, pages, page, progress, error;
    // outcome
    int32_t state, reason;
    const char *text;
    // While spooling this is (page * 100 + progress) / pages, cut to a whole number: page 1 at 50
    // of 4 pages gives 150 / 4 = 37. Zero pages give 0 instead of a division. The other states
    // give 0.
    int32_t percent;
    bool bar;
    // Goes up by one on a finished or cancelled update and back to 0 on the others; finished
    // becomes true when it reaches 6.
    int32_t finished_count;
    bool finished;
};

const job_lookup F = JOB_FOUND, G = JOB_GONE, N = JOB_NO_ANSWER;

// States are 1 spooling, 2 waiting, 3 printing, 4 deleting and 5 finished. Reasons are 0 none, 1
// out of paper, 2 error, 3 offline and 5 cancelled. Cancelling keeps the state the job had and
// only sets the reason, which is why the cancelled rows still show 3 or 1.
const update_case cases[] = {
    // Spooling: no job id yet, whatever the flags say.
    {"4 pages, page index 1 at 50 %", 0, N, false, -1, 0, 0, 0, 4, 1, 50, 0,
     1, 0, "Spooling page 2/4", 37, true, 0, false},
    {"flags are ignored without a job id", MONITOR_FINISHED, F, false, -1, 0, 0, 3, 4, 0, 0, 0,
     1, 0, "Spooling page 1/4", 0, true, 0, false},
    {"last page done", 0, N, false, -1, 0, 1, 0, 4, 3, 100, 0,
     1, 0, "Spooling page 4/4", 100, true, 0, false},
    {"no pages: no division", 0, N, false, -1, 0, 0, 0, 0, 0, 50, 0,
     1, 0, "Spooling page 1/0", 0, true, 0, false},
    // Into a file or a stream: no queue job, the print path's end is the job's end.
    {"printed without a queue job: finished", 0, N, false, -1, 100, 1, 0, 4, 3, 100, 0,
     5, 0, "Printing finished", 0, false, 1, false},
    {"printed without a queue job: sixth ends the dialog", 0, N, false, -1, 100, 5, 5, 4, 3, 100, 0,
     5, 0, "Printing finished", 0, false, 6, true},
    // Waiting in the queue.
    {"waiting alone", MONITOR_WAITING, F, true, 7, 0, 1, 0, 4, 3, 100, 0,
     2, 0, "Job is waiting", 0, false, 0, false},
    {"waiting resets the finished count", MONITOR_WAITING, F, true, 7, 100, 5, 4, 4, 3, 100, 0,
     2, 0, "Job is waiting", 0, false, 0, false},
    {"waiting and offline", MONITOR_WAITING | MONITOR_OFFLINE, F, true, 7, 0, 2, 0, 4, 3, 100, 0,
     2, 0, "Job is waiting", 0, false, 0, false},
    // Printing, deleting, finished.
    {"printing", MONITOR_PRINTING, F, true, 7, 0, 2, 0, 4, 3, 100, 0,
     3, 0, "Printing", 0, true, 0, false},
    {"printed counts as printing", MONITOR_PRINTED, F, true, 7, 0, 1, 0, 4, 3, 100, 0,
     3, 0, "Printing", 0, true, 0, false},
    {"printing and offline", MONITOR_PRINTING | MONITOR_OFFLINE, F, true, 7, 0, 3, 0, 4, 3, 100, 0,
     3, 3, "Printing - Offline", 0, true, 0, false},
    {"printing out of paper wins over offline",
     MONITOR_PRINTING | MONITOR_OFFLINE | MONITOR_OUT_OF_PAPER, F, true, 7, 0, 3, 0, 4, 3, 100, 0,
     3, 1, "Printing - Out of paper", 0, true, 0, false},
    {"error reason", MONITOR_PRINTING | MONITOR_ERROR, F, true, 7, 0, 3, 0, 4, 3, 100, 0,
     3, 2, "Printing - Error", 0, true, 0, false},
    {"deleting", MONITOR_DELETING | MONITOR_PRINTING, F, true, 7, 0, 3, 0, 4, 3, 100, 0,
     4, 0, "Deleting", 0, false, 0, false},
    {"finished: first of six", MONITOR_FINISHED, F, true, 7, 100, 3, 0, 4, 3, 100, 0,
     5, 0, "Printing finished", 0, false, 1, false},
    {"finished: fifth", MONITOR_FINISHED, F, true, 7, 100, 5, 4, 4, 3, 100, 0,
     5, 0, "Printing finished", 0, false, 5, false},
    {"finished: sixth ends the dialog", MONITOR_FINISHED, F, true, 7, 100, 5, 5, 4, 3, 100, 0,
     5, 0, "Printing finished", 0, false, 6, true},
    {"a state between two finished updates resets the count", MONITOR_PRINTING, F, true, 7, 100,
     5, 3, 4, 3, 100, 0, 3, 0, "Printing", 0, true, 0, false},
    // Cancelled in CUPS.
    {"cancelled after printing", MONITOR_CANCELLED, F, true, 7, 0, 3, 0, 4, 3, 100, 0,
     3, 5, "Cancelled - ", 0, true, 1, false},
    {"cancelled while spooling", MONITOR_CANCELLED, F, true, 7, 0, 1, 2, 4, 1, 50, 0,
     1, 5, "Spooling page 2/4 - ", 37, true, 3, false},
    {"cancelled: sixth ends the dialog", MONITOR_CANCELLED, F, true, 7, 0, 3, 5, 4, 3, 100, 0,
     3, 5, "Cancelled - ", 0, true, 6, true},
    // Held jobs: paused or processing flags keep the previous state.
    {"paused keeps the state it had", MONITOR_PAUSED, F, true, 7, 0, 3, 0, 4, 3, 100, 0,
     3, 0, "Printing", 0, true, 0, false},
    {"processing keeps waiting", MONITOR_PROCESSING, F, true, 7, 0, 2, 0, 4, 3, 100, 0,
     2, 0, "", 0, false, 0, false},
    // The server that forgot the job, or gives no answer.
    {"gone after it was seen: finished", 0, G, true, 7, 0, 3, 0, 4, 3, 100, 0,
     5, 0, "Printing finished", 0, false, 1, false},
    {"gone after the print path ended: finished", 0, G, false, 7, 100, 1, 2, 4, 3, 100, 0,
     5, 0, "Printing finished", 0, false, 3, false},
    {"gone before it was seen, print still running", 0, G, false, 7, 0, 1, 0, 4, 2, 0, 0,
     1, 0, "Spooling page 3/4", 50, true, 0, false},
    {"no answer keeps printing", 0, N, true, 7, 100, 3, 0, 4, 3, 100, 0,
     3, 0, "Printing", 0, true, 0, false},
    {"no answer keeps finished", 0, N, true, 7, 100, 5, 2, 4, 3, 100, 0,
     5, 0, "Printing finished", 0, false, 3, false},
    // An error of the print path.
    {"error code while spooling", 0, N, false, -1, 0, 1, 0, 4, 1, 50, -5,
     1, 0, "ERROR: printing failed!", 37, true, 0, false},
    {"error code after the job is queued", MONITOR_PRINTING, F, true, 7, 0, 3, 0, 4, 3, 100, -1,
     3, 0, "ERROR: printing failed!", 0, true, 0, false},
};

// A case in test messages: what it shows.
void PrintTo(const update_case &c, std::ostream *out) { *out << c.what; }

// Adds nothing to the base class; it binds the parameter type and gives the suite its name.
class monitor_update : public ::testing::TestWithParam<update_case> {};

TEST_P(monitor_update, follows_the_table)
{
    qf_test::qt_app();
    const update_case &c = GetParam();
    // Filled by field name, because the order in update_case is not relied on to match this
    // struct.
    monitor_inputs in;
    in.flags = c.flags;
    in.lookup = c.lookup;
    in.job_seen = c.seen;
    in.job_id = c.job_id;
    in.done_percent = c.done;
    in.previous_state = c.previous;
    in.finished_count = c.count;
    in.page_count = c.pages;
    in.current_page = c.page;
    in.page_progress = c.progress;
    in.error_code = c.error;
    const monitor_outcome out = monitor_decide(in);
    EXPECT_EQ(c.state, out.state);
    EXPECT_EQ(c.reason, out.reason);
    EXPECT_EQ(c.text, out.text.toStdString());
    EXPECT_EQ(c.percent, out.percent);
    EXPECT_EQ(c.bar, out.set_bar);
    EXPECT_EQ(c.finished_count, out.finished_count);
    EXPECT_EQ(c.finished, out.finished);
    // The table has no column for this: an error code other than 0 must set failed in whatever
    // state the job is.
    EXPECT_EQ(c.error != 0, out.failed);
}

// Test names may hold only letters, digits and underscores, so the row's index is used here; the
// description reaches the messages through PrintTo.
INSTANTIATE_TEST_SUITE_P(monitor, monitor_update, ::testing::ValuesIn(cases),
                         [](const auto &info) { return "case_" + std::to_string(info.index); });

// Six finished updates in a row end the dialog; a state in between starts the count again.
TEST(monitor_update_run, six_finished_updates_in_a_row_end_it)
{
    qf_test::qt_app();
    // The count runs 0, 1, 2, then back to 0 at index 3, and from 1 to 6 over the indexes 4 to 9.
    // Without the reset the sixth finished update would already come at index 7.
    const int32_t sequence[] = {MONITOR_PRINTING, MONITOR_FINISHED, MONITOR_FINISHED,
                                MONITOR_PRINTING, MONITOR_FINISHED, MONITOR_FINISHED,
                                MONITOR_FINISHED, MONITOR_FINISHED, MONITOR_FINISHED,
                                MONITOR_FINISHED};
    // One object serves the whole run, so a value not set again in the loop stays the same from
    // update to update.
    monitor_inputs in;
    in.job_id = 3;
    in.lookup = JOB_FOUND;
    in.page_count = 1;
    int ended_at = -1;
    for (int i = 0; i < (int)(sizeof(sequence) / sizeof(sequence[0])); i++) {
        in.flags = sequence[i];
        const monitor_outcome out = monitor_decide(in);
        // Hands the outcome back as the next input; without these two lines the count would start
        // from the same value each time and never reach 6.
        in.previous_state = out.state;
        in.finished_count = out.finished_count;
        // Keeps the first index that ended the dialog, so an end that comes too early is reported
        // with its place.
        if (out.finished && ended_at < 0)
            ended_at = i;
    }
    EXPECT_EQ(9, ended_at);
}

} // namespace
