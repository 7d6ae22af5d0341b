// cups_class: the CUPS back end of the spool system. Connection, the queues of the server read
// into configurations (PPD defaults, device URI, state), the default queue and queue deletion.
#include "spool/cups_class.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <cups/ppd.h>

#include "ppd/ppdfile_class.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "settings/ini_class.h"
#include "support/support.h"
#include "system/os_class.h"

// Largest PPD file that is read into memory.
static const long max_ppd_size = 64L * 1024 * 1024;

// Printer type bits of the server.
static const int type_remote = 0x0002;
// Two bits in one mask, 0x10000 and 0x0001: a queue with either of them set is a class or an
// implicit class, which get_printers skips because it has no PPD of its own to read.
static const int type_class_or_implicit = 0x10001;

// Port types of item 13.
enum { port_device = 0, port_file, port_remote, port_smb, port_socket, port_ipp, port_uri };

// Sets every pointer to null, because close, which the destructor calls, releases whatever is set,
// and create_ppd_writer builds its object only while the pointer is null.
cups_class::cups_class()
{
    // The store is set by open; a probe made without one must not follow a stale pointer.
    prefs = nullptr;
    ppd_writer = nullptr;
    connection = nullptr;
    dests = nullptr;
    num_dests = 0;
    option_text[0] = '\0';
}

// Goes through close, so an object that was never opened, or was closed already, is destroyed
// without a second release.
cups_class::~cups_class()
{
    close();
}

// ---- connection ----

int cups_class::create_ppd_writer()
{
    // An existing writer is kept, so internal_open and test_connection can both call this and one
    // object serves until close.
    if (ppd_writer)
        return QF_OK;
    // Without a settings store the writer is made with null driver data, which is the case of a
    // connection probe on an object that has no store yet.
    ppd_writer = new ppdfile_class(prefs ? prefs->get_driverdata() : nullptr);
    if (!ppd_writer) {
        g_os->printerror("cps::open: out of memory");
        return QF_NO_MEMORY;
    }
    return QF_OK;
}

// Creates the PPD writer first and then connects, to the server, port and encryption that libcups
// takes from its own settings, with a blocking connection and a limit of 30000 ms. When the
// connection fails the writer is deleted again, so a failed open leaves neither of the two behind.
int cups_class::internal_open()
{
    int result = create_ppd_writer();
    if (result != QF_OK)
        return result;
    connection = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              30000, nullptr);
    if (!connection) {
        g_os->printfatal("cups::internal_open: can't connect to CUPS server");
        delete ppd_writer;
        ppd_writer = nullptr;
        return QF_NO_SERVER;
    }
    return QF_OK;
}

// May be called repeatedly and in any state: free_dests checks for a list, deleting a null pointer
// does nothing, and the connection is closed only when there is one. Each pointer is null
// afterwards, so the request methods report QF_NO_SERVER instead of using a closed connection.
void cups_class::close()
{
    free_dests();
    delete ppd_writer;
    ppd_writer = nullptr;
    if (connection)
        httpClose(connection);
    connection = nullptr;
}

// Tries a connection with the same parameters as internal_open but keeps it in a local variable.
// The probe is closed at once and the member connection is neither used nor changed, so a session
// that is already open goes on undisturbed.
int cups_class::test_connection()
{
    int result = create_ppd_writer();
    if (result != QF_OK)
        return result;
    http_t *probe = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                 30000, nullptr);
    if (!probe) {
        g_os->printfatal("cups::internal_open: can't connect to CUPS server");
        return QF_NO_SERVER;
    }
    httpClose(probe);
    return QF_OK;
}

// Fills the list that apply_options and set_default_dest work on; both find no destination until
// this has run. The former list is released first, so pointers taken from it are invalid after
// this call.
void cups_class::load_dests()
{
    free_dests();
    num_dests = cupsGetDests2(connection, &dests);
}

// Resets pointer and count together. cupsGetDest and the loop in set_default_dest rely on the
// count, so a count left above 0 would lead them into freed memory.
void cups_class::free_dests()
{
    if (dests)
        cupsFreeDests(num_dests, dests);
    dests = nullptr;
    num_dests = 0;
}

// ---- requests ----

ipp_t *cups_class::new_request(ipp_op_t op)
{
    // The request belongs to the caller until it is sent; cupsDoRequest releases it whether or not
    // the server accepts it, so no caller deletes it afterwards.
    ipp_t *request = ippNewRequest(op);
    if (request)
        ippSetRequestId(request, 1);
    return request;
}

void cups_class::printer_uri(const char *queue, char *uri)
{
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, QF_CUPS_PRINTER_URI, "ipp", nullptr,
                         "localhost", 0, "/printers/%s", queue) != HTTP_URI_STATUS_OK)
        uri[0] = '\0';
}

// The result code of an answer's status: 0 for success, -22 for a refusal, -999 otherwise.
static int status_result(ipp_status_t status)
{
    // The success codes of IPP are the lowest values, so one comparison also accepts answers such
    // as "attributes ignored or substituted", which are successes with a remark.
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return QF_OK;
    if (status == IPP_STATUS_ERROR_FORBIDDEN || status == IPP_STATUS_ERROR_NOT_AUTHENTICATED ||
        status == IPP_STATUS_ERROR_NOT_AUTHORIZED)
        return QF_NOT_AUTHORISED;
    return QF_FAILED;
}

