// prefs_class: the preferences store. It owns the printer configurations, the working copy of
// the selected one, its scanned printer description, the choice lists and the spool system.
#ifndef QF_PREFS_PREFS_CLASS_H
#define QF_PREFS_PREFS_CLASS_H

#include <cstdint>

#include "driverdata/printer_description.h"
#include "prefs/pref_items.h"
#include "prefs/printer_config.h"
#include "prefs/printer_list.h"

class configfile_class;
class localefile_class;
class qffile_class;
class spoolsystem_class;
class stringpool_class;
class ini_class;
struct datafile_info;
struct linearization_record;
struct profile_description;

// Capacities of the user lists.
#define QF_MAX_SCREENS QF_DESC_MAX_SCREENS
#define QF_MAX_PAGESIZES QF_DESC_MAX_PAGESIZES
#define QF_MAX_PAPERS QF_DESC_MAX_PAPERS

// The working values of a screen preset that the list file does not hold.
struct prefs_screen_work {
    int32_t value;
    int16_t a, b, c;
    int32_t allblack_bits;  // which cartridges print black (the low 28 bits)
};

// A whole screen preset: the entry of the description record and its working values.
struct prefs_screen {
    desc_screen entry;
    prefs_screen_work work;
};

class prefs_class {
public:
    // A new store in a 0xFF-filled block, constructed; nullptr without memory.
    static prefs_class *create();
    // Destroys and frees a store made by create (close first when it was opened).
    static void destroy(prefs_class *store);

    // Clears the fields the store tests before open; nothing else.
    prefs_class();
    // Does nothing: close releases the parts.
    ~prefs_class();

    // ---- life ----
    // Opens the store: locale texts, driver data reader, configurations (read from the
    // configuration file with read_config), printer lists and the spool system, opened with
    // read_queues and mark_own. 0, -4, or the failure of a step.
    int open(int read_queues, int mark_own, int read_config);
    // Releases everything open created; 0.
    int close();

    // ---- configurations ----
    // Makes configuration n the selected one: 0, -999 for n outside the list, or the failure
    // of reading its printer description.
    int select_config(int n);
    // Rebuilds the choice lists and re-reads the description of the working record's driver.
    int select_config();
    // select_config of the current configuration.
    int reselect_config();
    // Selects every list item by the description id the working record stores; 0.
    int set_ids();
    // Stores the working record (with the ids of its choices) as the current configuration.
    int save_config(int changed);
    // Gives the working record the values of a new configuration for its driver.
    int set_new_config_defaults(int keep_port);
    // select_config and, when that works, set_new_config_defaults.
    int reset_config(int keep_port);
    int get_current_config() const { return current_config; }
    int can_write_config() const { return config_writable; }
    // Seam for tests: the store acts without (0) or with (1) administrator rights.
    void set_config_writable(int writable) { config_writable = writable; }
    // Makes the short name and then the name of the working record unique.
    void make_names_unique();
    // Re-reads the driver's lists after they changed and re-selects paper and page size.
    int reload_papers();

    // ---- configuration list ----
    int get_num_configs() const;
    int get_num_foreign() const;
    int get_default_config() const;
    void set_default_config(int n);
    const char *get_config_strval(int n, int item) const;
    int delete_config(int n);
    // Marks the current configuration changed in the list.
    void set_changed();
    // Marks every configuration of the driver changed; 0.
    int set_all_changed();
    // Creates a configuration from configuration source (-1: a new one for printer, -1 for
    // none: a foreign one), inserts it at the end, selects it and stores it changed.
    int new_config(int source, int printer, int *index, const char *queue);
    // Reads the configuration file again; the result of the list's read.
    int reload_configs();
    // Writes the current configuration (without or with its administrator part) and updates
    // its queue; its changed field is cleared when that worked.
    int save_config_user();
    int save_config_admin();
    // Writes all configurations and their queues (not while the save lock is set).
    int save_all();
    // The same with the queues cleaned up and the settings saved as administrator.
    int save_all_as_root();
    // The save lock: while set, save_all and save_all_as_root do nothing.
    void set_save_lock(int lock) { save_lock = lock; }

