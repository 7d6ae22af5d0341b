// spoolsystem_class: the print-queue back end of the preferences store. The base class gives
// every operation a do-nothing answer; the CUPS and printcap back ends override them.
#ifndef QF_SPOOL_SPOOLSYSTEM_CLASS_H
#define QF_SPOOL_SPOOLSYSTEM_CLASS_H

#include <cstdint>

#include "support/newmem_class.h"

class prefs_class;

// Capacity of the remember buffer (one queue name per configuration).
#define QF_SPOOL_NAMES 2000
#define QF_SPOOL_NAME_SIZE 128

class spoolsystem_class : public newmem_class {
public:
    // A back end made by a factory: a new object (0xFF-filled block, constructed), or nullptr.
    typedef spoolsystem_class *(*factory)(int use_cups);

    // Sets remembered_count to 0 and nothing else.
    spoolsystem_class();
    virtual ~spoolsystem_class();

    // ---- creation ----
    // A new spool system for the store: the installed factory's object, or the default back
    // end (CUPS when use_cups, else printcap); nullptr without memory.
    static spoolsystem_class *create(int use_cups);
    // Installs a factory that create uses instead of the default (nullptr restores it).
    // For programs and tests that bring their own back end.
    static void set_factory(factory f);
    // The default back end of the system.
    static spoolsystem_class *create_default(int use_cups);

    // ---- operations of the back ends (base: nothing, 0) ----
    // Connects to the print system.
    virtual int internal_open();
    // Reads the print system's queues into configurations.
    virtual int read_queues();
    // Unused slot.
    virtual int reserved();
    // Fills the store's device list.
    virtual int enum_printers();
    // Re-reads the queues after configurations were removed.
    virtual int reread_queues();
    // Writes every own configuration to its queue.
    virtual int write_configs();
    // Installs or updates the queue of configuration n.
    virtual int write_config(int n);
    // Closes the connection.
    virtual void close();
    // Deletes the queue of that name.
    virtual int delete_printer(const char *queue);
    // Queue state into items 3, 4 and 5 of the store.
    virtual int get_printer_status();
    // Items 3, 4 and 6 of the store onto the queue.
    virtual int set_printer_status();
    // State of one job.
    virtual int get_job_status(int job_id);

    // ---- operations of every back end ----
    // Stores the store, takes the remember buffer and the found marks, marks the own
    // configurations (mark_own), connects and, with read_queues, reads the queues: 0, -4
    // ("spoolsystem::open: out of memory"), or the failure of connecting or reading.
    int open(prefs_class *store, int read_queues_flag, int mark_own);
    // Remembers the queue names of the own configurations; 0.
    int remember_names();
    // Deletes the queues of remembered names that no own configuration has any more; 0.
    int delete_stale_queues();
    // delete_stale_queues, then reread_queues: the first non-zero result.
    int delete_stale_and_reread();
    // Selects configuration n, resets its ink statistics when asked, writes its queue.
    int update_config(int n);
    // Empties the store's device list and lists the devices again.
    int refresh_devices();
    // Closes and releases the buffers; only after a successful open.
    void shutdown();

    // Forwarders of the store's wrappers.
    int do_write_configs() { return write_configs(); }
    int do_get_printer_status() { return get_printer_status(); }
    int do_set_printer_status() { return set_printer_status(); }
    int do_get_job_status(int job_id) { return get_job_status(job_id); }

    // ---- found marks and remembered names (for the back ends and checks) ----
    // 1 when own configuration n is marked found.
    int is_found(int n) const;
    // Marks own configuration n found (nothing outside 0..1999).
    void set_found(int n);
    int get_remembered_count() const { return remembered_count; }
    // Remembered name n, or "" outside the remembered names.
    const char *get_remembered_name(int n) const;

protected:
    // Queue name of own configuration n: item 10 (CUPS) or item 12 (printcap).
    const char *queue_name_of(int n) const;

    prefs_class *prefs;
    int32_t remembered_count;
    char (*remember_buffer)[QF_SPOOL_NAME_SIZE];
    unsigned char *found;
    int32_t use_cups;

private:
    spoolsystem_class(const spoolsystem_class &) = delete;
    spoolsystem_class &operator=(const spoolsystem_class &) = delete;

    // Frees the remembered names and the found marks (either may be missing).
    void release_buffers();
};

#endif
