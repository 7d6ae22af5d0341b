// Option values from outside the store applied to a configuration: the section "Defaults" of
// a settings file mapped onto preference items by one table, option texts, PostScript jobs.
#include "ppd/ppdfile_class.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "driverdata/qffile_class.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "settings/ini_class.h"
#include "settings/inifile.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// How the value of an option reaches its item.
enum rule_kind {
    R_DRIVER,     // choose by text among the drivers, only when it names another driver
    R_TEXT,       // choose by text
    R_MEDIA,      // "Custom%d" selects by id, otherwise choose by text
    R_PAGESIZE,   // as R_MEDIA; no match selects choice 1
    R_CUSTOMSIZE, // "%dx%d": page size id 0, then width and height
    R_RESOLUTION, // the print mode with the wanted resolution
    R_IDKEY,      // choose by id keyword, as many ids as the item has choices
    R_COLORMODEL, // choose by id keyword over the ids 0 to 6
    R_PREVIEW,    // a number selects by id, otherwise choose by id keyword
    R_SETTINGS,   // "Setting<letter>" for each setting of the description, by id
    R_NUMBER,     // a number times the scale
    R_NUMBER_ID,  // a number, selected by id
    R_INTENT,     // the intent whose keyword equals the value
    R_PRETTY,     // 1 for "true", else 0, whenever the option is present
    R_SCREEN,     // number times 1000 plus "<name>2" times 100; a default when missing
    R_SEPARATION, // one of the four separation bits
    R_SCREENCART, // "ScreenCartridge%d" for each screen cartridge
    R_AUTOROTATE, // autorotation switch and roll width
    R_DTFWHITE    // "DTFWhiteCartridge%d" for each white-capable cartridge
};

typedef const char *(*keyword_fn)(int32_t id);

// Marks a row without a value for a missing option.
const int32_t no_default = INT32_MIN;

struct option_rule {
    const char *name;
    const char *alt;       // tried when name is missing, or nullptr
    int16_t item;
    rule_kind kind;
    int32_t scale;         // R_NUMBER
    int32_t missing;       // value set when the option is missing, or no_default
    keyword_fn keyword;    // R_IDKEY, R_COLORMODEL, R_PREVIEW
};

