// cgats2: reads the CGATS measurement files a user imports into a table of measured patches
// and writes that table as a profile data file in the settings-file text form.
#include "calibration/cgats2.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "calibration/measurement_lines.h"
#include "settings/ini_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

using namespace measurement_lines;

// Compared without regard to case and without its terminator, so text after the bracket does not
// matter.
const char profile_marker[] = "[Tintwell_Profile]";

// Index into fixed_names, column_of_ and values_ alike. The RGB, Lab and XYZ names must each stay
// together in this order, because read_format() and fill_patch() address them as runs of three.
enum known_field {
    field_sample_id, field_sample_name,
    field_rgb_r, field_rgb_g, field_rgb_b,
    field_lab_l, field_lab_a, field_lab_b,
    field_xyz_x, field_xyz_y, field_xyz_z,
    field_spectral // the first of the 36 spectral names
};

const char *const fixed_names[field_spectral] = {
    "SampleID", "SAMPLE_NAME", "RGB_R", "RGB_G", "RGB_B",
    "LAB_L", "LAB_A", "LAB_B", "XYZ_X", "XYZ_Y", "XYZ_Z"};

// Known field index of a column name, or -1.
int known_index(const char *name)
{
    for (int i = 0; i < field_spectral; i++)
        if (strcmp(name, fixed_names[i]) == 0)
            return i;
    // Ends the search before 36 spectral names are built for a column that cannot be one.
    if (strncmp(name, "nm", 2) != 0)
        return -1;
    for (int i = 0; i < colour_conversion::spectrum_size; i++) {
        char spectral[8];
        // nm380 gives 11, nm400 gives 13 and nm730 gives 46, the last known field.
        snprintf(spectral, sizeof spectral, "nm%d", 380 + 10 * i);
        if (strcmp(name, spectral) == 0)
            return field_spectral + i;
    }
    return -1;
}

// A measurement number: optional "-", digits, and up to three decimals after "." or ",".
double read_number(const char *text)
{
    while (*text == ' ')
        text++;
    double sign = 1.0;
    if (*text == '-') {
        sign = -1.0;
        text++;
    }
    double integer = 0.0;
    while (*text >= '0' && *text <= '9')
        integer = integer * 10.0 + (*text++ - '0');
    int decimals = 0;
    if (*text == '.' || *text == ',') {
        text++;
        // The first decimal counts 100, the second 10, the third 1; further digits are dropped,
        // not rounded. "-12,3456" gives integer 12 and decimals 345, so the result is -(12000 +
        // 345) / 1000 = -12.345.
        for (int scale = 100; scale > 0 && *text >= '0' && *text <= '9'; scale /= 10)
            decimals += scale * (*text++ - '0');
    }
    // The value is put together in whole thousandths and divided once, so the decimals do not each
    // add a rounding error.
    return sign * (integer * 1000.0 + decimals) / 1000.0;
}

enum line_state { state_outside, state_format, state_data };

} // namespace

cgats2::cgats2()
    : file_(nullptr), sets_(0), fields_(0), version_(0), token_count_(0), patches_(nullptr),
      patches_read_(0), has_format_(0), format_fields_(0), has_xyz_(0), has_lab_(0),
      has_spectral_(0)
{
    line_[0] = '\0';
}

// The caller needs this before the object goes, since the destructor releases nothing.
void cgats2::close()
{
    if (file_) {
        fclose(file_);
        file_ = nullptr;
    }
    if (patches_) {
        g_support->memfree(patches_);
        patches_ = nullptr;
    }
}

int cgats2::fail_closed()
{
    if (file_) {
        fclose(file_);
        file_ = nullptr;
    }
    return QF_FAILED;
}

int cgats2::split_line()
{
    // With \r as a separator, a CR LF line end does not stick to the last column name, which would
    // then match no known field.
    token_count_ = measurement_lines::split_tokens(line_, " \t\n\f\r", tokens_, max_tokens);
    return token_count_;
}

