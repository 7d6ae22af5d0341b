// Linearisation curves of profile data files, and the profile files of the input colour
// spaces: the built-in ICC profiles and the user colour spaces of profiles.lst.
#include "driverdata/qffile_class.h"

#include <cstdio>
#include <cstring>

#include "driverdata/ink_channels.h"
#include "driverdata/qffile_reading.h"
#include "settings/ini_class.h"
#include "support/support.h"

using namespace qffile_reading;

namespace {

// Built-in input colour spaces by id; their profile file is the name with ".icc".
const char *const cmyk_spaces[] = {"euro", "swop", "toyo"};
// The position is the id, so id 5 gives "srgb.icc". The order must not change, and
// get_input_profile holds the table sizes 3 and 8 as plain numbers that have to follow any added
// name.
const char *const rgb_spaces[] = {"apple", "cie", "ntsc1953", "pal", "smptec", "srgb", "wide",
                                  "eci"};

// Reads up to 12 channel codes of an item into ids: the count, -1 when the item is missing.
int read_codes(ini_class *c, const char *item, int32_t *ids)
{
    // Kept apart from a count of 0, which means that the item exists but has no values.
    if (c->select_item(item) != 0)
        return -1;
    int n = 0;
    // Stops at 12 codes, the size callers provide in ids; further codes in the item are ignored.
    for (const char *v = c->first_param(); v && n < 12; v = c->next_param())
        ids[n++] = ink_channels::id_of_code(v);
    return n;
}

// The "File" of the user colour space section "CMYK<id>" or "RGB<id>" of a profile list:
// the file name, or nullptr with the error logged (and *result set to -999).
const char *colorspace_file(ini_class *list, int cmyk, int32_t id, int *result)
{
    char section[32];
    // The flag picks the prefix: id 1000 looks for "CMYK1000" when cmyk is nonzero and for
    // "RGB1000" otherwise.
    std::snprintf(section, sizeof(section), cmyk ? "CMYK%d" : "RGB%d", id);
    *result = QF_FAILED;
    if (list->select_section(section) != 0) {
        g_os->printerror("qffile::get_input_profile: input color space not found");
        return nullptr;
    }
    const char *file = opt_text(list, "File");
    if (!file) {
        g_os->printerror("qffile::get_input_profile: input color space filename not found");
        return nullptr;
    }
    // The name becomes a file name in the profiles directory.
    if (g_os->check_name_component(file, "qffile::get_input_profile") != 0)
        return nullptr;
    *result = 0;
    return file;
}

} // namespace

// With flag set, the "Linearization" section is selected here and the curve kind is read from it.
// With flag 0, the cursor must already stand in the right section and lin->mode must hold the kind
// wanted. A failure can leave lin partly filled.
int qffile_class::read_linearization(ini_class *cursor, linearization_record *lin, int flag)
{
    if (!cursor || !lin)
        return QF_FAILED;
    // The mode is an input when flag is 0, so it has to survive the clearing of the record.
    const int32_t mode = lin->mode;
    std::memset(lin, 0, sizeof(*lin));
    lin->mode = mode;
    // The default of 100 stays for each channel that neither "Gamma" nor its own item sets.
    for (int i = 0; i < 12; i++)
        lin->gamma[i] = 100;
    if (flag) {
        int result = cursor->select_section("Linearization");
        if (result != QF_OK) {
            g_os->printerror("qffile::read_linearization: no linearization section found");
            return result;
        }
    }
    // The channels come first because the item names of the gammas and curves below are built from
    // their codes.
    int n = read_codes(cursor, "Channels", lin->channel);
    if (n < 0) {
        g_os->printerror("qffile::read_linearization: item channels not found");
        return QF_NOT_FOUND;
    }
    lin->channel_count = n;
    // This item is optional: a missing one (-1) is stored as a count of 0 and is no error.
    n = read_codes(cursor, "DTF_Channels", lin->dtf_channel);
    lin->dtf_count = n > 0 ? n : 0;
    if (flag) {
        const char *text = opt_text(cursor, "Linmode");
        if (!text) {
            g_os->printerror("qffile::read_linearization: item linmode not found");
            return QF_NOT_FOUND;
        }
        lin->mode = linearization_kind(text);
    }

    char item[64];
    // Takes in kinds outside the known range as well, so the curve code below meets just the three
    // kinds it can name.
    if (lin->mode == QF_LIN_GAMMA || lin->mode < QF_LIN_GAMMA || lin->mode > QF_LIN_HVALUES) {
        int32_t value;
        // The common value is applied first and the channel items then override it. With "Gamma"
        // 110 and an own value of 95 for the second of three channels, the result is 110, 95, 110.
        if (opt_number(cursor, "Gamma", &value) == 0)
            for (int i = 0; i < lin->channel_count; i++)
                lin->gamma[i] = value;
        for (int i = 0; i < lin->channel_count; i++) {
            std::snprintf(item, sizeof(item), "Gamma_%s", ink_channels::code(lin->channel[i]));
            if (opt_number(cursor, item, &value) == 0)
                lin->gamma[i] = value;
        }
        return QF_OK;
    }
    const char *kind = lin->mode == QF_LIN_DENSITY   ? "Density"
                       : lin->mode == QF_LIN_LVALUES ? "LValues"
                                                     : "HValues";
    for (int i = 0; i < lin->channel_count; i++) {
        std::snprintf(item, sizeof(item), "%s_%s", kind, ink_channels::code(lin->channel[i]));
        int32_t values[50];
        int count = opt_numbers(cursor, item, values, 50);
        // One channel without its curve item fails the whole read. An item that is there but
        // yields no number passes with a curve count of 0.
        if (count < 0) {
            g_os->printerror("qffile::read_linearization: linearization curves for printmode "
                             "not found");
            g_os->printlog_text(item);
            return QF_NOT_FOUND;
        }
        for (int k = 0; k < count; k++)
            lin->curve[i][k] = (int16_t)values[k];
        lin->curve_count[i] = count;
    }
    return QF_OK;
}