    // ---- items ----
    int get_item_value(int id);
    int set_item_value(int id, int value);
    const char *get_item_strval(int id);
    int set_item_strval(int id, const char *text);
    int get_item_count(int id);
    int get_item_min(int id);
    int get_item_max(int id);
    int get_item_default(int id);
    // Text of choice n: its key (localised 0) or its display text (1).
    const char *get_itemval_name(int id, int n, int localised);
    const char *get_item_name(int id, int localised);
    const char *get_itemval_text(int id, int n) { return get_itemval_name(id, n, 1); }
    const char *get_item_text(int id) { return get_item_name(id, 1); }
    const char *get_itemval_key(int id, int n);
    const char *get_item_key(int id);
    // Description id of choice n, -1 for ids without one.
    int get_itemval_id(int id, int n);
    int get_item_id(int id);
    // Selects the first choice whose description id equals did (else choice 0); 0.
    int set_item_id(int id, int did);
    int get_itemval_gdi_id(int id, int n);
    int get_item_gdi_id(int id);
    int set_item_gdi_id(int id, int gdi_id);
    int get_itemval_level(int id, int n);
    int get_item_level(int id);
    // Selects the choice whose level is nearest (the later one on a tie); 0.
    int set_item_level(int id, int level);
    // The same rule, used by the user lists.
    int set_item_nearest(int id, int level) { return set_item_level(id, level); }
    // Display label of the item's PPD option ("" for items without one).
    const char *get_ppdoption_label(int id);
    // Printer control n of the description, nullptr outside the list.
    const desc_control *get_control(int n) const;
    // Queue status through the spool system.
    int get_printer_status();
    int set_printer_status();
    int get_job_status(int job_id);

    // ---- texts and paths ----
    // Localises the lists of the scanned description.
    void get_description();
    // Localises the paper names and the print mode names without a display text.
    void localise_papers();
    void localise_modes();
    // Name of the print mode with that id, else "default".
    const char *get_mode_name(int id) const;
    // Name of profile paper n, else "default".
    const char *get_profilepaper_name(int n) const;
    // Paths of the list files, for reading (write 0) or writing, in one buffer of the store.
    const char *get_profiles_list_path(int write);
    const char *get_pagesizes_list_path(int write);
    const char *get_screens_list_path(int write);
    // Path of a profile data file in the profiles directory ("<name><ext>", ".qfr" without
    // ext); nullptr for a name that cannot be a file name.
    const char *get_profile_data_path(const char *name, const char *ext);
    // Replaces in place every character that is not safe in a queue or file name by "_".
    static void sanitize_name(char *text, int strict);

    // ---- pass-throughs to the driver data reader ----
    int open_description(const char *name, int redirected);
    int scan_description();
    int scan_papers(int cartridge);
    int scan_modes(int cartridge, int paper);

    // ---- printer list and devices ----
    int read_printer_lists();
    // Appends a printer row (growing the list): 0 or -4.
    int add_printer(const prefs_printer *row);
    int get_num_drivers() const { return num_drivers; }
    const prefs_printer *get_driver(int n) const;
    // The device rows, allocated on first use; nullptr without memory.
    prefs_device *device_array();
    void set_num_devices(int n) { num_devices = n; }
    int get_num_devices() const { return num_devices; }
    // Lists the devices when asked or not yet done, then orders and filters them.
    int update_devices(int refresh);
    static int make_queue_name(char *out, const char *printer, int size);
    static void split_printer_name(const char *name, char *maker, int maker_size, char *model,
                                   int model_size);
    static int normalize_model_name(char *out, const char *name, int size);
    static int model_names_match(const char *a, const char *b);
    int find_printer_by_model(const char *name);
    int find_device_for_printer(const char *name);
    int set_device_from_driver();
    int map_usb_devices();
    void set_user_values(void *a, void *b)
    {
        user_value1 = a;
        user_value2 = b;
    }
    void *get_user_value1() const { return user_value1; }
    void *get_user_value2() const { return user_value2; }

