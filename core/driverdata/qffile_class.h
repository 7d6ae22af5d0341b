// qffile_class: the driver data of one printer. Finds and opens its description file with the
// user's profile, page size and screen lists, and scans them into a printer_description record.
#ifndef QF_DRIVERDATA_QFFILE_CLASS_H
#define QF_DRIVERDATA_QFFILE_CLASS_H

#include <cstdint>

#include "driverdata/description_tables.h"
#include "driverdata/printer_description.h"
#include "system/os_class.h"

class ini_class;
class stringpool_class;

class qffile_class {
public:
    // Header section of every description file.
    static const char *const header_section;
    // Id of the first user entry (profiles, page sizes, screens).
    static const int32_t first_user_id = 1000;

    // No files open, no colour match data, no string pool, flags 0.
    qffile_class();
    // Closes everything still open.
    ~qffile_class();

    // ---- opening and closing ----
    // Finds the description "<name>.qfp" directly in the description directory, through the
    // "Driver" item of printers.lst, or in the first oem subdirectory whose printers.lst knows
    // the name, and opens it with profiles.lst, pagesizes.lst and screens.lst. 0; -4 without
    // memory; the open failure of the description (-5 not found, 1 damaged, parse result);
    // 1 when the header section is missing. The owner closes before opening another.
    int open_description_file(const char *name, int redirected);
    // Re-reads the three lists after the user changed them; a list that cannot be opened is
    // dropped. 0, -4, or 1 when the description's header section is missing.
    int reopen_lists();
    // Releases the description, the three lists and the string pool.
    void close_description_file();
    // The id the next new user page size (screen) receives; counts on with every call.
    int32_t next_pagesize_id();
    int32_t next_screen_id();

    // ---- scanning ----
    // Fills the whole record in the fixed order: 0 or the first failing scanner's result.
    int scan_description(printer_description *d);
    // [Driver] and [Default]: printer facts, default choices, overprint. 0 or 1.
    int scan_defaults(printer_description *d);
    // [GUI]: presentation texts and flag bits. 0 or 1.
    int scan_gui(printer_description *d);
    // Cartridge sections and the colour capability flags. 0, 1, or -999 over capacity.
    int scan_cartridges(printer_description *d);
    // Setting sections (letters A to T) with their choices. 0, 1, or -999 over capacity.
    int scan_settings(printer_description *d);
    // Control sections with their types. 0, 1 (type unknown or item missing), -999.
    int scan_control(printer_description *d);
    // Built-in and user (profiles.lst) RGB and CMYK colour spaces. 0 or -999.
    int scan_colorspaces(printer_description *d);
    // Papers of the description and the user's profiles usable with a cartridge (-1: all),
    // optionally checked against the colour match file; config (or nullptr) filters profiles
    // by their "Config" item. 0, 1, -999, or the colour match file's open failure.
    int scan_papers(int32_t cartridge, printer_description *d, int check, const char *config);
    // Print modes for a cartridge and paper (-1: all). 0, -999, or a colour match failure.
    int scan_modes(int32_t cartridge, int32_t paper, printer_description *d, int check);
    // Reads the current mode section into an entry; with a colour match file name, checks
    // that its curves section exists. 0, 1, or the colour match file's open failure.
    int read_mode(desc_mode *mode, const char *printer_id, const char *colormatch);
    // Paper classes, numbered or as one section. 0, -999.
    int scan_paperclass(printer_description *d);
    // Feeds, trays, duplex modes. 0, 1, or -999 over capacity.
    int scan_feeds(printer_description *d);
    int scan_trays(printer_description *d);
    int scan_duplex(printer_description *d);
    // Page sizes of the description and of pagesizes.lst, the borderless pairs, the size
    // choice list and the roll widths. 0, 1, or -999 over capacity.
    int scan_pagesize_lists(printer_description *d);
    // Page sizes of one file, appended at *entry; *wnumber counts the Windows paper numbers
    // given to sizes without one. 0, 1, or -999 over capacity.
    int scan_pagesizes(printer_description *d, ini_class *cursor, int32_t *entry,
                       int32_t *wnumber);
    // Screens of screens.lst for this printer. 0, 1, or -999 over capacity.
    int scan_screens(printer_description *d);
    // Ink channel summary from the colour match data of the first cartridge.
    int scan_ink_channels(printer_description *d);

    // ---- lookups ----
    // The description paper of a paper class keyword (0 when none is found, -999 for a
    // matching numbered class without "Base").
    int32_t classname2paper(const char *keyword);
    // classname2paper of the keyword of a class id.
    int32_t paperclass2paper(int32_t class_id);
    // Resolves a paper or profile id to its description paper; for a profile fills the outs
    // (each may be nullptr): file (260 bytes), cartridge, quality, calibrated, uncalibrated
    // quality flag, name (32 bytes).
    int32_t get_profile_paper(int32_t id, char *file, int32_t *cartridge, int32_t *quality,
                              int32_t *calibrated, int32_t *uncalibrated, char *name);
    // The borderless overprint of the description's family, replaced value by value by the
    // numbers of [Driver] "Overprint"; 1 when the item exists, else 0.
    int read_overprint(const char *module, int32_t overprint[4]);

