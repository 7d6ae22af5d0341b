// The composer's IPP client against a private scheduler with two queues on file: devices:
// printers and jobs read back as ipptool reports them, jobs held, released and cancelled, a
// remote record whose URI names no port, driver data from a queue's PPD; against servers that
// refuse, stall or never take the connection; and against prepared answers.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

#include "common/cupsd_suite.h"
#include "common/test_env.h"
#include "composer/sources/canned_ipp_server.h"
#include "settings/ppd_blob.h"
#include "sources/ipp_client.h"

namespace {

using namespace qf_test;

// Checks the IPP client against servers of differing behaviour. The scheduler tests build two
// queues on a private cupsd and compare the client's records with the text ipptool prints for the
// same objects. The stalled server tests open loopback sockets that refuse or hang and check that
// the caller's records survive, while the canned answer tests feed a prepared message in and
// inspect both the parsed records and the requests that reached the server. A test that needs a
// particular server creates a cups_server_redirect before it calls the client. The pure tests
// check name lookup and URI parsing on plain values.
const char front[] = "qfmon_front";   // stopped, so that its jobs stay pending
const char blob_queue[] = "qfmon_blob";   // a PPD with driver data
// Holds control bytes but no zero byte, because the driver data test turns the result into a
// std::string, which ends at the first zero. The space after \x03 also ends the escape: a
// following d would be read as another hex digit.
const std::string blob_data = "EXData block: \x01\x02\x03 driver data of the queue";

// The attributes ipptool -tv reports for a test file against uri: name -> value text, of the
// groups whose attributes follow the line with group (the last group wins).
std::vector<std::map<std::string, std::string>> ipptool_groups(const std::string &uri,
                                                                const char *test_file)
{
    std::string out;
    // The exit code is not looked at. Callers judge the run by whether a group holds the attribute
    // they need.
    run_program({"ipptool", "-tv", uri, test_file}, &out);
    std::vector<std::map<std::string, std::string>> groups;
    size_t at = 0;
    bool in_answer = false;
    while (at < out.size()) {
        // The last line may lack its newline: end is then npos, the line takes the rest of the
        // text and at moves to the end, which stops the loop.
        size_t end = out.find('\n', at);
        std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        size_t lead = line.find_first_not_of(' ');
        if (lead == std::string::npos)
            continue;
        line = line.substr(lead);
        // Attribute lines before this marker belong to the request that was sent. Taking them in
        // would mix the request's values with the server's, so they are skipped until in_answer is
        // set.
        if (line.compare(0, 8, "RECEIVED") == 0 || line.find("Received") == 0) {
            in_answer = true;
            continue;
        }
        // An attribute line has the form name (tag) = value. In "printer-state (enum) = idle",
        // open is 13 and eq is 19, so the name is the first 13 characters and the value starts at
        // 19 + 4 = 23.
        size_t open = line.find(" (");
        size_t eq = line.find(") = ");
        // A separator opens a new group even when nothing follows it, so the result can contain
        // empty groups. Callers pass over them by testing for a key such as printer-name or
        // job-id.
        if (line == "--" || line.find("-- separator --") != std::string::npos) {
            groups.emplace_back();
            continue;
        }
        if (!in_answer || open == std::string::npos || eq == std::string::npos || eq < open)
            continue;
        std::string name = line.substr(0, open);
        // The charset attribute comes first in an IPP message, so it marks the start of another
        // answer. The test for an empty list makes sure that back() below has a group to return.
        if (name == "attributes-charset" || groups.empty())
            groups.emplace_back();
        // A name that occurs twice in one group keeps its later value.
        groups.back()[name] = line.substr(eq + 4);
    }
    return groups;
}

// The first value of an ipptool value list.
std::string first_value(const std::string &v)
{
    // Without a comma find gives npos and the whole text is returned. "media-empty,toner-low"
    // gives "media-empty", which matches a record that has room for one value.
    return v.substr(0, v.find(','));
}

// Returns the first group that names a printer, which passes over the group of operation
// attributes. An empty map means ipptool reported no printer, so callers that go on to compare
// fields should test for that first.
std::map<std::string, std::string> ipptool_printer(const std::string &queue, int port)
{
    std::string uri = "ipp://localhost:" + std::to_string(port) + "/printers/" + queue;
    for (auto &g : ipptool_groups(uri, "get-printer-attributes.test"))
        if (g.count("printer-name"))
            return g;
    return {};
}

// Fixture with a running scheduler and two queues: front is stopped and has no PPD, blob_queue is
// idle and has one. The class hands itself to cupsd_suite as template argument, which lets the
// base reach the static functions prepare and add_queues declared here.
class ipp_client_test : public cupsd_suite<ipp_client_test> {
public:
    // The tests and ipptool reach the scheduler as localhost with a port number, so it has to
    // listen on loopback TCP as well.
    static void prepare(cupsd_harness &cupsd) { cupsd.listen_on_loopback(); }
    // Returns true when the PPD was written and the three commands exited with 0. The && chain
    // also fixes the order: front has to exist before cupsdisable can stop it.
    static bool add_queues(cupsd_harness &cupsd)
    {
        std::string ppd = cupsd.dir() + "/blob.ppd";
        std::string text = read_file(std::string(QF_TEST_SOURCE_DIR) + "/ppd/data/test-photo.ppd");
        FILE *f = std::fopen(ppd.c_str(), "w");
        // The driver data is appended to a copy of the test PPD in the scheduler's directory, so
        // the source tree stays as it is. The conditions run left to right: the blob is written
        // after the complete PPD text, and a null f is not used.
        if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
            ppd_write_blob(f, "EXData", blob_data.data(), blob_data.size()) != 0) {
            if (f)
                std::fclose(f);
            return false;
        }
        // Closing flushes the buffered tail. If lpadmin ran before this, it could read a PPD
        // without the end of its driver data.
        std::fclose(f);
        // A disabled queue stops printing but goes on accepting jobs. The submit function depends
        // on that: its jobs are taken and then wait. The text after -r gives the printer a state
        // message to compare.
        return cupsd.cups_command({"lpadmin", "-p", front, "-E", "-v", "file:/dev/null", "-D",
                                   "Front desk", "-L", "Room 2"}) == 0 &&
               cupsd.cups_command({"cupsdisable", "-r", "Paused for the monitor", front}) == 0 &&
               cupsd.cups_command({"lpadmin", "-p", blob_queue, "-E", "-v", "file:/dev/null", "-P",
                                   ppd}) == 0;
    }

protected:
    // Sends a small job to the stopped queue: its id, or 0.
    int submit(const char *title)
    {
        std::string file = cupsd_->dir() + "/job.txt";
        write_file(file, "a job for the monitor\n");
        std::string out;
        cupsd_->cups_command({"lp", "-d", front, "-t", title, file}, &out);
        size_t dash = out.find(std::string(front) + "-");
        // The lp command answers with an id such as qfmon_front-12. The name has 11 characters and
        // sizeof(front) is 12 because it counts the closing zero, so the sum steps over the dash
        // as well and atoi starts at the 1. It stops at the first character that is no digit.
        return dash == std::string::npos ? 0 : std::atoi(out.c_str() + dash + sizeof(front));
    }
    static std::string port() { return std::to_string(cupsd_->loopback_port()); }
};