// The options in the order in which they are applied.
const option_rule rules[] = {
    {"PrinterDriver", nullptr, QFI_DRIVER, R_DRIVER, 1, no_default, nullptr},
    {"CartridgeType", "InkType", QFI_CARTRIDGE, R_TEXT, 1, no_default, nullptr},
    {"MediaType", nullptr, QFI_PAPER, R_MEDIA, 1, no_default, nullptr},
    {"PageSize", "media", QFI_PAGESIZE, R_PAGESIZE, 1, no_default, nullptr},
    {"CustomPageSize", nullptr, QFI_PAGESIZE, R_CUSTOMSIZE, 1, no_default, nullptr},
    {"Resolution", nullptr, QFI_QUALITY, R_RESOLUTION, 1, no_default, nullptr},
    {"InputSlot", nullptr, QFI_FEED, R_TEXT, 1, no_default, nullptr},
    {"OutputBin", nullptr, QFI_TRAY, R_TEXT, 1, no_default, nullptr},
    {"sides", nullptr, QFI_DUPLEX, R_IDKEY, 1, no_default, qffile_class::sides_name},
    {"Duplex", nullptr, QFI_DUPLEX, R_IDKEY, 1, no_default, qffile_class::duplex_name},
    {"ColorModel", nullptr, QFI_COLORMODE, R_COLORMODEL, 1, no_default,
     qffile_class::colormode_name},
    {"Dithering", nullptr, QFI_DITHERING, R_IDKEY, 1, no_default, qffile_class::dithering_name},
    {"Preview", nullptr, QFI_PREVIEW, R_PREVIEW, 1, no_default, qffile_class::preview_name},
    {"DuplexAdvanced", nullptr, QFI_DUPLEXADVANCED, R_IDKEY, 1, no_default,
     qffile_class::duplex_adjust_name},
    {"Setting", nullptr, QFI_SETTING_A, R_SETTINGS, 1, no_default, nullptr},
    {"BorderlessExpand", nullptr, QFI_BORDERLESSEXPAND, R_NUMBER, 1, no_default, nullptr},
    {"ColorCorrection", nullptr, QFI_TRUEMATCH, R_NUMBER, 1, no_default, nullptr},
    {"UserColor", nullptr, QFI_USERCOLOR, R_NUMBER, 1, no_default, nullptr},
    {"Mirror", nullptr, QFI_MIRROR, R_NUMBER, 1, no_default, nullptr},
    {"DuplexAdjust", nullptr, QFI_DUPLEXADJUST, R_NUMBER, 1, no_default, nullptr},
    {"Gamut", nullptr, QFI_GAMUT, R_NUMBER, 1, no_default, nullptr},
    {"Intensity", nullptr, QFI_INKVOLUME, R_NUMBER, 1, no_default, nullptr},
    {"Shadows", nullptr, QFI_SHADOWS, R_NUMBER, 1, no_default, nullptr},
    {"Gamma", nullptr, QFI_SCREENGAMMA, R_NUMBER, 1, no_default, nullptr},
    {"Brightness", nullptr, QFI_BRIGHTNESS, R_NUMBER, 1, no_default, nullptr},
    {"Contrast", nullptr, QFI_CONTRAST, R_NUMBER, 1, no_default, nullptr},
    {"AdjustY", "ColorY", QFI_ADJUSTY, R_NUMBER, 1, no_default, nullptr},
    {"AdjustM", "ColorM", QFI_ADJUSTM, R_NUMBER, 1, no_default, nullptr},
    {"AdjustC", "ColorC", QFI_ADJUSTC, R_NUMBER, 1, no_default, nullptr},
    {"AdjustK", "ColorK", QFI_ADJUSTK, R_NUMBER, 1, no_default, nullptr},
    {"InklimitY", nullptr, QFI_INKLIMITY, R_NUMBER, 1, no_default, nullptr},
    {"InklimitM", nullptr, QFI_INKLIMITM, R_NUMBER, 1, no_default, nullptr},
    {"InklimitC", nullptr, QFI_INKLIMITC, R_NUMBER, 1, no_default, nullptr},
    {"InklimitK", nullptr, QFI_INKLIMITK, R_NUMBER, 1, no_default, nullptr},
    {"Inklimit", nullptr, QFI_INKLIMIT, R_NUMBER, 1, no_default, nullptr},
    {"Colorspace", nullptr, QFI_COLORSPACE, R_NUMBER_ID, 1, no_default, nullptr},
    {"CMYKspace", nullptr, QFI_CMYKSPACE, R_NUMBER_ID, 1, no_default, nullptr},
    {"Intent", nullptr, QFI_INTENT, R_INTENT, 1, no_default, nullptr},
    {"RefLight", nullptr, QFI_REFLIGHT, R_NUMBER, 100, no_default, nullptr},
    {"GreyToneA", nullptr, QFI_GREYTONEA, R_NUMBER, 1, no_default, nullptr},
    {"GreyToneB", nullptr, QFI_GREYTONEB, R_NUMBER, 1, no_default, nullptr},
    {"UCR", nullptr, QFI_UCR, R_NUMBER, 1, no_default, nullptr},
    {"TAC", nullptr, QFI_TAC, R_NUMBER, 1, no_default, nullptr},
    {"BrightC", nullptr, QFI_BRIGHTC, R_NUMBER, 1, no_default, nullptr},
    {"BrightM", nullptr, QFI_BRIGHTM, R_NUMBER, 1, no_default, nullptr},
    {"copies", nullptr, QFI_COPIES, R_NUMBER, 1, no_default, nullptr},
    {"collate", nullptr, QFI_COLLATE, R_NUMBER, 1, no_default, nullptr},
    {"number-up", nullptr, QFI_NUMBERUP, R_NUMBER, 1, no_default, nullptr},
    {"columns", nullptr, QFI_A2PSCOLUMNS, R_NUMBER, 1, no_default, nullptr},
    {"cpi", nullptr, QFI_TEXTCPI, R_NUMBER, 1, no_default, nullptr},
    {"lpi", nullptr, QFI_TEXTLPI, R_NUMBER, 1, no_default, nullptr},
    {"prettyprint", nullptr, QFI_PRETTYPRINT, R_PRETTY, 1, no_default, nullptr},
    {"Screenmode", nullptr, QFI_SCREENMODE, R_NUMBER, 1, no_default, nullptr},
    {"ScreenInksaturation", nullptr, QFI_SCREENINKSATURATION, R_NUMBER, 1, no_default, nullptr},
    {"ScreenLPI", nullptr, QFI_SCREENLPIK, R_SCREEN, 1, no_default, nullptr},
    {"ScreenLPICyan", nullptr, QFI_SCREENLPIC, R_SCREEN, 1, 50000, nullptr},
    {"ScreenLPIMagenta", nullptr, QFI_SCREENLPIM, R_SCREEN, 1, 50000, nullptr},
    {"ScreenLPIYellow", nullptr, QFI_SCREENLPIY, R_SCREEN, 1, 50000, nullptr},
    {"ScreenAngle", nullptr, QFI_SCREENANGLEK, R_SCREEN, 1, no_default, nullptr},
    {"ScreenAngleCyan", nullptr, QFI_SCREENANGLEC, R_SCREEN, 1, 15000, nullptr},
    {"ScreenAngleMagenta", nullptr, QFI_SCREENANGLEM, R_SCREEN, 1, 75000, nullptr},
    {"ScreenAngleYellow", nullptr, QFI_SCREENANGLEY, R_SCREEN, 1, 0, nullptr},
    {"ScreenShape", nullptr, QFI_SCREENSHAPE, R_NUMBER, 1, no_default, nullptr},
    {"ScreenInkdropSize", nullptr, QFI_SCREENINKDROPSIZE, R_NUMBER_ID, 1, no_default, nullptr},
    {"ScreenHalftonePreset", nullptr, QFI_SCREENHALFTONEPRESET, R_NUMBER, 1, 0, nullptr},
    {"ScreenSeparation", nullptr, QFI_SCREENSEPARATION, R_SEPARATION, 1, no_default, nullptr},
    {"ScreenCartridge", nullptr, QFI_SCREENALLBLACK, R_SCREENCART, 1, no_default, nullptr},
    {"ScreenPrintWidthCorrection", nullptr, QFI_WIDTHCORRECTION, R_NUMBER, 5, no_default,
     nullptr},
    {"ScreenPrintLengthCorrection", nullptr, QFI_HEIGHTCORRECTION, R_NUMBER, 5, no_default,
     nullptr},
    {"AutorotateOnRoll", nullptr, QFI_AUTOROTATE, R_AUTOROTATE, 1, no_default, nullptr},
    {"Rollwidth", nullptr, QFI_ROLLWIDTH, R_NUMBER, 1, no_default, nullptr},
    {"DTFWhiteCartridge", nullptr, QFI_DTFWHITECARTRIDGES, R_DTFWHITE, 1, no_default, nullptr},
    {"DTFWhiteIntensity", nullptr, QFI_DTFWHITEINTENSITY, R_NUMBER, 1, no_default, nullptr},
    {"DTFBlackIntensity", nullptr, QFI_DTFBLACKINTENSITY, R_NUMBER, 1, no_default, nullptr},
    {"DTFChoke", nullptr, QFI_DTFCHOKE, R_NUMBER, 1, no_default, nullptr},
    {"DTFThreshold", nullptr, QFI_DTFTHRESHOLD, R_NUMBER, 1, no_default, nullptr},
    {"DTFMaskMode", nullptr, QFI_DTFMASKMODE, R_NUMBER, 1, no_default, nullptr},
    {"DTFWhiteOnTop", nullptr, QFI_DTFWHITEONTOP, R_NUMBER, 1, no_default, nullptr},
};

