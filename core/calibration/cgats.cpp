// cgats: reads the measurement file of the printer's built-in colour measurement into a table
// of measured patches and writes them as a profile data file of the HP Z chart they measure.
#include "calibration/cgats.h"

#include <locale.h>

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

// Positions in required_names, so the two must change together. Y and Z are reached as field_xyz_x
// + 1 and + 2, the spectral values as field_spectral + 0 to 15, which ends at index 26 of 27.
enum required_field {
    field_xyz_x = 8,
    field_spectral = 11 // the first of the 16 spectral names
};

const char *const required_names[cgats::required_count] = {
    "PATCH_COL", "PATCH_ROW", "D_RED", "D_GREEN", "D_BLUE", "LAB_L", "LAB_A",
    "LAB_B", "XYZ_X", "XYZ_Y", "XYZ_Z", "SPECTRAL_400", "SPECTRAL_420", "SPECTRAL_440",
    "SPECTRAL_460", "SPECTRAL_480", "SPECTRAL_500", "SPECTRAL_520", "SPECTRAL_540",
    "SPECTRAL_560", "SPECTRAL_580", "SPECTRAL_600", "SPECTRAL_620", "SPECTRAL_640",
    "SPECTRAL_660", "SPECTRAL_680", "SPECTRAL_700"};

// Patch counts of the two HP Z charts and their tables.
const struct {
    int32_t count;
    const char *table;
} hpz_charts[] = {{450, "Z450"}, {1014, "Z1014"}};

// A measured value in the C notation ("." as decimal point whatever the user's locale); 0 when
// the token holds no number.
double read_value(const char *text)
{
    // Created on the first call and kept, so reading thousands of values builds one locale. If it
    // cannot be created, strtod reads with the locale in force.
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
    char *end = nullptr;
    const double v = c_locale ? strtod_l(text, &end, c_locale) : strtod(text, &end);
    // strtod leaves end at the start when it converts nothing. Text after a number is ignored:
    // "12.5x" gives 12.5.
    return end == text ? 0.0 : v;
}

// Where open() stands in the file: lines that are no keyword are ignored outside, read as column
// names in the format block and as patches in the data block.
enum line_state { state_outside, state_format, state_data };

} // namespace

cgats::cgats()
    : file_(nullptr), sets_(0), fields_(0), version_(0), token_count_(0), patches_(nullptr),
      chart_(nullptr), patches_read_(0), has_format_(0),
      format_fields_(0)
{
    line_[0] = '\0';
}

// Can be repeated, since each pointer is cleared after its release. Pointers from get_patches()
// end here. The chart table is only forgotten, not freed: this class does not own it.
void cgats::close()
{
    if (file_) {
        fclose(file_);
        file_ = nullptr;
    }
    if (patches_) {
        g_support->memfree(patches_);
        patches_ = nullptr;
    }
    chart_ = nullptr;
}

// Closes the file but leaves the patch table to the next close() or open(). The fixed QF_FAILED
// lets a caller leave in one statement.
int cgats::fail_closed()
{
    if (file_) {
        fclose(file_);
        file_ = nullptr;
    }
    return QF_FAILED;
}

int cgats::split_line()
{
    token_count_ = measurement_lines::split_tokens(line_, " \t\n\f", tokens_, max_tokens);
    return token_count_;
}

int cgats::read_format()
{
    // NUMBER_OF_FIELDS must come first: fields_ starts at 0 and a line without tokens never gets
    // here. The names must also stand on one line, since each line is checked against the full
    // count.
    if (token_count_ != fields_) {
        g_os->printerror("cgats::open: DATA_FORMAT doesn't contain correct number of fields %d != %d",
                         token_count_, fields_);
        return fail_closed();
    }
    for (int i = 0; i < required_count; i++) {
        column_of_[i] = -1;
        // The search ends at the first match, so of two columns with the same name the left one
        // counts.
        for (int c = 0; c < token_count_ && column_of_[i] < 0; c++)
            if (strcmp(tokens_[c], required_names[i]) == 0)
                column_of_[i] = c;
        if (column_of_[i] < 0) {
            g_os->printlog_nolf("cgats::open: DATA_FORMAT doesn't contain ");
            g_os->printlog_text(required_names[i]);
            return fail_closed();
        }
    }
    has_format_ = 1;
    format_fields_ = token_count_;
    return QF_OK;
}