// Loads the whole printer list and compares it field by field with ipptool, then refreshes one
// record in place to see which fields get_printer_attrs overwrites. The expected values are looked
// up with operator[], so an attribute that ipptool did not report counts as empty text and the
// record's field must be empty too.
TEST_F(ipp_client_test, PrintersReadAsIpptoolReportsThem)
{
    // Over the scheduler's port, as ipptool reaches it, so that both see the same URIs.
    cups_server_redirect tcp("localhost:" + port());
    testing::internal::CaptureStdout();
    ipp_printer_list list = {0, nullptr};
    int loaded = printer_list_load(&list);
    // The captured text is fetched before the ASSERT on loaded. With the order swapped, a failed
    // load would leave the test while standard output is still captured.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");   // no trace output
    ASSERT_EQ(loaded, IPP_CLIENT_OK);
    EXPECT_EQ(list.count, 2);
    for (const char *queue : {front, blob_queue}) {
        SCOPED_TRACE(queue);
        int i = printer_list_find(&list, queue);
        ASSERT_GE(i, 0);
        const ipp_printer &p = list.printers[i];
        std::map<std::string, std::string> want = ipptool_printer(queue, cupsd_->loopback_port());
        ASSERT_FALSE(want.empty()) << "ipptool gave no printer";
        EXPECT_EQ(p.name, want["printer-name"]);
        // The server may report several URIs, and the record holds one of them, the first. The
        // state reasons below are treated the same way.
        EXPECT_EQ(p.uri, first_value(want["printer-uri-supported"]));
        EXPECT_EQ(p.info, want["printer-info"]);
        EXPECT_EQ(p.more_info, want["printer-more-info"]);
        EXPECT_EQ(p.state_message, want["printer-state-message"]);
        EXPECT_EQ(p.state_reasons, first_value(want["printer-state-reasons"]));
        EXPECT_EQ(p.location, want["printer-location"]);
        // When ipptool is not given the device URI, the value that add_queues passed to lpadmin
        // serves as the expected one.
        if (want.count("device-uri")) {
            EXPECT_EQ(p.device_uri, want["device-uri"]);
        } else {
            EXPECT_STREQ(p.device_uri, "file:/dev/null");
        }
        // The client derives two fields from the one printer-type number. A value of 0x10003 would
        // have bit 0x2 set, so is_local is 0, and masking with 0x10001 leaves class_flags at
        // 0x10001.
        int type = std::atoi(want["printer-type"].c_str());
        EXPECT_EQ(p.is_local, (type & 2) ? 0 : 1);
        EXPECT_EQ(p.class_flags, type & 0x10001);
        EXPECT_EQ(p.accepting, want["printer-is-accepting-jobs"] == "true" ? 1 : 0);
        // The tool prints the state as a word while the record holds the IPP number: idle is 3,
        // processing 4 and stopped 5. A word other than stopped or idle is expected as 4.
        EXPECT_EQ(std::to_string(p.state), want["printer-state"] == "stopped" ? "5"
                                           : want["printer-state"] == "idle"  ? "3"
                                                                              : "4");
        // Loading the list fetches no jobs; that takes a separate get_printer_jobs call.
        EXPECT_EQ(p.job_count, 0);
        EXPECT_EQ(p.jobs, nullptr);
    }
    int i = printer_list_find(&list, front);
    EXPECT_STREQ(list.printers[i].info, "Front desk");
    EXPECT_EQ(list.printers[i].state, 5);

    // A refresh keeps name and URI without identity and takes them with it; the rest comes
    // from the server.
    ipp_printer &p = list.printers[i];
    // Planted values differ from the server's, so each check below can tell a kept field from a
    // refreshed one. With identity 0 the planted URI survives while info goes from stale to Front
    // desk and state from 0 to 5. With identity 1 the URI is replaced too. Since p refers into the
    // list's array, it shows the refreshed record directly.
    support::safe_strncpy(p.uri, "ipp://kept/printers/x", sizeof(p.uri));
    support::safe_strncpy(p.info, "stale", sizeof(p.info));
    p.state = 0;
    p.accepting = 0;
    ASSERT_EQ(get_printer_attrs(&list, i, 0), IPP_CLIENT_OK);
    EXPECT_STREQ(p.uri, "ipp://kept/printers/x");
    EXPECT_STREQ(p.info, "Front desk");
    EXPECT_EQ(p.state, 5);
    EXPECT_EQ(p.accepting, 1);
    ASSERT_EQ(get_printer_attrs(&list, i, 1), IPP_CLIENT_OK);
    EXPECT_EQ(p.uri, first_value(ipptool_printer(front, cupsd_->loopback_port())["printer-uri-supported"]));
    // An index the list does not have asks nothing.
    EXPECT_EQ(get_printer_attrs(&list, list.count, 1), IPP_CLIENT_NO_ANSWER);
    printer_list_free(&list);
}