// Turns an answer into a result code and logs failures under the names who and what. A missing
// answer is QF_NO_SERVER. "Not found" counts as success here, so a caller that gets QF_OK must
// still cope with an answer that holds none of the attributes it asked for.
int cups_class::answer_result(ipp_t *answer, const char *who, const char *what)
{
    char message[160];
    if (!answer) {
        std::snprintf(message, sizeof(message), "%s: no response of %s request", who, what);
        g_os->printerror_text(message);
        return QF_NO_SERVER;
    }
    ipp_status_t status = ippGetStatusCode(answer);
    int result = status_result(status);
    if (result != QF_OK && status != IPP_STATUS_ERROR_NOT_FOUND) {
        std::snprintf(message, sizeof(message), "%s: %s request failed", who, what);
        g_os->printerror_text(message);
        g_os->printlog("IPP status 0x%04x", (int)status);
        return result;
    }
    return QF_OK;
}

// Sends request, which is used up by the call, and checks the answer. With QF_OK the answer is
// passed on and the caller must release it with ippDelete; with any other result it is released
// here and *answer is null, so error paths have nothing to free.
int cups_class::send_request(ipp_t *request, const char *resource, const char *who,
                             const char *what, ipp_t **answer)
{
    *answer = cupsDoRequest(connection, request, resource);
    int result = answer_result(*answer, who, what);
    if (result != QF_OK) {
        ippDelete(*answer);
        *answer = nullptr;
    }
    return result;
}

// For operations whose answer carries nothing of interest beyond its status. The answer is null
// after a failure, and ippDelete accepts that, so one call covers both outcomes.
int cups_class::admin_request(ipp_t *request, const char *who, const char *what)
{
    ipp_t *answer = nullptr;
    int result = send_request(request, "/admin/", who, what, &answer);
    ippDelete(answer);
    return result;
}

