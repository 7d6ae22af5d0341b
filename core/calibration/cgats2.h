// cgats2: reader of CGATS measurement files a user imports (device RGB with XYZ, Lab or
// spectral data) and writer of their patches as a profile data file.
#ifndef QF_CALIBRATION_CGATS2_H
#define QF_CALIBRATION_CGATS2_H

#include <cstdint>
#include <cstdio>

#include "calibration/colour_conversion.h"
#include "calibration/measured_patch.h"

class cgats2 {
public:
    // Longest line read, without its line end.
    static const int line_size = 2000;
    // Most tokens taken from one line.
    static const int max_tokens = 100;
    // Most patches a file may announce.
    static const int max_sets = 100000;
    // Known field names: SampleID, SAMPLE_NAME, RGB, Lab, XYZ and 36 spectral values.
    static const int known_count = 11 + colour_conversion::spectrum_size;

    // No file, no patch table.
    cgats2();
    // Nothing: the caller closes first.
    ~cgats2() {}
    cgats2(const cgats2 &) = delete;
    cgats2 &operator=(const cgats2 &) = delete;

    // Reads a measurement file into the patch table: 0 read (the file stays open), 1 the file
    // is a profile data file, -5 not found, -999 format error.
    int open(const char *path);
    // Closes the file when open and frees the patch table.
    void close();
    // Writes the patch table as a profile data file: 0, -4, -999 without a table, or the
    // failure of the settings-file writer (-5 when the file cannot be written).
    int write_profile_data(const char *path);

    // Number of patches announced and read (0 before a successful open).
    int32_t get_number_of_sets() const { return sets_; }
    // The patch table, or nullptr.
    const measured_patch *get_patches() const { return patches_; }

private:
    int read_line(int *state);
    int read_format();
    int read_data();
    int split_line();
    void fill_patch(measured_patch *patch);
    int fail_closed();

    FILE *file_;
    int32_t sets_;
    int32_t fields_;
    int32_t version_;
    int32_t column_of_[known_count];
    int32_t name_of_[max_tokens];
    char *tokens_[max_tokens];
    int32_t token_count_;
    double values_[known_count];
    measured_patch *patches_;
    double spectrum_[colour_conversion::spectrum_size];
    int32_t patches_read_;
    int32_t has_format_;
    int32_t format_fields_;   // columns of the data format read, which every data line has
    int32_t has_xyz_, has_lab_, has_spectral_;
    char line_[line_size + 2];
};

#endif