TEST_F(ipp_client_test, QueueLookedUp)
{
    ipp_printer record;
    // Filling the record with a byte pattern makes a stray write visible: the memcmp against the
    // copy fails if a lookup of an unknown queue changes even one byte of a field.
    std::memset(&record, 0x5a, sizeof(record));
    record.jobs = nullptr;
    ipp_printer before = record;
    EXPECT_EQ(is_printer_local(&record, "qfmon_nonesuch"), IPP_CLIENT_NO_QUEUE);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof(record)), 0);

    // The same record, still full of the pattern, is now filled by a successful lookup. The checks
    // on jobs and job_count show that these are set as well and do not keep pattern bytes.
    ASSERT_EQ(is_printer_local(&record, blob_queue), IPP_CLIENT_OK);
    EXPECT_STREQ(record.name, blob_queue);
    EXPECT_EQ(record.is_local, 1);
    EXPECT_EQ(record.state, 3);
    EXPECT_EQ(record.jobs, nullptr);
    EXPECT_EQ(record.job_count, 0);
    // As the main window does before printing: the one-record list refreshed.
    ipp_printer_list one = {1, &record};
    // The list borrows the record on the stack, so it is not given to printer_list_free.
    EXPECT_EQ(get_printer_attrs(&one, 0, 1), IPP_CLIENT_OK);
    EXPECT_STREQ(record.name, blob_queue);
    EXPECT_STREQ(record.device_uri, "file:/dev/null");
}

// Follows one job through its life on the stopped queue. The job is first compared with ipptool's
// view, then each action is sent and the state read back by id, and at the end the cupsd tools
// confirm the result.
TEST_F(ipp_client_test, JobsHeldReleasedAndCancelled)
{
    int id = submit("monitor job");
    ASSERT_GT(id, 0);
    ipp_printer printer;
    ASSERT_EQ(is_printer_local(&printer, front), IPP_CLIENT_OK);

    // The printer's jobs, read over the scheduler's port as ipptool reaches it, so that both
    // see the same URIs: get-jobs.test lists the job, get-job-attributes.test gives all of it.
    {
        cups_server_redirect tcp("localhost:" + port());
        ASSERT_EQ(get_printer_jobs(&printer), IPP_CLIENT_OK);
    }
    std::string base = "ipp://localhost:" + port();
    bool listed = false;
    // Matching by id rather than by count keeps the check independent of jobs that other tests may
    // have left on the queue.
    for (auto &g : ipptool_groups(base + "/printers/" + front, "get-jobs.test"))
        listed = listed || (g.count("job-id") && std::atoi(g["job-id"].c_str()) == id);
    EXPECT_TRUE(listed) << "ipptool does not list job " << id;
    std::map<std::string, std::string> want;
    for (auto &g : ipptool_groups(base + "/jobs/" + std::to_string(id), "get-job-attributes.test"))
        if (g.count("job-id"))
            want = g;
    ASSERT_FALSE(want.empty()) << "ipptool gave no job " << id;
    const ipp_job *job = nullptr;
    for (int i = 0; i < printer.job_count; i++)
        if (printer.jobs[i].job_id == id)
            job = &printer.jobs[i];
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(std::to_string(job->job_id), want["job-id"]);
    EXPECT_EQ(job->job_uri, want["job-uri"]);
    EXPECT_EQ(job->printer_uri, want["job-printer-uri"]);
    EXPECT_EQ(job->name, want["job-name"]);
    EXPECT_EQ(job->user, want["job-originating-user-name"]);
    EXPECT_EQ(want["job-state"], "pending");
    // The IPP numbers used in this test are 3 for pending, 4 for held and 7 for cancelled. A job
    // sent to a stopped queue stays at 3 because nothing starts processing it.
    EXPECT_EQ(job->state, 3);
    EXPECT_EQ(std::to_string(job->size), want["job-k-octets"]);
    EXPECT_EQ(std::to_string(job->creation_time), want["time-at-creation"]);
    // The part after the last slash names the queue, so this check does not depend on the host and
    // port in the URI.
    std::string printer_uri = job->printer_uri;
    EXPECT_EQ(printer_uri.substr(printer_uri.rfind('/') + 1), front);

    // Hold (an unknown action holds too), release, hold, cancel: each read back by job id.
    struct step {
        int action;
        int32_t state;
    };
    // The order matters. The unknown action 5 starts from a pending job, so state 4 proves that it
    // held the job; release returns it to 3, and the real hold starts from there. Cancel comes
    // last because a cancelled job can no longer be held or released.
    const step steps[] = {{5, 4}, {IPP_JOB_RELEASE, 3}, {IPP_JOB_HOLD, 4}, {IPP_JOB_CANCEL, 7}};
    // A copy is needed because get_job_info replaces the printer's job array. The pointer job
    // refers into the old array and must not be used once the loop has started.
    ipp_job mine = *job;
    for (const step &s : steps) {
        SCOPED_TRACE(s.action);
        ASSERT_EQ(job_action(&mine, s.action), IPP_CLIENT_OK);
        ASSERT_EQ(get_job_info(&printer, id), IPP_CLIENT_OK);
        // The array held the queue's jobs before; a lookup by id leaves just the one asked for, so
        // index 0 is the job under test.
        ASSERT_EQ(printer.job_count, 1);
        EXPECT_EQ(printer.jobs[0].job_id, id);
        EXPECT_EQ(printer.jobs[0].state, s.state);
    }
    std::string lpstat;
    // By default lpstat lists unfinished jobs, and this one has just been cancelled. The option -W
    // all includes it.
    cupsd_->cups_command({"lpstat", "-W", "all", "-l", "-o", front}, &lpstat);
    EXPECT_NE(lpstat.find(std::string(front) + "-" + std::to_string(id)), std::string::npos) << lpstat;
    EXPECT_NE(cupsd_harness::job_attributes(id).find("job-state=canceled"), std::string::npos);

    char queue[64], user[64];
    // The cancelled job can still be looked up by its id. The owner is compared with mine, since
    // the printer's own array has been replaced in the meantime.
    EXPECT_EQ(get_job_queue(id, queue, sizeof(queue), user, sizeof(user)), IPP_CLIENT_OK);
    EXPECT_STREQ(queue, front);
    EXPECT_STREQ(user, mine.user);
    printer_free_jobs(&printer);
}

