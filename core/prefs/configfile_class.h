// configfile_class: the list of printer configurations of a process, with the reader and the
// writer of the configuration file "quillforge.cfg" (administrator file and user file).
#ifndef QF_PREFS_CONFIGFILE_CLASS_H
#define QF_PREFS_CONFIGFILE_CLASS_H

#include <cstdint>

#include "prefs/printer_config.h"

class ini_class;
class prefs_class;

// Most configurations a list holds.
#define QF_MAX_CONFIGS 2000
// Name of the configuration file and of its header section.
#define QF_CONFIG_FILE "quillforge.cfg"
#define QF_CONFIG_HEADER "Quillforge_Config_File"

class configfile_class {
public:
    // Count, foreign count and highest number 0, no record array.
    configfile_class();
    // Frees what close would free.
    ~configfile_class();

    // Allocates the array of record pointers (when not yet there): 0, or -4.
    int init_list();
    // Reads all configurations of the file (and, outside administrator mode, the user parts of
    // the user's file): 0, -4; a missing or unreadable file leaves the list empty.
    int read(int admin_mode);
    // Frees all records and the array; counts become 0.
    void close();

    // Number of the driver's own configurations (all but the foreign ones).
    int get_num_configs() const { return count_ - foreign_count_; }
    // Number of foreign configurations (they stand after all others).
    int get_num_foreign() const { return foreign_count_; }
    // Number of all configurations.
    int get_count() const { return count_; }
    int get_admin_mode() const { return admin_mode_; }
    int get_highest_number() const { return highest_number_; }

    // Copies configuration n: 0, or -999 when n lies outside the list.
    int get_config(int n, printer_config *out) const;
    // Copies a record into configuration n and sets its changed field; outside administrator
    // mode it also marks the user part as the user's: 0, or -999 for n outside the list.
    int set_config(int n, const printer_config *rec, int changed);
    // Sets the changed field of configuration n (nothing for n outside the list).
    void set_changed(int n);
    // Index of the first configuration marked default, else 0.
    int get_default_config() const;
    // Marks configuration n as the default and clears the mark of every other one.
    void set_default_config(int n);
    // A text of configuration n (items 9, 10, 12, 19, 20, 30, 32); "" for other items or n.
    const char *get_config_strval(int n, int item) const;
    // 0 when some configuration uses the printer (its current printer choice), else 1.
    int printer_is_free(int printer) const;

    // Inserts a copy of rec at position p (a driver configuration no later than the first
    // foreign one, a foreign one after all others). A driver configuration gets the next
    // number and its section name "quill%d", also in rec. 0 with the place in *index,
    // 1 at the limit of 2000, -4 without memory; nothing changes on a failure.
    int insert_config(int p, printer_config *rec, int *index);
    // Removes configuration n: 0; 1 for an empty list (logged); -999 for n outside the list.
    int delete_config(int n);

    // ---- reading steps ----
    // Reads one file: flag 1 the configurations with their administrator parts, flag 0 the
    // user parts of the configurations held. 0, 1 wrong header, -4.
    int open_config_file(const char *path, int flag);
    // Reads the next section into rec: 0, 1 at the limit or a missing key, -999 at the end.
    int read_next_config(ini_class *ini, printer_config *rec);
    // The administrator part of the current section: 0, or 1 when a required key is missing.
    int read_admin_part(ini_class *ini, printer_config *rec);
    // The user part of the current section: 0, or 1 when a required key or value is missing.
    int read_user_part(ini_class *ini, printer_config *rec);

    // ---- writing steps ----
    // Adds the administrator part to the current section; the first failure is returned.
    int write_admin_part(ini_class *ini, const printer_config *rec);
    // Adds the user part to the current section; the first failure is returned.
    int write_user_part(ini_class *ini, const printer_config *rec);
    // Adds the section of rec after the current one, with or without its administrator part.
    int write_section(ini_class *ini, const printer_config *rec, int with_admin);
    // Writes every configuration that belongs into the file at path: 0, -4, -9 or a cursor
    // failure; the old file stays whole on a failure. Outside administrator mode the sections
    // of the user's file that belong to no configuration of the list are kept as they are.
    int write_file(const char *path, int admin_mode);
    // Writes the file of the configuration directory (administrator mode) or the user's file.
    int write(int admin_mode);
    // Rewrites only the section of configuration n in that file: 0, -4, -999 for n outside
    // the list, or a cursor or write failure.
    int write_config(int n, int admin_mode);

    // Appends the printers of one printer list to the store's driver list (the main list, or
    // the list of an oem subdirectory): 0, 1 wrong contents, -4, -999 empty list, or the
    // cursor's open failure.
    static int read_printer_list(prefs_class *store, const char *oem_subdir);

private:
    configfile_class(const configfile_class &) = delete;
    configfile_class &operator=(const configfile_class &) = delete;

    // Builds the path of the configuration file for writing into path_.
    void build_write_path(int admin_mode);
    // 1 when one of the driver's own configurations has the section name.
    int holds_section(const char *name) const;
    // Opens the user's file at path into ini and removes the sections of the configurations
    // held, leaving the header section current: 0, 1 when there is no such file to keep, or a
    // cursor failure.
    int keep_unheld_sections(ini_class *ini, const char *path) const;
    // Sets the defaults of the user part that a configuration gets on load.
    static void clear_user_part(printer_config *rec);

    int count_;
    int foreign_count_;
    int admin_mode_;
    int highest_number_;
    printer_config **records_;
    char path_[260];
};

#endif