// Builds two maps: column_of_ leads from a known field to its column and serves the completeness
// tests, name_of_ leads from a column to its field and serves read_data(). The token count must
// equal fields_, so NUMBER_OF_FIELDS has to come before the format line.
int cgats2::read_format()
{
    if (token_count_ != fields_) {
        g_os->printerror("cgats::open: DATA_FORMAT doesn't contain correct number of fields %d != %d",
                         token_count_, fields_);
        for (int i = 0; i < token_count_; i++)
            g_os->printlog_text(tokens_[i]);
        return fail_closed();
    }
    for (int i = 0; i < known_count; i++)
        column_of_[i] = -1;
    for (int c = 0; c < token_count_; c++) {
        const int known = known_index(tokens_[c]);
        // Unknown columns get -1 and are skipped later rather than refused. If a name comes twice,
        // both columns keep its index and read_data() ends with the value of the right one.
        name_of_[c] = known;
        if (known >= 0 && column_of_[known] < 0)
            column_of_[known] = c;
    }
    // Gives 1 when each of the count fields from first on has a column.
    const auto all = [this](int first, int count) {
        for (int i = first; i < first + count; i++)
            if (column_of_[i] < 0)
                return 0;
        return 1;
    };
    // RGB is required because write_profile_data() derives the inks from it.
    if (!all(field_rgb_r, 3)) {
        g_os->printlog("cgats::open: DATA_FORMAT doesn't contain RGB entries");
        return fail_closed();
    }
    has_xyz_ = all(field_xyz_x, 3);
    has_lab_ = all(field_lab_l, 3);
    // One absent wavelength makes the whole spectrum count as absent, since the gap would enter
    // the calculation as 0.
    has_spectral_ = all(field_spectral, colour_conversion::spectrum_size);
    if (!has_xyz_ && !has_lab_ && !has_spectral_) {
        g_os->printlog("cgats::open: DATA_FORMAT doesn't contain XYZ or Lab or spectral entries");
        return fail_closed();
    }
    has_format_ = 1;
    format_fields_ = token_count_;
    return QF_OK;
}

int cgats2::read_data()
{
    // Rows before NUMBER_OF_SETS and rows beyond the announced number are skipped, which keeps
    // patches_read_ inside the table.
    if (!patches_ || patches_read_ >= sets_)
        return QF_OK;
    if (token_count_ != format_fields_ || !has_format_) {
        g_os->printlog("cgats::open: DATA doesn't contain correct number of fields %d != %d",
                       token_count_, has_format_ ? format_fields_ : 0);
        for (int i = 0; i < token_count_; i++)
            g_os->printlog_text(tokens_[i]);
        return QF_FAILED;
    }
    // Fields without a column must read 0, not what an earlier row or file left behind.
    for (int i = 0; i < known_count; i++)
        values_[i] = 0.0;
    // Stores by known field, so the order of the columns in the file no longer matters to
    // fill_patch().
    for (int c = 0; c < token_count_; c++)
        if (name_of_[c] >= 0)
            values_[name_of_[c]] = read_number(tokens_[c]);
    fill_patch(&patches_[patches_read_++]);
    return QF_OK;
}