// Covers answers that carry no job and records that point elsewhere. The jobs are loaded first so
// that the lookup of an unknown id has something to clear: afterwards the count is 0 and the
// pointer is null.
TEST_F(ipp_client_test, NoSuchJobAndRemoteRecords)
{
    int id = submit("remote job");
    ASSERT_GT(id, 0);
    ipp_printer printer;
    ASSERT_EQ(is_printer_local(&printer, front), IPP_CLIENT_OK);
    ASSERT_EQ(get_printer_jobs(&printer), IPP_CLIENT_OK);
    ASSERT_GT(printer.job_count, 0);

    // A job the server does not know: an answer without jobs, told apart from no answer.
    EXPECT_EQ(get_job_info(&printer, 999999), IPP_CLIENT_OK);
    EXPECT_EQ(printer.job_count, 0);
    EXPECT_EQ(printer.jobs, nullptr);

    // A record the server marks remote, whose URI names no port: its jobs come from the
    // host of the URI at the default port.
    ipp_printer remote = printer;
    // The struct copy also copies the jobs pointer. It is null at this point, checked just above,
    // so the two records do not end up owning the same array.
    remote.is_local = 0;
    snprintf(remote.uri, sizeof(remote.uri), "ipp://localhost/printers/%s", front);
    ASSERT_EQ(get_printer_jobs(&remote), IPP_CLIENT_OK);
    bool listed = false;
    for (int i = 0; i < remote.job_count; i++)
        listed = listed || remote.jobs[i].job_id == id;
    EXPECT_TRUE(listed);
    printer_free_jobs(&remote);

    // A remote URI without a host cannot be asked.
    for (const char *bad : {"file:/dev/null", "ipp:///printers/q"}) {
        SCOPED_TRACE(bad);
        // A URI of another kind and one with an empty host both fail before a server can be
        // contacted, hence NO_SERVER and not NO_ANSWER. The loop changes nothing but the URI, so
        // is_local stays 0 and the host has to come from there.
        support::safe_strncpy(remote.uri, bad, sizeof(remote.uri));
        EXPECT_EQ(get_printer_jobs(&remote), IPP_CLIENT_NO_SERVER);
    }
    // The owner of a processing job: none on a stopped queue.
    char user[64] = "x";
    // The buffer starts as "x", so an empty string afterwards shows that the call cleared it and
    // did not just leave it alone. The job submitted above is pending, not processing, and
    // therefore does not count.
    EXPECT_EQ(get_queue_jobowner(front, user, sizeof(user)), 0);
    EXPECT_STREQ(user, "");
    // Cancels the submitted job so that it does not stay on the queue. A record with just the id
    // filled in is enough for job_action.
    ipp_job job = {};
    job.job_id = id;
    EXPECT_EQ(job_action(&job, IPP_JOB_CANCEL), IPP_CLIENT_OK);
}

// Reads a queue's driver data back through the scheduler and checks that no temporary file
// remains, whether data was found or not.
TEST_F(ipp_client_test, DriverDataFromTheQueuesPpd)
{
    std::string tmp = make_temp_dir("qfexdata");
    // Temporary files now land in a directory of this test's own, so whatever files() counts there
    // was left behind by the client. The variable has to be set before the first call.
    scoped_env tmpdir("TMPDIR", tmp.c_str());
    auto files = [&] {
        int n = 0;
        if (DIR *d = opendir(tmp.c_str())) {
            // Names that start with a dot are skipped, which leaves out the entries for the
            // directory itself and its parent.
            while (struct dirent *e = readdir(d))
                n += e->d_name[0] != '.';
            closedir(d);
        }
        return n;
    };
    char *blob = get_ppd_exdata(blob_queue);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(std::string(blob), blob_data);
    // The returned block belongs to the caller and is released with free.
    std::free(blob);
    EXPECT_EQ(files(), 0);
    // A queue without a PPD and one the server does not know: nothing, and no file left.
    for (const char *queue : {front, "qfmon_nonesuch", ""}) {
        SCOPED_TRACE(queue);
        EXPECT_EQ(get_ppd_exdata(queue), nullptr);
        EXPECT_EQ(files(), 0);
    }
    remove_tree(tmp);
}

