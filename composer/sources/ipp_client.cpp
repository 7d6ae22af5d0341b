// The composer's IPP client: requests built and sent on connections bounded in time, answers
// copied into the printer and job records by a table of attribute names and value tags.
#include "sources/ipp_client.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <cups/ppd.h>

#include "settings/ppd_blob.h"
#include "support/support.h"

namespace {

// Trace lines go to standard output only at or below this level; the composer keeps it at 0.
const int trace_threshold = 0;

// Callers pass levels from 2 to 10. With the threshold at 0 they return before anything is
// formatted, though their arguments, such as cupsLastErrorString(), are still evaluated. The flush
// makes a line appear at once when the threshold is raised.
void trace(int level, const char *format, ...)
{
    if (trace_threshold < level)
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// The waits of the calls, as ipp_client_set_time_limits left them.
int connect_limit_ms = IPP_CLIENT_CONNECT_TIMEOUT_MS;
// Both limits are read when connect_to opens a connection, so a change applies to later
// connections and not to one already in use.
double answer_limit_s = IPP_CLIENT_ANSWER_TIMEOUT_S;

// Gives up a request whose answer does not come within the answer time.
int give_up(http_t *, void *)
{
    // CUPS calls this when a read or write on the connection times out. Zero ends the wait and
    // fails the request, while any other value would make CUPS wait for another period.
    return 0;
}

// A connection to host:port, bounded in time; none when it cannot be made.
http_t *connect_to(const char *host, int port)
{
    // The 1 asks for a blocking connection, and connect_limit_ms bounds only the connecting. The
    // answer time has to be set separately below, once there is a connection to set it on.
    http_t *http = httpConnect2(host, port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                connect_limit_ms, nullptr);
    if (http)
        httpSetTimeout(http, answer_limit_s, give_up, nullptr);
    return http;
}

// A connection to the default server.
http_t *connect_default()
{
    return connect_to(cupsServer(), ippPort());
}

// A URI of the default server: "ipp://<server>:<port><resource>" (localhost for a local
// socket), with resource formed from format.
void server_uri(char *uri, size_t size, const char *format, ...)
{
    // The resource is cut at 255 characters. It is formed unescaped, because httpAssembleURI
    // percent-encodes the parts, so a queue name with a space still gives a valid URI.
    char resource[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(resource, sizeof(resource), format, args);
    va_end(args);
    const char *server = cupsServer();
    const char *host = (!server || !*server || server[0] == '/') ? "localhost" : server;
    // A writable copy is needed because the port is cut off in place. "server:631" becomes
    // "server" and "[::1]:631" becomes "[::1]", while a bare "[::1]" stays whole, since its last
    // colon stands before the bracket. The port in the URI always comes from ippPort().
    char name[256];
    support::safe_strncpy(name, host, sizeof(name));
    // A server given as "host:port" names its port separately.
    if (char *colon = std::strrchr(name, ':'))
        if (!std::strchr(name, ']') || colon > std::strchr(name, ']'))
            *colon = 0;
    httpAssembleURI(HTTP_URI_CODING_ALL, uri, (int)size, "ipp", nullptr, name, ippPort(), resource);
}

// What an attribute fills.
enum field_kind { kind_text, kind_integer, kind_boolean, kind_printer_type, kind_integer64 };
// One row ties an attribute name and value tag to a place in a record. take_attribute writes
// through the byte offset without type checks, so kind must match the member's real type: int32_t
// for integers and booleans, int64_t for kind_integer64, a char array for texts.
struct attribute_field {
    const char *name;
    ipp_tag_t tag;
    field_kind kind;
    size_t offset;
    size_t size;   // texts: the bytes of the copy, terminator included
    bool identity; // taken only when the caller asks for the printer's identity
};

// The printer-type row has offset 0 because its kind fills two members, is_local and class_flags,
// by name. The rows marked true are those that a refresh with identity 0 leaves alone, and
// prepare_printer must spare the same members.
const attribute_field printer_fields[] = {
    {"printer-name", IPP_TAG_NAME, kind_text, offsetof(ipp_printer, name), sizeof(ipp_printer::name), true},
    {"printer-uri-supported", IPP_TAG_URI, kind_text, offsetof(ipp_printer, uri), sizeof(ipp_printer::uri), true},
    {"printer-info", IPP_TAG_TEXT, kind_text, offsetof(ipp_printer, info), sizeof(ipp_printer::info), false},
    {"printer-more-info", IPP_TAG_URI, kind_text, offsetof(ipp_printer, more_info),
     sizeof(ipp_printer::more_info), false},
    {"printer-state-message", IPP_TAG_TEXT, kind_text, offsetof(ipp_printer, state_message),
     sizeof(ipp_printer::state_message), false},
    {"printer-state-reasons", IPP_TAG_KEYWORD, kind_text, offsetof(ipp_printer, state_reasons),
     sizeof(ipp_printer::state_reasons), false},
    {"device-uri", IPP_TAG_URI, kind_text, offsetof(ipp_printer, device_uri), sizeof(ipp_printer::device_uri), false},
    {"printer-location", IPP_TAG_TEXT, kind_text, offsetof(ipp_printer, location),
     sizeof(ipp_printer::location), false},
    {"printer-type", IPP_TAG_ENUM, kind_printer_type, 0, 0, true},
    {"printer-is-accepting-jobs", IPP_TAG_BOOLEAN, kind_boolean, offsetof(ipp_printer, accepting), 0, false},
    {"printer-state", IPP_TAG_ENUM, kind_integer, offsetof(ipp_printer, state), 0, false},
};

// The sizes reduced by one give the 126 character limit stated for these members: 128 - 1 = 127
// bytes, one of them the terminator. No row is marked as identity, so get_job_info can pass false
// and still fill every field.
const attribute_field job_fields[] = {
    {"job-id", IPP_TAG_INTEGER, kind_integer, offsetof(ipp_job, job_id), 0, false},
    {"job-uri", IPP_TAG_URI, kind_text, offsetof(ipp_job, job_uri), sizeof(ipp_job::job_uri) - 1, false},
    {"job-printer-uri", IPP_TAG_URI, kind_text, offsetof(ipp_job, printer_uri),
     sizeof(ipp_job::printer_uri) - 1, false},
    {"job-name", IPP_TAG_NAME, kind_text, offsetof(ipp_job, name), sizeof(ipp_job::name) - 1, false},
    {"job-originating-user-name", IPP_TAG_NAME, kind_text, offsetof(ipp_job, user), sizeof(ipp_job::user), false},
    {"job-state", IPP_TAG_ENUM, kind_integer, offsetof(ipp_job, state), 0, false},
    {"job-k-octets", IPP_TAG_INTEGER, kind_integer, offsetof(ipp_job, size), 0, false},
    {"time-at-creation", IPP_TAG_INTEGER, kind_integer64, offsetof(ipp_job, creation_time), 0, false},
};

// These names are what the server is asked for, and printer_fields decides what is kept. A new
// member needs an entry in both, or it is never sent or never stored.
const char *const printer_attributes[] = {
    "printer-name", "printer-info", "printer-location", "printer-more-info",
    "printer-uri-supported", "device-uri", "printer-type", "printer-state",
    "printer-is-accepting-jobs", "printer-state-message", "printer-state-reasons"};
// The same pairing holds with job_fields. A requested attribute without a row there, such as
// job-media-sheets, is passed over by take_attribute.
const char *const job_attributes[] = {
    "job-name", "job-id", "job-uri", "job-originating-user-name", "job-state",
    "time-at-creation", "job-k-octets", "job-media-sheets", "job-printer-uri"};

// Taking the array by reference keeps its length in the type, so the count follows the table when
// names are added, and a plain pointer does not compile.
template <size_t N>
constexpr int count_of(const char *const (&)[N])
{
    return (int)N;
}

// Copies one attribute into record when its name and value tag are those of a field; the
// printer's name, URI and its local and class flags only with identity.
template <size_t N>
void take_attribute(void *record, ipp_attribute_t *a, const attribute_field (&fields)[N], bool identity)
{
    const char *name = ippGetName(a);
    if (!name)
        return;
    // Name and tag must both match. An attribute sent with another tag, for instance a no-value
    // one, finds no row and leaves the member as it was prepared. Only the first value is read, so
    // of several printer-state-reasons the first is kept.
    for (const attribute_field &f : fields) {
        if (std::strcmp(name, f.name) != 0 || ippGetValueTag(a) != f.tag)
            continue;
        if (f.identity && !identity)
            return;
        char *field = (char *)record + f.offset;
        switch (f.kind) {
        case kind_text: {
            const char *text = ippGetString(a, 0, nullptr);
            support::safe_strncpy(field, text ? text : "", f.size);
            break;
        }
        case kind_integer: {
            // The value is copied as bytes because field is only a char pointer into the record.
            // The size copied is that of v, so v must have the type of the member.
            int32_t v = ippGetInteger(a, 0);
            std::memcpy(field, &v, sizeof(v));
            break;
        }
        case kind_integer64: {
            int64_t v = ippGetInteger(a, 0);
            std::memcpy(field, &v, sizeof(v));
            break;
        }
        case kind_boolean: {
            int32_t v = ippGetBoolean(a, 0) ? 1 : 0;
            std::memcpy(field, &v, sizeof(v));
            break;
        }
        case kind_printer_type: {
            // The value is a set of bits. With CUPS's values of 1 for a class and 2 for a remote
            // printer, a type of 3 gives is_local 0 and class_flags 1.
            int type = ippGetInteger(a, 0);
            ipp_printer *p = (ipp_printer *)record;
            p->is_local = (type & CUPS_PRINTER_REMOTE) ? 0 : 1;
            p->class_flags = type & (CUPS_PRINTER_CLASS | CUPS_PRINTER_IMPLICIT);
            trace(10, "printer is local: %s\n", p->is_local ? "yes" : "no");
            break;
        }
        }
        return;
    }
}

// Number of groups of tag in answer (runs of attributes with that group tag).
int count_groups(ipp_t *answer, ipp_tag_t tag)
{
    // A group is counted where its tag starts after something else. Operation attributes,
    // separator, two printer attributes, separator, one printer attribute give 2. Resetting
    // previous at the separator keeps neighbouring groups of the same tag apart.
    int n = 0;
    ipp_tag_t previous = IPP_TAG_ZERO;
    for (ipp_attribute_t *a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
        ipp_tag_t g = ippGetGroupTag(a);
        // A separator (no name) ends a group as well.
        if (!ippGetName(a)) {
            previous = IPP_TAG_ZERO;
            continue;
        }
        if (g == tag && previous != tag)
            n++;
        previous = g;
    }
    return n;
}

// Fills records of one group each, in the order of answer, at most count; fill(index, first
// attribute of the group) prepares the record, take(index, attribute) copies into it.
template <class Prepare, class Take>
void fill_groups(ipp_t *answer, ipp_tag_t tag, int count, Prepare prepare, Take take)
{
    int index = -1;
    ipp_tag_t previous = IPP_TAG_ZERO;
    for (ipp_attribute_t *a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
        ipp_tag_t g = ippGetGroupTag(a);
        if (!ippGetName(a)) {
            previous = IPP_TAG_ZERO;
            continue;
        }
        // This start test must stay the same as in count_groups, since the caller sized its array
        // by that count. The check against count comes before prepare, so no record past the end
        // is touched. With a count of 1 only the first group is used, and without a matching group
        // prepare never runs.
        if (g == tag && previous != tag) {
            if (++index >= count)
                return;
            prepare(index);
        }
        previous = g;
        if (g == tag)
            take(index, a);
    }
}

// Empties a printer record before the answer fills it (see get_printer_attrs).
void prepare_printer(ipp_printer *p, bool identity)
{
    // Without identity the name and URI survive, as a refresh finds its queue by that name. The
    // jobs and job_count are not touched in either case.
    if (identity) {
        p->name[0] = 0;
        p->uri[0] = 0;
        p->is_local = 0;
        p->class_flags = 0;
    }
    p->info[0] = 0;
    p->more_info[0] = 0;
    p->device_uri[0] = 0;
    // An answer that leaves these two out counts as a printer that accepts jobs and is idle (3),
    // not as the zeros of a fresh record.
    p->accepting = 1;
    p->state = 3;
}

} // namespace

// texts has two meanings. For cancel, hold and release its first entry is the user name, and count
// must be 0 so that it is not also sent as a requested attribute. For other operations it is the
// list of requested attributes. A null uri sends no target, as when all printers are read.
ipp_t *doIPPRequest(http_t *http, const char *resource, const char *uri, ipp_op_t op,
                    const char *const *texts, int count)
{
    ipp_t *request = ippNewRequest(op);
    ippSetRequestId(request, 1);
    // ippNewRequest has added "attributes-charset" utf-8 and "attributes-natural-language"
    // of the user's default language.
    if (op == IPP_OP_CANCEL_JOB || op == IPP_OP_HOLD_JOB || op == IPP_OP_RELEASE_JOB) {
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     texts && texts[0] ? texts[0] : cupsUser());
    } else if (op == IPP_OP_GET_JOB_ATTRIBUTES) {
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    } else if (uri) {
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    }
    if (count > 0 && texts)
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", count,
                      nullptr, texts);
    // cupsDoFileRequest frees the request whatever the outcome, so it must not be used or deleted
    // afterwards. The status inside the answer is not examined here; callers only learn whether
    // there was an answer.
    ipp_t *answer = cupsDoFileRequest(http, request, resource, nullptr);
    if (answer)
        trace(8, "ipprequest state:%d = %s\n", (int)cupsLastError(), cupsLastErrorString());
    return answer;
}