// Number of per-cartridge items of the screen and white-ink lists.
const int cartridge_items = 16;

// Reads a decimal number as "%d" does (blanks, a sign, digits; the rest is ignored), but
// refuses a number outside 32 bits instead of overflowing. Moves *p behind the digits.
bool read_int(const char **p, int32_t *out)
{
    const char *s = *p;
    while (std::isspace((unsigned char)*s))
        s++;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    if (!std::isdigit((unsigned char)*s))
        return false;
    int64_t v = 0;
    while (std::isdigit((unsigned char)*s)) {
        v = v * 10 + (*s++ - '0');
        if (v > (int64_t)INT32_MAX + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = (int32_t)v;
    *p = s;
    return true;
}

bool number_of(const char *value, int32_t *out)
{
    return value && read_int(&value, out);
}

// A product kept within 32 bits; the item's range check then replaces it.
int32_t clamp_product(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

// "<prefix><number>" with nothing but the number's tail after the prefix.
bool prefixed_number(const char *value, const char *prefix, int32_t *out)
{
    size_t n = std::strlen(prefix);
    if (std::strncmp(value, prefix, n) != 0)
        return false;
    const char *p = value + n;
    return read_int(&p, out);
}

// The keyword comparison of the driver data reader: 1 when the value names the text.
bool keyword_matches(const char *value, const char *text)
{
    return text && qffile_class::match_pagesize_name(value, text) == 0;
}

// The applying of one section to one store.
class defaults_reader {
public:
    defaults_reader(prefs_class *store, inisection *section) : prefs(store), defaults(section) {}

    // The first value of an option, nullptr when it is missing or has no value.
    const char *value_of(const char *name) const
    {
        iniitem *item = defaults->find_item(name);
        if (!item || !item->first_param || !item->first_param->text ||
            !item->first_param->text[0])
            return nullptr;
        return item->first_param->text;
    }
    bool present(const char *name) const { return defaults->find_item(name) != nullptr; }

    // Sets the first choice whose internal name matches: 1, or 0 when none does.
    int choose_by_text(int item, const char *value)
    {
        int count = prefs->get_item_count(item);
        for (int n = 0; n < count; n++) {
            if (keyword_matches(value, prefs->get_itemval_name(item, n, 0))) {
                last_result = prefs->set_item_value(item, n);
                return 1;
            }
        }
        return 0;
    }

    // Selects by id the first choice whose description id has a matching keyword. The ids of
    // the choices are walked, not the numbers below the count: a list without one of the
    // keyword table's entries (auto, manual, manual-reverse) has ids beyond its count.
    void choose_by_id_keyword(int item, const char *value, keyword_fn keyword)
    {
        int count = prefs->get_item_count(item);
        for (int n = 0; n < count; n++) {
            int id = prefs->get_itemval_id(item, n);
            if (id >= 0 && keyword_matches(value, keyword(id))) {
                prefs->set_item_id(item, id);
                return;
            }
        }
    }

    // The colour model: the ids 0 to 6 of the keyword table, whether the item offers them
    // or not (an id without a choice selects choice 0).
    void choose_colormodel(int item, const char *value, keyword_fn keyword)
    {
        for (int id = 0; id <= 6; id++) {
            if (keyword_matches(value, keyword(id))) {
                prefs->set_item_id(item, id);
                return;
            }
        }
    }

    // The print mode whose resolutions equal the wanted ones, the variant-th of them.
    void choose_resolution(const char *value)
    {
        int32_t x, y, variant;
        if (!parse_resolution(value, &x, &y, &variant))
            return;
        int previous = prefs->get_item_value(QFI_QUALITY);
        int count = prefs->get_item_count(QFI_QUALITY);
        int seen = 0;
        for (int n = 0; n < count; n++) {
            prefs->set_item_value(QFI_QUALITY, n);
            if (prefs->get_item_value(QFI_XDPI) == x && prefs->get_item_value(QFI_YDPI) == y) {
                if (seen == variant)
                    return;
                seen++;
            }
        }
        prefs->set_item_value(QFI_QUALITY, previous);
    }

    // "%dx%dx%ddpi", "%dx%ddpi_%d", or "%dx%ddpi" with the variant in the horizontal
    // number's last digit.
    static bool parse_resolution(const char *value, int32_t *x, int32_t *y, int32_t *variant)
    {
        const char *p = value;
        if (!read_int(&p, x) || *p != 'x')
            return false;
        p++;
        if (!read_int(&p, y))
            return false;
        if (*p == 'x') {
            p++;
            return read_int(&p, variant) && std::strncmp(p, "dpi", 3) == 0;
        }
        if (std::strncmp(p, "dpi", 3) != 0)
            return false;
        p += 3;
        if (*p == '_') {
            p++;
            if (read_int(&p, variant))
                return true;
        }
        *variant = *x % 10;
        *x -= *variant;
        return true;
    }

    // Number times 1000 plus "<name>2" times 100.
    bool screen_value(const char *name, const char *value, int32_t *out) const
    {
        int32_t whole;
        if (!number_of(value, &whole))
            return false;
        int64_t v = (int64_t)whole * 1000;
        char second[64];
        std::snprintf(second, sizeof(second), "%s2", name);
        int32_t tenth;
        if (number_of(value_of(second), &tenth))
            v += (int64_t)tenth * 100;
        *out = clamp_product(v);
        return true;
    }

    void apply(const option_rule &rule);

    prefs_class *prefs;
    inisection *defaults;
    int last_result = 0;
};

void defaults_reader::apply(const option_rule &rule)
{
    const char *value = value_of(rule.name);
    if (!value && rule.alt)
        value = value_of(rule.alt);
    int32_t n = 0;
    switch (rule.kind) {
    case R_DRIVER:
        if (value) {
            int current = prefs->get_item_value(rule.item);
            if (!keyword_matches(value, prefs->get_itemval_name(rule.item, current, 0)))
                choose_by_text(rule.item, value);
        }
        break;
    case R_TEXT:
        if (value)
            choose_by_text(rule.item, value);
        break;
    case R_MEDIA:
    case R_PAGESIZE:
        if (!value)
            break;
        if (prefixed_number(value, "Custom", &n))
            prefs->set_item_id(rule.item, n);
        else if (!choose_by_text(rule.item, value) && rule.kind == R_PAGESIZE)
            prefs->set_item_value(rule.item, 1);
        break;
    case R_CUSTOMSIZE: {
        const char *p = value;
        int32_t w, h;
        if (p && read_int(&p, &w) && *p == 'x' && (p++, read_int(&p, &h))) {
            prefs->set_item_id(QFI_PAGESIZE, 0);
            prefs->set_item_value(QFI_PAGEWIDTH, w);
            prefs->set_item_value(QFI_PAGEHEIGHT, h);
        }
        break;
    }
    case R_RESOLUTION:
        if (value)
            choose_resolution(value);
        break;
    case R_IDKEY:
        if (value)
            choose_by_id_keyword(rule.item, value, rule.keyword);
        break;
    case R_COLORMODEL:
        if (value)
            choose_colormodel(rule.item, value, rule.keyword);
        break;
    case R_PREVIEW:
        if (!value)
            break;
        if (number_of(value, &n))
            prefs->set_item_id(rule.item, n);
        else
            choose_by_id_keyword(rule.item, value, rule.keyword);
        break;
    case R_SETTINGS: {
        const printer_description *d = prefs->get_description_record();
        int count = d->setting_count < QF_DESC_MAX_SETTINGS ? d->setting_count : QF_DESC_MAX_SETTINGS;
        for (int s = 0; s < count; s++) {
            int letter = d->settings[s].letter_index;
            if (letter < 0 || letter >= QF_DESC_MAX_SETTINGS)
                continue;
            char name[16];
            std::snprintf(name, sizeof(name), "Setting%c", 'A' + letter);
            if (number_of(value_of(name), &n))
                prefs->set_item_id(rule.item + s, n);
        }
        break;
    }
    case R_NUMBER:
        if (number_of(value, &n))
            prefs->set_item_value(rule.item, clamp_product((int64_t)n * rule.scale));
        else if (!value && rule.missing != no_default)
            prefs->set_item_value(rule.item, rule.missing);
        break;
    case R_NUMBER_ID:
        if (number_of(value, &n))
            prefs->set_item_id(rule.item, n);
        break;
    case R_INTENT:
        if (value) {
            int count = prefs->get_item_count(rule.item);
            for (int i = 0; i < count; i++) {
                if (support::stricmp(qffile_class::intent_name(i), value) == 0) {
                    prefs->set_item_value(rule.item, i);
                    break;
                }
            }
        }
        break;
    case R_PRETTY:
        if (present(rule.name))
            prefs->set_item_value(rule.item, value && support::stricmp(value, "true") == 0 ? 1 : 0);
        break;
    case R_SCREEN:
        if (screen_value(rule.name, value, &n))
            prefs->set_item_value(rule.item, n);
        else if (!value && rule.missing != no_default)
            prefs->set_item_value(rule.item, rule.missing);
        break;
    case R_SEPARATION:
        if (number_of(value, &n)) {
            for (int bit = 0; bit < 4; bit++)
                prefs->set_item_value(QFI_SCREENSEPARATION_0 + bit, 0);
            if (n >= 1 && n <= 4)
                prefs->set_item_value(QFI_SCREENSEPARATION + n, 1);
        }
        break;
    case R_SCREENCART:
    case R_DTFWHITE: {
        const char *prefix = rule.kind == R_SCREENCART ? "ScreenCartridge" : "DTFWhiteCartridge";
        int first = rule.kind == R_SCREENCART ? QFI_SCREENALLBLACK_0 : QFI_DTFWHITE_0;
        int count = prefs->get_item_count(rule.item);
        if (count > cartridge_items)
            count = cartridge_items;
        for (int c = 0; c < count; c++) {
            char name[40];
            std::snprintf(name, sizeof(name), "%s%d", prefix, c);
            if (number_of(value_of(name), &n))
                prefs->set_item_value(first + c, n);
        }
        break;
    }
    case R_AUTOROTATE:
        if (number_of(value, &n)) {
            if (n != 0) {
                prefs->set_item_value(QFI_AUTOROTATE, 1);
                prefs->set_item_value(QFI_ROLLWIDTH, n);
            } else {
                prefs->set_item_value(QFI_AUTOROTATE, 0);
            }
        }
        break;
    }
}

} // namespace

int ppdfile_class::apply_defaults(prefs_class *prefs, ini_class *ini)
{
    if (!prefs || !ini || ini->select_section(defaults_section) != 0 || !ini->get_section())
        return QF_FAILED;
    defaults_reader reader(prefs, ini->get_section());
    for (const option_rule &rule : rules) {
        reader.apply(rule);
        // A driver that cannot be loaded leaves no description to apply the rest to.
        if (rule.kind == R_DRIVER && reader.last_result != QF_OK)
            return reader.last_result;
    }
    return QF_OK;
}

int ppdfile_class::parse_option(char *text, ini_class *ini)
{
    if (!text || !ini)
        return QF_FAILED;
    char *p = text;
    while (*p && *p != ' ' && *p != '(' && *p != ':' && *p != '=')
        p++;
    if (!*p) {
        g_os->printlog("qffilter_class::parse_option: no value given");
        return QF_FAILED;
    }
    *p++ = '\0';
    while (*p == ' ' || *p == '(' || *p == ':' || *p == '=')
        p++;
    char *value = p;
    while (*p && *p != '\r' && *p != '\n' && *p != ' ' && *p != ')' && *p != '/')
        p++;
    *p = '\0';
    int r = ini->add_item(text);
    if (r != 0)
        return r;
    r = ini->add_string(value);
    if (r != 0) {
        ini->delete_item();
        return r;
    }
    return QF_OK;
}

int ppdfile_class::read_ps_file(prefs_class *prefs, const char *path)
{
    ini_class ini;
    ini.set_name("ppdfile_class::read_ps_file");
    if (ini.new_file() != 0 || ini.add_section(defaults_section) != 0)
        return QF_NO_MEMORY;
    FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return QF_NOT_OPENED;
    char line[ps_line_size];
    while (g_support->get_line(line, (int)sizeof(line), f)) {
        char *p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        if (support::strnicmp(p, "%%EndSetup", 10) == 0)
            break;
        if (support::strnicmp(p, "<</quillforge", 13) == 0) {
            parse_option(p + 13, &ini);
        } else if (support::strnicmp(p, "<</morv", 7) == 0) {
            parse_option(p + 7, &ini);
        } else if (std::strncmp(p, "%%TintwellSetting: *", 20) == 0) {
            // Copies, collation and orientation of the job are only reported.
            static const struct {
                const char *key;
                const char *message;
            } reported[] = {
                {"Copies ", "ppdfile_class::read_ps_file: setting Copies to %d\n"},
                {"Collate ", "ppdfile_class::read_ps_file: setting Collate to %d\n"},
                {"Orientation ", "ppdfile_class::read_ps_file: setting dmOrientation to %d\n"},
            };
            for (const auto &r : reported) {
                int32_t n;
                if (prefixed_number(p + 20, r.key, &n)) {
                    g_os->printlog_nolf(r.message, n);
                    break;
                }
            }
        }
    }
    std::fclose(f);
    int result = apply_defaults(prefs, &ini);
    ini.close();
    return result;
}