int qffile_class::get_input_profile(int cmyk, int32_t id, char *buf)
{
    if (!buf)
        return QF_FAILED;
    if (id < first_user_id) {
        const int count = cmyk ? 3 : 8;
        // Guards the table access below, as the id is used directly as an index.
        if (id < 0 || id >= count) {
            g_os->printerror(cmyk ? "qffile::get_input_profile: cmyk id %d out of range"
                                  : "qffile::get_input_profile: rgb id %d out of range",
                             id);
            return QF_NOT_OPENED;
        }
        std::snprintf(buf, QF_PATH_MAX, "%s.icc", cmyk ? cmyk_spaces[id] : rgb_spaces[id]);
        return QF_OK;
    }
    ini_class *list = new_cursor();
    if (!list) {
        g_os->printerror("qffile::get_input_profile: external input profile but no profiles.lst");
        return QF_NOT_OPENED;
    }
    char path[QF_PATH_MAX];
    g_os->get_profiles_dir(path);
    os_class::append_path(path, "profiles.lst");
    if (list->open(path) != 0) {
        g_os->printerror("qffile_class::open_description_file: could not open profiles.lst");
        g_os->printlog_text(path);
        free_cursor(list);
        return QF_NOT_OPENED;
    }
    int result;
    const char *file = colorspace_file(list, cmyk, id, &result);
    // snprintf returns the length the full name would need, so a value of QF_PATH_MAX or more
    // means the name was cut, and that turns the success into a failure.
    if (file && std::snprintf(buf, QF_PATH_MAX, "%s.qfd", file) >= QF_PATH_MAX)
        result = QF_FAILED;
    free_cursor(list);
    return result;
}

// Unlike get_input_profile, this uses the already held list profiles_ and delivers the path from
// build_path. Built-in ids succeed at once with buf untouched, and buf may be null if only the
// result matters.
int qffile_class::find_input_profile_file(int cmyk, int32_t id, char *buf)
{
    if (id < first_user_id)
        return QF_OK;
    if (!profiles_) {
        g_os->printerror("qffile::get_input_profile: external input profile but no profiles.lst");
        return QF_NOT_OPENED;
    }
    int result;
    const char *file = colorspace_file(profiles_, cmyk, id, &result);
    if (!file)
        return result;
    char dir[QF_PATH_MAX];
    g_os->get_profiles_dir(dir);
    if (build_path(dir, nullptr, file, ".qfd") != 0)
        return QF_NOT_OPENED;
    if (buf)
        support::safe_strncpy(buf, path_, QF_PATH_MAX);
    return QF_OK;
}
