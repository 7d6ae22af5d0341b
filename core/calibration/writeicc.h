// writeicc: exports the colour behaviour of the current printer configuration as an ICC printer
// profile (RGB device, Lab connection space), or copies its imported ICC profile, each with
// the driver's private tag describing the profile the configuration prints with.
#ifndef QF_CALIBRATION_WRITEICC_H
#define QF_CALIBRATION_WRITEICC_H

#include <cstdint>

#include "pipeline/colour_records.h"

class prefs_class;
class icc;
class cmm_class;
class ini_class;

// The name of the private tag's data.
#define WRITEICC_TAG_NAME "twel"
// The global setting ("quillforge-global.cfg") that holds the copyright text of the profiles,
// and the text used without it.
#define WRITEICC_COPYRIGHT_SETTING "IccCopyright"
#define WRITEICC_COPYRIGHT_DEFAULT "Copyright Quillforge"

// A copy of the print driver's exported Lab colour table: the driver's header (its array
// pointers not used), n grid points per axis, m = n^3 entries and three owned arrays of L, a and
// b times 100. Entry 0 is the paper white, entry m - 1 - i belongs to RGB grid index i (entry
// m - 1 device black).
struct writeicc_table {
    color_table_export header;
    int32_t n;
    int32_t m;
    int16_t *lab[3];
};

class writeicc {
public:
    writeicc();
    ~writeicc() {}

    // Works on the preferences store (not owned) and its selected configuration; tag_file, when
    // given, is the file whose contents become the private tag. 0.
    int init(prefs_class *prefs, const char *tag_file);
    void exit();

    // Writes the profile to output_path: 0; -999 when the driver gives no colour table or a
    // user profile's data lack "Numdata" or "Data0"; otherwise the first failing code (-4, -5,
    // -9, -10 or the driver's). A failed export leaves no file at output_path.
    int export_profile(const char *output_path);

    // Runs the configuration's print driver for a page without printing and copies the Lab
    // colour table it builds for the RGB space and rendering intent; nullptr on failure.
    // Release the copy with free_table.
    writeicc_table *write_icc_profile(int colour_space, int intent);
    static void free_table(writeicc_table *table);

    int32_t state;
    prefs_class *prefs;
    const char *tag_file;
    icc *profile;       // owned during an export
    cmm_class *cmm;     // owned during an export

private:
    int write_tables(const writeicc_table &reference, const double d50[3], const double media[3]);
    // The private tag's data (a block of the tagged allocator the caller frees): the tag file,
    // or the description of the configuration's profile. 0 or the first failure.
    int read_private_tag(unsigned char **data, uint32_t *length);
    // A text item of the current paper (the paper list's texts follow the selected paper).
    const char *paper_text(int item);
    // The description of the configuration's profile in settings-file form into a temporary
    // file; for a description paper the internal profile, otherwise the profile data variant
    // (with_data: also the patch data of the profile's data file).
    int write_internal_profile(const char *path);
    int write_profile_data(const char *path, int with_data);
    int copy_with_tag(const char *output_path);
    void format_description(char *text, int size);
};

#endif