void cgats2::fill_patch(measured_patch *patch)
{
    using namespace colour_conversion;
    // Taken unscaled; write_profile_data() subtracts these from 255, the full value.
    patch->r = round_value(values_[field_rgb_r]);
    patch->g = round_value(values_[field_rgb_g]);
    patch->b = round_value(values_[field_rgb_b]);
    for (int i = 0; i < spectrum_size; i++)
        spectrum_[i] = values_[field_spectral + i];

    // Held on the scale where white has Y = 100. Measured XYZ comes first, then Lab. The spectrum
    // is used only without either, and read_format() has made sure that one of the three is
    // complete.
    double d50[3];
    if (has_xyz_) {
        for (int c = 0; c < 3; c++)
            d50[c] = values_[field_xyz_x + c];
    } else if (has_lab_) {
        lab_to_xyz(&values_[field_lab_l], d50);
    } else {
        spectral_xyz(spectrum_, daylight_5000, d50);
        // spectral_xyz() answers in tenths, ten times the scale of d50.
        for (int c = 0; c < 3; c++)
            d50[c] /= 10.0;
    }
    patch->x50 = round_value(d50[0] * 10.0);
    patch->y50 = round_value(d50[1] * 10.0);
    patch->z50 = round_value(d50[2] * 10.0);

    double d65[3], d80[3];
    // A spectrum gives both values directly, even when D50 came from XYZ. Without one they are
    // adapted from d50 to the target white, which only approximates a measurement under that
    // light.
    if (has_spectral_) {
        spectral_xyz(spectrum_, daylight_6500, d65);
        spectral_xyz(spectrum_, daylight_8000, d80);
    } else {
        static const double white65[3] = {95.047, 100.0, 108.883};
        static const double white80[3] = {95.1, 100.0, 128.5};
        // Static, so the adaptation to each white is set up once and not for every patch.
        static const bradford to65(white65);
        static const bradford to80(white80);
        to65.apply(d50, d65);
        to80.apply(d50, d80);
        // Brings the adapted values to the tenths that spectral_xyz() gives, so the rounding below
        // suits both branches.
        for (int c = 0; c < 3; c++) {
            d65[c] *= 10.0;
            d80[c] *= 10.0;
        }
    }
    patch->x65 = round_value(d65[0]);
    patch->y65 = round_value(d65[1]);
    patch->z65 = round_value(d65[2]);
    patch->x80 = round_value(d80[0]);
    patch->y80 = round_value(d80[1]);
    patch->z80 = round_value(d80[2]);
}

// Keywords are tested before the state, so they act inside blocks too. NUMBER_OF_FIELDS must
// precede the format, and the format and NUMBER_OF_SETS the data. The table stays available
// through get_patches() until close() or the next open().
int cgats2::open(const char *path)
{
    close();
    file_ = fopen(path, "r");
    if (!file_) {
        g_os->printerror("cgats2::open: file not found");
        return QF_NOT_OPENED;
    }
    sets_ = 0;
    fields_ = 0;
    version_ = 0;
    patches_read_ = 0;
    has_format_ = 0;
    format_fields_ = 0;
    int state = state_outside;
    while (fgets(line_, sizeof line_, file_)) {
        const size_t length = strlen(line_);
        if (length > (size_t)line_size && line_[length - 1] != '\n') {
            g_os->printerror("cgats2::open: line longer than %d characters", line_size);
            return fail_closed();
        }
        if (begins(line_, "CGATS.")) {
            version_ = keyword_number(line_, "CGATS.");
        } else if (strncasecmp(line_, profile_marker, sizeof profile_marker - 1) == 0) {
            // A result of its own lets the caller tell a profile data file from a faulty
            // measurement file.
            g_os->printlog("cgats2::open: no CGATS file");
            fclose(file_);
            file_ = nullptr;
            return QF_NOT_FOUND;
        } else if (begins(line_, "NUMBER_OF_SETS")) {
            sets_ = keyword_number(line_, "NUMBER_OF_SETS");
            g_os->printlog("cgats2::open: number of patches =%d", sets_);
            if (patches_) {
                g_support->memfree(patches_);
                patches_ = nullptr;
            }
            patches_read_ = 0;
            // Tested before the multiplication below, where a negative count would become a huge
            // size.
            if (sets_ < 0 || sets_ > max_sets) {
                g_os->printerror("cgats2::open: number of patches %d out of range", sets_);
                return fail_closed();
            }
            if (sets_ > 0) {
                patches_ = static_cast<measured_patch *>(g_support->memalloc(
                    (uint32_t)(sizeof(measured_patch) * (size_t)sets_), "cgats2::patches"));
                if (!patches_)
                    return QF_NO_MEMORY;
            }
        } else if (begins(line_, "NUMBER_OF_FIELDS")) {
            fields_ = keyword_number(line_, "NUMBER_OF_FIELDS");
            g_os->printlog("cgats2::open: number of fields =%d", fields_);
            // The data lines follow the format already read: a count that differs from it
            // describes some other table.
            if (has_format_ && fields_ != format_fields_) {
                g_os->printerror("cgats2::open: NUMBER_OF_FIELDS %d differs from the %d fields "
                                 "of DATA_FORMAT", fields_, format_fields_);
                return fail_closed();
            }
        } else if (begins(line_, "BEGIN_DATA_FORMAT")) {
            g_os->printlog("cgats2::open: BEGIN_DATA_FORMAT");
            // This keyword also begins with BEGIN_DATA, so it has to be tested before that one.
            state = state_format;
        } else if (begins(line_, "BEGIN_DATA")) {
            state = state_data;
        } else if (begins(line_, "END_DATA_FORMAT")) {
            g_os->printlog("cgats2::open: END_DATA_FORMAT");
            state = state_outside;
        } else if (begins(line_, "END_DATA")) {
            state = state_outside;
        } else if (state != state_outside && split_line() > 0) {
            const int result = state == state_format ? read_format() : read_data();
            if (result != QF_OK)
                return result;
        }
    }
    // An empty table is a failure here, even when the file announced 0 patches or gave no count.
    if (patches_read_ == sets_ && patches_read_ != 0)
        return QF_OK;
    g_os->printerror("cgats::open: DATA doesn't contain correct number of patches %d != %d",
                     patches_read_, sets_);
    return QF_FAILED;
}