    // ---- user page sizes, screen presets and papers ----
    int new_pagesize();
    int delete_pagesize();
    void set_pagesize_type(int index, int type);
    int ensure_cd_pagesize();
    int write_pagesizes();
    int write_screens();
    int save_pagesizes();
    int save_screens();
    int new_screen(int *id);
    int delete_screen(int index);
    int set_screen(int index, const prefs_screen *entry);
    int get_screen(int index, prefs_screen *out);
    int add_paper(const char *name, int user);
    // Renames name until no other entry of the list of item (41 papers, 43 page sizes)
    // except own has it, ignoring case.
    void make_name_unique(int item, int own, char *name, int size);
    // The numbering step of unique names: ".1" appended, or a final ".<n>" counted up.
    static void next_name_number(char *name, int size);
    int reset_ink_counter();

    // ---- printer status file ----
    // Entry types of write_status besides the states 1 Ready .. 5 Updating (others: Failure).
    enum { status_progress = 7, status_message = 8 };
    // Writes one entry of a queue's section into "status.cfg" of the configuration directory,
    // which must exist: 0, -4, or the failure of opening or writing the file.
    int write_status(const char *section, int type, int number, const char *text);
    // Gives "status.cfg" exactly one section per configuration of the driver (after its
    // header): 0, -4, or a failure of the cursor or of writing.
    int sync_status_file();

    // ---- profile list ----
    // Removes the configuration from the "Config" values of entry "Profile<id>" (the whole
    // entry with its last value), or the colour space entry "RGB<id>" or "CMYK<id>"; then
    // reloads the papers and saves with administrator rights. 0, 1 no list or no header, -4,
    // the failure of writing the list or of reload_papers.
    int remove_profile(int id, const char *short_name);
    // Lists an ICC profile as user colour space "RGB<id>" or "CMYK<id>" and copies it to the
    // sanitised "<name>_RGB<id>.qfd" in the profiles directory: the result of saving the
    // settings, or the failure of opening the profile, the list, the copy or reload_papers.
    int add_colorspace(const char *path, const char *name);
    // Describes a profile file in the 23 texts: 0, 1 (own profile data lacking keys), -4, -5,
    // -13 (no profile data), -16 (ICC profile without private tag), -17 (profiler data
    // lacking keys), -29 (internal profile) or the failure of the classification.
    int profile_info(const char *path, profile_description *description);
    // Installs a profile data file (or a tagged profile's data) for the current configuration
    // (global: for all) as "<name>.qfr" and a "Profile<id>" entry: 0, -4, -5, -14 (made for
    // another driver; nothing is copied), a failure of profile_info, or the result of saving
    // the settings as administrator.
    int add_profile(const char *path, const char *name, int global);
    // Describes the file and selects the one configuration and user paper whose order number
    // is the profile's name: the description's result (0 or -17), -26 none, -27 several, or
    // the failure of profile_info.
    int auto_import_profile(const char *path, profile_description *description);
    // Appends the keys of the current user paper's list entry to the cursor's current
    // section: 0, -999 without a current paper, or the cursor's failure.
    int write_profile_entry(ini_class *cursor);
    // ---- profile data of the current user paper (id 1000 or more) ----
    // A new profile: the list entry (the paper's id when updating, else a new one) and the
    // data file "<name>_<id>.qfr" from the colour match data of the cartridge, paper and print
    // mode, with its linearisation; without update the papers are reloaded and all is saved
    // as administrator. 0, -4, -999 (no user paper) or the failure of a file step.
    int write_profile(int update);
    // Refreshes the paper's list entry (with the store's order number) and saves all as
    // administrator: the result of saving the settings, -999 (no user paper), or the failure
    // of writing the list.
    int update_profile();
    // Attaches an ICC profile, profile data or measurement data to the paper's data file and
    // list entry, then reloads the papers and saves all as administrator: 0, -4, -999 (no
    // user paper, data of unknown kind, or no "Numdata"/"Data0"), or the failure of a step.
    int profile_set_datafile(const char *path);
    // Stores a linearisation in the paper's data file (with update: also its date and state
    // bit 1 in the list entry, and the papers reloaded): 0, -999, or a cursor failure.
    int profile_set_linearization(const linearization_record *lin, int update);
    // Reads the linearisation of the paper's data file: 0, -999, or the reading failure.
    int profile_get_linearization(linearization_record *lin);
    // Reads the "Linearization" section of a file and stores it with update: 0 or a failure.
    int profile_set_linearization_file(const char *path);
    // The checked file name of a profile name (sanitised, a plain path component): 0, or -5
    // for a name that cannot be a file name (logged).
    static int profile_file_name(const char *name, char *out, int size);