int cgats::read_data()
{
    // Rows are skipped while there is no table, that is before NUMBER_OF_SETS, and once the
    // announced number is read. This keeps patches_read_ inside the table.
    if (!patches_ || patches_read_ >= sets_)
        return QF_OK;
    // Without a data format the columns are unknown: such a line cannot be a patch.
    if (token_count_ != fields_ || !has_format_) {
        g_os->printlog("cgats::open: DATA doesn't contain correct number of fields %d != %d",
                       token_count_, has_format_ ? fields_ : 0);
        for (int i = 0; i < token_count_; i++)
            g_os->printlog_text(tokens_[i]);
        return fail_closed();
    }
    // values_ is indexed by file column here; column_of_ leads from a required field to its
    // column.
    for (int c = 0; c < token_count_; c++)
        values_[c] = read_value(tokens_[c]);
    fill_patch(&patches_[patches_read_++]);
    return QF_OK;
}

void cgats::fill_patch(measured_patch *patch)
{
    using namespace colour_conversion;
    // The device colour stays 0 because write_profile_data() takes the inks from the chart's rows.
    patch->r = patch->g = patch->b = 0;
    // XYZ is stored in whole tenths: 41.27 in the file becomes 412.7 and is rounded to 413.
    patch->x50 = round_value(values_[column_of_[field_xyz_x]] * 10.0);
    patch->y50 = round_value(values_[column_of_[field_xyz_x + 1]] * 10.0);
    patch->z50 = round_value(values_[column_of_[field_xyz_x + 2]] * 10.0);

    // 400 nm to 700 nm in steps of 20 spread over the 10 nm steps from 380 nm to 730 nm:
    // the steps between two values take their mean, those outside the range are 0.
    for (int i = 0; i < spectrum_size; i++)
        spectrum_[i] = 0.0;
    // Index i stands for 380 + 10 * i nm, so 400 nm goes to 2 and 700 nm to 32.
    for (int s = 0; s < spectral_count; s++)
        spectrum_[2 + 2 * s] = values_[column_of_[field_spectral + s]];
    // Fills the odd places 3 to 31, so it must follow the loop above: 0.4 at 400 nm and 0.5 at 420
    // nm give 0.45 at 410 nm.
    for (int i = 3; i < 2 + 2 * (spectral_count - 1); i += 2)
        spectrum_[i] = (spectrum_[i - 1] + spectrum_[i + 1]) / 2.0;

    // These results are rounded without the factor 10 used above, because spectral_xyz() already
    // answers in tenths.
    double d65[3], d80[3];
    spectral_xyz(spectrum_, daylight_6500, d65);
    spectral_xyz(spectrum_, daylight_8000, d80);
    patch->x65 = round_value(d65[0]);
    patch->y65 = round_value(d65[1]);
    patch->z65 = round_value(d65[2]);
    patch->x80 = round_value(d80[0]);
    patch->y80 = round_value(d80[1]);
    patch->z80 = round_value(d80[2]);
}

