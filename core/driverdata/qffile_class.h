// qffile_class: the driver data of one printer. Finds and opens its description file with the
// user's profile, page size and screen lists, and scans them into a printer_description record.
#ifndef QF_DRIVERDATA_QFFILE_CLASS_H
#define QF_DRIVERDATA_QFFILE_CLASS_H

#include <cstdint>

#include "driverdata/description_tables.h"
#include "driverdata/linearization_record.h"
#include "driverdata/printer_description.h"
#include "pipeline/colour_records.h"
#include "pipeline/job_records.h"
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

    // ---- job-time completion ----
    // Completes a job's document record from [Driver] and the duplex section: 0, or the
    // failing lookup's result (1 not found). The object keeps a copy on success.
    int complete_docinfo(docinfo *doc);
    // Completes a control command from its section "Control%d": 0, 1 (type missing or not in
    // the table), or the section lookup's result.
    int complete_controlinfo(controlinfo *control);
    // Completes a page record from the description (size, feed, tray, paper or profile,
    // cartridge, mode, settings, defaults): 0, 1 (not found), -4, -999 (a user size without
    // pagesizes.lst). The object keeps a copy on success.
    int complete_pageinfo(pageinfo *page);
    // The page size step of complete_pageinfo for a size id (a user size from 1000 is
    // completed from its base size first): 0, 1, -999.
    int complete_pagesize(pageinfo *page, int32_t size_id);
    // The copies of the last completed records.
    const docinfo *get_docinfo() const { return &doc_; }
    const pageinfo *get_pageinfo() const { return &page_; }

    // ---- colour match files ----
    // The colour directory: the oem subdirectory of the description, else "colors" in the
    // share directory (260 bytes).
    void get_colors_dir(char *buf) const;
    // Opens "<name>.qfm" in the colour directory and checks its header: 0, 1 wrong contents,
    // -4, or the open failure (-5 no file).
    int open_colormatch_file(const char *name);
    // Opens the profile data file "<match_name>.qfr" of the last completed page in the
    // profiles directory and checks its header: 0, 1 wrong contents, -4, or the open failure.
    int open_color_profile();
    // For the last completed page: opens its colour match file (and, for a user profile, the
    // profile data file, which becomes the match cursor) and loads the curves. 0 or the
    // first failure.
    int open_page_colormatch();
    // Prepares the page copy for the description scan (paper 0, colour mode 2, no mix
    // black), opens the colour match file of that name and makes it the match cursor.
    int open_colormatch_for_scan(const char *name);
    // Sets the page copy's match section and curves section names and loads the curves.
    int load_scan_curves(const char *match, const char *curves);
    // Reads the print mode section and the match section into the curves record and the
    // channel set: 0, 1 (section or item missing), -999 (no channel format fits).
    int load_colormatch_curves();
    // The curves record and the channel set of the last load (owned by the object): 0.
    int get_colormatch_curves(channelcurves **curves);
    int get_dither_info(channelset **channels);
    // Frees the grid buffers and the patch samples of the colour match table.
    void free_colormatch_tables();
    // Closes the colour match file, the profile data file, or both, where open.
    void close_colormatch_file();
    void close_color_profile();
    void close_colormatch_files();
    // The end of a page: the colour match file with its tables, then the profile data file.
    void close_colormatch();
    // The colour match data, then the description and its lists.
    void close();
    // The open colour match file, or nullptr.
    ini_class *get_colormatch() const { return colormatch_; }
    // The name of a channel id ("Unknown" outside the table).
    static const char *channel_name(int32_t id);

    // ---- colour match tables, linearisation, input profiles ----
    // Reads the page's match data (a grid, patch samples or an ICC profile name) into the
    // colour match table, owned by the object: 0, 1, -4, -999.
    int get_colormatch_table(matchtable **table);
    // The patch-sample branch of get_colormatch_table (the match section is current).
    int get_patchsample_table(matchtable **table);
    // Reads linearisation curves from the cursor's current section, or with flag set from
    // its section "Linearization" (which then also gives the mode): 0, 1.
    int read_linearization(ini_class *cursor, linearization_record *lin, int flag);
    // The profile file name of an input colour space (CMYK when cmyk is set, else RGB) into
    // a 260-byte buffer: "<name>.icc" for built-in ids, "<File>.qfd" from profiles.lst for
    // ids from 1000. 0, -5, -999.
    int get_input_profile(int cmyk, int32_t id, char *buf);
    // For ids from 1000: the full path of the colour space's profile data file, through the
    // open profiles.lst. 0 (for smaller ids without touching buf), -5, -999.
    int find_input_profile_file(int cmyk, int32_t id, char *buf);
    // Decodes the "Devmode" section of a profile's data file into a buffer from the tagged
    // allocator: 0 with *buf, *public_len and *private_len set; -4, -999.
    int get_windows_devmode(int32_t profile, unsigned char **buf, int32_t *public_len,
                            int32_t *private_len);
    // Gives a devmode buffer back (nullptr is ignored).
    void free_windows_devmode(unsigned char *buf);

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

    // ---- job-time completion ----
    // complete_pagesize at a depth of the user size chain: 0, 1, -999.
    int complete_pagesize_at(pageinfo *page, int32_t size_id, int depth);
    // Steps of complete_pageinfo, each 0 or the failing lookup's result: feed and tray;
    // cartridge; paper (profile_file: a user profile's data file name, or nullptr;
    // profile_named: the profile gave the paper name); the quality of the mode whose
    // application resolution fits the request; the mode section that fits cartridge, paper
    // and quality (its name into section); that mode's items; the settings A to T.
    int complete_feed_tray(pageinfo *page);
    int complete_cartridge(pageinfo *page);
    int complete_paper(pageinfo *page, const char *profile_file, int profile_named);
    int quality_by_resolution(pageinfo *page);
    int choose_mode(pageinfo *page, char *section, int size);
    int complete_mode(pageinfo *page, const char *section);
    int complete_settings(pageinfo *page);

    // ---- colour match curves and tables ----
    // Steps of load_colormatch_curves: the ink set of the print mode (0, 1, -999); the items
    // for all channels; the items per channel (curves from lin at lin_section); the match
    // section in the match cursor (0 or 1); the match section's items.
    int read_channel_format();
    void read_mode_items();
    void read_channel_items(ini_class *lin, const char *lin_section);
    int select_match_section();
    void read_match_items();
    // The grid lines of get_colormatch_table (entry_pos: the table channel of each of the
    // first entries of "Channels", -1 none) and the patch lines of get_patchsample_table.
    int read_grid(const int32_t *entry_pos, int entries);
    int read_patch_lines(const char *prefix, int m0);

    ini_class *description_;
    ini_class *profiles_;
    ini_class *pagesizes_;
    ini_class *screens_;
    ini_class *colormatch_;
    ini_class *profile_;         // profile data file of a user profile
    ini_class *match_;           // match cursor: profile_ or colormatch_, not owned
    stringpool_class *pool_;
    char name_[QF_PATH_MAX];
    char path_[QF_PATH_MAX];
    char oem_subdir_[QF_PATH_MAX];
    char colormatch_name_[QF_PATH_MAX];
    int32_t oem_flag_;
    int32_t redirected_;
    int32_t next_pagesize_id_;
    int32_t next_screen_id_;

    docinfo doc_;                // copy of the last completed document record
    pageinfo page_;              // copy of the last completed page record
    channelcurves curves_;
    channelset channels_;
    matchtable table_;
};

#endif
