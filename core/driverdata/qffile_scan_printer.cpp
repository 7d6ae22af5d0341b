// Printer-wide sections of a description: [Driver] and [Default], [GUI], the cartridges, the
// extra settings, the maintenance controls and the input colour spaces.
#include "driverdata/qffile_class.h"

#include <cstring>

#include "driverdata/qffile_reading.h"
#include "settings/ini_class.h"
#include "support/support.h"

using namespace qffile_reading;

namespace {

// An optional number of [Default] and the value it has when absent.
struct default_number {
    const char *item;
    int32_t printer_description::*field;
    int32_t fallback;
};

// Each of these items must be present: the first one missing makes scan_defaults return 1.
const default_number required_defaults[] = {
    {"Cartridge", &printer_description::def_cartridge, 0},
    {"Paper", &printer_description::def_paper, 0},
    {"Quality", &printer_description::def_quality, 0},
    {"Pagesize", &printer_description::def_pagesize, 0},
    {"Feed", &printer_description::def_feed, 0},
    {"Tray", &printer_description::def_tray, 0},
    {"Duplex", &printer_description::def_duplex, 0},
    {"Colormode", &printer_description::def_colormode, 0},
    {"Dithering", &printer_description::def_dithering, 0},
};

// The fallback is stored before the item is looked up, so a description without the item ends up
// with the value given here.
const default_number optional_defaults[] = {
    {"Profile3C", &printer_description::profile_3c, 0},
    {"ProfileMaxInk", &printer_description::profile_max_ink, 250},
    {"ProfileICCMode", &printer_description::profile_icc_mode, 2},
    {"RotatePage", &printer_description::rotate_page, 0},
    {"Customborderless", &printer_description::def_customborderless, 1},
    {"Forcemirror", &printer_description::force_mirror, 0},
    {"ScreenMode", &printer_description::screen_mode, 0},
    {"ScreenLPI", &printer_description::screen_lpi, 50000},
    {"ScreenAngle", &printer_description::screen_angle, 45000},
    {"ScreenShape", &printer_description::screen_shape, 3},
};

// Models with their own variant of the command set.
struct model_variant_row {
    const char *model;
    int prefix;  // 1: the model only has to begin with the text
    int32_t variant;
};

// Searched from the top, and the first match decides. The "ET-15000" row also fits longer model
// names that begin with this text.
const model_variant_row model_variants[] = {
    {"PIXMA iX6800 series", 0, 1},
    {"Pro-100", 0, 1},
    {"ET-15000", 1, 2},
};

// Epson printer ids that use the second variant.
const char *const epson_variant2_ids[] = {"XP305", "ET14100"};

// Colour match tables of printers without the second and third colour capability.
const char *const limited_matchtables[] = {"IMG", "CLJ", "Z3100", "Z5200", "IPF1000"};

// Letters of an oem GUI flags text and the bits they set.
struct gui_flag_letter {
    char letter;
    uint32_t bits;
};

const gui_flag_letter gui_flag_letters[] = {
    {'R', 0x1},   {'D', 0x2},   {'B', 0x4},   {'C', 0x18},  {'Y', 0x20},
    {'I', 0xC0},  {'S', 0x100}, {'W', 0x200}, {'P', 0x400},
};

// The setting that every Epson printer has, made up by the reader.
const desc_setting_choice epson_direction_choices[] = {
    {0, "Default"}, {1, "Unidirectional"}, {2, "Bidirectional"}};

// Takes the length from the array type, so passing a mere pointer does not compile.
template <typename T, int N> int count_of(const T (&)[N]) { return N; }

} // namespace

// Fills overprint with the values of the printer family, then lets the description replace them.
// Returns 1 if the item was found and 0 if the family values stand. Leaves "Driver" selected when
// that section exists.
int qffile_class::read_overprint(const char *module, int32_t overprint[4])
{
    description_tables::family_overprint(module, overprint);
    int32_t values[4];
    if (description_->select_section("Driver") != 0)
        return 0;
    int n = opt_lengths(description_, "Overprint", values, 4);
    if (n < 0)
        return 0;
    // Replaces by position: with two values in the file, entries 0 and 1 change while 2 and 3 keep
    // the family values.
    for (int i = 0; i < n; i++)
        overprint[i] = values[i];
    return 1;
}