void printer_free_jobs(ipp_printer *printer)
{
    // Clearing pointer and count makes a second call harmless, as free accepts null. The record
    // must have been zeroed or filled before, since a stray pointer would be freed.
    std::free(printer->jobs);
    printer->jobs = nullptr;
    printer->job_count = 0;
}

void printer_list_free(ipp_printer_list *list)
{
    // The job arrays belong to the printer records, so they go before the array that holds their
    // pointers.
    for (int i = 0; i < list->count && list->printers; i++)
        std::free(list->printers[i].jobs);
    std::free(list->printers);
    list->printers = nullptr;
    list->count = 0;
}

int get_printer_attrs(ipp_printer_list *list, int index, int identity)
{
    // Any negative index means all printers and skips this check. An index of 0 or more needs an
    // existing record, because its name goes into the request.
    if (index >= 0 && (index >= list->count || !list->printers))
        return IPP_CLIENT_NO_ANSWER;
    http_t *http = connect_default();
    if (!http) {
        trace(2, "get_printer_attrs: connection to cups server failed!\n");
        return IPP_CLIENT_NO_SERVER;
    }
    ipp_t *answer;
    if (index < 0) {
        answer = doIPPRequest(http, "/printers/", nullptr, IPP_OP_CUPS_GET_PRINTERS,
                              printer_attributes, count_of(printer_attributes));
    } else {
        char uri[HTTP_MAX_URI];
        server_uri(uri, sizeof(uri), "/printers/%.150s", list->printers[index].name);
        answer = doIPPRequest(http, "/printers/", uri, IPP_OP_GET_PRINTER_ATTRIBUTES,
                              printer_attributes, count_of(printer_attributes));
    }
    if (!answer) {
        trace(2, "get_printer_attrs -> doIPPRequest:no cups response!\n");
        httpClose(http);
        return IPP_CLIENT_NO_ANSWER;
    }
    trace(6, "@get printer - state:%d = %s\n", (int)cupsLastError(), cupsLastErrorString());
    bool with_identity = identity != 0;
    if (index < 0) {
        int count = count_groups(answer, IPP_TAG_PRINTER);
        // At least one record is allocated even for an empty answer, so null can only mean that
        // memory ran out, while an empty list is a success with count 0.
        ipp_printer *printers = (ipp_printer *)std::calloc(count > 0 ? (size_t)count : 1, sizeof(ipp_printer));
        if (!printers) {
            ippDelete(answer);
            httpClose(http);
            return IPP_CLIENT_NO_MEMORY;
        }
        if (count == 0)
            trace(6, "no printers available\n");
        // The old list is released only once the answer and the new array are there, so the
        // failures above leave it as it was. Pointers into the old records, and their jobs, are
        // invalid from here on.
        printer_list_free(list);
        list->printers = printers;
        list->count = count;
        fill_groups(answer, IPP_TAG_PRINTER, count,
                    [&](int i) { prepare_printer(&printers[i], with_identity); },
                    [&](int i, ipp_attribute_t *a) {
                        take_attribute(&printers[i], a, printer_fields, with_identity);
                    });
    } else {
        // The record is refreshed in place and keeps its jobs. If the answer holds no printer
        // group it stays unchanged.
        ipp_printer *p = &list->printers[index];
        fill_groups(answer, IPP_TAG_PRINTER, 1, [&](int) { prepare_printer(p, with_identity); },
                    [&](int, ipp_attribute_t *a) { take_attribute(p, a, printer_fields, with_identity); });
    }
    ippDelete(answer);
    httpClose(http);
    return IPP_CLIENT_OK;
}

