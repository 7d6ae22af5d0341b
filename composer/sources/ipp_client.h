// The composer's client of the local print server: printers and their jobs read into
// fixed-size records, jobs held, released and cancelled, a queue's driver data from its PPD.
// Every call opens its own connection, bounded in time, and keeps nothing between calls.
#ifndef QF_COMPOSER_SOURCES_IPP_CLIENT_H
#define QF_COMPOSER_SOURCES_IPP_CLIENT_H

#include <cstdint>

#include <cups/cups.h>

// Results of the IPP client.
enum ipp_client_result : int {
    IPP_CLIENT_OK = 0,
    IPP_CLIENT_NO_SERVER = 3,   // no connection (or, for a remote printer, an unusable URI)
    IPP_CLIENT_NO_QUEUE = 4,    // the queue is not known to the server
    IPP_CLIENT_NO_MEMORY = 7,
    IPP_CLIENT_NO_ANSWER = -1   // the server sent no answer; an unknown action; a bad URI
};

// Job actions and printer actions.
enum ipp_job_action : int { IPP_JOB_HOLD = 0, IPP_JOB_CANCEL = 1, IPP_JOB_RELEASE = 2 };
enum ipp_printer_action : int {
    IPP_PRINTER_PAUSE = 0,
    IPP_PRINTER_RESUME = 1,
    IPP_PRINTER_HOLD_NEW_JOBS = 2,
    IPP_PRINTER_RELEASE_HELD_NEW_JOBS = 3
};

// Longest wait for the connection and for each answer, unless set otherwise.
#define IPP_CLIENT_CONNECT_TIMEOUT_MS 1000
#define IPP_CLIENT_ANSWER_TIMEOUT_S 2.0

// One job of a printer.
struct ipp_job {
    int32_t job_id;
    char job_uri[128];       // at most 126 characters
    char printer_uri[128];   // at most 126 characters
    char name[128];          // at most 126 characters
    char user[64];
    int32_t state;           // 3 pending, 4 held, 5 processing, 6 stopped, 7 canceled, 8 aborted, 9 completed
    int32_t size;            // kilobytes
    int64_t creation_time;
};

// One printer (queue) of the server, with the jobs last read for it.
struct ipp_printer {
    char name[64];
    char uri[128];
    char info[64];
    char more_info[128];
    char state_message[128];
    char state_reasons[128];   // the first reason
    char device_uri[128];
    char location[64];
    int32_t is_local;          // 1 unless the server marks it remote
    int32_t class_flags;       // class and implicit class bits of printer-type
    int32_t accepting;
    int32_t state;             // 3 idle, 4 processing, 5 stopped
    int32_t job_count;
    ipp_job *jobs;             // job_count records or none; owned by the record
};

// The printers of the server.
struct ipp_printer_list {
    int32_t count;
    ipp_printer *printers;
};

// Builds one request of operation op (charset, natural language, the job or printer URI,
// requested-user-name for job actions from texts[0], requested-attributes from count texts)
// and sends it on http to resource: the answer (the caller deletes it) or none.
ipp_t *doIPPRequest(http_t *http, const char *resource, const char *uri, ipp_op_t op,
                    const char *const *texts, int count);
// Index -1: reads all printers into a new array of list. Index 0 or more: refreshes that
// record from the server. identity 1 takes name, URI and the local and class flags from the
// answer, 0 keeps them. IPP_CLIENT_OK, IPP_CLIENT_NO_SERVER, or IPP_CLIENT_NO_ANSWER with the
// list as it was.
int get_printer_attrs(ipp_printer_list *list, int index, int identity);
// Reads all printers into list; a server that cannot be reached leaves it empty.
int printer_list_load(ipp_printer_list *list);
// Frees the printers of list with their jobs and leaves it empty.
void printer_list_free(ipp_printer_list *list);
// Frees the jobs of a printer record.
void printer_free_jobs(ipp_printer *printer);
// Index of the last printer named queue, or -1.
int printer_list_find(const ipp_printer_list *list, const char *queue);
// Copies the server's record of queue into *record (which then owns no jobs):
// IPP_CLIENT_OK, IPP_CLIENT_NO_QUEUE, IPP_CLIENT_NO_SERVER or IPP_CLIENT_NO_ANSWER, the
// record unchanged unless found.
int is_printer_local(ipp_printer *record, const char *queue);
// Job id above 0: reads that job; else all jobs of the printer. Replaces the record's jobs:
// IPP_CLIENT_OK (no job found: none), IPP_CLIENT_NO_SERVER, IPP_CLIENT_NO_MEMORY, or
// IPP_CLIENT_NO_ANSWER with the record's jobs as they were.
int get_job_info(ipp_printer *printer, int job_id);
// All jobs of the printer.
int get_printer_jobs(ipp_printer *printer);
// Holds (0, and any unknown action), cancels (1) or releases (2) the job as the user of this
// process: IPP_CLIENT_OK once the server answered, IPP_CLIENT_NO_SERVER, IPP_CLIENT_NO_ANSWER.
int job_action(const ipp_job *job, int action);
// Pauses, resumes, holds or releases new jobs of the printer on the host of its URI: 0, 3,
// -1 for an unknown action or URI, or the last CUPS error when no answer came.
int printer_action(const ipp_printer *printer, int action);
// The queue (last element of the job's printer URI) and owner of a job: get_job_info's result.
int get_job_queue(int job_id, char *queue, int queue_size, char *user, int user_size);
// The owner of the first processing job of queue: 1 when one was found, else 0.
int get_queue_jobowner(const char *queue, char *user, int user_size);
// The driver data kept under "EXData" in the queue's PPD: a new buffer (released with free)
// or none.
char *get_ppd_exdata(const char *queue);
// Sets the longest wait for the connection (milliseconds) and for each answer (seconds) of
// the calls that follow; a value of 0 or less restores its default.
void ipp_client_set_time_limits(int connect_ms, double answer_s);
// Host, port (when asked; ippPort() when the URI names none) and path (when asked, at most
// 31 characters) of a URI such as "ipp://host:port/printers/q": 0, or -1 when there is no
// host or it does not fit host_size.
int parse_uri_host(char *host, int *port, char *path, const char *uri, int host_size);

#endif
