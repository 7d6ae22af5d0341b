// The job engine's preferences store: the store for the job's printer with the job's options
// applied, and the profile names and job settings the composer takes from it.
#include "job/qffilter_class.h"

#include <cstring>
#include <string>
#include <vector>

#include "driverdata/qffile_class.h"
#include "ppd/ppdfile_class.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "settings/ini_class.h"
#include "support/support.h"


// A text of the store, or the empty text for none.
static const char *text(const char *t)
{
    return t ? t : "";
}

// Logs a label followed by a text of the store.
static void report_line(const char *label, const char *text)
{
    // Joining a null pointer to a std::string is undefined, so a null text is logged as the bare
    // label.
    std::string line = std::string(label) + (text ? text : "");
    g_os->printlog_text(line.c_str());
}

// Adds the options of one section of the option store to "Defaults" of the settings file,
// without "morv" in front and without overriding an option given before.
static void collect_defaults(ini_class *store, const char *section, ini_class *defaults)
{
    if (store->select_section(section) != 0)
        return;
    struct option {
        std::string name, value;
    };
    // Collected first: the two cursors must not be moved against each other.
    std::vector<option> options;
    for (const char *n = store->first_item(); n; n = store->next_item()) {
        // An option with no value or an empty one is dropped here, so it does not take up its name
        // and block a later section from supplying a real value.
        const char *v = store->first_param();
        if (!v || !*v)
            continue;
        // Moving n past the prefix changes this local pointer alone; a "morvDuplex" entry is kept
        // as "Duplex".
        if (support::strnicmp(n, "morv", 4) == 0)
            n += 4;
        options.push_back({n, v});
    }
    for (const option &o : options) {
        defaults->select_section("Defaults");
        // Looked up before the option is added. With no PageSize so far, a PageRegion of "A4" is
        // entered under its own name and also as PageSize "A4"; a PageSize that is already there
        // keeps its value.
        bool has_size = defaults->select_item("PageSize") == 0;
        // The first entry of a name wins, both within one section and across the calls for several
        // sections.
        if (defaults->select_item(o.name.c_str()) != 0) {
            defaults->add_item(o.name.c_str());
            defaults->add_string(o.value.c_str());
        }
        if (!has_size && support::stricmp(o.name.c_str(), "PageRegion") == 0 &&
            defaults->select_item("PageSize") != 0) {
            defaults->add_item("PageSize");
            defaults->add_string(o.value.c_str());
        }
    }
}

prefs_class *qffilter_class::get_prefs_class()
{
    // The store is built once. Later calls get the same one, including a store that came from the
    // window, and do not apply the job's options again.
    if (prefs_)
        return prefs_;
    // Held in a local pointer until all steps have worked. The failure paths destroy it and leave
    // prefs_ null, so a later call starts afresh.
    prefs_class *prefs = prefs_class::create();
    // The store reads the configuration file: the job's printer is looked up in it.
    if (!prefs || prefs->open(1, 0, 1) != 0) {
        g_os->printerror("qffilter_class::get_prefs_class: could not initialize prefs_class");
        if (prefs)
            prefs_class::destroy(prefs);
        return nullptr;
    }
    int found = -1;
    // Stops at the first configuration whose name or short name equals printer_. Both are tested
    // for null first, because comparing a std::string with a null pointer is undefined.
    for (int i = 0; i < prefs->get_num_configs() && found < 0; i++) {
        const char *name = prefs->get_config_strval(i, QFI_NAME);
        const char *shortname = prefs->get_config_strval(i, QFI_SHORT);
        if ((name && printer_ == name) || (shortname && printer_ == shortname))
            found = i;
    }
    if (found < 0) {
        g_os->printerror("qffilter_class::get_prefs_class: config not found");
        prefs->close();
        prefs_class::destroy(prefs);
        return nullptr;
    }
    if (prefs->select_config(found) != 0) {
        g_os->printerror("qffilter_class::get_prefs_class: could not add config");
        prefs->close();
        prefs_class::destroy(prefs);
        return nullptr;
    }

    ini_class defaults;
    // Without an option store, or if the temporary settings cannot be set up, the job goes on with
    // the printer's configuration as selected above.
    if (defaults.new_file() == 0 && defaults.add_section("Defaults") == 0 && store_) {
        // The order sets the precedence: a name found in CMD hides the same name in PS and PPD.
        for (const char *section : {"CMD", "PS", "PPD"})
            collect_defaults(store_, section, &defaults);
        ppdfile_class ppd;
        ppd.apply_defaults(prefs, &defaults);
    }
    defaults.close();

    // Done after the options are applied, so the job's own copies and collate values win over
    // theirs. With settings_.copies at 3, a set collate_ makes it 1 in both the store and
    // settings_; otherwise 3 goes into the store.
    if (collate_) {
        prefs->set_item_value(QFI_COPIES, 1);
        settings_.copies = 1;
    } else {
        prefs->set_item_value(QFI_COPIES, (int)settings_.copies);
    }
    prefs->set_item_value(QFI_COLLATE, collate_);

    g_os->printlog("qffilter_class::get_prefs_class: settings report:");
    report_line("Driver: ", prefs->get_item_text(QFI_DRIVER));
    g_os->printlog("Copies: %d Collate: %d", prefs->get_item_value(QFI_COPIES),
                   prefs->get_item_value(QFI_COLLATE));
    report_line("Duplex: ", prefs->get_item_text(QFI_DUPLEX));
    report_line("Cartridge: ", prefs->get_item_text(QFI_CARTRIDGE));
    g_os->printlog_nolf("Paper: %d/", page_ ? page_->paper_id : 0);
    g_os->printlog_text(prefs->get_item_text(QFI_PAPER));
    // Each part goes through text() because the joining happens before report_line could catch a
    // null.
    std::string quality = std::string(text(prefs->get_item_text(QFI_QUALITY))) + " " +
                          text(prefs->get_item_key(QFI_QUALITY));
    report_line("Quality: ", quality.c_str());
    report_line("Pagesize: ", prefs->get_item_text(QFI_PAGESIZE));
    report_line("Colormode: ", prefs->get_item_text(QFI_COLORMODE));
    report_line("InputSlot: ", prefs->get_item_text(QFI_FEED));
    report_line("OutputBin: ", prefs->get_item_text(QFI_TRAY));
    report_line("Colorspace: ", prefs->get_item_text(QFI_COLORSPACE));
    report_line("CMYKspace: ", prefs->get_item_text(QFI_CMYKSPACE));
    report_line("Intent: ", prefs->get_item_text(QFI_INTENT));
    std::string test = std::string("Translation-Test: QFI_CMYKSPACE=") +
                       text(prefs->get_ppdoption_label(QFI_CMYKSPACE)) + " QFI_QUALITY=" +
                       text(prefs->get_ppdoption_label(QFI_QUALITY)) + " QFI_PAPER=" +
                       text(prefs->get_ppdoption_label(QFI_PAPER));
    g_os->printlog_text(test.c_str());

    // From here the object keeps the store. Clearing the flag makes get_job_settings return
    // settings_ without overwriting the printer names and profiles.
    prefs_ = prefs;
    prefs_from_window_ = 0;
    return prefs_;
}