// Reads the model, then [Driver], then [Default]. It has to run before scan_settings, which looks
// at module, and before scan_papers, which checks def_paper.
int qffile_class::scan_defaults(printer_description *d)
{
    ini_class *c = description_;
    c->set_name("qffile_class::scan_defaults");
    // The page size and roll fields are only reset here; this method does not fill them.
    d->pagesize_count = 0;
    d->cd_size_id = 0;
    d->first_borderless_id = 0;
    d->borderless_width_count = 0;
    d->roll_width_count = 0;
    d->model_variant = 0;

    // Moving to the first section also makes it the one from which "Model" is read. A missing
    // model just leaves the variant at 0.
    if (c->first_section()) {
        const char *model = opt_text(c, "Model");
        for (int i = 0; model && i < count_of(model_variants); i++) {
            const model_variant_row &row = model_variants[i];
            int match = row.prefix
                            ? support::strnicmp(model, row.model, (int)std::strlen(row.model))
                            : support::stricmp(model, row.model);
            if (match == 0) {
                d->model_variant = row.variant;
                break;
            }
        }
    }

    if (c->select_section("Driver") != 0) {
        g_os->printerror("qffile_class::scan_defaults: section 'Driver' not found");
        return 1;
    }
    d->module = c->getitemstring("Module");
    if (!d->module)
        return 1;
    d->printer_id = c->getitemstring("Id");
    if (!d->printer_id)
        return 1;
    if (support::stricmp(d->module, "Epson") == 0 &&
        support::stricmp(d->printer_id, "WF100") != 0) {
        // Raises the variant to at least 1 without lowering a 2 found in the model table. The ids
        // in the list below then get 2 in any case.
        if (d->model_variant < 1)
            d->model_variant = 1;
        for (const char *id : epson_variant2_ids)
            if (support::stricmp(d->printer_id, id) == 0)
                d->model_variant = 2;
    }
    d->printer_number = 0;
    opt_number(c, "Number", &d->printer_number);
    d->gdi_driver_text = opt_text(c, "GDIDriver");
    // Presence has to be recorded before the null text is replaced by an empty one.
    d->gdi_driver = d->gdi_driver_text ? 1 : 0;
    if (!d->gdi_driver_text)
        d->gdi_driver_text = "";
    d->public_devmode_len = 0;
    d->private_devmode_len = 0;
    opt_number(c, "PublicDevmodeLen", &d->public_devmode_len);
    opt_number(c, "PrivateDevmodeLen", &d->private_devmode_len);

    if (c->select_section("Default") != 0) {
        g_os->printerror("qffile_class::scan_defaults: section 'Default' not found");
        return 1;
    }
    // Stops at the first missing item, leaving the fields after it unset by this call.
    for (const default_number &row : required_defaults)
        if (c->getitemstring(row.item, &(d->*row.field)) != 0)
            return 1;
    for (const default_number &row : optional_defaults) {
        d->*row.field = row.fallback;
        opt_number(c, row.item, &(d->*row.field));
    }
    d->custom_pagesize = 1;
    opt_number(c, "CustomPageSize", &d->custom_pagesize);
    // Has to follow the loop above, which reads "Customborderless" or sets its fallback of 1.
    d->custom_borderless = d->def_customborderless;

    // Done last because it selects "Driver" and so leaves [Default]. Its result can be ignored, as
    // the family values are in place either way.
    read_overprint(d->module, d->overprint);
    return 0;
}

// A description without [GUI] is valid and keeps the defaults below. Once the section exists, all
// six of its items are required.
int qffile_class::scan_gui(printer_description *d)
{
    d->gui_mode = "Default";
    d->gui_flags = "-";
    d->oem_dir = oem_subdir_;
    d->gui_label = "";
    d->gui_icon = "";
    d->ink_factor = "0.0006";
    d->ink_unit = "cent";
    d->gui_flag_bits = 0xFFFFFFFFu;

    ini_class *c = description_;
    if (c->select_section("GUI") != 0)
        return 0;
    c->set_name("qffile_class::scan_gui");
    const char *mode = c->getitemstring("Mode");
    if (!mode)
        return 1;
    const char *flags = c->getitemstring("Flags");
    if (!flags)
        return 1;
    const char *label = c->getitemstring("Label");
    if (!label)
        return 1;
    const char *icon = c->getitemstring("Icon");
    if (!icon)
        return 1;
    const char *factor = c->getitemstring("Inkfactor");
    if (!factor)
        return 1;
    const char *unit = c->getitemstring("Inkunit");
    if (!unit)
        return 1;
    // Nothing is stored until all six items have been found, so a failed scan leaves the defaults
    // complete and not mixed.
    d->gui_mode = mode;
    // An empty text keeps the default "-", which matches no flag letter.
    if (flags[0])
        d->gui_flags = flags;
    d->gui_label = label;
    d->gui_icon = icon;
    d->ink_factor = factor;
    d->ink_unit = unit;

    if (support::strnicmp(mode, "oem", 3) == 0) {
        // An oem mode clears the low 11 bits and sets them again from the letters; the upper bits
        // stay set. "RC" gives 0x1 | 0x18 and so 0xFFFFF819, while "-" gives 0xFFFFF800. Unknown
        // letters are ignored, and other modes keep all bits.
        uint32_t bits = d->gui_flag_bits & ~0x7FFu;
        for (const char *p = d->gui_flags; *p; p++)
            for (const gui_flag_letter &row : gui_flag_letters)
                if (*p == row.letter)
                    bits |= row.bits;
        d->gui_flag_bits = bits;
    }
    return 0;
}

