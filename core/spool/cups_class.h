// cups_class: the spool system of the local CUPS server. It reads the server's queues into
// printer configurations with their PPD defaults, keeps the default queue and deletes queues.
#ifndef QF_SPOOL_CUPS_CLASS_H
#define QF_SPOOL_CUPS_CLASS_H

#include <cstdint>

#include <cups/cups.h>

#include "spool/spoolsystem_class.h"

class ini_class;
class ppdfile_class;

// Size of the option text of get_cups_options.
#define QF_CUPS_OPTION_TEXT 3072
// Size of a printer URI built for a request, and of a device URI.
#define QF_CUPS_PRINTER_URI 260
#define QF_CUPS_DEVICE_URI HTTP_MAX_URI

class cups_class : public spoolsystem_class {
public:
    // Unconnected, no PPD reader, no destinations.
    cups_class();
    // Releases what a store that failed to open left connected.
    ~cups_class() override;

    // ---- operations of the spool system ----
    // Creates the PPD reader and connects to the server libcups names: 0, -4 or -12.
    int internal_open() override;
    // Reads the server's queues into configurations, then deletes every own configuration
    // that no queue was taken into: 0, or the failure of reading the queues (nothing is
    // deleted then).
    int read_queues() override;
    // Frees the PPD reader and closes the connection.
    void close() override;
    // Deletes the queue on the server: 0 (also when it does not exist), -12 without
    // connection or answer, -22 refused, -999 another failure of the server.
    int delete_printer(const char *queue) override;
    // Installs or updates the queue of every own configuration (update_config), then marks
    // the default configuration's destination and saves the destinations: 0 or the first
    // failure (-9 when the destinations cannot be saved).
    int write_configs() override;
    // The queue of configuration n (cps::config).
    int write_config(int n) override;
    // Queue state of the selected configuration into items 3, 4 and 5 (unchanged when the
    // query fails); 0.
    int get_printer_status() override;
    // Items 3, 4 and 6 of the selected configuration onto its queue; 0.
    int set_printer_status() override;
    // 0 pending, held, printing or stopped; -1 finished; -5 not listed; 1 the query failed;
    // for a negative id the number of jobs.
    int get_job_status(int job_id) override;
    // Fills the store's device list from CUPS-Get-Devices (at most 255 rows): 0, 1 refused in
    // administrator mode, -12; in user mode a refusal falls back to read_uri_list.
    int enum_printers() override;

    // ---- installing queues ----
    // Selects configuration index and, when it changed, installs its queue (administrator
    // mode) or applies its option text to the saved destination (user mode); the default
    // configuration also becomes the server's default. 0, 1 not selectable, or the failure.
    int config(int index);
    // Writes the configuration's PPD to a file created exclusively in the temporary directory,
    // installs the queue with it and the device URI, removes the file: 0, 1 (PPD not
    // written), or the failure of add_or_modify_printer.
    int add_printer();
    // Applies the configuration's option text and image options to its destination; 0.
    int config_options();
    // Creates or changes the queue: info, PPD file, device URI (when it changed), then accepting
    // and started. 0, -11 the queue's device is not the one asked for, -12 no connection or
    // answer, -22 refused, -999 another failure.
    int add_or_modify_printer(const char *queue, const char *info, const char *uri,
                              const char *ppd_path);

    // ---- queue and job state, devices ----
    // Reads (set 0) or sets (set 1) a queue's state; accepting, started and job_info are
    // in-out (job_info: purge flag when setting; the state of job job_id, or the number of
    // jobs for a negative id, when reading). 0, -11 device mismatch, -12, -22, -999.
    int get_or_set_printer_status(const char *queue, const char *new_uri, int set, int job_id,
                                  int *accepting, int *started, int *job_info);
    // The device list from the setup program's URI list file; 0 (failures are logged).
    int read_uri_list();
    // The device list from the server's usb, usbtb, qfu and snmp backends run directly; 0.
    int probe_backends();