// Deletes one queue on the server. An empty name is a success without a request, and since
// answer_result takes "not found" as success, deleting a queue that is already gone succeeds as
// well. The configuration in the settings store is not touched here.
int cups_class::delete_printer(const char *queue)
{
    if (!connection) {
        g_os->printerror("cups::delete_printer: can't connect to CUPS server");
        return QF_NO_SERVER;
    }
    if (!queue || !queue[0])
        return QF_OK;
    char uri[QF_CUPS_PRINTER_URI];
    printer_uri(queue, uri);
    ipp_t *request = new_request(IPP_OP_CUPS_DELETE_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    return admin_request(request, "cups::delete_printer", "CUPS_DELETE_PRINTER");
}

// Makes the queue of the currently selected configuration the server's default. The short name is
// read from the store at this moment, so the right configuration must be selected before the call.
int cups_class::set_default_printer()
{
    if (!connection) {
        g_os->printerror("cups::set_default_printer: can't connect to CUPS server");
        return QF_NO_SERVER;
    }
    const char *queue = prefs->get_item_strval(QFI_SHORT);
    char uri[QF_CUPS_PRINTER_URI];
    printer_uri(queue ? queue : "", uri);
    ipp_t *request = new_request(IPP_OP_CUPS_SET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    return admin_request(request, "cups::set_default_printer", "CUPS_SET_DEFAULT");
}

// ---- reading the queues ----

int cups_class::read_queues()
{
    // get_printers marks the configurations whose queue still exists. If it fails the marks are
    // incomplete, so this returns before the deletion; going on would remove configurations of
    // queues that are still there.
    int result = get_printers();
    if (result != QF_OK)
        return result;
    // Runs from the last index down, so a deletion that moves later entries forward can neither
    // skip an entry nor change an index still to be visited.
    for (int n = prefs->get_num_configs() - 1; n >= 0; n--) {
        if (!is_found(n))
            prefs->delete_config(n);
    }
    return QF_OK;
}

// One printer group of a CUPS-Get-Printers answer.
struct queue_attributes {
    // The strings point into the answer they were read from and are valid only until that answer
    // is deleted. A null name after reading means that the group had no usable printer-name.
    const char *name = nullptr;
    const char *info = "";
    const char *device_uri = "file:/dev/null";
    // -1 stands for "not sent". get_printers skips such a queue, because it cannot tell whether it
    // is local or a class.
    int type = -1;
    int state = IPP_PSTATE_IDLE;
    int accepting = 1;
};

// Collects the attributes of the group that starts at attr; returns the first attribute after
// it (nullptr at the end of the answer).
static ipp_attribute_t *read_queue_group(ipp_t *answer, ipp_attribute_t *attr, queue_attributes *q)
{
    // The groups of an answer are separated by an attribute without name and group, which ends
    // this loop. It is returned rather than skipped, and the loop in get_printers steps over it to
    // reach the next queue.
    for (; attr && ippGetGroupTag(attr) == IPP_TAG_PRINTER; attr = ippNextAttribute(answer)) {
        const char *name = ippGetName(attr);
        if (!name)
            break;
        // Each attribute is taken only with the value type expected for it; with another type the
        // default set in queue_attributes stays.
        ipp_tag_t tag = ippGetValueTag(attr);
        if (!strcmp(name, "printer-name") && tag == IPP_TAG_NAME)
            q->name = ippGetString(attr, 0, nullptr);
        else if (!strcmp(name, "printer-info") && tag == IPP_TAG_TEXT)
            q->info = ippGetString(attr, 0, nullptr);
        else if (!strcmp(name, "device-uri") && tag == IPP_TAG_URI)
            q->device_uri = ippGetString(attr, 0, nullptr);
        else if (!strcmp(name, "printer-type") && tag == IPP_TAG_ENUM)
            q->type = ippGetInteger(attr, 0);
        else if (!strcmp(name, "printer-state") && tag == IPP_TAG_ENUM)
            q->state = ippGetInteger(attr, 0);
        else if (!strcmp(name, "printer-is-accepting-jobs") && tag == IPP_TAG_BOOLEAN)
            q->accepting = ippGetBoolean(attr, 0);
    }
    // ippGetString may give null, which would replace the default text; the later strcmp and
    // strncmp calls on these strings need a real one.
    if (!q->info)
        q->info = "";
    if (!q->device_uri)
        q->device_uri = "file:/dev/null";
    return attr;
}

// Asks the server for its default queue, then for all queues, and hands each local one that is not
// a class to read_printer_settings together with its PPD. Configurations are created or updated
// and marked on the way, but none is deleted here; read_queues does that. Queues that are skipped
// get no mark from this method.
int cups_class::get_printers()
{
    if (!connection) {
        g_os->printerror("cups::enum_printers: can't connect to CUPS server");
        return QF_NO_SERVER;
    }
    // A list of its own, apart from the member dests, so changes made there by apply_options or
    // set_default_dest are not seen here. Every return below has to release it.
    cups_dest_t *local = nullptr;
    int num_local = cupsGetDests2(connection, &local);

    // The default queue; "not found" means that the server has none.
    char default_name[128] = "";
    ipp_t *request = new_request(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    ipp_t *answer = nullptr;
    int result = send_request(request, "/", "cups::get_printers", "CUPS_GET_DEFAULT", &answer);
    if (result != QF_OK) {
        cupsFreeDests(num_local, local);
        return result;
    }
    // Without a default queue no such attribute exists; default_name then stays empty and
    // is_default is 0 for every queue.
    ipp_attribute_t *attr = ippFindAttribute(answer, "printer-name", IPP_TAG_NAME);
    if (attr && ippGetString(attr, 0, nullptr))
        support::safe_strncpy(default_name, ippGetString(attr, 0, nullptr), sizeof(default_name));
    ippDelete(answer);

    // Every queue with its state; the state values are asked for explicitly, the server
    // sends only the attributes that are requested.
    static const char *const wanted[] = {"printer-name",     "printer-info",
                                         "printer-location", "printer-more-info",
                                         "device-uri",       "printer-type",
                                         "printer-state",    "printer-is-accepting-jobs"};
    request = new_request(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  (int)(sizeof(wanted) / sizeof(wanted[0])), nullptr, wanted);
    // "Not found" is the answer of a server without queues.
    result = send_request(request, "/printers/", "cups::get_printers", "CUPS_GET_PRINTERS",
                          &answer);
    if (result != QF_OK) {
        cupsFreeDests(num_local, local);
        return result;
    }

    const char *settings_dir = g_os->get_cups_settings_dir();
    attr = ippFirstAttribute(answer);
    // The loop does not advance in its head: read_queue_group already returns the attribute that
    // follows the group, and only attributes outside a printer group are stepped over here.
    while (attr) {
        if (ippGetGroupTag(attr) != IPP_TAG_PRINTER) {
            attr = ippNextAttribute(answer);
            continue;
        }
        queue_attributes q;
        attr = read_queue_group(answer, attr, &q);
        // Skips a group without name or type, a queue that lives on another server, and classes.
        // For example type 0x0002 is remote and 0x0001 is a class, while a type with neither of
        // these bits nor 0x10000 goes on.
        if (!q.name || q.type < 0 || (q.type & type_remote) || (q.type & type_class_or_implicit))
            continue;
        int is_default = default_name[0] && strcmp(default_name, q.name) == 0;
        // Looks for the plain destination without an instance. It may be null, which
        // read_printer_settings and apply_dest_defaults allow for.
        cups_dest_t *dest = cupsGetDest(q.name, nullptr, num_local, local);

        // The server's own copy of the PPD, else the copy it sends.
        char ppd_path[QF_PATH_MAX];
        ppd_path[0] = '\0';
        int fetched = 0;
        // The queue name becomes part of a file name only after this check accepts it. A refused
        // name leaves the path empty, so the PPD is fetched through the connection instead.
        if (g_os->check_name_component(q.name, "cups::get_printers") == 0) {
            int n = std::snprintf(ppd_path, sizeof(ppd_path), "%s/%s.ppd", settings_dir, q.name);
            // A path that does not fit is not looked at: the server sends its copy instead.
            FILE *f = n > 0 && n < (int)sizeof(ppd_path) ? std::fopen(ppd_path, "rb") : nullptr;
            if (f)
                std::fclose(f);
            else
                ppd_path[0] = '\0';
        }
        if (!ppd_path[0]) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            const char *copy = cupsGetPPD2(connection, q.name);
#pragma GCC diagnostic pop
            // Without any PPD the queue is left out, and the remaining queues are still read.
            if (!copy)
                continue;
            // Copied at once, because libcups returns a pointer to a buffer of its own that a
            // later call may overwrite.
            support::safe_strncpy(ppd_path, copy, sizeof(ppd_path));
            fetched = 1;
        }
        // The result is not looked at, so a queue whose PPD cannot be read or whose configuration
        // cannot be stored does not stop the reading of the others.
        read_printer_settings(dest, q.name, q.info, q.device_uri, is_default, ppd_path,
                              q.accepting, q.state != IPP_PSTATE_STOPPED, 1);
        // cupsGetPPD2 leaves the removal of its temporary file to the caller. The flag matters:
        // without it the server's own PPD in the settings directory would be removed.
        if (fetched)
            unlink(ppd_path);
    }
    // Only now may the answer go, because name, info and device URI of each queue pointed into it
    // during the loop.
    ippDelete(answer);
    cupsFreeDests(num_local, local);
    return QF_OK;
}

// Recognises a PPD of this driver by its NickName line and extracts the printer's display name.
// The text between the first and the last quote must end with a blank and the marker, in any case:
// "Office Laser Quillforge" gives "Office Laser". Returns 1 and the name, cut to size - 1
// characters, or 0 with an empty name. The line is given by its length and need not be terminated.
int cups_class::nickname_printer(const char *line, int length, char *name, int size)
{
    static const char marker[] = "Quillforge";
    const int marker_len = (int)sizeof(marker) - 1;
    if (size <= 0)
        return 0;
    name[0] = '\0';
    const char *end = line + length;
    const char *open = static_cast<const char *>(std::memchr(line, '"', (size_t)length));
    const char *close = end;
    // Walks back from the end of the line until the character before close is a quote, so a
    // carriage return or other text after the last quote does no harm. The next statement moves
    // close onto that quote, or makes it null when there is none.
    while (close > line && close[-1] != '"')
        close--;
    close = close > line ? close - 1 : nullptr;
    if (!open || !close || close <= open)
        return 0;
    // "<name> Quillforge" between the quotes, the name not empty.
    long inside = close - (open + 1);
    // The marker has 10 characters, so the shortest accepted text is 12: one character of name,
    // the blank and the marker. This also keeps the backward accesses below inside the quotes.
    if (inside < marker_len + 2)
        return 0;
    if (support::strnicmp(close - marker_len, marker, marker_len) != 0 ||
        close[-marker_len - 1] != ' ')
        return 0;
    // Takes off the marker and the blank before it: for "Office Laser Quillforge" inside is 23,
    // which leaves 23 - 10 - 1 = 12 characters.
    long len = inside - marker_len - 1;
    if (len >= size)
        len = size - 1;
    std::memcpy(name, open + 1, (size_t)len);
    name[len] = '\0';
    return 1;
}

// The end of the line that starts at p.
static const char *line_end(const char *p)
{
    // Stops at the line feed or at the terminator, so a last line without line feed is handled
    // too. A carriage return stays in the line, and the callers treat it as an end themselves.
    while (*p && *p != '\n')
        p++;
    return p;
}

// Longest keyword or value taken from a PPD line, terminator included (PPD lines are at most
// 255 characters long).
static const int ppd_word_size = 256;

// Copies the characters from begin to end, cut to ppd_word_size - 1.
static void copy_span(char *out, const char *begin, const char *end)
{
    size_t n = (size_t)(end - begin);
    if (n > (size_t)ppd_word_size - 1)
        n = (size_t)ppd_word_size - 1;
    std::memcpy(out, begin, n);
    out[n] = '\0';
}

// One "*Default" line: keyword and value into the section.
static int read_default_line(const char *p, const char *end, ini_class *ini)
{
    // Skips the 8 characters of "*Default", so "*DefaultPageSize: A4" gives the keyword "PageSize"
    // and the value "A4".
    const char *key = p + 8;
    const char *k = key;
    while (k < end && *k != '\r' && *k != ':' && *k != '(' && *k != '=' && *k != ' ')
        k++;
    // A line that ends within the keyword has no separator and therefore no value. The error is
    // passed up and ends the reading of the whole PPD. A separator with nothing after it is
    // accepted and stores an empty value.
    if (k >= end || *k == '\r') {
        g_os->printerror("set_feature: no value given");
        return QF_FAILED;
    }
    const char *v = k;
    while (v < end && (*v == ' ' || *v == '(' || *v == ':' || *v == '='))
        v++;
    // The value ends at a blank, a bracket or a slash, so of "A4/Text" only "A4" is kept; the part
    // after the slash is the translation in PPD syntax.
    const char *ve = v;
    while (ve < end && *ve != '\r' && *ve != ' ' && *ve != '(' && *ve != ')' && *ve != '/')
        ve++;
    // Drops the four-character prefix, so the item is stored under the bare keyword.
    // apply_dest_defaults also cuts a prefix of four characters from option names before it fills
    // the same kind of section.
    if (k - key >= 4 && std::strncmp(key, "morv", 4) == 0)
        key += 4;
    char keyword[ppd_word_size], value[ppd_word_size];
    copy_span(keyword, key, k);
    copy_span(value, v, ve);
    int r = ini->add_item(keyword);
    if (r != 0)
        return r;
    // The item and its value belong together: if the value cannot be added the item is taken out
    // again, so no keyword without a value remains.
    r = ini->add_string(value);
    if (r != 0)
        ini->delete_item();
    return r;
}

// Collects the "*Default" lines of a PPD text into the current section of ini, which the caller
// must have created. Leading blanks and tabs are ignored and the keyword is compared without
// regard to case. The first line that fails ends the run with its code; items added before it stay
// in ini.
int cups_class::read_default_lines(const char *ppd_text, ini_class *ini)
{
    for (const char *p = ppd_text; *p;) {
        const char *end = line_end(p);
        const char *s = p;
        while (s < end && (*s == ' ' || *s == '\t'))
            s++;
        if (end - s >= 8 && support::strnicmp(s, "*Default", 8) == 0) {
            int r = read_default_line(s, end, ini);
            if (r != 0)
                return r;
        }
        // Steps over the line feed but never over the terminator, where the loop ends.
        p = *end ? end + 1 : end;
    }
    return 0;
}

// Reads a whole file into a buffer of the tagged allocator: the buffer, or nullptr (*result
// -5 not opened or too large, -4 no memory, -10 read failed).
static char *load_ppd(const char *path, int *result)
{
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        *result = QF_NOT_OPENED;
        return nullptr;
    }
    struct stat st;
    // The upper limit also keeps size + 1 within the 32 bits that memalloc takes.
    if (fstat(fileno(f), &st) != 0 || st.st_size < 0 || st.st_size > max_ppd_size) {
        std::fclose(f);
        *result = QF_NOT_OPENED;
        return nullptr;
    }
    size_t size = (size_t)st.st_size;
    char *buffer = static_cast<char *>(
        g_support->memalloc((uint32_t)size + 1, "cups::read_printer_settings(buffer)"));
    if (!buffer) {
        std::fclose(f);
        *result = QF_NO_MEMORY;
        return nullptr;
    }
    size_t got = size ? std::fread(buffer, 1, size, f) : 0;
    int failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        g_support->memfree(buffer);
        *result = QF_READ_FAILED;
        return nullptr;
    }
    // Terminates at the number of bytes really read, which is smaller than size if the file shrank
    // meanwhile. An empty file gives an empty string, not null. The caller releases the buffer
    // with memfree.
    buffer[got] = '\0';
    *result = 0;
    return buffer;
}

