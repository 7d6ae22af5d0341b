// cgats: reader of the measurement file the printer's built-in colour measurement writes, and
// writer of its patches as a profile data file under the HP Z chart's device values.
#ifndef QF_CALIBRATION_CGATS_H
#define QF_CALIBRATION_CGATS_H

#include <cstdint>
#include <cstdio>

#include "calibration/colour_conversion.h"
#include "calibration/measured_patch.h"
#include "calibration/profile_tables.h"

class prefs_class;

class cgats {
public:
    // Longest line read, without its line end.
    static const int line_size = 2000;
    // Most tokens taken from one line.
    static const int max_tokens = 100;
    // Most patches a file may announce.
    static const int max_sets = 100000;
    // Field names every measurement file carries: patch position, device RGB, Lab, XYZ and
    // 16 spectral values from 400 nm to 700 nm.
    static const int required_count = 27;
    // Spectral values in a file.
    static const int spectral_count = 16;

    // No file, no patch table, no chart table.
    cgats();
    // Nothing: the caller closes first.
    ~cgats() {}
    cgats(const cgats &) = delete;
    cgats &operator=(const cgats &) = delete;

    // Reads a measurement file into the patch table: 0 read (the file stays open), -5 not
    // found, -999 format error.
    int open(const char *path);
    // Closes the file when open and frees the patch table.
    void close();
    // Writes the patch table as a profile data file with the measurement's ID string: 0, -4,
    // -999 when the patches are not those of an HP Z chart, or the failure of the
    // settings-file writer (-5 when the file cannot be written).
    int write_profile_data(const char *path, const char *id_string);
    // Writes the XHTML colour accuracy report of a measured evaluation chart, with the
    // printer, profile, paper, ink and customer of the store's current configuration (none
    // without a store): 0, -999 when the patches are not the evaluation chart's, -4 without
    // memory, -5 when the file cannot be created, -9 when writing it failed (no file then).
    int write_evaluation_report(const char *path, prefs_class *prefs);

    // Number of patches announced and read (0 before a successful open).
    int32_t get_number_of_sets() const { return sets_; }
    // The patch table, or nullptr.
    const measured_patch *get_patches() const { return patches_; }
    // The HP Z chart whose patches were read, or nullptr for any other count.
    const profile_patch_table *get_chart_table() const { return chart_; }

private:
    int read_format();
    int read_data();
    int split_line();
    void fill_patch(measured_patch *patch);
    int fail_closed();

    FILE *file_;
    int32_t sets_;
    int32_t fields_;
    int32_t version_;
    int32_t column_of_[required_count];
    char *tokens_[max_tokens];
    double values_[max_tokens];
    int32_t token_count_;
    measured_patch *patches_;
    const profile_patch_table *chart_;
    double spectrum_[colour_conversion::spectrum_size];
    int32_t patches_read_;
    int32_t has_format_;
    int32_t format_fields_;   // columns of the data format read, which every data line has
    char line_[line_size + 2];
};

#endif