int qffilter_class::get_rgb_input_profile(char *buf)
{
    // Emptied before the checks, so the caller finds a valid empty text even when QF_FAILED is
    // returned.
    buf[0] = '\0';
    if (!prefs_ || !reader_)
        return QF_FAILED;
    int mode = prefs_->get_item_id(QFI_COLORMODE);
    // In colour modes 4 and 6 the space is fixed at 5, whatever QFI_COLORSPACE holds.
    int32_t space = (mode == 4 || mode == 6) ? 5 : prefs_->get_item_id(QFI_COLORSPACE);
    return reader_->get_input_profile(0, space, buf);
}

int qffilter_class::get_cmyk_input_profile(char *buf)
{
    buf[0] = '\0';
    if (!prefs_ || !reader_)
        return QF_FAILED;
    int mode = prefs_->get_item_id(QFI_COLORMODE);
    // Modes other than 4 and 6 look up no profile: buf stays empty and the mode comes back with
    // the bit of value 2 cleared, so 0 and 2 both give 0.
    if (mode != 4 && mode != 6)
        return mode & ~2;
    return reader_->get_input_profile(1, prefs_->get_item_id(QFI_CMYKSPACE), buf);
}

int qffilter_class::get_cmyk_space_profile(char *buf)
{
    buf[0] = '\0';
    if (!prefs_ || !reader_)
        return QF_FAILED;
    // Unlike get_cmyk_input_profile, this asks the reader in any colour mode.
    return reader_->get_input_profile(1, prefs_->get_item_id(QFI_CMYKSPACE), buf);
}

job_settings *qffilter_class::get_job_settings()
{
    // A store built by get_prefs_class skips this block, and settings_ is returned as the job
    // filled it.
    if (prefs_ && prefs_from_window_) {
        const char *shortname = prefs_->get_item_strval(QFI_SHORT);
        // The window's configuration names the printer and its queue.
        printer_ = text(shortname);
        internal_queue_ = printer_;
        queue_ = printer_;
        settings_.color_bits = 16;
        support::safe_strncpy(settings_.printer_name, printer_.c_str(), QF_PATH_MAX);
        support::safe_strncpy(settings_.queue_name, queue_.c_str(), QF_PATH_MAX);
        support::safe_strncpy(settings_.rgb_profile, "eciRGB_v2.icc", QF_PATH_MAX);
        support::safe_strncpy(settings_.cmyk_profile, "eciCMYK_v2.icc", QF_PATH_MAX);
        // Writes straight into the settings. The result is not checked: without a reader_ the
        // field is left as the empty text.
        get_cmyk_space_profile(settings_.cmyk_space_profile);
    }
    // Points into this object, so it is valid as long as the object lives, and changes made
    // through it change the job's settings.
    return &settings_;
}