TEST(ipp_client_pure_test, PrinterListFindTakesTheLastOfEqualNames)
{
    ipp_printer printers[4];
    std::memset(printers, 0, sizeof(printers));
    const char *names[] = {"office", "Office", "office", "office2"};
    for (int i = 0; i < 4; i++)
        support::safe_strncpy(printers[i].name, names[i], sizeof(printers[i].name));
    ipp_printer_list list = {4, printers};
    ipp_printer_list empty = {0, nullptr};
    struct find_case {
        const ipp_printer_list *list;
        const char *queue;
        int index;
    };
    // Equal names stand at 0 and 2, and the search gives 2. Comparison respects case, so Office is
    // found at 1, and it covers the whole name: offic matches nothing although three names begin
    // that way or nearly so. The empty list has a null array and still gives -1.
    const find_case cases[] = {
        {&list, "office", 2}, {&list, "Office", 1}, {&list, "office2", 3},
        {&list, "offic", -1}, {&list, "printer", -1}, {&empty, "office", -1},
    };
    for (const find_case &c : cases)
        EXPECT_EQ(printer_list_find(c.list, c.queue), c.index) << c.queue;
}

TEST(ipp_client_pure_test, HostOfAUri)
{
    // The default port is asked from CUPS instead of being written as a number, because the
    // environment can change it. Cases whose URI has no port expect this value.
    const int default_port = ippPort();
    // The table below stores a pointer into this string, so it must live as long as the cases do.
    const std::string long_host(40, 'h');
    struct uri_case {
        std::string uri;
        int host_size;
        int result;
        const char *host;
        int port;
        const char *path;
    };
    // The fourth URI has a path of 10 + 40 = 50 characters and comes back shortened. The next two
    // are refused, one for want of a scheme and one for an empty host. The last pair pins the size
    // limit: a host of 40 characters is refused with host_size 41 and accepted with 42.
    const uri_case cases[] = {
        {"ipp://print.example:8631/printers/q", 128, 0, "print.example", 8631, "/printers/q"},
        {"ipp://print.example/printers/q", 128, 0, "print.example", default_port, "/printers/q"},
        {"ipps://print.example", 128, 0, "print.example", default_port, ""},
        {"ipp://h/printers/" + std::string(40, 'p'), 128, 0, "h", default_port,
         "/printers/ppppppppppppppppppppp"},
        {"print.example:631/printers/q", 128, -1, "", 0, ""},
        {"ipp:///printers/q", 128, -1, "", 0, ""},
        {"ipp://" + long_host + "/printers/q", 41, -1, "", 0, ""},
        {"ipp://" + long_host + "/printers/q", 42, 0, long_host.c_str(), default_port, "/printers/q"},
    };
    for (const uri_case &c : cases) {
        SCOPED_TRACE(c.uri);
        char host[128] = "", path[64] = "";
        int port = 0;
        ASSERT_EQ(parse_uri_host(host, &port, path, c.uri.c_str(), c.host_size), c.result);
        // After a refusal the output buffers are not compared, so the empty host and path in those
        // rows are placeholders.
        if (c.result != 0)
            continue;
        EXPECT_STREQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_STREQ(path, c.path);
    }
}

// A server at a loopback port: refusing, accepting but never answering, or never taking the
// connection (its queue full). The client waits a fifth of its usual times for them.
class stalled_server_test : public ::testing::Test {
protected:
    // Short limits keep the stalling cases from holding up the run. They are set outside the
    // fixture object, so TearDown calls the function again with zeros to keep them from reaching
    // later tests.
    void SetUp() override { ipp_client_set_time_limits(200, 0.4); }
    // Opens a listening socket and records its port in port_. The zeroed address asks for port 0,
    // so the kernel picks a free one and getsockname reads it back. The descriptor goes into fds_,
    // which TearDown closes. Nothing in this class calls accept, so a client can at most be
    // queued.
    int listener(int backlog)
    {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a;
        std::memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(a);
        EXPECT_EQ(bind(fd, (sockaddr *)&a, sizeof(a)), 0);
        EXPECT_EQ(listen(fd, backlog), 0);
        getsockname(fd, (sockaddr *)&a, &length);
        port_ = ntohs(a.sin_port);
        fds_.push_back(fd);
        return fd;
    }
    void TearDown() override
    {
        ipp_client_set_time_limits(0, 0);
        for (int fd : fds_)
            close(fd);
    }
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
    int port_ = 0;
    std::vector<int> fds_;
};