// Brings one queue of the server into the settings store. It becomes an own configuration when the
// short name matches, or when the PPD's NickName names a printer of this driver; otherwise a
// foreign one. With take 0 neither match is used. An own configuration without a readable PPD
// still gets its state, but the load failure is returned; without PPD and match nothing is
// created.
int cups_class::read_printer_settings(cups_dest_t *dest, const char *queue, const char *info,
                                      const char *device_uri, int is_default,
                                      const char *ppd_path, int accepting, int started, int take)
{
    // 1. An own configuration of this queue.
    int matched = 0;
    // Every prefs->set_item call further down writes into the selected configuration, so each path
    // must have selected or created the right one before it gets there.
    int own = prefs->get_num_configs();
    for (int n = 0; n < own; n++) {
        const char *short_name = prefs->get_config_strval(n, QFI_SHORT);
        if (short_name && strcmp(short_name, queue) == 0) {
            if (take) {
                set_found(n);
                // A configuration that cannot be selected keeps its mark but takes nothing:
                // the values would land in the configuration selected before.
                int result = prefs->select_config(n);
                if (result != QF_OK)
                    return result;
                matched = 1;
            }
            break;
        }
    }

    int dest_default = 0;
    int load_result = QF_NOT_OPENED;
    char *text = ppd_path && ppd_path[0] ? load_ppd(ppd_path, &load_result) : nullptr;
    if (text) {
        // 2. The PPD: this driver's NickName, and the defaults.
        ini_class ini;
        ini.set_name("cups::read_printer_settings");
        if (ini.new_file() != 0 || ini.add_section(ppdfile_class::defaults_section) != 0) {
            g_support->memfree(text);
            return QF_NO_MEMORY;
        }
        // One pass does both jobs: the NickName decides on the configuration while the defaults
        // are only collected. They are applied after the loop, so it does not matter which of them
        // comes first in the file.
        int result = 0;
        for (const char *p = text; *p && result == QF_OK;) {
            const char *end = line_end(p);
            const char *s = p;
            while (s < end && (*s == ' ' || *s == '\t'))
                s++;
            if (!matched && end - s >= 9 && support::strnicmp(s, "*NickName", 9) == 0) {
                char printer[ppd_word_size];
                if (nickname_printer(s, (int)(end - s), printer, (int)sizeof(printer))) {
                    int count = prefs->get_item_count(QFI_DRIVER);
                    for (int d = 0; d < count; d++) {
                        const char *display = prefs->get_itemval_name(QFI_DRIVER, d, 1);
                        if (!display || strcmp(display, printer) != 0 || !take)
                            continue;
                        // Stays -1 if new_config does not report an index; the mark then goes to
                        // the current configuration. Without the mark read_queues could delete the
                        // configuration just created.
                        int index = -1;
                        result = prefs->new_config(-1, d, &index, nullptr);
                        if (result != QF_OK)
                            break;
                        prefs->set_item_strval(QFI_SHORT, queue);
                        prefs->set_item_strval(QFI_NAME, info);
                        set_found(index >= 0 ? index : prefs->get_current_config());
                        matched = 1;
                        break;
                    }
                }
            } else if (end - s >= 8 && support::strnicmp(s, "*Default", 8) == 0) {
                result = read_default_line(s, end, &ini);
            }
            p = *end ? end + 1 : end;
        }
        g_support->memfree(text);
        // Covers both a malformed default line and a failed new_config. Nothing of the collected
        // defaults has been applied at this point.
        if (result != QF_OK) {
            ini.close();
            return result;
        }

        // 3. The defaults onto an own configuration, or a new foreign one.
        if (matched) {
            // The PPD defaults go first. When the store cannot be written, the options of the
            // destination are laid over them, and that call also supplies the default flag used in
            // step 6.
            ppd_writer->apply_defaults(prefs, &ini);
            if (!prefs->can_write_config())
                apply_dest_defaults(dest, queue, &dest_default);
        } else {
            dest_default = dest ? dest->is_default : 0;
            int index = -1;
            result = prefs->new_config(-1, -1, &index, nullptr);
            if (result != QF_OK) {
                ini.close();
                return result;
            }
        }
        ini.close();

        // 4. Names and the device URI.
        prefs->set_item_strval(QFI_SHORT, queue);
        prefs->set_item_strval(QFI_NAME, info);
        char own_uri[QF_CUPS_DEVICE_URI] = "";
        // Composes the URI from the items as they are stored, to find out below whether the
        // server's URI says anything different. It has to run before the port items are changed.
        build_device_uri(own_uri);
        prefs->set_item_strval(QFI_QUEUEURI, device_uri);
        // Two smb URIs count as equal whatever follows the scheme, so the stored server, user,
        // password and port type are kept. Any other difference makes the server's URI win.
        if (strcmp(own_uri, device_uri) != 0 &&
            !(strncmp(own_uri, "smb://", 6) == 0 && strncmp(device_uri, "smb://", 6) == 0)) {
            prefs->set_item_strval(QFI_REMOTEURI, device_uri);
            if (strncmp(device_uri, "usb://", 6) == 0) {
                char device[QF_CONFIG_TEXT + 1];
                int o = 0;
                for (const char *u = device_uri; *u && o < QF_CONFIG_TEXT; u++) {
                    if (strncmp(u, "%20", 3) == 0) {
                        device[o++] = ' ';
                        // Together with the step of the loop this passes the three characters of
                        // the escape.
                        u += 2;
                    } else {
                        device[o++] = *u;
                    }
                }
                device[o] = '\0';
                // The port type first: item 17 is the text of the current port type.
                prefs->set_item_value(QFI_PORTTYPE, port_device);
                prefs->set_item_strval(QFI_PORTSTRING, device);
            } else {
                prefs->set_item_value(QFI_PORTTYPE, port_uri);
            }
        } else if (strncmp(device_uri, "qfu://", 6) == 0) {
            prefs->set_item_value(QFI_PORTTYPE, port_device);
            prefs->set_item_strval(QFI_PORTSTRING, device_uri);
        } else if (strncmp(device_uri, "usb://", 6) == 0 ||
                   strncmp(device_uri, "socket://", 9) == 0) {
            prefs->set_item_strval(QFI_REMOTEURI, device_uri);
        }
    } else if (!matched) {
        // Neither a PPD nor an own configuration: returning here keeps the state values from being
        // written into whichever configuration happens to be selected.
        return load_result;
    }

    // 5. State, own or foreign, stored unchanged.
    prefs->set_item_value(QFI_ACCEPTING, accepting ? 1 : 0);
    prefs->set_item_value(QFI_QUEUESTATE, started ? 1 : 0);
    prefs->set_item_value(QFI_JOBCOUNT, 0);
    prefs->set_item_value(QFI_FOREIGN, matched ? 0 : 1);
    int result = prefs->save_config(0);

    // 6. The default configuration.
    if (prefs->can_write_config() ? is_default : dest_default)
        prefs->set_default_config(prefs->get_current_config());
    // A failed save has priority over load_result, which is 0 after a PPD was read and otherwise
    // tells why it was not.
    if (result != QF_OK)
        return result;
    return load_result;
}