    // ---- queues into configurations ----
    // Reads the default queue and every local queue of the server (not remote ones, not
    // classes) with its PPD into a configuration: 0; -12 without connection or when the server
    // does not answer; -22 or -999 when it answers with a failure.
    int get_printers();
    // Takes one queue into a configuration: an own configuration of that queue name, a new own
    // one for a PPD of this driver, else a new foreign one; the PPD's defaults are applied.
    // 0, -4, -5 (PPD not readable), -999 (malformed default line), or the failure of selecting
    // or creating the configuration.
    int read_printer_settings(cups_dest_t *dest, const char *queue, const char *info,
                              const char *device_uri, int is_default, const char *ppd_path,
                              int accepting, int started, int take);
    // Applies the saved options of the user's destination (without the "morv" prefix) to the
    // selected configuration; *is_default becomes the destination's default flag. 0 or -4.
    int apply_dest_defaults(cups_dest_t *dest, const char *queue, int *is_default);
    // Collects the "*Default" lines of a PPD text into the cursor's current section, the
    // "morv" prefix removed: 0, -4, or -999 for a line whose keyword has no value (logged).
    static int read_default_lines(const char *ppd_text, ini_class *ini);
    // The printer name of a NickName line (length characters) whose quoted text ends in
    // "<printer> Quillforge" (case ignored), into name (size bytes): 1, or 0 when the line
    // names no printer of this driver.
    static int nickname_printer(const char *line, int length, char *name, int size);

    // ---- device URI, options, default queue ----
    // The device URI that the port items of the selected configuration give, into uri
    // (QF_CUPS_DEVICE_URI bytes); an unknown port type leaves it unchanged.
    void build_device_uri(char *uri);
    // The print-command text of the configuration's image placement options.
    const char *get_cups_options();
    // Applies an option text ("-o name=value" adds, "-r name" removes) to the queue's saved
    // destination in dests: 0, or -5 when it has none.
    int apply_options(const char *queue, const char *text);
    // Gives the destination of the default configuration's queue the default flag and takes
    // it from all others: 0, or -5 when that destination does not exist.
    int set_default_dest();
    // Makes the selected configuration's queue the server's default: 0, -12, -22, -999.
    int set_default_printer();
    // Connection probe: creates the PPD reader, connects and closes again; 0, -4 or -12.
    int test_connection();

    // ---- for the other parts of the back end and for checks ----
    http_t *get_connection() const { return connection; }
    ppdfile_class *get_ppd_writer() const { return ppd_writer; }
    // Loads and releases the user's saved destinations that dests holds while edited.
    void load_dests();
    void free_dests();
    int get_num_dests() const { return num_dests; }
    cups_dest_t *get_dests() const { return dests; }

private:
    // The PPD reader, in a 0xFF-filled block: 0, or -4 with the message logged.
    int create_ppd_writer();
    // A request with request id 1 (charset and language of libcups' default language).
    static ipp_t *new_request(ipp_op_t op);
    // "ipp://localhost/printers/<queue>" into uri (QF_CUPS_PRINTER_URI bytes).
    static void printer_uri(const char *queue, char *uri);
    // Sends a request to resource and checks its answer: 0 with the answer in *answer (the
    // caller deletes it), -12 no answer, -22 refused, -999 another failure (each logged as
    // "<who>: ... <what> request ..."; *answer nullptr). "Not found" counts as success.
    int send_request(ipp_t *request, const char *resource, const char *who, const char *what,
                     ipp_t **answer);
    // An administrative request on the selected queue with its answer checked: 0, -12 no
    // answer, -22 refused, -999 another failure (each logged with the operation's name).
    int admin_request(ipp_t *request, const char *who, const char *what);
    // The result of an answer (nullptr: none) as send_request gives it, logged the same way;
    // the answer is not deleted.
    static int answer_result(ipp_t *answer, const char *who, const char *what);

    ppdfile_class *ppd_writer;
    char option_text[QF_CUPS_OPTION_TEXT];
    http_t *connection;
    int32_t num_dests;
    cups_dest_t *dests;
    int dests_held = 0;  // write_configs holds the saved destinations for all configurations
};

#endif