// Runs the client's calls against servers that fail in three ways and checks two things for each:
// the result code, and that the records passed in keep their old contents. A monitor that loses
// its server can thus go on showing what it had.
TEST_F(stalled_server_test, FailedRequestsLeaveTheRecords)
{
    ipp_job kept_job = {};
    kept_job.job_id = 42;
    auto with_jobs = [&](ipp_printer *p) {
        // Starting from zero bytes gives a known value to every field not set here.
        std::memset(p, 0, sizeof(*p));
        support::safe_strncpy(p->name, "q", sizeof(p->name));
        support::safe_strncpy(p->uri, "ipp://localhost/printers/q", sizeof(p->uri));
        p->is_local = 1;
        // The array comes from calloc because printer_free_jobs later takes it over for release,
        // as it does with arrays the client has built itself.
        p->jobs = (ipp_job *)std::calloc(1, sizeof(ipp_job));
        p->jobs[0] = kept_job;
        p->job_count = 1;
    };
    struct server_case {
        const char *what;
        int backlog;      // -1: nothing listens
        int connect_fillers;
        int result;       // of every call that connects
    };
    // A connection that is refused or not completed gives NO_SERVER, while one that is established
    // but gets no reply gives NO_ANSWER.
    const server_case cases[] = {
        {"refused", -1, 0, IPP_CLIENT_NO_SERVER},
        {"accepted, never answered", 8, 0, IPP_CLIENT_NO_ANSWER},
        {"never accepted", 0, 4, IPP_CLIENT_NO_SERVER},
    };
    for (const server_case &c : cases) {
        SCOPED_TRACE(c.what);
        int fd = listener(c.backlog < 0 ? 0 : c.backlog);
        // For a refused connection a free port is needed on which nothing listens. Opening a
        // listener finds one, and closing it frees it. The pop_back matters because TearDown would
        // otherwise close the same descriptor number again, which may belong to something else by
        // then.
        if (c.backlog < 0) {
            close(fd);
            fds_.pop_back();
        }
        // With backlog 0 these connections use up the listener's queue, so the client's own
        // attempt stays unanswered until its time limit. They are non-blocking because connect
        // would itself stall once the queue is full, and they stay open in fds_ to keep their
        // places.
        for (int i = 0; i < c.connect_fillers; i++) {
            int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in a;
            std::memset(&a, 0, sizeof(a));
            a.sin_family = AF_INET;
            a.sin_port = htons((uint16_t)port_);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            connect(f, (sockaddr *)&a, sizeof(a));
            fds_.push_back(f);
        }
        cups_server_redirect to(server());

        ipp_printer p;
        with_jobs(&p);
        // Tried with id 0 and with a job id. A successful call would replace the job array, so
        // finding job 42 still there shows that the old one is not dropped before an answer has
        // arrived.
        EXPECT_EQ(get_job_info(&p, 0), c.result);
        ASSERT_EQ(p.job_count, 1);   // the jobs as they were
        EXPECT_EQ(p.jobs[0].job_id, 42);
        EXPECT_EQ(get_job_info(&p, 42), c.result);
        EXPECT_EQ(p.job_count, 1);

        ipp_printer_list list = {1, &p};
        ipp_printer copy = p;
        EXPECT_EQ(get_printer_attrs(&list, 0, 1), c.result);
        // Comparing whole records includes the jobs pointer, so this also shows that the array was
        // not exchanged.
        EXPECT_EQ(std::memcmp(&copy, &p, sizeof(p)), 0);

        ipp_printer record;
        std::memset(&record, 0x5a, sizeof(record));
        ipp_printer before = record;
        EXPECT_EQ(is_printer_local(&record, "q"), c.result);
        EXPECT_EQ(std::memcmp(&record, &before, sizeof(record)), 0);

        EXPECT_EQ(job_action(&kept_job, IPP_JOB_CANCEL), c.result);
        EXPECT_EQ(get_ppd_exdata("q"), nullptr);
        // Each round allocates a new job array in with_jobs, so each round has to free its own.
        printer_free_jobs(&p);
    }
}