// Applies the options that CUPS keeps for a destination to the selected configuration, in the same
// way as the defaults of a PPD: they are gathered in a temporary section and handed to the PPD
// writer. No destination is a success that changes nothing. If memory runs out, neither the
// configuration nor *is_default has been changed.
int cups_class::apply_dest_defaults(cups_dest_t *dest, const char *queue, int *is_default)
{
    if (!dest)
        return QF_OK;
    ini_class ini;
    ini.set_name("cups::apply_dest_defaults");
    if (ini.new_file() != 0 || ini.add_section(ppdfile_class::defaults_section) != 0)
        return QF_NO_MEMORY;
    for (int i = 0; i < dest->num_options; i++) {
        const char *name = dest->options[i].name;
        const char *value = dest->options[i].value;
        if (!name)
            continue;
        // An option carrying the driver's prefix is stored without it, so that it has the same
        // keyword as the matching PPD default.
        if (strncmp(name, ppdfile_class::option_prefix, 4) == 0)
            name += 4;
        if (ini.add_item(name) != 0 || ini.add_string(value ? value : "") != 0) {
            ini.close();
            return QF_NO_MEMORY;
        }
    }
    if (is_default)
        *is_default = dest->is_default;
    ppd_writer->apply_defaults(prefs, &ini);
    ini.close();
    return QF_OK;
}