int printer_list_load(ipp_printer_list *list)
{
    // list must be initialised, for instance to zeros, because its old contents are freed. Only a
    // missing connection empties it; with no answer or no memory the previous printers stay.
    int r = get_printer_attrs(list, -1, 1);
    if (r == IPP_CLIENT_NO_SERVER)
        printer_list_free(list);
    return r;
}

int printer_list_find(const ipp_printer_list *list, const char *queue)
{
    // The loop runs on after a match, so of several equal names the last wins. The comparison is
    // exact, including case, and a null queue gives -1.
    int found = -1;
    for (int i = 0; queue && list->printers && i < list->count; i++)
        if (std::strcmp(list->printers[i].name, queue) == 0)
            found = i;
    return found;
}

// The result says only whether the queue was found; whether it is local is in record->is_local.
// Jobs the record held before are overwritten and not freed, so the caller must release them
// first.
int is_printer_local(ipp_printer *record, const char *queue)
{
    ipp_printer_list list = {0, nullptr};
    int r = printer_list_load(&list);
    if (r == IPP_CLIENT_OK) {
        int i = printer_list_find(&list, queue);
        if (i < 0) {
            r = IPP_CLIENT_NO_QUEUE;
        } else {
            *record = list.printers[i];
            // The copy must not share a job array with the temporary list, which is freed below.
            record->jobs = nullptr;
            record->job_count = 0;
        }
    }
    printer_list_free(&list);
    return r;
}