// Answers no real scheduler gives (wrong value tags, overlong texts, two printers of one name)
// and what the client asks, from a server with a prepared answer.
class canned_answer_test : public ::testing::Test {
protected:
    // Builds the frame of a successful answer, to which a test adds its printer or job groups. IPP
    // wants the charset and the language as the first two operation attributes, in this order. The
    // caller deletes the message.
    static ipp_t *new_answer()
    {
        ipp_t *a = ippNew();
        ippSetVersion(a, 2, 0);
        ippSetStatusCode(a, IPP_STATUS_OK);
        ippSetRequestId(a, 1);
        ippAddString(a, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
        ippAddString(a, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language",
                     nullptr, "en");
        return a;
    }
    // The texts of a request's attribute, in order.
    static std::vector<std::string> values(ipp_t *request, const char *name)
    {
        std::vector<std::string> out;
        // IPP_TAG_ZERO matches a value of whatever type. If the attribute is missing, a is null
        // and the list stays empty; a value that is no text is returned as an empty string, so the
        // count still agrees with the request.
        ipp_attribute_t *a = ippFindAttribute(request, name, IPP_TAG_ZERO);
        for (int i = 0; a && i < ippGetCount(a); i++)
            out.push_back(ippGetString(a, i, nullptr) ? ippGetString(a, i, nullptr) : "");
        return out;
    }
    static void delete_all(std::vector<ipp_t *> &requests)
    {
        for (ipp_t *r : requests)
            ippDelete(r);
        // Clearing after deletion keeps the list from holding dangling pointers and allows it to
        // be filled again.
        requests.clear();
    }
};

TEST_F(canned_answer_test, PrintersTakeOnlyMatchingAttributesBounded)
{
    ipp_t *a = new_answer();
    // Both texts are longer than the fields that receive them: 200 characters of location are cut
    // to 63, and 6 + 200 = 206 of the device URI to 127.
    const std::string location(200, 'L'), device = "file:/" + std::string(200, 'd');
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "dup");
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr, "ipp://h/printers/first");
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-info", nullptr, "a name, not a text");
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-location", nullptr, location.c_str());
    ippAddInteger(a, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "printer-state", 4);   // not an enum
    ippAddBoolean(a, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 0);
    // The value is 0x10003. Bit 0x2 makes the printer remote, and masking with 0x10001 gives the
    // class flags expected below.
    ippAddInteger(a, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", 0x3 | 0x10000);
    const char *reasons[] = {"media-empty", "toner-low"};
    ippAddStrings(a, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons", 2, nullptr, reasons);
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, device.c_str());
    // The separator ends one printer and starts the next. The second printer leaves out the
    // accepting attribute on purpose, so that its expected 1 can come from nowhere but the
    // client's default.
    ippAddSeparator(a);
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "dup");
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr, "ipp://h/printers/second");
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, "Second");
    ippAddInteger(a, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", 4);
    ippAddSeparator(a);
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-name", nullptr, "a-keyword");
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, "Third");
    canned_ipp_server server(a);
    ippDelete(a);
    cups_server_redirect to(server.server());

    ipp_printer_list list = {0, nullptr};
    ASSERT_EQ(printer_list_load(&list), IPP_CLIENT_OK);
    // The third group counts as a printer although its name has the wrong type. It gets a record
    // with an empty name, and its valid info text is still read.
    ASSERT_EQ(list.count, 3);
    const ipp_printer &first = list.printers[0];
    EXPECT_STREQ(first.name, "dup");
    EXPECT_STREQ(first.uri, "ipp://h/printers/first");
    EXPECT_STREQ(first.info, "");                                // wrong tag
    EXPECT_EQ(first.location, location.substr(0, 63));           // bounded
    EXPECT_EQ(first.device_uri, device.substr(0, 127));
    EXPECT_EQ(first.state, 3);                                   // wrong tag: the default stays
    EXPECT_EQ(first.accepting, 0);
    EXPECT_EQ(first.is_local, 0);                                // the remote bit
    EXPECT_EQ(first.class_flags, 0x10001);
    EXPECT_STREQ(first.state_reasons, "media-empty");
    EXPECT_STREQ(list.printers[1].info, "Second");
    EXPECT_EQ(list.printers[1].state, 4);
    EXPECT_EQ(list.printers[1].accepting, 1);
    EXPECT_STREQ(list.printers[2].name, "");                     // wrong tag
    EXPECT_STREQ(list.printers[2].info, "Third");
    // Of two printers with one name, the later counts.
    EXPECT_EQ(printer_list_find(&list, "dup"), 1);
    printer_list_free(&list);

    std::vector<ipp_t *> got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(ippGetOperation(got[0]), IPP_OP_CUPS_GET_PRINTERS);
    // The comparison covers the exact attributes and their order, so a change to what the client
    // asks for has to be repeated here.
    EXPECT_EQ(values(got[0], "requested-attributes"),
              (std::vector<std::string>{"printer-name", "printer-info", "printer-location",
                                        "printer-more-info", "printer-uri-supported", "device-uri",
                                        "printer-type", "printer-state", "printer-is-accepting-jobs",
                                        "printer-state-message", "printer-state-reasons"}));
    EXPECT_EQ(values(got[0], "attributes-charset"), std::vector<std::string>{"utf-8"});
    delete_all(got);
}