// ---- device URI, options, default destination ----

// Appends text to the URI, keeping it terminated within QF_CUPS_DEVICE_URI bytes.
static void uri_append(char *uri, const char *text)
{
    support::safe_strncat(uri, text ? text : "", QF_CUPS_DEVICE_URI);
}

// Appends a part of a URI, percent-encoding every character that is neither a letter, a digit
// nor one of keep (so a blank, '%', '@' or ':' never ends or splits the part).
static void uri_append_encoded(char *uri, const char *text, const char *keep)
{
    char one[4];
    // Reads the text as unsigned bytes, so a byte above 127 gives two hex digits such as "%E4" and
    // not a sign-extended number. A UTF-8 character becomes one escape per byte.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : ""); *p;
         p++) {
        if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') ||
            std::strchr(keep, *p)) {
            one[0] = (char)*p;
            one[1] = '\0';
        } else {
            // A percent sign in the text is encoded too and becomes "%25", so text that is already
            // encoded must not be passed through here.
            std::snprintf(one, sizeof(one), "%%%02X", *p);
        }
        uri_append(uri, one);
    }
}

// The characters each part keeps: user name and password, host, path.
static const char userinfo_chars[] = "-._~!$&'()*+,;=";
// Keeps the colon and square brackets in addition, so "host:631" and an IPv6 address such as
// "[::1]" pass unchanged.
static const char host_chars[] = "-._~!$&'()*+,;=:[]";
// Keeps the slash, so a path with several parts stays one; the question mark and "#" are encoded
// because they would end the path.
static const char path_chars[] = "-._~!$&'()*+,;=:@/";

