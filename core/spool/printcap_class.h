// printcap_class: the spool system of an lpd spooler configured by a printcap file. It reads
// the spooler's printers, writes the driver's block of entries, its spool directories and the
// printer settings files its filters read, and tells the spooler to reread its configuration.
#ifndef QF_SPOOL_PRINTCAP_CLASS_H
#define QF_SPOOL_PRINTCAP_CLASS_H

#include <cstddef>

#include "spool/spoolsystem_class.h"

class replace_file_class;

class printcap_class : public spoolsystem_class {
public:
    // Sets nothing beyond the base class.
    printcap_class();
    ~printcap_class() override;

    // ---- operations of the spool system ----
    // Reads the printcap file's entries into foreign configurations; 0.
    int read_queues() override;
    // Spool directories, the driver's block and the spooler's rereading (checkpc, lpc):
    // 0, -999 without administrator rights, or the first failure.
    int reread_queues() override;
    // write_config for every own configuration: 0 or the first failure.
    int write_configs() override;
    // Selects configuration n and writes its printer settings file: 0, 1, or the failure
    // of selecting it.
    int write_config(int n) override;
    // Removes the spool directories of a queue (name, name "remote", name "raw") with their
    // contents; a name that is not a plain path component is refused (logged). 0.
    int delete_printer(const char *name) override;

    // ---- the printcap file ----
    // Reads (write 0) or rewrites (write 1) the printcap file. Rewriting writes a new file
    // beside it that replaces it once complete, with the driver's block in place of the old
    // one (or at the end) and the lp alias moved to the default printer; the old file is
    // kept as "<printcap>.qfold". 0, 1 no memory, -5 an existing file that cannot be read or
    // a new one that cannot be created, -9 the new file or the backup not written, or the
    // failure of the block writer.
    int update_printcap(int write);
    // Parses the entry that begins at text (continuation lines included) into a new foreign
    // configuration; *next gets the start of the line after it. 0 or the failure of creating
    // the configuration.
    int parse_entry(const char *text, const char *end, const char **next);
    // Writes the driver's block: 0 or the first failure (the end lines are then missing).
    int insert_qf_printcap(replace_file_class *file);
    // Writes one entry of the selected configuration: the normal one (with "lp|" when
    // lp_alias), its raw one or its remote one. 0, -9, or -999 for a configuration whose
    // spool name is not a plain path component.
    int printcap_entry(replace_file_class *file, int lp_alias, int remote, int raw);
    // A value as it may stand in a printcap field: every ':', '|', '\\', '#' and control
    // character becomes '_' (out holds size bytes; longer values are cut).
    static void printcap_value(const char *value, char *out, size_t size);

    // ---- spool directories and the printer settings file ----
    // Writes the printer settings file of the selected configuration (administrator: in its
    // spool directory with the remote and driver lines, owned by the spool file owner, mode
    // 0640 at most; else, when its user part comes from the user's file, in the user
    // directory, mode 0600). 0, or 1 when it cannot be written or a value holds a line end.
    int write_configfile();
    // Builds the text of the printer settings file into buf: 0, or 1 when a value holds a
    // line end or the text does not fit.
    int configfile_text(int admin, char *buf, size_t size);
    // The spool directories of every own configuration: 0, -999 without administrator
    // rights, or the failure of selecting one.
    int create_spooldirs();
    // The normal (or raw, or remote) spool directory of the selected configuration with its
    // files "acct", "lock", "log" and "status": 0 or the first failure.
    int create_spooldir(int remote, int raw);
    // Creates a directory with the spool directory mode, given to its owner: 0, -6 when it
    // exists already, 1 another failure.
    int create_dir(const char *path);
    // Creates an empty spool file in the directory dir_fd, with the spool file mode, given to
    // its owner; a name that exists already is left unchanged. 0 or 1.
    int create_file(int dir_fd, const char *name);
    // Removes a directory with everything in it, following no link; failures are ignored.
    void remove_dir(const char *path);

private:
    // Fills the four paths from the system configuration.
    void load_paths();
    // The spool directory of the selected configuration (suffix "", "raw" or "remote") into
    // work_path: 0, or -999 when its spool name is not a plain path component.
    int spool_dir_of(const char *suffix, char *path);
    // Runs a spooler command without a shell, its output discarded; its exit code or -999.
    static int run_quiet(const char *const *argv);

    char work_path[260];
    char printcap_path[260];
    char spool_path[260];
    char filters_path[260];
};

#endif