// Lists the cartridges and derives from them what the printer as a whole can do. The capabilities
// start switched on and are only ever taken away.
int qffile_class::scan_cartridges(printer_description *d)
{
    ini_class *c = description_;
    c->set_name("qffile_class::scan_cartridges");
    d->cartridge_count = 0;
    d->colour_printer = 0;
    d->cmyk_proof = 1;
    d->capability[0] = d->capability[1] = d->capability[2] = 1;
    for (const char *s = c->first_section(); s; s = c->next_section()) {
        int32_t id;
        if (section_number(s, "Cartridge", &id) != 0)
            continue;
        if (d->cartridge_count >= QF_DESC_MAX_CARTRIDGES) {
            list_full("qffile_class::scan_cartridges: more than %d cartridges, the rest ignored",
                      QF_DESC_MAX_CARTRIDGES);
            break;
        }
        // Counted after its required items are read, so a cartridge that fails here does not
        // appear in the list.
        desc_cartridge &e = d->cartridges[d->cartridge_count];
        e.id = id;
        e.display = nullptr;
        e.name = c->getitemstring("Name");
        if (!e.name)
            return 1;
        e.matchtable = c->getitemstring("Matchtable");
        if (!e.matchtable)
            return 1;
        if (c->getitemstring("Color", &e.color) != 0)
            return 1;
        d->cartridge_count++;
        // A single cartridge with one of these tables removes the second and third capability from
        // the whole printer.
        for (const char *table : limited_matchtables)
            if (support::stricmp(e.matchtable, table) == 0)
                d->capability[1] = d->capability[2] = 0;
        if (e.color)
            d->colour_printer = 1;
    }
    // Can be decided only after the loop, since the colour cartridge may be the last one.
    if (!d->colour_printer)
        d->capability[0] = d->capability[1] = d->capability[2] = 0;
    return 0;
}

// Needs module from scan_defaults; if it is null, the built-in Epson setting is left out.
int qffile_class::scan_settings(printer_description *d)
{
    ini_class *c = description_;
    c->set_name("qffile_class::scan_settings");
    d->setting_count = 0;
    if (d->module && support::stricmp(d->module, "EPSON") == 0) {
        desc_setting &e = d->settings[d->setting_count++];
        e.letter_index = 0;
        e.name = "Print Direction";
        e.choice_count = count_of(epson_direction_choices);
        for (int i = 0; i < e.choice_count; i++)
            e.choices[i] = epson_direction_choices[i];
    }
    static const char prefix[] = "Setting";
    // sizeof counts the terminating zero, so the prefix length is 7.
    const int plen = (int)sizeof(prefix) - 1;
    for (const char *s = c->first_section(); s; s = c->next_section()) {
        // The name must be the prefix and exactly one more character: "SettingB" passes,
        // "SettingAB" does not.
        if ((int)std::strlen(s) != plen + 1 || support::strnicmp(s, prefix, plen) != 0)
            continue;
        char letter = s[plen];
        // The prefix is compared without regard to case, so the letter is folded as well:
        // "settingc" becomes C and gets index 2.
        if (letter >= 'a' && letter <= 'z')
            letter = (char)(letter - 'a' + 'A');
        // Limits letter_index to 0 to 19.
        if (letter < 'A' || letter > 'T')
            continue;
        if (d->setting_count >= QF_DESC_MAX_SETTINGS) {
            list_full("qffile_class::scan_settings: more than %d settings, the rest ignored",
                      QF_DESC_MAX_SETTINGS);
            break;
        }
        desc_setting &e = d->settings[d->setting_count];
        e.letter_index = letter - 'A';
        e.choice_count = 0;
        e.name = c->getitemstring("Name");
        if (!e.name)
            return 1;
        for (const char *item = c->first_item(); item; item = c->next_item()) {
            int32_t n;
            // The number in the item name becomes the value of the choice, so "Choice3" has value
            // 3 even if it is listed first.
            if (section_number(item, "Choice", &n) != 0)
                continue;
            if (e.choice_count >= QF_DESC_MAX_CHOICES) {
                list_full("qffile_class::scan_settings: more than %d choices, the rest ignored",
                          QF_DESC_MAX_CHOICES);
                // Leaves the choice loop only: the setting is kept with the choices that fitted,
                // and the next section is read.
                break;
            }
            const char *text = last_param(c);
            e.choices[e.choice_count].value = n;
            e.choices[e.choice_count].text = text ? text : "";
            e.choice_count++;
        }
        d->setting_count++;
    }
    return 0;
}