void ipp_client_set_time_limits(int connect_ms, double answer_s)
{
    connect_limit_ms = connect_ms > 0 ? connect_ms : IPP_CLIENT_CONNECT_TIMEOUT_MS;
    answer_limit_s = answer_s > 0 ? answer_s : IPP_CLIENT_ANSWER_TIMEOUT_S;
}

int parse_uri_host(char *host, int *port, char *path, const char *uri, int host_size)
{
    const char *start = uri ? std::strstr(uri, "://") : nullptr;
    if (!start || host_size <= 0)
        return -1;
    start += 3;
    size_t length = std::strcspn(start, ":/");
    if (length == 0 || length >= (size_t)host_size - 1)
        return -1;
    std::memcpy(host, start, length);
    host[length] = 0;
    const char *after = start + length;
    if (port)
        *port = *after == ':' ? std::atoi(after + 1) : ippPort();
    // path must have room for 32 bytes, as its size is not passed in. A URI without a slash after
    // the host gives an empty path.
    if (path) {
        path[0] = 0;
        if (const char *slash = std::strchr(after, '/'))
            support::safe_strncpy(path, slash, 32);
    }
    return 0;
}

// With a job id the printer's own URI is not used and the default server is asked. Without one,
// printer->uri and is_local must be set, since they choose the target and the connection. No
// which-jobs attribute is sent, and IPP then defaults to jobs that are not yet completed.
int get_job_info(ipp_printer *printer, int job_id)
{
    char uri[HTTP_MAX_URI];
    char host[128];
    ipp_op_t op;
    const char *resource;
    http_t *http;
    if (job_id > 0) {
        trace(6, "Get jobs for id=%d\n", job_id);
        op = IPP_OP_GET_JOB_ATTRIBUTES;
        resource = "/jobs/";
        server_uri(uri, sizeof(uri), "/jobs/%d", job_id);
        http = connect_default();
    } else {
        trace(6, "Get jobs for %s\n", printer->uri);
        op = IPP_OP_GET_JOBS;
        resource = "/printers/";
        support::safe_strncpy(uri, printer->uri, sizeof(uri));
        if (printer->is_local) {
            http = connect_default();
        } else {
            // A remote printer is asked on the host of its own URI, but at ippPort(): the port is
            // not requested here, so one named in the URI is not used.
            if (parse_uri_host(host, nullptr, nullptr, printer->uri, (int)sizeof(host)) != 0) {
                trace(2, "get jobs: printer uri invalid - %s\n", printer->uri);
                return IPP_CLIENT_NO_SERVER;
            }
            http = connect_to(host, ippPort());
        }
    }
    if (!http) {
        trace(2, "httpconnectEncrypt: error\n");
        return IPP_CLIENT_NO_SERVER;
    }
    ipp_t *answer = doIPPRequest(http, resource, uri, op, job_attributes, count_of(job_attributes));
    if (!answer) {
        trace(2, "error on IPPRequest\n");
        httpClose(http);
        return IPP_CLIENT_NO_ANSWER;
    }
    // No jobs is a success with a null array, so null counts as a lack of memory only when count
    // is above 0.
    int count = count_groups(answer, IPP_TAG_JOB);
    ipp_job *jobs = count > 0 ? (ipp_job *)std::calloc((size_t)count, sizeof(ipp_job)) : nullptr;
    if (count > 0 && !jobs) {
        ippDelete(answer);
        httpClose(http);
        return IPP_CLIENT_NO_MEMORY;
    }
    // Nothing needs preparing, as calloc has zeroed the records; attributes missing from the
    // answer stay 0 or empty.
    fill_groups(answer, IPP_TAG_JOB, count, [](int) {},
                [&](int i, ipp_attribute_t *a) { take_attribute(&jobs[i], a, job_fields, false); });
    // The old jobs are replaced only now, after every failure has returned, so an unsuccessful
    // refresh keeps the previous ones.
    printer_free_jobs(printer);
    printer->jobs = jobs;
    printer->job_count = count;
    ippDelete(answer);
    httpClose(http);
    return IPP_CLIENT_OK;
}