TEST_F(canned_answer_test, JobsTakeOnlyMatchingAttributesBounded)
{
    ipp_t *a = new_answer();
    // These lengths exceed the record's fields: 200 characters of name are cut to 126, 100 of user
    // to 63, and 13 + 150 = 163 of URI to 126.
    const std::string name(200, 'n'), user(100, 'u'), uri = "ipp://h/jobs/" + std::string(150, '7');
    ippAddInteger(a, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 17);
    ippAddString(a, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
    ippAddString(a, IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name", nullptr, user.c_str());
    ippAddString(a, IPP_TAG_JOB, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(a, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr, "ipp://h/printers/dup");
    // State 5 means processing, which get_queue_jobowner looks for further down.
    ippAddInteger(a, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", 5);
    ippAddInteger(a, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-k-octets", 12);
    ippAddInteger(a, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-creation", 1700000000);
    ippAddSeparator(a);
    // All three attributes of the second job have a type the client does not accept for that name.
    // The job still gets a record, with id 0, state 0 and an empty name.
    ippAddInteger(a, IPP_TAG_JOB, IPP_TAG_ENUM, "job-id", 18);
    ippAddInteger(a, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-state", 7);
    ippAddString(a, IPP_TAG_JOB, IPP_TAG_TEXT, "job-name", nullptr, "a text, not a name");
    canned_ipp_server server(a);
    ippDelete(a);
    cups_server_redirect to(server.server());

    ipp_printer p;
    std::memset(&p, 0, sizeof(p));
    support::safe_strncpy(p.uri, "ipp://h/printers/dup", sizeof(p.uri));
    p.is_local = 1;
    ASSERT_EQ(get_printer_jobs(&p), IPP_CLIENT_OK);
    ASSERT_EQ(p.job_count, 2);
    const ipp_job &j = p.jobs[0];
    EXPECT_EQ(j.job_id, 17);
    EXPECT_EQ(j.name, name.substr(0, 126));
    EXPECT_EQ(j.user, user.substr(0, 63));
    EXPECT_EQ(j.job_uri, uri.substr(0, 126));
    EXPECT_STREQ(j.printer_uri, "ipp://h/printers/dup");
    EXPECT_EQ(j.state, 5);
    EXPECT_EQ(j.size, 12);
    EXPECT_EQ(j.creation_time, 1700000000);
    EXPECT_EQ(p.jobs[1].job_id, 0);
    EXPECT_EQ(p.jobs[1].state, 0);
    EXPECT_STREQ(p.jobs[1].name, "");
    printer_free_jobs(&p);

    char owner[64] = "";
    // The same prepared answer serves this call too. The first job is processing, so its user is
    // reported and cut to 63 characters.
    EXPECT_EQ(get_queue_jobowner("dup", owner, sizeof(owner)), 1);   // the processing job's
    EXPECT_EQ(owner, user.substr(0, 63));
    // The buffers are small on purpose. The queue name dup, taken from the job's printer URI, has
    // to fit into 3 bytes with its closing zero and becomes du; the user keeps 7 characters of
    // 100.
    char queue[3], who[8];
    EXPECT_EQ(get_job_queue(17, queue, sizeof(queue), who, sizeof(who)), IPP_CLIENT_OK);
    EXPECT_STREQ(queue, "du");
    EXPECT_STREQ(who, "uuuuuuu");

    std::vector<ipp_t *> got = server.requests();
    // One request for each of the three calls, in the order they were made. The size is an ASSERT
    // because the lines below index up to 2.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(ippGetOperation(got[0]), IPP_OP_GET_JOBS);
    EXPECT_EQ(values(got[0], "printer-uri"), std::vector<std::string>{"ipp://h/printers/dup"});
    EXPECT_EQ(values(got[0], "requested-attributes"),
              (std::vector<std::string>{"job-name", "job-id", "job-uri", "job-originating-user-name",
                                        "job-state", "time-at-creation", "job-k-octets",
                                        "job-media-sheets", "job-printer-uri"}));
    EXPECT_EQ(ippGetOperation(got[2]), IPP_OP_GET_JOB_ATTRIBUTES);
    std::vector<std::string> job_uri = values(got[2], "job-uri");
    ASSERT_EQ(job_uri.size(), 1u);
    // The job is addressed by a URI that ends in its id. The host part is left out of the check.
    EXPECT_EQ(job_uri[0].substr(job_uri[0].rfind('/')), "/17");
    EXPECT_EQ(job_uri[0].find(":631"), std::string::npos);   // the server's own port
    delete_all(got);
}

TEST_F(canned_answer_test, ActionsAsTheCurrentUser)
{
    ipp_t *a = new_answer();
    canned_ipp_server server(a);
    ippDelete(a);
    cups_server_redirect to(server.server());
    ipp_job job;
    std::memset(&job, 0, sizeof(job));
    job.job_id = 17;
    // The owner differs from the user running the test, so the check of requesting-user-name can
    // tell the two apart.
    support::safe_strncpy(job.user, "someone-else", sizeof(job.user));
    struct action_case {
        int action;
        ipp_op_t op;
    };
    // Pairs each action with the operation the server must receive. The last two rows show that a
    // number outside the known actions is sent as a hold, whether too large or negative.
    const action_case cases[] = {{IPP_JOB_HOLD, IPP_OP_HOLD_JOB},
                                 {IPP_JOB_CANCEL, IPP_OP_CANCEL_JOB},
                                 {IPP_JOB_RELEASE, IPP_OP_RELEASE_JOB},
                                 {5, IPP_OP_HOLD_JOB},
                                 {-1, IPP_OP_HOLD_JOB}};
    for (const action_case &c : cases)
        EXPECT_EQ(job_action(&job, c.action), IPP_CLIENT_OK) << c.action;
    std::vector<ipp_t *> got = server.requests();
    // The requests are matched to the cases by position, so the counts have to agree before the
    // loop indexes the table.
    ASSERT_EQ(got.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(cases[i].action);
        EXPECT_EQ(ippGetOperation(got[i]), cases[i].op);
        std::vector<std::string> uri = values(got[i], "job-uri");
        ASSERT_EQ(uri.size(), 1u);
        EXPECT_EQ(uri[0].substr(uri[0].rfind('/')), "/17");
        // Who asks is this process's user, never the job's owner: the server decides.
        EXPECT_EQ(values(got[i], "requesting-user-name"), std::vector<std::string>{cupsUser()});
    }
    delete_all(got);

    // Printer actions go to the host and port of the printer's URI.
    ipp_printer p;
    std::memset(&p, 0, sizeof(p));
    support::safe_strncpy(p.name, "dup", sizeof(p.name));
    snprintf(p.uri, sizeof(p.uri), "ipp://%s/printers/dup", server.server().c_str());
    const ipp_op_t ops[] = {IPP_OP_PAUSE_PRINTER, IPP_OP_RESUME_PRINTER, IPP_OP_HOLD_NEW_JOBS,
                            IPP_OP_RELEASE_HELD_NEW_JOBS};
    // The action number is the index into ops. Number 4 lies outside, gives NO_ANSWER and sends
    // nothing, which the request count below confirms.
    for (int action = 0; action < 4; action++)
        EXPECT_EQ(printer_action(&p, action), IPP_CLIENT_OK) << action;
    EXPECT_EQ(printer_action(&p, 4), IPP_CLIENT_NO_ANSWER);
    got = server.requests();   // the job actions' requests come first
    // With five job actions before them, the printer actions are found at 5 to 8 and the total is
    // 9.
    const size_t first = sizeof(cases) / sizeof(cases[0]);
    EXPECT_EQ(got.size(), first + 4);
    // The count above is an EXPECT, so the loop runs even when requests are missing. The bound on
    // got.size() and the test for an empty uri keep it within what arrived, and delete_all is
    // still reached.
    for (size_t action = 0; action < 4 && first + action < got.size(); action++) {
        EXPECT_EQ(ippGetOperation(got[first + action]), ops[action]);
        std::vector<std::string> uri = values(got[first + action], "printer-uri");
        EXPECT_EQ(uri.size(), 1u);
        EXPECT_EQ(uri.empty() ? "" : uri[0].substr(uri[0].rfind('/')), "/dup");
    }
    delete_all(got);
}

} // namespace
