// ppdfile_class: the PPD side of a printer configuration. It writes the PPD file of a queue or a
// driver, and applies option values from outside the store (PPD defaults, PostScript options).
#ifndef QF_PPD_PPDFILE_CLASS_H
#define QF_PPD_PPDFILE_CLASS_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "driverdata/printer_description.h"
#include "support/newmem_class.h"
#include "system/os_class.h"

class ini_class;
class localefile_class;
class prefs_class;
class qffile_class;

// Number of resolution entries the writer builds from the print modes.
#define QF_PPD_RESOLUTIONS 16
// Cartridge ids and paper class ids a resolution entry can mark; class 63 stands for any.
#define QF_PPD_CARTRIDGE_IDS 8
#define QF_PPD_PAPER_CLASSES 64
#define QF_PPD_ANY_PAPER 63
// Size of the option text, terminator included.
#define QF_PPD_OPTION_TEXT 3072
// Size of a label or keyword text of ppd_text (at most 258 characters and the terminator).
#define QF_PPD_TEXT 260

// One Resolution choice: a resolution with the cartridges and paper classes whose modes give it.
struct ppd_resolution {
    int32_t flags;       // 1 a default candidate, 3 the default itself, 0 neither
    int32_t x_dpi;
    int32_t y_dpi;
    int32_t duplicate;   // 0 for the first entry of a resolution, then 1, 2, ...
    uint8_t cartridges[QF_PPD_CARTRIDGE_IDS];
    uint8_t paper_classes[QF_PPD_PAPER_CLASSES];
    uint8_t combinations[QF_PPD_CARTRIDGE_IDS][QF_PPD_PAPER_CLASSES];
    char keyword[64];
    char name[64];
    char description[64];
};

// The feature flags that decide which options a PPD file offers.
enum ppd_feature {
    PPD_RESOLUTIONS,
    PPD_BRIGHTNESS,
    PPD_DITHERING,
    PPD_COLOUR,
    PPD_INK_ADJUST,
    PPD_INK,
    PPD_SETTINGS,
    PPD_SCREEN,
    PPD_DTF,
    PPD_FEATURES
};

class ppdfile_class : public newmem_class {
public:
    // Name of the settings-file section that carries option values into the store.
    static constexpr const char *defaults_section = "Defaults";
    // Maker prefix of the driver's own PPD option keywords.
    static constexpr const char *option_prefix = "morv";
    // Longest line read from a PostScript job, terminator included.
    static const int ps_line_size = 256;
    // Version text and release date of the release the PPD header names.
    static const char *const release_version;
    static const char *const release_date;

    // An object working with the given driver data reader (nullptr: none yet).
    explicit ppdfile_class(qffile_class *driverdata = nullptr);
    // Closes and frees a locale object left from a write.
    ~ppdfile_class();

    // ---- PPD files ----
    // Writes the PPD file of the store's selected configuration to path (raster 1 adds the
    // CUPS raster attributes to the choices): the result of write_ppd_file_internal.
    int write_config_ppd(prefs_class *prefs, const char *path, int raster);
    // The same through an open descriptor (not closed; for a file the caller created).
    int write_config_ppd_fd(prefs_class *prefs, int fd, int raster);
    // Writes the PPD file of a driver without a configuration.
    int write_driver_ppd(const char *driver, const char *path, int raster);
    // Writes the PPD of a driver (path nullptr: builds the option text instead): 0; 1 when the
    // description cannot be scanned or the output file not opened; -4; -5 description not
    // found; -9 a write failed (the old file stays whole); -999 no locale file.
    int write_ppd_file_internal(const char *driver, const char *path);
    // A keyword (mode 0) or label (mode 1 converted to ISO-8859-1, mode 2 as it is) of a name:
    // the given text when not empty, else the translation of name in section (nullptr: the
    // name itself), escaped as PPD hexadecimal substrings. Valid until the next call.
    const char *ppd_text(const char *name, int mode, const char *section, const char *text);
    // The driver name in the "<</morvPrinterDriver(" code of a PPD file, into name (size
    // bytes): 0, -5 when the file cannot be read, 1 when it holds no such code.
    static int read_driver_name(const char *ppd_path, char *name, int size);

    // ---- the option text of a configuration ----
    // The print-command option text of the store's selected configuration ("" when the
    // description could not be read); valid until the next use of the writer.
    const char *get_ppd_options(prefs_class *prefs);

    // ---- option values from outside the store ----
    // Maps the section "Defaults" of the settings file (option name without "morv" -> value)
    // onto the items of the store's selected configuration: 0, or -999 when the file has no
    // such section (nothing is changed then). Missing options and values that fit no choice
    // leave their items as they are.
    int apply_defaults(prefs_class *prefs, ini_class *ini);
    // Splits one option text "name value", "name(value)", "name: value/label" or "name=value"
    // (changed in place) and adds the item name with the value to the cursor's current
    // section: 0, -4 without memory, or -999 when the text holds no value (nothing added).
    int parse_option(char *text, ini_class *ini);
    // Collects the driver's option values from the setup part of a PostScript job (up to
    // "%%EndSetup") and applies them: the result of apply_defaults, -4 when the settings file
    // cannot be created, -5 when the file cannot be opened.
    int read_ps_file(prefs_class *prefs, const char *path);

    qffile_class *get_driverdata() const { return driverdata; }
    void set_driverdata(qffile_class *reader) { driverdata = reader; }