int get_printer_jobs(ipp_printer *printer)
{
    return get_job_info(printer, 0);
}

int job_action(const ipp_job *job, int action)
{
    trace(10, "chosen action = %d\n", action);
    ipp_op_t op = action == IPP_JOB_CANCEL    ? IPP_OP_CANCEL_JOB
                  : action == IPP_JOB_RELEASE ? IPP_OP_RELEASE_JOB
                                              : IPP_OP_HOLD_JOB;
    http_t *http = connect_default();
    if (!http) {
        trace(2, "ERROR:connect failed\n");
        return IPP_CLIENT_NO_SERVER;
    }
    char uri[HTTP_MAX_URI];
    server_uri(uri, sizeof(uri), "/jobs/%d", job->job_id);
    trace(6, "Cups-job command %d Joburi=%s- port=%d\n", (int)op, uri, ippPort());
    // The server decides whether this user may act on the job.
    const char *user[] = {cupsUser()};
    // The user name travels in texts with a count of 0, so it is sent as requesting-user-name
    // only. A success here means that the server replied, not that it carried out the action.
    ipp_t *answer = doIPPRequest(http, "/jobs/", uri, op, user, 0);
    httpClose(http);
    if (!answer) {
        trace(2, "Error performing job request\n");
        return IPP_CLIENT_NO_ANSWER;
    }
    trace(8, "job-action: state:%d = %s\n", (int)cupsLastError(), cupsLastErrorString());
    ippDelete(answer);
    return IPP_CLIENT_OK;
}

