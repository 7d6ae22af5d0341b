// ppdfile_class: the PPD side of a printer configuration. It applies option values from outside
// the store (a queue's PPD defaults, saved destination options, PostScript job options).
#ifndef QF_PPD_PPDFILE_CLASS_H
#define QF_PPD_PPDFILE_CLASS_H

#include "support/newmem_class.h"

class ini_class;
class prefs_class;
class qffile_class;

class ppdfile_class : public newmem_class {
public:
    // Name of the settings-file section that carries option values into the store.
    static constexpr const char *defaults_section = "Defaults";
    // Maker prefix of the driver's own PPD option keywords.
    static constexpr const char *option_prefix = "morv";
    // Longest line read from a PostScript job, terminator included.
    static const int ps_line_size = 256;

    // An object working with the given driver data reader (nullptr: none yet).
    explicit ppdfile_class(qffile_class *driverdata = nullptr);
    ~ppdfile_class();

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

private:
    ppdfile_class(const ppdfile_class &) = delete;
    ppdfile_class &operator=(const ppdfile_class &) = delete;

    // The driver data reader whose keyword rules the option values are compared by.
    qffile_class *driverdata;
};

#endif