    // ---- state of the last write, for the other parts of the driver and for checks ----
    int get_feature(int flag) const { return flags_[flag]; }
    int get_gui_mode() const { return gui_mode_; }
    const char *get_gui_mode_name() const { return gui_mode_name_; }
    const char *get_cartridge_colours() const { return cartridge_colours_; }
    int get_resolution_count() const { return resolution_count_; }
    int get_default_resolution() const { return default_resolution_; }
    // Sets the feature flags and the GUI mode from a description and the configured GUI mode
    // (0 simple, 1 advanced; an oem description sets its own), the file's first step.
    void set_features(const printer_description *d, int gui_mode);
    // Builds the cartridge colours text of a description's ink channels.
    void build_cartridge_colours(const printer_description *d);
    // Builds the resolution entries from the description's print modes.
    void count_ppd_resolutions();
    // Resolution entry n of the last build (n below get_resolution_count).
    const ppd_resolution *get_resolution(int n) const { return &resolutions_[n]; }
    // Points the writer at a description record (checks without a file).
    void set_description(printer_description *d, prefs_class *prefs);
    void set_resolution_table(ppd_resolution *table) { resolutions_ = table; }
    // Keywords of a description's choices (in a buffer of the writer; valid until next call).
    const char *pagesize_keyword_by_id(int32_t id);
    const char *media_keyword(int32_t paper_id);
    const char *ink_keyword(int32_t cartridge_id);

private:
    ppdfile_class(const ppdfile_class &) = delete;
    ppdfile_class &operator=(const ppdfile_class &) = delete;

    // ---- steps of a write ----
    // Allocates the description record, the reader and the resolution table: 0 or -4.
    int allocate_parts();
    // Opens the locale file and the converter: 0 or -999.
    int open_locale();
    // Opens and scans the description and its papers and modes: 0, -5 or 1.
    int read_description(const char *driver);
    // Releases everything allocate_parts, open_locale and read_description made.
    void release_parts();
    // Writes the whole file to the open stream.
    void write_file();

    // ---- output ----
    void put(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // "*OpenUI *<keyword>/<label of keyword>: PickOne" (no label when label_section is
    // nullptr and label is nullptr) and its OrderDependency line.
    void open_ui(const char *keyword, const char *label, int order);
    void close_ui(const char *keyword);
    // The label of an option keyword (section "ppdoption") into out.
    void option_label(char *out, const char *keyword);
    // ppd_text into a buffer of the caller.
    void text_into(char *out, const char *name, int mode, const char *section, const char *text);

    // ---- parts of the file ----
    void write_header();
    void write_fonts();
    void write_pagesizes();
    void write_custom_pagesize();
    void write_media_type();
    void write_ink_type();
    void write_resolutions();
    void write_constraints();
    void write_input_slot();
    void write_output_bin();
    void write_duplex();
    void write_color_model();
    void write_dithering();
    // The driver's adjustment options and groups (mirror, duplex adjustment, colour and
    // printer settings; screen printing and DTF printing).
    void write_adjustment_groups();
    void write_screen_groups();
    // Pieces of the adjustment groups: a range option of the range table (by row or name), a
    // two-choice option, a list of numbered choices (labels of section "ppdoption", with the
    // number in front when number_label is set), the colour spaces of one kind (all of them,
    // or only the default), the rendering intents, one switch per cartridge, the advanced
    // duplex modes and the printer settings.
    void write_range_option(int row);
    void write_range(const char *name);
    void write_onoff(const char *keyword, int32_t def, const char *off_key, const char *on_key,
                     const char *section);
    void write_list_option(const char *keyword, int32_t def, const void *choices, int count,
                           int number_label, int empty_line);
    void write_colour_spaces(const char *keyword, const desc_colorspace *spaces, int count,
                             int32_t def, int all);
    void write_intent();
    void write_cartridge_switches(const char *prefix, const char *label_key, const int32_t *ids,
                                  int count);
    void write_duplex_advanced();
    void write_settings();
    void write_information();
    // An option of the Information group with one choice carrying a text of the description.
    void write_text_option(const char *keyword, const char *text);
    // The option text of the selected configuration into option_text_.
    void build_option_text();

    // ---- helpers ----
    // Whether a paper class or cartridge id fits the resolution entry's flag tables.
    static bool class_in_table(int32_t paper_class);
    static bool cartridge_in_table(int32_t cartridge);
    // Entries of the description by id, the first entry when none has it (nullptr: empty list).
    const desc_paper *paper_by_id(int32_t id) const;
    const desc_pagesize *pagesize_by_id(int32_t id) const;

    // The driver data reader whose keyword rules the option values are compared by.
    qffile_class *driverdata;

    // ---- the writer ----
    qffile_class *reader_;             // description reader of a write, created and freed
    localefile_class *locale_;         // locale file of the system language
    prefs_class *prefs_;               // the configuration's store, nullptr for a driver
    printer_description *desc_;        // the scanned description, 0xFF-filled block
    ppd_resolution *resolutions_;
    int32_t resolution_count_;
    int32_t default_resolution_;
    FILE *file_;
    int32_t write_failed_;
    char driver_name_[QF_PATH_MAX];
    char output_path_[QF_PATH_MAX];
    int32_t output_fd_;                // descriptor to write to instead of a path, -1 none
    char option_text_[QF_PPD_OPTION_TEXT];
    int32_t raster_;
    int32_t gui_mode_;
    char gui_mode_name_[QF_PATH_MAX];
    int32_t flags_[PPD_FEATURES];
    char cartridge_colours_[64];
    char text_[QF_PPD_TEXT];
    char keyword_[QF_PPD_TEXT];
};

#endif