int printer_action(const ipp_printer *printer, int action)
{
    // The order must follow enum ipp_printer_action, because action is used as the index: 2 gives
    // IPP_OP_HOLD_NEW_JOBS. The bounds check below keeps other values out of the table.
    static const ipp_op_t ops[] = {IPP_OP_PAUSE_PRINTER, IPP_OP_RESUME_PRINTER,
                                   IPP_OP_HOLD_NEW_JOBS, IPP_OP_RELEASE_HELD_NEW_JOBS};
    if (action < 0 || action >= (int)(sizeof(ops) / sizeof(ops[0])))
        return IPP_CLIENT_NO_ANSWER;
    char host[128];
    int port = 0;
    if (parse_uri_host(host, &port, nullptr, printer->uri, (int)sizeof(host)) != 0) {
        trace(2, "ERROR:hostname fault\n");
        return IPP_CLIENT_NO_ANSWER;
    }
    http_t *http = connect_to(host, port);
    if (!http) {
        trace(2, "ERROR:connect failed\n");
        return IPP_CLIENT_NO_SERVER;
    }
    char uri[HTTP_MAX_URI];
    server_uri(uri, sizeof(uri), "/printers/%.150s", printer->name);
    ipp_t *answer = doIPPRequest(http, "/admin/", uri, ops[action], nullptr, 0);
    httpClose(http);
    if (!answer)
        return (int)cupsLastError();
    ippDelete(answer);
    return IPP_CLIENT_OK;
}