// One pass over the file: keyword lines set counts and state, other lines go through split_line()
// to read_format() or read_data(). The format and NUMBER_OF_SETS must both precede the data. The
// caller calls close() after success and failure alike, since the destructor releases nothing.
int cgats::open(const char *path)
{
    close();
    file_ = fopen(path, "r");
    if (!file_)
        return QF_NOT_OPENED;
    sets_ = 0;
    fields_ = 0;
    version_ = 0;
    patches_read_ = 0;
    has_format_ = 0;
    format_fields_ = 0;
    int state = state_outside;
    while (fgets(line_, sizeof line_, file_)) {
        const size_t length = strlen(line_);
        // line_ holds 2000 characters, the line end and the terminator, so 2001 characters without
        // a line end mean an overlong line.
        if (length > (size_t)line_size && line_[length - 1] != '\n') {
            g_os->printerror("cgats::open: line longer than %d characters", line_size);
            return fail_closed();
        }
        if (begins(line_, "CGATS.")) {
            version_ = keyword_number(line_, "CGATS.");
        } else if (begins(line_, "NUMBER_OF_SETS")) {
            sets_ = keyword_number(line_, "NUMBER_OF_SETS");
            if (patches_) {
                g_support->memfree(patches_);
                patches_ = nullptr;
            }
            patches_read_ = 0;
            // Checked before the size is computed, where a negative count would turn into a huge
            // size_t.
            if (sets_ < 0 || sets_ > max_sets) {
                g_os->printerror("cgats::open: number of patches %d out of range", sets_);
                return fail_closed();
            }
            if (sets_ > 0) {
                patches_ = static_cast<measured_patch *>(g_support->memalloc(
                    (uint32_t)(sizeof(measured_patch) * (size_t)sets_), "cgats::patches"));
                if (!patches_) {
                    fail_closed();
                    return QF_NO_MEMORY;
                }
            }
        } else if (begins(line_, "NUMBER_OF_FIELDS")) {
            fields_ = keyword_number(line_, "NUMBER_OF_FIELDS");
            // The data lines follow the format already read: another count describes some
            // other table, whose columns were never mapped.
            if (has_format_ && fields_ != format_fields_) {
                g_os->printerror("cgats::open: NUMBER_OF_FIELDS %d differs from the %d fields "
                                 "of DATA_FORMAT", fields_, format_fields_);
                return fail_closed();
            }
        } else if (begins(line_, "BEGIN_DATA_FORMAT")) {
            // BEGIN_DATA is the start of this keyword, so the longer one has to be tested first.
            state = state_format;
        } else if (begins(line_, "BEGIN_DATA")) {
            state = state_data;
        } else if (begins(line_, "END_DATA_FORMAT") || begins(line_, "END_DATA")) {
            state = state_outside;
        } else if (state != state_outside && split_line() > 0) {
            const int result = state == state_format ? read_format() : read_data();
            if (result != QF_OK)
                return result;
        }
    }
    // Missing rows show only at the end. A file that announces no patches passes with 0 on both
    // sides and has no table.
    if (patches_read_ != sets_) {
        g_os->printerror("cgats::open: DATA doesn't contain correct number of patches %d != %d",
                         patches_read_, sets_);
        return QF_FAILED;
    }
    // Profile data only for the two HP Z charts, whose rows give each patch its inks.
    for (const auto &chart : hpz_charts)
        if (patches_read_ == chart.count)
            chart_ = find_profile_table(chart.table);
    return QF_OK;
}

int cgats::write_profile_data(const char *path, const char *id_string)
{
    // With equal counts, patch n can be paired with row n of the chart table; the pairing rests on
    // the order of the patches in the file.
    if (!patches_ || !chart_ || chart_->count != patches_read_) {
        g_os->printerror("cgats::write_profile_data: %d patches are no HP Z chart", patches_read_);
        return QF_FAILED;
    }
    ini_class *ini = new (std::nothrow) ini_class();
    if (!ini)
        return QF_NO_MEMORY;
    ini->set_name("cgats::write_profile_data");
    int result = ini->new_file();
    if (result == QF_OK) {
        ini->add_section("Tintwell_Profile");
        ini->add_section("HPZP");
        static const char *const texts[4][2] = {{"Name", "automatic measurement"},
                                                {"Ink", "unknown"},
                                                {"User", "unknown"},
                                                {"Creationdate", "unknown"}};
        for (const auto &text : texts) {
            ini->add_item(text[0]);
            ini->add_string(text[1]);
        }
        ini->add_item("IDstring");
        ini->add_string(id_string ? id_string : "");
        ini->add_item("Format");
        ini->add_number(1);
        ini->add_item("Numdata");
        ini->add_number(patches_read_);
        char record[64];
        // Four records go to an item: 450 patches give Data0 to Data112, the last with the two
        // records 448 and 449.
        for (int32_t k = 0; 4 * k < patches_read_; k++) {
            char item[16];
            snprintf(item, sizeof item, "Data%d", (int)k);
            ini->add_item(item);
            for (int32_t n = 4 * k; n < 4 * k + 4 && n < patches_read_; n++) {
                const measured_patch &p = patches_[n];
                const uint8_t *row = chart_->rows[n];
                const int32_t values[9] = {p.x50, p.y50, p.z50, p.x65, p.y65,
                                           p.z65, p.x80, p.y80, p.z80};
                // Seven inks of two hex digits and nine values of four make 50 characters, which
                // fit record with the terminator.
                int at = snprintf(record, sizeof record, "%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x",
                                  row[PROFILE_K], row[PROFILE_C], row[PROFILE_M], row[PROFILE_Y],
                                  row[PROFILE_LC], row[PROFILE_LM], row[PROFILE_EXTRA]);
                // at is the length written so far. The cap at 65535 keeps a value to four digits,
                // so the fields stay at fixed positions: 964 becomes 03c4.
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
