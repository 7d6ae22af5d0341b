// The print monitor's view of a CUPS job from prepared server answers: flags from the job's
// state and its printer's state and reasons, a job the server does not know against a server
// that does not answer, cancelling as this process's user, the flag texts and names, and the
// spooler window program started from an argument list.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "common/cupsd_harness.h"
#include "common/test_env.h"
#include "composer/sources/canned_ipp_server.h"
#include "composer/sources/marking_translator.h"
#include "composer/sources/monitor_host.h"
#include "composer/sources/qt_app.h"
#include "sources/monitor_status.h"

namespace {

using namespace qf_test;

// Drives the job status and cancel calls against a server with prepared answers. A server test
// builds one IPP answer, starts a canned_ipp_server from it, directs the CUPS calls there with a
// cups_server_redirect, makes the call under test and then reads back the requests that arrived.
// The answer is deleted as soon as the server is built, and the requests handed back belong to the
// test, which frees them with ippDelete. The text and name tests need no server, and the last test
// starts a child program through PATH and reads the argument it recorded.
ipp_t *new_answer()
{
    ipp_t *a = ippNew();
    ippSetVersion(a, 2, 0);
    ippSetStatusCode(a, IPP_STATUS_OK);
    ippSetRequestId(a, 1);
    // IPP wants attributes-charset first and attributes-natural-language second in the operation
    // group, so both go in before any job or printer attribute.
    ippAddString(a, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
    ippAddString(a, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language", nullptr,
                 "en");
    return a;
}

// One answer for both requests of a status query: the job (unless job_state is 0) and its
// printer with the reasons given.
ipp_t *job_answer(int job_state, int printer_state, std::vector<const char *> reasons)
{
    ipp_t *a = new_answer();
    // With job_state 0 the whole job group is left out: the server still answers with an OK status
    // but names no job, which the lookup must report as JOB_GONE.
    if (job_state) {
        ippAddInteger(a, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 7);
        ippAddString(a, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr,
                     "ipp://localhost/printers/qfmon");
        // The owner differs from the user running the test, so the cancel test can tell which of
        // the two names was sent.
        ippAddString(a, IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name", nullptr,
                     "someone-else");
        ippAddInteger(a, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", job_state);
        // Closes the job group before the printer's attributes begin.
        ippAddSeparator(a);
    }
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "qfmon");
    ippAddInteger(a, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", printer_state);
    // An IPP attribute carries at least one value, so an empty list adds no attribute at all.
    if (!reasons.empty())
        ippAddStrings(a, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons",
                      (int)reasons.size(), nullptr, reasons.data());
    return a;
}

// A loopback port nobody listens on.
int closed_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was zeroed by memset, so the kernel picks a free one here; getsockname then reads
    // which one it was.
    bind(fd, (sockaddr *)&a, sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd, (sockaddr *)&a, &len);
    // The socket never listened, and closing it gives the port back, so a connection to that port
    // is refused while no other process binds it.
    close(fd);
    return ntohs(a.sin_port);
}

// Compares by operation name, so a failed check prints Cancel-Job and not a number.
std::string op_name(ipp_t *request) { return ippOpString(ippGetOperation(request)); }

// Gives an empty string when the attribute is missing or holds no string, so a check on the result
// fails normally and no std::string is built from a null pointer.
std::string value(ipp_t *request, const char *name)
{
    // IPP_TAG_ZERO matches a value of any type, which is needed because job-uri is a URI while
    // requesting-user-name is a name.
    ipp_attribute_t *a = ippFindAttribute(request, name, IPP_TAG_ZERO);
    return a && ippGetString(a, 0, nullptr) ? ippGetString(a, 0, nullptr) : "";
}

// The job's state picks the main bit, and 0x20 is added when the first reason is exactly
// offline-report: pending gives 0x80000, and offline 0x80020. The stopped, canceled and completed
// rows carry the same reason and must not get 0x20.
TEST(job_status_flags, from_the_job_state_and_its_printer)
{
    struct flags_case {
        const char *what;
        // IPP's own numbers: jobs run from 3 (pending) to 9 (completed), printers are 3 idle, 4
        // processing and 5 stopped. A held job (4) takes its flag from the printer: idle 0x800,
        // processing 0x10, stopped or unknown 0x1.
        int job_state, printer_state;
        std::vector<const char *> reasons;
        int32_t flags;
    } cases[] = {
        {"pending", 3, 3, {"none"}, 0x80000},
        {"pending on an offline printer", 3, 4, {"offline-report"}, 0x80020},
        {"held, printer idle", 4, 3, {"none"}, 0x800},
        {"held, printer processing", 4, 4, {"none"}, 0x10},
        {"held, printer stopped", 4, 5, {"none"}, 0x1},
        {"held, printer state unknown", 4, 0, {"none"}, 0x1},
        {"held, printer idle and offline", 4, 3, {"offline-report"}, 0x820},
        {"processing", 5, 4, {"none"}, 0x10},
        {"processing on an offline printer", 5, 4, {"offline-report"}, 0x30},
        {"offline only as the first reason", 5, 4, {"media-empty-error", "offline-report"}, 0x10},
        {"offline but more than the report", 5, 4, {"offline-report-x"}, 0x10},
        {"stopped", 6, 5, {"offline-report"}, 0x1},
        {"canceled", 7, 3, {"offline-report"}, 0x8000},
        {"aborted", 8, 3, {"none"}, 0x8000},
        {"completed", 9, 3, {"offline-report"}, 0x100000},
        {"a state no table row has", 2, 3, {"none"}, 0},
    };
    for (const flags_case &c : cases) {
        SCOPED_TRACE(c.what);
        ipp_t *a = job_answer(c.job_state, c.printer_state, c.reasons);
        canned_ipp_server server(a);
        ippDelete(a);
        cups_server_redirect to(server.server());
        // Starts at a value other than the expected one, so a call that leaves it unset is
        // noticed.
        job_lookup lookup = JOB_NO_ANSWER;
        EXPECT_EQ(c.flags, get_job_status_flags("qfmon", 7, &lookup));
        EXPECT_EQ(JOB_FOUND, lookup);
        std::vector<ipp_t *> got = server.requests();
        // Must stop the test on failure, since got[0] and got[1] are read below.
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ("Get-Job-Attributes", op_name(got[0]));
        EXPECT_NE(std::string::npos, value(got[0], "job-uri").find("/jobs/7"));
        EXPECT_EQ("Get-Printer-Attributes", op_name(got[1]));
        EXPECT_NE(std::string::npos, value(got[1], "printer-uri").find("/printers/qfmon"));
        for (ipp_t *r : got)
            ippDelete(r);
    }
}

TEST(job_status_flags, a_job_the_server_does_not_know_against_no_answer)
{
    {
        ipp_t *a = job_answer(0, 3, {"none"});
        canned_ipp_server server(a);
        ippDelete(a);
        cups_server_redirect to(server.server());
        job_lookup lookup = JOB_NO_ANSWER;
        EXPECT_EQ(0, get_job_status_flags("qfmon", 7, &lookup));
        EXPECT_EQ(JOB_GONE, lookup);
        std::vector<ipp_t *> got = server.requests();
        // Once the job is known to be gone, the printer is not asked: one request and no second.
        EXPECT_EQ(1u, got.size());
        for (ipp_t *r : got)
            ippDelete(r);
    }
    // The block above has ended its server and redirect, so this query meets a port without a
    // listener. The flags are 0 in both halves; only lookup tells a forgotten job from a silent
    // server.
    cups_server_redirect nowhere("127.0.0.1:" + std::to_string(closed_port()));
    job_lookup lookup = JOB_FOUND;
    EXPECT_EQ(0, get_job_status_flags("qfmon", 7, &lookup));
    EXPECT_EQ(JOB_NO_ANSWER, lookup);
}

TEST(job_status_flags, the_queue_name_is_cut_to_its_record)
{
    ipp_t *a = job_answer(5, 4, {"none"});
    canned_ipp_server server(a);
    ippDelete(a);
    cups_server_redirect to(server.server());
    // The record keeps 63 characters of the name, so of these 100 the URI must show 63 in a row
    // and never 64.
    const std::string queue(100, 'q');
    // A caller that does not need the lookup result may pass null for it.
    get_job_status_flags(queue.c_str(), 7, nullptr);
    std::vector<ipp_t *> got = server.requests();
    ASSERT_EQ(2u, got.size());
    const std::string uri = value(got[1], "printer-uri");
    EXPECT_NE(std::string::npos, uri.find("/printers/" + queue.substr(0, 63)));
    EXPECT_EQ(std::string::npos, uri.find(queue.substr(0, 64)));
    for (ipp_t *r : got)
        ippDelete(r);
}

// The job is looked up first and cancelled second; the same prepared answer goes back for both
// requests.
TEST(cancel_cups_job, cancels_the_job_as_this_processs_user)
{
    ipp_t *a = job_answer(5, 4, {"none"});
    canned_ipp_server server(a);
    ippDelete(a);
    cups_server_redirect to(server.server());
    cancel_cups_job("qfmon", 7);
    std::vector<ipp_t *> got = server.requests();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ("Get-Job-Attributes", op_name(got[0]));
    EXPECT_EQ("Cancel-Job", op_name(got[1]));
    EXPECT_NE(std::string::npos, value(got[1], "job-uri").find("/jobs/7"));
    // Not the job's owner the server reported: the server decides what this user may do.
    EXPECT_EQ(cupsUser(), value(got[1], "requesting-user-name"));
    for (ipp_t *r : got)
        ippDelete(r);
}

TEST(cancel_cups_job, sends_nothing_for_a_job_the_server_does_not_know)
{
    ipp_t *a = job_answer(0, 3, {"none"});
    canned_ipp_server server(a);
    ippDelete(a);
    cups_server_redirect to(server.server());
    cancel_cups_job("qfmon", 7);
    std::vector<ipp_t *> got = server.requests();
    // The lookup is the one request; a second would be a Cancel-Job for a job the server has no
    // record of.
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("Get-Job-Attributes", op_name(got[0]));
    for (ipp_t *r : got)
        ippDelete(r);
}

// The whole value must equal a table row. 0x3 consists of two bits that have texts of their own,
// and still gives unknown.
TEST(status_text, every_flag_of_the_table_and_unknown)
{
    qt_app();
    const std::pair<int32_t, const char *> rows[] = {
        {0x2, "Error"},         {0x1, "Paused"},
        {0x4, "Deleting"},      {0x8, "Paper jam"},
        {0x40, "Out of paper"}, {0x4000, "Cover open"},
        {0x400, "Manual feed expected"}, {0x2000, "Supplies low"},
        {0x80000, "Waiting"},   {0x10, "Printing"},
        {0x20, "Offline"},      {0x80, "Printing finished"},
        {0x100, "Job deleted"}, {0x1000, "Completed"},
        {0x8000, "Cancelled"},  {0x800, "Processing"},
        {0x100000, "Printing finished"}, {0x200, "unknown"},
        {0x3, "unknown"},       {0, "unknown"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.second, status_text(row.first).toStdString()) << row.first;
    // The rows above ran without this translator and so gave the plain texts. Now texts of the
    // printmonitor context carry a mark, and unknown comes back without one because it is not
    // looked up there.
    marking_translator translator({QStringLiteral("printmonitor")});
    EXPECT_EQ("[printmonitor]Cover open", status_text(0x4000).toStdString());
    EXPECT_EQ("unknown", status_text(0x200).toStdString());
}

// Names follow in the order of the bits, joined by " - ", and the size includes the end of the
// string. "PAUSED - ERROR" has 14 characters: size 15 holds it, size 14 stops after PAUSED, and
// size 6 cannot take even PAUSED with its terminator. A flag without a name adds nothing, and text
// already in the buffer is kept.
TEST(job_status_names, appends_whole_names_while_they_fit)
{
    struct names_case {
        const char *start;
        int32_t flags;
        size_t size;
        const char *out;
    } cases[] = {
        {"", 0x13, 64, "PAUSED - ERROR - Printing"},
        {"Job", 0x20, 64, "Job - OFFLINE"},
        {"", 0x1FFF, 300,
         "PAUSED - ERROR - DELETING - SPOOLING - Printing - OFFLINE - PAPEROUT - PRINTED - "
         "DELETED - BLOCKED_DEVQ - USER_INTERVENTION - Restarting - COMPLETE"},
        {"", 0x3, 7, "PAUSED"},
        {"", 0x3, 15, "PAUSED - ERROR"},
        {"", 0x3, 14, "PAUSED"},
        {"", 0x3, 6, ""},
        {"", 0x80000, 64, ""},
        {"x", 0, 64, "x"},
    };
    for (const names_case &c : cases) {
        char buffer[400];
        // The filler makes a write at the first byte after the allowed size visible; the largest
        // size used, 300, stays inside the 400 bytes.
        std::memset(buffer, '#', sizeof(buffer));
        std::strcpy(buffer, c.start);
        job_status_names(c.flags, buffer, c.size);
        EXPECT_STREQ(c.out, buffer) << c.flags << " in " << c.size;
        EXPECT_EQ('#', buffer[c.size]) << "written past the buffer";
    }
}

// Children of this process that have ended and were not reaped.
int zombie_children()
{
    int zombies = 0;
    DIR *d = opendir("/proc");
    // If /proc cannot be opened the loop ends at once and the count is 0.
    while (struct dirent *e = d ? readdir(d) : nullptr) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // The program name stands in parentheses and may itself hold spaces or a ')', so the
        // fields are read from the last one: in "12 (a) b) Z 5" the state is Z and the parent 5.
        size_t close_paren = line.rfind(')');
        if (close_paren == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close_paren + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == getpid() && state == 'Z')
            zombies++;
    }
    if (d)
        closedir(d);
    return zombies;
}

TEST(start_printer_monitor, starts_the_program_with_the_queue_as_one_argument)
{
    const std::string dir = make_temp_dir("qfmonitor");
    const std::string record = dir + "/argv";
    scoped_env path("PATH"), record_env("QF_MONITOR_RECORD");
    const char *old = std::getenv("PATH");
    // The test's own directory comes first, so its program is found before one installed on the
    // system; the rest of PATH stays usable.
    path.set((std::string(QF_TEST_SOURCE_DIR) + "/composer/sources/standins:" +
              (old ? old : "/usr/bin:/bin"))
                 .c_str());
    record_env.set(record.c_str());
    // The cut is counted in bytes: 230 letters, the two bytes of one UTF-8 character and "xy" make
    // 234, so "z-tail" is lost.
    const std::string long_queue = std::string(230, 'q') + "\xc3\xa9xyz-tail";
    struct monitor_case {
        std::string queue;
        std::string argument;
    } cases[] = {
        {"Photo", "-PPhoto"},
        {"my queue; touch " + dir + "/owned $(id)", "-Pmy queue; touch " + dir + "/owned $(id)"},
        {long_queue, "-P" + long_queue.substr(0, 234)},
    };
    for (const monitor_case &c : cases) {
        // Removes the previous row's record, since the wait below takes the file's existence as
        // the sign that the program ran.
        unlink(record.c_str());
        start_printer_monitor(c.queue.c_str());
        // Checked right after the call: starting the program must leave no ended child for the
        // caller to reap.
        EXPECT_EQ(0, zombie_children());
        ASSERT_TRUE(wait_events([&] { return exists(record); }, 30000)) << c.queue;
        // The record holds this one argument and a line end, so a queue name split at its spaces
        // would fail here.
        EXPECT_EQ(c.argument + "\n", read_file(record));
    }
    // The second queue name contains a touch command. Had a shell read the name, this file would
    // exist.
    EXPECT_FALSE(exists(dir + "/owned"));
    remove_tree(dir);
}

} // namespace