int get_job_queue(int job_id, char *queue, int queue_size, char *user, int user_size)
{
    trace(10, "get_job_queue start\n");
    // The zeroed record lets printer_free_jobs run on every path, even when nothing was read.
    // job_id must be above 0; otherwise get_job_info would ask for all jobs of a printer whose URI
    // is empty here.
    ipp_printer p;
    std::memset(&p, 0, sizeof(p));
    p.is_local = 1;
    int r = get_job_info(&p, job_id);
    trace(10, "get_job_info-result = %d\n", r);
    if (queue && queue_size > 0)
        queue[0] = 0;
    if (r == IPP_CLIENT_OK && p.job_count > 0) {
        const char *slash = std::strrchr(p.jobs[0].printer_uri, '/');
        if (queue && queue_size > 0)
            support::safe_strncpy(queue, slash ? slash + 1 : "", (size_t)queue_size);
        if (user && user_size > 0)
            support::safe_strncpy(user, p.jobs[0].user, (size_t)user_size);
    } else if (r != IPP_CLIENT_OK) {
        trace(2, "error getting queue for job...\n");
    }
    trace(10, "getjobqueue:%d\n", r);
    printer_free_jobs(&p);
    return r;
}

int get_queue_jobowner(const char *queue, char *user, int user_size)
{
    trace(10, "get_queue_jobowner - get all jobs\n");
    ipp_printer p;
    std::memset(&p, 0, sizeof(p));
    support::safe_strncpy(p.name, queue ? queue : "", sizeof(p.name));
    server_uri(p.uri, sizeof(p.uri), "/printers/%s", p.name);
    p.is_local = 1;
    // A failed request also returns 0, so 0 does not prove that the queue is idle, and user is
    // then left untouched. Nothing has to be freed, as get_job_info replaces the jobs only on
    // success.
    if (get_job_info(&p, 0) != IPP_CLIENT_OK)
        return 0;
    trace(10, "gqj: queue %s has %d jobs\n", p.name, p.job_count);
    if (user && user_size > 0)
        user[0] = 0;
    int found = 0;
    for (int i = 0; i < p.job_count; i++) {
        // The search stops at the first processing job in the order of the server's answer;
        // pending and held jobs do not count.
        if (p.jobs[i].state == IPP_JSTATE_PROCESSING) {
            if (user && user_size > 0)
                support::safe_strncpy(user, p.jobs[i].user, (size_t)user_size);
            found = 1;
            break;
        }
    }
    printer_free_jobs(&p);
    return found;
}

char *get_ppd_exdata(const char *queue)
{
    if (!queue || !*queue)
        return nullptr;
    http_t *http = connect_default();
    if (!http)
        return nullptr;
    // The empty path makes CUPS choose the file name and write it here, and the time of 0 requests
    // the PPD whatever its age. A path that is still empty means there is nothing to remove later.
    char path[1024] = "";
    time_t modified = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    http_status_t status = cupsGetPPD3(http, queue, &modified, path, sizeof(path));
    char *blob = nullptr;
    if (status == HTTP_STATUS_OK && path[0]) {
        if (ppd_file_t *ppd = ppdOpenFile(path)) {
            // The blob is a buffer of its own, so it outlives the closed PPD and the deleted file.
            // Null covers every failure alike: no queue name, no server, no PPD or no such data.
            blob = ppd_read_blob(ppd, "EXData", nullptr);
            ppdClose(ppd);
        }
    }
#pragma GCC diagnostic pop
    // The copy of the PPD goes on every path.
    if (path[0])
        unlink(path);
    httpClose(http);
    return blob;
}
