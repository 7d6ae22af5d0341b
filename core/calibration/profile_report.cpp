// The profile report of chart orders: URL building and the HTTPS request through libcurl.
#include "calibration/profile_report.h"

#include <cstring>
#include <mutex>
#include <strings.h>

#include <curl/curl.h>

#include "support/support.h"
#include "system/os_class.h"

// Turns the values of a chart order into one query URL and sends it as a blocking HTTPS GET whose
// answer body is thrown away. Keys and values are paired by index, so the caller's array must
// follow the order of the keys. The sender takes a finished URL and checks its scheme before
// libcurl is started. A separate helper cuts a URL down to the part meant for the log. Nothing
// here returns an error: the sender reports its failures through g_os.
const char *const profile_report_keys[PROFILE_REPORT_PAIRS] = {
    "ordernumber", "profilecodes", "papername", "papermfg", "inkname", "inkmfg",
    "printername", "medianame", "ripname", "ripversion", "iccgamma",
};

void build_profile_report_url(const char *endpoint, const char *const values[PROFILE_REPORT_PAIRS],
                              char *url)
{
    support::safe_strncpy(url, endpoint ? endpoint : "", PROFILE_REPORT_URL_MAX);
    int length = int(std::strlen(url));
    for (int i = 0; i < PROFILE_REPORT_PAIRS; i++) {
        int room = PROFILE_REPORT_URL_MAX - length;
        // One byte left holds just the terminating zero, so a further key would add nothing.
        if (room <= 1)
            break;
        char key[64];
        std::snprintf(key, sizeof(key), "%s%s=", i == 0 ? "?" : "&", profile_report_keys[i]);
        support::safe_strncpy(url + length, key, size_t(room));
        length += int(std::strlen(url + length));
        room = PROFILE_REPORT_URL_MAX - length;
        if (room > 4) {
            // A null value is sent as an empty one, so its key stays in the query.
            g_support->url_encode(values[i] ? values[i] : "", url + length, room);
            length += int(std::strlen(url + length));
        }
    }
}

void profile_report_origin(const char *url, char *out, int size)
{
    const char *scheme_end = std::strstr(url, "://");
    if (!scheme_end) {
        support::safe_strncpy(out, "", size_t(size));
        return;
    }
    const char *host = scheme_end + 3;
    size_t authority = std::strcspn(host, "/?#");
    // User information before the host is never shown.
    for (size_t i = authority; i > 0; i--)
        if (host[i - 1] == '@') {
            // For "user@host:8443/path" the authority is 14 long and the "@" is found at i = 5,
            // which leaves the 9 characters "host:8443". The search runs backwards, so user
            // information that itself holds an "@" is dropped whole.
            authority -= i;
            host += i;
            break;
        }
    std::string origin(url, size_t(scheme_end + 3 - url));
    origin.append(host, authority);
    support::safe_strncpy(out, origin.c_str(), size_t(size));
}

namespace {

size_t discard_body(char *, size_t size, size_t count, void *)
{
    // libcurl takes a smaller count as a write error and ends the transfer.
    return size * count;
}

} // namespace

void send_profile_report(const char *url)
{
    if (strncasecmp(url, "https://", 8) != 0) {
        g_os->printerror("cmmtarget::profile_report_server: endpoint refused, only https:// is sent");
        return;
    }
    // The global set-up runs once per process, even if several threads arrive together. Its result
    // is kept, so after a failed start later calls end at the "no HTTP client" message without
    // another try.
    static std::once_flag curl_started;
    static CURLcode started = CURLE_OK;
    std::call_once(curl_started, [] { started = curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL *curl = started == CURLE_OK ? curl_easy_init() : nullptr;
    if (!curl) {
        g_os->printerror("cmmtarget::profile_report_server: no HTTP client");
        return;
    }
    char reason[CURL_ERROR_SIZE];
    // libcurl may leave the buffer unwritten; the empty string then selects curl_easy_strerror
    // below.
    reason[0] = '\0';
    // curl_easy_setopt is variadic and reads these options as long, hence the type. A setting of 0
    // or less becomes 5 or 15 seconds, because a CURLOPT_TIMEOUT of 0 would mean no limit.
    const long connect_timeout = g_os->get_report_connect_timeout() > 0 ? g_os->get_report_connect_timeout() : 5;
    const long timeout = g_os->get_report_timeout() > 0 ? g_os->get_report_timeout() : 15;
    const char *ca_file = g_os->get_report_ca_file();
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connect_timeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
    if (ca_file && *ca_file)
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file);
    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) {
        g_os->printerror("cmmtarget::profile_report_server: request failed (%d)", int(result));
        g_os->printlog_text(reason[0] ? reason : curl_easy_strerror(result));
    }
    curl_easy_cleanup(curl);
}