    // ---- for the other parts of the driver and for checks ----
    printer_config *get_working_config() { return &working_config; }
    printer_description *get_description_record() { return &driver_description; }
    configfile_class *get_configs() const { return configs; }
    spoolsystem_class *get_spool() const { return spool; }
    qffile_class *get_driverdata() const { return driverdata; }
    localefile_class *get_locale() const { return locale; }

private:
    prefs_class(const prefs_class &) = delete;
    prefs_class &operator=(const prefs_class &) = delete;

    // Current entries of the description lists, nullptr when the index lies outside.
    desc_paper *cur_paper_entry();
    desc_mode *cur_mode_entry();
    desc_pagesize *cur_size_entry();
    desc_size_choice *cur_choice_entry();
    desc_cartridge *cur_cartridge_entry();
    desc_feed *cur_feed_entry();
    const desc_pagesize *first_size() const;
    // The paper entry of choice n of item 41, nullptr outside the shown papers.
    desc_paper *paper_choice(int n);
    // Closes the description reader and empties the record, so no text points into it.
    void drop_description();
    // Opens and scans the description of the working record's driver (step of select).
    int load_description(const char *who_open, const char *who_scan);
    // A text of the string pool (copied), or the text itself when the pool is full.
    const char *keep_text(const char *text);
    // Locale text of key in the selected section, def when missing.
    const char *locale_text(const char *key, const char *def);
    // Selects a locale section; 1 (and the log line) when a loaded file lacks it.
    int locale_section(const char *section, int report);
    // Gives each entry without a display text the locale text of its name as label, the
    // label itself when the section lacks it.
    template <class T> void localise_labels(T *entries, int count);
    // Fills the texts of the fixed lists from the locale file.
    void build_fixed_texts();
    // The text of a fixed-list entry (localised 1) or its key.
    const char *fixed_text(const pref_choice_list *list, int n, int localised);
    // 1 when a configuration other than the current one has text as name or short name.
    int config_name_taken(const char *text) const;
    // Numbers name on (next_name_number) until no other configuration has it as name or
    // short name.
    void number_config_name(char *name, int size);
    // The range check of an item's row; returns the value to store.
    int check_value(const pref_item *row, int id, int value);
    // Item operations that do more than store a value (1 when handled, result in *result).
    int set_special(int id, int value, int *result);
    int get_special(int id, int *value);
    // Rescans papers and modes after the cartridge or the paper changed; the mode result.
    int rescan_after_paper(int level);
    // Side effects of the driver change (item 32).
    int change_driver(int n);
    // Selects the first choice of id whose value (by value_of) equals wanted, else choice 0.
    int select_matching(int id, int wanted, int (prefs_class::*value_of)(int, int));
    // Writes the current configuration (with_admin: with its administrator part) and updates
    // its queue.
    int save_current(int with_admin);
    // Path of a list file into list_path.
    const char *list_path(const char *file, int write);
    // The printer name under which the user lists keep this printer's entries (128 bytes).
    void list_printer(char *printer);
    // Writes a rewritten list file (when result is 0), closes it and reloads the lists.
    int finish_list(class ini_class *ini, int result, const char *path, const char *who);
    // The current paper when it is a user paper, else nullptr.
    desc_paper *user_paper();
    // "<file>.qfr" of a user paper in the profiles directory (for writing or reading): 0, or
    // -5 for a file name that is not a plain path component.
    int profile_data_path(const desc_paper *paper, int for_write, char *path);
    // Makes the last item of the current section current, so that added items follow it.
    static void last_item(ini_class *ini);
    // Adds the "<letter>Range_<channel>" items (first and last curve value) of a linearisation
    // with L values, densities or H values; 0 or the cursor's failure.
    static int add_range_items(ini_class *ini, const linearization_record *lin);
    // Adds an item holding the channel codes of n channel ids.
    static int add_channel_codes(ini_class *ini, const char *key, const int32_t *ids, int n);
    // Empties (or adds) the paper's "Profile<id>" entry, writes its keys and the list.
    int rewrite_profile_entry(const char *who);
    // Saves all as administrator with the working record kept as it was (failures logged).
    void save_keeping_config(const char *who);
    // Reloads the papers and page sizes, marks the configuration changed and saves all as
    // administrator (keep_config: save_keeping_config), a failed save logged: 0 or the
    // failure of the reload.
    int reload_and_save(const char *who, int keep_config);
    // Reads the user paper's data file into data (named who): 0 or the failure.
    int open_profile_data(ini_class *data, const desc_paper *paper, const char *who);
    // Adds an item with one number or one text to the cursor's current section.
    static int add_number_entry(ini_class *ini, const char *key, int64_t value);
    static int add_text_entry(ini_class *ini, const char *key, const char *text);
    // Takes over quality, paper class, cartridge, max ink and 3C of a source's "IDString";
    // rewrites the profile when quality, class or cartridge changed. 0 or that failure.
    int take_profile_ids(ini_class *source, desc_paper *paper);
    // The steps of profile_set_datafile up to the list entry.
    int attach_datafile(const char *path, desc_paper *paper, ini_class *source, ini_class *data,
                        datafile_info *info);
    // Copies the measurement or profile data of a source into "Color_Profile" (step of
    // profile_set_datafile for data that are not a plain ICC profile).
    int copy_profile_data(ini_class *source, ini_class *data, desc_paper *paper, bool own,
                          bool converted);
    // profile_info with, when keep is given, the profile data left open in keep (result 0).
    int describe_profile(const char *path, profile_description *d, ini_class *keep);
    // Texts of the "IDString" of the profile's section and the mismatch letters.
    void describe_profile_ids(ini_class *ini, profile_description *d);
    // Texts of the keys of the profile's section: 0, or 1 / -17 when a required key is missing.
    int describe_profile_keys(ini_class *ini, profile_description *d, int own_format);
    // Adds the "Profile<id>" entry of an installed profile at the end of the list.
    int add_profile_entry(ini_class *list, int id, const char *file, const profile_description *d,
                          const char *name, int global);
    // Adds the configuration to the entry of the file or copies the data and adds an entry;
    // *added becomes 1 when the list changed.
    int install_profile_entry(ini_class *list, ini_class *data, const char *file,
                              const profile_description *d, const char *name, int global,
                              int *added);