int cgats2::write_profile_data(const char *path)
{
    if (!patches_ || patches_read_ <= 0)
        return QF_FAILED;
    ini_class *ini = new (std::nothrow) ini_class();
    if (!ini)
        return QF_NO_MEMORY;
    ini->set_name("cgats2::write_profile_data");
    int result = ini->new_file();
    if (result == QF_OK) {
        ini->add_section("Tintwell_Profile");
        ini->add_section("CGATS");
        static const char *const texts[4][2] = {{"Name", "unknown name"},
                                                {"Ink", "unknown ink"},
                                                {"User", "unknown user"},
                                                {"Creationdate", "unknown date"}};
        for (const auto &text : texts) {
            ini->add_item(text[0]);
            ini->add_string(text[1]);
        }
        ini->add_item("Format");
        ini->add_number(1);
        ini->add_item("Numdata");
        ini->add_number(patches_read_);
        char record[64];
        // Ten patches give Data0 and Data1 with four records each and Data2 with two.
        for (int32_t k = 0; 4 * k < patches_read_; k++) {
            char item[16];
            snprintf(item, sizeof item, "Data%d", (int)k);
            ini->add_item(item);
            for (int32_t n = 4 * k; n < 4 * k + 4 && n < patches_read_; n++) {
                const measured_patch &p = patches_[n];
                const int32_t values[9] = {p.x50, p.y50, p.z50, p.x65, p.y65,
                                           p.z65, p.x80, p.y80, p.z80};
                // The inks are the complement of RGB, with constants in the other places: RGB 200,
                // 100, 0 gives 00 37 9b ff 00 00 01. The cap at 255 keeps each to two digits.
                int at = snprintf(record, sizeof record, "%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x", 0,
                                  clamp(255 - p.r, 255), clamp(255 - p.g, 255),
                                  clamp(255 - p.b, 255), 0, 0, 1);
                // Appends four hex digits a value, 36 in all after the 14 above, so 50 characters
                // and the terminator fit record.
                for (int32_t v : values)
                    at += snprintf(record + at, sizeof record - (size_t)at, "%4.4x",
                                   clamp(v, 65535));
                ini->add_string(record);
            }
        }
        result = ini->write(path);
    }
    ini->close();
    delete ini;
    return result;
}