// Lists the "Control<n>" sections. A missing type or name, or an unknown type, fails the scan, and
// the controls counted before it remain in the list.
int qffile_class::scan_control(printer_description *d)
{
    ini_class *c = description_;
    c->set_name("qffile_class::scan_control");
    d->control_count = 0;
    for (const char *s = c->first_section(); s; s = c->next_section()) {
        int32_t id;
        if (section_number(s, "Control", &id) != 0)
            continue;
        if (d->control_count >= QF_DESC_MAX_CONTROLS) {
            list_full("qffile_class::scan_control: more than %d controls, the rest ignored",
                      QF_DESC_MAX_CONTROLS);
            break;
        }
        desc_control &e = d->controls[d->control_count];
        // Gives the optional parameters, pages and bidi the value 0 if their items are absent.
        std::memset(&e, 0, sizeof(e));
        e.id = id;
        const char *type = c->getitemstring("Type");
        if (!type)
            return QF_NOT_FOUND;
        int result = control_type(type, &e.type);
        if (result != QF_OK) {
            g_os->printerror("qffile_class::scan_control: param 'type' not legal");
            return result;
        }
        e.name = c->getitemstring("Name");
        if (!e.name)
            return QF_NOT_FOUND;
        opt_numbers(c, "Param", e.param, QF_DESC_MAX_CONTROL_PARAMS);
        opt_number(c, "Pages", &e.pages);
        opt_number(c, "Bidi", &e.bidi);
        d->control_count++;
    }
    return QF_OK;
}

// The built-in spaces come first in both lists, so they are available without user profiles and
// keep their positions when user spaces are appended.
int qffile_class::scan_colorspaces(printer_description *d)
{
    static const desc_colorspace builtin_rgb[] = {{5, "sRGB (Default)", "", ""},
                                                  {0, "Apple RGB (Bright)", "", ""}};
    static const desc_colorspace builtin_cmyk[] = {
        {0, "Euro", "", ""}, {1, "USA", "", ""}, {2, "Japan", "", ""}};
    d->rgb_count = 0;
    for (const desc_colorspace &e : builtin_rgb)
        d->rgb[d->rgb_count++] = e;
    d->cmyk_count = 0;
    for (const desc_colorspace &e : builtin_cmyk)
        d->cmyk[d->cmyk_count++] = e;
    if (!profiles_)
        return 0;

    ini_class *c = profiles_;
    c->set_name("qffile_class::scan_colorspaces");
    // One flag per list, because RGB and CMYK sections may alternate: each list is reported full
    // once, and the walk continues since the other may still have room.
    int rgb_full = 0, cmyk_full = 0;
    for (const char *s = c->first_section(); s; s = c->next_section()) {
        int32_t id;
        desc_colorspace *list;
        int32_t *count;
        int *full;
        const char *message;
        if (section_number(s, "RGB", &id) == 0) {
            // Choosing list, counter, flag and message here lets the rest of the loop serve both
            // kinds.
            list = d->rgb;
            count = &d->rgb_count;
            full = &rgb_full;
            message = "qffile_class::scan_colorspaces: more than %d RGB colour spaces, the rest "
                      "ignored";
        } else if (section_number(s, "CMYK", &id) == 0) {
            list = d->cmyk;
            count = &d->cmyk_count;
            full = &cmyk_full;
            message = "qffile_class::scan_colorspaces: more than %d CMYK colour spaces, the rest "
                      "ignored";
        } else {
            continue;
        }
        if (*count >= QF_DESC_MAX_COLORSPACES) {
            if (!*full)
                list_full(message, QF_DESC_MAX_COLORSPACES);
            *full = 1;
            continue;
        }
        // Counted at once because nothing below can fail: a missing text becomes an empty string.
        desc_colorspace &e = list[(*count)++];
        e.id = id;
        const char *name = c->getitemstring("Name");
        const char *file = c->getitemstring("File");
        const char *description = c->getitemstring("ICCdescription");
        e.name = name ? name : "";
        e.file = file ? file : "";
        e.description = description ? description : "";
    }
    return 0;
}
