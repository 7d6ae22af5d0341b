// The profile report of a chart order: the request URL of the report service, and its one
// HTTPS GET request with certificate checks and time-outs.
#ifndef QF_CALIBRATION_PROFILE_REPORT_H
#define QF_CALIBRATION_PROFILE_REPORT_H

// The longest request URL, its terminating zero included.
#define PROFILE_REPORT_URL_MAX 2048
// Query pairs of a report.
#define PROFILE_REPORT_PAIRS 11

// The query keys in request order.
extern const char *const profile_report_keys[PROFILE_REPORT_PAIRS];

// The endpoint followed by the pairs key=value (the first after "?", the others after "&"),
// values percent-encoded; cut to PROFILE_REPORT_URL_MAX bytes: a pair is begun only while
// space remains, a key is cut to the space left and a value encoded only while more than 4
// bytes remain. url holds PROFILE_REPORT_URL_MAX bytes.
void build_profile_report_url(const char *endpoint, const char *const values[PROFILE_REPORT_PAIRS],
                              char *url);

// "scheme://host[:port]" of a URL, without user information, path or query (for the log).
void profile_report_origin(const char *url, char *out, int size);

// Sends the GET request and discards the answer. Only https:// URLs are sent; the others are
// refused without a connection. Every failure is logged with its reason; none is returned.
void send_profile_report(const char *url);

#endif