static void uri_append_userinfo(char *uri, const char *text)
{
    uri_append_encoded(uri, text, userinfo_chars);
}

static void uri_append_host(char *uri, const char *text)
{
    uri_append_encoded(uri, text, host_chars);
}

static void uri_append_path(char *uri, const char *text)
{
    uri_append_encoded(uri, text, path_chars);
}

// An item's text, or "" when it has none.
static const char *item_text(prefs_class *prefs, int id)
{
    const char *text = prefs->get_item_strval(id);
    return text ? text : "";
}

// Composes the device URI from the port items of the selected configuration; uri must hold
// QF_CUPS_DEVICE_URI bytes. An unknown port type returns before uri is touched, so the caller has
// to initialise it. read_printer_settings compares the result with the server's URI as text, so a
// change of form here makes unchanged queues look different.
void cups_class::build_device_uri(char *uri)
{
    int type = prefs->get_item_value(QFI_PORTTYPE);
    if (type < port_device || type > port_uri)
        return;
    uri[0] = '\0';
    const char *server = item_text(prefs, QFI_REMOTESERVER);
    const char *printer = item_text(prefs, QFI_REMOTEPRINTER);
    switch (type) {
    case port_device: {
        const char *device = item_text(prefs, QFI_DEVICENAME);
        // Device files get the scheme of their back end: "/dev/lp0" gives "parallel:/dev/lp0" and
        // "/dev/usb/lp0" gives "usb:/dev/usb/lp0".
        if (strncmp(device, "/dev/lp", 7) == 0) {
            uri_append(uri, "parallel:");
            uri_append(uri, device);
        } else if (strncmp(device, "/dev/usb", 8) == 0) {
            uri_append(uri, "usb:");
            uri_append(uri, device);
        } else {
            // Any other device name is taken as a complete URI. Only blanks are encoded, because
            // full encoding would turn its existing escapes into "%25" sequences.
            for (const char *d = device; *d; d++) {
                char one[2] = {*d, '\0'};
                uri_append(uri, *d == ' ' ? "%20" : one);
            }
        }
        break;
    }
    case port_file:
        uri_append(uri, "file:");
        uri_append_path(uri, item_text(prefs, QFI_FILENAME));
        break;
    case port_remote:
        uri_append(uri, "lpd://");
        uri_append_host(uri, server);
        uri_append(uri, "/");
        uri_append_path(uri, printer);
        break;
    case port_smb: {
        const char *user = item_text(prefs, QFI_REMOTEUSER);
        const char *password = item_text(prefs, QFI_REMOTEPASSWORD);
        const char *workgroup = item_text(prefs, QFI_REMOTEWORKGROUP);
        uri_append(uri, "smb://");
        if (user[0]) {
            uri_append_userinfo(uri, user);
            if (password[0]) {
                uri_append(uri, ":");
                uri_append_userinfo(uri, password);
            }
            uri_append(uri, "@");
        }
        if (workgroup[0]) {
            uri_append_host(uri, workgroup);
            uri_append(uri, "/");
        }
        uri_append_host(uri, server);
        uri_append(uri, "/");
        uri_append_path(uri, printer);
        break;
    }
    case port_socket: {
        const char *port = item_text(prefs, QFI_REMOTESOCKET);
        uri_append(uri, "socket://");
        uri_append_host(uri, server);
        uri_append(uri, ":");
        // An empty port item falls back to 9100, the usual port for raw printing.
        uri_append_path(uri, port[0] ? port : "9100");
        break;
    }
    case port_ipp:
        uri_append(uri, "ipp://");
        uri_append_host(uri, server);
        uri_append(uri, "/");
        uri_append_path(uri, printer);
        break;
    case port_uri:
        // The stored text is already a full URI and is appended unchanged.
        uri_append(uri, item_text(prefs, QFI_REMOTEURI));
        break;
    }
}

// The word of a fixed-list choice, "" outside the list.
static const char *list_word(const pref_choice_list &list, int n)
{
    // The range check lets a stored value outside the list give an empty word instead of an access
    // beyond the entries.
    return n >= 0 && n < list.count ? list.entries[n].key : "";
}