    // ---- fields, in the order of the record ----
    int32_t description_redirected;
    int32_t config_writable;
    int32_t use_cups;
    int16_t current_config;
    qffile_class *driverdata;
    configfile_class *configs;
    spoolsystem_class *spool;
    printer_config working_config;
    printer_description driver_description;
    int32_t num_drivers;
    prefs_printer *drivers;
    int32_t num_porttypes;
    const char *porttype_texts[7];
    int16_t aux_value;
    const char *duplexadjust_texts[2];
    const char *intent_texts[8];
    stringpool_class *strings;
    localefile_class *locale;
    int32_t num_devices;
    prefs_device *devices;

    // Fields the other operations of the store keep.
    int32_t save_lock;
    int32_t drivers_capacity;
    void *user_value1;
    void *user_value2;
    const char *colormode_texts[6];
    const char *dithering_texts[3];
    const char *preview_texts[3];
    const char *duplex_texts[QF_DESC_MAX_DUPLEX];
    const char *advduplex_texts[QF_DESC_MAX_DUPLEX_ADJUST];
    const char *setting_texts[QF_DESC_MAX_SETTINGS];
    const char *setting_choice_texts[QF_DESC_MAX_SETTINGS][QF_DESC_MAX_CHOICES];
    const char *rgb_texts[QF_DESC_MAX_COLORSPACES];
    const char *cmyk_texts[QF_DESC_MAX_COLORSPACES];
    prefs_screen_work screen_work[QF_MAX_SCREENS];
    char list_path_buf[260];
    char text_buf[260];
};

#endif