    // ---- keyword tables (id to keyword; the empty text for other ids unless noted) ----
    static const char *colormode_name(int32_t id);
    static const char *dithering_name(int32_t id);
    static const char *preview_name(int32_t id);
    static const char *duplex_adjust_name(int32_t id);
    static const char *duplex_name(int32_t id);
    static const char *sides_name(int32_t id);
    // "default" for ids outside the table.
    static const char *paperclass_name(int32_t id);
    static const char *intent_name(int32_t id);
    // "Gamma" for ids outside the table.
    static const char *linearization_name(int32_t id);
    // The linearisation kind of a text, ignoring case: "Hvalues" 4, "Density" 3, "LValues"
    // 2, anything else 1.
    static int32_t linearization_kind(const char *text);

    // ---- page size names ----
    // 0 for description sizes of type 0, 2 for user sizes of type 0, the type for 1, 2, 3, 4
    // and 6, 5 for any other type.
    static int32_t size_category(int32_t id, int32_t type);
    // The PPD keyword of a size name, in a shared 256-byte buffer (one caller at a time).
    static const char *pagesize_keyword(const char *name);
    // 0 when a PPD size name (without a "$<digit>" or "_<digit>" suffix) equals the keyword
    // of a size name, ignoring case.
    static int match_pagesize_name(const char *name, const char *size_name);

    // ---- shared tables ----
    static int scan_mode(const char *name, int32_t *cartridge, int32_t *paper,
                         int32_t *quality)
    {
        return description_tables::scan_mode(name, cartridge, paper, quality);
    }
    static int control_type(const char *name, int32_t *type)
    {
        return description_tables::control_type(name, type);
    }

    // ---- colour match files (the checks of the paper and mode scanners) ----
    // Opens "<name>.qfm" in the colour directory (the oem subdirectory of the description,
    // else "colors" in the share directory) and checks its header: 0, 1 wrong contents, or
    // the open failure (-5 no file).
    int open_colormatch_file(const char *name);
    // Closes the colour match file where open.
    void close_colormatch_file();
    // The open colour match file, or nullptr.
    ini_class *get_colormatch() const { return colormatch_; }

    // ---- accessors ----
    ini_class *get_description() const { return description_; }
    ini_class *get_profile_list() const { return profiles_; }
    ini_class *get_pagesize_list() const { return pagesizes_; }
    ini_class *get_screen_list() const { return screens_; }
    const char *get_description_name() const { return name_; }
    const char *get_oem_subdir() const { return oem_subdir_; }
    int32_t get_oem_flag() const { return oem_flag_; }
    int32_t get_redirected() const { return redirected_; }

private:
    qffile_class(const qffile_class &) = delete;
    qffile_class &operator=(const qffile_class &) = delete;

    // A new cursor (malloc_ff and placement new), or nullptr.
    static ini_class *new_cursor();
    // Destroys a cursor made by new_cursor (nullptr is ignored) and sets the pointer to none.
    static void free_cursor(ini_class *&cursor);
    // "<dir>/<name><ext>" into path_ (sub, when given, between them): 0, or -5 when too long.
    int build_path(const char *dir, const char *sub, const char *name, const char *ext);
    // Opens the description "<name>.qfp" in dir (and sub) into the description cursor.
    int open_in(const char *dir, const char *sub, const char *name);
    // The printers.lst step of the lookup: the open result, -5 when nothing was tried.
    int open_through_printer_list(const char *dir);
    // The oem step of the lookup: the open result, -5 when no subdirectory knows the name.
    int open_in_oem_dirs();
    static int oem_dir_callback(void *data, const char *sub);
    // Opens the three lists into their cursors (step of open_description_file and
    // reopen_lists); drop 1 releases a list that cannot be opened, drop 0 gives it an empty
    // file (not for profiles.lst, which is always dropped). 0 or -4.
    int open_lists(int drop);
    // 0 when the description's header section exists, else 1 (logged).
    int check_header();
    // The colour match file name of the cartridge entry the paper scan checks against.
    const char *paper_check_matchtable(int32_t cartridge, const printer_description *d) const;
    // The channel class of a paper from its match section in the open colour match file.
    int paper_channel_class(const char *match, const char *file, int32_t *channel_class);
    // The Paper sections of the description into the paper list; with a colour match file
    // name, each paper's match section is checked in the open colour match file.
    int scan_paper_sections(printer_description *d, const char *colormatch);
    // The user profiles of profiles.lst for this printer, appended to the paper list.
    int scan_profiles(printer_description *d, const char *config);
    // Usable flags from the mode sections and withdrawals, then the cartridge filter.
    void mark_usable_papers(int32_t cartridge, printer_description *d);
    // Moves each borderless description size behind its normal partner and labels it: 0, or
    // -4 when a label cannot be kept. Then the size choice list is built from all sizes.
    int pair_borderless_sizes(printer_description *d, int32_t count);
    void build_size_choices(printer_description *d);

    ini_class *description_;
    ini_class *profiles_;
    ini_class *pagesizes_;
    ini_class *screens_;
    ini_class *colormatch_;
    stringpool_class *pool_;
    char name_[QF_PATH_MAX];
    char path_[QF_PATH_MAX];
    char oem_subdir_[QF_PATH_MAX];
    char colormatch_name_[QF_PATH_MAX];
    int32_t oem_flag_;
    int32_t redirected_;
    int32_t next_pagesize_id_;
    int32_t next_screen_id_;
};

#endif