// Writes the image settings as a text of " -o name=value" to set and " -r name" to remove an
// option, the form that apply_options reads. The text lives in the member option_text and is
// overwritten by the next call.
const char *cups_class::get_cups_options()
{
    option_text[0] = '\0';
    char part[64];
    int scaling_on = prefs->get_item_value(QFI_USEIMAGESCALING);
    if (scaling_on) {
        std::snprintf(part, sizeof(part), " -o scaling=%d", prefs->get_item_value(QFI_IMAGESCALING));
        support::safe_strncat(option_text, part, sizeof(option_text));
    } else {
        support::safe_strncat(option_text, " -r scaling", sizeof(option_text));
    }
    // Scaling takes precedence over the resolution: while it is on, ppi is removed even if a
    // resolution is switched on, so the two never go out together.
    if (prefs->get_item_value(QFI_USEIMAGEDPI) == 0 || scaling_on) {
        support::safe_strncat(option_text, " -r ppi", sizeof(option_text));
    } else {
        std::snprintf(part, sizeof(part), " -o ppi=%d", prefs->get_item_value(QFI_IMAGEDPI));
        support::safe_strncat(option_text, part, sizeof(option_text));
    }
    // CUPS names the position vertical word first: item 110 is the vertical position,
    // item 109 the horizontal one.
    int vertical = prefs->get_item_value(QFI_IMAGEY);
    int horizontal = prefs->get_item_value(QFI_IMAGEX);
    // The value 1 is the neutral position on either axis. With both at 1 the option is removed;
    // with one at 1 only the other axis contributes a word, and the hyphen appears only between
    // two words. Vertical 0 with horizontal 2, for example, joins entry 0 of the vertical list and
    // entry 2 of the horizontal one.
    if (vertical == 1 && horizontal == 1) {
        support::safe_strncat(option_text, " -r position", sizeof(option_text));
    } else {
        support::safe_strncat(option_text, " -o position=", sizeof(option_text));
        if (vertical != 1)
            support::safe_strncat(option_text, list_word(qf_imagey_list, vertical), sizeof(option_text));
        if (vertical != 1 && horizontal != 1)
            support::safe_strncat(option_text, "-", sizeof(option_text));
        if (horizontal != 1)
            support::safe_strncat(option_text, list_word(qf_imagex_list, horizontal), sizeof(option_text));
    }
    support::safe_strncat(option_text, " -r quillforge", sizeof(option_text));
    return option_text;
}

// Applies a text of "-o" and "-r" words to the options of a queue in the list that load_dests
// filled. It works on a copy and exchanges it at the end, and it changes the list in memory only.
// QF_NOT_OPENED means that the queue is not in the list. Words without a letter, or with another
// letter, are skipped.
int cups_class::apply_options(const char *queue, const char *text)
{
    cups_dest_t *dest = cupsGetDest(queue, nullptr, num_dests, dests);
    if (!dest)
        return QF_NOT_OPENED;
    cups_option_t *options = nullptr;
    int count = 0;
    for (int i = 0; i < dest->num_options; i++)
        count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &options);
    const char *p = text ? text : "";
    for (;;) {
        while (*p == ' ')
            p++;
        if (!*p)
            break;
        char letter = 0;
        // The word may follow its letter directly or after blanks: "-r ppi" and "-rppi" are the
        // same. A hyphen standing alone is taken as a word without a letter and has no effect.
        if (p[0] == '-' && p[1] && p[1] != ' ') {
            letter = p[1];
            p += 2;
            while (*p == ' ')
                p++;
        }
        const char *w = p;
        // Words end at a blank regardless of quotes, so an option value in this text cannot
        // contain one.
        while (*p && *p != ' ')
            p++;
        char word[QF_CUPS_OPTION_TEXT];
        size_t n = (size_t)(p - w) < sizeof(word) - 1 ? (size_t)(p - w) : sizeof(word) - 1;
        std::memcpy(word, w, n);
        word[n] = '\0';
        if (letter == 'o') {
            // An option that is already in the list gets the new value, so the words are applied
            // in their order and the last one counts.
            count = cupsParseOptions(word, count, &options);
        } else if (letter == 'r') {
            int before;
            // Repeats the removal until the count no longer falls, so several entries of the same
            // name would all go; a name that is not in the list ends the loop after one round.
            do {
                before = count;
                count = cupsRemoveOption(word, count, &options);
            } while (count < before);
        }
    }
    // The old list can go now because cupsAddOption made its own copies of the names and values.
    cupsFreeOptions(dest->num_options, dest->options);
    dest->num_options = count;
    dest->options = options;
    return QF_OK;
}

// Marks the queue of the default configuration as default in the loaded list and clears the flag
// of all others, so at most one plain destination carries it. Entries with an instance are not
// considered. Without a default configuration or a matching queue all flags are cleared and
// QF_NOT_OPENED is returned.
int cups_class::set_default_dest()
{
    int n = prefs->get_default_config();
    const char *queue = n >= 0 ? prefs->get_config_strval(n, QFI_SHORT) : nullptr;
    int found_dest = 0;
    for (int i = 0; i < num_dests; i++) {
        dests[i].is_default = queue && !dests[i].instance && strcmp(dests[i].name, queue) == 0;
        found_dest |= dests[i].is_default;
    }
    return found_dest ? QF_OK : QF_NOT_OPENED;
}
